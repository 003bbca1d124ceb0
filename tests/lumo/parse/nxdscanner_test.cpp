/*
 * Runs the scanner's reads (delimited, fixed length, tag, match and sub-buffer) over short texts
 * and checks the value, the markup found, the reader's offset and the failure. One table of cases
 * counts in characters, and a parameterised test turns the counts into bytes for each code page,
 * so the same rows serve encodings of different widths. Every case builds its own Scan, whose
 * reader, matcher and scanner work on one input: the scanner moves the reader and consults the
 * matcher, so both are checked after a call. Separate tests cover hexadecimal markup, trace
 * records and the state left when a read throws.
 */
#include "scanfixture.h"

#include "recordcapture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The number that reads and spawns report when asked for more than is left or for a negative
// length. The table test also expects the insert "Not enough data in bitstream" with it.
const uint32_t kNotEnoughData = 0xC0001532u;

// The operation selects the scanner call and also which result is compared: text, bytes or the
// match flag. FIXED_TEXT_BYTES and FIXED_TEXT_CHARS call the same method, but the first passes the
// computed byte count and the second the character count itself.
enum Operation {
    DELIMITED,           // extractDelimitedData(markup&)
    DELIMITED_BINARY,    // extractDelimitedData(binaryMarkup&)
    FIXED_BYTES,         // extractFixedLengthData(n, PWFData&)
    FIXED_TEXT_BYTES,    // extractFixedLengthData(n, text, true)
    FIXED_TEXT_CHARS,    // extractFixedLengthData(n, text, false)
    BYTES_THEN_MARKUP,   // extractDelimitedData(n, PWFData&, id)
    UNRESOLVED,          // extractUnresolvedDelimitedData
    VARIABLE_TAG,        // extractVariableLengthTag(argument)
    FIXED_TAG,           // extractFixedLengthTag(n)
    MATCH,               // bitStreamMatchesData(argument, -1, false)
    MATCH_AND_MOVE       // bitStreamMatchesData(argument, -1, true)
};

// These entries are in force for every row, so a plus, colon or apostrophe in a row's data ends a
// delimited read unless the escape character stands before it.
struct Markup {
    int32_t level;
    const wchar_t* text;
    _MARKUP_MEANING meaning;
};
// Level 1 ends with "'" and separates with "+"; level 2 separates with ":".
const std::vector<Markup> kLevels = {{1, L"'", GROUP_TERMINATOR}, {1, L"+", DELIMITER}, {2, L":", DELIMITER}};

// One row holds for all the code pages, so positions are kept in characters and converted when the
// row runs; only extraBytes is a raw byte count.
struct ScanCase {
    const char* name;
    Operation op;
    const wchar_t* data;
    const wchar_t* escape;
    int startChars;
    // Lengths: the bytes (or, for FIXED_TEXT_CHARS, the characters) of
    // nChars characters from the start, plus extraBytes.
    int nChars;
    // Added after the conversion, so a row can miss the limit by a single byte in any code page.
    // With nChars 0, a value of -1 gives a negative length.
    int extraBytes;
    const wchar_t* argument;  // the tag-data separator or the text to match
    // Expected: text (or the bytes of its encoding; null: the value is left
    // as it was), markup, position after in characters, and the failure.
    const wchar_t* text;
    // Rows whose operation reports no markup, or that fail, expect -1 and NO_MEANING here, the
    // values of an identifier nobody has set.
    int32_t level;
    _MARKUP_MEANING meaning;
    int endChars;
    // 0 means that the call must not fail.
    uint32_t error;
};

