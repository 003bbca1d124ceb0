// Quill write throughput, next to a plain C++ encode doing the same work in
// the same run, and the memcpy floor.
//
// The records are the parse benchmark's (quilltrades.h): 32-byte binary
// trades and 334-byte text-heavy EBCDIC customer records, in files of 1 KB,
// 100 KB and 10 MB. Each file is parsed once into the host's message tree
// (one message whose records repeat to the end of the bitstream); the timed
// loop writes that tree back through the worker, which walks it node by
// node, checks each node against its row and converts each value into an
// output buffer that is reused from one write to the next.
//
// The baseline encodes the same records from their converted values (64-bit
// integers, doubles, decimal texts, UTF-16 texts) with plain C++ into the
// same kind of buffer: texts through a table (or as ASCII) and padded,
// decimals back to packed digits. The "memcpy" row copies structs of the
// records' own bytes (byte swaps for the trades): the floor.
//
// Each case reports bytes per second (MB/s), the time per record (flat from
// 100 KB to 10 MB when the cost grows linearly; the 1 KB file also carries
// the per-message set-up) and the allocations per record; the closing table
// gives the time per file of ours and the baseline and their ratio. Before
// timing, each side's output is checked to be the input byte for byte.
#include "benchbuffers.h"
#include "benchsupport.h"
#include "quilltrades.h"
#include "bitstreambuffer.h"
#include "quillworker.h"
#include "treebuildinghandler.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The message tree of a file, parsed once as the host would build it.
MessageTree& treeOf(RecordKind& kind, const std::vector<unsigned char>& data)
{
    static std::map<const void*, std::unique_ptr<TreeBuildingHandler>> made;
    std::unique_ptr<TreeBuildingHandler>& sink = made[&data];
    if (sink) return sink->tree();
    sink.reset(new TreeBuildingHandler(&kind.builder.logical()));
    QuillWorker* worker = new QuillWorker(&owner());
    worker->setWireFormatDescriptor(&kind.descriptor);
    worker->initializeParse(kind.messageId, nullptr, -1);
    worker->setFIHandler(sink.get());
    vornbench::BytesInput input(data);
    worker->parse(&input, nullptr, 0, -1);
    worker->release(true);
    return sink->tree();
}

bool sameBytes(const vornbench::ReusedOutput& out, const std::vector<unsigned char>& data)
{
    return static_cast<size_t>(out.getLength()) == data.size() && std::memcmp(out.data(), data.data(), data.size()) == 0;
}

void QuillWrite(benchmark::State& state, RecordKind& kind, size_t bytes)
{
    const std::vector<unsigned char>& data = kind.records(bytes);
    MessageTree& tree = treeOf(kind, data);
    QuillWorker* worker = new QuillWorker(&owner());
    worker->setWireFormatDescriptor(&kind.descriptor);
    tree.setWorker(worker);
    vornbench::ReusedOutput out;
    bool done = false;
    worker->initializeWrite(nullptr, nullptr, nullptr, &done);
    worker->setFIMessageTree(&tree);
    worker->write(&out, nullptr, 0);
    if (!sameBytes(out, data)) state.SkipWithError("the written file is not the input");
    const unsigned long long before = vornbench::allocations();
    for (auto _ : state) {
        out.reset();
        worker->initializeWrite(nullptr, nullptr, nullptr, &done);
        worker->setFIMessageTree(&tree);
        benchmark::DoNotOptimize(worker->write(&out, nullptr, 0));
    }
    const unsigned long long used = vornbench::allocations() - before;
    worker->release(true);
    perFile(state, kind, data);
    const double perRun = static_cast<double>(state.iterations()) * static_cast<double>(data.size() / kind.recordBytes);
    state.counters["allocs/record"] = static_cast<double>(used) / perRun;
}

