// The markup in force while a Lumo message is read (delimiters, repeating
// element delimiters, tag-data separators and group terminators, each with
// the level of the parse item that added it) and the one question asked of
// it: starting at an offset, which markup comes first and what lies before it.
#ifndef NXDTERMINATINGMARKUPMATCHER_H
#define NXDTERMINATINGMARKUPMATCHER_H

#include "markupstring.h"
#include "pwfdata.h"
#include "textbufferreader.h"
#include "vornlog.h"
#include "vornwstring.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

class NXDHexMnemonicConverter;
class SpawnableTextBufferReader;

// What a recognised markup means to the level that registered it.
enum _MARKUP_MEANING : int32_t {
    END_OF_BITSTREAM = -3,  // the data ended first (or with an escape character)
    END_OF_LEVEL = -2,      // used by the separation kinds; never produced here
    NO_MEANING = -1,        // no markup recognised
    GROUP_TERMINATOR = 0,
    DELIMITER = 1,
    REPEATING_ELEMENT_DELIMITER = 2,
    TAG_DATA_SEPARATOR = 3
};

// The level and meaning of a recognised markup; {-1, NO_MEANING} for none.
struct MarkupIdentifier {
    MarkupIdentifier() : level(-1), meaning(NO_MEANING) {}
    MarkupIdentifier(int32_t level_, _MARKUP_MEANING meaning_) : level(level_), meaning(meaning_) {}
    int32_t level;
    _MARKUP_MEANING meaning;
};

// A text read: the markup that ended it and the text before it.
struct markup : MarkupIdentifier {
    VornWstring text;
};

// A text read as a span into the matcher's collecting buffer (never a null
// pointer, empty or not): valid until the matcher's next recognition. A field converted straight from it costs
// no string of its own.
struct markupSpan : MarkupIdentifier {
    UnitSpan text;
};

// A binary read: the markup that ended it and the bytes before it (a binary
// value holding its own copy).
struct binaryMarkup : MarkupIdentifier {
    PWFData data;
};

class NXDTerminatingMarkupMatcher : public VornOwnedLogSource {
public:
    // The reader and the hexadecimal converter are borrowed and must outlive
    // the matcher; the converter must work in the reader's code page. Starts
    // with no markup, no escape character and level -1.
    NXDTerminatingMarkupMatcher(const VornNamedLogSource* owner, SpawnableTextBufferReader* reader,
                                NXDHexMnemonicConverter* hexConverter);
    ~NXDTerminatingMarkupMatcher() override;
    NXDTerminatingMarkupMatcher(const NXDTerminatingMarkupMatcher&) = delete;
    NXDTerminatingMarkupMatcher& operator=(const NXDTerminatingMarkupMatcher&) = delete;

    // --- Markup in force ---------------------------------------------------

    // Pushes the markup at the current level with this meaning. The matcher
    // keeps its own copy of the text (or of the bytes of hexadecimal markup),
    // so the caller's string may change or go once this returns. Empty markup
    // takes its place on the stack but is never recognised.
    void addTerminatingMarkup(const MarkupString& markup, _MARKUP_MEANING meaning)
    {
        // Markup is added for every level read, and most of it is one unit
        // of text (a delimiter, a terminator) that has been in force before:
        // that push costs the caller no call.
        const VornWstring& text = markup.getValue();
        if (text.length() == 1 && !markup.containsHexValue() && !VornLog::isActive(VornLog::DebugEntry)) {
            const unsigned short unit = text.c_str()[0];
            if (pushReadyUnit(unit, meaning)) return;
            int32_t* const page = iOwnedPages[unit >> 8].get();
            if (page && iDetails.size() < iDetails.capacity() && stopMarked(unit) &&
                (!iLineBreaksAreLayout || (unit != CR && unit != LF))) {
                if (unit < 256 && unit != CR && unit != LF) iPushReady[unit] = 1;
                pushUnitInto(page, meaning, unit);
                return;
            }
        }
        addMarkup(markup, meaning);
    }
    // The quickest way of addTerminatingMarkup, for a caller that knows its
    // markup to be the one unit of text `unit` (not hexadecimal): false,
    // with nothing done, when that way is not open (the unit was not pushed
    // before in this matcher, no room is reserved, or pushes are traced).
    // The caller then adds the markup with addTerminatingMarkup.
    bool pushReadyUnit(unsigned short unit, _MARKUP_MEANING meaning)
    {
        if (unit >= 256 || !iPushReady[unit] || iDetails.size() >= iDetails.capacity() ||
            VornLog::isActive(VornLog::DebugEntry))
            return false;
        pushUnitInto(iOwnedPages[0].get(), meaning, unit);
        return true;
    }
    // The same for a caller that knows its markup to be the one unit of
    // text `unit`, while line breaks are layout and `unit` is CR or LF: the
    // two records addTerminatingMarkup pushes for it then (see
    // setLineBreaksAreLayout). False, with nothing done, for any other unit,
    // when pushes are traced, or when a page, a mark or room is to be made
    // first; the caller then adds the markup with addTerminatingMarkup.
    bool pushLineBreakUnit(unsigned short unit, _MARKUP_MEANING meaning)
    {
        if ((unit != CR && unit != LF) || !iLineBreaksAreLayout || VornLog::isActive(VornLog::DebugEntry))
            return false;
        return pushLineBreakReady(meaning);
    }
    // Pops the newest markup; nothing when none is in force.
    void removeLastMarkup();

