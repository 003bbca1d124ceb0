// The data converter's per-field conversions against plain C++ doing the
// same conversion on the same inputs, in the same run.
//
// Each case converts a ring of 256 different inputs (fixed seed), so that
// neither side sees one value over and over. The baselines are plain
// functions that take the field's width, byte order, places and sign texts
// at run time, as a hand-written reader or writer would call them per field;
// they use a byte swap, a nibble loop, std::from_chars and std::to_chars.
// Before a pair is timed both sides convert every input and must agree.
//
// The baselines write their results into the caller's buffer. Conversions
// whose interface returns a typed value (PckdDecToPWFInt64, the "-> decimal"
// cases) also make and drop a PWFData per field; the two "reference" cases
// show what that alone costs in the same run.
#include "benchsupport.h"
#include "datacnv.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Times the data converter on integers, packed and zoned decimals, text, floats and date-times
// against reference routines, and registers the cases for the closing table. A group function
// builds its inputs at registration, and those with plain C++ baselines then compare the two sides
// and end the process through disagree() at the first difference. The registered lambdas run
// later, from main(), so inputs and converters live in static storage and must stay unchanged
// after registration. The number of inputs has to remain a power of two, because timed() wraps its
// index with a mask.
constexpr size_t kInputs = 256;

// The splitmix64 generator: the state moves on by a fixed step and the result is a scrambled copy
// of it. The caller's state is advanced in place, so equal seeds give equal inputs in each run,
// and adding a draw shifts all later ones from that state.
uint64_t splitmix(uint64_t& state)
{
    uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// kPow10[n] is 10 to the power n. 10^19 is the last one that fits in 64 unsigned bits, so an index
// must stay below 20.
const unsigned long long kPow10[20] = {1ULL,
                                       10ULL,
                                       100ULL,
                                       1000ULL,
                                       10000ULL,
                                       100000ULL,
                                       1000000ULL,
                                       10000000ULL,
                                       100000000ULL,
                                       1000000000ULL,
                                       10000000000ULL,
                                       100000000000ULL,
                                       1000000000000ULL,
                                       10000000000000ULL,
                                       100000000000000ULL,
                                       1000000000000000ULL,
                                       10000000000000000ULL,
                                       100000000000000000ULL,
                                       1000000000000000000ULL,
                                       10000000000000000000ULL};

// Signed values of at most digits decimal digits, of every length.
std::vector<long long> values(uint64_t seed, int digits)
{
    std::vector<long long> v(kInputs);
    for (size_t i = 0; i < kInputs; ++i) {
        // The length is drawn before the value. Drawing straight from 0 to 10^digits - 1 would
        // make about nine values in ten full length; this way short numbers are as likely as long
        // ones. With digits = 9 the largest magnitude is 999,999,999, which still fits a signed
        // 4-byte field.
        int n = 1 + static_cast<int>(splitmix(seed) % static_cast<uint64_t>(digits));
        long long x = static_cast<long long>(splitmix(seed) % kPow10[n]);
        v[i] = splitmix(seed) & 1 ? -x : x;
    }
    return v;
}

// Widens character by character and adds no terminator; callers that need a 0 at the end append it
// themselves.
std::vector<unsigned short> units(const std::string& s) { return std::vector<unsigned short>(s.begin(), s.end()); }

// Keeps the low byte of each unit, which is enough for the ASCII texts compared and printed here.
std::string narrow(const unsigned short* p, int32_t n)
{
    std::string s;
    for (int32_t i = 0; i < n; ++i) s += static_cast<char>(p[i]);
    return s;
}

// Called while the cases are being registered, so a mismatch ends the process with status 1 before
// anything has been timed. The input's index in the message, with the fixed seeds, is enough to
// reproduce it.
[[noreturn]] void disagree(const std::string& name, size_t i, const std::string& ours, const std::string& baseline)
{
    std::fprintf(stderr, "%s: input %zu: ours %s, baseline %s\n", name.c_str(), i, ours.c_str(), baseline.c_str());
    std::exit(1);
}

// The timed loop over the ring of inputs.
template <class F>
void timed(benchmark::State& state, F&& convert)
{
    // Read as the last thing before the loop, so that buffers and converters prepared by the
    // caller do not count as allocations of the conversions.
    unsigned long long before = vornbench::allocations();
    size_t i = 0;
    for (auto _ : state) {
        convert(i);
        // Wraps by mask instead of a division, which would weigh on conversions of a few
        // nanoseconds: after input 255, 256 & 255 is 0.
        i = (i + 1) & (kInputs - 1);
    }
    vornbench::finish(state, before);
}

// ---------------------------------------------------------------------------
// Plain C++ baselines

[[gnu::noinline]] void plainIntWrite(long long value, unsigned char* out, int32_t length, bool big, bool isSigned)
{
    // The limits follow from the width: 4 signed bytes allow -2147483648 to 2147483647, 1 unsigned
    // byte allows 0 to 255. Width 8 is kept out because the shifts would reach or pass the top bit
    // of a long long; there a value can only be wrong by being negative in an unsigned field.
    if (length < 8) {
        long long lo = isSigned ? -(1LL << (8 * length - 1)) : 0;
        long long hi = isSigned ? (1LL << (8 * length - 1)) - 1 : (1LL << (8 * length)) - 1;
        if (value < lo || value > hi) throw std::range_error("integer field");
    } else if (!isSigned && value < 0) {
        throw std::range_error("integer field");
    }
    uint64_t u = static_cast<uint64_t>(value);
    // The two common widths are stored as one word, swapped for big-endian on the assumption of a
    // little-endian host. memcpy lets out be unaligned.
    switch (length) {
    case 8: {
        uint64_t b = big ? __builtin_bswap64(u) : u;
        std::memcpy(out, &b, 8);
        return;
    }
    case 4: {
        uint32_t b = big ? __builtin_bswap32(static_cast<uint32_t>(u)) : static_cast<uint32_t>(u);
        std::memcpy(out, &b, 4);
        return;
    }
    default:
        // Byte i has weight 256^i and goes i places from the end when big-endian. For 0x1234 in 2
        // bytes, i = 0 puts 0x34 in out[1] and i = 1 puts 0x12 in out[0].
        for (int32_t i = 0; i < length; ++i) out[big ? length - 1 - i : i] = static_cast<unsigned char>(u >> (8 * i));
    }
}

// The inverse of plainIntWrite(). It is kept out of line, like the other baselines marked this
// way, so that a timed conversion includes a call and its body is not merged into the benchmark
// loop.
[[gnu::noinline]] long long plainIntRead(const unsigned char* in, int32_t length, bool big, bool isSigned)
{
    uint64_t u;
    switch (length) {
    case 8: {
        std::memcpy(&u, in, 8);
        if (big) u = __builtin_bswap64(u);
        break;
    }
    case 4: {
        uint32_t b;
        std::memcpy(&b, in, 4);
        u = big ? __builtin_bswap32(b) : b;
        break;
    }
    default:
        u = 0;
        // Takes the most significant byte first whichever end it lies at, so one shift-and-or
        // serves both byte orders.
        for (int32_t i = 0; i < length; ++i) u = (u << 8) | in[big ? i : length - 1 - i];
    }
    // Extends the sign: 0xFFFE from 2 bytes has bit 15 set, so the bits from 16 upwards are filled
    // and the result is -2. An 8-byte value needs no extension, and shifting by 64 would be
    // undefined.
    if (isSigned && length < 8 && (u >> (8 * length - 1)) & 1) u |= ~0ULL << (8 * length);
    // The result type is signed, so an unsigned 8-byte field above 2^63 - 1 is refused instead of
    // turning negative.
    if (!isSigned && u > static_cast<uint64_t>(INT64_MAX)) throw std::range_error("integer field");
    return static_cast<long long>(u);
}

// Packed: 2 * length - 1 digits and a sign nibble, most significant first.
[[gnu::noinline]] long long plainPackedRead(const unsigned char* in, int32_t length, int32_t places, bool& negative)
{
    // Each byte gives two digits except the last, whose low half is the sign. The bytes 12 3D
    // build 1, 12, 123 and then the sign D makes it -123.
    uint64_t v = 0;
    for (int32_t i = 0; i < length; ++i) {
        unsigned hi = in[i] >> 4, lo = in[i] & 0xF;
        if (hi > 9) throw std::invalid_argument("packed digit");
        v = v * 10 + hi;
        if (i + 1 < length) {
            if (lo > 9) throw std::invalid_argument("packed digit");
            v = v * 10 + lo;
        } else {
            if (lo < 0xA) throw std::invalid_argument("packed sign");
            // B and D mean negative; the other sign nibbles, A, C, E and F, count as positive. The
            // flag is set for a zero magnitude too, although the returned number then has no sign.
            negative = lo == 0xB || lo == 0xD;
        }
    }
    // Drops the fraction by integer division: 12345 with 2 places becomes 123. The callers here
    // pass 0 and handle the places themselves.
    if (places > 0) v /= kPow10[places];
    return negative ? -static_cast<long long>(v) : static_cast<long long>(v);
}

[[gnu::noinline]] void plainPackedWrite(long long value, unsigned char* out, int32_t length, bool isSigned)
{
    bool negative = value < 0;
    if (negative && !isSigned) throw std::range_error("packed field");
    // Negating in unsigned arithmetic also works for the lowest long long, whose positive
    // counterpart does not exist in the signed type.
    uint64_t v = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    // A field of 6 bytes holds 11 digits, so anything from 10^11 up is refused. The first test
    // keeps the index inside kPow10; with 21 digits or more, any 64-bit magnitude fits anyway.
    if (2 * length - 1 < 20 && v >= kPow10[2 * length - 1]) throw std::range_error("packed field");
    unsigned sign = !isSigned ? 0xF : negative ? 0xD : 0xC;
    // The last byte is special, one digit with the sign, and the loop then fills pairs of digits
    // towards the front. -1234 in 3 bytes writes 4D, then 23, then 01, giving 01 23 4D; unused
    // leading positions become zeros by themselves once v runs out.
    out[length - 1] = static_cast<unsigned char>(((v % 10) << 4) | sign);
    v /= 10;
    for (int32_t i = length - 2; i >= 0; --i) {
        out[i] = static_cast<unsigned char>(((v / 10 % 10) << 4) | (v % 10));
        v /= 100;
    }
}

// [-]digits[.digits] with at least one integer digit: std::to_chars, then
// the point placed and the text widened.
int32_t plainScaledText(uint64_t magnitude, bool negative, int32_t places, unsigned short* out)
{
    // The largest 64-bit magnitude has 20 digits, so 24 characters are enough. The result in out
    // gets no terminator; the count returned is the only mark of its end.
    char digits[24];
    char* end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
    int32_t n = static_cast<int32_t>(end - digits);
    int32_t k = 0;
    // A zero never gets a minus sign, so a negative zero from a packed field reads as plain zero.
    if (negative && magnitude) out[k++] = '-';
    int32_t whole = n - places;
    // No digit is left before the point, so a 0 is written there and the gap after it is filled
    // with zeros. Magnitude 5 with 2 places has whole = -1 and becomes 0.05; magnitude 0 becomes
    // 0.00. With places = 0 this branch is not reached, as to_chars gives at least one digit.
    if (whole <= 0) {
        out[k++] = '0';
        if (places > 0) out[k++] = '.';
        for (int32_t i = whole; i < 0; ++i) out[k++] = '0';
        for (int32_t i = 0; i < n; ++i) out[k++] = static_cast<unsigned char>(digits[i]);
        return k;
    }
    // The normal case: 12345 with 2 places has whole = 3 and becomes 123.45.
    for (int32_t i = 0; i < whole; ++i) out[k++] = static_cast<unsigned char>(digits[i]);
    if (places > 0) {
        out[k++] = '.';
        for (int32_t i = whole; i < n; ++i) out[k++] = static_cast<unsigned char>(digits[i]);
    }
    return k;
}

// [+|-]digits[.digits] into a magnitude and its places: std::from_chars on
// the narrowed digits.
bool plainParseDecimal(const unsigned short* p, int32_t n, uint64_t& magnitude, int32_t& places, bool& negative)
{
    char buf[48];
    // Keeps the digits within buf, which the loop below fills without a further check.
    if (n > 44) return false;
    int32_t i = 0;
    negative = false;
    if (i < n && (p[i] == '-' || p[i] == '+')) negative = p[i++] == '-';
    int32_t k = 0, point = -1;
    for (; i < n; ++i) {
        // The first point is noted as the number of digits before it and left out of buf. A second
        // one falls through to the digit test and fails the parse.
        if (p[i] == '.' && point < 0) {
            point = k;
            continue;
        }
        if (p[i] < '0' || p[i] > '9') return false;
        buf[k++] = static_cast<char>(p[i]);
    }
    if (k == 0) return false;
    auto r = std::from_chars(buf, buf + k, magnitude);
    // The digits after the point are the places: "-12.345" leaves 12345 in buf with k = 5 and
    // point = 2, so 3 places. Trailing zeros count, which keeps 1.50 at 2 places.
    places = point < 0 ? 0 : k - point;
    // A digit string too large for 64 bits is reported by from_chars and makes the parse fail;
    // magnitude then holds nothing usable, so callers must test the result first.
    return r.ec == std::errc() && r.ptr == buf + k;
}

// The magnitude with places brought to newPlaces, half away from zero.
uint64_t plainRescale(uint64_t magnitude, int32_t places, int32_t newPlaces)
{
    // Going to more places only appends zeros: 15 at 1 place becomes 150 at 2. The product has to
    // fit in 64 bits, which the inputs here, of 15 digits at most, respect.
    if (places <= newPlaces) return magnitude * kPow10[newPlaces - places];
    uint64_t div = kPow10[places - newPlaces];
    uint64_t q = magnitude / div;
    // Rounds the magnitude, and the caller puts the sign back afterwards, which is what makes
    // halves go away from zero. 12345 from 3 places to 2 has quotient 1234 and remainder 5, half
    // of 10, so it becomes 1235.
    return magnitude % div >= div / 2 ? q + 1 : q;
}

// Reads the field as a whole number, with places 0, and places the point in the text instead.
// Passing the real places to plainPackedRead() would cut off the fraction.
[[gnu::noinline]] int32_t plainPackedToDecimalText(const unsigned char* in, int32_t length, int32_t places,
                                                   unsigned short* out)
{
    bool negative = false;
    long long v = plainPackedRead(in, length, 0, negative);
    return plainScaledText(negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v), negative, places, out);
}

