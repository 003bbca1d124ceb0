// DataCnv: numbers and bytes to and from text.
#include "cpmemory.h"
#include "datacnvimpl.h"

#include <charconv>
#include <cmath>

using namespace datacnv;

namespace {

// The field's units after trimming; a field of zero pads only is the number 0.
struct Field {
    // The units to parse, borrowed rather than owned: they normally point into the caller's text,
    // which must outlive the Field, but may point to a static "0" instead (see trimmedField).
    const unsigned short* p;
    int32_t n;
    // The field as it came, before trimming. Error inserts are built from it, so a message shows
    // the pads as well as the digits.
    const unsigned short* whole;
    int32_t wholeLength;
};

// The length may be -1 for text that ends in a 0 unit; unitLength settles it once, and both spans
// start from the result. A null text gives an empty field.
Field trimmedField(const unsigned short* text, int32_t length, ETrimType trim, EJustification just,
                   unsigned short pad)
{
    Field f;
    f.whole = text;
    f.wholeLength = unitLength(text, length);
    f.p = text;
    f.n = f.wholeLength;
    trimSpan(f.p, f.n, trim, just, pad);
    // With '0' as the pad, trimming "0000" can remove every unit although the field does hold a
    // number. One zero is put back for the parser. A field that was empty from the start stays
    // empty, as does a field of blanks trimmed with a blank pad.
    if (f.n == 0 && f.wholeLength > 0 && pad == '0') {
        // Static because the Field keeps a pointer to it after the return.
        static const unsigned short zero[1] = {'0'};
        f.p = zero;
        f.n = 1;
    }
    return f;
}

// The full parse, whose refusal is final: the fast parsers only return false, and text that they
// decline ends up here to be converted or reported. A null exponent means that no E exponent is
// accepted.
void parseOrFail(const VornLogSource* src, const char* fn, const Field& f, const NumberForm& form,
                 bool allowFraction, DecNum& num, int32_t* exponent)
{
    if (!parseNumber(f.p, f.n, form, allowFraction, num, exponent))
        DC_FAIL(src, fn, DC_INVALID_NUMBER, "Not a number", wtext(f.whole, f.wholeLength));
}

// The form holds pointers to the sign and point texts, not copies, so it must not outlive the
// caller's arguments.
NumberForm makeForm(ESign sign, const unsigned short* negative, const unsigned short* positive,
                    const unsigned short* point = nullptr, bool implied = false, int32_t places = 0)
{
    NumberForm form;
    form.sign = sign;
    form.setTexts(point, negative, positive);
    form.impliedPoint = implied;
    // Without an implied point, places is only the number of digits that the caller rounds to, and
    // it must not shift the point as well. For places 2 and no implied point the form carries 0,
    // while StrFromDec still rescales to 2.
    form.places = implied ? places : 0;
    return form;
}

// The decimal of a field, exact and without redundant zeros: in small when
// it fits one, else in num. True for small.
bool parseDecimal(const VornLogSource* src, const char* fn, const unsigned short* text, int32_t length,
                  bool impliedPoint, int32_t places, const unsigned short* decimalPoint, ESign sign,
                  const unsigned short* negative, const unsigned short* positive, ETrimType trim,
                  EJustification just, unsigned short pad, SmallDec& small, DecNum& num)
{
    // Without an implied point places is not used for reading, so any value of it passes.
    if (impliedPoint) checkPlaces(src, fn, places);
    Field f = trimmedField(text, length, trim, just, pad);
    NumberForm form = makeForm(sign, negative, positive, decimalPoint, impliedPoint, places);
    // False here covers both a number too long for 64 bits and malformed text. The two are told
    // apart only by the full parse below, so nothing may be reported yet.
    if (parseSmall(f.p, f.n, form, true, small, nullptr)) {
        // Clears the sign of a zero, so that "-0" does not become a negative decimal.
        small.normalize();
        return true;
    }
    parseOrFail(src, fn, f, form, true, num, nullptr);
    num.normalize();
    return false;
}

// The fast form of emit: false where emit fails, which then reports.
bool emitSmall(const SmallDec& num, const NumberForm& form, unsigned short* out, int32_t& length, bool fixedLength,
               EJustification just, unsigned short pad)
{
    // These are the cases that emit reports as errors. The magnitude is tested along with the sign
    // because a zero needs no sign text even if its flag is set.
    if (!out || (num.negative && num.magnitude && form.negativeLength == 0)) return false;
    int32_t written = 0;
    // On failure length is left alone. It still holds the room of the buffer, which the caller
    // then passes on to emit.
    if (!layoutNumber(num.view(), form, fixedLength, just, pad, out, length, written)) return false;
    length = written;
    return true;
}

// A number's standard text: [-]digits[.digits].
PWFData smallText(const SmallDec& num)
{
    unsigned short buf[kSmallTextRoom];
    return PWFData(buf, smallCanonicalText(num, buf));
}

// Lays the digits out or fails: a negative value needs a negative sign text
// and the text must fit.
int32_t emit(const VornLogSource* src, const char* fn, const DecNum& num, const NumberForm& form,
             unsigned short* out, int32_t& length, bool fixedLength, EJustification just, unsigned short pad)
{
    // The null check comes ahead of the others, since layoutNumber below writes through the
    // pointer.
    if (!out) DC_FAIL(src, fn, DC_INTERNAL_ERROR, "Null output buffer pointer");
    VornWstring shown;
    // A negative zero passes, as in emitSmall: it is shown without a sign and needs no sign text.
    if (num.negative && !num.isZero() && form.negativeLength == 0) {
        num.appendText(shown);
        DC_FAIL(src, fn, DC_VALUE_OUT_OF_RANGE, "Negative value without a negative sign", shown);
    }
    int32_t written = 0;
    // On entry length is the room in out, on return the units written. It is overwritten only
    // after success, so the error insert below still shows the room that was too small.
    if (!layoutNumber(num.view(), form, fixedLength, just, pad, out, length, written)) {
        num.appendText(shown);
        DC_FAIL(src, fn, DC_VALUE_OUT_OF_RANGE, "Number does not fit its field", shown, length);
    }
    length = written;
    return written;
}

}  // namespace

