// Tables and property columns of a compiled dictionary: the members every
// plug-in carries (creating, filling, reading and finding columns).
#include "dictionaryinfo.h"
#include "dictmessages.h"
#include "cpmemory.h"
#include "vornthrowcore.h"

#include <algorithm>

namespace {

using DebugEntry = VornLog::FastDebugEntryItem;
using DebugExit = VornLog::FastDebugExitItem;
constexpr VornLog::FastItem::MagicInsert* end = VornLog::FastItem::end;

// A null text counts as length 0, so the callers below need no null test of their own before they
// copy or compare.
unsigned int unitCount(const unsigned short* text)
{
    return text ? VornWstring::stringLength(text) : 0;
}

// Property names order unit by unit (unsigned), a prefix first, null first.
bool nameBefore(const VornWstring& a, const unsigned short* b)
{
    // No name sorts before a null name, so a search for null starts at the first column of the
    // group.
    if (!b) return false;
    return VornWstring::compareElements(a.c_str(), b, a.length(), unitCount(b)) < 0;
}

// Null and empty text are equal here, as both have 0 units. The lengths are compared first, so
// memcmp reads n * 2 bytes only where both sides have them.
bool sameText(const VornWstring& a, const unsigned short* b)
{
    unsigned int n = unitCount(b);
    return a.length() == n && (n == 0 || std::memcmp(a.c_str(), b, n * 2) == 0);
}

}  // namespace

// Ends in a throw on every path, and callers use the index straight after their check, so it must
// not return. The entry and exit items are written only while a trace is active.
void checkedVectorError(unsigned int index, unsigned int size)
{
    static const char* const function = "CheckedVector::error";
    if (VornLog::isTraceActive()) {
        VornLog::FastEntryItem(function, true) << index << end;
        VornLog::FastExitItem(function, true) << end;
    }
    vornThrow<VornParserException>(nullptr, "stddictionaryinfo", __LINE__, function, "CP_INTERNAL_ERROR",
                                   CP_INTERNAL_ERROR, "RUR Internal Error",
                                   "CheckedVector::error - vector index out of range.", index, size);
}

// Both numbers are passed on as unsigned, so row -1 is reported as index 4294967295.
// DictTable::row relies on the throw: its next step is the address arithmetic.
void dictRowOutOfRange(int32_t row, int32_t count)
{
    checkedVectorError(static_cast<unsigned int>(row), static_cast<unsigned int>(count));
}

// --- StringTable -------------------------------------------------------

StringTable::StringTable()
    : iType(static_cast<ELogicalType>(-1)), iData(nullptr), iCapacity(0), iRowCount(0), iUsed(0)
{
    DebugEntry("StringTable::StringTable", true) << end;
    DebugExit("StringTable::StringTable", true) << end;
}

// The column owns its block, so texts handed out by GetValue end with it.
StringTable::~StringTable()
{
    DebugEntry("StringTable::~StringTable", true) << static_cast<const void*>(this) << end;
    if (iData) cpFree(iData);
    DebugExit("StringTable::~StringTable", true) << end;
}

// Lays out one block: first a 4-byte offset for each row, then the values, appended in the order
// they are set. With 3 rows the offsets take bytes 0 to 11 and the first value starts at byte 12.
// The size is only a starting capacity, since the setters grow the block. With no rows and size 0
// no block is allocated.
void StringTable::Create(int32_t rows, const unsigned short* formatId, const unsigned short* propertyName,
                         ELogicalType type, unsigned int size)
{
    DebugEntry("StringTable::Create", true) << rows << formatId << propertyName << static_cast<int>(type) << size
                                            << end;
    iRowCount = rows;
    // The row offsets always fit: a smaller block would have them read and
    // copied past its end.
    unsigned int offsets = rows > 0 ? static_cast<unsigned int>(rows) * 4u : 0u;
    if (size < offsets) size = offsets;
    iFormatId.assignInternal(formatId, unitCount(formatId), 0);
    iPropertyName.assignInternal(propertyName, unitCount(propertyName), 0);
    iType = type;
    if (size != 0) {
        iData = static_cast<char*>(cpMalloc(size));
        // The zeroes matter: offset 0 marks a row without a value, and the getters test for it.
        std::memset(iData, 0, size);
        iCapacity = size;
        // Values start behind the offsets, so no stored value can have offset 0 and be taken for
        // an unset row.
        iUsed = offsets;
    }
    DebugExit("StringTable::Create", true) << end;
}

