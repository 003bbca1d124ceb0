#include "writerules.h"

#include "datacnv.h"
#include "hostmessages.h"
#include "hosttext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Which sets a rule holds for.
bool lumoSet(WriteFormat f) { return f <= WriteFormat::HL7_SPECIFIC; }
bool genericSet(WriteFormat f)
{
    return f == WriteFormat::EDIFACT_GENERIC || f == WriteFormat::X12_GENERIC || f == WriteFormat::HL7_GENERIC;
}
bool specificSet(WriteFormat f) { return lumoSet(f) && !genericSet(f); }
bool x12OrHl7Set(WriteFormat f)
{
    return f == WriteFormat::X12_GENERIC || f == WriteFormat::X12_SPECIFIC || f == WriteFormat::HL7_GENERIC ||
           f == WriteFormat::HL7_SPECIFIC;
}
bool hl7Set(WriteFormat f) { return f == WriteFormat::HL7_GENERIC || f == WriteFormat::HL7_SPECIFIC; }
bool quill(WriteFormat f) { return f == WriteFormat::QUILL; }
bool xml(WriteFormat f) { return f == WriteFormat::XML_DICTIONARY || f == WriteFormat::XML_SELF_DEFINED; }
bool xmlSelfDefined(WriteFormat f) { return f == WriteFormat::XML_SELF_DEFINED; }
bool xmlDictionary(WriteFormat f) { return f == WriteFormat::XML_DICTIONARY; }

std::string ascii(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s) out += c < 128 ? static_cast<char>(c) : '\x7F';
    return out;
}

bool numeric(ELogicalType t) { return t == LT_INTEGER || t == LT_DECIMAL || t == LT_FLOAT || t == LT_BOOLEAN; }

// The decimal digits of a number a value holds exactly as
// [-]digits[.digits] without leading or trailing zeros ("0" for zero);
// empty for a value that is no finite number.
std::string exactDecimal(const PWFData& v)
{
    if (v.isNull()) return std::string();
    std::string s;
    switch (v.getDataLogicalType()) {
    case LT_INTEGER:
        s = v.isUnsigned() ? std::to_string(v.getUInt64Value()) : std::to_string(v.getInt64Value());
        break;
    case LT_BOOLEAN: s = v.getBoolValue() ? "1" : "0"; break;
    case LT_DECIMAL: {
        const unsigned short* u = v.getStringValue();
        for (int32_t i = 0; u && i < v.getStringLength(); ++i) s += u[i] < 128 ? static_cast<char>(u[i]) : '?';
        break;
    }
    case LT_FLOAT: {
        const double d = v.getDoubleValue();
        if (!std::isfinite(d)) return std::string();
        // Every double is a finite decimal: 1074 places hold the smallest.
        char buf[1200];
        std::snprintf(buf, sizeof buf, "%.1074f", d);
        s = buf;
        break;
    }
    default: return std::string();
    }
    // Normalise: sign, digits without leading zeros, a fraction without
    // trailing zeros.
    bool negative = false;
    size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    std::string whole, fraction;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') whole += s[i++];
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') fraction += s[i++];
    }
    if (i != s.size() || (whole.empty() && fraction.empty())) return std::string();
    whole.erase(0, whole.find_first_not_of('0'));
    fraction.erase(fraction.find_last_not_of('0') + 1);
    if (whole.empty()) whole = "0";
    std::string out = whole;
    if (!fraction.empty()) out += "." + fraction;
    if (negative && out != "0") out = "-" + out;
    return out;
}

// Whether two values are one number, whatever their numeric types.
bool sameNumber(const PWFData& a, const PWFData& b)
{
    if (!numeric(a.getDataLogicalType()) || !numeric(b.getDataLogicalType())) return false;
    const std::string x = exactDecimal(a);
    return !x.empty() && x == exactDecimal(b);
}

// The numbers of a text, in order: "2024-03-15T11:55" gives 2024 3 15 11 55.
std::vector<long long> numbersIn(const std::string& s)
{
    std::vector<long long> out;
    for (size_t i = 0; i < s.size();) {
        if (s[i] < '0' || s[i] > '9') {
            ++i;
            continue;
        }
        long long n = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9' && n < 100000000000LL) n = n * 10 + (s[i++] - '0');
        out.push_back(n);
    }
    return out;
}

// The set fields of a date-time, in order from the year.
std::vector<long long> dateFields(const PWFDateTime& d)
{
    std::vector<long long> out;
    for (int32_t f : {d.year, d.month, d.day, d.hour, d.minute, d.second})
        if (f != PWFDateTime::UNSET) out.push_back(f);
    return out;
}

// The bytes of a binary value in hexadecimal, upper case.
std::string hexText(const PWFData& v)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string h;
    for (int32_t i = 0; i < v.getDataLength(); ++i) {
        h += hex[v.getBinaryValue()[i] >> 4];
        h += hex[v.getBinaryValue()[i] & 15];
    }
    return h;
}

// The bytes of a binary value in base 64.
std::string base64Text(const PWFData& v)
{
    static const char b64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string e;
    const unsigned char* b = v.getBinaryValue();
    const int32_t n = v.getDataLength();
    for (int32_t i = 0; i < n; i += 3) {
        const unsigned w = (unsigned(b[i]) << 16) | (i + 1 < n ? unsigned(b[i + 1]) << 8 : 0) |
                           (i + 2 < n ? unsigned(b[i + 2]) : 0);
        e += b64[(w >> 18) & 63];
        e += b64[(w >> 12) & 63];
        e += i + 1 < n ? b64[(w >> 6) & 63] : '=';
        e += i + 2 < n ? b64[w & 63] : '=';
    }
    return e;
}

// Whether a text spells a value in a form a writer gives it: a number as
// its digits, a boolean as 1, 0, true or false, a date-time by its fields in
// order, bytes in hexadecimal.
// A date-time's parts as a pattern of fixed widths writes them, without
// separators (the year in four digits, the rest in two); ends, if given,
// receives where each part ends. Empty for a part below 0.
std::string fixedWidthDigits(const PWFDateTime& d, std::vector<size_t>* ends)
{
    std::string digits;
    const int32_t parts[] = {d.year, d.month, d.day, d.hour, d.minute, d.second};
    for (size_t i = 0; i < 6; ++i) {
        if (parts[i] == PWFDateTime::UNSET) continue;
        if (parts[i] < 0) return std::string();
        char part[16];
        std::snprintf(part, sizeof part, i == 0 ? "%04d" : "%02d", static_cast<int>(parts[i]));
        digits += part;
        if (ends) ends->push_back(digits.size());
    }
    return digits;
}

// Whether text is a date-time as its field's format wrote it, the parts the
// format lacks not written: the fixed-width digits of its first parts, cut
// where a part ends (202403161000 for 2024-03-16T10:00:30 in yyyyMMddHHmm).
bool dateTimeWrittenInAFormat(const std::u16string& text, const PWFData& v)
{
    if (v.isNull() || v.getDataLogicalType() != LT_DATETIME) return false;
    const std::string s = ascii(text);
    std::vector<size_t> ends;
    const std::string digits = fixedWidthDigits(v.getDateTimeValue(), &ends);
    return std::find(ends.begin(), ends.end(), s.size()) != ends.end() && digits.compare(0, s.size(), s) == 0 &&
           s.find_first_not_of("0123456789") == std::string::npos;
}

// Whether a text a date-time format read leniently gives the date-time:
// its numbers are the date-time's parts, but for parts at their start (an
// hour, minute or second 0) before or after them, which a short text does
// not give (5 on a time field of format HHmm reads as 00:05, 0 as 00:00).
bool textReadAsDate(const std::u16string& text, const PWFData& v)
{
    if (v.isNull() || v.getDataLogicalType() != LT_DATETIME) return false;
    const PWFDateTime& d = v.getDateTimeValue();
    if (d.year != PWFDateTime::UNSET) return false;
    std::vector<long long> parts;
    for (int32_t f : {d.hour, d.minute, d.second})
        if (f != PWFDateTime::UNSET) parts.push_back(f);
    while (!parts.empty() && parts.front() == 0) parts.erase(parts.begin());
    while (!parts.empty() && parts.back() == 0) parts.pop_back();
    const std::string s = ascii(text);
    if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos) return false;
    // Midnight, every part 0, is read from zeros alone (`0` as 00:00).
    if (parts.empty()) return s.find_first_not_of('0') == std::string::npos;
    return numbersIn(s) == parts;
}

bool textSpells(const std::u16string& text, const PWFData& v)
{
    if (v.isNull()) return false;
    const std::string s = ascii(text);
    switch (v.getDataLogicalType()) {
    case LT_STRING: return false;
    case LT_INTEGER:
    case LT_DECIMAL: {
        const PWFData asDecimal(reinterpret_cast<const unsigned short*>(text.data()), static_cast<int32_t>(text.size()),
                                LT_DECIMAL);
        return sameNumber(asDecimal, v);
    }
    case LT_FLOAT: {
        if (s.empty()) return false;
        char* end = nullptr;
        const double d = std::strtod(s.c_str(), &end);
        return *end == 0 && (d == v.getDoubleValue() || (std::isnan(d) && std::isnan(v.getDoubleValue())));
    }
    case LT_BOOLEAN:
        return v.getBoolValue() ? (s == "1" || s == "true" || s == "T" || s == "Y")
                                : (s == "0" || s == "false" || s == "F" || s == "N");
    case LT_DATETIME: {
        const std::vector<long long> fields = dateFields(v.getDateTimeValue());
        const std::vector<long long> numbers = numbersIn(s);
        if (!fields.empty() && numbers.size() >= fields.size() &&
            std::equal(fields.begin(), fields.end(), numbers.begin()))
            return true;
        // Or as a pattern of fixed widths writes it, without separators:
        // 20240315 for 2024-03-15, the year in four digits, the rest in two.
        const std::string digits = fixedWidthDigits(v.getDateTimeValue(), nullptr);
        return !digits.empty() && s.size() >= digits.size() && s.compare(0, digits.size(), digits) == 0 &&
               s.find_first_not_of("0123456789") == std::string::npos;
    }
    case LT_INTERVAL: {
        // [-]P[nY][nM][nD][T[nH][nM][n[.n]S]], as ISO 8601 writes a duration.
        PWFInterval read;
        size_t i = 0;
        if (i < s.size() && s[i] == '-') read.sign = -1, ++i;
        if (i >= s.size() || s[i++] != 'P') return false;
        bool time = false;
        while (i < s.size()) {
            if (s[i] == 'T') {
                time = true;
                ++i;
                continue;
            }
            long long n = 0, fraction = 0, digits = 0;
            if (s[i] < '0' || s[i] > '9') return false;
            while (i < s.size() && s[i] >= '0' && s[i] <= '9' && n < 1000000000000LL) n = n * 10 + (s[i++] - '0');
            if (i < s.size() && s[i] == '.')
                for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
                    if (digits < 9) fraction = fraction * 10 + (s[i] - '0'), ++digits;
            for (; digits > 0 && digits < 9; ++digits) fraction *= 10;
            if (i >= s.size()) return false;
            const char unit = s[i++];
            if (!time && unit == 'Y') read.months += static_cast<int32_t>(n * 12);
            else if (!time && unit == 'M') read.months += static_cast<int32_t>(n);
            else if (!time && unit == 'D') read.days += static_cast<int32_t>(n);
            else if (time && unit == 'H') read.seconds += static_cast<int32_t>(n * 3600);
            else if (time && unit == 'M') read.seconds += static_cast<int32_t>(n * 60);
            else if (time && unit == 'S') read.seconds += static_cast<int32_t>(n), read.nanoseconds = static_cast<int32_t>(fraction);
            else return false;
        }
        return read == v.getIntervalValue();
    }
    case LT_BINARY: {
        std::string upper = s;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return upper == hexText(v) || s == base64Text(v);
    }
    default: return false;
    }
}

// A causes' chain holds a number of the data converter (0xC00017xx: a text
// that spells no number or date-time of its format).
bool converterRefused(const VornLog::ComplexItem& e)
{
    if ((e.messageNumber() & 0xFFFFFF00u) == 0xC0001700u) return true;
    for (int32_t i = 0; i < e.nestedItemCount(); ++i)
        if (converterRefused(*e.nestedItem(i))) return true;
    return false;
}

// Whether a cause of an exception is the data converter's refusal of the
// empty text (its last insert).
bool convertedEmptyText(const VornLog::ComplexItem& e)
{
    if ((e.messageNumber() & 0xFFFFFF00u) == 0xC0001700u) {
        const std::vector<std::string> texts = e.insertTexts();
        return !texts.empty() && texts.back().empty();
    }
    for (int32_t i = 0; i < e.nestedItemCount(); ++i)
        if (convertedEmptyText(*e.nestedItem(i))) return true;
    return false;
}

// Whether an exception or one of its causes has the number.
bool holdsNumber(const VornLog::ComplexItem& e, uint32_t number)
{
    if (e.messageNumber() == number) return true;
    for (int32_t i = 0; i < e.nestedItemCount(); ++i)
        if (holdsNumber(*e.nestedItem(i), number)) return true;
    return false;
}

// A node's text where the tree keeps it, a data stream's the text its bytes
// spell (writtenText); empty for a value without one.
std::u16string textOf(const FITreeIterator& node)
{
    const PWFData& v = node.getData();
    if (node.isBitStream() && v.getDataLogicalType() == LT_BINARY && !v.isNull())
        return utf8Text(v.getBinaryValue(), static_cast<size_t>(v.getDataLength()));
    const unsigned short* u = v.getStringValue();
    return u ? std::u16string(reinterpret_cast<const char16_t*>(u), static_cast<size_t>(v.getStringLength()))
             : std::u16string();
}

bool isLineBreak(char16_t c) { return c == u'\r' || c == u'\n'; }

