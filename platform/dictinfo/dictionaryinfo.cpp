// The dictionary base classes' own members: construction, the serialised
// form (load and store), the dumps and the standard lookups.
//
// Serialised form, all integers 32-bit little-endian, texts as a unit count
// followed by that many UTF-16 units:
//   magic "VDIC", format version 1, wire-format identifier,
//   table count, column count,
//   per table:  number, entry size, row count, rows (count x entry size),
//   per column: table number, format identifier, property name, type
//               (2 text, 4 integer), row count, data size, data block
//               (one 32-bit offset per row, 0 = no value, then the values).
// A string member slot of a stored row carries no meaning and is written 0.
#include "dictionaryinfo.h"
#include "dictmessages.h"
#include "stddictionaryinfo.h"
#include "cpmemory.h"
#include "vornthrowcore.h"

#include <algorithm>
#include <memory>

namespace {

// The reader assembles integers low byte first, so the stored bytes 56 44 49 43 ('V', 'D', 'I',
// 'C') give 0x43494456.
constexpr uint32_t kMagic = 0x43494456;  // "VDIC"
constexpr uint32_t kFormatVersion = 1;
// Largest stored row, 65536 bytes. With the row count capped at INT32_MAX, rows times entry size
// stays below 2^47 and cannot overflow the 64-bit product in loadBuffer.
constexpr uint32_t kMaxEntrySize = 1u << 16;

// Spelt out unit by unit because these texts are 16-bit units, while the width of a wide literal's
// character depends on the platform.
const unsigned short kStringMember[] = {'R', 'U', 'R', '_', 'S', 't', 'r', 'i', 'n', 'g', 'M', 'e', 'm', 'b', 'e', 'r', 0};
const unsigned short kVlsTabMbr[] = {'R', 'U', 'R', '_', 'V', 'L', 'S', '_', 'T', 'A', 'B', 'M', 'B', 'R', 0};

// Throws the parser exception for a refused buffer. The checks rely on it not returning: the code
// after a failed check assumes that the check held. The last argument is the byte offset in the
// buffer where the refused item was found.
[[noreturn]] void loadError(int32_t line, const char* key, uint32_t number, const char* text, uint64_t at)
{
    vornThrow<VornParserException>(nullptr, "dictionaryinfo", line, "DictionaryInfo::FromQLBuffer", key, number, text,
                                   static_cast<unsigned long long>(at));
}
// Takes the message code by name, so that the same argument gives both its number and its text
// form (#KEY).
#define LOAD_ERROR(KEY, TEXT, AT) loadError(__LINE__, #KEY, KEY, TEXT, AT)

// Reads the buffer front to back; every read is checked against its end.
class Reader {
public:
    Reader(const char* data, size_t length) : iData(data), iLength(length), iPos(0) {}
    uint32_t u32()
    {
        // Checked before a byte is touched, so a failed read leaves the position where it was and
        // the error names the start of the integer.
        need(4);
        uint32_t v = 0;
        // The cast to unsigned char keeps a byte of 0x80 or more from being sign-extended over the
        // higher bytes. Shifting byte by byte makes the result independent of the host's byte
        // order.
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(iData[iPos + i])) << (8 * i);
        iPos += 4;
        return v;
    }
    VornWstring text()
    {
        uint32_t n = u32();
        // The count is widened before it is doubled: 0x80000000 units would wrap to 0 bytes in 32
        // bits and pass. Checking before the vector is made also stops a false count from causing
        // a huge allocation.
        need(static_cast<uint64_t>(n) * 2);
        std::vector<unsigned short> units(n);
        for (uint32_t i = 0; i < n; ++i)
            units[i] = static_cast<unsigned short>(static_cast<unsigned char>(iData[iPos + 2 * i]) |
                                                   static_cast<unsigned char>(iData[iPos + 2 * i + 1]) << 8);
        iPos += static_cast<size_t>(n) * 2;
        VornWstring s;
        // An empty vector may have a null data pointer, so a text of no units stays a default
        // string.
        if (n) s.assignInternal(units.data(), n, 0);
        return s;
    }
    // Returns a pointer into the buffer, not a copy, and steps over the block. The caller chooses
    // the error because the same shortage means a bad row count for a table and a truncated buffer
    // for a column. The key is passed as text since the macro would turn the parameter's own name
    // into a string.
    const char* bytes(uint64_t n, uint32_t error, const char* key, const char* what)
    {
        if (n > iLength - iPos) loadError(__LINE__, key, error, what, iPos);
        const char* p = iData + iPos;
        iPos += static_cast<size_t>(n);
        return p;
    }
    size_t position() const { return iPos; }
    bool atEnd() const { return iPos == iLength; }

private:
    void need(uint64_t n)
    {
        // Compares with the bytes left rather than adding n to the position, which could overflow.
        // The subtraction cannot wrap, because iPos moves only after a check and so never passes
        // iLength.
        if (n > iLength - iPos) LOAD_ERROR(DICT_LOAD_TRUNCATED, "Dictionary buffer ends too early", iPos);
    }
    const char* iData;
    size_t iLength;
    size_t iPos;
};

