// The XML handler's elements and text: for every start element it decides
// what the element stands for (a skipped outer root tag, a null marker, a
// message, a dictionary element or member, a self-defined element), pushes
// a parse item and sends the start event; character data is gathered and
// sent as one value when the element's value is complete; the end element
// sends the end event and gives the item back to the pool.
#include "xmlhandler.h"

#include "fihandler.h"
#include "xmlconstants.h"
#include "xmldictionaryinfo.h"
#include "xmlhotpath.h"
#include "xmlmessages.h"
#include "xmlworkerutility.h"
#include "vornthrow.h"

#include <xercesc/framework/XMLAttr.hpp>
#include <xercesc/framework/XMLElementDecl.hpp>
#include <xercesc/internal/XMLScanner.hpp>
#include <xercesc/util/XMLString.hpp>

namespace {

const char* const kSourceFile = "rur/pwf/xml/xmlhandler";
constexpr VornLog::FastItem::MagicInsert* end = VornLog::FastItem::end;
const VornWstring kEmptyUri = convertString(L"EMPTY");

// Item types the handler gives the items it makes itself.
constexpr unsigned short kStructural = 0xFFFF;
constexpr unsigned short kSelfDefinedSimple = 0;
constexpr unsigned short kSelfDefinedComplex = 2;
constexpr unsigned short kSelfDefinedMessage = 5;
// Composition code of a message type.
constexpr int32_t kMessageComposition = 7;
// Null mode: the element named by the null text marks its parent null.
constexpr int32_t kNullElementMode = 3;


}  // namespace

// Each namespace text is made once per document and then shared by every
// item and event that names it (the scanner numbers the URIs of a document
// afresh, so the texts are forgotten at its start). The scanner numbers
// them densely, one per distinct URI it has met, so the table grows with
// the document's own URIs only; a deque keeps every text where it is while
// it grows.
const XMLHandler::KnownNamespace& XMLHandler::makeNamespace(unsigned int uriId) const
{
    const XMLCh* text = xmlScanner ? xmlScanner->getURIText(uriId) : nullptr;
    if (uriId >= namespaceTexts.size()) namespaceTexts.resize(static_cast<size_t>(uriId) + 1);
    if (uriId >= namespaceByUri.size()) namespaceByUri.resize(static_cast<size_t>(uriId) + 1, nullptr);
    KnownNamespace& found = namespaceTexts[uriId];
    found.text.clear();
    if (text && *text && !(kEmptyUri == fromXMLCh(text))) found.text = VornWstring(fromXMLCh(text));
    found.kind = found.text == XML_XMLNS_NAMESPACE_URI ? XMLNS_NAMESPACE
                 : found.text == XML_XSI_NAMESPACE_URI ? XSI_NAMESPACE
                                                       : OTHER_NAMESPACE;
    namespaceByUri[uriId] = &found;
    return found;
}

int32_t XMLHandler::tagIndexOf(const ParseItem* item) const
{
    if (const XMLRowFacts* facts = item->getRowFacts()) return facts->elementRow;
    switch (item->getWhereDefined()) {
    case WHERE_TAG: return item->getRowIndex();
    case WHERE_TYPE_MEMBER:
        return item->getDictionary()->prf_getSMDTypeMemberDefinition(item->getRowIndex()).GetTagIndex();
    default: return -1;
    }
}

XML_PARSE_HOT
int32_t XMLHandler::memberIndexOf(const ParseItem* item)
{
    return item->getWhereDefined() == WHERE_TYPE_MEMBER ? item->getRowIndex() : -1;
}

