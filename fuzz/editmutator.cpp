/*
 * Chooses between changing a whole input and changing only the edit bytes that follow its
 * four-byte tag.
 */
#include "editmutator.h"

#include "treeedits.h"

#include <cstring>

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

size_t mutateEditInput(uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    static const char tag[4] = {'E', 'D', 'I', 'T'};
    const size_t head = sizeof tag + EDIT_SCRIPT_BYTES;
    // The size test comes first, so memcmp never reads past a short input.
    if (size < head || std::memcmp(data, tag, sizeof tag) != 0 || seed % 8 == 0)
        return LLVMFuzzerMutate(data, size, maxSize);
    // The edit bytes alone, in place: the input's length stays.
    LLVMFuzzerMutate(data + sizeof tag, EDIT_SCRIPT_BYTES, EDIT_SCRIPT_BYTES);
    return size;
}
