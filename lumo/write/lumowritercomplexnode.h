// The complex writer node: writes a message, a complex element or a group.
// The data element separation of its type decides how the tree's children
// are matched against the dictionary's member rows and how absent, repeated
// and extra children are written; the node writes its tag when its parent
// is tagged, hands its markup to the formatter to be held back until data
// follows, pads fixed-length choices, switches dictionaries for embedded
// messages and brackets encoded lengths.
//
// A complex node creates at most one child complex node, on the first
// complex child it meets, and reuses it for every later one: the live nodes
// form one chain, one node per nesting depth. Simple children are written by
// the write's leaves (CLumoWriterLeafPool), one per kind of child.
#ifndef LUMOWRITERCOMPLEXNODE_H
#define LUMOWRITERCOMPLEXNODE_H

#include "lumotagwalk.h"
#include "lumowriternode.h"

#include <memory>
#include <vector>

enum _END_REASON : int32_t {
    NOT_ENDED = 0,         // no end met (also: a bounded maximum reached while repeats follow)
    DIFFERENT_CHILD = 1,   // the next tree node is not a repeat of the child
    PATH_CHANGED = 2,      // the next tree node lies outside the current member-path prefix
    NO_MORE_SIBLINGS = 3   // there is no next tree node
};

class CLumoWriterComplexNode : public CLumoWriterNode {
public:
    // The deepest chain of complex nodes a write builds: deeper nesting
    // (a type that contains itself, a tree nested without end) is refused
    // with 0x4000153A rather than taking the stack.
    static constexpr int32_t MAX_NESTING = 256;

    // The leaves are shared and borrowed.
    CLumoWriterComplexNode(const VornNamedLogSource* owner, CLumoWriterFormatter* formatter,
                           CLumoWriterLeafPool* leaves);
    ~CLumoWriterComplexNode() override;

    void Write(int repeatIndex) override;
    void WritePhantom(int repeatIndex) override;
    void SetupRoot(FITreeIterator* root) override;
    int getSeparationType() const override { return iSeparation; }

    bool isTaggedType() const;               // separations 0, 1 and 7
    bool isInflexibleSeparationType() const;  // -1, 2, 3, 4, 5, 8 and 9

    void initializeComplexData();
    // Takes the node's settings from its type (a data stream's too: whether
    // a node is one is asked as it is written).
    void PopulateComplexData();
    // Takes the markup again after service strings changed, up to the root.
    void UpdateMnemonicValues();
    // Empties the markups of this node and of the nodes below it; each is
    // set again when the node is set up for its next element.
    void releaseMarkups() noexcept;
    // Prepares a leaf (simple types) or the child complex node for a child.
    // pathSize: the length of the tree node's partial member path when the
    // caller has read it.
    CLumoWriterNode* CreateOrSetupNode(bool absent, int memberIndex, int tagIndex, int typeIndex,
                                       size_t pathSize = CLumoWriterFormatter::kUnknownPathSize);
    // Writes every occurrence of one member; returns whether the parent's
    // delimiter must come before the next child. Under a delimited level
    // that keeps the delimiters of absent elements, a present occurrence
    // whose tree node has a higher repeat index than the occurrences written
    // so far follows absent ones up to it.
    bool OutputChild(_END_REASON& endReason, int memberIndex, int tagIndex, int typeIndex, bool absent);
    // The same, with delimitersDue delimiters of this node held for the
    // member: written before its first occurrence, present or absent, and
    // left in delimitersDue when nothing of the member is written.
    bool OutputChild(_END_REASON& endReason, int memberIndex, int tagIndex, int typeIndex, bool absent,
                     int32_t& delimitersDue);
    void IdentifyFlexible();
    void IdentifyInflexible();
    void IdentifySingleOccurrence();
    void IdentifyPhantom();
    void IdentifyAL3RemainingChildren(int memberIndex, int tagIndex, int typeIndex, bool extraChildren);
    void IdentifyTLOGBitfield();
    // The node's value in place of its content, between its group markup.
    void IdentifyDataStream();
    void outputSelfDefWarning();

