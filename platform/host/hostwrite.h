// The host's write of a message tree, with its check that the writer put the
// whole tree into its output: a writer that meets a node it has no place for
// may pass it by (a plug-in's rules say where), and what it writes is then
// short of the tree without a failure. A writer marks what it puts out where
// it puts it (FITreeIterator::markValueWritten, markNodeWritten); the host
// tells of what is left unmarked, as it tells of input bytes a parse left
// (HOST_UNPARSED_BYTES).
#ifndef HOSTWRITE_H
#define HOSTWRITE_H

#include "bitstreamworker.h"
#include "messagetree.h"
#include "messagetreewrite.h"

#include <cstdint>

// Writes the whole of tree through worker into buffer, as the host does once
// the worker was initialised for writing (initializeWrite): the worker is
// given a MessageTreeWrite of the tree (the tree's embedded messages push
// their descriptors on worker), writes it, and checkTreeWritten follows.
// The worker is then left without a tree, however the write ends. Returns
// what the worker's write returns; what the worker throws passes through.
// The tree is not changed: several threads may write, print and read one
// tree at once, each write through its own worker.
int32_t writeMessageTree(BitstreamWorker& worker, const MessageTree& tree, WritableBitstreamBuffer* buffer);

// Fails with HOST_TREE_NOT_WRITTEN ("Tree not written in full") when the
// writer left a node of its tree out of its output (see
// MessageTreeWrite::unwritten): the inserts are the path of the first such
// node (MessageTree::nodePath) and how many there are, "3 values were not
// written". An empty node counts as one value.
void checkTreeWritten(const MessageTreeWrite& write);

#endif