// Parses, rescales to the field's places and packs. The text "1.5" for a field of 2 places becomes
// 150 and is stored as the digits 150; a value with too many digits is refused by
// plainPackedWrite().
[[gnu::noinline]] void plainDecimalTextToPacked(const unsigned short* text, int32_t n, unsigned char* out,
                                                int32_t length, int32_t places)
{
    uint64_t magnitude;
    int32_t scale;
    bool negative;
    if (!plainParseDecimal(text, n, magnitude, scale, negative)) throw std::invalid_argument("decimal");
    uint64_t v = plainRescale(magnitude, scale, places);
    plainPackedWrite(negative ? -static_cast<long long>(v) : static_cast<long long>(v), out, length, true);
}

// The 15 digits of the benchmark's fields lie below 2^53 and 10^2 is exact as well, so the
// division is the only step that rounds. The agreement check can therefore demand exactly equal
// doubles.
[[gnu::noinline]] double plainPackedToDouble(const unsigned char* in, int32_t length, int32_t places)
{
    bool negative = false;
    long long v = plainPackedRead(in, length, 0, negative);
    return static_cast<double>(v) / static_cast<double>(kPow10[places]);
}

// Zoned: one Latin-1 character per digit, the last one a sign character of
// the tables when it is not a plain digit; right-justified with zeros.
[[gnu::noinline]] long long plainZonedRead(const unsigned char* in, int32_t length, const unsigned short* positive,
                                           const unsigned short* negative, bool& isNegative)
{
    uint64_t v = 0;
    isNegative = false;
    for (int32_t i = 0; i < length; ++i) {
        unsigned c = in[i];
        int d = c >= '0' && c <= '9' ? static_cast<int>(c - '0') : -1;
        // Only the last position may hold a sign character, and its index in the table is the
        // digit it stands for. With the tables below, "012J" ends in negative[1], so the digit is
        // 1 and the value -121. A plain digit there means positive.
        if (d < 0 && i + 1 == length) {
            for (int k = 0; k < 10 && d < 0; ++k)
                if (positive[k] == c) d = k;
            for (int k = 0; k < 10 && d < 0; ++k)
                if (negative[k] == c) d = k, isNegative = true;
        }
        // Catches a character that is neither a digit nor, at the end, in either table, and also a
        // sign character found before the last position.
        if (d < 0) throw std::invalid_argument("zoned digit");
        v = v * 10 + static_cast<unsigned>(d);
    }
    return isNegative ? -static_cast<long long>(v) : static_cast<long long>(v);
}

