// Reading code-page text out of the host's input buffer, by byte offset.
//
// A "character" here is one UTF-16 unit. A character outside the BMP is read
// as its two surrogates: the first covers the first half of its bytes, the
// second the rest, so that byte lengths always add up to the bytes consumed.
//
// Characters are decoded a run of bytes at a time, in one stream from where a
// read starts, so that the shift state of a stateful code page carries from
// character to character. A character's bytes run up to the next character's:
// shift bytes belong to the character before them (to the first character
// when a read starts on one). Reading a byte range as a whole and reading it
// character by character give the same characters at the same offsets.
#ifndef TEXTBUFFERREADER_H
#define TEXTBUFFERREADER_H

#include "bitstreambuffer.h"
#include "cpunicodeconverter.h"
#include "pwfdata.h"
#include "vornwstring.h"

#include <cstdint>
#include <map>
#include <vector>

class TextBufferReader {
public:
    struct Workspace;
    // converter: the code page's converter, not owned; null makes the reader
    // create (and own) one for ccsid and byteOrder. workspace: the room the
    // reader decodes in, not owned (see Workspace); null makes the reader
    // use its own.
    TextBufferReader(const BitstreamBuffer* buffer, int32_t ccsid, int32_t byteOrder,
                     const CPUnicodeConverter* converter = nullptr, Workspace* workspace = nullptr);
    virtual ~TextBufferReader();
    TextBufferReader(const TextBufferReader&) = delete;
    TextBufferReader& operator=(const TextBufferReader&) = delete;

    // Reads buffer (none: nothing) from offset 0 with the same code page,
    // converter and workspace, as a reader newly made for it would: nothing
    // read before stays, and the workspace keeps its room as a reader's end
    // leaves it. An owner reading message after message keeps one reader.
    virtual void reset(const BitstreamBuffer* buffer);

    // The current byte offset: where reads start by default, moved by reads
    // that consume. Callers set it freely; reads check it.
    int32_t iOffset;

    // The end of the readable bytes: the end of the input, or of the
    // innermost spawned limit.
    int32_t getEndOffset() const { return iEnd; }
    const BitstreamBuffer* getBuffer() const { return iBuffer; }
    // The input's bytes from offset 0 and how many of them lie in one block,
    // as the buffer gave them when the reader was made or reset: the input
    // stays as it is while it is read (the end and the decoded characters
    // rest on that too), so scanners reach it without a call per read. Null,
    // with none available, for an empty input.
    const unsigned char* getBytes(int32_t& available) const
    {
        available = iAvailable;
        return iBytes;
    }
    const CPUnicodeConverter* getConverter() const { return iConverter; }
    int32_t getCodepage() const { return iCcsid; }
    int32_t getByteOrder() const { return iByteOrder; }

    // The character at offset (-1: the current offset) and its byte length;
    // advance moves the current offset past it. False, outputs untouched,
    // when no whole character lies before the end.
    bool getCharacter(unsigned short* unit, bool advance, int* byteLength, int32_t offset = -1);
    // The same without moving the current offset, through a cache of ten
    // recently read characters.
    bool getCharacterCached(unsigned short* unit, int* byteLength, int32_t offset);

