// The XML handler's set-up, document events, prolog markup (comments,
// processing instructions, declaration, DOCTYPE and internal subset),
// entity resolution and error reports.
#include "xmlhandler.h"

#include "droppinghandler.h"
#include "fihandler.h"
#include "messageinfo.h"
#include "xmlconstants.h"
#include "xmldictionaryinfo.h"
#include "xmlhotpath.h"
#include "xmlmessages.h"
#include "xmlworkerinfo.h"
#include "vornthrow.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/framework/XMLEntityDecl.hpp>
#include <xercesc/framework/XMLNotationDecl.hpp>
#include <xercesc/framework/XMLValidator.hpp>
#include <xercesc/internal/ReaderMgr.hpp>
#include <xercesc/internal/XMLReader.hpp>
#include <xercesc/internal/XMLScanner.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/QName.hpp>
#include <xercesc/util/RuntimeException.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <xercesc/validators/common/ContentSpecNode.hpp>
#include <xercesc/validators/common/Grammar.hpp>
#include <xercesc/validators/DTD/DTDAttDef.hpp>
#include <xercesc/validators/DTD/DTDElementDecl.hpp>
#include <xercesc/validators/DTD/DTDEntityDecl.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <stdexcept>

namespace {

const char* const kSourceFile = "rur/pwf/xml/xmlhandler";
constexpr VornLog::FastItem::MagicInsert* end = VornLog::FastItem::end;

const VornWstring kCommentOpen = convertString(L"<!--");
const VornWstring kCommentClose = convertString(L"-->");
const VornWstring kPIOpen = convertString(L"<?");
const VornWstring kPIClose = convertString(L"?>");
const VornWstring kElementDecl = convertString(L"<!ELEMENT");
const VornWstring kNotationDecl = convertString(L"<!NOTATION");
const VornWstring kAttListDecl = convertString(L"<!ATTLIST");
const VornWstring kEntityDecl = convertString(L"<!ENTITY");
const VornWstring kSpace = convertString(L" ");
const VornWstring kOpenParen = convertString(L"(");
const VornWstring kBar = convertString(L"|");
const VornWstring kCloseParen = convertString(L")");
const VornWstring kQuote = convertString(L"\"");
const VornWstring kApostrophe = convertString(L"'");
const VornWstring kClose = convertString(L">");
const VornWstring kPercent = convertString(L"%");
const unsigned short kSubTreeBitStream[] = {'s', 'u', 'b', 'T', 'r', 'e', 'e', 'B', 'i', 't', 'S', 't', 'r', 'e',
                                            'a', 'm', 0};
const XMLByte kNoBytes[1] = {0};


inline bool hasText(const XMLCh* text) { return text && *text; }

inline void append(VornWstring& to, const XMLCh* text)
{
    if (text) to.appendInternal(fromXMLCh(text), VornWstring::stringLength(fromXMLCh(text)), 0);
}

inline void appendUnits(VornWstring& to, const unsigned short* text, unsigned int length)
{
    to.appendInternal(text, length, 0);
}

inline void appendUnit(VornWstring& to, unsigned short unit) { to.appendInternal(&unit, 1, 0); }

// Appends the decimal character reference of unit.
void appendCharRef(VornWstring& to, unsigned short unit)
{
    char digits[16];
    const int n = std::snprintf(digits, sizeof digits, "&#%u;", static_cast<unsigned>(unit));
    for (int i = 0; i < n; ++i) appendUnit(to, static_cast<unsigned short>(digits[i]));
}

// A character XML 1.1 takes only as a reference or reads as a line end;
// tab, line feed and carriage return are the literals' own business.
bool referencedInXml11(unsigned short c)
{
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || (c >= 0x7F && c <= 0x9F) || c == 0x2028;
}

bool isNameStart(unsigned short c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0xC0;
}

bool isNameChar(unsigned short c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 0xB7;
}

// Whether text[i] ('&') starts a general entity reference "&Name;".
bool startsEntityReference(const unsigned short* text, unsigned int i)
{
    unsigned int j = i + 1;
    if (!isNameStart(text[j])) return false;
    while (isNameChar(text[j])) ++j;
    return text[j] == ';';
}

XMLStartMsgInfo* startInfoOf(const WorkerInfoPtr& info) { return static_cast<XMLStartMsgInfo*>(info.get()); }



}  // namespace

const VornWstring XMLHandler::nullString;
const bool XMLHandler::_ignore_xsi_type = std::getenv("KORV_IGNORE_XSI_TYPE") != nullptr;

XMLHandler::XMLHandler(const VornNamedLogSource* owner, int32_t msgId, MessageInfo* info,
                       xercesc::MemoryManager* manager, ParseItemFactory* factory)
    : VornOwnedLogSource(owner),
      fiHandler(&droppingHandler()),
      messageId(msgId),
      messageInfo(info),
      startMessageInfo(new XMLStartMsgInfo),
      xmlDictionary(nullptr),
      dataCnv(1200, ENDIAN_LITTLE, static_cast<EFloatFmt>(1), 53, nullptr, false, nullptr, 0, true, 12, false,
              static_cast<EMessageStandard>(0), nullptr),
      namespacesOn(false),
      subTreeMode(info && info->getPropertyAsInteger(kSubTreeBitStream) > 0),
      startStructIndex(-1),
      memoryManager(manager),
      parseItemFactory(factory),
      xmlScanner(nullptr),
      topWhereDefined(-1),
      topTagId(-1),
      prefixPending(false),
      documentSource(nullptr),
      topLevelSaved(false),
      lookupKeepable(false),
      documentBytes(0),
      expansionBound(expansionLimit(0)),
      expandedCharacters(0),
      attributeCharacters(0),
      chargedReader(0),
      failed(false),
      textEndsInLeadingSurrogate(false),
      traceActive(VornLog::isActive(VornLog::Trace)),
      debugActive(VornLog::isActive(VornLog::DebugEntry))
{
}

