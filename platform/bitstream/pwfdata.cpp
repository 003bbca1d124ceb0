/*
 * Holds one value of any logical type together with its null flag, and gives it back through typed
 * getters, equality and a debug text. iType says which storage counts: numbers, dates and
 * intervals sit in iValue, text in iText or a borrowed pointer, binary in iBytes or a borrowed
 * pointer. Copying and moving both end in copyFrom, which takes over a byte buffer prepared
 * beforehand, while release empties the old storage first. The numeric getters convert between
 * types by saturating and yield zero for types they do not handle. Decimals stay as text and are
 * compared digit by digit, so no precision is lost.
 */
#include "pwfdata.h"

#include "cpmemory.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

// Compares field by field without normalising the zone, so 10:00Z and 11:00+01:00 differ although
// they name the same instant, and so do two values whose zoneForm differs.
bool PWFDateTime::operator==(const PWFDateTime& o) const
{
    // fractionDigits only records how the value was written; it is not part
    // of the value.
    return year == o.year && month == o.month && day == o.day && hour == o.hour && minute == o.minute &&
           second == o.second && nanosecond == o.nanosecond && zoneMinutes == o.zoneMinutes &&
           zoneForm == o.zoneForm && kind == o.kind;
}

bool PWFInterval::operator==(const PWFInterval& o) const
{
    // A zero interval has no meaningful sign, so two zero intervals are equal whatever their sign
    // fields hold, and a zero one never equals a non-zero one. Months and days are not converted
    // into each other, nor days into seconds: 1 day and 86400 seconds are different values.
    bool zero = months == 0 && days == 0 && seconds == 0 && nanoseconds == 0;
    bool otherZero = o.months == 0 && o.days == 0 && o.seconds == 0 && o.nanoseconds == 0;
    if (zero || otherZero) return zero == otherZero;
    return sign == o.sign && months == o.months && days == o.days && seconds == o.seconds &&
           nanoseconds == o.nanoseconds;
}

// Sets the type alone; everything else, the null flag included, stays as the default constructor
// leaves it.
PWFData::PWFData(ELogicalType type) : PWFData() { iType = type; }

PWFData::PWFData(bool value) : PWFData()
{
    iType = LT_BOOLEAN;
    iNull = false;
    iValue.b = value;
}

PWFData::PWFData(int value) : PWFData(static_cast<long long>(value)) {}
PWFData::PWFData(long value, bool isUnsigned) : PWFData(static_cast<long long>(value), isUnsigned) {}

PWFData::PWFData(double value) : PWFData()
{
    iType = LT_FLOAT;
    iNull = false;
    iValue.dbl = value;
}

PWFData::PWFData(const PWFDateTime& value) : PWFData()
{
    iType = LT_DATETIME;
    iNull = false;
    iValue.dt = value;
}

PWFData::PWFData(const PWFInterval& value) : PWFData()
{
    iType = LT_INTERVAL;
    iNull = false;
    iValue.iv = value;
}

PWFData::PWFData(const VornWstring& text, ELogicalType type) : PWFData()
{
    iType = type;
    iNull = false;
    iText = text;
    iLength = text.length();
}

// Stores text by borrowing the pointer or by copying the units into iText. A borrowed buffer must
// outlive this value and every copy made from it, since copies share the pointer.
void PWFData::setText(const unsigned short* text, int32_t length, EOwnership ownership)
{
    if (text == nullptr) {
        iLength = 0;
        return;
    }
    // A negative length means the text is terminated and has to be measured.
    if (length < 0) length = VornWstring::stringLength(text);
    iLength = length;
    if (ownership == OWN_BORROW) {
        iOwnership = OWN_BORROW;
        iBorrowed = text;
    } else {
        if (!iText.setFirstLocal(text, static_cast<unsigned int>(length)))
            iText.assignInternal(text, static_cast<unsigned int>(length), 0);
        // Adopted text is copied like any other and the caller's buffer freed at once, so it must
        // come from the allocator that cpFree serves and must not be used after the call.
        if (ownership == OWN_ADOPT) cpFree(const_cast<unsigned short*>(text));
    }
}

