// The XML parse through the plug-in loaded as the host loads it: documents
// read against a builder-made dictionary (with and without namespaces) or
// none, each compared as its whole list of host events.
#include "xmldictbuilder.h"
#include "xmlparsedictionaries.h"
#include "xmlparsefixture.h"
#include "recordcapture.h"

#include <algorithm>

namespace {

using Events = std::vector<std::string>;

}  // namespace

// Elements found as members of their parent's type, an attribute member,
// text converted by type, the message saved to the end of the document.
TEST(XMLParse, NamespacedDocumentThroughDictionary)
{
    NamespacedDictionary dictionary;
    XMLParseSession session(&dictionary.builder);
    const Events events = session.parse(
        "<t:msg xmlns:t='urn:t' code='42'><t:a>hello</t:a><t:n>-17</t:n>"
        "<t:c><t:d>x</t:d></t:c></t:msg>");
    EXPECT_EQ(events, Events({
                          "startMessage(wi1)",
                          "startEmbeddedMessage()",
                          "startMessageContent(106, 6, -, 0, -1, 5, -1)",
                          "startElement(105, 1, -, -1, 0, -1, 4, -1)",
                          "data(integer:42, -, -1, -1)",
                          "endElement(105, -)",
                          "startElement(101, 1, -, -1, 0, -1, 0, -1)",
                          "data(string:\"hello\", -, -1, -1)",
                          "endElement(101, -)",
                          "startElement(102, 1, -, -1, 0, -1, 1, -1)",
                          "data(integer:-17, -, -1, -1)",
                          "endElement(102, -)",
                          "startElement(103, 3, -, -1, 0, -1, 2, -1)",
                          "startElement(104, 1, -, -1, 0, -1, 3, -1)",
                          "data(string:\"x\", -, -1, -1)",
                          "endElement(104, -)",
                          "endElement(103, -)",
                          "endMessageContent(106, -)",
                          "endMessage(-)",
                      }));
}

// Attributes: namespace declarations and schema locations are set aside, a
// member attribute and a self-defined one ("@" before its name) are small
// elements of their own, a value attribute is its element's value (missing:
// a null value), xsi:nil="true" a null and "false" nothing, and xsi:type an
// element "type" whose value names the type by namespace and local name.
TEST(XMLParse, AttributesOfEachKind)
{
    NamespacedDictionary dictionary;
    XMLParseSession session(&dictionary.builder);
    const std::string start =
        "<t:msg xmlns:t='urn:t' xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
        "xsi:schemaLocation='urn:t t.xsd' code='7' colour='red'>";
    const Events events = session.parse(start +
                                        "<t:v val='12'>ignored</t:v><t:v/>"
                                        "<t:e xsi:nil='true'/><t:e xsi:nil='false'>text</t:e>"
                                        "<t:a xsi:type='t:Other'>z</t:a></t:msg>");
    EXPECT_EQ(events, Events({
                          "startMessage(wi1)",
                          "startEmbeddedMessage()",
                          "startMessageContent(106, 6, -, 0, -1, 5, -1)",
                          "startElement(105, 1, -, -1, 0, -1, 4, -1)",
                          "data(integer:7, -, -1, -1)",
                          "endElement(105, -)",
                          "startElement(\"@colour\", \"\", 0, -, -1, -1)",
                          "data(string:\"red\", -, -1, -1)",
                          "endElement(\"@colour\", \"\", -)",
                          "startElement(107, 1, -, -1, 0, -1, 6, -1)",
                          "data(integer:12, -, -1, -1)",
                          "endElement(107, -)",
                          "startElement(107, 1, -, -1, 0, -1, 6, -1)",
                          "data(null(4), -, -1, -1)",
                          "endElement(107, -)",
                          "startElement(108, 1, -, -1, 0, -1, 7, -1)",
                          "data(null(2), -, -1, -1)",
                          "endElement(108, -)",
                          "startElement(108, 1, -, -1, 0, -1, 7, -1)",
                          "data(string:\"text\", -, -1, -1)",
                          "endElement(108, -)",
                          "startElement(101, 1, -, -1, 0, -1, 0, -1)",
                          "startElement(\"type\", \"http://www.w3.org/2001/XMLSchema-instance\", 0, -, -1, -1)",
                          "data(string:\"urn:t:Other\", -, -1, -1)",
                          "endElement(\"type\", \"http://www.w3.org/2001/XMLSchema-instance\", -)",
                          "data(string:\"z\", -, -1, -1)",
                          "endElement(101, -)",
                          "endMessageContent(106, -)",
                          "endMessage(-)",
                      }));
}

