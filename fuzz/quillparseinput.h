// One fuzz input through the Quill worker: shared by the libFuzzer target and
// the test that replays the inputs it once failed on.
#ifndef QUILLPARSEINPUT_H
#define QUILLPARSEINPUT_H

#include <cstddef>
#include <cstdint>

// The bytes as a CUSTOMERS file (samples/quill), whole, again on the same
// worker and as the Phone branch of the Contact choice, then as a record of
// embedded messages (quillparseinput.cpp). A numbered error is a fine
// answer; unbalanced events after a parse that succeeded, a foreign
// exception or a value whose getters misbehave abort.
void quillParseInput(const uint8_t* data, size_t size);

#endif
