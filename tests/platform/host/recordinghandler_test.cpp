/*
 * Drives RecordingHandler by hand with the events a parser would send and compares the text lines
 * it makes of them. Lines are kept in events() or, when a stream is given, written there instead.
 * Worker information is labelled wi1, wi2 and so on, and the recorder holds on to the objects
 * behind the labels. The recorder can also play the host: queued answers change ids and return
 * values, and push descriptors on a DescriptorStack that later end events pop again.
 */
#include "descriptorstack.h"
#include "recordinghandler.h"
#include "wtext.h"

#include <gtest/gtest.h>

#include <sstream>

TEST(RecordingHandlerTest, OneLinePerEventWithEveryArgument)
{
    RecordingHandler recorder;
    // Calling through the interface makes the overloads resolve as they do for a sender that knows
    // only FIHandler.
    FIHandler& h = recorder;
    const VornWstring name = W(L"Ab"), ns = W(L"urn:x"), empty;
    WorkerInfoPtr first(new WorkerInfo), second(new WorkerInfo);
    int32_t id = 7;
    int embedded = 0;

    h.startMessage(first);
    h.endMessage(WorkerInfoPtr::defaultWIP);
    EXPECT_TRUE(h.startMessageContent(id, 6, second, -1, 2, 3, 4));
    EXPECT_TRUE(h.startMessageContent(name.c_str(), 0, first, 5));
    // The result changes what the sender is told, not what is recorded: the refused event still
    // gets its line.
    recorder.setStartMessageContentResult(false);
    EXPECT_FALSE(h.startMessageContent(name.c_str(), ns, 3, WorkerInfoPtr::defaultWIP, -1));
    h.endMessageContent(7, second);
    h.endMessageContent(nullptr, WorkerInfoPtr::defaultWIP);
    h.endMessageContent(name.c_str(), ns, first);
    h.startElement(9, 1, WorkerInfoPtr::defaultWIP, 0, 11, 12, 13, 14);
    h.startElement(name.c_str(), 5, WorkerInfoPtr::defaultWIP, -1, 0);
    h.startElement(name.c_str(), empty, 0, second, 1, 2);
    h.endElement(9, WorkerInfoPtr::defaultWIP);
    h.endElement(name.c_str(), first);
    h.endElement(name.c_str(), ns, WorkerInfoPtr::defaultWIP);
    h.startEmbeddedMessage();
    // The variable starts at 0, so the -1 below shows that the recorder wrote to it while no id
    // was set.
    h.startEmbeddedMessage(embedded);
    EXPECT_EQ(embedded, -1);
    EXPECT_FALSE(h.haveEmbeddedMessageId());
    recorder.setEmbeddedMessageId(42);
    h.startEmbeddedMessage(embedded);
    EXPECT_EQ(embedded, 42);
    EXPECT_TRUE(h.haveEmbeddedMessageId());
    h.endEmbeddedMessage(false, true);
    h.data(PWFData(W(L"x y")), first, -1, -1);
    h.simpleElement(PWFData(5LL), empty, empty, 1, WorkerInfoPtr::defaultWIP, second, WorkerInfoPtr::defaultWIP, 4,
                    2, 1, 0, 0);
    h.projectId(name.c_str());
    h.projectDependencies({W(L"p1"), W(L"p2")});
    h.projectDependencies({});

    // Labels follow first appearance: first arrives with startMessage and becomes wi1, second
    // arrives two events later and becomes wi2, and defaultWIP prints as a dash. A null name
    // prints as null without quotes, an empty one as "". The haveEmbeddedMessageId queries made
    // inside the expectations above are events too, so they have lines of their own.
    const std::vector<std::string> expected = {
        "startMessage(wi1)",
        "endMessage(-)",
        "startMessageContent(7, 6, wi2, -1, 2, 3, 4)",
        "startMessageContent(\"Ab\", 0, wi1, 5)",
        "startMessageContent(\"Ab\", \"urn:x\", 3, -, -1)",
        "endMessageContent(7, wi2)",
        "endMessageContent(null, -)",
        "endMessageContent(\"Ab\", \"urn:x\", wi1)",
        "startElement(9, 1, -, 0, 11, 12, 13, 14)",
        "startElement(\"Ab\", 5, -, -1, 0)",
        "startElement(\"Ab\", \"\", 0, wi2, 1, 2)",
        "endElement(9, -)",
        "endElement(\"Ab\", wi1)",
        "endElement(\"Ab\", \"urn:x\", -)",
        "startEmbeddedMessage()",
        "startEmbeddedMessage(&)",
        "haveEmbeddedMessageId()",
        "startEmbeddedMessage(&)",
        "haveEmbeddedMessageId()",
        "endEmbeddedMessage(false, true)",
        "data(string:\"x y\", wi1, -1, -1)",
        "simpleElement(integer:5, \"\", \"\", 1, -, wi2, -, 4, 2, 1, 0, 0)",
        "projectId(\"Ab\")",
        "projectDependencies([\"p1\", \"p2\"])",
        "projectDependencies([])",
    };
    EXPECT_EQ(recorder.events(), expected);
}

