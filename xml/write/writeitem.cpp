/*
 * Works out how one node of the host's message tree is to be written as XML. The WriteItem
 * constructor settles where the node is defined, which dictionary row that means and how it is
 * rendered; the getters then read the matching tag or member record when first asked and keep what
 * they find in the cached fields. DefinitionItem makes the same choice of render from a dictionary
 * row alone, with no node. MsgWriteItem adds what the message as a whole needs: the root element
 * text and the document type, taken from the tag's record or else from the message set.
 */
#include "writeitem.h"

#include "xmlconstants.h"
#include "xmlhotpath.h"
#include "xmlmessages.h"
#include "xmlworkerinfo.h"
#include "vornthrow.h"

namespace {

const char* const kSourceFile = "rur/pwf/xml/writeitem";
constexpr VornLog::FastItem::MagicInsert* end = VornLog::FastItem::end;

const unsigned short kEmpty[1] = {0};
const unsigned short kIsoFormat[2] = {'I', 0};

// Categories of nodes the dictionary does not define, and of an unparsed
// bit stream.
bool undefinedCategory(int32_t category)
{
    return category == 0 || category == 2 || category == 5 || category == 8;
}
constexpr int32_t kUnparsedCategory = 4;
constexpr int32_t kMessageCategory = 6;

inline bool debugOn() { return VornLog::isActive(VornLog::DebugEntry); }

// Renders that put the value into an attribute.
inline bool valueInAttribute(int32_t render) { return render == 1 || render == 3 || render == 4; }

}  // namespace

