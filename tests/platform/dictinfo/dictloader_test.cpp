// The serialised-dictionary loader: the calls it makes, and malformed
// buffers, each refused with its own error and without a half-built
// descriptor.
#include "dictbuilder.h"
#include "dictmessages.h"
#include "vornexception.h"
#include "wtext.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Writes buffers byte by byte (only these tests write raw dictionary bytes).
struct Buf {
    std::vector<char> b;
    // The lowest byte goes first: 60 becomes 3C 00 00 00. Returning the buffer lets the calls be
    // chained in the order of the format.
    Buf& u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>(v >> (8 * i)));
        return *this;
    }
    // The length counts characters, not bytes, and no terminator is written. "WF" takes 4 + 2 * 2
    // = 8 bytes.
    Buf& text(const wchar_t* t)
    {
        VornWstring s = W(t);
        u32(s.length());
        for (unsigned i = 0; i < s.length(); ++i) {
            b.push_back(static_cast<char>(s.c_str()[i] & 0xFF));
            b.push_back(static_cast<char>(s.c_str()[i] >> 8));
        }
        return *this;
    }
    Buf& zeros(size_t n)
    {
        b.insert(b.end(), n, 0);
        return *this;
    }
    // With the 8 bytes of "WF" the header is 24 bytes long, so the first table starts at offset
    // 24.
    Buf& header(uint32_t tables, uint32_t columns) { return u32(0x43494456).u32(1).text(L"WF").u32(tables).u32(columns); }
    // A column of a table of `rows` rows: offsets, then the given bytes.
    Buf& column(uint32_t table, int32_t type, uint32_t rows, std::vector<uint32_t> offsets, std::vector<char> values,
                const wchar_t* format = L"F", const wchar_t* name = L"P")
    {
        // The row count is written as given and not taken from offsets, so a caller can make the
        // two disagree.
        u32(table).text(format).text(name).u32(static_cast<uint32_t>(type)).u32(rows);
        // The block size covers offsets and values together: one offset and 4 value bytes give 8.
        u32(static_cast<uint32_t>(offsets.size() * 4 + values.size()));
        for (uint32_t o : offsets) u32(o);
        b.insert(b.end(), values.begin(), values.end());
        return *this;
    }
};

// One table 12 (namespaces, 8-byte rows) of one row, then what follows.
Buf oneTable(uint32_t columns) { return Buf().header(1, columns).u32(12).u32(8).u32(1).zeros(8); }

// Logs each call the loader makes, in order. An empty log therefore proves that the loader refused
// a buffer before touching the descriptor. CreateTable and MapTableProperty pass the call on,
// while RepairTable and postProcessDictionary are only logged.
class RecordingDescriptor : public StdDictionaryInfo {
public:
    unsigned int CreateTable(int table, unsigned int size, int count) override
    {
        calls.push_back("CreateTable " + std::to_string(table) + " " + std::to_string(size) + " " +
                        std::to_string(count));
        return StdDictionaryInfo::CreateTable(table, size, count);
    }
    void RepairTable(int table, char* rows, int count, unsigned int stored) override
    {
        // "rows" is logged only when the pointer is the table's own row block, so a loader passing
        // a buffer of its own would show up as "?".
        calls.push_back("RepairTable " + std::to_string(table) + " " + std::to_string(count) + " " +
                        std::to_string(stored) + (rows == getTable(table)->data() ? " rows" : " ?"));
    }
    void MapTableProperty(DictTableRefBase table, StringTableRef column) override
    {
        // The table number is found by comparing pointers. The table must belong to this
        // dictionary, as that is what ends the search.
        int n = 0;
        while (getTable(n) != table.table()) ++n;
        calls.push_back("MapTableProperty " + std::to_string(n) + " " + U8(column.GetPropertyName()));
        StdDictionaryInfo::MapTableProperty(table, column);
    }
    void postProcessDictionary() override { calls.push_back("postProcessDictionary"); }
    std::vector<std::string> calls;
};

}  // namespace

