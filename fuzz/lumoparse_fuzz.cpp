// libFuzzer target: arbitrary bytes parsed by the Lumo worker (see
// lumoparseinput.h for the modes the first byte picks).
#include "lumoparseinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    lumoParseInput(data, size);
    return 0;
}
