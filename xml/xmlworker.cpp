/*
 * Routes the host's calls to a single XML writer and keeps it in step with the descriptor stack.
 * Descriptors may be pushed before or after initializeWrite: earlier ones wait on the stack, and
 * initializeWrite hands over the top one, while later pushes and pops reach the writer at once.
 * The message tree and write calls are forwarded only once initializeWrite has succeeded. The
 * parsing calls end in an exception, because nothing here ever sets parseInitialised to true.
 */
#include "xmlworker.h"

#include "xmldictionaryinfo.h"
#include "xmlmessages.h"
#include "xmlwriter.h"
#include "vornthrow.h"

namespace {

const char* const kSourceFile = "rur/pwf/xml/xmlworker";
constexpr VornLog::FastItem::MagicInsert* end = VornLog::FastItem::end;

}  // namespace

XMLWorker::XMLWorker(const VornNamedLogSource* owner)
    : VornOwnedLogSource(owner), parseInitialised(false), writeInitialised(false)
{
    iUseCount = 1;
}

// Defined here rather than in the header because destroying the unique_ptr needs the complete
// XMLWriter type, which the header only forward-declares.
XMLWorker::~XMLWorker() = default;

// Shared failure exit for calls made out of order. It is declared noreturn, which is why parse,
// hasNext and others can end with it and have no return statement. The line number it reports is
// its own, so the function argument is what identifies the caller.
void XMLWorker::notInitialised(const char* function, bool parseSide) const
{
    vornThrow<VornParserException>(this, kSourceFile, __LINE__, function, "CP_INTERNAL_ERROR", CP_INTERNAL_ERROR,
                                   parseSide ? "XML Worker initializeParse not called."
                                             : "XML Worker initializeWrite not called.");
}

void XMLWorker::initializeParse(int32_t, MessageInfo*, int32_t)
{
    vornThrow<VornParserException>(this, kSourceFile, __LINE__, "XMLWorker::initializeParse", "CP_XML_INTERNAL_ERROR",
                                   CP_XML_INTERNAL_ERROR, "XML Worker Internal Error",
                                   "XML parsing is not available in this build");
}

void XMLWorker::setFIHandler(FIHandler*)
{
    if (!parseInitialised) notInitialised("XMLWorker::setFIHandler", true);
}

FIHandler* XMLWorker::getFIHandler() const { return nullptr; }

int32_t XMLWorker::parse(const BitstreamBuffer*, std::vector<int32_t>*, int32_t, int32_t)
{
    notInitialised("XMLWorker::parse", true);
}

int32_t XMLWorker::parseFirst(const BitstreamBuffer*, std::vector<int32_t>*, bool, int32_t, int32_t)
{
    notInitialised("XMLWorker::parseFirst", true);
}

int32_t XMLWorker::parseNext() { notInitialised("XMLWorker::parseNext", true); }

bool XMLWorker::hasNext() const { notInitialised("XMLWorker::hasNext", true); }

int32_t XMLWorker::getNumBytesParsed() const { return -1; }

const DictionaryInfo* XMLWorker::getWireFormatDescriptor() const
{
    // A null result means either an empty stack or a null entry on top.
    return descriptors.empty() ? nullptr : descriptors.back();
}

void XMLWorker::setWireFormatDescriptor(const DictionaryInfo* descriptor)
{
    const XMLDictionaryInfo* xml = dynamic_cast<const XMLDictionaryInfo*>(descriptor);
    // The cast also yields null for a null descriptor, so only a non-null one of the wrong kind is
    // refused. Null is pushed as an entry of its own and needs its own release.
    if (descriptor && !xml)
        vornThrow<VornParserException>(this, kSourceFile, __LINE__, "XMLWorker::setWireFormatDescriptor",
                                       "CP_XML_INTERNAL_ERROR", CP_XML_INTERNAL_ERROR, "XML Worker Internal Error",
                                       "Not an XML descriptor");
    descriptors.push_back(xml);
    if (writeInitialised) {
        xmlWriter->setXMLWireFormatDescriptor(xml);
        xmlWriter->setConverterDateTimeProperties();
        xmlWriter->setNamespaceInfo(true);
    }
}

void XMLWorker::release(bool deleteWorker)
{
    if (!descriptors.empty()) descriptors.pop_back();
    const XMLDictionaryInfo* top = descriptors.empty() ? nullptr : descriptors.back();
    if (writeInitialised) {
        // The entry below becomes current again: after pushing A then B, one release gives the
        // writer A, and a second gives it null and skips the converter and namespace calls.
        xmlWriter->setXMLWireFormatDescriptor(top);
        if (top) {
            xmlWriter->setConverterDateTimeProperties();
            xmlWriter->setNamespaceInfo(false);
        }
    }
    // Must stay last, since no member may be touched afterwards; the worker has to have been
    // created with new.
    if (deleteWorker) delete this;
}

void XMLWorker::initializeWrite(MessageInfo* info, const BitstreamBuffer* input, const MessageInfo* inputInfo,
                                bool* flag)
{
    static const char* const function = "XMLWorker::initializeWrite";
    if (flag) *flag = true;
    if (writeInitialised)
        vornThrow<VornParserException>(this, kSourceFile, __LINE__, function, "CP_INTERNAL_ERROR", CP_INTERNAL_ERROR,
                                       "XML Worker initializeWrite already called.");
    // Held locally until setup is complete. If a step throws, this writer is destroyed and
    // writeInitialised stays false, so the call can be repeated.
    std::unique_ptr<XMLWriter> writer(new XMLWriter(owner()));
    const XMLDictionaryInfo* top = descriptors.empty() ? nullptr : descriptors.back();
    if (!top) {
        // A missing dictionary is only traced as a warning; setup goes on without a descriptor.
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
    writeInitialised = true;
}

void XMLWorker::setFIMessageTree(const FIMessageTree* tree)
{
    // The check must precede the dereference, as xmlWriter is null until initializeWrite succeeds.
    if (!writeInitialised) notInitialised("XMLWorker::setFIMessageTree", false);
    xmlWriter->setFIMessageTree(tree);
}

const FIMessageTree* XMLWorker::getFIMessageTree() const
{
    if (!writeInitialised) notInitialised("XMLWorker::getFIMessageTree", false);
    return xmlWriter->getFIMessageTree();
}

int32_t XMLWorker::write(WritableBitstreamBuffer* buffer, const std::vector<int32_t>* memberPath, int32_t rootId)
{
    if (!writeInitialised) notInitialised("XMLWorker::write", false);
    return xmlWriter->write(buffer, memberPath, rootId);
}
