// Failures of a Lumo parse and what the worker makes of them, and the
// limits a parse must hold whatever the data: nesting depth, memory over
// many messages, no stale state after a failure.
#include "lumopluginfixture.h"
#include "ordersdictionary.h"

namespace {

using Lines = std::vector<std::string>;

void messageSet(DictBuilder& b)
{
    b.messageSetProperty(L"Messaging Standard", int64_t{0});
    b.messageSetProperty(L"Default CCSID", 1208);
    b.messageSetProperty(L"Trim Fix Len String", int64_t{0});
    b.messageSetProperty(L"Tag Length", int64_t{0});
}

// Msg (Tagged Delimited, "+", "'") with one member C, tagged "C", of the
// type the case gives; the case may change anything before it is built.
struct OneChild {
    DictBuilder b{L"LUMO"};
    int32_t str, body, child, msg;
    int32_t memberC;
    explicit OneChild(int32_t (*childType)(DictBuilder&, int32_t str), int32_t maxOccurs = 1)
    {
        messageSet(b);
        str = b.simpleType(L"string", LT_STRING);
        body = b.complexType(L"Body", 5);
        const int32_t type = childType(b, str);
        child = b.element(L"C", type);
        msg = b.message(L"Msg", body);
        memberC = b.member(body, child, 0, maxOccurs);
        b.memberProperty(memberC, L"Tag", L"C");
        b.typeProperty(body, L"Data Element Separation", int64_t{0});
        b.typeProperty(body, L"Tag Data Separator", L"+");
        b.typeProperty(body, L"Delimiter", L"'");
    }
};

// A complex type of Tagged Delimited with one optional field F.
int32_t segmentType(DictBuilder& b, int32_t str)
{
    const int32_t t = b.complexType(L"Segment", 5);
    const int32_t f = b.element(L"F", str);
    const int32_t m = b.member(t, f, 0, 1);
    b.memberProperty(m, L"Tag", L"F");
    b.typeProperty(t, L"Data Element Separation", int64_t{0});
    b.typeProperty(t, L"Tag Data Separator", L"=");
    b.typeProperty(t, L"Delimiter", L":");
    return t;
}

}  // namespace

TEST(LumoParseErrors, NumberedCausesInsideTheGeneralError)
{
    struct Case {
        const char* name;
        int32_t (*childType)(DictBuilder&, int32_t);
        void (*tweak)(OneChild&);
        int32_t maxOccurs;
        std::string input;
        std::string error;
    } cases[] = {
        {"missing group indicator", segmentType,
         [](OneChild& c) { c.b.typeProperty(c.b.tag(c.child).typePropertiesIndex, L"Group Indicator", L"#"); }, 1,
         "C+F=1'", "error 0x4000152D | Lumo General Error | C | /Msg/C | 2 {0xC000153D | Missing a group indicator "
                   "for complex type or group |  | # | 2}"},
        {"union", [](DictBuilder& b, int32_t) { return b.unionType(L"Either"); }, [](OneChild&) {}, 1, "C+x'",
         "error 0x4000152D | Lumo General Error | C | /Msg/C | 2 {0xC0001553 | Element is based on a Union type. The "
         "Lumo format does not support Union types. | C}"},
        {"list", [](DictBuilder& b, int32_t str) { return b.listType(L"Several", str); }, [](OneChild&) {}, 1,
         "C+x'",
         "error 0x4000152D | Lumo General Error | C | /Msg/C | 2 {0xC0001550 | Element is based on a list type. The "
         "Lumo format does not support list types. | C}"},
        {"integer as bytes", [](DictBuilder& b, int32_t) { return b.simpleType(L"integer", LT_INTEGER); },
         [](OneChild& c) { c.b.memberProperty(c.memberC, L"Physical Type", L"M"); }, 1, "C+12'",
         "error 0x4000152D | Lumo General Error | C | /Msg/C | 5 {0x4000153A | Integer logical types with a physical "
         "non-character format are not supported}"},
        {"separation no kind has", segmentType,
         [](OneChild& c) {
             c.b.typeProperty(c.b.tag(c.child).typePropertiesIndex, L"Data Element Separation", 10);
         },
         1, "C+F=1'",
         "error 0x4000152D | Lumo General Error | C | /Msg/C | 2 {0x4000153A | Invalid _dataElementSeparation}"},
    };
    for (const Case& c : cases) {
        OneChild d(c.childType, c.maxOccurs);
        c.tweak(d);
        LumoSession s(d.b);
        EXPECT_EQ(s.parse(c.input, d.msg).back(), c.error) << c.name;
    }
}

