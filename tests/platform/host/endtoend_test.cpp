// A plug-in loaded as the host loads it, parsing into the recording and the
// tree-building sinks and writing the tree back: the small "Test" format of
// testplugin.cpp.
#include "bytebuffers.h"
#include "cpunicodeconverter.h"
#include "dictbuilder.h"
#include "hostmessages.h"
#include "hostwrite.h"
#include "messageinfo.h"
#include "pluginloader.h"
#include "recordinghandler.h"
#include "treebuildinghandler.h"
#include "vornexception.h"
#include "wtext.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Numbers the plug-in throws with, repeated here for comparison in the failure test; a change in
// the plug-in has to be made here too.
const uint32_t TEST_SYNTAX_ERROR = 0xC0001FF0;
const uint32_t TEST_PARSE_ERROR = 0xC0001FF3;

// Order (101) with Id (102, integer), Name (103), Items (104) of Item (105,
// integer); a second message Inner (106) with X (107, integer).
std::vector<char> outerDictionary()
{
    // The order of these calls fixes the numbers in the expected texts. Types get rows 0 (string),
    // 1 (int) and 2 (BodyType); elements and messages share one list, where the id is 101 plus the
    // row, so X in row 6 has id 107.
    DictBuilder b(L"TEST");
    int32_t str = b.simpleType(L"string", LT_STRING);
    int32_t num = b.simpleType(L"int", LT_INTEGER);
    int32_t body = b.complexType(L"BodyType");
    b.message(L"Order", body);
    b.element(L"Id", num);
    b.element(L"Name", str);
    b.element(L"Items", body);
    b.element(L"Item", num);
    b.message(L"Inner", body);
    b.element(L"X", num);
    return b.build();
}

// Another message set: Pad (101), Inner (102) with X (103, a string).
std::vector<char> innerDictionary()
{
    DictBuilder b(L"TEST");
    int32_t str = b.simpleType(L"string", LT_STRING);
    int32_t body = b.complexType(L"BodyType");
    // Moves Inner to row 1 and id 102, while the outer dictionary has it in row 5 with id 106.
    // Together with X being a string here, this shows which dictionary a parse used.
    b.element(L"Pad", str);
    b.message(L"Inner", body);
    b.element(L"X", str);
    return b.build();
}

