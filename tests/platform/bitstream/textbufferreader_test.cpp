/*
 * Reads text out of in-memory byte inputs in many code pages and checks the UTF-16 units, their
 * byte lengths and the resulting position. Sequential reads, byte ranges and character sections
 * share one current offset, iOffset, which a success moves and a refusal or an exception leaves
 * alone; -1 as an offset stands for that position. Cached lookups go through ten slots instead and
 * do not move it. The spawnable reader adds nested end limits that reads, cached lookups and moves
 * must all obey. Later tests hand a workspace, a new input or a converter to a reader and compare
 * it with one that has its own.
 */
#include "bitstreammessages.h"
#include "bytebuffers.h"
#include "textbufferreader.h"
#include "vornexception.h"
#include "wtext.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The middle unit lies outside ASCII, so a code page that gets just the ASCII characters right
// does not pass.
const VornWstring TEXT = W(L"A\u00e91");

// The length comes from the value rather than from a terminator, so null characters inside the
// text survive: the "41 00 00" case below expects a string of 3 characters.
std::string textOf(const PWFData& value)
{
    return U8(VornWstring().assignInternal(value.getStringValue(), static_cast<unsigned int>(value.getStringLength()), 0));
}

TEST(TextBufferReader, ReadsCharactersWithTheirByteLengths)
{
    for (const CodePageCase& c : TEXT_CASES) {
        // Packs both settings into one number for the failure message: code page 1200 with byte
        // order 2 is reported as 12002.
        SCOPED_TRACE(c.ccsid * 10 + c.byteOrder);
        ByteInput input(fromHex(c.bytes));
        TextBufferReader reader(&input, c.ccsid, c.byteOrder);
        // A successful read moves iOffset by the length it reports. With a width of 2 the three
        // reads leave it at 2, 4 and 6.
        for (unsigned int i = 0; i < TEXT.length(); ++i) {
            unsigned short unit = 0;
            int length = 0;
            ASSERT_TRUE(reader.getCharacter(&unit, true, &length, -1));
            EXPECT_EQ(TEXT.c_str()[i], unit);
            EXPECT_EQ(c.width, length);
            EXPECT_EQ(static_cast<int32_t>(i + 1) * c.width, reader.iOffset);
        }
        // Preset to values no read here produces: at the end of the data the call must return
        // false and write to neither output.
        unsigned short unit = 7;
        int length = 7;
        EXPECT_FALSE(reader.getCharacter(&unit, true, &length, -1));
        EXPECT_EQ(7, unit);
        EXPECT_EQ(7, length);

        // The text of a byte range, and character sections.
        VornWstring text;
        // The range is in bytes, start included and end excluded. With a width of 2, bytes 2 to 6
        // hold the last two characters.
        ASSERT_TRUE(reader.getPWFString(text, c.width, 3 * c.width, false));
        EXPECT_EQ(u8"\u00e91", U8(text));
        EXPECT_EQ(3 * c.width, reader.iOffset);
        // Sections count characters, not bytes, and start at the offset in the last argument. Two
        // characters from offset 0 leave iOffset at 2 * width, wherever it stood before.
        ASSERT_TRUE(reader.getPWFStringSection(text, 2, true, 0));
        EXPECT_EQ(u8"A\u00e9", U8(text));
        EXPECT_EQ(2 * c.width, reader.iOffset);
        // From the current position just one of the two requested characters is left, so the
        // section is refused as a whole: no partial text is accepted and iOffset stays.
        EXPECT_FALSE(reader.getPWFStringSection(text, 2, true, -1));
        EXPECT_EQ(2 * c.width, reader.iOffset);
    }
}

