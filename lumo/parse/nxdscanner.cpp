/*
 * Takes bytes, text, fields and tags from the bitstream through one shared cursor, the reader's
 * iOffset, which the matcher moves as well when it recognises markup. Reads of known length are
 * checked against the reader's end, while delimited reads leave the search and the move to the
 * matcher. The tag reads and the match tests put the offset back when they find nothing, so a
 * caller can try another interpretation at the same place. Sub-buffers nest, with reader and
 * matcher opened and closed together, except that a fixed-length tag limits the reader alone.
 */
#include "nxdscanner.h"

#include "cpunicodeconverter.h"
#include "nxdhexmnemonicconverter.h"
#include "textbufferreader.h"
#include "vornexception.h"
#include "vornmessages.h"
#include "vornthrow.h"

#include <algorithm>
#include <cstring>

NXDScanner::NXDScanner(const VornNamedLogSource* owner, SpawnableTextBufferReader* reader,
                       NXDTerminatingMarkupMatcher* matcher, NXDHexMnemonicConverter* hexConverter)
    : VornOwnedLogSource(owner), iReader(reader), iMatcher(matcher), iHexConverter(hexConverter)
{
}

void NXDScanner::notEnoughData(const char* function) const
{
    VORN_THROW(VornParserException, this, function, CP_LUMO_NOT_ENOUGH_DATA_ERROR, "Not enough data in bitstream");
}

// The count stops at whichever comes first, the bytes held in the buffer or the reader's end. With
// 100 bytes in the buffer, an end of 60 and an offset of 50, available is 10. On a null return it
// is 0, which also covers an offset exactly at the end.
const unsigned char* NXDScanner::bytesAt(int32_t offset, int32_t& available) const
{
    available = 0;
    const int32_t end = iReader->getEndOffset();
    int32_t inBuffer = 0;
    const unsigned char* data = iReader->getBytes(inBuffer);
    if (!data || offset < 0 || offset >= end || offset >= inBuffer) return nullptr;
    available = std::min(inBuffer - offset, end - offset);
    return data + offset;
}

void NXDScanner::extractFixedLengthData(int32_t n, PWFData& out) const
{
    static const char* const function = "NXDScanner::extractFixedLengthData";
    const int32_t offset = iReader->iOffset;
    const int32_t end = iReader->getEndOffset();
    // The offset is checked against the end before the subtraction, and n is compared with what
    // remains rather than added to the offset, so a huge n cannot overflow.
    if (n < 0 || offset < 0 || offset > end || end - offset < n) notEnoughData(function);
    // Zero bytes are valid even at the very end of the data, where bytesAt returns null and the
    // read below would fail.
    if (n == 0) {
        out = PWFData(static_cast<const unsigned char*>(nullptr), 0, LT_BINARY, OWN_COPY);
        return;
    }
    int32_t available = 0;
    const unsigned char* data = bytesAt(offset, available);
    if (!data || available < n) notEnoughData(function);
    // The value is built before the offset moves, so a failure while copying leaves the position
    // where it was.
    out = PWFData(data, n, LT_BINARY, OWN_COPY);
    iReader->iOffset = offset + n;
}

void NXDScanner::extractFixedLengthData(int32_t n, VornWstring& out, bool inBytes) const
{
    static const char* const function = "NXDScanner::extractFixedLengthData(text)";
    const int32_t offset = iReader->iOffset;
    const int32_t end = iReader->getEndOffset();
    if (n < 0 || offset < 0) notEnoughData(function);
    if (inBytes) {
        if (offset > end || end - offset < n || !iReader->getPWFString(out, offset, offset + n, false))
            notEnoughData(function);
    } else {
        // A negative count would make the reader read up to a null
        // character; it was refused above.
        if (offset >= end || !iReader->getPWFStringSection(out, n, false, offset)) notEnoughData(function);
        // A count that ends between the two halves of a character outside
        // the basic plane would leave half of it in each value, and neither
        // could be written again: the length does not fit the data.
        const unsigned int got = out.length();
        // 0xD800 to 0xDBFF is the first half of a surrogate pair. Reading one character from
        // U+1F600 gives 0xD83D with 0xDE00 still to come, which is refused; a first half with no
        // second half after it is let through.
        if (got > 0 && out.c_str()[got - 1] >= 0xD800 && out.c_str()[got - 1] <= 0xDBFF) {
            // The look-ahead for the second half moves the reader, so the offset after the value
            // is saved here and put back before the outcome is used.
            const int32_t after = iReader->iOffset;
            VornWstring next;
            const bool split = after < end && iReader->getPWFStringSection(next, 1, false, after) &&
                               next.length() == 1 && next.c_str()[0] >= 0xDC00 && next.c_str()[0] <= 0xDFFF;
            iReader->iOffset = after;
            if (split)
                VORN_THROW(VornParserException, this, function, CP_LUMO_INVALID_LEN_ERROR,
                           "Invalid Length associated with element");
        }
    }
}

