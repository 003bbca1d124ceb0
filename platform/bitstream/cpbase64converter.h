// Base64 text of binary values, and a printable dump of bytes.
#ifndef CPBASE64CONVERTER_H
#define CPBASE64CONVERTER_H

#include "pwfdata.h"
#include "vornwstring.h"

#include <cstdint>

class CPBase64Converter {
public:
    // Appends the base64 text (padded with '=') of length bytes to out.
    static void binToBase64(const unsigned char* bytes, int32_t length, VornWstring& out);
    // The bytes of length units of base64 text, as a binary value. White
    // space is skipped; anything else that is not base64 (a bad character,
    // a missing or misplaced '=') throws VornConversionException
    // CP_BASE64_INVALID_DATA.
    static PWFData binFromBase64(const unsigned short* text, int32_t length);
};

class CPUtils {
public:
    // Two upper-case hexadecimal digits per byte, for message inserts.
    static VornWstring binaryDump(const unsigned char* bytes, int32_t length);
};

#endif
