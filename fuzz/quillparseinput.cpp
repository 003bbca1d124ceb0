// Parses arbitrary bytes as a CUSTOMERS file (samples/quill) through the
// Quill worker: the whole message, then again on the same worker, then the
// bytes as the Phone branch of the Contact choice (a member-path parse).
// The input's length picks the message properties (none, little-endian IEEE,
// or UTF-8 text). Then the same bytes as a record of embedded messages
// whose every occurrence the host answers with a message the input's bytes
// choose, read from its end backwards (EmbeddedSet). A parse may fail only
// with a numbered error; one that succeeds must send balanced events. Every
// value is asked what a host asks of it, so that a getter's undefined
// behaviour on a value the data made (a float no integer holds) is a
// finding.
#include "quillparseinput.h"

#include "bytebuffers.h"
#include "customersdictionary.h"
#include "fihandler.h"
#include "messageinfo.h"
#include "quillworker.h"
#include "vornexception.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Counts the events that open and close, and fails the run when a parse
// that succeeded left them unbalanced.
class BalanceHandler : public FIHandler {
public:
    int64_t depth = 0;
    // What the values answered, summed so that no call is left out.
    uint64_t values = 0;
    void startMessage(const WorkerInfoPtr&) override { ++depth; }
    void endMessage(const WorkerInfoPtr&) override { --depth; }
    bool startMessageContent(int32_t& id, unsigned short kind, const WorkerInfoPtr&, int32_t, int32_t, int32_t,
                             int32_t) override
    {
        if (kind == 0xFFFF) id = embeddedMessage();
        ++depth;
        return true;
    }
    bool startMessageContent(const unsigned short*, unsigned short, const WorkerInfoPtr&, int32_t) override
    {
        ++depth;
        return true;
    }
    bool startMessageContent(const unsigned short*, const VornWstring&, unsigned short, const WorkerInfoPtr&,
                             int32_t) override
    {
        ++depth;
        return true;
    }
    void endMessageContent(int32_t, const WorkerInfoPtr&) override { --depth; }
    void endMessageContent(const unsigned short*, const WorkerInfoPtr&) override { --depth; }
    void endMessageContent(const unsigned short*, const VornWstring&, const WorkerInfoPtr&) override { --depth; }
    void startElement(int32_t, unsigned short, const WorkerInfoPtr&, int32_t, int32_t, int32_t, int32_t,
                      int32_t) override { ++depth; }
    void startElement(const unsigned short*, unsigned short, const WorkerInfoPtr&, int32_t, int32_t) override
    {
        ++depth;
    }
    void startElement(const unsigned short*, const VornWstring&, unsigned short, const WorkerInfoPtr&, int32_t,
                      int32_t) override { ++depth; }
    void endElement(int32_t, const WorkerInfoPtr&) override { --depth; }
    void endElement(const unsigned short*, const WorkerInfoPtr&) override { --depth; }
    void endElement(const unsigned short*, const VornWstring&, const WorkerInfoPtr&) override { --depth; }
    // An embedded message opens with startMessage too, which no
    // endMessage closes: its content and wrapper element close it.
    void startEmbeddedMessage() override { --depth; }
    // The message of an embedded occurrence (kind 0xFFFF): none here.
    virtual int32_t embeddedMessage() { return -1; }
    void startEmbeddedMessage(int& id) override { id = -1; }
    void endEmbeddedMessage(bool, bool) override {}
    bool haveEmbeddedMessageId() override { return false; }
    void data(const PWFData& value, const WorkerInfoPtr&, int32_t, int32_t) override { ask(value); }
    void simpleElement(const PWFData& value, const VornWstring&, const VornWstring&, unsigned short,
                       const WorkerInfoPtr&, const WorkerInfoPtr&, const WorkerInfoPtr&, int32_t, int32_t, int32_t,
                       int32_t, int32_t) override
    {
        ask(value);
    }
    void projectId(const unsigned short*) override {}
    void projectDependencies(const std::vector<VornWstring>&) override {}

private:
    // Every getter, as a host's tree, print or writer may call it.
    void ask(const PWFData& value)
    {
        values += static_cast<uint64_t>(value.getDataLength()) + static_cast<uint64_t>(value.getStringLength());
        values += static_cast<uint64_t>(value.getInt64Value()) + static_cast<uint64_t>(value.getInt32Value());
        values += std::isnan(value.getDoubleValue()) + value.getBoolValue();
        values += value.getDateTimeValue().year != 0;
        values += value.getIntervalValue().sign;
        values += value.debugText().size();
    }
};

struct Fixture {
    CustomersDictionary customers;
    QuillDictionaryInfo descriptor;
    VornNamedLogSource owner{convertString(L"fuzz"), convertString(L"fuzz"), convertString(L"fuzz")};
    int32_t messageId = 0;
    std::vector<int32_t> phonePath;
    Fixture()
    {
        customers.builder.loadInto(descriptor);
        messageId = customers.builder.messageId(customers.file);
        for (int32_t row : {customers.customer, customers.contact, customers.phone})
            phonePath.push_back(customers.builder.memberId(customers.file, row));
    }
};

