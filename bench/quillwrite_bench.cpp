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
#include "benchbuffers.h"
#include "benchsupport.h"
#include "quilltrades.h"
#include "bitstreambuffer.h"
#include "quillworker.h"
#include "treebuildinghandler.h"


#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {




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
    vornbench::BytesInput input(data);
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
    vornbench::ReusedOutput out;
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

// The records as plain structs, decoded once.
const std::vector<Trade>& decodedOf(const std::vector<unsigned char>& data)
{
    static std::map<const void*, std::vector<Trade>> made;
    std::vector<Trade>& decoded = made[&data];
    if (!decoded.empty() || data.empty()) return decoded;
    decoded.resize(data.size() / kRecordBytes);
    const unsigned char* p = data.data();
    for (Trade& t : decoded) {
        decodeTrade(p, t);
        p += kRecordBytes;
    }
    return decoded;
}

void PlainEncode(benchmark::State& state, size_t bytes)
{
    const std::vector<unsigned char>& data = records(bytes);
    const std::vector<Trade>& decoded = decodedOf(data);
    vornbench::ReusedOutput out;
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
    for (const FileSize& size : kFileSizes) {
        const size_t bytes = size.bytes;
        pair(std::string("quill write ") + size.name,
             [bytes](benchmark::State& state) { QuillWrite(state, bytes); },
             [bytes](benchmark::State& state) { PlainEncode(state, bytes); });
    }
}
