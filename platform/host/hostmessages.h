// Message numbers of the host's stand-in: its event sinks and the sample
// host command.
#ifndef HOSTMESSAGES_H
#define HOSTMESSAGES_H

#include <cstdint>

// An event that has no place in the message tree being built: an end or a
// data event with no node open, or a second message after the first ended.
constexpr uint32_t HOST_EVENT_OUT_OF_PLACE = 0xC00016B0;   // "Event out of place in the message tree"
// An end event that names another node than the one open.
constexpr uint32_t HOST_END_MISMATCH = 0xC00016B1;         // "End event does not match the open node"
// A file that cannot be read or written.
constexpr uint32_t HOST_FILE_ERROR = 0xC00016B2;           // "Cannot read or write file"
// A plug-in that cannot be loaded, or whose factory gives nothing.
constexpr uint32_t HOST_PLUGIN_ERROR = 0xC00016B3;         // "Plug-in cannot be used"
// A message name the dictionary does not hold.
constexpr uint32_t HOST_UNKNOWN_MESSAGE = 0xC00016B4;      // "Message not in the dictionary"
// A parse that ended before the end of its input.
constexpr uint32_t HOST_UNPARSED_BYTES = 0xC00016B5;       // "Input not parsed to its end"
// A write after which values of the tree were never read by the writer:
// what it could not place is missing from what it wrote.
constexpr uint32_t HOST_TREE_NOT_WRITTEN = 0xC00016B6;     // "Tree not written in full"

#endif
