// libFuzzer target: arbitrary bytes parsed by the Quill worker (see
// quillparseinput.h).
#include "quillparseinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quillParseInput(data, size);
    return 0;
}