// Appends the text and points the row's offset at it. A second value for the same row is appended
// too, and the bytes of the first stay in the block unused. A null value is stored as an empty
// text, so in a string column GetValue then returns an empty text, not null.
void StringTable::SetValue(int32_t row, const unsigned short* value)
{
    DebugEntry("StringTable::SetValue", true) << row << value << end;
    if (row < 0 || row >= iRowCount) rangeError("StringTable::SetValue", "SetValue - Dictionary index out of range.", row);
    uint32_t n = unitCount(value);
    // Two bytes for each unit and two for the terminator. With 3 rows in a full block of 12 bytes,
    // "ab" needs 12 + 4 + 2 = 18.
    uint32_t needed = iUsed + 2 * n + 2;
    if (iCapacity < needed) {
        // Grows by a quarter, so that filling a column row by row does not copy the block at each
        // value, but at least to what is needed: 12 bytes would grow to 15, so 18 is taken. The
        // block moves, and pointers from an earlier GetValue no longer hold.
        uint32_t grown = iCapacity + iCapacity / 4;
        if (grown < needed) grown = needed;
        char* fresh = static_cast<char*>(cpMalloc(grown));
        if (iUsed) std::memcpy(fresh, iData, iUsed);
        if (iData) cpFree(iData);
        iData = fresh;
        iCapacity = grown;
    }
    if (n) std::memcpy(iData + iUsed, value, n * 2);
    // The terminator is written explicitly because a grown block, unlike the first one, is not
    // cleared here.
    std::memset(iData + iUsed + n * 2, 0, 2);
    // The offset is stored only after the growth, so that it lands in the block now in use.
    std::memcpy(iData + static_cast<size_t>(row) * 4, &iUsed, 4);
    iUsed += 2 * n + 2;
    DebugExit("StringTable::SetValue", true) << end;
}

// Works as SetValue does, but appends eight raw bytes without a terminator. In a column of one row
// the first value lies at offset 4, so it need not be aligned for an int64_t. That is why it is
// copied with memcpy here and in GetIntValue.
void StringTable::SetIntValue(int32_t row, int64_t value)
{
    static const char* const function = "StringTable::SetIntValue";
    DebugEntry(function, true) << row << static_cast<long long>(value) << end;
    if (row < 0 || row >= iRowCount) rangeError(function, "SetIntValue - Dictionary index out of range.", row);
    // A text column would later read these eight bytes as an unterminated text.
    if (iType != LT_INTEGER)
        vornThrow<VornFatalException>(nullptr, "dictionaryinfo", __LINE__, function, "CP_INTERNAL_ERROR",
                                      CP_INTERNAL_ERROR, "RUR Internal Error",
                                      "SetIntValue - Not an integer column.", row, iRowCount);
    uint32_t needed = iUsed + 8;
    if (iCapacity < needed) {
        uint32_t grown = iCapacity + iCapacity / 4;
        if (grown < needed) grown = needed;
        char* fresh = static_cast<char*>(cpMalloc(grown));
        if (iUsed) std::memcpy(fresh, iData, iUsed);
        if (iData) cpFree(iData);
        iData = fresh;
        iCapacity = grown;
    }
    std::memcpy(iData + iUsed, &value, 8);
    std::memcpy(iData + static_cast<size_t>(row) * 4, &iUsed, 4);
    iUsed += 8;
    DebugExit(function, true) << end;
}

// Shared by the four accessors, which index the offsets right after their check and so depend on
// this throwing.
void StringTable::rangeError(const char* function, const char* text, int32_t row) const
{
    vornThrow<VornFatalException>(nullptr, "dictionaryinfo", __LINE__, function, "CP_INTERNAL_ERROR",
                                  CP_INTERNAL_ERROR, "RUR Internal Error", text, row, iRowCount);
}

// Returns a pointer into the column's own block, good until a setter grows the block or the column
// is deleted. An unset row gives null, as does any row of a column whose type is not LT_STRING.
const unsigned short* StringTable::GetValue(int32_t row) const
{
    static const char* const function = "StringTable::GetValue";
    DebugEntry(function, true) << row << end;
    if (row < 0 || row >= iRowCount) rangeError(function, "GetValue - Dictionary index out of range.", row);
    const unsigned short* text = nullptr;
    uint32_t offset;
    std::memcpy(&offset, iData + static_cast<size_t>(row) * 4, 4);
    if (iType == LT_STRING && offset != 0) text = reinterpret_cast<const unsigned short*>(iData + offset);
    DebugExit(function, true) << text << end;
    return text;
}

