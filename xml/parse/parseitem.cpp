/*
 * Sets up and recycles the items that stand for open elements, and answers questions about the
 * definition behind each one. Every set-up, whether of a new or a pooled item, runs initialise
 * first and then defineByItemType or defineByRow, so both kinds end in the same state. An item
 * defined by a row either reads the descriptor's records or takes ready answers from an
 * XMLRowFacts; the getters that know the facts look there first. Type index and render are kept
 * after the first read, so whatever changes the fields they depend on has to drop them.
 */
#include "parseitem.h"

#include "xmldictionaryinfo.h"
#include "xmlhotpath.h"
#include "xmlmessages.h"
#include "vornthrow.h"

namespace {

const char* const kSourceFile = "rur/pwf/xml/parseitem";
// Stands in for a null name and for a missing format, so that callers can read either as a
// terminated text without a null test.
const unsigned short kEmpty[1] = {0};
const unsigned short kIsoFormat[2] = {'I', 0};

}  // namespace

ParseItem::ParseItem(const VornNamedLogSource* owner, ParseItem* parentItem, const XMLDictionaryInfo* dict,
                     const unsigned short* name, const VornWstring& nameSpace, unsigned short type,
                     ParseItemType itemKind, int32_t typeIdx)
    : XMLItem(owner),
      parent(nullptr),
      valueSent(false),
      lastSimpleChildMemberIndex(-1),
      parseItemType(PARSE_ITEM_DERIVED)
{
    // Has to run before the define step, which builds on these fields and would have its results
    // wiped by a later reset.
    initialise(parentItem, dict, name, nameSpace);
    defineByItemType(type, itemKind, typeIdx);
}

XML_PARSE_HOT
ParseItem::ParseItem(const VornNamedLogSource* owner, ParseItem* parentItem, const XMLDictionaryInfo* dict,
                     const unsigned short* name, const VornWstring& nameSpace, EWhereDefined where, int32_t row,
                     int32_t typeIdx, ParseItemType itemKind, const XMLRowFacts* facts)
    : XMLItem(owner),
      parent(nullptr),
      valueSent(false),
      lastSimpleChildMemberIndex(-1),
      parseItemType(PARSE_ITEM_DERIVED)
{
    initialise(parentItem, dict, name, nameSpace);
    defineByRow(where, row, typeIdx, itemKind, "ParseItem::ParseItem", 542, facts);
}

// The members go in reverse order: the end, data and start worker
// information, then the namespace and the name.
XML_PARSE_HOT
ParseItem::~ParseItem() = default;

// Brings the item to a state in which nothing is defined. The worker information is not touched
// here: a new item has none, and ReInitialiseParseItem releases it before the call.
void ParseItem::initialise(ParseItem* parentItem, const XMLDictionaryInfo* dict, const unsigned short* name,
                           const VornWstring& nameSpace)
{
    parent = parentItem;
    dictionary = dict;
    rowIndex = -1;
    typeIndex = -1;
    whereDefined = WHERE_NOT_FOUND;
    valueType = static_cast<ELogicalType>(-1);
    nullMode = -1;
    nullText = nullptr;
    elementName = name ? name : kEmpty;
    elementNamespace = &nameSpace;
    valueSent = false;
    lastSimpleChildMemberIndex = -1;
    cachedTypeIndex = kNotRead;
    cachedRender = kNotRead;
    // A reused item may still point to the facts of its former row; elementRow, getTagId and
    // getMemberId would answer from them before looking at whereDefined.
    rowFacts = nullptr;
}

// Only an item defined by a type has its item type mapped. Type 2 with type index 7 gives
// WHERE_TYPE and item type 10; type 2 with index -1 stays 2 and is self-defined. Types other than
// 0, 2 and 5 are kept in both cases.
void ParseItem::defineByItemType(unsigned short type, ParseItemType itemKind, int32_t typeIdx)
{
    parseItemType = itemKind;
    itemType = type;
    typeIndex = typeIdx;
    if (typeIdx == -1) {
        whereDefined = WHERE_SELF_DEFINED;
    } else {
        whereDefined = WHERE_TYPE;
        if (type == 0) itemType = 9;
        else if (type == 2) itemType = 10;
        else if (type == 5) itemType = 11;
    }
    assignEncodingNull();
    // What was read while the fields were being set no longer holds.
    cachedTypeIndex = kNotRead;
    cachedRender = kNotRead;
}

