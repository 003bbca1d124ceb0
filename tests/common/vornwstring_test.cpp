/*
 * Checks the reference-counted wide string, its buffered variant and the narrow string. word()
 * tells where the text lies: 0 means no storage, 1 the buffer inside the object, and a larger
 * value a heap buffer, with the lowest bit set as well for a buffered string. Copies share a heap
 * buffer through its count, so an edit must first give the string storage of its own. The tests
 * run a table of edits on five storage forms and then pin down capacity steps, searching,
 * comparing and their edge cases.
 */
#include "vornwstring.h"
#include "wtext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

const unsigned int npos = 0xFFFFFFFFu;

// Widens ASCII text to 16-bit units without adding a terminator, so callers must pass the length
// along.
std::vector<unsigned short> units(const char* s)
{
    return std::vector<unsigned short>(s, s + std::strlen(s));
}

// The storage forms a string can be in before a member changes it.
enum Form { Empty, Local, Remote, Shared, SharedBuffered };
// Indexed by the enum's value, so the names must follow the order of Form.
const char* formName(Form f)
{
    static const char* const names[] = {"empty", "local", "remote", "shared", "shared-buffered"};
    return names[f];
}

// Pairs one change with a model of it on std::string, so that the expected text does not come from
// the class under test.
struct Edit {
    const char* name;
    std::function<void(VornWstring&)> apply;
    // Expected text after the edit, from the text before it.
    std::function<std::string(const std::string&)> expect;
};

std::string textFor(Form f)
{
    switch (f) {
    case Empty: return "";
    case Local: return "short";
    default: return "a text long enough to need the heap buffer";
    }
}

}  // namespace

TEST(VornWstringTest, EveryEditInEveryStorageFormLeavesSharersIntact)
{
    std::vector<unsigned short> abc = units("abc");
    // In the members that take units the last argument selects the mode: 0 copies them, 1 repeats
    // the first one, so assigning abc with length 4 and mode 1 gives aaaa. Positions past the end
    // are cut back to it: inserting at 1 into an empty string gives abc. Replacing 2 units at 1
    // turns short into sabcrt, and erasing 3 there leaves st. Appending a string to itself passes
    // a pointer into its own buffer, which has to stay readable until the units are copied.
    const std::vector<Edit> edits = {
        {"at", [](VornWstring& s) { if (s.length()) s.at(0) = 'X'; },
         [](const std::string& t) { std::string r = t; if (!r.empty()) r[0] = 'X'; return r; }},
        {"assignInternal", [&](VornWstring& s) { s.assignInternal(abc.data(), 3, 0); },
         [](const std::string&) { return std::string("abc"); }},
        {"assignInternal fill", [&](VornWstring& s) { s.assignInternal(abc.data(), 4, 1); },
         [](const std::string&) { return std::string("aaaa"); }},
        {"appendInternal", [&](VornWstring& s) { s.appendInternal(abc.data(), 3, 0); },
         [](const std::string& t) { return t + "abc"; }},
        {"append self", [](VornWstring& s) { s.appendInternal(s.c_str(), s.length(), 0); },
         [](const std::string& t) { return t + t; }},
        {"insertInternal", [&](VornWstring& s) { s.insertInternal(1, abc.data(), 3, 0); },
         [](const std::string& t) { return t.empty() ? std::string("abc") : t.substr(0, 1) + "abc" + t.substr(1); }},
        {"replaceInternal", [&](VornWstring& s) { s.replaceInternal(1, 2, abc.data(), 3, 0); },
         [](const std::string& t) { return t.empty() ? std::string("abc") : t.substr(0, 1) + "abc" + t.substr(std::min<size_t>(3, t.size())); }},
        {"eraseInternal", [](VornWstring& s) { s.eraseInternal(1, 3); },
         [](const std::string& t) { return t.empty() ? t : t.substr(0, 1) + t.substr(std::min<size_t>(4, t.size())); }},
        {"eraseInternal to end", [](VornWstring& s) { s.eraseInternal(2, npos); },
         [](const std::string& t) { return t.substr(0, std::min<size_t>(2, t.size())); }},
        {"reserve", [](VornWstring& s) { s.reserve(200); }, [](const std::string& t) { return t; }},
        {"clear", [](VornWstring& s) { s.clear(); }, [](const std::string&) { return std::string(); }},
        {"assign", [](VornWstring& s) { s.assign(W(L"assigned from elsewhere")); },
         [](const std::string&) { return std::string("assigned from elsewhere"); }},
        {"append string", [](VornWstring& s) { s.append(W(L"!")); },
         [](const std::string& t) { return t + "!"; }},
    };
    for (const Edit& edit : edits) {
        for (Form form : {Empty, Local, Remote, Shared, SharedBuffered}) {
            SCOPED_TRACE(std::string(edit.name) + " on " + formName(form));
            const std::string before = textFor(form);
            VornWstring source = W(std::wstring(before.begin(), before.end()).c_str());
            VornWstring plain;
            VornBufferedWstring<16> buffered;
            VornWstring* target = &plain;
            switch (form) {
            case Empty: break;
            case Local: buffered.assignInternal(source.c_str(), source.length(), 0); target = &buffered; ASSERT_EQ(buffered.word(), 1u); break;
            // Assigning units makes a copy of its own, while the plain assignment in the next case
            // shares the source's buffer and raises its count to 2.
            case Remote: plain.assignInternal(source.c_str(), source.length(), 0); break;
            case Shared: plain = source; ASSERT_EQ(source.remoteBuffer()->count.value(), 2); break;
            case SharedBuffered: buffered = source; target = &buffered;
                ASSERT_EQ(buffered.word() & 1, 1u); ASSERT_GT(buffered.word(), 1u); break;
            }
            edit.apply(*target);
            EXPECT_EQ(U8(*target), edit.expect(before));
            EXPECT_EQ(target->c_str()[target->length()], 0);
            // The other sharer never sees the edit.
            EXPECT_EQ(U8(source), before);
            // Words 0 and 1 have no heap buffer whose capacity could be read.
            if (target->word() >= 2) {
                EXPECT_LE(target->length(), target->remoteBuffer()->capacity);
            }
        }
    }
}

