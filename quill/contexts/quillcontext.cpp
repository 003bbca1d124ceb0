#include "quillcontext.h"

#include "quillchoice.h"
#include "quillfield.h"
#include "quillmessage.h"
#include "quillstructure.h"
#include "quilltrace.h"
#include "quillworker.h"

#include <algorithm>
#include <map>
#include <utility>

namespace {

// How deep a choice's branches may nest when its length is worked out: far
// beyond any real record, low enough for the stack.
constexpr int32_t kMaxChoiceNesting = 256;
// Sizes are worked out in 64 bits and held below this, so that nested
// repeats cannot overflow; a length this large fails when it is read.
constexpr int64_t kSizeLimit = int64_t{1} << 40;

int64_t limited(int64_t size) { return std::min(std::max(size, int64_t{-kSizeLimit}), kSizeLimit); }

int32_t toInt32(int64_t size)
{
    return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(size, INT32_MIN), INT32_MAX));
}

// A child made while looking for a choice branch, released however the
// search ends.
class HeldChild {
public:
    HeldChild(CContext& owner, CContext* child) : iOwner(owner), iChild(child) {}
    ~HeldChild()
    {
        if (iChild) iOwner.releaseChild(iChild);
    }
    HeldChild(const HeldChild&) = delete;
    HeldChild& operator=(const HeldChild&) = delete;
    CContext* operator->() const { return iChild; }
    CContext* get() const { return iChild; }

private:
    CContext& iOwner;
    CContext* iChild;
};

}  // namespace

CContext::CContext(const QUILL_ROW_INFO* row)
    : VornOwnedLogSource(nullptr), iKind(FIELD), iParent(nullptr), iWorker(nullptr), iNotInTree(false), iRow(row),
      iRepeatCount(0), iRepeatIndex(0), iChildCount(0), iChildIndex(0), iLastChildRowNumber(0), iChoiceLength(0),
      iOccurrenceStart(0), iInPath(false), iInTreePath(false), iChildRows{}, iListedChildren(0)
{
}

CContext::CContext(QuillWorker* worker, CContext* parent, const QUILL_ROW_INFO* row, const VornNamedLogSource*)
    : CContext(row)
{
    iWorker = worker;
    iParent = parent;
}

CContext::~CContext() { leavePath(); }

void CContext::enterPath(int32_t id)
{
    iWorker->memberPath().push_back(id);
    iInPath = true;
    if (!isGroupRow(iRow)) {
        iWorker->treePath().push_back(id);
        iInTreePath = true;
    }
}

void CContext::leavePath()
{
    if (!iInPath) return;
    iInPath = false;
    std::vector<int32_t>& path = iWorker->memberPath();
    if (!path.empty()) path.pop_back();
    if (!iInTreePath) return;
    iInTreePath = false;
    std::vector<int32_t>& treePath = iWorker->treePath();
    if (!treePath.empty()) treePath.pop_back();
}

void CContext::releaseChild(CContext* child)
{
    if (!child) return;
    if (child == iWorker->sharedField()) child->leavePath();
    else delete child;
}

const VornWstring& CContext::elementName(const QUILL_ROW_INFO* row) const
{
    return iWorker->getTraceTextForID(row ? row->TagId : 0);
}

int32_t CContext::repeatCountFor(const QUILL_ROW_INFO* row, bool bounded)
{
    const int32_t repeating = row->Repeating;
    if (repeating >= 0) return repeating;
    const int64_t target = -static_cast<int64_t>(repeating);
    if (target == row->RowNumber) return repeating;  // to the end of the bitstream
    return bounded ? iWorker->getRepeatCountValue(target, row, occurrenceBytes(*row, 1) > 0)
                   : iWorker->getChildValue(target, row);
}

int64_t CContext::valueBytes(const QUILL_ROW_INFO& row) const
{
    // A length another field holds counts as the value stored for it.
    auto length = [&](int32_t fieldLength) -> int64_t {
        const int64_t n =
            fieldLength >= 0 ? fieldLength : iWorker->storedChildValue(-static_cast<int64_t>(fieldLength));
        return std::max<int64_t>(n, 0);
    };
    switch (row.PhysicalType) {
    case QUILL_PT_BINARY_INTEGER:
    case QUILL_PT_EXTERNAL_DECIMAL:
    case QUILL_PT_FLOAT:
    case QUILL_PT_PACKED_DECIMAL:
    case QUILL_PT_BOOLEAN:
    case QUILL_PT_SECONDS:
    case QUILL_PT_MILLISECONDS:
        // A null check reads the field in its length units: as the rest of
        // the input it may find a null in no bytes at all.
        if (row.NullPermitted == 1 && row.LengthUnits == QUILL_LU_REST) return 0;
        return std::max(row.FieldLength, int32_t{0});
    case QUILL_PT_LENGTH_PREFIXED_1: return 1;  // the length prefix at least
    case QUILL_PT_LENGTH_PREFIXED_2: return 2;
    case QUILL_PT_NULL_TERMINATED: return 1;  // the terminator at least
    case QUILL_PT_FIXED_LENGTH:
    case QUILL_PT_BINARY:
        // A character takes a byte at least.
        return row.LengthUnits == QUILL_LU_REST ? 0 : length(row.FieldLength);
    default: return 0;
    }
}

