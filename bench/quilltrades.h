// The records both Quill benchmarks read and write: a fixed 32-byte layout,
// big-endian as a mainframe writes them,
//   Id u32 | Account i64 | Quantity i32 | Price IEEE f64 | Symbol char[6] | Flags u16
// described by one Quill message whose records repeat to the end of the
// bitstream, and files of them generated the same way in every run.
#ifndef VORN_QUILLTRADES_H
#define VORN_QUILLTRADES_H

#include "datacnv.h"
#include "quilldictbuilder.h"
#include "quilldictionaryinfo.h"
#include "vornlog.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace {

constexpr size_t kRecordBytes = 32;

struct Trades {
    QuillDictBuilder builder;
    QuillDictBuilder::Message& message;
    QuillDictionaryInfo descriptor;
    int32_t messageId;
    Trades() : message(builder.message(L"Trades"))
    {
        builder.endian(L'B').floatFormat(L'I').codePage(1208);
        const int32_t trade = message.add(QuillField::structure(L"Trade").repeatToEnd());
        message.add(trade, QuillField::binary(L"Id", 4));
        message.add(trade, QuillField::binary(L"Account", 8).sign(SIGN_SIGNED));
        message.add(trade, QuillField::binary(L"Quantity", 4).sign(SIGN_SIGNED));
        message.add(trade, QuillField::floating(L"Price", 8));
        message.add(trade, QuillField::fixedString(L"Symbol", 6));
        message.add(trade, QuillField::binary(L"Flags", 2));
        builder.loadInto(descriptor);
        messageId = builder.messageId(message);
    }
};

Trades& trades()
{
    static Trades* t = new Trades;
    return *t;
}

void putBigEndian(unsigned char* out, uint64_t value, size_t bytes)
{
    for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<unsigned char>(value >> (8 * (bytes - 1 - i)));
}

// Whole records of generated trades, about bytes long; the same every run.
const std::vector<unsigned char>& records(size_t bytes)
{
    static std::map<size_t, std::vector<unsigned char>> made;
    std::vector<unsigned char>& data = made[bytes];
    if (!data.empty()) return data;
    static const char symbols[][7] = {"WIDGT ", "ACME  ", "GLOBEX", "INITEC", "UMBRL ", "HOOLI "};
    std::mt19937_64 random(20240229);
    const size_t count = bytes / kRecordBytes;
    data.resize(count * kRecordBytes);
    for (size_t r = 0; r < count; ++r) {
        unsigned char* p = data.data() + r * kRecordBytes;
        putBigEndian(p, r + 1, 4);
        putBigEndian(p + 4, random() % 100000000000ULL, 8);
        putBigEndian(p + 12, static_cast<uint32_t>(static_cast<int32_t>(random() % 20001) - 10000), 4);
        double price = static_cast<double>(random() % 1000000) / 100.0;
        uint64_t bits;
        std::memcpy(&bits, &price, 8);
        putBigEndian(p + 16, bits, 8);
        std::memcpy(p + 24, symbols[random() % 6], 6);
        putBigEndian(p + 30, random() % 65536, 2);
    }
    return data;
}

const VornNamedLogSource& owner()
{
    static const VornNamedLogSource o(convertString(L"bench"), convertString(L"bench"), convertString(L"bench"));
    return o;
}

// Bytes per second and time per record of a file of data.size() bytes.
void perFile(benchmark::State& state, const std::vector<unsigned char>& data)
{
    const double count = static_cast<double>(data.size() / kRecordBytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
    state.counters["records"] = count;
    state.counters["s/record"] =
        benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One record as plain C++ holds it, and its decode with memcpy and byte
// swaps: the baselines' side of both benchmarks.
struct Trade {
    uint32_t id;
    int64_t account;
    int32_t quantity;
    double price;
    char symbol[7];
    uint16_t flags;
};

inline void decodeTrade(const unsigned char* p, Trade& t)
{
    uint32_t u32;
    uint64_t u64;
    uint16_t u16;
    std::memcpy(&u32, p, 4);
    t.id = __builtin_bswap32(u32);
    std::memcpy(&u64, p + 4, 8);
    t.account = static_cast<int64_t>(__builtin_bswap64(u64));
    std::memcpy(&u32, p + 12, 4);
    t.quantity = static_cast<int32_t>(__builtin_bswap32(u32));
    std::memcpy(&u64, p + 16, 8);
    u64 = __builtin_bswap64(u64);
    std::memcpy(&t.price, &u64, 8);
    std::memcpy(t.symbol, p + 24, 6);
    t.symbol[6] = 0;
    std::memcpy(&u16, p + 30, 2);
    t.flags = __builtin_bswap16(u16);
}

}  // namespace

#endif
