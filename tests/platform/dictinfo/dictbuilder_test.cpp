// The dictionary builder's calls, each read back through a descriptor loaded
// from what it built; its checks of property names and handles; the XML
// layout.
#include "dictbuilder.h"
#include "wtext.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Keeps a missing string apart from an empty one in the comparisons.
std::string text(const unsigned short* p) { return p ? U8(VornWstring(p)) : "(null)"; }

// Views the bytes of a row as Row without any check, so Row must be the structure that table
// stores. The reference points into the table and is good as long as its descriptor lives.
template <class Row>
const Row& rawRow(const DictTableRefBase& ref, int32_t i)
{
    return *reinterpret_cast<const Row*>(ref.table()->row(i));
}

// The message thrown by a call, or "" when it does not throw.
std::string failure(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::logic_error& e) {
        // std::logic_error and the types derived from it become text. Any other exception passes
        // through and fails the test.
        return e.what();
    }
    return "";
}

// The XML layout as the XML descriptor loads it: table 0 holds 4-byte tag
// row indexes, the standard tables start at table 1.
class XmlLayoutDescriptor : public StdDictionaryInfo {
public:
    // One table more than the standard set, with the standard tables shifted up by one.
    XmlLayoutDescriptor() : StdDictionaryInfo(STD_TABLE_COUNT + 1, 1) {}
    unsigned int CreateTable(int table, unsigned int entrySize, int count) override
    {
        // Tables from 1 on keep the standard handling. Table 0 bypasses it through the base class,
        // with 4-byte entries, and the returned 4 tells the caller the entry size in use.
        if (table != 0) return StdDictionaryInfo::CreateTable(table, entrySize, count);
        DictionaryInfo::CreateTable(0, 4, count);
        return 4;
    }
    std::vector<int32_t> nameIndex() const
    {
        std::vector<int32_t> rows;
        const DictTable* t = getTable(0);
        for (int32_t i = 0; i < t->count(); ++i) {
            int32_t v;
            // Copied byte by byte, so the row need not be aligned for an int32_t. The 4 matches
            // the entry size given in CreateTable.
            std::memcpy(&v, t->row(i), 4);
            rows.push_back(v);
        }
        return rows;
    }
};

}  // namespace

// The handles returned for types, elements, namespaces and values serve directly as row numbers in
// the loaded tables.
TEST(DictBuilderTest, TypesAndElementsReadBack)
{
    DictBuilder b;
    int32_t ns = b.addNamespace(L"urn:a");
    int32_t str = b.simpleType(L"string", LT_STRING);
    int32_t seq = b.complexType(L"Seq");
    int32_t choice = b.complexType(L"Choice", Composition::Choice, ContentKind::Open);
    int32_t holder = b.messageType(L"Holder");
    int32_t plain = b.element(L"Plain", str);
    int32_t complex = b.element(L"Complex", seq);
    int32_t item = b.namespacedElement(ns, L"Item", str);
    int32_t msg = b.message(L"Msg", seq);
    b.nillable(plain).attribute(plain).elementNamespace(complex, ns);
    // The later call wins: the row must come back with nillable 0.
    b.nillable(item).nillable(item, false);
    int32_t textDefault = b.defaultValue(plain, PWFData(W(L"dflt"), LT_STRING));
    int32_t numberDefault = b.defaultValue(item, PWFData(int64_t{-42}, false));
    StdDictionaryInfo d;
    b.loadInto(d);

    struct Type {
        int32_t index, composition, content;
    };
    // The first two fields of complexType default to 5 and 1. A choice with open content gives 2
    // and 2, a message type 7 and 1, and a simple type leaves both at 0.
    for (const Type& t : {Type{seq, 5, 1}, Type{choice, 2, 2}, Type{holder, 7, 1}, Type{str, 0, 0}}) {
        EXPECT_EQ(d.iTypeTableDefs.getRow(t.index).composition, t.composition) << t.index;
        EXPECT_EQ(d.iTypeTableDefs.getRow(t.index).content, t.content) << t.index;
    }
    const SMD_TAG_DEFINITION& p = d.iTagTableDefs.getRow(plain);
    // The class follows from the declaration: 'F' for an element of a simple type, 'S' for one of
    // a complex type, 'M' for a message, even though the message has the same type as the 'S'
    // element.
    EXPECT_EQ(p.tagClass, 'F');
    EXPECT_EQ(p.nillable, 1);
    EXPECT_EQ(p.attribute, 1);
    EXPECT_EQ(p.namespaceIndex, -1);
    EXPECT_EQ(p.defaultValueIndex, textDefault);
    EXPECT_EQ(text(d.iValueDefs.getData(p.defaultValueIndex).getStringValue()), "dflt");
    EXPECT_EQ(d.iTagTableDefs.getRow(complex).tagClass, 'S');
    EXPECT_EQ(d.iTagTableDefs.getRow(complex).namespaceIndex, ns);
    const SMD_TAG_DEFINITION& i = d.iTagTableDefs.getRow(item);
    // A namespaced element stores its namespace in two ways, in front of the name with "^" between
    // them and as an index.
    EXPECT_EQ(text(i.name), "urn:a^Item");
    EXPECT_EQ(i.namespaceIndex, ns);
    EXPECT_EQ(i.nillable, 0);
    EXPECT_EQ(i.attribute, 0);
    EXPECT_EQ(i.defaultValueIndex, numberDefault);
    EXPECT_EQ(d.iValueDefs.getData(numberDefault).getInt64Value(), -42);
    EXPECT_EQ(d.iTagTableDefs.getRow(msg).tagClass, 'M');
    // -1 marks an element without a default value, just as it marks one without a namespace.
    EXPECT_EQ(d.iTagTableDefs.getRow(msg).defaultValueIndex, -1);
    ASSERT_EQ(d.iMessageDefs.getRowCount(), 1);
    // A message has a row in the message table besides its element row. The two are tied by the
    // identifier, not by the row number.
    EXPECT_EQ(d.iMessageDefs.getRow(b.messageIndex(msg)).messageId, b.tagId(msg));
    // An element that is not a message has no row in the message table, and -1 says so.
    EXPECT_EQ(b.messageIndex(plain), -1);
    EXPECT_EQ(DictBuilder::qualifiedName(L"urn:x", L"Local"), L"urn:x^Local");
}

