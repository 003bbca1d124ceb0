// The one object through which a Lumo write reaches the output buffer. It
// owns the text writer, the message-set parameters in force (a stack: an
// embedded message brings its own, with its own data converter, hexadecimal
// converter and service-string view), the markup held back until it is known
// that data follows it, the path of open complex members, the values written
// for members that other members use as their length, and the conversion of
// simple values into Lumo text.
//
// Counting: the written count grows by UTF-16 code units for text and by
// bytes for raw data; hexadecimal markup is not counted.
#ifndef LUMOWRITERFORMATTER_H
#define LUMOWRITERFORMATTER_H

#include "datacnv.h"
#include "lumodictdefs.h"
#include "lumodictionarycontext.h"
#include "markupstring.h"
#include "pwfdata.h"
#include "vornlog.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class CLumoDictionaryInfo;
class CLumoWriter;
class FITreeIterator;
class NXDHexMnemonicConverter;
class NXDSSMnemonicTranslator;
class TextBufferWriter;
class WritableBitstreamBuffer;

// How one simple value is written: gathered from the dictionary by the leaf
// node (or set by the formatter for lengths and bitfields). The text
// pointers borrow the dictionary's storage or constant texts.
struct CLumoLeafNodeProperties {
    // The constructed state: padding 0, not a character.
    CLumoLeafNodeProperties();
    // The state each simple child starts from (padding " " as a character,
    // encoding null -1, logical type 0, physical type -1, ...).
    void initialize();

    int64_t length;                // fixed length in characters; 0: not fixed
    bool lengthIsMaximum;          // the length bounds the value, unpadded
    EJustification justification;
    unsigned short paddingCharacter;
    bool paddingIsCharacter;       // false: the padding is a value given in hexadecimal
    _INTERPRET_EL_VALUE_TYPE interpretElementValue;
    int64_t virtualDecimalPoint;
    int64_t precision;             // -1: all digits
    ESign signOrientation;
    const unsigned short* positiveSign;
    const unsigned short* negativeSign;
    const unsigned short* format;
    _ENCODING_NULL_TYPE encodingNull;  // -1: not yet determined
    VornWstring encodingNullValue;
    bool encodingNullKnown;
    PWFData defaultValue;
    bool defaultKnown;
    int32_t logicalType;           // ELogicalType; -1: take it from the value
    _PHYSICAL_TYPE_TYPE physicalType;
};

// A markup with the units and length of its text read once, for the markup
// a node writes again and again (its delimiter, its tag-data separator).
// Valid while the markup keeps its text: set it again after every change.
struct LumoMarkupView {
    const MarkupString* markup = nullptr;
    const unsigned short* units = nullptr;
    uint32_t length = 0;

    LumoMarkupView() = default;
    explicit LumoMarkupView(const MarkupString& m) { set(m); }
    void set(const MarkupString& m)
    {
        markup = &m;
        units = m.getValue().c_str();
        length = m.getValue().length();
    }
};

// The markup a parse reads where a value stands (the delimiters, group
// terminators and repeating element delimiters of the levels it lies in),
// as the writer's leaf that writes the value knows it.
class LumoMarkupInForce {
public:
    // Whether the n units hold markup that would end the value there.
    virtual bool holdsMarkup(const unsigned short* units, size_t n) const = 0;

protected:
    ~LumoMarkupInForce() = default;
};

// The message-set settings a write works with.
struct LumoMessageSetParameters {
    EMessageStandard messagingStandard = MSG_STANDARD_NONE;
    int32_t codePage = 0;
    ETrimType trimType = TRIM_NONE;
    MarkupString decimalPoint;
    MarkupString escapeCharacter;
    MarkupString reservedCharacters;
    VornWstring booleanTrue;
    VornWstring booleanFalse;
    VornWstring booleanNull;
    const unsigned short* timeZoneId = nullptr;     // the descriptor's text
    int32_t centuryWindow = 53;
    const unsigned short* firstDayOfWeek = nullptr; // the descriptor's text
    int32_t firstWeekOfYear = -1;
    bool lenientDateTimes = true;
    bool strictNumericChecking = false;
    bool preserveUTC = false;
};

