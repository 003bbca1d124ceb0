/*
 * Loads a stored Lumo dictionary and turns its tables into the records that parsers and writers
 * read. While the buffer loads, row sizes and property columns are only noted;
 * postProcessDictionary then accepts or refuses the dictionary, files the columns with the binder
 * of their table and builds the records. The build has a fixed order: standard records, Lumo
 * elements, members, types, the message set, and last the links that let a parser pick a member by
 * its first character. Later steps hold pointers into earlier records, so those lists must not
 * grow or move afterwards.
 */
#include "lumodictionaryinfo.h"

#include "dictmessages.h"
#include "nxdmnemonicconverter.h"
#include "storedtables.h"
#include "vornmessages.h"
#include "vornthreadcontext.h"
#include "vornthrow.h"

#include <algorithm>
#include <map>
#include <memory>

namespace {

// Property names, built once when the plug-in is loaded, in this order.
VornWstring msgSetName(const wchar_t* text) { return convertString(text); }
// The position in this list is the column number: bindColumn files a column that carries name i in
// slot i. A name added or moved here without the same change to the Column enumeration makes the
// getters read another property.
const VornWstring kMsgSetNames[CLumoDictionaryInfo::LumoMsgSetDefs::COLUMN_COUNT] = {
    msgSetName(L"Lumo Wire Format Identifier"), msgSetName(L"Messaging Standard"), msgSetName(L"Default CCSID"),
    msgSetName(L"Trim Fix Len String"), msgSetName(L"Group Indicator"), msgSetName(L"Group Terminator"),
    msgSetName(L"Tag Data Separator"), msgSetName(L"Tag Length"), msgSetName(L"Decimal Point"),
    msgSetName(L"Escape Character"), msgSetName(L"Reserved Chars"), msgSetName(L"Boolean True Representation"),
    msgSetName(L"Boolean False Representation"), msgSetName(L"Boolean Null Representation"),
    msgSetName(L"Default DateTime Format"), msgSetName(L"Default Time Zone ID"), msgSetName(L"Century Window"),
    msgSetName(L"First Day of Week"), msgSetName(L"First Week of Year"), msgSetName(L"Allow Lenient Datetimes"),
    msgSetName(L"Strict Numeric Checking"), msgSetName(L"Preserve UTC Format"),
};

// A dictionary of another plug-in's layout, told by the table that shows it
// and the size of that table's rows. The text says what the two numbers
// after it are: bare, they read as codes.
[[noreturn]] void refuseDictionary(const char* function, int32_t table, uint32_t entrySize)
{
    VORN_THROW(VornParserException, nullptr, function, CP_LUMO_NOT_LUMO_DICTIONARY_ERROR,
               "The dictionary cannot be used by the Lumo plug-in",
               "its tables are not those of a Lumo dictionary: the table that shows it and its row size in "
               "bytes follow",
               table, static_cast<long long>(entrySize));
}

}  // namespace

// One slot number serves the whole class and is taken when the static members are initialised,
// before any descriptor exists.
int CLumoDictionaryInfo::threadContextSlotNumber = VornThreadManager::instance()->acquireThreadContextSlotNumber();
unsigned short CLumoDictionaryInfo::zero = convertChar(L'0');
unsigned short CLumoDictionaryInfo::single_quote = convertChar(L'\'');
unsigned short CLumoDictionaryInfo::upper_X = convertChar(L'X');
unsigned short CLumoDictionaryInfo::lower_x = convertChar(L'x');
unsigned short CLumoDictionaryInfo::nine = convertChar(L'9');
unsigned short CLumoDictionaryInfo::upper_A = convertChar(L'A');
unsigned short CLumoDictionaryInfo::upper_F = convertChar(L'F');
unsigned short CLumoDictionaryInfo::lower_a = convertChar(L'a');
unsigned short CLumoDictionaryInfo::lower_f = convertChar(L'f');
VornWstring CLumoDictionaryInfo::startHexPattern = convertString(L"&#x");
VornWstring CLumoDictionaryInfo::endHexPattern = convertString(L";");

namespace {

// These texts follow the order of LumoTagDefs::Column. Several of them, such as Tag and Length,
// occur again in kStructNames; the two do not mix, because a binder looks at a column only when it
// came with the binder's own table.
const VornWstring kTagNames[CLumoDictionaryInfo::LumoTagDefs::COLUMN_COUNT] = {
    convertString(L"Message Key"), convertString(L"Tag"), convertString(L"Length"),
    convertString(L"Justification"), convertString(L"Padding Character"), convertString(L"Interpret Element Value"),
    convertString(L"Virtual Decimal Point"), convertString(L"Precision"), convertString(L"Format"),
    convertString(L"Sign Orientation"), convertString(L"Positive Sign"), convertString(L"Negative Sign"),
    convertString(L"Encoding Null"), convertString(L"Encoding Null Value"), convertString(L"Data Pattern"),
    convertString(L"Physical Type"),
};

// The four names shared with the message set are those texts, not new ones.
const VornWstring kTypeOwnNames[6] = {
    convertString(L"Data Element Separation"), convertString(L"Length Of Encoded Length"),
    convertString(L"Extra Chars In Encoded Length"), convertString(L"Delimiter"),
    convertString(L"Suppress Absent Element Delimiter"), convertString(L"Observe Element Length"),
};
// Held as pointers because the first four entries borrow message set texts. The order is that of
// LumoTypeDefs::Column, with the borrowed names in slots 0 to 3 and the type's own six in slots 4
// to 9.
const VornWstring* const kTypeNames[CLumoDictionaryInfo::LumoTypeDefs::COLUMN_COUNT] = {
    &kMsgSetNames[CLumoDictionaryInfo::LumoMsgSetDefs::GROUP_INDICATOR],
    &kMsgSetNames[CLumoDictionaryInfo::LumoMsgSetDefs::GROUP_TERMINATOR],
    &kMsgSetNames[CLumoDictionaryInfo::LumoMsgSetDefs::TAG_DATA_SEPARATOR],
    &kMsgSetNames[CLumoDictionaryInfo::LumoMsgSetDefs::TAG_LENGTH],
    &kTypeOwnNames[0], &kTypeOwnNames[1], &kTypeOwnNames[2], &kTypeOwnNames[3], &kTypeOwnNames[4],
    &kTypeOwnNames[5],
};

// A member has a repeating element delimiter and a length reference that an element lacks, and has
// no message key or null encoding. The same property therefore sits at different positions here
// and in kTagNames.
const VornWstring kStructNames[CLumoDictionaryInfo::LumoStructDefs::COLUMN_COUNT] = {
    convertString(L"Repeating Element Delimiter"), convertString(L"Length Reference"), convertString(L"Tag"),
    convertString(L"Length"), convertString(L"Justification"), convertString(L"Padding Character"),
    convertString(L"Interpret Element Value"), convertString(L"Virtual Decimal Point"), convertString(L"Precision"),
    convertString(L"Format"), convertString(L"Sign Orientation"), convertString(L"Positive Sign"),
    convertString(L"Negative Sign"), convertString(L"Data Pattern"), convertString(L"Physical Type"),
};

// Stands in for a missing text, so that a caller can build a string or look at the first unit
// without testing for null.
const unsigned short kEmptyText[1] = {0};

// Binds column to the first field whose name it carries, when the column
// belongs to the wire format of the dictionary that owns the table.
void bindColumn(const DictTableRefBase& binder, StringTableRef* columns, const VornWstring* const* names, int count,
                const StringTableRef& column)
{
    // The owner of the table supplies the wire format identifier to compare with. Without a table
    // or an owner the column cannot be attributed and is left out.
    if (column.isNull() || !binder.table() || !binder.table()->owner()) return;
    // Property names are not enough to tell the columns apart: a column of another wire format may
    // carry the same name, and without this test it would take the slot.
    if (!(column.GetFormatID() == binder.table()->owner()->getWireFormatIdentifier())) return;
    for (int i = 0; i < count; ++i) {
        if (column.GetPropertyName() == *names[i]) {
            // A later column with the same name and format replaces an earlier one. A column whose
            // name is not in the list is passed over without an error.
            columns[i] = column;
            return;
        }
    }
}

template <size_t N>
struct NamePointers {
    // Turns a list of texts into the list of pointers that bindColumn expects. It keeps addresses,
    // so the names have to outlive it; the lists given to it are constants at file level.
    explicit NamePointers(const VornWstring (&names)[N])
    {
        for (size_t i = 0; i < N; ++i) p[i] = &names[i];
    }
    const VornWstring* p[N];
};

// Values of a column at a row: a null column or a row without a value reads
// as absent.
const unsigned short* textAt(const StringTableRef& c, int32_t row) { return c[row]; }
const unsigned short* textOrEmpty(const StringTableRef& c, int32_t row)
{
    const unsigned short* t = c[row];
    return t ? t : kEmptyText;
}
int32_t intAt(const StringTableRef& c, int32_t row)
{
    // A result of 0 does not tell a missing column from a stored 0. Where the difference matters,
    // intOr is used instead.
    return c.isNull() ? 0 : static_cast<int32_t>(c.get()->GetIntValue(row));
}
// A property with a default: absent (no column, or no value in the row)
// reads as that default.
int32_t intOr(const StringTableRef& c, int32_t row, int32_t absent)
{
    // With a default of 1, a row without a value gives 1 while a stored 0 stays 0. HasValue has to
    // be asked, because the integer alone cannot show the difference.
    return c.isNull() || !c.get()->HasValue(row) ? absent : static_cast<int32_t>(c.get()->GetIntValue(row));
}

ESign codeSign(const StringTableRef& c, int32_t row)
{
    if (c.isNull()) return SIGN_NONE;
    const int32_t v = static_cast<int32_t>(c.get()->GetIntValue(row));
    // Codes other than 1 and 2, 0 included, mean no sign.
    return v == 1 ? SIGN_LEADING : v == 2 ? SIGN_TRAILING : SIGN_NONE;
}

_PHYSICAL_TYPE_TYPE codePhysicalType(const unsigned short* text)
{
    // -1 stands for unknown, and an empty text ends there as well, since its first unit is the
    // terminator. The member build relies on it: an element's physical type replaces the member's
    // own only when it is not -1.
    if (!text) return -1;
    if (text[0] == convertChar(L'M')) return 1;
    if (text[0] == convertChar(L'C')) return 0;
    return -1;
}

_ENCODING_NULL_TYPE codeEncodingNull(const unsigned short* text)
{
    // The length is tested before the sixth unit, index 5, is read. A text of five units gives 2
    // without a read past its end.
    if (!text || VornWstring::stringLength(text) < 6) return 2;
    if (text[5] == convertChar(L'a')) return 0;
    if (text[5] == convertChar(L'o')) return 1;
    return 2;
}

// TAGGED_DELIMITED is 0, so a type in a dictionary without the separation column counts as tagged.
bool isTaggedSeparation(int32_t s) { return s == TAGGED_DELIMITED || s == TAGGED_FIXED_LENGTH || s == TAGGED_ENCODED_LENGTH; }

const int32_t kSimpleElementKind = 70;  // 'F'
const int32_t kBooleanLogicalType = 12;

}  // namespace

