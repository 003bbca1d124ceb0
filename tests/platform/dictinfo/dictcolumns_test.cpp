// Property columns: creation, growth, reading back, finding, binding.
#include "cpmemory.h"
#include "dictmessages.h"
#include "vornexception.h"
#include "recordcapture.h"
#include "stddictionaryinfo.h"
#include "wtext.h"

#include <gtest/gtest.h>

namespace {

// The pointer comes from s.c_str(), so with a temporary argument it is good only until the end of
// the full expression. Use it inside the call that receives it and do not store it.
const unsigned short* U(const VornWstring& s) { return s.c_str(); }

// A column's block begins with one 4-byte offset per row, counted from the start of the block, and
// the values follow. Row 2's entry is bytes 8 to 11. The row is not range checked here, so the
// caller must pass one the column has.
uint32_t offsetOf(const StringTable& c, int row)
{
    uint32_t off;
    std::memcpy(&off, c.GetData() + row * 4, 4);
    return off;
}

struct Fixture {
    DictionaryInfo dict{3};
    DictTable* table(int i) { return dict.getTable(i); }
};

}  // namespace

// A block that is too small grows to the larger of its capacity plus a quarter and the exact need.
// The sizes below are chosen so that both outcomes occur.
TEST(StringTableTest, GrowsByAQuarterOrToTheExactNeed)
{
    Fixture f;
    f.dict.CreateTable(0, 8, 3);
    // Size 0 asks for no value space, so the block holds just the row offsets: 3 rows of 4 bytes
    // make 12.
    StringTableRef ref = f.table(0)->CreateProperty(U(W(L"F")), U(W(L"P")), LT_STRING, 0);
    StringTable& c = *ref.get();
    EXPECT_EQ(c.GetCapacity(), 12u);
    EXPECT_EQ(c.GetUsed(), 12u);

    // "ab" takes 6 bytes with its 2-byte terminator, so the need is 12 + 6 = 18. A quarter more
    // would give only 12 + 3 = 15, so the exact need wins.
    f.table(0)->SetProperty(1, U(W(L"F")), U(W(L"P")), U(W(L"ab")));
    // Offset 0 marks a row without a value. No value can start there, because the offsets
    // themselves occupy the start of the block.
    EXPECT_EQ(offsetOf(c, 0), 0u);
    EXPECT_EQ(offsetOf(c, 1), 12u);
    EXPECT_EQ(offsetOf(c, 2), 0u);
    EXPECT_EQ(c.GetUsed(), 18u);
    EXPECT_EQ(c.GetCapacity(), 18u);

    c.SetValue(2, U(W(L"x")));  // needs 22: 18 + 18/4 = 22
    EXPECT_EQ(c.GetCapacity(), 22u);
    // An empty text still stores its 2-byte terminator, so the row has a value and reads back as
    // "" instead of null.
    c.SetValue(0, U(W(L"")));  // needs 24: 22 + 5 = 27
    EXPECT_EQ(c.GetCapacity(), 27u);
    // The values are read only after the last growth. Rows hold offsets, not addresses, so they
    // stay right when the block is enlarged.
    EXPECT_EQ(U8(VornWstring(c.GetValue(1))), "ab");
    EXPECT_EQ(U8(VornWstring(c.GetValue(2))), "x");
    EXPECT_EQ(U8(VornWstring(c.GetValue(0))), "");
}

TEST(StringTableTest, AGivenSizeBelowTheRowOffsetsStillHoldsThem)
{
    Fixture f;
    f.dict.CreateTable(0, 8, 3);
    // The StringTableRef returned here is a temporary. The reference c outlives it and depends on
    // the table keeping the column. The given size of 4 is below the 3 * 4 = 12 bytes of offsets
    // and is raised to that.
    StringTable& c = *f.table(0)->CreateProperty(U(W(L"F")), U(W(L"P")), LT_STRING, 4).get();
    EXPECT_EQ(c.GetCapacity(), 12u);
    EXPECT_EQ(c.GetUsed(), 12u);
    // This reads null only if the offsets were zeroed when the column was created; leftover bytes
    // would look like a value.
    EXPECT_EQ(c.GetValue(2), nullptr);
    c.SetValue(2, U(W(L"ab")));
    EXPECT_EQ(offsetOf(c, 2), 12u);
    EXPECT_EQ(U8(VornWstring(c.GetValue(2))), "ab");
    // A larger size is kept as given.
    StringTable& big = *f.table(0)->CreateProperty(U(W(L"F")), U(W(L"Q")), LT_STRING, 40).get();
    EXPECT_EQ(big.GetCapacity(), 40u);
    // Used bytes count only the offsets, so 28 of the 40 bytes are free for values before the
    // block must grow.
    EXPECT_EQ(big.GetUsed(), 12u);
}