void NXDScanner::extractDelimitedData(int32_t n, PWFData& out, MarkupIdentifier& id) const
{
    extractFixedLengthData(n, out);
    markup after;
    // The true asks for markup at the current position alone, where the other delimited reads pass
    // false to search forward for it.
    iMatcher->identifyMarkup(after, true, -1);
    id = after;
}

void NXDScanner::extractDelimitedData(markup& result) const
{
    iMatcher->identifyMarkup(result, false, -1);
}

void NXDScanner::extractDelimitedData(markupSpan& result) const
{
    iMatcher->identifyMarkup(result, false, -1);
}

void NXDScanner::extractDelimitedData(binaryMarkup& result) const
{
    iMatcher->identifyMarkup(result, false, -1);
}

void NXDScanner::extractUnresolvedDelimitedData(PWFData& out, MarkupIdentifier& id) const
{
    static const char* const function = "NXDScanner::extractUnresolvedDelimitedData";
    const int32_t start = iReader->iOffset;
    markup field;
    iMatcher->identifyMarkup(field, false, -1);
    // Set before the early return, so the caller learns which markup was met even when the field
    // is empty.
    id = field;
    if (field.text.length() == 0) return;
    // The raw field is every byte from the start up to the markup (or to the
    // end of the data), escape characters included: taken straight from the
    // input rather than counted again character by character.
    const int32_t after = iReader->iOffset;
    const int32_t markupStart = iMatcher->getMarkupStartOffset();
    // A negative markup start means that no markup ended the field, so it runs to where the
    // matcher stopped. With a start of 10, markup at 15 and the position after it at 17, the raw
    // field is the 5 bytes from 10 to 14.
    const int32_t fieldEnd = markupStart >= 0 ? markupStart : after;
    int32_t available = 0;
    const unsigned char* data = bytesAt(start, available);
    if (!data || fieldEnd < start || fieldEnd - start > available) notEnoughData(function);
    out = PWFData(data, fieldEnd - start, LT_BINARY, OWN_COPY);
    iReader->iOffset = after;
}

bool NXDScanner::bitStreamMatchesData(const VornWstring& data, int32_t startOffset, bool moveOffset) const
{
    static const char* const function = "NXDScanner::bitStreamMatchesData";
    const int32_t entry = iReader->iOffset;
    const int32_t offset = startOffset == -1 ? entry : startOffset;
    if (offset < 0) return false;
    const unsigned int n = data.length();
    const unsigned short* expected = data.c_str();
    // The data read is kept only for the trace record of a mismatch.
    const bool tracing = VornLog::isActive(VornLog::Trace);
    if (!tracing) {
        // Tag tests run for every candidate member: the matcher compares
        // straight from its decoding tables.
        const int32_t after = iMatcher->matchUnits(expected, n, offset);
        // A negative result is a mismatch. The offset is written in both cases, so the reader ends
        // either just past the text or where it was on entry, whatever startOffset was.
        iReader->iOffset = after >= 0 && moveOffset ? after : entry;
        return after >= 0;
    }
    std::vector<unsigned short> read;
    bool same = true;
    int32_t position = offset;
    for (unsigned int i = 0; i < n; ++i) {
        unsigned short unit = 0;
        int width = 0;
        // Running out of data counts as a mismatch and returns at once, without a trace record.
        if (!iReader->getCharacterCached(&unit, &width, position)) {
            iReader->iOffset = entry;
            return false;
        }
        position += width;
        // After a difference the loop reads on to the full length of the expected text, so that
        // the trace record shows all the data found there.
        if (unit != expected[i]) {
            same = false;
            if (!tracing) break;
        }
        if (tracing) read.push_back(unit);
    }
    if (same) {
        iReader->iOffset = moveOffset ? position : entry;
        return true;
    }
    iReader->iOffset = entry;
    if (tracing)
        VornLog::FastTraceItem(this, function, true)
            << "Bitstream data did not match. Bitstream data was "
            << VornWstring().assignInternal(read.data(), static_cast<unsigned int>(read.size()), 0)
            << VornLog::FastItem::end;
    return false;
}

bool NXDScanner::bitStreamMatchesData(const MarkupString& markupText, int32_t startOffset, bool moveOffset) const
{
    static const char* const function = "NXDScanner::bitStreamMatchesData(markup)";
    // Markup without hexadecimal values is compared as decoded characters. The rest of this method
    // compares raw bytes, because a hexadecimal value stands for bytes whatever the code page.
    if (!markupText.containsHexValue()) return bitStreamMatchesData(markupText.getValue(), startOffset, moveOffset);
    const VornWstring& text = markupText.getValue();
    // The extra byte keeps the buffer non-empty, so bytes.data() can be written through even when
    // the maximum is 0.
    std::vector<unsigned char> bytes(static_cast<size_t>(iHexConverter->getMaxMarkupBytes(text)) + 1);
    const int32_t count = text.length() ? iHexConverter->convertMarkupStringToHex(text, bytes.data()) : 0;
    const int32_t offset = startOffset == -1 ? iReader->iOffset : startOffset;
    const int32_t end = iReader->getEndOffset();
    // A count of 0 needs no bytes and so matches at the end of the data too, which is why the byte
    // comparison below is skipped for it.
    bool same = offset >= 0 && offset <= end && end - offset >= count;
    if (same && count > 0) {
        int32_t available = 0;
        const unsigned char* data = bytesAt(offset, available);
        same = data && available >= count && std::memcmp(data, bytes.data(), static_cast<size_t>(count)) == 0;
    }
    // This path writes the offset on a match with moveOffset and nowhere else, so a mismatch has
    // nothing to restore.
    if (same) {
        if (moveOffset) iReader->iOffset = offset + count;
        return true;
    }
    if (VornLog::isActive(VornLog::Trace))
        VornLog::FastTraceItem(this, function, true)
            << "Bitstream data did not match. Offset was " << offset << VornLog::FastItem::end;
    return false;
}

