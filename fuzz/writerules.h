// What an edited tree, once written, must read back as: the same tree,
// node for node (names, the kinds the parse gives, order, repeat indexes,
// nodes without a value, values), but for the differences the README's
// write rules name, each at the nodes it is about (a node an edit touched,
// or a value that holds markup and the nodes it splits into), never the
// whole tree. The rules are one named list (writeRules() in
// writerules.cpp), each with the README sentence it follows; a difference
// no rule allows is a finding. writecheck.cpp compares the trees.
#ifndef WRITERULES_H
#define WRITERULES_H

#include "messagetree.h"
#include "treeedits.h"
#include "vornexception.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

// Which set a tree was parsed with, for the rules that hold for some sets
// only.
enum class WriteFormat {
    EDIFACT_GENERIC,
    EDIFACT_SPECIFIC,
    X12_GENERIC,
    X12_SPECIFIC,
    HL7_GENERIC,
    HL7_SPECIFIC,
    QUILL,
    XML_DICTIONARY,
    XML_SELF_DEFINED,
};

// A tree read once into arrays: each node's fields, parent and children,
// by node number (document order), and for an edited tree what the edits
// did to each node.
class TreeView {
public:
    typedef MessageTree::NodeId NodeId;
    static constexpr NodeId NO_NODE = MessageTree::NO_NODE;
    explicit TreeView(const MessageTree& tree, const std::vector<unsigned>* touch = nullptr);
    const MessageTree& tree() const { return iTree; }
    size_t size() const { return iFields.size(); }
    const MessageTreeFields& fields(NodeId n) const { return iFields[n]; }
    NodeId parent(NodeId n) const { return iParents[n]; }
    const std::vector<NodeId>& children(NodeId n) const { return iChildren[n]; }
    // What the edits did to the node (EditTouch), and to its ancestors.
    unsigned touch(NodeId n) const { return n < iTouch.size() ? iTouch[n] : 0u; }
    unsigned touchAbove(NodeId n) const;

private:
    const MessageTree& iTree;
    std::vector<MessageTreeFields> iFields;
    std::vector<NodeId> iParents;
    std::vector<std::vector<NodeId>> iChildren;
    std::vector<unsigned> iTouch;
};

// A node of a tree, as the rules see it.
struct TreeNode {
    const TreeView* view = nullptr;
    TreeView::NodeId id = TreeView::NO_NODE;

    bool valid() const { return view && id != TreeView::NO_NODE; }
    const MessageTreeFields& fields() const { return view->fields(id); }
    // The value; null for a node without one.
    const PWFData* value() const;
    bool hasValue() const { return value() != nullptr; }
    bool isNull() const { return hasValue() && value()->isNull(); }
    // LT_NONE without a value.
    ELogicalType type() const;
    // A string's or decimal's text; empty for other values.
    std::u16string text() const;
    // The text a value is written as where markup is looked for: a data
    // stream's bytes as the UTF-8 they spell, a string's own text; empty
    // for any other value.
    std::u16string writtenText() const;
    // A binary value marked to be written as it stands.
    bool dataStream() const;
    bool named() const { return fields().name != nullptr; }
    std::u16string name16() const;
    // UTF-8; "-" for a node without a name.
    std::string name() const;
    std::string ns() const;
    int32_t kind() const { return fields().category; }
    int32_t repeat() const { return fields().repeatIndex; }
    int32_t member() const { return fields().memberIndex; }
    int32_t typeIndex() const { return fields().typeIndex; }
    int32_t tagIndex() const { return fields().tagIndex; }
    // A node the dictionary defines: a member, element or type row.
    bool defined() const { return member() >= 0 || tagIndex() >= 0; }
    TreeNode parent() const { return TreeNode{view, view->parent(id)}; }
    std::vector<TreeNode> children() const;
    // What the edits did to this node.
    unsigned touch() const { return view->touch(id); }
    bool touched(unsigned mask) const { return (touch() & mask) != 0; }
    // Whether the node or an ancestor is new (added, or in a copy).
    bool isNew() const { return ((touch() | view->touchAbove(id)) & TOUCH_ADDED) != 0; }
    // Whether an edit may have given the node another value: set, cleared,
    // or new.
    bool valueEdited() const { return touched(TOUCH_VALUE | TOUCH_CLEARED) || isNew(); }
    // Whether the definition the parse reads the node by may have changed:
    // the node or an ancestor renamed, of another kind or new.
    bool definitionEdited() const
    {
        return ((touch() | view->touchAbove(id)) & (TOUCH_RENAMED | TOUCH_KIND | TOUCH_ADDED)) != 0;
    }
    // Names from the root, as MessageTree::nodePath gives them.
    std::string path() const;
    // The node as a line of a report: name, value, kind, repeat index.
    std::string line() const;
};