    // Whether line breaks are layout between segments (messaging standards
    // 3 and 4); off at construction, set before markup is added. Then the
    // line break a text markup ends with (CR, LF or CR LF) stands for any
    // line break: it matches CR LF, LF or CR, and, after other markup text,
    // no line break at all. A markup that is only a line break ("<CR>")
    // thus reads segments ended by CR, CR LF or LF alike; "'<CR><LF>" reads
    // them with or without a line break after the "'".
    void setLineBreaksAreLayout(bool on) { iLineBreaksAreLayout = on; }
    bool lineBreaksAreLayout() const { return iLineBreaksAreLayout; }
    // Pops markup while the newest is at `level` or deeper (-1: the current
    // level); the current level then becomes `level` - 1 (-1 for a negative
    // level).
    void removeTerminatingMarkupToLevel(int32_t level)
    {
        if (VornLog::isActive(VornLog::DebugEntry)) traceRemoveToLevel(level);
        if (level == -1) level = iCurrentLevel;
        // Most removals at a level's end find its markup gone already: those
        // set up no pop.
        if (!iDetails.empty() && iDetails.back().level >= level) {
            if (!popSingle(LevelStop{level})) popToLevel(level);
        }
        iCurrentLevel = level < 0 ? -1 : level - 1;
    }
    // Pops markup while the newest has a level and a meaning at or above
    // those of `id`: {level, DELIMITER} drops a level's delimiters,
    // repeating element delimiters and separators but keeps its terminator.
    void removeTerminatingMarkupToMarkup(const MarkupIdentifier& id)
    {
        // Most calls (a repeating element delimiter dropped once more) find
        // nothing to drop: those cost no call while no trace is written.
        // The level and meaning are taken apart first, so that the caller's
        // identifier need not be made in memory for the trace call.
        const int32_t level = id.level;
        const _MARKUP_MEANING meaning = id.meaning;
        if (VornLog::isActive(VornLog::DebugEntry)) traceRemoveToMarkup(level, meaning);
        if (!iDetails.empty() && !MarkupStop{level, meaning}(iDetails.back(), 0)) {
            if (!popSingle(MarkupStop{level, meaning})) popToMarkup(level, meaning);
        }
    }
    // Markup records in force, visible or hidden by a spawn (a markup that
    // is only a line break takes two while line breaks are layout).
    int32_t getMarkupCount() const { return static_cast<int32_t>(iDetails.size()); }

    // The level newly added markup receives. The separation kinds raise it to
    // their item's level before adding; removal to a level lowers it.
    int32_t getCurrentLevel() const { return iCurrentLevel; }
    void setCurrentLevel(int32_t level) { iCurrentLevel = level; }

    // Empty text: no escape character; one unit: that unit escapes the
    // character after it. Longer text fails with 0xC00015E3 and keeps the
    // escape character in force.
    void setEscapeCharacter(const MarkupString& escape);

    // --- Recognition -------------------------------------------------------