// Takes raw bytes for a binary value, or single-byte text for a string or decimal. A null pointer
// or negative length counts as empty, but the value is still not null.
PWFData::PWFData(const unsigned char* bytes, int32_t length, ELogicalType type, EOwnership ownership) : PWFData()
{
    iType = type;
    iNull = false;
    if (bytes == nullptr || length < 0) length = 0;
    iLength = length;
    if (type == LT_STRING || type == LT_DECIMAL) {
        // Single-byte text given as bytes: widen unit by unit.
        for (int32_t i = 0; i < length; ++i) {
            // Each byte becomes the unit of the same number, 0xE9 giving 0x00E9, so multi-byte
            // encodings are not decoded here. Because the text is always rebuilt in iText, a
            // borrowed buffer need not stay alive for these two types.
            unsigned short u = bytes[i];
            iText.appendInternal(&u, 1, 0);
        }
        if (ownership == OWN_ADOPT) cpFree(const_cast<unsigned char*>(bytes));
        return;
    }
    iOwnership = ownership;
    if (ownership == OWN_BORROW) {
        iBorrowed = bytes;
    } else if (ownership == OWN_ADOPT) {
        // The buffer itself is kept, not copied, so it must be one that cpFree can release later.
        iBytes = const_cast<unsigned char*>(bytes);
    } else if (length > 0) {
        iBytes = static_cast<unsigned char*>(cpMalloc(size_t(length)));
        std::memcpy(iBytes, bytes, size_t(length));
    }
}

PWFData::PWFData(const PWFData& other) : PWFData() { copyFrom(other, copyBytes(other)); }

PWFData& PWFData::operator=(const PWFData& other)
{
    if (this != &other) {
        // The new bytes are taken before the old ones are let go, so that a
        // failed allocation leaves this value as it was.
        unsigned char* bytes = copyBytes(other);
        release();
        copyFrom(other, bytes);
    }
    return *this;
}

PWFData::PWFData(PWFData&& other) : PWFData() { takeFrom(other); }

PWFData& PWFData::operator=(PWFData&& other)
{
    if (this != &other) {
        release();
        takeFrom(other);
    }
    return *this;
}

// Moves by handing over the byte buffer. The pointer is cleared in the source before
// other.release() runs, otherwise that call would free the bytes this value has just received.
// Text is copied rather than moved, and the source ends as an untyped null value that can be
// assigned again.
void PWFData::takeFrom(PWFData& other)
{
    unsigned char* bytes = other.iBytes;
    other.iBytes = nullptr;
    copyFrom(other, bytes);
    other.release();
    other.iType = LT_NONE;
    other.iNull = true;
    other.iUnsigned = false;
    other.iOwnership = OWN_COPY;
    other.iLength = 0;
}

// Frees the buffer but leaves the pointer as it was, so unlike release it suits only a value whose
// bytes will not be touched again.
void PWFData::releaseBytes() { cpFree(iBytes); }

void PWFData::release()
{
    if (iBytes) cpFree(iBytes);
    iBytes = nullptr;
    iBorrowed = nullptr;
    iText.clear();
}

// Duplicates only bytes the value owns. Borrowed data yields nullptr here, as copyFrom carries the
// borrowed pointer over by itself.
unsigned char* PWFData::copyBytes(const PWFData& other)
{
    if (!other.iBytes || other.iLength <= 0) return nullptr;
    unsigned char* bytes = static_cast<unsigned char*>(cpMalloc(size_t(other.iLength)));
    std::memcpy(bytes, other.iBytes, size_t(other.iLength));
    return bytes;
}

// Overwrites iBytes without freeing it, so any buffer held before must already have gone through
// release. The value becomes the owner of the bytes passed in.
void PWFData::copyFrom(const PWFData& other, unsigned char* bytes)
{
    iType = other.iType;
    iNull = other.iNull;
    iUnsigned = other.iUnsigned;
    // An adopted buffer was a matter between the source and its caller; what arrives here is
    // plainly owned, so only borrowing survives as a distinct state.
    iOwnership = other.iOwnership == OWN_BORROW ? OWN_BORROW : OWN_COPY;
    iValue = other.iValue;
    iText = other.iText;
    iBorrowed = other.iBorrowed;
    iLength = other.iLength;
    iBytes = bytes;
}

int32_t PWFData::getStringLength() const
{
    return (iType == LT_STRING || iType == LT_DECIMAL) && !iNull ? iLength : 0;
}

// Read the result together with getStringLength: borrowed text comes with a length and need not be
// terminated.
const unsigned short* PWFData::getStringValue() const
{
    if (iType != LT_STRING && iType != LT_DECIMAL) return nullptr;
    if (iOwnership == OWN_BORROW && iBorrowed) return static_cast<const unsigned short*>(iBorrowed);
    return iText.c_str();
}