// A set is a first row and a count in the shared value table, so its values must lie next to each
// other there.
TEST(DictBuilderTest, ValueSetsAndTablesSevenAndEight)
{
    DictBuilder b;
    int32_t first = b.value(PWFData(int64_t{1}, false));
    int32_t colours = b.valueSet({PWFData(W(L"red"), LT_STRING), PWFData(W(L"green"), LT_STRING)});
    int32_t none = b.valueSet({});
    int32_t numbers = b.valueSet({PWFData(int64_t{7}, false)});
    SMD_PATH_BASED_DEFINITION path{};
    // Ten different numbers, so a row cut short or shifted shows up: field 9 must come back as
    // 109.
    for (int k = 0; k < 10; ++k) path.reserved[k] = 100 + k;
    int32_t p0 = b.pathBased(path);
    int32_t i0 = b.int32Row(-5);
    int32_t i1 = b.int32Row(INT32_MAX);
    StdDictionaryInfo d;
    b.loadInto(d);

    ASSERT_EQ(d.iValueSetDefs.getRowCount(), 3);
    auto set = [&](int32_t s) { return rawRow<SMD_VALUE_SET_DEFINITION>(d.iValueSetDefs, s); };
    EXPECT_EQ(set(colours).firstValueIndex, first + 1);
    EXPECT_EQ(set(colours).valueCount, 2);
    EXPECT_EQ(text(d.iValueDefs.getData(set(colours).firstValueIndex + 1).getStringValue()), "green");
    // An empty set takes no rows but still records the next free one. The numbers set starts at
    // that same row, first + 3, and just the count of 0 tells the two apart. The total is 1 + 2 +
    // 0 + 1 = 4 rows.
    EXPECT_EQ(set(none).firstValueIndex, first + 3);
    EXPECT_EQ(set(none).valueCount, 0);
    EXPECT_EQ(set(numbers).firstValueIndex, first + 3);
    EXPECT_EQ(d.iValueDefs.getData(set(numbers).firstValueIndex).getInt64Value(), 7);
    EXPECT_EQ(d.iValueDefs.getRowCount(), 4);

    ASSERT_EQ(d.iPathBasedDefs.getRowCount(), 1);
    EXPECT_EQ(rawRow<SMD_PATH_BASED_DEFINITION>(d.iPathBasedDefs, p0).reserved[9], 109);
    ASSERT_EQ(d.iInt32Defs.getRowCount(), 2);
    EXPECT_EQ(rawRow<PWFInt32>(d.iInt32Defs, i0).value, -5);
    EXPECT_EQ(rawRow<PWFInt32>(d.iInt32Defs, i1).value, INT32_MAX);
}

