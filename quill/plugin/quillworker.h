// The Quill worker: what the host drives to parse fixed-layout records into
// its events (and, later, to write message trees back into records).
//
// A parse walks the record with an explicit stack of context objects (a
// message, structures, choices and one shared field context, quillcontext.h)
// over the rows of the current Quill descriptor. Each parseNext runs the
// start, parse and end steps of the context on top; an end step opens the
// next child or the next occurrence, or removes its finished context and
// hands over to the context below. The contexts read fields through the
// worker's field reader (ReadDataFromBitstream) and null checks, and reach
// the worker's settings, positions and bookkeeping through the services
// below.
//
// Host order for one parse: setWireFormatDescriptor, initializeParse,
// setFIHandler, then parse, or parseFirst and parseNext while hasNext, then
// release. Each initialisation makes one frame of settings (a copy of the
// descriptor's project row adjusted by the message properties) and a data
// converter for it; the frame belongs to the descriptor push in force, and
// release pops the frames of the descriptor it pops. So a descriptor the host
// pushes for an embedded message and pops again does not take the enclosing
// message's settings with it, and parsing message after message on one worker
// keeps one frame per descriptor.
//
// Failures: parseFirst wraps what its steps throw into 0xC000142F "Quill
// General Error"; parseNext into 0xC0001556 (the input ended inside an
// element that repeats to the end of the bitstream), 0xC0001433 "Quill
// Parsing error", or 0xC000142F when no context is left; the caught error is
// nested.
//
// A write runs to its end in one call: write walks the host's message tree
// with the worker's tree iterator in step with the descriptor's rows (the
// contexts' write orders, quillcontext.h) and writes each field with the
// field writer (WriteDataToBitstream, quillwriter.cpp). Its failures are
// 0xC000142F around the message context's 0xC00014E6 "Quill Writing error";
// a failed write leaves the worker ready for the next one.
//
// A worker is used by one thread at a time; workers on several threads may
// share descriptors, which a parse only reads.
#ifndef QUILLWORKER_H
#define QUILLWORKER_H

#include "bitstreambuffer.h"
#include "bitstreamworker.h"
#include "cpunicodeconverter.h"
#include "datacnv.h"
#include "fitreeiterator.h"
#include "quilldictionaryinfo.h"
#include "quillwritecursor.h"
#include "vornlog.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

class CContext;
class CField;

// A code page byte by byte, for texts read and written without a converter
// call: the UTF-16 unit of each byte that is a whole character whatever
// stands around it (every byte a single-byte code page maps, the ASCII bytes
// of UTF-8), and the byte of each unit below 0x100 that the converter writes
// as that one byte. Made from a converter the first time it is asked for and
// kept while the code page stays; it has nothing for a stateful EBCDIC or
// another multi-byte code page, whose bytes depend on their neighbours.
struct DirectCodePage {
    static constexpr uint32_t NO_UNIT = 0x10000;
    // The converter's tables, made again when its code page or byte order
    // is not the one they stand for; false when the code page has none.
    bool use(const CPUnicodeConverter* converter)
    {
        if (converter && converter->getCcsid() == ccsid && converter->getByteOrder() == order) return any;
        return load(converter);
    }
    bool load(const CPUnicodeConverter* converter);
    // count units as their bytes at out; false at the first unit without
    // one (out then holds a part).
    bool encode(const unsigned short* units, int32_t count, unsigned char* out) const;
    uint32_t units[256];  // by byte; NO_UNIT: none
    int16_t bytes[256];   // by unit below 0x100; -1: none
    int32_t ccsid = -1;
    int32_t order = 0;
    bool any = false;
};
class FIHandler;
class FIMessageTree;
class MessageInfo;
class TextBufferReader;
class TextBufferWriter;

// The worker's read-only view of the host's input: the bytes in place (never
// copied; the host's buffer must outlive the parse) and the current byte
// offset of the parse, which the field reader and the contexts move.
class BitstreamBufferReader final : public BitstreamBuffer {
public:
    BitstreamBufferReader(int32_t length, const unsigned char* data);
    // Byte at of the input; null without data or at and past the end.
    const void* getData(int32_t at) const override;
    // The same, also storing the bytes from at to the end in available.
    const void* getData(int32_t* available, int32_t at) const override;
    int32_t getLength() const override { return length; }

    int32_t offset;
    int32_t length;
    const unsigned char* data;
};