// A segment that is only its tag has read its tag: an unbounded one is
// no zero-length repeat, with its terminator or at the end of the data (as
// a write leaves the last one). A complex repeat that reads nothing at all
// still fails, at the offset where it started.
TEST(LumoParseErrors, OnlyARepeatThatReadsNothingIsOfLengthZero)
{
    for (const std::string input : {"C+'C+'", "C+'C+", "C+F=1'C+"}) {
        OneChild d(segmentType, -1);
        LumoSession s(d.b);
        const Lines lines = s.parse(input, d.msg);
        EXPECT_EQ(lines.back(), "endMessage(-)") << input;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "endElement(102, -)"), 2) << input;
    }
    // Msg (Fixed Length): "ab", then G repeated, G (Fixed Length) holding V
    // of length 0.
    DictBuilder b{L"LUMO"};
    messageSet(b);
    const int32_t str = b.simpleType(L"string", LT_STRING);
    const int32_t body = b.complexType(L"Body", 5);
    const int32_t inner = b.complexType(L"Inner", 5);
    b.typeProperty(body, L"Data Element Separation", 4);
    b.typeProperty(inner, L"Data Element Separation", 4);
    b.memberProperty(b.member(inner, b.element(L"V", str), 1, 1), L"Length", int64_t{0});
    const int32_t msg = b.message(L"Msg", body);
    b.memberProperty(b.member(body, b.element(L"A", str), 1, 1), L"Length", 2);
    b.member(body, b.element(L"G", inner), 0, -1);
    LumoSession s(b);
    EXPECT_EQ(s.parse("abc", msg).back(),
              "error 0x4000152D | Lumo General Error | G | /Msg/G | 2 {0xC00015E6 | An element or group with length "
              "zero that repeats an unbounded number of times has been found. | G | Msg | 2}");
}

// A complex child whose item comes from the pool (G's, given back when G
// closed) is refused alike.
TEST(LumoParseErrors, PooledComplexItemWithASeparationNoKindHas)
{
    DictBuilder b{L"LUMO"};
    messageSet(b);
    const int32_t str = b.simpleType(L"string", LT_STRING);
    const int32_t body = b.complexType(L"Body", 5);
    const int32_t g = b.element(L"G", segmentType(b, str));
    const int32_t c = b.element(L"C", segmentType(b, str));
    const int32_t msg = b.message(L"Msg", body);
    b.memberProperty(b.member(body, g, 0, 1), L"Tag", L"G");
    b.memberProperty(b.member(body, c, 0, 1), L"Tag", L"C");
    b.typeProperty(body, L"Data Element Separation", int64_t{0});
    b.typeProperty(body, L"Tag Data Separator", L"+");
    b.typeProperty(body, L"Delimiter", L"'");
    b.typeProperty(b.tag(c).typePropertiesIndex, L"Data Element Separation", 10);
    LumoSession s(b);
    EXPECT_EQ(s.parse("G+F=1'C+F=1'", msg).back(),
              "error 0x4000152D | Lumo General Error | C | /Msg/C | 8 {0x4000153A | Invalid _dataElementSeparation}");
}