TEST(DictBuilderTest, UnsignedIntegersKeepTheirNumberOrAreRefused)
{
    // A value row holds 64 signed bits: an unsigned integer within them
    // loads back as its number, one past 2^63 - 1 is refused rather than
    // stored as another number (2^63 - 1 or -1).
    DictBuilder b;
    int32_t str = b.simpleType(L"string", LT_STRING);
    int32_t e = b.element(L"E", str);
    struct Kept {
        PWFData value;
        long long number;
    };
    // The second argument marks the 64 bits as unsigned. The first two values fit the signed
    // range; the third is an ordinary negative number, which must not be caught by the check.
    const Kept kept[] = {
        {PWFData(5LL, true), 5},
        {PWFData(static_cast<long long>(INT64_MAX), true), INT64_MAX},
        {PWFData(-5LL), -5},
    };
    std::vector<int32_t> rows;
    for (const Kept& k : kept) rows.push_back(b.value(k.value));
    struct Refused {
        std::function<void()> call;
        const char* message;
    };
    // The same bits read as unsigned: INT64_MIN is 2^63 and -1 is 2^64 - 1, the numbers the
    // messages must show. In the set, a 7 that would fit comes before the bad value, so the check
    // must be done before any row is added.
    const Refused refused[] = {
        {[&] { b.value(PWFData(static_cast<long long>(INT64_MIN), true)); },
         "DictBuilder: the unsigned integer 9223372036854775808 does not fit a value row's signed 64 bits"},
        {[&] { b.defaultValue(e, PWFData(-1LL, true)); },
         "DictBuilder: the unsigned integer 18446744073709551615 does not fit a value row's signed 64 bits"},
        {[&] { b.valueSet({PWFData(7LL), PWFData(-1LL, true)}); },
         "DictBuilder: the unsigned integer 18446744073709551615 does not fit a value row's signed 64 bits"},
    };
    for (const Refused& r : refused) EXPECT_EQ(failure(r.call), r.message);
    StdDictionaryInfo d;
    b.loadInto(d);

    // Nothing of the refused calls was kept: no row, no default, no set.
    ASSERT_EQ(d.iValueDefs.getRowCount(), 3);
    for (size_t i = 0; i < rows.size(); ++i) {
        const PWFData got = d.iValueDefs.getData(rows[i]);
        EXPECT_EQ(got.getDataLogicalType(), LT_INTEGER) << i;
        EXPECT_EQ(got.getInt64Value(), kept[i].number) << i;
        EXPECT_EQ(got, kept[i].value) << i;
    }
    EXPECT_EQ(d.iTagTableDefs.getRow(e).defaultValueIndex, -1);
    EXPECT_EQ(d.iValueSetDefs.getRowCount(), 0);
}

