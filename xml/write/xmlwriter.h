// The XML writer: turns the host's logical message tree into an XML
// document in the host's output buffer.
//
// The XML worker creates one writer at its initializeWrite and keeps it:
//
//   XMLWriter w(owner);
//   w.setNamespacesOn(descriptor->namespacesEnabled());  // first descriptor
//   w.setXMLWireFormatDescriptor(descriptor);            // when there is one
//   w.initializeWrite(&info, input, &info, nullptr);
//   w.setConverterDateTimeProperties();                  // when there is one
//   w.setFIMessageTree(&tree);
//   int32_t bytes = w.write(&out, nullptr, 0);
//
// and tells it of every later descriptor push (setXMLWireFormatDescriptor,
// setConverterDateTimeProperties, setNamespaceInfo(true)) and pop
// (setXMLWireFormatDescriptor, and with a descriptor left
// setConverterDateTimeProperties and setNamespaceInfo(false)); the host
// pushes and pops while the tree walk passes an embedded message.
//
// A write puts out, unless the message properties asked for a sub-tree: the
// XML declaration (after a byte-order mark for UTF-16 and UTF-32 output),
// the comments and processing instructions that stood before the parsed
// document's DOCTYPE, the DOCTYPE declaration, the generated comment
// "<!--ZDL Generated XML Output on :<date>-->" and the optional root wrapper
// element of the message set's "Root Tag Name"; inside it the message tree,
// elements with their attributes, values, namespace declarations and type
// attributes. Elements always get a start and an end tag. Texts are escaped
// by the rules of the declared version (1.0 without a declaration), so that
// they read back as they were (XMLPrinter).
//
// The tree walk keeps its own stack, so a deep tree cannot exhaust the
// machine stack. A write that fails leaves what it wrote so far in the
// output buffer, and the writer as it was before the write: prefix scopes
// closed, embedded descriptors released; the next write starts afresh.
//
// One thread at a time; the descriptor and the tree are only read.
#ifndef XMLWRITER_H
#define XMLWRITER_H

#include "bitstreamworker.h"
#include "datacnv.h"
#include "vornlog.h"
#include "workerinfo.h"
#include "xmlitem.h"
#include "xmlprinter.h"

#include <cstdint>
#include <ctime>
#include <deque>
#include <memory>
#include <optional>

class DefinitionItem;
class FITreeIterator;
class MsgWriteItem;
class TextBufferWriter;
class WriteItem;
class XMLDictionaryInfo;
class XMLPrefixManager;
class XMLPrinter;
class XMLTextOutput;

class XMLWriter : public FIWriter, public VornOwnedLogSource {
public:
    // The clock of the generated comment: seconds since the epoch.
    typedef std::time_t (*Clock)();

    // A writer tracing under owner, with no descriptor, namespaces off and
    // one prefix manager.
    explicit XMLWriter(const VornNamedLogSource* owner);
    ~XMLWriter() override;

    // Records info, which every write reads "ccsid" and "encoding" from
    // again; takes the preferred prefixes of the descriptor's namespaces when
    // namespaces are on; "subTreeBitStream" above 0 makes this and every
    // later write leave out the document frame. input and inputInfo are not
    // used; true goes through flag when it is not null.
    void initializeWrite(MessageInfo* info, const BitstreamBuffer* input, const MessageInfo* inputInfo,
                         bool* flag) override;
    void setFIMessageTree(const FIMessageTree* tree) override { messageTree = tree; }
    const FIMessageTree* getFIMessageTree() const override { return messageTree; }
    // Writes the tree; the number of bytes added to out (0 for an empty
    // tree, when nothing is written). memberPath and rootId are not used.
    // Failures of the items, the converters, the output buffer and the
    // host's objects pass through; the bytes already in out stay there.
    int32_t write(WritableBitstreamBuffer* out, const std::vector<int32_t>* memberPath, int32_t rootId) override;

