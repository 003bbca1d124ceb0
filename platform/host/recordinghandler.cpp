#include "recordinghandler.h"

#include <stdexcept>

// Builds one event line: name(arg, arg, ...).
class RecordingHandler::Line {
public:
    Line(RecordingHandler& handler, const char* name) : iHandler(handler), iText(name) { iText += '('; }
    ~Line()
    {
        iText += ')';
        iHandler.iEvents.push_back(iText);
    }
    Line& operator<<(int32_t v) { return raw(std::to_string(v)); }
    Line& operator<<(bool v) { return raw(v ? "true" : "false"); }
    Line& operator<<(const unsigned short* text)
    {
        return raw(text ? '"' + vornToUtf8(text, VornWstring::stringLength(text)) + '"' : std::string("null"));
    }
    Line& operator<<(const VornWstring& text) { return raw('"' + vornToUtf8(text) + '"'); }
    Line& operator<<(const PWFData& value) { return raw(value.debugText()); }
    Line& operator<<(const WorkerInfoPtr& info) { return raw(iHandler.infoText(info)); }
    Line& operator<<(const std::vector<VornWstring>& list)
    {
        std::string text = "[";
        for (size_t i = 0; i < list.size(); ++i) text += (i ? ", \"" : "\"") + vornToUtf8(list[i]) + '"';
        return raw(text + "]");
    }
    Line& raw(const std::string& text)
    {
        if (iArguments++) iText += ", ";
        iText += text;
        return *this;
    }

private:
    RecordingHandler& iHandler;
    std::string iText;
    int iArguments = 0;
};

RecordingHandler::RecordingHandler()
    : iStartMessageContentResult(true), iHaveEmbeddedMessageId(false), iEmbeddedMessageId(-1)
{
}

RecordingHandler::~RecordingHandler() {}

void RecordingHandler::clear()
{
    iEvents.clear();
    iInfos.clear();
}

const WorkerInfoPtr& RecordingHandler::workerInfo(size_t n) const
{
    if (n < 1 || n > iInfos.size()) throw std::out_of_range("no such worker information");
    return iInfos[n - 1];
}

void RecordingHandler::setEmbeddedMessageId(int id)
{
    iEmbeddedMessageId = id;
    iHaveEmbeddedMessageId = true;
}

std::string RecordingHandler::infoText(const WorkerInfoPtr& info)
{
    if (info.isNull()) return "-";
    size_t n = 0;
    while (n < iInfos.size() && iInfos[n].get() != info.get()) ++n;
    if (n == iInfos.size()) iInfos.push_back(info);
    return "wi" + std::to_string(n + 1);
}

// unsigned short kinds print as numbers, never as characters.
static int32_t k(unsigned short kind) { return kind; }

void RecordingHandler::startMessage(const WorkerInfoPtr& info) { Line(*this, "startMessage") << info; }

void RecordingHandler::endMessage(const WorkerInfoPtr& info) { Line(*this, "endMessage") << info; }

bool RecordingHandler::startMessageContent(int32_t& elementId, unsigned short kind, const WorkerInfoPtr& info,
                                           int32_t memberId, int32_t typeIndex, int32_t tagIndex, int32_t memberIndex)
{
    Line(*this, "startMessageContent") << elementId << k(kind) << info << memberId << typeIndex << tagIndex
                                       << memberIndex;
    return iStartMessageContentResult;
}

bool RecordingHandler::startMessageContent(const unsigned short* name, unsigned short kind, const WorkerInfoPtr& info,
                                           int32_t a)
{
    Line(*this, "startMessageContent") << name << k(kind) << info << a;
    return iStartMessageContentResult;
}

bool RecordingHandler::startMessageContent(const unsigned short* name, const VornWstring& namespaceURI,
                                           unsigned short kind, const WorkerInfoPtr& info, int32_t a)
{
    Line(*this, "startMessageContent") << name << namespaceURI << k(kind) << info << a;
    return iStartMessageContentResult;
}

void RecordingHandler::endMessageContent(int32_t elementId, const WorkerInfoPtr& info)
{
    Line(*this, "endMessageContent") << elementId << info;
}

void RecordingHandler::endMessageContent(const unsigned short* name, const WorkerInfoPtr& info)
{
    Line(*this, "endMessageContent") << name << info;
}

void RecordingHandler::endMessageContent(const unsigned short* name, const VornWstring& namespaceURI,
                                         const WorkerInfoPtr& info)
{
    Line(*this, "endMessageContent") << name << namespaceURI << info;
}

void RecordingHandler::startElement(int32_t elementId, unsigned short kind, const WorkerInfoPtr& info,
                                    int32_t repeatIndex, int32_t memberId, int32_t typeIndex, int32_t tagIndex,
                                    int32_t memberIndex)
{
    Line(*this, "startElement") << elementId << k(kind) << info << repeatIndex << memberId << typeIndex << tagIndex
                                << memberIndex;
}

void RecordingHandler::startElement(const unsigned short* name, unsigned short kind, const WorkerInfoPtr& info,
                                    int32_t a, int32_t b)
{
    Line(*this, "startElement") << name << k(kind) << info << a << b;
}

void RecordingHandler::startElement(const unsigned short* name, const VornWstring& namespaceURI, unsigned short kind,
                                    const WorkerInfoPtr& info, int32_t a, int32_t b)
{
    Line(*this, "startElement") << name << namespaceURI << k(kind) << info << a << b;
}

void RecordingHandler::endElement(int32_t elementId, const WorkerInfoPtr& info)
{
    Line(*this, "endElement") << elementId << info;
}

void RecordingHandler::endElement(const unsigned short* name, const WorkerInfoPtr& info)
{
    Line(*this, "endElement") << name << info;
}

void RecordingHandler::endElement(const unsigned short* name, const VornWstring& namespaceURI,
                                  const WorkerInfoPtr& info)
{
    Line(*this, "endElement") << name << namespaceURI << info;
}

void RecordingHandler::startEmbeddedMessage() { Line(*this, "startEmbeddedMessage"); }

void RecordingHandler::startEmbeddedMessage(int& messageId)
{
    Line(*this, "startEmbeddedMessage").raw("&");
    messageId = iEmbeddedMessageId;
}

void RecordingHandler::endEmbeddedMessage(bool a, bool b) { Line(*this, "endEmbeddedMessage") << a << b; }

bool RecordingHandler::haveEmbeddedMessageId()
{
    Line(*this, "haveEmbeddedMessageId");
    return iHaveEmbeddedMessageId;
}

void RecordingHandler::data(const PWFData& value, const WorkerInfoPtr& info, int32_t a, int32_t b)
{
    Line(*this, "data") << value << info << a << b;
}

void RecordingHandler::simpleElement(const PWFData& value, const VornWstring& name, const VornWstring& namespaceURI,
                                     unsigned short kind, const WorkerInfoPtr& startInfo,
                                     const WorkerInfoPtr& dataInfo, const WorkerInfoPtr& endInfo, int32_t elementId,
                                     int32_t memberId, int32_t tagIndex, int32_t typeIndex, int32_t e)
{
    Line(*this, "simpleElement") << value << name << namespaceURI << k(kind) << startInfo << dataInfo << endInfo
                                 << elementId << memberId << tagIndex << typeIndex << e;
}

void RecordingHandler::projectId(const unsigned short* id) { Line(*this, "projectId") << id; }

void RecordingHandler::projectDependencies(const std::vector<VornWstring>& dependencies)
{
    Line(*this, "projectDependencies") << dependencies;
}
