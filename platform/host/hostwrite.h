// The host's write of a message tree, with its check that the writer took
// the whole tree: a writer that meets a node it has no place for may pass it
// by (a plug-in's rules say where), and what it writes is then short of the
// tree without a failure. The host tells, as it tells of input bytes a parse
// left (HOST_UNPARSED_BYTES).
#ifndef HOSTWRITE_H
#define HOSTWRITE_H

#include "bitstreamworker.h"
#include "messagetree.h"

#include <cstdint>

// Writes the whole of tree through worker into buffer, as the host does once
// the worker was initialised for writing (initializeWrite): the tree's
// embedded messages push their descriptors on worker, the worker is given
// the tree and writes it, and checkTreeWritten follows. Returns what the
// worker's write returns; what the worker throws passes through.
int32_t writeMessageTree(BitstreamWorker& worker, MessageTree& tree, WritableBitstreamBuffer* buffer);

// Fails with HOST_TREE_NOT_WRITTEN ("Tree not written in full") when a node
// of tree was left unread since its read marks were cleared (see
// MessageTree::unreadNodes): the inserts are the path of the first such node
// (MessageTree::nodePath) and how many there are, "3 values were not
// written". An empty node counts as one value.
void checkTreeWritten(const MessageTree& tree);

#endif