TEST(VornWstringTest, CapacityRule)
{
    VornWstring s;
    // Capacity grows in steps, starting at 37, each one and a half times the last, rounded down:
    // 37, 55, 82, 123, 184, 276, 414. A length gets the smallest step that holds it, so 38 takes
    // 55; 0 needs no buffer.
    const std::vector<std::pair<unsigned int, unsigned int>> cases = {
        {0, 0}, {1, 37}, {37, 37}, {38, 55}, {55, 55}, {56, 82}, {83, 123}, {124, 184}, {185, 276}, {277, 414}};
    for (auto [n, capacity] : cases) EXPECT_EQ(s.calculateCapacity(n), capacity) << "n=" << n;
}

TEST(VornWstringTest, EmptyStringHasNoStorage)
{
    VornWstring s;
    EXPECT_EQ(s.word(), 0u);
    EXPECT_EQ(s.length(), 0u);
    EXPECT_EQ(s.c_str()[0], 0);
    EXPECT_EQ(s.at(0), 0);
    EXPECT_EQ(s.at(7), 0);
}

TEST(VornWstringTest, AtClampsToTheTerminator)
{
    VornWstring s = W(L"abc");
    // Index 3 is the terminator's, and a larger one is brought back to it instead of reaching past
    // the text.
    EXPECT_EQ(&s.at(3), s.c_str() + 3);
    EXPECT_EQ(&s.at(100), s.c_str() + 3);
    EXPECT_EQ(s.at(1), 'b');
}

TEST(VornWstringTest, BufferedStringUnsharesIntoItsLocalBufferWhenTheTextFits)
{
    VornWstring sixteen = W(L"0123456789abcdef");
    VornBufferedWstring<16> b(sixteen);
    ASSERT_EQ(b.word(), reinterpret_cast<uintptr_t>(sixteen.remoteBuffer()) | 1);
    // Writing through at first ends the sharing. All 16 units fit the local buffer, so the word
    // falls to 1 and the source's count to 1.
    b.at(0) = 'X';
    EXPECT_EQ(b.word(), 1u);
    EXPECT_EQ(U8(b), "X123456789abcdef");
    EXPECT_EQ(U8(sixteen), "0123456789abcdef");
    EXPECT_EQ(sixteen.remoteBuffer()->count.value(), 1);

    VornWstring seventeen = W(L"0123456789abcdefg");
    VornBufferedWstring<16> c(seventeen);
    c.at(0) = 'X';
    EXPECT_EQ(c.word() & 1, 1u);
    EXPECT_NE(c.remoteBuffer(), seventeen.remoteBuffer());
    EXPECT_EQ(c.remoteBuffer()->capacity, 37u);
    EXPECT_EQ(U8(c), "X123456789abcdefg");
    EXPECT_EQ(U8(seventeen), "0123456789abcdefg");
}

