// A compiled dictionary: numbered tables of fixed-size rows, and beside them
// property columns (one value per row, keyed by a format identifier and a
// property name) that carry texts and each physical format's properties.
//
// Some members are carried by every plug-in (common/dicttable.cpp and
// common/stddictionaryinfo.cpp); the loader, the dumps and the lookups live
// in this library only.
#ifndef DICTIONARYINFO_H
#define DICTIONARYINFO_H

#include "pwfdata.h"
#include "vornwstring.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

class WorkerInfoPtr;
class PWFData;
class BitstreamWorker;
class DictionaryInfo;
class StdDictionaryInfo;
class DictTable;

// Property name and format identifier of a table's own text column (the
// column whose texts the rows' string members point at).
extern const unsigned short* const RUR_StringMember;
extern const unsigned short* const RUR_VLS_TABMBR;

// One property column of one table.
class StringTable {
public:
    StringTable();
    virtual ~StringTable();

    // Sets up an empty column for rows rows; size 0 means rows x 4 bytes.
    void Create(int32_t rows, const unsigned short* formatId, const unsigned short* propertyName, ELogicalType type,
                unsigned int size);
    // Appends a text value and points the row at it (a row set again moves
    // to the new copy). The row must exist.
    void SetValue(int32_t row, const unsigned short* value);
    // Appends a 64-bit value and points the row at it, as SetValue does for
    // texts. The row must exist.
    void SetIntValue(int32_t row, int64_t value);
    // The row's text, or null (no value, or not a text column).
    const unsigned short* GetValue(int32_t row) const;
    // The row's 64-bit value, or 0 (no value, or not an integer column).
    int64_t GetIntValue(int32_t row) const;
    // Whether the row holds a value, so that a default can stand in for an
    // absent one; a row outside the column fails as GetValue does.
    bool HasValue(int32_t row) const
    {
        if (row < 0 || row >= iRowCount)
            rangeError("StringTable::HasValue", "HasValue - Dictionary index out of range.", row);
        uint32_t offset;
        std::memcpy(&offset, iData + static_cast<size_t>(row) * 4, 4);
        return offset != 0;
    }

    const VornWstring& GetFormatID() const { return iFormatId; }
    const VornWstring& GetPropertyName() const { return iPropertyName; }
    ELogicalType GetType() const { return iType; }
    int32_t GetRowCount() const { return iRowCount; }
    const char* GetData() const { return iData; }
    uint32_t GetUsed() const { return iUsed; }
    uint32_t GetCapacity() const { return iCapacity; }

    // Takes a data block that the loader has checked (offsets and texts).
    void Adopt(int32_t rows, const VornWstring& formatId, const VornWstring& propertyName, ELogicalType type,
               char* data, uint32_t size);

private:
    StringTable(const StringTable&) = delete;
    StringTable& operator=(const StringTable&) = delete;
    [[noreturn]] void rangeError(const char* function, const char* text, int32_t row) const;

    VornBufferedWstring<16> iFormatId;
    VornBufferedWstring<16> iPropertyName;
    ELogicalType iType;
    char* iData;          // row offsets (32-bit, 0 = no value), then the values
    uint32_t iCapacity;   // bytes allocated
    int32_t iRowCount;
    uint32_t iUsed;       // bytes in use
};

// A handle on a column; empty when the property is absent.
class StringTableRef {
public:
    StringTableRef(StringTable* table = nullptr) : iTable(table) {}
    const unsigned short* operator[](int32_t row) const { return iTable ? iTable->GetValue(row) : nullptr; }
    const VornWstring& GetFormatID() const { return iTable->GetFormatID(); }
    const VornWstring& GetPropertyName() const { return iTable->GetPropertyName(); }
    StringTable* get() const { return iTable; }
    bool isNull() const { return iTable == nullptr; }

private:
    StringTable* iTable;
};