// Holds one worker of the loaded plug-in, set to the outer dictionary, and two descriptors made by
// the same plug-in. Tests parse into a sink of their choice with parse and turn a tree back into
// bytes with write.
class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        // If loading fails, SetUp stops here with the pointers still null, which is why TearDown
        // tests them.
        ASSERT_TRUE(iLoader.load(PLUGIN_GOOD_PATH)) << iLoader.error();
        iOuter = load(outerDictionary());
        iInner = load(innerDictionary());
        // The host's own copy of the outer dictionary, separate from the plug-in's descriptors;
        // the tree-building sinks are given this one.
        iNames.reset(new StdDictionaryInfo);
        std::vector<char> bytes = outerDictionary();
        iNames->FromQLBuffer(bytes.data(), static_cast<unsigned int>(bytes.size()), false);
        iNames->populateMaps();
        iWorker = iLoader.factory()->createBitstreamWorker(nullptr);
        iWorker->setWireFormatDescriptor(iOuter);
    }
    void TearDown() override
    {
        // The worker goes before the descriptors it was given. iLoader is a member and is
        // destroyed only after TearDown, so the plug-in's objects are released while the loader
        // still exists.
        if (iWorker) iWorker->release(true);
        if (iOuter) iOuter->release();
        if (iInner) iInner->release();
    }
    DictionaryInfo* load(const std::vector<char>& bytes)
    {
        // The caller gets the descriptor and has to release it. SetUp passes temporaries, which
        // are gone after the statement, so the descriptor must not need these bytes later.
        DictionaryInfo* d = iLoader.factory()->createDescriptor();
        d->FromQLBuffer(bytes.data(), static_cast<unsigned int>(bytes.size()), false);
        return d;
    }
    // Parses the whole input into the sink, step by step.
    void parse(FIHandler& sink, const std::string& input, int32_t id = 101, int32_t index = 0)
    {
        // Only parseFirst receives the buffer, yet the later parseNext calls read on in it, so it
        // has to live until the loop is done.
        ByteInputBuffer buffer(input);
        iWorker->initializeParse(id, &iInfo, index);
        iWorker->setFIHandler(&sink);
        int32_t parsed = iWorker->parseFirst(&buffer, nullptr, false, 0, -1);
        while (iWorker->hasNext()) parsed += iWorker->parseNext();
        // The steps' return values must add up to the input length, and the worker's own count
        // must agree, so no byte is skipped or counted twice.
        EXPECT_EQ(parsed, static_cast<int32_t>(input.size()));
        EXPECT_EQ(iWorker->getNumBytesParsed(), static_cast<int32_t>(input.size()));
    }
    std::string write(MessageTree& tree)
    {
        ByteOutputBuffer out;
        // Starts as false so that the check below proves initializeWrite set it.
        bool flag = false;
        iWorker->initializeWrite(&iInfo, nullptr, nullptr, &flag);
        EXPECT_TRUE(flag);
        writeMessageTree(*iWorker, tree, &out);
        EXPECT_EQ(iWorker->getWireFormatDescriptor(), iOuter) << "every descriptor pushed was popped";
        return out.text();
    }

    PluginLoader iLoader;
    DictionaryInfo* iOuter = nullptr;
    DictionaryInfo* iInner = nullptr;
    std::unique_ptr<StdDictionaryInfo> iNames;
    BitstreamWorker* iWorker = nullptr;
    // Used for parsing and writing alike, so a property set on it, such as the code page, takes
    // effect in both directions.
    MessageInfo iInfo;
};

// The texts in parentheses arrive as worker info, before the message and before the second Item.
// The backslash keeps the semicolon inside the value, a;b. Free and Extra are not in the
// dictionary and are therefore sent by name.
const std::string ORDER = "(first)Order{Id=7;Name=a\\;b;Items{Item=1;(2nd)Item=2;}Free=x;Extra{}}";