// One entry of the embedded-message stack: what an open embedded message
// context changed in the worker, to be put back when it ends.
struct _WORKERINFO {
    // The enclosing message's cursor while the embedded message's is in
    // force (owned by the worker); null until the cursor is switched.
    QuillDictionaryInfo::MsgCursor* parentCursor = nullptr;
    int32_t parentMessageId = 0;
    int32_t childMessageId = -1;
    int32_t childMemberId = -1;
    // Tag of the wrapper element sent before the embedded message; 0: none.
    int32_t wrapperId = 0;
    // The enclosing message's referenced values: the embedded message's rows
    // number from 1 again, so its references must not see them.
    std::map<int32_t, int32_t> parentValues;
};

class QuillWorker : public BitstreamWorker, public VornOwnedLogSource {
public:
    // Use count 1, no descriptor, no frames; owner names the trace records.
    explicit QuillWorker(const VornNamedLogSource* owner);
    // Deletes what the worker owns: the contexts left by an abandoned parse
    // (they put back the cursors of embedded messages first), the cursors,
    // readers, frames and the shared field context. Never the descriptors.
    ~QuillWorker() override;

    // ---- FIParser ----
    // Selects the message (while the use count is 1), makes the frame for
    // it and reads "ccsid", "encoding" and "subTreeBitStream" from info.
    // 0xC00014E5 without a Quill descriptor; 0xC000143C for a message the
    // descriptor does not hold (its frame is made all the same, so that the
    // host's release stays in step).
    void initializeParse(int32_t messageId, MessageInfo* info, int32_t messageIndex) override;
    void setFIHandler(FIHandler* handler) override;
    FIHandler* getFIHandler() const override;
    // parseFirst, then parseNext while hasNext; the sum of their results.
    int32_t parse(const BitstreamBuffer* buffer, std::vector<int32_t>* memberPath, int32_t rootId,
                  int32_t second) override;
    // Starts a parse (whole message, sub-tree or, for a path without
    // sub-tree mode, the choice branch the path names, parsed at once), or
    // with resume true goes on after an embedded message the host parsed
    // itself. Returns the offset reached.
    int32_t parseFirst(const BitstreamBuffer* buffer, std::vector<int32_t>* memberPath, bool resume, int32_t rootId,
                       int32_t second) override;
    // One step of the context on top; the bytes it consumed.
    int32_t parseNext() override;
    bool hasNext() const override;
    // The offset reached (0 before any parse).
    int32_t getNumBytesParsed() const override;

    // ---- BitstreamWorker ----
    // The descriptor on top of the stack (null when none).
    const DictionaryInfo* getWireFormatDescriptor() const override;
    // Pushes a descriptor; one that is not a Quill descriptor is pushed as
    // none, so that initializing for it fails with 0xC00014E5.
    void setWireFormatDescriptor(const DictionaryInfo* descriptor) override;
    // Pops the top descriptor and the frames made for it; deletes the worker
    // when asked.
    void release(bool deleteWorker) override;

    // ---- FIWriter ----
    int32_t write(WritableBitstreamBuffer* buffer, const std::vector<int32_t>* memberPath, int32_t rootId) override;
    const FIMessageTree* getFIMessageTree() const override;
    void setFIMessageTree(const FIMessageTree* tree) override;
    void initializeWrite(MessageInfo* info, const BitstreamBuffer* input, const MessageInfo* inputInfo,
                         bool* done) override;

    // ---- parse driver ----
    // The row a member path leads to from the message's own row (the own row
    // for an empty path); 0xC00014E2 "Invalid member path to write" for a
    // missing path or one that names no child.
    const QUILL_ROW_INFO* getRowOfRoot(const std::vector<int32_t>* path);
    // Parses the input as the branch of a choice that the path names; runs
    // to the end and leaves nothing on the context stack.
    void ParseMemberPath(std::vector<int32_t>* path);

    // ---- settings in force (the top frame; a parse or write has one) ----
    int32_t getCodePage() const;
    EEndian getProjEndian() const;
    EEndian getProjPackedDecimalEndian() const;
    // Minimum bytes per character of the parse's code page (1 outside a parse).
    int32_t getCodePageMinByteSize() const;
    const QUILL_PROJECT_INFO& projectSettings() const { return *topFrame().settings; }
    const DataCnv& converter() const { return *topFrame().converter; }
    PWFData StandardStrToData(ELogicalType type, const VornWstring& text) const;
    PWFData StandardStrToData(ELogicalType type, const unsigned short* text, int32_t length) const;
    VornWstring StandardStrFromData(const PWFData& value) const;