// The same refusals under an All Elements Delimited level, which reads its
// children's type facts in its own way; a repeating member, whose
// repeating element delimiter that level registers first, is refused too.
TEST(LumoParseErrors, UnionAndListChildrenOfADelimitedLevel)
{
    struct Case {
        const char* name;
        int32_t (*childType)(DictBuilder&, int32_t);
        int32_t maxOccurs;
        std::string error;
    } cases[] = {
        {"union", [](DictBuilder& b, int32_t) { return b.unionType(L"Either"); }, 1,
         "error 0x4000152D | Lumo General Error | C | /Msg/C | 0 {0xC0001553 | Element is based on a Union type. The "
         "Lumo format does not support Union types. | C}"},
        {"repeating list", [](DictBuilder& b, int32_t str) { return b.listType(L"Several", str); }, 3,
         "error 0x4000152D | Lumo General Error | C | /Msg/C | 0 {0xC0001550 | Element is based on a list type. The "
         "Lumo format does not support list types. | C}"},
    };
    for (const Case& c : cases) {
        DictBuilder b(L"LUMO");
        messageSet(b);
        const int32_t str = b.simpleType(L"string", LT_STRING);
        const int32_t body = b.complexType(L"Body", 5);
        const int32_t msg = b.message(L"Msg", body);
        const int32_t member = b.member(body, b.element(L"C", c.childType(b, str)), 0, c.maxOccurs);
        b.memberProperty(member, L"Repeating Element Delimiter", L"*");
        b.typeProperty(body, L"Data Element Separation", 2);
        b.typeProperty(body, L"Delimiter", L"+");
        LumoSession s(b);
        EXPECT_EQ(s.parse("x*y", msg).back(), c.error) << c.name;
    }
}

TEST(LumoParseErrors, ParseFirstBeforeTheModelHoldsAPosition)
{
    OneChild d(segmentType);
    d.b.messageSetProperty(L"Escape Character", L"??");
    LumoSession s(d.b);
    EXPECT_EQ(s.parse("C+F=1'", d.msg).back(),
              "error 0xC0001545 | Lumo parsing error while starting parse (in parseFirst) {0xC00015E3 | Invalid "
              "length for escape character - escape character can only be one character in length}");
    EXPECT_FALSE(s.worker().hasNext());
}

TEST(LumoParseErrors, ParseFirstOnceTheModelHoldsAPosition)
{
    OneChild d(segmentType);
    d.b.typeProperty(d.body, L"Data Element Separation", 10);
    LumoSession s(d.b);
    EXPECT_EQ(joined(s.parse("C+F=1'", d.msg)),
              joined({"startMessage(-)", "startMessageContent(103, 6, -, -1, 1, 2, -1)",
                      "error 0x4000152D | Lumo General Error | Msg | /Msg | 0 {0x4000153A | Invalid "
                      "_dataElementSeparation}"}));
}

TEST(LumoParseErrors, TruncatedAndCorruptedOrders)
{
    OrdersDictionary o;
    const std::string good = "UNH+REF=A'BGM+DOC=1:NUM=2'LIN+NUM=1:ITEM=4'QTY+Q=2'UNT+CNT=1:REF=A'";
    {
        LumoSession s(o.builder);
        ASSERT_EQ(s.parse(good, o.orders).back(), "endMessage(-)");
    }
    // Every cut and every byte replaced by another ends in the message's
    // end (members the model makes optional may be missing, a segment it
    // does not know is open content) or in a numbered error.
    LumoSession s(o.builder);
    for (size_t cut = 0; cut < good.size(); ++cut) {
        const std::string line = s.parse(good.substr(0, cut), o.orders).back();
        EXPECT_TRUE(line.rfind("error 0x", 0) == 0 || line == "endMessage(-)") << cut << ": " << line;
    }
    for (size_t at = 0; at < good.size(); ++at) {
        for (char by : {'\'', ':', '+', '=', 'x', '\0', '\xC3'}) {
            std::string bad = good;
            bad[at] = by;
            const std::string line = s.parse(bad, o.orders).back();
            EXPECT_TRUE(line.rfind("error 0x", 0) == 0 || line == "endMessage(-)") << at << ": " << line;
        }
    }
    // Two examples in full.
    LumoSession s1(o.builder);
    EXPECT_EQ(s1.parse("UNH+REF=A'BGM+DOC=one:NUM=2'", o.orders).back(),
              "error 0x4000152D | Lumo General Error | DocumentCode | /ORDERS/BGM/DocumentCode | 22 {0xC0001700 | "
              "Not a number | one}");
    LumoSession s2(o.builder);
    EXPECT_EQ(s2.parse("UNH+REF=A'BGM+DOC=1:NUM=2'LIN+NUM=1:ITEM=4'QTY+Q=2,5'", o.orders).back(),
              "error 0x4000152D | Lumo General Error | Quantity | /ORDERS/SEQUENCE/QTY/Quantity | 53 {0xC0001700 | "
              "Not a number | 2,5}");
}