    // What the leaf reads of its parent.
    bool suppressesAbsentElementDelimiters() const { return iSuppress; }
    bool observesElementLength() const { return iObserve; }
    const MarkupString& getTagDataSeparator() const { return iTagDataSeparator; }
    const LumoMarkupView& getTagDataSeparatorView() const { return iTagDataSeparatorView; }
    const MarkupString& getDelimiter() const { return iDelimiter; }
    const MarkupString& getGroupIndicator() const { return iGroupIndicator; }
    const MarkupString& getGroupTerminator() const { return iGroupTerminator; }
    int32_t getLengthOfEncodedLength() const { return iLengthOfEncodedLength; }
    int32_t getExtraCharsInEncodedLength() const { return iExtraChars; }
    int32_t getBaseLogicalType() const { return iBaseLogicalType; }
    int32_t getComposition() const { return iComposition; }
    int32_t getDepth() const { return iDepth; }
    // The member of the last child of this node's element written so far
    // that the model declares (open content passed by); -1 before the first.
    int32_t getLastDeclaredChild() const { return iLastDeclaredChild; }
    // The node that wrote this node's last complex child; null before the
    // first.
    const CLumoWriterComplexNode* getChild() const { return iChild.get(); }
    // Whether the parse, where this level's next child is read, would read
    // text (n units: a tag as written and the tag-data separator after it)
    // as the tag of a member (LumoTagWalk::readsAsMember).
    bool readsAsMember(const unsigned short* text, size_t n) const;
    // Refuses the segment a value's terminator began where the parse, after
    // the child just written, would not read it (the formatter holds it).
    void checkSplitSegment();

private:
    enum ContentRule { FLEXIBLE, INFLEXIBLE, PHANTOM, SINGLE_OCCURRENCE };
    // The group indicator, committed or held back.
    void groupIndicator(bool flexible);
    // The element's own value before its children; whether a delimiter is
    // then due before the first child.
    bool simpleContent(ContentRule rule, bool phantom);
    void pushDelimiter();
    // Clears or flushes the held-back markup, writes the group terminator
    // and goes back to the element's node when the operation moved.
    void endGroup(bool moved);
    // Whether this group, whose member path the tree iterator's node has
    // left, still writes that node: a self-defined one its parent would
    // leave out.
    bool takesSelfDefinedNode() const;
    // Whether a child of this flexible level with that identity reads back
    // where it stands; else it is passed by, for the host to find. A
    // self-defined child is prepared (the shared leaf, into iSelfDefined) to
    // tell, and where the parse takes it noted (iTakenAt).
    bool takesNode(int32_t member, int32_t tag, int32_t type);
    // The levels the parse stands at where this level's next child is read,
    // the deepest first (see LumoTagWalk), into levels; own receives the
    // index of this level's own entry, and plain the lowest index from
    // which the levels up to it hold no element of their own (open content
    // taken there reaches the tree at this level).
    void parsePlace(std::vector<LumoWalkLevel>& levels, size_t& own, size_t& plain) const;
    // Where the parse stands at the start of this level: LumoWalkLevel's
    // START, or UNSTARTED for an element no test of its own found.
    int32_t startOfLevel() const;
    // The levels the parse stands at where this level's next declared child
    // is read: parsePlace's, but before the first child of a group found by
    // its content, where the parse stood before the group (iEntryLevels).
    void declaredPlace(std::vector<LumoWalkLevel>& levels) const;
    // Whether this group, found by its content, has no child written yet:
    // the parse has not found it, and stands where it stood before it (so
    // too after a write that passed every child by).
    bool notEntered() const { return iFoundByContent && iLastDeclaredChild < 0 && iParseLevels.empty(); }
    // The child that wrote this level's member at, where the parse may
    // still be in it after that member: a tagged level whose segments stand
    // among this level's, ended by the same delimiter; else null.
    const CLumoWriterComplexNode* stillIn(int32_t at, const VornWstring& delimiter) const;
    // For a declared child of this tagged level with member (0 or more):
    // whether the parse, where the child is read, reads its tag as the tag
    // of that member; else it is passed by.
    bool readsBackAs(int32_t member) const;
    // For a self-defined child (its tag as written does not read as a
    // member's): whether the parse takes it as open content at this level's
    // place in the tree; if so, iTakenAt holds where the parse then stands.
    bool takesOpenContent();
    // Whether member is one of the rows of this node's type, after
    // findLevelRows (most children are, and are placed at once).
    bool isLevelMember(int32_t member) const { return member >= iLevelFirst && member <= iLevelLast; }
    // The first and last member rows of the node's type, found once a node
    // prepared for a type first writes its children.
    void findLevelRows();
    static constexpr int32_t LEVEL_ROWS_UNKNOWN = -3;
    // For a declared child of this ordered level with member (0 or more,
    // not after the last declared child written): whether it reads back as
    // itself after the children written so far; else it is passed by.
    bool hasPlace(int32_t member) const;
    bool isRoot() const { return iParent == nullptr; }
    // Whether the tree node's value is written as nothing (an empty
    // position) by a leaf of that element.
    bool writesNothing(int32_t tagIndex) const;
    bool writesNothing(const FITreeIterator& node, int32_t tagIndex) const;
    // Whether the tree node and every node below it go out as nothing.
    bool subtreeWritesNothing() const;
    // Whether a text value begins with this level's delimiter.
    bool startsWithDelimiter(const PWFData& value) const;
    // Whether this structure's type begins with an HL7 header's fields
    // that set the markup (its bytes are not written in place of them).
    bool startsWithFieldsOfService() const;
    // The occurrence a group node's member path names (0 for a node of no
    // group): where a group goes on after self-defined nodes split it.
    int splitOccurrence(size_t pathSize) const;

