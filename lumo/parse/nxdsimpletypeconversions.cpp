// The conversions of the eight value kinds: how a field is trimmed, when it
// is null, which data-converter call turns it into a value, and which
// combinations of logical type and physical form are refused. With them the
// rest of each value's way (its facts, whether it is fixed, its event), so
// that the calls a value makes stay within this unit.
#include "nxdsimpletype.h"

#include "fihandler.h"
#include "lumodictionaryinfo.h"
#include "nxditemidentity.h"
#include "nxdmodelinterface.h"
#include "nxdparseitem.h"
#include "nxdparser.h"
#include "nxdscanner.h"
#include "textbufferreader.h"
#include "vornmessages.h"
#include "vornthrow.h"
#include "workerinfo.h"

namespace {

const unsigned short kZero = 48;  // the pad of the standard null-value conversions

// The names of an element event for a value, which has none.
const VornWstring kNoName;

DataCnv& converterOf(NXDSimpleParseItem& item)
{
    DataCnv* converter = item.getParser()->getDataConverter();
    if (!converter) {
        VORN_THROW(VornParserException, &item, "NXDSimpleType::convert", CP_LUMO_INTERNAL_ERROR,
                   "No data converter");
    }
    return *converter;
}

int32_t lengthOf(const VornWstring& text) { return static_cast<int32_t>(text.length()); }
int32_t lengthOf(const UnitSpan& text) { return static_cast<int32_t>(text.length); }

bool same(const UnitSpan& text, const VornWstring& other)
{
    return text.length == other.length() &&
           VornWstring::compareElements(text.units, other.c_str(), text.length) == 0;
}

bool startsWith(const UnitSpan& text, const VornWstring& prefix)
{
    return prefix.length() < text.length &&
           VornWstring::compareElements(text.units, prefix.c_str(), prefix.length()) == 0;
}

// Settings of one conversion, preset as the conversions preset them, with
// the null settings of the value's position.
struct Settings {
    explicit Settings(const NXDValueFacts& facts) : nullKind(facts.nullKind), nullValue(*facts.nullValue) {}
    _ENCODING_NULL_TYPE nullKind;
    const VornWstring& nullValue;
    ETrimType trim = TRIM_NONE;
    EJustification justification = JUST_NONE;
    std::pair<unsigned short, bool> pad{0, false};
};

// Whether a fixed text field is null by padding or, for encoding-null kind
// 2, by its literal text; text is trimmed in place unless it is all padding.
bool nullByPaddingOrLiteral(VornWstring& text, const Settings& s)
{
    const bool allPadding = s.nullKind == 0 && DataCnv::isAllDataPadding(text, s.pad.first, s.pad.second);
    if (allPadding) return true;
    DataCnv::TrimData(text, s.trim, s.justification, s.pad.first, s.pad.second);
    return s.nullKind == 2 && NXDSimpleType::isNullLiteralValue(text, s.nullValue);
}

// The null tests of the text kinds. A fixed field is trimmed first, into
// `trimmed` (the callers' is a local buffer, so short fields need no heap),
// and `field` then refers to that copy; any other field is tested as it is
// and never copied.
bool textNull(bool fixed, UnitSpan& field, VornWstring& trimmed, const Settings& s)
{
    if (!fixed) return s.nullKind == 2 && NXDSimpleType::isNullLiteralValue(field, s.nullValue);
    trimmed.assignInternal(field.units, field.length, 0);
    const bool isNull = nullByPaddingOrLiteral(trimmed, s);
    field = NXDSimpleType::spanOf(trimmed);
    return isNull;
}

}  // namespace

// --- the way of every value -----------------------------------------------------------------

const NXDValueFacts& NXDSimpleType::factsOf(const NXDSimpleParseItem& item)
{
    const NXDParser& parser = *item.getParser();
    return parser.getSimpleTypeFactory().factsOf(parser.getDescriptor(), *item.getIdentity());
}

