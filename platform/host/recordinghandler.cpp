/*
 * Turns parser events into text lines, written to a stream or collected in memory. Each event
 * method builds a temporary Line, streams its arguments into it, and the Line's destructor
 * delivers the finished text at the end of that statement. Only then does the method call the
 * inherited functions that give the host's answer or follow the opening and ending of nodes.
 * Worker information is numbered by infoText, whose list and map are shared by all events until
 * clear.
 */
#include "recordinghandler.h"

#include "hosttext.h"

#include <ostream>
#include <stdexcept>

// Builds one event line: name(arg, arg, ...).
class RecordingHandler::Line {
public:
    Line(RecordingHandler& handler, const char* name) : iHandler(handler), iText(name) { iText += '('; }
    // Delivery happens here so that a line without arguments is closed and stored in the same way
    // as one with many. With a stream set, nothing is added to iEvents.
    ~Line()
    {
        iText += ')';
        if (iHandler.iLines) {
            iText += '\n';
            iHandler.iLines->write(iText.data(), static_cast<std::streamsize>(iText.size()));
        } else {
            iHandler.iEvents.push_back(iText);
        }
    }
    Line& operator<<(int32_t v) { return raw(std::to_string(v)); }
    Line& operator<<(bool v) { return raw(v ? "true" : "false"); }
    Line& operator<<(const unsigned short* text)
    {
        // The null is left unquoted, which keeps a missing name apart from a name whose text is
        // null.
        return raw(text ? quotedText(text, VornWstring::stringLength(text)) : std::string("null"));
    }
    Line& operator<<(const VornWstring& text) { return raw(quotedText(text)); }
    Line& operator<<(const PWFData& value) { return raw(valueText(value)); }
    Line& operator<<(const WorkerInfoPtr& info) { return raw(iHandler.infoText(info)); }
    Line& operator<<(const std::vector<VornWstring>& list)
    {
        std::string text = "[";
        for (size_t i = 0; i < list.size(); ++i) text += (i ? ", " : "") + quotedText(list[i]);
        return raw(text + "]");
    }
    Line& raw(const std::string& text)
    {
        // The count is tested before it is raised, so only later arguments get a separator: true
        // and then false give "endEmbeddedMessage(true, false" before the destructor adds the
        // bracket.
        if (iArguments++) iText += ", ";
        iText += text;
        return *this;
    }

private:
    RecordingHandler& iHandler;
    std::string iText;
    int iArguments = 0;
};

RecordingHandler::RecordingHandler() : iLines(nullptr) {}

RecordingHandler::RecordingHandler(std::ostream* lines) : iLines(lines) {}

RecordingHandler::~RecordingHandler() {}

void RecordingHandler::clear()
{
    // The list and the map must be emptied together, because a new number is taken from the list's
    // size. Afterwards the next worker information is wi1 again.
    iEvents.clear();
    iInfos.clear();
    iInfoNumbers.clear();
    resetDepth();
}

const WorkerInfoPtr& RecordingHandler::workerInfo(size_t n) const
{
    // Zero has to be refused explicitly, since n - 1 would wrap around to a huge index. The
    // reference returned points into iInfos, so a later event with new information, or clear, can
    // invalidate it.
    if (n < 1 || n > iInfos.size()) throw std::out_of_range("no such worker information");
    return iInfos[n - 1];
}

std::string RecordingHandler::infoText(const WorkerInfoPtr& info)
{
    if (info.isNull()) return "-";
    // emplace leaves an existing entry alone, so an object seen before keeps its number. With two
    // objects known, a new one gets 3 and is pushed at index 2, where workerInfo(3) finds it. The
    // map's keys are bare addresses; the references held in iInfos keep those objects alive, so an
    // address cannot come back as a different object.
    auto found = iInfoNumbers.emplace(info.get(), iInfos.size() + 1);
    if (found.second) iInfos.push_back(info);
    return "wi" + std::to_string(found.first->second);
}

// unsigned short kinds print as numbers, never as characters.
static int32_t k(unsigned short kind) { return kind; }

void RecordingHandler::startMessage(const WorkerInfoPtr& info) { Line(*this, "startMessage") << info; }

void RecordingHandler::endMessage(const WorkerInfoPtr& info) { Line(*this, "endMessage") << info; }

bool RecordingHandler::startMessageContent(int32_t& elementId, unsigned short kind, const WorkerInfoPtr& info,
                                           int32_t memberId, int32_t typeIndex, int32_t tagIndex, int32_t memberIndex)
{
    // Written before answerContent gets the address of elementId, so the line shows the identifier
    // as the parser sent it, not as the host may have changed it.
    Line(*this, "startMessageContent") << elementId << k(kind) << info << memberId << typeIndex << tagIndex
                                       << memberIndex;
    bool result = answerContent(&elementId);
    // Runs for a false answer too, because endMessageContent calls nodeEnded whatever was answered
    // here.
    nodeOpening();
    return result;
}

bool RecordingHandler::startMessageContent(const unsigned short* name, unsigned short kind, const WorkerInfoPtr& info,
                                           int32_t a)
{
    Line(*this, "startMessageContent") << name << k(kind) << info << a;
    // Null is passed because this form has no identifier for the host to fill in.
    bool result = answerContent(nullptr);
    nodeOpening();
    return result;
}

