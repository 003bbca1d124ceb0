// The formatter's values and lengths: each logical type to Lumo text,
// fixed-length padding and its checks, escaping, null values, defaults, raw
// and TLOG packed data, encoded lengths and the compound length of a
// fixed-length structure.
#include "lumowriterformatter.h"
#include "datepattern.h"

#include "cpunicodeconverter.h"
#include "lumodictionaryinfo.h"
#include "lumowriterformatterframe.h"
#include "nxdhexmnemonicconverter.h"
#include "textbufferwriter.h"
#include "vornmessages.h"
#include "lumowritertrace.h"
#include "vornthrow.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

namespace {

const unsigned short SPACE = ' ';
const unsigned short ZERO = '0';
const unsigned short EMPTY_TEXT[1] = {0};
// Room for a variable-length number beyond its digits, signs and point.
const int32_t NUMBER_ROOM = 40;
// The most digits a double's full decimal form takes (1.8e308).
const int32_t DOUBLE_DIGITS = 330;
const size_t SHOWN_UNITS = 256;

const char* typeName(int32_t logicalType)
{
    switch (logicalType) {
    case LT_STRING: return "STRING";
    case LT_INTEGER: return "INTEGER";
    case LT_FLOAT: return "FLOAT";
    case LT_BINARY: return "BINARY";
    case LT_BOOLEAN: return "BOOLEAN";
    case LT_INTERVAL: return "INTERVAL";
    case LT_DATETIME: return "DATETIME";
    case LT_DECIMAL: return "DECIMAL";
    default: return "";
    }
}

// The name of a string-like element in the too-long message.
const char* stringTypeName(int32_t logicalType)
{
    switch (logicalType) {
    case LT_BOOLEAN: return "BOOLEAN";
    case LT_INTERVAL: return "INTERVAL";
    case LT_DATETIME: return "DATETIME";
    default: return "STRING";
    }
}

int32_t unitLength(const unsigned short* text) { return text ? static_cast<int32_t>(VornWstring::stringLength(text)) : 0; }

VornWstring firstUnits(const VornWstring& text)
{
    return text.length() > SHOWN_UNITS ? text.substr(0, SHOWN_UNITS) : text;
}

// Bytes in upper-case hexadecimal, at most 256 of them, "..." after more.
std::string hexText(const unsigned char* bytes, int32_t n)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    const int32_t shown = std::min<int32_t>(n, static_cast<int32_t>(SHOWN_UNITS));
    for (int32_t i = 0; i < shown; ++i) {
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 0xF];
    }
    if (n > shown) s += "...";
    return s;
}

// Years from the first whole year of the Gregorian calendar to the last of
// four digits: every date pattern writes them as they read back (a year
// field of other than two letters holds their digits, and both ways go by
// the one calendar). Before and after them, the date library's eras, its
// Julian calendar and field widths decide.
constexpr int32_t PLAIN_FIRST_YEAR = 1583;
constexpr int32_t PLAIN_LAST_YEAR = 9999;

// A date-time format of the ISO forms: null, empty or "I".
bool isIsoFormat(const unsigned short* f) { return !f || !f[0] || (f[0] == 'I' && !f[1]); }

// Whether a date pattern has a year field of two letters ("yy") outside its
// quoted text: the year's last two digits, which a read places in the
// hundred years of its century window.
bool hasTwoDigitYear(const unsigned short* f)
{
    bool quoted = false;
    for (size_t i = 0; f[i];) {
        if (f[i] == '\'') {
            quoted = !quoted;
            ++i;
            continue;
        }
        size_t n = 1;
        while (f[i + n] == f[i]) ++n;
        if (!quoted && f[i] == 'y' && n == 2) return true;
        i += n;
    }
    return false;
}

bool isPackDigit(unsigned short u) { return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F'); }

// The properties of a length field: digits padded with "0" on the left,
// no signs.
void lengthProperties(CLumoLeafNodeProperties& props, int lengthOfLength)
{
    props.initialize();
    props.length = lengthOfLength;
    props.paddingCharacter = ZERO;
    props.paddingIsCharacter = true;
    props.justification = JUST_RIGHT;
    props.signOrientation = SIGN_NONE;
    props.positiveSign = EMPTY_TEXT;
    props.negativeSign = EMPTY_TEXT;
    props.logicalType = LT_INTEGER;
    props.physicalType = -1;
}

int32_t decimalDigits(long long value)
{
    int32_t digits = 1;
    for (unsigned long long v = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                          : static_cast<unsigned long long>(value);
         v >= 10; v /= 10)
        ++digits;
    return digits;
}

// --- numbers of another type ---------------------------------------------------------------------

// A decimal number as its significant digits, without leading or trailing
// zeros (none for zero), and the power of ten of the last of them:
// value = digits x 10^exponent.
struct DecimalNumber {
    bool negative = false;
    std::string digits;
    int64_t exponent = 0;
};

// Exponents are read up to this size: beyond it a number is out of every
// range and fraction anyway, and the sums below cannot overflow.
constexpr int64_t EXPONENT_CAP = 1000000000000LL;

// Reads [+-]digits[.digits][(e|E)[+-]digits], the forms of a decimal value's
// text (and of a double's shortest text); false for any other text.
template <typename Unit>
bool readDecimal(const Unit* t, size_t n, DecimalNumber& out)
{
    out = DecimalNumber();
    size_t i = 0;
    bool negative = false;
    if (i < n && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    bool anyDigit = false, point = false;
    int64_t fractionDigits = 0;
    for (; i < n; ++i) {
        const unsigned u = static_cast<unsigned>(t[i]);
        if (u == '.' && !point) {
            point = true;
            continue;
        }
        if (u < '0' || u > '9') break;
        anyDigit = true;
        if (point) ++fractionDigits;
        if (u != '0' || !out.digits.empty()) out.digits += static_cast<char>(u);
    }
    if (!anyDigit) return false;
    int64_t exponent = 0;
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (t[i] == '+' || t[i] == '-')) negativeExponent = t[i++] == '-';
        const size_t first = i;
        for (; i < n && t[i] >= '0' && t[i] <= '9'; ++i)
            if (exponent < EXPONENT_CAP) exponent = exponent * 10 + (t[i] - '0');
        if (i == first) return false;
        if (negativeExponent) exponent = -exponent;
    }
    if (i != n) return false;
    const size_t last = out.digits.find_last_not_of('0');
    if (last == std::string::npos) {
        out.digits.clear();
        return true;  // zero, without a sign
    }
    out.exponent = exponent - fractionDigits + static_cast<int64_t>(out.digits.size() - 1 - last);
    out.digits.resize(last + 1);
    out.negative = negative;
    return true;
}

bool sameNumber(const DecimalNumber& a, const DecimalNumber& b)
{
    return a.negative == b.negative && a.digits == b.digits && (a.digits.empty() || a.exponent == b.exponent);
}