// Rows to compare: at the end of the data a fixed read of 0 bytes succeeds, while one of 0
// characters fails. A delimited read drops escape characters, an unresolved one keeps them:
// "a?+b+" gives "a?+b". A variable tag takes its separator too, so "A?=B=x" gives "A=B" and ends
// at character 5. A refused tag gives empty text and leaves the reader at the start. A fixed tag
// is refused for markup within its length, but not for markup right after it, which stays unread.
const ScanCase kCases[] = {
    {"delimited", DELIMITED, L"ab+cd'", L"", 0, 0, 0, L"", L"ab", 1, DELIMITER, 3, 0},
    {"delimited to a terminator", DELIMITED, L"ab+cd'", L"", 3, 0, 0, L"", L"cd", 1, GROUP_TERMINATOR, 6, 0},
    {"delimited, deeper level first", DELIMITED, L"x:y+", L"", 0, 0, 0, L"", L"x", 2, DELIMITER, 2, 0},
    {"delimited with escapes", DELIMITED, L"a?+\u00e9+", L"?", 0, 0, 0, L"", L"a+\u00e9", 1, DELIMITER, 5, 0},
    {"delimited to the end", DELIMITED, L"\u00e9bc", L"", 1, 0, 0, L"", L"bc", -1, END_OF_BITSTREAM, 3, 0},
    {"delimited bytes", DELIMITED_BINARY, L"\u00e9b+c", L"", 0, 0, 0, L"", L"\u00e9b", 1, DELIMITER, 3, 0},

    {"fixed bytes: exactly the rest", FIXED_BYTES, L"ab\u00e9", L"", 1, 2, 0, L"", L"b\u00e9", -1, NO_MEANING, 3, 0},
    {"fixed bytes: one more", FIXED_BYTES, L"ab\u00e9", L"", 1, 2, 1, L"", nullptr, -1, NO_MEANING, 1, kNotEnoughData},
    {"fixed bytes: negative", FIXED_BYTES, L"ab\u00e9", L"", 1, 0, -1, L"", nullptr, -1, NO_MEANING, 1,
     kNotEnoughData},
    {"fixed bytes: none at the end", FIXED_BYTES, L"ab", L"", 2, 0, 0, L"", L"", -1, NO_MEANING, 2, 0},
    {"fixed characters", FIXED_TEXT_CHARS, L"ab\u00e9+", L"", 1, 2, 0, L"", L"b\u00e9", -1, NO_MEANING, 3, 0},
    {"fixed characters: too many", FIXED_TEXT_CHARS, L"ab\u00e9", L"", 1, 3, 0, L"", nullptr, -1, NO_MEANING, 1,
     kNotEnoughData},
    {"fixed characters: none at the end", FIXED_TEXT_CHARS, L"ab", L"", 2, 0, 0, L"", nullptr, -1, NO_MEANING, 2,
     kNotEnoughData},
    {"fixed characters: negative", FIXED_TEXT_CHARS, L"ab", L"", 0, -1, 0, L"", nullptr, -1, NO_MEANING, 0,
     kNotEnoughData},
    {"fixed text in bytes", FIXED_TEXT_BYTES, L"\u00e9a+", L"", 0, 2, 0, L"", L"\u00e9a", -1, NO_MEANING, 2, 0},
    {"fixed text in bytes: one more", FIXED_TEXT_BYTES, L"\u00e9a", L"", 0, 2, 1, L"", nullptr, -1, NO_MEANING, 0,
     kNotEnoughData},

    {"bytes then markup", BYTES_THEN_MARKUP, L"ab+c", L"", 0, 2, 0, L"", L"ab", 1, DELIMITER, 3, 0},
    {"bytes then no markup", BYTES_THEN_MARKUP, L"abc", L"", 0, 2, 0, L"", L"ab", -1, NO_MEANING, 2, 0},
    {"bytes then the end", BYTES_THEN_MARKUP, L"ab", L"", 0, 2, 0, L"", L"ab", -1, END_OF_BITSTREAM, 2, 0},
    {"bytes then markup: too few", BYTES_THEN_MARKUP, L"ab", L"", 1, 1, 1, L"", nullptr, -1, NO_MEANING, 1,
     kNotEnoughData},

    {"unresolved", UNRESOLVED, L"\u00e9+rest", L"", 0, 0, 0, L"", L"\u00e9", 1, DELIMITER, 2, 0},
    {"unresolved keeps escapes", UNRESOLVED, L"a?+b+", L"?", 0, 0, 0, L"", L"a?+b", 1, DELIMITER, 5, 0},
    {"unresolved to the end", UNRESOLVED, L"x+ab", L"", 2, 0, 0, L"", L"ab", -1, END_OF_BITSTREAM, 4, 0},
    {"unresolved, empty", UNRESOLVED, L"+x", L"", 0, 0, 0, L"", nullptr, 1, DELIMITER, 1, 0},

    {"tag", VARIABLE_TAG, L"T\u00e9G=data+", L"", 0, 0, 0, L"=", L"T\u00e9G", -1, NO_MEANING, 4, 0},
    {"tag: delimiter first", VARIABLE_TAG, L"+TAG=x", L"", 0, 0, 0, L"=", L"", -1, NO_MEANING, 0, 0},
    {"tag: delimiter before the separator", VARIABLE_TAG, L"AB+C=x", L"", 0, 0, 0, L"=", L"", -1, NO_MEANING, 0, 0},
    {"tag: no separator", VARIABLE_TAG, L"ABC", L"", 0, 0, 0, L"=", L"", -1, NO_MEANING, 0, 0},
    {"tag: escaped separator", VARIABLE_TAG, L"A?=B=x", L"?", 0, 0, 0, L"=", L"A=B", -1, NO_MEANING, 5, 0},
    {"tag: two-unit separator", VARIABLE_TAG, L"AB=C==x", L"", 0, 0, 0, L"==", L"AB=C", -1, NO_MEANING, 6, 0},
    {"tag: empty separator", VARIABLE_TAG, L"ABC", L"", 0, 0, 0, L"", L"", -1, NO_MEANING, 0, 0},
    {"fixed tag", FIXED_TAG, L"A\u00e9CDx", L"", 0, 3, 0, L"", L"A\u00e9C", -1, NO_MEANING, 3, 0},
    {"fixed tag with a delimiter", FIXED_TAG, L"A+CDx", L"", 0, 3, 0, L"", L"", -1, NO_MEANING, 0, 0},
    {"fixed tag longer than the data", FIXED_TAG, L"AB", L"", 0, 2, 1, L"", L"", -1, NO_MEANING, 0, 0},
    {"fixed tag: markup right after it", FIXED_TAG, L"AB'x", L"", 0, 2, 0, L"", L"AB", -1, NO_MEANING, 2, 0},

    {"match and move", MATCH_AND_MOVE, L"a\u00e9c", L"", 0, 0, 0, L"a\u00e9", nullptr, -1, NO_MEANING, 2, 0},
    {"match without moving", MATCH, L"a\u00e9c", L"", 0, 0, 0, L"a\u00e9", nullptr, -1, NO_MEANING, 0, 0},
    {"no match: longer than the rest", MATCH_AND_MOVE, L"abc", L"", 1, 0, 0, L"bcd", nullptr, -1, NO_MEANING, 1, 0},
    {"match past a wider character", MATCH_AND_MOVE, L"a\u00e9c", L"", 0, 0, 0, L"a\u00e9c", nullptr, -1, NO_MEANING, 3,
     0},
    {"no match: different after a wider character", MATCH_AND_MOVE, L"a\u00e9c", L"", 0, 0, 0, L"a\u00e9x", nullptr,
     -1, NO_MEANING, 0, 0},
    {"no match: different", MATCH_AND_MOVE, L"abc", L"", 0, 0, 0, L"ax", nullptr, -1, NO_MEANING, 0, 0},
    {"empty text matches", MATCH_AND_MOVE, L"abc", L"", 1, 0, 0, L"", nullptr, -1, NO_MEANING, 1, 0},
};

