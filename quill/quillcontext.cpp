/*
 * Carries what the contexts of a message walk share: it turns dictionary rows into child contexts,
 * keeps the worker's member path in step with them and decides whether an element occurs again. A
 * simple row reuses the worker's one shared field while a complex row gets a new object, so
 * children go back through releaseChild, which tells the two apart. The path is a stack, so
 * children must be released in the reverse of the order they were made. Choice lengths take
 * another route: choiceSize recurses over dictionary rows without making contexts, and asks the
 * worker for lengths and counts that other fields hold.
 */
#include "quillcontext.h"

#include "quillchoice.h"
#include "quillfield.h"
#include "quillmessage.h"
#include "quillstructure.h"
#include "quilltrace.h"
#include "quillworker.h"

#include <algorithm>

namespace {

// How deep a choice's branches may nest when its length is worked out: far
// beyond any real record, low enough for the stack.
constexpr int32_t kMaxChoiceNesting = 256;
// Sizes are worked out in 64 bits and held below this, so that nested
// repeats cannot overflow; a length this large fails when it is read.
constexpr int64_t kSizeLimit = int64_t{1} << 40;

// Clamps at both ends, so a sum that goes negative is held as well as one that grows too large.
int64_t limited(int64_t size) { return std::min(std::max(size, int64_t{-kSizeLimit}), kSizeLimit); }

// Saturates instead of wrapping: a size held at kSizeLimit comes out as INT32_MAX, where plain
// truncation to 32 bits would turn it into 0.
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
    // Two holders of one child would release it twice, so copying is ruled out.
    HeldChild(const HeldChild&) = delete;
    HeldChild& operator=(const HeldChild&) = delete;
    CContext* operator->() const { return iChild; }
    CContext* get() const { return iChild; }

private:
    // The owner must outlive the holder, because the destructor calls it to release the child.
    CContext& iOwner;
    CContext* iChild;
};

}  // namespace

CContext::CContext(const QUILL_ROW_INFO* row)
    : VornOwnedLogSource(nullptr), iKind(FIELD), iParent(nullptr), iWorker(nullptr), iNotInTree(false), iRow(row),
      iRepeatCount(0), iRepeatIndex(0), iChildCount(0), iChildIndex(0), iLastChildRowNumber(0), iChoiceLength(0),
      iOccurrenceStart(0), iInPath(false)
{
}

// Leaves the member path alone; a derived class calls enterPath itself, as CField's constructor
// does. If construction fails before that, there is nothing to take off the path.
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
}

// Pops the last id, whichever it is, so contexts have to leave in the reverse order of entering.
// The flag makes a second call do nothing, which lets CField::end leave the path and a later
// release or destructor call this again.
void CContext::leavePath()
{
    if (!iInPath) return;
    iInPath = false;
    std::vector<int32_t>& path = iWorker->memberPath();
    if (!path.empty()) path.pop_back();
}

// The shared field belongs to the worker and is only taken off the path; other children are
// deleted, and their destructor takes them off.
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

// A negative Repeating names the row that holds the count: -4 on row 7 asks the worker for the
// value of row 4. When it names its own row, -7 on row 7, it is returned unchanged, and
// anotherOccurrence recognises it by the same comparison.
int32_t CContext::repeatCountFor(const QUILL_ROW_INFO* row, bool bounded)
{
    const int32_t repeating = row->Repeating;
    if (repeating >= 0) return repeating;
    const int64_t target = -static_cast<int64_t>(repeating);
    if (target == row->RowNumber) return repeating;  // to the end of the bitstream
    return bounded ? iWorker->getRepeatCountValue(target, row) : iWorker->getChildValue(target, row);
}

void CContext::beginOccurrence() { iOccurrenceStart = iWorker->getCurOffset(); }

