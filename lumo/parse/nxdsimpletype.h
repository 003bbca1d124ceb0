// Simple types: the strategy that turns one simple field's text or bytes into
// a typed value and sends it to the event sink, chosen by the logical type of
// the element's type. The instances hold no state: every input comes from the
// simple parse item of the call. The conversions of the eight value kinds are
// in nxdsimpletypeconversions.cpp.
#ifndef NXDSIMPLETYPE_H
#define NXDSIMPLETYPE_H

#include "datacnv.h"
#include "lumodictdefs.h"
#include "nxdrowfacts.h"
#include "pwfdata.h"
#include "vornlog.h"
#include "vornwstring.h"

#include <cstdint>
#include <utility>
#include <vector>

class CLumoDictionaryInfo;
class NXDComplexParseItem;
class NXDItemIdentity;
class NXDModelInterface;
class NXDSimpleParseItem;
struct NXDPositionFacts;

// What a value's null test, number reading and event need of the
// descriptor's rows at the value's position: the same for every value read
// there, so read once for each member row (see NXDSimpleTypeFactory::factsOf)
// rather than for every value.
struct NXDValueFacts {
    // The position they were read for: a cached entry serves only an
    // identity with the same tag and type.
    int32_t tagIndex = -1;
    int32_t typeIndex = -1;
    bool known = false;
    // The element has a tag row; its type is a type derived from the
    // element's own (the value is a base value).
    bool tagged = false;
    bool base = false;
    // The ids the element event carries: the tag row's (-1 without one) and
    // the member row's (-1 without one).
    int32_t elementId = -1;
    int32_t memberId = -1;
    // Encoding null of a nullable element (-1 otherwise) and its literal
    // (empty unless the kind is 1 or 2).
    _ENCODING_NULL_TYPE nullKind = -1;
    const VornWstring* nullValue = nullptr;
    // The element's values set a message key or a service string.
    bool interprets = false;
    // The padding and sign settings a number is read with: the member's
    // row, or without one the element's, as the model's element properties
    // read them, with their defaults when there is neither.
    ETrimType trim = TRIM_NONE;
    EJustification justification = JUST_NONE;
    std::pair<unsigned short, bool> pad{0, false};
    ESign sign = SIGN_NONE;
    const unsigned short* positiveSign = nullptr;
    const unsigned short* negativeSign = nullptr;
    int32_t places = 0;
    bool impliedPoint = false;
    // A sign text could be taken for a digit: its unit at the end where the
    // sign is read (the last for a trailing sign, else the first) is one.
    bool signMayBeDigit = false;
    // The message set's decimal point when no service string can change it;
    // null when one can (it is then read for each value).
    const unsigned short* decimalPoint = nullptr;
    // What tells a number text in its plain form from one the converter
    // must read: a pad would be trimmed from its first or its last unit; a
    // leading "-" is the negative sign (a leading sign, whose text is "-");
    // the decimal point is "." or none (known only with decimalPoint).
    bool padFirst = false;
    bool padLast = false;
    bool minusIsNegative = false;
    bool pointIsDot = false;
    // A number read here needs no null test after its conversion and no
    // reading of its settings: it is null by no literal nor logical value,
    // the decimal point is known, there is no implied point and no sign
    // text could be taken for a digit.
    bool plainNumbers = false;
    // A string read here that is not trimmed is its text as it stands: it
    // is null by no literal and carries nothing to interpret.
    bool textAsItStands = false;
    // An integer member whose value gives another member's length: its
    // member id is memberId.
    bool lengthTarget = false;
};

class NXDSimpleType : public VornOwnedLogSource {
public:
    explicit NXDSimpleType(const VornNamedLogSource* owner) : VornOwnedLogSource(owner) {}
    NXDSimpleType(const NXDSimpleType&) = delete;
    NXDSimpleType& operator=(const NXDSimpleType&) = delete;

    // Reads the field itself (binary: the element length in bytes; under a
    // fixed-length parent, or a variable-length one with a length: that many
    // characters; otherwise up to the next markup), then converts and sends.
    void parse(NXDSimpleParseItem& item) const;

    // The text read by the caller: converted straight from the string's units.
    void parse(NXDSimpleParseItem& item, const VornWstring& text) const { parse(item, spanOf(text)); }