XMLHandler::~XMLHandler()
{
    while (!itemStack.empty()) popItem();
}

void XMLHandler::setFIHandler(FIHandler* sink) { fiHandler = sink ? sink : &droppingHandler(); }

FIHandler* XMLHandler::getFIHandler() const { return fiHandler == &droppingHandler() ? nullptr : fiHandler; }

void XMLHandler::SetDateTimeProperties()
{
    if (!xmlDictionary) return;
    const prf_XML_MSET_DEFINITION& set = xmlDictionary->getXMLMsgSetDefinition();
    dataCnv.setDateTimeProperties(set.centuryWindow, set.defaultTimeZoneId.c_str(), set.firstDayOfWeek.c_str(),
                                  set.firstWeekOfYear, set.allowLenientDatetimes, set.preserveUTCFormat);
}

void XMLHandler::setNamespaceInfo()
{
    if (xmlDictionary) namespacesOn = xmlDictionary->namespacesEnabled();
    forgetLookups();
}

void XMLHandler::setBuffer(const BitstreamBuffer*, int32_t ccsid, EEndian endian, int32_t bomLength)
{
    // Set-up, before the document starts: the filter as it is now.
    const bool debug = VornLog::isActive(VornLog::DebugEntry);
    if (debug)
        VornLog::FastDebugEntryItem(this, "XMLHandler::setBuffer", true)
            << ccsid << static_cast<int32_t>(endian) << bomLength << end;
    if (debug) VornLog::FastDebugExitItem(this, "XMLHandler::setBuffer", true) << end;
}

// A failure kept as a copy of its own type, thrown again later.
struct XMLHandler::KeptFailure {
    virtual ~KeptFailure() {}
    [[noreturn]] virtual void rethrow() const = 0;
};

namespace {

template <class E>
struct KeptException : XMLHandler::KeptFailure {
    explicit KeptException(const E& e) : exception(e) {}
    [[noreturn]] void rethrow() const override { throw exception; }
    E exception;
};

template <class E>
XMLHandler::KeptFailure* keep(const E& e)
{
    return new KeptException<E>(e);
}

}  // namespace

// Called inside a catch block: the exception being handled is the one kept.
// Keeping it takes memory: when there is none, nothing is kept and
// rethrowFailure reports exhausted memory, so that no exception leaves the
// callback all the same.
void XMLHandler::keepFailure()
{
    if (failed) return;
    failed = true;
    try {
        keepCurrentException();
    } catch (...) {
        failure.reset();
    }
}

void XMLHandler::keepCurrentException()
{
    try {
        throw;
    } catch (const VornFatalException& e) {
        failure.reset(keep(e));
    } catch (const VornConversionException& e) {
        failure.reset(keep(e));
    } catch (const VornParserException& e) {
        failure.reset(keep(e));
    } catch (const VornRecoverableException& e) {
        failure.reset(keep(e));
    } catch (const VornException& e) {
        failure.reset(keep(e));
    } catch (const xercesc::XMLException& e) {
        // The parser's own failure, thrown again as one the worker reports
        // the same way (code, place and the code's text).
        failure.reset(keep(xercesc::RuntimeException(e.getSrcFile(), e.getSrcLine(), e.getCode())));
    } catch (const xercesc::OutOfMemoryException& e) {
        failure.reset(keep(e));
    } catch (const std::bad_alloc& e) {
        failure.reset(keep(e));
    } catch (const std::exception& e) {
        failure.reset(keep(std::runtime_error(e.what())));
    } catch (...) {
        failure.reset(keep(std::runtime_error("unknown exception in the XML handler")));
    }
}

void XMLHandler::rethrowFailure()
{
    if (!failed) return;
    std::unique_ptr<KeptFailure> kept(std::move(failure));
    failed = false;
    // Only a failure to allocate its copy leaves a failure without one.
    if (!kept) throw std::bad_alloc();
    kept->rethrow();
}

void XMLHandler::resetForDocument(uint64_t documentBytes)
{
    while (!itemStack.empty()) popItem();
    characters.clear();
    failed = false;
    textEndsInLeadingSurrogate = false;
    failure.reset();
    this->documentBytes = documentBytes;
    expansionBound = expansionLimit(documentBytes);
    expandedCharacters = 0;
    attributeCharacters = 0;
    chargedReader = 0;
    declaredEncoding.clear();
    subsetReader.reset();
    traceActive = VornLog::isActive(VornLog::Trace);
    debugActive = VornLog::isActive(VornLog::DebugEntry);
    // The records' own reads write debug records: with those on, the items
    // read the records.
    parseItemFactory->useRowFacts(!debugActive);
}

// --- entity expansion ---

uint64_t XMLHandler::expansionLimit(uint64_t documentBytes)
{
    return std::max(EXPANSION_ALLOWANCE, documentBytes * EXPANSION_FACTOR);
}

void XMLHandler::throwExpansionLimit(const char* function)
{
    xercesc::ReaderMgr::LastExtEntityInfo where;
    where.lineNumber = 0;
    where.colNumber = 0;
    if (xmlScanner) xmlScanner->getReaderMgr()->getLastExtEntityInfo(where);
    const VornWstring msg = traceGetMsg();
    const VornWstring element = traceGetCurXMLElement();
    vornThrow<VornParserException>(this, kSourceFile, __LINE__, function, "CP_XML_XERCES_PARSER_EXCEPTION",
                                   CP_XML_XERCES_PARSER_EXCEPTION, "Entity expansion limit exceeded",
                                   "Entity references may add at most 1000000 characters to a document, or 5 times "
                                   "its size in bytes when that is more",
                                   static_cast<unsigned long long>(expansionBound),
                                   static_cast<unsigned long long>(where.lineNumber),
                                   static_cast<unsigned long long>(where.colNumber), msg, element);
}