// A table as found in the buffer. The data pointer refers to the caller's buffer, so a plan is
// usable only during the load.
struct TablePlan {
    int32_t number;
    uint32_t entrySize;
    int32_t rows;
    const char* data;
};
// A property column as found in the buffer; its data also points into the caller's buffer until
// loadBuffer copies it.
struct ColumnPlan {
    int32_t table;
    VornWstring formatId;
    VornWstring name;
    ELogicalType type;
    int32_t rows;
    uint32_t size;
    const char* data;
};

// Every value offset of a column points inside its block, and every text
// ends inside it.
void checkColumn(const ColumnPlan& c, size_t at)
{
    // Size of the offset array at the head of the block, in 64 bits because rows times 4 can
    // exceed 32 bits. The block must hold the whole array before the loop may read from it.
    uint64_t offsets = static_cast<uint64_t>(c.rows) * 4;
    if (c.size < offsets) LOAD_ERROR(DICT_LOAD_BAD_COLUMN_OFFSET, "Column offsets outside the column", at);
    for (int32_t r = 0; r < c.rows; ++r) {
        uint32_t off;
        std::memcpy(&off, c.data + static_cast<size_t>(r) * 4, 4);
        // Offset 0 can mean "no value" because it would point at the offset array itself, never at
        // a value.
        if (off == 0) continue;
        // With 3 rows the array takes 12 bytes, so 12 is the lowest offset a value can have.
        if (off < offsets || off >= c.size) LOAD_ERROR(DICT_LOAD_BAD_COLUMN_OFFSET, "Column value outside the column", at);
        if (c.type == LT_INTEGER) {
            // An integer value takes 8 bytes: in a block of 20 bytes one at offset 12 just fits,
            // and one at 13 is refused.
            if (static_cast<uint64_t>(off) + 8 > c.size)
                LOAD_ERROR(DICT_LOAD_BAD_COLUMN_OFFSET, "Column value outside the column", at);
            continue;
        }
        if (off % 2 != 0) LOAD_ERROR(DICT_LOAD_BAD_COLUMN_OFFSET, "Column text not on a unit boundary", at);
        // Walks the text two bytes at a time to its zero unit. In a block of 14 bytes, a single
        // letter at offset 12 moves p to 14, where no room is left for a terminator, and the
        // column is refused.
        uint32_t p = off;
        while (p + 1 < c.size && (c.data[p] != 0 || c.data[p + 1] != 0)) p += 2;
        if (p + 1 >= c.size) LOAD_ERROR(DICT_LOAD_UNTERMINATED_TEXT, "Column text without its terminator", at);
    }
}

// The inverse of Reader::u32.
void putU32(std::vector<char>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The inverse of Reader::text: the count is in 16-bit units, not bytes, and no terminator is
// written.
void putText(std::vector<char>& out, const VornWstring& s)
{
    putU32(out, s.length());
    const unsigned short* u = s.c_str();
    for (unsigned int i = 0; i < s.length(); ++i) {
        out.push_back(static_cast<char>(u[i] & 0xFF));
        out.push_back(static_cast<char>(u[i] >> 8));
    }
}

}  // namespace

const unsigned short* const RUR_StringMember = kStringMember;
const unsigned short* const RUR_VLS_TABMBR = kVlsTabMbr;