TEST(LumoParseErrors, ACharacterTheDataCutsOff)
{
    // Msg (Tagged Delimited, ":" between fields) holds NUM and REF, tagged
    // by a separator ("REF=") or by tags of 3 bytes ("REF1"). A character
    // cut off where the bytes end (the data's, or a fixed-length tag's) is
    // data the code page cannot read, never the end of the data.
    const auto utf16 = [](const std::string& ascii) {
        std::string bytes;
        for (char c : ascii) bytes += std::string{c, '\0'};
        return bytes;
    };
    struct Case {
        const char* name;
        int64_t ccsid;
        bool fixedTags;
        const wchar_t* escape;
        std::string input;
        const char* before;  // an element parsed before the failure, or null
        std::string error;
    } cases[] = {
        {"UTF-8 lead byte", 1208, false, L"", "REF=ORD0001\xC3", nullptr,
         "error 0x4000152D | Lumo General Error | REF | /Msg/REF | 4 {0xC00015B1 | Invalid data for code page | "
         "1208 | 11}"},
        {"two of three UTF-8 bytes", 1208, false, L"", "NUM=7:REF=A\xE3\x81",
         "simpleElement(string:\"7\", \"\", \"\", 1, -, -, -, 102, 1001, 1, 0, 0)",
         "error 0x4000152D | Lumo General Error | REF | /Msg/REF | 10 {0xC00015B1 | Invalid data for code page | "
         "1208 | 11}"},
        {"half a UTF-16 unit", 1200, false, L"", utf16("REF=ORD1") + "O", nullptr,
         "error 0x4000152D | Lumo General Error | REF | /Msg/REF | 8 {0xC00015B1 | Invalid data for code page | "
         "1200 | 16}"},
        {"a lone high surrogate", 1200, false, L"", utf16("REF=ORD1") + "\x3D\xD8", nullptr,
         "error 0x4000152D | Lumo General Error | REF | /Msg/REF | 8 {0xC00015B1 | Invalid data for code page | "
         "1200 | 16}"},
        // "REF=ORD1" in EBCDIC, then a shift-out and one byte of two (the
        // shift-out belongs to the "1").
        {"one byte of a double-byte EBCDIC character", 939, false, L"",
         "\xD9\xC5\xC6\x7E\xD6\xD9\xC4\xF1\x0E\x44", nullptr,
         "error 0x4000152D | Lumo General Error | REF | /Msg/REF | 4 {0xC00015B1 | Invalid data for code page | "
         "939 | 9}"},
        {"after an escape character", 1208, false, L"?", "REF=ORD?\xC3", nullptr,
         "error 0x4000152D | Lumo General Error | REF | /Msg/REF | 4 {0xC00015B1 | Invalid data for code page | "
         "1208 | 8}"},
        // The 3 bytes of the tag after "REF1:" end inside the "\xC3\xA4".
        {"a fixed-length tag", 1208, true, L"", "REF1:AB\xC3\xA4x",
         "simpleElement(string:\"1\", \"\", \"\", 1, -, -, -, 103, 1002, 2, 0, 0)",
         "error 0x4000152D | Lumo General Error | REF | /Msg/REF | 5 {0xC00015B1 | Invalid data for code page | "
         "1208 | 7}"},
    };
    for (const Case& c : cases) {
        DictBuilder b(L"LUMO");
        messageSet(b);
        b.messageSetProperty(L"Escape Character", c.escape);
        const int32_t str = b.simpleType(L"string", LT_STRING);
        const int32_t body = b.complexType(L"Body", 5);
        const int32_t msg = b.message(L"Msg", body);
        b.memberProperty(b.member(body, b.element(L"NUM", str), 0, 1), L"Tag", L"NUM");
        b.memberProperty(b.member(body, b.element(L"REF", str), 0, 1), L"Tag", L"REF");
        b.typeProperty(body, L"Data Element Separation", int64_t{0});
        b.typeProperty(body, L"Delimiter", L":");
        if (c.fixedTags)
            b.typeProperty(body, L"Tag Length", 3);
        else
            b.typeProperty(body, L"Tag Data Separator", L"=");
        MessageInfo info;
        info.setProperty(W(L"ccsid"), c.ccsid);
        LumoSession s(b);
        Lines expected = {"startMessage(-)", "startMessageContent(101, 6, -, -1, 1, 0, -1)"};
        if (c.before) expected.push_back(c.before);
        expected.push_back(c.error);
        EXPECT_EQ(joined(s.parse(c.input, msg, &info)), joined(expected)) << c.name;
    }
}

