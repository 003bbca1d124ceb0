// The Lumo plug-in as the host uses it: loaded with dlopen, a descriptor
// created by its factory and loaded from a builder-made dictionary, a worker
// driven through its interfaces, the events recorded as lines, and round
// trips: a parse into the tree the host builds, written back by the worker.
#ifndef LUMOPLUGINFIXTURE_H
#define LUMOPLUGINFIXTURE_H

#include "bitstreamworker.h"
#include "bytebuffers.h"
#include "dictbuilder.h"
#include "dictionaryinfo.h"
#include "messageinfo.h"
#include "messagetree.h"
#include "pluginloader.h"
#include "recordinghandler.h"
#include "stddictionaryinfo.h"
#include "treebuildinghandler.h"
#include "vornexception.h"
#include "vornlog.h"
#include "wtext.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

// The plug-in, loaded once for the process (the library stays mapped).
inline PluginLoader& lumoPlugin()
{
    static PluginLoader* loader = [] {
        PluginLoader* l = new PluginLoader;
        if (!l->load(LUMOWORKER_PATH)) ADD_FAILURE() << l->error();
        return l;
    }();
    return *loader;
}

inline BitstreamWorkerFactory& lumoFactory()
{
    BitstreamWorkerFactory* f = lumoPlugin().factory();
    if (!f) throw std::runtime_error("the Lumo plug-in did not load: " + lumoPlugin().error());
    return *f;
}

// A descriptor from the plug-in's factory, released through its release().
struct DescriptorReleaser {
    void operator()(DictionaryInfo* d) const
    {
        if (d) d->release();
    }
};
using DescriptorPtr = std::unique_ptr<DictionaryInfo, DescriptorReleaser>;

inline DescriptorPtr loadLumoDescriptor(const DictBuilder& builder)
{
    DescriptorPtr d(lumoFactory().createDescriptor());
    builder.loadInto(*d);
    return d;
}

// A worker from the plug-in's factory, ended with release(true).
struct WorkerReleaser {
    void operator()(BitstreamWorker* w) const
    {
        if (w) w->release(true);
    }
};
using WorkerPtr = std::unique_ptr<BitstreamWorker, WorkerReleaser>;

inline const VornNamedLogSource& testOwner()
{
    static const VornNamedLogSource owner(W(L"node"), W(L"flow"), W(L"label"));
    return owner;
}

inline WorkerPtr newLumoWorker() { return WorkerPtr(lumoFactory().createBitstreamWorker(&testOwner())); }

// The message number, the texts and inserts, and the nested causes of a
// caught exception, one line: "0xC0001546 | text | insert ... {nested}".
inline std::string describe(const VornLog::ComplexItem& e)
{
    char number[16];
    std::snprintf(number, sizeof number, "0x%08X", e.messageNumber());
    std::string s = number;
    for (const std::string& t : e.insertTexts()) s += " | " + t;
    for (int32_t i = 0; i < e.nestedItemCount(); ++i) s += " {" + describe(*e.nestedItem(i)) + "}";
    return s;
}

// One worker over one descriptor, parsing whole messages.
class LumoSession {
public:
    explicit LumoSession(const DictBuilder& builder) : iDescriptor(loadLumoDescriptor(builder)), iWorker(newLumoWorker())
    {
        iWorker->setWireFormatDescriptor(iDescriptor.get());
    }
    ~LumoSession() { iWorker.reset(); }

    BitstreamWorker& worker() { return *iWorker; }
    RecordingHandler& handler() { return iHandler; }
    DictionaryInfo& descriptor() { return *iDescriptor; }

    // initializeParse and setFIHandler for a message element row.
    void start(int32_t messageIndex, MessageInfo* info = nullptr, int32_t messageId = 1)
    {
        iWorker->initializeParse(messageId, info, messageIndex);
        iWorker->setFIHandler(&iHandler);
        iHandler.clear();
    }

    // A whole message through parse(); the events, or the failure as
    // "error <describe>" appended to them.
    std::vector<std::string> parse(const std::string& bytes, int32_t messageIndex, MessageInfo* info = nullptr)
    {
        start(messageIndex, info);
        iLastBytes = -1;
        ByteInputBuffer input(bytes);
        std::vector<std::string> events;
        try {
            iLastBytes = iWorker->parse(&input, nullptr, 0, -1);
            events = iHandler.events();
        } catch (const VornException& e) {
            events = iHandler.events();
            events.push_back("error " + describe(e));
        }
        return events;
    }

    // A member-path or folder sub-tree parse: parseFirst with the path, then
    // the remaining steps.
    std::vector<std::string> parseMember(const std::string& bytes, std::vector<int32_t> path, int32_t messageIndex,
                                         int32_t rootId = 0, int32_t rootIndex = -1)
    {
        start(messageIndex);
        iLastBytes = -1;
        ByteInputBuffer input(bytes);
        std::vector<std::string> events;
        try {
            iWorker->parseFirst(&input, &path, false, rootId, rootIndex);
            while (iWorker->hasNext()) iWorker->parseNext();
            iLastBytes = iWorker->getNumBytesParsed();
            events = iHandler.events();
        } catch (const VornException& e) {
            events = iHandler.events();
            events.push_back("error " + describe(e));
        }
        return events;
    }

