// DataCnv: construction, code pages, padding and the exact decimal digits.
#include "datacnvimpl.h"

#include "ccsidoverrides.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

using namespace datacnv;

// Each text ends with a zero unit, so it can also be passed where a length of -1 asks for a count
// up to the terminator. US_DECIMAL is the point that DecNum::appendText uses when its caller gives
// none.
const unsigned short DataCnv::US_PLUS[2] = {'+', 0};
const unsigned short DataCnv::US_MINUS[2] = {'-', 0};
const unsigned short DataCnv::US_DECIMAL[2] = {'.', 0};

// ---------------------------------------------------------------------------
// Construction

void DataCnv::adoptUnicodeConverter(CPUnicodeConverter* converter, void (*release)(CPUnicodeConverter*))
{
    // Adopting the converter already held must do nothing: releasing it first would leave
    // iUnicodeConverter pointing at a released object.
    if (iUnicodeConverter == converter) return;
    // The old converter goes back through the function that came with it. With a null release
    // function it is just forgotten, so whoever supplied it keeps ownership.
    if (iUnicodeConverter && iReleaseConverter) iReleaseConverter(iUnicodeConverter);
    iUnicodeConverter = converter;
    iReleaseConverter = release;
}

void DataCnv::setDateTimeProperties(int32_t centuryWindow, const unsigned short* timeZone,
                                    const unsigned short* firstDay, int32_t firstWeek, bool lenient,
                                    bool preserveUTC)
{
    // A window outside 0 to 99 becomes 53, so -1 and 100 both give 53. This happens before the
    // comparison below, so that the same out-of-range value given twice still counts as unchanged
    // and keeps the cached date objects.
    int32_t window = centuryWindow >= 0 && centuryWindow <= 99 ? centuryWindow : 53;
    VornWstring zone = wtext(timeZone, unitLength(timeZone, -1));
    VornWstring first = wtext(firstDay, unitLength(firstDay, -1));
    // The same settings again (a worker sets them per message) keep the
    // patterns and date library objects made for them.
    if (iDateTime && window == iCenturyWindow && zone == iTimeZone && first == iFirstDay && firstWeek == iFirstWeek &&
        lenient == iLenient) {
        // iPreserveUTC is taken over without a reset, since it is not among the settings whose
        // change drops the cached patterns and date objects.
        iPreserveUTC = preserveUTC;
        return;
    }
    iCenturyWindow = window;
    iTimeZone = zone;
    iFirstDay = first;
    iFirstWeek = firstWeek;
    iLenient = lenient;
    iPreserveUTC = preserveUTC;
    // The reset comes after all the fields are set, so that whatever is rebuilt from here on sees
    // the new settings together.
    resetDateTimeCache();
}

bool DataCnv::hasSameSettings(const DataCnv& o) const
{
    // Compares settings only, not what is derived from them, such as the lazily built iCodePage. A
    // new setting that changes conversion results has to be added here, or two differently
    // configured objects would count as equal.
    return iCcsid == o.iCcsid && iEndian == o.iEndian && iFloatFormat == o.iFloatFormat &&
           iCenturyWindow == o.iCenturyWindow && iTimeZone == o.iTimeZone && iPreserveUTC == o.iPreserveUTC &&
           iFirstDay == o.iFirstDay && iFirstWeek == o.iFirstWeek && iLenient == o.iLenient &&
           iPackedPositive == o.iPackedPositive && iStrict == o.iStrict && iStandard == o.iStandard &&
           iLogSource == o.iLogSource && iFixedDatePatterns == o.iFixedDatePatterns;
}

void DataCnv::SwapEnds(unsigned char* out, const unsigned char* in, int32_t length)
{
    // Reported under the common internal-error key, as every carried helper does.
    const char* fn = "DataCnv::SwapEnds";
    if (!in) fail(nullptr, __LINE__, fn, "CP_INTERNAL_ERROR", DC_INTERNAL_ERROR, "Null input pointer");
    if (!out) fail(nullptr, __LINE__, fn, "CP_INTERNAL_ERROR", DC_INTERNAL_ERROR, "Null output buffer pointer");
    if (length <= 0) {
        std::string text = "Invalid input length: " + std::to_string(length);
        fail(nullptr, __LINE__, fn, "CP_INTERNAL_ERROR", DC_INTERNAL_ERROR, text.c_str());
    }
    // The two buffers must not overlap. Reversing 01 02 03 04 in place would write 01 over the 04
    // before it is read, and the result would be 01 02 02 01.
    for (int32_t i = 0; i < length; ++i) out[length - 1 - i] = in[i];
}

// ---------------------------------------------------------------------------
// Code pages. Zoned digits and pad characters need single characters of the
// message's code page: Unicode code pages are mapped directly, any other
// must be a single-byte code page known to ICU as "ibm-<ccsid>".

