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

// A node of a host's message tree. The host's tree derives from it, links the
// nodes and fills the fields; the iterator only reads them, and asks the node
// to switch dictionaries for an embedded message.
class FITreeNode {
public:
    FITreeNode();
    virtual ~FITreeNode();
    FITreeNode(const FITreeNode&) = delete;
    FITreeNode& operator=(const FITreeNode&) = delete;

    // True when the node is an embedded message with a dictionary of its own
    // and that dictionary's descriptor was pushed on the worker; false (the
    // default) when nothing was switched.
    virtual bool loadDictionaryAndDescriptor();
    // Undoes the latest switch of this node: true when a descriptor was popped.
    virtual bool releaseDictionaryAndDescriptor();

protected:
    friend class FITreeIterator;

    FITreeNode* iParent;
    FITreeNode* iFirstChild;
    FITreeNode* iNextSibling;
    FITreeNode* iPreviousSibling;
    int32_t iTagId;
    int32_t iMemberId;
    int32_t iTypeIndex;
    int32_t iItemTypeIndex;
    int32_t iMemberIndex;
    int32_t iTagIndex;
    int32_t iCategory;
    int32_t iRepeatIndex;
    bool iHasName;
    VornWstring iName;
    VornWstring iNamespaceURI;
    std::vector<FIPartialMember> iPartialMemberPath;
    // Given by the host when it keeps its own; otherwise the member ids (1 or
    // more) of the nodes from the root down to this one.
    bool iHasMemberIdPath;
    std::vector<int32_t> iMemberIdPath;
    PWFData iValue;
    bool iBitStream;
    bool iTreeChanged;
    WorkerInfoPtr iStartInfo;
    WorkerInfoPtr iDataInfo;
    WorkerInfoPtr iEndInfo;
};

class FITreeIterator {
public:
    FITreeIterator() : iNode(nullptr) {}
    explicit FITreeIterator(FITreeNode* node) : iNode(node) {}

    bool isNull() const { return iNode == nullptr; }
    bool isValid() const { return iNode != nullptr; }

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

private:
    FITreeNode* iNode;
};

#endif
