#include "scanfixture.h"

#include "recordcapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace {

struct Add {
    int32_t level;
    const wchar_t* text;
    _MARKUP_MEANING meaning;
};

// Code pages that exercise every way the matcher decodes characters: a
// single-byte table (Latin-1, EBCDIC), UTF-8, UTF-16, and the reader itself
// (UTF-32).
const int32_t kCodePages[] = {819, 500, 1208, 1200, 1232};

struct RecognitionCase {
    const char* name;
    const wchar_t* data;
    std::vector<Add> adds;
    const wchar_t* escape;
    bool single;
    int startChars;
    // Expected:
    const wchar_t* text;
    int32_t level;
    _MARKUP_MEANING meaning;
    int endChars;  // the returned offset (and the reader's), in characters
};

const RecognitionCase kRecognition[] = {
    {"two units beat one", L"ab,,c", {{1, L",", DELIMITER}, {1, L",,", REPEATING_ELEMENT_DELIMITER}}, L"", false, 0,
     L"ab", 1, REPEATING_ELEMENT_DELIMITER, 4},
    {"one unit then another character", L"ab,c", {{1, L",", DELIMITER}, {1, L",,", REPEATING_ELEMENT_DELIMITER}},
     L"", false, 0, L"ab", 1, DELIMITER, 3},
    {"equal length: newest", L"a+", {{1, L"+", DELIMITER}, {2, L"+", GROUP_TERMINATOR}}, L"", false, 0, L"a", 2,
     GROUP_TERMINATOR, 2},
    {"longer older beats shorter newer", L"a::", {{1, L"::", DELIMITER}, {2, L":", GROUP_TERMINATOR}}, L"", false,
     0, L"a", 1, DELIMITER, 3},
    {"three lengths of one first unit: the middle one", L"a::b",
     {{1, L":::", DELIMITER}, {2, L"::", REPEATING_ELEMENT_DELIMITER}, {3, L":", GROUP_TERMINATOR}}, L"", false, 0,
     L"a", 2, REPEATING_ELEMENT_DELIMITER, 3},
    {"three lengths of one first unit: the oldest, longest", L"a:::b",
     {{1, L":::", DELIMITER}, {2, L"::", REPEATING_ELEMENT_DELIMITER}, {3, L":", GROUP_TERMINATOR}}, L"", false, 0,
     L"a", 1, DELIMITER, 4},
    {"newest longer but absent: an older shorter one", L"a:b", {{1, L":", DELIMITER}, {2, L"::", GROUP_TERMINATOR}},
     L"", false, 0, L"a", 1, DELIMITER, 2},
    {"second unit past the end", L"ab,", {{1, L",,", DELIMITER}}, L"", false, 0, L"ab,", -1, END_OF_BITSTREAM, 3},
    {"second unit past the end, one unit in force", L"ab,", {{1, L",,", DELIMITER}, {2, L",", GROUP_TERMINATOR}}, L"",
     false, 0, L"ab", 2, GROUP_TERMINATOR, 3},
    {"escaped delimiter is data", L"a?+b+", {{1, L"+", DELIMITER}}, L"?", false, 0, L"a+b", 1, DELIMITER, 5},
    {"escaped escape", L"a??+", {{1, L"+", DELIMITER}}, L"?", false, 0, L"a?", 1, DELIMITER, 4},
    {"trailing escape", L"a?", {{1, L"+", DELIMITER}}, L"?", false, 0, L"a", -1, END_OF_BITSTREAM, 2},
    {"single: no markup here", L"ab+", {{1, L"+", DELIMITER}}, L"", true, 1, L"", -1, NO_MEANING, 1},
    {"single: markup here", L"ab+c", {{1, L"+", DELIMITER}}, L"", true, 2, L"", 1, DELIMITER, 3},
    {"single: escape then delimiter", L"a?+b", {{1, L"+", DELIMITER}}, L"?", true, 1, L"", -1, NO_MEANING, 1},
    {"single: trailing escape", L"a?", {{1, L"+", DELIMITER}}, L"?", true, 1, L"", -1, END_OF_BITSTREAM, 1},
    {"single: at the end", L"ab", {{1, L"+", DELIMITER}}, L"", true, 2, L"", -1, END_OF_BITSTREAM, 2},
    {"single: longer markup of the same first unit", L"a::b",
     {{1, L":", DELIMITER}, {2, L"::", REPEATING_ELEMENT_DELIMITER}}, L"", true, 1, L"", 2,
     REPEATING_ELEMENT_DELIMITER, 3},
    {"single: shorter markup of a longer one's first unit", L"a:b",
     {{1, L":", DELIMITER}, {2, L"::", REPEATING_ELEMENT_DELIMITER}}, L"", true, 1, L"", 1, DELIMITER, 2},
    {"single: non-ASCII markup here", L"a\u00e9b", {{1, L"\u00e9", DELIMITER}}, L"", true, 1, L"", 1, DELIMITER, 2},
    {"single: non-ASCII, no markup here", L"a\u00e9b", {{1, L"+", DELIMITER}}, L"", true, 1, L"", -1, NO_MEANING,
     1},
    {"no markup in force", L"a+b", {}, L"", false, 0, L"a+b", -1, END_OF_BITSTREAM, 3},
    {"empty markup never matches", L"ab", {{1, L"", DELIMITER}}, L"", false, 0, L"ab", -1, END_OF_BITSTREAM, 2},
    {"from an offset", L"x+yz'", {{1, L"+", DELIMITER}, {1, L"'", GROUP_TERMINATOR}}, L"", false, 2, L"yz", 1,
     GROUP_TERMINATOR, 5},
    {"non-ASCII markup", L"a\u00e9b", {{1, L"\u00e9", DELIMITER}}, L"", false, 0, L"a", 1, DELIMITER, 2},
    {"non-ASCII second unit", L"x+\u00e9y", {{1, L"+\u00e9", DELIMITER}}, L"", false, 0, L"x", 1, DELIMITER, 3},
    {"second unit differs", L"x+ey\u00e9", {{1, L"+\u00e9", DELIMITER}}, L"", false, 0, L"x+ey\u00e9", -1,
     END_OF_BITSTREAM, 5},
};

TEST(NXDTerminatingMarkupMatcherTest, RecognisesTheLongestNewestMarkupInEveryCodePage)
{
    for (int32_t ccsid : kCodePages) {
        for (const RecognitionCase& c : kRecognition) {
            SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(ccsid));
            Scan s(ccsid, c.data);
            for (const Add& a : c.adds) s.add(a.level, textMarkup(a.text), a.meaning);
            s.matcher.setEscapeCharacter(textMarkup(c.escape));
            const int32_t start = s.bytesOf(c.data, static_cast<unsigned int>(c.startChars));
            s.reader.iOffset = start;
            markup m;
            m.text = W(L"stale");
            const int32_t end = s.matcher.identifyMarkup(m, c.single, -1);
            EXPECT_EQ(U8(W(c.text)), U8(m.text));
            EXPECT_EQ(c.level, m.level);
            EXPECT_EQ(c.meaning, m.meaning);
            EXPECT_EQ(s.bytesOf(c.data, static_cast<unsigned int>(c.endChars)), end);
            EXPECT_EQ(end, s.reader.iOffset);
        }
    }
}

// A parser keeps one matcher from message to message: reset after whatever
// the previous message left (markup of every kind at deep levels, an open
// spawn, an escape character, line breaks as layout, a recognition, marked
// stop bytes) recognises as a new matcher does, in every code page.
TEST(NXDTerminatingMarkupMatcherTest, AResetMatcherRecognisesAsANewOne)
{
    for (int32_t ccsid : kCodePages) {
        for (const RecognitionCase& c : kRecognition) {
            SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(ccsid));
            Scan s(ccsid, c.data);
            // The previous message's markup: characters of every case's data.
            s.matcher.setLineBreaksAreLayout(true);
            s.add(3, textMarkup(L"a"), DELIMITER);
            s.add(4, textMarkup(L"b<CR>"), GROUP_TERMINATOR);
            s.add(5, hexMarkup(L"<0x2B>"), TAG_DATA_SEPARATOR);
            s.add(5, textMarkup(L"\u00e9"), REPEATING_ELEMENT_DELIMITER);
            s.matcher.setEscapeCharacter(textMarkup(L"x"));
            markup before;
            s.matcher.identifyMarkup(before, false, 0);
            s.matcher.spawnTerminatingMarkupMatcher();
            s.add(6, textMarkup(L","), DELIMITER);
            s.matcher.reset();
            s.reader.reset(&s.input);
            EXPECT_EQ(s.matcher.getMarkupCount(), 0);
            EXPECT_EQ(s.matcher.getSpawnDepth(), 0);
            EXPECT_EQ(s.matcher.getCurrentLevel(), -1);
            EXPECT_FALSE(s.matcher.lineBreaksAreLayout());
            EXPECT_EQ(s.matcher.getMarkupStartOffset(), -1);

            for (const Add& a : c.adds) s.add(a.level, textMarkup(a.text), a.meaning);
            // A new matcher has no escape character: none is set for none.
            if (*c.escape) s.matcher.setEscapeCharacter(textMarkup(c.escape));
            s.reader.iOffset = s.bytesOf(c.data, static_cast<unsigned int>(c.startChars));
            markup m;
            const int32_t end = s.matcher.identifyMarkup(m, c.single, -1);
            EXPECT_EQ(U8(W(c.text)), U8(m.text));
            EXPECT_EQ(c.level, m.level);
            EXPECT_EQ(c.meaning, m.meaning);
            EXPECT_EQ(s.bytesOf(c.data, static_cast<unsigned int>(c.endChars)), end);
        }
    }
}

