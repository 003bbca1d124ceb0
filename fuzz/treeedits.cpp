#include "treeedits.h"

#include "hosttext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

unsigned EditScript::below(size_t n)
{
    if (n <= 256) return byte() % static_cast<unsigned>(n);
    const unsigned high = byte();
    return ((high << 8) | byte()) % static_cast<unsigned>(n);
}

bool splitEditInput(const uint8_t* data, size_t size, EditScript& script, const uint8_t*& rest, size_t& restSize)
{
    static const char tag[4] = {'E', 'D', 'I', 'T'};
    if (size < sizeof tag + EDIT_SCRIPT_BYTES || std::memcmp(data, tag, sizeof tag) != 0) return false;
    script = EditScript(data + sizeof tag, EDIT_SCRIPT_BYTES);
    rest = data + sizeof tag + EDIT_SCRIPT_BYTES;
    restSize = size - sizeof tag - EDIT_SCRIPT_BYTES;
    return true;
}

std::string editInput(const std::string& script, const std::string& input)
{
    std::string bytes = script.substr(0, EDIT_SCRIPT_BYTES);
    bytes.resize(EDIT_SCRIPT_BYTES, '\0');
    return "EDIT" + bytes + input;
}

namespace {

// A node of the copy: what MessageTreeFields holds, owned, with the rest a
// tree keeps beside it and its children in order.
struct Node {
    MessageTreeFields fields;
    std::optional<VornWstring> name;
    VornWstring namespaceURI;
    std::optional<PWFData> value;
    std::optional<std::vector<FIPartialMember>> partial;
    WorkerInfoPtr start, data, end;
    const DictionaryInfo* embedded = nullptr;
    std::vector<std::unique_ptr<Node>> children;
    Node* parent = nullptr;
    unsigned touch = 0;  // EditTouch