TEST(DictLoaderTest, CreatesAndRepairsEachTableThenOffersEachColumnThenPostProcesses)
{
    // Element rows stored at the 32-bit size: copied into 72-byte rows.
    Buf buf;
    buf.header(2, 2).u32(4).u32(60).u32(2);
    // Each row is a 4-byte id and 56 zero bytes, the 60 announced above.
    for (int r = 0; r < 2; ++r) buf.u32(101 + r).zeros(56);
    buf.u32(12).u32(8).u32(1).zeros(8);
    // Row 0 has offset 0 and so no text. Row 1 points to byte 8, just after the two offsets.
    buf.column(4, 2, 2, {0, 8}, {'a', 0, 0, 0}, L"RUR_VLS_TABMBR", L"RUR_StringMember");
    buf.column(12, 4, 1, {4}, {1, 0, 0, 0, 0, 0, 0, 0});

    RecordingDescriptor d;
    d.FromQLBuffer(buf.b.data(), static_cast<unsigned int>(buf.b.size()), false);
    // All tables come before the first column, as a column is attached to an existing table.
    // RepairTable is given the stored size, 60, although the rows are by now 72 bytes apart.
    EXPECT_EQ(d.calls, std::vector<std::string>({"CreateTable 4 60 2", "RepairTable 4 2 60 rows", "CreateTable 12 8 1",
                                                 "RepairTable 12 1 8 rows", "MapTableProperty 4 RUR_StringMember",
                                                 "MapTableProperty 12 P", "postProcessDictionary"}));
    EXPECT_EQ(d.iTagTableDefs.getRow(0).id, 101);
    // Row 1 starts at byte 60 in the buffer but at byte 72 in memory. Copying the rows as one
    // piece would put the wrong id here.
    EXPECT_EQ(d.iTagTableDefs.getRow(1).id, 102);
    EXPECT_EQ(U8(VornWstring(d.iTagTableDefs.getRow(1).name)), "a");
    EXPECT_EQ(d.iTagTableDefs.getRow(0).name, nullptr);
}