bool XMLHandler::chargeExpansion(uint64_t length, const char* function)
{
    if (failed) return false;
    expandedCharacters += length;
    if (expandedCharacters <= expansionBound) return true;
    try {
        throwExpansionLimit(function);
    } catch (...) {
        keepFailure();
    }
    // The scanner stops the document as it stops one that is not well
    // formed: its report comes back to error(), which keeps nothing more,
    // and its fatal-error exception unwinds the scan from here.
    if (xmlScanner) {
        char bound[24];
        std::snprintf(bound, sizeof bound, "%llu", static_cast<unsigned long long>(expansionBound));
        xmlScanner->emitError(xercesc::XMLErrs::EntityExpansionLimitExceeded, bound);
    }
    return false;
}

// A parameter entity's text reaches the handler as the declarations,
// comments and white space it holds; the entity is charged when the first
// of them arrives (reader numbers grow, so a reader charged before is
// known by its number).
bool XMLHandler::chargeCurrentEntity(const char* function)
{
    if (failed) return false;
    if (!xmlScanner) return true;
    const xercesc::ReaderMgr* readers = xmlScanner->getReaderMgr();
    const xercesc::XMLEntityDecl* entity = readers->getCurrentEntity();
    const xercesc::XMLReader* reader = readers->getCurrentReader();
    if (!entity || !reader || reader->getReaderNum() <= chargedReader) return true;
    chargedReader = reader->getReaderNum();
    return chargeExpansion(entity->getValueLen(), function);
}

void XMLHandler::returnToPool(ParseItem* item) { parseItemFactory->returnParseItem(item); }

XML_PARSE_HOT
ParseItem* XMLHandler::pushItem(ParseItem* item)
{
    try {
        itemStack.push_back(item);
    } catch (...) {
        returnToPool(item);
        throw;
    }
    return item;
}

XML_PARSE_HOT
void XMLHandler::popItem()
{
    ParseItem* item = itemStack.back();
    itemStack.pop_back();
    returnToPool(item);
}

XML_PARSE_HOT
void XMLHandler::assignPrefix(WorkerInfoPtr& info)
{
    if (!prefixPending) return;
    if (info.isNull()) info = new XMLWorkerInfo;
    info->setProperty(XMLWorkerInfo::PREFIX, PWFData(prefixText));
    prefixPending = false;
}

// --- document ---

// Each document gets start-message information of its own: the host keeps
// the object with the tree it built, and a later message must not change
// what an earlier tree carries.
void XMLHandler::startDocument()
{
    static const char* const function = "XMLHandler::startDocument";
    if (failed) return;
    try {
        if (traceOn()) VornLog::FastEntryItem(this, function, true) << end;
        while (!itemStack.empty()) popItem();
        namespaceByUri.clear();
        namespaceTexts.clear();
        forgetLookups();
        startMessageInfo = new XMLStartMsgInfo;
        topLevelSaved = false;
        topEndInfo = nullptr;
        ParseItem* root;
        if (subTreeMode && xmlDictionary && startStructIndex >= 0)
            root = parseItemFactory->getParseItem(owner(), nullptr, xmlDictionary, nullptr, nullString,
                                                  WHERE_TYPE_MEMBER, startStructIndex, -1, PARSE_ITEM_DOCUMENT_ROOT);
        else
            root = parseItemFactory->getParseItem(owner(), nullptr, nullptr, nullptr, nullString, 0xFFFF,
                                                  PARSE_ITEM_DOCUMENT_ROOT, -1);
        pushItem(root);
        if (traceOn()) VornLog::FastExitItem(this, function, true) << end;
    } catch (...) {
        keepFailure();
    }
}

void XMLHandler::endDocument()
{
    static const char* const function = "XMLHandler::endDocument";
    if (failed) return;
    try {
        if (traceOn()) VornLog::FastEntryItem(this, function, true) << end;
        // Off the stack, the root item is owned here, also when attaching
        // the prefix fails.
        std::unique_ptr<ParseItem> root(itemStack.back());
        itemStack.pop_back();
        // Comments and processing instructions after the root element go
        // with the root item, that is nowhere.
        assignPrefix(root->endWorkerInfo);
        root.reset();
        if (topLevelSaved) {
            if (topWhereDefined == WHERE_TYPE || topWhereDefined == WHERE_SELF_DEFINED)
                fiHandler->endMessageContent(topName.c_str(), topNamespace, topEndInfo);
            else
                fiHandler->endMessageContent(topTagId, topEndInfo);
        }
        fiHandler->endMessage(endMessageInfo);
        if (traceOn()) VornLog::FastExitItem(this, function, true) << end;
    } catch (...) {
        keepFailure();
    }
}

void XMLHandler::resetDocument() { XMLHandlerDebugScope scope(this, "XMLHandler::resetDocument", debugOn()); }

void XMLHandler::XMLDecl(const XMLCh* const versionStr, const XMLCh* const encodingStr,
                         const XMLCh* const standaloneStr, const XMLCh* const)
{
    if (failed) return;
    XMLHandlerDebugScope scope(this, "XMLHandler::XMLDecl", debugOn());
    if (!surrogatesPaired(versionStr)) return;
    try {
        // The scanner switches its reader to this encoding; a second reader
        // of the document (textToScanner) has to do the same.
        declaredEncoding = encodingStr ? encodingStr : u"";
        XMLStartMsgInfo* info = startInfoOf(startMessageInfo);
        if (hasText(versionStr)) info->setProperty(XMLStartMsgInfo::VERSION, PWFData(VornWstring(fromXMLCh(versionStr))));
        if (hasText(standaloneStr))
            info->setProperty(XMLStartMsgInfo::STANDALONE, PWFData(VornWstring(fromXMLCh(standaloneStr))));
    } catch (...) {
        keepFailure();
    }
}

