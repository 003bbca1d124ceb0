/*
 * Feeds hand-written parse events to a TreeBuildingHandler, in the place of a format's worker, and
 * compares the resulting tree with printed text, with a tree built by hand or with the tree of a
 * second sink. The small models behind it are made with DictBuilder, which numbers elements and
 * messages together from 101 and members from 1001, in the order of the builder calls. The
 * expected texts hold these numbers and the row indices, so moving a builder call changes them.
 * Events open and close nodes like brackets, and a sink is complete once its root is closed.
 * Embedded messages also need a worker, onto which the sink pushes descriptors, and answers queued
 * before the events.
 */
#include "descriptorstack.h"
#include "dictbuilder.h"
#include "hostmessages.h"
#include "treebuildinghandler.h"
#include "vornexception.h"
#include "wtext.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

// Stands for "no worker information" in the events below: a node that gets it prints no start=,
// data= or end= entry.
const WorkerInfoPtr& none = WorkerInfoPtr::defaultWIP;

// Elements Msg (101), Id (102) and Body (103), and a message Inner (104);
// the second element may be named otherwise.
struct Names {
    explicit Names(const wchar_t* second = L"Id")
    {
        // The order of the calls fixes the numbers the tests use. The types are rows 0 (string)
        // and 1 (BodyType); the elements are rows 0 to 3 with the identifiers 101 to 104. The
        // second element is 102 whatever it is called, so two of these dictionaries can give one
        // identifier different names.
        DictBuilder b(L"WF");
        int32_t str = b.simpleType(L"string", LT_STRING);
        int32_t body = b.complexType(L"BodyType");
        b.message(L"Msg", body);
        b.element(second, str);
        b.element(L"Body", body);
        b.message(L"Inner", body);
        b.loadInto(dictionary);
        dictionary.populateMaps();
    }
    StdDictionaryInfo dictionary;
};

// Runs f and returns the message number of the VornParserException it throws, or 0 when it returns
// normally. The insert texts are stored only on a failure, so a caller's list stays as it was
// otherwise. An exception of another type is not caught here and fails the test.
uint32_t failureOf(const std::function<void()>& f, std::vector<std::string>* inserts = nullptr)
{
    try {
        f();
    } catch (const VornParserException& e) {
        if (inserts) *inserts = e.insertTexts();
        return e.messageNumber();
    }
    return 0;
}

