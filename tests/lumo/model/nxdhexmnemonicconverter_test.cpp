/*
 * Checks the conversion of markup text to bytes, where a mnemonic such as <0x0D> gives one raw
 * byte and the text around it goes through a code page. The length calculation is checked
 * separately with flags that say whether mnemonics count as one byte or as plain text. The last
 * test covers the trace records written under the owner's log name.
 */
#include "nxdhexmnemonicconverter.h"

#include "cpunicodeconverter.h"
#include "recordcapture.h"
#include "wtext.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

Bytes convert(int32_t ccsid, const wchar_t* text)
{
    CPUnicodeConverter codePage(ccsid, CPUnicodeConverter::BIG_ENDIAN_ORDER);
    NXDHexMnemonicConverter converter(nullptr, &codePage);
    VornWstring markup = W(text);
    // The buffer holds the converter's own upper limit plus one guard byte, all filled with 0xEE.
    // The byte right after the returned count must still be 0xEE, which shows both that the count
    // is right and that the limit was large enough.
    Bytes out(static_cast<size_t>(converter.getMaxMarkupBytes(markup)) + 1, 0xEE);
    int32_t n = converter.convertMarkupStringToHex(markup, out.data());
    EXPECT_LE(static_cast<size_t>(n), out.size() - 1);
    EXPECT_EQ(out[static_cast<size_t>(n)], 0xEE) << "wrote past its count";
    out.resize(static_cast<size_t>(n));
    return out;
}

}  // namespace

TEST(NXDHexMnemonicConverterTest, ConvertsMnemonicsToBytesAndTextThroughTheCodePage)
{
    struct Case {
        int32_t ccsid;
        const wchar_t* text;
        Bytes bytes;
    };
    // A mnemonic needs a lower-case x and a closing bracket, otherwise its characters are
    // converted as text. A digit that is not hexadecimal counts as zero, so <0xG1> gives 0x01. In
    // 1200 each text character takes two bytes but a mnemonic still takes one: A<0x0D>B gives 00
    // 41, 0D, 00 42.
    const Case cases[] = {
        {819, L"<0x0D><0x0A>", {0x0D, 0x0A}},
        {819, L"<0x1d>", {0x1D}},
        {819, L"<0x1D>", {0x1D}},
        {819, L"AB<0x00>", {0x41, 0x42, 0x00}},
        {819, L"<0x4", {0x3C, 0x30, 0x78, 0x34}},
        {819, L"<0xG1>", {0x01}},
        {819, L"<0X41>", {0x3C, 0x30, 0x58, 0x34, 0x31, 0x3E}},
        {819, L"", {}},
        {1200, L"A<0x0D>B", {0x00, 0x41, 0x0D, 0x00, 0x42}},
        {500, L"A<0x25>", {0xC1, 0x25}},
        // Each run of text between shift bytes of its own: more bytes than
        // the code page's most per character for one character.
        {939, L"\u3001<0x25>", {0x0E, 0x43, 0x44, 0x0F, 0x25}},
        {939, L"A\u3001<0x25>\u3001", {0xC1, 0x0E, 0x43, 0x44, 0x0F, 0x25, 0x0E, 0x43, 0x44, 0x0F}},
    };
    for (const Case& c : cases) EXPECT_EQ(convert(c.ccsid, c.text), c.bytes) << U8(W(c.text)) << " in " << c.ccsid;
}

TEST(NXDHexMnemonicConverterTest, MarkupLengthCountsMnemonicsAsOneByte)
{
    CPUnicodeConverter codePage(819, CPUnicodeConverter::BIG_ENDIAN_ORDER);
    NXDHexMnemonicConverter converter(nullptr, &codePage);
    struct Case {
        const wchar_t* text;
        uint32_t flags;
        int32_t bytesPerChar;
        int32_t length;
    };
    // With flag 1, AB<0x00> at two bytes per character is 2 * 2 + 1 = 5. With flag 0 the mnemonic
    // is six ordinary characters, so <0x0D> counts 6.
    const Case cases[] = {
        {L"<0x0D><0x0A>", 1, 1, 2}, {L"<0x0D><0x0A>", 1, 2, 2}, {L"<0x0D><0x0A>", 1, 4, 2},
        {L"AB<0x00>", 1, 1, 3},     {L"AB<0x00>", 1, 2, 5},     {L"<0x4", 1, 1, 4},
        {L"a,b", 0, 2, 6},          {L"<0x0D>", 0, 1, 6},       {L"", 0, 2, 0},
        {L"", 1, 2, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(converter.calculateMarkupLength(MarkupString(W(c.text), c.flags, -1), c.bytesPerChar), c.length)
            << U8(W(c.text)) << " flags " << c.flags << " x" << c.bytesPerChar;
}

TEST(NXDHexMnemonicConverterTest, MarkupLengthInAStatefulCodePageCountsItsRealBytes)
{
    // Shift bytes included, whatever the bytes per character given, but
    // for text the code page cannot hold.
    CPUnicodeConverter codePage(939, CPUnicodeConverter::BIG_ENDIAN_ORDER);
    NXDHexMnemonicConverter converter(nullptr, &codePage);
    // One double-byte character costs 4 bytes: shift-out, two bytes, shift-in. A and B around it
    // add one each, giving 6. The last character with a length of 6 is not in the code page, so it
    // falls back to two UTF-16 units times the three bytes per character passed below.
    struct Case {
        const wchar_t* text;
        uint32_t flags;
        int32_t length;
    } cases[] = {
        {L"\u3001", 0, 4},        {L"A\u3001B", 0, 6}, {L"AB", 0, 2},
        {L"\u3001<0x25>", 1, 5},  {L"<0x25>", 1, 1},    {L"<0x25>", 0, 6},
        {L"\U0001F600", 0, 6},    {L"", 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(converter.calculateMarkupLength(MarkupString(W(c.text), c.flags, -1), 3), c.length)
            << U8(W(c.text)) << " flags " << c.flags;
}

TEST(NXDHexMnemonicConverterTest, TracesUnderItsOwnerAtDebugLevel)
{
    VornNamedLogSource owner(W(L"Flow"), W(L"node"), W(L"label"));
    CPUnicodeConverter codePage(819, CPUnicodeConverter::BIG_ENDIAN_ORDER);
    NXDHexMnemonicConverter converter(&owner, &codePage);
    unsigned char out[8];
    {
        // Capture level 3 must stay empty, since the trace is written at level 4. The block ends
        // this capture before the next one starts.
        RecordCapture quiet(3);
        converter.convertMarkupStringToHex(W(L"<0x0D>"), out);
        EXPECT_TRUE(quiet.records().empty());
    }
    RecordCapture capture(4);
    converter.convertMarkupStringToHex(W(L"<0x0D>"), out);
    ASSERT_EQ(capture.records().size(), 2u);
    // The entry record carries the markup text and the exit record the number of bytes written.
    // The log name comes from the owner's second argument.
    EXPECT_EQ(RecordCapture::line(capture.records()[0]),
              "debug-entry NXDHexMnemonicConverter::convertMarkupStringToHex | <0x0D>");
    EXPECT_EQ(RecordCapture::line(capture.records()[1]), "debug-exit NXDHexMnemonicConverter::convertMarkupStringToHex | 1");
    EXPECT_EQ(capture.records()[0].logName, "node");
}
