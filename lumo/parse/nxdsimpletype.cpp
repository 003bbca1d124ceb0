/*
 * Reads the value of a simple element from the scanner, converts it by its logical type and sends
 * it on. The entry point picks a read by type and separation, then passes the bytes or text to an
 * overload that calls the type's conversion and then send; open content, which has no model, goes
 * straight to the parser's sink. The factory holds one shared handler for each logical type. It
 * also gathers a row's value settings into a facts record, kept while the parser's descriptor
 * stays in force, so that they need not be looked up again for each element.
 */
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

#include <limits>

// The signs used when the model names none. Facts records keep pointers into these texts, so they
// must not be changed or replaced at run time.
const VornBufferedWstring<16> NXDSimpleType::PLUS = convertString(L"+");
const VornBufferedWstring<16> NXDSimpleType::MINUS = convertString(L"-");
const VornBufferedWstring<16> NXDSimpleType::standardDateTimeFormat = convertString(L"I");

namespace {

// Supplies the position for the error messages; 0 stands in when the parser has no reader.
int32_t readerOffset(const NXDSimpleParseItem& item)
{
    const SpawnableTextBufferReader* reader = item.getParser()->getReader();
    return reader ? reader->iOffset : 0;
}

// An empty text for the values and events that name none.
const VornWstring kNoText;

// Returned by reference because facts records keep its address and its c_str(); a temporary would
// leave them dangling.
const VornWstring& emptyText() { return kNoText; }

}  // namespace

// --- reading and sending ---------------------------------------------------------------------

int32_t NXDSimpleType::logicalTypeOf(const NXDSimpleParseItem& item)
{
    // The -1 for an identity without a type is the same key under which the factory's getInstance
    // finds the open content handler.
    const NXDItemIdentity& id = *item.getIdentity();
    if (!NXDModelInterface::isTypePresent(id)) return -1;
    return id.getDictionary()->prf_getSMDTypeDefinition(id.getTypeIndex()).GetLogicalType();
}

void NXDSimpleType::refuse(const char* function, const char* text) const
{
    VORN_THROW(VornParserException, this, function, CP_LUMO_INTERNAL_ERROR, text);
}

void NXDSimpleType::parse(NXDSimpleParseItem& item) const
{
    // Asked for before anything is read, so an invalid length reference fails with the position
    // still at the start of the element.
    const int length = getElementLength(item);
    const int32_t separation = parentSeparation(item);
    NXDScanner& scanner = *item.getScanner();
    // Binary data is taken by length whatever the parent's separation is, since its bytes could
    // look like markup.
    if (logicalTypeOf(item) == LT_BINARY) {
        PWFData data;
        scanner.extractFixedLengthData(length, data);
        parse(item, data);
        return;
    }
    // Here the length counts characters, not bytes. In a parent of delimited variable-length
    // elements a length of 0 means that none is set, and the value is then read up to the next
    // markup.
    if (separation == FIXED_LENGTH || (separation == VARIABLE_LENGTH_ELEMENTS_DELIMITED && length > 0)) {
        VornBufferedWstring<64> text;
        scanner.extractFixedLengthData(length, text, false);
        parse(item, text);
        return;
    }
    // Converted straight from the matcher's buffer: the value is the only copy.
    markupSpan found;
    // The span points into the matcher's buffer and lasts until its next recognition, so it must
    // be converted before anything else is scanned.
    scanner.extractDelimitedData(found);
    parse(item, found.text);
}

void NXDSimpleType::parse(NXDSimpleParseItem& item, const UnitSpan& text) const
{
    PWFData value;
    // The root of a sub-tree keeps its text as it was read, without conversion to the logical
    // type. The binary overload makes no such exception.
    if (item.hasFlag(NXDParseItem::SUB_TREE_ROOT)) {
        value = PWFData(text);
    } else {
        convertCharacterData(item, text, value);
    }
    send(item, value);
}

void NXDSimpleType::parse(NXDSimpleParseItem& item, const PWFData& data) const
{
    PWFData value;
    convertBinaryData(item, data, value);
    send(item, value);
}