// Markup removed, hidden by a spawn, or an escape character dropped: its
// characters are data again, in runs of plain text as anywhere else.
TEST(NXDTerminatingMarkupMatcherTest, CharactersOfMarkupNoLongerInForceAreData)
{
    for (int32_t ccsid : kCodePages) {
        SCOPED_TRACE(ccsid);
        const wchar_t* const data = L"a'b+c?d'e+f+g";
        Scan s(ccsid, data);
        s.add(1, textMarkup(L"+"), DELIMITER);
        s.add(2, textMarkup(L"'"), GROUP_TERMINATOR);
        s.matcher.setEscapeCharacter(textMarkup(L"?"));
        struct Step {
            const char* text;
            int32_t level;
            _MARKUP_MEANING meaning;
            int endChars;
        };
        auto read = [&](const Step& step) {
            markup m;
            EXPECT_EQ(s.bytesOf(data, static_cast<unsigned int>(step.endChars)), s.matcher.identifyMarkup(m, false, -1));
            EXPECT_EQ(step.text, U8(m.text));
            EXPECT_EQ(step.level, m.level);
            EXPECT_EQ(step.meaning, m.meaning);
        };
        read({"a", 2, GROUP_TERMINATOR, 2});
        s.matcher.removeTerminatingMarkupToLevel(2);
        s.matcher.setEscapeCharacter(textMarkup(L""));
        read({"b", 1, DELIMITER, 4});
        read({"c?d'e", 1, DELIMITER, 10});
        s.matcher.spawnTerminatingMarkupMatcher();
        read({"f+g", -1, END_OF_BITSTREAM, 13});
        s.matcher.unspawnTerminatingMarkupMatcher();
        s.reader.iOffset = s.bytesOf(data, 10);
        read({"f", 1, DELIMITER, 12});
    }
}

TEST(NXDTerminatingMarkupMatcherTest, LineBreaksAreLayoutUnderMessagingStandardsThreeAndFour)
{
    // The segment terminator "'" followed by a line break, and "<CR>" alone
    // (HL7), against each line-break form; "+" is the element separator.
    // With line breaks as layout, a markup's trailing line break stands for
    // any (CR LF, LF, CR) or, after other text, none; otherwise the text is
    // matched as it is.
    struct Case {
        const char* name;
        bool layout;
        const wchar_t* markupText;
        const wchar_t* data;
        const wchar_t* text;
        _MARKUP_MEANING meaning;
        int endChars;
    } cases[] = {
        {"' CR LF: CR LF", true, L"'\r\n", L"a'\r\nb", L"a", GROUP_TERMINATOR, 4},
        {"' CR LF: LF", true, L"'\r\n", L"a'\nb", L"a", GROUP_TERMINATOR, 3},
        {"' CR LF: CR", true, L"'\r\n", L"a'\rb", L"a", GROUP_TERMINATOR, 3},
        {"' CR LF: none", true, L"'\r\n", L"a'b", L"a", GROUP_TERMINATOR, 2},
        {"' LF: CR LF", true, L"'\n", L"a'\r\nb", L"a", GROUP_TERMINATOR, 4},
        {"' LF: two line breaks, one taken", true, L"'\n", L"a'\n\nb", L"a", GROUP_TERMINATOR, 3},
        {"CR: CR LF", true, L"\r", L"a\r\nb", L"a", GROUP_TERMINATOR, 3},
        {"CR: LF", true, L"\r", L"a\nb", L"a", GROUP_TERMINATOR, 2},
        {"CR: CR", true, L"\r", L"a\rb", L"a", GROUP_TERMINATOR, 2},
        {"CR LF: LF CR is two", true, L"\r\n", L"a\n\rb", L"a", GROUP_TERMINATOR, 2},
        {"CR: not without one", true, L"\r", L"a+b", L"a", DELIMITER, 2},
        {"' CR LF: a longer markup still wins", true, L"'\r\n", L"a'+b", L"a", REPEATING_ELEMENT_DELIMITER, 3},
        {"as it is: ' CR LF needs both", false, L"'\r\n", L"a'\nb'\r\nc", L"a'\nb", GROUP_TERMINATOR, 7},
        {"as it is: CR is not LF", false, L"\r", L"a\nb+", L"a\nb", DELIMITER, 4},
    };
    for (int32_t ccsid : kCodePages) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(ccsid));
            Scan s(ccsid, c.data);
            s.matcher.setLineBreaksAreLayout(c.layout);
            s.add(1, textMarkup(L"+"), DELIMITER);
            s.add(1, textMarkup(L"'+"), REPEATING_ELEMENT_DELIMITER);
            s.add(2, textMarkup(c.markupText), GROUP_TERMINATOR);
            markup m;
            const int32_t end = s.matcher.identifyMarkup(m, false, -1);
            EXPECT_EQ(U8(W(c.text)), U8(m.text));
            EXPECT_EQ(c.meaning, m.meaning);
            EXPECT_EQ(s.bytesOf(c.data, static_cast<unsigned int>(c.endChars)), end);
            // A markup that is only a line break goes as one, taking
            // nothing of the markup before it.
            s.matcher.removeTerminatingMarkupToLevel(2);
            EXPECT_EQ(2, s.matcher.getMarkupCount());
            s.add(2, textMarkup(c.markupText), GROUP_TERMINATOR);
            s.matcher.removeLastMarkup();
            EXPECT_EQ(2, s.matcher.getMarkupCount());
        }
    }
}

// A markup that is only a line break and an older, longer one of the same
// first unit: the older wins where it is there, the line break where an LF
// follows the CR or nothing longer matches.
TEST(NXDTerminatingMarkupMatcherTest, ALineBreakYieldsToAnOlderLongerMarkupOfItsFirstUnit)
{
    struct Step {
        const char* text;
        _MARKUP_MEANING meaning;
        int endChars;
    };
    const Step steps[] = {{"a", DELIMITER, 3}, {"b", GROUP_TERMINATOR, 6}, {"c", GROUP_TERMINATOR, 8},
                          {"d", END_OF_BITSTREAM, 9}};
    for (int32_t ccsid : kCodePages) {
        SCOPED_TRACE(ccsid);
        const wchar_t* const data = L"a\r+b\r\nc\rd";
        Scan s(ccsid, data);
        s.matcher.setLineBreaksAreLayout(true);
        s.add(1, textMarkup(L"\r+"), DELIMITER);
        s.add(2, textMarkup(L"\r"), GROUP_TERMINATOR);
        for (const Step& step : steps) {
            markup m;
            EXPECT_EQ(s.bytesOf(data, static_cast<unsigned int>(step.endChars)), s.matcher.identifyMarkup(m, false, -1));
            EXPECT_EQ(step.text, U8(m.text));
            EXPECT_EQ(step.meaning, m.meaning);
        }
    }
}