// Besides copying the iterator, the item keeps pointers to the node's namespace, value and (below)
// name, so these must stay valid as long as the item is used. The null, NONE and -1 starting
// values mean "not looked up yet" to the getters.
XML_WRITE_HOT
WriteItem::WriteItem(const VornNamedLogSource* owner, const XMLDictionaryInfo* dict, const FITreeIterator& node,
                     int32_t listMember, int32_t category)
    : XMLItem(owner),
      itemRender(RENDER_NONE),
      nodeMemberId(node.getMemberId()),
      nodeAt(node),
      cachedXmlName(nullptr),
      nodeNamespaceURI(&node.getNamespaceURI()),
      nodeValue(&node.getData()),
      cachedIdAttrName(nullptr),
      cachedIdAttrVal(nullptr),
      cachedValAttrName(nullptr),
      cachedFormat(nullptr),
      cachedSchemaLocation(nullptr),
      cachedNoNamespaceSchemaLocation(nullptr),
      cachedDataEncoding(ENCODING_NONE),
      cachedNamespaceDeclPolicy(NAMESPACE_DECL_POLICY_NONE),
      idAttrNamespaceKnown(false),
      valAttrNamespaceKnown(false),
      cachedTagClass(-1)
{
    static const char* const function = "WriteItem::WriteItem";
    if (debugOn()) VornLog::FastDebugEntryItem(this, function, true) << end;
    dictionary = dict;
    typeIndex = node.getTypeIndex();
    itemType = static_cast<unsigned short>(category);

    // The order of the tests decides. Without a dictionary everything is self-defined, even
    // category 4. With one, a member id of 1 or more wins over the category, so a category 4 node
    // is refused further down only when it has no such id.
    if (!dictionary)
        whereDefined = WHERE_SELF_DEFINED;
    else if (nodeMemberId >= 1)
        whereDefined = WHERE_TYPE_MEMBER;
    else if (undefinedCategory(category))
        whereDefined = WHERE_SELF_DEFINED;
    else if (category == kUnparsedCategory)
        whereDefined = WHERE_NOT_FOUND;
    else if (node.getTagId() >= 1)
        whereDefined = WHERE_TAG;
    else if (typeIndex >= 0)
        whereDefined = WHERE_TYPE;
    else
        whereDefined = WHERE_NOT_FOUND;

    switch (whereDefined) {
    case WHERE_TYPE_MEMBER:
        // The row has to be set before definitionTagClass() is called, as that reads rowIndex and
        // keeps its answer for the life of the item.
        rowIndex = node.getMemberIndex();
        // A member of message class takes its render from the tag it refers to, any other member
        // from its own record. tagRecord() cannot be null here, because the class has just been
        // found to be message.
        itemRender = static_cast<ERender>(definitionTagClass() == TAG_CLASS_MESSAGE ? tagRecord()->render
                                                                                     : memberRecord()->render);
        break;
    case WHERE_TAG:
        rowIndex = node.getTagIndex();
        if (category == kMessageCategory) {
            itemRender = static_cast<ERender>(tagRecord()->render);
        } else {
            // A tag marked as an attribute is rendered as one only if the dictionary keeps global
            // attributes apart; otherwise it becomes an element like the other tags.
            const bool attribute = dictionary->globalAttributesApart() &&
                                   dictionary->prf_getSMDTagDefinition(rowIndex).attribute != 0;
            itemRender = attribute ? RENDER_ATTRIBUTE : RENDER_ELEMENT;
        }
        break;
    case WHERE_TYPE:
    case WHERE_SELF_DEFINED: {
        rowIndex = -1;
        const unsigned short* name = node.getTagName();
        // These nodes have no row of their own, so the member row passed in as listMember supplies
        // the date-time format or binary encoding; -1 means there is none. Filling the cached
        // fields here makes getFormat() return the list's format for a WHERE_TYPE node in place of
        // the default "I".
        if (listMember >= 0 && dictionary) {
            const prf_XML_TYPEMEMBER_DEFINITION& list = dictionary->prf_getXMLTypeMemberDefinition(listMember);
            const ELogicalType valueType = getValueLogicalType();
            if (valueType == LT_DATETIME) {
                cachedFormat = list.format.c_str();
            } else if (valueType == LT_BINARY) {
                cachedDataEncoding = static_cast<EDataEncoding>(list.encoding);
                // XML allows no CDATA section inside an attribute value, so a list rendered as 1,
                // 3 or 4 falls back to text.
                if (cachedDataEncoding == ENCODING_CDATA && valueInAttribute(list.render))
                    cachedDataEncoding = ENCODING_TEXT;
            }
        }
        // The marker is stepped over and never becomes part of the XML name: marker plus "id"
        // gives an attribute called "id". A marker alone leaves an empty name, so cachedXmlName
        // stays null and getXMLName() throws its attribute failure.
        if (name && name[0] == PWF_ATTRIBUTE_MARKER_STR.c_str()[0]) {
            ++name;
            itemRender = RENDER_ATTRIBUTE;
        } else if (*nodeNamespaceURI == XML_XSI_NAMESPACE_URI) {
            itemRender = RENDER_ATTRIBUTE;
        } else if (name && name[0]) {
            itemRender = RENDER_ELEMENT;
        } else {
            itemRender = RENDER_NONE;
        }
        // An empty name is no name: asking for it fails.
        if (name && name[0]) cachedXmlName = name;
        break;
    }
    case WHERE_NOT_FOUND:
        VORN_THROW(VornParserException, this, function, CP_XML_WRITING_UNPARSED_BUFFER_ERROR,
                   "The XML worker cannot write out an unparsed buffer");
    default:
        VORN_THROW(VornParserException, this, function, CP_XML_INTERNAL_ERROR, "Invalid value for whereDefined.");
    }
    // Only a null value is written by its null encoding; other items skip
    // the lookup of their value type it needs.
    if (nodeValue->isNull() && !nodeValue->isNothing()) assignEncodingNull();
    if (debugOn()) VornLog::FastDebugExitItem(this, function, true) << end;
}

WriteItem::~WriteItem() = default;