    // The current descriptor (null: none); nothing else changes.
    virtual void setXMLWireFormatDescriptor(const XMLDictionaryInfo* descriptor) { this->descriptor = descriptor; }
    virtual const XMLDictionaryInfo* getXMLWireFormatDescriptor() const { return descriptor; }
    // The converter takes the descriptor's date-time settings; 0xC0001519
    // without a descriptor.
    void setConverterDateTimeProperties();
    // Opens (push) or closes the namespace level of the current descriptor:
    // a descriptor with namespaces gets a prefix manager of its own while it
    // is current; the manager of the writer's first level is never closed.
    // 0xC0001519 without a descriptor.
    void setNamespaceInfo(bool push);
    // Set by the worker for the descriptor current at initializeWrite.
    void setNamespacesOn(bool on)
    {
        if (on != namespacesOn) forgetNames();
        namespacesOn = on;
    }
    bool getNamespacesOn() const { return namespacesOn; }
    bool getSubTree() const { return subTree; }
    // The prefix manager in use, and how many the stack holds.
    XMLPrefixManager* getPrefixManager() const { return prefixManager; }
    size_t getPrefixManagerCount() const { return prefixManagers.size(); }
    // Replaces the clock of the generated comment (null: the system clock).
    void setClock(Clock clock) { this->clock = clock ? clock : &systemClock; }

    // Message-set settings; false / the defaults without a descriptor.
    bool getSuppressXMLDecl() const;
    bool getSuppressDocType() const;
    bool getSuppressZDLComment() const;
    bool getEnableVersioningSupport() const;
    // The version of the declaration: the message set's "XML Version Key"
    // when the dictionary has that column (may be empty), else the parsed
    // document's, else "1.0". The declaration writes "1.0" for an empty one.
    const unsigned short* getXMLVersion(const WorkerInfoPtr& documentStart) const;
    // The encoding of the declaration: the output converter's name, or empty
    // when the message set suppresses it (or has no "Suppress XML Encoding"
    // column), or without a descriptor for UTF-8 and UTF-16 (1208, 1200).
    VornWstring getXMLEncoding(const WorkerInfoPtr& documentStart) const;
    // The standalone text: the message set's, or without a descriptor the
    // parsed document's; null or empty: none.
    const unsigned short* getStandalone(const WorkerInfoPtr& documentStart) const;
    // The message set's "Boolean True Value" / "Boolean False Value";
    // "true" / "false" without a descriptor or for an empty setting.
    const unsigned short* getBoolTrue() const;
    const unsigned short* getBoolFalse() const;

private:
    XMLWriter(const XMLWriter&) = delete;
    XMLWriter& operator=(const XMLWriter&) = delete;
    static std::time_t systemClock();
    struct WalkFrame;
    class WalkStack;
    class ScopeGuard;
    class DescriptorGuard;
    class AttributeNames;

    // Document frame.
    void outputDocumentStart(MsgWriteItem& root);
    void outputDocumentEnd(MsgWriteItem& root);
    void outputZDLComment();
    void outputProjectDependencies();
    void outputDefaultNamespace(const unsigned short* name);
    void outputNamespace(const unsigned short* prefix, const unsigned short* name, const unsigned short* previous);
    void registerPreferredPrefixes();

    // Tree walk.
    void writeTree(FITreeIterator& node, WriteItem& item);
    // Writes the start tag and the element's own value; the frame keeps
    // what the content and the end tag need. parent: the enclosing
    // element's frame, null for the walk's root.
    void openElement(FITreeIterator& node, WalkFrame& frame, const WalkFrame* parent);
    // Pushes a frame for the child node is on. An element to descend into
    // is opened and stays (true); anything else is written and its frame
    // popped again (false).
    bool enterChild(FITreeIterator& node, WalkStack& stack, WalkFrame& parent);
    void closeElement(WalkFrame& frame);
    // Whether the parse with the same dictionary reads the texts of the
    // element of frame as one value of its own and keeps no text after it:
    // the model's XMLItem::readsOneValue of the definition the parse reads
    // the element by (elementReaderOf); asked once per element.
    bool readsOneValue(WalkFrame& frame);
    // Whether the parse with the same dictionary takes an attribute the tree
    // holds on the element of frame for the element's null marker
    // (XMLItem::takesNullAttribute of the definition it reads the element
    // by, elementReaderOf) and reads the element's value as null by its text
    // (XMLItem::textAsBoolean, whose failure passes through). 0xC0001524 for
    // such a marker holding a list, whose text is its items.
    bool attributeMakesNull(WalkFrame& frame, WriteItem& attribute);
    // 0xC0001524 for a text in the content of the element of frame that
    // would not read back as the text it is; why says where it stands.
    [[noreturn]] void refuseText(const WalkFrame& element, const char* why);
    // Whether a text of child, written next in parent's content, would read
    // back as one with the text written last.
    static bool joinsTextBefore(const WalkFrame& parent, const WriteItem& child);
    // Refuses a list's value or item that a comment or processing
    // instruction written before it cuts off the list's text.
    [[noreturn]] void refuseItemAfterMarkup(const WalkFrame& list, const WorkerInfoPtr& info);

