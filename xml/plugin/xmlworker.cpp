/*
 * Scans XML messages held in memory and reports their content through a handler, and passes the
 * writing of messages to a separate writer. initializeParse builds scanner and handler once;
 * parseFirst then starts a message and parseNext carries it on, or parse does both to the end.
 * Writing has its own initializeWrite, and either side works without the other. The descriptors
 * form a stack shared by both sides: its top governs them, and release goes back to the one below.
 * A failed scan sets exceptionSeen, after which the worker parses nothing more.
 */
#include "xmlworker.h"

#include "bitstreambuffer.h"
#include "xmlboundedmemorymanager.h"
#include "messageinfo.h"
#include "xmldictionaryinfo.h"
#include "xmlhandler.h"
#include "xmlhotpath.h"
#include "xmlmessages.h"
#include "xmlworkerutility.h"
#include "xmlwriter.h"
#include "vornmemoryerror.h"
#include "vornxmlmemorymanager.h"
#include "vornthrow.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLGrammarPool.hpp>
#include <xercesc/internal/XMLScanner.hpp>
#include <xercesc/internal/XMLScannerResolver.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUniDefs.hpp>
#include <xercesc/validators/DTD/DTDValidator.hpp>
#include <xercesc/validators/common/GrammarResolver.hpp>

#include <new>

namespace {

const char* const kSourceFile = "rur/pwf/xml/xmlworker";
constexpr VornLog::FastItem::MagicInsert* end = VornLog::FastItem::end;
// The identifier under which the scanner knows the in-memory source, in place of a file name.
const XMLCh kBufferId[] = {u'X', u'M', u'L', u'B', u'u', u'f', u'f', u'e', u'r', 0};
const unsigned short kCcsid[] = {'c', 'c', 's', 'i', 'd', 0};
const unsigned short kEncoding[] = {'e', 'n', 'c', 'o', 'd', 'i', 'n', 'g', 0};
const unsigned short kEmpty[] = {0};

// Entity references a document may expand in all, as the scanner counts
// them: enough for any real message, far too few for a document that
// multiplies a few bytes into gigabytes through nested entities.
constexpr XMLSize_t kEntityExpansionLimit = 50000;

// What the XML library may hold for one document, per character of the
// document and of its entity expansion bound: room for a value of that
// length in the library's growing buffers and for the declarations of a
// large internal subset, which take some twenty bytes for each of their
// bytes.
constexpr uint64_t kLibraryBytesPerCharacter = 8;

// The item types of elements of tag class 'S'.
constexpr unsigned short kComplexElement = 3;
constexpr unsigned short kComplexTypeElement = 10;

// Exhausted memory, as the plug-in numbers its failures: its internal error
// with the text "Cannot Allocate Memory" (vornmemoryerror.h).
const VornMemoryError kMemoryError = {CP_XML_INTERNAL_ERROR, "CP_XML_INTERNAL_ERROR", "XML Worker Internal Error"};

// Tested before a trace item is built, so that its inserts cost nothing while tracing is off.
inline bool traceOn() { return VornLog::isActive(VornLog::Trace); }
inline bool debugOn() { return VornLog::isActive(VornLog::DebugEntry); }

}  // namespace

// Both sides start unbuilt: the parser's pointers stay null until initializeParse, the writer
// until initializeWrite. ENDIAN_AS_READ and a ccsid of -1 mean that no message property has set
// them yet. memoryManager is the platform's until buildMemoryManager replaces it.
XMLWorker::XMLWorker(const VornNamedLogSource* owner)
    : VornOwnedLogSource(owner),
      xmlHandler(nullptr),
      xmlScanner(nullptr),
      uriStringPool(nullptr),
      grammarResolver(nullptr),
      moreToScan(false),
      dtdValidator(nullptr),
      inputSource(nullptr),
      securityManager(nullptr),
      parseInitialised(false),
      writeInitialised(false),
      exceptionSeen(false),
      messageEndian(ENDIAN_AS_READ),
      messageCcsid(-1),
      memoryManager(xercesc::XMLPlatformUtils::fgMemoryManager)
{
    iUseCount = 1;
}

