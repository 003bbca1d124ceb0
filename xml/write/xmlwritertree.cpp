// The XML writer's walk over the message tree: for each element the start
// tag with its declarations and attributes, its own value, its content
// children in tree order, its end tag. The walk keeps its open elements on a
// stack of its own instead of the machine stack, since the tree's depth comes
// from the input.
#include "xmlwriter.h"

#include "textbufferwriter.h"
#include "xmlconstants.h"
#include "xmldictionaryinfo.h"
#include "xmlhotpath.h"
#include "xmlmessages.h"
#include "xmlprinter.h"
#include "xmlworkerinfo.h"
#include "xmlwriterwalk.h"
#include "vornthrow.h"

namespace {

constexpr VornLog::FastItem::MagicInsert* end = VornLog::FastItem::end;
constexpr int32_t kEmbeddedMessage = 6;

inline bool debugOn() { return VornLog::isActive(VornLog::DebugEntry); }

inline bool valueAttributeRender(int32_t render) { return render == RENDER_VALUE_ATTRIBUTE || render == RENDER_ID_AND_VALUE_ATTRIBUTE; }

// Whether a worker information holds markup the writer puts out before the
// tag or value it belongs to (XMLWriter::outputPrefixText).
bool writesPrefixText(const WorkerInfoPtr& info)
{
    if (info.isNull()) return false;
    const PWFData& prefix = info->getDataProperty(XMLWorkerInfo::PREFIX);
    return !prefix.isNull() && prefix.getDataLogicalType() == LT_STRING && prefix.getStringLength() > 0;
}

// Whether the value of item, written into content, ends that content in a
// text: any value but nothing and a null its encoding writes as an
// attribute or an element (null modes 1 and 2 write texts).
bool writesContentText(const WriteItem& item)
{
    const PWFData& value = item.getValue();
    if (value.isNothing()) return false;
    return !value.isNull() || item.getNullMode() == 1 || item.getNullMode() == 2;
}

}  // namespace

XML_WRITE_HOT
void XMLWriter::writeTree(FITreeIterator& node, WriteItem& item)
{
    WalkStack stack;
    WalkFrame& root = stack.push();
    root.item = &item;
    root.node = node;
    openElement(node, root, nullptr);
    while (!stack.empty()) {
        WalkFrame& frame = stack.top();
        if (frame.inChildren) {
            if (enterChild(node, stack, frame)) continue;
            if (!node.moveToNextSibling()) {
                node.moveToParent();
                frame.inChildren = false;
            }
            continue;
        }
        closeElement(frame);
        stack.pop();
        if (stack.empty()) break;
        WalkFrame& parent = stack.top();
        if (!node.moveToNextSibling()) {
            node.moveToParent();
            parent.inChildren = false;
        }
    }
}

