// Whole Lumo parses and writes per second through the worker, next to a
// plain memchr split of the same bytes in the same run.
//
// The messages are sample ORDERS messages (samples/lumo/ordersdictionary.h)
// of about 1 KB, 100 KB and 10 MB: the same header segments and parties,
// then as many line groups (LIN, QTY, PRI) as the size needs. X12 and HL7
// messages of the same sizes (samples/lumo/standardsdictionaries.h) are
// parsed with the specific and with the generic set of their standard: an
// 850 with as many PO1/PID lines as the size needs, an ADT^A01 with as many
// NTE segments. Whole files of those standards, with CR LF after each
// segment, go through the generic sets that write CR LF: X12 interchanges
// of 500 order lines each, as many as the size needs, and an HL7 file of one
// batch of admissions of 20 NTE segments each, with its file and batch
// headers and trailers; the generic sets also write them back, whole. The
// worker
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
#include "countinghandler.h"
#include "dictionaryinfo.h"
#include "fihandler.h"
#include "nxdworkerfactory.h"
#include "ordersdictionary.h"
#include "standardsdictionaries.h"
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

// An X12 850 of at least size bytes.
std::string x12Message(size_t size)
{
    std::string s = "ISA*00*          *00*          *ZZ*SENDERID       *ZZ*RECEIVERID     *240315*1200*^*00501*"
                    "000000001*0*P*:~GS*PO*SENDERAPP*RECEIVERAPP*20240315*1200*1*X*005010~ST*850*0001~"
                    "BEG*00*SA*PO-4711**20240315~";
    char line[160];
    for (int n = 1; s.size() + 40 < size; ++n) {
        std::snprintf(line, sizeof line, "PO1*%d*%d*EA*%d.%02d**UP*%012d~PID*F****WIDGET %d~", n, n % 97 + 1,
                      n % 500, n % 100, 345678 + n, n);
        s += line;
    }
    s += "CTT*1~SE*9*0001~GE*1*1~IEA*1*000000001~";
    return s;
}

// An HL7 ADT^A01 of at least size bytes.
std::string hl7Message(size_t size)
{
    std::string s = "MSH|^~\\&|ADMIT|GENHOSP|RECEIVER|CENTRAL|202403151200||ADT^A01^ADT_A01|MSG00001|P|2.5\r"
                    "EVN|A01|202403151155\rPID|1||123456^^^GENHOSP&1.2.3&ISO^MR~987654^^^STATE^SS||DOE^JOHN^A||"
                    "19800101|M\rPV1|1|I|WARD1^101^B\r";
    char line[160];
    for (int n = 1; s.size() + 40 < size; ++n) {
        std::snprintf(line, sizeof line, "NTE|%d||Note %d on file \\T\\ checked~second line %d\r", n, n, n);
        s += line;
    }
    return s;
}

// An X12 file of at least size bytes: interchanges of 500 order lines, CR
// LF after each segment.
std::string x12File(size_t size)
{
    std::string s;
    char text[400];
    for (int interchange = 1; s.size() < size; ++interchange) {
        std::snprintf(text, sizeof text,
                      "ISA*00*          *00*          *ZZ*SENDERID       *ZZ*RECEIVERID     *240315*1200*^*00501*"
                      "%09d*0*P*:~\r\nGS*PO*SENDERAPP*RECEIVERAPP*20240315*1200*%d*X*005010~\r\nST*850*0001~\r\n"
                      "BEG*00*SA*PO-%d**20240315~\r\n",
                      interchange, interchange, interchange);
        s += text;
        for (int n = 1; n <= 500 && s.size() + 40 < size; ++n) {
            std::snprintf(text, sizeof text, "PO1*%d*%d*EA*%d.%02d**UP*%012d~\r\nPID*F****WIDGET %d~\r\n", n,
                          n % 97 + 1, n % 500, n % 100, 345678 + n, n);
            s += text;
        }
        std::snprintf(text, sizeof text, "CTT*1~\r\nSE*9*0001~\r\nGE*1*%d~\r\nIEA*1*%09d~\r\n", interchange,
                      interchange);
        s += text;
    }
    return s;
}

// An HL7 file of at least size bytes: a batch of admissions of 20 notes
// each, segments ended by CR LF.
std::string hl7File(size_t size)
{
    std::string s = "FHS|^~\\&|ADMIT|GENHOSP|||202403151200||ADT0315.HL7\r\nBHS|^~\\&|ADMIT|GENHOSP|||202403151200\r\n";
    char text[400];
    int messages = 0;
    for (int n = 1; s.size() + 60 < size; ++n) {
        if (n % 20 == 1) {
            ++messages;
            std::snprintf(text, sizeof text,
                          "MSH|^~\\&|ADMIT|GENHOSP|RECEIVER|CENTRAL|202403151200||ADT^A01^ADT_A01|MSG%05d|P|2.5\r\n"
                          "EVN|A01|202403151155\r\nPID|1||%d^^^GENHOSP&1.2.3&ISO^MR||DOE^JOHN^A||19800101|M\r\n",
                          messages, 123456 + messages);
            s += text;
        }
        std::snprintf(text, sizeof text, "NTE|%d||Note %d on file \\T\\ checked~second line %d\r\n", n, n, n);
        s += text;
    }
    std::snprintf(text, sizeof text, "BTS|%d\r\nFTS|1\r\n", messages);
    return s + text;
}

