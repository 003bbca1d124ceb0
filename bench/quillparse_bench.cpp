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
#include "benchbuffers.h"
#include "benchsupport.h"
#include "countinghandler.h"
#include "quilltrades.h"
#include "bitstreambuffer.h"
#include "fihandler.h"
#include "quillworker.h"


#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {



void QuillParse(benchmark::State& state, size_t bytes)
{
    const std::vector<unsigned char>& data = records(bytes);
    Trades& t = trades();
    QuillWorker* worker = new QuillWorker(&owner());
    worker->setWireFormatDescriptor(&t.descriptor);
    vornbench::CountingHandler handler;
    vornbench::BytesInput input(data);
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

void PlainDecode(benchmark::State& state, size_t bytes)
{
    const std::vector<unsigned char>& data = records(bytes);
    std::vector<Trade> decoded(data.size() / kRecordBytes);
    for (auto _ : state) {
        const unsigned char* p = data.data();
        for (Trade& t : decoded) {
            decodeTrade(p, t);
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
    for (const FileSize& size : kFileSizes) {
        const size_t bytes = size.bytes;
        pair(std::string("quill parse ") + size.name,
             [bytes](benchmark::State& state) { QuillParse(state, bytes); },
             [bytes](benchmark::State& state) { PlainDecode(state, bytes); });
    }
}