// The columns of one table, sorted by property name (newest first among
// equal names).
class StringTableGroup {
public:
    StringTable* FindTable(const unsigned short* formatId, const unsigned short* propertyName) const;
    void AddTable(StringTable* table);
    static bool tablePred(StringTable* a, StringTable* b);
    static bool tablePreds(StringTable* a, const unsigned short* name);
    const std::vector<StringTable*>& tables() const { return iTables; }

private:
    std::vector<StringTable*> iTables;
};

// What a table reference needs to know of its row type. Row types whose
// string-member slot shares bytes with other values (value tables), or whose
// empty row is not all zero bytes, specialise it.
template <class T>
struct DictRowTraits {
    // Whether the row keeps its text in its string-member slot.
    static bool textInUse(const T&) { return true; }
    // Makes a zero-filled row the empty row of its type.
    static void setEmpty(T&) {}
};

// One table of a descriptor. The descriptor owns it; it owns its rows and
// its columns.
class DictTable {
public:
    explicit DictTable(DictionaryInfo* owner);
    ~DictTable();

    // rows x entrySize zero bytes (none when the product is 0); any earlier
    // rows are dropped, the columns stay.
    void Create(unsigned int entrySize, int32_t count);
    StringTableRef CreateProperty(const unsigned short* formatId, const unsigned short* propertyName, ELogicalType type,
                                  unsigned int size);
    void SetProperty(int32_t row, const unsigned short* formatId, const unsigned short* propertyName,
                     const unsigned short* value);
    // The same for an integer column.
    void SetIntProperty(int32_t row, const unsigned short* formatId, const unsigned short* propertyName,
                        int64_t value);
    // Frees rows and columns.
    void Clear();

    uint32_t byteLength() const { return iByteLength; }
    char* data() const { return iData; }
    int32_t count() const { return iCount; }
    uint32_t entrySize() const { return iEntrySize; }
    DictionaryInfo* owner() const { return iOwner; }
    const StringTableGroup& group() const { return iGroup; }
    StringTableGroup& group() { return iGroup; }
    // Row i, or a 0xC000157E failure.
    char* row(int32_t i) const;

    // Where the rows keep their string member, and how many bytes of a row
    // the table references read (both set by the table references).
    int32_t textSlot() const { return iTextSlot; }
    uint32_t rowSize() const { return iRowSize; }
    bool textSlotInUse(const char* row) const { return iTextSlot >= 0 && (!iSlotInUse || iSlotInUse(row)); }
    void setTextSlot(int32_t offset, uint32_t rowSize, bool (*inUse)(const char*))
    {
        iTextSlot = offset;
        iRowSize = rowSize;
        iSlotInUse = inUse;
    }
    // Points every row's slot at its text in column (null: at nothing).
    void refreshTextSlots(const StringTable* column) const;

private:
    DictTable(const DictTable&) = delete;
    DictTable& operator=(const DictTable&) = delete;
    void freeRows();

    uint32_t iByteLength;
    char* iData;
    int32_t iCount;
    uint32_t iEntrySize;
    DictionaryInfo* iOwner;
    StringTableGroup iGroup;
    int32_t iTextSlot;
    uint32_t iRowSize;
    bool (*iSlotInUse)(const char*);
};

// Names one table of a descriptor.
class DictTableRefBase {
public:
    explicit DictTableRefBase(DictTable* table = nullptr) : iTable(table) {}
    DictTable* table() const { return iTable; }
    int32_t getRowCount() const { return iTable ? iTable->count() : 0; }
    bool operator==(const DictTableRefBase& o) const { return iTable == o.iTable; }
    bool operator!=(const DictTableRefBase& o) const { return iTable != o.iTable; }

protected:
    DictTable* iTable;
};

