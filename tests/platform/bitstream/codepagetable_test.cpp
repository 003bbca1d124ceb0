// The Unicode CCSIDs and the stateful code pages through every path that
// reads or writes text: the code-page converter, the text buffers read as a
// whole range and character by character, and the data converter's pads.
#include "bitstreammessages.h"
#include "bytebuffers.h"
#include "ccsidoverrides.h"
#include "datacnv.h"
#include "textbufferreader.h"
#include "vornexception.h"
#include "wtext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every character of the input read one by one: the text and where each
// character starts.
struct OneByOne {
    VornWstring text;
    std::vector<int32_t> offsets;
    int32_t end = 0;
};

OneByOne readOneByOne(TextBufferReader& reader)
{
    OneByOne read;
    unsigned short unit = 0;
    int length = 0;
    read.offsets.push_back(reader.iOffset);
    while (reader.getCharacter(&unit, true, &length, -1)) {
        read.text.appendInternal(&unit, 1, 0);
        read.offsets.push_back(reader.iOffset);
    }
    read.offsets.pop_back();
    read.end = reader.iOffset;
    return read;
}

// "A" + U+00E9 + U+1F600 in each Unicode CCSID under each message byte order.
struct TableCase {
    int32_t ccsid;
    int32_t order;  // 1 little, 2 big endian
    const char* bytes;
};
const TableCase TABLE_CASES[] = {
    {1200, 1, "41 00 E9 00 3D D8 00 DE"}, {1200, 2, "00 41 00 E9 D8 3D DE 00"},
    {1201, 1, "00 41 00 E9 D8 3D DE 00"}, {1201, 2, "00 41 00 E9 D8 3D DE 00"},
    {1202, 1, "41 00 E9 00 3D D8 00 DE"}, {1202, 2, "41 00 E9 00 3D D8 00 DE"},
    {1203, 2, "41 00 E9 00 3D D8 00 DE"},
    {1204, 1, "41 00 E9 00 3D D8 00 DE"}, {1204, 2, "00 41 00 E9 D8 3D DE 00"},
    {13488, 1, "41 00 E9 00 3D D8 00 DE"}, {17584, 2, "00 41 00 E9 D8 3D DE 00"},
    {1208, 1, "41 C3 A9 F0 9F 98 80"}, {1209, 2, "41 C3 A9 F0 9F 98 80"},
    {1232, 1, "41 00 00 00 E9 00 00 00 00 F6 01 00"}, {1232, 2, "00 00 00 41 00 00 00 E9 00 01 F6 00"},
    {1233, 1, "00 00 00 41 00 00 00 E9 00 01 F6 00"}, {1234, 2, "41 00 00 00 E9 00 00 00 00 F6 01 00"},
    {1235, 2, "41 00 00 00 E9 00 00 00 00 F6 01 00"},
    {1236, 1, "41 00 00 00 E9 00 00 00 00 F6 01 00"}, {1236, 2, "00 00 00 41 00 00 00 E9 00 01 F6 00"},
};

TEST(CodePageTable, EveryUnicodeCcsidReadsAndWritesInItsByteOrder)
{
    const VornWstring text = W(L"A\u00e9\U0001F600");
    for (const TableCase& c : TABLE_CASES) {
        SCOPED_TRACE(std::to_string(c.ccsid) + (c.order == 1 ? " little" : " big"));
        ASSERT_TRUE(CPUnicodeConverter::IsUnicode(c.ccsid));

        ByteOutput out;
        TextBufferWriter writer(&out, c.ccsid, c.order);
        writer.appendStr(text.c_str(), static_cast<int32_t>(text.length()));
        EXPECT_EQ(c.bytes, hex(out.data));

        ByteInput input(fromHex(c.bytes));
        TextBufferReader reader(&input, c.ccsid, c.order);
        VornWstring whole;
        ASSERT_TRUE(reader.getPWFString(whole, 0, input.getLength(), false));
        EXPECT_EQ(U8(text), U8(whole));
        reader.iOffset = 0;
        OneByOne read = readOneByOne(reader);
        EXPECT_EQ(U8(text), U8(read.text));
        EXPECT_EQ(input.getLength(), read.end);
    }
}