// The layout between two segments: line breaks, and the blanks and tabs
// between a terminator's text and the line break after it, with the lines
// of blanks that follow; blanks that no line break follows, that follow a
// line break or that start the data are data and stay. Every way of
// decoding, and of looking at the character before: from a table (Latin-1,
// EBCDIC), UTF-8, UTF-16, and through the reader at fixed (UTF-32) and
// varying (Shift-JIS) widths.
TEST(NXDTerminatingMarkupMatcherTest, BlanksBeforeALineBreakAfterATerminatorAreSegmentLayout)
{
    struct Case {
        const char* name;
        const wchar_t* data;
        int fromChars;
        int endChars;
        std::vector<int32_t> only;  // the code pages that hold the text; empty: all
    } cases[] = {
        {"no layout", L"'GS", 1, 1, {}},
        {"blanks with no line break are data", L"'  GS", 1, 1, {}},
        {"a line break alone", L"'\nGS", 1, 2, {}},
        {"a blank before LF", L"' \nGS", 1, 3, {}},
        {"blanks and tabs before CR LF", L"' \t \r\nGS", 1, 6, {}},
        {"lines of blanks and tabs", L"' \n \n\t\r\n\nGS", 1, 9, {}},
        {"line breaks, then a line of blanks", L"'\n\n \nGS", 1, 5, {}},
        {"blanks after the last line break are data", L"' \n \n  GS", 1, 5, {}},
        {"blanks after a line break a terminator took are data", L"'\n \nGS", 2, 2, {}},
        {"a tab after a CR is data", L"x\r\t\rGS", 2, 2, {}},
        {"to the end of the data", L"' \n\t\n", 1, 5, {}},
        {"blanks at the end with no line break", L"' \t", 1, 1, {}},
        {"nothing at the end", L"'", 1, 1, {}},
        {"blanks at the start of the data are data", L" \r\nGS", 0, 0, {}},
        {"a line break at the start of the data", L"\r\n \nGS", 0, 4, {}},
        {"after a character of several bytes", L"\u00e9\t\nGS", 1, 3, {819, 500, 1208, 1200, 1232}},
        {"after a double-byte character", L"\u3042 \nGS", 1, 3, {1208, 1200, 1232, 943}},
        {"after a line break after a double-byte character", L"\u3042\n \nGS", 2, 2, {1208, 1200, 1232, 943}},
    };
    for (int32_t ccsid : {819, 500, 1208, 1200, 1232, 943}) {
        for (const Case& c : cases) {
            if (!c.only.empty() && std::find(c.only.begin(), c.only.end(), ccsid) == c.only.end()) continue;
            SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(ccsid));
            Scan s(ccsid, c.data);
            const int32_t from = s.bytesOf(c.data, static_cast<unsigned int>(c.fromChars));
            EXPECT_EQ(s.bytesOf(c.data, static_cast<unsigned int>(c.endChars)), s.matcher.skipSegmentLayout(from));
        }
    }
}

// A field far longer than any buffer the matcher starts with, with
// characters the reader has to decode among those decoded from a table.
TEST(NXDTerminatingMarkupMatcherTest, LongFieldsAreCollectedWhole)
{
    const std::wstring field = std::wstring(700, L'x') + L"\u00e9" + std::wstring(300, L'y') + L"\u20ac";
    for (int32_t ccsid : {819, 500, 1208, 1200, 1232}) {
        SCOPED_TRACE(ccsid);
        const std::wstring expected = ccsid == 819 || ccsid == 500 ? field.substr(0, field.size() - 1) : field;
        const std::wstring text = expected + L"+z'";
        Scan s(ccsid, text.c_str());
        s.add(1, textMarkup(L"+"), DELIMITER);
        s.add(1, hexMarkup(L"<0x1D>"), GROUP_TERMINATOR);
        markup m;
        EXPECT_EQ(s.bytesOf(text.c_str(), static_cast<unsigned int>(expected.size() + 1)),
                  s.matcher.identifyMarkup(m, false, -1));
        EXPECT_EQ(U8(W(expected.c_str())), U8(m.text));
        EXPECT_EQ(DELIMITER, m.meaning);
        s.matcher.identifyMarkup(m, false, -1);
        EXPECT_EQ("z'", U8(m.text));
        EXPECT_EQ(END_OF_BITSTREAM, m.meaning);
    }
}

// Plain runs of every length over a few steps of the run scan, and one
// longer than the collecting buffer starts with, with only text markup in
// force: each read ends at the markup after its run, or at the data's end.
TEST(NXDTerminatingMarkupMatcherTest, RunsOfEveryLengthEndAtTheirMarkup)
{
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 17; ++n) lengths.push_back(n);
    lengths.push_back(600);
    for (int32_t ccsid : kCodePages) {
        for (size_t n : lengths) {
            SCOPED_TRACE(std::to_string(ccsid) + ", run of " + std::to_string(n));
            std::wstring field;
            for (size_t i = 0; i < n; ++i) field += static_cast<wchar_t>(L'a' + i % 26);
            const std::wstring text = field + L"+" + field;
            Scan s(ccsid, text.c_str());
            s.add(1, textMarkup(L"+"), DELIMITER);
            markup m;
            EXPECT_EQ(s.bytesOf(text.c_str(), static_cast<unsigned int>(n + 1)), s.matcher.identifyMarkup(m, false, -1));
            EXPECT_EQ(U8(W(field.c_str())), U8(m.text));
            EXPECT_EQ(DELIMITER, m.meaning);
            EXPECT_EQ(s.bytesOf(text.c_str(), static_cast<unsigned int>(2 * n + 1)),
                      s.matcher.identifyMarkup(m, false, -1));
            EXPECT_EQ(U8(W(field.c_str())), U8(m.text));
            EXPECT_EQ(END_OF_BITSTREAM, m.meaning);
        }
    }
}

// The same one after another in one matcher, whose room has grown with the
// first field: runs shorter and longer than a read takes in one step, each
// followed by markup and by more data than the run (a character of more than
// one byte among it), one with such characters in it, one with an escaped
// delimiter, one with a unit of markup no longer in force, and one longer
// than the room.
TEST(NXDTerminatingMarkupMatcherTest, RunsReadOneAfterAnotherEndAtTheirMarkup)
{
    std::vector<std::wstring> fields{std::wstring(300, L'w')};
    for (size_t n = 0; n <= 40; ++n) {
        std::wstring field;
        for (size_t i = 0; i < n; ++i) field += static_cast<wchar_t>(L'a' + i % 26);
        fields.push_back(field);
    }
    fields.push_back(L"ab" + std::wstring(20, L'\u00e9') + L"cd");
    fields.push_back(L"ab?+cd");
    fields.push_back(L"ab*cd");
    fields.push_back(std::wstring(1000, L'v'));
    std::wstring text;
    for (const std::wstring& field : fields) text += field + L"+\u00e9'";
    for (int32_t ccsid : kCodePages) {
        Scan s(ccsid, text.c_str());
        s.add(1, textMarkup(L"*"), DELIMITER);
        s.matcher.removeLastMarkup();
        s.add(1, textMarkup(L"+"), DELIMITER);
        s.add(1, textMarkup(L"'"), GROUP_TERMINATOR);
        s.matcher.setEscapeCharacter(textMarkup(L"?"));
        unsigned int chars = 0;
        for (const std::wstring& field : fields) {
            SCOPED_TRACE(std::to_string(ccsid) + ", run of " + std::to_string(field.size()));
            chars += static_cast<unsigned int>(field.size()) + 1;
            markupSpan m;
            EXPECT_EQ(s.bytesOf(text.c_str(), chars), s.matcher.identifyMarkup(m, false, -1));
            const std::wstring expected = field == L"ab?+cd" ? L"ab+cd" : field;
            EXPECT_EQ(U8(W(expected.c_str())), U8(VornWstring().assignInternal(m.text.units, m.text.length, 0)));
            EXPECT_EQ(DELIMITER, m.meaning);
            chars += 2;
            EXPECT_EQ(s.bytesOf(text.c_str(), chars), s.matcher.identifyMarkup(m, false, -1));
            EXPECT_EQ("\xc3\xa9", U8(VornWstring().assignInternal(m.text.units, m.text.length, 0)));
            EXPECT_EQ(GROUP_TERMINATOR, m.meaning);
        }
    }
}

TEST(NXDTerminatingMarkupMatcherTest, AnExplicitOffsetIsUsedInsteadOfTheReaders)
{
    Scan s(819, L"ab+cd'");
    s.add(1, textMarkup(L"+"), DELIMITER);
    s.add(1, textMarkup(L"'"), GROUP_TERMINATOR);
    markup m;
    EXPECT_EQ(6, s.matcher.identifyMarkup(m, false, 3));
    EXPECT_EQ("cd", U8(m.text));
    EXPECT_EQ(GROUP_TERMINATOR, m.meaning);
    EXPECT_EQ(5, s.matcher.getMarkupStartOffset());
    EXPECT_EQ(6, s.reader.iOffset);
    // A failed single test leaves the reader where it was, not at the offset.
    s.reader.iOffset = 1;
    EXPECT_EQ(0, s.matcher.identifyMarkup(m, true, 0));
    EXPECT_EQ(NO_MEANING, m.meaning);
    EXPECT_EQ(-1, s.matcher.getMarkupStartOffset());
    EXPECT_EQ(1, s.reader.iOffset);
}

