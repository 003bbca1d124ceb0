// The records both Quill benchmarks read and write, of two kinds, each
// described by one Quill message whose records repeat to the end of the
// bitstream, and files of them generated the same way in every run:
//
// trades: a fixed 32-byte layout of binary fields, big-endian as a mainframe
// writes them, UTF-8 text,
//   Id u32 | Account i64 | Quantity i32 | Price IEEE f64 | Symbol char[6] | Flags u16
// customers: a 334-byte customer master record in EBCDIC (code page 37),
// twelve blank-padded texts among packed and binary numbers,
//   RecordType X(2) | CustomerId u32 | Name X(30) | Street X(40) | City X(25)
//   | State X(2) | PostCode X(10) | Country X(3) | Phone X(15) | Email X(50)
//   | Balance S9(9)V99 COMP-3 (6) | CreditLimit S9(9) COMP-3 (5)
//   | OpenedOn u32 | Orders i16 | LastAmount S9(7)V99 COMP-3 (5)
//   | Segment X(1) | Notes X(100) | Rating u16 | Remarks X(28)
//
// Beside each kind, the baselines' side: a plain C++ decode that converts
// every field to the value type the plug-in gives it (integers to 64 bits,
// floats to double, packed decimals with places to decimal texts, texts to
// UTF-16 with their padding trimmed), and the encode back; and the memcpy
// floor, which only moves the bytes into a struct.
#ifndef VORN_QUILLTRADES_H
#define VORN_QUILLTRADES_H

#include "cpunicodeconverter.h"
#include "datacnv.h"
#include "quilldictbuilder.h"
#include "quilldictionaryinfo.h"
#include "vornlog.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

const VornNamedLogSource& owner()
{
    static const VornNamedLogSource o(convertString(L"bench"), convertString(L"bench"), convertString(L"bench"));
    return o;
}

void putBigEndian(unsigned char* out, uint64_t value, size_t bytes)
{
    for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<unsigned char>(value >> (8 * (bytes - 1 - i)));
}

uint64_t getBigEndian(const unsigned char* in, size_t bytes)
{
    uint64_t v = 0;
    for (size_t i = 0; i < bytes; ++i) v = v << 8 | in[i];
    return v;
}

// A field of a record as the baselines read and write it.
struct PlainField {
    int32_t bytes;
    enum Kind { TEXT, UNSIGNED, SIGNED, FLOAT, PACKED_INTEGER, PACKED_DECIMAL } kind;
};

// A message set of one message and the files of its records.
struct RecordKind {
    const char* name;
    size_t recordBytes;
    // The record's fields in order, and the code page of its texts.
    std::vector<PlainField> fields;
    bool ebcdic = false;
    QuillDictBuilder builder;
    QuillDictionaryInfo descriptor;
    int32_t messageId = 0;
    std::map<size_t, std::vector<unsigned char>> files;

    RecordKind(const char* n, size_t bytes) : name(n), recordBytes(bytes) {}
    virtual ~RecordKind() = default;
    // Record r of a file, written at p.
    virtual void generate(unsigned char* p, size_t r, std::mt19937_64& random) const = 0;

    // Whole records, about bytes long; the same every run.
    const std::vector<unsigned char>& records(size_t bytes)
    {
        std::vector<unsigned char>& data = files[bytes];
        if (!data.empty()) return data;
        std::mt19937_64 random(20240229);
        const size_t count = bytes / recordBytes;
        data.resize(count * recordBytes);
        for (size_t r = 0; r < count; ++r) generate(data.data() + r * recordBytes, r, random);
        return data;
    }
};

// ---- trades -------------------------------------------------------------------------------