// Returns 0 for an unset row and for a column of another type, so a caller cannot tell these from
// a stored 0.
int64_t StringTable::GetIntValue(int32_t row) const
{
    static const char* const function = "StringTable::GetIntValue";
    DebugEntry(function, true) << row << end;
    if (row < 0 || row >= iRowCount) rangeError(function, "GetIntValue - Dictionary index out of range.", row);
    int64_t value = 0;
    uint32_t offset;
    std::memcpy(&offset, iData + static_cast<size_t>(row) * 4, 4);
    if (iType == LT_INTEGER && offset != 0) std::memcpy(&value, iData + offset, 8);
    DebugExit(function, true) << static_cast<long long>(value) << end;
    return value;
}

// --- StringTableGroup --------------------------------------------------

bool StringTableGroup::tablePred(StringTable* a, StringTable* b)
{
    // Orders by property name alone. It must agree with tablePreds, because FindTable searches
    // with that one what AddTable sorted with this one.
    return nameBefore(a->GetPropertyName(), b->GetPropertyName().c_str());
}

bool StringTableGroup::tablePreds(StringTable* a, const unsigned short* name)
{
    return nameBefore(a->GetPropertyName(), name);
}

// Columns of one property name stand next to each other, whatever their format. The binary search
// finds the first of them, and the loop walks that run until the format matches. A null formatId
// takes the first column of the name.
StringTable* StringTableGroup::FindTable(const unsigned short* formatId, const unsigned short* propertyName) const
{
    static const char* const function = "StringTableGroup::FindTable";
    DebugEntry(function, true) << formatId << propertyName << end;
    StringTable* found = nullptr;
    auto it = std::lower_bound(iTables.begin(), iTables.end(), propertyName, &tablePreds);
    for (; it != iTables.end(); ++it) {
        // The run of equal names has ended, so no later column can match.
        if (!sameText((*it)->GetPropertyName(), propertyName)) break;
        if (!formatId || sameText((*it)->GetFormatID(), formatId)) {
            found = *it;
            break;
        }
    }
    DebugExit(function, true) << static_cast<const void*>(found) << end;
    return found;
}

// A new column goes in front of those with the same name, so a search with a null format finds the
// latest one added. Adding the column that already stands first in its run changes nothing.
void StringTableGroup::AddTable(StringTable* table)
{
    DebugEntry("StringTableGroup::AddTable", true) << static_cast<const void*>(table) << end;
    auto it = std::lower_bound(iTables.begin(), iTables.end(), table, &tablePred);
    if (it == iTables.end() || *it != table) iTables.insert(it, table);
    DebugExit("StringTableGroup::AddTable", true) << end;
}

// --- DictTable ---------------------------------------------------------

DictTable::DictTable(DictionaryInfo* owner)
    : iByteLength(0), iData(nullptr), iCount(0), iEntrySize(0), iOwner(owner), iTextSlot(-1), iRowSize(0), iSlotInUse(nullptr)
{
}

DictTable::~DictTable() { Clear(); }

// The table owns its columns, while the group only holds pointers to them. The group is therefore
// replaced right after the deletes, before anything could look up a deleted column.
void DictTable::Clear()
{
    for (StringTable* column : iGroup.tables()) delete column;
    iGroup = StringTableGroup();
    freeRows();
}

// Drops the rows but leaves the columns alone. With iCount at 0, row() refuses every index until
// Create runs again.
void DictTable::freeRows()
{
    if (iData) cpFree(iData);
    iData = nullptr;
    iByteLength = 0;
    iCount = 0;
    iEntrySize = 0;
}

// Replaces the rows with zeroed ones. It must run before CreateProperty, which sizes a column by
// iCount. A negative count is taken as 0.
void DictTable::Create(unsigned int entrySize, int32_t count)
{
    DebugEntry("DictTable::Create", true) << entrySize << count << end;
    freeRows();
    // Both factors are widened first, so the product is formed in 64 bits: 70000 entries of 70000
    // bytes give 4900000000, which 32 bits cannot hold.
    uint64_t length = static_cast<uint64_t>(entrySize) * static_cast<uint64_t>(count < 0 ? 0 : count);
    iEntrySize = entrySize;
    iByteLength = static_cast<uint32_t>(length);
    if (length != 0) {
        iData = static_cast<char*>(cpMalloc(length));
        std::memset(iData, 0, length);
        // Set only when there is a block. An entry size of 0 with count 5 leaves iCount at 0, so
        // row() does not hand out an address based on null.
        iCount = count;
    }
    DebugExit("DictTable::Create", true) << end;
}