    // ---- positions ----
    // Parse: the reader's offset; write: the output's length; else 0.
    int32_t getCurOffset() const
    {
        if (iBufferReader) return iBufferReader->offset;
        return iOutputBuffer ? iOutputBuffer->getLength() : 0;
    }
    // Parse: the input's length; write: the output's length; else 0.
    int32_t getBufferLen() const
    {
        if (iBufferReader) return iBufferReader->length;
        return iOutputBuffer ? iOutputBuffer->getLength() : 0;
    }
    // Bytes of input left after the parse offset (0 outside a parse).
    int32_t remainingBytes() const { return iBufferReader ? iBufferReader->length - iBufferReader->offset : 0; }
    // Moves the parse on by n bytes (0xC000143D past the input).
    void SkipDataFromBitstream(int32_t n);
    // Appends n bytes of fill to the output (0xC00014E2 when refused).
    void PadWritableBitstreamBuffer(int32_t n, unsigned char fill);

    // ---- embedded-message stack (never throws) ----
    bool SaveParentWorkerInfo();
    bool SetLastWrapperID(int32_t id);
    int32_t GetLastWrapperID() const;
    int32_t GetLastChildMsgID() const;
    int32_t GetLastChildMsgMemberID() const
    {
        return iEmbeddedMessageStack.empty() ? -1 : iEmbeddedMessageStack.back().childMemberId;
    }
    // Switches the cursor to the embedded message childMsgId; false (nothing
    // changed) with an empty stack or a message the descriptor lacks.
    bool SetLastChildMsgInfo(int32_t childMsgId, int32_t childMemberId);
    // Back to the enclosing message's cursor; the entry stays.
    bool RestoreParentMessageContext();
    // Back to the enclosing message and the entry removed.
    bool RestoreParentWorkerInfo();
    size_t embeddedDepth() const { return iEmbeddedMessageStack.size(); }

    // ---- referenced values (keys: RowNumbers of the current message) ----
    void StoreChildValue(int32_t key, int32_t value);
    bool ChildValueMarked(int64_t key) const;
    // The value stored for key, of the element of row that refers to it:
    // 0xC0001558 when none is stored, 0xC0001559 when it is below 0.
    int32_t getChildValue(int64_t key, const QUILL_ROW_INFO* row);
    // The length of row (FieldLength below 0) that another field holds, as
    // getChildValue gives it. During a write also 0xC0001559 for one that
    // would make the element longer than any field is written
    // (kMaxFieldBytes): the host set the value it is read from.
    int32_t referencedLength(const QUILL_ROW_INFO* row);
    // getChildValue for the repeat count of row, whose occurrences open one
    // after another. During a parse also 0xC0001559, so that the events of a
    // parse stay linear in its input: when each occurrence takes input
    // (takesInput), a count beyond the input left, which the data cannot
    // hold; otherwise a count beyond what is left of the parse's allowance
    // for occurrences that may take none (kZeroWidthOccurrences or the
    // input's length, the larger), which the count then uses up.
    int32_t getRepeatCountValue(int64_t key, const QUILL_ROW_INFO* row, bool takesInput);
    // Occurrences that may take no input a parse follows in all at least
    // (more when the input has more bytes): far beyond any real record.
    static constexpr int64_t kZeroWidthOccurrences = 65536;
    // 0xC0001559 for count, the repeat count key holds for row, named by the
    // rows of the message in force and the names of naming (the descriptor
    // in force when null).
    [[noreturn]] void repeatCountError(int64_t key, int32_t count, const QUILL_ROW_INFO* row,
                                       const QuillDictionaryInfo* naming = nullptr);
    // The value stored for key; -1 when none is (never throws).
    int32_t storedChildValue(int64_t key) const;
    // What a referenced field's value stores: integers, decimals (their
    // whole part), floats and digit texts, limited to 0..INT32_MAX or -1.
    static int32_t referencedValueOf(const PWFData& value);

    // ---- texts for trace records and errors ----
    // The name the logical dictionary of descriptor (default: the current
    // one) gives id; empty when it has none.
    const VornWstring& getTraceTextForID(int32_t id, const QuillDictionaryInfo* descriptor = nullptr) const;
    const unsigned short* getTraceProjectIdentifier() const;
    const VornWstring& getTraceMessageName() const;
    const VornWstring& getTraceElementName() const;
    // "/name" for each context from the bottom of the stack up to the one
    // below the top. It deletes those contexts: only the top stays.
    VornWstring getTraceFullParserPath();