    std::unique_ptr<Node> clone() const
    {
        std::unique_ptr<Node> copy(new Node);
        copy->fields = fields;
        copy->name = name;
        copy->namespaceURI = namespaceURI;
        copy->value = value;
        copy->partial = partial;
        copy->start = start;
        copy->data = data;
        copy->end = end;
        copy->embedded = embedded;
        copy->touch = touch;
        for (const auto& child : children) copy->adopt(child->clone(), copy->children.size());
        return copy;
    }
    Node& adopt(std::unique_ptr<Node> child, size_t at)
    {
        child->parent = this;
        Node& added = *child;
        children.insert(children.begin() + static_cast<std::ptrdiff_t>(std::min(at, children.size())),
                        std::move(child));
        return added;
    }
    size_t place() const
    {
        for (size_t i = 0; i < parent->children.size(); ++i)
            if (parent->children[i].get() == this) return i;
        return 0;
    }
};

// The copy of a tree built in document order, as a parse builds it: its
// nodes' numbers are their places in a walk in document order.
std::unique_ptr<Node> copyOf(const MessageTree& tree)
{
    if (tree.empty()) return nullptr;
    std::unique_ptr<Node> root;
    std::vector<Node*> open;
    FITreeIterator it = tree.getRootIterator();
    MessageTree::NodeId id = 0;
    for (;;) {
        std::unique_ptr<Node> made(new Node);
        const MessageTreeFields f = tree.fields(id);
        made->fields = f;
        if (f.name) made->name = *f.name;
        if (f.namespaceURI) made->namespaceURI = *f.namespaceURI;
        if (f.value && !f.value->isNothing()) made->value = *f.value;
        if (f.partialMemberPath && !f.partialMemberPath->empty()) made->partial = *f.partialMemberPath;
        made->start = it.getStartWorkerInfo();
        made->data = it.getDataWorkerInfo();
        made->end = it.getEndWorkerInfo();
        made->embedded = tree.embedded(id);
        Node* node = made.get();
        if (open.empty())
            root = std::move(made);
        else
            open.back()->adopt(std::move(made), open.back()->children.size());
        ++id;
        if (it.moveToFirstChild()) {
            open.push_back(node);
            continue;
        }
        while (!it.moveToNextSibling()) {
            if (open.empty() || !it.moveToParent()) return root;
            open.pop_back();
        }
    }
}

void build(const Node& node, MessageTree::NodeId parent, EditedTree& out)
{
    const MessageTree::NodeId id = out.tree.addNode(parent);
    if (out.touch.size() <= id) out.touch.resize(id + 1, 0);
    out.touch[id] = node.touch;
    MessageTreeFields f = node.fields;
    f.name = node.name ? &*node.name : nullptr;
    f.namespaceURI = &node.namespaceURI;
    f.value = node.value ? &*node.value : nullptr;
    f.partialMemberPath = node.partial ? &*node.partial : nullptr;
    out.tree.setFields(id, f);
    if (!node.start.isNull()) out.tree.setStartInfo(id, node.start);
    if (!node.data.isNull()) out.tree.setDataInfo(id, node.data);
    if (!node.end.isNull()) out.tree.setEndInfo(id, node.end);
    if (node.embedded) out.tree.setEmbedded(id, node.embedded);
    for (const auto& child : node.children) build(*child, id, out);
}

void collect(Node& node, std::vector<Node*>& all)
{
    all.push_back(&node);
    for (const auto& child : node.children) collect(*child, all);
}

PWFData text(const std::u16string& s)
{
    return PWFData(reinterpret_cast<const unsigned short*>(s.data()), static_cast<int32_t>(s.size()), LT_STRING);
}

PWFData decimal(const std::u16string& s)
{
    return PWFData(reinterpret_cast<const unsigned short*>(s.data()), static_cast<int32_t>(s.size()), LT_DECIMAL);
}

PWFData bytes(const std::string& b)
{
    return PWFData(reinterpret_cast<const unsigned char*>(b.data()), static_cast<int32_t>(b.size()), LT_BINARY,
                   OWN_COPY);
}

PWFData date(int32_t year, int32_t month, int32_t day, int32_t hour = PWFDateTime::UNSET,
             int32_t minute = PWFDateTime::UNSET, int32_t second = PWFDateTime::UNSET)
{
    PWFDateTime d;
    d.year = year;
    d.month = month;
    d.day = day;
    d.hour = hour;
    d.minute = minute;
    d.second = second;
    if (hour == PWFDateTime::UNSET) {
        d.kind = PWFDateTime::DATE;
    } else {
        d.nanosecond = 0;
    }
    return PWFData(d);
}

PWFData timeOfDay(int32_t hour, int32_t minute, int32_t second)
{
    PWFDateTime d;
    d.hour = hour;
    d.minute = minute;
    d.second = second;
    d.nanosecond = 0;
    d.kind = PWFDateTime::TIME;
    return PWFData(d);
}

PWFData interval(int32_t sign, int32_t months, int32_t days, int32_t seconds)
{
    PWFInterval v;
    v.sign = sign;
    v.months = months;
    v.days = days;
    v.seconds = seconds;
    return PWFData(v);
}

// The values a host may set: texts with the markup of every set (EDIFACT,
// X12, HL7 separators, XML's special characters), empty, blanks, controls,
// line breaks and characters beyond ASCII; numbers at the ends of their
// ranges and beyond; dates a format may not hold, with and without a time;
// nulls of every type; bytes, some of which spell markup. New values go at
// the end: a kept input names a value by its place.
const std::vector<PWFData>& palette()
{
    static const std::vector<PWFData> values = [] {
        std::vector<PWFData> v;
        for (const char16_t* s :
             {u"", u" ", u"   ", u"A", u"XY", u"abc", u"5", u"-7", u"1.5", u"0", u"9x", u"T", u"F", u"true",
              u"20240315", u"2024-03-15", u"1200", u"\t", u"\r", u"\n", u"a\r\nb", u"a\nb", u"A ", u" A",
              u"\x01", u"\x1F", u"\x7F", u"\u00E9", u"\u20AC", u"\U0001F600", u"\uFFFD", u"+", u":", u"'",
              u"?", u"*", u"~", u"^", u"|", u"\\", u"&", u"<", u">", u"\"", u"a+b:c'd", u"x*y~z|w^v\\u&t",
              u"]]>", u"UNA", u"ISA", u"MSH", u"UNA:+.? '", u"1 2", u"NULL", u"null"})
            v.push_back(text(s));
        for (long long i : {0LL, 1LL, 2LL, -1LL, -7LL, 9LL, 380LL, 4294967297LL})
            v.push_back(PWFData(i));
        v.push_back(PWFData(std::numeric_limits<long long>::max()));
        v.push_back(PWFData(std::numeric_limits<long long>::min()));
        v.push_back(PWFData(5LL, true));
        v.push_back(PWFData(std::numeric_limits<long long>::min(), true));  // 2^63
        v.push_back(PWFData(-1LL, true));                                     // 2^64 - 1
        for (const char16_t* s : {u"0", u"9", u"1.5", u"-0.25", u"0.10", u"12345678901234567890.123456789"})
            v.push_back(decimal(s));
        for (double d : {0.0, -0.0, 1.0, 0.1, 1.5, 9.0, 5e-324, 1e300, 123456789.125,
                         std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN()})
            v.push_back(PWFData(d));
        v.push_back(PWFData(true));
        v.push_back(PWFData(false));
        v.push_back(date(2024, 3, 15, 11, 55, 0));
        v.push_back(date(2024, 3, 15));
        v.push_back(timeOfDay(12, 0, 0));
        v.push_back(date(0, 1, 2));
        v.push_back(date(0, 2, 29));
        v.push_back(date(10000, 1, 1));
        v.push_back(date(1582, 10, 10));
        v.push_back(date(1999, 12, 31, 23, 59, 59));
        v.push_back(interval(1, 14, 2, 3));
        v.push_back(interval(-1, 0, 1, 0));
        v.push_back(interval(1, 0, 0, 0));
        for (const std::string& b :
             {std::string(), std::string("\x01\x02"), std::string("RAWE"), std::string(1, '\0'), std::string("\xFF\xFE")})
            v.push_back(bytes(b));
        for (ELogicalType t : {LT_STRING, LT_INTEGER, LT_FLOAT, LT_BINARY, LT_BOOLEAN, LT_INTERVAL, LT_DATETIME,
                               LT_DECIMAL})
            v.push_back(PWFData(t));
        // Date-times with a time where a format may hold none of them.
        v.push_back(date(0, 1, 2, 11, 55, 30));
        v.push_back(date(10000, 1, 1, 0, 0, 0));
        v.push_back(date(1582, 10, 10, 12, 30, 0));
        v.push_back(date(2024, 3, 15, 11, 55, 30));
        // Bytes that spell markup of the sets: a segment's content, a
        // segment, an element.
        for (const std::string& b : {std::string("AAI+++A"), std::string("FTX+AAI+++A"), std::string("N1*ST*X"),
                                     std::string("NTE|1||x"), std::string("<raw>\xC3\xA9</raw>"),
                                     std::string("<a/>"), std::string("A:B")})
            v.push_back(bytes(b));
        return v;
    }();
    return values;
}

// The names an added or renamed node may take: none, the empty name, names
// of the sets' nodes and of their segments, names no XML reader takes, and
// (from the script) a name already in the tree. New names go at the end.
const std::vector<const wchar_t*>& names()
{
    static const std::vector<const wchar_t*> n = {
        nullptr, L"", L"A1", L"X", L"Tag", L"Segment", L"Element", L"Repetition", L"Component", L"UNH", L"NAD",
        L"ZZZ", L"PER", L"NTE", L"item", L"note", L"a b", L"1a", L":b", L"xmlns", L"MSH",
        L"DTM", L"Field", L"Subcomponent", L"@id", L"type",
    };
    return n;
}

// The kinds an added node or a kind edit gives: those of the parses (0, 1,
// 3 to 6) first, then those no parse here gives (2, 7, 8).
const int32_t KINDS[] = {0, 1, 3, 4, 5, 6, 2, 7, 8};
const int32_t REPEATS[] = {0, 1, 2, 5, -1, 1000, 3, 7};

std::string describe(const Node& node, const std::vector<Node*>& all)
{
    size_t at = 0;
    while (at < all.size() && all[at] != &node) ++at;
    std::string s = "node " + std::to_string(at);
    s += node.name ? " " + quotedText(node.name->c_str(), node.name->length()) : std::string(" -");
    return s;
}

void touchAll(Node& node, unsigned touch)
{
    node.touch |= touch;
    for (auto& child : node.children) touchAll(*child, touch);
}

// Whether two nodes are of one element: the same member, element and type,
// and for a node the dictionary does not define, the same name.
bool sameElement(const Node& a, const Node& b)
{
    if (a.fields.memberIndex != b.fields.memberIndex || a.fields.tagIndex != b.fields.tagIndex ||
        a.fields.typeIndex != b.fields.typeIndex || a.fields.category != b.fields.category)
        return false;
    if (a.fields.memberIndex >= 0 || a.fields.tagIndex >= 0) return true;
    return a.name == b.name;
}

bool plainValue(const Node& n) { return n.value && !n.value->isNull() && !n.fields.bitStream; }

// A character of the same class in place of c: the next digit, capital or
// small letter; another character stays.
char16_t nextOfClass(char16_t c)
{
    if (c >= u'0' && c <= u'9') return c == u'9' ? u'0' : static_cast<char16_t>(c + 1);
    if (c >= u'A' && c <= u'Z') return c == u'Z' ? u'A' : static_cast<char16_t>(c + 1);
    if (c >= u'a' && c <= u'z') return c == u'z' ? u'a' : static_cast<char16_t>(c + 1);
    return c;
}

// The value changed a little, in its own type and within the range its
// element held it in: a text with one letter or digit changed, a number
// with its last digit changed (not its count of digits), a float doubled, a
// boolean negated, a date a day on, bytes with one bit changed.
PWFData changed(const PWFData& v, unsigned k)
{
    switch (v.getDataLogicalType()) {
    case LT_STRING:
    case LT_DECIMAL: {
        std::u16string s(reinterpret_cast<const char16_t*>(v.getStringValue()),
                         static_cast<size_t>(v.getStringLength()));
        if (s.empty()) return v.getDataLogicalType() == LT_STRING ? text(u"A") : decimal(u"1");
        // The k-th letter or digit from the end (a decimal's last digit
        // first), else the last character.
        std::vector<size_t> places;
        for (size_t i = s.size(); i > 0; --i)
            if (nextOfClass(s[i - 1]) != s[i - 1]) places.push_back(i - 1);
        if (places.empty()) return v;
        const size_t at = places[v.getDataLogicalType() == LT_DECIMAL ? 0 : k % places.size()];
        s[at] = nextOfClass(s[at]);
        return v.getDataLogicalType() == LT_STRING ? text(s) : decimal(s);
    }
    case LT_INTEGER: {
        if (v.isUnsigned()) {
            const unsigned long long n = v.getUInt64Value();
            const bool end = n == std::numeric_limits<unsigned long long>::max();
            return PWFData(static_cast<long long>(n % 10 < 9 && !end ? n + 1 : n - 1), true);
        }
        const long long n = v.getInt64Value();
        const long long away = n < 0 ? -1 : 1;
        const long long last = n < 0 ? -(n % 10) : n % 10;
        // At the ends of the range the step goes toward zero.
        const bool end = n == std::numeric_limits<long long>::max() || n == std::numeric_limits<long long>::min();
        return PWFData(last < 9 && !end ? n + away : n - away);
    }
    case LT_FLOAT: {
        const double d = v.getDoubleValue();
        if (!std::isfinite(d)) return v;
        return PWFData(d == 0 ? 1.0 : std::fabs(d) < 1e30 ? d * 2 : d / 2);
    }
    case LT_BOOLEAN: return PWFData(!v.getBoolValue());
    case LT_DATETIME: {
        PWFDateTime d = v.getDateTimeValue();
        if (d.day != PWFDateTime::UNSET) d.day = d.day < 28 ? d.day + 1 : d.day - 1;
        else if (d.minute != PWFDateTime::UNSET) d.minute = d.minute < 59 ? d.minute + 1 : d.minute - 1;
        else if (d.hour != PWFDateTime::UNSET) d.hour = d.hour < 23 ? d.hour + 1 : d.hour - 1;
        else if (d.month != PWFDateTime::UNSET) d.month = d.month < 12 ? d.month + 1 : d.month - 1;
        else if (d.year != PWFDateTime::UNSET) d.year = d.year < 9999 ? d.year + 1 : d.year - 1;
        return PWFData(d);
    }
    case LT_BINARY: {
        std::string b(reinterpret_cast<const char*>(v.getBinaryValue()), static_cast<size_t>(v.getDataLength()));
        if (b.empty()) return v;
        b[k % b.size()] = static_cast<char>(b[k % b.size()] ^ 1);
        return bytes(b);
    }
    case LT_INTERVAL: {
        PWFInterval i = v.getIntervalValue();
        i.days = i.days < 1000 ? i.days + 1 : i.days - 1;
        return PWFData(i);
    }
    default: return v;
    }
}

// A value of the node's own element: that of another node of the same
// element, or its own changed a little; none where the node has no value
// and no node of its element has one.
std::optional<PWFData> ownTypeValue(const Node& node, const std::vector<Node*>& all, EditScript& script)
{
    const unsigned how = script.byte();
    std::vector<const PWFData*> peers;
    const bool own = plainValue(node);
    for (const Node* n : all)
        if (n != &node && sameElement(*n, node) && plainValue(*n) && !(own && *n->value == *node.value))
            peers.push_back(&*n->value);
    if (!peers.empty() && ((how & 3) == 0 || !own)) return *peers[script.below(peers.size())];
    if (!own) return std::nullopt;
    return changed(*node.value, how >> 2);
}

// The markup the tree's own service segments set (EDIFACT UNA, X12 ISA,
// HL7 MSH, BHS and FHS), else the default markup of every set and XML's
// special characters.
std::u16string fileMarkup(const Node& root)
{
    std::u16string markup;
    for (const auto& child : root.children) {
        if (!child->name) continue;
        const VornWstring& name = *child->name;
        const std::u16string tag(reinterpret_cast<const char16_t*>(name.c_str()), name.length());
        std::u16string values;
        for (const auto& part : child->children)
            if (part->value && part->value->getDataLogicalType() == LT_STRING && !part->value->isNull())
                values.append(reinterpret_cast<const char16_t*>(part->value->getStringValue()),
                              static_cast<size_t>(part->value->getStringLength()));
        if (tag == u"UNA" && values.size() >= 6) markup += {values[0], values[1], values[3], values[5], u'*'};
        else if (tag == u"ISA" && values.size() >= 103) markup += {values[0], values[101], values[102], u'^'};
        else if ((tag == u"MSH" || tag == u"BHS" || tag == u"FHS") && values.size() >= 2) markup += values.substr(0, 5);
    }
    if (markup.empty()) markup = u":+?'*~^|\\&<>\"";
    return markup;
}

// A text that holds the file's markup: a character of it alone, between
// letters, or two of them.
PWFData markupText(const std::u16string& markup, EditScript& script)
{
    const char16_t m = markup[script.below(markup.size())];
    const char16_t n = markup[script.below(markup.size())];
    switch (script.below(4)) {
    case 0: return text(std::u16string(1, m));
    case 1: return text(std::u16string(u"a") + m + u"b");
    case 2: return text(std::u16string(u"a") + m);
    default: return text(std::u16string(1, m) + u"b" + n + u"c");
    }
}

// The edits, by the place of the first byte that picks each.
enum Edit { OWN, PALETTE, STREAM, MARKUP, CLEAR, DUPLICATE, ADD, COPY, RENAME, KIND, REPEAT, REMOVE };
// Two in five edits, and four in five of those that set a value, give a
// value of the element's own type, so that most writes succeed and are
// compared. A kept input names an edit by its place: new places go at the
// end.
// The last places pick their node by its depth first (the root, a segment,
// a field...), so that edits of the structure reach every level alike, and
// add a node shaped like a child of the node it goes under.
struct EditChoice {
    Edit what;
    bool byDepth;
};
const EditChoice EDITS[] = {
    {OWN, false},   {PALETTE, false}, {STREAM, false}, {MARKUP, false},    {CLEAR, false},  {DUPLICATE, false},
    {ADD, false},   {COPY, false},    {RENAME, false}, {KIND, false},      {REPEAT, false}, {REMOVE, false},
    {OWN, false},   {OWN, false},     {OWN, false},    {OWN, false},       {OWN, false},    {OWN, false},
    {OWN, false},   {OWN, false},     {OWN, false},    {OWN, false},       {OWN, false},    {OWN, false},
    {OWN, false},   {OWN, false},     {OWN, false},    {CLEAR, false},     {DUPLICATE, false}, {REPEAT, false},
    {RENAME, false}, {PALETTE, false}, {CLEAR, true},  {DUPLICATE, true},  {ADD, true},     {COPY, true},
    {REMOVE, true}, {ADD, true},      {DUPLICATE, true}, {REMOVE, true},
};

// A node picked by its depth first, then among the nodes of that depth.
Node& byDepth(const std::vector<Node*>& all, EditScript& script)
{
    std::vector<size_t> depth(all.size(), 0);
    size_t deepest = 0;
    for (size_t i = 1; i < all.size(); ++i) {
        for (const Node* p = all[i]->parent; p; p = p->parent) ++depth[i];
        deepest = std::max(deepest, depth[i]);
    }
    const size_t d = script.below(deepest + 1);
    std::vector<Node*> level;
    for (size_t i = 0; i < all.size(); ++i)
        if (depth[i] == d) level.push_back(all[i]);
    return *level[script.below(level.size())];
}

}  // namespace

