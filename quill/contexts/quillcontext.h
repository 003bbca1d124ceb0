// The contexts of a Quill parse: one object per element open in the record,
// kept on the worker's context stack (the back is the top).
//
// CContext is their base: the fields they share, the rule that turns a row's
// Repeating into a repeat count, the creation of a child context from a row,
// and the fixed length of a choice. The four kinds are CField (a simple
// element; the worker owns one that is re-initialised for every simple
// element), CChoice, CStructure and CMessage (a whole or an embedded message).
//
// One parse step is start, parse and end of the context on top: start sends
// the element's start event, parse reads what the element holds itself, end
// opens the next child (pushing it) or, when the element is complete, sends
// its end event, pushes it again for another occurrence or removes it and
// hands over to the context below (QuillWorker::endTopContext).
//
// The contexts mirror the open elements in the worker's member path: every
// context but a top-level message appends its row's Id when it is made and
// removes it when it goes (the shared field context when it is released).
//
// Contexts are log sources without an owner. Their failures are numbered
// VornParserExceptions (0xC00014E2 for a row the navigation cannot use,
// 0xC00014E1 for a choice whose length is not fixed).
#ifndef QUILLCONTEXT_H
#define QUILLCONTEXT_H

#include "quilldictdefs.h"
#include "vornlog.h"

#include <cstdint>
#include <vector>

class QuillWorker;
class CContext;

// One more complex element open in the write walk, for the scope of its
// write (0xC00014E2 "Write nesting too deep." beyond the worker's bound).
class WriteNesting {
public:
    WriteNesting(QuillWorker& worker, const CContext& context, const char* function);
    ~WriteNesting();
    WriteNesting(const WriteNesting&) = delete;
    WriteNesting& operator=(const WriteNesting&) = delete;

private:
    QuillWorker& iWorker;
};

class CContext : public VornOwnedLogSource {
public:
    enum Kind : int32_t { FIELD = 0, CHOICE = 1, STRUCTURE = 2, MESSAGE = 3 };

    // Removes the context's member-path entry if it still has one.
    ~CContext() override;

    virtual void start() = 0;
    virtual void parse() = 0;
    // Writes one occurrence from the worker's tree iterator. moveDown true:
    // the element's nodes are the children of the iterator's node (the next
    // move goes down; a move down clears it).
    virtual void write(bool& moveDown) = 0;
    virtual void end() = 0;
    // The context of this row's first child (the cursor moves there).
    virtual CContext* getFirstChild();
    // The context of the next sibling of the child whose RowNumber is given.
    virtual CContext* getNextChild(int32_t lastRowNumber);
    // The context of child index (from 0), as getFirstChild and getNextChild
    // give it; lastRowNumber is the RowNumber of child index - 1. A
    // structure keeps the rows of the children it visited, so that its
    // later occurrences find them without the cursor.
    CContext* childAt(int32_t index, int32_t lastRowNumber);
    // The row of child index of a structure, as childAt finds it (no context
    // made, nothing traced).
    const QUILL_ROW_INFO* childRow(int32_t index, int32_t lastRowNumber);
    // The context of a given child row (a choice's known branch, a member
    // path); composition 7 is refused. The cursor does not move.
    virtual CContext* getChild(const QUILL_ROW_INFO* row);
    virtual int32_t numChildren() = 0;
    // Whether this context's subtree holds the member a tree node names:
    // a child with that Id whose member path equals memberIdPath, or such a
    // child inside an untagged complex child.
    virtual bool IdentifyChoiceBranch(int memberId, const std::vector<int32_t>& memberIdPath, int tagId);

    // The fixed length of this context's row as a choice: its largest branch.
    int32_t CalculateMaxChoiceLen();
    // The byte size of child childPosition of the row with that RowNumber
    // inside a fixed-length choice (0xC00014E1 when it is not fixed).
    int32_t getChoiceSize(int32_t rowNumber, int32_t childPosition);