    // ---- field reader ----
    // Reads the field of row at the parse offset into value and moves past
    // it; length is the resolved length of a FieldLength that refers to
    // another field (ignored otherwise).
    void ReadDataFromBitstream(const QUILL_ROW_INFO* row, PWFData& value, int32_t length);
    // The same, the value returned.
    PWFData readField(const QUILL_ROW_INFO* row, int32_t length);
    // How readField reads a field of a row, as far as the row alone tells
    // (found once per row by a structure that reads its fields directly):
    // the kinds a record is mostly made of, without the steps they do not
    // need, and every other kind by readField itself.
    enum DirectRead : uint8_t { READ_FIELD, READ_INTEGER, READ_FLOAT, READ_TEXT };
    static DirectRead directReadOf(const QUILL_ROW_INFO& row);
    // readField(row, 0) for a row of a fixed length whose kind is how: the
    // same value, the same offset after it and the same failures. A binary
    // integer the input holds whole is decoded here, as the converter's
    // IntToInt64 decodes it; anything else, a failure included, by
    // readDirectOther.
    // bigEndian: the byte order of the converter in force (converter()),
    // which the caller asks once for all the fields it reads in a row.
    PWFData readDirect(const QUILL_ROW_INFO* row, DirectRead how, bool bigEndian)
    {
        long long value;
        // Untraced only (the filter as quillTraceActive reads it): traced,
        // readField writes its records.
        if (how == READ_INTEGER && VornLog::iEffectiveLogFilter <= 2 && iTextReader && iBufferReader &&
            directInteger(row, bigEndian, value))
            return PWFData(value);
        return readDirectOther(row, how);
    }
    PWFData readDirectOther(const QUILL_ROW_INFO* row, DirectRead how);
    // WriteDataToBitstream(row, value, row->FieldLength, repeatIndex, false,
    // false) for a simple row of its own length: binary integers and floats
    // from values of their own type straight to the converter when no skip
    // or alignment comes with them, everything else by the field writer.
    void writeDirect(const QUILL_ROW_INFO* row, const PWFData& value, int32_t repeatIndex);
    // A binary integer row of 1 to 8 bytes at the offset, which moves past
    // it; false (nothing moved) when the input ends first or the value is
    // one IntToInt64 refuses (unsigned above the 64-bit maximum).
    bool directInteger(const QUILL_ROW_INFO* row, bool bigEndian, long long& value)
    {
        BitstreamBufferReader& reader = *iBufferReader;
        const int32_t n = row->FieldLength;
        if (n < 1 || n > 8 || !reader.data || static_cast<int64_t>(reader.offset) + n > reader.length) return false;
        const unsigned char* b = reader.data + reader.offset;
        uint64_t u = 0;
        // The usual widths as whole words (this host is little-endian, as
        // the converter takes it), the others byte by byte.
        switch (n) {
        case 8: {
            uint64_t w;
            std::memcpy(&w, b, 8);
            u = bigEndian ? __builtin_bswap64(w) : w;
            break;
        }
        case 4: {
            uint32_t w;
            std::memcpy(&w, b, 4);
            u = bigEndian ? __builtin_bswap32(w) : w;
            break;
        }
        case 2: {
            uint16_t w;
            std::memcpy(&w, b, 2);
            u = bigEndian ? __builtin_bswap16(w) : w;
            break;
        }
        default:
            if (bigEndian)
                for (int32_t i = 0; i < n; ++i) u = u << 8 | b[i];
            else
                for (int32_t i = n; i-- > 0;) u = u << 8 | b[i];
        }
        if (static_cast<ESign>(row->SignedField) != SIGN_NONE) {
            if (n < 8 && (u >> (8 * n - 1)) & 1) u |= ~0ULL << (8 * n);
        } else if (u > static_cast<uint64_t>(INT64_MAX)) {
            return false;
        }
        value = static_cast<long long>(u);
        reader.offset += n;
        return true;
    }
    // The n bytes at the parse offset, which moves past them; 0xC000143D
    // for a negative n or one beyond the input.
    const unsigned char* getBufferData(int32_t n)
    {
        BitstreamBufferReader* reader = iBufferReader.get();
        if (!reader || !reader->data || n < 0 || static_cast<int64_t>(reader->offset) + n > reader->length)
            readBufferOverflow();
        const unsigned char* bytes = reader->data + reader->offset;
        reader->offset += n;
        return bytes;
    }
    // count in the length unit as bytes; false when only decoding can tell
    // (characters of a variable-width code page). 0xC00014E2 for an unknown
    // unit.
    bool getByteLen(int32_t unit, int64_t count, int64_t& bytes);
    // The input from the parse offset to its end as one binary value that
    // refers to the bytes in place; an empty value at the end.
    PWFData GetRemainingBitstream() const;
    static EJustification GetQuillJustification(const QUILL_ROW_INFO* row);