// Writes the digits right-justified over zeros and then replaces the last one by its sign
// character. In 4 bytes -45 becomes 004N and 45 becomes 004E. The sign shares the last digit's
// byte, so a field of 10 bytes holds 10 digits with either sign.
[[gnu::noinline]] void plainZonedWrite(long long value, unsigned char* out, int32_t length,
                                       const unsigned short* positive, const unsigned short* negative)
{
    bool isNegative = value < 0;
    uint64_t v = isNegative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    char digits[24];
    char* end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    int32_t n = static_cast<int32_t>(end - digits);
    if (n > length) throw std::range_error("zoned field");
    std::memset(out, '0', static_cast<size_t>(length - n));
    std::memcpy(out + length - n, digits, static_cast<size_t>(n));
    int last = digits[n - 1] - '0';
    out[length - 1] = static_cast<unsigned char>(isNegative ? negative[last] : positive[last]);
}

// The same split as in plainPackedToDecimalText(): the field is read as a whole number, and the
// point comes in with the text.
[[gnu::noinline]] int32_t plainZonedToDecimalText(const unsigned char* in, int32_t length, int32_t places,
                                                  const unsigned short* positive, const unsigned short* negative,
                                                  unsigned short* out)
{
    bool isNegative = false;
    long long v = plainZonedRead(in, length, positive, negative, isNegative);
    return plainScaledText(isNegative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v), isNegative, places,
                           out);
}

// A negative text that rounds to nothing, such as -0.001 at 2 places, reaches plainZonedWrite() as
// 0 and so gets the positive sign character.
[[gnu::noinline]] void plainDecimalTextToZoned(const unsigned short* text, int32_t n, unsigned char* out,
                                               int32_t length, int32_t places, const unsigned short* positive,
                                               const unsigned short* negative)
{
    uint64_t magnitude;
    int32_t scale;
    bool isNegative;
    if (!plainParseDecimal(text, n, magnitude, scale, isNegative)) throw std::invalid_argument("decimal");
    uint64_t v = plainRescale(magnitude, scale, places);
    plainZonedWrite(isNegative ? -static_cast<long long>(v) : static_cast<long long>(v), out, length, positive,
                    negative);
}

// Integer text in a right-justified field of spaces: std::from_chars.
[[gnu::noinline]] long long plainTextToInt(const unsigned short* p, int32_t n)
{
    // Skips the padding in front; a field of spaces alone leaves no digits, which from_chars then
    // reports as an error.
    int32_t i = 0;
    while (i < n && p[i] == ' ') ++i;
    bool negative = false;
    if (i < n && (p[i] == '-' || p[i] == '+')) negative = p[i++] == '-';
    char buf[32];
    int32_t k = 0;
    for (; i < n; ++i) {
        // The second test matters because the cast keeps one byte: the unit 0x0131 would otherwise
        // turn into 0x31, the digit 1.
        if (k == 31 || p[i] > 0x7F) throw std::invalid_argument("integer text");
        buf[k++] = static_cast<char>(p[i]);
    }
    uint64_t u;
    auto r = std::from_chars(buf, buf + k, u);
    // from_chars stops at the first character that is not a digit, so the end pointer has to be
    // checked too, or "12x" would pass as 12.
    if (r.ec != std::errc() || r.ptr != buf + k) throw std::invalid_argument("integer text");
    // The negative range reaches one further than the positive. The lowest value, -2^63, is
    // accepted here, and the unsigned subtraction below produces it without overflow.
    if (u > (negative ? 0x8000000000000000ULL : static_cast<uint64_t>(INT64_MAX)))
        throw std::range_error("integer text");
    return negative ? static_cast<long long>(0 - u) : static_cast<long long>(u);
}

// An integer as text of exactly length units, zeros between sign and digits.
[[gnu::noinline]] int32_t plainIntToFixedText(long long value, unsigned short* out, int32_t length)
{
    bool negative = value < 0;
    uint64_t v = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    char digits[24];
    char* end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    int32_t n = static_cast<int32_t>(end - digits);
    // negative adds 1 here for the sign's unit.
    if (n + negative > length) throw std::range_error("text field");
    // The sign goes first and the zeros fill up to the digits: -42 in 6 units writes the minus,
    // zeros until k = 4, then 42, giving -00042. The result is exactly length units and is not
    // terminated.
    int32_t k = 0;
    if (negative) out[k++] = '-';
    while (k < length - n) out[k++] = '0';
    for (int32_t i = 0; i < n; ++i) out[k++] = static_cast<unsigned char>(digits[i]);
    return k;
}

// An integer value's standard text as the string a caller gets: the
// digits of its unsigned number when it is unsigned, else [-]digits.
[[gnu::noinline]] VornWstring plainIntegerValueText(const PWFData& value)
{
    // The same 64 bits read differently by signedness: all ones is 18446744073709551615 when
    // unsigned and -1 when signed, so the value's own flag picks the accessor. Building the
    // VornWstring belongs to the timed work, since the converter's side also returns one.
    char digits[24];
    const std::to_chars_result r = value.isUnsigned()
                                       ? std::to_chars(digits, digits + sizeof digits, value.getUInt64Value())
                                       : std::to_chars(digits, digits + sizeof digits, value.getInt64Value());
    unsigned short units[24];
    const int32_t n = static_cast<int32_t>(r.ptr - digits);
    for (int32_t i = 0; i < n; ++i) units[i] = static_cast<unsigned char>(digits[i]);
    VornWstring text;
    text.assignInternal(units, static_cast<unsigned int>(n), 0);
    return text;
}

// Parsing and writing again gives the text one form: "+007.50" becomes 7.50 and ".5" becomes 0.5.
// The plus sign and leading zeros go, while the number of places stays.
[[gnu::noinline]] int32_t plainDecimalToCanonical(const unsigned short* p, int32_t n, unsigned short* out)
{
    uint64_t magnitude;
    int32_t places;
    bool negative;
    if (!plainParseDecimal(p, n, magnitude, places, negative)) throw std::invalid_argument("decimal");
    return plainScaledText(magnitude, negative, places, out);
}

// A decimal at places digits of fraction in exactly length units.
[[gnu::noinline]] int32_t plainDecimalToFixedText(const unsigned short* p, int32_t n, int32_t places,
                                                  unsigned short* out, int32_t length)
{
    uint64_t magnitude;
    int32_t scale;
    bool negative;
    if (!plainParseDecimal(p, n, magnitude, scale, negative)) throw std::invalid_argument("decimal");
    // Rounding comes before the sign is decided, so that -0.004 at 2 places is written as plain
    // zeros with no minus.
    uint64_t v = plainRescale(magnitude, scale, places);
    unsigned short text[48];
    // The text is made without a sign, because the padding zeros belong between the sign and the
    // digits. For "-1.5" at 2 places in 8 units, the text is 1.50, t is 4, and the result
    // -0001.50.
    int32_t t = plainScaledText(v, false, places, text);
    bool sign = negative && v;
    if (t + sign > length) throw std::range_error("text field");
    int32_t k = 0;
    if (sign) out[k++] = '-';
    while (k < length - t) out[k++] = '0';
    for (int32_t i = 0; i < t; ++i) out[k++] = text[i];
    return k;
}

// from_chars reads narrow characters only, so the text is copied first. The whole text has to be
// consumed, or a number followed by something else would be accepted.
[[gnu::noinline]] double plainTextToDouble(const unsigned short* p, int32_t n)
{
    char buf[40];
    if (n > 39) throw std::invalid_argument("float text");
    for (int32_t i = 0; i < n; ++i) buf[i] = static_cast<char>(p[i]);
    double v;
    auto r = std::from_chars(buf, buf + n, v);
    if (r.ec != std::errc() || r.ptr != buf + n) throw std::invalid_argument("float text");
    return v;
}

// Fixed notation with the fewest digits that read back as the same double. The largest doubles
// have 309 digits before the point in this form, hence the roomy buffer; out must have room for
// the text of the value given.
[[gnu::noinline]] int32_t plainDoubleToText(double v, unsigned short* out)
{
    char buf[400];
    char* end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed).ptr;
    int32_t n = static_cast<int32_t>(end - buf);
    for (int32_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(buf[i]);
    return n;
}