TEST(VornWstringTest, BufferedStringMovesToTheHeapAndBack)
{
    VornBufferedWstring<16> b;
    EXPECT_EQ(b.word(), 1u);
    std::vector<unsigned short> longer = units("more than sixteen units");
    // These 23 units do not fit the 16 local ones. After the later edits just the text is
    // compared, not where it lies.
    b.assignInternal(longer.data(), static_cast<unsigned int>(longer.size()), 0);
    EXPECT_GT(b.word(), 1u);
    EXPECT_EQ(b.word() & 1, 1u);
    b.eraseInternal(4, npos);
    EXPECT_EQ(U8(b), "more");
    b.assignInternal(longer.data(), 3, 0);
    EXPECT_EQ(U8(b), "mor");
    VornBufferedWstring<16> copy(b);
    EXPECT_EQ(U8(copy), "mor");
}

TEST(VornWstringTest, CopiesShareAndCountsEndAtZero)
{
    VornWstring a = W(L"shared text");
    {
        VornWstring b(a);
        VornWstring c;
        c = b;
        EXPECT_EQ(a.remoteBuffer(), c.remoteBuffer());
        EXPECT_EQ(a.remoteBuffer()->count.value(), 3);
    }
    EXPECT_EQ(a.remoteBuffer()->count.value(), 1);
    VornWstring self = a;
    self = self;
    EXPECT_EQ(a.remoteBuffer()->count.value(), 2);
}

TEST(VornWstringTest, FindTable)
{
    VornWstring s = W(L"abcabc");
    struct Case { unsigned short unit; unsigned int pos; unsigned int expect; };
    // The start position may lie at or past the end, which finds nothing: 6 is the length of the
    // text.
    for (const Case& c : std::vector<Case>{{'a', 0, 0}, {'a', 1, 3}, {'c', 0, 2}, {'z', 0, npos}, {'a', 6, npos}, {'a', 99, npos}})
        EXPECT_EQ(s.find(c.unit, c.pos), c.expect) << char(c.unit) << " at " << c.pos;

    std::vector<unsigned short> bc = units("bc"), cab = units("cab"), ca_ = units("cabx");
    EXPECT_EQ(s.find(bc.data(), 0, 2), 1u);
    EXPECT_EQ(s.find(bc.data(), 2, 2), 4u);
    EXPECT_EQ(s.find(cab.data(), 0, 3), 2u);
    EXPECT_EQ(s.find(ca_.data(), 0, 4), npos);
    EXPECT_EQ(s.find(bc.data(), 5, 2), npos);  // would run past the end
    EXPECT_EQ(s.find(bc.data(), 3, 0), 3u);
    // An empty pattern is found at the start position just while that lies before the end;
    // std::string would answer 6 here.
    EXPECT_EQ(s.find(bc.data(), 6, 0), npos);
    EXPECT_EQ(VornWstring().find('a', 0), npos);
}

TEST(VornWstringTest, CompareTable)
{
    struct Case { const wchar_t* a; const wchar_t* b; int expect; };
    // Results are exactly -1, 0 or 1. A text that is a prefix of the other is the smaller, and
    // units compare as unsigned, so 0xFFFF lies above A.
    for (const Case& c : std::vector<Case>{{L"ab", L"abc", -1}, {L"abc", L"ab", 1}, {L"b", L"abc", 1},
                                           {L"abc", L"abc", 0}, {L"", L"", 0}, {L"", L"a", -1},
                                           {L"\xFFFF", L"A", 1}})
        EXPECT_EQ(W(c.a).compare(W(c.b)), c.expect) << U8(W(c.a)) << " vs " << U8(W(c.b));

    VornWstring s = W(L"hello world");
    EXPECT_EQ(s.compare(6, 5, W(L"world")), 0);
    EXPECT_EQ(s.compare(6, 3, W(L"world")), -1);
    EXPECT_EQ(s.compare(6, 6, W(L"a")), 1);  // one past the end: 1 without looking
    // In 32 bits this sum wraps to 16, which is still past the length of 11, so the answer is 1 as
    // well.
    EXPECT_EQ(s.compare(0xFFFFFFF0u, 0x20, W(L"")), 1);
}