// Sends each form of event once, by identifier and by name, with and without a namespace, and
// checks the tree twice: as printed text, then against a tree put together by hand. The second
// half also shows that the comparison finds a single changed field and an extra node, so that an
// empty difference means something.
TEST(TreeBuildingHandlerTest, EveryEventFormBecomesTheTree)
{
    Names names;
    TreeBuildingHandler sink(&names.dictionary);
    FIHandler& h = sink;
    WorkerInfoPtr doc(new WorkerInfo), start(new WorkerInfo), data(new WorkerInfo), end(new WorkerInfo);
    const VornWstring ns = W(L"urn:x");
    int32_t id = 101;

    h.startMessage(doc);
    h.projectDependencies({W(L"dep")});
    // The identifier is taken by reference, because the host may store its own there, so it has to
    // be a variable. No answer is queued here: the message is accepted and 101 stays. The numbers
    // after the worker information are member -1, type row 1, element row 0 and member row -1.
    EXPECT_TRUE(h.startMessageContent(id, 6, start, -1, 1, 0, -1));
    // After the worker information come repeat 2, member 1001, type row 0, element row 1 and
    // member row 3. The simpleElement events below order them differently: identifier, member,
    // element row, type row, repeat. Swapping the two rows would still compile and only show in
    // the printed tree.
    h.startElement(102, 1, none, 2, 1001, 0, 1, 3);
    h.data(PWFData(W(L"x\"y")), data, -1, -1);
    h.endElement(102, end);
    h.startElement(W(L"Free").c_str(), ns, 5, none, -1, -1);
    h.data(PWFData(7LL), none, -1, -1);
    h.data(PWFData(8LL), none, 4, 1);  // a second value: a child of its own
    h.endElement(W(L"Free").c_str(), ns, none);
    h.startElement(W(L"Open").c_str(), 0, none, -1, -1);
    h.endElement(W(L"Open").c_str(), none);
    // The repeat index of a simple element is kept: an empty repeat before
    // it sent nothing, so this is where it stands.
    h.simpleElement(PWFData(W(L"v")), VornWstring(), VornWstring(), 1, start, none, end, 102, 1002, 1, 0, 3);
    // The three pieces of worker information are for start, data and end in that order, so this
    // node prints only data=wi. The name comes from the event, and the identifier -1 is kept
    // beside it.
    h.simpleElement(PWFData(true), W(L"@a"), ns, 0, none, data, none, -1, -1, -1, -1, 0);
    h.startElement(103, 3, none, 0, 1003, 1, 2, 4);
    // With the identifier -1 and no name the node stays nameless and prints as "-". Its end event
    // must carry -1 as well, since an identifier is compared with that of the open node.
    h.startElement(-1, 4, none, 0, 1004, -1, -1, -1);
    h.data(PWFData(reinterpret_cast<const unsigned char*>("\x01\x02"), 2, LT_BINARY, OWN_COPY), none, -1, -1);
    h.endElement(-1, none);
    h.endElement(103, none);
    h.endMessageContent(101, end);
    h.endMessage(end);
    EXPECT_TRUE(sink.complete());
    EXPECT_EQ(sink.projectDependencyList().size(), 1u);

    // The printed form leaves out a tag or member of 0, a row index of -1 and a repeat of 0. A
    // tag, member or repeat of -1 is printed, which is why "@a" shows tag=-1 and "Free", opened by
    // name alone, shows no tag.
    EXPECT_EQ(printTree(sink.tree()),
              "document start=wi end=wi\n"
              "\"Msg\"  (kind=6 tag=101 member=-1 type=1 tagIndex=0 start=wi end=wi)\n"
              "  \"Id\" = string:\"x\\\"y\"  (kind=1 tag=102 member=1001 type=0 memberIndex=3 tagIndex=1 repeat=2 "
              "data=wi end=wi)\n"
              "  \"Free\" = integer:7  (kind=5 ns=\"urn:x\")\n"
              "    - = integer:8  (kind=0)\n"
              "  \"Open\"  (kind=0)\n"
              "  \"Id\" = string:\"v\"  (kind=1 tag=102 member=1002 type=0 tagIndex=1 repeat=3 start=wi end=wi)\n"
              "  \"@a\" = boolean:true  (kind=0 tag=-1 member=-1 ns=\"urn:x\" data=wi)\n"
              "  \"Body\"  (kind=3 tag=103 member=1003 type=1 memberIndex=4 tagIndex=2)\n"
              "    - = binary:0102  (kind=4 tag=-1 member=1004)\n");

    // The same tree built by hand compares equal; one field off is found.
    MessageTree expected;
    // The references to msg, free and body are used again after more nodes have been added, so
    // adding a node must not move the ones already there.
    MessageTreeNode& msg =
        expected.root(L"Msg").category(6).tagId(101).memberId(-1).typeIndex(1).tagIndex(0).startInfo(start);
    msg.endInfo(end);
    expected.setDocumentStartInfo(doc);
    expected.setDocumentEndInfo(end);
    msg.add(L"Id").category(1).tagId(102).memberId(1001).typeIndex(0).memberIndex(3).tagIndex(1).repeatIndex(2)
        .dataInfo(data).endInfo(end).value(PWFData(W(L"x\"y")));
    MessageTreeNode& free = msg.add(L"Free").category(5).namespaceURI(L"urn:x").value(PWFData(7LL));
    free.add(nullptr).category(0).value(PWFData(8LL));
    msg.add(L"Open").category(0);
    msg.add(L"Id").category(1).tagId(102).memberId(1002).typeIndex(0).tagIndex(1).repeatIndex(3).startInfo(start)
        .endInfo(end).value(PWFData(W(L"v")));
    msg.add(L"@a").category(0).tagId(-1).memberId(-1).namespaceURI(L"urn:x").dataInfo(data).value(PWFData(true));
    MessageTreeNode& body = msg.add(L"Body").category(3).tagId(103).memberId(1003).typeIndex(1).memberIndex(4);
    body.tagIndex(2).add(nullptr).category(4).tagId(-1).memberId(1004).value(
        PWFData(reinterpret_cast<const unsigned char*>("\x01\x02"), 2, LT_BINARY, OWN_COPY));
    EXPECT_EQ(treeDifference(sink.tree(), expected), "");
    // One changed field is reported as the path to the node, followed by both nodes in printed
    // form. It is set back to 0 below so that the next comparison meets only the added node.
    free.repeatIndex(1);
    EXPECT_EQ(treeDifference(sink.tree(), expected),
              "\"Msg\"/\"Free\": \"Free\" = integer:7  (kind=5 ns=\"urn:x\") != "
              "\"Free\" = integer:7  (kind=5 repeat=1 ns=\"urn:x\")");
    free.repeatIndex(0);
    // Extra follows the nameless binary node under Body. The two trees agree up to that node, so
    // the reported path ends in "-", the last sibling both have, and not in "Extra".
    body.add(L"Extra");
    EXPECT_EQ(treeDifference(sink.tree(), expected), "\"Msg\"/\"Body\"/-: a further sibling on one side only");
}

