// DataCnv: conversions between the physical forms of a field (binary and
// zoned and packed numbers, floats, text in fields) and the logical values of
// PWFData. One converter serves one message: it carries the message's code
// page, byte order, float format and date-time settings.
//
// Choices made once for every caller:
// - Decimals are exact. They travel as digit texts ([-]digits[.digits]) and
//   every decimal path works on the digits; no binary floating point is used
//   on the way. Rescaling rounds half away from zero.
// - Date-times use the calendar, time zones and date patterns of ICU. A format
//   that is null, empty or "I" means the ISO 8601 forms (dateTime, date, time,
//   gYear, gYearMonth, gMonth, gMonthDay, gDay); anything else is a date
//   pattern. Two-digit years fall in the hundred years that start with
//   1900 + century window.
// - Failures throw VornConversionException with a number of datacnverrors.h,
//   a text naming the problem and the offending value.
// - Nothing reads or writes outside the bytes or units it is given.
#ifndef DATACNV_H
#define DATACNV_H

#include "pwfdata.h"
#include "vornwstring.h"

#include <cstdint>
#include <memory>

class CPUnicodeConverter;
class VornLogSource;

// Byte order of binary numbers and of UTF-16/UTF-32 code pages. The TLOG
// packers take -1: the bytes in reading order (most significant first).
enum EEndian : int32_t { ENDIAN_AS_READ = -1, ENDIAN_LITTLE = 1, ENDIAN_BIG = 2 };

// Float format: IEEE 754, or the hexadecimal floating point of EBCDIC systems
// (a sign bit, a 7-bit excess-64 exponent of 16, a 24- or 56-bit fraction).
enum EFloatFmt : int32_t { FLOAT_IEEE = 1, FLOAT_S390 = 2 };

// Messaging standard of the message set; 5 is TLOG.
enum EMessageStandard : int32_t { MSG_STANDARD_NONE = 0, MSG_STANDARD_TLOG = 5 };

// Where a number's sign is.
// Binary, packed and zoned numbers: SIGN_NONE is unsigned, every other code
// signed (two's complement, a sign nibble, a sign-carrying last digit).
// Text: SIGN_TRAILING puts the sign text after the digits; every other code
// before them. A positive sign text is accepted on reading and never
// written; the negative sign text is written for negative values.
enum ESign : int32_t { SIGN_NONE = 0, SIGN_SIGNED = 1, SIGN_LEADING = 3, SIGN_TRAILING = 4 };

// How a value shorter than its field is placed: JUST_LEFT pads after the
// value, JUST_RIGHT before it; JUST_NONE pads after it as well.
enum EJustification : int32_t { JUST_NONE = 0, JUST_LEFT = 1, JUST_RIGHT = 2 };

// Which pad characters a read removes: TRIM_PADDING removes those on the side
// the justification pads (after a left-justified value, before a right-
// justified one, none for JUST_NONE).
enum ETrimType : int32_t { TRIM_NONE = 0, TRIM_LEADING = 1, TRIM_TRAILING = 2, TRIM_BOTH = 3, TRIM_PADDING = 4 };

class DataCnv {
public:
    // Default sign and decimal point texts ("+", "-", ".").
    static const unsigned short US_PLUS[2];
    static const unsigned short US_MINUS[2];
    static const unsigned short US_DECIMAL[2];

    // timeZone and firstDay may be null (none). centuryWindow outside 0..99
    // means 53; firstWeek outside 1..7 keeps the calendar's own rule.
    // packedPositive is the sign nibble written for positive signed packed
    // numbers (10, 12, 14 or 15; any other value writes 12).
    DataCnv(int32_t ccsid, EEndian byteOrder, EFloatFmt floatFormat, int32_t centuryWindow,
            const unsigned short* timeZone, bool useInputUTC, const unsigned short* firstDay, int32_t firstWeek,
            bool lenient, int32_t packedPositive, bool strictNumeric, EMessageStandard standard,
            const VornLogSource* logSource);
    // The defaults every stand-alone caller uses: CCSID 1200, little-endian,
    // IEEE, century window 53, no zone, lenient, packed positive 12.
    DataCnv();
    ~DataCnv();
    DataCnv(const DataCnv&) = delete;
    DataCnv& operator=(const DataCnv&) = delete;

    // True when other was made with (or since set to) the same settings, so
    // that either converts every value as the other does. A worker keeps
    // its converter from message to message while this holds: the converter
    // keeps its code-page map, its date patterns and their date library
    // objects.
    bool hasSameSettings(const DataCnv& other) const;

