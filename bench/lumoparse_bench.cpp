// Whole Lumo parses and writes per second through the worker, next to a
// plain memchr split of the same bytes in the same run.
//
// The messages are sample ORDERS messages (samples/lumo/ordersdictionary.h)
// of about 1 KB, 100 KB and 10 MB: the same header segments and parties,
// then as many line groups (LIN, QTY, PRI) as the size needs. The worker
// parses each with parse() into a sink that counts the events, as a host
// that builds nothing would. The baseline finds the same separators ("+",
// ":", "=", "'") with memchr and keeps each field as a pointer and a length:
// it converts, checks and reports nothing, so it is the ceiling. The write
// parses the same message once into the tree the host builds
// (TreeBuildingHandler) and writes that tree back through the same worker
// many times, as a host that writes a message it holds. After the run each
// size's parse and write rates are printed as ratios to the baseline's and
// as nanoseconds per byte, which stay level from size to size when the cost
// is linear.
#include "bitstreamworker.h"
#include "bytebuffers.h"
#include "dictionaryinfo.h"
#include "fihandler.h"
#include "nxdworkerfactory.h"
#include "ordersdictionary.h"
#include "stddictionaryinfo.h"
#include "treebuildinghandler.h"
#include "vornlog.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// An order message of at least size bytes.
std::string orderMessage(size_t size)
{
    std::string s = "UNH+REF=ORD0001:TYP=ORDERS'BGM+DOC=220:NUM=PO-4711'DTM+Q=137:D=20240315'"
                    "FTX+TXT=Deliver before noon'NAD+ROLE=BY:ID=5412345000013'CTA+NAME=Ann Smith'"
                    "NAD+ROLE=SU:ID=4012345500004'";
    char line[160];
    for (int n = 1; s.size() + 30 < size; ++n) {
        std::snprintf(line, sizeof line, "LIN+NUM=%d:ITEM=%013d'QTY+Q=%d:UNIT=PCE'PRI+AMT=%d.%02d'", n,
                      862141404 + n, n % 97 + 1, n % 500, n % 100);
        s += line;
    }
    s += "UNT+CNT=99:REF=ORD0001'";
    return s;
}

const std::string& message(size_t size)
{
    static std::map<size_t, std::string> messages;
    std::string& m = messages[size];
    if (m.empty()) m = orderMessage(size);
    return m;
}

// Counts the events; keeps nothing.
class CountingHandler : public FIHandler {
public:
    long long events = 0;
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
        ++events;
        return true;
    }
    bool startMessageContent(const unsigned short*, const VornWstring&, unsigned short, const WorkerInfoPtr&,
                             int32_t) override
    {
        ++events;
        return true;
    }
    void endMessageContent(int32_t, const WorkerInfoPtr&) override { ++events; }
    void endMessageContent(const unsigned short*, const WorkerInfoPtr&) override { ++events; }
    void endMessageContent(const unsigned short*, const VornWstring&, const WorkerInfoPtr&) override { ++events; }
    void startElement(int32_t, unsigned short, const WorkerInfoPtr&, int32_t, int32_t, int32_t, int32_t,
                      int32_t) override
    {
        ++events;
    }
    void startElement(const unsigned short*, unsigned short, const WorkerInfoPtr&, int32_t, int32_t) override
    {
        ++events;
    }
    void startElement(const unsigned short*, const VornWstring&, unsigned short, const WorkerInfoPtr&, int32_t,
                      int32_t) override
    {
        ++events;
    }
    void endElement(int32_t, const WorkerInfoPtr&) override { ++events; }
    void endElement(const unsigned short*, const WorkerInfoPtr&) override { ++events; }
    void endElement(const unsigned short*, const VornWstring&, const WorkerInfoPtr&) override { ++events; }
    void startEmbeddedMessage() override {}
    void startEmbeddedMessage(int& id) override { id = -1; }
    void endEmbeddedMessage(bool, bool) override {}
    bool haveEmbeddedMessageId() override { return false; }
    void data(const PWFData& value, const WorkerInfoPtr&, int32_t, int32_t) override
    {
        benchmark::DoNotOptimize(&value);
        ++events;
    }
    void simpleElement(const PWFData& value, const VornWstring&, const VornWstring&, unsigned short,
                       const WorkerInfoPtr&, const WorkerInfoPtr&, const WorkerInfoPtr&, int32_t, int32_t, int32_t,
                       int32_t, int32_t) override
    {
        benchmark::DoNotOptimize(&value);
        ++events;
    }
    void projectId(const unsigned short*) override {}
    void projectDependencies(const std::vector<VornWstring>&) override {}
};