int32_t NXDSimpleType::parentSeparation(const NXDSimpleParseItem& item)
{
    // The parent level read its type's separation when it was set up, and
    // its position does not change while it is open.
    const NXDComplexParseItem* parent = item.getParent();
    return parent ? parent->getSeparation() : -1;
}

namespace {

// isFixed with the delimited parents, which most fields have, tested
// inline.
[[gnu::always_inline]] inline bool fixedField(const NXDSimpleType& type, NXDSimpleParseItem& item,
                                              const UnitSpan& text)
{
    const NXDComplexParseItem* parent = item.getParent();
    const int32_t separation = parent ? parent->getSeparation() : -1;
    if (separation == TAGGED_DELIMITED || separation == ALL_ELEMENTS_DELIMITED)
        return parent->getTypeRow()->observeElementLength && type.checkObserveElementLength(item, lengthOf(text));
    return type.isFixed(item, lengthOf(text));
}

// The event of a value (see NXDSimpleType::send), inline where most values
// are sent.
[[gnu::always_inline]] inline void sendValue(NXDSimpleParseItem& item, const PWFData& value,
                                             const NXDValueFacts& facts)
{
    FIHandler& sink = item.getParser()->sink();
    if (facts.base || item.hasFlag(NXDParseItem::SUB_TREE_ROOT) || !facts.tagged) {
        sink.data(value, WorkerInfoPtr::defaultWIP, -1, -1);
        return;
    }
    const NXDItemIdentity& id = *item.getIdentity();
    sink.simpleElement(value, kNoName, kNoName, 1, WorkerInfoPtr::defaultWIP, WorkerInfoPtr::defaultWIP,
                       WorkerInfoPtr::defaultWIP, facts.elementId, facts.memberId, id.getTagIndex(),
                       id.getTypeIndex(), id.getRepeatIndex());
}

}  // namespace

void NXDPlainString::send(NXDComplexParseItem& parent, const NXDItemIdentity& id, const UnitSpan& text) const
{
    if (!parent.hasFlag(NXDParseItem::HOST_NODE_STARTED) && !parent.hasFlag(NXDParseItem::MEMBER_PATH_ROOT))
        parent.startItem();
    const PWFData value(text);
    FIHandler& sink = parent.getParser()->sink();
    if (iData) {
        sink.data(value, WorkerInfoPtr::defaultWIP, -1, -1);
        return;
    }
    sink.simpleElement(value, kNoName, kNoName, 1, WorkerInfoPtr::defaultWIP, WorkerInfoPtr::defaultWIP,
                       WorkerInfoPtr::defaultWIP, iElementId, iMemberId, id.getTagIndex(), id.getTypeIndex(),
                       id.getRepeatIndex());
}

bool NXDSimpleType::isFixed(NXDSimpleParseItem& item, int length) const
{
    switch (parentSeparation(item)) {
    case TAGGED_DELIMITED:
    case ALL_ELEMENTS_DELIMITED: {
        // A separation is read from a type row, so the parent has one.
        const bool observe = item.getParent()->getTypeRow()->observeElementLength;
        return observe && checkObserveElementLength(item, length);
    }
    case VARIABLE_LENGTH_ELEMENTS_DELIMITED: return getElementLength(item) >= 1;
    case TAGGED_FIXED_LENGTH:
    case FIXED_LENGTH:
    case FIXED_LENGTH_AL3:
    case TAGGED_ENCODED_LENGTH:
    case USE_DATA_PATTERN:
    case TLOG_BITFIELD: return true;
    default: return false;
    }
}

void NXDSimpleType::send(NXDSimpleParseItem& item, const PWFData& value, const NXDValueFacts& facts)
{
    sendValue(item, value, facts);
}

// --- text kinds: string, date-time, interval ---------------------------------------------------

void NXDString::convertCharacterData(NXDSimpleParseItem& item, const UnitSpan& text, PWFData& value) const
{
    value = convertText(item, text);
}