// Values are only appended. Setting a row again writes a new copy at the end and redirects the
// offset, while the bytes of the old copy stay counted as used.
TEST(StringTableTest, ARowSetAgainMovesToTheNewCopy)
{
    Fixture f;
    f.dict.CreateTable(0, 8, 2);
    StringTable& c = *f.table(0)->CreateProperty(U(W(L"F")), U(W(L"P")), LT_STRING, 0).get();
    c.SetValue(1, U(W(L"first")));
    c.SetValue(1, U(W(L"second")));
    // The 2 offsets take 8 bytes and "first" takes 6 characters of 2 bytes, 12 with its
    // terminator, so "second" starts at 20. Its own 14 bytes bring the used size to 34.
    EXPECT_EQ(offsetOf(c, 1), 8u + 12u);
    EXPECT_EQ(c.GetUsed(), 8u + 12u + 14u);
    EXPECT_EQ(U8(VornWstring(c.GetValue(1))), "second");
    EXPECT_EQ(c.GetValue(0), nullptr);
}

TEST(StringTableTest, ColumnOfAnEmptyTableHasNoBlock)
{
    Fixture f;
    f.dict.CreateTable(0, 8, 0);
    StringTable& c = *f.table(0)->CreateProperty(U(W(L"F")), U(W(L"P")), LT_STRING, 0).get();
    EXPECT_EQ(c.GetData(), nullptr);
    EXPECT_EQ(c.GetRowCount(), 0);
}

TEST(StringTableTest, ReadsByTypeAndRefusesRowsOutsideTheColumn)
{
    Fixture f;
    f.dict.CreateTable(0, 8, 2);
    StringTable& text = *f.table(0)->CreateProperty(U(W(L"F")), U(W(L"T")), LT_STRING, 0).get();
    text.SetValue(0, U(W(L"v")));
    // An integer column as the loader builds it: offsets, then 8 unaligned bytes.
    char* block = static_cast<char*>(cpMalloc(16));
    std::memset(block, 0, 16);
    uint32_t off = 8;
    int64_t v = -5000000000LL;
    // Only row 0 gets an offset. Row 1 keeps the zero from memset, which is what makes it a row
    // without a value.
    std::memcpy(block, &off, 4);
    std::memcpy(block + 8, &v, 8);
    StringTable number;
    number.Adopt(2, W(L"F"), W(L"N"), LT_INTEGER, block, 16);

    // The value does not fit in 32 bits, so a read that cut it to an int would fail here.
    EXPECT_EQ(number.GetIntValue(0), -5000000000LL);
    // A missing integer reads as 0, the same as a stored 0. HasValue is the way to tell them
    // apart.
    EXPECT_EQ(number.GetIntValue(1), 0);  // no value
    EXPECT_EQ(number.GetValue(0), nullptr);  // not a text column
    EXPECT_EQ(text.GetIntValue(0), 0);    // not an integer column
    EXPECT_EQ(text.GetValue(1), nullptr);  // no value
    // Indexing a reference that holds no column gives null.
    EXPECT_EQ(StringTableRef()[0], nullptr);

    // Rows -1 and 2 lie just outside the two rows on either side. Each getter must put its own
    // name into the message, followed by the row asked for and the row count.
    struct Case {
        const StringTable* column;
        bool integer;
        int32_t row;
        const char* text;
    } cases[] = {
        {&text, false, -1, "GetValue - Dictionary index out of range."},
        {&text, false, 2, "GetValue - Dictionary index out of range."},
        {&number, true, -1, "GetIntValue - Dictionary index out of range."},
        {&number, true, 2, "GetIntValue - Dictionary index out of range."},
    };
    for (const Case& c : cases) {
        RecordCapture capture(3);
        try {
            // The casts to void give both arms of the conditional one type; the getters return an
            // integer and a pointer.
            c.integer ? (void)c.column->GetIntValue(c.row) : (void)c.column->GetValue(c.row);
            ADD_FAILURE() << c.row;
        } catch (const VornFatalException& e) {
            EXPECT_EQ(e.messageNumber(), CP_INTERNAL_ERROR);
            EXPECT_STREQ(e.fileNameString(), "dictionaryinfo");
            EXPECT_EQ(e.insertTexts(),
                      std::vector<std::string>({"RUR Internal Error", c.text, std::to_string(c.row), "2"}));
        }
        // This has to be an ASSERT, since the next check indexes the first line. That check wants
        // find to return 0, so it compares only the beginning of the record.
        ASSERT_EQ(capture.lines().size(), 1u);
        EXPECT_EQ(capture.lines()[0].find(c.integer ? "trace StringTable::GetIntValue | Throwing exception"
                                                    : "trace StringTable::GetValue | Throwing exception"),
                  0u);
    }
}