// Each case names the events, the expected message number and all the inserts. The first insert is
// the message text and the second the event. For a mismatch the open node comes before the end
// event: opening 2 and ending 3 gives "2", "3".
TEST(TreeBuildingHandlerTest, EventsOutOfPlaceOrUnmatchedAreNumberedErrors)
{
    struct Case {
        const char* what;
        std::function<void(FIHandler&)> events;
        uint32_t number;
        std::vector<std::string> inserts;
    };
    const Case cases[] = {
        {"end without start", [](FIHandler& h) { h.endElement(5, none); }, HOST_EVENT_OUT_OF_PLACE,
         {"Event out of place in the message tree", "endElement", "before the message started"}},
        {"data without start", [](FIHandler& h) { h.data(PWFData(1LL), none, -1, -1); }, HOST_EVENT_OUT_OF_PLACE,
         {"Event out of place in the message tree", "data", "before the message started"}},
        {"second message",
         [](FIHandler& h) {
             int32_t id = 1;
             h.startMessageContent(id, 6, none, -1, -1, -1, -1);
             h.endMessageContent(1, none);
             h.startMessageContent(id, 6, none, -1, -1, -1, -1);
         },
         HOST_EVENT_OUT_OF_PLACE, {"Event out of place in the message tree", "startMessageContent",
                                   "after the message ended"}},
        {"other identifier",
         [](FIHandler& h) {
             int32_t id = 1;
             h.startMessageContent(id, 6, none, -1, -1, -1, -1);
             h.startElement(2, 3, none, 0, -1, -1, -1, -1);
             h.endElement(3, none);
         },
         HOST_END_MISMATCH, {"End event does not match the open node", "endElement", "2", "3"}},
        {"other name",
         [](FIHandler& h) {
             h.startMessageContent(W(L"M").c_str(), 6, none, -1);
             h.endMessageContent(W(L"N").c_str(), none);
         },
         HOST_END_MISMATCH, {"End event does not match the open node", "endMessageContent", "M", "N"}},
    };
    for (const Case& c : cases) {
        // Every case gets a new sink, since a failed one is left with a half-built tree. It has no
        // dictionary, so these checks rest on the events alone. If nothing is thrown, the number
        // is 0 and the inserts are empty, and both expectations fail.
        TreeBuildingHandler sink;
        std::vector<std::string> inserts;
        EXPECT_EQ(failureOf([&] { c.events(sink); }, &inserts), c.number) << c.what;
        EXPECT_EQ(inserts, c.inserts) << c.what;
    }
    // An identifier end for a node opened by name (and the other way round)
    // is not checked: the plug-ins mix the forms for one node.
    TreeBuildingHandler sink;
    sink.startMessageContent(W(L"M").c_str(), 6, none, -1);
    sink.endMessageContent(77, none);
    EXPECT_TRUE(sink.complete());
}

