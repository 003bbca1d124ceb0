/*
 * Hands out heap blocks with a header in front of each, and keeps those handed out on a doubly
 * linked list so that the destructor can free what was never given back. allocate takes a block
 * from the free list of its size class or else from malloc; deallocate steps back to the header,
 * unlinks it, then pools or frees the block. A block is on the handed-out list or on one free
 * list, not both, since both use the same next link. Lists and counters change together without
 * locks; the test countdown is atomic because all managers share it.
 */
#include "vornxmlmemorymanager.h"

#include "vornthrowcore.h"

#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include <atomic>
#include <cstdlib>
#include <new>

// The header in front of every block: the list links, the block's size
// class (0 for a block too large to pool) and the bytes asked for it.
struct alignas(16) VornXmlMemoryManager::Block {
    // Kept up only while the block is handed out; a free list is followed through next alone.
    Block* prev;
    Block* next;
    size_t sizeClass;
    size_t size;
};

namespace {

constexpr size_t kClassBytes = 16;
// The data converter's "value out of range" (a number its target cannot
// hold), the failure a bad pool size is.
constexpr uint32_t DC_VALUE_OUT_OF_RANGE = 0xC0001701;

// The tests' failing block: a countdown to it, and whether it came.
std::atomic<uint64_t> gFailCountdown{0};
std::atomic<bool> gFailed{false};

// Whether this block is the one the tests want to fail.
bool failThisBlock()
{
    // A failed exchange reloads left, so the loop retries with the current count. Armed with 3,
    // three calls take 3, 2 and 1, and only the one that took 1 fails; at 0 nothing is counted.
    uint64_t left = gFailCountdown.load(std::memory_order_relaxed);
    while (left != 0 && !gFailCountdown.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
    }
    if (left != 1) return false;
    gFailed.store(true, std::memory_order_relaxed);
    return true;
}

}  // namespace

void VornXmlMemoryManager::failAllocationAt(uint64_t n)
{
    gFailed.store(false, std::memory_order_relaxed);
    gFailCountdown.store(n, std::memory_order_relaxed);
}

bool VornXmlMemoryManager::allocationFailed() { return gFailed.load(std::memory_order_relaxed); }

VornXmlMemoryManager::VornXmlMemoryManager(uint32_t poolSize)
    : iHead(nullptr), iFree(), iOutstanding(0), iOutstandingBytes(0), iPooledBytes(0), iPoolSize(poolSize)
{
    // No block is held yet, so throwing here leaves nothing behind for the destructor, which does
    // not run for a half-made object.
    if (poolSize > MAX_POOL_SIZE)
        vornThrow<VornConversionException>(nullptr, "vornxmlmemorymanager", __LINE__,
                                           "VornXmlMemoryManager::VornXmlMemoryManager", "DC_VALUE_OUT_OF_RANGE",
                                           DC_VALUE_OUT_OF_RANGE, "Invalid memory manager pool size",
                                           static_cast<unsigned long>(poolSize));
}

VornXmlMemoryManager::~VornXmlMemoryManager()
{
    while (iHead) {
        Block* b = iHead;
        // The next link is read before the block that holds it is freed.
        iHead = b->next;
        std::free(b);
    }
    for (Block*& list : iFree) {
        while (list) {
            Block* b = list;
            list = b->next;
            std::free(b);
        }
    }
}

xercesc::MemoryManager* VornXmlMemoryManager::getExceptionMemoryManager()
{
    return xercesc::XMLPlatformUtils::fgMemoryManager;
}

void VornXmlMemoryManager::link(Block* b)
{
    b->prev = nullptr;
    b->next = iHead;
    if (iHead) iHead->prev = b;
    iHead = b;
    ++iOutstanding;
}

void VornXmlMemoryManager::unlink(Block* b)
{
    if (b->prev) b->prev->next = b->next;
    else iHead = b->next;
    if (b->next) b->next->prev = b->prev;
    --iOutstanding;
}

void* VornXmlMemoryManager::allocate(XMLSize_t size)
{
    if (failThisBlock()) throw xercesc::OutOfMemoryException();
    // Rounds up to a class of 16 bytes: 1 to 16 give class 1, 17 gives 2, 256 gives 16. A size of
    // 0 or 257, or a pool size of 0, gives class 0.
    const size_t sizeClass = iPoolSize && size <= SIZE_CLASSES * kClassBytes ? (size + kClassBytes - 1) / kClassBytes : 0;
    Block* b = nullptr;
    if (sizeClass && iFree[sizeClass - 1]) {
        b = iFree[sizeClass - 1];
        iFree[sizeClass - 1] = b->next;
        iPooledBytes -= sizeClass * kClassBytes;
    } else {
        // A pooled class gets its full multiple of 16, because the block may later serve a larger
        // request of the same class: first 20 bytes, then 30.
        const size_t bytes = sizeClass ? sizeClass * kClassBytes : size;
        // Without this test the sum could wrap round and malloc would return a block far too
        // small.
        if (bytes > SIZE_MAX - sizeof(Block)) throw xercesc::OutOfMemoryException();
        b = static_cast<Block*>(std::malloc(sizeof(Block) + bytes));
        if (!b) throw xercesc::OutOfMemoryException();
    }
    b->sizeClass = sizeClass;
    b->size = size;
    iOutstandingBytes += size;
    link(b);
    return b + 1;
}

void VornXmlMemoryManager::deallocate(void* p)
{
    if (!p) return;
    Block* b = static_cast<Block*>(p) - 1;
    unlink(b);
    iOutstandingBytes -= b->size;
    const size_t bytes = b->sizeClass * kClassBytes;
    // The whole class size must still fit: with a pool size of 100 and 96 bytes pooled, a 16-byte
    // block goes back to the heap.
    if (b->sizeClass && iPooledBytes + bytes <= iPoolSize) {
        b->next = iFree[b->sizeClass - 1];
        iFree[b->sizeClass - 1] = b;
        iPooledBytes += bytes;
        return;
    }
    std::free(b);
}

const VornWstring& VornXmlMemoryManager::getMemoryManagerPoolSize()
{
    static const VornWstring n = convertString(L"xmlMemoryManagerPoolSize");
    return n;
}

const VornWstring& VornXmlMemoryManager::getMemoryManagerChunkSize0()
{
    static const VornWstring n = convertString(L"xmlMemoryManagerChunkSize0");
    return n;
}

const VornWstring& VornXmlMemoryManager::getMemoryManagerChunkSize1()
{
    static const VornWstring n = convertString(L"xmlMemoryManagerChunkSize1");
    return n;
}

const VornWstring& VornXmlMemoryManager::getMemoryManagerChunkSize2()
{
    static const VornWstring n = convertString(L"xmlMemoryManagerChunkSize2");
    return n;
}