TEST(DictLoaderTest, MalformedBuffersAreRefusedWithTheirOwnError)
{
    // This buffer of 80 bytes loads without error, and most cases below change one field of it.
    std::vector<char> valid = oneTable(1).column(12, 2, 1, {4}, {'x', 0, 0, 0}).b;
    // Overwrites bytes without lengthening the buffer, so at plus the byte count must stay within
    // it. One byte is enough for a small number, because the upper bytes of the field are already
    // zero: with(24, {14}) turns table 12 into table 14.
    auto with = [&](size_t at, std::vector<char> bytes) {
        std::vector<char> b = valid;
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<long>(at));
        return b;
    };
    // Offsets in `valid`: header 0-23 (wire format "WF" at 8), table 24-43,
    // column from 44: table 44, "F" 48, "P" 54, type 60, rows 64, size 68,
    // offset 72, text 76.
    struct Case {
        const char* what;
        std::vector<char> buffer;
        // Which check fires matters. Cut at 40, the buffer has only 4 of the row's 8 bytes, and
        // that counts as a bad row count, not as truncation. Offset 8 equals the column's block
        // size and so lies just past its end.
        uint32_t error;
    } cases[] = {
        {"empty", {}, DICT_LOAD_TRUNCATED},
        {"magic only", std::vector<char>(valid.begin(), valid.begin() + 4), DICT_LOAD_TRUNCATED},
        {"rows cut short", std::vector<char>(valid.begin(), valid.begin() + 40), DICT_LOAD_BAD_ROW_COUNT},
        {"cut in a column", std::vector<char>(valid.begin(), valid.end() - 1), DICT_LOAD_TRUNCATED},
        {"wrong magic", with(0, {'V', 'D', 'I', 'X'}), DICT_LOAD_BAD_HEADER},
        {"wrong version", with(4, {2}), DICT_LOAD_BAD_HEADER},
        {"huge name", with(8, {'\xFF', '\xFF', '\xFF', '\x7F'}), DICT_LOAD_TRUNCATED},
        {"table 14", with(24, {14}), DICT_LOAD_BAD_TABLE_NUMBER},
        {"table -1", with(24, {'\xFF', '\xFF', '\xFF', '\xFF'}), DICT_LOAD_BAD_TABLE_NUMBER},
        {"repeated table", Buf().header(2, 0).u32(12).u32(8).u32(0).u32(12).u32(8).u32(0).b,
         DICT_LOAD_BAD_TABLE_NUMBER},
        {"entry size 0", with(28, {0}), DICT_LOAD_BAD_ENTRY_SIZE},
        {"entry size 2^20", with(28, {0, 0, 0x10, 0}), DICT_LOAD_BAD_ENTRY_SIZE},
        {"rows past the end", with(32, {'\xFF', '\xFF', '\xFF', '\x7F'}), DICT_LOAD_BAD_ROW_COUNT},
        {"negative rows", with(32, {0, 0, 0, '\x80'}), DICT_LOAD_BAD_ROW_COUNT},
        {"column of table 20", with(44, {20}), DICT_LOAD_BAD_TABLE_NUMBER},
        {"column type 3", with(60, {3}), DICT_LOAD_BAD_COLUMN_TYPE},
        {"column rows differ", with(64, {2}), DICT_LOAD_BAD_ROW_COUNT},
        {"column size past the end", with(68, {9}), DICT_LOAD_TRUNCATED},
        {"offset past the block", with(72, {8}), DICT_LOAD_BAD_COLUMN_OFFSET},
        {"offset into the offsets", with(72, {2}), DICT_LOAD_BAD_COLUMN_OFFSET},
        {"odd offset", with(72, {5}), DICT_LOAD_BAD_COLUMN_OFFSET},
        {"text without terminator", with(76, {'x', 0, 'y', 0}), DICT_LOAD_UNTERMINATED_TEXT},
        {"offsets outside the column", oneTable(1).column(12, 2, 1, {}, {}).b, DICT_LOAD_BAD_COLUMN_OFFSET},
        {"integer past the block", oneTable(1).column(12, 4, 1, {4}, {1, 2, 3, 4, 5, 6, 7}).b,
         DICT_LOAD_BAD_COLUMN_OFFSET},
        {"trailing byte", [&] { auto b = valid; b.push_back(0); return b; }(), DICT_LOAD_TRAILING_DATA},
    };
    for (const Case& c : cases) {
        RecordingDescriptor d;
        try {
            // The empty case passes a null pointer with length 0.
            d.FromQLBuffer(c.buffer.empty() ? nullptr : c.buffer.data(), static_cast<unsigned int>(c.buffer.size()),
                           false);
            ADD_FAILURE() << c.what;
        } catch (const VornParserException& e) {
            EXPECT_EQ(e.messageNumber(), c.error) << c.what;
        }
        // No call at all may have been made, even where the fault is in the last byte, so the
        // whole buffer has to be checked before the first table is created.
        EXPECT_EQ(d.calls, std::vector<std::string>()) << c.what;
        for (int t = 0; t < d.getTableCount(); ++t) {
            EXPECT_EQ(d.getTable(t)->count(), 0) << c.what;
            EXPECT_TRUE(d.getTable(t)->group().tables().empty()) << c.what;
        }
        // The wire format name is readable in most of these buffers, yet it must not be kept when
        // the load fails.
        EXPECT_EQ(d.getWireFormatIdentifier().length(), 0u) << c.what;
    }

    // The unchanged buffer loads, which shows that the refusals above come from the changes made
    // to it.
    RecordingDescriptor d;
    d.FromQLBuffer(valid.data(), static_cast<unsigned int>(valid.size()), false);
    EXPECT_EQ(U8(VornWstring(d.getTable(12)->group().FindTable(nullptr, W(L"P").c_str())->GetValue(0))), "x");
}

