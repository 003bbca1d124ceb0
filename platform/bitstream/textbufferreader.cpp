#include "textbufferreader.h"

#include "bitstreamthrow.h"

namespace {
const char* const FILE_NAME = "textbufferreader";

// The most elements a lent workspace keeps room for once its reader is gone:
// runs are a few hundred bytes, so only an odd input (a run that found no
// character, one long section) grows past it, and that room is not kept.
const size_t KEPT_ROOM = 1 << 16;

template <class T>
void dropLargeRoom(std::vector<T>& v)
{
    if (v.capacity() > KEPT_ROOM) std::vector<T>().swap(v);
}
}  // namespace

TextBufferReader::TextBufferReader(const BitstreamBuffer* buffer, int32_t ccsid, int32_t byteOrder,
                                   const CPUnicodeConverter* converter, Workspace* workspace)
    : iOffset(0), iEnd(buffer ? buffer->getLength() : 0), iBuffer(buffer), iBytes(nullptr), iAvailable(0),
      iCcsid(ccsid), iByteOrder(byteOrder), iConverter(converter), iOwnedConverter(nullptr), iRunStart(0), iRunEnd(0),
      iRunStop(CPUnicodeConverter::DecodedRun::COMPLETE), iWork(workspace ? *workspace : iOwnWorkspace),
      iShiftKnownAt(-1), iShiftKnownOut(false)
{
    if (iEnd < 0) iEnd = 0;
    takeBytes();
    for (CacheSlot& slot : iCache) slot = CacheSlot{0, -1, 0};
    // A lent workspace keeps its room, never what an earlier reader read.
    iWork.runUnits.clear();
    iWork.runIndex.clear();
    iWork.section.clear();
    if (!iConverter) iConverter = iOwnedConverter = new CPUnicodeConverter(ccsid, byteOrder);
}

TextBufferReader::~TextBufferReader()
{
    if (&iWork != &iOwnWorkspace) dropLargeRooms(iWork);
    delete iOwnedConverter;
}

// A lent workspace keeps room enough for ordinary messages, not the room a
// very large one grew.
void TextBufferReader::dropLargeRooms(Workspace& work)
{
    dropLargeRoom(work.runUnits);
    dropLargeRoom(work.runIndex);
    dropLargeRoom(work.decoded.units);
    dropLargeRoom(work.decoded.offsets);
    dropLargeRoom(work.section);
}

void TextBufferReader::reset(const BitstreamBuffer* buffer)
{
    if (&iWork != &iOwnWorkspace) dropLargeRooms(iWork);
    iWork.runUnits.clear();
    iWork.runIndex.clear();
    iWork.section.clear();
    iSecondSurrogates.clear();
    iOffset = 0;
    iEnd = buffer ? buffer->getLength() : 0;
    if (iEnd < 0) iEnd = 0;
    iBuffer = buffer;
    takeBytes();
    for (CacheSlot& slot : iCache) slot = CacheSlot{0, -1, 0};
    iRunStart = 0;
    iRunEnd = 0;
    iRunStop = CPUnicodeConverter::DecodedRun::COMPLETE;
    iShiftKnownAt = -1;
    iShiftKnownOut = false;
}

void TextBufferReader::takeBytes()
{
    int32_t available = 0;
    iBytes = iBuffer ? static_cast<const unsigned char*>(iBuffer->getData(&available, 0)) : nullptr;
    iAvailable = iBytes && available > 0 ? available : 0;
    if (!iAvailable) iBytes = nullptr;
}

bool TextBufferReader::shiftedOutAt(int32_t offset)
{
    int32_t available = 0;
    const unsigned char* all = iBuffer ? static_cast<const unsigned char*>(iBuffer->getData(&available, 0)) : nullptr;
    if (!all || offset <= 0) return false;
    if (offset > available) offset = available;
    // The last shift byte before offset decides; the scan stops at the
    // offset worked out last when that lies before, as it does while
    // reading moves forward.
    int32_t from = 0;
    bool out = false;
    if (iShiftKnownAt >= 0 && iShiftKnownAt <= offset) {
        from = iShiftKnownAt;
        out = iShiftKnownOut;
    }
    for (int32_t i = offset - 1; i >= from; --i) {
        if (all[i] == CPUnicodeConverter::SHIFT_OUT || all[i] == CPUnicodeConverter::SHIFT_IN) {
            out = all[i] == CPUnicodeConverter::SHIFT_OUT;
            break;
        }
    }
    iShiftKnownAt = offset;
    iShiftKnownOut = out;
    return out;
}

