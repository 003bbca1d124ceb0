/*
 * Parses one simple element and reports it to the worker's handler as a start, its data and an
 * end. Each occurrence goes through start, parse and end in that order; end then either puts the
 * field back on the worker's context stack for the next occurrence or leaves the member path and
 * calls endTopContext. The same object can serve many rows, as initialise replaces its row, parent
 * and repeat state. The value of a referenced row is also stored with the worker under its row
 * number, where lengths held by another field are looked up.
 */
#include "quillfield.h"

#include "fihandler.h"
#include "quilltrace.h"
#include "quillworker.h"

namespace {

// The row's null value as a text (it fills all 64 units when it is that long).
VornWstring nullValueText(const QUILL_ROW_INFO& row)
{
    VornWstring text;
    const unsigned int n = VornWstring::stringLength(row.NullValue, QUILL_NULL_VALUE_UNITS);
    if (n > 0) text.assignInternal(row.NullValue, n, 0);
    return text;
}

}  // namespace

// Has no row yet, so initialise must come before start, parse or end.
CField::CField(QuillWorker* worker) : CContext(nullptr)
{
    iKind = FIELD;
    iWorker = worker;
    iChildCount = 0;
}

CField::CField(QuillWorker* worker, CContext* parent, const QUILL_ROW_INFO* row, const VornNamedLogSource* owner)
    : CContext(worker, parent, row, owner)
{
    static const char* const function = "CField::CField";
    if (quillTraceActive())
        VornLog::FastEntryItem(this, function, true)
            << static_cast<const void*>(worker) << static_cast<const void*>(parent) << VornLog::FastItem::end;
    iKind = FIELD;
    iChildCount = 0;
    // Made for one value (a complex element's own, a sub-tree's): it does
    // not repeat, and the input left has shrunk since its row's count was
    // checked.
    iRepeatCount = repeatCountFor(row, false);
    iRepeatIndex = 0;
    iNotInTree = false;
    enterPath(row->Id);
    if (quillTraceActive()) VornLog::FastExitItem(this, function, true) << VornLog::FastItem::end;
}

// The previous use must have left the path first: enterPath pushes without looking at iInPath, so
// a field still on it would add a second id and later take off only one.
void CField::initialise(QuillWorker* worker, CContext* parent, const QUILL_ROW_INFO* row, const VornNamedLogSource*)
{
    QuillTraceScope trace(this, "CField::initialise");
    iWorker = worker;
    iParent = parent;
    iRow = row;
    iRepeatCount = repeatCountFor(row);
    iRepeatIndex = 0;
    iNotInTree = false;
    enterPath(row->Id);
}

void CField::start()
{
    QuillTraceScope trace(this, "CField::start");
    if (quillDebugActive())
        VornLog::FastDebugTraceItem(this, "CField::start", true)
            << "row_info->tag_id" << iRow->TagId << VornLog::FastItem::end;
    // Noted before anything is skipped or read, so that end can tell whether the occurrence took
    // input.
    beginOccurrence();
    iWorker->handler().startElement(iRow->TagId, 1, WorkerInfoPtr::defaultWIP, iRepeatIndex, iRow->Id, -1,
                                    iRow->TagDefIndex, -1);
}

void CField::parse()
{
    QuillTraceScope trace(this, "CField::parse");
    const QUILL_ROW_INFO* row = iRow;
    // A length another field holds; 0 lets the reader take FieldLength.
    const int32_t length = row->FieldLength < 0 ? iWorker->getChildValue(-static_cast<int64_t>(row->FieldLength), row) : 0;
    // Skipped once, before the first occurrence; later ones start where the previous end left the
    // input.
    if (iRepeatIndex == 0 && row->LeadSkipCount != 0) iWorker->SkipDataFromBitstream(row->LeadSkipCount);

    bool isNull = false;
    if (row->NullPermitted == 1) {
        // These modes test the bitstream itself, before a value is converted.
        switch (row->NullMode) {
        case QUILL_NULL_TEXT:
        case -1: isNull = iWorker->CheckBitstreamforLiteralValue(row, length); break;
        case QUILL_NULL_PADDING: isNull = iWorker->CheckBitstreamforNullPadValue(row, length); break;
        case QUILL_NULL_CHARACTER: isNull = iWorker->CheckBitstreamforNullCharValue(row, length); break;
        default: break;  // QUILL_NULL_VALUE: decided on the value read
        }
    }
    if (isNull) {
        iWorker->handler().data(PWFData(static_cast<ELogicalType>(row->LogicalType)), WorkerInfoPtr::defaultWIP, -1,
                                -1);
        return;
    }

    PWFData value = iWorker->readField(row, length);
    // Stored before a null can replace the value below, so rows that refer to this one get what
    // was read: if row 5 reads 12, a field with FieldLength -5 is 12 long.
    if (row->IsReferenced) iWorker->StoreChildValue(row->RowNumber, QuillWorker::referencedValueOf(value));
    if (row->NullPermitted == 1 && row->NullMode == QUILL_NULL_VALUE) {
        if (row->NullValueSet) {
            // The null text is converted to the field's logical type, so typed values are compared
            // and not their spelling.
            isNull = value == iWorker->StandardStrToData(static_cast<ELogicalType>(row->LogicalType), nullValueText(*row));
        } else if (row->LogicalType == LT_STRING || row->LogicalType == LT_DECIMAL) {
            // With no null value set, an empty string or decimal counts as null; other types keep
            // the value read.
            isNull = value.getStringLength() == 0;
        }
    }
    if (isNull) value = PWFData(static_cast<ELogicalType>(row->LogicalType));
    iWorker->handler().data(value, WorkerInfoPtr::defaultWIP, -1, -1);
}

void CField::end()
{
    QuillTraceScope trace(this, "CField::end");
    // Comes before anotherOccurrence, so that trailing bytes are not taken for the start of
    // another occurrence.
    if (iRow->TrailSkipCount != 0) iWorker->SkipDataFromBitstream(iRow->TrailSkipCount);
    iWorker->handler().endElement(iRow->TagId, WorkerInfoPtr::defaultWIP);
    const bool again = anotherOccurrence();
    std::vector<CContext*>& stack = iWorker->contextStack();
    stack.pop_back();
    if (again) {
        ++iRepeatIndex;
        stack.push_back(this);
        return;
    }
    leavePath();
    // The path is back at the parent's by now, and this field is off the stack, so the call acts
    // on the context below it.
    if (!stack.empty()) iWorker->endTopContext();
}
