#include "quillfield.h"

#include "fihandler.h"
#include "quilltrace.h"
#include "quillworker.h"
#include "textbufferwriter.h"

#include <string>

namespace {

// The row's null value as a text (it fills all 64 units when it is that long).
VornWstring nullValueText(const QUILL_ROW_INFO& row)
{
    VornWstring text;
    const unsigned int n = VornWstring::stringLength(row.NullValue, QUILL_NULL_VALUE_UNITS);
    if (n > 0) text.assignInternal(row.NullValue, n, 0);
    return text;
}

// Marks the values written in its scope as the dictionary's own (a
// default, a null value): one of a type its field cannot take is the
// dictionary's fault, not the host's data.
class DictionaryValue {
public:
    explicit DictionaryValue(QuillWorker& worker) : iFlag(worker.writingDictionaryValue()), iWas(iFlag) { iFlag = true; }
    ~DictionaryValue() { iFlag = iWas; }
    DictionaryValue(const DictionaryValue&) = delete;
    DictionaryValue& operator=(const DictionaryValue&) = delete;

private:
    bool& iFlag;
    bool iWas;
};

}  // namespace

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
    if (iRepeatIndex == 0 && row->LeadSkipCount != 0) iWorker->SkipDataFromBitstream(row->LeadSkipCount);

    bool isNull = false;
    if (row->NullPermitted == 1) {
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
    if (row->IsReferenced) iWorker->StoreChildValue(row->RowNumber, QuillWorker::referencedValueOf(value));
    if (row->NullPermitted == 1 && row->NullMode == QUILL_NULL_VALUE) {
        if (row->NullValueSet) {
            isNull = value == iWorker->StandardStrToData(static_cast<ELogicalType>(row->LogicalType), nullValueText(*row));
        } else if (row->LogicalType == LT_STRING || row->LogicalType == LT_DECIMAL) {
            isNull = value.getStringLength() == 0;
        }
    }
    if (isNull) value = PWFData(static_cast<ELogicalType>(row->LogicalType));
    iWorker->handler().data(value, WorkerInfoPtr::defaultWIP, -1, -1);
}

bool CField::endOccurrence()
{
    QuillTraceScope trace(this, "CField::end");
    if (iRow->TrailSkipCount != 0) iWorker->SkipDataFromBitstream(iRow->TrailSkipCount);
    iWorker->handler().endElement(iRow->TagId, WorkerInfoPtr::defaultWIP);
    if (anotherOccurrence()) {
        ++iRepeatIndex;
        return true;
    }
    iWorker->contextStack().pop_back();
    leavePath();
    return false;
}

void CField::end()
{
    if (!endOccurrence() && !iWorker->contextStack().empty()) iWorker->endTopContext();
}

void CField::parseOccurrences()
{
    do {
        start();
        parse();
    } while (endOccurrence());
}

// --- writing ---------------------------------------------------------------------------------

void CField::write(bool&)
{
    static const char* const function = "CField::write";
    QuillTraceScope trace(this, function);
    if (!iNotInTree) {
        // The tree's value, written in place.
        const QuillWriteCursor& it = iWorker->writeCursor();
        writeValue(it.getData(), it.isBitStream());
        return;
    }
    const QUILL_ROW_INFO* row = iRow;
    switch (iWorker->projectSettings().MissingElementMode) {
    case 0:
        // A structure's own value goes missing with its structure, which
        // does not ask for a default the way a simple element does.
        if (row->DefaultValueIndex < 0) treeMismatch(function);
        {
            DictionaryValue fromDictionary(*iWorker);
            writeValue(iWorker->messageCursor().descriptor()->getValueDefs().getData(row->DefaultValueIndex), false);
        }
        return;
    case 1:
        if (row->NullValueSet != 1)
            VORN_THROW(VornParserException, this, function, CP_QUILL_NULL_VALUE_NOT_SET, "Null value not specified.",
                       "CField::write O/P Policy Missing Fields - No Null Value specified",
                       iWorker->getTraceMessageName(), elementName(row));
        writeValue(PWFData(static_cast<ELogicalType>(row->LogicalType)), false);
        return;
    default: QUILL_INTERNAL_ERROR(this, function, "Invalid Output Policy for Missing Elements.", elementName(row));
    }
}