// The one checked way to a row: with 24-byte entries, row 2 starts at byte 48. The address holds
// until Create or Clear frees the rows.
char* DictTable::row(int32_t i) const
{
    if (i < 0 || i >= iCount) dictRowOutOfRange(i, iCount);
    return iData + static_cast<size_t>(i) * iEntrySize;
}

// Copies the column's text pointers into the rows, at byte iTextSlot of each. The pointers lead
// into the column's block, so they are good only until SetValue moves it. Rows past the end of the
// column, or all of them when column is null, get a null pointer.
void DictTable::refreshTextSlots(const StringTable* column) const
{
    // A negative slot means the rows have none. The pointer must also fit in the entry: with
    // 8-byte pointers, slot 8 needs entries of at least 16 bytes.
    if (iTextSlot < 0 || static_cast<uint32_t>(iTextSlot) + sizeof(void*) > iEntrySize) return;
    for (int32_t i = 0; i < iCount; ++i) {
        char* r = iData + static_cast<size_t>(i) * iEntrySize;
        // Rows that do not use the slot for text keep the bytes they have there.
        if (!textSlotInUse(r)) continue;
        const unsigned short* text = column && i < column->GetRowCount() ? column->GetValue(i) : nullptr;
        std::memcpy(r + iTextSlot, &text, sizeof text);
    }
}

// Adds a column with one offset for each present row, and tells the owning dictionary, which may
// be null. The table keeps ownership and deletes the column in Clear, so the returned reference
// must not be used after that.
StringTableRef DictTable::CreateProperty(const unsigned short* formatId, const unsigned short* propertyName,
                                         ELogicalType type, unsigned int size)
{
    static const char* const function = "DictTable::CreateProperty";
    DebugEntry(function, true) << formatId << propertyName << static_cast<int>(type) << size << end;
    StringTable* column = new StringTable;
    try {
        column->Create(iCount, formatId, propertyName, type, size);
        // From here on the group holds the column. The owner is told outside the try block,
        // because deleting the column after a failure there would leave a dead pointer in the
        // group.
        iGroup.AddTable(column);
    } catch (...) {
        delete column;
        throw;
    }
    if (iOwner) iOwner->MapTableProperty(DictTableRefBase(this), StringTableRef(column));
    DebugExit(function, true) << static_cast<const void*>(column) << end;
    return StringTableRef(column);
}

// Sets a text in an existing column. With a null formatId the first column of that name takes the
// value.
void DictTable::SetProperty(int32_t row, const unsigned short* formatId, const unsigned short* propertyName,
                            const unsigned short* value)
{
    DebugEntry("DictTable::SetProperty", true) << row << formatId << propertyName << value << end;
    StringTable* column = iGroup.FindTable(formatId, propertyName);
    // A missing column is reported as a row out of range in a table of 0 rows. The call throws, so
    // column is not null below.
    if (!column) dictRowOutOfRange(row, 0);  // callers create the column first
    column->SetValue(row, value);
    DebugExit("DictTable::SetProperty", true) << end;
}

// The integer counterpart of SetProperty. The column must have been created as LT_INTEGER, or
// SetIntValue throws.
void DictTable::SetIntProperty(int32_t row, const unsigned short* formatId, const unsigned short* propertyName,
                               int64_t value)
{
    DebugEntry("DictTable::SetIntProperty", true) << row << formatId << propertyName << static_cast<long long>(value)
                                               << end;
    StringTable* column = iGroup.FindTable(formatId, propertyName);
    if (!column) dictRowOutOfRange(row, 0);  // callers create the column first
    column->SetIntValue(row, value);
    DebugExit("DictTable::SetIntProperty", true) << end;
}

// --- DictionaryInfo (carried part) -------------------------------------

unsigned int DictionaryInfo::CreateTable(int table, unsigned int entrySize, int count)
{
    static const char* const function = "DictionaryInfo::CreateTable";
    DebugEntry(function, true) << table << entrySize << count << end;
    // Takes the entry size as given and does not check the table number.
    // StdDictionaryInfo::CreateTable does both before it calls this.
    getTable(table)->Create(entrySize, count);
    DebugExit(function, true) << entrySize << end;
    return entrySize;
}

void DictionaryInfo::RepairTable(int, char*, int, unsigned int) {}
