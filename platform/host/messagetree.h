// An in-memory message tree that tests build in a few lines:
//
//   MessageTree tree;
//   MessageTreeNode& msg = tree.root(L"Order").category(6).tagId(1).tagIndex(0);
//   msg.add(L"Id").memberId(2).memberIndex(0).typeIndex(3).value(PWFData(7LL));
//   msg.add(L"Raw").bitStream("\x01\x02");
//
// A node starts with tag and member id 0, every index -1, category 1,
// occurrence 0, no name, no value and no worker information.
//
// TreeBuildingHandler builds one from a parse's events; printTree and
// treeDifference work on any FIMessageTree.
#ifndef MESSAGETREE_H
#define MESSAGETREE_H

#include "bitstreamworker.h"
#include "fimessagetree.h"

#include <memory>
#include <string>
#include <vector>

class MessageTree;

class MessageTreeNode : public FITreeNode {
public:
    ~MessageTreeNode() override;

    // Appends a child; a null name makes a node without a name.
    MessageTreeNode& add(const wchar_t* name);
    // Appends a child without a name.
    MessageTreeNode& add();
    MessageTreeNode* parent() const { return static_cast<MessageTreeNode*>(iParent); }
    bool hasChildren() const { return !iChildren.empty(); }
    // What the node holds so far.
    int32_t getTagId() const { return iTagId; }
    int32_t getMemberId() const { return iMemberId; }
    int32_t getMemberIndex() const { return iMemberIndex; }
    int32_t getTypeIndex() const { return iTypeIndex; }
    int32_t getTagIndex() const { return iTagIndex; }
    int32_t getItemTypeIndex() const { return iItemTypeIndex; }
    const VornWstring& getNamespaceURI() const { return iNamespaceURI; }
    // Null for a node without a name.
    const VornWstring* getName() const { return iHasName ? &iName : nullptr; }
    const PWFData& getValue() const { return iValue; }
    const DictionaryInfo* getEmbeddedDescriptor() const { return iEmbedded; }

    MessageTreeNode& name(const VornWstring& n);
    MessageTreeNode& namespaceURI(const VornWstring& uri) { iNamespaceURI = uri; return *this; }
    MessageTreeNode& tagId(int32_t v) { iTagId = v; return *this; }
    MessageTreeNode& memberId(int32_t v) { iMemberId = v; return *this; }
    MessageTreeNode& typeIndex(int32_t v) { iTypeIndex = v; return *this; }
    MessageTreeNode& itemTypeIndex(int32_t v) { iItemTypeIndex = v; return *this; }
    MessageTreeNode& memberIndex(int32_t v) { iMemberIndex = v; return *this; }
    MessageTreeNode& tagIndex(int32_t v) { iTagIndex = v; return *this; }
    MessageTreeNode& category(int32_t v) { iCategory = v; return *this; }
    MessageTreeNode& repeatIndex(int32_t v) { iRepeatIndex = v; return *this; }
    MessageTreeNode& namespaceURI(const wchar_t* uri);
    MessageTreeNode& partialMemberPath(std::vector<FIPartialMember> path);
    // Replaces the member-id path the tree derives from the nodes' member ids.
    MessageTreeNode& memberIdPath(std::vector<int32_t> path);
    MessageTreeNode& value(const PWFData& v);
    // Raw bytes written unchanged: a binary value marked as a bit stream.
    MessageTreeNode& bitStream(const std::string& bytes);
    // Any value marked as a bit stream.
    MessageTreeNode& bitStreamValue(const PWFData& v);
    MessageTreeNode& treeChanged(bool v) { iTreeChanged = v; return *this; }
    MessageTreeNode& startInfo(const WorkerInfoPtr& info) { iStartInfo = info; return *this; }
    MessageTreeNode& dataInfo(const WorkerInfoPtr& info) { iDataInfo = info; return *this; }
    MessageTreeNode& endInfo(const WorkerInfoPtr& info) { iEndInfo = info; return *this; }
    // An embedded message with a dictionary of its own: loading pushes this
    // descriptor on the tree's worker, releasing pops it.
    MessageTreeNode& embedded(const DictionaryInfo* descriptor) { iEmbedded = descriptor; return *this; }

    // Pushes the embedded descriptor on the tree's worker (setWireFormatDescriptor):
    // true when pushed; false without a descriptor or a worker.
    bool loadDictionaryAndDescriptor() override;
    // Pops one descriptor this node pushed (release(false)); false, popping
    // nothing, when none of its pushes is outstanding.
    bool releaseDictionaryAndDescriptor() override;

private:
    friend class MessageTree;
    MessageTreeNode(MessageTree* tree, const wchar_t* name);

    MessageTree* iTree;
    std::vector<std::unique_ptr<MessageTreeNode>> iChildren;
    const DictionaryInfo* iEmbedded;
    int32_t iPushed;
};

class MessageTree : public FIMessageTree {
public:
    MessageTree();
    ~MessageTree();
    MessageTree(const MessageTree&) = delete;
    MessageTree& operator=(const MessageTree&) = delete;

    // Makes a new root (dropping any earlier tree) and returns it.
    MessageTreeNode& root(const wchar_t* name);
    // The same without a name.
    MessageTreeNode& root();
    // The root; null for an empty tree.
    MessageTreeNode* rootNode() const { return iRoot.get(); }
    // Drops the nodes and the document information.
    void clear();
    // The worker on which embedded messages push and pop descriptors.
    void setWorker(BitstreamWorker* worker) { iWorker = worker; }
    BitstreamWorker* worker() const { return iWorker; }
    void setDocumentStartInfo(const WorkerInfoPtr& info) { iDocumentStart = info; }
    void setDocumentEndInfo(const WorkerInfoPtr& info) { iDocumentEnd = info; }

    FITreeIterator getRootIterator() const override;
    WorkerInfoPtr getDocumentStartInfo() const override { return iDocumentStart; }
    WorkerInfoPtr getDocumentEndInfo() const override { return iDocumentEnd; }

private:
    std::unique_ptr<MessageTreeNode> iRoot;
    // Frees a tree node by node: its depth comes from the input.
    static void dismantle(std::unique_ptr<MessageTreeNode> root);
    BitstreamWorker* iWorker;
    WorkerInfoPtr iDocumentStart;
    WorkerInfoPtr iDocumentEnd;
};

// The tree, one node a line, children indented by two spaces under their
// parent. A line is the node's name quoted as quotedText gives it ("-" for a
// node without one), its category as kind=, the fields that differ from a
// new node's (tag=, member=, type=, itemType=, memberIndex=, tagIndex=,
// repeat=, ns=, partial=[occurrence:row, ...]), "start=wi", "data=wi" and
// "end=wi" for attached worker information, "changed", and its value after
// " = " as valueText gives it ("bitstream " before a raw value):
//   "Order" kind=6 tag=101 tagIndex=0
//     "Id" kind=1 tag=102 member=1001 type=1 tagIndex=1 memberIndex=0 = integer:7
// The document's own worker information comes first as "document start=wi
// end=wi" when there is any. An empty tree prints as nothing.
std::string printTree(const FIMessageTree& tree);
// The first difference between two trees as "path: line != line" (the
// lines as printTree gives them, the path the names from the root); empty
// when they print alike.
std::string treeDifference(const FIMessageTree& a, const FIMessageTree& b);

#endif