int64_t CContext::occurrenceBytes(const QUILL_ROW_INFO& row, int64_t enough, int32_t depth) const
{
    // Beyond any real nesting: not known, so nothing.
    if (depth > kMaxChoiceNesting || enough <= 0) return 0;
    // Every sum below stays under enough before it grows by a term below
    // 2^62 (a count times a term held to enough), so none overflows.
    int64_t sum = std::max(row.TrailSkipCount, int32_t{0});
    if (sum >= enough) return enough;
    const QuillDictionaryInfo::MsgCursor& cursor = iWorker->messageCursor();
    const int32_t children = cursor.ChildCountOf(row);
    // The children by index arithmetic: the walk must not move the cursor.
    auto forEachChild = [&](auto visit) {
        int32_t rowNumber = row.RowNumber + 1;
        for (int32_t i = 0; i < children; ++i) {
            const QUILL_ROW_INFO& child = cursor.GetRow(rowNumber);
            if (!visit(child)) return;
            rowNumber = child.RowNumber + child.NextSiblingOffset;
        }
    };
    switch (row.TypeComposition) {
    case QUILL_TC_SIMPLE: sum += valueBytes(row); break;
    case QUILL_TC_CHOICE: {
        // Whichever branch a parse takes; unresolved, the choice's bytes are
        // read as one value of its length.
        if (children == 0 || row.LengthUnits == QUILL_LU_REST) break;
        int64_t least = enough;
        if (row.FieldLength > 0) least = std::min<int64_t>(least, row.FieldLength);
        else if (row.FieldLength < 0)
            least = std::min<int64_t>(
                least, std::max(iWorker->storedChildValue(-static_cast<int64_t>(row.FieldLength)), int32_t{0}));
        forEachChild([&](const QUILL_ROW_INFO& child) {
            least = std::min(least, occurrenceBytes(child, least, depth + 1));
            return least > 0;
        });
        sum += least;
        break;
    }
    case QUILL_TC_STRUCTURE:
    case QUILL_TC_UNORDERED:
    case QUILL_TC_MESSAGE:
    case QUILL_TC_STRUCTURE_5:
    case QUILL_TC_STRUCTURE_6:
        // A value of its own is read as a new field every occurrence, its
        // lead bytes included; so is each child that occurs a fixed number
        // of times, with its lead bytes before the first of them.
        if (row.LogicalType != 0) sum += std::max(row.LeadSkipCount, int32_t{0}) + valueBytes(row);
        forEachChild([&](const QUILL_ROW_INFO& child) {
            if (sum >= enough) return false;
            if (child.Repeating > 0)
                sum += std::max(child.LeadSkipCount, int32_t{0}) +
                       static_cast<int64_t>(child.Repeating) * occurrenceBytes(child, enough, depth + 1);
            return true;
        });
        break;
    default: break;  // an embedded message: the host says what it holds
    }
    return std::min(sum, enough);
}

void CContext::beginOccurrence() { iOccurrenceStart = iWorker->getCurOffset(); }

bool CContext::anotherOccurrence() const
{
    if (iRepeatCount > 0) return iRepeatIndex < iRepeatCount - 1;
    if (iRepeatCount < 0 && -static_cast<int64_t>(iRepeatCount) == iRow->RowNumber && iWorker->remainingBytes() > 0) {
        // An occurrence that took nothing would be followed by the same one
        // for ever.
        if (iWorker->getCurOffset() == iOccurrenceStart)
            QUILL_INTERNAL_ERROR(this, "CContext::end", "Repeat to the end of the bitstream took no input.",
                                 elementName(iRow), iRepeatIndex + 1);
        return true;
    }
    return false;
}

CContext* CContext::childFor(const QUILL_ROW_INFO* row, const char* function)
{
    if (row->TypeComposition == QUILL_TC_SIMPLE) {
        CField* field = iWorker->sharedField();
        field->initialise(iWorker, this, row, nullptr);
        return field;
    }
    const VornNamedLogSource* owner = iWorker->logOwner();
    switch (row->TypeComposition) {
    case QUILL_TC_STRUCTURE:
    case QUILL_TC_UNORDERED:
    case QUILL_TC_MESSAGE:
    case QUILL_TC_STRUCTURE_5:
    case QUILL_TC_STRUCTURE_6: return new CStructure(iWorker, this, row, owner);
    case QUILL_TC_CHOICE: return new CChoice(iWorker, this, row, owner);
    case QUILL_TC_EMBEDDED_MESSAGE: return new CMessage(iWorker, this, owner, row, true);
    default:
        QUILL_INTERNAL_ERROR(this, function, "Invalid type composition.", elementName(row), row->TypeComposition);
    }
}

CContext* CContext::getFirstChild()
{
    static const char* const function = "CContext::getFirstChild";
    QuillTraceScope trace(this, function);
    return childFor(iWorker->messageCursor().GetFirstChild(*iRow), function);
}

CContext* CContext::getNextChild(int32_t lastRowNumber)
{
    static const char* const function = "CContext::getNextChild";
    QuillTraceScope trace(this, function);
    return childFor(iWorker->messageCursor().GetNextSibling(lastRowNumber), function);
}

CContext* CContext::childAt(int32_t index, int32_t lastRowNumber)
{
    // Only a structure's row stays the same for the context's life (a
    // message context takes its embedded message's row for a while).
    if (iKind != STRUCTURE) return index == 0 ? getFirstChild() : getNextChild(lastRowNumber);
    const char* const function = index == 0 ? "CContext::getFirstChild" : "CContext::getNextChild";
    QuillTraceScope trace(this, function);
    return childFor(childRow(index, lastRowNumber), function);
}

