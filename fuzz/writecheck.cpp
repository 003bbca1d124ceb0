// The comparison of an edited tree with the tree its write reads back as:
// node for node, each level's children aligned in order, where a node
// matches only when its name, kind, repeat index and value match (or a
// rule allows the difference at that node) and its children align in turn.
// A rule may also let a given node read back as no node, a read node stand
// where the given tree has none, a given node read back as a run of nodes,
// or the rest of a level read back as the parse resolves it.
#include <cstring>
#include "writerules.h"

#include "hostmessages.h"
#include "hosttext.h"
#include "vornexception.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

TreeView::TreeView(const MessageTree& tree, const std::vector<unsigned>* touch) : iTree(tree)
{
    if (touch) iTouch = *touch;
    const size_t count = tree.nodeCount();
    iFields.reserve(count);
    iParents.assign(count, NO_NODE);
    iChildren.assign(count, {});
    if (tree.empty()) return;
    // A walk in document order numbers the nodes of a tree built in that
    // order, as parses and edits build them.
    FITreeIterator it = tree.getRootIterator();
    std::vector<NodeId> open;
    for (NodeId id = 0; id < count; ++id) {
        iFields.push_back(tree.fields(id));
        if (!open.empty()) {
            iParents[id] = open.back();
            iChildren[open.back()].push_back(id);
        }
        if (it.moveToFirstChild()) {
            open.push_back(id);
            continue;
        }
        bool more = true;
        while (!it.moveToNextSibling()) {
            if (open.empty() || !it.moveToParent()) {
                more = false;
                break;
            }
            open.pop_back();
        }
        if (!more) {
            if (id + 1 != count) std::abort();  // not built in document order
            break;
        }
    }
}

unsigned TreeView::touchAbove(NodeId n) const
{
    unsigned t = 0;
    for (NodeId p = iParents[n]; p != NO_NODE; p = iParents[p]) t |= touch(p);
    return t;
}

const PWFData* TreeNode::value() const
{
    const PWFData* v = fields().value;
    return v && !v->isNothing() ? v : nullptr;
}

ELogicalType TreeNode::type() const
{
    const PWFData* v = value();
    return v ? v->getDataLogicalType() : LT_NONE;
}

std::u16string TreeNode::text() const
{
    const PWFData* v = value();
    if (!v || v->isNull()) return std::u16string();
    const unsigned short* units = v->getStringValue();
    if (!units) return std::u16string();
    return std::u16string(reinterpret_cast<const char16_t*>(units), static_cast<size_t>(v->getStringLength()));
}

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

bool TreeNode::dataStream() const
{
    const PWFData* v = value();
    return fields().bitStream && v && v->getDataLogicalType() == LT_BINARY && !v->isNull();
}

std::u16string TreeNode::writtenText() const
{
    if (dataStream()) return utf8Text(value()->getBinaryValue(), static_cast<size_t>(value()->getDataLength()));
    return type() == LT_STRING ? text() : std::u16string();
}

std::u16string TreeNode::name16() const
{
    const VornWstring* n = fields().name;
    return n ? std::u16string(reinterpret_cast<const char16_t*>(n->c_str()), n->length()) : std::u16string();
}

std::string TreeNode::name() const
{
    const VornWstring* n = fields().name;
    return n ? vornToUtf8(*n) : std::string("-");
}

std::string TreeNode::ns() const
{
    const VornWstring* n = fields().namespaceURI;
    return n ? vornToUtf8(*n) : std::string();
}

std::vector<TreeNode> TreeNode::children() const
{
    std::vector<TreeNode> out;
    for (TreeView::NodeId c : view->children(id)) out.push_back(TreeNode{view, c});
    return out;
}

std::string TreeNode::path() const { return vornToUtf8(view->tree().nodePath(id)); }