Fixture& fixture()
{
    static Fixture* f = new Fixture;
    return *f;
}

// Outer: N (a 2-byte count), W (an embedded message, N times), V (an
// embedded message N times with a trail byte after each), B (1 byte), T
// (an embedded message to the end of the input). The host answers each
// occurrence with Inner (X, Y: 1 byte each), Empty (nothing), Text (a
// counted text, then C, a 1-byte count of nested embedded messages E) or
// a message the set does not hold.
struct EmbeddedSet {
    QuillDictBuilder b;
    QuillDictionaryInfo descriptor;
    int32_t outerId = 0;
    std::vector<int32_t> answers;
    EmbeddedSet()
    {
        b.endian(L'B');
        QuillDictBuilder::Message& outer = b.message(L"Outer");
        QuillDictBuilder::Message& inner = b.message(L"Inner");
        QuillDictBuilder::Message& empty = b.message(L"Empty");
        QuillDictBuilder::Message& text = b.message(L"Text");
        const int32_t n = outer.add(QuillField::binary(L"N", 2));
        outer.add(QuillField::embedded(L"W").repeatFrom(n));
        outer.add(QuillField::embedded(L"V").repeatFrom(n).skip(0, 1));
        outer.add(QuillField::binary(L"B", 1));
        outer.add(QuillField::embedded(L"T").repeatToEnd());
        inner.add(QuillField::binary(L"X", 1));
        inner.add(QuillField::binary(L"Y", 1));
        text.add(QuillField::prefixed1(L"L"));
        const int32_t c = text.add(QuillField::binary(L"C", 1));
        text.add(QuillField::embedded(L"E").repeatFrom(c));
        b.loadInto(descriptor);
        outerId = b.messageId(outer);
        answers = {b.messageId(inner), b.messageId(empty), b.messageId(text), 0x7FFF};
    }
};

EmbeddedSet& embeddedSet()
{
    static EmbeddedSet* s = new EmbeddedSet;
    return *s;
}

// Answers embedded occurrences from the input's bytes, last byte first;
// Empty once they are used up.
class EmbeddedHandler : public BalanceHandler {
public:
    EmbeddedHandler(const std::string& input, const std::vector<int32_t>& answers)
        : iInput(input), iAnswers(answers), iNext(input.size())
    {
    }
    int32_t embeddedMessage() override
    {
        if (iNext == 0) return iAnswers[1];
        const unsigned char choice = static_cast<unsigned char>(iInput[--iNext]);
        return iAnswers[choice % iAnswers.size()];
    }

private:
    const std::string& iInput;
    const std::vector<int32_t>& iAnswers;
    size_t iNext;
};

// One parse with handler of the message messageId; false when it failed
// with a numbered error.
bool parseWith(QuillWorker& worker, BalanceHandler& handler, int32_t messageId, const std::string& input,
               MessageInfo* info, std::vector<int32_t>* path, int32_t rootId)
{
    ByteInputBuffer buffer(input);
    try {
        worker.initializeParse(messageId, info, -1);
        worker.setFIHandler(&handler);
        worker.parse(&buffer, path, rootId, -1);
    } catch (const VornException& e) {
        if (e.messageNumber() == 0) std::abort();
        return false;
    }
    if (handler.depth != 0) {
        std::fprintf(stderr, "unbalanced events: %lld\n", static_cast<long long>(handler.depth));
        std::abort();
    }
    return true;
}

// One parse of the CUSTOMERS file.
bool parseOnce(QuillWorker& worker, const std::string& input, MessageInfo* info, std::vector<int32_t>* path,
               int32_t rootId)
{
    BalanceHandler handler;
    return parseWith(worker, handler, fixture().messageId, input, info, path, rootId);
}

// The input as an Outer record of EmbeddedSet.
void parseEmbedded(const std::string& input)
{
    EmbeddedSet& set = embeddedSet();
    QuillWorker* worker = new QuillWorker(&fixture().owner);
    worker->setWireFormatDescriptor(&set.descriptor);
    EmbeddedHandler handler(input, set.answers);
    parseWith(*worker, handler, set.outerId, input, nullptr, nullptr, 0);
    worker->release(true);
}

}  // namespace

void quillParseInput(const uint8_t* data, size_t size)
{
    Fixture& f = fixture();
    const std::string input(reinterpret_cast<const char*>(data), size);
    MessageInfo info;
    MessageInfo* properties = nullptr;
    if (size % 3 == 1) {
        info.setProperty(convertString(L"encoding"), int64_t{0x222});
        properties = &info;
    } else if (size % 3 == 2) {
        info.setProperty(convertString(L"ccsid"), int64_t{1208});
        properties = &info;
    }
    QuillWorker* worker = new QuillWorker(&f.owner);
    worker->setWireFormatDescriptor(&f.descriptor);
    parseOnce(*worker, input, properties, nullptr, 0);
    parseOnce(*worker, input, properties, nullptr, 0);
    parseOnce(*worker, input, properties, &f.phonePath, -1);
    worker->release(true);
    parseEmbedded(input);
}