struct DescriptorReleaser {
    void operator()(DictionaryInfo* d) const
    {
        if (d) d->release();
    }
};
struct WorkerReleaser {
    void operator()(BitstreamWorker* w) const
    {
        if (w) w->release(true);
    }
};

std::map<std::string, double> gBytesPerSecond;

void MemchrSplit(benchmark::State& state)
{
    const std::string& s = message(static_cast<size_t>(state.range(0)));
    const char* const begin = s.data();
    const char* const end = begin + s.size();
    long long fields = 0;
    for (auto _ : state) {
        const char* p = begin;
        while (p < end) {
            // The nearest of the four separators: each later search stops
            // where the nearest so far was found.
            const char* stop = static_cast<const char*>(std::memchr(p, '\'', static_cast<size_t>(end - p)));
            if (!stop) stop = end;
            for (char separator : {'+', ':', '='})
                if (const char* q = static_cast<const char*>(std::memchr(p, separator, static_cast<size_t>(stop - p))))
                    stop = q;
            benchmark::DoNotOptimize(p);
            benchmark::DoNotOptimize(stop - p);
            ++fields;
            p = stop + 1;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.size()));
    state.counters["fields"] = benchmark::Counter(static_cast<double>(fields) / static_cast<double>(state.iterations()));
}

void LumoParse(benchmark::State& state)
{
    VornLog::iEffectiveLogFilter = 0;
    static const unsigned short lumo[] = {'L', 'u', 'm', 'o', 0};
    BitstreamWorkerFactory* factory = nullptr;
    if (GetFactory(lumo, &factory) != 0) {
        state.SkipWithError("no Lumo factory");
        return;
    }
    OrdersDictionary orders;
    std::unique_ptr<DictionaryInfo, DescriptorReleaser> descriptor(factory->createDescriptor());
    orders.builder.loadInto(*descriptor);
    static const VornNamedLogSource owner(convertString(L"bench"), convertString(L"bench"), convertString(L"bench"));
    std::unique_ptr<BitstreamWorker, WorkerReleaser> worker(factory->createBitstreamWorker(&owner));
    worker->setWireFormatDescriptor(descriptor.get());

    const std::string& s = message(static_cast<size_t>(state.range(0)));
    ByteInputBuffer input(s);
    CountingHandler sink;
    for (auto _ : state) {
        worker->initializeParse(1, nullptr, orders.orders);
        worker->setFIHandler(&sink);
        const int32_t parsed = worker->parse(&input, nullptr, 0, -1);
        if (parsed != static_cast<int32_t>(s.size())) {
            state.SkipWithError("the message was not parsed to its end");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.size()));
    state.counters["events"] =
        benchmark::Counter(static_cast<double>(sink.events) / static_cast<double>(state.iterations()));
}