// Here render starts as RENDER_ELEMENT and stays so unless a member or tag row says otherwise. The
// dictionary must not be null for those two cases, and row must be a type member row or a tag row
// to match where.
DefinitionItem::DefinitionItem(const VornNamedLogSource* owner, const XMLDictionaryInfo* dict, EWhereDefined where,
                               int32_t row, int32_t type)
    : XMLItem(owner), render(RENDER_ELEMENT)
{
    dictionary = dict;
    whereDefined = where;
    rowIndex = row;
    typeIndex = type;
    if (where == WHERE_TYPE_MEMBER) {
        const prf_SMD_TYPEMEMBER_DEFINITION& member = dict->prf_getSMDTypeMemberDefinition(row);
        render = static_cast<ERender>(member.kind == TAG_CLASS_MESSAGE
                                          ? dict->prf_getXMLTagDefinition(member.GetTagIndex()).render
                                          : dict->prf_getXMLTypeMemberDefinition(row).render);
    } else if (where == WHERE_TAG) {
        const prf_SMD_TAG_DEFINITION& tag = dict->prf_getSMDTagDefinition(row);
        if (tag.tagClass == TAG_CLASS_MESSAGE)
            render = static_cast<ERender>(dict->prf_getXMLTagDefinition(row).render);
        else if (dict->globalAttributesApart() && tag.attribute != 0)
            render = RENDER_ATTRIBUTE;
    }
    // There is no node value to test for null, so the null encoding is worked out every time,
    // unlike in WriteItem.
    assignEncodingNull();
}

// For a member the class comes from its kind field, for a tag from tagClass; a node with neither
// counts as simple. The first answer is kept, so whereDefined and rowIndex must be final before
// the first call.
XML_WRITE_HOT
int32_t WriteItem::definitionTagClass() const
{
    if (cachedTagClass != -1) return cachedTagClass;
    if (whereDefined == WHERE_TYPE_MEMBER)
        cachedTagClass = dictionary->prf_getSMDTypeMemberDefinition(rowIndex).kind;
    else if (whereDefined == WHERE_TAG)
        cachedTagClass = dictionary->prf_getSMDTagDefinition(rowIndex).tagClass;
    else
        cachedTagClass = TAG_CLASS_SIMPLE;
    return cachedTagClass;
}

// Returns the tag's XML record for a tag, or for a member of message class by way of the member's
// tag index. Null for a simple member and for nodes without a row, which callers must expect.
XML_WRITE_HOT
const prf_XML_TAG_DEFINITION* WriteItem::tagRecord() const
{
    if (whereDefined == WHERE_TAG) return &dictionary->prf_getXMLTagDefinition(rowIndex);
    if (whereDefined == WHERE_TYPE_MEMBER && definitionTagClass() == TAG_CLASS_MESSAGE)
        return &dictionary->prf_getXMLTagDefinition(dictionary->prf_getSMDTypeMemberDefinition(rowIndex).GetTagIndex());
    return nullptr;
}

// A member of message class has a record here as well as in tagRecord(). That is why the getters
// that can use either ask tagRecord() first: the tag's settings take precedence over the member's.
XML_WRITE_HOT
const prf_XML_TYPEMEMBER_DEFINITION* WriteItem::memberRecord() const
{
    if (whereDefined == WHERE_TYPE_MEMBER) return &dictionary->prf_getXMLTypeMemberDefinition(rowIndex);
    return nullptr;
}