// The integer a decimal number is, when it is a whole number within 64 bits.
bool decimalAsInt64(const DecimalNumber& d, long long& out)
{
    if (d.digits.empty()) {
        out = 0;
        return true;
    }
    // A negative exponent of a last digit that is not zero is a fraction;
    // more than 19 digits are beyond 64 bits.
    if (d.exponent < 0 || static_cast<int64_t>(d.digits.size()) + d.exponent > 19) return false;
    unsigned long long magnitude = 0;
    for (char c : d.digits) magnitude = magnitude * 10 + static_cast<unsigned>(c - '0');
    for (int64_t k = 0; k < d.exponent; ++k) magnitude *= 10;
    const unsigned long long largest = d.negative ? 1ULL << 63 : (1ULL << 63) - 1;
    if (magnitude > largest) return false;
    if (!d.negative)
        out = static_cast<long long>(magnitude);
    else
        out = magnitude == 1ULL << 63 ? LLONG_MIN : -static_cast<long long>(magnitude);
    return true;
}

// The shortest text of a finite double read back as a decimal number.
DecimalNumber doubleAsDecimal(double v)
{
    char text[64];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, v, std::chars_format::scientific);
    DecimalNumber d;
    readDecimal(text, static_cast<size_t>(r.ptr - text), d);
    return d;
}

// The double whose shortest text is the decimal number: a number of more
// digits than a double holds, or beyond its range, has none.
bool decimalAsDouble(const DecimalNumber& d, double& out)
{
    if (d.digits.empty()) {
        out = 0.0;
        return true;
    }
    // The shortest text of a double never has more than 17 digits.
    if (d.digits.size() > 17 || d.exponent > 400 || d.exponent < -400) return false;
    const std::string text = (d.negative ? "-" : "") + d.digits + "e" + std::to_string(d.exponent);
    double v = 0.0;
    const std::from_chars_result r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v)) return false;
    if (!sameNumber(doubleAsDecimal(v), d)) return false;
    out = v;
    return true;
}

// The 64-bit integer a double is, when it is a whole number in range; the
// range is tested on the double, before any conversion.
bool doubleAsInt64(double v, long long& out)
{
    if (!std::isfinite(v) || std::trunc(v) != v || v < -9223372036854775808.0 || v >= 9223372036854775808.0)
        return false;
    out = static_cast<long long>(v);
    return true;
}

// The double that holds an integer exactly, when there is one.
bool int64AsDouble(const PWFData& integer, double& out)
{
    if (integer.beyondInt64()) {
        const unsigned long long u = integer.getUInt64Value();
        const double v = static_cast<double>(u);
        // 2^64 is the one double such an integer rounds to that is out of
        // range.
        if (v >= 18446744073709551616.0 || static_cast<unsigned long long>(v) != u) return false;
        out = v;
        return true;
    }
    const long long i = integer.getInt64Value();
    const double v = static_cast<double>(i);
    // 2^63 is the one double an integer rounds to that is out of range.
    if (v >= 9223372036854775808.0 || static_cast<long long>(v) != i) return false;
    out = v;
    return true;
}

}  // namespace

// --- helpers -------------------------------------------------------------------------------------

unsigned short* CLumoWriterFormatter::scratch(size_t units)
{
    if (iScratch.size() < units + 1) iScratch.resize(units + 1);
    return iScratch.data();
}

VornWstring CLumoWriterFormatter::valueText(const PWFData& value) const
{
    if (value.isNothing() || value.isNull()) return VornWstring();
    const ELogicalType type = value.getDataLogicalType();
    if (type == LT_STRING || type == LT_DECIMAL) {
        VornWstring text;
        const unsigned short* units = value.getStringValue();
        if (units) text.assignInternal(units, static_cast<unsigned int>(value.getStringLength()), 0);
        return text;
    }
    return getDataConverter()->StandardStrFromData(value);
}

void CLumoWriterFormatter::checkFieldLength(int64_t length, int tagIndex, const char* function) const
{
    if (length <= MAX_FIELD_LENGTH) return;
    VORN_THROW(VornParserException, this, function, CP_LUMO_INVALID_LEN_ERROR, "Invalid Length associated with element",
               GetTraceTagName(tagIndex), static_cast<long long>(length));
}

void CLumoWriterFormatter::writeConversion(const LumoConversion& c, bool rawBytes)
{
    if (rawBytes)
        appendBytes(c.data, c.length, true);
    else
        appendText(static_cast<const unsigned short*>(c.data), c.length / 2);
}

// --- writing values --------------------------------------------------------------------------------

void CLumoWriterFormatter::WriteData(const PWFData& value, CLumoLeafNodeProperties& props, int tagIndex, int typeIndex)
{
    LUMO_WRITER_RECORD(DebugEntry, this, "CLumoWriterFormatter::WriteData")
        << tagIndex << typeIndex << VornLog::FastItem::end;
    FlushUncommittedSpecialStrings();
    bool raw = false;
    const LumoConversion c = props.length > 0 && !props.lengthIsMaximum
                                 ? DataToFixedLenString(value, props, tagIndex, typeIndex, raw)
                                 : DataToString(value, props, tagIndex, typeIndex, raw);
    writeConversion(c, raw);
}

// Under messaging standards 3 and 4 a line break after a segment's end, and
// blanks and tabs before it, are layout, which the parse passes by: a value
// that begins a segment so (an X12 generic segment's tag "\r", where no
// release character can go before it) would lose them. Where the segment's
// end took its line break (a set that writes LF after each terminator), or
// at the start, blanks begin the next segment's data. A set with a release
// character puts it before the line break (textResult asks only without).
bool CLumoWriterFormatter::readsAsLayout(const unsigned short* units, int64_t n) const
{
    const EMessageStandard standard = getMessagingStandard();
    if (standard != 3 && standard != 4) return false;
    int64_t i = 0;
    if (!iGroupEndTookLineBreak)
        while (i < n && (units[i] == ' ' || units[i] == '\t')) ++i;
    return i < n && (units[i] == '\r' || units[i] == '\n');
}

void CLumoWriterFormatter::checkSegmentStart(const unsigned short* units, int64_t n)
{
    if (!readsAsLayout(units, n)) return;
    VornWstring text;
    text.assignInternal(units, static_cast<unsigned int>(n), 0);
    VORN_THROW(VornParserException, this, "CLumoWriterFormatter::checkSegmentStart", CP_LUMO_WRITER_ERROR,
               "A value that begins a segment with a line break would read back as layout", text);
}

void CLumoWriterFormatter::WriteDefaultData(CLumoLeafNodeProperties& props, int tagIndex, int typeIndex)
{
    static const char* const function = "CLumoWriterFormatter::WriteDefaultData";
    FlushUncommittedSpecialStrings();
    if (props.defaultValue.isNothing())
        VORN_THROW(VornParserException, this, function, CP_LUMO_EMPTY_MANDATORY_ELT_ERROR,
                   "Mandatory element has no value or default value assigned", GetTraceTagName(tagIndex));
    bool raw = false;
    const LumoConversion c = DataToFixedLenString(props.defaultValue, props, tagIndex, typeIndex, raw);
    writeConversion(c, raw);
}

