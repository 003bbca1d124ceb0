// Shared inner parts of the DataCnv sources: the throw convention, exact
// decimal digits, text spans, and the 64-bit forms of fixed-size numbers.
#ifndef DATACNVIMPL_H
#define DATACNVIMPL_H

#include "datacnv.h"
#include "datacnverrors.h"
#include "vornexception.h"

#include <cstring>
#include <string>
#include <vector>

// Characters of the message's code page: Unicode code pages map directly,
// any other must be a single-byte code page known to ICU as "ibm-<ccsid>".
struct DataCnv::CodePageMap {
    enum Kind { SINGLE, UTF8, UTF16, UTF32, UNSUPPORTED } kind = UNSUPPORTED;
    bool bigEndian = false;
    bool ebcdic = false;
    unsigned short toUnit[256];
    struct Pair { unsigned short unit; unsigned char byte; };
    Pair fromUnit[256];
    int32_t fromCount = 0;

    // Single-byte code pages: the byte of each unit below 256, or -1. Digits,
    // signs and pads are found here without a search.
    int16_t lowUnitByte[256];
    // The byte of "0" when the digits are ten bytes in a row from it, each a
    // character of its own (ASCII and UTF-8 0x30, EBCDIC 0xF0); else -1.
    int16_t digitZero = -1;

    static void build(CodePageMap& m, int32_t ccsid, EEndian order);
    // Fills lowUnitByte and digitZero (after build).
    void indexLowUnits();
    // Characters of at most 4 bytes; 0 when not mappable.
    int32_t encode(unsigned short u, unsigned char* out) const
    {
        if (kind == SINGLE && u < 256) {
            if (lowUnitByte[u] < 0) return 0;
            out[0] = static_cast<unsigned char>(lowUnitByte[u]);
            return 1;
        }
        return encodeOther(u, out);
    }
    int32_t encodeOther(unsigned short u, unsigned char* out) const;
    // One character at p (avail bytes); false when none can be read.
    bool decode(const unsigned char* p, int32_t avail, unsigned short& u, int32_t& used) const;
};

inline const DataCnv::CodePageMap& DataCnv::codePage() const { return iCodePage ? *iCodePage : buildCodePage(); }

namespace datacnv {

// The "Throwing exception" record at trace level 3 and above, then the
// exception, as every library of the system reports a failure.
// Out of line and cold: the conversions' own frames stay small.
template <class... A>
[[noreturn, gnu::noinline, gnu::cold]] void fail(const VornLogSource* source, int32_t line, const char* function,
                                                 const char* key, uint32_t number, const A&... inserts)
{
    if (VornLog::isTraceActive()) {
        VornLog::TraceItem record(source, function);
        record << "Throwing exception" << "dataconv" << line << key;
        (void)(record << ... << inserts);
    }
    VornConversionException e(source, "dataconv", line, function, VornLog::iDefaultLogSource, number);
    (void)(e << ... << inserts);
    e.throwThis();
}

#define DC_FAIL(SOURCE, FUNCTION, NUMBER, ...) ::datacnv::fail(SOURCE, __LINE__, FUNCTION, #NUMBER, NUMBER, __VA_ARGS__)

// Decimal places beyond this belong to no field; they would only build
// numbers of millions of digits and overflow the digit counts.
constexpr int32_t kMaxPlaces = 1000;

inline void checkPlaces(const VornLogSource* source, const char* function, int32_t places)
{
    if (places < -kMaxPlaces || places > kMaxPlaces)
        DC_FAIL(source, function, DC_INVALID_LENGTH, "Invalid number of decimal places", places);
}

// Units given as pointer and length (-1: up to the terminating 0).
inline int32_t unitLength(const unsigned short* p, int32_t n)
{
    if (!p) return 0;
    if (n >= 0) return n;
    int32_t k = 0;
    while (p[k]) ++k;
    return k;
}

inline VornWstring wtext(const unsigned short* p, int32_t n)
{
    VornWstring s;
    n = unitLength(p, n);
    if (n > 0) s.assignInternal(p, static_cast<unsigned int>(n), 0);
    return s;
}

// A double for an error insert.
std::string dblText(double v);

// Bytes as upper-case hexadecimal digits for an error insert (at most 64).
std::string hexInsert(const unsigned char* p, int32_t n);

// A span of units with the pads removed as a trim type says.
void trimSpan(const unsigned short*& p, int32_t& n, ETrimType trim, EJustification just, unsigned short pad);

// A view of the digits of a number for layoutNumber: digits (most
// significant first), how many of them are fraction, the sign. A digit's
// character is base + the digit. Without digits, the count digits of
// magnitude (a SmallDec's, no leading zeros) are meant.
struct DigitsView {
    const unsigned char* digits;
    int32_t count;
    int32_t scale;
    bool negative;
    bool zero;
    unsigned short base;
    unsigned long long magnitude;
};

// An exact decimal: sign, digit values (most significant first) and the
// number of them that are fraction. Short numbers stay in the object.
class DecNum {
public:
    DecNum() = default;
    DecNum(const DecNum&) = delete;
    DecNum& operator=(const DecNum&) = delete;