XML_WRITE_HOT
void XMLWriter::openElement(FITreeIterator& node, WalkFrame& frame, const WalkFrame* parent)
{
    static const char* const function = "XMLWriter::writeTree";
    WriteItem& item = *frame.item;
    frame.parent = parent;
    XMLTextOutput* w = output.get();
    if (debugOn()) VornLog::FastDebugEntryItem(this, function, true) << end;

    // Only the message's own node comes here unasked: named as an attribute
    // (`@a`), it is the host's data, a name no element is written with.
    if (!item.isElement())
        VORN_THROW(VornParserException, this, function, CP_XML_ELEM_NAME_NOT_ALLOWED,
                   "XML Writer: Element name is not an XML name.", node.getTagName());
    const VornWstring& uri = item.getNamespaceURI();
    if (!namespacesOn && !isEmptyText(uri))
        VORN_THROW(VornParserException, this, function, CP_XML_ELEM_NAMESPACE_NOT_ALLOWED,
                   "XML Parser: Element with a Namespace found when Namespaces are not enabled for the Message Set.",
                   item.getXMLName(), uri);
    if (namespacesOn) {
        prefixManager->addLevel();
        frame.scope = prefixManager;
    }

    attributeNames->clear();

    // Start tag and the element's own namespace. An element in its parent's
    // namespace takes the parent's prefix as it is: the binding the parent
    // found or made is still the one in scope (a namespace bound in an open
    // scope is never bound again), so asking the manager would give the
    // same prefix and nothing to declare. The prefix is thus resolved once
    // per scope, not once per element.
    // The start tag's "<name" waits in tag for the ">" and the element's
    // own value, and goes out first whenever something else is written.
    XMLTextRun tag(w);
    frame.namePrefix = &frame.prefix;
    if (namespacesOn && !isEmptyText(uri)) {
        const VornWstring* parentUri = parent ? &parent->item->getNamespaceURI() : nullptr;
        // The tree keeps one text per namespace: the same object is the same
        // namespace without comparing.
        if (parent && parent->scope == prefixManager && !isEmptyText(*parent->namePrefix) &&
            (parentUri == &uri || *parentUri == uri)) {
            frame.namePrefix = parent->namePrefix;
            outputStartElementBegin(item, *frame.namePrefix, tag);
        } else {
            const bool found = prefixManager->getNamespacePrefix(uri, frame.prefix, true);
            outputStartElementBegin(item, frame.prefix, tag);
            if (!found) {
                tag.finish();
                outputXmlns(uri, frame.prefix, true);
            }
        }
    } else {
        outputStartElementBegin(item, frame.prefix, tag);
    }

    // The element is out: one without a value of its own is written so.
    node.markNodeWritten();

    // Message-level declarations and attributes.
    if (namespacesOn && item.definitionTagClass() == TAG_CLASS_MESSAGE) {
        tag.finish();
        if (item.getOutputNamespaceDeclPolicy() == NAMESPACE_DECL_POLICY_AT_START) {
            const CheckedVector<prf_SMD_NAMESPACE_DEFINITION>& namespaces = descriptor->iNamespaceRecords;
            for (unsigned int i = 0; i < namespaces.size(); ++i) {
                const VornWstring& space = namespaces.get(i).text;
                if (space.length() > 0) prefixOf(space);
            }
        }
        const unsigned short* location = item.getSchemaLocation();
        if (location && location[0])
            outputAttribute(XML_XSI_NAMESPACE_URI, prefixOf(XML_XSI_NAMESPACE_URI), XML_XSI_SCHEMALOCATION_STR.c_str(),
                            location);
        location = item.getNoNamespaceSchemaLocation();
        if (location && location[0])
            outputAttribute(XML_XSI_NAMESPACE_URI, prefixOf(XML_XSI_NAMESPACE_URI),
                            XML_XSI_NONAMESPACESCHEMALOCATION_STR.c_str(), location);
        if (item.getOutputXsiTypePolicy() == 3) outputSOAPEncodingStyleAttribute(true);
    }

    // ID attribute. A record without a name for it has no attribute to
    // write: a nameless one would not be XML.
    const int32_t render = item.getRender();
    if (render == RENDER_ID_ATTRIBUTE || render == RENDER_ID_AND_VALUE_ATTRIBUTE) {
        tag.finish();
        const unsigned short* name = item.getIDAttributeName();
        if (name && name[0]) {
            static const VornWstring kNone;
            const VornWstring& space = namespacesOn ? item.getIDAttributeNamespace() : kNone;
            const VornWstring prefix = !isEmptyText(space) ? prefixOf(space) : VornWstring();
            outputAttribute(space, prefix, name, item.getIDAttributeVal());
        }
    }

    // Null or value attribute. A null is written only where it reads back
    // as one.
    const PWFData& value = item.getValue();
    const bool null = value.isNull() && !value.isNothing();
    if (null && !nullReadsBack(item, parent, &frame)) {
        tag.finish();
        refuseNull(item, item.getXMLName(), item.isNullable());
    }
    // A null goes out by its null encoding: in the start tag, in the
    // content (outputPWFData), or, for a left-out value attribute, as
    // nothing at all.
    if (null) item.markValueWritten();
    if (null && item.getNullMode() == 0) {
        tag.finish();
        // Without a null text there is no attribute to name.
        const unsigned short* nullText = item.getNullText();
        if (nullText && nullText[0]) outputAttribute(VornWstring(), VornWstring(), nullText, getBoolTrue());
    } else if (null && item.getNullMode() == 5) {
        tag.finish();
        if (namespacesOn)
            outputAttribute(XML_XSI_NAMESPACE_URI, prefixOf(XML_XSI_NAMESPACE_URI), XML_XSI_NIL_STR.c_str(),
                            getBoolTrue());
    } else if (valueAttributeRender(render) && !(null && item.getNullMode() == 4)) {
        tag.finish();
        outputPWFDataAttribute(item, VornWstring(), node, parent);
    }

    frame.isList = item.getItemType() >= 0;
    frame.listMember = frame.isList && item.getWhereDefined() == WHERE_TYPE_MEMBER ? item.getRowIndex() : -1;

    // Attribute children, in tree order.
    bool typeAttributeWritten = false;
    // One of them is the element's null marker, which the parse reads as
    // the element's value.
    bool nullByAttribute = false;
    const bool hasChildren = node.moveToFirstChild();
    if (hasChildren) {
        // The children's items may fail: what precedes them is out first.
        tag.finish();
        uint32_t place = 0;
        do {
            const int32_t category = node.getCategory();
            const bool embeddedMessage = category == kEmbeddedMessage;
            DescriptorGuard embedded(node, embeddedMessage);
            WriteItem child(owner(), descriptor, node, frame.listMember, category);
            if (child.getRender() == RENDER_ATTRIBUTE) {
                // The content walk would find the same: an item built with
                // the same dictionary, node and list member. An embedded
                // message's is built again there, with its own dictionary.
                if (!embeddedMessage) frame.attributeChildren.push_back(place);
                const VornWstring& space = child.getNamespaceURI();
                if (!namespacesOn && !isEmptyText(space))
                    VORN_THROW(VornParserException, this, function, CP_XML_ATTR_NAMESPACE_NOT_ALLOWED,
                               "XML Parser: Attribute with a Namespace found when Namespaces are not enabled for the "
                               "Message Set.",
                               child.getXMLName(), space);
                if (!isEmptyText(space) && space == XML_XSI_NAMESPACE_URI && XML_XSI_TYPE_STR == child.getXMLName()) {
                    // A type attribute the tree holds, written or, by the
                    // policy, dropped. The parse reads its value as the text
                    // it is: a value of another type is written as its text.
                    if (xsiTypePolicy != 4) {
                        const PWFData& value = child.getValue();
                        // Its text names a type: a null reads back as none.
                        if (value.isNull() && !value.isNothing()) refuseNull(child, child.getXMLName(), false);
                        outputXsiTypeAttribute(value.isNothing() ? VornWstring() : valueText(child), true);
                    }
                    child.markValueWritten();
                    typeAttributeWritten = true;
                } else {
                    const VornWstring prefix = namespacesOn && !isEmptyText(space) ? prefixOf(space) : VornWstring();
                    outputPWFDataAttribute(child, prefix, node, &frame);
                    if (attributeMakesNull(frame, child)) nullByAttribute = true;
                }
            }
            embedded.release();
            ++place;
        } while (node.moveToNextSibling());
        node.moveToParent();
    }

    // Type attribute by policy.
    if (!typeAttributeWritten && namespacesOn) {
        tag.finish();
        if (policyWritesTypeAttribute(item)) outputXsiTypeAttribute(item);
    }

    if (attributeNames->anyToCheck()) checkAttributes(item, tag);
    // The parse drops a value of the element's own after the null its
    // marker makes, as it drops a text after its value.
    if (nullByAttribute && !value.isNothing()) {
        tag.finish();
        refuseText(frame, "Text after its element's value");
    }
    tag.add(u'>');
    frame.separators = 0;
    frame.inChildren = hasChildren && node.moveToFirstChild();
    {
        // The run lives on this stack: a failure must not leave it set.
        struct ContentRun {
            XMLTextRun*& current;
            ContentRun(XMLTextRun*& slot, XMLTextRun& run) : current(slot) { current = &run; }
            ~ContentRun() { current = nullptr; }
        } content(contentRun, tag);
        // A list's own value is one of its values: the items that follow
        // it are separated from it as from each other. The parse ends a
        // list's text at a comment or processing instruction: markup before
        // the list's own value leaves no value or item after it.
        if (frame.isList && !valueAttributeRender(render) && writesPrefixText(item.getDataWorkerInfo()) &&
            !value.isNothing())
            refuseItemAfterMarkup(frame, item.getDataWorkerInfo());
        const bool wrote = !valueAttributeRender(render) && outputPWFData(item);
        if (wrote && frame.isList) frame.separators = 1;
        frame.textLast = !valueAttributeRender(render) && writesContentText(item);
        frame.textLastEmpty = !wrote;
        frame.contentStarted = !value.isNothing() || nullByAttribute;
        // Without children nothing comes between the value and the end
        // tag, which joins the run: closeElement has nothing left to write.
        if (!hasChildren) {
            outputEndElement(item, *frame.namePrefix, tag);
            frame.endWritten = true;
        }
    }
    tag.finish();
}