std::string TreeNode::line() const
{
    std::string s;
    const VornWstring* n = fields().name;
    s += n ? quotedText(*n) : std::string("-");
    if (const PWFData* v = value()) s += (fields().bitStream ? " = bitstream " : " = ") + valueText(*v);
    s += "  (kind=" + std::to_string(kind());
    if (repeat() != 0) s += " repeat=" + std::to_string(repeat());
    if (member() >= 0) s += " memberIndex=" + std::to_string(member());
    if (!ns().empty()) s += " ns=\"" + ns() + "\"";
    return s + ")";
}

namespace {

// A node's element: its member (or, without one, its type index) and, in
// XML, the namespace it is written in, which the parse finds an element by.
std::tuple<int32_t, int32_t, std::string> elementKey(WriteFormat format, const TreeNode& n)
{
    std::string ns;
    if (format == WriteFormat::XML_DICTIONARY || format == WriteFormat::XML_SELF_DEFINED) ns = n.ns();
    // An item of a list: by the list's member.
    const TreeNode up = n.parent();
    if (!n.named() && n.kind() == 0 && up.valid() && up.fields().itemTypeIndex >= 0 && up.member() >= 0)
        return std::make_tuple(2, up.member(), up.ns());
    return n.member() >= 0 ? std::make_tuple(0, n.member(), ns) : std::make_tuple(1, n.typeIndex(), ns);
}

}  // namespace

ELogicalType WriteContext::elementType(const TreeNode& n) const
{
    const auto found = typeOf.find(elementKey(format, n));
    return found == typeOf.end() ? LT_NONE : found->second;
}

namespace {

// The definition a node is read by: its member row, else its element row;
// -1 for a node the dictionary does not define.
int64_t definitionKey(const TreeNode& n)
{
    if (n.member() >= 0) return n.member();
    return n.tagIndex() >= 0 ? (int64_t{1} << 32) + n.tagIndex() : -1;
}

// A node's element row alone, for a node read by its element where the
// parse gave it a member too; -1 without one.
int64_t elementRowKey(const TreeNode& n) { return n.tagIndex() >= 0 ? (int64_t{1} << 32) + n.tagIndex() : -1; }

template <class Map>
const typename Map::mapped_type* findDefinition(const Map& map, const TreeNode& n)
{
    for (int64_t key : {definitionKey(n), elementRowKey(n)}) {
        if (key < 0) continue;
        const auto found = map.find(key);
        if (found != map.end()) return &found->second;
    }
    return nullptr;
}

}  // namespace

ELogicalType WriteContext::itemType(const TreeNode& list) const
{
    if (list.fields().itemTypeIndex < 0 || list.member() < 0) return LT_NONE;
    const auto found = typeOf.find(std::make_tuple(2, list.member(), list.ns()));
    return found == typeOf.end() ? LT_NONE : found->second;
}

bool WriteContext::parsedName(const TreeNode& n, std::u16string& name) const
{
    if (!n.parent().valid()) {
        name = rootName;
        return true;
    }
    const std::u16string* found = findDefinition(nameOf, n);
    if (!found) return false;
    name = *found;
    return true;
}

bool WriteContext::parsedKind(const TreeNode& n, int32_t& kind) const
{
    const int32_t* found = findDefinition(kindOf, n);
    if (!found) return false;
    kind = *found;
    return true;
}

bool WriteContext::repeats(const TreeNode& n) const
{
    return definitionKey(n) >= 0 && repeating.count(definitionKey(n)) != 0;
}