// ---------------------------------------------------------------------------
// Text to numbers

// The digit paths of the integer conversions, out of line: the direct paths
// then keep small frames.
[[gnu::noinline]] static long long textToInt64Digits(const VornLogSource* src, const Field& f, const NumberForm& form)
{
    // The public method's name, so that a failure is reported under the call the user made and not
    // under this helper.
    const char* fn = "DataCnv::StrToInt64";
    DecNum num;
    parseOrFail(src, fn, f, form, false, num, nullptr);
    long long v;
    // Text that is a number but too large gets an error of its own: twenty nines parse into the
    // DecNum and fail only here, as out of range instead of "Not a number".
    if (!num.toInt64(v)) DC_FAIL(src, fn, DC_VALUE_OUT_OF_RANGE, "Integer out of range", wtext(f.whole, f.wholeLength));
    return v;
}

// Reached once emitSmall has declined. It repeats the layout from the original value through emit,
// which throws with the reason if the number cannot be laid out.
[[gnu::noinline]] static int32_t textFromInt64Digits(const VornLogSource* src, long long value, const NumberForm& form,
                                                     unsigned short* out, int32_t& length, bool fixedLength,
                                                     EJustification just, unsigned short pad)
{
    DecNum num;
    num.fromInt64(value);
    return emit(src, "DataCnv::StrFromInt64", num, form, out, length, fixedLength, just, pad);
}

