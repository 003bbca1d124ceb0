// The Lumo parse engine's one way of taking data out of the bitstream: fixed
// lengths as bytes or text, delimited fields up to the next markup in force,
// tags, look-ahead tests, and sub-buffers of known length.
#ifndef NXDSCANNER_H
#define NXDSCANNER_H

#include "markupstring.h"
#include "nxdterminatingmarkupmatcher.h"
#include "pwfdata.h"
#include "vornlog.h"
#include "vornwstring.h"

#include <cstdint>
#include <vector>

class NXDHexMnemonicConverter;
class SpawnableTextBufferReader;

class NXDScanner : public VornOwnedLogSource {
public:
    // The reader, matcher and hexadecimal converter belong to the parser and
    // must outlive the scanner; the scanner's position is the reader's
    // offset, and the markup in force is the matcher's.
    NXDScanner(const VornNamedLogSource* owner, SpawnableTextBufferReader* reader,
               NXDTerminatingMarkupMatcher* matcher, NXDHexMnemonicConverter* hexConverter);
    NXDScanner(const NXDScanner&) = delete;
    NXDScanner& operator=(const NXDScanner&) = delete;

    // Every read below fails with 0xC0001532 "Not enough data in bitstream"
    // (position unchanged) when the reader's end (of the data or of the
    // innermost sub-buffer) comes first, and for a negative length.

    // The next n bytes as a binary value (its own copy); the position moves
    // past them.
    void extractFixedLengthData(int32_t n, PWFData& out) const;
    // The next n bytes (inBytes) or n characters converted to text; the
    // position moves past them. In characters, a position at the end fails
    // even for n = 0.
    void extractFixedLengthData(int32_t n, VornWstring& out, bool inBytes) const;
    // The next n bytes as a binary value, then whether markup starts right
    // after them: `id` receives its level and meaning (and the position
    // moves past it), {-1, NO_MEANING} when none starts there, or
    // END_OF_BITSTREAM at the end of the data.
    void extractDelimitedData(int32_t n, PWFData& out, MarkupIdentifier& id) const;
    // The text (bytes) up to the next markup in force and that markup; the
    // position moves past it. See NXDTerminatingMarkupMatcher::identifyMarkup.
    void extractDelimitedData(markup& result) const;
    // The same with the text as a span, valid until the matcher's next
    // recognition.
    void extractDelimitedData(markupSpan& result) const;
    void extractDelimitedData(binaryMarkup& result) const;
    // The raw bytes of the field up to the next markup (escape characters
    // and all) and that markup; the position moves past the markup. With no
    // text before the markup `out` is left as it was.
    void extractUnresolvedDelimitedData(PWFData& out, MarkupIdentifier& id) const;

    // Whether the data at startOffset (-1: the position) equals the text
    // (the markup, text or hexadecimal). Never fails for missing data. On a
    // match with moveOffset the position moves past it; otherwise it stays.
    // An empty text matches anywhere.
    bool bitStreamMatchesData(const VornWstring& data, int32_t startOffset, bool moveOffset) const;
    bool bitStreamMatchesData(const MarkupString& markupText, int32_t startOffset, bool moveOffset) const;

    // The tag before the next tag-data separator: read up to the next markup
    // with the separator added at the matcher's current level (and removed
    // again, whatever happens). When the separator ends the text, the tag is
    // that text and the position stays past the separator; otherwise the tag
    // is empty and the position unchanged.
    void extractVariableLengthTag(const MarkupString& tagDataSeparator, VornWstring& tag);
    // A tag of n bytes: their text when no markup in force lies within them
    // (the position moves past them); otherwise, or when fewer than n bytes
    // remain, an empty tag and the position unchanged.
    void extractFixedLengthTag(const int32_t n, VornWstring& tag);

    // Opens a sub-buffer of the next n bytes: the reader ends there and the
    // matcher hides the markup in force. n beyond the data left, or
    // negative, fails with 0xC0001532 and opens nothing. Null arguments mean
    // the scanner's own reader and matcher.
    void spawnBuffer(SpawnableTextBufferReader* reader, NXDTerminatingMarkupMatcher* matcher, int32_t n);
    // Closes the innermost sub-buffer: the reader, then the matcher.
    void unspawnBuffer(SpawnableTextBufferReader* reader, NXDTerminatingMarkupMatcher* matcher);

    SpawnableTextBufferReader* getReader() const { return iReader; }
    NXDTerminatingMarkupMatcher* getMatcher() const { return iMatcher; }

private:
    [[noreturn]] void notEnoughData(const char* function) const;
    // The readable bytes from offset on; null when there are none.
    const unsigned char* bytesAt(int32_t offset, int32_t& available) const;
    void traceTagFailure(const char* function, bool textRead) const;

    SpawnableTextBufferReader* iReader;
    NXDTerminatingMarkupMatcher* iMatcher;
    NXDHexMnemonicConverter* iHexConverter;
};

#endif