void WriteContext::learn(const MessageTree& parsed)
{
    const TreeView view(parsed);
    for (TreeView::NodeId id = 0; id < view.size(); ++id) {
        const TreeNode n{&view, id};
        const std::tuple<int32_t, int32_t, std::string> element = elementKey(format, n);
        if ((n.kind() == 1 || std::get<0>(element) == 2) && (std::get<1>(element) >= 0) && n.hasValue() &&
            !n.fields().bitStream && !n.isNull())
            typeOf.emplace(element, n.type());
        // An XML element read by the type its type attribute names is a
        // structure of that type too where the parse gives it kind 10 or 11.
        if ((n.kind() == 3 || n.kind() == 5 || n.kind() == 6 || n.kind() == 10 || n.kind() == 11) &&
            n.typeIndex() >= 0)
            structureTypes.insert(n.typeIndex());
        if (id == 0) rootName = n.name16(), rootKind = n.kind();
        const int64_t key = definitionKey(n);
        if (key >= 0) {
            for (int64_t k : {key, elementRowKey(n)}) {
                if (k < 0) continue;
                if (n.named()) nameOf.emplace(k, n.name16());
                kindOf.emplace(k, n.kind());
            }
            if (n.repeat() > 0) repeating.insert(key);
        }
    }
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

bool sameValue(const TreeNode& g, const TreeNode& r)
{
    const PWFData* a = g.value();
    const PWFData* b = r.value();
    if (!a || !b) return !a && !b;
    return equalValues(*a, *b);
}

// How one pair of nodes is compared: whole, or as the last node a failed
// parse read (its value and the rest of its children may not have come).
enum Mode { WHOLE = 0, PREFIX = 1 };

class Checker {
public:
    // Without rules, the trees must be the same.
    Checker(const WriteContext& c, const TreeView& given, const TreeView& read, bool withRules = true)
        : c(c), g(given), r(read)
    {
        if (!withRules) return;
        for (const WriteRule& rule : writeRules())
            if (rule.applies(c.format)) rules.push_back(&rule);
    }

    // Whether the given node reads back as the read node; why says where not.
    bool nodes(TreeView::NodeId gi, TreeView::NodeId ri, Mode mode, std::string& why);

    // The given nodes where a failed parse stopped, after nodes(.., PREFIX)
    // of the roots succeeded: the node the last read node stands for and
    // the one after it.
    std::vector<TreeNode> frontier(TreeView::NodeId gi, TreeView::NodeId ri);

private:
    struct Result {
        bool same;
        std::string why;
    };
    struct Alignment {
        std::vector<TreeNode> given, read;
        std::vector<std::vector<char>> reach;
        // The given child matched with the last read child in PREFIX mode,
        // for each end a where reach[a][m] came that way; -1 for none.
        std::vector<int> lastMatch;
        // The given child whose split run, in PREFIX mode, holds the last
        // read child, for each end a where reach[a][m] came that way; -1 for
        // none: the failed parse stopped inside what it was written as.
        std::vector<int> lastSplit;
        // The given children from which on a rule let the rest of the level
        // read back as the parse resolves it.
        std::vector<size_t> restFrom;
        bool ok = false;
        std::string why;
    };

    bool compareNode(const TreeNode& gn, const TreeNode& rn, Mode mode, std::string& why);
    void align(const TreeNode& gn, const TreeNode& rn, Mode mode, Alignment& a);
    std::vector<TreeNode> orderedChildren(const TreeNode& n) const;

    template <class Test>
    bool anyRule(Test test)
    {
        for (const WriteRule* rule : rules)
            if (test(*rule)) {
                used.insert(rule->name);
                return true;
            }
        return false;
    }

public:
    // The rules that allowed a difference on the way, by name.
    std::set<std::string> used;

private:

    const WriteContext& c;
    const TreeView& g;
    const TreeView& r;
    std::vector<const WriteRule*> rules;
    std::unordered_map<uint64_t, Result> memo;
};

std::vector<TreeNode> Checker::orderedChildren(const TreeNode& n) const
{
    std::vector<TreeNode> out = n.children();
    if (c.attribute)
        std::stable_partition(out.begin(), out.end(),
                              [&](const TreeNode& k) { return c.attribute(k.view->tree(), k.id); });
    return out;
}

bool Checker::nodes(TreeView::NodeId gi, TreeView::NodeId ri, Mode mode, std::string& why)
{
    const uint64_t key = (static_cast<uint64_t>(gi) << 33) | (static_cast<uint64_t>(ri) << 1) | mode;
    const auto found = memo.find(key);
    if (found != memo.end()) {
        why = found->second.why;
        return found->second.same;
    }
    std::string w;
    const bool same = compareNode(TreeNode{&g, gi}, TreeNode{&r, ri}, mode, w);
    memo.emplace(key, Result{same, w});
    why = w;
    return same;
}

bool Checker::compareNode(const TreeNode& gn, const TreeNode& rn, Mode mode, std::string& why)
{
    auto differs = [&](const char* what) {
        why = gn.path() + ": " + what + ": given " + gn.line() + ", read " + rn.line();
        return false;
    };
    if ((gn.named() != rn.named() || gn.name16() != rn.name16() || gn.ns() != rn.ns()) &&
        !anyRule([&](const WriteRule& x) { return x.names && x.names(c, gn, rn); }))
        return differs("name");
    // The member a node is read by is its kind's part: a node whose
    // definition an edit may have changed is read by what the parse finds.
    if ((gn.kind() != rn.kind() || (gn.member() != rn.member() && !gn.definitionEdited())) &&
        !anyRule([&](const WriteRule& x) { return x.kind && x.kind(c, gn, rn); }))
        return differs("kind");
    if (gn.repeat() != rn.repeat() && !anyRule([&](const WriteRule& x) { return x.repeat && x.repeat(c, gn, rn); }))
        return differs("repeat index");
    // A failed parse may not have given its last node's value yet.
    const bool pending = mode == PREFIX && !rn.hasValue();
    if (!pending && !sameValue(gn, rn) &&
        !anyRule([&](const WriteRule& x) { return x.value && x.value(c, gn, rn); }))
        return differs("value");
    Alignment a;
    align(gn, rn, mode, a);
    if (!a.ok) why = a.why;
    return a.ok;
}

void Checker::align(const TreeNode& gn, const TreeNode& rn, Mode mode, Alignment& a)
{
    a.given = orderedChildren(gn);
    a.read = rn.children();
    const size_t n = a.given.size(), m = a.read.size();
    a.reach.assign(n + 1, std::vector<char>(m + 1, 0));
    a.lastMatch.assign(n + 1, -1);
    a.lastSplit.assign(n + 1, -1);
    a.reach[0][0] = 1;
    size_t bestA = 0, bestB = 0;
    std::string bestWhy;
    auto vanishes = [&](size_t i) {
        return anyRule([&](const WriteRule& x) {
            return (x.vanishes && x.vanishes(c, a.given[i])) ||
                   (x.becomesValue && x.becomesValue(c, a.given[i], rn));
        });
    };
    auto appears = [&](size_t j) {
        return anyRule([&](const WriteRule& x) { return x.appears && x.appears(c, a.read[j], gn); });
    };
    auto rest = [&](size_t i) {
        return anyRule([&](const WriteRule& x) { return x.rest && x.rest(c, a.given[i]); });
    };
    for (size_t i = 0; i <= n; ++i)
        for (size_t j = 0; j <= m; ++j) {
            if (!a.reach[i][j]) continue;
            if (i + j > bestA + bestB || (i + j == bestA + bestB && bestWhy.empty())) bestA = i, bestB = j, bestWhy.clear();
            if (i < n && j < m) {
                // The last read child of a failed parse may hold only the
                // start of its given node.
                const Mode childMode = mode == PREFIX && j + 1 == m ? PREFIX : WHOLE;
                std::string w;
                if (nodes(a.given[i].id, a.read[j].id, childMode, w)) {
                    a.reach[i + 1][j + 1] = 1;
                    if (j + 1 == m && childMode == PREFIX && a.lastMatch[i + 1] < 0)
                        a.lastMatch[i + 1] = static_cast<int>(i);
                } else if (i == bestA && j == bestB) {
                    bestWhy = w;
                }
            }
            if (i < n && vanishes(i)) a.reach[i + 1][j] = 1;
            if (j < m && appears(j)) a.reach[i][j + 1] = 1;
            if (i < n) {
                for (const WriteRule* rule : rules) {
                    if (!rule->splits) continue;
                    for (size_t len : rule->splits(c, a.given[i], a.read, j, mode == PREFIX))
                        if (j + len <= m) {
                            a.reach[i + 1][j + len] = 1;
                            if (mode == PREFIX && j + len == m && len > 0 && a.lastSplit[i + 1] < 0)
                                a.lastSplit[i + 1] = static_cast<int>(i);
                            used.insert(rule->name);
                        }
                }
                if (rest(i)) {
                    a.reach[n][m] = 1;
                    a.restFrom.push_back(i);
                }
            }
        }
    if (mode == WHOLE) {
        a.ok = a.reach[n][m] != 0;
    } else {
        // A failed parse read some of the given children: any of them, if
        // it read none; else up to a last read child that matches its given
        // node in part or whole.
        for (size_t i = 0; i <= n && !a.ok; ++i) a.ok = a.reach[i][m] != 0;
    }
    if (a.ok) return;
    std::string at = rn.path() + ": after " + std::to_string(bestA) + " of " + std::to_string(n) +
                     " given children and " + std::to_string(bestB) + " of " + std::to_string(m) + " read: given " +
                     (bestA < n ? a.given[bestA].line() : std::string("nothing more")) + ", read " +
                     (bestB < m ? a.read[bestB].line() : std::string("nothing more"));
    a.why = bestWhy.empty() ? at : at + "\n  " + bestWhy;
}

std::vector<TreeNode> Checker::frontier(TreeView::NodeId gi, TreeView::NodeId ri)
{
    const TreeNode gn{&g, gi}, rn{&r, ri};
    Alignment a;
    align(gn, rn, PREFIX, a);
    const size_t n = a.given.size(), m = a.read.size();
    std::vector<TreeNode> out{gn};
    for (size_t i : a.restFrom) out.push_back(a.given[i]);
    if (m == 0) {
        // Nothing read at this level: the parse stopped at its first node,
        // or at one after nodes that may leave none.
        for (size_t i = 0; i < n; ++i) {
            if (i > 0 && !(i < a.reach.size() && !a.reach[i].empty() && a.reach[i][0])) break;
            out.push_back(a.given[i]);
        }
        return out;
    }
    for (size_t i = 0; i <= n; ++i) {
        if (!a.reach[i][m]) continue;
        if (a.lastMatch[i] >= 0) {
            std::vector<TreeNode> inner = frontier(a.given[static_cast<size_t>(a.lastMatch[i])].id, a.read[m - 1].id);
            out.insert(out.end(), inner.begin(), inner.end());
        }
        if (a.lastSplit[i] >= 0) out.push_back(a.given[static_cast<size_t>(a.lastSplit[i])]);
        if (i < n) out.push_back(a.given[i]);
    }
    return out;
}

}  // namespace

