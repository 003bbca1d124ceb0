// One fuzz input through the Quill worker: shared by the libFuzzer target
// and the test that replays the inputs the fuzzer once failed on.
#ifndef QUILLPARSEINPUT_H
#define QUILLPARSEINPUT_H

#include <cstddef>
#include <cstdint>

// The bytes as a CUSTOMERS file (samples/quill), the input's length picking
// the message properties (none, little-endian IEEE, or UTF-8 text): parsed
// whole, again on the same worker, and as the Phone branch of the Contact
// choice (a member-path parse). Then the round trip: what parses whole is
// written back through the host's checked write, and what is written must
// parse to the tree it was written from and write to the same bytes again;
// the write may refuse only a date the written record would give back as
// another date. Then the same bytes as a record of embedded messages whose
// every occurrence the host answers with a message the input's bytes
// choose, read from its end backwards. A parse may fail only with a
// numbered error and one that succeeds must send balanced events; every
// value is asked every getter, so that one that misbehaves on a value the
// data made (a float no integer holds) is a finding; anything else the
// worker does wrong aborts. An input that starts with "EDIT" and its edit
// bytes (treeedits.h) is instead a customer file after them whose tree,
// edited as a host edits one, must write and read back as the edited tree
// but for the README's write rules (writerules.h), or whose write must fail
// with a number the README lists for host data.
void quillParseInput(const uint8_t* data, size_t size);

#endif