long long DataCnv::StrToInt64(const unsigned short* text, int32_t length, ESign sign, const unsigned short* negative,
                              const unsigned short* positive, ETrimType trim, EJustification just,
                              unsigned short pad, bool) const
{
    Field f = trimmedField(text, length, trim, just, pad);
    NumberForm form = makeForm(sign, negative, positive);
    SmallDec small;
    long long v;
    // Both tests are needed. 9999999999999999999 fits a SmallDec, whose parsed magnitude stays
    // below 10^19, but is above 2^63 - 1; toInt64 then refuses it and the digit path reports the
    // range error. -9223372036854775808 passes, its magnitude being exactly 2^63.
    if (parseSmall(f.p, f.n, form, false, small, nullptr) && small.toInt64(v)) return v;
    return textToInt64Digits(iLogSource, f, form);
}

int32_t DataCnv::StrToInt32(const unsigned short* text, int32_t length, ESign sign, const unsigned short* negative,
                            const unsigned short* positive, ETrimType trim, EJustification just,
                            unsigned short pad, bool padIsChar) const
{
    // Text that is no number, or exceeds 64 bits, already fails in this call and is reported under
    // StrToInt64. What is left to check is the 32-bit range: 2147483648 is read without error and
    // refused below.
    long long v = StrToInt64(text, length, sign, negative, positive, trim, just, pad, padIsChar);
    if (v < INT32_MIN || v > INT32_MAX)
        DC_FAIL(iLogSource, "DataCnv::StrToInt32", DC_VALUE_OUT_OF_RANGE, "Integer out of range",
                wtext(text, unitLength(text, length)));
    return static_cast<int32_t>(v);
}

double DataCnv::StrToDbl(const unsigned short* text, int32_t length, bool impliedPoint, int32_t places,
                         const unsigned short* decimalPoint, ESign sign, const unsigned short* negative,
                         const unsigned short* positive, ETrimType trim, EJustification just, unsigned short pad,
                         bool) const
{
    if (impliedPoint) checkPlaces(iLogSource, "DataCnv::StrToDbl", places);
    const char* fn = "DataCnv::StrToDbl";
    Field f = trimmedField(text, length, trim, just, pad);
    NumberForm form = makeForm(sign, negative, positive, decimalPoint, impliedPoint, places);
    SmallDec small;
    int32_t exponent = 0;
    double v;
    // The parsed exponent and the fraction digits merge into one power of ten: "1.25E3" gives
    // magnitude 125, scale 2 and exponent 3, so 125 * 10^1 = 1250. smallToDouble declines above
    // 2^53 or beyond 10^22 either way, where a single operation might not give the nearest double.
    if (parseSmall(f.p, f.n, form, true, small, &exponent) &&
        smallToDouble(small.magnitude, small.negative, exponent - small.scale, v))
        return v;
    DecNum num;
    // Starts again from the text, since the fast parse may have succeeded and only the conversion
    // to a double declined.
    parseOrFail(iLogSource, fn, f, form, true, num, &exponent);
    v = decToDouble(num, exponent);
    // A number beyond the range of a double arrives as infinity and is an error, because infinity
    // can be read only from the words that the standard form accepts. A result too small for a
    // double is not reported.
    if (std::isinf(v)) DC_FAIL(iLogSource, fn, DC_VALUE_OUT_OF_RANGE, "Float out of range", wtext(f.whole, f.wholeLength));
    return v;
}

// The standard form: the special words first, as the number parser behind the other overload deals
// in digits, then a plain number with a leading sign and a decimal point.
double DataCnv::StrToDbl(const unsigned short* text, int32_t length) const
{
    int32_t n = unitLength(text, length);
    // Exact match, case included, of the whole text: "INFO" agrees for three units but k is then 3
    // and n is 4. The k < n test keeps the comparison inside the text, which need not end in a 0
    // unit.
    auto is = [&](const char* word) {
        int32_t k = 0;
        while (word[k] && k < n && text[k] == static_cast<unsigned char>(word[k])) ++k;
        return !word[k] && k == n;
    };
    if (is("INF") || is("+INF")) return HUGE_VAL;
    if (is("-INF")) return -HUGE_VAL;
    if (is("NaN")) return std::nan("");
    return StrToDbl(text, n, false, 0, US_DECIMAL, SIGN_LEADING, US_MINUS, US_PLUS, TRIM_NONE, JUST_LEFT, '0', true);
}

