#pragma once

// Whether a date-time pattern writes a part of the date (a year, month or
// day letter outside its quoted text). A time of day has no date for such a
// pattern: the converter would write a day of its own (1970-01-01), so the
// writers refuse it there.
inline bool patternWritesDate(const unsigned short* f)
{
    if (!f) return false;
    bool quoted = false;
    for (size_t i = 0; f[i]; ++i) {
        if (f[i] == '\'') quoted = !quoted;
        else if (!quoted && (f[i] == 'y' || f[i] == 'M' || f[i] == 'd')) return true;
    }
    return false;
}