// --- what a failure leaves behind ---------------------------------------------------------

TEST(LumoParseFaults, NoStaleItemAfterAFailedParse)
{
    OrdersDictionary o;
    LumoSession s(o.builder);
    ByteInputBuffer bad(std::string("UNH+REF=A'BGM+DOC=x"));
    s.start(o.orders);
    s.worker().parseFirst(&bad, nullptr, false, 0, -1);
    EXPECT_THROW(while (s.worker().hasNext()) s.worker().parseNext(), VornParserException);
    EXPECT_TRUE(s.worker().hasNext());  // the failed step's item is still current
    // A new parse that makes no item current leaves none from before.
    std::vector<int32_t> path = {1001};  // MessageRef, a simple member of UNH
    ByteInputBuffer value(std::string("ORD9"));
    s.start(o.orders);
    s.worker().parseFirst(&value, &path, false, 0, -1);
    EXPECT_FALSE(s.worker().hasNext());
    EXPECT_EQ(s.worker().parseNext(), 0);
    EXPECT_EQ(joined(s.handler().events()),
              joined({"simpleElement(string:\"ORD9\", \"\", \"\", 1, -, -, -, 101, 1001, 0, 0, 0)"}));
    // And the next whole message parses as if nothing had failed.
    EXPECT_EQ(s.parse("UNH+REF=A'BGM+DOC=1:NUM=2'LIN+NUM=1:ITEM=4'UNT+CNT=1:REF=A'", o.orders).back(),
              "endMessage(-)");
}

TEST(LumoParseFaults, MemoryStaysFlatOverManyMessages)
{
    OrdersDictionary o;
    LumoSession s(o.builder);
    const std::string text = "UNH+REF=A'BGM+DOC=1:NUM=2'DTM+Q=1:D=20240101'NAD+ROLE=BY:ID=1'LIN+NUM=1:ITEM=4'"
                             "QTY+Q=2'UNT+CNT=1:REF=A'";
    const std::string failing = "UNH+REF=A'BGM+DOC=x";
    for (int i = 0; i < 20; ++i) s.parse(i % 5 ? text : failing, o.orders);
    const size_t before = allocatedBytes();
    for (int i = 0; i < 300; ++i) ASSERT_NE(s.parse(i % 5 ? text : failing, o.orders).size(), 0u);
    const size_t after = allocatedBytes();
    // One data converter with its code-page converter is several kilobytes:
    // one more per message would show many times over.
    EXPECT_LT(after, before + 16 * 1024) << before << " -> " << after;
}