// The handler goes first: it hands its open items back to the pool, which
// goes last. The scanner goes before the objects it was given.
XMLWorker::~XMLWorker()
{
    // The raw pointers may all be null here, when the parser was never built or its building
    // failed; deleting null does nothing.
    delete xmlHandler;
    delete xmlScanner;
    delete dtdValidator;
    delete uriStringPool;
    delete inputSource;
    xmlWriter.reset();
    delete grammarResolver;
    delete securityManager;
    // After every object that allocated from them.
    boundedMemory.reset();
    // The bounded manager forwards to this one, so this one is freed last.
    ownMemoryManager.reset();
}

// Raises the error for a call that came before its side was initialised; parseSide picks the
// initialiser the text names. Callers use their pointers straight after it without a further test,
// so it must not return. It leaves exceptionSeen alone: the worker can still be initialised and
// used.
void XMLWorker::notInitialised(const char* function, bool parseSide) const
{
    vornThrow<VornParserException>(this, kSourceFile, __LINE__, function, "CP_INTERNAL_ERROR", CP_INTERNAL_ERROR,
                                   parseSide ? "XML Worker initializeParse not called."
                                             : "XML Worker initializeWrite not called.");
}

// Turns a Xerces exception into the worker's own and marks the worker failed first, since the
// throw leaves no later chance. It runs inside the catch block, while the texts it takes from e
// are still alive. withElement adds the handler's message and current element; initialisation
// passes false, having no document yet.
void XMLWorker::xercesFailure(const char* function, int32_t line, const char* text, const xercesc::XMLException& e,
                              bool withElement)
{
    exceptionSeen = true;
    // A missing file name or message becomes an empty text, so no null pointer goes into the
    // inserts.
    const char* file = e.getSrcFile() ? e.getSrcFile() : "";
    const int32_t sourceLine = static_cast<int32_t>(e.getSrcLine());
    const unsigned short* message = e.getMessage() ? fromXMLCh(e.getMessage()) : kEmpty;
    const int32_t code = static_cast<int32_t>(e.getCode());
    if (withElement && xmlHandler) {
        const VornWstring msg = xmlHandler->traceGetMsg();
        const VornWstring element = xmlHandler->traceGetCurXMLElement();
        vornThrow<VornParserException>(this, kSourceFile, line, function, "CP_XML_XERCES_PARSER_EXCEPTION",
                                       CP_XML_XERCES_PARSER_EXCEPTION, text, code, "", file, sourceLine, "?", message,
                                       msg, element);
    }
    vornThrow<VornParserException>(this, kSourceFile, line, function, "CP_XML_XERCES_PARSER_EXCEPTION",
                                   CP_XML_XERCES_PARSER_EXCEPTION, text, code, "", file, sourceLine, "?", message, "",
                                   "");
}

// The parser's objects always get a memory manager of this worker's: the
// parser can leave behind part of a declaration that a malformed document
// stopped, and the manager gives it back when the worker ends. The message
// properties may give it a pool of freed blocks for reuse.
void XMLWorker::buildMemoryManager(MessageInfo* info)
{
    static const char* const function = "XMLWorker::initializeParse";
    const int64_t poolSize =
        info ? info->getPropertyAsInteger(VornXmlMemoryManager::getMemoryManagerPoolSize()) : MessageInfo::ABSENT;
    const uint32_t pool = static_cast<uint32_t>(poolSize & 0xFFFFFFFF);
    try {
        // Pool parameters the manager rejects do not stop the parse: they are traced, and a
        // manager with a pool size of 0 takes its place.
        ownMemoryManager.reset(new VornXmlMemoryManager(pool));
    } catch (const VornConversionException& e) {
        if (traceOn()) {
            VornLog::FastTraceItem(this, function, true) << "Invalid memory manager parameters" << end;
            for (const VornWstring* name :
                 {&VornXmlMemoryManager::getMemoryManagerPoolSize(), &VornXmlMemoryManager::getMemoryManagerChunkSize0(),
                  &VornXmlMemoryManager::getMemoryManagerChunkSize1(),
                  &VornXmlMemoryManager::getMemoryManagerChunkSize2()})
                VornLog::FastTraceItem(this, function, true) << *name << info->getProperty(*name) << end;
        }
        ownMemoryManager.reset(new VornXmlMemoryManager(0));
    }
    // The bounded manager starts with no limit, so building the parser is not bounded; parseFirst
    // sets a limit for each message.
    boundedMemory.reset(new XMLBoundedMemoryManager(ownMemoryManager.get()));
    memoryManager = boundedMemory.get();
}

