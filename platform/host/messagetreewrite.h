// One write of a message tree, with its own record of what the writer put
// into its output.
#ifndef MESSAGETREEWRITE_H
#define MESSAGETREEWRITE_H

#include "bitstreamworker.h"
#include "fimessagetree.h"
#include "messagetree.h"

#include <cstdint>
#include <vector>

// What the host hands the writer in place of the tree: the tree's own nodes,
// read through iterators that keep here what the writer marks as put into
// its output (FITreeIterator::markValueWritten, markNodeWritten), and that
// push embedded messages' descriptors on the write's worker. The tree is
// only read: other writes, prints and reads of it may run on other threads,
// and see nothing of these marks.
class MessageTreeWrite : public FIMessageTree, private FITreeWalk {
public:
    // Marks nothing yet; tree and worker must outlive the write.
    MessageTreeWrite(const MessageTree& tree, BitstreamWorker& worker) : iTree(tree), iWorker(worker) {}
    MessageTreeWrite(const MessageTreeWrite&) = delete;
    MessageTreeWrite& operator=(const MessageTreeWrite&) = delete;

    const MessageTree& tree() const { return iTree; }

    FITreeIterator getRootIterator() const override;
    WorkerInfoPtr getDocumentStartInfo() const override { return iTree.getDocumentStartInfo(); }
    WorkerInfoPtr getDocumentEndInfo() const override { return iTree.getDocumentEndInfo(); }

    // The nodes this write left unwritten, in document order: each node with
    // a value whose value was not marked, and each node with neither value
    // nor children that was not marked at all. A node with children but no
    // value counts through its children. One pass over the tree.
    MessageTree::Unwritten unwritten() const { return iTree.unwritten(*this); }

private:
    friend class MessageTree;
    // Whether the writer put out the node: its value, or, for a node without
    // one, the node or a value. Nothing is marked when the writer never
    // asked for the root.
    bool took(uint32_t node, bool hasValue) const
    {
        if (iMarks.empty()) return false;
        const uint64_t marks = iMarks[node >> 5] >> ((node & 31) * 2);
        return (marks & (hasValue ? VALUE : VALUE | NODE)) != 0;
    }

    // Two bits a node, 32 nodes a word.
    void markWritten(uint32_t node, Written what) const override
    {
        iMarks[node >> 5] |= uint64_t(what) << ((node & 31) * 2);
    }
    bool loadDictionaryAndDescriptor(uint32_t node) const override
    {
        return iSwitches.load(&iWorker, iTree.embedded(node), node);
    }
    bool releaseDictionaryAndDescriptor(uint32_t node) const override { return iSwitches.release(&iWorker, node); }

    const MessageTree& iTree;
    BitstreamWorker& iWorker;
    // The write's own record, which the writer adds to through a tree it
    // holds as const.
    mutable std::vector<uint64_t> iMarks;
    mutable EmbeddedSwitches iSwitches;
};

#endif