// Whether a MATCH case should match: recorded in the table as the position
// moving (MATCH_AND_MOVE) or, for MATCH, by name.
bool expectMatch(const ScanCase& c)
{
    // Searching from position 0 backwards finds the prefix only at the very start. The name
    // therefore decides the expectation for both match operations: a new row that must not match
    // has to be named "no match...", and renaming a row can turn its expectation round.
    return std::string(c.name).rfind("no match", 0) != 0;
}

// The parameter is the code page number (CCSID) in which the test's characters are encoded.
class NXDScannerCodePageTest : public ::testing::TestWithParam<int32_t> {};

TEST_P(NXDScannerCodePageTest, RunsEveryCaseOfTheTable)
{
    const int32_t ccsid = GetParam();
    for (const ScanCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Scan s(ccsid, c.data);
        for (const Markup& m : kLevels) s.add(m.level, textMarkup(m.text), m.meaning);
        s.matcher.setEscapeCharacter(textMarkup(c.escape));
        const int32_t start = s.bytesOf(c.data, static_cast<unsigned int>(c.startChars));
        const int32_t nBytes =
            s.bytesOf(c.data, static_cast<unsigned int>(c.startChars + std::max(0, c.nChars))) - start + c.extraBytes;
        s.reader.iOffset = start;
        const int32_t markupsBefore = s.matcher.getMarkupCount();

        // Both result holders start with this marker, so a call that should leave its value alone
        // can be told from one that sets it to empty.
        const std::string untouched = "~untouched~";
        VornWstring text = W(L"~untouched~");
        PWFData bytes(reinterpret_cast<const unsigned char*>(untouched.data()), static_cast<int32_t>(untouched.size()),
                      LT_BINARY, OWN_COPY);
        markup m;
        binaryMarkup b;
        // Stays as constructed unless the operation fills it, which is what the -1 and NO_MEANING
        // rows rely on.
        MarkupIdentifier id;
        bool matched = false;
        bool textResult = true;
        Failure f = failureOf([&] {
            switch (c.op) {
            case DELIMITED:
                s.scanner.extractDelimitedData(m);
                text = m.text;
                id = m;
                break;
            case DELIMITED_BINARY:
                s.scanner.extractDelimitedData(b);
                bytes = b.data;
                id = b;
                textResult = false;
                break;
            case FIXED_BYTES:
                s.scanner.extractFixedLengthData(nBytes, bytes);
                textResult = false;
                break;
            case FIXED_TEXT_BYTES:
                s.scanner.extractFixedLengthData(nBytes, text, true);
                break;
            case FIXED_TEXT_CHARS:
                s.scanner.extractFixedLengthData(c.nChars, text, false);
                break;
            case BYTES_THEN_MARKUP:
                s.scanner.extractDelimitedData(nBytes, bytes, id);
                textResult = false;
                break;
            case UNRESOLVED:
                s.scanner.extractUnresolvedDelimitedData(bytes, id);
                textResult = false;
                break;
            case VARIABLE_TAG:
                s.scanner.extractVariableLengthTag(textMarkup(c.argument), text);
                break;
            case FIXED_TAG:
                s.scanner.extractFixedLengthTag(nBytes, text);
                break;
            case MATCH:
            case MATCH_AND_MOVE:
                matched = s.scanner.bitStreamMatchesData(W(c.argument), -1, c.op == MATCH_AND_MOVE);
                break;
            }
        });
        EXPECT_EQ(c.error, f.number);
        if (c.error) {
            EXPECT_EQ(std::vector<std::string>{"Not enough data in bitstream"}, f.inserts);
        }
        // Match rows come first because their expected text is null as well; in the next branch
        // their result would go unchecked.
        if (c.op == MATCH || c.op == MATCH_AND_MOVE) {
            EXPECT_EQ(expectMatch(c), matched);
        } else if (!c.text) {
            // Null covers failed reads and also the empty unresolved field, where the delimiter is
            // consumed but the value is not assigned.
            EXPECT_EQ("~untouched~", U8(text));
            EXPECT_EQ(untouched, bytesText(bytes));
        } else if (textResult) {
            EXPECT_EQ(U8(W(c.text)), U8(text));
        } else {
            EXPECT_EQ(bytesText(encode(s.codePage, W(c.text))), bytesText(bytes));
            EXPECT_EQ(LT_BINARY, bytes.getDataLogicalType());
        }
        EXPECT_EQ(c.level, id.level);
        EXPECT_EQ(c.meaning, id.meaning);
        EXPECT_EQ(s.bytesOf(c.data, static_cast<unsigned int>(c.endChars)), s.reader.iOffset);
        // Tag reads leave no separator and no reader limit behind.
        EXPECT_EQ(markupsBefore, s.matcher.getMarkupCount());
        EXPECT_EQ(s.input.getLength(), s.reader.getEndOffset());
    }
}