VornWstring DataCnv::StrToDecimal(const unsigned short* text, int32_t length, bool impliedPoint, int32_t places,
                                  const unsigned short* decimalPoint, ESign sign, const unsigned short* negative,
                                  const unsigned short* positive, ETrimType trim, EJustification just,
                                  unsigned short pad, bool) const
{
    SmallDec small;
    DecNum num;
    VornWstring out;
    // The result says which of the two objects holds the number; the other must not be used.
    if (parseDecimal(iLogSource, "DataCnv::StrToDecimal", text, length, impliedPoint, places, decimalPoint, sign,
                     negative, positive, trim, just, pad, small, num)) {
        unsigned short buf[kSmallTextRoom];
        out.assignInternal(buf, static_cast<unsigned int>(smallCanonicalText(small, buf)), 0);
    } else {
        num.appendText(out);
    }
    return out;
}

PWFData DataCnv::StrToDec(const unsigned short* text, int32_t length, bool impliedPoint, int32_t places,
                          const unsigned short* decimalPoint, ESign sign, const unsigned short* negative,
                          const unsigned short* positive, ETrimType trim, EJustification just, unsigned short pad,
                          bool) const
{
    SmallDec small;
    DecNum num;
    // Same split as in StrToDecimal, but the result is a value of type decimal instead of bare
    // text.
    if (parseDecimal(iLogSource, "DataCnv::StrToDec", text, length, impliedPoint, places, decimalPoint, sign,
                     negative, positive, trim, just, pad, small, num))
        return smallDecimalValue(small);
    return decimalValue(num);
}

// Accepts both cases of A to F. The -1 for any other unit lets StrToBin check the digits and
// convert them with the same function.
static int hexValue(unsigned short u)
{
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    return -1;
}

PWFData DataCnv::StrToBin(const unsigned short* text, int32_t length) const
{
    int32_t n = unitLength(text, length);
    // Two digits make one byte, so "ABC" is refused instead of being filled up with a zero on one
    // side.
    if (n % 2) DC_FAIL(iLogSource, "DataCnv::StrToBin", DC_INVALID_BINARY_TEXT, "Odd number of digits", wtext(text, n));
    // All digits are checked before the buffer is allocated. A throw from inside the conversion
    // loop would leak the buffer, and a -1 would end up in the shifted bytes.
    for (int32_t i = 0; i < n; ++i)
        if (hexValue(text[i]) < 0)
            DC_FAIL(iLogSource, "DataCnv::StrToBin", DC_INVALID_BINARY_TEXT, "Not a hexadecimal digit", wtext(text, n));
    // Returns ahead of the allocation, so cpMalloc is not asked for zero bytes.
    if (n == 0) return PWFData(static_cast<const unsigned char*>(nullptr), 0, LT_BINARY, OWN_COPY);
    unsigned char* bytes = static_cast<unsigned char*>(cpMalloc(static_cast<size_t>(n / 2)));
    // The first digit of a pair is the high half: "4A" gives 4 * 16 + 10 = 74.
    for (int32_t i = 0; i < n / 2; ++i)
        bytes[i] = static_cast<unsigned char>((hexValue(text[2 * i]) << 4) | hexValue(text[2 * i + 1]));
    // OWN_ADOPT hands the buffer to the value, so it must not be freed here.
    return PWFData(bytes, n / 2, LT_BINARY, OWN_ADOPT);
}

// ---------------------------------------------------------------------------
// Numbers to text