// Markup held back until data follows it. Consecutive equal entries are
// kept as one entry with a repeat count, so that a long run of absent
// occurrences costs one entry. A markup of up to kInlineUnits units (nearly
// every separator) is copied into the entry: pushing it then changes no
// shared string's count; a longer one is held as a string.
struct UncommittedSpecialString {
    static constexpr uint32_t kInlineUnits = 8;
    unsigned short units[kInlineUnits] = {};
    uint32_t length = 0;       // units of the markup's text
    VornWstring longText;      // the text when longer than kInlineUnits
    uint32_t flags = 0;        // the markup's flags
    int32_t index = -1;        // the markup's service-string index
    bool blank = false;        // given way: written as nothing
    int32_t level = 0;         // the nesting level when it was pushed
    bool suppressible = false;
    int32_t repeat = 1;        // how many equal pushes the entry stands for

    const unsigned short* text() const { return length > kInlineUnits ? longText.c_str() : units; }
    bool isHex() const { return (flags & MarkupString::HEX_MNEMONICS) != 0; }
};

// One open complex member.
struct PathStack {
    int32_t memberIndex = -1;  // -1: none
    int32_t occurrence = 0;    // counted from 0
    int32_t depth = -1;        // position in the tree's partial member path; -1: not a left-out member
};

// A converted value: text (UTF-16 units, length / 2 of them) or raw bytes.
struct LumoConversion {
    const void* data = nullptr;
    int64_t length = 0;  // bytes
};

class CLumoWriterFormatter : public CLumoDictionaryContext, public VornOwnedLogSource {
public:
    // The largest fixed length, padding or encoded length the writer lays
    // out: a length from the data (a length reference) or a broken
    // dictionary must not decide how much memory a write takes.
    static constexpr int64_t MAX_FIELD_LENGTH = int64_t{1} << 24;

    // Data converters a writer keeps from one write to the next: a formatter
    // takes one whose settings are those of a message set it pushes, and
    // puts its converters back when it pops the message set or goes, so
    // that their code-page maps and date patterns are built once per worker.
    // At most kMaxSpareConverters are kept (room reserved by the owner).
    using ConverterShelf = std::vector<std::unique_ptr<DataCnv>>;
    static constexpr size_t kMaxSpareConverters = 4;

private:
    struct Frame;

public:
    // What a writer keeps from one write to the next besides the spare
    // converters: the text writer and the room for the held-back markup,
    // the paths, the pending text and the conversions, the parameter stack's
    // room and a spare entry for it, so that a small message's write costs
    // few allocations. A formatter takes the parts and puts them back when
    // it goes.
    struct Workspace {
        Workspace();
        ~Workspace();
        Workspace(const Workspace&) = delete;
        Workspace& operator=(const Workspace&) = delete;
        ConverterShelf converters;
        std::unique_ptr<TextBufferWriter> text;
        std::vector<UncommittedSpecialString> uncommitted;
        std::vector<PathStack> path;
        std::vector<unsigned short> pending;
        std::vector<unsigned short> scratch;
        std::vector<unsigned short> conversion;
        std::vector<std::unique_ptr<Frame>> frames;  // empty between writes
        std::unique_ptr<Frame> spareFrame;
        // The settings generation the last formatter ended with: the next
        // one goes on from it, so that nothing prepared under an earlier
        // write's settings is taken for prepared under the next one's.
        uint64_t generation = 0;
    };

    // Binds the writer's current descriptor, pushes its message-set
    // parameters and creates the text writer over out. The writer, out and
    // the shelf (may be null: no converter is kept) are borrowed and must
    // outlive the formatter.
    CLumoWriterFormatter(const VornNamedLogSource* owner, const CLumoWriter* writer, WritableBitstreamBuffer* out,
                         int32_t ccsid, EEndian order, ConverterShelf* shelf = nullptr);
    // The same with the workspace's shelf, text writer and room; the
    // workspace is borrowed and must outlive the formatter.
    CLumoWriterFormatter(const VornNamedLogSource* owner, const CLumoWriter* writer, WritableBitstreamBuffer* out,
                         int32_t ccsid, EEndian order, Workspace* workspace);
    virtual ~CLumoWriterFormatter();
    CLumoWriterFormatter(const CLumoWriterFormatter&) = delete;
    CLumoWriterFormatter& operator=(const CLumoWriterFormatter&) = delete;