// An element row is its own answer, while a member row leads to its element through GetTagIndex.
// The result indexes the element table, so callers test for a negative value before using it.
int32_t ParseItem::elementRow() const
{
    if (rowFacts) return rowFacts->elementRow;
    if (whereDefined == WHERE_TAG) return rowIndex;
    if (whereDefined == WHERE_TYPE_MEMBER) return dictionary->prf_getSMDTypeMemberDefinition(rowIndex).GetTagIndex();
    return -1;
}

XML_PARSE_HOT
void ParseItem::defineByRow(EWhereDefined where, int32_t row, int32_t typeIdx, ParseItemType itemKind,
                            const char* function, int32_t line, const XMLRowFacts* facts)
{
    whereDefined = where;
    rowIndex = row;
    typeIndex = typeIdx;
    parseItemType = PARSE_ITEM_DERIVED;
    // Checked before the first read through the dictionary. A self-defined item may come without
    // one, since no path for it below reads a record.
    if (where != WHERE_SELF_DEFINED && !dictionary)
        vornThrow<VornParserException>(this, kSourceFile, line, function, "CP_XML_INTERNAL_ERROR",
                                       CP_XML_INTERNAL_ERROR, "Dictionary not defined");
    if (facts) {
        // The answers the reads below give, read once for the descriptor.
        itemType = facts->itemType;
        // A kind the caller names wins. Otherwise the message test comes before the one for an
        // empty name, so a message without a name is still a message. The record path below
        // decides in the same order.
        if (itemKind != PARSE_ITEM_DERIVED)
            parseItemType = itemKind;
        else if (facts->message)
            parseItemType = PARSE_ITEM_MESSAGE;
        else if (elementName[0] == 0)
            parseItemType = PARSE_ITEM_UNNAMED_MEMBER;
        else
            parseItemType = where == WHERE_TYPE_MEMBER && facts->attribute ? PARSE_ITEM_ATTRIBUTE : PARSE_ITEM_ELEMENT;
        valueType = facts->valueType;
        assignEncodingNull();
        // Filled in after assignEncodingNull, so that the facts' answers replace anything a getter
        // may have kept during that call.
        cachedTypeIndex = facts->typeIndex;
        cachedRender = facts->render;
        rowFacts = facts;
        return;
    }

    const bool byRow = where == WHERE_TYPE_MEMBER || where == WHERE_TAG;
    const int32_t element = byRow ? elementRow() : -1;
    // Without an element the class is 0, which never passes the message test below, and the
    // element table is not read with -1.
    const int32_t tagClass = element >= 0 ? dictionary->prf_getSMDTagDefinition(element).tagClass : 0;
    // The type is passed as a function, so it is looked up only if elementItemType asks for it. At
    // that moment parseItemType is still PARSE_ITEM_DERIVED, so getTypeIndex keeps the base
    // class's answer even for a document root. That is why the kept values are dropped at the end:
    // the next call then finds the type by the final kind.
    itemType = !byRow ? TYPE_DEFINED_ITEM : elementItemType(element, tagClass, [this] {
        const int32_t type = getTypeIndex();
        return type >= 0 ? dictionary->prf_getSMDTypeDefinition(type).variety : -1;
    });

    if (itemKind != PARSE_ITEM_DERIVED)
        parseItemType = itemKind;
    else if (element >= 0 && tagClass == 'M')
        parseItemType = PARSE_ITEM_MESSAGE;
    else if (elementName[0] == 0)
        parseItemType = PARSE_ITEM_UNNAMED_MEMBER;
    else if (where != WHERE_TYPE_MEMBER)
        parseItemType = PARSE_ITEM_ELEMENT;
    else if (dictionary->prf_getXMLTypeMemberDefinition(row).render == RENDER_ATTRIBUTE)
        parseItemType = PARSE_ITEM_ATTRIBUTE;
    else
        parseItemType = PARSE_ITEM_ELEMENT;
    assignEncodingNull();
    // What was read while the fields were being set no longer holds.
    cachedTypeIndex = kNotRead;
    cachedRender = kNotRead;
}