// Makes the column refer to a block that is already filled; the pointer is kept and nothing is
// copied, so the block must outlive its use here. Used size equals capacity, and ToQLBuffer
// therefore writes the whole block back.
void StringTable::Adopt(int32_t rows, const VornWstring& formatId, const VornWstring& propertyName, ELogicalType type,
                        char* data, uint32_t size)
{
    iRowCount = rows;
    iFormatId.assign(formatId);
    iPropertyName.assign(propertyName);
    iType = type;
    iData = data;
    iCapacity = size;
    iUsed = size;
}

// --- DictionaryInfo ----------------------------------------------------

DictionaryInfo::DictionaryInfo(int tables) : iBaseDictionary(nullptr)
{
    // The tables are made here, before a derived constructor runs, because StdDictionaryInfo binds
    // its references to them in its initialiser list.
    iTables.reserve(static_cast<size_t>(tables));
    for (int i = 0; i < tables; ++i) iTables.push_back(new DictTable(this));
}

DictionaryInfo::~DictionaryInfo()
{
    for (DictTable* t : iTables) delete t;
}

// Ignores the column. loadBuffer calls this for each column, in buffer order, once the column is
// in its table's group.
void DictionaryInfo::MapTableProperty(DictTableRefBase, StringTableRef) {}

// Accepts the given size unchanged.
unsigned int DictionaryInfo::VerifyEntrySize(int, unsigned int entrySize) { return entrySize; }

// The object must have been created with new, and no pointer to it may be used afterwards.
void DictionaryInfo::release() { delete this; }

// Empties the tables but keeps the table objects, so references bound to them stay valid.
// loadBuffer uses it to undo a load that failed half way.
void DictionaryInfo::clearTables()
{
    for (DictTable* t : iTables) t->Clear();
}

// The worker is not used; the data is read as an ordinary serialised dictionary.
int32_t DictionaryInfo::FromExtractFormat(BitstreamWorker*, const char* data, unsigned int length)
{
    return FromQLBuffer(data, length, false);
}

// Copies by storing the source and loading the result. The temporary buffer may go at return
// because loading copies the rows and column blocks out of it.
int32_t DictionaryInfo::FromDictionary(const DictionaryInfo* source)
{
    std::vector<char> buffer;
    source->ToQLBuffer(buffer);
    return FromQLBuffer(buffer.data(), static_cast<unsigned int>(buffer.size()), false);
}

// The result is always 0; a refused buffer is reported by an exception. postProcessDictionary runs
// only after a complete load, so it can count on tables and columns being in place.
int32_t DictionaryInfo::FromQLBuffer(const char* data, unsigned int length, bool)
{
    VornLog::FastEntryItem("DictionaryInfo::FromQLBuffer", true) << length << VornLog::FastItem::end;
    loadBuffer(data, length);
    postProcessDictionary();
    VornLog::FastExitItem("DictionaryInfo::FromQLBuffer", true) << VornLog::FastItem::end;
    return 0;
}

