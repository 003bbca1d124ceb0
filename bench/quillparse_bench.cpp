// Quill parse throughput, next to a plain C++ decode of the same records in
// the same run.
//
// The input is generated records of a fixed 32-byte layout, big-endian as a
// mainframe writes them:
//   Id u32 | Account i64 | Quantity i32 | Price IEEE f64 | Symbol char[6] | Flags u16
// in files of 1 KB, 100 KB and 10 MB. The worker parses each file as one
// message (the records repeat to the end of the bitstream) into a handler
// that only counts what it gets, as a host's would at least look at it. The
// baseline decodes the same records with memcpy and byte swaps into a struct:
// no events, no typed values, so it is the ceiling.
//
// Each case reports bytes per second (MB/s), the time per record (flat from
// 100 KB to 10 MB when the cost grows linearly; the 1 KB file also carries
// the per-message set-up) and the allocations per record; the closing table
// gives the time per file of both sides and their ratio.
#include "benchsupport.h"
#include "bitstreambuffer.h"
#include "fihandler.h"
#include "quillworker.h"

#include "quilldictbuilder.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr size_t kRecordBytes = 32;

class Input final : public BitstreamBuffer {
public:
    explicit Input(const std::vector<unsigned char>& bytes) : iBytes(bytes) {}
    const void* getData(int32_t offset) const override
    {
        return offset >= 0 && offset < getLength() ? iBytes.data() + offset : nullptr;
    }
    const void* getData(int32_t* available, int32_t offset) const override
    {
        const void* p = getData(offset);
        if (p) *available = getLength() - offset;
        return p;
    }
    int32_t getLength() const override { return static_cast<int32_t>(iBytes.size()); }

private:
    const std::vector<unsigned char>& iBytes;
};

// A handler that looks at each value and otherwise does nothing.
class CountingHandler final : public FIHandler {
public:
    int64_t events = 0;
    int64_t checksum = 0;
    void startMessage(const WorkerInfoPtr&) override { ++events; }
    void endMessage(const WorkerInfoPtr&) override { ++events; }
    bool startMessageContent(int32_t&, unsigned short, const WorkerInfoPtr&, int32_t, int32_t, int32_t,
                             int32_t) override
    {
        ++events;
        return true;
    }
    bool startMessageContent(const unsigned short*, unsigned short, const WorkerInfoPtr&, int32_t) override
    {
        return true;
    }
    bool startMessageContent(const unsigned short*, const VornWstring&, unsigned short, const WorkerInfoPtr&,
                             int32_t) override { return true; }
    void endMessageContent(int32_t, const WorkerInfoPtr&) override { ++events; }
    void endMessageContent(const unsigned short*, const WorkerInfoPtr&) override {}
    void endMessageContent(const unsigned short*, const VornWstring&, const WorkerInfoPtr&) override {}
    void startElement(int32_t, unsigned short, const WorkerInfoPtr&, int32_t, int32_t, int32_t, int32_t,
                      int32_t) override { ++events; }
    void startElement(const unsigned short*, unsigned short, const WorkerInfoPtr&, int32_t, int32_t) override {}
    void startElement(const unsigned short*, const VornWstring&, unsigned short, const WorkerInfoPtr&, int32_t,
                      int32_t) override {}
    void endElement(int32_t, const WorkerInfoPtr&) override { ++events; }
    void endElement(const unsigned short*, const WorkerInfoPtr&) override {}
    void endElement(const unsigned short*, const VornWstring&, const WorkerInfoPtr&) override {}
    void startEmbeddedMessage() override {}
    void startEmbeddedMessage(int&) override {}
    void endEmbeddedMessage(bool, bool) override {}
    bool haveEmbeddedMessageId() override { return false; }
    void data(const PWFData& value, const WorkerInfoPtr&, int32_t, int32_t) override
    {
        ++events;
        checksum += value.getDataLength();
    }
    void simpleElement(const PWFData&, const VornWstring&, const VornWstring&, unsigned short, const WorkerInfoPtr&,
                       const WorkerInfoPtr&, const WorkerInfoPtr&, int32_t, int32_t, int32_t, int32_t,
                       int32_t) override {}
    void projectId(const unsigned short*) override {}
    void projectDependencies(const std::vector<VornWstring>&) override {}
};

struct Trades {
    QuillDictBuilder builder;
    QuillDictBuilder::Message& message;
    QuillDictionaryInfo descriptor;
    int32_t messageId;
    Trades() : message(builder.message(L"Trades"))
    {
        builder.endian(L'B').floatFormat(L'I').codePage(1208);
        const int32_t trade = message.add(QuillField::structure(L"Trade").repeatToEnd());
        message.add(trade, QuillField::binary(L"Id", 4));
        message.add(trade, QuillField::binary(L"Account", 8).sign(SIGN_SIGNED));
        message.add(trade, QuillField::binary(L"Quantity", 4).sign(SIGN_SIGNED));
        message.add(trade, QuillField::floating(L"Price", 8));
        message.add(trade, QuillField::fixedString(L"Symbol", 6));
        message.add(trade, QuillField::binary(L"Flags", 2));
        builder.loadInto(descriptor);
        messageId = builder.messageId(message);
    }
};