void XMLHandler::startPrefixMarkup(const VornWstring& opening, const char* function)
{
    if (prefixPending) {
        if (traceOn())
            VornLog::FastTraceItem(this, function, true)
                << "A prefix is already present. Appending" << end;
        prefixText.append(opening);
    } else {
        prefixPending = true;
        prefixText = opening;
    }
}

void XMLHandler::docComment(const XMLCh* const comment)
{
    static const char* const function = "XMLHandler::docComment";
    if (failed) return;
    try {
        const unsigned short* text = comment ? fromXMLCh(comment) : nullString.c_str();
        if (debugOn()) VornLog::FastDebugEntryItem(this, function, true) << text << end;
        const unsigned int length = VornWstring::stringLength(text);
        if (length >= ZDL_COMMENT_START.length() &&
            VornWstring::compareElements(text, ZDL_COMMENT_START.c_str(), ZDL_COMMENT_START.length()) == 0) {
            if (debugOn()) {
                VornLog::FastDebugTraceItem(this, function, true) << "Ignoring ZDL generated comment" << end;
                VornLog::FastDebugExitItem(this, function, true) << end;
            }
            return;
        }
        resetDocCharacters(false);
        startPrefixMarkup(kCommentOpen, function);
        appendUnits(prefixText, text, length);
        prefixText.append(kCommentClose);
        if (debugOn()) VornLog::FastDebugExitItem(this, function, true) << end;
    } catch (...) {
        keepFailure();
    }
}

void XMLHandler::docPI(const XMLCh* const target, const XMLCh* const data)
{
    static const char* const function = "XMLHandler::docPI";
    if (failed || !surrogatesPaired(data)) return;
    try {
        if (debugOn())
            VornLog::FastDebugEntryItem(this, function, true)
                << (target ? fromXMLCh(target) : nullString.c_str()) << (data ? fromXMLCh(data) : nullString.c_str())
                << end;
        resetDocCharacters(false);
        startPrefixMarkup(kPIOpen, function);
        append(prefixText, target);
        if (hasText(data)) {
            prefixText.append(kSpace);
            append(prefixText, data);
        }
        prefixText.append(kPIClose);
        if (debugOn()) VornLog::FastDebugExitItem(this, function, true) << end;
    } catch (...) {
        keepFailure();
    }
}

void XMLHandler::ignorableWhitespace(const XMLCh* const chars, const XMLSize_t length, const bool)
{
    if (debugOn()) {
        VornWstring text;
        if (chars) text.assignInternal(fromXMLCh(chars), static_cast<unsigned int>(length), 0);
        VornLog::FastDebugEntryItem(this, "XMLHandler::ignorableWhitespace", true) << text << end;
    }
    if (debugOn()) VornLog::FastDebugExitItem(this, "XMLHandler::ignorableWhitespace", true) << end;
}

void XMLHandler::startEntityReference(const xercesc::XMLEntityDecl& entDecl)
{
    XMLHandlerDebugScope scope(this, "XMLHandler::startEntityReference", debugOn());
    if (!lastTextPaired()) return;
    chargeExpansion(entDecl.getValueLen(), "XMLHandler::startEntityReference");
}

void XMLHandler::endEntityReference(const xercesc::XMLEntityDecl&)
{
    XMLHandlerDebugScope scope(this, "XMLHandler::endEntityReference", debugOn());
    lastTextPaired();
}

// --- errors ---

void XMLHandler::error(const unsigned int errCode, const XMLCh* const errDomain, const ErrTypes type,
                       const XMLCh* const errorText, const XMLCh* const systemId, const XMLCh* const publicId,
                       const XMLFileLoc lineNum, const XMLFileLoc colNum)
{
    static const char* const function = "XMLHandler::error";
    // Only the first report of a document counts: it is what went wrong,
    // the rest follows from it.
    if (failed) return;
    try {
        const unsigned short* text = errorText ? fromXMLCh(errorText) : nullString.c_str();
        const unsigned short* pub = publicId ? fromXMLCh(publicId) : nullString.c_str();
        if (traceOn()) {
            VornLog::FastEntryItem(this, function, true) << end;
            VornLog::FastTraceItem(this, function, true) << "errCode = " << errCode << end;
            VornLog::FastTraceItem(this, function, true)
                << "errDomain = " << (errDomain ? fromXMLCh(errDomain) : nullString.c_str()) << end;
            VornLog::FastTraceItem(this, function, true) << "errType = " << static_cast<int>(type) << end;
            VornLog::FastTraceItem(this, function, true) << "errorText = " << text << end;
            VornLog::FastTraceItem(this, function, true)
                << "systemId = " << (systemId ? fromXMLCh(systemId) : nullString.c_str()) << end;
            VornLog::FastTraceItem(this, function, true) << "publicId = " << pub << end;
            VornLog::FastTraceItem(this, function, true) << "lineNum = " << static_cast<unsigned long long>(lineNum)
                                                          << end;
            VornLog::FastTraceItem(this, function, true) << "colNum = " << static_cast<unsigned long long>(colNum)
                                                          << end;
        }
        const VornWstring msg = traceGetMsg();
        const VornWstring element = traceGetCurXMLElement();
        vornThrow<VornParserException>(this, kSourceFile, 1329, function, "CP_XML_XERCES_PARSER_EXCEPTION",
                                       CP_XML_XERCES_PARSER_EXCEPTION,
                                       "XMLHandler::error reported from the Xerces parser", errCode, pub,
                                       static_cast<unsigned long long>(lineNum),
                                       static_cast<unsigned long long>(colNum), text, msg, element);
    } catch (...) {
        keepFailure();
    }
}

void XMLHandler::reportLoneSurrogate(XMLCh unit)
{
    if (!xmlScanner) return;
    xmlScanner->emitError(isLeadingSurrogate(unit) ? xercesc::XMLErrs::Expected2ndSurrogateChar
                                                   : xercesc::XMLErrs::Unexpected2ndSurrogateChar);
}

