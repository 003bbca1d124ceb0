// The Quill descriptor loaded from a serialised dictionary: table creation,
// older layouts, InitNewProperties, the TagDefIndex fix, the checks that
// refuse malformed tables, and the text report.
#include "quilltestutil.h"

#include "datacnv.h"
#include "dictmessages.h"
#include "lumodictbuilder.h"
#include "recordcapture.h"
#include "vornmessages.h"
#include "xmldictbuilder.h"

using namespace quilltest;

namespace {

typedef QuillDictBuilder B;

// A message set that uses most of what a row can say.
void describe(B& q)
{
    q.projectId(L"P-9").timeZone(L"Asia/Dubai").codePage(500).endian(L'L').booleanTrue({0xE3}).missingElementMode(1);
    B::Message& order = q.message(L"Order");
    int32_t count = order.add(QuillField::binary(L"Count", 2));
    int32_t len = order.add(QuillField::binary(L"Len", 1).defaultValue(PWFData(3)));
    int32_t item = order.add(QuillField::structure(L"Item").repeatFrom(count));
    order.add(item, QuillField::packed(L"Qty", 3).sign(SIGN_SIGNED).nullable(QUILL_NULL_VALUE, L"0"));
    order.add(item, QuillField::fixedString(L"Note").lengthFrom(len).pad(L"0x40").justify(L'R'));
    order.add(QuillField::seconds(L"When").format(L"yyyyMMdd").defaultDateTime(L"2020-01-02T03:04:05"));
    order.add(QuillField::fixedString(L"Text", 4).defaultValue(PWFData(W(L"abcd"))));
    B::Message& reply = q.message(L"Reply").listsOwnRow();
    int32_t pick = reply.add(QuillField::choice(L"Pick"));
    reply.add(pick, QuillField::zoned(L"Z", 5).zonedSignLetters().nullable(QUILL_NULL_CHARACTER, L"*"));
    reply.add(pick, QuillField::boolean(L"Flag", 1).repeating(0).occurs(0, 3));
}

template <class T>
T& rowOf(const DictionaryInfo& d, int table, int32_t i)
{
    return *reinterpret_cast<T*>(d.getTable(table)->row(i));
}

// A serialised dictionary changed row by row through a plain dictionary.
std::vector<char> edited(const std::vector<char>& bytes, const std::function<void(DictionaryInfo&)>& edit)
{
    DictionaryInfo raw(QUILL_TABLE_COUNT);
    raw.FromQLBuffer(bytes.data(), static_cast<unsigned int>(bytes.size()), false);
    edit(raw);
    std::vector<char> out;
    raw.ToQLBuffer(out);
    return out;
}

void load(QuillDictionaryInfo& d, const std::vector<char>& bytes)
{
    d.FromQLBuffer(bytes.data(), static_cast<unsigned int>(bytes.size()), false);
}

// A row's bytes with its text slot left out.
std::string rowBytes(const QUILL_ROW_INFO& r)
{
    QUILL_ROW_INFO copy = r;
    copy.FormatString = nullptr;
    return std::string(reinterpret_cast<const char*>(&copy), sizeof copy);
}

}  // namespace