// UTF-8, a code page of two bytes per character, and single-byte EBCDIC.
INSTANTIATE_TEST_SUITE_P(CodePages, NXDScannerCodePageTest, ::testing::Values(1208, 1200, 500),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and they must be unique, as in "ccsid1208".
                             return "ccsid" + std::to_string(info.param);
                         });

TEST_P(NXDScannerCodePageTest, SubBuffersHideOuterMarkupAndRefuseLengthsBeyondTheData)
{
    const int32_t ccsid = GetParam();
    const wchar_t* data = L"ab+c\u00e9+ef";
    Scan s(ccsid, data);
    s.add(1, textMarkup(L"+"), DELIMITER);
    const int32_t total = s.input.getLength();
    // A refused spawn must change nothing: neither the reader's end nor the matcher's spawn depth.
    for (int32_t n : {total + 1, -1}) {
        SCOPED_TRACE(n);
        Failure f = failureOf([&] { s.scanner.spawnBuffer(&s.reader, &s.matcher, n); });
        EXPECT_EQ(kNotEnoughData, f.number);
        EXPECT_EQ(total, s.reader.getEndOffset());
        EXPECT_EQ(0, s.matcher.getSpawnDepth());
    }

    const int32_t inner = s.bytesOf(data, 5);
    // With null arguments the scanner's own reader and matcher are narrowed, as the checks on them
    // show. The first five characters include a plus, which is plain data here because the spawn
    // hides the outer delimiter; the read therefore runs to the sub-buffer's end.
    s.scanner.spawnBuffer(nullptr, nullptr, inner);
    EXPECT_EQ(inner, s.reader.getEndOffset());
    markup m;
    s.scanner.extractDelimitedData(m);
    EXPECT_EQ(u8"ab+c\u00e9", U8(m.text));
    EXPECT_EQ(END_OF_BITSTREAM, m.meaning);
    // The sub-buffer is used up, so even one byte is refused although the whole input has more:
    // the limit is the inner end. The depth stays at 1, that of the spawn still open.
    Failure f = failureOf([&] { s.scanner.spawnBuffer(nullptr, nullptr, 1); });
    EXPECT_EQ(kNotEnoughData, f.number);
    EXPECT_EQ(1, s.matcher.getSpawnDepth());

    // Closing restores the outer end and markup but not the offset. The reader still stands at the
    // second plus, so the next read gives empty text and the delimiter.
    s.scanner.unspawnBuffer(&s.reader, &s.matcher);
    EXPECT_EQ(total, s.reader.getEndOffset());
    EXPECT_EQ(0, s.matcher.getSpawnDepth());
    s.scanner.extractDelimitedData(m);
    EXPECT_EQ("", U8(m.text));
    EXPECT_EQ(DELIMITER, m.meaning);
    s.scanner.spawnBuffer(nullptr, nullptr, total - s.reader.iOffset);  // exactly the rest
    s.scanner.extractDelimitedData(m);
    EXPECT_EQ("ef", U8(m.text));
}