// UTF-8 has characters of different widths; a character outside the BMP is
// read as its two surrogates, each taking half of its bytes.
TEST(TextBufferReader, VariableWidthAndSupplementaryCharacters)
{
    struct Case {
        int32_t ccsid, byteOrder;
        const char* bytes;
        std::vector<int> lengths;
    };
    // The lengths add up to the input size. In UTF-8, U+1F600 takes F0 9F 98 80, reported as 2 +
    // 2, so the total is 1 + 2 + 2 + 2 + 1 = 8 bytes. In the 1234 case the same character takes
    // one 4-byte group, again split 2 + 2. Code page 1234 is little-endian here although the byte
    // order given is 2, the order that makes 1200 big-endian.
    const Case cases[] = {
        {1208, 2, "41 C3 A9 F0 9F 98 80 31", {1, 2, 2, 2, 1}},
        {1200, 2, "00 41 00 E9 D8 3D DE 00 00 31", {2, 2, 2, 2, 2}},
        {1234, 2, "41 00 00 00 E9 00 00 00 00 F6 01 00 31 00 00 00", {4, 4, 2, 2, 4}},
    };
    const VornWstring expected = W(L"A\u00e9\U0001F600" L"1");
    // Four characters but five UTF-16 units, since U+1F600 becomes a surrogate pair. The counts
    // below are counts of units.
    ASSERT_EQ(5u, expected.length());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ccsid);
        ByteInput input(fromHex(c.bytes));
        TextBufferReader reader(&input, c.ccsid, c.byteOrder);
        std::vector<int> lengths;
        VornWstring read;
        unsigned short unit = 0;
        int length = 0;
        while (reader.getCharacter(&unit, true, &length, -1)) {
            read.appendInternal(&unit, 1, 0);
            lengths.push_back(length);
        }
        EXPECT_EQ(U8(expected), U8(read));
        EXPECT_EQ(c.lengths, lengths);
        EXPECT_EQ(input.getLength(), reader.iOffset);

        VornWstring text;
        ASSERT_TRUE(reader.getPWFStringSection(text, 4, false, 0));
        EXPECT_EQ(U8(expected.substr(0, 4)), U8(text));
        ASSERT_TRUE(reader.getPWFString(text, 0, input.getLength(), false));
        EXPECT_EQ(U8(expected), U8(text));
        // moveOffsetChars counts from the current offset, which the full range just read left at
        // the end.
        reader.iOffset = 0;
        // Three units end after the first surrogate, so the offset comes to rest inside a
        // character: 1 + 2 + 2 = 5 in the UTF-8 case. Two units remain from there, and the second
        // move by three is refused without moving at all.
        ASSERT_TRUE(reader.moveOffsetChars(3));
        EXPECT_EQ(c.lengths[0] + c.lengths[1] + c.lengths[2], reader.iOffset);
        EXPECT_FALSE(reader.moveOffsetChars(3));
        EXPECT_EQ(c.lengths[0] + c.lengths[1] + c.lengths[2], reader.iOffset);
    }
}

// A count of -1 reads up to a null character, which is consumed but left out of the text. With a
// count given, the section covers that many characters whether or not a null cuts its text short.
TEST(TextBufferReader, SectionsUpToAndAroundNullCharacters)
{
    struct Case {
        int32_t ccsid;
        const char* bytes;
        int32_t count;
        bool stopAtNull;
        bool result;
        // A std::string rather than a char pointer, because one expected text contains null
        // characters.
        std::string text;
        int32_t offset;
    };
    // For "41 42 00 43", a count of -1 gives "AB" and offset 3, past the null, whatever stopAtNull
    // says. A count of 4 with stopAtNull gives "AB" too, but offset 4. Without a null in the data,
    // -1 fails and the offset stays 0. In code page 1200 a null is two zero bytes, so the single
    // zero byte in "00 41" ends nothing and the offset after "A" and its null is 4.
    const Case cases[] = {
        {819, "41 42 00 43", -1, true, true, "AB", 3},
        {819, "41 42 00 43", -1, false, true, "AB", 3},
        {819, "41 42 43", -1, true, false, "", 0},
        {819, "41 42 00 43", 4, true, true, "AB", 4},
        {819, "41 00 00", 3, false, true, std::string("A\0\0", 3), 3},
        {1200, "00 41 00 00 00 42", -1, true, true, "A", 4},
        {37, "C1 C2 00", -1, true, true, "AB", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bytes) + " " + std::to_string(c.count));
        ByteInput input(fromHex(c.bytes));
        TextBufferReader reader(&input, c.ccsid, 2);
        PWFData value;
        EXPECT_EQ(c.result, reader.getStringSection(value, c.count, c.stopAtNull, -1));
        EXPECT_EQ(c.offset, reader.iOffset);
        if (c.result) {
            EXPECT_EQ(LT_STRING, value.getDataLogicalType());
            EXPECT_EQ(c.text, textOf(value));
        } else {
            EXPECT_TRUE(value.isNothing());
        }
    }
}