TEST(VornWstringTest, CompareElements)
{
    std::vector<unsigned short> a = units("abc"), b = units("abd");
    EXPECT_EQ(VornWstring::compareElements(a.data(), a.data(), 3), 0);
    // A null pointer sorts below a non-null one, and two equal pointers, null included, are equal
    // without regard to the lengths.
    EXPECT_EQ(VornWstring::compareElements(nullptr, a.data(), 3), -1);
    EXPECT_EQ(VornWstring::compareElements(a.data(), nullptr, 3), 1);
    EXPECT_EQ(VornWstring::compareElements(a.data(), b.data(), 3), -1);
    EXPECT_EQ(VornWstring::compareElements(a.data(), b.data(), 2), 0);
    // With two lengths the shared part ab is compared first, and the shorter side is then the
    // smaller.
    EXPECT_EQ(VornWstring::compareElements(a.data(), b.data(), 2, 3), -1);
    EXPECT_EQ(VornWstring::compareElements(a.data(), a.data(), 2, 3), 0);  // same pointer
    EXPECT_EQ(VornWstring::compareElements(nullptr, nullptr, 1, 2), 0);
    EXPECT_EQ(VornWstring::compareElements(nullptr, b.data(), 1, 2), -1);
}

TEST(VornWstringTest, EqualityWithTerminatedText)
{
    VornWstring empty, abc = W(L"abc");
    EXPECT_TRUE(empty == static_cast<const unsigned short*>(nullptr));
    EXPECT_FALSE(abc == static_cast<const unsigned short*>(nullptr));
    unsigned short same[] = {'a', 'b', 'c', 0};
    EXPECT_TRUE(abc == same);
    // No terminator within length + 1 units: unequal, and the scan stops there.
    unsigned short longer[] = {'a', 'b', 'c', 'd'};
    EXPECT_FALSE(abc == longer);
    unsigned short shorter[] = {'a', 'b', 0};
    EXPECT_FALSE(abc == shorter);
    EXPECT_TRUE(abc == W(L"abc"));
    EXPECT_FALSE(abc == W(L"abd"));
    EXPECT_EQ(U8(W(L"ab") + W(L"cd")), "abcd");
}

TEST(VornWstringTest, StringLengthIsBounded)
{
    unsigned short text[] = {'a', 'b', 'c', 0};
    EXPECT_EQ(VornWstring::stringLength(text), 3u);
    EXPECT_EQ(VornWstring::stringLength(nullptr), 0u);
    EXPECT_EQ(VornWstring::stringLength(text, 2), 2u);
    EXPECT_EQ(VornWstring::stringLength(text, 0), 0u);
    EXPECT_EQ(VornWstring::stringLength(nullptr, 5), 0u);
}

TEST(VornWstringTest, SearchMembersOfTheXmlPlugin)
{
    unsigned short colon = ':';
    unsigned short set[] = {'<', '&', '>'};
    VornWstring type = W(L"xsd:string"), plain = W(L"string"), empty;
    EXPECT_EQ(type.rfind(&colon, npos, 1), 3u);
    EXPECT_EQ(plain.rfind(&colon, npos, 1), npos);
    EXPECT_EQ(empty.rfind(&colon, npos, 1), npos);
    EXPECT_EQ(type.rfind(nullptr, npos, 1), npos);
    unsigned short str[] = {'s', 't', 'r'};
    EXPECT_EQ(type.rfind(str, npos, 3), 4u);
    // A match may begin no later than the start position: str begins at 4, so a search from 3
    // misses it.
    EXPECT_EQ(type.rfind(str, 3, 3), npos);

    VornWstring markup = W(L"a<b&c");
    EXPECT_EQ(markup.find_first_of(set, 0, 3), 1u);
    EXPECT_EQ(markup.find_first_of(set, 2, 3), 3u);
    // With a count of 1 the set is just its first unit, so the & at 3 is passed over.
    EXPECT_EQ(markup.find_first_of(set, 2, 1), npos);
    EXPECT_EQ(markup.find_first_of(nullptr, 0, 3), npos);
    EXPECT_EQ(markup.find_first_of(set, 5, 3), npos);
    EXPECT_EQ(VornWstring::stringContains('&', set, 3), 1);
    EXPECT_EQ(VornWstring::stringContains('&', set, 0), 0);
    EXPECT_EQ(VornWstring::stringContains('&', nullptr, 3), 0);

    unsigned short text[] = {'n', 'a', 'm', 'e', 0};
    VornBufferedWstring<16> b;
    b = text;
    EXPECT_EQ(b.word(), 1u);
    EXPECT_EQ(U8(VornWstring(text)), "name");
    EXPECT_EQ(VornWstring(static_cast<const unsigned short*>(nullptr)).word(), 0u);
}

