// The host's byte buffers: the input of a parse and the output of a write.
#ifndef BITSTREAMBUFFER_H
#define BITSTREAMBUFFER_H

#include <cstdint>

class BitstreamBuffer {
public:
    // Address of the byte at offset; null when there are no bytes or offset is
    // not below the length.
    virtual const void* getData(int32_t offset) const = 0;
    // The same, also storing the bytes from offset to the end (nothing is
    // stored when null is returned).
    virtual const void* getData(int32_t* available, int32_t offset) const = 0;
    virtual int32_t getLength() const = 0;

protected:
    ~BitstreamBuffer() {}
};

class WritableBitstreamBuffer {
public:
    // Appends count bytes.
    virtual void append(const void* bytes, int32_t count) = 0;
    // The current length in bytes.
    virtual int32_t getLength() const = 0;
    // Room for n more bytes: a writable pointer to them, valid until the next
    // call on the buffer.
    virtual void* reserve(int32_t n) = 0;
    // Commits n of the reserved bytes; false when the buffer cannot take them.
    virtual bool commit(int32_t n) = 0;
    // The address of the already written byte at offset, so that it can be
    // overwritten; null when offset is not below the length.
    virtual void* getWritableData(int32_t offset) = 0;

protected:
    ~WritableBitstreamBuffer() {}
};

#endif
