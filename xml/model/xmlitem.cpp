/*
 * Answers type, null and boolean questions for one element or attribute from the dictionary's
 * records. An item's whereDefined and rowIndex choose the record, getTypeIndex turns it into a
 * type row, and the logical types follow from there. The value type, kept after its first
 * computation, decides nullability and which null encoding assignEncodingNull picks. That call
 * must come before takesNullAttribute, which compares an attribute with the chosen mode and text.
 * The static functions need no item and work from the message-set settings alone.
 */
#include "xmlitem.h"

#include "datacnv.h"
#include "xmlconstants.h"
#include "xmldictionaryinfo.h"
#include "xmlhotpath.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace {

// Whether the length units of text are exactly expected.
bool sameText(const unsigned short* text, int32_t length, const VornWstring& expected)
{
    // The lengths are compared first, so the element comparison stays inside both texts. A
    // negative length turns into a huge unsigned number and matches no real text.
    return static_cast<unsigned int>(length) == expected.length() &&
           VornWstring::compareElements(text, expected.c_str(), expected.length()) == 0;
}

// Equal under full case folding, as a case-blind comparison of the whole
// texts.
bool sameTextIgnoringCase(const unsigned short* text, int32_t length, const VornWstring& expected)
{
    UErrorCode status = U_ZERO_ERROR;
    const int32_t order =
        u_strCaseCompare(reinterpret_cast<const UChar*>(text), length, reinterpret_cast<const UChar*>(expected.c_str()),
                         static_cast<int32_t>(expected.length()), U_FOLD_CASE_DEFAULT, &status);
    // A failed comparison counts as different, so the order value is not trusted on an error.
    return U_SUCCESS(status) && order == 0;
}

// Null modes the parse reads from an attribute.
constexpr int32_t kNullAttributeMode = 0;
constexpr int32_t kNilAttributeMode = 5;

// Whether an attribute is the null marker of a null mode and text: the
// attribute the text names (mode 0), or with namespaces the schema
// instance's nil (mode 5).
bool marksNull(int32_t mode, const unsigned short* text, const unsigned short* localName, bool schemaInstance,
               bool namespacesOn)
{
    // Two terminated texts, compared where they stand.
    auto same = [](const unsigned short* a, const unsigned short* b) {
        while (*a && *a == *b) ++a, ++b;
        // The loop stops at the first difference or at the end of a, so equal units here mean that
        // both texts ended together. For nil and nilx it stops at 0 against x and gives false.
        return *a == *b;
    };
    // In mode 0 the namespace arguments play no part: the local name alone decides, and a null
    // text matches nothing.
    if (mode == kNullAttributeMode) return text && same(text, localName);
    return mode == kNilAttributeMode && namespacesOn && schemaInstance && same(localName, XML_XSI_NIL_STR.c_str());
}

}  // namespace

// The value type -1 means not yet computed, and the null mode -1 matches neither mode in
// marksNull, so a fresh item takes no attribute as its null marker.
XMLItem::XMLItem(const VornNamedLogSource* owner)
    : VornOwnedLogSource(owner),
      dictionary(nullptr),
      rowIndex(-1),
      typeIndex(-1),
      whereDefined(WHERE_NOT_FOUND),
      valueType(static_cast<ELogicalType>(-1)),
      itemType(0),
      nullMode(-1),
      nullText(nullptr)
{
}

XMLItem::~XMLItem() = default;

TAG_CLASS XMLItem::tagClassOf(unsigned short type)
{
    // Type 12, UNION_ELEMENT_ITEM, is not listed and so has TAG_CLASS_NONE.
    switch (type) {
    case 0:
    case 1:
    case 9: return TAG_CLASS_SIMPLE;
    case 2:
    case 3:
    case 10: return TAG_CLASS_COMPLEX;
    case 5:
    case 6:
    case 11: return TAG_CLASS_MESSAGE;
    default: return TAG_CLASS_NONE;
    }
}

// Items without a dictionary have no definition to read: their type is none
// whatever the fields say.
int32_t XMLItem::getTypeIndex() const
{
    // A set type index wins over the row's type, and is returned even when the item has no
    // dictionary.
    if (typeIndex != -1) return typeIndex;
    return getDefinitionTypeIndex();
}

int32_t XMLItem::getDefinitionTypeIndex() const
{
    if (!dictionary) return -1;
    if (whereDefined == WHERE_TAG) return dictionary->prf_getSMDTagDefinition(rowIndex).GetTypeIndex();
    if (whereDefined == WHERE_TYPE_MEMBER) return dictionary->prf_getSMDTypeMemberDefinition(rowIndex).GetTypeIndex();
    return -1;
}

XML_PARSE_HOT
ELogicalType XMLItem::getLogicalType() const
{
    const int32_t type = getTypeIndex();
    // The dictionary is tested as well, because getTypeIndex can return a set index without one.
    if (type < 0 || !dictionary) return LT_STRING;
    return static_cast<ELogicalType>(dictionary->prf_getSMDTypeDefinition(type).GetLogicalType());
}