void DictionaryInfo::loadBuffer(const char* data, unsigned int length)
{
    // First the whole buffer is checked, without touching the descriptor.
    Reader in(data ? data : "", data ? length : 0);
    // Null data was turned into a buffer of length 0, so this first read reports a truncated
    // buffer instead of using the pointer.
    if (in.u32() != kMagic) LOAD_ERROR(DICT_LOAD_BAD_HEADER, "Not a dictionary buffer", 0);
    if (in.u32() != kFormatVersion) LOAD_ERROR(DICT_LOAD_BAD_HEADER, "Unknown dictionary buffer version", 4);
    VornWstring wireFormat = in.text();
    uint32_t tableCount = in.u32();
    uint32_t columnCount = in.u32();
    std::vector<TablePlan> tables;
    // Row count by table number. A table the buffer leaves out keeps 0, so a column for it must
    // have 0 rows as well.
    std::vector<int32_t> rowsOf(iTables.size(), 0);
    std::vector<bool> seen(iTables.size(), false);
    for (uint32_t i = 0; i < tableCount; ++i) {
        size_t at = in.position();
        TablePlan t;
        uint32_t number = in.u32();
        // The range test comes first because it guards the index into seen. A repeated number is
        // refused, since the second table would replace the first after its rows had been counted.
        if (number >= iTables.size() || seen[number])
            LOAD_ERROR(DICT_LOAD_BAD_TABLE_NUMBER, "Table number out of range or repeated", at);
        seen[number] = true;
        t.number = static_cast<int32_t>(number);
        t.entrySize = in.u32();
        if (t.entrySize == 0 || t.entrySize > kMaxEntrySize)
            LOAD_ERROR(DICT_LOAD_BAD_ENTRY_SIZE, "Table entry size out of range", at + 4);
        uint32_t rows = in.u32();
        if (rows > static_cast<uint32_t>(INT32_MAX))
            LOAD_ERROR(DICT_LOAD_BAD_ROW_COUNT, "Table rows outside the buffer", at + 8);
        t.rows = static_cast<int32_t>(rows);
        // Multiplied in 64 bits; a count whose rows do not fit in the rest of the buffer is
        // refused here, before memory is reserved for them.
        t.data = in.bytes(static_cast<uint64_t>(rows) * t.entrySize, DICT_LOAD_BAD_ROW_COUNT, "DICT_LOAD_BAD_ROW_COUNT",
                          "Table rows outside the buffer");
        rowsOf[number] = t.rows;
        tables.push_back(t);
    }
    std::vector<ColumnPlan> columns;
    for (uint32_t i = 0; i < columnCount; ++i) {
        size_t at = in.position();
        ColumnPlan c;
        uint32_t number = in.u32();
        if (number >= iTables.size()) LOAD_ERROR(DICT_LOAD_BAD_TABLE_NUMBER, "Column of no table", at);
        c.table = static_cast<int32_t>(number);
        c.formatId = in.text();
        c.name = in.text();
        int32_t type = static_cast<int32_t>(in.u32());
        if (type != LT_STRING && type != LT_INTEGER)
            LOAD_ERROR(DICT_LOAD_BAD_COLUMN_TYPE, "Column neither text nor integer", in.position() - 4);
        c.type = static_cast<ELogicalType>(type);
        uint32_t rows = in.u32();
        // Tables come before columns in the buffer, so the row count is known here. The counts
        // must agree because a column holds one offset per table row.
        if (rows != static_cast<uint32_t>(rowsOf[number]))
            LOAD_ERROR(DICT_LOAD_BAD_ROW_COUNT, "Column rows differ from its table's", in.position() - 4);
        c.rows = static_cast<int32_t>(rows);
        c.size = in.u32();
        c.data = in.bytes(c.size, DICT_LOAD_TRUNCATED, "DICT_LOAD_TRUNCATED", "Dictionary buffer ends too early");
        checkColumn(c, at);
        columns.push_back(c);
    }
    // The counts must account for the whole buffer, so leftover bytes are refused while the
    // descriptor is still untouched.
    if (!in.atEnd()) LOAD_ERROR(DICT_LOAD_TRAILING_DATA, "Bytes after the dictionary", in.position());

    // Then the tables are built. Until a column has been offered nothing
    // refers to them, so a failure can still empty them.
    try {
        for (const TablePlan& t : tables) {
            // The size returned is the one the table uses in memory, which may differ from the
            // stored entry size.
            unsigned int size = CreateTable(t.number, t.entrySize, t.rows);
            DictTable* table = iTables[t.number];
            if (t.rows == 0) continue;
            // A row shorter than its row type would be read past its end.
            if (size == 0 || size < table->rowSize() || table->count() != t.rows || table->entrySize() != size)
                LOAD_ERROR(DICT_LOAD_BAD_ENTRY_SIZE, "Table entry size refused", 0);
            // Stored rows may be longer or shorter than rows in memory. Stored at 40 bytes and
            // held at 48, a row gets 40 bytes copied and its last 8 stay as CreateTable left them;
            // stored at 56, its last 8 bytes are dropped. Source and target therefore advance by
            // different sizes.
            unsigned int copy = std::min(size, t.entrySize);
            for (int32_t r = 0; r < t.rows; ++r) {
                char* row = table->data() + static_cast<size_t>(r) * size;
                std::memcpy(row, t.data + static_cast<size_t>(r) * t.entrySize, copy);
            }
            // Passes the stored entry size, not the table's own: for shorter stored rows it marks
            // where the copied bytes end.
            RepairTable(t.number, table->data(), t.rows, t.entrySize);
            // The slot holds a pointer in memory, so whatever bytes the buffer had there must not
            // survive: later code tests it for null and reads through it otherwise. Rows that do
            // not use the slot as a text keep their bytes.
            if (table->textSlot() >= 0 && table->textSlot() + sizeof(void*) <= size) {
                for (int32_t r = 0; r < t.rows; ++r) {
                    char* row = table->data() + static_cast<size_t>(r) * size;
                    if (table->textSlotInUse(row)) std::memset(row + table->textSlot(), 0, sizeof(void*));
                }
            }
        }
    } catch (...) {
        clearTables();
        throw;
    }
    // Set only after the tables were built, so a load that fails earlier keeps the former
    // identifier.
    iWireFormatId = wireFormat;
    for (const ColumnPlan& c : columns) {
        DictTable* table = iTables[c.table];
        std::unique_ptr<StringTable> column(new StringTable);
        char* block = nullptr;
        // A column of size 0 gets no block; ToQLBuffer likewise copies nothing when the used size
        // is 0.
        if (c.size) {
            block = static_cast<char*>(cpMalloc(c.size));
            std::memcpy(block, c.data, c.size);
        }
        column->Adopt(c.rows, c.formatId, c.name, c.type, block, c.size);
        // The unique_ptr keeps the column until the group has taken it, so the column object is
        // freed if AddTable throws. After release() the group's pointer is the one that counts.
        table->group().AddTable(column.get());
        StringTable* added = column.release();
        MapTableProperty(DictTableRefBase(table), StringTableRef(added));
    }
}

