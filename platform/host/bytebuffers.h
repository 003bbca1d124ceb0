// The host's byte buffers over std::vector: the input of a parse and the
// output of a write.
#ifndef BYTEBUFFERS_H
#define BYTEBUFFERS_H

#include "bitstreambuffer.h"

#include <string>
#include <vector>

class ByteInputBuffer final : public BitstreamBuffer {
public:
    explicit ByteInputBuffer(std::vector<unsigned char> bytes);
    explicit ByteInputBuffer(const std::string& bytes);

    const std::vector<unsigned char>& bytes() const { return iBytes; }

    const void* getData(int32_t offset) const override;
    const void* getData(int32_t* available, int32_t offset) const override;
    int32_t getLength() const override;

private:
    std::vector<unsigned char> iBytes;
};

class ByteOutputBuffer : public WritableBitstreamBuffer {
public:
    ByteOutputBuffer();

    // Appends nothing for a count of 0 or less.
    void append(const void* bytes, int32_t count) override;
    int32_t getLength() const override;
    // Null for a negative n.
    void* reserve(int32_t n) override;
    // False, committing nothing, for n below 0 or above what was reserved,
    // or while commits are refused.
    bool commit(int32_t n) override;
    void* getWritableData(int32_t offset) override;

    // Makes every following commit fail (a full buffer), or succeed again.
    void refuseCommits(bool refuse) { iRefuseCommits = refuse; }
    // Makes room for bytes in all, so that an output of about that size
    // grows without being copied.
    void expect(size_t bytes) { iBytes.reserve(bytes); }

    const std::vector<unsigned char>& bytes() const { return iBytes; }
    std::string text() const { return std::string(iBytes.begin(), iBytes.end()); }

private:
    std::vector<unsigned char> iBytes;
    std::vector<unsigned char> iReserved;
    bool iRefuseCommits;
};

#endif
