// The Lumo records of a descriptor: one per message set, type, element and
// type member, plus the service-string markup table.
#ifndef LUMODICTDEFS_H
#define LUMODICTDEFS_H

#include "markupstring.h"

#include <cstdint>
#include <utility>

// The dictionary's own codes: every enumeration below holds a value read
// from a dictionary, so each has a 32-bit underlying type and any 32-bit
// value is a valid (if unknown) code.
enum _DATAELSEPTYPE : int32_t {
    TAGGED_DELIMITED = 0,
    TAGGED_FIXED_LENGTH = 1,
    ALL_ELEMENTS_DELIMITED = 2,
    VARIABLE_LENGTH_ELEMENTS_DELIMITED = 3,
    FIXED_LENGTH = 4,
    FIXED_LENGTH_AL3 = 5,
    UNDEFINED_SEPARATION = 6,
    TAGGED_ENCODED_LENGTH = 7,
    USE_DATA_PATTERN = 8,
    TLOG_BITFIELD = 9
};

// Codes outside 0 to 6 are stored as INTERPRET_NONE when the tables are
// built (lumoInterpretElementValue).
enum _INTERPRET_EL_VALUE_TYPE : int32_t {
    INTERPRET_NONE = 0,
    INTERPRET_EDIFACT_SERVICE_STRING = 1,
    INTERPRET_X12_SERVICE_STRING = 2,
    INTERPRET_MESSAGE_KEY = 3,
    INTERPRET_EDIFACT_SYNTAX_LEVEL = 4,
    INTERPRET_HL7_FIELD_SEPARATOR = 5,
    INTERPRET_HL7_ENCODING_CHARACTERS = 6
};

// "Physical Type": 'C' 0, 'M' 1, anything else -1.
typedef int32_t _PHYSICAL_TYPE_TYPE;
// "Encoding Null": sixth character 'a' 0, 'o' 1, anything else 2.
typedef int32_t _ENCODING_NULL_TYPE;

enum BITSTREAM_TEST : int32_t {
    NO_BITSTREAM_TEST = 0,
    TAG_TEST = 1,
    GROUP_INDICATOR_TEST = 2,
    DATA_PATTERN_TEST = 3,
    COMPLEX_CONTENT_TEST = 4
};

// The interpret-element-value code of a dictionary value: 0 to 6 as they
// are, any other value INTERPRET_NONE (a code this model does not know gives
// the value no service-string or message-key role).
_INTERPRET_EL_VALUE_TYPE lumoInterpretElementValue(int32_t code);

// A null text pointer stands for "no text" and is stored as the empty text.
VornWstring lumoText(const unsigned short* text);

// The padding-character classification of the descriptor: {value, true} for a
// character to pad with, {value, false} for a value given in hexadecimal.
std::pair<unsigned short, bool> lumoClassifyPaddingCharacter(const unsigned short* text);

// Throws 0x40001538 "Call To Dictionary Function Has Failed" without a record.
[[noreturn]] void throwDictCallFailed(const char* function, const char* call);

struct prf_LUMO_MSET_DEFINITION {
    prf_LUMO_MSET_DEFINITION();
    prf_LUMO_MSET_DEFINITION(const VornWstring& wireFormatIdentifier, EMessageStandard messagingStandard,
                             int32_t codePage, ETrimType trimType, const MarkupString& groupIndicator,
                             const MarkupString& groupTerminator, const MarkupString& tagDataSeparator,
                             int32_t tagLength, const MarkupString& decimalPoint, const MarkupString& escapeCharacter,
                             const MarkupString& reservedCharacters, const VornWstring& booleanTrueRep,
                             const VornWstring& booleanFalseRep, const VornWstring& booleanNullRep,
                             const VornWstring& defaultDateTimeFormat, const VornWstring& timeZoneId,
                             int32_t centuryWindow, const VornWstring& firstDayOfWeek, int32_t firstWeekOfYear,
                             bool lenientDateTimes, bool strictNumericChecking, const VornWstring& messageSetText1,
                             const VornWstring& messageSetText2, int32_t messageSetNumber, bool preserveUTCFormat);

    VornWstring wireFormatIdentifier;
    VornWstring defaultDateTimeFormat;
    MarkupString groupIndicator;
    MarkupString groupTerminator;
    MarkupString tagDataSeparator;
    int32_t tagLength;
    VornWstring messageSetText1;
    VornWstring messageSetText2;
    int32_t messageSetNumber;
    int32_t codePage;
    EMessageStandard messagingStandard;
    ETrimType trimType;
    MarkupString decimalPoint;
    MarkupString escapeCharacter;
    MarkupString reservedCharacters;
    VornWstring booleanTrueRep;
    VornWstring booleanFalseRep;
    VornWstring booleanNullRep;
    VornWstring timeZoneId;
    int32_t centuryWindow;
    VornWstring firstDayOfWeek;
    int32_t firstWeekOfYear;  // -1: not set
    bool lenientDateTimes;
    bool strictNumericChecking;
    bool trueFalseEqualLength;
    bool allBooleanEqualLength;
    int32_t maxTrueFalseLength;
    int32_t maxBooleanLength;
    bool preserveUTCFormat;

    // Whether a parse reads the set's date-times with the set's own
    // date-time settings (century window, time zone, first day and week,
    // leniency): only when the set names a first week of year. Otherwise it
    // reads them with the defaults: century window 53, no time zone, lenient.
    bool readsDateTimesWithOwnSettings() const { return firstWeekOfYear != -1; }

