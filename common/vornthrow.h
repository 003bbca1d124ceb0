// The throw convention: at trace level 3 and above a "Throwing exception"
// record (source file, line, message key, then the exception's own texts and
// inserts) is written first; then the exception is built and thrown.
#ifndef VORNTHROW_H
#define VORNTHROW_H

#include "vornexception.h"

#include <cstdint>

template <class E = VornParserException, class... A>
[[noreturn]] void vornThrow(const VornLogSource* source, const char* file, int32_t line, const char* function,
                            const char* key, uint32_t number, const A&... inserts)
{
    if (VornLog::isTraceActive()) {
        VornLog::TraceItem record(source, function);
        record << "Throwing exception" << file << line << key;
        (void)(record << ... << inserts);
    }
    E e(source, file, line, function, VornLog::iDefaultLogSource, number);
    (void)(e << ... << inserts);
    e.throwThis();
}

// The same without a "Throwing exception" record.
template <class E = VornParserException, class... A>
[[noreturn]] void vornThrowQuiet(const VornLogSource* source, const char* file, int32_t line, const char* function,
                                 uint32_t number, const A&... inserts)
{
    E e(source, file, line, function, VornLog::iDefaultLogSource, number);
    (void)(e << ... << inserts);
    e.throwThis();
}

// VORN_THROW(ExceptionType, logSource, "Class::method", KEY, inserts...)
#define VORN_THROW(E, SOURCE, FUNCTION, KEY, ...) \
    vornThrow<E>(SOURCE, __FILE_NAME__, __LINE__, FUNCTION, #KEY, KEY, __VA_ARGS__)

// The bad-index throw of the Lumo dictionary getters: 0x40001538, no record.
[[noreturn]] void throwInvalidDictIndex(const char* function, const char* indexType, int index);

#endif