// Reached when a value with its own name is given to a type that has no override for it;
// NXDOpenSimple has one.
void NXDSimpleType::parse(NXDSimpleParseItem&, const VornWstring&, const VornWstring&) const
{
    refuse("NXDSimpleType::parse", "It is only valid to call this method on the NXDOpenSimple class");
}

// The base conversions leave the value untouched, so a type that does not override the one it
// needs sends a default-constructed value.
void NXDSimpleType::convertCharacterData(NXDSimpleParseItem&, const UnitSpan&, PWFData&) const {}

void NXDSimpleType::convertBinaryData(NXDSimpleParseItem&, const PWFData&, PWFData&) const {}

// --- lengths -------------------------------------------------------------------------------

int NXDSimpleType::getElementLength(NXDSimpleParseItem& item) const
{
    const NXDItemIdentity& id = *item.getIdentity();
    // A reference of 1 or more names an entry in the parser's length references, which then
    // replaces the model's length. Anything lower, including the -1 for an identity without a
    // member row, means that the model's own length applies.
    const int32_t reference =
        NXDModelInterface::isMemberPresent(id)
            ? id.getDictionary()->getLumoTypeMemberDefinitions()[static_cast<size_t>(id.getMemberIndex())].lengthReference
            : -1;
    if (reference < 1) return item.getModelInterface().GetElementLength(id);
    const std::map<int32_t, int64_t>& references = item.getParser()->getLengthReferences();
    auto it = references.find(reference);
    // A reference with no entry yet becomes -1 and is refused below like any other invalid length,
    // rather than falling back to the model.
    const int64_t length = it == references.end() ? -1 : it->second;
    // A length a 32-bit field cannot hold is as invalid as a negative one:
    // cut to its low bits it would look like a valid length.
    if (length < 0 || length > std::numeric_limits<int32_t>::max()) {
        VORN_THROW(VornParserException, this, "NXDSimpleType::getElementLength", CP_LUMO_INVALID_LEN_ERROR,
                   "Invalid Length associated with element", item.getTraceName(), static_cast<long long>(length),
                   readerOffset(item));
    }
    return static_cast<int>(length);
}

// A boolean's length comes from the message set and not from the element or a length reference. An
// element that permits null takes maxBooleanLength instead of maxTrueFalseLength. Without a
// descriptor the result is -1, which a fixed-length read refuses.
int NXDBoolean::getElementLength(NXDSimpleParseItem& item) const
{
    const NXDItemIdentity& id = *item.getIdentity();
    const CLumoDictionaryInfo* d = id.getDictionary();
    if (!d) return -1;
    const prf_LUMO_MSET_DEFINITION& set = d->getLumoMsgSetDefinition();
    if (NXDModelInterface::isTagPresent(id) && d->prf_getSMDTagDefinition(id.getTagIndex()).GetNullPermitted())
        return set.maxBooleanLength;
    return set.maxTrueFalseLength;
}

// --- metadata --------------------------------------------------------------------------------

bool NXDSimpleType::isBaseType(const NXDItemIdentity& identity, const NXDModelInterface&)
{
    if (!NXDModelInterface::isTagPresent(identity) || !NXDModelInterface::isTypePresent(identity)) return false;
    return identity.getDictionary()->prf_getSMDTagDefinition(identity.getTagIndex()).typeIndex !=
           identity.getTypeIndex();
}

bool NXDSimpleType::checkObserveElementLength(NXDSimpleParseItem& item, int length) const
{
    const int model = getElementLength(item);
    // A model length of 0 sets no limit, so it must be handled before the comparison, which would
    // otherwise refuse any value that is not empty.
    if (model == 0) return false;
    if (model < length) {
        VORN_THROW(VornParserException, this, "NXDSimpleType::checkObserveElementLength", CP_LUMO_EXTRA_ELEMENT_DATA,
                   "Element data is longer than required by the model", item.getTraceName(),
                   logicalTypeOf(item) == LT_DECIMAL ? "Decimal" : "String", model, readerOffset(item), length);
    }
    // For a model length of 5, a value of 7 has been refused above, while one of 5 or less gets
    // here and the justification alone decides the result.
    return item.getModelInterface().GetJustification(*item.getIdentity()) != 0;
}