void CLumoWriterFormatter::WriteBitStreamData(const PWFData& value)
{
    FlushUncommittedSpecialStrings();
    if (value.isNothing() || value.isNull()) return;
    if (value.getDataLogicalType() == LT_BINARY) {
        appendBytes(value.getBinaryValue(), value.getDataLength(), true);
        return;
    }
    // A bit stream held as a typed value: its text as it stands.
    const VornWstring text = valueText(value);
    appendText(text.c_str(), text.length());
}

PWFData CLumoWriterFormatter::bytesAsText(const PWFData& bytes) const
{
    VornWstring text;
    const unsigned char* units = bytes.getBinaryValue();
    const int32_t n = bytes.getDataLength();
    if (units && n > 0) getDataConverter()->getUnicodeConverter()->toUnicodeAppend(text, units, n);
    return PWFData(text);
}

void CLumoWriterFormatter::WriteBitfieldData(long long bitfield)
{
    FlushUncommittedSpecialStrings();
    unsigned char bytes[8];
    std::memcpy(bytes, &bitfield, sizeof bytes);
    if (iByteOrder != ENDIAN_LITTLE) {
        unsigned char swapped[8];
        DataCnv::SwapEnds(swapped, bytes, 8);
        std::memcpy(bytes, swapped, sizeof bytes);
    }
    PWFData value = getDataConverter()->IntToDec(bytes, 8, 0);
    CLumoLeafNodeProperties props;
    props.initialize();
    props.justification = JUST_RIGHT;
    props.paddingCharacter = 0;
    props.paddingIsCharacter = false;
    props.logicalType = LT_DECIMAL;
    props.physicalType = 1;
    bool raw = false;
    const LumoConversion c = DataToString(value, props, -1, -1, raw);
    appendBytes(c.data, c.length, true);
}

// --- null values ---------------------------------------------------------------------------------

void CLumoWriterFormatter::ConvertNullValue(PWFData& value, CLumoLeafNodeProperties& props)
{
    if (props.logicalType == LT_BINARY) {
        value = PWFData(VornWstring());
        return;
    }
    if (props.logicalType == LT_BOOLEAN) {
        value = PWFData(getParameters().booleanNull);
        return;
    }
    switch (props.encodingNull) {
    case 0: value = PWFData(VornWstring()); break;
    case 1:
        value = getDataConverter()->StandardStrToData(static_cast<ELogicalType>(props.logicalType),
                                                      props.encodingNullValue);
        break;
    case 2: value = PWFData(props.encodingNullValue); break;
    default: break;
    }
}

void CLumoWriterFormatter::checkDateTimeText(const PWFDateTime& value, const PWFData& text,
                                             const unsigned short* format, int tagIndex)
{
    static const char* const function = "CLumoWriterFormatter::checkDateTimeText";
    if (isIsoFormat(format)) return;
    bool readsBack = true;
    if (value.year == PWFDateTime::UNSET) {
        readsBack = !patternWritesDate(format);
    } else if (value.hour == PWFDateTime::UNSET && !patternWritesDate(format)) {
        // A date on a field that writes only a time of day: nothing of it
        // is written, and the time the field reads is midnight.
        readsBack = false;
    } else if (hasTwoDigitYear(format)) {
        // Written as its last two digits, a year reads back as itself only
        // from the hundred years of the window the parse reads with.
        const prf_LUMO_MSET_DEFINITION& set = top().dict->getLumoMsgSetDefinition();
        int32_t window = set.readsDateTimesWithOwnSettings() ? set.centuryWindow : 53;
        if (window < 0 || window > 99) window = 53;
        readsBack = value.year >= 1900 + window && value.year < 2000 + window;
    } else if (value.year < PLAIN_FIRST_YEAR || value.year > PLAIN_LAST_YEAR) {
        // Rare years: read back, as the parse would read the text.
        try {
            const PWFDateTime back =
                dateTimeReader().StrToDateTime(text.getStringValue(), format, text.getStringLength());
            auto same = [](int32_t a, int32_t b) { return a == PWFDateTime::UNSET || b == PWFDateTime::UNSET || a == b; };
            readsBack = same(back.year, value.year) && same(back.month, value.month) && same(back.day, value.day);
        } catch (const VornConversionException&) {
            readsBack = false;
        }
    }
    if (!readsBack)
        VORN_THROW(VornParserException, this, function, CP_LUMO_WRITER_ERROR,
                   "A date-time value cannot be written in its format as the same date", GetTraceTagName(tagIndex),
                   VornWstring(format), static_cast<long long>(value.year), static_cast<long long>(value.month),
                   static_cast<long long>(value.day), valueText(text));
}

namespace {

// A number or boolean value read as a decimal number; false for a value of
// another type, a decimal text that is no number and a float that is not
// finite. An integer is read from the converter's text, which gives an
// unsigned one its own number.
bool numberOf(const DataCnv& converter, const PWFData& value, DecimalNumber& out)
{
    switch (value.getDataLogicalType()) {
    case LT_INTEGER: {
        const VornWstring text = converter.StandardStrFromData(value);
        return readDecimal(text.c_str(), static_cast<size_t>(text.length()), out);
    }
    case LT_FLOAT:
        if (!std::isfinite(value.getDoubleValue())) return false;
        out = doubleAsDecimal(value.getDoubleValue());
        return true;
    case LT_DECIMAL:
        return value.getStringValue() &&
               readDecimal(value.getStringValue(), static_cast<size_t>(value.getStringLength()), out);
    case LT_BOOLEAN:
        out = DecimalNumber();
        if (value.getBoolValue()) out.digits = "1";
        return true;
    default: return false;
    }
}

// The value of another type as the number or truth value an element of the
// type holds exactly; false when it holds none.
bool exactAs(const DataCnv& converter, int32_t type, const PWFData& value, PWFData& out)
{
    const int32_t own = value.getDataLogicalType();
    // Integers and floats go straight where they can: no text between.
    if (type == LT_INTEGER && own == LT_FLOAT) {
        long long i = 0;
        if (!doubleAsInt64(value.getDoubleValue(), i)) return false;
        out = PWFData(i);
        return true;
    }
    if (type == LT_FLOAT && own == LT_INTEGER) {
        double d = 0.0;
        if (!int64AsDouble(value, d)) return false;
        out = PWFData(d);
        return true;
    }
    DecimalNumber number;
    if (!numberOf(converter, value, number)) return false;
    switch (type) {
    case LT_INTEGER: {
        long long i = 0;
        if (!decimalAsInt64(number, i)) return false;
        out = PWFData(i);
        return true;
    }
    case LT_FLOAT: {
        double d = 0.0;
        if (!decimalAsDouble(number, d)) return false;
        out = PWFData(d);
        return true;
    }
    case LT_DECIMAL: {
        // The digits with the point where the exponent puts it: the plain
        // text of the decimal's value.
        std::string text = number.negative ? "-" : "";
        const int64_t count = static_cast<int64_t>(number.digits.size());
        if (number.digits.empty()) {
            text = "0";
        } else if (number.exponent >= 0) {
            // A float's exponent stays below 309.
            text += number.digits + std::string(static_cast<size_t>(number.exponent), '0');
        } else if (-number.exponent < count) {
            text += number.digits.substr(0, static_cast<size_t>(count + number.exponent)) + "." +
                    number.digits.substr(static_cast<size_t>(count + number.exponent));
        } else {
            text += "0." + std::string(static_cast<size_t>(-number.exponent - count), '0') + number.digits;
        }
        VornWstring units;
        for (char c : text) {
            const unsigned short u = static_cast<unsigned short>(c);
            units.appendInternal(&u, 1, 0);
        }
        out = PWFData(units, LT_DECIMAL);
        return true;
    }
    case LT_BOOLEAN:
        // 0 and 1 stand for false and true; no other number does.
        if (number.digits.empty() || (number.digits == "1" && number.exponent == 0 && !number.negative)) {
            out = PWFData(!number.digits.empty());
            return true;
        }
        return false;
    default: return false;
    }
}

}  // namespace