// A member's handle comes from the order of declaration, its row from its type. memberIndex
// translates between them, and rows can change while members are still being added.
TEST(DictBuilderTest, MembersAreLaidOutTypeByTypeWithStableHandles)
{
    DictBuilder b;
    // Shifts the identifiers: the first type becomes 5001, the first element 5101 and the first
    // member 6001. It has to come before any declaration.
    b.identifierOffset(5000);
    int32_t str = b.simpleType(L"string", LT_STRING);
    int32_t a = b.complexType(L"A");
    int32_t z = b.complexType(L"Z");
    int32_t e = b.element(L"E", str);
    // Declared interleaved: Z's member first, then A's, then Z's again.
    int32_t z0 = b.member(z, e);
    int32_t a0 = b.member(a, e, 0, Occurs::Unbounded);
    int32_t z1 = b.localMember(z, L"Local", str, TagClass::SimpleElement);
    // The properties are given by handle, before the final rows are known.
    b.memberProperty(z0, L"Length", 10).memberProperty(a0, L"Length", 20).memberProperty(z1, L"Length", 30);
    EXPECT_EQ(b.typeId(str), 5001);
    EXPECT_EQ(b.tagId(e), 5101);
    EXPECT_EQ(std::vector<int32_t>({z0, a0, z1}), std::vector<int32_t>({6001, 6002, 6003}));
    // A was declared before Z, so its member takes row 0 although Z's first member is older. Z's
    // two members follow in rows 1 and 2.
    EXPECT_EQ(std::vector<int32_t>({b.memberIndex(a0), b.memberIndex(z0), b.memberIndex(z1)}),
              std::vector<int32_t>({0, 1, 2}));
    // 6004 is the next handle, not given out yet, and 1001 would be the first one without the
    // offset. Both give -1 rather than an exception.
    EXPECT_EQ(b.memberIndex(6004), -1);
    EXPECT_EQ(b.memberIndex(1001), -1);
    StdDictionaryInfo d;
    b.loadInto(d);

    // Property columns are found by format and name. No format was passed to the builder, and the
    // column is found under "WF".
    StringTable* length =
        d.iStructTableDefs.table()->group().FindTable(W(L"WF").c_str(), W(L"Length").c_str());
    ASSERT_NE(length, nullptr);
    for (int32_t id : {z0, a0, z1}) {
        const int32_t row = b.memberIndex(id);
        EXPECT_EQ(d.getStructDefIndexFromMbrID(id), row);
        EXPECT_EQ(d.iStructTableDefs.getRow(row).memberId, id);
        // The values must have followed their members into the new order: rows 0, 1 and 2 hold 20,
        // 10 and 30.
        EXPECT_EQ(length->GetIntValue(row), id == z0 ? 10 : id == a0 ? 20 : 30);
    }
    // An unbounded maximum is stored as -1.
    EXPECT_EQ(d.iStructTableDefs.getRow(b.memberIndex(a0)).maxOccurs, -1);
    EXPECT_EQ(d.iTypeTableDefs.getRow(a).firstMemberIndex, 0);
    EXPECT_EQ(d.iTypeTableDefs.getRow(z).firstMemberIndex, 1);
    // A type without members has -1 here, since 0 would point to A's first member.
    EXPECT_EQ(d.iTypeTableDefs.getRow(str).firstMemberIndex, -1);
    // A member added later moves the rows after it; the handles stay.
    int32_t a1 = b.member(a, e);
    // The new member goes directly behind A's first one, which moves Z's first member from row 1
    // to row 2.
    EXPECT_EQ(b.memberIndex(a1), 1);
    EXPECT_EQ(b.memberIndex(z0), 2);
    EXPECT_EQ(b.memberRow(z1).kind, 'F');
}

TEST(DictBuilderTest, RefusesHandlesThatNameNothing)
{
    DictBuilder b;
    int32_t str = b.simpleType(L"string", LT_STRING);
    int32_t e = b.element(L"E", str);
    int32_t body = b.complexType(L"Body");
    // The first member handle without an offset is 1001, so m + 1 below is the 1002 named in the
    // message.
    int32_t m = b.member(body, e);
    struct Case {
        std::function<void()> call;
        const char* message;
    };
    // Type, element and namespace handles count from 0, and no namespace is declared, so even 0 is
    // refused. Each message gives the kind of handle and the number passed in.
    const Case cases[] = {
        {[&] { b.element(L"X", 9); }, "DictBuilder: no type 9"},
        {[&] { b.member(body, 5); }, "DictBuilder: no element 5"},
        {[&] { b.member(-1, e); }, "DictBuilder: no type -1"},
        {[&] { b.tagProperty(3, L"Tag", L"x"); }, "DictBuilder: no element 3"},
        {[&] { b.typeProperty(7, L"Tag", 1); }, "DictBuilder: no type 7"},
        {[&] { b.memberProperty(m + 1, L"Tag", L"x"); }, "DictBuilder: no member 1002"},
        {[&] { b.memberRow(77); }, "DictBuilder: no member 77"},
        {[&] { b.elementNamespace(e, 0); }, "DictBuilder: no namespace 0"},
        {[&] { b.namespacedElement(0, L"N", str); }, "DictBuilder: no namespace 0"},
        {[&] { b.namespaceProperty(0, L"Preferred Prefix", L"p"); }, "DictBuilder: no namespace 0"},
        {[&] { b.defaultValue(4, PWFData(int64_t{1}, false)); }, "DictBuilder: no element 4"},
        {[&] { b.identifierOffset(10); }, "DictBuilder: the identifier offset is set before the first declaration"},
        {[&] { b.uncheckedProperty(STD_SMD_TAG_DEFINITION, -1, L"X", L"x"); }, "DictBuilder: no row -1"},
    };
    for (const Case& c : cases) EXPECT_EQ(failure(c.call), c.message);
    // Nothing of the refused calls was kept.
    StdDictionaryInfo d;
    b.loadInto(d);
    // The elements "X" and "N" were refused before a row was made for them, so "E" is alone.
    EXPECT_EQ(d.iTagTableDefs.getRowCount(), 1);
    // The handle is checked before the default value is stored. Otherwise a value row that nothing
    // refers to would be left here.
    EXPECT_EQ(d.iValueDefs.getRowCount(), 0);
    EXPECT_TRUE(d.iTagTableDefs.table()->group().tables().size() == 1);  // its text column only
}

