// What an edited tree, once written, must read back as: its values in
// order and whole (an unsigned one by its number), but for the differences
// the README's write rules name. The rules are one named list
// (writeRules() in writerules.cpp), each with the README sentence it
// follows; a difference no rule allows is a finding.
#ifndef WRITERULES_H
#define WRITERULES_H

#include "messagetree.h"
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

// A value of a tree, where it stands.
struct TreeValue {
    const PWFData* value;
    const MessageTree* tree;
    MessageTree::NodeId node;
    MessageTree::NodeId parent;  // NO_NODE for the root
    int32_t category;
    bool bitStream;
    int32_t typeIndex;
    int32_t memberIndex;
    // Names from the root, as MessageTree::nodePath gives them.
    std::string path() const;
    // The node's own name in UTF-8; "-" for a node without one.
    std::string name() const;
    // Its parent's name in UTF-8 ("-" without one, "" for the root).
    std::string parentName() const;
    // The text of a string or decimal, in UTF-16.
    std::u16string text() const;
    ELogicalType type() const { return value->getDataLogicalType(); }
};

// What the rules know of a write: the set, and the logical type the parse
// of the original message gave the values of each member (or, for nodes
// without a member row, each type index; in XML, in each namespace): an
// element's type, as its set declares it.
struct WriteContext {
    explicit WriteContext(WriteFormat f) : format(f) {}
    WriteFormat format;
    std::map<std::tuple<int32_t, int32_t, std::string>, ELogicalType> typeOf;
    // The element type of a value's node; LT_NONE where the parse showed
    // none.
    ELogicalType elementType(const TreeValue& v) const;
    // Learns the element types from a tree the parse made.
    void learnTypes(const MessageTree& parsed);
    // The type indexes of the structures the parse made (nodes of kinds 3,
    // 5 and 6), learned with the element types; whether a value's node is
    // of one.
    std::set<int32_t> structureTypes;
    bool structure(const TreeValue& v) const { return v.typeIndex >= 0 && structureTypes.count(v.typeIndex) != 0; }
    // For a format that writes some children as attributes of their parent
    // element (XML): whether a node is one. Attributes read back before the
    // element's other children, whatever the tree's order.
    std::function<bool(const MessageTree& tree, MessageTree::NodeId node)> attribute;
};

// A difference the README allows between a tree and what its write reads
// back as. A rule allows one or more of:
//   same:      a value read back as another (given, read);
//   vanishes:  a given value that reads back as no value;
//   appears:   a value read back where the given tree held none;
//   waives:    a given tree whose read-back is not compared at all (a value
//              the README says is written as it stands and read as other
//              nodes), a parse failure of what it wrote included;
//   refused:   a parse failure of what the given tree wrote, with the
//              number it fails with.
struct WriteRule {
    const char* name;
    const char* readme;  // the README's sentence it follows
    bool (*applies)(WriteFormat format);
    bool (*same)(const WriteContext& c, const TreeValue& given, const TreeValue& read) = nullptr;
    bool (*vanishes)(const WriteContext& c, const TreeValue& given) = nullptr;
    bool (*appears)(const WriteContext& c, const TreeValue& read) = nullptr;
    bool (*waives)(const WriteContext& c, const MessageTree& given, const std::vector<TreeValue>& values) = nullptr;
    bool (*refused)(const WriteContext& c, const std::vector<TreeValue>& given, const VornException& e) = nullptr;
};

// Every rule.
const std::vector<WriteRule>& writeRules();

// Whether the markup characters a Lumo tree's service segments set are
// distinct, none but the terminator a line break, and none a letter of a
// service segment's tag (nor a segment's tag UNA through its releases):
// else which markup a written character is depends on which the parse
// tries first, and no write can be held to give the tree back.
bool lumoMarkupIsDistinct(const MessageTree& tree);

// The values of a tree, with nulls, in document order; with a context
// whose format writes attributes, those of each element first.
std::vector<TreeValue> treeValues(const MessageTree& tree, const WriteContext* context);

// The rule that waives the read-back of what the given tree wrote (what it
// wrote may be no document at all then); null when none does.
const WriteRule* waivingRule(const WriteContext& c, const MessageTree& given);

// The rule that lets what the given tree wrote fail to parse with e, or
// that waives its read-back; null when none does.
const WriteRule* parseFailureRule(const WriteContext& c, const MessageTree& given, const VornException& e);

// The first difference between the values of the tree a write was given
// and the tree its output read back as that no rule allows, as a line for
// the finding's report; empty when there is none.
std::string readBackDifference(const WriteContext& c, const MessageTree& given, const MessageTree& read);

#endif