const PWFData& CLumoWriterFormatter::asElementType(const PWFData& value, const CLumoLeafNodeProperties& props,
                                                   int tagIndex, PWFData& storage)
{
    static const char* const function = "CLumoWriterFormatter::asElementType";
    const int32_t own = value.getDataLogicalType();
    const int32_t type = props.logicalType;
    // An unsigned integer past the signed range is an integer no integer
    // element holds.
    if ((own == type && !value.beyondInt64()) || own == LT_STRING || value.isNull() || value.isNothing())
        return value;
    PWFData converted;
    bool exact = false;
    switch (type) {
    case LT_STRING:
        converted = PWFData(valueText(value));
        exact = true;
        break;
    case LT_INTEGER:
    case LT_FLOAT:
    case LT_DECIMAL:
    case LT_BOOLEAN: exact = exactAs(*getDataConverter(), type, value, converted); break;
    case LT_BINARY:
    case LT_INTERVAL:
    case LT_DATETIME: break;
    default: return value;
    }
    if (!exact)
        VORN_THROW(VornParserException, this, function, CP_LUMO_WRITER_ERROR,
                   "A value of another type cannot be written exactly as its element's type",
                   GetTraceTagName(tagIndex), typeName(type), firstUnits(valueText(value)));
    // Built aside first: value may be the storage itself (a null's
    // replacement).
    storage = std::move(converted);
    return storage;
}

PWFData CLumoWriterFormatter::integerOfText(const PWFData& text, const CLumoLeafNodeProperties& props, int tagIndex)
{
    static const char* const function = "CLumoWriterFormatter::integerOfText";
    const unsigned short* units = text.getStringValue();
    if (units) {
        try {
            return PWFData(getDataConverter()->StrToInt64(units, text.getStringLength(), props.signOrientation,
                                                          props.negativeSign, props.positiveSign,
                                                          getParameters().trimType, props.justification,
                                                          props.paddingCharacter, props.paddingIsCharacter));
        } catch (const VornConversionException&) {
            // Refused below, naming the element.
        }
    }
    VORN_THROW(VornParserException, this, function, CP_LUMO_WRITER_ERROR,
               "A length given as text does not read as an integer in its element's format", GetTraceTagName(tagIndex),
               firstUnits(valueText(text)));
}

bool CLumoWriterFormatter::bitValue(const PWFData& value, int tagIndex)
{
    static const char* const function = "CLumoWriterFormatter::bitValue";
    if (!value.isNull()) {
        switch (value.getDataLogicalType()) {
        case LT_BOOLEAN: return value.getBoolValue();
        case LT_STRING: {
            // The set's texts, as a boolean element reads them.
            const LumoMessageSetParameters& p = getParameters();
            const unsigned short* units = value.getStringValue();
            const unsigned int n = static_cast<unsigned int>(value.getStringLength());
            auto is = [&](const VornWstring& text) {
                return text.length() == n && (n == 0 || std::equal(units, units + n, text.c_str()));
            };
            if (units && p.booleanTrue.length() != 0 && is(p.booleanTrue)) return true;
            if (units && p.booleanFalse.length() != 0 && is(p.booleanFalse)) return false;
            break;
        }
        case LT_NONE: break;
        default: {
            PWFData truth;
            if (exactAs(*getDataConverter(), LT_BOOLEAN, value, truth)) return truth.getBoolValue();
            break;
        }
        }
    }
    VORN_THROW(VornParserException, this, function, CP_LUMO_WRITER_ERROR,
               "A value of another type cannot be written exactly as its element's type", GetTraceTagName(tagIndex),
               typeName(LT_BOOLEAN), firstUnits(valueText(value)));
}

// The common first steps of both string conversions: a null value is
// replaced, and booleans, intervals and date-times become their texts. A
// value that stays null, or has no type, is written as the empty text. The
// result is the value itself or storage; stringResult tells whether the
// element's value is now a text.
static const PWFData& preparedValue(CLumoWriterFormatter& f, const PWFData& value, CLumoLeafNodeProperties& props,
                                    int tagIndex, int typeIndex, bool& stringResult, PWFData& storage)
{
    const PWFData* v = &value;
    bool convert = true;
    stringResult = false;
    if (value.isNull()) {
        storage = value;
        f.ConvertNullValue(storage, props);
        v = &storage;
        convert = props.encodingNull == 1;
        stringResult = props.encodingNull == 2;
    }
    if (v->isNull() || v->isNothing()) {
        storage = PWFData(VornWstring());
        return storage;
    }
    if (!convert) return *v;
    // A value of another type than its element's is converted (or refused)
    // on the way; one of the element's own type is tested no further.
    ELogicalType own = v->getDataLogicalType();
    switch (props.logicalType) {
    case LT_BOOLEAN:
        // A boolean is a truth value, and a number of another type becomes
        // one; a text stays as it is.
        stringResult = true;
        if (own != LT_BOOLEAN && own != LT_STRING) {
            v = &f.asElementType(*v, props, tagIndex, storage);
            own = v->getDataLogicalType();
        }
        if (own == LT_BOOLEAN) {
            storage = PWFData(v->getBooleanValue() ? f.getParameters().booleanTrue : f.getParameters().booleanFalse);
            return storage;
        }
        break;
    case LT_INTERVAL:
        stringResult = true;
        if (own == LT_INTERVAL) {
            storage = f.getDataConverter()->StrFromInterval(v->getIntervalValue());
            return storage;
        }
        if (own != LT_STRING) v = &f.asElementType(*v, props, tagIndex, storage);
        break;
    case LT_DATETIME:
        stringResult = true;
        if (own == LT_DATETIME) {
            f.SetDateTimePropsInConverter();
            const VornWstring type = f.GetDict()->getEventualParentTypeName(typeIndex);
            storage = f.getDataConverter()->StrFromDateTime(v->getDateTimeValue(), props.format,
                                                            type.length() ? type.c_str() : nullptr);
            f.checkDateTimeText(v->getDateTimeValue(), storage, props.format, tagIndex);
            return storage;
        }
        if (own != LT_STRING) v = &f.asElementType(*v, props, tagIndex, storage);
        break;
    default:
        if (own != props.logicalType || v->beyondInt64()) v = &f.asElementType(*v, props, tagIndex, storage);
        break;
    }
    return *v;
}