// Creates the parser's objects and connects them. Until all are connected they belong to local
// pointers, so an exception on the way frees them, the scanner before the handler, validator and
// resolver it was given. The members then stay null and parseInitialised false, and a later
// initializeParse can start again.
void XMLWorker::buildParser(int32_t messageId, MessageInfo* info)
{
    static const char* const function = "XMLWorker::initializeParse";
    // Comes first because the handler, resolver, scanner and string pool below are all given
    // memoryManager.
    buildMemoryManager(info);
    std::unique_ptr<XMLHandler> handler(new XMLHandler(owner(), messageId, info, memoryManager, &parseItemFactory));
    std::unique_ptr<xercesc::DTDValidator> validator(new xercesc::DTDValidator(handler.get()));
    std::unique_ptr<xercesc::GrammarResolver> resolver(new xercesc::GrammarResolver(nullptr, memoryManager));
    std::unique_ptr<xercesc::XMLScanner> scanner(xercesc::XMLScannerResolver::resolveScanner(
        xercesc::XMLUni::fgDGXMLScanner, validator.get(), resolver.get(), memoryManager));
    std::unique_ptr<xercesc::XMLStringPool> uris(
        new xercesc::XMLStringPool(XMLHandler::DEFAULT_XMLSTRINGPOOL_MODULUS, memoryManager));
    // The scanner only borrows the pool; the worker keeps it and deletes it in its destructor.
    scanner->setURIStringPool(uris.get());
    std::unique_ptr<xercesc::SecurityManager> security(new xercesc::SecurityManager);
    security->setEntityExpansionLimit(kEntityExpansionLimit);

    // A descriptor set before the parser existed was only put on the stack; it takes effect here.
    // The top can also be null because a null descriptor was pushed. Either way the missing
    // dictionary is reported to the user trace and the parser is still built, without namespaces.
    const XMLDictionaryInfo* top = descriptors.empty() ? nullptr : descriptors.back();
    bool namespaces = false;
    if (!top) {
        VornLog::FastUserTraceItem(this, kSourceFile, __LINE__, function, VornLog::iDefaultLogSource,
                                   CP_XML_NO_DICTIONARY_WARNING, isUserTraceActive())
            << "No dictionary present have you specified Wire Format 'XML' in error?" << end;
    } else {
        namespaces = top->namespacesEnabled();
        if (namespaces) handler->namespacesOn = true;
    }

    scanner->setDoNamespaces(namespaces);
    // No document is validated against its DTD; it only has to be well formed.
    scanner->setValidationScheme(xercesc::XMLScanner::Val_Never);
    scanner->setDocHandler(handler.get());
    scanner->setDocTypeHandler(handler.get());
    scanner->setEntityHandler(handler.get());
    scanner->setErrorReporter(handler.get());
    // Without this the scanner keeps no track of offsets in the source.
    scanner->setCalculateSrcOfs(true);
    // Nothing outside the message is read: the handler answers every entity
    // with an empty source, the external DTD subset is not even asked for,
    // and the scanner never opens a system identifier on its own.
    scanner->setLoadExternalDTD(false);
    scanner->setDisableDefaultEntityResolution(true);
    scanner->setSecurityManager(security.get());
    // The two refer to each other: the scanner calls the handler with what it reads, and the
    // handler asks the scanner to resolve the prefixes of qualified names.
    handler->xmlScanner = scanner.get();

    // None of these releases can throw, so the six members are set together or not at all.
    // parseInitialised follows them, which lets other methods take it as proof that the pointers
    // are set.
    xmlHandler = handler.release();
    dtdValidator = validator.release();
    grammarResolver = resolver.release();
    xmlScanner = scanner.release();
    uriStringPool = uris.release();
    securityManager = security.release();
    parseInitialised = true;

    if (top) xmlHandler->setXMLWireFormatDescriptor(top);
    xmlHandler->SetDateTimeProperties();
}