TEST(QuillDescriptorLoadingTest, CreateTableUsesThisBuildsSizeAndTracesADifferentOne)
{
    struct Case {
        int table;
        unsigned int given;
        unsigned int size;
        const char* name;
    } cases[] = {
        {0, 2224, 2224, nullptr}, {0, 2132, 2224, "QUILL_PROJECT_INFO"}, {0, 3000, 2224, "QUILL_PROJECT_INFO"},
        {1, 20, 20, nullptr},     {1, 24, 20, "QUILL_MESSAGE_ROW_INFO"},  {2, 248, 248, nullptr},
        {2, 232, 248, "QUILL_ROW_INFO"}, {2, 240, 248, "QUILL_ROW_INFO"}, {3, 56, 56, nullptr},
        {3, 48, 56, "QUILL_VALUE_DEFINITION"},
    };
    for (const Case& c : cases) {
        QuillDictionaryInfo d;
        RecordCapture capture(3);
        EXPECT_EQ(d.CreateTable(c.table, c.given, 3), c.size) << c.table << " " << c.given;
        EXPECT_EQ(d.getTable(c.table)->count(), 3);
        EXPECT_EQ(d.getTable(c.table)->entrySize(), c.size);
        std::vector<std::string> expected;
        if (c.name)
            expected.push_back(std::string("trace QuillDictionaryInfo::CreateTable | Actual ") + c.name +
                               " is bigger than that suggested. Will adjust to the actual size.");
        EXPECT_EQ(capture.lines(), expected) << c.table << " " << c.given;
    }
    QuillDictionaryInfo d;
    {
        RecordCapture quiet(2);
        EXPECT_EQ(d.CreateTable(2, 232, 2), 248u);
        EXPECT_TRUE(quiet.lines().empty());
    }
    EXPECT_EQ(d.CreateTable(0, 2224, 0), 2224u);
    EXPECT_EQ(d.getTable(0)->data(), nullptr);
    EXPECT_EQ(d.CreateTable(4, 8, 1), 0u);
    EXPECT_EQ(d.CreateTable(-1, 8, 1), 0u);
}

TEST(QuillDescriptorLoadingTest, SerialisedDescriptorLoadsAsTheEventsBuiltIt)
{
    B q;
    describe(q);
    QuillDictionaryInfo built;
    q.sendEvents(built);
    QuillDictionaryInfo loaded;
    q.loadInto(loaded);

    ASSERT_EQ(loaded.getRowCount(), built.getRowCount());
    ASSERT_EQ(loaded.getMessageCount(), 2);
    ASSERT_EQ(loaded.getValueCount(), 3);
    EXPECT_EQ(rowLines(loaded), rowLines(built));
    for (int32_t i = 0; i < built.getRowCount(); ++i) {
        EXPECT_EQ(rowBytes(loaded.getRowInfo(i)), rowBytes(built.getRowInfo(i))) << i;
        EXPECT_EQ(units(loaded.getRowInfo(i).FormatString, 100), units(built.getRowInfo(i).FormatString, 100)) << i;
    }
    EXPECT_EQ(units(loaded.getRowInfo(6).FormatString, 100), "yyyyMMdd");
    for (int32_t i = 0; i < 2; ++i)
        EXPECT_EQ(messageLine(loaded.getMessageRowInfo(i)), messageLine(built.getMessageRowInfo(i)));
    EXPECT_EQ(0, std::memcmp(&loaded.getProjectInfo(), &built.getProjectInfo(), sizeof(QUILL_PROJECT_INFO)));
    EXPECT_EQ(loaded.getValueDefinition(0).Value.integer, 3);
    EXPECT_EQ(loaded.getValueDefinition(1).Value.dateTime, built.getValueDefinition(1).Value.dateTime);
    EXPECT_EQ(units(loaded.getValueDefinition(2).Value.text, 10), "abcd");
    EXPECT_EQ(U8(loaded.getProjectIdentifier()), "P-9");
    EXPECT_EQ(U8(loaded.getQuillIdentifier()), "QUILL");
    EXPECT_EQ(dumpOf(loaded), dumpOf(built));

    // Loading again replaces what was there.
    load(loaded, q.serialise());
    EXPECT_EQ(rowLines(loaded), rowLines(built));
    EXPECT_EQ(loaded.getRowDefs().table()->group().tables().size(), 1u);
}