// Valid ranges satisfy 0 <= start <= end <= length. A refused one changes neither the text passed
// in nor the offset.
TEST(TextBufferReader, ByteRangesOutsideTheDataAreRefused)
{
    ByteInput input(fromHex("41 42 43 44"));
    TextBufferReader reader(&input, 1252, 2);
    // Starting away from 0 makes an offset that was wrongly reset visible.
    reader.iOffset = 1;
    VornWstring text = W(L"kept");
    // In turn: an end past the 4 bytes, a start after the end, a negative start, and an empty
    // range that begins beyond the data.
    for (auto range : {std::pair<int32_t, int32_t>{0, 5}, {3, 2}, {-2, 1}, {5, 5}}) {
        EXPECT_FALSE(reader.getPWFString(text, range.first, range.second, false));
    }
    EXPECT_EQ("kept", U8(text));
    EXPECT_EQ(1, reader.iOffset);
    // An empty range exactly at the end is still inside the data. It succeeds and replaces the old
    // text with an empty one.
    ASSERT_TRUE(reader.getPWFString(text, 4, 4, false));
    EXPECT_EQ("", U8(text));
    // The output pointers may be null. Offset 4 is one past the last byte, and -7 shows that a
    // negative offset other than -1 is not taken as the current position.
    EXPECT_FALSE(reader.getCharacter(nullptr, false, nullptr, 4));
    EXPECT_FALSE(reader.getCharacter(nullptr, false, nullptr, -7));

    PWFData value = reader.getString(1, 3, false);
    EXPECT_EQ(LT_STRING, value.getDataLogicalType());
    EXPECT_EQ("BC", textOf(value));
    EXPECT_EQ(3, reader.iOffset);
    // getString returns the value itself and so has no flag for failure: a range that does not fit
    // throws. The insert texts carry the start, the end and the number of bytes there are, here 2,
    // 9 and 4.
    try {
        reader.getString(2, 9, false);
        FAIL();
    } catch (const VornRecoverableException& e) {
        EXPECT_EQ(CP_TXTBUF_INPUT_DATA_TOO_SHORT, e.messageNumber());
        EXPECT_EQ((std::vector<std::string>{"RUR Text Buffer Input Data Too Short", "2", "9", "4"}), e.insertTexts());
    }
}

TEST(TextBufferReader, UnmappableBytesThrow)
{
    // FF occurs nowhere in valid UTF-8. The bytes on either side are good, so a range or section
    // that takes in all three must fail on the middle one.
    ByteInput input(fromHex("41 FF 42"));
    TextBufferReader reader(&input, 1208, 2);
    VornWstring text;
    // The same bad byte is met by a single read at its own offset, by a byte range and by a
    // section. None of them may have moved iOffset by the time it throws.
    for (int form = 0; form < 3; ++form) {
        try {
            if (form == 0) reader.getCharacter(nullptr, true, nullptr, 1);
            if (form == 1) reader.getPWFString(text, 0, 3, false);
            if (form == 2) reader.getPWFStringSection(text, 3, false, 0);
            FAIL() << form;
        } catch (const VornConversionException& e) {
            EXPECT_EQ(CP_CONV_INVALID_BYTES, e.messageNumber());
        }
    }
    EXPECT_EQ(0, reader.iOffset);
}

// Offsets looked up in turn through the cache: the result, the unit, and
// whether the buffer was read (the character decoded) or not.
struct CacheStep {
    int32_t offset;
    bool result;
    char unit;
    bool decoded;
};