void NXDString::parse(NXDSimpleParseItem& item, const UnitSpan& text) const
{
    // Most values of a message are strings, and most of those are neither
    // trimmed nor null nor interpreted: each is built once, in place, where
    // it is sent.
    const NXDValueFacts& facts = factsOf(item);
    if (item.hasFlag(NXDParseItem::SUB_TREE_ROOT)) {
        send(item, PWFData(text), facts);
        return;
    }
    const bool fixed = fixedField(*this, item, text);
    if (!fixed && facts.textAsItStands) {
        sendValue(item, PWFData(text), facts);
        return;
    }
    send(item, fixed ? fixedText(item, text, facts) : looseText(item, text, facts), facts);
}

PWFData NXDString::convertText(NXDSimpleParseItem& item, const UnitSpan& text, const NXDValueFacts& facts) const
{
    if (fixedField(*this, item, text)) return fixedText(item, text, facts);
    return looseText(item, text, facts);
}

PWFData NXDString::looseText(NXDSimpleParseItem& item, const UnitSpan& text, const NXDValueFacts& facts) const
{
    // A field that is not trimmed is null only as its literal, which both
    // literal kinds test on the text as it stands.
    const bool literal = facts.nullKind == 1 || facts.nullKind == 2;
    if (literal && isNullLiteralValue(text, *facts.nullValue)) return PWFData(LT_STRING);
    return textValue(item, text, facts);
}

PWFData NXDString::fixedText(NXDSimpleParseItem& item, const UnitSpan& text, const NXDValueFacts& facts) const
{
    Settings s(facts);
    getPaddingMetaData(item, s.trim, s.justification, s.pad);
    UnitSpan field = text;
    VornBufferedWstring<64> trimmed;
    bool isNull = textNull(true, field, trimmed, s);
    if (!isNull && s.nullKind == 1 && isNullLiteralValue(field, s.nullValue)) isNull = true;
    if (isNull) return PWFData(LT_STRING);
    return textValue(item, field, facts);
}

PWFData NXDString::textValue(NXDSimpleParseItem& item, const UnitSpan& text, const NXDValueFacts& facts) const
{
    // Built where the caller wants it; a value that sets a message key or a
    // service string is taken before it is interpreted, as the text may be
    // the matcher's.
    if (!facts.interprets) return PWFData(text);
    PWFData value(text);
    interpretElementValue(item, text);
    return value;
}

bool NXDString::interpretsValue(NXDSimpleParseItem& item) { return factsOf(item).interprets; }

bool NXDString::isNullLogicalValue(NXDSimpleParseItem&, VornWstring& text, const VornWstring& nullValue) const
{
    return isNullLiteralValue(text, nullValue);
}

void NXDDateTime::convertCharacterData(NXDSimpleParseItem& item, const UnitSpan& text, PWFData& value) const
{
    Settings s(factsOf(item));
    const bool fixed = isFixed(item, lengthOf(text));
    if (fixed) getPaddingMetaData(item, s.trim, s.justification, s.pad);
    UnitSpan field = text;
    VornBufferedWstring<64> trimmed;
    if (textNull(fixed, field, trimmed, s)) {
        value = PWFData(LT_DATETIME);
        return;
    }
    const VornWstring& format = item.getModelInterface().GetFormat(*item.getIdentity());
    PWFDateTime dateTime = converterOf(item).StrToDateTime(field.units, format.c_str(), lengthOf(field));
    if (s.nullKind == 1 && isNullLogicalValue(item, dateTime, s.nullValue)) {
        value = PWFData(LT_DATETIME);
        return;
    }
    value = PWFData(dateTime);
}

bool NXDDateTime::isNullLogicalValue(NXDSimpleParseItem& item, PWFDateTime& value, const VornWstring& nullValue) const
{
    const PWFDateTime null =
        converterOf(item).StrToDateTime(nullValue.c_str(), standardDateTimeFormat.c_str(), lengthOf(nullValue));
    return null == value;
}