    // ---- write walk: the moves, checks and the three write orders ----
    // Offers the next member node: the pending one, the first child when
    // moveDown is set, else the next sibling (nodes that stand for no member
    // are passed over). False when there is none.
    bool MoveToNextNodeInTree(bool& moveDown);
    // Takes the offered node when it is this element's current occurrence;
    // otherwise the element is missing (CheckDefaultValue) and the node stays
    // offered to the elements that follow. A node of this element whose
    // repeat index is below the occurrence's, whose place is written
    // already, fails with 0xC00014E0 (see placesByIndex).
    virtual void MoveToTreeElement(bool& moveDown);
    // The iterator's node is this element's current occurrence: its member
    // path is the expected one (inside an embedded message only the part
    // below it counts) and, for a counted element, its repeat index is ours.
    bool ValidateCurrentTreeItem();
    // The node is one of this element's occurrences, whatever its index.
    bool validateExtraRepeat();
    // Marks the element missing; 0xC00014E0 for a simple element without a
    // default while missing elements need one.
    void CheckDefaultValue();
    // Passes over the tree's further occurrences of this element (and nodes
    // standing for no member); the node it stops on is offered next. One of
    // them with an index within the element's count, whose place is written
    // already, fails with 0xC00014E0 (see placesByIndex).
    void removeExtraRepeats(bool& moveDown);
    // The same for an element of row, child of parent, of repeatCount
    // occurrences, whose path is the worker's tree path.
    void passExtraRepeats(const QUILL_ROW_INFO* row, const CContext* parent, int32_t repeatCount, bool& moveDown);
    // A simple child a structure writes without a context of its own: a
    // fixed number of occurrences, its own length, no field refers to it.
    static bool isDirectWriteField(const QUILL_ROW_INFO& row);
    // Every occurrence of such a child from the tree, as the field context
    // takes and writes them; an occurrence the tree lacks, raw bytes or a
    // null go to the field context from there on.
    // parents: whether the nodes above the cursor's were found to stand for
    // the tree path's members above the field, kept by the structure's
    // occurrence for all its plain fields (siblings of one parent).
    struct ParentsMatched {
        uint64_t aboveVersion = 0;  // the cursor's aboveVersion when found; 0: never
        bool matches = false;
    };
    void writeDirectField(const QUILL_ROW_INFO* row, bool& moveDown, ParentsMatched& parents);
    // The children in row order from a tree in row order.
    void writeOrdered(bool& moveDown);
    // The children in row order from a tree in any order (only the first run
    // of a child's occurrences counts).
    void writeUnordered(bool& moveDown);
    // The one branch the tree holds, padded with bytes 0 to the choice's
    // length, or an opaque value a parse handed on, which fills the length
    // exactly (QuillWorker::writeOpaqueChoice).
    void writeChoice(bool& moveDown);

    Kind kind() const { return iKind; }
    CContext* parent() const { return iParent; }
    const QUILL_ROW_INFO* row() const { return iRow; }
    int32_t repeatCount() const { return iRepeatCount; }
    int32_t repeatIndex() const { return iRepeatIndex; }
    int32_t childCount() const { return iChildCount; }
    int32_t choiceLength() const { return iChoiceLength; }
    bool notInTree() const { return iNotInTree; }

    // A child this context made and no longer needs: the worker's shared
    // field context leaves the member path, any other is deleted.
    void releaseChild(CContext* child);
    // Removes this context's member-path entry (at most once).
    void leavePath();

protected:
    explicit CContext(const QUILL_ROW_INFO* row);
    CContext(QuillWorker* worker, CContext* parent, const QUILL_ROW_INFO* row, const VornNamedLogSource* owner);