TEST_F(EndToEnd, AParseRecordedAsEventsAndAsATreeTellsTheSameMessage)
{
    RecordingHandler recorder;
    parse(recorder, ORDER);
    // The trailing numbers change order between events. simpleElement gives id, member, tag row,
    // type: 102, -1, 1, 1 for Id and 103, -1, 2, 0 for Name. startElement and startMessageContent
    // put the type before the tag row, as in -1, 2, 3 for Items.
    const std::vector<std::string> events = {
        "startMessage(wi1)",
        "startMessageContent(101, 6, -, -1, 2, 0, -1)",
        "simpleElement(integer:7, \"\", \"\", 1, -, -, -, 102, -1, 1, 1, 0)",
        "simpleElement(string:\"a;b\", \"\", \"\", 1, -, -, -, 103, -1, 2, 0, 0)",
        "startElement(104, 3, -, 0, -1, 2, 3, -1)",
        "simpleElement(integer:1, \"\", \"\", 1, -, -, -, 105, -1, 4, 1, 0)",
        "simpleElement(integer:2, \"\", \"\", 1, wi2, -, -, 105, -1, 4, 1, 0)",
        "endElement(104, -)",
        "startElement(\"Free\", 5, -, -1, -1)",
        "data(string:\"x\", -, -1, -1)",
        "endElement(\"Free\", -)",
        "startElement(\"Extra\", 5, -, -1, -1)",
        "endElement(\"Extra\", -)",
        "endMessageContent(101, -)",
        "endMessage(-)",
    };
    EXPECT_EQ(recorder.events(), events);

    TreeBuildingHandler sink(iNames.get());
    parse(sink, ORDER);
    ASSERT_TRUE(sink.complete());
    // Free came as three events, start, data and end, and is a single node with a value here;
    // Extra had no data and has no value.
    EXPECT_EQ(printTree(sink.tree()),
              "document start=wi\n"
              "\"Order\"  (kind=6 tag=101 member=-1 type=2 tagIndex=0)\n"
              "  \"Id\" = integer:7  (kind=1 tag=102 member=-1 type=1 tagIndex=1)\n"
              "  \"Name\" = string:\"a;b\"  (kind=1 tag=103 member=-1 type=0 tagIndex=2)\n"
              "  \"Items\"  (kind=3 tag=104 member=-1 type=2 tagIndex=3)\n"
              "    \"Item\" = integer:1  (kind=1 tag=105 member=-1 type=1 tagIndex=4)\n"
              "    \"Item\" = integer:2  (kind=1 tag=105 member=-1 type=1 tagIndex=4 start=wi)\n"
              "  \"Free\" = string:\"x\"  (kind=5)\n"
              "  \"Extra\"  (kind=5)\n");

    // Each event's content, node by node, as the recorded lines give it.
    MessageTree expected;
    // The numbers match wi1 and wi2 in the recorded lines: the first belongs to the document, the
    // second to the second Item.
    expected.setDocumentStartInfo(recorder.workerInfo(1));
    MessageTreeNode& order = expected.root(L"Order").category(6).tagId(101).memberId(-1).typeIndex(2).tagIndex(0);
    order.add(L"Id").tagId(102).memberId(-1).typeIndex(1).tagIndex(1).value(PWFData(7LL));
    order.add(L"Name").tagId(103).memberId(-1).typeIndex(0).tagIndex(2).value(PWFData(W(L"a;b")));
    MessageTreeNode& items = order.add(L"Items").category(3).tagId(104).memberId(-1).typeIndex(2).tagIndex(3);
    items.add(L"Item").tagId(105).memberId(-1).typeIndex(1).tagIndex(4).value(PWFData(1LL));
    items.add(L"Item").tagId(105).memberId(-1).typeIndex(1).tagIndex(4).value(PWFData(2LL)).startInfo(
        recorder.workerInfo(2));
    order.add(L"Free").category(5).value(PWFData(W(L"x")));
    order.add(L"Extra").category(5);
    EXPECT_EQ(treeDifference(sink.tree(), expected), "");
}

TEST_F(EndToEnd, ATreeWrittenAndParsedAgainComparesEqual)
{
    // Beside the full message these cover an empty message, an empty value, an escaped backslash,
    // an escaped parenthesis inside worker info, an element without children, and UTF-8 characters
    // of three and four bytes, the latter a surrogate pair in UTF-16.
    const std::string inputs[] = {
        ORDER,
        "Order{}",
        "Order{Name=;Name=\\\\;(a\\)b)Items{}}",
        "Order{Name=\xE6\x97\xA5\xF0\x9F\x98\x80;}",
    };
    for (const std::string& input : inputs) {
        SCOPED_TRACE(input);
        TreeBuildingHandler first(iNames.get());
        parse(first, input);
        std::string written = write(first.tree());
        EXPECT_EQ(written, input);
        TreeBuildingHandler second(iNames.get());
        parse(second, written);
        EXPECT_EQ(treeDifference(first.tree(), second.tree()), "");
    }
}

// A writer that passes nodes by (the closed write has no place for the
// elements sent by name) leaves their values unread; the host fails the
// write and names the first. Reads before the write (a print) do not hide
// what the write left, nor does a failed write's leave the next one's.
TEST_F(EndToEnd, AWriteThatLeavesValuesUnreadFailsNamingTheFirst)
{
    TreeBuildingHandler sink(iNames.get());
    parse(sink, ORDER);
    EXPECT_NE(printTree(sink.tree()), "");
    MessageInfo closed;
    // Set on a MessageInfo of its own, so iInfo stays as it was and the write at the end of the
    // test can place all elements again.
    closed.setProperty(W(L"closed"), 1);
    ByteOutputBuffer out;
    iWorker->initializeWrite(&closed, nullptr, nullptr, nullptr);
    try {
        writeMessageTree(*iWorker, sink.tree(), &out);
        FAIL() << "no exception";
    } catch (const VornParserException& e) {
        EXPECT_EQ(e.messageNumber(), HOST_TREE_NOT_WRITTEN);
        // Free's value and the empty Extra.
        EXPECT_EQ(e.insertTexts(),
                  (std::vector<std::string>{"Tree not written in full", "Order/Free", "2 values were not written"}));
    }
    // What the worker wrote stays in the buffer although the write failed: the nodes left over are
    // reported after the rest was written, and nothing is taken back.
    EXPECT_EQ(out.text(), "(first)Order{Id=7;Name=a\\;b;Items{Item=1;(2nd)Item=2;}}");
    EXPECT_EQ(write(sink.tree()), ORDER) << "the whole tree, written again";
}

