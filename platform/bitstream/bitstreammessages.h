// Message numbers of the code-page converters and the text buffers.
#ifndef BITSTREAMMESSAGES_H
#define BITSTREAMMESSAGES_H

#include <cstdint>

// A text read runs past the end of the data (or of the spawned limit).
constexpr uint32_t CP_TXTBUF_INPUT_DATA_TOO_SHORT = 0xC000157F;   // "RUR Text Buffer Input Data Too Short"
// No converter exists for the code page.
constexpr uint32_t CP_CONV_UNKNOWN_CODEPAGE = 0xC00015B0;         // "Unknown code page"
// Bytes the code page cannot map to Unicode.
constexpr uint32_t CP_CONV_INVALID_BYTES = 0xC00015B1;            // "Invalid data for code page"
// UTF-16 text the code page cannot represent.
constexpr uint32_t CP_CONV_UNMAPPABLE_TEXT = 0xC00015B2;          // "Character not representable in code page"
// The caller's output area cannot hold the converted text.
constexpr uint32_t CP_CONV_OUTPUT_TOO_SMALL = 0xC00015B3;         // "Conversion output buffer too small"
// Text that is not base64.
constexpr uint32_t CP_BASE64_INVALID_DATA = 0xC00015B4;           // "Invalid base64 data"
// The output buffer refused bytes, or a write lies outside what was written.
constexpr uint32_t CP_TXTBUF_OUTPUT_ERROR = 0xC00015B5;           // "RUR Text Buffer Output Error"
// A negative length or count.
constexpr uint32_t CP_TXTBUF_INVALID_LENGTH = 0xC00015B6;         // "RUR Text Buffer Invalid Length"

#endif
