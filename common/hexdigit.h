#pragma once

// The value of one hexadecimal digit (either case), or -1 for any other unit.
inline int hexDigitValue(unsigned short u)
{
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    return -1;
}