bool RecordingHandler::startMessageContent(const unsigned short* name, const VornWstring& namespaceURI,
                                           unsigned short kind, const WorkerInfoPtr& info, int32_t a)
{
    Line(*this, "startMessageContent") << name << namespaceURI << k(kind) << info << a;
    bool result = answerContent(nullptr);
    nodeOpening();
    return result;
}

void RecordingHandler::endMessageContent(int32_t elementId, const WorkerInfoPtr& info)
{
    // The identifier is only recorded. Unlike TreeBuildingHandler::close, nothing here compares it
    // with the node that was opened, so a mismatched end shows up in the lines and raises no
    // error.
    Line(*this, "endMessageContent") << elementId << info;
    nodeEnded();
}

void RecordingHandler::endMessageContent(const unsigned short* name, const WorkerInfoPtr& info)
{
    Line(*this, "endMessageContent") << name << info;
    nodeEnded();
}

void RecordingHandler::endMessageContent(const unsigned short* name, const VornWstring& namespaceURI,
                                         const WorkerInfoPtr& info)
{
    Line(*this, "endMessageContent") << name << namespaceURI << info;
    nodeEnded();
}

void RecordingHandler::startElement(int32_t elementId, unsigned short kind, const WorkerInfoPtr& info,
                                    int32_t repeatIndex, int32_t memberId, int32_t typeIndex, int32_t tagIndex,
                                    int32_t memberIndex)
{
    Line(*this, "startElement") << elementId << k(kind) << info << repeatIndex << memberId << typeIndex << tagIndex
                                << memberIndex;
    // The dictionary that nodeOpening returns is ignored; the recorder prints identifiers as they
    // come and looks up no names.
    nodeOpening();
}

void RecordingHandler::startElement(const unsigned short* name, unsigned short kind, const WorkerInfoPtr& info,
                                    int32_t a, int32_t b)
{
    Line(*this, "startElement") << name << k(kind) << info << a << b;
    nodeOpening();
}

void RecordingHandler::startElement(const unsigned short* name, const VornWstring& namespaceURI, unsigned short kind,
                                    const WorkerInfoPtr& info, int32_t a, int32_t b)
{
    Line(*this, "startElement") << name << namespaceURI << k(kind) << info << a << b;
    nodeOpening();
}

void RecordingHandler::endElement(int32_t elementId, const WorkerInfoPtr& info)
{
    Line(*this, "endElement") << elementId << info;
    nodeEnded();
}

void RecordingHandler::endElement(const unsigned short* name, const WorkerInfoPtr& info)
{
    Line(*this, "endElement") << name << info;
    nodeEnded();
}

void RecordingHandler::endElement(const unsigned short* name, const VornWstring& namespaceURI,
                                  const WorkerInfoPtr& info)
{
    Line(*this, "endElement") << name << namespaceURI << info;
    nodeEnded();
}

void RecordingHandler::startEmbeddedMessage() { Line(*this, "startEmbeddedMessage"); }

void RecordingHandler::startEmbeddedMessage(int& messageId)
{
    // The line is complete before answerEmbedded can set messageId, and raw puts in a plain & so
    // that no value of it is printed.
    Line(*this, "startEmbeddedMessage").raw("&");
    answerEmbedded(messageId);
}

void RecordingHandler::endEmbeddedMessage(bool a, bool b)
{
    Line(*this, "endEmbeddedMessage") << a << b;
    embeddedMessageEnded();
}

bool RecordingHandler::haveEmbeddedMessageId()
{
    // Records the question only; the answer returned to the parser does not appear in the line.
    Line(*this, "haveEmbeddedMessageId");
    return answerHaveEmbeddedMessageId();
}

void RecordingHandler::data(const PWFData& value, const WorkerInfoPtr& info, int32_t a, int32_t b)
{
    // A value belongs to the node already open, so no node is opened or ended here.
    Line(*this, "data") << value << info << a << b;
}

void RecordingHandler::simpleElement(const PWFData& value, const VornWstring& name, const VornWstring& namespaceURI,
                                     unsigned short kind, const WorkerInfoPtr& startInfo,
                                     const WorkerInfoPtr& dataInfo, const WorkerInfoPtr& endInfo, int32_t elementId,
                                     int32_t memberId, int32_t tagIndex, int32_t typeIndex, int32_t e)
{
    // One event stands for a whole node, so nodeOpening and nodeEnded are not called. When reading
    // the line, note that tagIndex comes before typeIndex here, while startElement prints
    // typeIndex first: an ending of 4, 2, 1, 0, 0 means element 4, member 2, tag index 1 and type
    // index 0. The three worker informations are numbered from left to right, so a new startInfo
    // gets a lower number than a new endInfo.
    Line(*this, "simpleElement") << value << name << namespaceURI << k(kind) << startInfo << dataInfo << endInfo
                                 << elementId << memberId << tagIndex << typeIndex << e;
}

void RecordingHandler::projectId(const unsigned short* id) { Line(*this, "projectId") << id; }

void RecordingHandler::projectDependencies(const std::vector<VornWstring>& dependencies)
{
    // An empty list still counts as one argument and prints as [].
    Line(*this, "projectDependencies") << dependencies;
}