// Without namespaces names are qualified names as written, there are no
// namespace URIs, and namespace declarations are attributes like others.
TEST(XMLParse, WithoutNamespacesNamesAreQualified)
{
    NamespacedDictionary dictionary(false);
    XMLParseSession session(&dictionary.builder);
    const Events events = session.parse("<msg xmlns:p='urn:p' p:x='1'><a>s</a><p:q>r</p:q></msg>");
    EXPECT_EQ(events, Events({
                          "startMessage(wi1)",
                          "startEmbeddedMessage()",
                          "startMessageContent(106, 6, -, 0, -1, 5, -1)",
                          "startElement(\"@xmlns:p\", \"\", 0, -, -1, -1)",
                          "data(string:\"urn:p\", -, -1, -1)",
                          "endElement(\"@xmlns:p\", \"\", -)",
                          "startElement(\"@p:x\", \"\", 0, -, -1, -1)",
                          "data(string:\"1\", -, -1, -1)",
                          "endElement(\"@p:x\", \"\", -)",
                          "startElement(101, 1, -, -1, 0, -1, 0, -1)",
                          "data(string:\"s\", -, -1, -1)",
                          "endElement(101, -)",
                          "startElement(\"p:q\", \"\", 0, -, -1, -1)",
                          "data(string:\"r\", -, -1, -1)",
                          "endElement(\"p:q\", \"\", -)",
                          "endMessageContent(106, -)",
                          "endMessage(-)",
                      }));
}

// Comments and processing instructions travel with the next event that
// carries worker information; those before the DOCTYPE with the start of
// the message, together with the declaration and the DOCTYPE. Markup between
// the DOCTYPE and the root, after the root, and after a simple element's
// value was sent is not kept; the writer's own comment is never kept.
TEST(XMLParse, CommentsAndInstructionsBecomeWorkerInformation)
{
    NamespacedDictionary dictionary;
    XMLParseSession session(&dictionary.builder);
    const Events events = session.parse(
        "<?xml version='1.0' standalone='yes'?>\n"
        "<!--a--><?p d?><!--ZDL Generated XML Output on : today-->\n"
        "<!DOCTYPE t:msg SYSTEM 's.dtd' [ <!ELEMENT t:a (#PCDATA)> ]>\n"
        "<!--dropped-->\n"
        "<t:msg xmlns:t='urn:t'><!--before a--><t:a>x<!--lost-->y</t:a><?pi?><t:n>1</t:n>"
        "<t:c><?q r s?><t:d>w</t:d><!--end of c--></t:c><!--before end--></t:msg>\n"
        "<!--after-->");
    EXPECT_EQ(events, Events({
                          "startMessage(wi1)",
                          "startEmbeddedMessage()",
                          "startMessageContent(106, 6, -, 0, -1, 5, -1)",
                          "startElement(101, 1, wi2, -1, 0, -1, 0, -1)",
                          "data(string:\"x\", -, -1, -1)",
                          "endElement(101, -)",
                          "startElement(102, 1, wi3, -1, 0, -1, 1, -1)",
                          "data(integer:1, -, -1, -1)",
                          "endElement(102, -)",
                          "startElement(103, 3, -, -1, 0, -1, 2, -1)",
                          "startElement(104, 1, wi4, -1, 0, -1, 3, -1)",
                          "data(string:\"w\", -, -1, -1)",
                          "endElement(104, -)",
                          "endElement(103, wi5)",
                          "endMessageContent(106, wi6)",
                          "endMessage(-)",
                      }));
    const RecordingHandler& sink = session.sink();
    const WorkerInfoPtr& start = sink.workerInfo(1);
    EXPECT_EQ(propertyText(start, 0), "<!--a--><?p d?>");
    EXPECT_EQ(propertyText(start, 1), "yes");
    EXPECT_EQ(propertyText(start, 2), "s.dtd");
    EXPECT_EQ(propertyText(start, 3), "");
    EXPECT_EQ(propertyText(start, 4), "1.0");
    EXPECT_EQ(propertyText(start, 5), " <!ELEMENT t:a (#PCDATA)> ");
    EXPECT_EQ(propertyText(sink.workerInfo(2), 0), "<!--before a-->");
    EXPECT_EQ(propertyText(sink.workerInfo(3), 0), "<?pi?>");
    EXPECT_EQ(propertyText(sink.workerInfo(4), 0), "<?q r s?>");
    EXPECT_EQ(propertyText(sink.workerInfo(5), 0), "<!--end of c-->");
    EXPECT_EQ(propertyText(sink.workerInfo(6), 0), "<!--before end-->");
}