void NXDSimpleType::getPaddingMetaData(NXDSimpleParseItem& item, ETrimType& trim, EJustification& justification,
                                       std::pair<unsigned short, bool>& pad) const
{
    const NXDItemIdentity& id = *item.getIdentity();
    const NXDModelInterface& model = item.getModelInterface();
    trim = id.getDictionary() ? id.getDictionary()->getLumoMsgSetDefinition().trimType : TRIM_NONE;
    justification = model.GetJustification(id);
    // With no padding character in the model, pad keeps what the caller put there, so the caller
    // must set it beforehand.
    if (model.GetPaddingChar(id).length() > 0) pad = model.GetClassifiedPaddingChar(id);
}

void NXDSimpleType::getNumericMetaData(NXDSimpleParseItem& item, const unsigned short*& positiveSign,
                                       const unsigned short*& negativeSign, ESign& sign, int32_t& places,
                                       bool& virtualDecimalPoint, const unsigned short*& decimalPoint) const
{
    const NXDItemIdentity& id = *item.getIdentity();
    const NXDModelInterface& model = item.getModelInterface();
    sign = model.GetSignOrientation(id);
    const VornWstring& positive = model.GetPositiveSign(id);
    positiveSign = positive.length() > 0 ? positive.c_str() : PLUS.c_str();
    const VornWstring& negative = model.GetNegativeSign(id);
    negativeSign = negative.length() > 0 ? negative.c_str() : MINUS.c_str();
    const CLumoDictionaryInfo* d = id.getDictionary();
    decimalPoint = d ? model.GetServiceStringMarkup(d, d->getLumoMsgSetDefinition().decimalPoint).getValue().c_str()
                     : emptyText().c_str();
    // A virtual decimal point other than 0 takes precedence over the precision. A value of 2 gives
    // 2 places with an implied point; 0 with a precision of 3 gives 3 places and a point expected
    // in the text.
    const int32_t point = model.GetVirtualDecimalPoint(id);
    if (point != 0) {
        places = point;
        virtualDecimalPoint = true;
    } else {
        places = model.GetPrecision(id);
        virtualDecimalPoint = false;
    }
}

bool NXDSimpleType::isNullLiteralValue(const VornWstring& text, const VornWstring& nullValue)
{
    return isNullLiteralValue(spanOf(text), nullValue);
}

bool NXDSimpleType::isNullLiteralValue(const UnitSpan& text, const VornWstring& nullValue)
{
    // The lengths are compared first, so the comparison cannot run past the shorter text. The
    // match is exact, with no trimming, and an empty text equals an empty null value.
    return text.length == nullValue.length() &&
           VornWstring::compareElements(text.units, nullValue.c_str(), text.length) == 0;
}

// --- open content ------------------------------------------------------------------------------

void NXDOpenSimple::parse(NXDSimpleParseItem& item, const VornWstring& value, const VornWstring& name) const
{
    const PWFData data(value);
    FIHandler& sink = item.getParser()->sink();
    // The root of a sub-tree sends its data alone, without the name; other values go out as a
    // whole named element.
    if (item.hasFlag(NXDParseItem::SUB_TREE_ROOT)) {
        sink.data(data, WorkerInfoPtr::defaultWIP, -1, -1);
        return;
    }
    sink.simpleElement(data, name, emptyText(), 0, WorkerInfoPtr::defaultWIP, WorkerInfoPtr::defaultWIP,
                       WorkerInfoPtr::defaultWIP, -1, -1, -1, -1, -1);
}

// --- the factory -------------------------------------------------------------------------------

