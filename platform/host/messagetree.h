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
// TreeBuildingHandler builds one from a parse's events, by node number
// (addNode, setFields); printTree and treeDifference work on any
// FIMessageTree.
#ifndef MESSAGETREE_H
#define MESSAGETREE_H

#include "bitstreamworker.h"
#include "fimessagetree.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// Everything a node holds but its place in the tree and its worker
// information. Null pointers: no name, no namespace, no value (nothing), no
// partial member path. Given to MessageTree::setFields, the pointed-to
// objects are copied (or found among the tree's own); from
// MessageTree::fields they point into the tree and stay valid as long as the
// tree keeps its nodes.
struct MessageTreeFields {
    int32_t tagId = 0;
    int32_t memberId = 0;
    int32_t typeIndex = -1;
    int32_t itemTypeIndex = -1;
    int32_t memberIndex = -1;
    int32_t tagIndex = -1;
    int32_t category = 1;
    int32_t repeatIndex = 0;
    const VornWstring* name = nullptr;
    const VornWstring* namespaceURI = nullptr;
    const PWFData* value = nullptr;
    const std::vector<FIPartialMember>* partialMemberPath = nullptr;
    bool bitStream = false;  // the value is raw bytes to write unchanged
    bool treeChanged = false;
};

class MessageTree;
class MessageTreeWrite;

// The descriptors one pass over a tree pushed on a worker for its embedded
// messages, by node: a release pops only what a load of the same node in
// the same pass pushed (a writer may release a node it did not load).
class EmbeddedSwitches {
public:
    // Pushes descriptor on worker for node; false, and nothing pushed, when
    // either is null.
    bool load(BitstreamWorker* worker, const DictionaryInfo* descriptor, uint32_t node);
    // Pops what node pushed last; false when it pushed nothing.
    bool release(BitstreamWorker* worker, uint32_t node);

private:
    std::unordered_map<uint32_t, int32_t> iPushed;
};

// A node of a tree built by hand: a handle that the tree keeps for as long as
// the node lives, so that the references the building calls return stay
// valid. Each setter changes one field and returns the node.
class MessageTreeNode {
public:
    MessageTreeNode(const MessageTreeNode&) = delete;
    MessageTreeNode& operator=(const MessageTreeNode&) = delete;

    // Appends a child; a null name makes a node without a name.
    MessageTreeNode& add(const wchar_t* name);
    // Appends a child without a name.
    MessageTreeNode& add();
    // Null for the root.
    MessageTreeNode* parent() const;
    bool hasChildren() const;
    // What the node holds so far.
    int32_t getTagId() const { return fields().tagId; }
    int32_t getMemberId() const { return fields().memberId; }
    int32_t getMemberIndex() const { return fields().memberIndex; }
    int32_t getTypeIndex() const { return fields().typeIndex; }
    int32_t getTagIndex() const { return fields().tagIndex; }
    int32_t getItemTypeIndex() const { return fields().itemTypeIndex; }
    const VornWstring& getNamespaceURI() const;
    // Null for a node without a name.
    const VornWstring* getName() const { return fields().name; }
    const PWFData& getValue() const;
    const DictionaryInfo* getEmbeddedDescriptor() const;

    MessageTreeNode& name(const VornWstring& n);
    MessageTreeNode& namespaceURI(const VornWstring& uri);
    MessageTreeNode& tagId(int32_t v);
    MessageTreeNode& memberId(int32_t v);
    MessageTreeNode& typeIndex(int32_t v);
    MessageTreeNode& itemTypeIndex(int32_t v);
    MessageTreeNode& memberIndex(int32_t v);
    MessageTreeNode& tagIndex(int32_t v);
    MessageTreeNode& category(int32_t v);
    MessageTreeNode& repeatIndex(int32_t v);
    MessageTreeNode& namespaceURI(const wchar_t* uri);
    MessageTreeNode& partialMemberPath(std::vector<FIPartialMember> path);
    // Replaces the member-id path the tree derives from the nodes' member ids.
    MessageTreeNode& memberIdPath(std::vector<int32_t> path);
    MessageTreeNode& value(const PWFData& v);
    // Raw bytes written unchanged: a binary value marked as a bit stream.
    MessageTreeNode& bitStream(const std::string& bytes);
    // Any value marked as a bit stream.
    MessageTreeNode& bitStreamValue(const PWFData& v);
    MessageTreeNode& treeChanged(bool v);
    MessageTreeNode& startInfo(const WorkerInfoPtr& info);
    MessageTreeNode& dataInfo(const WorkerInfoPtr& info);
    MessageTreeNode& endInfo(const WorkerInfoPtr& info);
    // An embedded message with a dictionary of its own: loading pushes this
    // descriptor on the tree's worker, releasing pops it.
    MessageTreeNode& embedded(const DictionaryInfo* descriptor);

private:
    friend class MessageTree;
    MessageTreeNode(MessageTree* tree, uint32_t node) : iTree(tree), iNode(node) {}
    MessageTreeFields fields() const;
    template <class Change>
    MessageTreeNode& change(Change c);

