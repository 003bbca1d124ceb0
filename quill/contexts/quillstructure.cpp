#include "quillstructure.h"

#include "fihandler.h"
#include "quillfield.h"
#include "quilltrace.h"
#include "quillworker.h"

#include <algorithm>
#include <iterator>

CStructure::CStructure(QuillWorker* worker, CContext* parent, const QUILL_ROW_INFO* row,
                       const VornNamedLogSource* owner)
    : CContext(worker, parent, row, owner)
{
    QuillTraceScope trace(this, "CStructure::CStructure");
    iKind = STRUCTURE;
    std::fill(std::begin(iChildReads), std::end(iChildReads), ChildRead{nullptr, NOT_DIRECT});
    iChildCount = numChildren();
    iChildIndex = 0;
    iRepeatCount = repeatCountFor(row);
    iRepeatIndex = 0;
    iNotInTree = false;
    enterPath(row->Id);
}

int32_t CStructure::numChildren()
{
    QuillDictionaryInfo::MsgCursor& cursor = iWorker->messageCursor();
    if (iRow->RowNumber == 0) return cursor.ChildCountOf(*iRow);
    return cursor.GetRow(iRow->RowNumber).ChildCount;
}

void CStructure::start()
{
    QuillTraceScope trace(this, "CStructure::start");
    if (iChildIndex != 0) return;
    beginOccurrence();
    if (iRow->TagId != 0)
        iWorker->handler().startElement(iRow->TagId, 3, WorkerInfoPtr::defaultWIP, iRepeatIndex, iRow->Id, -1,
                                        iRow->TagDefIndex, -1);
}

void CStructure::parse()
{
    QuillTraceScope trace(this, "CStructure::parse");
    if (iChildIndex != 0) return;
    if (iRow->LogicalType != 0) {
        // A value of its own, read as a field of the same row.
        CField value(iWorker, this, iRow, iWorker->logOwner());
        value.parse();
    }
    if (iRepeatIndex == 0 && iRow->LeadSkipCount != 0) iWorker->SkipDataFromBitstream(iRow->LeadSkipCount);
    // ByteAlign 0 (or below) asks for no alignment, as 1 does.
    const int32_t align = iRow->ByteAlign;
    if (align > 1) {
        const int64_t current = iWorker->getCurOffset();
        const int64_t aligned = (current + align - 1) & ~static_cast<int64_t>(align - 1);
        if (aligned != current) iWorker->SkipDataFromBitstream(static_cast<int32_t>(aligned - current));
    }
    iChildIndex = 0;
}

void CStructure::end()
{
    QuillTraceScope trace(this, "CStructure::end");
    std::vector<CContext*>& stack = iWorker->contextStack();
    // The settings in force stay while this step reads plain fields: only a
    // complex child, in steps of its own, can bring in others.
    const bool bigEndian = iWorker->converter().getEndian() == ENDIAN_BIG;
    while (iChildIndex < iChildCount) {
        if (!quillTraceActive()) {
            const ChildRead& read = childRead(iChildIndex);
            if (read.how != NOT_DIRECT) {
                iLastChildRowNumber = read.row->RowNumber;
                ++iChildIndex;
                parseDirectField(read.row, static_cast<QuillWorker::DirectRead>(read.how), bigEndian);
                continue;
            }
        }
        CContext* child = childAt(iChildIndex, iLastChildRowNumber);
        iLastChildRowNumber = child->row()->RowNumber;
        ++iChildIndex;
        if (child->repeatCount() > 0 || (child->repeatCount() < 0 && iWorker->remainingBytes() > 0)) {
            stack.push_back(child);
            if (child != iWorker->sharedField()) return;  // a complex child takes steps of its own
            // A simple child is read here and now, and after the last one the
            // structure's end goes out in the same step.
            static_cast<CField*>(child)->parseOccurrences();
            continue;
        }
        releaseChild(child);
    }
    if (iRow->TrailSkipCount != 0) iWorker->SkipDataFromBitstream(iRow->TrailSkipCount);
    if (iRow->TagId != 0) iWorker->handler().endElement(iRow->TagId, WorkerInfoPtr::defaultWIP);
    const bool again = anotherOccurrence();
    stack.pop_back();
    if (again) {
        ++iRepeatIndex;
        iChildIndex = 0;
        stack.push_back(this);
        return;
    }
    // Gone before the parent goes on, so that the member path stays in step.
    QuillWorker* worker = iWorker;
    const bool handOver = !stack.empty();
    trace.exitNow();
    delete this;
    if (handOver) worker->endTopContext();
}

