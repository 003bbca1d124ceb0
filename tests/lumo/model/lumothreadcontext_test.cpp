/*
 * Checks the data pattern cache that a thread keeps for each descriptor. The tests build a
 * descriptor in memory from a list of patterns, request compiled patterns from it by index, and
 * then read the live count, use counts and converter ids of the cache behind it. That cache
 * belongs to the calling thread, so a check has to run on the thread that made the requests. A
 * descriptor must outlive the patterns and cache pointers taken from it, since destroying it drops
 * the entry of the destroying thread.
 */
#include "lumothreadcontext.h"

#include "bytebuffers.h"
#include "cpunicodeconverter.h"
#include "dictbuilder.h"
#include "lumodictionaryinfo.h"
#include "rgxregularexpression.h"
#include "textbufferreader.h"
#include "vornexception.h"
#include "wtext.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <fstream>
#include <future>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// A descriptor whose elements carry the given data patterns, numbered 1.. in
// that order.
void buildPatterns(CLumoDictionaryInfo& d, const std::vector<std::wstring>& patterns, int64_t standard = 0)
{
    // Element names count from 0 while pattern indexes count from 1, so element E0 carries pattern
    // 1. The standard is set on the message set and decides how hexadecimal escapes in the
    // patterns are read.
    DictBuilder b(L"TDS1");
    b.messageSet(L"SET1");
    b.messageSetProperty(L"Messaging Standard", standard);
    b.messageSetProperty(L"Default CCSID", 1208);
    const int32_t str = b.simpleType(L"string", LT_STRING);
    for (size_t i = 0; i < patterns.size(); ++i) {
        const std::wstring name = L"E" + std::to_wstring(i);
        const int32_t e = b.element(name.c_str(), str);
        b.tagProperty(e, L"Data Pattern", patterns[i].c_str());
    }
    b.loadInto(d);
}

std::unique_ptr<CLumoDictionaryInfo> descriptor(const std::vector<std::wstring>& patterns, int64_t standard = 0)
{
    std::unique_ptr<CLumoDictionaryInfo> d(new CLumoDictionaryInfo);
    buildPatterns(*d, patterns, standard);
    return d;
}

// Looks the cache up by the descriptor's serial and not by its address, in the context of the
// calling thread. The pointer is borrowed and must not be kept past the descriptor's destruction.
DataPatternContext* cacheOf(const CLumoDictionaryInfo& d)
{
    return LumoThreadContext::of(nullptr)->find(d.getDataPatternSerial());
}

// Whether a compiled pattern matches the whole of some UTF-8 bytes.
bool matchesAll(const rgxRegularExpression* re, const Bytes& bytes)
{
    // The end of the match is compared with the byte count, so a match that stops early counts as
    // a failure. Comparing the two works because the texts used here are ASCII, one byte to a
    // character. The pattern is dereferenced at once and must not be null.
    ByteInput input(bytes);
    CPUnicodeConverter utf8(1208, 2);
    TextBufferReader reader(&input, 1208, 2, &utf8);
    rgxMatch m;
    return re->matches(reader, 0, &m) && m.getEndPos(0) == static_cast<int32_t>(bytes.size());
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Sets a process-wide variable for the length of a scope. The destructor removes the variable and
// does not restore an earlier value. Only the name's pointer is kept, so the name must outlive the
// object, as a string literal does.
class EnvironmentVariable {
public:
    EnvironmentVariable(const char* name, const std::string& value) : iName(name) { setenv(name, value.c_str(), 1); }
    ~EnvironmentVariable() { unsetenv(iName); }

private:
    const char* iName;
};

}  // namespace

