// XML documents per second through the XML writer, next to a plain tree walk
// that prints the same document in the same run.
//
// The tree is built once: an Order message of N lines, each line an element
// with an attribute, a string (with a character to escape), an integer and a
// decimal. One writer writes it again and again, as a worker writes message
// after message: with its dictionary (namespaces off, and on with every
// element in a namespace), and without a dictionary (self-defining nodes).
// Sizes of 1000, 10000 and 100000 lines show whether the cost per line stays
// flat (linear cost); bytes_per_second is the UTF-8 output per second.
//
// The baseline walks the same tree with the tree iterator and prints the
// same elements into a std::string: names from the nodes, values converted
// with snprintf, the five special characters escaped. It has no dictionary
// lookups and no code-page conversion: it is the floor. Beside the
// namespaced write it prints the same prefixes: every element in the
// namespace gets it, and the root declares it. The closing table gives
// each write's time as a ratio to its own baseline.
#include "benchbuffers.h"
#include "benchsupport.h"

#include "bitstreambuffer.h"

#include "dictbuilder.h"
#include "messageinfo.h"
#include "messagetree.h"
#include "xmldictionaryinfo.h"
#include "xmlwriter.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

namespace {

std::time_t fixedClock() { return 1700000000; }


const wchar_t* const kUri = L"urn:orders";

// The message set: Order of lines; a line of id (an attribute), text, count
// and amount.
struct Orders {
    DictBuilder b{L"XML1"};
    int32_t order, line, id, text, count, amount;
    int32_t mLine, mId, mText, mCount, mAmount;
    XMLDictionaryInfo d;
    explicit Orders(bool namespaces)
    {
        b.xmlTables();
        b.messageSetProperty(L"Suppress Timestamp Comment", 1);
        int32_t ns = -1;
        if (namespaces) {
            b.namespaceFlag(1);
            ns = b.addNamespace(kUri);
            b.namespaceProperty(ns, L"Preferred Prefix", L"o");
        }
        int32_t str = b.simpleType(L"string", LT_STRING);
        int32_t integer = b.simpleType(L"int", LT_INTEGER);
        int32_t dec = b.simpleType(L"decimal", LT_DECIMAL);
        int32_t lineType = b.complexType(L"LineType");
        int32_t orderType = b.complexType(L"OrderType");
        id = b.element(L"id", str);
        text = b.element(L"text", str);
        count = b.element(L"count", integer);
        amount = b.element(L"amount", dec);
        line = b.element(L"line", lineType);
        mId = b.member(lineType, id);
        mText = b.member(lineType, text);
        mCount = b.member(lineType, count);
        mAmount = b.member(lineType, amount);
        mLine = b.member(orderType, line, 0, Occurs::Unbounded);
        order = b.message(L"Order", orderType);
        if (ns >= 0)
            for (int32_t t : {order, line, text, count, amount}) b.elementNamespace(t, ns);
        b.tagProperty(order, L"XML Name", L"Order");
        const std::pair<int32_t, const wchar_t*> names[] = {
            {mLine, L"line"}, {mId, L"id"}, {mText, L"text"}, {mCount, L"count"}, {mAmount, L"amount"}};
        for (const auto& n : names) b.memberProperty(n.first, L"XML Name", n.second);
        b.memberProperty(mId, L"Render", 1);
        b.loadInto(d);
    }