// Whether preparedValue would give the value back unchanged, as it does for
// most values (of their element's own type): then no storage is made for it.
static bool takenAsItStands(const PWFData& value, const CLumoLeafNodeProperties& props)
{
    switch (props.logicalType) {
    case LT_NONE:
    case LT_BOOLEAN:
    case LT_INTERVAL:
    case LT_DATETIME: return false;
    // A value of no type is of no element's type; an unsigned integer past
    // the signed range is checked on the way.
    default: return value.getDataLogicalType() == props.logicalType && !value.isNull() && !value.isUnsigned();
    }
}

void CLumoWriterFormatter::valueUnits(const PWFData& value, const unsigned short*& units, int32_t& n,
                                      VornWstring& storage) const
{
    const ELogicalType type = value.getDataLogicalType();
    if ((type == LT_STRING || type == LT_DECIMAL) && !value.isNull() && value.getStringValue()) {
        units = value.getStringValue();
        n = value.getStringLength();
        return;
    }
    storage = valueText(value);
    units = storage.c_str();
    n = static_cast<int32_t>(storage.length());
}

void CLumoWriterFormatter::refreshEscapes()
{
    const LumoMessageSetParameters& p = getParameters();
    const VornWstring& escapeText = p.escapeCharacter.getValue();
    const VornWstring& reservedText = p.reservedCharacters.getValue();
    iEscape.units = escapeText.c_str();
    iEscape.length = escapeText.length();
    iEscape.reserved = reservedText.c_str();
    iEscape.reservedLength = reservedText.length();
    std::memset(iEscape.ascii, 0, sizeof iEscape.ascii);
    iEscape.beyondAscii = false;
    for (unsigned int k = 0; k < iEscape.reservedLength; ++k) {
        const unsigned short u = iEscape.reserved[k];
        if (u < 128)
            iEscape.ascii[u] = 1;
        else
            iEscape.beyondAscii = true;
    }
    iEscape.generation = iSettingsGeneration;
}

void CLumoWriterFormatter::beginSelfDefinedText(const unsigned short* stops, size_t n)
{
    if (iEscape.generation != iSettingsGeneration) refreshEscapes();
    iKeptEscape = iEscape;
    iInSelfDefinedText = true;
    iSelfDefinedReserved.clear();
    for (unsigned int k = 0; k < iEscape.reservedLength; ++k) {
        const unsigned short u = iEscape.reserved[k];
        bool kept = false;
        for (unsigned int e = 0; e < iEscape.length && !kept; ++e) kept = iEscape.units[e] == u;
        for (size_t s = 0; s < n && !kept; ++s) kept = stops[s] == u;
        if (kept) iSelfDefinedReserved.push_back(u);
    }
    iEscape.reserved = iSelfDefinedReserved.data();
    iEscape.reservedLength = static_cast<unsigned int>(iSelfDefinedReserved.size());
    std::memset(iEscape.ascii, 0, sizeof iEscape.ascii);
    iEscape.beyondAscii = false;
    for (unsigned short u : iSelfDefinedReserved) {
        if (u < 128)
            iEscape.ascii[u] = 1;
        else
            iEscape.beyondAscii = true;
    }
}

void CLumoWriterFormatter::endSelfDefinedText() noexcept
{
    if (!iInSelfDefinedText) return;
    iEscape = iKeptEscape;
    iInSelfDefinedText = false;
}

LumoConversion CLumoWriterFormatter::textResult(const unsigned short* units, int64_t n, bool escape, bool borrow)
{
    if (iEscape.generation != iSettingsGeneration) refreshEscapes();
    const unsigned int escapeLength = escape ? iEscape.length : 0;
    const unsigned int reservedLength = escapeLength ? iEscape.reservedLength : 0;
    // The first reserved character; n when there is none.
    int64_t first = n;
    const unsigned short* r = reservedLength != 0 ? iEscape.reserved : nullptr;
    if (r) {
        // The usual set is a handful of ASCII characters: looked up in a table
        // of them, the rest compared one by one.
        const unsigned char* ascii = iEscape.ascii;
        const bool beyond = iEscape.beyondAscii;
        for (int64_t i = 0; i < n; ++i) {
            const unsigned short u = units[i];
            bool reserved = false;
            if (u < 128) {
                reserved = ascii[u] != 0;
            } else if (beyond) {
                for (unsigned int k = 0; k < reservedLength && !reserved; ++k) reserved = r[k] == u;
            }
            if (reserved) {
                first = i;
                break;
            }
        }
    } else if (escape && iWrittenCount == iGroupEndAt && !iInSelfDefinedText) {
        // A value written where a segment begins (WriteData flushed the
        // markup before it).
        checkSegmentStart(units, n);
    }
    LumoConversion c;
    if (first == n && borrow) {
        c.data = units;
        c.length = n * 2;
        return c;
    }
    iText.assign(units, units + first);
    if (first != n) {
        const unsigned short* e = iEscape.units;
        iText.reserve(static_cast<size_t>(n) + 8);
        for (int64_t i = first; i < n; ++i) {
            const unsigned short u = units[i];
            for (unsigned int k = 0; k < reservedLength; ++k) {
                if (r[k] == u) {
                    iText.insert(iText.end(), e, e + escapeLength);
                    break;
                }
            }
            iText.push_back(u);
        }
    }
    c.data = iText.data();
    c.length = static_cast<int64_t>(iText.size()) * 2;
    return c;
}

// --- conversions ---------------------------------------------------------------------------------

