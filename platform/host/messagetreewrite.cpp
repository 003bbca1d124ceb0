#include "messagetreewrite.h"

MessageTreeWrite::MessageTreeWrite(const MessageTree& tree, BitstreamWorker& worker) : iTree(tree), iWorker(worker)
{
    if (tree.holdsWorkerInfo()) iWorkerInfoLock = std::unique_lock<std::mutex>(tree.iWorkerInfoWrites);
}

MessageTreeWrite::~MessageTreeWrite() {}

FITreeIterator MessageTreeWrite::getRootIterator() const
{
    if (iTree.empty()) return FITreeIterator();
    // Made when the writer first asks, inside its write: memory that runs
    // out here is the writer's to report, as the tree's own allocations in
    // a parse are the parser's.
    if (iMarks.empty()) iMarks.assign((iTree.nodeCount() + 31) / 32, 0);
    return FITreeIterator(this, 0);
}

const PWFData& MessageTreeWrite::data(uint32_t node) const
{
    mark(node, VALUE_READ);
    return nodes().data(node);
}

uint32_t MessageTreeWrite::firstChild(uint32_t node) const
{
    // Asked for its children, a node without any was written as empty; the
    // value of a node with children is written only when it is read.
    mark(node, WALKED);
    return nodes().firstChild(node);
}

bool MessageTreeWrite::loadDictionaryAndDescriptor(uint32_t node) const
{
    const DictionaryInfo* descriptor = iTree.embedded(node);
    if (!descriptor) return false;
    iWorker.setWireFormatDescriptor(descriptor);
    ++iPushed[node];
    return true;
}

bool MessageTreeWrite::releaseDictionaryAndDescriptor(uint32_t node) const
{
    auto pushed = iPushed.find(node);
    if (pushed == iPushed.end() || pushed->second == 0) return false;
    --pushed->second;
    iWorker.release(false);
    return true;
}

// The rest reads the tree as its own iterators do.
uint32_t MessageTreeWrite::nextSibling(uint32_t node) const { return nodes().nextSibling(node); }
uint32_t MessageTreeWrite::previousSibling(uint32_t node) const { return nodes().previousSibling(node); }
uint32_t MessageTreeWrite::parent(uint32_t node) const { return nodes().parent(node); }
int32_t MessageTreeWrite::tagId(uint32_t node) const { return nodes().tagId(node); }
int32_t MessageTreeWrite::memberId(uint32_t node) const { return nodes().memberId(node); }
int32_t MessageTreeWrite::typeIndex(uint32_t node) const { return nodes().typeIndex(node); }
int32_t MessageTreeWrite::itemTypeIndex(uint32_t node) const { return nodes().itemTypeIndex(node); }
int32_t MessageTreeWrite::memberIndex(uint32_t node) const { return nodes().memberIndex(node); }
int32_t MessageTreeWrite::tagIndex(uint32_t node) const { return nodes().tagIndex(node); }
int32_t MessageTreeWrite::category(uint32_t node) const { return nodes().category(node); }
int32_t MessageTreeWrite::repeatIndex(uint32_t node) const { return nodes().repeatIndex(node); }
bool MessageTreeWrite::isBitStream(uint32_t node) const { return nodes().isBitStream(node); }
bool MessageTreeWrite::hasTreeChanged(uint32_t node) const { return nodes().hasTreeChanged(node); }
const unsigned short* MessageTreeWrite::tagName(uint32_t node) const { return nodes().tagName(node); }
const VornWstring& MessageTreeWrite::namespaceURI(uint32_t node) const { return nodes().namespaceURI(node); }
std::vector<int32_t> MessageTreeWrite::memberIdPath(uint32_t node) const { return nodes().memberIdPath(node); }
const std::vector<FIPartialMember>& MessageTreeWrite::partialMemberPath(uint32_t node) const
{
    return nodes().partialMemberPath(node);
}
const WorkerInfoPtr& MessageTreeWrite::startWorkerInfo(uint32_t node) const { return nodes().startWorkerInfo(node); }
const WorkerInfoPtr& MessageTreeWrite::dataWorkerInfo(uint32_t node) const { return nodes().dataWorkerInfo(node); }
const WorkerInfoPtr& MessageTreeWrite::endWorkerInfo(uint32_t node) const { return nodes().endWorkerInfo(node); }

MessageTree::Unread MessageTreeWrite::unreadNodes() const { return iTree.unreadNodes(*this); }
