#include "hostwrite.h"

#include "hostmessages.h"
#include "vornthrowcore.h"

#include <string>

int32_t writeMessageTree(BitstreamWorker& worker, const MessageTree& tree, WritableBitstreamBuffer* buffer)
{
    // The marks start clear with each write, whatever printed, compared or
    // wrote the tree before.
    const MessageTreeWrite write(tree, worker);
    worker.setFIMessageTree(&write);
    int32_t result;
    try {
        result = worker.write(buffer, nullptr, 0);
    } catch (...) {
        worker.setFIMessageTree(nullptr);
        throw;
    }
    // The write goes with this call: the worker keeps no way into it.
    worker.setFIMessageTree(nullptr);
    checkTreeWritten(write);
    return result;
}

void checkTreeWritten(const MessageTreeWrite& write)
{
    const MessageTree::Unwritten left = write.unwritten();
    if (left.count == 0) return;
    const std::string count = left.count == 1 ? std::string("1 value was not written")
                                              : std::to_string(left.count) + " values were not written";
    vornThrow<VornParserException>(nullptr, "hostwrite", __LINE__, "checkTreeWritten", "HOST_TREE_NOT_WRITTEN",
                                   HOST_TREE_NOT_WRITTEN, "Tree not written in full",
                                   write.tree().nodePath(left.first), count.c_str());
}