// Writes what loadBuffer reads, in the same order. Row and column contents are copied as they lie
// in memory; only the text slots are changed, and only in the output.
void DictionaryInfo::ToQLBuffer(std::vector<char>& out) const
{
    out.clear();
    putU32(out, kMagic);
    putU32(out, kFormatVersion);
    putText(out, iWireFormatId);
    // The counts stand ahead of the data, so they are taken in a first pass. Its conditions must
    // match the writing loops: tables without rows are left out, but their columns are still
    // counted and written.
    uint32_t tableCount = 0, columnCount = 0;
    for (const DictTable* t : iTables) {
        if (t->count() > 0) ++tableCount;
        columnCount += static_cast<uint32_t>(t->group().tables().size());
    }
    putU32(out, tableCount);
    putU32(out, columnCount);
    for (size_t n = 0; n < iTables.size(); ++n) {
        const DictTable* t = iTables[n];
        if (t->count() <= 0) continue;
        putU32(out, static_cast<uint32_t>(n));
        putU32(out, t->entrySize());
        putU32(out, static_cast<uint32_t>(t->count()));
        size_t start = out.size();
        out.insert(out.end(), t->data(), t->data() + t->byteLength());
        // A slot in use holds a memory address that means nothing to a reader of the buffer. The
        // table's own row decides whether the slot is in use; row is an offset in out, and row -
        // start is the same row's offset in the table.
        if (t->textSlot() >= 0 && t->textSlot() + sizeof(void*) <= t->entrySize()) {
            for (int32_t r = 0; r < t->count(); ++r) {
                size_t row = start + static_cast<size_t>(r) * t->entrySize();
                if (t->textSlotInUse(t->data() + (row - start)))
                    std::fill(out.begin() + row + t->textSlot(), out.begin() + row + t->textSlot() + sizeof(void*), 0);
            }
        }
    }
    // Columns follow after all the tables because the loader compares each column's row count with
    // its table's.
    for (size_t n = 0; n < iTables.size(); ++n) {
        // Oldest first, so that loading rebuilds the same order.
        const std::vector<StringTable*>& group = iTables[n]->group().tables();
        for (auto it = group.rbegin(); it != group.rend(); ++it) {
            const StringTable* c = *it;
            putU32(out, static_cast<uint32_t>(n));
            putText(out, c->GetFormatID());
            putText(out, c->GetPropertyName());
            putU32(out, static_cast<uint32_t>(c->GetType()));
            putU32(out, static_cast<uint32_t>(c->GetRowCount()));
            putU32(out, c->GetUsed());
            if (c->GetUsed()) out.insert(out.end(), c->GetData(), c->GetData() + c->GetUsed());
        }
    }
}

const char* DictionaryInfo::DumpContentsName() const { return "DictionaryInfo"; }