// --- binders ---------------------------------------------------------------

void CLumoDictionaryInfo::LumoMsgSetDefs::MapTableProperty(DictTableRefBase table, StringTableRef column)
{
    if (table == *this) {
        // The pointer list is built on the first call and kept for later dictionaries.
        static const NamePointers<COLUMN_COUNT> names(kMsgSetNames);
        bindColumn(*this, iColumns, names.p, COLUMN_COUNT, column);
    }
    // The base class is given the column whatever table it belongs to, so the binding above adds
    // to the standard handling and does not replace it.
    DictTableWVLSRef::MapTableProperty(table, column);
}

void CLumoDictionaryInfo::LumoTagDefs::MapTableProperty(DictTableRefBase table, StringTableRef column)
{
    if (table == *this) {
        static const NamePointers<COLUMN_COUNT> names(kTagNames);
        bindColumn(*this, iColumns, names.p, COLUMN_COUNT, column);
    }
    DictTableWVLSRef::MapTableProperty(table, column);
}

void CLumoDictionaryInfo::LumoTypeDefs::MapTableProperty(DictTableRefBase table, StringTableRef column)
{
    // kTypeNames already holds pointers, so no NamePointers list is needed.
    if (table == *this) bindColumn(*this, iColumns, kTypeNames, COLUMN_COUNT, column);
    DictTableWVLSRef::MapTableProperty(table, column);
}

void CLumoDictionaryInfo::LumoStructDefs::MapTableProperty(DictTableRefBase table, StringTableRef column)
{
    if (table == *this) {
        static const NamePointers<COLUMN_COUNT> names(kStructNames);
        bindColumn(*this, iColumns, names.p, COLUMN_COUNT, column);
    }
    DictTableWVLSRef::MapTableProperty(table, column);
}

void CLumoDictionaryInfo::LumoValueDefs::MapTableProperty(DictTableRefBase table, StringTableRef column)
{
    StdDictValueDefs::MapTableProperty(table, column);
}

// The message set properties are read from row 0 of their columns.
const unsigned short* CLumoDictionaryInfo::LumoMsgSetDefs::text(Column c) const { return textOrEmpty(iColumns[c], 0); }

int64_t CLumoDictionaryInfo::LumoMsgSetDefs::integer(Column c, int64_t absent) const
{
    // The default is for a missing column. Once a column is bound, the value it reports for row 0
    // is used as it is, 0 included.
    return iColumns[c].isNull() ? absent : iColumns[c].get()->GetIntValue(0);
}

// The four required columns read as 0 when a dictionary lacks them, as an
// absent value of a bound column does.
EMessageStandard CLumoDictionaryInfo::LumoMsgSetDefs::GetMessagingStandard() const
{
    return static_cast<EMessageStandard>(integer(MESSAGING_STANDARD, 0));
}
int64_t CLumoDictionaryInfo::LumoMsgSetDefs::GetCodePage() const { return integer(DEFAULT_CCSID, 0); }
ETrimType CLumoDictionaryInfo::LumoMsgSetDefs::GetTrimLenString() const
{
    return static_cast<ETrimType>(integer(TRIM_FIX_LEN_STRING, 0));
}
const unsigned short* CLumoDictionaryInfo::LumoMsgSetDefs::GetDecPointRep() const { return text(DECIMAL_POINT); }
const unsigned short* CLumoDictionaryInfo::LumoMsgSetDefs::GetEscapeChar() const { return text(ESCAPE_CHARACTER); }
const unsigned short* CLumoDictionaryInfo::LumoMsgSetDefs::GetReservedChars() const { return text(RESERVED_CHARS); }
const unsigned short* CLumoDictionaryInfo::LumoMsgSetDefs::GetBooleanTrueRep() const
{
    return text(BOOLEAN_TRUE_REPRESENTATION);
}
const unsigned short* CLumoDictionaryInfo::LumoMsgSetDefs::GetBooleanFalseRep() const
{
    return text(BOOLEAN_FALSE_REPRESENTATION);
}
const unsigned short* CLumoDictionaryInfo::LumoMsgSetDefs::GetBooleanNullRep() const
{
    return text(BOOLEAN_NULL_REPRESENTATION);
}
const unsigned short* CLumoDictionaryInfo::LumoMsgSetDefs::GetDefaultDateTimeFormat() const
{
    return text(DEFAULT_DATETIME_FORMAT);
}
const unsigned short* CLumoDictionaryInfo::LumoMsgSetDefs::GetDefaultTimezone() const
{
    return text(DEFAULT_TIME_ZONE_ID);
}
int64_t CLumoDictionaryInfo::LumoMsgSetDefs::GetCenturyWindow() const { return integer(CENTURY_WINDOW, 53); }
const unsigned short* CLumoDictionaryInfo::LumoMsgSetDefs::GetFirstDayOfWeek() const
{
    return text(FIRST_DAY_OF_WEEK);
}
// The default of -1 has an effect of its own: readsDateTimesWithOwnSettings answers false for it,
// and a parse then leaves the set's other date-time settings aside.
int64_t CLumoDictionaryInfo::LumoMsgSetDefs::GetFirstWeekOfYear() const { return integer(FIRST_WEEK_OF_YEAR, -1); }
bool CLumoDictionaryInfo::LumoMsgSetDefs::GetDateTimeLeniency() const
{
    // Date-times are lenient unless the dictionary says otherwise, whereas strict numeric checking
    // and the UTC setting below are off by default.
    return integer(ALLOW_LENIENT_DATETIMES, 1) != 0;
}
bool CLumoDictionaryInfo::LumoMsgSetDefs::GetStrictNumericChecking() const
{
    return integer(STRICT_NUMERIC_CHECKING, 0) != 0;
}
bool CLumoDictionaryInfo::LumoMsgSetDefs::GetUseInputUTCFormatOnOutput() const
{
    return integer(PRESERVE_UTC_FORMAT, 0) != 0;
}

