// Shared inner parts of the DataCnv sources: the throw convention, exact
// decimal digits and text spans.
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

    static void build(CodePageMap& m, int32_t ccsid, EEndian order);
    // Characters of at most 4 bytes; 0 when not mappable.
    int32_t encode(unsigned short u, unsigned char* out) const;
    // One character at p (avail bytes); false when none can be read.
    bool decode(const unsigned char* p, int32_t avail, unsigned short& u, int32_t& used) const;
};

namespace datacnv {

// The "Throwing exception" record at trace level 3 and above, then the
// exception, as every library of the system reports a failure.
template <class... A>
[[noreturn]] void fail(const VornLogSource* source, int32_t line, const char* function, const char* key,
                       uint32_t number, const A&... inserts)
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
bool layoutNumber(const DecNum& num, const NumberForm& form, bool fixedLength, EJustification just,
                  unsigned short pad, unsigned short* out, int32_t room, int32_t& written);

// The decimal text of a double: shortest form that reads back the same.
void doubleToDec(double v, DecNum& out);
// The double nearest to the digits (exponent added to the decimal exponent).
double decToDouble(const DecNum& num, int32_t exponent = 0);

// Reads a canonical or loose decimal text ([+-]digits[.digits]) given as
// units; false when it is not one.
bool parseDecimalText(const unsigned short* p, int32_t n, DecNum& out);

// Date-time helpers shared by the numeric forms.
bool isAllDigitPattern(const unsigned short* format, int32_t& width);

}  // namespace datacnv

#endif