// Whether the markup characters in force after each service string of the
// tree are distinct, and none but the segment terminator a line break: the
// X12 element and component separators, terminator and the fixed repetition
// separator "^"; the EDIFACT component and element separators, release
// character, terminator and the fixed repetition separator "*"; the HL7
// field, component, repetition and subcomponent separators (the segments end
// with line breaks). Where two coincide, which markup a character is depends
// on which wins, so no write can be held to give the file back; nor where a
// segment's tag begins with UNA (below), nor where a markup character is a
// letter of a service segment's tag: the element separator "S" writes the
// tag "I" and the value "A" as "ISA", the release character "N" writes the
// tag "UA" as "UNA", and either reads back as the service segment.
bool markupIsDistinct(const MessageTree& tree)
{
    FITreeIterator node = tree.getRootIterator();
    if (node.isNull() || !node.moveToFirstChild()) return true;
    // The HL7 separators MSH-2 sets, kept when it leaves one out, or is
    // itself left out or empty.
    char16_t component = u'^', repetition = u'~', subcomponent = u'&';
    do {
        // The first three units of the name, and the first two values of the
        // segments that set markup (nothing else is looked at).
        const unsigned short* n = node.getTagName();
        char16_t units[3] = {};
        for (int i = 0; n && i < 3 && n[i]; ++i) units[i] = char16_t(n[i]);
        const std::u16string_view name(units, 3);
        if (name != u"ISA" && name != u"UNA" && name != u"MSH" && name != u"FHS" && name != u"BHS" && name != u"Seg")
            continue;
        FITreeIterator part = node;
        std::u16string values[2];
        size_t count = 0;
        if (part.moveToFirstChild()) {
            do values[count++] = textOf(part);
            while (count < 2 && part.moveToNextSibling());
        }
        std::u16string markup;
        char16_t terminator = 0;
        if (name == u"ISA" && count >= 1 && values[0].size() >= 103) {
            markup = {values[0][0], values[0][101], u'^'};
            terminator = values[0][102];
        } else if (name == u"UNA" && count >= 1 && values[0].size() >= 6) {
            markup = {values[0][0], values[0][1], values[0][3], u'*'};
            terminator = values[0][5];
        } else if ((name == u"MSH" || name == u"FHS" || name == u"BHS") && count >= 1 && values[0].size() == 1) {
            if (count >= 2 && values[1].size() >= 2) {
                component = values[1][0];
                repetition = values[1][1];
                if (values[1].size() >= 4) subcomponent = values[1][3];
            }
            markup = {values[0][0], component, repetition, subcomponent};
            terminator = u'\r';
        } else if (name == u"Seg" && count >= 1 && values[0].substr(0, 3) == u"UNA") {
            // A segment whose tag reads UNA only through release characters
            // ("U?NA"): the writer releases separators, not letters, so it is
            // written as a UNA and read back as one.
            return false;
        } else {
            continue;
        }
        const std::u16string_view serviceTags = name == u"ISA" ? u"ISA" : name == u"UNA" ? u"UNA" : u"MSHFSBS";
        // The terminator too: a segment "UN" ended by "A" is written UNA.
        if (serviceTags.find(terminator) != std::u16string_view::npos) return false;
        for (size_t i = 0; i < markup.size(); ++i) {
            if (isLineBreak(markup[i]) || markup[i] == terminator) return false;
            if (serviceTags.find(markup[i]) != std::u16string_view::npos) return false;
            for (size_t j = i + 1; j < markup.size(); ++j)
                if (markup[i] == markup[j]) return false;
        }
    } while (node.moveToNextSibling());
    return true;
}


// A date-time's fields, in order from the year.
const int32_t* partsOf(const PWFDateTime& d, int32_t (&out)[7])
{
    const int32_t parts[] = {d.year, d.month, d.day, d.hour, d.minute, d.second, d.nanosecond};
    std::copy(parts, parts + 7, out);
    return out;
}

// Whether a date-time reads back with the parts its field's format holds:
// each part read equal to the given one, up to a part the format lacks,
// from which on every part reads as its start (month and day 1, the rest 0)
// or not at all; a part the given value lacks reads as its start too.
bool datePartsRead(const TreeNode& given, const TreeNode& read)
{
    if (given.type() != LT_DATETIME || read.type() != LT_DATETIME || given.isNull() || read.isNull()) return false;
    int32_t g[7], r[7];
    partsOf(given.value()->getDateTimeValue(), g);
    partsOf(read.value()->getDateTimeValue(), r);
    auto start = [](int i) { return i == 1 || i == 2 ? 1 : 0; };
    bool cut = false, any = false;
    for (int i = 0; i < 7; ++i) {
        if (r[i] == PWFDateTime::UNSET) continue;
        const int32_t want = g[i] == PWFDateTime::UNSET ? start(i) : g[i];
        if (!cut && r[i] == want) {
            any = any || g[i] != PWFDateTime::UNSET;
            continue;
        }
        // From the first part the format lacks on, parts read as their start.
        if (r[i] != start(i)) return false;
        cut = true;
    }
    return any;
}

bool emptyText(const TreeNode& v)
{
    return v.hasValue() && !v.isNull() && (v.type() == LT_STRING || v.type() == LT_DECIMAL) &&
           v.value()->getStringLength() == 0;
}

// An empty text or no bytes: what a writer puts as an empty position.
bool emptyValue(const TreeNode& v)
{
    return emptyText(v) || (v.hasValue() && !v.isNull() && v.type() == LT_BINARY && v.value()->getDataLength() == 0);
}

// A node whose subtree holds no value that writes anything: no value, an
// empty text, no bytes or a null (an empty position in EDI).
bool emptySubtree(const TreeNode& n)
{
    if (n.hasValue() && !n.isNull() && !emptyValue(n)) return false;
    for (const TreeNode& child : n.children())
        if (!emptySubtree(child)) return false;
    return true;
}

// Whether an edit touched the node or a node below it (a value set or
// cleared, a child added or removed, a repeat index set: an empty position
// the parse kept at a segment's end, given the index of the one before it,
// writes no separator of its own and is the host's empty value then).
bool editedBelow(const TreeNode& n)
{
    if (n.valueEdited() || n.touched(TOUCH_CHILDREN | TOUCH_REPEAT)) return true;
    for (const TreeNode& child : n.children())
        if (editedBelow(child)) return true;
    return false;
}

// A text of white space only (space, tab, line feed, carriage return), or
// none; no bytes, which are written as the empty text.
// The kinds of nodes the dictionary does not define, which the XML writer
// writes alike: without a name, as a text of their element.
bool undefinedKind(int32_t kind) { return kind == 0 || kind == 2 || kind == 5 || kind == 8; }

bool whiteSpace(const TreeNode& v)
{
    if (v.hasValue() && !v.isNull() && v.type() == LT_BINARY) return v.value()->getDataLength() == 0;
    if (!v.hasValue() || v.isNull() || v.type() != LT_STRING) return false;
    for (char16_t ch : v.text())
        if (ch != u' ' && ch != u'\t' && ch != u'\r' && ch != u'\n') return false;
    return true;
}

// Whether the node's value or definition may have changed by an edit, or a
// node above it was renamed, changed kind or is new: a value converted by
// the definition the parse reads the node by.
bool edited(const TreeNode& g) { return g.valueEdited() || g.definitionEdited(); }

// The shortest digits that read back as the double, without an exponent
// (`0.1` for 0.1, `0.00001` for 1e-5).
std::string shortestDigits(double d)
{
    char buf[64];
    int p = 1;
    for (; p < 17; ++p) {
        std::snprintf(buf, sizeof buf, "%.*e", p - 1, d);
        if (std::strtod(buf, nullptr) == d) break;
    }
    std::snprintf(buf, sizeof buf, "%.*e", p - 1, d);
    // d.ddd e[+-]x: the digits and where the point goes.
    std::string s = buf, digits;
    const bool negative = s[0] == '-';
    size_t i = negative ? 1 : 0;
    for (; i < s.size() && s[i] != 'e'; ++i)
        if (s[i] != '.') digits += s[i];
    const long exponent = std::strtol(s.c_str() + i + 1, nullptr, 10);
    const long point = exponent + 1;  // digits before the point
    std::string out;
    if (point <= 0) out = "0." + std::string(static_cast<size_t>(-point), '0') + digits;
    else if (static_cast<size_t>(point) >= digits.size()) out = digits + std::string(static_cast<size_t>(point) - digits.size(), '0');
    else out = digits.substr(0, static_cast<size_t>(point)) + "." + digits.substr(static_cast<size_t>(point));
    return negative ? "-" + out : out;
}

// Whether a text reads as the number a float is written as in its shortest
// digits, or as the float itself.
bool shortestSpells(const std::u16string& text, const PWFData& v)
{
    if (v.isNull() || v.getDataLogicalType() != LT_FLOAT || !std::isfinite(v.getDoubleValue())) return false;
    const std::string digits = shortestDigits(v.getDoubleValue());
    const std::u16string shortest(digits.begin(), digits.end());
    const PWFData a(reinterpret_cast<const unsigned short*>(text.data()), static_cast<int32_t>(text.size()), LT_DECIMAL);
    const PWFData b(reinterpret_cast<const unsigned short*>(shortest.data()), static_cast<int32_t>(shortest.size()),
                    LT_DECIMAL);
    return sameNumber(a, b);
}




// ---------------------------------------------------------------------
// Lumo: the markup in force and a segment as the tokens it is written as.

// The markup a Lumo writer writes a segment with: separators by level (the
// segment's elements or fields, repetitions, components, subcomponents),
// the release character (0 where the set has none) and the terminator.
struct LumoMarkup {
    char16_t element = u'+', repetition = u'*', component = u':', subcomponent = 0, release = u'?',
             terminator = u'\'';
    bool hl7 = false;
    // The characters a written text splits at when read.
    bool splits(char16_t ch) const
    {
        // A NUL the service string sets is markup like any other character;
        // only the subcomponent separator is none where it is 0.
        if (hl7 && (ch == u'\r' || ch == u'\n')) return true;
        return ch == element || ch == repetition || ch == component || (subcomponent && ch == subcomponent) ||
               ch == terminator;
    }
    std::u16string all() const
    {
        std::u16string s{element, repetition, component, terminator};
        if (subcomponent) s += subcomponent;
        return s;
    }
};

LumoMarkup defaultMarkup(WriteFormat f)
{
    LumoMarkup m;
    if (f == WriteFormat::X12_GENERIC || f == WriteFormat::X12_SPECIFIC) {
        // Before any ISA the terminator is the service characters' default.
        m.element = u'*', m.repetition = u'^', m.component = u':', m.release = 0, m.terminator = u'!';
    } else if (f == WriteFormat::HL7_GENERIC || f == WriteFormat::HL7_SPECIFIC) {
        m.element = u'|', m.repetition = u'~', m.component = u'^', m.subcomponent = u'&', m.release = 0,
        m.terminator = u'\r', m.hl7 = true;
    }
    return m;
}

bool serviceTag(const std::u16string& name)
{
    return name == u"UNA" || name == u"ISA" || name == u"MSH" || name == u"BHS" || name == u"FHS";
}

std::u16string bytesText(const TreeNode& n);

// The name a child of the root is written as a service segment by: its
// member's, as the parse names it (a modelled node is written by its
// member, whatever its name), else its own.
std::u16string serviceName(const WriteContext& c, const TreeNode& segment)
{
    std::u16string name;
    if (segment.defined() && c.parsedName(segment, name)) return name;
    return segment.name16();
}

// The values of a service segment's first children, as their written text;
// raw bytes in place of its content, as the one value they are.
std::vector<std::u16string> serviceValues(const TreeNode& segment)
{
    std::vector<std::u16string> values;
    const PWFData* own = segment.value();
    if (own && !own->isNull() && own->getDataLogicalType() == LT_BINARY) {
        values.push_back(bytesText(segment));
        return values;
    }
    for (const TreeNode& part : segment.children()) values.push_back(part.writtenText());
    return values;
}

// Updates markup by a service segment of the tree (written as UNA, ISA,
// MSH, BHS or FHS); false when the node is none or sets none.
bool applyService(const WriteContext& c, const TreeNode& segment, LumoMarkup& m)
{
    const std::u16string name = serviceName(c, segment);
    if (!serviceTag(name)) return false;
    const std::vector<std::u16string> v = serviceValues(segment);
    if (name == u"UNA" && !v.empty() && v[0].size() >= 6) {
        m.component = v[0][0], m.element = v[0][1], m.release = v[0][3], m.terminator = v[0][5];
        return true;
    }
    if (name == u"ISA" && !v.empty() && v[0].size() >= 103) {
        m.element = v[0][0], m.component = v[0][101], m.terminator = v[0][102];
        return true;
    }
    if (name == u"MSH" || name == u"BHS" || name == u"FHS") {
        if (!v.empty() && v[0].size() == 1) m.element = v[0][0];
        if (v.size() >= 2 && v[1].size() >= 2) {
            m.component = v[1][0], m.repetition = v[1][1];
            if (v[1].size() >= 4) m.subcomponent = v[1][3];
        }
        return true;
    }
    return false;
}

// The markup in force where a child of the root stands: the default, as
// the service segments before it (and it, when it is one) set it.
LumoMarkup markupAt(const WriteContext& c, const TreeNode& segment)
{
    LumoMarkup m = defaultMarkup(c.format);
    const TreeNode root = segment.parent();
    if (!root.valid()) return m;
    for (const TreeNode& s : root.children()) {
        if (s.id == segment.id) break;
        applyService(c, s, m);
    }
    return m;
}

// The markup a child of the root is written with: that in force where it
// stands, or the one it sets itself.
LumoMarkup markupOf(const WriteContext& c, const TreeNode& segment)
{
    LumoMarkup m = markupAt(c, segment);
    applyService(c, segment, m);
    return m;
}