    // The bytes of parseFirst and of each parseNext, with the number of
    // events each step sent: "bytes/events".
    std::vector<std::string> steps(const std::string& bytes, int32_t messageIndex)
    {
        start(messageIndex);
        ByteInputBuffer input(bytes);
        std::vector<std::string> steps;
        size_t seen = 0;
        auto record = [&](int32_t n) {
            steps.push_back(std::to_string(n) + "/" + std::to_string(iHandler.events().size() - seen));
            seen = iHandler.events().size();
        };
        record(iWorker->parseFirst(&input, nullptr, false, 0, -1));
        while (iWorker->hasNext()) record(iWorker->parseNext());
        return steps;
    }

    int32_t lastBytes() const { return iLastBytes; }

private:
    DescriptorPtr iDescriptor;
    WorkerPtr iWorker;
    RecordingHandler iHandler;
    int32_t iLastBytes = -1;
};

// Parse, then write through the host's tree, as the host does a round trip:
// one worker over one descriptor for one message. Each call parses the bytes
// into the tree the host builds from the events (nodes named from the
// standard dictionary, placed in it as the host's iterator places them) and
// lets the same worker write that tree back. A separation kind's round trip:
//
//   LumoRoundTrip trip(builder, messageElement);
//   expectRoundTrips(trip, {{"A=1:B=2", nullptr}, ...});   // below
//
// The worker keeps the message settings of its first initializeParse and
// initializeWrite (info is given to both), so a round trip serves one
// message of one dictionary; calls after the first reuse the worker.
class LumoRoundTrip {
public:
    LumoRoundTrip(const DictBuilder& builder, int32_t messageElement, MessageInfo* info = nullptr)
        : iDescriptor(loadLumoDescriptor(builder)),
          iWorker(newLumoWorker()),
          iSink(new TreeBuildingHandler(&iNames)),
          iMessageId(builder.tagId(messageElement)),
          iMessageIndex(messageElement),
          iInfo(info)
    {
        builder.loadInto(iNames);
        iNames.populateMaps();
        iWorker->setWireFormatDescriptor(iDescriptor.get());
    }
    LumoRoundTrip(const LumoRoundTrip&) = delete;
    LumoRoundTrip& operator=(const LumoRoundTrip&) = delete;

    // The bytes written for the tree the input parses to; "error <describe>"
    // for a failed parse or write, "error the message did not end" for a
    // parse that left the tree open.
    std::string operator()(const std::string& bytes)
    {
        iSink.reset(new TreeBuildingHandler(&iNames));
        iSink->setWorker(iWorker.get());
        ByteInputBuffer input(bytes);
        try {
            iWorker->initializeParse(iMessageId, iInfo, iMessageIndex);
            iWorker->setFIHandler(iSink.get());
            iWorker->parse(&input, nullptr, 0, -1);
        } catch (const VornException& e) {
            iLastTree = printTree(iSink->tree());
            return "error " + describe(e);
        }
        iLastTree = printTree(iSink->tree());
        if (!iSink->complete()) return "error the message did not end";
        return write(iSink->tree());
    }

    // Writes a tree through the worker (into out when given): the bytes, or
    // "error <describe>".
    std::string write(MessageTree& tree, ByteOutputBuffer* out = nullptr)
    {
        ByteOutputBuffer own;
        if (!out) out = &own;
        tree.setWorker(iWorker.get());
        try {
            bool flag = false;
            iWorker->initializeWrite(iInfo, nullptr, iInfo, &flag);
            iWorker->setFIMessageTree(&tree);
            iWorker->write(out, nullptr, 0);
        } catch (const VornException& e) {
            return "error " + describe(e);
        }
        return out->text();
    }

    // The tree of the last parse, as printTree prints it.
    const std::string& lastTree() const { return iLastTree; }
    // The tree of the last parse, to be written again.
    MessageTree& tree() { return iSink->tree(); }
    BitstreamWorker& worker() { return *iWorker; }

private:
    DescriptorPtr iDescriptor;
    WorkerPtr iWorker;
    StdDictionaryInfo iNames;
    // After the names it reads; ended before the worker.
    std::unique_ptr<TreeBuildingHandler> iSink;
    int32_t iMessageId;
    int32_t iMessageIndex;
    MessageInfo* iInfo;
    std::string iLastTree;
};

// An input and the bytes a round trip writes for it: the input itself when
// written is null. A table of them for one round trip:
//
//   expectRoundTrips(trip, {{"A=1:B=2", nullptr}, {"A=1:", "A=1"}});
struct RoundTripCase {
    const char* input;
    const char* written;
};

inline void expectRoundTrips(LumoRoundTrip& trip, std::initializer_list<RoundTripCase> cases)
{
    for (const RoundTripCase& c : cases)
        EXPECT_EQ(trip(c.input), c.written ? c.written : c.input) << c.input << "\n" << trip.lastTree();
}

// The bytes the process's allocator has handed out and not taken back, for
// tests that a worker's memory stays flat over many messages.
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator keeps its own count; mallinfo does not see it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
inline size_t allocatedBytes() { return __sanitizer_get_current_allocated_bytes(); }
#else
inline size_t allocatedBytes() { return mallinfo2().uordblks; }
#endif

// Lines joined for readable failure output.
inline std::string joined(const std::vector<std::string>& lines)
{
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

#endif
