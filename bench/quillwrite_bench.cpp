// Quill write throughput, next to a plain C++ encode of the same records in
// the same run.
//
// The records are the parse benchmark's: a fixed 32-byte layout, big-endian
// as a mainframe writes them,
//   Id u32 | Account i64 | Quantity i32 | Price IEEE f64 | Symbol char[6] | Flags u16
// in files of 1 KB, 100 KB and 10 MB. Each file is parsed once into the
// host's message tree (one message whose records repeat to the end of the
// bitstream); the timed loop writes that tree back through the worker, which
// walks it node by node, checks each node against its row and converts each
// value into an output buffer that is reused from one write to the next. The
// baseline encodes the same records from plain structs with byte swaps and
// memcpy into the same kind of buffer: no tree, no typed values, so it is
// the ceiling.
//
// Each case reports bytes per second (MB/s), the time per record (flat from
// 100 KB to 10 MB when the cost grows linearly; the 1 KB file also carries
// the per-message set-up) and the allocations per record; the closing table
// gives the time per file of both sides and their ratio. Before timing, the
// written file is checked to be the input byte for byte.
#include "benchsupport.h"
#include "bitstreambuffer.h"
#include "quillworker.h"
#include "treebuildinghandler.h"

#include "quilldictbuilder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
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

// An output buffer kept from one write to the next: after the first write
// it has room, so a write measures the writer rather than the buffer growing.
class Output final : public WritableBitstreamBuffer {
public:
    void reset() { iLength = 0; }
    void append(const void* bytes, int32_t count) override
    {
        std::memcpy(room(count), bytes, static_cast<size_t>(count));
        iLength += count;
    }
    int32_t getLength() const override { return iLength; }
    void* reserve(int32_t n) override { return room(n); }
    bool commit(int32_t n) override
    {
        if (n < 0 || static_cast<size_t>(iLength) + static_cast<size_t>(n) > iBytes.size()) return false;
        iLength += n;
        return true;
    }
    void* getWritableData(int32_t offset) override
    {
        return offset >= 0 && offset < iLength ? iBytes.data() + offset : nullptr;
    }
    const unsigned char* data() const { return iBytes.data(); }

private:
    unsigned char* room(int32_t n)
    {
        const size_t needed = static_cast<size_t>(iLength) + static_cast<size_t>(std::max(n, 1));
        if (needed > iBytes.size()) iBytes.resize(std::max(needed, iBytes.size() * 2));
        return iBytes.data() + iLength;
    }

    std::vector<unsigned char> iBytes;
    int32_t iLength = 0;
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

// The message tree of a file, parsed once as the host would build it.
MessageTree& treeOf(const std::vector<unsigned char>& data)
{
    static std::map<const void*, std::unique_ptr<TreeBuildingHandler>> made;
    std::unique_ptr<TreeBuildingHandler>& sink = made[&data];
    if (sink) return sink->tree();
    sink.reset(new TreeBuildingHandler(&trades().builder.logical()));
    Trades& t = trades();
    QuillWorker* worker = new QuillWorker(&owner());
    worker->setWireFormatDescriptor(&t.descriptor);
    worker->initializeParse(t.messageId, nullptr, -1);
    worker->setFIHandler(sink.get());
    Input input(data);
    worker->parse(&input, nullptr, 0, -1);
    worker->release(true);
    return sink->tree();
}

void QuillWrite(benchmark::State& state, size_t bytes)
{
    const std::vector<unsigned char>& data = records(bytes);
    Trades& t = trades();
    MessageTree& tree = treeOf(data);
    QuillWorker* worker = new QuillWorker(&owner());
    worker->setWireFormatDescriptor(&t.descriptor);
    tree.setWorker(worker);
    Output out;
    bool done = false;
    worker->initializeWrite(nullptr, nullptr, nullptr, &done);
    worker->setFIMessageTree(&tree);
    worker->write(&out, nullptr, 0);
    if (static_cast<size_t>(out.getLength()) != data.size() || std::memcmp(out.data(), data.data(), data.size()) != 0)
        state.SkipWithError("the written file is not the input");
    const unsigned long long before = vornbench::allocations();
    for (auto _ : state) {
        out.reset();
        worker->initializeWrite(nullptr, nullptr, nullptr, &done);
        worker->setFIMessageTree(&tree);
        benchmark::DoNotOptimize(worker->write(&out, nullptr, 0));
    }
    const unsigned long long used = vornbench::allocations() - before;
    worker->release(true);
    perFile(state, data);
    const double perRun = static_cast<double>(state.iterations()) * static_cast<double>(data.size() / kRecordBytes);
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

// The records as plain structs, decoded once.
const std::vector<Trade>& decodedOf(const std::vector<unsigned char>& data)
{
    static std::map<const void*, std::vector<Trade>> made;
    std::vector<Trade>& decoded = made[&data];
    if (!decoded.empty() || data.empty()) return decoded;
    decoded.resize(data.size() / kRecordBytes);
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
    return decoded;
}

void PlainEncode(benchmark::State& state, size_t bytes)
{
    const std::vector<unsigned char>& data = records(bytes);
    const std::vector<Trade>& decoded = decodedOf(data);
    Output out;
    for (auto _ : state) {
        out.reset();
        for (const Trade& t : decoded) {
            unsigned char* p = static_cast<unsigned char*>(out.reserve(static_cast<int32_t>(kRecordBytes)));
            const uint32_t id = __builtin_bswap32(t.id);
            const uint64_t account = __builtin_bswap64(static_cast<uint64_t>(t.account));
            const uint32_t quantity = __builtin_bswap32(static_cast<uint32_t>(t.quantity));
            uint64_t price;
            std::memcpy(&price, &t.price, 8);
            price = __builtin_bswap64(price);
            const uint16_t flags = __builtin_bswap16(t.flags);
            std::memcpy(p, &id, 4);
            std::memcpy(p + 4, &account, 8);
            std::memcpy(p + 12, &quantity, 4);
            std::memcpy(p + 16, &price, 8);
            std::memcpy(p + 24, t.symbol, 6);
            std::memcpy(p + 30, &flags, 2);
            out.commit(static_cast<int32_t>(kRecordBytes));
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    if (static_cast<size_t>(out.getLength()) != data.size() || std::memcmp(out.data(), data.data(), data.size()) != 0)
        state.SkipWithError("the plain encode is not the input");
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
        pair(std::string("quill write ") + size.name,
             [bytes](benchmark::State& state) { QuillWrite(state, bytes); },
             [bytes](benchmark::State& state) { PlainEncode(state, bytes); });
    }
}