// Hexadecimal markup competes with text markup by byte length; at equal
// lengths the one added later wins.
TEST(NXDTerminatingMarkupMatcherTest, HexadecimalAndTextMarkupOfEqualByteLengthNewestWins)
{
    struct Case {
        int32_t ccsid;
        const wchar_t* data;
        Add first, second;
        bool secondIsHex;
        _MARKUP_MEANING meaning;
        int32_t end;
    };
    const Case cases[] = {
        {819, L"a+b", {1, L"+", DELIMITER}, {1, L"<0x2B>", GROUP_TERMINATOR}, true, GROUP_TERMINATOR, 2},
        {819, L"a+b", {1, L"<0x2B>", GROUP_TERMINATOR}, {1, L"+", DELIMITER}, false, DELIMITER, 2},
        {819, L"a++b", {1, L"<0x2B><0x2B>", GROUP_TERMINATOR}, {1, L"+", DELIMITER}, false, GROUP_TERMINATOR, 3},
        {1200, L"a+b", {1, L"+", DELIMITER}, {1, L"<0x00><0x2B>", GROUP_TERMINATOR}, true, GROUP_TERMINATOR, 4},
        {1200, L"a+b", {1, L"<0x00><0x2B>", GROUP_TERMINATOR}, {1, L"+", DELIMITER}, false, DELIMITER, 4},
        {1200, L"a++b", {1, L"++", DELIMITER}, {1, L"<0x00><0x2B>", GROUP_TERMINATOR}, true, DELIMITER, 6},
        {500, L"a+b", {1, L"+", DELIMITER}, {1, L"<0x4E>", GROUP_TERMINATOR}, true, GROUP_TERMINATOR, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(W(c.second.text)) + " in " + std::to_string(c.ccsid));
        Scan s(c.ccsid, c.data);
        s.add(c.first.level, c.secondIsHex ? textMarkup(c.first.text) : hexMarkup(c.first.text), c.first.meaning);
        s.add(c.second.level, c.secondIsHex ? hexMarkup(c.second.text) : textMarkup(c.second.text), c.second.meaning);
        markup m;
        EXPECT_EQ(c.end, s.matcher.identifyMarkup(m, false, -1));
        EXPECT_EQ("a", U8(m.text));
        EXPECT_EQ(c.meaning, m.meaning);
    }
}

// Hexadecimal markup near the end of the data is compared only with the
// bytes that are there.
TEST(NXDTerminatingMarkupMatcherTest, HexadecimalMarkupLongerThanTheRestDoesNotMatch)
{
    Scan s(1200, L"ab+");
    s.add(1, hexMarkup(L"<0x00><0x2B><0x00><0x2B>"), DELIMITER);
    markup m;
    EXPECT_EQ(6, s.matcher.identifyMarkup(m, false, -1));
    EXPECT_EQ("ab+", U8(m.text));
    EXPECT_EQ(END_OF_BITSTREAM, m.meaning);
    // An odd byte at the end: not a character, but a one-byte hexadecimal
    // markup still matches it.
    Scan odd(1200, Bytes{0x00, 0x61, 0x1D});
    odd.add(1, hexMarkup(L"<0x1D>"), GROUP_TERMINATOR);
    EXPECT_EQ(3, odd.matcher.identifyMarkup(m, false, -1));
    EXPECT_EQ("a", U8(m.text));
    EXPECT_EQ(GROUP_TERMINATOR, m.meaning);
}

// The same text in force at two levels: the newer meaning first, then the
// older as the alternative, then none; reverting starts over.
TEST(NXDTerminatingMarkupMatcherTest, AlternativeMeaningsWalkOlderMarkupAndRevertStartsOver)
{
    for (int32_t ccsid : {819, 1200}) {
        SCOPED_TRACE(ccsid);
        Scan s(ccsid, L"ab+c");
        const int32_t w = s.bytesOf(L"a", 1);
        s.add(2, textMarkup(L"+"), DELIMITER);
        s.add(3, textMarkup(L"+"), DELIMITER);
        markup m;
        EXPECT_EQ(3 * w, s.matcher.identifyMarkup(m, false, -1));
        EXPECT_EQ(3, m.level);

        s.reader.iOffset = 0;  // the alternative puts the reader back past the markup
        MarkupIdentifier id;
        EXPECT_EQ(3 * w, s.matcher.getAlternativeMarkup(id));
        EXPECT_EQ(2, id.level);
        EXPECT_EQ(DELIMITER, id.meaning);
        EXPECT_EQ(3 * w, s.reader.iOffset);

        s.reader.iOffset = 0;
        EXPECT_EQ(2 * w, s.matcher.getAlternativeMarkup(id));
        EXPECT_EQ(-1, id.level);
        EXPECT_EQ(NO_MEANING, id.meaning);
        EXPECT_EQ(0, s.reader.iOffset);

        s.matcher.revertToFirstMarkupMeaning();
        EXPECT_EQ(0, s.reader.iOffset);
        EXPECT_EQ(3 * w, s.matcher.getAlternativeMarkup(id));
        EXPECT_EQ(2, id.level);
    }
}

// A look-ahead that recognises markup of its own (a tag read) puts the
// recognition back, so the markup read before keeps its alternatives.
TEST(NXDTerminatingMarkupMatcherTest, RestoredRecognitionKeepsTheAlternativesOfTheEarlierMarkup)
{
    Scan s(819, L"ab+cd:e+f");
    s.add(2, textMarkup(L"+"), DELIMITER);
    s.add(3, textMarkup(L"+"), DELIMITER);
    markup m;
    EXPECT_EQ(3, s.matcher.identifyMarkup(m, false, -1));
    const NXDTerminatingMarkupMatcher::RecognitionState kept = s.matcher.getRecognitionState();
    EXPECT_EQ(2, kept.markupStart);

    // A tag read recognises the separator and later the delimiter after "e".
    VornWstring tag;
    s.scanner.extractVariableLengthTag(textMarkup(L":"), tag);
    EXPECT_EQ("cd", U8(tag));
    markup later;
    s.matcher.identifyMarkup(later, false, -1);
    EXPECT_EQ(7, s.matcher.getMarkupStartOffset());

    s.matcher.setRecognitionState(kept);
    MarkupIdentifier id;
    EXPECT_EQ(3, s.matcher.getAlternativeMarkup(id));
    EXPECT_EQ(2, id.level);
    EXPECT_EQ(3, s.reader.iOffset);
    s.matcher.revertToFirstMarkupMeaning();
    EXPECT_EQ(3, s.matcher.getAlternativeMarkup(id));
    EXPECT_EQ(2, id.level);
}

TEST(NXDTerminatingMarkupMatcherTest, AlternativesCrossBetweenTextAndHexadecimalMarkup)
{
    Scan s(819, L"a+b");
    s.add(1, hexMarkup(L"<0x2B>"), GROUP_TERMINATOR);
    s.add(2, textMarkup(L"+"), REPEATING_ELEMENT_DELIMITER);
    s.add(3, hexMarkup(L"<0x2B>"), DELIMITER);
    markup m;
    EXPECT_EQ(2, s.matcher.identifyMarkup(m, false, -1));
    EXPECT_EQ(3, m.level);
    MarkupIdentifier id;
    EXPECT_EQ(2, s.matcher.getAlternativeMarkup(id));
    EXPECT_EQ(2, id.level);  // the older text markup: same length, newer than the level-1 one
    EXPECT_EQ(REPEATING_ELEMENT_DELIMITER, id.meaning);
    EXPECT_EQ(2, s.matcher.getAlternativeMarkup(id));
    EXPECT_EQ(1, id.level);
    EXPECT_EQ(GROUP_TERMINATOR, id.meaning);
    EXPECT_EQ(1, s.matcher.getAlternativeMarkup(id));
    EXPECT_EQ(NO_MEANING, id.meaning);
}

TEST(NXDTerminatingMarkupMatcherTest, NoAlternativeWithoutARecognisedMarkup)
{
    Scan s(819, L"abc");
    s.add(1, textMarkup(L"+"), DELIMITER);
    markup m;
    s.matcher.identifyMarkup(m, false, -1);
    MarkupIdentifier id(4, DELIMITER);
    EXPECT_EQ(3, s.matcher.getAlternativeMarkup(id));
    EXPECT_EQ(-1, id.level);
    EXPECT_EQ(NO_MEANING, id.meaning);
    EXPECT_EQ(3, s.reader.iOffset);
}

