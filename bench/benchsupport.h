// What every benchmark shares: heap allocations counted at the malloc level,
// conversions per second, and pairs of "ours" and a plain C++ "baseline" on
// the same inputs, whose time ratio is printed in a table after the run.
//
// A benchmark file <name>_bench.cpp defines vornbench::registerBenchmarks()
// and registers its cases there (with pair(), or with Google Benchmark's own
// RegisterBenchmark); main() is benchsupport.cpp's. Linking this support into
// an executable replaces malloc for the whole process (see benchsupport.cpp).
#ifndef VORN_BENCHSUPPORT_H
#define VORN_BENCHSUPPORT_H

#include <benchmark/benchmark.h>

#include <string>
#include <utility>

namespace vornbench {

// Calls of malloc, calloc, realloc and the aligned allocators in this process
// so far, from any library (operator new, ICU, cpMalloc all end there).
unsigned long long allocations();

// After a timed loop: "allocs/conv" is the allocations since before divided
// by the iterations, and every iteration counts as one conversion
// (items_per_second, shown as conversions per second).
void finish(benchmark::State& state, unsigned long long before);

// Registers ours as "<name>/ours" and baseline as "<name>/baseline". The
// closing table puts the two side by side with ours / baseline (CPU time per
// iteration). Both take a benchmark::State&.
template <class Ours, class Baseline>
void pair(const std::string& name, Ours&& ours, Baseline&& baseline)
{
    benchmark::RegisterBenchmark((name + "/ours").c_str(), std::forward<Ours>(ours));
    benchmark::RegisterBenchmark((name + "/baseline").c_str(), std::forward<Baseline>(baseline));
}

// Defined by each benchmark file; called once before the run.
void registerBenchmarks();

}  // namespace vornbench

#endif
