// DataCnv: date-times and intervals. ISO 8601 texts are read and written
// here; date patterns go through ICU's SimpleDateFormat with a Gregorian
// calendar carrying the message's time zone, first day of week, first week
// of year, leniency and century window.
#include "datacnvimpl.h"
#include "datacnvfixeddate.h"

#include <unicode/basictz.h>
#include <unicode/gregocal.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cstdio>
#include <cstring>
#include <vector>

using namespace datacnv;
using icu::UnicodeString;

namespace {

// Marks a field that a value does not carry. Arithmetic on a field must first test for it or
// substitute a default, as validFields, formatIso and the or_ helpers below do.
constexpr int32_t UNSET = PWFDateTime::UNSET;

// Turns a count of days since 1970-01-01 into a Gregorian date by integer arithmetic alone. The
// year is taken to start on 1 March, so that a leap day falls at its very end and the month
// lengths follow one formula. Day 0 becomes 719468, era 4, year 369 of the era, day 306 of that
// year, which comes out as 1 January 1970.
void civilFromDays(long long z, long long& y, int32_t& m, int32_t& d)
{
    z += 719468;
    // Division truncates toward zero, so a negative count is first moved down by 146096. Eras of
    // 400 years then round downward and doe stays within 0 to 146096, also for dates before year
    // 0.
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    long long doe = z - era * 146097;
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = yoe + era * 400;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp counts months from March as 0, so 10 and 11 are January and February.
    long long mp = (5 * doy + 2) / 153;
    d = static_cast<int32_t>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the year that began the previous March, so the civil year is
    // one higher.
    y += m <= 2;
}

// Field checks of a date-time value: every field that is set is in range.
bool validFields(const PWFDateTime& v)
{
    if (v.month != UNSET && (v.month < 1 || v.month > 12)) return false;
    if (v.day != UNSET) {
        if (v.day < 1) return false;
        // Without a month up to 31 days pass. Without a year the leap year 2000 is assumed, so
        // that a bare 29 February is accepted.
        int32_t max = v.month == UNSET ? 31 : daysInMonth(v.year == UNSET ? 2000 : v.year, v.month);
        if (v.day > max) return false;
    }
    if (v.hour != UNSET && (v.hour < 0 || v.hour > 23)) return false;
    if (v.minute != UNSET && (v.minute < 0 || v.minute > 59)) return false;
    // Second 60 is refused, so a leap second does not pass; hour 24 is refused above in the same
    // way.
    if (v.second != UNSET && (v.second < 0 || v.second > 59)) return false;
    if (v.nanosecond != UNSET && (v.nanosecond < 0 || v.nanosecond > 999999999)) return false;
    // A value that claims a zone must carry an offset, at most 14 hours either way. This also
    // refuses the 14:01 to 14:59 that isoZone lets through, and StrFromDateTime relies on it when
    // it builds a zone name in a small buffer.
    if (v.zoneForm != PWFDateTime::ZONE_NONE && (v.zoneMinutes == UNSET || v.zoneMinutes < -14 * 60 || v.zoneMinutes > 14 * 60))
        return false;
    return true;
}

// ---- ISO 8601 ----

struct Cursor {
    const unsigned short* p;
    int32_t n;
    int32_t i = 0;
    // Tests the bound before it reads, so it may be called at the end of the text.
    bool at(unsigned short u) const { return i < n && p[i] == u; }
    bool take(unsigned short u)
    {
        if (!at(u)) return false;
        ++i;
        return true;
    }
    // Exactly count digits.
    bool digits(int32_t count, int32_t& v)
    {
        // On failure the position stays where it was, but v may already be overwritten. Callers
        // therefore give up the whole parse when this returns false.
        if (i + count > n) return false;
        v = 0;
        for (int32_t k = 0; k < count; ++k) {
            unsigned short u = p[i + k];
            if (u < '0' || u > '9') return false;
            v = v * 10 + (u - '0');
        }
        i += count;
        return true;
    }
    bool end() const { return i == n; }
};

// Reads the optional zone that closes an ISO text. It succeeds only when nothing is left over, so
// it also serves as the check for trailing characters; parseIso returns through it for each form
// it accepts.
bool isoZone(Cursor& c, PWFDateTime& v)
{
    if (c.end()) return true;
    if (c.take('Z')) {
        v.zoneForm = PWFDateTime::ZONE_UTC_Z;
        v.zoneMinutes = 0;
        return c.end();
    }
    // The sign is noted before take moves past it.
    bool neg = c.at('-');
    if (!c.take('+') && !c.take('-')) return false;
    int32_t h, m;
    if (!c.digits(2, h) || !c.take(':') || !c.digits(2, m) || !c.end() || h > 14 || m > 59) return false;
    v.zoneForm = PWFDateTime::ZONE_OFFSET;
    // The sign covers hours and minutes together: "-05:30" gives -(5 * 60 + 30) = -330.
    v.zoneMinutes = (neg ? -1 : 1) * (h * 60 + m);
    return true;
}

// Reads hh:mm:ss with an optional fraction. Ranges are not checked here but by validFields once
// the whole text has been read.
bool isoTime(Cursor& c, PWFDateTime& v)
{
    if (!c.digits(2, v.hour) || !c.take(':') || !c.digits(2, v.minute) || !c.take(':') || !c.digits(2, v.second))
        return false;
    // A time without a fraction has zero nanoseconds while fractionDigits stays unset, so writing
    // it back adds no decimal point.
    v.nanosecond = 0;
    if (c.take('.')) {
        int32_t count = 0, nanos = 0;
        while (c.i < c.n && c.p[c.i] >= '0' && c.p[c.i] <= '9') {
            // Digits past the ninth are read but dropped, which truncates the fraction and keeps
            // nanos within 32 bits.
            if (count < 9) nanos = nanos * 10 + (c.p[c.i] - '0');
            ++count;
            ++c.i;
        }
        if (!count) return false;
        // Scales the fraction to nanoseconds: ".5" gives 5 with count 1, and eight multiplications
        // by ten make it 500000000.
        for (int32_t k = count; k < 9; ++k) nanos *= 10;
        v.nanosecond = nanos;
        // Remembers how many digits the text had, so that formatIso can write ".500" again rather
        // than ".5".
        v.fractionDigits = count < 9 ? count : 9;
    }
    return true;
}

// Chooses the form from the text's own shape: two leading minus signs mean a form without a year,
// a colon as the third unit means a time, and anything else starts with a year. The kind grows
// with each part that is found, from GYEAR up to DATETIME. On false, v may hold a partly read
// value.
bool parseIso(const unsigned short* p, int32_t n, PWFDateTime& v)
{
    Cursor c{p, n};
    v = PWFDateTime();
    if (c.take('-') && c.take('-')) {
        if (c.take('-')) {
            v.kind = PWFDateTime::GDAY;
            if (!c.digits(2, v.day)) return false;
        } else {
            if (!c.digits(2, v.month)) return false;
            v.kind = PWFDateTime::GMONTH;
            if (c.at('-') && c.i + 3 <= n && p[c.i + 1] >= '0' && p[c.i + 1] <= '9') {
                c.take('-');
                if (!c.digits(2, v.day)) return false;
                v.kind = PWFDateTime::GMONTHDAY;
            }
        }
        return isoZone(c, v) && validFields(v);
    }
    // A single leading minus was consumed by the test above but belongs to a negative year, so
    // reading starts over.
    c.i = 0;
    if (n >= 3 && p[2] == ':') {
        v.kind = PWFDateTime::TIME;
        return isoTime(c, v) && isoZone(c, v) && validFields(v);
    }
    bool negYear = c.take('-');
    int32_t start = c.i;
    long long year = 0;
    while (c.i < n && p[c.i] >= '0' && p[c.i] <= '9' && c.i - start < 10) year = year * 10 + (p[c.i++] - '0');
    // A year needs at least four digits, and more than four only without a leading zero: "0987"
    // and "12024" pass, "987" and "02024" do not. The loop stops after ten digits, so an eleventh
    // is left over and refused by what follows.
    if (c.i - start < 4 || (c.i - start > 4 && p[start] == '0') || year > INT32_MAX) return false;
    v.year = static_cast<int32_t>(negYear ? -year : year);
    v.kind = PWFDateTime::GYEAR;
    if (c.take('-')) {
        if (!c.digits(2, v.month)) return false;
        v.kind = PWFDateTime::GYEARMONTH;
        if (c.take('-')) {
            if (!c.digits(2, v.day)) return false;
            v.kind = PWFDateTime::DATE;
            if (c.take('T')) {
                if (!isoTime(c, v)) return false;
                v.kind = PWFDateTime::DATETIME;
            }
        }
    }
    return isoZone(c, v) && validFields(v);
}

// Widens ASCII text to 16-bit units and appends it to s. Text past 128 units would be cut; the
// callers here pass a short literal or a buffer of 96 characters.
void put(VornWstring& s, const char* text)
{
    unsigned short u[128];
    int32_t k = 0;
    while (text[k] && k < 128) {
        u[k] = static_cast<unsigned char>(text[k]);
        ++k;
    }
    s.appendInternal(u, static_cast<unsigned int>(k), 0);
}

// Maps a type name to its kind, comparing case-sensitively. A null or unknown name gives the
// fallback, which StrFromDateTime sets to the value's own kind.
int32_t kindFromName(const unsigned short* name, int32_t fallback)
{
    static const struct { const char* name; int32_t kind; } names[] = {
        {"dateTime", PWFDateTime::DATETIME}, {"date", PWFDateTime::DATE}, {"time", PWFDateTime::TIME},
        {"gYear", PWFDateTime::GYEAR}, {"gYearMonth", PWFDateTime::GYEARMONTH}, {"gMonth", PWFDateTime::GMONTH},
        {"gMonthDay", PWFDateTime::GMONTHDAY}, {"gDay", PWFDateTime::GDAY}};
    if (!name) return fallback;
    for (const auto& e : names) {
        int32_t k = 0;
        while (e.name[k] && name[k] == static_cast<unsigned char>(e.name[k])) ++k;
        // Both names must end at the same place, otherwise "date" would match the start of
        // "dateTime".
        if (!e.name[k] && !name[k]) return e.kind;
    }
    return fallback;
}

// Units an ISO text takes at most: an 11-unit year, the rest of a
// date-time, nine fraction digits and an offset.
constexpr int32_t kIsoTextRoom = 64;

// ISO text put together unit by unit in the caller's buffer.
struct IsoWriter {
    // Belongs to the caller and is not bounds-checked, so it must have room for everything that is
    // written.
    unsigned short* out;
    int32_t n = 0;
    void text(const char* t)
    {
        while (*t) out[n++] = static_cast<unsigned char>(*t++);
    }
    // At least width digits, a minus sign before them for a negative number.
    void number(long long v, int32_t width)
    {
        // The magnitude is taken in unsigned arithmetic, so that even the smallest 64-bit number
        // can be negated without overflow.
        unsigned long long m = static_cast<unsigned long long>(v);
        if (v < 0) {
            out[n++] = '-';
            m = 0ULL - m;
        }
        // The largest 64-bit magnitude has 20 digits. They are produced last digit first and
        // copied out in reverse.
        unsigned short digits[20];
        int32_t k = 0;
        do {
            digits[k++] = static_cast<unsigned short>('0' + m % 10);
            m /= 10;
        } while (m);
        // The minus sign does not count toward the width: -5 with width 4 is written as "-0005".
        for (int32_t i = k; i < width; ++i) out[n++] = '0';
        while (k) out[n++] = digits[--k];
    }
};

// The ISO form of a kind into out (kIsoTextRoom units); the units written,
// or -1 when the value lacks a field of the form.
int32_t formatIso(const PWFDateTime& v, int32_t kind, bool preserveUTC, unsigned short* out)
{
    bool date = kind == PWFDateTime::DATETIME || kind == PWFDateTime::DATE;
    bool time = kind == PWFDateTime::DATETIME || kind == PWFDateTime::TIME;
    bool year = date || kind == PWFDateTime::GYEAR || kind == PWFDateTime::GYEARMONTH;
    bool month = date || kind == PWFDateTime::GYEARMONTH || kind == PWFDateTime::GMONTH || kind == PWFDateTime::GMONTHDAY;
    bool day = date || kind == PWFDateTime::GMONTHDAY || kind == PWFDateTime::GDAY;
    // Only the fields of the requested form must be set. A date-time can thus be written as a
    // plain date, while a plain date cannot be written as a date-time.
    if ((year && v.year == UNSET) || (month && v.month == UNSET) || (day && v.day == UNSET) ||
        (time && (v.hour == UNSET || v.minute == UNSET || v.second == UNSET)))
        return -1;
    IsoWriter s{out};
    if (year) s.number(v.year, 4);
    // Stands in for the missing year. Month and day each add their own "-" below, so the results
    // are "--02", "--02-29" and "---29".
    if (!year && (month || day)) s.text(month ? "-" : "--");
    if (month) {
        s.text("-");
        s.number(v.month, 2);
    }
    if (day) {
        s.text("-");
        s.number(v.day, 2);
    }
    if (time) {
        if (date) s.text("T");
        s.number(v.hour, 2);
        s.text(":");
        s.number(v.minute, 2);
        s.text(":");
        s.number(v.second, 2);
        int32_t nanos = v.nanosecond == UNSET ? 0 : v.nanosecond;
        // A fraction length kept from reading wins, so zeros are written out as well: length 3
        // with no nanoseconds gives ".000".
        int32_t digits = v.fractionDigits != UNSET && v.fractionDigits > 0 ? v.fractionDigits : 0;
        if (!digits && nanos) {
            digits = 9;
            // Without a stored length the shortest exact fraction is used: 120000000 ends in seven
            // zeros, so digits drops from 9 to 2 and ".12" is written. The test for nonzero nanos
            // above is what lets this loop end.
            for (int32_t t = nanos; t % 10 == 0; t /= 10) --digits;
        }
        if (digits > 9) digits = 9;
        if (digits) {
            // The first digits of the nine-digit fraction.
            s.text(".");
            int32_t from = s.n;
            // All nine digits are written with leading zeros and the end is then moved back, so a
            // shorter fraction is truncated, never rounded: 123456789 with three digits gives
            // ".123".
            s.number(nanos, 9);
            s.n = from + digits;
        }
    }
    // Unless preserveUTC is set, a value read with "Z" is written with "+00:00" by the branch
    // below.
    if (v.zoneForm == PWFDateTime::ZONE_UTC_Z && preserveUTC) {
        s.text("Z");
    } else if (v.zoneForm != PWFDateTime::ZONE_NONE) {
        int32_t z = v.zoneMinutes;
        s.text(z < 0 ? "-" : "+");
        // The sign is removed before dividing, so that quotient and remainder are both positive:
        // -330 gives "-", 330 / 60 = 5 and 330 % 60 = 30, hence "-05:30".
        s.number((z < 0 ? -z : z) / 60, 2);
        s.text(":");
        s.number((z < 0 ? -z : z) % 60, 2);
    }
    return s.n;
}

bool isIsoFormat(const unsigned short* format, int32_t n)
{
    return !format || n == 0 || (n == 1 && format[0] == 'I');
}

// Pattern letters outside quotes.
struct PatternInfo {
    // onlyYear holds until a date letter other than a year or era letter turns up; patternValue
    // uses it to tell a bare year from a date.
    bool date = false, time = false, zone = false, day = false, month = false, onlyYear = true;
    bool valid = true;  // only pattern letters of the date library, quotes closed
    int32_t fractionDigits = 0;
};

// Classifies the letters of a date pattern to decide which fields a parsed value will carry. Text
// in quotes and characters that are not letters have no influence. A letter outside the known set,
// or a quote left open, makes the pattern invalid, and pattern() then refuses it.
PatternInfo inspect(const unsigned short* f, int32_t n)
{
    PatternInfo info;
    bool quoted = false;
    for (int32_t i = 0; i < n; ++i) {
        unsigned short u = f[i];
        if (u == '\'') {
            // A doubled quote, which stands for a literal one, flips this twice and so leaves the
            // state as it was.
            quoted = !quoted;
            continue;
        }
        if (quoted || !((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z'))) continue;
        static const char letters[] = "GyYuUrQqMLwWdDFgEecabBhHkKmsSAzZOvVXx";
        if (!std::strchr(letters, static_cast<char>(u))) info.valid = false;
        switch (u) {
        case 'y': case 'Y': case 'u': case 'U': case 'r': case 'G':
            info.date = true;
            break;
        case 'M': case 'L':
            info.date = info.month = true;
            info.onlyYear = false;
            break;
        // Week, quarter and weekday letters count as a day, so patternValue returns a full date
        // for them rather than a year and month.
        case 'd': case 'D': case 'F': case 'g': case 'E': case 'e': case 'c': case 'w': case 'W': case 'Q': case 'q':
            info.date = info.day = true;
            info.onlyYear = false;
            break;
        case 'z': case 'Z': case 'O': case 'v': case 'V': case 'X': case 'x':
            info.zone = true;
            break;
        case 'S':
            ++info.fractionDigits;
            info.time = true;
            break;
        default:
            info.time = true;
            break;
        }
    }
    if (quoted) info.valid = false;
    return info;
}

}  // namespace

// Tells whether a pattern has nothing but letters from the list below, with no separators, and
// counts them in width: "HHmmss" gives 6. When the result is false, width may still hold the
// letters counted so far, so callers must not use it then.
bool datacnv::isAllDigitPattern(const unsigned short* format, int32_t& width)
{
    int32_t n = unitLength(format, -1);
    width = 0;
    if (isIsoFormat(format, n)) return false;
    for (int32_t i = 0; i < n; ++i) {
        switch (format[i]) {
        case 'y': case 'M': case 'd': case 'H': case 'h': case 'm': case 's': case 'S': case 'k': case 'K': case 'D':
            ++width;
            break;
        default:
            return false;
        }
    }
    return true;
}
// ---------------------------------------------------------------------------
// Date patterns. Each pattern a converter meets is inspected and compiled
// once and kept; the date library's objects for it are made only when the
// library has to read or write it, and then kept as well. Workers keep their
// converters from message to message, so a message set's handful of
// patterns costs the library's set-up once per worker.

static int32_t dayOfWeek(const VornWstring& name)
{
    // The first two letters decide, in either case, so "Mo" and "MONDAY" both give 2. Zero means
    // no known day, and makeLibraryObjects then leaves the library's first day of week alone.
    if (name.length() < 2) return 0;
    unsigned short a = name.c_str()[0] | 0x20, b = name.c_str()[1] | 0x20;
    static const char* days[] = {"su", "mo", "tu", "we", "th", "fr", "sa"};
    for (int32_t i = 0; i < 7; ++i)
        if (a == days[i][0] && b == days[i][1]) return i + 1;  // UCAL_SUNDAY is 1
    return 0;
}

// Holds a converter's compiled patterns together with a copy of the settings they were made with.
// Conversions ask pattern() for an entry, try its fixed form, and call makeLibraryObjects only
// when ICU must do the work. Const conversions change this state without a lock, so two threads
// must not use one converter at the same time.
struct DataCnv::DateTimeCache {
    struct Pattern {
        std::vector<unsigned short> key;  // the pattern's units, for finding it again
        VornWstring text;
        PatternInfo info;
        int32_t digitWidth = 0;  // letters of an all-numeric pattern, else 0
        FixedDatePattern fixed;
        bool isFixed = false;
        std::unique_ptr<icu::SimpleDateFormat> format;
        std::unique_ptr<icu::Calendar> calendar;
        // Must be kept in step with each setTimeZone on the calendar. It lets a conversion restore
        // the converter's zone only when an earlier value or text has replaced it.
        bool calendarZoneIsDefault = true;  // the calendar still has the converter's zone
    };

    // The settings the objects are made with.
    int32_t centuryWindow;
    VornWstring zoneId;
    VornWstring firstDay;
    int32_t firstWeek;
    bool lenient;
    bool fixedPatterns;  // fixed patterns read and written without the library
    const VornLogSource* logSource;

    bool hasZone;  // the converter has a time zone
    std::unique_ptr<icu::TimeZone> zoneObject;  // its zone, or GMT; made on first need
    // Points into zoneObject and owns nothing. It stays null until zone() has run, and also when
    // the zone is of a kind without local-time lookups.
    const icu::BasicTimeZone* basicZone = nullptr;
    std::vector<std::unique_ptr<Pattern>> patterns;
    // The entry used most recently. Entries are held by pointer, so this stays good while the
    // vector grows.
    Pattern* last = nullptr;

    // A message set uses a few patterns; a converter fed ever new ones
    // starts its collection again past this many.
    static constexpr size_t kMaxPatterns = 32;

    const icu::TimeZone& zone()
    {
        if (!zoneObject) {
            if (hasZone)
                zoneObject.reset(icu::TimeZone::createTimeZone(
                    UnicodeString(reinterpret_cast<const UChar*>(zoneId.c_str()), static_cast<int32_t>(zoneId.length()))));
            else
                zoneObject.reset(icu::TimeZone::getGMT()->clone());
            basicZone = dynamic_cast<const icu::BasicTimeZone*>(zoneObject.get());
        }
        return *zoneObject;
    }

    // The zone's offset at a local time, as the calendar takes it (the
    // earlier offset in a repeated hour); false where the zone skips that
    // local time, whose handling is the calendar's.
    bool offsetAtLocal(long long local, int32_t& offset)
    {
        // Called for its effect: it sets basicZone.
        zone();
        if (!basicZone) return false;
        UErrorCode status = U_ZERO_ERROR;
        int32_t raw = 0, dst = 0, raw2 = 0, dst2 = 0;
        basicZone->getOffsetFromLocal(static_cast<UDate>(local), UCAL_TZ_LOCAL_FORMER, UCAL_TZ_LOCAL_LATTER, raw, dst,
                                      status);
        // Converts the local time with the offset just found and asks again for that instant. For
        // a skipped time the two disagree: 02:30 on 10 March 2024 in New York gives -5 hours,
        // hence 07:30 UTC, where -4 hours already applies. The result is then false and the caller
        // goes to the library.
        basicZone->getOffset(static_cast<UDate>(local - raw - dst), false, raw2, dst2, status);
        if (U_FAILURE(status) || raw + dst != raw2 + dst2) return false;
        offset = raw2 + dst2;
        return true;
    }

    // Finds or compiles the entry for a pattern of n units. The reference lasts only until the
    // collection is cleared, so it must not be kept across conversions.
    Pattern& pattern(const unsigned short* format, int32_t n);
    void makeLibraryObjects(Pattern& p);
};

DataCnv::DateTimeCache::Pattern& DataCnv::DateTimeCache::pattern(const unsigned short* format, int32_t n)
{
    auto same = [&](const Pattern* p) {
        return p->key.size() == static_cast<size_t>(n) && std::memcmp(p->key.data(), format, p->key.size() * 2) == 0;
    };
    // The latest entry is tried first, then the short list from its start. A miss compiles a new
    // entry.
    if (last && same(last)) return *last;
    for (const auto& p : patterns)
        if (same(p.get())) return *(last = p.get());
    std::unique_ptr<Pattern> p(new Pattern());
    p->key.assign(format, format + n);
    p->text = wtext(format, n);
    p->info = inspect(format, n);
    // Refused before the entry is stored, so an invalid pattern never takes up a place and fails
    // again at each use.
    if (!p->info.valid) DC_FAIL(logSource, "DataCnv::dateTimeCache", DC_INVALID_FORMAT, "Date-time format refused", p->text);
    // On false the width may be a partial count; zero keeps StrToDateTime from padding with it.
    if (!isAllDigitPattern(format, p->digitWidth)) p->digitWidth = 0;
    p->isFixed = p->fixed.compile(format, n);
    // Frees the entries, including the one last points to, so last has to be set again before
    // anyone reads it, as the return below does.
    if (patterns.size() == kMaxPatterns) patterns.clear();
    patterns.push_back(std::move(p));
    return *(last = patterns.back().get());
}

// Builds the ICU calendar and formatter for one entry and does nothing when they exist. Both are
// stored only after each step has succeeded, so a failure leaves the entry without them and a
// later call starts afresh.
void DataCnv::DateTimeCache::makeLibraryObjects(Pattern& p)
{
    const char* fn = "DataCnv::dateTimeCache";
    if (p.format) return;
    const icu::TimeZone& tz = zone();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale("en_US_POSIX");
    std::unique_ptr<icu::Calendar> calendar(new icu::GregorianCalendar(tz, locale, status));
    int32_t first = dayOfWeek(firstDay);
    if (first) calendar->setFirstDayOfWeek(static_cast<UCalendarDaysOfWeek>(first));
    // Values outside 1 to 7, such as the constructor default 0, keep the library's own rule for
    // the first week.
    if (firstWeek >= 1 && firstWeek <= 7) calendar->setMinimalDaysInFirstWeek(static_cast<uint8_t>(firstWeek));
    calendar->setLenient(lenient);
    UnicodeString pattern(reinterpret_cast<const UChar*>(p.text.c_str()), static_cast<int32_t>(p.text.length()));
    std::unique_ptr<icu::SimpleDateFormat> format(new icu::SimpleDateFormat(pattern, locale, status));
    if (U_FAILURE(status)) DC_FAIL(logSource, fn, DC_INVALID_FORMAT, "Date-time format refused", p.text);
    // Leniency is the calendar's only (the 30th of February rolls over into
    // March): the pattern's separators, field widths and field order are
    // always matched strictly, or "2024-02-29" would read under dd/MM/yyyy
    // as some date in year 34.
    format->setLenient(false);
    format->setCalendarLenient(lenient);
    // Two-digit years fall in the hundred years from 1900 + century window.
    icu::GregorianCalendar start(tz, locale, status);
    // A new calendar holds the current time. Clearing it also removes the milliseconds, which set
    // does not touch. With a window of 53 the range starts on 1 January 1953, so "53" reads as
    // 1953 and "52" as 2052.
    start.clear();
    start.set(1900 + centuryWindow, UCAL_JANUARY, 1, 0, 0, 0);
    format->set2DigitYearStart(start.getTime(status), status);
    if (U_FAILURE(status)) DC_FAIL(logSource, fn, DC_INVALID_FORMAT, "Date-time format refused", p.text);
    p.calendar = std::move(calendar);
    p.format = std::move(format);
    p.calendarZoneIsDefault = true;
}

// Must follow each change of a setting that the cache has copied, otherwise conversions go on with
// the old one. References to entries are invalid afterwards.
void DataCnv::resetDateTimeCache() { iDateTime.reset(); }

// Makes the cache on first use from the settings of that moment. Converters that never handle a
// date pattern or a local zone do not pay for it.
DataCnv::DateTimeCache& DataCnv::dateTimes() const
{
    if (!iDateTime) {
        std::unique_ptr<DateTimeCache> c(new DateTimeCache());
        c->centuryWindow = iCenturyWindow;
        c->zoneId = iTimeZone;
        c->firstDay = iFirstDay;
        c->firstWeek = iFirstWeek;
        c->lenient = iLenient;
        c->fixedPatterns = iFixedDatePatterns;
        c->logSource = iLogSource;
        c->hasZone = iTimeZone.length() > 0;
        iDateTime = std::move(c);
    }
    return *iDateTime;
}

// The pattern of the previous conversion when format is that pattern again
// (a worker converts field after field with the same few patterns), found
// without measuring or looking up format; else null.
static DataCnv::DateTimeCache::Pattern* samePatternAgain(DataCnv::DateTimeCache* c, const unsigned short* format)
{
    if (!c || !c->last || !format) return nullptr;
    const std::vector<unsigned short>& key = c->last->key;
    size_t k = 0;
    while (k < key.size() && format[k] == key[k]) ++k;
    // Every unit matched is not 0, so format goes on to at least its k-th.
    return k == key.size() && format[k] == 0 ? c->last : nullptr;
}

void DataCnv::setFixedDatePatterns(bool enabled)
{
    iFixedDatePatterns = enabled;
    // The cache has its own copy of the flag, so it is dropped and made again on the next use.
    resetDateTimeCache();
}

// Construction lives here, where the cache of ICU objects is complete.
DataCnv::DataCnv(int32_t ccsid, EEndian byteOrder, EFloatFmt floatFormat, int32_t centuryWindow,
                 const unsigned short* timeZone, bool useInputUTC, const unsigned short* firstDay, int32_t firstWeek,
                 bool lenient, int32_t packedPositive, bool strictNumeric, EMessageStandard standard,
                 const VornLogSource* logSource)
    : iCcsid(ccsid), iEndian(byteOrder == ENDIAN_BIG ? ENDIAN_BIG : ENDIAN_LITTLE), iFloatFormat(floatFormat),
      iCenturyWindow(53), iPreserveUTC(false), iFirstWeek(0), iLenient(true), iPackedPositive(0xC),
      iStrict(strictNumeric), iStandard(standard), iLogSource(logSource), iUnicodeConverter(nullptr),
      iReleaseConverter(nullptr)
{
    // These are the sign nibbles that packed decimal reads as positive. Another value is ignored
    // without an error and leaves 0xC in place.
    if (packedPositive == 0xA || packedPositive == 0xC || packedPositive == 0xE || packedPositive == 0xF)
        iPackedPositive = packedPositive;
    setDateTimeProperties(centuryWindow, timeZone, firstDay, firstWeek, lenient, useInputUTC);
}

DataCnv::DataCnv()
    : DataCnv(1200, ENDIAN_LITTLE, FLOAT_IEEE, 53, nullptr, false, nullptr, 0, true, 12, false,
              MSG_STANDARD_NONE, nullptr)
{
}

DataCnv::~DataCnv()
{
    // Released through the stored function; both members start as null, so there is nothing to do
    // when no converter was obtained.
    if (iUnicodeConverter && iReleaseConverter) iReleaseConverter(iUnicodeConverter);
}

// ---------------------------------------------------------------------------
// Text

namespace {

// A value of the fields a pattern names (the kinds and fields as the
// pattern's letters say), from wall-clock fields and a zone offset.
PWFDateTime patternValue(const PatternInfo& info, const WallFields& w, bool zoned, int32_t offset)
{
    PWFDateTime v;
    // The kind follows from the letters: "yyyy" gives GYEAR, "yyyyMM" GYEARMONTH, "yyyyMMdd" DATE,
    // and with time letters added DATETIME. Fields the pattern does not name stay unset, apart
    // from those that come with their group: "HHmm" also sets second and nanosecond, to what was
    // read or defaulted.
    if (info.date) {
        v.year = w.year;
        v.kind = info.time ? PWFDateTime::DATETIME : PWFDateTime::DATE;
        if (!info.month && !info.day && info.onlyYear) {
            v.kind = PWFDateTime::GYEAR;
        } else {
            v.month = w.month;
            // A day letter without a month, as in "yyyyDDD", still yields month and day, since a
            // day of the year determines both.
            if (info.month && !info.day) v.kind = PWFDateTime::GYEARMONTH;
            else v.day = w.day;
        }
    } else if (info.time) {
        v.kind = PWFDateTime::TIME;
    }
    if (info.time || !info.date) {
        v.hour = w.hour;
        v.minute = w.minute;
        v.second = w.second;
        // Wall fields go down to milliseconds only, so finer digits of a pattern's fraction do not
        // reach the value.
        v.nanosecond = w.milli * 1000000;
        if (info.fractionDigits) v.fractionDigits = info.fractionDigits < 9 ? info.fractionDigits : 9;
    }
    if (zoned) {
        v.zoneForm = PWFDateTime::ZONE_OFFSET;
        // Offsets are kept in whole minutes. One with seconds, as in old local mean times, is cut
        // toward zero: -4:56:02 is -17762000 ms and becomes -296.
        v.zoneMinutes = offset / 60000;
    }
    return v;
}

}  // namespace

// Reads text as ISO 8601 or by a date pattern. A pattern goes through its fixed form if it has one
// and that is enabled, and otherwise, or when that form declines the text, through ICU. Only ICU's
// verdict makes a pattern text an error, so the fixed form may decline freely.
PWFDateTime DataCnv::StrToDateTime(const unsigned short* text, const unsigned short* format, int32_t length) const
{
    const char* fn = "DataCnv::StrToDateTime";
    int32_t n = unitLength(text, length);
    DateTimeCache::Pattern* again = samePatternAgain(iDateTime.get(), format);
    if (!again) {
        int32_t fn_ = unitLength(format, -1);
        if (isIsoFormat(format, fn_)) {
            PWFDateTime v;
            if (!text || !parseIso(text, n, v))
                DC_FAIL(iLogSource, fn, DC_INVALID_DATETIME, "Invalid date-time", wtext(text, n));
            return v;
        }
        again = &dateTimes().pattern(format, fn_);
    }
    // The cache exists at this point: either the previous pattern was found in it, or dateTimes()
    // has just made it.
    DateTimeCache& c = *iDateTime;
    DateTimeCache::Pattern& p = *again;
    // Digits that went through a number (a zoned or packed field read as a
    // decimal) have lost their leading zeros; an all-numeric pattern gets
    // them back, or "93000" would not read as 09:30:00 under HHmmss.
    const unsigned short* in = text;
    int32_t inLength = n;
    unsigned short filled[64];
    int32_t width = p.digitWidth;
    // Padding applies only to a shorter text of digits throughout; others go on unchanged and are
    // judged by the pattern. The limit of 64 is the size of filled.
    if (text && n > 0 && n < width && width <= 64) {
        bool digits = true;
        for (int32_t i = 0; i < n && digits; ++i) digits = text[i] >= '0' && text[i] <= '9';
        if (digits) {
            int32_t zeros = width - n;
            for (int32_t i = 0; i < zeros; ++i) filled[i] = '0';
            std::memcpy(filled + zeros, text, static_cast<size_t>(n) * 2);
            in = filled;
            inLength = width;
        }
    }
    WallFields w;
    int32_t offset = 0;
    // The local time must also exist in the converter's zone, because a skipped one has to be
    // resolved by the calendar. When a test fails, the library path below overwrites all of w and
    // offset.
    if (p.isFixed && c.fixedPatterns && in && p.fixed.read(iCenturyWindow, in, inLength, w) &&
        (!c.hasZone || c.offsetAtLocal(w.localMillis(), offset)))
        return patternValue(p.info, w, c.hasZone, offset);

    c.makeLibraryObjects(p);
    icu::Calendar& cal = *p.calendar;
    // Removes what the previous text left behind. Fields the pattern does not name then take the
    // calendar's defaults instead of old values.
    cal.clear();
    if (!p.calendarZoneIsDefault) cal.setTimeZone(c.zone());
    // Set before parsing, because a text that fails halfway may already have replaced the zone.
    p.calendarZoneIsDefault = !p.info.zone;  // parsing a zone replaces it
    static const UChar empty[1] = {0};
    // Wraps the units without copying them, so text and filled must outlive input.
    UnicodeString input(false, in ? reinterpret_cast<const UChar*>(in) : empty, inLength);
    icu::ParsePosition pos(0);
    p.format->parse(input, cal, pos);
    UErrorCode status = U_ZERO_ERROR;
    // The pattern must account for the entire text; characters left over are an error like a
    // mismatch.
    if (pos.getErrorIndex() >= 0 || pos.getIndex() != inLength)
        DC_FAIL(iLogSource, fn, DC_INVALID_DATETIME, "Date-time does not match its format", wtext(text, n), p.text);
    // The extended year is signed and has a year 0, unlike the plain year with its era.
    w.year = cal.get(UCAL_EXTENDED_YEAR, status);
    w.month = cal.get(UCAL_MONTH, status) + 1;
    w.day = cal.get(UCAL_DATE, status);
    w.hour = cal.get(UCAL_HOUR_OF_DAY, status);
    w.minute = cal.get(UCAL_MINUTE, status);
    w.second = cal.get(UCAL_SECOND, status);
    w.milli = cal.get(UCAL_MILLISECOND, status);
    // The total offset from UTC is the zone's standard offset plus its daylight saving part.
    offset = cal.get(UCAL_ZONE_OFFSET, status) + cal.get(UCAL_DST_OFFSET, status);
    // Checked only after the gets, since the calendar works out its fields there: when it is not
    // lenient, an impossible date such as 30 February is reported at this point.
    if (U_FAILURE(status))
        DC_FAIL(iLogSource, fn, DC_INVALID_DATETIME, "Invalid date-time", wtext(text, n), p.text);
    return patternValue(p.info, w, p.info.zone || c.hasZone, offset);
}

// Writes a value in ISO form, where typeName may choose another kind than the value's own, or by a
// date pattern with the fixed form tried before ICU. typeName has no influence on a pattern.
PWFData DataCnv::StrFromDateTime(const PWFDateTime& value, const unsigned short* format,
                                 const unsigned short* typeName) const
{
    const char* fn = "DataCnv::StrFromDateTime";
    if (!validFields(value)) DC_FAIL(iLogSource, fn, DC_INVALID_DATETIME, "Invalid date-time value", value.year, value.month, value.day);
    DateTimeCache::Pattern* again = samePatternAgain(iDateTime.get(), format);
    if (!again) {
        int32_t fn_ = unitLength(format, -1);
        if (isIsoFormat(format, fn_)) {
            unsigned short out[kIsoTextRoom];
            int32_t n = formatIso(value, kindFromName(typeName, value.kind), iPreserveUTC, out);
            if (n < 0)
                DC_FAIL(iLogSource, fn, DC_INVALID_DATETIME, "Date-time lacks fields of its form", value.year,
                        value.month, value.day);
            return PWFData(out, n, LT_STRING);
        }
        again = &dateTimes().pattern(format, fn_);
    }
    DateTimeCache& c = *iDateTime;
    DateTimeCache::Pattern& p = *again;
    // A pattern may name fields the value lacks; these are written as 1970-01-01 00:00:00.
    auto or_ = [](int32_t v, int32_t d) { return v == UNSET ? d : v; };
    WallFields w;
    w.year = or_(value.year, 1970);
    w.month = or_(value.month, 1);
    w.day = or_(value.day, 1);
    w.hour = or_(value.hour, 0);
    w.minute = or_(value.minute, 0);
    w.second = or_(value.second, 0);
    // Truncates to milliseconds, the finest step the calendar has.
    w.milli = or_(value.nanosecond, 0) / 1000000;
    int32_t offset = 0;
    // Only the success of the zone lookup matters here, not the offset. A value with its own zone
    // is written from its wall-clock fields as they stand, while a local time that the converter's
    // zone skips is left to the calendar.
    if (p.isFixed && c.fixedPatterns &&
        (value.zoneForm != PWFDateTime::ZONE_NONE || !c.hasZone || c.offsetAtLocal(w.localMillis(), offset))) {
        unsigned short out[FixedDatePattern::kMaxSteps];
        int32_t n = p.fixed.write(w, out);
        // A negative count means the fixed form could not write these fields, and the library
        // takes over.
        if (n >= 0) return PWFData(out, n, LT_STRING);
    }

    c.makeLibraryObjects(p);
    icu::Calendar& cal = *p.calendar;
    cal.clear();
    std::unique_ptr<icu::TimeZone> own;
    if (value.zoneForm != PWFDateTime::ZONE_NONE) {
        int32_t z = value.zoneMinutes;
        char id[16];
        // Gives names such as "GMT-05:30" for -330. validFields has limited the offset to 14
        // hours, so the name fits the buffer.
        std::snprintf(id, sizeof id, "GMT%c%02d:%02d", z < 0 ? '-' : '+', (z < 0 ? -z : z) / 60, (z < 0 ? -z : z) % 60);
        own.reset(new icu::SimpleTimeZone(z * 60000, UnicodeString(id, -1, US_INV)));
        // The calendar takes a copy, so own may be destroyed when the function ends. The flag then
        // makes the next conversion put the converter's zone back.
        cal.setTimeZone(*own);
        p.calendarZoneIsDefault = false;
    } else if (!p.calendarZoneIsDefault) {
        cal.setTimeZone(c.zone());
        p.calendarZoneIsDefault = true;
    }
    // Months count from 0 in the calendar. Milliseconds need the separate call below because this
    // one has no place for them.
    cal.set(w.year, w.month - 1, w.day, w.hour, w.minute, w.second);
    cal.set(UCAL_MILLISECOND, w.milli);
    UnicodeString out;
    icu::FieldPosition fp;
    p.format->format(cal, out, fp);
    return PWFData(reinterpret_cast<const unsigned short*>(out.getBuffer()), out.length(), LT_STRING);
}


// ---------------------------------------------------------------------------
// Seconds and milliseconds

long long DataCnv::MilliSecondsFromDateTime(const PWFDateTime& value, const unsigned short*) const
{
    const char* fn = "DataCnv::MilliSecondsFromDateTime";
    if (!validFields(value)) DC_FAIL(iLogSource, fn, DC_INVALID_DATETIME, "Invalid date-time value", value.year, value.month, value.day);
    auto or_ = [](int32_t v, int32_t d) { return v == UNSET ? d : v; };
    // Years beyond about 290 million would overflow 64-bit milliseconds.
    if (value.year != UNSET && (value.year > 200000000 || value.year < -200000000))
        DC_FAIL(iLogSource, fn, DC_VALUE_OUT_OF_RANGE, "Date out of range", value.year);
    // Missing fields count as 1970-01-01 00:00:00, so a bare time gives its distance from midnight
    // of the first day.
    long long days = daysFromCivil(or_(value.year, 1970), or_(value.month, 1), or_(value.day, 1));
    long long ms = ((days * 24 + or_(value.hour, 0)) * 60 + or_(value.minute, 0)) * 60 + or_(value.second, 0);
    // The fraction is added after scaling, which is right before 1970 too: 1969-12-31T23:59:59.5
    // is -1 second, hence -1000 + 500 = -500 ms.
    ms = ms * 1000 + or_(value.nanosecond, 0) / 1000000;
    if (value.zoneForm != PWFDateTime::ZONE_NONE) {
        // Local time minus offset gives UTC: 12:00 at +120 minutes loses 7200000 ms and becomes
        // 10:00.
        ms -= static_cast<long long>(value.zoneMinutes) * 60000;
    } else if (iTimeZone.length()) {
        // The converter's zone, made once rather than per value.
        const icu::TimeZone& tz = dateTimes().zone();
        int32_t raw = 0, dst = 0;
        UErrorCode status = U_ZERO_ERROR;
        // The argument true says that ms is still local time, so the zone is asked by wall clock
        // rather than by instant.
        tz.getOffset(static_cast<UDate>(ms), true, raw, dst, status);
        ms -= raw + dst;
    }
    return ms;
}

int32_t DataCnv::SecondsFromDateTime(const PWFDateTime& value, const unsigned short* format) const
{
    long long ms = MilliSecondsFromDateTime(value, format);
    // Rounds down rather than toward zero: -1 ms gives -(1000 / 1000) = -1, and -1500 ms gives
    // -(2499 / 1000) = -2.
    long long s = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    if (s < INT32_MIN || s > INT32_MAX)
        DC_FAIL(iLogSource, "DataCnv::SecondsFromDateTime", DC_VALUE_OUT_OF_RANGE, "Seconds out of range", s);
    return static_cast<int32_t>(s);
}

// Splits the count into days, seconds and milliseconds, each rounded down, and returns a date-time
// in UTC. The converter's own zone plays no part.
PWFDateTime DataCnv::MilliSecondsToDateTime(long long milliseconds, const unsigned short*) const
{
    long long ms = milliseconds;
    // Rounding down keeps the remainders positive before 1970. For -1 ms secs is -1, milli 999,
    // days -1 and rest 86399, which is 1969-12-31 at 23:59:59.999.
    long long secs = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    int32_t milli = static_cast<int32_t>(ms - secs * 1000);
    long long days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    long long rest = secs - days * 86400;
    long long y;
    PWFDateTime v;
    civilFromDays(days, y, v.month, v.day);
    if (y < INT32_MIN || y > INT32_MAX)
        DC_FAIL(iLogSource, "DataCnv::MilliSecondsToDateTime", DC_VALUE_OUT_OF_RANGE, "Date out of range", milliseconds);
    v.year = static_cast<int32_t>(y);
    v.hour = static_cast<int32_t>(rest / 3600);
    v.minute = static_cast<int32_t>(rest / 60 % 60);
    v.second = static_cast<int32_t>(rest % 60);
    v.nanosecond = milli * 1000000;
    // Makes ISO output show three digits even when they are zero.
    v.fractionDigits = 3;
    v.zoneForm = PWFDateTime::ZONE_UTC_Z;
    v.zoneMinutes = 0;
    v.kind = PWFDateTime::DATETIME;
    return v;
}

PWFDateTime DataCnv::SecondsToDateTime(int32_t seconds, const unsigned short* format) const
{
    PWFDateTime v = MilliSecondsToDateTime(static_cast<long long>(seconds) * 1000, format);
    // Whole seconds need no fraction, so the ".000" that the fixed length of three would cause is
    // turned off.
    v.fractionDigits = UNSET;
    return v;
}

// ---------------------------------------------------------------------------
// Intervals: [-]PnYnMnDTnHnMn.nS

PWFInterval DataCnv::StrToInterval(const unsigned short* text, int32_t length) const
{
    const char* fn = "DataCnv::StrToInterval";
    int32_t n = unitLength(text, length);
    // Depends on DC_FAIL leaving the function: the checks below read on in the text after calling
    // this.
    auto bad = [&]() { DC_FAIL(iLogSource, fn, DC_INVALID_INTERVAL, "Invalid interval", wtext(text, n)); };
    PWFInterval v;
    int32_t i = 0;
    if (i < n && text[i] == '-') {
        v.sign = -1;
        ++i;
    }
    // The minus sign is accepted only in front of P and applies to the whole interval, so the
    // parts themselves have no signs.
    if (i >= n || text[i++] != 'P') bad();
    long long months = 0, days = 0, seconds = 0, nanos = 0;
    bool inTime = false, any = false, timeAny = false;
    const char* order = "YMDHMS";
    // Each designator must lie further along in order than the one before, which rules out repeats
    // as well as wrong order.
    int32_t last = -1;  // index in order of the last designator
    while (i < n) {
        if (text[i] == 'T') {
            if (inTime) bad();
            inTime = true;
            // Places the position just before the hours, so that only H, M and S can follow.
            last = 2;
            ++i;
            continue;
        }
        long long num = 0;
        int32_t digits = 0;
        while (i < n && text[i] >= '0' && text[i] <= '9') {
            // Further digits are skipped once num has reached 100000000000. It stays below 10^12,
            // so multiplying by 3600 cannot overflow, and it is still far too large to pass the
            // range check at the end.
            if (num < 100000000000LL) num = num * 10 + (text[i] - '0');
            ++i;
            ++digits;
        }
        long long frac = 0;
        int32_t fracDigits = 0;
        if (i < n && text[i] == '.') {
            ++i;
            while (i < n && text[i] >= '0' && text[i] <= '9') {
                if (fracDigits < 9) frac = frac * 10 + (text[i] - '0'), ++fracDigits;
                ++i;
            }
            if (!fracDigits) bad();
        }
        // Requires a digit before any decimal point and a designator after the number, so "PT.5S"
        // and "P5" are refused.
        if (!digits || i >= n) bad();
        unsigned short d = text[i++];
        int32_t slot = -1;
        // Searches only the half that applies, so M means months before T and minutes after it.
        for (int32_t k = inTime ? 3 : 0; k < (inTime ? 6 : 3); ++k)
            if (d == static_cast<unsigned char>(order[k])) slot = k;
        // An unknown letter leaves slot at -1, which is never above last, so this test refuses it
        // as well. A fraction is allowed on seconds only.
        if (slot <= last || (fracDigits && slot != 5)) bad();
        last = slot;
        any = true;
        timeAny = timeAny || inTime;
        switch (slot) {
        case 0: months += num * 12; break;
        case 1: months += num; break;
        case 2: days += num; break;
        case 3: seconds += num * 3600; break;
        case 4: seconds += num * 60; break;
        default:
            seconds += num;
            // Scales to nanoseconds: "1.5S" has frac 5 with one digit, and eight multiplications
            // give 500000000.
            for (int32_t k = fracDigits; k < 9; ++k) frac *= 10;
            nanos = frac;
        }
    }
    // Refuses "P" alone and a T with nothing behind it, as in "P1DT".
    if (!any || (inTime && !timeAny)) bad();
    // Years and months share one count, as do hours, minutes and seconds, so the limit applies to
    // the sums. "P178956970Y7M" is 2147483647 months and just fits; one month more is refused.
    if (months > INT32_MAX || days > INT32_MAX || seconds > INT32_MAX)
        DC_FAIL(iLogSource, fn, DC_INVALID_INTERVAL, "Interval too large", wtext(text, n));
    // For "-P1Y2M3DT4H5M6.5S" the result is sign -1, 14 months, 3 days, 14400 + 300 + 6 = 14706
    // seconds and 500000000 nanoseconds.
    v.months = static_cast<int32_t>(months);
    v.days = static_cast<int32_t>(days);
    v.seconds = static_cast<int32_t>(seconds);
    v.nanoseconds = static_cast<int32_t>(nanos);
    return v;
}

// Writes the interval with zero parts left out. Months become years and months, and seconds become
// hours, minutes and seconds, but nothing is carried into days: 90000 seconds are written as
// "PT25H".
PWFData DataCnv::StrFromInterval(const PWFInterval& v) const
{
    // The direction is held in sign alone, so a negative part is an error rather than a negative
    // interval.
    if (v.months < 0 || v.days < 0 || v.seconds < 0 || v.nanoseconds < 0 || v.nanoseconds > 999999999)
        DC_FAIL(iLogSource, "DataCnv::StrFromInterval", DC_INVALID_INTERVAL, "Invalid interval value", v.months, v.days,
                v.seconds);
    VornWstring s;
    bool zero = !v.months && !v.days && !v.seconds && !v.nanoseconds;
    // With each part zero only "P" would remain, which StrToInterval refuses. A zero interval is
    // written without a minus sign.
    if (zero) {
        put(s, "PT0S");
        return PWFData(s);
    }
    char buf[96];
    int k = std::snprintf(buf, sizeof buf, "%sP", v.sign < 0 ? "-" : "");
    if (v.months / 12) k += std::snprintf(buf + k, sizeof buf - k, "%dY", v.months / 12);
    if (v.months % 12) k += std::snprintf(buf + k, sizeof buf - k, "%dM", v.months % 12);
    if (v.days) k += std::snprintf(buf + k, sizeof buf - k, "%dD", v.days);
    if (v.seconds || v.nanoseconds) {
        k += std::snprintf(buf + k, sizeof buf - k, "T");
        if (v.seconds / 3600) k += std::snprintf(buf + k, sizeof buf - k, "%dH", v.seconds / 3600);
        if (v.seconds / 60 % 60) k += std::snprintf(buf + k, sizeof buf - k, "%dM", v.seconds / 60 % 60);
        // Nanoseconds alone also need the seconds digit, so half a second becomes "0.5S".
        if (v.seconds % 60 || v.nanoseconds) {
            k += std::snprintf(buf + k, sizeof buf - k, "%d", v.seconds % 60);
            if (v.nanoseconds) {
                char f[16];
                std::snprintf(f, sizeof f, "%09d", v.nanoseconds);
                // Cuts trailing zeros: 50000000 is printed as "050000000", shortened to "05" and
                // written as ".05". Nanoseconds are not zero here, so the loop meets another digit
                // before it runs out.
                int32_t digits = 9;
                while (f[digits - 1] == '0') --digits;
                f[digits] = 0;
                k += std::snprintf(buf + k, sizeof buf - k, ".%s", f);
            }
            k += std::snprintf(buf + k, sizeof buf - k, "S");
        }
    }
    put(s, buf);
    return PWFData(s);
}