TEST(NXDTerminatingMarkupMatcherTest, AlternativeFailsWhenTheMatchedMarkupIsGone)
{
    const std::string removed = "Markup value has been removed from main markup list.";
    const std::string moved = "Bitstream end found - offset has moved since markup read.";
    {
        // The matched record itself was removed.
        Scan s(819, L"a+");
        s.add(1, textMarkup(L"+"), DELIMITER);
        markup m;
        s.matcher.identifyMarkup(m, false, -1);
        s.matcher.removeLastMarkup();
        MarkupIdentifier id;
        Failure f = failureOf([&] { s.matcher.getAlternativeMarkup(id); });
        EXPECT_EQ(0x4000153Au, f.number);
        EXPECT_EQ(std::vector<std::string>{removed}, f.inserts);
    }
    {
        // Its place was taken by markup of another first unit.
        Scan s(819, L"a+");
        s.add(1, textMarkup(L":"), DELIMITER);
        s.add(1, textMarkup(L"+"), DELIMITER);
        markup m;
        s.matcher.identifyMarkup(m, false, -1);
        s.matcher.removeLastMarkup();
        s.add(1, textMarkup(L":"), GROUP_TERMINATOR);
        MarkupIdentifier id;
        Failure f = failureOf([&] { s.matcher.getAlternativeMarkup(id); });
        EXPECT_EQ(0x4000153Au, f.number);
        EXPECT_EQ(std::vector<std::string>{"Markup value has been removed from first character markup list."},
                  f.inserts);
    }
    {
        // The same for hexadecimal markup.
        Scan s(819, L"a+");
        s.add(1, hexMarkup(L"<0x3A>"), DELIMITER);
        s.add(1, hexMarkup(L"<0x2B>"), DELIMITER);
        markup m;
        s.matcher.identifyMarkup(m, false, -1);
        s.matcher.removeLastMarkup();
        s.add(1, hexMarkup(L"<0x3A>"), GROUP_TERMINATOR);
        MarkupIdentifier id;
        Failure f = failureOf([&] { s.matcher.getAlternativeMarkup(id); });
        EXPECT_EQ(0x4000153Au, f.number);
        EXPECT_EQ(std::vector<std::string>{"Original Markup value has been removed from first character markup list."},
                  f.inserts);
    }
    for (bool hex : {false, true}) {
        // The data where the markup started is no longer readable.
        SCOPED_TRACE(hex);
        Scan s(819, L"abc++");
        s.add(1, hex ? hexMarkup(L"<0x2B>") : textMarkup(L"+"), DELIMITER);
        s.add(2, hex ? hexMarkup(L"<0x2B>") : textMarkup(L"+"), DELIMITER);
        markup m;
        s.matcher.identifyMarkup(m, false, -1);
        s.reader.iOffset = 0;
        s.reader.spawnTextBufferReader(2);
        MarkupIdentifier id;
        Failure f = failureOf([&] { s.matcher.getAlternativeMarkup(id); });
        EXPECT_EQ(0x4000153Au, f.number);
        EXPECT_EQ(std::vector<std::string>{moved}, f.inserts);
    }
}

TEST(NXDTerminatingMarkupMatcherTest, SpawnHidesOuterMarkupEvenWithASharedFirstUnit)
{
    // Inner markup removed before the unspawn, as the matcher's own order
    // has it, and after it, as closing a level inside a sub-buffer does.
    for (bool removeFirst : {true, false}) {
        SCOPED_TRACE(removeFirst);
        Scan s(819, L"a,b,,c,d");
        s.add(1, textMarkup(L","), DELIMITER);
        s.matcher.spawnTerminatingMarkupMatcher();
        EXPECT_EQ(-1, s.matcher.findCharacter(','));
        markup m;
        EXPECT_EQ(8, s.matcher.identifyMarkup(m, false, 0));
        EXPECT_EQ("a,b,,c,d", U8(m.text));
        EXPECT_EQ(END_OF_BITSTREAM, m.meaning);

        s.add(2, textMarkup(L",,"), GROUP_TERMINATOR);
        EXPECT_EQ(1, s.matcher.findCharacter(','));
        EXPECT_EQ(5, s.matcher.identifyMarkup(m, false, 0));
        EXPECT_EQ("a,b", U8(m.text));
        EXPECT_EQ(GROUP_TERMINATOR, m.meaning);
        MarkupIdentifier id;
        EXPECT_EQ(3, s.matcher.getAlternativeMarkup(id));  // the outer delimiter stays hidden
        EXPECT_EQ(NO_MEANING, id.meaning);

        if (removeFirst) {
            s.matcher.removeTerminatingMarkupToLevel(-1);
            s.matcher.unspawnTerminatingMarkupMatcher();
        } else {
            s.matcher.unspawnTerminatingMarkupMatcher();
            s.matcher.removeTerminatingMarkupToLevel(-1);
        }
        EXPECT_EQ(1, s.matcher.getCurrentLevel());
        EXPECT_EQ(1, s.matcher.getMarkupCount());
        EXPECT_EQ(0, s.matcher.findCharacter(','));
        EXPECT_EQ(2, s.matcher.identifyMarkup(m, false, 0));
        EXPECT_EQ("a", U8(m.text));
        EXPECT_EQ(1, m.level);
        EXPECT_EQ(DELIMITER, m.meaning);

        // Markup added after the unspawn is visible again next to the outer.
        s.add(2, textMarkup(L",,"), GROUP_TERMINATOR);
        EXPECT_EQ(5, s.matcher.identifyMarkup(m, false, 2));
        EXPECT_EQ("b", U8(m.text));
        EXPECT_EQ(GROUP_TERMINATOR, m.meaning);
        EXPECT_EQ(4, s.matcher.getAlternativeMarkup(id));
        EXPECT_EQ(DELIMITER, id.meaning);
    }
}

TEST(NXDTerminatingMarkupMatcherTest, NestedSpawnsAndRemovalBelowASpawn)
{
    Scan s(819, L"a+b:c'd");
    s.add(1, textMarkup(L"+"), DELIMITER);
    s.matcher.spawnTerminatingMarkupMatcher();
    s.add(2, textMarkup(L":"), DELIMITER);
    s.matcher.spawnTerminatingMarkupMatcher();
    s.add(3, textMarkup(L"'"), DELIMITER);
    EXPECT_EQ(2, s.matcher.getSpawnDepth());
    markup m;
    EXPECT_EQ(6, s.matcher.identifyMarkup(m, false, 0));
    EXPECT_EQ(3, m.level);
    // Removing everything, even below the open spawns, leaves markup added
    // next visible.
    s.matcher.removeTerminatingMarkupToLevel(0);
    EXPECT_EQ(0, s.matcher.getMarkupCount());
    s.add(4, textMarkup(L"+"), GROUP_TERMINATOR);
    EXPECT_EQ(2, s.matcher.identifyMarkup(m, false, 0));
    EXPECT_EQ(4, m.level);
    s.matcher.unspawnTerminatingMarkupMatcher();
    EXPECT_EQ(2, s.matcher.identifyMarkup(m, false, 0));
    s.matcher.unspawnTerminatingMarkupMatcher();
    s.matcher.unspawnTerminatingMarkupMatcher();  // one too many: nothing to close
    EXPECT_EQ(0, s.matcher.getSpawnDepth());
    EXPECT_EQ(2, s.matcher.identifyMarkup(m, false, 0));
}

// A level's delimiters, repeating element delimiters and separators go
// while its group terminator and the enclosing levels' markup stay.
TEST(NXDTerminatingMarkupMatcherTest, RemovalToAMarkupKeepsGroupTerminatorsAndRemovalToALevelLowersIt)
{
    Scan s(819, L"x'y:z+w*v");
    s.add(1, textMarkup(L"'"), GROUP_TERMINATOR);
    s.add(1, textMarkup(L"+"), DELIMITER);
    s.add(2, textMarkup(L":"), GROUP_TERMINATOR);
    s.add(2, textMarkup(L"*"), DELIMITER);
    s.add(2, textMarkup(L"+"), REPEATING_ELEMENT_DELIMITER);
    EXPECT_EQ(2, s.matcher.getCurrentLevel());

    s.matcher.removeTerminatingMarkupToMarkup(MarkupIdentifier(2, REPEATING_ELEMENT_DELIMITER));
    EXPECT_EQ(4, s.matcher.getMarkupCount());
    markup m;
    s.matcher.identifyMarkup(m, false, 4);
    EXPECT_EQ(1, m.level);  // the level-1 delimiter again
    EXPECT_EQ(DELIMITER, m.meaning);

    s.matcher.removeTerminatingMarkupToMarkup(MarkupIdentifier(2, DELIMITER));
    EXPECT_EQ(3, s.matcher.getMarkupCount());
    s.matcher.identifyMarkup(m, false, 2);
    EXPECT_EQ(2, m.level);
    EXPECT_EQ(GROUP_TERMINATOR, m.meaning);
    EXPECT_EQ(2, s.matcher.getCurrentLevel());

    s.matcher.removeTerminatingMarkupToLevel(-1);
    EXPECT_EQ(2, s.matcher.getMarkupCount());
    EXPECT_EQ(1, s.matcher.getCurrentLevel());
    s.matcher.identifyMarkup(m, false, 2);
    EXPECT_EQ("y:z", U8(m.text));
    EXPECT_EQ(DELIMITER, m.meaning);

    s.matcher.removeTerminatingMarkupToLevel(1);
    EXPECT_EQ(0, s.matcher.getMarkupCount());
    EXPECT_EQ(0, s.matcher.getCurrentLevel());
    s.matcher.removeLastMarkup();  // nothing left: no effect
    s.matcher.removeTerminatingMarkupToLevel(-1);
    EXPECT_EQ(-1, s.matcher.getCurrentLevel());
}