    // ---- field writer (quillwriter.cpp) ----
    // Writes one occurrence of the field of row: the lead skip (first
    // occurrence only), the alignment gap, the value by the row's physical
    // type (asFixedString: as the text of a fixed-length string field;
    // rawBytes: the value's bytes unchanged, length of them, padded with
    // bytes 0 when the value is shorter; a choice's value likewise: see
    // writeOpaqueChoice for the checks before it),
    // then the trail skip. length is the resolved field length. Failures:
    // 0xC0001430 (a value longer than its field), 0xC0001435 (a value the
    // field cannot hold as it is: a value of a type the field has no
    // conversion for, a boolean with no representation, a number with more
    // places than the field, a float below its format's normalised range
    // that no unnormalised form holds exactly), 0xC00014E2 (such a type
    // from the dictionary's own default or null value, a length beyond
    // kMaxFieldBytes, a refused buffer).
    void WriteDataToBitstream(const QUILL_ROW_INFO* row, const PWFData& value, int32_t length, int32_t repeatIndex,
                              bool asFixedString, bool rawBytes);
    // What room writeDataStream is given besides a byte count: an element
    // whose bytes the layout does not fix (a length prefix, a terminator,
    // the rest of the record, a structure read as its fields, a field other
    // elements' counts or lengths are read from), and an embedded message,
    // which takes its bytes whatever their length.
    static constexpr int64_t kNoFixedLength = -1;
    static constexpr int64_t kAnyLength = -2;
    // The bytes the layout gives a simple element of row whose length is
    // length (a referenced length resolved): kNoFixedLength when only the
    // bytes themselves tell (a length prefix, a terminator, the rest of the
    // record, characters of a code page of more than one width).
    int64_t fixedFieldBytes(const QUILL_ROW_INFO* row, int32_t length);
    // Writes a value the host marks as a data stream: its bytes as they
    // stand, in place of the element of row (skips and alignment as
    // WriteDataToBitstream writes them). Only bytes that fill room, the
    // bytes the layout gives the element, exactly: a parse reads the
    // element from them as it reads any record, and bytes of another length
    // would move every field after them. Failures: 0xC0001435 for a value
    // that is no bytes (a text, a null, none), for fewer bytes than room or
    // for room kNoFixedLength; 0xC0001430 for more bytes than room.
    void writeDataStream(const QUILL_ROW_INFO* row, const PWFData& value, int64_t room, int32_t repeatIndex);
    // Writes the opaque value of a choice a parse did not resolve (the
    // choice of row, skips written around it by the caller): the block of
    // bytes the parse read, length bytes of them exactly. Failures:
    // 0xC0001435 for a value that is no bytes or of fewer bytes than length
    // (followed by bytes 0 they would read back as another block),
    // 0xC0001430 for more.
    void writeOpaqueChoice(const QUILL_ROW_INFO* row, const PWFData& value, int32_t length, int32_t repeatIndex);
    // The output bytes that length in the row's LengthUnits stands for: the
    // length itself for bytes, times the minimum character width for
    // characters and code units; 50 for a zoned field as long as its text,
    // -1 for another field of that kind; 0 for an unknown unit.
    int32_t GetOutputStringLength(const QUILL_ROW_INFO* row, int32_t length);
    // The bytes text takes in the output code page (callers pass one
    // character).
    int32_t GetOutputCharLength(const VornBufferedWstring<16>& text);
    // The text writer over the current output buffer in the code page and
    // byte order in force; made again whenever one of them changes, so that
    // a write never appends to an earlier write's buffer.
    TextBufferWriter& textWriter();
    // The sign characters of zoned decimals, as the reader and writer choose
    // them.
    static void zonedSigns(bool ebcdic, bool letters, const unsigned short*& positive,
                           const unsigned short*& negative);