// The same work in plain C++: the tree walked from node to node in its
// order (a record's node, then its fields' nodes), each field's typed value
// converted back into its bytes in the same kind of buffer.
void PlainTreeEncode(benchmark::State& state, RecordKind& kind, size_t bytes)
{
    const std::vector<unsigned char>& data = kind.records(bytes);
    MessageTree& tree = treeOf(kind, data);
    const int32_t n = static_cast<int32_t>(kind.recordBytes);
    vornbench::ReusedOutput out;
    for (auto _ : state) {
        out.reset();
        FITreeIterator record = tree.getRootIterator();
        for (bool more = record.moveToFirstChild(); more; more = record.moveToNextSibling()) {
            unsigned char* p = static_cast<unsigned char*>(out.reserve(n));
            FITreeIterator field = record;
            bool has = field.moveToFirstChild();
            for (const PlainField& f : kind.fields) {
                if (!has) break;
                plainEncode(kind, f, field.getData(), p);
                p += f.bytes;
                has = field.moveToNextSibling();
            }
            out.commit(n);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    if (!sameBytes(out, data)) state.SkipWithError("the plain tree encode is not the input");
    perFile(state, kind, data);
}

// The records' values, converted once.
template <class Converted, bool (*convert)(const unsigned char*, Converted&)>
const std::vector<Converted>& convertedOf(const RecordKind& kind, const std::vector<unsigned char>& data)
{
    static std::map<const void*, std::vector<Converted>> made;
    std::vector<Converted>& converted = made[&data];
    if (!converted.empty() || data.empty()) return converted;
    converted.resize(data.size() / kind.recordBytes);
    const unsigned char* p = data.data();
    for (Converted& c : converted) {
        convert(p, c);
        p += kind.recordBytes;
    }
    return converted;
}

// The plain encode that converts every field back.
template <class Converted, bool (*convert)(const unsigned char*, Converted&),
          void (*encode)(const Converted&, unsigned char*)>
void PlainEncode(benchmark::State& state, RecordKind& kind, size_t bytes)
{
    const std::vector<unsigned char>& data = kind.records(bytes);
    const std::vector<Converted>& converted = convertedOf<Converted, convert>(kind, data);
    const int32_t n = static_cast<int32_t>(kind.recordBytes);
    vornbench::ReusedOutput out;
    for (auto _ : state) {
        out.reset();
        for (const Converted& c : converted) {
            encode(c, static_cast<unsigned char*>(out.reserve(n)));
            out.commit(n);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    if (!sameBytes(out, data)) state.SkipWithError("the plain encode is not the input");
    perFile(state, kind, data);
}

// The floor: structs of the records' own bytes copied out.
void MemcpyEncode(benchmark::State& state, RecordKind& kind, size_t bytes)
{
    const std::vector<unsigned char>& data = kind.records(bytes);
    const bool isTrades = &kind == &trades();
    const size_t count = data.size() / kind.recordBytes;
    std::vector<Trade> decodedTrades(isTrades ? count : 0);
    for (size_t r = 0; r < decodedTrades.size(); ++r) decodeTrade(data.data() + r * kind.recordBytes, decodedTrades[r]);
    const int32_t n = static_cast<int32_t>(kind.recordBytes);
    vornbench::ReusedOutput out;
    for (auto _ : state) {
        out.reset();
        for (size_t r = 0; r < count; ++r) {
            unsigned char* p = static_cast<unsigned char*>(out.reserve(n));
            if (isTrades) encodeTrade(decodedTrades[r], p);
            else std::memcpy(p, data.data() + r * kind.recordBytes, kind.recordBytes);
            out.commit(n);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    if (!sameBytes(out, data)) state.SkipWithError("the memcpy encode is not the input");
    perFile(state, kind, data);
}

}  // namespace

void vornbench::registerBenchmarks()
{
    for (RecordKind* const* k = recordKinds(); *k; ++k) {
        RecordKind& kind = **k;
        const bool isTrades = &kind == &trades();
        for (const FileSize& size : kFileSizes) {
            const size_t bytes = size.bytes;
            const std::string name = std::string("quill write ") + kind.name + " " + size.name;
            pair(name, [&kind, bytes](benchmark::State& state) { QuillWrite(state, kind, bytes); },
                 [&kind, bytes](benchmark::State& state) { PlainTreeEncode(state, kind, bytes); });
            if (isTrades)
                single(name + "/structs", [&kind, bytes](benchmark::State& state) {
                    PlainEncode<ConvertedTrade, convertTrade, encodeConvertedTrade>(state, kind, bytes);
                });
            else
                single(name + "/structs", [&kind, bytes](benchmark::State& state) {
                    PlainEncode<ConvertedCustomer, convertCustomer, encodeCustomer>(state, kind, bytes);
                });
            single(name + "/memcpy", [&kind, bytes](benchmark::State& state) { MemcpyEncode(state, kind, bytes); });
        }
    }
}