namespace {

// One step on a matcher's records, as the removal tables give them.
enum MarkupOp { ADD, ADD_HEX, TO_LEVEL, TO_MARKUP, SPAWN, UNSPAWN };

void applyMarkupOp(Scan& s, MarkupOp op, int32_t level, const wchar_t* text, _MARKUP_MEANING meaning)
{
    switch (op) {
    case ADD: s.add(level, textMarkup(text), meaning); break;
    case ADD_HEX: s.add(level, hexMarkup(text), meaning); break;
    case TO_LEVEL: s.matcher.removeTerminatingMarkupToLevel(level); break;
    case TO_MARKUP: s.matcher.removeTerminatingMarkupToMarkup(MarkupIdentifier(level, meaning)); break;
    case SPAWN: s.matcher.spawnTerminatingMarkupMatcher(); break;
    case UNSPAWN: s.matcher.unspawnTerminatingMarkupMatcher(); break;
    }
}

// The records left and what "a*b" shows from offset 0 with them.
void expectRecordsAndFound(Scan& s, int32_t count, int32_t foundLevel, _MARKUP_MEANING found, int32_t endChars)
{
    EXPECT_EQ(count, s.matcher.getMarkupCount());
    markupSpan m;
    EXPECT_EQ(s.bytesOf(L"a*b", static_cast<unsigned>(endChars)), s.matcher.identifyMarkup(m, false, 0));
    EXPECT_EQ(foundLevel, m.level);
    EXPECT_EQ(found, m.meaning);
}

}  // namespace

// Removals of every kind of record, alone or several at once, inside and
// below a spawn: each removed markup gives its first unit (or byte) back to
// the markup it hid, and markup added afterwards is recognised as usual.
TEST(NXDTerminatingMarkupMatcherTest, RemovalsGiveBackWhatEachRemovedMarkupHid)
{
    struct Step {
        MarkupOp op;
        int32_t level;
        const wchar_t* text;
        _MARKUP_MEANING meaning;
        // Expected on "a*b" from offset 0 afterwards:
        int32_t count;
        int32_t foundLevel;
        _MARKUP_MEANING found;
        int32_t endChars;
    };
    const Step steps[] = {
        {ADD, 1, L"*", GROUP_TERMINATOR, 1, 1, GROUP_TERMINATOR, 2},
        {ADD_HEX, 2, L"<0x2A>", DELIMITER, 2, 2, DELIMITER, 2},
        {ADD, 2, L"*b", REPEATING_ELEMENT_DELIMITER, 3, 2, REPEATING_ELEMENT_DELIMITER, 3},
        {ADD, 3, L"*", DELIMITER, 4, 2, REPEATING_ELEMENT_DELIMITER, 3},
        {SPAWN, 0, nullptr, NO_MEANING, 4, -1, END_OF_BITSTREAM, 3},
        {ADD, 4, L"*", TAG_DATA_SEPARATOR, 5, 4, TAG_DATA_SEPARATOR, 2},
        {TO_MARKUP, 4, nullptr, TAG_DATA_SEPARATOR, 4, -1, END_OF_BITSTREAM, 3},
        {ADD, 4, L"*", DELIMITER, 5, 4, DELIMITER, 2},
        // Below the spawn: a one-unit, a two-unit and a hexadecimal record
        // in one removal; what is added next is inside the spawn.
        {TO_MARKUP, 2, nullptr, DELIMITER, 1, -1, END_OF_BITSTREAM, 3},
        {ADD, 5, L"*", DELIMITER, 2, 5, DELIMITER, 2},
        {UNSPAWN, 0, nullptr, NO_MEANING, 2, 5, DELIMITER, 2},
        {TO_LEVEL, 5, nullptr, NO_MEANING, 1, 1, GROUP_TERMINATOR, 2},
        {ADD, 2, L"*b", DELIMITER, 2, 2, DELIMITER, 3},
        {ADD_HEX, 2, L"<0x2A>", REPEATING_ELEMENT_DELIMITER, 3, 2, DELIMITER, 3},
        {ADD, 3, L"*", TAG_DATA_SEPARATOR, 4, 2, DELIMITER, 3},
        {TO_MARKUP, 2, nullptr, REPEATING_ELEMENT_DELIMITER, 2, 2, DELIMITER, 3},
        {TO_MARKUP, 2, nullptr, DELIMITER, 1, 1, GROUP_TERMINATOR, 2},
        {ADD, 2, L"*b", TAG_DATA_SEPARATOR, 2, 2, TAG_DATA_SEPARATOR, 3},
        {TO_LEVEL, 1, nullptr, NO_MEANING, 0, -1, END_OF_BITSTREAM, 3},
    };
    // A single-byte table and UTF-8, where "*" is the byte 0x2A.
    for (const int32_t ccsid : {819, 1208}) {
        Scan s(ccsid, L"a*b");
        int index = 0;
        for (const Step& step : steps) {
            SCOPED_TRACE(testing::Message() << "code page " << ccsid << ", step " << index++);
            applyMarkupOp(s, step.op, step.level, step.text, step.meaning);
            expectRecordsAndFound(s, step.count, step.foundLevel, step.found, step.endChars);
        }
    }
}

// A removal of the newest record alone, one unit of text, is done apart
// from the others: it must not be taken for a record hidden by a spawn,
// for one that goes with the record below it (a line break's second record,
// two records of one level), or for hexadecimal, empty or longer markup.
// After each removal the rest is recognised as before and markup added next
// is visible.
TEST(NXDTerminatingMarkupMatcherTest, OneRecordRemovalsLeaveWhatAnyRemovalLeaves)
{
    struct Step {
        MarkupOp op;
        int32_t level;
        const wchar_t* text;
        _MARKUP_MEANING meaning;
    };
    struct Case {
        const char* name;
        bool layout;
        std::vector<Step> steps;
        // Expected on "a*b" from offset 0 after the steps:
        int32_t count;
        int32_t foundLevel;
        _MARKUP_MEANING found;
        int32_t endChars;
    } cases[] = {
        {"one unit, the record below stops", false,
         {{ADD, 1, L"*", GROUP_TERMINATOR}, {ADD, 2, L"b", DELIMITER}, {TO_MARKUP, 2, nullptr, DELIMITER}}, 1, 1,
         GROUP_TERMINATOR, 2},
        {"one unit hiding one of its unit", false,
         {{ADD, 1, L"*", GROUP_TERMINATOR}, {ADD, 2, L"*", REPEATING_ELEMENT_DELIMITER},
          {TO_MARKUP, 2, nullptr, REPEATING_ELEMENT_DELIMITER}},
         1, 1, GROUP_TERMINATOR, 2},
        {"the only record", false, {{ADD, 1, L"*", DELIMITER}, {TO_LEVEL, 1, nullptr, NO_MEANING}}, 0, -1,
         END_OF_BITSTREAM, 3},
        {"hidden by a spawn", false,
         {{ADD, 1, L"*", DELIMITER}, {SPAWN, 0, nullptr, NO_MEANING}, {TO_LEVEL, 1, nullptr, NO_MEANING}}, 0, -1,
         END_OF_BITSTREAM, 3},
        {"hidden by two spawns, one closed after", false,
         {{ADD, 1, L"*", GROUP_TERMINATOR},
          {ADD, 2, L"*", DELIMITER},
          {SPAWN, 0, nullptr, NO_MEANING},
          {SPAWN, 0, nullptr, NO_MEANING},
          {TO_MARKUP, 2, nullptr, DELIMITER},
          {UNSPAWN, 0, nullptr, NO_MEANING}},
         1, -1, END_OF_BITSTREAM, 3},
        {"two one-unit records of the level", false,
         {{ADD, 1, L"*", GROUP_TERMINATOR}, {ADD, 2, L"*", DELIMITER}, {ADD, 2, L"b", REPEATING_ELEMENT_DELIMITER},
          {TO_LEVEL, 2, nullptr, NO_MEANING}},
         1, 1, GROUP_TERMINATOR, 2},
        {"a line break alone: two records", true,
         {{ADD, 1, L"*", GROUP_TERMINATOR}, {ADD, 2, L"\r", DELIMITER}, {TO_MARKUP, 2, nullptr, DELIMITER}}, 1, 1,
         GROUP_TERMINATOR, 2},
        {"hexadecimal, one byte", false,
         {{ADD, 1, L"*", GROUP_TERMINATOR}, {ADD_HEX, 2, L"<0x2A>", DELIMITER}, {TO_LEVEL, 2, nullptr, NO_MEANING}},
         1, 1, GROUP_TERMINATOR, 2},
        {"empty", false,
         {{ADD, 1, L"*", GROUP_TERMINATOR}, {ADD, 2, L"", DELIMITER}, {TO_MARKUP, 2, nullptr, DELIMITER}}, 1, 1,
         GROUP_TERMINATOR, 2},
        {"two units", false,
         {{ADD, 1, L"*", GROUP_TERMINATOR}, {ADD, 2, L"*b", DELIMITER}, {TO_LEVEL, 2, nullptr, NO_MEANING}}, 1, 1,
         GROUP_TERMINATOR, 2},
    };
    for (const int32_t ccsid : {819, 1208}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " in " << ccsid);
            Scan s(ccsid, L"a*b");
            s.matcher.setLineBreaksAreLayout(c.layout);
            for (const Step& step : c.steps) {
                applyMarkupOp(s, step.op, step.level, step.text, step.meaning);
            }
            expectRecordsAndFound(s, c.count, c.foundLevel, c.found, c.endChars);
            markupSpan m;
            // Markup added next is recognised: no removal left it hidden.
            s.add(9, textMarkup(L"*"), TAG_DATA_SEPARATOR);
            EXPECT_EQ(s.bytesOf(L"a*b", 2), s.matcher.identifyMarkup(m, false, 0));
            EXPECT_EQ(9, m.level);
            EXPECT_EQ(TAG_DATA_SEPARATOR, m.meaning);
        }
    }
}

