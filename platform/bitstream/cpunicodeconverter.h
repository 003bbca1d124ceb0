// Conversion between UTF-16 and the bytes of one code page (CCSID).
#ifndef CPUNICODECONVERTER_H
#define CPUNICODECONVERTER_H

#include "vornwstring.h"

#include <unicode/utypes.h>

#include <cstdint>

struct UConverter;

class CPUnicodeConverter {
public:
    // Byte orders (the values of EEndian).
    static constexpr int32_t LITTLE_ENDIAN_ORDER = 1;
    static constexpr int32_t BIG_ENDIAN_ORDER = 2;

    // byteOrder picks the order of the Unicode code pages that have both
    // (1200, 1232, 13488, ...): 1 little endian, anything else big endian.
    // An unknown CCSID throws VornConversionException CP_CONV_UNKNOWN_CODEPAGE.
    CPUnicodeConverter(int32_t ccsid, int32_t byteOrder);
    ~CPUnicodeConverter();
    CPUnicodeConverter(const CPUnicodeConverter&) = delete;
    CPUnicodeConverter& operator=(const CPUnicodeConverter&) = delete;

    // UTF-8, UTF-16 and UTF-32 code pages, in any byte order.
    static bool IsUnicode(int32_t ccsid);

    int32_t getCcsid() const { return iCcsid; }
    int32_t getByteOrder() const { return iByteOrder; }
    int32_t getMinBytesPerChar() const { return iMinBytes; }
    // Most bytes one UTF-16 unit can take in this code page.
    int32_t getMaxBytesPerChar() const { return iMaxBytes; }
    // 0: one byte per character; 1: fixed width of more bytes (per UTF-16
    // unit); 2: variable width.
    int32_t getType() const { return iType; }
    // The converter's name as a narrow text (also fit for an XML encoding).
    const char* getName(UErrorCode& status) const;

    // Bytes to UTF-16: out receives the text. error is U_ZERO_ERROR on
    // success; bytes the code page cannot map (or a character cut off at the
    // end) set an ICU failure code and leave out empty.
    void toUnicodeString(VornWstring& out, const char* bytes, int32_t count, UErrorCode& error) const;
    // UTF-16 to bytes: length gives the room in bytes and returns the bytes
    // written; units the code page cannot represent, or too little room, set
    // an ICU failure code.
    void fromUnicodeString(char* out, int32_t& length, const unsigned short* units, int32_t count,
                           UErrorCode& status) const;
    void fromUnicodeString(char* out, int32_t& length, const VornWstring& text, UErrorCode& status) const
    {
        fromUnicodeString(out, length, text.c_str(), static_cast<int32_t>(text.length()), status);
    }
    // UTF-16 to bytes, returning the bytes written; throws
    // VornConversionException CP_CONV_UNMAPPABLE_TEXT or CP_CONV_OUTPUT_TOO_SMALL.
    int32_t fromUnicodeToLocal(char* out, int32_t capacity, const unsigned short* units, int32_t count) const;
    // Bytes to UTF-16, appended to out; throws VornConversionException
    // CP_CONV_INVALID_BYTES for bytes the code page cannot map.
    void toUnicodeAppend(VornWstring& out, const unsigned char* bytes, int32_t count) const;
    // Decodes the one character at the start of bytes: its code point and its
    // byte length. False when the available bytes end inside the character
    // (or there are none); unmappable bytes throw CP_CONV_INVALID_BYTES.
    bool decodeCharacter(const unsigned char* bytes, int32_t available, int32_t& codePoint, int32_t& byteLength) const;

    // The process's narrow texts (UTF-8, so ASCII too) to UTF-16: length
    // gives the room in units and returns the units written; text beyond the
    // room is dropped.
    static void fromLocalToUnicode(unsigned short* out, int* length, const char* in, int inLength);

private:
    UConverter* iConverter;
    const char* iName;
    int32_t iCcsid;
    int32_t iByteOrder;
    int32_t iMinBytes;
    int32_t iMaxBytes;
    int32_t iType;
};

#endif