// Each message gets start information of its own: a later message without
// a declaration or DOCTYPE does not take the earlier one's, and the
// information a host keeps from the first message does not change.
TEST(XMLParse, StartInformationBelongsToItsMessage)
{
    NamespacedDictionary dictionary;
    XMLParseSession session(&dictionary.builder);
    session.parse("<?xml version='1.1'?><!--p--><!DOCTYPE t:msg PUBLIC 'pub' 'sys'><t:msg xmlns:t='urn:t'/>");
    const WorkerInfoPtr first = session.sink().workerInfo(1);
    const Events events = session.parse("<t:msg xmlns:t='urn:t'/>");
    EXPECT_EQ(events, Events({
                          "startMessage(wi1)",
                          "startEmbeddedMessage()",
                          "startMessageContent(106, 6, -, 0, -1, 5, -1)",
                          "endMessageContent(106, -)",
                          "endMessage(-)",
                      }));
    const WorkerInfoPtr& second = session.sink().workerInfo(1);
    EXPECT_NE(first.get(), second.get());
    for (int32_t key = 0; key < 6; ++key) EXPECT_EQ(propertyText(second, key), "") << key;
    EXPECT_EQ(propertyText(first, 0), "<!--p-->");
    EXPECT_EQ(propertyText(first, 2), "sys");
    EXPECT_EQ(propertyText(first, 3), "pub");
    EXPECT_EQ(propertyText(first, 4), "1.1");
}

// A malformed document fails with the parser's report; the worker is failed
// from then on: parseFirst is refused, parseNext does nothing, hasNext is
// false.
TEST(XMLParse, MalformedInputFailsTheWorker)
{
    XMLParseSession session;
    const Events events = session.parse("<r><a>1</b></r>");
    EXPECT_EQ(events, Events({
                          "startMessage(wi1)",
                          "startEmbeddedMessage()",
                          "startMessageContent(\"r\", \"\", 5, -, -1)",
                          "startElement(\"a\", \"\", 0, -, -1, -1)",
                          "error 0xC00013FD | XMLHandler::error reported from the Xerces parser | 180 |  | 1 | 10 | "
                          "expected end of tag 'a' |  | a",
                      }));
    BitstreamWorker& worker = session.worker();
    EXPECT_FALSE(worker.hasNext());
    session.sink().clear();
    EXPECT_EQ(worker.parseNext(), 0);
    EXPECT_TRUE(session.sink().events().empty());
    EXPECT_EQ(session.parse("<r/>"),
              Events({"error 0xC000157E | XML Worker has encountered an exception in a previous call."}));
    EXPECT_FALSE(worker.hasNext());
}

