// Fixed numeric date patterns, read and written without the date library.
// What each step does mirrors how the date library treats the same pattern
// under the converter's settings; see datacnvfixeddate.h for when it declines.
#include "datacnvfixeddate.h"

namespace datacnv {

namespace {

// The white space that a run of pattern white space matches in the text:
// the ASCII part of it. A text unit above 0x7F declines instead.
bool isSpace(unsigned short u) { return u == ' ' || (u >= 9 && u <= 13); }

bool isDigit(unsigned short u) { return u >= '0' && u <= '9'; }

}  // namespace

bool FixedDatePattern::compile(const unsigned short* f, int32_t n)
{
    iCount = 0;
    uint32_t seen = 0;  // one bit per field: each may appear once
    bool hour12 = false, ampm = false, fields = false;
    bool quoted = false;
    int32_t written = 0;
    auto add = [&](Kind kind, int32_t width, unsigned short unit) {
        if (iCount == kMaxSteps || written + width > kMaxSteps) return false;
        iSteps[iCount++] = Step{kind, static_cast<uint8_t>(width), false, true, 0, PLAIN, 0, unit};
        written += width;
        return true;
    };
    for (int32_t i = 0; i < n;) {
        unsigned short u = f[i];
        if (u == '\'') {
            // Two quotes are a quote, inside quoted text or outside it.
            if (i + 1 < n && f[i + 1] == '\'') {
                if (!add(LITERAL, 1, u)) return false;
                i += 2;
            } else {
                quoted = !quoted;
                ++i;
            }
            continue;
        }
        bool letter = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
        if (quoted || !letter) {
            // A digit would run on from the field before it; units above
            // 0x7F have matching rules of their own.
            if (u >= 0x80 || isDigit(u)) return false;
            if (!add(isSpace(u) ? SPACE : LITERAL, 1, u)) return false;
            ++i;
            continue;
        }
        int32_t count = 1;
        while (i + count < n && f[i + count] == u) ++count;
        Kind kind;
        int32_t field;
        bool ok = count == 2;
        switch (u) {
        case 'y': kind = count == 4 ? YEAR : YEAR2; field = 0; ok = count == 2 || count == 4; break;
        case 'M': kind = MONTH; field = 1; break;
        case 'd': kind = DAY; field = 2; break;
        case 'H': kind = HOUR_H; field = 3; break;
        case 'k': kind = HOUR_k; field = 3; break;
        case 'h': kind = HOUR_h; field = 3; hour12 = true; break;
        case 'K': kind = HOUR_K; field = 3; hour12 = true; break;
        case 'm': kind = MINUTE; field = 4; break;
        case 's': kind = SECOND; field = 5; break;
        case 'S': kind = FRACTION; field = 6; ok = count <= 3; break;
        case 'a': kind = AMPM; field = 7; ok = count <= 3; ampm = true; break;
        default: return false;
        }
        if (!ok || (seen & (1u << field))) return false;
        seen |= 1u << field;
        if (!add(kind, kind == AMPM ? 2 : count, 0)) return false;
        // The slot of the value (year, month, day, hour, minute, second,
        // millisecond) and the largest value read here; above it the
        // library decides (month and day are checked with the date).
        static const uint16_t maxima[] = {0, 0, 9999, 99, 99, 99, 23, 12, 11, 24, 59, 59, 999, 0};
        Step& step = iSteps[iCount - 1];
        step.slot = static_cast<uint8_t>(field);
        step.max = maxima[kind];
        step.mode = kind == YEAR2                          ? WINDOW
                    : kind == HOUR_k || kind == HOUR_h     ? MAX_IS_ZERO
                    : kind == FRACTION && count == 2       ? TIMES_10
                    : kind == FRACTION && count == 1       ? TIMES_100
                                                           : PLAIN;
        fields = true;
        i += count;
    }
    // AM/PM next to a 24-hour field leaves the calendar to choose between the
    // two; that choice is the library's.
    if (quoted || !fields || (ampm && !hour12)) return false;
    auto numeric = [](Kind k) { return k != LITERAL && k != SPACE && k != AMPM; };
    for (int32_t k = 0; k + 1 < iCount; ++k) {
        const Step& next = iSteps[k + 1];
        if (!numeric(iSteps[k].kind)) continue;
        iSteps[k].abuts = numeric(next.kind);
        iSteps[k].checkNext = !iSteps[k].abuts && next.kind != LITERAL;
        // The library's number reader takes an E after digits for an
        // exponent.
        if (next.kind == LITERAL && (next.unit == 'E' || next.unit == 'e')) return false;
    }
    return true;
}

bool FixedDatePattern::read(int32_t centuryWindow, const unsigned short* t, int32_t n, WallFields& w) const
{
    // The fields by slot (see compile), the calendar's defaults to start.
    static int32_t WallFields::*const slots[] = {&WallFields::year,   &WallFields::month,  &WallFields::day,
                                                 &WallFields::hour,   &WallFields::minute, &WallFields::second,
                                                 &WallFields::milli};
    w = WallFields();
    bool pm = false;
    int32_t i = 0;
    for (int32_t k = 0; k < iCount; ++k) {
        const Step& s = iSteps[k];
        if (s.kind == LITERAL) {
            if (i >= n || t[i] != s.unit) return false;
            ++i;
            continue;
        }
        if (s.kind == SPACE) {
            // A run of white space in the pattern takes a run of one or more
            // white space units in the text.
            while (k + 1 < iCount && iSteps[k + 1].kind == SPACE) ++k;
            int32_t from = i;
            while (i < n && isSpace(t[i])) ++i;
            if (i == from || (i < n && t[i] >= 0x80)) return false;
            continue;
        }
        if (s.kind == AMPM) {
            // Matched without regard to case, as the library does.
            if (n - i < 2) return false;
            unsigned short a = t[i], m = t[i + 1];
            if ((a != 'A' && a != 'a' && a != 'P' && a != 'p') || (m != 'M' && m != 'm')) return false;
            pm = a == 'P' || a == 'p';
            i += 2;
            continue;
        }
        if (n - i < s.width) return false;
        const unsigned short* p = t + i;
        uint32_t v = static_cast<uint32_t>(p[0]) - '0';
        if (v > 9) return false;
        for (int32_t j = 1; j < s.width; ++j) {
            const uint32_t d = static_cast<uint32_t>(p[j]) - '0';
            if (d > 9) return false;
            v = v * 10 + d;
        }
        i += s.width;
        // A field that no numeric field follows takes every digit there is,
        // whatever its width (a literal after it is checked as a literal).
        if (s.checkNext && i < n && (isDigit(t[i]) || t[i] >= 0x80)) return false;
        if (v > s.max) return false;
        switch (s.mode) {
        case WINDOW: v += v < static_cast<uint32_t>(centuryWindow) ? 2000 : 1900; break;
        case MAX_IS_ZERO: v = v == s.max ? 0 : v; break;  // hour 24 of kk, 12 of hh
        case TIMES_10: v *= 10; break;                     // fractions left-justified
        case TIMES_100: v *= 100; break;
        default: break;
        }
        w.*slots[s.slot] = static_cast<int32_t>(v);
    }
    if (i != n) return false;
    if (pm) w.hour += 12;
    return w.year >= kFixedFirstYear && w.year <= kFixedLastYear && w.month >= 1 && w.month <= 12 && w.day >= 1 &&
           w.day <= daysInMonth(w.year, w.month);
}

int32_t FixedDatePattern::write(const WallFields& w, unsigned short* out) const
{
    if (w.year < kFixedFirstYear || w.year > kFixedLastYear) return -1;
    int32_t n = 0;
    for (int32_t k = 0; k < iCount; ++k) {
        const Step& s = iSteps[k];
        int32_t v;
        switch (s.kind) {
        case LITERAL:
        case SPACE:
            out[n++] = s.unit;
            continue;
        case AMPM:
            out[n++] = w.hour < 12 ? 'A' : 'P';
            out[n++] = 'M';
            continue;
        case YEAR: v = w.year; break;
        case YEAR2: v = w.year % 100; break;
        case MONTH: v = w.month; break;
        case DAY: v = w.day; break;
        case HOUR_H: v = w.hour; break;
        case HOUR_k: v = w.hour == 0 ? 24 : w.hour; break;
        case HOUR_h: v = w.hour % 12 == 0 ? 12 : w.hour % 12; break;
        case HOUR_K: v = w.hour % 12; break;
        case MINUTE: v = w.minute; break;
        case SECOND: v = w.second; break;
        default: v = s.width == 1 ? w.milli / 100 : s.width == 2 ? w.milli / 10 : w.milli; break;
        }
        for (int32_t j = s.width - 1; j >= 0; --j) {
            out[n + j] = static_cast<unsigned short>('0' + v % 10);
            v /= 10;
        }
        n += s.width;
    }
    return n;
}

}  // namespace datacnv