TEST(DictLoaderTest, ErrorNamesWhatIsWrongAndWhere)
{
    std::vector<char> buffer = oneTable(0).b;
    // Byte 24 is the low byte of the first table number, so 12 becomes 30. The second insert text
    // is the offset of that field.
    buffer[24] = 30;
    StdDictionaryInfo d;
    try {
        d.FromQLBuffer(buffer.data(), static_cast<unsigned int>(buffer.size()), false);
        FAIL();
    } catch (const VornParserException& e) {
        EXPECT_STREQ(e.functionNameString(), "DictionaryInfo::FromQLBuffer");
        EXPECT_EQ(e.insertTexts(), std::vector<std::string>({"Table number out of range or repeated", "24"}));
    }
}

namespace {

class RefusingDescriptor : public StdDictionaryInfo {
public:
    // Size 0 means refusal. Only the type table is refused; other tables get the standard answer.
    unsigned int VerifyEntrySize(int table, unsigned int size) override
    {
        return table == STD_SMD_TYPE_DEFINITION ? 0 : StdDictionaryInfo::VerifyEntrySize(table, size);
    }
};

}  // namespace

TEST(DictLoaderTest, ATableTheDescriptorRefusesLeavesNoTablesBehind)
{
    DictBuilder b;
    // The type gives the refused table a row, and the element refers to that type by its number.
    int32_t t = b.simpleType(L"string", LT_STRING);
    b.element(L"E", t);
    std::vector<char> buffer = b.build();
    RefusingDescriptor d;
    try {
        d.FromQLBuffer(buffer.data(), static_cast<unsigned int>(buffer.size()), false);
        FAIL();
    } catch (const VornParserException& e) {
        EXPECT_EQ(e.messageNumber(), DICT_LOAD_BAD_ENTRY_SIZE);
    }
    // Every table is checked, so one accepted before the refusal must not keep its rows either.
    for (int n = 0; n < d.getTableCount(); ++n) EXPECT_EQ(d.getTable(n)->count(), 0) << n;
}

namespace {

// A descriptor that takes each table's entry size from the buffer, with a
// table reference over table 1 whose rows are 16 bytes.
struct WideRow {
    const unsigned short* text;
    int64_t value;
};

class UnpinnedDescriptor : public DictionaryInfo {
public:
    // The reference is tied to table 1 before any load, so the loader can hold the table's entry
    // size against the row type.
    UnpinnedDescriptor() : DictionaryInfo(2), rows(getTable(1)) {}
    void MapTableProperty(DictTableRefBase table, StringTableRef column) override { rows.MapTableProperty(table, column); }
    DictTableWVLSRef<WideRow, 0> rows;
};

}  // namespace

TEST(DictLoaderTest, RowsShorterThanTheirReferencesRowTypeAreRefused)
{
    // 15 is one byte short of the row type. Two such rows fill 30 bytes, and reading row 1 as a
    // WideRow would run from byte 15 to 31, past the end.
    for (uint32_t entrySize : {4u, 15u}) {
        std::vector<char> buffer = Buf().header(1, 0).u32(1).u32(entrySize).u32(2).zeros(2 * entrySize).b;
        UnpinnedDescriptor d;
        try {
            d.FromQLBuffer(buffer.data(), static_cast<unsigned int>(buffer.size()), false);
            ADD_FAILURE() << entrySize;
        } catch (const VornParserException& e) {
            EXPECT_EQ(e.messageNumber(), DICT_LOAD_BAD_ENTRY_SIZE) << entrySize;
        }
        EXPECT_EQ(d.getTable(1)->count(), 0) << entrySize;
    }
    // Exactly 16 bytes is accepted. The value of row 1 then occupies the last 8 of the 32 row
    // bytes.
    std::vector<char> buffer = Buf().header(1, 0).u32(1).u32(16).u32(2).zeros(32).b;
    UnpinnedDescriptor d;
    d.FromQLBuffer(buffer.data(), static_cast<unsigned int>(buffer.size()), false);
    EXPECT_EQ(d.rows.getRow(1).value, 0);
    EXPECT_EQ(d.rows.getRow(1).text, nullptr);
}