void NXDInterval::convertCharacterData(NXDSimpleParseItem& item, const UnitSpan& text, PWFData& value) const
{
    Settings s(factsOf(item));
    const bool fixed = isFixed(item, lengthOf(text));
    if (fixed) getPaddingMetaData(item, s.trim, s.justification, s.pad);
    UnitSpan field = text;
    VornBufferedWstring<64> trimmed;
    if (textNull(fixed, field, trimmed, s)) {
        value = PWFData(LT_INTERVAL);
        return;
    }
    value = PWFData(converterOf(item).StrToInterval(field.units, lengthOf(field)));
    if (s.nullKind == 1 && isNullLogicalValue(item, value, s.nullValue)) value = PWFData(LT_INTERVAL);
}

bool NXDInterval::isNullLogicalValue(NXDSimpleParseItem& item, PWFData& value, const VornWstring& nullValue) const
{
    return PWFData(converterOf(item).StrToInterval(nullValue.c_str(), lengthOf(nullValue))) == value;
}

// --- numeric kinds: integer, float, decimal -------------------------------------------------

namespace {

// Null tests before a numeric conversion: the literal test on the untrimmed
// text, or for a fixed field with kind 0 or 2 the padding and literal tests
// on a trimmed copy.
bool numericNull(bool fixed, const UnitSpan& text, const Settings& s)
{
    if (!fixed || (s.nullKind != 0 && s.nullKind != 2))
        return s.nullKind == 2 && NXDSimpleType::isNullLiteralValue(text, s.nullValue);
    VornBufferedWstring<64> trimmed;
    trimmed.assignInternal(text.units, text.length, 0);
    return nullByPaddingOrLiteral(trimmed, s);
}

struct Numeric {
    const unsigned short* positive = nullptr;
    const unsigned short* negative = nullptr;
    ESign sign = SIGN_NONE;
    int32_t places = 0;
    bool impliedPoint = false;
    const unsigned short* decimalPoint = nullptr;
};

// The padding and the sign settings of a number field, read from its rows
// once for its position (see NXDValueFacts): the same settings as
// getPaddingMetaData and getNumericMetaData give, but the decimal point,
// which is read after the null tests.
Settings numberPadding(const NXDValueFacts& f)
{
    Settings s(f);
    s.trim = f.trim;
    s.justification = f.justification;
    s.pad = f.pad;
    return s;
}

Numeric numberSigns(const NXDValueFacts& f)
{
    Numeric n;
    n.positive = f.positiveSign;
    n.negative = f.negativeSign;
    n.sign = f.sign;
    n.places = f.places;
    n.impliedPoint = f.impliedPoint;
    return n;
}

// numericNull with the settings of the value's position.
bool numericNull(bool fixed, const UnitSpan& text, const NXDValueFacts& f)
{
    if (!fixed || (f.nullKind != 0 && f.nullKind != 2))
        return f.nullKind == 2 && NXDSimpleType::isNullLiteralValue(text, *f.nullValue);
    return numericNull(fixed, text, numberPadding(f));
}

// The message set's decimal point, through the service-string markup: read
// once for the position unless a service string can change it.
const unsigned short* decimalPointOf(NXDSimpleParseItem& item, const NXDValueFacts& facts)
{
    if (facts.decimalPoint) return facts.decimalPoint;
    const CLumoDictionaryInfo* d = item.getIdentity()->getDictionary();
    static const VornWstring none;
    return d ? item.getModelInterface().GetServiceStringMarkup(d, d->getLumoMsgSetDefinition().decimalPoint)
                   .getValue()
                   .c_str()
             : none.c_str();
}

// Whether the ends of a number text are plain: it is not empty, the
// converter would trim no pad from it, and no sign text could be mistaken
// for one of its digits. Any other text the converter reads (and words the
// failures of) instead.
bool plainEnds(const UnitSpan& text, const NXDValueFacts& f)
{
    const uint32_t length = text.length;
    if (length == 0 || f.signMayBeDigit) return false;
    const unsigned short pad = f.pad.first;
    return !(f.padFirst && text.units[0] == pad) && !(f.padLast && text.units[length - 1] == pad);
}

// An integer text of at most 18 digits in its plain form, a leading "-"
// that is the negative sign or no sign, always fits, and its value is the
// one the converter gives.
bool plainInteger(const UnitSpan& text, const NXDValueFacts& f, long long& value)
{
    if (!plainEnds(text, f)) return false;
    const uint32_t length = text.length;
    const bool negative = f.minusIsNegative && text.units[0] == '-';
    uint32_t i = negative ? 1 : 0;
    if (i == length || length - i > 18) return false;
    long long magnitude = 0;
    for (; i < length; ++i) {
        const unsigned int digit = static_cast<unsigned int>(text.units[i]) - '0';
        if (digit > 9) return false;
        magnitude = magnitude * 10 + digit;
    }
    value = negative ? -magnitude : magnitude;
    return true;
}

// Whether a decimal text in its plain form is already the converter's
// canonical text of its value, so that the value is the text as it stands:
// no implied point, a "-" only when it is the negative sign, and a point
// "." only when it is the decimal point.
bool plainDecimal(const UnitSpan& text, const NXDValueFacts& f, bool dot)
{
    return !f.impliedPoint && plainEnds(text, f) &&
           DataCnv::isCanonicalDecimalText(text.units, lengthOf(text), f.minusIsNegative, dot);
}

}  // namespace