int32_t CLumoDictionaryInfo::LumoTagDefs::GetIndex(int32_t elementId) const
{
    // The table knows its owner through a general type, so the cast yields null when the owner is
    // not a standard dictionary. This case, a missing table and a failed lookup are all reported
    // by the same exception, and a failed lookup is not returned as -1.
    const StdDictionaryInfo* owner = iTable ? dynamic_cast<const StdDictionaryInfo*>(iTable->owner()) : nullptr;
    const prf_SMD_TAG_DEFINITION* row = nullptr;
    int32_t index = -1;
    if (!owner || owner->getTagDefinition(elementId, row, index) != 0)
        throwDictCallFailed("CLumoDictionaryInfo::LumoTagDefs::GetIndex", "getTagDefinition");
    return index;
}

int32_t CLumoDictionaryInfo::LumoStructDefs::GetIndex(int32_t memberId) const
{
    const StdDictionaryInfo* owner = iTable ? dynamic_cast<const StdDictionaryInfo*>(iTable->owner()) : nullptr;
    int32_t index = -1;
    // As for elements, a member identifier that cannot be resolved throws, so a caller that gets
    // past this call has the result of a successful lookup.
    if (!owner || owner->getStructDefIndexFromMbrID(memberId, index) != 0)
        throwDictCallFailed("CLumoDictionaryInfo::LumoStructDefs:: GetIndex", "getStructDefIndexFromMbrID");
    return index;
}

// --- the descriptor ----------------------------------------------------------

CLumoDictionaryInfo::CLumoDictionaryInfo()
    : StdDictionaryInfo(STD_TABLE_COUNT),
      iPatternCount(0),
      iLumoMsgSetDefs(iMsgSetDefs),
      iLumoTagDefs(iTagTableDefs),
      iLumoTypeDefs(iTypeTableDefs),
      iLumoStructDefs(iStructTableDefs),
      iLumoValueDefs(iValueDefs),
      iPostProcessed(false)
{
}

CLumoDictionaryInfo::~CLumoDictionaryInfo() { releaseThreadDataPatternCache(); }

int32_t CLumoDictionaryInfo::FromQLBuffer(const char* data, unsigned int length, bool flag)
{
    // Both notes belong to one load. Columns or row sizes left from an earlier buffer would
    // otherwise be filed with, or reported for, this one.
    iOfferedColumns.clear();
    std::fill(std::begin(iStoredEntrySizes), std::end(iStoredEntrySizes), 0u);
    try {
        return StdDictionaryInfo::FromQLBuffer(data, length, flag);
    } catch (const VornException& e) {
        // Tables past the standard ones: another layout's (an XML
        // dictionary's), when the buffer loads as a dictionary of that many.
        std::vector<StoredTable> tables;
        // Only the error about a table number leads to a second look at the buffer. The list must
        // not be empty, because its first entry supplies the table number and row size for the
        // message.
        if (e.messageNumber() == DICT_LOAD_BAD_TABLE_NUMBER && readStoredTables(data, length, tables) &&
            !tables.empty())
            refuseDictionary("CLumoDictionaryInfo::FromQLBuffer", tables.front().number, tables.front().entrySize);
        // Reached when the buffer is not recognised as another layout. The bare throw passes on
        // the original exception with its own number and type.
        throw;
    }
}

unsigned int CLumoDictionaryInfo::CreateTable(int table, unsigned int entrySize, int count)
{
    // The rows are kept at this build's size; the size they came at names
    // the table should the dictionary be refused.
    if (table >= 0 && table < STD_TABLE_COUNT) iStoredEntrySizes[table] = entrySize;
    // A number outside the standard tables has no entry in iStoredEntrySizes, so it is not noted;
    // the base class decides what becomes of it.
    return StdDictionaryInfo::CreateTable(table, entrySize, count);
}

void CLumoDictionaryInfo::MapTableProperty(DictTableRefBase table, StringTableRef column)
{
    // Filed once the whole dictionary has been seen: a dictionary refused
    // then leaves no reference to a column behind.
    iOfferedColumns.emplace_back(table, column);
}

void CLumoDictionaryInfo::fileColumn(DictTableRefBase table, StringTableRef column)
{
    // The standard handling comes first, then the one Lumo binder whose table matches. A column of
    // a table without a Lumo binder stops at the base class.
    StdDictionaryInfo::MapTableProperty(table, column);
    if (table == iLumoMsgSetDefs)
        iLumoMsgSetDefs.MapTableProperty(table, column);
    else if (table == iLumoTagDefs)
        iLumoTagDefs.MapTableProperty(table, column);
    else if (table == iLumoStructDefs)
        iLumoStructDefs.MapTableProperty(table, column);
    else if (table == iLumoTypeDefs)
        iLumoTypeDefs.MapTableProperty(table, column);
    else if (table == iLumoValueDefs)
        iLumoValueDefs.MapTableProperty(table, column);
}

// A standard dictionary, Lumo's or a message set's logical one, begins with
// its identification row, and the dictionary's name is a column of that
// table. Another plug-in's dictionary begins with a table of its own whose
// rows carry no text column (Quill's project settings, the XML layout's name
// index), or with the identification row one table on (the XML layout
// without its name index). The size of the rows tells nothing: the loader
// takes rows longer or shorter than this build's, as a dictionary of another
// build has them, and keeps what they have in common.
void CLumoDictionaryInfo::adoptLoadedTables()
{
    // Becomes the number of the first table that has rows, or STD_TABLE_COUNT when none has. A
    // dictionary without rows is thus not refused by the test below.
    int32_t first = 0;
    while (first < STD_TABLE_COUNT && getTable(first)->count() == 0) ++first;
    const bool named =
        getTable(STD_DICTIONARY_IDENTIFICATION)->group().FindTable(RUR_VLS_TABMBR, RUR_StringMember) != nullptr;
    if (first < STD_TABLE_COUNT && !(first == STD_DICTIONARY_IDENTIFICATION && named)) {
        // The size noted at load is the one reported, because the rows themselves are kept at this
        // build's size. If table 3 were the first with rows, the message would carry 3 and the
        // size its rows came at.
        const uint32_t size = iStoredEntrySizes[first];
        // The noted column references are given up before the tables are cleared. refuseDictionary
        // does not return, so nothing below is filed for a refused dictionary.
        iOfferedColumns.clear();
        clearTables();
        refuseDictionary("CLumoDictionaryInfo::postProcessDictionary", first, size);
    }
    for (const std::pair<DictTableRefBase, StringTableRef>& offered : iOfferedColumns)
        fileColumn(offered.first, offered.second);
    // The binders now hold the columns they need, so the notes can go.
    iOfferedColumns.clear();
}