TEST(StringTableTest, IntegerValuesGrowTheColumnAsTextsDo)
{
    Fixture f;
    f.dict.CreateTable(0, 8, 3);
    StringTable& c = *f.table(0)->CreateProperty(U(W(L"F")), U(W(L"N")), LT_INTEGER, 0).get();
    // The first value goes right after the 12 bytes of offsets and needs 20 in all. A quarter more
    // would be 15, so the block grows to exactly 20.
    f.table(0)->SetIntProperty(2, U(W(L"F")), U(W(L"N")), -5000000000LL);
    EXPECT_EQ(offsetOf(c, 2), 12u);
    EXPECT_EQ(c.GetUsed(), 20u);
    EXPECT_EQ(c.GetCapacity(), 20u);
    c.SetIntValue(0, 7);  // needs 28: 20 + 20/4 = 25 is not enough
    EXPECT_EQ(c.GetCapacity(), 28u);
    // The old copy at 12 is abandoned and the new one is appended at the used size, 12 + 8 + 8 =
    // 28.
    c.SetIntValue(2, 1);  // a row set again moves to the new copy
    EXPECT_EQ(offsetOf(c, 2), 28u);
    EXPECT_EQ(c.GetIntValue(0), 7);
    EXPECT_EQ(c.GetIntValue(1), 0);
    EXPECT_FALSE(c.HasValue(1));
    EXPECT_EQ(c.GetIntValue(2), 1);

    // Row 3 is one past the last row and raises the fatal exception, while a column name that does
    // not exist raises a parser exception.
    EXPECT_THROW(c.SetIntValue(3, 1), VornFatalException);
    EXPECT_THROW(f.table(0)->SetIntProperty(0, U(W(L"F")), U(W(L"Missing")), 1), VornParserException);
    // Eight bytes in a text column would read as a text without its end.
    StringTable& text = *f.table(0)->CreateProperty(U(W(L"F")), U(W(L"T")), LT_STRING, 0).get();
    try {
        // Every 16-bit unit of this number is non-zero, so none of its 8 bytes could end a text.
        // The column type must be checked before anything is written.
        text.SetIntValue(0, 0x41414141414141LL);
        ADD_FAILURE();
    } catch (const VornFatalException& e) {
        EXPECT_EQ(e.insertTexts(), std::vector<std::string>({"RUR Internal Error",
                                                             "SetIntValue - Not an integer column.", "0", "3"}));
    }
    // The refused write must leave the row without a value.
    EXPECT_EQ(text.GetValue(0), nullptr);
}

