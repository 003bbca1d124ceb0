// Whole Lumo parses through the plug-in loaded as the host loads it: builder-
// made dictionaries, the worker driven through its interfaces, the events
// compared as a whole.
#include "lumopluginfixture.h"
#include "ordersdictionary.h"

namespace {

using Lines = std::vector<std::string>;

// Message-set columns every Lumo dictionary carries.
void messageSet(DictBuilder& b)
{
    b.messageSetProperty(L"Messaging Standard", int64_t{0});
    b.messageSetProperty(L"Default CCSID", 1208);
    b.messageSetProperty(L"Trim Fix Len String", int64_t{0});
    b.messageSetProperty(L"Tag Length", int64_t{0});
}

// A member with its tag (and a length when given).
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

// The last line of a parse: its failure, or its last event.
const std::string& last(const Lines& lines) { return lines.back(); }

}  // namespace

// --- Tagged Delimited: the sample order message ------------------------------------------

TEST(LumoTaggedDelimited, GroupsRepeatsChoiceAbsentMembersAndOpenContent)
{
    OrdersDictionary o;
    LumoSession s(o.builder);
    const std::string text =
        "UNH+REF=ORD0002'BGM+DOC=105:NUM=PO-4712'DTM+Q=137:D=20240315'DTM+Q=2:D=20240322'RFF+REF=CT-9'"
        "NAD+ROLE=BY:ID=5412'CTA+NAME=Ann'NAD+ROLE=SU:ID=4012'ZZZ+an unknown segment'"
        "LIN+NUM=1:ITEM=400'QTY+Q=1.5'LIN+NUM=2:ITEM=401'PRI+AMT=3.10'UNT+CNT=12:REF=ORD0002'";
    const Lines expected = {
        "startMessage(-)",
        "startMessageContent(130, 6, -, -1, 4, 29, -1)",
        // UNH without its optional TYP field.
        "startElement(119, 3, -, 0, 1019, 5, 18, 0)",
        "simpleElement(string:\"ORD0002\", \"\", \"\", 1, -, -, -, 101, 1001, 0, 0, 0)",
        "endElement(119, -)",
        "startElement(120, 3, -, 0, 1020, 6, 19, 1)",
        "simpleElement(integer:105, \"\", \"\", 1, -, -, -, 103, 1003, 2, 1, 0)",
        "simpleElement(string:\"PO-4712\", \"\", \"\", 1, -, -, -, 104, 1004, 3, 0, 0)",
        "endElement(120, -)",
        // A repeated segment: repeat indexes 0 and 1.
        "startElement(121, 3, -, 0, 1021, 7, 20, 2)",
        "simpleElement(integer:137, \"\", \"\", 1, -, -, -, 105, 1005, 4, 1, 0)",
        "simpleElement(datetime:2024-3-15 -2147483648:-2147483648:-2147483648.-2147483648 zone 0/-2147483648 "
        "kind 1, \"\", \"\", 1, -, -, -, 106, 1006, 5, 3, 0)",
        "endElement(121, -)",
        "startElement(121, 3, -, 1, 1021, 7, 20, 2)",
        "simpleElement(integer:2, \"\", \"\", 1, -, -, -, 105, 1005, 4, 1, 0)",
        "simpleElement(datetime:2024-3-22 -2147483648:-2147483648:-2147483648.-2147483648 zone 0/-2147483648 "
        "kind 1, \"\", \"\", 1, -, -, -, 106, 1006, 5, 3, 0)",
        "endElement(121, -)",
        // The choice's second branch; the group itself sends nothing.
        "startElement(123, 3, -, 0, 1027, 10, 22, 14)",
        "simpleElement(string:\"CT-9\", \"\", \"\", 1, -, -, -, 108, 1008, 7, 0, 0)",
        "endElement(123, -)",
        // The party group twice, the second without its contact.
        "startElement(124, 3, -, 0, 1028, 12, 23, 17)",
        "simpleElement(string:\"BY\", \"\", \"\", 1, -, -, -, 109, 1009, 8, 0, 0)",
        "simpleElement(string:\"5412\", \"\", \"\", 1, -, -, -, 110, 1010, 9, 0, 0)",
        "endElement(124, -)",
        "startElement(125, 3, -, 0, 1029, 13, 24, 18)",
        "simpleElement(string:\"Ann\", \"\", \"\", 1, -, -, -, 111, 1011, 10, 0, 0)",
        "endElement(125, -)",
        "startElement(124, 3, -, 0, 1028, 12, 23, 17)",
        "simpleElement(string:\"SU\", \"\", \"\", 1, -, -, -, 109, 1009, 8, 0, 0)",
        "simpleElement(string:\"4012\", \"\", \"\", 1, -, -, -, 110, 1010, 9, 0, 0)",
        "endElement(124, -)",
        // A segment the model does not know, by its tag.
        "simpleElement(string:\"an unknown segment\", \"ZZZ\", \"\", 0, -, -, -, -1, -1, -1, -1, -1)",
        "startElement(126, 3, -, 0, 1030, 15, 25, 22)",
        "simpleElement(integer:1, \"\", \"\", 1, -, -, -, 112, 1012, 11, 1, 0)",
        "simpleElement(string:\"400\", \"\", \"\", 1, -, -, -, 113, 1013, 12, 0, 0)",
        "endElement(126, -)",
        "startElement(127, 3, -, 0, 1031, 16, 26, 23)",
        "simpleElement(decimal:\"1.5\", \"\", \"\", 1, -, -, -, 114, 1014, 13, 2, 0)",
        "endElement(127, -)",
        "startElement(126, 3, -, 0, 1030, 15, 25, 22)",
        "simpleElement(integer:2, \"\", \"\", 1, -, -, -, 112, 1012, 11, 1, 0)",
        "simpleElement(string:\"401\", \"\", \"\", 1, -, -, -, 113, 1013, 12, 0, 0)",
        "endElement(126, -)",
        "startElement(128, 3, -, 0, 1032, 17, 27, 24)",
        "simpleElement(decimal:\"3.10\", \"\", \"\", 1, -, -, -, 116, 1016, 15, 2, 0)",
        "endElement(128, -)",
        "startElement(129, 3, -, 0, 1025, 18, 28, 6)",
        "simpleElement(integer:12, \"\", \"\", 1, -, -, -, 117, 1017, 16, 1, 0)",
        "simpleElement(string:\"ORD0002\", \"\", \"\", 1, -, -, -, 118, 1018, 17, 0, 0)",
        "endElement(129, -)",
        "endMessageContent(130, -)",
        "endMessage(-)",
    };
    EXPECT_EQ(joined(s.parse(text, o.orders)), joined(expected));
    EXPECT_EQ(s.lastBytes(), static_cast<int32_t>(text.size()));
}

