// The mutator of the round-trip targets: an edit-mode input (treeedits.h)
// is mostly changed in its edit bytes, so that the fuzzer explores a
// host's edits of trees that parse rather than inputs whose parse fails
// before any edit (a record of fixed layout breaks at the first changed
// byte). Other inputs, and one change in eight of an edit-mode input, go to
// libFuzzer's own mutator whole.
#ifndef EDITMUTATOR_H
#define EDITMUTATOR_H

#include <cstddef>
#include <cstdint>

size_t mutateEditInput(uint8_t* data, size_t size, size_t maxSize, unsigned int seed);

#endif
