#include "messagetree.h"

#include "hosttext.h"

#include <string>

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

MessageTreeNode& MessageTreeNode::add() { return add(nullptr); }

MessageTreeNode& MessageTreeNode::name(const VornWstring& n)
{
    iHasName = true;
    iName = n;
    return *this;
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

MessageTreeNode& MessageTreeNode::bitStreamValue(const PWFData& v)
{
    iValue = v;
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

MessageTree::~MessageTree() { dismantle(std::move(iRoot)); }

void MessageTree::dismantle(std::unique_ptr<MessageTreeNode> root)
{
    std::vector<std::unique_ptr<MessageTreeNode>> pending;
    if (root) pending.push_back(std::move(root));
    while (!pending.empty()) {
        std::unique_ptr<MessageTreeNode> node = std::move(pending.back());
        pending.pop_back();
        for (std::unique_ptr<MessageTreeNode>& child : node->iChildren) pending.push_back(std::move(child));
        node->iChildren.clear();
    }
}

MessageTreeNode& MessageTree::root(const wchar_t* name)
{
    dismantle(std::move(iRoot));
    iRoot.reset(new MessageTreeNode(this, name));
    return *iRoot;
}

MessageTreeNode& MessageTree::root() { return root(nullptr); }

void MessageTree::clear()
{
    dismantle(std::move(iRoot));
    iDocumentStart = WorkerInfoPtr();
    iDocumentEnd = WorkerInfoPtr();
}

FITreeIterator MessageTree::getRootIterator() const { return FITreeIterator(iRoot.get()); }

namespace {

std::string nameText(const FITreeIterator& it)
{
    const unsigned short* name = it.getTagName();
    return name ? quotedText(name, VornWstring::stringLength(name)) : std::string("-");
}

std::string nodeText(const FITreeIterator& it)
{
    std::string s = nameText(it) + " kind=" + std::to_string(it.getCategory());
    auto field = [&s](const char* label, int32_t value, int32_t none) {
        if (value != none) s += std::string(" ") + label + "=" + std::to_string(value);
    };
    field("tag", it.getTagId(), 0);
    field("member", it.getMemberId(), 0);
    field("type", it.getTypeIndex(), -1);
    field("itemType", it.getItemTypeIndex(), -1);
    field("memberIndex", it.getMemberIndex(), -1);
    field("tagIndex", it.getTagIndex(), -1);
    field("repeat", it.getRepeatIndex(), 0);
    if (it.getNamespaceURI().length() > 0) s += " ns=" + quotedText(it.getNamespaceURI());
    const std::vector<FIPartialMember>& partial = it.getPartialMemberPath();
    if (!partial.empty()) {
        s += " partial=[";
        for (size_t i = 0; i < partial.size(); ++i)
            s += (i ? ", " : "") + std::to_string(partial[i].occurrence) + ":" +
                 std::to_string(partial[i].typeMemberIndex);
        s += "]";
    }
    if (!it.getStartWorkerInfo().isNull()) s += " start=wi";
    if (!it.getDataWorkerInfo().isNull()) s += " data=wi";
    if (!it.getEndWorkerInfo().isNull()) s += " end=wi";
    if (it.hasTreeChanged()) s += " changed";
    if (!it.getData().isNothing()) s += std::string(" = ") + (it.isBitStream() ? "bitstream " : "") + valueText(it.getData());
    return s;
}

std::string documentText(const FIMessageTree& tree)
{
    std::string s;
    if (!tree.getDocumentStartInfo().isNull()) s += " start=wi";
    if (!tree.getDocumentEndInfo().isNull()) s += " end=wi";
    return s.empty() ? s : "document" + s;
}

// Moves to the next node in document order that is not below the current
// one, climbing as needed; false at the end of the tree. depth follows.
bool moveOnward(FITreeIterator& it, size_t& depth)
{
    for (;;) {
        if (it.moveToNextSibling()) return true;
        if (depth == 0 || !it.moveToParent()) return false;
        --depth;
    }
}

}  // namespace

std::string printTree(const FIMessageTree& tree)
{
    std::string out = documentText(tree);
    if (!out.empty()) out += '\n';
    FITreeIterator it = tree.getRootIterator();
    if (it.isNull()) return out;
    size_t depth = 0;
    do {
        out.append(depth * 2, ' ');
        out += nodeText(it) + '\n';
        if (it.moveToFirstChild()) {
            ++depth;
            continue;
        }
        if (!moveOnward(it, depth)) break;
    } while (true);
    return out;
}

std::string treeDifference(const FIMessageTree& ta, const FIMessageTree& tb)
{
    if (documentText(ta) != documentText(tb)) return "document: " + documentText(ta) + " != " + documentText(tb);
    FITreeIterator a = ta.getRootIterator(), b = tb.getRootIterator();
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? std::string() : std::string("one tree is empty, the other is not");
    // The names of the current node's ancestors, and its own; the path is
    // only put together for a difference.
    std::vector<std::string> path;
    std::string name;
    auto where = [&path, &name]() {
        std::string s;
        for (const std::string& p : path) s += p + "/";
        return s + name;
    };
    for (;;) {
        name = nameText(a);
        std::string la = nodeText(a), lb = nodeText(b);
        if (la != lb) return where() + ": " + la + " != " + lb;
        bool ca = a.moveToFirstChild(), cb = b.moveToFirstChild();
        if (ca != cb) return where() + ": children on one side only";
        if (ca) {
            path.push_back(name);
            continue;
        }
        for (;;) {
            bool sa = a.moveToNextSibling(), sb = b.moveToNextSibling();
            if (sa != sb) return where() + ": a further sibling on one side only";
            if (sa) break;
            if (path.empty()) return std::string();
            a.moveToParent();
            b.moveToParent();
            name = path.back();
            path.pop_back();
        }
    }
}