// Documents that are not well-formed, each failing with the parser's report.
TEST(XMLParse, NotWellFormedDocuments)
{
    struct Case {
        const char* name;
        std::string document;
        const char* report;  // the error text insert
    };
    const Case cases[] = {
        {"unclosed tag", "<r><a></r>", "expected end of tag 'a'"},
        {"unclosed root", "<r><a/>",
         "input ended before all started tags were ended; last tag started is 'r'"},
        {"bad character", std::string("<r>a\x01</r>"), "invalid character 0x1"},
        {"two roots", "<r/><s/>", "comment or processing instruction expected"},
        {"text after the root", "<r/>x", "comment or processing instruction expected"},
        {"attribute twice", "<r a='1' a='2'/>", "attribute 'a' is already specified for element 'r'"},
        {"unknown encoding", "<?xml version='1.0' encoding='no-such-code'?><r/>",
         "unable to create converter for 'NO-SUCH-CODE' encoding"},
        {"declaration not first", " <?xml version='1.0'?><r/>",
         "XML or TEXT declaration must start at line 1, column 1"},
        {"encoding that does not fit the bytes", "<?xml version='1.0' encoding='UTF-16'?><r/>",
         "encoding 'UTF-16' from XML declaration or manually set contradicts the auto-sensed encoding; ignoring"},
        {"no root", "", "invalid document structure"},
        {"shorter than a byte-order mark", "<a>",
         "input ended before all started tags were ended; last tag started is 'a'"},
        {"content model cut short", "<!DOCTYPE r [<!ELEMENT r (a,(b|c)*>]><r/>", "expected '|' or ')'"},
        {"content model at the end", "<!DOCTYPE r [<!ELEMENT r (a,(b|c",
         "expected ',', '|', or ')' in content model of element 'r'"},
        {"content model opened twice", "<!DOCTYPE a [<!ELEMENT a ((#PCDATA)>]><a/>", "element name expected"},
        {"content model with a bad name", "<!DOCTYPE r [<!ELEMENT r (a|(b,#c))>]><r/>", "element name expected"},
        {"attribute list cut short", "<!DOCTYPE r [<!ATTLIST r a (x|y>]><r/>", "expected '|' or ')'"},
        {"entity value not closed", "<!DOCTYPE r [<!ENTITY e 'v>]><r/>", "unterminated entity literal"},
        {"undefined entity", "<r>&nope;</r>", "entity 'nope' not found"},
    };
    for (const Case& c : cases) {
        XMLParseSession session;
        const Events events = session.parse(c.document);
        ASSERT_FALSE(events.empty()) << c.name;
        const std::string& last = events.back();
        EXPECT_EQ(last.rfind("error 0xC00013FD | XMLHandler::error reported from the Xerces parser | ", 0), 0u)
            << c.name << ": " << last;
        EXPECT_NE(last.find(" | " + std::string(c.report) + " | "), std::string::npos) << c.name << ": " << last;
        EXPECT_FALSE(session.worker().hasNext()) << c.name;
    }
}

// One worker parses message after message; the pool's items and the
// handler serve each, and a scan left unfinished does not spoil the next.
TEST(XMLParse, MessagesInARowOnOneWorker)
{
    NamespacedDictionary dictionary;
    XMLParseSession session(&dictionary.builder);
    const std::string document = "<t:msg xmlns:t='urn:t'><t:a>1</t:a><t:c><t:d>2</t:d></t:c></t:msg>";
    const Events first = session.parse(document);
    ASSERT_EQ(first.size(), 13u) << ::testing::PrintToString(first);
    EXPECT_EQ(session.parse(document), first);

    // Abandoned after its first step: the next message starts afresh.
    session.sink().clear();
    BitstreamWorker& worker = session.worker();
    worker.initializeParse(-1, &session.iInfo, 0);
    ByteInputBuffer input(document);
    worker.parseFirst(&input, nullptr, false, 0, -1);
    worker.parseNext();
    EXPECT_TRUE(worker.hasNext());
    EXPECT_EQ(session.parse(document), first);

    // After the end nothing more is scanned.
    EXPECT_FALSE(worker.hasNext());
    session.sink().clear();
    EXPECT_EQ(worker.parseNext(), 0);
    EXPECT_EQ(worker.parseNext(), 0);
    EXPECT_TRUE(session.sink().events().empty());
    EXPECT_EQ(worker.getEndOfMessageOffset(), -1);
}

