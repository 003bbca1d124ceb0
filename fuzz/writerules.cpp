#include "writerules.h"

#include "hosttext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

std::vector<TreeValue> treeValues(const MessageTree& tree, const WriteContext* context)
{
    // The nodes' parents and children, by a walk in document order, which
    // numbers the nodes of a tree built in that order (as parses and edits
    // build them).
    const size_t count = tree.nodeCount();
    std::vector<MessageTree::NodeId> parents(count, MessageTree::NO_NODE);
    std::vector<std::vector<MessageTree::NodeId>> children(count);
    if (!tree.empty()) {
        FITreeIterator it = tree.getRootIterator();
        std::vector<MessageTree::NodeId> open;
        MessageTree::NodeId id = 0;
        for (bool more = true; more && id < count;) {
            if (!open.empty()) {
                parents[id] = open.back();
                children[open.back()].push_back(id);
            }
            ++id;
            if (it.moveToFirstChild()) {
                open.push_back(id - 1);
                continue;
            }
            while (!it.moveToNextSibling()) {
                if (open.empty() || !it.moveToParent()) {
                    more = false;
                    break;
                }
                open.pop_back();
            }
        }
    }
    // Document order, with the attributes of each element before its own
    // value and its other children where the format reads them back so. A
    // node's own value is pushed as the node's number with the top bit set.
    std::vector<TreeValue> values;
    if (tree.empty()) return values;
    constexpr MessageTree::NodeId VALUE = 0x80000000u;
    std::vector<MessageTree::NodeId> stack{0};
    while (!stack.empty()) {
        const MessageTree::NodeId top = stack.back();
        stack.pop_back();
        const MessageTree::NodeId id = top & ~VALUE;
        if (top & VALUE) {
            const MessageTreeFields f = tree.fields(id);
            if (f.value && !f.value->isNothing())
                values.push_back(
                    TreeValue{f.value, &tree, id, parents[id], f.category, f.bitStream, f.typeIndex, f.memberIndex});
            continue;
        }
        std::vector<MessageTree::NodeId> order = children[id];
        auto firstOther = order.begin();
        if (context && context->attribute)
            firstOther = std::stable_partition(order.begin(), order.end(),
                                               [&](MessageTree::NodeId c) { return context->attribute(tree, c); });
        // Pushed last first: the attributes, the value, the other children.
        const size_t attributes = static_cast<size_t>(firstOther - order.begin());
        for (size_t k = order.size(); k > attributes; --k) stack.push_back(order[k - 1]);
        stack.push_back(id | VALUE);
        for (size_t k = attributes; k > 0; --k) stack.push_back(order[k - 1]);
    }
    return values;
}

std::string TreeValue::path() const { return vornToUtf8(tree->nodePath(node)); }

namespace {

std::string nameOf(const MessageTree& tree, MessageTree::NodeId node)
{
    const MessageTreeFields f = tree.fields(node);
    return f.name ? vornToUtf8(*f.name) : std::string("-");
}

}  // namespace

std::string TreeValue::name() const { return nameOf(*tree, node); }

std::string TreeValue::parentName() const
{
    return parent == MessageTree::NO_NODE ? std::string() : nameOf(*tree, parent);
}

std::u16string TreeValue::text() const
{
    const unsigned short* units = value->getStringValue();
    if (!units) return std::u16string();
    return std::u16string(reinterpret_cast<const char16_t*>(units), static_cast<size_t>(value->getStringLength()));
}

namespace {

// A value's element: its member (or, without one, its type index) and,
// in XML, the namespace it is written in, which the parse finds an
// element by: a member's node in another namespace is read by whatever
// definition that name has where it stands, or none.
std::tuple<int32_t, int32_t, std::string> typeKey(WriteFormat format, const TreeValue& v)
{
    std::string ns;
    if (format == WriteFormat::XML_DICTIONARY || format == WriteFormat::XML_SELF_DEFINED) {
        const MessageTreeFields f = v.tree->fields(v.node);
        if (f.namespaceURI) ns = vornToUtf8(*f.namespaceURI);
    }
    return v.memberIndex >= 0 ? std::make_tuple(0, v.memberIndex, ns) : std::make_tuple(1, v.typeIndex, ns);
}

}  // namespace

