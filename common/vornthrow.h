// The throw convention of the plug-ins: vornThrow and vornThrowQuiet come from
// the core library; the macro adds the source file and line.
#ifndef VORNTHROW_H
#define VORNTHROW_H

#include "vornthrowcore.h"

// VORN_THROW(ExceptionType, logSource, "Class::method", KEY, inserts...)
#define VORN_THROW(E, SOURCE, FUNCTION, KEY, ...) \
    vornThrow<E>(SOURCE, __FILE_NAME__, __LINE__, FUNCTION, #KEY, KEY, __VA_ARGS__)

// The bad-index throw of the Lumo dictionary getters: 0x40001538, no record.
[[noreturn]] void throwInvalidDictIndex(const char* function, const char* indexType, int index);

#endif