void NXDInteger::convertCharacterData(NXDSimpleParseItem& item, const UnitSpan& text, PWFData& value) const
{
    long long scratch = 0;
    convertCharacterData(item, text, value, scratch);
}

void NXDInteger::convertCharacterData(NXDSimpleParseItem& item, const UnitSpan& text, PWFData& value,
                                      long long& integer) const
{
    value = integerValue(item, text, factsOf(item), fixedField(*this, item, text), integer);
}

PWFData NXDInteger::integerValue(NXDSimpleParseItem& item, const UnitSpan& text, const NXDValueFacts& facts,
                                 bool fixed, long long& integer) const
{
    if (numericNull(fixed, text, facts)) return PWFData(LT_INTEGER);
    // Not used by an integer, but read (and failing) as for every number.
    const unsigned short* point = decimalPointOf(item, facts);
    static_cast<void>(point);
    if (!plainInteger(text, facts, integer)) {
        const Settings s = numberPadding(facts);
        const Numeric n = numberSigns(facts);
        integer = converterOf(item).StrToInt64(text.units, lengthOf(text), n.sign, n.negative, n.positive, s.trim,
                                               s.justification, s.pad.first, s.pad.second);
    }
    if (facts.nullKind == 1 && isNullLogicalValue(item, integer, *facts.nullValue)) return PWFData(LT_INTEGER);
    return PWFData(integer, false);
}

bool NXDInteger::isNullLogicalValue(NXDSimpleParseItem& item, long long& value, const VornWstring& nullValue) const
{
    return converterOf(item).StrToInt64(nullValue.c_str(), lengthOf(nullValue), SIGN_LEADING, DataCnv::US_MINUS,
                                        DataCnv::US_PLUS, TRIM_NONE, JUST_LEFT, kZero, true) == value;
}

void NXDInteger::parse(NXDSimpleParseItem& item, const UnitSpan& text) const
{
    long long integer = 0;
    const NXDValueFacts& facts = factsOf(item);
    const bool lengthTarget = facts.lengthTarget;
    const int32_t memberId = facts.memberId;
    const bool fixed = fixedField(*this, item, text);
    // Most integers are plain and need no null test: sent as they are read.
    if (!fixed && facts.plainNumbers && plainInteger(text, facts, integer)) {
        sendValue(item, PWFData(integer, false), facts);
    } else {
        send(item, integerValue(item, text, facts, fixed, integer), facts);
    }
    if (lengthTarget) item.getParser()->getLengthReferences()[memberId] = integer;
}

void NXDInteger::parse(NXDSimpleParseItem& item, const PWFData& data) const
{
    PWFData value;
    long long integer = 0;
    convertBinaryData(item, data, value, integer);
    send(item, value);
    updateLengthReference(item, integer);
}