enum Standard { ORDERS = 0, X12 = 1, HL7 = 2, X12_FILE = 3, HL7_FILE = 4 };

const std::string& message(size_t size, Standard standard = ORDERS)
{
    static std::map<std::pair<int, size_t>, std::string> messages;
    std::string& m = messages[{standard, size}];
    if (m.empty()) {
        switch (standard) {
        case X12: m = x12Message(size); break;
        case HL7: m = hl7Message(size); break;
        case X12_FILE: m = x12File(size); break;
        case HL7_FILE: m = hl7File(size); break;
        default: m = orderMessage(size); break;
        }
    }
    return m;
}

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

// The separators of each standard's messages, the segment terminator first.
const std::vector<char>& separatorsOf(Standard standard)
{
    static const std::vector<char> orders{'\'', '+', ':', '='};
    static const std::vector<char> x12{'~', '*', '^', ':'};
    static const std::vector<char> hl7{'\r', '|', '~', '^', '&'};
    static const std::vector<char> x12File{'\n', '\r', '~', '*', '^', ':'};
    static const std::vector<char> hl7File{'\n', '\r', '|', '~', '^', '&'};
    switch (standard) {
    case X12: return x12;
    case HL7: return hl7;
    case X12_FILE: return x12File;
    case HL7_FILE: return hl7File;
    default: return orders;
    }
}

