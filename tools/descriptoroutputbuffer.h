// An output stream buffer over a file descriptor that remembers why a write
// failed, written in blocks (line by line on a terminal). vorn writes
// standard output through it: a full disk, a closed pipe or a failing close
// must reach the exit status, and the reason (errno) must be the one of the
// failing call, not whatever errno holds when the stream state is looked at
// later.
#ifndef DESCRIPTOROUTPUTBUFFER_H
#define DESCRIPTOROUTPUTBUFFER_H

#include <streambuf>
#include <vector>

class DescriptorOutputBuffer : public std::streambuf {
public:
    // Writes to fd, which it closes in close() (not in the destructor).
    explicit DescriptorOutputBuffer(int fd);
    // Writes out what is still held, if nothing failed; errors are dropped.
    ~DescriptorOutputBuffer() override;
    DescriptorOutputBuffer(const DescriptorOutputBuffer&) = delete;
    DescriptorOutputBuffer& operator=(const DescriptorOutputBuffer&) = delete;

    // Writes out what is held and closes the descriptor; false when a
    // write or the close failed (error() says why). Later output fails.
    bool close();
    // The errno of the first write or close that failed; 0 while none has.
    // After a failure the buffer writes nothing more.
    int error() const { return iError; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    // Writes n bytes to the descriptor; false (and iError set) on failure.
    bool writeAll(const char* s, size_t n);
    bool flushHeld();
    // After s[0, n) went into the buffer: on a terminal, what is held goes
    // out when s ends a line; false when that write failed.
    bool endOfLine(const char* s, size_t n);

    int iFd;
    // Standard output is a terminal: written line by line, not in blocks.
    bool iLineBuffered;
    int iError = 0;
    std::vector<char> iBuffer;
};

#endif