// Whether the markup a service segment sets is distinct, none but the
// terminator a line break, and none a letter or a digit;
// true for a node that is no service segment.
bool serviceMarkupDistinct(const WriteContext& c, const TreeNode& segment, bool lettersCount)
{
    LumoMarkup m = markupAt(c, segment);
    if (!applyService(c, segment, m)) return true;
    // An HL7 header's encoding characters are read up to its field
    // separator: one that holds it (the escape character too) reads short.
    const std::u16string tag = serviceName(c, segment);
    if (tag == u"MSH" || tag == u"BHS" || tag == u"FHS") {
        const std::vector<std::u16string> v = serviceValues(segment);
        if (v.size() >= 2 && v[0].size() == 1 && v[1].find(v[0][0]) != std::u16string::npos) return false;
    }
    std::u16string markup = m.all();
    if (c.format == WriteFormat::EDIFACT_GENERIC || c.format == WriteFormat::EDIFACT_SPECIFIC) markup += m.release;
    // A letter or digit as markup splits what is written as it stands: a
    // tag, and the digits of a number or a date.
    auto alnum = [](char16_t ch) {
        return (ch >= u'0' && ch <= u'9') || (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z');
    };
    if (lettersCount && alnum(m.terminator)) return false;
    for (size_t i = 0; i < markup.size(); ++i) {
        const char16_t ch = markup[i];
        if ((ch == u'\r' || ch == u'\n') && ch != m.terminator) return false;
        if (lettersCount && alnum(ch)) return false;
        for (size_t j = i + 1; j < markup.size(); ++j)
            if (markup[j] == ch) return false;
    }
    return true;
}

// A token of a written segment: a text between markup, a typed value
// written whole, or a separator.
struct Token {
    enum Kind { TEXT, VALUE, SEPARATOR } kind;
    std::u16string text;           // TEXT; the separator for SEPARATOR
    const PWFData* value = nullptr;  // VALUE
    // A TEXT of a specific set's segment, whose separators are no tokens:
    // the markup between it and the piece of the same value before it.
    std::u16string after{};
};

void addText(std::vector<Token>& out, const std::u16string& text)
{
    if (!out.empty() && out.back().kind == Token::TEXT) out.back().text += text;
    else out.push_back(Token{Token::TEXT, text});
}

void addSeparator(std::vector<Token>& out, char16_t ch, const LumoMarkup& m)
{
    // Line breaks end an HL7 segment as its terminator does, and lines in a
    // row are layout: one terminator (an empty text between them, as a
    // value's CR LF leaves, is none). Elsewhere a terminator after a
    // terminator ends a segment that is only its terminator, which the
    // generic sets keep as an empty segment: both are tokens.
    if (m.hl7 && (ch == u'\r' || ch == u'\n')) ch = m.terminator;
    if (m.hl7 && ch == m.terminator) {
        size_t k = out.size();
        while (k > 0 && out[k - 1].kind == Token::TEXT && out[k - 1].text.empty()) --k;
        if (k > 0 && out[k - 1].kind == Token::SEPARATOR && out[k - 1].text[0] == ch) return;
    }
    out.push_back(Token{Token::SEPARATOR, std::u16string(1, ch)});
}

// A text as written: where the set has no release character, split at the
// markup it holds; with raw set, as bytes written as they stand, where a
// release character keeps the character after it.
void addWritten(std::vector<Token>& out, const std::u16string& text, const LumoMarkup& m, bool raw,
                bool segmentStart = false)
{
    std::u16string piece;
    // Raw bytes of a segment begin with its tag, which the parse reads up
    // to the element separator: where a release character exists, the
    // other markup in it is the tag's, as in a tag the parse gives.
    bool inTag = segmentStart;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t ch = text[i];
        if (raw && m.release && ch == m.release && i + 1 < text.size()) {
            piece += text[++i];
            continue;
        }
        const bool tagText = inTag && m.release && ch != m.element && ch != m.terminator;
        if ((raw || !m.release) && m.splits(ch) && !tagText) {
            if (ch == m.element) inTag = false;
            if (ch == m.terminator) inTag = segmentStart;
            // A terminator LF takes the CR before it: the parse meets CR LF
            // as the line break it ends the segment with.
            if (ch == u'\n' && ch == m.terminator && !piece.empty() && piece.back() == u'\r') piece.pop_back();
            addText(out, piece);
            piece.clear();
            addSeparator(out, ch, m);
            // Line breaks after a terminator that is none, and blanks and
            // tabs before them, are layout before the next tag.
            if (ch == m.terminator && !isLineBreak(ch)) {
                size_t k = i + 1;
                while (k < text.size() && (text[k] == u' ' || text[k] == u'\t')) ++k;
                if (k < text.size() && isLineBreak(text[k])) {
                    while (k < text.size() && isLineBreak(text[k])) ++k;
                    i = k - 1;
                }
            }
            continue;
        }
        piece += ch;
    }
    addText(out, piece);
}

// The text a binary value's bytes spell in UTF-8.
std::u16string bytesText(const TreeNode& n)
{
    const PWFData* v = n.value();
    if (!v || v->isNull() || v->getDataLogicalType() != LT_BINARY) return std::u16string();
    return utf8Text(v->getBinaryValue(), static_cast<size_t>(v->getDataLength()));
}

bool isRootChild(const TreeNode& n);

// Raw bytes in place of a structure's content: a data stream, or the block
// of a node of kind 4, on a node of a structure's type.
bool rawBytes(const WriteContext& c, const TreeNode& n)
{
    const PWFData* v = n.value();
    if (!v || v->getDataLogicalType() != LT_BINARY || v->isNull() || !(n.fields().bitStream || n.kind() == 4))
        return false;
    if (c.structure(n)) return true;
    // A node of no type whose member the parse read as a structure.
    int32_t kind = 0;
    return n.typeIndex() < 0 && c.parsedKind(n, kind) && (kind == 3 || kind == 5 || kind == 6);
}

// A node's value as written: a host's text (or a data stream's bytes) split
// at the markup it holds where no release character goes before it, raw
// bytes on a structure as they stand, any other value whole.
void addValue(std::vector<Token>& out, const WriteContext& c, const TreeNode& n, const LumoMarkup& m)
{
    const PWFData* v = n.value();
    if (!v) return;
    const bool raw = rawBytes(c, n);
    if (raw || n.type() == LT_STRING || n.dataStream()) {
        addWritten(out, raw ? bytesText(n) : n.writtenText(), m, raw, raw && isRootChild(n));
        return;
    }
    if (v->isNull()) return;  // an empty position
    out.push_back(Token{Token::VALUE, std::u16string(), v});
}

// The separator before a child of a generic segment, by the level its
// member (as the parse names it) stands for; false for a child of no level
// (the tag, a service segment's values).
bool levelSeparator(const WriteContext& c, const TreeNode& child, const LumoMarkup& m, char16_t& sep)
{
    std::u16string name;
    if (!c.parsedName(child, name)) name = child.name16();
    // A NUL the service string sets is a separator as any other; only a
    // subcomponent separator of 0 is none.
    if (name == u"Element" || name == u"Field") sep = m.element;
    else if (name == u"Repetition") sep = m.repetition;
    else if (name == u"Component") sep = m.component;
    else if (name == u"Subcomponent" && m.subcomponent) sep = m.subcomponent;
    else return false;
    return true;
}

// A node of a generic segment as written: its value, or its children each
// after the separators of the positions before it (its repeat index).
void addGeneric(std::vector<Token>& out, const WriteContext& c, const TreeNode& n, const LumoMarkup& m, bool segment)
{
    if (n.hasValue()) {
        addValue(out, c, n, m);
        return;
    }
    int32_t last = -1;
    bool first = true;
    for (const TreeNode& child : n.children()) {
        char16_t sep = 0;
        if (!levelSeparator(c, child, m, sep)) {  // the tag, a service segment's values
            const std::u16string name = serviceName(c, child);
            if (name == u"FieldSeparator") addSeparator(out, m.element, m);
            else if (name == u"EncodingCharacters") addText(out, child.writtenText());
            else addValue(out, c, child, m);
            continue;
        }
        // A repeat index not above the last one written goes to the next
        // position.
        const int32_t at = std::max(child.repeat(), last + 1);
        const int32_t count = at - last - (!segment && first ? 1 : 0);
        for (int32_t k = 0; k < count; ++k) addSeparator(out, sep, m);
        addGeneric(out, c, child, m, false);
        last = at;
        first = false;
    }
}

// A specific set's segment as the tokens a reader can tell: its tag and
// its values in order, texts split at markup, with no empty text and no
// separator (the positions of empty fields are not in the tree).
void addSpecific(std::vector<Token>& out, const WriteContext& c, const TreeNode& n, const LumoMarkup& m)
{
    auto add = [&](const std::u16string& text) {
        std::vector<Token> parts;
        addWritten(parts, text, m, false);
        std::u16string markup;
        bool first = true;
        for (Token& t : parts) {
            if (t.kind != Token::TEXT) {
                markup += t.text;
                continue;
            }
            // Blanks before a tag are layout to the specific sets.
            size_t from = t.text.find_first_not_of(u' ');
            if (from == std::u16string::npos) {
                markup += t.text;
                continue;
            }
            Token piece{Token::TEXT, t.text.substr(from)};
            if (!first) piece.after = markup + t.text.substr(0, from);
            out.push_back(std::move(piece));
            markup.clear();
            first = false;
        }
    };
    // A segment's tag: a modelled one's, whatever the host named its node.
    if (n.parent().valid() && !n.parent().parent().valid()) add(serviceName(c, n));
    if (n.hasValue()) {
        const PWFData* v = n.value();
        // An HL7 header's first fields, by their member: written as the
        // markup they set.
        const std::u16string field = serviceName(c, n);
        if (field == u"FieldSeparator" || field == u"EncodingCharacters") return;
        if (rawBytes(c, n) || (v->getDataLogicalType() == LT_BINARY && n.kind() == 4 && !v->isNull()))
            add(bytesText(n));
        else if (n.type() == LT_STRING || n.dataStream())
            add(n.writtenText());
        else if (!v->isNull())
            out.push_back(Token{Token::VALUE, std::u16string(), v});
    }
    for (const TreeNode& child : n.children()) addSpecific(out, c, child, m);
}

bool genericSet(WriteFormat f);

// The tokens a run of a root's children is written as, one segment after
// the other, each ended by the terminator.
std::vector<Token> segmentTokens(const WriteContext& c, const std::vector<TreeNode>& segments, const LumoMarkup& m)
{
    std::vector<Token> out;
    for (const TreeNode& s : segments) {
        if (genericSet(c.format)) addGeneric(out, c, s, m, true);
        else addSpecific(out, c, s, m);
        if (genericSet(c.format)) addSeparator(out, m.terminator, m);
    }
    // Empty texts tell nothing: an empty position is its separators.
    std::vector<Token> kept;
    for (Token& t : out)
        if (!(t.kind == Token::TEXT && t.text.empty())) kept.push_back(std::move(t));
    return kept;
}

bool textSpells(const std::u16string& text, const PWFData& v);
bool sameNumber(const PWFData& a, const PWFData& b);

bool sameToken(const Token& g, const Token& r)
{
    if (g.kind == Token::SEPARATOR || r.kind == Token::SEPARATOR) return g.kind == r.kind && g.text == r.text;
    if (g.kind == Token::TEXT && r.kind == Token::TEXT) return g.text == r.text;
    if (g.kind == Token::TEXT) return textSpells(g.text, *r.value);
    // A given date-time went out in its own field's format, which a split
    // may move into a text field that reads it as it stands.
    if (r.kind == Token::TEXT) return textSpells(r.text, *g.value) || dateTimeWrittenInAFormat(r.text, *g.value);
    if (*g.value == *r.value || sameNumber(*g.value, *r.value)) return true;
    // A date-time's digits that a split moves into an integer field read
    // as that number (a time 08:00 written 0800 reads as 800).
    if (g.value->getDataLogicalType() == LT_DATETIME && r.value->getDataLogicalType() == LT_INTEGER &&
        !r.value->isNull()) {
        std::string digits = exactDecimal(*r.value);
        if (digits.empty() || digits[0] == '-') return false;
        for (int pad = 0; pad < 4; ++pad, digits.insert(digits.begin(), '0'))
            if (dateTimeWrittenInAFormat(std::u16string(digits.begin(), digits.end()), *g.value)) return true;
    }
    return false;
}

// Whether got is want's tokens (with prefix set, the start of them): a
// value that is not a text is written whole where markup that it holds is
// not in force (a date-time's `:` on an element of no components), and
// reads back as the one text the tokens around that markup join into. The
// first piece of that text alone may spell the value too (`12` of the
// time `12:00:00`, as its hour): both are tried, the joined text first.
class TokenMatch {
public:
    TokenMatch(const std::vector<Token>& want, const std::vector<Token>& got, bool prefix)
        : want(want), got(got), prefix(prefix), failed((want.size() + 1) * (got.size() + 1), 0)
    {
    }
    bool from(size_t k, size_t l)
    {
        const size_t start = k * (got.size() + 1) + l;
        if (failed[start]) return false;
        for (;; ++k, ++l) {
            if (l == got.size()) return prefix || k == want.size();
            if (k == want.size()) break;
            if (joined(k, l)) return true;
            if (!sameToken(want[k], got[l])) break;
        }
        // Each pair of places is tried once: the choices at the values
        // before it lead there again.
        failed[start] = 1;
        return false;
    }

private:
    // Whether want[k] against got[l], a value against a text, is the value
    // written whole over markup it holds that is not in force there: the
    // text side's pieces of one value, joined over that markup, spell the
    // value, and the rest matches after them.
    bool joined(size_t k, size_t l)
    {
        const bool wantValue = want[k].kind == Token::VALUE && got[l].kind == Token::TEXT;
        const bool gotValue = got[l].kind == Token::VALUE && want[k].kind == Token::TEXT;
        if (!wantValue && !gotValue) return false;
        const std::vector<Token>& text = wantValue ? got : want;
        size_t t = wantValue ? l : k;
        std::u16string whole = text[t].text;
        // Only the pieces of one value of a specific set's segment: where
        // separators are tokens (the generic sets), markup that splits a
        // value stands between two nodes.
        for (++t; t < text.size() && text[t].kind == Token::TEXT && !text[t].after.empty(); ++t) {
            whole += text[t].after + text[t].text;
            const Token piece{Token::TEXT, whole};
            const bool same = wantValue ? sameToken(want[k], piece) : sameToken(piece, got[l]);
            if (same && (wantValue ? from(k + 1, t + 1) : from(t + 1, l + 1))) return true;
        }
        return false;
    }

    const std::vector<Token>& want;
    const std::vector<Token>& got;
    const bool prefix;
    std::vector<char> failed;
};

bool tokensMatch(const std::vector<Token>& want, const std::vector<Token>& got, bool prefix)
{
    return TokenMatch(want, got, prefix).from(0, 0);
}

// The lengths of the runs of read segments from reads[from] that are
// written as the given segment is: the same tokens, separators included.
// With partial set, reads end where a failed parse stopped: a run that
// reaches their end may be the start of the given segment's tokens, its
// last segment not ended.
std::vector<size_t> segmentRuns(const WriteContext& c, const TreeNode& given, const std::vector<TreeNode>& reads,
                                size_t from, bool partial)
{
    std::vector<size_t> out;
    const LumoMarkup m = markupOf(c, given);
    const std::vector<Token> want = segmentTokens(c, {given}, m);
    std::vector<TreeNode> run;
    for (size_t j = from; j < reads.size() && j - from < 64; ++j) {
        run.push_back(reads[j]);
        std::vector<Token> got = segmentTokens(c, run, m);
        if (partial && j + 1 == reads.size()) {
            if (genericSet(c.format) && !got.empty() && got.back().kind == Token::SEPARATOR &&
                got.back().text[0] == m.terminator)
                got.pop_back();
            if (tokensMatch(want, got, true)) out.push_back(run.size());
            break;
        }
        if (got.size() > 2 * want.size() + 64) break;
        if (tokensMatch(want, got, false)) out.push_back(run.size());
    }
    return out;
}

// Whether the node or one below it passes test.
bool anyBelow(const TreeNode& n, const std::function<bool(const TreeNode&)>& test)
{
    if (test(n)) return true;
    for (const TreeNode& child : n.children())
        if (anyBelow(child, test)) return true;
    return false;
}

// Whether an edit set the markup in force at a child of the root: changed a
// service segment before it (or it), or added one.
bool markupEditedBefore(const WriteContext& c, const TreeNode& segment)
{
    // A service segment added, copied, duplicated or removed; one of its
    // values set, or removed (an HL7 header without its encoding characters
    // leaves those in force before it).
    if (segment.parent().touched(TOUCH_CHILDREN)) return true;
    for (const TreeNode& s : segment.parent().children()) {
        if (serviceTag(serviceName(c, s)) && anyBelow(s, [](const TreeNode& n) {
                return n.valueEdited() || n.touched(TOUCH_RENAMED | TOUCH_KIND | TOUCH_CHILDREN);
            }))
            return true;
        if (s.id == segment.id) break;
    }
    return false;
}