    // From `offset` (-1: the reader's offset) reads up to and including the
    // first markup in force: `result.text` receives the text before it (the
    // escape characters dropped, each escaped character kept as data) and
    // the identifier the markup's level and meaning, or {-1, END_OF_BITSTREAM}
    // when the data (or the sub-buffer) ends first. Returns the offset after
    // what was read, which also becomes the reader's offset.
    //
    // With `single` set only the character at `offset` is examined: markup
    // starting there is read as above; otherwise the text is empty, the
    // meaning is NO_MEANING (END_OF_BITSTREAM at the end of the data), the
    // result is `offset` and the reader does not move.
    //
    // Where several markups match, the longest (in bytes) wins, and of equal
    // lengths the newest. Conversion failures of the reader pass through;
    // bytes before the end that hold no whole character (the data or the
    // reader's spawned end cuts one off) fail the same way, with 0xC00015B1,
    // the code page and the offset of the character.
    int32_t identifyMarkup(markup& result, bool single, int32_t offset = -1);
    // The same with the text as a span (see markupSpan). The choice of the
    // quick read is inline: a field read then costs one call.
    int32_t identifyMarkup(markupSpan& result, bool single, int32_t offset = -1)
    {
        if (iHexCount == 0 && !VornLog::isActive(VornLog::DebugEntry)) {
            if (!single) {
                if (iDecodeMode == DECODE_UTF8) return identifyShort(result, offset);
                if (iDecodeMode == DECODE_SINGLE_BYTE) return identifyQuick<DECODE_SINGLE_BYTE>(result, offset);
            } else if (iDecodeMode == DECODE_UTF8 || iDecodeMode == DECODE_SINGLE_BYTE) {
                return identifyOne(result, offset);
            }
        }
        return identifyGeneral(result, single, offset);
    }
    // The same for binary data: bytes that start no markup are taken one at
    // a time; an escape character takes the one byte after it as data.
    int32_t identifyMarkup(binaryMarkup& result, bool single, int32_t offset = -1);

    // Another meaning for the bytes the latest recognition matched: the next
    // older markup of the same first unit or byte that also matches there
    // (or one of the other kind, text or hexadecimal, added before it). On
    // success `id` receives its level and meaning, the reader moves past it
    // and the offset after it is returned; each call goes one further. With
    // no (further) alternative `id` is {-1, NO_MEANING} and the start of the
    // markup (the reader's offset when nothing was recognised) is returned.
    // Fails with 0x4000153A when the matched markup was removed meanwhile or
    // the data there no longer starts with it.
    int32_t getAlternativeMarkup(MarkupIdentifier& id);
    // Makes the first meaning of the latest recognition current again, so
    // that getAlternativeMarkup starts over; the reader does not move.
    void revertToFirstMarkupMeaning() { iLastMatch = iFirstMatch; }
    // Where the latest recognised markup started; -1 when the latest
    // recognition found none.
    int32_t getMarkupStartOffset() const { return iMarkupStart; }

    // What getAlternativeMarkup and revertToFirstMarkupMeaning work from: the
    // latest recognition's first and current match and where it started. A
    // look-ahead that recognises markup of its own (reading a tag) puts it
    // back afterwards, so that the markup its caller holds keeps its
    // alternative meanings.
    struct RecognitionState {
        int32_t lastMatch;
        int32_t markupStart;
        int32_t firstMatch;
    };
    RecognitionState getRecognitionState() const { return {iLastMatch, iMarkupStart, iFirstMatch}; }
    void setRecognitionState(const RecognitionState& state)
    {
        iLastMatch = state.lastMatch;
        iMarkupStart = state.markupStart;
        iFirstMatch = state.firstMatch;
    }

    // --- Sub-buffers -------------------------------------------------------

    // Hides every markup in force: only markup added afterwards is recognised,
    // even where it shares a first unit with hidden markup.
    void spawnTerminatingMarkupMatcher();
    // Shows the markup hidden by the latest spawn again (nothing when none is
    // open); the current level is kept. The markup added inside may be
    // removed before or after this call.
    void unspawnTerminatingMarkupMatcher();
    int32_t getSpawnDepth() const { return static_cast<int32_t>(iSpawns.size()); }