struct Trades final : RecordKind {
    Trades() : RecordKind("trades", 32)
    {
        fields = {{4, PlainField::UNSIGNED}, {8, PlainField::SIGNED}, {4, PlainField::SIGNED},
                  {8, PlainField::FLOAT},    {6, PlainField::TEXT},   {2, PlainField::UNSIGNED}};
        QuillDictBuilder::Message& message = builder.message(L"Trades");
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
    void generate(unsigned char* p, size_t r, std::mt19937_64& random) const override
    {
        static const char symbols[][7] = {"WIDGT ", "ACME  ", "GLOBEX", "INITEC", "UMBRL ", "HOOLI "};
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
};

Trades& trades()
{
    static Trades* t = new Trades;
    return *t;
}

// ---- customers ----------------------------------------------------------------------------

// The customers' fields in record order: name, bytes, kind.
struct CustomerField {
    const wchar_t* name;
    int32_t bytes;
    enum Kind { TEXT, UNSIGNED, SIGNED, PACKED_INTEGER, PACKED_DECIMAL } kind;
};
constexpr CustomerField kCustomerFields[] = {
    {L"RecordType", 2, CustomerField::TEXT},      {L"CustomerId", 4, CustomerField::UNSIGNED},
    {L"Name", 30, CustomerField::TEXT},           {L"Street", 40, CustomerField::TEXT},
    {L"City", 25, CustomerField::TEXT},           {L"State", 2, CustomerField::TEXT},
    {L"PostCode", 10, CustomerField::TEXT},       {L"Country", 3, CustomerField::TEXT},
    {L"Phone", 15, CustomerField::TEXT},          {L"Email", 50, CustomerField::TEXT},
    {L"Balance", 6, CustomerField::PACKED_DECIMAL}, {L"CreditLimit", 5, CustomerField::PACKED_INTEGER},
    {L"OpenedOn", 4, CustomerField::UNSIGNED},    {L"Orders", 2, CustomerField::SIGNED},
    {L"LastAmount", 5, CustomerField::PACKED_DECIMAL}, {L"Segment", 1, CustomerField::TEXT},
    {L"Notes", 100, CustomerField::TEXT},         {L"Rating", 2, CustomerField::UNSIGNED},
    {L"Remarks", 28, CustomerField::TEXT}};
constexpr size_t kCustomerFieldCount = sizeof kCustomerFields / sizeof kCustomerFields[0];
constexpr size_t kCustomerBytes = 334;

// Code page 37 both ways, from the platform's converter: the baselines'
// 256-entry tables.
struct Ebcdic37 {
    char16_t toUnit[256];
    unsigned char fromUnit[65536];
    Ebcdic37()
    {
        std::memset(fromUnit, 0x6F, sizeof fromUnit);  // '?'
        CPUnicodeConverter cp(37, CPUnicodeConverter::BIG_ENDIAN_ORDER);
        for (int b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            VornWstring unit;
            UErrorCode status = U_ZERO_ERROR;
            cp.toUnicodeString(unit, &byte, 1, status);
            toUnit[b] = U_SUCCESS(status) && unit.length() == 1 ? static_cast<char16_t>(unit.c_str()[0]) : u'\xFFFD';
            fromUnit[static_cast<unsigned short>(toUnit[b])] = static_cast<unsigned char>(b);
        }
    }
};

const Ebcdic37& ebcdic37()
{
    static const Ebcdic37* t = new Ebcdic37;
    return *t;
}

struct Customers final : RecordKind {
    Customers() : RecordKind("customers", kCustomerBytes)
    {
        ebcdic = true;
        for (const CustomerField& f : kCustomerFields) {
            static const PlainField::Kind kinds[] = {PlainField::TEXT, PlainField::UNSIGNED, PlainField::SIGNED,
                                                     PlainField::PACKED_INTEGER, PlainField::PACKED_DECIMAL};
            fields.push_back({f.bytes, kinds[f.kind]});
        }
        QuillDictBuilder::Message& message = builder.message(L"Customers");
        builder.codePage(37).endian(L'B').packedByteOrder(L'B').floatFormat(L'S');
        const int32_t customer = message.add(QuillField::structure(L"Customer").repeatToEnd());
        for (const CustomerField& f : kCustomerFields) {
            switch (f.kind) {
            case CustomerField::TEXT: message.add(customer, QuillField::fixedString(f.name, f.bytes)); break;
            case CustomerField::UNSIGNED: message.add(customer, QuillField::binary(f.name, f.bytes)); break;
            case CustomerField::SIGNED:
                message.add(customer, QuillField::binary(f.name, f.bytes).sign(SIGN_SIGNED));
                break;
            case CustomerField::PACKED_INTEGER:
                message.add(customer, QuillField::packed(f.name, f.bytes).sign(SIGN_SIGNED).logical(LT_INTEGER));
                break;
            case CustomerField::PACKED_DECIMAL:
                message.add(customer, QuillField::packed(f.name, f.bytes).sign(SIGN_SIGNED).decimals(2));
                break;
            }
        }
        builder.loadInto(descriptor);
        messageId = builder.messageId(message);
    }

    // Text in code page 37, blank-padded to bytes.
    static void putText(unsigned char* p, int32_t bytes, const std::string& text)
    {
        const Ebcdic37& cp = ebcdic37();
        for (int32_t i = 0; i < bytes; ++i)
            p[i] = cp.fromUnit[i < static_cast<int32_t>(text.size()) ? static_cast<unsigned char>(text[i]) : ' '];
    }
    // A signed packed number of bytes bytes: digits, then the sign nibble C or D.
    static void putPacked(unsigned char* p, int32_t bytes, int64_t value)
    {
        uint64_t magnitude = static_cast<uint64_t>(value < 0 ? -value : value);
        unsigned char nibbles[32];
        const int32_t n = bytes * 2;
        nibbles[n - 1] = value < 0 ? 0xD : 0xC;
        for (int32_t i = n - 2; i >= 0; --i) {
            nibbles[i] = static_cast<unsigned char>(magnitude % 10);
            magnitude /= 10;
        }
        for (int32_t i = 0; i < bytes; ++i) p[i] = static_cast<unsigned char>(nibbles[2 * i] << 4 | nibbles[2 * i + 1]);
    }

    void generate(unsigned char* p, size_t r, std::mt19937_64& random) const override
    {
        static const char* const first[] = {"Alice", "Bruno", "Chiara", "Dmitri", "Elena", "Farid", "Greta", "Hugo"};
        static const char* const last[] = {"Anders", "Brennan", "Castillo", "Dubois", "Eriksen", "Fontaine"};
        static const char* const streets[] = {"Harbour Road", "Elm Street", "Via Roma", "Rue des Lilas", "Mill Lane"};
        static const char* const cities[] = {"Springfield", "Lakeside", "Northwick", "Port Ellen", "Riverton"};
        static const char* const states[] = {"CA", "NY", "TX", "WA", "ON", "QC"};
        static const char* const countries[] = {"USA", "CAN", "GBR", "FRA", "ITA"};
        static const char* const notes[] = {"", "Prefers contact by email.",
                                            "Account reviewed; credit limit raised after the annual audit.",
                                            "Seasonal buyer", "Key account: call before any change of terms."};
        const std::string name = std::string(first[random() % 8]) + " " + last[random() % 6];
        const std::string street = std::to_string(1 + random() % 900) + " " + streets[random() % 5];
        std::string email = name + "@example.com";
        for (char& c : email)
            if (c == ' ') c = '.';
        unsigned char* at = p;
        for (const CustomerField& f : kCustomerFields) {
            const std::wstring field(f.name);
            switch (f.kind) {
            case CustomerField::TEXT: {
                std::string text;
                if (field == L"RecordType") text = "CU";
                else if (field == L"Name") text = name;
                else if (field == L"Street") text = street;
                else if (field == L"City") text = cities[random() % 5];
                else if (field == L"State") text = states[random() % 6];
                else if (field == L"PostCode") text = std::to_string(10000 + random() % 89999);
                else if (field == L"Country") text = countries[random() % 5];
                else if (field == L"Phone") text = "+1 555 " + std::to_string(1000000 + random() % 8999999);
                else if (field == L"Email") text = email;
                else if (field == L"Segment") text = std::string(1, static_cast<char>('A' + random() % 4));
                else if (field == L"Notes") text = notes[random() % 5];
                else text = r % 3 == 0 ? "VIP" : "";
                putText(at, f.bytes, text);
                break;
            }
            case CustomerField::UNSIGNED:
                putBigEndian(at, field == L"CustomerId" ? r + 100000 : random() % (uint64_t{1} << (8 * f.bytes)),
                             static_cast<size_t>(f.bytes));
                break;
            case CustomerField::SIGNED:
                putBigEndian(at, static_cast<uint64_t>(static_cast<int64_t>(random() % 2000) - 1000),
                             static_cast<size_t>(f.bytes));
                break;
            case CustomerField::PACKED_INTEGER:
            case CustomerField::PACKED_DECIMAL: {
                const int64_t limit = f.bytes == 6 ? 99999999999LL : 999999999LL;
                putPacked(at, f.bytes, static_cast<int64_t>(random() % static_cast<uint64_t>(2 * limit + 1)) - limit);
                break;
            }
            }
            at += f.bytes;
        }
    }
};

Customers& customers()
{
    static Customers* c = new Customers;
    return *c;
}

// The record kinds the benchmarks run, in table order.
RecordKind* const* recordKinds()
{
    static RecordKind* const kinds[] = {&trades(), &customers(), nullptr};
    return kinds;
}

// Bytes per second and time per record of a file of data.size() bytes.
void perFile(benchmark::State& state, const RecordKind& kind, const std::vector<unsigned char>& data)
{
    const double count = static_cast<double>(data.size() / kind.recordBytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
    state.counters["records"] = count;
    state.counters["s/record"] =
        benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// ---- the baselines' values ------------------------------------------------------------------

// A text as the plug-in hands it on: UTF-16 units, trimmed.
struct Text {
    char16_t units[100];
    int32_t length;
};

// A decimal text, as the plug-in gives a packed decimal with places.
struct Decimal {
    char16_t units[24];
    int32_t length;
};

// The value of a field of a record, converted.
struct Value {
    union {
        int64_t integer;
        double real;
    };
    Text text;
};

// UTF-8 bytes to UTF-16, trailing blanks trimmed; false for bytes that are
// not UTF-8 (not in the generated files).
inline bool decodeUtf8(const unsigned char* p, int32_t n, Text& out)
{
    int32_t k = 0;
    for (int32_t i = 0; i < n;) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            out.units[k++] = b;
            ++i;
        } else if ((b & 0xE0) == 0xC0 && i + 1 < n) {
            out.units[k++] = static_cast<char16_t>((b & 0x1F) << 6 | (p[i + 1] & 0x3F));
            i += 2;
        } else {
            return false;
        }
    }
    while (k > 0 && out.units[k - 1] == u' ') --k;
    out.length = k;
    return true;
}

// Code page 37 through the 256-entry table, trailing blanks trimmed.
inline void decodeEbcdic(const unsigned char* p, int32_t n, Text& out)
{
    const char16_t* table = ebcdic37().toUnit;
    int32_t k = 0;
    for (int32_t i = 0; i < n; ++i) out.units[i] = table[p[i]];
    k = n;
    while (k > 0 && out.units[k - 1] == u' ') --k;
    out.length = k;
}

inline void encodeText(const Text& t, unsigned char* p, int32_t n, bool ebcdic)
{
    const unsigned char* table = ebcdic37().fromUnit;
    int32_t i = 0;
    if (ebcdic)
        for (; i < t.length; ++i) p[i] = table[static_cast<unsigned short>(t.units[i])];
    else
        for (; i < t.length; ++i) p[i] = static_cast<unsigned char>(t.units[i]);  // ASCII in the generated files
    std::memset(p + i, ebcdic ? 0x40 : ' ', static_cast<size_t>(n - i));
}

// A signed packed number: its value and whether it was well formed.
inline bool readPacked(const unsigned char* p, int32_t n, int64_t& value)
{
    int64_t v = 0;
    for (int32_t i = 0; i < n; ++i) {
        const unsigned hi = p[i] >> 4, lo = p[i] & 0xF;
        if (hi > 9) return false;
        v = v * 10 + hi;
        if (i + 1 < n) {
            if (lo > 9) return false;
            v = v * 10 + lo;
        } else {
            if (lo < 0xA) return false;
            if (lo == 0xB || lo == 0xD) v = -v;
        }
    }
    value = v;
    return true;
}

inline void writePacked(int64_t value, unsigned char* p, int32_t n)
{
    uint64_t m = static_cast<uint64_t>(value < 0 ? -value : value);
    p[n - 1] = static_cast<unsigned char>((m % 10) << 4 | (value < 0 ? 0xD : 0xC));
    m /= 10;
    for (int32_t i = n - 2; i >= 0; --i) {
        p[i] = static_cast<unsigned char>(m % 10 | (m / 10 % 10) << 4);
        m /= 100;
    }
}

// A scaled integer as the plug-in's decimal text: [-]digits[.digits], the
// fraction's trailing zeros and a bare point left out.
inline void decimalText(int64_t unscaled, int32_t places, Decimal& out)
{
    char16_t digits[24];
    int32_t n = 0;
    uint64_t m = static_cast<uint64_t>(unscaled < 0 ? -unscaled : unscaled);
    do {
        digits[n++] = static_cast<char16_t>(u'0' + m % 10);
        m /= 10;
    } while (m != 0);
    while (n <= places) digits[n++] = u'0';
    int32_t drop = 0;
    while (drop < places && digits[drop] == u'0') ++drop;
    int32_t k = 0;
    if (unscaled < 0) out.units[k++] = u'-';
    for (int32_t i = n - 1; i >= places; --i) out.units[k++] = digits[i];
    if (drop < places) {
        out.units[k++] = u'.';
        for (int32_t i = places - 1; i >= drop; --i) out.units[k++] = digits[i];
    }
    out.length = k;
}

// A decimal text back to its scaled integer.
inline int64_t decimalValue(const Decimal& d, int32_t places)
{
    int64_t v = 0;
    int32_t fraction = -1;
    bool negative = false;
    for (int32_t i = 0; i < d.length; ++i) {
        const char16_t c = d.units[i];
        if (c == u'-') negative = true;
        else if (c == u'.') fraction = 0;
        else {
            v = v * 10 + (c - u'0');
            if (fraction >= 0) ++fraction;
        }
    }
    for (int32_t f = fraction < 0 ? 0 : fraction; f < places; ++f) v *= 10;
    return negative ? -v : v;
}

// One trade as plain C++ holds it: the memcpy floor's struct.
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

inline void encodeTrade(const Trade& t, unsigned char* p)
{
    const uint32_t id = __builtin_bswap32(t.id);
    const uint64_t account = __builtin_bswap64(static_cast<uint64_t>(t.account));
    const uint32_t quantity = __builtin_bswap32(static_cast<uint32_t>(t.quantity));
    uint64_t price;
    std::memcpy(&price, &t.price, 8);
    price = __builtin_bswap64(price);
    const uint16_t flags = __builtin_bswap16(t.flags);
    std::memcpy(p, &id, 4);
    std::memcpy(p + 4, &account, 8);
    std::memcpy(p + 12, &quantity, 4);
    std::memcpy(p + 16, &price, 8);
    std::memcpy(p + 24, t.symbol, 6);
    std::memcpy(p + 30, &flags, 2);
}

// A trade converted as the plug-in converts it: integers to 64 bits, the
// price to double, the symbol to UTF-16 without its padding.
struct ConvertedTrade {
    int64_t id, account, quantity, flags;
    double price;
    Text symbol;
};

inline bool convertTrade(const unsigned char* p, ConvertedTrade& t)
{
    t.id = static_cast<int64_t>(getBigEndian(p, 4));
    t.account = static_cast<int64_t>(getBigEndian(p + 4, 8));
    t.quantity = static_cast<int32_t>(static_cast<uint32_t>(getBigEndian(p + 12, 4)));
    const uint64_t bits = getBigEndian(p + 16, 8);
    std::memcpy(&t.price, &bits, 8);
    t.flags = static_cast<int64_t>(getBigEndian(p + 30, 2));
    return decodeUtf8(p + 24, 6, t.symbol);
}

inline void encodeConvertedTrade(const ConvertedTrade& t, unsigned char* p)
{
    putBigEndian(p, static_cast<uint64_t>(t.id), 4);
    putBigEndian(p + 4, static_cast<uint64_t>(t.account), 8);
    putBigEndian(p + 12, static_cast<uint64_t>(t.quantity), 4);
    uint64_t bits;
    std::memcpy(&bits, &t.price, 8);
    putBigEndian(p + 16, bits, 8);
    encodeText(t.symbol, p + 24, 6, false);
    putBigEndian(p + 30, static_cast<uint64_t>(t.flags), 2);
}

// A customer converted as the plug-in converts it, field by field.
struct ConvertedCustomer {
    int64_t integers[kCustomerFieldCount];
    Decimal decimals[kCustomerFieldCount];
    Text texts[kCustomerFieldCount];
};

inline bool convertCustomer(const unsigned char* p, ConvertedCustomer& c)
{
    for (size_t i = 0; i < kCustomerFieldCount; ++i) {
        const CustomerField& f = kCustomerFields[i];
        switch (f.kind) {
        case CustomerField::TEXT: decodeEbcdic(p, f.bytes, c.texts[i]); break;
        case CustomerField::UNSIGNED: c.integers[i] = static_cast<int64_t>(getBigEndian(p, static_cast<size_t>(f.bytes))); break;
        case CustomerField::SIGNED: {
            const int shift = 64 - 8 * f.bytes;
            c.integers[i] = static_cast<int64_t>(getBigEndian(p, static_cast<size_t>(f.bytes)) << shift) >> shift;
            break;
        }
        case CustomerField::PACKED_INTEGER:
            if (!readPacked(p, f.bytes, c.integers[i])) return false;
            break;
        case CustomerField::PACKED_DECIMAL: {
            int64_t v;
            if (!readPacked(p, f.bytes, v)) return false;
            decimalText(v, 2, c.decimals[i]);
            break;
        }
        }
        p += f.bytes;
    }
    return true;
}

inline void encodeCustomer(const ConvertedCustomer& c, unsigned char* p)
{
    for (size_t i = 0; i < kCustomerFieldCount; ++i) {
        const CustomerField& f = kCustomerFields[i];
        switch (f.kind) {
        case CustomerField::TEXT: encodeText(c.texts[i], p, f.bytes, true); break;
        case CustomerField::UNSIGNED:
        case CustomerField::SIGNED:
            putBigEndian(p, static_cast<uint64_t>(c.integers[i]), static_cast<size_t>(f.bytes));
            break;
        case CustomerField::PACKED_INTEGER: writePacked(c.integers[i], p, f.bytes); break;
        case CustomerField::PACKED_DECIMAL: writePacked(decimalValue(c.decimals[i], 2), p, f.bytes); break;
        }
        p += f.bytes;
    }
}

// ---- the same-work baselines: values as the plug-in's typed values ---------------------------

// A field's value, converted with plain C++ into the typed value the plug-in
// hands on for it.
inline PWFData plainValue(const RecordKind& kind, const PlainField& f, const unsigned char* p)
{
    switch (f.kind) {
    case PlainField::TEXT: {
        Text t;
        if (kind.ebcdic) decodeEbcdic(p, f.bytes, t);
        else if (!decodeUtf8(p, f.bytes, t)) t.length = 0;
        return PWFData(reinterpret_cast<const unsigned short*>(t.units), t.length, LT_STRING);
    }
    case PlainField::UNSIGNED: return PWFData(static_cast<long long>(getBigEndian(p, static_cast<size_t>(f.bytes))));
    case PlainField::SIGNED: {
        const int shift = 64 - 8 * f.bytes;
        return PWFData(static_cast<long long>(static_cast<int64_t>(getBigEndian(p, static_cast<size_t>(f.bytes)) << shift) >> shift));
    }
    case PlainField::FLOAT: {
        const uint64_t bits = getBigEndian(p, 8);
        double d;
        std::memcpy(&d, &bits, 8);
        return PWFData(d);
    }
    case PlainField::PACKED_INTEGER: {
        int64_t v = 0;
        readPacked(p, f.bytes, v);
        return PWFData(static_cast<long long>(v));
    }
    case PlainField::PACKED_DECIMAL: {
        int64_t v = 0;
        readPacked(p, f.bytes, v);
        Decimal d;
        decimalText(v, 2, d);
        return PWFData(reinterpret_cast<const unsigned short*>(d.units), d.length, LT_DECIMAL);
    }
    }
    return PWFData();
}

// A typed value written back as the field's bytes at p.
inline void plainEncode(const RecordKind& kind, const PlainField& f, const PWFData& v, unsigned char* p)
{
    switch (f.kind) {
    case PlainField::TEXT: {
        Text t;
        t.length = std::min(v.getStringLength(), f.bytes);
        std::memcpy(t.units, v.getStringValue(), static_cast<size_t>(t.length) * 2);
        encodeText(t, p, f.bytes, kind.ebcdic);
        return;
    }
    case PlainField::UNSIGNED:
    case PlainField::SIGNED:
        putBigEndian(p, static_cast<uint64_t>(v.getInt64Value()), static_cast<size_t>(f.bytes));
        return;
    case PlainField::FLOAT: {
        const double d = v.getDoubleValue();
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        putBigEndian(p, bits, 8);
        return;
    }
    case PlainField::PACKED_INTEGER: writePacked(v.getInt64Value(), p, f.bytes); return;
    case PlainField::PACKED_DECIMAL: {
        Decimal d;
        d.length = std::min(v.getStringLength(), 24);
        std::memcpy(d.units, v.getStringValue(), static_cast<size_t>(d.length) * 2);
        writePacked(decimalValue(d, 2), p, f.bytes);
        return;
    }
    }
}

}  // namespace

#endif
