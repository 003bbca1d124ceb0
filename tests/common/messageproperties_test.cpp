/*
 * Checks how the ccsid, encoding and subTreeBitStream properties of a message become the settings
 * a worker uses. A table row stores one number under all three keys, decode gathers the five
 * results, and the test compares them with the row. A row without properties and a null
 * MessageInfo check the defaults.
 */
#include "messageproperties.h"
#include "wtext.h"

#include <gtest/gtest.h>

namespace {

// What a worker makes of the three properties.
struct Decoded {
    int32_t ccsid;
    int32_t endian;
    char floatFormat;
    char packedOrder;
    bool subTree;
};

Decoded decode(const MessageInfo* info)
{
    int64_t encoding = messagePropertyAsInteger(info, MESSAGE_PROPERTY_ENCODING);
    // One encoding number carries three settings in separate hex digits: 0x301 gives endian 2 from
    // its lowest digit, L from the middle one and S from the 3.
    return {messageCcsid(info), messageEndian(info), floatFormatFromEncoding(encoding),
            packedOrderFromEncoding(encoding), messageSubTreeMode(info)};
}

}  // namespace

TEST(MessagePropertiesTest, DecodingPerKey)
{
    struct Case { const char* name; bool present; int64_t value; Decoded expected; };
    // The ccsid keeps the low 32 bits, so 2^32 + 1200 becomes 1200, while the sub-tree mode looks
    // at the full value: 2^32 is positive and gives true.
    const Case cases[] = {
        {"absent", false, 0, {1208, 1, 'I', 'L', false}},
        {"0", true, 0, {0, 1, 'I', 'L', false}},
        {"0x11", true, 0x11, {0x11, 2, 'I', 'B', true}},
        {"0x12", true, 0x12, {0x12, 1, 'I', 'B', true}},
        {"2", true, 2, {2, 1, 'I', 'L', true}},
        {"-1", true, -1, {-1, 1, 'I', 'L', false}},
        {"-15", true, -15, {-15, 2, 'I', 'L', false}},
        {"0x301", true, 0x301, {0x301, 2, 'S', 'L', true}},
        {"0x1300", true, 0x1300, {0x1300, 1, 'S', 'L', true}},
        {"2^32 + 1200", true, 0x1000004B0LL, {1200, 1, 'I', 'L', true}},
        {"2^32", true, 0x100000000LL, {0, 1, 'I', 'L', true}},
        {"smallest + 1", true, INT64_MIN + 1, {1, 2, 'I', 'L', false}},
    };
    for (const Case& c : cases) {
        MessageInfo info;
        if (c.present) {
            info.setProperty(W(L"ccsid"), c.value);
            info.setProperty(W(L"encoding"), c.value);
            info.setProperty(W(L"subTreeBitStream"), c.value);
        }
        Decoded d = decode(&info);
        EXPECT_EQ(d.ccsid, c.expected.ccsid) << c.name;
        EXPECT_EQ(d.endian, c.expected.endian) << c.name;
        EXPECT_EQ(d.floatFormat, c.expected.floatFormat) << c.name;
        EXPECT_EQ(d.packedOrder, c.expected.packedOrder) << c.name;
        EXPECT_EQ(d.subTree, c.expected.subTree) << c.name;
    }
    Decoded none = decode(nullptr);
    EXPECT_EQ(none.ccsid, 1208);
    EXPECT_EQ(none.endian, 1);
    EXPECT_FALSE(none.subTree);
    EXPECT_FALSE(isMessagePropertyPresent(messagePropertyAsInteger(nullptr, MESSAGE_PROPERTY_CCSID)));
}
