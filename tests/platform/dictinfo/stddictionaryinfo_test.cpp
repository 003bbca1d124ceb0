// The standard dictionary loaded from a builder-made buffer: type queries,
// values, default events, lookups and the serialised round trip.
#include "dictbuilder.h"
#include "dictmessages.h"
#include "vornexception.h"
#include "recordcapture.h"
#include "vornnamemanager.h"
#include "wtext.h"

#include <gtest/gtest.h>

namespace {

// A descriptor that builds the records these tests read, as a plug-in's
// descriptor does after loading.
class TestDescriptor : public StdDictionaryInfo {
public:
    // Builds one record per raw row and keeps row order, so an index handed out by the builder
    // picks the same element in iTypeDefs and iTagDefs as in the raw tables. Base types are
    // resolved from id to row index here, before populateMaps has run; the maps come last, when
    // both record lists are complete.
    void postProcessDictionary() override
    {
        ++postProcessed;
        for (int32_t i = 0; i < iTypeTableDefs.getRowCount(); ++i) {
            const SMD_TYPE_DEFINITION& raw = iTypeTableDefs.getRow(i);
            prf_SMD_TYPE_DEFINITION t;
            t.typeId = raw.typeId;
            t.baseTypeId = raw.baseTypeId;
            t.baseTypeIndex = prf_getTypeDefIndex(raw.baseTypeId);
            t.variety = raw.variety;
            t.itemTypeIndex = raw.itemTypeIndex;
            iTypeDefs.push_back(t);
        }
        for (int32_t i = 0; i < iTagTableDefs.getRowCount(); ++i) {
            VornWstring name(iTagTableDefs.getRow(i).name);
            // The local name is what follows the caret: in "urn:x^F1" find gives 5 and substr(6)
            // gives "F1". For a name without a caret, find gives npos, npos + 1 wraps to 0 as with
            // std::basic_string, and the whole name is the local name.
            prf_SMD_TAG_DEFINITION t(name, name.substr(name.find('^') + 1));
            t.id = iTagTableDefs.getRow(i).id;
            iTagDefs.push_back(t);
        }
        populateMaps();
    }
    // Counts calls of the hook, so that a test can tell whether loading or serialising ran it more
    // than once.
    int postProcessed = 0;
};

// The pointer belongs to the string passed in. With a temporary, as in U(W(L"Tag")), it is good
// only until the end of the full expression, so don't store it.
const unsigned short* U(const VornWstring& s) { return s.c_str(); }

// A null pointer becomes "(null)", which keeps a value that was not set apart from one that is an
// empty string.
std::string text(const unsigned short* p) { return p ? U8(VornWstring(p)) : "(null)"; }

}  // namespace