    // Elements, attributes and values.
    // "<prefix:name" into tag, which the caller finishes.
    void outputStartElementBegin(WriteItem& item, const VornWstring& prefix, XMLTextRun& tag);
    // "</prefix:name>" into tag, which the caller finishes.
    void outputEndElement(WriteItem& item, const VornWstring& prefix, XMLTextRun& tag);
    // The item's value as content or, inside an attribute, as its value;
    // true when it put text there (false for no value, an empty text and a
    // null written as an element or not at all).
    bool outputPWFData(WriteItem& item);
    // The raw bytes of item (WriteItem::holdsRawBytes) in place of its
    // element, as they are: they stand for the element's markup. Anywhere
    // else a value is written as its type's text, whatever the tree marks.
    void outputRawBytes(WriteItem& item);
    // The text outputPWFData writes for the value of item, which is neither
    // null nor nothing, before it is escaped.
    VornWstring valueText(WriteItem& item);
    // The digits of an integer value (its unsigned number past 2^63 - 1);
    // their count.
    int32_t integerText(const PWFData& value, unsigned short (&digits)[24]);
    // The converter's text of a float, interval, date-time or decimal value
    // of item.
    PWFData convertedText(WriteItem& item, const PWFData& value);
    // The text of a binary value of item: base64 or the converter's
    // hexadecimal text, by the item's data encoding.
    VornWstring binaryText(WriteItem& item, const PWFData& value);
    // An attribute member or value attribute; a list's own value (when it
    // has one) leads its items, separated from them as they are from each
    // other; named children are no items (the walk writes them as the
    // elements and attributes they are). parent: the item of the element
    // that holds item (null: item is the walk's root).
    void outputPWFDataAttribute(WriteItem& item, const VornWstring& prefix, FITreeIterator& node,
                                const WalkFrame* parent);
    void outputXmlns(const VornWstring& uri, const VornWstring& prefix, const bool doubleQuotes);
    void outputXsiTypeAttribute(WriteItem& item);
    void outputXsiTypeAttribute(const VornWstring& text, const bool doubleQuotes);
    void outputXsiTypeAttribute(const VornWstring& name, const VornWstring& uri, const bool doubleQuotes);
    void outputSOAPEncodingStyleAttribute(const bool doubleQuotes);
    // The prefix of uri, declared on the element being written when it is
    // new.
    VornWstring prefixOf(const VornWstring& uri, bool doubleQuotes = true);
    // The comments and processing instructions of a worker information.
    void outputPrefixText(const WorkerInfoPtr& info, const char* record, const char* function);
    // The start of an attribute up to its value: " prefix:name="" (without
    // "prefix:" for an empty prefix); uri is the attribute's namespace
    // (empty for none and with namespaces off), which the start tag's
    // attribute names note with the name.
    void attributeHead(const VornWstring& uri, const VornWstring& prefix, const unsigned short* name);
    // An attribute " name="value"" with the value escaped.
    void outputAttribute(const VornWstring& uri, const VornWstring& prefix, const unsigned short* name,
                         const unsigned short* value);
    // Notes an attribute of the start tag being written (a null name as the
    // empty one); the name's length.
    uint32_t noteAttribute(const VornWstring& uri, const unsigned short* name);
    // Before the start tag of item closes: 0xC0001526 for an attribute name
    // a reader refuses or takes for a namespace declaration (not an XML
    // name; with namespaces on, one with a colon and "xmlns"), 0xC0001525
    // for two attributes of one name; tag is finished first.
    void checkAttributes(WriteItem& item, XMLTextRun& tag);
    // 0xC0001527 for an element name of length units that the parser does
    // not read as one (not an XML name; with namespaces on, one with a
    // colon); tag, when given, is finished first.
    void checkElementName(const unsigned short* name, uint32_t length, XMLTextRun* tag)
    {
        if (!isName(name, length)) refuseElementName(name, length, tag);
    }
    [[noreturn]] void refuseElementName(const unsigned short* name, uint32_t length, XMLTextRun* tag);
    // Whether the parse with the same dictionary reads what is written for
    // the null value of item, an element (its start tag and content) or an
    // attribute, back as a null where it stands: under the element of
    // parent (null: item is the walk's root); element is item's own frame
    // when item is an element (null for an attribute).
    bool nullReadsBack(WriteItem& item, const WalkFrame* parent, const WalkFrame* element);
    // The same for a null item of a list element that the parse reads by
    // list (readerOf),
    bool listItemNullReadsBack(const WriteItem& item, const XMLItem& list) const;
    // and for a null anonymous value in the content of the element of
    // frame.
    bool contentNullReadsBack(const WriteItem& item, const WalkFrame& element);
    // The definition the parse with the same dictionary reads item by where
    // the writer puts it: as an attribute (attribute true) or a child
    // element of parent's element, which the parse reads by the definition
    // it finds for that element where it stands (childrenType). item
    // itself when that is its own definition, and when the writer cannot
    // tell (the walk's root, a lookup that depends on more than the
    // element: another message's dictionary, a message in a group or under
    // a message's content); placed, made for the definition found,
    // otherwise; null when the parse finds none (a self-defined node
    // carries no null).
    const XMLItem* readerOf(WriteItem& item, const WalkFrame* parent, bool attribute,
                            std::optional<DefinitionItem>& placed);
    // The type the parse looks the children of the element of frame up
    // in: that of the definition it reads the element by (readerOf), -1
    // when it finds none. Found once per element, without recursion
    // however deep the element stands.
    int32_t childrenType(const WalkFrame& frame);
    // The definition the parse reads the element of frame by (readerOf
    // under its parent), with the type it reads the element by: the one
    // its written type attribute names, else the definition's own,
    // whatever type index the tree gives the node; null when the parse
    // finds neither a definition nor a type.
    const XMLItem* elementReaderOf(const WalkFrame& frame, std::optional<DefinitionItem>& placed);
    // The type of the dictionary the parse takes from the type attribute
    // the start tag of the element of frame holds (the tree's, or one the
    // "Output xsi:type policy" adds); -1 for none. Asked once per element.
    int32_t typeAttributeType(const WalkFrame& frame);
    // Whether the "Output xsi:type policy" gives item's element a type
    // attribute (when the tree holds none).
    bool policyWritesTypeAttribute(WriteItem& item) const;
    // The name (and namespace) of the type the policy's type attribute of
    // item names: its type's, or for an anonymous type the type it is built
    // on, or for an element without a dictionary type its value's built-in
    // type; that type's index (-1 for a built-in one and for none, when
    // name stays empty; extension tells an anonymous type that is built on
    // none, which no name stands for). 0xC0001519 for a type built on
    // itself.
    int32_t typeNamedFor(WriteItem& item, VornWstring& name, VornWstring& uri, bool& extension);
    // The type of the dictionary the parse reads a type attribute's text
    // as; -1 for none.
    int32_t typeNamedBy(const VornWstring& text) const;
    // The parse's element lookup for readerOf (the model's, as the parse
    // makes it), under an element of type type (-1: none) in item's
    // dictionary: the definition (where, row) of the element item, named
    // name in uri; false when it depends on more than the writer knows (a
    // message looked for in a type that holds messages).
    bool findElementDefinition(WriteItem& item, int32_t type, const unsigned short* name, const VornWstring& uri,
                               EWhereDefined& where, int32_t& row);
    // The element written for an item, as the model's lookups ask about it
    // (xmlwriterlookup.cpp).
    class ElementWritten;
    // 0xC0001528 for the null value of item. name is the element or
    // attribute the null belongs to: item's own, or the list or element
    // that holds item as an item or a piece of its content; nullable says
    // why: whether the parse takes a null there at all.
    [[noreturn]] void refuseNull(const WriteItem& item, const unsigned short* name, bool nullable);
    // An anonymous value of the list element list, which stands under
    // listParent, as one of its items: 0xC0001524 when it writes no text or
    // a text with a space, which the parse would read as no item or as
    // several; a null that does not read back is refused as above.
    void outputListItem(WriteItem& item, WriteItem& list, const WalkFrame* listParent);
    // 0xC0001524 for a list item text (n units; n < 0: up to its 0) that
    // holds a space.
    void checkListItemText(const unsigned short* text, int32_t n);
    // Whether name (length units) is read as a name by the parser under the
    // current descriptor's namespaces (XMLUtils::isXMLName). A name found
    // good is kept by its address until the write ends or namespaces are
    // switched on or off: every name the writer writes is a text of the
    // tree or of a descriptor, neither of which changes or goes while the
    // tree is written.
    bool isName(const unsigned short* name, uint32_t length)
    {
        return knownNames[knownNameSlot(name)] == name || isNewName(name, length);
    }
    bool isNewName(const unsigned short* name, uint32_t length);
    static size_t knownNameSlot(const unsigned short* name)
    {
        const uintptr_t at = reinterpret_cast<uintptr_t>(name);
        return ((at >> 1) ^ (at >> 7)) % kKnownNames;
    }
    // Value text in the current context: element content or attribute value.
    void appendValue(const unsigned short* text, int32_t n)
    {
        if (listItemOf) return appendListItemValue(text, n);
        appendValueText(text, n);
    }
    void appendValueText(const unsigned short* text, int32_t n);
    void appendListItemValue(const unsigned short* text, int32_t n);
    void appendValue(const VornWstring& text);
    // Sends out what the start tag's run holds before anything else writes.
    void finishContentRun()
    {
        if (contentRun) contentRun->finish();
    }
    // The type index of an item for its type attribute and date-time name.
    int32_t typeIndexOf(WriteItem& item) const;