// Text in the message's code page: UTF-16 big endian, and a stateful
// EBCDIC code page whose double-byte text the plug-in reads character by
// character.
TEST_F(EndToEnd, TheMessageCodePageCarriesThroughParseAndWrite)
{
    struct Case {
        int32_t ccsid;
        int32_t encoding;
    };
    const VornWstring text = W(L"Order{Name=\u65e5\u672c;Id=5;}");
    for (const Case& c : {Case{1200, 0x11}, Case{930, 2}}) {
        SCOPED_TRACE(c.ccsid);
        CPUnicodeConverter converter(c.ccsid, c.encoding == 0x11 ? 2 : 1);
        // Sized for the worst case and cut to the n bytes really produced. Left uncut, the padding
        // zeros would be parsed as input and upset the length checks. In 930 the two ideographs
        // stand between shift-out and shift-in bytes, so characters and bytes can't be equated.
        std::string bytes(static_cast<size_t>(converter.getMaxBytesForString(static_cast<int32_t>(text.length()))), 0);
        int32_t n = converter.fromUnicodeToLocal(&bytes[0], static_cast<int32_t>(bytes.size()), text.c_str(),
                                                 static_cast<int32_t>(text.length()));
        bytes.resize(static_cast<size_t>(n));
        iInfo.setProperty(W(L"ccsid"), c.ccsid);
        iInfo.setProperty(W(L"encoding"), c.encoding);
        TreeBuildingHandler sink(iNames.get());
        parse(sink, bytes);
        // The same tree is expected for both code pages, since values are held as Unicode and only
        // the bytes outside differ.
        EXPECT_EQ(printTree(sink.tree()),
                  "\"Order\"  (kind=6 tag=101 member=-1 type=2 tagIndex=0)\n"
                  "  \"Name\" = string:\"\xE6\x97\xA5\xE6\x9C\xAC\"  (kind=1 tag=103 member=-1 type=0 tagIndex=2)\n"
                  "  \"Id\" = integer:5  (kind=1 tag=102 member=-1 type=1 tagIndex=1)\n");
        EXPECT_EQ(write(sink.tree()), bytes);
    }
}

