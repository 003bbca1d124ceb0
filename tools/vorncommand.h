// The sample host command: runs a plug-in over a bitstream the way the host
// does and shows what came out.
//
//   vorn parse     --plugin PATH [--dictionary FILE] [options] INPUT
//   vorn write     --plugin PATH [--dictionary FILE] [options] [--output FILE] INPUT
//   vorn roundtrip --plugin PATH [--dictionary FILE] [options] INPUT
//   vorn --help
//
// INPUT "-" is standard input. Without --dictionary the worker gets no
// descriptor (a plug-in that parses without one).
//
// options: --message NAME (the message to parse; without it the plug-in is
// told none), --logical FILE (the message set's logical dictionary, for a
// plug-in whose dictionary holds only its own format's tables: it names the
// messages and nodes and is attached to the descriptor), --property
// KEY=VALUE (a message property, an integer when the value is one;
// repeatable), --events (parse: print the event lines instead of the tree),
// --detail (parse: the tree's DETAILED lines, see printTree). --events and
// --detail together are a usage error.
//
// parse prints the logical tree or the events, streamed as they come;
// write parses INPUT and writes its tree back (to standard output or FILE);
// roundtrip does both and reports "identical" or the offset of the first
// difference and the bytes around it (compareBytes).
// A parse that ends before the end of its input fails (HOST_UNPARSED_BYTES,
// saying how many bytes from which offset were not parsed) once parse has
// printed what it got, and before write and roundtrip write anything.
// A write after which values of the tree were never read by the writer
// fails too (HOST_TREE_NOT_WRITTEN, naming the first node left out and how
// many values were), before write and roundtrip show anything.
// Exit status: 0 success (roundtrip: identical), 1 roundtrip found a
// difference, 2 a usage error or a failure, which is printed with its
// message number, key, inserts and nested causes, and, after a failure that
// an option mends (no --message for a plug-in that needs one, input in
// another code page), a line that names the option. Standard output that
// cannot be written, flushed or closed is a failure (HOST_FILE_ERROR); a
// pipe whose reader went away ends the command quietly, with status 141
// where SIGPIPE is ignored (the status the shell shows where the signal
// ends it).
#ifndef VORNCOMMAND_H
#define VORNCOMMAND_H

#include <iosfwd>
#include <vector>

// Runs the command line argv; an INPUT of "-" is read from in (standard
// input for the first form). Returns the exit status. When out writes
// through a DescriptorOutputBuffer (vorn's standard output), it is closed
// at the end and a failed write or close is the command's failure.
int runVorn(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
int runVorn(int argc, const char* const* argv, std::istream& in, std::ostream& out, std::ostream& err);

// roundtrip's report on input and what was written: "identical (N bytes)",
// or "differs at offset N (input N bytes, written N bytes)" and three lines
// with the bytes around the first difference: "before:" up to 16 bytes
// before it (the same on both sides; "... " leads when more come before,
// "(start)" stands for none),
// "input:" and "written:" up to 16 bytes of each from it on (" ..." follows
// when more follow; "(end)" when none). The bytes are shown as escaped text
// in double quotes, cut at whole UTF-8 characters (a character that differs
// is shown whole on both sides), when all of them are UTF-8 text without
// NUL; otherwise in hexadecimal, cut at the offset. Returns the exit
// status: 0 identical, 1 different.
int compareBytes(const std::vector<unsigned char>& input, const std::vector<unsigned char>& written,
                 std::ostream& out);

#endif