namespace {

// Whether bytes written as they stand begin and end with text of the
// element around them, outside markup: a byte that is no white space
// before their first "<", and after their last ">".
struct RawBytesText {
    bool begins = false;
    bool ends = false;
};

RawBytesText rawBytesText(const PWFData& value)
{
    const unsigned char* b = value.getBinaryValue();
    const int32_t n = value.isNull() ? 0 : value.getDataLength();
    auto blank = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    RawBytesText t;
    for (int32_t i = 0; i < n && b[i] != '<'; ++i)
        if (!blank(b[i])) t.begins = true;
    for (int32_t i = n; i > 0 && b[i - 1] != '>'; --i)
        if (!blank(b[i - 1])) t.ends = true;
    return t;
}

}  // namespace

XML_WRITE_HOT
bool XMLWriter::enterChild(FITreeIterator& node, WalkStack& stack, WalkFrame& parent)
{
    static const char* const function = "XMLWriter::writeTree";
    const uint32_t place = parent.childIndex++;
    if (parent.nextAttribute < parent.attributeChildren.size() &&
        parent.attributeChildren[parent.nextAttribute] == place) {
        ++parent.nextAttribute;
        return false;
    }
    WalkFrame& frame = stack.push();
    frame.node = node;
    const int32_t category = node.getCategory();
    if (category == kEmbeddedMessage) {
        node.loadDictionaryAndDescriptor();
        frame.embedded = true;
    }
    WriteItem& child = frame.emplaceItem(owner(), descriptor, node, parent.listMember, category);
    const bool listItems = parent.isList && !valueAttributeRender(parent.item->getRender());
    if (child.isElement()) {
        // The parse reads a list's items from its text up to its first
        // element: an item after one is refused when it comes.
        if (listItems && !parent.elementAmongItems) parent.elementAmongItems = child.getXMLName();
        if (!child.holdsRawBytes()) {
            parent.textLast = false;
            parent.contentStarted = true;
            openElement(node, frame, &parent);
            return true;
        }
        // Bytes that begin with text join a text before them, as a text
        // does; and where they end with text, a text after them would join
        // it.
        const RawBytesText text = rawBytesText(child.getValue());
        if (text.begins) {
            if (joinsTextBefore(parent, child)) refuseText(parent, "Text right after a text");
            if (parent.contentStarted && readsOneValue(parent)) refuseText(parent, "Text after its element's value");
        }
        parent.textLast = text.ends;
        parent.textLastEmpty = false;
        parent.contentStarted = true;
        outputRawBytes(child);
    } else if (child.getRender() != RENDER_ATTRIBUTE) {
        // An anonymous value: a list item or a piece of mixed content.
        // A node of the host's without a name that carries an element's
        // id claims an element it has no name for: no XML name, the host's
        // data.
        if (child.getTagId() >= 1)
            VORN_THROW(VornParserException, this, function, CP_XML_ELEM_NAME_NOT_ALLOWED,
                       "XML Writer: Element name is not an XML name.", "");
        if (listItems) {
            if (parent.elementAmongItems)
                VORN_THROW(VornParserException, this, "XMLWriter::enterChild", CP_XML_INVALID_OUTPUT_TEXT,
                           "XML Worker cannot write this text as a list item", "List item after an element",
                           parent.item->getXMLName(), parent.elementAmongItems);
            // Markup before the list's own value ends its text there too.
            if (writesPrefixText(parent.item->getDataWorkerInfo()))
                refuseItemAfterMarkup(parent, parent.item->getDataWorkerInfo());
            if (writesPrefixText(child.getDataWorkerInfo())) refuseItemAfterMarkup(parent, child.getDataWorkerInfo());
            if (++parent.separators > 1) XMLPrinter::appendStr(output.get(), XML_SPACE_STR);
            outputListItem(child, *parent.item, parent.parent);
        } else if (!valueAttributeRender(parent.item->getRender())) {
            // A piece of the content, which the parse reads as the element's
            // text. Two texts with no element between read back as one,
            // unless a comment or processing instruction the parse kept
            // before the second stands between them.
            const PWFData& value = child.getValue();
            if (!value.isNothing()) {
                if (joinsTextBefore(parent, child)) refuseText(parent, "Text right after a text");
                // The parse reads the text of an element of a simple type
                // up to its first child element, or its null attribute, as
                // its one value, and drops any text after that.
                if (parent.contentStarted && readsOneValue(parent)) refuseText(parent, "Text after its element's value");
                parent.textLast = writesContentText(child);
                parent.contentStarted = true;
            }
            if (value.isNull() && !value.isNothing() && !contentNullReadsBack(child, parent))
                refuseNull(child, parent.item->getXMLName(), parent.item->isNullable());
            const bool wrote = outputPWFData(child);
            if (!value.isNothing()) parent.textLastEmpty = !wrote;
        }
    }
    stack.pop();
    return false;
}

