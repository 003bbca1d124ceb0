// main() of every benchmark, the malloc-level allocation counter and the
// reporter that closes the run with the ours / baseline table.
#include "benchsupport.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <ostream>
#include <vector>

// ---------------------------------------------------------------------------
// Allocation counter. The executable defines malloc and its companions, so
// every library of the process (the C++ runtime, ICU, ours) calls these; each
// counts and hands over to the C library's own allocator, whose free then
// matches whatever was allocated by any of them.

namespace {
// Counts the process's heap allocations, runs the registered benchmarks and prints the closing
// table. The replaced allocation functions increment this counter, which allocations() reads. A
// timed loop takes a reading before it starts and gives it to finish(), which stores the
// difference per iteration as the counter "allocs/conv". PairReporter collects that counter and
// the CPU time of each run by case name, and prints the pairs once all runs are over. The
// increments are relaxed because the total is a bare number that orders no other memory.
std::atomic<unsigned long long> gAllocations{0};
inline void counted() { gAllocations.fetch_add(1, std::memory_order_relaxed); }
}  // namespace

// The C library declares them noexcept; the definitions say the same.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);

void* malloc(size_t size) noexcept
{
    counted();
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) noexcept
{
    counted();
    return __libc_calloc(count, size);
}

void* realloc(void* block, size_t size) noexcept
{
    counted();
    return __libc_realloc(block, size);
}

// Not counted: the figure is about allocations made, so freeing leaves it alone.
void free(void* block) noexcept { __libc_free(block); }

void* memalign(size_t alignment, size_t size) noexcept
{
    counted();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) noexcept
{
    counted();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) noexcept
{
    // A power of two has one bit set, so alignment & (alignment - 1) is 0 for 16 and 8 for 24.
    // Zero would pass that test but fails the size test before it. A refused request is not
    // counted, and errors are returned as codes with *out left untouched.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return 22;  // EINVAL
    counted();
    void* block = __libc_memalign(alignment, size);
    if (!block) return 12;  // ENOMEM
    *out = block;
    return 0;
}
}

namespace vornbench {

unsigned long long allocations() { return gAllocations.load(std::memory_order_relaxed); }

double minimum(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }

// The allocation reading comes first, so that what the library allocates for the counters below
// stays out of it. 512 allocations over 256 iterations give 2 per conversion.
void finish(benchmark::State& state, unsigned long long before)
{
    unsigned long long used = allocations() - before;
    state.SetItemsProcessed(state.iterations());
    state.counters["allocs/conv"] =
        benchmark::Counter(static_cast<double>(used) / static_cast<double>(state.iterations()));
}

}  // namespace vornbench

// ---------------------------------------------------------------------------
// The console report, then the table of pairs.

namespace {

class PairReporter : public benchmark::ConsoleReporter {
public:
    PairReporter() : ConsoleReporter(OO_Tabular) {}

    // Prints the usual lines, then files each run under its case name with the side cut out, so
    // "x/ours" and "x/baseline" meet in one entry "x". A name with neither suffix, from single(),
    // lands on the "ours" side.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            // With repetitions the minimum stands for the case.
            bool aggregate = run.run_type == Run::RT_Aggregate;
            if (aggregate && run.aggregate_name != "min") continue;
            std::string name = run.run_name.str();
            std::string side = "ours";
            for (const char* s : {"/ours", "/baseline"}) {
                size_t at = name.find(s);
                if (at != std::string::npos) {
                    side = s + 1;
                    name.erase(at, std::string(s).size());
                    break;
                }
            }
            // Registration order, also when the runs were interleaved.
            Case& c = cases_[name];
            // The lowest family index of the two sides is kept; -1 means none has been seen yet.
            if (c.order < 0 || run.family_index < c.order) c.order = run.family_index;
            Side& sd = side == "ours" ? c.ours : c.baseline;
            // Once the minimum is stored, a single repetition must not overwrite it.
            if (sd.fromAggregate && !aggregate) continue;
            // The multiplier is the number of units in a second, so the division gives seconds:
            // 2.5 microseconds / 1e6 * 1e9 is 2500 ns.
            sd.ns = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
            sd.fromAggregate = aggregate;
            auto a = run.counters.find("allocs/conv");
            sd.allocs = a == run.counters.end() ? -1 : a->second.value;
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::vector<std::pair<int64_t, const std::pair<const std::string, Case>*>> order;
        // The map iterates by name, so pointers to its entries are sorted by registration order
        // instead. The map no longer changes here, which keeps them valid.
        for (const auto& c : cases_) order.push_back({c.second.order, &c});
        std::sort(order.begin(), order.end());
        std::ostream& out = GetOutputStream();
        char line[256];
        std::snprintf(line, sizeof line, "\n%-52s %10s %12s %8s %12s\n", "conversion", "ours ns", "baseline ns",
                      "ratio", "allocs/conv");
        out << line;
        for (const auto& e : order) {
            const Case& c = e.second->second;
            // The dashes remain where a case has no baseline or no allocation counter.
            char ratio[16] = "-", base[16] = "-", allocs[16] = "-";
            if (c.baseline.ns > 0) {
                std::snprintf(ratio, sizeof ratio, "%.2fx", c.ours.ns / c.baseline.ns);
                std::snprintf(base, sizeof base, "%.2f", c.baseline.ns);
            }
            if (c.ours.allocs >= 0) std::snprintf(allocs, sizeof allocs, "%.3g", c.ours.allocs);
            std::snprintf(line, sizeof line, "%-52s %10.2f %12s %8s %12s\n", e.second->first.c_str(), c.ours.ns, base,
                          ratio, allocs);
            out << line;
        }
        out.flush();
    }

private:
    struct Side {
        double ns = 0;
        double allocs = -1;
        bool fromAggregate = false;
    };
    struct Case {
        int64_t order = -1;
        Side ours, baseline;
    };
    std::map<std::string, Case> cases_;
};

}  // namespace

int main(int argc, char** argv)
{
    // Initialize() takes its own flags out of argv, so whatever is left is unrecognized and ends
    // the run before registerBenchmarks() does its set-up work.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    vornbench::registerBenchmarks();
    PairReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