void CField::writeValue(const PWFData& value, bool bitStream)
{
    const QUILL_ROW_INFO* row = iRow;
    const int32_t length = row->FieldLength < 0 ? iWorker->referencedLength(row) : row->FieldLength;
    if (bitStream) {
        // A field that other elements' counts or lengths are read from needs
        // its value, which bytes do not give.
        const int64_t room = row->IsReferenced ? QuillWorker::kNoFixedLength : iWorker->fixedFieldBytes(row, length);
        iWorker->writeDataStream(row, value, room, iRepeatIndex);
    } else {
        if (value.isNull() && !value.isNothing()) writeNull(length);
        else iWorker->WriteDataToBitstream(row, value, length, iRepeatIndex, false, false);
    }
    if (row->IsReferenced) iWorker->StoreChildValue(row->RowNumber, QuillWorker::referencedValueOf(value));
}

void CField::writeNull(int32_t length)
{
    // What goes out for a null is the dictionary's: its representation.
    DictionaryValue fromDictionary(*iWorker);
    const QUILL_ROW_INFO* row = iRow;
    if (row->NullPermitted == 0) cannotBeNull("CField::write");
    if (row->PhysicalType == QUILL_PT_BOOLEAN) {
        // The null representation, as long as the true one.
        const QUILL_PROJECT_INFO& settings = iWorker->projectSettings();
        const int32_t n = std::min(std::max(settings.BoolTrueRep.length, int32_t{0}), QUILL_BOOL_REP_BYTES);
        const PWFData bytes(settings.BoolNullRep.bytes, n, LT_BINARY, OWN_COPY);
        iWorker->WriteDataToBitstream(row, bytes, n, iRepeatIndex, false, false);
        // The null representation is the whole field: writing the null mode's
        // form after it as well would make the record one field longer than
        // its layout and shift every field after it.
        return;
    } else if (row->LogicalType == LT_BINARY) {
        binaryNull("CField::write");
    }
    switch (row->NullMode) {
    case QUILL_NULL_PADDING: {
        // A string whose length the record carries (a prefix or a
        // terminator) holds its padding as an empty text in its own form: as
        // a fixed-length text it would lose its prefix or terminator and
        // shift every field after it.
        const bool ownForm = row->PhysicalType == QUILL_PT_LENGTH_PREFIXED_1 ||
                             row->PhysicalType == QUILL_PT_LENGTH_PREFIXED_2 ||
                             row->PhysicalType == QUILL_PT_NULL_TERMINATED;
        iWorker->WriteDataToBitstream(row, PWFData(VornWstring(), LT_STRING), length, iRepeatIndex, !ownForm, false);
        break;
    }
    case QUILL_NULL_VALUE:
        iWorker->WriteDataToBitstream(
            row, iWorker->StandardStrToData(static_cast<ELogicalType>(row->LogicalType), nullValueText(*row)), length,
            iRepeatIndex, false, false);
        break;
    case QUILL_NULL_TEXT:
        iWorker->WriteDataToBitstream(row, PWFData(nullValueText(*row), LT_STRING), length, iRepeatIndex, true, false);
        break;
    case QUILL_NULL_CHARACTER: {
        if (row->PhysicalType == QUILL_PT_LENGTH_PREFIXED_1 || row->PhysicalType == QUILL_PT_LENGTH_PREFIXED_2 ||
            row->PhysicalType == QUILL_PT_NULL_TERMINATED)
            cannotBeNull("CField::write");
        const int32_t bytes = iWorker->GetOutputStringLength(row, length);
        if (bytes < 0) cannotBeNull("CField::write");
        // The nulls are made here before the field writer sees them: a
        // referenced length beyond the bound fails before they are.
        if (bytes > QuillWorker::kMaxFieldBytes)
            QUILL_INTERNAL_ERROR(this, "CField::write", "Invalid field length.", bytes);
        const unsigned short nullCharacter = row->NullValue[0];
        if (row->NullCharIsChar == 1) {
            VornBufferedWstring<16> one;
            one.appendInternal(&nullCharacter, 1, 1);
            const int32_t width = iWorker->GetOutputCharLength(one);
            if (width == 0 || bytes % width != 0) cannotBeNull("CField::write");
            VornWstring nulls;
            nulls.appendInternal(&nullCharacter, static_cast<unsigned int>(bytes / width), 1);
            iWorker->WriteDataToBitstream(row, PWFData(nulls, LT_STRING), bytes, iRepeatIndex, true, false);
        } else {
            const std::string filled(static_cast<size_t>(bytes), static_cast<char>(nullCharacter & 0xFF));
            const PWFData raw(reinterpret_cast<const unsigned char*>(filled.data()), bytes, LT_BINARY, OWN_BORROW);
            iWorker->WriteDataToBitstream(row, raw, bytes, iRepeatIndex, false, true);
        }
        break;
    }
    default: break;
    }
}