int32_t DataCnv::StrFromInt64(long long value, unsigned short* out, int32_t& length, ESign sign,
                              const unsigned short* negative, const unsigned short* positive, bool fixedLength,
                              EJustification just, unsigned short pad, bool) const
{
    NumberForm form = makeForm(sign, negative, positive);
    // SmallDec::of negates in unsigned arithmetic, so even the lowest 64-bit value has a correct
    // magnitude. When emitSmall declines, length still holds the room that the second attempt
    // needs.
    if (emitSmall(SmallDec::of(value), form, out, length, fixedLength, just, pad)) return length;
    return textFromInt64Digits(iLogSource, value, form, out, length, fixedLength, just, pad);
}

int32_t DataCnv::StrFromInt32(int32_t value, unsigned short* out, int32_t& length, ESign sign,
                              const unsigned short* negative, const unsigned short* positive, bool fixedLength,
                              EJustification just, unsigned short pad, bool padIsChar) const
{
    return StrFromInt64(value, out, length, sign, negative, positive, fixedLength, just, pad, padIsChar);
}

int32_t DataCnv::StrFromDbl(double value, unsigned short* out, int32_t& length, bool impliedPoint, int32_t places,
                            const unsigned short* decimalPoint, ESign sign, const unsigned short* negative,
                            const unsigned short* positive, bool fixedLength, EJustification just,
                            unsigned short pad, bool) const
{
    // A negative places without an implied point means no rounding: the number keeps all digits of
    // its shortest text. The same condition decides about rescaling on both paths below and must
    // stay the same in each.
    if (impliedPoint || places >= 0) checkPlaces(iLogSource, "DataCnv::StrFromDbl", places);
    const char* fn = "DataCnv::StrFromDbl";
    // Has to come before doubleToSmall, which expects a finite value.
    if (!std::isfinite(value)) DC_FAIL(iLogSource, fn, DC_INVALID_FLOAT, "Float is not a finite number", dblText(value).c_str());
    NumberForm form = makeForm(sign, negative, positive, decimalPoint, impliedPoint, places);
    SmallDec small;
    // Rounding works on the shortest decimal text, not on the binary value. 2.675 to 2 places
    // gives 2.68, although the double itself lies slightly below 2.675.
    if (doubleToSmall(value, small) && (!(impliedPoint || places >= 0) || small.rescale(places, false))) {
        // After rescaling, because rounding can create a zero: -0.004 to 2 places is 0.00 and must
        // lose its sign, or a form without a negative sign would have no text for it.
        small.normalize();
        if (emitSmall(small, form, out, length, fixedLength, just, pad)) return length;
    }
    // Begins anew from value, as small may be rounded already or only partly usable.
    DecNum num;
    doubleToDec(value, num);
    if (impliedPoint || places >= 0) num.rescale(places, false);
    num.normalize();
    return emit(iLogSource, fn, num, form, out, length, fixedLength, just, pad);
}

int32_t DataCnv::StrFromDec(const unsigned short* decimal, unsigned short* out, int32_t& length, bool impliedPoint,
                            int32_t places, const unsigned short* decimalPoint, ESign sign,
                            const unsigned short* negative, const unsigned short* positive, bool fixedLength,
                            EJustification just, unsigned short pad, bool, bool truncate) const
{
    if (impliedPoint || places >= 0) checkPlaces(iLogSource, "DataCnv::StrFromDec", places);
    const char* fn = "DataCnv::StrFromDec";
    // The decimal has no length argument, so it must end in a 0 unit.
    int32_t n = unitLength(decimal, -1);
    NumberForm form = makeForm(sign, negative, positive, decimalPoint, impliedPoint, places);
    SmallDec small;
    // Surplus digits are cut or rounded half away from zero as truncate says: 1.239 to 2 places is
    // 1.23 or 1.24. The full path below passes the same flag, so the choice of path does not
    // change the result.
    if (parseDecimalSmall(decimal, n, small) && (!(impliedPoint || places >= 0) || small.rescale(places, truncate))) {
        small.normalize();
        if (emitSmall(small, form, out, length, fixedLength, just, pad)) return length;
    }
    DecNum num;
    // parseDecimalSmall also declines decimals that are merely long, so the text counts as invalid
    // only when this parser refuses it too.
    if (!parseDecimalText(decimal, n, num)) DC_FAIL(iLogSource, fn, DC_INVALID_NUMBER, "Not a decimal", wtext(decimal, n));
    if (impliedPoint || places >= 0) num.rescale(places, truncate);
    num.normalize();
    return emit(iLogSource, fn, num, form, out, length, fixedLength, just, pad);
}