void DictionaryInfo::DumpContents(FILE* file) const
{
    for (size_t n = 0; n < iTables.size(); ++n)
        std::fprintf(file, "Table %d: %d rows of %u bytes\n", static_cast<int>(n), iTables[n]->count(),
                     iTables[n]->entrySize());
}

void DictionaryInfo::DumpTableProperties(FILE* file) const
{
    // Lists a group as it is kept, newest column first, which is the reverse of the order in the
    // serialised form.
    for (size_t n = 0; n < iTables.size(); ++n) {
        for (const StringTable* c : iTables[n]->group().tables()) {
            std::fprintf(file, "Table %d column %s / %s type %d\n", static_cast<int>(n),
                         vornToUtf8(c->GetFormatID()).c_str(), vornToUtf8(c->GetPropertyName()).c_str(),
                         static_cast<int>(c->GetType()));
        }
    }
}

// --- StdDictionaryInfo -------------------------------------------------

StdDictionaryInfo::StdDictionaryInfo(int tables, int first)
    : DictionaryInfo(tables),
      iIdentificationDefs(getTable(first + STD_DICTIONARY_IDENTIFICATION)),
      iMsgSetDefs(getTable(first + STD_MSGSET_DEFINITION)),
      iStringTableDefs(getTable(first + STD_STRING_TABLE_ENTRY)),
      iWireFormatDefs(getTable(first + STD_WIREFORMAT_DEFINITION)),
      iTagTableDefs(getTable(first + STD_SMD_TAG_DEFINITION)),
      iStructTableDefs(getTable(first + STD_SMD_STRUCTURE_ELEMENT_DEFINITION)),
      iTypeTableDefs(getTable(first + STD_SMD_TYPE_DEFINITION)),
      iValueDefs(getTable(first + STD_SMD_VALUE_DEFINITION)),
      iNamespaceDefs(getTable(first + STD_SMD_NAMESPACE_DEFINITION)),
      iMessageDefs(getTable(first + STD_SMD_MESSAGE_DEFINITION)),
      iPathBasedDefs(getTable(first + STD_SMD_PATH_BASED_DEFINITION)),
      iInt32Defs(getTable(first + STD_PWFInt32)),
      iValueSetDefs(getTable(first + STD_SMD_VALUE_SET_DEFINITION)),
      iMbrIdToStructDefs(getTable(first + STD_SMD_MBRID_TO_STRUCT_DEF)),
      iFirstStandardTable(first),
      iMapsPopulated(false),
      iDelegate(nullptr)
{
    // The base constructor left this null. By now the references above are bound, each shifted by
    // first: with first = 1, table 0 stays free for a table ahead of the standard ones.
    iBaseDictionary = this;
}

// Passed on to the delegate; without one the call does nothing.
void StdDictionaryInfo::startMessage(const WorkerInfoPtr& wip)
{
    if (iDelegate) iDelegate->startMessage(wip);
}

void StdDictionaryInfo::endMessage(const WorkerInfoPtr& wip)
{
    if (iDelegate) iDelegate->endMessage(wip);
}

int32_t StdDictionaryInfo::FromQLBuffer(const char* data, unsigned int length, bool flag)
{
    return DictionaryInfo::FromQLBuffer(data, length, flag);
}

void StdDictionaryInfo::release() { delete this; }

void StdDictionaryInfo::DumpContents(FILE* file) const
{
    std::fprintf(file, "StdDictionaryInfo Dump Contents\n");
    DictionaryInfo::DumpContents(file);
    for (int32_t i = 0; i < iTagTableDefs.getRowCount(); ++i) {
        const SMD_TAG_DEFINITION& row = iTagTableDefs.getRow(i);
        // A row without a name has a null pointer, which is shown as an empty name.
        VornWstring name(row.name ? VornWstring(row.name) : VornWstring());
        std::fprintf(file, "Element %d: id %d class %c name %s\n", i, row.id, static_cast<char>(row.tagClass),
                     vornToUtf8(name).c_str());
    }
    DumpTableProperties(file);
}

