/*
 * Checks what the dictionary's definition records work out from the texts they are built with, and
 * the exception raised when a dictionary call fails. Most tests run a table of inputs through a
 * constructor or helper and compare the derived fields. The message-set tests go through
 * messageSet(), which fixes the arguments they do not vary. The time zone test also depends on the
 * process environment, which ScopedEnv changes and puts back, so the variable has to be set before
 * a record is built.
 */
#include "lumodictdefs.h"

#include "vornexception.h"
#include "wtext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets or unsets an environment variable for one scope.
class ScopedEnv {
public:
    // A null value removes the variable, while "" defines it as empty; the time zone test needs
    // both. The old value is copied, because the text getenv points to may change with the next
    // setenv. The name is kept as a pointer and has to outlive the object.
    ScopedEnv(const char* name, const char* value) : iName(name)
    {
        if (const char* old = std::getenv(name)) iOld = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // A variable that was not defined before is removed again rather than left empty, since its
    // mere presence can matter.
    ~ScopedEnv()
    {
        if (iOld)
            setenv(iName, iOld->c_str(), 1);
        else
            unsetenv(iName);
    }

private:
    const char* iName;
    // Empty when the variable was not defined at the start.
    std::optional<std::string> iOld;
};

// Builds a message-set record in which only the time zone and the true, false and null texts vary;
// the other arguments are fixed fillers.
prf_LUMO_MSET_DEFINITION messageSet(const wchar_t* zone, const wchar_t* t = L"", const wchar_t* f = L"",
                                    const wchar_t* n = L"")
{
    MarkupString m;
    return prf_LUMO_MSET_DEFINITION(W(L"TDS1"), MSG_STANDARD_NONE, 1208, TRIM_NONE, m, m, m, 0, m, m, m, W(t), W(f), W(n), W(L""), W(zone),
                                    53, W(L""), -1, true, false, W(L"set"), W(L"set"), 7, false);
}

}  // namespace

TEST(LumoDictDefsTest, ClassifiesPaddingCharacters)
{
    struct Row {
        const wchar_t* text;
        unsigned short value;
        bool isCharacter;
    };
    // A text of one character between quotes gives that character, while an unfinished quote such
    // as "'ab" gives the quote itself. After "0x" or "0X", digits are read up to the first that is
    // not hexadecimal, so "0x4g1" is 4, and the low 16 bits are kept, so "0x12345" is 0x2345. "07"
    // has no x and is just the character "0".
    const Row rows[] = {
        {L"*", '*', true},       {L"'a'", 'a', true},     {L"''", '\'', true},     {L"'", '\'', true},
        {L"'ab", '\'', true},    {L"0x20", 0x20, false},  {L"0X4f", 0x4F, false},  {L"0x", 0, false},
        {L"0", '0', true},       {L"07", '0', true},      {L"0x12345", 0x2345, false}, {L"0x4g1", 4, false},
        {L"", 0, true},          {L" ", ' ', true},
    };
    for (const Row& r : rows) {
        std::pair<unsigned short, bool> got = lumoClassifyPaddingCharacter(W(r.text).c_str());
        EXPECT_EQ(got.first, r.value) << U8(W(r.text));
        EXPECT_EQ(got.second, r.isCharacter) << U8(W(r.text));
    }
    // A null pointer is treated like an empty text: value 0, marked as a character.
    EXPECT_EQ(lumoClassifyPaddingCharacter(nullptr), std::make_pair(static_cast<unsigned short>(0), true));
}

TEST(LumoDictDefsTest, RemapsTimeZonesByEnvironment)
{
    struct Row {
        const wchar_t* id;
        const wchar_t* unset;   // KORV_USE_NEW_US_DST not defined
        const wchar_t* defined; // defined, empty or not
    };
    // The PELD names are replaced whatever the environment says, and the American zones only while
    // the variable is not defined. Names are matched with their case, so "america/chicago" stays
    // as it is.
    const Row rows[] = {
        {L"PELD/Darwin", L"Australia/Darwin", L"Australia/Darwin"},
        {L"PELD/St_Johns", L"America/St_Johns", L"America/St_Johns"},
        {L"PELD/Tehran", L"Asia/Tehran", L"Asia/Tehran"},
        {L"America/Los_Angeles", L"America/Tijuana", L"America/Los_Angeles"},
        {L"America/Denver", L"America/Chihuahua", L"America/Denver"},
        {L"America/Chicago", L"America/Mexico_City", L"America/Chicago"},
        {L"America/New_York", L"America/Nassau", L"America/New_York"},
        {L"America/Halifax", L"Atlantic/Bermuda", L"America/Halifax"},
        {L"Europe/London", L"Europe/London", L"Europe/London"},
        {L"america/chicago", L"america/chicago", L"america/chicago"},
        {L"", L"", L""},
    };
    // The cast gives the three list entries one type, which the loop needs to deduce it. The empty
    // string is there to show that being defined counts, not the content.
    for (const char* value : {static_cast<const char*>(nullptr), "", "1"}) {
        ScopedEnv env("KORV_USE_NEW_US_DST", value);
        for (const Row& r : rows)
            EXPECT_EQ(U8(messageSet(r.id).timeZoneId), U8(W(value ? r.defined : r.unset)))
                << U8(W(r.id)) << " with " << (value ? value : "(unset)");
    }
}

