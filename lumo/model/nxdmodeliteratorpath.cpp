/*
 * Records a search's route as a stack of positions and a count of upward moves, then hands the
 * stack out entry by entry. Setting a start position puts the path index at 0; successful moves to
 * a child or parent shift it by one. Replay reads the index as a distance from the top and counts
 * it down to -1, so the start position comes out first. An upward move empties the stack, so a new
 * start position is needed before descending again.
 */
#include "nxdmodeliteratorpath.h"

#include "lumodictionaryinfo.h"
#include "nxdmodelinterface.h"

NXDModelIteratorPath::NXDModelIteratorPath(NXDModelIterator& modelIterator)
    : NXDModelIterator(modelIterator), iUpwardMoves(0), iPathIndex(-1), iLive(modelIterator)
{
    clearCachedPath();
}

NXDModelIteratorPath::~NXDModelIteratorPath()
{
    // The base destructor would give back every entry, shared ones included.
    dropEntries();
}

void NXDModelIteratorPath::dropEntries()
{
    while (!iStack.empty()) {
        NXDItemIdentity* top = iStack.back();
        iStack.pop_back();
        // Null slots are those replay has already handed out; the shared entry still belongs to
        // the live iterator.
        if (top && top != iShared) iFactory->release(top);
    }
    iShared = nullptr;
}

void NXDModelIteratorPath::setStartPosition(NXDItemIdentity* startPosition)
{
    // Taken before anything else can fail, so that the path owns it at once.
    NXDPooledIdentity start(iFactory, startPosition);
    // Room is made before the old entries go, so a failed allocation leaves the path unchanged.
    iStack.reserve(16);
    dropEntries();
    if (start.get()) iStack.push_back(start.take());
    iPathIndex = 0;
}

void NXDModelIteratorPath::setStartPosition()
{
    iStack.reserve(16);
    dropEntries();
    NXDItemIdentity* live = iLive.getCurrentPosition();
    if (live) {
        iStack.push_back(live);
        // Set after dropEntries, which resets it; without this mark the live iterator's position
        // would be released here as well.
        iShared = live;
    }
    iPathIndex = 0;
}

NXDItemIdentity* NXDModelIteratorPath::getCopiedStartPosition(int n)
{
    return iLive.getCopyOfParentPosition(n + iUpwardMoves);
}

// With a live depth of 4 and two upward moves, n = 0 gives 2 < 3 (true) and n = 1 gives 3 < 3
// (false).
bool NXDModelIteratorPath::moreLevelsToSearch(int n) const { return n + iUpwardMoves < iLive.getDepth() - 1; }

void NXDModelIteratorPath::addUpwardMoveToCachedPath()
{
    dropEntries();
    ++iUpwardMoves;
    iPathIndex = -1;
}

bool NXDModelIteratorPath::moveToFirstChild()
{
    const bool moved = NXDModelIterator::moveToFirstChild();
    if (moved) ++iPathIndex;
    return moved;
}

void NXDModelIteratorPath::moveToChild(NXDItemIdentity* id)
{
    NXDModelIterator::moveToChild(id);
    ++iPathIndex;
}

void NXDModelIteratorPath::moveToSibling(NXDItemIdentity* id)
{
    NXDPooledIdentity sibling(iFactory, id);
    if (iStack.empty()) {
        iStack.reserve(1);
        iStack.push_back(sibling.take());
        return;
    }
    NXDItemIdentity* top = iStack.back();
    iStack.back() = sibling.take();
    giveBack(top);
}

bool NXDModelIteratorPath::moveToParent()
{
    const bool moved = NXDModelIterator::moveToDirectParent();
    if (moved) --iPathIndex;
    return moved;
}

NXDItemIdentity* NXDModelIteratorPath::getNextModelPositionFromCachedPath()
{
    NXDItemIdentity* next = nullptr;
    if (iPathIndex >= 0 && iPathIndex < getDepth()) {
        // With three entries and index 2 this is slot 0, the bottom; the next calls reach slots 1
        // and 2.
        NXDItemIdentity*& entry = iStack[iStack.size() - 1 - static_cast<size_t>(iPathIndex)];
        if (!entry) {
            // Handed out before: nothing is left there to give.
        } else if (entry != iShared) {
            next = entry;
            entry = nullptr;  // it is the caller's now
        } else {
            // An entry the path does not own (the live position itself) is
            // handed out as a copy, so that no identity has two owners.
            next = iFactory->getCopy(*entry);
        }
        --iPathIndex;
    }
    if (iPathIndex == -1) clearCachedPath();
    return next;
}

bool NXDModelIteratorPath::replaceFirstChildMarkerWithActualFirstChild(NXDItemIdentity* marker)
{
    if (!marker || !NXDModelInterface::isTypePresent(*marker)) return false;
    const int32_t first = marker->getDictionary()->prf_getSMDTypeDefinition(marker->getTypeIndex()).firstMemberIndex;
    if (first < 0) return false;
    NXDModelInterface::setMemberPosition(*marker, first);
    return true;
}

void NXDModelIteratorPath::moveToSiblingMember(int32_t member)
{
    NXDItemIdentity* current = getCurrentPosition();
    if (!current) return;
    // Built while current is still valid, since newMember reads it; current is given back only
    // once its slot holds the replacement.
    NXDItemIdentity* sibling = newMember(*current, member);
    iStack.back() = sibling;
    giveBack(current);
}

bool NXDModelIteratorPath::moveToFirstSibling()
{
    NXDItemIdentity* current = getCurrentPosition();
    if (!current) return false;
    const int32_t first = iModelInterface->GetParentFirstMemberIndex(*current);
    if (first < 0) return false;
    NXDModelInterface::setMemberPosition(*current, first);
    return true;
}

VornWstring NXDModelIteratorPath::getTraceFullPath() const
{
    VornWstring up;
    static const VornWstring step = convertString(L"../");
    for (int32_t i = 0; i < iUpwardMoves; ++i) up.append(step);
    // Two upward moves give "../../", cut here to "../..".
    if (up.length() > 0) up.eraseInternal(up.length() - 1, 1);
    return up + NXDModelIterator::getTraceFullPath();
}