namespace {

// text (ASCII and U+00E9 written as \xE9) as UTF-16 bytes in one order,
// after a byte-order mark when asked.
std::string utf16(const std::string& latin1, bool bigEndian, bool mark)
{
    std::string bytes;
    auto unit = [&](unsigned int u) {
        const char high = static_cast<char>(u >> 8);
        const char low = static_cast<char>(u & 0xFF);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    };
    if (mark) unit(0xFEFF);
    for (unsigned char c : latin1) unit(c);
    return bytes;
}

}  // namespace

// The same document in each encoding gives the same events: UTF-8 with and
// without a byte-order mark, UTF-16 in both orders with a mark, without one
// (the declaration tells), and by the message properties "ccsid" and
// "encoding" when neither does; an EBCDIC code page by "ccsid".
TEST(XMLParse, Encodings)
{
    const Events expected = {
        "startMessage(wi1)",
        "startEmbeddedMessage()",
        "startMessageContent(\"r\", \"\", 5, -, -1)",
        "startElement(\"a\", \"\", 0, -, -1, -1)",
        "data(string:\"caf\xC3\xA9\", -, -1, -1)",
        "endElement(\"a\", \"\", -)",
        "endMessageContent(\"r\", \"\", -)",
        "endMessage(-)",
    };
    const std::string declared = "<?xml version='1.0'?><r><a>caf\xE9</a></r>";
    const std::string plain = "<r><a>caf\xE9</a></r>";
    struct Case {
        const char* name;
        std::string bytes;
        int64_t ccsid;     // 0: no property
        int64_t encoding;  // -1: no property
    };
    const Case cases[] = {
        {"UTF-8", "<r><a>caf\xC3\xA9</a></r>", 0, -1},
        {"UTF-8 with a mark", "\xEF\xBB\xBF<r><a>caf\xC3\xA9</a></r>", 0, -1},
        {"UTF-8 by ccsid", "<r><a>caf\xC3\xA9</a></r>", 1208, -1},
        {"UTF-16LE with a mark", utf16(plain, false, true), 0, -1},
        {"UTF-16BE with a mark", utf16(plain, true, true), 0, -1},
        {"UTF-16LE declared", utf16(declared, false, false), 0, -1},
        {"UTF-16BE declared", utf16(declared, true, false), 0, -1},
        {"UTF-16LE by properties", utf16(plain, false, false), 1200, 2},
        {"UTF-16BE by properties", utf16(plain, true, false), 1200, 0x11},
        {"UTF-16LE by ccsid, mark", utf16(plain, false, true), 1200, -1},
        // <r><a>caf&eacute;</a></r> in code page 37.
        {"EBCDIC 37", "\x4C\x99\x6E\x4C\x81\x6E\x83\x81\x86\x51\x4C\x61\x81\x6E\x4C\x61\x99\x6E", 37, -1},
    };
    for (const Case& c : cases) {
        XMLParseSession session;
        MessageInfo info;
        if (c.ccsid) info.setProperty(W(L"ccsid"), c.ccsid);
        if (c.encoding >= 0) info.setProperty(W(L"encoding"), c.encoding);
        EXPECT_EQ(session.parse(c.bytes, &info), expected) << c.name;
    }
}

// What one message's bytes told (a byte-order mark, the detected encoding)
// does not decide how the next message is read: a UTF-16 document after a
// UTF-8 one, and a little-endian one after a big-endian one, on one worker.
TEST(XMLParse, EncodingIsDetectedForEachMessage)
{
    XMLParseSession session;
    const std::string declared = "<?xml version='1.0'?><r>x</r>";
    const Events events = session.parse("<r>x</r>");
    ASSERT_EQ(events.size(), 6u) << ::testing::PrintToString(events);
    EXPECT_EQ(session.parse(utf16(declared, false, false)), events);
    EXPECT_EQ(session.parse(utf16(declared, true, true)), events);
    EXPECT_EQ(session.parse(utf16(declared, false, false)), events);
    EXPECT_EQ(session.parse("<r>x</r>"), events);
}