const QUILL_ROW_INFO* CContext::childRow(int32_t index, int32_t lastRowNumber)
{
    if (index < iListedChildren) return iChildRows[index];
    QuillDictionaryInfo::MsgCursor& cursor = iWorker->messageCursor();
    const QUILL_ROW_INFO* row = index == 0 ? cursor.GetFirstChild(*iRow) : cursor.GetNextSibling(lastRowNumber);
    if (index == iListedChildren && index < kListedChildren) iChildRows[iListedChildren++] = row;
    return row;
}

CContext* CContext::getChild(const QUILL_ROW_INFO* row)
{
    static const char* const function = "CContext::getChildContext";
    QuillTraceScope trace(this, function);
    if (row->ParentRef != iRow->RowNumber)
        QUILL_INTERNAL_ERROR(this, function, "Invalid child row.", elementName(iRow), elementName(row));
    if (row->TypeComposition < 0 || row->TypeComposition > QUILL_TC_STRUCTURE_6)
        QUILL_INTERNAL_ERROR(this, function, "Invalid type composition.", elementName(row), row->TypeComposition);
    return childFor(row, function);
}

bool CContext::IdentifyChoiceBranch(int memberId, const std::vector<int32_t>& memberIdPath, int tagId)
{
    static const char* const function = "CContext::IdentifyChoiceBranch";
    QuillTraceScope trace(this, function);
    const int32_t children = numChildren();
    // The member itself among the children, at the path the node has.
    int32_t last = 0;
    for (int32_t i = 0; i < children; ++i) {
        HeldChild child(*this, i == 0 ? getFirstChild() : getNextChild(last));
        last = child->row()->RowNumber;
        if (child->row()->Id == memberId && iWorker->memberPath() == memberIdPath) return true;
    }
    // Or inside a group without an element of its own.
    for (int32_t i = 0; i < children; ++i) {
        HeldChild child(*this, i == 0 ? getFirstChild() : getNextChild(last));
        last = child->row()->RowNumber;
        const QUILL_ROW_INFO* row = child->row();
        if (row->TypeComposition != QUILL_TC_SIMPLE && row->TagId == 0 &&
            child->IdentifyChoiceBranch(memberId, memberIdPath, tagId))
            return true;
    }
    return false;
}

int32_t CContext::CalculateMaxChoiceLen()
{
    int64_t longest = 0;
    const int32_t children = numChildren();
    for (int32_t i = 0; i < children; ++i) longest = std::max(longest, choiceSize(iRow->RowNumber, i, 0));
    return toInt32(longest);
}

int32_t CContext::getChoiceSize(int32_t rowNumber, int32_t childPosition)
{
    return toInt32(choiceSize(rowNumber, childPosition, 0));
}

int64_t CContext::referencedSize(const QUILL_ROW_INFO& row, int64_t key)
{
    if (!iWorker->ChildValueMarked(key))
        VORN_THROW(VornParserException, this, "CContext::getChoiceSize", CP_QUILL_CHOICE_ELEMENT_NOT_ALLOWED,
                   "Quill Choice Element Not Allowed", iWorker->getTraceMessageName(), elementName(&row));
    return iWorker->getChildValue(key, &row);
}

int64_t CContext::resolvedLength(const QUILL_ROW_INFO& row)
{
    if (row.FieldLength >= 0) return row.FieldLength;
    referencedSize(row, -static_cast<int64_t>(row.FieldLength));
    // As a field of the branch takes it (bounded on a write).
    return iWorker->referencedLength(&row);
}

int64_t CContext::choiceSize(int32_t rowNumber, int32_t childPosition, int32_t depth)
{
    static const char* const function = "CContext::getChoiceSize";
    QuillTraceScope trace(this, function);
    if (depth > kMaxChoiceNesting)
        QUILL_INTERNAL_ERROR(this, function, "Choice branches nest too deep.", elementName(iRow), depth);
    QuillDictionaryInfo::MsgCursor& cursor = iWorker->messageCursor();
    const QUILL_ROW_INFO* r = cursor.GetFirstChild(cursor.GetRow(rowNumber));
    for (int32_t i = 0; i < childPosition; ++i) r = cursor.GetNextSibling(r->RowNumber);
    const QUILL_ROW_INFO& row = *r;

    int64_t size = 0;
    switch (row.TypeComposition) {
    case QUILL_TC_SIMPLE:
        switch (row.PhysicalType) {
        case 0:
        case QUILL_PT_LENGTH_PREFIXED_1:
        case QUILL_PT_LENGTH_PREFIXED_2:
        case QUILL_PT_NULL_TERMINATED:
            // Their length is only known from the data.
            VORN_THROW(VornParserException, this, function, CP_QUILL_CHOICE_ELEMENT_NOT_ALLOWED,
                       "Quill Choice Element Not Allowed", iWorker->getTraceMessageName(), elementName(&row));
        default:
            if (row.PhysicalType > 0 && row.PhysicalType <= QUILL_PT_MILLISECONDS)
                size = static_cast<int64_t>(row.LeadSkipCount) + row.TrailSkipCount +
                       resolvedLength(row);
            break;
        }
        break;
    case QUILL_TC_CHOICE: {
        const int32_t children = cursor.ChildCountOf(row);
        for (int32_t i = 0; i < children; ++i) size = std::max(size, choiceSize(row.RowNumber, i, depth + 1));
        break;
    }
    case QUILL_TC_STRUCTURE:
    case QUILL_TC_UNORDERED:
    case QUILL_TC_MESSAGE:
    case QUILL_TC_STRUCTURE_5:
    case QUILL_TC_STRUCTURE_6: {
        size = (row.LogicalType != 0 ? resolvedLength(row) : 0) + row.LeadSkipCount +
               row.TrailSkipCount;
        const int32_t children = cursor.ChildCountOf(row);
        for (int32_t i = 0; i < children; ++i) size = limited(size + choiceSize(row.RowNumber, i, depth + 1));
        break;
    }
    default: break;
    }
    // A fixed number of occurrences, or a count some field holds; a repeat
    // to the end of the bitstream has no fixed size.
    if (row.Repeating > 0) size = limited(size * row.Repeating);
    else size = limited(size * referencedSize(row, -static_cast<int64_t>(row.Repeating)));
    return size;
}