    // Whether the characters from offset are the n units: the offset after
    // them when they are, -1 when one differs, -2 when no whole character
    // lies before the reader's end where one is needed. Characters are
    // decoded as identifyMarkup decodes them (from a table where the code
    // page allows), so a tag test costs no reader call per character; a
    // conversion failure of the reader passes through. The reader does not
    // move.
    int32_t matchUnits(const unsigned short* units, uint32_t n, int32_t offset) const;

    // Whether a text read from offset would be empty: markup in force
    // starts there (no escape character before it), or the data (or the
    // sub-buffer) ends there. The reader does not move and the latest
    // recognition stays as it was.
    bool endsTextAt(int32_t offset) const;

    // The unit of the character at offset, decoded as matchUnits decodes
    // it; false when no whole character lies there before the reader's end.
    bool unitAt(int32_t offset, unsigned short& unit) const;
    // The same, a character of one byte read without a call.
    bool unitAtQuickly(int32_t offset, unsigned short& unit) const
    {
        int32_t available = 0;
        const unsigned char* const data = iReader->getBytes(available);
        if (data && offset >= 0 && offset < std::min(iReader->getEndOffset(), available)) {
            const unsigned char byte = data[offset];
            if (iDecodeMode == DECODE_UTF8 && byte < 0x80) {
                unit = byte;
                return true;
            }
            if (iDecodeMode == DECODE_SINGLE_BYTE && iByteUnits[byte] != kUndecodable) {
                unit = static_cast<unsigned short>(iByteUnits[byte]);
                return true;
            }
        }
        return unitAt(offset, unit);
    }

    // The offset after the characters from offset on that skipped accepts,
    // decoded as matchUnits decodes them. Mostly nothing is to be skipped:
    // a first character of one byte that skipped refuses answers that
    // without a call.
    int32_t skipUnits(int32_t offset, bool (*skipped)(unsigned short)) const
    {
        if (firstByteRefused(offset, skipped)) return offset;
        return skipUnitsFrom(offset, skipped);
    }

    // Whether a unit can be layout between segments: a blank, a tab or a
    // line break (CR, LF).
    static bool isSegmentLayoutUnit(unsigned short unit)
    {
        return unit == 0x20 || unit == 0x09 || unit == CR || unit == LF;
    }
    // The offset after the layout between two segments at offset, decoded
    // as matchUnits decodes it: line breaks, and the blanks and tabs between
    // the text of a terminator and the line break after it ("~", a blank,
    // LF), with the lines of blanks and tabs that follow, up to the last
    // line break among them. Blanks and tabs that no line break follows, or
    // that follow a line break or start the data, start the text of the
    // segment after them and are not skipped: where the terminator is a
    // line break itself (HL7), blanks before it end a segment, as blanks
    // before any terminator do, and a segment of blanks alone is written
    // back as blanks and that line break. Without a line break to skip
    // offset comes back. Mostly nothing is to be skipped: a first character
    // of one byte that is no layout answers that without a call.
    int32_t skipSegmentLayout(int32_t offset) const
    {
        if (firstByteRefused(offset, isSegmentLayoutUnit)) return offset;
        return skipSegmentLayoutFrom(offset);
    }

    // The newest visible markup record whose text starts with this unit (or
    // whose bytes start with this byte); -1 when there is none.
    int32_t findCharacter(unsigned short unit) const;
    // Whether markup of text in force may start with this unit: false
    // tells, without a call, that none does.
    bool mayStartMarkup(unsigned short unit) const { return iTextCount > 0 && unitHead(unit) >= iVisibleBase; }
    int32_t findHexCharacter(unsigned char byte) const;

    // The name of a meaning for trace records; "UNKNOWN_MEANING" for other
    // values.
    static const char* getTraceMeaningStr(int32_t meaning);

private:
    // Whether the character at offset is one byte that decodes to a unit
    // accepted refuses: the answer of the skips above for most offsets,
    // without a call. False when a call must tell (a byte past what is
    // read, a multi-byte character, a decoding by table or converter).
    template <class Accept>
    bool firstByteRefused(int32_t offset, Accept accepted) const
    {
        int32_t available = 0;
        const unsigned char* const data = iReader->getBytes(available);
        if (!data || offset < 0 || offset >= std::min(iReader->getEndOffset(), available)) return false;
        const unsigned char byte = data[offset];
        if (iDecodeMode == DECODE_UTF8) return byte < 0x80 && !accepted(byte);
        if (iDecodeMode != DECODE_SINGLE_BYTE) return false;
        const uint32_t unit = iByteUnits[byte];
        return unit != kUndecodable && !accepted(static_cast<unsigned short>(unit));
    }

