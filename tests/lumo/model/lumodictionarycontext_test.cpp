// The writer's dictionary context over a builder-made Lumo descriptor.
#include "lumodictionarycontext.h"

#include "dictbuilder.h"
#include "lumodictionaryinfo.h"
#include "vornmessages.h"
#include "writerfixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Two complex types whose member rows follow one another:
//   T1: m1 "E1" (tag "T"), m2 local (no element), m3 "E3" (tag "T" too)
//   T2: m4 "E4" (tag "Q")
//   Empty: no members. G: a global element tagged "G" outside every type.
struct ContextModel {
    // The builder stays alive beside the descriptor because the tests go on asking it for row
    // numbers and identifiers after the load.
    DictBuilder b{L"LUMO"};
    std::unique_ptr<CLumoDictionaryInfo> d;
    // Type and element handles are passed straight to the context as table rows, whereas m1 to m4
    // are member identifiers that row() has to turn into rows first.
    int32_t str, boolean, derived, list, uni, t1, t2, empty;
    int32_t e1, e3, e4, g, withDefault, listElement, unionElement, derivedElement;
    int32_t m1, m2, m3, m4;

    explicit ContextModel(int32_t version = 6)
    {
        b.version(version);
        // The zero is written as an int64_t because a bare 0 could also be taken for a null text
        // pointer, and the property setters accept both texts and numbers.
        b.messageSetProperty(L"Messaging Standard", int64_t{0});
        b.messageSetProperty(L"Default CCSID", 1208);
        b.messageSetProperty(L"Trim Fix Len String", int64_t{0});
        b.messageSetProperty(L"Tag Length", int64_t{0});
        str = b.simpleType(L"string", LT_STRING);
        boolean = b.simpleType(L"boolean", LT_BOOLEAN);
        derived = b.derivedType(L"flag", boolean);
        list = b.listType(L"strings", str);
        uni = b.unionType(L"either");
        t1 = b.complexType(L"T1", 5);
        t2 = b.complexType(L"T2", 5);
        empty = b.complexType(L"Empty", 5);
        e1 = b.element(L"E1", str);
        e3 = b.element(L"E3", str);
        e4 = b.element(L"E4", str);
        g = b.element(L"G", str);
        withDefault = b.element(L"D", str);
        listElement = b.element(L"L", list);
        unionElement = b.element(L"U", uni);
        derivedElement = b.element(L"F", derived);
        // Four members make four rows, three for T1 and then one for T2, which is why the error
        // test can use 4 as the first row past the end.
        m1 = b.member(t1, e1);
        m2 = b.localMember(t1, L"local", str, 'F');
        m3 = b.member(t1, e3);
        m4 = b.member(t2, e4);
        b.tagProperty(e1, L"Tag", L"T");
        b.tagProperty(e3, L"Tag", L"T");
        b.tagProperty(e4, L"Tag", L"Q");
        b.tagProperty(g, L"Tag", L"G");
        b.tagProperty(e1, L"Length", 4);
        // E3 carries no Length, so m3 counts as fixed length through this reference alone; E4 has
        // neither and serves as the opposite case.
        b.memberProperty(m3, L"Length Reference", m1);
        b.typeProperty(t1, L"Group Indicator", L"[");
        b.typeProperty(t1, L"Tag Data Separator", L"=");
        b.typeProperty(t1, L"Suppress Absent Element Delimiter", int64_t{0});
        b.typeProperty(t2, L"Suppress Absent Element Delimiter", int64_t{1});
        // The default is stored as a value of its own, and the element row holds just the index of
        // that value.
        b.tag(withDefault).defaultValueIndex = b.value(PWFData(W(L"dflt")));
        d.reset(new CLumoDictionaryInfo);
        b.loadInto(*d);
    }
    int32_t row(int32_t memberId) const { return b.memberIndex(memberId); }
};

// Returns the description of the VornException, or "no failure", which matches none of the
// expected prefixes, so a call that stops throwing fails its comparison. An exception of another
// type passes through and fails the test.
std::string failure(const std::function<void()>& call)
{
    try {
        call();
    } catch (const VornException& e) {
        return describe(e);
    }
    return "no failure";
}

// The returned pointer refers to one static string that the next call overwrites, so each result
// has to be used up before the next call, and two calls must not share an expression.
const unsigned short* units(const wchar_t* text)
{
    static VornWstring held;
    held = W(text);
    return held.c_str();
}

