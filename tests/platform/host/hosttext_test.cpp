/*
 * Pins the exact text produced for quoted strings, typed values and exceptions, comparing each
 * result with a literal or with the value's own debugText. The value checks build on the quoting
 * ones, since a text value prints as its kind followed by its quoted form. Exception inserts are
 * quoted the same way.
 */
#include "hosttext.h"
#include "wtext.h"

#include <gtest/gtest.h>

namespace {

// Passes the count along with the pointer, so a zero unit in the middle is part of the text and
// not its end.
std::string quoted(std::vector<unsigned short> units) { return quotedText(units.data(), units.size()); }

TEST(HostTextTest, QuotedTextEscapesWhatWouldBreakALineOrLookAlike)
{
    struct Case {
        std::vector<unsigned short> units;
        std::string text;
    };
    const Case cases[] = {
        {{'a', ' ', 'b'}, "\"a b\""},
        {{'"', '\\'}, "\"\\\"\\\\\""},
        {{'\n', '\r', '\t', 0x01, 0x7F, 0}, "\"\\n\\r\\t\\u0001\\u007F\\u0000\""},
        {{0xE9, 0x20AC}, "\"\xC3\xA9\xE2\x82\xAC\""},
        {{0xD83D, 0xDE00}, "\"\xF0\x9F\x98\x80\""},  // a pair is one character
        {{0xD800}, "\"\\uD800\""},                  // lone surrogates stay tellable apart
        {{0xDC00, 0xD800}, "\"\\uDC00\\uD800\""},
        {{'\\', 'u', 'D', '8', '0', '0'}, "\"\\\\uD800\""},
        {{0xFFFD}, "\"\xEF\xBF\xBD\""},
    };
    for (const Case& c : cases) EXPECT_EQ(quoted(c.units), c.text) << c.text;
    // The input is bytes here: the valid pair C3 A9 passes through unchanged, while FF, which no
    // UTF-8 text contains, turns into a visible \xFF.
    EXPECT_EQ(quotedUtf8("a\"\n\xC3\xA9\xFF"), "\"a\\\"\\n\xC3\xA9\\xFF\"");
    EXPECT_EQ(quotedUtf8("\xE2\x82"), "\"\\xE2\\x82\"") << "a sequence cut short";
}

TEST(HostTextTest, ValuesOfDifferentKindsOrTextsNeverPrintAlike)
{
    const std::vector<std::pair<PWFData, std::string>> values = {
        {PWFData(W(L"5")), "string:\"5\""},
        {PWFData(W(L"5"), LT_DECIMAL), "decimal:\"5\""},
        {PWFData(5LL), "integer:5"},
        {PWFData(W(L"a, b")), "string:\"a, b\""},
        {PWFData(W(L"null(2)")), "string:\"null(2)\""},
        {PWFData(LT_STRING), "null(2)"},
        {PWFData(), "nothing"},
        {PWFData(reinterpret_cast<const unsigned char*>("\x01\xAB"), 2, LT_BINARY, OWN_COPY), "binary:01AB"},
    };
    for (const auto& v : values) EXPECT_EQ(valueText(v.first), v.second);
}

// Values other than texts print as PWFData::debugText gives them, whichever
// way they are printed.
TEST(HostTextTest, OtherValuesPrintAsTheirDebugText)
{
    PWFDateTime date;
    date.year = 2024;
    date.month = 3;
    date.day = 15;
    date.kind = PWFDateTime::DATE;
    // The smallest 64-bit integer is built by subtraction because its digits without the sign do
    // not fit a long long.
    const PWFData values[] = {
        PWFData(-9223372036854775807LL - 1), PWFData(-1LL, true),
        PWFData(0.1), PWFData(-0.0), PWFData(1e300), PWFData(true), PWFData(false),
        PWFData(reinterpret_cast<const unsigned char*>(""), 0, LT_BINARY, OWN_COPY),
        PWFData(reinterpret_cast<const unsigned char*>("\x00\xFF"), 2, LT_BINARY, OWN_COPY),
        PWFData(date), PWFData(PWFInterval()), PWFData(LT_INTEGER),
    };
    for (const PWFData& v : values) {
        // The leading x shows that appending keeps what the string already held.
        std::string appended = "x";
        appendValueText(appended, v);
        EXPECT_EQ(appended, "x" + v.debugText());
        EXPECT_EQ(valueText(v), v.debugText());
    }
    // Seventeen significant digits are enough to read the same double back.
    EXPECT_EQ(valueText(PWFData(0.1)), "float:0.10000000000000001");
    EXPECT_EQ(valueText(PWFData(-1LL, true)), "integer:18446744073709551615");
}

TEST(HostTextTest, ExceptionTextShowsNumberKeyPlaceInsertsAndNestedCauses)
{
    VornParserException inner("innerfile", 12, "Inner::call", VornLog::iDefaultLogSource, 0xC00015B1);
    inner << "Invalid data for code page" << 1208;
    VornParserException outer("outerfile", 34, "Outer::call", VornLog::iDefaultLogSource, 0x4000152D);
    outer << "Lumo General Error" << "a \"quoted\" text" << inner;
    // A null name is simply left out, so the inner line goes straight from its number to its
    // place.
    auto lookup = [](uint32_t number) -> const char* { return number == 0x4000152D ? "CP_LUMO_PARSER_ERROR" : nullptr; };
    EXPECT_EQ(exceptionText(outer, lookup),
              "0x4000152D CP_LUMO_PARSER_ERROR in Outer::call (outerfile:34): \"Lumo General Error\", "
              "\"a \\\"quoted\\\" text\"\n"
              "  0xC00015B1 in Inner::call (innerfile:12): \"Invalid data for code page\", \"1208\"\n");
    EXPECT_EQ(exceptionText(inner), "0xC00015B1 in Inner::call (innerfile:12): \"Invalid data for code page\", \"1208\"\n");
}

}  // namespace
