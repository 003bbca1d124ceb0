#include "quillmessage.h"

#include "fihandler.h"
#include "quillfield.h"
#include "quilltrace.h"
#include "quillworker.h"

#include <algorithm>
#include <vector>

namespace {

// Kind of startMessageContent for an embedded message: the host says which
// message it is by storing its id.
constexpr unsigned short EMBEDDED_CONTENT = 0xFFFF;

const std::vector<VornWstring>& noDependencies()
{
    static const std::vector<VornWstring>* const none = new std::vector<VornWstring>;
    return *none;
}

}  // namespace

CMessage::CMessage(QuillWorker* worker, CContext* parent, const VornNamedLogSource* owner, int32_t memberId)
    : CContext(worker, parent, worker->messageCursor().GetMessageRow(0), owner), iContentRefused(false),
      iEmbeddedRow(nullptr), iChildMessageRow(nullptr), iContextDescriptor(nullptr), iSavedWorkerInfo(false)
{
    QuillTraceScope trace(this, "CMessage::CMessage 1");
    initialise(worker, parent, owner, memberId);
}

CMessage::CMessage(QuillWorker* worker, CContext* parent, const VornNamedLogSource* owner, const QUILL_ROW_INFO* row,
                   bool single)
    : CContext(worker, parent, row, owner), iContentRefused(false), iEmbeddedRow(nullptr), iChildMessageRow(nullptr),
      iContextDescriptor(nullptr), iSavedWorkerInfo(false)
{
    QuillTraceScope trace(this, "CMessage::CMessage 2");
    initialise(worker, parent, owner, row->Id);
    try {
        iChildCount = single ? 1 : numChildren();
        // In a sub-tree parse a negative Repeating stands for one occurrence.
        iRepeatCount = row->Repeating < 0 && worker->subTreeMode() ? 1 : repeatCountFor(row);
    } catch (...) {
        // The destructor does not run for an object that was never made.
        leavePath();
        undoEmbedded();
        throw;
    }
}

CMessage::~CMessage()
{
    QuillTraceScope trace(this, "CMessage::~CMessage");
    leavePath();
    undoEmbedded();
}

void CMessage::undoEmbedded()
{
    if (!iSavedWorkerInfo) return;
    iSavedWorkerInfo = false;
    iWorker->RestoreParentWorkerInfo();
}

void CMessage::setChoiceLength()
{
    iChoiceLength = iRow->FieldLength >= 1 ? iRow->FieldLength : CalculateMaxChoiceLen();
}

void CMessage::initialise(QuillWorker* worker, CContext* parent, const VornNamedLogSource*, int32_t memberId)
{
    QuillTraceScope trace(this, "CMessage::initialise");
    iKind = MESSAGE;
    iWorker = worker;
    iParent = parent;
    iChildCount = numChildren();
    iChildIndex = 0;
    iRepeatCount = 0;
    iRepeatIndex = 0;
    iEmbeddedRow = nullptr;
    iChildMessageRow = nullptr;
    iContextDescriptor = worker->currentDescriptor();
    if (iRow->TypeComposition == QUILL_TC_CHOICE) setChoiceLength();
    if (parent) {
        worker->SaveParentWorkerInfo();
        iSavedWorkerInfo = true;
        iRepeatCount = 1;
        enterPath(memberId);
    }
}

int32_t CMessage::numChildren()
{
    if (iRow->RowNumber == 0) return iWorker->messageCursor().ChildCountOf(*iRow);
    return iRow->ChildCount;
}

CContext* CMessage::getFirstChild()
{
    static const char* const function = "CMessage::getFirstChild";
    QuillTraceScope trace(this, function);
    // An embedded member at the root of a sub-tree opens its own row: the
    // embedded message inside it.
    const QUILL_ROW_INFO* row = iRow->TypeComposition == QUILL_TC_EMBEDDED_MESSAGE
                                    ? iRow
                                    : iWorker->messageCursor().GetFirstChild(*iRow);
    return childFor(row, function);
}

bool CMessage::IdentifyChoiceBranch(int, const std::vector<int32_t>&, int tagId)
{
    static const char* const function = "CMessage::IdentifyChoiceBranch";
    if (quillTraceActive()) VornLog::FastEntryItem(this, function, true) << tagId << VornLog::FastItem::end;
    const QuillDictionaryInfo* descriptor = iWorker->currentDescriptor();
    const bool found = descriptor && descriptor->findMessage(tagId) >= 0;
    if (quillTraceActive()) VornLog::FastExitItem(this, function, true) << found << VornLog::FastItem::end;
    return found;
}

