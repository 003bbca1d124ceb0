// Conversion between UTF-16 and the bytes of one code page (CCSID).
#ifndef CPUNICODECONVERTER_H
#define CPUNICODECONVERTER_H

#include "vornwstring.h"

#include <unicode/utypes.h>

#include <cstdint>
#include <vector>

struct UConverter;

class CPUnicodeConverter {
public:
    // Byte orders (the values of EEndian).
    static constexpr int32_t LITTLE_ENDIAN_ORDER = 1;
    static constexpr int32_t BIG_ENDIAN_ORDER = 2;

    // byteOrder picks the order of the Unicode code pages that follow the
    // message's order (1200, 1232, 13488, ..., see ccsidoverrides.h): 1
    // little endian, anything else big endian. An unknown CCSID throws
    // VornConversionException CP_CONV_UNKNOWN_CODEPAGE.
    CPUnicodeConverter(int32_t ccsid, int32_t byteOrder);
    ~CPUnicodeConverter();
    CPUnicodeConverter(const CPUnicodeConverter&) = delete;
    CPUnicodeConverter& operator=(const CPUnicodeConverter&) = delete;

    // UTF-8, UTF-16 and UTF-32 code pages, in any byte order.
    static bool IsUnicode(int32_t ccsid);

    // The shift bytes of the stateful EBCDIC code pages (930, 939, 1390,
    // 1399, ...): shift-out starts double-byte characters, shift-in ends them.
    static constexpr unsigned char SHIFT_OUT = 0x0E;
    static constexpr unsigned char SHIFT_IN = 0x0F;
    // True for a stateful EBCDIC code page, whose shift state at a byte is
    // set by the last shift byte before it (neither byte of a double-byte
    // character can be one).
    bool isStatefulEbcdic() const { return iStatefulEbcdic; }

    int32_t getCcsid() const { return iCcsid; }
    int32_t getByteOrder() const { return iByteOrder; }
    int32_t getMinBytesPerChar() const { return iMinBytes; }
    // Most bytes one UTF-16 unit can take in this code page, shift bytes
    // not counted.
    int32_t getMaxBytesPerChar() const { return iMaxBytes; }
    // Most bytes count UTF-16 units can take, shift bytes included: the room
    // to give fromUnicodeString and fromUnicodeToLocal (0 for count <= 0).
    int64_t getMaxBytesForString(int32_t count) const;
    // 0: one byte per character; 1: fixed width of more bytes (per UTF-16
    // unit); 2: variable width.
    int32_t getType() const { return iType; }
    // The converter's name as a narrow text (also fit for an XML encoding).
    const char* getName(UErrorCode& status) const;

    // Bytes to UTF-16: out receives the text. error is U_ZERO_ERROR on
    // success; bytes the code page cannot map (or a character cut off at the
    // end) set an ICU failure code and leave out empty. shiftedOut: the
    // bytes start inside double-byte text of a stateful EBCDIC code page
    // (ignored for any other code page).
    void toUnicodeString(VornWstring& out, const char* bytes, int32_t count, UErrorCode& error,
                         bool shiftedOut = false) const;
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
    // CP_CONV_INVALID_BYTES for bytes the code page cannot map (and for a
    // character cut off at the end). shiftedOut as for toUnicodeString.
    void toUnicodeAppend(VornWstring& out, const unsigned char* bytes, int32_t count, bool shiftedOut = false) const;

    // What decodeRun found: the units with the byte offset of the character
    // each comes from (both surrogates of a pair share their character's
    // offset; shift bytes belong to no unit), counted from the first byte.
    struct DecodedRun {
        enum Stop {
            COMPLETE,   // end: all bytes (final) or where the left-out last character starts
            TRUNCATED,  // end: where a character that the data cuts off starts
            INVALID     // end: where bytes that the code page cannot map start
        };
        std::vector<unsigned short> units;
        std::vector<int32_t> offsets;
        int32_t end = 0;
        Stop stop = COMPLETE;
    };
    // Decodes count bytes in one stream, so that shift state and surrogate
    // pairs carry from character to character, starting in the single-byte
    // state or, with shiftedOut, inside double-byte text. final: the bytes
    // run to the end of the data; otherwise the last character is left out,
    // since the shift bytes after it (part of its bytes) may lie beyond the
    // run, and end is where it starts. Never throws: bad data is a stop.
    void decodeRun(const unsigned char* bytes, int32_t count, bool shiftedOut, bool final, DecodedRun& run) const;

    // The process's narrow texts (UTF-8, so ASCII too) to UTF-16: length
    // gives the room in units and returns the units written; text beyond the
    // room is dropped.
    static void fromLocalToUnicode(unsigned short* out, int* length, const char* in, int inLength);

private:
    // Resets the to-Unicode state, shifted out when asked and stateful.
    void startToUnicode(bool shiftedOut) const;

    UConverter* iConverter;
    const char* iName;
    int32_t iCcsid;
    int32_t iByteOrder;
    int32_t iMinBytes;
    int32_t iMaxBytes;
    int32_t iType;
    bool iStatefulEbcdic;
};

#endif
