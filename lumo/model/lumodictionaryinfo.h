// The Lumo descriptor: a compiled message set as the Lumo plug-in sees it.
// While the dictionary loads, MapTableProperty takes note of each column;
// once the load is complete, postProcessDictionary makes sure that the
// dictionary is a standard one, files the columns of the dictionary's own
// wire format under their property names in five binders and builds the
// Lumo records from them. Afterwards the descriptor is only read, by any
// number of threads.
#ifndef LUMODICTIONARYINFO_H
#define LUMODICTIONARYINFO_H

#include "lumodictdefs.h"
#include "checkedvector.h"
#include "stddictionaryinfo.h"

#include <cstddef>
#include <utility>
#include <vector>

class CPUnicodeConverter;
class NXDMnemonicConverter;
class VornThreadContext;
class rgxRegularExpression;

// Result of replacing the hexadecimal escapes of a data pattern.
enum _HEX_ERROR_TYPE : int32_t {
    HEX_NO_ERROR = 0,
    HEX_INVALID_CHARACTER = 1,  // a unit of the escape is no hexadecimal digit
    HEX_VALUE_TOO_BIG = 2,
    HEX_NOT_IN_CODE_PAGE = 3,   // the code page cannot convert the byte
    HEX_CONVERSION_FAILED = 4
};

// One member row as the parse reaches it, built with the descriptor's tables:
// the member's rows and its parent type's rows by pointer, and where the walk
// over its level goes after it. Building the tables refuses a member without a
// parent type or a type of its own, so every pointer is set.
struct LumoMemberLinks {
    const prf_SMD_TYPEMEMBER_DEFINITION* row = nullptr;
    const prf_LUMO_TYPEMEMBER_DEFINITION* lumo = nullptr;
    const prf_SMD_TYPE_DEFINITION* parent = nullptr;
    const prf_LUMO_TYPE_DEFINITION* lumoParent = nullptr;
    int32_t parentTypeIndex = -1;
    // The members after this one at its level are the rows up to lastSibling
    // (this row itself when none follows): the next row follows while this
    // one is not flagged last and both have the same parent type.
    int32_t lastSibling = -1;
    // Among those, the first that no tag identifies (its bitstream test is
    // not TAG_TEST), and the first identified by a tag that must occur
    // (minOccurs above 0); -1 when there is none.
    int32_t nextUntagged = -1;
    int32_t nextMandatoryTagged = -1;
    // The element row and type row a position on this member gets: the
    // member row's element, and its type, else the element's type (-1 for
    // none), as NXDModelInterface::updateIdFromDictionary completes them.
    int32_t positionTag = -1;
    int32_t positionType = -1;
    // The first member row of the position type, where a position on this
    // member moves down to: -1 when the type is no row of the type tables
    // or its first member no member row.
    int32_t firstChild = -1;
    // Whether the position type is a row of the type tables that names a
    // base type.
    bool positionTypeHasBase = false;
    // Whether the layout between segments (line breaks, with the blanks and
    // tabs between a terminator and its line break) is skipped before a
    // position on this member that nothing identifies: its type (the
    // position type) is complex, its parent type tagged, and the messaging
    // standard 3 or 4.
    bool lineBreaksSkipped = false;
    // Whether the member is a segment of segmented text: it has a tag, its
    // parent type is Tagged Delimited and the messaging standard 3 or 4.
    // Its tag alone, followed by markup in force or by the end of the data,
    // is the segment without fields; and empty segments before its tag
    // (its parent's delimiter right after the markup that ended the segment
    // before) are passed over as layout.
    bool segmentOfText = false;
};
// One cache line: a member's links are found by a shift, in every step.
static_assert(sizeof(LumoMemberLinks) == 64, "LumoMemberLinks grew past a cache line");

// A number never handed out before, for each descriptor created: what the
// data-pattern caches are keyed by, so that a later descriptor at the same
// address never meets a dead one's entries.
uint64_t lumoNextDescriptorSerial();