bool CLumoDictionaryInfo::GetMsgIdFromMessageKey(const VornWstring& key, int32_t& msgId, int32_t& index) const
{
    // Both results are reset first, so a key that is not found leaves 0 and -1 rather than values
    // from an earlier call.
    msgId = 0;
    index = -1;
    for (size_t i = 0; i < iLumoTags.size(); ++i) {
        if (iLumoTags[i].messageKey == key) {
            // Position i names the same element in both lists. If two elements had the same
            // message key, the lower row would be the answer.
            msgId = iTagDefs.get(static_cast<unsigned int>(i)).id;
            index = static_cast<int32_t>(i);
            return true;
        }
    }
    return false;
}

// --- building the tables -------------------------------------------------------

void CLumoDictionaryInfo::buildStandardRecords()
{
    // The records are added in the order of the stored rows, so record i describes row i. The
    // indexes used throughout the descriptor depend on this.
    const int32_t tagRows = iTagTableDefs.getRowCount();
    const int32_t memberRows = iStructTableDefs.getRowCount();
    const int32_t typeRows = iTypeTableDefs.getRowCount();
    const int32_t valueRows = iValueDefs.getRowCount();
    iTagDefs.reserve(static_cast<size_t>(tagRows));
    iTypeMemberDefs.reserve(static_cast<size_t>(memberRows));
    iTypeDefs.reserve(static_cast<size_t>(typeRows));
    iValueRecords.reserve(static_cast<size_t>(valueRows));

    const unsigned short caret = convertChar(L'^');
    for (int32_t i = 0; i < tagRows; ++i) {
        const SMD_TAG_DEFINITION& raw = iTagTableDefs.getRow(i);
        VornWstring name = lumoText(raw.name);
        unsigned int at = name.find(caret);
        // The local name begins after the first caret. For "ab^cd" the caret is at 2, the local
        // name starts at 4 - 1 = 3 and reads "cd", and flag 1 is set. Without a caret the start is
        // 0 and the whole name is local; npos must not reach the addition.
        unsigned int localStart = at == VornWstring::npos ? 0 : at + 1;
        prf_SMD_TAG_DEFINITION row(name, name.substr(localStart));
        row.id = raw.id;
        row.tagClass = raw.tagClass;
        row.typeId = raw.typeId;
        // The type identifier is resolved to a row here once, so that later queries can go
        // straight to the type record.
        row.typeIndex = prf_getTypeDefIndex(raw.typeId);
        row.nillable = raw.nillable;
        row.defaultValueIndex = raw.defaultValueIndex;
        row.typePropertiesIndex = raw.typePropertiesIndex;
        row.attribute = raw.attribute;
        row.localNameStart = static_cast<int32_t>(localStart);
        row.flags = at == VornWstring::npos ? 0 : 1;
        iTagDefs.push_back(row);
    }

    for (int32_t i = 0; i < memberRows; ++i) {
        const SMD_STRUCTURE_ELEMENT_DEFINITION& raw = iStructTableDefs.getRow(i);
        prf_SMD_TYPEMEMBER_DEFINITION row;
        row.memberId = raw.memberId;
        row.parentTypeId = raw.parentTypeId;
        row.parentTypeIndex = prf_getTypeDefIndex(raw.parentTypeId);
        row.elementId = raw.elementId;
        row.memberTypeId = raw.memberTypeId;
        row.memberTypeIndex = prf_getTypeDefIndex(raw.memberTypeId);
        row.kind = raw.kind;
        row.word24 = raw.reserved24;
        row.minOccurs = raw.minOccurs;
        row.maxOccurs = raw.maxOccurs;
        row.word36 = raw.reserved36;
        row.elementIndex = raw.elementIndex;
        row.typePropertiesIndex = raw.typePropertiesIndex;
        iTypeMemberDefs.push_back(row);
    }

    // First and last counted child of each run of members with one parent.
    int32_t rememberedParent = -1;
    // Row of the last counted member in the current run, or -1 while the run has none.
    int32_t lastCounted = -1;
    for (int32_t i = 0; i < memberRows; ++i) {
        prf_SMD_TYPEMEMBER_DEFINITION& row = iTypeMemberDefs[static_cast<size_t>(i)];
        // A member that may occur 0 times at most is not counted, so it can be neither the first
        // nor the last child of its type.
        const bool counted = row.maxOccurs != 0;
        if (counted) {
            lastCounted = i;
            // Flag 1 marks the first counted member and flag 2 the last. For parents 5, 5, 5, 8
            // with maxima 0, 1, 1, 1, the second row gets 1, the third gets 2 and the fourth,
            // alone in its run, gets 3.
            if (row.parentTypeId != rememberedParent) row.flags |= 1;
        }
        const bool lastOfRun =
            i + 1 == memberRows || iTypeMemberDefs[static_cast<size_t>(i + 1)].parentTypeId != row.parentTypeId;
        if (lastOfRun) {
            // A run in which no member is counted leaves -1 here and sets no flag. The reset that
            // follows keeps the next run from marking a row of this one.
            if (lastCounted >= 0) iTypeMemberDefs[static_cast<size_t>(lastCounted)].flags |= 2;
            lastCounted = -1;
        }
        // Remembered for counted members only. If an uncounted member set it, the first counted
        // one after it would miss its flag.
        if (counted) rememberedParent = row.parentTypeId;
    }

    const int32_t level = getDictionaryLevel();
    for (int32_t i = 0; i < typeRows; ++i) {
        const SMD_TYPE_DEFINITION& raw = iTypeTableDefs.getRow(i);
        // An identifier below 1 means no base, and no lookup is made for it.
        const int32_t baseIndex = raw.baseTypeId >= 1 ? prf_getTypeDefIndex(raw.baseTypeId) : -1;
        const SMD_TYPE_DEFINITION* base = baseIndex >= 0 ? &iTypeTableDefs.getRow(baseIndex) : nullptr;
        prf_SMD_TYPE_DEFINITION row;
        // Flag 1 says that the type has no usable first member, flag 2 that its variety is 6, and
        // flag 4 that it has an item type. The last two are also taken from the immediate base,
        // but not from the base of that base. A type without members but with an item type gets 1
        // + 4 = 5.
        if (raw.firstMemberIndex < 0 || raw.firstMemberIndex >= memberRows) row.flags |= 1;
        if (raw.variety == 6 || (base && base->variety == 6)) row.flags |= 2;
        if (raw.itemTypeIndex >= 0 || (base && base->itemTypeIndex >= 0)) row.flags |= 4;
        row.typeId = raw.typeId;
        row.typeIndex = prf_getTypeDefIndex(raw.typeId);
        row.content = raw.content;
        row.composition = level == 1 && raw.composition == 1 ? 6 : raw.composition;
        row.baseTypeId = raw.baseTypeId;
        row.baseTypeIndex = prf_getTypeDefIndex(raw.baseTypeId);
        row.logicalType = raw.logicalType;
        row.firstMemberIndex = raw.firstMemberIndex;
        row.variety = raw.variety;
        row.itemTypeIndex = raw.itemTypeIndex;
        row.word56 = raw.reserved56;
        iTypeDefs.push_back(row);
    }

    for (int32_t i = 0; i < valueRows; ++i) iValueRecords.emplace_back(iValueDefs.getRow(i));

    DictTable* idTable = iMbrIdToStructDefs.table();
    const int32_t idRows = iMbrIdToStructDefs.getRowCount();
    iMbrIdToStructRecords.reserve(static_cast<size_t>(idRows));
    for (int32_t i = 0; i < idRows; ++i) {
        SMD_MBRID_TO_STRUCT_DEF raw;
        // The row is copied from the table's bytes into a local record, so the code does not
        // depend on how the stored row is aligned.
        std::memcpy(&raw, idTable->row(i), sizeof raw);
        prf_SMD_MBRID_TO_STRUCT_DEF row;
        row.memberId = raw.memberId;
        row.structIndex = raw.structIndex;
        iMbrIdToStructRecords.push_back(row);
    }
}