// Plays both sides of an embedded message: the host's answers are queued, the parse events consume
// them, and the finished tree is then walked as a writer would. Inner is accepted with a
// descriptor of its own; the message after it is refused and arrives as raw bytes.
TEST(TreeBuildingHandlerTest, EmbeddedMessagesTakeTheHostsAnswers)
{
    Names names;
    DescriptorStack worker;
    const DictionaryInfo* outer = reinterpret_cast<const DictionaryInfo*>(&names);
    worker.setWireFormatDescriptor(outer);
    TreeBuildingHandler sink(&names.dictionary);
    sink.setWorker(&worker);
    // The descriptor pushed is the standard dictionary itself, so that it
    // names the embedded message's nodes.
    sink.answerMessageContent(HostAnswer::accepting(101));
    // Answers are taken in the order they were queued, one for each startMessageContent: 101 for
    // the outer message, 104 with a descriptor to push for the first embedded one, then the
    // refusal. Adding a message to the events means adding an answer at the same place here.
    sink.answerMessageContent(HostAnswer::accepting(104, &names.dictionary));
    sink.answerMessageContent(HostAnswer::refusing());

    int32_t id = -1;
    sink.startMessageContent(id, 6, none, -1, -1, -1, -1);
    EXPECT_EQ(id, 101);
    sink.startEmbeddedMessage();
    id = -1;
    // The event has kind 0xFFFF and the identifier -1. Accepting it turns the node into a message
    // of kind 6 with the answered identifier 104, while member 7 is kept from the event. The
    // descriptor is pushed before the call returns, so that the worker can read the content with
    // it.
    EXPECT_TRUE(sink.startMessageContent(id, 0xFFFF, none, 7, -1, -1, -1));
    EXPECT_EQ(worker.getWireFormatDescriptor(), &names.dictionary);
    sink.startElement(102, 1, none, 0, -1, -1, -1, -1);
    sink.endElement(102, none);
    // Ending the accepted message pops the descriptor its start pushed. The end event carries the
    // answered 104, not the -1 that was sent.
    sink.endMessageContent(104, none);
    EXPECT_EQ(worker.getWireFormatDescriptor(), outer);
    sink.startEmbeddedMessage();
    id = -1;
    EXPECT_FALSE(sink.startMessageContent(id, 0xFFFF, none, 8, -1, -1, -1));
    // After a refusal the content comes as one binary value and the node keeps kind 0xFFFF (65535)
    // and tag -1. The four bytes of X{1} print as 587B317D, marked as a bitstream. The end event
    // that follows still has to be sent, with -1.
    sink.data(PWFData(reinterpret_cast<const unsigned char*>("X{1}"), 4, LT_BINARY, OWN_COPY), none, -1, -1);
    sink.endMessageContent(-1, none);
    sink.endMessageContent(101, none);

    EXPECT_EQ(printTree(sink.tree()),
              "\"Msg\"  (kind=6 tag=101 member=-1)\n"
              "  \"Inner\"  (kind=6 tag=104 member=7)\n"
              "    \"Id\"  (kind=1 tag=102 member=-1)\n"
              "  - = bitstream binary:587B317D  (kind=65535 tag=-1 member=8)\n");
    FITreeIterator it = sink.tree().getRootIterator();
    ASSERT_TRUE(it.moveToFirstChild());
    EXPECT_TRUE(it.isBitStream() == false);
    // Writing: the embedded message's node pushes its descriptor again.
    sink.tree().setWorker(&worker);
    EXPECT_TRUE(it.loadDictionaryAndDescriptor());
    EXPECT_EQ(worker.getWireFormatDescriptor(), &names.dictionary);
    EXPECT_TRUE(it.releaseDictionaryAndDescriptor());
    ASSERT_TRUE(it.moveToNextSibling());
    EXPECT_TRUE(it.isBitStream());
    // A refused message has no descriptor to push, so the load returns false. A writer must then
    // not release, or it would pop a descriptor that belongs to an outer level; TestWorker::write
    // keeps this answer for each level.
    EXPECT_FALSE(it.loadDictionaryAndDescriptor());
}