// Slots 0 to 9 are first filled with offsets 0 to 9, so the steps passed in start from a full
// cache. The traced index counts those ten too: the first given step is number 10.
void runCacheSteps(const std::vector<CacheStep>& steps)
{
    ByteInput input(fromHex("41 42 43 44 45 46 47 48 49 4A 4B 4C"));
    TextBufferReader reader(&input, 819, 2);
    std::vector<CacheStep> all;
    for (int32_t i = 0; i < 10; ++i) all.push_back({i, true, static_cast<char>('A' + i), true});  // slots 0 to 9
    all.insert(all.end(), steps.begin(), steps.end());
    for (size_t i = 0; i < all.size(); ++i) {
        const CacheStep& s = all[i];
        SCOPED_TRACE(i);
        // The input counts its reads. A lookup that leaves the counter unchanged was answered from
        // a slot or refused before the buffer was touched.
        int readsBefore = input.reads;
        // Steps that are refused expect '?' and -3 back, which proves that the outputs were not
        // written.
        unsigned short unit = '?';
        int length = -3;
        EXPECT_EQ(s.result, reader.getCharacterCached(&unit, &length, s.offset));
        EXPECT_EQ(static_cast<unsigned short>(s.unit), unit);
        EXPECT_EQ(s.result ? 1 : -3, length);
        EXPECT_EQ(s.decoded, input.reads > readsBefore);
    }
    EXPECT_EQ(0, reader.iOffset);
}

// Slots are searched in order while their offsets rise. A match, a free slot, or an offset not
// above the one before it stops the search, and a miss replaces that slot. After 10 and 11 the
// slots hold 10, 11, 2, 3 and so on up to 9, so slot 2 takes the misses that follow, and offsets
// still held in later slots are not reached.
TEST(TextBufferReader, CachedReadsFillTenSlotsThenReuseTheOldest)
{
    runCacheSteps({
        {0, true, 'A', false},   // slot 0
        {9, true, 'J', false},   // slot 9
        {10, true, 'K', true},   // no slot qualifies: slot 0
        {11, true, 'L', true},   // slot 1 ends the run (1 <= 10)
        {0, true, 'A', true},    // slot 2 ends the run (2 <= 11): 0 is read again
        {0, true, 'A', false},   // ... and found there now
        {5, true, 'F', true},    // slot 2 ends the run (0 <= 11), though 5 is in slot 5
        {10, true, 'K', false},  // slot 0
        {12, false, '?', false}, // past the end, refused without reading: slot 2 is freed
        {7, true, 'H', true},    // slot 2, free
        {7, true, 'H', false},
    });
}

// An equal offset ends the run just as a smaller one does. Once slots 0 and 1 both hold offset 1,
// the search stops at slot 1 and never gets as far as slot 7.
TEST(TextBufferReader, CachedReadsEndTheRunAtAnEqualOffset)
{
    runCacheSteps({
        {12, false, '?', false},  // no slot qualifies: slot 0, freed by the failure
        {1, true, 'B', true},     // slot 0, free (1 is also in slot 1)
        {7, true, 'H', true},     // slot 1 ends the run (1 <= 1), though 7 is in slot 7
        {7, true, 'H', false},    // slot 1
    });
}

TEST(TextBufferReader, CachedReadAtTheCurrentOffsetDoesNotMoveIt)
{
    ByteInput input(fromHex("00 41 00 42"));
    TextBufferReader reader(&input, 1201, 2);
    reader.iOffset = 2;
    unsigned short unit = 0;
    // An offset of -1 is resolved to 2 before it goes into the cache, which is why the lookup of 2
    // below needs no further read.
    ASSERT_TRUE(reader.getCharacterCached(&unit, nullptr, -1));
    EXPECT_EQ('B', unit);
    EXPECT_EQ(2, reader.iOffset);
    int reads = input.reads;
    ASSERT_TRUE(reader.getCharacterCached(&unit, nullptr, 2));
    EXPECT_EQ(reads, input.reads);
}