namespace {

std::string joined(const std::set<std::string>& names)
{
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : "; ") + n;
    return out;
}

}  // namespace

std::string readBackDifference(const WriteContext& c, const EditedTree& given, const MessageTree& read,
                               std::string* rules)
{
    const TreeView g(given.tree, &given.touch), r(read);
    if (g.size() == 0 || r.size() == 0)
        return g.size() == r.size() ? std::string() : std::string("one tree is empty, the other is not");
    std::string why;
    // The same tree needs no rule: only where it differs are the rules
    // asked (and named, for the shares of a run).
    if (Checker(c, g, r, false).nodes(0, 0, WHOLE, why)) {
        if (rules) rules->clear();
        return std::string();
    }
    // The first difference a rule is asked about, for a reader of the run.
    if (const char* verbose = std::getenv("VORN_EDIT_VERBOSE")) {
        std::fprintf(stderr, "first difference: %s\n", why.c_str());
        // Level 2: both trees, a node a line.
        if (std::strcmp(verbose, "2") == 0)
            for (const TreeView* t : {&g, &r}) {
                std::fprintf(stderr, "%s tree:\n", t == &g ? "given" : "read");
                for (TreeView::NodeId n = 0; n < t->size(); ++n) {
                    int depth = 0;
                    for (TreeView::NodeId p = t->parent(n); p != TreeView::NO_NODE; p = t->parent(p)) ++depth;
                    std::fprintf(stderr, "%*s%s\n", 2 * depth, "", TreeNode{t, n}.line().c_str());
                }
            }
    }
    Checker checker(c, g, r);
    const bool same = checker.nodes(0, 0, WHOLE, why);
    if (rules) *rules = joined(checker.used);
    return same ? std::string() : why;
}

