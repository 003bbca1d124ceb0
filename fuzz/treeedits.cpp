#include "treeedits.h"

#include "hosttext.h"

#include <cmath>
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

void build(const Node& node, MessageTree::NodeId parent, MessageTree& out)
{
    const MessageTree::NodeId id = out.addNode(parent);
    MessageTreeFields f = node.fields;
    f.name = node.name ? &*node.name : nullptr;
    f.namespaceURI = &node.namespaceURI;
    f.value = node.value ? &*node.value : nullptr;
    f.partialMemberPath = node.partial ? &*node.partial : nullptr;
    out.setFields(id, f);
    if (!node.start.isNull()) out.setStartInfo(id, node.start);
    if (!node.data.isNull()) out.setDataInfo(id, node.data);
    if (!node.end.isNull()) out.setEndInfo(id, node.end);
    if (node.embedded) out.setEmbedded(id, node.embedded);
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
// ranges and beyond; dates a format may not hold; nulls of every type.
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
        return v;
    }();
    return values;
}

// The names an added or renamed node may take: none, the empty name, names
// of the sets' nodes and of their segments, names no XML reader takes, and
// (from the script) a name already in the tree.
const std::vector<const wchar_t*>& names()
{
    static const std::vector<const wchar_t*> n = {
        nullptr, L"", L"A1", L"X", L"Tag", L"Segment", L"Element", L"Repetition", L"Component", L"UNH", L"NAD",
        L"ZZZ", L"PER", L"NTE", L"item", L"note", L"a b", L"1a", L":b", L"xmlns", L"MSH",
    };
    return n;
}

std::string describe(const Node& node, const std::vector<Node*>& all)
{
    size_t at = 0;
    while (at < all.size() && all[at] != &node) ++at;
    std::string s = "node " + std::to_string(at);
    s += node.name ? " " + quotedText(node.name->c_str(), node.name->length()) : std::string(" -");
    return s;
}

}  // namespace

std::vector<std::string> editTree(const MessageTree& tree, EditScript& script, MessageTree& edited)
{
    std::vector<std::string> done;
    std::unique_ptr<Node> root = copyOf(tree);
    edited.clear();
    if (!root) return done;
    const unsigned count = 1 + script.below(3);
    for (unsigned e = 0; e < count; ++e) {
        std::vector<Node*> all;
        collect(*root, all);
        const unsigned what = script.below(9);
        Node& node = *all[script.below(all.size())];
        const std::string at = describe(node, all);
        switch (what) {
        case 0:
        case 1: {  // a value of any type; 1: as a data stream
            const PWFData& v = palette()[script.below(palette().size())];
            node.value = v;
            node.fields.bitStream = what == 1;
            done.push_back(at + (what == 1 ? " gets the data stream " : " gets ") + valueText(v));
            break;
        }
        case 2:
            node.value.reset();
            node.fields.bitStream = false;
            done.push_back(at + " loses its value");
            break;
        case 3: {  // a copy right after it
            if (!node.parent) break;
            node.parent->adopt(node.clone(), node.place() + 1);
            done.push_back(at + " is duplicated");
            break;
        }
        case 4: {  // a new node: any kind and name, shaped like a node of the tree or like none
            std::unique_ptr<Node> made(new Node);
            const Node& like = *all[script.below(all.size())];
            if (script.byte() & 1) made->fields = like.fields;
            made->fields.value = nullptr;
            made->fields.name = nullptr;
            static const int32_t kinds[] = {0, 1, 3, 4, 5, 6};
            made->fields.category = kinds[script.below(6)];
            made->fields.repeatIndex = 0;
            made->fields.bitStream = false;
            const wchar_t* name = names()[script.below(names().size())];
            if (name) made->name = convertString(name);
            if (script.byte() & 1) made->value = palette()[script.below(palette().size())];
            const size_t place = script.below(node.children.size() + 1);
            std::string line = at + " gets a child of kind " + std::to_string(made->fields.category) + " named " +
                               (name ? quotedText(made->name->c_str(), made->name->length()) : std::string("-"));
            if (made->value) line += " = " + valueText(*made->value);
            node.adopt(std::move(made), place);
            done.push_back(line + " at " + std::to_string(place));
            break;
        }
        case 5: {  // a copy of a subtree under another node
            const Node& from = *all[script.below(all.size())];
            const size_t place = script.below(node.children.size() + 1);
            node.adopt(from.clone(), place);
            done.push_back(at + " gets a copy of " + describe(from, all) + " at " + std::to_string(place));
            break;
        }
        case 6: {  // rename: a name of the list or one already in the tree
            if (script.byte() & 1) {
                const Node& other = *all[script.below(all.size())];
                node.name = other.name;
            } else {
                const wchar_t* name = names()[script.below(names().size())];
                node.name.reset();
                if (name) node.name = convertString(name);
            }
            done.push_back(at + " is renamed " +
                           (node.name ? quotedText(node.name->c_str(), node.name->length()) : std::string("-")));
            break;
        }
        case 7: {
            static const int32_t kinds[] = {0, 1, 3, 4, 5, 6};
            node.fields.category = kinds[script.below(6)];
            done.push_back(at + " becomes of kind " + std::to_string(node.fields.category));
            break;
        }
        default: {
            static const int32_t repeats[] = {0, 1, 2, 5, -1, 1000};
            node.fields.repeatIndex = repeats[script.below(6)];
            done.push_back(at + " gets repeat index " + std::to_string(node.fields.repeatIndex));
            break;
        }
        }
    }
    build(*root, MessageTree::NO_NODE, edited);
    return done;
}
