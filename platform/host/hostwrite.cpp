#include "hostwrite.h"

#include "hostmessages.h"
#include "vornthrowcore.h"

#include <string>

namespace {

// Gives the worker the tree back once the write is over, however it ends:
// the write's reading of it goes with the write.
class TreeHandedBack {
public:
    TreeHandedBack(BitstreamWorker& worker, const MessageTree& tree) : iWorker(worker), iTree(tree) {}
    ~TreeHandedBack() { iWorker.setFIMessageTree(&iTree); }
    TreeHandedBack(const TreeHandedBack&) = delete;
    TreeHandedBack& operator=(const TreeHandedBack&) = delete;

private:
    BitstreamWorker& iWorker;
    const MessageTree& iTree;
};

}  // namespace

int32_t writeMessageTree(BitstreamWorker& worker, const MessageTree& tree, WritableBitstreamBuffer* buffer)
{
    // The marks start clear with each write, whatever printed, compared or
    // wrote the tree before.
    const MessageTreeWrite write(tree, worker);
    int32_t result;
    {
        worker.setFIMessageTree(&write);
        const TreeHandedBack handBack(worker, tree);
        result = worker.write(buffer, nullptr, 0);
    }
    checkTreeWritten(write);
    return result;
}

void checkTreeWritten(const MessageTreeWrite& write)
{
    const MessageTree::Unread unread = write.unreadNodes();
    if (unread.count == 0) return;
    const std::string count = unread.count == 1 ? std::string("1 value was not written")
                                                : std::to_string(unread.count) + " values were not written";
    vornThrow<VornParserException>(nullptr, "hostwrite", __LINE__, "checkTreeWritten", "HOST_TREE_NOT_WRITTEN",
                                   HOST_TREE_NOT_WRITTEN, "Tree not written in full",
                                   write.tree().nodePath(unread.first), count.c_str());
}