bool CContext::anotherOccurrence() const
{
    // The index still belongs to the occurrence just finished: with a count of 3, indexes 0 and 1
    // lead to another and 2 does not. A count of 0 falls through to false.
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

void CContext::write(bool&)
{
    QUILL_INTERNAL_ERROR(this, "CContext::write", "Quill writing is not available in this worker.");
}

// The caller gets a child that is already set up and must give it back through releaseChild. A
// second simple child overwrites the first, since both are the same object, so one must be
// released before the next is made.
CContext* CContext::childFor(const QUILL_ROW_INFO* row, const char* function)
{
    const VornNamedLogSource* owner = iWorker->logOwner();
    switch (row->TypeComposition) {
    case QUILL_TC_SIMPLE: {
        CField* field = iWorker->sharedField();
        field->initialise(iWorker, this, row, owner);
        return field;
    }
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

// Takes a row number and not the previous child, so that child can be released, or reused as the
// shared field, before this call.
CContext* CContext::getNextChild(int32_t lastRowNumber)
{
    static const char* const function = "CContext::getNextChild";
    QuillTraceScope trace(this, function);
    return childFor(iWorker->messageCursor().GetNextSibling(lastRowNumber), function);
}

CContext* CContext::getChild(const QUILL_ROW_INFO* row)
{
    static const char* const function = "CContext::getChildContext";
    QuillTraceScope trace(this, function);
    // A row of another parent would give a child whose member path does not match its place in the
    // tree.
    if (row->ParentRef != iRow->RowNumber)
        QUILL_INTERNAL_ERROR(this, function, "Invalid child row.", elementName(iRow), elementName(row));
    if (row->TypeComposition < 0 || row->TypeComposition > QUILL_TC_STRUCTURE_6)
        QUILL_INTERNAL_ERROR(this, function, "Invalid type composition.", elementName(row), row->TypeComposition);
    return childFor(row, function);
}

// Makes the children one at a time, because the path comparison needs the child's id on the
// worker's path. HeldChild releases each child at the end of its pass, before the next one is
// made. The direct children are all tried before any group is searched, so a direct match wins
// over one inside a group.
bool CContext::IdentifyChoiceBranch(int memberId, const std::vector<int32_t>& memberIdPath, int tagId)
{
    static const char* const function = "CContext::IdentifyChoiceBranch";
    QuillTraceScope trace(this, function);
    const int32_t children = numChildren();
    // The member itself among the children, at the path the node has.
    int32_t last = 0;
    for (int32_t i = 0; i < children; ++i) {
        HeldChild child(*this, i == 0 ? getFirstChild() : getNextChild(last));
        // Kept while the child is alive, since the next pass needs it after the release.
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

// A choice is as long as its longest branch: branches of 12, 20 and 8 bytes give 20, and no
// children give 0.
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

// Fails unless the worker has the key marked as holding a value, so a length or count that is not
// yet known stops the calculation instead of entering it as a number.
int64_t CContext::referencedSize(const QUILL_ROW_INFO& row, int64_t key)
{
    if (!iWorker->ChildValueMarked(key))
        VORN_THROW(VornParserException, this, "CContext::getChoiceSize", CP_QUILL_CHOICE_ELEMENT_NOT_ALLOWED,
                   "Quill Choice Element Not Allowed", iWorker->getTraceMessageName(), elementName(&row));
    return iWorker->getChildValue(key, &row);
}

// A negative length names a row, as a negative Repeating does: -5 takes the value held for row 5.
int64_t CContext::resolvedLength(const QUILL_ROW_INFO& row, int32_t length)
{
    return length >= 0 ? length : referencedSize(row, -static_cast<int64_t>(length));
}

// Gives the size of one child of a row, all its occurrences included. childPosition counts from 0
// and must be below the row's child count, as the sibling walk does not check it. Choices take the
// maximum of their children and structures the sum: a structure without skips or a value of its
// own, holding fields of 4 and 6 bytes and occurring 3 times, gives (4 + 6) * 3 = 30.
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
                       resolvedLength(row, row.FieldLength);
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
        // A structure with a logical type has a value of its own besides its children, so that
        // length is added first.
        size = (row.LogicalType != 0 ? resolvedLength(row, row.FieldLength) : 0) + row.LeadSkipCount +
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