    // What may follow a text record's units as part of it.
    enum LineBreak : uint8_t {
        NO_LINE_BREAK,    // nothing
        ANY_LINE_BREAK,   // CR LF, LF, CR or nothing
        LINE_FEED         // LF or nothing (the CR record of a markup that is only a line break)
    };
    // One markup in force. Records form a stack; records with the same first
    // unit (text) or first byte (hexadecimal) are chained newest first.
    struct Details {
        int32_t level;
        _MARKUP_MEANING meaning;
        int32_t nextOlder;  // next older record of the same chain; -1 none
        int32_t length;     // units (text) or bytes (hexadecimal); 0: never recognised
        // The most units (text, line break included) or bytes (hexadecimal)
        // this record or any older one of its chain can match: a chain walk
        // stops once nothing left could beat the match it holds.
        int32_t chainMost;
        uint32_t value;     // start of the copy in the unit or byte pool
        unsigned short first;
        bool hex;
        LineBreak lineBreak;
        // The second record of one markup (a line break's LF record): it
        // goes with the record before it.
        bool secondRecord;
    };
    // The records in force. Room is reserved before a push, so that a push
    // cannot fail; popping only lowers the height.
    class RecordStack {
    public:
        size_t size() const { return iSize; }
        size_t capacity() const { return iCapacity; }
        bool empty() const { return iSize == 0; }
        void reserve(size_t n);
        Details& operator[](size_t i) { return iData[i]; }
        const Details& operator[](size_t i) const { return iData[i]; }
        Details& back() { return iData[iSize - 1]; }
        const Details& back() const { return iData[iSize - 1]; }
        const Details* data() const { return iData.get(); }
        Details& push()
        {
            if (iSize == iCapacity) reserve(iCapacity * 2 + 1);
            return iData[iSize++];
        }
        // The room is the caller's to have checked.
        Details& pushReserved() { return iData[iSize++]; }
        void truncate(size_t n) { iSize = n; }