namespace {

// A double's whole part, saturated: converting a double the type cannot hold
// (a float read from any 4 or 8 bytes may be 1e57, an infinity or NaN) is
// undefined, and a wrapped or arbitrary integer would pass for a real one.
long long saturatedInt64(double d)
{
    // 2^63 exactly: the smallest double above every long long.
    constexpr double limit = 9223372036854775808.0;
    // NaN must be caught first, because both range tests below are false for it and it would reach
    // the cast.
    if (std::isnan(d)) return 0;
    if (d >= limit) return INT64_MAX;
    // The lower test is strict since -2^63 is itself a valid long long, while 2^63 is not, hence
    // >= above.
    if (d < -limit) return INT64_MIN;
    return static_cast<long long>(d);
}

}  // namespace

// Text and decimals are not parsed and give 0. The null flag is not consulted, so a caller that
// cares must test for null separately; fitsInt64 does.
long long PWFData::getInt64Value() const
{
    switch (iType) {
    case LT_INTEGER: return beyondInt64() ? INT64_MAX : iValue.i64;
    case LT_BOOLEAN: return iValue.b ? 1 : 0;
    case LT_FLOAT: return saturatedInt64(iValue.dbl);
    default: return 0;
    }
}

unsigned long long PWFData::getUInt64Value() const
{
    switch (iType) {
    case LT_INTEGER:
        if (iUnsigned) return static_cast<unsigned long long>(iValue.i64);
        // A signed negative number saturates to 0 instead of wrapping to a huge one: -1 reads as
        // 0, not 2^64 - 1.
        return iValue.i64 < 0 ? 0 : static_cast<unsigned long long>(iValue.i64);
    case LT_BOOLEAN: return iValue.b ? 1 : 0;
    case LT_FLOAT: {
        // 2^64 exactly: the smallest double above every unsigned long long.
        constexpr double limit = 18446744073709551616.0;
        const double d = iValue.dbl;
        if (std::isnan(d) || d <= 0) return 0;
        if (d >= limit) return UINT64_MAX;
        return static_cast<unsigned long long>(d);
    }
    default: return 0;
    }
}

// Tells whether getInt64Value would return the exact number rather than a saturated or truncated
// one. For floats, 3.0 passes and 3.5 does not; NaN and the infinities already fail the range
// tests.
bool PWFData::fitsInt64() const
{
    if (iNull) return false;
    if (iType == LT_INTEGER) return !beyondInt64();
    if (iType == LT_BOOLEAN) return true;
    if (iType != LT_FLOAT) return false;
    const double d = iValue.dbl;
    return d >= -9223372036854775808.0 && d < 9223372036854775808.0 && d == std::trunc(d);
}

