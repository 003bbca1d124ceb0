/*
 * Builds small dictionaries row by row, loads them into a CLumoDictionaryInfo and checks what
 * loading derives from the raw property columns: typed records, pattern and service-string
 * numbers, member links, and the searches that run over them. A test sets its properties first and
 * loads last, since the load fills the tables and can succeed once per descriptor. Element and
 * type handles from the builder serve directly as table rows, while member handles are identifiers
 * that pass through memberIndex. Later tests drive the level walks over the loaded links, and
 * several cover dictionaries or names that must be refused.
 */
#include "lumodictionaryinfo.h"

#include "lumodictbuilder.h"
#include "lumosearchwalk.h"
#include "lumotagwalk.h"
#include "quilldictbuilder.h"
#include "vornexception.h"
#include "vornmessages.h"
#include "vornthreadcontext.h"
#include "wtext.h"
#include "xmldictbuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// A Lumo dictionary with the four message-set columns every one carries.
DictBuilder lumoBuilder(int64_t messagingStandard = 0)
{
    DictBuilder b = lumoDictBuilder(L"TDS1", messagingStandard);
    b.messageSet(L"SET1");
    // Tests further down read this 2 and the tag length 3 back from the loaded message set, so
    // changing either value here changes what they must expect.
    b.messageSetProperty(L"Trim Fix Len String", 2);
    b.messageSetProperty(L"Tag Length", 3);
    return b;
}

// Loading through the builder also builds the derived tables, so a caller gets a finished
// descriptor, which it owns, and must not run postProcessDictionary on it again.
std::unique_ptr<CLumoDictionaryInfo> load(const DictBuilder& b)
{
    std::unique_ptr<CLumoDictionaryInfo> d(new CLumoDictionaryInfo);
    b.loadInto(*d);
    return d;
}

// A null pointer prints as "(null)", which keeps a getter that returns null distinguishable from
// one that returns an empty text.
std::string text(const unsigned short* p) { return p ? U8(VornWstring(p)) : std::string("(null)"); }

// Prints each unit outside the printable ASCII range as a backslash and its decimal number, so
// that control units can be compared in plain literals: carriage return and line feed come out as
// \13\10.
std::string units(const VornWstring& s)
{
    std::string out;
    for (unsigned int i = 0; i < s.length(); ++i) {
        unsigned short u = s.c_str()[i];
        if (u >= 0x20 && u < 0x7F)
            out += static_cast<char>(u);
        else
            out += "\\" + std::to_string(u);
    }
    return out;
}

// The reference points into the descriptor's own table, so it is valid no longer than the
// descriptor; the pattern test relies on this when it compares addresses.
const prf_LUMO_TAG_DEFINITION& tagRow(const CLumoDictionaryInfo& d, int i)
{
    return d.getLumoTagDefinitions().get(static_cast<unsigned int>(i));
}
// Takes a member identifier, not a row, and lets the builder that made the dictionary translate
// it; passing a row here would look up the wrong member.
const prf_LUMO_TYPEMEMBER_DEFINITION& memberRow(const CLumoDictionaryInfo& d, const DictBuilder& b, int32_t id)
{
    return d.getLumoTypeMemberDefinitions().get(static_cast<unsigned int>(b.memberIndex(id)));
}

}  // namespace

TEST(CLumoDictionaryInfoTest, BindsColumnsOfItsOwnWireFormatOnly)
{
    DictBuilder b = lumoBuilder();
    int32_t str = b.simpleType(L"string", LT_STRING);
    int32_t body = b.complexType(L"Body");
    int32_t e0 = b.element(L"E0", str);
    int32_t m0 = b.member(body, e0);
    // The same property is stored twice for E0, first under another wire format. Binding has to go
    // by format as well as by name, or the record would show OTHERTAG instead of ETAG.
    b.tagProperty(e0, L"Tag", L"OTHERTAG", L"OTHER");
    b.tagProperty(e0, L"Tag", L"ETAG");
    // Length exists under the other format alone, so the Length column of this descriptor must
    // stay unbound.
    b.tagProperty(e0, L"Length", 7, L"OTHER");
    b.memberProperty(m0, L"Tag", L"MTAG");
    // Tag is no message-set property, and the checked setter would refuse it, so the unchecked one
    // is used to put a known name on the wrong table. The load has to pass over it, as it does
    // over the unknown name below.
    b.uncheckedProperty(STD_MSGSET_DEFINITION, 0, L"Tag", L"SETTAG");
    b.messageSetProperty(L"Century Window", 10, L"OTHER");
    b.uncheckedProperty(STD_SMD_TAG_DEFINITION, e0, L"Unknown Property", L"x");
    std::unique_ptr<CLumoDictionaryInfo> d = load(b);

    EXPECT_EQ(U8(tagRow(*d, e0).tag), "ETAG");
    EXPECT_TRUE(d->getTagDefs().column(CLumoDictionaryInfo::LumoTagDefs::LENGTH).isNull());
    EXPECT_EQ(U8(memberRow(*d, b, m0).tag), "MTAG");
    // The window of 10 belongs to the other format, so the default of 53 shows through.
    EXPECT_EQ(d->getMsgSetDefs().GetCenturyWindow(), 53);
    EXPECT_EQ(d->getMsgSetDefs().GetCodePage(), 1208);
    EXPECT_EQ(d->getMsgSetDefs().GetTrimLenString(), 2);
    EXPECT_EQ(d->getLumoMsgSetDefinition().tagLength, 3);
    // Both text fields of the record receive the name of the message set.
    EXPECT_EQ(U8(d->getLumoMsgSetDefinition().messageSetText1), "SET1");
    EXPECT_EQ(U8(d->getLumoMsgSetDefinition().messageSetText2), "SET1");
}

TEST(CLumoDictionaryInfoTest, BindsEveryPropertyNameToItsField)
{
    typedef CLumoDictionaryInfo D;
    // The order within each list matters as much as the names: entry k has to be the property of
    // the column enumerator with value k, because the loops at the end cast the position to the
    // enumerator.
    const std::vector<const wchar_t*> msgSet = {
        L"Lumo Wire Format Identifier", L"Messaging Standard", L"Default CCSID", L"Trim Fix Len String",
        L"Group Indicator", L"Group Terminator", L"Tag Data Separator", L"Tag Length", L"Decimal Point",
        L"Escape Character", L"Reserved Chars", L"Boolean True Representation", L"Boolean False Representation",
        L"Boolean Null Representation", L"Default DateTime Format", L"Default Time Zone ID", L"Century Window",
        L"First Day of Week", L"First Week of Year", L"Allow Lenient Datetimes", L"Strict Numeric Checking",
        L"Preserve UTC Format"};
    const std::vector<const wchar_t*> tags = {
        L"Message Key", L"Tag", L"Length", L"Justification", L"Padding Character", L"Interpret Element Value",
        L"Virtual Decimal Point", L"Precision", L"Format", L"Sign Orientation", L"Positive Sign", L"Negative Sign",
        L"Encoding Null", L"Encoding Null Value", L"Data Pattern", L"Physical Type"};
    const std::vector<const wchar_t*> types = {
        L"Group Indicator", L"Group Terminator", L"Tag Data Separator", L"Tag Length", L"Data Element Separation",
        L"Length Of Encoded Length", L"Extra Chars In Encoded Length", L"Delimiter",
        L"Suppress Absent Element Delimiter", L"Observe Element Length"};
    const std::vector<const wchar_t*> members = {
        L"Repeating Element Delimiter", L"Length Reference", L"Tag", L"Length", L"Justification",
        L"Padding Character", L"Interpret Element Value", L"Virtual Decimal Point", L"Precision", L"Format",
        L"Sign Orientation", L"Positive Sign", L"Negative Sign", L"Data Pattern", L"Physical Type"};
    // The test support's name list, which the builder checks names against,
    // is the binders' list.
    auto listed = [](int32_t table) {
        // The names are turned into UTF-8 strings on both sides so that a mismatch prints readable
        // text.
        std::vector<std::string> out;
        for (const VornWstring& n : lumoPropertyNames().list(table)) out.push_back(U8(n));
        return out;
    };
    auto expected = [](const std::vector<const wchar_t*>& names) {
        std::vector<std::string> out;
        for (const wchar_t* n : names) out.push_back(U8(W(n)));
        return out;
    };
    EXPECT_EQ(listed(STD_MSGSET_DEFINITION), expected(msgSet));
    EXPECT_EQ(listed(STD_SMD_TAG_DEFINITION), expected(tags));
    EXPECT_EQ(listed(STD_SMD_TYPE_DEFINITION), expected(types));
    EXPECT_EQ(listed(STD_SMD_STRUCTURE_ELEMENT_DEFINITION), expected(members));
    // These stop the test when a column has been added to an enumeration but not to its list.
    // Without them the loops below would leave the new column unchecked, or cast a position beyond
    // the last column.
    ASSERT_EQ(msgSet.size(), size_t{D::LumoMsgSetDefs::COLUMN_COUNT});
    ASSERT_EQ(tags.size(), size_t{D::LumoTagDefs::COLUMN_COUNT});
    ASSERT_EQ(types.size(), size_t{D::LumoTypeDefs::COLUMN_COUNT});
    ASSERT_EQ(members.size(), size_t{D::LumoStructDefs::COLUMN_COUNT});

    DictBuilder b(L"TDS1", lumoPropertyNames());
    b.messageSet(L"SET1");
    int32_t str = b.simpleType(L"string", LT_STRING);
    // One type, one element and one member, so that the type, element and member tables each have
    // a row.
    b.member(b.complexType(L"Body"), b.element(L"E", str));
    // The columns are declared without values and all as strings, numeric ones included, since
    // binding is expected to go by name.
    for (const wchar_t* n : msgSet) b.column(STD_MSGSET_DEFINITION, n, LT_STRING);
    for (const wchar_t* n : tags) b.column(STD_SMD_TAG_DEFINITION, n, LT_STRING);
    for (const wchar_t* n : types) b.column(STD_SMD_TYPE_DEFINITION, n, LT_STRING);
    for (const wchar_t* n : members) b.column(STD_SMD_STRUCTURE_ELEMENT_DEFINITION, n, LT_STRING);
    std::unique_ptr<CLumoDictionaryInfo> d = load(b);

    // An unbound column gives "(unbound)" instead of being asked for its name, so a missing
    // binding shows up as a failed comparison that names the property.
    auto name = [](const StringTableRef& c) { return c.isNull() ? std::string("(unbound)") : U8(c.GetPropertyName()); };
    for (size_t k = 0; k < msgSet.size(); ++k)
        EXPECT_EQ(name(d->getMsgSetDefs().column(static_cast<D::LumoMsgSetDefs::Column>(k))), U8(W(msgSet[k])));
    for (size_t k = 0; k < tags.size(); ++k)
        EXPECT_EQ(name(d->getTagDefs().column(static_cast<D::LumoTagDefs::Column>(k))), U8(W(tags[k])));
    for (size_t k = 0; k < types.size(); ++k)
        EXPECT_EQ(name(d->getTypeDefs().column(static_cast<D::LumoTypeDefs::Column>(k))), U8(W(types[k])));
    for (size_t k = 0; k < members.size(); ++k)
        EXPECT_EQ(name(d->getStructDefs().column(static_cast<D::LumoStructDefs::Column>(k))), U8(W(members[k])));
}