    // The identifier that the message set's time zone is replaced by, if any.
    static VornWstring remapTimeZone(const VornWstring& id);
};

struct prf_LUMO_TYPE_DEFINITION {
    MarkupString groupIndicator;
    MarkupString groupTerminator;
    MarkupString tagDataSeparator;
    int32_t tagLength = 0;
    int32_t dataElementSeparation = 0;  // _DATAELSEPTYPE
    int32_t lengthOfEncodedLength = 0;
    int32_t extraCharsInEncodedLength = 0;
    MarkupString delimiter;
    int32_t suppressAbsentElementDelimiter = 1;
    bool observeElementLength = false;
};

struct prf_LUMO_TAG_DEFINITION {
    prf_LUMO_TAG_DEFINITION(const unsigned short* messageKey, const unsigned short* tag, int32_t length,
                            EJustification justification, const unsigned short* paddingCharacter,
                            _INTERPRET_EL_VALUE_TYPE interpretElementValue, int32_t virtualDecimalPoint,
                            int32_t precision, const unsigned short* format, ESign signOrientation,
                            const unsigned short* positiveSign, const unsigned short* negativeSign,
                            _ENCODING_NULL_TYPE encodingNull, const unsigned short* encodingNullValue,
                            const unsigned short* dataPattern, _PHYSICAL_TYPE_TYPE physicalType,
                            int dataPatternIndex);

    VornWstring messageKey;
    VornWstring tag;
    int32_t length;
    EJustification justification;
    VornWstring paddingCharacter;
    _INTERPRET_EL_VALUE_TYPE interpretElementValue;
    int32_t virtualDecimalPoint;
    int32_t precision;
    VornWstring format;
    ESign signOrientation;
    VornWstring positiveSign;
    VornWstring negativeSign;
    _ENCODING_NULL_TYPE encodingNull;
    VornWstring encodingNullValue;
    VornWstring dataPattern;
    _PHYSICAL_TYPE_TYPE physicalType;
    std::pair<unsigned short, bool> classifiedPaddingCharacter;
    int dataPatternIndex;
};

struct prf_LUMO_TYPEMEMBER_DEFINITION {
    enum : uint32_t { IS_LENGTH_OF_ANOTHER_MEMBER = 1 };

    prf_LUMO_TYPEMEMBER_DEFINITION(const MarkupString& repeatingElementDelimiter, int32_t lengthReference,
                                   const VornWstring& tag, int32_t length, EJustification justification,
                                   const unsigned short* paddingCharacter,
                                   _INTERPRET_EL_VALUE_TYPE interpretElementValue, int32_t virtualDecimalPoint,
                                   int32_t precision, const unsigned short* format, ESign signOrientation,
                                   const unsigned short* positiveSign, const unsigned short* negativeSign,
                                   const unsigned short* dataPattern, _PHYSICAL_TYPE_TYPE physicalType,
                                   int dataPatternIndex, const VornWstring& combinedTagParentTagDataSeparator);

    VornWstring& GetCombinedTagParentTagDataSeparator() { return combinedTagParentTagDataSeparator; }
    const VornWstring& GetCombinedTagParentTagDataSeparator() const { return combinedTagParentTagDataSeparator; }

    MarkupString repeatingElementDelimiter;
    int32_t lengthReference;
    VornWstring tag;
    int32_t length;
    EJustification justification;
    VornWstring paddingCharacter;
    _INTERPRET_EL_VALUE_TYPE interpretElementValue;
    int32_t virtualDecimalPoint;
    int32_t precision;
    VornWstring format;
    ESign signOrientation;
    VornWstring positiveSign;
    VornWstring negativeSign;
    VornWstring dataPattern;
    _PHYSICAL_TYPE_TYPE physicalType;
    int dataPatternIndex;
    VornWstring combinedTagParentTagDataSeparator;
    uint32_t flags;
    std::pair<unsigned short, bool> classifiedPaddingCharacter;
    BITSTREAM_TEST bitstreamTest;
};

// The markups that hold service-string placeholders, at their indexes.
class SSMarkupStringMap {
public:
    SSMarkupStringMap() : iMarkups(nullptr), iOwned(false) {}
    ~SSMarkupStringMap();
    SSMarkupStringMap(const SSMarkupStringMap&) = delete;
    SSMarkupStringMap& operator=(const SSMarkupStringMap&) = delete;

    const MarkupString& getMarkupStringValue(int i) const { return iMarkups[i]; }
    // Takes the array; owned arrays are deleted with the map.
    void setMarkupStrings(MarkupString* markups, bool owned);

protected:
    MarkupString* iMarkups;
    bool iOwned;
};

// First array: default service characters in place; second: placeholders kept.
class prf_SSMarkupStringMap : public SSMarkupStringMap {
public:
    prf_SSMarkupStringMap() : iPlaceholderMarkups(nullptr), iPlaceholderOwned(false), iCount(0) {}
    ~prf_SSMarkupStringMap();

    const MarkupString& getPlaceholderMarkupStringValue(int i) const { return iPlaceholderMarkups[i]; }
    int32_t getCount() const { return iCount; }
    // Takes both arrays of count markups, owned by the map.
    void setArrays(MarkupString* defaults, MarkupString* placeholders, int32_t count);

private:
    MarkupString* iPlaceholderMarkups;
    bool iPlaceholderOwned;
    int32_t iCount;
};

#endif