int64_t CMessage::skips(bool lead) const
{
    int64_t sum = 0;
    for (const QUILL_ROW_INFO* r : {iRow, iEmbeddedRow, iChildMessageRow})
        if (r) sum += lead ? r->LeadSkipCount : r->TrailSkipCount;
    return sum;
}

void CMessage::start()
{
    static const char* const function = "CMessage::start";
    QuillTraceScope trace(this, function);
    if (iChildIndex != 0) return;
    beginOccurrence();
    iContentRefused = false;
    FIHandler& handler = iWorker->handler();
    handler.startMessage(WorkerInfoPtr::defaultWIP);
    handler.projectDependencies(noDependencies());

    if (!iParent) {
        if (iWorker->subTreeMode() && iRow->TypeComposition != QUILL_TC_EMBEDDED_MESSAGE) {
            int32_t id = iRow->TagId;
            handler.startMessageContent(id, iRow->TypeComposition == QUILL_TC_SIMPLE ? 1 : 3,
                                        WorkerInfoPtr::defaultWIP, iRow->Id, -1, -1, -1);
        } else {
            handler.startMessageContent(iWorker->messageIdRef(), 6, WorkerInfoPtr::defaultWIP, -1, -1, -1, -1);
        }
        return;
    }

    if (iRow->TagId != 0) {
        iWorker->SetLastWrapperID(iRow->TagId);
        handler.startElement(iRow->TagId, 3, WorkerInfoPtr::defaultWIP, iRepeatIndex, iRow->Id, -1, iRow->TagDefIndex,
                             -1);
    }
    handler.startEmbeddedMessage();
    int32_t id = -1;
    if (!handler.startMessageContent(id, EMBEDDED_CONTENT, WorkerInfoPtr::defaultWIP, iRow->Id, -1, -1, -1)) {
        // The host parses the embedded bytes itself and resumes this parse.
        handler.data(iWorker->GetRemainingBitstream(), WorkerInfoPtr::defaultWIP, -1, -1);
        iWorker->setStopParse();
        iContentRefused = true;
        return;
    }
    iEmbeddedRow = iRow;
    QuillDictionaryInfo::MsgCursor& cursor = iWorker->messageCursor();
    const int32_t children = numChildren();
    const QUILL_ROW_INFO* child = nullptr;
    for (int32_t i = 0; i < children; ++i) {
        child = i == 0 ? cursor.GetFirstChild(*iRow) : cursor.GetNextSibling(child->RowNumber);
        if (child->TagId == id) {
            iChildMessageRow = child;
            break;
        }
    }
    if (!iWorker->SetLastChildMsgInfo(id, 0))
        QUILL_INTERNAL_ERROR(this, function, "Embedded message row information not found.",
                             "Required inner message ID is:", id);
    const QUILL_ROW_INFO* message = iWorker->messageCursor().GetMessageRow(0);
    checkOccurrenceFits(message);
    // The member's repeat count and occurrence index stay: this is one
    // occurrence of the member, and the next one is opened from it again.
    iRow = message;
    iChildCount = numChildren();
    iChildIndex = 0;
    if (iRow->TypeComposition == QUILL_TC_CHOICE) setChoiceLength();
}

void CMessage::checkOccurrenceFits(const QUILL_ROW_INFO* message)
{
    // Only a count a field of the data holds; the count was bounded when
    // the member opened as far as its own row told.
    const QUILL_ROW_INFO* member = iEmbeddedRow;
    const int64_t target = -static_cast<int64_t>(member->Repeating);
    if (member->Repeating >= 0 || target == member->RowNumber || iWorker->subTreeMode() || iRepeatCount <= 0) return;
    // The host chooses each occurrence's message as it opens, so the
    // occurrences after this one may take no input at all: only this one
    // is known. It takes its trail bytes, its lead bytes when it is the
    // first, and what the message it is takes at least. The message's own
    // row is read as the message, never as a value of its own.
    auto atLeast = [](int32_t n) { return static_cast<int64_t>(std::max(n, int32_t{0})); };
    const int64_t left = iWorker->remainingBytes();
    int64_t needed = atLeast(member->TrailSkipCount) + (iChildMessageRow ? atLeast(iChildMessageRow->TrailSkipCount) : 0);
    if (iRepeatIndex == 0)
        needed += atLeast(member->LeadSkipCount) + atLeast(message->LeadSkipCount) +
                  (iChildMessageRow ? atLeast(iChildMessageRow->LeadSkipCount) : 0);
    if (needed <= left) {
        QUILL_ROW_INFO content = *message;
        content.LogicalType = 0;
        needed += occurrenceBytes(content, left + 1 - needed);
    }
    if (needed <= left) return;
    // Named as the enclosing message names its rows: its cursor and values
    // back in force, as they are when the count is checked elsewhere.
    iWorker->RestoreParentMessageContext();
    iWorker->repeatCountError(target, iRepeatCount, member, iContextDescriptor);
}

