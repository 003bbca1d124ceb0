// Conversions per second of the data converter on the per-field path, with
// the heap allocations each conversion makes (allocs/conv).
#include "datacnv.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

static std::atomic<long long> gAllocations{0};

void* operator new(std::size_t n)
{
    ++gAllocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// The blocks come from malloc above, so free is their match.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

VornWstring units(const char* text)
{
    VornWstring s;
    for (const char* p = text; *p; ++p) {
        unsigned short u = static_cast<unsigned char>(*p);
        s.appendInternal(&u, 1, 0);
    }
    return s;
}

void finish(benchmark::State& state, long long before)
{
    state.SetItemsProcessed(state.iterations());
    state.counters["allocs/conv"] =
        benchmark::Counter(static_cast<double>(gAllocations - before) / static_cast<double>(state.iterations()));
}

void IntegerTextToInt64(benchmark::State& state)
{
    DataCnv cnv;
    VornWstring text = units("  -1234567890");
    long long before = gAllocations;
    for (auto _ : state)
        benchmark::DoNotOptimize(cnv.StrToInt64(text.c_str(), static_cast<int32_t>(text.length()), SIGN_LEADING,
                                                DataCnv::US_MINUS, DataCnv::US_PLUS, TRIM_LEADING, JUST_RIGHT, ' ', true));
    finish(state, before);
}
BENCHMARK(IntegerTextToInt64);

void Int64ToFixedText(benchmark::State& state)
{
    DataCnv cnv;
    unsigned short out[16];
    long long before = gAllocations;
    for (auto _ : state) {
        int32_t n = 12;
        benchmark::DoNotOptimize(cnv.StrFromInt64(-1234567890, out, n, SIGN_LEADING, DataCnv::US_MINUS,
                                                  DataCnv::US_PLUS, true, JUST_RIGHT, '0', true));
    }
    finish(state, before);
}
BENCHMARK(Int64ToFixedText);

void PackedToDecimal(benchmark::State& state)
{
    DataCnv cnv;
    const unsigned char packed[] = {0x01, 0x23, 0x45, 0x67, 0x89, 0x1C};
    long long before = gAllocations;
    for (auto _ : state) {
        PWFData v = cnv.PckdDecToDec(packed, 6, ENDIAN_BIG, 2, SIGN_SIGNED);
        benchmark::DoNotOptimize(v);
    }
    finish(state, before);
}
BENCHMARK(PackedToDecimal);

void DecimalToPacked(benchmark::State& state)
{
    DataCnv cnv;
    VornWstring text = units("-12345678.91");
    unsigned char out[6];
    long long before = gAllocations;
    for (auto _ : state) {
        cnv.PckdDecFromDec(text.c_str(), out, 6, ENDIAN_BIG, 2, SIGN_SIGNED);
        benchmark::DoNotOptimize(out);
    }
    finish(state, before);
}
BENCHMARK(DecimalToPacked);

void BinaryIntegerAndFloat(benchmark::State& state)
{
    DataCnv cnv;
    unsigned char buf[8];
    long long before = gAllocations;
    for (auto _ : state) {
        cnv.IntFromInt64(-123456789, buf, 8, SIGN_SIGNED);
        benchmark::DoNotOptimize(cnv.IntToInt64(buf, 8, SIGN_SIGNED));
        cnv.FltFromDbl(3.25, buf, 8);
        benchmark::DoNotOptimize(cnv.FltToDbl(buf, 8));
    }
    finish(state, before);
}
BENCHMARK(BinaryIntegerAndFloat);

void IsoDateTimeText(benchmark::State& state)
{
    DataCnv cnv;
    VornWstring text = units("2024-02-29T23:59:59.123+05:30");
    long long before = gAllocations;
    for (auto _ : state)
        benchmark::DoNotOptimize(cnv.StrToDateTime(text.c_str(), nullptr, static_cast<int32_t>(text.length())));
    finish(state, before);
}
BENCHMARK(IsoDateTimeText);

void PatternDateTimeText(benchmark::State& state)
{
    DataCnv cnv;
    VornWstring text = units("29/02/24 23:59:59");
    VornWstring pattern = units("dd/MM/yy HH:mm:ss");
    long long before = gAllocations;
    for (auto _ : state)
        benchmark::DoNotOptimize(cnv.StrToDateTime(text.c_str(), pattern.c_str(), static_cast<int32_t>(text.length())));
    finish(state, before);
}
BENCHMARK(PatternDateTimeText);

void DateTimeToPatternText(benchmark::State& state)
{
    DataCnv cnv;
    VornWstring pattern = units("yyyy-MM-dd HH:mm:ss");
    PWFDateTime v = cnv.StrToDateTime(units("2024-02-29T23:59:59").c_str(), nullptr, -1);
    long long before = gAllocations;
    for (auto _ : state) {
        PWFData text = cnv.StrFromDateTime(v, pattern.c_str(), nullptr);
        benchmark::DoNotOptimize(text);
    }
    finish(state, before);
}
BENCHMARK(DateTimeToPatternText);

}  // namespace

BENCHMARK_MAIN();
