// The XML handler's attributes: each attribute of a start element is set
// aside, identifies its element, makes the element's value null, carries
// the element's value, names its type, or is sent as a small element of its
// own (a member, a global attribute, or a self-defined one marked "@").
#include "xmlhandler.h"

#include "fihandler.h"
#include "xmlconstants.h"
#include "xmldefinitionlookup.h"
#include "xmldictionaryinfo.h"
#include "xmlhotpath.h"

#include <xercesc/framework/XMLAttr.hpp>

namespace {

constexpr VornLog::FastItem::MagicInsert* end = VornLog::FastItem::end;

}  // namespace

// A negative index stands for no namespace and matches only an empty URI. With namespaces off
// every comparison succeeds, so the callers' test of the attribute name alone decides.
bool XMLHandler::namespaceMatches(int32_t namespaceIndex, const VornWstring& uri) const
{
    if (!namespacesOn) return true;
    if (namespaceIndex < 0) return uri.length() == 0;
    return uri == xmlDictionary->iNamespaceRecords.get(static_cast<unsigned int>(namespaceIndex)).text;
}

// Sends start, value and end for an attribute that has a dictionary row. The item is the caller's
// local and is never pushed on itemStack, so the element that bears the attribute stays on top
// throughout. value must end at length: the list and union branches read it up to its terminator,
// the plain branch by length.
XML_PARSE_HOT
void XMLHandler::sendAttributeElement(ParseItem& item, const unsigned short* value, int32_t length)
{
    const int32_t tagId = item.getTagId();
    fiHandler->startElement(tagId, item.getItemType(), item.startWorkerInfo, -1, 0, -1, tagIndexOf(&item), -1);
    const int32_t type = item.getTypeIndex();
    // The list test comes first, so a type that passes both tests is resolved as a list. Empty
    // text is resolved here too, for lists and unions alike.
    if (listItemTypeOf(type) >= 0) {
        resolveListType(&item, VornBufferedWstring<16>(VornWstring(value)), -1);
    } else if (isUnionType(type)) {
        resolveUnionType(&item, VornBufferedWstring<16>(VornWstring(value)), -1, false);
    } else {
        fiHandler->data(convertStringToData(value, length, &item, ITEM_OWN_TYPE), WorkerInfoPtr(), -1, -1);
    }
    item.valueSent = true;
    fiHandler->endElement(tagId, WorkerInfoPtr());
}