LumoConversion CLumoWriterFormatter::DataToFixedLenString(const PWFData& value, CLumoLeafNodeProperties& props,
                                                          int tagIndex, int typeIndex, bool& rawBytes)
{
    static const char* const function = "CLumoWriterFormatter::DataToFixedLenString";
    rawBytes = false;
    const int64_t L = props.length;
    // A length that is not a positive number (an unwritten length
    // reference) fixes nothing.
    if (L <= 0) return DataToString(value, props, tagIndex, typeIndex, rawBytes);
    checkFieldLength(L, tagIndex, function);
    const int32_t length = static_cast<int32_t>(L);
    bool stringResult = false;
    const PWFData& v = takenAsItStands(value, props)
                           ? value
                           : preparedValue(*this, value, props, tagIndex, typeIndex, stringResult, iValueStorage);
    const bool boolean = props.logicalType == LT_BOOLEAN;
    const unsigned short pad = boolean ? SPACE : props.paddingCharacter;
    const bool padIsChar = boolean ? true : props.paddingIsCharacter;
    const bool tlog = getMessagingStandard() == MSG_STANDARD_TLOG && props.physicalType == 1;
    const LumoMessageSetParameters& p = getParameters();
    const bool implied = props.virtualDecimalPoint != 0;
    const int32_t places = static_cast<int32_t>(implied ? props.virtualDecimalPoint : props.precision);
    DataCnv* cnv = getDataConverter();
    LumoConversion c;

    switch (v.getDataLogicalType()) {
    case LT_STRING: {
        if (tlog && props.logicalType == LT_STRING) {
            rawBytes = true;
            return CreateTLOGPackedString(v, props, tagIndex, true);
        }
        const unsigned short* units = nullptr;
        int32_t n = 0;
        VornWstring held;
        valueUnits(v, units, n, held);
        if (n > length) {
            VornWstring text;
            text.assignInternal(units, static_cast<unsigned int>(n), 0);
            VORN_THROW(VornParserException, this, function, CP_LUMO_WRITER_DATALENGTH_INCORRECT,
                       "A string data item is too long for a fixed length field", GetTraceTagName(tagIndex),
                       stringTypeName(props.logicalType), static_cast<long long>(L), n, firstUnits(text));
        }
        // Padded text is built in the formatter's text; a value of the full
        // length is written from where it stands.
        c = textResult(units, n, false, n == length && &v == &value && held.length() == 0);
        if (n < length) {
            // Padding on the side the justification gives (after the value
            // unless right-justified).
            const size_t missing = static_cast<size_t>(length - n);
            iText.insert(props.justification == JUST_RIGHT ? iText.begin() : iText.end(), missing, pad);
            c.data = iText.data();
            c.length = int64_t{length} * 2;
        }
        return c;
    }
    case LT_INTEGER: {
        unsigned short* out = scratch(static_cast<size_t>(length));
        int32_t written = length;
        cnv->StrFromInt64(v.getInt64Value(), out, written, props.signOrientation, props.negativeSign,
                          props.positiveSign, true, props.justification, pad, padIsChar);
        c.data = out;
        c.length = int64_t{written} * 2;
        return c;
    }
    case LT_FLOAT: {
        unsigned short* out = scratch(static_cast<size_t>(length));
        int32_t written = length;
        cnv->StrFromDbl(v.getDoubleValue(), out, written, implied, places, p.decimalPoint.getValue().c_str(),
                        props.signOrientation, props.negativeSign, props.positiveSign, true, props.justification, pad,
                        padIsChar);
        c.data = out;
        c.length = int64_t{written} * 2;
        return c;
    }
    case LT_DECIMAL: {
        if (tlog) {
            rawBytes = true;
            return CreateTLOGPackedDecimal(v, props, tagIndex, true);
        }
        const VornWstring digits = valueText(v);
        unsigned short* out = scratch(static_cast<size_t>(length));
        int32_t written = length;
        cnv->StrFromDec(digits.c_str(), out, written, implied, places, p.decimalPoint.getValue().c_str(),
                        props.signOrientation, props.negativeSign, props.positiveSign, true, props.justification, pad,
                        padIsChar, false);
        c.data = out;
        c.length = int64_t{written} * 2;
        return c;
    }
    case LT_BINARY: {
        const int32_t n = v.getDataLength();
        const unsigned char* bytes = v.getBinaryValue();
        if (n != length)
            VORN_THROW(VornParserException, this, function, CP_LUMO_WRITER_DATALENGTH_INCORRECT,
                       "A binary data item is too long or too short for a fixed length field",
                       GetTraceTagName(tagIndex), "BINARY", static_cast<long long>(L), n,
                       hexText(bytes, n).c_str());
        iRaw.assign(bytes, bytes + n);
        rawBytes = true;
        c.data = iRaw.data();
        c.length = n;
        return c;
    }
    default:
        // No fixed-length form: nothing is written.
        return c;
    }
}

LumoConversion CLumoWriterFormatter::DataToString(const PWFData& value, CLumoLeafNodeProperties& props, int tagIndex,
                                                  int typeIndex, bool& rawBytes)
{
    static const char* const function = "CLumoWriterFormatter::DataToString";
    rawBytes = false;
    bool stringResult = false;
    const bool asItStands = takenAsItStands(value, props);
    const PWFData& v =
        asItStands ? value : preparedValue(*this, value, props, tagIndex, typeIndex, stringResult, iValueStorage);
    // A value taken as it stands is of its element's type. A text reaching a
    // numeric element (an encoding-null text, a value the tree holds as
    // text) is written as it stands.
    int32_t type = props.logicalType;
    if (!asItStands) {
        if (stringResult || v.getDataLogicalType() == LT_STRING) type = LT_STRING;
        if (type == LT_BOOLEAN || type == LT_INTERVAL || type == LT_DATETIME) type = LT_STRING;
    }
    const bool tlog = getMessagingStandard() == MSG_STANDARD_TLOG && props.physicalType == 1;
    const LumoMessageSetParameters& p = getParameters();
    const bool implied = props.virtualDecimalPoint != 0;
    const int32_t places = static_cast<int32_t>(implied ? props.virtualDecimalPoint : props.precision);
    const int64_t signRoom = unitLength(props.negativeSign) + unitLength(props.positiveSign);
    DataCnv* cnv = getDataConverter();
    LumoConversion c;

    switch (type) {
    case LT_STRING: {
        if (tlog && props.logicalType == LT_STRING) {
            rawBytes = true;
            return CreateTLOGPackedString(v, props, tagIndex, false);
        }
        const unsigned short* units = nullptr;
        int32_t n = 0;
        VornWstring held;
        valueUnits(v, units, n, held);
        c = textResult(units, n, true, &v == &value && held.length() == 0);
        break;
    }
    case LT_INTEGER: {
        const int64_t room = NUMBER_ROOM + signRoom;
        unsigned short* out = scratch(static_cast<size_t>(room));
        int32_t written = static_cast<int32_t>(room);
        cnv->StrFromInt64(v.getInt64Value(), out, written, props.signOrientation, props.negativeSign,
                          props.positiveSign, false, props.justification, SPACE, true);
        c = textResult(out, written, true, true);
        break;
    }
    case LT_FLOAT:
    case LT_DECIMAL: {
        if (type == LT_DECIMAL && tlog) {
            rawBytes = true;
            return CreateTLOGPackedDecimal(v, props, tagIndex, false);
        }
        const VornWstring digits = type == LT_DECIMAL ? valueText(v) : VornWstring();
        const int64_t room = NUMBER_ROOM + signRoom + p.decimalPoint.getValue().length() + std::max(places, 0) +
                             (type == LT_FLOAT ? DOUBLE_DIGITS : digits.length());
        checkFieldLength(room, tagIndex, function);
        unsigned short* out = scratch(static_cast<size_t>(room));
        int32_t written = static_cast<int32_t>(room);
        if (type == LT_FLOAT)
            cnv->StrFromDbl(v.getDoubleValue(), out, written, implied, places, p.decimalPoint.getValue().c_str(),
                            props.signOrientation, props.negativeSign, props.positiveSign, false, props.justification,
                            SPACE, true);
        else
            cnv->StrFromDec(digits.c_str(), out, written, implied, places, p.decimalPoint.getValue().c_str(),
                            props.signOrientation, props.negativeSign, props.positiveSign, false,
                            props.justification, SPACE, true, false);
        c = textResult(out, written, true, true);
        break;
    }
    case LT_BINARY: {
        const int32_t n = v.getDataLength();
        const unsigned char* bytes = v.getBinaryValue();
        if (bytes && n > 0)
            iRaw.assign(bytes, bytes + n);
        else
            iRaw.clear();
        rawBytes = true;
        c.data = iRaw.data();
        c.length = static_cast<int64_t>(iRaw.size());
        break;
    }
    default:
        c = textResult(nullptr, 0, false, true);
        break;
    }

    const int64_t units = rawBytes ? c.length : c.length / 2;
    // A value that is not a text holds no markup of the host's: where no
    // release character can go before the markup its text holds (a
    // date-time's ":" as an X12 component separator), it is refused.
    if (!rawBytes && units > 0 && iMarkupInForce && !value.isNull() && !value.isNothing() &&
        value.getDataLogicalType() != LT_STRING && getParameters().escapeCharacter.getValue().length() == 0 &&
        iMarkupInForce->holdsMarkup(static_cast<const unsigned short*>(c.data), static_cast<size_t>(units))) {
        VornWstring shown;
        shown.assignInternal(static_cast<const unsigned short*>(c.data), static_cast<unsigned int>(units), 0);
        VORN_THROW(VornParserException, this, function, CP_LUMO_WRITER_ERROR,
                   "A value that is not a text cannot be written with markup in its text that no release character "
                   "can go before",
                   GetTraceTagName(tagIndex), firstUnits(shown));
    }
    if (props.lengthIsMaximum && units > props.length) {
        VornWstring shown;
        if (!rawBytes)
            shown.assignInternal(static_cast<const unsigned short*>(c.data), static_cast<unsigned int>(units), 0);
        VORN_THROW(VornParserException, this, function, CP_LUMO_WRITER_DATALENGTH_INCORRECT,
                   "A string data item is too long for a fixed length field", GetTraceTagName(tagIndex),
                   typeName(props.logicalType), static_cast<long long>(props.length), static_cast<long long>(units),
                   firstUnits(shown));
    }
    return c;
}