// The working state of one build of the Lumo tables.
struct CLumoDictionaryInfo::Build {
    // Gives std::map a strict order over texts; two texts count as the same key when neither sorts
    // before the other.
    struct TextLess {
        bool operator()(const VornWstring& a, const VornWstring& b) const { return a.compare(b) < 0; }
    };
    NXDMnemonicConverter converter;
    EMessageStandard standard = MSG_STANDARD_NONE;
    // Shared by elements and members, so the same pattern text has one number wherever it occurs.
    std::map<VornWstring, int32_t, TextLess> patterns;
    std::map<MarkupString, int32_t> serviceStrings;
    // Starts at -1 so that the first placeholder markup gets index 0. The indexes then run without
    // gaps up to the size of the map less one, which the array sizes in postProcessDictionary
    // depend on.
    int32_t lastServiceStringIndex = -1;

    // The markup of a dictionary text, indexed when it holds placeholders.
    MarkupString markup(const unsigned short* text)
    {
        MarkupString m;
        // The mapping depends on the messaging standard, so standard has to be set before the
        // first call.
        converter.mapMnemonicsToStringRep(lumoText(text), m, standard);
        // A markup without placeholders reads the same in every parse and needs no entry in the
        // table.
        if (m.getValue().length() != 0 && m.containsSSValue()) {
            auto found = serviceStrings.find(m);
            // Equal markups share an entry: if the first and third markups are equal and the
            // second differs, they get indexes 0, 1 and 0.
            if (found != serviceStrings.end()) {
                m.setIndexIntoSSTable(found->second);
            } else {
                m.setIndexIntoSSTable(++lastServiceStringIndex);
                serviceStrings.emplace(m, lastServiceStringIndex);
            }
        }
        return m;
    }

    // The number of a data pattern (0: none); newPattern tells whether the
    // text was met for the first time.
    int32_t patternNumber(const unsigned short* text, int32_t& count, bool& newPattern)
    {
        newPattern = false;
        // A missing and an empty pattern both give number 0, the entry that postProcessDictionary
        // fills with null.
        if (!text || text[0] == 0) return 0;
        VornWstring pattern(text);
        auto found = patterns.find(pattern);
        if (found != patterns.end()) return found->second;
        newPattern = true;
        // The counter is raised before it is used, so the first pattern is number 1. The caller
        // has to add the text to iPatternTexts whenever newPattern is set, or later numbers would
        // point at the wrong entry.
        patterns.emplace(pattern, ++count);
        return count;
    }
};