TEST(VornWstringTest, CountDecrementReturnsTheStoredValue)
{
    VornThreadSafeCount c(2);
    // Both calls return the value just stored. A holder that gets 0 knows from it that it was the
    // last, with no second read that another thread could have changed.
    EXPECT_EQ(c.decrement(), 1);
    EXPECT_EQ(c.increment(), 2);
    EXPECT_EQ(c.decrement(), 1);
    EXPECT_EQ(c.decrement(), 0);
}

TEST(VornNarrowStringTest, AssignReusesOrReallocatesByTheCapacityRule)
{
    std::string big(100, 'x');
    VornNarrowString s;
    s.assignInternal(big.c_str(), 100, 0);
    auto* first = s.remoteBuffer();
    EXPECT_EQ(first->capacity, 123u);
    // Lengths 90 and 100 both lie in the step from 83 to 123.
    s.assignInternal(big.c_str(), 90, 0);  // same step: reused
    EXPECT_EQ(s.remoteBuffer(), first);
    s.assignInternal("abc", 3, 0);  // smaller step: reallocated
    EXPECT_EQ(s.remoteBuffer()->capacity, 37u);
    EXPECT_EQ(std::string(s.c_str()), "abc");
    s.assignInternal("z", 5, 1);
    EXPECT_EQ(std::string(s.c_str()), "zzzzz");
    // The source may lie inside the old text.
    s.assignInternal(big.c_str(), 100, 0);
    // Ten characters call for the step of 37, so a new buffer is taken while the source still
    // points into the old one, which must outlive the copy.
    s.assignInternal(s.c_str() + 50, 10, 0);
    EXPECT_EQ(std::string(s.c_str()), std::string(10, 'x'));
    s.assignInternal(nullptr, 3, 0);
    EXPECT_EQ(s.word(), 0u);
    s.assignInternal("abc", 0, 0);
    EXPECT_EQ(s.length(), 0u);
}

TEST(VornNarrowStringTest, ReuseRuleTable)
{
    // From a buffer sized for `from` characters, assigning `to` characters
    // reuses it or takes a new one of the expected capacity.
    struct Case { unsigned int from, to; bool shared; bool reused; unsigned int capacity; };
    // A buffer is kept when it is unshared, large enough and of the very step the new length asks
    // for. From 100 the capacity is 123: 83 still belongs to that step, while 82 fills the step
    // below and gets a buffer of 82.
    const Case cases[] = {
        {100, 120, false, true, 123},   // longer, still fits
        {100, 124, false, false, 184},  // longer than the capacity
        {100, 83, false, true, 123},    // shorter, same step
        {100, 82, false, false, 82},    // shorter, smaller step
        {100, 100, true, false, 123},   // shared: never written through
        {100, 10, true, false, 37},
    };
    const std::string text(200, 'n');
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        VornNarrowString s(text.c_str(), c.from);
        VornNarrowString::VornRemoteBuffer* before = s.remoteBuffer();
        if (c.shared) before->count.increment();  // a second holder of the buffer
        s.assignInternal(text.c_str() + 1, c.to, 0);
        EXPECT_EQ(s.remoteBuffer() == before, c.reused);
        EXPECT_EQ(s.remoteBuffer()->capacity, c.capacity);
        EXPECT_EQ(std::string(s.c_str()), text.substr(0, c.to));
        if (c.shared) {
            EXPECT_EQ(before->count.value(), 1);  // only the other holder is left
            EXPECT_EQ(std::string(before->data()), text.substr(0, c.from));
            // Gives back the share taken by hand, the last one; otherwise the buffer would never
            // be freed.
            VornNarrowString::unlinkFromBuffer(before);
        }
    }
}