// --- the write walk ----------------------------------------------------------------------

WriteNesting::WriteNesting(QuillWorker& worker, const CContext& context, const char* function) : iWorker(worker)
{
    if (iWorker.writeNesting() >= QuillWorker::kMaxWriteNesting)
        QUILL_INTERNAL_ERROR(&context, function, "Write nesting too deep.", QuillWorker::kMaxWriteNesting);
    ++iWorker.writeNesting();
}

WriteNesting::~WriteNesting() { --iWorker.writeNesting(); }

namespace {

// A child a write loop made, released however the loop ends.
using WriteChild = HeldChild;

}  // namespace

bool CContext::MoveToNextNodeInTree(bool& moveDown)
{
    QuillTraceScope trace(this, "CContext::MoveToNextNodeInTree");
    QuillWriteCursor& it = iWorker->writeCursor();
    bool& pending = iWorker->nodePending();
    if (it.isNull()) return false;
    if (pending) return true;
    if (moveDown) {
        pending = it.moveToFirstChild();
        if (pending) {
            moveDown = false;
            while (pending && !it.isMemberNode()) pending = it.moveToNextSibling();
        }
    } else {
        do {
            pending = it.moveToNextSibling();
        } while (pending && !it.isMemberNode());
    }
    return pending;
}

bool CContext::pathMatches(bool oneBelow) { return iWorker->nodeMatchesTreePath(iWorker->writeCursor(), oneBelow); }

int32_t CContext::groupChildHolding(int32_t memberId)
{
    QuillDictionaryInfo::MsgCursor& cursor = iWorker->messageCursor();
    const int32_t children = cursor.ChildCountOf(*iRow);
    const QUILL_ROW_INFO* child = nullptr;
    for (int32_t i = 0; i < children; ++i) {
        child = i == 0 ? cursor.GetFirstChild(*iRow) : cursor.GetNextSibling(child->RowNumber);
        if (isGroupRow(child) && groupHolds(*child, memberId)) return child->Id;
    }
    return memberId;
}

bool CContext::groupHolds(const QUILL_ROW_INFO& row, int32_t memberId, int32_t depth)
{
    if (depth > kMaxChoiceNesting)
        QUILL_INTERNAL_ERROR(this, "CContext::groupHolds", "Groups nest too deep.", elementName(&row), depth);
    QuillDictionaryInfo::MsgCursor& cursor = iWorker->messageCursor();
    const int32_t children = cursor.ChildCountOf(row);
    const QUILL_ROW_INFO* child = nullptr;
    for (int32_t i = 0; i < children; ++i) {
        child = i == 0 ? cursor.GetFirstChild(row) : cursor.GetNextSibling(child->RowNumber);
        if (child->Id == memberId) return true;
        if (isGroupRow(child) && groupHolds(*child, memberId, depth + 1)) return true;
    }
    return false;
}

bool CContext::ValidateCurrentTreeItem()
{
    if (!pathMatches(false)) return false;
    return iRepeatCount == 0 || iWorker->writeCursor().getRepeatIndex() == iRepeatIndex;
}

bool CContext::validateExtraRepeat() { return pathMatches(false); }

void CContext::MoveToTreeElement(bool& moveDown)
{
    static const char* const function = "CContext::MoveToTreeElement";
    QuillTraceScope trace(this, function);
    if (!(iParent && iParent->iNotInTree) && MoveToNextNodeInTree(moveDown) && pathMatches(false)) {
        const int32_t index = iWorker->writeCursor().getRepeatIndex();
        if (iRepeatCount == 0 || index == iRepeatIndex) {
            iWorker->nodePending() = false;
            iNotInTree = false;
            ++iWorker->nodesTaken();
            return;
        }
        // An index ahead leaves the occurrences before it missing; one
        // behind has its place written already.
        if (index < iRepeatIndex && placesByIndex(iParent))
            repeatIndexNotAbove(iRow, index, iRepeatIndex - 1, function);
    }
    CheckDefaultValue();
}

bool CContext::placesByIndex(const CContext* parent)
{
    // Below a group without an element that repeats, the next occurrence
    // of the group follows among the same siblings, its members' indexes
    // starting from 0 again: there a lower index begins it.
    for (const CContext* p = parent; p && p->iKind != MESSAGE && isGroupRow(p->iRow); p = p->iParent)
        if (p->iRepeatCount != 1) return false;
    return true;
}

void CContext::repeatIndexNotAbove(const QUILL_ROW_INFO* row, int32_t index, int32_t last, const char* function) const
{
    VORN_THROW(VornParserException, this, function, CP_QUILL_TREE_MESSAGE_MISMATCH,
               "Quill Logical Tree - Message Definition Mismatch", iWorker->getTraceMessageName(), elementName(row),
               "Repeat index not above the last one written.", index, last);
}