void CMessage::parse()
{
    QuillTraceScope trace(this, "CMessage::parse");
    // Only when the occurrence opens: this context is on top again after an
    // embedded child message, and its lead bytes lie behind it by then.
    if (iRepeatIndex == 0 && iChildIndex == 0) {
        const int64_t lead = skips(true);
        if (lead != 0) iWorker->SkipDataFromBitstream(static_cast<int32_t>(lead));
    }
    if (iChildIndex != 0 || iContentRefused) return;
    if (iRow->TypeComposition == QUILL_TC_CHOICE) {
        // A choice at the root cannot be resolved: one opaque value.
        QUILL_ROW_INFO opaque = *iRow;
        opaque.FieldLength = iChoiceLength;
        opaque.PhysicalType = QUILL_PT_BINARY;
        opaque.LogicalType = LT_BINARY;
        PWFData value;
        iWorker->ReadDataFromBitstream(&opaque, value, 0);
        FIHandler& handler = iWorker->handler();
        handler.startElement(-1, 4, WorkerInfoPtr::defaultWIP, iRepeatIndex, iRow->Id, -1, -1, -1);
        handler.data(value, WorkerInfoPtr::defaultWIP, -1, -1);
        handler.endElement(-1, WorkerInfoPtr::defaultWIP);
        iChildIndex = iChildCount;
    } else if (iWorker->subTreeMode() && iRow->TypeComposition == QUILL_TC_SIMPLE) {
        // A sub-tree that is one simple element: its value.
        CField value(iWorker, this, iRow, iWorker->logOwner());
        value.parse();
    }
}

void CMessage::end()
{
    QuillTraceScope trace(this, "CMessage::end");
    if (iWorker->stopParse()) return;
    std::vector<CContext*>& stack = iWorker->contextStack();
    if (!iContentRefused) {
        while (iChildIndex < iChildCount) {
            CContext* child = iChildIndex == 0 ? getFirstChild() : getNextChild(iLastChildRowNumber);
            iLastChildRowNumber = child->row()->RowNumber;
            ++iChildIndex;
            if (child->repeatCount() > 0 || (child->repeatCount() < 0 && iWorker->remainingBytes() > 0)) {
                stack.push_back(child);
                return;
            }
            releaseChild(child);
        }
    }
    // An embedded message's trail bytes follow each of its occurrences, as
    // they are written.
    if (iRepeatIndex == 0 || iParent) {
        const int64_t trail = skips(false);
        if (trail != 0) iWorker->SkipDataFromBitstream(static_cast<int32_t>(trail));
    }
    FIHandler& handler = iWorker->handler();
    if (iWorker->embeddedDepth() == 0) {
        const int32_t id = iWorker->subTreeMode() && iRow->TypeComposition != QUILL_TC_EMBEDDED_MESSAGE
                               ? iRow->TagId
                               : iWorker->messageId();
        handler.endMessageContent(id, WorkerInfoPtr::defaultWIP);
        handler.endMessage(WorkerInfoPtr::defaultWIP);
    } else {
        const int32_t wrapper = iWorker->GetLastWrapperID();
        handler.endMessageContent(iContentRefused ? -1 : iWorker->GetLastChildMsgID(), WorkerInfoPtr::defaultWIP);
        if (wrapper > 0) handler.endElement(wrapper, WorkerInfoPtr::defaultWIP);
        if (iEmbeddedRow) {
            // The occurrence is over: the member in the enclosing message is
            // this context's row again, and the enclosing message's cursor
            // and values are back, so that the next occurrence asks the host
            // for its message as the first did.
            iWorker->RestoreParentMessageContext();
            iRow = iEmbeddedRow;
            iEmbeddedRow = nullptr;
            iChildMessageRow = nullptr;
            iChildCount = 1;
        }
    }
    const bool again = anotherOccurrence();
    stack.pop_back();
    if (again) {
        ++iRepeatIndex;
        iChildIndex = 0;
        stack.push_back(this);
        return;
    }
    // The context below takes its next step in the next parseNext.
    trace.exitNow();
    delete this;
}

// --- writing ---------------------------------------------------------------------------------