TEST(LumoParseFaults, AVeryLargeFieldsRoomGoesWhenItsMessageEnds)
{
    OrdersDictionary o;
    LumoSession s(o.builder);
    const std::string small = "UNH+REF=A'BGM+DOC=1:NUM=2'LIN+NUM=1:ITEM=4'UNT+CNT=1:REF=A'";
    s.parse(small, o.orders);
    const size_t before = allocatedBytes();
    // A 4 MB field. The input text and the events kept of it come to about
    // 12 MB here; the parser's working text for the field (two bytes a unit,
    // 8 MB of room) is let go when the message ends, not kept until the next.
    const std::string big = "UNH+REF=" + std::string(4 << 20, 'A') + "'BGM+DOC=1:NUM=2'LIN+NUM=1:ITEM=4'UNT+CNT=1:REF=A'";
    ASSERT_EQ(s.parse(big, o.orders).back(), "endMessage(-)");
    const size_t after = allocatedBytes();
    EXPECT_LT(after, before + (16 << 20)) << before << " -> " << after;
}

TEST(LumoParseFaults, NestingDepthOfTheDataIsNoStackDepth)
{
    // T contains an optional T tagged "E" and a value V: "E+E+...E+V+x".
    DictBuilder b(L"LUMO");
    messageSet(b);
    const int32_t str = b.simpleType(L"string", LT_STRING);
    const int32_t t = b.complexType(L"T", 5);
    const int32_t e = b.element(L"E", t);
    const int32_t v = b.element(L"V", str);
    const int32_t msg = b.message(L"Msg", t);
    b.memberProperty(b.member(t, e, 0, 1), L"Tag", L"E");
    b.memberProperty(b.member(t, v, 0, 1), L"Tag", L"V");
    b.typeProperty(t, L"Data Element Separation", int64_t{0});
    b.typeProperty(t, L"Tag Data Separator", L"+");
    const int depth = 100000;
    std::string text;
    for (int i = 0; i < depth; ++i) text += "E+";
    text += "V+x";
    LumoSession s(b);
    const Lines lines = s.parse(text, msg);
    ASSERT_EQ(lines.size(), static_cast<size_t>(2 * depth + 5));
    EXPECT_EQ(lines[2 + depth], "simpleElement(string:\"x\", \"\", \"\", 1, -, -, -, 102, 1002, 1, 0, 0)");
    EXPECT_EQ(lines.back(), "endMessage(-)");
    EXPECT_EQ(s.lastBytes(), static_cast<int32_t>(text.size()));
}

TEST(LumoParseFaults, TheCodePageOfTheMessageProperties)
{
    OrdersDictionary o;
    LumoSession s(o.builder);
    const std::string utf8 = "UNH+REF=Ä'BGM+DOC=1:NUM=2'LIN+NUM=1:ITEM=4'UNT+CNT=1:REF=A'";
    std::string utf16;
    for (unsigned char c : std::string("UNH+REF=")) utf16 += std::string{static_cast<char>(c), '\0'};
    utf16 += std::string("\xC4\0'\0", 4);
    for (unsigned char c : std::string("BGM+DOC=1:NUM=2'LIN+NUM=1:ITEM=4'UNT+CNT=1:REF=A'"))
        utf16 += std::string{static_cast<char>(c), '\0'};
    MessageInfo info;
    info.setProperty(W(L"ccsid"), int64_t{1200});
    const Lines lines = s.parse(utf16, o.orders, &info);
    EXPECT_EQ(lines.at(3), "simpleElement(string:\"Ä\", \"\", \"\", 1, -, -, -, 101, 1001, 0, 0, 0)");
    EXPECT_EQ(lines.back(), "endMessage(-)");
    EXPECT_EQ(s.lastBytes(), static_cast<int32_t>(utf16.size()));
    // The code page is the first message's for the parser's life: the
    // same text in UTF-8 holds no segment as UTF-16.
    EXPECT_EQ(s.parse(utf8, o.orders, nullptr).size(), 4u);
}