    MessageTree* iTree;
    uint32_t iNode;
};

// The tree keeps a file-sized message in a few times the file's memory: a
// node is an 8-byte record (what it holds, and how far back its parent and
// how far on its next sibling are) in blocks of records, linked by number; a
// first child is the node made right after its parent when the tree is built
// in document order, as a parse builds it. What nodes hold is kept once for
// all the nodes that hold the same: names (sharing the dictionary's text),
// values, namespaces, partial member paths and the combinations of the
// numeric fields. Worker information and the other rare fields sit in a
// table beside the nodes that have them.
//
// Iterators, printTree and writes read the nodes and change nothing in
// them: a tree may be read, printed and written on several threads at once,
// each write with its own MessageTreeWrite. One limit: once a worker is set
// (setWorker), the tree's own iterators load and release its embedded
// messages' dictionaries on that worker and record what they pushed in the
// tree, so a walk through them that loads (as a writer given the tree
// itself does) belongs to the one thread that uses the worker. Walks that
// load nothing, printTree, and writes through a MessageTreeWrite (each with
// its own record) may run on any thread.
class MessageTree : public FIMessageTree, private FITreeNodes, private FITreeWalk {
public:
    typedef uint32_t NodeId;
    static constexpr NodeId NO_NODE = FITreeNodes::NO_NODE;

    MessageTree();
    ~MessageTree();
    MessageTree(const MessageTree&) = delete;
    MessageTree& operator=(const MessageTree&) = delete;

    // Makes a new root (dropping any earlier tree) and returns it.
    MessageTreeNode& root(const wchar_t* name);
    // The same without a name.
    MessageTreeNode& root();
    // The root; null for an empty tree.
    MessageTreeNode* rootNode() const;
    bool empty() const;
    // Drops the nodes and the document information.
    void clear();
    // The worker on which embedded messages push and pop descriptors through
    // the tree's own iterators.
    void setWorker(BitstreamWorker* worker) { iWorker = worker; }
    BitstreamWorker* worker() const { return iWorker; }
    void setDocumentStartInfo(const WorkerInfoPtr& info) { iDocumentStart = info; }
    void setDocumentEndInfo(const WorkerInfoPtr& info) { iDocumentEnd = info; }

    // The tree's own iterators read it and mark nothing (a checked write
    // reads it through a MessageTreeWrite); loading an embedded message's
    // dictionary through them pushes on worker(), which one thread uses at
    // a time.
    FITreeIterator getRootIterator() const override;
    // An iterator on the root that reads for walk; null for an empty tree.
    FITreeIterator rootIterator(const FITreeWalk* walk) const;
    WorkerInfoPtr getDocumentStartInfo() const override { return iDocumentStart; }
    WorkerInfoPtr getDocumentEndInfo() const override { return iDocumentEnd; }