TEST(QuillDescriptorLoadingTest, TagDefIndexOfAnOlderDictionaryIsNotDetermined)
{
    B q;
    describe(q);
    const std::vector<char> good = q.serialise();
    auto setAll = [&](int32_t value, int32_t row, int32_t other) {
        return edited(good, [&](DictionaryInfo& raw) {
            for (int32_t i = 0; i < raw.getTable(2)->count(); ++i)
                rowOf<QUILL_ROW_INFO>(raw, 2, i).TagDefIndex = i == row ? other : value;
        });
    };
    QuillDictionaryInfo d;
    load(d, setAll(0, -1, 0));
    for (int32_t i = 0; i < d.getRowCount(); ++i) EXPECT_EQ(d.getRowInfo(i).TagDefIndex, -1) << i;
    // One row that has one: the others keep their 0.
    load(d, setAll(0, 3, 5));
    EXPECT_EQ(d.getRowInfo(3).TagDefIndex, 5);
    EXPECT_EQ(d.getRowInfo(4).TagDefIndex, 0);
    // The extract format is loaded without the fix.
    const std::vector<char> zeros = setAll(0, -1, 0);
    d.FromExtractFormat(nullptr, zeros.data(), static_cast<unsigned int>(zeros.size()));
    EXPECT_EQ(d.getRowInfo(1).TagDefIndex, 0);
}

TEST(QuillDescriptorLoadingTest, DictionaryWithoutPackedPositiveGetsItAndNullModeOne)
{
    B q;
    q.packedPositive(0);
    B::Message& m = q.message(L"M");
    const ELogicalType types[] = {LT_STRING, LT_INTEGER, LT_FLOAT, LT_DECIMAL, LT_BOOLEAN, LT_BINARY, LT_DATETIME};
    for (ELogicalType t : types) m.add(QuillField::bytes(L"F", 1).logical(t).nullable(QUILL_NULL_TEXT));
    QuillDictionaryInfo built;
    q.sendEvents(built);
    EXPECT_EQ(built.getProjectInfo().PackedPositive, 0);  // the events alone keep it

    for (int pass = 0; pass < 2; ++pass) {
        QuillDictionaryInfo d;
        const std::vector<char> bytes = q.serialise();
        if (pass == 0) load(d, bytes);
        else d.FromExtractFormat(nullptr, bytes.data(), static_cast<unsigned int>(bytes.size()));
        EXPECT_EQ(d.getProjectInfo().PackedPositive, 12);
        EXPECT_EQ(d.getRowInfo(0).NullMode, 0);  // the message's own row
        const int32_t modes[] = {1, 1, 1, 1, 2, 2, 2};
        for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(d.getRowInfo(i + 1).NullMode, modes[i]) << pass << " " << i;
    }

    // A dictionary that has the field keeps its rows as they are.
    B kept;
    kept.packedPositive(13).message(L"M").add(QuillField::bytes(L"F", 1).logical(LT_STRING).nullable(2));
    QuillDictionaryInfo d;
    kept.loadInto(d);
    EXPECT_EQ(d.getProjectInfo().PackedPositive, 13);
    EXPECT_EQ(d.getRowInfo(1).NullMode, 2);
}

TEST(QuillDescriptorLoadingTest, TimeZoneRemappedWhenLoaded)
{
    B q;
    q.timeZone(L"America/Chicago");
    q.message(L"M");
    std::vector<char> bytes;
    {
        ScopedEnv newRules("KORV_USE_NEW_US_DST", "");
        bytes = q.serialise();
    }
    QuillDictionaryInfo d;
    {
        ScopedEnv newRules("KORV_USE_NEW_US_DST", "");
        load(d, bytes);
        EXPECT_EQ(units(d.getProjectInfo().TimeZoneID, QUILL_TIME_ZONE_UNITS), "America/Chicago");
    }
    ScopedEnv oldRules("KORV_USE_NEW_US_DST", nullptr);
    load(d, bytes);
    EXPECT_EQ(units(d.getProjectInfo().TimeZoneID, QUILL_TIME_ZONE_UNITS), "America/Mexico_City");
}