XML_PARSE_HOT
void XMLHandler::startElement(const xercesc::XMLElementDecl& elemDecl, const unsigned int uriId,
                              const XMLCh* const, const xercesc::RefVectorOf<xercesc::XMLAttr>& attrList,
                              const XMLSize_t attrCount, const bool isEmpty, const bool isRoot)
{
    if (failed) return;
    XMLHandlerDebugScope scope(this, "XMLHandler::startElement", debugOn());
    // The scanner expanded the references in the attribute values itself.
    // What it gave is charged by what the values hold beyond the document's
    // own bytes, which no value can hold without references; a default
    // copies text of the DTD into the element and is charged whole.
    // With namespaces the scanner refuses an attribute name that begins
    // with a colon in a start tag, but lets a default of the DTD by that
    // name through, with the colon dropped from its local name (":b" as
    // "b"): the document is refused as the same name in the tag is.
    // The scanner lets a lone surrogate through in a value: the values are
    // checked as they are measured.
    uint64_t given = 0;
    uint64_t defaulted = 0;
    for (XMLSize_t i = 0; i < attrCount; ++i) {
        const xercesc::XMLAttr* attr = attrList.elementAt(i);
        XMLCh lone;
        const XMLSize_t length = lengthAndLoneSurrogate(attr->getValue(), lone);
        if (lone) {
            reportLoneSurrogate(lone);
            return;
        }
        if (attr->getSpecified()) {
            given += length;
            continue;
        }
        defaulted += length;
        const XMLCh* name = attr->getQName();
        if (namespacesOn && name && name[0] == u':') {
            if (xmlScanner) xmlScanner->emitError(xercesc::XMLErrs::ColonNotLegalWithNS, name);
            return;
        }
    }
    const uint64_t beyondBefore = attributeCharacters > documentBytes ? attributeCharacters - documentBytes : 0;
    attributeCharacters += given;
    const uint64_t beyond = attributeCharacters > documentBytes ? attributeCharacters - documentBytes : 0;
    if ((beyond > beyondBefore || defaulted) &&
        !chargeExpansion(beyond - beyondBefore + defaulted, "XMLHandler::startElement"))
        return;
    try {
        doStartElement(elemDecl, uriId, attrList, attrCount, isEmpty, isRoot);
    } catch (...) {
        keepFailure();
    }
}

XML_PARSE_HOT
void XMLHandler::doStartElement(const xercesc::XMLElementDecl& elemDecl, unsigned int uriId,
                                const xercesc::RefVectorOf<xercesc::XMLAttr>& attrList, XMLSize_t attrCount,
                                bool isEmpty, bool isRoot)
{
    // The name is the scanner's, kept by its element declaration for the
    // whole document, and the namespace text the handler's: the items that
    // are pushed below refer to both instead of copying them.
    const VornWstring& uri = namespacesOn ? namespaceOf(uriId) : nullString;
    const unsigned short* name = namespacesOn ? fromXMLCh(elemDecl.getElementName()->getLocalPart())
                                              : fromXMLCh(elemDecl.getFullName());

    if (isRoot) {
        fiHandler->startMessage(startMessageInfo);
        // Markup between the DOCTYPE (or the start) and the root element is
        // not kept.
        prefixPending = false;
    }

    ParseItem* parent = itemStack.back();
    if (!subTreeMode && isRoot && xmlDictionary && xmlDictionary->rootTagNameMatch(name)) {
        characters.clear();
        pushItem(parseItemFactory->getParseItem(owner(), parent, xmlDictionary, name, uri, kStructural,
                                                           PARSE_ITEM_ROOT_TAG, -1));
    } else if (parent->isNullable() && parent->getNullMode() == kNullElementMode && parent->getNullText() &&
               VornWstring(parent->getNullText()) == name) {
        characters.clear();
        WorkerInfoPtr info;
        assignPrefix(info);
        fiHandler->data(PWFData(parent->getValueLogicalType()), info, -1, -1);
        parent->valueSent = true;
        pushItem(parseItemFactory->getParseItem(owner(), parent, xmlDictionary, name, uri, kStructural,
                                                           PARSE_ITEM_NULL_ELEMENT, -1));
    } else {
        resetDocCharacters(true);
        const unsigned int count = static_cast<unsigned int>(attrCount);
        processElement(name, uri, attrList, count, isEmpty, &elemDecl, uriId);
        for (unsigned int i = 0; i < count; ++i) processAttribute(attrList.elementAt(i));
    }

    // An element whose value belongs in an attribute that is not there.
    ParseItem* top = itemStack.back();
    const ERender render = top->getRender();
    if (!top->valueSent && (render == RENDER_VALUE_ATTRIBUTE || render == RENDER_ID_AND_VALUE_ATTRIBUTE)) {
        fiHandler->data(PWFData(top->getValueLogicalType()), WorkerInfoPtr(), -1, -1);
        top->valueSent = true;
    }

    if (isEmpty) doEndElement(isRoot);
}