bool XMLWriter::policyWritesTypeAttribute(WriteItem& item) const
{
    if (xsiTypePolicy == 2 || xsiTypePolicy == 3) return true;
    // Under policy 1 the element's definition gives the type when the tree
    // does not.
    if (xsiTypePolicy != 1 || !descriptor) return false;
    const int32_t type = item.getTypeIndex();
    return type >= 0 && descriptor->prf_getSMDTypeDefinition(type).composition == 0;
}

int32_t XMLWriter::typeAttributeType(const WalkFrame& frame)
{
    if (frame.typeAttribute != WalkFrame::kTypeUnknown) return frame.typeAttribute;
    // The type attribute the start tag holds, as openElement writes it:
    // the tree's, unless the policy drops it, else the policy's. The
    // parse reads its text as a type of the dictionary, or as none.
    int32_t type = -1;
    if (namespacesOn && descriptor) {
        bool held = false;
        FITreeIterator node = frame.node;
        if (node.moveToFirstChild()) {
            do {
                // An embedded message is no attribute of this dictionary.
                const int32_t category = node.getCategory();
                if (category == kEmbeddedMessage) continue;
                WriteItem child(owner(), descriptor, node, frame.listMember, category);
                if (child.getRender() != RENDER_ATTRIBUTE || !(child.getNamespaceURI() == XML_XSI_NAMESPACE_URI) ||
                    !(XML_XSI_TYPE_STR == child.getXMLName()))
                    continue;
                held = true;
                const PWFData& value = child.getValue();
                if (xsiTypePolicy != 4 && !value.isNothing() && !value.isNull()) type = typeNamedBy(valueText(child));
                break;
            } while (node.moveToNextSibling());
        }
        VornWstring name, uri;
        bool extension;
        if (!held && policyWritesTypeAttribute(*frame.item)) type = typeNamedFor(*frame.item, name, uri, extension);
    }
    frame.typeAttribute = type;
    return type;
}