    // Building by node number, for a sink that builds file-sized trees: no
    // handle is made per node. A node is made with the fields of a new
    // MessageTreeFields.
    // Appends a child to parent and returns it; NO_NODE makes a new root,
    // dropping any earlier tree. A tree built in document order (each node
    // added to the latest node or one of its ancestors) links each node in
    // constant time; other orders are slower, not wrong.
    NodeId addNode(NodeId parent);
    MessageTreeFields fields(NodeId node) const;
    void setFields(NodeId node, const MessageTreeFields& fields);
    // The fields many nodes share (all but the repeat index, the value and
    // the partial member path), kept once: a sink that makes many nodes of
    // the same shape finds it once and sets nodes by it. A shape stays valid
    // until the tree is dropped (generation() then changes).
    typedef uint32_t ShapeId;
    ShapeId shape(const MessageTreeFields& fields);
    void setFields(NodeId node, ShapeId shape, int32_t repeatIndex, const PWFData* value,
                   const std::vector<FIPartialMember>* partialMemberPath);
    // Gives a node a value (raw bytes to write unchanged when bitStream),
    // keeping its other fields; returns the tree's copy of the value.
    const PWFData& setValue(NodeId node, const PWFData& value, bool bitStream);
    // Changes whenever the tree is dropped.
    uint32_t generation() const { return iGeneration; }
    void setStartInfo(NodeId node, const WorkerInfoPtr& info);
    void setDataInfo(NodeId node, const WorkerInfoPtr& info);
    void setEndInfo(NodeId node, const WorkerInfoPtr& info);
    void setMemberIdPath(NodeId node, std::vector<int32_t> path);
    void setEmbedded(NodeId node, const DictionaryInfo* descriptor);
    const DictionaryInfo* embedded(NodeId node) const;
    size_t nodeCount() const;

    // Nodes a write left unwritten (MessageTreeWrite::unwritten): the first
    // in document order, NO_NODE when there is none, and how many.
    struct Unwritten {
        NodeId first = NO_NODE;
        size_t count = 0;
    };

    // The node's names from the root, joined by '/': "Order/Items/Item[2]".
    // A node without a name is "-"; a node after siblings of its own name
    // has its place among them, from 1, in brackets.
    VornWstring nodePath(NodeId node) const;

private:
    friend class MessageTreeNode;
    friend class MessageTreeWrite;
    struct Store;
    struct Extras;

    MessageTreeNode& handle(NodeId node) const;
    Extras& extras(NodeId node);
    // MessageTreeWrite::unwritten: one walk over the nodes, with the
    // write's marks.
    Unwritten unwritten(const MessageTreeWrite& write) const;
    const Extras* findExtras(NodeId node) const;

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
    // The pass of the tree's own iterators: it marks nothing.
    void markWritten(uint32_t, Written) const override {}
    bool loadDictionaryAndDescriptor(uint32_t node) const override;
    bool releaseDictionaryAndDescriptor(uint32_t node) const override;

    std::unique_ptr<Store> iStore;
    uint32_t iGeneration;
    BitstreamWorker* iWorker;
    WorkerInfoPtr iDocumentStart;
    WorkerInfoPtr iDocumentEnd;
    // What the tree's own iterators pushed on iWorker: that pass's record,
    // kept apart from the nodes, which no reader changes.
    mutable EmbeddedSwitches iSwitches;
};

// What a line of printTree holds: the node's name and value (BRIEF), or
// those and then every other field that differs from a new node's (DETAILED).
enum class TreeLines { BRIEF, DETAILED };

// The tree, one node a line in document order, children indented by two
// spaces under their parent, streamed to out as the walk goes. A line is the
// node's name quoted as quotedText gives it ("-" for a node without one),
// then, when it has one, its value after " = " as valueText gives it
// ("bitstream " before a value to be written unchanged):
//   "Order"
//     "Id" = integer:7
// A DETAILED line goes on with the rest in brackets: the category as kind=,
// the fields that differ from a new node's (tag=, member=, type=,
// itemType=, memberIndex=, tagIndex=, repeat=, ns=, partial=[occurrence:row,
// ...]), "start=wi", "data=wi" and "end=wi" for attached worker
// information, and "changed":
//   "Order"  (kind=6 tag=101 tagIndex=0)
//     "Id" = integer:7  (kind=1 tag=102 member=1001 type=1 memberIndex=0 tagIndex=1)
// and a DETAILED print starts with the document's own worker information as
// "document start=wi end=wi" when there is any. Indentation stops growing at
// depth 32 (64 spaces); a deeper line leads with its depth in brackets,
// "[33] ", so that the print grows linearly with the tree. An empty tree
// prints as nothing.
void printTree(const FIMessageTree& tree, std::ostream& out, TreeLines lines);
// The same as a string.
std::string printTree(const FIMessageTree& tree, TreeLines lines = TreeLines::DETAILED);
// The first difference between two trees as "path: line != line" (the
// DETAILED lines of printTree without their indentation, the path the names
// from the root); empty when they print alike.
std::string treeDifference(const FIMessageTree& a, const FIMessageTree& b);

#endif