// A cached first surrogate is read again, so that its second half is known
// even after another character outside the BMP was read, and so that the
// whole character is checked against the end in force.
TEST(SpawnableTextBufferReader, CachedSurrogatesFollowTheirCharacter)
{
    ByteInput input(fromHex("F0 9F 98 80 F0 9F 98 81 41"));
    SpawnableTextBufferReader reader(&input, 1208, 2);
    struct Step {
        int32_t offset;
        bool result;
        unsigned short unit;
    };
    // Going back to offset 0 after offset 4 is the critical order: offset 2 must then give DE00,
    // the second half of the first character, and not DE01 from the one at offset 4.
    const Step steps[] = {{0, true, 0xD83D}, {4, true, 0xD83D}, {0, true, 0xD83D},
                          {2, true, 0xDE00}, {4, true, 0xD83D}, {6, true, 0xDE01}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.offset);
        unsigned short unit = 0;
        int length = 0;
        EXPECT_EQ(s.result, reader.getCharacterCached(&unit, &length, s.offset));
        EXPECT_EQ(s.unit, unit);
        EXPECT_EQ(2, length);
    }
    // The limit is 0 + 3, while the character at offset 0 runs to byte 4. Its first half, bytes 0
    // and 1, would fit and was looked up earlier, yet both kinds of read must refuse it.
    reader.spawnTextBufferReader(3);
    unsigned short unit = 0;
    EXPECT_FALSE(reader.getCharacterCached(&unit, nullptr, 0)) << "the character ends past the limit";
    EXPECT_FALSE(reader.getCharacter(&unit, false, nullptr, 0));
}

TEST(SpawnableTextBufferReader, SpawningLimitsAndUnspawningRestores)
{
    ByteInput input(fromHex("41 42 43 44 45 46 47 48"));
    SpawnableTextBufferReader reader(&input, 1252, 2);
    VornWstring text;
    unsigned short unit = 0;
    reader.iOffset = 2;
    ASSERT_TRUE(reader.getCharacterCached(&unit, nullptr, 5));  // cached before the limit
    // The limit is the current offset plus the length given, 2 + 3 = 5. Offset 5 is now outside,
    // even though its character is already cached.
    reader.spawnTextBufferReader(3);
    EXPECT_EQ(5, reader.getEndOffset());
    EXPECT_FALSE(reader.getCharacter(&unit, false, nullptr, 5));
    EXPECT_FALSE(reader.getCharacterCached(&unit, nullptr, 5));
    EXPECT_FALSE(reader.getPWFString(text, 2, 6, false));
    // Four characters from offset 2 would end at 6, past the limit of 5, so neither the move nor
    // the section below may take the part that fits.
    EXPECT_FALSE(reader.moveOffsetChars(4));
    EXPECT_FALSE(reader.getPWFStringSection(text, 4, false, -1));
    ASSERT_TRUE(reader.moveOffsetChars(1));

    // The limits stack: this one ends at 3 + 1 = 4, and closing it brings back 5, then 8.
    // Unspawning returns false once no limit is open.
    reader.spawnTextBufferReader(1);  // nested, from offset 3
    EXPECT_EQ(4, reader.getEndOffset());
    ASSERT_TRUE(reader.getPWFStringSection(text, 1, false, -1));
    EXPECT_EQ("D", U8(text));
    EXPECT_TRUE(reader.unspawnTextBufferReader());
    EXPECT_EQ(5, reader.getEndOffset());
    EXPECT_TRUE(reader.unspawnTextBufferReader());
    EXPECT_EQ(8, reader.getEndOffset());
    EXPECT_FALSE(reader.unspawnTextBufferReader());
    ASSERT_TRUE(reader.getCharacterCached(&unit, nullptr, 5));
    EXPECT_EQ('F', unit);

    // A limit beyond the data, or negative, stays within what is there.
    reader.iOffset = 6;
    reader.spawnTextBufferReader(100);
    EXPECT_EQ(8, reader.getEndOffset());
    // 6 - 4 would put the end before the current offset, so it is held at 6 and leaves nothing to
    // read. The spawn still counts as open and needs its own unspawn.
    reader.spawnTextBufferReader(-4);
    EXPECT_EQ(6, reader.getEndOffset());
    EXPECT_TRUE(reader.unspawnTextBufferReader());
    EXPECT_TRUE(reader.unspawnTextBufferReader());
    EXPECT_EQ(8, reader.getEndOffset());
}

