// Message numbers of the data converter's failures. Each is thrown as a
// VornConversionException whose inserts are a short text naming the problem
// and then the offending value.
#ifndef DATACNVERRORS_H
#define DATACNVERRORS_H

#include <cstdint>

// A bad pointer or length handed to a byte helper (the common internal error).
constexpr uint32_t DC_INTERNAL_ERROR = 0xC000157E;
// Text that is not a number of the expected form.
constexpr uint32_t DC_INVALID_NUMBER = 0xC0001700;
// A number that the target (width, sign, digits) cannot hold.
constexpr uint32_t DC_VALUE_OUT_OF_RANGE = 0xC0001701;
// A packed-decimal byte with a nibble that is no digit, or a bad sign nibble.
constexpr uint32_t DC_INVALID_PACKED_DATA = 0xC0001702;
// A zoned-decimal character that is neither a digit nor a sign character.
constexpr uint32_t DC_INVALID_ZONED_DATA = 0xC0001703;
// A byte or unit length that the conversion cannot work with.
constexpr uint32_t DC_INVALID_LENGTH = 0xC0001704;
// A date-time text or value that is not valid (bad form, impossible date).
constexpr uint32_t DC_INVALID_DATETIME = 0xC0001705;
// An interval text that is not an ISO 8601 duration, or one too large.
constexpr uint32_t DC_INVALID_INTERVAL = 0xC0001706;
// Binary text that is not pairs of hexadecimal digits.
constexpr uint32_t DC_INVALID_BINARY_TEXT = 0xC0001707;
// A float that the target format cannot represent (infinity, NaN, overflow).
constexpr uint32_t DC_INVALID_FLOAT = 0xC0001708;
// A code page whose characters this converter cannot map.
constexpr uint32_t DC_UNSUPPORTED_CODEPAGE = 0xC0001709;
// A character that the code page cannot represent.
constexpr uint32_t DC_UNMAPPABLE_CHARACTER = 0xC000170A;
// A date-time format that the date pattern library refuses.
constexpr uint32_t DC_INVALID_FORMAT = 0xC000170B;

#endif
