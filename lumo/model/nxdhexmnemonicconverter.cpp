/*
 * Converts markup with embedded hexadecimal mnemonics to bytes and works out how many bytes that
 * takes. The text is cut into runs of ordinary units separated by mnemonics: runs go through the
 * code-page converter, while a mnemonic becomes one raw byte that bypasses it. A caller sizes its
 * buffer with getMaxMarkupBytes and then calls convertMarkupStringToHex; calculateMarkupLength
 * gives a length without writing output. The methods share mnemonicAt, so that they agree on where
 * runs begin and end.
 */
#include "nxdhexmnemonicconverter.h"

#include "cpunicodeconverter.h"
#include "hexdigit.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace {

const unsigned int kMnemonicLength = 6;  // "<0x" + two digits + ">"

// Whether a hexadecimal mnemonic starts at p: "<0x" with room for all six units.
bool mnemonicAt(const unsigned short* units, unsigned int length, unsigned int p)
{
    // The length test comes first, so no unit past the end is read. With 6 units in all, a
    // mnemonic can start only at 0.
    return p + kMnemonicLength <= length && units[p] == '<' && units[p + 1] == '0' && units[p + 2] == 'x';
}

// A unit that is no hexadecimal digit counts as 0.
unsigned int digitValue(unsigned short u) { return static_cast<unsigned int>(std::max(0, hexDigitValue(u))); }

}  // namespace

NXDHexMnemonicConverter::NXDHexMnemonicConverter(const VornNamedLogSource* owner, CPUnicodeConverter* converter)
    : VornOwnedLogSource(owner), iConverter(converter)
{
}

// Each run is converted on its own, so it starts and ends in the single-byte
// state: double-byte characters in it come between shift bytes, which the
// code page's maximum per character leaves out.
int32_t NXDHexMnemonicConverter::convertRun(const unsigned short* units, unsigned int count, unsigned char* out) const
{
    // Runs are empty when mnemonics touch each other or stand at either end of the text.
    if (count == 0) return 0;
    const int64_t room = iConverter->getMaxBytesForString(static_cast<int32_t>(count));
    // The capacity is the same bound that getMaxMarkupBytes adds up for this run, so a buffer of
    // that size has room for it. It is capped because the converter takes a 32-bit capacity.
    const int32_t capacity = static_cast<int32_t>(std::min<int64_t>(room, std::numeric_limits<int32_t>::max()));
    return iConverter->fromUnicodeToLocal(reinterpret_cast<char*>(out), capacity, units, static_cast<int32_t>(count));
}

int64_t NXDHexMnemonicConverter::getMaxMarkupBytes(const VornWstring& text) const
{
    const unsigned short* units = text.c_str();
    const unsigned int length = text.length();
    int64_t room = 0;
    unsigned int runStart = 0;
    unsigned int p = 0;
    while (p < length) {
        if (!mnemonicAt(units, length, p)) {
            ++p;
            continue;
        }
        // The added 1 is the mnemonic's own byte. For "AB<0x0D>C" the total is the most for 2
        // units, plus 1, plus the most for 1 unit.
        room += iConverter->getMaxBytesForString(static_cast<int32_t>(p - runStart)) + 1;
        p += kMnemonicLength;
        runStart = p;
    }
    return room + iConverter->getMaxBytesForString(static_cast<int32_t>(length - runStart));
}

// Converts the run into a scratch buffer just to learn its length, since the number of shift bytes
// depends on how single-byte and double-byte characters alternate.
int64_t NXDHexMnemonicConverter::statefulRunLength(const unsigned short* units, unsigned int count) const
{
    if (count == 0) return 0;
    const int64_t room = iConverter->getMaxBytesForString(static_cast<int32_t>(count));
    std::vector<char> bytes(static_cast<size_t>(room));
    // Passed in as the buffer's capacity and read back as the number of bytes produced.
    int32_t length = static_cast<int32_t>(room);
    UErrorCode status = U_ZERO_ERROR;
    iConverter->fromUnicodeString(bytes.data(), length, units, static_cast<int32_t>(count), status);
    return U_SUCCESS(status) ? length : -1;
}

