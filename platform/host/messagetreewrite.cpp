#include "messagetreewrite.h"

FITreeIterator MessageTreeWrite::getRootIterator() const
{
    if (iTree.empty()) return FITreeIterator();
    // Made when the writer first asks, inside its write: memory that runs
    // out here is the writer's to report, as the tree's own allocations in
    // a parse are the parser's.
    if (iMarks.empty()) iMarks.assign((iTree.nodeCount() + 31) / 32, 0);
    return iTree.rootIterator(this);
}