class CLumoDictionaryInfo : public StdDictionaryInfo {
public:
    // Message-set property columns (row 0 holds the value).
    class LumoMsgSetDefs : public DictTableWVLSRef<MSGSET_DEFINITION, 512> {
    public:
        enum Column {
            WIRE_FORMAT_IDENTIFIER, MESSAGING_STANDARD, DEFAULT_CCSID, TRIM_FIX_LEN_STRING, GROUP_INDICATOR,
            GROUP_TERMINATOR, TAG_DATA_SEPARATOR, TAG_LENGTH, DECIMAL_POINT, ESCAPE_CHARACTER, RESERVED_CHARS,
            BOOLEAN_TRUE_REPRESENTATION, BOOLEAN_FALSE_REPRESENTATION, BOOLEAN_NULL_REPRESENTATION,
            DEFAULT_DATETIME_FORMAT, DEFAULT_TIME_ZONE_ID, CENTURY_WINDOW, FIRST_DAY_OF_WEEK, FIRST_WEEK_OF_YEAR,
            ALLOW_LENIENT_DATETIMES, STRICT_NUMERIC_CHECKING, PRESERVE_UTC_FORMAT, COLUMN_COUNT
        };
        explicit LumoMsgSetDefs(const DictTableWVLSRef<MSGSET_DEFINITION, 512>& table) : DictTableWVLSRef(table) {}
        void MapTableProperty(DictTableRefBase table, StringTableRef column);
        const StringTableRef& column(Column c) const { return iColumns[c]; }

        EMessageStandard GetMessagingStandard() const;
        int64_t GetCodePage() const;
        ETrimType GetTrimLenString() const;
        const unsigned short* GetDecPointRep() const;
        const unsigned short* GetEscapeChar() const;
        const unsigned short* GetReservedChars() const;
        const unsigned short* GetBooleanTrueRep() const;
        const unsigned short* GetBooleanFalseRep() const;
        const unsigned short* GetBooleanNullRep() const;
        const unsigned short* GetDefaultDateTimeFormat() const;
        const unsigned short* GetDefaultTimezone() const;
        int64_t GetCenturyWindow() const;
        const unsigned short* GetFirstDayOfWeek() const;
        int64_t GetFirstWeekOfYear() const;
        bool GetDateTimeLeniency() const;
        bool GetStrictNumericChecking() const;
        bool GetUseInputUTCFormatOnOutput() const;

    private:
        const unsigned short* text(Column c) const;
        int64_t integer(Column c, int64_t absent) const;
        StringTableRef iColumns[COLUMN_COUNT];
    };

    // Element property columns (one value per element row).
    class LumoTagDefs : public DictTableWVLSRef<SMD_TAG_DEFINITION, 8> {
    public:
        enum Column {
            MESSAGE_KEY, TAG, LENGTH, JUSTIFICATION, PADDING_CHARACTER, INTERPRET_ELEMENT_VALUE,
            VIRTUAL_DECIMAL_POINT, PRECISION, FORMAT, SIGN_ORIENTATION, POSITIVE_SIGN, NEGATIVE_SIGN, ENCODING_NULL,
            ENCODING_NULL_VALUE, DATA_PATTERN, PHYSICAL_TYPE, COLUMN_COUNT
        };
        explicit LumoTagDefs(const DictTableWVLSRef<SMD_TAG_DEFINITION, 8>& table) : DictTableWVLSRef(table) {}
        void MapTableProperty(DictTableRefBase table, StringTableRef column);
        const StringTableRef& column(Column c) const { return iColumns[c]; }
        // The element row of an element identifier.
        int32_t GetIndex(int32_t elementId) const;

    private:
        StringTableRef iColumns[COLUMN_COUNT];
    };

    // Type property columns (one value per type row).
    class LumoTypeDefs : public DictTableWVLSRef<SMD_TYPE_DEFINITION, 8> {
    public:
        enum Column {
            GROUP_INDICATOR, GROUP_TERMINATOR, TAG_DATA_SEPARATOR, TAG_LENGTH, DATA_ELEMENT_SEPARATION,
            LENGTH_OF_ENCODED_LENGTH, EXTRA_CHARS_IN_ENCODED_LENGTH, DELIMITER, SUPPRESS_ABSENT_ELEMENT_DELIMITER,
            OBSERVE_ELEMENT_LENGTH, COLUMN_COUNT
        };
        explicit LumoTypeDefs(const DictTableWVLSRef<SMD_TYPE_DEFINITION, 8>& table) : DictTableWVLSRef(table) {}
        void MapTableProperty(DictTableRefBase table, StringTableRef column);
        const StringTableRef& column(Column c) const { return iColumns[c]; }

