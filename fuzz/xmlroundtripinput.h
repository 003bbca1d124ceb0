// One parse-then-write fuzz input through the XML plug-in: shared by the
// libFuzzer target and the test that replays the inputs it once failed on.
#ifndef XMLROUNDTRIPINPUT_H
#define XMLROUNDTRIPINPUT_H

#include <cstddef>
#include <cstdint>

// The first byte picks the set-up as for xmlParseInput (xmlparseinput.h):
//   1  without a dictionary; 2  the sample dictionary and ccsid=1200;
//   0, 3  the sample dictionary.
// The rest is parsed into the host's tree. A numbered parse error is a fine
// answer. A parsed tree is written by the same worker; the written
// document must be well-formed for the XML library, parse again on the
// same worker, and its tree must write to the same bytes (the generated
// comment's date aside). Anything else aborts. True when the input parsed.
// An input that starts with "EDIT" and its edit bytes (treeedits.h) takes
// an input of the set-ups after them: its tree, edited as a host edits one,
// must write a document the XML library reads, that reads back as the
// edited tree but for the README's write rules (writerules.h), or its write
// must fail with a number the README lists for host data; true for every
// such input.
// xmlParseSetUp must have been called.
bool xmlRoundTripInput(const uint8_t* data, size_t size);

#endif