void CLumoDictionaryInfo::postProcessDictionary()
{
    static const char* const function = "CLumoDictionaryInfo::postProcessDictionary";
    VornLog::FastEntryItem(function, VornLog::isTraceActive()) << VornLog::FastItem::end;
    // The records are read without locks by every worker once built, and the
    // pattern list points into them: a second build would move them.
    if (iPostProcessed)
        VORN_THROW(VornParserException, nullptr, function, CP_LUMO_INTERNAL_ERROR,
                   "Lumo dictionary tables are already built");
    // Comes before the flag is set, so a refused dictionary is not marked as built.
    adoptLoadedTables();
    // Set before the records are made. A build that throws halfway leaves partly filled lists, and
    // a second attempt must be refused rather than add to them.
    iPostProcessed = true;

    // The loops below take their row counts from these records, and the members and types look
    // into them.
    buildStandardRecords();
    populateMaps();

    std::unique_ptr<Build> build(new Build);
    // Has to precede the first call of markup, which maps mnemonics by this standard.
    build->standard = iLumoMsgSetDefs.GetMessagingStandard();
    // Entry 0 means no pattern, so that pattern n is found at entry n.
    iPatternTexts.push_back(nullptr);
    const int32_t tagRows = static_cast<int32_t>(iTagDefs.size());
    const int32_t memberRows = static_cast<int32_t>(iTypeMemberDefs.size());
    const int32_t typeRows = static_cast<int32_t>(iTypeDefs.size());
    // More than a matter of speed: iPatternTexts and the member links keep addresses of these
    // records, and a list that had to grow while it is filled would move them.
    iLumoTags.reserve(static_cast<size_t>(tagRows));
    iLumoTypeMembers.reserve(static_cast<size_t>(memberRows));
    iLumoTypes.reserve(static_cast<size_t>(typeRows));

    typedef LumoTagDefs T;
    for (int32_t i = 0; i < tagRows; ++i) {
        const auto& c = [this](T::Column k) -> const StringTableRef& { return iLumoTagDefs.column(k); };
        bool newPattern = false;
        const int32_t pattern = build->patternNumber(textAt(c(T::DATA_PATTERN), i), iPatternCount, newPattern);
        iLumoTags.emplace_back(
            textOrEmpty(c(T::MESSAGE_KEY), i), textOrEmpty(c(T::TAG), i), intAt(c(T::LENGTH), i),
            static_cast<EJustification>(intAt(c(T::JUSTIFICATION), i)), textOrEmpty(c(T::PADDING_CHARACTER), i),
            lumoInterpretElementValue(intAt(c(T::INTERPRET_ELEMENT_VALUE), i)),
            intAt(c(T::VIRTUAL_DECIMAL_POINT), i), intAt(c(T::PRECISION), i), textAt(c(T::FORMAT), i),
            codeSign(c(T::SIGN_ORIENTATION), i), textOrEmpty(c(T::POSITIVE_SIGN), i),
            textOrEmpty(c(T::NEGATIVE_SIGN), i), codeEncodingNull(textAt(c(T::ENCODING_NULL), i)),
            textAt(c(T::ENCODING_NULL_VALUE), i), textOrEmpty(c(T::DATA_PATTERN), i),
            codePhysicalType(textAt(c(T::PHYSICAL_TYPE), i)), pattern);
        // Points at the text inside the record just stored. For the patterns "A", none, "A", "B"
        // the numbers are 1, 0, 1, 2, and the list holds null, the text of row 0 and the text of
        // row 3.
        if (newPattern) iPatternTexts.push_back(&iLumoTags.back().dataPattern);
    }

    typedef LumoStructDefs S;
    // In a dictionary of level 1, the member takes most of its physical properties from the
    // element it refers to.
    const bool elementDerived = getDictionaryLevel() == 1;
    for (int32_t i = 0; i < memberRows; ++i) {
        const auto& c = [this](S::Column k) -> const StringTableRef& { return iLumoStructDefs.column(k); };
        const auto& e = [this](T::Column k) -> const StringTableRef& { return iLumoTagDefs.column(k); };
        ESign sign = codeSign(c(S::SIGN_ORIENTATION), i);
        _PHYSICAL_TYPE_TYPE physical = codePhysicalType(textAt(c(S::PHYSICAL_TYPE), i));
        bool newPattern = false;
        const int32_t pattern = build->patternNumber(textAt(c(S::DATA_PATTERN), i), iPatternCount, newPattern);
        // The delimiter, the length reference and the data pattern describe the member's place in
        // its parent, so they come from the member row at any dictionary level.
        MarkupString delimiter = build->markup(textAt(c(S::REPEATING_ELEMENT_DELIMITER), i));

        const unsigned short* tag = textOrEmpty(c(S::TAG), i);
        const unsigned short* format = textOrEmpty(c(S::FORMAT), i);
        const unsigned short* positive = textOrEmpty(c(S::POSITIVE_SIGN), i);
        const unsigned short* negative = textOrEmpty(c(S::NEGATIVE_SIGN), i);
        const unsigned short* padding = textAt(c(S::PADDING_CHARACTER), i);
        int32_t length = intAt(c(S::LENGTH), i);
        EJustification justification = static_cast<EJustification>(intAt(c(S::JUSTIFICATION), i));
        int32_t interpret = intAt(c(S::INTERPRET_ELEMENT_VALUE), i);
        int32_t vdp = intAt(c(S::VIRTUAL_DECIMAL_POINT), i);
        int32_t precision = intAt(c(S::PRECISION), i);

        const int32_t element = iTypeMemberDefs[static_cast<size_t>(i)].elementIndex;
        // A member without an element keeps the values read from its own row.
        if (elementDerived && element >= 0) {
            iTagDefs.get(static_cast<unsigned int>(element));  // the element row must exist
            tag = textOrEmpty(e(T::TAG), element);
            format = textOrEmpty(e(T::FORMAT), element);
            positive = textOrEmpty(e(T::POSITIVE_SIGN), element);
            negative = textOrEmpty(e(T::NEGATIVE_SIGN), element);
            padding = textAt(e(T::PADDING_CHARACTER), element);
            length = intAt(e(T::LENGTH), element);
            justification = static_cast<EJustification>(intAt(e(T::JUSTIFICATION), element));
            interpret = intAt(e(T::INTERPRET_ELEMENT_VALUE), element);
            vdp = intAt(e(T::VIRTUAL_DECIMAL_POINT), element);
            precision = intAt(e(T::PRECISION), element);
            // Unlike the properties above, the sign is replaced only if the elements have such a
            // column. Otherwise the member's own sign would be lost to the value for a missing
            // column.
            if (!e(T::SIGN_ORIENTATION).isNull()) sign = codeSign(e(T::SIGN_ORIENTATION), element);
            if (!e(T::PHYSICAL_TYPE).isNull()) {
                _PHYSICAL_TYPE_TYPE fromElement = codePhysicalType(textAt(e(T::PHYSICAL_TYPE), element));
                // A value that is not recognised does not displace the member's own: a member with
                // 'M' (1) and an element without a value (-1) stays at 1.
                if (fromElement != -1) physical = fromElement;
            }
        }
        // The combined tag stays empty for now, because it needs the parent's separator and the
        // types are built after the members.
        iLumoTypeMembers.emplace_back(delimiter, intAt(c(S::LENGTH_REFERENCE), i), lumoText(tag), length,
                                      justification, padding, lumoInterpretElementValue(interpret), vdp,
                                      precision, format, sign, positive, negative,
                                      textOrEmpty(c(S::DATA_PATTERN), i), physical, pattern, VornWstring());
        // The numbering goes on from the elements, and a pattern already met there adds nothing
        // here.
        if (newPattern) iPatternTexts.push_back(&iLumoTypeMembers.back().dataPattern);
    }

    typedef LumoTypeDefs Y;
    for (int32_t i = 0; i < typeRows; ++i) {
        const auto& c = [this](Y::Column k) -> const StringTableRef& { return iLumoTypeDefs.column(k); };
        prf_LUMO_TYPE_DEFINITION type;
        type.dataElementSeparation = intAt(c(Y::DATA_ELEMENT_SEPARATION), i);
        const prf_SMD_TYPE_DEFINITION& stdType = iTypeDefs[static_cast<size_t>(i)];
        // A delimited type is stored as TLOG_BITFIELD when its first member is a boolean of
        // physical type 'M'. The test reads the finished member record, which is why members are
        // built before types. A type stored with 2 then reads as 9.
        if (type.dataElementSeparation == ALL_ELEMENTS_DELIMITED && stdType.firstMemberIndex >= 0) {
            const int32_t first = stdType.firstMemberIndex;
            const int32_t properties = iTypeMemberDefs.get(static_cast<unsigned int>(first)).typePropertiesIndex;
            if (properties >= 0 &&
                iTypeDefs.get(static_cast<unsigned int>(properties)).logicalType == kBooleanLogicalType &&
                iLumoTypeMembers.get(static_cast<unsigned int>(first)).physicalType == 1)
                type.dataElementSeparation = TLOG_BITFIELD;
        }
        // For these two kinds of separation the markups are left unread, so their placeholders add
        // no entries to the service string table either.
        if (type.dataElementSeparation != UNDEFINED_SEPARATION && type.dataElementSeparation != TLOG_BITFIELD) {
            type.groupIndicator = build->markup(textAt(c(Y::GROUP_INDICATOR), i));
            type.groupTerminator = build->markup(textAt(c(Y::GROUP_TERMINATOR), i));
            type.tagDataSeparator = build->markup(textAt(c(Y::TAG_DATA_SEPARATOR), i));
            type.delimiter = build->markup(textAt(c(Y::DELIMITER), i));
        }
        type.tagLength = intAt(c(Y::TAG_LENGTH), i);
        type.lengthOfEncodedLength = intAt(c(Y::LENGTH_OF_ENCODED_LENGTH), i);
        type.extraCharsInEncodedLength = intAt(c(Y::EXTRA_CHARS_IN_ENCODED_LENGTH), i);
        // Suppression is on when the dictionary says nothing, so a missing value must not be read
        // as 0.
        type.suppressAbsentElementDelimiter = intOr(c(Y::SUPPRESS_ABSENT_ELEMENT_DELIMITER), i, 1);
        type.observeElementLength = !c(Y::OBSERVE_ELEMENT_LENGTH).isNull() &&
                                    c(Y::OBSERVE_ELEMENT_LENGTH).get()->GetIntValue(i) != 0;
        iLumoTypes.push_back(type);
    }

    typedef LumoMsgSetDefs M;
    const auto& m = [this](M::Column k) { return textAt(iLumoMsgSetDefs.column(k), 0); };
    // The message set's markups go through the same Build as those of members and types, so they
    // share one index range. This has to be finished before the table is sized from
    // serviceStrings.
    MarkupString groupIndicator = build->markup(m(M::GROUP_INDICATOR));
    MarkupString groupTerminator = build->markup(m(M::GROUP_TERMINATOR));
    MarkupString tagDataSeparator = build->markup(m(M::TAG_DATA_SEPARATOR));
    MarkupString decimalPoint = build->markup(m(M::DECIMAL_POINT));
    MarkupString escapeCharacter = build->markup(m(M::ESCAPE_CHARACTER));
    MarkupString reservedCharacters = build->markup(m(M::RESERVED_CHARS));

    for (int32_t i = 0; i < memberRows; ++i) {
        prf_LUMO_TYPEMEMBER_DEFINITION& member = iLumoTypeMembers[static_cast<size_t>(i)];
        const int32_t parent = iTypeMemberDefs[static_cast<size_t>(i)].parentTypeIndex;
        // Joins the member's tag and its parent's separator, "ABC" and ":" giving "ABC:". A member
        // whose parent type was not resolved keeps the empty text.
        if (parent >= 0)
            member.GetCombinedTagParentTagDataSeparator() =
                member.tag + iLumoTypes.get(static_cast<unsigned int>(parent)).tagDataSeparator.getValue();
        if (member.lengthReference != 0) {
            for (int32_t j = 0; j < memberRows; ++j) {
                // The reference is a member identifier, not a row, so the member it names has to
                // be searched for. The flag goes on the member that holds the length, not on the
                // one that refers to it; a reference of 0 means none.
                if (iTypeMemberDefs[static_cast<size_t>(j)].memberId == member.lengthReference) {
                    iLumoTypeMembers[static_cast<size_t>(j)].flags |=
                        prf_LUMO_TYPEMEMBER_DEFINITION::IS_LENGTH_OF_ANOTHER_MEMBER;
                    break;
                }
            }
        }
        // Done in this second pass because the test compares the parent's and the member's own
        // type records, which did not exist when the member was added.
        member.bitstreamTest = calculateBitstreamTest(i);
    }

    const MSGSET_DEFINITION& rawSet = iMsgSetDefs.getRow(0);
    const VornWstring setText = lumoText(rawSet.identifier);
    iLumoMsgSet = prf_LUMO_MSET_DEFINITION(
        lumoText(m(M::WIRE_FORMAT_IDENTIFIER)), iLumoMsgSetDefs.GetMessagingStandard(),
        static_cast<int32_t>(iLumoMsgSetDefs.GetCodePage()), iLumoMsgSetDefs.GetTrimLenString(), groupIndicator,
        groupTerminator, tagDataSeparator, intAt(iLumoMsgSetDefs.column(M::TAG_LENGTH), 0), decimalPoint,
        escapeCharacter, reservedCharacters, VornWstring(iLumoMsgSetDefs.GetBooleanTrueRep()),
        VornWstring(iLumoMsgSetDefs.GetBooleanFalseRep()), VornWstring(iLumoMsgSetDefs.GetBooleanNullRep()),
        VornWstring(iLumoMsgSetDefs.GetDefaultDateTimeFormat()), VornWstring(iLumoMsgSetDefs.GetDefaultTimezone()),
        static_cast<int32_t>(iLumoMsgSetDefs.GetCenturyWindow()), VornWstring(iLumoMsgSetDefs.GetFirstDayOfWeek()),
        static_cast<int32_t>(iLumoMsgSetDefs.GetFirstWeekOfYear()), iLumoMsgSetDefs.GetDateTimeLeniency(),
        iLumoMsgSetDefs.GetStrictNumericChecking(), setText, setText, rawSet.namespaceFlag,
        iLumoMsgSetDefs.GetUseInputUTCFormatOnOutput());

    // One place for each distinct placeholder markup. Indexes were handed out from 0 without gaps,
    // so the entries fill the arrays exactly.
    const int32_t count = static_cast<int32_t>(build->serviceStrings.size());
    // Held by smart pointers until the map takes them over, so that an exception during the
    // conversion frees both arrays.
    std::unique_ptr<MarkupString[]> defaults(new MarkupString[static_cast<size_t>(count)]);
    std::unique_ptr<MarkupString[]> placeholders(new MarkupString[static_cast<size_t>(count)]);
    for (const auto& entry : build->serviceStrings) {
        const int32_t k = entry.second;
        if (k < 0 || k >= count) continue;
        // The converted form keeps the index of a fresh markup (-1), as the
        // per-parse recomputation from the placeholders does.
        MarkupString converted(VornWstring(), 0, -1);
        build->converter.convertMarkupStringForServiceStrings(entry.first, converted);
        defaults[static_cast<size_t>(k)] = converted;
        placeholders[static_cast<size_t>(k)] = entry.first;
        // Index k has to be the same in both arrays and in the markups of the records, since it is
        // how a record finds its current service characters.
        placeholders[static_cast<size_t>(k)].setIndexIntoSSTable(k);
    }
    iSSMarkupStrings.setArrays(defaults.release(), placeholders.release(), count);
    // Has to come last: it reads the bitstream tests, the type markups and the messaging standard
    // of the finished message set record.
    buildMemberLinks();

    VornLog::FastExitItem(function, VornLog::isTraceActive()) << VornLog::FastItem::end;
}