// Whether a child of the root holds a value an edit set whose text holds
// markup in force that no release character goes before.
bool holdsHostMarkup(const WriteContext& c, const TreeNode& segment, bool lineBreaks)
{
    if (!segment.parent().valid() || segment.parent().parent().valid()) return false;
    const LumoMarkup m = markupOf(c, segment);
    // UNA and ISA are their service strings; an HL7 header's fields after
    // its encoding characters are fields as any other segment's.
    const std::u16string tag = serviceName(c, segment);
    if (tag == u"UNA" || tag == u"ISA") return false;
    // Where an edit set the markup, every value that holds it is one whose
    // markup is written as it stands.
    const bool markupEdited = markupEditedBefore(c, segment);
    const auto holds = [&](const std::u16string& text) {
        for (char16_t ch : text) {
            // An HL7 line break is the other rule's; an X12 terminator that
            // is a line break is markup as any other.
            const bool lineBreak = m.hl7 && (ch == u'\r' || ch == u'\n');
            if (lineBreaks ? lineBreak : (m.splits(ch) && !lineBreak)) return true;
        }
        return false;
    };
    // A segment the set does not model is written under its name as its
    // tag.
    if (!segment.defined() && segment.named() && (markupEdited || segment.touched(TOUCH_RENAMED)) &&
        holds(segment.name16()))
        return true;
    return anyBelow(segment, [&](const TreeNode& n) {
        if (!n.valueEdited() && !markupEdited) return false;
        const std::u16string name = serviceName(c, n);
        if (serviceTag(tag) && (name == u"FieldSeparator" || name == u"EncodingCharacters")) return false;
        return holds(n.writtenText());
    });
}

// ---------------------------------------------------------------------
// XML: what bytes written in place of an element spell.

// The names of the elements a fragment of XML holds at its top level, and
// whether it holds text there; false for a fragment whose tags do not
// balance.
bool xmlFragment(const std::string& bytes, std::vector<std::string>& elements, bool& text)
{
    int depth = 0;
    text = false;
    for (size_t i = 0; i < bytes.size();) {
        if (bytes[i] != '<') {
            if (depth == 0 && bytes[i] != ' ' && bytes[i] != '\t' && bytes[i] != '\r' && bytes[i] != '\n') text = true;
            ++i;
            continue;
        }
        const size_t end = bytes.find('>', i);
        if (end == std::string::npos) return false;
        const std::string tag = bytes.substr(i + 1, end - i - 1);
        i = end + 1;
        if (tag.empty()) return false;
        if (tag[0] == '?' || tag[0] == '!') continue;  // a comment, a processing instruction
        if (tag[0] == '/') {
            if (--depth < 0) return false;
            continue;
        }
        if (depth == 0) elements.push_back(tag.substr(0, tag.find_first_of(" \t\r\n/")));
        if (tag.back() != '/') ++depth;
    }
    return depth == 0;
}

// The local part of a name as the trees give it ("urn:x^date", "ns:date").
std::string localName(const std::string& name)
{
    const size_t at = name.find_last_of("^:");
    return at == std::string::npos ? name : name.substr(at + 1);
}

bool isRootChild(const TreeNode& n) { return n.parent().valid() && !n.parent().parent().valid(); }

// The child of the root a node stands in (the node itself for one); the
// root for the root.
TreeNode segmentOf(TreeNode n)
{
    while (n.parent().valid() && n.parent().parent().valid()) n = n.parent();
    return n;
}


// Whether a generic segment's Tag reads as a service segment's (UNA, ISA,
// MSH, BHS, FHS), where the segment is not one by its name.
// Whether a value of a segment, or its tag, holds the terminator with a
// service segment's tag after it (past layout): where the set has no
// release character, the write begins that service segment there.
bool splitBeginsAServiceSegment(const WriteContext& c, const TreeNode& g)
{
    if (!holdsHostMarkup(c, g, false) && !holdsHostMarkup(c, g, true)) return false;
    const LumoMarkup m = markupOf(c, g);
    const auto begins = [&](const std::u16string& text) {
        for (size_t i = 0; i < text.size(); ++i) {
            const char16_t ch = text[i];
            const bool ends = ch == m.terminator || (m.hl7 && (ch == u'\r' || ch == u'\n'));
            if (!ends) continue;
            size_t k = i + 1;
            while (k < text.size() && (text[k] == u' ' || text[k] == u'\t' || text[k] == u'\r' || text[k] == u'\n'))
                ++k;
            if (serviceTag(text.substr(k, 3))) return true;
        }
        return false;
    };
    if (!g.defined() && g.named() && begins(g.name16())) return true;
    return anyBelow(g, [&](const TreeNode& n) { return begins(n.writtenText()); });
}

// A parse failure reading a segment as a header whose service string its
// values do not make: of a length or characters no header's markup has
// (0xC00015E1, 0xC00015E2, 0xC0001546), or an ISA's 103 characters, which
// the file may not hold after it (0xC0001532).
bool serviceStringRefused(const VornException& e)
{
    return holdsNumber(e, 0xC00015E1) || holdsNumber(e, 0xC00015E2) || holdsNumber(e, 0xC0001546) ||
           holdsNumber(e, 0xC0001532);
}

bool taggedAsService(const WriteContext& c, const TreeNode& g)
{
    if (!isRootChild(g) || serviceTag(serviceName(c, g))) return false;
    if (splitBeginsAServiceSegment(c, g)) return true;
    // The tag by its member: a renamed one is written as the tag still.
    for (const TreeNode& part : g.children())
        if (serviceName(c, part) == u"Tag") {
            std::u16string tag = part.writtenText();
            // A release character writes no letter: U?NA reads UNA.
            tag.erase(std::remove(tag.begin(), tag.end(), u'?'), tag.end());
            return serviceTag(tag.substr(0, 3));
        }
    return false;
}

// Whether the markup a child of the root sets (a service segment) is read
// as it stands: distinct, and, where an edit set it, no letter or digit.
// Markup the parse read the file by already splits none of the values it
// gave; an edit that makes a letter or digit markup splits the tags,
// numbers and dates written after it as they stand.
bool markupReadAsItStands(const WriteContext& c, const TreeNode& g)
{
    if (!serviceMarkupDistinct(c, g, false)) return false;
    return !markupEditedBefore(c, g) || serviceMarkupDistinct(c, g, true);
}

// ---------------------------------------------------------------------
// Names, kinds and repeat indexes a host sets.

// Whether the read node is named as the parse names its member.
bool parsedName(const WriteContext& c, const TreeNode& r)
{
    std::u16string name;
    return (r.defined() || !r.parent().valid()) && c.parsedName(r, name) && r.named() && r.name16() == name;
}

// Whether the read node has the kind the parse gives its member, or, for a
// node the dictionary does not define, a self-defined node's.
bool parsedKind(const WriteContext& c, const TreeNode& r, int32_t selfDefined)
{
    int32_t kind = 0;
    if (!r.parent().valid()) return r.kind() == c.rootKind;  // the message
    // A definition the parse of the original gave no node: an element's
    // kind, simple or complex.
    if (r.defined()) return c.parsedKind(r, kind) ? r.kind() == kind : r.kind() == 1 || r.kind() == 3;
    return r.kind() == selfDefined;
}

bool samePartialPath(const TreeNode& a, const TreeNode& b)
{
    const std::vector<FIPartialMember>* x = a.fields().partialMemberPath;
    const std::vector<FIPartialMember>* y = b.fields().partialMemberPath;
    const size_t nx = x ? x->size() : 0, ny = y ? y->size() : 0;
    if (nx != ny) return false;
    for (size_t i = 0; i < nx; ++i)
        if ((*x)[i].occurrence != (*y)[i].occurrence || (*x)[i].typeMemberIndex != (*y)[i].typeMemberIndex)
            return false;
    return true;
}

// The read node's place among the siblings before it of its member (in the
// same occurrence of the groups around it), from 0: how the parse numbers
// the repeats it reads in order. A generic set's file level tries its
// members afresh before each segment and takes a service segment, which
// it declares to repeat, again at once: a service segment's repeats are the
// run of them in a row it stands in.
int32_t ordinal(const WriteContext& c, const TreeNode& r)
{
    if (genericSet(c.format) && isRootChild(r) && serviceTag(r.name16())) {
        const std::vector<TreeNode> siblings = r.parent().children();
        size_t at = 0;
        while (siblings[at].id != r.id) ++at;
        int32_t run = 0;
        while (at > 0 && siblings[at - 1].member() == r.member()) --at, ++run;
        return run;
    }
    int32_t k = 0;
    for (const TreeNode& s : r.parent().children()) {
        if (s.id == r.id) break;
        if (s.member() == r.member() && samePartialPath(s, r)) ++k;
    }
    return k;
}

// Whether an edit may have moved the node among its repeats: its own repeat
// index set, the node new, or a sibling added or removed.
bool repeatEdited(const TreeNode& g)
{
    return g.touched(TOUCH_REPEAT) || g.isNew() || (g.parent().valid() && g.parent().touched(TOUCH_CHILDREN));
}

// Whether an occurrence before a segment in its run (its member's, in a
// row) holds markup in force that splits it when read: the segments the
// split makes end the run, and the parse numbers the segment in a new one.
bool splitInRunBefore(const WriteContext& c, const TreeNode& g)
{
    if (!x12OrHl7Set(c.format) || g.repeat() <= 0 || !g.parent().valid()) return false;
    const std::vector<TreeNode> siblings = g.parent().children();
    size_t i = 0;
    while (i < siblings.size() && siblings[i].id != g.id) ++i;
    while (i-- > 0 && siblings[i].member() == g.member())
        if (holdsHostMarkup(c, siblings[i], false) || holdsHostMarkup(c, siblings[i], true)) return true;
    return false;
}

// A generic set's elements, repetitions, components and subcomponents,
// whose repeat index is their position.
bool positional(const WriteContext& c, const TreeNode& n)
{
    std::u16string name;
    if (!genericSet(c.format) || !c.parsedName(n, name)) return false;
    return name == u"Element" || name == u"Field" || name == u"Repetition" || name == u"Component" ||
           name == u"Subcomponent";
}

// ---------------------------------------------------------------------
// XML: the type attribute of an element names the type its children are
// read by.

bool typeAttribute(const TreeNode& n)
{
    return n.name16() == u"type" && n.ns() == "http://www.w3.org/2001/XMLSchema-instance";
}

// Whether an element holds a type attribute among its children.
bool holdsTypeAttribute(const TreeNode& n)
{
    for (const TreeNode& k : n.children())
        if (typeAttribute(k)) return true;
    return false;
}

// XML: the element type the parse reads an element's value by. An element
// is read by the type its own type attribute names, where that names one
// (LT_NONE for a type with children), else by its definition.
ELogicalType xmlElementType(const WriteContext& c, const TreeNode& element)
{
    if (c.typeNamed && c.typeLogicalType)
        for (const TreeNode& k : element.children()) {
            if (!typeAttribute(k) || !k.hasValue() || k.isNull() || k.type() != LT_STRING) continue;
            const int32_t type = c.typeNamed(k.text());
            if (type >= 0) return static_cast<ELogicalType>(c.typeLogicalType(type));
        }
    return c.elementType(element);
}

// Whether the parse reads no value of an element's own: a message, an
// element the dictionary does not define, or one read by a type with
// children.
bool readsNoOwnValue(const WriteContext& c, const TreeNode& element) { return xmlElementType(c, element) == LT_NONE; }

// Whether an edit may have changed the type an ancestor of the node is
// read by: a type attribute of one set, cleared, added or removed.
bool typeAttributeEdited(const TreeNode& n)
{
    for (TreeNode a = n.parent(); a.valid(); a = a.parent()) {
        if (a.touched(TOUCH_CHILDREN)) return true;
        // A type attribute set or cleared, or any child renamed or of another
        // kind, which may have been one or become one.
        for (const TreeNode& k : a.children())
            if ((typeAttribute(k) && k.valueEdited()) || k.touched(TOUCH_RENAMED | TOUCH_KIND)) return true;
    }
    return false;
}

// A node the XML writer writes as a text of its element: one without a
// name, or with an empty one, that the dictionary does not define. Without
// a dictionary every node is one of its own, whatever its kind; with one,
// a member is written as its element whatever its kind and name.
bool xmlTextNode(const WriteContext& c, const TreeNode& n)
{
    if (n.named() && !n.name16().empty()) return false;
    return c.format == WriteFormat::XML_SELF_DEFINED || (undefinedKind(n.kind()) && n.member() < 0);
}

// A node the XML writer writes as an element: one with a name, or, with a
// dictionary, a modelled one (a member, or an element of a kind the
// dictionary defines), which is written under its dictionary's name
// whatever name the tree gives it, none too.
bool xmlElementNode(const WriteContext& c, const TreeNode& n)
{
    if (n.named() && !n.name16().empty()) return true;
    if (c.format == WriteFormat::XML_SELF_DEFINED) return false;
    return n.member() >= 0 || (!undefinedKind(n.kind()) && n.tagIndex() >= 0);
}

// Such a node that holds a value.
bool writtenAsText(const WriteContext& c, const TreeNode& n)
{
    return xmlTextNode(c, n) && n.hasValue() && !n.isNull();
}

bool ownTypeAttributeEdited(const TreeNode& n);

// Whether a node is an element whose data stream an edit set, which the
// writer writes as the bytes stand (a text among the texts is written as
// its value): a node with a name, or a modelled one, which the writer
// writes under its dictionary's name whatever name the tree gives it.
bool standingBytes(const TreeNode& n)
{
    return n.dataStream() && ((n.named() && !n.name16().empty()) || n.defined()) && n.valueEdited();
}

// The first child of an element whose start tag holds no attribute, where
// it is written as a text and an edit may have made it one, or is bytes
// that stand in for it (which may begin with text); none otherwise. An
// attribute in the start tag reads back as a node before any text (an
// attribute without a value writes none, which the host's check refuses),
// and a text after a node is one of its own.
TreeNode firstText(const WriteContext& c, const TreeNode& element)
{
    const std::vector<TreeNode> children = element.children();
    for (const TreeNode& k : children)
        if (c.attribute && c.attribute(k.view->tree(), k.id)) return TreeNode{};
    if (children.empty()) return TreeNode{};
    const TreeNode& k = children.front();
    if (standingBytes(k)) return k;
    if (writtenAsText(c, k) &&
        (k.touched(TOUCH_RENAMED | TOUCH_ADDED | TOUCH_VALUE) || k.isNew() || ownTypeAttributeEdited(element)))
        return k;
    return TreeNode{};
}

bool xmlEdited(const TreeNode& g);