    // --- message-set parameters ---
    // Pushes the parameters, a data converter and a hexadecimal converter
    // for the context's current descriptor and makes them current.
    void initializeMsgSetParameters(int32_t ccsid, EEndian order);
    // Pops what the latest initializeMsgSetParameters pushed; the outer
    // message's parameters, converters and service characters in force
    // become current again. The constructor's own entry is never popped.
    void popMsgSetParameters();
    void SetDateTimePropsInConverter();
    // The longest boolean text of the element (null text included when the
    // element is nullable); 0 for -1.
    int64_t GetBooleanLength(int tagIndex) const;
    bool IsBooleanSameLength() const;
    const LumoMessageSetParameters& getParameters() const;
    EMessageStandard getMessagingStandard() const { return getParameters().messagingStandard; }
    DataCnv* getDataConverter() const;
    NXDHexMnemonicConverter* getHexConverter() const;
    const CLumoWriter* getWriter() const { return iWriter; }
    // Changes whenever the settings and markup that a leaf's properties are
    // gathered from may change: a message set pushed or popped, a service
    // string taken. Never 0.
    uint64_t getSettingsGeneration() const { return iSettingsGeneration; }
    // What the parse reads a member's tag as at one level alone (the type
    // whose members it reads there, and where it stands: the member read
    // last or a start), as the tag walk answered it for a level of the
    // write: the same for every node of that type while the descriptor and
    // the markup in force stay. False where it has not been asked.
    bool levelAnswer(const void* dict, int32_t type, int32_t at, int32_t member, int32_t& read) const
    {
        const LevelAnswer& a = iLevelAnswers[levelSlot(type, at, member)];
        if (a.dict != dict || a.generation != iSettingsGeneration || a.type != type || a.at != at ||
            a.member != member)
            return false;
        read = a.read;
        return true;
    }
    void rememberLevelAnswer(const void* dict, int32_t type, int32_t at, int32_t member, int32_t read)
    {
        iLevelAnswers[levelSlot(type, at, member)] = LevelAnswer{dict, iSettingsGeneration, type, at, member, read};
    }
    int32_t getCcsid() const { return iCcsid; }
    EEndian getByteOrder() const { return iByteOrder; }

    // --- held-back markup ---
    void PushUncommittedSpecialString(const MarkupString& markup, bool suppressible)
    {
        PushUncommittedSpecialString(LumoMarkupView(markup), suppressible);
    }
    void PushUncommittedSpecialString(const LumoMarkupView& markup, bool suppressible);
    void PushAndCommitSpecialString(const MarkupString& markup, bool suppressible);
    // Writes the held-back markup (most calls find none).
    void FlushUncommittedSpecialStrings()
    {
        if (iUncommittedCount != 0 || iUncommitted.size() > kUncommittedRoom) flushUncommitted();
    }
    void ClearUncommittedSpecialStrings(const MarkupString& markup);
    bool AreConflictingSpecialStrings(const MarkupString& a, const MarkupString& b) const;
    // The held-back markup entries kept between flushes.
    static constexpr size_t kUncommittedRoom = 100;
    // Entries in use (each standing for its repeat count) and the room kept.
    int32_t getUncommittedCount() const { return iUncommittedCount; }
    size_t getUncommittedCapacity() const { return iUncommitted.size(); }
    const UncommittedSpecialString& getUncommitted(int32_t i) const { return iUncommitted[static_cast<size_t>(i)]; }

    void WriteTag(const VornWstring& tag, const MarkupString& tagDataSeparator)
    {
        WriteTag(tag.c_str(), tag.length(), tagDataSeparator);
    }
    void WriteTag(const unsigned short* tag, unsigned int n, const MarkupString& tagDataSeparator)
    {
        WriteTag(tag, n, LumoMarkupView(tagDataSeparator));
    }
    void WriteTag(const unsigned short* tag, unsigned int n, const LumoMarkupView& tagDataSeparator);
    // Closes a group with its terminator. A group that began at groupStart
    // (a written count; -1: not known), where a segment begins, and wrote
    // nothing before a terminator the parse reads as layout there (a line
    // break) would not read back at all: refused with 0x40001547, naming the
    // element of tagIndex.
    void WriteGroupTerminator(const MarkupString& terminator, int tagIndex = -1, int64_t groupStart = -1);