// The root tag is skipped (its start only starts the message); a null
// element makes its parent null and sends nothing of its own; a null text
// is compared whole; a self-defined element's texts around a child are each
// a value; white space between elements is dropped.
TEST(XMLParse, RootTagNullsAndTexts)
{
    RootedDictionary dictionary;
    XMLParseSession session(&dictionary.builder);
    const Events events = session.parse(
        "<Envelope><Order>\n  <s>a&amp;b</s>\n  <e><NULL/></e><n>0000</n><n>00000</n>"
        "<free>one<x/>two</free></Order></Envelope>");
    EXPECT_EQ(events, Events({
                          "startMessage(wi1)",
                          "startEmbeddedMessage()",
                          "startMessageContent(105, 6, -, 0, -1, 4, -1)",
                          "startElement(101, 3, -, -1, 0, -1, 0, -1)",
                          "data(string:\"a&b\", -, -1, -1)",
                          "endElement(101, -)",
                          "startElement(102, 1, -, -1, 0, -1, 1, -1)",
                          "data(null(2), -, -1, -1)",
                          "endElement(102, -)",
                          "startElement(103, 1, -, -1, 0, -1, 2, -1)",
                          "data(null(4), -, -1, -1)",
                          "endElement(103, -)",
                          "startElement(103, 1, -, -1, 0, -1, 2, -1)",
                          "data(integer:0, -, -1, -1)",
                          "endElement(103, -)",
                          "startElement(\"free\", \"\", 0, -, -1, -1)",
                          "data(string:\"one\", -, -1, -1)",
                          "startElement(\"x\", \"\", 0, -, -1, -1)",
                          "endElement(\"x\", \"\", -)",
                          "data(string:\"two\", -, -1, -1)",
                          "endElement(\"free\", \"\", -)",
                          "endMessageContent(105, -)",
                          "endMessage(-)",
                      }));

    // A root tag with no message in it: the message that started ends, and
    // no message content ends that never started.
    XMLParseSession empty(&dictionary.builder);
    EXPECT_EQ(empty.parse("<Envelope/>"), Events({"startMessage(wi1)", "endMessage(-)"}));

    // Text directly inside the root tag, even a line break, is refused.
    XMLParseSession other(&dictionary.builder);
    EXPECT_EQ(other.parse("<Envelope>\n<Order/></Envelope>"),
              Events({
                  "startMessage(wi1)",
                  "error 0xC000151E | XML Parser: Unexpected data found before start of message content | \n"
                  " | Envelope",
              }));
}

// A host that refuses a message ends the parse with 0xC0001519.
TEST(XMLParse, RefusedMessageContentEndsTheParse)
{
    RootedDictionary dictionary;
    XMLParseSession defined(&dictionary.builder);
    defined.sink().answerMessageContent(HostAnswer::refusing());
    EXPECT_EQ(defined.parse("<Order/>"),
              Events({
                  "startMessage(wi1)",
                  "startEmbeddedMessage()",
                  "startMessageContent(105, 6, -, 0, -1, 4, -1)",
                  "error 0xC0001519 | XML Internal Error | startMessageContent returned false. Does not support this",
              }));
    XMLParseSession selfDefined;
    selfDefined.sink().answerMessageContent(HostAnswer::refusing());
    EXPECT_EQ(selfDefined.parse("<Other/>"),
              Events({
                  "startMessage(wi1)",
                  "startEmbeddedMessage()",
                  "startMessageContent(\"Other\", \"\", 5, -, -1)",
                  "error 0xC0001519 | XML Internal Error | startMessageContent returned false.",
              }));
}

// One parseNext does not return between the start of a complex element
// with a value of its own and that value: the text that the entity splits
// arrives in the same call as the start. A simple element gets no such
// repeat.
TEST(XMLParse, ParseNextKeepsAComplexElementWithItsValue)
{
    RootedDictionary dictionary;
    XMLParseSession session(&dictionary.builder);
    BitstreamWorker& worker = session.worker();
    worker.initializeParse(-1, &session.iInfo, 0);
    worker.setFIHandler(&session.sink());
    ByteInputBuffer input("<Order><s>a&amp;b</s><f>c&amp;d</f></Order>");
    worker.parseFirst(&input, nullptr, false, 0, -1);
    std::vector<Events> calls;
    size_t seen = session.sink().events().size();
    while (worker.hasNext()) {
        worker.parseNext();
        const Events& all = session.sink().events();
        calls.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(seen), all.end());
        seen = all.size();
    }
    const Events complexCall = {
        "startElement(101, 3, -, -1, 0, -1, 0, -1)",
        "data(string:\"a&b\", -, -1, -1)",
        "endElement(101, -)",
    };
    EXPECT_NE(std::find(calls.begin(), calls.end(), complexCall), calls.end()) << ::testing::PrintToString(calls);
    const Events simpleStart = {"startElement(104, 1, -, -1, 0, -1, 3, -1)"};
    EXPECT_NE(std::find(calls.begin(), calls.end(), simpleStart), calls.end()) << ::testing::PrintToString(calls);
}