// Builds the parser on the first call only; a later call keeps it, together with the messageId it
// was built with, and just reads the ccsid and encoding properties again. A property that is
// absent leaves the value from an earlier call in force. Memory exhausted anywhere in the call is
// raised as the worker's own memory error.
void XMLWorker::initializeParse(int32_t messageId, MessageInfo* info, int32_t) try
{
    static const char* const function = "XMLWorker::initializeParse";
    if (!parseInitialised) {
        try {
            buildParser(messageId, info);
        } catch (const xercesc::XMLException& e) {
            xercesFailure(function, __LINE__,
                          "An error has been reported by the XERCES component during initialisation/creation", e,
                          false);
        } catch (const xercesc::OutOfMemoryException&) {
            // Xerces does not derive this exception from XMLException, so the catch above would
            // let it through.
            VORN_MEMORY_ERROR(this, function, kMemoryError);
        }
    }
    if (info) {
        const int64_t ccsid = info->getPropertyAsInteger(kCcsid);
        const int64_t encoding = info->getPropertyAsInteger(kEncoding);
        if (ccsid != MessageInfo::ABSENT) {
            messageCcsid = static_cast<int32_t>(ccsid);
            if (traceOn()) VornLog::FastTraceItem(this, function, true) << "ccsid provided from message properties." << end;
        }
        if (encoding != MessageInfo::ABSENT) {
            // Only the low four bits decide the byte order: 273 is 0x111, whose last digit is 1,
            // giving big endian; 546 is 0x222, giving little endian.
            messageEndian = (encoding & 0xF) == 1 ? ENDIAN_BIG : ENDIAN_LITTLE;
            if (traceOn())
                VornLog::FastTraceItem(this, function, true) << "encoding provided from message properties." << end;
        }
    } else if (traceOn()) {
        VornLog::FastTraceItem(this, function, true) << "No message properties provived." << end;
    }
    if (traceOn())
        VornLog::FastTraceItem(this, function, true)
            << "No CCSID(&1), encoding (&2)." << messageCcsid << static_cast<int32_t>(messageEndian) << end;
} catch (const std::bad_alloc&) {
    VORN_MEMORY_ERROR(this, "XMLWorker::initializeParse", kMemoryError);
}

void XMLWorker::setFIHandler(FIHandler* handler)
{
    // The handler is kept by xmlHandler, which exists only once the parser is built. getFIHandler
    // raises nothing in that case and returns null.
    if (!parseInitialised) notInitialised("XMLWorker::setFIHandler", true);
    xmlHandler->setFIHandler(handler);
}

FIHandler* XMLWorker::getFIHandler() const { return xmlHandler ? xmlHandler->getFIHandler() : nullptr; }

// Scans a whole message in one call. Content goes out through the handler and failures are raised
// as exceptions, so a normal return is 0, for a document that ended within parseFirst too.
int32_t XMLWorker::parse(const BitstreamBuffer* buffer, std::vector<int32_t>* memberPath, int32_t rootId,
                         int32_t rootIndex)
{
    if (!parseInitialised) notInitialised("XMLWorker::parse", true);
    const int32_t result = parseFirst(buffer, memberPath, false, rootId, rootIndex);
    // The whole document: parseNext's calls one after another, without
    // asking after every token whether a value is pending.
    return hasNext() ? result + scanOn("XMLWorker::parseNext", true) : result;
}