// What the rules know of a write: the set, and what the parse of the
// original message gave each member (or, for nodes without a member row,
// each type index; in XML, in each namespace): its element type, name and
// kind.
struct WriteContext {
    explicit WriteContext(WriteFormat f) : format(f) {}
    WriteFormat format;
    // The element type of a node's value; LT_NONE where the parse showed
    // none.
    ELogicalType elementType(const TreeNode& n) const;
    // The type of a list's items, where the parse showed items of it;
    // LT_NONE for a node that is no list.
    ELogicalType itemType(const TreeNode& list) const;
    // The name and kind the parse gave nodes of a node's member (or
    // element), and the message's name to the root; false where it made
    // none.
    bool parsedName(const TreeNode& n, std::u16string& name) const;
    bool parsedKind(const TreeNode& n, int32_t& kind) const;
    // Whether the parse gave nodes of the member more than one occurrence.
    bool repeats(const TreeNode& n) const;
    // Learns the above from a tree the parse made.
    void learn(const MessageTree& parsed);
    // For a format that writes some children as attributes of their parent
    // element (XML): whether a node is one. Attributes read back before the
    // element's other children, whatever the tree's order.
    std::function<bool(const MessageTree& tree, MessageTree::NodeId node)> attribute;
    // For a format of fixed layouts (Quill): the bytes the layout gives a
    // node's field; -1 where it fixes none. Unset: none known.
    std::function<int64_t(const TreeNode& n)> fieldBytes;
    // For XML with a dictionary: the logical type of a type row (0 for a
    // type with children), which decides the kind of an element the parse
    // knows by its type alone. Unset: known only for the structures below.
    std::function<int32_t(int32_t type)> typeLogicalType;
    // For XML with a dictionary: the type a type attribute's text names (its
    // namespace, a colon and its local name, as a parse gives that text; a
    // local name alone for one in no namespace); -1 for none. Unset: none
    // known.
    std::function<int32_t(const std::u16string& text)> typeNamed;
    // For XML with a dictionary whose set writes its nulls as xsi:nil:
    // whether the parse takes an xsi:nil attribute on an element it reads by
    // a member row for that element's null marker (a member whose element
    // permits nulls). Unset: on none.
    std::function<bool(int32_t member)> nullMarker;
    // For XML with a dictionary: the message set's own boolean texts, which
    // the parse reads a text by first, as they are; empty where the set
    // sets none (as the orders set does), which the empty text then is.
    std::u16string booleanTrue, booleanFalse;
    // The type indexes of the structures the parse made (nodes of kinds 3,
    // 5 and 6, and in XML 10 and 11: elements read by a type with children
    // that their type attribute names); whether a node is of one.
    bool structure(const TreeNode& n) const { return n.typeIndex() >= 0 && structureTypes.count(n.typeIndex()) != 0; }

    std::map<std::tuple<int32_t, int32_t, std::string>, ELogicalType> typeOf;
    // By definition: a member row, or 2^32 and an element row.
    std::map<int64_t, std::u16string> nameOf;
    std::u16string rootName;
    int32_t rootKind = 6;
    std::map<int64_t, int32_t> kindOf;
    std::set<int64_t> repeating;
    std::set<int32_t> structureTypes;
};