void XMLHandler::resetErrors() { XMLHandlerDebugScope scope(this, "XMLHandler::resetErrors", debugOn()); }

// --- entities: nothing outside the document is read ---

void XMLHandler::endInputSource(const xercesc::InputSource&)
{
    XMLHandlerDebugScope scope(this, "XMLHandler::endInputSource", debugOn());
}

bool XMLHandler::expandSystemId(const XMLCh* const, xercesc::XMLBuffer&)
{
    XMLHandlerDebugScope scope(this, "XMLHandler::expandSystemId", debugOn());
    return true;
}

void XMLHandler::resetEntities() { XMLHandlerDebugScope scope(this, "XMLHandler::resetEntities", debugOn()); }

// Every external entity, and the external DTD subset should the scanner
// ever ask for it, reads as empty. A null answer would make the scanner open
// the identifier itself, so there is always a source.
xercesc::InputSource* XMLHandler::resolveEntity(xercesc::XMLResourceIdentifier*)
{
    XMLHandlerDebugScope scope(this, "XMLHandler::resolveEntity", debugOn());
    return new (memoryManager) xercesc::MemBufInputSource(kNoBytes, 0, xercesc::XMLUni::fgZeroLenString, false,
                                                          memoryManager);
}

void XMLHandler::startInputSource(const xercesc::InputSource&)
{
    XMLHandlerDebugScope scope(this, "XMLHandler::startInputSource", debugOn());
}

// --- DOCTYPE and internal subset ---

// The XML library does not look at the characters of a system literal: one
// that holds a character XML does not allow (a control character, U+FFFE,
// U+FFFF) would be kept and could never be written. The document is not
// well-formed: it is refused with the library's own report, as the library
// refuses such a character anywhere else, and the report stops the scan.
bool XMLHandler::systemLiteralAllowed(const XMLCh* literal)
{
    if (!surrogatesPaired(literal)) return false;
    for (const XMLCh* p = literal; p && *p; ++p) {
        const unsigned short u = static_cast<unsigned short>(*p);
        const bool allowed = u >= 0x20 ? u < 0xFFFE : (u == '\t' || u == '\n' || u == '\r');
        if (allowed) continue;
        if (xmlScanner) {
            char code[8];
            std::snprintf(code, sizeof code, "%X", static_cast<unsigned>(u));
            xmlScanner->emitError(xercesc::XMLErrs::InvalidCharacter, code);
        }
        return false;
    }
    return true;
}

void XMLHandler::doctypeDecl(const xercesc::DTDElementDecl&, const XMLCh* const publicId,
                             const XMLCh* const systemId, const bool, const bool)
{
    static const char* const function = "XMLHandler::doctypeDecl";
    if (failed || !systemLiteralAllowed(systemId)) return;
    try {
        if (traceOn()) VornLog::FastEntryItem(this, function, true) << end;
        assignPrefix(startMessageInfo);
        XMLStartMsgInfo* info = startInfoOf(startMessageInfo);
        info->setProperty(XMLStartMsgInfo::PUBLIC_ID,
                          PWFData(VornWstring(publicId ? fromXMLCh(publicId) : nullString.c_str())));
        info->setProperty(XMLStartMsgInfo::SYSTEM_ID,
                          PWFData(VornWstring(systemId ? fromXMLCh(systemId) : nullString.c_str())));
        if (traceOn()) VornLog::FastExitItem(this, function, true) << end;
    } catch (...) {
        keepFailure();
    }
}

void XMLHandler::startIntSubset()
{
    if (failed) return;
    XMLHandlerDebugScope scope(this, "XMLHandler::startIntSubset", debugOn());
    internalSubset.clear();
    subsetReader.reset();
}

void XMLHandler::endIntSubset()
{
    if (failed) return;
    XMLHandlerDebugScope scope(this, "XMLHandler::endIntSubset", debugOn());
    subsetReader.reset();
    try {
        startInfoOf(startMessageInfo)->setProperty(XMLStartMsgInfo::INTERNAL_SUBSET, PWFData(internalSubset));
    } catch (...) {
        keepFailure();
    }
}

// A literal re-parses to the text it came from: the quote it does not hold
// encloses it; with both quotes in it, the double quote goes as a character
// reference. An entity value is the replacement text: a percent sign would
// start a parameter-entity reference, a character reference would be
// expanded once more and a carriage return read as a line feed, so those
// become references of their own; a reference
// to a general entity, which the parser left as it was, stays. An attribute
// default is normalised text: markup characters and white space that
// normalisation would change go as references. In both, the characters
// XML 1.1 takes only as references (control characters) or reads as line
// ends (next line, line separator) go as references, whatever the version
// of the document read: the subset may be written under another version,
// and the references read back alike in both.
void XMLHandler::appendLiteral(const XMLCh* value, bool entityValue)
{
    const unsigned short* text = value ? fromXMLCh(value) : nullString.c_str();
    const unsigned int length = VornWstring::stringLength(text);
    bool hasQuote = false;
    bool hasApostrophe = false;
    for (unsigned int i = 0; i < length; ++i) {
        hasQuote = hasQuote || text[i] == '"';
        hasApostrophe = hasApostrophe || text[i] == '\'';
    }
    const bool apostrophes = hasQuote && !hasApostrophe;
    const VornWstring& quote = apostrophes ? kApostrophe : kQuote;
    internalSubset.append(quote);
    for (unsigned int i = 0; i < length; ++i) {
        const unsigned short c = text[i];
        bool escape = false;
        if ((c == '"' && !apostrophes) || referencedInXml11(c)) escape = true;
        else if (entityValue) escape = c == '%' || c == '\r' || (c == '&' && !startsEntityReference(text, i));
        else escape = c == '&' || c == '<' || c == '\t' || c == '\n' || c == '\r';
        if (escape)
            appendCharRef(internalSubset, c);
        else
            appendUnit(internalSubset, c);
    }
    internalSubset.append(quote);
}

