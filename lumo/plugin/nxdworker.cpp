#include "nxdworker.h"

#include "datacnv.h"
#include "lumodictionaryinfo.h"
#include "lumowriter.h"
#include "nxdmodeliterator.h"
#include "nxdparser.h"
#include "textbufferreader.h"
#include "vornexception.h"
#include "vornmemoryerror.h"
#include "vornmessages.h"
#include "vornthrow.h"

#include <new>

namespace {

// Entry and exit records of a worker operation at level 3 and above.
class TraceScope {
public:
    // The level test is inline and the records are written out of line:
    // a parse asks twice per step, and almost always with tracing off.
    TraceScope(const VornLogSource* source, const char* function) : iSource(source), iFunction(function)
    {
        if (VornLog::isActive(VornLog::Entry)) writeEntry(iSource, iFunction);
    }
    ~TraceScope()
    {
        if (VornLog::isActive(VornLog::Exit)) writeExit(iSource, iFunction);
    }
    TraceScope(const TraceScope&) = delete;
    TraceScope& operator=(const TraceScope&) = delete;

private:
    [[gnu::noinline, gnu::cold]] static void writeEntry(const VornLogSource* source, const char* function)
    {
        VornLog::FastEntryItem(source, function, true) << VornLog::FastItem::end;
    }
    [[gnu::noinline, gnu::cold]] static void writeExit(const VornLogSource* source, const char* function)
    {
        VornLog::FastExitItem(source, function, true) << VornLog::FastItem::end;
    }

    const VornLogSource* iSource;
    const char* iFunction;
};

[[gnu::noinline, gnu::cold]] void writeBytes(const VornLogSource* source, const char* function, int32_t bytes)
{
    VornLog::FastDebugTraceItem(source, function, true) << "bytes parsed = " << bytes << VornLog::FastItem::end;
}

inline void traceBytes(const VornLogSource* source, const char* function, int32_t bytes)
{
    if (VornLog::isActive(VornLog::DebugTrace)) writeBytes(source, function, bytes);
}

}  // namespace

// The calls that parse or write end in the memory error when memory runs
// out (vornmemoryerror.h); the next call starts afresh.

NXDWorker::NXDWorker(const VornNamedLogSource* owner)
    : VornOwnedLogSource(owner), iWriterCreated(false), iParserCreated(false)
{
    iUseCount = 1;
}

// The writer, then the parser, which borrows the top data converter.
NXDWorker::~NXDWorker()
{
    iWriter.reset();
    iParser.reset();
    iDataConverters.clear();
}

void NXDWorker::notInitialised(const char* function) const
{
    VORN_THROW(VornParserException, this, function, CP_LUMO_PARSER_NOT_INIT_ERROR, "Parser not Initialised");
}

void NXDWorker::noDescriptor(const char* function) const
{
    VORN_THROW(VornParserException, this, function, CP_LUMO_DESC_NOT_LOADED,
               "An attempt was made to parse/write but no descriptor was loaded for the Lumo worker", "Lumo");
}

const CLumoDictionaryInfo* NXDWorker::currentLumoDescriptor() const
{
    return iDescriptors.empty() ? nullptr : dynamic_cast<const CLumoDictionaryInfo*>(iDescriptors.back());
}

// --- parse ----------------------------------------------------------------------------------

void NXDWorker::initializeParse(int32_t messageId, MessageInfo* info, int32_t messageIndex) try
{
    static const char* const function = "NXDWorker::initializeParse";
    TraceScope trace(this, function);
    if (!iParser) {
        // A descriptor of another plug-in on the stack is no descriptor.
        const CLumoDictionaryInfo* descriptor = currentLumoDescriptor();
        if (!descriptor) noDescriptor(function);
        std::unique_ptr<NXDParser> parser(new NXDParser(owner()));
        parser->setDescriptor(descriptor);
        iParser = std::move(parser);
        iParserCreated = true;
    }
    // One converter per descriptor level: a message parsed at the level of
    // the previous one replaces its converter, or keeps it when the settings
    // are the same, so a worker that parses any number of messages keeps one
    // converter, while a descriptor pushed for an embedded message still gets
    // one of its own for release to pop.
    const bool sameLevel = !iDataConverters.empty() && iDataConverters.size() >= iDescriptors.size();
    // The parser keeps the converter it is given if it can; a new level has
    // none to keep.
    iParser->setDataConverter(sameLevel ? iDataConverters.back().get() : nullptr);
    try {
        iParser->initializeParse(messageId, info, messageIndex);
    } catch (...) {
        iParser->setDataConverter(iDataConverters.empty() ? nullptr : iDataConverters.back().get());
        throw;
    }
    if (sameLevel && iParser->getDataConverter() == iDataConverters.back().get()) return;
    // The parser made a new converter for this message; the stack owns it.
    std::unique_ptr<DataCnv> converter(iParser->getDataConverter());
    if (sameLevel) {
        iDataConverters.back() = std::move(converter);
        return;
    }
    try {
        iDataConverters.push_back(std::move(converter));
    } catch (...) {
        iParser->setDataConverter(iDataConverters.empty() ? nullptr : iDataConverters.back().get());
        throw;
    }
} catch (const std::bad_alloc&) {
    VORN_MEMORY_ERROR(this, "NXDWorker::initializeParse", LUMO_MEMORY_ERROR);
}

