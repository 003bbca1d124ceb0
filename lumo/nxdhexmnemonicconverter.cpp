/*
 * Scans markup text for hexadecimal mnemonics and treats the units between them as runs.
 * Conversion sends each run through the code-page converter and writes each mnemonic as one raw
 * byte, in text order. The length calculation uses the same mnemonic test, so both split flagged
 * markup at the same places.
 */
#include "nxdhexmnemonicconverter.h"

#include "cpunicodeconverter.h"

namespace {

const unsigned int kMnemonicLength = 6;  // "<0x" + two digits + ">"

// Whether a hexadecimal mnemonic starts at p: "<0x" with room for all six units.
bool mnemonicAt(const unsigned short* units, unsigned int length, unsigned int p)
{
    // The length test comes first, so the units read after it lie within the text.
    return p + kMnemonicLength <= length && units[p] == '<' && units[p + 1] == '0' && units[p + 2] == 'x';
}

unsigned int digitValue(unsigned short u)
{
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    // A unit that is no hexadecimal digit counts as 0, as mnemonicAt tests only the prefix and the
    // room.
    return 0;
}

}  // namespace

NXDHexMnemonicConverter::NXDHexMnemonicConverter(const VornNamedLogSource* owner, CPUnicodeConverter* converter)
    : VornOwnedLogSource(owner), iConverter(converter)
{
}

int32_t NXDHexMnemonicConverter::convertRun(const unsigned short* units, unsigned int count, unsigned char* out) const
{
    if (count == 0) return 0;
    // The limit covers this run alone; the caller's buffer must have room for it after the bytes
    // already written.
    const int32_t capacity = static_cast<int32_t>(count) * iConverter->getMaxBytesPerChar();
    return iConverter->fromUnicodeToLocal(reinterpret_cast<char*>(out), capacity, units, static_cast<int32_t>(count));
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
        // The pending run goes out before the mnemonic's byte to keep the text order; it is empty
        // when two mnemonics adjoin.
        written += convertRun(units + runStart, p - runStart, out + written);
        // "<0x1F>" gives (1 << 4) + 15 = 31, written without passing through the code page.
        const unsigned int byte = ((digitValue(units[p + 3]) << 4) + digitValue(units[p + 4])) & 0xFF;
        out[written++] = static_cast<unsigned char>(byte);
        p += kMnemonicLength;
        runStart = p;
    }
    // The tail after the last mnemonic, or the whole text if there was none. For "A<0x1F>B",
    // runStart is 7 and one unit remains.
    written += convertRun(units + runStart, length - runStart, out + written);
    VornLog::FastDebugExitItem(this, function, VornLog::isActive(VornLog::DebugExit)) << written
                                                                                      << VornLog::FastItem::end;
    return written;
}

int32_t NXDHexMnemonicConverter::calculateMarkupLength(const MarkupString& markup, int32_t bytesPerChar) const
{
    static const char* const function = "NXDHexMnemonicConverter::calculateMarkupLength";
    VornLog::FastDebugEntryItem(this, function, VornLog::isActive(VornLog::DebugEntry)) << VornLog::FastItem::end;
    const VornWstring& text = markup.getValue();
    const unsigned int length = text.length();
    int32_t result = 0;
    // Without the flag the text is not scanned: at 2 bytes per character "<0x1F>" counts 12, with
    // the flag 1.
    if (!markup.containsHexValue()) {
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