XML_PARSE_HOT
void XMLHandler::processElement(const unsigned short* name, const VornWstring& uri,
                                const xercesc::RefVectorOf<xercesc::XMLAttr>& attrs, unsigned int attrCount,
                                bool isEmpty, const xercesc::XMLElementDecl* decl, unsigned int uriId)
{
    static const char* const function = "XMLHandler::processElement";
    if (debugOn()) VornLog::FastDebugEntryItem(this, function, true) << name << uri << isEmpty << end;

    int32_t typeScan = -1;
    if (!_ignore_xsi_type) {
        for (unsigned int i = 0; i < attrCount; ++i) {
            const xercesc::XMLAttr* attr = attrs.elementAt(i);
            if (!isLiteral(fromXMLCh(attr->getName()), u"type")) continue;
            if (namespaceKindOf(attr->getURIId()) != XSI_NAMESPACE) continue;
            VornWstring value(fromXMLCh(attr->getValue()));
            if (debugOn())
                VornLog::FastDebugTraceItem(this, function, true) << "xsi:type attribute found with value : " << value
                                                                  << end;
            typeScan = getTypeIndexFromXsiTypeAttribute(value);
        }
    }

    ParseItem* parent = itemStack.back();
    const int32_t parentType = parent->getTypeIndex();
    EWhereDefined where = WHERE_NOT_FOUND;
    int32_t row = -1;
    findDefinition(parentType, decl, uriId, name, uri, attrs, attrCount, where, row);
    const int32_t itemTypeIndex = typeScan == -2 ? -1 : typeScan;
    const bool parentIsTop =
        parent->parseItemType == PARSE_ITEM_DOCUMENT_ROOT || parent->parseItemType == PARSE_ITEM_ROOT_TAG;

    if (where == WHERE_NOT_FOUND || where == WHERE_TYPE) {
        const bool messageLevel =
            parentIsTop || (xmlDictionary && parentType >= 0 &&
                            xmlDictionary->prf_getSMDTypeDefinition(parentType).composition == kMessageComposition);
        if (messageLevel) {
            ParseItem* item = parseItemFactory->getParseItem(owner(), parent, xmlDictionary, name, uri,
                                                             kSelfDefinedMessage, PARSE_ITEM_MESSAGE, itemTypeIndex);
            pushItem(item);
            assignPrefix(item->startWorkerInfo);
            fiHandler->startEmbeddedMessage();
            if (!fiHandler->startMessageContent(name, uri, item->getItemType(), item->startWorkerInfo, typeScan))
                vornThrow<VornParserException>(this, kSourceFile, 640, function, "CP_XML_INTERNAL_ERROR",
                                               CP_XML_INTERNAL_ERROR, "XML Internal Error",
                                               "startMessageContent returned false.");
        } else {
            unsigned short itemType = kSelfDefinedSimple;
            if (itemTypeIndex >= 0 && xmlDictionary &&
                xmlDictionary->prf_getSMDTypeDefinition(itemTypeIndex).GetLogicalType() == 0)
                itemType = kSelfDefinedComplex;
            ParseItem* item = parseItemFactory->getParseItem(owner(), parent, xmlDictionary, name, uri, itemType,
                                                             PARSE_ITEM_ELEMENT, itemTypeIndex);
            pushItem(item);
            assignPrefix(item->startWorkerInfo);
            fiHandler->startElement(name, uri, item->getItemType(), item->startWorkerInfo, -1, typeScan);
        }
    } else {
        ParseItem* item = parseItemFactory->getParseItem(owner(), parent, xmlDictionary, name, uri, where, row,
                                                         itemTypeIndex, PARSE_ITEM_DERIVED);
        pushItem(item);
        const int32_t tagIndex = tagIndexOf(item);
        if (item->parseItemType == PARSE_ITEM_MESSAGE || (subTreeMode && parentIsTop)) {
            int32_t localId = 0;
            int32_t& id = parentIsTop ? messageId : localId;
            id = item->getTagId();
            if (!fiHandler->startMessageContent(id, item->getItemType(), item->startWorkerInfo, item->getMemberId(),
                                                typeScan, tagIndex, memberIndexOf(item)))
                vornThrow<VornParserException>(this, kSourceFile, 730, function, "CP_XML_INTERNAL_ERROR",
                                               CP_XML_INTERNAL_ERROR, "XML Internal Error",
                                               "startMessageContent returned false. Does not support this");
        } else {
            assignPrefix(item->startWorkerInfo);
            fiHandler->startElement(item->getTagId(), item->getItemType(), item->startWorkerInfo, -1, 0, typeScan,
                                    tagIndex, -1);
        }
    }
    if (debugOn()) VornLog::FastDebugExitItem(this, function, true) << end;
}