void NXDWorker::setFIHandler(FIHandler* handler)
{
    TraceScope trace(this, "NXDWorker::setFIHandler");
    if (!iParser) notInitialised("NXDWorker::setFIHandler");
    iParser->setFIHandler(handler);
}

FIHandler* NXDWorker::getFIHandler() const { return iParser ? iParser->getFIHandler() : nullptr; }

// The parser is always an NXDParser (initializeParse makes it), so its calls
// are direct. The byte count traced is the last step's (quiet: see the .h).
inline int32_t NXDWorker::nextStep(bool quiet) try
{
    static const char* const function = "NXDWorker::parseNext";
    TraceScope trace(this, function);
    if (!iParser) notInitialised(function);
    int32_t bytes = 0, last = 0;
    try {
        bytes = quiet ? iParser->parseQuietSteps(last) : (last = iParser->NXDParser::parseNext());
    } catch (const VornRecoverableException& e) {
        parseNextFailed(e);
    }
    traceBytes(this, function, last);
    return bytes;
} catch (const std::bad_alloc&) {
    VORN_MEMORY_ERROR(this, "NXDWorker::parseNext", LUMO_MEMORY_ERROR);
}

void NXDWorker::parseNextFailed(const VornRecoverableException& e) const
{
    VORN_THROW(VornParserException, this, "NXDWorker::parseNext", CP_LUMO_PARSER_ERROR, "Lumo General Error",
               iParser->getTraceMsgName(), iParser->getTraceFullPath(), iParser->getNumBytesParsed(), e);
}

inline bool NXDWorker::nextStepPending() const
{
    TraceScope trace(this, "NXDWorker::hasNext");
    if (!iParser) notInitialised("NXDWorker::hasNext");
    return iParser->NXDParser::hasNext();
}

int32_t NXDWorker::parse(const BitstreamBuffer* buffer, std::vector<int32_t>* memberPath, int32_t rootId,
                         int32_t rootIndex)
{
    static const char* const function = "NXDWorker::parse";
    TraceScope trace(this, function);
    if (!iParser) notInitialised(function);
    int32_t bytes = parseFirst(buffer, memberPath, false, rootId, rootIndex);
    // The steps run inline here, with the checks and trace records of the
    // public calls; untraced, the parser runs them on without a return.
    while (nextStepPending()) bytes += nextStep(!VornLog::isActive(VornLog::Entry));
    traceBytes(this, function, bytes);
    return bytes;
}

int32_t NXDWorker::parseFirst(const BitstreamBuffer* buffer, std::vector<int32_t>* memberPath, bool isEmbedded,
                              int32_t rootId, int32_t rootIndex) try
{
    static const char* const function = "NXDWorker::parseFirst";
    TraceScope trace(this, function);
    if (!iParser) notInitialised(function);
    int32_t bytes = 0;
    try {
        bytes = iParser->parseFirst(buffer, memberPath, isEmbedded, rootId, rootIndex);
    } catch (const VornRecoverableException& e) {
        const NXDModelIterator* iterator = iParser->getModelIterator();
        if (!iterator || iterator->getDepth() == 0) {
            VORN_THROW(VornParserException, this, function, CP_LUMO_PARSER_NO_CONTEXT_ERROR,
                       "Lumo parsing error while starting parse (in parseFirst)", e);
        }
        VORN_THROW(VornParserException, this, function, CP_LUMO_PARSER_ERROR, "Lumo General Error",
                   iParser->getTraceMsgName(), iParser->getTraceFullPath(), iParser->getNumBytesParsed(), e);
    }
    traceBytes(this, function, bytes);
    return bytes;
} catch (const std::bad_alloc&) {
    VORN_MEMORY_ERROR(this, "NXDWorker::parseFirst", LUMO_MEMORY_ERROR);
}