namespace {

// The stored form of older dictionaries: the project row before TimeZoneID
// grew and StrictDateTime came, the 64-bit row before NullCharIsChar,
// NullValueSet and TagDefIndex came.
std::vector<char> oldProjectRow(const QUILL_PROJECT_INFO& p)
{
    const char* cur = reinterpret_cast<const char*>(&p);
    std::vector<char> old(QUILL_OLD_PROJECT_INFO_SIZE, 0);
    std::memcpy(old.data(), cur, 2000);
    std::memcpy(old.data() + 2000, cur + 2000, 20);  // 10 units of TimeZoneID
    std::memcpy(old.data() + 2020, cur + 2100, 60);  // FirstDayfWeek to FirstWeekOfYear
    std::memcpy(old.data() + 2080, cur + 2164, 52);  // the representations, PackedPositive
    return old;
}

std::vector<char> oldRow(const QUILL_ROW_INFO& r)
{
    const char* cur = reinterpret_cast<const char*>(&r);
    std::vector<char> old(QUILL_OLD_ROW_INFO_SIZE, 0);
    std::memcpy(old.data(), cur, 70);
    std::memcpy(old.data() + 70, cur + 72, 2);    // StringPad
    std::memcpy(old.data() + 72, cur + 80, 164);  // the text slot to ZonedSignLetters and its padding
    return old;
}

}  // namespace

TEST(QuillDescriptorLoadingTest, OlderStoredLayoutsAreUpgraded)
{
    B q;
    describe(q);
    QuillDictionaryInfo current;
    q.loadInto(current);

    // Fields the old layouts did not have hold something else in the source,
    // so that the upgrade has to set them.
    QUILL_PROJECT_INFO project = current.getProjectInfo();
    project.StrictDateTime = 0;
    project.UseInputUTCFormatOnOutput = 1;
    std::vector<QUILL_ROW_INFO> rows;
    for (int32_t i = 0; i < current.getRowCount(); ++i) rows.push_back(current.getRowInfo(i));
    rows[4].NullValueSet = 0;     // "0": set once upgraded
    rows[5].NullValue[0] = 0;     // none: not set
    rows[5].NullValueSet = 1;
    rows[10].NullCharIsChar = 1;  // "*": not a character in the old layout

    DictionaryInfo raw(QUILL_TABLE_COUNT);
    raw.CreateTable(0, QUILL_OLD_PROJECT_INFO_SIZE, 1);
    std::vector<char> p = oldProjectRow(project);
    std::memcpy(raw.getTable(0)->data(), p.data(), p.size());
    raw.CreateTable(1, sizeof(QUILL_MESSAGE_ROW_INFO), current.getMessageCount());
    std::memcpy(raw.getTable(1)->data(), current.getTable(1)->data(), current.getTable(1)->byteLength());
    raw.CreateTable(2, QUILL_OLD_ROW_INFO_SIZE, static_cast<int>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        std::vector<char> r = oldRow(rows[i]);
        std::memcpy(raw.getTable(2)->row(static_cast<int32_t>(i)), r.data(), r.size());
    }
    raw.getTable(2)->CreateProperty(RUR_VLS_TABMBR, RUR_StringMember, LT_STRING, 0);
    raw.getTable(2)->SetProperty(6, RUR_VLS_TABMBR, RUR_StringMember, W(L"yyyyMMdd").c_str());
    std::vector<char> bytes;
    raw.ToQLBuffer(bytes);

    QuillDictionaryInfo d;
    RecordCapture capture(3);
    load(d, bytes);
    std::vector<std::string> traces;
    for (const std::string& line : capture.lines())
        if (line.compare(0, 6, "trace ") == 0) traces.push_back(line);
    EXPECT_EQ(traces,
              std::vector<std::string>(
                  {"trace QuillDictionaryInfo::CreateTable | Actual QUILL_PROJECT_INFO is bigger than that suggested. "
                   "Will adjust to the actual size.",
                   "trace QuillDictionaryInfo::CreateTable | Actual QUILL_ROW_INFO is bigger than that suggested. "
                   "Will adjust to the actual size."}));

    QUILL_PROJECT_INFO expected = project;
    expected.StrictDateTime = 1;
    expected.MissingElementMode = 0;
    expected.UseInputUTCFormatOnOutput = 0;
    EXPECT_EQ(units(d.getProjectInfo().TimeZoneID, QUILL_TIME_ZONE_UNITS), "Asia/Dubai");
    EXPECT_EQ(0, std::memcmp(&d.getProjectInfo(), &expected, sizeof expected));

    ASSERT_EQ(d.getRowCount(), static_cast<int32_t>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        QUILL_ROW_INFO want = rows[i];
        want.NullCharIsChar = 0;
        want.NullValueSet = want.NullValue[0] != 0 ? 1 : 0;
        want.TagDefIndex = -1;  // not in the old layout
        EXPECT_EQ(rowBytes(d.getRowInfo(static_cast<int32_t>(i))), rowBytes(want)) << i;
    }
    EXPECT_EQ(d.getRowInfo(4).NullValueSet, 1);
    EXPECT_EQ(d.getRowInfo(5).NullValueSet, 0);
    EXPECT_EQ(d.getRowInfo(10).NullValue[0], '*');
    EXPECT_EQ(units(d.getRowInfo(6).FormatString, 100), "yyyyMMdd");
}