XML_PARSE_HOT
void XMLHandler::endElement(const xercesc::XMLElementDecl&, const unsigned int, const bool isRoot,
                            const XMLCh* const)
{
    if (failed) return;
    XMLHandlerDebugScope scope(this, "XMLHandler::endElement", debugOn());
    try {
        doEndElement(isRoot);
    } catch (...) {
        keepFailure();
    }
}

void XMLHandler::saveTopLevel(const ParseItem* item)
{
    topWhereDefined = item->getWhereDefined();
    topTagId = item->getTagId();
    topName = item->getXMLName();
    topNamespace = item->getNamespace();
    topEndInfo = item->endWorkerInfo;
    topLevelSaved = true;
}

// Elements the dictionary does not define by a row (self-defined, or named
// only by a type attribute) end by name, as they started.
XML_PARSE_HOT
void XMLHandler::doEndElement(bool isRoot)
{
    resetDocCharacters(true);
    ParseItem* top = itemStack.back();
    const bool byName = top->getWhereDefined() == WHERE_SELF_DEFINED || top->getWhereDefined() == WHERE_TYPE;
    switch (top->parseItemType) {
    case PARSE_ITEM_ROOT_TAG:
    case PARSE_ITEM_NULL_ELEMENT: break;
    case PARSE_ITEM_MESSAGE:
        assignPrefix(top->endWorkerInfo);
        if ((top->parent && top->parent->parseItemType == PARSE_ITEM_ROOT_TAG) || isRoot)
            saveTopLevel(top);
        else if (byName)
            fiHandler->endMessageContent(top->getXMLName(), top->getNamespace(), top->endWorkerInfo);
        else
            fiHandler->endMessageContent(top->getTagId(), top->endWorkerInfo);
        break;
    case PARSE_ITEM_ELEMENT:
        assignPrefix(top->endWorkerInfo);
        if (subTreeMode && isRoot)
            saveTopLevel(top);
        else if (byName)
            fiHandler->endElement(top->getXMLName(), top->getNamespace(), top->endWorkerInfo);
        else
            fiHandler->endElement(top->getTagId(), top->endWorkerInfo);
        break;
    default:
        vornThrow<VornParserException>(this, kSourceFile, 1259, "XMLHandler::endElement", "CP_XML_INTERNAL_ERROR",
                                       CP_XML_INTERNAL_ERROR, "XML Internal Error", "Item Type undefined.");
    }
    popItem();
}