// With 50 patterns live, the 51st evicts the least used one (the lowest
// index on a tie) and reports it to the named file; without the variable no
// file is written.
TEST(DataPatternCacheTest, EvictsTheLeastUsedBeyondFiftyAndReportsIt)
{
    std::vector<std::wstring> patterns;
    // Pattern i is the text P followed by i, so a compiled pattern can be told apart by what it
    // matches.
    for (int i = 1; i <= 52; ++i) patterns.push_back(L"P" + std::to_wstring(i));
    std::unique_ptr<CLumoDictionaryInfo> d = descriptor(patterns);
    ASSERT_EQ(d->getPatternCount(), 52);
    CPUnicodeConverter utf8(1208, 2);
    _HEX_ERROR_TYPE error = HEX_NO_ERROR;
    for (int i = 1; i <= 50; ++i) ASSERT_NE(d->GetDataPatternObject(i, &utf8, 1208, error), nullptr);
    // Pattern 1 now has three uses and pattern 2 has two, while 3 to 50 tie at one. The next
    // eviction therefore has to pick 3, the lowest index of the tie.
    d->GetDataPatternObject(1, &utf8, 1208, error);
    d->GetDataPatternObject(1, &utf8, 1208, error);
    d->GetDataPatternObject(2, &utf8, 1208, error);
    DataPatternContext* cache = cacheOf(*d);
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->getLiveCount(), 50);
    EXPECT_EQ(cache->getUseCount(1), 3);

    // mkstemp writes the final name into the array, so it cannot be a string literal. Only the
    // name is needed, hence the immediate close, and the file starts empty so that its later
    // content comes from the report alone.
    char path[] = "/tmp/lumopatternreportXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        // The block limits the variable to this one request, which leaves it unset when pattern 52
        // is requested below.
        EnvironmentVariable report("PRF_DATAPATTERN_REPORT", path);
        const rgxRegularExpression* p51 = d->GetDataPatternObject(51, &utf8, 1208, error);
        ASSERT_NE(p51, nullptr);
        EXPECT_TRUE(matchesAll(p51, Bytes{'P', '5', '1'}));
    }
    EXPECT_EQ(cache->getLiveCount(), 50);
    EXPECT_EQ(cache->getPattern(3), nullptr);
    EXPECT_NE(cache->getPattern(4), nullptr);
    EXPECT_EQ(readFile(path), "\nData Pattern Overflow.\nData Pattern index: 3\nData Pattern use count: 1\n\n");

    // Patterns 4 to 51 are now tied at one use, the new 51 included, so the lowest index goes
    // again. The unchanged file content below shows that nothing was written for it.
    ASSERT_NE(d->GetDataPatternObject(52, &utf8, 1208, error), nullptr);  // evicts 4, no report
    EXPECT_EQ(cache->getPattern(4), nullptr);
    EXPECT_EQ(readFile(path), "\nData Pattern Overflow.\nData Pattern index: 3\nData Pattern use count: 1\n\n");
    std::remove(path);

    // Counting never overflows: reaching the largest count resets them all.
    cache->setUseCount(2, 0x7FFFFFFE);
    // One more use takes the count from 0x7FFFFFFE to 0x7FFFFFFF, the largest signed 32-bit value.
    // The reset includes the pattern just used, which reads 0 and not 1, and pattern 1 drops from
    // 3 to 0.
    d->GetDataPatternObject(2, &utf8, 1208, error);
    EXPECT_EQ(cache->getUseCount(2), 0);
    EXPECT_EQ(cache->getUseCount(1), 0);
}

TEST(DataPatternCacheTest, OnlyEscapedPatternsAreCompiledPerCodePage)
{
    // Patterns 1 and 3 contain escapes and pattern 2 does not. What an escape stands for can
    // depend on the converter, so the cache records a converter id for an escaped pattern and -1
    // for a plain one.
    std::unique_ptr<CLumoDictionaryInfo> d = descriptor({L"[&#x41;-&#x5A;]+", L"B+", L"a&#x0;b"});
    CPUnicodeConverter utf8(1208, 2);
    CPUnicodeConverter ebcdic(500, 2);
    _HEX_ERROR_TYPE error = HEX_NO_ERROR;
    rgxRegularExpression* escaped = d->GetDataPatternObject(1, &utf8, 1208, error);
    rgxRegularExpression* plain = d->GetDataPatternObject(2, &utf8, 1208, error);
    ASSERT_NE(escaped, nullptr);
    EXPECT_TRUE(matchesAll(escaped, Bytes{'Q', 'Z'}));
    DataPatternContext* cache = cacheOf(*d);
    EXPECT_EQ(cache->getConverterId(1), 1208);
    EXPECT_TRUE(cache->isHexadecimal(1));
    EXPECT_EQ(d->GetDataPatternObject(1, &utf8, 1208, error), escaped);
    EXPECT_EQ(cache->getUseCount(1), 2);

    // Asking for the escaped pattern with another code page replaces the cached one, and its use
    // count starts again at 1. The pointer in escaped belongs to the replaced pattern and is not
    // used from here on.
    ASSERT_NE(d->GetDataPatternObject(1, &ebcdic, 500, error), nullptr);
    EXPECT_EQ(cache->getConverterId(1), 500);
    EXPECT_EQ(cache->getUseCount(1), 1);  // compiled again
    // The plain pattern gives the same object for both code pages, and its use count goes on to 2.
    EXPECT_EQ(d->GetDataPatternObject(2, &ebcdic, 500, error), plain);
    EXPECT_EQ(cache->getConverterId(2), -1);
    EXPECT_EQ(cache->getUseCount(2), 2);

    // An escaped null stands for itself instead of ending the pattern.
    rgxRegularExpression* withNull = d->GetDataPatternObject(3, &utf8, 1208, error);
    EXPECT_TRUE(matchesAll(withNull, Bytes{'a', 0, 'b'}));
    EXPECT_FALSE(matchesAll(withNull, Bytes{'a'}));

    // The count is taken before the descriptor is destroyed, and the cache pointer above must not
    // be used after that.
    const size_t before = LumoThreadContext::of(nullptr)->contextCount();
    d.reset();  // the destroying thread's entry goes with the descriptor
    EXPECT_EQ(LumoThreadContext::of(nullptr)->contextCount(), before - 1);
}

