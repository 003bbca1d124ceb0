// Byte-vector input and output buffers for the text buffer tests.
#ifndef BYTEBUFFERS_H
#define BYTEBUFFERS_H

#include "bitstreambuffer.h"
#include "textbufferwriter.h"

#include <cstdint>
#include <string>
#include <vector>

// Used for whole fields as well as for the text of a test, so a zero byte is ordinary content and
// the length is the vector's size.
typedef std::vector<unsigned char> Bytes;

// Input bytes; counts the reads so that tests can tell a cached character
// from a decoded one.
class ByteInput final : public BitstreamBuffer {
public:
    explicit ByteInput(Bytes bytes) : iBytes(std::move(bytes)) {}
    const void* getData(int32_t offset) const override
    {
        // The count goes up before the range check, so a refused offset counts too. The
        // two-argument overload counts once, through this one.
        ++reads;
        return offset >= 0 && offset < getLength() ? iBytes.data() + offset : nullptr;
    }
    const void* getData(int32_t* available, int32_t offset) const override
    {
        const void* p = getData(offset);
        // On a refused offset *available keeps the caller's value and the null return is the
        // signal. For 10 bytes and offset 4 it becomes 6.
        if (p) *available = getLength() - offset;
        return p;
    }
    int32_t getLength() const override { return static_cast<int32_t>(iBytes.size()); }
    mutable int reads = 0;

private:
    Bytes iBytes;
};

// Output bytes; can refuse commits, and can be made not to offer overwriting.
class ByteOutput final : public WritableBitstreamBuffer, public OverwritableBitstreamBuffer {
public:
    void append(const void* bytes, int32_t count) override
    {
        const unsigned char* p = static_cast<const unsigned char*>(bytes);
        data.insert(data.end(), p, p + count);
    }
    int32_t getLength() const override { return static_cast<int32_t>(data.size()); }
    void* reserve(int32_t n) override
    {
        ++reserves;
        // One extra byte, filled with 0xEE, gives a usable pointer even for n = 0 and lets commit
        // check its count: after reserve(4) the room is 5 bytes, so commit(4) passes and commit(5)
        // is refused. Before the first reserve the room is empty and even commit(0) fails.
        iRoom.assign(static_cast<size_t>(n) + 1, 0xEE);
        return iRoom.data();
    }
    bool commit(int32_t n) override
    {
        if (refuseCommit || n < 0 || static_cast<size_t>(n) >= iRoom.size()) return false;
        // The room stays as it is after a commit, so a second commit without a new reserve appends
        // the same bytes again.
        data.insert(data.end(), iRoom.begin(), iRoom.begin() + n);
        return true;
    }
    void* getWritableData(int32_t offset) override
    {
        // The pointer lasts until the next append or commit, either of which may move the vector's
        // storage.
        return offset >= 0 && offset < getLength() ? data.data() + offset : nullptr;
    }
    Bytes data;
    int reserves = 0;
    bool refuseCommit = false;

private:
    Bytes iRoom;
};

// Only the host interface: no overwriting.
class AppendOnlyOutput final : public WritableBitstreamBuffer {
public:
    void append(const void*, int32_t) override {}
    int32_t getLength() const override { return 4; }
    void* reserve(int32_t) override { return nullptr; }
    bool commit(int32_t) override { return false; }
};

inline std::string hex(const Bytes& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (unsigned char b : bytes) {
        if (!s.empty()) s += ' ';
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

inline Bytes fromHex(const std::string& text)
{
    Bytes bytes;
    // Steps of three take two digits and skip one separator: in "41 E9" the pairs start at 0 and
    // 3.
    for (size_t i = 0; i < text.size(); i += 3)
        bytes.push_back(static_cast<unsigned char>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The text "Aé1" in code pages of each kind, with each character's bytes.
struct CodePageCase {
    int32_t ccsid;
    int32_t byteOrder;
    const char* bytes;  // hex
    int width;          // bytes per character
};
// 1200 follows the byte order given with it, whereas 1201 is big-endian even under order 1 and
// 1202 little-endian even under order 2.
const CodePageCase TEXT_CASES[] = {
    {819, 2, "41 E9 31", 1},
    {1252, 2, "41 E9 31", 1},
    {37, 2, "C1 51 F1", 1},
    {500, 2, "C1 51 F1", 1},
    {1047, 2, "C1 51 F1", 1},
    {1200, 2, "00 41 00 E9 00 31", 2},
    {1200, 1, "41 00 E9 00 31 00", 2},
    {1201, 1, "00 41 00 E9 00 31", 2},
    {1202, 2, "41 00 E9 00 31 00", 2},
    {1232, 1, "41 00 00 00 E9 00 00 00 31 00 00 00", 4},
    {1233, 1, "00 00 00 41 00 00 00 E9 00 00 00 31", 4},
    {1234, 2, "41 00 00 00 E9 00 00 00 31 00 00 00", 4},
};

#endif
