// The Quill descriptor: the compiled fixed-layout model of one message set.
//
// The factory creates it empty; the host then fills it once, in one of three
// ways: from a serialised dictionary (FromQLBuffer), from an extract format
// (FromExtractFormat), or by replaying the dictionary as events into it (the
// descriptor implements the host's event interface: startElement(tag) and the
// data of that tag, closed by one endMessage). Loading checks what the readers
// navigate by (message row ranges, text terminators, representation lengths)
// and refuses a malformed dictionary with a numbered error. Afterwards the
// descriptor is only read, by any number of workers in parallel.
//
// Failures: 0xC00014E2 CP_QUILL_INTERNAL_ERROR ("Quill Internal Error") for
// an event out of sequence or a malformed table, with a text naming the
// fault; the dictionary base's loader errors (0xC000169x) and 0xC000157E for
// a row outside its table pass through.
#ifndef QUILLDICTIONARYINFO_H
#define QUILLDICTIONARYINFO_H

#include "quilldictdefs.h"
#include "stddictionaryinfo.h"

#include <cstdio>
#include <map>

class QuillDictionaryInfo : public DictionaryInfo {
public:
    // A cursor over the rows of one message: it selects a message by its id
    // and walks from a row to its first child and its next sibling by index
    // arithmetic (the rows of a message are contiguous: RowNumber r stands
    // at FirstRow - 1 + r, a parent is followed directly by its first child,
    // a row's next sibling is NextSiblingOffset rows on).
    //
    // Every row it hands out has been checked to lie inside the selected
    // message and to stand where its RowNumber (and, for a child or a
    // sibling, its ParentRef) says, so that a malformed descriptor fails
    // with 0xC00014E2 instead of leading a reader outside the message or
    // round in a cycle. It only reads the descriptor: the rows' FormatString
    // slots are filled when the descriptor is loaded.
    class MsgCursor {
    public:
        // A cursor that has selected no message yet (found() false).
        explicit MsgCursor(const QuillDictionaryInfo* descriptor);

        // Selects the first message with that id. Found: currentRow() is its
        // first content row (-1 when it has none) and found() true. Not
        // found: currentRow() -1, found() and the selected message unchanged.
        void SetMessage(int32_t messageId);
        // For id 0 the selected message's own row; otherwise SetMessage(id)
        // and its first content row. 0xC00014E2 "Invalid message id." when
        // no such message or content row is there.
        const QUILL_ROW_INFO* GetMessageRow(int32_t messageId);
        // The next sibling of the row with that RowNumber; the cursor moves
        // there. 0xC00014E2 when nothing is selected ("Can't get next sibling
        // when there is no children") or the row has no next sibling.
        const QUILL_ROW_INFO* GetNextSibling(int32_t rowNumber);
        // The first child of parent (a row of the selected message, or a copy
        // of one); the cursor moves there. 0xC00014E2 when the row has no
        // children.
        const QUILL_ROW_INFO* GetFirstChild(const QUILL_ROW_INFO& parent);
        // The row with that RowNumber in the selected message (0xC00014E2
        // when there is none); the cursor does not move.
        const QUILL_ROW_INFO& GetRow(int32_t rowNumber) const;
        // The same, or null when there is no such row.
        const QUILL_ROW_INFO* FindRow(int32_t rowNumber) const;
        // Children of a row: its ChildCount, or the message's for RowNumber 0.
        int32_t ChildCountOf(const QUILL_ROW_INFO& row) const;
        // Enters the Id of every child of the row with that RowNumber into
        // children with the value -1.
        void EnumerateChildren(int32_t rowNumber, std::map<int32_t, int32_t>& children) const;

        bool found() const { return iFound; }
        int32_t messageId() const { return iMessageId; }
        int32_t currentRow() const { return iCurrentRow; }
        const QUILL_MESSAGE_ROW_INFO* messageRow() const { return iMessageRow; }
        const QuillDictionaryInfo* descriptor() const { return iDescriptor; }