TEST(LumoDictDefsTest, ComputesBooleanRepresentationLengths)
{
    struct Row {
        const wchar_t *t, *f, *n;
        bool tfEqual, allEqual;
        int32_t maxTF, maxAll;
    };
    // The null text counts in allEqual and maxAll but not in the other two. For "T", "F" and
    // "null", true and false have equal length 1, while all three together do not and the longest
    // is 4. An empty null text has length 0, so "Y" and "N" with it are not all equal.
    const Row rows[] = {
        {L"Y", L"N", L"", true, false, 1, 1},
        {L"Y", L"N", L"-", true, true, 1, 1},
        {L"true", L"false", L"", false, false, 5, 5},
        {L"T", L"F", L"null", true, false, 1, 4},
        {L"", L"", L"", true, true, 0, 0},
    };
    for (const Row& r : rows) {
        prf_LUMO_MSET_DEFINITION m = messageSet(L"", r.t, r.f, r.n);
        EXPECT_EQ(m.trueFalseEqualLength, r.tfEqual) << U8(W(r.t));
        EXPECT_EQ(m.allBooleanEqualLength, r.allEqual) << U8(W(r.t));
        EXPECT_EQ(m.maxTrueFalseLength, r.maxTF) << U8(W(r.t));
        EXPECT_EQ(m.maxBooleanLength, r.maxAll) << U8(W(r.t));
    }
}

TEST(LumoDictDefsTest, DictionaryCallFailureIsNumberedWithoutRecord)
{
    try {
        throwDictCallFailed("CLumoDictionaryInfo::LumoTagDefs::GetIndex", "getTagDefinition");
    } catch (const VornParserException& e) {
        EXPECT_EQ(e.messageNumber(), 0x40001538u);
        // The second argument of the call becomes the last insert; the two before it are fixed
        // texts.
        EXPECT_EQ(e.insertTexts(), std::vector<std::string>({"Call To Dictionary Function Has Failed",
                                                             "Failed Dictionary Call =  ", "getTagDefinition"}));
        EXPECT_STREQ(e.fileNameString(), "rur/pwf/nxd/lumodictdefs");
        // The reported file name and line are pinned along with the function name passed in, so an
        // edit that changes what the exception reports fails here.
        EXPECT_EQ(e.lineNumber(), 64);
        EXPECT_STREQ(e.functionNameString(), "CLumoDictionaryInfo::LumoTagDefs::GetIndex");
    }
}

TEST(LumoDictDefsTest, RecordsStoreAbsentTextsAsEmpty)
{
    // The strings made by W() are gone once this declaration ends, so the checks below also rely
    // on the record holding its own copies.
    prf_LUMO_TAG_DEFINITION tag(nullptr, W(L"T1").c_str(), 5, JUST_LEFT, W(L"0x2A").c_str(), INTERPRET_MESSAGE_KEY,
                                2, 3, nullptr, SIGN_LEADING, nullptr, nullptr, 2, nullptr, nullptr, -1, 0);
    EXPECT_EQ(tag.messageKey.length(), 0u);
    EXPECT_EQ(U8(tag.tag), "T1");
    EXPECT_EQ(tag.format.length(), 0u);
    // "0x2A" is classified while the record is built: the value 0x2A, marked as a code rather than
    // a character.
    EXPECT_EQ(tag.classifiedPaddingCharacter, std::make_pair(static_cast<unsigned short>(0x2A), false));
    prf_LUMO_TYPEMEMBER_DEFINITION member(MarkupString(), 0, W(L"M"), 1, JUST_NONE, nullptr, INTERPRET_NONE, 0, 0, nullptr,
                                          SIGN_NONE,
                                          nullptr, nullptr, nullptr, -1, 0, VornWstring());
    // No padding text was given, and the result is the same as for an empty one.
    EXPECT_EQ(member.classifiedPaddingCharacter, std::make_pair(static_cast<unsigned short>(0), true));
    // Neither the flags nor the bit stream test is passed to the constructor above, so these two
    // checks pin their defaults.
    EXPECT_EQ(member.flags, 0u);
    EXPECT_EQ(member.bitstreamTest, NO_BITSTREAM_TEST);
}
