// The context of a message: the root of every parse, and the context of an
// embedded message (a member of composition 7 whose content is a message of
// its own). It sends the message's start and end events (for an embedded
// message inside its wrapper element, with the content kind 0xFFFF that lets
// the host say which message it is), switches the worker's cursor to an
// accepted embedded message, hands the rest of the input to the host as one
// value when the host refuses the content, and reads a choice at the
// message's root as one opaque value.
#ifndef QUILLMESSAGE_H
#define QUILLMESSAGE_H

#include "quillcontext.h"

class QuillDictionaryInfo;

class CMessage : public CContext {
public:
    // The message the worker's cursor is set to, by its own row.
    CMessage(QuillWorker* worker, CContext* parent, const VornNamedLogSource* owner, int32_t memberId);
    // A given row: the root of a sub-tree (single false), or an embedded
    // message member (single true: one child, the message).
    CMessage(QuillWorker* worker, CContext* parent, const VornNamedLogSource* owner, const QUILL_ROW_INFO* row,
             bool single);
    // An embedded context leaves the member path and puts back the worker's
    // cursor, message id and referenced values.
    ~CMessage() override;

    void start() override;
    void parse() override;
    void end() override;
    void write(bool& moveDown) override;
    CContext* getFirstChild() override;
    int32_t numChildren() override;
    // True when tagId is a message of the worker's current descriptor.
    bool IdentifyChoiceBranch(int memberId, const std::vector<int32_t>& memberIdPath, int tagId) override;

    bool contentRefused() const { return iContentRefused; }
    const QUILL_ROW_INFO* embeddedRow() const { return iEmbeddedRow; }
    const QUILL_ROW_INFO* childMessageRow() const { return iChildMessageRow; }
    // The worker's descriptor when the context was made: it names the
    // contexts outside it in the parser path.
    const QuillDictionaryInfo* contextDescriptor() const { return iContextDescriptor; }

private:
    void initialise(QuillWorker* worker, CContext* parent, const VornNamedLogSource* owner, int32_t memberId);
    void setChoiceLength();
    // One occurrence of an embedded message from its node (and wrapper).
    void writeEmbedded();
    // The sum of the lead (or trail) skips of the row, the embedded member
    // row and the matching child row.
    int64_t skips(bool lead) const;
    void undoEmbedded();
    // After the host accepted an occurrence of an embedded member whose
    // count a field holds: 0xC0001559 when this occurrence, of message (the
    // accepted message's own row) with the member's skips, needs more bytes
    // than are left. Later occurrences are not judged: the host has not
    // said yet which message each is, and one that takes no input fits.
    void checkOccurrenceFits(const QUILL_ROW_INFO* message);

    bool iContentRefused;
    const QUILL_ROW_INFO* iEmbeddedRow;
    const QUILL_ROW_INFO* iChildMessageRow;
    const QuillDictionaryInfo* iContextDescriptor;
    bool iSavedWorkerInfo;
};

#endif