    // ---- write walk ----
    // The walk's position in the host's tree.
    QuillWriteCursor& writeCursor() { return iWriteCursor; }
    bool& nodePending() { return iNodePending; }
    // Set while a field is written from a value of the dictionary's (its
    // default, its null value) rather than the host's tree: a value of a
    // type the field cannot take is then the dictionary's fault.
    bool& writingDictionaryValue() { return iWritingDictionaryValue; }
    // Nodes the walk has taken so far: an occurrence that took none has not
    // moved the walk on.
    uint64_t& nodesTaken() { return iNodesTaken; }
    // Complex elements open in the write walk, which recurses: how deep the
    // descriptor's rows and the tree's embedded messages nest is bounded by
    // kMaxWriteNesting (0xC00014E2 beyond it).
    static constexpr int32_t kMaxWriteNesting = 256;
    // Lengths, skips and alignment gaps come from the dictionary and, for
    // referenced lengths, from earlier values: one field or one run of
    // padding never takes more than this many bytes, so that a bad count
    // fails instead of reserving gigabytes.
    static constexpr int32_t kMaxFieldBytes = int32_t{256} << 20;
    int32_t& writeNesting() { return iWriteNesting; }
    // The member ids (1 or more) from the root down to the node of at, into
    // path. withGroups: the group members a node's partial member path names
    // in their places (as memberPath has them); otherwise without them (as
    // treePath has them).
    void nodeMemberPath(const FITreeIterator& at, std::vector<int32_t>& path, bool withGroups = false) const;
    // A node that stands for a member: a member id of 1 or more, or members
    // left out above it.
    static bool isMemberNode(const FITreeIterator& at)
    {
        return at.getMemberId() >= 1 || !at.getPartialMemberPath().empty();
    }
    // "/name" for each node from the root down to the iterator's node; the
    // iterator is left on the root.
    VornWstring getTraceFullWriterPath();

    // ---- null detection: true, and the field consumed, when it is null ----
    bool CheckBitstreamforNullPadValue(const QUILL_ROW_INFO* row, int32_t length);
    bool CheckBitstreamforLiteralValue(const QUILL_ROW_INFO* row, int32_t length);
    bool CheckBitstreamforNullCharValue(const QUILL_ROW_INFO* row, int32_t length);

    // ---- what the contexts share ----
    FIHandler& handler() const { return *iHandler; }
    std::vector<CContext*>& contextStack() { return iContextStack; }
    std::vector<int32_t>& memberPath() { return iMemberPath; }
    // The member path as the host's tree shows it: the entries of groups
    // without an element of their own (which have no node) left out.
    std::vector<int32_t>& treePath() { return iTreePath; }
    // Whether the member path of the node of at is the tree path, or, with
    // oneBelow, the tree path and one member more; inside an embedded
    // message only the parts below the embedded message's member count.
    bool nodeMatchesTreePath(const QuillWriteCursor& at, bool oneBelow) const;
    CField* sharedField() const { return iSharedField.get(); }
    QuillDictionaryInfo::MsgCursor& messageCursor();
    const QuillDictionaryInfo* currentDescriptor() const { return iCurrentDescriptor; }
    int32_t& messageIdRef() { return iMessageId; }
    int32_t messageId() const { return iMessageId; }
    bool subTreeMode() const { return iSubTreeMode; }
    bool stopParse() const { return iStopParse; }
    void setStopParse() { iStopParse = true; }
    bool memberPathParse() const { return iMemberPathParse; }
    const QUILL_ROW_INFO*& memberPathCurrent() { return iMemberPathRows[0]; }
    const QUILL_ROW_INFO* memberPathEnd() const { return iMemberPathRows[1]; }
    const VornNamedLogSource* logOwner() const { return owner(); }
    // The simple element a structure is reading without a context of its
    // own (null when none): error texts name it as the element on top.
    const QUILL_ROW_INFO*& directField() { return iDirectField; }
    // A context that has finished hands over to the context now on top: its
    // end step runs next, from the worker's step loop rather than inside the
    // finished context's end, so that handing over never recurses as deep as
    // the record nests.
    void endTopContext() { iEndPending = true; }

private:
    struct Frame {
        size_t depth;  // descriptors on the stack when it was made
        std::unique_ptr<QUILL_PROJECT_INFO> settings;
        std::unique_ptr<DataCnv> converter;
    };
    QuillWorker(const QuillWorker&) = delete;
    QuillWorker& operator=(const QuillWorker&) = delete;