// An output of -1 counts as missing. The lookups fill such outputs from the identifiers, and an
// identifier of 0 finds nothing, so the first call leaves all three at -1.
TEST(LumoDictionaryContext, DictionaryIndexesFillOnlyWhatIsMissing)
{
    ContextModel m;
    CLumoDictionaryContext c(m.d.get());
    int tag = -1, member = -1, type = -1;
    c.GetDictionaryIndexes(0, 0, tag, member, type);
    EXPECT_EQ(tag, -1);
    EXPECT_EQ(member, -1);
    EXPECT_EQ(type, -1);

    // An element given by index keeps it and brings its type; the member
    // identifier then fills the member, and the element's type wins.
    tag = m.e4;
    // The identifier of E1 is passed as well, yet the tag stays at e4 because it no longer holds
    // -1.
    c.GetDictionaryIndexes(m.b.tagId(m.e1), m.m2, tag, member, type);
    EXPECT_EQ(tag, m.e4);
    EXPECT_EQ(member, m.row(m.m2));
    EXPECT_EQ(type, m.str);

    tag = -1, member = -1, type = -1;
    // With a member identifier alone, the member's row is filled and its type comes along with it.
    c.GetDictionaryIndexes(0, m.m4, tag, member, type);
    EXPECT_EQ(member, m.row(m.m4));
    EXPECT_EQ(type, m.str);
}

TEST(LumoDictionaryContext, DefaultValues)
{
    ContextModel m;
    CLumoDictionaryContext c(m.d.get());
    // A missing index, an element without a default and a context without a descriptor all answer
    // with an LT_NONE value instead of throwing.
    EXPECT_EQ(c.GetDefaultValue(-1).getDataLogicalType(), LT_NONE);
    EXPECT_EQ(c.GetDefaultValue(m.e1).getDataLogicalType(), LT_NONE);
    EXPECT_EQ(c.GetDefaultValue(m.withDefault), PWFData(W(L"dflt")));
    EXPECT_EQ(CLumoDictionaryContext().GetDefaultValue(m.withDefault).getDataLogicalType(), LT_NONE);
}

TEST(LumoDictionaryContext, MemberIteratorsAndTagSearches)
{
    ContextModel m;
    CLumoDictionaryContext c(m.d.get());
    CLumoDictionaryIterator none = c.GetDictionaryIterator(m.empty);
    EXPECT_EQ(none.getFirst(), -1);
    EXPECT_EQ(none.getCurrent(), -1);
    int found = 99;
    // A failed search has to leave its output alone, which the start value 99 makes visible.
    EXPECT_FALSE(none.FindTagName(units(L"T"), 1, found, -1));
    EXPECT_EQ(found, 99);

    CLumoDictionaryIterator t1 = c.GetDictionaryIterator(m.t1);
    EXPECT_EQ(t1.getFirst(), m.row(m.m1));
    // The last argument gives the row to search from; -1 stands for the type's first member.
    ASSERT_TRUE(t1.FindTagName(units(L"T"), 1, found, -1));
    EXPECT_EQ(found, m.row(m.m1));
    // From the local member on: the local member (no element) is passed,
    // the next "T" is the third member.
    ASSERT_TRUE(t1.FindTagName(units(L"T"), 1, found, m.row(m.m2)));
    EXPECT_EQ(found, m.row(m.m3));
    // "Q" belongs to the next type's rows: the search stops before them.
    EXPECT_FALSE(t1.FindTagName(units(L"Q"), 1, found, -1));
    // Compared over the given length only when the lengths are equal.
    EXPECT_FALSE(t1.FindTagName(units(L"TT"), 1, found, -1) && found != m.row(m.m1));
    EXPECT_FALSE(t1.FindTagName(units(L"TX"), 2, found, -1));

    int index = -5;
    EXPECT_FALSE(c.FindTagInDict(units(L""), 0, index));
    EXPECT_EQ(index, -5);
    // The result of FindField decides what index means: "Q" is not in T1 and yields the element
    // row e4, "T" yields a member row, and "Z" sets index to -1, unlike the failed FindTagInDict
    // above, which left -5 in place.
    EXPECT_EQ(c.FindField(units(L"Q"), 1, m.t1, index, -1), LUMO_FIELD_GLOBAL_ELEMENT);
    EXPECT_EQ(index, m.e4);
    EXPECT_EQ(c.FindField(units(L"T"), 1, m.t1, index, -1), LUMO_FIELD_MEMBER);
    EXPECT_EQ(index, m.row(m.m1));
    EXPECT_EQ(c.FindField(units(L"Z"), 1, m.t1, index, -1), LUMO_FIELD_NOT_FOUND);
    EXPECT_EQ(index, -1);
    int member = -1;
    EXPECT_TRUE(c.FindFieldUnderParent(units(L"Q"), 1, m.t2, member));
    EXPECT_EQ(member, m.row(m.m4));
}