// The scan's catch blocks trace the failure, turn a parser failure into the
// worker's own and mark the worker failed.
void XMLWorker::throwKeptFailure()
{
    // Called after every scanFirst and scanNext. A failure the handler has kept would otherwise be
    // hidden by the scanner's normal return, and the scan would go on past it.
    if (xmlHandler->hasFailure()) xmlHandler->rethrowFailure();
}

// Starts a message: settles its byte order and encoding, closes what the previous message left,
// sets the limits for this one and runs scanFirst. The rest of the document is left to scanOn,
// which goes on with the same scanToken while moreToScan is true.
int32_t XMLWorker::parseFirst(const BitstreamBuffer* buffer, std::vector<int32_t>* memberPath, bool isEmbedded,
                              int32_t, int32_t) try
{
    static const char* const function = "XMLWorker::parseFirst";
    if (!parseInitialised) notInitialised(function, true);
    // No method here clears exceptionSeen, so after one failed scan every further message is
    // turned down at this point.
    if (exceptionSeen)
        vornThrow<VornParserException>(this, kSourceFile, __LINE__, function, "CP_INTERNAL_ERROR", CP_INTERNAL_ERROR,
                                       "XML Worker has encountered an exception in a previous call.");
    if (debugOn()) VornLog::FastDebugEntryItem(this, function, true) << isEmbedded << end;
    const XMLDictionaryInfo* top = descriptors.empty() ? nullptr : descriptors.back();
    if (debugOn())
        VornLog::FastDebugTraceItem(this, function, true)
            << (top ? "Dictionary present." : "Dictionary not present.") << end;

    // The byte order and the mark are this message's own; only what the
    // message properties said carries over to later messages.
    EEndian sniffed = ENDIAN_AS_READ;
    int32_t bomLength = 0;
    XMLUtils::GetEndianFromBuffer(buffer, sniffed, bomLength);
    // A byte order from the message properties wins over the one found in the buffer.
    const EEndian endian = messageEndian == ENDIAN_AS_READ ? sniffed : messageEndian;
    const VornWstring encodingName = XMLUtils::BuildEncodingString(messageCcsid, endian, bomLength);
    // The handler is given a definite ccsid, so an unset -1 becomes 1208 for it. The encoding name
    // above is built from messageCcsid as it stands, so that a missing property can still be told
    // from a given one.
    const int32_t ccsid = messageCcsid < 1 ? 1208 : messageCcsid;
    xmlHandler->setBuffer(buffer, ccsid, endian, bomLength);

    // In sub-tree mode the last member id of the path selects the structure to start from. Without
    // a descriptor, with an empty path or with a last id of 0 or less, startStructIndex is left as
    // it was.
    if (xmlHandler->subTreeMode && top && memberPath && !memberPath->empty() && memberPath->back() > 0)
        xmlHandler->startStructIndex = top->getStructDefIndexFromMbrID(memberPath->back());

    try {
        // A scan the host left unfinished is closed before the next starts.
        if (moreToScan) xmlScanner->scanReset(scanToken);
        moreToScan = false;
        // The handler lets go of the old source before it is deleted and gets the new one only
        // when that is ready, so it never points to freed memory. The unfinished scan had to be
        // reset first because it was still reading from that source.
        xmlHandler->documentSource = nullptr;
        delete inputSource;
        inputSource = nullptr;
        const XMLByte* bytes = nullptr;
        XMLSize_t length = 0;
        // A null or empty buffer, or one that yields no data pointer, is scanned as a document of
        // length 0.
        if (buffer && buffer->getLength() > 0) {
            bytes = static_cast<const XMLByte*>(buffer->getData(0));
            length = bytes ? static_cast<XMLSize_t>(buffer->getLength()) : 0;
        }
        xmlHandler->resetForDocument(length);
        // For example, with a length of 1000 and an expansion limit of 9000 the library may take
        // (1000 + 9000) * 8 = 80000 bytes more than it holds at this moment. The old source is
        // already gone, so its memory does not raise the starting point.
        const uint64_t characters = length + XMLHandler::expansionLimit(length);
        boundedMemory->bound(static_cast<size_t>(characters * kLibraryBytesPerCharacter));
        static const XMLByte kNoBytes[1] = {0};
        // The false keeps ownership of the bytes with the host. Its buffer must stay valid and
        // unchanged until the scan has ended, which may be many parseNext calls later.
        inputSource = new xercesc::MemBufInputSource(bytes ? bytes : kNoBytes, length, kBufferId, false, memoryManager);
        // The host's bytes are read where they are: a copy would hold the
        // whole message a second time for the length of the parse.
        inputSource->setCopyBufToStream(false);
        // A name set here overrides the encoding the document declares; with an empty name the
        // scanner works out the encoding itself.
        if (encodingName.length() != 0) inputSource->setEncoding(toXMLCh(encodingName.c_str()));
        xmlHandler->documentSource = inputSource;
        moreToScan = xmlScanner->scanFirst(*inputSource, scanToken);
        throwKeptFailure();
    } catch (const xercesc::XMLException& e) {
        // Cleared before xercesFailure, which does not return.
        moreToScan = false;
        xercesFailure(function, __LINE__, "An error has been reported by the XERCES component during scanFirst", e,
                      true);
    } catch (const xercesc::OutOfMemoryException&) {
        scanOutOfMemory(function);
    } catch (const std::bad_alloc&) {
        scanOutOfMemory(function);
    } catch (const VornException&) {
        exceptionSeen = true;
        moreToScan = false;
        if (traceOn()) VornLog::FastTraceItem(this, function, true) << "CPException exception caught. Rethrowing" << end;
        throw;
    } catch (...) {
        exceptionSeen = true;
        moreToScan = false;
        if (traceOn()) VornLog::FastTraceItem(this, function, true) << "Unexpected exception caught. Rethrowing" << end;
        throw;
    }
    if (debugOn()) VornLog::FastDebugExitItem(this, function, true) << end;
    return 0;
} catch (const std::bad_alloc&) {
    // Outside the scan: the worker is not failed by it.
    VORN_MEMORY_ERROR(this, "XMLWorker::parseFirst", kMemoryError);
}