TEST(RecordingHandlerTest, KeepsTheWorkerInformationItSaw)
{
    RecordingHandler recorder;
    WorkerInfo* info = new WorkerInfo;
    recorder.startMessage(WorkerInfoPtr(info));
    // The temporary pointer is gone once the call above ends, so the one reference left is the
    // recorder's. The raw info owns nothing and must not be read after clear().
    EXPECT_EQ(info->refCount(), 1) << "the recorder holds it after the sender let go";
    EXPECT_EQ(recorder.workerInfo(1).get(), info);
    // Numbers start at 1 as in the labels, and one not yet given out throws.
    EXPECT_THROW(recorder.workerInfo(2), std::out_of_range);
    recorder.clear();
    EXPECT_TRUE(recorder.events().empty());
    recorder.endMessage(WorkerInfoPtr(new WorkerInfo));
    EXPECT_EQ(recorder.events(), std::vector<std::string>{"endMessage(wi1)"}) << "numbering starts again";
}

// Given a stream, the recorder writes each line as its event arrives and
// keeps none: a file-sized parse is printed without being held.
TEST(RecordingHandlerTest, StreamsEachLineAsItsEventArrives)
{
    std::ostringstream lines;
    RecordingHandler recorder(&lines);
    WorkerInfoPtr first(new WorkerInfo), second(new WorkerInfo);
    recorder.startMessage(first);
    // Checked before the next event is sent, so a recorder that wrote its lines only at the end
    // would fail here.
    EXPECT_EQ(lines.str(), "startMessage(wi1)\n");
    recorder.data(PWFData(7LL), second, -1, -1);
    recorder.endMessage(first);
    EXPECT_EQ(lines.str(), "startMessage(wi1)\ndata(integer:7, wi2, -1, -1)\nendMessage(wi1)\n");
    EXPECT_TRUE(recorder.events().empty());
    // Streaming gives up the lines but not the labels: first was wi1 again in the third line, and
    // second can still be fetched as 2.
    EXPECT_EQ(recorder.workerInfo(2).get(), second.get());
}

TEST(RecordingHandlerTest, EscapesNamesAndValuesSoEachLineIsOneEvent)
{
    RecordingHandler recorder;
    // The name is passed without a length and so needs its closing 0; the value below is passed
    // with its length, 2, and needs none.
    const unsigned short odd[] = {'a', '"', ',', ' ', 'b', ')', '\n', 0};
    const unsigned short lone[] = {0xD800, 'x'};
    recorder.startElement(odd, 5, WorkerInfoPtr::defaultWIP, -1, -1);
    recorder.data(PWFData(lone, 2), WorkerInfoPtr::defaultWIP, -1, -1);
    // This text really contains a backslash, u and D800. Its backslash is doubled in the line,
    // which keeps it distinct from the lone surrogate before it, printed with a single backslash.
    recorder.data(PWFData(W(L"\\uD800x")), WorkerInfoPtr::defaultWIP, -1, -1);
    recorder.data(PWFData(W(L"a\tb\\")), WorkerInfoPtr::defaultWIP, -1, -1);
    recorder.projectDependencies({W(L"p\"1"), W(L"")});
    const std::vector<std::string> expected = {
        "startElement(\"a\\\", b)\\n\", 5, -, -1, -1)",
        "data(string:\"\\uD800x\", -, -1, -1)",
        "data(string:\"\\\\uD800x\", -, -1, -1)",
        "data(string:\"a\\tb\\\\\", -, -1, -1)",
        "projectDependencies([\"p\\\"1\", \"\"])",
    };
    EXPECT_EQ(recorder.events(), expected);
}