TEST(DataPatternCacheTest, HexadecimalEscapes)
{
    std::unique_ptr<CLumoDictionaryInfo> plain = descriptor({L"x"});
    std::unique_ptr<CLumoDictionaryInfo> bytes = descriptor({L"x"}, 5);
    CPUnicodeConverter utf8(1208, 2);
    CPUnicodeConverter ebcdic(500, 2);
    // An empty out with an error result means that the text left behind is not checked.
    struct Case {
        const CLumoDictionaryInfo* d;
        const CPUnicodeConverter* converter;
        const wchar_t* in;
        _HEX_ERROR_TYPE result;
        std::vector<unsigned short> out;
    };
    // Under standard 0 an escape names a 16-bit code unit, so 0x100 fits and 0x10000 does not.
    // Under standard 5 it names one byte that goes through the converter: in code page 500 byte
    // 0xC1 becomes A, and 0x100 is too big. A value that is too big leaves its text in place, and
    // an escape without its semicolon stays as text without an error. In &#x26;#x41; the first
    // escape yields an ampersand that completes a second one, which is replaced in turn, giving A.
    const std::vector<Case> cases = {
        {plain.get(), &utf8, L"[&#x41;-&#x5A;]+", HEX_NO_ERROR, {'[', 'A', '-', 'Z', ']', '+'}},
        {bytes.get(), &utf8, L"[&#x41;-&#x5A;]+", HEX_NO_ERROR, {'[', 'A', '-', 'Z', ']', '+'}},
        {bytes.get(), &ebcdic, L"&#x41;&#xC1;", HEX_NO_ERROR, {0xA0, 'A'}},
        {plain.get(), &utf8, L"&#x100;", HEX_NO_ERROR, {0x100}},
        {bytes.get(), &utf8, L"&#x100;", HEX_VALUE_TOO_BIG, {'&', '#', 'x', '1', '0', '0', ';'}},
        {plain.get(), &utf8, L"&#x10000;", HEX_VALUE_TOO_BIG, {'&', '#', 'x', '1', '0', '0', '0', '0', ';'}},
        {plain.get(), &utf8, L"&#x000000000000000041;", HEX_NO_ERROR, {'A'}},
        // A wrapped 32-bit value would read as 0x41.
        {plain.get(), &utf8, L"a&#x100000041;", HEX_VALUE_TOO_BIG, {}},
        {plain.get(), &utf8, L"&#xG1;", HEX_INVALID_CHARACTER, {}},
        {plain.get(), &utf8, L"&#x41", HEX_NO_ERROR, {'&', '#', 'x', '4', '1'}},
        {plain.get(), &utf8, L"&#x26;#x41;", HEX_NO_ERROR, {'A'}},
        {plain.get(), &utf8, L"a&#x;b", HEX_NO_ERROR, {'a', 0, 'b'}},
        {plain.get(), &utf8, L"A&#x42;&#x5A", HEX_NO_ERROR, {'A', 'B', '&', '#', 'x', '5', 'A'}},
        {bytes.get(), &utf8, L"&#x80;", HEX_NOT_IN_CODE_PAGE, {}},
        {bytes.get(), &utf8, L"&#xC3;", HEX_CONVERSION_FAILED, {}},
        {bytes.get(), nullptr, L"&#x41;", HEX_CONVERSION_FAILED, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(W(c.in)));
        VornWstring pattern = W(c.in);
        EXPECT_EQ(c.d->ReplaceHexEncodedValuesInPattern(pattern, c.converter), c.result);
        if (c.result == HEX_NO_ERROR || !c.out.empty()) {
            VornWstring expected;
            // The length is passed explicitly because an expected text can hold a zero unit, as in
            // a, 0, b.
            expected.assignInternal(c.out.data(), static_cast<unsigned int>(c.out.size()), 0);
            EXPECT_TRUE(pattern == expected) << U8(pattern);
        }
    }
    // Through the cache an escape error is a null result with the code.
    std::unique_ptr<CLumoDictionaryInfo> bad = descriptor({L"&#xG1;"});
    _HEX_ERROR_TYPE error = HEX_NO_ERROR;
    EXPECT_EQ(bad->GetDataPatternObject(1, &utf8, 1208, error), nullptr);
    EXPECT_EQ(error, HEX_INVALID_CHARACTER);
    EXPECT_EQ(cacheOf(*bad)->getLiveCount(), 0);
}