// The data converter's pad characters land in the byte order of the text
// around them, which the text buffers write.
TEST(CodePageTable, DataConverterPadsMatchTheTextBuffers)
{
    for (const UnicodeCodePage& cp : UNICODE_CODE_PAGES) {
        for (EEndian order : {ENDIAN_LITTLE, ENDIAN_BIG}) {
            SCOPED_TRACE(std::to_string(cp.ccsid) + (order == ENDIAN_LITTLE ? " little" : " big"));
            DataCnv cnv(cp.ccsid, order, FLOAT_IEEE, 53, nullptr, false, nullptr, 0, true, 12, false,
                        MSG_STANDARD_NONE, nullptr);
            const int width = cp.form == UnicodeCodePage::UTF8 ? 1 : cp.form == UnicodeCodePage::UTF16 ? 2 : 4;
            Bytes padded(static_cast<size_t>(width));
            cnv.PadData(padded.data(), width, 0, JUST_LEFT, '*', true);

            ByteOutput out;
            TextBufferWriter writer(&out, cp.ccsid, order);
            const unsigned short star = '*';
            writer.appendStr(&star, 1);
            EXPECT_EQ(hex(out.data), hex(padded));
        }
    }
}

// A character outside the BMP stays readable at the midpoint the reader
// reported for it, whatever was read in between.
TEST(CodePageTable, TheMiddleOfACharacterOutsideTheBmpStaysReadable)
{
    struct Case {
        int32_t ccsid;
        const char* smile;  // U+1F600
        const char* a;      // "A"
        int half;           // bytes of each surrogate
    };
    const Case cases[] = {
        {1208, "F0 9F 98 80", "41", 2},
        {1200, "D8 3D DE 00", "00 41", 2},
        {1232, "00 01 F6 00", "00 00 00 41", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ccsid);
        // Two characters outside the BMP, then far more text than one
        // decoded run takes, then a third.
        std::string hexText = std::string(c.smile) + " " + c.smile;
        for (int i = 0; i < 300; ++i) hexText += std::string(" ") + c.a;
        hexText += std::string(" ") + c.smile;
        ByteInput input(fromHex(hexText));
        TextBufferReader reader(&input, c.ccsid, 2);
        const int32_t far = input.getLength() - 2 * c.half;
        struct Step {
            int32_t offset;
            unsigned short unit;
        };
        const Step steps[] = {{0, 0xD83D}, {2 * c.half, 0xD83D}, {c.half, 0xDE00},
                              {far, 0xD83D}, {c.half, 0xDE00}, {3 * c.half, 0xDE00}};
        for (const Step& s : steps) {
            SCOPED_TRACE(s.offset);
            unsigned short unit = 0;
            int length = 0;
            ASSERT_TRUE(reader.getCharacter(&unit, false, &length, s.offset));
            EXPECT_EQ(s.unit, unit);
            EXPECT_EQ(c.half, length);
        }
    }
}