// The group is kept ordered by property name, and a new column goes ahead of older ones of the
// same name. A search can therefore stop once the name no longer matches.
TEST(StringTableGroupTest, FindsTheNewestColumnOfANameAndStopsAtTheName)
{
    Fixture f;
    f.dict.CreateTable(0, 8, 1);
    DictTable* t = f.table(0);
    StringTable* f1 = t->CreateProperty(U(W(L"F1")), U(W(L"Name")), LT_STRING, 0).get();
    StringTable* f2 = t->CreateProperty(U(W(L"F2")), U(W(L"Name")), LT_STRING, 0).get();
    StringTable* a = t->CreateProperty(U(W(L"F1")), U(W(L"Nam")), LT_STRING, 0).get();
    StringTable* z = t->CreateProperty(U(W(L"F1")), U(W(L"Zed")), LT_STRING, 0).get();
    const StringTableGroup& g = t->group();
    // "Nam" sorts before "Name" because it is a prefix of it, though it was added later. F2
    // precedes F1 because it is newer.
    EXPECT_EQ(g.tables(), std::vector<StringTable*>({a, f2, f1, z}));
    EXPECT_EQ(g.FindTable(U(W(L"F1")), U(W(L"Name"))), f1);
    // A null format accepts any format, so the first column of that name, the newest, is returned.
    EXPECT_EQ(g.FindTable(nullptr, U(W(L"Name"))), f2);
    EXPECT_EQ(g.FindTable(U(W(L"F1")), U(W(L"Nama"))), nullptr);
    EXPECT_EQ(g.FindTable(U(W(L"F3")), U(W(L"Name"))), nullptr);
    // Adding a column the group already holds must not list it twice.
    t->group().AddTable(z);
    EXPECT_EQ(g.tables().size(), 4u);
}

TEST(DictTableWVLSRefTest, BindsOnlyItsOwnStringMemberColumn)
{
    // The near misses differ by one character at the end, so a comparison by prefix would bind
    // them wrongly. Only an exact match of table, format and name may bind.
    struct Case {
        const char* what;
        int table;
        const wchar_t* format;
        const wchar_t* name;
        bool bound;
    } cases[] = {
        {"own column", STD_SMD_TAG_DEFINITION, L"RUR_VLS_TABMBR", L"RUR_StringMember", true},
        {"other table", STD_SMD_TYPE_DEFINITION, L"RUR_VLS_TABMBR", L"RUR_StringMember", false},
        {"other name", STD_SMD_TAG_DEFINITION, L"RUR_VLS_TABMBR", L"RUR_StringMembers", false},
        {"other format", STD_SMD_TAG_DEFINITION, L"RUR_VLS_TABMB", L"RUR_StringMember", false},
        {"empty format", STD_SMD_TAG_DEFINITION, L"", L"RUR_StringMember", false},
    };
    for (const Case& c : cases) {
        StdDictionaryInfo d;
        d.CreateTable(STD_SMD_TAG_DEFINITION, sizeof(SMD_TAG_DEFINITION), 1);
        d.CreateTable(STD_SMD_TYPE_DEFINITION, sizeof(SMD_TYPE_DEFINITION), 1);
        DictTable* t = d.getTable(c.table);
        t->CreateProperty(U(W(c.format)), U(W(c.name)), LT_STRING, 0);  // offered to MapTableProperty
        // The value is stored in the column whether or not it is bound; only a bound column makes
        // its text show up in the row's name.
        t->SetProperty(0, U(W(c.format)), U(W(c.name)), U(W(L"E1")));
        const SMD_TAG_DEFINITION& row = d.iTagTableDefs.getRow(0);
        EXPECT_EQ(!d.iTagTableDefs.getColumn().isNull(), c.bound) << c.what;
        EXPECT_EQ(row.name ? U8(VornWstring(row.name)) : "(null)", c.bound ? "E1" : "(null)") << c.what;
    }
}

TEST(DictTableWVLSRefTest, ValueRowsKeepTheirValueWhereTheTextWouldGo)
{
    StdDictionaryInfo d;
    d.CreateTable(STD_SMD_VALUE_DEFINITION, sizeof(SMD_VALUE_DEFINITION), 2);
    // The pointer is taken after CreateTable, which allocates the rows. The logical types must be
    // in place before the property is set, as they decide which rows take a text.
    SMD_VALUE_DEFINITION* rows = reinterpret_cast<SMD_VALUE_DEFINITION*>(d.getTable(STD_SMD_VALUE_DEFINITION)->data());
    rows[0].logicalType = LT_INTEGER;
    rows[0].value.integer = 77;
    rows[1].logicalType = LT_STRING;
    DictTable* t = d.getTable(STD_SMD_VALUE_DEFINITION);
    t->CreateProperty(RUR_VLS_TABMBR, RUR_StringMember, LT_STRING, 0);
    t->SetProperty(1, RUR_VLS_TABMBR, RUR_StringMember, U(W(L"text")));
    // The integer and the text pointer use the same slot, so placing a text in row 0 would destroy
    // the 77.
    EXPECT_EQ(d.iValueDefs.getRow(0).value.integer, 77);
    EXPECT_EQ(U8(VornWstring(d.iValueDefs.getRow(1).value.text)), "text");
    EXPECT_THROW(d.iValueDefs.getRow(2), VornParserException);
}