TEST(DictBuilderTest, ChecksPropertyNamesOfFormatsThatHaveAList)
{
    DictPropertyNames names;
    // Names are listed for a table, not for a format. The format is chosen when the list is handed
    // to a builder.
    names.add(STD_SMD_TAG_DEFINITION, {L"Tag", L"Length"}).add(STD_SMD_NAMESPACE_DEFINITION, L"Preferred Prefix");
    // Names must match exactly, in case and in trailing blanks, and count just for the table they
    // were added to.
    EXPECT_TRUE(names.knows(STD_SMD_TAG_DEFINITION, W(L"Length")));
    EXPECT_FALSE(names.knows(STD_SMD_TAG_DEFINITION, W(L"length")));
    EXPECT_FALSE(names.knows(STD_SMD_TYPE_DEFINITION, W(L"Tag")));
    EXPECT_FALSE(names.knows(STD_SMD_TAG_DEFINITION, W(L"Tag ")));

    // "F1" is both the format these names apply to and the one used by property calls that name no
    // format.
    DictBuilder b(L"F1", names);
    int32_t e = b.element(L"E", b.simpleType(L"s", LT_STRING));
    int32_t ns = b.addNamespace(L"urn:a");
    b.tagProperty(e, L"Tag", L"T").namespaceProperty(ns, L"Preferred Prefix", L"a");
    b.tagProperty(e, L"Anything", L"x", L"F2");  // F2 has no list
    // This path skips the list, so a name outside it still gets its column.
    b.uncheckedProperty(STD_SMD_TAG_DEFINITION, e, L"Unknown", L"u");
    EXPECT_EQ(failure([&] { b.tagProperty(e, L"Lenght", 3); }),
              "DictBuilder: \"Lenght\" is not a property of the element table of format \"F1\"");
    EXPECT_EQ(failure([&] { b.namespaceProperty(ns, L"Prefix", L"a"); }),
              "DictBuilder: \"Prefix\" is not a property of the namespace table of format \"F1\"");
    // A list given later checks what is already there.
    EXPECT_EQ(failure([&] { b.propertyNames(names, L"F2"); }),
              "DictBuilder: \"Anything\" is not a property of the element table of format \"F2\"");
    // The list refused above must not stay in force, since this one names "Anything" alone. From
    // here on "Tag" is refused for F2 although F1 allows it.
    DictPropertyNames f2;
    f2.add(STD_SMD_TAG_DEFINITION, L"Anything");
    b.propertyNames(f2, L"F2");
    EXPECT_EQ(failure([&] { b.tagProperty(e, L"Tag", L"x", L"F2"); }),
              "DictBuilder: \"Tag\" is not a property of the element table of format \"F2\"");

    StdDictionaryInfo d;
    b.loadInto(d);
    const StringTableGroup& columns = d.iTagTableDefs.table()->group();
    // The element handle doubles as the row number in the property column.
    EXPECT_EQ(text(columns.FindTable(W(L"F1").c_str(), W(L"Tag").c_str())->GetValue(e)), "T");
    EXPECT_EQ(text(columns.FindTable(W(L"F2").c_str(), W(L"Anything").c_str())->GetValue(e)), "x");
    EXPECT_EQ(text(columns.FindTable(W(L"F1").c_str(), W(L"Unknown").c_str())->GetValue(e)), "u");
    EXPECT_EQ(columns.FindTable(nullptr, W(L"Lenght").c_str()), nullptr);
    const StringTable* prefix =
        d.iNamespaceDefs.table()->group().FindTable(W(L"F1").c_str(), W(L"Preferred Prefix").c_str());
    ASSERT_NE(prefix, nullptr);
    EXPECT_EQ(text(prefix->GetValue(ns)), "a");
}

