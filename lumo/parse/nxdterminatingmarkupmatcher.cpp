#include "nxdterminatingmarkupmatcher.h"

#include "bitstreammessages.h"
#include "cpunicodeconverter.h"
#include "nxdhexmnemonicconverter.h"
#include "textbufferreader.h"
#include "vornexception.h"
#include "vornmessages.h"
#include "vornthrow.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

namespace {

// The page every unit head starts on: no record for any unit.
const std::array<int32_t, 256> kNoRecords = [] {
    std::array<int32_t, 256> page{};
    page.fill(-1);
    return page;
}();

// A well-formed UTF-8 character of two or three bytes (a character of the
// basic plane that is no surrogate) before end: its width, with its unit in
// `unit`; 0 for anything else. What this decodes the converter decodes to the
// same unit and width; everything else (four-byte characters, malformed or
// cut-off bytes) is left to the reader, which splits or reports it.
inline int32_t decodeUtf8(const unsigned char* p, const unsigned char* end, unsigned short& unit)
{
    const unsigned lead = p[0];
    if (lead >= 0xC2 && lead <= 0xDF) {
        if (end - p < 2 || (p[1] & 0xC0) != 0x80) return 0;
        unit = static_cast<unsigned short>(((lead & 0x1F) << 6) | (p[1] & 0x3F));
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (end - p < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return 0;
        const unsigned u = ((lead & 0x0F) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
        if (u < 0x800 || (u >= 0xD800 && u <= 0xDFFF)) return 0;
        unit = static_cast<unsigned short>(u);
        return 3;
    }
    return 0;
}

// The text of an empty read: never a null pointer, an empty field is
// still the empty text.
const unsigned short kNoUnits[1] = {0};

// Tables start with room for this many entries and then double, so that a
// deep structure costs a few reallocations, not one every few markups.
constexpr size_t kInitialCapacity = 50;

template <class V>
void reserveGeometric(V& v, size_t extra)
{
    const size_t wanted = v.size() + extra;
    if (wanted <= v.capacity()) return;
    v.reserve(std::max({wanted, v.capacity() * 2, kInitialCapacity}));
}

}  // namespace

NXDTerminatingMarkupMatcher::NXDTerminatingMarkupMatcher(const VornNamedLogSource* owner,
                                                         SpawnableTextBufferReader* reader,
                                                         NXDHexMnemonicConverter* hexConverter)
    : VornOwnedLogSource(owner), iReader(reader), iHexConverter(hexConverter), iCurrentLevel(-1), iTextCount(0),
      iHexCount(0), iVisibleBase(0), iEscapeSet(false), iEscape(0), iLineBreaksAreLayout(false), iLastMatch(-1),
      iMarkupStart(-1),
      iFirstMatch(-1), iDecodeMode(DECODE_READER), iStatefulEbcdic(false), iBinaryScan(false), iTextCapacity(0),
      iTextLength(0)
{
    iDetails.reserve(kInitialCapacity);
    iUnitPool.reserve(kInitialCapacity * 2);
    for (const int32_t*& page : iUnitHeads) page = kNoRecords.data();
    std::fill(std::begin(iByteHeads), std::end(iByteHeads), -1);
    std::fill(std::begin(iByteUnits), std::end(iByteUnits), kUndecodable);
    std::fill(std::begin(iStopBytes), std::end(iStopBytes), 1);
    std::fill(std::begin(iUnitMarked), std::end(iUnitMarked), 0);
    std::fill(std::begin(iPushReady), std::end(iPushReady), 0);
    buildDecoder();
}

NXDTerminatingMarkupMatcher::~NXDTerminatingMarkupMatcher() {}

void NXDTerminatingMarkupMatcher::RecordStack::reserve(size_t n)
{
    static_assert(std::is_trivially_copyable<Details>::value, "records are copied as bytes");
    if (n <= iCapacity) return;
    std::unique_ptr<Details[]> grown(new Details[n]);
    if (iSize) std::memcpy(grown.get(), iData.get(), iSize * sizeof(Details));
    iData = std::move(grown);
    iCapacity = n;
}

// Code pages whose characters can be decoded without the reader: single-byte
// pages through a table built once, and the basic-plane characters of UTF-8
// and UTF-16 directly. Everything else (four-byte and malformed UTF-8,
// surrogates, multi-byte and stateful pages) is read through the reader.
void NXDTerminatingMarkupMatcher::buildDecoder()
{
    const CPUnicodeConverter* converter = iReader ? iReader->getConverter() : nullptr;
    if (!converter) return;
    iStatefulEbcdic = converter->isStatefulEbcdic();
    UErrorCode status = U_ZERO_ERROR;
    const char* name = converter->getName(status);
    if (name && std::strcmp(name, "UTF-8") == 0) {
        iDecodeMode = DECODE_UTF8;
        for (int i = 0; i < 256; ++i) iStopBytes[i] = i >= 0x80;
    } else if (name && std::strcmp(name, "UTF-16BE") == 0) {
        iDecodeMode = DECODE_UTF16BE;
    } else if (name && std::strcmp(name, "UTF-16LE") == 0) {
        iDecodeMode = DECODE_UTF16LE;
    } else if (converter->getType() != 0) {
        const unsigned short breaks[2] = {CR, LF};
        for (int i = 0; i < 2; ++i) {
            int32_t length = static_cast<int32_t>(sizeof iLineBreakBytes[i]);
            UErrorCode error = U_ZERO_ERROR;
            converter->fromUnicodeString(reinterpret_cast<char*>(iLineBreakBytes[i]), length, &breaks[i], 1, error);
            iLineBreakLengths[i] = U_SUCCESS(error) ? length : 0;
        }
    } else {
        char all[256];
        for (int i = 0; i < 256; ++i) all[i] = static_cast<char>(i);
        VornWstring text;
        UErrorCode error = U_ZERO_ERROR;
        converter->toUnicodeString(text, all, 256, error);
        if (U_SUCCESS(error) && text.length() == 256) {
            for (int i = 0; i < 256; ++i) iByteUnits[i] = text.c_str()[i];
        } else {
            // Some bytes are unmapped: decode them one by one, leaving the
            // unmapped ones to the reader, which reports them.
            for (int i = 0; i < 256; ++i) {
                error = U_ZERO_ERROR;
                converter->toUnicodeString(text, all + i, 1, error);
                if (U_SUCCESS(error) && text.length() == 1) iByteUnits[i] = text.c_str()[0];
            }
        }
        iDecodeMode = DECODE_SINGLE_BYTE;
        for (int i = 0; i < 256; ++i) iStopBytes[i] = iByteUnits[i] == kUndecodable;
    }
}

void NXDTerminatingMarkupMatcher::markStop(unsigned short unit)
{
    if (iDecodeMode == DECODE_UTF8) {
        // Any other unit takes more than one byte, and those bytes stop a run.
        if (unit < 0x80) iStopBytes[unit] = 1;
    } else if (iDecodeMode == DECODE_SINGLE_BYTE) {
        if (unit < 256 && iUnitMarked[unit]) return;
        for (int i = 0; i < 256; ++i)
            if (iByteUnits[i] == unit) iStopBytes[i] = 1;
        if (unit < 256) iUnitMarked[unit] = 1;
    }
}

inline NXDTerminatingMarkupMatcher::Window NXDTerminatingMarkupMatcher::window() const
{
    int32_t available = 0;
    const unsigned char* data = iReader->getBytes(available);
    const int32_t end = iReader->getEndOffset();
    if (!data || end <= 0) return Window{nullptr, 0};
    return Window{data, std::min(end, available)};
}

bool NXDTerminatingMarkupMatcher::readSlow(int32_t offset, unsigned short& unit, int32_t& width) const
{
    int length = 0;
    if (!iBinaryScan) {
        if (!iReader->getCharacterCached(&unit, &length, offset)) return false;
    } else {
        // Binary data need not be text: bytes the code page cannot decode
        // are data that starts no markup, not a failure of the read.
        try {
            if (!iReader->getCharacterCached(&unit, &length, offset)) return false;
        } catch (const VornConversionException&) {
            return false;
        }
    }
    width = length;
    return true;
}

inline bool NXDTerminatingMarkupMatcher::readChar(const Window& w, int32_t offset, unsigned short& unit,
                                                  int32_t& width) const
{
    if (offset < 0 || offset >= w.end) return false;
    const unsigned char* p = w.data + offset;
    switch (iDecodeMode) {
    case DECODE_SINGLE_BYTE: {
        const uint32_t u = iByteUnits[*p];
        if (u != kUndecodable) {
            unit = static_cast<unsigned short>(u);
            width = 1;
            return true;
        }
        if (iBinaryScan) return false;
        break;
    }
    case DECODE_UTF8:
        if (*p < 0x80) {
            unit = *p;
            width = 1;
            return true;
        }
        if (const int32_t n = decodeUtf8(p, w.data + w.end, unit)) {
            width = n;
            return true;
        }
        break;
    case DECODE_UTF16BE:
    case DECODE_UTF16LE:
        if (w.end - offset >= 2) {
            const unsigned u = iDecodeMode == DECODE_UTF16BE ? (unsigned(p[0]) << 8) | p[1] : (unsigned(p[1]) << 8) | p[0];
            if ((u & 0xF800) != 0xD800) {
                unit = static_cast<unsigned short>(u);
                width = 2;
                return true;
            }
        }
        break;
    case DECODE_READER:
        break;
    }
    return readSlow(offset, unit, width);
}

int32_t NXDTerminatingMarkupMatcher::matchUnits(const unsigned short* units, uint32_t n, int32_t offset) const
{
    // Tags and separators are mostly characters of one byte: those are
    // compared straight from the bytes, without a call; any other character,
    // and the end of the data, goes the general way.
    int32_t available = 0;
    const unsigned char* const data = iReader->getBytes(available);
    const int32_t end = std::min(iReader->getEndOffset(), available);
    uint32_t i = 0;
    if (data && offset >= 0) {
        if (iDecodeMode == DECODE_UTF8) {
            for (; i < n && offset < end && data[offset] < 0x80; ++i, ++offset)
                if (data[offset] != units[i]) return -1;
        } else if (iDecodeMode == DECODE_SINGLE_BYTE) {
            for (; i < n && offset < end && iByteUnits[data[offset]] != kUndecodable; ++i, ++offset)
                if (iByteUnits[data[offset]] != units[i]) return -1;
        }
    }
    return i == n ? offset : matchUnitsSlow(units + i, n - i, offset);
}

int32_t NXDTerminatingMarkupMatcher::matchUnitsSlow(const unsigned short* units, uint32_t n, int32_t offset) const
{
    const Window w = window();
    for (uint32_t i = 0; i < n; ++i) {
        unsigned short unit = 0;
        int32_t width = 0;
        if (!readChar(w, offset, unit, width)) return -2;
        if (unit != units[i]) return -1;
        offset += width;
    }
    return offset;
}

bool NXDTerminatingMarkupMatcher::endsTextAt(int32_t offset) const
{
    if (offset >= iReader->getEndOffset()) return true;
    const Window w = window();
    unsigned short unit = 0;
    int32_t width = 0;
    const bool haveChar = readChar(w, offset, unit, width);
    if (haveChar && iEscapeSet && unit == iEscape) return false;
    if ((haveChar && iTextCount > 0 && unitHead(unit) >= iVisibleBase) ||
        (iHexCount > 0 && offset >= 0 && offset < w.end && iByteHeads[w.data[offset]] >= iVisibleBase)) {
        int32_t bytes = 0;
        return matchAt(w, offset, haveChar, unit, width, bytes) >= 0;
    }
    return false;
}

bool NXDTerminatingMarkupMatcher::unitAt(int32_t offset, unsigned short& unit) const
{
    int32_t width = 0;
    return readChar(window(), offset, unit, width);
}

int32_t NXDTerminatingMarkupMatcher::skipUnitsFrom(int32_t offset, bool (*skipped)(unsigned short)) const
{
    const Window w = window();
    unsigned short unit = 0;
    int32_t width = 0;
    while (readChar(w, offset, unit, width) && width > 0 && skipped(unit)) offset += width;
    return offset;
}

int32_t NXDTerminatingMarkupMatcher::skipSegmentLayoutFrom(int32_t offset) const
{
    const Window w = window();
    unsigned short unit = 0;
    int32_t width = 0;
    if (!readChar(w, offset, unit, width) || width <= 0 || !isSegmentLayoutUnit(unit)) return offset;
    // Blanks after a line break, or at the start of the data, start a
    // segment's text: where the terminator is a line break itself (HL7),
    // they are a segment the writer writes there, before its line break.
    if (unit != CR && unit != LF && (offset == 0 || followsLineBreak(w, offset))) return offset;
    int32_t end = offset;
    for (int32_t at = offset; readChar(w, at, unit, width) && width > 0 && isSegmentLayoutUnit(unit); at += width)
        if (unit == CR || unit == LF) end = at + width;
    return end;
}

bool NXDTerminatingMarkupMatcher::followsLineBreak(const Window& w, int32_t offset) const
{
    if (offset <= 0 || offset > w.end) return false;
    const unsigned char* const p = w.data + offset;
    switch (iDecodeMode) {
    case DECODE_UTF8:
        // A byte below 0x80 is always a character of its own.
        return p[-1] == CR || p[-1] == LF;
    case DECODE_SINGLE_BYTE:
        return iByteUnits[p[-1]] == CR || iByteUnits[p[-1]] == LF;
    case DECODE_UTF16BE:
    case DECODE_UTF16LE: {
        if (offset < 2) return false;
        const unsigned u = iDecodeMode == DECODE_UTF16BE ? (unsigned(p[-2]) << 8) | p[-1] : (unsigned(p[-1]) << 8) | p[-2];
        return u == CR || u == LF;
    }
    case DECODE_READER:
        break;
    }
    // The reader decodes only forwards (a read from inside a character would
    // leave it a decoded run that is not the data's): the bytes are compared.
    for (int i = 0; i < 2; ++i) {
        const int32_t n = iLineBreakLengths[i];
        if (n > 0 && offset >= n && std::memcmp(p - n, iLineBreakBytes[i], static_cast<size_t>(n)) == 0) return true;
    }
    return false;
}

// --- Markup in force --------------------------------------------------------

void NXDTerminatingMarkupMatcher::ensureUnitPage(unsigned short unit)
{
    const unsigned page = unit >> 8;
    if (iOwnedPages[page]) return;
    std::unique_ptr<int32_t[]> fresh(new int32_t[256]);
    std::copy(kNoRecords.begin(), kNoRecords.end(), fresh.get());
    iUnitHeads[page] = fresh.get();
    iOwnedPages[page] = std::move(fresh);
}

// The record is written field by field into its slot: built whole on the
// stack and copied, its fields' separate stores would stall the copy's
// wider loads, once for every markup of every level.
[[gnu::always_inline]] inline void NXDTerminatingMarkupMatcher::pushTextRecord(_MARKUP_MEANING meaning,
                                                                                LineBreak lineBreak,
                                                                                bool secondRecord,
                                                                                const unsigned short* units,
                                                                                int32_t length)
{
    const int32_t index = static_cast<int32_t>(iDetails.size());
    const unsigned short first = units[0];
    const size_t start = iUnitPool.size();
    // A markup of one unit is matched by its first unit alone: most markup
    // in force (delimiters, terminators) needs no copy.
    if (length > 1) iUnitPool.insert(iUnitPool.end(), units, units + length);
    const int32_t nextOlder = unitHead(first);
    markStop(first);
    int32_t chainMost = length + (lineBreak == ANY_LINE_BREAK ? 2 : lineBreak == LINE_FEED ? 1 : 0);
    if (nextOlder >= 0) chainMost = std::max(chainMost, iDetails[static_cast<size_t>(nextOlder)].chainMost);
    setUnitHead(first, index);
    ++iTextCount;
    Details& d = iDetails.push();  // room reserved by the caller: cannot fail
    d.level = iCurrentLevel;
    d.meaning = meaning;
    d.nextOlder = nextOlder;
    d.length = length;
    d.chainMost = chainMost;
    d.value = static_cast<uint32_t>(start);
    d.first = first;
    d.hex = false;
    d.lineBreak = lineBreak;
    d.secondRecord = secondRecord;
}

// Most markup is one unit (delimiters, terminators): its record needs no
// copy and no line break. The room in the record table is the caller's to
// reserve.
[[gnu::always_inline]] inline void NXDTerminatingMarkupMatcher::pushUnit(_MARKUP_MEANING meaning, unsigned short unit)
{
    if (!iOwnedPages[unit >> 8]) ensureUnitPage(unit);
    markStop(unit);
    pushUnitInto(iOwnedPages[unit >> 8].get(), meaning, unit);
}

// The room in the record table is the caller's to reserve.
[[gnu::always_inline]] inline void NXDTerminatingMarkupMatcher::pushText(_MARKUP_MEANING meaning,
                                                                          const unsigned short* u, uint32_t units,
                                                                          uint32_t body)
{
    // Everything that can fail is done first: the page of the first
    // units (CR and LF share one) and the room for the copies.
    if (!iOwnedPages[u[0] >> 8]) ensureUnitPage(u[0]);
    if (!iOwnedPages[CR >> 8]) ensureUnitPage(CR);
    // Only markup of more than one unit is copied into the pool.
    if (body > 1) reserveGeometric(iUnitPool, units);
    if (body == units) {
        pushTextRecord(meaning, NO_LINE_BREAK, false, u, static_cast<int32_t>(units));
    } else if (body > 0) {
        pushTextRecord(meaning, ANY_LINE_BREAK, false, u, static_cast<int32_t>(body));
    } else {
        // Only a line break: found from its first unit, CR or LF.
        static const unsigned short cr = CR, lf = LF;
        pushTextRecord(meaning, LINE_FEED, false, &cr, 1);
        pushTextRecord(meaning, NO_LINE_BREAK, true, &lf, 1);
    }
}

// Markup the inline push leaves: of another kind or length, traced, or
// needing room, a page or marked bytes first.
void NXDTerminatingMarkupMatcher::addMarkup(const MarkupString& markupText, _MARKUP_MEANING meaning)
{
    if (VornLog::isActive(VornLog::DebugEntry)) traceAdd(markupText, meaning);

    // Everything that can fail happens before the record is pushed, so a
    // failure leaves the matcher as it was.
    reserveGeometric(iDetails, 2);
    const VornWstring& text = markupText.getValue();
    const unsigned int units = text.length();
    if (units == 1 && !markupText.containsHexValue()) {
        const unsigned short unit = text.c_str()[0];
        if (!iLineBreaksAreLayout || (unit != CR && unit != LF)) {
            pushUnit(meaning, unit);
            return;
        }
    }
    if (units == 0 || markupText.containsHexValue()) {
        pushOtherRecord(markupText, meaning);
        return;
    }
    const unsigned short* u = text.c_str();
    unsigned int body = units;
    if (iLineBreaksAreLayout) {
        while (body > 0 && (u[body - 1] == CR || u[body - 1] == LF)) --body;
    }
    pushText(meaning, u, units, body);
}

void NXDTerminatingMarkupMatcher::traceAdd(const MarkupString& markupText, _MARKUP_MEANING meaning) const
{
    VornLog::FastDebugEntryItem(this, "NXDTerminatingMarkupMatcher::addTerminatingMarkup", true)
        << markupText.getValue() << getTraceMeaningStr(meaning) << iCurrentLevel << VornLog::FastItem::end;
}

void NXDTerminatingMarkupMatcher::pushOtherRecord(const MarkupString& markupText, _MARKUP_MEANING meaning)
{
    const int32_t index = static_cast<int32_t>(iDetails.size());
    Details d{iCurrentLevel, meaning, -1, 0, 0, 0, 0, false, NO_LINE_BREAK, false};
    if (markupText.containsHexValue()) {
        d.hex = true;
        const VornWstring& text = markupText.getValue();
        if (text.length() > 0) {
            const size_t start = iBytePool.size();
            const size_t room = static_cast<size_t>(iHexConverter->getMaxMarkupBytes(text));
            reserveGeometric(iBytePool, room);
            iBytePool.resize(start + room);
            int32_t count = 0;
            try {
                count = iHexConverter->convertMarkupStringToHex(text, iBytePool.data() + start);
            } catch (...) {
                iBytePool.resize(start);
                throw;
            }
            iBytePool.resize(start + static_cast<size_t>(std::max<int32_t>(0, count)));
            d.value = static_cast<uint32_t>(start);
            d.length = std::max<int32_t>(0, count);
            if (d.length > 0) d.first = iBytePool[start];
        }
        if (d.length > 0) {
            d.nextOlder = iByteHeads[d.first];
            iStopBytes[d.first] = 1;
            d.chainMost = d.length;
            if (d.nextOlder >= 0) d.chainMost = std::max(d.chainMost, iDetails[static_cast<size_t>(d.nextOlder)].chainMost);
            iByteHeads[d.first] = index;
            ++iHexCount;
        }
    }
    iDetails.push() = d;  // room reserved by the caller: cannot fail
}

// Pops the newest record, and then each below it until stop says yes: each
// record's first unit (or byte) goes back to the record it hid, and its copy
// goes from its pool. The visible base and the spawns' saved bases are
// lowered once, to the height reached: what lowering them record by record
// would leave (markup removed from below a spawn: what is added next is still
// added inside the spawn and must be visible). Most removals pop one or two
// records of one unit of text: the pools, the hexadecimal heads and the
// spawns cost a call only where they change.
template <class Stop>
[[gnu::always_inline]] inline void NXDTerminatingMarkupMatcher::popFromTop(Stop stop)
{
    const Details* const records = iDetails.data();
    size_t count = iDetails.size();
    do {
        const Details& d = records[--count];
        if (d.length == 1 && !d.hex) {
            iOwnedPages[d.first >> 8][d.first & 0xFF] = d.nextOlder;
            --iTextCount;
        } else {
            popOther(d);
        }
    } while (count > 0 && !stop(records[count - 1], count));
    iDetails.truncate(count);
    const int32_t height = static_cast<int32_t>(count);
    if (iVisibleBase > height) iVisibleBase = height;
    if (!iSpawns.empty() && iSpawns.back().visibleBase > height) lowerSpawns(height);
}

void NXDTerminatingMarkupMatcher::popOther(const Details& d)
{
    if (d.length <= 0) return;
    if (d.hex) {
        iByteHeads[d.first] = d.nextOlder;
        iBytePool.resize(d.value);
        --iHexCount;
    } else {
        iOwnedPages[d.first >> 8][d.first & 0xFF] = d.nextOlder;
        if (d.length > 1) iUnitPool.resize(d.value);
        --iTextCount;
    }
}

void NXDTerminatingMarkupMatcher::lowerSpawns(int32_t height)
{
    for (auto spawn = iSpawns.rbegin(); spawn != iSpawns.rend() && spawn->visibleBase > height; ++spawn)
        spawn->visibleBase = height;
}

void NXDTerminatingMarkupMatcher::removeLastMarkup()
{
    if (iDetails.empty()) return;
    const size_t keep = iDetails.size() - (iDetails.back().secondRecord && iDetails.size() > 1 ? 2 : 1);
    popFromTop([keep](const Details&, size_t count) { return count <= keep; });
}

void NXDTerminatingMarkupMatcher::popToLevel(int32_t level) { popFromTop(LevelStop{level}); }

void NXDTerminatingMarkupMatcher::popToMarkup(int32_t level, _MARKUP_MEANING meaning)
{
    popFromTop(MarkupStop{level, meaning});
}

void NXDTerminatingMarkupMatcher::traceRemoveToLevel(int32_t level) const
{
    VornLog::FastDebugEntryItem(this, "NXDTerminatingMarkupMatcher::removeTerminatingMarkupToLevel", true)
        << level << iCurrentLevel << VornLog::FastItem::end;
}

void NXDTerminatingMarkupMatcher::traceRemoveToMarkup(int32_t level, _MARKUP_MEANING meaning) const
{
    VornLog::FastDebugEntryItem(this, "NXDTerminatingMarkupMatcher::removeTerminatingMarkupToMarkup", true)
        << level << getTraceMeaningStr(meaning) << VornLog::FastItem::end;
}

void NXDTerminatingMarkupMatcher::setEscapeCharacter(const MarkupString& escape)
{
    static const char* const function = "NXDTerminatingMarkupMatcher::setEscapeCharacter";
    const VornWstring& text = escape.getValue();
    if (text.length() > 1)
        VORN_THROW(VornParserException, this, function, CP_LUMO_INVALID_ESCAPE_CHARACTER,
                   "Invalid length for escape character - escape character can only be one character in length");
    iEscapeSet = text.length() == 1;
    iEscape = iEscapeSet ? text.c_str()[0] : 0;
    if (iEscapeSet) markStop(iEscape);
}

// --- Spawning ---------------------------------------------------------------

void NXDTerminatingMarkupMatcher::spawnTerminatingMarkupMatcher()
{
    reserveGeometric(iSpawns, 1);
    iSpawns.push_back(SpawnDetails{iVisibleBase, iCurrentLevel});
    iVisibleBase = static_cast<int32_t>(iDetails.size());
}

void NXDTerminatingMarkupMatcher::unspawnTerminatingMarkupMatcher()
{
    if (iSpawns.empty()) return;
    iVisibleBase = iSpawns.back().visibleBase;
    iSpawns.pop_back();
}

int32_t NXDTerminatingMarkupMatcher::findCharacter(unsigned short unit) const
{
    const int32_t r = unitHead(unit);
    return r >= iVisibleBase ? r : -1;
}

int32_t NXDTerminatingMarkupMatcher::findHexCharacter(unsigned char byte) const
{
    const int32_t r = iByteHeads[byte];
    return r >= iVisibleBase ? r : -1;
}

// --- Recognition -----------------------------------------------------------

// The longest visible markup of the text chain from `record` that matches at
// offset, whose first unit (width bytes) is known to match; records newer
// than newestAllowed are skipped. Comparing lengths in units is enough: all
// candidates start alike, so a longer match also covers more bytes.
int32_t NXDTerminatingMarkupMatcher::matchTextChain(const Window& w, int32_t record, int32_t offset,
                                                    int32_t firstWidth, int32_t newestAllowed,
                                                    int32_t& matched) const
{
    int32_t best = -1;
    int32_t bestUnits = 0;
    for (int32_t r = record; r >= iVisibleBase; r = iDetails[static_cast<size_t>(r)].nextOlder) {
        const Details& d = iDetails[static_cast<size_t>(r)];
        if (d.chainMost <= bestUnits) break;
        const int32_t most = d.length + (d.lineBreak == ANY_LINE_BREAK ? 2 : d.lineBreak == LINE_FEED ? 1 : 0);
        if (r > newestAllowed || most <= bestUnits) continue;
        const unsigned short* units = iUnitPool.data() + d.value;
        int32_t position = offset + firstWidth;
        bool same = true;
        for (int32_t i = 1; i < d.length && same; ++i) {
            unsigned short unit = 0;
            int32_t width = 0;
            same = readChar(w, position, unit, width) && unit == units[i];
            position += width;
        }
        if (!same) continue;
        int32_t extraBytes = 0;
        const int32_t total =
            d.length + (d.lineBreak == NO_LINE_BREAK ? 0 : matchLineBreak(w, position, d.lineBreak, extraBytes));
        if (total > bestUnits) {
            best = r;
            bestUnits = total;
            matched = position + extraBytes - offset;
        }
    }
    return best;
}

int32_t NXDTerminatingMarkupMatcher::matchLineBreak(const Window& w, int32_t position, LineBreak kind,
                                                    int32_t& extraBytes) const
{
    extraBytes = 0;
    if (kind == NO_LINE_BREAK) return 0;
    unsigned short unit = 0;
    int32_t width = 0;
    if (!readChar(w, position, unit, width)) return 0;
    if (unit == LF) {
        extraBytes = width;
        return 1;
    }
    if (unit != CR || kind != ANY_LINE_BREAK) return 0;
    extraBytes = width;
    unsigned short next = 0;
    int32_t nextWidth = 0;
    if (!readChar(w, position + width, next, nextWidth) || next != LF) return 1;
    extraBytes += nextWidth;
    return 2;
}

int32_t NXDTerminatingMarkupMatcher::matchHexChain(const Window& w, int32_t record, int32_t offset,
                                                   int32_t newestAllowed, int32_t& matched) const
{
    int32_t best = -1;
    int32_t bestLength = 0;
    for (int32_t r = record; r >= iVisibleBase; r = iDetails[static_cast<size_t>(r)].nextOlder) {
        const Details& d = iDetails[static_cast<size_t>(r)];
        if (d.chainMost <= bestLength) break;
        if (r > newestAllowed || d.length <= bestLength) continue;
        // Only as many bytes as the data still holds are compared.
        if (w.end - offset < d.length) continue;
        if (std::memcmp(w.data + offset + 1, iBytePool.data() + d.value + 1, static_cast<size_t>(d.length - 1)) == 0) {
            best = r;
            bestLength = d.length;
        }
    }
    if (best >= 0) matched = bestLength;
    return best;
}

// The winner of the hexadecimal and the text candidates at offset: the
// longer in bytes, at equal lengths the newer.
inline int32_t NXDTerminatingMarkupMatcher::matchAt(const Window& w, int32_t offset, bool haveChar, unsigned short unit,
                                                    int32_t width, int32_t& matched) const
{
    int32_t hexRecord = -1, hexBytes = 0, textRecord = -1, textBytes = 0;
    if (iHexCount > 0 && offset >= 0 && offset < w.end) {
        const int32_t head = iByteHeads[w.data[offset]];
        if (head >= iVisibleBase) hexRecord = matchHexChain(w, head, offset, INT32_MAX, hexBytes);
    }
    if (haveChar && iTextCount > 0) {
        const int32_t head = unitHead(unit);
        if (head >= iVisibleBase) {
            // Most markup is one unit with nothing longer sharing it: the
            // newest is the match without a walk.
            if (iDetails[static_cast<size_t>(head)].chainMost == 1) {
                textRecord = head;
                textBytes = width;
            } else {
                textRecord = matchTextChain(w, head, offset, width, INT32_MAX, textBytes);
            }
        }
    }
    if (hexRecord >= 0 &&
        (textRecord < 0 || hexBytes > textBytes || (hexBytes == textBytes && hexRecord > textRecord))) {
        matched = hexBytes;
        return hexRecord;
    }
    if (textRecord >= 0) matched = textBytes;
    return textRecord;
}

// Hexadecimal markup at the shift-out among the bytes of the character at
// position: on a match the character is data, the markup is recorded and
// the reader moves past it.
int32_t NXDTerminatingMarkupMatcher::matchShiftedHex(const Window& w, int32_t& position, int32_t width,
                                                     unsigned short unit)
{
    for (int32_t at = position + 1; at < position + width; ++at) {
        if (w.data[at] != CPUnicodeConverter::SHIFT_OUT) continue;
        int32_t bytes = 0;
        const int32_t found = matchAt(w, at, false, 0, 0, bytes);
        if (found < 0) return -1;
        appendUnit(unit);
        recordMatch(found, at);
        position = at + bytes;
        return found;
    }
    return -1;
}

void NXDTerminatingMarkupMatcher::resetMatch()
{
    iLastMatch = iFirstMatch = iMarkupStart = -1;
}

void NXDTerminatingMarkupMatcher::recordMatch(int32_t record, int32_t start)
{
    iLastMatch = iFirstMatch = record;
    iMarkupStart = start;
}

void NXDTerminatingMarkupMatcher::growText()
{
    const size_t capacity = std::max<size_t>(iTextCapacity * 2, 256);
    std::unique_ptr<unsigned short[]> grown(new unsigned short[capacity]);
    if (iTextLength) std::memcpy(grown.get(), iTextWork.get(), iTextLength * sizeof(unsigned short));
    iTextWork = std::move(grown);
    iTextCapacity = capacity;
}

inline void NXDTerminatingMarkupMatcher::appendUnit(unsigned short unit)
{
    if (iTextLength == iTextCapacity) growText();
    iTextWork[iTextLength++] = unit;
}

// UTF-16: the characters from position on of the basic plane that are
// neither the escape character nor the first unit (or byte) of visible
// markup: the bulk of every field, collected here in one tight loop.
// Returns where the first other character starts.
template <int MODE>
int32_t NXDTerminatingMarkupMatcher::scanPlainRun(const Window& w, int32_t position)
{
    const unsigned char* p = w.data + position;
    const unsigned char* const end = w.data + w.end;
    const int32_t base = iVisibleBase;
    const bool text = iTextCount > 0;
    const bool hex = iHexCount > 0;
    const bool escape = iEscapeSet;
    const unsigned short escapeUnit = iEscape;
    while (p < end) {
        if (iTextLength == iTextCapacity) growText();
        unsigned short* out = iTextWork.get() + iTextLength;
        unsigned short* const outEnd = iTextWork.get() + iTextCapacity;
        while (p < end && out < outEnd) {
            if (end - p < 2) break;
            const unsigned short unit = MODE == DECODE_UTF16BE ? static_cast<unsigned short>((p[0] << 8) | p[1])
                                                               : static_cast<unsigned short>((p[1] << 8) | p[0]);
            if ((unit & 0xF800) == 0xD800) break;
            if ((escape && unit == escapeUnit) || (text && unitHead(unit) >= base) || (hex && iByteHeads[*p] >= base))
                break;
            *out++ = unit;
            p += 2;
        }
        const bool full = out == outEnd;
        iTextLength = static_cast<size_t>(out - iTextWork.get());
        if (!full) break;
    }
    return static_cast<int32_t>(p - w.data);
}

inline void NXDTerminatingMarkupMatcher::reserveText(size_t extra)
{
    while (iTextCapacity - iTextLength < extra) growText();
}

// The first marked byte from p on (end when there is none). Four bytes a
// step while that many are left: a run's end is tested once per step.
inline const unsigned char* NXDTerminatingMarkupMatcher::skipUnmarked(const unsigned char* p,
                                                                      const unsigned char* end) const
{
    while (end - p >= 4) {
        if (iStopBytes[p[0]]) return p;
        if (iStopBytes[p[1]]) return p + 1;
        if (iStopBytes[p[2]]) return p + 2;
        if (iStopBytes[p[3]]) return p + 3;
        p += 4;
    }
    while (p < end && !iStopBytes[*p]) ++p;
    return p;
}

// The kWidened bytes from p as units at out: one load and two stores,
// whatever the length of the run.
[[gnu::always_inline]] inline void NXDTerminatingMarkupMatcher::widenUnits(const unsigned char* p, unsigned short* out)
{
    unsigned char bytes[kWidened];
    std::memcpy(bytes, p, kWidened);
    for (size_t i = 0; i < kWidened; ++i) out[i] = bytes[i];
}

// Collects the unmarked bytes from p to q, each one character.
template <int MODE>
[[gnu::always_inline]] inline void NXDTerminatingMarkupMatcher::takeUnmarked(const unsigned char* p,
                                                                          const unsigned char* q)
{
    reserveText(static_cast<size_t>(q - p));
    copyUnmarked<MODE>(p, q);
}

// The same into room there is.
template <int MODE>
[[gnu::always_inline]] inline void NXDTerminatingMarkupMatcher::copyUnmarked(const unsigned char* p,
                                                                          const unsigned char* q)
{
    const size_t n = static_cast<size_t>(q - p);
    unsigned short* out = iTextWork.get() + iTextLength;
    if (MODE == DECODE_UTF8) {
        for (size_t i = 0; i < n; ++i) out[i] = p[i];
    } else {
        for (size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned short>(iByteUnits[p[i]]);
    }
    iTextLength += n;
}

// The same for UTF-8 and single-byte code pages, a run of unmarked bytes at
// a time: those are plain whatever markup is in force, so the scan tests one
// table entry per byte and widens the run afterwards; a marked byte is then
// looked at character by character: decoded, and taken as plain unless it
// is the escape character or starts visible markup.
template <int MODE>
[[gnu::always_inline]] inline int32_t NXDTerminatingMarkupMatcher::scanTableRun(const Window& w, int32_t position,
                                                                                unsigned short& stopUnit,
                                                                                int32_t& stopWidth)
{
    const unsigned char* p = w.data + position;
    const unsigned char* const end = w.data + w.end;
    const int32_t base = iVisibleBase;
    for (;;) {
        const unsigned char* const q = skipUnmarked(p, end);
        if (q != p) {
            takeUnmarked<MODE>(p, q);
            p = q;
        }
        if (p == end) break;
        unsigned short unit;
        int32_t width = 1;
        if (MODE == DECODE_UTF8) {
            if (*p < 0x80) {
                unit = *p;
            } else {
                width = decodeUtf8(p, end, unit);
                if (width == 0) break;
            }
        } else {
            const uint32_t u = iByteUnits[*p];
            if (u == kUndecodable) break;
            unit = static_cast<unsigned short>(u);
        }
        if ((iEscapeSet && unit == iEscape) || (iTextCount > 0 && unitHead(unit) >= base) ||
            (iHexCount > 0 && iByteHeads[*p] >= base)) {
            // Decoded already: the caller need not decode it again.
            stopUnit = unit;
            stopWidth = width;
            break;
        }
        appendUnit(unit);
        p += width;
    }
    return static_cast<int32_t>(p - w.data);
}

[[gnu::always_inline]] inline int32_t NXDTerminatingMarkupMatcher::scanPlain(const Window& w, int32_t position,
                                                                           unsigned short& stopUnit,
                                                                           int32_t& stopWidth)
{
    if (position < 0 || position >= w.end) return position;
    switch (iDecodeMode) {
    case DECODE_SINGLE_BYTE: return scanTableRun<DECODE_SINGLE_BYTE>(w, position, stopUnit, stopWidth);
    case DECODE_UTF8: return scanTableRun<DECODE_UTF8>(w, position, stopUnit, stopWidth);
    case DECODE_UTF16BE: return scanPlainRun<DECODE_UTF16BE>(w, position);
    case DECODE_UTF16LE: return scanPlainRun<DECODE_UTF16LE>(w, position);
    case DECODE_READER: break;
    }
    return position;
}

void NXDTerminatingMarkupMatcher::appendBytes(const unsigned char* bytes, size_t n)
{
    if (n) iByteWork.insert(iByteWork.end(), bytes, bytes + n);
}

int32_t NXDTerminatingMarkupMatcher::identifyMarkup(markup& result, bool single, int32_t offset)
{
    // As the span form leaves its result when the read fails.
    result.level = -1;
    result.meaning = NO_MEANING;
    markupSpan read;
    const int32_t position = identifyMarkup(read, single, offset);
    result.level = read.level;
    result.meaning = read.meaning;
    if (read.text.length == 0) {
        result.text.clear();
    } else {
        result.text.assignInternal(read.text.units, read.text.length, 0);
    }
    return position;
}

// The trace records of a read are written at one filter level: the quick
// read below is taken only while neither is written.
static_assert(VornLog::filterFor(VornLog::DebugEntry) == VornLog::filterFor(VornLog::DebugExit),
              "a read writes both trace records or neither");

// Apart, so that the quick read's dispatch sets up no frame.
int32_t NXDTerminatingMarkupMatcher::identifyGeneral(markupSpan& result, bool single, int32_t offset)
{
    if (VornLog::isActive(VornLog::DebugEntry))
        VornLog::FastDebugEntryItem(this, "NXDTerminatingMarkupMatcher::identifyMarkup", true)
            << single << offset << VornLog::FastItem::end;
    const int32_t start = offset == -1 ? iReader->iOffset : offset;
    const Window w = window();
    iTextLength = 0;
    return identifyFrom(result, single, start, start, w);
}

// The end of a quick read: the record matched at `at` over `bytes` bytes.
[[gnu::always_inline]] inline int32_t NXDTerminatingMarkupMatcher::quickMatch(markupSpan& result, int32_t record,
                                                                               int32_t at, int32_t bytes)
{
    recordMatch(record, at);
    result.level = iDetails[static_cast<size_t>(record)].level;
    result.meaning = iDetails[static_cast<size_t>(record)].meaning;
    result.text = UnitSpan{iTextLength ? iTextWork.get() : kNoUnits, static_cast<uint32_t>(iTextLength)};
    iReader->iOffset = at + bytes;
    return at + bytes;
}

// Most fields are a run of one-byte characters ended by markup of one unit
// that nothing longer shares: that read takes one pass over the run and one
// lookup. Anything else (the end of the data, an escape, a character that
// is plain after all or takes more bytes, longer markup) goes on the general
// way from where this stopped, with the text collected so far.
template <int MODE>
int32_t NXDTerminatingMarkupMatcher::identifyQuick(markupSpan& result, int32_t offset, size_t known)
{
    const int32_t start = offset == -1 ? iReader->iOffset : offset;
    // The window without window()'s tests: an empty input has no byte
    // available, so a start inside the window has its bytes.
    int32_t available = 0;
    const unsigned char* const data = iReader->getBytes(available);
    const int32_t limit = std::min(iReader->getEndOffset(), available);
    iTextLength = 0;
    if (start < 0 || start >= limit) return identifyRest(result, start, start);
    const unsigned char* const p = data + start;
    const unsigned char* const end = data + limit;
    const unsigned char* q;
    if (MODE == DECODE_UTF8 && static_cast<size_t>(limit - start) >= kWidened && iTextCapacity >= kWidened) {
        // Most fields are shorter than kWidened bytes: those bytes go into
        // the room as units at once, before the run's end is known, and
        // what lies past the run is never part of the text.
        widenUnits(p, iTextWork.get());
        q = skipUnmarked(p + known, end);
        const size_t n = static_cast<size_t>(q - p);
        if (n > kWidened) {
            if (iTextCapacity < n) return identifyRest(result, start, start);
            unsigned short* const out = iTextWork.get();
            for (size_t i = kWidened; i < n; ++i) out[i] = p[i];
        }
        iTextLength = n;
    } else {
        q = skipUnmarked(p, end);
        if (q != p) {
            // A field longer than any before it: the general read collects
            // it (and makes the room) from the start.
            if (iTextCapacity < static_cast<size_t>(q - p)) return identifyRest(result, start, start);
            copyUnmarked<MODE>(p, q);
        }
    }
    const int32_t at = start + static_cast<int32_t>(q - p);
    if (q == end) return identifyRest(result, start, at);
    uint32_t unit = *q;
    if (MODE == DECODE_UTF8 ? unit >= 0x80 : (unit = iByteUnits[unit]) == kUndecodable)
        return identifyRest(result, start, at);
    if (iEscapeSet && unit == iEscape) return identifyRest(result, start, at);
    const int32_t head = unitHead(static_cast<unsigned short>(unit));
    if (head < iVisibleBase) return identifyRest(result, start, at);
    const Details& d = iDetails[static_cast<size_t>(head)];
    if (d.chainMost == 1) return quickMatch(result, head, at, 1);
    // The CR record of markup that is only a line break (a segment
    // terminator while line breaks are layout) takes an LF after the CR
    // too: then nothing in its chain is longer. A lone CR is its match when
    // nothing older is longer than one unit.
    if (d.length != 1 || d.lineBreak != LINE_FEED || d.chainMost != 2) return identifyRest(result, start, at);
    int32_t bytes = 1;
    if (q + 1 < end) {
        uint32_t next = q[1];
        if (MODE == DECODE_UTF8 ? next >= 0x80 : (next = iByteUnits[next]) == kUndecodable)
            return identifyRest(result, start, at);
        if (next == LF) bytes = 2;
    }
    if (bytes == 1 && d.nextOlder >= iVisibleBase && iDetails[static_cast<size_t>(d.nextOlder)].chainMost > 1)
        return identifyRest(result, start, at);
    return quickMatch(result, head, at, bytes);
}

// The single read of a one-byte character: most ask whether a field ends
// right here, at a plain character or at markup of one unit that nothing
// longer shares. Anything else (the end of the data, an escape, a byte
// the table does not decode on its own, longer markup) is read the general
// way. Neither answer moves the reader past a plain character.
int32_t NXDTerminatingMarkupMatcher::identifyOne(markupSpan& result, int32_t offset)
{
    const int32_t start = offset == -1 ? iReader->iOffset : offset;
    const Window w = window();
    if (start < 0 || start >= w.end) return identifyGeneral(result, true, offset);
    uint32_t unit = w.data[start];
    if (iDecodeMode == DECODE_UTF8 ? unit >= 0x80 : (unit = iByteUnits[unit]) == kUndecodable)
        return identifyGeneral(result, true, offset);
    if (iEscapeSet && unit == iEscape) return identifyGeneral(result, true, offset);
    iTextLength = 0;
    const int32_t head = iTextCount > 0 ? unitHead(static_cast<unsigned short>(unit)) : -1;
    if (head < iVisibleBase) {
        resetMatch();
        result.level = -1;
        result.meaning = NO_MEANING;
        result.text = UnitSpan{kNoUnits, 0};
        return start;
    }
    if (iDetails[static_cast<size_t>(head)].chainMost == 1) return quickMatch(result, head, start, 1);
    return identifyGeneral(result, true, offset);
}

// Chosen in the header, by the scanner and the other callers.
template int32_t NXDTerminatingMarkupMatcher::identifyQuick<NXDTerminatingMarkupMatcher::DECODE_UTF8>(markupSpan&,
                                                                                                      int32_t, size_t);
template int32_t NXDTerminatingMarkupMatcher::identifyQuick<NXDTerminatingMarkupMatcher::DECODE_SINGLE_BYTE>(
    markupSpan&, int32_t, size_t);

// The quick read of a UTF-8 field shorter than kShortField bytes that ends
// before the data does, with the room to take it: most fields. It takes no
// more registers than a call leaves free. A field ended by markup of one
// unit that nothing longer shares is read here, and one ended by anything
// else but longer markup goes on the general way, as identifyQuick sends
// it; identifyQuick reads the others, past the bytes found plain here.
int32_t NXDTerminatingMarkupMatcher::identifyShort(markupSpan& result, int32_t offset)
{
    const int32_t start = offset == -1 ? iReader->iOffset : offset;
    int32_t available = 0;
    const unsigned char* const data = iReader->getBytes(available);
    const int32_t limit = std::min(iReader->getEndOffset(), available);
    if (start < 0 || start >= limit || static_cast<size_t>(limit - start) <= kShortField || iTextCapacity < kShortField)
        return identifyQuick<DECODE_UTF8>(result, offset, 0);
    const unsigned char* const p = data + start;
    unsigned short* const out = iTextWork.get();
    for (size_t i = 0; i < kShortField; i += kWidened) widenUnits(p + i, out + i);
    // Only those bytes are looked at here.
    const unsigned char* const q = skipUnmarked(p, p + kShortField);
    const size_t n = static_cast<size_t>(q - p);
    if (n == kShortField) return identifyQuick<DECODE_UTF8>(result, offset, n);
    const int32_t at = start + static_cast<int32_t>(n);
    iTextLength = n;
    const uint32_t unit = *q;
    if (unit >= 0x80 || (iEscapeSet && unit == iEscape)) return identifyRest(result, start, at);
    const int32_t head = unitHead(static_cast<unsigned short>(unit));
    if (head < iVisibleBase) return identifyRest(result, start, at);
    if (iDetails[static_cast<size_t>(head)].chainMost == 1) return quickMatch(result, head, at, 1);
    return identifyQuick<DECODE_UTF8>(result, offset, n);
}

// The general read past a quick read's start, the text before position
// collected already; apart, so that the quick read calls nothing but this
// and keeps no window of its own.
int32_t NXDTerminatingMarkupMatcher::identifyRest(markupSpan& result, int32_t start, int32_t position)
{
    const Window w = window();
    return identifyFrom(result, false, start, position, w);
}

// The general read from position on, the text before it collected already.
int32_t NXDTerminatingMarkupMatcher::identifyFrom(markupSpan& result, bool single, int32_t start, int32_t position,
                                                  const Window& w)
{
    static const char* const function = "NXDTerminatingMarkupMatcher::identifyMarkup";
    resetMatch();
    result.level = -1;
    result.meaning = NO_MEANING;
    int32_t found = -1;
    bool ended = start < 0;
    while (!ended) {
        unsigned short unit = 0;
        int32_t width = 0;
        if (!single) position = scanPlain(w, position, unit, width);
        // A width left at 0: the scan did not decode the character it stopped at.
        const bool haveChar = width > 0 || readChar(w, position, unit, width);
        if (haveChar && iEscapeSet && unit == iEscape) {
            // The character after the escape character is data, whatever it is.
            position += width;
            if (!readChar(w, position, unit, width)) {
                if (position < w.end) cutOffCharacter(function, position);
                ended = true;
                break;
            }
            appendUnit(unit);
            position += width;
            if (single) break;
            continue;
        }
        // One lookup per kind decides that a character starts no markup; the
        // chains are walked only for a character that does.
        if ((haveChar && iTextCount > 0 && unitHead(unit) >= iVisibleBase) ||
            (iHexCount > 0 && position < w.end && iByteHeads[w.data[position]] >= iVisibleBase)) {
            int32_t bytes = 0;
            found = matchAt(w, position, haveChar, unit, width, bytes);
            if (found >= 0) {
                recordMatch(found, position);
                position += bytes;
                break;
            }
        }
        if (!haveChar) {
            if (position >= 0 && position < w.end) cutOffCharacter(function, position);
            ended = true;
            break;
        }
        // The shift-out before double-byte text is read as part of the
        // character before it; hexadecimal markup that starts with one
        // starts there, inside that character's bytes.
        if (!single && iStatefulEbcdic && width > 1 && iHexCount > 0 &&
            iByteHeads[CPUnicodeConverter::SHIFT_OUT] >= iVisibleBase) {
            found = matchShiftedHex(w, position, width, unit);
            if (found >= 0) break;
        }
        appendUnit(unit);
        position += width;
        if (single) break;
    }

    if (found >= 0) {
        result.level = iDetails[static_cast<size_t>(found)].level;
        result.meaning = iDetails[static_cast<size_t>(found)].meaning;
    } else if (ended) {
        result.meaning = END_OF_BITSTREAM;
    }
    if ((single && found < 0) || start < 0) {
        result.text = UnitSpan{kNoUnits, 0};
        position = start;
    } else {
        result.text = UnitSpan{iTextLength ? iTextWork.get() : kNoUnits, static_cast<uint32_t>(iTextLength)};
        iReader->iOffset = position;
    }
    if (VornLog::isActive(VornLog::DebugExit))
        VornLog::FastDebugExitItem(this, function, true)
            << position << result.level << getTraceMeaningStr(result.meaning) << VornLog::FastItem::end;
    return position;
}

int32_t NXDTerminatingMarkupMatcher::identifyMarkup(binaryMarkup& result, bool single, int32_t offset)
{
    static const char* const function = "NXDTerminatingMarkupMatcher::identifyMarkup(binary)";
    if (VornLog::isActive(VornLog::DebugEntry))
        VornLog::FastDebugEntryItem(this, function, true) << single << offset << VornLog::FastItem::end;
    resetMatch();
    result.level = -1;
    result.meaning = NO_MEANING;
    const int32_t start = offset == -1 ? iReader->iOffset : offset;
    const Window w = window();
    struct BinaryScan {
        explicit BinaryScan(bool& flag) : iFlag(flag) { iFlag = true; }
        ~BinaryScan() { iFlag = false; }
        bool& iFlag;
    } binaryScan(iBinaryScan);
    iByteWork.clear();
    // The bytes since the last escape character: taken straight from the
    // input, so a field without escapes is copied once, into the value.
    int32_t runStart = start;
    int32_t position = start;
    int32_t runEnd = start;
    int32_t found = -1;
    bool ended = start < 0;
    while (!ended) {
        if (position >= w.end) {
            ended = true;
            break;
        }
        unsigned short unit = 0;
        int32_t width = 0;
        const bool haveChar = readChar(w, position, unit, width);
        if (haveChar && iEscapeSet && unit == iEscape) {
            appendBytes(w.data + runStart, static_cast<size_t>(position - runStart));
            position += width;
            if (position >= w.end) {
                runStart = position;
                ended = true;
                break;
            }
            appendBytes(w.data + position, 1);
            runStart = ++position;
            if (single) break;
            continue;
        }
        if ((haveChar && iTextCount > 0 && unitHead(unit) >= iVisibleBase) ||
            (iHexCount > 0 && iByteHeads[w.data[position]] >= iVisibleBase)) {
            int32_t bytes = 0;
            found = matchAt(w, position, haveChar, unit, width, bytes);
            if (found >= 0) {
                recordMatch(found, position);
                runEnd = position;
                position += bytes;
                break;
            }
        }
        ++position;
        if (single) break;
    }
    if (found < 0) runEnd = position;

    if (found >= 0) {
        result.level = iDetails[static_cast<size_t>(found)].level;
        result.meaning = iDetails[static_cast<size_t>(found)].meaning;
    } else if (ended) {
        result.meaning = END_OF_BITSTREAM;
    }
    if ((single && found < 0) || start < 0) {
        result.data = PWFData(static_cast<const unsigned char*>(nullptr), 0, LT_BINARY, OWN_COPY);
        position = start;
    } else {
        const size_t run = runEnd > runStart ? static_cast<size_t>(runEnd - runStart) : 0;
        if (iByteWork.empty()) {
            result.data = PWFData(run ? w.data + runStart : nullptr, static_cast<int32_t>(run), LT_BINARY, OWN_COPY);
        } else {
            appendBytes(w.data + runStart, run);
            result.data = PWFData(iByteWork.data(), static_cast<int32_t>(iByteWork.size()), LT_BINARY, OWN_COPY);
        }
        iReader->iOffset = position;
    }
    if (VornLog::isActive(VornLog::DebugExit))
        VornLog::FastDebugExitItem(this, function, true)
            << position << result.level << getTraceMeaningStr(result.meaning) << VornLog::FastItem::end;
    return position;
}

// Bytes before the end that hold no whole character: the data (or the
// sub-buffer, such as a fixed-length tag) ends inside a character. Taking
// that as the end of the data would drop the bytes without a word.
void NXDTerminatingMarkupMatcher::cutOffCharacter(const char* function, int32_t offset) const
{
    VORN_THROW(VornConversionException, this, function, CP_CONV_INVALID_BYTES, "Invalid data for code page",
               iReader->getCodepage(), offset);
}

void NXDTerminatingMarkupMatcher::internalError(const char* function, const char* text) const
{
    VORN_THROW(VornParserException, this, function, CP_LUMO_INTERNAL_ERROR, text);
}

int32_t NXDTerminatingMarkupMatcher::getAlternativeMarkup(MarkupIdentifier& id)
{
    static const char* const function = "NXDTerminatingMarkupMatcher::getAlternativeMarkup";
    id = MarkupIdentifier();
    const int32_t count = static_cast<int32_t>(iDetails.size());
    if (iLastMatch >= count) internalError(function, "Markup value has been removed from main markup list.");
    // Nothing was recognised: there is no meaning to replace.
    if (iLastMatch < 0 || iMarkupStart < 0) return iMarkupStart >= 0 ? iMarkupStart : iReader->iOffset;

    const Window w = window();
    const int32_t start = iMarkupStart;
    const Details& last = iDetails[static_cast<size_t>(iLastMatch)];
    const int32_t candidate = last.nextOlder;
    int32_t sameRecord = -1, sameBytes = 0, otherRecord = -1, otherBytes = 0;
    unsigned short unit = 0;
    int32_t width = 0;
    if (!last.hex) {
        if (candidate >= iVisibleBase) {
            if (!readChar(w, start, unit, width))
                internalError(function, "Bitstream end found - offset has moved since markup read.");
            if (unit != iDetails[static_cast<size_t>(candidate)].first)
                internalError(function, "Markup value has been removed from first character markup list.");
            sameRecord = matchTextChain(w, candidate, start, width, INT32_MAX, sameBytes);
        }
        if (iHexCount > 0 && start < w.end) {
            const int32_t head = iByteHeads[w.data[start]];
            if (head >= iVisibleBase) otherRecord = matchHexChain(w, head, start, iLastMatch, otherBytes);
        }
    } else {
        if (candidate >= iVisibleBase) {
            if (start >= w.end) internalError(function, "Bitstream end found - offset has moved since markup read.");
            if (w.data[start] != iDetails[static_cast<size_t>(candidate)].first)
                internalError(function, "Original Markup value has been removed from first character markup list.");
            sameRecord = matchHexChain(w, candidate, start, INT32_MAX, sameBytes);
        }
        if (iTextCount > 0 && readChar(w, start, unit, width)) {
            const int32_t head = unitHead(unit);
            if (head >= iVisibleBase) otherRecord = matchTextChain(w, head, start, width, iLastMatch, otherBytes);
        }
    }
    int32_t record = sameRecord, bytes = sameBytes;
    if (otherRecord >= 0 &&
        (sameRecord < 0 || otherBytes > sameBytes || (otherBytes == sameBytes && otherRecord > sameRecord))) {
        record = otherRecord;
        bytes = otherBytes;
    }
    if (record < 0) return start;
    iLastMatch = record;
    id.level = iDetails[static_cast<size_t>(record)].level;
    id.meaning = iDetails[static_cast<size_t>(record)].meaning;
    iReader->iOffset = start + bytes;
    if (VornLog::isActive(VornLog::DebugTrace))
        VornLog::FastDebugTraceItem(this, function, true)
            << "Alternative markup" << id.level << getTraceMeaningStr(id.meaning) << VornLog::FastItem::end;
    return start + bytes;
}

const char* NXDTerminatingMarkupMatcher::getTraceMeaningStr(int32_t meaning)
{
    switch (meaning) {
    case END_OF_BITSTREAM: return "END_OF_BITSTREAM";
    case END_OF_LEVEL: return "END_OF_LEVEL";
    case NO_MEANING: return "NO_MEANING";
    case GROUP_TERMINATOR: return "GROUP_TERMINATOR";
    case DELIMITER: return "DELIMITER";
    case REPEATING_ELEMENT_DELIMITER: return "REPEATING_ELEMENT_DELIMITER";
    case TAG_DATA_SEPARATOR: return "TAG_DATA_SEPARATOR";
    default: return "UNKNOWN_MEANING";
    }
}

void NXDTerminatingMarkupMatcher::reset()
{
    iCurrentLevel = -1;
    iDetails.truncate(0);
    iUnitPool.clear();
    iBytePool.clear();
    iTextCount = 0;
    iHexCount = 0;
    iVisibleBase = 0;
    iSpawns.clear();
    // A page of its own with no records reads as the shared empty page.
    for (size_t page = 0; page < 256; ++page) {
        if (iOwnedPages[page]) {
            std::copy(kNoRecords.begin(), kNoRecords.end(), iOwnedPages[page].get());
            iUnitHeads[page] = iOwnedPages[page].get();
        } else {
            iUnitHeads[page] = kNoRecords.data();
        }
    }
    std::fill(std::begin(iByteHeads), std::end(iByteHeads), -1);
    iEscapeSet = false;
    iEscape = 0;
    iLineBreaksAreLayout = false;
    iLastMatch = -1;
    iMarkupStart = -1;
    iFirstMatch = -1;
    iBinaryScan = false;
    // The bytes a plain run stops at, as the decoder left them before any
    // markup marked more (the decoding tables themselves stay: the code
    // page is the reader's, which stays).
    for (int i = 0; i < 256; ++i) {
        iStopBytes[i] = iDecodeMode == DECODE_UTF8          ? i >= 0x80
                        : iDecodeMode == DECODE_SINGLE_BYTE ? iByteUnits[i] == kUndecodable
                                                            : 1;
    }
    std::fill(std::begin(iUnitMarked), std::end(iUnitMarked), 0);
    std::fill(std::begin(iPushReady), std::end(iPushReady), 0);
    releaseLargeRoom();
    iTextLength = 0;
    iByteWork.clear();
}

void NXDTerminatingMarkupMatcher::releaseLargeRoom()
{
    const size_t keptRoom = size_t(1) << 16;
    if (iTextCapacity > keptRoom) {
        iTextWork.reset();
        iTextCapacity = 0;
        iTextLength = 0;
    }
    if (iByteWork.capacity() > keptRoom) std::vector<unsigned char>().swap(iByteWork);
}