    void enterPath(int32_t id);
    // The repeat count of row: its Repeating; minus its own RowNumber
    // (repeat to the end of the bitstream) stays negative; minus another
    // RowNumber is the value that row's field produced, which during a parse
    // is bounded when the count is used to repeat (bounded): by the input
    // left when each occurrence takes input, else by the parse's allowance
    // for occurrences that may take none (QuillWorker::getRepeatCountValue).
    int32_t repeatCountFor(const QUILL_ROW_INFO* row, bool bounded = true);
    // The bytes of input that each occurrence of row after its first takes
    // at least, as far as the dictionary and the values stored so far tell
    // (a referenced length counts as the value stored for it, none as 0),
    // counted up to enough: the result is at most enough. 0 where nothing is
    // known (an embedded message, a repeat by a count, a length read from
    // the rest of the input). occurrenceBytes(row, 1) > 0 tells whether each
    // occurrence takes input at all.
    int64_t occurrenceBytes(const QUILL_ROW_INFO& row, int64_t enough, int32_t depth = 0) const;
    // The bytes the value of row, read as a field, takes at least.
    int64_t valueBytes(const QUILL_ROW_INFO& row) const;
    // A new context for a child row by its composition (0: the shared field
    // context, re-initialised).
    CContext* childFor(const QUILL_ROW_INFO* row, const char* function);
    // Whether another occurrence of this element follows: a count not yet
    // reached, or a repeat to the end of the bitstream while input is left.
    // An occurrence of the latter that took no input fails (0xC00014E2)
    // rather than repeat for ever.
    bool anotherOccurrence() const;
    // Marks where the occurrence being opened starts.
    void beginOccurrence();
    // The row's element name, for error inserts.
    const VornWstring& elementName(const QUILL_ROW_INFO* row) const;
    // 0xC00014E0: the tree lacks this element and it has no default to be
    // written from.
    [[noreturn]] void treeMismatch(const char* function) const;
    // Whether a node's repeat index places the occurrences of a child of
    // parent: occurrence k of the child is its node of index k, an index
    // ahead leaves the occurrences before it missing, and one not above the
    // last occurrence written is refused (repeatIndexNotAbove). Not so below
    // a group without an element that repeats, whose occurrences stand
    // among the same siblings: there a lower index begins the group's next
    // occurrence.
    static bool placesByIndex(const CContext* parent);
    // 0xC00014E0 for a node of the element of row whose repeat index is not
    // above last, the last occurrence written: its place is taken.
    [[noreturn]] void repeatIndexNotAbove(const QUILL_ROW_INFO* row, int32_t index, int32_t last,
                                          const char* function) const;
    // A null the element cannot hold: 0xC0001555 "Cannot assign ZDL-defined
    // null value..." naming the element.
    [[noreturn]] void cannotBeNull(const char* function) const;
    // A null in binary data: 0xC0001555 where the element allows no null,
    // else 0xC00014F0 "NULL binary data type not supported" (no null form
    // tells bytes apart from a null).
    [[noreturn]] void binaryNull(const char* function) const;
    // Write helpers: the element's own value (a complex element with a
    // logical type) before its children; the node's data stream written
    // as its bytes where they fill room, the bytes the layout gives the
    // element (QuillWorker::writeDataStream; the element's skips and
    // alignment are its caller's); the move back up to the element's node
    // after its children.
    void writeOwnValue(bool& moveDown);
    void writeUnchanged(const PWFData& value, int64_t room);
    void leaveElementNode(bool childrenWentDown, const char* function);
    // The occurrences of child that the tree holds, for an element that
    // repeats to the end of the record: as many as the tree has, none
    // included.
    void writeTreeRun(CContext& child, bool& moveDown);
    // The node offered belongs to child: one of its occurrences, or, for a
    // group without an element, a node inside the group.
    bool nodeBelongsTo(CContext& child);
    // Compares the node's member path with the expected one (see
    // ValidateCurrentTreeItem); oneBelow: the node is one member below it.
    bool pathMatches(bool oneBelow);
    // Whether row, a group without an element, holds the member memberId
    // (directly or inside groups without an element within it).
    bool groupHolds(const QUILL_ROW_INFO& row, int32_t memberId, int32_t depth = 0);
    // The Id of this row's child group that holds memberId; memberId itself
    // when none does.
    int32_t groupChildHolding(int32_t memberId);
    // A complex row without an element: it has no node in the tree.
    static bool isGroupRow(const QUILL_ROW_INFO* row)
    {
        return row && row->TagId == 0 && row->TypeComposition != QUILL_TC_SIMPLE &&
               row->TypeComposition != QUILL_TC_EMBEDDED_MESSAGE && row->TypeComposition != QUILL_TC_MESSAGE;
    }

    Kind iKind;
    CContext* iParent;
    QuillWorker* iWorker;
    bool iNotInTree;
    const QUILL_ROW_INFO* iRow;
    int32_t iRepeatCount;
    int32_t iRepeatIndex;
    int32_t iChildCount;
    int32_t iChildIndex;
    int32_t iLastChildRowNumber;
    int32_t iChoiceLength;
    int32_t iOccurrenceStart;
    bool iInPath;
    bool iInTreePath;

private:
    // The rows of the first children childRow visited, in order.
    static constexpr int32_t kListedChildren = 32;
    const QUILL_ROW_INFO* iChildRows[kListedChildren];
    int32_t iListedChildren;
    CContext(const CContext&) = delete;
    CContext& operator=(const CContext&) = delete;
    int64_t choiceSize(int32_t rowNumber, int32_t childPosition, int32_t depth);
    // The row's FieldLength as bytes: itself, or the value of the field it
    // refers to (QuillWorker::referencedLength).
    int64_t resolvedLength(const QUILL_ROW_INFO& row);
    // The value of the field with RowNumber key, which must have been seen.
    int64_t referencedSize(const QUILL_ROW_INFO& row, int64_t key);
};

#endif