    int32_t iSeparation;
    bool iSuppress;
    bool iObserve;
    static void setMarkup(MarkupString& field, const MarkupString* value);
    MarkupString iGroupIndicator;
    MarkupString iGroupTerminator;
    MarkupString iTagDataSeparator;
    int32_t iTagLength;
    MarkupString iDelimiter;
    // The two markups written most, read once each time they change.
    LumoMarkupView iTagDataSeparatorView;
    LumoMarkupView iDelimiterView;
    void markupChanged()
    {
        iTagDataSeparatorView.set(iTagDataSeparator);
        iDelimiterView.set(iDelimiter);
    }
    int32_t iLengthOfEncodedLength;
    int32_t iExtraChars;
    int32_t iContent;
    int32_t iComposition;
    int32_t iBaseLogicalType;
    CLumoWriterLeafPool* iLeaves;
    std::unique_ptr<CLumoWriterComplexNode> iChild;
    long iEncodedPosition;
    long iEncodedCount;
    // The written count where the occurrence being written began: its
    // terminator tells from it whether it wrote anything of its own.
    int64_t iGroupStart = 0;
    int32_t iDepth;
    int32_t iLastDeclaredChild = -1;
    // Where the parse stands after the self-defined children written since
    // the last declared one, when that is not where the declared one left
    // it (it entered a group of this level, or of one below it, for them):
    // empty otherwise. iOpenGroup: the group of this level it entered, -1
    // for none; the members before it do not read back after them.
    std::vector<LumoWalkLevel> iParseLevels;
    int32_t iOpenGroup = -1;
    // The same for the self-defined child takesNode found a place for, and
    // its prepared leaf, taken when it is written.
    std::vector<LumoWalkLevel> iTakenAt;
    int32_t iTakenGroup = -1;
    CLumoWriterNode* iSelfDefined = nullptr;
    // The levels of a question to the walk, kept for their room.
    mutable std::vector<LumoWalkLevel> iLevelScratch;
    // Whether the parse finds this group by its content, and where it stood
    // before it: taken as each occurrence starts.
    bool iFoundByContent = false;
    std::vector<LumoWalkLevel> iEntryLevels;
    // readsBackAs's answers where the parse stands at this level's place
    // alone, by the last declared child and the member asked about; kept
    // until the node is set up again or its markup changes.
    struct Answer {
        int32_t at;
        int32_t member;
        bool reads;
    };
    static constexpr size_t kAnswers = 4;
    mutable Answer iAnswers[kAnswers];
    mutable size_t iAnswerCount = 0;
    mutable size_t iAnswerNext = 0;
    void forgetAnswers()
    {
        iAnswerCount = 0;
        iAnswerNext = 0;
    }
    // A member's tag and the tag-data separator, as a question to the walk.
    mutable std::vector<unsigned short> iTagScratch;
    int32_t iLevelFirst = LEVEL_ROWS_UNKNOWN;
    int32_t iLevelLast = -2;
};

#endif