    // --- paths and data ---
    void PushPath(int memberIndex, int tagIndex, int occurrence);
    void PopPath();
    int32_t getPathCount() const { return iPathCount; }
    const PathStack& getPath(int32_t i) const { return iPath[static_cast<size_t>(i)]; }
    // The depth of the top path entry; -1 when the stack is empty.
    int32_t getTopPathDepth() const { return iPathCount > 0 ? iPath[static_cast<size_t>(iPathCount - 1)].depth : -1; }
    bool DoesItemHaveSameMemberPathPrefix(const FITreeIterator* it) const;
    // The node's value (the tree's own, valid while the node is); an empty
    // value for a null iterator or a node deeper than the writer has reached.
    const PWFData& GetData(const FITreeIterator* it) const { return GetData(it, kUnknownPathSize); }
    // The same with the length of the node's partial member path when the
    // caller has read it already (kUnknownPathSize: not read).
    static constexpr size_t kUnknownPathSize = SIZE_MAX;
    const PWFData& GetData(const FITreeIterator* it, size_t pathSize) const;
    // Whether the iterator's node repeats member (or, for member -1, element).
    bool isARepeat(const FITreeIterator* it, int memberIndex, int tagIndex) const;
    // The member, element and type of the iterator's node as the writer sees
    // it: the left-out member after the top path entry when the node's
    // partial member path has one, otherwise the node's own indexes. All
    // three -1: a self-defined node.
    // pathSize, when given, receives the length of the node's partial
    // member path (0 for a null iterator), for the callers that need it next.
    void identify(const FITreeIterator* it, int32_t& member, int32_t& tag, int32_t& type,
                  size_t* pathSize = nullptr) const;

    // --- service strings ---
    // The markup, or the service-string view's entry for markup with
    // placeholders (0xC000157E for an index outside the view): a reference
    // into the argument, the view or the descriptor, for the caller to copy
    // before a service string changes the view.
    const MarkupString& convertFromMnemonic(const MarkupString& markup) const;
    void SetupSSMarkupStringMap();
    bool UpdateFromServiceString(const _INTERPRET_EL_VALUE_TYPE& kind, const VornWstring& value,
                                 const unsigned short* elementName);
    // The same with the element's name made by nameOf, only for an error.
    // endedByMarkup: the value is read up to the markup after it (not by its
    // length), so that markup is read with the characters in force before
    // the service string: the first markup written next takes that form.
    bool UpdateFromServiceString(const _INTERPRET_EL_VALUE_TYPE& kind, const VornWstring& value,
                                 const std::function<VornWstring()>& nameOf, bool endedByMarkup = false);
    // Whether the write has taken a service string: the markups the nodes
    // copied from its view then hold text of their own.
    bool tookServiceString() const { return iTookServiceString; }

    // --- length references ---
    void SetupLengthReferences(int memberIndex, long long value);
    int64_t GetLengthFromReference(int memberId) const;

    // --- counters the nodes read and change ---
    int64_t getWrittenCount() const { return iWrittenCount; }
    int32_t getLevel() const { return iLevel; }
    void raiseLevel() { ++iLevel; }
    void lowerLevel() { --iLevel; }
    // Hands the text collected so far to the text writer, which converts it
    // into the output buffer.
    void flushText();