// The swap is done on the bits as an integer, which memcpy gets from the double without changing
// them. As in plainIntWrite(), big assumes a little-endian host.
[[gnu::noinline]] void plainFloatWrite(double v, unsigned char* out, bool big)
{
    uint64_t b;
    std::memcpy(&b, &v, 8);
    if (big) b = __builtin_bswap64(b);
    std::memcpy(out, &b, 8);
}

// The bytes are put back in host order while still an integer and only then become a double, so a
// half-swapped pattern is never handled as a number.
[[gnu::noinline]] double plainFloatRead(const unsigned char* in, bool big)
{
    uint64_t b;
    std::memcpy(&b, in, 8);
    if (big) b = __builtin_bswap64(b);
    double v;
    std::memcpy(&v, &b, 8);
    return v;
}

// ---------------------------------------------------------------------------
// The converters of the cases: one per message, as the plug-ins hold them.

DataCnv& bigEndian()
{
    // Built on the first call, which happens in the agreement checks at registration, so its
    // construction falls outside the timed loops. The cases that use it share this one object.
    static DataCnv cnv(1200, ENDIAN_BIG, FLOAT_IEEE, 53, nullptr, false, nullptr, 0, true, 12, false,
                       MSG_STANDARD_NONE, nullptr);
    return cnv;
}

DataCnv& latin1()
{
    // Kept separate because the zoned cases need Latin-1 fields; first used, and so built, while
    // the zoned cases are being registered.
    static DataCnv cnv(819, ENDIAN_LITTLE, FLOAT_IEEE, 53, nullptr, false, nullptr, 0, true, 12, false,
                       MSG_STANDARD_NONE, nullptr);
    return cnv;
}

