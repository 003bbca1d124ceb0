#include "rgxregularexpression.h"

#include "bytebuffers.h"
#include "cpunicodeconverter.h"
#include "textbufferreader.h"
#include "vornexception.h"
#include "wtext.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Text in a code page, with the reader over it.
struct Encoded {
    Encoded(const wchar_t* text, int32_t ccsid, int32_t order = 2) : converter(ccsid, order)
    {
        VornWstring units = W(text);
        std::vector<char> out(units.length() * 4 + 4);
        const int32_t n = converter.fromUnicodeToLocal(out.data(), static_cast<int32_t>(out.size()), units.c_str(),
                                                       static_cast<int32_t>(units.length()));
        input.reset(new ByteInput(Bytes(out.begin(), out.begin() + n)));
        reader.reset(new SpawnableTextBufferReader(input.get(), ccsid, order, &converter));
    }
    explicit Encoded(Bytes bytes, int32_t ccsid = 1208) : converter(ccsid, 2)
    {
        input.reset(new ByteInput(std::move(bytes)));
        reader.reset(new SpawnableTextBufferReader(input.get(), ccsid, 2, &converter));
    }
    CPUnicodeConverter converter;
    std::unique_ptr<ByteInput> input;
    std::unique_ptr<SpawnableTextBufferReader> reader;
};

rgxRegularExpression compile(const wchar_t* pattern) { return rgxRegularExpression(W(pattern).c_str()); }

std::vector<int32_t> groups(const rgxMatch& m)
{
    std::vector<int32_t> out;
    for (int32_t g = 0; g < m.getNoGroups(); ++g) {
        out.push_back(m.getStartPos(g));
        out.push_back(m.getEndPos(g));
    }
    return out;
}

template <class F>
VornException caught(F f)
{
    try {
        f();
    } catch (const VornException& e) {
        return e;
    }
    ADD_FAILURE() << "nothing thrown";
    return VornException("", 0, "", VornWstring(), 0);
}

}  // namespace

// Group positions are bitstream byte offsets: the same text and pattern give
// different numbers in a multi-byte, a two-byte and an EBCDIC code page.
TEST(RgxRegularExpressionTest, GroupsAreByteOffsetsInTheCodePage)
{
    struct Case {
        int32_t ccsid;
        int32_t order;
        int32_t offset;  // of the text after "A"
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {1208, 2, 1, {1, 7, 1, 3, 3, 5, -1, -1}},  // é takes two bytes, the digits one
        {1200, 1, 2, {2, 12, 2, 4, 4, 8, -1, -1}},
        {500, 2, 1, {1, 6, 1, 2, 2, 4, -1, -1}},   // EBCDIC: é is 0x51
    };
    rgxRegularExpression re = compile(L"(\u00E9)([0-9]+)(x)?[a-z]{2}");
    EXPECT_EQ(re.getNoGroups(), 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ccsid);
        Encoded text(L"A\u00E912ab-", c.ccsid, c.order);
        rgxMatch m;
        ASSERT_TRUE(re.matches(*text.reader, c.offset, &m));
        EXPECT_EQ(m.getNoGroups(), 4);
        EXPECT_EQ(groups(m), c.expected);
        EXPECT_EQ(text.reader->iOffset, 0);  // the reader is not moved
    }
}

TEST(RgxRegularExpressionTest, MatchIsAnchoredAtTheOffset)
{
    Encoded text(L"A12B", 1208);
    rgxRegularExpression digits = compile(L"[0-9]+");
    rgxMatch m;
    EXPECT_FALSE(digits.matches(*text.reader, 0, &m));  // a search would find "12"
    EXPECT_EQ(m.getNoGroups(), -1);
    ASSERT_TRUE(digits.matches(*text.reader, 1, &m));
    EXPECT_EQ(groups(m), (std::vector<int32_t>{1, 3}));
    EXPECT_FALSE(digits.matches(*text.reader, 3, &m));
    // The caret stands for the offset itself.
    EXPECT_TRUE(compile(L"^1").matches(*text.reader, 1, nullptr));
    // Offsets outside the text never match; the end itself holds the empty text.
    EXPECT_FALSE(compile(L"").matches(*text.reader, -1, nullptr));
    EXPECT_FALSE(compile(L"").matches(*text.reader, 5, nullptr));
    ASSERT_TRUE(compile(L"B?").matches(*text.reader, 4, &m));
    EXPECT_EQ(groups(m), (std::vector<int32_t>{4, 4}));
}

TEST(RgxRegularExpressionTest, BadPatternsAndGroupsAreNumberedErrors)
{
    VornException bad = caught([] { compile(L"([0-9]+"); });
    EXPECT_EQ(bad.messageNumber(), RGX_INVALID_PATTERN);
    ASSERT_EQ(bad.insertCount(), 3);
    EXPECT_EQ(bad.insertTexts()[0], "Regular expression does not compile");
    EXPECT_EQ(bad.insertTexts()[2], "([0-9]+");

    rgxMatch m;
    VornException none = caught([&] { m.getStartPos(0); });
    EXPECT_EQ(none.messageNumber(), RGX_NO_SUCH_GROUP);
    EXPECT_EQ(none.insertTexts(), (std::vector<std::string>{"No such group in the match", "0", "-1"}));

    Encoded text(L"ab", 1208);
    ASSERT_TRUE(compile(L"(a)b").matches(*text.reader, 0, &m));
    EXPECT_EQ(caught([&] { m.getEndPos(2); }).messageNumber(), RGX_NO_SUCH_GROUP);
    EXPECT_EQ(caught([&] { m.getStartPos(-1); }).messageNumber(), RGX_NO_SUCH_GROUP);
}