// An embedded message's dictionary may be freed after a parse, and another
// made where it was: a sink reset for the next message names that message's
// nodes by the dictionary in force, not by what the old one said.
TEST(TreeBuildingHandlerTest, AResetForgetsWhatAnEmbeddedDictionarySaid)
{
    Names names;
    DescriptorStack worker;
    worker.setWireFormatDescriptor(reinterpret_cast<const DictionaryInfo*>(&names));
    TreeBuildingHandler sink(&names.dictionary);
    sink.setWorker(&worker);
    // Both inner dictionaries are built in this one buffer, so the second has the address of the
    // first. Anything the sink remembered by address would then give 102 its old name "Id" instead
    // of "Key".
    alignas(Names) unsigned char storage[sizeof(Names)];
    // Parses one message with an embedded Inner and returns the tree as text. The result is a
    // string of its own, so it can be examined after the dictionary that supplied the names has
    // been destroyed.
    auto parse = [&](const Names& inner) {
        sink.reset();
        sink.answerMessageContent(HostAnswer::accepting(101));
        sink.answerMessageContent(HostAnswer::accepting(104, &inner.dictionary));
        int32_t id = -1;
        sink.startMessageContent(id, 6, none, -1, -1, -1, -1);
        sink.startEmbeddedMessage();
        id = -1;
        sink.startMessageContent(id, 0xFFFF, none, 7, -1, -1, -1);
        sink.startElement(102, 1, none, 0, -1, -1, -1, -1);
        sink.endElement(102, none);
        sink.endMessageContent(104, none);
        sink.endMessageContent(101, none);
        return printTree(sink.tree());
    };
    Names* first = new (storage) Names(L"Id");
    EXPECT_NE(parse(*first).find("\"Id\""), std::string::npos);
    // An object made by placement new is not destroyed by the buffer's scope, so its destructor is
    // called by hand. It has to run before the second dictionary is built in the same place.
    first->~Names();
    Names* second = new (storage) Names(L"Key");
    const std::string tree = parse(*second);
    second->~Names();
    EXPECT_NE(tree.find("\"Key\""), std::string::npos) << tree;
    EXPECT_EQ(tree.find("\"Id\""), std::string::npos) << tree;
}

// The depth of a tree comes from the input: building, printing, comparing
// and freeing one take no stack per level.
TEST(TreeBuildingHandlerTest, DeepTreesNeedNoStackPerLevel)
{
    // A recursive walk would need 100000 nested calls for this tree, enough to exhaust a usual
    // thread stack. Each sink gets a single chain of nodes, and the destructors at the end of the
    // test free such chains too.
    const int depth = 100000;
    const VornWstring e = W(L"E");
    TreeBuildingHandler a, b;
    for (TreeBuildingHandler* sink : {&a, &b}) {
        // No startMessageContent is sent: the first startElement makes the root, and its end
        // completes the tree. That is why one more start in b is out of place further down,
        // whereas a is emptied by its reset.
        for (int i = 0; i < depth; ++i) sink->startElement(e.c_str(), 3, none, -1, -1);
        for (int i = 0; i < depth; ++i) sink->endElement(e.c_str(), none);
        EXPECT_TRUE(sink->complete());
    }
    EXPECT_EQ(treeDifference(a.tree(), b.tree()), "");
    EXPECT_EQ(failureOf([&] { b.startElement(W(L"E").c_str(), 3, none, -1, -1); }), HOST_EVENT_OUT_OF_PLACE);
    a.reset();
    EXPECT_EQ(printTree(a.tree()), "");
}

}  // namespace