void NXDScanner::traceTagFailure(const char* function, bool textRead) const
{
    if (!VornLog::isActive(VornLog::Trace)) return;
    VornLog::FastTraceItem(this, function, true)
        << (textRead ? "Error: Remaining data in this structure does not begin with a well-formed tag"
                     : "Terminating markup found instead of tag. This structure will be closed")
        << VornLog::FastItem::end;
}

void NXDScanner::extractVariableLengthTag(const MarkupString& tagDataSeparator, VornWstring& tag)
{
    static const char* const function = "NXDScanner::extractVariableLengthTag";
    const int32_t start = iReader->iOffset;
    iMatcher->addTerminatingMarkup(tagDataSeparator, TAG_DATA_SEPARATOR);
    // The separator is in force only for this read, whatever ends it.
    struct RemoveSeparator {
        NXDTerminatingMarkupMatcher* matcher;
        ~RemoveSeparator() { matcher->removeLastMarkup(); }
    } removeSeparator{iMatcher};
    markup read;
    iMatcher->identifyMarkup(read, false, -1);
    // With ':' as separator, "AB:12" gives the tag "AB" and leaves the position at "12". A
    // separator right at the start gives an empty tag but still moves the position past it.
    if (read.meaning == TAG_DATA_SEPARATOR) {
        tag = read.text;
        return;
    }
    // Reaching the end of the data, or finding no markup, is not traced; other markup in place of
    // the separator is.
    if (read.meaning != END_OF_BITSTREAM && read.meaning != NO_MEANING) traceTagFailure(function, read.text.length() > 0);
    iReader->iOffset = start;
    tag.clear();
}

void NXDScanner::extractFixedLengthTag(const int32_t n, VornWstring& tag)
{
    static const char* const function = "NXDScanner::extractFixedLengthTag";
    const int32_t start = iReader->iOffset;
    const int32_t end = iReader->getEndOffset();
    // A tag shorter than its length is no tag.
    if (n < 0 || start < 0 || start > end || end - start < n) {
        tag.clear();
        return;
    }
    // Only the reader is limited: all markup in force is still recognised
    // inside the tag's bytes.
    iReader->spawnTextBufferReader(n);
    // Closes the limit on each way out, exceptions included; otherwise later reads would still end
    // after the tag's bytes.
    struct Unspawn {
        SpawnableTextBufferReader* reader;
        ~Unspawn() { reader->unspawnTextBufferReader(); }
    } unspawn{iReader};
    markup read;
    iMatcher->identifyMarkup(read, false, -1);
    if (read.meaning == END_OF_BITSTREAM) {
        tag = read.text;
        return;
    }
    traceTagFailure(function, read.text.length() > 0);
    iReader->iOffset = start;
    tag.clear();
}

void NXDScanner::spawnBuffer(SpawnableTextBufferReader* reader, NXDTerminatingMarkupMatcher* matcher, int32_t n)
{
    static const char* const function = "NXDScanner::spawnBuffer";
    if (!reader) reader = iReader;
    if (!matcher) matcher = iMatcher;
    const int32_t offset = reader->iOffset;
    const int32_t end = reader->getEndOffset();
    // Checked before anything is opened, so a refused length leaves no sub-buffer to close.
    if (n < 0 || offset < 0 || offset > end || end - offset < n) notEnoughData(function);
    reader->spawnTextBufferReader(n);
    // Reader and matcher must stay at the same depth. If the matcher cannot open its level, the
    // reader's is closed again before the exception goes on, since the caller will not call
    // unspawnBuffer for a failed open.
    try {
        matcher->spawnTerminatingMarkupMatcher();
    } catch (...) {
        reader->unspawnTextBufferReader();
        throw;
    }
}

// Must be given the same reader and matcher as the matching spawnBuffer, with null again standing
// for the scanner's own; a different pair would close the wrong level.
void NXDScanner::unspawnBuffer(SpawnableTextBufferReader* reader, NXDTerminatingMarkupMatcher* matcher)
{
    if (!reader) reader = iReader;
    if (!matcher) matcher = iMatcher;
    reader->unspawnTextBufferReader();
    matcher->unspawnTerminatingMarkupMatcher();
}
