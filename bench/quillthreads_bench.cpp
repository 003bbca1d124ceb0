// Do Quill workers on different threads wait on each other? The shipped
// CUSTOMERS file (samples/quill/customers.dat: packed and zoned dates among
// binary, packed, zoned, float and text fields), repeated to one larger
// message, is parsed again and again by one worker on one thread, then by
// one worker on each of N threads at once. Each thread reports the parses it
// did, its own CPU time and the voluntary context switches it made (waits
// on a lock or for the kernel); the summary gives, per thread, the work per
// CPU-second as a share of the single thread's. Workers that never wait on
// each other keep that share near 1 and make no voluntary switch per parse.
//
//   quillthreads_bench [--threads N] [--parses P] [--copies C] [--rounds R]
//
// Defaults: 4 threads, 1000 parses per thread, 100 copies of the file (27.6
// KB, 300 customer records, 400 dates), 3 rounds. Each thread has its own
// worker and its own copy of the descriptor, as separate message flows of a
// host do. A round runs the single thread, then the N threads, and its
// share is its slowest thread against its own single thread; on a shared
// machine the load of others changes from round to round, so the summary
// is the median round's, with the range. Voluntary switches are counted
// over all rounds.
#include "benchbuffers.h"
#include "countinghandler.h"
#include "customersdictionary.h"
#include "quilldictionaryinfo.h"
#include "quillworker.h"
#include "vornlog.h"

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

const VornNamedLogSource& owner()
{
    static const VornNamedLogSource o(convertString(L"bench"), convertString(L"bench"), convertString(L"bench"));
    return o;
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double wallSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

long voluntarySwitches()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_nvcsw;
}

struct ThreadResult {
    int parses = 0;
    double cpu = 0;
    double wall = 0;
    long switches = 0;
    int64_t events = 0;
};

// One flow: a descriptor and a worker of its own, parses timed after all
// flows are ready.
void flow(const std::vector<unsigned char>& data, int parses, std::atomic<int>& ready, int flows,
          ThreadResult& out)
{
    CustomersDictionary customers;
    QuillDictionaryInfo descriptor;
    customers.builder.loadInto(descriptor);
    const int32_t messageId = customers.builder.messageId(customers.file);
    QuillWorker* worker = new QuillWorker(&owner());
    worker->setWireFormatDescriptor(&descriptor);
    vornbench::CountingHandler handler;
    vornbench::BytesInput input(data);
    // One parse before the clock starts: what is made once per worker is
    // not what this measures.
    worker->initializeParse(messageId, nullptr, -1);
    worker->setFIHandler(&handler);
    worker->parse(&input, nullptr, 0, -1);
    ++ready;
    while (ready.load() < flows) std::this_thread::yield();
    handler.events = 0;
    const long switches = voluntarySwitches();
    const double cpu = threadCpuSeconds();
    const double wall = wallSeconds();
    for (int i = 0; i < parses; ++i) {
        worker->initializeParse(messageId, nullptr, -1);
        worker->setFIHandler(&handler);
        worker->parse(&input, nullptr, 0, -1);
    }
    out.wall = wallSeconds() - wall;
    out.cpu = threadCpuSeconds() - cpu;
    out.switches = voluntarySwitches() - switches;
    out.parses = parses;
    out.events = handler.events;
    worker->release(true);
}

std::vector<ThreadResult> run(const std::vector<unsigned char>& data, int threads, int parses)
{
    std::vector<ThreadResult> results(static_cast<size_t>(threads));
    std::atomic<int> ready{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back(flow, std::cref(data), parses, std::ref(ready), threads, std::ref(results[static_cast<size_t>(t)]));
    for (std::thread& t : pool) t.join();
    return results;
}

}  // namespace

int main(int argc, char** argv)
{
    int threads = 4, parses = 1000, copies = 100, rounds = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--threads")) threads = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--parses")) parses = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--copies")) copies = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--rounds")) rounds = std::atoi(argv[i + 1]);
    }
    if (threads < 1 || parses < 1 || copies < 1 || rounds < 1) {
        std::fprintf(stderr, "usage: quillthreads_bench [--threads N] [--parses P] [--copies C] [--rounds R]\n");
        return 2;
    }
    std::ifstream file(CUSTOMERS_DAT, std::ios::binary);
    const std::vector<unsigned char> one((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (one.empty()) {
        std::fprintf(stderr, "quillthreads_bench: cannot read %s\n", CUSTOMERS_DAT);
        return 1;
    }
    std::vector<unsigned char> data;
    for (int i = 0; i < copies; ++i) data.insert(data.end(), one.begin(), one.end());
    const double mb = static_cast<double>(data.size()) / 1e6;
    std::printf("customers.dat x %d (%zu bytes), %d parses per thread, %d rounds\n", copies, data.size(), parses,
                rounds);

    // Each round's share is its slowest thread against the single thread of
    // the same round, which ran just before it under much the same load.
    struct Round {
        ThreadResult single;
        std::vector<ThreadResult> many;
        double share;
    };
    std::vector<Round> all;
    long singleSwitches = 0, manySwitches = 0;
    for (int r = 0; r < rounds; ++r) {
        Round round{run(data, 1, parses).front(), run(data, threads, parses), 0};
        const double rate = round.single.parses / round.single.cpu;
        double slowest = 1e300;
        for (const ThreadResult& t : round.many) {
            slowest = std::min(slowest, t.parses / t.cpu);
            manySwitches += t.switches;
        }
        singleSwitches += round.single.switches;
        round.share = slowest / rate;
        std::printf("round %d: 1 thread %.1f parses per CPU-second; %d threads: slowest %.1f, share %.2f\n", r + 1,
                    rate, threads, slowest, round.share);
        all.push_back(std::move(round));
    }
    std::sort(all.begin(), all.end(), [](const Round& a, const Round& b) { return a.share < b.share; });
    const Round& median = all[all.size() / 2];
    const double singleRate = median.single.parses / median.single.cpu;
    std::printf("median round:\n");
    std::printf("1 thread : %8.1f parses per CPU-second, %7.2f MB/s, %lld events per parse\n", singleRate,
                singleRate * mb, static_cast<long long>(median.single.events / median.single.parses));
    double wall = 0;
    for (size_t t = 0; t < median.many.size(); ++t) {
        const ThreadResult& r = median.many[t];
        const double rate = r.parses / r.cpu;
        wall = std::max(wall, r.wall);
        std::printf("thread %zu of %d: %8.1f parses per CPU-second (%.2f of one thread), CPU %.0f%% of its wall time\n",
                    t + 1, threads, rate, rate / singleRate, 100.0 * r.cpu / r.wall);
    }
    std::printf("%d threads: slowest thread's share of one thread's work per CPU-second %.2f (median of %d rounds, "
                "%.2f to %.2f), %.2f parses per wall-second in all\n",
                threads, median.share, rounds, all.front().share, all.back().share,
                static_cast<double>(parses) * threads / wall);
    std::printf("voluntary context switches per parse over all rounds: 1 thread %.3f, %d threads %.3f\n",
                static_cast<double>(singleSwitches) / (static_cast<double>(parses) * rounds), threads,
                static_cast<double>(manySwitches) / (static_cast<double>(parses) * threads * rounds));
    return 0;
}
