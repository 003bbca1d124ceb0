// The host's event sink for tests: every event becomes one readable line.
//
// Line format: the operation name, then its arguments in brackets, separated
// by ", ". Integers and kinds in decimal; bools as true/false; a name or text
// quoted and escaped as quotedText does ("null" for a null pointer), so that
// one line is always one event; a value as valueText gives it; worker
// information as "-" when empty, otherwise "wi" and the number of the object
// in order of first appearance (wi1, wi2, ...); a list as [a, b].
// startEmbeddedMessage(int&) is written "startEmbeddedMessage(&)", whatever
// the host answered. Examples:
//   startMessage(-)
//   startMessageContent(3, 6, -, -1, 2, 0, -1)
//   startElement("name", "urn:x", 3, wi1, -1, 0)
//   data(string:"a \"b\"\n", -, -1, -1)
//   simpleElement(integer:5, "", "", 1, -, -, -, 4, 2, 1, 0, 0)
//
// It answers as AnsweringHandler says.
#ifndef RECORDINGHANDLER_H
#define RECORDINGHANDLER_H

#include "answeringhandler.h"

#include <iosfwd>
#include <string>
#include <unordered_map>
#include <vector>

class RecordingHandler : public AnsweringHandler {
public:
    RecordingHandler();
    // Writes each line, ended by a new line, to lines (which must outlive the
    // handler) as its event arrives, instead of keeping it in events().
    explicit RecordingHandler(std::ostream* lines);
    ~RecordingHandler();

    const std::vector<std::string>& events() const { return iEvents; }
    // Forgets the events and the worker information (not the answers).
    void clear();
    // The worker information numbered n (1 for wi1); the handler keeps a
    // reference to each, as the host keeps them with the tree.
    const WorkerInfoPtr& workerInfo(size_t n) const;

    void startMessage(const WorkerInfoPtr& info) override;
    void endMessage(const WorkerInfoPtr& info) override;
    bool startMessageContent(int32_t& elementId, unsigned short kind, const WorkerInfoPtr& info, int32_t memberId,
                             int32_t typeIndex, int32_t tagIndex, int32_t memberIndex) override;
    bool startMessageContent(const unsigned short* name, unsigned short kind, const WorkerInfoPtr& info,
                             int32_t a) override;
    bool startMessageContent(const unsigned short* name, const VornWstring& namespaceURI, unsigned short kind,
                             const WorkerInfoPtr& info, int32_t a) override;
    void endMessageContent(int32_t elementId, const WorkerInfoPtr& info) override;
    void endMessageContent(const unsigned short* name, const WorkerInfoPtr& info) override;
    void endMessageContent(const unsigned short* name, const VornWstring& namespaceURI,
                           const WorkerInfoPtr& info) override;
    void startElement(int32_t elementId, unsigned short kind, const WorkerInfoPtr& info, int32_t repeatIndex,
                      int32_t memberId, int32_t typeIndex, int32_t tagIndex, int32_t memberIndex) override;
    void startElement(const unsigned short* name, unsigned short kind, const WorkerInfoPtr& info, int32_t a,
                      int32_t b) override;
    void startElement(const unsigned short* name, const VornWstring& namespaceURI, unsigned short kind,
                      const WorkerInfoPtr& info, int32_t a, int32_t b) override;
    void endElement(int32_t elementId, const WorkerInfoPtr& info) override;
    void endElement(const unsigned short* name, const WorkerInfoPtr& info) override;
    void endElement(const unsigned short* name, const VornWstring& namespaceURI, const WorkerInfoPtr& info) override;
    void startEmbeddedMessage() override;
    void startEmbeddedMessage(int& messageId) override;
    void endEmbeddedMessage(bool a, bool b) override;
    bool haveEmbeddedMessageId() override;
    void data(const PWFData& value, const WorkerInfoPtr& info, int32_t a, int32_t b) override;
    void simpleElement(const PWFData& value, const VornWstring& name, const VornWstring& namespaceURI,
                       unsigned short kind, const WorkerInfoPtr& startInfo, const WorkerInfoPtr& dataInfo,
                       const WorkerInfoPtr& endInfo, int32_t elementId, int32_t memberId, int32_t tagIndex,
                       int32_t typeIndex, int32_t e) override;
    void projectId(const unsigned short* id) override;
    void projectDependencies(const std::vector<VornWstring>& dependencies) override;

private:
    class Line;
    std::string infoText(const WorkerInfoPtr& info);

    std::ostream* iLines;
    std::vector<std::string> iEvents;
    std::vector<WorkerInfoPtr> iInfos;
    // The number of each worker information seen.
    std::unordered_map<const WorkerInfo*, size_t> iInfoNumbers;
};

#endif