void CContext::CheckDefaultValue()
{
    static const char* const function = "CContext::CheckDefaultValue";
    QuillTraceScope trace(this, function);
    if (iRow->TypeComposition != QUILL_TC_SIMPLE || iRow->DefaultValueIndex != -1 ||
        iWorker->projectSettings().MissingElementMode != 0) {
        iNotInTree = true;
        return;
    }
    treeMismatch(function);
}

void CContext::treeMismatch(const char* function) const
{
    VORN_THROW(VornParserException, this, function, CP_QUILL_TREE_MESSAGE_MISMATCH,
               "Quill Logical Tree - Message Definition Mismatch", iWorker->getTraceMessageName(), elementName(iRow));
}

void CContext::cannotBeNull(const char* function) const
{
    VORN_THROW(VornParserException, this, function, CP_QUILL_CANNOT_ASSIGN_NULL_VALUE,
               "Cannot assign ZDL-defined null value. Nulls not allowed for this element.",
               iWorker->getTraceTextForID(iRow->TagId));
}

void CContext::binaryNull(const char* function) const
{
    if (iRow->NullPermitted == 0) cannotBeNull(function);
    VORN_THROW(VornParserException, this, function, CP_QUILL_NULL_BINARY_NOT_SUPPORTED,
               "NULL binary data type not supported", "");
}

void CContext::removeExtraRepeats(bool& moveDown) { passExtraRepeats(iRow, iParent, iRepeatCount, moveDown); }

void CContext::passExtraRepeats(const QUILL_ROW_INFO* row, const CContext* parent, int32_t repeatCount,
                                bool& moveDown)
{
    QuillWriteCursor& it = iWorker->writeCursor();
    bool& pending = iWorker->nodePending();
    if (it.isNull()) return;
    bool positioned = pending;
    if (!positioned) {
        if (moveDown) {
            positioned = it.moveToFirstChild();
            if (positioned) moveDown = false;
        } else {
            positioned = it.moveToNextSibling();
        }
    }
    if (!positioned) return;
    // Outside embedded messages a node of another member than the element
    // on the tree path is no extra at once (as pathMatches finds it).
    const std::vector<int32_t>& treePath = iWorker->treePath();
    if (it.getMemberId() >= 1 && !treePath.empty() && it.getMemberId() != treePath.back() &&
        iWorker->GetLastChildMsgMemberID() == -1) {
        pending = true;
        return;
    }
    for (;;) {
        // A node whose index is within this element's count is a later
        // occurrence of a group around it, not one of its extras; without
        // such a group it has its place written already.
        bool extra = it.getCategory() != 6;
        if (it.isMemberNode()) {
            extra = validateExtraRepeat();
            if (extra && repeatCount > 0 && it.getRepeatIndex() < repeatCount) {
                if (placesByIndex(parent))
                    repeatIndexNotAbove(row, it.getRepeatIndex(), repeatCount - 1, "CContext::removeExtraRepeats");
                extra = false;
            }
        }
        if (!extra) {
            pending = true;
            return;
        }
        if (!it.moveToNextSibling()) {
            // Every node up to the last was passed over: none is left to offer.
            pending = false;
            return;
        }
    }
}

void CContext::writeOwnValue(bool& moveDown)
{
    if (iRow->LogicalType == 0) return;
    CField value(iWorker, this, iRow, iWorker->logOwner());
    value.iNotInTree = iNotInTree;
    value.write(moveDown);
}

void CContext::writeUnchanged(const PWFData& value, int64_t room)
{
    // The element's own skips and alignment were written around it already.
    QUILL_ROW_INFO bare = *iRow;
    bare.LeadSkipCount = 0;
    bare.TrailSkipCount = 0;
    bare.ByteAlign = 1;
    iWorker->writeDataStream(&bare, value, room, iRepeatIndex);
}

void CContext::leaveElementNode(bool childrenWentDown, const char* function)
{
    if (iRow->TagId == 0 || !childrenWentDown) return;
    if (!iWorker->writeCursor().moveToParent())
        QUILL_INTERNAL_ERROR(this, function, "Move to existing parent in tree failed.", elementName(iRow));
    // The element's own node was taken when it was found.
    iWorker->nodePending() = false;
}

bool CContext::nodeBelongsTo(CContext& child)
{
    if (child.iRow->TagId != 0 || child.iRow->TypeComposition == QUILL_TC_SIMPLE ||
        child.iRow->TypeComposition == QUILL_TC_EMBEDDED_MESSAGE)
        return child.validateExtraRepeat();
    // A group without an element: a node of one of its members.
    return child.pathMatches(true) && groupHolds(*child.iRow, iWorker->writeCursor().getMemberId());
}

void CContext::writeTreeRun(CContext& child, bool& moveDown)
{
    const QUILL_ROW_INFO* row = child.iRow;
    const bool ownNode = row->TypeComposition == QUILL_TC_SIMPLE || row->TypeComposition == QUILL_TC_EMBEDDED_MESSAGE ||
                         row->TagId != 0;
    child.iRepeatIndex = 0;
    // The run ends at the first node that is not the child's: a node of
    // another member is never taken as one more occurrence (nor offered to
    // this child for ever).
    while (!iNotInTree && MoveToNextNodeInTree(moveDown) && nodeBelongsTo(child)) {
        const uint64_t before = iWorker->nodesTaken();
        if (ownNode) {
            child.MoveToTreeElement(moveDown);
        } else {
            child.iNotInTree = false;
        }
        child.write(moveDown);
        ++child.iRepeatIndex;
        if (iWorker->nodesTaken() == before) break;
    }
    // No default occurrences follow, whatever the member's minimum: a parse
    // reads none where the input has ended, so a tree without any (the tree
    // of an empty record among them) is written without any.
}