TEST(LumoDictionaryContext, TypeAndElementQueries)
{
    ContextModel m;
    CLumoDictionaryContext c(m.d.get());
    EXPECT_EQ(c.GetTypeId(m.t2), m.b.typeId(m.t2));
    EXPECT_EQ(c.GetTypeComposition(m.t1), 5);
    EXPECT_EQ(c.GetBaseType(m.t1), -1);
    // GetBaseType answers with the logical type of the base, not with its table row, and with -1
    // for a type that has no base; GetBaseTypeId gives the base's identifier.
    EXPECT_EQ(c.GetBaseType(m.derived), LT_BOOLEAN);
    EXPECT_EQ(c.GetBaseTypeId(m.derived), m.b.typeId(m.boolean));
    EXPECT_TRUE(c.HasGroupIndicator(m.t1));
    EXPECT_FALSE(c.HasGroupIndicator(m.t2));
    EXPECT_TRUE(c.HasTagDataSeparator(m.t1));
    EXPECT_FALSE(c.GetDelimiterSuppression(m.t1));
    EXPECT_TRUE(c.GetDelimiterSuppression(m.t2));
    EXPECT_EQ(c.GetTagClassFromTagTable(m.e1), 'F');
    EXPECT_EQ(c.GetTagClassFromStructTable(m.row(m.m2)), 'F');

    EXPECT_TRUE(c.IsElementFixedLen(m.e1, -1));
    EXPECT_FALSE(c.IsElementFixedLen(m.e4, -1));
    EXPECT_TRUE(c.IsElementFixedLen(-1, m.row(m.m3)));
    EXPECT_FALSE(c.IsElementFixedLen(-1, -1));

    int tag = m.listElement;
    EXPECT_TRUE(c.IsItemListType(-1, tag));
    tag = -1;
    EXPECT_FALSE(c.IsItemListType(-1, tag));
    // The tag goes in and out: when it comes in as -1, the member's element is written to it. The
    // local member has no element, so it stays -1, while m4 leaves e4 behind.
    EXPECT_FALSE(c.IsItemListType(m.row(m.m2), tag));
    EXPECT_EQ(tag, -1);
    EXPECT_FALSE(c.IsItemListType(m.row(m.m4), tag));
    EXPECT_EQ(tag, m.e4);
    int type = m.list;
    EXPECT_TRUE(c.IsItemListType(type));
    EXPECT_TRUE(c.IsUnion(m.unionElement));
    EXPECT_FALSE(c.IsUnion(m.e1));
    EXPECT_FALSE(c.IsUnion(-1));
    EXPECT_EQ(U8(c.GetTraceTagName(m.e3)), "E3");
    EXPECT_EQ(U8(c.GetTraceTagName(-1)), "");
    EXPECT_EQ(U8(c.GetTraceTagName(1000)), "");
}

TEST(LumoDictionaryContext, OldDictionariesSuppressEveryAbsentDelimiter)
{
    // T1 stores 0 here just as in the version 6 model, where the answer is false, so the version
    // alone turns it to true.
    ContextModel m(3);
    CLumoDictionaryContext c(m.d.get());
    EXPECT_TRUE(c.GetDelimiterSuppression(m.t1));
}

TEST(LumoDictionaryContext, NegativeAndOutOfRangeIndexesAreNumberedErrors)
{
    ContextModel m;
    CLumoDictionaryContext c(m.d.get());
    // The description joins the message number and the inserted texts with bars, so the spaces
    // inside these literals count.
    const std::string type = " | Bad Dictionary Index | Index Type=  | Type Index | Index =  | -1";
    const std::string tag = " | Bad Dictionary Index | Index Type=  | Tag Index | Index =  | -1";
    struct Case {
        const char* name;
        std::function<void()> call;
        std::string expected;
    } cases[] = {
        {"content", [&] { c.GetTypeContent(-1); }, "0x40001538" + type},
        {"composition", [&] { c.GetTypeComposition(-1); }, "0x40001538" + type},
        {"type id", [&] { c.GetTypeId(-1); }, "0x40001538" + type},
        {"base type id", [&] { c.GetBaseTypeId(-1); }, "0x40001538" + type},
        {"base type", [&] { c.GetBaseType(-1); }, "0x40001538" + type},
        {"suppression", [&] { c.GetDelimiterSuppression(-1); }, "0x40001538" + type},
        {"group indicator", [&] { c.HasGroupIndicator(-1); }, "0x40001538" + type},
        {"tag data separator", [&] { c.HasTagDataSeparator(-1); }, "0x40001538" + type},
        {"struct tag class", [&] { c.GetTagClassFromStructTable(-1); }, "0x40001538" + type},
        {"tag class", [&] { c.GetTagClassFromTagTable(-1); }, "0x40001538" + tag},
        {"iterator", [&] { c.GetDictionaryIterator(-1); },
         "0xC000157E | RUR Internal Error | CheckedVector::error - vector index out of range. | 4294967295 | 8"},
        {"type past the end", [&] { c.GetTypeContent(8); },
         "0xC000157E | RUR Internal Error | CheckedVector::error - vector index out of range. | 8 | 8"},
        {"member row past the end", [&] { c.GetTagClassFromStructTable(4); }, "0xC000157E"},
    };
    for (const Case& k : cases) {
        const std::string got = failure(k.call);
        // Comparing just the prefix lets the last case name the message number alone. In the
        // vector errors the two numbers are the index and the table size: the model has 8 types,
        // so 8 is the first row past the end, and -1 appears as 4294967295 once it is unsigned.
        EXPECT_EQ(got.substr(0, k.expected.size()), k.expected) << k.name << ": " << got;
    }
}

}  // namespace