    // --- values and lengths ---
    // The conversions return text or bytes held by the formatter, valid
    // until its next conversion.
    void WriteData(const PWFData& value, CLumoLeafNodeProperties& props, int tagIndex, int typeIndex);
    void WriteDefaultData(CLumoLeafNodeProperties& props, int tagIndex, int typeIndex);
    // A data stream's value as it stands, after the held-back markup: a
    // binary value's bytes, any other value's text.
    void WriteBitStreamData(const PWFData& value);
    // The text a binary value's bytes spell in the message's code page;
    // bytes the code page does not map are refused (0xC00015B1).
    PWFData bytesAsText(const PWFData& bytes) const;
    void WriteBitfieldData(long long bitfield);
    LumoConversion DataToFixedLenString(const PWFData& value, CLumoLeafNodeProperties& props, int tagIndex,
                                        int typeIndex, bool& rawBytes);
    LumoConversion DataToString(const PWFData& value, CLumoLeafNodeProperties& props, int tagIndex, int typeIndex,
                                bool& rawBytes);
    LumoConversion CreateTLOGPackedString(const PWFData& value, CLumoLeafNodeProperties& props, int tagIndex,
                                          bool fixedLength);
    LumoConversion CreateTLOGPackedDecimal(const PWFData& value, CLumoLeafNodeProperties& props, int tagIndex,
                                           bool fixedLength);
    // Escapes the reserved characters of the first length units of text.
    void FixReservedChars(VornWstring& text, long& length);
    // A self-defined element's tag and text under a tagged delimited parent
    // are a segment the message set does not model, its own separators
    // included, as the parse read them up to the markup that ended each.
    // From beginSelfDefinedText to endSelfDefinedText the values written and
    // FixReservedChars release only those reserved characters that would
    // end such a text or be taken as a release where it stands: the escape
    // character and the n units of stops (the markup that ends it there).
    // Calls do not nest; the end restores what the begin changed, and is
    // harmless without one.
    void beginSelfDefinedText(const unsigned short* stops, size_t n);
    void endSelfDefinedText() noexcept;
    // The markup in force where the values written next stand (null: not
    // known), borrowed until it is set again. A value that is not a text
    // (a number, a date-time, a boolean, bytes) and whose text holds such
    // markup is refused with 0x40001547 where the message set has no
    // release character to put before it: it holds no markup of the
    // host's, and would read back as other values.
    void setMarkupInForce(const LumoMarkupInForce* markup) { iMarkupInForce = markup; }
    // A value written without a release character that holds a segment's
    // terminator begins a segment where the parse reads a tag; the value
    // ended before the markup that ends that tag. The next markup written
    // tells whether the parse reads one there (the tag written since at
    // units from the count now, up to separator, a segment after the
    // terminator; an empty segment, a terminator alone, passed by where
    // skipsEmpty). Where it reads none the write fails with 0x40001547,
    // naming the element of tagIndex.
    void expectTagAfterValue(int64_t units, const VornWstring& separator, const VornWstring& terminator,
                             bool skipsEmpty, int tagIndex);
    // The refusal of such a value, where it is found whole or at the markup
    // after it.
    static constexpr const char* kNoTagAfterTerminator =
        "A value that holds the segment terminator would leave a segment with no tag, where the parse ends the "
        "message";
    // The first segment a value's terminator begins: its tag as the value
    // holds it and the tag-data separator after it, for the level of
    // segments to ask, once the segment that holds the value is written,
    // whether the parse reads a segment of that tag where it then stands.
    // Where it reads none, it ends the message there and the rest is not
    // read: refused with 0x40001547 (kSplitSegmentNotRead).
    // Its text is textLength units, or (textLength -1) what is written from
    // the count textFrom to the end of the segment that holds the value.
    // level is the node of the level of segments that asks.
    void noteSplitSegment(const void* level, const unsigned short* tag, size_t n, const VornWstring& separator,
                          int tagIndex, const PWFData& value, int64_t textFrom, int64_t textLength);
    // Whether the segment noted holds no text, the segment that holds the
    // value written.
    bool splitSegmentEmpty() const;
    bool hasSplitSegment(const void* level) const
    {
        return iSplitSegment.tagIndex != kNoSplit && iSplitSegment.level == level;
    }
    const std::vector<unsigned short>& splitSegmentTag() const { return iSplitSegment.text; }
    void clearSplitSegment() { iSplitSegment.tagIndex = kNoSplit; }
    [[noreturn]] void refuseSplitSegment();
    static constexpr const char* kSplitSegmentNotRead =
        "A value that holds the segment terminator would begin a segment that no member has and that the parse "
        "reads as none where it stands";
    void ConvertNullValue(PWFData& value, CLumoLeafNodeProperties& props);
    // The value as text: string and decimal units, otherwise its standard
    // text (nothing for a null); for messages and conversions.
    VornWstring valueText(const PWFData& value) const;
    // Refuses (0x40001547) the text that format gave for value when a parse
    // of the message set would read it back as another date, or not at all:
    // a year before 1 written as the year of its era, a year outside the
    // hundred years of the parse's century window written with two digits,
    // a year of more digits than its field reads. Texts of the ISO forms
    // always read back.
    void checkDateTimeText(const PWFDateTime& value, const PWFData& text, const unsigned short* format,
                           int tagIndex);
    // A value whose own type is not its element's logical type, as that
    // type holds it: a number or boolean as the number (or truth value, 0
    // or 1) it stands for when that is exact, any value as its text on a
    // string element. Otherwise the write fails with 0x40001547, naming the
    // element, its type and the value: a fraction or a number beyond the
    // range of an integer element (an unsigned integer past 2^63 - 1 too),
    // a number of more digits than a float holds, a date-time, interval or
    // binary value on another element, any other value on a date-time,
    // interval or binary element. A text, a null, a value of the element's
    // own type, and any value on an element of no known type, are given
    // back as they stand; otherwise the result is held in storage.
    const PWFData& asElementType(const PWFData& value, const CLumoLeafNodeProperties& props, int tagIndex,
                                 PWFData& storage);
    // The integer a text reads as in the format of an integer element with
    // props (its signs and padding, the message set's trimming), as a parse
    // reads it; a text that reads as none is refused with 0x40001547. For
    // the length of another member, which must be the number written.
    PWFData integerOfText(const PWFData& text, const CLumoLeafNodeProperties& props, int tagIndex);
    // The bit a TLOG bitfield's child gives, by the rule of a boolean
    // element: a boolean, a number 0 or 1 of any type, or the set's true or
    // false text. Any other value (a null too: a bit has none) is refused
    // with 0x40001547, naming the child's element.
    bool bitValue(const PWFData& value, int tagIndex);
    // Reserves the field and returns its byte position in the output.
    long WriteEncodedLength(int lengthOfLength);
    void PopulateEncodedLengthData(int lengthOfLength, int extraChars, long position, long countAfterPlaceholder);
    // The fixed length of a complex type, -1 when it cannot be known.
    int64_t GetCompoundLength(int typeIndex);
    void PadBufferWithSpace(long count);

private:
    CLumoWriterFormatter(const VornNamedLogSource* owner, const CLumoWriter* writer, WritableBitstreamBuffer* out,
                         int32_t ccsid, EEndian order, ConverterShelf* shelf, Workspace* workspace);