    int32_t getCodePage() const { return iCcsid; }
    EEndian getEndian() const { return iEndian; }
    EFloatFmt getFloatFormat() const { return iFloatFormat; }
    EMessageStandard getMessageStandard() const { return iStandard; }
    bool getStrictNumeric() const { return iStrict; }

    // The code-page converter of the message's text; the DataCnv owns it
    // from then on and deletes it (a previous one is deleted first). The
    // deletion is instantiated where the converter's class is complete.
    template <class C>
    void setUnicodeConverter(C* converter)
    {
        adoptUnicodeConverter(converter, [](CPUnicodeConverter* c) { delete static_cast<C*>(c); });
    }
    CPUnicodeConverter* getUnicodeConverter() const { return iUnicodeConverter; }

    void setDateTimeProperties(int32_t centuryWindow, const unsigned short* timeZone, const unsigned short* firstDay,
                               int32_t firstWeek, bool lenient, bool preserveUTC);
    // Date patterns of fixed-width numeric fields and literal text are read
    // and written by the converter itself (enabled, the default) or, like
    // every other pattern, by the date library. Both give the same results;
    // the tests compare them.
    void setFixedDatePatterns(bool enabled);

    // out[length - 1 - i] = in[i]; the buffers must not overlap.
    static void SwapEnds(unsigned char* out, const unsigned char* in, int32_t length);

    // ---- code page ----
    static bool IsCcsidEBCDIC(int32_t ccsid);
    bool IsCcsidEBCDIC() const;

    // ---- padding ----
    // True when every unit is the pad (an empty text too).
    static bool isAllDataPadding(const VornWstring& text, unsigned short pad, bool padIsChar);
    // True when the text is not empty and every unit is the null character.
    static bool IsNullString(const VornWstring& text, unsigned short nullChar, bool nullIsChar);
    // Removes pad units as the trim type and justification say.
    static void TrimData(VornWstring& text, ETrimType trim, EJustification just, unsigned short pad, bool padIsChar);
    // Pads the first textLength units of text to length units.
    static void PadString(VornWstring& text, int32_t length, int32_t textLength, unsigned short pad,
                          EJustification just, bool padIsChar);
    // Fills length bytes with the pad: a character in the code page when
    // padIsChar, else the pad's low byte. textLength is the number of text
    // units already written before the area; the padding always follows them.
    void PadData(unsigned char* out, int32_t length, int32_t textLength, EJustification just, unsigned short pad,
                 bool padIsChar) const;

    // ---- text to values ----
    // length -1: up to the terminating 0 unit. Sign texts null: the defaults;
    // empty: no sign.
    long long StrToInt64(const unsigned short* text, int32_t length, ESign sign, const unsigned short* negative,
                         const unsigned short* positive, ETrimType trim, EJustification just, unsigned short pad,
                         bool padIsChar) const;
    int32_t StrToInt32(const unsigned short* text, int32_t length, ESign sign, const unsigned short* negative,
                       const unsigned short* positive, ETrimType trim, EJustification just, unsigned short pad,
                       bool padIsChar) const;
    // impliedPoint: the text holds digits only and places of them are the
    // fraction; otherwise the text carries the decimal point text and places
    // is not used. A null or empty decimal point text is ".".
    double StrToDbl(const unsigned short* text, int32_t length, bool impliedPoint, int32_t places,
                    const unsigned short* decimalPoint, ESign sign, const unsigned short* negative,
                    const unsigned short* positive, ETrimType trim, EJustification just, unsigned short pad,
                    bool padIsChar) const;
    // The standard form: optional sign, digits, ".", exponent, INF, -INF, NaN.
    double StrToDbl(const unsigned short* text, int32_t length) const;
    // The decimal as its canonical text: [-]digits[.digits], the scale kept.
    VornWstring StrToDecimal(const unsigned short* text, int32_t length, bool impliedPoint, int32_t places,
                             const unsigned short* decimalPoint, ESign sign, const unsigned short* negative,
                             const unsigned short* positive, ETrimType trim, EJustification just,
                             unsigned short pad, bool padIsChar) const;
    // Whether a text is already the canonical text of its decimal, small
    // enough for the exact path: an optional minus, a whole part without
    // leading zeros ("0" alone allowed), optionally "." and at least one
    // fraction digit, at most 18 digits, and not a negative zero. StrToDec
    // and StrToDecimal of such a text in the standard form (no pads, the
    // point ".", the sign texts "-" and "+", leading) give the text as it
    // stands, so a caller may take it as the value without converting it.
    // Without `minus` a text with a sign is not canonical, without `point`
    // one with a point is not (for callers whose sign or point texts differ).
    // Inline: one pass over each decimal field a parse reads.
    static bool isCanonicalDecimalText(const unsigned short* text, int32_t length, bool minus = true,
                                       bool point = true)
    {
        const auto digit = [](unsigned short u) { return static_cast<unsigned int>(u) - '0' <= 9u; };
        const bool negative = length > 0 && text[0] == '-';
        if (negative && !minus) return false;
        int32_t i = negative ? 1 : 0;
        const int32_t wholeStart = i;
        unsigned int nonZero = 0;  // any digit but 0 seen
        for (; i < length && digit(text[i]); ++i) nonZero |= text[i] - '0';
        const int32_t wholeDigits = i - wholeStart;
        if (wholeDigits == 0 || (wholeDigits > 1 && text[wholeStart] == '0')) return false;
        int32_t digits = wholeDigits;
        if (i < length) {
            if (text[i] != '.' || !point) return false;
            const int32_t fractionStart = ++i;
            for (; i < length && digit(text[i]); ++i) nonZero |= text[i] - '0';
            if (i != length || i == fractionStart) return false;
            digits += i - fractionStart;
        }
        return digits <= 18 && (!negative || nonZero != 0);
    }
    PWFData StrToDec(const unsigned short* text, int32_t length, bool impliedPoint, int32_t places,
                     const unsigned short* decimalPoint, ESign sign, const unsigned short* negative,
                     const unsigned short* positive, ETrimType trim, EJustification just, unsigned short pad,
                     bool padIsChar) const;
    // Bytes from upper- or lower-case hexadecimal digit pairs.
    PWFData StrToBin(const unsigned short* text, int32_t length) const;
    PWFDateTime StrToDateTime(const unsigned short* text, const unsigned short* format, int32_t length = -1) const;
    PWFInterval StrToInterval(const unsigned short* text, int32_t length = -1) const;
    // The standard text form of each logical type (integer, float, decimal,
    // boolean "true"/"false"/"1"/"0", binary hexadecimal, ISO date-times and
    // durations, string as it is).
    PWFData StandardStrToData(ELogicalType type, const unsigned short* text, int32_t length) const;
    PWFData StandardStrToData(ELogicalType type, const VornWstring& text) const;

