// The Quill plug-in as the host uses it: loaded with dlopen, a descriptor
// created by its factory and loaded from a builder-made dictionary, a worker
// driven through its interfaces, the events recorded as lines and compared
// with lines built from the builder's ids.
#ifndef QUILLPLUGINFIXTURE_H
#define QUILLPLUGINFIXTURE_H

#include "bitstreamworker.h"
#include "bytebuffers.h"
#include "dictionaryinfo.h"
#include "hosttext.h"
#include "messageinfo.h"
#include "pluginloader.h"
#include "quilldictbuilder.h"
#include "recordinghandler.h"
#include "treebuildinghandler.h"
#include "vornexception.h"
#include "wtext.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace quilltest {

// The plug-in, loaded once for the process (the library stays mapped).
inline PluginLoader& quillPlugin()
{
    static PluginLoader* loader = [] {
        PluginLoader* l = new PluginLoader;
        if (!l->load(QUILLWORKER_PATH)) ADD_FAILURE() << l->error();
        return l;
    }();
    return *loader;
}

inline BitstreamWorkerFactory& quillFactory()
{
    BitstreamWorkerFactory* f = quillPlugin().factory();
    if (!f) throw std::runtime_error("the Quill plug-in did not load: " + quillPlugin().error());
    return *f;
}

struct DescriptorReleaser {
    void operator()(DictionaryInfo* d) const
    {
        if (d) d->release();
    }
};
using DescriptorPtr = std::unique_ptr<DictionaryInfo, DescriptorReleaser>;

// A descriptor of the plug-in's, loaded from the builder's serialised form
// with the builder's logical dictionary attached (the builder outlives it).
inline DescriptorPtr loadQuillDescriptor(QuillDictBuilder& builder)
{
    DescriptorPtr d(quillFactory().createDescriptor());
    std::vector<char> bytes = builder.serialise();
    d->FromQLBuffer(bytes.data(), static_cast<unsigned int>(bytes.size()), false);
    d->setBaseDictionary(&builder.logical());
    return d;
}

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

inline WorkerPtr newQuillWorker() { return WorkerPtr(quillFactory().createBitstreamWorker(&testOwner())); }

// "0xNNNNNNNN | text | insert ... {nested}" for a caught exception.
inline std::string describe(const VornLog::ComplexItem& e)
{
    char number[16];
    std::snprintf(number, sizeof number, "0x%08X", e.messageNumber());
    std::string s = number;
    for (const std::string& t : e.insertTexts()) s += " | " + t;
    for (int32_t i = 0; i < e.nestedItemCount(); ++i) s += " {" + describe(*e.nestedItem(i)) + "}";
    return s;
}

// Runs f; the describe() line of what it throws, or "no exception".
template <class F>
std::string failure(F f)
{
    try {
        f();
    } catch (const VornException& e) {
        return describe(e);
    }
    return "no exception";
}

// Bytes from a list of byte values.
inline std::string bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

// One worker over one descriptor.
class QuillSession {
public:
    explicit QuillSession(QuillDictBuilder& builder) : iDescriptor(loadQuillDescriptor(builder)), iWorker(newQuillWorker())
    {
        iWorker->setWireFormatDescriptor(iDescriptor.get());
    }
    ~QuillSession() { iWorker.reset(); }

    BitstreamWorker& worker() { return *iWorker; }
    RecordingHandler& handler() { return iHandler; }
    DictionaryInfo& descriptor() { return *iDescriptor; }

    void start(int32_t messageId, MessageInfo* info = nullptr)
    {
        iHandler.clear();
        iWorker->initializeParse(messageId, info, -1);
        iWorker->setFIHandler(&iHandler);
    }

    // A whole message through parse(): the events, and a failure as
    // "error <describe>" after them.
    std::vector<std::string> parse(const std::string& input, int32_t messageId, MessageInfo* info = nullptr,
                                   std::vector<int32_t>* path = nullptr, int32_t rootId = 0)
    {
        std::vector<std::string> events;
        try {
            start(messageId, info);
            ByteInputBuffer buffer(input);
            iLastResult = iWorker->parse(&buffer, path, rootId, -1);
            events = iHandler.events();
        } catch (const VornException& e) {
            events = iHandler.events();
            events.push_back("error " + describe(e));
        }
        return events;
    }
    int32_t lastResult() const { return iLastResult; }