void editTree(const MessageTree& tree, EditScript& script, EditedTree& edited)
{
    edited.tree.clear();
    edited.touch.clear();
    edited.edits.clear();
    std::vector<std::string>& done = edited.edits;
    std::unique_ptr<Node> root = copyOf(tree);
    if (!root) return;
    const std::u16string markup = fileMarkup(*root);
    const unsigned count = 1 + script.below(3);
    for (unsigned e = 0; e < count; ++e) {
        std::vector<Node*> all;
        collect(*root, all);
        const EditChoice choice = EDITS[script.below(sizeof EDITS / sizeof EDITS[0])];
        const Edit what = choice.what;
        Node& node = choice.byDepth ? byDepth(all, script) : *all[script.below(all.size())];
        const std::string at = describe(node, all);
        switch (what) {
        case OWN:
        case PALETTE:
        case STREAM:
        case MARKUP: {
            std::optional<PWFData> v;
            if (what == OWN) {
                // A value of the element's own type goes to a node that has
                // one: a structure passes it to its first child.
                Node* target = &node;
                while (!plainValue(*target) && !target->children.empty()) target = target->children.front().get();
                if (target != &node) {
                    v = ownTypeValue(*target, all, script);
                    if (v) {
                        target->value = *v;
                        target->fields.bitStream = false;
                        target->touch |= TOUCH_VALUE;
                        done.push_back(describe(*target, all) + " gets " + valueText(*v));
                        break;
                    }
                }
                v = ownTypeValue(node, all, script);
            }
            else if (what == MARKUP) v = markupText(markup, script);
            if (!v) v = palette()[script.below(palette().size())];
            node.value = *v;
            node.fields.bitStream = what == STREAM;
            node.touch |= TOUCH_VALUE;
            done.push_back(at + (what == STREAM ? " gets the data stream " : " gets ") + valueText(*v));
            break;
        }
        case CLEAR:
            node.value.reset();
            node.fields.bitStream = false;
            node.touch |= TOUCH_CLEARED;
            done.push_back(at + " loses its value");
            break;
        case DUPLICATE: {  // a copy right after it
            if (!node.parent) break;
            std::unique_ptr<Node> copy = node.clone();
            touchAll(*copy, TOUCH_ADDED);
            node.parent->touch |= TOUCH_CHILDREN;
            node.parent->adopt(std::move(copy), node.place() + 1);
            done.push_back(at + " is duplicated");
            break;
        }
        case ADD: {  // a new node: any kind and name, shaped like a node of the tree or like none
            std::unique_ptr<Node> made(new Node);
            // Picked by depth, like one of the children it joins.
            const Node& like = choice.byDepth && !node.children.empty()
                                   ? *node.children[script.below(node.children.size())]
                                   : *all[script.below(all.size())];
            const unsigned shape = script.byte() | (choice.byDepth ? 1u : 0u);
            if (shape & 1) made->fields = like.fields;
            made->fields.value = nullptr;
            made->fields.name = nullptr;
            made->fields.category = KINDS[script.below(sizeof KINDS / sizeof KINDS[0])];
            made->fields.repeatIndex = 0;
            made->fields.bitStream = false;
            if (shape & 2) {
                made->name = all[script.below(all.size())]->name;  // a name of the tree
            } else {
                const wchar_t* name = names()[script.below(names().size())];
                if (name) made->name = convertString(name);
            }
            const unsigned valued = script.byte();
            if (valued & 1) {
                made->value = palette()[script.below(palette().size())];
                made->fields.bitStream = (valued & 2) != 0;
            }
            made->touch = TOUCH_ADDED;
            const size_t place = script.below(node.children.size() + 1);
            std::string line = at + " gets a child of kind " + std::to_string(made->fields.category) + " named " +
                               (made->name ? quotedText(made->name->c_str(), made->name->length()) : std::string("-"));
            if (made->value) line += (made->fields.bitStream ? " = the data stream " : " = ") + valueText(*made->value);
            node.touch |= TOUCH_CHILDREN;
            node.adopt(std::move(made), place);
            done.push_back(line + " at " + std::to_string(place));
            break;
        }
        case COPY: {  // a copy of a subtree under another node
            const Node& from = *all[script.below(all.size())];
            const size_t place = script.below(node.children.size() + 1);
            std::unique_ptr<Node> copy = from.clone();
            touchAll(*copy, TOUCH_ADDED);
            node.touch |= TOUCH_CHILDREN;
            node.adopt(std::move(copy), place);
            done.push_back(at + " gets a copy of " + describe(from, all) + " at " + std::to_string(place));
            break;
        }
        case RENAME: {  // a name of the list or one already in the tree
            if (script.byte() & 1) {
                const Node& other = *all[script.below(all.size())];
                node.name = other.name;
            } else {
                const wchar_t* name = names()[script.below(names().size())];
                node.name.reset();
                if (name) node.name = convertString(name);
            }
            node.touch |= TOUCH_RENAMED;
            done.push_back(at + " is renamed " +
                           (node.name ? quotedText(node.name->c_str(), node.name->length()) : std::string("-")));
            break;
        }
        case KIND:
            node.fields.category = KINDS[script.below(sizeof KINDS / sizeof KINDS[0])];
            node.touch |= TOUCH_KIND;
            done.push_back(at + " becomes of kind " + std::to_string(node.fields.category));
            break;
        case REPEAT:
            node.fields.repeatIndex = REPEATS[script.below(sizeof REPEATS / sizeof REPEATS[0])];
            node.touch |= TOUCH_REPEAT;
            done.push_back(at + " gets repeat index " + std::to_string(node.fields.repeatIndex));
            break;
        case REMOVE: {
            if (!node.parent) break;
            Node& parent = *node.parent;
            parent.touch |= TOUCH_CHILDREN;
            parent.children.erase(parent.children.begin() + static_cast<std::ptrdiff_t>(node.place()));
            done.push_back(at + " is removed");
            break;
        }
        }
    }
    build(*root, MessageTree::NO_NODE, edited);
}

