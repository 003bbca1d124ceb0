// What every benchmark shares: heap allocations counted at the malloc level,
// conversions per second, and pairs of "ours" and a plain C++ "baseline" on
// the same inputs, whose time ratio is printed in a table after the run.
//
// A benchmark file <name>_bench.cpp defines vornbench::registerBenchmarks()
// and registers its cases there with pair() or single(); main() is
// benchsupport.cpp's. Run with --benchmark_repetitions=5 (or more) on a busy
// machine: the table then shows the fastest repetition of each side. Linking this support into
// an executable replaces malloc for the whole process (see benchsupport.cpp).
#ifndef VORN_BENCHSUPPORT_H
#define VORN_BENCHSUPPORT_H

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace vornbench {

// Calls of malloc, calloc, realloc and the aligned allocators in this process
// so far, from any library (operator new, ICU, cpMalloc all end there).
unsigned long long allocations();

// After a timed loop: "allocs/conv" is the allocations since before divided
// by the iterations, and every iteration counts as one conversion
// (items_per_second, shown as conversions per second).
void finish(benchmark::State& state, unsigned long long before);

// The fastest of the repetitions: on a shared machine other work only ever
// adds time, so the minimum is the steadiest figure of a case.
double minimum(const std::vector<double>& v);

// Registers a case; with --benchmark_repetitions=N it also reports the
// minimum, which the closing table then uses.
template <class Fn>
benchmark::internal::Benchmark* single(const std::string& name, Fn&& fn)
{
    return benchmark::RegisterBenchmark(name.c_str(), std::forward<Fn>(fn))->ComputeStatistics("min", minimum);
}

// Registers ours as "<name>/ours" and baseline as "<name>/baseline". The
// closing table puts the two side by side with ours / baseline (CPU time per
// iteration). Both take a benchmark::State&.
template <class Ours, class Baseline>
void pair(const std::string& name, Ours&& ours, Baseline&& baseline)
{
    single(name + "/ours", std::forward<Ours>(ours));
    single(name + "/baseline", std::forward<Baseline>(baseline));
}

// The file sizes the whole-message parse and write benchmarks run at: a
// small message with its set-up, and two that show whether the cost grows
// linearly.
struct FileSize {
    const char* name;
    size_t bytes;
};
constexpr FileSize kFileSizes[] = {{"1KB", 1 << 10}, {"100KB", 100 << 10}, {"10MB", 10 << 20}};

// Defined by each benchmark file; called once before the run.
void registerBenchmarks();

}  // namespace vornbench

#endif