namespace {

// The descriptor the host pushes for an embedded message node with a
// dictionary of its own, popped again however the message's write ends.
class PushedDescriptor {
public:
    explicit PushedDescriptor(const FITreeIterator& at) : iAt(at), iPushed(iAt.loadDictionaryAndDescriptor()) {}
    ~PushedDescriptor() { release(); }
    PushedDescriptor(const PushedDescriptor&) = delete;
    PushedDescriptor& operator=(const PushedDescriptor&) = delete;
    bool pushed() const { return iPushed; }
    void release()
    {
        if (iPushed) iAt.releaseDictionaryAndDescriptor();
        iPushed = false;
    }

private:
    FITreeIterator iAt;
    bool iPushed;
};

// The walk that fits a message row's composition.
void writeContent(CContext& message, bool& moveDown)
{
    switch (message.row()->TypeComposition) {
    case QUILL_TC_CHOICE: message.writeChoice(moveDown); break;
    case QUILL_TC_UNORDERED:
    case QUILL_TC_MESSAGE: message.writeUnordered(moveDown); break;
    default: message.writeOrdered(moveDown); break;
    }
}

}  // namespace

void CMessage::write(bool& moveDown)
{
    static const char* const function = "CMessage::write";
    QuillTraceScope trace(this, function);
    try {
        WriteNesting nesting(*iWorker, *this, function);
        if (iParent) writeEmbedded();
        else writeContent(*this, moveDown);
    } catch (const VornRecoverableException& e) {
        const VornWstring message = iWorker->getTraceMessageName();
        const VornWstring path = iWorker->getTraceFullWriterPath();
        VORN_THROW(VornParserException, this, function, CP_QUILL_WRITE_ERROR, "Quill Writing error", 0, function,
                   message, path, e);
    }
}

void CMessage::writeEmbedded()
{
    static const char* const function = "CMessage::write";
    // An embedded message the tree lacks has nothing to be written from: its
    // content is not taken from whatever node the walk stands on, and
    // writing nothing for an occurrence the parse reads would not read back.
    // So it fails as a simple element without a default does.
    if (iNotInTree) treeMismatch(function);
    QuillWriteCursor& it = iWorker->writeCursor();
    const unsigned char pad = iWorker->projectSettings().ByteAlignPad;
    bool moved = true;
    const int32_t wrapper = iRow->TagId;
    if (wrapper != 0) {
        iWorker->nodePending() = false;
        MoveToNextNodeInTree(moved);
    }
    {
        PushedDescriptor pushed(it.iterator());
        if (pushed.pushed()) {
            bool done = false;
            iWorker->initializeWrite(nullptr, nullptr, nullptr, &done);
        }
        const int32_t tag = it.getTagId();
        const int32_t member = it.getMemberId();
        if (tag > 0) {
            QuillDictionaryInfo::MsgCursor& cursor = iWorker->messageCursor();
            const int32_t children = numChildren();
            const QUILL_ROW_INFO* child = nullptr;
            iChildMessageRow = nullptr;
            for (int32_t i = 0; i < children; ++i) {
                child = i == 0 ? cursor.GetFirstChild(*iRow) : cursor.GetNextSibling(child->RowNumber);
                if (child->TagId == tag) {
                    iChildMessageRow = child;
                    break;
                }
            }
            iWorker->nodePending() = false;
            // A message the descriptor does not hold fails as it does on parse.
            if (!iWorker->SetLastChildMsgInfo(tag, member))
                QUILL_INTERNAL_ERROR(this, function, "Embedded message row information not found.",
                                     "Required inner message ID is:", tag);
            {
                CMessage local(iWorker, this, iWorker->logOwner(), member);
                iWorker->SetLastChildMsgInfo(tag, member);
                const int64_t lead = static_cast<int64_t>(iRow->LeadSkipCount) +
                                     (iChildMessageRow ? iChildMessageRow->LeadSkipCount : 0);
                // The lead padding is the embedded message's own: its
                // settings are in force from here on; the trail padding
                // below comes after they are gone.
                if (iRepeatIndex == 0 && lead != 0)
                    iWorker->PadWritableBitstreamBuffer(static_cast<int32_t>(lead),
                                                        iWorker->projectSettings().ByteAlignPad);
                if (it.isBitStream()) {
                    // Content the host refused to parse: its bytes, whatever
                    // their length.
                    writeUnchanged(it.getData(), QuillWorker::kAnyLength);
                } else {
                    bool down = true;
                    writeContent(local, down);
                }
            }
            iWorker->RestoreParentMessageContext();
        }
        pushed.release();
    }
    if (wrapper != 0 && !moved && !it.moveToParent())
        QUILL_INTERNAL_ERROR(this, function, "Move to existing parent in tree failed.", elementName(iRow));
    if (wrapper != 0 && !moved) iWorker->nodePending() = false;
    const int64_t trail =
        static_cast<int64_t>(iRow->TrailSkipCount) + (iChildMessageRow ? iChildMessageRow->TrailSkipCount : 0);
    if (trail != 0) iWorker->PadWritableBitstreamBuffer(static_cast<int32_t>(trail), pad);
}