    private:
        // Row index of the selected message, checked against the message's
        // rows and the RowNumber the position implies.
        const QUILL_ROW_INFO& checkedRow(int64_t index, const char* function, const char* what) const
        {
            if (iMessageRow && index >= iMessageRow->FirstRow - 1 && index <= iMessageRow->RowEnd) {
                const QUILL_ROW_INFO& row = rowAt(index);
                if (static_cast<int64_t>(row.RowNumber) == index - (iMessageRow->FirstRow - 1)) return row;
            }
            rowRefused(index, function, what);
        }
        [[noreturn]] void rowRefused(int64_t index, const char* function, const char* what) const;
        const QUILL_MESSAGE_ROW_INFO& selected(const char* function) const;

        // The row at index (inside the row table: the message's range lies
        // there, loading checked it).
        const QUILL_ROW_INFO& rowAt(int64_t index) const
        {
            return *reinterpret_cast<const QUILL_ROW_INFO*>(iRows + static_cast<size_t>(index) * iRowSize);
        }

        int32_t iCurrentRow;
        int32_t iMessageId;
        bool iFound;
        const QUILL_MESSAGE_ROW_INFO* iMessageRow;
        const QuillDictionaryInfo* iDescriptor;
        // The row table of the selected message's descriptor, taken when the
        // message is selected: a descriptor is not reloaded while a worker
        // reads it.
        const char* iRows;
        uint32_t iRowSize;
    };

    QuillDictionaryInfo();
    ~QuillDictionaryInfo() override;

    // --- building from dictionary events ---
    // Derives the navigation fields of every message (child counts, sibling
    // offsets, referenced rows, the logical dictionary's element rows and the
    // occurrences of rows that gave none), then remaps the time zone. The
    // logical dictionary must be attached (setBaseDictionary) before: rows
    // with Repeating 0 fail without it, and TagDefIndex stays -1.
    void endMessage(const WorkerInfoPtr& wip) override;
    // Tags 1/1000 create the project table, 2 starts a message, 4 its own
    // row; every other tag becomes the tag that the next data fills.
    using DictionaryInfo::startElement;
    void startElement(int32_t tag, unsigned short kind, const WorkerInfoPtr& wip, int32_t, int32_t, int32_t, int32_t,
                      int32_t) override;
    // Stores a value under the current tag.
    void data(const PWFData& value, const WorkerInfoPtr& wip, int32_t, int32_t) override;

    // --- loading from a serialised dictionary ---
    // Binds the text columns of tables 2 and 3.
    void MapTableProperty(DictTableRefBase table, StringTableRef column) override;
    // Rows x this build's entry size zeroed bytes; a differing stored size is
    // traced and replaced. Returns the size used (0 for an unknown table).
    unsigned int CreateTable(int table, unsigned int entrySize, int count) override;
    // Upgrades rows stored in an older layout, in place (see quilldictdefs.h).
    void RepairTable(int table, char* rows, int count, unsigned int storedEntrySize) override;
    // The base loader, then the checks, InitNewProperties and the TagDefIndex
    // fix. Any earlier content is dropped first; a refused dictionary leaves
    // the descriptor empty. A dictionary built for another plug-in (tables
    // a Quill dictionary does not have) is refused with "The dictionary
    // cannot be used by the Quill plug-in".
    int32_t FromQLBuffer(const char* data, unsigned int length, bool flag) override;
    // The base loader, the checks and InitNewProperties; refuses the same.
    int32_t FromExtractFormat(BitstreamWorker* worker, const char* data, unsigned int length) override;
    // The text report of the project settings and every message's rows.
    void DumpContents(FILE* file) const override;
    void release() override;

    // A dictionary that predates PackedPositive gets 12 and null mode 1 on
    // its string, integer, float and decimal rows; then the time zone is
    // remapped.
    void InitNewProperties();
    // The next row of the column being filled; wraps to the column's start
    // after the message's last row once the first column after RowNumber began.
    void NextMsgRow();
    // A pad or null character from its dictionary text: "" gives 0, "0x.."
    // a hexadecimal byte value (isCharacter false; other characters are
    // skipped), any other text its first unit (isCharacter true).
    static void setCharacterProperty(const PWFData& value, unsigned short& out, bool& isCharacter);