// A type derived from a union counts as a union, and a type derived from a list gives the list's
// item type. The derived cases sit one step from their base; longer chains are not tried. Index -1
// is a legal question, answered with false and -1.
TEST(StdDictionaryInfoTest, TypeQueriesLookThroughOneBaseType)
{
    DictBuilder b;
    int32_t str = b.simpleType(L"string", LT_STRING);
    int32_t uni = b.unionType(L"U");
    int32_t fromUnion = b.derivedType(L"FromU", uni);
    int32_t list = b.listType(L"L", str);
    int32_t fromList = b.derivedType(L"FromL", list);
    int32_t fromString = b.derivedType(L"FromS", str);
    TestDescriptor d;
    b.loadInto(d);

    struct Case {
        int32_t type;
        bool isUnion;
        int32_t itemType;
    } cases[] = {
        {-1, false, -1}, {str, false, -1}, {uni, true, -1}, {fromUnion, true, -1},
        {list, false, str}, {fromList, false, str}, {fromString, false, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(d.isUnion(c.type), c.isUnion) << c.type;
        EXPECT_EQ(d.getItemTypeIndex(c.type), c.itemType) << c.type;
    }
    // fromString is the last type added, so fromString + 1 is the first index past the end. Unlike
    // -1, such an index must throw.
    for (int32_t bad : {fromString + 1, 1000}) {
        try {
            d.isUnion(bad);
            // Reached only if nothing was thrown. ADD_FAILURE records this and lets the loop go on
            // to the next index, where FAIL would leave the test.
            ADD_FAILURE();
        } catch (const VornParserException& e) {
            EXPECT_EQ(e.messageNumber(), CP_INTERNAL_ERROR);
            EXPECT_EQ(e.insertTexts()[1], "CheckedVector::error - vector index out of range.");
        }
    }
}

TEST(StdDictionaryInfoTest, BaseTypeNamingNoTypeFailsTheRecordCheck)
{
    DictBuilder b;
    int32_t t = b.simpleType(L"T", LT_STRING);
    // The one type in this dictionary now names a base id that no row has. loadInto stands outside
    // the EXPECT_THROW checks, so loading has to succeed; the error shows only when a query
    // follows the base type.
    b.type(t).baseTypeId = 99;
    TestDescriptor d;
    b.loadInto(d);
    EXPECT_THROW(d.isUnion(t), VornParserException);
    EXPECT_THROW(d.getItemTypeIndex(t), VornParserException);
}

TEST(StdDictValueDefsTest, GetDataGivesEachLogicalTypeItsValue)
{
    PWFDateTime when;
    when.year = 2024;
    when.month = 2;
    when.day = 29;
    PWFInterval span;
    span.days = 3;
    DictBuilder b;
    // -9000000000 does not fit in 32 bits, so a value cut to an int32_t on its way through the
    // buffer would show. 29 February does the same for date handling that forgets leap years.
    std::vector<PWFData> values = {
        PWFData(W(L"text"), LT_STRING), PWFData(W(L"-12.50"), LT_DECIMAL), PWFData(-9000000000LL),
        PWFData(2.5),                   PWFData(true),                     PWFData(span),
        PWFData(when),
    };
    // Values go into an empty builder in order, so row i holds values[i]. The seven rows 0 to 6
    // are followed by emptyText as row 7, which makes emptyText + 1 the first invalid row.
    for (const PWFData& v : values) b.value(v);
    int32_t emptyText = b.value(PWFData(W(L""), LT_STRING));
    TestDescriptor d;
    b.loadInto(d);

    for (size_t i = 0; i < values.size(); ++i) {
        PWFData got = d.iValueDefs.getData(static_cast<int32_t>(i));
        EXPECT_EQ(got.getDataLogicalType(), values[i].getDataLogicalType()) << i;
        EXPECT_EQ(got, values[i]) << i;
        // Reads the same row a second way, by building a record from the raw row instead of asking
        // the table. Both ways must give the original type and value.
        prf_SMD_VALUE_DEFINITION record(d.iValueDefs.getRow(static_cast<int32_t>(i)));
        EXPECT_EQ(record.logicalType, values[i].getDataLogicalType());
        EXPECT_EQ(record.value, values[i]) << i;
    }
    // A text refers to the dictionary's copy; an empty text is not stored.
    EXPECT_EQ(d.iValueDefs.getData(0).getStringValue(), d.iValueDefs.getText(0));
    // An empty text has two faces: getText gives null, while getData still gives a string value,
    // of length 0. Callers of getText must be ready for the null.
    EXPECT_EQ(d.iValueDefs.getText(emptyText), nullptr);
    EXPECT_EQ(d.iValueDefs.getData(emptyText).getStringLength(), 0);
    EXPECT_THROW(d.iValueDefs.getData(emptyText + 1), VornParserException);
}

TEST(StdDictValueDefsTest, ATypeWithoutValueFormIsADictionaryError)
{
    DictBuilder b;
    int32_t none = b.value(PWFData(LT_NONE));
    int32_t binary = b.value(PWFData(LT_BINARY));
    TestDescriptor d;
    b.loadInto(d);
    for (int32_t row : {none, binary}) {
        // Made anew for each row, so the count of one line below covers this row's getData call
        // alone.
        RecordCapture capture(3);
        try {
            d.iValueDefs.getData(row);
            ADD_FAILURE();
        } catch (const VornParserException& e) {
            EXPECT_EQ(e.messageNumber(), CP_DICTIONARY_ERROR);
            EXPECT_STREQ(e.fileNameString(), "stddictionaryinfo");
            EXPECT_STREQ(e.functionNameString(), "StdDictValueDefs::getData");
            EXPECT_EQ(e.insertTexts(),
                      std::vector<std::string>({"Tried to get a value from the dictionary with an invalid type"}));
        }
        // Checked before the record constructor runs, since that throws too and might add lines of
        // its own. The ASSERT also guards the access to lines()[0].
        ASSERT_EQ(capture.lines().size(), 1u);
        // 53 is the length of the expected prefix, including its last space. What the trace line
        // says after it is left open.
        EXPECT_EQ(capture.lines()[0].substr(0, 53), "trace StdDictValueDefs::getData | Throwing exception ");
        try {
            // The record constructor refuses the type by itself, with the same message number but
            // another source file name, which shows that it does not go through getData.
            prf_SMD_VALUE_DEFINITION record(d.iValueDefs.getRow(row));
            ADD_FAILURE();
        } catch (const VornParserException& e) {
            EXPECT_EQ(e.messageNumber(), CP_DICTIONARY_ERROR);
            EXPECT_STREQ(e.fileNameString(), "stddictdefs");
        }
    }
}

namespace {

// Turns each call into one line of text, so a whole sequence can be compared at once, order
// included. The worker info is left out of the lines because the test passes mere storage for it.
class RecordingDelegate : public StdDictEventDelegate {
public:
    void startElement(int32_t id, unsigned short kind, const WorkerInfoPtr&, int32_t a, int32_t b, int32_t c,
                      int32_t d, int32_t e) override
    {
        calls.push_back("startElement " + std::to_string(id) + " " + std::to_string(kind) + " " + std::to_string(a) +
                        " " + std::to_string(b) + " " + std::to_string(c) + " " + std::to_string(d) + " " +
                        std::to_string(e));
    }
    void endElement(int32_t id, const WorkerInfoPtr&) override { calls.push_back("endElement " + std::to_string(id)); }
    void data(const PWFData& v, const WorkerInfoPtr&, int32_t a, int32_t b) override
    {
        calls.push_back("data " + v.debugText() + " " + std::to_string(a) + " " + std::to_string(b));
    }
    std::vector<std::string> calls;
};

}  // namespace

TEST(StdDictionaryInfoTest, DefaultEventsPassElementsOnWithoutTheirLastThreeArguments)
{
    StdDictionaryInfo d;
    RecordingDelegate delegate;
    d.setEventDelegate(&delegate);
    alignas(16) static char storage[64] = {};
    const WorkerInfoPtr& wip = *reinterpret_cast<const WorkerInfoPtr*>(storage);  // only passed on, never read
    // Calls go through the base class, so the overrides are reached by virtual dispatch, and both
    // forms of startMessageContent, by id and by name, can be called.
    DictionaryInfo& base = d;
    // Must still be 7 after startMessageContent: the default accepts the message without putting
    // another id in its place.
    int32_t id = 7;
    // 30, 40 and 50 differ from -1, so the recorded "-1 -1 -1" can only come from the descriptor
    // replacing them. The message content calls further down leave no line with the delegate at
    // all.
    base.startElement(5, 3, wip, 1, 2, 30, 40, 50);
    base.endElement(5, wip);
    base.data(PWFData(12), wip, 8, 9);
    EXPECT_TRUE(base.startMessageContent(id, 6, wip, 0, 1, 2, 3));
    EXPECT_TRUE(base.startMessageContent(U(W(L"m")), 6, wip, 0));
    EXPECT_TRUE(base.haveEmbeddedMessageId());
    base.endMessageContent(5, wip);
    EXPECT_EQ(id, 7);
    EXPECT_EQ(delegate.calls, std::vector<std::string>({"startElement 5 3 1 2 -1 -1 -1", "endElement 5",
                                                        "data " + PWFData(12).debugText() + " 8 9"}));
}

TEST(StdDictionaryInfoTest, BuilderDictionarySurvivesTheRoundTripAndAnswersLookups)
{
    DictBuilder b(L"LUMO");
    b.name(L"ORDERS").messageSet(L"MS1").version(5).level(1);
    int32_t ns = b.addNamespace(L"urn:x");
    int32_t str = b.simpleType(L"string", LT_STRING);
    int32_t date = b.simpleType(L"date", LT_DATETIME);
    int32_t myDate = b.derivedType(L"urn:x^MyDate", date);
    int32_t head = b.complexType(L"Head");
    int32_t body = b.complexType(L"Body");
    int32_t f1 = b.element(L"urn:x^F1", str);
    int32_t f2 = b.element(L"F2", myDate);
    int32_t h = b.element(L"H", head);
    // element returns a row index, not an id; b.tag takes the row, while b.tagId turns it into the
    // id that the lookups expect. member is different and returns the member's id.
    b.tag(f1).namespaceIndex = ns;
    b.tag(f2).nillable = 1;
    b.tag(f2).defaultValueIndex = b.value(PWFData(W(L"2024-01-01"), LT_STRING));
    // Members are laid out by type: Head's first, though declared last.
    int32_t m1 = b.member(body, f1, 0, -1);
    int32_t m2 = b.member(body, h);
    int32_t m3 = b.member(head, f2, 1, 1);
    int32_t msg = b.message(L"Order", body);
    b.dependency(L"urn:dep");
    b.tagProperty(f1, L"Tag", L"F1:").tagProperty(f2, L"Tag", L"F2:");
    // The same property name under a second wire format. Property tables are found by format and
    // name together, so this must not overwrite the "F1:" set for LUMO.
    b.tagProperty(f1, L"Tag", L"other", L"XML1");
    b.memberProperty(m3, L"Length", 12).memberProperty(m1, L"Length", int64_t(-1));
    b.messageSetProperty(L"Default CCSID", 1208).messageSetProperty(L"Group Indicator", L"{");
    // Declares a column that no type fills, to show further down that the table exists although
    // its values are null.
    b.column(STD_SMD_TYPE_DEFINITION, L"Delimiter", LT_STRING);
    std::vector<char> buffer = b.build();

    TestDescriptor d;
    d.FromQLBuffer(buffer.data(), static_cast<unsigned int>(buffer.size()), false);
    std::vector<char> again;
    d.ToQLBuffer(again);
    // Byte for byte the same, although the records and maps were built in between:
    // postProcessDictionary must leave the raw tables as they were loaded.
    EXPECT_EQ(again, buffer);
    EXPECT_EQ(d.postProcessed, 1);

    EXPECT_EQ(U8(d.getWireFormatIdentifier()), "LUMO");
    EXPECT_EQ(d.getDictionaryVersion(), 5);
    EXPECT_EQ(d.getDictionaryLevel(), 1);
    EXPECT_EQ(U8(d.getTraceMsgSetNameID()), "ORDERS (MS1)");
    EXPECT_EQ(d.getBaseDictionary(), &d);

    EXPECT_EQ(d.getTagDefIndex(b.tagId(f2)), f2);
    EXPECT_EQ(d.getTagDefIndex(99999), -1);
    const prf_SMD_TAG_DEFINITION* tag = nullptr;
    int32_t index = 0;
    // The return value is a status, 0 for found and 1 for not found; the row comes back in index,
    // which is set to -1 on a miss.
    EXPECT_EQ(d.getTagDefinition(b.tagId(f1), tag, index), 0);
    EXPECT_EQ(index, f1);
    EXPECT_EQ(U8(tag->GetLocalName()), "F1");
    EXPECT_EQ(d.getTagDefinition(5, tag, index), 1);
    EXPECT_EQ(index, -1);
    // Rows by type: Head's m3 is 0, then Body's m1 is 1 and m2 is 2. This is why firstMemberIndex
    // is 0 for head and 1 for body, and -1 for a simple type.
    EXPECT_EQ(b.memberIndex(m3), 0);
    EXPECT_EQ(d.getStructDefIndexFromMbrID(m3), 0);
    EXPECT_EQ(d.getStructDefIndexFromMbrID(m1), 1);
    // With a second argument the return value turns from the row into a status, so 0 here means
    // found, and the row, 2, is in index.
    EXPECT_EQ(d.getStructDefIndexFromMbrID(m2, index), 0);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(d.getStructDefIndexFromMbrID(4, index), 1);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(d.prf_getTypeDefIndex(b.typeId(myDate)), myDate);
    EXPECT_EQ(d.iTypeTableDefs.getRow(body).firstMemberIndex, 1);
    EXPECT_EQ(d.iTypeTableDefs.getRow(head).firstMemberIndex, 0);
    EXPECT_EQ(d.iTypeTableDefs.getRow(str).firstMemberIndex, -1);

    struct TypeText {
        const wchar_t* local;
        const wchar_t* uri;
        bool noNamespaces;
        int32_t index;
    } texts[] = {{L"MyDate", L"urn:x", false, myDate}, {L"MyDate", L"", false, -1}, {L"MyDate", L"", true, myDate},
                 {L"string", L"", false, str},         {L"MyDate", L"urn:y", false, -1}};
    for (const TypeText& t : texts) {
        // A miss still returns 0; only index, at -1, tells that no type matched. MyDate with an
        // empty URI is such a miss, unless noNamespaces is set, which makes the local name enough.
        EXPECT_EQ(d.getTypeIndexForTypeText(U(W(t.local)), W(t.uri), index, t.noNamespaces), 0);
        EXPECT_EQ(index, t.index) << U8(W(t.local)) << " " << U8(W(t.uri));
    }
    EXPECT_EQ(U8(d.getTraceTextForID(b.tagId(msg))), "Order");
    EXPECT_EQ(U8(d.getTraceTextForID(b.tagId(f1))), "urn:x^F1");
    EXPECT_EQ(U8(d.getTraceTextForID(4)), "");
    // myDate leads to its base, date. An index of -1 gives an empty name and no exception.
    EXPECT_EQ(U8(d.getEventualParentTypeName(myDate)), "date");
    EXPECT_EQ(U8(d.getEventualParentTypeName(-1)), "");

    // Raw rows and columns read back through the table references.
    EXPECT_EQ(text(d.iNamespaceDefs.getRow(ns).text), "urn:x");
    EXPECT_EQ(text(d.iStringTableDefs.getRow(0).text), "urn:dep");
    EXPECT_EQ(text(d.iMessageDefs.getRow(0).name), "Order");
    EXPECT_EQ(d.iTagTableDefs.getRow(f2).nillable, 1);
    EXPECT_EQ(d.iValueDefs.getData(d.iTagTableDefs.getRow(f2).defaultValueIndex), PWFData(W(L"2024-01-01")));
    const StringTableGroup& tags = d.getTable(STD_SMD_TAG_DEFINITION)->group();
    EXPECT_EQ(text(tags.FindTable(U(W(L"LUMO")), U(W(L"Tag")))->GetValue(f1)), "F1:");
    EXPECT_EQ(text(tags.FindTable(U(W(L"LUMO")), U(W(L"Tag")))->GetValue(h)), "(null)");
    EXPECT_EQ(text(tags.FindTable(U(W(L"XML1")), U(W(L"Tag")))->GetValue(f1)), "other");
    const StringTableGroup& members = d.getTable(STD_SMD_STRUCTURE_ELEMENT_DEFINITION)->group();
    // Values sit at member rows, not ids: row 0 is m3 with 12 and row 1 is m1 with -1, though m1
    // was declared first.
    EXPECT_EQ(members.FindTable(U(W(L"LUMO")), U(W(L"Length")))->GetIntValue(0), 12);
    EXPECT_EQ(members.FindTable(U(W(L"LUMO")), U(W(L"Length")))->GetIntValue(1), -1);
    EXPECT_EQ(d.getTable(STD_MSGSET_DEFINITION)->group().FindTable(U(W(L"LUMO")), U(W(L"Default CCSID")))->GetIntValue(0),
              1208);
    const StringTable* delimiter =
        d.getTable(STD_SMD_TYPE_DEFINITION)->group().FindTable(U(W(L"LUMO")), U(W(L"Delimiter")));
    ASSERT_NE(delimiter, nullptr);
    EXPECT_EQ(delimiter->GetValue(body), nullptr);
}

TEST(StdDictionaryInfoTest, ElementRecordsHoldTheirInternedNamesUntilTheyGo)
{
    VornLocalNameManager& names = VornLocalNameManager::nameManager();
    // No other test in this file uses these names, so the counts start from zero. The two strings
    // hold no reference themselves, or the final counts could not be 0 while they live.
    VornWstring full = W(L"urn:interned^Elem");
    VornWstring local = W(L"Elem");
    {
        DictBuilder b;
        int32_t t = b.simpleType(L"string", LT_STRING);
        b.element(L"urn:interned^Elem", t);
        b.element(L"urn:interned^Elem", t);
        TestDescriptor d;
        b.loadInto(d);
        // Two elements with one name make two records, and each record holds the full and the
        // local name once.
        EXPECT_EQ(names.referenceCount(full), 2);
        EXPECT_EQ(names.referenceCount(local), 2);
        prf_SMD_TAG_DEFINITION copy = d.prf_getSMDTagDefinition(0);
        EXPECT_EQ(names.referenceCount(full), 3);
        EXPECT_EQ(copy.GetName().c_str(), d.prf_getSMDTagDefinition(1).GetName().c_str());  // one shared buffer
    }
    // The block has ended, so both the copy and the descriptor's two records are gone, and with
    // them all three references.
    EXPECT_EQ(names.referenceCount(full), 0);
    EXPECT_EQ(names.referenceCount(local), 0);
}