void TextBufferReader::decodeFrom(int32_t offset)
{
    static const int32_t RUN_BYTES = 256;
    int32_t available = 0;
    const void* data = iBuffer ? iBuffer->getData(&available, offset) : nullptr;
    iRunStart = offset;
    iRunEnd = offset;
    iRunStop = CPUnicodeConverter::DecodedRun::COMPLETE;
    iWork.runUnits.clear();
    iWork.runIndex.clear();
    if (!data || available <= 0) return;
    // The run is decoded against the whole input, not the spawned end: a
    // character is checked against the end in force when it is read.
    bool shifted = iConverter->isStatefulEbcdic() && shiftedOutAt(offset);
    int32_t bytes = available < RUN_BYTES ? available : RUN_BYTES;
    CPUnicodeConverter::DecodedRun& decoded = iWork.decoded;
    for (;;) {
        bool final = bytes == available;
        iConverter->decodeRun(static_cast<const unsigned char*>(data), bytes, shifted, final, decoded);
        if (final || decoded.stop != CPUnicodeConverter::DecodedRun::COMPLETE || !decoded.units.empty()) break;
        // Nothing but a character left out: take more bytes.
        bytes = bytes > available / 2 ? available : bytes * 2;
    }
    const int32_t end = decoded.end;
    iRunEnd = offset + end;
    iRunStop = decoded.stop;
    iWork.runIndex.assign(static_cast<size_t>(end), -1);
    const size_t n = decoded.units.size();
    // At most one unit per decoded unit: room for all at once.
    iWork.runUnits.reserve(n);
    for (size_t i = 0; i < n;) {
        // The units of one character share its offset; its bytes run to the
        // next character's (the first character's from where the run starts).
        size_t j = i;
        while (j < n && decoded.offsets[j] == decoded.offsets[i]) ++j;
        int32_t first = i == 0 ? 0 : decoded.offsets[i];
        int32_t last = j < n ? decoded.offsets[j] : end;
        int32_t length = last - first;
        int32_t count = static_cast<int32_t>(j - i);
        // Several units split the bytes between them (a surrogate pair: half
        // each); a character too short for that keeps them all in its first.
        int32_t share = count > 1 && length >= count ? length / count : length;
        if (share <= 0) {
            i = j;
            continue;
        }
        for (int32_t k = 0; k < count; ++k) {
            int32_t start = first + k * share;
            int32_t size = k == count - 1 ? last - start : share;
            if (size <= 0) break;
            Unit unit{decoded.units[i + static_cast<size_t>(k)], size, offset + last};
            iWork.runIndex[static_cast<size_t>(start)] = static_cast<int32_t>(iWork.runUnits.size());
            iWork.runUnits.push_back(unit);
            if (k > 0) iSecondSurrogates[offset + start] = unit;
        }
        i = j;
    }
}

const TextBufferReader::Unit* TextBufferReader::unitAt(int32_t offset)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (offset >= iRunStart && offset < iRunEnd) {
            int32_t index = iWork.runIndex[static_cast<size_t>(offset - iRunStart)];
            if (index >= 0) return &iWork.runUnits[static_cast<size_t>(index)];
        }
        auto later = iSecondSurrogates.find(offset);
        if (later != iSecondSurrogates.end()) return &later->second;
        if (offset == iRunEnd && iRunStop != CPUnicodeConverter::DecodedRun::COMPLETE) {
            if (iRunStop == CPUnicodeConverter::DecodedRun::TRUNCATED) return nullptr;
            bitstreamThrow<VornConversionException>(FILE_NAME, __LINE__, "TextBufferReader::getCharacter",
                                                    CP_CONV_INVALID_BYTES, "Invalid data for code page", iCcsid,
                                                    offset);
        }
        if (attempt == 0) decodeFrom(offset);
    }
    return nullptr;
}

bool TextBufferReader::readUnit(int32_t offset, unsigned short& unit, int32_t& byteLength)
{
    if (offset < 0 || offset >= iEnd) return false;
    int32_t available = 0;
    const void* data = iBuffer ? iBuffer->getData(&available, offset) : nullptr;
    if (!data) return false;
    const Unit* found = unitAt(offset);
    // The whole character must lie before the end in force.
    if (!found || found->characterEnd > iEnd) return false;
    unit = found->unit;
    byteLength = found->length;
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
        iConverter->toUnicodeAppend(text, static_cast<const unsigned char*>(data), end - start,
                                    iConverter->isStatefulEbcdic() && shiftedOutAt(start));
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
    std::vector<unsigned short>& units = iWork.section;
    units.clear();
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