    private:
        StringTableRef iColumns[COLUMN_COUNT];
    };

    // Type-member property columns (one value per member row).
    class LumoStructDefs : public DictTableWVLSRef<SMD_STRUCTURE_ELEMENT_DEFINITION, 24> {
    public:
        enum Column {
            REPEATING_ELEMENT_DELIMITER, LENGTH_REFERENCE, TAG, LENGTH, JUSTIFICATION, PADDING_CHARACTER,
            INTERPRET_ELEMENT_VALUE, VIRTUAL_DECIMAL_POINT, PRECISION, FORMAT, SIGN_ORIENTATION, POSITIVE_SIGN,
            NEGATIVE_SIGN, DATA_PATTERN, PHYSICAL_TYPE, COLUMN_COUNT
        };
        explicit LumoStructDefs(const DictTableWVLSRef<SMD_STRUCTURE_ELEMENT_DEFINITION, 24>& table)
            : DictTableWVLSRef(table) {}
        void MapTableProperty(DictTableRefBase table, StringTableRef column);
        const StringTableRef& column(Column c) const { return iColumns[c]; }
        // The member row of a member identifier.
        int32_t GetIndex(int32_t memberId) const;

    private:
        StringTableRef iColumns[COLUMN_COUNT];
    };

    // The value table: no Lumo columns, only its string-member column.
    class LumoValueDefs : public StdDictValueDefs {
    public:
        explicit LumoValueDefs(const StdDictValueDefs& table) : StdDictValueDefs(table) {}
        void MapTableProperty(DictTableRefBase table, StringTableRef column);
    };

    CLumoDictionaryInfo();
    ~CLumoDictionaryInfo() override;

    // Takes note of a column the loader offers; postProcessDictionary files
    // it.
    void MapTableProperty(DictTableRefBase table, StringTableRef column) override;
    // Loads a serialised dictionary. One built for another plug-in, whose
    // tables are not a standard dictionary's, is refused with
    // CP_LUMO_NOT_LUMO_DICTIONARY_ERROR (inserts: the table that tells and
    // the size its rows were stored at) and leaves the tables empty; rows
    // longer or shorter than this build's are no sign of that.
    int32_t FromQLBuffer(const char* data, unsigned int length, bool flag) override;
    // Creates a table for the loader, noting the size its rows came at.
    unsigned int CreateTable(int table, unsigned int entrySize, int count) override;
    // Refuses another plug-in's dictionary (as FromQLBuffer says), files
    // the columns noted and builds the standard and Lumo records; once per
    // descriptor.
    void postProcessDictionary() override;

    // Message key to message: msgId and element row, or false with 0 and -1.
    bool GetMsgIdFromMessageKey(const VornWstring& key, int32_t& msgId, int32_t& index) const;
    static std::pair<unsigned short, bool> ClassifyPaddingCharacter(const unsigned short* text)
    {
        return lumoClassifyPaddingCharacter(text);
    }
    BITSTREAM_TEST calculateBitstreamTest(int memberIndex);