    MessageInfo* messageInfo;
    const XMLDictionaryInfo* descriptor;
    const FIMessageTree* messageTree;
    std::unique_ptr<XMLPrinter> printer;
    std::unique_ptr<TextBufferWriter> textWriter;
    std::unique_ptr<XMLTextOutput> output;  // all text of a write, into textWriter
    DataCnv converter;
    bool namespacesOn;
    std::deque<XMLPrefixManager*> prefixManagers;  // owned
    XMLPrefixManager* prefixManager;               // the back of prefixManagers
    bool subTree;
    int32_t xsiTypePolicy;
    bool inAttributeValue;  // values go into an attribute value, not content
    std::unique_ptr<AttributeNames> attributeNames;  // of the start tag being written
    // While an element's own value is written: the run of its start tag,
    // which content value texts join (null: they go to the text writer).
    XMLTextRun* contentRun = nullptr;
    // While a list item is written: the list element, whose item texts are
    // checked as they are appended (null: no item is being written).
    WriteItem* listItemOf = nullptr;
    // The frames childrenType walks up, kept from call to call.
    std::vector<const WalkFrame*> readerChain;
    // The types a lookup of readerOf entered, kept from call to call.
    std::vector<int32_t> lookupTypes;
    // The names isName found good, each in the slot its address picks.
    static constexpr size_t kKnownNames = 64;
    const unsigned short* knownNames[kKnownNames] = {};
    void forgetNames()
    {
        for (const unsigned short*& known : knownNames) known = nullptr;
    }
    Clock clock;
};

#endif