int32_t NXDHexMnemonicConverter::convertMarkupStringToHex(const VornWstring& text, unsigned char* out) const
{
    static const char* const function = "NXDHexMnemonicConverter::convertMarkupStringToHex";
    VornLog::FastDebugEntryItem(this, function, VornLog::isActive(VornLog::DebugEntry)) << text
                                                                                        << VornLog::FastItem::end;
    const unsigned short* units = text.c_str();
    const unsigned int length = text.length();
    int32_t written = 0;
    unsigned int runStart = 0;
    unsigned int p = 0;
    while (p < length) {
        if (!mnemonicAt(units, length, p)) {
            ++p;
            continue;
        }
        // The run before the mnemonic has to be written first, to keep the bytes in text order.
        written += convertRun(units + runStart, p - runStart, out + written);
        // The digits '4' and '1' give (4 << 4) + 1 = 0x41. A non-digit counts as 0, so "4G" gives
        // 0x40.
        const unsigned int byte = ((digitValue(units[p + 3]) << 4) + digitValue(units[p + 4])) & 0xFF;
        out[written++] = static_cast<unsigned char>(byte);
        p += kMnemonicLength;
        runStart = p;
    }
    // Writes what follows the last mnemonic, or the whole text when it holds none.
    written += convertRun(units + runStart, length - runStart, out + written);
    VornLog::FastDebugExitItem(this, function, VornLog::isActive(VornLog::DebugExit)) << written
                                                                                      << VornLog::FastItem::end;
    return written;
}

// With 2 bytes per character, "AB<0x0D>C" takes 4 + 1 + 2 = 7 bytes when the markup is flagged as
// holding mnemonics. Without the flag its 9 units count as ordinary text, 18 bytes.
int32_t NXDHexMnemonicConverter::calculateMarkupLength(const MarkupString& markup, int32_t bytesPerChar) const
{
    static const char* const function = "NXDHexMnemonicConverter::calculateMarkupLength";
    VornLog::FastDebugEntryItem(this, function, VornLog::isActive(VornLog::DebugEntry)) << VornLog::FastItem::end;
    const VornWstring& text = markup.getValue();
    const unsigned int length = text.length();
    int32_t result = 0;
    const bool hex = markup.containsHexValue();
    if (iConverter->isStatefulEbcdic()) {
        // Counted per run of ordinary units, as convertMarkupStringToHex
        // writes them.
        int64_t bytes = 0;
        unsigned int runStart = 0;
        // The loop also runs at p == length, where no mnemonic can start, so that the last run is
        // counted before the break.
        for (unsigned int p = 0; p <= length;) {
            const bool mnemonic = hex && mnemonicAt(text.c_str(), length, p);
            if (p < length && !mnemonic) {
                ++p;
                continue;
            }
            const unsigned int count = p - runStart;
            const int64_t run = statefulRunLength(text.c_str() + runStart, count);
            // A run that cannot be converted is estimated from its unit count, so one such run
            // does not spoil the count for the others.
            bytes += run >= 0 ? run : int64_t{count} * bytesPerChar;
            if (!mnemonic) break;
            bytes += 1;
            p += kMnemonicLength;
            runStart = p;
        }
        // The sum is kept in 64 bits and capped here, so a very long text gives the largest 32-bit
        // value instead of wrapping.
        result = static_cast<int32_t>(std::min<int64_t>(bytes, std::numeric_limits<int32_t>::max()));
    } else if (!hex) {
        result = static_cast<int32_t>(length) * bytesPerChar;
    } else {
        for (unsigned int p = 0; p < length;) {
            if (mnemonicAt(text.c_str(), length, p)) {
                result += 1;
                p += kMnemonicLength;
            } else {
                result += bytesPerChar;
                ++p;
            }
        }
    }
    VornLog::FastDebugExitItem(this, function, VornLog::isActive(VornLog::DebugExit)) << result
                                                                                      << VornLog::FastItem::end;
    return result;
}
