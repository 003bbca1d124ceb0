// The sample host command: runs a plug-in over a bitstream the way the host
// does and shows what came out.
//
//   vorn parse     --plugin PATH --dictionary FILE [options] INPUT
//   vorn write     --plugin PATH --dictionary FILE [options] [--output FILE] INPUT
//   vorn roundtrip --plugin PATH --dictionary FILE [options] INPUT
//   vorn --help
//
// options: --message NAME (the message to parse; without it the plug-in is
// told none), --logical FILE (the message set's logical dictionary, for a
// plug-in whose dictionary holds only its own format's tables: it names the
// messages and nodes and is attached to the descriptor), --property
// KEY=VALUE (a message property, an integer when the value is one;
// repeatable), --events (parse: print the event lines instead of the tree).
//
// parse prints the logical tree (printTree) or the events; write parses
// INPUT and writes its tree back (to standard output or FILE); roundtrip
// does both and reports "identical" or the offset of the first difference.
// Exit status: 0 success (roundtrip: identical), 1 roundtrip found a
// difference, 2 a usage error or a failure, which is printed with its
// message number, key, inserts and nested causes.
#ifndef VORNCOMMAND_H
#define VORNCOMMAND_H

#include <iosfwd>

int runVorn(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

#endif
