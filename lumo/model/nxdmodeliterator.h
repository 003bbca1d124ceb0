// The parse's place in the message model: a stack of item identities from the
// message at the bottom to the position being parsed on top, moved down into
// a type's members, across to the next member and back up.
#ifndef NXDMODELITERATOR_H
#define NXDMODELITERATOR_H

#include "nxditemidentity.h"
#include "nxdmodelinterface.h"
#include "vornlog.h"

#include <vector>

class NXDModelIterator : public VornOwnedLogSource {
public:
    // Pushes startPosition, which the iterator then owns. The factory and the
    // model interface are borrowed.
    NXDModelIterator(const VornNamedLogSource* owner, NXDItemIdentityFactory* factory,
                     NXDModelInterface* modelInterface, NXDItemIdentity* startPosition);
    // The factory and model interface of another iterator, no owner and an
    // EMPTY stack: positions are not copied.
    explicit NXDModelIterator(NXDModelIterator& modelIterator);
    // Releases every position still on the stack, top first.
    ~NXDModelIterator() override;
    NXDModelIterator(const NXDModelIterator&) = delete;
    NXDModelIterator& operator=(const NXDModelIterator&) = delete;

    int32_t getDepth() const { return static_cast<int32_t>(iStack.size()); }
    NXDItemIdentityFactory* getFactory() const { return iFactory; }
    NXDModelInterface* getModelInterface() const { return iModelInterface; }

    // The top identity, lent (null on an empty stack).
    NXDItemIdentity* getCurrentPosition() const { return iStack.empty() ? nullptr : iStack.back(); }
    // A fresh identity equal to the top, owned by the caller (null when empty).
    NXDItemIdentity* getCopyOfCurrentPosition();
    NXDItemIdentity* getParentPosition() const { return getParentPosition(1); }
    // The entry numberOfLevels below the top (0: the top), lent; null when
    // that is not an entry.
    NXDItemIdentity* getParentPosition(int numberOfLevels) const
    {
        if (numberOfLevels < 0 || numberOfLevels >= getDepth()) return nullptr;
        return iStack[iStack.size() - 1 - static_cast<size_t>(numberOfLevels)];
    }
    // A fresh copy of that entry, owned by the caller; null when none.
    NXDItemIdentity* getCopyOfParentPosition(int numberOfLevels);