void CContext::writeOrdered(bool& moveDown)
{
    static const char* const function = "CContext::writeOrdered";
    QuillTraceScope trace(this, function);
    bool own = true;
    bool& f = iRow->TagId != 0 ? own : moveDown;
    writeOwnValue(f);
    int32_t last = 0;
    // Untraced, a structure in the tree writes its plain fields directly.
    const bool direct = iKind == STRUCTURE && !iNotInTree && !quillTraceActive();
    ParentsMatched parents;
    for (int32_t i = 0; i < iChildCount; ++i) {
        if (direct) {
            const QUILL_ROW_INFO* row = childRow(i, last);
            if (isDirectWriteField(*row)) {
                last = row->RowNumber;
                writeDirectField(row, f, parents);
                continue;
            }
        }
        WriteChild held(*this, childAt(i, last));
        CContext& child = *held.get();
        const QUILL_ROW_INFO* row = child.iRow;
        last = row->RowNumber;
        if (child.iRepeatCount >= 0) {
            const bool ownNode = row->TypeComposition == QUILL_TC_SIMPLE ||
                                 row->TypeComposition == QUILL_TC_EMBEDDED_MESSAGE || row->TagId != 0;
            for (child.iRepeatIndex = 0; child.iRepeatIndex < child.iRepeatCount; ++child.iRepeatIndex) {
                if (ownNode) child.MoveToTreeElement(f);
                else if (iNotInTree) child.iNotInTree = true;
                child.write(f);
            }
        } else {
            writeTreeRun(child, f);
        }
        if (!iNotInTree) child.removeExtraRepeats(f);
    }
    leaveElementNode(iRow->TagId != 0 && !own, function);
}

bool CContext::isDirectWriteField(const QUILL_ROW_INFO& row)
{
    return row.TypeComposition == QUILL_TC_SIMPLE && row.Repeating > 0 && row.FieldLength >= 0 && !row.IsReferenced;
}

namespace {

// The member and tree paths of a field written without a context of its
// own, entered as the field context would enter them and left however the
// write ends.
class DirectPath {
public:
    DirectPath(QuillWorker& worker, int32_t id) : iWorker(worker)
    {
        iWorker.memberPath().push_back(id);
        iWorker.treePath().push_back(id);
    }
    ~DirectPath()
    {
        iWorker.memberPath().pop_back();
        iWorker.treePath().pop_back();
    }
    DirectPath(const DirectPath&) = delete;
    DirectPath& operator=(const DirectPath&) = delete;

private:
    QuillWorker& iWorker;
};

}  // namespace

void CContext::writeDirectField(const QUILL_ROW_INFO* row, bool& moveDown, ParentsMatched& parents)
{
    QuillWriteCursor& it = iWorker->writeCursor();
    bool& pending = iWorker->nodePending();
    int32_t k = 0;
    // Occurrence k's node taken, its value left to the field context.
    bool taken = false;
    {
        DirectPath path(*iWorker, row->Id);
        for (; k < row->Repeating; ++k) {
            // MoveToTreeElement's take of the node.
            // MoveToNextNodeInTree, which offers a node still offered at once.
            if (!((pending && !it.isNull()) || MoveToNextNodeInTree(moveDown))) break;
            // The node of the field's own member matches the tree path when
            // the nodes above it match the path above the field: the same
            // for every field of the occurrence (outside embedded messages,
            // whose paths are compared only in part).
            bool matches;
            if (it.getMemberId() == row->Id && row->Id >= 1 && iWorker->GetLastChildMsgMemberID() == -1) {
                if (parents.aboveVersion != it.aboveVersion()) {
                    parents.matches = iWorker->nodeMatchesTreePath(it, false);
                    parents.aboveVersion = it.aboveVersion();
                }
                matches = parents.matches;
            } else {
                matches = iWorker->nodeMatchesTreePath(it, false);
            }
            if (!matches || it.getRepeatIndex() != k) break;
            pending = false;
            ++iWorker->nodesTaken();
            // CField::write's plain case: the tree's value by the field writer.
            const PWFData& value = it.getData();
            if (it.isBitStream() || (value.isNull() && !value.isNothing())) {
                taken = true;
                break;
            }
            iWorker->writeDirect(row, value, k);
        }
        if (k == row->Repeating) {
            passExtraRepeats(row, this, row->Repeating, moveDown);
            return;
        }
    }
    // The rest as the field context writes it: a node that is not the
    // occurrence's (still offered, so the move finds it again), raw bytes, a
    // null.
    WriteChild held(*this, childFor(row, "CContext::getNextChild"));
    CContext& child = *held.get();
    for (child.iRepeatIndex = k; child.iRepeatIndex < child.iRepeatCount; ++child.iRepeatIndex) {
        if (taken) taken = false;
        else child.MoveToTreeElement(moveDown);
        child.write(moveDown);
    }
    child.removeExtraRepeats(moveDown);
}