void CLumoDictionaryInfo::buildMemberLinks()
{
    const size_t rows = iLumoTypeMembers.size();
    std::vector<LumoMemberLinks> links(rows);
    // Holds the first unit of a member's group indicator, or -1 when it is not fixed by the
    // dictionary.
    std::vector<int32_t> indicatorUnits(rows, -1);
    for (size_t i = 0; i < rows; ++i) {
        LumoMemberLinks& l = links[i];
        l.row = &iTypeMemberDefs.get(static_cast<unsigned int>(i));
        l.lumo = &iLumoTypeMembers[i];
        l.parentTypeIndex = l.row->parentTypeIndex;
        // The parent is fetched with the checked get, so a member whose parent type was not
        // resolved (-1) stops the build here and the later loops can use parentTypeIndex as an
        // array position.
        l.parent = &iTypeDefs.get(static_cast<unsigned int>(l.parentTypeIndex));
        l.lumoParent = &iLumoTypes.get(static_cast<unsigned int>(l.parentTypeIndex));
        const int32_t tag = l.row->GetTagIndex();
        if (tag >= 0) l.positionTag = tag;
        const int32_t type = l.row->GetTypeIndex();
        // The member's own type comes first; the type of its element is a fallback for a member
        // that names none.
        if (type >= 0) {
            l.positionType = type;
        } else if (tag >= 0 && static_cast<size_t>(tag) < iLumoTags.size()) {
            const int32_t elementType = prf_getSMDTagDefinition(tag).GetTypeIndex();
            if (elementType >= 0) l.positionType = elementType;
        }
        const int32_t separation = l.lumoParent->dataElementSeparation;
        const EMessageStandard standard = iLumoMsgSet.messagingStandard;
        const bool typed = l.positionType >= 0 && static_cast<size_t>(l.positionType) < iLumoTypes.size();
        // The typed test stands first because it guards the type lookup beside it: a member
        // without a usable type must not reach that lookup.
        l.lineBreaksSkipped = typed && prf_getSMDTypeDefinition(l.positionType).GetLogicalType() == 0 &&
                              isTaggedSeparation(separation) && (standard == 3 || standard == 4);
        l.segmentOfText =
            separation == TAGGED_DELIMITED && (standard == 3 || standard == 4) && l.lumo->tag.length() != 0;
        if (typed) {
            const prf_SMD_TYPE_DEFINITION& own = prf_getSMDTypeDefinition(l.positionType);
            // A first member outside the table is not recorded, so firstChild can be used as a row
            // without another test.
            if (own.firstMemberIndex >= 0 && static_cast<size_t>(own.firstMemberIndex) < rows)
                l.firstChild = own.firstMemberIndex;
            l.positionTypeHasBase = own.baseTypeIndex >= 0;
            // What groupIndicatorOf answers for the member when no service
            // string can change it.
            const MarkupString& indicator = iLumoTypes.get(static_cast<unsigned int>(l.positionType)).groupIndicator;
            // An indicator with a placeholder or a hexadecimal value stays at -1, as does an empty
            // one, whose first unit would be the terminator. Such a member cannot be chosen by a
            // known unit.
            if (l.lumo->bitstreamTest == GROUP_INDICATOR_TEST && !indicator.containsSSValue() &&
                !indicator.containsHexValue() && indicator.getValue().length() != 0)
                indicatorUnits[i] = indicator.getValue().c_str()[0];
        }
    }
    // From the last row back, so that each row takes over what its next
    // sibling already knows.
    for (size_t i = rows; i-- > 0;) {
        LumoMemberLinks& l = links[i];
        // A row is its own last sibling until a following one is found.
        l.lastSibling = static_cast<int32_t>(i);
        // Flag 2 ends the chain, so members after the last counted one are not siblings of those
        // before them, even under the same parent.
        const bool followed =
            (l.row->flags & 2) == 0 && i + 1 < rows && links[i + 1].parentTypeIndex == l.parentTypeIndex;
        if (!followed) continue;
        const LumoMemberLinks& next = links[i + 1];
        const int32_t n = static_cast<int32_t>(i + 1);
        const bool tagged = next.lumo->bitstreamTest == TAG_TEST;
        l.lastSibling = next.lastSibling;
        // Both links name the nearest later sibling of their kind. With siblings 10, 11 and 12,
        // where 11 is tagged and optional and 12 is tagged and required, row 11 finds 12 as next
        // mandatory; row 10 passes over 11 and takes the 12 that 11 already knows.
        l.nextUntagged = tagged ? next.nextUntagged : n;
        l.nextMandatoryTagged = tagged && next.row->minOccurs > 0 ? n : next.nextMandatoryTagged;
    }

    const size_t types = iLumoTypes.size();
    // Becomes the start of each type's part of the tag table, with one closing entry. Counts are
    // first noted one place up: for three types with 2, 0 and 1 tagged members the list is 0, 2,
    // 0, 1, and the running sum makes it 0, 2, 2, 3. Type 1 then has the empty range from 2 to 2.
    std::vector<uint32_t> start(types + 1, 0);
    for (size_t i = 0; i < rows; ++i)
        if (iLumoTypeMembers[i].bitstreamTest == TAG_TEST) ++start[static_cast<size_t>(links[i].parentTypeIndex) + 1];
    for (size_t t = 0; t < types; ++t) start[t + 1] += start[t];
    std::vector<std::pair<unsigned short, int32_t>> table(start[types]);
    // A separate copy of the starts is moved forward while writing, since the starts themselves
    // are still needed for sorting and lookup.
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    for (size_t i = 0; i < rows; ++i) {
        if (iLumoTypeMembers[i].bitstreamTest != TAG_TEST) continue;
        const size_t t = static_cast<size_t>(links[i].parentTypeIndex);
        // TAG_TEST is given only to members with a tag, so the first unit is a real character and
        // not the terminator.
        table[fill[t]++] = {iLumoTypeMembers[i].tag.c_str()[0], static_cast<int32_t>(i)};
    }
    // Pairs sort by unit and then by row. findTaggedSibling needs this order for its binary search
    // and to get the nearest row.
    for (size_t t = 0; t < types; ++t) std::sort(table.begin() + start[t], table.begin() + start[t + 1]);

    // The members an any-order level tries first, walked as it tries them.
    std::vector<AnyOrderStart> anyOrder(types);
    std::vector<std::pair<unsigned short, int32_t>> anyOrderUnits;
    for (size_t t = 0; t < types; ++t) {
        AnyOrderStart& s = anyOrder[t];
        // The range starts out empty, so a type that is left early below has no units rather than
        // those of its neighbour.
        s.units = s.end = static_cast<uint32_t>(anyOrderUnits.size());
        if (t >= iTypeDefs.size()) continue;
        const int32_t first = iTypeDefs.get(static_cast<unsigned int>(t)).firstMemberIndex;
        // A first row of another type is tried from there by no table.
        if (first < 0 || static_cast<size_t>(first) >= rows ||
            links[static_cast<size_t>(first)].parentTypeIndex != static_cast<int32_t>(t))
            continue;
        for (int32_t m = first;; ++m) {
            const LumoMemberLinks& l = links[static_cast<size_t>(m)];
            const BITSTREAM_TEST test = l.lumo->bitstreamTest;
            // Members tested by tag, data pattern or content are not chosen by an indicator, so
            // the walk ends before them.
            if (test != GROUP_INDICATOR_TEST && test != NO_BITSTREAM_TEST) break;
            const int32_t unit = indicatorUnits[static_cast<size_t>(m)];
            // A member without a fixed unit, which includes those without a bitstream test, has to
            // be tried itself. It is noted as the place to go on from, and nothing behind it is
            // listed.
            if (unit < 0) {
                s.other = m;
                break;
            }
            // A later member whose indicator starts alike is reached by
            // trying on from the first.
            bool known = false;
            // Only this type's part of the list is searched. For indicators starting with A, B and
            // A, followed by a member without one, the list gets A with the first row and B with
            // the second, and other is the fourth.
            for (size_t i = s.units; i < anyOrderUnits.size(); ++i) known = known || anyOrderUnits[i].first == unit;
            if (!known) anyOrderUnits.emplace_back(static_cast<unsigned short>(unit), m);
            // Going on only while a later sibling exists keeps m + 1 inside the table and inside
            // the type.
            if (l.lastSibling <= m) break;
        }
        s.end = static_cast<uint32_t>(anyOrderUnits.size());
    }
    // Everything was built in local lists, so an exception above leaves the descriptor's own lists
    // untouched. The pointers in the links refer to the record lists, not to these, and stay valid
    // through the swap.
    iMemberLinks.swap(links);
    iIndicatorUnits.swap(indicatorUnits);
    iTagTable.swap(table);
    iTagTableStart.swap(start);
    iAnyOrderStarts.swap(anyOrder);
    iAnyOrderUnits.swap(anyOrderUnits);
}