void recordEditOutcome(const char* target, const EditedTree& edited, const uint8_t* input, size_t size,
                       EditOutcome outcome, const std::string& rules)
{
    static const char* const names[] = {"refused", "compared", "allowed", "excused"};
    const char* name = names[static_cast<int>(outcome)];
    if (std::getenv("VORN_EDIT_VERBOSE")) {
        for (const std::string& edit : edited.edits) std::fprintf(stderr, "edit: %s\n", edit.c_str());
        std::fprintf(stderr, "outcome: %s%s%s\n", name, rules.empty() ? "" : " by ", rules.c_str());
    }
    const char* path = std::getenv("VORN_EDIT_STATS");
    if (!path) return;
    std::string line = std::string(target) + "\t" + name + "\t" + rules + "\t";
    // The input's length and hash, to tell an input whose bytes are still
    // those of its sample from one a mutation changed.
    uint64_t hash = 0xcbf29ce484222325u;
    for (size_t i = 0; i < size; ++i) hash = (hash ^ input[i]) * 0x100000001b3u;
    char whole[48];
    std::snprintf(whole, sizeof whole, "%zu:%016llx\t", size, static_cast<unsigned long long>(hash));
    line += whole;
    static const char hex[] = "0123456789abcdef";
    for (size_t i = 0; i < size && i < 48; ++i) {
        line += hex[input[i] >> 4];
        line += hex[input[i] & 15];
    }
    line += "\n";
    // One write of the whole line: processes of a run append side by side.
    if (FILE* f = std::fopen(path, "a")) {
        std::fwrite(line.data(), 1, line.size(), f);
        std::fclose(f);
    }
}