    // --- reading ---
    // The project row (0xC000157E when the descriptor has none).
    const QUILL_PROJECT_INFO& getProjectInfo() const;
    bool hasProjectInfo() const { return getTable(QUILL_PROJECT_TABLE)->count() > 0; }
    int32_t getMessageCount() const { return getTable(QUILL_MESSAGE_TABLE)->count(); }
    // Message row i (0xC000157E outside table 1).
    const QUILL_MESSAGE_ROW_INFO& getMessageRowInfo(int32_t i) const;
    // The index in table 1 of the first message with that id, or -1.
    int32_t findMessage(int32_t messageId) const;
    int32_t getRowCount() const { return iRowDefs.getRowCount(); }
    // Row i of table 2 with its FormatString slot refreshed (0xC000157E
    // outside the table).
    const QUILL_ROW_INFO& getRowInfo(int32_t i) const { return iRowDefs.getRow(i); }
    // Row i of table 2 as loaded (0xC000157E outside the table). It never
    // writes: a loaded descriptor's slots are filled, so that workers on
    // several threads can read it at once.
    const QUILL_ROW_INFO& readRow(int32_t i) const
    {
        return *reinterpret_cast<const QUILL_ROW_INFO*>(getTable(QUILL_ROW_TABLE)->row(i));
    }
    int32_t getValueCount() const { return iValueDefs.getRowCount(); }
    // Value row i with its text slot refreshed (0xC000157E outside table 3).
    const QUILL_VALUE_DEFINITION& getValueDefinition(int32_t i) const { return iValueDefs.getRow(i); }
    const QuillDictRowDefs& getRowDefs() const { return iRowDefs; }
    const QuillDictValueDefs& getValueDefs() const { return iValueDefs; }
    // The project and Quill identifiers (tags 100001 and 100021, or the
    // loaded project row's texts).
    const VornWstring& getProjectIdentifier() const { return iProjectId; }
    const VornWstring& getQuillIdentifier() const { return iQuillId; }
    // The counts the dictionary events declared (tags 6, 5 and 2000).
    int32_t getDeclaredMessageCount() const { return iMessageCount; }
    int32_t getDeclaredTypeMemberCount() const { return iTypeMemberCount; }
    int32_t getDeclaredValueCount() const { return iValueCount; }

private:
    void resetBuild();
    void resetTableRefs();
    QUILL_PROJECT_INFO& projectRow();
    QUILL_MESSAGE_ROW_INFO& messageRow(int32_t i) const;
    QUILL_MESSAGE_ROW_INFO& currentMessage(int32_t tag);
    QUILL_ROW_INFO& currentRow(int32_t tag);
    void closePreviousMessage();
    void createTable(int32_t table, int64_t rows, const char* function);
    void setProjectField(int32_t tag, const PWFData& value);
    void setRowField(int32_t tag, const PWFData& value);
    void setValue(int32_t tag, const PWFData& value);
    void deriveMessage(int32_t message);
    void checkTables(const char* function) const;
    void remapTimeZone();
    void takeIdentifiers();

    // Building state; only meaningful while events arrive.
    int32_t iCurrentTag;
    int32_t iCurrentMessage;
    int32_t iMessageCount;
    int32_t iCurrentRow;
    int32_t iTypeMemberCount;
    int32_t iValueCursor;
    int32_t iValueCount;
    bool iRewind;
    int32_t iRowStartOffset;
    // The message whose rows are being filled; -1 once they are closed.
    int32_t iRowsMessage;

    DictTableRefBase iProjectDefs;
    DictTableRefBase iMessageDefs;
    QuillDictRowDefs iRowDefs;
    QuillDictValueDefs iValueDefs;
    VornWstring iProjectId;
    VornWstring iQuillId;
};

#endif
