#include "xmlworker.h"

#include "xmldictionaryinfo.h"
#include "xmlmessages.h"
#include "vornthrow.h"

namespace {

const char* const kSourceFile = "rur/pwf/xml/xmlworker";

}  // namespace

XMLWorker::XMLWorker(const VornNamedLogSource* owner)
    : VornOwnedLogSource(owner), parseInitialised(false), writeInitialised(false)
{
    iUseCount = 1;
}

XMLWorker::~XMLWorker() = default;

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
    return descriptors.empty() ? nullptr : descriptors.back();
}

void XMLWorker::setWireFormatDescriptor(const DictionaryInfo* descriptor)
{
    const XMLDictionaryInfo* xml = dynamic_cast<const XMLDictionaryInfo*>(descriptor);
    if (descriptor && !xml)
        vornThrow<VornParserException>(this, kSourceFile, __LINE__, "XMLWorker::setWireFormatDescriptor",
                                       "CP_XML_INTERNAL_ERROR", CP_XML_INTERNAL_ERROR, "XML Worker Internal Error",
                                       "Not an XML descriptor");
    descriptors.push_back(xml);
}

void XMLWorker::release(bool deleteWorker)
{
    if (!descriptors.empty()) descriptors.pop_back();
    if (deleteWorker) delete this;
}

void XMLWorker::initializeWrite(MessageInfo*, const BitstreamBuffer*, const MessageInfo*, bool* flag)
{
    if (flag) *flag = true;
    if (writeInitialised)
        vornThrow<VornParserException>(this, kSourceFile, __LINE__, "XMLWorker::initializeWrite", "CP_INTERNAL_ERROR",
                                       CP_INTERNAL_ERROR, "XML Worker initializeWrite already called.");
    vornThrow<VornParserException>(this, kSourceFile, __LINE__, "XMLWorker::initializeWrite", "CP_XML_INTERNAL_ERROR",
                                   CP_XML_INTERNAL_ERROR, "XML Worker Internal Error",
                                   "XML writing is not available in this build");
}

void XMLWorker::setFIMessageTree(const FIMessageTree*)
{
    if (!writeInitialised) notInitialised("XMLWorker::setFIMessageTree", false);
}

const FIMessageTree* XMLWorker::getFIMessageTree() const { notInitialised("XMLWorker::getFIMessageTree", false); }

int32_t XMLWorker::write(WritableBitstreamBuffer*, const std::vector<int32_t>*, int32_t)
{
    notInitialised("XMLWorker::write", false);
}