TEST(CLumoDictionaryInfoTest, MessageSetDefaultsWhenColumnsAreAbsent)
{
    std::unique_ptr<CLumoDictionaryInfo> d = load(lumoBuilder());
    const CLumoDictionaryInfo::LumoMsgSetDefs& s = d->getMsgSetDefs();
    // With no column in the dictionary, the getters and the record built from them must agree on
    // the same defaults, so each default is checked on both sides.
    EXPECT_EQ(s.GetCenturyWindow(), 53);
    EXPECT_EQ(s.GetFirstWeekOfYear(), -1);
    EXPECT_TRUE(s.GetDateTimeLeniency());
    EXPECT_FALSE(s.GetStrictNumericChecking());
    EXPECT_FALSE(s.GetUseInputUTCFormatOnOutput());
    for (const unsigned short* t : {s.GetDecPointRep(), s.GetEscapeChar(), s.GetReservedChars(),
                                    s.GetBooleanTrueRep(), s.GetBooleanFalseRep(), s.GetBooleanNullRep(),
                                    s.GetDefaultDateTimeFormat(), s.GetDefaultTimezone(), s.GetFirstDayOfWeek()})
        EXPECT_EQ(text(t), "");
    const prf_LUMO_MSET_DEFINITION& r = d->getLumoMsgSetDefinition();
    EXPECT_EQ(r.centuryWindow, 53);
    EXPECT_EQ(r.firstWeekOfYear, -1);
    EXPECT_TRUE(r.lenientDateTimes);
    EXPECT_FALSE(r.strictNumericChecking);
    EXPECT_FALSE(r.preserveUTCFormat);
    EXPECT_EQ(r.wireFormatIdentifier.length(), 0u);
    // An index of -1 says that the text holds no service-string markup; indexes into the
    // service-string table start at 0.
    EXPECT_EQ(r.decimalPoint.getIndexIntoSSTable(), -1);

    // Bound columns whose row 0 has no value read as empty texts and 0.
    DictBuilder b = lumoBuilder();
    b.column(STD_MSGSET_DEFINITION, L"Boolean True Representation", LT_STRING);
    // An absent column and an empty one differ here: without the column, leniency was true above,
    // but with the column present and no value in row 0 it reads as false.
    b.column(STD_MSGSET_DEFINITION, L"Allow Lenient Datetimes", LT_INTEGER);
    b.messageSetProperty(L"Century Window", 20).messageSetProperty(L"First Week of Year", 2);
    // The 5 has to read as true, so the flag must be a test against zero and not a comparison with
    // 1.
    b.messageSetProperty(L"Strict Numeric Checking", 5).messageSetProperty(L"Preserve UTC Format", 1);
    b.messageSetProperty(L"Default Time Zone ID", L"PELD/Tehran");
    std::unique_ptr<CLumoDictionaryInfo> e = load(b);
    EXPECT_EQ(text(e->getMsgSetDefs().GetBooleanTrueRep()), "");
    EXPECT_FALSE(e->getMsgSetDefs().GetDateTimeLeniency());
    EXPECT_EQ(e->getMsgSetDefs().GetCenturyWindow(), 20);
    EXPECT_EQ(e->getLumoMsgSetDefinition().firstWeekOfYear, 2);
    EXPECT_TRUE(e->getLumoMsgSetDefinition().strictNumericChecking);
    EXPECT_TRUE(e->getLumoMsgSetDefinition().preserveUTCFormat);
    // The record holds the time zone name translated to Asia/Tehran, while the getter on the next
    // line still returns the text as stored.
    EXPECT_EQ(U8(e->getLumoMsgSetDefinition().timeZoneId), "Asia/Tehran");
    EXPECT_EQ(text(e->getMsgSetDefs().GetDefaultTimezone()), "PELD/Tehran");
}

TEST(CLumoDictionaryInfoTest, NumbersDataPatternsElementsFirst)
{
    DictBuilder b = lumoBuilder();
    int32_t str = b.simpleType(L"string", LT_STRING);
    int32_t body = b.complexType(L"Body");
    int32_t e[4];
    for (int i = 0; i < 4; ++i) e[i] = b.element((L"E" + std::to_wstring(i)).c_str(), str);
    int32_t m0 = b.member(body, e[0]);
    int32_t m1 = b.member(body, e[1]);
    int32_t m2 = b.member(body, e[2]);
    // The elements are numbered first, in row order: "[a]+" gets 1, the empty text gets 0 for no
    // pattern, "[b]+" gets 2, and the repeated "[a]+" shares number 1.
    b.tagProperty(e[0], L"Data Pattern", L"[a]+");
    b.tagProperty(e[1], L"Data Pattern", L"");
    b.tagProperty(e[2], L"Data Pattern", L"[b]+");
    b.tagProperty(e[3], L"Data Pattern", L"[a]+");
    // Members go on from there: "[b]+" finds the element's number 2, "[c]+" is new and gets 3, and
    // the third member has no pattern and gets 0.
    b.memberProperty(m0, L"Data Pattern", L"[b]+");
    b.memberProperty(m1, L"Data Pattern", L"[c]+");
    std::unique_ptr<CLumoDictionaryInfo> d = load(b);

    std::vector<int> elementNumbers, memberNumbers;
    for (int i = 0; i < 4; ++i) elementNumbers.push_back(tagRow(*d, e[i]).dataPatternIndex);
    for (int32_t m : {m0, m1, m2}) memberNumbers.push_back(memberRow(*d, b, m).dataPatternIndex);
    EXPECT_EQ(elementNumbers, std::vector<int>({1, 0, 2, 1}));
    EXPECT_EQ(memberNumbers, std::vector<int>({2, 3, 0}));
    EXPECT_EQ(d->getPatternCount(), 3);
    const std::vector<const VornWstring*>& texts = d->getPatternTexts();
    // Three patterns need four entries because entry 0 is kept null, so that a record's
    // dataPatternIndex can be used as the position directly.
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], nullptr);
    // The list points at the text inside the record where each pattern first occurred and does not
    // copy it. The records must therefore stay where they are once the patterns are numbered.
    EXPECT_EQ(texts[1], &tagRow(*d, e[0]).dataPattern);
    EXPECT_EQ(texts[2], &tagRow(*d, e[2]).dataPattern);
    EXPECT_EQ(texts[3], &memberRow(*d, b, m1).dataPattern);
    EXPECT_EQ(U8(*texts[3]), "[c]+");
}

TEST(CLumoDictionaryInfoTest, IndexesServiceStringMarkupsInOrderOfFirstUse)
{
    DictBuilder b = lumoBuilder();
    int32_t str = b.simpleType(L"string", LT_STRING);
    int32_t body = b.complexType(L"Body");
    int32_t embedded = b.complexType(L"Embedded");
    int32_t e0 = b.element(L"E0", str);
    int32_t m0 = b.member(body, e0, 1, -1);
    // Numbering starts with the members, then goes through the types and ends with the message
    // set. That is why this member's markup gets index 0 although the type's group indicator is
    // set right below, and why the tag data separator of the type reuses 0.
    b.memberProperty(m0, L"Repeating Element Delimiter", L"<EDIFACT_DS>");
    b.typeProperty(body, L"Group Indicator", L"<X12_DS>");
    b.typeProperty(body, L"Group Terminator", L"<EDIFACT_GROUP_TERM>");
    b.typeProperty(body, L"Tag Data Separator", L"<EDIFACT_DS>");
    // Mnemonics for fixed characters are resolved on the spot to units 13 and 10 and take no place
    // in the service-string table, so the index stays -1.
    b.typeProperty(body, L"Delimiter", L"<CR><LF>");
    // With separation 6 the type's group indicator and delimiter are dropped. Its <HL7_CS> must
    // therefore not be numbered either, or the table would hold six entries instead of five.
    b.typeProperty(embedded, L"Data Element Separation", 6);
    b.typeProperty(embedded, L"Group Indicator", L"<HL7_CS>");
    b.typeProperty(embedded, L"Delimiter", L"*");
    b.messageSetProperty(L"Group Terminator", L"<EDIFACT_GROUP_TERM>");
    b.messageSetProperty(L"Decimal Point", L"<EDIFACT_DEC_NOTATION>");
    // Markup may stand inside other text: the whole text "a<HL7_FS>b" becomes one table entry, and
    // the letters around the markup are kept in both of its forms.
    b.messageSetProperty(L"Reserved Chars", L"a<HL7_FS>b");
    std::unique_ptr<CLumoDictionaryInfo> d = load(b);

    const prf_LUMO_TYPE_DEFINITION& t = d->getLumoTypeDefinitions().get(static_cast<unsigned int>(body));
    const prf_LUMO_MSET_DEFINITION& s = d->getLumoMsgSetDefinition();
    EXPECT_EQ(memberRow(*d, b, m0).repeatingElementDelimiter.getIndexIntoSSTable(), 0);
    EXPECT_EQ(t.groupIndicator.getIndexIntoSSTable(), 1);
    EXPECT_EQ(t.groupTerminator.getIndexIntoSSTable(), 2);
    EXPECT_EQ(t.tagDataSeparator.getIndexIntoSSTable(), 0);
    EXPECT_EQ(t.delimiter.getIndexIntoSSTable(), -1);
    EXPECT_EQ(units(t.delimiter.getValue()), "\\13\\10");
    // The message set uses the same terminator markup as the type, so it finds entry 2 again; the
    // two markups after it are new and get 3 and 4.
    EXPECT_EQ(s.groupTerminator.getIndexIntoSSTable(), 2);
    EXPECT_EQ(s.decimalPoint.getIndexIntoSSTable(), 3);
    EXPECT_EQ(s.reservedCharacters.getIndexIntoSSTable(), 4);
    EXPECT_EQ(s.groupIndicator.getIndexIntoSSTable(), -1);

    const prf_LUMO_TYPE_DEFINITION& u = d->getLumoTypeDefinitions().get(static_cast<unsigned int>(embedded));
    EXPECT_EQ(u.dataElementSeparation, 6);
    EXPECT_EQ(u.groupIndicator.getValue().length(), 0u);
    EXPECT_EQ(u.delimiter.getValue().length(), 0u);

    const prf_SSMarkupStringMap& map = d->getSSMarkupStringMap();
    ASSERT_EQ(map.getCount(), 5);
    // Both lists are in index order. The first holds the texts with the default service strings
    // filled in, for example "a|b" for the reserved characters.
    const char* defaults[] = {"+", "*", "'", ".", "a|b"};
    // A placeholder keeps the surrounding text and puts XSS and one further unit where the markup
    // stood. That unit belongs to the service string and not to the table position: entry 1
    // carries 6 and entry 4 carries 8.
    const char* placeholders[] = {"XSS\\1", "XSS\\6", "XSS\\4", "XSS\\2", "aXSS\\8b"};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(units(map.getMarkupStringValue(k).getValue()), defaults[k]) << k;
        // The resolved value is plain text, without an index and without service strings, while
        // the placeholder keeps its own index k, which leads back to this entry.
        EXPECT_EQ(map.getMarkupStringValue(k).getIndexIntoSSTable(), -1);
        EXPECT_FALSE(map.getMarkupStringValue(k).containsSSValue());
        EXPECT_EQ(units(map.getPlaceholderMarkupStringValue(k).getValue()), placeholders[k]) << k;
        EXPECT_EQ(map.getPlaceholderMarkupStringValue(k).getIndexIntoSSTable(), k);
        EXPECT_TRUE(map.getPlaceholderMarkupStringValue(k).containsSSValue());
    }
}