    private:
        std::unique_ptr<Details[]> iData;
        size_t iSize = 0;
        size_t iCapacity = 0;
    };
    static constexpr unsigned short CR = 0x0D;
    static constexpr unsigned short LF = 0x0A;
    // Where a removal stops: at the first record below the level, or below
    // the level or the meaning.
    struct LevelStop {
        int32_t level;
        bool operator()(const Details& d, size_t) const { return d.level < level; }
    };
    struct MarkupStop {
        int32_t level;
        _MARKUP_MEANING meaning;
        bool operator()(const Details& d, size_t) const { return d.level < level || d.meaning < meaning; }
    };
    // The removal of most levels' markup: one record of one unit of text,
    // the newest, goes and the one below it (if any) stops the removal,
    // with nothing hidden at or above it. Done here in line as the general
    // pop would do it (no pool, no hexadecimal head, no spawn changes);
    // false, with nothing done, for any other removal. The newest record is
    // the caller's to have found going.
    template <class Stop>
    bool popSingle(Stop stop)
    {
        const size_t n = iDetails.size();
        const Details& d = iDetails[n - 1];
        if (d.length != 1 || d.hex || static_cast<size_t>(iVisibleBase) >= n) return false;
        if (n > 1 && !stop(iDetails[n - 2], n - 1)) return false;
        iOwnedPages[d.first >> 8][d.first & 0xFF] = d.nextOlder;
        --iTextCount;
        iDetails.truncate(n - 1);
        return true;
    }
    // Apart from the inline tests above, so that a removal that finds
    // nothing to remove (most of them) sets up no pop.
    [[gnu::noinline]] void popToLevel(int32_t level);
    [[gnu::noinline]] void popToMarkup(int32_t level, _MARKUP_MEANING meaning);
    // Only while there is a newest record and it is to go.
    template <class Stop>
    void popFromTop(Stop stop);
    [[gnu::noinline]] void popOther(const Details& d);
    [[gnu::noinline]] void lowerSpawns(int32_t height);
    // Whether the bytes of unit already stop a plain run (see iStopBytes):
    // then its push need not mark them.
    bool stopMarked(unsigned short unit) const
    {
        if (iDecodeMode == DECODE_UTF8) return unit >= 0x80 || iStopBytes[unit];
        if (iDecodeMode == DECODE_SINGLE_BYTE) return unit < 256 && iUnitMarked[unit];
        return true;
    }
    // Pushes one-unit text markup: its page exists, there is room for the
    // record and its bytes are marked.
    void pushUnitInto(int32_t* page, _MARKUP_MEANING meaning, unsigned short unit)
    {
        // One unit is matched by its first unit alone: no copy.
        pushOneUnitInto(page, meaning, unit, 1, 0, NO_LINE_BREAK, false);
    }
    // Pushes a markup that is only a line break, while line breaks are
    // layout, as addMarkup pushes it (a CR record that an LF may follow,
    // then the LF record that goes with it) when nothing is to be made
    // first: page 0 exists, CR and LF are marked and there is room for two
    // records. False, with nothing done, otherwise.
    bool pushLineBreakReady(_MARKUP_MEANING meaning)
    {
        int32_t* const page = iOwnedPages[0].get();
        if (!page || iDetails.size() + 2 > iDetails.capacity() || !stopMarked(CR) || !stopMarked(LF)) return false;
        pushBreakUnitInto(page, meaning, CR, LINE_FEED, false);
        pushBreakUnitInto(page, meaning, LF, NO_LINE_BREAK, true);
        return true;
    }
    void pushBreakUnitInto(int32_t* page, _MARKUP_MEANING meaning, unsigned short unit, LineBreak lineBreak,
                           bool secondRecord)
    {
        // A CR that an LF may follow can match two units. As a record of
        // text, with no copy.
        pushOneUnitInto(page, meaning, unit, lineBreak == LINE_FEED ? 2 : 1, static_cast<uint32_t>(iUnitPool.size()),
                        lineBreak, secondRecord);
    }
    // The record of a one-unit markup on top of unit's chain in page, which
    // can match up to `most` units.
    void pushOneUnitInto(int32_t* page, _MARKUP_MEANING meaning, unsigned short unit, int32_t most, uint32_t value,
                         LineBreak lineBreak, bool secondRecord)
    {
        int32_t& head = page[unit & 0xFF];
        const int32_t nextOlder = head;
        const int32_t chainMost =
            nextOlder >= 0 ? std::max(most, iDetails[static_cast<size_t>(nextOlder)].chainMost) : most;
        head = static_cast<int32_t>(iDetails.size());
        ++iTextCount;
        Details& d = iDetails.pushReserved();
        d.level = iCurrentLevel;
        d.meaning = meaning;
        d.nextOlder = nextOlder;
        d.length = 1;
        d.chainMost = chainMost;
        d.value = value;
        d.first = unit;
        d.hex = false;
        d.lineBreak = lineBreak;
        d.secondRecord = secondRecord;
    }
    void addMarkup(const MarkupString& markup, _MARKUP_MEANING meaning);
    // Pushes one text record; the room in the record, unit-head and unit
    // tables is the caller's to reserve.
    void pushTextRecord(_MARKUP_MEANING meaning, LineBreak lineBreak, bool secondRecord, const unsigned short* units,
                        int32_t length);
    void pushText(_MARKUP_MEANING meaning, const unsigned short* units, uint32_t length, uint32_t body);
    void pushUnit(_MARKUP_MEANING meaning, unsigned short unit);
    [[gnu::noinline, gnu::cold]] void traceAdd(const MarkupString& markup, _MARKUP_MEANING meaning) const;
    [[gnu::noinline, gnu::cold]] void traceRemoveToLevel(int32_t level) const;
    [[gnu::noinline, gnu::cold]] void traceRemoveToMarkup(int32_t level, _MARKUP_MEANING meaning) const;
    // Hexadecimal or empty markup; the room in the record table is the
    // caller's to reserve.
    [[gnu::noinline]] void pushOtherRecord(const MarkupString& markup, _MARKUP_MEANING meaning);