// Identifiers know no references: each is taken as it stands, in the quote
// it does not hold (a well-formed identifier never holds both). The parser
// gives an empty literal as none: it is written as "".
void XMLHandler::appendIdentifier(const XMLCh* identifier)
{
    bool hasQuote = false;
    for (const XMLCh* p = identifier; p && *p; ++p) hasQuote = hasQuote || *p == u'"';
    const VornWstring& quote = hasQuote ? kApostrophe : kQuote;
    internalSubset.append(quote);
    append(internalSubset, identifier);
    internalSubset.append(quote);
}

// The identifiers of an external entity or a notation, which always has
// some: an empty system literal (which the parser gives as none) is written
// as SYSTEM "", so that the declaration does not lose its only identifier.
// After a public identifier an entity needs its system literal, a notation
// only when there is one.
void XMLHandler::appendIdentifiers(const XMLCh* publicId, const XMLCh* systemId, bool systemAfterPublic)
{
    internalSubset.append(kSpace);
    if (hasText(publicId)) {
        append(internalSubset, xercesc::XMLUni::fgPubIDString);
        internalSubset.append(kSpace);
        appendIdentifier(publicId);
        if (!systemAfterPublic && !hasText(systemId)) return;
        internalSubset.append(kSpace);
    } else {
        append(internalSubset, xercesc::XMLUni::fgSysIDString);
        internalSubset.append(kSpace);
    }
    appendIdentifier(systemId);
}

// --- content models ---
//
// The scanner gives each name of a content model a leaf of its own, with a
// copy of the name that keeps only prefix and local part: a name that
// begins with a colon has an empty prefix, so the parser's text of the
// model prints it without the colon (":" as nothing at all, ":a" as "a",
// ":a:b" as "a:b"). Where that can have happened, the names are read again
// from the declaration's own text and put into a copy of the model, which
// the parser then formats as it formats every model.

namespace {

// The leaves of a content model, in the order of its text. The depth of a
// model is the document's: the walk keeps its own stack.
template <class Node>
void leavesInOrder(Node* root, std::vector<Node*>& leaves)
{
    std::vector<Node*> pending(1, root);
    while (!pending.empty()) {
        Node* node = pending.back();
        pending.pop_back();
        if (!node) continue;
        if (node->getType() == xercesc::ContentSpecNode::Leaf) {
            leaves.push_back(node);
        } else {
            pending.push_back(node->getSecond());
            pending.push_back(node->getFirst());
        }
    }
}

bool isPCData(const xercesc::ContentSpecNode* leaf)
{
    return leaf->getElement()->getURI() == xercesc::XMLElementDecl::fgPCDataElemId;
}

// The units that end a name in a content model: its punctuation and white
// space, line ends as a reader of XML 1.1 may leave them included.
bool endsModelName(XMLCh c)
{
    switch (c) {
    case u'(': case u')': case u'|': case u',': case u'?': case u'*': case u'+':
    case u' ': case u'\t': case u'\r': case u'\n': case 0x85: case 0x2028:
        return true;
    default:
        return false;
    }
}

bool isBlank(XMLCh c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0x85 || c == 0x2028; }

// The names of the content model that ends the length units of text, a
// declaration up to its closing '>', in order ("#PCDATA" among them); false
// when the text does not end with a model in parentheses. The model is
// found from its end, so that only the model is read: its parentheses pair
// up, and nothing but names stands between them.
bool modelNames(const XMLCh* text, size_t length, std::vector<std::u16string>& names)
{
    size_t end = length;
    if (end == 0 || text[end - 1] != u'>') return false;
    --end;
    while (end > 0 && isBlank(text[end - 1])) --end;
    if (end > 0 && (text[end - 1] == u'?' || text[end - 1] == u'*' || text[end - 1] == u'+')) --end;
    if (end == 0 || text[end - 1] != u')') return false;
    size_t start = end;
    size_t depth = 0;
    do {
        const XMLCh c = text[--start];
        if (c == u')') ++depth;
        else if (c == u'(') --depth;
    } while (depth > 0 && start > 0);
    if (depth > 0) return false;
    for (size_t i = start; i < end;) {
        if (endsModelName(text[i])) {
            ++i;
            continue;
        }
        const size_t from = i;
        while (i < end && !endsModelName(text[i])) ++i;
        names.emplace_back(text + from, i - from);
    }
    return true;
}

bool equalsText(const std::u16string& text, size_t from, size_t length, const XMLCh* other)
{
    return text.compare(from, length, other ? other : u"") == 0;
}

// Whether names are the names of leaves, one by one: a name split at its
// first colon gives its leaf's prefix and local part.
bool namesOfLeaves(const std::vector<std::u16string>& names,
                   const std::vector<const xercesc::ContentSpecNode*>& leaves)
{
    if (names.size() != leaves.size()) return false;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::u16string& name = names[i];
        if (isPCData(leaves[i])) {
            if (name != xercesc::XMLElementDecl::fgPCDataElemName) return false;
            continue;
        }
        const xercesc::QName* element = leaves[i]->getElement();
        const size_t colon = name.find(u':');
        const bool hasColon = colon != std::u16string::npos;
        if (!equalsText(name, 0, hasColon ? colon : 0, element->getPrefix()) ||
            !equalsText(name, hasColon ? colon + 1 : 0, std::u16string::npos, element->getLocalPart()))
            return false;
    }
    return true;
}

}  // namespace