// A bounded pattern decodes only the few characters it can look at; an
// unbounded one decodes up to the end once, and later attempts on the same
// record reuse that text instead of decoding it again.
TEST(RgxRegularExpressionTest, DecodesOnlyWhatTheMatchCanReach)
{
    std::wstring long_text(10000, L'A');
    long_text += L"B";
    Encoded text(long_text.c_str(), 1208);

    rgxRegularExpression three = compile(L"A{3}(B|$)");
    EXPECT_EQ(three.getMatchReach(), 4);
    rgxMatch bounded;
    // Counted from here: the reader takes the input's bytes once when made.
    const int made = text.input->reads;
    EXPECT_FALSE(three.matches(*text.reader, 0, &bounded));
    EXPECT_EQ(bounded.getDecodedEnd(), 8);
    EXPECT_LE(text.input->reads - made, 10);

    rgxRegularExpression many = compile(L"A+B");
    EXPECT_EQ(many.getMatchReach(), -1);
    rgxMatch m;
    ASSERT_TRUE(many.matches(*text.reader, 0, &m));
    EXPECT_EQ(groups(m), (std::vector<int32_t>{0, 10001}));
    const int reads = text.input->reads;
    ASSERT_TRUE(many.matches(*text.reader, 5000, &m));
    EXPECT_EQ(groups(m), (std::vector<int32_t>{5000, 10001}));
    ASSERT_TRUE(three.matches(*text.reader, 9997, &m));
    EXPECT_EQ(text.input->reads, reads + 2);  // one look at the buffer's identity per call, no decoding
}

// The window of a bounded pattern never changes what the end-of-text anchor
// sees, and the reader's current end limits the text, also when the record
// decoded further before.
TEST(RgxRegularExpressionTest, WindowAndReaderEndKeepTheWholeTextsAnswer)
{
    Encoded atEnd(L"XAB\n", 1208);
    Encoded notAtEnd(L"XAB\nCDEFGHIJ", 1208);
    rgxRegularExpression re = compile(L"AB$");
    EXPECT_TRUE(re.matches(*atEnd.reader, 1, nullptr));
    EXPECT_FALSE(re.matches(*notAtEnd.reader, 1, nullptr));

    Encoded text(L"AAAAA", 1208);
    rgxRegularExpression as = compile(L"A+");
    rgxMatch m;
    ASSERT_TRUE(as.matches(*text.reader, 0, &m));
    EXPECT_EQ(m.getEndPos(0), 5);
    text.reader->spawnTextBufferReader(3);
    ASSERT_TRUE(as.matches(*text.reader, 0, &m));
    EXPECT_EQ(m.getEndPos(0), 3);
    EXPECT_TRUE(re.matches(*text.reader, 0, &m) == false);
    text.reader->unspawnTextBufferReader();
    ASSERT_TRUE(as.matches(*text.reader, 1, &m));
    EXPECT_EQ(m.getEndPos(0), 5);
}

TEST(RgxRegularExpressionTest, UndecodableBytesEndTheText)
{
    Encoded text(Bytes{'A', 'A', 0xFF, 'A'});
    rgxMatch m;
    ASSERT_TRUE(compile(L"A+").matches(*text.reader, 0, &m));
    EXPECT_EQ(groups(m), (std::vector<int32_t>{0, 2}));
    EXPECT_FALSE(compile(L"AA.").matches(*text.reader, 0, &m));
}

// Characters outside the BMP take two units in the pattern and four bytes in
// UTF-8; a back reference makes the pattern unbounded.
TEST(RgxRegularExpressionTest, SupplementaryCharactersAndBackReferences)
{
    Encoded text(L"\U0001F600\U0001F600x", 1208);
    rgxMatch m;
    ASSERT_TRUE(compile(L"(.)\\1x").matches(*text.reader, 0, &m));
    EXPECT_EQ(groups(m), (std::vector<int32_t>{0, 9, 0, 4}));
    EXPECT_EQ(compile(L"(.)\\1x").getMatchReach(), -1);
}

// A null character in a pattern stands for itself, outside a class and
// inside one (plain, negated, or starting a range), instead of ending the
// pattern early.
TEST(RgxRegularExpressionTest, NullCharactersInPatterns)
{
    struct Case {
        std::vector<unsigned short> pattern;
        int32_t end;  // of the match at 0, -1: none
    };
    // The text: "a", null, "b", 0x1F, "c".
    Encoded text(Bytes{'a', 0x00, 'b', 0x1F, 'c'});
    const Case cases[] = {
        {{'a', 0, 'b'}, 3},
        {{'a', '\\', 0, 'b'}, 3},
        {{'a', 0, 'c'}, -1},
        {{'[', 'a', 0, ']', '+'}, 2},
        {{'[', 0, ']'}, -1},
        {{'[', '^', 0, ']', '+'}, 1},
        {{'[', '^', 'b', 0, ']', '+'}, 1},
        {{'[', '^', 'x', ']', '+'}, 5},
        {{'a', '[', 0, '-', 0x1F, 'b', ']', '+'}, 4},
        {{'a', '[', 0, '-', 0x1F, ']', '+', '.'}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.pattern));
        rgxRegularExpression re(c.pattern.data(), static_cast<int32_t>(c.pattern.size()));
        rgxMatch m;
        const bool matched = re.matches(*text.reader, 0, &m);
        EXPECT_EQ(matched ? m.getEndPos(0) : -1, c.end);
    }
    const unsigned short nested[] = {'[', 0, '-', '[', 'a', ']', ']'};
    VornException e = caught([&] { rgxRegularExpression re(nested, 7); });
    EXPECT_EQ(e.messageNumber(), RGX_INVALID_PATTERN);
    EXPECT_EQ(e.insertTexts()[1], "A null character is not supported in a class with a nested class");
}