PWFData DataCnv::StrFromInt64(long long value) const
{
    return smallText(SmallDec::of(value));
}

PWFData DataCnv::StrFromDbl(double value) const
{
    // The words match those that the standard StrToDbl reads, so these values survive a round
    // trip.
    if (std::isnan(value)) return PWFData(convertString(L"NaN"));
    if (std::isinf(value)) return PWFData(convertString(value > 0 ? L"INF" : L"-INF"));
    char buf[64];
    // Without a format or precision, to_chars gives the shortest text that reads back as the same
    // double, at most 24 characters, so the buffer cannot run short.
    auto r = std::to_chars(buf, buf + sizeof(buf), value);
    unsigned short units[64];
    int32_t n = static_cast<int32_t>(r.ptr - buf);
    // to_chars writes a small e, the standard form a capital one: 1e+30 becomes 1E+30.
    for (int32_t i = 0; i < n; ++i) units[i] = static_cast<unsigned short>(buf[i] == 'e' ? 'E' : buf[i]);
    return PWFData(units, n);
}

PWFData DataCnv::StrFromDec(const unsigned short* decimal) const
{
    int32_t n = unitLength(decimal, -1);
    SmallDec small;
    if (parseDecimalSmall(decimal, n, small)) {
        // "-0" becomes "0"; the full path below normalizes for the same reason.
        small.normalize();
        return smallText(small);
    }
    DecNum num;
    if (!parseDecimalText(decimal, n, num))
        DC_FAIL(iLogSource, "DataCnv::StrFromDec", DC_INVALID_NUMBER, "Not a decimal", wtext(decimal, n));
    num.normalize();
    VornWstring s;
    num.appendText(s);
    return PWFData(s);
}

PWFData DataCnv::StrFromBin(const PWFData& value) const
{
    static const char hex[] = "0123456789ABCDEF";
    const unsigned char* b = value.getBinaryValue();
    // A null value counts as no bytes, so the loop does not touch the pointer fetched above and
    // the result is empty text.
    long n = value.isNull() ? 0 : value.getDataLength();
    VornWstring s;
    s.reserve(static_cast<unsigned int>(2 * n));
    for (long i = 0; i < n; ++i) {
        // High half first, in capitals, the order in which StrToBin reads them: byte 74 gives
        // "4A".
        unsigned short u[2] = {static_cast<unsigned short>(hex[b[i] >> 4]), static_cast<unsigned short>(hex[b[i] & 0xF])};
        s.appendInternal(u, 2, 0);
    }
    return PWFData(s);
}

// ---------------------------------------------------------------------------
// Standard forms

PWFData DataCnv::StandardStrToData(ELogicalType type, const VornWstring& text) const
{
    // Passes the length explicitly, so text with a 0 unit inside is not cut short there.
    return StandardStrToData(type, text.c_str(), static_cast<int32_t>(text.length()));
}