void NXDInteger::updateLengthReference(NXDSimpleParseItem& item, long long& value) const
{
    const NXDValueFacts& facts = factsOf(item);
    if (facts.lengthTarget) item.getParser()->getLengthReferences()[facts.memberId] = value;
}

void NXDFloat::convertCharacterData(NXDSimpleParseItem& item, const UnitSpan& text, PWFData& value) const
{
    Settings s(factsOf(item));
    const bool fixed = isFixed(item, lengthOf(text));
    getPaddingMetaData(item, s.trim, s.justification, s.pad);
    if (numericNull(fixed, text, s)) {
        value = PWFData(LT_FLOAT);
        return;
    }
    Numeric n;
    getNumericMetaData(item, n.positive, n.negative, n.sign, n.places, n.impliedPoint, n.decimalPoint);
    double number = converterOf(item).StrToDbl(text.units, lengthOf(text), n.impliedPoint, n.places, n.decimalPoint,
                                               n.sign, n.negative, n.positive, s.trim, s.justification, s.pad.first,
                                               s.pad.second);
    if (s.nullKind == 1 && isNullLogicalValue(item, number, s.nullValue)) {
        value = PWFData(LT_FLOAT);
        return;
    }
    value = PWFData(number);
}

bool NXDFloat::isNullLogicalValue(NXDSimpleParseItem& item, double& value, const VornWstring& nullValue) const
{
    return converterOf(item).StrToDbl(nullValue.c_str(), lengthOf(nullValue)) == value;
}

void NXDDecimal::parse(NXDSimpleParseItem& item, const UnitSpan& text) const
{
    // The value is made once, where it is sent.
    const NXDValueFacts& facts = factsOf(item);
    if (item.hasFlag(NXDParseItem::SUB_TREE_ROOT)) {
        send(item, PWFData(text), facts);
        return;
    }
    const bool fixed = fixedField(*this, item, text);
    // Most decimals are plain and need no null test: the text is the value.
    if (!fixed && facts.plainNumbers && plainDecimal(text, facts, facts.pointIsDot)) {
        sendValue(item, PWFData(text, LT_DECIMAL), facts);
        return;
    }
    send(item, decimalValue(item, text, facts, fixed), facts);
}

void NXDDecimal::convertCharacterData(NXDSimpleParseItem& item, const UnitSpan& text, PWFData& value) const
{
    value = decimalValue(item, text, factsOf(item), fixedField(*this, item, text));
}

PWFData NXDDecimal::decimalValue(NXDSimpleParseItem& item, const UnitSpan& text, const NXDValueFacts& facts,
                                 bool fixed) const
{
    if (numericNull(fixed, text, facts)) return PWFData(LT_DECIMAL);
    const unsigned short* point = decimalPointOf(item, facts);
    const bool dot = facts.decimalPoint ? facts.pointIsDot : isDotOrNone(point);
    // Each value is made where it is returned, so that none is moved.
    if (plainDecimal(text, facts, dot)) {
        if (facts.nullKind == 1) {
            PWFData value(text, LT_DECIMAL);
            if (isNullLogicalValue(item, value, *facts.nullValue)) return PWFData(LT_DECIMAL);
        }
        return PWFData(text, LT_DECIMAL);
    }
    const Settings s = numberPadding(facts);
    const Numeric n = numberSigns(facts);
    const VornWstring digits =
        converterOf(item).StrToDecimal(text.units, lengthOf(text), n.impliedPoint, n.places, point, n.sign,
                                       n.negative, n.positive, s.trim, s.justification, s.pad.first, s.pad.second);
    if (s.nullKind == 1) {
        PWFData value(digits, LT_DECIMAL);
        if (isNullLogicalValue(item, value, s.nullValue)) return PWFData(LT_DECIMAL);
    }
    return PWFData(digits, LT_DECIMAL);
}