    Frame& top() const { return *iFrames.back(); }
    // Pops the top frame, its converter onto the shelf.
    void popFrame() noexcept;
    void buildParameters(Frame& frame) const;
    void resolveServiceMarkups(LumoMessageSetParameters& params, const Frame& frame) const;
    // Text through the text writer's buffered append, counted. Text is
    // collected and converted in runs: one conversion per run.
    void appendText(const unsigned short* units, int64_t n)
    {
        if (n <= 0) return;
        const size_t count = static_cast<size_t>(n);
        if (count > kPendingUnits - iPendingCount) return appendLongText(units, n);
        unsigned short* to = iPending.data() + iPendingCount;
        // Most pieces are a tag, a separator or a short value: copied here
        // rather than through a library call.
        if (count <= 8) {
            for (size_t i = 0; i < count; ++i) to[i] = units[i];
        } else {
            std::memcpy(to, units, count * sizeof(unsigned short));
        }
        iPendingCount += count;
        iWrittenCount += n;
    }
    // The same for text that does not fit into the pending run.
    void appendLongText(const unsigned short* units, int64_t n);
    // Bytes straight into the output after the pending text, counted or not.
    void appendBytes(const void* bytes, int64_t n, bool counted);
    void writeHexMarkup(const VornWstring& text);
    void writeConversion(const LumoConversion& c, bool rawBytes);
    // Whether a text written where a segment begins (after the last group
    // terminator) is read there as layout between segments; checkSegmentStart
    // refuses such a value, written without a release character.
    bool readsAsLayout(const unsigned short* units, int64_t n) const;
    void checkSegmentStart(const unsigned short* units, int64_t n);
    void blankUncommitted(UncommittedSpecialString& entry);
    // The tag expectTagAfterValue left to the markup written next.
    struct ExpectedTag {
        int64_t at = -1;  // the written count where the segment begins; -1: none
        VornWstring separator;
        VornWstring terminator;
        bool skipsEmpty = false;
        int tagIndex = -1;
    } iExpectedTag;
    void checkExpectedTag(const unsigned short* markup, uint32_t n);
    static constexpr int kNoSplit = -2;
    struct SplitSegment {
        std::vector<unsigned short> text;  // the tag and the separator
        int tagIndex = kNoSplit;           // the element whose value holds it
        VornWstring shown;                 // the value, for the refusal
        const void* level = nullptr;       // the level that asks
        int64_t textFrom = 0;              // see noteSplitSegment
        int64_t textLength = -1;
    } iSplitSegment;
    void flushUncommitted();
    // The markups as they stood before the latest service string, when
    // nothing has been written since its value, for the markup written
    // next; null otherwise. Either way the next markup ends that state.
    const std::vector<MarkupString>* markupJustBefore();
    // Writes the markup text of n units: its bytes for hexadecimal markup.
    void writeMarkup(const unsigned short* units, uint32_t n, bool hex)
    {
        if (hex)
            writeHexUnits(units, n);
        else
            appendText(units, n);
    }
    void writeHexUnits(const unsigned short* units, uint32_t n);
    void checkFieldLength(int64_t length, int tagIndex, const char* function) const;
    // The top entry's converter that reads date-times as a parse of its
    // message set does.
    DataCnv& dateTimeReader();
    int64_t compoundLength(int typeIndex, std::map<int, int64_t>& known, std::vector<int>& open);
    // The same without a copy for strings and decimals: units and count,
    // pointing into the value or into storage.
    void valueUnits(const PWFData& value, const unsigned short*& units, int32_t& n, VornWstring& storage) const;
    // The n units as the text result, reserved characters escaped when
    // escape is true. With borrow, a text that needs no escape is the
    // units themselves (they must stay valid until it is written);
    // otherwise it is copied into the formatter's text.
    LumoConversion textResult(const unsigned short* units, int64_t n, bool escape, bool borrow);
    unsigned short* scratch(size_t units);