    // The text of the bytes from start (-1: the current offset) up to end;
    // the current offset moves to end. stopAtNull: the text ends before its
    // first null character. False (nothing changed) when the range does not
    // lie within the readable bytes.
    bool getPWFString(VornWstring& out, int32_t start, int32_t end, bool stopAtNull);
    // The same as a string value; a range outside the readable bytes throws
    // VornRecoverableException CP_TXTBUF_INPUT_DATA_TOO_SHORT.
    PWFData getString(int32_t start, int32_t end, bool stopAtNull);
    // count characters from offset (-1: the current offset); a negative count
    // reads up to and including a null character, which is not part of the
    // text. The current offset moves past what was read. stopAtNull: the text
    // ends before its first null character (all count characters are still
    // consumed). False (nothing changed) when the data ends first.
    bool getPWFStringSection(VornWstring& out, int32_t count, bool stopAtNull, int32_t offset);
    bool getStringSection(PWFData& out, int32_t count, bool stopAtNull, int32_t offset);
    // Moves the current offset forward by n characters; false (not moved)
    // past the end.
    bool moveOffsetChars(int32_t n);

protected:
    int32_t iEnd;

private:
    struct CacheSlot {
        unsigned short unit;
        int32_t offset;  // -1: free
        int byteLength;
    };
    // One decoded unit: its bytes, and the end of its whole character (the
    // same as offset + length but for the first surrogate of a pair).
    struct Unit {
        unsigned short unit;
        int32_t length;
        int32_t characterEnd;
    };

public:
    // The containers a reader decodes and reads sections in. An owner that
    // creates reader after reader (one per message) keeps one workspace for
    // all of them, so that the room grown for one message serves the next
    // instead of being allocated again, step by step, for each. Holds no
    // state from one reader to the next. One reader at a time: a reader
    // must be gone before the next one is given the same workspace.
    struct Workspace {
        std::vector<Unit> runUnits;
        std::vector<int32_t> runIndex;
        CPUnicodeConverter::DecodedRun decoded;
        std::vector<unsigned short> section;
    };

private:
    bool readUnit(int32_t offset, unsigned short& unit, int32_t& byteLength);
    bool readSection(std::vector<unsigned short>& units, int32_t count, int32_t& offset);
    // The unit that starts at offset, decoding a run from there when neither
    // the current run nor a known second surrogate has it; null when the
    // data ends inside the character. Unmappable bytes throw.
    const Unit* unitAt(int32_t offset);
    void decodeFrom(int32_t offset);
    static void dropLargeRooms(Workspace& work);
    // Whether the byte at offset lies in double-byte text (stateful EBCDIC).
    bool shiftedOutAt(int32_t offset);

    const BitstreamBuffer* iBuffer;
    void takeBytes();
    const unsigned char* iBytes;
    int32_t iAvailable;
    int32_t iCcsid;
    int32_t iByteOrder;
    const CPUnicodeConverter* iConverter;
    CPUnicodeConverter* iOwnedConverter;
    CacheSlot iCache[10];
    // The current run: units by their first byte's offset from iRunStart
    // (-1: no unit starts there), up to iRunEnd, where the run stopped as
    // iRunStop says.
    int32_t iRunStart;
    int32_t iRunEnd;
    CPUnicodeConverter::DecodedRun::Stop iRunStop;
    // The units of the run (iRunUnits), their index (iRunIndex) and the
    // rest of the room the reader works in: its own or one it was lent.
    Workspace iOwnWorkspace;
    Workspace& iWork;
    // Every second surrogate the reader has reported, by offset, so that the
    // middle of a character outside the BMP stays readable after other runs.
    std::map<int32_t, Unit> iSecondSurrogates;
    // The shift state last worked out, and at which offset.
    int32_t iShiftKnownAt;
    bool iShiftKnownOut;
};

// A reader whose end can be pulled in to a sub-buffer and restored.
class SpawnableTextBufferReader : public TextBufferReader {
public:
    using TextBufferReader::TextBufferReader;
    // As TextBufferReader::reset, and nothing spawned.
    void reset(const BitstreamBuffer* buffer) override
    {
        TextBufferReader::reset(buffer);
        iSpawnedEnds.clear();
    }
    // Limits reading to the n bytes from the current offset (fewer when less
    // data is readable; none for a negative n) until the matching unspawn.
    void spawnTextBufferReader(int32_t n);
    // Restores the end in force before the latest spawn; false when nothing
    // is spawned.
    bool unspawnTextBufferReader();

private:
    std::vector<int32_t> iSpawnedEnds;
};

#endif