    // --- in slot order ---
    virtual void parse(NXDSimpleParseItem& item, const PWFData& data) const;
    // The span must stay valid until this returns; the conversions copy
    // what they keep.
    virtual void parse(NXDSimpleParseItem& item, const UnitSpan& text) const;
    // Open content only (NXDOpenSimple); 0x4000153A elsewhere.
    virtual void parse(NXDSimpleParseItem& item, const VornWstring& value, const VornWstring& name) const;
    // The field length: the model's Length, or the integer recorded for the
    // member's length reference (none, a negative one or one beyond 32 bits
    // throws 0xC0001546).
    virtual int getElementLength(NXDSimpleParseItem& item) const;
    // Base: the value is left as it is.
    virtual void convertCharacterData(NXDSimpleParseItem& item, const UnitSpan& text, PWFData& value) const;
    virtual void convertBinaryData(NXDSimpleParseItem& item, const PWFData& data, PWFData& value) const;

    // The units of a string as a span; never null, so that an empty field
    // reaches the converters as the empty text it is.
    static UnitSpan spanOf(const VornWstring& text) { return UnitSpan{text.c_str(), text.length()}; }

    // --- what the conversions use ---
    // The position is the simple base value of an element whose type
    // derives from a simple type.
    static bool isBaseType(const NXDItemIdentity& identity, const NXDModelInterface& model);
    // Whether the field is fixed-length text to be trimmed.
    bool isFixed(NXDSimpleParseItem& item, int length) const;
    // The facts of the item's position (the parser's, see
    // NXDSimpleTypeFactory::factsOf).
    static const NXDValueFacts& factsOf(const NXDSimpleParseItem& item);
    // Under "Observe Element Length": data longer than the model throws
    // 0xC000154B; otherwise trimmed only with a justification.
    bool checkObserveElementLength(NXDSimpleParseItem& item, int length) const;
    void getPaddingMetaData(NXDSimpleParseItem& item, ETrimType& trim, EJustification& justification,
                            std::pair<unsigned short, bool>& pad) const;
    void getNumericMetaData(NXDSimpleParseItem& item, const unsigned short*& positiveSign,
                            const unsigned short*& negativeSign, ESign& sign, int32_t& places,
                            bool& virtualDecimalPoint, const unsigned short*& decimalPoint) const;
    static bool isNullLiteralValue(const VornWstring& text, const VornWstring& nullValue);
    static bool isNullLiteralValue(const UnitSpan& text, const VornWstring& nullValue);
    // A decimal point that reads a number text as the standard form does:
    // "." or none.
    static bool isDotOrNone(const unsigned short* point)
    {
        return !point || point[0] == 0 || (point[0] == '.' && point[1] == 0);
    }

    static const VornBufferedWstring<16> PLUS;
    static const VornBufferedWstring<16> MINUS;
    static const VornBufferedWstring<16> standardDateTimeFormat;

protected:
    // Sends the value: a data event for a base value or a sub-tree root,
    // one simpleElement for an element, a data event otherwise.
    void send(NXDSimpleParseItem& item, const PWFData& value) const { send(item, value, factsOf(item)); }
    // The same with the facts of the item's position.
    static void send(NXDSimpleParseItem& item, const PWFData& value, const NXDValueFacts& facts);
    // The Data Element Separation of the parent item's type; -1 without one.
    static int32_t parentSeparation(const NXDSimpleParseItem& item);
    // Logical type of the item's type; -1 without a type.
    static int32_t logicalTypeOf(const NXDSimpleParseItem& item);
    [[noreturn]] void refuse(const char* function, const char* text) const;
};