int32_t ParseItem::readTypeIndex() const
{
    // The member record holds the id of the type it belongs to, not a row, hence the conversion. A
    // root made without a member row, as for a whole document, takes the base class's answer.
    if (parseItemType == PARSE_ITEM_DOCUMENT_ROOT && whereDefined == WHERE_TYPE_MEMBER && rowIndex >= 0 && dictionary)
        return dictionary->getTypeDefIndex(dictionary->prf_getSMDTypeMemberDefinition(rowIndex).parentTypeId);
    return XMLItem::getTypeIndex();
}

XML_PARSE_HOT
int32_t ParseItem::getTagId() const
{
    if (rowFacts) return rowFacts->tagId;
    if (whereDefined == WHERE_TYPE_MEMBER) return dictionary->prf_getSMDTypeMemberDefinition(rowIndex).elementId;
    if (whereDefined == WHERE_TAG) return dictionary->prf_getSMDTagDefinition(rowIndex).id;
    return -1;
}

// The 0 of an element row and the -1 of an item without a row are different answers: the first has
// a definition but is no member.
int32_t ParseItem::getMemberId() const
{
    if (rowFacts) return rowFacts->memberId;
    if (whereDefined == WHERE_TYPE_MEMBER) return dictionary->prf_getSMDTypeMemberDefinition(rowIndex).memberId;
    if (whereDefined == WHERE_TAG) return 0;
    return -1;
}

const unsigned short* ParseItem::getFormat() const
{
    if (whereDefined == WHERE_TYPE_MEMBER) return dictionary->prf_getXMLTypeMemberDefinition(rowIndex).format.c_str();
    if (whereDefined == WHERE_TAG) return dictionary->prf_getXMLTagDefinition(rowIndex).format.c_str();
    if (whereDefined == WHERE_TYPE) return kIsoFormat;
    return kEmpty;
}

EDataEncoding ParseItem::getDataEncoding() const
{
    int32_t encoding = ENCODING_NONE;
    if (whereDefined == WHERE_TYPE_MEMBER)
        encoding = dictionary->prf_getXMLTypeMemberDefinition(rowIndex).encoding;
    else if (whereDefined == WHERE_TAG)
        encoding = dictionary->prf_getXMLTagDefinition(rowIndex).encoding;
    const ERender render = getRender();
    // An attribute value cannot hold a CDATA section, so the value is treated as plain text there.
    // A member with encoding 0 and render 1 gives 1; the same encoding with an element render
    // stays 0.
    if (encoding == ENCODING_CDATA &&
        (render == RENDER_ATTRIBUTE || render == RENDER_VALUE_ATTRIBUTE || render == RENDER_ID_AND_VALUE_ATTRIBUTE))
        encoding = ENCODING_TEXT;
    return static_cast<EDataEncoding>(encoding);
}

int32_t ParseItem::readRender() const
{
    switch (whereDefined) {
    case WHERE_TYPE_MEMBER:
        // A member that refers to a message takes the render from the message's own element
        // record, reached through the tag index; the member's XML record is not consulted.
        if (getTagClass() == TAG_CLASS_MESSAGE)
            return static_cast<ERender>(
                dictionary->prf_getXMLTagDefinition(dictionary->prf_getSMDTypeMemberDefinition(rowIndex).GetTagIndex())
                    .render);
        return static_cast<ERender>(dictionary->prf_getXMLTypeMemberDefinition(rowIndex).render);
    case WHERE_TAG:
        // Only a message has its recorded render used here; other elements defined by an element
        // row are always rendered as elements.
        if (getTagClass() == TAG_CLASS_MESSAGE)
            return static_cast<ERender>(dictionary->prf_getXMLTagDefinition(rowIndex).render);
        return RENDER_ELEMENT;
    case WHERE_TYPE: return RENDER_ELEMENT;
    default: return RENDER_NONE;
    }
}

void ParseItem::ReInitialiseParseItem(const VornNamedLogSource* owner, ParseItem* parentItem,
                                      const XMLDictionaryInfo* dict, const unsigned short* name,
                                      const VornWstring& nameSpace, unsigned short type, ParseItemType itemKind,
                                      int32_t typeIdx)
{
    setOwner(owner);
    // Released before the set-up, so that the new element does not start with the events'
    // information of the former one. If the definition then fails, the item is left without any.
    startWorkerInfo = nullptr;
    dataWorkerInfo = nullptr;
    endWorkerInfo = nullptr;
    initialise(parentItem, dict, name, nameSpace);
    defineByItemType(type, itemKind, typeIdx);
}