void CLumoWriterFormatter::FixReservedChars(VornWstring& text, long& length)
{
    const unsigned int n = std::min<unsigned int>(static_cast<unsigned int>(std::max<long>(length, 0)), text.length());
    const LumoConversion c = textResult(text.c_str(), n, true, true);
    if (static_cast<int64_t>(n) == c.length / 2) return;
    text.assignInternal(iText.data(), static_cast<unsigned int>(iText.size()), 0);
    length = static_cast<long>(iText.size());
}

// --- TLOG packed forms -----------------------------------------------------------------------------

LumoConversion CLumoWriterFormatter::CreateTLOGPackedString(const PWFData& value, CLumoLeafNodeProperties& props,
                                                            int tagIndex, bool fixedLength)
{
    static const char* const function = "CLumoWriterFormatter::CreateTLOGPackedString";
    VornWstring digits = valueText(value);
    const int32_t n = static_cast<int32_t>(digits.length());
    for (int32_t i = 0; i < n; ++i)
        if (!isPackDigit(digits.c_str()[i]))
            VORN_THROW(VornParserException, this, function, CP_LUMO_WRITER_ERROR,
                       "An invalid character has been specified within a pack string - pack character needs to be in "
                       "the range [0-9A-F]",
                       GetTraceTagName(tagIndex));
    int64_t bytes = 0;
    if (fixedLength) {
        bytes = props.length;
        checkFieldLength(bytes, tagIndex, function);
        if (n > 2 * bytes)
            VORN_THROW(VornParserException, this, function, CP_LUMO_WRITER_DATALENGTH_INCORRECT,
                       "A string data item is too long for a fixed length field", GetTraceTagName(tagIndex),
                       "Packed String (length is in bytes) ", static_cast<long long>(bytes), n, firstUnits(digits));
        const unsigned short padValue = props.paddingCharacter;
        if (padValue >= 16)
            VORN_THROW(VornParserException, this, function, CP_LUMO_WRITER_ERROR,
                       "An invalid padding character has been specified for a pack element - padding character "
                       "needs to be in the range 0x0 to 0x9 or 0xA to 0xF",
                       GetTraceTagName(tagIndex));
        const unsigned short padDigit =
            static_cast<unsigned short>(padValue < 10 ? '0' + padValue : 'A' + padValue - 10);
        DataCnv::PadString(digits, static_cast<int32_t>(2 * bytes), n, padDigit, props.justification, true);
    } else {
        if (n % 2 != 0)
            VORN_THROW(VornParserException, this, function, CP_LUMO_WRITER_DATALENGTH_INCORRECT,
                       "A pack string data item,which does not have a Lumo Length associated with it, has an odd "
                       "number of characters",
                       GetTraceTagName(tagIndex), "STRING", static_cast<long long>(props.length), n,
                       firstUnits(digits));
        bytes = n / 2;
        if (props.length != 0 && bytes > props.length)
            VORN_THROW(VornParserException, this, function, CP_LUMO_WRITER_DATALENGTH_INCORRECT,
                       "A string data item is too long for a fixed length field", GetTraceTagName(tagIndex),
                       "Packed String (length is in bytes) ", static_cast<long long>(props.length),
                       static_cast<long long>(bytes), firstUnits(digits));
    }
    iRaw.assign(static_cast<size_t>(bytes) + 1, 0);
    getDataConverter()->TLOGPWFDataToPckdStr(PWFData(digits), iRaw.data(), static_cast<int32_t>(bytes),
                                             ENDIAN_AS_READ);
    LumoConversion c;
    c.data = iRaw.data();
    c.length = bytes;
    return c;
}

LumoConversion CLumoWriterFormatter::CreateTLOGPackedDecimal(const PWFData& value, CLumoLeafNodeProperties& props,
                                                             int tagIndex, bool fixedLength)
{
    static const char* const function =
        "CLumoWriterFormatter::CreateTLOGPackedDecimal(PWFData & Data, CLumoLeafNodeProperties & leafProps, int "
        "tagIndex, bool bIsFixedLength)";
    const VornWstring digits = valueText(value);
    const int64_t n = digits.length();
    int64_t bytes = 0;
    if (fixedLength) {
        bytes = props.length;
        checkFieldLength(bytes, tagIndex, function);
        if (n > 2 * bytes)
            VORN_THROW(VornParserException, this, function, CP_LUMO_WRITER_DATALENGTH_INCORRECT,
                       "A string data item is too long for a fixed length field", GetTraceTagName(tagIndex),
                       "Packed Decimal (Lengths below specified in bytes)", static_cast<long long>(bytes),
                       static_cast<long long>(n), firstUnits(digits));
    } else {
        bytes = (n + 1) / 2;
    }
    iRaw.assign(static_cast<size_t>(2 * bytes + 2), 0);
    int32_t written = 0;
    getDataConverter()->TLOGPWFDataToPckdDecimal(PWFData(digits, LT_DECIMAL), iRaw.data(),
                                                 static_cast<int32_t>(bytes), ENDIAN_AS_READ, fixedLength, written);
    LumoConversion c;
    c.data = iRaw.data();
    c.length = written;
    return c;
}

// --- encoded lengths -------------------------------------------------------------------------------

