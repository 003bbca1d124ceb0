// Parses arbitrary bytes as a CUSTOMERS file (samples/quill) through the
// Quill worker: the whole message, then again on the same worker, then the
// bytes as the Phone branch of the Contact choice (a member-path parse).
// The input's length picks the message properties (none, little-endian IEEE,
// or UTF-8 text). A parse may fail only with a numbered error; one that
// succeeds must send balanced events.
#include "bytebuffers.h"
#include "customersdictionary.h"
#include "fihandler.h"
#include "messageinfo.h"
#include "quillworker.h"
#include "vornexception.h"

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
    int64_t values = 0;
    void startMessage(const WorkerInfoPtr&) override { ++depth; }
    void endMessage(const WorkerInfoPtr&) override { --depth; }
    bool startMessageContent(int32_t&, unsigned short, const WorkerInfoPtr&, int32_t, int32_t, int32_t,
                             int32_t) override
    {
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
    void startEmbeddedMessage() override {}
    void startEmbeddedMessage(int& id) override { id = -1; }
    void endEmbeddedMessage(bool, bool) override {}
    bool haveEmbeddedMessageId() override { return false; }
    void data(const PWFData& value, const WorkerInfoPtr&, int32_t, int32_t) override
    {
        // Touch the value as a host would.
        values += value.getDataLength();
    }
    void simpleElement(const PWFData&, const VornWstring&, const VornWstring&, unsigned short, const WorkerInfoPtr&,
                       const WorkerInfoPtr&, const WorkerInfoPtr&, int32_t, int32_t, int32_t, int32_t,
                       int32_t) override {}
    void projectId(const unsigned short*) override {}
    void projectDependencies(const std::vector<VornWstring>&) override {}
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

// One parse; false when it failed with a numbered error.
bool parseOnce(QuillWorker& worker, const std::string& input, MessageInfo* info, std::vector<int32_t>* path,
               int32_t rootId)
{
    Fixture& f = fixture();
    BalanceHandler handler;
    ByteInputBuffer buffer(input);
    try {
        worker.initializeParse(f.messageId, info, -1);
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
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
    return 0;
}