// A one-unit push of a unit pushed before skips the tests of its page and
// its marked bytes: never after a reset (which unmarks the bytes), never
// for a line break (a record pair while line breaks are layout), and never
// for a unit above 255.
TEST(NXDTerminatingMarkupMatcherTest, RepeatedOneUnitPushesAfterResetAndUnderLayout)
{
    struct Case {
        const char* name;
        const wchar_t* markupText;
        int pushesBefore;
        bool resetBefore;   // then the reader starts over too
        bool layoutBefore;  // set before the last push
        const wchar_t* data;
        // Expected after the last push:
        int32_t count;
        int endChars;
    } cases[] = {
        {"pushed often, then a reset", L",", 3, true, false, L"a,b", 1, 2},
        {"pushed often, no reset", L",", 3, false, false, L"a,b", 4, 2},
        {"CR pushed often, then under layout", L"\r", 2, false, true, L"a\r\nb", 4, 3},
        {"LF pushed often, then under layout", L"\n", 2, false, true, L"a\nb", 4, 2},
        {"a unit above 255", L"\u0151", 3, true, false, L"a\u0151b", 1, 2},
    };
    for (int32_t ccsid : kCodePages) {
        for (const Case& c : cases) {
            // Latin-1 and EBCDIC 500 have no U+0151.
            if (c.markupText[0] > 0xFF && (ccsid == 819 || ccsid == 500)) continue;
            SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(ccsid));
            Scan s(ccsid, c.data);
            for (int i = 0; i < c.pushesBefore; ++i) s.add(1, textMarkup(c.markupText), DELIMITER);
            if (c.resetBefore) {
                s.matcher.reset();
                s.reader.reset(&s.input);
            }
            s.matcher.setLineBreaksAreLayout(c.layoutBefore);
            s.add(1, textMarkup(c.markupText), DELIMITER);
            EXPECT_EQ(c.count, s.matcher.getMarkupCount());
            markup m;
            EXPECT_EQ(s.bytesOf(c.data, static_cast<unsigned>(c.endChars)), s.matcher.identifyMarkup(m, false, 0));
            EXPECT_EQ("a", U8(m.text));
            EXPECT_EQ(1, m.level);
            EXPECT_EQ(DELIMITER, m.meaning);
        }
    }
}

// One-unit markup of one first unit, pushed far past the tables' first
// room and removed level by level: each removal shows the one below.
TEST(NXDTerminatingMarkupMatcherTest, DeepOneUnitMarkupIsRemovedLevelByLevel)
{
    Scan s(1208, L"a*b");
    for (int32_t level = 0; level < 120; ++level)
        s.add(level, textMarkup(L"*"), level % 2 ? DELIMITER : GROUP_TERMINATOR);
    for (int32_t level = 119; level >= 0; --level) {
        markupSpan m;
        ASSERT_EQ(2, s.matcher.identifyMarkup(m, false, 0)) << level;
        EXPECT_EQ(level, m.level);
        EXPECT_EQ(level % 2 ? DELIMITER : GROUP_TERMINATOR, m.meaning);
        if (level % 2)
            s.matcher.removeTerminatingMarkupToMarkup(MarkupIdentifier(level, DELIMITER));
        else
            s.matcher.removeTerminatingMarkupToLevel(level);
        EXPECT_EQ(level, s.matcher.getMarkupCount());
    }
    EXPECT_EQ(-1, s.matcher.findCharacter(u'*'));
}

TEST(NXDTerminatingMarkupMatcherTest, EscapeCharacterIsOneUnitOrNone)
{
    Scan s(819, L"a?+b+");
    s.add(1, textMarkup(L"+"), DELIMITER);
    s.matcher.setEscapeCharacter(textMarkup(L"?"));
    Failure f = failureOf([&] { s.matcher.setEscapeCharacter(textMarkup(L"??")); });
    EXPECT_EQ(0xC00015E3u, f.number);
    EXPECT_EQ(std::vector<std::string>{
                  "Invalid length for escape character - escape character can only be one character in length"},
              f.inserts);
    markup m;
    s.matcher.identifyMarkup(m, false, 0);
    EXPECT_EQ("a+b", U8(m.text));  // the escape character in force is kept

    s.matcher.setEscapeCharacter(MarkupString());
    s.matcher.identifyMarkup(m, false, 0);
    EXPECT_EQ("a?", U8(m.text));
}

// The matcher keeps its own copy of each markup: the caller's string may be
// a temporary, or be rewritten in place when a service string changes.
TEST(NXDTerminatingMarkupMatcherTest, MarkupTextIsCopiedNotReferenced)
{
    Scan s(819, L"a::b++c");
    s.add(1, MarkupString(W(L"++"), 0, -1), DELIMITER);
    MarkupString inPlace(W(L"::"), 0, -1);
    s.add(1, inPlace, GROUP_TERMINATOR);
    MarkupString hexInPlace(W(L"<0x2B><0x2B>"), MarkupString::HEX_MNEMONICS, -1);
    s.add(1, hexInPlace, REPEATING_ELEMENT_DELIMITER);
    inPlace.text().at(1) = 'x';
    hexInPlace.text().at(4) = 'A';
    markup m;
    EXPECT_EQ(3, s.matcher.identifyMarkup(m, false, -1));
    EXPECT_EQ(GROUP_TERMINATOR, m.meaning);
    EXPECT_EQ(6, s.matcher.identifyMarkup(m, false, -1));
    EXPECT_EQ(REPEATING_ELEMENT_DELIMITER, m.meaning);
}

TEST(NXDTerminatingMarkupMatcherTest, ManyMarkupsGrowTheTablesWithoutLosingAny)
{
    // 71 markups: every one of 70 two-unit texts at its own level, then one
    // that shares the first unit with all of them.
    std::wstring data;
    std::vector<std::wstring> texts;
    for (int i = 0; i < 70; ++i) texts.push_back(std::wstring(1, wchar_t(0x100 + i % 7)) + wchar_t(L'A' + i / 7));
    for (const std::wstring& t : texts) data += L"x" + t;
    Scan s(1200, data.c_str());
    for (int i = 0; i < 70; ++i) s.add(i, textMarkup(texts[static_cast<size_t>(i)].c_str()), DELIMITER);
    s.add(70, textMarkup(L"\u0100"), GROUP_TERMINATOR);
    EXPECT_EQ(71, s.matcher.getMarkupCount());
    markup m;
    for (int i = 0; i < 70; ++i) {
        s.matcher.identifyMarkup(m, false, -1);
        ASSERT_EQ("x", U8(m.text)) << i;
        EXPECT_EQ(i, m.level);
    }
    s.matcher.removeTerminatingMarkupToLevel(0);
    EXPECT_EQ(0, s.matcher.getMarkupCount());
    EXPECT_EQ(-1, s.matcher.findCharacter(0x100));
}