    bool negative = false;
    int32_t scale = 0;

    int32_t count() const { return iCount; }
    const unsigned char* digits() const { return iHeap.empty() ? iLocal : iHeap.data(); }
    unsigned char* digits() { return iHeap.empty() ? iLocal : iHeap.data(); }
    void clear() { iCount = 0; scale = 0; negative = false; iHeap.clear(); }
    void push(unsigned char d);
    bool isZero() const;
    // Leading zeros of the integer part go; at least one integer digit stays
    // when there is no fraction.
    void normalize();
    // The stored digits become a number with places digits of fraction
    // (zeros are put in front when there are not enough digits).
    void setPlaces(int32_t places);
    // [-]digits[.digits] into out; the units written, or -1 when room is short.
    int32_t toUnits(unsigned short* out, int32_t room) const;
    // Brings the fraction to newScale digits; surplus digits are rounded half
    // away from zero, or dropped when truncate.
    void rescale(int32_t newScale, bool truncate);
    // Digits of the integer part (after normalize).
    int32_t integerDigits() const { return iCount - scale; }
    // The integer part, false when it does not fit (fraction ignored).
    bool toInt64(long long& v) const;
    bool toUInt64(unsigned long long& v) const;
    void fromInt64(long long v);
    void fromUInt64(unsigned long long v, bool neg = false);
    // [-]digits[.digits] with a zero before a leading point; no sign for zero.
    void appendText(VornWstring& out, const unsigned short* point = nullptr, int32_t pointLength = 0) const;
    DigitsView view() const { return {digits(), iCount, scale, negative, isZero(), '0', 0}; }

private:
    unsigned char iLocal[96];
    std::vector<unsigned char> iHeap;
    int32_t iCount = 0;
};

// A decimal value of the digits; short ones are built without allocating.
PWFData decimalValue(const DecNum& num);

// How number text looks.
struct NumberForm {
    bool impliedPoint = false;
    int32_t places = 0;
    const unsigned short* point = DataCnv::US_DECIMAL;
    int32_t pointLength = 1;
    ESign sign = SIGN_LEADING;
    const unsigned short* negative = DataCnv::US_MINUS;
    int32_t negativeLength = 1;
    const unsigned short* positive = DataCnv::US_PLUS;
    int32_t positiveLength = 1;

    void setTexts(const unsigned short* dp, const unsigned short* neg, const unsigned short* pos);
};

// Reads number text into digits. allowFraction: a decimal point may appear;
// exponent (non-null): an E exponent may follow and is stored there.
bool parseNumber(const unsigned short* p, int32_t n, const NumberForm& form, bool allowFraction, DecNum& out,
                 int32_t* exponent);

// Writes digits with sign and padding into out (room units); false when the
// text does not fit. fixedLength pads to exactly room units.
bool layoutNumber(const DigitsView& num, const NumberForm& form, bool fixedLength, EJustification just,
                  unsigned short pad, unsigned short* out, int32_t room, int32_t& written);

// The decimal text of a double: shortest form that reads back the same.
void doubleToDec(double v, DecNum& out);
// The double nearest to the digits (exponent added to the decimal exponent).
double decToDouble(const DecNum& num, int32_t exponent = 0);

// ---------------------------------------------------------------------------
// Numbers of fixed-size fields. Binary integers, packed and zoned decimals of
// up to 19 digits and integer or decimal text of as many digits fit a 64-bit
// magnitude; these paths convert them without the digit object. Each returns
// false when the number does not fit or the input is not well formed, and the
// caller then takes the DecNum path, which converts what is long and reports
// every failure; both give the same results.

extern const unsigned long long kPow10[20];
extern const double kPow10Double[23];

// Decimal digits of m (1 for 0), without a loop: the bit length gives the
// digit count or one more.
inline int32_t decimalDigits(unsigned long long m)
{
    int32_t bits = 64 - __builtin_clzll(m | 1);
    int32_t t = (bits * 1233) >> 12;  // 1233 / 4096 is just below log10(2)
    return t + ((m | 1) >= kPow10[t] ? 1 : 0);
}

// Fraction digits a SmallDec may carry (a field holds far fewer).
constexpr int32_t kSmallScale = 38;

struct SmallDec {
    unsigned long long magnitude = 0;  // parsed text: below 10^19
    int32_t scale = 0;                 // digits of fraction, 0 to kSmallScale
    bool negative = false;             // never set for zero after normalize()