TEST(LumoTaggedDelimited, EachStepEndsAtAComplexChildAndTheBytesAddUp)
{
    OrdersDictionary o;
    LumoSession s(o.builder);
    const std::string text = "UNH+REF=1'BGM+DOC=1:NUM=2'LIN+NUM=1:ITEM=4'UNT+CNT=1:REF=1'";
    // parseFirst sends the message's start and reads nothing; each later
    // step reads up to and including the tag of the next complex child (a
    // group yields without reading), and the last one ends the message.
    const Lines expected = {"0/2", "4/0", "10/3", "16/4", "0/0", "17/4", "12/6"};
    EXPECT_EQ(s.steps(text, o.orders), expected);
    EXPECT_EQ(s.worker().getNumBytesParsed(), static_cast<int32_t>(text.size()));
    EXPECT_EQ(s.worker().parseNext(), 0);  // nothing left: no bytes, no events
    EXPECT_EQ(s.handler().events().back(), "endMessage(-)");
}

TEST(LumoTaggedDelimited, TheSameWorkerParsesMessageAfterMessage)
{
    OrdersDictionary o;
    LumoSession s(o.builder);
    const std::string first = "UNH+REF=A'BGM+DOC=1:NUM=2'LIN+NUM=1:ITEM=4'UNT+CNT=1:REF=A'";
    const std::string second = "UNH+REF=B'BGM+DOC=3:NUM=4'LIN+NUM=7:ITEM=8'LIN+NUM=9:ITEM=9'UNT+CNT=2:REF=B'";
    const Lines one = s.parse(first, o.orders);
    const Lines two = s.parse(second, o.orders);
    ASSERT_EQ(two.size(), one.size() + 4) << joined(two);
    EXPECT_EQ(two[3], "simpleElement(string:\"B\", \"\", \"\", 1, -, -, -, 101, 1001, 0, 0, 0)");
    EXPECT_EQ(two.back(), "endMessage(-)");
    // A failed message leaves nothing behind for the next one.
    EXPECT_EQ(last(s.parse("UNH+REF=C'BGM+DOC=x", o.orders)).substr(0, 16), "error 0x4000152D");
    EXPECT_EQ(s.parse(first, o.orders), one);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(s.parse(i % 2 ? first : second, o.orders), i % 2 ? one : two) << i;
}

TEST(LumoTaggedDelimited, ChoiceEndsAfterItsBoundedMemberAndRepeatsAnUnboundedOne)
{
    // Body: a choice of A (at most once) or B (unbounded), then Z. The
    // choice and the body both delimit with "'": after A the "'" can only
    // end the choice; after B it may also separate B's repeats.
    DictBuilder b(L"LUMO");
    messageSet(b);
    const int32_t str = b.simpleType(L"string", LT_STRING);
    const int32_t body = b.complexType(L"Body", 5);
    const int32_t choice = b.complexType(L"Choice", 2);
    const int32_t a = b.element(L"A", str);
    const int32_t bb = b.element(L"B", str);
    const int32_t z = b.element(L"Z", str);
    const int32_t msg = b.message(L"Msg", body);
    b.localMember(body, L"Choice", choice, 'G', 1, 1);
    tagged(b, body, z, L"Z", 0, 1);
    tagged(b, choice, a, L"A", 1, 1);
    tagged(b, choice, bb, L"B", 1, -1);
    separation(b, body, 0, L"=", L"'");
    separation(b, choice, 0, L"=", L"'");
    LumoSession s1(b);
    EXPECT_EQ(joined(s1.parse("A=1'Z=2", msg)),
              joined({"startMessage(-)", "startMessageContent(104, 6, -, -1, 1, 3, -1)",
                      "simpleElement(string:\"1\", \"\", \"\", 1, -, -, -, 101, 1003, 0, 0, 0)",
                      "simpleElement(string:\"2\", \"\", \"\", 1, -, -, -, 103, 1002, 2, 0, 0)",
                      "endMessageContent(104, -)", "endMessage(-)"}));
    LumoSession s2(b);
    EXPECT_EQ(joined(s2.parse("B=1'B=2'Z=3", msg)),
              joined({"startMessage(-)", "startMessageContent(104, 6, -, -1, 1, 3, -1)",
                      "simpleElement(string:\"1\", \"\", \"\", 1, -, -, -, 102, 1004, 1, 0, 0)",
                      "simpleElement(string:\"2\", \"\", \"\", 1, -, -, -, 102, 1004, 1, 0, 1)",
                      "simpleElement(string:\"3\", \"\", \"\", 1, -, -, -, 103, 1002, 2, 0, 0)",
                      "endMessageContent(104, -)", "endMessage(-)"}));
}
