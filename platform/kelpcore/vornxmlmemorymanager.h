// The memory manager the XML plug-in gives the XML parser's objects of one
// worker. Every block it hands out is linked into a list of its own, so that
// what the parser leaves behind (it can leave part of a declaration it was
// reading when a malformed document stopped it) is freed with the manager.
// With a pool size, freed small blocks are kept for reuse up to that many
// bytes, so that a parse does not go to the heap for every element.
// One worker and thread; no locks.
#ifndef VORNXMLMEMORYMANAGER_H
#define VORNXMLMEMORYMANAGER_H

#include "vornwstring.h"

#include <xercesc/framework/MemoryManager.hpp>

#include <cstddef>
#include <cstdint>

class VornXmlMemoryManager : public xercesc::MemoryManager {
public:
    // The largest pool size accepted: a quarter of the address space a
    // 32-bit property can name.
    static const uint32_t MAX_POOL_SIZE = 0x40000000u;

    // poolSize: bytes of freed small blocks kept for reuse (0: none). A
    // pool size above MAX_POOL_SIZE fails with VornConversionException
    // 0xC0001701 before anything is allocated.
    explicit VornXmlMemoryManager(uint32_t poolSize = 0);
    // Frees every block still handed out and every pooled block.
    ~VornXmlMemoryManager() override;
    VornXmlMemoryManager(const VornXmlMemoryManager&) = delete;
    VornXmlMemoryManager& operator=(const VornXmlMemoryManager&) = delete;

    // Exception texts may outlive the manager: they come from the parser's
    // process-wide manager.
    xercesc::MemoryManager* getExceptionMemoryManager() override;
    // A block of at least size bytes, aligned for any type; throws
    // xercesc::OutOfMemoryException when the heap has none.
    void* allocate(XMLSize_t size) override;
    // Gives a block back (null does nothing); only blocks of this manager.
    void deallocate(void* p) override;

    // Blocks handed out and not given back, and the bytes asked for them.
    size_t outstandingBlocks() const { return iOutstanding; }
    size_t outstandingBytes() const { return iOutstandingBytes; }
    // Bytes held in the pool.
    size_t pooledBytes() const { return iPooledBytes; }

    // For the tests of exhausted memory: the n-th block asked of any manager
    // from now on (counting from 1) fails as an exhausted heap would (0:
    // none), and allocationFailed() tells whether it came. Process-wide.
    static void failAllocationAt(uint64_t n);
    static bool allocationFailed();

    // Names of the message properties that configure the manager: the pool
    // size, and three chunk sizes that are only reported.
    static const VornWstring& getMemoryManagerPoolSize();
    static const VornWstring& getMemoryManagerChunkSize0();
    static const VornWstring& getMemoryManagerChunkSize1();
    static const VornWstring& getMemoryManagerChunkSize2();

    struct Block;

private:
    static const size_t SIZE_CLASSES = 16;  // pooled sizes: 16, 32, ... 256 bytes
    void link(Block* b);
    void unlink(Block* b);

    Block* iHead;                     // blocks handed out
    Block* iFree[SIZE_CLASSES];       // pooled blocks by size class
    size_t iOutstanding;
    size_t iOutstandingBytes;
    size_t iPooledBytes;
    size_t iPoolSize;
};

#endif
