// Writing UTF-16 text into the host's output buffer in a code page.
#ifndef TEXTBUFFERWRITER_H
#define TEXTBUFFERWRITER_H

#include "bitstreambuffer.h"
#include "cpunicodeconverter.h"
#include "vornwstring.h"

#include <cstdint>

class TextBufferWriter {
public:
    // The working capacity of the pending text, in units.
    static constexpr int32_t DEFAULT_RESERVE = 256;

    // An unknown ccsid throws VornConversionException CP_CONV_UNKNOWN_CODEPAGE.
    TextBufferWriter(WritableBitstreamBuffer* out, int32_t ccsid, int32_t byteOrder);
    ~TextBufferWriter();
    TextBufferWriter(const TextBufferWriter&) = delete;
    TextBufferWriter& operator=(const TextBufferWriter&) = delete;

    // Converts n units and appends the bytes to the output buffer at once
    // (pending text is not flushed first). Unrepresentable units throw
    // VornConversionException CP_CONV_UNMAPPABLE_TEXT with nothing appended;
    // a refused commit or a negative n throws CP_TXTBUF_OUTPUT_ERROR /
    // CP_TXTBUF_INVALID_LENGTH.
    void appendStr(const unsigned short* units, int32_t n);
    // Flushes the pending text, then converts n units and writes the bytes
    // over those already written at byteOffset; the bytes must lie within
    // what was written
    // (CP_TXTBUF_OUTPUT_ERROR otherwise, and for a buffer that cannot be
    // overwritten).
    void writeStr(const unsigned short* units, int32_t n, int32_t byteOffset);
    // Hands the pending text to appendStr and empties it.
    void flush();
    // Writes into out from now on, keeping the converter; flush first.
    void setOutputBuffer(WritableBitstreamBuffer* out) { iOutput = out; }

    int32_t getCodepage() const { return iCcsid; }
    int32_t getByteOrder() const { return iByteOrder; }
    const CPUnicodeConverter* getConverter() const { return iConverter; }
    WritableBitstreamBuffer* getOutputBuffer() const { return iOutput; }
    // Text collected for one conversion; callers append to it and keep it
    // within the threshold, flushing first.
    VornBufferedWstring<16>& getPendingText() { return iPending; }
    int32_t getThreshold() const { return iReserve; }

private:
    int32_t convert(const unsigned short* units, int32_t n, char*& bytes);

    WritableBitstreamBuffer* iOutput;
    int32_t iCcsid;
    int32_t iByteOrder;
    CPUnicodeConverter* iConverter;
    VornBufferedWstring<16> iPending;
    int32_t iReserve;
};

#endif