TEST(QuillDescriptorLoadingTest, RepairOfShortStoredRowsNeverMovesANegativeLength)
{
    QuillDictionaryInfo d;
    // Stored sizes below the fields that moved: whatever bytes there are
    // move, nothing is read or written outside the row.
    for (unsigned int stored : {0u, 1u, 69u, 70u, 71u, 72u, 73u, 74u, 100u, 240u}) {
        std::vector<char> row(sizeof(QUILL_ROW_INFO), 0);
        for (size_t i = 0; i < std::min<size_t>(stored, row.size()); ++i) row[i] = static_cast<char>(i + 1);
        d.RepairTable(QUILL_ROW_TABLE, row.data(), 1, stored);
        const QUILL_ROW_INFO& r = *reinterpret_cast<const QUILL_ROW_INFO*>(row.data());
        EXPECT_EQ(r.NullCharIsChar, 0) << stored;
        EXPECT_EQ(r.NullValueSet, r.NullValue[0] != 0 ? 1 : 0) << stored;
        if (stored > 70) {
            EXPECT_EQ(row[72], 71) << stored;  // the old StringPad's first byte
        }
        if (stored > 72) {
            EXPECT_EQ(row[80], 73) << stored;  // the old slot's first byte
        }
    }
    for (unsigned int stored : {0u, 100u, 2019u, 2020u, 2050u, 2080u, 2081u, 2132u}) {
        std::vector<unsigned char> row(sizeof(QUILL_PROJECT_INFO), 0);
        for (size_t i = 0; i < std::min<size_t>(stored, row.size()); ++i) row[i] = static_cast<unsigned char>(i % 251 + 1);
        d.RepairTable(QUILL_PROJECT_TABLE, reinterpret_cast<char*>(row.data()), 1, stored);
        EXPECT_EQ(row[2160], 1) << stored;
        EXPECT_EQ(row[2020], 0) << stored;
        if (stored > 2020) {
            EXPECT_EQ(row[2100], 2020 % 251 + 1) << stored;
        }
        if (stored > 2080) {
            EXPECT_EQ(row[2164], 2080 % 251 + 1) << stored;
        }
    }
    // Current sizes, other tables and no rows: nothing changes.
    std::vector<char> row(sizeof(QUILL_ROW_INFO), 5);
    const std::vector<char> before = row;
    d.RepairTable(QUILL_ROW_TABLE, row.data(), 1, sizeof(QUILL_ROW_INFO));
    d.RepairTable(QUILL_VALUE_TABLE, row.data(), 1, 8);
    d.RepairTable(QUILL_MESSAGE_TABLE, row.data(), 1, 8);
    d.RepairTable(QUILL_ROW_TABLE, row.data(), 0, 100);
    d.RepairTable(QUILL_ROW_TABLE, nullptr, 1, 100);
    EXPECT_EQ(row, before);
}