ELogicalType XMLItem::getBaseLogicalType() const
{
    if (!dictionary) return LT_NONE;
    if (whereDefined != WHERE_TYPE_MEMBER && whereDefined != WHERE_TAG && whereDefined != WHERE_TYPE) return LT_NONE;
    return dictionary->getBaseLogicalType(getTypeIndex());
}

XML_PARSE_HOT
ELogicalType XMLItem::getValueLogicalType() const
{
    // The kept answer is not refreshed when the row, type or dictionary changes, so those must be
    // set before the first call. It is written without a lock, which relies on an item staying on
    // one thread.
    if (valueType != static_cast<ELogicalType>(-1)) return valueType;
    if (whereDefined == WHERE_TYPE_MEMBER || whereDefined == WHERE_TAG || whereDefined == WHERE_TYPE) {
        valueType = getBaseLogicalType();
        // A base type of None does not settle it; the type's own logical type is tried next.
        if (valueType > 0) return valueType;
    }
    valueType = getLogicalType();
    return valueType;
}

bool XMLItem::isNullable() const
{
    if (getValueLogicalType() <= 0) return false;
    if (!dictionary) return false;
    int32_t tag = -1;
    if (whereDefined == WHERE_TAG)
        tag = rowIndex;
    else if (whereDefined == WHERE_TYPE_MEMBER)
        tag = dictionary->prf_getSMDTypeMemberDefinition(rowIndex).GetTagIndex();
    // An item known only by its type, or a member without an element row, ends here as not
    // nullable.
    if (tag < 0) return false;
    return dictionary->prf_getSMDTagDefinition(tag).GetNullPermitted();
}

XML_PARSE_HOT
void XMLItem::assignEncodingNull()
{
    if (!dictionary) return;
    const prf_XML_MSET_DEFINITION& set = dictionary->getXMLMsgSetDefinition();
    // Numbers and the other value types have separate null settings. The text pointer refers to
    // the descriptor's record and is not owned by the item.
    switch (getValueLogicalType()) {
    case LT_STRING:
    case LT_BINARY:
    case LT_BOOLEAN:
    case LT_INTERVAL:
    case LT_DATETIME:
        nullMode = set.encodingNullNonNum;
        nullText = set.encodingNullNonNumVal.c_str();
        break;
    case LT_INTEGER:
    case LT_FLOAT:
    case LT_DECIMAL:
        nullMode = set.encodingNullNum;
        nullText = set.encodingNullNumVal.c_str();
        break;
    default: break;
    }
}

XML_PARSE_HOT
bool XMLItem::takesNullAttribute(const unsigned short* localName, bool schemaInstance, bool namespacesOn) const
{
    // An item defined by a tag row is refused even if its element permits nulls.
    if (whereDefined != WHERE_TYPE_MEMBER || !isNullable() || !localName) return false;
    return marksNull(nullMode, nullText, localName, schemaInstance, namespacesOn);
}

bool XMLItem::mayTakeNullAttribute(const XMLDictionaryInfo* dictionary, const unsigned short* localName,
                                   bool schemaInstance, bool namespacesOn)
{
    if (!dictionary || !localName) return false;
    const prf_XML_MSET_DEFINITION& set = dictionary->getXMLMsgSetDefinition();
    // Without an item the value type is unknown, so both encodings are tried. A false answer rules
    // the attribute out for any item whose null mode came from this message set.
    return marksNull(set.encodingNullNum, set.encodingNullNumVal.c_str(), localName, schemaInstance, namespacesOn) ||
           marksNull(set.encodingNullNonNum, set.encodingNullNonNumVal.c_str(), localName, schemaInstance,
                     namespacesOn);
}

bool XMLItem::textAsBoolean(const XMLDictionaryInfo* dictionary, const unsigned short* text, int32_t length)
{
    static const unsigned short noUnits[1] = {0};
    if (!text) {
        // A null text is treated as an empty one, so the comparisons below get a valid pointer.
        text = noUnits;
        length = 0;
    }
    if (dictionary) {
        const prf_XML_MSET_DEFINITION& set = dictionary->getXMLMsgSetDefinition();
        // The message set's own texts come before the defaults.
        if (sameText(text, length, set.booleanTrueValue)) return true;
        if (sameText(text, length, set.booleanFalseValue)) return false;
    }
    if (sameTextIgnoringCase(text, length, defaultBoolTrueValue)) return true;
    if (sameTextIgnoringCase(text, length, defaultBoolFalseValue)) return false;
    if (sameText(text, length, defaultBoolOneValue)) return true;
    if (sameText(text, length, defaultBoolZeroValue)) return false;
    const DataCnv numbers;
    // Reached only by texts that matched none of the fixed ones: 12 converts to a nonzero number
    // and is true, 00 converts to 0 and is false. Nothing is trimmed.
    return numbers.StrToInt32(text, length, SIGN_LEADING, DataCnv::US_MINUS, DataCnv::US_PLUS, TRIM_NONE, JUST_LEFT,
                              '0', true) != 0;
}
