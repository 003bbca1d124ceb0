/*
 * Exercises the UTF-16 string at its edges: clamped reads, conversion from wide literals, buffer
 * growth and in-place edits. Texts move from a local buffer to heap buffers as they grow, and the
 * tests observe this through the capacity and the word that identifies the current buffer. The
 * internal edit calls take a final flag: 0 copies the given units, 1 repeats a single unit.
 */
#include "vornwstring.h"
#include "wtext.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(VornWstringCoreTest, SubstrCopyAndClamping)
{
    VornWstring s = W(L"hello world");
    EXPECT_EQ(U8(s.substr(6)), "world");
    EXPECT_EQ(U8(s.substr(6, 2)), "wo");
    // A start past the end gives an empty text instead of an exception.
    EXPECT_EQ(U8(s.substr(99, 2)), "");
    unsigned short out[8] = {};
    EXPECT_EQ(s.copy(out, 5, 6), 5u);
    EXPECT_EQ(vornToUtf8(out, 5), "world");
    EXPECT_EQ(s.copy(out, 5, 11), 0u);
    // Only the 2 units from position 9 are copied although 50 are asked for. This clamp also keeps
    // the call within the 8 units of the array.
    EXPECT_EQ(s.copy(out, 50, 9), 2u);
}

TEST(VornWstringCoreTest, ReserveKeepsTheText)
{
    VornWstring s = W(L"abc");
    s.reserve(500);
    EXPECT_GE(s.remoteBuffer()->capacity, 500u);
    EXPECT_EQ(U8(s), "abc");
    // A request below the current length must not cut the text.
    s.reserve(2);
    EXPECT_EQ(U8(s), "abc");
}

TEST(VornWstringCoreTest, WideLiteralsBecomeUtf16)
{
    VornWstring s = convertString(L"a\u00e9\U0001F600");
    // The last character lies above U+FFFF and takes a surrogate pair: 0x1F600 - 0x10000 = 0xF600,
    // giving 0xD800 + 0x3D and 0xDC00 + 0x200. With the two single units that makes 4.
    ASSERT_EQ(s.length(), 4u);
    EXPECT_EQ(s.c_str()[2], 0xD83D);
    EXPECT_EQ(s.c_str()[3], 0xDE00);
    EXPECT_EQ(U8(s), "a\xc3\xa9\xf0\x9f\x98\x80");
    EXPECT_EQ(convertChar(L'<'), '<');
    EXPECT_EQ(VornWstringConvertor::toVornWstring(nullptr).length(), 0u);
    EXPECT_EQ(VornWstringConvertor::toVornWstring(L"").word(), 0u);
}

TEST(VornWstringCoreTest, GrowthFollowsTheCapacityRule)
{
    VornWstring s;
    unsigned short unit = 'x';
    std::vector<unsigned int> capacities;
    for (int i = 0; i < 130; ++i) {
        s.appendInternal(&unit, 1, 0);
        if (capacities.empty() || capacities.back() != s.remoteBuffer()->capacity)
            capacities.push_back(s.remoteBuffer()->capacity);
    }
    // Each step is one and a half times the last, rounded down: 37 gives 55, then 82, 123 and 184.
    // The 124th unit forces the last step.
    EXPECT_EQ(capacities, std::vector<unsigned int>({37, 55, 82, 123, 184}));
}

TEST(VornWstringCoreTest, FillTakesItsUnitBeforeTheTextMoves)
{
    // The fill unit lies in the part of the text that the edit shifts.
    struct Case { unsigned int pos, count, from, n; const char* expect; };
    // The second case replaces the "1" with three copies of the "3" at index 3. Growing the text
    // by two shifts that "3" to index 5, so reading the unit after the shift could pick up another
    // one.
    const Case cases[] = {{0, 0, 9, 2, "990123456789"}, {1, 1, 3, 3, "033323456789"}, {0, 10, 4, 1, "4"}};
    for (const Case& c : cases) {
        VornWstring remote = W(L"0123456789");
        // Room for the longest result, 12 units, so the edit shifts the text within its own
        // buffer.
        remote.reserve(40);
        VornBufferedWstring<16> local;
        local = remote.c_str();
        ASSERT_EQ(local.word(), 1u);
        for (VornWstring* s : {&remote, static_cast<VornWstring*>(&local)}) {
            s->replaceInternal(c.pos, c.count, s->c_str() + c.from, c.n, 1);
            EXPECT_EQ(U8(*s), c.expect) << "pos " << c.pos << (s == &remote ? " remote" : " local");
        }
    }
}

TEST(VornWstringCoreTest, LengthsBeyondTheLastCapacityStepAreRefused)
{
    // Past 0x7921C069 units the capacity rule would wrap round and never end.
    VornWstring s = W(L"abc");
    EXPECT_THROW(s.reserve(0x7921C06Au), std::length_error);
    EXPECT_THROW(s.reserve(0x7FFFFFFFu), std::length_error);
    unsigned short unit = 'x';
    // 3 units present plus 0x7921C067 make 0x7921C06A, one more than the limit.
    EXPECT_THROW(s.insertInternal(0, &unit, 0x7921C067u, 1), std::length_error);
    EXPECT_EQ(U8(s), "abc");
}

TEST(VornWstringCoreTest, EditsStayInTheirBufferUpToItsCapacity)
{
    // Appends and assignments that just fill a buffer are made in it; one
    // unit more moves the text to a new buffer. 16 units fit the local
    // buffer, 37 the first heap buffer.
    const std::wstring units(40, L'u');
    struct Case { const char* name; unsigned int before; bool append; unsigned int n; bool sameBuffer; };
    // The local cases turn on 16 units: 15 + 1 fills the buffer, 15 + 2 does not fit. The heap
    // cases start above 16, so the text is already in the 37-unit buffer.
    const Case cases[] = {
        {"append filling local", 15, true, 1, true},   {"append past local", 15, true, 2, false},
        {"assign filling local", 3, false, 16, true},  {"assign past local", 3, false, 17, false},
        {"append filling heap", 36, true, 1, true},    {"append past heap", 36, true, 2, false},
        {"assign filling heap", 20, false, 37, true},  {"assign past heap", 20, false, 38, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VornBufferedWstring<16> s;
        const VornWstring start = W(std::wstring(c.before, L'a').c_str());
        s.assignInternal(start.c_str(), start.length(), 0);
        const uintptr_t word = s.word();
        const VornWstring more = W(units.substr(0, c.n).c_str());
        if (c.append)
            s.appendInternal(more.c_str(), c.n, 0);
        else
            s.assignInternal(more.c_str(), c.n, 0);
        const std::string expect = (c.append ? std::string(c.before, 'a') : std::string()) + std::string(c.n, 'u');
        EXPECT_EQ(U8(s), expect);
        EXPECT_EQ(s.length(), expect.size());
        // The capacity does not count the terminating zero, so it must be there even when the text
        // fills the buffer.
        EXPECT_EQ(s.c_str()[s.length()], 0);
        EXPECT_EQ(s.word() == word, c.sameBuffer);
    }
}
