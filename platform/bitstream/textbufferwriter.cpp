/*
 * Converts UTF-16 text to a code page and puts the bytes into a host output buffer, either
 * appended at the end or written over earlier bytes. Callers can collect small pieces in a pending
 * string, which flush passes to appendStr as one conversion. appendStr does not look at the
 * pending text, so a caller that mixes the two must flush first to keep the output in order;
 * writeStr flushes on its own. The writer deletes its converter but not the output buffer.
 */
#include "textbufferwriter.h"

#include "bitstreamthrow.h"

#include <cstring>
#include <vector>

namespace {
const char* const FILE_NAME = "textbufferwriter";
const int32_t UTF8_CCSID = 1208;
}

TextBufferWriter::TextBufferWriter(WritableBitstreamBuffer* out, int32_t ccsid, int32_t byteOrder)
    : iOutput(out), iCcsid(ccsid), iByteOrder(byteOrder), iConverter(new CPUnicodeConverter(ccsid, byteOrder)),
      iReserve(DEFAULT_RESERVE)
{
    try {
        iPending.reserve(static_cast<unsigned int>(iReserve));
    } catch (...) {
        // No destructor runs for a writer that was not made.
        delete iConverter;
        throw;
    }
}

// Pending text is not flushed here: what the caller has not flushed by now is dropped with the
// writer.
TextBufferWriter::~TextBufferWriter() { delete iConverter; }

// The largest byte count n units can take, shift bytes included, checked to
// fit 32 bits.
static int32_t byteCapacity(const CPUnicodeConverter* converter, const unsigned short* units, int32_t n,
                            const char* function)
{
    int64_t capacity = converter->getMaxBytesForString(n);
    if (n < 0 || (n > 0 && !units) || capacity > INT32_MAX)
        bitstreamThrow<VornConversionException>(FILE_NAME, __LINE__, function, CP_TXTBUF_INVALID_LENGTH,
                                                "RUR Text Buffer Invalid Length", n);
    return static_cast<int32_t>(capacity);
}

void TextBufferWriter::appendStr(const unsigned short* units, int32_t n)
{
    int32_t capacity = byteCapacity(iConverter, units, n, "TextBufferWriter::appendStr");
    if (n == 0) return;
    // reserve is asked for the worst case, and commit reports the bytes really used. A throw from
    // the converter in between skips the commit.
    void* room = iOutput ? iOutput->reserve(capacity) : nullptr;
    if (!room)
        bitstreamThrow<VornConversionException>(FILE_NAME, __LINE__, "TextBufferWriter::appendStr",
                                                CP_TXTBUF_OUTPUT_ERROR, "RUR Text Buffer Output Error", capacity);
    int32_t written = 0;
    if (iCcsid == UTF8_CCSID) {
        // UTF-8 text is mostly ASCII, whose bytes are its units: copied
        // here, and the conversion runs only for text that holds more.
        char* bytes = static_cast<char*>(room);
        for (; written + 4 <= n; written += 4) {
            uint64_t four;
            std::memcpy(&four, units + written, sizeof four);
            // A unit of 0x80 or more sets a bit under the mask in whichever of the four lanes it
            // sits, so the test does not depend on the machine's byte order.
            if (four & 0xFF80FF80FF80FF80ULL) break;
            bytes[written] = static_cast<char>(units[written]);
            bytes[written + 1] = static_cast<char>(units[written + 1]);
            bytes[written + 2] = static_cast<char>(units[written + 2]);
            bytes[written + 3] = static_cast<char>(units[written + 3]);
        }
        while (written < n && units[written] < 0x80) {
            bytes[written] = static_cast<char>(units[written]);
            ++written;
        }
    }
    // For "abcdé" the loops stop with written at 4 of 5, and the converter starts again from unit
    // 0 over the copied bytes. For other code pages written is still 0 here.
    if (written != n) written = iConverter->fromUnicodeToLocal(static_cast<char*>(room), capacity, units, n);
    if (!iOutput->commit(written))
        bitstreamThrow<VornConversionException>(FILE_NAME, __LINE__, "TextBufferWriter::appendStr",
                                                CP_TXTBUF_OUTPUT_ERROR, "RUR Text Buffer Output Error", written);
}

void TextBufferWriter::writeStr(const unsigned short* units, int32_t n, int32_t byteOffset)
{
    int32_t capacity = byteCapacity(iConverter, units, n, "TextBufferWriter::writeStr");
    // The bytes to overwrite may still be pending text (a length placeholder
    // written just before): they must be in the buffer first.
    flush();
    std::vector<char> bytes(static_cast<size_t>(capacity) + 1);
    int32_t written = n == 0 ? 0 : iConverter->fromUnicodeToLocal(bytes.data(), capacity, units, n);
    WritableBitstreamBuffer* target = iOutput;
    int32_t length = iOutput ? iOutput->getLength() : 0;
    // The subtraction is reached only once byteOffset lies in 0..length, so it cannot overflow as
    // a sum could. With length 10 and offset 8, two bytes fit; three are refused before a byte is
    // changed.
    if (!target || byteOffset < 0 || byteOffset > length || written > length - byteOffset)
        bitstreamThrow<VornConversionException>(FILE_NAME, __LINE__, "TextBufferWriter::writeStr",
                                                CP_TXTBUF_OUTPUT_ERROR, "RUR Text Buffer Output Error", byteOffset,
                                                written, length);
    // Byte by byte: the buffer's storage need not be contiguous.
    for (int32_t i = 0; i < written; ++i) {
        void* p = target->getWritableData(byteOffset + i);
        if (!p)
            bitstreamThrow<VornConversionException>(FILE_NAME, __LINE__, "TextBufferWriter::writeStr",
                                                    CP_TXTBUF_OUTPUT_ERROR, "RUR Text Buffer Output Error",
                                                    byteOffset + i, written, length);
        *static_cast<char*>(p) = bytes[static_cast<size_t>(i)];
    }
}

void TextBufferWriter::flush()
{
    if (iPending.length() == 0) return;
    // If appendStr throws, the erase below is not reached and the text stays pending.
    appendStr(iPending.c_str(), static_cast<int32_t>(iPending.length()));
    iPending.eraseInternal(0, 0xFFFFFFFF);
    iPending.reserve(static_cast<unsigned int>(iReserve));
}
