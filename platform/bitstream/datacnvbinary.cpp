// DataCnv: binary integers, zoned and packed decimals, floats and the TLOG
// packed forms.
#include "datacnvimpl.h"

#include <cmath>
#include <cstring>

using namespace datacnv;

namespace {

// Guards the buffer of a conversion before a byte of it is touched. The null test comes first and
// holds for every length, so the TLOG conversions, which pass a min of 0 and so accept an empty
// field, still need a pointer that is not null. DC_FAIL does not come back, so code after this
// call may rely on min <= length <= max.
void checkBytes(const VornLogSource* src, const char* fn, const void* p, int32_t length, int32_t min, int32_t max)
{
    if (!p) DC_FAIL(src, fn, DC_INTERNAL_ERROR, "Null buffer pointer");
    if (length < min || length > max) DC_FAIL(src, fn, DC_INVALID_LENGTH, "Invalid length", length);
}

// The common widths are one load or store and at most a byte swap on this
// little-endian machine; the other widths go byte by byte.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the binary number paths assume a little-endian host");

// Loads length bytes as an unsigned number, zero-extended to 64 bits. It does not check length:
// callers must have made sure of 1 to 8. Sign extension is left to the callers too, so a 2-byte FF
// FE comes back as 65534 and not as -2. memcpy is used because a field may start at any address.
unsigned long long readUnsigned(const unsigned char* in, int32_t length, bool big)
{
    switch (length) {
    case 8: {
        uint64_t v;
        std::memcpy(&v, in, 8);
        return big ? __builtin_bswap64(v) : v;
    }
    case 4: {
        uint32_t v;
        std::memcpy(&v, in, 4);
        return big ? __builtin_bswap32(v) : v;
    }
    case 2: {
        uint16_t v;
        std::memcpy(&v, in, 2);
        return big ? __builtin_bswap16(v) : v;
    }
    default: {
        unsigned long long v = 0;
        // Takes the bytes from the most significant one down, whichever end that is. The bytes 01
        // 02 03 give 0x010203 when big; otherwise the last byte is taken first and they give
        // 0x030201.
        for (int32_t i = 0; i < length; ++i) v = (v << 8) | in[big ? i : length - 1 - i];
        return v;
    }
    }
}

// Stores the low length bytes of v and silently drops the rest, so callers check the range first.
// Dropping the high bytes is also what makes negative numbers work: -2 as a 64-bit two's
// complement pattern, cut to 2 bytes, is FF FE, which is -2 in that width.
void writeUnsigned(unsigned long long v, unsigned char* out, int32_t length, bool big)
{
    switch (length) {
    case 8: {
        uint64_t b = big ? __builtin_bswap64(v) : v;
        std::memcpy(out, &b, 8);
        return;
    }
    case 4: {
        uint32_t b = static_cast<uint32_t>(v);
        if (big) b = __builtin_bswap32(b);
        std::memcpy(out, &b, 4);
        return;
    }
    case 2: {
        uint16_t b = static_cast<uint16_t>(v);
        if (big) b = __builtin_bswap16(b);
        std::memcpy(out, &b, 2);
        return;
    }
    default:
        for (int32_t i = 0; i < length; ++i) {
            // v gives up its lowest byte first, so a big-endian field is filled from its last byte
            // backwards and a little-endian one from its first byte forwards.
            out[big ? length - 1 - i : i] = static_cast<unsigned char>(v & 0xFF);
            v >>= 8;
        }
    }
}

// value * 10^places, as digits.
void shiftPoint(DecNum& num, int32_t places)
{
    if (places <= 0) return;
    // With enough fraction digits only the point moves: 12.345 (scale 3) by 2 places becomes
    // 1234.5 with scale 1 and the same digits. A fraction may remain, which is why the callers
    // that start from a fraction rescale to 0 afterwards.
    if (num.scale >= places) {
        num.scale -= places;
        return;
    }
    // The fraction digits are used up and the rest is made of zeros: 12.345 by 5 places needs 5 -
    // 3 = 2 of them and becomes 1234500 with scale 0.
    int32_t zeros = places - num.scale;
    num.scale = 0;
    for (int32_t i = 0; i < zeros; ++i) num.push(0);
}

// Whether a whole number fits length bytes: signed from -2^(8n-1), unsigned
// up to 2^(8n)-1 (allowUnsigned lets a signed-capable caller use the full
// unsigned range too).
bool fitsWhole(unsigned long long mag, bool neg, int32_t length, bool signedField, bool allowUnsigned)
{
    // The limits for length bytes. For 2 bytes umax is 65535 and negMax is 32768, so a signed
    // field takes -32768 to 32767, an unsigned one 0 to 65535, and with allowUnsigned the two
    // ranges join to -32768 to 65535. 64 bits are treated apart because shifting a 64-bit value by
    // 64 is undefined.
    int32_t bits = 8 * length;
    unsigned long long umax = bits == 64 ? ~0ULL : (1ULL << bits) - 1;
    unsigned long long negMax = 1ULL << (bits - 1);
    // Only a real negative is tested against negMax. A zero that carries a minus sign goes on to
    // the next line and fits everywhere, also in an unsigned field.
    if (neg && mag != 0) return (signedField || allowUnsigned) && mag <= negMax;
    return mag <= (signedField && !allowUnsigned ? negMax - 1 : umax);
}

// The fast form of writeWhole (a SmallDec of scale 0); false when it does not fit.
[[gnu::always_inline]] inline bool writeWholeSmall(const SmallDec& num, unsigned char* out, int32_t length, bool big,
                                                   bool signedField, bool allowUnsigned)
{
    // The range is settled before anything is stored, so after a false the field is untouched and
    // the caller can start again with a DecNum. The subtraction from 0 wraps on purpose and forms
    // the two's complement, which writeUnsigned then cuts to the width.
    bool neg = num.negative && num.magnitude != 0;
    if (!fitsWhole(num.magnitude, neg, length, signedField, allowUnsigned)) return false;
    writeUnsigned(neg ? 0ULL - num.magnitude : num.magnitude, out, length, big);
    return true;
}

// Writes a whole number of length bytes (see fitsWhole).
void writeWhole(const VornLogSource* src, const char* fn, const DecNum& num, unsigned char* out, int32_t length,
                bool big, bool signedField, bool allowUnsigned)
{
    // Two things can make the value not fit: more than 64 bits, where toUInt64 fails and mag must
    // not be used, or a magnitude beyond the width. Both end in the same message with the number
    // as text, and the field is written only after both tests have passed.
    unsigned long long mag;
    bool neg = false;
    bool fits = num.toUInt64(mag);
    if (fits) {
        neg = num.negative && mag != 0;
        fits = fitsWhole(mag, neg, length, signedField, allowUnsigned);
    }
    if (!fits) {
        VornWstring shown;
        num.appendText(shown);
        DC_FAIL(src, fn, DC_VALUE_OUT_OF_RANGE, "Value does not fit the integer field", shown, length);
    }
    writeUnsigned(neg ? 0ULL - mag : mag, out, length, big);
}

// A binary integer as sign and magnitude: two's complement when signed.
SmallDec readBinary(const unsigned char* in, int32_t length, bool big, ESign sign)
{
    // Returns sign and magnitude apart so that the decimal code need not deal with two's
    // complement. With SIGN_NONE the top bit is an ordinary value bit and the result is never
    // negative.
    unsigned long long u = readUnsigned(in, length, big);
    // Copies the sign bit of a short field into all bits above it. For the 2 bytes FF FE, u is
    // 0xFFFE, bit 15 is set, and the OR gives 0xFFFFFFFFFFFFFFFE. A field of 8 bytes is left out
    // because its sign is already bit 63 and the shift by 64 would be undefined.
    if (sign != SIGN_NONE && length < 8 && (u >> (8 * length - 1)) & 1) u |= ~0ULL << (8 * length);
    SmallDec num;
    num.negative = sign != SIGN_NONE && static_cast<long long>(u) < 0;
    // Negating in unsigned arithmetic also works for the lowest value: -2^63 has the magnitude
    // 2^63, which a signed 64-bit number could not hold.
    num.magnitude = num.negative ? 0ULL - u : u;
    return num;
}

void readBinary(const unsigned char* in, int32_t length, bool big, ESign sign, DecNum& num)
{
    SmallDec s = readBinary(in, length, big, sign);
    num.fromUInt64(s.magnitude, s.negative);
}

// places digits of fraction in a whole number (as DecNum::setPlaces); false
// when they are more than a SmallDec carries.
bool setSmallPlaces(SmallDec& num, int32_t places)
{
    // Only the scale is set, the digits stay as they are: a magnitude of 12345 with 2 places now
    // reads as 123.45. A count of zero or less leaves a whole number.
    if (places > kSmallScale) return false;
    num.scale = places > 0 ? places : 0;
    return true;
}

// The index in each table is the digit and the entry is the character that carries digit and sign
// together: 'C' is 3 and positive, 'L' is 3 and negative. The closing 0 is needed, since
// signTableDigit and the length count in writeZoned both stop at it.
const unsigned short kSignLettersPos[] = {'{', 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 0};
const unsigned short kSignLettersNeg[] = {'}', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R', 0};
const unsigned short kDigitsPos[] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 0};
// The negative digits of the convention without letters: 's' at index 3 is a last digit 3 of a
// negative number. Positive numbers keep their plain digits there.
const unsigned short kDigitsNeg[] = {'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 0};

// The digit a sign table gives a unit, or -1.
int signTableDigit(const unsigned short* table, unsigned short u)
{
    // A table may hold more than ten characters. Each further group of ten gives the digits 0 to 9
    // again, so entry 12 reads as 2. Reading accepts all the groups, while the writers take their
    // character from the first ten only.
    if (!table) return -1;
    for (unsigned i = 0; table[i]; ++i)
        if (table[i] == u) return static_cast<int>(i < 10 ? i : i % 10);
    return -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Binary integers

// The failures of the smallest conversions, whose inserts are built out of
// line: their direct paths then need no frame.

[[noreturn, gnu::noinline]] static void intToInt64Failed(const VornLogSource* src, const unsigned char* in,
                                                         int32_t length)
{
    // Called for every input that IntToInt64 could not answer. checkBytes reports a null pointer
    // or a bad length; when it passes, the one cause left is an unsigned 8-byte value above
    // INT64_MAX.
    const char* fn = "DataCnv::IntToInt64";
    checkBytes(src, fn, in, length, 1, 8);
    DC_FAIL(src, fn, DC_VALUE_OUT_OF_RANGE, "Unsigned value too large", hexInsert(in, length).c_str());
}

// Answers valid input without a frame and leaves every failure to intToInt64Failed, which does not
// return. That is why nothing follows that call at the end.
long long DataCnv::IntToInt64(const unsigned char* in, int32_t length, ESign sign) const
{
    if (in && length >= 1 && length <= 8) {
        unsigned long long u = readUnsigned(in, length, iEndian == ENDIAN_BIG);
        if (sign != SIGN_NONE) {
            // The same sign extension as in readBinary, here with the result wanted as a plain
            // signed number: FE in one byte becomes -2.
            if (length < 8 && (u >> (8 * length - 1)) & 1) u |= ~0ULL << (8 * length);
            return static_cast<long long>(u);
        }
        // Only 8 bytes with the top bit set can fail this test. A shorter unsigned field is at
        // most 2^56 - 1.
        if (u <= static_cast<unsigned long long>(INT64_MAX)) return static_cast<long long>(u);
    }
    intToInt64Failed(iLogSource, in, length);
}

[[noreturn, gnu::noinline]] static void intToInt32Failed(const VornLogSource* src, const unsigned char* in,
                                                         int32_t length)
{
    DC_FAIL(src, "DataCnv::IntToInt32", DC_VALUE_OUT_OF_RANGE, "Value too large", hexInsert(in, length).c_str());
}

int32_t DataCnv::IntToInt32(const unsigned char* in, int32_t length, ESign sign) const
{
    // IntToInt64 has checked the pointer and the length by the time it returns, so the failure
    // below can show the bytes of the field. The range test covers signed and unsigned fields
    // alike: the unsigned 4 bytes FF FF FF FF are 4294967295 and fail, while read as signed they
    // are -1 and pass.
    long long v = IntToInt64(in, length, sign);
    if (v < INT32_MIN || v > INT32_MAX) intToInt32Failed(iLogSource, in, length);
    return static_cast<int32_t>(v);
}

// The field holds a whole number with places implied decimals, so the result is the number times
// 10^-places: 12345 with 2 places gives 123.45. smallToDouble is tried first; when it declines,
// the field is read again into a DecNum and converted by its digits.
double DataCnv::IntToDbl(const unsigned char* in, int32_t length, int32_t places, ESign sign) const
{
    checkBytes(iLogSource, "DataCnv::IntToDbl", in, length, 1, 8);
    checkPlaces(iLogSource, "DataCnv::IntToDbl", places);
    SmallDec small = readBinary(in, length, iEndian == ENDIAN_BIG, sign);
    double v;
    if (smallToDouble(small.magnitude, small.negative, -places, v)) return v;
    DecNum num;
    readBinary(in, length, iEndian == ENDIAN_BIG, sign, num);
    return decToDouble(num, -places);
}

// The digit path of IntToDec (places beyond a SmallDec's), out of line.
[[gnu::noinline]] static PWFData intToDecDigits(const unsigned char* in, int32_t length, bool big, ESign sign,
                                                int32_t places)
{
    // Same order as in the other digit paths to a decimal: read the whole number, set the implied
    // decimals, then normalize. The field has been checked by IntToDec.
    DecNum num;
    readBinary(in, length, big, sign, num);
    num.setPlaces(places);
    num.normalize();
    return decimalValue(num);
}

PWFData DataCnv::IntToDec(const unsigned char* in, int32_t length, int32_t places, ESign sign) const
{
    checkBytes(iLogSource, "DataCnv::IntToDec", in, length, 1, 8);
    checkPlaces(iLogSource, "DataCnv::IntToDec", places);
    SmallDec small = readBinary(in, length, iEndian == ENDIAN_BIG, sign);
    // setSmallPlaces leaves the number alone when it returns false, and the digit path does not
    // use it in any case but reads the field afresh.
    if (setSmallPlaces(small, places)) return smallDecimalValue(small);
    return intToDecDigits(in, length, iEndian == ENDIAN_BIG, sign, places);
}

// Has no range failure, since the result type holds every 8-byte value. This is the call for
// unsigned fields above INT64_MAX, which IntToInt64 rejects.
unsigned long long DataCnv::UIntToUInt64(const unsigned char* in, int32_t length) const
{
    checkBytes(iLogSource, "DataCnv::UIntToUInt64", in, length, 1, 8);
    return readUnsigned(in, length, iEndian == ENDIAN_BIG);
}

// The digit path of IntFromInt64, which reports what does not fit.
[[gnu::noinline]] static void intFromInt64Digits(const VornLogSource* src, long long value, unsigned char* out,
                                                int32_t length, bool big, ESign sign)
{
    const char* fn = "DataCnv::IntFromInt64";
    checkBytes(src, fn, out, length, 1, 8);
    DecNum num;
    num.fromInt64(value);
    writeWhole(src, fn, num, out, length, big, sign != SIGN_NONE, false);
}

// Tests the range directly on the signed value and stores it without going through a decimal. What
// fails here, including a null pointer or a bad length, goes to intFromInt64Digits so that the
// message is built there.
void DataCnv::IntFromInt64(long long value, unsigned char* out, int32_t length, ESign sign) const
{
    if (out && length >= 1 && length <= 8) {
        // The range of the width (see fitsWhole), on the value as it is.
        bool fits;
        // 8 bytes come first because the shifts below would reach the sign bit or go past it. A
        // signed 8-byte field takes every long long, an unsigned one all that are not negative.
        // For 1 byte the other branches give -128 to 127 and 0 to 255.
        if (length == 8)
            fits = sign != SIGN_NONE || value >= 0;
        else if (sign != SIGN_NONE)
            fits = value >= -(1LL << (8 * length - 1)) && value < (1LL << (8 * length - 1));
        else
            fits = value >= 0 && value < (1LL << (8 * length));
        if (fits) {
            writeUnsigned(static_cast<unsigned long long>(value), out, length, iEndian == ENDIAN_BIG);
            return;
        }
    }
    intFromInt64Digits(iLogSource, value, out, length, iEndian == ENDIAN_BIG, sign);
}

void DataCnv::IntFromInt32(int32_t value, unsigned char* out, int32_t length, ESign sign) const
{
    IntFromInt64(value, out, length, sign);
}

// Writes value times 10^places as a whole number, the reverse of IntToDbl: 12.5 with 2 places is
// stored as 1250. Values that are not finite are turned away first, so both the fast and the digit
// path see only numbers that have digits.
void DataCnv::IntFromDbl(double value, unsigned char* out, int32_t length, ESign sign, int32_t places) const
{
    const char* fn = "DataCnv::IntFromDbl";
    checkBytes(iLogSource, fn, out, length, 1, 8);
    checkPlaces(iLogSource, fn, places);
    if (!std::isfinite(value)) DC_FAIL(iLogSource, fn, DC_INVALID_FLOAT, "Float is not a finite number", dblText(value).c_str());
    SmallDec small;
    // Nothing has been written when either call returns false. The digit path therefore begins
    // again from value and also produces the message if the number does not fit.
    if (scaledDoubleToSmall(value, places, small) &&
        writeWholeSmall(small, out, length, iEndian == ENDIAN_BIG, sign != SIGN_NONE, false))
        return;
    DecNum num;
    doubleToDec(value, num);
    shiftPoint(num, places);
    num.rescale(0, false);
    writeWhole(iLogSource, fn, num, out, length, iEndian == ENDIAN_BIG, sign != SIGN_NONE, false);
}

// There is no sign parameter, so the field may be meant as signed or unsigned and both ranges are
// accepted. One byte takes -128 to 255; 200 and -56 are both stored as C8, and the sign given when
// reading decides which of them comes back.
void DataCnv::IntFromDec(const unsigned short* decimal, unsigned char* out, int32_t length, int32_t places) const
{
    const char* fn = "DataCnv::IntFromDec";
    checkBytes(iLogSource, fn, out, length, 1, 8);
    checkPlaces(iLogSource, fn, places);
    int32_t n = unitLength(decimal, -1);
    SmallDec small;
    // The order matters: the point is shifted first, and only then is the remaining fraction
    // removed, so that 1.25 with 2 places becomes 125 and not 100. If a step declines, small may
    // be half changed; the code below ignores it and parses the text again.
    if (parseDecimalSmall(decimal, n, small) && small.shift(places) && small.rescale(0, false) &&
        writeWholeSmall(small, out, length, iEndian == ENDIAN_BIG, true, true))
        return;
    DecNum num;
    if (!parseDecimalText(decimal, n, num)) DC_FAIL(iLogSource, fn, DC_INVALID_NUMBER, "Not a decimal", wtext(decimal, n));
    shiftPoint(num, places);
    num.rescale(0, false);
    writeWhole(iLogSource, fn, num, out, length, iEndian == ENDIAN_BIG, true, true);
}

void DataCnv::UIntFromUInt32(uint32_t value, unsigned char* out, int32_t length) const
{
    const char* fn = "DataCnv::UIntFromUInt32";
    checkBytes(iLogSource, fn, out, length, 1, 8);
    // The shift shows whether bits lie above the field: 70000 >> 16 is 1, so it does not fit 2
    // bytes. Four bytes or more hold any 32-bit value, and the length test also keeps the shift
    // below 32, from where on it is undefined.
    if (length < 4 && value >> (8 * length))
        DC_FAIL(iLogSource, fn, DC_VALUE_OUT_OF_RANGE, "Value does not fit the integer field", value, length);
    writeUnsigned(value, out, length, iEndian == ENDIAN_BIG);
}

// ---------------------------------------------------------------------------
// Zoned decimals

namespace {

// The pair of sign tables for one conversion, each a zero-ended list indexed by digit. The
// pointers are borrowed from the caller or point at the constants above, so the pair must not
// outlive the call it was made for.
struct ZonedTables {
    const unsigned short* pos;
    const unsigned short* neg;
};

// Settles the two tables one by one, so a caller may give its own negative signs and keep the
// usual positive ones. After this neither pointer is null.
ZonedTables zonedTables(bool signLetters, const unsigned short* pos, const unsigned short* neg)
{
    // Without tables of the caller's, the letter or digit convention.
    if (!pos || !pos[0]) pos = signLetters ? kSignLettersPos : kDigitsPos;
    if (!neg || !neg[0]) neg = signLetters ? kSignLettersNeg : kDigitsNeg;
    return {pos, neg};
}

}  // namespace

namespace {

// Bytes of the pad of a zoned field: a character of the code page, or a byte.
int32_t padBytes(const VornLogSource* src, const char* fn, const DataCnv::CodePageMap& cp, int32_t ccsid,
                 unsigned short pad, bool padIsChar, unsigned char* bytes)
{
    // Fills bytes, which needs room for 4, and returns how many belong to one pad. The result is
    // always at least 1; the trimming loops need that to make progress, and writeZoned divides by
    // it.
    if (!padIsChar) {
        bytes[0] = static_cast<unsigned char>(pad & 0xFF);
        return 1;
    }
    int32_t w = cp.encode(pad, bytes);
    if (w == 0) {
        if (cp.kind == DataCnv::CodePageMap::UNSUPPORTED) DC_FAIL(src, fn, DC_UNSUPPORTED_CODEPAGE, "Code page", ccsid);
        DC_FAIL(src, fn, DC_UNMAPPABLE_CHARACTER, "Pad character not in the code page", pad);
    }
    return w;
}

// Reads a zoned field: pads on the justification's side, then digits, the
// last of which may be a sign character of the tables.
void readZoned(const VornLogSource* src, const char* fn, const DataCnv::CodePageMap& cp, int32_t ccsid,
               const unsigned char* in, int32_t length, EJustification just, unsigned short pad, bool padIsChar,
               const ZonedTables& t, DecNum& num)
{
    // Reads digit by digit into a DecNum, so the number may be as long as the field. It repeats
    // all the checks of readZonedSmall and is the place where a bad field gets its message.
    checkBytes(src, fn, in, length, 1, 0x100000);
    // Has to be tested here and not only in padBytes, because a pad given as a byte never consults
    // the code page there.
    if (cp.kind == DataCnv::CodePageMap::UNSUPPORTED) DC_FAIL(src, fn, DC_UNSUPPORTED_CODEPAGE, "Code page", ccsid);
    unsigned char pb[4];
    int32_t pw = padBytes(src, fn, cp, ccsid, pad, padIsChar, pb);
    // start and end close in on the digits. A right-justified field has its pads in front, another
    // one behind, and only whole pads of pw bytes are taken off, so a pad of two bytes is never
    // split.
    int32_t start = 0, end = length;
    if (just == JUST_RIGHT)
        while (end - start >= pw && std::memcmp(in + start, pb, static_cast<size_t>(pw)) == 0) start += pw;
    else
        while (end - start >= pw && std::memcmp(in + end - pw, pb, static_cast<size_t>(pw)) == 0) end -= pw;
    num.clear();
    // When '0' is the pad, a field of zeros is trimmed down to nothing but still means 0. With any
    // other pad an empty rest has no digits and fails at the end.
    bool zeroPad = padIsChar && pad == '0';
    if (start == end && zeroPad) {
        num.push(0);
        return;
    }
    while (start < end) {
        unsigned short u = 0;
        int32_t used = 0;
        if (!cp.decode(in + start, end - start, u, used))
            DC_FAIL(src, fn, DC_INVALID_ZONED_DATA, "Invalid zoned character", hexInsert(in, length).c_str());
        start += used;
        // start has already moved past this character, so last is true when no bytes follow it.
        // Counting characters would not do, as they may differ in width.
        bool last = start == end;
        if (u >= '0' && u <= '9') {
            num.push(static_cast<unsigned char>(u - '0'));
            continue;
        }
        // A character that is no digit is accepted only in the last place. The positive table is
        // searched first, so a character found in both counts as positive. With the letter tables
        // 12C reads as 123 and 12L as -123.
        int d = last ? signTableDigit(t.pos, u) : -1;
        if (d < 0 && last) {
            d = signTableDigit(t.neg, u);
            num.negative = d >= 0;
        }
        if (d < 0) DC_FAIL(src, fn, DC_INVALID_ZONED_DATA, "Invalid zoned character", hexInsert(in, length).c_str());
        num.push(static_cast<unsigned char>(d));
    }
    if (num.count() == 0) DC_FAIL(src, fn, DC_INVALID_ZONED_DATA, "No digits", hexInsert(in, length).c_str());
}

void writeZoned(const VornLogSource* src, const char* fn, const DataCnv::CodePageMap& cp, int32_t ccsid,
                DecNum& num, unsigned char* out, int32_t& length, ESign sign, EJustification just,
                unsigned short pad, bool padIsChar, const ZonedTables& t)
{
    checkBytes(src, fn, out, length, 1, 0x100000);
    if (cp.kind == DataCnv::CodePageMap::UNSUPPORTED) DC_FAIL(src, fn, DC_UNSUPPORTED_CODEPAGE, "Code page", ccsid);
    // Expects a whole number, already shifted and rescaled by the caller. A zero with a minus sign
    // is written as a positive one, so it is accepted by an unsigned field and takes its sign
    // character from the positive table.
    num.normalize();
    bool neg = num.negative && !num.isZero();
    auto tooBig = [&]() {
        VornWstring shown;
        num.appendText(shown);
        DC_FAIL(src, fn, DC_VALUE_OUT_OF_RANGE, "Value does not fit the zoned field", shown, length);
    };
    if (neg && sign == SIGN_NONE) tooBig();
    // The last digit is looked up in a group of ten sign characters.
    const unsigned short* signs = neg ? t.neg : t.pos;
    int32_t groupLength = 0;
    while (groupLength < 10 && signs[groupLength]) ++groupLength;
    // The table is indexed with the last digit further down, so anything short of ten entries
    // could be read past its end. An unsigned field never uses the table and skips the test.
    if (sign != SIGN_NONE && groupLength < 10)
        DC_FAIL(src, fn, DC_INVALID_LENGTH, "Sign table shorter than ten characters", wtext(signs, -1));
    // The digits first, at the end of the field; then the pads before or after.
    unsigned char pb[4];
    int32_t pw = padBytes(src, fn, cp, ccsid, pad, padIsChar, pb);
    int32_t k = 0;
    const unsigned char* d = num.digits();
    for (int32_t i = 0; i < num.count(); ++i) {
        unsigned short u = static_cast<unsigned short>('0' + d[i]);
        // Digit and sign share the last character: -123 with the letter tables is written as 1, 2,
        // L and 123 as 1, 2, C. For an unsigned field the plain digit stays.
        if (i == num.count() - 1 && sign != SIGN_NONE) u = neg ? t.neg[d[i]] : t.pos[d[i]];
        unsigned char bytes[4];
        int32_t w = cp.encode(u, bytes);
        if (w == 0) DC_FAIL(src, fn, DC_UNMAPPABLE_CHARACTER, "Zoned character not in the code page", u);
        // Counts bytes and not digits, because a character can take more than one in some code
        // pages. The test comes before the copy, so nothing is stored past the field.
        if (k + w > length) tooBig();
        std::memcpy(out + k, bytes, static_cast<size_t>(w));
        k += w;
    }
    int32_t padLength = length - k;
    // The space left must be filled exactly. Five bytes left over cannot be filled with a pad of
    // two bytes.
    if (padLength % pw) DC_FAIL(src, fn, DC_INVALID_LENGTH, "Padding length is not whole characters", padLength);
    if (just == JUST_RIGHT) {
        // The digits were placed from the start of the field and now move to its end. The two
        // ranges can overlap, hence memmove, and the pads must come after it because they go where
        // the digits were.
        std::memmove(out + padLength, out, static_cast<size_t>(k));
        for (int32_t i = 0; i < padLength; i += pw) std::memcpy(out + i, pb, static_cast<size_t>(pw));
    } else {
        for (int32_t i = k; i < length; i += pw) std::memcpy(out + i, pb, static_cast<size_t>(pw));
    }
}

// readZonedSmall for the other fields: pads trimmed first, characters decoded
// one by one. Out of line, so that the readers keep small frames.
[[gnu::noinline]] bool readZonedOther(const DataCnv::CodePageMap& cp, const unsigned char* in, int32_t length,
                                      EJustification just, unsigned short pad, bool padIsChar, const ZonedTables& t,
                                      SmallDec& num)
{
    // Never reports anything: each false sends the caller on to readZoned, which reads the same
    // field again and either gives the message or copes with more digits.
    bool single = cp.kind == DataCnv::CodePageMap::SINGLE;
    unsigned char pb[4];
    int32_t pw = 1;
    if (!padIsChar)
        pb[0] = static_cast<unsigned char>(pad & 0xFF);
    else if ((pw = cp.encode(pad, pb)) == 0)
        return false;
    int32_t start = 0, end = length;
    if (pw == 1) {
        if (just == JUST_RIGHT)
            while (start < end && in[start] == pb[0]) ++start;
        else
            while (start < end && in[end - 1] == pb[0]) --end;
    } else if (just == JUST_RIGHT) {
        while (end - start >= pw && std::memcmp(in + start, pb, static_cast<size_t>(pw)) == 0) start += pw;
    } else {
        while (end - start >= pw && std::memcmp(in + end - pw, pb, static_cast<size_t>(pw)) == 0) end -= pw;
    }
    num = SmallDec();
    // Only pads were found. That is zero when the pad is the character '0'; otherwise there are no
    // digits and readZoned reports it.
    if (start == end) return padIsChar && pad == '0';  // all zeros: 0
    unsigned long long m = 0;
    int32_t significant = 0;
    while (start < end) {
        unsigned short u = 0;
        int32_t used = 1;
        if (single) {
            // In a single-byte page each byte is looked up directly, which saves the call to
            // decode. An entry of 0xFFFF is taken as a byte without a character.
            u = cp.toUnit[in[start]];
            if (u == 0xFFFF) return false;
        } else if (!cp.decode(in + start, end - start, u, used)) {
            return false;
        }
        start += used;
        int d;
        if (u >= '0' && u <= '9') {
            d = u - '0';
        } else {
            // start is already past the character, so this rejects a sign character with anything
            // after it.
            if (start != end) return false;
            d = signTableDigit(t.pos, u);
            if (d < 0) {
                d = signTableDigit(t.neg, u);
                if (d < 0) return false;
                num.negative = true;
            }
        }
        // Leading zeros add nothing and are not counted. With at most 19 counted digits m stays up
        // to 9999999999999999999, which is below 2^64, so the multiplication cannot overflow; the
        // 20th digit hands the field over to DecNum.
        if (m || d) {
            if (++significant > 19) return false;
            m = m * 10 + static_cast<unsigned>(d);
        }
    }
    num.magnitude = m;
    return true;
}

// The fast form of readZoned: the same reading into a SmallDec; false where
// readZoned fails and where the digits do not fit. Inlined into each reader:
// the field loop is short and a call would cost as much again.
[[gnu::always_inline]] inline bool readZonedSmall(const DataCnv::CodePageMap& cp, const unsigned char* in,
                                                  int32_t length, EJustification just, unsigned short pad,
                                                  bool padIsChar, const ZonedTables& t, SmallDec& num)
{
    if (!in || length < 1 || length > 0x100000 || cp.kind == DataCnv::CodePageMap::UNSUPPORTED) return false;
    // The one-pass reading treats pads as digits, which is right only for '0' in front of the
    // number. The limit of 19 bytes keeps the result within 64 bits without counting digits on the
    // way.
    if (cp.digitZero >= 0 && padIsChar && pad == '0' && just == JUST_RIGHT && length <= 19) {
        // Digits one byte each and leading zero pads, which are digits of no
        // weight: one pass over the field, eight digits at a time, the last
        // character perhaps a sign character.
        num = SmallDec();
        const unsigned zero = static_cast<unsigned>(cp.digitZero);
        unsigned long long m = 0;
        int32_t i = 0;
        if ((zero & 0xF) == 0) {
            // When the code of '0' ends in a zero nibble, the low nibble of a digit is its value
            // and eight bytes can be tested at once. For '0' at 0xF0 high is F0 in every byte, for
            // 0x30 it is 30. Adding 6 to a low nibble reaches the high nibble only from 10 up: 9 +
            // 6 is 0x0F, 10 + 6 is 0x10.
            const uint64_t high = 0x0101010101010101ULL * (zero >> 4 << 4);
            // The 9 instead of 8 keeps the last byte out of the blocks, since it may be a sign
            // character. A field of 19 bytes takes two blocks, then bytes 16 and 17 one by one,
            // and byte 18 below.
            for (; i + 9 <= length; i += 8) {
                uint64_t w;
                std::memcpy(&w, in + i, 8);
                uint64_t low = w & 0x0F0F0F0F0F0F0F0FULL;
                // Every byte zero's high nibble and a low nibble up to 9.
                if ((w & 0xF0F0F0F0F0F0F0F0ULL) != high || ((low + 0x0606060606060606ULL) & 0xF0F0F0F0F0F0F0F0ULL))
                    return false;
                m = m * 100000000 + eightDigits(low);
            }
        }
        for (; i + 1 < length; ++i) {
            // The subtraction is unsigned, so a byte below the code of '0' wraps to a huge number.
            // The one comparison with 9 thus catches bytes on both sides of the digits.
            unsigned d = static_cast<unsigned>(in[i]) - zero;
            if (d > 9) return false;
            m = m * 10 + d;
        }
        unsigned char b = in[length - 1];
        int d = static_cast<unsigned>(b) - zero <= 9 ? static_cast<int>(b - zero) : -1;
        if (d < 0) {
            // The last byte is no plain digit, so its character is needed. A single-byte page
            // looks it up; in any other page only a byte below 0x80 stands for itself here, and
            // the rest is left to readZoned.
            unsigned short u = cp.kind == DataCnv::CodePageMap::SINGLE ? cp.toUnit[b] : b < 0x80 ? b : 0xFFFF;
            if (u == 0xFFFF) return false;
            d = u >= '0' && u <= '9' ? u - '0' : signTableDigit(t.pos, u);
            // Again the positive table goes before the negative one, as in readZoned; both must
            // agree, or a field would change its value with the path taken.
            if (d < 0 && (d = signTableDigit(t.neg, u)) >= 0) num.negative = true;
            if (d < 0) return false;
        }
        num.magnitude = m * 10 + static_cast<unsigned>(d);
        return true;
    }
    return readZonedOther(cp, in, length, just, pad, padIsChar, t, num);
}

// The fast form of writeZoned for a SmallDec of scale 0; false where
// writeZoned fails. Nothing is written then.
[[gnu::always_inline]] inline bool writeZonedSmall(const DataCnv::CodePageMap& cp, SmallDec num, unsigned char* out,
                                                   int32_t length, ESign sign, EJustification just, unsigned short pad,
                                                   bool padIsChar, const ZonedTables& t)
{
    // Every condition under which writeZoned would fail is tested before the first byte goes to
    // out. num is a copy, so normalizing it does not touch the number of the caller.
    if (!out || length < 1 || length > 0x100000 || cp.kind == DataCnv::CodePageMap::UNSUPPORTED) return false;
    num.normalize();
    bool neg = num.negative;
    if (neg && sign == SIGN_NONE) return false;
    const unsigned short* signs = neg ? t.neg : t.pos;
    if (sign != SIGN_NONE)
        for (int32_t i = 0; i < 10; ++i)
            if (!signs[i]) return false;
    unsigned char pb[4];
    int32_t pw = 1;
    if (!padIsChar)
        pb[0] = static_cast<unsigned char>(pad & 0xFF);
    else if ((pw = cp.encode(pad, pb)) == 0)
        return false;
    // 20 units hold the longest 64-bit magnitude, 18446744073709551615. The digits end at units +
    // 20 whatever their number, so the last one is always units[19], and that one is exchanged for
    // the sign character.
    unsigned short units[20];
    unsigned short* first = writeDigits(num.magnitude, units + 20);
    int32_t count = static_cast<int32_t>(units + 20 - first);
    if (sign != SIGN_NONE) units[19] = signs[units[19] - '0'];
    unsigned char lastByte[4];
    // The last character is encoded in advance because a sign character may be missing from the
    // code page or take more than one byte. Either case, like a pad wider than a byte, goes to the
    // general loop below.
    if (cp.digitZero >= 0 && pw == 1 && count <= length && cp.encode(units[19], lastByte) == 1) {
        // Digits one byte each in a row from zero's: placed straight, the pads
        // filled around them.
        unsigned char* at = just == JUST_RIGHT ? out + length - count : out;
        // The distance from the character '0' to its byte in the code page, modulo 256. With '0'
        // at 0xF0 it is 0xC0, and '1', which is 0x31, becomes 0xF1.
        const unsigned char shift = static_cast<unsigned char>(cp.digitZero - '0');
        for (int32_t i = 0; i + 1 < count; ++i) at[i] = static_cast<unsigned char>(first[i] + shift);
        at[count - 1] = lastByte[0];
        std::memset(just == JUST_RIGHT ? out : out + count, pb[0], static_cast<size_t>(length - count));
        return true;
    }
    // The characters are gathered here first, so that a character without a code or a field too
    // short leaves out untouched. 80 bytes are 20 characters of up to 4 bytes each, enough also
    // for a character encoded just before the length test rejects it.
    unsigned char text[80];
    int32_t k = 0;
    for (int32_t i = 0; i < count; ++i) {
        int32_t w = cp.encode(first[i], text + k);
        if (w == 0 || k + w > length) return false;
        k += w;
    }
    int32_t padLength = length - k;
    // Tested while out is still unwritten. The pad loop further down relies on it to end exactly
    // at the end of the padding.
    if (padLength % pw) return false;
    unsigned char* digitsAt = just == JUST_RIGHT ? out + padLength : out;
    unsigned char* padAt = just == JUST_RIGHT ? out : out + k;
    std::memcpy(digitsAt, text, static_cast<size_t>(k));
    if (pw == 1)
        std::memset(padAt, pb[0], static_cast<size_t>(padLength));
    else
        for (int32_t i = 0; i < padLength; i += pw) std::memcpy(padAt + i, pb, static_cast<size_t>(pw));
    return true;
}

}  // namespace

// The digit paths of the integer conversions, out of line: the direct paths
// then keep small frames.
[[gnu::noinline]] static long long zonedToInt64Digits(const VornLogSource* src, const DataCnv::CodePageMap& cp,
                                                      int32_t ccsid, const unsigned char* in, int32_t length,
                                                      EJustification just, unsigned short pad, bool padIsChar,
                                                      const ZonedTables& tables)
{
    // Carries the public name in its messages. Bad characters are reported by readZoned, and a
    // number that reads well but exceeds a long long is reported here with the bytes of the field.
    const char* fn = "DataCnv::ExtDecToInt64";
    DecNum num;
    readZoned(src, fn, cp, ccsid, in, length, just, pad, padIsChar, tables, num);
    long long v;
    if (!num.toInt64(v)) DC_FAIL(src, fn, DC_VALUE_OUT_OF_RANGE, "Integer out of range", hexInsert(in, length).c_str());
    return v;
}

[[gnu::noinline]] static PWFData zonedToDecDigits(const VornLogSource* src, const DataCnv::CodePageMap& cp,
                                                  int32_t ccsid, const unsigned char* in, int32_t length,
                                                  int32_t places, EJustification just, unsigned short pad,
                                                  bool padIsChar, const ZonedTables& tables)
{
    DecNum num;
    readZoned(src, "DataCnv::ExtDecToDec", cp, ccsid, in, length, just, pad, padIsChar, tables, num);
    num.setPlaces(places);
    num.normalize();
    return decimalValue(num);
}

[[gnu::noinline]] static void zonedFromInt64Digits(const VornLogSource* src, const DataCnv::CodePageMap& cp,
                                                   int32_t ccsid, long long value, unsigned char* out, int32_t& length,
                                                   ESign sign, EJustification just, unsigned short pad, bool padIsChar,
                                                   const ZonedTables& tables)
{
    DecNum num;
    num.fromInt64(value);
    writeZoned(src, "DataCnv::ExtDecFromInt64", cp, ccsid, num, out, length, sign, just, pad, padIsChar, tables);
}

// The ESign argument has no name because it is not used: the sign comes from the last character
// alone. A false from the fast path may mean a bad field or merely a long one, and the digit path
// tells them apart.
long long DataCnv::ExtDecToInt64(const unsigned char* in, int32_t length, ESign, EJustification just,
                                 unsigned short pad, bool padIsChar, bool signLetters,
                                 const unsigned short* positiveSigns, const unsigned short* negativeSigns) const
{
    const CodePageMap& cp = codePage();
    ZonedTables tables = zonedTables(signLetters, positiveSigns, negativeSigns);
    SmallDec small;
    long long v;
    if (readZonedSmall(cp, in, length, just, pad, padIsChar, tables, small) && small.toInt64(v)) return v;
    return zonedToInt64Digits(iLogSource, cp, iCcsid, in, length, just, pad, padIsChar, tables);
}

double DataCnv::ExtDecToDbl(const unsigned char* in, int32_t length, int32_t places, ESign,
                            EJustification just, unsigned short pad, bool padIsChar, bool signLetters,
                            const unsigned short* positiveSigns, const unsigned short* negativeSigns) const
{
    // The places are checked before either path uses them as a scale. The field itself is not
    // checked here: readZonedSmall declines a bad pointer, length or code page and readZoned then
    // reports it.
    checkPlaces(iLogSource, "DataCnv::ExtDecToDbl", places);
    const CodePageMap& cp = codePage();
    ZonedTables tables = zonedTables(signLetters, positiveSigns, negativeSigns);
    SmallDec small;
    double v;
    if (readZonedSmall(cp, in, length, just, pad, padIsChar, tables, small) &&
        smallToDouble(small.magnitude, small.negative, -places, v))
        return v;
    DecNum num;
    readZoned(iLogSource, "DataCnv::ExtDecToDbl", cp, iCcsid, in, length, just, pad, padIsChar, tables, num);
    return decToDouble(num, -places);
}

PWFData DataCnv::ExtDecToDec(const unsigned char* in, int32_t length, int32_t places, ESign,
                             EJustification just, unsigned short pad, bool padIsChar, bool signLetters,
                             const unsigned short* positiveSigns, const unsigned short* negativeSigns) const
{
    checkPlaces(iLogSource, "DataCnv::ExtDecToDec", places);
    const CodePageMap& cp = codePage();
    ZonedTables tables = zonedTables(signLetters, positiveSigns, negativeSigns);
    SmallDec small;
    // The scale must be set after reading, because readZonedSmall resets the whole number. A field
    // 12C with 2 places gives 123 first and then 1.23.
    if (readZonedSmall(cp, in, length, just, pad, padIsChar, tables, small) && setSmallPlaces(small, places)) {
        small.normalize();
        return smallDecimalValue(small);
    }
    return zonedToDecDigits(iLogSource, cp, iCcsid, in, length, places, just, pad, padIsChar, tables);
}

void DataCnv::ExtDecFromInt64(long long value, unsigned char* out, int32_t& length, ESign sign,
                              EJustification just, unsigned short pad, bool padIsChar, bool signLetters,
                              const unsigned short* positiveSigns, const unsigned short* negativeSigns) const
{
    const CodePageMap& cp = codePage();
    ZonedTables tables = zonedTables(signLetters, positiveSigns, negativeSigns);
    // The value is whole and has no places to apply, so it goes straight to the writer. The digit
    // path receives value itself and builds its own DecNum.
    SmallDec small = SmallDec::of(value);
    if (writeZonedSmall(cp, small, out, length, sign, just, pad, padIsChar, tables)) return;
    zonedFromInt64Digits(iLogSource, cp, iCcsid, value, out, length, sign, just, pad, padIsChar, tables);
}

void DataCnv::ExtDecFromDbl(double value, unsigned char* out, int32_t& length, int32_t places, ESign sign,
                            EJustification just, unsigned short pad, bool padIsChar, bool signLetters,
                            const unsigned short* positiveSigns, const unsigned short* negativeSigns) const
{
    const char* fn = "DataCnv::ExtDecFromDbl";
    checkPlaces(iLogSource, fn, places);
    if (!std::isfinite(value)) DC_FAIL(iLogSource, fn, DC_INVALID_FLOAT, "Float is not a finite number", dblText(value).c_str());
    const CodePageMap& cp = codePage();
    ZonedTables tables = zonedTables(signLetters, positiveSigns, negativeSigns);
    SmallDec small;
    // The number is scaled by 10^places and made whole in one step: 1.5 with 2 places becomes 150.
    // If that or the writing declines, the code below does the same in separate steps on the
    // digits of the double.
    if (scaledDoubleToSmall(value, places, small) &&
        writeZonedSmall(cp, small, out, length, sign, just, pad, padIsChar, tables))
        return;
    DecNum num;
    doubleToDec(value, num);
    shiftPoint(num, places);
    num.rescale(0, false);
    writeZoned(iLogSource, fn, cp, iCcsid, num, out, length, sign, just, pad, padIsChar, tables);
}

void DataCnv::ExtDecFromDec(const unsigned short* decimal, unsigned char* out, int32_t& length, int32_t places,
                            ESign sign, EJustification just, unsigned short pad, bool padIsChar, bool signLetters,
                            const unsigned short* positiveSigns, const unsigned short* negativeSigns) const
{
    const char* fn = "DataCnv::ExtDecFromDec";
    checkPlaces(iLogSource, fn, places);
    const CodePageMap& cp = codePage();
    ZonedTables tables = zonedTables(signLetters, positiveSigns, negativeSigns);
    int32_t n = unitLength(decimal, -1);
    SmallDec small;
    // All four steps must succeed, in this order, for the fast result to count. Parsing again
    // below also separates text that is no decimal, which fails there, from a number that is
    // merely too long for a SmallDec.
    if (parseDecimalSmall(decimal, n, small) && small.shift(places) && small.rescale(0, false) &&
        writeZonedSmall(cp, small, out, length, sign, just, pad, padIsChar, tables))
        return;
    DecNum num;
    if (!parseDecimalText(decimal, n, num)) DC_FAIL(iLogSource, fn, DC_INVALID_NUMBER, "Not a decimal", wtext(decimal, n));
    shiftPoint(num, places);
    num.rescale(0, false);
    writeZoned(iLogSource, fn, cp, iCcsid, num, out, length, sign, just, pad, padIsChar, tables);
}

// ---------------------------------------------------------------------------
// Packed decimals

namespace {

// i counts from the most significant byte in either order, so the readers can always go from the
// first digit to the sign. For a little-endian field i = 0 is the last byte in memory.
inline unsigned char packedByte(const unsigned char* in, int32_t length, int32_t i, EEndian order)
{
    return in[order == ENDIAN_LITTLE ? length - 1 - i : i];
}

// 2 * length - 1 digits and the sign nibble.
void readPacked(const VornLogSource* src, const char* fn, const unsigned char* in, int32_t length, EEndian order,
                DecNum& num)
{
    // Each byte gives two digits except the last, whose low nibble is the sign: 12 34 5D reads as
    // -12345. In a little-endian field the same number is stored as 5D 34 12.
    checkBytes(src, fn, in, length, 1, 0x100000);
    num.clear();
    for (int32_t i = 0; i < length; ++i) {
        unsigned char b = packedByte(in, length, i, order);
        unsigned char hi = b >> 4, lo = b & 0xF;
        bool last = i == length - 1;
        if (hi > 9 || (!last && lo > 9))
            DC_FAIL(src, fn, DC_INVALID_PACKED_DATA, "Invalid packed digit", hexInsert(in, length).c_str());
        num.push(hi);
        if (!last) {
            num.push(lo);
        } else if (lo < 0xA) {
            DC_FAIL(src, fn, DC_INVALID_PACKED_DATA, "Invalid packed sign", hexInsert(in, length).c_str());
        } else {
            // B and D mean negative; A, C, E and F are all read as positive. The nibbles 0 to 9
            // were rejected as a sign just above.
            num.negative = lo == 0xB || lo == 0xD;
        }
    }
}

// The fast form of readPacked: up to 10 bytes (19 digits); false where
// readPacked fails.
[[gnu::always_inline]] inline bool readPackedSmall(const unsigned char* in, int32_t length, EEndian order,
                                                   SmallDec& num)
{
    // 10 bytes hold 19 digits, the most that fit 64 bits whatever their values. Longer fields go
    // to readPacked even if they begin with zeros.
    if (!in || length < 1 || length > 10) return false;
    num = SmallDec();
    if (length <= 8) {
        // The field as one word, most significant nibble first: every nibble
        // a digit but the last, the sign.
        uint64_t w = 0;
        if (length == 8) {
            std::memcpy(&w, in, 8);
            // A plain load on this host puts the last byte in memory on top, which is right for a
            // little-endian field; the other order needs the swap. Shorter fields are put together
            // byte by byte, so their upper nibbles are zero and pass as digits.
            if (order != ENDIAN_LITTLE) w = __builtin_bswap64(w);
        } else {
            for (int32_t i = 0; i < length; ++i) w = (w << 8) | packedByte(in, length, i, order);
        }
        unsigned sign4 = static_cast<unsigned>(w & 0xF);
        uint64_t digits = w >> 4;
        // A nibble above 9 has its top bit and one of the two below it.
        if (sign4 < 0xA || ((digits >> 3) & ((digits >> 2) | (digits >> 1)) & 0x1111111111111111ULL)) return false;
        num.magnitude = bcdValue(digits);
        num.negative = sign4 == 0xB || sign4 == 0xD;
        return true;
    }
    unsigned long long m = 0;
    // Fields of 9 and 10 bytes do not fit one word and are read two digits at a time. For 10 bytes
    // that is 9 * 2 digits, and the high nibble of the last byte adds the 19th.
    for (int32_t i = 0; i + 1 < length; ++i) {
        unsigned char b = packedByte(in, length, i, order);
        unsigned hi = b >> 4, lo = b & 0xF;
        if (hi > 9 || lo > 9) return false;
        m = m * 100 + hi * 10 + lo;
    }
    unsigned char last = packedByte(in, length, length - 1, order);
    unsigned hi = last >> 4, lo = last & 0xF;
    if (hi > 9 || lo < 0xA) return false;
    num.magnitude = m * 10 + hi;
    num.negative = lo == 0xB || lo == 0xD;
    return true;
}

// The fast form of writePacked for a SmallDec of scale 0; false where
// writePacked fails. Nothing is written then.
[[gnu::always_inline]] inline bool writePackedSmall(SmallDec num, unsigned char* out, int32_t length, EEndian order,
                                                    ESign sign, int32_t positiveNibble)
{
    if (!out || length < 1 || length > 0x100000) return false;
    num.normalize();
    int32_t room = 2 * length - 1;
    // room is the number of digits: 3 bytes have 5, so 99999 fits and 100000 does not. room is
    // odd, so below 20 it is at most 19; from 21 digits up any 64-bit magnitude fits and the power
    // need not be looked up.
    if ((room < 20 && num.magnitude >= kPow10[room]) || (num.negative && sign == SIGN_NONE)) return false;
    // An unsigned field ends in F and a negative number in D. What marks a positive one is chosen
    // by the caller, which passes iPackedPositive.
    unsigned sign4 = sign == SIGN_NONE ? 0xF : num.negative ? 0xD : static_cast<unsigned>(positiveNibble);
    bool little = order == ENDIAN_LITTLE;
    auto at = [&](int32_t i) -> unsigned char& { return out[little ? length - 1 - i : i]; };
    unsigned long long m = num.magnitude;
    // Fills the field from its end: 12345 in 3 bytes with the positive nibble C gives 5C here,
    // then 34 and 12. The loop goes on to the first byte even when m has become 0, which writes
    // the leading zeros.
    at(length - 1) = static_cast<unsigned char>(((m % 10) << 4) | sign4);
    m /= 10;
    for (int32_t i = length - 2; i >= 0; --i) {
        unsigned pair = static_cast<unsigned>(m % 100);
        m /= 100;
        at(i) = static_cast<unsigned char>(((pair / 10) << 4) | (pair % 10));
    }
    return true;
}

void writePacked(const VornLogSource* src, const char* fn, DecNum& num, unsigned char* out, int32_t length,
                 EEndian order, ESign sign, int32_t positiveNibble)
{
    // Works on digits, so the number may be longer than 64 bits as long as it fits the field. The
    // number must be whole, as for writeZoned. Both reasons for not fitting, too many digits and a
    // minus in an unsigned field, are found before the first byte is written.
    checkBytes(src, fn, out, length, 1, 0x100000);
    num.normalize();
    int32_t room = 2 * length - 1;
    bool neg = num.negative && !num.isZero();
    if (num.count() > room || (neg && sign == SIGN_NONE)) {
        VornWstring shown;
        num.appendText(shown);
        DC_FAIL(src, fn, DC_VALUE_OUT_OF_RANGE, "Value does not fit the packed field", shown, length);
    }
    unsigned char signNibble = static_cast<unsigned char>(sign == SIGN_NONE ? 0xF : neg ? 0xD : positiveNibble);
    const unsigned char* d = num.digits();
    // lead is the count of zero nibbles in front. 123 in 3 bytes has room for 5 digits and so lead
    // 2, and the nibbles 0 0 1 2 3 and the sign C make 00 12 3C.
    int32_t lead = room - num.count();
    auto digitAt = [&](int32_t k) -> unsigned char { return k < lead ? 0 : d[k - lead]; };
    for (int32_t i = 0; i < length; ++i) {
        unsigned char hi = digitAt(2 * i);
        unsigned char lo = i == length - 1 ? signNibble : digitAt(2 * i + 1);
        out[order == ENDIAN_LITTLE ? length - 1 - i : i] = static_cast<unsigned char>((hi << 4) | lo);
    }
}

}  // namespace

// The digit paths of the integer conversions, out of line: the direct paths
// then keep small frames.
[[gnu::noinline]] static long long packedToInt64Digits(const VornLogSource* src, const unsigned char* in,
                                                       int32_t length, EEndian order, int32_t places)
{
    const char* fn = "DataCnv::PckdDecToPWFInt64";
    DecNum num;
    readPacked(src, fn, in, length, order, num);
    // Gives the field its implied decimals and then rescales to a whole number, with the flag that
    // matches the cutting off in PckdDecToPWFInt64.
    num.setPlaces(places);
    num.rescale(0, true);
    long long v;
    if (!num.toInt64(v)) DC_FAIL(src, fn, DC_VALUE_OUT_OF_RANGE, "Integer out of range", hexInsert(in, length).c_str());
    return v;
}

[[gnu::noinline]] static void packedFromInt64Digits(const VornLogSource* src, long long value, unsigned char* out,
                                                    int32_t length, EEndian order, int32_t places, ESign sign,
                                                    int32_t positiveNibble)
{
    DecNum num;
    num.fromInt64(value);
    shiftPoint(num, places);
    writePacked(src, "DataCnv::PckdDecFromPWFInt64", num, out, length, order, sign, positiveNibble);
}

PWFData DataCnv::PckdDecToPWFInt64(const unsigned char* in, int32_t length, EEndian order, int32_t places,
                                   ESign) const
{
    checkPlaces(iLogSource, "DataCnv::PckdDecToPWFInt64", places);
    SmallDec small;
    long long v;
    if (readPackedSmall(in, length, order, small)) {
        // The places are cut off.
        if (places > 0) small.magnitude = places > 19 ? 0 : small.magnitude / kPow10[places];
        small.normalize();
        if (small.toInt64(v)) return PWFData(v, false);
    }
    return PWFData(packedToInt64Digits(iLogSource, in, length, order, places), false);
}

double DataCnv::PckdDecToDbl(const unsigned char* in, int32_t length, EEndian order, int32_t places, ESign) const
{
    checkPlaces(iLogSource, "DataCnv::PckdDecToDbl", places);
    SmallDec small;
    double v;
    // Both calls must succeed, since smallToDouble can decline a number that was read well. In
    // that case the field is read a second time, now into digits.
    if (readPackedSmall(in, length, order, small) && smallToDouble(small.magnitude, small.negative, -places, v)) return v;
    DecNum num;
    readPacked(iLogSource, "DataCnv::PckdDecToDbl", in, length, order, num);
    return decToDouble(num, -places);
}

// The digit path of PckdDecToDec (long fields, failures), out of line.
[[gnu::noinline]] static PWFData packedToDecDigits(const VornLogSource* src, const unsigned char* in, int32_t length,
                                                   EEndian order, int32_t places)
{
    DecNum num;
    readPacked(src, "DataCnv::PckdDecToDec", in, length, order, num);
    num.setPlaces(places);
    num.normalize();
    return decimalValue(num);
}

PWFData DataCnv::PckdDecToDec(const unsigned char* in, int32_t length, EEndian order, int32_t places, ESign) const
{
    checkPlaces(iLogSource, "DataCnv::PckdDecToDec", places);
    SmallDec small;
    // As with the zoned fields, reading resets the scale, so the places are set afterwards. 12 34
    // 5C with 2 places becomes 123.45.
    if (readPackedSmall(in, length, order, small) && setSmallPlaces(small, places)) {
        small.normalize();
        return smallDecimalValue(small);
    }
    return packedToDecDigits(iLogSource, in, length, order, places);
}

void DataCnv::PckdDecFromPWFInt64(long long value, unsigned char* out, int32_t length, EEndian order,
                                  int32_t places, ESign sign) const
{
    checkPlaces(iLogSource, "DataCnv::PckdDecFromPWFInt64", places);
    SmallDec small = SmallDec::of(value);
    // Packs value * 10^places: 12 with 2 places is stored as 1200. shift may have changed small
    // when something declines, so the digit path is given value and the places and does the shift
    // itself.
    if (small.shift(places) && writePackedSmall(small, out, length, order, sign, iPackedPositive)) return;
    packedFromInt64Digits(iLogSource, value, out, length, order, places, sign, iPackedPositive);
}

void DataCnv::PckdDecFromDbl(double value, unsigned char* out, int32_t length, EEndian order, int32_t places,
                             ESign sign) const
{
    const char* fn = "DataCnv::PckdDecFromDbl";
    checkPlaces(iLogSource, fn, places);
    if (!std::isfinite(value)) DC_FAIL(iLogSource, fn, DC_INVALID_FLOAT, "Float is not a finite number", dblText(value).c_str());
    SmallDec small;
    // writePackedSmall also returns false for a number that is too large. The path below then
    // repeats the work on digits, and writePacked gives the message with the number in it.
    if (scaledDoubleToSmall(value, places, small) && writePackedSmall(small, out, length, order, sign, iPackedPositive))
        return;
    DecNum num;
    doubleToDec(value, num);
    shiftPoint(num, places);
    num.rescale(0, false);
    writePacked(iLogSource, fn, num, out, length, order, sign, iPackedPositive);
}

void DataCnv::PckdDecFromDec(const unsigned short* decimal, unsigned char* out, int32_t length, EEndian order,
                             int32_t places, ESign sign) const
{
    const char* fn = "DataCnv::PckdDecFromDec";
    checkPlaces(iLogSource, fn, places);
    int32_t n = unitLength(decimal, -1);
    SmallDec small;
    // Shifts before it rescales, for the same reason as IntFromDec. A number with more digits than
    // a SmallDec holds is no failure here, because writePacked can fill fields far longer than 19
    // digits.
    if (parseDecimalSmall(decimal, n, small) && small.shift(places) && small.rescale(0, false) &&
        writePackedSmall(small, out, length, order, sign, iPackedPositive))
        return;
    DecNum num;
    if (!parseDecimalText(decimal, n, num)) DC_FAIL(iLogSource, fn, DC_INVALID_NUMBER, "Not a decimal", wtext(decimal, n));
    shiftPoint(num, places);
    num.rescale(0, false);
    writePacked(iLogSource, fn, num, out, length, order, sign, iPackedPositive);
}

// The digits of a number as date-time text: zero-filled on the left to the
// width of an all-numeric pattern.
static PWFDateTime digitsToDateTime(const DataCnv& cnv, const DecNum& num, const unsigned short* format)
{
    // Room for 63 digits and the closing 0. The zeros in front stop at 32 units and the digits at
    // 63, so neither loop can run over the end, whatever width or number comes in.
    unsigned short buf[64];
    int32_t width = 0, n = 0;
    bool numeric = isAllDigitPattern(format, width);
    int32_t count = num.count() - num.scale;
    // A number has lost the leading zeros that the pattern needs. With a width of 6 and the number
    // 10203 one zero is put in front and the text is 010203. A pattern that is not all digits gets
    // no zeros, since its width says nothing about the digits.
    for (int32_t i = count; numeric && i < width && n < 32; ++i) buf[n++] = '0';
    for (int32_t i = 0; i < count && n < 63; ++i) buf[n++] = static_cast<unsigned short>('0' + num.digits()[i]);
    buf[n] = 0;
    return cnv.StrToDateTime(buf, format, n);
}

static void dateTimeToDigits(const VornLogSource* src, const char* fn, const DataCnv& cnv, const PWFDateTime& value,
                             const unsigned short* format, DecNum& num)
{
    // The reverse of digitsToDateTime: the value is formatted with the pattern and the text is
    // read as one number. A pattern that produces separators or names cannot be stored as a number
    // and fails in the loop.
    PWFData text = cnv.StrFromDateTime(value, format, nullptr);
    const unsigned short* p = text.getStringValue();
    int32_t n = static_cast<int32_t>(text.getStringLength());
    num.clear();
    for (int32_t i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9')
            DC_FAIL(src, fn, DC_INVALID_DATETIME, "Date-time text is not all digits", wtext(p, n));
        num.push(static_cast<unsigned char>(p[i] - '0'));
    }
    // Empty text still has to give a number with a digit in it, so it counts as 0.
    if (n == 0) num.push(0);
    num.normalize();
}

PWFDateTime DataCnv::PckdDecToDateTime(const unsigned char* in, int32_t length, EEndian order, int32_t, ESign,
                                       const unsigned short* format) const
{
    const char* fn = "DataCnv::PckdDecToDateTime";
    // Reads into a DecNum at once, with no fast form, because the result goes on as digits and not
    // as a number. The places and the sign arguments are not used, and so have no names.
    DecNum num;
    readPacked(iLogSource, fn, in, length, order, num);
    num.normalize();
    // The digits of a date-time carry no sign: a negative number is no date.
    if (num.negative)
        DC_FAIL(iLogSource, fn, DC_INVALID_DATETIME, "Negative packed date-time", hexInsert(in, length).c_str());
    return digitsToDateTime(*this, num, format);
}

void DataCnv::PckdDecFromDateTime(const PWFDateTime& value, unsigned char* out, int32_t length,
                                  const unsigned short* format, EEndian order, int32_t, ESign sign) const
{
    const char* fn = "DataCnv::PckdDecFromDateTime";
    DecNum num;
    // The digits go into the field as a whole number without implied decimals. Leading zeros of
    // the text need not be kept, because writePacked fills the field with zeros in front.
    dateTimeToDigits(iLogSource, fn, *this, value, format, num);
    writePacked(iLogSource, fn, num, out, length, order, sign, iPackedPositive);
}

PWFDateTime DataCnv::BinaryToDateTime(const unsigned char* in, int32_t length, const unsigned short* format) const
{
    checkBytes(iLogSource, "DataCnv::BinaryToDateTime", in, length, 1, 8);
    DecNum num;
    // The field is always taken as unsigned here, so a top bit that is set adds to the digits and
    // cannot make the number negative.
    num.fromUInt64(readUnsigned(in, length, iEndian == ENDIAN_BIG));
    return digitsToDateTime(*this, num, format);
}

void DataCnv::BinaryFromDateTime(const PWFDateTime& value, unsigned char* out, int32_t length,
                                 const unsigned short* format) const
{
    const char* fn = "DataCnv::BinaryFromDateTime";
    checkBytes(iLogSource, fn, out, length, 1, 8);
    DecNum num;
    dateTimeToDigits(iLogSource, fn, *this, value, format, num);
    // Written as unsigned, in line with the reading in BinaryToDateTime. The width must suit the
    // pattern: 14 digits go up to 99999999999999, which needs 6 bytes, as 2^40 is about 1.1 *
    // 10^12 and 2^48 about 2.8 * 10^14.
    writeWhole(iLogSource, fn, num, out, length, iEndian == ENDIAN_BIG, false, false);
}

// ---------------------------------------------------------------------------
// Floats

// A float's bytes that are not 4 or 8 IEEE bytes: the hexadecimal format,
// and the failures.
[[gnu::noinline]] static double fltToDblOther(const VornLogSource* src, const unsigned char* in, int32_t length,
                                              bool big, EFloatFmt format)
{
    const char* fn = "DataCnv::FltToDbl";
    if (!in) DC_FAIL(src, fn, DC_INTERNAL_ERROR, "Null buffer pointer");
    if (length != 4 && length != 8) DC_FAIL(src, fn, DC_INVALID_LENGTH, "Invalid float length", length);
    unsigned long long bits = readUnsigned(in, length, big);
    if (format == FLOAT_S390) {
        // The hexadecimal format has a sign bit, 7 bits of exponent and the fraction, which takes
        // the remaining 24 or 56 bits.
        int32_t fractionBits = length == 4 ? 24 : 56;
        bool neg = (bits >> (8 * length - 1)) & 1;
        int32_t exponent = static_cast<int32_t>((bits >> fractionBits) & 0x7F) - 64;
        unsigned long long fraction = bits & ((1ULL << fractionBits) - 1);
        // The exponent is a power of 16 with 64 added, hence the 4 * exponent, and the fraction is
        // a number below 1, hence the - fractionBits. For 41 10 00 00 the exponent is 1 and the
        // fraction 2^20, and 2^20 * 2^(4 - 24) is 1.0. A 56-bit fraction may be rounded, as a
        // double holds 53 bits.
        double v = std::ldexp(static_cast<double>(fraction), 4 * exponent - fractionBits);
        return neg ? -v : v;
    }
    if (length == 4) {
        uint32_t b = static_cast<uint32_t>(bits);
        float f;
        std::memcpy(&f, &b, 4);
        return f;
    }
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

double DataCnv::FltToDbl(const unsigned char* in, int32_t length) const
{
    // Only IEEE fields of 4 and 8 bytes are answered here, by putting the bytes in order and
    // reusing the bits. Null pointers, other lengths and the hexadecimal format fall through to
    // fltToDblOther.
    if (in && iFloatFormat != FLOAT_S390) {
        bool big = iEndian == ENDIAN_BIG;
        if (length == 8) {
            unsigned long long bits = readUnsigned(in, 8, big);
            double d;
            std::memcpy(&d, &bits, 8);
            return d;
        }
        if (length == 4) {
            uint32_t b = static_cast<uint32_t>(readUnsigned(in, 4, big));
            float f;
            std::memcpy(&f, &b, 4);
            return f;
        }
    }
    return fltToDblOther(iLogSource, in, length, iEndian == ENDIAN_BIG, iFloatFormat);
}

// Values a little above the largest float still round to it; from the halfway
// point to the next power of two on they would become infinite (the tie goes
// to the even neighbour, which is infinity).
constexpr double kFloatOverflow = 0x1.ffffffp127;

[[gnu::noinline]] static void fltFromDblOther(const VornLogSource* src, double value, unsigned char* out,
                                              int32_t length, bool big, EFloatFmt format)
{
    const char* fn = "DataCnv::FltFromDbl";
    if (!out) DC_FAIL(src, fn, DC_INTERNAL_ERROR, "Null buffer pointer");
    if (length != 4 && length != 8) DC_FAIL(src, fn, DC_INVALID_LENGTH, "Invalid float length", length);
    if (format == FLOAT_S390) {
        // The hexadecimal format has no code for infinity or NaN, so they are refused here,
        // whereas the IEEE path of FltFromDbl lets them through.
        if (!std::isfinite(value)) DC_FAIL(src, fn, DC_INVALID_FLOAT, "Float is not a finite number", dblText(value).c_str());
        int32_t fractionBits = length == 4 ? 24 : 56;
        unsigned long long bits = 0;
        // Zero keeps all bits 0 and skips the scaling, for it has no leading digit to bring into
        // range.
        if (value != 0) {
            int e2;
            double m = std::frexp(std::fabs(value), &e2);  // |value| = m * 2^e2, 0.5 <= m < 1
            // Rounds e2 / 4 up to get the power of 16, so that e2 - 4 * e16 lies between -3 and 0
            // and f below 1. An e2 of 1 gives 1, 5 gives 2 and -5 gives -1. Integer division cuts
            // towards zero, so the two signs need different forms. For 1.0, m is 0.5 and e2 is 1,
            // so f is 1/16 and the 4-byte result is 41 10 00 00.
            int32_t e16 = e2 >= 0 ? (e2 + 3) / 4 : -((-e2) / 4);
            double f = std::ldexp(m, e2 - 4 * e16);  // 1/16 <= f < 1
            unsigned long long fraction = static_cast<unsigned long long>(std::llround(std::ldexp(f, fractionBits)));
            // Rounding to 24 bits can carry a fraction just below 1 up to exactly 1, which is one
            // bit too many. Moving it right by one hexadecimal digit and raising the exponent
            // keeps the value, and no set bit is lost because only the top one is set.
            if (fraction >> fractionBits) {
                fraction >>= 4;
                ++e16;
            }
            // Has to follow the carry above, since that may raise the exponent by one. The stored
            // exponent has 7 bits, so e16 + 64 must lie between 0 and 127; too large is a failure,
            // too small becomes zero.
            if (e16 + 64 > 127) DC_FAIL(src, fn, DC_VALUE_OUT_OF_RANGE, "Float too large for the format", dblText(value).c_str());
            if (e16 + 64 < 0) fraction = 0, e16 = -64;  // too small: zero
            bits = (static_cast<unsigned long long>(e16 + 64) << fractionBits) | fraction;
        }
        // Set last and taken from the sign bit itself, so that -0.0 and negative values that were
        // too small keep their sign.
        if (std::signbit(value)) bits |= 1ULL << (8 * length - 1);
        writeUnsigned(bits, out, length, big);
        return;
    }
    // IEEE: what is left is a 4-byte float too large for the format.
    DC_FAIL(src, fn, DC_VALUE_OUT_OF_RANGE, "Float too large for the format", dblText(value).c_str());
}

void DataCnv::FltFromDbl(double value, unsigned char* out, int32_t length) const
{
    bool big = iEndian == ENDIAN_BIG;
    if (out && iFloatFormat != FLOAT_S390) {
        if (length == 8) {
            unsigned long long b;
            std::memcpy(&b, &value, 8);
            writeUnsigned(b, out, 8, big);
            return;
        }
        // The test for finite is needed because infinity would otherwise count as too large:
        // infinities and NaN are stored as floats, and only finite values from kFloatOverflow up
        // are refused.
        if (length == 4 && !(std::isfinite(value) && std::fabs(value) >= kFloatOverflow)) {
            float f = static_cast<float>(value);
            uint32_t b;
            std::memcpy(&b, &f, 4);
            writeUnsigned(b, out, 4, big);
            return;
        }
    }
    fltFromDblOther(iLogSource, value, out, length, big, iFloatFormat);
}

void DataCnv::FltFromDec(const unsigned short* decimal, unsigned char* out, int32_t length, int32_t places) const
{
    checkPlaces(iLogSource, "DataCnv::FltFromDec", places);
    DecNum num;
    int32_t n = unitLength(decimal, -1);
    // Text that is no decimal fails before the output buffer is looked at. out and length are
    // checked only by FltFromDbl, which also applies the float format and the byte order.
    if (!parseDecimalText(decimal, n, num))
        DC_FAIL(iLogSource, "DataCnv::FltFromDec", DC_INVALID_NUMBER, "Not a decimal", wtext(decimal, n));
    FltFromDbl(decToDouble(num, -places), out, length);
}

// ---------------------------------------------------------------------------
// TLOG packed forms

static const char kHex[] = "0123456789ABCDEF";

// Writes two characters for each byte, the most significant byte first. 1A 2B becomes 1A2B, and in
// little-endian order 2B1A. out is emptied first, so earlier text is not kept.
static void hexDigits(const unsigned char* in, VornWstring& out, int32_t length, EEndian order)
{
    out.clear();
    out.reserve(static_cast<unsigned int>(2 * length));
    for (int32_t i = 0; i < length; ++i) {
        unsigned char b = packedByte(in, length, i, order);
        unsigned short u[2] = {static_cast<unsigned short>(kHex[b >> 4]), static_cast<unsigned short>(kHex[b & 0xF])};
        out.appendInternal(u, 2, 0);
    }
}

// Gives the pad as it will look in the text from hexDigits. A pad that is not a character is a
// nibble value, so 15 becomes 'F' and 0 becomes '0'.
static unsigned short tlogPad(const VornLogSource* src, const char* fn, unsigned short pad, bool padIsChar)
{
    if (padIsChar) return pad;
    if (pad > 15) DC_FAIL(src, fn, DC_INVALID_PACKED_DATA, "Pad nibble above 15", pad);
    return static_cast<unsigned short>(kHex[pad]);
}

// Digits only, leading zeros removed ("0" for zeros only); empty stays empty.
static void decimalDigits(const VornLogSource* src, const char* fn, VornWstring& text, const unsigned char* in,
                          int32_t length)
{
    const unsigned short* p = text.c_str();
    unsigned int n = text.length();
    for (unsigned int i = 0; i < n; ++i)
        if (p[i] < '0' || p[i] > '9')
            DC_FAIL(src, fn, DC_INVALID_PACKED_DATA, "Invalid packed digit", hexInsert(in, length).c_str());
    // The test with lead + 1 keeps the last digit: 0120 becomes 120, 000 becomes 0, and with n = 0
    // the loop does not start. The digits have all been checked before, and p is not used after
    // the text changes.
    unsigned int lead = 0;
    while (lead + 1 < n && p[lead] == '0') ++lead;
    if (lead) text.eraseInternal(0, lead);
}

void DataCnv::TLOGPckdStrToStr(const unsigned char* in, VornWstring& out, int32_t length, EEndian order) const
{
    checkBytes(iLogSource, "DataCnv::TLOGPckdStrToStr", in, length, 0, 0x10000000);
    hexDigits(in, out, length, order);
}

void DataCnv::TLOGFLPckdStrToStr(const unsigned char* in, VornWstring& out, int32_t length, EEndian order,
                                 ETrimType trim, EJustification just, unsigned short pad, bool padIsChar) const
{
    const char* fn = "DataCnv::TLOGFLPckdStrToStr";
    checkBytes(iLogSource, fn, in, length, 0, 0x10000000);
    unsigned short padUnit = tlogPad(iLogSource, fn, pad, padIsChar);
    hexDigits(in, out, length, order);
    // The pads are taken off the text, not the bytes, so a field with an odd number of pad nibbles
    // is trimmed correctly as well.
    TrimData(out, trim, just, padUnit, true);
}

void DataCnv::TLOGPckdDecToDec(const unsigned char* in, VornWstring& out, int32_t length, EEndian order) const
{
    const char* fn = "DataCnv::TLOGPckdDecToDec";
    checkBytes(iLogSource, fn, in, length, 0, 0x10000000);
    // This form has no sign nibble, so every nibble must be a digit: 12 34 reads as 1234, and 12
    // 3C, which PckdDecToDec reads as 123, fails here.
    hexDigits(in, out, length, order);
    decimalDigits(iLogSource, fn, out, in, length);
}

PWFData DataCnv::TLOGPckdDecToDec(const unsigned char* in, int32_t length, EEndian order) const
{
    VornBufferedWstring<40> s;
    TLOGPckdDecToDec(in, s, length, order);
    return PWFData(s.c_str(), static_cast<long>(s.length()), LT_DECIMAL);
}

void DataCnv::TLOGFLPckdDecToDec(const unsigned char* in, VornWstring& out, int32_t length, EEndian order,
                                 ETrimType trim, EJustification just, unsigned short pad, bool padIsChar) const
{
    const char* fn = "DataCnv::TLOGFLPckdDecToDec";
    checkBytes(iLogSource, fn, in, length, 0, 0x10000000);
    unsigned short padUnit = tlogPad(iLogSource, fn, pad, padIsChar);
    hexDigits(in, out, length, order);
    // Trimming must come before decimalDigits. A pad such as F is not a decimal digit and would
    // make the check fail if it were still in the text.
    TrimData(out, trim, just, padUnit, true);
    decimalDigits(iLogSource, fn, out, in, length);
}

void DataCnv::TLOGPWFDataToPckdStr(const PWFData& digits, unsigned char* out, int32_t length, EEndian order) const
{
    const char* fn = "DataCnv::TLOGPWFDataToPckdStr";
    checkBytes(iLogSource, fn, out, length, 0, 0x10000000);
    // A null value counts as an empty string, which matches only a field of length 0. For any
    // other length the comparison below reports it.
    const unsigned short* p = digits.isNull() ? nullptr : digits.getStringValue();
    int32_t n = p ? static_cast<int32_t>(digits.getStringLength()) : 0;
    if (n != 2 * length)
        DC_FAIL(iLogSource, fn, DC_INVALID_LENGTH, "Packed string length does not match", wtext(p, n), length);
    // Takes upper-case digits only, as hexDigits writes them, so a lower-case 'a' is refused. It
    // needs no return at the end because DC_FAIL does not come back.
    auto nibble = [&](unsigned short u) -> unsigned char {
        if (u >= '0' && u <= '9') return static_cast<unsigned char>(u - '0');
        if (u >= 'A' && u <= 'F') return static_cast<unsigned char>(u - 'A' + 10);
        DC_FAIL(iLogSource, fn, DC_INVALID_BINARY_TEXT, "Not a packed string digit", wtext(p, n));
    };
    for (int32_t i = 0; i < length; ++i)
        out[order == ENDIAN_LITTLE ? length - 1 - i : i] =
            static_cast<unsigned char>((nibble(p[2 * i]) << 4) | nibble(p[2 * i + 1]));
}

void DataCnv::TLOGPWFDataToPckdDecimal(const PWFData& value, unsigned char* out, int32_t length, EEndian order,
                                       bool fixedLength, int32_t& written) const
{
    const char* fn = "DataCnv::TLOGPWFDataToPckdDecimal";
    checkBytes(iLogSource, fn, out, length, 0, 0x10000000);
    const unsigned short* p = value.isNull() ? nullptr : value.getStringValue();
    int32_t n = p ? static_cast<int32_t>(value.getStringLength()) : 0;
    DecNum num;
    if (!parseDecimalText(p, n, num)) DC_FAIL(iLogSource, fn, DC_INVALID_NUMBER, "Not a decimal", wtext(p, n));
    DecNum whole;
    for (int32_t i = 0; i < num.count(); ++i) whole.push(num.digits()[i]);
    whole.scale = num.scale;
    whole.negative = num.negative;
    whole.rescale(0, true);
    // A fraction or a sign cannot be packed without a sign nibble.
    bool lostFraction = false;
    for (int32_t i = num.count() - num.scale; i < num.count(); ++i) lostFraction = lostFraction || num.digits()[i];
    whole.normalize();
    // Two digits go in a byte and an odd count is rounded up, so 5 digits need 3 bytes. Since
    // there is no sign nibble, negative numbers and fractions other than zeros are refused instead
    // of being stored changed.
    int32_t bytes = (whole.count() + 1) / 2;
    if (whole.negative || lostFraction || bytes > length)
        DC_FAIL(iLogSource, fn, DC_VALUE_OUT_OF_RANGE, "Value does not fit the packed field", wtext(p, n), length);
    // A fixed-length field is filled completely with zeros in front; otherwise only the bytes
    // needed are used. 12345 in a field of 4 is 00 01 23 45 when fixed, and 01 23 45 with written
    // set to 3 when not.
    if (fixedLength) bytes = length;
    int32_t lead = 2 * bytes - whole.count();
    for (int32_t i = 0; i < bytes; ++i) {
        int32_t k = 2 * i;
        unsigned char hi = k < lead ? 0 : whole.digits()[k - lead];
        unsigned char lo = k + 1 < lead ? 0 : whole.digits()[k + 1 - lead];
        // The reversal runs over bytes and not over length, so a shorter number still starts at
        // out[0] and the rest of the field stays as it was. The caller must go by written.
        out[order == ENDIAN_LITTLE ? bytes - 1 - i : i] = static_cast<unsigned char>((hi << 4) | lo);
    }
    written = bytes;
}