ELogicalType WriteContext::elementType(const TreeValue& v) const
{
    const auto found = typeOf.find(typeKey(format, v));
    return found == typeOf.end() ? LT_NONE : found->second;
}

void WriteContext::learnTypes(const MessageTree& parsed)
{
    for (const TreeValue& v : treeValues(parsed, nullptr))
        if (v.category == 1 && (v.memberIndex >= 0 || v.typeIndex >= 0) && !v.bitStream && !v.value->isNull())
            typeOf.emplace(typeKey(format, v), v.type());
    for (MessageTree::NodeId id = 0; id < parsed.nodeCount(); ++id) {
        const MessageTreeFields f = parsed.fields(id);
        if ((f.category == 3 || f.category == 5 || f.category == 6) && f.typeIndex >= 0)
            structureTypes.insert(f.typeIndex);
    }
}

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
        const PWFDateTime& d = v.getDateTimeValue();
        std::string digits;
        const int32_t parts[] = {d.year, d.month, d.day, d.hour, d.minute, d.second};
        for (size_t i = 0; i < 6; ++i) {
            if (parts[i] == PWFDateTime::UNSET) continue;
            if (parts[i] < 0) return false;
            char part[16];
            std::snprintf(part, sizeof part, i == 0 ? "%04d" : "%02d", static_cast<int>(parts[i]));
            digits += part;
        }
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

bool emptyText(const TreeValue& v)
{
    return !v.value->isNull() && (v.type() == LT_STRING || v.type() == LT_DECIMAL) && v.value->getStringLength() == 0;
}

// An empty text or no bytes: what a writer puts as an empty position.
bool emptyValue(const TreeValue& v)
{
    return emptyText(v) || (!v.value->isNull() && v.type() == LT_BINARY && v.value->getDataLength() == 0);
}