TEST(CLumoDictionaryInfoTest, CodesSignPhysicalTypeAndEncodingNull)
{
    struct Row {
        int64_t sign;            // -1: no value in the row
        const wchar_t* physical; // null: no value in the row
        const wchar_t* encodingNull;
        // The codes expected in the record after loading, in the order of the three inputs above.
        int32_t sign_, physical_, encodingNull_;
    };
    // Sign 1 becomes 3, sign 2 becomes 4 and anything else 0. The physical type goes by a capital
    // first letter, M giving 1 and C giving 0, so "mixed" gives -1. The sixth letter decides the
    // null encoding: "a" gives 0 and "o" gives 1, while "NULLL" is too short and gives 2, as other
    // letters do.
    const Row rows[] = {
        {1, L"M", L"NULLPadding", 3, 1, 0},
        {2, L"Character", L"NULLLogicalDefault", 4, 0, 1},
        {0, L"X", L"NULLPx", 0, -1, 2},
        {7, L"", L"NULLL", 0, -1, 2},
        {-1, nullptr, nullptr, 0, -1, 2},
        {3, L"mixed", L"ABCDEa", 0, -1, 0},
        {(int64_t{1} << 32) | 2, L"C", L"", 4, 0, 2},  // the low 32 bits decide
    };
    DictBuilder b = lumoBuilder();
    int32_t str = b.simpleType(L"string", LT_STRING);
    std::vector<int32_t> elements;
    for (const Row& r : rows) {
        int32_t e = b.element((L"E" + std::to_wstring(elements.size())).c_str(), str);
        elements.push_back(e);
        // Skipping the call leaves the row without a value although the column exists through the
        // other rows, which is a different case from storing an empty text.
        if (r.sign >= 0) b.tagProperty(e, L"Sign Orientation", r.sign);
        if (r.physical) b.tagProperty(e, L"Physical Type", r.physical);
        if (r.encodingNull) b.tagProperty(e, L"Encoding Null", r.encodingNull);
    }
    int32_t bare = b.element(L"Bare", str);
    std::unique_ptr<CLumoDictionaryInfo> d = load(b);
    for (size_t i = 0; i < elements.size(); ++i) {
        const prf_LUMO_TAG_DEFINITION& t = tagRow(*d, elements[i]);
        EXPECT_EQ(t.signOrientation, rows[i].sign_) << i;
        EXPECT_EQ(t.physicalType, rows[i].physical_) << i;
        EXPECT_EQ(t.encodingNull, rows[i].encodingNull_) << i;
    }
    EXPECT_EQ(tagRow(*d, bare).signOrientation, 0);

    // This dictionary has none of the three columns at all, and its record must show the same
    // defaults as a row without a value. The lambda runs at once and hands the finished builder to
    // load.
    std::unique_ptr<CLumoDictionaryInfo> none = load([] {
        DictBuilder n = lumoBuilder();
        n.element(L"E", n.simpleType(L"string", LT_STRING));
        return n;
    }());
    EXPECT_EQ(tagRow(*none, 0).signOrientation, 0);
    EXPECT_EQ(tagRow(*none, 0).physicalType, -1);
    EXPECT_EQ(tagRow(*none, 0).encodingNull, 2);
    EXPECT_EQ(tagRow(*none, 0).format.length(), 0u);
}

TEST(CLumoDictionaryInfoTest, BitstreamTestFollowsParentAndMemberKind)
{
    DictBuilder b = lumoBuilder();
    int32_t str = b.simpleType(L"string", LT_STRING);
    int32_t withIndicator = b.complexType(L"WithIndicator");
    int32_t tagged = b.complexType(L"Tagged");
    int32_t patterned = b.complexType(L"Patterned");
    int32_t plain = b.complexType(L"Plain");
    // The four child types differ in what can identify them in a message: a group indicator, a
    // separation of 0, a separation of 8, or none of these.
    b.typeProperty(withIndicator, L"Data Element Separation", 4).typeProperty(withIndicator, L"Group Indicator", L"GI");
    b.typeProperty(tagged, L"Data Element Separation", int64_t{0});
    b.typeProperty(patterned, L"Data Element Separation", 8);
    b.typeProperty(plain, L"Data Element Separation", 4);
    int32_t simple = b.element(L"S", str);
    int32_t children[] = {b.element(L"GI", withIndicator, 'S'), b.element(L"T", tagged, 'S'),
                          b.element(L"P", patterned, 'S'), b.element(L"N", plain, 'S')};

    // Per parent separation: tagged simple, untagged simple, group indicator,
    // own tagged, own data pattern, plain complex.
    struct Row {
        int64_t separation;
        std::vector<int> expected;
    };
    // Under parents 0, 1 and 7 a tagged member gets test 1, a group indicator 2, and children that
    // are tagged or patterned inside get 4. Parents 2 and 4 keep just the group indicator test.
    // Under parent 8 each member gets 3, whatever its own kind.
    const Row rows[] = {
        {0, {1, 0, 2, 4, 4, 0}}, {1, {1, 0, 2, 4, 4, 0}}, {7, {1, 0, 2, 4, 4, 0}},
        {2, {0, 0, 2, 0, 0, 0}}, {4, {0, 0, 2, 0, 0, 0}}, {8, {3, 3, 3, 3, 3, 3}},
    };
    std::vector<std::vector<int32_t>> members;
    for (const Row& r : rows) {
        int32_t parent = b.complexType((L"Parent" + std::to_wstring(r.separation)).c_str());
        b.typeProperty(parent, L"Data Element Separation", r.separation);
        // The first two members share one element, and the tag is put on the first member alone
        // further down, so the two differ in nothing but that tag.
        std::vector<int32_t> m = {b.member(parent, simple), b.member(parent, simple)};
        for (int32_t child : children) m.push_back(b.member(parent, child));
        // The tag is stored on the member and not on the element, as an element tag would apply to
        // both simple members.
        b.memberProperty(m[0], L"Tag", L"TG");
        members.push_back(m);
    }
    std::unique_ptr<CLumoDictionaryInfo> d = load(b);
    for (size_t r = 0; r < members.size(); ++r) {
        std::vector<int> got;
        for (int32_t m : members[r]) got.push_back(memberRow(*d, b, m).bitstreamTest);
        EXPECT_EQ(got, rows[r].expected) << "parent separation " << rows[r].separation;
    }
}

TEST(CLumoDictionaryInfoTest, BitfieldRuleAndMemberFinishing)
{
    DictBuilder b = lumoBuilder();
    int32_t boolean = b.simpleType(L"boolean", LT_BOOLEAN);
    int32_t str = b.simpleType(L"string", LT_STRING);
    int32_t bits = b.complexType(L"Bits");
    int32_t text = b.complexType(L"Text");
    int32_t flag = b.element(L"Flag", boolean);
    int32_t field = b.element(L"Field", str);
    int32_t len = b.element(L"Len", str);
    // The two types are built to differ in the kind of their members: Bits holds a boolean and
    // Text holds strings, and each has one member of physical type M.
    int32_t flagMember = b.member(bits, flag);
    int32_t lenMember = b.member(text, len);
    int32_t fieldMember = b.member(text, field);
    // The delimiter is there to be lost: once the separation of Bits has been changed from 2 to 9,
    // its delimiter must read as empty.
    b.typeProperty(bits, L"Data Element Separation", 2).typeProperty(bits, L"Delimiter", L",");
    b.typeProperty(text, L"Data Element Separation", 2).typeProperty(text, L"Tag Data Separator", L"=");
    b.typeProperty(text, L"Observe Element Length", 1);
    b.memberProperty(flagMember, L"Physical Type", L"M");
    b.memberProperty(lenMember, L"Physical Type", L"M").memberProperty(lenMember, L"Tag", L"L");
    // The reference names a member by its identifier. After loading, the member it names carries
    // flag 1, while the member that holds the reference carries 0.
    b.memberProperty(fieldMember, L"Length Reference", static_cast<int64_t>(lenMember));
    std::unique_ptr<CLumoDictionaryInfo> d = load(b);

    const prf_LUMO_TYPE_DEFINITION& bitsType = d->getLumoTypeDefinitions().get(static_cast<unsigned int>(bits));
    const prf_LUMO_TYPE_DEFINITION& textType = d->getLumoTypeDefinitions().get(static_cast<unsigned int>(text));
    EXPECT_EQ(bitsType.dataElementSeparation, 9);
    EXPECT_EQ(bitsType.delimiter.getValue().length(), 0u);
    EXPECT_EQ(bitsType.suppressAbsentElementDelimiter, 1);
    EXPECT_FALSE(bitsType.observeElementLength);
    // Text also has a member of physical type M, but that member is a string, so the type keeps
    // its separation of 2.
    EXPECT_EQ(textType.dataElementSeparation, 2);
    EXPECT_TRUE(textType.observeElementLength);
    EXPECT_EQ(memberRow(*d, b, lenMember).flags, 1u);
    EXPECT_EQ(memberRow(*d, b, fieldMember).flags, 0u);
    // The combined text is the member's tag followed by the separator of its parent type: "L" and
    // "=" give "L=", and a member without a tag is left with the separator alone.
    EXPECT_EQ(U8(memberRow(*d, b, lenMember).GetCombinedTagParentTagDataSeparator()), "L=");
    EXPECT_EQ(U8(memberRow(*d, b, fieldMember).GetCombinedTagParentTagDataSeparator()), "=");
}