// A block refused by the bound and truly exhausted memory reach the catch blocks as the same
// exception. The refusal flag tells them apart: a document that grew past its allowance is
// reported as an expansion limit, anything else as the memory error. Both leave the worker failed.
void XMLWorker::scanOutOfMemory(const char* function)
{
    exceptionSeen = true;
    moreToScan = false;
    if (boundedMemory->refusedForBound()) xmlHandler->throwExpansionLimit(function);
    VORN_MEMORY_ERROR(this, function, kMemoryError);
}

// Tells whether the item on top of the handler's stack is an element that still owes its value.
// scanOn uses this to keep parseNext from returning between the start of such an element and its
// value.
bool XMLWorker::valuePending() const
{
    const ParseItem* top = xmlHandler->topItem();
    if (!top || top->parseItemType == PARSE_ITEM_DOCUMENT_ROOT) return false;
    const unsigned short type = top->getItemType();
    if (type != kComplexElement && type != kComplexTypeElement) return false;
    // Without a logical type of its own the element has no value to wait for.
    if (top->getValueLogicalType() <= 0) return false;
    const ERender render = top->getRender();
    // With these renderings the value is not expected as the element's text, so no later token
    // needs to be waited for.
    if (render == RENDER_NONE || render == RENDER_ATTRIBUTE || render == RENDER_VALUE_ATTRIBUTE ||
        render == RENDER_ID_AND_VALUE_ATTRIBUTE)
        return false;
    // Once the value has gone out, parseNext may return even though the element is still open.
    return !top->valueSent;
}

// Moves the scan on by at least one token, and further while a value is pending. The host calls it
// after parseFirst for as long as hasNext is true.
int32_t XMLWorker::parseNext()
{
    static const char* const function = "XMLWorker::parseNext";
    if (!parseInitialised) notInitialised(function, true);
    return scanOn(function, false);
}