// The text an item of a list is written as: a text's own, a number's
// digits, a float's shortest form (1E+20, NaN, INF), bytes in hexadecimal,
// a duration as ISO 8601 writes it (PT0S); none for the rest.
std::u16string textFormOf(const TreeNode& n)
{
    if (n.type() == LT_STRING || n.type() == LT_DECIMAL) return n.text();
    if ((n.type() == LT_FLOAT || n.type() == LT_BINARY || n.type() == LT_INTERVAL) && !n.isNull()) {
        // The converter's own text of a float, bytes or a duration, which
        // the writer puts out.
        static const DataCnv converter;
        const PWFData t = n.type() == LT_FLOAT      ? converter.StrFromDbl(n.value()->getDoubleValue())
                          : n.type() == LT_BINARY ? converter.StrFromBin(*n.value())
                                                  : converter.StrFromInterval(n.value()->getIntervalValue());
        return std::u16string(reinterpret_cast<const char16_t*>(t.getStringValue()),
                              static_cast<size_t>(t.getStringLength()));
    }
    if (n.type() == LT_INTEGER && !n.isNull()) {
        const std::string d = n.value()->isUnsigned() ? std::to_string(n.value()->getUInt64Value())
                                                       : std::to_string(n.value()->getInt64Value());
        return std::u16string(d.begin(), d.end());
    }
    return std::u16string();
}

// A list's items: its children before its first element (attributes go
// into the start tag, wherever they stand).
std::vector<TreeNode> listItems(const WriteContext& c, const TreeNode& list)
{
    std::vector<TreeNode> items;
    for (const TreeNode& k : list.children()) {
        if (c.attribute && c.attribute(k.view->tree(), k.id)) continue;
        if (xmlElementNode(c, k)) break;
        items.push_back(k);
    }
    return items;
}

// What goes into the one text a list is written as, separated by spaces:
// its own value, first, where it writes a text (the empty text and no
// bytes write none, nor a space after them), and its items (none:
// `codes=""`, `<codes></codes>`).
std::vector<TreeNode> listParts(const WriteContext& c, const TreeNode& list)
{
    std::vector<TreeNode> parts;
    const bool writesNone =
        !list.isNull() && (list.type() == LT_STRING || list.type() == LT_BINARY) && textFormOf(list).empty();
    if (list.hasValue() && !writesNone) parts.push_back(list);
    for (const TreeNode& k : listItems(c, list)) parts.push_back(k);
    return parts;
}

// The text parts are written as, separated by spaces: 1 where the
// converter gives each its text, 0 where it gives one of them none (a
// true or false, a date-time: joined then holds the others'), -1 where one
// holds no value or a null.
int partsText(const std::vector<TreeNode>& parts, std::u16string& joined)
{
    joined.clear();
    int exact = 1;
    for (const TreeNode& k : parts) {
        if (!k.hasValue() || k.isNull()) return -1;
        const std::u16string t = textFormOf(k);
        if (t.empty()) exact = 0;
        if (!joined.empty()) joined += u' ';
        joined += t;
    }
    return exact;
}

// The one text a list is written as; false where one of its parts writes
// no text the converter gives.
bool listText(const WriteContext& c, const TreeNode& list, std::u16string& joined)
{
    return partsText(listParts(c, list), joined) == 1;
}

// Whether text is the one text parts are written as, separated by spaces:
// exactly, where the converter gives each its text; else with a true or
// false, a date-time, in the form its element writes it, each its own
// piece of the text between spaces.
bool listPartsRead(const std::vector<TreeNode>& parts, const std::u16string& text)
{
    std::u16string joined;
    const int exact = partsText(parts, joined);
    if (exact < 0) return false;
    if (exact == 1) return text == joined;
    size_t at = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        const TreeNode& k = parts[i];
        const size_t end = i + 1 < parts.size() ? text.find(u' ', at) : text.size();
        if (end == std::u16string::npos) return false;
        const std::u16string piece = text.substr(at, end - at);
        const std::u16string form = textFormOf(k);
        if (piece.empty() || piece.find(u' ') != std::u16string::npos) return false;
        if (!(form.empty() ? textSpells(piece, *k.value()) : piece == form)) return false;
        at = end + 1;
    }
    return true;
}

// Whether a list element an edit may have moved out of its definition (new,
// renamed, of another kind, given a type attribute, or under one of those)
// reads back as an element of no list whose value is the one text of its
// own value and items.
bool listReadAsOneText(const WriteContext& c, const TreeNode& list, const TreeNode& r)
{
    if (list.fields().itemTypeIndex < 0 || r.fields().itemTypeIndex >= 0 || !r.hasValue() || r.isNull() ||
        r.type() != LT_STRING)
        return false;
    if (!(list.definitionEdited() || typeAttributeEdited(list) || ownTypeAttributeEdited(list))) return false;
    return listPartsRead(listParts(c, list), r.text());
}

// Whether a list element with a value of its own, which an edit had the
// parse read by a type with children, reads back with no value and that
// value, and its items, as the one text of its first text child.
bool listTextMovedToChild(const WriteContext& c, const TreeNode& list, const TreeNode& r)
{
    if (list.fields().itemTypeIndex < 0 || !list.hasValue() || list.isNull() || r.hasValue()) return false;
    if (!(list.definitionEdited() || typeAttributeEdited(list) || ownTypeAttributeEdited(list))) return false;
    const std::vector<TreeNode> parts = listParts(c, list);
    for (const TreeNode& k : r.children()) {
        if (k.named()) continue;
        return k.kind() == 0 && k.type() == LT_STRING && !k.isNull() && listPartsRead(parts, k.text());
    }
    return false;
}

bool sameText(const TreeNode& given, const TreeNode& read);

// Whether the parse read an element as one whose type has children: not of
// the kinds of an element with a value (1, 9) or a text (0).
bool readWithChildren(const TreeNode& r) { return r.kind() != 0 && r.kind() != 1 && r.kind() != 9; }

// The unnamed child of a read element that holds a given element's value,
// after a named node the parse read first; none where there is none.
TreeNode valueAfterANode(const TreeNode& given, const TreeNode& read)
{
    bool afterANode = false;
    for (const TreeNode& k : read.children()) {
        if (k.named()) {
            afterANode = true;
            continue;
        }
        if (afterANode && k.kind() == 0 && sameText(given, k)) return k;
        return TreeNode{};
    }
    return TreeNode{};
}

// A list element given a value of its own beside its items.
bool listValue(const TreeNode& n)
{
    return n.fields().itemTypeIndex >= 0 && n.hasValue() && !n.isNull() && xmlEdited(n);
}

// Whether a value read back is the text a node was written as.
bool sameText(const TreeNode& given, const TreeNode& read)
{
    if (!given.hasValue() || !read.hasValue() || given.isNull() || read.isNull()) return false;
    if (given.type() == LT_STRING && read.type() == LT_STRING) return given.text() == read.text();
    if (*given.value() == *read.value() || sameNumber(*given.value(), *read.value())) return true;
    if (read.type() == LT_STRING) return textSpells(read.text(), *given.value());
    // Bytes are written as their hexadecimal text, which an item of a list
    // of numbers reads as a number (52415745, 0102 as 102).
    if (given.type() == LT_BINARY) {
        const std::string hex = hexText(*given.value());
        return !hex.empty() && textSpells(std::u16string(hex.begin(), hex.end()), *read.value());
    }
    return given.type() == LT_STRING && textSpells(given.text(), *read.value());
}

// A list's own text of several values (`9 10`) is written as they stand
// and reads back as an item each: its texts between spaces.
std::vector<std::u16string> listValueTexts(const TreeNode& g)
{
    std::vector<std::u16string> out;
    if (g.type() != LT_STRING) return out;
    const std::u16string text = g.text();
    for (size_t at = 0; at <= text.size();) {
        const size_t end = std::min(text.find(u' ', at), text.size());
        if (end > at) out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// How many items a list's own value reads back as.
size_t listValueItems(const TreeNode& g)
{
    return g.type() == LT_STRING ? listValueTexts(g).size() : 1;
}

// Whether the read item is the k-th of those a list's own value reads back
// as.
bool readsAsListValueItem(const TreeNode& g, const TreeNode& item, size_t k)
{
    if (item.named() || !item.hasValue() || item.isNull()) return false;
    if (g.type() != LT_STRING) return k == 0 && sameText(g, item);
    const std::vector<std::u16string> texts = listValueTexts(g);
    if (k >= texts.size()) return false;
    if (item.type() == LT_STRING) return item.text() == texts[k];
    return textSpells(texts[k], *item.value());
}

// Whether the parse's failure is a conversion failure (0xC000151C) of the
// node's text: its insert names the node's element, or for an item without
// a name its list.
bool xmlConversionFailed(const WriteContext& c, const VornLog::ComplexItem& e, const TreeNode& at)
{
    if (e.messageNumber() != 0xC000151C) {
        for (int32_t i = 0; i < e.nestedItemCount(); ++i)
            if (xmlConversionFailed(c, *e.nestedItem(i), at)) return true;
        return false;
    }
    // Its texts: the message, the message's element, the element, the type.
    const std::vector<std::string> texts = e.insertTexts();
    if (texts.size() < 3) return false;
    auto local = [](const std::string& n) {
        const size_t cut = n.find_last_of("^:@");
        return cut == std::string::npos ? n : n.substr(cut + 1);
    };
    // An item without a name is its list's; an attribute's text is named by
    // its element.
    const TreeNode named = at.named() || !at.parent().valid() ? at : at.parent();
    if (local(texts[2]) == local(named.name())) return true;
    std::u16string own;
    if (c.parsedName(at, own) && local(texts[2]) == local(vornToUtf8(reinterpret_cast<const unsigned short*>(own.data()),
                                                                      static_cast<unsigned int>(own.size()))))
        return true;
    if (!at.parent().valid()) return false;
    // An attribute's text is named by its element, under the name the
    // dictionary writes it with.
    std::u16string written;
    if (c.parsedName(at.parent(), written)) {
        const std::string w = vornToUtf8(reinterpret_cast<const unsigned short*>(written.data()),
                                         static_cast<unsigned int>(written.size()));
        if (local(texts[2]) == local(w)) return true;
    }
    return local(texts[2]) == local(at.parent().name());
}

// The type an XML conversion failure names (its last text: "Integer",
// "Decimal", "DateTime"...); empty where there is none.
std::string conversionType(const VornLog::ComplexItem& e)
{
    if (e.messageNumber() == 0xC000151C) {
        const std::vector<std::string> texts = e.insertTexts();
        return texts.size() >= 4 ? texts[3] : std::string();
    }
    for (int32_t i = 0; i < e.nestedItemCount(); ++i) {
        const std::string t = conversionType(*e.nestedItem(i));
        if (!t.empty()) return t;
    }
    return std::string();
}

// Whether an edit may have changed the type attribute of the node itself:
// one of its children set, cleared, added, removed, renamed or of another
// kind.
bool ownTypeAttributeEdited(const TreeNode& n)
{
    if (n.touched(TOUCH_CHILDREN)) return true;
    for (const TreeNode& k : n.children())
        if ((typeAttribute(k) && k.valueEdited()) || k.touched(TOUCH_RENAMED | TOUCH_KIND)) return true;
    return false;
}

// An XML node's value or definition may have changed by an edit: its own,
// its type attribute (or null attribute), or one above it.
bool xmlEdited(const TreeNode& g) { return edited(g) || typeAttributeEdited(g) || g.touched(TOUCH_CHILDREN); }

// A node read back by the definition the parse finds where it stands, or
// by none: named as its dictionary names it, or as the document does.
bool xmlNameReadBack(const WriteContext& c, const TreeNode& g, const TreeNode& r)
{
    // A node without a name, or with an empty one, is a text: it has no
    // namespace to keep, nor the empty name.
    if ((!g.named() || g.name16().empty()) && !r.named()) return true;
    std::u16string name;
    if (!(g.definitionEdited() || typeAttributeEdited(g))) return false;
    if (!g.defined() || !c.parsedName(g, name)) name = g.name16();
    const std::u16string read = r.name16();
    // The local name: after a namespace and "^", or "@" that marks an
    // attribute the parse found no definition for.
    auto local = [](const std::u16string& n) {
        const size_t at = n.find_last_of(u"^:@");
        return at == std::u16string::npos ? n : n.substr(at + 1);
    };
    return r.named() && local(read) == local(name);
}

// Whether a data stream's bytes fill exactly the bytes the layout gives its
// field, where the layout is known (Quill writes a data stream only so).
bool fillsField(const WriteContext& c, const TreeNode& n)
{
    if (!c.fieldBytes) return true;
    const int64_t bytes = c.fieldBytes(n);
    return bytes < 0 || bytes == n.value()->getDataLength();
}

// A node the parse may take for its element's null marker: an attribute
// nil in the schema-instance namespace, with a value.
bool nullMarkerNode(const TreeNode& n)
{
    return (n.name16() == u"nil" || n.name16() == u"@nil") &&
           n.ns() == "http://www.w3.org/2001/XMLSchema-instance" && n.hasValue() && !n.isNull();
}

// What the parse reads a marker's value as, by the text it is written as:
// 1 true, 0 false, -1 neither (the parse refuses it). The message set's own
// texts first, as they are (an empty one matches the empty text); then
// true and false in any case; then an integer of 32 bits, with a sign or
// not, true unless 0.
int markerReading(const WriteContext& c, const TreeNode& n)
{
    if (n.type() == LT_BOOLEAN) return n.value()->getBoolValue() ? 1 : 0;
    std::u16string t = textFormOf(n);
    if (t.empty() && !(n.type() == LT_STRING || n.type() == LT_DECIMAL)) return -1;  // no text of its own
    if (t == c.booleanTrue) return 1;
    if (t == c.booleanFalse) return 0;
    // Full case folding: the letters of true and false, and the long s,
    // which folds to s.
    std::u16string folded = t;
    for (char16_t& ch : folded) {
        if (ch >= u'A' && ch <= u'Z') ch = static_cast<char16_t>(ch - u'A' + u'a');
        if (ch == u'\u017F') ch = u's';
    }
    if (folded == u"true") return 1;
    if (folded == u"false") return 0;
    size_t i = 0;
    const bool negative = !t.empty() && t[0] == u'-';
    if (!t.empty() && (t[0] == u'-' || t[0] == u'+')) ++i;
    if (i == t.size()) return -1;
    long long v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < u'0' || t[i] > u'9') return -1;
        v = v * 10 + (t[i] - u'0');
        if (v > 2147483648LL) return -1;
    }
    if (!negative && v > 2147483647LL) return -1;
    return v != 0 ? 1 : 0;
}

// ---------------------------------------------------------------------
// The rules.

// Whether the read element r holds the text that the given node wrote
// first in its content: the text itself, or bytes' text up to their first
// tag (the data stream's own rule reads what follows).
bool readsAsValueOf(const TreeNode& text, const TreeNode& r)
{
    if (!text.valid() || !r.hasValue() || r.isNull()) return false;
    if (!standingBytes(text)) return sameText(text, r);
    const std::u16string bytes = text.writtenText();
    const std::u16string lead = bytes.substr(0, bytes.find(u'<'));
    return !lead.empty() && r.type() == LT_STRING && r.text() == lead;
}

