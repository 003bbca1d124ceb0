// Small helpers shared by the XML tests.
#ifndef XMLTESTHELPERS_H
#define XMLTESTHELPERS_H

#include "vornexception.h"
#include "wtext.h"

#include <cstdio>
#include <string>

// "C0001519 | insert | insert" of the exception f throws, or "no exception".
template <class F>
std::string failure(F&& f)
{
    try {
        f();
    } catch (const VornException& e) {
        char number[16];
        std::snprintf(number, sizeof number, "%08X", e.messageNumber());
        std::string line = number;
        for (const std::string& insert : e.insertTexts()) line += " | " + insert;
        return line;
    }
    return "no exception";
}

// A terminated text as UTF-8; "(null)" for null.
inline std::string text(const unsigned short* units)
{
    return units ? vornToUtf8(units, VornWstring::stringLength(units)) : std::string("(null)");
}

#endif