void DataCnv::CodePageMap::build(CodePageMap& m, int32_t ccsid, EEndian order)
{
    // The same forms and byte orders as the code-page converter of the text
    // buffers: one table for both.
    if (const UnicodeCodePage* cp = findUnicodeCodePage(ccsid)) {
        // Unicode pages need no table, only the form and the byte order, so the SINGLE arrays stay
        // unused for them and no ICU converter is opened.
        m.kind = cp->form == UnicodeCodePage::UTF8 ? UTF8 : cp->form == UnicodeCodePage::UTF16 ? UTF16 : UTF32;
        m.bigEndian = cp->isBigEndian(order == ENDIAN_BIG);
        return;
    }
    std::string name = "ibm-" + std::to_string(ccsid);
    UErrorCode err = U_ZERO_ERROR;
    UConverter* cnv = ucnv_open(name.c_str(), &err);
    if (U_FAILURE(err) || !cnv) {
        if (cnv) ucnv_close(cnv);
        m.kind = UNSUPPORTED;
        return;
    }
    // Recorded before the width check, so that a stateful EBCDIC page still answers as EBCDIC
    // although its kind ends up UNSUPPORTED for digits and pads.
    if (ucnv_getType(cnv) == UCNV_EBCDIC_STATEFUL) m.ebcdic = true;
    if (ucnv_getMaxCharSize(cnv) != 1) {
        ucnv_close(cnv);
        m.kind = UNSUPPORTED;
        return;
    }
    // ICU's default callback would replace an unmappable byte with a substitution character and
    // report success. With STOP the byte fails, and the table can mark it as unmapped.
    ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    m.kind = SINGLE;
    m.fromCount = 0;
    for (int b = 0; b < 256; ++b) {
        char in = static_cast<char>(b);
        UChar outUnits[4];
        UErrorCode e = U_ZERO_ERROR;
        ucnv_reset(cnv);
        int32_t n = ucnv_toUChars(cnv, outUnits, 4, &in, 1, &e);
        // 0xFFFF marks a byte that does not decode to exactly one UTF-16 unit. Such bytes get no
        // entry in fromUnit, so encoding cannot produce them, and decode refuses them.
        m.toUnit[b] = (U_SUCCESS(e) && n == 1) ? static_cast<unsigned short>(outUnits[0]) : 0xFFFF;
        if (m.toUnit[b] != 0xFFFF) m.fromUnit[m.fromCount++] = {m.toUnit[b], static_cast<unsigned char>(b)};
    }
    ucnv_close(cnv);
    // The first byte of a unit wins, as the code page's own round trip does.
    std::stable_sort(m.fromUnit, m.fromUnit + m.fromCount, [](const Pair& a, const Pair& b) { return a.unit < b.unit; });
    // EBCDIC code pages hold the digit zero at byte 0xF0, while ASCII-based ones hold it at 0x30.
    // This is how the single-byte EBCDIC pages are recognised, as they are not stateful.
    m.ebcdic = m.ebcdic || m.toUnit[0xF0] == '0';
}

// Encodes one UTF-16 unit and returns the number of bytes written, or 0 when the unit has no form
// in this code page. out needs room for 4 bytes, the longest result (UTF-32).
int32_t DataCnv::CodePageMap::encodeOther(unsigned short u, unsigned char* out) const
{
    switch (kind) {
    case SINGLE: {
        // fromUnit is sorted by unit and, among equal units, by byte. The lower bound is therefore
        // the lowest byte that decodes to u.
        const Pair* e = std::lower_bound(fromUnit, fromUnit + fromCount, u,
                                         [](const Pair& p, unsigned short v) { return p.unit < v; });
        if (e == fromUnit + fromCount || e->unit != u) return 0;
        out[0] = e->byte;
        return 1;
    }
    case UTF8:
        if (u < 0x80) { out[0] = static_cast<unsigned char>(u); return 1; }
        // Half of a surrogate pair is not a character by itself and has no UTF-8 form. As units
        // come in one at a time, characters above U+FFFF cannot be encoded here; the UTF16 case,
        // in contrast, passes surrogates through as they are.
        if (u >= 0xD800 && u <= 0xDFFF) return 0;
        if (u < 0x800) {
            out[0] = static_cast<unsigned char>(0xC0 | (u >> 6));
            out[1] = static_cast<unsigned char>(0x80 | (u & 0x3F));
            return 2;
        }
        // For the euro sign, 0x20AC, the top 4 bits give E2, the middle 6 bits give 82 and the low
        // 6 bits give AC.
        out[0] = static_cast<unsigned char>(0xE0 | (u >> 12));
        out[1] = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (u & 0x3F));
        return 3;
    case UTF16:
        out[bigEndian ? 0 : 1] = static_cast<unsigned char>(u >> 8);
        out[bigEndian ? 1 : 0] = static_cast<unsigned char>(u & 0xFF);
        return 2;
    case UTF32:
        if (u >= 0xD800 && u <= 0xDFFF) return 0;
        // i counts from the least significant byte: bytes 0 and 1 come from the unit, bytes 2 and
        // 3 are zero. 'A' becomes 00 00 00 41 in big endian and 41 00 00 00 in little endian.
        for (int i = 0; i < 4; ++i) out[bigEndian ? 3 - i : i] = static_cast<unsigned char>(i < 2 ? (u >> (8 * i)) & 0xFF : 0);
        return 4;
    default:
        return 0;
    }
}