    // A child of parent for member memberId of element tag.
    MessageTreeNode& add(MessageTreeNode& parent, const wchar_t* name, int32_t memberId, int32_t tag,
                         int32_t category) const
    {
        return parent.add(name).memberId(memberId).memberIndex(b.memberIndex(memberId)).tagId(b.tagId(tag))
            .tagIndex(tag).category(category);
    }
};

// The tree of lines; dictionary-defined nodes with orders, self-defining
// ones without (the attribute then marked by its name).
void build(MessageTree& tree, const Orders* orders, bool namespaces, int lines)
{
    MessageTreeNode& root = tree.root(L"Order").category(orders ? 6 : 5);
    if (orders) root.tagId(orders->b.tagId(orders->order)).tagIndex(orders->order);
    const PWFData text(convertString(L"Widget & gadget, size M"));
    const PWFData amount(convertString(L"1234.50"), LT_DECIMAL);
    for (int i = 0; i < lines; ++i) {
        MessageTreeNode& line = orders ? orders->add(root, L"line", orders->mLine, orders->line, 3)
                                       : root.add(L"line").category(0);
        MessageTreeNode& id = orders ? orders->add(line, L"id", orders->mId, orders->id, 1)
                                     : line.add(L"@id").category(0);
        id.value(PWFData(convertString((L"L" + std::to_wstring(i)).c_str())));
        MessageTreeNode* values[3] = {
            orders ? &orders->add(line, L"text", orders->mText, orders->text, 1) : &line.add(L"text").category(0),
            orders ? &orders->add(line, L"count", orders->mCount, orders->count, 1) : &line.add(L"count").category(0),
            orders ? &orders->add(line, L"amount", orders->mAmount, orders->amount, 1)
                   : &line.add(L"amount").category(0)};
        values[0]->value(text);
        values[1]->value(PWFData(static_cast<long long>(i) * 7 + 3));
        values[2]->value(amount);
        if (namespaces) {
            line.namespaceURI(convertString(kUri));
            for (MessageTreeNode* v : values) v->namespaceURI(convertString(kUri));
        }
    }
    if (namespaces) root.namespaceURI(convertString(kUri));
}

void escapeInto(std::string& out, const std::string& text)
{
    for (char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '\'': out += "&apos;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
}

std::string valueText(const PWFData& v)
{
    char buf[32];
    switch (v.getDataLogicalType()) {
    case LT_INTEGER: std::snprintf(buf, sizeof buf, "%lld", v.getInt64Value()); return buf;
    case LT_STRING:
    case LT_DECIMAL: return vornToUtf8(v.getStringValue(), static_cast<unsigned int>(v.getStringLength()));
    default: return std::string();
    }
}

// The floor: the same elements printed straight from the tree; with
// namespaces, those of the namespace kUri with the prefix "o".
size_t baselineWrite(const MessageTree& tree, std::string& out, bool namespaces)
{
    static const VornWstring uri = convertString(kUri);
    out.clear();
    FITreeIterator node = tree.getRootIterator();
    // Iterative walk, as the writer's.
    struct Frame {
        bool childrenDone;
    };
    std::vector<Frame> stack;
    auto name = [namespaces](const FITreeIterator& n) {
        const unsigned short* t = n.getTagName();
        std::string local = vornToUtf8(t, VornWstring::stringLength(t));
        return namespaces && n.getNamespaceURI() == uri ? "o:" + local : local;
    };
    out += "<" + name(node);
    if (namespaces) out += " xmlns:o=\"urn:orders\"";
    out += ">";
    stack.push_back({!node.moveToFirstChild()});
    while (!stack.empty()) {
        if (stack.back().childrenDone) {
            stack.pop_back();
            out += "</" + name(node) + ">";
            if (stack.empty()) break;
            if (!node.moveToNextSibling()) {
                node.moveToParent();
                stack.back().childrenDone = true;
            }
            continue;
        }
        out += "<" + name(node);
        bool hasChildren = node.moveToFirstChild();
        if (hasChildren) {
            // Attributes first: the children named "@...".
            do {
                std::string n = name(node);
                if (!n.empty() && n[0] == '@') {
                    out += " " + n.substr(1) + "=\"";
                    escapeInto(out, valueText(node.getData()));
                    out += "\"";
                }
            } while (node.moveToNextSibling());
            node.moveToParent();
        }
        out += ">";
        escapeInto(out, valueText(node.getData()));
        bool descended = false;
        if (hasChildren && node.moveToFirstChild()) {
            // Skip attribute children in content.
            while (name(node)[0] == '@' && node.moveToNextSibling()) {
            }
            if (name(node)[0] != '@') {
                stack.push_back({false});
                descended = true;
            } else {
                node.moveToParent();
            }
        }
        if (!descended) {
            out += "</" + name(node) + ">";
            if (!node.moveToNextSibling()) {
                node.moveToParent();
                stack.back().childrenDone = true;
            }
        }
    }
    return out.size();
}

struct Case {
    const char* name;
    bool dictionary;
    bool namespaces;
};

void writeCase(benchmark::State& state, const Case& c)
{
    const int lines = static_cast<int>(state.range(0));
    std::unique_ptr<Orders> orders(c.dictionary ? new Orders(c.namespaces) : nullptr);
    MessageTree tree;
    build(tree, orders.get(), c.namespaces, lines);
    MessageInfo info;
    XMLWriter writer(nullptr);
    writer.setClock(&fixedClock);
    if (orders) {
        writer.setNamespacesOn(orders->d.namespacesEnabled());
        writer.setXMLWireFormatDescriptor(&orders->d);
    }
    writer.initializeWrite(&info, nullptr, &info, nullptr);
    if (orders) writer.setConverterDateTimeProperties();
    writer.setFIMessageTree(&tree);
    int64_t bytes = 0;
    const unsigned long long before = vornbench::allocations();
    vornbench::ReusedOutput out;
    for (auto _ : state) {
        out.reset();
        bytes += writer.write(&out, nullptr, 0);
        benchmark::DoNotOptimize(out.data());
    }
    vornbench::finish(state, before);
    state.SetBytesProcessed(bytes);
    state.SetComplexityN(lines);
    state.counters["ns/line"] = benchmark::Counter(static_cast<double>(lines),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

void baselineCase(benchmark::State& state, bool namespaces)
{
    const int lines = static_cast<int>(state.range(0));
    MessageTree tree;
    build(tree, nullptr, namespaces, lines);
    std::string out;
    int64_t bytes = 0;
    const unsigned long long before = vornbench::allocations();
    for (auto _ : state) {
        bytes += static_cast<int64_t>(baselineWrite(tree, out, namespaces));
        benchmark::DoNotOptimize(out.data());
    }
    vornbench::finish(state, before);
    state.SetBytesProcessed(bytes);
    state.SetComplexityN(lines);
    state.counters["ns/line"] = benchmark::Counter(static_cast<double>(lines),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

}  // namespace

void vornbench::registerBenchmarks()
{
    static const Case cases[] = {
        {"write/dictionary", true, false},
        {"write/namespaces", true, true},
        {"write/selfdefining", false, false},
    };
    for (const Case& c : cases) {
        const Case* p = &c;
        const std::string name = c.name;
        vornbench::single(name + "/ours", [p](benchmark::State& s) { writeCase(s, *p); })
            ->RangeMultiplier(10)
            ->Range(1000, 100000)
            ->Complexity(benchmark::oN);
        vornbench::single(name + "/baseline", [p](benchmark::State& s) { baselineCase(s, p->namespaces); })
            ->RangeMultiplier(10)
            ->Range(1000, 100000)
            ->Complexity(benchmark::oN);
    }
}