    // Read access for the parser, the writer and the data-pattern cache.
    const LumoMsgSetDefs& getMsgSetDefs() const { return iLumoMsgSetDefs; }
    const LumoTagDefs& getTagDefs() const { return iLumoTagDefs; }
    const LumoTypeDefs& getTypeDefs() const { return iLumoTypeDefs; }
    const LumoStructDefs& getStructDefs() const { return iLumoStructDefs; }
    const prf_LUMO_MSET_DEFINITION& getLumoMsgSetDefinition() const { return iLumoMsgSet; }
    const CheckedVector<prf_LUMO_TAG_DEFINITION>& getLumoTagDefinitions() const { return iLumoTags; }
    const CheckedVector<prf_LUMO_TYPE_DEFINITION>& getLumoTypeDefinitions() const { return iLumoTypes; }
    const CheckedVector<prf_LUMO_TYPEMEMBER_DEFINITION>& getLumoTypeMemberDefinitions() const
    {
        return iLumoTypeMembers;
    }
    const prf_SSMarkupStringMap& getSSMarkupStringMap() const { return iSSMarkupStrings; }
    // The links of a member row; null for an index outside the member rows
    // (and before the tables are built).
    const LumoMemberLinks* getMemberLinks(int32_t memberIndex) const
    {
        return memberIndex >= 0 && static_cast<size_t>(memberIndex) < iMemberLinks.size()
                   ? &iMemberLinks[static_cast<size_t>(memberIndex)]
                   : nullptr;
    }
    // For a member found by its group indicator, where that indicator is
    // plain text (no service string, no hexadecimal) and not empty: its
    // first unit, which a test of the member compares before anything else;
    // -1 for every other member and an index outside the member rows. Kept
    // apart from the links, which only the search of a level reads.
    int32_t getIndicatorUnit(int32_t memberIndex) const
    {
        return memberIndex >= 0 && static_cast<size_t>(memberIndex) < iIndicatorUnits.size()
                   ? iIndicatorUnits[static_cast<size_t>(memberIndex)]
                   : -1;
    }
    // The parent's tag table: the first member after `after` and up to `last`
    // (see LumoMemberLinks) that a tag identifies and whose tag starts with
    // unit; -1 when there is none. One lookup in the members of the type the
    // row `after` belongs to, whatever their number.
    int32_t findTaggedSibling(int32_t after, int32_t last, unsigned short unit) const;
    // How the parse walks a level, and the writer with it: the members of
    // a sequence (composition 5 or 6) in the order of their rows, those of
    // a level in any order (3 or 4) from the first again each time; a
    // member that repeats (maximum occurrences above 1, or -1) is tried
    // again before the ones after it.
    static bool isOrdered(int32_t composition) { return composition == 5 || composition == 6; }
    static bool isUnordered(int32_t composition) { return composition == 3 || composition == 4; }
    static bool isRepeating(const prf_SMD_TYPEMEMBER_DEFINITION& row)
    {
        return row.maxOccurs == -1 || row.maxOccurs > 1;
    }
    // The walk over a level's candidates for a tag: the parse takes the
    // first one whose tag is there, and the writer asks the same walk
    // whether a tag it writes would read as a member's, so the two share it.
    // From `member` (its links), a candidate whose test failed: whether the
    // walk ends there, at a member that must occur when mandatoryStops (a
    // structure not yet started, whose members come in order).
    static bool candidateWalkEnds(const LumoMemberLinks& links, bool mandatoryStops)
    {
        return mandatoryStops && links.row->minOccurs > 0;
    }
    // Whether a walk over the members of a type of composition ends at a
    // member that must occur and is not there: in a structure whose members
    // come in order and that is not started yet (one the parse tests by its
    // content; one found by its tag, indicator or pattern has started).
    static bool mandatoryStops(int32_t composition, bool started) { return isOrdered(composition) && !started; }
    // Whether a member of a type of composition has siblings the parse
    // looks for after it: a choice holds one member, a message one
    // embedded message.
    static bool holdsSiblings(int32_t composition) { return composition != 2 && composition != 7; }
    // Whether a level of that separation reads a tag that names no member
    // as open content (an element the set does not model; openDefined: one
    // whose tag is a global element's): a tagged level, but one of fixed
    // length only for a global element.
    static bool readsOpenElement(int32_t separation, bool openDefined)
    {
        return separation == 0 || separation == 7 || (separation == 1 && openDefined);
    }
    // Whether a type the parse enters and finds without members reads open
    // content as its first child: any but a group (composition 1).
    static bool readsOpenChild(int32_t composition) { return composition != 1; }
    // Where the parse looks for a segment's tag it reads the text up to the
    // tag-data separator: an empty text, or text that other markup (a
    // terminator) or the end of the data ends, is no tag, and the parse
    // ends the message there. endedBySeparator: the separator ended it.
    static bool readsTag(bool endedBySeparator, size_t units) { return endedBySeparator && units > 0; }
    // Whether the parse passes by empty segments (a terminator alone) where
    // a tag is due: at a tagged delimited level under messaging standards 3
    // and 4. Elsewhere an empty segment is text with no tag.
    static bool skipsEmptySegments(int32_t separation, int32_t standard)
    {
        return separation == 0 && (standard == 3 || standard == 4);
    }
    // Whether the text of an element the set does not model, read up to
    // the markup that ends it, makes a node: an empty one leaves nothing.
    static bool readsOpenElementText(size_t units) { return units > 0; }
    // Whether the walk over type's members never ends in open content: a
    // closed type under messaging standard 1.
    bool closedToOpenContent(int32_t type) const;
    // Whether a level of type may take a tag no member has as open content
    // (lumoSearchSiblings): entered without members, as its first child
    // (asChild) unless it is a group; else once its walk has ended, unless
    // it is closed to it. Whether a tag is read there is the reader's to
    // tell (a tagged level: readsOpenElement, by the tag it reads). False
    // for an index outside the types.
    bool levelTakesOpenContent(int32_t type, bool asChild) const;
    // Where the parse's upward search stops: the structure of a level it
    // leaves, of that separation (a tag on its member or element: tagged),
    // decides by itself whether anything follows inside it, by its pattern
    // or its encoded length (lumoSearchUpward).
    static bool endsByItsOwnLength(int32_t separation, bool tagged)
    {
        return separation == 8 || (separation == 7 && tagged);
    }
    // Else the next candidate worth a test: the first member after it that
    // no tag identifies, the first mandatory tagged one when that ends the
    // walk, or, when unitKnown, the first whose tag starts with unit (the
    // tag table), whichever comes first; -1 when none is left.
    int32_t nextTagCandidate(int32_t member, const LumoMemberLinks& links, bool mandatoryStops, bool unitKnown,
                             unsigned short unit) const
    {
        int32_t next = links.nextUntagged;
        if (mandatoryStops && links.nextMandatoryTagged >= 0 && (next < 0 || links.nextMandatoryTagged < next))
            next = links.nextMandatoryTagged;
        if (unitKnown) {
            const int32_t same = findTaggedSibling(member, next >= 0 ? next - 1 : links.lastSibling, unit);
            if (same >= 0) next = same;
        }
        return next;
    }
    // A level whose members come in any order tries them from the type's
    // first member, in row order, before each one it reads: those found by
    // a group indicator, then the first that nothing identifies (which is
    // taken), stopping at any other kind of test or the type's last member.
    // Whether the first it tries are found by plain group indicators (see
    // getIndicatorUnit), so that the unit at the reader rules some out.
    bool startsWithIndicators(int32_t type) const
    {
        return type >= 0 && static_cast<size_t>(type) < iAnyOrderStarts.size() &&
               iAnyOrderStarts[static_cast<size_t>(type)].units != iAnyOrderStarts[static_cast<size_t>(type)].end;
    }
    // For such a type (startsWithIndicators), the first of those members
    // that unit does not rule out: the first whose indicator starts with
    // unit, else the first tried that is no member found by a plain
    // indicator; -1 when every member tried is ruled out. The members
    // passed over are exactly those whose indicator starts with another
    // unit.
    int32_t firstAnyOrderCandidate(int32_t type, unsigned short unit) const
    {
        const AnyOrderStart& s = iAnyOrderStarts[static_cast<size_t>(type)];
        for (uint32_t i = s.units; i < s.end; ++i)
            if (iAnyOrderUnits[i].first == unit) return iAnyOrderUnits[i].second;
        return s.other;
    }
    int32_t getPatternCount() const { return iPatternCount; }
    // Entry 0 is null; entry i (1..pattern count) is pattern i's text.
    const std::vector<const VornWstring*>& getPatternTexts() const { return iPatternTexts; }