// Reads the rest of the input unit by unit ("unit/length" each, or the
// number of the error that stops it), then the text of what was read.
void readRest(TextBufferReader& reader, std::vector<std::string>& read)
{
    unsigned short unit = 0;
    int length = 0;
    // Counts the units read before the end or the error, so the section below stays clear of a bad
    // byte. It starts at offset 0, so callers must pass a reader that stands there.
    int32_t units = 0;
    try {
        while (reader.getCharacter(&unit, true, &length, -1)) {
            read.push_back(std::to_string(unit) + "/" + std::to_string(length));
            ++units;
        }
    } catch (const VornConversionException& e) {
        read.push_back("throws " + std::to_string(e.messageNumber()));
    }
    VornWstring text;
    read.push_back(reader.getPWFStringSection(text, units, false, 0) ? U8(text) : "none");
}

// One workspace lent to reader after reader, as a parser lends it to every
// message's reader: each reads its own input as a reader of its own would,
// a shorter input after a longer one included, and room grown for one odd
// input is not kept once its reader is gone.
TEST(TextBufferReader, AWorkspaceServesReaderAfterReader)
{
    struct Case {
        int32_t ccsid;
        Bytes bytes;
    };
    const Case cases[] = {
        {1208, fromHex("41 C3 A9 F0 9F 98 80 31 32 33")},
        {1200, fromHex("00 41 00 E9 D8 3D DE 00 00 31")},
        {1208, fromHex("C3 A9")},
        {500, fromHex("C1 C2")},
        {1208, Bytes(100000, 'x')},
        {1208, fromHex("31 FF")},
    };
    // Declared outside the loop, so that what one reader leaves behind is what the next one finds.
    TextBufferReader::Workspace workspace;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ccsid);
        SCOPED_TRACE(c.bytes.size());
        ByteInput input(c.bytes);
        std::vector<std::string> lent, own;
        // With a null pointer the reader works without the lent workspace. The cast gives both
        // list items one type, which the braced list needs.
        for (TextBufferReader::Workspace* w : {&workspace, static_cast<TextBufferReader::Workspace*>(nullptr)}) {
            TextBufferReader reader(&input, c.ccsid, 2, nullptr, w);
            std::vector<std::string>& read = w ? lent : own;
            readRest(reader, read);
            read.push_back(std::to_string(reader.iOffset));
        }
        EXPECT_EQ(lent, own);
        // At the least one unit, the text and the final offset. Without this check two equally
        // empty results would pass as equal.
        EXPECT_GE(lent.size(), 3u);
    }
    // Capacity is compared rather than size, because a vector that is cleared keeps its memory.
    for (size_t room : {workspace.runUnits.capacity(), workspace.runIndex.capacity(),
                        workspace.decoded.units.capacity(), workspace.section.capacity()})
        EXPECT_LT(room, 100000u);
}

