// The XML handler: what the XML parser's scanner calls for everything it
// reads, turned into the host's parse events.
//
// The worker (xmlworker.h) creates one handler at its first initializeParse
// and keeps it for every message it parses. The scanner (Xerces-C's
// DTD-grammar scanner, driven progressively by the worker) calls the
// low-level document, error, entity and DOCTYPE callbacks below; the handler
// keeps a stack of parse items (parseitem.h), one per open element, gathers
// character data until an element's value is complete, looks each element
// and attribute up in the current XML descriptor and sends the matching
// FIHandler events. Comments and processing instructions, the XML
// declaration and the DOCTYPE travel with the events as worker information
// (xmlworkerinfo.h).
//
// No exception of the handler's own leaves a callback into the scanner: the
// first failure of a document is kept and every later callback of that
// document does nothing; the worker throws it (rethrowFailure) once the
// scanner has returned. The one way out is the scanner's own: a document
// whose entity references pass the expansion bound is stopped at once
// through the scanner's fatal-error report (emitError), which unwinds the
// scanner as any not well-formed document does.
//
// Entity expansion is bounded per document: the replacement text entity
// references add (general entities in content, parameter entities in the
// internal subset, and attribute defaults, which copy text of the DTD into
// each element) may come to EXPANSION_ALLOWANCE characters, or to
// EXPANSION_FACTOR times the document's size in bytes when that is more.
// References in attribute values are expanded by the scanner itself before
// the handler sees the value: the values are charged with what they hold
// beyond the document's own size, and the worker bounds the scanner's
// memory while it expands them.
//
// The members are spread over source files by concern: set-up and document
// events (xmlhandler.cpp), elements and text (xmlhandlerelements.cpp),
// attributes (xmlhandlerattributes.cpp), element lookup
// (xmlhandlerlookup.cpp), type attributes, lists and unions
// (xmlhandlertypes.cpp) and text conversion (xmlhandlerconvert.cpp).
// One worker and thread; no locks.
#ifndef XMLHANDLER_H
#define XMLHANDLER_H

#include "datacnv.h"
#include "parseitem.h"
#include "pwfdata.h"
#include "vornlog.h"
#include "vornwstring.h"
#include "workerinfo.h"
#include "xmldictionaryinfo.h"

#include <xercesc/framework/XMLDocumentHandler.hpp>
#include <xercesc/framework/XMLEntityHandler.hpp>
#include <xercesc/framework/XMLErrorReporter.hpp>
#include <xercesc/util/RefVectorOf.hpp>
#include <xercesc/validators/DTD/DocTypeHandler.hpp>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

XERCES_CPP_NAMESPACE_BEGIN
class ContentSpecNode;
class InputSource;
class MemoryManager;
class XMLScanner;
class XMLAttr;
class XMLReader;
XERCES_CPP_NAMESPACE_END

class BitstreamBuffer;
class FIHandler;
class MessageInfo;
class ParseItemFactory;
class XMLDictionaryInfo;

// A debug entry and exit record around a handler callback, written when
// active (level 4 and above, as the handler read it for the document; the
// exit also when the callback fails).
class XMLHandlerDebugScope {
public:
    XMLHandlerDebugScope(const VornLogSource* source, const char* function, bool active)
        : iSource(source), iFunction(function), iActive(active)
    {
        if (__builtin_expect(iActive, false))
            VornLog::FastDebugEntryItem(iSource, iFunction, true) << VornLog::FastItem::end;
    }
    ~XMLHandlerDebugScope()
    {
        if (__builtin_expect(iActive, false))
            VornLog::FastDebugExitItem(iSource, iFunction, true) << VornLog::FastItem::end;
    }
    XMLHandlerDebugScope(const XMLHandlerDebugScope&) = delete;
    XMLHandlerDebugScope& operator=(const XMLHandlerDebugScope&) = delete;

private:
    const VornLogSource* iSource;
    const char* iFunction;
    bool iActive;
};

// Xerces-C's XMLCh is char16_t, ours unsigned short: the one place the
// pointers change type.
inline const XMLCh* toXMLCh(const unsigned short* text) { return reinterpret_cast<const XMLCh*>(text); }
inline const unsigned short* fromXMLCh(const XMLCh* text) { return reinterpret_cast<const unsigned short*>(text); }