    // The compiled data pattern of an index (1..pattern count) from the
    // data-pattern cache kept in the thread context's slot, compiled for the
    // converter's code page when the pattern holds hexadecimal escapes; owned
    // by the cache and valid until the next call for this thread and
    // descriptor. Null, with error set, when an escape cannot be replaced.
    // converterId tells code pages apart (equality only). A pattern that
    // does not compile throws RGX_INVALID_PATTERN; an index outside the
    // patterns throws 0x40001538.
    rgxRegularExpression* GetDataPatternObject(const int index, const CPUnicodeConverter* converter,
                                               const int32_t converterId, _HEX_ERROR_TYPE& error,
                                               VornThreadContext* threadContext) const;
    // The same with the calling thread's context.
    rgxRegularExpression* GetDataPatternObject(const int index, const CPUnicodeConverter* converter,
                                               const int32_t converterId, _HEX_ERROR_TYPE& error) const;
    // Replaces every "&#x" digits ";" escape of the pattern by the character
    // it stands for (under messaging standard 5 a byte of the converter's
    // code page); on an error the pattern keeps the replacements made so far.
    _HEX_ERROR_TYPE ReplaceHexEncodedValuesInPattern(VornWstring& pattern, const CPUnicodeConverter* converter) const;
    uint64_t getDataPatternSerial() const { return iDataPatternSerial; }

