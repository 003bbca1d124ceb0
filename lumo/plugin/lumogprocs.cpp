/*
 * Hands out zero-filled heap blocks and takes them back. A request for nothing gets a static
 * one-element array instead, so the free functions compare addresses before they call free. Bytes
 * and 16-bit units have separate arrays, so an empty string must go back through the function of
 * its own kind.
 */
#include "lumogprocs.h"

#include "vornexception.h"
#include "vornmessages.h"
#include "vornthrowcore.h"

#include <cstdlib>
#include <cstring>

namespace {
char emptyByteString[1] = {0};
unsigned short emptyUnicodeString[1] = {0};

[[noreturn]] void cannotAllocate(const char* function)
{
    vornThrowQuiet<VornParserException>(nullptr, "lumogprocs", __LINE__, function, CP_LUMO_INTERNAL_ERROR,
                                        "Cannot Allocate Memory");
}
}  // namespace

char* _Empty1 = emptyByteString;

// A negative size is refused as the failed allocation it would be, without
// handing malloc a huge unsigned count.
char* AllocateString(int size)
{
    if (size < 0) cannotAllocate("AllocateString");
    if (size == 0) return emptyByteString;
    void* block = std::calloc(static_cast<size_t>(size), 1);
    if (!block) cannotAllocate("AllocateString");
    return static_cast<char*>(block);
}

unsigned short* AllocateUnicodeString(int count)
{
    if (count < 0) cannotAllocate("AllocateUnicodeString");
    if (count == 0) return emptyUnicodeString;
    // The count is in units, with no room added for a terminator: 3 gives 6 bytes.
    void* block = std::calloc(static_cast<size_t>(count), sizeof(unsigned short));
    if (!block) cannotAllocate("AllocateUnicodeString");
    return static_cast<unsigned short*>(block);
}

void FreeString(char* block)
{
    if (block != emptyByteString) std::free(block);
}

void FreeUnicodeString(unsigned short* block)
{
    if (block != emptyUnicodeString) std::free(block);
}