// A descriptor destroyed while another thread still holds patterns of it: a
// new descriptor built at the same address starts with an empty cache in
// that thread, not with the dead one's patterns.
TEST(DataPatternCacheTest, NoDeadDescriptorsEntryServesANewOneAtTheSameAddress)
{
    // Placement new into one aligned buffer guarantees that both descriptors have the same
    // address, which two heap allocations would not. The destructors must then be called by hand.
    alignas(CLumoDictionaryInfo) unsigned char storage[sizeof(CLumoDictionaryInfo)];
    CLumoDictionaryInfo* first = new (storage) CLumoDictionaryInfo;
    buildPatterns(*first, {L"A+"});

    // The promises fix the order: the worker caches A+, the main thread destroys and rebuilds, and
    // the worker looks again. Without them the worker could read the storage while no descriptor
    // lives in it.
    std::promise<void> firstUsed, secondBuilt;
    std::promise<bool> secondMatches;
    std::future<void> secondReady = secondBuilt.get_future();
    std::thread worker([&] {
        CPUnicodeConverter utf8(1208, 2);
        _HEX_ERROR_TYPE error = HEX_NO_ERROR;
        const CLumoDictionaryInfo* d = reinterpret_cast<CLumoDictionaryInfo*>(storage);
        d->GetDataPatternObject(1, &utf8, 1208, error);
        firstUsed.set_value();
        secondReady.wait();
        // The same thread asks again, so its old entry would still be there to find. A stale A+
        // would not match BB and would make the result false.
        secondMatches.set_value(matchesAll(d->GetDataPatternObject(1, &utf8, 1208, error), Bytes{'B', 'B'}));
    });
    firstUsed.get_future().wait();
    first->~CLumoDictionaryInfo();
    CLumoDictionaryInfo* second = new (storage) CLumoDictionaryInfo;
    buildPatterns(*second, {L"B+"});
    secondBuilt.set_value();
    std::future<bool> result = secondMatches.get_future();
    EXPECT_TRUE(result.get());
    // The worker uses the storage and the promises by reference, so it has to end before the
    // second descriptor is destroyed.
    worker.join();
    second->~CLumoDictionaryInfo();
}

TEST(DataPatternCacheTest, IndexesOutsideThePatternsAreBadDictionaryIndexes)
{
    std::unique_ptr<CLumoDictionaryInfo> d = descriptor({L"A"});
    CPUnicodeConverter utf8(1208, 2);
    _HEX_ERROR_TYPE error = HEX_NO_ERROR;
    // With one pattern the only valid index is 1, so these are the values just below and just
    // above the range, and a negative one.
    for (int index : {0, 2, -1}) {
        try {
            d->GetDataPatternObject(index, &utf8, 1208, error);
            ADD_FAILURE() << index;
        } catch (const VornParserException& e) {
            EXPECT_EQ(e.messageNumber(), 0x40001538u);
        }
    }
    // A pattern that does not compile leaves the cache as it was.
    std::unique_ptr<CLumoDictionaryInfo> bad = descriptor({L"(A"});
    // The open group makes compilation throw. Neither the live count nor the use count may have
    // moved by then, or a failed pattern would take up room in the cache.
    try {
        bad->GetDataPatternObject(1, &utf8, 1208, error);
        ADD_FAILURE() << "compiled";
    } catch (const VornRecoverableException& e) {
        EXPECT_EQ(e.messageNumber(), RGX_INVALID_PATTERN);
    }
    EXPECT_EQ(cacheOf(*bad)->getLiveCount(), 0);
    EXPECT_EQ(cacheOf(*bad)->getUseCount(1), 0);
}