TEST(NXDScannerTest, HexadecimalMarkupMatchesItsBytes)
{
    struct Case {
        int32_t ccsid;
        const wchar_t* data;
        int32_t start;
        const wchar_t* markupText;
        bool matches;
        // Compared only in rows that match; after a mismatch the reader must still be at 0, where
        // the test put it.
        int32_t end;  // with moveOffset set
    };
    // In UTF-16 "a+" is the bytes 00 61 00 2B. From offset 1, the byte 0x61 followed by the text
    // "+" (00 2B) matches up to offset 4, so a match may start in the middle of a character.
    const Case cases[] = {
        {819, L"a\r\nb", 1, L"<0x0D><0x0A>", true, 3},
        {819, L"a\r\nb", 0, L"<0x0D><0x0A>", false, 0},
        {819, L"a\r", 1, L"<0x0D><0x0A>", false, 1},  // longer than the rest
        {1200, L"a+", 1, L"<0x61>+", true, 4},       // text around mnemonics in the code page
        {1200, L"a+", 3, L"<0x2B>", true, 4},
        {1200, L"a+", 3, L"<0x2B><0x00>", false, 3},
        {500, L"a+", 1, L"<0x4E>", true, 2},
        {819, L"ab", 1, L"", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(W(c.markupText)) + " in " + std::to_string(c.ccsid));
        Scan s(c.ccsid, c.data);
        s.reader.iOffset = 0;
        EXPECT_EQ(c.matches, s.scanner.bitStreamMatchesData(hexMarkup(c.markupText), c.start, false));
        EXPECT_EQ(0, s.reader.iOffset);
        // The same comparison with moving allowed: the reader jumps from 0 to the end of the
        // match, counted from the explicit start and not from its own offset.
        EXPECT_EQ(c.matches, s.scanner.bitStreamMatchesData(hexMarkup(c.markupText), c.start, true));
        EXPECT_EQ(c.matches ? c.end : 0, s.reader.iOffset);
    }
}