    // How characters are decoded: from a table where the code page allows,
    // through the reader otherwise.
    enum DecodeMode { DECODE_READER, DECODE_SINGLE_BYTE, DECODE_UTF8, DECODE_UTF16BE, DECODE_UTF16LE };
    // The readable bytes of one operation: the input from offset 0 up to the
    // reader's end.
    struct Window {
        const unsigned char* data;
        int32_t end;
    };

    Window window() const;
    int32_t matchUnitsSlow(const unsigned short* units, uint32_t n, int32_t offset) const;
    bool readChar(const Window& w, int32_t offset, unsigned short& unit, int32_t& width) const;
    bool readSlow(int32_t offset, unsigned short& unit, int32_t& width) const;
    int32_t matchTextChain(const Window& w, int32_t record, int32_t offset, int32_t firstWidth, int32_t newestAllowed,
                           int32_t& matched) const;
    int32_t matchHexChain(const Window& w, int32_t record, int32_t offset, int32_t newestAllowed,
                          int32_t& matched) const;
    int32_t matchAt(const Window& w, int32_t offset, bool haveChar, unsigned short unit, int32_t width,
                    int32_t& matched) const;
    // The units a line break of the given kind takes at position, and its
    // bytes in extraBytes; 0 when none is there.
    int32_t matchLineBreak(const Window& w, int32_t position, LineBreak kind, int32_t& extraBytes) const;
    int32_t unitHead(unsigned short unit) const { return iUnitHeads[unit >> 8][unit & 0xFF]; }
    // Markup is added and removed for every level read: setting a head is
    // one store once its page exists; only creating the page can fail.
    void setUnitHead(unsigned short unit, int32_t record)
    {
        if (!iOwnedPages[unit >> 8]) ensureUnitPage(unit);
        iOwnedPages[unit >> 8][unit & 0xFF] = record;
    }
    void ensureUnitPage(unsigned short unit);
    int32_t matchShiftedHex(const Window& w, int32_t& position, int32_t width, unsigned short unit);
    void resetMatch();
    void recordMatch(int32_t record, int32_t start);
    void appendUnit(unsigned short unit);
    void growText();
    template <int MODE>
    int32_t scanPlainRun(const Window& w, int32_t position);
    template <int MODE>
    int32_t scanTableRun(const Window& w, int32_t position, unsigned short& stopUnit, int32_t& stopWidth);
    // Marks the bytes that decode to unit as bytes a plain run stops at.
    void markStop(unsigned short unit);
    void reserveText(size_t extra);
    // Takes plain text from position on into the collecting buffer and
    // returns where it stopped; when it decoded the character there, its
    // unit and width (else the width stays 0).
    int32_t scanPlain(const Window& w, int32_t position, unsigned short& stopUnit, int32_t& stopWidth);
    const unsigned char* skipUnmarked(const unsigned char* p, const unsigned char* end) const;
    template <int MODE>
    void takeUnmarked(const unsigned char* p, const unsigned char* q);
    template <int MODE>
    void copyUnmarked(const unsigned char* p, const unsigned char* q);
    // The bytes a quick UTF-8 read takes as units at a time, before it
    // knows where the field ends (see widenUnits), and the bytes the short
    // read looks at (see identifyShort).
    static constexpr size_t kWidened = 16;
    static constexpr size_t kShortField = 2 * kWidened;
    static void widenUnits(const unsigned char* p, unsigned short* out);
    // `known`: the bytes from the start found plain already, which the
    // run's scan skips (identifyShort's, with more than kShortField bytes
    // from the start and room for that many; 0 for any other read).
    template <int MODE>
    int32_t identifyQuick(markupSpan& result, int32_t offset, size_t known = 0);
    int32_t identifyShort(markupSpan& result, int32_t offset);
    int32_t quickMatch(markupSpan& result, int32_t record, int32_t at, int32_t bytes);
    int32_t identifyFrom(markupSpan& result, bool single, int32_t start, int32_t position, const Window& w);
    [[gnu::noinline]] int32_t identifyGeneral(markupSpan& result, bool single, int32_t offset);
    int32_t skipUnitsFrom(int32_t offset, bool (*skipped)(unsigned short)) const;
    int32_t skipSegmentLayoutFrom(int32_t offset) const;
    // Whether the character that ends just before offset is a line break.
    bool followsLineBreak(const Window& w, int32_t offset) const;
    [[gnu::noinline]] int32_t identifyOne(markupSpan& result, int32_t offset);
    [[gnu::noinline]] int32_t identifyRest(markupSpan& result, int32_t start, int32_t position);
    void appendBytes(const unsigned char* bytes, size_t n);
    void buildDecoder();
    [[noreturn]] void cutOffCharacter(const char* function, int32_t offset) const;
    [[noreturn]] void internalError(const char* function, const char* text) const;