int32_t PWFData::getInt32Value() const
{
    // Saturated as getInt64Value is: 2^32 + 1 must not read as 1.
    const long long v = getInt64Value();
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

double PWFData::getDoubleValue() const
{
    if (iType == LT_FLOAT) return iValue.dbl;
    // Unsigned numbers share the signed storage, so the bits are reinterpreted before conversion;
    // otherwise 2^64 - 1 would come out as -1.0.
    if (iType == LT_INTEGER)
        return iUnsigned ? static_cast<double>(static_cast<unsigned long long>(iValue.i64))
                         : static_cast<double>(iValue.i64);
    return 0.0;
}

bool PWFData::getBoolValue() const
{
    if (iType == LT_BOOLEAN) return iValue.b;
    if (iType == LT_INTEGER) return iValue.i64 != 0;
    return false;
}

const unsigned char* PWFData::getBinaryValue() const
{
    if (iType != LT_BINARY) return nullptr;
    return iOwnership == OWN_BORROW ? static_cast<const unsigned char*>(iBorrowed) : iBytes;
}

// The reference points into this value, or to a shared default when the type differs, so it must
// not be kept beyond a change to this value or its end.
const PWFDateTime& PWFData::getDateTimeValue() const
{
    static const PWFDateTime unset;
    return iType == LT_DATETIME ? iValue.dt : unset;
}

const PWFInterval& PWFData::getIntervalValue() const
{
    static const PWFInterval zero;
    return iType == LT_INTERVAL ? iValue.iv : zero;
}

namespace {

// Splits a decimal text into sign, integer digits and fraction digits without
// leading or trailing zeros. False when the text is not a plain decimal.
bool splitDecimal(const unsigned short* t, int32_t n, bool& negative, std::string& whole, std::string& fraction)
{
    int32_t i = 0;
    negative = false;
    // The sign is consumed whether plus or minus, but only a minus sets the flag.
    if (i < n && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
    bool point = false, digits = false;
    whole.clear();
    fraction.clear();
    for (; i < n; ++i) {
        unsigned short c = t[i];
        // A second point fails this test and, not being a digit, is rejected below.
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            (point ? fraction : whole) += static_cast<char>(c);
            digits = true;
        } else {
            return false;
        }
    }
    // At least one digit is needed on either side: "5." and ".5" pass, while "", "-" and "." do
    // not.
    if (!digits) return false;
    size_t lead = whole.find_first_not_of('0');
    whole = lead == std::string::npos ? std::string() : whole.substr(lead);
    size_t trail = fraction.find_last_not_of('0');
    fraction = trail == std::string::npos ? std::string() : fraction.substr(0, trail + 1);
    // Zero loses its sign, so "-0.00" equals "0". A non-zero text such as "-007.50" leaves as
    // negative, "7" and "5".
    if (whole.empty() && fraction.empty()) negative = false;
    return true;
}

}  // namespace

// Orders two decimals by value, so "1.50" equals "1.5". If either text is not a plain decimal,
// such as "1e5", both are compared as raw text instead.
int comparePWFDecimalText(const unsigned short* a, int32_t na, const unsigned short* b, int32_t nb)
{
    bool negA, negB;
    std::string wa, fa, wb, fb;
    if (!splitDecimal(a, na, negA, wa, fa) || !splitDecimal(b, nb, negB, wb, fb)) {
        return VornWstring::compareElements(a, b, static_cast<unsigned int>(na), static_cast<unsigned int>(nb));
    }
    if (negA != negB) return negA ? -1 : 1;
    int magnitude;
    // With leading zeros gone, the longer integer part is the larger number: "10" beats "9", which
    // a plain text comparison would get wrong. At equal length, text order is numeric order.
    if (wa.size() != wb.size()) {
        magnitude = wa.size() < wb.size() ? -1 : 1;
    } else if (int c = wa.compare(wb)) {
        magnitude = c < 0 ? -1 : 1;
    } else {
        // Fractions line up at the point, so text order works at unequal lengths too: "5" is above
        // "25", as 0.5 is above 0.25. Stripped trailing zeros make equal fractions identical.
        int f = fa.compare(fb);
        magnitude = f < 0 ? -1 : f > 0 ? 1 : 0;
    }
    // For two negatives the larger magnitude is the smaller number: -10.5 against -9 has magnitude
    // 1 and gives -1.
    return negA ? -magnitude : magnitude;
}

// Values of different types are never equal, not even integer 1 and float 1.0, whereas two nulls
// of the same type are.
bool PWFData::operator==(const PWFData& other) const
{
    if (iType != other.iType || iNull != other.iNull) return false;
    if (iNull) return true;
    switch (iType) {
    case LT_NONE: return true;
    case LT_STRING:
        return iLength == other.iLength &&
               VornWstring::compareElements(getStringValue(), other.getStringValue(),
                                            static_cast<unsigned int>(iLength)) == 0;
    case LT_DECIMAL:
        return comparePWFDecimalText(getStringValue(), iLength, other.getStringValue(), other.iLength) == 0;
    case LT_INTEGER:
        // Bits alike are one number unless they read negative: then only
        // when both are signed or both unsigned (-1 is not 2^64 - 1).
        return iValue.i64 == other.iValue.i64 && (iValue.i64 >= 0 || iUnsigned == other.iUnsigned);
    // Ordinary floating-point equality: NaN differs from itself, and 0.0 equals -0.0.
    case LT_FLOAT: return iValue.dbl == other.iValue.dbl;
    case LT_BOOLEAN: return iValue.b == other.iValue.b;
    case LT_BINARY:
        return iLength == other.iLength &&
               (iLength == 0 || std::memcmp(getBinaryValue(), other.getBinaryValue(), size_t(iLength)) == 0);
    case LT_DATETIME: return iValue.dt == other.iValue.dt;
    case LT_INTERVAL: return iValue.iv == other.iValue.iv;
    }
    return false;
}

namespace {

// A date-time as ISO 8601-like text with only the fields that are set (an
// unset field amid set ones shows as "*"), then its kind when it is not a
// full date-time: "2024-03-15 (date)", "10:30:00.250Z (time)".
std::string dateTimeText(const PWFDateTime& d)
{
    const int32_t unset = PWFDateTime::UNSET;
    // The width is only a minimum, so a five-digit year is printed whole; 16 characters hold any
    // 32-bit number with its sign and terminator.
    auto field = [](int32_t v, int width) {
        if (v == PWFDateTime::UNSET) return std::string("*");
        char b[16];
        std::snprintf(b, sizeof b, "%0*d", width, v);
        return std::string(b);
    };
    std::string out;
    if (d.year != unset || d.month != unset || d.day != unset)
        out = field(d.year, 4) + "-" + field(d.month, 2) + "-" + field(d.day, 2);
    if (d.hour != unset || d.minute != unset || d.second != unset || d.nanosecond != unset) {
        if (!out.empty()) out += 'T';
        out += field(d.hour, 2) + ":" + field(d.minute, 2) + ":" + field(d.second, 2);
        if (d.nanosecond != unset) {
            char b[16];
            // Padding to nine digits before cutting keeps the leading zeros: 5000000 ns with three
            // digits becomes "005000000", then "005". Digits past the cut are dropped without
            // rounding, and a digit count outside 1 to 9 shows all nine.
            std::snprintf(b, sizeof b, "%09d", d.nanosecond);
            const int digits = d.fractionDigits >= 1 && d.fractionDigits <= 9 ? d.fractionDigits : 9;
            out += '.';
            out.append(b, static_cast<size_t>(digits));
        }
    }
    if (d.zoneForm == PWFDateTime::ZONE_UTC_Z) {
        out += 'Z';
    } else if (d.zoneForm == PWFDateTime::ZONE_OFFSET) {
        // Sign and size are split before dividing, so -330 prints as "-05:30" and not with a minus
        // in both parts.
        const int64_t m = d.zoneMinutes;
        const int64_t a = m < 0 ? -m : m;
        char b[32];
        std::snprintf(b, sizeof b, "%c%02lld:%02lld", m < 0 ? '-' : '+', static_cast<long long>(a / 60),
                      static_cast<long long>(a % 60));
        out += b;
    }
    // Indexed by d.kind, so the order must follow the kind values. The null first entry is kept
    // out by the test below, and a kind past the table prints its number.
    static const char* const kinds[] = {nullptr, "date", "time", "gYear", "gYearMonth", "gMonth", "gMonthDay", "gDay"};
    if (d.kind > 0 && d.kind < 8) {
        out += " (";
        out += kinds[d.kind];
        out += ')';
    } else if (d.kind != PWFDateTime::DATETIME) {
        out += " (kind " + std::to_string(d.kind) + ")";
    }
    return out;
}

}  // namespace

std::string PWFData::debugText() const
{
    static const char hex[] = "0123456789ABCDEF";
    if (iType == LT_NONE) return "nothing";
    if (iNull) return "null(" + std::to_string(iType) + ")";
    // Large enough for the longest use, the interval line with four 32-bit numbers of up to 11
    // characters each.
    char buf[96];
    switch (iType) {
    case LT_STRING: return "string:" + vornToUtf8(getStringValue(), static_cast<unsigned int>(iLength));
    case LT_DECIMAL: return "decimal:" + vornToUtf8(getStringValue(), static_cast<unsigned int>(iLength));
    case LT_INTEGER:
        return "integer:" + (iUnsigned ? std::to_string(static_cast<unsigned long long>(iValue.i64))
                                       : std::to_string(iValue.i64));
    case LT_FLOAT:
        // Seventeen significant digits tell any two different doubles apart, at the price of 0.1
        // showing as 0.10000000000000001.
        std::snprintf(buf, sizeof buf, "float:%.17g", iValue.dbl);
        return buf;
    case LT_BOOLEAN: return iValue.b ? "boolean:true" : "boolean:false";
    case LT_BINARY: {
        std::string s = "binary:";
        for (int32_t i = 0; i < iLength; ++i) {
            // High half first, so the byte 0x3F shows as "3F".
            s += hex[getBinaryValue()[i] >> 4];
            s += hex[getBinaryValue()[i] & 15];
        }
        return s;
    }
    case LT_DATETIME:
        return "datetime:" + dateTimeText(iValue.dt);
    case LT_INTERVAL: {
        const PWFInterval& v = iValue.iv;
        std::snprintf(buf, sizeof buf, "interval:%s%dm %dd %ds %dns", v.sign < 0 ? "-" : "", v.months, v.days,
                      v.seconds, v.nanoseconds);
        return buf;
    }
    default: return "type " + std::to_string(iType);
    }
}

VornWstring PWFData::getDebugString() const
{
    std::string text = debugText();
    std::wstring wide(text.begin(), text.end());
    return VornWstringConvertor::toVornWstring(wide.c_str());
}
