// Date patterns that the data converter reads and writes without the date
// library: fixed-width numeric fields (yyyy, yy, MM, dd, HH, hh, KK, kk, mm,
// ss, S to SSS), AM/PM and literal text. Most message sets date their fields
// with such patterns; the date library clones and re-resolves a number format
// for every field it reads, under a process-wide lock, which made dates the
// bulk of a parse and kept workers on different threads waiting on each other.
//
// The results are the date library's, as the converter drives it (strict
// pattern matching, lenient or strict calendar, the converter's time zone,
// two-digit years in the century window). Where getting there needs more
// than the plain case (a field that is not all ASCII digits of its width,
// white space before a field, a value the calendar would roll over or
// refuse, a date before the Gregorian reform, a local time that a time zone
// skips) these functions decline and the caller asks the date library, so
// every answer, failures included, stays the library's.
#ifndef DATACNVFIXEDDATE_H
#define DATACNVFIXEDDATE_H

#include <cstdint>

namespace datacnv {

inline bool isLeapYear(long long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

inline int32_t daysInMonth(long long y, int32_t m)
{
    static const int32_t dim[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeapYear(y) ? 29 : dim[m - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date.
inline long long daysFromCivil(long long y, int32_t m, int32_t d)
{
    y -= m <= 2;
    long long era = (y >= 0 ? y : y - 399) / 400;
    long long yoe = y - era * 400;
    long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// A wall-clock date-time as the calendar holds it. Fields a pattern does not
// name keep the calendar's defaults (1970-01-01 00:00:00.000).
struct WallFields {
    int32_t year = 1970;
    int32_t month = 1;
    int32_t day = 1;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    int32_t milli = 0;

    // Milliseconds since 1970-01-01T00:00 of these fields as local time.
    long long localMillis() const
    {
        return ((daysFromCivil(year, month, day) * 24 + hour) * 60 + minute) * 60000LL + second * 1000LL + milli;
    }
};

// The converter handles years from the Gregorian reform's first whole year
// on; earlier dates follow the Julian calendar in the date library. Years of
// more than four digits would widen a yyyy field.
constexpr int32_t kFixedFirstYear = 1583;
constexpr int32_t kFixedLastYear = 9999;

class FixedDatePattern {
public:
    // Units a written text takes at most.
    static constexpr int32_t kMaxSteps = 64;

    // Compiles a pattern; false when it is not one of the fixed patterns
    // (then the date library reads and writes it).
    bool compile(const unsigned short* pattern, int32_t length);

    // Reads text; false when the date library must decide (see above).
    bool read(int32_t centuryWindow, const unsigned short* text, int32_t length, WallFields& out) const;

    // Writes the fields into out (kMaxSteps units); the units written, or -1
    // when the date library must write them (a year outside 1583 to 9999).
    int32_t write(const WallFields& fields, unsigned short* out) const;

private:
    enum Kind : uint8_t {
        LITERAL, SPACE, YEAR, YEAR2, MONTH, DAY, HOUR_H, HOUR_h, HOUR_K, HOUR_k, MINUTE, SECOND, FRACTION, AMPM
    };
    // What a numeric field's digits become.
    enum Mode : uint8_t { PLAIN, WINDOW, MAX_IS_ZERO, TIMES_10, TIMES_100 };
    struct Step {
        Kind kind;
        uint8_t width;   // digits of a numeric field
        bool abuts;      // a numeric field followed directly by another one
        bool checkNext;  // a numeric field whose next unit must not be a digit
        uint8_t slot;    // a numeric field's value: year, month, day, hour, minute, second, millisecond
        Mode mode;
        uint16_t max;    // the largest value of a numeric field read here
        unsigned short unit;  // a literal's unit
    };
    Step iSteps[kMaxSteps];
    int32_t iCount = 0;
};

}  // namespace datacnv

#endif