    // Pushes the first member of the current type; false, unchanged, when the
    // type is absent or has no first member.
    // The moves the parse makes for every element (first child, base type,
    // parent, last-child test) are inline, their trace records out of line:
    // with tracing off a move is a few loads and a pooled identity.
    bool moveToFirstChild() { return tracingMoves() ? moveToFirstChildTraced() : pushFirstChild(); }
    // The next member of the current level that may occur: the first
    // member (first, which then turns false) or the next sibling, passing
    // over members whose maximum occurrences are 0. When none is left after
    // a sibling step, the iterator moves to the parent; false then, and
    // false, unchanged, when there is no first member.
    bool moveToOccurringMember(bool& first);
    // moveToFirstChild when it takes the common way: trace off, the top a
    // position on a member row of its own type, that type has a first
    // member, a released identity is free for it and the stack has room.
    // False, nothing changed, otherwise: the caller moves the general way.
    // Nothing here calls out, so a caller that returns at once pays for no
    // frame of its own.
    bool moveToFirstChildQuickly(const LumoMemberLinks*& moved)
    {
        NXDItemIdentity* top;
        return moveToFirstChildQuickly(moved, top);
    }
    // The same, and the new top (never null) in `top`.
    bool moveToFirstChildQuickly(const LumoMemberLinks*& moved, NXDItemIdentity*& top)
    {
        return moveToFirstChildQuickly(nullptr, nullptr, moved, top);
    }
    // The same for a caller that knows the links of one position (known,
    // whose links NXDModelInterface::memberLinks gives as knownLinks): when
    // the top is that position, they are not looked up again.
    bool moveToFirstChildQuickly(const NXDItemIdentity* known, const LumoMemberLinks* knownLinks,
                                 const LumoMemberLinks*& moved, NXDItemIdentity*& top)
    {
        if (tracingMoves() || iStack.empty() || iStack.size() == iStack.capacity()) return false;
        const NXDItemIdentity* current = iStack.back();
        const LumoMemberLinks* links = current && current == known ? knownLinks
                                       : current                    ? NXDModelInterface::memberLinks(*current)
                                                                    : nullptr;
        if (!links || current->getTypeIndex() != links->positionType || links->firstChild < 0) return false;
        const int32_t first = links->firstChild;
        const LumoMemberLinks* child = links + (first - current->getMemberIndex());
        NXDItemIdentity* id =
            iFactory->getFreeInstance(current->getDictionary(), child->positionTag, child->positionType, first, -1);
        if (!id) return false;
        iStack.push_back(id);
        moved = child;
        top = id;
        return true;
    }
    // moveToNextSibling the same way: trace off, the top a member row with
    // a next sibling, owned here and taken back by the pool, and a released
    // identity free for the sibling.
    bool moveToNextSiblingQuickly(const LumoMemberLinks*& moved)
    {
        NXDItemIdentity* top;
        return moveToNextSiblingQuickly(moved, top);
    }
    // The same, and the new top (never null) in `top`.
    bool moveToNextSiblingQuickly(const LumoMemberLinks*& moved, NXDItemIdentity*& top)
    {
        if (tracingMoves() || iStack.empty()) return false;
        NXDItemIdentity* current = iStack.back();
        const LumoMemberLinks* links = current ? NXDModelInterface::memberLinks(*current) : nullptr;
        if (!links || links->lastSibling <= current->getMemberIndex() || current == iShared ||
            !iFactory->takesBack(current))
            return false;
        const LumoMemberLinks* next = links + 1;
        NXDItemIdentity* id = iFactory->getFreeInstance(current->getDictionary(), next->positionTag,
                                                        next->positionType, current->getMemberIndex() + 1, -1);
        if (!id) return false;
        iStack.back() = id;
        iFactory->takeBack(current);
        moved = next;
        top = id;
        return true;
    }
    // The same, and the links of the member the new top stands on (null
    // when it has no member row), for a caller that reads the member row
    // next: the move has them at hand.
    bool moveToFirstChild(const LumoMemberLinks*& links)
    {
        if (!tracingMoves()) return pushFirstChild(links);
        const bool moved = moveToFirstChildTraced();
        links = moved ? topLinks() : nullptr;
        return moved;
    }
    // Replaces the top by the next member row of the same type; false,
    // unchanged, when the top is the last counted member, is not a present
    // member (a marker, open content, the message) or when the next row is
    // no member of the same type.
    bool moveToNextSibling() { return tracingMoves() ? moveToNextSiblingTraced() : stepToNextSibling(); }
    // The same, and the links of the new top, as moveToFirstChild gives them.
    bool moveToNextSibling(const LumoMemberLinks*& links)
    {
        if (!tracingMoves()) return stepToNextSibling(links);
        const bool moved = moveToNextSiblingTraced();
        links = moved ? topLinks() : nullptr;
        return moved;
    }
    // The current member index is present and flagged last of its type.
    bool isLastChild() const
    {
        const NXDItemIdentity* current = getCurrentPosition();
        if (!current) return false;
        // The links hold the member row; without them (tables not built) the
        // row is read directly.
        if (const LumoMemberLinks* links = NXDModelInterface::memberLinks(*current)) return (links->row->flags & 2) != 0;
        return isLastChildByRow(*current);
    }
    // Pops one level; from open or open-defined content one more, since such
    // content sits above the member it follows. Never pops the bottom.
    bool moveToParent() { return tracingMoves() ? moveToParentTraced() : popToParent(); }
    bool moveToDirectParent() { return moveToParentInner(); }
    // Pops and releases the top above depth 1; false at depth 1 or below.
    bool moveToParentInner()
    {
        if (iStack.size() <= 1) return false;
        NXDItemIdentity* top = iStack.back();
        iStack.pop_back();
        giveBack(top);
        return true;
    }
    // Gives the top back and puts newPosition (not null), which the
    // iterator then owns, in its place, as moveToDirectParent and then
    // moveToChild do with trace off; the stack must be at least two deep.
    void replaceTop(NXDItemIdentity* newPosition)
    {
        NXDItemIdentity* top = iStack.back();
        iStack.back() = newPosition;
        giveBack(top);
    }
    // Pushes newPosition, which the iterator then owns.
    void moveToChild(NXDItemIdentity* newPosition)
    {
        if (tracingMoves())
            moveToChildTraced(newPosition);
        else if (newPosition)
            iStack.push_back(newPosition);
    }
    // Pushes {dictionary, -1, current type, -4, -1}.
    void moveToFirstChildMarker();
    // Pushes {dictionary, current tag, base type, -1, -1} when the current
    // type names a base type.
    bool moveToBaseTypeChild() { return tracingMoves() ? moveToBaseTypeChildTraced() : pushBaseTypeChild(); }
    // Whether moveToBaseTypeChild would move, asked without moving.
    // Asked as every level starts: a position on a member row of its own
    // type has the answer in the member's links.
    bool hasBaseTypeChild() const
    {
        const NXDItemIdentity* current = getCurrentPosition();
        if (!current) return false;
        const LumoMemberLinks* links = NXDModelInterface::memberLinks(*current);
        if (links && current->getTypeIndex() == links->positionType) return links->positionTypeHasBase;
        return NXDModelInterface::isTypePresent(*current) &&
               current->getDictionary()->prf_getSMDTypeDefinition(current->getTypeIndex()).baseTypeIndex >= 0;
    }
    // Whether the moves write trace records.
    static bool tracingMoves()
    {
        return VornLog::isActive(VornLog::DebugEntry) || VornLog::isActive(VornLog::DebugExit);
    }
    bool isRoot() const { return iStack.size() == 1; }