namespace {

// Msg (MsgType): A, then the group G (GType: N, C 0..1, R 0..n) 0..n, then Z.
// G has no element of its own: its members' nodes come straight under Msg.
struct Groups {
    // Member identifiers follow the order of the calls: A 1001, G 1002, Z 1003, N 1004, C 1005 and
    // R 1006, in member rows 0 to 5. Z is added before the members of G, so its element row 2 also
    // lies before theirs, 3 to 5. In the bounds given here, -1 as the maximum means unbounded.
    Groups()
    {
        DictBuilder b(L"WF");
        const int32_t str = b.simpleType(L"string", LT_STRING);
        const int32_t msgType = b.complexType(L"MsgType");
        const int32_t groupType = b.complexType(L"GType");
        msg = b.message(L"Msg", msgType);
        a = b.member(msgType, b.element(L"A", str));
        g = b.localMember(msgType, L"G", groupType, 'G', 0, -1);
        z = b.member(msgType, b.element(L"Z", str));
        n = b.member(groupType, b.element(L"N", str));
        c = b.member(groupType, b.element(L"C", str), 0, 1);
        r = b.member(groupType, b.element(L"R", str), 0, -1);
        b.loadInto(dictionary);
        dictionary.populateMaps();
        gRow = b.memberIndex(g);
        msgTypeIndex = msgType;
        // Maps a member identifier to its element row, for simple(). G is left out because it has
        // no element and is never sent.
        for (int32_t* id : {&a, &z, &n, &c, &r}) elements[*id] = b.memberRow(*id).elementIndex;
    }
    // Sends a value with the identifier 0, so only the member and the element row tell the host
    // what it is, and the node prints without name or tag. The member must be one of those in the
    // map: operator[] would add any other with row 0, which is the row of Msg.
    void simple(FIHandler& h, int32_t member)
    {
        h.simpleElement(PWFData(W(L"v")), VornWstring(), VornWstring(), 1, none, none, none, 0, member,
                        elements[member], 0, 0);
    }
    StdDictionaryInfo dictionary;
    // These numbers are of different kinds: msg is an element row, a, g, z, n, c and r are member
    // identifiers, gRow is a member row and msgTypeIndex a type row.
    int32_t msg, a, g, z, n, c, r, gRow, msgTypeIndex;
    std::map<int32_t, int32_t> elements;
};

TEST(TreeBuildingHandlerTest, MembersOfGroupsGetTheirRowAndPartialMemberPath)
{
    Groups m;
    TreeBuildingHandler sink(&m.dictionary);
    FIHandler& h = sink;
    int32_t id = 101;
    h.startMessageContent(id, 6, none, -1, m.msgTypeIndex, m.msg, -1);
    // partial=[k:1] reads as occurrence k of the group in member row 1, which is gRow. The second
    // N cannot join the occurrence that already holds N and C, so it opens occurrence 1, and the
    // third opens occurrence 2. A and Z lie directly in MsgType and have no partial path.
    for (int32_t member : {m.a, m.n, m.c, m.n, m.r, m.r, m.n, m.z}) m.simple(h, member);
    h.endMessageContent(101, none);
    // N C | N R R | N: three occurrences of G; the repeating R stays in its
    // occurrence. Simple elements get their member rows.
    EXPECT_EQ(printTree(sink.tree()),
              "\"Msg\"  (kind=6 tag=101 member=-1 type=1 tagIndex=0)\n"
              "  - = string:\"v\"  (kind=1 member=1001 type=0 memberIndex=0 tagIndex=1)\n"
              "  - = string:\"v\"  (kind=1 member=1004 type=0 memberIndex=3 tagIndex=3 partial=[0:1])\n"
              "  - = string:\"v\"  (kind=1 member=1005 type=0 memberIndex=4 tagIndex=4 partial=[0:1])\n"
              "  - = string:\"v\"  (kind=1 member=1004 type=0 memberIndex=3 tagIndex=3 partial=[1:1])\n"
              "  - = string:\"v\"  (kind=1 member=1006 type=0 memberIndex=5 tagIndex=5 partial=[1:1])\n"
              "  - = string:\"v\"  (kind=1 member=1006 type=0 memberIndex=5 tagIndex=5 partial=[1:1])\n"
              "  - = string:\"v\"  (kind=1 member=1004 type=0 memberIndex=3 tagIndex=3 partial=[2:1])\n"
              "  - = string:\"v\"  (kind=1 member=1003 type=0 memberIndex=2 tagIndex=2)\n");
    EXPECT_EQ(m.gRow, 1);
}

// The sink works out what the dictionary says of a node once and keeps it
// beside the tree, also through reset: a tree dropped between messages, by
// the sink or by hand, or after a message that never ended (a failed
// parse), is rebuilt as a new sink builds it.
TEST(TreeBuildingHandlerTest, ATreeDroppedBetweenMessagesIsBuiltAfresh)
{
    Groups m;
    // Sends Msg with the given members. With end false the message stays open, as after a parse
    // that failed midway.
    auto message = [&m](FIHandler& h, std::vector<int32_t> members, bool end = true) {
        int32_t id = 101;
        h.startMessageContent(id, 6, none, -1, m.msgTypeIndex, m.msg, -1);
        for (int32_t member : members) m.simple(h, member);
        if (end) h.endMessageContent(101, none);
    };
    TreeBuildingHandler reused(&m.dictionary);
    message(reused, {m.a, m.n, m.c, m.r, m.z});
    // Way 0 resets the sink and finally clears the tree by hand, so way 1 starts from a cleared
    // tree without any reset. Way 2 leaves a message open with two occurrences of G before it
    // resets; a count that survived would show in the partial path of the next N.
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way == 0 ? "reset" : way == 1 ? "cleared" : "reset after a message left open");
        if (way == 2) {
            reused.reset();
            message(reused, {m.n, m.c, m.n}, false);
            EXPECT_FALSE(reused.complete());
        }
        if (way != 1)
            reused.reset();
        else
            reused.tree().clear();
        TreeBuildingHandler fresh(&m.dictionary);
        // The order differs from that of the first message, so places remembered by position would
        // not match. Five nodes are expected: Msg and its four members.
        message(reused, {m.z, m.r, m.a, m.n});
        message(fresh, {m.z, m.r, m.a, m.n});
        EXPECT_EQ(treeDifference(reused.tree(), fresh.tree()), "");
        EXPECT_EQ(reused.tree().nodeCount(), 5u);
        if (way == 0) reused.tree().clear();
    }
}

}  // namespace