TEST(CLumoDictionaryInfoTest, LevelOneMembersTakeTheirElementsProperties)
{
    // The same rows are loaded at both levels, so that differences in the member record come from
    // the level alone.
    for (int32_t level : {0, 1}) {
        DictBuilder b = lumoBuilder();
        b.level(level);
        int32_t str = b.simpleType(L"string", LT_STRING);
        int32_t body = b.complexType(L"Body");
        int32_t e = b.element(L"E", str);
        int32_t m = b.member(body, e);
        int32_t local = b.localMember(body, L"Local", str, 'F');
        b.tagProperty(e, L"Tag", L"ET").tagProperty(e, L"Length", 9).tagProperty(e, L"Padding Character", L"0x20");
        // The element's X would give physical type -1 and the member's C gives 0. The 0 expected
        // at both levels shows that this property stays with the member even at level 1.
        b.tagProperty(e, L"Physical Type", L"X").tagProperty(e, L"Sign Orientation", 2);
        b.tagProperty(e, L"Data Pattern", L"e+");
        b.memberProperty(m, L"Tag", L"MT").memberProperty(m, L"Length", 4).memberProperty(m, L"Physical Type", L"C");
        b.memberProperty(m, L"Repeating Element Delimiter", L"<CR>").memberProperty(m, L"Data Pattern", L"m+");
        // A local member has no element to take anything from, so it must keep its own tag and
        // length at level 1 too.
        b.memberProperty(local, L"Tag", L"LT").memberProperty(local, L"Length", 5);
        std::unique_ptr<CLumoDictionaryInfo> d = load(b);

        const prf_LUMO_TYPEMEMBER_DEFINITION& r = memberRow(*d, b, m);
        // Tag, length, sign and padding follow the element at level 1. At level 0 the member has
        // no sign and no padding of its own, so these fall back to 0 and to the pair of unit 0 and
        // true.
        EXPECT_EQ(U8(r.tag), level == 1 ? "ET" : "MT");
        EXPECT_EQ(r.length, level == 1 ? 9 : 4);
        EXPECT_EQ(r.signOrientation, level == 1 ? 4 : 0);
        EXPECT_EQ(r.classifiedPaddingCharacter,
                  level == 1 ? std::make_pair(static_cast<unsigned short>(0x20), false)
                             : std::make_pair(static_cast<unsigned short>(0), true));
        EXPECT_EQ(r.physicalType, 0);
        // The repeating delimiter and the data pattern are the member's own at both levels.
        EXPECT_EQ(units(r.repeatingElementDelimiter.getValue()), "\\13");
        EXPECT_EQ(U8(r.dataPattern), "m+");
        EXPECT_EQ(U8(memberRow(*d, b, local).tag), "LT");
        EXPECT_EQ(memberRow(*d, b, local).length, 5);
    }
}

TEST(CLumoDictionaryInfoTest, LooksUpMessageKeysAndIdentifiers)
{
    DictBuilder b = lumoBuilder();
    int32_t str = b.simpleType(L"string", LT_STRING);
    int32_t body = b.complexType(L"Body");
    int32_t e0 = b.element(L"E0", str);
    int32_t e1 = b.element(L"E1", str);
    int32_t e2 = b.element(L"E2", str);
    int32_t m0 = b.member(body, e0);
    // Two elements share one key on purpose: the lookup goes through the rows in order and must
    // return the first of them, e1.
    b.tagProperty(e1, L"Message Key", L"KEY").tagProperty(e2, L"Message Key", L"KEY");
    std::unique_ptr<CLumoDictionaryInfo> d = load(b);

    // Both outputs start at 5, a value that neither outcome may leave behind: a hit writes the
    // identifier and the row, and a miss writes 0 and -1.
    int32_t msgId = 5, index = 5;
    EXPECT_TRUE(d->GetMsgIdFromMessageKey(W(L"KEY"), msgId, index));
    EXPECT_EQ(msgId, b.tagId(e1));
    EXPECT_EQ(index, e1);
    // "KEY2" begins with a stored key, so this also shows that the whole key is compared and not a
    // prefix.
    EXPECT_FALSE(d->GetMsgIdFromMessageKey(W(L"KEY2"), msgId, index));
    EXPECT_EQ(msgId, 0);
    EXPECT_EQ(index, -1);

    EXPECT_EQ(d->getTagDefs().GetIndex(b.tagId(e2)), e2);
    EXPECT_EQ(d->getStructDefs().GetIndex(m0), b.memberIndex(m0));
    struct Failure {
        std::function<void()> call;
        const char* function;
        const char* dictCall;
    };
    // Unlike the key lookup, GetIndex throws for an unknown identifier. The blank inside the
    // second function name is part of the reported text and is compared as it stands.
    const Failure failures[] = {
        {[&] { d->getTagDefs().GetIndex(9999); }, "CLumoDictionaryInfo::LumoTagDefs::GetIndex", "getTagDefinition"},
        {[&] { d->getStructDefs().GetIndex(9999); }, "CLumoDictionaryInfo::LumoStructDefs:: GetIndex",
         "getStructDefIndexFromMbrID"},
    };
    for (const Failure& f : failures) {
        try {
            f.call();
            ADD_FAILURE() << f.function;
        } catch (const VornParserException& e) {
            EXPECT_EQ(e.messageNumber(), 0x40001538u);
            EXPECT_STREQ(e.functionNameString(), f.function);
            EXPECT_EQ(e.insertTexts(), std::vector<std::string>({"Call To Dictionary Function Has Failed",
                                                                 "Failed Dictionary Call =  ", f.dictCall}));
        }
    }
}

TEST(CLumoDictionaryInfoTest, BuildsOnceAndReportsBadMarkup)
{
    DictBuilder b = lumoBuilder();
    int32_t str = b.simpleType(L"string", LT_STRING);
    int32_t e = b.element(L"E", str);
    b.tagProperty(e, L"Data Pattern", L"x+");
    std::unique_ptr<CLumoDictionaryInfo> d = load(b);
    try {
        // The load has already built the tables. A second run would add to the pattern numbers and
        // tables again, so it has to be refused before it changes anything.
        d->postProcessDictionary();
        ADD_FAILURE() << "second build accepted";
    } catch (const VornParserException& ex) {
        EXPECT_EQ(ex.messageNumber(), 0x4000153Au);
        EXPECT_EQ(ex.insertTexts(), std::vector<std::string>({"Lumo dictionary tables are already built"}));
    }
    // One element row, and two pattern entries with the null one, are what the first build left,
    // and the entry still points into the same record.
    EXPECT_EQ(d->getLumoTagDefinitions().size(), 1u);
    EXPECT_EQ(d->getPatternTexts().size(), 2u);
    EXPECT_EQ(d->getPatternTexts()[1], &tagRow(*d, 0).dataPattern);

    DictBuilder bad = lumoBuilder();
    // The markup is never closed, and the error must give the position where it begins, here 0.
    bad.messageSetProperty(L"Escape Character", L"<ESC");
    CLumoDictionaryInfo* descriptor = new CLumoDictionaryInfo;
    try {
        bad.loadInto(*descriptor);
        ADD_FAILURE() << "bad markup accepted";
    } catch (const VornParserException& ex) {
        EXPECT_EQ(ex.messageNumber(), 0x4000153Au);
        EXPECT_EQ(ex.insertTexts(), std::vector<std::string>({"No corresponding mnemonic end found in bitstream",
                                                              "Mnemonic Start Position  = ", "0"}));
    }
    // The descriptor is given back through release() after its load has thrown, so a load that
    // stops halfway must leave it in a state that can still be released.
    descriptor->release();
}