TEST(DictBuilderTest, XmlLayoutCarriesTheNameIndexAheadOfTheStandardTables)
{
    DictBuilder b(L"XML1");
    b.xmlTables().version(6).namespaceFlag(1);
    // Declared in reverse alphabetical order, so an index sorted by namespace number instead of
    // namespace text would come out differently.
    int32_t nsB = b.addNamespace(L"urn:b");
    int32_t nsA = b.addNamespace(L"urn:a");
    int32_t str = b.simpleType(L"string", LT_STRING);
    struct Row {
        int32_t tag;
        const wchar_t* xmlName;  // null: no value
    };
    // A braced list is evaluated from left to right, so a row's position here is also its number
    // in the element table. The expected index further down relies on that.
    const std::vector<Row> rows = {
        {b.element(L"Zed", str), L"Zed"},
        {b.namespacedElement(nsB, L"Item", str), L"Item"},
        {b.namespacedElement(nsA, L"Item", str), L"Item"},
        {b.element(L"Alpha", str), L"Alpha"},
        {b.element(L"Dup", str), L"Zed"},              // same key as row 0: only row 0 is listed
        {b.element(L"NoName", str), nullptr},          // no XML name
        {b.element(L"Empty", str), L""},               // an empty XML name
        {b.element(L"Late", str), L"B"},               // replaced below
        {b.element(L"Wide", str), L"\xFF21"},          // units compare unsigned
        {b.element(L"urn:a^Unlinked", str), L"Unlinked"},  // the name alone does not link the namespace
    };
    for (const Row& r : rows)
        if (r.xmlName) b.tagProperty(r.tag, L"XML Name", r.xmlName);
    b.tagProperty(rows[7].tag, L"XML Name", L"Alpha2");
    // Row 5 has a name in XML2 alone. The name index follows the builder's own format, XML1, so
    // the row must stay out of it.
    b.tagProperty(rows[5].tag, L"XML Name", L"Other", L"XML2");  // another format's column
    b.namespaceProperty(nsA, L"Preferred Prefix", L"a");
    XmlLayoutDescriptor d;
    b.loadInto(d);

    // Keys: "Alpha", "Alpha2", "Unlinked", "Zed", "urn:aItem", "urn:bItem", "\xFF21".
    EXPECT_EQ(d.nameIndex(), std::vector<int32_t>({3, 7, 9, 0, 2, 1, 8}));
    // The 14 standard tables and the name index in front of them.
    ASSERT_EQ(d.getTableCount(), 15);
    // The typed access must have moved along with the tables: the element table is found one place
    // further on than in a standard dictionary.
    EXPECT_EQ(d.iTagTableDefs.table(), d.getTable(1 + STD_SMD_TAG_DEFINITION));
    ASSERT_EQ(d.iTagTableDefs.getRowCount(), 10);
    EXPECT_EQ(text(d.iTagTableDefs.getRow(1).name), "urn:b^Item");
    EXPECT_EQ(d.iTagTableDefs.getRow(1).namespaceIndex, nsB);
    EXPECT_EQ(d.iTagTableDefs.getRow(2).namespaceIndex, nsA);
    EXPECT_EQ(d.iTagTableDefs.getRow(9).namespaceIndex, -1);
    EXPECT_EQ(text(d.iNamespaceDefs.getRow(nsA).text), "urn:a");
    EXPECT_EQ(d.getDictionaryVersion(), 6);
    EXPECT_EQ(d.iMsgSetDefs.getRow(0).namespaceFlag, 1);
    const StringTable* prefix =
        d.getTable(1 + STD_SMD_NAMESPACE_DEFINITION)->group().FindTable(W(L"XML1").c_str(), W(L"Preferred Prefix").c_str());
    ASSERT_NE(prefix, nullptr);
    EXPECT_EQ(text(prefix->GetValue(nsA)), "a");
    // The column exists because nsA has a prefix, but a row without a value gives null, not an
    // empty string.
    EXPECT_EQ(prefix->GetValue(nsB), nullptr);

    // The same declarations without the XML layout load as a standard
    // dictionary.
    b.xmlTables(false);
    StdDictionaryInfo s;
    b.loadInto(s);
    EXPECT_EQ(s.getTableCount(), 14);
    EXPECT_EQ(s.iTagTableDefs.getRowCount(), 10);
}
