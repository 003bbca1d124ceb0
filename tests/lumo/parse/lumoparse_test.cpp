// Whole Lumo parses through the plug-in loaded as the host loads it: builder-
// made dictionaries, the worker driven through its interfaces, the events
// compared as a whole.
#include "lumopluginfixture.h"
#include "ordersdictionary.h"
#include "recordcapture.h"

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
        "simpleElement(datetime:2024-03-15 (date), \"\", \"\", 1, -, -, -, 106, 1006, 5, 3, 0)",
        "endElement(121, -)",
        "startElement(121, 3, -, 1, 1021, 7, 20, 2)",
        "simpleElement(integer:2, \"\", \"\", 1, -, -, -, 105, 1005, 4, 1, 0)",
        "simpleElement(datetime:2024-03-22 (date), \"\", \"\", 1, -, -, -, 106, 1006, 5, 3, 0)",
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

// parse runs the steps itself; what it writes around them (and the failure
// it ends in) is what a caller driving parseFirst, hasNext and parseNext
// gets, at the trace level and at the debug level.
TEST(LumoTaggedDelimited, AWholeParseTracesAndFailsAsItsSteps)
{
    OrdersDictionary o;
    LumoSession s(o.builder);
    struct Case {
        const char* name;
        std::string text;
        int32_t filter;
        const char* failure;  // the last event line of both, "" when none
    };
    const std::string good = "UNH+REF=1'BGM+DOC=1:NUM=2'LIN+NUM=1:ITEM=4'UNT+CNT=1:REF=1'";
    const std::string bad = "UNH+REF=1'BGM+DOC=1:NUM=2'LIN+NUM=\xff'UNT+CNT=1:REF=1'";
    const Case cases[] = {
        {"trace", good, 3, ""},
        {"debug", good, 4, ""},
        {"failing step, debug", bad, 4, "error 0x4000152D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lines whole, wholeEvents;
        {
            RecordCapture records(c.filter);
            wholeEvents = s.parse(c.text, o.orders);
            for (const VornLog::Record& r : records.records())
                if (r.function != "NXDWorker::parse") whole.push_back(RecordCapture::line(r));
        }
        Lines stepped, steppedEvents;
        {
            RecordCapture records(c.filter);
            s.start(o.orders);
            ByteInputBuffer input(c.text);
            try {
                s.worker().parseFirst(&input, nullptr, false, 0, -1);
                while (s.worker().hasNext()) s.worker().parseNext();
                steppedEvents = s.handler().events();
            } catch (const VornException& e) {
                steppedEvents = s.handler().events();
                steppedEvents.push_back("error " + describe(e));
            }
            stepped = records.lines();
        }
        EXPECT_EQ(joined(whole), joined(stepped));
        EXPECT_EQ(joined(wholeEvents), joined(steppedEvents));
        EXPECT_GT(std::count(whole.begin(), whole.end(), "entry NXDWorker::parseNext"), 3);
        // The parser's own step records come at the debug level only, one
        // exit for every entry.
        const auto steps = std::count(whole.begin(), whole.end(), "debug-entry NXDParser::parseNext");
        EXPECT_EQ(steps, std::count(whole.begin(), whole.end(), "debug-exit NXDParser::parseNext"));
        if (c.filter < 4)
            EXPECT_EQ(steps, 0);
        else
            EXPECT_GT(steps, 3);
        EXPECT_EQ(wholeEvents.back().rfind(c.failure, 0), 0u) << wholeEvents.back();
    }
}

// A sink that raises the log filter as the element it ends at closes, as a
// host that starts tracing in the middle of a message does.
class FilterRaisingHandler : public RecordingHandler {
public:
    FilterRaisingHandler(int32_t atEnd, int32_t filter) : iAtEnd(atEnd), iFilter(filter) {}
    void endElement(int32_t elementId, const WorkerInfoPtr& info) override
    {
        RecordingHandler::endElement(elementId, info);
        if (++iEnds == iAtEnd) VornLog::iEffectiveLogFilter = iFilter;
    }

private:
    int32_t iAtEnd;
    int32_t iFilter;
    int32_t iEnds = 0;
};

// Without tracing, parse runs its steps without a record between them; what
// it returns, sends and fails with is still what the steps give, and a
// trace started during a step has the records of that step's end and of
// every later step, as with the steps driven one by one.
TEST(LumoTaggedDelimited, AWholeParseUntracedOrTracedFromAStepsMiddleIsItsSteps)
{
    OrdersDictionary o;
    LumoSession s(o.builder);
    struct Case {
        const char* name;
        bool good;
        int32_t atEnd;   // the endElement that raises the filter; 0: none
        int32_t filter;  // raised to
        const char* failure;  // the last event line of both, "" when none
    };
    const std::string good = "UNH+REF=1'BGM+DOC=1:NUM=2'LIN+NUM=1:ITEM=4'LIN+NUM=2:ITEM=5'UNT+CNT=2:REF=1'";
    const std::string bad = "UNH+REF=1'BGM+DOC=1:NUM=2'LIN+NUM=1:ITEM=4'LIN+NUM=\xff'UNT+CNT=2:REF=1'";
    const Case cases[] = {
        {"untraced", true, 0, 0, ""},
        {"failing step, untraced", false, 0, 0, "error 0x4000152D"},
        {"trace from the second end", true, 2, 3, ""},
        {"debug from the second end", true, 2, 4, ""},
        {"debug from the last end", true, 5, 4, ""},
        {"failing step, debug from the third end", false, 3, 4, "error 0x4000152D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string& text = c.good ? good : bad;
        struct Run {
            Lines records, events;
            int32_t bytes = -1;
        };
        auto run = [&](bool whole) {
            Run r;
            RecordCapture records(0);
            FilterRaisingHandler handler(c.atEnd, c.filter);
            s.start(o.orders);
            s.worker().setFIHandler(&handler);
            ByteInputBuffer input(text);
            try {
                if (whole) {
                    r.bytes = s.worker().parse(&input, nullptr, 0, -1);
                } else {
                    r.bytes = s.worker().parseFirst(&input, nullptr, false, 0, -1);
                    while (s.worker().hasNext()) r.bytes += s.worker().parseNext();
                }
                r.events = handler.events();
            } catch (const VornException& e) {
                r.events = handler.events();
                r.events.push_back("error " + describe(e));
            }
            for (const VornLog::Record& record : records.records())
                if (record.function != "NXDWorker::parse") r.records.push_back(RecordCapture::line(record));
            return r;
        };
        const Run whole = run(true);
        const Run stepped = run(false);
        EXPECT_EQ(joined(whole.records), joined(stepped.records));
        EXPECT_EQ(joined(whole.events), joined(stepped.events));
        if (c.good) {
            EXPECT_EQ(whole.bytes, stepped.bytes);
            EXPECT_EQ(whole.bytes, static_cast<int32_t>(text.size()));
        }
        // Records from the raise on only, and none untraced.
        EXPECT_EQ(whole.records.empty(), c.atEnd == 0) << joined(whole.records);
        EXPECT_EQ(whole.events.back().rfind(c.failure, 0), 0u) << whole.events.back();
    }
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

// --- Tagged Fixed Length and Tagged Encoded Length -----------------------------------------

namespace {

// MT (Tagged Fixed Length, "="): A string of 3, B integer of 4, C repeated
// complex of type CT (Tagged Fixed Length, group terminator "!") with D of 2.
// ME (Tagged Encoded Length, "=", length fields of 2 characters, 1 extra):
// A string repeated, C complex of type CE (encoded, no extra) with D.
struct LengthKinds {
    DictBuilder b{L"LUMO"};
    int32_t mt, me, msgE, ce;
    LengthKinds()
    {
        messageSet(b);
        const int32_t str = b.simpleType(L"string", LT_STRING);
        const int32_t num = b.simpleType(L"integer", LT_INTEGER);
        const int32_t msgT = b.complexType(L"MsgT", 5);
        const int32_t ct = b.complexType(L"CT", 5);
        msgE = b.complexType(L"MsgE", 5);
        ce = b.complexType(L"CE", 5);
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
        tagged(b, msgT, a, L"A", 0, 1, 3);
        tagged(b, msgT, bb, L"B", 0, 1, 4);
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

TEST(LumoTaggedFixedLength, ValuesOfTheirLengthAndGroupTerminators)
{
    LengthKinds k;
    struct Case {
        std::string input;
        Lines events;  // after the message's two start events
    } cases[] = {
        {"A=abcB=0042C=D=xy!C=D=zz!",
         {"simpleElement(string:\"abc\", \"\", \"\", 1, -, -, -, 101, 1001, 0, 0, 0)",
          "simpleElement(integer:42, \"\", \"\", 1, -, -, -, 102, 1002, 1, 1, 0)",
          "startElement(104, 3, -, 0, 1003, 3, 3, 2)",
          "simpleElement(string:\"xy\", \"\", \"\", 1, -, -, -, 103, 1004, 2, 0, 0)", "endElement(104, -)",
          "startElement(104, 3, -, 1, 1003, 3, 3, 2)",
          "simpleElement(string:\"zz\", \"\", \"\", 1, -, -, -, 103, 1004, 2, 0, 0)", "endElement(104, -)",
          "endMessageContent(107, -)", "endMessage(-)"}},
        // Optional members absent; the terminator is optional at the end.
        {"C=D=xy",
         {"startElement(104, 3, -, 0, 1003, 3, 3, 2)",
          "simpleElement(string:\"xy\", \"\", \"\", 1, -, -, -, 103, 1004, 2, 0, 0)", "endElement(104, -)",
          "endMessageContent(107, -)", "endMessage(-)"}},
        // A value cut short by the end of the data.
        {"A=abcB=0042C=D=x",
         {"simpleElement(string:\"abc\", \"\", \"\", 1, -, -, -, 101, 1001, 0, 0, 0)",
          "simpleElement(integer:42, \"\", \"\", 1, -, -, -, 102, 1002, 1, 1, 0)",
          "error 0x4000152D | Lumo General Error | D | /MT/C/D | 15 {0xC0001532 | Not enough data in bitstream}"}},
        // An element the model declares globally (tag Q, length 1) is open-
        // defined content; an unknown tag ends the level unread.
        {"A=abcQ=9X=1",
         {"simpleElement(string:\"abc\", \"\", \"\", 1, -, -, -, 101, 1001, 0, 0, 0)",
          "simpleElement(string:\"9\", \"\", \"\", 1, -, -, -, 106, -1, 5, 0, 0)", "endMessageContent(107, -)",
          "endMessage(-)"}},
    };
    for (const Case& c : cases) {
        LumoSession s(k.b);
        Lines expected = {"startMessage(-)", "startMessageContent(107, 6, -, -1, 2, 6, -1)"};
        expected.insert(expected.end(), c.events.begin(), c.events.end());
        EXPECT_EQ(joined(s.parse(c.input, k.mt)), joined(expected)) << c.input;
    }
    LumoSession s(k.b);
    s.parse("A=abcQ=9X=1", k.mt);
    EXPECT_EQ(s.lastBytes(), 8);  // "X=1" stays unread
}

TEST(LumoTaggedEncodedLength, LengthFieldsExtraCharactersAndSubBuffers)
{
    LengthKinds k;
    struct Case {
        std::string input;
        Lines events;  // after the message's two start events
    } cases[] = {
        // 04 less 1 extra: 3 characters. The complex child's 08 less 1 gives
        // a sub-buffer of 7 bytes, whose unread "Z" is reported before its
        // end. An open element follows, its length 05 less 1.
        {"A=04abcC=08D=02xyZZQ=05wxyz",
         {"simpleElement(string:\"abc\", \"\", \"\", 1, -, -, -, 101, 1005, 0, 0, 0)",
          "startElement(105, 3, -, 0, 1006, 5, 4, 5)",
          "simpleElement(string:\"xy\", \"\", \"\", 1, -, -, -, 103, 1007, 2, 0, 0)", "data(string:\"Z\", -, -1, -1)",
          "endElement(105, -)", "simpleElement(string:\"wxyz\", \"ZQ\", \"\", 0, -, -, -, -1, -1, -1, -1, -1)",
          "endMessageContent(108, -)", "endMessage(-)"}},
        // A length field equal to the extra characters: an empty value.
        {"A=01A=02x",
         {"simpleElement(string:\"\", \"\", \"\", 1, -, -, -, 101, 1005, 0, 0, 0)",
          "simpleElement(string:\"x\", \"\", \"\", 1, -, -, -, 101, 1005, 0, 0, 1)", "endMessageContent(108, -)",
          "endMessage(-)"}},
        // Below the extra characters.
        {"A=00x",
         {"error 0x4000152D | Lumo General Error | A | /ME/A | 4 {0xC0001546 | Invalid Length associated with "
          "element | A | -1 | 4}"}},
        // A sub-buffer too short for what its content says.
        {"C=03D=02xy",
         {"error 0x4000152D | Lumo General Error | D | /ME/CE1/D | 6 {0xC0001532 | Not enough data in bitstream}"}},
        // A sub-buffer longer than the data.
        {"C=09D=02xy",
         {"error 0x4000152D | Lumo General Error | CE1 | /ME/CE1 | 4 {0xC0001532 | Not enough data in "
          "bitstream}"}},
        // A length field that is no number.
        {"A=4xabc",
         {"error 0x4000152D | Lumo General Error | A | /ME/A | 4 {0xC0001700 | Not a number | 4x}"}},
    };
    for (const Case& c : cases) {
        LumoSession s(k.b);
        Lines expected = {"startMessage(-)", "startMessageContent(108, 6, -, -1, 4, 7, -1)"};
        expected.insert(expected.end(), c.events.begin(), c.events.end());
        EXPECT_EQ(joined(s.parse(c.input, k.me)), joined(expected)) << c.input;
    }
}

TEST(LumoTaggedEncodedLength, LengthsBeyond32BitsAreRefusedNotCut)
{
    LengthKinds k;
    k.b.typeProperty(k.msgE, L"Length Of Encoded Length", 10);
    k.b.typeProperty(k.msgE, L"Extra Chars In Encoded Length", int64_t{0});
    // 4294967299 is 2^32 + 3: cut to its low 32 bits it would read "abc".
    for (const char* input : {"A=4294967299abc", "A=2147483648abc", "C=4294967304D=02xy"}) {
        LumoSession s(k.b);
        const std::string error = last(s.parse(input, k.me));
        EXPECT_NE(error.find("{0xC0001546 | Invalid Length associated with element | "), std::string::npos)
            << input << ": " << error;
        EXPECT_NE(error.find(std::string(input).substr(2, 10)), std::string::npos) << error;
    }
    LumoSession s(k.b);
    EXPECT_EQ(last(s.parse("A=2147483647abc", k.me)),
              "error 0x4000152D | Lumo General Error | A | /ME/A | 12 {0xC0001532 | Not enough data in bitstream}");
}

TEST(LumoTaggedEncodedLength, NoLengthFieldWhenItsLengthIsZeroAndNoneForAnUntaggedGroup)
{
    DictBuilder b(L"LUMO");
    messageSet(b);
    const int32_t str = b.simpleType(L"string", LT_STRING);
    const int32_t body = b.complexType(L"Body", 5);
    const int32_t group = b.complexType(L"Group", 5);
    const int32_t a = b.element(L"A", str);
    const int32_t g = b.element(L"G", str);
    const int32_t msg = b.message(L"Msg", body);
    tagged(b, body, a, L"A", 0, 1);
    b.localMember(body, L"Group", group, 'G', 1, 1);
    tagged(b, group, g, L"G");
    separation(b, body, 7, L"=");
    separation(b, group, 7, L"=");
    b.typeProperty(group, L"Length Of Encoded Length", 1);
    // The body reads no length fields (length 0); the untagged group is read
    // in place with its own one-character length fields.
    LumoSession s(b);
    EXPECT_EQ(joined(s.parse("A=G=2xy", msg)),
              joined({"startMessage(-)", "startMessageContent(103, 6, -, -1, 1, 2, -1)",
                      "simpleElement(string:\"\", \"\", \"\", 1, -, -, -, 101, 1001, 0, 0, 0)",
                      "simpleElement(string:\"xy\", \"\", \"\", 1, -, -, -, 102, 1003, 1, 0, 0)",
                      "endMessageContent(103, -)", "endMessage(-)"}));
}

// --- member-path and folder sub-tree parses ---------------------------------------------------

namespace {

// Msg (Tagged Delimited, "=", "'"): S string, I integer, G group element of
// type Inner (Tagged Delimited, ":", ",") with X and Y.
struct SubTrees {
    DictBuilder b{L"LUMO"};
    int32_t msg, s, i, g, inner;
    int32_t ms, mi, mg;
    SubTrees()
    {
        messageSet(b);
        const int32_t str = b.simpleType(L"string", LT_STRING);
        const int32_t num = b.simpleType(L"integer", LT_INTEGER);
        const int32_t body = b.complexType(L"Body", 5);
        inner = b.complexType(L"Inner", 5);
        s = b.element(L"S", str);
        i = b.element(L"I", num);
        const int32_t x = b.element(L"X", str);
        const int32_t y = b.element(L"Y", str);
        g = b.element(L"G", inner);
        msg = b.message(L"Msg", body);
        ms = tagged(b, body, s, L"S", 0, 1);
        mi = tagged(b, body, i, L"I", 0, 1);
        mg = tagged(b, body, g, L"G", 0, 1);
        tagged(b, inner, x, L"X", 0, 1);
        tagged(b, inner, y, L"Y", 0, 1);
        separation(b, body, 0, L"=", L"'");
        separation(b, inner, 0, L":", L",");
    }
};

}  // namespace

TEST(LumoSubTrees, MemberPathToASimpleElementParsesItInParseFirst)
{
    SubTrees t;
    LumoSession s(t.b);
    // No message events: the member is parsed alone, its text up to the end
    // of the data (no level registered any markup).
    EXPECT_EQ(joined(s.parseMember("042", {t.mi}, t.msg)),
              joined({"simpleElement(integer:42, \"\", \"\", 1, -, -, -, 102, 1002, 1, 1, 0)"}));
    EXPECT_FALSE(s.worker().hasNext());
    EXPECT_EQ(s.lastBytes(), 3);
}

TEST(LumoSubTrees, MemberPathToAComplexElementStartsItEvenWhenEmpty)
{
    SubTrees t;
    struct Case {
        std::string input;
        Lines events;
    } cases[] = {
        {"X:1,Y:2",
         {"startElement(105, 3, -, 0, 1003, 3, 4, 2)", "simpleElement(string:\"1\", \"\", \"\", 1, -, -, -, 103, 1004, 2, 0, 0)",
          "simpleElement(string:\"2\", \"\", \"\", 1, -, -, -, 104, 1005, 3, 0, 0)", "endElement(105, -)"}},
        {"", {"startElement(105, 3, -, 0, 1003, 3, 4, 2)", "endElement(105, -)"}},
    };
    for (const Case& c : cases) {
        LumoSession s(t.b);
        EXPECT_EQ(joined(s.parseMember(c.input, {t.mg}, t.msg)), joined(c.events)) << c.input;
        EXPECT_EQ(s.lastBytes(), static_cast<int32_t>(c.input.size()));
    }
}

TEST(LumoSubTrees, FolderRoots)
{
    SubTrees t;
    struct Case {
        const char* name;
        std::string input;
        int32_t rootIndex;
        Lines events;
    } cases[] = {
        // A complex element: its content as a message content of kind 3, no
        // end events for the root and no endMessage.
        {"complex", "X:1", t.g,
         {"startMessage(-)", "startMessageContent(105, 3, -, -1, 3, 4, -1)",
          "simpleElement(string:\"1\", \"\", \"\", 1, -, -, -, 103, 1004, 2, 0, 0)"}},
        // The message element itself: kind 6.
        {"message", "S=a'", t.msg,
         {"startMessage(-)", "startMessageContent(106, 6, -, -1, 2, 5, -1)",
          "simpleElement(string:\"a\", \"\", \"\", 1, -, -, -, 101, 1001, 0, 0, 0)"}},
        // A simple element: its text unconverted, in one data event.
        {"simple string", "a'b", t.s,
         {"startMessage(-)", "startMessageContent(101, 1, -, -1, 0, 0, -1)", "data(string:\"a'b\", -, -1, -1)",
          "endMessageContent(101, -)"}},
        // An integer is converted even there.
        {"simple integer", "007", t.i,
         {"startMessage(-)", "startMessageContent(102, 1, -, -1, 1, 1, -1)", "data(integer:7, -, -1, -1)",
          "endMessageContent(102, -)"}},
        // An element the dictionary does not define.
        {"open", "free", -1,
         {"startMessage(-)", "startMessageContent(null, 5, -, -1)", "data(string:\"free\", -, -1, -1)",
          "endMessageContent(-1, -)"}},
    };
    for (const Case& c : cases) {
        LumoSession s(t.b);
        EXPECT_EQ(joined(s.parseMember(c.input, {}, t.msg, 1, c.rootIndex)), joined(c.events)) << c.name;
        EXPECT_FALSE(s.worker().hasNext()) << c.name;
        EXPECT_EQ(s.lastBytes(), static_cast<int32_t>(c.input.size())) << c.name;
    }
}