    // Writes a tree with this session's worker (initialised for writing with
    // info): the bytes written, or "error <describe>".
    std::string write(MessageTree& tree, MessageInfo* info = nullptr)
    {
        try {
            ByteOutputBuffer out;
            bool done = false;
            tree.setWorker(iWorker.get());
            iWorker->initializeWrite(info, nullptr, info, &done);
            iWorker->setFIMessageTree(&tree);
            iLastResult = iWorker->write(&out, nullptr, 0);
            return out.text();
        } catch (const VornException& e) {
            return "error " + describe(e);
        }
    }

    // Parses input into a tree as the host does, then writes the tree back:
    // the bytes written, or "error <describe>" of the parse or the write.
    // answers: the host's answers to the parse's startMessageContent events
    // (the top-level message's first), for embedded messages.
    std::string roundTrip(const std::string& input, int32_t messageId, QuillDictBuilder& builder,
                          MessageInfo* info = nullptr, const std::vector<HostAnswer>& answers = {})
    {
        TreeBuildingHandler sink(&builder.logical());
        sink.setWorker(iWorker.get());
        for (const HostAnswer& a : answers) sink.answerMessageContent(a);
        try {
            iWorker->initializeParse(messageId, info, -1);
            iWorker->setFIHandler(&sink);
            ByteInputBuffer buffer(input);
            iWorker->parse(&buffer, nullptr, 0, -1);
        } catch (const VornException& e) {
            return "error " + describe(e);
        }
        return write(sink.tree(), info);
    }

private:
    DescriptorPtr iDescriptor;
    WorkerPtr iWorker;
    RecordingHandler iHandler;
    int32_t iLastResult = -1;
};

// The lines a parse of one message should give, built from the builder's
// ids so that a test reads as the record's structure.
class Expect {
public:
    Expect(QuillDictBuilder& builder, QuillDictBuilder::Message& message) : iBuilder(builder), iMessage(message) {}

    int32_t tag(int32_t row) const { return iBuilder.tagId(iMessage, row); }
    int32_t member(int32_t row) const { return iBuilder.memberId(iMessage, row); }
    int32_t tagIndex(int32_t row) const { return iBuilder.logical().getTagDefIndex(tag(row)); }
    int32_t messageId() const { return iBuilder.messageId(iMessage); }

    Expect& line(const std::string& text)
    {
        iLines.push_back(text);
        return *this;
    }
    Expect& message()
    {
        return line("startMessage(-)").line("projectDependencies([])").line(
            "startMessageContent(" + n(messageId()) + ", 6, -, -1, -1, -1, -1)");
    }
    Expect& endMessage() { return line("endMessageContent(" + n(messageId()) + ", -)").line("endMessage(-)"); }
    // The start event of a complex element (kind 3) or a field (kind 1).
    Expect& open(int32_t row, int32_t repeat = 0, int kind = 3)
    {
        return line("startElement(" + n(tag(row)) + ", " + n(kind) + ", -, " + n(repeat) + ", " + n(member(row)) +
                    ", -1, " + n(tagIndex(row)) + ", -1)");
    }
    Expect& close(int32_t row) { return line("endElement(" + n(tag(row)) + ", -)"); }
    Expect& data(const std::string& value) { return line("data(" + value + ", -, -1, -1)"); }
    // A simple element: start, data, end.
    Expect& field(int32_t row, const std::string& value, int32_t repeat = 0)
    {
        return open(row, repeat, 1).data(value).close(row);
    }
    // A choice read as one opaque value.
    Expect& opaque(int32_t row, const std::string& value, int32_t repeat = 0)
    {
        return line("startElement(-1, 4, -, " + n(repeat) + ", " + n(member(row)) + ", -1, -1, -1)")
            .data(value)
            .line("endElement(-1, -)");
    }
    Expect& error(const std::string& text) { return line("error " + text); }
    // The lines of another message's expectation (an embedded message).
    Expect& append(const Expect& other)
    {
        iLines.insert(iLines.end(), other.iLines.begin(), other.iLines.end());
        return *this;
    }

    operator std::vector<std::string>() const { return iLines; }
    const std::vector<std::string>& lines() const { return iLines; }

    static std::string n(int64_t v) { return std::to_string(v); }

private:
    QuillDictBuilder& iBuilder;
    QuillDictBuilder::Message& iMessage;
    std::vector<std::string> iLines;
};

// Prints event lists one a line when they differ.
inline std::string joined(const std::vector<std::string>& lines)
{
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

// Event lists compared as a whole, one event a line; a message can follow
// with <<.
#define EXPECT_EVENTS(actual, expected) EXPECT_EQ(::quilltest::joined(actual), ::quilltest::joined(expected))

}  // namespace quilltest

#endif
