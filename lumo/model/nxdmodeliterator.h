// The parse's place in the message model: a stack of item identities from the
// message at the bottom to the position being parsed on top, moved down into
// a type's members, across to the next member and back up.
#ifndef NXDMODELITERATOR_H
#define NXDMODELITERATOR_H

#include "nxditemidentity.h"
#include "vornlog.h"

#include <vector>

class NXDModelInterface;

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
    NXDItemIdentity* getParentPosition(int numberOfLevels) const;
    // A fresh copy of that entry, owned by the caller; null when none.
    NXDItemIdentity* getCopyOfParentPosition(int numberOfLevels);

    // Pushes the first member of the current type; false, unchanged, when the
    // type is absent or has no first member.
    bool moveToFirstChild();
    // Replaces the top by the next member row of the same type; false,
    // unchanged, when the top is the last counted member, is not a present
    // member (a marker, open content, the message) or when the next row is
    // no member of the same type.
    bool moveToNextSibling();
    // The current member index is present and flagged last of its type.
    bool isLastChild() const;
    // Pops one level; from open or open-defined content one more, since such
    // content sits above the member it follows. Never pops the bottom.
    bool moveToParent();
    bool moveToDirectParent() { return moveToParentInner(); }
    // Pops and releases the top above depth 1; false at depth 1 or below.
    bool moveToParentInner();
    // Pushes newPosition, which the iterator then owns.
    void moveToChild(NXDItemIdentity* newPosition);
    // Pushes {dictionary, -1, current type, -4, -1}.
    void moveToFirstChildMarker();
    // Pushes {dictionary, current tag, base type, -1, -1} when the current
    // type names a base type.
    bool moveToBaseTypeChild();
    bool isRoot() const { return iStack.size() == 1; }

    // Trace name of entry i (0: the top); empty outside the stack.
    VornWstring getTraceName(int i) const;
    VornWstring getTraceMessageName() const { return getTraceName(getDepth() - 1); }
    // "/" and the name of every entry, bottom to top (/M/SEQUENCE/F).
    VornWstring getTraceFullPath() const;

protected:
    // Gives back an entry that leaves the stack.
    virtual void giveBack(NXDItemIdentity* id);
    // Debug entry or exit record of a move, with the full path. The filter
    // test is inline: every move of every parse asks it twice.
    void traceMove(const char* function, bool entry, bool result = false) const
    {
        if (VornLog::isActive(entry ? VornLog::DebugEntry : VornLog::DebugExit)) writeMoveRecord(function, entry, result);
    }
    void writeMoveRecord(const char* function, bool entry, bool result) const;
    // {dictionary, -1, -1, member, -1} completed from the dictionary.
    NXDItemIdentity* newMember(const NXDItemIdentity& like, int32_t member);

    NXDItemIdentityFactory* iFactory;
    NXDModelInterface* iModelInterface;
    std::vector<NXDItemIdentity*> iStack;
};

#endif