    // A settings copy of the current descriptor's project row.
    std::unique_ptr<QUILL_PROJECT_INFO> settingsCopy() const;
    static void applyMessageProperties(QUILL_PROJECT_INFO& settings, const MessageInfo& info);
    static std::unique_ptr<DataCnv> converterFor(const QUILL_PROJECT_INFO& settings);
    // Puts the frame in force for the current descriptor push, replacing one
    // made for the same push.
    void installFrame(std::unique_ptr<QUILL_PROJECT_INFO> settings, std::unique_ptr<DataCnv> converter);
    const Frame& topFrame() const
    {
        if (iFrames.empty()) noFrame();
        return iFrames.back();
    }
    [[noreturn]] void noFrame() const;
    // Deletes every context left by an unfinished parse (each embedded
    // message context puts back what it changed) and clears the parse's
    // bookkeeping.
    void abandonParse();
    void runPendingEnds();
    [[noreturn]] void parseNextFailed(const VornLog::ComplexItem& caught);
    [[noreturn]] void readBufferOverflow() const;
    PWFData readText(const QUILL_ROW_INFO* row, int32_t length);
    // Most texts of a record are shorter; a longer one goes to the converter.
    static constexpr int32_t kDirectTextUnits = 512;
    // A fixed-length text of bytes bytes at start decoded through
    // the reader's DirectCodePage into units (a buffer of kDirectTextUnits on the caller's
    // stack), its padding trimmed on the way as the row's justification
    // asks: the units kept from units[0] on. -1 (nothing read) when a byte
    // has no direct unit or the text is longer than the buffer, so that the
    // converter reads it, with its failures.
    int32_t readDirectText(const QUILL_ROW_INFO* row, int32_t start, int64_t bytes, unsigned short* units);
    // Field writer parts (quillwriter.cpp).
    void writeValue(const QUILL_ROW_INFO* row, const PWFData& value, int32_t length, int32_t p);
    void writeText(const QUILL_ROW_INFO* row, const PWFData& value, int32_t length, int32_t p);
    // units appended in the writer's code page: through its DirectCodePage
    // when every unit has a byte there, else by the writer (with its
    // failures).
    void appendText(TextBufferWriter& writer, const unsigned short* units, int32_t count);
    // A fixed-length text of total bytes (count units, count <= total) as
    // writeText writes it, through the byte table with its padding in one
    // reservation; false, nothing written, when the code page has no table
    // or a unit no byte.
    bool writeFixedText(const QUILL_ROW_INFO* row, const unsigned short* units, int32_t count, int32_t total);
    void writeBoolean(const QUILL_ROW_INFO* row, const PWFData& value);
    // The bytes of value, followed by bytes 0 up to length; a value longer
    // than length fails with overflow (its bytes past length would be lost).
    void appendRaw(const QUILL_ROW_INFO* row, const PWFData& value, int32_t length);
    unsigned char* reserveOutput(int32_t n);
    void commitOutput(int32_t n);
    const unsigned short* dateTimeTypeName(VornWstring& holder) const;
    [[noreturn]] void overflow(const QUILL_ROW_INFO* row, const char* what) const;
    // A value v of a type the physical form p of the field of row has no
    // conversion for: the host's is a data error, invalidData with the
    // form's name and v; one the dictionary gave the field (its default or
    // null value, writingDictionaryValue) is a fault of the dictionary,
    // 0xC00014E2 with text, the field's name and its logical type.
    [[noreturn]] void wrongValueType(const QUILL_ROW_INFO* row, const char* text, const PWFData& v, int32_t p) const;
    // How a refusal names a value: its text, or "(no value)" for a value the
    // host cleared and "(null)" for a null, whose texts would be empty.
    VornWstring refusedValueText(const PWFData& v) const;
    // invalidData(row, form, v) when a float, decimal or text v has more
    // digits after the point than the numeric field of row (of the physical
    // form named form) has places (an integer field: any), written, it
    // would be rounded or read back without them; the converter's range
    // error when such a v on an integer field is a whole number its parse
    // does not read (below -2^63 or past 2^64 - 1).
    void checkExact(const QUILL_ROW_INFO* row, const PWFData& v, const char* form) const;
    // The float v into the n bytes at out of the float field of row, as the
    // converter writes it; a value below the format's normalised range is
    // written unnormalised when that holds it exactly (writeUnnormalised),
    // else refused with invalidData, never written as zero.
    void writeFloat(const QUILL_ROW_INFO* row, const PWFData& v, unsigned char* out, int32_t n);
    // writeFloat for a decimal or a text, whose digits the converter reads.
    [[gnu::noinline]] void writeFloatText(const QUILL_ROW_INFO* row, const PWFData& v, unsigned char* out, int32_t n);
    [[gnu::noinline]] void writeUnnormalised(const QUILL_ROW_INFO* row, const PWFData& v, double d, unsigned char* out,
                                             int32_t n);
    // 0xC0001435 "Invalid Quill Data" with the field's name, the name of its
    // physical form ("Boolean", "Packed Decimal", ...) and the value: a
    // value the field cannot hold as it is.
    [[noreturn]] void invalidData(const QUILL_ROW_INFO* row, const char* form, const VornWstring& value) const;
    // invalidData(row, form, v) when the date-time v, written in row's date
    // pattern (text: what the pattern gave, or null to make it here), would
    // read back as another date or not at all: a year before 1 given as the
    // year of its era, a year of five digits, a day the Julian calendar
    // lacks, a two-digit year outside the parse's century window.
    void checkDateTime(const QUILL_ROW_INFO* row, const PWFData& v, const PWFData* text, const char* form) const;
    // The non-null value v (not a date-time) of the date-time field of row
    // in its physical form p (packed, zoned, text or binary; seconds and
    // milliseconds take a text as dateTimeOf reads it): a text that
    // row's pattern reads and writes again as the same text, as that
    // date-time (a text form keeps the text itself); on a binary field also
    // a text in the standard date-time form; an empty text where padding is
    // the field's null, as it is. Anything else is refused with invalidData:
    // written, it would read back as another date or not at all.
    PWFData datedValue(const QUILL_ROW_INFO* row, const PWFData& v, int32_t p) const;
    // The decimal text decimal into the n = FieldLength bytes at out of the
    // binary integer field of row, scaled by places; a number the field's
    // sign does not hold fails with the converter's range error naming v.
    void writeBinaryDecimal(const QUILL_ROW_INFO* row, const unsigned short* decimal, unsigned char* out,
                            int32_t places, const PWFData& v);
    // v as a date-time: itself, or a text in the standard date-time form;
    // any other type fails with wrongValueType(row, wrongType, v, p).
    PWFData dateTimeOf(const QUILL_ROW_INFO* row, const PWFData& v, const char* wrongType, int32_t p) const;
    // Ends whatever a failed write left: contexts' bookkeeping, the
    // embedded-message stack, the member path and the pending node.
    void abandonWrite();
    void alignOffset(int32_t byteAlign);
    void setOffset(int64_t offset);
    // Text of a field for the null checks (see quillreader.cpp).
    void readCountedText(const QUILL_ROW_INFO* row, int64_t count, bool stopAtNull, VornWstring& text,
                         int64_t& bytes, int32_t step, const char* function);
    void readTerminatedText(VornWstring& text, int64_t& bytes, int32_t step, const char* function);
    int64_t readLengthPrefix(const QUILL_ROW_INFO* row);
    [[noreturn]] void readError(const char* function, uint32_t number, const char* key, const char* text,
                                int32_t step, const char* where) const;
    [[noreturn]] void referenceError(bool found, int64_t key, int32_t value, const QUILL_ROW_INFO* row,
                                     const QuillDictionaryInfo* naming = nullptr);