XML_PARSE_HOT
void XMLHandler::docCharacters(const XMLCh* const chars, const XMLSize_t length, const bool)
{
    if (failed) return;
    XMLHandlerDebugScope scope(this, "XMLHandler::docCharacters", debugOn());
    // A text that ends in a leading surrogate is paired only by a next one
    // that begins with the trailing surrogate (see lastTextPaired).
    if (length > 0) {
        if (textEndsInLeadingSurrogate && !isTrailingSurrogate(chars[0])) {
            reportLoneSurrogate(0xD800);
            return;
        }
        textEndsInLeadingSurrogate = isLeadingSurrogate(chars[length - 1]);
    }
    try {
        if (itemStack.empty()) return;
        if (itemStack.back()->parseItemType == PARSE_ITEM_ROOT_TAG) {
            VornWstring text;
            text.assignInternal(fromXMLCh(chars), static_cast<unsigned int>(length), 0);
            const VornWstring element = traceGetCurXMLElement();
            vornThrow<VornParserException>(this, kSourceFile, 1056, "XMLHandler::docCharacters",
                                           "CP_XML_ROOTELEMENT_DATA_ERROR", CP_XML_ROOTELEMENT_DATA_ERROR,
                                           "XML Parser: Unexpected data found before start of message content", text,
                                           element);
        }
        characters.appendInternal(fromXMLCh(chars), static_cast<unsigned int>(length), 0);
    } catch (...) {
        keepFailure();
    }
}

XML_PARSE_HOT
void XMLHandler::resetDocCharacters(bool endOfContent)
{
    static const char* const function = "XMLHandler::resetDocCharacters";
    // The document root stands for no element: in a sub-tree it is the
    // start member, whose own value is not in this document.
    if (itemStack.empty() || itemStack.back()->parseItemType == PARSE_ITEM_DOCUMENT_ROOT) {
        characters.clear();
        return;
    }
    if (debugOn()) VornLog::FastDebugEntryItem(this, function, true) << endOfContent << end;
    ParseItem* top = itemStack.back();
    const unsigned short* text = characters.c_str();
    const int32_t length = static_cast<int32_t>(characters.length());
    const int32_t type = top->getTypeIndex();

    if (xmlDictionary && type >= 0 && listItemTypeOf(type) >= 0 && !top->valueSent) {
        resolveListType(top, characters, -1);
        top->valueSent = true;
    } else if (length > 0 && xmlDictionary && type >= 0 && isUnionType(type) && !top->valueSent) {
        resolveUnionType(top, characters, -1, false);
        top->valueSent = true;
    } else if ((length > 0 || endOfContent) && !top->valueSent && top->readsValueFromContent()) {
        WorkerInfoPtr info;
        assignPrefix(info);
        fiHandler->data(convertStringToData(characters, top, ITEM_OWN_TYPE), info, -1, -1);
        top->valueSent = true;
    } else {
        const int32_t member = length > 0 ? getNextSimpleTypeMemberIndex(top) : -1;
        if (member >= 0) {
            // The text of a complex element goes to its anonymous simple
            // member, which sends no events of its own.
            ParseItem anonymous(owner(), top, xmlDictionary, nullptr, nullString, WHERE_TYPE_MEMBER, member, -1,
                                PARSE_ITEM_DERIVED);
            WorkerInfoPtr info;
            assignPrefix(info);
            fiHandler->data(convertStringToData(characters, &anonymous, ITEM_OWN_TYPE), info, -1, -1);
            anonymous.valueSent = true;
            setLastSimpleChildMemberIndex(&anonymous);
        } else if (length > 0 && top->valueSent && top->dropsTextAfterValue()) {
            WorkerInfoPtr dropped;
            assignPrefix(dropped);
            if (traceOn())
                VornLog::FastTraceItem(this, function, true)
                    << "Warning: the following character data is being ignored as a data event has already been "
                       "sent for this simple element."
                    << characters << end;
        } else if (length > 0 && !XMLUtils::isAllWhitespace(text, static_cast<uint32_t>(length))) {
            WorkerInfoPtr info;
            assignPrefix(info);
            fiHandler->data(convertStringToData(characters, nullptr, ITEM_OWN_TYPE), info, -1, -1);
        }
    }
    characters.clear();
    if (debugOn()) VornLog::FastDebugExitItem(this, function, true) << end;
}