TEST(NXDScannerTest, MismatchesAndRefusedTagsAreTraced)
{
    Scan s(819, L"ab+c");
    s.add(1, textMarkup(L"+"), DELIMITER);
    RecordCapture capture(3);
    VornWstring tag;
    s.scanner.extractVariableLengthTag(textMarkup(L"="), tag);
    // Places the reader on the plus, so that the one-byte tag consists of markup and is refused.
    s.reader.iOffset = 2;
    s.scanner.extractFixedLengthTag(1, tag);
    EXPECT_FALSE(s.scanner.bitStreamMatchesData(W(L"ax"), 0, true));
    EXPECT_FALSE(s.scanner.bitStreamMatchesData(hexMarkup(L"<0x0D>"), 1, true));
    std::vector<std::vector<std::string>> traces;
    // Other components may write records too; only the scanner's trace records count, in the order
    // of the four calls above.
    for (const VornLog::Record& r : capture.records())
        if (r.kind == VornLog::Trace && r.function.rfind("NXDScanner::", 0) == 0) traces.push_back(r.inserts);
    // Asserted, since the lines below index all four entries. The size checks further down
    // likewise keep size() - 2 from wrapping round.
    ASSERT_EQ(4u, traces.size());
    EXPECT_EQ("Error: Remaining data in this structure does not begin with a well-formed tag", traces[0].back());
    EXPECT_EQ("Terminating markup found instead of tag. This structure will be closed", traces[1].back());
    ASSERT_GE(traces[2].size(), 2u);
    EXPECT_EQ("Bitstream data did not match. Bitstream data was ", traces[2][traces[2].size() - 2]);
    // A text mismatch reports the data found, as much as was compared; a hexadecimal one reports
    // the offset instead.
    EXPECT_EQ("ab", traces[2].back());
    ASSERT_GE(traces[3].size(), 2u);
    EXPECT_EQ("Bitstream data did not match. Offset was ", traces[3][traces[3].size() - 2]);
    EXPECT_EQ("1", traces[3].back());
}

// A failure while a tag is read (here: bytes UTF-8 cannot decode) passes on
// and leaves neither the temporary separator nor the reader's limit behind.
TEST(NXDScannerTest, TagReadsUndoTheirTemporaryStateWhenAFailurePasses)
{
    // 0xFF occurs nowhere in valid UTF-8, so both tag reads throw after they have begun. The
    // markup count of 1 shows that the separator is gone again, and the end offset of 4 that the
    // three-byte limit is.
    Scan s(1208, Bytes{'A', 0xFF, '=', 'x'});
    s.add(1, textMarkup(L"+"), DELIMITER);
    VornWstring tag;
    EXPECT_THROW(s.scanner.extractVariableLengthTag(textMarkup(L"="), tag), VornConversionException);
    EXPECT_EQ(1, s.matcher.getMarkupCount());
    EXPECT_THROW(s.scanner.extractFixedLengthTag(3, tag), VornConversionException);
    EXPECT_EQ(4, s.reader.getEndOffset());
    // Starts on the separator itself: the tag is empty but was read, so the reader moves past "="
    // to 3, unlike a refused tag. It also shows that the scanner still works after the two
    // failures.
    s.reader.iOffset = 2;
    s.scanner.extractVariableLengthTag(textMarkup(L"="), tag);
    EXPECT_EQ("", U8(tag));
    EXPECT_EQ(3, s.reader.iOffset);
    EXPECT_EQ(1, s.matcher.getMarkupCount());
}

}  // namespace