    QuillDictionaryInfo::MsgCursor* iMessageCursor;
    FIHandler* iHandler;
    const FIMessageTree* iMessageTree;
    int32_t iMessageId;
    std::vector<Frame> iFrames;
    std::vector<int32_t> iMemberPath;
    std::vector<int32_t> iTreePath;
    std::unique_ptr<CField> iSharedField;
    bool iMemberPathParse;
    const QUILL_ROW_INFO* iMemberPathRows[2];
    std::vector<const DictionaryInfo*> iDescriptorStack;
    const QuillDictionaryInfo* iCurrentDescriptor;
    std::unique_ptr<BitstreamBufferReader> iBufferReader;
    WritableBitstreamBuffer* iOutputBuffer;
    std::unique_ptr<TextBufferReader> iTextReader;
    std::unique_ptr<TextBufferWriter> iTextWriter;
    QuillWriteCursor iWriteCursor;
    bool iNodePending;
    uint64_t iNodesTaken;
    int32_t iWriteNesting;
    bool iStopParse;
    bool iSubTreeMode;
    std::map<int32_t, int32_t> iReferencedValues;
    // What is left of the parse's allowance for occurrences that may take no
    // input (getRepeatCountValue).
    int64_t iZeroWidthLeft = 0;
    // The message whose values iReferencedValues holds: a member-path parse
    // of that message may use them, any other parse starts without.
    int32_t iValuesMessageId;
    std::vector<_WORKERINFO> iEmbeddedMessageStack;
    std::vector<CContext*> iContextStack;
    bool iEndPending;
    bool iWritingDictionaryValue = false;
    const QUILL_ROW_INFO* iDirectField = nullptr;
    DirectCodePage iDirectRead;
    DirectCodePage iDirectWrite;
};

#endif