    SpawnableTextBufferReader* iReader;
    NXDHexMnemonicConverter* iHexConverter;
    int32_t iCurrentLevel;

    RecordStack iDetails;
    std::vector<unsigned short> iUnitPool;  // copies of text markup
    std::vector<unsigned char> iBytePool;   // bytes of hexadecimal markup
    int32_t iTextCount;                     // recognisable text records in force
    int32_t iHexCount;                      // recognisable hexadecimal records in force
    // Records below this index are hidden by the innermost spawn.
    int32_t iVisibleBase;
    struct SpawnDetails {
        int32_t visibleBase;
        int32_t currentLevel;
    };
    std::vector<SpawnDetails> iSpawns;

    // Newest record per first unit, as 256 pages of 256 entries: one lookup
    // decides that a unit starts no markup. Pages are created on first use;
    // until then a page is the shared page of -1 entries.
    const int32_t* iUnitHeads[256];
    std::unique_ptr<int32_t[]> iOwnedPages[256];
    int32_t iByteHeads[256];  // newest record per first byte

    bool iEscapeSet;
    unsigned short iEscape;
    bool iLineBreaksAreLayout;

    int32_t iLastMatch;
    int32_t iMarkupStart;
    int32_t iFirstMatch;

    DecodeMode iDecodeMode;
    // A stateful code page: a character's bytes may end with the shift-out
    // of the double-byte text after it.
    bool iStatefulEbcdic;
    // Set while binary data is scanned: characters the code page cannot
    // decode are then data, not a failure.
    bool iBinaryScan;
    // Single-byte code pages: the unit of each byte; kUndecodable where the
    // reader must decide (it reports the byte as unmappable).
    static constexpr uint32_t kUndecodable = 0x10000;
    uint32_t iByteUnits[256];
    // UTF-8 and single-byte code pages: the bytes a plain run stops at, to
    // be looked at one by one: bytes the table does not decode on their own,
    // and every byte that has decoded to the escape character or to the
    // first unit of markup (or has started hexadecimal markup) since the
    // matcher was made. A byte stays marked when its markup goes, which
    // costs a closer look at it, never a missed markup.
    unsigned char iStopBytes[256];
    // Single-byte code pages: the units below 256 already marked.
    unsigned char iUnitMarked[256];
    // Code pages decoded through the reader: the bytes of CR and of LF, and
    // how many there are (0 when the code page has none). The character
    // before an offset is one of them when the bytes before it are: the
    // bytes of a line break are never the end of another character in the
    // code pages the reader decodes (their multi-byte characters end in
    // bytes above 0x2F, UTF-32 characters are aligned).
    unsigned char iLineBreakBytes[2][8] = {};
    int32_t iLineBreakLengths[2] = {0, 0};
    // Units below 256 (other than CR and LF, which depend on the layout
    // setting) that a one-unit push has found with their page made and their
    // bytes marked: both stay so until a reset, so the next push of the unit
    // needs neither test.
    unsigned char iPushReady[256];

    // Reused collecting buffers: a field's text or bytes go once from here
    // into the caller's string or value.
    std::unique_ptr<unsigned short[]> iTextWork;
    size_t iTextCapacity;
    size_t iTextLength;
    std::vector<unsigned char> iByteWork;

public:
    // Puts the matcher in the state it was made in (the same reader and
    // hexadecimal converter): no markup, no escape character, level -1,
    // line breaks not layout, no recognition; a parser keeps one matcher
    // from message to message. The room grown for markup and text stays
    // (very large text room goes), so an ordinary message allocates nothing
    // here.
    void reset();
    // Lets go of very large text and byte room (more than 65,536 elements)
    // grown for one message; what an ordinary message grows stays.
    void releaseLargeRoom();
};

#endif
