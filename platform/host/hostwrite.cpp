#include "hostwrite.h"

#include "hostmessages.h"
#include "vornthrowcore.h"

#include <string>

int32_t writeMessageTree(BitstreamWorker& worker, MessageTree& tree, WritableBitstreamBuffer* buffer)
{
    tree.setWorker(&worker);
    // Marks left by an earlier write, a print or a comparison would hide
    // what this write passes by.
    tree.clearReadMarks();
    worker.setFIMessageTree(&tree);
    const int32_t result = worker.write(buffer, nullptr, 0);
    checkTreeWritten(tree);
    return result;
}

void checkTreeWritten(const MessageTree& tree)
{
    const MessageTree::Unread unread = tree.unreadNodes();
    if (unread.count == 0) return;
    const std::string count = unread.count == 1 ? std::string("1 value was not written")
                                                : std::to_string(unread.count) + " values were not written";
    vornThrow<VornParserException>(nullptr, "hostwrite", __LINE__, "checkTreeWritten", "HOST_TREE_NOT_WRITTEN",
                                   HOST_TREE_NOT_WRITTEN, "Tree not written in full", tree.nodePath(unread.first),
                                   count.c_str());
}