// Tables the readers cannot navigate, and the tables of a dictionary built
// for another plug-in, are refused with a number; the descriptor is left
// empty and can be loaded again.
TEST(QuillDescriptorLoadingTest, MalformedTablesAreRefusedAndLeaveTheDescriptorEmpty)
{
    B q;
    describe(q);
    const std::vector<char> good = q.serialise();
    typedef std::function<void(DictionaryInfo&)> Edit;
    auto message = [](DictionaryInfo& raw, int32_t i) -> QUILL_MESSAGE_ROW_INFO& {
        return rowOf<QUILL_MESSAGE_ROW_INFO>(raw, 1, i);
    };
    auto project = [](DictionaryInfo& raw) -> QUILL_PROJECT_INFO& { return rowOf<QUILL_PROJECT_INFO>(raw, 0, 0); };
    // Dictionaries built for the other plug-ins: tables a Quill dictionary
    // does not have.
    const std::string other =
        "The dictionary cannot be used by the Quill plug-in: its tables are not those of a Quill dictionary";
    DictBuilder lumo = lumoDictBuilder();
    lumo.message(L"Msg", lumo.complexType(L"Body"));
    DictBuilder xml = xmlDictBuilder();
    xml.tagProperty(xml.message(L"Doc", xml.complexType(L"DocType")), L"XML Name", L"Doc");
    std::vector<char> logical;
    q.logical().ToQLBuffer(logical);
    struct Case {
        const char* name;
        Edit edit;
        std::vector<std::string> inserts;
        std::vector<char> whole = {};  // loaded in place of the edited dictionary
    } cases[] = {
        {"first row 0", [&](DictionaryInfo& r) { message(r, 0).FirstRow = 0; },
         {"Quill message rows outside the row table.", "0", "0", "7", "12"}},
        {"last row past the table", [&](DictionaryInfo& r) { message(r, 1).RowEnd = 12; },
         {"Quill message rows outside the row table.", "1", "9", "12", "12"}},
        {"last row before the own row", [&](DictionaryInfo& r) { message(r, 1).RowEnd = 7; },
         {"Quill message rows outside the row table.", "1", "9", "7", "12"}},
        {"first row past the table", [&](DictionaryInfo& r) { message(r, 1).FirstRow = 13; },
         {"Quill message rows outside the row table.", "1", "13", "11", "12"}},
        {"identifier without terminator",
         [&](DictionaryInfo& r) { std::fill(project(r).QuillId, project(r).QuillId + QUILL_ID_UNITS, 'Q'); },
         {"Quill project text without its terminator.", "0"}},
        {"time zone without terminator",
         [&](DictionaryInfo& r) {
             std::fill(project(r).TimeZoneID, project(r).TimeZoneID + QUILL_TIME_ZONE_UNITS, 'Z');
         },
         {"Quill project text without its terminator.", "2000"}},
        {"first day without terminator",
         [&](DictionaryInfo& r) {
             std::fill(project(r).FirstDayfWeek, project(r).FirstDayfWeek + QUILL_FIRST_DAY_UNITS, 'F');
         },
         {"Quill project text without its terminator.", "2100"}},
        {"representation longer than its field", [&](DictionaryInfo& r) { project(r).BoolNullRep.length = 13; },
         {"Quill boolean representation longer than its field.", "13"}},
        {"representation of negative length", [&](DictionaryInfo& r) { project(r).BoolTrueRep.length = -1; },
         {"Quill boolean representation longer than its field.", "-1"}},
        {"no project row", [&](DictionaryInfo& r) { r.getTable(0)->Create(sizeof(QUILL_PROJECT_INFO), 0); },
         {"Quill dictionary without project settings.", "2", "12"}},
        {"a Lumo dictionary", nullptr, {other, "0", "1568"}, lumo.build()},
        {"an XML dictionary", nullptr, {other, "0", "4"}, xml.build()},
        {"the message set's logical dictionary", nullptr, {other, "0", "1568"}, logical},
    };
    for (const Case& c : cases) {
        QuillDictionaryInfo d;
        load(d, good);
        Failure f = failureOf([&] { load(d, c.whole.empty() ? edited(good, c.edit) : c.whole); });
        EXPECT_EQ(f.number, CP_QUILL_INTERNAL_ERROR) << c.name;
        std::vector<std::string> inserts = {"Quill Internal Error"};
        inserts.insert(inserts.end(), c.inserts.begin(), c.inserts.end());
        EXPECT_EQ(f.inserts, inserts) << c.name;
        for (int t = 0; t < QUILL_TABLE_COUNT; ++t) EXPECT_EQ(d.getTable(t)->count(), 0) << c.name << " " << t;
        EXPECT_TRUE(d.getRowDefs().getColumn().isNull()) << c.name;
        // The descriptor can still be loaded.
        load(d, good);
        EXPECT_EQ(d.getRowCount(), 12) << c.name;
    }

    // A dictionary given as an extract is refused the same way.
    {
        QuillDictionaryInfo e;
        const std::vector<char> bytes = lumo.build();
        Failure f = failureOf(
            [&] { e.FromExtractFormat(nullptr, bytes.data(), static_cast<unsigned int>(bytes.size())); });
        EXPECT_EQ(f.number, CP_QUILL_INTERNAL_ERROR);
        EXPECT_EQ(f.inserts, (std::vector<std::string>{"Quill Internal Error", other, "0", "1568"}));
    }

    // The base loader's own failures pass through and leave it empty too.
    QuillDictionaryInfo d;
    load(d, good);
    std::vector<char> truncated(good.begin(), good.end() - 3);
    EXPECT_EQ(failureOf([&] { load(d, truncated); }).number, DICT_LOAD_TRUNCATED);
    EXPECT_EQ(d.getRowCount(), 0);
    EXPECT_EQ(d.getMessageCount(), 0);
}

