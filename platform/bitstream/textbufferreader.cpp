#include "textbufferreader.h"

#include "bitstreamthrow.h"

namespace {
const char* const FILE_NAME = "textbufferreader";
}

TextBufferReader::TextBufferReader(const BitstreamBuffer* buffer, int32_t ccsid, int32_t byteOrder,
                                   const CPUnicodeConverter* converter)
    : iOffset(0), iEnd(buffer ? buffer->getLength() : 0), iBuffer(buffer), iCcsid(ccsid), iByteOrder(byteOrder),
      iConverter(converter), iOwnedConverter(nullptr), iTrailOffset(-1), iTrailLength(0), iTrailUnit(0)
{
    if (iEnd < 0) iEnd = 0;
    for (CacheSlot& slot : iCache) slot = CacheSlot{0, -1, 0};
    if (!iConverter) iConverter = iOwnedConverter = new CPUnicodeConverter(ccsid, byteOrder);
}

TextBufferReader::~TextBufferReader() { delete iOwnedConverter; }

bool TextBufferReader::readUnit(int32_t offset, unsigned short& unit, int32_t& byteLength)
{
    if (offset < 0 || offset >= iEnd) return false;
    if (offset == iTrailOffset) {
        if (iEnd - offset < iTrailLength) return false;
        unit = iTrailUnit;
        byteLength = iTrailLength;
        return true;
    }
    int32_t available = 0;
    const void* data = iBuffer ? iBuffer->getData(&available, offset) : nullptr;
    if (!data) return false;
    if (available > iEnd - offset) available = iEnd - offset;
    int32_t codePoint = 0, length = 0;
    if (!iConverter->decodeCharacter(static_cast<const unsigned char*>(data), available, codePoint, length))
        return false;
    if (codePoint <= 0xFFFF) {
        unit = static_cast<unsigned short>(codePoint);
        byteLength = length;
        return true;
    }
    unit = static_cast<unsigned short>(0xD7C0 + (codePoint >> 10));
    unsigned short trail = static_cast<unsigned short>(0xDC00 | (codePoint & 0x3FF));
    if (length < 2) {
        // A single byte cannot be split between the two surrogates.
        byteLength = length;
        return true;
    }
    byteLength = length / 2;
    iTrailOffset = offset + byteLength;
    iTrailLength = length - byteLength;
    iTrailUnit = trail;
    return true;
}

bool TextBufferReader::getCharacter(unsigned short* unit, bool advance, int* byteLength, int32_t offset)
{
    if (offset == -1) offset = iOffset;
    unsigned short u = 0;
    int32_t length = 0;
    if (!readUnit(offset, u, length)) return false;
    if (unit) *unit = u;
    if (byteLength) *byteLength = length;
    if (advance) iOffset = offset + length;
    return true;
}

bool TextBufferReader::getCharacterCached(unsigned short* unit, int* byteLength, int32_t offset)
{
    if (offset == -1) offset = iOffset;
    if (offset < 0) return false;
    // Slot 0 when it is free or holds the offset; otherwise the first of
    // slots 1 to 9 that is free, holds the offset or ends the ascending run
    // (the oldest entry); slot 0 when none does.
    int chosen = 0;
    if (iCache[0].offset != -1 && iCache[0].offset != offset) {
        for (int i = 1; i < 10; ++i) {
            if (iCache[i].offset == -1 || iCache[i].offset == offset || iCache[i].offset <= iCache[i - 1].offset) {
                chosen = i;
                break;
            }
        }
    }
    CacheSlot& slot = iCache[chosen];
    // A character cached before a spawn may lie beyond the end now in force:
    // it must then be refused, as a fresh read would be. A first surrogate is
    // always read again: that checks its whole character against the end and
    // makes its second half the one read next.
    bool hit = slot.offset == offset && slot.byteLength <= iEnd - offset && (slot.unit & 0xFC00) != 0xD800;
    if (!hit) {
        if (getCharacter(&slot.unit, false, &slot.byteLength, offset)) {
            slot.offset = offset;
        } else {
            slot.offset = -1;
            return false;
        }
    }
    if (unit) *unit = slot.unit;
    if (byteLength) *byteLength = slot.byteLength;
    return true;
}