// The text bytes spell in the sets' code page (UTF-8); a byte that begins
// no character reads as U+FFFD.
std::u16string utf8Text(const unsigned char* b, size_t n)
{
    std::u16string out;
    for (size_t i = 0; i < n;) {
        const unsigned lead = b[i];
        const size_t more = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 4;
        uint32_t c = more == 0 ? lead : more == 1 ? lead & 0x1F : more == 2 ? lead & 0x0F : lead & 0x07;
        size_t k = 1;
        for (; more < 4 && k <= more && i + k < n && (b[i + k] & 0xC0) == 0x80; ++k) c = (c << 6) | (b[i + k] & 0x3F);
        if (more == 4 || k <= more) c = 0xFFFD, k = 1;
        i += k;
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

// A binary value marked as bytes to write as they stand.
bool dataStream(const TreeValue& v)
{
    return v.bitStream && v.type() == LT_BINARY && !v.value->isNull();
}

// The text a value is written as where the rules look for markup in it: a
// data stream's the text its bytes spell, which is written as it stands
// (and sets the markup on a service string), any other value's own text.
std::u16string writtenText(const TreeValue& v)
{
    if (!dataStream(v)) return v.text();
    return utf8Text(v.value->getBinaryValue(), static_cast<size_t>(v.value->getDataLength()));
}

// The service segments' values, which set the markup for what follows.
bool serviceValue(const TreeValue& v)
{
    const std::string parent = v.parentName();
    return parent == "UNA" || parent == "ISA" || parent == "MSH" || parent == "BHS" || parent == "FHS";
}

// Adds the characters a service value may set as markup: an HL7 header's
// field separator and encoding characters whole (a digit or a letter may
// be one), an X12 ISA's element and component separators and terminator at
// their places, and any other character of them that is no digit, capital
// letter or blank.
void addServiceMarkup(const TreeValue& v, std::u16string& markup)
{
    const std::u16string text = writtenText(v);
    const std::string name = v.name();
    if (name == "FieldSeparator" || name == "EncodingCharacters") {
        markup += text;
        return;
    }
    if (v.parentName() == "ISA" && text.size() >= 103) markup += {text[0], text[101], text[102]};
    for (char16_t ch : text)
        if (!(ch >= u'0' && ch <= u'9') && !(ch >= u'A' && ch <= u'Z') && ch != u' ') markup += ch;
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

// Whether the tree holds a text on an element whose type is not a text.
bool textOnTypedElement(const WriteContext& c, const std::vector<TreeValue>& given)
{
    for (const TreeValue& v : given) {
        const ELogicalType element = c.elementType(v);
        // A data stream's bytes on an element that is not binary are the
        // text they spell, written as a text is.
        const bool text = v.type() == LT_STRING || (dataStream(v) && element != LT_BINARY);
        if (text && element != LT_NONE && element != LT_STRING) return true;
    }
    return false;
}

// Whether a date-time reads back with the parts its field's format holds:
// each part read equal to the given one, a part the given value lacks read
// as its start (month and day 1, the rest 0).
bool datePartsRead(const TreeValue& given, const TreeValue& read)
{
    if (given.type() != LT_DATETIME || read.type() != LT_DATETIME || given.value->isNull() || read.value->isNull())
        return false;
    const PWFDateTime& g = given.value->getDateTimeValue();
    const PWFDateTime& r = read.value->getDateTimeValue();
    const int32_t gf[] = {g.year, g.month, g.day, g.hour, g.minute, g.second};
    const int32_t rf[] = {r.year, r.month, r.day, r.hour, r.minute, r.second};
    bool any = false;
    for (int i = 0; i < 6; ++i) {
        if (rf[i] == PWFDateTime::UNSET) continue;
        const int32_t start = i == 1 || i == 2 ? 1 : 0;
        if (rf[i] != (gf[i] == PWFDateTime::UNSET ? start : gf[i])) return false;
        any = any || gf[i] != PWFDateTime::UNSET;
    }
    return any;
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

// Whether a node the set does not define (a segment a specific set does
// not model) has a name that passes test.
bool selfDefinedName(const MessageTree& tree, bool (*test)(const std::string& name))
{
    for (MessageTree::NodeId id = 0; id < tree.nodeCount(); ++id) {
        const MessageTreeFields f = tree.fields(id);
        if (f.memberIndex < 0 && f.tagIndex < 0 && f.typeIndex < 0 && f.name && test(vornToUtf8(*f.name)))
            return true;
    }
    return false;
}

// A text of blanks only (space, tab, line feed, carriage return), or none;
// no bytes, which are written as the empty text.
bool blanks(const TreeValue& v)
{
    if (!v.value->isNull() && v.type() == LT_BINARY) return v.value->getDataLength() == 0;
    if (v.value->isNull() || v.type() != LT_STRING) return false;
    for (char16_t ch : v.text())
        if (ch != u' ' && ch != u'\t' && ch != u'\r' && ch != u'\n') return false;
    return true;
}

}  // namespace

bool lumoMarkupIsDistinct(const MessageTree& tree) { return markupIsDistinct(tree); }

namespace {

// A rule's allowances, set by name: rule("name", "README", sets).same(...).
struct RuleBuilder {
    WriteRule r;
    RuleBuilder(const char* name, const char* readme, bool (*applies)(WriteFormat)) : r{name, readme, applies} {}
    RuleBuilder& same(bool (*f)(const WriteContext&, const TreeValue&, const TreeValue&))
    {
        r.same = f;
        return *this;
    }
    RuleBuilder& vanishes(bool (*f)(const WriteContext&, const TreeValue&))
    {
        r.vanishes = f;
        return *this;
    }
    RuleBuilder& appears(bool (*f)(const WriteContext&, const TreeValue&))
    {
        r.appears = f;
        return *this;
    }
    RuleBuilder& waives(bool (*f)(const WriteContext&, const MessageTree&, const std::vector<TreeValue>&))
    {
        r.waives = f;
        return *this;
    }
    RuleBuilder& refused(bool (*f)(const WriteContext&, const std::vector<TreeValue>&, const VornException&))
    {
        r.refused = f;
        return *this;
    }
    operator WriteRule() const { return r; }
};

using Rule = RuleBuilder;

}  // namespace

const std::vector<WriteRule>& writeRules()
{
    static const std::vector<WriteRule> rules = {
        // Lumo.
        Rule("lumo: a value of another type is written as its element's type",
             "A value a host puts on an element of another logical type is written as the element's type holds it "
             "when that is exact",
             lumoSet)
            .same([](const WriteContext&, const TreeValue& given, const TreeValue& read) {
                if (sameNumber(*given.value, *read.value)) return true;
                return read.type() == LT_STRING && !read.value->isNull() && textSpells(read.text(), *given.value);
            }),
        Rule("lumo: a text on a typed element is written as it is",
             "A text on a typed element is written as the text it is, so a parse with the same set refuses a text "
             "that its format does not read",
             lumoSet)
            .same([](const WriteContext&, const TreeValue& given, const TreeValue& read) {
                return given.type() == LT_STRING && !given.value->isNull() && textSpells(given.text(), *read.value);
            })
            .refused([](const WriteContext& c, const std::vector<TreeValue>& given, const VornException& e) {
                return converterRefused(e) && textOnTypedElement(c, given);
            }),
        Rule("lumo: a data stream's bytes on an element that is not binary read back as their text",
             "On an element that is not binary the bytes are the text they spell in the message's code page, "
             "written as a text is there",
             lumoSet)
            .same([](const WriteContext&, const TreeValue& given, const TreeValue& read) {
                if (!dataStream(given) || read.value->isNull()) return false;
                const std::string bytes(reinterpret_cast<const char*>(given.value->getBinaryValue()),
                                        static_cast<size_t>(given.value->getDataLength()));
                if (read.type() == LT_STRING) {
                    const std::u16string text = read.text();
                    return vornToUtf8(reinterpret_cast<const unsigned short*>(text.data()),
                                      static_cast<unsigned int>(text.size())) == bytes;
                }
                // A number or a date-time its element reads the text as.
                std::u16string text;
                for (char b : bytes) {
                    if (static_cast<unsigned char>(b) >= 0x80) return false;
                    text += static_cast<char16_t>(b);
                }
                return textSpells(text, *read.value);
            }),
        Rule("lumo: a structure's raw bytes read back as the content they spell",
             "A structure held as raw bytes has them in place of its content", lumoSet)
            .waives([](const WriteContext& c, const MessageTree&, const std::vector<TreeValue>& given) {
                for (const TreeValue& v : given)
                    if (v.type() == LT_BINARY && !v.value->isNull() && (v.bitStream || v.category == 4) &&
                        c.structure(v))
                        return true;
                return false;
            }),
        Rule("lumo: X12 and HL7 values are written with their markup as it stands",
             "The X12 and HL7 sets have no release character: a value that holds a separator or the terminator is "
             "written as it stands and splits there when read",
             x12OrHl7Set)
            .waives([](const WriteContext& c, const MessageTree&, const std::vector<TreeValue>& given) {
                // The markup of the service segments in the tree (an X12
                // ISA's separators and terminator, the HL7 field separator
                // and encoding characters) and the defaults.
                std::u16string markup = hl7Set(c.format) ? u"|^~\\&\r\n" : u"*:~^>";
                for (const TreeValue& v : given)
                    if (serviceValue(v)) addServiceMarkup(v, markup);
                for (const TreeValue& v : given) {
                    if (serviceValue(v)) continue;
                    for (char16_t ch : writtenText(v))
                        if (markup.find(ch) != std::u16string::npos) return true;
                }
                return false;
            }),
        Rule("lumo: an HL7 value with a line break ends its segment",
             "an HL7 value holding a line feed or CR is written as it stands and ends the segment when read", hl7Set)
            .waives([](const WriteContext&, const MessageTree&, const std::vector<TreeValue>& given) {
                for (const TreeValue& v : given)
                    for (char16_t ch : writtenText(v))
                        if (ch == u'\r' || ch == u'\n') return true;
                return false;
            }),
        Rule("lumo: a null is an empty position",
             "since EDI has no null, it is an empty position, EDI's \"no value\", and reads back as no value",
             lumoSet)
            .same([](const WriteContext&, const TreeValue& given, const TreeValue& read) {
                return given.value->isNull() && emptyText(read);
            })
            .vanishes([](const WriteContext&, const TreeValue& given) { return given.value->isNull(); }),
        Rule("lumo: an empty position at a generic segment's end reads back as an empty text",
             "an empty position at the end of a segment is kept as an empty occurrence", genericSet)
            .appears([](const WriteContext&, const TreeValue& read) { return emptyText(read); }),
        Rule("lumo: an empty value in a generic set leaves no node",
             "in a generic set, a host's empty value before a value leaves no node, so what follows keeps its place",
             genericSet)
            .vanishes([](const WriteContext&, const TreeValue& given) { return emptyValue(given); }),
        Rule("lumo: a specific set's empty position leaves no node",
             "an empty position inside a segment keeps its place, but empty positions at the end of a segment leave "
             "nothing in the tree",
             specificSet)
            .vanishes([](const WriteContext&, const TreeValue& given) { return emptyValue(given); }),
        Rule("lumo: a date-time is written in its field's format",
             "a date-time is written in its field's format, and parts the format lacks are not written", lumoSet)
            .same([](const WriteContext&, const TreeValue& given, const TreeValue& read) {
                return datePartsRead(given, read);
            }),
        Rule("lumo: a self-defined segment's tag ends at its name's first zero",
             "A segment a specific set does not model is written under its node's name as the host hands names "
             "on, up to their first zero",
             specificSet)
            .waives([](const WriteContext&, const MessageTree& tree, const std::vector<TreeValue>&) {
                // The host hands names on up to their first zero; an empty
                // name is one cut there.
                return selfDefinedName(tree, [](const std::string& name) {
                    return name.empty() || name.find('\0') != std::string::npos;
                });
            }),
        Rule("lumo: a self-defined segment tagged as a service segment reads as one",
             "One whose tag begins as a service segment's (`UNA`, `ISA`, `MSH`, `BHS`, `FHS`) is written with its "
             "tag as it stands, and reads back as that service segment where the set reads one there",
             specificSet)
            .waives([](const WriteContext&, const MessageTree& tree, const std::vector<TreeValue>&) {
                return selfDefinedName(tree, [](const std::string& name) {
                    for (const char* tag : {"UNA", "ISA", "MSH", "BHS", "FHS"})
                        if (name.compare(0, 3, tag) == 0) return true;
                    return false;
                });
            }),
        Rule("lumo: markup characters that coincide are read as the parse tries them",
             "A file whose service segments set markup characters that coincide (an EDIFACT UNA whose release "
             "character is its component separator), or one that is a letter of a service segment's tag, is "
             "written with them as they stand, and reads back as the parse resolves them",
             lumoSet)
            .waives([](const WriteContext&, const MessageTree& tree, const std::vector<TreeValue>&) {
                return !lumoMarkupIsDistinct(tree);
            }),
        Rule("lumo: a segment tagged as a service segment reads as one",
             "The service segments (EDIFACT UNA, X12 ISA, HL7 MSH and the batch and file headers BHS and FHS) are "
             "recognised by their tags wherever they stand",
             lumoSet)
            .waives([](const WriteContext&, const MessageTree&, const std::vector<TreeValue>& given) {
                for (const TreeValue& v : given) {
                    if (v.name() != "Tag") continue;
                    const std::string tag = ascii(writtenText(v)).substr(0, 3);
                    if (tag == "UNA" || tag == "ISA" || tag == "MSH" || tag == "BHS" || tag == "FHS") return true;
                }
                return false;
            }),

        // Quill.
        Rule("quill: a value reads back as its field holds it",
             "A value the host sets reads back as its field holds it", quill)
            .same([](const WriteContext&, const TreeValue& given, const TreeValue& read) {
                if (given.value->isNull() || read.value->isNull()) return false;
                if (sameNumber(*given.value, *read.value)) return true;
                if (read.type() == LT_STRING && textSpells(read.text(), *given.value)) return true;
                return given.type() == LT_STRING && textSpells(given.text(), *read.value);
            }),
        Rule("quill: a float field holds the nearest value of its size",
             "a float field holds the nearest value of its size and format", quill)
            .same([](const WriteContext&, const TreeValue& given, const TreeValue& read) {
                if (read.type() != LT_FLOAT || read.value->isNull() || given.value->isNull() ||
                    !numeric(given.type()))
                    return false;
                double g = given.value->getDoubleValue();
                if (given.type() == LT_DECIMAL) g = std::strtod(ascii(given.text()).c_str(), nullptr);
                const double r = read.value->getDoubleValue();
                // A 4-byte float: 24 bits of IEEE, 21 to 24 of a hexadecimal
                // float; either holds a value to 2^-20 of it.
                return r == g || std::fabs(r - g) <= std::fabs(g) * 0x1p-20;
            }),
        Rule("quill: the blanks that end a text are padding",
             "the blanks (pad characters) that end a text are padding to a left-justified fixed-length field and do "
             "not read back",
             quill)
            .same([](const WriteContext&, const TreeValue& given, const TreeValue& read) {
                if (given.type() != LT_STRING || read.type() != LT_STRING || given.value->isNull() ||
                    read.value->isNull())
                    return false;
                std::u16string g = given.text(), r = read.text();
                while (!g.empty() && g.back() == u' ') g.pop_back();
                while (!r.empty() && r.back() == u' ') r.pop_back();
                return g == r;
            }),
        Rule("quill: a text equal to the null representation reads back as null",
             "a text equal to the field's null representation (a blank or empty text under padding nulls, the "
             "literal in any case, the null value) reads back as null",
             quill)
            .same([](const WriteContext&, const TreeValue& given, const TreeValue& read) {
                if (!read.value->isNull() || given.value->isNull() || given.type() != LT_STRING) return false;
                for (char16_t ch : given.text())
                    if (ch != u' ') return false;
                return true;
            }),
        Rule("quill: a null reads back as a null of its field's type",
             "a null reads back as a null of its field's type whatever type the host gave it", quill)
            .same([](const WriteContext&, const TreeValue& given, const TreeValue& read) {
                return given.value->isNull() && read.value->isNull();
            }),
        Rule("quill: a padded null is written as an empty text",
             "a padded length-prefixed or null-terminated null as an empty text", quill)
            .same([](const WriteContext&, const TreeValue& given, const TreeValue& read) {
                return given.value->isNull() && emptyText(read);
            }),
        Rule("quill: a short binary value is followed by bytes 0",
             "a binary value shorter than its field is followed by bytes 0 (not the padding byte) and reads back at "
             "the field's length",
             quill)
            .same([](const WriteContext&, const TreeValue& given, const TreeValue& read) {
                if (given.type() != LT_BINARY || read.type() != LT_BINARY || given.value->isNull() ||
                    read.value->isNull() || given.value->getDataLength() > read.value->getDataLength())
                    return false;
                const unsigned char* g = given.value->getBinaryValue();
                const unsigned char* r = read.value->getBinaryValue();
                for (int32_t i = 0; i < read.value->getDataLength(); ++i)
                    if (r[i] != (i < given.value->getDataLength() ? g[i] : 0)) return false;
                return true;
            }),
        Rule("quill: a data stream reads back as its field reads its bytes",
             "A data stream (a binary value the host marks to be written as it stands) is written as its bytes in "
             "place of its field or choice only where they fill exactly the bytes the layout gives it, and reads "
             "back as its field reads those bytes",
             quill)
            .same([](const WriteContext&, const TreeValue& given, const TreeValue& read) {
                // Bytes read back as bytes are compared as they are.
                return dataStream(given) && read.type() != LT_BINARY;
            })
            .refused([](const WriteContext&, const std::vector<TreeValue>& given, const VornException& e) {
                // The parse fails on the data stream's own field: its
                // element is the one the failure names.
                const std::vector<std::string> texts = e.insertTexts();
                if (e.messageNumber() != 0xC0001433 || texts.size() < 5) return false;
                for (const TreeValue& v : given)
                    if (dataStream(v) && v.name() == texts[4]) return true;
                return false;
            }),

        // XML.
        Rule("xml: values are written in their type's form",
             "values in their type's form",
             xml)
            .same([](const WriteContext&, const TreeValue& given, const TreeValue& read) {
                if (given.value->isNull() || read.value->isNull()) return false;
                if (sameNumber(*given.value, *read.value)) return true;
                // A decimal element reads the digits a float is written as.
                return (read.type() == LT_STRING || read.type() == LT_DECIMAL) && textSpells(read.text(), *given.value);
            }),
        Rule("xml: a value's text is written without a check against its element's type",
             "A value's text is written without a check against its element's type: 2.5 on an integer element is "
             "written as `2.5`, and a parse with the same dictionary refuses it (0xC000151C)",
             xml)
            .same([](const WriteContext&, const TreeValue& given, const TreeValue& read) {
                if (given.value->isNull() || read.value->isNull()) return false;
                if (given.type() == LT_STRING) return textSpells(given.text(), *read.value);
                // Bytes are written as their hexadecimal or base 64 text.
                if (given.type() != LT_BINARY) return false;
                for (const std::string& t : {hexText(*given.value), base64Text(*given.value)})
                    if (textSpells(std::u16string(t.begin(), t.end()), *read.value)) return true;
                return false;
            })
            .refused([](const WriteContext& c, const std::vector<TreeValue>& given, const VornException& e) {
                if (!holdsNumber(e, 0xC000151C)) return false;
                // A value of another type than its element's, or one that
                // is no text where the parse gave no value to tell.
                for (const TreeValue& v : given) {
                    if (v.value->isNull()) continue;
                    const ELogicalType element = c.elementType(v);
                    if (element == LT_NONE ? v.type() != LT_STRING : element != v.type()) return true;
                }
                return false;
            }),
        Rule("xml: an unsigned integer past 2^63 - 1 is written as its number",
             "An unsigned integer is written as its number, in the content, an attribute or a list item: 2^64 - 1 "
             "as `18446744073709551615`, which the sample's `qty` (an int) reads back as a conversion failure "
             "(0xC000151C)",
             xml)
            .refused([](const WriteContext& c, const std::vector<TreeValue>& given, const VornException& e) {
                if (!holdsNumber(e, 0xC000151C)) return false;
                for (const TreeValue& v : given)
                    if (!v.value->isNull() && v.type() == LT_INTEGER && !v.value->fitsInt64() &&
                        c.elementType(v) == LT_INTEGER)
                        return true;
                return false;
            }),
        Rule("xml: a null reads back as a null of its element's type",
             "A null reads back as a null of its element's type, whatever type the tree gives it", xml)
            .same([](const WriteContext&, const TreeValue& given, const TreeValue& read) {
                return given.value->isNull() && read.value->isNull();
            }),
        Rule("xml: without a dictionary, blanks read back as no value",
             "Without a dictionary a text of blanks only (`<a>   </a>`) reads back as no value too", xmlSelfDefined)
            .vanishes([](const WriteContext&, const TreeValue& given) { return blanks(given); }),
        Rule("xml: blanks where the parse reads no value of an element's own read back as no value",
             "a message, an element whose type has children and one the dictionary does not define take a text of "
             "blanks only, or an empty one (no bytes too), for layout: it reads back as no value",
             xmlDictionary)
            .vanishes([](const WriteContext& c, const TreeValue& given) {
                // The parse gave no value of this element's own a type.
                return blanks(given) && c.elementType(given) == LT_NONE;
            }),
        Rule("xml: a data stream stands in for its element",
             "A data stream (bytes the host marks to be written as they stand) stands in for its element: the bytes "
             "go into the document as they are, past the code-page conversion, in place of the element's tags and "
             "content, and read back as the markup they spell",
             xml)
            .waives([](const WriteContext& c, const MessageTree&, const std::vector<TreeValue>& given) {
                for (const TreeValue& v : given)
                    if (dataStream(v) && v.parent != MessageTree::NO_NODE && !c.attribute(*v.tree, v.node) &&
                        (v.name() != "-" || v.memberIndex >= 0))
                        return true;
                return false;
            }),
        Rule("xml: an element without a value reads back as an empty text",
             "An element with an empty text and one with no value are both written `<ord:remark></ord:remark>`; a "
             "parse with a dictionary reads that back as an empty text, one without a dictionary as no value. On "
             "an element whose type reads no empty text (a number, a date-time, a boolean) the parse refuses it "
             "then, as any text its type does not read",
             xmlDictionary)
            .appears([](const WriteContext&, const TreeValue& read) { return emptyText(read); })
            .refused([](const WriteContext&, const std::vector<TreeValue>&, const VornException& e) {
                // The parse fails converting the empty text of an element
                // without a value (a given empty text is another rule's).
                return holdsNumber(e, 0xC000151C) && convertedEmptyText(e);
            }),
    };
    return rules;
}

namespace {

// Values a reader cannot tell apart: equal as PWFData compares them (a
// decimal by its value, a date-time without the digits it was written
// with, an unsigned integer by its number), NaN equal to NaN.
bool equalValues(const PWFData& a, const PWFData& b)
{
    if (a == b) return true;
    return a.getDataLogicalType() == LT_FLOAT && b.getDataLogicalType() == LT_FLOAT && !a.isNull() && !b.isNull() &&
           std::isnan(a.getDoubleValue()) && std::isnan(b.getDoubleValue());
}

}  // namespace

const WriteRule* waivingRule(const WriteContext& c, const MessageTree& givenTree)
{
    const std::vector<TreeValue> given = treeValues(givenTree, &c);
    for (const WriteRule& rule : writeRules())
        if (rule.applies(c.format) && rule.waives && rule.waives(c, givenTree, given)) return &rule;
    return nullptr;
}

const WriteRule* parseFailureRule(const WriteContext& c, const MessageTree& givenTree, const VornException& e)
{
    const std::vector<TreeValue> given = treeValues(givenTree, &c);
    for (const WriteRule& rule : writeRules()) {
        if (!rule.applies(c.format)) continue;
        if (rule.waives && rule.waives(c, givenTree, given)) return &rule;
        if (rule.refused && rule.refused(c, given, e)) return &rule;
    }
    return nullptr;
}

std::string readBackDifference(const WriteContext& c, const MessageTree& givenTree, const MessageTree& readTree)
{
    const std::vector<TreeValue> given = treeValues(givenTree, &c);
    std::vector<const WriteRule*> rules;
    for (const WriteRule& rule : writeRules()) {
        if (!rule.applies(c.format)) continue;
        if (rule.waives && rule.waives(c, givenTree, given)) return std::string();
        rules.push_back(&rule);
    }
    const std::vector<TreeValue> read = treeValues(readTree, &c);
    auto same = [&](size_t i, size_t j) {
        if (equalValues(*given[i].value, *read[j].value)) return true;
        for (const WriteRule* rule : rules)
            if (rule->same && rule->same(c, given[i], read[j])) return true;
        return false;
    };
    auto vanishes = [&](size_t i) {
        for (const WriteRule* rule : rules)
            if (rule->vanishes && rule->vanishes(c, given[i])) return true;
        return false;
    };
    auto appears = [&](size_t j) {
        for (const WriteRule* rule : rules)
            if (rule->appears && rule->appears(c, read[j])) return true;
        return false;
    };
    // Greedy first: a value read back as itself, else one that may vanish,
    // else one that may appear.
    size_t i = 0, j = 0;
    while (i < given.size() || j < read.size()) {
        if (i < given.size() && j < read.size() && same(i, j)) {
            ++i, ++j;
        } else if (i < given.size() && vanishes(i)) {
            ++i;
        } else if (j < read.size() && appears(j)) {
            ++j;
        } else {
            break;
        }
    }
    if (i == given.size() && j == read.size()) return std::string();
    // Where the greedy walk paired a value that should have vanished, every
    // pairing is tried: reach[a][b] when the first a given values read back
    // as the first b values read.
    const size_t n = given.size(), m = read.size();
    std::vector<std::vector<char>> reach(n + 1, std::vector<char>(m + 1, 0));
    reach[0][0] = 1;
    size_t bestI = 0, bestJ = 0;
    for (size_t a = 0; a <= n; ++a)
        for (size_t b = 0; b <= m; ++b) {
            if (!reach[a][b]) continue;
            if (a + b > bestI + bestJ) bestI = a, bestJ = b;
            if (a < n && b < m && same(a, b)) reach[a + 1][b + 1] = 1;
            if (a < n && vanishes(a)) reach[a + 1][b] = 1;
            if (b < m && appears(b)) reach[a][b + 1] = 1;
        }
    if (reach[n][m]) return std::string();
    std::string line = "after " + std::to_string(bestI) + " values: given ";
    line += bestI < n ? given[bestI].path() + " = " + valueText(*given[bestI].value) : std::string("nothing more");
    line += ", read ";
    line += bestJ < m ? read[bestJ].path() + " = " + valueText(*read[bestJ].value) : std::string("nothing more");
    return line;
}