// The host's answers reach the worker through the events that ask for them,
// in the order given; a descriptor answered is pushed before the event
// returns and popped when the message it opened ends.
TEST(RecordingHandlerTest, AnswersInOrderAndPushesDescriptorsForEmbeddedMessages)
{
    RecordingHandler recorder;
    DescriptorStack worker;
    // These addresses stand for no object. They serve only as two distinct identities to compare,
    // so nothing called here may read through them.
    const DictionaryInfo* outer = reinterpret_cast<const DictionaryInfo*>(0x10);
    const DictionaryInfo* inner = reinterpret_cast<const DictionaryInfo*>(0x20);
    worker.setWireFormatDescriptor(outer);
    recorder.setWorker(&worker);
    // Message content and embedded messages draw on separate queues: the first gives 42, a
    // refusal, then 9; the second gives 7, then 8. How the two kinds are interleaved here does not
    // matter.
    recorder.answerMessageContent(HostAnswer::accepting(42));
    recorder.answerEmbeddedMessage(HostAnswer::accepting(7, inner));
    recorder.answerEmbeddedMessage(HostAnswer::accepting(8, inner));
    recorder.answerMessageContent(HostAnswer::refusing());
    recorder.answerMessageContent(HostAnswer::accepting(9, inner));

    int32_t id = 3;
    EXPECT_TRUE(recorder.startMessageContent(id, 6, WorkerInfoPtr::defaultWIP, -1, -1, -1, -1));
    EXPECT_EQ(id, 42);
    int index = -1;
    recorder.startEmbeddedMessage(index);  // accepted: inner pushed for the message that follows
    EXPECT_EQ(index, 7);
    EXPECT_EQ(worker.getWireFormatDescriptor(), inner);
    recorder.startElement(101, 6, WorkerInfoPtr::defaultWIP, -1, -1, -1, 7, -1);
    // A simple element inside the message opens nothing that would need an end, so the stack stays
    // at two entries until endElement(101) closes the element that took the push.
    recorder.simpleElement(PWFData(1LL), VornWstring(), VornWstring(), 1, WorkerInfoPtr::defaultWIP,
                           WorkerInfoPtr::defaultWIP, WorkerInfoPtr::defaultWIP, 102, -1, 8, 0, 0);
    EXPECT_EQ(worker.iStack.size(), 2u) << "still inside the embedded message";
    recorder.endElement(101, WorkerInfoPtr::defaultWIP);
    EXPECT_EQ(worker.getWireFormatDescriptor(), outer) << "popped when it ended";

    index = -1;
    recorder.startEmbeddedMessage(index);  // accepted, but the message is absent
    EXPECT_EQ(index, 8);
    // The push has already happened although no message follows; endEmbeddedMessage has to take it
    // back, or inner would stay on top for whatever comes next.
    EXPECT_EQ(recorder.pushedDescriptors(), 1u);
    recorder.endEmbeddedMessage(false, false);
    EXPECT_EQ(worker.getWireFormatDescriptor(), outer);

    id = -1;
    EXPECT_FALSE(recorder.startMessageContent(id, 0xFFFF, WorkerInfoPtr::defaultWIP, 5, -1, -1, -1));
    EXPECT_EQ(id, -1);
    EXPECT_EQ(worker.iStack.size(), 1u) << "a refusal pushes nothing";
    // The end of a refused message pops nothing: outer, the single entry left, has to survive it.
    // The start that follows takes the next answer in the queue, 9.
    recorder.endMessageContent(-1, WorkerInfoPtr::defaultWIP);
    EXPECT_TRUE(recorder.startMessageContent(id, 0xFFFF, WorkerInfoPtr::defaultWIP, 5, -1, -1, -1));
    EXPECT_EQ(id, 9);
    EXPECT_EQ(worker.getWireFormatDescriptor(), inner);
    recorder.endMessageContent(9, WorkerInfoPtr::defaultWIP);
    EXPECT_EQ(worker.getWireFormatDescriptor(), outer);

    // Queues used up: the standing answers.
    EXPECT_EQ(recorder.pendingAnswers(), 0u);
    // A standing answer accepts and leaves the id as sent, 5, while an embedded message gets -1 in
    // place of the 0 passed in.
    id = 5;
    EXPECT_TRUE(recorder.startMessageContent(id, 3, WorkerInfoPtr::defaultWIP, -1, -1, -1, -1));
    EXPECT_EQ(id, 5);
    index = 0;
    recorder.startEmbeddedMessage(index);
    EXPECT_EQ(index, -1);
    // Two messages are still open here: the one just started and, around everything since, the
    // very first, answered with 42. Ending the inner and then the outer brings the depth to 0, and
    // the stack keeps its base entry because neither had pushed a descriptor.
    recorder.endMessageContent(5, WorkerInfoPtr::defaultWIP);
    recorder.endMessageContent(42, WorkerInfoPtr::defaultWIP);
    EXPECT_EQ(recorder.openDepth(), 0u);
    EXPECT_EQ(worker.iStack.size(), 1u);
    // The id was overwritten with 42 during the call, so the line has to be made from the incoming
    // 3.
    EXPECT_EQ(recorder.events().front(), "startMessageContent(3, 6, -, -1, -1, -1, -1)")
        << "the line shows what the worker sent";
}