void memchrSplit(benchmark::State& state, Standard standard)
{
    const std::string& s = message(static_cast<size_t>(state.range(0)), standard);
    const std::vector<char>& separators = separatorsOf(standard);
    const char* const begin = s.data();
    const char* const end = begin + s.size();
    long long fields = 0;
    for (auto _ : state) {
        const char* p = begin;
        while (p < end) {
            // The nearest of the separators: each later search stops where
            // the nearest so far was found.
            const char* stop = static_cast<const char*>(std::memchr(p, separators[0], static_cast<size_t>(end - p)));
            if (!stop) stop = end;
            for (size_t i = 1; i < separators.size(); ++i)
                if (const char* q =
                        static_cast<const char*>(std::memchr(p, separators[i], static_cast<size_t>(stop - p))))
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

void MemchrSplit(benchmark::State& state) { memchrSplit(state, ORDERS); }
void X12MemchrSplit(benchmark::State& state) { memchrSplit(state, X12); }
void HL7MemchrSplit(benchmark::State& state) { memchrSplit(state, HL7); }
void X12FileMemchrSplit(benchmark::State& state) { memchrSplit(state, X12_FILE); }
void HL7FileMemchrSplit(benchmark::State& state) { memchrSplit(state, HL7_FILE); }

// Parses the message of the standard with the message set given.
void parseWith(benchmark::State& state, const DictBuilder& builder, int32_t messageIndex, Standard standard)
{
    VornLog::iEffectiveLogFilter = 0;
    static const unsigned short lumo[] = {'L', 'u', 'm', 'o', 0};
    BitstreamWorkerFactory* factory = nullptr;
    if (GetFactory(lumo, &factory) != 0) {
        state.SkipWithError("no Lumo factory");
        return;
    }
    std::unique_ptr<DictionaryInfo, DescriptorReleaser> descriptor(factory->createDescriptor());
    builder.loadInto(*descriptor);
    static const VornNamedLogSource owner(convertString(L"bench"), convertString(L"bench"), convertString(L"bench"));
    std::unique_ptr<BitstreamWorker, WorkerReleaser> worker(factory->createBitstreamWorker(&owner));
    worker->setWireFormatDescriptor(descriptor.get());
    const std::string& s = message(static_cast<size_t>(state.range(0)), standard);
    ByteInputBuffer input(s);
    vornbench::CountingHandler sink;
    for (auto _ : state) {
        worker->initializeParse(1, nullptr, messageIndex);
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

void parseWith(benchmark::State& state, const StandardSet& set, Standard standard)
{
    parseWith(state, set.builder, set.message, standard);
}
void X12Parse(benchmark::State& state) { parseWith(state, X12PurchaseOrder(), X12); }
void X12GenericParse(benchmark::State& state) { parseWith(state, X12Generic(), X12); }
void HL7Parse(benchmark::State& state) { parseWith(state, Hl7Admission(), HL7); }
void HL7GenericParse(benchmark::State& state) { parseWith(state, Hl7Generic(), HL7); }
void X12FileGenericParse(benchmark::State& state) { parseWith(state, X12Generic(L"<CR><LF>"), X12_FILE); }
void HL7FileGenericParse(benchmark::State& state) { parseWith(state, Hl7Generic(L"<CR><LF>"), HL7_FILE); }

// The tree of a message of the standard, built once by a parse with the
// message set given; then only writes are timed, each giving the message
// back less lostAtEnd bytes.
void writeWith(benchmark::State& state, const DictBuilder& builder, int32_t messageIndex, Standard standard,
               int32_t lostAtEnd)
{
    VornLog::iEffectiveLogFilter = 0;
    static const unsigned short lumo[] = {'L', 'u', 'm', 'o', 0};
    BitstreamWorkerFactory* factory = nullptr;
    if (GetFactory(lumo, &factory) != 0) {
        state.SkipWithError("no Lumo factory");
        return;
    }
    std::unique_ptr<DictionaryInfo, DescriptorReleaser> descriptor(factory->createDescriptor());
    builder.loadInto(*descriptor);
    StdDictionaryInfo names;
    builder.loadInto(names);
    names.populateMaps();
    static const VornNamedLogSource owner(convertString(L"bench"), convertString(L"bench"), convertString(L"bench"));
    std::unique_ptr<BitstreamWorker, WorkerReleaser> worker(factory->createBitstreamWorker(&owner));
    worker->setWireFormatDescriptor(descriptor.get());
    const std::string& s = message(static_cast<size_t>(state.range(0)), standard);
    ByteInputBuffer input(s);
    TreeBuildingHandler sink(&names);
    sink.setWorker(worker.get());
    worker->initializeParse(1, nullptr, messageIndex);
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
        if (out.getLength() + lostAtEnd != static_cast<int32_t>(s.size())) {
            state.SkipWithError("the tree was not written back");
            break;
        }
        benchmark::DoNotOptimize(out.bytes().data());
        bytes += out.getLength();
    }
    state.SetBytesProcessed(bytes);
}

// The generic sets give a file back whole.
void X12FileGenericWrite(benchmark::State& state)
{
    const X12Generic set(L"<CR><LF>");
    writeWith(state, set.builder, set.message, X12_FILE, 0);
}
void HL7FileGenericWrite(benchmark::State& state)
{
    const Hl7Generic set(L"<CR><LF>");
    writeWith(state, set.builder, set.message, HL7_FILE, 0);
}

void LumoParse(benchmark::State& state)
{
    const OrdersDictionary orders;
    parseWith(state, orders.builder, orders.orders, ORDERS);
}

// The bytes written are the message less its last "'" (a write holds a
// delimiter back until more follows).
void LumoWrite(benchmark::State& state)
{
    const OrdersDictionary orders;
    writeWith(state, orders.builder, orders.orders, ORDERS, 1);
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
BENCHMARK(X12MemchrSplit)->Apply(sizes);
BENCHMARK(X12Parse)->Apply(sizes);
BENCHMARK(X12GenericParse)->Apply(sizes);
BENCHMARK(HL7MemchrSplit)->Apply(sizes);
BENCHMARK(HL7Parse)->Apply(sizes);
BENCHMARK(HL7GenericParse)->Apply(sizes);
BENCHMARK(X12FileMemchrSplit)->Apply(sizes);
BENCHMARK(X12FileGenericParse)->Apply(sizes);
BENCHMARK(X12FileGenericWrite)->Apply(sizes);
BENCHMARK(HL7FileMemchrSplit)->Apply(sizes);
BENCHMARK(HL7FileGenericParse)->Apply(sizes);
BENCHMARK(HL7FileGenericWrite)->Apply(sizes);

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

    struct Row {
        const char* parse;
        const char* split;
        Standard standard;
    } rows[] = {{"X12Parse", "X12MemchrSplit", X12},
                {"X12GenericParse", "X12MemchrSplit", X12},
                {"HL7Parse", "HL7MemchrSplit", HL7},
                {"HL7GenericParse", "HL7MemchrSplit", HL7},
                {"X12FileGenericParse", "X12FileMemchrSplit", X12_FILE},
                {"X12FileGenericWrite", "X12FileMemchrSplit", X12_FILE},
                {"HL7FileGenericParse", "HL7FileMemchrSplit", HL7_FILE},
                {"HL7FileGenericWrite", "HL7FileMemchrSplit", HL7_FILE}};
    std::printf("\n%-20s %-10s %12s %12s %10s %12s\n", "parse or write", "size", "MB/s", "memchr MB/s", "memchr/x",
                "ns/B");
    for (const Row& row : rows) {
        for (int64_t size : kSizes) {
            const std::string arg = "/" + std::to_string(size);
            auto parse = gBytesPerSecond.find(row.parse + arg);
            auto split = gBytesPerSecond.find(row.split + arg);
            if (parse == gBytesPerSecond.end() || split == gBytesPerSecond.end() || parse->second <= 0) continue;
            std::printf("%-20s %-10lld %12.1f %12.1f %10.1f %12.2f\n", row.parse,
                        static_cast<long long>(message(static_cast<size_t>(size), row.standard).size()),
                        parse->second / 1e6, split->second / 1e6, split->second / parse->second, 1e9 / parse->second);
        }
    }
    return 0;
}