NXDSimpleTypeFactory::NXDSimpleTypeFactory(const VornNamedLogSource* owner)
    : VornOwnedLogSource(owner),
      iString(owner),
      iInteger(owner),
      iFloat(owner),
      iDecimal(owner),
      iBinary(owner),
      iBoolean(owner),
      iDateTime(owner),
      iInterval(owner),
      iOpenSimple(owner)
{
}

NXDSimpleTypeFactory::~NXDSimpleTypeFactory() = default;

// The handlers are members of the factory: callers share them, must not delete them and may use
// them no longer than the factory lives. A logical type without a handler gives null, which the
// caller has to check.
const NXDSimpleType* NXDSimpleTypeFactory::getInstance(int32_t logicalType) const
{
    switch (logicalType) {
    case LT_STRING: return &iString;
    case LT_INTEGER: return &iInteger;
    case LT_FLOAT: return &iFloat;
    case LT_BINARY: return &iBinary;
    case LT_BOOLEAN: return &iBoolean;
    case LT_INTERVAL: return &iInterval;
    case LT_DATETIME: return &iDateTime;
    case LT_DECIMAL: return &iDecimal;
    case -1: return &iOpenSimple;
    default: return nullptr;
    }
}

// --- the value facts ---------------------------------------------------------------------------

namespace {

// The number settings of a row: a member row or a tag row, which carry the
// same properties.
template <class Row>
void readNumberRow(const Row& row, NXDValueFacts& f)
{
    f.justification = row.justification;
    if (row.paddingCharacter.length() > 0) f.pad = row.classifiedPaddingCharacter;
    f.sign = row.signOrientation;
    if (row.positiveSign.length() > 0) f.positiveSign = row.positiveSign.c_str();
    if (row.negativeSign.length() > 0) f.negativeSign = row.negativeSign.c_str();
    if (row.virtualDecimalPoint != 0) {
        f.places = row.virtualDecimalPoint;
        f.impliedPoint = true;
    } else {
        f.places = row.precision;
    }
}

// The subtraction is unsigned, so a unit below '0' wraps to a huge number and one comparison
// covers both ends: '/' gives 4294967295 and 'A' gives 17, both above 9.
bool isDigit(unsigned short unit) { return static_cast<unsigned int>(unit) - '0' <= 9; }

// Whether a sign text could be taken at the end of the text it is tried on:
// only when its unit there is a digit can it match text that has a digit at
// that end.
bool signCouldMatchDigit(const unsigned short* sign, bool atEnd)
{
    // An empty sign goes this way too, where its null unit is no digit; the line below would index
    // before its start. The sign "5-" gives true at the front, where '5' counts, and false at the
    // end, where '-' does.
    if (!atEnd || sign[0] == 0) return isDigit(sign[0]);
    return isDigit(sign[VornWstring::stringLength(sign) - 1]);
}

}  // namespace