// Nodes without a dictionary row had their name stored by the constructor, so one that gets past
// the first test without a record has no usable name and ends in a throw that depends on its
// render.
XML_WRITE_HOT
const unsigned short* WriteItem::getXMLName()
{
    static const char* const function = "WriteItem::getXMLName";
    if (cachedXmlName) return cachedXmlName;
    if (debugOn()) VornLog::FastDebugEntryItem(this, function, true) << end;
    const VornWstring* recorded = nullptr;
    if (const prf_XML_TAG_DEFINITION* tag = tagRecord())
        recorded = &tag->xmlName;
    else if (whereDefined == WHERE_TYPE_MEMBER)
        recorded = &memberRecord()->xmlName;
    else if (getRender() == RENDER_ATTRIBUTE)
        // A node of the host's without a name (or a name of the attribute
        // marker alone) has none to be written with: the host's data, not
        // a fault of the plug-in.
        VORN_THROW(VornParserException, this, function, CP_XML_ATTR_NAME_NOT_ALLOWED,
                   "XML Writer: Attribute name is not an XML name.", "");
    else
        VORN_THROW(VornParserException, this, function, CP_XML_ELEM_NAME_NOT_ALLOWED,
                   "XML Writer: Element name is not an XML name.", "");
    // A nameless element or attribute is no XML.
    if (recorded->length() == 0)
        VORN_THROW(VornParserException, this, function, CP_XML_INTERNAL_ERROR, "XML name not set in the dictionary",
                   whereDefined == WHERE_TAG ? "element row" : "type member row", rowIndex);
    // Kept only after the length check, so an item without a name fails again on the next call.
    // The pointer is into the dictionary's own text and relies on the dictionary staying loaded.
    cachedXmlName = recorded->c_str();
    if (debugOn()) VornLog::FastDebugExitItem(this, function, true) << cachedXmlName << end;
    return cachedXmlName;
}

// Null when the node has neither a tag nor a member record. That null is not remembered, so the
// lookup is simply repeated on the next call.
const unsigned short* WriteItem::getIDAttributeName()
{
    if (cachedIdAttrName) return cachedIdAttrName;
    if (const prf_XML_TAG_DEFINITION* tag = tagRecord())
        cachedIdAttrName = tag->GetIdAttrName().c_str();
    else if (const prf_XML_TYPEMEMBER_DEFINITION* member = memberRecord())
        cachedIdAttrName = member->GetIdAttrName().c_str();
    return cachedIdAttrName;
}

const unsigned short* WriteItem::getIDAttributeVal()
{
    if (cachedIdAttrVal) return cachedIdAttrVal;
    if (const prf_XML_TAG_DEFINITION* tag = tagRecord())
        cachedIdAttrVal = tag->GetIdAttrVal().c_str();
    else if (const prf_XML_TYPEMEMBER_DEFINITION* member = memberRecord())
        cachedIdAttrVal = member->GetIdAttrVal().c_str();
    return cachedIdAttrVal;
}

// An empty namespace is a valid answer, so a separate flag, not the text, tells whether the lookup
// has been done. The records hold an index into the dictionary's namespace table; a negative one
// means no namespace and leaves the text empty.
const VornWstring& WriteItem::getIDAttributeNamespace()
{
    if (idAttrNamespaceKnown) return cachedIdAttrNamespace;
    int32_t index = -1;
    if (const prf_XML_TAG_DEFINITION* tag = tagRecord())
        index = tag->GetIdAttrNamespace();
    else if (const prf_XML_TYPEMEMBER_DEFINITION* member = memberRecord())
        index = member->GetIdAttrNamespace();
    if (index >= 0) cachedIdAttrNamespace = dictionary->iNamespaceRecords.get(static_cast<unsigned int>(index)).text;
    idAttrNamespaceKnown = true;
    return cachedIdAttrNamespace;
}

// Only the member record is asked, even for a member of message class, so a node defined by a tag
// gets null.
const unsigned short* WriteItem::getValAttributeName()
{
    if (cachedValAttrName) return cachedValAttrName;
    if (const prf_XML_TYPEMEMBER_DEFINITION* member = memberRecord()) cachedValAttrName = member->valueAttrName.c_str();
    return cachedValAttrName;
}

const VornWstring& WriteItem::getValAttributeNamespace()
{
    if (valAttrNamespaceKnown) return cachedValAttrNamespace;
    if (const prf_XML_TYPEMEMBER_DEFINITION* member = memberRecord()) {
        if (member->valueAttrNamespace >= 0)
            cachedValAttrNamespace =
                dictionary->iNamespaceRecords.get(static_cast<unsigned int>(member->valueAttrNamespace)).text;
    }
    valAttrNamespaceKnown = true;
    return cachedValAttrNamespace;
}