// A dictionary built for another plug-in is refused as such, with the
// table that tells and the size of its rows, whichever way its tables
// differ from a standard dictionary's; the descriptor stays empty and takes
// a Lumo dictionary afterwards. A Lumo dictionary whose identification row
// was stored longer or shorter than this build's is taken, and so is a
// standard dictionary without Lumo columns (a message set's logical
// dictionary), every property at its default.
TEST(CLumoDictionaryInfoTest, DictionariesBuiltForAnotherPlugInAreRefused)
{
    DictBuilder lumo = lumoBuilder();
    lumo.version(5);
    // The tag "E:" and version 5 are there to be read back from the dictionaries that are taken,
    // as proof that a changed row size did not shift the data after it.
    lumo.tagProperty(lumo.element(L"E", lumo.simpleType(L"string", LT_STRING)), L"Tag", L"E:");
    const std::vector<char> lumoBytes = lumo.build();
    // Stores the same dictionary with another size for the identification row. A size that differs
    // must not be enough for a refusal, and the second Quill case below shows the reverse: a row
    // of the matching size is not enough to be taken.
    const auto identificationRow = [&](uint32_t size) {
        return withStoredRowSize(lumoBytes, STD_DICTIONARY_IDENTIFICATION, size);
    };
    QuillDictBuilder quill;
    quill.message(L"Rec").add(QuillField::binary(L"Id", 1));
    DictBuilder xml = xmlDictBuilder();
    xml.tagProperty(xml.message(L"Doc", xml.complexType(L"DocType")), L"XML Name", L"Doc");
    // The three XML dictionaries differ in what they hold, so a different table gives each of them
    // away: one with a message, one with an element and no message, and one with nothing at all.
    DictBuilder xmlElement = xmlDictBuilder();
    const int32_t note = xmlElement.element(L"Note", xmlElement.simpleType(L"string", LT_STRING));
    xmlElement.tagProperty(note, L"XML Name", L"Note");
    const DictBuilder xmlBare = xmlDictBuilder();
    const auto bytes = [](const DictBuilder& b) { return b.build(); };
    // Table and row size are kept as texts because the exception carries its inserts as strings,
    // and the two are compared together with the fixed wording.
    struct Case {
        const char* what;
        std::vector<char> dictionary;
        const char* table;  // the table that tells, and its row size; null: taken
        const char* size;
        const char* function;  // where it is told: the tables seen, or one the loader has no room for
    } cases[] = {
        {"Quill's tables: project settings where the identification row stands", quill.serialise(), "0", "2224",
         "CLumoDictionaryInfo::postProcessDictionary"},
        {"Quill's tables, the project settings stored at an identification row's size",
         withStoredRowSize(quill.serialise(), STD_DICTIONARY_IDENTIFICATION, sizeof(DICTIONARY_IDENTIFICATION)),
         "0", "1568", "CLumoDictionaryInfo::postProcessDictionary"},
        {"an XML message set: one table more than a standard dictionary", bytes(xml), "0", "4",
         "CLumoDictionaryInfo::FromQLBuffer"},
        {"XML elements without a message: the name index first", bytes(xmlElement), "0", "4",
         "CLumoDictionaryInfo::postProcessDictionary"},
        {"an empty XML dictionary: the identification row one table on", bytes(xmlBare), "1", "1568",
         "CLumoDictionaryInfo::postProcessDictionary"},
        {"a Lumo dictionary whose identification row is 8 bytes longer",
         identificationRow(sizeof(DICTIONARY_IDENTIFICATION) + 8), nullptr, nullptr, nullptr},
        {"a Lumo dictionary whose identification row is 4 bytes shorter, as the 32-bit build stores it",
         identificationRow(DICTIONARY_IDENTIFICATION_SIZE_32BIT), nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // A fresh descriptor for each case keeps the outcome independent of the cases before it.
        std::unique_ptr<CLumoDictionaryInfo> d(new CLumoDictionaryInfo);
        // A null table marks a dictionary that must be accepted, so what is checked is its
        // content, after which the refusal checks are skipped.
        if (!c.table) {
            d->FromQLBuffer(c.dictionary.data(), static_cast<unsigned int>(c.dictionary.size()), false);
            EXPECT_EQ(d->getDictionaryVersion(), 5) << c.what;
            EXPECT_EQ(d->getLumoMsgSetDefinition().tagLength, 3) << c.what;
            EXPECT_EQ(U8(tagRow(*d, 0).tag), "E:") << c.what;
            continue;
        }
        try {
            d->FromQLBuffer(c.dictionary.data(), static_cast<unsigned int>(c.dictionary.size()), false);
            ADD_FAILURE() << c.what << ": taken";
        } catch (const VornParserException& e) {
            // The refusal has its own message number, which lets a caller tell a dictionary of
            // another kind from a damaged table.
            EXPECT_EQ(e.messageNumber(), CP_LUMO_NOT_LUMO_DICTIONARY_ERROR) << c.what;
            EXPECT_STREQ(e.functionNameString(), c.function) << c.what;
            EXPECT_EQ(e.insertTexts(),
                      (std::vector<std::string>{"The dictionary cannot be used by the Lumo plug-in",
                                                "its tables are not those of a Lumo dictionary: the table that "
                                                "shows it and its row size in bytes follow",
                                                c.table, c.size}))
                << c.what;
        }
        // The refusal may come after rows have been read into the tables, so each table is checked
        // for leftovers.
        for (int t = 0; t < d->getTableCount(); ++t) EXPECT_EQ(d->getTable(t)->count(), 0) << c.what << " " << t;
        // The same descriptor is loaded again here: a refused load must not count as the one build
        // that a descriptor allows.
        lumoBuilder().loadInto(*d);
        EXPECT_EQ(d->getLumoMsgSetDefinition().tagLength, 3) << c.what;
    }

    // No Lumo property is set in this dictionary, so there is no wire-format column to bind, and
    // still it must load, with the separation at its default.
    DictBuilder logical(L"LOGICAL");
    const int32_t str = logical.simpleType(L"string", LT_STRING);
    const int32_t body = logical.complexType(L"Body");
    logical.message(L"Msg", body);
    logical.member(body, logical.element(L"F", str), 0, 1);
    std::unique_ptr<CLumoDictionaryInfo> d = load(logical);
    EXPECT_EQ(d->getLumoTypeDefinitions().get(static_cast<unsigned int>(body)).dataElementSeparation,
              TAGGED_DELIMITED);
}

TEST(CLumoDictionaryInfoTest, BuildsStandardRecordsFromRawRows)
{
    DictBuilder b = lumoBuilder();
    int32_t str = b.simpleType(L"string", LT_STRING);
    int32_t derived = b.derivedType(L"derived", b.unionType(L"u"));
    int32_t body = b.complexType(L"Body");
    int32_t other = b.complexType(L"Other");
    int32_t e0 = b.element(L"urn:x^Name", str);
    int32_t e1 = b.element(L"Plain", str);
    // Counted, not counted, counted, not counted | counted
    int32_t m[] = {b.member(body, e0, 1, 1), b.member(body, e1, 0, 0), b.member(body, e0, 0, -1),
                   b.member(body, e1, 0, 0), b.member(other, e1, 1, 1)};
    std::unique_ptr<CLumoDictionaryInfo> d = load(b);

    std::vector<int32_t> flags;
    for (int32_t id : m) flags.push_back(d->prf_getSMDTypeMemberDefinition(b.memberIndex(id)).flags);
    // The flags hold a running number for the counted members. It starts at 1 and goes on across
    // types, so the member of Other gets 3. Members with a maximum of 0 get no number, and their
    // flags stay 0.
    EXPECT_EQ(flags, std::vector<int32_t>({1, 0, 2, 0, 3}));
    const prf_SMD_TAG_DEFINITION& t0 = d->prf_getSMDTagDefinition(e0);
    EXPECT_EQ(U8(t0.GetName()), "urn:x^Name");
    EXPECT_EQ(U8(t0.GetLocalName()), "Name");
    // The local name starts after the caret: "urn:x^" takes positions 0 to 5, so "Name" begins at
    // 6. A name without a caret is its own local name, and its flags stay 0.
    EXPECT_EQ(t0.localNameStart, 6);
    EXPECT_EQ(t0.flags, 1);
    EXPECT_EQ(t0.typeIndex, str);
    EXPECT_EQ(U8(d->prf_getSMDTagDefinition(e1).GetLocalName()), "Plain");
    EXPECT_EQ(d->prf_getSMDTagDefinition(e1).flags, 0);
    // A simple type has flags 1, the type derived from a union has 3, and a complex type has 0.
    EXPECT_EQ(d->prf_getSMDTypeDefinition(str).flags, 1);
    EXPECT_EQ(d->prf_getSMDTypeDefinition(derived).flags, 3);
    EXPECT_EQ(d->prf_getSMDTypeDefinition(body).flags, 0);
    EXPECT_EQ(d->prf_getSMDTypeMemberDefinition(b.memberIndex(m[4])).parentTypeIndex, other);
}

TEST(CLumoDictionaryInfoTest, HoldsItsOwnThreadContextSlotFromLoad)
{
    // The slot is taken before the test body runs and stays taken, so what is checked is that the
    // number lies in range and is not handed out a second time.
    const int slot = CLumoDictionaryInfo::threadContextSlotNumber;
    EXPECT_GE(slot, 0);
    EXPECT_LT(slot, VornThreadContext::SLOT_COUNT);
    // Asking for another slot is how the test sees that the first is really held: a slot that was
    // merely noted but not reserved could come back here.
    const int other = VornThreadManager::instance()->acquireThreadContextSlotNumber();
    EXPECT_NE(other, slot);
    // Given back, so that the test can run again in the same process.
    VornThreadManager::instance()->releaseThreadContextSlotNumber(other);
    // Holding the slot number does not put any data into it; for this thread the entry is still
    // null.
    EXPECT_EQ(VornThreadManager::threadContext()->dataForSlot(slot), nullptr);
    EXPECT_EQ(U8(CLumoDictionaryInfo::startHexPattern), "&#x");
    EXPECT_EQ(CLumoDictionaryInfo::upper_F, 'F');
}

TEST(CLumoDictionaryInfoTest, UnknownInterpretElementValueCodesReadAsNone)
{
    // Known codes stay; any other 32-bit code (from the low 32 bits of the
    // column's value) gives the value no role.
    struct Row {
        int64_t code;
        int32_t stored;
    };
    // Codes up to 6 are shown to survive, while 7, 254 and negative ones become 0. The last two
    // rows use just the low half of the number: 2 to the power of 32 plus 5 gives 5, and without
    // the 5 it gives 0.
    const Row rows[] = {{0, 0}, {1, 1}, {3, 3}, {6, 6}, {7, 0}, {8, 0}, {254, 0}, {-1, 0},
                        {INT32_MIN, 0}, {(int64_t{1} << 32) | 5, 5}, {int64_t{1} << 32, 0}};
    for (int32_t level : {0, 1}) {
        DictBuilder b = lumoBuilder();
        b.level(level);
        int32_t str = b.simpleType(L"string", LT_STRING);
        int32_t body = b.complexType(L"Body");
        std::vector<int32_t> elements, members;
        for (const Row& r : rows) {
            int32_t e = b.element((L"E" + std::to_wstring(elements.size())).c_str(), str);
            int32_t m = b.member(body, e);
            // The element's code, and at level 0 the member's own: the member
            // row of a level-1 dictionary takes its element's.
            b.tagProperty(e, L"Interpret Element Value", r.code);
            b.memberProperty(m, L"Interpret Element Value", level == 1 ? int64_t{2} : r.code);
            elements.push_back(e);
            members.push_back(m);
        }
        std::unique_ptr<CLumoDictionaryInfo> d = load(b);
        for (size_t k = 0; k < elements.size(); ++k) {
            EXPECT_EQ(tagRow(*d, elements[k]).interpretElementValue, rows[k].stored) << rows[k].code;
            // The expectation is the same for both levels, though it is met from the member's own
            // column at level 0 and from the element's at level 1.
            EXPECT_EQ(memberRow(*d, b, members[k]).interpretElementValue, rows[k].stored)
                << rows[k].code << " level " << level;
        }
    }
}

TEST(CLumoDictionaryInfoTest, SuppressAbsentElementDelimiterIsOneWithoutAValue)
{
    DictBuilder b = lumoBuilder();
    int32_t noValue = b.complexType(L"NoValue");
    int32_t off = b.complexType(L"Off");
    int32_t two = b.complexType(L"Two");
    b.typeProperty(off, L"Suppress Absent Element Delimiter", int64_t{0});
    b.typeProperty(two, L"Suppress Absent Element Delimiter", 2);
    std::unique_ptr<CLumoDictionaryInfo> d = load(b);
    // Reads the stored number and not a yes or no, so that a value of 2 can be told from 1.
    auto suppress = [&](int32_t t) {
        return d->getLumoTypeDefinitions().get(static_cast<unsigned int>(t)).suppressAbsentElementDelimiter;
    };
    // Makes sure that the column is bound. NoValue then tests a bound column without a value,
    // which is a different path from the absent column tested at the end.
    ASSERT_FALSE(d->getTypeDefs().column(CLumoDictionaryInfo::LumoTypeDefs::SUPPRESS_ABSENT_ELEMENT_DELIMITER).isNull());
    EXPECT_EQ(suppress(noValue), 1);
    EXPECT_EQ(suppress(off), 0);
    // The value is kept as stored and not reduced to 1.
    EXPECT_EQ(suppress(two), 2);

    // Without the column at all.
    DictBuilder c = lumoBuilder();
    int32_t plain = c.complexType(L"Plain");
    // The descriptor returned by load is a temporary that lives until the end of this statement,
    // so its record may be read here but not kept in a reference for later.
    EXPECT_EQ(load(c)->getLumoTypeDefinitions().get(static_cast<unsigned int>(plain)).suppressAbsentElementDelimiter, 1);
}

TEST(CLumoDictionaryInfoTest, BuilderRefusesNamesTheBindersDoNotKnow)
{
    DictBuilder b = lumoBuilder();
    int32_t str = b.simpleType(L"string", LT_STRING);
    int32_t body = b.complexType(L"Body");
    int32_t e = b.element(L"E", str);
    int32_t m = b.member(body, e);
    struct Case {
        std::function<void()> call;
        const char* message;
    };
    // Names are compared exactly, case included, and each table has its own list, which is why
    // "Delimiter" is refused for elements though types have it. The message has to quote the name,
    // the table and the format.
    const Case cases[] = {
        {[&] { b.tagProperty(e, L"Tga", L"x"); },
         "DictBuilder: \"Tga\" is not a property of the element table of format \"TDS1\""},
        {[&] { b.tagProperty(e, L"tag", L"x"); },
         "DictBuilder: \"tag\" is not a property of the element table of format \"TDS1\""},
        {[&] { b.tagProperty(e, L"Delimiter", L","); },
         "DictBuilder: \"Delimiter\" is not a property of the element table of format \"TDS1\""},
        {[&] { b.memberProperty(m, L"Message Key", L"K"); },
         "DictBuilder: \"Message Key\" is not a property of the member table of format \"TDS1\""},
        {[&] { b.typeProperty(body, L"Data Element Seperation", 4); },
         "DictBuilder: \"Data Element Seperation\" is not a property of the type table of format \"TDS1\""},
        {[&] { b.messageSetProperty(L"Tag", L"x"); },
         "DictBuilder: \"Tag\" is not a property of the message-set table of format \"TDS1\""},
        {[&] { b.column(STD_SMD_TYPE_DEFINITION, L"Century Window", LT_INTEGER); },
         "DictBuilder: \"Century Window\" is not a property of the type table of format \"TDS1\""},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.message;
        } catch (const std::invalid_argument& ex) {
            EXPECT_STREQ(ex.what(), c.message);
        }
    }
    // Refused names leave nothing behind; known names and other formats'
    // columns pass.
    b.tagProperty(e, L"Tag", L"ET").memberProperty(m, L"Length", 4).tagProperty(e, L"Tga", L"x", L"OTHER");
    std::unique_ptr<CLumoDictionaryInfo> d = load(b);
    EXPECT_EQ(U8(tagRow(*d, e).tag), "ET");
    EXPECT_EQ(memberRow(*d, b, m).length, 4);
    // One of the refused calls above named this table with a misspelt column. No column may remain
    // from it, so the separation is still unbound after the load.
    EXPECT_EQ(d->getTypeDefs().column(CLumoDictionaryInfo::LumoTypeDefs::DATA_ELEMENT_SEPARATION).get(), nullptr);
}

