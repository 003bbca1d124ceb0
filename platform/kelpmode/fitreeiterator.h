// The tree iterator: a value object standing on one node of a host's logical
// message tree, through which a writer walks the tree.
#ifndef FITREEITERATOR_H
#define FITREEITERATOR_H

#include "pwfdata.h"
#include "vornwstring.h"
#include "workerinfo.h"

#include <cstdint>
#include <vector>

// One member the tree leaves out between a node and its parent.
struct FIPartialMember {
    int32_t occurrence;       // occurrence of the left-out member, from 0
    int32_t typeMemberIndex;  // its standard type-member row
};

// A host's message tree as its iterator reads it. The tree numbers its nodes
// and answers for a node by its number; the iterator holds the tree, the
// pass it reads for (FITreeWalk) and a number, so that a host can keep its
// nodes however it likes (the host's stand-in keeps them packed in blocks).
// Reading changes nothing. The iterator never asks about NO_NODE.
class FITreeNodes {
public:
    static constexpr uint32_t NO_NODE = 0xFFFFFFFFu;

    // The node's neighbours; NO_NODE when there is none.
    virtual uint32_t firstChild(uint32_t node) const = 0;
    virtual uint32_t nextSibling(uint32_t node) const = 0;
    virtual uint32_t previousSibling(uint32_t node) const = 0;
    virtual uint32_t parent(uint32_t node) const = 0;

    // What the node holds, as FITreeIterator's members of the same names
    // describe. References and pointers stay valid as long as the tree
    // keeps the node.
    virtual int32_t tagId(uint32_t node) const = 0;
    virtual int32_t memberId(uint32_t node) const = 0;
    virtual int32_t typeIndex(uint32_t node) const = 0;
    virtual int32_t itemTypeIndex(uint32_t node) const = 0;
    virtual int32_t memberIndex(uint32_t node) const = 0;
    virtual int32_t tagIndex(uint32_t node) const = 0;
    virtual int32_t category(uint32_t node) const = 0;
    virtual int32_t repeatIndex(uint32_t node) const = 0;
    virtual const unsigned short* tagName(uint32_t node) const = 0;
    virtual const VornWstring& namespaceURI(uint32_t node) const = 0;
    virtual std::vector<int32_t> memberIdPath(uint32_t node) const = 0;
    virtual const std::vector<FIPartialMember>& partialMemberPath(uint32_t node) const = 0;
    virtual const PWFData& data(uint32_t node) const = 0;
    virtual bool isBitStream(uint32_t node) const = 0;
    virtual const WorkerInfoPtr& startWorkerInfo(uint32_t node) const = 0;
    virtual const WorkerInfoPtr& dataWorkerInfo(uint32_t node) const = 0;
    virtual const WorkerInfoPtr& endWorkerInfo(uint32_t node) const = 0;
    virtual bool hasTreeChanged(uint32_t node) const = 0;

protected:
    ~FITreeNodes() {}
};

// One pass of a writer over a tree, kept beside the tree's nodes, which it
// leaves as they are: what the writer marks as put into its output, and the
// dictionaries of embedded messages it switches to. An iterator reads the
// nodes and answers the rest through its pass; the pass is one thread's, the
// nodes may be read by several at once.
class FITreeWalk {
public:
    // What a writer put into its output at a node: its value (a null by
    // the null encoding included), or the node without a value of its
    // own (an empty element, a structure's markup).
    enum Written { VALUE = 1, NODE = 2 };
    virtual void markWritten(uint32_t node, Written what) const = 0;

    // True when the node is an embedded message with a dictionary of its own
    // and that dictionary's descriptor was pushed on the pass's worker; false
    // when nothing was switched.
    virtual bool loadDictionaryAndDescriptor(uint32_t node) const = 0;
    // Undoes the latest switch of this node in this pass: true when a
    // descriptor was popped.
    virtual bool releaseDictionaryAndDescriptor(uint32_t node) const = 0;

protected:
    ~FITreeWalk() {}
};

class FITreeIterator {
public:
    FITreeIterator() : iTree(nullptr), iWalk(nullptr), iNode(FITreeNodes::NO_NODE) {}
    // On node of tree in the pass walk (null: marks nothing, switches
    // nothing); null when tree is null or node is NO_NODE.
    FITreeIterator(const FITreeNodes* tree, const FITreeWalk* walk, uint32_t node)
        : iTree(node == FITreeNodes::NO_NODE ? nullptr : tree), iWalk(iTree ? walk : nullptr),
          iNode(iTree ? node : FITreeNodes::NO_NODE)
    {
    }

    bool isNull() const { return iTree == nullptr; }
    bool isValid() const { return iTree != nullptr; }

    // True when the iterator moved; false, and the position unchanged, when
    // there is no such node.
    bool moveToFirstChild();
    bool moveToNextSibling();
    bool moveToPreviousSibling();
    bool moveToParent();

    // What a null iterator answers is given in brackets.
    int32_t getTagId() const;          // 1 or more: a message or global element [0]
    int32_t getMemberId() const;       // 1 or more: a dictionary member [0]
    int32_t getTypeIndex() const;      // below 0: none [-1]
    int32_t getItemTypeIndex() const;  // [-1]
    int32_t getMemberIndex() const;    // [-1]
    int32_t getTagIndex() const;       // [-1]
    const unsigned short* getTagName() const;  // null for a node without a name [null]
    const VornWstring& getNamespaceURI() const;  // [empty]
    int32_t getCategory() const;       // kind of node [-1]
    int32_t getRepeatIndex() const;    // occurrence number [0]
    std::vector<int32_t> getMemberIdPath() const;  // root to node [empty]
    const std::vector<FIPartialMember>& getPartialMemberPath() const;  // [empty]
    const PWFData& getData() const;    // [a value of no type]
    bool isBitStream() const;          // the value is raw bytes to write unchanged [false]
    const WorkerInfoPtr& getStartWorkerInfo() const;  // [defaultWIP]
    const WorkerInfoPtr& getDataWorkerInfo() const;
    const WorkerInfoPtr& getEndWorkerInfo() const;
    bool hasTreeChanged() const;       // [false]

    bool loadDictionaryAndDescriptor();
    bool releaseDictionaryAndDescriptor();

    // A writer tells the host what it put into its output, where it puts
    // it: the node's value (a null too, however its null encoding writes
    // it), or the node without a value of its own (an empty element or
    // field, a structure's markup). A host that checks its writes counts a
    // node with a value as written when its value was marked, and a node
    // with neither value nor children when either was; reading a node marks
    // nothing. A null iterator marks nothing.
    void markValueWritten() const
    {
        if (iWalk) iWalk->markWritten(iNode, FITreeWalk::VALUE);
    }
    void markNodeWritten() const
    {
        if (iWalk) iWalk->markWritten(iNode, FITreeWalk::NODE);
    }

private:
    bool moveTo(uint32_t node);

    const FITreeNodes* iTree;
    const FITreeWalk* iWalk;
    uint32_t iNode;
};

#endif