// The bytes C1 0E 45 62 45 66 48 E7 0F C2: "A", shift-out, three double-byte
// characters, shift-in, "B". A shift byte belongs to the character before it.
TEST(CodePageTable, StatefulCodePagesKeepTheirShiftStateWhileReading)
{
    const Bytes bytes = fromHex("C1 0E 45 62 45 66 48 E7 0F C2");
    const VornWstring text = W(L"A\u65e5\u672c\u8a9eB");
    const std::vector<int32_t> offsets = {0, 2, 4, 6, 9};
    for (int32_t ccsid : {930, 939, 1390, 1399}) {
        SCOPED_TRACE(ccsid);
        CPUnicodeConverter converter(ccsid, 2);
        EXPECT_TRUE(converter.isStatefulEbcdic());

        // Whole range: the converter's run and the reader's text.
        CPUnicodeConverter::DecodedRun run;
        converter.decodeRun(bytes.data(), static_cast<int32_t>(bytes.size()), false, true, run);
        EXPECT_EQ(CPUnicodeConverter::DecodedRun::COMPLETE, run.stop);
        EXPECT_EQ(U8(text), U8(VornWstring().assignInternal(run.units.data(),
                                                            static_cast<unsigned int>(run.units.size()), 0)));
        EXPECT_EQ(offsets, run.offsets);
        ByteInput input(bytes);
        TextBufferReader reader(&input, ccsid, 2);
        VornWstring whole;
        ASSERT_TRUE(reader.getPWFString(whole, 0, 10, false));
        EXPECT_EQ(U8(text), U8(whole));

        // One by one: the same characters at the same offsets.
        reader.iOffset = 0;
        OneByOne read = readOneByOne(reader);
        EXPECT_EQ(U8(text), U8(read.text));
        EXPECT_EQ(offsets, read.offsets);
        EXPECT_EQ(10, read.end);

        // Starting inside the double-byte text, as a whole and one by one.
        TextBufferReader fresh(&input, ccsid, 2);
        ASSERT_TRUE(fresh.getPWFString(whole, 4, 9, false));
        EXPECT_EQ(u8"\u672c\u8a9e", U8(whole));
        fresh.iOffset = 4;
        read = readOneByOne(fresh);
        EXPECT_EQ(u8"\u672c\u8a9eB", U8(read.text));
        EXPECT_EQ((std::vector<int32_t>{4, 6, 9}), read.offsets);
        unsigned short unit = 0;
        int length = 0;
        ASSERT_TRUE(fresh.getCharacterCached(&unit, &length, 2));
        EXPECT_EQ(0x65E5, unit);
        EXPECT_EQ(2, length);
        VornWstring section;
        ASSERT_TRUE(fresh.getPWFStringSection(section, 2, false, 2));
        EXPECT_EQ(u8"\u65e5\u672c", U8(section));
        EXPECT_EQ(6, fresh.iOffset);
    }
}

// Text far longer than one decoded run, with shift bytes on either side of
// where runs end, reads one by one as it reads whole.
TEST(CodePageTable, LongStatefulTextReadsAlikeAcrossRuns)
{
    VornWstring text;
    for (int i = 0; i < 400; ++i) text.appendInternal(W(i % 7 == 0 ? L"A\u65e5" : L"\u672c").c_str(), i % 7 == 0 ? 2 : 1, 0);
    CPUnicodeConverter converter(930, 2);
    Bytes bytes(static_cast<size_t>(converter.getMaxBytesForString(static_cast<int32_t>(text.length()))));
    int32_t n = converter.fromUnicodeToLocal(reinterpret_cast<char*>(bytes.data()), static_cast<int32_t>(bytes.size()),
                                             text.c_str(), static_cast<int32_t>(text.length()));
    bytes.resize(static_cast<size_t>(n));
    ASSERT_GT(n, 700);
    CPUnicodeConverter::DecodedRun run;
    converter.decodeRun(bytes.data(), n, false, true, run);
    ByteInput input(bytes);
    TextBufferReader reader(&input, 930, 2);
    OneByOne read = readOneByOne(reader);
    EXPECT_EQ(U8(text), U8(read.text));
    EXPECT_EQ(run.offsets, read.offsets);
    EXPECT_EQ(n, read.end);
}