// The scan loop shared by parse and parseNext. With toEnd it runs until the scanner reports the
// end, and valuePending is never asked; otherwise it stops after the first token that leaves no
// value pending. If a start tag opens an element with a simple value, the loop goes on, and the
// token that delivers the value ends the call.
XML_PARSE_HOT
int32_t XMLWorker::scanOn(const char* function, bool toEnd)
{
    // After a failure, and after the end of the document, there is nothing
    // to scan: the scanner must not be asked again once it said so.
    if (exceptionSeen || !moreToScan) return 0;
    try {
        moreToScan = xmlScanner->scanNext(scanToken);
        throwKeptFailure();
        while (moreToScan && (toEnd || valuePending())) {
            moreToScan = xmlScanner->scanNext(scanToken);
            throwKeptFailure();
        }
    } catch (const xercesc::XMLException& e) {
        moreToScan = false;
        xercesFailure(function, __LINE__, "An error has been reported by the XERCES component", e, true);
    } catch (const xercesc::OutOfMemoryException&) {
        scanOutOfMemory(function);
    } catch (const std::bad_alloc&) {
        scanOutOfMemory(function);
    } catch (const VornException&) {
        // Failures from the handler arrive here by way of throwKeptFailure; they are already the
        // worker's own kind, so they are rethrown unchanged once the state is set.
        exceptionSeen = true;
        moreToScan = false;
        if (traceOn())
            VornLog::FastTraceItem(this, function, true) << "CPException exception caught during parsing. Rethrowing"
                                                          << end;
        throw;
    } catch (...) {
        exceptionSeen = true;
        moreToScan = false;
        if (traceOn()) VornLog::FastTraceItem(this, function, true) << "Unexpected exception caught. Rethrowing" << end;
        throw;
    }
    return 0;
}

bool XMLWorker::hasNext() const
{
    if (!parseInitialised) notInitialised("XMLWorker::hasNext", true);
    // False after a failure as well as at the end of the document, so a host looping on it stops
    // in both cases.
    return moreToScan && !exceptionSeen;
}

// No count is kept; the result is -1 whatever has been parsed.
int32_t XMLWorker::getNumBytesParsed() const { return -1; }

// Brings handler and scanner in line with a new top of the stack. The handler's descriptor comes
// first and the scanner's namespace switch last, so that it follows what setNamespaceInfo left in
// namespacesOn. With no descriptor only the handler is told; the date, time and namespace settings
// stay as they were.
void XMLWorker::applyDescriptorToParser(const XMLDictionaryInfo* top)
{
    xmlHandler->setXMLWireFormatDescriptor(top);
    if (!top) return;
    xmlHandler->SetDateTimeProperties();
    xmlHandler->setNamespaceInfo();
    xmlScanner->setDoNamespaces(xmlHandler->namespacesOn);
}

const DictionaryInfo* XMLWorker::getWireFormatDescriptor() const
{
    // Null stands both for an empty stack and for a null descriptor on top.
    return descriptors.empty() ? nullptr : descriptors.back();
}

void XMLWorker::setWireFormatDescriptor(const DictionaryInfo* descriptor)
{
    const XMLDictionaryInfo* xml = dynamic_cast<const XMLDictionaryInfo*>(descriptor);
    // A descriptor of another kind is refused before the stack changes. Null is accepted and
    // pushed like any other, so that the matching release has an entry to take off.
    if (descriptor && !xml)
        vornThrow<VornParserException>(this, kSourceFile, __LINE__, "XMLWorker::setWireFormatDescriptor",
                                       "CP_XML_INTERNAL_ERROR", CP_XML_INTERNAL_ERROR, "XML Worker Internal Error",
                                       "Not an XML descriptor");
    descriptors.push_back(xml);
    // A side not yet initialised needs nothing now: it reads the top of the stack when it is set
    // up.
    if (parseInitialised) applyDescriptorToParser(xml);
    if (writeInitialised) {
        xmlWriter->setXMLWireFormatDescriptor(xml);
        xmlWriter->setConverterDateTimeProperties();
        xmlWriter->setNamespaceInfo(true);
    }
}

