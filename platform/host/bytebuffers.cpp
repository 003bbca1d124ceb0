/*
 * Input bytes are fixed at construction and read by bounds-checked offset. Output grows either
 * directly through append or in two steps: reserve hands out a separate zeroed block, and commit
 * copies its first n bytes to the end of the output.
 */
#include "bytebuffers.h"

#include <cstring>
#include <stdexcept>

static std::vector<unsigned char> checkedSize(std::vector<unsigned char> bytes)
{
    // Offsets and lengths are 32-bit: a larger input cannot be addressed.
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) throw std::length_error("input buffer over 2 GB");
    return bytes;
}

ByteInputBuffer::ByteInputBuffer(std::vector<unsigned char> bytes) : iBytes(checkedSize(std::move(bytes))) {}

ByteInputBuffer::ByteInputBuffer(const std::string& bytes)
    : iBytes(checkedSize(std::vector<unsigned char>(bytes.begin(), bytes.end())))
{
}

const void* ByteInputBuffer::getData(int32_t offset) const
{
    // An offset equal to the length is refused too, so an empty buffer gives null for every
    // offset.
    if (offset < 0 || offset >= getLength()) return nullptr;
    return iBytes.data() + offset;
}

const void* ByteInputBuffer::getData(int32_t* available, int32_t offset) const
{
    const void* data = getData(offset);
    if (data && available) *available = getLength() - offset;
    return data;
}

int32_t ByteInputBuffer::getLength() const { return static_cast<int32_t>(iBytes.size()); }

ByteOutputBuffer::ByteOutputBuffer() : iRefuseCommits(false) {}

void ByteOutputBuffer::append(const void* bytes, int32_t count)
{
    if (!bytes || count <= 0) return;
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    iBytes.insert(iBytes.end(), p, p + count);
}

int32_t ByteOutputBuffer::getLength() const { return static_cast<int32_t>(iBytes.size()); }

void* ByteOutputBuffer::reserve(int32_t n)
{
    if (n < 0) return nullptr;
    // A separate block, so that a refused commit leaves the bytes untouched.
    iReserved.assign(static_cast<size_t>(n) + 1, 0);
    // The extra byte keeps the pointer non-null even when n is 0.
    return iReserved.data();
}

bool ByteOutputBuffer::commit(int32_t n)
{
    // After reserve(4) the block holds 5 bytes, so commit accepts 0 to 4. With nothing reserved
    // even commit(0) fails, since 1 > 0.
    if (iRefuseCommits || n < 0 || static_cast<size_t>(n) + 1 > iReserved.size()) return false;
    iBytes.insert(iBytes.end(), iReserved.begin(), iReserved.begin() + n);
    // Ends the reservation: another commit needs a new reserve first.
    iReserved.clear();
    return true;
}