int32_t CLumoDictionaryInfo::findTaggedSibling(int32_t after, int32_t last, unsigned short unit) const
{
    const LumoMemberLinks* from = getMemberLinks(after);
    // No row can lie after "after" and up to "last" when last is not greater, so the table is not
    // searched.
    if (!from || last <= after) return -1;
    const size_t type = static_cast<size_t>(from->parentTypeIndex);
    const auto begin = iTagTable.begin() + iTagTableStart[type];
    const auto end = iTagTable.begin() + iTagTableStart[type + 1];
    // Finds the first entry with this unit and a row beyond after. With (A,4), (A,9), (B,5) and
    // after 4, the search for (A,5) lands on (A,9); the answer is 9 if last is at least 9,
    // otherwise -1.
    const auto it = std::lower_bound(begin, end, std::make_pair(unit, after + 1));
    // The search may stop at the first entry of a greater unit, so the unit has to be compared
    // again before the row is used.
    if (it == end || it->first != unit || it->second > last) return -1;
    return it->second;
}

BITSTREAM_TEST CLumoDictionaryInfo::calculateBitstreamTest(int memberIndex)
{
    const unsigned int i = static_cast<unsigned int>(memberIndex);
    const prf_LUMO_TYPEMEMBER_DEFINITION& member = iLumoTypeMembers.get(i);
    const prf_SMD_TYPEMEMBER_DEFINITION& stdMember = iTypeMemberDefs.get(i);
    const prf_LUMO_TYPE_DEFINITION& parent = iLumoTypes.get(static_cast<unsigned int>(stdMember.parentTypeIndex));
    const prf_LUMO_TYPE_DEFINITION& own = iLumoTypes.get(static_cast<unsigned int>(stdMember.typePropertiesIndex));

    const bool parentTagged = isTaggedSeparation(parent.dataElementSeparation);
    const bool hasTag = member.tag.length() != 0;
    const bool simple = stdMember.kind == kSimpleElementKind;
    // The group indicator of a simple element's type is not considered; only a complex member can
    // be recognised by one.
    const bool groupIndicator = !simple && own.groupIndicator.getValue().length() != 0;
    const bool ownTagged = isTaggedSeparation(own.dataElementSeparation) || own.dataElementSeparation == USE_DATA_PATTERN;

    // The order of these tests is the rule of precedence. A parent that separates by data pattern
    // decides at once, even for a member with a tag.
    if (parent.dataElementSeparation == USE_DATA_PATTERN) return DATA_PATTERN_TEST;
    // Under a parent without tagged separation the member's tag plays no part, so it must be ruled
    // out before the tag is asked for.
    if (!parentTagged) return groupIndicator ? GROUP_INDICATOR_TEST : NO_BITSTREAM_TEST;
    // Under a tagged parent the tag wins over a group indicator: a member with both gets TAG_TEST.
    if (hasTag) return TAG_TEST;
    if (simple) return NO_BITSTREAM_TEST;
    if (groupIndicator) return GROUP_INDICATOR_TEST;
    // A complex member without tag or indicator can still be told by what it contains, provided
    // its own type is tagged or uses data patterns.
    if (ownTagged) return COMPLEX_CONTENT_TEST;
    return NO_BITSTREAM_TEST;
}

bool CLumoDictionaryInfo::levelTakesOpenContent(int32_t type, bool asChild) const
{
    // A type row outside the table takes no open content. This has to be tested here, because
    // closedToOpenContent answers false for such a row and the negation would turn that into a
    // yes.
    if (type < 0 || static_cast<size_t>(type) >= iLumoTypes.size()) return false;
    return asChild ? readsOpenChild(prf_getSMDTypeDefinition(type).composition) : !closedToOpenContent(type);
}

bool CLumoDictionaryInfo::closedToOpenContent(int32_t type) const
{
    // SWIFT messages take no element a closed type does not declare.
    const int32_t kSwift = 1;
    const int32_t kClosedContent = 1;
    // Each condition is needed: the same closed type is not treated as closed under another
    // messaging standard. The range tests stand before the type lookup they guard.
    return iLumoMsgSet.messagingStandard == kSwift && type >= 0 &&
           static_cast<size_t>(type) < iLumoTypes.size() && prf_getSMDTypeDefinition(type).content == kClosedContent;
}
