// libFuzzer target: arbitrary bytes through the Quill worker as a CUSTOMERS
// file, its round trip and a record of embedded messages (see
// quillparseinput.h).
#include "quillparseinput.h"

#include "editmutator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quillParseInput(data, size);
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    return mutateEditInput(data, size, maxSize, seed);
}
