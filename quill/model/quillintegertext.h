// An integer value's decimal text, an unsigned one by its unsigned number.
// The converter's texts of an integer take its signed getter, which stops an
// unsigned value past 2^63 - 1 at that number; this text is the number the
// host set, for error inserts and for the decimal conversions that write
// such a value digit for digit.
#ifndef QUILLINTEGERTEXT_H
#define QUILLINTEGERTEXT_H

#include "pwfdata.h"
#include "vornwstring.h"

#include <algorithm>

// Whether value is an unsigned integer past 2^63 - 1 (one getInt64Value
// gives as 2^63 - 1).
inline bool isBeyondInt64(const PWFData& value)
{
    return value.isUnsigned() && value.getDataLogicalType() == LT_INTEGER && !value.isNull() && !value.fitsInt64();
}

// The digits of value, [-]digits; 0 for a value of another type.
inline VornWstring integerText(const PWFData& value)
{
    const bool negative = !value.isUnsigned() && value.getInt64Value() < 0;
    // The magnitude: 0 - x in unsigned arithmetic is |x| for every negative
    // 64-bit number, the most negative one included.
    unsigned long long magnitude = value.isUnsigned() ? value.getUInt64Value()
                                   : negative ? 0ULL - static_cast<unsigned long long>(value.getInt64Value())
                                              : static_cast<unsigned long long>(value.getInt64Value());
    unsigned short units[21];
    unsigned int n = 0;
    do {
        units[n++] = static_cast<unsigned short>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) units[n++] = '-';
    std::reverse(units, units + n);
    VornWstring text;
    text.assignInternal(units, n, 0);
    return text;
}

#endif