bool CStructure::isDirectField(const QUILL_ROW_INFO& row)
{
    return row.TypeComposition == QUILL_TC_SIMPLE && row.Repeating > 0 && row.FieldLength >= 0 &&
           row.NullPermitted != 1 && !row.IsReferenced;
}

const CStructure::ChildRead& CStructure::findChildRead(int32_t index)
{
    const bool listed = index < kChildReads;
    ChildRead& read = listed ? iChildReads[index] : iLastRead;
    read.row = childRow(index, iLastChildRowNumber);
    read.how = isDirectField(*read.row) ? static_cast<uint8_t>(QuillWorker::directReadOf(*read.row)) : NOT_DIRECT;
    return read;
}

void CStructure::parseDirectField(const QUILL_ROW_INFO* row, QuillWorker::DirectRead how, bool bigEndian)
{
    FIHandler& handler = iWorker->handler();
    const WorkerInfoPtr& wip = WorkerInfoPtr::defaultWIP;
    // The field is the element on top for the errors raised while it is read.
    struct Current {
        const QUILL_ROW_INFO*& field;
        Current(const QUILL_ROW_INFO*& f, const QUILL_ROW_INFO* row) : field(f) { field = row; }
        ~Current() { field = nullptr; }
    } current(iWorker->directField(), row);
    int32_t k = 0;
    try {
        for (; k < row->Repeating; ++k) {
            handler.startElement(row->TagId, 1, wip, k, row->Id, -1, row->TagDefIndex, -1);
            if (k == 0 && row->LeadSkipCount != 0) iWorker->SkipDataFromBitstream(row->LeadSkipCount);
            handler.data(iWorker->readDirect(row, how, bigEndian), wip, -1, -1);
            if (row->TrailSkipCount != 0) iWorker->SkipDataFromBitstream(row->TrailSkipCount);
            handler.endElement(row->TagId, wip);
        }
    } catch (...) {
        // From here the field's own context stands for it.
        iWorker->directField() = nullptr;
        CField* field = iWorker->sharedField();
        field->initialise(iWorker, this, row, nullptr);
        field->setRepeatIndex(k);
        iWorker->contextStack().push_back(field);
        throw;
    }
}

void CStructure::write(bool& moveDown)
{
    QuillTraceScope trace(this, "CStructure::write");
    WriteNesting nesting(*iWorker, *this, "CStructure::write");
    const unsigned char pad = iWorker->projectSettings().ByteAlignPad;
    if (iRepeatIndex == 0 && iRow->LeadSkipCount != 0) iWorker->PadWritableBitstreamBuffer(iRow->LeadSkipCount, pad);
    const int32_t align = iRow->ByteAlign;
    if (align > 1) {
        const int64_t current = iWorker->getCurOffset();
        const int64_t aligned = (current + align - 1) & ~static_cast<int64_t>(align - 1);
        if (aligned != current) iWorker->PadWritableBitstreamBuffer(static_cast<int32_t>(aligned - current), pad);
    }
    // Only a structure with an element stands on its own node here. A parse
    // reads a structure's bytes as its fields, never as one value: a data
    // stream there is refused.
    if (!iNotInTree && iRow->TagId != 0 && iWorker->writeCursor().isBitStream())
        writeUnchanged(iWorker->writeCursor().getData(), QuillWorker::kNoFixedLength);
    else if (iRow->TypeComposition == QUILL_TC_UNORDERED || iRow->TypeComposition == QUILL_TC_MESSAGE)
        writeUnordered(moveDown);
    else
        writeOrdered(moveDown);
    if (iRow->TrailSkipCount != 0) iWorker->PadWritableBitstreamBuffer(iRow->TrailSkipCount, pad);
}