// Undoes the latest setWireFormatDescriptor: after A and then B were set, one release puts A back
// in force on each initialised side, and a second leaves none. A call with an empty stack takes
// nothing off.
void XMLWorker::release(bool deleteWorker)
{
    if (!descriptors.empty()) descriptors.pop_back();
    const XMLDictionaryInfo* top = descriptors.empty() ? nullptr : descriptors.back();
    if (parseInitialised) applyDescriptorToParser(top);
    if (writeInitialised) {
        xmlWriter->setXMLWireFormatDescriptor(top);
        if (top) {
            xmlWriter->setConverterDateTimeProperties();
            xmlWriter->setNamespaceInfo(false);
        }
    }
    // Must stay the last statement, as no member may be touched afterwards.
    if (deleteWorker) delete this;
}

// Sets up the writer with the descriptor on top of the stack. Unlike initializeParse it may
// succeed only once; a second call raises an error. Without a descriptor it reports to the user
// trace and goes on.
void XMLWorker::initializeWrite(MessageInfo* info, const BitstreamBuffer* input, const MessageInfo* inputInfo,
                                bool* flag) try
{
    static const char* const function = "XMLWorker::initializeWrite";
    // Set before the check below, so the caller sees true even when the call then fails.
    if (flag) *flag = true;
    if (writeInitialised)
        vornThrow<VornParserException>(this, kSourceFile, __LINE__, function, "CP_INTERNAL_ERROR", CP_INTERNAL_ERROR,
                                       "XML Worker initializeWrite already called.");
    std::unique_ptr<XMLWriter> writer(new XMLWriter(owner()));
    const XMLDictionaryInfo* top = descriptors.empty() ? nullptr : descriptors.back();
    if (!top) {
        VornLog::FastUserTraceItem(this, kSourceFile, __LINE__, function, VornLog::iDefaultLogSource,
                                   CP_XML_NO_DICTIONARY_WARNING, isUserTraceActive())
            << "No dictionary present have you specified Wire Format 'XML' in error?" << end;
    } else {
        if (top->namespacesEnabled()) writer->setNamespacesOn(true);
        writer->setXMLWireFormatDescriptor(top);
    }
    writer->initializeWrite(info, input, inputInfo, nullptr);
    if (top) writer->setConverterDateTimeProperties();
    // Only a writer that is wholly set up is kept.
    xmlWriter = std::move(writer);
    // Set last: when a step above throws, the local writer is freed, this stays false and
    // initializeWrite can be called again.
    writeInitialised = true;
} catch (const std::bad_alloc&) {
    VORN_MEMORY_ERROR(this, "XMLWorker::initializeWrite", kMemoryError);
}

void XMLWorker::setFIMessageTree(const FIMessageTree* tree)
{
    if (!writeInitialised) notInitialised("XMLWorker::setFIMessageTree", false);
    xmlWriter->setFIMessageTree(tree);
}

const FIMessageTree* XMLWorker::getFIMessageTree() const
{
    // Raises an error before initializeWrite, where getFIHandler on the parse side returns null.
    if (!writeInitialised) notInitialised("XMLWorker::getFIMessageTree", false);
    return xmlWriter->getFIMessageTree();
}

// Leaves the work and the result to the writer, and turns only exhausted memory into the worker's
// own error. Such a failure does not set exceptionSeen, which concerns parsing alone.
int32_t XMLWorker::write(WritableBitstreamBuffer* buffer, const std::vector<int32_t>* memberPath, int32_t rootId) try
{
    if (!writeInitialised) notInitialised("XMLWorker::write", false);
    return xmlWriter->write(buffer, memberPath, rootId);
} catch (const std::bad_alloc&) {
    VORN_MEMORY_ERROR(this, "XMLWorker::write", kMemoryError);
}
