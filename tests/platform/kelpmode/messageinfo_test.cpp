/*
 * Checks a property store in which integers and texts share one set of keys and can be read either
 * way. Reading as an integer parses the text strictly, and whatever is missing or not a number in
 * range gives one reserved value.
 */
#include "messageinfo.h"
#include "wtext.h"

#include <gtest/gtest.h>

TEST(MessageInfoTest, IntegerProperties)
{
    MessageInfo info;
    info.setProperty(W(L"ccsid"), int64_t(500));
    // The lowest usable value, because INT64_MIN itself is what an absent key returns.
    info.setProperty(W(L"low"), INT64_MIN + 1);
    info.setProperty(W(L"high"), INT64_MAX);
    info.setProperty(W(L"ccsid"), int64_t(-37));
    struct Case { const wchar_t* key; const wchar_t* text; int64_t value; };
    // The last two are one beyond INT64_MAX and one below INT64_MIN, so they must be rejected and
    // not wrapped or clamped.
    const Case texts[] = {
        {L"plus", L"+12", 12},
        {L"sign only", L"-", MessageInfo::ABSENT},
        {L"empty", L"", MessageInfo::ABSENT},
        {L"word", L"12a", MessageInfo::ABSENT},
        {L"over", L"9223372036854775808", MessageInfo::ABSENT},
        {L"under", L"-9223372036854775809", MessageInfo::ABSENT},
    };
    for (const Case& c : texts) info.setProperty(W(c.key), W(c.text));

    EXPECT_EQ(info.getPropertyAsInteger(W(L"ccsid")), -37) << "replaced";
    EXPECT_EQ(info.getPropertyAsInteger(W(L"low")), INT64_MIN + 1);
    EXPECT_EQ(info.getPropertyAsInteger(W(L"high")), INT64_MAX);
    EXPECT_EQ(info.getPropertyAsInteger(W(L"absent")), INT64_MIN);
    EXPECT_EQ(info.getPropertyAsInteger(W(L"Ccsid")), INT64_MIN) << "keys are case-sensitive";
    for (const Case& c : texts) EXPECT_EQ(info.getPropertyAsInteger(W(c.key)), c.value) << U8(W(c.key));

    const unsigned short key[] = {'h', 'i', 'g', 'h', 0};
    EXPECT_EQ(info.getPropertyAsInteger(key), INT64_MAX);
    EXPECT_EQ(info.getPropertyAsInteger(static_cast<const unsigned short*>(nullptr)), INT64_MIN);
    EXPECT_EQ(U8(info.getProperty(key)), "9223372036854775807");
    // Text that fails as an integer is still kept and readable as it was set.
    EXPECT_EQ(U8(info.getProperty(W(L"word"))), "12a");
    EXPECT_EQ(U8(info.getProperty(W(L"absent"))), "");
}