const XMLItem* XMLWriter::elementReaderOf(const WalkFrame& frame, std::optional<DefinitionItem>& placed)
{
    WriteItem& item = *frame.item;
    const XMLItem* reader = readerOf(item, frame.parent, false, placed);
    const int32_t named = typeAttributeType(frame);
    // An element the parse finds no definition for is known by the type
    // its type attribute names, or not at all.
    if (!reader) {
        if (named < 0) return nullptr;
        placed.emplace(owner(), item.getDictionary(), WHERE_TYPE, -1, named);
        return &*placed;
    }
    const EWhereDefined where = reader->getWhereDefined();
    const int32_t row = reader->getRowIndex();
    if (where != WHERE_TYPE_MEMBER && where != WHERE_TAG) {
        if (named < 0 || !item.getDictionary()) return reader;
        placed.emplace(owner(), item.getDictionary(), WHERE_TYPE, -1, named);
        return &*placed;
    }
    // Without a type attribute the definition's own type, whatever type the
    // tree gives the node.
    const int32_t type = named >= 0 ? named : reader->getDefinitionTypeIndex();
    if (reader->getTypeIndex() == type) return reader;
    const XMLDictionaryInfo* d = reader->getDictionary();
    placed.emplace(owner(), d, where, row, type);
    return &*placed;
}