XML_PARSE_HOT
void ParseItem::ReInitialiseParseItem(const VornNamedLogSource* owner, ParseItem* parentItem,
                                      const XMLDictionaryInfo* dict, const unsigned short* name,
                                      const VornWstring& nameSpace, EWhereDefined where, int32_t row,
                                      int32_t typeIdx, ParseItemType itemKind, const XMLRowFacts* facts)
{
    setOwner(owner);
    startWorkerInfo = nullptr;
    dataWorkerInfo = nullptr;
    endWorkerInfo = nullptr;
    initialise(parentItem, dict, name, nameSpace);
    defineByRow(where, row, typeIdx, itemKind, "ParseItem::ReInitialiseParseItem", 452, facts);
}

// Items that are handed out are not in the pool and are not deleted here; they remain their
// holders' to give back or delete.
ParseItemFactory::~ParseItemFactory()
{
    while (!pool.empty()) {
        delete pool.back();
        pool.pop_back();
    }
}

// A pooled item is only taken out once its set-up succeeded: an item whose
// definition fails stays in the pool, which therefore never loses one.
ParseItem* ParseItemFactory::getParseItem(const VornNamedLogSource* owner, ParseItem* parent,
                                          const XMLDictionaryInfo* dictionary, const unsigned short* name,
                                          const VornWstring& nameSpace, unsigned short itemType, ParseItemType type,
                                          int32_t typeIndex)
{
    if (pool.empty()) return new ParseItem(owner, parent, dictionary, name, nameSpace, itemType, type, typeIndex);
    // The item is only looked at here and still belongs to the pool until pop_back.
    ParseItem* item = pool.back();
    item->ReInitialiseParseItem(owner, parent, dictionary, name, nameSpace, itemType, type, typeIndex);
    pool.pop_back();
    return item;
}

XML_PARSE_HOT
ParseItem* ParseItemFactory::getParseItem(const VornNamedLogSource* owner, ParseItem* parent,
                                          const XMLDictionaryInfo* dictionary, const unsigned short* name,
                                          const VornWstring& nameSpace, EWhereDefined where, int32_t row,
                                          int32_t typeIndex, ParseItemType type)
{
    const XMLRowFacts* facts = factsFor(dictionary, where, row, typeIndex, type);
    if (pool.empty())
        return new ParseItem(owner, parent, dictionary, name, nameSpace, where, row, typeIndex, type, facts);
    ParseItem* item = pool.back();
    item->ReInitialiseParseItem(owner, parent, dictionary, name, nameSpace, where, row, typeIndex, type, facts);
    pool.pop_back();
    return item;
}

XML_PARSE_HOT
const XMLRowFacts* ParseItemFactory::factsFor(const XMLDictionaryInfo* dictionary, EWhereDefined where, int32_t row,
                                              int32_t typeIndex, ParseItemType type) const
{
    // Facts describe a row as it stands, so a caller's own type index or kind rules them out. The
    // root of a sub-tree, for example, asks for a member row with PARSE_ITEM_DOCUMENT_ROOT: it
    // gets null and reads the records, because its type is the one the member belongs to.
    if (!rowFacts || !dictionary || typeIndex != -1 || type != PARSE_ITEM_DERIVED) return nullptr;
    if (where == WHERE_TYPE_MEMBER) return dictionary->getRowFacts().member(row);
    if (where == WHERE_TAG) return dictionary->getRowFacts().element(row);
    return nullptr;
}

// A kept item is not cleared: it holds its worker information until it is set up again or deleted,
// and its name and parent pointers may be stale. Give an item back once only, since a second entry
// would hand it to two elements and delete it twice.
XML_PARSE_HOT
void ParseItemFactory::returnParseItem(ParseItem* item)
{
    if (!item) return;
    if (pool.size() >= MAX_POOLED) {
        delete item;
        return;
    }
    pool.push_back(item);  // within the capacity reserved up front
}