const unsigned short* WriteItem::getSchemaLocation()
{
    if (cachedSchemaLocation) return cachedSchemaLocation;
    if (const prf_XML_TAG_DEFINITION* tag = tagRecord()) cachedSchemaLocation = tag->GetSchemaLocation().c_str();
    return cachedSchemaLocation;
}

const unsigned short* WriteItem::getNoNamespaceSchemaLocation()
{
    if (cachedNoNamespaceSchemaLocation) return cachedNoNamespaceSchemaLocation;
    if (const prf_XML_TAG_DEFINITION* tag = tagRecord())
        cachedNoNamespaceSchemaLocation = tag->GetNoNamespaceSchemaLocation().c_str();
    return cachedNoNamespaceSchemaLocation;
}

// Only a message defined by its tag has a policy; for everything else the answer stays
// NAMESPACE_DECL_POLICY_NONE. The class test also guarantees that tagRecord() is not null.
EOutputNamespaceDeclPolicy WriteItem::getOutputNamespaceDeclPolicy()
{
    if (cachedNamespaceDeclPolicy == NAMESPACE_DECL_POLICY_NONE && whereDefined == WHERE_TAG &&
        definitionTagClass() == TAG_CLASS_MESSAGE)
        cachedNamespaceDeclPolicy =
            static_cast<EOutputNamespaceDeclPolicy>(tagRecord()->GetOutputNamespaceDeclPolicy());
    return cachedNamespaceDeclPolicy;
}

// A format exists only for date-time values. A type-only node with no list member gets "I", while
// a string member gets null. Self-defined nodes are turned away first and get null whatever their
// value is.
const unsigned short* WriteItem::getFormat()
{
    if (whereDefined == WHERE_SELF_DEFINED) return nullptr;
    if (cachedFormat) return cachedFormat;
    if (getValueLogicalType() != LT_DATETIME) return nullptr;
    switch (whereDefined) {
    case WHERE_TYPE: cachedFormat = kIsoFormat; break;
    case WHERE_TYPE_MEMBER: cachedFormat = memberRecord()->format.c_str(); break;
    case WHERE_TAG: cachedFormat = tagRecord()->format.c_str(); break;
    default: return kEmpty;
    }
    return cachedFormat;
}

EDataEncoding WriteItem::getDataEncoding()
{
    if (cachedDataEncoding != ENCODING_NONE) return cachedDataEncoding;
    // A self-defining node has no definition to give its type: its value
    // tells.
    const ELogicalType type =
        whereDefined == WHERE_SELF_DEFINED ? nodeValue->getDataLogicalType() : getValueLogicalType();
    if (type != LT_BINARY) return ENCODING_NONE;
    // Binary values are written as text unless a member or tag record names another encoding, so
    // type-only and self-defined nodes end up here with text.
    EDataEncoding encoding = ENCODING_TEXT;
    if (whereDefined == WHERE_TYPE_MEMBER)
        encoding = static_cast<EDataEncoding>(memberRecord()->encoding);
    else if (whereDefined == WHERE_TAG)
        encoding = static_cast<EDataEncoding>(tagRecord()->encoding);
    // Same rule as in the constructor: a member recorded as CDATA but rendered as 3 puts its value
    // in an attribute and is therefore written as text.
    if (encoding == ENCODING_CDATA && valueInAttribute(getRender())) encoding = ENCODING_TEXT;
    cachedDataEncoding = encoding;
    return cachedDataEncoding;
}