// A difference the README allows between an edited tree and what its write
// reads back as, at the nodes it is about. A rule allows one or more of:
//   value:    a matched node's value read back as another, or as none, or
//             a value where the given node held none;
//   name, kind, repeat: a matched node's name (its namespace too), kind or
//             repeat index read back as another;
//   vanishes: a given node, with what is below it, that reads back as no
//             node where it stands;
//   becomesValue: a given node, with what is below it, that reads back as
//             no node of its own but as the value of `readParent`, the read
//             node its parent stands for;
//   appears:  a read node, with what is below it, that the given tree has
//             none for, below the given node `parent`;
//   splits:   a given node that reads back as a run of read siblings (a
//             value whose markup splits its segment): the lengths of the
//             runs from reads[from] that it allows; with partial set, reads
//             end where a failed parse stopped, and a run that reaches
//             their end may hold only the start of what the node is written
//             as;
//   rest:     a given node from which on the rest of its level reads back
//             as the parse resolves it (markup that the node's own service
//             string makes ambiguous);
//   refused:  a parse failure e of what the tree wrote, where the parse
//             stopped at the given node `at` (the node the last node read
//             stands for, or the next one);
struct WriteRule {
    const char* name;
    const char* readme;  // the README's sentence it follows
    bool (*applies)(WriteFormat format);
    bool (*value)(const WriteContext& c, const TreeNode& given, const TreeNode& read) = nullptr;
    bool (*names)(const WriteContext& c, const TreeNode& given, const TreeNode& read) = nullptr;
    bool (*kind)(const WriteContext& c, const TreeNode& given, const TreeNode& read) = nullptr;
    bool (*repeat)(const WriteContext& c, const TreeNode& given, const TreeNode& read) = nullptr;
    bool (*vanishes)(const WriteContext& c, const TreeNode& given) = nullptr;
    bool (*becomesValue)(const WriteContext& c, const TreeNode& given, const TreeNode& readParent) = nullptr;
    bool (*appears)(const WriteContext& c, const TreeNode& read, const TreeNode& parent) = nullptr;
    std::vector<size_t> (*splits)(const WriteContext& c, const TreeNode& given, const std::vector<TreeNode>& reads,
                                  size_t from, bool partial) = nullptr;
    bool (*rest)(const WriteContext& c, const TreeNode& given) = nullptr;
    bool (*refused)(const WriteContext& c, const TreeNode& at, const VornException& e) = nullptr;
};

// Every rule.
const std::vector<WriteRule>& writeRules();

// A number a write may refuse a host's tree with, as the README lists it
// for host data: the number, the sets it holds for and the README's words
// that list it.
struct WriteRefusal {
    uint32_t number;
    bool (*applies)(WriteFormat format);
    const char* readme;
};
const std::vector<WriteRefusal>& writeRefusals();
// Whether a write's failure e is a refusal the README lists for host data
// in the format (not an internal error).
bool refusalListed(WriteFormat format, const VornException& e);
// The innermost cause of a write's failure as a short line: its number and
// its texts.
std::string refusalText(const VornException& e);

// The text bytes spell in UTF-8; a byte that begins no character reads as
// U+FFFD.
std::u16string utf8Text(const unsigned char* bytes, size_t count);

// The verdict on an edited tree's write, for the edit mode's targets.
struct EditVerdict {
    const char* finding = nullptr;  // what is wrong, for the report; null when nothing is
    std::string detail;             // the difference, or the failure and where it stood
    EditOutcome outcome = EditOutcome::COMPARED;
    std::string rules;  // the rules that allowed a difference, or the refusal
};
// A write that failed with e: refused, or a finding when its number is none
// the README lists for host data.
EditVerdict judgeRefusal(const WriteContext& c, const VornException& e);
// A write of written bytes that succeeded, and what its second parse made
// of them: the tree read (up to the failure, where there is one), the
// parse's failure or null, and the bytes it parsed (-1 where the plug-in
// does not count them). Compared, or excused by the rules that allowed a
// difference, or a finding.
EditVerdict judgeReadBack(const WriteContext& c, const EditedTree& edited, const MessageTree& read,
                          const VornException* failure, int64_t parsed, size_t written);

// Whether the markup characters a Lumo tree's service segments set are
// distinct, none but the terminator a line break, and none a letter of a
// service segment's tag (nor a segment's tag UNA through its releases):
// else which markup a written character is depends on which the parse
// tries first, and no write can be held to give the tree back.
bool lumoMarkupIsDistinct(const MessageTree& tree);

// The first difference between the edited tree and the tree its write read
// back as that no rule allows, as a line for the finding's report; empty
// when there is none. The read tree must be whole. rules, when given, names
// the rules that allowed a difference on the way.
std::string readBackDifference(const WriteContext& c, const EditedTree& given, const MessageTree& read,
                               std::string* rules = nullptr);

// The rule that lets what the edited tree wrote fail to parse with e, at
// the node where the parse stopped (partial: the tree the parse built up
// to its failure); null when none does. why, when given, tells where the
// parse stopped, or the difference before it.
const WriteRule* parseFailureRule(const WriteContext& c, const EditedTree& given, const MessageTree& partial,
                                  const VornException& e, std::string* why = nullptr);

#endif