TEST(CLumoDictionaryInfoTest, EmbeddedMessageFromASecondMessageSet)
{
    // The outer message holds a message key and, at a level of composition
    // Message with the undefined separation, an embedded message that a
    // second message set defines.
    DictBuilder outer = lumoBuilder();
    int32_t str = outer.simpleType(L"string", LT_STRING);
    int32_t holder = outer.messageType(L"Holder");
    // The undefined separation makes the delimiter set next meaningless, and the load clears it,
    // as the check on the holder's record shows.
    outer.typeProperty(holder, L"Data Element Separation", UNDEFINED_SEPARATION);
    outer.typeProperty(holder, L"Delimiter", L"+");
    int32_t body = outer.complexType(L"Body");
    outer.typeProperty(body, L"Data Element Separation", ALL_ELEMENTS_DELIMITED);
    int32_t key = outer.element(L"Key", str);
    // The key element is marked in the outer set, while the key's value is stored on the message
    // of the inner set. The two are brought together by the caller, not by either descriptor.
    outer.tagProperty(key, L"Interpret Element Value", INTERPRET_MESSAGE_KEY);
    outer.member(body, key);
    outer.member(body, outer.element(L"Content", holder));
    int32_t outerMessage = outer.message(L"Outer", body);

    DictBuilder inner = lumoDictBuilder(L"TDS2");
    // The offset keeps the identifiers of the two sets apart. Without it an identifier of the
    // outer set could be found in the inner one, and the -1 expected below would not hold.
    inner.messageSet(L"SET2").identifierOffset(10000);
    int32_t innerBody = inner.complexType(L"InnerBody");
    inner.typeProperty(innerBody, L"Data Element Separation", ALL_ELEMENTS_DELIMITED);
    inner.member(innerBody, inner.element(L"Line", inner.simpleType(L"string", LT_STRING)));
    // Another message comes first, so that the embedded one has message index 1 and a result of 0
    // by accident cannot pass.
    int32_t other = inner.message(L"Other", innerBody);
    int32_t embedded = inner.message(L"Inner", innerBody);
    inner.tagProperty(embedded, L"Message Key", L"INV");

    std::unique_ptr<CLumoDictionaryInfo> d1 = load(outer);
    std::unique_ptr<CLumoDictionaryInfo> d2 = load(inner);
    const prf_LUMO_TYPE_DEFINITION& h = d1->getLumoTypeDefinitions().get(static_cast<unsigned int>(holder));
    EXPECT_EQ(d1->prf_getSMDTypeDefinition(holder).composition, Composition::Message);
    EXPECT_EQ(h.dataElementSeparation, UNDEFINED_SEPARATION);
    EXPECT_EQ(h.delimiter.getValue().length(), 0u);
    EXPECT_EQ(tagRow(*d1, key).interpretElementValue, INTERPRET_MESSAGE_KEY);

    // By message key in the second descriptor, or by the host's choice of
    // its element row; the identifiers of the two sets differ.
    int32_t msgId = 0, index = 0;
    EXPECT_TRUE(d2->GetMsgIdFromMessageKey(W(L"INV"), msgId, index));
    EXPECT_EQ(index, embedded);
    EXPECT_EQ(msgId, 10103);
    EXPECT_EQ(msgId, inner.tagId(embedded));
    // The outer descriptor does not know the key, so the right descriptor has to be asked. This
    // failed call also overwrites msgId and index, which is why they are checked before it.
    EXPECT_FALSE(d1->GetMsgIdFromMessageKey(W(L"INV"), msgId, index));
    EXPECT_EQ(d2->prf_getSMDTagDefinition(embedded).tagClass, TagClass::Message);
    // The message index counts messages alone, whereas embedded is a row of the element table, so
    // the two numbers must not be exchanged.
    EXPECT_EQ(inner.messageIndex(embedded), 1);
    EXPECT_EQ(inner.messageIndex(other), 0);
    // An identifier from the other set gives -1 here, where the GetIndex of the column tables
    // would throw.
    EXPECT_EQ(d2->getTagDefIndex(outer.tagId(outerMessage)), -1);
    EXPECT_EQ(d2->getTagDefIndex(inner.tagId(embedded)), embedded);
    EXPECT_EQ(U8(d2->getLumoMsgSetDefinition().messageSetText1), "SET2");
}