// Decodes one character from at most avail bytes and reports its unit and byte length. It fails on
// cut-off or unmapped bytes and on characters that need two units. u and used may already have
// been written when it returns false, so they count only after true.
bool DataCnv::CodePageMap::decode(const unsigned char* p, int32_t avail, unsigned short& u, int32_t& used) const
{
    switch (kind) {
    case SINGLE:
        if (avail < 1 || toUnit[p[0]] == 0xFFFF) return false;
        u = toUnit[p[0]];
        used = 1;
        return true;
    case UTF8:
        if (avail < 1) return false;
        if (p[0] < 0x80) { u = p[0]; used = 1; return true; }
        if ((p[0] & 0xE0) == 0xC0 && avail >= 2 && (p[1] & 0xC0) == 0x80) {
            u = static_cast<unsigned short>(((p[0] & 0x1F) << 6) | (p[1] & 0x3F));
            used = 2;
            // Refuses overlong forms: C1 81 would give 0x41, which UTF-8 writes as the single byte
            // 41. The three-byte case below does the same for values under 0x800.
            return u >= 0x80;
        }
        if ((p[0] & 0xF0) == 0xE0 && avail >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
            u = static_cast<unsigned short>(((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
            used = 3;
            return u >= 0x800;
        }
        // Reached by stray continuation bytes, cut-off sequences and four-byte lead bytes, whose
        // characters would not fit one unit.
        return false;
    case UTF16:
        if (avail < 2) return false;
        u = static_cast<unsigned short>(bigEndian ? (p[0] << 8) | p[1] : (p[1] << 8) | p[0]);
        used = 2;
        return true;
    case UTF32: {
        if (avail < 4) return false;
        // The byte shifted by 24 is widened to uint32_t first, because a value of 0x80 or more
        // would otherwise be shifted into the sign bit of an int.
        uint32_t v = bigEndian ? (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]
                               : (uint32_t(p[3]) << 24) | (p[2] << 16) | (p[1] << 8) | p[0];
        if (v > 0xFFFF) return false;
        u = static_cast<unsigned short>(v);
        used = 4;
        return true;
    }
    default:
        return false;
    }
}

// Fills lowUnitByte, a direct lookup from units below 256 to their byte (-1 for none), and
// digitZero. It reads kind, fromUnit and toUnit, so it has to run after build. The loop goes
// backwards so that the first byte of a unit is written last and stays.
void DataCnv::CodePageMap::indexLowUnits()
{
    std::fill(lowUnitByte, lowUnitByte + 256, static_cast<int16_t>(-1));
    // fromUnit is sorted by unit with the first byte of a unit first.
    for (int32_t i = fromCount - 1; i >= 0; --i)
        if (fromUnit[i].unit < 256) lowUnitByte[fromUnit[i].unit] = fromUnit[i].byte;
    // digitZero is the byte of '0' if the ten digits lie in consecutive bytes that map both ways,
    // so that a digit's byte is digitZero plus its value. Otherwise it stays -1. The limit 0xF6
    // keeps zero + 9 within the 256 table entries; EBCDIC's 0xF0 to 0xF9 passes.
    digitZero = -1;
    if (kind == UTF8) {
        digitZero = '0';
    } else if (kind == SINGLE && lowUnitByte['0'] >= 0 && lowUnitByte['0'] <= 0xF6) {
        int16_t zero = lowUnitByte['0'];
        bool run = true;
        for (int k = 0; k < 10; ++k) run = run && lowUnitByte['0' + k] == zero + k && toUnit[zero + k] == '0' + k;
        if (run) digitZero = zero;
    }
}

// Builds the code page's map on first use and then returns the same one. The map reflects iCcsid
// and iEndian as they were at that moment, so code that changes either must also drop iCodePage.
// It is stored only once complete, so an exception on the way leaves no half-built map.
const DataCnv::CodePageMap& DataCnv::buildCodePage() const
{
    if (!iCodePage) {
        std::unique_ptr<CodePageMap> m(new CodePageMap());
        CodePageMap::build(*m, iCcsid, iEndian);
        m->indexLowUnits();
        iCodePage = std::move(m);
    }
    return *iCodePage;
}

bool DataCnv::IsCcsidEBCDIC(int32_t ccsid)
{
    // Builds a whole map per call, which for other than Unicode pages means opening an ICU
    // converter and decoding 256 bytes. The byte order passed has no effect on the answer, as
    // ebcdic is set only for non-Unicode pages. The member version uses the cached map instead.
    CodePageMap m;
    CodePageMap::build(m, ccsid, ENDIAN_LITTLE);
    return m.ebcdic;
}

bool DataCnv::IsCcsidEBCDIC() const { return codePage().ebcdic; }

// ---------------------------------------------------------------------------
// Padding

bool DataCnv::isAllDataPadding(const VornWstring& text, unsigned short pad, bool)
{
    const unsigned short* p = text.c_str();
    for (unsigned int i = 0; i < text.length(); ++i)
        if (p[i] != pad) return false;
    // An empty text counts as all padding, since no unit differs from the pad.
    return true;
}

bool DataCnv::IsNullString(const VornWstring& text, unsigned short nullChar, bool nullIsChar)
{
    // The length test is needed because isAllDataPadding is true for empty text: an empty field is
    // not a null field.
    return text.length() > 0 && isAllDataPadding(text, nullChar, nullIsChar);
}

// Narrows the span p, n without touching the text. TRIM_PADDING removes pads from the side where
// justification puts them: in front for JUST_RIGHT, behind for JUST_LEFT. A span of nothing but
// pads ends with n at 0.
void datacnv::trimSpan(const unsigned short*& p, int32_t& n, ETrimType trim, EJustification just, unsigned short pad)
{
    bool leading = trim == TRIM_LEADING || trim == TRIM_BOTH || (trim == TRIM_PADDING && just == JUST_RIGHT);
    bool trailing = trim == TRIM_TRAILING || trim == TRIM_BOTH || (trim == TRIM_PADDING && just == JUST_LEFT);
    if (leading)
        while (n > 0 && p[0] == pad) { ++p; --n; }
    if (trailing)
        while (n > 0 && p[n - 1] == pad) --n;
}

void DataCnv::TrimData(VornWstring& text, ETrimType trim, EJustification just, unsigned short pad, bool)
{
    const unsigned short* start = text.c_str();
    const unsigned short* p = start;
    int32_t n = static_cast<int32_t>(text.length());
    trimSpan(p, n, trim, just, pad);
    if (n == static_cast<int32_t>(text.length())) return;
    // The number of leading pads is computed before any erase, as p points into the text that is
    // about to change. The tail goes first so that positions counted from the front still hold:
    // for "**ab*", cut from position 4, then drop the first 2 units.
    unsigned int lead = static_cast<unsigned int>(p - start);
    text.eraseInternal(lead + static_cast<unsigned int>(n), VornWstring::npos);
    if (lead) text.eraseInternal(0, lead);
}

// Keeps the first textLength units of the text and pads them to length. "abcdef" with textLength 3
// and length 5 becomes "  abc" for JUST_RIGHT and "abc  " otherwise. If length is not above
// textLength, nothing is padded and the text is not shortened to length either.
void DataCnv::PadString(VornWstring& text, int32_t length, int32_t textLength, unsigned short pad,
                        EJustification just, bool)
{
    int32_t have = static_cast<int32_t>(text.length());
    if (textLength < 0 || textLength > have)
        DC_FAIL(nullptr, "DataCnv::PadString", DC_INVALID_LENGTH, "Text length outside the text", textLength);
    if (textLength < have) text.eraseInternal(static_cast<unsigned int>(textLength), VornWstring::npos);
    if (length <= textLength) return;
    unsigned int missing = static_cast<unsigned int>(length - textLength);
    text.reserve(static_cast<unsigned int>(length));
    if (just == JUST_RIGHT)
        text.insertInternal(0, &pad, missing, 1);
    else
        text.appendInternal(&pad, missing, 1);
}

void DataCnv::PadData(unsigned char* out, int32_t length, int32_t, EJustification, unsigned short pad,
                      bool padIsChar) const
{
    const char* fn = "DataCnv::PadData";
    if (length <= 0) return;
    if (!out) DC_FAIL(iLogSource, fn, DC_INTERNAL_ERROR, "Null output buffer pointer");
    // A pad that is not a character is a raw byte value: its low 8 bits are written as they are,
    // without a code page, so this works for unsupported code pages too.
    if (!padIsChar) {
        std::memset(out, pad & 0xFF, static_cast<size_t>(length));
        return;
    }
    const CodePageMap& cp = codePage();
    unsigned char bytes[4];
    int32_t w = cp.encode(pad, bytes);
    // Both branches must leave the method through DC_FAIL, since a width of 0 would be a division
    // by zero in the check below. They tell a code page that cannot be used at all from one that
    // merely lacks this character.
    if (w == 0) {
        if (cp.kind == CodePageMap::UNSUPPORTED) DC_FAIL(iLogSource, fn, DC_UNSUPPORTED_CODEPAGE, "Code page", iCcsid);
        DC_FAIL(iLogSource, fn, DC_UNMAPPABLE_CHARACTER, "Pad character not in the code page", pad);
    }
    // Besides avoiding half a character at the end, this keeps the copy loop within the buffer: 5
    // bytes of a 2-byte pad would make its last round write a sixth byte.
    if (length % w != 0)
        DC_FAIL(iLogSource, fn, DC_INVALID_LENGTH, "Padding length is not whole characters", length);
    if (w == 1) {
        std::memset(out, bytes[0], static_cast<size_t>(length));
        return;
    }
    for (int32_t i = 0; i < length; i += w) std::memcpy(out + i, bytes, static_cast<size_t>(w));
}

// ---------------------------------------------------------------------------
// Exact decimal digits

std::string datacnv::dblText(double v)
{
    // 17 significant digits are enough to tell any two doubles apart. The longest text, with sign,
    // point and a three-digit exponent, takes 24 characters.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

std::string datacnv::hexInsert(const unsigned char* p, int32_t n)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string s;
    for (int32_t i = 0; i < n && i < 64; ++i) {
        s += hex[p[i] >> 4];
        s += hex[p[i] & 0xF];
    }
    if (n > 64) s += "...";
    return s;
}

// Digits live in iLocal until it is full; then they are copied to iHeap and stay there. A
// non-empty iHeap marks the heap as the one in use. As a push can move the digits, a pointer from
// digits() must be fetched again afterwards.
void DecNum::push(unsigned char d)
{
    if (iHeap.empty() && iCount < static_cast<int32_t>(sizeof(iLocal))) {
        iLocal[iCount++] = d;
        return;
    }
    if (iHeap.empty()) iHeap.assign(iLocal, iLocal + iCount);
    iHeap.push_back(d);
    ++iCount;
}

bool DecNum::isZero() const
{
    const unsigned char* d = digits();
    for (int32_t i = 0; i < iCount; ++i)
        if (d[i]) return false;
    return true;
}

// Drops leading zeros of the whole part only, since zeros of the fraction hold its places: digits
// 00750 with scale 2 become 750, that is 7.50, while 005 with scale 2 becomes 05, still 0.05. A
// zero is left with at least one digit and without a sign.
void DecNum::normalize()
{
    unsigned char* d = digits();
    int32_t lead = 0;
    while (lead < iCount - scale && d[lead] == 0) ++lead;
    if (lead == iCount && scale == 0 && lead > 0) --lead;  // keep one zero
    if (lead) {
        std::memmove(d, d + lead, static_cast<size_t>(iCount - lead));
        iCount -= lead;
        if (!iHeap.empty()) iHeap.resize(static_cast<size_t>(iCount));
    }
    if (iCount == 0) push(0);
    if (isZero()) negative = false;
}

// Places the point within the existing digits, which changes the value: 12345 with 2 places
// becomes 123.45. Short numbers get zeros in front until one whole digit exists, so 5 with 3
// places becomes 0005, read as 0.005.
void DecNum::setPlaces(int32_t places)
{
    if (places <= 0) {
        scale = 0;
        return;
    }
    if (iCount <= places) {
        int32_t add = places + 1 - iCount;
        for (int32_t i = 0; i < add; ++i) push(0);
        unsigned char* d = digits();
        std::memmove(d + add, d, static_cast<size_t>(iCount - add));
        std::memset(d, 0, static_cast<size_t>(add));
    }
    scale = places;
}

int32_t DecNum::toUnits(unsigned short* out, int32_t room) const
{
    NumberForm form;
    int32_t written = 0;
    return layoutNumber(view(), form, false, JUST_LEFT, ' ', out, room, written) ? written : -1;
}

PWFData datacnv::decimalValue(const DecNum& num)
{
    unsigned short buf[128];
    // Most of the work is saved for numbers that fit the stack buffer; toUnits returns -1 for
    // longer ones, and these go through a string that can grow.
    int32_t n = num.toUnits(buf, 128);
    if (n >= 0) return PWFData(buf, n, LT_DECIMAL);
    VornWstring s;
    num.appendText(s);
    return PWFData(s, LT_DECIMAL);
}

// Changes the number of fraction digits while keeping the value, apart from rounding. More places
// append zeros. Fewer places cut digits and, unless truncate is set, round half away from zero,
// for which the first dropped digit is enough.
void DecNum::rescale(int32_t newScale, bool truncate)
{
    if (newScale < 0) newScale = 0;
    while (scale < newScale) {
        push(0);
        ++scale;
    }
    if (scale == newScale) return;
    // The rounding digit has to be read before the count is cut. With drop equal to iCount it is
    // the very first digit, so 0.5 held as digit 5 with scale 1 rounds to 1; with a larger drop it
    // is an unstored zero and nothing is rounded up.
    int32_t drop = scale - newScale;
    unsigned char* d = digits();
    // Digits missing in front of a short fraction are zeros.
    bool roundUp = !truncate && drop <= iCount && d[iCount - drop] >= 5;
    iCount = drop <= iCount ? iCount - drop : 0;
    // If no digit is left, iHeap becomes empty too and the next push starts again in iLocal, in
    // step with iCount being 0.
    if (!iHeap.empty()) iHeap.resize(static_cast<size_t>(iCount));
    scale = newScale;
    if (roundUp) {
        d = digits();
        // Carries through trailing nines. 9.97 to one place keeps 99, turns it into 00, runs off
        // the front and gets a new leading 1: digits 100 with scale 1, or 10.0.
        int32_t i = iCount - 1;
        while (i >= 0 && d[i] == 9) d[i--] = 0;
        if (i >= 0) {
            d[i] += 1;
        } else {
            // 9...9 rounded up: one more leading digit.
            push(0);
            d = digits();
            std::memmove(d + 1, d, static_cast<size_t>(iCount - 1));
            d[0] = 1;
        }
    }
    if (iCount == 0) push(0);
    if (isZero()) negative = false;
}

// Takes the whole part only; the fraction is cut off without rounding and the sign is ignored.
// When false is returned, v holds a partial value.
bool DecNum::toUInt64(unsigned long long& v) const
{
    const unsigned char* d = digits();
    v = 0;
    for (int32_t i = 0; i < iCount - scale; ++i) {
        // Tests before multiplying, as the product could wrap. After 1844674407370955161, a final
        // 5 gives exactly the largest 64-bit value and passes, while a 6 is refused.
        if (v > (~0ULL - d[i]) / 10) return false;
        v = v * 10 + d[i];
    }
    return true;
}

bool DecNum::toInt64(long long& v) const
{
    unsigned long long u;
    if (!toUInt64(u)) return false;
    if (negative) {
        if (u > 0x8000000000000000ULL) return false;
        // The magnitude of INT64_MIN is one more than a long long can hold, so it cannot be
        // converted and then negated like the others.
        v = u == 0x8000000000000000ULL ? INT64_MIN : -static_cast<long long>(u);
    } else {
        if (u > static_cast<unsigned long long>(INT64_MAX)) return false;
        v = static_cast<long long>(u);
    }
    return true;
}

void DecNum::fromUInt64(unsigned long long v, bool neg)
{
    clear();
    // 20 digits hold the largest 64-bit value. They come out last digit first and are pushed in
    // reverse; the do loop makes sure that 0 still gives one digit.
    unsigned char tmp[20];
    int32_t n = 0;
    do {
        tmp[n++] = static_cast<unsigned char>(v % 10);
        v /= 10;
    } while (v);
    while (n) push(tmp[--n]);
    negative = neg && !isZero();
}

void DecNum::fromInt64(long long v)
{
    // Negating in unsigned arithmetic also gives the right magnitude for INT64_MIN, whose signed
    // negation would overflow.
    unsigned long long u = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    fromUInt64(u, v < 0);
}

// Appends the plain text of the number, collected in blocks of 128 units. A number without whole
// digits gets "0" before the point, and zeros fill places the digits do not reach: digit 5 with
// scale 3 has intDigits -2 and is written as 0.005. pointLength counts only when point is given.
void DecNum::appendText(VornWstring& out, const unsigned short* point, int32_t pointLength) const
{
    if (!point) {
        point = DataCnv::US_DECIMAL;
        pointLength = 1;
    }
    unsigned short buf[128];
    int32_t k = 0;
    auto flush = [&]() {
        out.appendInternal(buf, static_cast<unsigned int>(k), 0);
        k = 0;
    };
    auto put = [&](unsigned short u) {
        if (k == 128) flush();
        buf[k++] = u;
    };
    if (negative && !isZero()) put('-');
    const unsigned char* d = digits();
    int32_t intDigits = iCount - scale;
    if (intDigits <= 0) put('0');
    for (int32_t i = 0; i < intDigits; ++i) put(static_cast<unsigned short>('0' + d[i]));
    if (scale > 0) {
        for (int32_t i = 0; i < pointLength; ++i) put(point[i]);
        for (int32_t i = intDigits; i < 0; ++i) put('0');
        for (int32_t i = std::max(intDigits, 0); i < iCount; ++i) put(static_cast<unsigned short>('0' + d[i]));
    }
    flush();
}

// A null argument keeps the default text. The form stores the pointers, so the texts must live as
// long as it is used. An empty sign text is accepted and has length 0: it matches nothing when
// parsing and writes nothing when laying out.
void NumberForm::setTexts(const unsigned short* dp, const unsigned short* neg, const unsigned short* pos)
{
    // An empty point text is no point at all: the fraction would run into
    // the integer digits ("1.5" written as "15"), so it means the default.
    if (dp && dp[0]) {
        point = dp;
        pointLength = unitLength(dp, -1);
    }
    if (neg) {
        negative = neg;
        negativeLength = unitLength(neg, -1);
    }
    if (pos) {
        positive = pos;
        positiveLength = unitLength(pos, -1);
    }
}

// Sign and point texts are a unit or two: compared in place.
static inline bool startsWith(const unsigned short* p, int32_t n, const unsigned short* t, int32_t tn)
{
    // An empty text must not match. Otherwise an empty negative sign text would match at the start
    // of any number and make it negative.
    if (tn <= 0 || tn > n) return false;
    for (int32_t i = 0; i < tn; ++i)
        if (p[i] != t[i]) return false;
    return true;
}

// Takes the sign text off the number: after it for SIGN_TRAILING, else
// before it; a negative sign text is tried first.
static void takeSign(const unsigned short*& p, int32_t& n, const NumberForm& form, bool& negative)
{
    if (form.sign == SIGN_TRAILING) {
        // The number must be longer than the sign text, which keeps the start of the comparison
        // inside the span and leaves at least one unit for the digits.
        if (n > form.negativeLength && startsWith(p + n - form.negativeLength, form.negativeLength, form.negative,
                                                  form.negativeLength)) {
            negative = true;
            n -= form.negativeLength;
        } else if (n > form.positiveLength && startsWith(p + n - form.positiveLength, form.positiveLength,
                                                         form.positive, form.positiveLength)) {
            n -= form.positiveLength;
        }
    } else {
        if (startsWith(p, n, form.negative, form.negativeLength)) {
            negative = true;
            p += form.negativeLength;
            n -= form.negativeLength;
        } else if (startsWith(p, n, form.positive, form.positiveLength)) {
            p += form.positiveLength;
            n -= form.positiveLength;
        }
    }
}

// An E exponent at p[i]: [+-]digits, the value kept below 100000.
static bool takeExponent(const unsigned short* p, int32_t n, int32_t& i, int32_t& exponent)
{
    // Steps over the E, on which i stands at entry.
    ++i;
    bool negExp = false;
    if (i < n && (p[i] == '+' || p[i] == '-')) negExp = p[i++] == '-';
    int32_t e = 0, expDigits = 0;
    while (i < n && p[i] >= '0' && p[i] <= '9') {
        // Once e has six digits, further ones are read but not added, so a long exponent cannot
        // overflow and still counts as well formed.
        if (e < 100000) e = e * 10 + (p[i] - '0');
        ++i;
        ++expDigits;
    }
    if (!expDigits) return false;
    exponent = negExp ? -e : e;
    return true;
}

// Reads sign, digits, an optional fraction and, if exponent is not null, an E part; the whole span
// must be used up. The exponent is handed back and not applied: "-12.50e3" gives digits 1250,
// scale 2, negative, exponent 3. Leading zeros are kept as digits. After false, out may hold part
// of the number.
bool datacnv::parseNumber(const unsigned short* p, int32_t n, const NumberForm& form, bool allowFraction,
                          DecNum& out, int32_t* exponent)
{
    out.clear();
    if (exponent) *exponent = 0;
    takeSign(p, n, form, out.negative);
    int32_t i = 0, digitCount = 0;
    while (i < n && p[i] >= '0' && p[i] <= '9') {
        out.push(static_cast<unsigned char>(p[i++] - '0'));
        ++digitCount;
    }
    if (allowFraction && !form.impliedPoint && i < n && startsWith(p + i, n - i, form.point, form.pointLength)) {
        i += form.pointLength;
        while (i < n && p[i] >= '0' && p[i] <= '9') {
            out.push(static_cast<unsigned char>(p[i++] - '0'));
            ++out.scale;
            ++digitCount;
        }
    }
    // One digit on either side of the point is enough, so "5." and ".5" are numbers while "." or a
    // lone sign is not.
    if (digitCount == 0) return false;
    if (exponent && i < n && (p[i] == 'e' || p[i] == 'E') && !takeExponent(p, n, i, *exponent)) return false;
    if (i != n) return false;
    if (form.impliedPoint) out.setPlaces(form.places);
    return true;
}

bool datacnv::parseDecimalText(const unsigned short* p, int32_t n, DecNum& out)
{
    NumberForm form;
    return parseNumber(p, n, form, true, out, nullptr);
}

// Works out the full length first and returns false before writing anything if it exceeds room.
// With fixedLength, room is the field width to fill. Digits come either from num.digits, offset by
// num.base, or, when that is null, from num.magnitude. A zero gets no sign.
bool datacnv::layoutNumber(const DigitsView& num, const NumberForm& form, bool fixedLength, EJustification just,
                           unsigned short pad, unsigned short* out, int32_t room, int32_t& written)
{
    const unsigned char* d = num.digits;
    int32_t intDigits = num.count - num.scale;
    bool neg = num.negative && !num.zero;
    int32_t signLength = neg ? form.negativeLength : 0;
    // Implied point: the digits of value * 10^scale, without leading zeros.
    int32_t first = 0;
    if (form.impliedPoint && d)
        while (first < num.count - 1 && num.base + d[first] == '0') ++first;
    int32_t body = form.impliedPoint ? num.count - first
                                     : std::max(intDigits, 1) + (num.scale > 0 ? form.pointLength + num.scale : 0);
    int32_t total = body + signLength;
    if (room < 0 || total > room) return false;
    // For -12.5 in a fixed field of 8 units, right-justified, 3 pads are needed: zeros give
    // "-00012.5", spaces give "   -12.5".
    int32_t padCount = fixedLength ? room - total : 0;
    int32_t k = 0;
    bool padFirst = just == JUST_RIGHT;
    bool leadSign = form.sign != SIGN_TRAILING;
    // Zeros pad between a leading sign and the digits; other pads go outside.
    bool padInside = pad == '0' && leadSign;
    auto putPads = [&]() {
        for (int32_t i = 0; i < padCount; ++i) out[k++] = pad;
    };
    auto putSign = [&]() {
        for (int32_t i = 0; i < signLength; ++i) out[k++] = form.negative[i];
    };
    if (padFirst && !padInside) putPads();
    if (leadSign) putSign();
    if (padFirst && padInside) putPads();
    if (!d) {
        // Digits of a magnitude, written in place; the fraction moves up
        // for the point text.
        int32_t whole = form.impliedPoint || num.scale <= 0 ? num.count : intDigits;
        // No whole digits: a magnitude of 5 with scale 3 has whole at -2, so "0", the point and
        // two zeros come before the 5.
        if (whole <= 0) {
            out[k++] = '0';
            for (int32_t i = 0; i < form.pointLength; ++i) out[k++] = form.point[i];
            for (int32_t i = whole; i < 0; ++i) out[k++] = '0';
            writeDigits(num.magnitude, out + k + num.count);
            k += num.count;
        } else {
            writeDigits(num.magnitude, out + k + num.count);
            if (whole < num.count) {
                // The fraction is moved from its last digit backwards because source and target
                // overlap. For 12345 with scale 2, the 5 moves first, then the 4, and the point
                // goes into the gap: 123.45. The room for it was already counted in body.
                for (int32_t i = k + num.count - 1; i >= k + whole; --i) out[i + form.pointLength] = out[i];
                for (int32_t i = 0; i < form.pointLength; ++i) out[k + whole + i] = form.point[i];
                k += form.pointLength;
            }
            k += num.count;
        }
    } else if (form.impliedPoint) {
        for (int32_t i = first; i < num.count; ++i) out[k++] = static_cast<unsigned short>(num.base + d[i]);
    } else {
        if (intDigits <= 0) out[k++] = '0';
        for (int32_t i = 0; i < intDigits; ++i) out[k++] = static_cast<unsigned short>(num.base + d[i]);
        if (num.scale > 0) {
            for (int32_t i = 0; i < form.pointLength; ++i) out[k++] = form.point[i];
            for (int32_t i = intDigits; i < 0; ++i) out[k++] = '0';
            for (int32_t i = std::max(intDigits, 0); i < num.count; ++i)
                out[k++] = static_cast<unsigned short>(num.base + d[i]);
        }
    }
    // A trailing sign belongs directly after the digits, so it comes before the pads of a
    // left-justified field.
    if (!leadSign) putSign();
    if (!padFirst) putPads();
    written = k;
    return true;
}

// Uses the shortest text that reads back as the same double, so 0.1 gives 0.1 and not its long
// binary expansion. v must be finite: the letters of "inf" or "nan" would be taken as digits.
void datacnv::doubleToDec(double v, DecNum& out)
{
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::scientific);
    // d.dddde[+-]xx
    out.clear();
    const char* p = buf;
    if (*p == '-') {
        out.negative = true;
        ++p;
    }
    int32_t mantissaDigits = 0;
    for (; p < r.ptr && *p != 'e'; ++p) {
        if (*p == '.') continue;
        out.push(static_cast<unsigned char>(*p - '0'));
        ++mantissaDigits;
    }
    int32_t e = 0;
    // std::from_chars does not accept a plus sign, so it is stepped over; a minus is left for it
    // to read.
    if (p < r.ptr && *p == 'e') std::from_chars(p + 1 + (p[1] == '+'), r.ptr, e);
    // value = d.ddd * 10^e = digits * 10^(e - (mantissaDigits - 1))
    int32_t shift = e - (mantissaDigits - 1);
    // 1250 arrives as 1.25e+03: digits 125, shift 3 - 2 = 1, so one zero is appended. 0.05 arrives
    // as 5e-02: shift -2 becomes scale 2.
    if (shift >= 0) {
        for (int32_t i = 0; i < shift; ++i) out.push(0);
        out.scale = 0;
    } else {
        out.scale = -shift;
    }
    out.normalize();
    // trailing fraction zeros carry no information here
    while (out.scale > 0 && out.digits()[out.count() - 1] == 0) out.rescale(out.scale - 1, true);
}

double datacnv::decToDouble(const DecNum& num, int32_t exponent)
{
    // "[-]digits e exp" in a local buffer. Near a halfway point between two
    // doubles every digit counts: no halfway point has more than 767
    // significant digits, so the first 800 are kept as they are and any
    // further nonzero digits stand as one sticky digit after them, which
    // rounds exactly as the whole string does.
    constexpr int32_t kKeep = 800;
    const unsigned char* d = num.digits();
    int32_t n = num.count();
    int32_t first = 0;
    while (first < n && d[first] == 0) ++first;
    // Handled here because there is no significant digit to write; the sign of a negative zero is
    // kept.
    if (first == n) return num.negative ? -0.0 : 0.0;
    char buf[kKeep + 32];
    int32_t k = 0;
    if (num.negative) buf[k++] = '-';
    int32_t significant = n - first;
    int32_t keep = significant > kKeep ? kKeep : significant;
    for (int32_t i = first; i < first + keep; ++i) buf[k++] = static_cast<char>('0' + d[i]);
    if (keep < significant) {
        bool sticky = false;
        for (int32_t i = first + keep; i < n && !sticky; ++i) sticky = d[i] != 0;
        buf[k++] = sticky ? '1' : '0';
        ++keep;
    }
    // The scale lowers the exponent and each digit left out raises it: 12.5 with exponent 3
    // becomes 125e2. The sum is made in 64 bits so that a large scale and exponent cannot
    // overflow.
    long long ex = static_cast<long long>(exponent) - num.scale + (significant - keep);
    buf[k++] = 'e';
    auto r = std::to_chars(buf + k, buf + sizeof(buf), ex);
    double v = 0;
    auto p = std::from_chars(buf, r.ptr, v);
    if (p.ec == std::errc::result_out_of_range) {
        // Too small rounds to zero; too large is infinite.
        v = ex < 0 ? 0.0 : HUGE_VAL;
        if (num.negative) v = -v;
    }
    return v;
}

// ---------------------------------------------------------------------------
// Numbers of fixed-size fields

const unsigned long long datacnv::kPow10[20] = {1ULL,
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

// 10^22 is the largest power of ten that a double holds exactly. scaledDoubleToSmall depends on
// these factors being exact, so the table must not be extended.
const double datacnv::kPow10Double[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                          1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The two digits of r stand at 2 * r and 2 * r + 1: 42 is found at 84 and 85. This saves one
// division per pair of digits.
const char datacnv::kDigitPairs[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The 64-bit counterpart of DecNum::rescale. False means that the result does not fit, and then
// the number is unchanged, so the caller can still go on with a DecNum.
bool SmallDec::rescale(int32_t newScale, bool truncate)
{
    if (newScale < 0) newScale = 0;
    if (newScale > kSmallScale) return false;
    if (newScale >= scale) {
        int32_t up = newScale - scale;
        if (magnitude) {
            // The first test keeps the index within kPow10, the second stops the product from
            // overflowing. A zero skips both, as it fits any scale up to kSmallScale.
            if (up > 19 || magnitude > ~0ULL / kPow10[up]) return false;
            magnitude *= kPow10[up];
        }
        scale = newScale;
        return true;
    }
    int32_t drop = scale - newScale;
    unsigned long long kept = 0;
    bool roundUp = false;
    // Dropping 20 or more places always leaves zero: the largest magnitude, about 1.8 * 10^19, is
    // below half of 10^20, so it would not round up either.
    if (drop <= 19) {
        kept = magnitude / kPow10[drop];
        // The first dropped digit decides, as in DecNum::rescale.
        roundUp = !truncate && magnitude % kPow10[drop] >= 5 * kPow10[drop - 1];
    }
    magnitude = kept + (roundUp ? 1 : 0);
    scale = newScale;
    normalize();
    return true;
}

bool SmallDec::shift(int32_t places)
{
    if (places <= 0) return true;
    if (scale >= places) {
        scale -= places;
        return true;
    }
    int32_t zeros = places - scale;
    if (magnitude) {
        if (zeros > 19 || magnitude > ~0ULL / kPow10[zeros]) return false;
        magnitude *= kPow10[zeros];
    }
    scale = 0;
    return true;
}

// Accepts the same syntax as parseNumber but collects the digits in 64 bits. False therefore means
// either malformed text or a number too large for SmallDec; only parseNumber can tell which. out
// is complete only after true.
bool datacnv::parseSmall(const unsigned short* p, int32_t n, const NumberForm& form, bool allowFraction,
                         SmallDec& out, int32_t* exponent)
{
    out = SmallDec();
    if (exponent) *exponent = 0;
    takeSign(p, n, form, out.negative);
    unsigned long long m = 0;
    // In the loops below the subtraction is unsigned, so units under '0' wrap to huge values and
    // one comparison with 9 covers both ends of the range. m | d is zero only during leading
    // zeros, so 0.00012 has 2 significant digits and scale 5.
    int32_t i = 0, digitCount = 0, significant = 0;
    // Leading zeros do not count; 19 digits always fit 64 bits.
    for (unsigned d; i < n && (d = static_cast<unsigned>(p[i]) - '0') <= 9; ++i) {
        ++digitCount;
        if (m | d) {
            if (++significant > 19) return false;
            m = m * 10 + d;
        }
    }
    if (allowFraction && !form.impliedPoint && i < n && startsWith(p + i, n - i, form.point, form.pointLength)) {
        i += form.pointLength;
        for (unsigned d; i < n && (d = static_cast<unsigned>(p[i]) - '0') <= 9; ++i) {
            ++digitCount;
            ++out.scale;
            if (m | d) {
                if (++significant > 19) return false;
                m = m * 10 + d;
            }
        }
    }
    if (digitCount == 0 || out.scale > kSmallScale) return false;
    if (exponent && i < n && (p[i] == 'e' || p[i] == 'E') && !takeExponent(p, n, i, *exponent)) return false;
    if (i != n) return false;
    if (form.impliedPoint) {
        if (form.places > kSmallScale) return false;
        out.scale = form.places > 0 ? form.places : 0;
    }
    out.magnitude = m;
    return true;
}

bool datacnv::parseDecimalSmall(const unsigned short* p, int32_t n, SmallDec& out)
{
    NumberForm form;
    return parseSmall(p, n, form, true, out, nullptr);
}

// Like doubleToDec, but into 64 bits; false means that the value needs more magnitude or scale
// than SmallDec has. v must be finite here too.
bool datacnv::doubleToSmall(double v, SmallDec& out)
{
    char buf[40];
    auto r = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::scientific);
    // d.dddde[+-]xx, at most 17 digits
    const char* p = buf;
    out = SmallDec();
    if (*p == '-') {
        out.negative = true;
        ++p;
    }
    unsigned long long m = 0;
    int32_t digits = 0;
    for (; p < r.ptr && *p != 'e'; ++p) {
        if (*p == '.') continue;
        m = m * 10 + static_cast<unsigned>(*p - '0');
        ++digits;
    }
    int32_t e = 0;
    if (p < r.ptr && *p == 'e') std::from_chars(p + 1 + (p[1] == '+'), r.ptr, e);
    int32_t shift = e - (digits - 1);
    if (shift >= 0) {
        // The division checks for overflow before multiplying: 1.2e19 is 12 with shift 18 and
        // fits, while 2e19 is 2 with shift 19, where the limit is 1, and fails.
        if (m && (shift > 19 || m > ~0ULL / kPow10[shift])) return false;
        if (m) m *= kPow10[shift];
    } else {
        if (-shift > kSmallScale) return false;
        out.scale = -shift;
    }
    // Trailing fraction zeros carry no information here.
    while (out.scale > 0 && m % 10 == 0 && m) {
        m /= 10;
        --out.scale;
    }
    if (m == 0) out.scale = 0;
    out.magnitude = m;
    out.normalize();
    return true;
}

// Gives v * 10^places as a whole number with scale 0, but only if that product is exact. False is
// no error; it means that the value needs the slower way through its digits.
bool datacnv::scaledDoubleToSmall(double v, int32_t places, SmallDec& out)
{
    if (places < 0) places = 0;
    if (places > 22 || !std::isfinite(v)) return false;
    double r = v * kPow10Double[places];
    // Below 2^53 doubles hold whole numbers exactly. std::fma rounds only once, so a nonzero
    // result shows that r was rounded: 0.25 with 2 places gives exactly 25, while 0.1 with 1 place
    // gives r = 1 but a small remainder, as 0.1 is not exact in binary.
    if (std::fabs(r) >= 9007199254740992.0 || r != std::trunc(r) || std::fma(v, kPow10Double[places], -r) != 0)
        return false;
    out = SmallDec();
    out.negative = r < 0;
    out.magnitude = static_cast<unsigned long long>(std::fabs(r));
    out.normalize();
    return true;
}


// Writes the number without a terminator and returns its length. out needs kSmallTextRoom units.
// The length is computed first because the digits are written from the end backwards.
int32_t datacnv::smallCanonicalText(const SmallDec& num, unsigned short* out)
{
    int32_t k = num.negative && num.magnitude ? 1 : 0;
    if (k) out[0] = '-';
    if (num.scale <= 0) {
        int32_t end = k + decimalDigits(num.magnitude);
        writeDigits(num.magnitude, out + end);
        return end;
    }
    // From the last digit: the fraction (zeros once the magnitude runs out),
    // the point, then the whole part ("0" when there is none).
    int32_t whole = decimalDigits(num.magnitude) - num.scale;
    // The 1 after the whole part is the point. A magnitude of 5 with scale 3 has whole at -2,
    // which counts as one digit for the "0", so the length is 5: 0.005.
    int32_t end = k + (whole > 0 ? whole : 1) + 1 + num.scale;
    unsigned short* p = out + end;
    // Writes left digits backwards, two at a time, and removes them from m, which is passed by
    // reference so that the whole part remains. 12345 with scale 3 writes 45, then 3, and leaves
    // 12 to go before the point.
    auto fraction = [&p](auto& m, int32_t left) {
        for (; left >= 2; left -= 2) {
            unsigned r = static_cast<unsigned>(m % 100);
            m /= 100;
            *--p = static_cast<unsigned char>(kDigitPairs[2 * r + 1]);
            *--p = static_cast<unsigned char>(kDigitPairs[2 * r]);
        }
        if (left) {
            *--p = static_cast<unsigned short>('0' + m % 10);
            m /= 10;
        }
    };
    // Most field values fit 32 bits, whose division by a constant is cheaper.
    unsigned long long m = num.magnitude;
    if (m <= 0xFFFFFFFFULL) {
        uint32_t m32 = static_cast<uint32_t>(m);
        fraction(m32, num.scale);
        m = m32;
    } else {
        fraction(m, num.scale);
    }
    *--p = '.';
    writeDigits(m, p);
    return end;
}

PWFData datacnv::smallDecimalValue(const SmallDec& num)
{
    unsigned short buf[kSmallTextRoom];
    return PWFData(buf, smallCanonicalText(num, buf), LT_DECIMAL);
}
