/*
 * Answers a writer's questions about one node by passing the node's number to the tree, or gives a
 * fixed answer when the iterator is null. The moves ask the tree for a neighbour's number and hand
 * it to moveTo, which changes the position only if there is such a node. Switching dictionaries
 * goes to the pass instead, so it answers false for an iterator without one.
 */
#include "fitreeiterator.h"

bool FITreeIterator::moveTo(uint32_t node)
{
    // Refusing NO_NODE keeps the number usable: after a failed move to the next sibling of node 7,
    // the iterator still stands on 7 and can go on to its parent.
    if (node == FITreeNodes::NO_NODE) return false;
    iNode = node;
    return true;
}

bool FITreeIterator::moveToFirstChild() { return iTree && moveTo(iTree->firstChild(iNode)); }
bool FITreeIterator::moveToNextSibling() { return iTree && moveTo(iTree->nextSibling(iNode)); }
bool FITreeIterator::moveToPreviousSibling() { return iTree && moveTo(iTree->previousSibling(iNode)); }
bool FITreeIterator::moveToParent() { return iTree && moveTo(iTree->parent(iNode)); }

int32_t FITreeIterator::getTagId() const { return iTree ? iTree->tagId(iNode) : 0; }
int32_t FITreeIterator::getMemberId() const { return iTree ? iTree->memberId(iNode) : 0; }
int32_t FITreeIterator::getTypeIndex() const { return iTree ? iTree->typeIndex(iNode) : -1; }
int32_t FITreeIterator::getItemTypeIndex() const { return iTree ? iTree->itemTypeIndex(iNode) : -1; }
int32_t FITreeIterator::getMemberIndex() const { return iTree ? iTree->memberIndex(iNode) : -1; }
int32_t FITreeIterator::getTagIndex() const { return iTree ? iTree->tagIndex(iNode) : -1; }
int32_t FITreeIterator::getCategory() const { return iTree ? iTree->category(iNode) : -1; }
int32_t FITreeIterator::getRepeatIndex() const { return iTree ? iTree->repeatIndex(iNode) : 0; }
bool FITreeIterator::isBitStream() const { return iTree && iTree->isBitStream(iNode); }
bool FITreeIterator::hasTreeChanged() const { return iTree && iTree->hasTreeChanged(iNode); }

const unsigned short* FITreeIterator::getTagName() const { return iTree ? iTree->tagName(iNode) : nullptr; }

const VornWstring& FITreeIterator::getNamespaceURI() const
{
    // Static, because the caller gets a reference that must outlive this call.
    static const VornWstring none;
    return iTree ? iTree->namespaceURI(iNode) : none;
}

std::vector<int32_t> FITreeIterator::getMemberIdPath() const
{
    return iTree ? iTree->memberIdPath(iNode) : std::vector<int32_t>();
}

const std::vector<FIPartialMember>& FITreeIterator::getPartialMemberPath() const
{
    static const std::vector<FIPartialMember> none;
    return iTree ? iTree->partialMemberPath(iNode) : none;
}

const PWFData& FITreeIterator::getData() const
{
    static const PWFData nothing;
    return iTree ? iTree->data(iNode) : nothing;
}

const WorkerInfoPtr& FITreeIterator::getStartWorkerInfo() const
{
    // Both choices are references, so no pointer is copied and the object's count does not change;
    // a caller that needs the object longer than the node must copy the pointer.
    return iTree ? iTree->startWorkerInfo(iNode) : WorkerInfoPtr::defaultWIP;
}

const WorkerInfoPtr& FITreeIterator::getDataWorkerInfo() const
{
    return iTree ? iTree->dataWorkerInfo(iNode) : WorkerInfoPtr::defaultWIP;
}

const WorkerInfoPtr& FITreeIterator::getEndWorkerInfo() const
{
    return iTree ? iTree->endWorkerInfo(iNode) : WorkerInfoPtr::defaultWIP;
}

// The iterator keeps no record of the switch, so the release must be asked for while standing on
// the same node.
bool FITreeIterator::loadDictionaryAndDescriptor() { return iWalk && iWalk->loadDictionaryAndDescriptor(iNode); }

bool FITreeIterator::releaseDictionaryAndDescriptor()
{
    return iWalk && iWalk->releaseDictionaryAndDescriptor(iNode);
}