bool NXDDecimal::isNullLogicalValue(NXDSimpleParseItem& item, PWFData& value, const VornWstring& nullValue) const
{
    return converterOf(item).StrToDec(nullValue.c_str(), lengthOf(nullValue), false, 0, DataCnv::US_DECIMAL,
                                      SIGN_LEADING, DataCnv::US_MINUS, DataCnv::US_PLUS, TRIM_NONE, JUST_LEFT, kZero,
                                      true) == value;
}

// --- TLOG packed strings and decimals -----------------------------------------------------------

void NXDString::convertBinaryData(NXDSimpleParseItem& item, const PWFData& data, PWFData& value) const
{
    const int32_t length = data.getDataLength();
    Settings s(factsOf(item));
    const bool fixed = isFixed(item, length);
    VornWstring text;
    bool isNull = false;
    if (fixed) {
        getPaddingMetaData(item, s.trim, s.justification, s.pad);
        converterOf(item).TLOGFLPckdStrToStr(data.getBinaryValue(), text, length, ENDIAN_AS_READ, s.trim,
                                             s.justification, s.pad.first, s.pad.second);
        isNull = s.nullKind == 0 && text.length() == 0;
    } else {
        converterOf(item).TLOGPckdStrToStr(data.getBinaryValue(), text, length, ENDIAN_AS_READ);
    }
    if (!isNull && s.nullKind == 1 && isNullLiteralValue(text, s.nullValue)) isNull = true;
    if (isNull) {
        value = PWFData(LT_STRING);
        return;
    }
    value = PWFData(text);
    interpretElementValue(item, text);
}

void NXDDecimal::convertBinaryData(NXDSimpleParseItem& item, const PWFData& data, PWFData& value) const
{
    const int32_t length = data.getDataLength();
    Settings s(factsOf(item));
    const bool fixed = isFixed(item, length);
    VornWstring text;
    if (fixed) {
        getPaddingMetaData(item, s.trim, s.justification, s.pad);
        converterOf(item).TLOGFLPckdDecToDec(data.getBinaryValue(), text, length, ENDIAN_AS_READ, s.trim,
                                             s.justification, s.pad.first, s.pad.second);
        if (s.nullKind == 0 && text.length() == 0) {
            value = PWFData(LT_DECIMAL);
            return;
        }
    } else {
        converterOf(item).TLOGPckdDecToDec(data.getBinaryValue(), text, length, ENDIAN_AS_READ);
    }
    value = PWFData(text, LT_DECIMAL);
    if (s.nullKind == 1 && isNullLogicalValue(item, value, s.nullValue)) value = PWFData(LT_DECIMAL);
}

// --- booleans -------------------------------------------------------------------------------

void NXDBoolean::convertCharacterData(NXDSimpleParseItem& item, const UnitSpan& text, PWFData& value) const
{
    const NXDItemIdentity& id = *item.getIdentity();
    const CLumoDictionaryInfo* d = id.getDictionary();
    static const VornWstring none;
    const VornWstring& trueRep = d ? d->getLumoMsgSetDefinition().booleanTrueRep : none;
    const VornWstring& falseRep = d ? d->getLumoMsgSetDefinition().booleanFalseRep : none;
    const VornWstring& nullRep = d ? d->getLumoMsgSetDefinition().booleanNullRep : none;
    if (same(text, trueRep) || startsWith(text, trueRep)) {
        value = PWFData(true);
        return;
    }
    if (same(text, falseRep) || startsWith(text, falseRep)) {
        value = PWFData(false);
        return;
    }
    const bool nullable =
        NXDModelInterface::isTagPresent(id) && d->prf_getSMDTagDefinition(id.getTagIndex()).GetNullPermitted();
    if (nullable && (same(text, nullRep) || startsWith(text, nullRep))) {
        value = PWFData(LT_BOOLEAN);
        return;
    }
    const SpawnableTextBufferReader* reader = item.getParser()->getReader();
    VornLog::FastTraceItem(this, "NXDBoolean::convertCharacterData", VornLog::isTraceActive())
        << "Boolean value does not match a representation at offset" << (reader ? reader->iOffset : 0) << trueRep
        << falseRep << nullRep << VornLog::FastItem::end;
    VORN_THROW(VornParserException, this, "NXDBoolean::convertCharacterData", CP_LUMO_BAD_BOOL_VAL,
               "Boolean value in bitstream does not match either Ture or False Rep");
}