bool XMLWriter::attributeMakesNull(WalkFrame& frame, WriteItem& attribute)
{
    // An attribute without a value is not written; a null one is refused
    // before it is.
    const PWFData& value = attribute.getValue();
    if (value.isNothing() || value.isNull()) return false;
    WriteItem& element = *frame.item;
    const VornWstring& space = attribute.getNamespaceURI();
    const bool schemaInstance = !isEmptyText(space) && space == XML_XSI_NAMESPACE_URI;
    const unsigned short* name = attribute.getXMLName();
    // Most attributes are no marker of any null encoding of the set: the
    // definition is looked up only for one that is.
    if (!XMLItem::mayTakeNullAttribute(element.getDictionary(), name, schemaInstance, namespacesOn)) return false;
    if (element.getNullMode() == -1) element.assignEncodingNull();
    std::optional<DefinitionItem> placed;
    const XMLItem* reader = elementReaderOf(frame, placed);
    if (!reader || !reader->takesNullAttribute(name, schemaInstance, namespacesOn)) return false;
    if (attribute.getItemType() >= 0) refuseText(frame, "List as its element's null marker");
    const VornWstring text = valueText(attribute);
    return XMLItem::textAsBoolean(element.getDictionary(), text.c_str(), static_cast<int32_t>(text.length()));
}

bool XMLWriter::readsOneValue(WalkFrame& frame)
{
    if (frame.oneValue < 0) {
        std::optional<DefinitionItem> placed;
        const XMLItem* reader = elementReaderOf(frame, placed);
        // The parse's own answer for the definition it reads the element
        // by; a node it finds no definition for takes its texts as they
        // come.
        frame.oneValue = reader && reader->readsOneValue();
    }
    return frame.oneValue != 0;
}

// Whether a text of child, written next in parent's content, would read
// back as one with the text written last: unless a comment or processing
// instruction the parse kept before it stands between them, after a text
// that wrote something (the parse drops an empty text before such markup).
bool XMLWriter::joinsTextBefore(const WalkFrame& parent, const WriteItem& child)
{
    return parent.textLast && (parent.textLastEmpty || !writesPrefixText(child.getDataWorkerInfo()));
}

void XMLWriter::refuseItemAfterMarkup(const WalkFrame& list, const WorkerInfoPtr& info)
{
    finishContentRun();
    const PWFData& prefix = info->getDataProperty(XMLWorkerInfo::PREFIX);
    VornWstring markup;
    markup.assignInternal(prefix.getStringValue(), static_cast<uint32_t>(prefix.getStringLength()), 0);
    VORN_THROW(VornParserException, this, "XMLWriter::refuseItemAfterMarkup", CP_XML_INVALID_OUTPUT_TEXT,
               "XML Worker cannot write this text as a list item", "List item after a comment or processing instruction",
               list.item->getXMLName(), markup);
}

void XMLWriter::refuseText(const WalkFrame& element, const char* why)
{
    finishContentRun();
    VORN_THROW(VornParserException, this, "XMLWriter::refuseText", CP_XML_INVALID_OUTPUT_TEXT,
               "XML Worker cannot write this text where it stands", why, element.item->getXMLName());
}

XML_WRITE_HOT
void XMLWriter::closeElement(WalkFrame& frame)
{
    if (!frame.endWritten) {
        XMLTextRun tag(output.get());
        outputEndElement(*frame.item, *frame.namePrefix, tag);
        tag.finish();
    }
    if (debugOn()) VornLog::FastDebugExitItem(this, "XMLWriter::writeTree", true) << end;
}