namespace {

// Msg (MsgType): A, then the group G (GType: N, L) and an element Other that
// MsgType does not hold. Msg, A and N are in namespace urn:m; L is a list of
// integers.
struct Model {
    // Elements are 101 to 105 in rows 0 to 4; the members are A 1001, G 1002, N 1003 and L 1004.
    // Other gets an element but no member. The flag alone decides whether the namespaces assigned
    // below reach the tree.
    explicit Model(int32_t namespaceFlag)
    {
        DictBuilder b(L"WF");
        b.namespaceFlag(namespaceFlag);
        const int32_t space = b.addNamespace(L"urn:m");
        const int32_t str = b.simpleType(L"string", LT_STRING);
        const int32_t integer = b.simpleType(L"int", LT_INTEGER);
        const int32_t ints = b.listType(L"ints", integer);
        const int32_t msgType = b.complexType(L"MsgType");
        const int32_t groupType = b.complexType(L"GType");
        msg = b.message(L"Msg", msgType);
        aTag = b.element(L"A", str);
        nTag = b.element(L"N", str);
        lTag = b.element(L"L", ints);
        otherTag = b.element(L"Other", str);
        b.elementNamespace(aTag, space).elementNamespace(nTag, space).elementNamespace(msg, space);
        b.member(msgType, aTag);
        b.localMember(msgType, L"G", groupType, 'G', 0, -1);
        b.member(groupType, nTag);
        b.member(groupType, lTag);
        itemType = integer;
        b.loadInto(dictionary);
        dictionary.populateMaps();
        // The builder is copied so that the tests can still turn an element row into its
        // identifier with tagId.
        builder = b;
    }
    // Sends an element with repeat -1, member 0, and no type or member row, so its row is all the
    // host has to place it by. Each value is a data event of its own, carrying the item type's
    // row, or -1 when none is given.
    void element(FIHandler& h, int32_t tag, std::vector<PWFData> values, int32_t listItemType = -1)
    {
        h.startElement(builder.tagId(tag), 1, none, -1, 0, -1, tag, -1);
        for (const PWFData& v : values) h.data(v, none, listItemType, -1);
        h.endElement(builder.tagId(tag), none);
    }
    DictBuilder builder;
    StdDictionaryInfo dictionary;
    int32_t msg, aTag, nTag, lTag, otherTag, itemType;
};

}  // namespace