class NXDString : public NXDSimpleType {
public:
    using NXDSimpleType::NXDSimpleType;
    using NXDSimpleType::parse;
    void parse(NXDSimpleParseItem& item, const UnitSpan& text) const override;
    void convertCharacterData(NXDSimpleParseItem& item, const UnitSpan& text, PWFData& value) const override;
    // The value of the text: what convertCharacterData gives.
    PWFData convertText(NXDSimpleParseItem& item, const UnitSpan& text) const
    {
        return convertText(item, text, factsOf(item));
    }
    void convertBinaryData(NXDSimpleParseItem& item, const PWFData& data, PWFData& value) const override;
    bool isNullLogicalValue(NXDSimpleParseItem& item, VornWstring& text, const VornWstring& nullValue) const;
    // A message key or a service string carried by the value.
    void interpretElementValue(NXDSimpleParseItem& item, const VornWstring& text) const;
    void interpretElementValue(NXDSimpleParseItem& item, const UnitSpan& text) const;
    // Whether the element's values carry a message key or a service string.
    static bool interpretsValue(NXDSimpleParseItem& item);

private:
    PWFData convertText(NXDSimpleParseItem& item, const UnitSpan& text, const NXDValueFacts& facts) const;
    // A fixed field: trimmed, and null by its pads or its literal.
    PWFData fixedText(NXDSimpleParseItem& item, const UnitSpan& text, const NXDValueFacts& facts) const;
    // Any other field: null only by its literal.
    PWFData looseText(NXDSimpleParseItem& item, const UnitSpan& text, const NXDValueFacts& facts) const;
    // The value of a text that is not null, interpreted when it carries
    // something.
    PWFData textValue(NXDSimpleParseItem& item, const UnitSpan& text, const NXDValueFacts& facts) const;
};

// A string field of a delimited level sent straight from the text the level
// read, with no simple item: most fields of a message are strings that are
// neither trimmed nor null by a literal nor interpreted, and each is then
// sent as NXDString::parse would send it (the same start events before it,
// the same value and event). Any other field, and any field while debug
// records are written, is read the usual way, with an item.
class NXDPlainString {
public:
    // Whether every value of the child the level loop of `parent` stands on
    // (with its `facts`) can be sent this way: a string of text (not bytes)
    // under a tagged or all-delimited level that does not observe element
    // lengths, whose value facts say the text goes as it stands. Keeps what
    // the events need; false (nothing kept) otherwise.
    bool take(const NXDComplexParseItem& parent, const NXDPositionFacts& facts);
    // Starts the unstarted levels as the item would, then sends the text
    // (valid until this returns) as the value of `id` at its current repeat.
    void send(NXDComplexParseItem& parent, const NXDItemIdentity& id, const UnitSpan& text) const;

private:
    // A data event (a base value, or no tag row) or one simpleElement.
    bool iData = false;
    int32_t iElementId = -1;
    int32_t iMemberId = -1;
};

class NXDInteger : public NXDSimpleType {
public:
    using NXDSimpleType::NXDSimpleType;
    // Both convert always (also for a sub-tree root), send, and record the
    // number for a length-reference target.
    void parse(NXDSimpleParseItem& item, const PWFData& data) const override;
    void parse(NXDSimpleParseItem& item, const UnitSpan& text) const override;
    void convertCharacterData(NXDSimpleParseItem& item, const UnitSpan& text, PWFData& value) const override;
    void convertBinaryData(NXDSimpleParseItem& item, const PWFData& data, PWFData& value) const override;
    void convertCharacterData(NXDSimpleParseItem& item, const UnitSpan& text, PWFData& value,
                              long long& integer) const;
    void convertBinaryData(NXDSimpleParseItem& item, const PWFData& data, PWFData& value, long long& integer) const;
    bool isNullLogicalValue(NXDSimpleParseItem& item, long long& value, const VornWstring& nullValue) const;
    void updateLengthReference(NXDSimpleParseItem& item, long long& value) const;

private:
    // The value of the text, made once where it is returned; `fixed` as
    // isFixed gives it for the text.
    PWFData integerValue(NXDSimpleParseItem& item, const UnitSpan& text, const NXDValueFacts& facts, bool fixed,
                         long long& integer) const;
};

class NXDFloat : public NXDSimpleType {
public:
    using NXDSimpleType::NXDSimpleType;
    void convertCharacterData(NXDSimpleParseItem& item, const UnitSpan& text, PWFData& value) const override;
    void convertBinaryData(NXDSimpleParseItem& item, const PWFData& data, PWFData& value) const override;
    bool isNullLogicalValue(NXDSimpleParseItem& item, double& value, const VornWstring& nullValue) const;
};

