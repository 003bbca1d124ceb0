#include "descriptoroutputbuffer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Large enough that a file-sized print goes out in few system calls, small
// enough that the print still streams.
const size_t BUFFER_SIZE = 1 << 16;

}  // namespace

DescriptorOutputBuffer::DescriptorOutputBuffer(int fd) : iFd(fd), iLineBuffered(isatty(fd) == 1), iBuffer(BUFFER_SIZE)
{
    setp(iBuffer.data(), iBuffer.data() + iBuffer.size());
}

DescriptorOutputBuffer::~DescriptorOutputBuffer()
{
    if (iFd >= 0) flushHeld();
}

bool DescriptorOutputBuffer::writeAll(const char* s, size_t n)
{
    if (iError) return false;
    if (iFd < 0) {
        iError = EBADF;
        return false;
    }
    while (n > 0) {
        const ssize_t done = ::write(iFd, s, n);
        if (done < 0) {
            if (errno == EINTR) continue;
            iError = errno;
            return false;
        }
        s += done;
        n -= static_cast<size_t>(done);
    }
    return true;
}

bool DescriptorOutputBuffer::flushHeld()
{
    const size_t held = static_cast<size_t>(pptr() - pbase());
    // What is held goes either way: after a failure nothing more is written.
    setp(iBuffer.data(), iBuffer.data() + iBuffer.size());
    return writeAll(iBuffer.data(), held);
}

DescriptorOutputBuffer::int_type DescriptorOutputBuffer::overflow(int_type c)
{
    if (!flushHeld()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    if (iLineBuffered && traits_type::to_char_type(c) == '\n' && !flushHeld()) return traits_type::eof();
    return c;
}

bool DescriptorOutputBuffer::endOfLine(const char* s, size_t n)
{
    // On a terminal each line shows as soon as it is complete, as a reader
    // watching a long print expects.
    return !iLineBuffered || std::memchr(s, '\n', n) == nullptr || flushHeld();
}

std::streamsize DescriptorOutputBuffer::xsputn(const char* s, std::streamsize n)
{
    const size_t count = static_cast<size_t>(n);
    if (count <= static_cast<size_t>(epptr() - pptr())) {
        traits_type::copy(pptr(), s, count);
        pbump(static_cast<int>(count));
        return endOfLine(s, count) ? n : 0;
    }
    // A block larger than the room left goes straight out after what is
    // held, without being copied.
    if (!flushHeld()) return 0;
    if (count < iBuffer.size()) {
        traits_type::copy(pptr(), s, count);
        pbump(static_cast<int>(count));
        return endOfLine(s, count) ? n : 0;
    }
    return writeAll(s, count) ? n : 0;
}

int DescriptorOutputBuffer::sync() { return flushHeld() ? 0 : -1; }

bool DescriptorOutputBuffer::close()
{
    if (iFd < 0) return iError == 0;
    const bool written = flushHeld();
    const int fd = iFd;
    iFd = -1;
    // close may report a write that failed late (a full disk over NFS); it
    // is not tried again after EINTR, as the descriptor is gone on Linux.
    if (::close(fd) != 0 && errno != EINTR && written) iError = errno;
    setp(nullptr, nullptr);
    return iError == 0;
}