// Whether the terminated text (null: the empty text) is exactly literal, as
// a comparison with a string of the literal's units finds; read no further
// than the first unit that differs.
template <size_t N>
inline bool isLiteral(const unsigned short* text, const char16_t (&literal)[N])
{
    if (!text) return N == 1;
    for (size_t i = 0; i < N; ++i)
        if (text[i] != static_cast<unsigned short>(literal[i])) return false;
    return true;
}

class XMLHandler : public xercesc::XMLDocumentHandler,
                   public xercesc::XMLErrorReporter,
                   public xercesc::XMLEntityHandler,
                   public xercesc::DocTypeHandler,
                   public VornOwnedLogSource {
public:
    // Capacity of the buffer a namespace name is fetched into from the
    // scanner.
    static const unsigned int DEFAULT_XMLBUFFER_CAPACITY = 255;
    // Modulus of the worker's URI string pool.
    static const unsigned int DEFAULT_XMLSTRINGPOOL_MODULUS = 109;
    // The entity expansion bound (the amplification bound of libxml2):
    // entity references may add this many characters to any document...
    static constexpr uint64_t EXPANSION_ALLOWANCE = 1000000;
    // ...or this many times the document's size in bytes, when that is more.
    static constexpr uint64_t EXPANSION_FACTOR = 5;
    // The characters entity references may add to a document of that many
    // bytes.
    static uint64_t expansionLimit(uint64_t documentBytes);
    // What the trace getters give when there is nothing to name.
    static const VornWstring nullString;
    // True when KORV_IGNORE_XSI_TYPE was defined (any value) when the
    // library was loaded: type attributes are then not interpreted.
    static const bool _ignore_xsi_type;

    // A handler tracing under owner, for messages with the identifier
    // messageId; sub-tree mode when info's "subTreeBitStream" is above 0.
    // memoryManager (namespace buffers, resolved entity sources) and factory
    // (the worker's item pool) are not owned and must outlive the handler.
    XMLHandler(const VornNamedLogSource* owner, int32_t messageId, MessageInfo* info,
               xercesc::MemoryManager* memoryManager, ParseItemFactory* factory);
    // Hands the items still open back to the pool (or deletes them).
    ~XMLHandler() override;

    // --- set-up, called by the worker ---
    // The host's sink; until one is set (or after null) the events go
    // nowhere, so that a parse without a sink cannot crash.
    void setFIHandler(FIHandler* sink);
    FIHandler* getFIHandler() const;
    // The current descriptor (null: none); not owned.
    void setXMLWireFormatDescriptor(const XMLDictionaryInfo* descriptor)
    {
        xmlDictionary = descriptor;
        forgetLookups();
    }
    const XMLDictionaryInfo* getXMLWireFormatDescriptor() const { return xmlDictionary; }
    // Gives the converter the current message set's date-time settings;
    // nothing without a descriptor.
    void SetDateTimeProperties();
    // Namespaces on exactly when the current descriptor asks for them;
    // without a descriptor the switch keeps its value.
    void setNamespaceInfo();
    // Only traced: the scanner reads the bytes through the worker's input
    // source.
    void setBuffer(const BitstreamBuffer* buffer, int32_t ccsid, EEndian endian, int32_t bomLength);
    // Throws the first failure of the current document and forgets it;
    // nothing when there is none. The worker calls it after every scanFirst
    // and scanNext.
    void rethrowFailure();
    struct KeptFailure;  // a kept failure, a copy of the exception's own type
    // Whether a failure is being kept.
    bool hasFailure() const { return failed; }
    // Empties the item stack (back to the pool) and forgets a kept failure,
    // so that the next document starts afresh after an abandoned scan; the
    // next document has documentBytes bytes, which set its expansion bound.
    void resetForDocument(uint64_t documentBytes);
    // Throws the failure of a document whose entity references passed the
    // expansion bound (0xC00013FD), as raised in function.
    [[noreturn]] void throwExpansionLimit(const char* function);
    // Whether trace (level 3) and debug (level 4) records are written: the
    // log filter as read at construction and at the start of each document,
    // so that the callbacks do not ask for it every time. Both are expected
    // off: the record-writing branches are then laid out away from the hot
    // code, which keeps each callback's instructions in fewer cache lines.
    bool traceOn() const { return __builtin_expect(traceActive, false); }
    bool debugOn() const { return __builtin_expect(debugActive, false); }
    // The innermost open item, or null.
    const ParseItem* topItem() const { return itemStack.empty() ? nullptr : itemStack.back(); }

    // Attaches the pending prefix (comments and processing instructions) to
    // info, creating an XMLWorkerInfo when info is empty; nothing when no
    // prefix is pending.
    void assignPrefix(WorkerInfoPtr& info);

    // --- document handler ---
    void docCharacters(const XMLCh* const chars, const XMLSize_t length, const bool cdataSection) override;
    void docComment(const XMLCh* const comment) override;
    void docPI(const XMLCh* const target, const XMLCh* const data) override;
    void endDocument() override;
    void endElement(const xercesc::XMLElementDecl& elemDecl, const unsigned int uriId, const bool isRoot,
                    const XMLCh* const prefixName) override;
    void endEntityReference(const xercesc::XMLEntityDecl& entDecl) override;
    void ignorableWhitespace(const XMLCh* const chars, const XMLSize_t length, const bool cdataSection) override;
    void resetDocument() override;
    void startDocument() override;
    void startElement(const xercesc::XMLElementDecl& elemDecl, const unsigned int uriId,
                      const XMLCh* const prefixName, const xercesc::RefVectorOf<xercesc::XMLAttr>& attrList,
                      const XMLSize_t attrCount, const bool isEmpty, const bool isRoot) override;
    void startEntityReference(const xercesc::XMLEntityDecl& entDecl) override;
    void XMLDecl(const XMLCh* const versionStr, const XMLCh* const encodingStr, const XMLCh* const standaloneStr,
                 const XMLCh* const autoEncodingStr) override;

    // --- error reporter: every report, warnings included, fails the document
    // with 0xC00013FD ---
    void error(const unsigned int errCode, const XMLCh* const errDomain, const ErrTypes type,
               const XMLCh* const errorText, const XMLCh* const systemId, const XMLCh* const publicId,
               const XMLFileLoc lineNum, const XMLFileLoc colNum) override;
    void resetErrors() override;

    // --- entity handler: nothing outside the document is ever read ---
    void endInputSource(const xercesc::InputSource& inputSource) override;
    // True, buffer unchanged.
    bool expandSystemId(const XMLCh* const systemId, xercesc::XMLBuffer& toFill) override;
    void resetEntities() override;
    // An empty source (never null): external entities and an external DTD
    // subset read as empty. The scanner owns the source.
    xercesc::InputSource* resolveEntity(xercesc::XMLResourceIdentifier* resourceIdentifier) override;
    void startInputSource(const xercesc::InputSource& inputSource) override;

    // --- DOCTYPE handler: the internal subset is rebuilt as text ---
    void attDef(const xercesc::DTDElementDecl& elemDecl, const xercesc::DTDAttDef& attDef,
                const bool ignoring) override;
    void doctypeComment(const XMLCh* const comment) override;
    void doctypeDecl(const xercesc::DTDElementDecl& elemDecl, const XMLCh* const publicId,
                     const XMLCh* const systemId, const bool hasIntSubset, const bool hasExtSubset) override;
    void doctypePI(const XMLCh* const target, const XMLCh* const data) override;
    void doctypeWhitespace(const XMLCh* const chars, const XMLSize_t length) override;
    void elementDecl(const xercesc::DTDElementDecl& decl, const bool isIgnored) override;
    void endAttList(const xercesc::DTDElementDecl& elemDecl) override;
    void endIntSubset() override;
    void endExtSubset() override;
    void entityDecl(const xercesc::DTDEntityDecl& entityDecl, const bool isPEDecl, const bool isIgnored) override;
    void resetDocType() override;
    void notationDecl(const xercesc::XMLNotationDecl& notDecl, const bool isIgnored) override;
    void startAttList(const xercesc::DTDElementDecl& elemDecl) override;
    void startIntSubset() override;
    void startExtSubset() override;
    void TextDecl(const XMLCh* const versionStr, const XMLCh* const encodingStr) override;

    // --- elements, text and attributes ---
    // Finds the definition of a start element, pushes its item and sends its
    // start event. name is the local name with namespaces on, else the
    // qualified name; uri is empty for none. decl and uriId are the
    // scanner's element declaration and URI number the name and uri were
    // taken from (null decl: the lookup is not kept).
    void processElement(const unsigned short* name, const VornWstring& uri,
                        const xercesc::RefVectorOf<xercesc::XMLAttr>& attrs, unsigned int attrCount, bool isEmpty,
                        const xercesc::XMLElementDecl* decl = nullptr, unsigned int uriId = 0);
    // One attribute of the element on top of the stack.
    void processAttribute(const xercesc::XMLAttr* attr);
    // Flushes the gathered character data as the top item's value, or drops
    // it; endOfContent when the top item's content ended (an element starts
    // or ends). The gathered text is empty afterwards.
    void resetDocCharacters(bool endOfContent);
    // The namespace text of a URI identifier of the scanner ("EMPTY" and
    // none give the empty text). The reference stays valid until the next
    // document starts: parse items keep it for as long as they are open.
    const VornWstring& namespaceOf(unsigned int uriId) const
    {
        if (uriId < namespaceByUri.size() && namespaceByUri[uriId]) return namespaceByUri[uriId]->text;
        return makeNamespace(uriId).text;
    }
    void getNamespace(unsigned int uriId, VornWstring& uri) const { uri = namespaceOf(uriId); }

    // --- element lookup, type attributes, lists, unions, text conversion ---
    // (definitions in xmlhandlerlookup.cpp, xmlhandlertypes.cpp and
    // xmlhandlerconvert.cpp)

    // The type index convertStringToData takes to mean "the item's own
    // value type" (type row 0 is a real row, so 0 cannot say that).
    static const int32_t ITEM_OWN_TYPE = -1;

    // Element lookup. typeIndex: the type of the enclosing item (-1 none).
    // True with where and index of the definition; false with -1 and -1.
    // attrs: the start element's attributes, of which the scanner's first
    // attrCount belong to this element (the vector is reused).
    bool getDefFromXMLStartElement(int32_t typeIndex, const unsigned short* name, const VornWstring& uri,
                                   const xercesc::RefVectorOf<xercesc::XMLAttr>& attrs, unsigned int attrCount,
                                   EWhereDefined& where, int32_t& index);
    // Whether the start element matches the message (element) row tagIndex;
    // false for a negative tagIndex (a member without an element).
    bool matchMessageDefAgainstXMLStartElement(int32_t tagIndex, const unsigned short* name, const VornWstring& uri,
                                               const xercesc::RefVectorOf<xercesc::XMLAttr>& attrs,
                                               unsigned int attrCount);
    // The type-member row of the attribute member name/uri of the type, or
    // -1.
    int32_t getTypeMemberIndexFromXMLAttributeName(int32_t typeIndex, const unsigned short* name,
                                                   const VornWstring& uri) const;
    // The type-member row that should receive the item's next text content,
    // or -1.
    int32_t getNextSimpleTypeMemberIndex(const ParseItem* item);
    // Records a type-member child's row in its parent item.
    void setLastSimpleChildMemberIndex(ParseItem* child) const;
    // Whether the attribute is set aside before any lookup (namespace
    // declarations, schema locations).
    bool ignoreAttribute(const unsigned short* localName, const VornWstring& uri) const;
    // Trace labels for error inserts; nullString when there is nothing.
    const VornWstring& traceGetMsg();
    VornWstring traceGetCurXMLElement();
    VornWstring traceGetMsgSet();
    const VornWstring& traceGetElementName(int32_t id);

    // Type attributes: the type row named by an xsi:type value, -1 when
    // none, -2 when the lookup reports an error.
    int getTypeIndexFromXsiTypeAttribute(VornWstring& value);
    // The qualified name with its prefix replaced by the namespace text and
    // a colon, or the local name alone.
    VornWstring resolveXsiTypePrefix(const unsigned short* qname);
    // Lists and unions: send the data events of a list or union value.
    // listType: the list whose items are being resolved, or -1.
    void resolveListType(ParseItem* item, const VornBufferedWstring<16>& text, int32_t listType);
    bool resolveUnionType(ParseItem* item, const VornBufferedWstring<16>& text, int32_t listType, bool checkOnly);
    int32_t getNextUnionMemberIndex(const ParseItem* item, std::vector<int32_t>& stack);
    void parseList(const VornBufferedWstring<16>& text, std::vector<VornBufferedWstring<16>>& items);
    bool resolveUnionOfList(ParseItem* item, const VornBufferedWstring<16>& text, int32_t listType);

    // Text conversion. text: length units, not necessarily terminated (the
    // null-text and boolean comparisons cover exactly those units). item may be null
    // (a string value). typeIndex: a type row whose logical type applies, or
    // ITEM_OWN_TYPE. Recoverable failures arrive as 0xC000151C.
    PWFData convertStringToData(const unsigned short* text, int32_t length, ParseItem* item, int32_t typeIndex);
    // The same for a whole string; a string value shares its storage, so
    // that a long text is not copied.
    PWFData convertStringToData(const VornWstring& text, ParseItem* item, int32_t typeIndex);

private:
    // The namespaces the handler recognises by their text.
    enum NamespaceKind : unsigned char { OTHER_NAMESPACE, XMLNS_NAMESPACE, XSI_NAMESPACE };
    struct KnownNamespace {
        VornWstring text;
        NamespaceKind kind = OTHER_NAMESPACE;
    };
    // namespaceOf's first meeting with a URI number.
    const KnownNamespace& makeNamespace(unsigned int uriId) const;
    NamespaceKind namespaceKindOf(unsigned int uriId) const
    {
        if (uriId < namespaceByUri.size() && namespaceByUri[uriId]) return namespaceByUri[uriId]->kind;
        return makeNamespace(uriId).kind;
    }
    // ignoreAttribute for a namespace of that kind.
    bool ignoreAttribute(const unsigned short* localName, const VornWstring& uri, NamespaceKind kind) const;
    // getDefFromXMLStartElement through the definitions kept for this
    // document (see knownDefinitions).
    void findDefinition(int32_t typeIndex, const xercesc::XMLElementDecl* decl, unsigned int uriId,
                        const unsigned short* name, const VornWstring& uri,
                        const xercesc::RefVectorOf<xercesc::XMLAttr>& attrs, unsigned int attrCount,
                        EWhereDefined& where, int32_t& index);
    // getDefFromXMLStartElement and getTypeMemberIndexFromXMLAttributeName
    // with the types the search has entered: a type is searched once, so a
    // type that contains itself ends the search instead of the stack.
    bool findStartElementDef(int32_t typeIndex, const unsigned short* name, const VornWstring& uri,
                             const xercesc::RefVectorOf<xercesc::XMLAttr>& attrs, unsigned int attrCount,
                             EWhereDefined& where, int32_t& index, std::vector<int32_t>& enteredTypes);
    // The start element being looked up, as the model's lookups ask about
    // it (xmlhandlerlookup.cpp).
    class StartElementSeen;
    int32_t findAttributeMember(int32_t typeIndex, const unsigned short* name, const VornWstring& uri,
                                std::vector<int32_t>& enteredTypes) const;
    // getTypeMemberIndexFromXMLAttributeName through the answers kept for
    // this document (see knownAttributes); uriId is the scanner's URI
    // number uri was taken from.
    int32_t attributeMember(int32_t typeIndex, const unsigned short* name, int32_t length, unsigned int uriId,
                            const VornWstring& uri);
    // Forgets the kept lookups (a document starts, the descriptor changes).
    void forgetLookups();
    // Both convertStringToData forms: whole, when not null, is the string
    // text and length stand for.
    PWFData convertText(const unsigned short* text, int32_t length, const VornWstring* whole, ParseItem* item,
                        int32_t typeIndex);
    // Whether one of the element's first attrCount attributes is the ID
    // attribute idName (in namespace row idNamespace, -1 none) with idValue.
    bool hasIdAttribute(const VornWstring& idName, int32_t idNamespace, const VornWstring& idValue,
                        const xercesc::RefVectorOf<xercesc::XMLAttr>& attrs, unsigned int attrCount) const;
    // The local name and namespace text of a qualified name resolved as an
    // attribute name by the scanner (an unprefixed name has no namespace).
    void resolveQName(const unsigned short* qname, VornWstring& localName, VornWstring& uri);
    // A pool item for one list item of item, whose type is itemType; the
    // caller gives it back.
    ParseItem* listItemChild(const ParseItem* item, int32_t itemType);

    // --- end of lookups ---

private:
    XMLHandler(const XMLHandler&) = delete;
    XMLHandler& operator=(const XMLHandler&) = delete;
    // sets namespacesOn, xmlScanner, documentSource, startStructIndex and reads itemStack
    friend class XMLWorker;

    // Keeps the first failure of the document (the current exception);
    // later ones are dropped.
    void keepFailure();
    // Keeps a copy of the current exception, of its own type.
    void keepCurrentException();
    // Charges length characters of replacement text to the document. Past
    // the bound the document fails and the scan stops: false (when the
    // scanner did not stop it at once, the callback must return).
    bool chargeExpansion(uint64_t length, const char* function);
    // Charges the parameter entity the scanner is reading, once per
    // expansion, with its replacement text; true when the document goes on
    // (as chargeExpansion).
    bool chargeCurrentEntity(const char* function);
    // Hands an item back to the pool (at most 64 kept) or deletes it.
    void returnToPool(ParseItem* item);
    // Pops the top item and hands it back.
    void popItem();
    // Puts a new item on the stack; when the stack cannot grow (no memory),
    // the item goes back to the pool. Returns the item.
    ParseItem* pushItem(ParseItem* item);
    // Element and text bodies, run under the callbacks' guards.
    void doStartElement(const xercesc::XMLElementDecl& elemDecl, unsigned int uriId,
                        const xercesc::RefVectorOf<xercesc::XMLAttr>& attrList, XMLSize_t attrCount, bool isEmpty,
                        bool isRoot);
    void doEndElement(bool isRoot);
    // Saves the top-level message item's end values for endDocument.
    void saveTopLevel(const ParseItem* item);
    // Starts the markup of a comment or processing instruction in the
    // prefix; its trace record names the callback (function).
    void startPrefixMarkup(const VornWstring& opening, const char* function);
    // The current descriptor's getItemTypeIndex and isUnion of a type row,
    // from its facts when it has them.
    int32_t listItemTypeOf(int32_t type) const
    {
        const XMLTypeFacts* facts = xmlDictionary->getRowFacts().type(type);
        return facts ? facts->listItemType : xmlDictionary->getItemTypeIndex(type);
    }
    bool isUnionType(int32_t type) const
    {
        const XMLTypeFacts* facts = xmlDictionary->getRowFacts().type(type);
        return facts ? facts->isUnion : xmlDictionary->isUnion(type);
    }
    // The element row of an item (-1 when it has none) and its member row.
    int32_t tagIndexOf(const ParseItem* item) const;
    static int32_t memberIndexOf(const ParseItem* item);
    // Whether the attribute namespace matches a dictionary namespace index.
    bool namespaceMatches(int32_t namespaceIndex, const VornWstring& uri) const;
    // Sends one attribute as an element of its own (member or global).
    void sendAttributeElement(ParseItem& item, const unsigned short* value, int32_t length);
    // Whether a system literal holds only characters XML allows; otherwise
    // the document fails with the XML library's "invalid character" report
    // (or its report of a lone surrogate), which stops the scan.
    bool systemLiteralAllowed(const XMLCh* literal);
    // Surrogates. The scanner pairs them itself, but lets a lone leading
    // one through at the end of an attribute value, entity value, attribute
    // default or processing instruction and before a reference (a leading
    // surrogate, a reference and a trailing surrogate pass as a pair), and
    // does not look at system literals at all. What it lets through is
    // checked where it arrives, and the document fails with the scanner's
    // own report, which stops the scan.
    static bool isSurrogate(XMLCh unit) { return static_cast<char16_t>(unit - 0xD800) < 0x800; }
    static bool isLeadingSurrogate(XMLCh unit) { return (unit & 0xFC00) == 0xD800; }
    static bool isTrailingSurrogate(XMLCh unit) { return (unit & 0xFC00) == 0xDC00; }
    // The length of a terminated text (0 for null), and in lone its first
    // surrogate that is not half of a pair (0 when there is none): one pass
    // where the length alone would take one.
    static XMLSize_t lengthAndLoneSurrogate(const XMLCh* text, XMLCh& lone)
    {
        lone = 0;
        if (!text) return 0;
        const XMLCh* p = text;
        for (XMLCh unit; (unit = *p) != 0; ++p) {
            if (!isSurrogate(unit)) continue;
            if (isLeadingSurrogate(unit) && isTrailingSurrogate(p[1])) {
                ++p;
                continue;
            }
            if (!lone) lone = unit;
        }
        return static_cast<XMLSize_t>(p - text);
    }
    // Fails the document with the scanner's report of a lone surrogate:
    // 223 "leading surrogate character is not followed by a legal second
    // character" or 252 "unexpected trailing surrogate character".
    void reportLoneSurrogate(XMLCh unit);
    // Whether every surrogate of a terminated text is half of a pair;
    // otherwise reported.
    bool surrogatesPaired(const XMLCh* text)
    {
        XMLCh lone;
        lengthAndLoneSurrogate(text, lone);
        if (!lone) return true;
        reportLoneSurrogate(lone);
        return false;
    }
    // Whether the last text the scanner sent did not end in a leading
    // surrogate; otherwise reported. The scanner sends its text up to each
    // reference and forgets at each entity boundary that a leading surrogate
    // came last, so a text that ends in one is checked by what comes next:
    // only the next text, beginning with the trailing surrogate, pairs it
    // (a long text the scanner sent in parts); an entity boundary does not.
    bool lastTextPaired()
    {
        if (!textEndsInLeadingSurrogate || failed) return true;
        textEndsInLeadingSurrogate = false;
        reportLoneSurrogate(0xD800);
        return false;
    }
    // Appends the DTD identifiers (PUBLIC/SYSTEM) of an external entity
    // (systemAfterPublic) or a notation to the internal subset.
    void appendIdentifiers(const XMLCh* publicId, const XMLCh* systemId, bool systemAfterPublic);
    void appendIdentifier(const XMLCh* identifier);
    // Appends a quoted literal, quoted so that it reads back the same.
    void appendLiteral(const XMLCh* value, bool entityValue);
    // Appends the content model of an element declaration, so that it reads
    // back to the same declaration: the parser's text, or, where that lost a
    // name's leading colon, the declaration's own names in the parser's
    // format.
    void appendContentModel(const xercesc::DTDElementDecl& decl);
    // Whether a name of the content model with these leaves may have begun
    // with a colon: one without a prefix whose colon-led form the scanner
    // has met in this document.
    bool mayHaveLostColon(const std::vector<const xercesc::ContentSpecNode*>& leaves) const;
    // The characters of the entity the scanner reads, from at least the
    // start of the declaration it just read up to the scanner's position:
    // length units, in the entity's value or in buffer. Null when they
    // cannot be had.
    const XMLCh* textToScanner(std::u16string& buffer, size_t& length);

    FIHandler* fiHandler;                       // not owned; a sink that drops every event until set
    std::vector<ParseItem*> itemStack;          // bottom: document root; top: innermost open element
    int32_t messageId;                          // set to the top-level message's tag id at its start
    MessageInfo* messageInfo;                   // not owned
    WorkerInfoPtr startMessageInfo;             // the XMLStartMsgInfo sent with startMessage
    WorkerInfoPtr endMessageInfo;               // always empty
    const XMLDictionaryInfo* xmlDictionary;     // current descriptor; not owned
    DataCnv dataCnv;
    bool namespacesOn;
    bool subTreeMode;                           // "subTreeBitStream" > 0 at construction
    int32_t startStructIndex;                   // type member a sub-tree starts at; -1 none
    xercesc::MemoryManager* memoryManager;      // not owned
    ParseItemFactory* parseItemFactory;         // not owned
    VornBufferedWstring<16> characters;         // character data since the last flush
    xercesc::XMLScanner* xmlScanner;            // not owned; set by the worker
    int32_t topWhereDefined;                    // saved when the top-level message ends
    int32_t topTagId;
    VornBufferedWstring<16> topName;
    VornBufferedWstring<16> topNamespace;
    WorkerInfoPtr topEndInfo;
    bool prefixPending;                         // prefixText waits to be attached
    VornBufferedWstring<16> prefixText;         // comments and processing instructions as markup
    VornBufferedWstring<16> internalSubset;     // the rebuilt DTD internal subset
    const xercesc::InputSource* documentSource;  // the worker's source of this document; not owned
    std::u16string declaredEncoding;            // the encoding this document's XML declaration names
    // A second reader of this document's characters, made as the scanner
    // made its own; it follows the scanner through the internal subset
    // (textToScanner) and goes at its end.
    std::unique_ptr<xercesc::XMLReader> subsetReader;
    bool topLevelSaved;                         // topWhereDefined... belong to this document
    mutable std::vector<int32_t> lookupTypes;         // types a lookup entered, reused
    std::vector<int32_t> attributeLookupTypes;        // the same for the element phase's attribute search
    // A start element's definition depends on the enclosing type, its name
    // and its namespace only, unless the lookup read the element's
    // attributes (an ID attribute) or ran at message level (which sends
    // events): the other answers are kept for the rest of the document, by
    // the scanner's element declaration (one per qualified name, kept by the
    // scanner for the whole document) and URI number, which give the name
    // and the namespace. Attribute members depend on the type, the name and
    // the namespace only: they are kept by the name's units (the scanner
    // reuses its attribute names) and the URI number. Both tables are
    // direct-mapped: a slot holds the last answer whose key falls there,
    // so they never grow. A slot counts for the document whose generation
    // it carries: a new document or descriptor starts a new generation
    // (forgetLookups). Not used while debug records are written, which
    // the lookups write.
    static const size_t KNOWN_DEFINITIONS = 256;  // a power of two
    static const size_t KNOWN_ATTRIBUTES = 64;    // a power of two
    static const size_t KEPT_NAME_UNITS = 24;     // longer attribute names are not kept
    struct KnownDefinition {
        uint32_t generation = 0;
        unsigned int uriId = 0;
        const xercesc::XMLElementDecl* decl = nullptr;
        int32_t type = 0;
        EWhereDefined where = WHERE_NOT_FOUND;
        int32_t index = -1;
    };
    struct KnownAttribute {
        uint32_t generation = 0;
        unsigned int uriId = 0;
        int32_t type = 0;
        uint32_t length = 0;
        int32_t row = -1;
        unsigned short name[KEPT_NAME_UNITS] = {};
    };
    KnownDefinition knownDefinitions[KNOWN_DEFINITIONS];
    KnownAttribute knownAttributes[KNOWN_ATTRIBUTES];
    uint32_t lookupGeneration = 1;              // never 0, which no slot counts for
    mutable bool lookupKeepable;                // the running lookup's answer may be kept
    std::vector<int32_t> simpleWalkTypes;             // types getNextSimpleTypeMemberIndex entered, reused
    mutable std::deque<KnownNamespace> namespaceTexts;  // by URI number, this document's; grows at the end only
    mutable std::vector<const KnownNamespace*> namespaceByUri;  // null: not made yet
    uint64_t documentBytes;                     // the size of this document
    uint64_t expansionBound;                    // characters entity references may add to this document
    uint64_t expandedCharacters;                // characters they added so far
    uint64_t attributeCharacters;               // characters of the values given in this document's start tags
    XMLSize_t chargedReader;                    // the last entity reader charged (numbers only grow)
    bool failed;                                // a failure of this document is kept
    bool textEndsInLeadingSurrogate;            // the last text the scanner sent did (docCharacters)
    bool traceActive;                           // the log filter, read per document (traceOn, debugOn)
    bool debugActive;
    std::unique_ptr<KeptFailure> failure;       // the first one (null only when it could not be kept)
};

#endif