// A table reference with its string-member column: N is the byte offset of
// the string member (a text pointer) in a row of T. Reading a row points its
// string member at the row's text in the column (null when none is bound).
template <class T, unsigned int N>
class DictTableWVLSRef : public DictTableRefBase {
    static_assert(N + sizeof(void*) <= sizeof(T), "string member inside the row");

public:
    explicit DictTableWVLSRef(DictTable* table = nullptr) : DictTableRefBase(table), iColumn(nullptr)
    {
        if (iTable) iTable->setTextSlot(N, sizeof(T), &slotInUse);
    }

    // The table's rows (each the empty row of T) and its text column, which
    // its creation offers to the owning descriptor's MapTableProperty.
    void Create(int32_t rows)
    {
        iTable->Create(sizeof(T), rows);
        for (int32_t i = 0; i < iTable->count(); ++i) DictRowTraits<T>::setEmpty(*reinterpret_cast<T*>(iTable->row(i)));
        iTable->CreateProperty(RUR_VLS_TABMBR, RUR_StringMember, LT_STRING, 0);
    }

    void MapTableProperty(const DictTableRefBase& table, const StringTableRef& column)
    {
        if (table != *this || column.isNull()) return;
        if (column.GetPropertyName() == RUR_StringMember && column.GetFormatID() == RUR_VLS_TABMBR) {
            iColumn = column.get();
            iTable->refreshTextSlots(iColumn);
        }
    }

    // Row i (checked: 0xC000157E outside the table), its slot refreshed.
    T& getRow(int32_t i) const
    {
        char* row = iTable ? iTable->row(i) : tableMissing(i);
        if (slotInUse(row)) {
            const unsigned short* text = iColumn ? iColumn->GetValue(i) : nullptr;
            const unsigned short* held;
            std::memcpy(&held, row + N, sizeof held);
            // Written only when it changed, so that readers of a loaded
            // dictionary never write.
            if (held != text) std::memcpy(row + N, &text, sizeof text);
        }
        return *reinterpret_cast<T*>(row);
    }
    T& operator[](int32_t i) const { return getRow(i); }

    StringTableRef getColumn() const { return StringTableRef(iColumn); }
    // The row's text, or null.
    const unsigned short* getText(int32_t i) const { return iColumn ? iColumn->GetValue(i) : nullptr; }

private:
    static bool slotInUse(const char* row) { return DictRowTraits<T>::textInUse(*reinterpret_cast<const T*>(row)); }
    [[noreturn]] static char* tableMissing(int32_t i);

    StringTable* iColumn;
};

// Report an index outside a checked vector or a row outside a table
// (0xC000157E); they never return.
[[noreturn]] void checkedVectorError(unsigned int index, unsigned int size);
[[noreturn]] void dictRowOutOfRange(int32_t row, int32_t count);

template <class T, unsigned int N>
char* DictTableWVLSRef<T, N>::tableMissing(int32_t i)
{
    dictRowOutOfRange(i, 0);
}

// The dictionary base class. Its virtual operations are the host's 22 event
// operations in the host's order, then the dictionary operations.
class DictionaryInfo {
public:
    explicit DictionaryInfo(int tables);