TEST(StdDictionaryInfoTest, VerifyEntrySizeGivesThisBuildsSizeAndTracesADifference)
{
    struct Case {
        int table;
        unsigned int size;
        unsigned int result;
        const char* line;  // at filter 3; null: none
    } cases[] = {
        {4, 60, 72, "trace StdDictionaryInfo::VerifyEntrySize | Actual SMD_TAG_DEFINITION is bigger than that in QL "
                    "buffer. Will adjust to the actual size."},
        {4, 72, 72, nullptr},
        {0, 1572, 1568, "trace StdDictionaryInfo::VerifyEntrySize | Actual DICTIONARY_IDENTIFICATION is bigger than "
                        "that in QL buffer. Will adjust to the actual size."},
        {1, 520, 528, "trace StdDictionaryInfo::VerifyEntrySize | Actual MSGSET_DEFINITION is bigger than that in QL "
                      "buffer. Will adjust to the actual size."},
        {5, 56, 56, nullptr},
        {7, 40, 40, nullptr},
        {8, 4, 4, nullptr},
        {10, 48, 56, "trace StdDictionaryInfo::VerifyEntrySize | Actual SMD_VALUE_DEFINITION is bigger than that in "
                     "QL buffer. Will adjust to the actual size."},
        {13, 16, 16, nullptr},
        {14, 8, 0, "entry Unknown index,  | 14"},
        {-1, 8, 0, "entry Unknown index,  | -1"},
    };
    // A known table gives this build's size whatever size was passed, and a trace line only when
    // the two differ. Size 0 is the answer for an unknown table; 14 and -1 lie just outside 0 to
    // 13.
    for (const Case& c : cases) {
        StdDictionaryInfo d;
        RecordCapture capture(3);
        EXPECT_EQ(d.VerifyEntrySize(c.table, c.size), c.result) << c.table;
        std::vector<std::string> expected;
        if (c.line) expected.push_back(c.line);
        EXPECT_EQ(capture.lines(), expected) << c.table;
    }
    StdDictionaryInfo d;
    // The adjustment is traced at filter 3, so at filter 2 the same call records nothing.
    RecordCapture quiet(2);
    d.VerifyEntrySize(4, 60);
    EXPECT_TRUE(quiet.lines().empty());
}

TEST(StdDictionaryInfoTest, VerifyEntrySizeNamesEachStandardTableWhicheverWayTheSizeDiffers)
{
    struct Case {
        int table;
        unsigned int size32;
        unsigned int size64;
        const char* name;
    } cases[] = {
        {0, 1564, 1568, "DICTIONARY_IDENTIFICATION"},
        {1, 520, 528, "MSGSET_DEFINITION"},
        {2, 4, 8, "STRING_TABLE_ENTRY"},
        {3, 516, 520, "WIREFORMAT_DEFINITION"},
        {4, 60, 72, "SMD_TAG_DEFINITION"},
        {5, 48, 56, "SMD_STRUCTURE_ELEMENT_DEFINITION"},
        {6, 60, 72, "SMD_TYPE_DEFINITION"},
        {7, 40, 40, "SMD_PATH_BASED_DEFINITION"},
        {8, 4, 4, "PWFInt32"},
        {9, 8, 8, "SMD_VALUE_SET_DEFINITION"},
        {10, 48, 56, "SMD_VALUE_DEFINITION"},
        {11, 8, 8, "SMD_MBRID_TO_STRUCT_DEF"},
        {12, 4, 8, "SMD_NAMESPACE_DEFINITION"},
        {13, 8, 16, "SMD_MESSAGE_DEFINITION"},
    };
    StdDictionaryInfo d;
    for (const Case& c : cases) {
        std::string line = std::string("trace StdDictionaryInfo::VerifyEntrySize | Actual ") + c.name +
                           " is bigger than that in QL buffer. Will adjust to the actual size.";
        // Where both sizes are equal, as for table 7 with 40 and 40, the first pass already
        // matches and must leave no trace. The third size is larger than this build's and must be
        // brought back down.
        for (unsigned int given : {c.size32, c.size64, c.size64 + 8}) {
            RecordCapture capture(3);
            EXPECT_EQ(d.VerifyEntrySize(c.table, given), c.size64) << c.name;
            std::vector<std::string> expected;
            if (given != c.size64) expected.push_back(line);
            EXPECT_EQ(capture.lines(), expected) << c.name << " " << given;
        }
    }
}

