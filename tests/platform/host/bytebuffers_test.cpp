/*
 * Checks the bounds of reads from the input buffer and the output buffer's two-stage writing,
 * where reserve lends room and commit makes part of it count.
 */
#include "bytebuffers.h"

#include <gtest/gtest.h>

TEST(ByteInputBufferTest, DataAtOffsets)
{
    ByteInputBuffer input(std::string("abc"));
    const BitstreamBuffer& buffer = input;
    EXPECT_EQ(buffer.getLength(), 3);
    EXPECT_EQ(*static_cast<const char*>(buffer.getData(2)), 'c');
    int32_t available = -7;
    EXPECT_EQ(*static_cast<const char*>(buffer.getData(&available, 1)), 'b');
    EXPECT_EQ(available, 2);
    // 3 equals the length, so it is the first offset past the end. The count stays untouched on
    // failure, so callers must test the pointer before they use it.
    for (int32_t offset : {3, -1, 1000}) {
        available = -7;
        EXPECT_EQ(buffer.getData(offset), nullptr) << offset;
        EXPECT_EQ(buffer.getData(&available, offset), nullptr) << offset;
        EXPECT_EQ(available, -7) << "nothing stored at " << offset;
    }
    ByteInputBuffer empty(std::string(""));
    EXPECT_EQ(empty.getData(0), nullptr);
}

TEST(ByteOutputBufferTest, AppendReserveAndCommit)
{
    ByteOutputBuffer output;
    WritableBitstreamBuffer& buffer = output;
    buffer.append("ab", 2);
    buffer.append("zz", 0);
    // Neither a zero length nor a null pointer adds anything, hence the length of 2 below.
    buffer.append(nullptr, 3);
    char* room = static_cast<char*>(buffer.reserve(3));
    ASSERT_NE(room, nullptr);
    room[0] = 'c';
    room[1] = 'd';
    room[2] = 'X';
    EXPECT_EQ(buffer.getLength(), 2) << "reserved bytes count once committed";
    EXPECT_TRUE(buffer.commit(2));
    EXPECT_EQ(output.text(), "abcd");
    EXPECT_FALSE(buffer.commit(1)) << "nothing is reserved any more";

    buffer.reserve(2);
    EXPECT_FALSE(buffer.commit(3)) << "more than reserved";
    EXPECT_FALSE(buffer.commit(-1));
    // A refused commit adds nothing, and the buffer stays usable: after the next reserve, 'e'
    // arrives once.
    output.refuseCommits(true);
    static_cast<char*>(buffer.reserve(1))[0] = 'e';
    EXPECT_FALSE(buffer.commit(1));
    EXPECT_EQ(output.text(), "abcd");
    EXPECT_EQ(buffer.reserve(-1), nullptr);
    output.refuseCommits(false);
    static_cast<char*>(buffer.reserve(1))[0] = 'e';
    EXPECT_TRUE(buffer.commit(1));
    EXPECT_EQ(output.text(), "abcde");
    EXPECT_EQ(buffer.getLength(), 5);
}