    virtual void startMessage(const WorkerInfoPtr&) {}
    virtual void endMessage(const WorkerInfoPtr&) {}
    virtual bool startMessageContent(int32_t&, unsigned short, const WorkerInfoPtr&, int32_t, int32_t, int32_t,
                                     int32_t) { return true; }
    virtual bool startMessageContent(const unsigned short*, unsigned short, const WorkerInfoPtr&, int32_t)
    {
        return true;
    }
    virtual bool startMessageContent(const unsigned short*, const VornWstring&, unsigned short, const WorkerInfoPtr&,
                                     int32_t) { return true; }
    virtual void endMessageContent(int32_t, const WorkerInfoPtr&) {}
    virtual void endMessageContent(const unsigned short*, const WorkerInfoPtr&) {}
    virtual void endMessageContent(const unsigned short*, const VornWstring&, const WorkerInfoPtr&) {}
    virtual void startElement(int32_t, unsigned short, const WorkerInfoPtr&, int32_t, int32_t, int32_t, int32_t,
                              int32_t) {}
    virtual void startElement(const unsigned short*, unsigned short, const WorkerInfoPtr&, int32_t, int32_t) {}
    virtual void startElement(const unsigned short*, const VornWstring&, unsigned short, const WorkerInfoPtr&, int32_t,
                              int32_t) {}
    virtual void endElement(int32_t, const WorkerInfoPtr&) {}
    virtual void endElement(const unsigned short*, const WorkerInfoPtr&) {}
    virtual void endElement(const unsigned short*, const VornWstring&, const WorkerInfoPtr&) {}
    virtual void startEmbeddedMessage() {}
    virtual void startEmbeddedMessage(int&) {}
    virtual void endEmbeddedMessage(bool, bool) {}
    virtual bool haveEmbeddedMessageId() { return true; }
    virtual void data(const PWFData&, const WorkerInfoPtr&, int32_t, int32_t) {}
    virtual void simpleElement(const PWFData&, const VornWstring&, const VornWstring&, unsigned short,
                               const WorkerInfoPtr&, const WorkerInfoPtr&, const WorkerInfoPtr&, int32_t, int32_t,
                               int32_t, int32_t, int32_t) {}
    virtual void projectId(const unsigned short*) {}
    virtual void projectDependencies(const std::vector<VornWstring>&) {}

    virtual ~DictionaryInfo();
    // Offered every column while a dictionary is loaded.
    virtual void MapTableProperty(DictTableRefBase table, StringTableRef column);
    // Creates a table for the loader; returns the entry size used.
    virtual unsigned int CreateTable(int table, unsigned int entrySize, int count);
    // Upgrades rows stored in an older layout (placed at the current size).
    virtual void RepairTable(int table, char* rows, int count, unsigned int storedEntrySize);
    virtual int32_t FromExtractFormat(BitstreamWorker* worker, const char* data, unsigned int length);
    virtual int32_t FromDictionary(const DictionaryInfo* source);
    // Loads a serialised dictionary (see the format in dictionaryinfo.cpp);
    // a malformed one is refused with a numbered exception and leaves the
    // tables empty.
    virtual int32_t FromQLBuffer(const char* data, unsigned int length, bool flag);
    virtual void ToQLBuffer(std::vector<char>& out) const;
    virtual const char* DumpContentsName() const;
    virtual void DumpContents(FILE* file) const;
    virtual void DumpTableProperties(FILE* file) const;
    virtual void populateMaps() {}
    virtual void postProcessDictionary() {}
    virtual void release();
    virtual unsigned int VerifyEntrySize(int table, unsigned int entrySize);

    int getTableCount() const { return static_cast<int>(iTables.size()); }
    DictTable* getTable(int i) const { return iTables.at(static_cast<size_t>(i)); }
    // The wire format this dictionary was compiled for: property columns of
    // that format carry its physical properties.
    const VornWstring& getWireFormatIdentifier() const { return iWireFormatId; }
    void setWireFormatIdentifier(const VornWstring& id) { iWireFormatId = id; }
    // The logical dictionary whose standard rows this descriptor refers to
    // (itself for a standard dictionary); null when none is known.
    const StdDictionaryInfo* getBaseDictionary() const { return iBaseDictionary; }
    void setBaseDictionary(const StdDictionaryInfo* base) { iBaseDictionary = base; }

protected:
    // Drops every table's rows and columns.
    void clearTables();
    const StdDictionaryInfo* iBaseDictionary;

private:
    DictionaryInfo(const DictionaryInfo&) = delete;
    DictionaryInfo& operator=(const DictionaryInfo&) = delete;
    void loadBuffer(const char* data, unsigned int length);

    std::vector<DictTable*> iTables;
    VornWstring iWireFormatId;
};

#endif