TEST(CLumoDictionaryInfoTest, MemberLinksAndTagTablesFollowEachLevel)
{
    DictBuilder b = lumoBuilder();
    const int32_t str = b.simpleType(L"string", LT_STRING);
    const int32_t body = b.complexType(L"Body");
    const int32_t other = b.complexType(L"Other");
    const int32_t grouped = b.complexType(L"Grouped");
    for (int32_t t : {body, other, grouped}) b.typeProperty(t, L"Data Element Separation", int64_t{0});
    b.typeProperty(grouped, L"Group Indicator", L"[");
    // One simple element serves all the tagged members, since the tags are set on the members
    // themselves. The grouped element has no tag and so stays the one untagged row of Body.
    const int32_t s = b.element(L"S", str), g = b.element(L"G", grouped, 'S');
    // Body: UNH 1..1, DTM 0..3, an untagged group, DTM again, MOA 1..1, UNT.
    struct Member {
        int32_t type, element;
        const wchar_t* tag;
        int32_t min, max;
    };
    // The two members after Body belong to other types, so that a link or a search that runs past
    // the end of its level would be noticed.
    const Member rows[] = {{body, s, L"UNH", 1, 1}, {body, s, L"DTM", 0, 3}, {body, g, nullptr, 0, 1},
                           {body, s, L"DTM", 0, 1}, {body, s, L"MOA", 1, 1}, {body, s, L"UNT", 0, 1},
                           {other, s, L"UNT", 0, 1}, {grouped, s, L"V", 0, 1}};
    std::vector<int32_t> m;
    for (const Member& r : rows) {
        m.push_back(b.member(r.type, r.element, r.min, r.max));
        if (r.tag) b.memberProperty(m.back(), L"Tag", r.tag);
    }
    std::unique_ptr<CLumoDictionaryInfo> d = load(b);
    std::vector<int32_t> row;
    for (int32_t id : m) row.push_back(b.memberIndex(id));

    // {last sibling, next untagged, next mandatory tagged} of each Body row.
    const std::vector<std::vector<int32_t>> walks = {
        {row[5], row[2], row[4]}, {row[5], row[2], row[4]}, {row[5], -1, row[4]},
        {row[5], -1, row[4]},     {row[5], -1, -1},         {row[5], -1, -1}};
    for (size_t i = 0; i < walks.size(); ++i) {
        const LumoMemberLinks* l = d->getMemberLinks(row[i]);
        ASSERT_NE(nullptr, l);
        EXPECT_EQ(walks[i], (std::vector<int32_t>{l->lastSibling, l->nextUntagged, l->nextMandatoryTagged})) << i;
        // The links hold pointers to the records of the parent and the member and not copies, so a
        // walk reads them without another lookup.
        EXPECT_EQ(&d->prf_getSMDTypeDefinition(body), l->parent);
        EXPECT_EQ(&d->getLumoTypeDefinitions()[static_cast<size_t>(body)], l->lumoParent);
        EXPECT_EQ(&memberRow(*d, b, m[i]), l->lumo);
    }
    EXPECT_EQ(row[6], d->getMemberLinks(row[6])->lastSibling);  // another type's row does not follow
    // A row outside the table gives null on either side, so callers can test the pointer instead
    // of the range.
    EXPECT_EQ(nullptr, d->getMemberLinks(-1));
    EXPECT_EQ(nullptr, d->getMemberLinks(static_cast<int32_t>(d->getLumoTypeMemberDefinitions().size())));

    // {after, last, first unit} -> the first tagged sibling found.
    struct Lookup {
        int32_t after, last;
        wchar_t unit;
        int32_t found;
    };
    // The start row is left out and the last row is included: from row 0 the unit U finds UNT in
    // row 5 and not UNH itself, and from row 1 the unit D finds row 3, but not when the range ends
    // at row 2. Just the first unit of a tag is compared.
    const Lookup lookups[] = {
        {row[0], row[5], L'D', row[1]}, {row[1], row[5], L'D', row[3]}, {row[1], row[2], L'D', -1},
        {row[0], row[5], L'U', row[5]}, {row[0], row[5], L'X', -1},     {row[5], row[5], L'U', -1},
        {row[6], row[6], L'U', -1},     {row[0], row[0], L'D', -1},     {row[7], row[7], L'V', -1},
    };
    for (const Lookup& k : lookups)
        EXPECT_EQ(k.found, d->findTaggedSibling(k.after, k.last, convertChar(k.unit)))
            << k.after << " " << k.last << " " << static_cast<char>(k.unit);
}

// A candidate test that records what the level walk asks of it.
struct RecordingTest {
    // Rows listed here answer PRESENT and the rest ABSENT, so a case describes a message by naming
    // the members it contains.
    std::vector<int32_t> present;  // rows that are there
    int32_t undecided = -1;        // a row whose test cannot tell
    bool every = false;
    bool unitKnown = true;
    unsigned short unit = 0;
    std::vector<int32_t> tested;
    int unitQuestions = 0;
    LumoCandidate test(int32_t member, const LumoMemberLinks&)
    {
        // The row is noted before any answer is given, so the last entry is also the row whose
        // answer ended the walk.
        tested.push_back(member);
        // This comes before the search of the present rows, so a row that is both undecided and
        // present counts as undecided.
        if (member == undecided) return LumoCandidate::UNDECIDED;
        return std::find(present.begin(), present.end(), member) != present.end() ? LumoCandidate::PRESENT
                                                                                : LumoCandidate::ABSENT;
    }
    bool everyCandidate() const { return every; }
    bool tagUnit(const LumoMemberLinks&, unsigned short& u)
    {
        // The count shows how often the walk asks for the unit at the reader, which it may do at
        // most once.
        ++unitQuestions;
        u = unit;
        return unitKnown;
    }
};

// The parse's search of a level and the writer's question both run this
// walk: the candidates it tests, in order, and where it ends decide what a
// tag reads as. A walk that tested a candidate the tag table rules out
// costs the parse; one that passed over a candidate that may be there, or
// went on past a missing mandatory member, reads a message wrongly.
TEST(LumoSearchWalkTest, TestsTheCandidatesTheParseTestsAndEndsWhereItEnds)
{
    DictBuilder b = lumoBuilder();
    const int32_t str = b.simpleType(L"string", LT_STRING);
    const int32_t body = b.complexType(L"Body");
    const int32_t grouped = b.complexType(L"Grouped");
    for (int32_t t : {body, grouped}) b.typeProperty(t, L"Data Element Separation", int64_t{0});
    b.typeProperty(grouped, L"Group Indicator", L"[");
    const int32_t s = b.element(L"S", str), g = b.element(L"G", grouped, 'S');
    // Body: UNH 1..1, DTM 0..3, an untagged group, DTM again, MOA 1..1, UNT.
    struct Member {
        int32_t element;
        const wchar_t* tag;
        int32_t min, max;
    };
    const Member rows[] = {{s, L"UNH", 1, 1}, {s, L"DTM", 0, 3}, {g, nullptr, 0, 1},
                           {s, L"DTM", 0, 1}, {s, L"MOA", 1, 1}, {s, L"UNT", 0, 1}};
    std::vector<int32_t> m;
    for (const Member& r : rows) {
        m.push_back(b.member(body, r.element, r.min, r.max));
        if (r.tag) b.memberProperty(m.back(), L"Tag", r.tag);
    }
    // The group gets a member of its own, added after those of Body, so that the rows of Body
    // still follow one another.
    b.member(grouped, s, 0, 1);
    std::unique_ptr<CLumoDictionaryInfo> d = load(b);
    std::vector<int32_t> row;
    for (int32_t id : m) row.push_back(b.memberIndex(id));

    struct Case {
        const char* what;
        int32_t first;
        // True while the structure has not started: a mandatory member that is missing then ends
        // the walk. Once it has started, the walk passes over such a member.
        bool stops;
        wchar_t unit;  // 0: no unit known
        bool every;
        std::vector<int32_t> present;
        int32_t undecided;
        std::vector<int32_t> tested;
        LumoWalkEnd::Outcome outcome;
        int32_t at;
    };
    // The second case in steps: row 0 is where the walk starts and is tested, row 1 has a tag
    // starting with D and is passed over, row 2 has no tag to rule it out, row 3 is tested because
    // it follows that row, and row 4 is the one the tag table gives for M. Nothing remains, so the
    // level ends at its last row, 5.
    const Case cases[] = {
        {"a missing mandatory first member of an unstarted structure ends it", row[0], true, L'M', false, {}, -1,
         {row[0]}, LumoWalkEnd::MISSING_MANDATORY, row[0]},
        {"started: past it, the untagged one, the row after it, the tag table's", row[0], false, L'M', false, {},
         -1, {row[0], row[2], row[3], row[4]}, LumoWalkEnd::LEVEL_ENDED, row[5]},
        {"the tag table finds the member there past the others", row[0], false, L'U', false, {row[5]}, -1,
         {row[0], row[2], row[3], row[5]}, LumoWalkEnd::FOUND, row[5]},
        {"unstarted: a later mandatory tagged member is tested and ends it", row[1], true, L'X', false, {}, -1,
         {row[1], row[2], row[3], row[4]}, LumoWalkEnd::MISSING_MANDATORY, row[4]},
        {"the first member there ends the walk", row[0], false, L'D', false, {row[1], row[3]}, -1,
         {row[0], row[1]}, LumoWalkEnd::FOUND, row[1]},
        {"every candidate in turn, none passed over", row[0], false, L'M', true, {}, -1,
         {row[0], row[1], row[2], row[3], row[4], row[5]}, LumoWalkEnd::LEVEL_ENDED, row[5]},
        {"a test that cannot tell ends the walk", row[0], false, L'M', false, {row[4]}, row[2], {row[0], row[2]},
         LumoWalkEnd::UNDECIDED, row[2]},
        {"no unit known: every tag but a mandatory one that stops is passed over", row[0], false, 0, false, {},
         -1, {row[0], row[2], row[3]}, LumoWalkEnd::LEVEL_ENDED, row[5]},
        {"no member row to start from", -1, false, L'M', false, {}, -1, {}, LumoWalkEnd::NO_MEMBER, -1},
    };
    for (const Case& c : cases) {
        RecordingTest test;
        test.present = c.present;
        test.undecided = c.undecided;
        test.every = c.every;
        // A unit of 0 in the table means that the unit cannot be read, so the tag table cannot be
        // asked and tagged rows are passed over.
        test.unitKnown = c.unit != 0;
        test.unit = convertChar(c.unit);
        const LumoWalkEnd end = lumoSearchLevel(*d, c.first, c.stops, test);
        EXPECT_EQ(c.tested, test.tested) << c.what;
        EXPECT_EQ(c.outcome, end.outcome) << c.what;
        // The row reported depends on the outcome: the row that was found, missing or undecided,
        // the last sibling when the level ended, and -1 when there was no member to start from.
        EXPECT_EQ(c.at, end.member) << c.what;
        // The unit is read once a walk, and never where every candidate is tested.
        EXPECT_LE(test.unitQuestions, c.every ? 0 : 1) << c.what;
    }
}