// The tree of the message, built once by a parse; then only writes are
// timed. The bytes written are the message less its last "'" (a write holds
// a delimiter back until more follows).
void LumoWrite(benchmark::State& state)
{
    VornLog::iEffectiveLogFilter = 0;
    static const unsigned short lumo[] = {'L', 'u', 'm', 'o', 0};
    BitstreamWorkerFactory* factory = nullptr;
    if (GetFactory(lumo, &factory) != 0) {
        state.SkipWithError("no Lumo factory");
        return;
    }
    OrdersDictionary orders;
    std::unique_ptr<DictionaryInfo, DescriptorReleaser> descriptor(factory->createDescriptor());
    orders.builder.loadInto(*descriptor);
    StdDictionaryInfo names;
    orders.builder.loadInto(names);
    names.populateMaps();
    static const VornNamedLogSource owner(convertString(L"bench"), convertString(L"bench"), convertString(L"bench"));
    std::unique_ptr<BitstreamWorker, WorkerReleaser> worker(factory->createBitstreamWorker(&owner));
    worker->setWireFormatDescriptor(descriptor.get());

    const std::string& s = message(static_cast<size_t>(state.range(0)));
    ByteInputBuffer input(s);
    TreeBuildingHandler sink(&names);
    sink.setWorker(worker.get());
    worker->initializeParse(1, nullptr, orders.orders);
    worker->setFIHandler(&sink);
    worker->parse(&input, nullptr, 0, -1);
    if (!sink.complete()) {
        state.SkipWithError("the message did not parse into a whole tree");
        return;
    }
    sink.tree().setWorker(worker.get());
    bool flag = false;
    worker->initializeWrite(nullptr, nullptr, nullptr, &flag);
    worker->setFIMessageTree(&sink.tree());
    int64_t bytes = 0;
    for (auto _ : state) {
        ByteOutputBuffer out;
        worker->write(&out, nullptr, 0);
        if (out.getLength() + 1 != static_cast<int32_t>(s.size())) {
            state.SkipWithError("the tree was not written back");
            break;
        }
        benchmark::DoNotOptimize(out.bytes().data());
        bytes += out.getLength();
    }
    state.SetBytesProcessed(bytes);
}

const int64_t kSizes[] = {1 << 10, 100 << 10, 10 << 20};

void sizes(benchmark::internal::Benchmark* b)
{
    for (int64_t size : kSizes) b->Arg(size);
    b->Unit(benchmark::kMillisecond);
}
BENCHMARK(MemchrSplit)->Apply(sizes);
BENCHMARK(LumoParse)->Apply(sizes);
BENCHMARK(LumoWrite)->Apply(sizes);

// Prints as usual and keeps each benchmark's bytes per second for the
// ratios printed at the end: the median when repetitions are asked for,
// else the one run.
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            auto rate = run.counters.find("bytes_per_second");
            if (rate == run.counters.end()) continue;
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                gBytesPerSecond[name] = rate->second.value;
                iMedian[name] = true;
            } else if (run.run_type == Run::RT_Iteration && !iMedian[name]) {
                gBytesPerSecond[name] = rate->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

private:
    std::map<std::string, bool> iMedian;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n%-10s %12s %12s %12s %10s %10s %12s %12s\n", "size", "parse MB/s", "write MB/s", "memchr MB/s",
                "memchr/p", "memchr/w", "parse ns/B", "write ns/B");
    for (int64_t size : kSizes) {
        const std::string arg = "/" + std::to_string(size);
        auto parse = gBytesPerSecond.find("LumoParse" + arg);
        auto write = gBytesPerSecond.find("LumoWrite" + arg);
        auto split = gBytesPerSecond.find("MemchrSplit" + arg);
        if (parse == gBytesPerSecond.end() || write == gBytesPerSecond.end() || split == gBytesPerSecond.end() ||
            parse->second <= 0 || write->second <= 0)
            continue;
        std::printf("%-10lld %12.1f %12.1f %12.1f %10.1f %10.1f %12.2f %12.2f\n",
                    static_cast<long long>(message(size).size()), parse->second / 1e6, write->second / 1e6,
                    split->second / 1e6, split->second / parse->second, split->second / write->second,
                    1e9 / parse->second, 1e9 / write->second);
    }
    return 0;
}
