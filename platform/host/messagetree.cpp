#include "messagetree.h"

static VornWstring wide(const wchar_t* text) { return VornWstringConvertor::toVornWstring(text); }

MessageTreeNode::MessageTreeNode(MessageTree* tree, const wchar_t* name)
    : iTree(tree), iEmbedded(nullptr), iPushed(0)
{
    if (name) {
        iHasName = true;
        iName = wide(name);
    }
}

MessageTreeNode::~MessageTreeNode() {}

MessageTreeNode& MessageTreeNode::add(const wchar_t* name)
{
    std::unique_ptr<MessageTreeNode> child(new MessageTreeNode(iTree, name));
    child->iParent = this;
    if (!iChildren.empty()) {
        MessageTreeNode* last = iChildren.back().get();
        last->iNextSibling = child.get();
        child->iPreviousSibling = last;
    } else {
        iFirstChild = child.get();
    }
    iChildren.push_back(std::move(child));
    return *iChildren.back();
}

MessageTreeNode& MessageTreeNode::namespaceURI(const wchar_t* uri)
{
    iNamespaceURI = wide(uri);
    return *this;
}

MessageTreeNode& MessageTreeNode::partialMemberPath(std::vector<FIPartialMember> path)
{
    iPartialMemberPath = std::move(path);
    return *this;
}

MessageTreeNode& MessageTreeNode::memberIdPath(std::vector<int32_t> path)
{
    iHasMemberIdPath = true;
    iMemberIdPath = std::move(path);
    return *this;
}

MessageTreeNode& MessageTreeNode::value(const PWFData& v)
{
    iValue = v;
    iBitStream = false;
    return *this;
}

MessageTreeNode& MessageTreeNode::bitStream(const std::string& bytes)
{
    iValue = PWFData(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<long>(bytes.size()), LT_BINARY,
                     OWN_COPY);
    iBitStream = true;
    return *this;
}

bool MessageTreeNode::loadDictionaryAndDescriptor()
{
    BitstreamWorker* worker = iTree->worker();
    if (!iEmbedded || !worker) return false;
    worker->setWireFormatDescriptor(iEmbedded);
    ++iPushed;
    return true;
}

bool MessageTreeNode::releaseDictionaryAndDescriptor()
{
    BitstreamWorker* worker = iTree->worker();
    if (iPushed == 0 || !worker) return false;
    --iPushed;
    worker->release(false);
    return true;
}

MessageTree::MessageTree() : iWorker(nullptr) {}

MessageTree::~MessageTree() {}

MessageTreeNode& MessageTree::root(const wchar_t* name)
{
    iRoot.reset(new MessageTreeNode(this, name));
    return *iRoot;
}

FITreeIterator MessageTree::getRootIterator() const { return FITreeIterator(iRoot.get()); }
