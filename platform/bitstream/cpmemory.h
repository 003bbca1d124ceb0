// Memory blocks handed out by the converters.
#ifndef CPMEMORY_H
#define CPMEMORY_H

#include <cstddef>

// A block of at least size bytes (never null: exhaustion throws std::bad_alloc).
void* cpMalloc(size_t size);
void cpFree(void* block);

#endif