bool XMLHandler::mayHaveLostColon(const std::vector<const xercesc::ContentSpecNode*>& leaves) const
{
    const xercesc::XMLValidator* validator = xmlScanner ? xmlScanner->getValidator() : nullptr;
    const xercesc::Grammar* grammar = validator ? validator->getGrammar() : nullptr;
    std::u16string name;
    for (const xercesc::ContentSpecNode* leaf : leaves) {
        if (isPCData(leaf)) continue;
        const xercesc::QName* element = leaf->getElement();
        if (hasText(element->getPrefix())) continue;
        // Every name of a model has its declaration in the grammar, made
        // for the model when there was none.
        if (!grammar) return true;
        name.assign(1, u':');
        name.append(element->getLocalPart());
        if (grammar->getElemDecl(0, nullptr, name.c_str(), xercesc::Grammar::TOP_LEVEL_SCOPE)) return true;
    }
    return false;
}

// A parameter entity's reader counts its place in bytes of the replacement
// text, two to a unit: the text is the entity's value up to there. The
// document's reader counts it in bytes after a byte-order mark, and only a
// reader made the same way decodes the bytes the same way: the second
// reader is made from the worker's source as the scanner made its own,
// switched to the declared encoding as the scanner switched its own, and
// read on from where it last stopped into buffer. Declarations arrive in
// the order of the text, so the characters since the last stop hold the
// whole of the one just read.
const XMLCh* XMLHandler::textToScanner(std::u16string& buffer, size_t& length)
{
    if (!xmlScanner) return nullptr;
    const xercesc::ReaderMgr* readers = xmlScanner->getReaderMgr();
    const xercesc::XMLReader* reader = readers->getCurrentReader();
    if (!reader) return nullptr;
    const XMLFilePos position = reader->getSrcOffset();
    if (const xercesc::XMLEntityDecl* entity = readers->getCurrentEntity()) {
        const XMLFilePos units = position / sizeof(XMLCh);
        if (entity->isExternal() || !entity->getValue() || position % sizeof(XMLCh) != 0 ||
            units > entity->getValueLen())
            return nullptr;
        length = static_cast<size_t>(units);
        return entity->getValue();
    }
    if (!subsetReader || subsetReader->getSrcOffset() > position) {
        subsetReader.reset();
        if (!documentSource) return nullptr;
        xercesc::ReaderMgr maker(memoryManager);
        subsetReader.reset(maker.createReader(*documentSource, true, xercesc::XMLReader::RefFrom_NonLiteral,
                                              xercesc::XMLReader::Type_General,
                                              xercesc::XMLReader::Source_External, true));
        if (!subsetReader) return nullptr;
        if (!declaredEncoding.empty() && !subsetReader->setEncoding(declaredEncoding.c_str())) return nullptr;
    }
    XMLCh c;
    while (subsetReader->getSrcOffset() < position && subsetReader->getNextChar(c)) buffer.push_back(c);
    if (subsetReader->getSrcOffset() != position) return nullptr;
    length = buffer.size();
    return buffer.data();
}

void XMLHandler::appendContentModel(const xercesc::DTDElementDecl& decl)
{
    const XMLCh* formatted = decl.getFormattedContentModel();
    const xercesc::ContentSpecNode* model = decl.getContentSpec();
    std::vector<const xercesc::ContentSpecNode*> leaves;
    if (model) leavesInOrder(model, leaves);
    if (leaves.empty() || !mayHaveLostColon(leaves)) {
        append(internalSubset, formatted);
        return;
    }
    std::u16string buffer;
    const XMLCh* text = nullptr;
    size_t length = 0;
    try {
        text = textToScanner(buffer, length);
    } catch (const xercesc::XMLException&) {
        // A reader that cannot tell its place: the parser's text stays.
        subsetReader.reset();
    }
    std::vector<std::u16string> names;
    if (!text || !modelNames(text, length, names) || !namesOfLeaves(names, leaves)) {
        append(internalSubset, formatted);
        return;
    }
    xercesc::ContentSpecNode copy(*model);
    std::vector<xercesc::ContentSpecNode*> copied;
    leavesInOrder(&copy, copied);
    for (size_t i = 0; i < copied.size(); ++i) {
        xercesc::QName* element = copied[i]->getElement();
        if (names[i][0] == u':') element->setName(names[i].c_str(), element->getURI());
    }
    xercesc::XMLBuffer rebuilt(1023, memoryManager);
    copy.formatSpec(rebuilt);
    append(internalSubset, rebuilt.getRawBuffer());
}

void XMLHandler::elementDecl(const xercesc::DTDElementDecl& decl, const bool)
{
    if (failed) return;
    XMLHandlerDebugScope scope(this, "XMLHandler::elementDecl", debugOn());
    if (!chargeCurrentEntity("XMLHandler::elementDecl")) return;
    try {
        internalSubset.append(kElementDecl);
        internalSubset.append(kSpace);
        append(internalSubset, decl.getFullName());
        internalSubset.append(kSpace);
        appendContentModel(decl);
        internalSubset.append(kClose);
    } catch (...) {
        keepFailure();
    }
}

void XMLHandler::startAttList(const xercesc::DTDElementDecl& decl)
{
    if (failed) return;
    XMLHandlerDebugScope scope(this, "XMLHandler::startAttList", debugOn());
    if (!chargeCurrentEntity("XMLHandler::startAttList")) return;
    try {
        internalSubset.append(kAttListDecl);
        internalSubset.append(kSpace);
        append(internalSubset, decl.getFullName());
    } catch (...) {
        keepFailure();
    }
}