namespace {

// Rows hold null for a missing text; this makes it an empty string, so callers can compare and
// join without a test.
VornWstring textOf(const unsigned short* p) { return p ? VornWstring(p) : VornWstring(); }

// The part of a "namespace^local" name after its last '^'.
VornWstring localPart(const VornWstring& name)
{
    // Searches from the end. For "urn:a^Body" start goes from 10 down to 6, just after the '^' at
    // 5, which gives "Body". Without a '^' it reaches 0 and the whole name is returned.
    unsigned int n = name.length();
    const unsigned short* u = name.c_str();
    unsigned int start = n;
    while (start > 0 && u[start - 1] != '^') --start;
    return start == 0 ? name : name.substr(start);
}

}  // namespace

// Rebuilds the lookup maps from the rows. Since emplace keeps the first entry for a key, a
// repeated identifier finds its lowest row, just as the row searches do. It must run again
// whenever rows change, because the lookups no longer look at the rows once the maps are in use.
void StdDictionaryInfo::populateMaps()
{
    iTypeNameMap.clear();
    iTagIdMap.clear();
    iTypeIdMap.clear();
    iMemberIdMap.clear();
    iTraceNames.clear();
    for (int32_t i = 0; i < iTagTableDefs.getRowCount(); ++i) {
        const SMD_TAG_DEFINITION& row = iTagTableDefs.getRow(i);
        iTagIdMap.emplace(row.id, i);
        iTraceNames.emplace(row.id, textOf(row.name));
    }
    // Entered after the elements, so where a message and an element share an identifier the
    // element's name is the one traced.
    for (int32_t i = 0; i < iMessageDefs.getRowCount(); ++i) {
        const SMD_MESSAGE_DEFINITION& row = iMessageDefs.getRow(i);
        iTraceNames.emplace(row.messageId, textOf(row.name));
    }
    for (int32_t i = 0; i < iTypeTableDefs.getRowCount(); ++i) {
        const SMD_TYPE_DEFINITION& row = iTypeTableDefs.getRow(i);
        iTypeIdMap.emplace(row.typeId, i);
        // Types without a name are left out, so they cannot be found under an empty name.
        if (row.name) iTypeNameMap.emplace(VornWstring(row.name), i);
    }
    for (int32_t i = 0; i < iStructTableDefs.getRowCount(); ++i)
        iMemberIdMap.emplace(iStructTableDefs.getRow(i).memberId, i);
    // Set last: the lookups switch from searching rows to the maps at this point.
    iMapsPopulated = true;
}

// Gives the type's row index, or -1 for an unknown identifier.
int32_t StdDictionaryInfo::prf_getTypeDefIndex(int32_t typeId) const
{
    if (iMapsPopulated) {
        auto it = iTypeIdMap.find(typeId);
        return it == iTypeIdMap.end() ? -1 : it->second;
    }
    // Before the maps exist (while the records are built) the rows are searched.
    for (int32_t i = 0; i < iTypeTableDefs.getRowCount(); ++i)
        if (iTypeTableDefs.getRow(i).typeId == typeId) return i;
    return -1;
}

int32_t StdDictionaryInfo::getTagDefIndex(int32_t tagId) const
{
    if (iMapsPopulated) {
        auto it = iTagIdMap.find(tagId);
        return it == iTagIdMap.end() ? -1 : it->second;
    }
    for (int32_t i = 0; i < iTagTableDefs.getRowCount(); ++i)
        if (iTagTableDefs.getRow(i).id == tagId) return i;
    return -1;
}

// Returns 0 when found and 1 when not; in that case row is null and index is -1. The row index is
// used directly on iTagDefs, so that vector must follow the tag table's row order.
int32_t StdDictionaryInfo::getTagDefinition(int32_t tagId, const prf_SMD_TAG_DEFINITION*& row, int32_t& index) const
{
    row = nullptr;
    index = getTagDefIndex(tagId);
    if (index < 0) return 1;
    row = &iTagDefs.get(static_cast<unsigned int>(index));
    return 0;
}

int32_t StdDictionaryInfo::getStructDefIndexFromMbrID(int32_t memberId) const
{
    if (iMapsPopulated) {
        auto it = iMemberIdMap.find(memberId);
        return it == iMemberIdMap.end() ? -1 : it->second;
    }
    for (int32_t i = 0; i < iStructTableDefs.getRowCount(); ++i)
        if (iStructTableDefs.getRow(i).memberId == memberId) return i;
    return -1;
}