    // Trace name of entry i (0: the top); empty outside the stack.
    VornWstring getTraceName(int i) const;
    VornWstring getTraceMessageName() const { return getTraceName(getDepth() - 1); }
    // "/" and the name of every entry, bottom to top (/M/SEQUENCE/F).
    VornWstring getTraceFullPath() const;

protected:
    // Gives back an entry that leaves the stack; an entry the iterator only
    // shares (see iShared) is dropped without being given back. Inline and
    // not virtual: every sibling move and every pop gives one back.
    void giveBack(NXDItemIdentity* id)
    {
        if (!id) return;  // a slot already handed out
        if (id == iShared) {
            iShared = nullptr;
            return;
        }
        iFactory->release(id);
    }
    // The links of the top's member row; null without one.
    const LumoMemberLinks* topLinks() const
    {
        const NXDItemIdentity* current = getCurrentPosition();
        return current ? NXDModelInterface::memberLinks(*current) : nullptr;
    }
    // The moves without their records.
    bool pushFirstChild()
    {
        const LumoMemberLinks* links;
        return pushFirstChild(links);
    }
    // A position on a member row still of the member's own type (nearly
    // every one) finds its first child in the member's links; any other
    // (the message, a base type, a type set apart) reads the type row.
    bool pushFirstChild(const LumoMemberLinks*& moved)
    {
        const NXDItemIdentity* current = getCurrentPosition();
        if (!current) return false;
        const LumoMemberLinks* links = NXDModelInterface::memberLinks(*current);
        if (!links || current->getTypeIndex() != links->positionType) return pushFirstChildByRow(moved);
        const int32_t first = links->firstChild;
        if (first < 0) return false;
        // Both are rows of the same table.
        moved = links + (first - current->getMemberIndex());
        roomForOneMore();
        iStack.push_back(
            iFactory->getInstance(current->getDictionary(), moved->positionTag, moved->positionType, first, -1));
        return true;
    }
    bool pushFirstChildByRow(const LumoMemberLinks*& moved);
    bool pushBaseTypeChild()
    {
        const NXDItemIdentity* current = getCurrentPosition();
        if (!current || !NXDModelInterface::isTypePresent(*current)) return false;
        const CLumoDictionaryInfo* dictionary = current->getDictionary();
        const int32_t base = dictionary->prf_getSMDTypeDefinition(current->getTypeIndex()).baseTypeIndex;
        if (base < 0) return false;
        roomForOneMore();
        iStack.push_back(iFactory->getInstance(dictionary, current->getTagIndex(), base, -1, -1));
        return true;
    }
    // Only a member row has a next sibling, and only the next row of the
    // same parent type: a marker or the message would otherwise step to a
    // coded or unrelated row, and a type without a flagged last member into
    // the next type's rows. The member's links hold that rule, applied at
    // load. The top is replaced by a fresh position, never changed in place:
    // whoever still holds the old one keeps what it named.
    bool stepToNextSibling()
    {
        const LumoMemberLinks* links;
        return stepToNextSibling(links);
    }
    bool stepToNextSibling(const LumoMemberLinks*& moved)
    {
        NXDItemIdentity* current = getCurrentPosition();
        const LumoMemberLinks* links = current ? NXDModelInterface::memberLinks(*current) : nullptr;
        if (!links || links->lastSibling <= current->getMemberIndex()) return false;
        // lastSibling is a row of the table, so the next row's links follow
        // these: the position is made from them with no second lookup.
        moved = links + 1;
        iStack.back() = iFactory->getInstance(current->getDictionary(), moved->positionTag, moved->positionType,
                                              current->getMemberIndex() + 1, -1);
        giveBack(current);
        return true;
    }
    bool moveToNextSiblingTraced();
    bool popToParent()
    {
        if (iStack.size() <= 1) return false;
        const NXDItemIdentity* top = iStack.back();
        const int32_t member = top ? top->getMemberIndex() : NXD_NO_INDEX;
        if (member == NXD_OPEN_ELEMENT || member == NXD_OPEN_DEFINED_ELEMENT) return popOpenToParent();
        return moveToParentInner();
    }
    void moveToChildTraced(NXDItemIdentity* newPosition);
    bool moveToFirstChildTraced();
    bool moveToBaseTypeChildTraced();
    bool moveToParentTraced();
    bool popOpenToParent();
    bool isLastChildByRow(const NXDItemIdentity& current) const;
    // Room for one more entry before a push that must not fail half-way,
    // grown by doubling: reserving exactly one more reallocated the stack on
    // every push, which made deep nesting quadratic.
    void roomForOneMore()
    {
        if (iStack.size() == iStack.capacity()) growStack();
    }
    void growStack();
    // Debug entry or exit record of a move, with the full path. The filter
    // test is inline: every move of every parse asks it twice.
    void traceMove(const char* function, bool entry, bool result = false) const
    {
        if (VornLog::isActive(entry ? VornLog::DebugEntry : VornLog::DebugExit)) writeMoveRecord(function, entry, result);
    }
    void writeMoveRecord(const char* function, bool entry, bool result) const;
    // {dictionary, -1, -1, member, -1} completed from the dictionary.
    NXDItemIdentity* newMember(const NXDItemIdentity& like, int32_t member)
    {
        return NXDModelInterface::newMemberPosition(*iFactory, like.getDictionary(), member);
    }

    NXDItemIdentityFactory* iFactory;
    NXDModelInterface* iModelInterface;
    std::vector<NXDItemIdentity*> iStack;
    // An entry on the stack that another iterator owns (the search copy's
    // start on the live position); null when none.
    const NXDItemIdentity* iShared = nullptr;

public:
    // Gives back every position, as the destructor does, and starts again
    // at startPosition (taken over; null: an empty iterator), as an
    // iterator newly made with it would; a parser keeps one iterator from
    // message to message.
    void reset(NXDItemIdentity* startPosition);
};

#endif