namespace {

// Moves the iterator by count member nodes (backwards for a negative count),
// passing over nodes that stand for no member; position follows.
void moveByMembers(QuillWriteCursor& it, int32_t count, int32_t& position)
{
    while (count > 0) {
        bool moved = it.moveToNextSibling();
        while (moved && !it.isMemberNode()) moved = it.moveToNextSibling();
        if (!moved) return;
        ++position;
        --count;
    }
    while (count < 0) {
        bool moved = it.moveToPreviousSibling();
        while (moved && !it.isMemberNode()) moved = it.moveToPreviousSibling();
        if (!moved) return;
        --position;
        ++count;
    }
}

// To the first member node of a run at position first: back at once to the
// node the scan saw there (a sibling of the cursor's node) when jumpable
// says the positions are the cursor's, else by walking; position follows.
void toRunStart(QuillWriteCursor& it, const FITreeIterator& start, int32_t first, int32_t& position, bool jumpable)
{
    if (jumpable && first < position) {
        it.moveToSibling(start);
        position = first;
    } else {
        moveByMembers(it, first - position, position);
    }
}

// The position of the iterator's node among its siblings that stand for
// members, counted from 1.
int32_t memberPosition(const QuillWriteCursor& at)
{
    FITreeIterator it = at.iterator();
    int32_t position = QuillWorker::isMemberNode(it) ? 1 : 0;
    while (it.moveToPreviousSibling())
        if (QuillWorker::isMemberNode(it)) ++position;
    return position;
}

}  // namespace

void CContext::writeUnordered(bool& moveDown)
{
    static const char* const function = "CContext::writeUnordered";
    QuillTraceScope trace(this, function);
    bool own = true;
    bool& f = iRow->TagId != 0 ? own : moveDown;
    writeOwnValue(f);
    QuillWriteCursor& it = iWorker->writeCursor();
    bool& pending = iWorker->nodePending();

    // Where the first run of each child's occurrences lies among the member
    // nodes, counted from 1.
    std::map<int32_t, int32_t> children;
    iWorker->messageCursor().EnumerateChildren(iRow->RowNumber, children);
    std::vector<std::pair<int32_t, int32_t>> runs;
    // The node each run starts at, to go back to it without walking while
    // the positions counted are the cursor's (a jump lands where the walk
    // back would).
    std::vector<FITreeIterator> runStarts;
    bool jumpable = true;
    int32_t p = 0;
    if (!iNotInTree) {
        int32_t previous = -1;
        while (MoveToNextNodeInTree(f)) {
            if (!iWorker->nodeMatchesTreePath(it, true)) break;  // a node of something else
            ++p;
            // The child the node stands for: itself, or the group without an
            // element of its own that holds it.
            int32_t member = it.getMemberId();
            auto found = children.find(member);
            if (found == children.end()) member = groupChildHolding(member);
            found = children.find(member);
            if (found != children.end()) {
                if (found->second == -1) {
                    found->second = static_cast<int32_t>(runs.size());
                    runs.emplace_back(p, p);
                    runStarts.push_back(it.iterator());
                    previous = member;
                } else if (member == previous) {
                    runs[static_cast<size_t>(found->second)].second = p;
                } else {
                    previous = -1;  // a later run is not written
                }
            }
            pending = false;
        }
        if ((p != 0 && pending) || it.getMemberId() < 1) {
            jumpable = p != 0 && pending;
            bool moved = it.moveToPreviousSibling();
            while (moved && !it.isMemberNode()) moved = it.moveToPreviousSibling();
            pending = false;
        }
    }
    int32_t c = p;

    int32_t last = 0;
    for (int32_t i = 0; i < iChildCount; ++i) {
        WriteChild held(*this, i == 0 ? getFirstChild() : getNextChild(last));
        CContext& child = *held.get();
        last = child.iRow->RowNumber;
        const auto found = children.find(child.iRow->Id);
        const int32_t m = found == children.end() ? -1 : found->second;
        if (m < 0) {
            // One that repeats to the end (a negative count) has none, as in
            // the ordered write.
            for (child.iRepeatIndex = 0; child.iRepeatIndex < child.iRepeatCount; ++child.iRepeatIndex) {
                child.CheckDefaultValue();
                child.write(f);
            }
            continue;
        }
        const int32_t first = runs[static_cast<size_t>(m)].first;
        const int32_t runEnd = runs[static_cast<size_t>(m)].second;
        if (child.iRow->TagId == 0 && child.iRow->TypeComposition != QUILL_TC_SIMPLE) {
            // A group or choice without an element has no node of its own:
            // from its first node on, it takes its members' nodes as the
            // ordered write does, and the walk goes on from where it ended.
            toRunStart(it, runStarts[static_cast<size_t>(m)], first, c, jumpable);
            pending = true;
            if (child.iRepeatCount >= 0) {
                for (child.iRepeatIndex = 0; child.iRepeatIndex < child.iRepeatCount; ++child.iRepeatIndex) {
                    child.iNotInTree = false;
                    child.write(f);
                }
            } else {
                writeTreeRun(child, f);
            }
            c = memberPosition(it);
            jumpable = false;
            pending = false;
            continue;
        }
        int32_t n = child.iRepeatCount;
        bool open = false;
        if (n < 0) {
            n = 0;
            open = true;
        }
        bool positioned = false;
        for (child.iRepeatIndex = 0; child.iRepeatIndex < n || open; ++child.iRepeatIndex) {
            if (!positioned) {
                if (child.iRepeatIndex == 0) {
                    toRunStart(it, runStarts[static_cast<size_t>(m)], first, c, jumpable);
                    positioned = true;
                } else if (c < runEnd) {
                    moveByMembers(it, 1, c);
                    positioned = true;
                }
            }
            // One behind has its place written already.
            if (positioned && it.getRepeatIndex() < child.iRepeatIndex && placesByIndex(this))
                child.repeatIndexNotAbove(child.iRow, it.getRepeatIndex(), child.iRepeatIndex - 1, function);
            if (positioned && it.getRepeatIndex() == child.iRepeatIndex) {
                child.iNotInTree = false;
                // A child without an element looks for its node itself.
                if (child.iRow->TagId == 0) pending = true;
                child.write(f);
                pending = false;
                positioned = false;
            } else if (open) {
                break;  // the occurrences the tree holds are all it has
            } else {
                child.CheckDefaultValue();
                child.write(f);
            }
        }
        if (!open && !positioned && c < runEnd && placesByIndex(this)) {
            // The run's next node, after the count's occurrences: within
            // the count, its place is written already (past it, it is an
            // occurrence past the count, passed by).
            FITreeIterator next = it.iterator();
            bool moved = next.moveToNextSibling();
            while (moved && !QuillWorker::isMemberNode(next)) moved = next.moveToNextSibling();
            if (moved && next.getRepeatIndex() < n)
                child.repeatIndexNotAbove(child.iRow, next.getRepeatIndex(), n - 1, function);
        }
    }
    moveByMembers(it, p - c, c);
    if (p != 0) pending = false;
    leaveElementNode(iRow->TagId != 0 && !own, function);
}

