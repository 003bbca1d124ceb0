// Delimited fields per second through the Lumo scanner, next to a plain
// memchr split of the same bytes in the same run.
//
// The data is a few megabytes of generated EDIFACT-like text: fields of 0 to
// 16 letters and digits separated by "+" (level 1 delimiter), ":" (level 2
// delimiter) and "'" (level 1 terminator). The scanner reads every field as
// the parse engine does (text up to the next markup, with the escape
// character "?" in force) in UTF-8, single-byte EBCDIC and UTF-16. The
// baseline finds the same separators with memchr and keeps each field as a
// pointer and a length: it decodes and copies nothing, so it is the ceiling.
// After the run the throughput of each scanner case is printed as a ratio to
// the baseline's.
#include "benchbuffers.h"
#include "cpunicodeconverter.h"
#include "markupstring.h"
#include "nxdhexmnemonicconverter.h"
#include "nxdscanner.h"
#include "nxdterminatingmarkupmatcher.h"
#include "textbufferreader.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

const size_t kTextBytes = 4 << 20;


// The generated text, the same in every run.
const std::string& text()
{
    static const std::string generated = [] {
        static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        std::mt19937 random(20240229);
        std::string s;
        s.reserve(kTextBytes + 64);
        while (s.size() < kTextBytes) {
            const int length = static_cast<int>(random() % 17);
            for (int i = 0; i < length; ++i) s += alphabet[random() % 36];
            const unsigned pick = random() % 10;
            s += pick < 6 ? '+' : pick < 9 ? ':' : '\'';
        }
        return s;
    }();
    return generated;
}

VornWstring units(const char* s)
{
    VornWstring out;
    for (; *s; ++s) {
        const unsigned short u = static_cast<unsigned char>(*s);
        out.appendInternal(&u, 1, 0);
    }
    return out;
}

std::map<std::string, double> gBytesPerSecond;

void MemchrSplit(benchmark::State& state)
{
    const std::string& s = text();
    const char* const begin = s.data();
    const char* const end = begin + s.size();
    long long fields = 0;
    for (auto _ : state) {
        const char* p = begin;
        while (p < end) {
            // The nearest of the three separators: each later search stops
            // where the nearest so far was found.
            const char* stop = static_cast<const char*>(std::memchr(p, '+', static_cast<size_t>(end - p)));
            if (!stop) stop = end;
            for (char separator : {':', '\''})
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
BENCHMARK(MemchrSplit)->Unit(benchmark::kMillisecond);

void ScannerDelimited(benchmark::State& state, int32_t ccsid)
{
    CPUnicodeConverter codePage(ccsid, CPUnicodeConverter::BIG_ENDIAN_ORDER);
    const std::string& s = text();
    VornWstring wide = units(s.c_str());
    std::vector<unsigned char> bytes(wide.length() * static_cast<size_t>(codePage.getMaxBytesPerChar()));
    const int32_t n = codePage.fromUnicodeToLocal(reinterpret_cast<char*>(bytes.data()),
                                                  static_cast<int32_t>(bytes.size()), wide.c_str(),
                                                  static_cast<int32_t>(wide.length()));
    bytes.resize(static_cast<size_t>(n));
    vornbench::BytesInput input(bytes);
    SpawnableTextBufferReader reader(&input, ccsid, CPUnicodeConverter::BIG_ENDIAN_ORDER, &codePage);
    NXDHexMnemonicConverter hex(nullptr, &codePage);
    NXDTerminatingMarkupMatcher matcher(nullptr, &reader, &hex);
    NXDScanner scanner(nullptr, &reader, &matcher, &hex);
    matcher.setEscapeCharacter(MarkupString(units("?"), 0, -1));
    matcher.setCurrentLevel(1);
    matcher.addTerminatingMarkup(MarkupString(units("'"), 0, -1), GROUP_TERMINATOR);
    matcher.addTerminatingMarkup(MarkupString(units("+"), 0, -1), DELIMITER);
    matcher.setCurrentLevel(2);
    matcher.addTerminatingMarkup(MarkupString(units(":"), 0, -1), DELIMITER);

    long long fields = 0;
    markup field;
    for (auto _ : state) {
        reader.iOffset = 0;
        do {
            scanner.extractDelimitedData(field);
            benchmark::DoNotOptimize(field.text.c_str());
            ++fields;
        } while (field.meaning != END_OF_BITSTREAM);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * input.getLength());
    state.counters["fields"] = benchmark::Counter(static_cast<double>(fields) / static_cast<double>(state.iterations()));
}
BENCHMARK_CAPTURE(ScannerDelimited, utf8, 1208)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ScannerDelimited, ebcdic500, 500)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ScannerDelimited, utf16, 1200)->Unit(benchmark::kMillisecond);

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

    auto baseline = gBytesPerSecond.find("MemchrSplit");
    if (baseline == gBytesPerSecond.end() || baseline->second <= 0) return 0;
    std::printf("\n%-28s %10s %8s\n", "benchmark", "MB/s", "memchr/x");
    for (const auto& entry : gBytesPerSecond)
        std::printf("%-28s %10.1f %8.1f\n", entry.first.c_str(), entry.second / 1e6,
                    entry.second > 0 ? baseline->second / entry.second : 0.0);
    return 0;
}