// A sub-tree ("subTreeBitStream" above 0): the member path names the member
// whose type holds the document's outermost element, which starts the
// message content by its identifier and ends it at the end of the
// document. Member row 0 is a start like any other, and the start member
// (here s, whose type has a value) sends no value of its own.
TEST(XMLParse, SubTreeStartsAtTheMemberOfThePath)
{
    RootedDictionary dictionary;
    const Events expected = {
        "startMessage(wi1)",
        "startMessageContent(103, 1, -, 1003, -1, 2, 2)",
        "data(integer:5, -, -1, -1)",
        "endMessageContent(103, -)",
        "endMessage(-)",
    };
    for (int32_t startMember : {1001, 1002}) {
        XMLParseSession session(&dictionary.builder);
        MessageInfo info;
        info.setProperty(W(L"subTreeBitStream"), 1);
        BitstreamWorker& worker = session.worker();
        worker.initializeParse(-1, &info, 0);
        worker.setFIHandler(&session.sink());
        std::vector<int32_t> path = {startMember};
        ByteInputBuffer input("<n>5</n>");
        worker.parseFirst(&input, &path, false, 0, -1);
        while (worker.hasNext()) worker.parseNext();
        EXPECT_EQ(session.sink().events(), expected) << startMember;
    }
}

// The parser's memory pool is sized by a message property; a size the
// manager refuses falls back to no pool. The events are the same.
TEST(XMLParse, MemoryPoolProperty)
{
    NamespacedDictionary dictionary;
    const std::string document = "<t:msg xmlns:t='urn:t' code='1'><t:a>x</t:a><t:c><t:d>y</t:d></t:c></t:msg>";
    Events expected;
    for (int64_t poolSize : {int64_t(-1), int64_t(65536), int64_t(0x7FFFFFFF)}) {
        XMLParseSession session(&dictionary.builder);
        MessageInfo info;
        if (poolSize >= 0) info.setProperty(W(L"xmlMemoryManagerPoolSize"), poolSize);
        const Events events = session.parse(document, &info);
        ASSERT_EQ(events.size(), 16u) << poolSize << ::testing::PrintToString(events);
        if (expected.empty()) expected = events;
        EXPECT_EQ(events, expected) << poolSize;
        EXPECT_EQ(session.parse(document, &info), expected) << poolSize;
    }
}

// Namespace texts are the current document's: the same prefix bound to
// another namespace in the next document gives that namespace.
TEST(XMLParse, NamespacesOfEachDocument)
{
    NamespacedDictionary dictionary;
    XMLParseSession session(&dictionary.builder);
    for (const char* uri : {"urn:first", "urn:second", "urn:t"}) {
        const Events events = session.parse(std::string("<u:x xmlns:u='") + uri + "'><u:y>1</u:y></u:x>");
        ASSERT_EQ(events.size(), 10u) << ::testing::PrintToString(events);
        EXPECT_EQ(events[4], std::string("startMessageContent(\"x\", \"") + uri + "\", 5, -, -1)");
        EXPECT_EQ(events[5], std::string("startElement(\"y\", \"") + uri + "\", 0, -, -1, -1)");
    }
}