// A rule's allowances, set by name: rule("name", "README", sets).value(...).
struct RuleBuilder {
    WriteRule r;
    RuleBuilder(const char* name, const char* readme, bool (*applies)(WriteFormat)) : r{name, readme, applies} {}
    RuleBuilder& value(bool (*f)(const WriteContext&, const TreeNode&, const TreeNode&))
    {
        r.value = f;
        return *this;
    }
    RuleBuilder& names(bool (*f)(const WriteContext&, const TreeNode&, const TreeNode&))
    {
        r.names = f;
        return *this;
    }
    RuleBuilder& kind(bool (*f)(const WriteContext&, const TreeNode&, const TreeNode&))
    {
        r.kind = f;
        return *this;
    }
    RuleBuilder& repeat(bool (*f)(const WriteContext&, const TreeNode&, const TreeNode&))
    {
        r.repeat = f;
        return *this;
    }
    RuleBuilder& vanishes(bool (*f)(const WriteContext&, const TreeNode&))
    {
        r.vanishes = f;
        return *this;
    }
    RuleBuilder& becomesValue(bool (*f)(const WriteContext&, const TreeNode&, const TreeNode&))
    {
        r.becomesValue = f;
        return *this;
    }
    RuleBuilder& appears(bool (*f)(const WriteContext&, const TreeNode&, const TreeNode&))
    {
        r.appears = f;
        return *this;
    }
    RuleBuilder& splits(std::vector<size_t> (*f)(const WriteContext&, const TreeNode&, const std::vector<TreeNode>&,
                                                 size_t, bool))
    {
        r.splits = f;
        return *this;
    }
    RuleBuilder& rest(bool (*f)(const WriteContext&, const TreeNode&))
    {
        r.rest = f;
        return *this;
    }
    RuleBuilder& refused(bool (*f)(const WriteContext&, const TreeNode&, const VornException&))
    {
        r.refused = f;
        return *this;
    }
    operator WriteRule() const { return r; }
};

using Rule = RuleBuilder;

// Both nodes hold a value that is not null.
bool bothValues(const TreeNode& g, const TreeNode& r)
{
    return g.hasValue() && r.hasValue() && !g.isNull() && !r.isNull();
}

}  // namespace

bool lumoMarkupIsDistinct(const MessageTree& tree) { return markupIsDistinct(tree); }