TEST(QuillDescriptorLoadingTest, RowsWithoutATextColumnHaveNoFormatString)
{
    B q;
    describe(q);
    QuillDictionaryInfo d;
    q.loadInto(d);
    ASSERT_EQ(units(d.getRowInfo(6).FormatString, 100), "yyyyMMdd");
    // The same rows without their text columns: the earlier column is gone
    // with the earlier load and must not be read.
    const std::vector<char> bare = edited(q.serialise(), [](DictionaryInfo& raw) {
        for (int t : {2, 3}) {
            DictTable* table = raw.getTable(t);
            std::vector<char> rows(table->data(), table->data() + table->byteLength());
            const unsigned int size = table->entrySize();
            const int32_t count = table->count();
            table->Clear();
            table->Create(size, count);
            std::memcpy(table->data(), rows.data(), rows.size());
        }
    });
    load(d, bare);
    EXPECT_EQ(d.getRowCount(), 12);
    EXPECT_EQ(d.getRowInfo(6).FormatString, nullptr);
    EXPECT_EQ(d.getValueDefinition(2).LogicalType, LT_STRING);
    EXPECT_EQ(d.getValueDefinition(2).Value.text, nullptr);
}

TEST(QuillDescriptorLoadingTest, DumpContentsWritesTheSettingsAndRowsAsUtf8)
{
    B q;
    q.quillId(L"Q\u00e9").projectId(L"P1").projectName(L"Caf\u00e9 \u20ac").timeZone(L"UTC").endian(L'L');
    q.packedByteOrder(L'B').floatFormat(L'I').byteAlignPad(L'_').codePage(1208).centuryWindow(53);
    q.firstWeekOfYear(2).projectLevel(3).booleanTrue({1, 2}).useInputUTCFormat(1);
    B::Message& m = q.message(L"M");
    m.add(QuillField::fixedString(L"S", 4).pad(L"\u00e9").format(L"dd.MM"));
    m.add(QuillField::binary(L"N", 2).pad(L"0x40").repeat(3));
    QuillDictionaryInfo d;
    q.sendEvents(d);

    const std::string expected =
        "QuillDictionaryInfo Dump Contents\n"
        "===============================\n\n"
        "Project Settings:\n"
        "-----------------\n"
        "\n\t100021 = QuillIdTg\n"
        "\t100001 = PrjIdTg\n"
        "\t100002 = PrjNameTg\n"
        "\t112 = DateTmTg\n"
        "\t117 = TimeZoneIDTg\n"
        "\t120 = FirstDayfWeekTg\n"
        "\t116 = PkDcmlByteOrdTg\n"
        "\t105 = FloatFormatTg\n"
        "\t107 = EndianTg\n"
        "\t104 = ByteAlignPadTg\n"
        "\t106 = CodePageTg\n"
        "\t118 = CenturyWindowTg\n"
        "\t119 = FirstWeekOfYearTg\n"
        "\t123 = AllowDateTimeLeniencyTg\n"
        "\t122 = PackedPositiveTg\n"
        "\t100003 = PrjLevelTg\n"
        "\t108 = BoolTrueRepTg.length\n"
        "\t125 = UseInputUTCFormatOnOutputTg\n"
        "\n"
        "\t100021\t = Q\xc3\xa9\n"
        "\t100001\t = P1\n"
        "\t100002\t = Caf\xc3\xa9 \xe2\x82\xac\n"
        "\t112\t = \n"
        "\t117\t = UTC\n"
        "\t120\t = \n"
        "\t116\t = B\n"
        "\t105\t = I\n"
        "\t107\t = L\n"
        "\t104\t = _\n"
        "\t106\t = 1208\n"
        "\t118\t = 53\n"
        "\t119\t = 2\n"
        "\t123\t = 0\n"
        "\t100003\t = 3\n"
        "\t108\t = 2\n"
        "\t125\t = 1\n"
        "\n\nMessage and Row Counts\n"
        "----------------------\n\n"
        "\tSelfDefQuillNumberOfMessagesTg\t = 1\n"
        "\tSelfDefQuillNumberOfTypeMbrsTg\t = 2\n"
        "\tSelfDefNumRowsTg\t\t = 0\n"
        "\n\nMessage Contents\n"
        "----------------\n\n"
        "\t401 = RowNumber\n"
        "\t402 = TagId\n"
        "\t403 = PhysicalType\n"
        "\t404 = LogicalType\n"
        "\t405 = Repeating\n"
        "\t406 = FieldLength\n"
        "\t407 = ParentRef\n"
        "\t408 = SignedField\n"
        "\t409 = VirtDecPoint\n"
        "\t410 = StringJust\n"
        "\t411 = StringPad\n"
        "\t412 = ByteAlign\n"
        "\t413 = FormatString\n"
        "\t414 = LeadSkipCount\n"
        "\t423 = TrailSkipCount\n"
        "\t415 = Id\n"
        "\t417 = LengthUnits \n"
        "\t418 = TypeComposition\n"
        "\t419 = DefaultValueIndex\n"
        "\n\n\n\nMessage 0: 101"
        "\n-------------------\n"
        "\tMessage row index: 1\n"
        "\tMessage row end  : 2\n"
        "\tMessage children count  : 2\n\n"
        "\n\n\tRow Content for Message 101\n"
        "\t--------------------------------\n\n"
        "\t401 415     402     403 404 405   406 407 408 409 410  411   412 413                            414 423 "
        "417 418 419\n"
        "\t--- ---     ---     --- --- ---   --- --- --- --- ---  ---   --- ---                            --- --- "
        "--- ---\n"
        "\t0   0       101     0   0   1       0  -1 0   0   N   0      1                                  0   0   "
        "0   4   -1  \n"
        "\t1   1001    102     8   2   1       4   0 0   0   L       \xc3\xa9  1   dd.MM                          0   0   "
        "0   0   -1  \n"
        "\t2   1002    103     1   4   3       2   0 0   0   N   0x40   1                                  0   0   "
        "0   0   -1  \n";
    EXPECT_EQ(dumpOf(d), expected);
}