// A parser keeps one reader from message to message: reset to the next
// input, it reads as a new reader does, whatever the previous input left
// (a decoded run, cached characters, a second surrogate, an open spawn, an
// unmappable byte that threw).
TEST(SpawnableTextBufferReader, AResetReaderReadsTheNextInputAsANewOne)
{
    struct Case {
        int32_t ccsid;
        std::vector<Bytes> inputs;
    };
    const Case cases[] = {
        {1208,
         {fromHex("41 C3 A9 F0 9F 98 80 31 32"), fromHex("31 FF 32"), fromHex("F0 9F 98 81 42"), Bytes(100000, 'x'),
          fromHex("C3 A9")}},
        {1200, {fromHex("00 41 D8 3D DE 00 00 31"), fromHex("D8 3D DE 01 00 42 00 43")}},
        {500, {fromHex("C1 C2 C3 C4"), fromHex("F1")}},
    };
    // Reads in a fixed pattern, errors recorded as text, so two readers can be compared by one
    // vector. It expects a reader at offset 0 and leaves a spawn open in it.
    auto readAll = [](SpawnableTextBufferReader& reader) {
        std::vector<std::string> read;
        unsigned short unit = 0;
        int length = 0;
        // The order is not ascending, and some offsets fall inside a character: in the first UTF-8
        // input the four-byte character starts at 3, so 4 is in its middle. The outcome does not
        // matter as long as both readers agree on it.
        for (int32_t offset : {3, 1, 4}) {
            try {
                const bool cached = reader.getCharacterCached(&unit, &length, offset);
                read.push_back(cached ? std::to_string(unit) + "/" + std::to_string(length) : "none");
            } catch (const VornConversionException& e) {
                read.push_back("throws " + std::to_string(e.messageNumber()));
            }
        }
        readRest(reader, read);
        read.push_back(std::to_string(reader.iOffset) + " of " + std::to_string(reader.getEndOffset()));
        // Left open for the reset to close.
        reader.spawnTextBufferReader(2);
        return read;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ccsid);
        TextBufferReader::Workspace workspace;
        // Created before the reader that points to it, and therefore destroyed after it.
        std::unique_ptr<ByteInput> first(new ByteInput(c.inputs.front()));
        SpawnableTextBufferReader kept(first.get(), c.ccsid, 2, nullptr, &workspace);
        // The result is dropped. This call is here to leave cached characters, a moved offset and
        // an open spawn for the first reset to deal with.
        readAll(kept);
        for (size_t i = 1; i < c.inputs.size(); ++i) {
            SCOPED_TRACE(i);
            // This input ends with the loop pass while kept still points to it, so kept must be
            // reset before it reads again.
            ByteInput input(c.inputs[i]);
            kept.reset(&input);
            EXPECT_EQ(kept.getBuffer(), &input);
            int32_t available = -1;
            const unsigned char* bytes = kept.getBytes(available);
            ASSERT_NE(bytes, nullptr);
            EXPECT_EQ(Bytes(bytes, bytes + available), c.inputs[i]);
            SpawnableTextBufferReader fresh(&input, c.ccsid, 2);
            EXPECT_EQ(readAll(kept), readAll(fresh));
        }
        // Lets go of the last input, which no longer exists. A reader without input behaves like
        // one with no bytes: its end is 0 and reads return false.
        kept.reset(nullptr);
        EXPECT_EQ(kept.getEndOffset(), 0);
        int32_t available = -1;
        EXPECT_EQ(kept.getBytes(available), nullptr);
        EXPECT_EQ(available, 0);
        unsigned short unit = 0;
        int length = 0;
        EXPECT_FALSE(kept.getCharacter(&unit, true, &length, -1));
        // Here the reader is still alive: room grown for the 100000 bytes must already have been
        // given up when a smaller input followed.
        EXPECT_LT(workspace.runUnits.capacity(), 100000u);
    }
}

TEST(TextBufferReader, UsesTheGivenConverterOrItsOwn)
{
    ByteInput input(fromHex("C1"));
    // The reader uses this very object, as the address check shows, so it has to outlive the
    // reader.
    CPUnicodeConverter ebcdic(500, 2);
    TextBufferReader given(&input, 500, 2, &ebcdic);
    EXPECT_EQ(&ebcdic, given.getConverter());
    TextBufferReader own(&input, 37, 2);
    EXPECT_EQ(37, own.getConverter()->getCcsid());
    EXPECT_EQ(37, own.getCodepage());
    try {
        // An unknown code page fails in the constructor, before there is a reader to use.
        TextBufferReader bad(&input, 99999, 2);
        FAIL();
    } catch (const VornConversionException& e) {
        EXPECT_EQ(CP_CONV_UNKNOWN_CODEPAGE, e.messageNumber());
    }
}

}  // namespace