class NXDDecimal : public NXDSimpleType {
public:
    using NXDSimpleType::NXDSimpleType;
    using NXDSimpleType::parse;
    void parse(NXDSimpleParseItem& item, const UnitSpan& text) const override;
    void convertCharacterData(NXDSimpleParseItem& item, const UnitSpan& text, PWFData& value) const override;
    void convertBinaryData(NXDSimpleParseItem& item, const PWFData& data, PWFData& value) const override;
    bool isNullLogicalValue(NXDSimpleParseItem& item, PWFData& value, const VornWstring& nullValue) const;

private:
    // The value of the text, made once where it is returned; `fixed` as
    // isFixed gives it for the text.
    PWFData decimalValue(NXDSimpleParseItem& item, const UnitSpan& text, const NXDValueFacts& facts,
                         bool fixed) const;
};

class NXDBinary : public NXDSimpleType {
public:
    using NXDSimpleType::NXDSimpleType;
    void convertCharacterData(NXDSimpleParseItem& item, const UnitSpan& text, PWFData& value) const override;
    void convertBinaryData(NXDSimpleParseItem& item, const PWFData& data, PWFData& value) const override;
};

class NXDBoolean : public NXDSimpleType {
public:
    using NXDSimpleType::NXDSimpleType;
    // The longest boolean representation (with the null one when nullable).
    int getElementLength(NXDSimpleParseItem& item) const override;
    void convertCharacterData(NXDSimpleParseItem& item, const UnitSpan& text, PWFData& value) const override;
    void convertBinaryData(NXDSimpleParseItem& item, const PWFData& data, PWFData& value) const override;
};

class NXDDateTime : public NXDSimpleType {
public:
    using NXDSimpleType::NXDSimpleType;
    void convertCharacterData(NXDSimpleParseItem& item, const UnitSpan& text, PWFData& value) const override;
    void convertBinaryData(NXDSimpleParseItem& item, const PWFData& data, PWFData& value) const override;
    bool isNullLogicalValue(NXDSimpleParseItem& item, PWFDateTime& value, const VornWstring& nullValue) const;
};

class NXDInterval : public NXDSimpleType {
public:
    using NXDSimpleType::NXDSimpleType;
    void convertCharacterData(NXDSimpleParseItem& item, const UnitSpan& text, PWFData& value) const override;
    void convertBinaryData(NXDSimpleParseItem& item, const PWFData& data, PWFData& value) const override;
    bool isNullLogicalValue(NXDSimpleParseItem& item, PWFData& value, const VornWstring& nullValue) const;
};

// Open content: an element known only by its tag.
class NXDOpenSimple : public NXDSimpleType {
public:
    using NXDSimpleType::NXDSimpleType;
    void parse(NXDSimpleParseItem& item, const VornWstring& value, const VornWstring& name) const override;
};

class NXDSimpleTypeFactory : public VornOwnedLogSource {
public:
    explicit NXDSimpleTypeFactory(const VornNamedLogSource* owner);
    ~NXDSimpleTypeFactory() override;
    NXDSimpleTypeFactory(const NXDSimpleTypeFactory&) = delete;
    NXDSimpleTypeFactory& operator=(const NXDSimpleTypeFactory&) = delete;

    // 2, 4, 6, 10, 12, 14, 15, 16 and -1 (open content); null otherwise.
    const NXDSimpleType* getInstance(int32_t logicalType) const;

    // The value facts of an identity. A member row of the descriptor given
    // has its entry, read the first time it is asked for and kept while that
    // descriptor is in force; any other position is read again each time.
    // The reference holds until the next call.
    // Inline: asked for each value read.
    const NXDValueFacts& factsOf(const CLumoDictionaryInfo* descriptor, const NXDItemIdentity& id) const
    {
        // The entries serve the descriptor they were read from, whichever is
        // in force now (there are none before the first is read).
        if (iFacts.readFrom(id.getDictionary())) {
            if (const NXDValueFacts* f = iFacts.find(id)) return *f;
        }
        return readFacts(descriptor, id);
    }

private:
    const NXDValueFacts& readFacts(const CLumoDictionaryInfo* descriptor, const NXDItemIdentity& id) const;

    mutable NXDRowFactsTable<NXDValueFacts> iFacts;

    NXDString iString;
    NXDInteger iInteger;
    NXDFloat iFloat;
    NXDDecimal iDecimal;
    NXDBinary iBinary;
    NXDBoolean iBoolean;
    NXDDateTime iDateTime;
    NXDInterval iInterval;
    NXDOpenSimple iOpenSimple;
};

#endif
