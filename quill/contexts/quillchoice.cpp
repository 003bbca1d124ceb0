/*
 * Reads and writes a choice, one occurrence at a time. The constructor settles the length and, on
 * a member-path parse, the branch; the other methods rely on both. start() notes the offset and
 * opens the element, then parse() reads the opaque bytes or, once resolved, leaves the branch to
 * end(). end() pushes the branch's context first, and on its next call closes the occurrence and
 * either repeats or deletes the object.
 */
#include "quillchoice.h"

#include "fihandler.h"
#include "quilltrace.h"
#include "quillworker.h"

CChoice::CChoice(QuillWorker* worker, CContext* parent, const QUILL_ROW_INFO* row, const VornNamedLogSource* owner)
    : CContext(worker, parent, row, owner), iResolved(false), iResolvedBranch(nullptr)
{
    static const char* const function = "CChoice::CChoice";
    QuillTraceScope trace(this, function);
    iKind = CHOICE;
    iChildCount = numChildren();
    iRepeatCount = repeatCountFor(row);
    iRepeatIndex = 0;
    // With no length of its own, a choice whose branches take 4 and 10 bytes gets 10.
    if (row->FieldLength > 0) iChoiceLength = row->FieldLength;
    else if (row->FieldLength == 0) iChoiceLength = CalculateMaxChoiceLen();
    else iChoiceLength = worker->referencedLength(row);
    enterPath(row->Id);

    // A member-path parse names the branch: its rows run from the choice on,
    // each followed by the row it leads to.
    if (!worker->memberPathParse()) return;
    // A reference to the worker's own pointer: advancing it here leaves the shared position on the
    // branch, where a nested choice built later starts looking.
    const QUILL_ROW_INFO*& current = worker->memberPathCurrent();
    const QUILL_ROW_INFO* end = worker->memberPathEnd();
    if (!current || !end) return;
    while (current + 1 < end && current->TypeComposition != QUILL_TC_CHOICE) ++current;
    if (current + 1 < end) {
        if (current->RowNumber != row->RowNumber)
            QUILL_INTERNAL_ERROR(this, function, "Resolved choice out of sequence.");
        iResolved = true;
        ++current;
        iResolvedBranch = current;
    }
}

int32_t CChoice::numChildren()
{
    QuillDictionaryInfo::MsgCursor& cursor = iWorker->messageCursor();
    if (iRow->RowNumber == 0) return cursor.ChildCountOf(*iRow);
    return cursor.GetRow(iRow->RowNumber).ChildCount;
}

void CChoice::start()
{
    QuillTraceScope trace(this, "CChoice::start");
    beginOccurrence();
    if (iRow->TagId != 0)
        iWorker->handler().startElement(iRow->TagId, 3, WorkerInfoPtr::defaultWIP, iRepeatIndex, iRow->Id, -1,
                                        iRow->TagDefIndex, -1);
}

void CChoice::parse()
{
    QuillTraceScope trace(this, "CChoice::parse");
    if (iResolved) {
        iChildIndex = 0;
        return;
    }
    // Which branch the bytes hold is not known: they go to the host as one
    // opaque value of the choice's length.
    QUILL_ROW_INFO opaque = *iRow;
    opaque.FieldLength = iChoiceLength;
    opaque.PhysicalType = QUILL_PT_BINARY;
    opaque.LogicalType = LT_BINARY;
    // Lead bytes come once, trail bytes after each occurrence: lead 2, length 4, trail 1 and two
    // occurrences take 2+4+1+4+1 = 12 bytes.
    if (iRepeatIndex == 0 && iRow->LeadSkipCount != 0) iWorker->SkipDataFromBitstream(iRow->LeadSkipCount);
    PWFData value;
    iWorker->ReadDataFromBitstream(&opaque, value, 0);
    FIHandler& handler = iWorker->handler();
    handler.startElement(-1, 4, WorkerInfoPtr::defaultWIP, iRepeatIndex, iRow->Id, -1, -1, -1);
    handler.data(value, WorkerInfoPtr::defaultWIP, -1, -1);
    handler.endElement(-1, WorkerInfoPtr::defaultWIP);
}

void CChoice::end()
{
    QuillTraceScope trace(this, "CChoice::end");
    std::vector<CContext*>& stack = iWorker->contextStack();
    // parse() set iChildIndex to 0; setting it to 1 here makes the next call close the occurrence
    // instead of pushing the branch again.
    if (iResolved && iChildIndex == 0 && iResolvedBranch->Repeating != 0) {
        stack.push_back(getChild(iResolvedBranch));
        iChildIndex = 1;
        return;
    }
    if (iRow->TrailSkipCount != 0) iWorker->SkipDataFromBitstream(iRow->TrailSkipCount);
    if (iRow->TagId != 0) iWorker->handler().endElement(iRow->TagId, WorkerInfoPtr::defaultWIP);
    // Asked before iRepeatIndex grows and after the trail skip: a count of 3 gives true at indexes
    // 0 and 1, false at 2.
    const bool again = anotherOccurrence();
    stack.pop_back();
    if (again) {
        ++iRepeatIndex;
        stack.push_back(this);
        return;
    }
    // Copied out because the members are gone after the delete; the trace scope also refers to
    // this object, so it exits first.
    QuillWorker* worker = iWorker;
    const bool handOver = !stack.empty();
    trace.exitNow();
    delete this;
    if (handOver) worker->endTopContext();
}

void CChoice::write(bool& moveDown)
{
    QuillTraceScope trace(this, "CChoice::write");
    WriteNesting nesting(*iWorker, *this, "CChoice::write");
    const unsigned char pad = iWorker->projectSettings().ByteAlignPad;
    if (iRepeatIndex == 0 && iRow->LeadSkipCount != 0) iWorker->PadWritableBitstreamBuffer(iRow->LeadSkipCount, pad);
    // Only a choice with an element stands on its own node here. A parse
    // reads a choice's bytes as one opaque value of its length.
    if (!iNotInTree && iRow->TagId != 0 && iWorker->writeCursor().isBitStream())
        writeUnchanged(iWorker->writeCursor().getData(), iChoiceLength);
    else
        writeChoice(moveDown);
    // writeChoice() has already filled a short branch with zeros, so 6 bytes in a choice of 10
    // gain 4 before this pad.
    if (iRow->TrailSkipCount != 0) iWorker->PadWritableBitstreamBuffer(iRow->TrailSkipCount, pad);
}