// The same lookup with a status result: 0 when found, 1 when not, with index then -1.
int32_t StdDictionaryInfo::getStructDefIndexFromMbrID(int32_t memberId, int32_t& index) const
{
    index = getStructDefIndexFromMbrID(memberId);
    return index < 0 ? 1 : 0;
}

// Always returns 0; the outcome is in index, -1 when nothing matches. A type stored as
// "urn:a^Body" is found by "Body" with noNamespaces, or by "Body" with uri "urn:a". With an empty
// uri and noNamespaces off, "Body" finds only a type stored without a namespace.
int32_t StdDictionaryInfo::getTypeIndexForTypeText(const unsigned short* localName, const VornWstring& uri,
                                                   int32_t& index, bool noNamespaces) const
{
    index = -1;
    VornWstring local = textOf(localName);
    if (noNamespaces || uri.length() == 0) {
        for (int32_t i = 0; i < iTypeTableDefs.getRowCount(); ++i) {
            VornWstring name = textOf(iTypeTableDefs.getRow(i).name);
            // With noNamespaces the uri is ignored and only the stored name is cut to its local
            // part. If two namespaces have a type of the same local name, the lower row wins.
            bool match = noNamespaces ? localPart(name) == local : name == local;
            if (match) {
                index = i;
                break;
            }
        }
        return 0;
    }
    static const unsigned short caret[] = {'^', 0};
    VornWstring key = uri + VornWstring(caret) + local;
    for (int32_t i = 0; i < iTypeTableDefs.getRowCount(); ++i) {
        if (textOf(iTypeTableDefs.getRow(i).name) == key) {
            index = i;
            break;
        }
    }
    return 0;
}

// Returns a reference, so an unknown identifier needs a lasting empty string to refer to. That
// string is never deleted and stays usable even while the program shuts down. Before populateMaps
// has run, each lookup gives the empty text.
const VornWstring& StdDictionaryInfo::getTraceTextForID(int32_t id) const
{
    static const VornWstring* const empty = new VornWstring;
    auto it = iTraceNames.find(id);
    return it == iTraceNames.end() ? *empty : it->second;
}

// A name "Lib" and a set "S1" give "Lib (S1)". A missing row or a null text counts as empty, so
// the brackets are there in any case.
VornWstring StdDictionaryInfo::getTraceMsgSetNameID() const
{
    VornWstring name, set;
    if (iIdentificationDefs.getRowCount() > 0) name = textOf(iIdentificationDefs.getRow(0).name);
    if (iMsgSetDefs.getRowCount() > 0) set = textOf(iMsgSetDefs.getRow(0).identifier);
    return name + convertString(L" (") + set + convertString(L")");
}

// Follows base types to the root and returns its local name. If row 5 has a base identifier that
// belongs to row 2, and row 2 has no base, the result is row 2's name. A type without a base gives
// its own name, a negative index an empty one.
VornWstring StdDictionaryInfo::getEventualParentTypeName(int32_t typeIndex) const
{
    if (typeIndex < 0) return VornWstring();
    int32_t index = typeIndex;
    // Bounded by the type count, so that a cycle of base types ends.
    for (int32_t step = 0; step <= iTypeTableDefs.getRowCount(); ++step) {
        const SMD_TYPE_DEFINITION& row = iTypeTableDefs.getRow(index);
        // An identifier of 0 or less means no base. One that no type has also ends the walk, and
        // the current type then counts as the root.
        int32_t base = row.baseTypeId > 0 ? prf_getTypeDefIndex(row.baseTypeId) : -1;
        if (base < 0) return localPart(textOf(row.name));
        index = base;
    }
    // Reached only for a cycle: a chain without repeats visits each type at most once and ends
    // inside the loop. The result is the type at which the walk stopped.
    return localPart(textOf(iTypeTableDefs.getRow(index).name));
}

// A dictionary without an identification row counts as version 0; getDictionaryLevel does the same
// for the level.
int32_t StdDictionaryInfo::getDictionaryVersion() const
{
    return iIdentificationDefs.getRowCount() > 0 ? iIdentificationDefs.getRow(0).version : 0;
}

int32_t StdDictionaryInfo::getDictionaryLevel() const
{
    return iIdentificationDefs.getRowCount() > 0 ? iIdentificationDefs.getRow(0).level : 0;
}
