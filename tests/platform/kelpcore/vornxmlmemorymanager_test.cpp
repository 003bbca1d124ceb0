// The XML parser's memory manager of one worker: it frees what was not
// given back, reuses freed small blocks within its pool and refuses a pool
// size it cannot hold.
#include "vornexception.h"
#include "vornxmlmemorymanager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

TEST(VornXmlMemoryManager, FreesWhatWasNotGivenBack)
{
    // The test build's leak check fails the test if the destructor did not.
    VornXmlMemoryManager manager;
    void* kept = manager.allocate(40);
    void* large = manager.allocate(100000);
    void* returned = manager.allocate(24);
    std::memset(kept, 1, 40);
    std::memset(large, 2, 100000);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(kept) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(large) % 16, 0u);
    EXPECT_EQ(manager.outstandingBlocks(), 3u);
    manager.deallocate(returned);
    manager.deallocate(nullptr);
    EXPECT_EQ(manager.outstandingBlocks(), 2u);
    EXPECT_EQ(manager.pooledBytes(), 0u) << "no pool without a pool size";
}

TEST(VornXmlMemoryManager, PoolReusesSmallBlocksUpToItsSize)
{
    VornXmlMemoryManager manager(64);
    void* a = manager.allocate(20);  // a 32-byte block
    void* b = manager.allocate(30);
    void* c = manager.allocate(17);
    void* big = manager.allocate(300);  // too large to pool
    manager.deallocate(a);
    manager.deallocate(b);
    EXPECT_EQ(manager.pooledBytes(), 64u);
    manager.deallocate(c);  // the pool is full: freed
    manager.deallocate(big);
    EXPECT_EQ(manager.pooledBytes(), 64u);
    EXPECT_EQ(manager.outstandingBlocks(), 0u);
    EXPECT_EQ(manager.allocate(32), b) << "the last block given back comes first";
    EXPECT_EQ(manager.allocate(25), a);
    EXPECT_EQ(manager.pooledBytes(), 0u);
    EXPECT_NE(manager.allocate(8), nullptr) << "another size class comes from the heap";
    EXPECT_EQ(manager.outstandingBlocks(), 3u);
}

TEST(VornXmlMemoryManager, RefusesAPoolSizeItCannotHold)
{
    try {
        VornXmlMemoryManager manager(VornXmlMemoryManager::MAX_POOL_SIZE + 1);
        FAIL() << "no exception";
    } catch (const VornConversionException& e) {
        EXPECT_EQ(e.messageNumber(), 0xC0001701u);
        ASSERT_FALSE(e.insertTexts().empty());
        EXPECT_EQ(e.insertTexts()[0], "Invalid memory manager pool size");
    }
    VornXmlMemoryManager largest(VornXmlMemoryManager::MAX_POOL_SIZE);
    EXPECT_EQ(largest.pooledBytes(), 0u);
}
