// Throwing one of this library's messages (private to the library).
#ifndef BITSTREAMTHROW_H
#define BITSTREAMTHROW_H

#include "bitstreammessages.h"
#include "vornexception.h"

template <class E, class... Inserts>
[[noreturn]] void bitstreamThrow(const char* file, int32_t line, const char* function, uint32_t number,
                                 const char* text, const Inserts&... inserts)
{
    E e(file, line, function, VornLog::iDefaultLogSource, number);
    // The text goes in before the inserts, and the braced list below runs its elements left to
    // right, so the inserts keep the order of the arguments.
    e << text;
    (void)std::initializer_list<int>{((void)(e << inserts), 0)...};
    e.throwThis();
}

#endif