    static SmallDec of(long long value)
    {
        SmallDec s;
        s.negative = value < 0;
        s.magnitude = static_cast<unsigned long long>(value);
        if (s.negative) s.magnitude = 0ULL - s.magnitude;
        return s;
    }
    void normalize()
    {
        if (magnitude == 0) negative = false;
    }
    // The number for layoutNumber.
    DigitsView view() const
    {
        return {nullptr, decimalDigits(magnitude), scale, negative, magnitude == 0, 0, magnitude};
    }
    // As DecNum::rescale: newScale below 0 is 0; dropped digits round half
    // away from zero or are cut off. False when the result does not fit.
    bool rescale(int32_t newScale, bool truncate);
    // value * 10^places for places above 0 (as shiftPoint). False on overflow.
    bool shift(int32_t places);
    // The whole value (scale 0) as a 64-bit integer; false when it does not fit.
    bool toInt64(long long& v) const
    {
        if (magnitude > (negative ? 0x8000000000000000ULL : 0x7FFFFFFFFFFFFFFFULL)) return false;
        v = static_cast<long long>(negative ? 0ULL - magnitude : magnitude);
        return true;
    }
};

// Sixteen decimal digits, one per nibble (the lowest the least significant):
// their number, pairs, fours and eights of digits combined in place.
inline uint64_t bcdValue(uint64_t x)
{
    x = ((x >> 4) & 0x0F0F0F0F0F0F0F0FULL) * 10 + (x & 0x0F0F0F0F0F0F0F0FULL);
    x = ((x >> 8) & 0x00FF00FF00FF00FFULL) * 100 + (x & 0x00FF00FF00FF00FFULL);
    x = ((x >> 16) & 0x0000FFFF0000FFFFULL) * 10000 + (x & 0x0000FFFF0000FFFFULL);
    return (x >> 32) * 100000000 + (x & 0xFFFFFFFFULL);
}

// Eight digit bytes (the first the most significant, each already 0 to 9
// in its low nibble, high nibbles cleared) read as a little-endian word: their
// number, by three multiplications instead of eight steps.
inline uint32_t eightDigits(uint64_t bytes)
{
    bytes = (bytes * 2561) >> 8;  // 10 * 256 + 1: pairs
    bytes = ((bytes & 0x00FF00FF00FF00FFULL) * 6553601) >> 16;  // 100 * 65536 + 1: fours
    return static_cast<uint32_t>(((bytes & 0x0000FFFF0000FFFFULL) * 42949672960001ULL) >> 32);  // 10000 * 2^32 + 1
}

// As parseNumber, into a SmallDec.
bool parseSmall(const unsigned short* p, int32_t n, const NumberForm& form, bool allowFraction, SmallDec& out,
                int32_t* exponent);
// The shortest decimal that reads back as v (v finite), as doubleToDec.
bool doubleToSmall(double v, SmallDec& out);
// magnitude * 10^exponent as the nearest double, when one IEEE operation
// gives it (both factors exact in a double).
inline bool smallToDouble(unsigned long long magnitude, bool negative, int32_t exponent, double& out)
{
    if (magnitude > (1ULL << 53) || exponent < -22 || exponent > 22) return false;
    double v = static_cast<double>(magnitude);
    v = exponent < 0 ? v / kPow10Double[-exponent] : v * kPow10Double[exponent];
    out = negative ? -v : v;
    return true;
}
// v * 10^places as a whole number, when that product is exact, whole and
// below 2^53 (places up to 22; below 0 means 0). Then v is that number over
// 10^places exactly, which is also v's shortest text, so the DecNum path
// (shortest text, point shifted, rounded) gives the same number.
bool scaledDoubleToSmall(double v, int32_t places, SmallDec& out);
// "00" to "99".
extern const char kDigitPairs[201];

// The digits of m as text ending just before end; returns their first unit.
inline unsigned short* writeDigits(unsigned long long m, unsigned short* end)
{
    auto pair = [&end](unsigned r) {
        *--end = static_cast<unsigned char>(kDigitPairs[2 * r + 1]);
        *--end = static_cast<unsigned char>(kDigitPairs[2 * r]);
    };
    // From the last digit, two at a time; 32-bit steps once the rest fits.
    while (m > 0xFFFFFFFFULL) {
        pair(static_cast<unsigned>(m % 100));
        m /= 100;
    }
    uint32_t v = static_cast<uint32_t>(m);
    while (v >= 100) {
        pair(v % 100);
        v /= 100;
    }
    if (v >= 10)
        pair(v);
    else
        *--end = static_cast<unsigned short>('0' + v);
    return end;
}
// Units that the canonical text of a SmallDec takes at most.
constexpr int32_t kSmallTextRoom = 2 + 20 + 1 + kSmallScale;
// [-]digits[.digits] with at least one integer digit and no sign for zero
// (DecNum::appendText's form) into out (kSmallTextRoom units); the units
// written.
int32_t smallCanonicalText(const SmallDec& num, unsigned short* out);
// The decimal's canonical text as a value of type decimal.
PWFData smallDecimalValue(const SmallDec& num);

// Reads a canonical or loose decimal text ([+-]digits[.digits]) given as
// units; false when it is not one.
bool parseDecimalText(const unsigned short* p, int32_t n, DecNum& out);
bool parseDecimalSmall(const unsigned short* p, int32_t n, SmallDec& out);

// Date-time helpers shared by the numeric forms.
bool isAllDigitPattern(const unsigned short* format, int32_t& width);

}  // namespace datacnv

#endif