    // ---- values to text ----
    // length: on entry the field length when fixedLength, else the room in
    // out; on return the units written (also the result). A text that does
    // not fit fails with DC_VALUE_OUT_OF_RANGE.
    int32_t StrFromInt64(long long value, unsigned short* out, int32_t& length, ESign sign,
                         const unsigned short* negative, const unsigned short* positive, bool fixedLength,
                         EJustification just, unsigned short pad, bool padIsChar = true) const;
    int32_t StrFromInt32(int32_t value, unsigned short* out, int32_t& length, ESign sign,
                         const unsigned short* negative, const unsigned short* positive, bool fixedLength,
                         EJustification just, unsigned short pad, bool padIsChar = true) const;
    // impliedPoint: places digits of fraction are written without a point;
    // otherwise places is the precision (-1: as many digits as needed).
    int32_t StrFromDbl(double value, unsigned short* out, int32_t& length, bool impliedPoint, int32_t places,
                       const unsigned short* decimalPoint, ESign sign, const unsigned short* negative,
                       const unsigned short* positive, bool fixedLength, EJustification just, unsigned short pad,
                       bool padIsChar) const;
    // truncate: drop surplus fraction digits instead of rounding.
    int32_t StrFromDec(const unsigned short* decimal, unsigned short* out, int32_t& length, bool impliedPoint,
                       int32_t places, const unsigned short* decimalPoint, ESign sign,
                       const unsigned short* negative, const unsigned short* positive, bool fixedLength,
                       EJustification just, unsigned short pad, bool padIsChar, bool truncate) const;
    // Standard texts as string values.
    PWFData StrFromInt64(long long value) const;
    PWFData StrFromDbl(double value) const;
    PWFData StrFromDec(const unsigned short* decimal) const;
    PWFData StrFromBin(const PWFData& value) const;
    PWFData StrFromInterval(const PWFInterval& value) const;
    // typeName (may be null) chooses the ISO form: "dateTime", "date",
    // "time", "gYear", "gYearMonth", "gMonth", "gMonthDay", "gDay"; another
    // or no name follows the value's own kind.
    PWFData StrFromDateTime(const PWFDateTime& value, const unsigned short* format,
                            const unsigned short* typeName) const;
    // A value's text in the standard form of its type (as StandardStrToData
    // reads it); an integer as [-]digits, an unsigned one as its unsigned
    // number (2^64 - 1 as 18446744073709551615, not 2^63 - 1); empty for a
    // null and for a value of no type.
    VornWstring StandardStrFromData(const PWFData& value) const;