void CContext::writeChoice(bool& moveDown)
{
    static const char* const function = "CContext::writeChoice";
    QuillTraceScope trace(this, function);
    bool own = true;
    bool& f = iRow->TagId != 0 ? own : moveDown;
    QuillWriteCursor& it = iWorker->writeCursor();
    bool& pending = iWorker->nodePending();
    if (!iNotInTree && !pending) {
        bool moved = false;
        if (f) {
            moved = it.moveToFirstChild();
            if (moved) f = false;
        } else {
            moved = it.moveToNextSibling();
        }
        iNotInTree = !moved;
    }
    if (!iNotInTree && it.getCategory() == 4) {
        // The opaque value a parse could not resolve goes back as it came.
        QUILL_ROW_INFO bare = *iRow;
        bare.LeadSkipCount = 0;
        bare.TrailSkipCount = 0;
        const PWFData& raw = it.getData();
        if (raw.isNull() && !raw.isNothing()) binaryNull(function);
        iWorker->writeOpaqueChoice(&bare, raw, iChoiceLength, iRepeatIndex);
        pending = false;
        ++iWorker->nodesTaken();
    } else {
        if (!iNotInTree) pending = true;
        const int32_t member = it.getMemberId();
        const int32_t tag = it.getTagId();
        std::vector<int32_t> path;
        iWorker->nodeMemberPath(it.iterator(), path, true);
        const int32_t start = iWorker->getCurOffset();
        CContext* branch = nullptr;
        int32_t lastRow = 0;
        for (int32_t i = 0; i < iChildCount && !branch; ++i) {
            CContext* child = i == 0 ? getFirstChild() : getNextChild(lastRow);
            lastRow = child->iRow->RowNumber;
            if (child->iRow->Id == member) branch = child;
            else releaseChild(child);
        }
        for (int32_t i = 0; i < iChildCount && !branch; ++i) {
            CContext* child = i == 0 ? getFirstChild() : getNextChild(lastRow);
            lastRow = child->iRow->RowNumber;
            bool found = false;
            try {
                found = child->IdentifyChoiceBranch(member, path, tag);
            } catch (...) {
                releaseChild(child);
                throw;
            }
            if (found) branch = child;
            else releaseChild(child);
        }
        // A tree that leaves groups out altogether (no partial member path):
        // the group among the branches that holds the node's member.
        const int32_t holder = branch ? member : groupChildHolding(member);
        for (int32_t i = 0; i < iChildCount && !branch && holder != member; ++i) {
            CContext* child = i == 0 ? getFirstChild() : getNextChild(lastRow);
            lastRow = child->iRow->RowNumber;
            if (child->iRow->Id == holder) branch = child;
            else releaseChild(child);
        }
        if (!branch)
            VORN_THROW(VornParserException, this, function, CP_QUILL_CHOICE_ELEMENT_NOT_ALLOWED,
                       "Quill Choice Element Not Allowed", iWorker->getTraceMessageName(), elementName(iRow));
        WriteChild held(*this, branch);
        const QUILL_ROW_INFO* row = branch->iRow;
        if (branch->iRepeatCount >= 0) {
            const bool ownNode = row->TypeComposition == QUILL_TC_SIMPLE || row->TagId != 0;
            for (branch->iRepeatIndex = 0; branch->iRepeatIndex < branch->iRepeatCount; ++branch->iRepeatIndex) {
                if (ownNode) branch->MoveToTreeElement(f);
                branch->write(f);
            }
        } else {
            writeTreeRun(*branch, f);
        }
        const int64_t written = static_cast<int64_t>(iWorker->getCurOffset()) - start;
        if (written < iChoiceLength) iWorker->PadWritableBitstreamBuffer(static_cast<int32_t>(iChoiceLength - written), 0);
    }
    leaveElementNode(iRow->TagId != 0 && !own, function);
}