PWFData DataCnv::StandardStrToData(ELogicalType type, const unsigned short* text, int32_t length) const
{
    int32_t n = unitLength(text, length);
    switch (type) {
    case LT_INTEGER:
        // Standard text carries no padding, hence TRIM_NONE; the justification and the pad are
        // given only because the signature asks for them.
        return PWFData(StrToInt64(text, n, SIGN_LEADING, US_MINUS, US_PLUS, TRIM_NONE, JUST_LEFT, '0', true), false);
    case LT_FLOAT:
        return PWFData(StrToDbl(text, n));
    case LT_DECIMAL:
        return StrToDec(text, n, false, 0, US_DECIMAL, SIGN_LEADING, US_MINUS, US_PLUS, TRIM_NONE, JUST_LEFT, '0', true);
    case LT_BINARY:
        return StrToBin(text, n);
    case LT_DATETIME:
        return PWFData(StrToDateTime(text, nullptr, n));
    case LT_INTERVAL:
        return PWFData(StrToInterval(text, n));
    case LT_BOOLEAN: {
        // Setting bit 0x20 turns a capital letter into its small one ('T' 0x54 into 't' 0x74), so
        // "TRUE" and "True" match as well. The words must therefore be given in small letters.
        // Units above 0xFF keep their high bits and cannot match.
        auto is = [&](const char* word) {
            int32_t k = 0;
            while (word[k] && k < n && (text[k] | 0x20) == static_cast<unsigned char>(word[k])) ++k;
            return !word[k] && k == n;
        };
        if (is("true") || (n == 1 && text[0] == '1')) return PWFData(true);
        if (is("false") || (n == 1 && text[0] == '0')) return PWFData(false);
        // Does not return, so control cannot run on into the default case.
        DC_FAIL(iLogSource, "DataCnv::StandardStrToData", DC_INVALID_NUMBER, "Not a boolean", wtext(text, n));
    }
    default:
        // Types without a case of their own take the text unchanged.
        return PWFData(text, n);
    }
}

VornWstring DataCnv::StandardStrFromData(const PWFData& value) const
{
    // Null and the empty string both give empty text; a caller that must tell them apart has to
    // test isNull itself.
    if (value.isNull()) return VornWstring();
    switch (value.getDataLogicalType()) {
    case LT_STRING:
    case LT_DECIMAL:
        // A decimal is held as text, so it is copied like a string, by its stored length and not
        // up to a 0 unit.
        return wtext(value.getStringValue(), static_cast<int32_t>(value.getStringLength()));
    case LT_INTEGER: {
        // An unsigned integer is its unsigned number: the signed getter stops
        // one past 2^63 - 1 at that number, which is another value.
        SmallDec num;
        // The unsigned number goes straight into the magnitude with the sign left false, so
        // 18446744073709551615 comes out in full. Its 20 digits are within the room that
        // kSmallTextRoom allows.
        if (value.isUnsigned()) num.magnitude = value.getUInt64Value();
        else num = SmallDec::of(value.getInt64Value());
        unsigned short buf[kSmallTextRoom];
        return wtext(buf, smallCanonicalText(num, buf));
    }
    case LT_FLOAT:
        // The temporary value lives until the end of the full expression, so its text is still
        // there while wtext copies it.
        return wtext(StrFromDbl(value.getDoubleValue()).getStringValue(), -1);
    case LT_BOOLEAN:
        return convertString(value.getBoolValue() ? L"true" : L"false");
    case LT_BINARY:
        // Each byte gives two digits, which makes the length known without a search for the end.
        return wtext(StrFromBin(value).getStringValue(), static_cast<int32_t>(2 * value.getDataLength()));
    case LT_DATETIME: {
        // Kept in a variable because both its text and its length are read from it in the next
        // statement.
        PWFData s = StrFromDateTime(value.getDateTimeValue(), nullptr, nullptr);
        return wtext(s.getStringValue(), static_cast<int32_t>(s.getStringLength()));
    }
    case LT_INTERVAL: {
        PWFData s = StrFromInterval(value.getIntervalValue());
        return wtext(s.getStringValue(), static_cast<int32_t>(s.getStringLength()));
    }
    default:
        return VornWstring();
    }
}