long CLumoWriterFormatter::WriteEncodedLength(int lengthOfLength)
{
    static const char* const function = "CLumoWriterFormatter::WriteEncodedLength";
    LUMO_WRITER_RECORD(DebugEntry, this, function)
        << lengthOfLength << VornLog::FastItem::end;
    if (lengthOfLength <= 0 || lengthOfLength > MAX_FIELD_LENGTH)
        VORN_THROW(VornParserException, this, function, CP_LUMO_INVALID_LEN_ERROR,
                   "Invalid Length associated with element", VornWstring(), lengthOfLength);
    // Held-back markup goes out before the position is taken, so that the
    // position is the placeholder's and never the markup's.
    FlushUncommittedSpecialStrings();
    flushText();
    const long position = iOutput->getLength();
    CLumoLeafNodeProperties props;
    lengthProperties(props, lengthOfLength);
    PWFData zero(0LL);
    bool raw = false;
    const LumoConversion c = DataToFixedLenString(zero, props, -1, -1, raw);
    appendText(static_cast<const unsigned short*>(c.data), c.length / 2);
    return position;
}

void CLumoWriterFormatter::PopulateEncodedLengthData(int lengthOfLength, int extraChars, long position,
                                                     long countAfterPlaceholder)
{
    static const char* const function = "CLumoWriterFormatter::PopulateEncodedLengthData";
    const long long length = static_cast<long long>(iWrittenCount - countAfterPlaceholder) + extraChars;
    LUMO_WRITER_RECORD(DebugEntry, this, function)
        << lengthOfLength << extraChars << length << VornLog::FastItem::end;
    // A length that needs more digits than its field (or a negative one,
    // which has no digits to go there) would spill over the text after it.
    if (length < 0 || decimalDigits(length) > lengthOfLength) {
        VornWstring shown = getDataConverter()->StandardStrFromData(PWFData(length));
        VORN_THROW(VornParserException, this, function, CP_LUMO_WRITER_DATALENGTH_INCORRECT,
                   "A string data item is too long for a fixed length field", VornWstring(), "INTEGER", lengthOfLength,
                   decimalDigits(length), shown);
    }
    CLumoLeafNodeProperties props;
    lengthProperties(props, lengthOfLength);
    PWFData value(length);
    bool raw = false;
    const LumoConversion c = DataToFixedLenString(value, props, -1, -1, raw);
    flushText();
    iTextWriter->writeStr(static_cast<const unsigned short*>(c.data), static_cast<int32_t>(c.length / 2),
                          static_cast<int32_t>(position));
}

void CLumoWriterFormatter::PadBufferWithSpace(long count)
{
    if (count <= 0) return;
    checkFieldLength(count, -1, "CLumoWriterFormatter::PadBufferWithSpace");
    static const unsigned short spaces[64] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                              ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                              ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                              ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                              ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    for (long left = count; left > 0; left -= 64) appendText(spaces, std::min<long>(left, 64));
}

// --- compound length -----------------------------------------------------------------------------

int64_t CLumoWriterFormatter::GetCompoundLength(int typeIndex)
{
    std::map<int, int64_t> known;
    std::vector<int> open;
    const int64_t length = compoundLength(typeIndex, known, open);
    LUMO_WRITER_RECORD(DebugTrace, this, "CLumoWriterFormatter::GetCompoundLength")
        << typeIndex << static_cast<long long>(length) << VornLog::FastItem::end;
    return length;
}

// Each type is measured once (known); a type met again while it is being
// measured (open) contains itself, and its length cannot be known. Lengths
// saturate just above the largest field, which is refused when it is used.
int64_t CLumoWriterFormatter::compoundLength(int typeIndex, std::map<int, int64_t>& known, std::vector<int>& open)
{
    static const char* const function = "CLumoWriterFormatter::GetCompoundLength";
    const int64_t cap = MAX_FIELD_LENGTH + 1;
    auto found = known.find(typeIndex);
    if (found != known.end()) return found->second;
    if (std::find(open.begin(), open.end(), typeIndex) != open.end()) return -1;
    open.push_back(typeIndex);

    const CLumoDictionaryIterator members = GetDictionaryIterator(typeIndex);
    const bool choice = GetTypeComposition(typeIndex) == 2;
    const int32_t minBytes = getDataConverter()->getUnicodeConverter()->getMinBytesPerChar();
    int64_t result = 0;
    bool unknown = false;
    for (int32_t row = members.getFirst(); members.isMemberRow(row); ++row) {
        const prf_SMD_TYPEMEMBER_DEFINITION& member = iDict->prf_getSMDTypeMemberDefinition(row);
        const prf_LUMO_TYPEMEMBER_DEFINITION& lumo =
            iDict->getLumoTypeMemberDefinitions().get(static_cast<unsigned int>(row));
        const int32_t tag = member.elementId != 0 ? iDict->getTagDefs().GetIndex(member.elementId) : -1;
        const int32_t maxOccurs = member.maxOccurs;
        const int32_t type = member.memberTypeIndex;
        const bool simple = type == -1 || iDict->prf_getSMDTypeDefinition(type).GetLogicalType() != 0;
        if (maxOccurs == -1)
            VORN_THROW(VornParserException, this, function, CP_LUMO_UNDEF_RPTS_CHOICE_ERROR,
                       "Repeat to Identifiable point found in a fixed length choice, where it is not supported.",
                       GetTraceTagName(tag));
        int64_t unit = 0;
        if (simple) {
            if (lumo.lengthReference != 0)
                VORN_THROW(VornParserException, this, function, CP_LUMO_LENGTH_REF_CHOICE_ERROR,
                           "Lumo Length Reference not allowed within fixed length choices", GetTraceTagName(tag));
            if (maxOccurs == 0) continue;
            unit = type != -1 && iDict->prf_getSMDTypeDefinition(type).GetLogicalType() == LT_BOOLEAN
                       ? GetBooleanLength(tag)
                       : lumo.length;
            if (unit <= 0) unknown = true;
        } else {
            if (maxOccurs == 0) continue;
            const int32_t base = GetBaseType(type);
            int64_t v = 0;
            if (base != -1) {
                if (lumo.lengthReference != 0)
                    VORN_THROW(VornParserException, this, function, CP_LUMO_LENGTH_REF_CHOICE_ERROR,
                               "Lumo Length Reference not allowed within fixed length choices",
                               GetTraceTagName(tag));
                v = base == LT_BOOLEAN ? GetBooleanLength(tag) : lumo.length;
                if (v <= 0) unknown = true;
            }
            const int64_t w = compoundLength(type, known, open);
            if (w == -1) unknown = true;
            const prf_LUMO_TYPE_DEFINITION& lumoType =
                iDict->getLumoTypeDefinitions().get(static_cast<unsigned int>(type));
            const int64_t g = getHexConverter()->calculateMarkupLength(convertFromMnemonic(lumoType.groupIndicator),
                                                                        minBytes);
            const int64_t t = getHexConverter()->calculateMarkupLength(convertFromMnemonic(lumoType.groupTerminator),
                                                                        minBytes);
            unit = std::min(cap, std::max<int64_t>(v, 0) + std::max<int64_t>(w, 0) + g + t);
        }
        const int64_t length = std::min(cap, maxOccurs * std::min(cap, unit));
        result = choice ? std::max(result, length) : std::min(cap, result + length);
    }
    open.pop_back();
    if (unknown) result = -1;
    known[typeIndex] = result;
    return result;
}