// The blanks between the definitions come from doctypeWhitespace.
void XMLHandler::attDef(const xercesc::DTDElementDecl&, const xercesc::DTDAttDef& def, const bool)
{
    if (failed) return;
    XMLHandlerDebugScope scope(this, "XMLHandler::attDef", debugOn());
    if (!chargeCurrentEntity("XMLHandler::attDef") || !surrogatesPaired(def.getValue())) return;
    try {
        append(internalSubset, def.getFullName());
        internalSubset.append(kSpace);
        const xercesc::XMLAttDef::AttTypes type = def.getType();
        if (type == xercesc::XMLAttDef::Notation || type == xercesc::XMLAttDef::Enumeration) {
            if (type == xercesc::XMLAttDef::Notation) {
                append(internalSubset, xercesc::XMLUni::fgNotationString);
                internalSubset.append(kSpace);
            }
            internalSubset.append(kOpenParen);
            for (const XMLCh* p = def.getEnumeration(); p && *p; ++p) {
                if (*p == u' ')
                    internalSubset.append(kBar);
                else
                    appendUnit(internalSubset, static_cast<unsigned short>(*p));
            }
            internalSubset.append(kCloseParen);
        } else {
            append(internalSubset, xercesc::XMLAttDef::getAttTypeString(type, memoryManager));
        }
        const xercesc::XMLAttDef::DefAttTypes defaultType = def.getDefaultType();
        if (defaultType == xercesc::XMLAttDef::Fixed || defaultType == xercesc::XMLAttDef::Required ||
            defaultType == xercesc::XMLAttDef::Implied) {
            internalSubset.append(kSpace);
            append(internalSubset, xercesc::XMLAttDef::getDefAttTypeString(defaultType, memoryManager));
        }
        // A plain or fixed default has a value, also an empty one, which
        // the declaration cannot leave out.
        if (defaultType == xercesc::XMLAttDef::Default || defaultType == xercesc::XMLAttDef::Fixed) {
            internalSubset.append(kSpace);
            appendLiteral(def.getValue(), false);
        }
    } catch (...) {
        keepFailure();
    }
}

void XMLHandler::endAttList(const xercesc::DTDElementDecl&)
{
    if (failed) return;
    XMLHandlerDebugScope scope(this, "XMLHandler::endAttList", debugOn());
    if (!chargeCurrentEntity("XMLHandler::endAttList")) return;
    try {
        internalSubset.append(kClose);
    } catch (...) {
        keepFailure();
    }
}

void XMLHandler::entityDecl(const xercesc::DTDEntityDecl& decl, const bool isPEDecl, const bool)
{
    if (failed) return;
    XMLHandlerDebugScope scope(this, "XMLHandler::entityDecl", debugOn());
    if (!chargeCurrentEntity("XMLHandler::entityDecl") || !systemLiteralAllowed(decl.getSystemId()) ||
        !surrogatesPaired(decl.getValue()))
        return;
    try {
        internalSubset.append(kEntityDecl);
        if (isPEDecl) {
            internalSubset.append(kSpace);
            internalSubset.append(kPercent);
        }
        internalSubset.append(kSpace);
        append(internalSubset, decl.getName());
        if (decl.isExternal()) appendIdentifiers(decl.getPublicId(), decl.getSystemId(), true);
        if (hasText(decl.getNotationName())) {
            internalSubset.append(kSpace);
            append(internalSubset, xercesc::XMLUni::fgNDATAString);
            internalSubset.append(kSpace);
            append(internalSubset, decl.getNotationName());
        }
        if (!decl.isExternal()) {
            internalSubset.append(kSpace);
            appendLiteral(decl.getValue(), true);
        }
        internalSubset.append(kClose);
    } catch (...) {
        keepFailure();
    }
}

void XMLHandler::notationDecl(const xercesc::XMLNotationDecl& decl, const bool)
{
    if (failed) return;
    XMLHandlerDebugScope scope(this, "XMLHandler::notationDecl", debugOn());
    if (!chargeCurrentEntity("XMLHandler::notationDecl") || !systemLiteralAllowed(decl.getSystemId())) return;
    try {
        internalSubset.append(kNotationDecl);
        internalSubset.append(kSpace);
        append(internalSubset, decl.getName());
        appendIdentifiers(decl.getPublicId(), decl.getSystemId(), false);
        internalSubset.append(kClose);
    } catch (...) {
        keepFailure();
    }
}

void XMLHandler::doctypeComment(const XMLCh* const comment)
{
    if (failed) return;
    XMLHandlerDebugScope scope(this, "XMLHandler::doctypeComment", debugOn());
    if (!chargeCurrentEntity("XMLHandler::doctypeComment")) return;
    try {
        internalSubset.append(kCommentOpen);
        append(internalSubset, comment);
        internalSubset.append(kCommentClose);
    } catch (...) {
        keepFailure();
    }
}

void XMLHandler::doctypePI(const XMLCh* const target, const XMLCh* const data)
{
    if (failed) return;
    XMLHandlerDebugScope scope(this, "XMLHandler::doctypePI", debugOn());
    if (!chargeCurrentEntity("XMLHandler::doctypePI") || !surrogatesPaired(data)) return;
    try {
        internalSubset.append(kPIOpen);
        append(internalSubset, target);
        if (hasText(data)) {
            internalSubset.append(kSpace);
            append(internalSubset, data);
        }
        internalSubset.append(kPIClose);
    } catch (...) {
        keepFailure();
    }
}

void XMLHandler::doctypeWhitespace(const XMLCh* const chars, const XMLSize_t length)
{
    if (failed) return;
    XMLHandlerDebugScope scope(this, "XMLHandler::doctypeWhitespace", debugOn());
    if (!chargeCurrentEntity("XMLHandler::doctypeWhitespace")) return;
    try {
        if (chars) appendUnits(internalSubset, fromXMLCh(chars), static_cast<unsigned int>(length));
    } catch (...) {
        keepFailure();
    }
}

void XMLHandler::endExtSubset() { XMLHandlerDebugScope scope(this, "XMLHandler::endExtSubset", debugOn()); }

void XMLHandler::resetDocType() { XMLHandlerDebugScope scope(this, "XMLHandler::resetDocType", debugOn()); }

void XMLHandler::startExtSubset() { XMLHandlerDebugScope scope(this, "XMLHandler::startExtSubset", debugOn()); }

void XMLHandler::TextDecl(const XMLCh* const, const XMLCh* const) { XMLHandlerDebugScope scope(this, "XMLHandler::TextDecl", debugOn()); }
