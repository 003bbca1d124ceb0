// The host's buffers as the benchmarks need them: an input over bytes the
// benchmark keeps, and an output that keeps its memory from one write to
// the next, so that a timed write measures the writer and not the buffer
// growing.
#ifndef VORN_BENCHBUFFERS_H
#define VORN_BENCHBUFFERS_H

#include "bitstreambuffer.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vornbench {

// Reads bytes owned by the caller, who keeps them alive while it is used.
class BytesInput final : public BitstreamBuffer {
public:
    explicit BytesInput(const std::vector<unsigned char>& bytes) : iBytes(bytes) {}
    const void* getData(int32_t offset) const override
    {
        return offset >= 0 && offset < getLength() ? iBytes.data() + offset : nullptr;
    }
    const void* getData(int32_t* available, int32_t offset) const override
    {
        const void* p = getData(offset);
        if (p) *available = getLength() - offset;
        return p;
    }
    int32_t getLength() const override { return static_cast<int32_t>(iBytes.size()); }

private:
    const std::vector<unsigned char>& iBytes;
};

// An output buffer reused from write to write: reset() empties it and keeps
// its room.
class ReusedOutput final : public WritableBitstreamBuffer {
public:
    void reset() { iLength = 0; }
    void append(const void* bytes, int32_t count) override
    {
        if (count <= 0) return;
        std::memcpy(room(count), bytes, static_cast<size_t>(count));
        iLength += count;
    }
    int32_t getLength() const override { return iLength; }
    void* reserve(int32_t n) override { return n < 0 ? nullptr : room(n); }
    bool commit(int32_t n) override
    {
        if (n < 0 || static_cast<size_t>(iLength) + static_cast<size_t>(n) > iBytes.size()) return false;
        iLength += n;
        return true;
    }
    void* getWritableData(int32_t offset) override
    {
        return offset >= 0 && offset < iLength ? iBytes.data() + offset : nullptr;
    }
    const unsigned char* data() const { return iBytes.data(); }

private:
    unsigned char* room(int32_t n)
    {
        const size_t needed = static_cast<size_t>(iLength) + static_cast<size_t>(std::max(n, 1));
        if (needed > iBytes.size()) iBytes.resize(std::max(needed, iBytes.size() * 2));
        return iBytes.data() + iLength;
    }

    std::vector<unsigned char> iBytes;
    int32_t iLength = 0;
};

}  // namespace vornbench

#endif