const NXDValueFacts& NXDSimpleTypeFactory::readFacts(const CLumoDictionaryInfo* descriptor,
                                                      const NXDItemIdentity& id) const
{
    const CLumoDictionaryInfo* d = id.getDictionary();
    // Entries are kept for the parser's descriptor only: a position of an
    // embedded message's own descriptor is read each time.
    if (descriptor) iFacts.use(descriptor);
    NXDValueFacts& f = iFacts.slot(descriptor, id);
    // The defaults go in before any row is read, because the code below replaces them only where
    // the descriptor has a setting of its own.
    f.nullValue = &emptyText();
    f.positiveSign = NXDSimpleType::PLUS.c_str();
    f.negativeSign = NXDSimpleType::MINUS.c_str();
    f.tagged = NXDModelInterface::isTagPresent(id);
    const bool member = NXDModelInterface::isMemberPresent(id);
    if (f.tagged) {
        const prf_SMD_TAG_DEFINITION& tag = d->prf_getSMDTagDefinition(id.getTagIndex());
        f.elementId = tag.id;
        f.base = NXDModelInterface::isTypePresent(id) && tag.typeIndex != id.getTypeIndex();
        // Null settings count only when the tag permits null. Kinds 1 and 2 are the ones that
        // bring a text to compare with; for others nullValue stays the empty text.
        if (tag.GetNullPermitted()) {
            const prf_LUMO_TAG_DEFINITION& element = d->getLumoTagDefinitions()[static_cast<size_t>(id.getTagIndex())];
            f.nullKind = element.encodingNull;
            if (f.nullKind == 1 || f.nullKind == 2) f.nullValue = &element.encodingNullValue;
        }
    }
    if (member) f.memberId = d->prf_getSMDTypeMemberDefinition(id.getMemberIndex()).memberId;
    f.trim = d ? d->getLumoMsgSetDefinition().trimType : TRIM_NONE;
    const LumoMemberLinks* links = NXDModelInterface::memberLinks(id);
    _INTERPRET_EL_VALUE_TYPE interpret = INTERPRET_NONE;
    // The member row's settings win over those of the tag; the tag's are used when the member has
    // no such row.
    if (links && links->lumo) {
        readNumberRow(*links->lumo, f);
        interpret = links->lumo->interpretElementValue;
    } else if (f.tagged) {
        const prf_LUMO_TAG_DEFINITION& element = d->getLumoTagDefinitions()[static_cast<size_t>(id.getTagIndex())];
        readNumberRow(element, f);
        interpret = element.interpretElementValue;
    }
    const bool atEnd = f.sign == SIGN_TRAILING;
    f.signMayBeDigit = signCouldMatchDigit(f.negativeSign, atEnd) || signCouldMatchDigit(f.positiveSign, atEnd);
    // The second unit is looked at only after the first proved to be '-', so an empty sign is not
    // read past its terminator.
    f.minusIsNegative = !atEnd && f.negativeSign[0] == '-' && f.negativeSign[1] == 0;
    // Padding stands on the side away from the justification: a right-justified 42 in five places
    // is "   42", so the pad comes first. TRIM_LEADING, TRIM_TRAILING and TRIM_BOTH name the side
    // themselves, whatever the justification.
    f.padFirst = f.trim == TRIM_LEADING || f.trim == TRIM_BOTH ||
                 (f.trim == TRIM_PADDING && f.justification == JUST_RIGHT);
    f.padLast = f.trim == TRIM_TRAILING || f.trim == TRIM_BOTH ||
                (f.trim == TRIM_PADDING && f.justification == JUST_LEFT);
    if (!d) {
        f.decimalPoint = emptyText().c_str();
    } else {
        const MarkupString& point = d->getLumoMsgSetDefinition().decimalPoint;
        // A point given through a service string is not resolved here. decimalPoint then stays
        // unset, which skips the dot test below and rules out plainNumbers.
        if (!point.containsSSValue()) f.decimalPoint = point.getValue().c_str();
    }
    if (f.decimalPoint) f.pointIsDot = NXDSimpleType::isDotOrNone(f.decimalPoint);
    // Holds when a number needs no null text comparison, no implied point and no sign that could
    // be mistaken for a digit, and the decimal point is already known.
    f.plainNumbers = f.nullKind != 1 && f.nullKind != 2 && f.decimalPoint && !f.impliedPoint && !f.signMayBeDigit;
    if (member && f.memberId > 0) {
        const prf_LUMO_TYPEMEMBER_DEFINITION& row =
            d->getLumoTypeMemberDefinitions()[static_cast<size_t>(id.getMemberIndex())];
        f.lengthTarget = (row.flags & prf_LUMO_TYPEMEMBER_DEFINITION::IS_LENGTH_OF_ANOTHER_MEMBER) != 0;
    }
    const int32_t code = static_cast<int32_t>(interpret);
    // A code outside the known range counts as no interpretation.
    f.interprets = code > INTERPRET_NONE && code <= INTERPRET_HL7_ENCODING_CHARACTERS;
    f.textAsItStands = !f.interprets && f.nullKind != 1 && f.nullKind != 2;
    // Set last: find() ignores an entry that is not known, so a read that throws partway does not
    // leave a half-filled row in use.
    f.known = true;
    return f;
}