// doStartElement calls this for each attribute after processElement has pushed the element and
// sent its start, and before an empty element is ended, so the events sent here nest inside the
// element. The first role that fits consumes the attribute and returns, which makes the order of
// the tests part of the behaviour: the roles the element's own definition gives come before type,
// members and global attributes.
XML_PARSE_HOT
void XMLHandler::processAttribute(const xercesc::XMLAttr* attr)
{
    static const char* const function = "XMLHandler::processAttribute";
    const unsigned short* localName = fromXMLCh(attr->getName());
    // A missing value is read as empty text, so the length and the conversions below have a string
    // to work on.
    const unsigned short* value = attr->getValue() ? fromXMLCh(attr->getValue()) : nullString.c_str();
    const int32_t length = static_cast<int32_t>(VornWstring::stringLength(value));
    XMLHandlerDebugScope scope(this, function, debugOn());
    if (debugOn()) {
        VornLog::FastDebugTraceItem(this, function, true) << "name" << localName << end;
        VornLog::FastDebugTraceItem(this, function, true) << "value" << value << end;
    }

    const VornWstring& uri = namespacesOn ? namespaceOf(attr->getURIId()) : nullString;
    // With namespaces off no attribute counts as XSI, and takesNullAttribute is told both facts.
    const NamespaceKind kind = namespacesOn ? namespaceKindOf(attr->getURIId()) : OTHER_NAMESPACE;
    if (namespacesOn && ignoreAttribute(localName, uri, kind)) return;

    ParseItem* top = itemStack.back();
    // Without a dictionary both indexes stay -1 and member stays null. The branches guarded by
    // them can therefore use xmlDictionary without testing it again.
    const int32_t tagIndex = xmlDictionary ? tagIndexOf(top) : -1;
    const int32_t memberRow = xmlDictionary ? memberIndexOf(top) : -1;
    const prf_XML_TYPEMEMBER_DEFINITION* member =
        memberRow >= 0 ? &xmlDictionary->prf_getXMLTypeMemberDefinition(memberRow) : nullptr;

    // The ID attribute of a message identified by one.
    if (tagIndex >= 0 && xmlDictionary->prf_getSMDTagDefinition(tagIndex).tagClass == 'M') {
        const prf_XML_TAG_DEFINITION& tag = xmlDictionary->prf_getXMLTagDefinition(tagIndex);
        if (tag.render == RENDER_ID_ATTRIBUTE && tag.idAttrName == localName &&
            namespaceMatches(tag.idAttrNamespace, uri))
            return;
    }
    // The ID attribute of a member identified by one.
    if (member && (member->render == RENDER_ID_ATTRIBUTE || member->render == RENDER_ID_AND_VALUE_ATTRIBUTE) &&
        member->idAttrName == localName && namespaceMatches(member->idAttrNamespace, uri))
        return;
    // A null or nil attribute: true makes the element's value null.
    if (member && top->takesNullAttribute(localName, kind == XSI_NAMESPACE, namespacesOn)) {
        // A false value sends nothing and leaves valueSent alone, so the element's text can still
        // supply the value. The attribute is consumed either way.
        if (XMLItem::textAsBoolean(xmlDictionary, value, length)) {
            fiHandler->data(PWFData(top->getValueLogicalType()), WorkerInfoPtr(), -1, -1);
            // Keeps resetDocCharacters from sending the element's text as a second value.
            top->valueSent = true;
        }
        return;
    }
    // The attribute that carries the element's value.
    if (member && (member->render == RENDER_VALUE_ATTRIBUTE || member->render == RENDER_ID_AND_VALUE_ATTRIBUTE) &&
        member->valueAttrName == localName && namespaceMatches(member->valueAttrNamespace, uri)) {
        const int32_t type = top->getTypeIndex();
        // An empty union value is not resolved but converted as plain text, where the null rules
        // apply: for value "" on a nullable item with null mode 1, convertText returns a null of
        // the logical type.
        if (xmlDictionary->getItemTypeIndex(type) != -1)
            resolveListType(top, VornBufferedWstring<16>(VornWstring(value)), -1);
        else if (length > 0 && xmlDictionary->isUnion(type))
            resolveUnionType(top, VornBufferedWstring<16>(VornWstring(value)), -1, false);
        else
            fiHandler->data(convertStringToData(value, length, top, ITEM_OWN_TYPE), WorkerInfoPtr(), -1, -1);
        // Without this, doStartElement would follow the value with a null, as it does for elements
        // of these two renders whose value has not been sent.
        top->valueSent = true;
        return;
    }
    // A type attribute: an element "type" whose value is the resolved type
    // name.
    if (namespacesOn && !_ignore_xsi_type && isLiteral(localName, u"type") && kind == XSI_NAMESPACE) {
        // processElement has already read this attribute to find the element's type; here its
        // value is only passed on as data, with the prefix resolved.
        const VornWstring typeName = resolveXsiTypePrefix(value);
        ParseItem item(owner(), top, xmlDictionary, localName, uri, 0, PARSE_ITEM_ATTRIBUTE, -1);
        fiHandler->startElement(localName, uri, 0, item.startWorkerInfo, -1, -1);
        fiHandler->data(convertStringToData(typeName.c_str(), static_cast<int32_t>(typeName.length()), &item,
                                            ITEM_OWN_TYPE),
                        WorkerInfoPtr(), -1, -1);
        item.valueSent = true;
        fiHandler->endElement(localName, uri, item.endWorkerInfo);
        return;
    }
    // A member of the element's type, or a global attribute.
    if (xmlDictionary) {
        const int32_t row =
            attributeMember(top->getTypeIndex(), localName, VornWstring::stringLength(localName),
                            namespacesOn ? attr->getURIId() : 0, uri);
        if (row >= 0) {
            ParseItem item(owner(), top, xmlDictionary, localName, uri, WHERE_TYPE_MEMBER, row, -1,
                           PARSE_ITEM_DERIVED,
                           parseItemFactory->factsFor(xmlDictionary, WHERE_TYPE_MEMBER, row, -1, PARSE_ITEM_DERIVED));
            sendAttributeElement(item, value, length);
            return;
        }
        // Looked up only when the type has no such member, so a member hides a global attribute of
        // the same name.
        const int32_t global = XMLDefinitionLookup(*xmlDictionary, namespacesOn).globalAttribute(localName, uri);
        if (global >= 0) {
            ParseItem item(owner(), top, xmlDictionary, localName, uri, WHERE_TAG, global, -1, PARSE_ITEM_DERIVED,
                           parseItemFactory->factsFor(xmlDictionary, WHERE_TAG, global, -1, PARSE_ITEM_DERIVED));
            sendAttributeElement(item, value, length);
            return;
        }
    }
    // Anything else: a self-defined attribute, marked.
    ParseItem item(owner(), top, xmlDictionary, localName, uri, 0, PARSE_ITEM_ATTRIBUTE, -1);
    // Only the events carry the marked name; the item keeps the plain one. Start and end must use
    // the same marked text.
    VornWstring marked(PWF_ATTRIBUTE_MARKER_STR);
    marked.append(VornWstring(localName));
    fiHandler->startElement(marked.c_str(), uri, 0, item.startWorkerInfo, -1, -1);
    // With no item, convertText skips the null tests and the typed conversions: "12" is sent as
    // the string "12", not as an integer.
    fiHandler->data(convertStringToData(value, length, nullptr, ITEM_OWN_TYPE), WorkerInfoPtr(), -1, -1);
    item.valueSent = true;
    fiHandler->endElement(marked.c_str(), uri, item.endWorkerInfo);
}