TEST_F(EndToEnd, TheHostsAnswersReachThePlugin)
{
    const std::string input = "Order{Id=1;*Inner{X=1;}*Inner{X=2;}*Inner{X={3};}}";
    TreeBuildingHandler sink(iNames.get());
    // Lets the sink push a descriptor on the worker when an answer names one, and take it off
    // again after that message.
    sink.setWorker(iWorker);
    // The first embedded message named by its row in another dictionary
    // whose descriptor the host pushes; the second offered and accepted
    // with the identifier of Inner; the third refused both ways.
    sink.answerMessageContent(HostAnswer::acceptingAsIs());
    // Row 1 is Inner in the inner dictionary, so X is read there as the string "1". For the second
    // Inner the id 106 keeps the outer dictionary, where X is the integer 2.
    sink.answerEmbeddedMessage(HostAnswer::accepting(1, iInner));
    sink.answerEmbeddedMessage(HostAnswer::refusing());
    sink.answerMessageContent(HostAnswer::accepting(106));
    sink.answerEmbeddedMessage(HostAnswer::refusing());
    sink.answerMessageContent(HostAnswer::refusing());
    parse(sink, input);
    // Nothing left over means that the plug-in asked for all the queued answers: one for Order,
    // one for the first Inner and two for each of the others, offered as message content only
    // after the embedded form was refused.
    EXPECT_EQ(sink.pendingAnswers(), 0u);
    EXPECT_EQ(sink.pushedDescriptors(), 0u);
    EXPECT_EQ(iWorker->getWireFormatDescriptor(), iOuter) << "the host popped what it pushed";
    // The third Inner ends as its 13 raw bytes, Inner{X={3};}. The inner pair of braces makes sure
    // that the end is found by matching braces, not at the first closing one.
    EXPECT_EQ(printTree(sink.tree()),
              "\"Order\"  (kind=6 tag=101 member=-1 type=2 tagIndex=0)\n"
              "  \"Id\" = integer:1  (kind=1 tag=102 member=-1 type=1 tagIndex=1)\n"
              "  \"Inner\"  (kind=6 tag=102 member=-1 type=1 tagIndex=1)\n"
              "    \"X\" = string:\"1\"  (kind=1 tag=103 member=-1 type=0 tagIndex=2)\n"
              "  \"Inner\"  (kind=6 tag=106 member=-1)\n"
              "    \"X\" = integer:2  (kind=1 tag=107 member=-1 type=1 tagIndex=6)\n"
              "  - = bitstream binary:496E6E65727B583D7B337D3B7D  (kind=65535 tag=-1 member=-1)\n");
    EXPECT_EQ(write(sink.tree()), input);

    // The message's element id the host stores is the one the plug-in ends
    // the message with, and the one in the tree.
    RecordingHandler recorder;
    // The start event is recorded with the plug-in's 101, before the answer takes effect; the end
    // event carries the 555. In the tree the node has no name, printed as "-", because no element
    // of the dictionary has that id.
    recorder.answerMessageContent(HostAnswer::accepting(555));
    parse(recorder, "Order{}");
    EXPECT_EQ(recorder.events().at(1), "startMessageContent(101, 6, -, -1, 2, 0, -1)");
    EXPECT_EQ(recorder.events().at(2), "endMessageContent(555, -)");
    TreeBuildingHandler renamed(iNames.get());
    renamed.answerMessageContent(HostAnswer::accepting(555));
    parse(renamed, "Order{}");
    EXPECT_EQ(printTree(renamed.tree()), "-  (kind=6 tag=555 member=-1 type=2 tagIndex=0)\n");
}

TEST_F(EndToEnd, APluginFailureReachesTheHostWithItsNumber)
{
    RecordingHandler recorder;
    ByteInputBuffer buffer(std::string("Order{Id=x;}"));
    iWorker->initializeParse(101, &iInfo, 0);
    iWorker->setFIHandler(&recorder);
    // Done by hand because parse() expects the whole input to be consumed. This first step stands
    // outside the try block, so it has to succeed; the bad integer must come up in parseNext.
    iWorker->parseFirst(&buffer, nullptr, false, 0, -1);
    try {
        iWorker->parseNext();
        FAIL() << "no exception";
    } catch (const VornParserException& e) {
        EXPECT_EQ(e.messageNumber(), TEST_PARSE_ERROR);
        // Both texts of 11 equal the position just after the bad element: Order{ takes 6 bytes and
        // Id=x; another 5.
        EXPECT_EQ(e.insertTexts(), (std::vector<std::string>{"Test format: parse failed", "11"}));
        // An ASSERT, as nestedItem(0) is used next. The outer exception says that the parse
        // failed, the nested one what was expected.
        ASSERT_EQ(e.nestedItemCount(), 1);
        EXPECT_EQ(e.nestedItem(0)->messageNumber(), TEST_SYNTAX_ERROR);
        EXPECT_EQ(e.nestedItem(0)->insertTexts(),
                  (std::vector<std::string>{"Test format: unexpected text", "an integer", "11"}));
    }
}

}  // namespace