// The index is the digit: a positive number ending in 3 ends in C, a negative one in L. The two
// tables share no character, which is what lets a reader tell the sign from the last byte alone.
const unsigned short kSignPositive[] = {'{', 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 0};
const unsigned short kSignNegative[] = {'}', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R', 0};

// Gives the fields in disagree()'s message two hexadecimal digits per byte, high half first.
std::string hexOf(const unsigned char* p, int32_t n)
{
    static const char h[] = "0123456789ABCDEF";
    std::string s;
    for (int32_t i = 0; i < n; ++i) {
        s += h[p[i] >> 4];
        s += h[p[i] & 0xF];
    }
    return s;
}

std::string textOf(const PWFData& v) { return narrow(v.getStringValue(), v.getStringLength()); }

// Inputs of one case: fields (bytes or units) in fixed slots.
struct Fields {
    int32_t width;
    std::vector<unsigned char> bytes;
    std::vector<std::vector<unsigned short>> texts;
    // Field i starts at i * width, so with a width of 6 the fourth field is at byte 18. The
    // pointer holds as long as bytes is not resized.
    const unsigned char* at(size_t i) const { return bytes.data() + i * static_cast<size_t>(width); }
};

// ---- binary integers ----

void binaryIntegers()
{
    struct Shape { const char* name; int32_t width; bool big; DataCnv* cnv; };
    // Static, because the registered lambdas keep a reference to it and run after this function
    // has returned.
    static DataCnv little;
    const Shape shapes[] = {{"binary int 8B big-endian", 8, true, &bigEndian()},
                            {"binary int 4B little-endian", 4, false, &little}};
    for (const Shape& s : shapes) {
        // Deques: the cases keep references to their inputs.
        static std::deque<std::vector<long long>> keep;
        // The width doubles as the seed. 18 digits always fit in 8 signed bytes and 9 digits in 4,
        // so neither side meets a value out of range.
        keep.push_back(values(s.width, s.width == 8 ? 18 : 9));
        const std::vector<long long>& v = keep.back();
        Fields f{s.width, std::vector<unsigned char>(kInputs * s.width), {}};
        // The plain writer produces the fields for the read cases. The check below compares it
        // with the converter's writer byte for byte, so both directions rest on the same data.
        for (size_t i = 0; i < kInputs; ++i) plainIntWrite(v[i], f.bytes.data() + i * s.width, s.width, s.big, true);
        // A deque leaves its elements in place when it grows at the end. In a vector, adding the
        // second shape would move the first one's inputs away from the lambdas that refer to them.
        static std::deque<Fields> fields;
        fields.push_back(f);
        const Fields& in = fields.back();
        DataCnv& cnv = *s.cnv;
        // Copies of the shape's members, captured by value, since the shapes array is gone by the
        // time the lambdas run.
        int32_t w = s.width;
        bool big = s.big;
        for (size_t i = 0; i < kInputs; ++i) {
            unsigned char a[8], b[8];
            cnv.IntFromInt64(v[i], a, w, SIGN_SIGNED);
            plainIntWrite(v[i], b, w, big, true);
            if (std::memcmp(a, b, w)) disagree(s.name, i, hexOf(a, w), hexOf(b, w));
            long long x = cnv.IntToInt64(in.at(i), w, SIGN_SIGNED), y = plainIntRead(in.at(i), w, big, true);
            if (x != y) disagree(s.name, i, std::to_string(x), std::to_string(y));
        }
        vornbench::pair(
            std::string(s.name) + " write", [&cnv, &v, w](benchmark::State& st) {
                unsigned char out[8];
                timed(st, [&](size_t i) {
                    cnv.IntFromInt64(v[i], out, w, SIGN_SIGNED);
                    // The two calls together make the compiler treat out as read, so that the
                    // store is not dropped as unused.
                    benchmark::DoNotOptimize(out);
                    benchmark::ClobberMemory();
                });
            },
            [&v, w, big](benchmark::State& st) {
                unsigned char out[8];
                timed(st, [&](size_t i) {
                    plainIntWrite(v[i], out, w, big, true);
                    benchmark::DoNotOptimize(out);
                    benchmark::ClobberMemory();
                });
            });
        vornbench::pair(
            std::string(s.name) + " read", [&cnv, &in, w](benchmark::State& st) {
                timed(st, [&](size_t i) { benchmark::DoNotOptimize(cnv.IntToInt64(in.at(i), w, SIGN_SIGNED)); });
            },
            [&in, w, big](benchmark::State& st) {
                timed(st, [&](size_t i) { benchmark::DoNotOptimize(plainIntRead(in.at(i), w, big, true)); });
            });
    }

    // A decimal of two places in a 4-byte field, and back.
    static std::vector<long long> v = values(41, 9);
    static Fields in{4, std::vector<unsigned char>(kInputs * 4), {}};
    static std::vector<std::vector<unsigned short>> texts;
    for (size_t i = 0; i < kInputs; ++i) {
        plainIntWrite(v[i], in.bytes.data() + i * 4, 4, true, true);
        unsigned short t[40];
        // The integer is the decimal without its point: -12345 gives the text -123.45. The
        // negative case is negated in unsigned arithmetic, as plainScaledText() wants a bare
        // magnitude.
        int32_t n = plainScaledText(v[i] < 0 ? 0 - static_cast<uint64_t>(v[i]) : v[i], v[i] < 0, 2, t);
        texts.push_back(std::vector<unsigned short>(t, t + n));
        // IntFromDec() is given no length, so the text must end in a 0.
        texts.back().push_back(0);
    }
    DataCnv& cnv = bigEndian();
    for (size_t i = 0; i < kInputs; ++i) {
        unsigned short t[40];
        int32_t n = plainScaledText(v[i] < 0 ? 0 - static_cast<uint64_t>(v[i]) : v[i], v[i] < 0, 2, t);
        std::string ours = textOf(cnv.IntToDec(in.at(i), 4, 2, SIGN_SIGNED)), plain = narrow(t, n);
        if (ours != plain) disagree("binary int 4B -> decimal", i, ours, plain);
        unsigned char a[4], b[4];
        // Scaling 123.45 by 2 places must give back the integer 12345 the text was made from, so
        // the expected bytes come straight from v[i].
        cnv.IntFromDec(texts[i].data(), a, 4, 2);
        plainIntWrite(v[i], b, 4, true, true);
        if (std::memcmp(a, b, 4)) disagree("decimal -> binary int 4B", i, hexOf(a, 4), hexOf(b, 4));
    }
    vornbench::pair(
        "binary int 4B -> decimal (2 places)", [](benchmark::State& st) {
            DataCnv& c = bigEndian();
            timed(st, [&](size_t i) {
                // The result is a named value that dies at the end of the iteration, so making and
                // dropping the PWFData is part of the time.
                PWFData d = c.IntToDec(in.at(i), 4, 2, SIGN_SIGNED);
                benchmark::DoNotOptimize(d);
            });
        },
        [](benchmark::State& st) {
            unsigned short out[40];
            timed(st, [&](size_t i) {
                long long x = plainIntRead(in.at(i), 4, true, true);
                // The baseline leaves its text in a caller's buffer and makes no typed value; the
                // reference cases at the end help to judge that difference.
                benchmark::DoNotOptimize(plainScaledText(x < 0 ? 0 - static_cast<uint64_t>(x) : x, x < 0, 2, out));
                benchmark::ClobberMemory();
            });
        });
    vornbench::pair(
        "decimal (2 places) -> binary int 4B", [](benchmark::State& st) {
            DataCnv& c = bigEndian();
            unsigned char out[4];
            timed(st, [&](size_t i) {
                c.IntFromDec(texts[i].data(), out, 4, 2);
                benchmark::DoNotOptimize(out);
                benchmark::ClobberMemory();
            });
        },
        [](benchmark::State& st) {
            unsigned char out[4];
            timed(st, [&](size_t i) {
                uint64_t m;
                int32_t scale;
                bool neg;
                const std::vector<unsigned short>& t = texts[i];
                // The converter is given a 0-terminated text and finds its end.
                int32_t n = 0;
                while (t[n]) ++n;
                if (!plainParseDecimal(t.data(), n, m, scale, neg)) throw std::invalid_argument("decimal");
                // The texts already have 2 places, so this multiplies by 1, but the baseline still
                // runs the step because a real writer could not assume it.
                uint64_t x = plainRescale(m, scale, 2);
                plainIntWrite(neg ? -static_cast<long long>(x) : static_cast<long long>(x), out, 4, true, true);
                benchmark::DoNotOptimize(out);
                benchmark::ClobberMemory();
            });
        });
}

// ---- packed decimals ----

void packedDecimals()
{
    // The digit counts fill the fields: 2 * 8 - 1 = 15 digits for 8 bytes and 2 * 6 - 1 = 11 for
    // 6, so each value fits and the longest ones use the whole field.
    static std::vector<long long> v8 = values(7, 15);
    static Fields in8{8, std::vector<unsigned char>(kInputs * 8), {}};
    for (size_t i = 0; i < kInputs; ++i) plainPackedWrite(v8[i], in8.bytes.data() + i * 8, 8, true);
    static std::vector<long long> v6 = values(11, 11);
    static Fields in6{6, std::vector<unsigned char>(kInputs * 6), {}};
    static std::vector<std::vector<unsigned short>> texts;
    for (size_t i = 0; i < kInputs; ++i) {
        plainPackedWrite(v6[i], in6.bytes.data() + i * 6, 6, true);
        unsigned short t[40];
        // The same numbers as in in6, read as having 2 places, so texts[i] and field i stand for
        // one value and serve both directions.
        int32_t n = plainScaledText(v6[i] < 0 ? 0 - static_cast<uint64_t>(v6[i]) : v6[i], v6[i] < 0, 2, t);
        texts.push_back(std::vector<unsigned short>(t, t + n));
        texts.back().push_back(0);
    }
    DataCnv& cnv = bigEndian();
    for (size_t i = 0; i < kInputs; ++i) {
        bool neg = false;
        long long x = cnv.PckdDecToPWFInt64(in8.at(i), 8, ENDIAN_BIG, 0, SIGN_SIGNED).getInt64Value();
        // neg only satisfies the signature; the returned number already carries the sign.
        long long y = plainPackedRead(in8.at(i), 8, 0, neg);
        if (x != y) disagree("packed 8B read", i, std::to_string(x), std::to_string(y));
        unsigned char a[8];
        cnv.PckdDecFromPWFInt64(v8[i], a, 8, ENDIAN_BIG, 0, SIGN_SIGNED);
        if (std::memcmp(a, in8.at(i), 8)) disagree("packed 8B write", i, hexOf(a, 8), hexOf(in8.at(i), 8));
        unsigned short t[40];
        int32_t n = plainPackedToDecimalText(in6.at(i), 6, 2, t);
        std::string ours = textOf(cnv.PckdDecToDec(in6.at(i), 6, ENDIAN_BIG, 2, SIGN_SIGNED));
        if (ours != narrow(t, n)) disagree("packed 6B -> decimal", i, ours, narrow(t, n));
        // The buffer a is reused from the 8-byte check; only its first 6 bytes are written and
        // compared here.
        cnv.PckdDecFromDec(texts[i].data(), a, 6, ENDIAN_BIG, 2, SIGN_SIGNED);
        if (std::memcmp(a, in6.at(i), 6)) disagree("decimal -> packed 6B", i, hexOf(a, 6), hexOf(in6.at(i), 6));
        // Compared with != and no tolerance: both sides have to round to the very same double.
        double d = cnv.PckdDecToDbl(in8.at(i), 8, ENDIAN_BIG, 2, SIGN_SIGNED), e = plainPackedToDouble(in8.at(i), 8, 2);
        if (d != e) disagree("packed 8B -> double", i, std::to_string(d), std::to_string(e));
    }
    vornbench::pair(
        "packed 8B (15 digits) -> int64", [](benchmark::State& st) {
            DataCnv& c = bigEndian();
            timed(st, [&](size_t i) {
                // The number is taken out of the returned PWFData inside the loop, since that is
                // what a caller who wants an int64 has to do.
                benchmark::DoNotOptimize(c.PckdDecToPWFInt64(in8.at(i), 8, ENDIAN_BIG, 0, SIGN_SIGNED).getInt64Value());
            });
        },
        [](benchmark::State& st) {
            timed(st, [&](size_t i) {
                bool neg = false;
                benchmark::DoNotOptimize(plainPackedRead(in8.at(i), 8, 0, neg));
            });
        });
    vornbench::pair(
        "int64 -> packed 8B", [](benchmark::State& st) {
            DataCnv& c = bigEndian();
            unsigned char out[8];
            timed(st, [&](size_t i) {
                c.PckdDecFromPWFInt64(v8[i], out, 8, ENDIAN_BIG, 0, SIGN_SIGNED);
                benchmark::DoNotOptimize(out);
                benchmark::ClobberMemory();
            });
        },
        [](benchmark::State& st) {
            unsigned char out[8];
            timed(st, [&](size_t i) {
                plainPackedWrite(v8[i], out, 8, true);
                benchmark::DoNotOptimize(out);
                benchmark::ClobberMemory();
            });
        });
    vornbench::pair(
        "packed 6B -> decimal (2 places)", [](benchmark::State& st) {
            DataCnv& c = bigEndian();
            timed(st, [&](size_t i) {
                PWFData d = c.PckdDecToDec(in6.at(i), 6, ENDIAN_BIG, 2, SIGN_SIGNED);
                benchmark::DoNotOptimize(d);
            });
        },
        [](benchmark::State& st) {
            unsigned short out[40];
            timed(st, [&](size_t i) {
                benchmark::DoNotOptimize(plainPackedToDecimalText(in6.at(i), 6, 2, out));
                benchmark::ClobberMemory();
            });
        });
    vornbench::pair(
        "decimal (2 places) -> packed 6B", [](benchmark::State& st) {
            DataCnv& c = bigEndian();
            unsigned char out[6];
            timed(st, [&](size_t i) {
                c.PckdDecFromDec(texts[i].data(), out, 6, ENDIAN_BIG, 2, SIGN_SIGNED);
                benchmark::DoNotOptimize(out);
                benchmark::ClobberMemory();
            });
        },
        [](benchmark::State& st) {
            unsigned char out[6];
            timed(st, [&](size_t i) {
                const std::vector<unsigned short>& t = texts[i];
                // The converter is given a 0-terminated text and finds its end.
                int32_t n = 0;
                while (t[n]) ++n;
                // The measured length n is spent inside the loop on purpose, to match the
                // converter's call, which gets only a pointer.
                plainDecimalTextToPacked(t.data(), n, out, 6, 2);
                benchmark::DoNotOptimize(out);
                benchmark::ClobberMemory();
            });
        });
    vornbench::pair(
        "packed 8B -> double (2 places)", [](benchmark::State& st) {
            DataCnv& c = bigEndian();
            timed(st, [&](size_t i) { benchmark::DoNotOptimize(c.PckdDecToDbl(in8.at(i), 8, ENDIAN_BIG, 2, SIGN_SIGNED)); });
        },
        [](benchmark::State& st) {
            timed(st, [&](size_t i) { benchmark::DoNotOptimize(plainPackedToDouble(in8.at(i), 8, 2)); });
        });
}

// ---- zoned decimals ----

void zonedDecimals()
{
    // Up to 10 digits for a 10-byte field: the sign takes no byte of its own, so the longest
    // values fill it completely.
    static std::vector<long long> v = values(13, 10);
    static Fields in{10, std::vector<unsigned char>(kInputs * 10), {}};
    static std::vector<std::vector<unsigned short>> texts;
    for (size_t i = 0; i < kInputs; ++i) {
        // Inputs come from the plain writer, and the check below holds the converter's writer to
        // the same bytes before they are used for timing.
        plainZonedWrite(v[i], in.bytes.data() + i * 10, 10, kSignPositive, kSignNegative);
        unsigned short t[40];
        int32_t n = plainScaledText(v[i] < 0 ? 0 - static_cast<uint64_t>(v[i]) : v[i], v[i] < 0, 2, t);
        texts.push_back(std::vector<unsigned short>(t, t + n));
        texts.back().push_back(0);
    }
    DataCnv& cnv = latin1();
    for (size_t i = 0; i < kInputs; ++i) {
        long long x = cnv.ExtDecToInt64(in.at(i), 10, SIGN_SIGNED, JUST_RIGHT, '0', true, true, kSignPositive,
                                        kSignNegative);
        bool neg;
        long long y = plainZonedRead(in.at(i), 10, kSignPositive, kSignNegative, neg);
        if (x != y) disagree("zoned read", i, std::to_string(x), std::to_string(y));
        unsigned char a[10];
        int32_t n = 10;
        cnv.ExtDecFromInt64(v[i], a, n, SIGN_SIGNED, JUST_RIGHT, '0', true, true, kSignPositive, kSignNegative);
        if (std::memcmp(a, in.at(i), 10)) disagree("zoned write", i, hexOf(a, 10), hexOf(in.at(i), 10));
        unsigned short t[40];
        int32_t k = plainZonedToDecimalText(in.at(i), 10, 2, kSignPositive, kSignNegative, t);
        std::string ours = textOf(cnv.ExtDecToDec(in.at(i), 10, 2, SIGN_SIGNED, JUST_RIGHT, '0', true, true,
                                                  kSignPositive, kSignNegative));
        if (ours != narrow(t, k)) disagree("zoned -> decimal", i, ours, narrow(t, k));
        // Set again before the next call, because the call gets n itself as the field length and
        // not a constant.
        n = 10;
        cnv.ExtDecFromDec(texts[i].data(), a, n, 2, SIGN_SIGNED, JUST_RIGHT, '0', true, true, kSignPositive,
                          kSignNegative);
        if (std::memcmp(a, in.at(i), 10)) disagree("decimal -> zoned", i, hexOf(a, 10), hexOf(in.at(i), 10));
    }
    vornbench::pair(
        "zoned 10B Latin-1 -> int64", [](benchmark::State& st) {
            DataCnv& c = latin1();
            timed(st, [&](size_t i) {
                benchmark::DoNotOptimize(c.ExtDecToInt64(in.at(i), 10, SIGN_SIGNED, JUST_RIGHT, '0', true, true,
                                                         kSignPositive, kSignNegative));
            });
        },
        [](benchmark::State& st) {
            timed(st, [&](size_t i) {
                bool neg;
                benchmark::DoNotOptimize(plainZonedRead(in.at(i), 10, kSignPositive, kSignNegative, neg));
            });
        });
    vornbench::pair(
        "int64 -> zoned 10B Latin-1", [](benchmark::State& st) {
            DataCnv& c = latin1();
            unsigned char out[10];
            timed(st, [&](size_t i) {
                // Declared inside the loop so that each conversion starts from the full field
                // length, whatever the previous call left in n.
                int32_t n = 10;
                c.ExtDecFromInt64(v[i], out, n, SIGN_SIGNED, JUST_RIGHT, '0', true, true, kSignPositive, kSignNegative);
                benchmark::DoNotOptimize(out);
                benchmark::ClobberMemory();
            });
        },
        [](benchmark::State& st) {
            unsigned char out[10];
            timed(st, [&](size_t i) {
                plainZonedWrite(v[i], out, 10, kSignPositive, kSignNegative);
                benchmark::DoNotOptimize(out);
                benchmark::ClobberMemory();
            });
        });
    vornbench::pair(
        "zoned 10B -> decimal (2 places)", [](benchmark::State& st) {
            DataCnv& c = latin1();
            timed(st, [&](size_t i) {
                PWFData d = c.ExtDecToDec(in.at(i), 10, 2, SIGN_SIGNED, JUST_RIGHT, '0', true, true, kSignPositive,
                                          kSignNegative);
                // As in the packed case, the PWFData is created and destroyed within the iteration
                // and so is timed.
                benchmark::DoNotOptimize(d);
            });
        },
        [](benchmark::State& st) {
            unsigned short out[40];
            timed(st, [&](size_t i) {
                benchmark::DoNotOptimize(plainZonedToDecimalText(in.at(i), 10, 2, kSignPositive, kSignNegative, out));
                benchmark::ClobberMemory();
            });
        });
    vornbench::pair(
        "decimal (2 places) -> zoned 10B", [](benchmark::State& st) {
            DataCnv& c = latin1();
            unsigned char out[10];
            timed(st, [&](size_t i) {
                int32_t n = 10;
                c.ExtDecFromDec(texts[i].data(), out, n, 2, SIGN_SIGNED, JUST_RIGHT, '0', true, true, kSignPositive,
                                kSignNegative);
                benchmark::DoNotOptimize(out);
                benchmark::ClobberMemory();
            });
        },
        [](benchmark::State& st) {
            unsigned char out[10];
            timed(st, [&](size_t i) {
                const std::vector<unsigned short>& t = texts[i];
                int32_t n = 0;
                while (t[n]) ++n;
                plainDecimalTextToZoned(t.data(), n, out, 10, 2, kSignPositive, kSignNegative);
                benchmark::DoNotOptimize(out);
                benchmark::ClobberMemory();
            });
        });
}

// ---- text ----

void texts()
{
    // Integers right-justified in 20 units of spaces, and written into 20
    // units of zeros.
    static std::vector<long long> ints = values(17, 18);
    static std::vector<std::vector<unsigned short>> intTexts;
    for (long long x : ints) {
        std::string s = std::to_string(x);
        // A number of 18 digits with its sign takes 19 characters, so at least one space always
        // goes in front and the count cannot go below zero. No terminator is added; both readers
        // are told the length 20.
        intTexts.push_back(units(std::string(20 - s.size(), ' ') + s));
    }
    // Decimals of 0 to 4 places, written with 2.
    static std::vector<std::vector<unsigned short>> decimals;
    // This one state feeds the three loops that follow, so changing their order or adding a draw
    // changes the later inputs.
    uint64_t seed = 19;
    for (long long x : values(23, 15)) {
        // 0 to 4 places, written later with 2, exercises the three ways of rescaling: adding
        // zeros, leaving the digits alone, and rounding.
        int32_t places = static_cast<int32_t>(splitmix(seed) % 5);
        unsigned short t[40];
        int32_t n = plainScaledText(x < 0 ? 0 - static_cast<uint64_t>(x) : x, x < 0, places, t);
        decimals.push_back(std::vector<unsigned short>(t, t + n));
        decimals.back().push_back(0);
    }
    // Doubles of every size, as their shortest texts.
    static std::vector<double> doubles;
    static std::vector<std::vector<unsigned short>> doubleTexts;
    for (long long x : values(29, 15)) {
        int32_t places = static_cast<int32_t>(splitmix(seed) % 8);
        doubles.push_back(static_cast<double>(x) / static_cast<double>(kPow10[places]));
        char buf[64];
        // Without a format, to_chars picks the shorter of fixed and scientific notation, so some
        // inputs carry an exponent: 0.0000001 comes out as 1e-07. The text reads back as exactly
        // the same double, which the check below relies on.
        char* end = std::to_chars(buf, buf + sizeof buf, doubles.back()).ptr;
        doubleTexts.push_back(units(std::string(buf, end)));
    }
    // Integer values of every length, one in four unsigned past 2^63 - 1,
    // as a writer turns the value of an element into its text.
    static std::vector<PWFData> intValues;
    for (long long x : values(43, 18)) {
        // Setting bit 63 lifts the value to 2^63 or more: 5 becomes 9223372036854775813. It passes
        // through long long for the constructor, whose second argument marks it as unsigned.
        const unsigned long long beyond = static_cast<unsigned long long>(x) | (1ULL << 63);
        intValues.push_back((splitmix(seed) & 3) == 0 ? PWFData(static_cast<long long>(beyond), true) : PWFData(x));
    }
    auto str = [](const VornWstring& w) { return narrow(w.c_str(), static_cast<int32_t>(w.length())); };
    DataCnv& cnv = bigEndian();
    for (size_t i = 0; i < kInputs; ++i) {
        const std::string ours = str(cnv.StandardStrFromData(intValues[i]));
        const std::string plain = str(plainIntegerValueText(intValues[i]));
        if (ours != plain) disagree("integer value text", i, ours, plain);
    }
    for (size_t i = 0; i < kInputs; ++i) {
        const std::vector<unsigned short>& t = intTexts[i];
        long long x = cnv.StrToInt64(t.data(), 20, SIGN_LEADING, DataCnv::US_MINUS, DataCnv::US_PLUS, TRIM_LEADING,
                                     JUST_RIGHT, ' ', true);
        // Only the converter's number is printed; the other text in the message is the input
        // itself.
        if (x != plainTextToInt(t.data(), 20)) disagree("integer text", i, std::to_string(x), narrow(t.data(), 20));
        unsigned short a[40], b[40];
        int32_t n = 20;
        cnv.StrFromInt64(ints[i], a, n, SIGN_LEADING, DataCnv::US_MINUS, DataCnv::US_PLUS, true, JUST_RIGHT, '0', true);
        int32_t m = plainIntToFixedText(ints[i], b, 20);
        if (narrow(a, n) != narrow(b, m)) disagree("integer to text", i, narrow(a, n), narrow(b, m));
        const std::vector<unsigned short>& d = decimals[i];
        // Leaves out the 0 at the end. StrToDec() and the baseline are told the length, while
        // StrFromDec() below gets only the pointer and needs that 0.
        int32_t dn = static_cast<int32_t>(d.size() - 1);
        std::string ours = textOf(cnv.StrToDec(d.data(), dn, false, 0, DataCnv::US_DECIMAL, SIGN_LEADING,
                                               DataCnv::US_MINUS, DataCnv::US_PLUS, TRIM_NONE, JUST_LEFT, '0', true));
        m = plainDecimalToCanonical(d.data(), dn, b);
        if (ours != narrow(b, m)) disagree("decimal text", i, ours, narrow(b, m));
        n = 20;
        cnv.StrFromDec(d.data(), a, n, false, 2, DataCnv::US_DECIMAL, SIGN_LEADING, DataCnv::US_MINUS,
                       DataCnv::US_PLUS, true, JUST_RIGHT, '0', true, false);
        m = plainDecimalToFixedText(d.data(), dn, 2, b, 20);
        if (narrow(a, n) != narrow(b, m)) disagree("decimal to text", i, narrow(a, n), narrow(b, m));
        const std::vector<unsigned short>& f = doubleTexts[i];
        double y = cnv.StrToDbl(f.data(), static_cast<int32_t>(f.size()));
        // An exact comparison, possible because doubleTexts[i] was made to read back as this
        // double.
        if (y != doubles[i]) disagree("float text", i, std::to_string(y), narrow(f.data(), static_cast<int32_t>(f.size())));
        // n goes in as the room in a and is read after the call as the length of the text, so the
        // comparison covers just the units written.
        n = 40;
        cnv.StrFromDbl(doubles[i], a, n, false, -1, DataCnv::US_DECIMAL, SIGN_LEADING, DataCnv::US_MINUS,
                       DataCnv::US_PLUS, false, JUST_LEFT, ' ', true);
        m = plainDoubleToText(doubles[i], b);
        if (narrow(a, n) != narrow(b, m)) disagree("float to text", i, narrow(a, n), narrow(b, m));
    }
    vornbench::pair(
        "integer text (20 units) -> int64", [](benchmark::State& st) {
            DataCnv& c = bigEndian();
            timed(st, [&](size_t i) {
                benchmark::DoNotOptimize(c.StrToInt64(intTexts[i].data(), 20, SIGN_LEADING, DataCnv::US_MINUS,
                                                      DataCnv::US_PLUS, TRIM_LEADING, JUST_RIGHT, ' ', true));
            });
        },
        [](benchmark::State& st) {
            timed(st, [&](size_t i) { benchmark::DoNotOptimize(plainTextToInt(intTexts[i].data(), 20)); });
        });
    vornbench::pair(
        "int64 -> integer text (20 units)", [](benchmark::State& st) {
            DataCnv& c = bigEndian();
            // Exactly the field's 20 units, which the zeros fill whatever the number's length.
            unsigned short out[20];
            timed(st, [&](size_t i) {
                int32_t n = 20;
                c.StrFromInt64(ints[i], out, n, SIGN_LEADING, DataCnv::US_MINUS, DataCnv::US_PLUS, true, JUST_RIGHT,
                               '0', true);
                benchmark::DoNotOptimize(out);
                benchmark::ClobberMemory();
            });
        },
        [](benchmark::State& st) {
            unsigned short out[20];
            timed(st, [&](size_t i) {
                benchmark::DoNotOptimize(plainIntToFixedText(ints[i], out, 20));
                benchmark::ClobberMemory();
            });
        });
    vornbench::pair(
        "integer value -> standard text", [](benchmark::State& st) {
            DataCnv& c = bigEndian();
            timed(st, [&](size_t i) { benchmark::DoNotOptimize(c.StandardStrFromData(intValues[i])); });
        },
        [](benchmark::State& st) {
            timed(st, [&](size_t i) { benchmark::DoNotOptimize(plainIntegerValueText(intValues[i])); });
        });
    vornbench::pair(
        "decimal text -> decimal", [](benchmark::State& st) {
            DataCnv& c = bigEndian();
            timed(st, [&](size_t i) {
                const std::vector<unsigned short>& d = decimals[i];
                // The length is passed here, and the baseline gets it too, so neither side
                // searches for the end of the text.
                PWFData v = c.StrToDec(d.data(), static_cast<int32_t>(d.size() - 1), false, 0, DataCnv::US_DECIMAL,
                                       SIGN_LEADING, DataCnv::US_MINUS, DataCnv::US_PLUS, TRIM_NONE, JUST_LEFT, '0',
                                       true);
                benchmark::DoNotOptimize(v);
            });
        },
        [](benchmark::State& st) {
            unsigned short out[40];
            timed(st, [&](size_t i) {
                const std::vector<unsigned short>& d = decimals[i];
                benchmark::DoNotOptimize(plainDecimalToCanonical(d.data(), static_cast<int32_t>(d.size() - 1), out));
                benchmark::ClobberMemory();
            });
        });
    vornbench::pair(
        "decimal -> text (2 places, 20 units)", [](benchmark::State& st) {
            DataCnv& c = bigEndian();
            unsigned short out[20];
            timed(st, [&](size_t i) {
                int32_t n = 20;
                c.StrFromDec(decimals[i].data(), out, n, false, 2, DataCnv::US_DECIMAL, SIGN_LEADING, DataCnv::US_MINUS,
                             DataCnv::US_PLUS, true, JUST_RIGHT, '0', true, false);
                benchmark::DoNotOptimize(out);
                benchmark::ClobberMemory();
            });
        },
        [](benchmark::State& st) {
            unsigned short out[20];
            timed(st, [&](size_t i) {
                const std::vector<unsigned short>& d = decimals[i];
                // The converter's call in this pair has no length argument, so the baseline finds
                // the end as well and pays the same cost.
                int32_t n = 0;
                while (d[n]) ++n;
                benchmark::DoNotOptimize(plainDecimalToFixedText(d.data(), n, 2, out, 20));
                benchmark::ClobberMemory();
            });
        });
    vornbench::pair(
        "float text -> double", [](benchmark::State& st) {
            DataCnv& c = bigEndian();
            timed(st, [&](size_t i) {
                const std::vector<unsigned short>& f = doubleTexts[i];
                benchmark::DoNotOptimize(c.StrToDbl(f.data(), static_cast<int32_t>(f.size())));
            });
        },
        [](benchmark::State& st) {
            timed(st, [&](size_t i) {
                const std::vector<unsigned short>& f = doubleTexts[i];
                benchmark::DoNotOptimize(plainTextToDouble(f.data(), static_cast<int32_t>(f.size())));
            });
        });
    vornbench::pair(
        "double -> text", [](benchmark::State& st) {
            DataCnv& c = bigEndian();
            unsigned short out[40];
            timed(st, [&](size_t i) {
                int32_t n = 40;
                c.StrFromDbl(doubles[i], out, n, false, -1, DataCnv::US_DECIMAL, SIGN_LEADING, DataCnv::US_MINUS,
                             DataCnv::US_PLUS, false, JUST_LEFT, ' ', true);
                benchmark::DoNotOptimize(out);
                benchmark::ClobberMemory();
            });
        },
        [](benchmark::State& st) {
            // As large as the buffer inside plainDoubleToText(), so whatever that function can
            // produce fits.
            unsigned short out[400];
            timed(st, [&](size_t i) {
                benchmark::DoNotOptimize(plainDoubleToText(doubles[i], out));
                benchmark::ClobberMemory();
            });
        });
}

// ---- floats ----

void floats()
{
    static std::vector<double> v;
    uint64_t seed = 31;
    // Dividing by 1 to 10^7 gives whole numbers and fractions alike, so the bytes of the fields
    // vary along their whole length.
    for (long long x : values(37, 15)) v.push_back(static_cast<double>(x) / static_cast<double>(kPow10[splitmix(seed) % 8]));
    static Fields in{8, std::vector<unsigned char>(kInputs * 8), {}};
    // Written big-endian to match the converter that bigEndian() returns.
    for (size_t i = 0; i < kInputs; ++i) plainFloatWrite(v[i], in.bytes.data() + i * 8, true);
    DataCnv& cnv = bigEndian();
    for (size_t i = 0; i < kInputs; ++i) {
        unsigned char a[8];
        cnv.FltFromDbl(v[i], a, 8);
        if (std::memcmp(a, in.at(i), 8)) disagree("float write", i, hexOf(a, 8), hexOf(in.at(i), 8));
        // The texts are left empty; the case and the input's index identify the failure.
        if (cnv.FltToDbl(in.at(i), 8) != v[i]) disagree("float read", i, "", "");
    }
    vornbench::pair(
        "float 8B big-endian write", [](benchmark::State& st) {
            DataCnv& c = bigEndian();
            unsigned char out[8];
            timed(st, [&](size_t i) {
                c.FltFromDbl(v[i], out, 8);
                benchmark::DoNotOptimize(out);
                benchmark::ClobberMemory();
            });
        },
        [](benchmark::State& st) {
            unsigned char out[8];
            timed(st, [&](size_t i) {
                plainFloatWrite(v[i], out, true);
                benchmark::DoNotOptimize(out);
                benchmark::ClobberMemory();
            });
        });
    vornbench::pair(
        "float 8B big-endian read", [](benchmark::State& st) {
            DataCnv& c = bigEndian();
            timed(st, [&](size_t i) { benchmark::DoNotOptimize(c.FltToDbl(in.at(i), 8)); });
        },
        [](benchmark::State& st) {
            timed(st, [&](size_t i) { benchmark::DoNotOptimize(plainFloatRead(in.at(i), true)); });
        });
}

// ---- date-times ----
// A date pattern of fixed numeric fields is read and written by the
// converter itself; its same-run baseline is the ISO form of the same
// date-time, which has always been. A pattern with a month name still goes
// through the date library (its objects kept by the converter).

void dateTimes()
{
    // The terminator is pushed after the text, so the lengths passed below are size() - 1. These
    // vectors are static for the lambdas that use them after this function has returned. There is
    // no comparison loop in this group, since the baselines are the converter itself on another
    // form of the text.
    static std::vector<unsigned short> iso = units("2024-02-29T23:59:59.123+05:30");
    iso.push_back(0);
    static std::vector<unsigned short> isoPlain = units("2024-02-29T23:59:59");
    isoPlain.push_back(0);
    static std::vector<unsigned short> text = units("29/02/24 23:59:59");
    text.push_back(0);
    static std::vector<unsigned short> readPattern = units("dd/MM/yy HH:mm:ss");
    readPattern.push_back(0);
    static std::vector<unsigned short> writePattern = units("yyyy-MM-dd HH:mm:ss");
    writePattern.push_back(0);
    static std::vector<unsigned short> namedText = units("Thu, 29 Feb 2024");
    namedText.push_back(0);
    static std::vector<unsigned short> namedPattern = units("EEE, d MMM yyyy");
    namedPattern.push_back(0);
    // Registered alone, so it appears in the table's first column with dashes for baseline and
    // ratio.
    vornbench::single("ISO date-time text -> date-time", [](benchmark::State& st) {
        DataCnv& c = bigEndian();
        timed(st, [&](size_t) {
            benchmark::DoNotOptimize(c.StrToDateTime(iso.data(), nullptr, static_cast<int32_t>(iso.size() - 1)));
        });
    });
    vornbench::pair(
        "fixed-pattern date-time text -> date-time (baseline: ISO text)",
        [](benchmark::State& st) {
            DataCnv& c = bigEndian();
            timed(st, [&](size_t) {
                benchmark::DoNotOptimize(
                    c.StrToDateTime(text.data(), readPattern.data(), static_cast<int32_t>(text.size() - 1)));
            });
        },
        [](benchmark::State& st) {
            DataCnv& c = bigEndian();
            timed(st, [&](size_t) {
                // The same call with no pattern, on the same date and time, so the ratio shows
                // what reading by a pattern costs over the ISO form.
                benchmark::DoNotOptimize(
                    c.StrToDateTime(isoPlain.data(), nullptr, static_cast<int32_t>(isoPlain.size() - 1)));
            });
        });
    vornbench::pair(
        "date-time -> fixed-pattern date-time text (baseline: ISO text)",
        [](benchmark::State& st) {
            DataCnv& c = bigEndian();
            // Parsed once before the timed loop, so that only the writing is measured.
            PWFDateTime v = c.StrToDateTime(isoPlain.data(), nullptr, -1);
            timed(st, [&](size_t) {
                PWFData t = c.StrFromDateTime(v, writePattern.data(), nullptr);
                benchmark::DoNotOptimize(t);
            });
        },
        [](benchmark::State& st) {
            DataCnv& c = bigEndian();
            PWFDateTime v = c.StrToDateTime(isoPlain.data(), nullptr, -1);
            timed(st, [&](size_t) {
                // A null pattern selects the ISO form this case is compared with.
                PWFData t = c.StrFromDateTime(v, nullptr, nullptr);
                benchmark::DoNotOptimize(t);
            });
        });
    // Day and month names cannot be read as fixed numeric fields. Without a baseline in the same
    // run, its time is best read next to the fixed-pattern cases above.
    vornbench::single("month-name date-time text -> date-time (date library)", [](benchmark::State& st) {
        DataCnv& c = bigEndian();
        timed(st, [&](size_t) {
            benchmark::DoNotOptimize(
                c.StrToDateTime(namedText.data(), namedPattern.data(), static_cast<int32_t>(namedText.size() - 1)));
        });
    });
}

// ---- what the typed value itself costs, for reading the ratios ----

void values()
{
    // 13 units and no terminator; the constructor below is given the length.
    static std::vector<unsigned short> decimal = units("-123456789.12");
    vornbench::single("reference: PWFData int64 made and dropped", [](benchmark::State& st) {
        timed(st, [&](size_t i) {
            // Compare this with the baselines that return a bare number: in the packed to int64
            // pair, part of the converter's time is a value like this one.
            PWFData v(static_cast<long long>(i), false);
            benchmark::DoNotOptimize(v);
        });
    });
    vornbench::single("reference: PWFData 13-unit decimal made and dropped", [](benchmark::State& st) {
        timed(st, [&](size_t) {
            // Builds the value from text, as the counterpart for the cases that end in a decimal.
            PWFData v(decimal.data(), static_cast<int32_t>(decimal.size()), LT_DECIMAL);
            benchmark::DoNotOptimize(v);
        });
    });
}

}  // namespace

// The order of these calls is the order of the closing table. All inputs are built and all
// comparisons made here, even when a filter selects a few cases, so a disagreement in any group
// stops the run. The last call takes no arguments and so picks the reference cases, not the
// generator of the same name.
void vornbench::registerBenchmarks()
{
    binaryIntegers();
    packedDecimals();
    zonedDecimals();
    texts();
    floats();
    dateTimes();
    values();
}
