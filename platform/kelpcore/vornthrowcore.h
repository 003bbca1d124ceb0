// The throw convention: at trace level 3 and above a "Throwing exception"
// record (source file, line, message key, then the exception's own texts and
// inserts) is written first; then the exception is built and thrown. The
// outside libraries throw the same way as the plug-ins. The exception is
// thrown by move: a failure passed up through several levels carries every
// nested record, and a copy here would copy them all once more.
#ifndef VORNTHROWCORE_H
#define VORNTHROWCORE_H

#include "vornexception.h"

#include <cstdint>
#include <utility>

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
    throw std::move(e);
}

// The same without a "Throwing exception" record.
template <class E = VornParserException, class... A>
[[noreturn]] void vornThrowQuiet(const VornLogSource* source, const char* file, int32_t line, const char* function,
                                 uint32_t number, const A&... inserts)
{
    E e(source, file, line, function, VornLog::iDefaultLogSource, number);
    (void)(e << ... << inserts);
    throw std::move(e);
}

#endif
