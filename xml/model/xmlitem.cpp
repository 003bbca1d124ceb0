#include "xmlitem.h"

#include "xmldictionaryinfo.h"
#include "xmlhotpath.h"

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
    if (valueType != static_cast<ELogicalType>(-1)) return valueType;
    if (whereDefined == WHERE_TYPE_MEMBER || whereDefined == WHERE_TAG || whereDefined == WHERE_TYPE) {
        valueType = getBaseLogicalType();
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
    if (tag < 0) return false;
    return dictionary->prf_getSMDTagDefinition(tag).GetNullPermitted();
}

XML_PARSE_HOT
void XMLItem::assignEncodingNull()
{
    if (!dictionary) return;
    const prf_XML_MSET_DEFINITION& set = dictionary->getXMLMsgSetDefinition();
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
