// Small helpers for writing strings in tests.
#ifndef WTEXT_H
#define WTEXT_H

#include "vornwstring.h"

#include <string>

inline VornWstring W(const wchar_t* text) { return convertString(text); }
inline std::string U8(const VornWstring& s) { return vornToUtf8(s); }

#endif