const WriteRule* parseFailureRule(const WriteContext& c, const EditedTree& given, const MessageTree& partial,
                                  const VornException& e, std::string* why)
{
    const TreeView g(given.tree, &given.touch), r(partial);
    if (g.size() == 0) return nullptr;
    std::vector<TreeNode> at;
    if (r.size() == 0) {
        // The parse stopped before the message began: at its first node.
        at.push_back(TreeNode{&g, 0});
        if (!g.children(0).empty()) at.push_back(TreeNode{&g, g.children(0)[0]});
    } else {
        Checker checker(c, g, r);
        std::string w;
        if (!checker.nodes(0, 0, PREFIX, w)) {
            if (why) *why = "before the failure: " + w;
            return nullptr;
        }
        at = checker.frontier(0, 0);
    }
    for (const WriteRule& rule : writeRules()) {
        if (!rule.applies(c.format) || !rule.refused) continue;
        for (const TreeNode& node : at)
            if (rule.refused(c, node, e)) return &rule;
    }
    if (why) {
        *why = "the parse stopped at";
        for (const TreeNode& node : at) *why += "\n  " + node.path() + " " + node.line();
    }
    return nullptr;
}

EditVerdict judgeRefusal(const WriteContext& c, const VornException& e)
{
    EditVerdict v;
    v.outcome = EditOutcome::REFUSED;
    v.rules = refusalText(e);
    if (!refusalListed(c.format, e)) {
        v.finding = "an edited tree's write failed with a number the README lists for no host data";
        v.detail = exceptionText(e);
    }
    return v;
}