    // ---- binary integers (the converter's byte order; 1 to 8 bytes) ----
    long long IntToInt64(const unsigned char* in, int32_t length, ESign sign) const;
    int32_t IntToInt32(const unsigned char* in, int32_t length, ESign sign) const;
    double IntToDbl(const unsigned char* in, int32_t length, int32_t places, ESign sign) const;
    // The bytes as an unsigned number (SIGN_NONE) with places of fraction.
    PWFData IntToDec(const unsigned char* in, int32_t length, int32_t places, ESign sign = SIGN_NONE) const;
    unsigned long long UIntToUInt64(const unsigned char* in, int32_t length) const;
    void IntFromInt64(long long value, unsigned char* out, int32_t length, ESign sign) const;
    void IntFromInt32(int32_t value, unsigned char* out, int32_t length, ESign sign) const;
    void IntFromDbl(double value, unsigned char* out, int32_t length, ESign sign, int32_t places) const;
    // Any value from the most negative signed to the largest unsigned number
    // of the width; the fraction beyond places is rounded.
    void IntFromDec(const unsigned short* decimal, unsigned char* out, int32_t length, int32_t places) const;
    void UIntFromUInt32(uint32_t value, unsigned char* out, int32_t length) const;

    // ---- zoned decimals: one character per digit in the code page ----
    // positiveSigns / negativeSigns: groups of ten characters standing for
    // the digits 0 to 9 with their sign (0-terminated). The last digit
    // carries the sign; a signed value writes the first group's character.
    long long ExtDecToInt64(const unsigned char* in, int32_t length, ESign sign, EJustification just,
                            unsigned short pad, bool padIsChar, bool signLetters,
                            const unsigned short* positiveSigns, const unsigned short* negativeSigns) const;
    double ExtDecToDbl(const unsigned char* in, int32_t length, int32_t places, ESign sign, EJustification just,
                       unsigned short pad, bool padIsChar, bool signLetters, const unsigned short* positiveSigns,
                       const unsigned short* negativeSigns) const;
    PWFData ExtDecToDec(const unsigned char* in, int32_t length, int32_t places, ESign sign, EJustification just,
                        unsigned short pad, bool padIsChar, bool signLetters, const unsigned short* positiveSigns,
                        const unsigned short* negativeSigns) const;
    // length: the bytes reserved; on return the bytes written (the digits
    // padded to the whole field).
    void ExtDecFromInt64(long long value, unsigned char* out, int32_t& length, ESign sign, EJustification just,
                         unsigned short pad, bool padIsChar, bool signLetters, const unsigned short* positiveSigns,
                         const unsigned short* negativeSigns) const;
    void ExtDecFromDbl(double value, unsigned char* out, int32_t& length, int32_t places, ESign sign,
                       EJustification just, unsigned short pad, bool padIsChar, bool signLetters,
                       const unsigned short* positiveSigns, const unsigned short* negativeSigns) const;
    void ExtDecFromDec(const unsigned short* decimal, unsigned char* out, int32_t& length, int32_t places,
                       ESign sign, EJustification just, unsigned short pad, bool padIsChar, bool signLetters,
                       const unsigned short* positiveSigns, const unsigned short* negativeSigns) const;

    // ---- packed decimals: 2 * length - 1 digits and a sign nibble ----
    // ENDIAN_BIG (and -1): most significant byte first, the sign in the low
    // nibble of the last byte; ENDIAN_LITTLE: the same bytes in reverse order.
    // Reading accepts the sign nibbles A, C, E, F (positive) and B, D
    // (negative); writing puts F for SIGN_NONE, else the packed positive
    // sign or D. The integer form drops the places of fraction.
    PWFData PckdDecToPWFInt64(const unsigned char* in, int32_t length, EEndian order, int32_t places,
                              ESign sign) const;
    double PckdDecToDbl(const unsigned char* in, int32_t length, EEndian order, int32_t places, ESign sign) const;
    PWFData PckdDecToDec(const unsigned char* in, int32_t length, EEndian order, int32_t places, ESign sign) const;
    // The digits read as a date-time text in format (zero-filled on the left
    // to the width of an all-numeric pattern).
    PWFDateTime PckdDecToDateTime(const unsigned char* in, int32_t length, EEndian order, int32_t places,
                                  ESign sign, const unsigned short* format) const;
    void PckdDecFromPWFInt64(long long value, unsigned char* out, int32_t length, EEndian order, int32_t places,
                             ESign sign) const;
    void PckdDecFromDbl(double value, unsigned char* out, int32_t length, EEndian order, int32_t places,
                        ESign sign) const;
    void PckdDecFromDec(const unsigned short* decimal, unsigned char* out, int32_t length, EEndian order,
                        int32_t places, ESign sign) const;
    void PckdDecFromDateTime(const PWFDateTime& value, unsigned char* out, int32_t length,
                             const unsigned short* format, EEndian order, int32_t places, ESign sign) const;