// Only a node defined by a tag has its own policy. Members, including those of message class,
// follow the message set, and without a dictionary the policy is 0.
int32_t WriteItem::getOutputXsiTypePolicy() const
{
    if (!dictionary) return 0;
    if (whereDefined == WHERE_TAG) return dictionary->prf_getXMLTagDefinition(rowIndex).outputXsiTypePolicy;
    return dictionary->getXMLMsgSetDefinition().outputXsiTypePolicy;
}

// Passes -1 as the list member, since a message is not a list item. Without a dictionary, or with
// an empty root tag text, both root element pointers stay null.
MsgWriteItem::MsgWriteItem(const VornNamedLogSource* owner, const XMLDictionaryInfo* dict, const FITreeIterator& node)
    : WriteItem(owner, dict, node, -1), rootElementName(nullptr), rootElementRest(nullptr)
{
    if (!dictionary) return;
    rootTagText = whereDefined == WHERE_TAG ? dictionary->prf_getXMLTagDefinition(rowIndex).rootTagName
                                            : dictionary->getXMLMsgSetDefinition().rootTagName;
    if (rootTagText.length() == 0) return;
    // Cut at the first blank: the name before it, the attribute text after.
    const unsigned int blank = rootTagText.find(static_cast<unsigned short>(' '));
    if (blank != VornWstring::npos) {
        // The cut is made in the item's own rootTagText. For the text doc a="1" the blank is at 3,
        // so the name becomes doc and the rest a="1"; for doc followed by a single blank the rest
        // stays null. Both pointers lead into this one buffer, so it must not be changed
        // afterwards.
        rootTagText.at(blank) = 0;
        const unsigned short* rest = rootTagText.c_str() + blank + 1;
        if (*rest) rootElementRest = rest;
    }
    rootElementName = rootTagText.c_str();
}

MsgWriteItem::~MsgWriteItem() = default;

// Each id has its own buffer, so asking for the public id leaves a system id pointer intact, but
// asking for the same id again replaces its text. With a dictionary only the dictionary counts:
// documentStart is not consulted even when the recorded id is empty.
const unsigned short* MsgWriteItem::docTypeId(const WorkerInfoPtr& documentStart, bool system) const
{
    VornWstring& text = system ? systemIdText : publicIdText;
    text = VornWstring();
    if (dictionary) {
        if (whereDefined == WHERE_TAG) {
            const prf_XML_TAG_DEFINITION& tag = dictionary->prf_getXMLTagDefinition(rowIndex);
            text = system ? tag.docTypeSystemId : tag.docTypePublicId;
        } else {
            const prf_XML_MSET_DEFINITION& set = dictionary->getXMLMsgSetDefinition();
            text = system ? set.docTypeSystemId : set.docTypePublicId;
        }
    } else if (!documentStart.isNull()) {
        const PWFData& value =
            documentStart->getDataProperty(system ? XMLStartMsgInfo::SYSTEM_ID : XMLStartMsgInfo::PUBLIC_ID);
        // A property that is null or not a string is treated as missing, and the result is then
        // null.
        if (!value.isNull() && value.getDataLogicalType() == LT_STRING)
            text.assignInternal(value.getStringValue(), static_cast<unsigned int>(value.getStringLength()), 0);
    }
    return text.length() > 0 ? text.c_str() : nullptr;
}

const unsigned short* MsgWriteItem::getSystemId(const WorkerInfoPtr& documentStart) const
{
    return docTypeId(documentStart, true);
}

const unsigned short* MsgWriteItem::getPublicId(const WorkerInfoPtr& documentStart) const
{
    return docTypeId(documentStart, false);
}

// Unlike the two ids, this text has no fallback to the document start: without a dictionary it is
// null. An empty recorded text is handed back as it is, not turned into null.
const unsigned short* MsgWriteItem::getDocTypeText() const
{
    if (!dictionary) return nullptr;
    if (whereDefined == WHERE_TAG) return dictionary->prf_getXMLTagDefinition(rowIndex).docTypeText.c_str();
    return dictionary->getXMLMsgSetDefinition().docTypeText.c_str();
}