TEST(CodePageTable, StatefulCodePagesWriteShiftBytesAroundDoubleByteText)
{
    struct Case {
        const wchar_t* text;
        const char* bytes;
    };
    const Case cases[] = {
        {L"\u65e5", "0E 45 62 0F"},
        {L"A\u65e5\u672c\u8a9eB", "C1 0E 45 62 45 66 48 E7 0F C2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const VornWstring text = W(c.text);
        ByteOutput out;
        TextBufferWriter writer(&out, 930, 2);
        writer.appendStr(text.c_str(), static_cast<int32_t>(text.length()));
        EXPECT_EQ(c.bytes, hex(out.data));
        // And over the same number of bytes already written.
        writer.writeStr(text.c_str(), static_cast<int32_t>(text.length()), 0);
        EXPECT_EQ(c.bytes, hex(out.data));
    }
    CPUnicodeConverter converter(930, 2);
    EXPECT_EQ(33, converter.getMaxBytesForString(1)) << "ICU's bound, shift bytes included";
    EXPECT_EQ(0, converter.getMaxBytesForString(0));
}

// Where decoding stops, and what a reader makes of it: a cut-off character is
// the end of the data, unmappable bytes throw when they are reached.
TEST(CodePageTable, RunsStopAtCutOffAndUnmappableCharacters)
{
    struct Case {
        int32_t ccsid;
        const char* bytes;
        bool final;
        CPUnicodeConverter::DecodedRun::Stop stop;
        int32_t end;
        size_t units;
    };
    const Case cases[] = {
        {1208, "41 42 E2 82", true, CPUnicodeConverter::DecodedRun::TRUNCATED, 2, 2},
        {1208, "41 FF 42", true, CPUnicodeConverter::DecodedRun::INVALID, 1, 1},
        {1208, "41 42 43", false, CPUnicodeConverter::DecodedRun::COMPLETE, 2, 2},
        {1208, "41 F0 9F 98 80 42", false, CPUnicodeConverter::DecodedRun::COMPLETE, 5, 3},
        {930, "C1 0E 45 62 0F", true, CPUnicodeConverter::DecodedRun::COMPLETE, 5, 2},
        {930, "C1 0E 45", true, CPUnicodeConverter::DecodedRun::TRUNCATED, 2, 1},
    };
    // A run kept from case to case, as a reader keeps it, ends up as a new one.
    CPUnicodeConverter::DecodedRun kept;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ccsid) + ": " + c.bytes);
        const Bytes bytes = fromHex(c.bytes);
        CPUnicodeConverter converter(c.ccsid, 2);
        CPUnicodeConverter::DecodedRun run;
        converter.decodeRun(bytes.data(), static_cast<int32_t>(bytes.size()), false, c.final, run);
        EXPECT_EQ(c.stop, run.stop);
        EXPECT_EQ(c.end, run.end);
        EXPECT_EQ(c.units, run.units.size());
        EXPECT_EQ(run.units.size(), run.offsets.size());
        converter.decodeRun(bytes.data(), static_cast<int32_t>(bytes.size()), false, c.final, kept);
        EXPECT_EQ(run.stop, kept.stop);
        EXPECT_EQ(run.end, kept.end);
        EXPECT_EQ(run.units, kept.units);
        EXPECT_EQ(run.offsets, kept.offsets);
    }

    ByteInput cut(fromHex("41 42 E2 82"));
    TextBufferReader reader(&cut, 1208, 2);
    EXPECT_EQ("AB", U8(readOneByOne(reader).text));
    EXPECT_EQ(2, reader.iOffset);
    ByteInput bad(fromHex("41 FF 42"));
    TextBufferReader badReader(&bad, 1208, 2);
    unsigned short unit = 0;
    ASSERT_TRUE(badReader.getCharacter(&unit, true, nullptr, -1));
    try {
        badReader.getCharacter(&unit, true, nullptr, -1);
        FAIL() << "no exception";
    } catch (const VornConversionException& e) {
        EXPECT_EQ(CP_CONV_INVALID_BYTES, e.messageNumber());
        EXPECT_EQ((std::vector<std::string>{"Invalid data for code page", "1208", "1"}), e.insertTexts());
    }
    EXPECT_EQ(1, badReader.iOffset);
    ASSERT_TRUE(badReader.getCharacter(&unit, false, nullptr, 2));
    EXPECT_EQ('B', unit);
}

}  // namespace