TEST(NXDTerminatingMarkupMatcherTest, BinaryDataIsReadByteByByte)
{
    struct Case {
        const char* name;
        int32_t ccsid;
        Bytes data;
        const wchar_t* escape;
        bool single;
        std::string bytes;
        _MARKUP_MEANING meaning;
        int32_t end;
    };
    // Delimiter "+" (text) and group terminator 0x1D (hexadecimal).
    const Case cases[] = {
        {"text markup", 819, {0x01, 0xFF, '+', 0x02}, L"", false, "\x01\xFF", DELIMITER, 3},
        {"hexadecimal markup", 819, {0x01, 0x1D}, L"", false, "\x01", GROUP_TERMINATOR, 2},
        {"end of data", 819, {0x01, 0x02}, L"", false, "\x01\x02", END_OF_BITSTREAM, 2},
        {"escaped byte", 819, {0x01, '?', '+', 0x03, '+'}, L"?", false, std::string("\x01+\x03"), DELIMITER, 5},
        {"escape at the end", 819, {0x01, '?'}, L"?", false, "\x01", END_OF_BITSTREAM, 2},
        {"single, no markup", 819, {0x01, '+'}, L"", true, "", NO_MEANING, 0},
        {"single, markup", 819, {'+', 0x01}, L"", true, "", DELIMITER, 1},
        // Bytes that are no text in the code page are still data.
        {"undecodable UTF-8", 1208, {0xFF, 0xC3, '+', 0x80, 0x1D}, L"", false, "\xFF\xC3", DELIMITER, 3},
        {"undecodable ASCII", 367, {0x80, 0xFF, 0x1D}, L"", false, "\x80\xFF", GROUP_TERMINATOR, 3},
        // One byte at a time, also in a two-byte code page.
        {"UTF-16 odd offset", 1200, {0x01, 0x00, 0x2B, 0x00}, L"", false, "\x01", DELIMITER, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scan s(c.ccsid, c.data);
        s.add(1, textMarkup(L"+"), DELIMITER);
        s.add(1, hexMarkup(L"<0x1D>"), GROUP_TERMINATOR);
        s.matcher.setEscapeCharacter(textMarkup(c.escape));
        binaryMarkup b;
        EXPECT_EQ(c.end, s.matcher.identifyMarkup(b, c.single, -1));
        EXPECT_EQ(LT_BINARY, b.data.getDataLogicalType());
        EXPECT_EQ(c.bytes, bytesText(b.data));
        EXPECT_EQ(c.meaning, b.meaning);
        EXPECT_EQ(c.end, s.reader.iOffset);
    }
}

TEST(NXDTerminatingMarkupMatcherTest, UndecodableTextStillFails)
{
    Scan s(1208, Bytes{'a', 0xFF, '+'});
    s.add(1, textMarkup(L"+"), DELIMITER);
    markup m;
    EXPECT_THROW(s.matcher.identifyMarkup(m, false, -1), VornConversionException);
}

TEST(NXDTerminatingMarkupMatcherTest, MeaningNamesForTrace)
{
    const std::vector<std::string> names = {"END_OF_BITSTREAM",  "END_OF_LEVEL",
                                            "NO_MEANING",        "GROUP_TERMINATOR",
                                            "DELIMITER",         "REPEATING_ELEMENT_DELIMITER",
                                            "TAG_DATA_SEPARATOR"};
    for (int32_t code = -3; code <= 3; ++code)
        EXPECT_EQ(names[static_cast<size_t>(code + 3)], NXDTerminatingMarkupMatcher::getTraceMeaningStr(code));
    EXPECT_STREQ("UNKNOWN_MEANING", NXDTerminatingMarkupMatcher::getTraceMeaningStr(4));
    EXPECT_STREQ("UNKNOWN_MEANING", NXDTerminatingMarkupMatcher::getTraceMeaningStr(-4));
}

}  // namespace

namespace {

TEST(NXDTerminatingMarkupMatcherTest, Utf8CharactersOfEveryWidthAndMalformedOnes)
{
    // Delimiter "+", repeating element delimiter U+00A7 (two bytes), group
    // terminator U+20AC (three bytes). Each case: the text read and its end
    // and meaning, or the failure (number, code page, offset). limit: the
    // end in force, -1 for the data's end.
    struct Case {
        const char* name;
        Bytes data;
        int32_t limit;
        std::string result;
    };
    const Case cases[] = {
        {"two bytes", {'a', 0xC3, 0xA9, '+'}, -1, "a\xC3\xA9 4 1"},
        {"three bytes", {0xE4, 0xB8, 0xAD, 'x', '+'}, -1, "\xE4\xB8\xADx 5 1"},
        {"four bytes", {0xF0, 0x9F, 0x98, 0x80, '+'}, -1, "\xF0\x9F\x98\x80 5 1"},
        {"last before the surrogates", {0xED, 0x9F, 0xBF, '+'}, -1, "\xED\x9F\xBF 4 1"},
        {"last of the plane", {0xEF, 0xBF, 0xBF, '+'}, -1, "\xEF\xBF\xBF 4 1"},
        {"two-byte markup", {'a', 0xC2, 0xA7, 'b'}, -1, "a 3 2"},
        {"three-byte markup", {'x', 0xE2, 0x82, 0xAC}, -1, "x 4 0"},
        {"cut by the data's end", {'a', 0xE2, 0x82}, -1, "fail C00015B1 Invalid data for code page 1208 1"},
        {"cut by the end in force", {'a', 0xC3, 0xA9, '+'}, 2, "fail C00015B1 Invalid data for code page 1208 1"},
        {"overlong", {'a', 0xC0, 0x80, '+'}, -1, "fail C00015B1 Invalid data for code page 1208 1"},
        {"overlong three bytes", {0xE0, 0x80, 0x80, '+'}, -1, "fail C00015B1 Invalid data for code page 1208 0"},
        {"encoded surrogate", {'a', 0xED, 0xA0, 0x80, '+'}, -1, "fail C00015B1 Invalid data for code page 1208 1"},
        {"lone continuation", {'a', 0x80, '+'}, -1, "fail C00015B1 Invalid data for code page 1208 1"},
        {"lead without its continuation", {'a', 0xC3, 'b', '+'}, -1,
         "fail C00015B1 Invalid data for code page 1208 1"},
    };
    for (const Case& c : cases) {
        Scan s(1208, c.data);
        s.add(1, textMarkup(L"+"), DELIMITER);
        s.add(1, textMarkup(L"\u00a7"), REPEATING_ELEMENT_DELIMITER);
        s.add(1, textMarkup(L"\u20ac"), GROUP_TERMINATOR);
        if (c.limit >= 0) s.reader.spawnTextBufferReader(c.limit);
        markup m;
        int32_t end = 0;
        const Failure f = failureOf([&] { end = s.matcher.identifyMarkup(m, false, -1); });
        std::string result = U8(m.text) + " " + std::to_string(end) + " " + std::to_string(m.meaning);
        if (f.number) {
            char number[16];
            std::snprintf(number, sizeof number, "%08X", f.number);
            result = "fail " + std::string(number);
            for (const std::string& insert : f.inserts) result += " " + insert;
        }
        EXPECT_EQ(c.result, result) << c.name;
    }
}

}  // namespace

// A removal writes its trace record even when it drops nothing, and drops
// the same records with trace on as off; a push writes its text, meaning and
// level.
TEST(NXDTerminatingMarkupMatcherTest, RemovalsAndPushesAreTracedWhetherOrNotAnythingGoes)
{
    struct Case {
        MarkupIdentifier id;
        int32_t countAfter;
    };
    // On a stack of {1 terminator, 1 delimiter, 2 delimiter}.
    const Case cases[] = {
        {{2, REPEATING_ELEMENT_DELIMITER}, 3},  // the newest has a lower meaning
        {{3, GROUP_TERMINATOR}, 3},             // the newest is of a lower level
        {{2, DELIMITER}, 2},
        {{1, GROUP_TERMINATOR}, 0},
    };
    for (const int32_t filter : {0, 4}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "filter " << filter << ", removal to " << c.id.level << "/"
                                            << NXDTerminatingMarkupMatcher::getTraceMeaningStr(c.id.meaning));
            Scan s(819, L"a");
            s.add(1, textMarkup(L"'"), GROUP_TERMINATOR);
            s.add(1, textMarkup(L"+"), DELIMITER);
            s.add(2, textMarkup(L"*"), DELIMITER);
            RecordCapture capture(filter);
            s.matcher.removeTerminatingMarkupToMarkup(c.id);
            s.matcher.addTerminatingMarkup(textMarkup(L"^"), REPEATING_ELEMENT_DELIMITER);
            EXPECT_EQ(c.countAfter + 1, s.matcher.getMarkupCount());
            std::vector<std::string> traced;
            for (const VornLog::Record& r : capture.records()) {
                if (r.kind != VornLog::DebugEntry) continue;
                std::string line = r.function;
                for (const std::string& insert : r.inserts) line += " " + insert;
                traced.push_back(line);
            }
            if (filter == 0) {
                EXPECT_TRUE(traced.empty());
                continue;
            }
            const std::vector<std::string> expected = {
                "NXDTerminatingMarkupMatcher::removeTerminatingMarkupToMarkup " + std::to_string(c.id.level) + " " +
                    NXDTerminatingMarkupMatcher::getTraceMeaningStr(c.id.meaning),
                "NXDTerminatingMarkupMatcher::addTerminatingMarkup ^ REPEATING_ELEMENT_DELIMITER 2"};
            EXPECT_EQ(expected, traced);
        }
    }
}
