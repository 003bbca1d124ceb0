// One write of a message tree, with its own marks of what the writer read.
#ifndef MESSAGETREEWRITE_H
#define MESSAGETREEWRITE_H

#include "bitstreamworker.h"
#include "fimessagetree.h"
#include "messagetree.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

// One write of a tree: what the host hands the writer in place of the tree,
// so that what the writer reads is marked here and the tree stays as it
// was. Printing and comparing a tree, and other writes of it, change
// nothing in it and see nothing of these marks; two writes of one tree may
// run on two threads, each with its own worker and its own marks.
//
// Reading a node's value through an iterator (getData) marks the value
// read; asking for a node's first child (moveToFirstChild) marks the node
// walked, and nothing else: a writer that walks a node's children has not
// written its value. An embedded message's descriptor is pushed on the
// write's worker, not on the tree's.
//
// Worker information is counted with plain counts (a writer copies the
// document's), so a write of a tree that holds any (holdsWorkerInfo) waits
// for another such write of the same tree to end: the second write starts
// when the first's MessageTreeWrite is gone.
class MessageTreeWrite : public FIMessageTree, private FITreeNodes {
public:
    // Marks nothing yet; tree and worker must outlive the write. The marks
    // are made when the writer first asks for the root iterator.
    MessageTreeWrite(const MessageTree& tree, BitstreamWorker& worker);
    ~MessageTreeWrite();
    MessageTreeWrite(const MessageTreeWrite&) = delete;
    MessageTreeWrite& operator=(const MessageTreeWrite&) = delete;

    const MessageTree& tree() const { return iTree; }

    FITreeIterator getRootIterator() const override;
    WorkerInfoPtr getDocumentStartInfo() const override { return iTree.iDocumentStart; }
    WorkerInfoPtr getDocumentEndInfo() const override { return iTree.iDocumentEnd; }

    // The nodes this write left unwritten, in document order: each node with
    // a value whose value was not read, and each node with neither value nor
    // children (an empty element) that was neither read nor walked. A node
    // with children but no value counts through its children. One pass over
    // the tree.
    MessageTree::Unread unreadNodes() const;

private:
    friend class MessageTree;
    // A node's marks: two bits of a word that holds 32 nodes'.
    static constexpr uint64_t VALUE_READ = 1;
    static constexpr uint64_t WALKED = 2;
    void mark(uint32_t node, uint64_t bit) const { iMarks[node >> 5] |= bit << ((node & 31) * 2); }
    // No marks at all: the writer never asked for the root.
    bool marked(uint32_t node, uint64_t bits) const
    {
        return !iMarks.empty() && ((iMarks[node >> 5] >> ((node & 31) * 2)) & bits) != 0;
    }
    // Whether this write took the node: its value read, or, for a node
    // without one, the node read or asked for its children.
    bool took(uint32_t node, bool hasValue) const { return marked(node, hasValue ? VALUE_READ : VALUE_READ | WALKED); }
    // The tree as its own iterators read it.
    const FITreeNodes& nodes() const { return iTree; }

    uint32_t firstChild(uint32_t node) const override;
    uint32_t nextSibling(uint32_t node) const override;
    uint32_t previousSibling(uint32_t node) const override;
    uint32_t parent(uint32_t node) const override;
    int32_t tagId(uint32_t node) const override;
    int32_t memberId(uint32_t node) const override;
    int32_t typeIndex(uint32_t node) const override;
    int32_t itemTypeIndex(uint32_t node) const override;
    int32_t memberIndex(uint32_t node) const override;
    int32_t tagIndex(uint32_t node) const override;
    int32_t category(uint32_t node) const override;
    int32_t repeatIndex(uint32_t node) const override;
    const unsigned short* tagName(uint32_t node) const override;
    const VornWstring& namespaceURI(uint32_t node) const override;
    std::vector<int32_t> memberIdPath(uint32_t node) const override;
    const std::vector<FIPartialMember>& partialMemberPath(uint32_t node) const override;
    const PWFData& data(uint32_t node) const override;
    bool isBitStream(uint32_t node) const override;
    const WorkerInfoPtr& startWorkerInfo(uint32_t node) const override;
    const WorkerInfoPtr& dataWorkerInfo(uint32_t node) const override;
    const WorkerInfoPtr& endWorkerInfo(uint32_t node) const override;
    bool hasTreeChanged(uint32_t node) const override;
    bool loadDictionaryAndDescriptor(uint32_t node) const override;
    bool releaseDictionaryAndDescriptor(uint32_t node) const override;

    const MessageTree& iTree;
    BitstreamWorker& iWorker;
    std::unique_lock<std::mutex> iWorkerInfoLock;
    mutable std::vector<uint64_t> iMarks;
    // Descriptors each embedded node pushed on iWorker and has not popped.
    mutable std::unordered_map<uint32_t, int32_t> iPushed;
};

#endif