bool TextBufferReader::getPWFString(VornWstring& out, int32_t start, int32_t end, bool stopAtNull)
{
    if (start == -1) start = iOffset;
    if (start < 0 || end < start || end > iEnd) return false;
    VornWstring text;
    if (end > start) {
        int32_t available = 0;
        const void* data = iBuffer ? iBuffer->getData(&available, start) : nullptr;
        if (!data || available < end - start) return false;
        iConverter->toUnicodeAppend(text, static_cast<const unsigned char*>(data), end - start);
        if (stopAtNull) {
            unsigned int nul = text.find(static_cast<unsigned short>(0));
            if (nul != VornWstring::npos) text.eraseInternal(nul, VornWstring::npos);
        }
    }
    out = text;
    iOffset = end;
    return true;
}

PWFData TextBufferReader::getString(int32_t start, int32_t end, bool stopAtNull)
{
    VornWstring text;
    if (!getPWFString(text, start, end, stopAtNull))
        bitstreamThrow<VornRecoverableException>(FILE_NAME, __LINE__, "TextBufferReader::getString",
                                                 CP_TXTBUF_INPUT_DATA_TOO_SHORT, "RUR Text Buffer Input Data Too Short",
                                                 start, end, iEnd);
    return PWFData(text, LT_STRING);
}

bool TextBufferReader::readSection(std::vector<unsigned short>& units, int32_t count, int32_t& offset)
{
    if (offset < 0 || offset > iEnd) return false;
    // Every character takes at least one byte.
    if (count > iEnd - offset) return false;
    if (count >= 0) units.reserve(static_cast<size_t>(count));
    int32_t position = offset;
    for (int32_t i = 0; count < 0 || i < count; ++i) {
        unsigned short unit = 0;
        int32_t length = 0;
        if (!readUnit(position, unit, length)) return false;
        position += length;
        if (count < 0 && unit == 0) break;
        units.push_back(unit);
    }
    offset = position;
    return true;
}

bool TextBufferReader::getPWFStringSection(VornWstring& out, int32_t count, bool stopAtNull, int32_t offset)
{
    if (offset == -1) offset = iOffset;
    std::vector<unsigned short> units;
    if (!readSection(units, count, offset)) return false;
    size_t n = units.size();
    if (stopAtNull)
        for (size_t i = 0; i < n; ++i)
            if (units[i] == 0) n = i;
    out.assignInternal(units.data(), static_cast<unsigned int>(n), 0);
    iOffset = offset;
    return true;
}

bool TextBufferReader::getStringSection(PWFData& out, int32_t count, bool stopAtNull, int32_t offset)
{
    VornWstring text;
    if (!getPWFStringSection(text, count, stopAtNull, offset)) return false;
    out = PWFData(text, LT_STRING);
    return true;
}

bool TextBufferReader::moveOffsetChars(int32_t n)
{
    // Every character takes at least one byte.
    if (n < 0 || iOffset < 0 || n > iEnd - iOffset) return false;
    int32_t offset = iOffset;
    for (int32_t i = 0; i < n; ++i) {
        unsigned short unit = 0;
        int32_t length = 0;
        if (!readUnit(offset, unit, length)) return false;
        offset += length;
    }
    iOffset = offset;
    return true;
}

void SpawnableTextBufferReader::spawnTextBufferReader(int32_t n)
{
    iSpawnedEnds.push_back(iEnd);
    int64_t end = static_cast<int64_t>(iOffset) + (n > 0 ? n : 0);
    if (end > iEnd) end = iEnd;
    if (end < 0) end = 0;
    iEnd = static_cast<int32_t>(end);
}

bool SpawnableTextBufferReader::unspawnTextBufferReader()
{
    if (iSpawnedEnds.empty()) return false;
    iEnd = iSpawnedEnds.back();
    iSpawnedEnds.pop_back();
    return true;
}