int32_t NXDWorker::parseNext() { return nextStep(false); }

bool NXDWorker::hasNext() const { return nextStepPending(); }

int32_t NXDWorker::getNumBytesParsed() const
{
    TraceScope trace(this, "NXDWorker::getNumBytesParsed");
    if (!iParser) notInitialised("NXDWorker::getNumBytesParsed");
    return iParser->getNumBytesParsed();
}

// --- descriptors ----------------------------------------------------------------------------

const DictionaryInfo* NXDWorker::getWireFormatDescriptor() const
{
    TraceScope trace(this, "NXDWorker::getWireFormatDescriptor");
    return iDescriptors.empty() ? nullptr : iDescriptors.back();
}

void NXDWorker::setWireFormatDescriptor(const DictionaryInfo* descriptor)
{
    TraceScope trace(this, "NXDWorker::setWireFormatDescriptor");
    iDescriptors.push_back(descriptor);
    if (iParser) iParser->setDescriptor(currentLumoDescriptor());
    if (iWriter) iWriter->setLumoWireFormatDescriptor(currentLumoDescriptor());
}

void NXDWorker::release(bool deleteWorker)
{
    if (!iDescriptors.empty()) iDescriptors.pop_back();
    // A descriptor the host pushed for an embedded message while a parse
    // ran got no converter of its own (no initializeParse came for it):
    // popping it must leave the converter the parse is using.
    if (!iDataConverters.empty() && (deleteWorker || iDataConverters.size() > iDescriptors.size())) {
        // The parser must not keep the converter that goes.
        if (iParser) iParser->setDataConverter(nullptr);
        iDataConverters.pop_back();
    }
    DataCnv* converter = iDataConverters.empty() ? nullptr : iDataConverters.back().get();
    if (iParser) {
        iParser->setDescriptor(currentLumoDescriptor());
        iParser->setDataConverter(converter);
        if (converter) iParser->setMessagingStandard(converter->getMessageStandard());
    }
    if (iWriter) iWriter->setLumoWireFormatDescriptor(currentLumoDescriptor());
    if (deleteWorker) delete this;
}

// --- write --------------------------------------------------------------------------------------

void NXDWorker::initializeWrite(MessageInfo* info, const BitstreamBuffer*, const MessageInfo*, bool* flag) try
{
    static const char* const function = "NXDWorker::initializeWrite";
    TraceScope trace(this, function);
    if (flag) *flag = true;
    if (!iWriter) {
        if (!currentLumoDescriptor()) noDescriptor(function);
        std::unique_ptr<CLumoWriter> writer(new CLumoWriter(owner()));
        // Only the first call reaches the writer: it keeps these settings
        // for every later message of this worker, as the parser does.
        writer->initializeWrite(info, nullptr, nullptr, nullptr);
        iWriter = std::move(writer);
        iWriterCreated = true;
    }
    // A descriptor of another plug-in reaches the writer as none, which its
    // write refuses with the no-descriptor error.
    iWriter->setLumoWireFormatDescriptor(currentLumoDescriptor());
} catch (const std::bad_alloc&) {
    VORN_MEMORY_ERROR(this, "NXDWorker::initializeWrite", LUMO_MEMORY_ERROR);
}

void NXDWorker::setFIMessageTree(const FIMessageTree* tree)
{
    TraceScope trace(this, "NXDWorker::setFIMessageTree");
    if (iWriter) iWriter->setFIMessageTree(tree);
}

const FIMessageTree* NXDWorker::getFIMessageTree() const
{
    TraceScope trace(this, "NXDWorker::getFIMessageTree");
    return iWriter ? iWriter->getFIMessageTree() : nullptr;
}

int32_t NXDWorker::write(WritableBitstreamBuffer* buffer, const std::vector<int32_t>* memberPath, int32_t rootId) try
{
    TraceScope trace(this, "NXDWorker::write");
    return iWriter ? iWriter->write(buffer, memberPath, rootId) : 0;
} catch (const std::bad_alloc&) {
    VORN_MEMORY_ERROR(this, "NXDWorker::write", LUMO_MEMORY_ERROR);
}