    // ---- floats: 4 or 8 bytes in the converter's format and byte order ----
    double FltToDbl(const unsigned char* in, int32_t length) const;
    void FltFromDbl(double value, unsigned char* out, int32_t length) const;
    // The decimal text divided by 10^places.
    void FltFromDec(const unsigned short* decimal, unsigned char* out, int32_t length, int32_t places) const;

    // ---- date-times as numbers ----
    // The digits of the formatted date-time as an unsigned binary number.
    PWFDateTime BinaryToDateTime(const unsigned char* in, int32_t length, const unsigned short* format) const;
    void BinaryFromDateTime(const PWFDateTime& value, unsigned char* out, int32_t length,
                            const unsigned short* format) const;
    // Seconds and milliseconds since 1970-01-01T00:00:00Z; the date-time is
    // given in UTC. A date-time without zone is in the converter's time zone,
    // or UTC when it has none. The format is not needed for these forms.
    PWFDateTime SecondsToDateTime(int32_t seconds, const unsigned short* format) const;
    PWFDateTime MilliSecondsToDateTime(long long milliseconds, const unsigned short* format) const;
    int32_t SecondsFromDateTime(const PWFDateTime& value, const unsigned short* format) const;
    long long MilliSecondsFromDateTime(const PWFDateTime& value, const unsigned short* format) const;

    // ---- TLOG packed forms: two digits per byte, no sign nibble ----
    // Each byte as two upper-case hexadecimal digits.
    void TLOGPckdStrToStr(const unsigned char* in, VornWstring& out, int32_t length, EEndian order) const;
    void TLOGFLPckdStrToStr(const unsigned char* in, VornWstring& out, int32_t length, EEndian order,
                            ETrimType trim, EJustification just, unsigned short pad, bool padIsChar) const;
    // The digits as a decimal text without leading zeros. For the fixed-
    // length form a pad that is not a character is a nibble value (0 to 15)
    // and pad nibbles are trimmed before the digits are checked; an all-pad
    // field gives the empty text.
    void TLOGPckdDecToDec(const unsigned char* in, VornWstring& out, int32_t length, EEndian order) const;
    PWFData TLOGPckdDecToDec(const unsigned char* in, int32_t length, EEndian order) const;
    void TLOGFLPckdDecToDec(const unsigned char* in, VornWstring& out, int32_t length, EEndian order,
                            ETrimType trim, EJustification just, unsigned short pad, bool padIsChar) const;
    // Exactly 2 * length hexadecimal digits into length bytes.
    void TLOGPWFDataToPckdStr(const PWFData& digits, unsigned char* out, int32_t length, EEndian order) const;
    // A whole non-negative decimal into at most length bytes: all of them
    // (zero-filled) when fixedLength, else (digits + 1) / 2; written reports
    // the bytes used.
    void TLOGPWFDataToPckdDecimal(const PWFData& value, unsigned char* out, int32_t length, EEndian order,
                                  bool fixedLength, int32_t& written) const;

    struct CodePageMap;   // byte <-> unit tables of a single-byte code page
    struct DateTimeCache; // the date patterns met, the zone and their ICU objects

private:
    void adoptUnicodeConverter(CPUnicodeConverter* converter, void (*release)(CPUnicodeConverter*));
    // The code page's map, built on first use (inline in datacnvimpl.h).
    const CodePageMap& codePage() const;
    const CodePageMap& buildCodePage() const;
    // The date-time state for the current settings, made on first use.
    DateTimeCache& dateTimes() const;
    void resetDateTimeCache();

    int32_t iCcsid;
    EEndian iEndian;
    EFloatFmt iFloatFormat;
    int32_t iCenturyWindow;
    VornWstring iTimeZone;
    bool iPreserveUTC;
    VornWstring iFirstDay;
    int32_t iFirstWeek;
    bool iLenient;
    int32_t iPackedPositive;
    bool iStrict;
    EMessageStandard iStandard;
    const VornLogSource* iLogSource;
    CPUnicodeConverter* iUnicodeConverter;
    void (*iReleaseConverter)(CPUnicodeConverter*);
    mutable std::unique_ptr<CodePageMap> iCodePage;
    bool iFixedDatePatterns = true;
    mutable std::unique_ptr<DateTimeCache> iDateTime;
};

#endif