    static int threadContextSlotNumber;
    static unsigned short zero, single_quote, upper_X, lower_x, nine, upper_A, upper_F, lower_a, lower_f;
    static VornWstring startHexPattern, endHexPattern;

private:
    struct Build;
    // Refuses a dictionary that is not a standard one, emptying the tables,
    // or files the columns noted while it loaded.
    void adoptLoadedTables();
    void fileColumn(DictTableRefBase table, StringTableRef column);
    void buildStandardRecords();
    // Builds the member links and the per-type tag tables from the finished
    // rows.
    void buildMemberLinks();
    // Frees the calling thread's data-pattern cache entry of this descriptor.
    void releaseThreadDataPatternCache();

    int32_t iPatternCount;
    // What the load in progress gave: the columns offered, and the size the
    // rows of each standard table were stored at.
    std::vector<std::pair<DictTableRefBase, StringTableRef>> iOfferedColumns;
    uint32_t iStoredEntrySizes[STD_TABLE_COUNT] = {};
    LumoMsgSetDefs iLumoMsgSetDefs;
    LumoTagDefs iLumoTagDefs;
    LumoTypeDefs iLumoTypeDefs;
    LumoStructDefs iLumoStructDefs;
    LumoValueDefs iLumoValueDefs;
    CheckedVector<prf_LUMO_TYPEMEMBER_DEFINITION> iLumoTypeMembers;
    CheckedVector<prf_LUMO_TYPE_DEFINITION> iLumoTypes;
    CheckedVector<prf_LUMO_TAG_DEFINITION> iLumoTags;
    prf_LUMO_MSET_DEFINITION iLumoMsgSet;
    prf_SSMarkupStringMap iSSMarkupStrings;
    std::vector<const VornWstring*> iPatternTexts;
    std::vector<LumoMemberLinks> iMemberLinks;
    std::vector<int32_t> iIndicatorUnits;
    // Every type's tagged members as {first unit of the tag, member row},
    // sorted; a type's entries are [iTagTableStart[t], iTagTableStart[t + 1]).
    std::vector<std::pair<unsigned short, int32_t>> iTagTable;
    std::vector<uint32_t> iTagTableStart;
    // Per type, for firstAnyOrderCandidate: the first unit of each plain
    // indicator among the members tried first, with the first member whose
    // indicator starts with it, in [units, end) of iAnyOrderUnits; other:
    // the first member tried that no plain indicator finds (-1: none).
    struct AnyOrderStart {
        int32_t other = -1;
        uint32_t units = 0;
        uint32_t end = 0;
    };
    std::vector<AnyOrderStart> iAnyOrderStarts;
    std::vector<std::pair<unsigned short, int32_t>> iAnyOrderUnits;
    bool iPostProcessed;
    const uint64_t iDataPatternSerial = lumoNextDescriptorSerial();
};

#endif