EditVerdict judgeReadBack(const WriteContext& c, const EditedTree& edited, const MessageTree& read,
                          const VornException* failure, int64_t parsed, size_t written)
{
    EditVerdict v;
    if (failure) {
        std::string why;
        if (const WriteRule* rule = parseFailureRule(c, edited, read, *failure, &why)) {
            v.outcome = EditOutcome::EXCUSED;
            v.rules = rule->name;
        } else {
            v.finding = "what an edited tree wrote does not parse";
            v.detail = exceptionText(*failure) + "\n" + why;
        }
        return v;
    }
    v.detail = readBackDifference(c, edited, read, &v.rules);
    if (!v.detail.empty()) v.finding = "what an edited tree wrote reads back as another tree";
    v.outcome = v.rules.empty() ? EditOutcome::COMPARED : EditOutcome::ALLOWED;
    // A rule that lets the rest of a level go uncompared: excused, and so
    // are bytes at the end the parse left as it resolved them; else they
    // are a finding.
    for (const WriteRule& rule : writeRules())
        if (rule.rest && v.rules.find(rule.name) != std::string::npos) v.outcome = EditOutcome::EXCUSED;
    if (parsed < 0 || static_cast<uint64_t>(parsed) == written || v.outcome == EditOutcome::EXCUSED) return v;
    // A parse that stopped before the end is the host's failure, "Input not
    // parsed to its end": a rule may allow it where the parse stopped, as
    // any other failure, with what was read before compared.
    const std::string left = std::to_string(written - static_cast<uint64_t>(parsed)) + " bytes from offset " +
                             std::to_string(parsed) + " were not parsed";
    VornException unparsed(__FILE__, __LINE__, "judgeReadBack", VornLog::iDefaultLogSource, HOST_UNPARSED_BYTES);
    unparsed << "Input not parsed to its end" << left.c_str();
    std::string why;
    if (const WriteRule* rule = parseFailureRule(c, edited, read, unparsed, &why)) {
        v.finding = nullptr;
        v.detail.clear();
        v.outcome = EditOutcome::EXCUSED;
        v.rules = rule->name;
    } else if (!v.finding) {
        v.finding = "what an edited tree wrote does not parse to its end";
        v.detail = left + "\n" + why;
    }
    return v;
}