Trades& trades()
{
    static Trades* t = new Trades;
    return *t;
}

void putBigEndian(unsigned char* out, uint64_t value, size_t bytes)
{
    for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<unsigned char>(value >> (8 * (bytes - 1 - i)));
}

// Whole records of generated trades, about bytes long; the same every run.
const std::vector<unsigned char>& records(size_t bytes)
{
    static std::map<size_t, std::vector<unsigned char>> made;
    std::vector<unsigned char>& data = made[bytes];
    if (!data.empty()) return data;
    static const char symbols[][7] = {"IBM   ", "ACME  ", "GLOBEX", "INITEC", "UMBRL ", "HOOLI "};
    std::mt19937_64 random(20240229);
    const size_t count = bytes / kRecordBytes;
    data.resize(count * kRecordBytes);
    for (size_t r = 0; r < count; ++r) {
        unsigned char* p = data.data() + r * kRecordBytes;
        putBigEndian(p, r + 1, 4);
        putBigEndian(p + 4, random() % 100000000000ULL, 8);
        putBigEndian(p + 12, static_cast<uint32_t>(static_cast<int32_t>(random() % 20001) - 10000), 4);
        double price = static_cast<double>(random() % 1000000) / 100.0;
        uint64_t bits;
        std::memcpy(&bits, &price, 8);
        putBigEndian(p + 16, bits, 8);
        std::memcpy(p + 24, symbols[random() % 6], 6);
        putBigEndian(p + 30, random() % 65536, 2);
    }
    return data;
}

const VornNamedLogSource& owner()
{
    static const VornNamedLogSource o(convertString(L"bench"), convertString(L"bench"), convertString(L"bench"));
    return o;
}

// Bytes per second and time per record of a file of data.size() bytes.
void perFile(benchmark::State& state, const std::vector<unsigned char>& data)
{
    const double count = static_cast<double>(data.size() / kRecordBytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
    state.counters["records"] = count;
    state.counters["s/record"] =
        benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void QuillParse(benchmark::State& state, size_t bytes)
{
    const std::vector<unsigned char>& data = records(bytes);
    Trades& t = trades();
    QuillWorker* worker = new QuillWorker(&owner());
    worker->setWireFormatDescriptor(&t.descriptor);
    CountingHandler handler;
    Input input(data);
    const unsigned long long before = vornbench::allocations();
    for (auto _ : state) {
        worker->initializeParse(t.messageId, nullptr, -1);
        worker->setFIHandler(&handler);
        benchmark::DoNotOptimize(worker->parse(&input, nullptr, 0, -1));
    }
    const unsigned long long used = vornbench::allocations() - before;
    worker->release(true);
    benchmark::DoNotOptimize(handler.checksum);
    perFile(state, data);
    const double perRun = static_cast<double>(state.iterations()) * static_cast<double>(data.size() / kRecordBytes);
    state.counters["events/record"] = static_cast<double>(handler.events) / perRun;
    state.counters["allocs/record"] = static_cast<double>(used) / perRun;
}

struct Trade {
    uint32_t id;
    int64_t account;
    int32_t quantity;
    double price;
    char symbol[7];
    uint16_t flags;
};

void PlainDecode(benchmark::State& state, size_t bytes)
{
    const std::vector<unsigned char>& data = records(bytes);
    std::vector<Trade> decoded(data.size() / kRecordBytes);
    for (auto _ : state) {
        const unsigned char* p = data.data();
        for (Trade& t : decoded) {
            uint32_t u32;
            uint64_t u64;
            uint16_t u16;
            std::memcpy(&u32, p, 4);
            t.id = __builtin_bswap32(u32);
            std::memcpy(&u64, p + 4, 8);
            t.account = static_cast<int64_t>(__builtin_bswap64(u64));
            std::memcpy(&u32, p + 12, 4);
            t.quantity = static_cast<int32_t>(__builtin_bswap32(u32));
            std::memcpy(&u64, p + 16, 8);
            u64 = __builtin_bswap64(u64);
            std::memcpy(&t.price, &u64, 8);
            std::memcpy(t.symbol, p + 24, 6);
            t.symbol[6] = 0;
            std::memcpy(&u16, p + 30, 2);
            t.flags = __builtin_bswap16(u16);
            p += kRecordBytes;
        }
        benchmark::DoNotOptimize(decoded.data());
        benchmark::ClobberMemory();
    }
    perFile(state, data);
}

}  // namespace

void vornbench::registerBenchmarks()
{
    const struct {
        const char* name;
        size_t bytes;
    } sizes[] = {{"1KB", 1 << 10}, {"100KB", 100 << 10}, {"10MB", 10 << 20}};
    for (const auto& size : sizes) {
        const size_t bytes = size.bytes;
        pair(std::string("quill parse ") + size.name,
             [bytes](benchmark::State& state) { QuillParse(state, bytes); },
             [bytes](benchmark::State& state) { PlainDecode(state, bytes); });
    }
}