// --- binary ---------------------------------------------------------------------------------

void NXDBinary::convertBinaryData(NXDSimpleParseItem&, const PWFData& data, PWFData& value) const { value = data; }

// --- refused forms --------------------------------------------------------------------------

void NXDInteger::convertBinaryData(NXDSimpleParseItem& item, const PWFData& data, PWFData& value) const
{
    long long scratch = 0;
    convertBinaryData(item, data, value, scratch);
}

void NXDInteger::convertBinaryData(NXDSimpleParseItem&, const PWFData&, PWFData&, long long&) const
{
    refuse("NXDInteger::convertBinaryData",
           "Integer logical types with a physical non-character format are not supported");
}

void NXDFloat::convertBinaryData(NXDSimpleParseItem&, const PWFData&, PWFData&) const
{
    refuse("NXDFloat::convertBinaryData", "Float logical types with a physical non-character format are not supported");
}

void NXDBoolean::convertBinaryData(NXDSimpleParseItem&, const PWFData&, PWFData&) const
{
    refuse("NXDBoolean::convertBinaryData",
           "Boolean logical types with a physical non-character format await TLOG support");
}

void NXDBinary::convertCharacterData(NXDSimpleParseItem&, const UnitSpan&, PWFData&) const
{
    refuse("NXDBinary::convertCharacterData", "Binary logical types with a physical character format are not supported");
}

void NXDDateTime::convertBinaryData(NXDSimpleParseItem&, const PWFData&, PWFData&) const
{
    refuse("NXDDateTime::convertBinaryData",
           "DateTime logical types with a physical non-character format are not supported");
}

void NXDInterval::convertBinaryData(NXDSimpleParseItem&, const PWFData&, PWFData&) const
{
    refuse("NXDInterval::convertBinaryData",
           "Interval logical types with a physical non-character format are not supported");
}

// --- values a string can carry ----------------------------------------------------------------

void NXDString::interpretElementValue(NXDSimpleParseItem& item, const UnitSpan& text) const
{
    // Most strings carry nothing: the text is copied only for those that do,
    // into a local buffer that holds the longest service string.
    if (!interpretsValue(item) || text.length == 0) return;
    VornBufferedWstring<128> copy;
    if (!copy.setFirstLocal(text.units, text.length))
        copy.assignInternal(text.units, text.length, 0);
    interpretElementValue(item, copy);
}

void NXDString::interpretElementValue(NXDSimpleParseItem& item, const VornWstring& text) const
{
    NXDItemIdentity& id = *item.getIdentity();
    const int32_t code = static_cast<int32_t>(item.getModelInterface().GetInterpretElementValue(id));
    if (code <= INTERPRET_NONE || code > INTERPRET_HL7_ENCODING_CHARACTERS || text.length() == 0) return;
    if (code == INTERPRET_MESSAGE_KEY) {
        item.getParser()->setMessageKey(text);
        return;
    }
    const _INTERPRET_EL_VALUE_TYPE kind = static_cast<_INTERPRET_EL_VALUE_TYPE>(code);
    if (!item.getModelInterface().UpdateFromServiceString(id, kind, text)) return;
    const CLumoDictionaryInfo* d = id.getDictionary();
    NXDTerminatingMarkupMatcher* matcher = item.getParser()->getMatcher();
    if (d) {
        matcher->setEscapeCharacter(
            item.getModelInterface().GetServiceStringMarkup(d, d->getLumoMsgSetDefinition().escapeCharacter));
    } else {
        matcher->setEscapeCharacter(MarkupString());
    }
    item.updateTMMForServiceString();
}
