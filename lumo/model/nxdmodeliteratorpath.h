// The branch resolver's search copy of the model iterator: it walks ahead of
// the live iterator, and when a search matched, hands the positions that lead
// to the match to the live iterator one at a time.
//
// Ownership: the path owns every entry on its stack except the live
// iterator's own position (setStartPosition()). An entry it hands out leaves
// an empty slot behind, so that the depth and the indexes of the entries
// still to replay stay as they were. Whatever it owns it gives back to the
// identity factory exactly once: when an entry is dropped (clearCachedPath,
// setStartPosition, addUpwardMoveToCachedPath, moveToSibling, moving up) or
// when the path is destroyed. Callers therefore never release a start
// position they gave it.
#ifndef NXDMODELITERATORPATH_H
#define NXDMODELITERATORPATH_H

#include "nxdmodeliterator.h"

class NXDModelIteratorPath : public NXDModelIterator {
public:
    explicit NXDModelIteratorPath(NXDModelIterator& modelIterator);
    ~NXDModelIteratorPath() override;

    // Drops the path: upward moves 0, path index -1. Inline: the resolver
    // clears it before nearly every answer, mostly when it is empty already.
    void clearCachedPath()
    {
        if (iStack.empty())
            iShared = nullptr;
        else
            dropEntries();
        iUpwardMoves = 0;
        iPathIndex = -1;
    }
    bool isEmpty() const { return iUpwardMoves == 0 && iPathIndex == -1; }
    // No entry on the stack, so that clearCachedPath gives nothing back.
    bool holdsNoEntry() const { return iStack.empty(); }
    // The stack becomes startPosition alone (the path owns it), path index 0.
    void setStartPosition(NXDItemIdentity* startPosition);
    // The same with the live iterator's current position itself (shared).
    void setStartPosition();
    // A fresh copy of the live iterator's entry n + upward moves below its
    // top, owned by the caller.
    NXDItemIdentity* getCopiedStartPosition(int n);
    bool moreLevelsToSearch(int n) const;
    void addUpwardMoveToCachedPath();
    bool hasLevelEnded() const { return iUpwardMoves > 0; }
    void getUpwardMoveFromCachedPath() { --iUpwardMoves; }
    int32_t getUpwardMoves() const { return iUpwardMoves; }
    int32_t getPathIndex() const { return iPathIndex; }

    bool moveToFirstChild();
    void moveToChild(NXDItemIdentity* id);
    // Replaces the top by id (which the path then owns); path index unchanged.
    void moveToSibling(NXDItemIdentity* id);
    bool moveToParent();
    void moveToNextPositionInCachedPath() { --iPathIndex; }
    // The next entry to replay, bottom first, now owned by the caller; null
    // when none is left. The path clears itself after the last one. Until
    // then the slots handed out read as empty (null, no trace name).
    NXDItemIdentity* getNextModelPositionFromCachedPath();
    // Turns a first-child marker into the first member of its type.
    bool replaceFirstChildMarkerWithActualFirstChild(NXDItemIdentity* marker);
    // Replaces the top by a fresh position on member row `member`, completed
    // from the dictionary as moveToNextSibling completes the next row; the
    // caller knows the row to be a later sibling of the top. Nothing on an
    // empty stack.
    void moveToSiblingMember(int32_t member);
    // Turns the top into the first member of its parent type.
    bool moveToFirstSibling();
    // "../" per upward move (the last "/" dropped) and the path's own stack.
    VornWstring getTraceFullPath() const;

private:
    // Gives back every owned entry and empties the stack.
    void dropEntries();

    int32_t iUpwardMoves;
    int32_t iPathIndex;
    NXDModelIterator& iLive;
    // The base's iShared holds the live iterator's position while the path
    // has it on its stack (not owned).
};

#endif
