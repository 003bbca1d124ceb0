// libFuzzer target: arbitrary bytes parsed by the Lumo worker (see
// lumoparseinput.h for the modes the first byte picks).
#include "lumoparseinput.h"

#include "editmutator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    lumoParseInput(data, size);
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    return mutateEditInput(data, size, maxSize, seed);
}