const std::vector<WriteRule>& writeRules()
{
    static const std::vector<WriteRule> rules = {
        // Names, kinds and repeat indexes a host sets.
        Rule("lumo: a modelled node reads back under its set's name",
             "A modelled node is written by its member, whatever name the host gives it, and reads back under the "
             "set's name",
             lumoSet)
            .names([](const WriteContext& c, const TreeNode& g, const TreeNode& r) {
                if (!g.parent().valid()) return g.touched(TOUCH_RENAMED) && parsedName(c, r);
                return g.definitionEdited() && g.defined() && r.member() == g.member() && parsedName(c, r);
            }),
        Rule("lumo: a node reads back with the kind the parse gives its element",
             "A node's kind tells the Lumo writer only of a choice's block or raw bytes (4) and an embedded message "
             "(6): a node reads back with the kind the parse gives its element, whatever kind the host gave it",
             lumoSet)
            .kind([](const WriteContext& c, const TreeNode& g, const TreeNode& r) {
                return g.definitionEdited() && parsedKind(c, r, 0);
            }),
        Rule("lumo: a repeat index on a member that does not repeat is not written",
             "a repeat index on an element that does not repeat is not written", lumoSet)
            .repeat([](const WriteContext& c, const TreeNode& g, const TreeNode& r) {
                return repeatEdited(g) && !c.repeats(g) && !positional(c, g) && r.repeat() == 0;
            }),
        Rule("lumo: repeats are written in the tree's order and read back numbered so",
             "Where the parse counts them in their order (segments read by their tag, and the elements of the "
             "specific sets, whose types suppress the delimiters of absent elements), a repeat index places nothing: "
             "they read back numbered from 0 in that order, a generic set's service segments in each run of them in "
             "a row, which its file level takes again at once",
             lumoSet)
            .repeat([](const WriteContext& c, const TreeNode& g, const TreeNode& r) {
                return (repeatEdited(g) || splitInRunBefore(c, g)) && !positional(c, g) && r.repeat() == ordinal(c, r);
            }),
        Rule("quill: a modelled node reads back under its set's name",
             "The Quill writer takes a modelled node by its member, never by its name: a node the host renamed is "
             "written in its member's place and reads back under the set's name",
             quill)
            .names([](const WriteContext& c, const TreeNode& g, const TreeNode& r) {
                if (!g.parent().valid()) return g.touched(TOUCH_RENAMED) && parsedName(c, r);
                return g.definitionEdited() && g.defined() && r.member() == g.member() && parsedName(c, r);
            }),
        Rule("quill: a node reads back with the kind the parse gives its element",
             "A node's kind tells the Quill writer only of a choice's opaque value (4) and an embedded message (6): a "
             "node reads back with the kind the parse gives its element, whatever kind the host gave it",
             quill)
            .kind([](const WriteContext& c, const TreeNode& g, const TreeNode& r) {
                return g.definitionEdited() && parsedKind(c, r, 0);
            }),
        Rule("xml: a modelled element reads back under its dictionary's name",
             "A modelled element is written under its dictionary's XML name, whatever name the tree gives its node",
             xml)
            .names([](const WriteContext& c, const TreeNode& g, const TreeNode& r) {
                return !(c.attribute && c.attribute(g.view->tree(), g.id)) && xmlNameReadBack(c, g, r);
            }),
        Rule("xml: a modelled attribute reads back under its dictionary's name",
             "So is a modelled attribute (an attribute member of its parent's type), whether the new name carries "
             "the attribute marker `@` or not",
             xml)
            .names([](const WriteContext& c, const TreeNode& g, const TreeNode& r) {
                return c.attribute && c.attribute(g.view->tree(), g.id) && xmlNameReadBack(c, g, r);
            }),
        Rule("xml: a node reads back with the kind the parse gives the definition it finds",
             "The parse reads an element or attribute by the definition it finds where it stands",
             xml)
            .kind([](const WriteContext& c, const TreeNode& g, const TreeNode& r) {
                // The message is read at one of the message levels.
                if (!r.parent().valid()) return g.touched(TOUCH_KIND) && (r.kind() == 5 || r.kind() == 6);
                return (g.definitionEdited() || typeAttributeEdited(g)) && parsedKind(c, r, 0);
            }),
        Rule("xml: an element known by its type attribute alone reads back with its type's kind",
             "An element the parse finds no definition for, but whose own type attribute names a type of the "
             "dictionary, is read by that type, and reads back with the kind the parse gives an element it knows by "
             "its type alone: 9 for a type with a value, 10 for a type with children, 11 where a message stands",
             xmlDictionary)
            .kind([](const WriteContext& c, const TreeNode& g, const TreeNode& r) {
                // The read element carries the type its type attribute
                // named, and the given one holds that attribute: new, or set
                // on it, or on an element the edits made new or renamed.
                if (r.defined() || r.typeIndex() < 0) return false;
                if (!(g.definitionEdited() || typeAttributeEdited(g) || ownTypeAttributeEdited(g))) return false;
                if (!holdsTypeAttribute(g) || !holdsTypeAttribute(r)) return false;
                // The message itself stands where a message does.
                if (!r.parent().valid()) return r.kind() == 11;
                const bool children = c.typeLogicalType ? c.typeLogicalType(r.typeIndex()) == 0 : c.structure(r);
                return r.kind() == (children ? 10 : 9);
            }),
        Rule("xml: the parse counts no repeats",
             "The XML parse counts no repeats: it gives a node the dictionary defines (a member, a global element or "
             "attribute) the repeat index -1 (`repeat=-1` in a print), the message and any other node 0",
             xml)
            .repeat([](const WriteContext&, const TreeNode& g, const TreeNode& r) {
                return (g.touched(TOUCH_REPEAT) || g.definitionEdited() || typeAttributeEdited(g)) &&
                       r.repeat() == (r.defined() && r.parent().valid() ? -1 : 0);
            }),
        Rule("xml: a type attribute without a value is written empty",
             "A type attribute the tree holds is written from its value's text, so one without a value is written "
             "empty (`ns1:type=\"\"` for the sample's `xsi:type` cleared) and reads back as an empty text",
             xml)
            .value([](const WriteContext&, const TreeNode& g, const TreeNode& r) {
                return typeAttribute(g) && !g.hasValue() && emptyText(r);
            }),

        // Lumo.
        Rule("lumo: a value of another type is written as its element's type",
             "A value a host puts on an element of another logical type is written as the element's type holds it "
             "when that is exact",
             lumoSet)
            .value([](const WriteContext&, const TreeNode& g, const TreeNode& r) {
                if (!edited(g) || !bothValues(g, r)) return false;
                if (sameNumber(*g.value(), *r.value())) return true;
                return r.type() == LT_STRING && textSpells(r.text(), *g.value());
            }),
        Rule("lumo: a float on a decimal element is written as its shortest digits",
             "a float on a decimal element as its shortest digits (`7.9`)", lumoSet)
            .value([](const WriteContext&, const TreeNode& g, const TreeNode& r) {
                return edited(g) && bothValues(g, r) && (r.type() == LT_DECIMAL || r.type() == LT_STRING) &&
                       shortestSpells(r.text(), *g.value());
            }),
        Rule("lumo: a text on a typed element is written as it is",
             "A text on a typed element is written as the text it is, so a parse with the same set refuses a text "
             "that its format does not read",
             lumoSet)
            .value([](const WriteContext&, const TreeNode& g, const TreeNode& r) {
                return edited(g) && bothValues(g, r) && g.type() == LT_STRING &&
                       (textSpells(g.text(), *r.value()) || textReadAsDate(g.text(), *r.value()));
            })
            .refused([](const WriteContext& c, const TreeNode& at, const VornException& e) {
                if (!converterRefused(e) || !edited(at) || !at.hasValue() || at.isNull()) return false;
                const ELogicalType element = c.elementType(at);
                // Bytes, as a data stream or a block of kind 4, are the text
                // they spell on an element that is not binary.
                const bool bytes = at.dataStream() || (at.kind() == 4 && at.type() == LT_BINARY);
                const bool text = at.type() == LT_STRING || (bytes && element != LT_BINARY);
                return text && element != LT_NONE && element != LT_STRING;
            }),
        Rule("lumo: a data stream's bytes on an element that is not binary read back as their text",
             "On an element that is not binary the bytes are the text they spell in the message's code page, "
             "written as a text is there",
             lumoSet)
            .value([](const WriteContext&, const TreeNode& g, const TreeNode& r) {
                // A node of kind 4 that the set does not model holds no
                // choice's block: its bytes are a self-defined segment's
                // text.
                const bool bytes = g.dataStream() || (g.kind() == 4 && !g.defined() && g.type() == LT_BINARY);
                if (!bytes || !edited(g) || !r.hasValue() || r.isNull()) return false;
                const std::u16string text = bytesText(g);
                if (r.type() == LT_STRING) return r.text() == text;
                return textSpells(text, *r.value()) || textReadAsDate(text, *r.value());
            }),
        Rule("lumo: a structure's raw bytes read back as the content they spell",
             "A structure held as raw bytes has them in place of its content", lumoSet)
            .splits([](const WriteContext& c, const TreeNode& g, const std::vector<TreeNode>& reads, size_t from,
                       bool partial) {
                if (!isRootChild(g) ||
                    !anyBelow(g, [&](const TreeNode& n) { return n.valueEdited() && rawBytes(c, n); }))
                    return std::vector<size_t>();
                return segmentRuns(c, g, reads, from, partial);
            }),
        Rule("lumo: X12 and HL7 values are written with their markup as it stands",
             "The X12 and HL7 sets have no release character: a value that holds a separator or the terminator is "
             "written as it stands and splits there when read, and so is a tag of a segment the set does not model",
             x12OrHl7Set)
            .splits([](const WriteContext& c, const TreeNode& g, const std::vector<TreeNode>& reads, size_t from,
                       bool partial) {
                if (!holdsHostMarkup(c, g, false)) return std::vector<size_t>();
                return segmentRuns(c, g, reads, from, partial);
            })
            .refused([](const WriteContext& c, const TreeNode& at, const VornException& e) {
                // What the split puts into a typed field is text it may not
                // read; a split that leaves a repeat of no value before
                // another ends the repeats there, and the parse reads no
                // further.
                return (converterRefused(e) || e.messageNumber() == HOST_UNPARSED_BYTES) &&
                       holdsHostMarkup(c, segmentOf(at), false);
            }),
        Rule("lumo: an HL7 value with a line break ends its segment",
             "an HL7 value holding a line feed or CR is written as it stands and ends the segment when read", hl7Set)
            .splits([](const WriteContext& c, const TreeNode& g, const std::vector<TreeNode>& reads, size_t from,
                       bool partial) {
                if (!holdsHostMarkup(c, g, true)) return std::vector<size_t>();
                return segmentRuns(c, g, reads, from, partial);
            })
            .refused([](const WriteContext& c, const TreeNode& at, const VornException& e) {
                return converterRefused(e) && holdsHostMarkup(c, segmentOf(at), true);
            }),
        Rule("lumo: a null is an empty position",
             "since EDI has no null, it is an empty position, EDI's \"no value\", and reads back as no value",
             lumoSet)
            .value([](const WriteContext&, const TreeNode& g, const TreeNode& r) {
                return g.isNull() && edited(g) && (emptyText(r) || !r.hasValue());
            })
            .vanishes([](const WriteContext&, const TreeNode& g) {
                return g.isNull() && edited(g) && g.children().empty();
            }),
        Rule("lumo: an empty position at a generic segment's end reads back as an empty text",
             "an empty position at the end of a segment is kept as an empty occurrence", genericSet)
            .value([](const WriteContext&, const TreeNode& g, const TreeNode& r) {
                return edited(g) && !g.hasValue() && emptyText(r);
            }),
        Rule("lumo: an empty value in a generic set leaves no node",
             "in a generic set, a host's empty value before a value leaves no node, so what follows keeps its place",
             genericSet)
            .vanishes([](const WriteContext&, const TreeNode& g) {
                // A position inside a segment: a segment of nothing is one
                // of its own, or layout, not a position.
                return !isRootChild(g) && g.parent().valid() && editedBelow(g) && emptySubtree(g);
            }),
        Rule("lumo: a specific set's empty position leaves no node",
             "an empty position inside a segment keeps its place, but empty positions at the end of a segment leave "
             "nothing in the tree",
             specificSet)
            .vanishes([](const WriteContext&, const TreeNode& g) {
                // A position inside a segment: a segment of nothing is one
                // of its own, or layout, not a position.
                return !isRootChild(g) && g.parent().valid() && editedBelow(g) && emptySubtree(g);
            }),
        Rule("lumo: a date-time is written in its field's format",
             "a date-time is written in its field's format, and parts the format lacks are not written", lumoSet)
            .value([](const WriteContext&, const TreeNode& g, const TreeNode& r) {
                return edited(g) && datePartsRead(g, r);
            }),
        Rule("lumo: a self-defined segment's tag ends at its name's first zero",
             "A segment a specific set does not model is written under its node's name as the host hands names "
             "on, up to their first zero",
             specificSet)
            .names([](const WriteContext&, const TreeNode& g, const TreeNode& r) {
                const std::u16string name = g.name16();
                const size_t zero = name.find(u'\0');
                return !g.defined() && zero != std::u16string::npos && zero > 0 && r.name16() == name.substr(0, zero);
            }),
        Rule("lumo: a self-defined segment tagged as a service segment reads as one",
             "One whose tag begins as a service segment's (`UNA`, `ISA`, `MSH`, `BHS`, `FHS`) is written with its "
             "tag as it stands, and reads back as that service segment where the set reads one there",
             specificSet)
            .rest([](const WriteContext&, const TreeNode& g) {
                return isRootChild(g) && !g.defined() && g.named() && serviceTag(g.name16().substr(0, 3));
            })
            .refused([](const WriteContext&, const TreeNode& at, const VornException& e) {
                // Read as the header, whose service string it may not hold.
                return serviceStringRefused(e) && isRootChild(at) && !at.defined() && at.named() &&
                       serviceTag(at.name16().substr(0, 3));
            }),
        Rule("lumo: markup characters that coincide are read as the parse tries them",
             "A file whose service segments set markup characters that coincide (an EDIFACT UNA whose release "
             "character is its component separator), or where an edit set one that is a letter or a digit, is "
             "written with them as they stand, and reads back as the parse resolves them",
             lumoSet)
            .rest([](const WriteContext& c, const TreeNode& g) {
                return isRootChild(g) && !markupReadAsItStands(c, g);
            })
            .refused([](const WriteContext& c, const TreeNode& at, const VornException& e) {
                // As the parse resolves them, a typed field may get a text
                // it does not read, and an HL7 header's encoding characters,
                // read up to its field separator, may be too few: only at or
                // after a service segment whose markup coincides.
                if (!converterRefused(e) && !holdsNumber(e, 0xC00015E2)) return false;
                const TreeNode segment = segmentOf(at);
                if (!segment.valid() || !segment.parent().valid()) return false;
                for (const TreeNode& s : segment.parent().children()) {
                    if (isRootChild(s) && !markupReadAsItStands(c, s)) return true;
                    if (s.id == segment.id) break;
                }
                return false;
            }),
        Rule("lumo: a segment tagged as a service segment reads as one",
             "The service segments (EDIFACT UNA, X12 ISA, HL7 MSH and the batch and file headers BHS and FHS) are "
             "recognised by their tags wherever they stand",
             lumoSet)
            .rest([](const WriteContext& c, const TreeNode& g) { return taggedAsService(c, g); })
            .refused([](const WriteContext& c, const TreeNode& at, const VornException& e) {
                // Read as the header, whose service string its values may
                // not make.
                return serviceStringRefused(e) && taggedAsService(c, segmentOf(at));
            }),

        // Quill.
        Rule("quill: a value reads back as its field holds it",
             "A value the host sets reads back as its field holds it", quill)
            .value([](const WriteContext&, const TreeNode& g, const TreeNode& r) {
                if (!edited(g) || !bothValues(g, r)) return false;
                if (sameNumber(*g.value(), *r.value())) return true;
                if (r.type() == LT_STRING && textSpells(r.text(), *g.value())) return true;
                return g.type() == LT_STRING && textSpells(g.text(), *r.value());
            }),
        Rule("quill: a float field holds the nearest value of its size",
             "a float field holds the nearest value of its size and format", quill)
            .value([](const WriteContext&, const TreeNode& g, const TreeNode& r) {
                if (!edited(g) || !bothValues(g, r) || r.type() != LT_FLOAT) return false;
                double gd = g.value()->getDoubleValue();
                if (g.type() == LT_DECIMAL || g.type() == LT_STRING) {
                    // A text goes out as the number it spells, whole.
                    const std::string text = ascii(g.text());
                    char* end = nullptr;
                    gd = std::strtod(text.c_str(), &end);
                    if (text.empty() || *end != 0) return false;
                } else if (!numeric(g.type())) {
                    return false;
                }
                const double rd = r.value()->getDoubleValue();
                // A 4-byte float: 24 bits of IEEE, 21 to 24 of a hexadecimal
                // float; either holds a value to 2^-20 of it.
                return rd == gd || std::fabs(rd - gd) <= std::fabs(gd) * 0x1p-20;
            }),
        Rule("quill: a float on a decimal field is written as its shortest digits",
             "a float on a decimal field is written as its shortest digits, scaled by the field's places", quill)
            .value([](const WriteContext&, const TreeNode& g, const TreeNode& r) {
                return edited(g) && bothValues(g, r) && (r.type() == LT_DECIMAL || r.type() == LT_STRING) &&
                       shortestSpells(r.text(), *g.value());
            }),
        Rule("quill: a date-time is written in its field's pattern",
             "a date-time is written in its field's pattern, and parts the pattern lacks are not written", quill)
            .value([](const WriteContext&, const TreeNode& g, const TreeNode& r) {
                return edited(g) && datePartsRead(g, r);
            }),
        Rule("quill: the blanks that end a text are padding",
             "the blanks (pad characters) that end a text are padding to a left-justified fixed-length field and do "
             "not read back",
             quill)
            .value([](const WriteContext&, const TreeNode& g, const TreeNode& r) {
                if (!edited(g) || !bothValues(g, r) || g.type() != LT_STRING || r.type() != LT_STRING) return false;
                std::u16string a = g.text(), b = r.text();
                while (!a.empty() && a.back() == u' ') a.pop_back();
                while (!b.empty() && b.back() == u' ') b.pop_back();
                return a == b;
            }),
        Rule("quill: a text equal to the null representation reads back as null",
             "a text equal to the field's null representation (a blank or empty text under padding nulls, the "
             "literal in any case, the null value) reads back as null",
             quill)
            .value([](const WriteContext&, const TreeNode& g, const TreeNode& r) {
                if (!edited(g) || !r.isNull() || !g.hasValue() || g.isNull() || g.type() != LT_STRING) return false;
                for (char16_t ch : g.text())
                    if (ch != u' ') return false;
                return true;
            }),
        Rule("quill: a null reads back as a null of its field's type",
             "a null reads back as a null of its field's type whatever type the host gave it", quill)
            .value([](const WriteContext&, const TreeNode& g, const TreeNode& r) {
                return edited(g) && g.isNull() && r.isNull();
            }),
        Rule("quill: a padded null is written as an empty text",
             "a padded length-prefixed or null-terminated null as an empty text", quill)
            .value([](const WriteContext&, const TreeNode& g, const TreeNode& r) {
                return edited(g) && g.isNull() && emptyText(r);
            }),
        Rule("quill: a short binary value is followed by bytes 0",
             "a binary value shorter than its field is followed by bytes 0 (not the padding byte) and reads back at "
             "the field's length",
             quill)
            .value([](const WriteContext&, const TreeNode& g, const TreeNode& r) {
                if (!edited(g) || !bothValues(g, r) || g.type() != LT_BINARY || r.type() != LT_BINARY ||
                    g.value()->getDataLength() > r.value()->getDataLength())
                    return false;
                const unsigned char* a = g.value()->getBinaryValue();
                const unsigned char* b = r.value()->getBinaryValue();
                for (int32_t i = 0; i < r.value()->getDataLength(); ++i)
                    if (b[i] != (i < g.value()->getDataLength() ? a[i] : 0)) return false;
                return true;
            }),
        Rule("quill: the message's repeat index is not written",
             "The message itself has one occurrence: a repeat index the host gives its node is not written, and it "
             "reads back at 0",
             quill)
            .repeat([](const WriteContext&, const TreeNode& g, const TreeNode& r) {
                return !g.parent().valid() && g.touched(TOUCH_REPEAT) && r.repeat() == 0;
            }),
        Rule("quill: the opaque value of a choice reads back as the parse gives it",
             "The opaque value of a choice a parse did not resolve is the choice's content, whatever name or repeat "
             "index the host gives its node: it reads back as the parse gives it, without a name and at repeat index "
             "0",
             quill)
            .names([](const WriteContext&, const TreeNode& g, const TreeNode& r) {
                return g.kind() == 4 && r.kind() == 4 && g.touched(TOUCH_RENAMED | TOUCH_ADDED) && !r.named();
            })
            .repeat([](const WriteContext&, const TreeNode& g, const TreeNode& r) {
                return g.kind() == 4 && r.kind() == 4 && (g.touched(TOUCH_REPEAT) || g.isNew()) && r.repeat() == 0;
            }),
        Rule("quill: a data stream reads back as its field reads its bytes",
             "A data stream (a binary value the host marks to be written as it stands) is written as its bytes in "
             "place of its field or choice only where they fill exactly the bytes the layout gives it, and reads "
             "back as its field reads those bytes",
             quill)
            .value([](const WriteContext& c, const TreeNode& g, const TreeNode& r) {
                // Bytes read back as bytes are compared as they are; a text
                // reads a character at most from each byte.
                if (!g.dataStream() || !edited(g) || !r.hasValue() || r.type() == LT_BINARY || !fillsField(c, g))
                    return false;
                return r.type() != LT_STRING || r.isNull() ||
                       r.text().size() <= static_cast<size_t>(g.value()->getDataLength());
            })
            .refused([](const WriteContext& c, const TreeNode& at, const VornException& e) {
                // The parse fails on the data stream's own field: its
                // element is the one the failure names, by the set's name (a
                // modelled node the host renamed is written by its member).
                const std::vector<std::string> texts = e.insertTexts();
                std::u16string setName;
                const std::string name = at.defined() && c.parsedName(at, setName) ? ascii(setName) : at.name();
                return e.messageNumber() == 0xC0001433 && texts.size() >= 5 && at.dataStream() && edited(at) &&
                       fillsField(c, at) && name == texts[4];
            }),

        // XML.
        Rule("xml: values are written in their type's form", "values in their type's form", xml)
            .value([](const WriteContext&, const TreeNode& g, const TreeNode& r) {
                if (!xmlEdited(g) || !bothValues(g, r)) return false;
                if (sameNumber(*g.value(), *r.value())) return true;
                // A decimal element reads the digits a float is written as.
                return (r.type() == LT_STRING || r.type() == LT_DECIMAL) && textSpells(r.text(), *g.value());
            }),
        Rule("xml: a value's text is written without a check against its element's type",
             "A value's text is written without a check against its element's type: 2.5 on an integer element is "
             "written as `2.5`, and a parse with the same dictionary refuses it (0xC000151C)",
             xml)
            .value([](const WriteContext&, const TreeNode& g, const TreeNode& r) {
                if (!xmlEdited(g) || !bothValues(g, r)) return false;
                if (g.type() == LT_STRING) return textSpells(g.text(), *r.value());
                // Bytes are written as their hexadecimal or base 64 text.
                if (g.type() != LT_BINARY) return false;
                for (const std::string& t : {hexText(*g.value()), base64Text(*g.value())})
                    if (textSpells(std::u16string(t.begin(), t.end()), *r.value())) return true;
                return false;
            })
            .refused([](const WriteContext& c, const TreeNode& at, const VornException& e) {
                // A value of another type than the element's that the parse
                // reads it by (a list's own value, written as an item: its
                // items' type).
                if (!xmlConversionFailed(c, e, at) || !xmlEdited(at) || !at.hasValue() || at.isNull()) return false;
                // The type the parse read the text by, as the failure names
                // it: a string type reads any text.
                const std::string type = conversionType(e);
                if (type == "String" || type.empty()) return false;
                const ELogicalType item = c.itemType(at);
                const ELogicalType element = item != LT_NONE ? item : xmlElementType(c, at);
                return element == LT_NONE || element != at.type() || at.definitionEdited();
            }),
        Rule("xml: an unsigned integer past 2^63 - 1 is written as its number",
             "An unsigned integer is written as its number, in the content, an attribute or a list item: 2^64 - 1 "
             "as `18446744073709551615`, which the sample's `qty` (an int) reads back as a conversion failure "
             "(0xC000151C)",
             xml)
            .refused([](const WriteContext& c, const TreeNode& at, const VornException& e) {
                // A list's own value is written as one of its items, and
                // read by the items' type.
                return xmlConversionFailed(c, e, at) && xmlEdited(at) && at.type() == LT_INTEGER && !at.isNull() &&
                       !at.value()->fitsInt64() &&
                       (xmlElementType(c, at) == LT_INTEGER || c.itemType(at) == LT_INTEGER);
            }),
        Rule("xml: a null reads back as a null of its element's type",
             "A null reads back as a null of its element's type, whatever type the tree gives it", xml)
            .value([](const WriteContext&, const TreeNode& g, const TreeNode& r) {
                return xmlEdited(g) && g.isNull() && r.isNull();
            }),
        Rule("xml: a null marker the tree holds reads back as its element's null",
             "the marker reads back as no node, and its element as a null where its text reads as true, as it is "
             "where the text reads as false",
             xmlDictionary)
            .value([](const WriteContext& c, const TreeNode& g, const TreeNode& r) {
                if (g.hasValue() || !r.isNull() || !c.nullMarker || !c.nullMarker(r.member())) return false;
                for (const TreeNode& k : g.children())
                    if (nullMarkerNode(k) && markerReading(c, k) == 1) return true;
                return false;
            })
            .becomesValue([](const WriteContext& c, const TreeNode& g, const TreeNode& readParent) {
                if (!nullMarkerNode(g) || !c.nullMarker || !c.nullMarker(readParent.member())) return false;
                const int reading = markerReading(c, g);
                return reading == 0 || (reading == 1 && readParent.isNull());
            }),
        Rule("xml: without a dictionary, blanks read back as no value",
             "Without a dictionary a text of blanks only (`<a>   </a>`) reads back as no value too", xmlSelfDefined)
            .value([](const WriteContext&, const TreeNode& g, const TreeNode& r) {
                return xmlEdited(g) && whiteSpace(g) && !r.hasValue();
            })
            .vanishes([](const WriteContext& c, const TreeNode& g) {
                // A text of its element's, written as a node without a name.
                return xmlTextNode(c, g) && xmlEdited(g) && whiteSpace(g) && g.children().empty();
            }),
        Rule("xml: blanks where the parse reads no value of an element's own read back as no value",
             "a message, an element whose type has children (the type its own type attribute names, where that "
             "names one) and one the dictionary does not define take a text of blanks only, or an empty one (no "
             "bytes too), for layout: it reads back as no value",
             xmlDictionary)
            .value([](const WriteContext& c, const TreeNode& g, const TreeNode& r) {
                return xmlEdited(g) && whiteSpace(g) && !r.hasValue() && readsNoOwnValue(c, g);
            })
            .vanishes([](const WriteContext& c, const TreeNode& g) {
                // A text of an element that reads no value of its own,
                // written as a node without a name (or an empty one).
                return xmlTextNode(c, g) && xmlEdited(g) && whiteSpace(g) && g.children().empty() &&
                       g.parent().valid() && readsNoOwnValue(c, g.parent());
            }),
        Rule("xml: a data stream stands in for its element",
             "A data stream (bytes the host marks to be written as they stand) stands in for its element: the bytes "
             "go into the document as they are, past the code-page conversion, in place of the element's tags and "
             "content, and read back as the markup they spell",
             xml)
            .splits([](const WriteContext& c, const TreeNode& g, const std::vector<TreeNode>& reads, size_t from,
                       bool) {
                std::vector<size_t> out;
                if (!g.dataStream() || !g.valueEdited() || !g.parent().valid() || (c.attribute && c.attribute(g.view->tree(), g.id)))
                    return out;
                const std::string bytes(reinterpret_cast<const char*>(g.value()->getBinaryValue()),
                                        static_cast<size_t>(g.value()->getDataLength()));
                std::vector<std::string> elements;
                bool text = false;
                if (!xmlFragment(bytes, elements, text)) return out;
                // The elements the bytes hold at their top, in order, each a
                // node of the run, and text among them unnamed nodes.
                size_t k = 0;
                for (size_t j = from; j <= reads.size(); ++j) {
                    if (k == elements.size()) out.push_back(j - from);
                    if (j == reads.size()) break;
                    const TreeNode& r = reads[j];
                    if (r.named() && k < elements.size() && localName(r.name()) == localName(elements[k])) {
                        ++k;
                        continue;
                    }
                    if (!(text && !r.named() && r.kind() == 0)) break;
                }
                return out;
            }),
        Rule("xml: a first text reads back as its element's value",
             "a text that comes before any node of its element's (an attribute the parse reads as a node, a child "
             "element) is that element's value: such a node, the first child of an element without a value and "
             "without attribute nodes, reads back as that element's value",
             xml)
            .value([](const WriteContext& c, const TreeNode& g, const TreeNode& r) {
                // With a dictionary or without, whatever defines the element:
                // the host's tree, not the definition, makes the first text
                // a value.
                return !g.hasValue() && readsAsValueOf(firstText(c, g), r);
            })
            .becomesValue([](const WriteContext& c, const TreeNode& g, const TreeNode& readParent) {
                // The text itself is no node then: only where its element
                // read it back as its value.
                const TreeNode up = g.parent();
                return writtenAsText(c, g) && up.valid() && !up.hasValue() && firstText(c, up).id == g.id &&
                       readsAsValueOf(g, readParent);
            }),
        Rule("xml: an empty text of a node without a name writes nothing",
             "A node without a name, or with an empty one, is a text of its element, written where it stands; an "
             "empty one writes nothing and reads back as no node",
             xml)
            .vanishes([](const WriteContext&, const TreeNode& g) {
                return (!g.named() || g.name16().empty()) && !g.defined() && xmlEdited(g) && emptyValue(g) &&
                       g.children().empty();
            }),
        Rule("xml: a value beside a list's items reads back as an item",
             "the first of its values, separated from the items as they are from each other (in its content and in a "
             "value attribute); reads back as an item of its own",
             xml)
            .value([](const WriteContext&, const TreeNode& g, const TreeNode& r) {
                if (!listValue(g) || r.hasValue()) return false;
                const std::vector<TreeNode> items = r.children();
                for (size_t k = 0; k < listValueItems(g); ++k)
                    if (k >= items.size() || !readsAsListValueItem(g, items[k], k)) return false;
                return true;
            })
            .appears([](const WriteContext&, const TreeNode& r, const TreeNode& parent) {
                if (!listValue(parent) || r.named() || r.kind() != 0) return false;
                const std::vector<TreeNode> siblings = r.parent().children();
                for (size_t k = 0; k < listValueItems(parent) && k < siblings.size(); ++k)
                    if (siblings[k].id == r.id) return readsAsListValueItem(parent, r, k);
                return false;
            }),
        Rule("xml: items read as one text where their element is read by another type",
             "An element is read by the type its own type attribute names too", xml)
            .splits([](const WriteContext& c, const TreeNode& g, const std::vector<TreeNode>& reads, size_t from, bool) {
                // The list's items, from this first one on, as the one text
                // an element of no list reads them as.
                std::vector<size_t> out;
                const TreeNode list = g.parent();
                if (from >= reads.size() || !list.valid() || list.fields().itemTypeIndex < 0 ||
                    !(list.touched(TOUCH_CHILDREN) || typeAttributeEdited(g)))
                    return out;
                std::u16string joined;
                bool first = false;
                for (const TreeNode& k : listItems(c, list)) {
                    if (k.id == g.id) first = true;
                    if (!first) continue;
                    if (!joined.empty()) joined += u' ';
                    joined += textFormOf(k);
                }
                if (!first) return out;
                // The list's own value, written first, where it went into
                // the same text.
                std::u16string whole;
                if (listText(c, list, whole) && list.hasValue() && whole.size() > joined.size()) joined = whole;
                const TreeNode& r = reads[from];
                if (!r.named() && r.type() == LT_STRING && r.text() == joined) out.push_back(1);
                return out;
            })
            .value([](const WriteContext& c, const TreeNode& g, const TreeNode& r) {
                return listTextMovedToChild(c, g, r);
            })
            .appears([](const WriteContext& c, const TreeNode& r, const TreeNode& parent) {
                // The text of a list's own value alone, with no item to
                // stand for it.
                return listItems(c, parent).empty() && !r.named() && listTextMovedToChild(c, parent, r.parent());
            })
            .vanishes([](const WriteContext& c, const TreeNode& g) {
                const TreeNode list = g.parent();
                if (!list.valid() || list.fields().itemTypeIndex < 0 ||
                    !(list.touched(TOUCH_CHILDREN) || typeAttributeEdited(g)))
                    return false;
                // Not the first item: it went into the first one's text.
                const std::vector<TreeNode> items = listItems(c, list);
                for (size_t k = 1; k < items.size(); ++k)
                    if (items[k].id == g.id) return true;
                return false;
            }),
        Rule("xml: a list's items read as one text where the parse reads no list",
             "A list's items (and its own value, written first) read back as one text, separated by spaces, where "
             "the parse reads their element by a definition that is no list",
             xmlDictionary)
            .value([](const WriteContext& c, const TreeNode& g, const TreeNode& r) { return listReadAsOneText(c, g, r); })
            .becomesValue([](const WriteContext& c, const TreeNode& g, const TreeNode& readParent) {
                // An item of the list: a piece of that text.
                const TreeNode list = g.parent();
                if (!list.valid()) return false;
                for (const TreeNode& k : listItems(c, list))
                    if (k.id == g.id) return listReadAsOneText(c, list, readParent);
                return false;
            }),
        Rule("xml: an element without a value reads back as an empty text",
             "An element with an empty text and one with no value are both written `<ord:remark></ord:remark>`; a "
             "parse with a dictionary reads that back as an empty text, one without a dictionary as no value. On "
             "an element whose type reads no empty text (a number, a date-time, a boolean) the parse refuses it "
             "then, as any text its type does not read",
             xmlDictionary)
            .value([](const WriteContext& c, const TreeNode& g, const TreeNode& r) {
                // An attribute without a value has nothing to write. An
                // element the parse made without a value (a null by its nil
                // attribute) has none once an edit renamed, removed or
                // replaced a child of its.
                bool childEdited = g.touched(TOUCH_CHILDREN);
                for (const TreeNode& k : g.children())
                    childEdited = childEdited || k.touched(TOUCH_RENAMED | TOUCH_KIND) || k.isNew();
                return (xmlEdited(g) || childEdited) && !g.hasValue() && emptyText(r) &&
                       !(c.attribute && c.attribute(g.view->tree(), g.id));
            })
            .appears([](const WriteContext&, const TreeNode& r, const TreeNode& parent) {
                // The empty text of an element with attributes: a child of
                // its own (mixed content).
                return (xmlEdited(parent) || ownTypeAttributeEdited(parent)) && !parent.hasValue() && !r.named() &&
                       r.kind() == 0 && emptyText(r);
            })
            .refused([](const WriteContext& c, const TreeNode& at, const VornException& e) {
                // The parse fails converting the empty text of an element
                // without a value (a given empty text is another rule's).
                return xmlConversionFailed(c, e, at) && convertedEmptyText(e) && xmlEdited(at) && !at.hasValue();
            }),
        Rule("xml: a value on an element whose type has children reads back as an unnamed child",
             "A value on an element whose type has children reads back as an unnamed child holding the text (mixed "
             "content)",
             xml)
            .value([](const WriteContext&, const TreeNode& g, const TreeNode& r) {
                // Its value, or its children, set by an edit; the text read
                // back as an unnamed child of an element the parse read as
                // one with children.
                if (!(xmlEdited(g) || g.touched(TOUCH_CHILDREN)) || !g.hasValue() || g.isNull() || r.hasValue() ||
                    !readWithChildren(r))
                    return false;
                for (const TreeNode& k : r.children())
                    if (!k.named() && k.kind() == 0 && k.hasValue() && !k.isNull() &&
                        (k.text() == g.text() || textSpells(k.text(), *g.value())))
                        return true;
                return false;
            })
            .appears([](const WriteContext&, const TreeNode& r, const TreeNode& parent) {
                return parent.hasValue() && !parent.isNull() && (xmlEdited(parent) || parent.touched(TOUCH_CHILDREN)) &&
                       readWithChildren(r.parent()) && !r.named() && r.kind() == 0 &&
                       r.hasValue() && !r.isNull() &&
                       (r.text() == parent.text() || textSpells(r.text(), *parent.value()));
            }),
        Rule("xml: a value after a node of its element reads back as an unnamed child",
             "any text after a node of the element for a node without a name of its own", xml)
            .value([](const WriteContext&, const TreeNode& g, const TreeNode& r) {
                // An attribute the parse reads as a node (one the element's
                // type does not define) comes before the element's text.
                if (!(xmlEdited(g) || g.touched(TOUCH_CHILDREN)) || !g.hasValue() || g.isNull() || r.hasValue())
                    return false;
                return valueAfterANode(g, r).valid();
            })
            .appears([](const WriteContext&, const TreeNode& r, const TreeNode& parent) {
                if (!(xmlEdited(parent) || parent.touched(TOUCH_CHILDREN)) || !parent.hasValue() || parent.isNull())
                    return false;
                const TreeNode k = valueAfterANode(parent, r.parent());
                return k.valid() && k.id == r.id;
            }),
    };
    return rules;
}