// At the debug trace level the parse writes its records (the callbacks'
// entries and exits among them) and sends the same events: the writer's own
// comment is noted as ignored, a second comment as
// appended to the pending one, text after a simple element's value as
// ignored, and a parser report with each of its parts.
TEST(XMLParse, TraceRecordsAtDebugLevel)
{
    NamespacedDictionary dictionary;
    const std::string document =
        "<!--ZDL Generated XML Output on : today--><t:msg xmlns:t='urn:t'><!--a--><!--b--><t:a>x<!--c-->y</t:a>"
        "</t:msg>";
    XMLParseSession quiet(&dictionary.builder);
    const Events expected = quiet.parse(document);
    std::vector<std::string> lines;
    {
        RecordCapture capture(5);
        XMLParseSession session(&dictionary.builder);
        EXPECT_EQ(session.parse(document), expected);
        EXPECT_EQ(propertyText(session.sink().workerInfo(2), 0), "<!--a--><!--b-->");
        EXPECT_EQ(session.parse("<t:msg xmlns:t='urn:t'><t:a></t:msg>").back().substr(0, 16), "error 0xC00013FD");
        lines = capture.lines();
    }
    auto has = [&](const std::string& part) {
        for (const std::string& line : lines)
            if (line.find(part) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(has("Ignoring ZDL generated comment"));
    EXPECT_TRUE(has("A prefix is already present. Appending"));
    EXPECT_TRUE(has("Warning: the following character data is being ignored as a data event has already been sent "
                    "for this simple element. | y"));
    EXPECT_TRUE(has("errorText =  | expected end of tag 't:a'"));
    EXPECT_TRUE(has("Throwing exception | rur/pwf/xml/xmlhandler | 1329 | CP_XML_XERCES_PARSER_EXCEPTION"));
    EXPECT_TRUE(has("CPException exception caught"));
    EXPECT_TRUE(has("XMLHandler::startElement"));
    EXPECT_TRUE(has("XMLHandler::docCharacters"));
    EXPECT_TRUE(has("XMLHandler::resetDocument"));
}

// A parse before any sink was set, or after it was taken away, reads the
// document all the same and sends its events nowhere.
TEST(XMLParse, ParseWithoutASink)
{
    NamespacedDictionary dictionary;
    XMLParseSession session(&dictionary.builder);
    BitstreamWorker& worker = session.worker();
    worker.initializeParse(-1, &session.iInfo, 0);
    EXPECT_EQ(worker.getFIHandler(), nullptr);
    ByteInputBuffer input("<t:msg xmlns:t='urn:t' code='1'><!--c--><t:a>x</t:a><u>y</u></t:msg>");
    worker.parse(&input, nullptr, 0, -1);
    EXPECT_FALSE(worker.hasNext());
    worker.setFIHandler(&session.sink());
    EXPECT_EQ(worker.getFIHandler(), &session.sink());
    worker.setFIHandler(nullptr);
    EXPECT_EQ(worker.getFIHandler(), nullptr);
    worker.parse(&input, nullptr, 0, -1);
    EXPECT_TRUE(session.sink().events().empty());
    EXPECT_EQ(session.parse("<t:msg xmlns:t='urn:t'/>").size(), 5u);
}

// An element the dictionary does not define but a type attribute names a
// type for starts by name with that type, takes its value by the type, and
// ends by name as it started.
TEST(XMLParse, ElementTypedOnlyByItsTypeAttributeEndsByName)
{
    NamespacedDictionary dictionary;
    XMLParseSession session(&dictionary.builder);
    const Events events = session.parse(
        "<t:msg xmlns:t='urn:t' xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'>"
        "<t:zz xsi:type='int'>5</t:zz></t:msg>");
    EXPECT_EQ(events, Events({
                          "startMessage(wi1)",
                          "startEmbeddedMessage()",
                          "startMessageContent(106, 6, -, 0, -1, 5, -1)",
                          "startElement(\"zz\", \"urn:t\", 9, -, -1, 1)",
                          "startElement(\"type\", \"http://www.w3.org/2001/XMLSchema-instance\", 0, -, -1, -1)",
                          "data(string:\"int\", -, -1, -1)",
                          "endElement(\"type\", \"http://www.w3.org/2001/XMLSchema-instance\", -)",
                          "data(integer:5, -, -1, -1)",
                          "endElement(\"zz\", \"urn:t\", -)",
                          "endMessageContent(106, -)",
                          "endMessage(-)",
                      }));
}
