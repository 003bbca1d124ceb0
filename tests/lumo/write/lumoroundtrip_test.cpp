// Round trips through the Lumo plug-in loaded as the host loads it: each
// message parsed into the tree the host builds from the events, and that
// tree written back by the same worker. The bytes come back as they were,
// except where the written form is defined otherwise; each such case gives
// the exact bytes written and says why. Then the worker's write side over
// many messages: failed writes and memory.
#include "lumopluginfixture.h"
#include "ordersdictionary.h"
#include "standardsdictionaries.h"

#include <fstream>
#include <functional>
#include <iterator>

namespace {

void messageSet(DictBuilder& b)
{
    b.messageSetProperty(L"Messaging Standard", int64_t{0});
    b.messageSetProperty(L"Default CCSID", 1208);
    b.messageSetProperty(L"Trim Fix Len String", int64_t{0});
    b.messageSetProperty(L"Tag Length", int64_t{0});
}

int32_t tagged(DictBuilder& b, int32_t type, int32_t element, const wchar_t* tag, int32_t minOccurs = 1,
               int32_t maxOccurs = 1, int64_t length = -1)
{
    const int32_t m = b.member(type, element, minOccurs, maxOccurs);
    b.memberProperty(m, L"Tag", tag);
    if (length >= 0) b.memberProperty(m, L"Length", length);
    return m;
}

void separation(DictBuilder& b, int32_t type, int64_t kind, const wchar_t* tagDataSeparator,
                const wchar_t* delimiter = nullptr)
{
    b.typeProperty(type, L"Data Element Separation", kind);
    b.typeProperty(type, L"Tag Data Separator", tagDataSeparator);
    if (delimiter) b.typeProperty(type, L"Delimiter", delimiter);
}

std::string sample(const char* name)
{
    std::ifstream in(std::string(LUMO_SAMPLES_DIR) + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A node for a member of the builder's dictionary, as the host's tree holds it.
MessageTreeNode& memberNode(MessageTreeNode& parent, DictBuilder& b, int32_t memberId, const wchar_t* name)
{
    const SMD_STRUCTURE_ELEMENT_DEFINITION& row = b.memberRow(memberId);
    MessageTreeNode& n = parent.add(name);
    n.memberId(memberId).memberIndex(b.memberIndex(memberId)).tagIndex(row.elementIndex).typeIndex(
        row.typePropertiesIndex);
    if (row.elementIndex >= 0) n.tagId(b.tagId(row.elementIndex));
    return n.category(3);
}

}  // namespace

// --- Tagged Delimited ---------------------------------------------------------------------------

TEST(LumoRoundTripTaggedDelimited, OrderMessages)
{
    OrdersDictionary o;
    LumoRoundTrip trip(o.builder, o.orders);
    expectRoundTrips(trip, {
        // Groups, repeats, the choice's second branch, open content, decimals.
        {"UNH+REF=ORD0002'BGM+DOC=105:NUM=PO-4712'DTM+Q=137:D=20240315'DTM+Q=2:D=20240322'RFF+REF=CT-9'"
         "NAD+ROLE=BY:ID=5412'CTA+NAME=Ann'NAD+ROLE=SU:ID=4012'ZZZ+an unknown segment'"
         "LIN+NUM=1:ITEM=400'QTY+Q=1.5'LIN+NUM=2:ITEM=401'PRI+AMT=3.10'UNT+CNT=12:REF=ORD0002",
         nullptr},
        // Empty fields are written with their tags.
        {"UNH+REF=:TYP=X'BGM+DOC=1:NUM=B'LIN+NUM=1:ITEM='UNT+CNT=4:REF=A", nullptr},
        // The segments' "'" is the message's delimiter: held back until
        // another segment follows, so the one after the last segment is not
        // written.
        {"UNH+REF=A'BGM+DOC=1:NUM=B'LIN+NUM=1:ITEM=C'UNT+CNT=4:REF=A'",
         "UNH+REF=A'BGM+DOC=1:NUM=B'LIN+NUM=1:ITEM=C'UNT+CNT=4:REF=A"},
    });
}

TEST(LumoRoundTripTaggedDelimited, ShippedSamplesLoseOnlyTheirLastDelimiter)
{
    OrdersDictionary o;
    LumoRoundTrip trip(o.builder, o.orders);
    for (const char* name : {"orders1.edi", "orders2.edi"}) {
        const std::string input = sample(name);
        ASSERT_GT(input.size(), 1u) << name;
        ASSERT_EQ(input.back(), '\'') << name;
        EXPECT_EQ(trip(input), input.substr(0, input.size() - 1)) << name << "\n" << trip.lastTree();
    }
}

TEST(LumoRoundTripTaggedDelimited, GroupMarkupSimpleContentAndChoices)
{
    // Body (Tagged Delimited, "=", ";"): a choice of A (at most once) or B
    // (unbounded), delimited by ";" as well; S, a segment of type Seg with
    // group indicator "{" and terminator "}" (Tagged Delimited, ":", ","),
    // whose fields X and Y follow its own string content.
    DictBuilder b(L"LUMO");
    messageSet(b);
    const int32_t str = b.simpleType(L"string", LT_STRING);
    const int32_t body = b.complexType(L"Body", 5);
    const int32_t choice = b.complexType(L"Choice", 2);
    const int32_t seg = b.complexType(L"Seg", 5);
    b.type(seg).baseTypeId = b.typeId(b.derivedType(L"code", str));
    const int32_t msg = b.message(L"Msg", body);
    b.localMember(body, L"Choice", choice, 'G', 0, 1);
    tagged(b, body, b.element(L"S", seg), L"S", 0, 2);
    tagged(b, choice, b.element(L"A", str), L"A", 1, 1);
    tagged(b, choice, b.element(L"B", str), L"B", 1, -1);
    tagged(b, seg, b.element(L"X", str), L"X", 0, 1);
    tagged(b, seg, b.element(L"Y", str), L"Y", 0, 1);
    separation(b, body, 0, L"=", L";");
    separation(b, choice, 0, L"=", L";");
    separation(b, seg, 0, L":", L",");
    b.typeProperty(seg, L"Group Indicator", L"{");
    b.typeProperty(seg, L"Group Terminator", L"}");
    LumoRoundTrip trip(b, msg);
    expectRoundTrips(trip, {
        {"A=1;S={c,X:1,Y:2}", nullptr},
        {"B=1;B=2;S={c,Y:2};S={d}", nullptr},
        {"S={,X:1}", nullptr},
    });
}

// Body (Tagged Delimited, "+", "'") with SEG (Tagged Delimited, "=", ":")
// holding A and B; "?" releases the reserved characters "?:+='". Returns
// the message.
int32_t selfDefinedSet(DictBuilder& b, int64_t messagingStandard)
{
    messageSet(b);
    b.messageSetProperty(L"Messaging Standard", messagingStandard);
    b.messageSetProperty(L"Escape Character", L"?");
    b.messageSetProperty(L"Reserved Chars", L"?:+='");
    const int32_t str = b.simpleType(L"string", LT_STRING);
    const int32_t body = b.complexType(L"Body", 5);
    const int32_t seg = b.complexType(L"Seg", 5);
    const int32_t msg = b.message(L"Msg", body);
    tagged(b, body, b.element(L"SEG", seg), L"SEG", 0, -1);
    tagged(b, seg, b.element(L"A", str), L"A", 0, 1);
    tagged(b, seg, b.element(L"B", str), L"B", 0, 1);
    separation(b, body, 0, L"+", L"'");
    separation(b, seg, 0, L"=", L":");
    return msg;
}

TEST(LumoRoundTripTaggedDelimited, SelfDefinedTextsReleaseOnlyWhatWouldEndThem)
{
    // A tag neither level models is read as a self-defined element: its tag
    // runs to the level's tag-data separator, its text to the next markup in
    // force (inside SEG ":" or "'", in Body "'"). Each goes out with only
    // the escape character and the markup that would end it released, so
    // that the separators the text holds stay as they were.
    DictBuilder b(L"LUMO");
    const int32_t msg = selfDefinedSet(b, 0);
    LumoRoundTrip trip(b, msg);
    expectRoundTrips(trip, {
        // ZZ in SEG: ":", "'" and "?" released, "+" and "=" as they are.
        {"SEG+A=1:ZZ=x?:y+z=?'w??v:B=2", nullptr},
        // YY in Body: ":", "+" and "=" are its own separators.
        {"SEG+A=1'YY+p:q=r+s?'t??x'SEG+B=2", nullptr},
        // Tags that hold their level's tag-data separator or a markup.
        {"SEG+A=1:Z?=Z=x:B=2'Y?+?':Y+y", nullptr},
        // A defined value has every reserved character released.
        {"SEG+A=p?:q?+r?=s", nullptr},
        // The text holds no release: one before a character that ends
        // nothing where it stands is not written back.
        {"YY+a?+b?:c", "YY+a+b:c"},
        // Under this messaging standard white space before a tag is no
        // layout: a tag may start with it, and takes no release.
        {"SEG+A=1'\tZZ+x", nullptr},
    });
}

TEST(LumoRoundTripTaggedDelimited, SelfDefinedTagsThatWouldReadAsOthersKeepARelease)
{
    // Under messaging standard 3 white space and line breaks before a tag
    // are layout, and a tag the set gives a member that may follow where it
    // stands is that member's: the parse reads such a self-defined tag only
    // through a release, which the write keeps before its first character.
    DictBuilder b(L"LUMO");
    const int32_t msg = selfDefinedSet(b, 3);
    LumoRoundTrip trip(b, msg);
    expectRoundTrips(trip, {
        {"SEG+A=1'?\rZZ+x'? ZZ+y'?\tZZ+z", nullptr},
        // A defined tag, in Body and in SEG, released anywhere in it.
        {"SEG+A=1'S?EG+x", "SEG+A=1'?SEG+x"},
        {"SEG+A=1'?SEG+x", nullptr},
        {"SEG+A=1:?B=2:B=3", nullptr},
        // Defined tags where no member of theirs may follow read as
        // self-defined as they stand, and are written so: A after B in SEG,
        // and in Body, where the segment delimiter leaves SEG.
        {"SEG+A=1:B=2:A=3", nullptr},
        {"SEG+A=1'A+x", nullptr},
        // A tag released already at its start takes no second release.
        {"SEG+A=1'??SEG+x", nullptr},
    });
    EXPECT_NE(trip.lastTree().find("\"?SEG\" = string:\"x\"  (kind=0"), std::string::npos) << trip.lastTree();
}

TEST(LumoRoundTripTaggedDelimited, SelfDefinedSegmentsComeBackWhereTheParseTookThem)
{
    // The parse takes a segment ORDERS does not model at the first level of
    // its search that ends without a member: after UNH or BGM it tests the
    // text choice by its content, finds neither FTX nor RFF, and takes the
    // segment there. It then stands in the choice, where BGM and DTM are no
    // longer members that may follow: they read as self-defined segments
    // too, and are written as such, so that they read back so. A free text
    // after the segment is the choice's own. An EDIFACT patient message,
    // whose segments the set does not model, reads as self-defined segments
    // that come back as the same tree.
    OrdersDictionary o;
    LumoRoundTrip trip(o.builder, o.orders);
    expectWrittenAndReadBack(
        trip, {
                  {"UNH+REF=1'ZZZ+1'BGM+DOC=220'", "UNH+REF=1'ZZZ+1'BGM+DOC=220"},
                  {"UNH+REF=1'BGM+DOC=220'ZZZ+1'DTM+Q=137:D=20240315'",
                   "UNH+REF=1'BGM+DOC=220'ZZZ+1'DTM+Q=137:D=20240315"},
                  {"UNH+REF=1'ZZZ+1'FTX+TXT=a'DTM+Q=2'LIN+NUM=1:ITEM=X'UNT+CNT=6:REF=1",
                   "UNH+REF=1'ZZZ+1'FTX+TXT=a'DTM+Q=2'LIN+NUM=1:ITEM=X'UNT+CNT=6:REF=1"},
                  // UNH's fields are read up to "=": "1" is a segment's tag.
                  {"UNH+1+MEDPID:D:93A:UN'BGM+PID+P4711+9'DTM+137:20240315:102'NAD+PAT+++DOE:JOHN'"
                   "PNA+PAT+12345'DTM+329:19700101:102'RFF+AHI:ABC123'UNT+8+1'",
                   "UNH+'1+MEDPID:D:93A:UN'BGM+PID+P4711+9'DTM+137:20240315:102'NAD+'PAT+++DOE:JOHN'"
                   "PNA+PAT+12345'DTM+329:19700101:102'RFF+AHI:ABC123'UNT+'8+1"},
              });
    ASSERT_EQ(trip.parse("UNH+REF=1'ZZZ+1'BGM+DOC=220'"), "");
    EXPECT_NE(trip.lastTree().find("\"BGM\" = string:\"DOC=220\"  (kind=0"), std::string::npos) << trip.lastTree();
    ASSERT_EQ(trip.parse("UNH+REF=1'ZZZ+1'FTX+TXT=a"), "");
    EXPECT_NE(trip.lastTree().find("\"FTX\"  (kind=3 tag=122 member=1026 type=9 memberIndex=13 tagIndex=21 partial=[0:3])"),
              std::string::npos)
        << trip.lastTree();
}

TEST(LumoRoundTripTaggedDelimited, AnUnknownSegmentAnywhereInTheSamplesComesBackAsItWasRead)
{
    // Each sample of a set that models its segments, with a segment the set
    // does not model after each segment terminator in turn: the tree the
    // parse makes is written (every value of it) and reads back as that
    // tree, wherever the parse took the segment.
    const OrdersDictionary orders;
    const EdifactInvoic invoic;
    const X12PurchaseOrder po850;
    const Hl7Admission adt;
    // The separators each sample sets: in EDIFACT by its UNA (component,
    // element, terminator), in X12 by its ISA (element, component,
    // terminator); HL7's are the sets'.
    const auto edifact = [](const std::string& in) { return std::string{in[3], in[4], in[8]}; };
    const auto x12 = [](const std::string& in) { return std::string{in[104], in[3], in[105]}; };
    const auto hl7 = [](const std::string&) { return std::string("^|\r"); };
    struct Set {
        const DictBuilder& builder;
        int32_t message;
        std::vector<const char*> samples;
        std::function<std::string(const std::string&)> separators;  // component, element, terminator
    } sets[] = {
        {orders.builder, orders.orders, {"orders1.edi", "orders2.edi"}, [](const std::string&) { return ":+'"; }},
        {invoic.builder, invoic.message, {"invoic1.edi", "invoic2.edi"}, edifact},
        {po850.builder, po850.message, {"po850-1.x12", "po850-2.x12"}, x12},
        {adt.builder, adt.message, {"adt1.hl7", "adt2.hl7"}, hl7},
    };
    size_t tried = 0;
    for (const Set& set : sets) {
        LumoRoundTrip trip(set.builder, set.message);
        LumoRoundTrip again(set.builder, set.message);
        for (const char* name : set.samples) {
            const std::string input = sample(name);
            const std::string separators = set.separators(input);
            const char terminator = separators[2];
            const std::string unknown =
                std::string("ZZZ") + separators[1] + "1" + separators[0] + "2" + separators[1] + terminator;
            for (size_t at = input.find(terminator); at != std::string::npos; at = input.find(terminator, at + 1)) {
                const std::string changed = input.substr(0, at + 1) + unknown + input.substr(at + 1);
                SCOPED_TRACE(std::string(name) + " at " + std::to_string(at));
                // Where the parse refuses the segment (in a header that sets
                // the separators), there is no tree.
                if (!trip.parse(changed).empty()) continue;
                const std::string written = trip.write(trip.tree());
                ASSERT_EQ(written.rfind("error", 0), std::string::npos) << written << "\n" << trip.lastTree();
                const std::string read = again(written);
                ASSERT_EQ(read.rfind("error", 0), std::string::npos) << read;
                EXPECT_EQ(treeDifference(trip.tree(), again.tree()), "") << written;
                ++tried;
            }
        }
    }
    EXPECT_EQ(tried, 79u);
}

TEST(LumoRoundTripTaggedDelimited, DoubleByteDelimitersInAStatefulCodePage)
{
    // EBCDIC 939, where double-byte text stands between a shift-out (0x0E)
    // and a shift-in (0x0F). Body (Tagged Delimited) separates a tag from
    // its data by "\uFF1D" and fields by "\u3001" then a line feed (0x25);
    // NUM is tagged "\u756A\u53F7"; S is a segment in "\u300C" and
    // "\u300D". The delimiter's bytes, shifts included, follow text of
    // either width.
    DictBuilder b(L"LUMO");
    messageSet(b);
    const int32_t str = b.simpleType(L"string", LT_STRING);
    const int32_t body = b.complexType(L"Body", 5);
    const int32_t seg = b.complexType(L"Seg", 5);
    const int32_t msg = b.message(L"Msg", body);
    tagged(b, body, b.element(L"REF", str), L"REF", 0, 1);
    tagged(b, body, b.element(L"NUM", str), L"\u756A\u53F7", 0, 1);
    tagged(b, body, b.element(L"S", seg), L"S", 0, 1);
    tagged(b, seg, b.element(L"X", str), L"X", 0, 1);
    separation(b, body, 0, L"\uFF1D", L"\u3001<0x25>");
    separation(b, seg, 0, L"\uFF1D", L"\u3001");
    b.typeProperty(seg, L"Group Indicator", L"\u300C");
    b.typeProperty(seg, L"Group Terminator", L"\u300D");
    MessageInfo info;
    info.setProperty(W(L"ccsid"), int64_t{939});
    LumoRoundTrip trip(b, msg, &info);
    const std::string delimiter = "\x0E\x43\x44\x0F\x25";
    // "REF＝ORD1", "番号＝あい", "S＝「X＝ab」"
    const std::string text = "\xD9\xC5\xC6\x0E\x42\x7E\x0F\xD6\xD9\xC4\xF1" + delimiter +
                             "\x0E\x48\xB9\x48\xE2\x42\x7E\x44\x81\x44\x82\x0F" + delimiter +
                             "\xE2\x0E\x42\x7E\x43\x42\x0F\xE7\x0E\x42\x7E\x0F\x81\x82\x0E\x43\x43\x0F";
    expectRoundTrips(trip, {{text.c_str(), nullptr}});
    EXPECT_EQ(trip.lastTree(),
              "\"Msg\"  (kind=6 tag=101 member=-1 type=1 tagIndex=0)\n"
              "  \"REF\" = string:\"ORD1\"  (kind=1 tag=102 member=1001 type=0 memberIndex=0 tagIndex=1)\n"
              "  \"NUM\" = string:\"\u3042\u3044\"  (kind=1 tag=103 member=1002 type=0 memberIndex=1 tagIndex=2)\n"
              "  \"S\"  (kind=3 tag=104 member=1003 type=2 memberIndex=2 tagIndex=3)\n"
              "    \"X\" = string:\"ab\"  (kind=1 tag=105 member=1004 type=0 memberIndex=3 tagIndex=4)\n");
}

TEST(LumoRoundTripTaggedDelimited, DecimalsAreWrittenWithTheirPrecision)
{
    // Z has no "Precision" (0 places), A -1 (the digits the value has), T 2:
    // the value parsed keeps its digits, the value written has the member's
    // precision, rounded where it has fewer places.
    DictBuilder b(L"LUMO");
    messageSet(b);
    const int32_t decimal = b.simpleType(L"decimal", LT_DECIMAL);
    const int32_t body = b.complexType(L"Body", 5);
    const int32_t msg = b.message(L"Msg", body);
    tagged(b, body, b.element(L"Z", decimal), L"Z", 0, 1);
    b.memberProperty(tagged(b, body, b.element(L"A", decimal), L"A", 0, 1), L"Precision", int64_t{-1});
    b.memberProperty(tagged(b, body, b.element(L"T", decimal), L"T", 0, 1), L"Precision", int64_t{2});
    separation(b, body, 0, L"=", L":");
    b.messageSetProperty(L"Decimal Point", L".");
    LumoRoundTrip trip(b, msg);
    expectRoundTrips(trip, {
        {"Z=12:A=12.5:T=12.50", nullptr},
        {"Z=12.50:A=12.50:T=12.5", "Z=13:A=12.50:T=12.50"},
        {"Z=3.49:A=3.10:T=3.104", "Z=3:A=3.10:T=3.10"},
    });
}

TEST(LumoRoundTripTaggedDelimited, TwoDigitYearsAreWrittenOnlyFromTheCenturyWindow)
{
    // D is dated "d.M.yy": a read takes two digits into the hundred years of
    // its century window, and four as they stand. A parse reads with the
    // set's Century Window only when the set names a first week of year,
    // with 53 otherwise; a year written with two digits must read back as
    // itself in that window, or the write refuses it.
    struct Setting {
        int64_t centuryWindow;  // -1: not set
        int64_t firstWeek;      // -1: not set
        std::vector<RoundTripCase> cases;
    };
    const char* const refused1950 =
        "error 0x40001547 | Lumo writing error | Msg {0x40001547 | A date-time value cannot be written in its format "
        "as the same date | D | d.M.yy | 1950 | 1 | 2 | 2.1.50}";
    const char* const refused1940 =
        "error 0x40001547 | Lumo writing error | Msg {0x40001547 | A date-time value cannot be written in its format "
        "as the same date | D | d.M.yy | 1940 | 1 | 2 | 2.1.40}";
    const char* const refused2040 =
        "error 0x40001547 | Lumo writing error | Msg {0x40001547 | A date-time value cannot be written in its format "
        "as the same date | D | d.M.yy | 2040 | 1 | 2 | 2.1.40}";
    const Setting settings[] = {
        {-1, -1, {{"D=2.1.52", nullptr}, {"D=2.1.1953", "D=2.1.53"}, {"D=2.1.1950", refused1950}}},
        // The window of 30 is not the parse's: 40 reads as 2040.
        {30, -1, {{"D=2.1.40", nullptr}, {"D=2.1.2040", "D=2.1.40"}, {"D=2.1.1940", refused1940}}},
        {30, 1, {{"D=2.1.40", nullptr}, {"D=2.1.1940", "D=2.1.40"}, {"D=2.1.2040", refused2040}}},
    };
    for (const Setting& setting : settings) {
        DictBuilder b(L"LUMO");
        messageSet(b);
        if (setting.centuryWindow >= 0) b.messageSetProperty(L"Century Window", setting.centuryWindow);
        if (setting.firstWeek >= 0) b.messageSetProperty(L"First Week of Year", setting.firstWeek);
        const int32_t date = b.simpleType(L"date", LT_DATETIME);
        const int32_t body = b.complexType(L"Body", 5);
        const int32_t msg = b.message(L"Msg", body);
        b.memberProperty(tagged(b, body, b.element(L"D", date), L"D", 0, 1), L"Format", L"d.M.yy");
        separation(b, body, 0, L"=", L":");
        LumoRoundTrip trip(b, msg);
        SCOPED_TRACE("Century Window " + std::to_string(setting.centuryWindow) + ", First Week of Year " +
                     std::to_string(setting.firstWeek));
        expectWrittenAndReadBack(trip, setting.cases);
    }
}

// --- Tagged Fixed Length and Tagged Encoded Length ---------------------------------------------

namespace {

// MT (Tagged Fixed Length, "="): A string of 3, B integer of 4 (right-
// justified, padded with "0"), C repeated complex of type CT (Tagged Fixed
// Length, group terminator "!") with D of 2; the global element Q (tag Q,
// length 1) as open-defined content. ME (Tagged Encoded Length, "=", length
// fields of 2 characters, 1 extra): A string repeated, C complex of type CE
// (encoded, no extra) with D.
struct LengthKinds {
    DictBuilder b{L"LUMO"};
    int32_t mt = -1, me = -1, msgT = -1, mA = -1;
    LengthKinds()
    {
        messageSet(b);
        const int32_t str = b.simpleType(L"string", LT_STRING);
        const int32_t num = b.simpleType(L"integer", LT_INTEGER);
        msgT = b.complexType(L"MsgT", 5);
        const int32_t ct = b.complexType(L"CT", 5);
        const int32_t msgE = b.complexType(L"MsgE", 5);
        const int32_t ce = b.complexType(L"CE", 5);
        const int32_t a = b.element(L"A", str);
        const int32_t bb = b.element(L"B", num);
        const int32_t d = b.element(L"D", str);
        const int32_t c = b.element(L"C", ct);
        const int32_t c2 = b.element(L"CE1", ce);
        const int32_t q = b.element(L"Q", str);
        b.tagProperty(q, L"Tag", L"Q");
        b.tagProperty(q, L"Length", 1);
        mt = b.message(L"MT", msgT);
        me = b.message(L"ME", msgE);
        mA = tagged(b, msgT, a, L"A", 0, 1, 3);
        const int32_t number = tagged(b, msgT, bb, L"B", 0, 1, 4);
        b.memberProperty(number, L"Justification", 2);
        b.memberProperty(number, L"Padding Character", L"0");
        tagged(b, msgT, c, L"C", 0, -1);
        tagged(b, ct, d, L"D", 1, 1, 2);
        tagged(b, msgE, a, L"A", 0, -1);
        tagged(b, msgE, c2, L"C", 0, 1);
        tagged(b, ce, d, L"D");
        separation(b, msgT, 1, L"=");
        separation(b, ct, 1, L"=");
        b.typeProperty(ct, L"Group Terminator", L"!");
        separation(b, msgE, 7, L"=");
        separation(b, ce, 7, L"=");
        b.typeProperty(msgE, L"Length Of Encoded Length", 2);
        b.typeProperty(msgE, L"Extra Chars In Encoded Length", 1);
        b.typeProperty(ce, L"Length Of Encoded Length", 2);
    }
};

}  // namespace

TEST(LumoRoundTripTaggedFixedLength, ValuesOfTheirLengthAndGroupTerminators)
{
    LengthKinds k;
    LumoRoundTrip trip(k.b, k.mt);
    expectRoundTrips(trip, {
        {"A=abcB=0042C=D=xy!C=D=zz!", nullptr},
        {"C=D=xy!", nullptr},
        // Padding after a short string; a sign before the padding.
        {"A=a  B=-012", nullptr},
        {"A=abcQ=9", nullptr},
        // The parse takes the end of the data for the last group
        // terminator; the writer always writes it.
        {"C=D=xy", "C=D=xy!"},
    });
}

TEST(LumoRoundTripTaggedEncodedLength, LengthFieldsAndSubBuffers)
{
    LengthKinds k;
    LumoRoundTrip trip(k.b, k.me);
    expectRoundTrips(trip, {
        {"A=04abcA=01C=07D=02xy", nullptr},
        {"C=07D=02xy", nullptr},
        {"A=0312", nullptr},
        // What the complex child's content leaves of its sub-buffer is kept
        // as data and written back inside the child's length.
        {"A=04abcC=08D=02xyZ", nullptr},
    });
}

// --- the worker's write side over many messages ------------------------------------------------

TEST(LumoWorkerWrite, AFailedWriteLeavesTheWorkerUsable)
{
    LengthKinds k;
    LumoRoundTrip trip(k.b, k.mt);
    const std::string good = "A=abcB=0042C=D=xy!";
    ASSERT_EQ(trip(good), good);

    // A value too long for its fixed-length field.
    MessageTree tooLong;
    MessageTreeNode& root =
        tooLong.root(L"MT").category(6).tagId(k.b.tagId(k.mt)).tagIndex(k.mt).typeIndex(k.msgT);
    memberNode(root, k.b, k.mA, L"A").category(1).value(PWFData(W(L"abcd")));
    EXPECT_EQ(trip.write(tooLong), "error 0x40001547 | Lumo writing error | MT {0x4000153C | A string data item is "
                                   "too long for a fixed length field | A | STRING | 3 | 4 | abcd}");
    EXPECT_EQ(trip(good), good);

    // An output buffer that takes nothing more.
    ByteOutputBuffer full;
    full.refuseCommits(true);
    EXPECT_EQ(trip.write(trip.tree(), &full).substr(0, 50), "error 0x40001547 | Lumo writing error | MT {0xC000");
    EXPECT_EQ(trip(good), good);
}

TEST(LumoWorkerWrite, AFailureInsideAnEmbeddedMessageGivesItsDescriptorBack)
{
    // Msg (Tagged Delimited, "+", "'"): SEG (Tagged Delimited, "=", ":") with
    // D, then EMB, holding an embedded message of its own dictionary: Inner
    // (Tagged Delimited, "#", "/") with decimals ID and the decimal point ",".
    // Msg's members come in any order: a segment follows the embedded one.
    DictBuilder b(L"LUMO");
    messageSet(b);
    const int32_t decimal = b.simpleType(L"decimal", LT_DECIMAL);
    const int32_t msgType = b.complexType(L"MsgType", Composition::UnorderedSet);
    const int32_t segType = b.complexType(L"SegType", 5);
    const int32_t holder = b.complexType(L"Holder", 7);
    separation(b, msgType, 0, L"+", L"'");
    separation(b, segType, 0, L"=", L":");
    b.typeProperty(holder, L"Data Element Separation", 6);
    const int32_t msg = b.message(L"Msg", msgType);
    const int32_t mSeg = tagged(b, msgType, b.element(L"SEG", segType), L"SEG", 0, -1);
    const int32_t mEmbed = tagged(b, msgType, b.element(L"EMB", holder), L"EMB", 0, 1);
    const int32_t mD = tagged(b, segType, b.element(L"D", decimal), L"D", 0, 1);
    b.memberProperty(mD, L"Precision", int64_t{-1});

    DictBuilder inner(L"LUMO");
    messageSet(inner);
    inner.messageSetProperty(L"Decimal Point", L",");
    const int32_t innerType = inner.complexType(L"InnerType", 5);
    separation(inner, innerType, 0, L"#", L"/");
    const int32_t innerD = tagged(inner, innerType, inner.element(L"ID", inner.simpleType(L"decimal", LT_DECIMAL)),
                                  L"ID", 0, -1);
    inner.memberProperty(innerD, L"Precision", int64_t{-1});
    const int32_t innerMsg = inner.message(L"Inner", innerType);
    DescriptorPtr innerDescriptor = loadLumoDescriptor(inner);

    LumoRoundTrip trip(b, msg);
    const DictionaryInfo* outer = trip.worker().getWireFormatDescriptor();
    auto tree = [&](MessageTree& t, const wchar_t* innerValue) {
        MessageTreeNode& root = t.root(L"Msg").category(6).tagId(b.tagId(msg)).tagIndex(msg).typeIndex(msgType);
        memberNode(memberNode(root, b, mSeg, L"SEG"), b, mD, L"D").category(1).value(PWFData(W(L"1.5"), LT_DECIMAL));
        MessageTreeNode& embedded = memberNode(root, b, mEmbed, L"EMB").add(L"Inner").category(6);
        embedded.tagIndex(innerMsg).typeIndex(innerType).embedded(innerDescriptor.get());
        memberNode(embedded, inner, innerD, L"ID").category(1).value(PWFData(W(L"2.5"), LT_DECIMAL));
        memberNode(embedded, inner, innerD, L"ID").category(1).value(PWFData(W(innerValue), LT_DECIMAL));
        memberNode(memberNode(root, b, mSeg, L"SEG"), b, mD, L"D").category(1).value(PWFData(W(L"3.5"), LT_DECIMAL));
    };
    MessageTree good, bad;
    tree(good, L"4.25");
    tree(bad, L"not a number");
    const std::string written = "SEG+D=1.5'EMB+ID#2,5/ID#4,25'SEG+D=3.5";
    EXPECT_EQ(trip.write(good), written);
    EXPECT_EQ(trip.worker().getWireFormatDescriptor(), outer);
    EXPECT_EQ(trip.write(bad).substr(0, 57), "error 0x40001547 | Lumo writing error | Inner {0xC0001700");
    // The embedded message's descriptor was popped: the next message is
    // written with the outer dictionary and its decimal point.
    EXPECT_EQ(trip.worker().getWireFormatDescriptor(), outer);
    EXPECT_EQ(trip.write(good), written);
}

TEST(LumoWorkerWrite, MemoryStaysFlatFromTheSecondToTheHundredthWrite)
{
    OrdersDictionary o;
    LumoRoundTrip trip(o.builder, o.orders);
    const std::string input = sample("orders1.edi");
    const std::string written = trip(input);
    ASSERT_EQ(written, input.substr(0, input.size() - 1));
    // Every fifth write fails on a full buffer: a failed write frees what
    // it made as well.
    auto writeOnce = [&](int i) {
        if (i % 5 == 4) {
            ByteOutputBuffer full;
            full.refuseCommits(true);
            return trip.write(trip.tree(), &full).substr(0, 5) == "error";
        }
        return trip.write(trip.tree()) == written;
    };
    ASSERT_TRUE(writeOnce(0));
    ASSERT_TRUE(writeOnce(1));
    const size_t before = allocatedBytes();
    for (int i = 2; i < 100; ++i) ASSERT_TRUE(writeOnce(i)) << i;
    const size_t after = allocatedBytes();
    // A formatter with its text writer and a node chain is several
    // kilobytes: one left behind per write would show many times over.
    EXPECT_LT(after, before + 4 * 1024) << before << " -> " << after;
}