TEST(LumoParseFaults, FieldLengthsFromTheModelThatCannotBeRead)
{
    // T (Tagged Fixed Length) holds untagged values V: of length 0 and
    // unbounded (each would be found again at the same place for ever), or
    // of a negative length.
    struct Case {
        int64_t length;
        int32_t maxOccurs;
        std::string last;
    } cases[] = {
        {0, -1,
         "error 0x4000152D | Lumo General Error | V | /Msg/V | 0 {0xC00015E6 | An element or group with length zero "
         "that repeats an unbounded number of times has been found. | V | Msg | 0}"},
        // A negative length is refused before anything is read.
        {-5, 1,
         "error 0x4000152D | Lumo General Error | V | /Msg/V | 0 {0xC0001546 | Invalid Length associated with "
         "element | V | -5 | 0}"},
    };
    for (const Case& c : cases) {
        DictBuilder b(L"LUMO");
        messageSet(b);
        const int32_t str = b.simpleType(L"string", LT_STRING);
        const int32_t t = b.complexType(L"T", 5);
        const int32_t v = b.element(L"V", str);
        const int32_t msg = b.message(L"Msg", t);
        b.memberProperty(b.member(t, v, 0, c.maxOccurs), L"Length", c.length);
        b.typeProperty(t, L"Data Element Separation", 1);
        LumoSession s(b);
        EXPECT_EQ(s.parse("abc", msg).back(), c.last) << c.length;
    }
}

TEST(LumoUnorderedLevels, MembersThatReadNothingDoNotCycle)
{
    // Msg (Tagged Fixed Length) holds T, then Z of 3 characters. T (Tagged
    // Fixed Length, unordered) holds the untagged values V and W of length
    // 0: each is present wherever it is looked for and reads nothing, and
    // each search for T's next member starts again at V, at the same place.
    const Lines start = {"startMessage(-)", "startMessageContent(101, 6, -, -1, 1, 0, -1)",
                         "startElement(102, 3, -, 0, 1001, 2, 1, 0)",
                         "simpleElement(string:\"\", \"\", \"\", 1, -, -, -, 104, 1003, 3, 0, 0)"};
    const Lines ended = {"endElement(102, -)",
                         "simpleElement(string:\"abc\", \"\", \"\", 1, -, -, -, 103, 1002, 2, 0, 0)",
                         "endMessageContent(101, -)", "endMessage(-)"};
    const Lines unbounded = {"error 0x4000152D | Lumo General Error | V | /Msg/T/V | 0 {0xC00015E6 | An element or "
                             "group with length zero that repeats an unbounded number of times has been found. | V | "
                             "T | 0}"};
    struct Case {
        int32_t composition;
        int32_t maxOccursV;
        const Lines& after;
    } cases[] = {
        // V found again where it was: T ends, and Msg goes on.
        {Composition::UnorderedSet, 1, ended},
        {Composition::All, 1, ended},
        // An unbounded V would repeat there for ever.
        {Composition::UnorderedSet, -1, unbounded},
    };
    for (const Case& c : cases) {
        DictBuilder b(L"LUMO");
        messageSet(b);
        const int32_t str = b.simpleType(L"string", LT_STRING);
        const int32_t m = b.complexType(L"M", Composition::Sequence);
        const int32_t t = b.complexType(L"T", c.composition);
        const int32_t msg = b.message(L"Msg", m);
        b.member(m, b.element(L"T", t), 1, 1);
        b.memberProperty(b.member(m, b.element(L"Z", str), 1, 1), L"Length", 3);
        b.memberProperty(b.member(t, b.element(L"V", str), 0, c.maxOccursV), L"Length", int64_t{0});
        b.memberProperty(b.member(t, b.element(L"W", str), 0, 1), L"Length", int64_t{0});
        b.typeProperty(m, L"Data Element Separation", 1);
        b.typeProperty(t, L"Data Element Separation", 1);
        LumoSession s(b);
        Lines expected = start;
        expected.insert(expected.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(joined(s.parse("abc", msg)), joined(expected)) << c.composition << " " << c.maxOccursV;
        EXPECT_EQ(s.lastBytes(), c.maxOccursV == 1 ? 3 : -1);
    }
}