TEST(StdDictionaryInfoTest, CreateTableOfNoRowsAllocatesNothing)
{
    StdDictionaryInfo d;
    // The corrected size is returned even when there are no rows, so callers can rely on it
    // without looking at the count.
    EXPECT_EQ(d.CreateTable(STD_SMD_TAG_DEFINITION, 60, 0), 72u);
    EXPECT_EQ(d.getTable(STD_SMD_TAG_DEFINITION)->data(), nullptr);
    EXPECT_EQ(d.getTable(STD_SMD_TAG_DEFINITION)->byteLength(), 0u);
    EXPECT_EQ(d.CreateTable(STD_SMD_TAG_DEFINITION, 60, 2), 72u);
    // The rows are laid out at the corrected size: 2 * 72 = 144, not 2 * 60.
    EXPECT_EQ(d.getTable(STD_SMD_TAG_DEFINITION)->byteLength(), 144u);
    EXPECT_EQ(d.getTable(STD_SMD_TAG_DEFINITION)->count(), 2);

    // A table the dictionary does not have: size 0 and the trace record.
    for (int table : {14, -1}) {
        RecordCapture capture(3);
        EXPECT_EQ(d.CreateTable(table, 8, 3), 0u) << table;
        EXPECT_EQ(capture.lines(), std::vector<std::string>({"entry Unknown index,  | " + std::to_string(table)}));
    }
}

namespace {

// A row type of a plug-in's own table: its empty row is not all zeros, and
// its slot holds a text only for kind 2.
struct KindRow {
    int32_t kind;
    int32_t padding;
    const unsigned short* text;
};

}  // namespace

// The specialisation has to stand outside the unnamed namespace, and ahead of the first use of the
// row type in a table reference, which would otherwise pick up the general traits.
template <>
struct DictRowTraits<KindRow> {
    static bool textInUse(const KindRow& row) { return row.kind == 2; }
    static void setEmpty(KindRow& row) { row.kind = -1; }
};

namespace {

class KindDescriptor : public DictionaryInfo {
public:
    // The base class is constructed first, so getTable(1) can already be called for rows. It is
    // the second of the two tables.
    KindDescriptor() : DictionaryInfo(2), rows(getTable(1)) {}
    void MapTableProperty(DictTableRefBase table, StringTableRef column) override { rows.MapTableProperty(table, column); }
    // The 8 is the byte offset of text in KindRow, after the two 4-byte integers.
    DictTableWVLSRef<KindRow, 8> rows;
};

}  // namespace

TEST(DictTableWVLSRefTest, CreateMakesEmptyRowsAndATextColumnTheDescriptorBinds)
{
    KindDescriptor d;
    // Create makes the rows and their text column, and the column reaches rows through the
    // MapTableProperty override. Without that override getColumn would stay null.
    d.rows.Create(3);
    ASSERT_FALSE(d.rows.getColumn().isNull());
    EXPECT_EQ(d.rows.getColumn().get()->GetRowCount(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(d.rows.getRow(i).kind, -1);
    d.rows.getRow(1).kind = 2;
    // The address of a local variable cannot equal that of a stored text, so an overwritten slot
    // would be noticed.
    unsigned short sentinel = 0;
    d.rows.getRow(2).text = &sentinel;  // kind -1: the slot is not the text's
    d.getTable(1)->SetProperty(1, RUR_VLS_TABMBR, RUR_StringMember, U(W(L"abc")));
    d.getTable(1)->SetProperty(2, RUR_VLS_TABMBR, RUR_StringMember, U(W(L"def")));
    EXPECT_EQ(U8(VornWstring(d.rows.getRow(1).text)), "abc");
    EXPECT_EQ(d.rows.getRow(2).text, &sentinel);
    // getText reads the column whatever the row's kind is, so "def" is found although the slot
    // still holds the sentinel.
    EXPECT_EQ(U8(VornWstring(d.rows.getText(2))), "def");
    EXPECT_EQ(d.rows.getRow(0).text, nullptr);
}