// The writer asks the walk across the levels the parse takes whether a tag
// reads as a member's several levels up: the parse goes no higher than a
// structure that decides its own end (an encoded length with a tag), and
// the writer's answer stops there too; a delimited level in its place lets
// the tag of the level above read.
TEST(CLumoDictionaryInfoTest, ATagReadsAsAMemberUpToAStructureThatEndsByItsLength)
{
    struct Case {
        const char* what;
        // The separation of the inner structure and the tag of the member that holds it decide
        // together; the last two cases change just the tag and get opposite answers.
        int64_t innerSeparation;
        const wchar_t* innerTag;  // the inner structure's member tag
        bool readsAsOuter;
    };
    const Case cases[] = {
        {"a delimited level: the level above reads the tag", 0, L"ENC", true},
        {"an encoded length with a tag decides its own end", 7, L"ENC", false},
        {"an encoded length without a tag does not", 7, nullptr, true},
    };
    for (const Case& c : cases) {
        DictBuilder b = lumoBuilder();
        const int32_t str = b.simpleType(L"string", LT_STRING);
        const int32_t outer = b.complexType(L"Outer", 5);
        b.typeProperty(outer, L"Data Element Separation", int64_t{0});
        b.typeProperty(outer, L"Tag Data Separator", L"+");
        const int32_t inner = b.complexType(L"Inner", 5);
        b.typeProperty(inner, L"Data Element Separation", c.innerSeparation);
        b.typeProperty(inner, L"Tag Data Separator", L"+");
        // Every member here is optional, so no missing mandatory member can end the walk before it
        // reaches the outer level.
        const int32_t innerMember = b.member(inner, b.element(L"B", str), 0, 1);
        b.memberProperty(innerMember, L"Tag", L"BBB");
        const int32_t group = b.member(outer, b.element(L"I", inner), 0, 1);
        if (c.innerTag) b.memberProperty(group, L"Tag", c.innerTag);
        const int32_t after = b.member(outer, b.element(L"X", str), 0, 1);
        b.memberProperty(after, L"Tag", L"XXX");
        std::unique_ptr<CLumoDictionaryInfo> d = load(b);
        // The walk asks this callback for the separator that ends a tag. It returns a reference
        // into the type record, so the explicit return type is needed: without it the text would
        // be returned as a copy.
        const auto separatorOf = [](const void*, const prf_LUMO_TYPE_DEFINITION& t) -> const VornWstring& {
            return t.tagDataSeparator.getValue();
        };
        LumoTagWalk walk(*d, separatorOf, nullptr);
        const int32_t innerType = d->getMemberLinks(b.memberIndex(innerMember))->parentTypeIndex;
        // The levels go from the innermost outwards, each with its type and the member the walk
        // stands at. The second level stands at the member that holds the inner structure, so the
        // member X after it is the next to be tried.
        const LumoWalkLevel levels[] = {{innerType, b.memberIndex(innerMember)},
                                        {d->getMemberLinks(b.memberIndex(group))->parentTypeIndex,
                                         b.memberIndex(group)}};
        // The text has the separator after the tag, as a tag reads as complete only together with
        // the separator of its level.
        const std::vector<unsigned short> text = {'X', 'X', 'X', '+'};
        EXPECT_EQ(c.readsAsOuter ? b.memberIndex(after) : -1, walk.memberReadAs(levels, 2, text.data(), text.size()))
            << c.what;
        // The level's own members read wherever it stands.
        const std::vector<unsigned short> own = {'B', 'B', 'B', '+'};
        // START places the walk before the first member of the inner level. In the first question
        // it stood at that member already, with BBB behind it.
        const LumoWalkLevel start[] = {{innerType, LumoWalkLevel::START}, levels[1]};
        EXPECT_EQ(b.memberIndex(innerMember), walk.memberReadAs(start, 2, own.data(), own.size())) << c.what;
    }
}

// A member found by its group indicator keeps the indicator's first unit
// only where no service string or hexadecimal form can change what is
// compared: a search that refused a unit by it would pass over a member
// that is there.
TEST(CLumoDictionaryInfoTest, OnlyAPlainGroupIndicatorGivesItsFirstUnit)
{
    DictBuilder b = lumoBuilder();
    const int32_t str = b.simpleType(L"string", LT_STRING);
    const int32_t file = b.complexType(L"File", 4);
    b.typeProperty(file, L"Data Element Separation", int64_t{0});
    b.typeProperty(file, L"Tag Data Separator", L"*");
    struct Kind {
        const wchar_t* name;
        const wchar_t* indicator;
        int32_t unit;
    };
    // The markup <X12_DS> can change with the message, and <0x49> is a hexadecimal form, so
    // neither gives a unit. <CR> always stands for the one unit 13, so it does.
    const Kind kinds[] = {{L"Plain", L"ISA", L'I'},
                          {L"ServiceString", L"<X12_DS>A", -1},
                          {L"Hexadecimal", L"<0x49>SA", -1},
                          {L"Mnemonic", L"<CR>A", 13},
                          {L"None", nullptr, -1}};
    std::vector<int32_t> m;
    for (const Kind& k : kinds) {
        const int32_t t = b.complexType(k.name, 5);
        b.typeProperty(t, L"Data Element Separation", int64_t{2});
        if (k.indicator) b.typeProperty(t, L"Group Indicator", k.indicator);
        b.member(t, b.element((std::wstring(k.name) + L"V").c_str(), str), 0, 1);
        m.push_back(b.member(file, b.element(k.name, t), 0, 1));
    }
    // The tag has the same text as the plain indicator. The unit must still be -1, because the
    // table covers group indicators and not tags.
    const int32_t tagged = b.member(file, b.element(L"T", str), 0, 1);
    b.memberProperty(tagged, L"Tag", L"ISA");
    std::unique_ptr<CLumoDictionaryInfo> d = load(b);

    for (size_t i = 0; i < m.size(); ++i) {
        const int32_t row = b.memberIndex(m[i]);
        // The number goes through convertChar as the indicator's text did, so both sides are
        // compared in the same character form.
        const int32_t expected = kinds[i].unit < 0 ? -1 : convertChar(static_cast<wchar_t>(kinds[i].unit));
        EXPECT_EQ(expected, d->getIndicatorUnit(row)) << U8(VornWstring(convertString(kinds[i].name)));
        // A member whose indicator gives no first unit is still found by its group indicator; it
        // is just tested in full instead of being ruled out early.
        EXPECT_EQ(kinds[i].indicator ? GROUP_INDICATOR_TEST : NO_BITSTREAM_TEST,
                  d->getMemberLinks(row)->lumo->bitstreamTest);
    }
    EXPECT_EQ(-1, d->getIndicatorUnit(b.memberIndex(tagged)));
    // Rows outside the table give -1, the same answer as for a member without a usable unit.
    EXPECT_EQ(-1, d->getIndicatorUnit(-1));
    EXPECT_EQ(-1, d->getIndicatorUnit(static_cast<int32_t>(d->getLumoTypeMemberDefinitions().size())));
}

// An any-order level tries its members from the first, and the unit at the
// reader rules out those whose plain indicator starts with another: the
// first it does not rule out is the first indicator starting with it (one
// starting alike comes later), else the first member no plain indicator
// finds; a tag, or the end of the members, leaves none.
TEST(CLumoDictionaryInfoTest, TheUnitThereGivesTheFirstAnyOrderCandidate)
{
    DictBuilder b = lumoBuilder();
    const int32_t str = b.simpleType(L"string", LT_STRING);
    // Maps each indicator to the type that carries it. The type names are numbered by the size of
    // the map, which grows at the end of each round, so they differ.
    std::map<std::wstring, int32_t> groups;
    for (const wchar_t* indicator : {L"[A", L"[B", L"]", L"<0x5B>C", L""}) {
        const std::wstring name = std::wstring(L"G") + std::to_wstring(groups.size());
        const int32_t t = b.complexType(name.c_str(), 5);
        b.typeProperty(t, L"Data Element Separation", int64_t{2});
        // The empty indicator stands for a type without the property, so nothing is set for it.
        if (indicator[0]) b.typeProperty(t, L"Group Indicator", indicator);
        b.member(t, b.element((name + L"V").c_str(), str), 0, 1);
        groups[indicator] = t;
    }
    // Each level's members by indicator ("T": tagged; "": nothing to test).
    const std::vector<std::vector<std::wstring>> levels = {
        {L"[A", L"[B", L"]", L""}, {L"[A", L"T", L""}, {L"", L"[A"}, {L"[A", L"<0x5B>C", L"]", L""}, {L"[A", L"]"}};
    std::vector<int32_t> types;
    std::vector<std::vector<int32_t>> members;
    for (size_t i = 0; i < levels.size(); ++i) {
        const std::wstring name = std::wstring(L"Level") + std::to_wstring(i);
        types.push_back(b.complexType(name.c_str(), 4));
        b.typeProperty(types.back(), L"Data Element Separation", int64_t{0});
        members.emplace_back();
        for (size_t j = 0; j < levels[i].size(); ++j) {
            // The level's name and the position make up the element name, so types that several
            // levels share are still reached through separate elements.
            const std::wstring element = name + L"M" + std::to_wstring(j);
            const bool tagged = levels[i][j] == L"T";
            // A tagged member is a plain string with a tag; the others take the group type that
            // has the wanted indicator.
            const int32_t type = tagged ? str : groups[levels[i][j]];
            const int32_t m = b.member(types.back(), b.element(element.c_str(), type), 0, 1);
            if (tagged) b.memberProperty(m, L"Tag", L"T");
            members.back().push_back(m);
        }
    }
    std::unique_ptr<CLumoDictionaryInfo> d = load(b);

    // {level, unit, the member tried first (-1: none)}.
    struct Case {
        size_t level;
        wchar_t unit;
        int32_t member;
    };
    // In level 0 the unit "[" gives member 0 although member 1 starts alike, and "z" leaves member
    // 3, which has no indicator. In level 3 the unit "]" gives member 1, because its hexadecimal
    // indicator cannot be ruled out and it comes before the matching member 2. Level 4 has nothing
    // left for "z".
    const Case cases[] = {{0, L'[', 0}, {0, L']', 2}, {0, L'z', 3}, {1, L'[', 0}, {1, L'T', -1}, {1, L'z', -1},
                          {3, L'[', 0}, {3, L']', 1}, {3, L'z', 1}, {4, L']', 1}, {4, L'z', -1}};
    for (const Case& c : cases) {
        // The candidate lookup is meant for levels that pass this check, so a level that fails it
        // ends the test here. Level 2 fails it and is therefore left out of the cases.
        ASSERT_TRUE(d->startsWithIndicators(types[c.level])) << c.level;
        // The case names a position within its level, which has to go through the member's
        // identifier to become a table row; -1 is passed on as it is.
        const int32_t expected = c.member < 0 ? -1 : b.memberIndex(members[c.level][static_cast<size_t>(c.member)]);
        EXPECT_EQ(expected, d->firstAnyOrderCandidate(types[c.level], convertChar(c.unit)))
            << c.level << " " << static_cast<char>(c.unit);
    }
    // A first member that no plain indicator finds rules nothing out.
    EXPECT_FALSE(d->startsWithIndicators(types[2]));
    // The group's own first member is a plain string without an indicator, so this type does not
    // qualify either, even though it carries an indicator itself.
    EXPECT_FALSE(d->startsWithIndicators(groups[L"[A"]));
    // A type row outside the table answers false on both sides instead of throwing.
    EXPECT_FALSE(d->startsWithIndicators(-1));
    EXPECT_FALSE(d->startsWithIndicators(static_cast<int32_t>(d->getLumoTypeDefinitions().size())));
}
