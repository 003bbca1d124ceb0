/*
 * Turns bytes into base64 text and back, and bytes into hexadecimal digits. Both base64 directions
 * pass through a 24-bit group, which holds three bytes on one side and four digits of six bits on
 * the other. Decoding is strict about everything but white space and stops at the first unit that
 * does not fit. No state is kept between calls.
 */
#include "cpbase64converter.h"

#include "bitstreamthrow.h"

#include <vector>

namespace {

const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int digitValue(unsigned short u)
{
    if (u >= 'A' && u <= 'Z') return u - 'A';
    if (u >= 'a' && u <= 'z') return u - 'a' + 26;
    if (u >= '0' && u <= '9') return u - '0' + 52;
    if (u == '+') return 62;
    if (u == '/') return 63;
    return -1;
}

bool isSpace(unsigned short u) { return u == ' ' || u == '\t' || u == '\r' || u == '\n'; }

// Position is the index of the offending unit, or the text's length when the text ends inside a
// group.
[[noreturn]] void invalid(int32_t position)
{
    bitstreamThrow<VornConversionException>("cpbase64converter", __LINE__, "CPBase64Converter::binFromBase64",
                                            CP_BASE64_INVALID_DATA, "Invalid base64 data", position);
}

}  // namespace

void CPBase64Converter::binToBase64(const unsigned char* bytes, int32_t length, VornWstring& out)
{
    if (!bytes || length <= 0) return;
    std::vector<unsigned short> text;
    // Counts whole groups, rounded up, in 64 bits so that adding 2 cannot overflow: 4 bytes give
    // (4 + 2) / 3 * 4 = 8 units.
    text.reserve(static_cast<size_t>((static_cast<int64_t>(length) + 2) / 3 * 4));
    for (int32_t i = 0; i < length; i += 3) {
        uint32_t group = static_cast<uint32_t>(bytes[i]) << 16;
        int32_t n = length - i < 3 ? length - i : 3;
        if (n > 1) group |= static_cast<uint32_t>(bytes[i + 1]) << 8;
        if (n > 2) group |= bytes[i + 2];
        text.push_back(static_cast<unsigned short>(ALPHABET[(group >> 18) & 63]));
        text.push_back(static_cast<unsigned short>(ALPHABET[(group >> 12) & 63]));
        // A digit with no byte behind it becomes '='. The single byte 0x4D makes the group
        // 0x4D0000, whose digits 19 and 16 give "TQ", and the text is "TQ==".
        text.push_back(n > 1 ? static_cast<unsigned short>(ALPHABET[(group >> 6) & 63]) : '=');
        text.push_back(n > 2 ? static_cast<unsigned short>(ALPHABET[group & 63]) : '=');
    }
    out.appendInternal(text.data(), static_cast<unsigned int>(text.size()), 0);
}

PWFData CPBase64Converter::binFromBase64(const unsigned short* text, int32_t length)
{
    if (length < 0 || (length > 0 && !text)) invalid(0);
    std::vector<unsigned char> bytes;
    bytes.reserve(static_cast<size_t>(length) / 4 * 3 + 3);
    uint32_t group = 0;
    int32_t digits = 0;   // digits of the current group of four
    int32_t padding = 0;  // '=' seen; only '=' and white space may follow
    for (int32_t i = 0; i < length; ++i) {
        unsigned short u = text[i];
        if (isSpace(u)) continue;
        if (u == '=') {
            // Padding completes a group of which two or three digits are given.
            if (digits + padding < 2) invalid(i);
            ++padding;
            if (digits + padding > 4) invalid(i);
            continue;
        }
        int value = digitValue(u);
        if (value < 0 || padding > 0) invalid(i);
        group = (group << 6) | static_cast<uint32_t>(value);
        if (++digits == 4) {
            bytes.push_back(static_cast<unsigned char>(group >> 16));
            bytes.push_back(static_cast<unsigned char>(group >> 8));
            bytes.push_back(static_cast<unsigned char>(group));
            group = 0;
            // With digits at 0 again, a '=' right after a full group is refused above, as there is
            // nothing for it to complete.
            digits = 0;
        }
    }
    if (padding > 0) {
        if (digits + padding != 4) invalid(length);
        // Moves the digits to where a full group has them: "TQ==" leaves 0x4D0 in group, and the
        // shift by 12 makes it 0x4D0000, whose top byte is the 0x4D encoded.
        group <<= 6 * padding;
        bytes.push_back(static_cast<unsigned char>(group >> 16));
        // Three digits carry 18 bits, enough for two bytes; two digits carry 12, enough for one.
        if (digits == 3) bytes.push_back(static_cast<unsigned char>(group >> 8));
    } else if (digits != 0) {
        invalid(length);
    }
    return PWFData(bytes.data(), static_cast<long>(bytes.size()), LT_BINARY, OWN_COPY);
}

VornWstring CPUtils::binaryDump(const unsigned char* bytes, int32_t length)
{
    static const char HEX[] = "0123456789ABCDEF";
    VornWstring dump;
    if (!bytes || length <= 0) return dump;
    std::vector<unsigned short> text;
    text.reserve(static_cast<size_t>(length) * 2);
    for (int32_t i = 0; i < length; ++i) {
        // The high half comes first, so 0x4D is dumped as "4D".
        text.push_back(static_cast<unsigned short>(HEX[bytes[i] >> 4]));
        text.push_back(static_cast<unsigned short>(HEX[bytes[i] & 15]));
    }
    dump.assignInternal(text.data(), static_cast<unsigned int>(text.size()), 0);
    return dump;
}
