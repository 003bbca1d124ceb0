// One readable line for a caught project exception, as the tests compare it:
// "0xC0001546 | text | insert ... {nested}" (the message number, the texts
// and inserts, then each nested cause in braces).
#ifndef EXCEPTIONTEXT_H
#define EXCEPTIONTEXT_H

#include "vornlog.h"

#include <cstdint>
#include <cstdio>
#include <string>

inline std::string describe(const VornLog::ComplexItem& e)
{
    char number[16];
    std::snprintf(number, sizeof number, "0x%08X", e.messageNumber());
    std::string s = number;
    for (const std::string& t : e.insertTexts()) s += " | " + t;
    for (int32_t i = 0; i < e.nestedItemCount(); ++i) s += " {" + describe(*e.nestedItem(i)) + "}";
    return s;
}

#endif