// The XML parser sends element rows without members: the host places them
// as its model does, with their namespaces and list item types, and keeps
// each list item as a child of its own.
TEST(TreeBuildingHandlerTest, ElementsWithoutMembersArePlacedByTheModel)
{
    Model m(1);
    TreeBuildingHandler sink(&m.dictionary);
    FIHandler& h = sink;
    int32_t id = m.builder.tagId(m.msg);
    h.startMessageContent(id, 6, none, 0, -1, m.msg, -1);
    m.element(h, m.aTag, {PWFData(W(L"a"))}, m.itemType);  // not a list: the node's value
    m.element(h, m.nTag, {PWFData(W(L"n"))});
    // L is a list, so both integers become children and L itself has no value, unlike an ordinary
    // node, which keeps its first value. A was sent with the same item type but is not a list in
    // the dictionary, so its value stays on the node. L follows N in the same occurrence of G and
    // shares the path [0:1].
    m.element(h, m.lTag, {PWFData(1LL), PWFData(2LL)}, m.itemType);
    m.element(h, m.otherTag, {PWFData(W(L"o"))});
    h.endMessageContent(id, none);
    EXPECT_EQ(printTree(sink.tree()),
              "\"Msg\"  (kind=6 tag=101 tagIndex=0 ns=\"urn:m\")\n"
              "  \"A\" = string:\"a\"  (kind=1 tag=102 member=1001 memberIndex=0 tagIndex=1 repeat=-1 ns=\"urn:m\")\n"
              "  \"N\" = string:\"n\"  (kind=1 tag=103 member=1003 memberIndex=2 tagIndex=2 repeat=-1 "
              "ns=\"urn:m\" partial=[0:1])\n"
              "  \"L\"  (kind=1 tag=104 member=1004 itemType=1 memberIndex=3 tagIndex=3 repeat=-1 partial=[0:1])\n"
              "    - = integer:1  (kind=0)\n"
              "    - = integer:2  (kind=0)\n"
              "  \"Other\" = string:\"o\"  (kind=1 tag=105 tagIndex=4 repeat=-1)\n");

    // Without the namespace flag the message set has no namespaces.
    Model off(0);
    TreeBuildingHandler plain(&off.dictionary);
    FIHandler& p = plain;
    id = off.builder.tagId(off.msg);
    p.startMessageContent(id, 6, none, 0, -1, off.msg, -1);
    off.element(p, off.aTag, {PWFData(W(L"a"))});
    p.endMessageContent(id, none);
    EXPECT_EQ(printTree(plain.tree()),
              "\"Msg\"  (kind=6 tag=101 tagIndex=0)\n"
              "  \"A\" = string:\"a\"  (kind=1 tag=102 member=1001 memberIndex=0 tagIndex=1 repeat=-1)\n");
}