    std::vector<PathStack> iPath;
    int32_t iPathCount;
    const CLumoWriter* iWriter;
    WritableBitstreamBuffer* iOutput;
    std::unique_ptr<TextBufferWriter> iTextWriter;
    std::vector<std::unique_ptr<Frame>> iFrames;
    // A popped entry, for the next push to take again: its translator and
    // service-string room then serve once more.
    std::unique_ptr<Frame> iSpareFrame;
    ConverterShelf* iShelf;
    Workspace* iWorkspace;
    int32_t iCcsid;
    EEndian iByteOrder;
    std::vector<UncommittedSpecialString> iUncommitted;
    int32_t iUncommittedCount;
    bool iDateTimeSet;
    std::map<int32_t, int64_t> iLengthReferences;
    std::vector<unsigned short> iScratch;
    std::vector<unsigned short> iText;
    // A value the conversions put in place of the one given (a null's
    // replacement, a boolean's text): kept, so that the usual value costs no
    // construction. The conversions never nest.
    PWFData iValueStorage;
    // The escape character and the reserved characters in force, at hand
    // for every value: the texts' units (the parameters' own storage) and
    // a table of the ASCII reserved ones (1 at u); built for the settings
    // generation given.
    struct Escapes {
        const unsigned short* units = nullptr;
        unsigned int length = 0;
        const unsigned short* reserved = nullptr;
        unsigned int reservedLength = 0;
        unsigned char ascii[128] = {};
        bool beyondAscii = false;
        uint64_t generation = 0;
    } iEscape;
    void refreshEscapes();
    // The escapes beginSelfDefinedText replaced, and the reserved characters
    // it kept (iEscape points at them until the end).
    Escapes iKeptEscape;
    std::vector<unsigned short> iSelfDefinedReserved;
    bool iInSelfDefinedText = false;
    const LumoMarkupInForce* iMarkupInForce = nullptr;
    std::vector<unsigned char> iRaw;
    // Text not yet handed to the text writer: the first iPendingCount units.
    static constexpr size_t kPendingUnits = 4096;
    std::vector<unsigned short> iPending;
    size_t iPendingCount = 0;
    int64_t iWrittenCount;
    // The written count right after the last group terminator or header
    // that ends with one (or at the start, where the first segment begins);
    // a value written there begins a segment. Whether a line break ended
    // what was written there (at the start nothing did, and there is
    // nothing for blanks to follow).
    int64_t iGroupEndAt = 0;
    bool iGroupEndTookLineBreak = true;
    void segmentEnded(const VornWstring& ending);
    int32_t iLevel;
    uint64_t iSettingsGeneration = 1;
    struct LevelAnswer {
        const void* dict = nullptr;
        uint64_t generation = 0;
        int32_t type = 0, at = 0, member = 0, read = -1;
    };
    static constexpr size_t kLevelAnswers = 256;
    static size_t levelSlot(int32_t type, int32_t at, int32_t member)
    {
        const uint32_t h = (static_cast<uint32_t>(type) * 73856093u) ^ (static_cast<uint32_t>(at) * 19349663u) ^
                           (static_cast<uint32_t>(member) * 83492791u);
        return (h ^ (h >> 11)) % kLevelAnswers;
    }
    LevelAnswer iLevelAnswers[kLevelAnswers];
    bool iTookServiceString = false;
};

#endif
