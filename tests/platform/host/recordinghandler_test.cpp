#include "recordinghandler.h"
#include "wtext.h"

#include <gtest/gtest.h>

TEST(RecordingHandlerTest, OneLinePerEventWithEveryArgument)
{
    RecordingHandler recorder;
    FIHandler& h = recorder;
    const VornWstring name = W(L"Ab"), ns = W(L"urn:x"), empty;
    WorkerInfoPtr first(new WorkerInfo), second(new WorkerInfo);
    int32_t id = 7;
    int embedded = 0;

    h.startMessage(first);
    h.endMessage(WorkerInfoPtr::defaultWIP);
    EXPECT_TRUE(h.startMessageContent(id, 6, second, -1, 2, 3, 4));
    EXPECT_TRUE(h.startMessageContent(name.c_str(), 0, first, 5));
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
        "data(string:x y, wi1, -1, -1)",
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
    EXPECT_EQ(info->refCount(), 1) << "the recorder holds it after the sender let go";
    EXPECT_EQ(recorder.workerInfo(1).get(), info);
    EXPECT_THROW(recorder.workerInfo(2), std::out_of_range);
    recorder.clear();
    EXPECT_TRUE(recorder.events().empty());
    recorder.endMessage(WorkerInfoPtr(new WorkerInfo));
    EXPECT_EQ(recorder.events(), std::vector<std::string>{"endMessage(wi1)"}) << "numbering starts again";
}
