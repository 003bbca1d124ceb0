#include "fitreeiterator.h"

FITreeNode::FITreeNode()
    : iParent(nullptr), iFirstChild(nullptr), iNextSibling(nullptr), iPreviousSibling(nullptr), iTagId(0),
      iMemberId(0), iTypeIndex(-1), iItemTypeIndex(-1), iMemberIndex(-1), iTagIndex(-1), iCategory(1),
      iRepeatIndex(0), iHasName(false), iHasMemberIdPath(false), iBitStream(false), iTreeChanged(false)
{
}

FITreeNode::~FITreeNode() {}

bool FITreeNode::loadDictionaryAndDescriptor() { return false; }

bool FITreeNode::releaseDictionaryAndDescriptor() { return false; }

static bool moveTo(FITreeNode*& node, FITreeNode* target)
{
    if (!target) return false;
    node = target;
    return true;
}

bool FITreeIterator::moveToFirstChild() { return iNode && moveTo(iNode, iNode->iFirstChild); }
bool FITreeIterator::moveToNextSibling() { return iNode && moveTo(iNode, iNode->iNextSibling); }
bool FITreeIterator::moveToPreviousSibling() { return iNode && moveTo(iNode, iNode->iPreviousSibling); }
bool FITreeIterator::moveToParent() { return iNode && moveTo(iNode, iNode->iParent); }

int32_t FITreeIterator::getTagId() const { return iNode ? iNode->iTagId : 0; }
int32_t FITreeIterator::getMemberId() const { return iNode ? iNode->iMemberId : 0; }
int32_t FITreeIterator::getTypeIndex() const { return iNode ? iNode->iTypeIndex : -1; }
int32_t FITreeIterator::getItemTypeIndex() const { return iNode ? iNode->iItemTypeIndex : -1; }
int32_t FITreeIterator::getMemberIndex() const { return iNode ? iNode->iMemberIndex : -1; }
int32_t FITreeIterator::getTagIndex() const { return iNode ? iNode->iTagIndex : -1; }
int32_t FITreeIterator::getCategory() const { return iNode ? iNode->iCategory : -1; }
int32_t FITreeIterator::getRepeatIndex() const { return iNode ? iNode->iRepeatIndex : 0; }
bool FITreeIterator::isBitStream() const { return iNode && iNode->iBitStream; }
bool FITreeIterator::hasTreeChanged() const { return iNode && iNode->iTreeChanged; }

const unsigned short* FITreeIterator::getTagName() const
{
    return iNode && iNode->iHasName ? iNode->iName.c_str() : nullptr;
}

const VornWstring& FITreeIterator::getNamespaceURI() const
{
    static const VornWstring none;
    return iNode ? iNode->iNamespaceURI : none;
}

std::vector<int32_t> FITreeIterator::getMemberIdPath() const
{
    if (!iNode) return {};
    if (iNode->iHasMemberIdPath) return iNode->iMemberIdPath;
    std::vector<int32_t> path;
    for (const FITreeNode* n = iNode; n; n = n->iParent)
        if (n->iMemberId >= 1) path.insert(path.begin(), n->iMemberId);
    return path;
}

const std::vector<FIPartialMember>& FITreeIterator::getPartialMemberPath() const
{
    static const std::vector<FIPartialMember> none;
    return iNode ? iNode->iPartialMemberPath : none;
}

const PWFData& FITreeIterator::getData() const
{
    static const PWFData nothing;
    return iNode ? iNode->iValue : nothing;
}

const WorkerInfoPtr& FITreeIterator::getStartWorkerInfo() const
{
    return iNode ? iNode->iStartInfo : WorkerInfoPtr::defaultWIP;
}

const WorkerInfoPtr& FITreeIterator::getDataWorkerInfo() const
{
    return iNode ? iNode->iDataInfo : WorkerInfoPtr::defaultWIP;
}

const WorkerInfoPtr& FITreeIterator::getEndWorkerInfo() const
{
    return iNode ? iNode->iEndInfo : WorkerInfoPtr::defaultWIP;
}

bool FITreeIterator::loadDictionaryAndDescriptor() { return iNode && iNode->loadDictionaryAndDescriptor(); }

bool FITreeIterator::releaseDictionaryAndDescriptor() { return iNode && iNode->releaseDictionaryAndDescriptor(); }
