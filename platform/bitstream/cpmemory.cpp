/*
 * Allocates with malloc, asking for at least one byte because malloc(0) may return null.
 */
#include "cpmemory.h"

#include <cstdlib>
#include <new>

void* cpMalloc(size_t size)
{
    void* block = std::malloc(size ? size : 1);
    if (!block) throw std::bad_alloc();
    return block;
}

void cpFree(void* block) { std::free(block); }