namespace {

bool anySet(WriteFormat) { return true; }

}  // namespace

const std::vector<WriteRefusal>& writeRefusals()
{
    static const std::vector<WriteRefusal> refusals = {
        {0xC00016B6, anySet, "`0xC00016B6\nHOST_TREE_NOT_WRITTEN ... \"Tree not written in full\""},
        {0x40001547, lumoSet, "Otherwise the write fails with\n0x40001547 \"A value of another type cannot be written exactly as its\nelement's type\""},
        {0xC0001546, lumoSet, "A header whose value is too short to hold the markup it sets (an X12 ISA\nunder 103 characters, an EDIFACT UNA under six) is refused with\n0xC0001546"},
        {0xC00015B1, lumoSet, "bytes the code page does not map are refused with\n0xC00015B1"},
        {0xC0001708, lumoSet, "a float that is no finite number (infinity, NaN), which no element's text spells: the "
                              "converter's 0xC0001708 \"Float is not a finite number\""},
        {0xC000154C, lumoSet, "0xC000154C \"Mandatory element has no value or default value assigned\""},
        {0xC0001435, quill, "The\nwriter's refusals of a value are data errors: 0xC0001435 \"Invalid Quill\nData\""},
        {0xC0001430, quill, "0xC0001430 \"Quill Data Overflow Error\""},
        {0xC0001555, quill, "0xC0001555 (a null where the element allows none)"},
        {0xC00014E0, quill, "0xC00014E0 and\n0xC0001557 (an element the tree lacks, without a default or null value)"},
        {0xC0001557, quill, "0xC00014E0 and\n0xC0001557 (an element the tree lacks, without a default or null value)"},
        {0xC00014F0, quill, "a null\nwith 0xC0001555 (0xC00014F0 where the choice allows a null)"},
        {0xC0001524, xml, "0xC0001524 \"XML Worker cannot write this text as a list item\""},
        {0xC0001525, xml, "0xC0001525\n  \"XML Writer: Element with two attributes of one name.\""},
        {0xC0001526, xml, "0xC0001526 \"XML Writer: Attribute\n  name is not an XML name.\""},
        {0xC0001527, xml, "0xC0001527 \"XML Writer: Element name is not\n  an XML name.\""},
        {0xC000151A, xml, "0xC000151A \"The XML worker cannot write out an unparsed buffer\""},
        {0xC00015E1, lumoSet, "0xC00015E1 \"Invalid length for HL7 field separator - must be exactly 1\ncharacter\""},
        {0xC00015E2, lumoSet, "0xC00015E2 \"Invalid length for HL7 service string"},
        {0x4000153C, lumoSet, "0x4000153C \"A string data item is too long for a fixed length field\""},
        {0xC00014E1, quill, "0xC00014E1 \"Quill Choice Element Not Allowed\""},
        {0xC00015B2, quill, "0xC00015B2 \"Character not representable in code page\""},
        {0xC0001559, quill, "one that would make its element longer than 256 MB is refused with 0xC0001559"},
        {0xC0001528, xml, "0xC0001528 \"XML Writer: Null value that does not read\n  back as null.\""},
        {0xC0001700, xml, "A marker whose text reads as neither is refused as the parse refuses it, with\nthe converter's 0xC0001700 \"Not a number\""},
        {0xC0001701, xml, "0xC0001701 \"Integer out of range\" (`5000000000`)"},
    };
    return refusals;
}

bool refusalListed(WriteFormat format, const VornException& e)
{
    // The cause a writer's report wraps ("Quill Writing error" around the
    // field's refusal): the innermost one.
    const VornLog::ComplexItem* cause = &e;
    while (cause->nestedItemCount() > 0) cause = cause->nestedItem(0);
    const uint32_t number = cause->messageNumber();
    // The converter's refusals of a number or date-time its field cannot
    // hold, which the Quill writer passes on.
    if (quill(format) && (number & 0xFFFFFF00u) == 0xC0001700u) return true;
    for (const WriteRefusal& listed : writeRefusals())
        if (listed.number == number && listed.applies(format)) return true;
    return false;
}

std::string refusalText(const VornException& e)
{
    const VornLog::ComplexItem* cause = &e;
    while (cause->nestedItemCount() > 0) cause = cause->nestedItem(0);
    char number[16];
    std::snprintf(number, sizeof number, "0x%08X", static_cast<unsigned>(cause->messageNumber()));
    std::string line = number;
    for (const std::string& t : cause->insertTexts()) line += " \"" + t + "\"";
    return line;
}
