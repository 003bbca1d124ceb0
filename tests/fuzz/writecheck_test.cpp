// The edit mode's checker, on hand-made pairs of an edited tree and the
// tree its write read back as: each write rule's example in
// docs/write-rules.md is allowed, by that rule, and a near case beside it is
// a difference; a failure of the second parse is allowed only at the node
// and with the number its rule names; a write's refusal counts only with a
// number docs/write-rules.md lists for host data.
#include "treenotation.h"
#include "writerules.h"

#include "hostmessages.h"
#include "vornexception.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// The member rows of the generic sets' nodes, as the sample sets number
// them.
const std::map<std::string, int32_t> EDIFACT = {{"UNA", 1}, {"ServiceCharacters", 0}, {"Segment", 2}, {"Tag", 3},
                                                {"Element", 4}, {"Repetition", 5}, {"Component", 6}};
// The numbers are those of the EDIFACT map but for the header's names: ISA takes 1 and
// InterchangeHeader 0, as UNA and ServiceCharacters do there. The lookup goes by a node's bare
// name, wherever the node stands in the tree, and is skipped when the notation gives a number with
// "!". The root name X12 is not listed, so the root keeps the default member index of its fields.
const std::map<std::string, int32_t> X12 = {{"ISA", 1}, {"InterchangeHeader", 0}, {"Segment", 2}, {"Tag", 3},
                                            {"Element", 4}, {"Repetition", 5}, {"Component", 6}};
// One level deeper than the other two maps: a Component holds Subcomponents, which carry the
// values. FieldSeparator, EncodingCharacters and Field are numbered 9, 10 and 11 here for the file
// header FHS. MSH is not listed, and its parts have other numbers, so rows with an MSH write them
// out, as in MSH!2 with FieldSeparator!15; without that "!15" the lookup would give the separator
// 9, the number of the file header's part.
const std::map<std::string, int32_t> HL7 = {{"FHS", 0},  {"Segment", 3},           {"Tag", 4},
                                            {"Element", 5}, {"Repetition", 6},  {"Component", 7},
                                            {"Subcomponent", 8}, {"FieldSeparator", 9}, {"EncodingCharacters", 10},
                                            {"Field", 11}};
// For trees whose nodes carry their member index in the notation. A node without "!" then keeps
// the default index, which is how these rows write a node the set does not model, such as NTE@0 in
// a PO850 or ZZZ@4 in an INVOIC. With a filled map such a name could pick up a number by accident.
const std::map<std::string, int32_t> NONE;

// One case of the read-back check, written as three trees in the notation. The first teaches the
// context what the set looks like, the second says what a host made of it and which nodes it
// touched, and the third is what came back. The rule field then says which of three outcomes is
// right: no difference and a named rule, no difference and no rule asked for, or a difference. The
// struct is an aggregate filled by position, so a new field must be added to the row literals in
// the same place.
struct Row {
    // Becomes part of the test's name, with characters other than letters and digits turned into
    // underscores and the result cut at 60, so the words that set a row apart are best put early.
    // It plays no part in the comparison.
    const char* name;
    // Chooses the format the WriteContext is made for, and through contextFor which functions
    // about attributes, types and nulls it gets. The same pair may be judged differently under
    // another format: a blank node of kind 6 without a name may vanish under XML_SELF_DEFINED, and
    // the same three trees under XML_DICTIONARY are a difference.
    WriteFormat format;
    // Points at one of the constant maps above and is not owned. The same map is used for the
    // three trees of the row, so a name without "!" gets the same member index in each of them;
    // different maps would make nodes differ by member where the row means them to be equal.
    const std::map<std::string, int32_t>* members;
    // Used for learning only: its touch bits are not looked at. It has to hold the nodes whose
    // members, names and kinds the case relies on. In the row where shipTo's type attribute is
    // removed, for example, this tree still shows shipTo as member 4 with street as member 12,
    // while the edited tree shows what the host left of it.
    const char* parsed;  // the tree the parse made, before the edits
    // The letters in brackets matter as much as the tree. A segment named N*TE with the value x
    // that reads back as N with TE*x is allowed where the name carries [r], and is a difference in
    // the row where the same node carries no letter. Leaving out a letter therefore turns an
    // allowed row into a failing one, and adding one to a near case can make it pass as allowed.
    const char* given;   // the edited tree
    // Written without touches, since only the tree in it is compared. A kind must be given where
    // the default would be wrong: an Element#1 that lost its last component has no braces, would
    // get kind 1, and so is written Element#1@3. Values are what the field can hold, not what was
    // set: 20240315 takes seven hexadecimal digits and a 4-byte hexadecimal float keeps six, so it
    // is rounded to a multiple of 16, here 1265020 times 16, which is 20240320.
    const char* read;    // what its write read back as
    // The rule that allows the difference; "" for none needed; null where
    // the pair is a difference no rule allows.
    const char* rule;
};

// Whether an XML node is written as an attribute: in these trees, a node
// whose name is "sku" or begins with "@".
bool attribute(const MessageTree& tree, MessageTree::NodeId node)
{
    // Works on the fields of the node alone, not on its parent or its member index, so an
    // attribute that an edit moved to the end of its element's children is still known as one.
    const MessageTreeFields f = tree.fields(node);
    // The pointer is tested before the length, because a node written "-" has no name object at
    // all, while one written "" has an empty one. Neither is an attribute here; rows use such
    // nodes for texts and list items.
    if (!f.name || f.name->length() == 0) return false;
    const std::string name = vornToUtf8(*f.name);
    // sku is the one attribute the order's rows name without "@". A sku renamed @code is still
    // found, by its first character. The node that XSI_TYPE writes is named plain type, so the
    // answer for it is false; the one XSI_NIL writes is named @nil, so the answer is true.
    return name == "sku" || name[0] == '@';
}

// Gives the checker what it would otherwise have from a message set. The parsed tree is an output,
// owned by the caller: each test declares it before the context, so it is destroyed after it. Of
// the row it uses the format, the member map and the parsed text; the edited tree, the tree read
// back and the rule are not looked at, which is why callers that have no such fields may fill a
// Row with whatever is at hand.
WriteContext contextFor(const Row& row, EditedTree& parsed)
{
    WriteContext c(row.format);
    // Must come before learn, which reads the tree this fills. A mistake in the row's notation
    // throws from here, and the exception's text quotes the position and the whole line.
    buildTree(row.parsed, parsed, *row.members);
    // Gets the tree alone and not the touch bits: it is the state before a host did anything. What
    // the context knows of a set's members comes from here and from the functions set below, so a
    // row about a member has to show that member in its parsed tree or spell out its number.
    c.learn(parsed.tree);
    // Both XML formats tell attributes from elements, so both get the test. The functions about
    // types and nulls come below and are set for the dictionary format alone; without a dictionary
    // there are no types to ask about.
    if (row.format == WriteFormat::XML_DICTIONARY || row.format == WriteFormat::XML_SELF_DEFINED)
        c.attribute = attribute;
    // In these trees type 6 is the order's USAddress, a type with children;
    // type 2 int; every other type is a text. A type attribute names
    // USAddress, int, or string (type 1).
    if (row.format == WriteFormat::XML_DICTIONARY) {
        // Answers in logical types for a type index. Type 6 gives 0, which is no value type,
        // because it has children; type 2 gives LT_INTEGER; an index not listed, -1 among them,
        // falls through to LT_STRING. A row that needs another simple type has to get its own
        // branch here, or its values are judged as texts.
        c.typeLogicalType = [](int32_t type) {
            return type == 6 ? int32_t{0} : type == 2 ? int32_t{LT_INTEGER} : int32_t{LT_STRING};
        };
        // Goes from the text of a type attribute to the type index that the function above takes.
        // Spelling counts: there is no trimming and no lookup of prefixes, so a row may use just
        // the texts listed here. An empty text, as in the row whose type attribute is cleared,
        // gives -1.
        c.typeNamed = [](const std::u16string& text) {
            // The two spellings of one type, with a prefix and with the namespace written out.
            // Most rows use the first; the row that sets the attribute on a shipTo of another
            // namespace uses the second and reads back with %6 all the same. Followed through
            // typeLogicalType, 6 gives 0: a type with children, whose blanks are no value and
            // whose own text becomes a child or a first text.
            if (text == u"ord:USAddress" || text == u"urn:example:orders:USAddress") return 6;
            // Followed through typeLogicalType, 2 gives LT_INTEGER. This is what lets the failure
            // row with street holding the type attribute int excuse "Not a number" for the text
            // abc, although street itself is a text.
            if (text == u"int") return 2;
            // string gives 1, which is LT_STRING, so blanks lost on street under that type stay a
            // difference, and a refusal of abc there is not excused. Any other text gives -1, for
            // no type known by that name.
            return text == u"string" ? 1 : -1;
        };
    }
    // Member 8 is the order's note, which permits nulls.
    if (row.format == WriteFormat::XML_DICTIONARY) c.nullMarker = [](int32_t member) { return member == 8; };
    // For the dictionary format the context leaves with three functions more than for the
    // self-defined one: the logical type of a type, the type of a name, and whether a member
    // permits nulls. The last says yes to member 8 alone, so a marker on remark, member 9, does
    // not excuse a null.
    return c;
}

// One generic EDIFACT segment: UNH+1+INVOIC:D:96A'.
#define UNH_PARSED                                                                                                    \
    "EDIFACT{Segment{Tag=\"UNH\" Element{Repetition{Component=\"1\"}} Element#1{Repetition{Component=\"INVOIC\" "     \
    "Component#1=\"D\" Component#2=\"96A\"}}}}"
// A generic X12 file: N1*ST*ACME~PO1*1*10~.
#define X12_PARSED                                                                                                    \
    "X12{Segment{Tag=\"N1\" Element{Repetition{Component=\"ST\"}} Element#1{Repetition{Component=\"ACME\"}}} "        \
    "Segment{Tag=\"PO1\" Element{Repetition{Component=\"1\"}} Element#1{Repetition{Component=\"10\"}}}}"
// A generic X12 file with its ISA, whose 103 characters set "*", ":" and
// "~"; and the same ISA edited to make "#" the terminator.
#define ISA_HEADER "*00*          *00*          *ZZ*SENDERID       *ZZ*RECEIVERID     *240315*1200*^*00501*000000001*0*P*:"
// The same 102 characters as ISA_HEADER with the last one, the component separator, made a zero.
// The source spells it with two backslashes, the compiler leaves one, and the notation's quoted
// text turns that and the 0 into a single character, so the length does not change. The macro
// stops before the terminator, which the rows append as the 103rd. With this header the value
// \0b\0c splits into an empty part, b and c, which read back as nothing, Component#1 and
// Component#2.
#define ISA_HEADER_NUL                                                                                                \
    "*00*          *00*          *ZZ*SENDERID       *ZZ*RECEIVERID     *240315*1200*^*00501*000000001*0*P*\\0"
// The tree before the edit. N1 holds AB#C, in which "#" is an ordinary character as long as the
// header ends in "~", and PO1 holds 10. Rows use the first to show a split and the second to show
// that a value without the new terminator is still compared.
#define X12_ISA_PARSED                                                                                                \
    "X12{ISA{InterchangeHeader=\"" ISA_HEADER "~\"} Segment{Tag=\"N1\" Element{Repetition{Component=\"ST\"}} "           \
    "Element#1{Repetition{Component=\"AB#C\"}}} Segment{Tag=\"PO1\" Element{Repetition{Component=\"10\"}}}}"
// Only the header carries a touch; N1 and PO1 are as parsed. Written with "#" as the terminator,
// N1*ST*AB#C ends after AB, and C begins a segment of its own with C as its tag, while PO1 with 10
// holds no "#" and comes back whole. So a node no edit touched may read back differently because
// of a header before it, and a PO1 that reads back with 11 is still a difference.
#define X12_ISA_EDITED                                                                                                \
    "X12{ISA{InterchangeHeader=\"" ISA_HEADER "#\"[v]} Segment{Tag=\"N1\" Element{Repetition{Component=\"ST\"}} "        \
    "Element#1{Repetition{Component=\"AB#C\"}}} Segment{Tag=\"PO1\" Element{Repetition{Component=\"10\"}}}}"
// INVOIC's BGM, DTM and QTY as the specific set reads them.
#define INVOIC_PARSED                                                                                                 \
    "INVOIC{BGM!4{DocumentCode!30=i380 DocumentNumber!31=\"INV-1\"} DTM!5{DateQualifier!35=i137 "                     \
    "DateValue!36=t2024-03-15 DateFormat!37=i102} QTY!66{Quantity!52{QuantityQualifier!53=i47 Quantity!54=d\"48\" "    \
    "MeasureUnit!55=\"PCE\"}}}"
// The sample XML order, shortened.
#define ORDER_PARSED                                                                                                  \
    "order{date!3=t2024-03-01T10:30:00 item!5{sku!15=\"A-100\" price!16=d\"19.99\" qty!17=i2} remark!9=\"Packed\"}"
// The order's shipTo as read with its type attribute, its type USAddress
// here type 6.
#define XSI_TYPE "type~\"http://www.w3.org/2001/XMLSchema-instance\""
// The name is quoted because "@" is one of the marks at which a bare word ends: unquoted, the name
// would come out empty and the notation would be refused. The macro ends after the namespace, so a
// row can go on with a kind, a touch and a value, as in XSI_NIL followed by @0[a]="true".
#define XSI_NIL "\"@nil\"~\"http://www.w3.org/2001/XMLSchema-instance\""
// Member 4 with type 6, agreeing with what typeNamed gives for ord:USAddress. Rows that add a
// second element of that type put this one, unchanged, in all three of their trees, so that the
// added element is the one thing that differs. The parsed tree then already shows what an element
// with this type attribute looks like.
#define SHIPTO_TYPED "shipTo!4%6{" XSI_TYPE "@0=\"ord:USAddress\" street!12=\"1\"}"

// An 850 line whose date-time line number and split price basis an edit
// set.
#define PO1_LINE                                                                                                      \
    "PO850{PO1!67{LineNumber!43=\"1\" PriceBasis!47=\"PE\" Product!48{ProductIdQualifier!49=\"UP\" "                \
    "ProductId!50=\"0123\"} Product#1!48{ProductIdQualifier!49=\"VN\" ProductId!50=\"AB\"}}}"
// Two edits in one segment, and they act on each other. The "*" in a* ends the element after a and
// leaves an empty one, so what follows moves on by one position: UP, once a qualifier, becomes the
// first product's id, 0123 the qualifier of the second, VN its id, and AB the qualifier of a third
// product. The date-time stands before the split and stays where it was, but is read there as a
// text with its colons, 2024-01-02T11:55:30.
#define PO1_LINE_EDITED                                                                                               \
    "PO850{PO1!67{LineNumber!43=t2024-01-02T11:55:30[v] PriceBasis!47=\"a*\"[v] Product!48{ProductIdQualifier!49=\"UP\" " \
    "ProductId!50=\"0123\"} Product#1!48{ProductIdQualifier!49=\"VN\" ProductId!50=\"AB\"}}}"

// The same line with a time on its line number, whose first piece, 12,
// spells an hour alone.
#define PO1_LINE_TIME                                                                                                 \
    "PO850{PO1!67{LineNumber!43=tT12:00:00[v] PriceBasis!47=\"a*\"[v] Product!48{ProductIdQualifier!49=\"UP\" "       \
    "ProductId!50=\"0123\"} Product#1!48{ProductIdQualifier!49=\"VN\" ProductId!50=\"AB\"}}}"

// Two HL7 message headers in a row, the second numbered 1 in their run;
// read back numbered 0.
#define MSH_SECOND                                                                                                    \
    "MSH#1!2{FieldSeparator!15=\"|\" EncodingCharacters!16=\"^~\\\\&\" Field!17{Repetition{Component{"          \
    "Subcomponent=\"B\"}}}}"
// Must stay equal to MSH_SECOND in all but the missing #1, since the rows compare whole trees and
// an accidental difference would hide what they are about. The encoding characters are escaped
// twice, once for C++ and once for the notation: four backslashes in the source are two in the
// notation and one in the value ^~\&.
#define MSH_SECOND_READ                                                                                               \
    "MSH!2{FieldSeparator!15=\"|\" EncodingCharacters!16=\"^~\\\\&\" Field!17{Repetition{Component{"            \
    "Subcomponent=\"B\"}}}}"
// MSH is not in the HL7 map, and its parts share names with those of FHS, so the members are
// written out; "!15" wins over the 9 the map holds for FieldSeparator. Nothing stands between the
// two headers, so they count as one run, 0 and 1. A carriage return put into the A of the first
// makes a segment between them, after which the second counts from 0 again; the value AX makes
// none, so there a 0 is a difference.
#define MSH_RUN                                                                                                       \
    "HL7{MSH!2{FieldSeparator!15=\"|\" EncodingCharacters!16=\"^~\\\\&\" "                                    \
    "Field!17{Repetition{Component{Subcomponent=\"A\"}}}} " MSH_SECOND "}"

// Most allowed pairs are followed by a near case that should fail, often the same parsed and
// edited trees with one value, name, kind or index changed in the tree read back. Adding a rule to
// the checker means adding a row here that names it exactly, or the coverage test below fails. A
// row's position becomes the number in its test's name, so a row put in the middle renumbers the
// tests after it. The literals of one tree are joined as they stand, so a blank between two
// siblings has to be inside one of them.
const Row ROWS[] = {
    // Whole trees.
    {"the same tree", WriteFormat::EDIFACT_GENERIC, &EDIFACT, UNH_PARSED, UNH_PARSED, UNH_PARSED, ""},
    {"values moved to another position", WriteFormat::EDIFACT_GENERIC, &EDIFACT, UNH_PARSED, UNH_PARSED,
     "EDIFACT{Segment{Tag=\"UNH\" Element{Repetition{Component=\"1\"}} Element#1{Repetition{Component=\"D\" "
     "Component#1=\"INVOIC\" Component#2=\"96A\"}}}}",
     nullptr},
    {"a value moved to another element", WriteFormat::EDIFACT_GENERIC, &EDIFACT, UNH_PARSED, UNH_PARSED,
     "EDIFACT{Segment{Tag=\"UNH\" Element{Repetition{Component=\"1\" Component#1=\"INVOIC\"}} "
     "Element#1{Repetition{Component#1=\"D\" Component#2=\"96A\"}}}}",
     nullptr},
    {"a value changed", WriteFormat::EDIFACT_GENERIC, &EDIFACT, UNH_PARSED, UNH_PARSED,
     "EDIFACT{Segment{Tag=\"UNH\" Element{Repetition{Component=\"1\"}} Element#1{Repetition{Component=\"INVOIC\" "
     "Component#1=\"D\" Component#2=\"96B\"}}}}",
     nullptr},
    {"a node renamed that no edit renamed", WriteFormat::EDIFACT_GENERIC, &EDIFACT, UNH_PARSED, UNH_PARSED,
     "EDIFACT{Segment{Tag=\"UNH\" Element{Repetition{Component=\"1\"}} Element#1{Repetition{Part!6=\"INVOIC\" "
     "Component#1=\"D\" Component#2=\"96A\"}}}}",
     nullptr},
    {"a kind changed that no edit changed", WriteFormat::EDIFACT_GENERIC, &EDIFACT, UNH_PARSED, UNH_PARSED,
     "EDIFACT{Segment{Tag@0=\"UNH\" Element{Repetition{Component=\"1\"}} Element#1{Repetition{Component=\"INVOIC\" "
     "Component#1=\"D\" Component#2=\"96A\"}}}}",
     nullptr},
    {"a node without a value lost", WriteFormat::EDIFACT_GENERIC, &EDIFACT,
     "EDIFACT{Segment{Tag=\"UNH\" Element{Repetition{Component=\"1\"}} Element#1}}",
     "EDIFACT{Segment{Tag=\"UNH\" Element{Repetition{Component=\"1\"}} Element#1}}",
     "EDIFACT{Segment{Tag=\"UNH\" Element{Repetition{Component=\"1\"}}}}", nullptr},

    // Lumo: empty positions.
    {"README: a host's empty value before a value leaves no node", WriteFormat::EDIFACT_GENERIC, &EDIFACT,
     UNH_PARSED,
     "EDIFACT{Segment{Tag=\"UNH\" Element{Repetition{Component=\"1\"}} Element#1{Repetition{Component=\"INVOIC\" "
     "Component#1=\"\"[v] Component#2=\"96A\"}}}}",
     "EDIFACT{Segment{Tag=\"UNH\" Element{Repetition{Component=\"1\"}} Element#1{Repetition{Component=\"INVOIC\" "
     "Component#2=\"96A\"}}}}",
     "lumo: an empty value in a generic set leaves no node"},
    {"an empty position dropped inside a segment, its value then moved up", WriteFormat::EDIFACT_GENERIC, &EDIFACT,
     UNH_PARSED,
     "EDIFACT{Segment{Tag=\"UNH\" Element{Repetition{Component=\"1\"}} Element#1{Repetition{Component=\"INVOIC\" "
     "Component#1=\"\"[v] Component#2=\"96A\"}}}}",
     "EDIFACT{Segment{Tag=\"UNH\" Element{Repetition{Component=\"1\"}} Element#1{Repetition{Component=\"INVOIC\" "
     "Component#1=\"96A\"}}}}",
     nullptr},
    {"a parsed empty position dropped", WriteFormat::EDIFACT_GENERIC, &EDIFACT,
     "EDIFACT{Segment{Tag=\"UNH\" Element{Repetition{Component=\"INVOIC\" Component#1=\"\" Component#2=\"96A\"}}}}",
     "EDIFACT{Segment{Tag=\"UNH\" Element{Repetition{Component=\"INVOIC\" Component#1=\"\" Component#2=\"96A\"}}}}",
     "EDIFACT{Segment{Tag=\"UNH\" Element{Repetition{Component=\"INVOIC\" Component#2=\"96A\"}}}}", nullptr},
    {"an empty last component given repeat index 0 leaves no node", WriteFormat::X12_GENERIC, &X12,
     "X12{Segment{Tag=\"AK2\" Element{Repetition{Component=\"P\"}} Element#1{Repetition{Component#1=\"\"}}}}",
     "X12{Segment{Tag=\"AK2\" Element{Repetition{Component=\"P\"}} Element#1{Repetition{Component=\"\"[p]}}}}",
     "X12{Segment{Tag=\"AK2\" Element{Repetition{Component=\"P\"}} Element#1@3}}",
     "lumo: an empty value in a generic set leaves no node"},
    {"a component with a value given repeat index 0 lost", WriteFormat::X12_GENERIC, &X12,
     "X12{Segment{Tag=\"AK2\" Element{Repetition{Component=\"P\"}} Element#1{Repetition{Component#1=\"Q\"}}}}",
     "X12{Segment{Tag=\"AK2\" Element{Repetition{Component=\"P\"}} Element#1{Repetition{Component=\"Q\"[p]}}}}",
     "X12{Segment{Tag=\"AK2\" Element{Repetition{Component=\"P\"}} Element#1@3}}", nullptr},
    {"a parsed empty last component lost without an edit", WriteFormat::X12_GENERIC, &X12,
     "X12{Segment{Tag=\"AK2\" Element{Repetition{Component=\"P\"}} Element#1{Repetition{Component#1=\"\"}}}}",
     "X12{Segment{Tag=\"AK2\" Element{Repetition{Component=\"P\"}} Element#1{Repetition{Component#1=\"\"}}}}",
     "X12{Segment{Tag=\"AK2\" Element{Repetition{Component=\"P\"}} Element#1@3}}", nullptr},
    {"README: a null at a segment's end reads back as an empty text", WriteFormat::EDIFACT_GENERIC, &EDIFACT,
     "EDIFACT{Segment{Tag=\"UNB\" Element{Repetition{Component=\"UNOC\" Component#1=\"3\"}}}}",
     "EDIFACT{Segment{Tag=\"UNB\" Element{Repetition{Component=\"UNOC\" Component#1=null2[v]}}}}",
     "EDIFACT{Segment{Tag=\"UNB\" Element{Repetition{Component=\"UNOC\" Component#1=\"\"}}}}",
     "lumo: a null is an empty position"},
    {"a typed value written empty", WriteFormat::EDIFACT_SPECIFIC, &NONE, INVOIC_PARSED,
     "INVOIC{BGM!4{DocumentCode!30=i381[v] DocumentNumber!31=\"INV-1\"} DTM!5{DateQualifier!35=i137 "
     "DateValue!36=t2024-03-15 DateFormat!37=i102} QTY!66{Quantity!52{QuantityQualifier!53=i47 Quantity!54=d\"48\" "
     "MeasureUnit!55=\"PCE\"}}}",
     "INVOIC{BGM!4{DocumentCode!30=\"\" DocumentNumber!31=\"INV-1\"} DTM!5{DateQualifier!35=i137 "
     "DateValue!36=t2024-03-15 DateFormat!37=i102} QTY!66{Quantity!52{QuantityQualifier!53=i47 Quantity!54=d\"48\" "
     "MeasureUnit!55=\"PCE\"}}}",
     nullptr},

    // Lumo: values of other types, texts, date-times.
    {"README: a float on a decimal element as its shortest digits", WriteFormat::EDIFACT_SPECIFIC, &NONE,
     INVOIC_PARSED,
     "INVOIC{QTY!66{Quantity!52{QuantityQualifier!53=i47 Quantity!54=f0.1[v] MeasureUnit!55=\"PCE\"}}}",
     "INVOIC{QTY!66{Quantity!52{QuantityQualifier!53=i47 Quantity!54=d\"0.1\" MeasureUnit!55=\"PCE\"}}}",
     "lumo: a float on a decimal element is written as its shortest digits"},
    {"a float on a decimal element written with more digits", WriteFormat::EDIFACT_SPECIFIC, &NONE, INVOIC_PARSED,
     "INVOIC{QTY!66{Quantity!52{QuantityQualifier!53=i47 Quantity!54=f0.1[v] MeasureUnit!55=\"PCE\"}}}",
     "INVOIC{QTY!66{Quantity!52{QuantityQualifier!53=i47 Quantity!54=d\"0.10000000000000001\" "
     "MeasureUnit!55=\"PCE\"}}}",
     nullptr},
    {"a text on a typed element reads back as the value it spells", WriteFormat::EDIFACT_SPECIFIC, &NONE,
     INVOIC_PARSED,
     "INVOIC{QTY!66{Quantity!52{QuantityQualifier!53=\"47\"[v] Quantity!54=d\"48\" MeasureUnit!55=\"PCE\"}}}",
     "INVOIC{QTY!66{Quantity!52{QuantityQualifier!53=i47 Quantity!54=d\"48\" MeasureUnit!55=\"PCE\"}}}",
     "lumo: a text on a typed element is written as it is"},
    {"a text on a typed element read back as another value", WriteFormat::EDIFACT_SPECIFIC, &NONE, INVOIC_PARSED,
     "INVOIC{QTY!66{Quantity!52{QuantityQualifier!53=\"47\"[v] Quantity!54=d\"48\" MeasureUnit!55=\"PCE\"}}}",
     "INVOIC{QTY!66{Quantity!52{QuantityQualifier!53=i48 Quantity!54=d\"48\" MeasureUnit!55=\"PCE\"}}}", nullptr},
    {"README: 11:55:30 on EVN-2 reads back as 11:55:00", WriteFormat::HL7_SPECIFIC, &NONE,
     "ADT_A01{EVN!1{EventType!23=\"A01\" RecordedDateTime!24=t2024-03-15T11:55:00}}",
     "ADT_A01{EVN!1{EventType!23=\"A01\" RecordedDateTime!24=t2024-03-15T11:55:30[v]}}",
     "ADT_A01{EVN!1{EventType!23=\"A01\" RecordedDateTime!24=t2024-03-15T11:55:00}}",
     "lumo: a date-time is written in its field's format"},
    {"a date-time read back at another minute", WriteFormat::HL7_SPECIFIC, &NONE,
     "ADT_A01{EVN!1{EventType!23=\"A01\" RecordedDateTime!24=t2024-03-15T11:55:00}}",
     "ADT_A01{EVN!1{EventType!23=\"A01\" RecordedDateTime!24=t2024-03-15T11:55:30[v]}}",
     "ADT_A01{EVN!1{EventType!23=\"A01\" RecordedDateTime!24=t2024-03-15T11:56:00}}", nullptr},

    // Lumo: markup a value holds.
    {"a component separator in an X12 value splits its component", WriteFormat::X12_GENERIC, &X12, X12_PARSED,
     "X12{Segment{Tag=\"N1\" Element{Repetition{Component=\"ST\"}} Element#1{Repetition{Component=\"AC:ME\"[v]}}} "
     "Segment{Tag=\"PO1\" Element{Repetition{Component=\"1\"}} Element#1{Repetition{Component=\"10\"}}}}",
     "X12{Segment{Tag=\"N1\" Element{Repetition{Component=\"ST\"}} Element#1{Repetition{Component=\"AC\" "
     "Component#1=\"ME\"}}} Segment{Tag=\"PO1\" Element{Repetition{Component=\"1\"}} "
     "Element#1{Repetition{Component=\"10\"}}}}",
     "lumo: X12 and HL7 values are written with their markup as it stands"},
    // After an ISA that sets "~" as the terminator (before any, the
    // terminator is "!").
    {"README: a terminator in an X12 value ends its segment", WriteFormat::X12_GENERIC, &X12, X12_PARSED,
     "X12{ISA{InterchangeHeader=\"" ISA_HEADER "~\"} Segment{Tag=\"N1\" Element{Repetition{Component=\"ST\"}} "
     "Element#1{Repetition{Component=\"AC~ZZ*9\"[v]}}} "
     "Segment{Tag=\"PO1\" Element{Repetition{Component=\"1\"}} Element#1{Repetition{Component=\"10\"}}}}",
     "X12{ISA{InterchangeHeader=\"" ISA_HEADER "~\"} Segment{Tag=\"N1\" Element{Repetition{Component=\"ST\"}} "
     "Element#1{Repetition{Component=\"AC\"}}} "
     "Segment{Tag=\"ZZ\" Element{Repetition{Component=\"9\"}}} Segment{Tag=\"PO1\" "
     "Element{Repetition{Component=\"1\"}} Element#1{Repetition{Component=\"10\"}}}}",
     "lumo: X12 and HL7 values are written with their markup as it stands"},
    // A NUL an ISA sets as the component separator is markup as any other.
    {"a NUL component separator in an X12 value splits its component", WriteFormat::X12_GENERIC, &X12, X12_PARSED,
     "X12{ISA{InterchangeHeader=\"" ISA_HEADER_NUL "~\"} Segment{Tag=\"N1\" Element{Repetition{Component=\"ST\"}} "
     "Element#1{Repetition{Component=\"\\0b\\0c\"[v]}}} Segment{Tag=\"PO1\" Element{Repetition{Component=\"1\"}}}}",
     "X12{ISA{InterchangeHeader=\"" ISA_HEADER_NUL "~\"} Segment{Tag=\"N1\" Element{Repetition{Component=\"ST\"}} "
     "Element#1{Repetition{Component#1=\"b\" Component#2=\"c\"}}} Segment{Tag=\"PO1\" "
     "Element{Repetition{Component=\"1\"}}}}",
     "lumo: X12 and HL7 values are written with their markup as it stands"},
    {"a value split at a NUL component separator read back in another order", WriteFormat::X12_GENERIC, &X12,
     X12_PARSED,
     "X12{ISA{InterchangeHeader=\"" ISA_HEADER_NUL "~\"} Segment{Tag=\"N1\" Element{Repetition{Component=\"ST\"}} "
     "Element#1{Repetition{Component=\"\\0b\\0c\"[v]}}} Segment{Tag=\"PO1\" Element{Repetition{Component=\"1\"}}}}",
     "X12{ISA{InterchangeHeader=\"" ISA_HEADER_NUL "~\"} Segment{Tag=\"N1\" Element{Repetition{Component=\"ST\"}} "
     "Element#1{Repetition{Component#1=\"c\" Component#2=\"b\"}}} Segment{Tag=\"PO1\" "
     "Element{Repetition{Component=\"1\"}}}}",
     nullptr},
    {"a split value's parts moved", WriteFormat::X12_GENERIC, &X12, X12_PARSED,
     "X12{Segment{Tag=\"N1\" Element{Repetition{Component=\"ST\"}} Element#1{Repetition{Component=\"AC:ME\"[v]}}} "
     "Segment{Tag=\"PO1\" Element{Repetition{Component=\"1\"}} Element#1{Repetition{Component=\"10\"}}}}",
     "X12{Segment{Tag=\"N1\" Element{Repetition{Component=\"ST\"}} Element#1{Repetition{Component=\"ME\" "
     "Component#1=\"AC\"}}} Segment{Tag=\"PO1\" Element{Repetition{Component=\"1\"}} "
     "Element#1{Repetition{Component=\"10\"}}}}",
     nullptr},
    {"a value changed in another segment than the one a split excuses", WriteFormat::X12_GENERIC, &X12, X12_PARSED,
     "X12{Segment{Tag=\"N1\" Element{Repetition{Component=\"ST\"}} Element#1{Repetition{Component=\"AC:ME\"[v]}}} "
     "Segment{Tag=\"PO1\" Element{Repetition{Component=\"1\"}} Element#1{Repetition{Component=\"10\"}}}}",
     "X12{Segment{Tag=\"N1\" Element{Repetition{Component=\"ST\"}} Element#1{Repetition{Component=\"AC\" "
     "Component#1=\"ME\"}}} Segment{Tag=\"PO1\" Element{Repetition{Component=\"1\"}} "
     "Element#1{Repetition{Component=\"11\"}}}}",
     nullptr},
    {"a separator in an EDIFACT value, which a release character keeps", WriteFormat::EDIFACT_GENERIC, &EDIFACT,
     UNH_PARSED,
     "EDIFACT{Segment{Tag=\"UNH\" Element{Repetition{Component=\"1:2\"[v]}} Element#1{Repetition{Component=\"INVOIC\" "
     "Component#1=\"D\" Component#2=\"96A\"}}}}",
     "EDIFACT{Segment{Tag=\"UNH\" Element{Repetition{Component=\"1\" Component#1=\"2\"}} "
     "Element#1{Repetition{Component=\"INVOIC\" Component#1=\"D\" Component#2=\"96A\"}}}}",
     nullptr},
    {"README: an HL7 line break ends the segment", WriteFormat::HL7_GENERIC, &HL7,
     "HL7{Segment{Tag=\"PID\" Element{Repetition{Component{Subcomponent=\"DOE\" Subcomponent#1=\"VAN\"} "
     "Component#1{Subcomponent=\"JOHN\"}}}}}",
     "HL7{Segment{Tag=\"PID\" Element{Repetition{Component{Subcomponent=\"DOE\\nX\"[v] Subcomponent#1=\"VAN\"} "
     "Component#1{Subcomponent=\"JOHN\"}}}}}",
     "HL7{Segment{Tag=\"PID\" Element{Repetition{Component{Subcomponent=\"DOE\"}}}} Segment{Tag=\"X&VAN^JOHN\"}}",
     "lumo: an HL7 value with a line break ends its segment"},
    // A field separator in a specific set's value moves the fields after it:
    // a date-time, written in its field's format (no seconds), reads back
    // as the text of the field it moved into.
    {"a date-time a split moves into a text field reads as its format wrote it", WriteFormat::HL7_SPECIFIC, &NONE,
     "ADT_A01{MSH!0{FieldSeparator!8=\"|\" EncodingCharacters!9=\"^~\\\\&\" SendingApplication!10{NamespaceId!5=\"A\"} "
     "DateTimeOfMessage!14=t2024-03-16T10:00:30}}",
     "ADT_A01{MSH!0{FieldSeparator!8=\"|\" EncodingCharacters!9=\"^~\\\\&\" SendingApplication!10{NamespaceId!5=\"A|\"[v]} "
     "DateTimeOfMessage!14=t2024-03-16T10:00:30}}",
     "ADT_A01{MSH!0{FieldSeparator!8=\"|\" EncodingCharacters!9=\"^~\\\\&\" SendingApplication!10{NamespaceId!5=\"A\"} "
     "Security!15=\"202403161000\"}}",
     "lumo: X12 and HL7 values are written with their markup as it stands"},
    {"a date-time a split moves reads back as another hour", WriteFormat::HL7_SPECIFIC, &NONE,
     "ADT_A01{MSH!0{FieldSeparator!8=\"|\" EncodingCharacters!9=\"^~\\\\&\" SendingApplication!10{NamespaceId!5=\"A\"} "
     "DateTimeOfMessage!14=t2024-03-16T10:00:30}}",
     "ADT_A01{MSH!0{FieldSeparator!8=\"|\" EncodingCharacters!9=\"^~\\\\&\" SendingApplication!10{NamespaceId!5=\"A|\"[v]} "
     "DateTimeOfMessage!14=t2024-03-16T10:00:30}}",
     "ADT_A01{MSH!0{FieldSeparator!8=\"|\" EncodingCharacters!9=\"^~\\\\&\" SendingApplication!10{NamespaceId!5=\"A\"} "
     "Security!15=\"202403161100\"}}",
     nullptr},
    {"a terminator that ends an X12 value reads back as an empty segment before the next", WriteFormat::X12_GENERIC,
     &X12, X12_PARSED,
     "X12{ISA{InterchangeHeader=\"" ISA_HEADER "~\"} Segment{Tag=\"N1\" Element{Repetition{Component=\"ST\"}} "
     "Element#1{Repetition{Component=\"AC~\"[v]}}} "
     "Segment{Tag=\"PO1\" Element{Repetition{Component=\"1\"}} Element#1{Repetition{Component=\"10\"}}}}",
     "X12{ISA{InterchangeHeader=\"" ISA_HEADER "~\"} Segment{Tag=\"N1\" Element{Repetition{Component=\"ST\"}} "
     "Element#1{Repetition{Component=\"AC\"}}} Segment "
     "Segment{Tag=\"PO1\" Element{Repetition{Component=\"1\"}} Element#1{Repetition{Component=\"10\"}}}}",
     "lumo: X12 and HL7 values are written with their markup as it stands"},
    {"a terminator that ends an X12 value read back without the empty segment", WriteFormat::X12_GENERIC, &X12,
     X12_PARSED,
     "X12{ISA{InterchangeHeader=\"" ISA_HEADER "~\"} Segment{Tag=\"N1\" Element{Repetition{Component=\"ST\"}} "
     "Element#1{Repetition{Component=\"AC~\"[v]}}} "
     "Segment{Tag=\"PO1\" Element{Repetition{Component=\"1\"}} Element#1{Repetition{Component=\"10\"}}}}",
     "X12{ISA{InterchangeHeader=\"" ISA_HEADER "~\"} Segment{Tag=\"N1\" Element{Repetition{Component=\"ST\"}} "
     "Element#1{Repetition{Component=\"AC\"}}} "
     "Segment{Tag=\"PO1\" Element{Repetition{Component=\"1\"}} Element#1{Repetition{Component=\"10\"}}}}",
     nullptr},
    // A segment a split makes between two message headers ends their run:
    // the second reads back numbered from 0.
    {"a line break in a header's field ends the run of headers", WriteFormat::HL7_GENERIC, &HL7, MSH_RUN,
     "HL7{MSH!2{FieldSeparator!15=\"|\" EncodingCharacters!16=\"^~\\\\&\" "
     "Field!17{Repetition{Component{Subcomponent=\"A\\rX\"[v]}}}} " MSH_SECOND "}",
     "HL7{MSH!2{FieldSeparator!15=\"|\" EncodingCharacters!16=\"^~\\\\&\" "
     "Field!17{Repetition{Component{Subcomponent=\"A\"}}}} Segment{Tag=\"X\"} " MSH_SECOND_READ "}",
     "lumo: repeats are written in the tree's order and read back numbered so"},
    {"a header numbered from 0 where no split ends the run", WriteFormat::HL7_GENERIC, &HL7, MSH_RUN,
     "HL7{MSH!2{FieldSeparator!15=\"|\" EncodingCharacters!16=\"^~\\\\&\" "
     "Field!17{Repetition{Component{Subcomponent=\"AX\"[v]}}}} " MSH_SECOND "}",
     "HL7{MSH!2{FieldSeparator!15=\"|\" EncodingCharacters!16=\"^~\\\\&\" "
     "Field!17{Repetition{Component{Subcomponent=\"AX\"}}}} " MSH_SECOND_READ "}",
     nullptr},
    {"CR LF in a field of the file header ends the header", WriteFormat::HL7_GENERIC, &HL7,
     "HL7{FHS{FieldSeparator=\"|\" EncodingCharacters=\"^~\\\\&\" Field#2{Repetition{Component{Subcomponent=\"F1\"}}}}}",
     "HL7{FHS{FieldSeparator=\"|\" EncodingCharacters=\"^~\\\\&\" "
     "Field#2{Repetition{Component{Subcomponent=\"a\\r\\nb\"[v]}}}}}",
     "HL7{FHS{FieldSeparator=\"|\" EncodingCharacters=\"^~\\\\&\" Field#2{Repetition{Component{Subcomponent=\"a\"}}}} "
     "Segment{Tag=\"b\"}}",
     "lumo: an HL7 value with a line break ends its segment"},
    {"CR LF in a field of the file header, what follows it lost", WriteFormat::HL7_GENERIC, &HL7,
     "HL7{FHS{FieldSeparator=\"|\" EncodingCharacters=\"^~\\\\&\" Field#2{Repetition{Component{Subcomponent=\"F1\"}}}}}",
     "HL7{FHS{FieldSeparator=\"|\" EncodingCharacters=\"^~\\\\&\" "
     "Field#2{Repetition{Component{Subcomponent=\"a\\r\\nb\"[v]}}}}}",
     "HL7{FHS{FieldSeparator=\"|\" EncodingCharacters=\"^~\\\\&\" Field#2{Repetition{Component{Subcomponent=\"a\"}}}}}",
     nullptr},
    {"the terminator an edited ISA sets splits a value after it", WriteFormat::X12_GENERIC, &X12, X12_ISA_PARSED,
     X12_ISA_EDITED,
     "X12{ISA{InterchangeHeader=\"" ISA_HEADER "#\"} Segment{Tag=\"N1\" Element{Repetition{Component=\"ST\"}} "
     "Element#1{Repetition{Component=\"AB\"}}} Segment{Tag=\"C\"} Segment{Tag=\"PO1\" "
     "Element{Repetition{Component=\"10\"}}}}",
     "lumo: X12 and HL7 values are written with their markup as it stands"},
    // A short text on a time field, which its format reads leniently.
    {"a text on a time field read as the time its format makes of it", WriteFormat::X12_SPECIFIC, &NONE,
     "PO850{GS!2{GroupTime!18=tT08:00:00}}", "PO850{GS!2{GroupTime!18=\"5\"[v]}}",
     "PO850{GS!2{GroupTime!18=tT00:05:00}}", "lumo: a text on a typed element is written as it is"},
    {"a text on a time field read back as another time", WriteFormat::X12_SPECIFIC, &NONE,
     "PO850{GS!2{GroupTime!18=tT08:00:00}}", "PO850{GS!2{GroupTime!18=\"5\"[v]}}",
     "PO850{GS!2{GroupTime!18=tT00:06:00}}", nullptr},
    // Zeros alone are midnight, every part 0; so are the bytes that spell
    // them, as a text of them is read.
    {"a text 0 on a time field read as midnight", WriteFormat::X12_SPECIFIC, &NONE,
     "PO850{GS!2{GroupTime!18=tT08:00:00}}", "PO850{GS!2{GroupTime!18=\"0\"[v]}}",
     "PO850{GS!2{GroupTime!18=tT00:00:00}}", "lumo: a text on a typed element is written as it is"},
    {"a text 1 on a time field read back as midnight", WriteFormat::X12_SPECIFIC, &NONE,
     "PO850{GS!2{GroupTime!18=tT08:00:00}}", "PO850{GS!2{GroupTime!18=\"1\"[v]}}",
     "PO850{GS!2{GroupTime!18=tT00:00:00}}", nullptr},
    {"the bytes 30 on a time field read as midnight", WriteFormat::X12_SPECIFIC, &NONE,
     "PO850{GS!2{GroupTime!18=tT08:00:00}}", "PO850{GS!2{GroupTime!18=s30[v]}}",
     "PO850{GS!2{GroupTime!18=tT00:00:00}}",
     "lumo: a data stream's bytes on an element that is not binary read back as their text"},
    {"the bytes 35 on a time field read as midnight", WriteFormat::X12_SPECIFIC, &NONE,
     "PO850{GS!2{GroupTime!18=tT08:00:00}}", "PO850{GS!2{GroupTime!18=s35[v]}}",
     "PO850{GS!2{GroupTime!18=tT00:00:00}}", nullptr},
    // A renamed segment is written under its member's tag, and splits so.
    {"a renamed segment's value split at a separator", WriteFormat::X12_SPECIFIC, &NONE,
     "PO850{REF!5{ReferenceQualifier!22=\"DP\" ReferenceIdentification!23=\"038\"}}",
     "PO850{XYZ!5[r]{ReferenceQualifier!22=\"D*P\"[v] ReferenceIdentification!23=\"038\"}}",
     "PO850{REF!5{ReferenceQualifier!22=\"D\" ReferenceIdentification!23=\"P*038\"}}",
     "lumo: X12 and HL7 values are written with their markup as it stands"},
    {"a renamed segment's split value read back as another", WriteFormat::X12_SPECIFIC, &NONE,
     "PO850{REF!5{ReferenceQualifier!22=\"DP\" ReferenceIdentification!23=\"038\"}}",
     "PO850{XYZ!5[r]{ReferenceQualifier!22=\"D*P\"[v] ReferenceIdentification!23=\"038\"}}",
     "PO850{REF!5{ReferenceQualifier!22=\"D\" ReferenceIdentification!23=\"P*039\"}}", nullptr},
    // A date-time on an element of no components holds the component
    // separator `:` where it is not markup: written whole, read as one
    // text, in a segment a split moves on.
    {"a split segment's date-time read whole on a text element", WriteFormat::X12_SPECIFIC, &NONE, PO1_LINE,
     PO1_LINE_EDITED,
     "PO850{PO1!67{LineNumber!43=\"2024-01-02T11:55:30\" PriceBasis!47=\"a\" Product!48{ProductId!50=\"UP\"} "
     "Product#1!48{ProductIdQualifier!49=\"0123\" ProductId!50=\"VN\"} Product#2!48{ProductIdQualifier!49=\"AB\"}}}",
     "lumo: X12 and HL7 values are written with their markup as it stands"},
    {"a split segment's date-time read back as another time", WriteFormat::X12_SPECIFIC, &NONE, PO1_LINE,
     PO1_LINE_EDITED,
     "PO850{PO1!67{LineNumber!43=\"2024-01-02T11:56:30\" PriceBasis!47=\"a\" Product!48{ProductId!50=\"UP\"} "
     "Product#1!48{ProductIdQualifier!49=\"0123\" ProductId!50=\"VN\"} Product#2!48{ProductIdQualifier!49=\"AB\"}}}",
     nullptr},
    {"a split segment's time read whole on a text element", WriteFormat::X12_SPECIFIC, &NONE, PO1_LINE,
     PO1_LINE_TIME,
     "PO850{PO1!67{LineNumber!43=\"12:00:00\" PriceBasis!47=\"a\" Product!48{ProductId!50=\"UP\"} "
     "Product#1!48{ProductIdQualifier!49=\"0123\" ProductId!50=\"VN\"} Product#2!48{ProductIdQualifier!49=\"AB\"}}}",
     "lumo: X12 and HL7 values are written with their markup as it stands"},
    {"a split segment's time read back as another", WriteFormat::X12_SPECIFIC, &NONE, PO1_LINE, PO1_LINE_TIME,
     "PO850{PO1!67{LineNumber!43=\"12:00:01\" PriceBasis!47=\"a\" Product!48{ProductId!50=\"UP\"} "
     "Product#1!48{ProductIdQualifier!49=\"0123\" ProductId!50=\"VN\"} Product#2!48{ProductIdQualifier!49=\"AB\"}}}",
     nullptr},
    {"a split segment's date-time read as two values", WriteFormat::X12_SPECIFIC, &NONE, PO1_LINE,
     PO1_LINE_EDITED,
     "PO850{PO1!67{LineNumber!43=\"2024-01-02T11\" QuantityOrdered!44=\"55:30\" PriceBasis!47=\"a\" "
     "Product!48{ProductId!50=\"UP\"} Product#1!48{ProductIdQualifier!49=\"0123\" ProductId!50=\"VN\"} "
     "Product#2!48{ProductIdQualifier!49=\"AB\"}}}",
     nullptr},
    {"a generic component's date-time read back as components", WriteFormat::X12_GENERIC, &X12, X12_PARSED,
     "X12{ISA{InterchangeHeader=\"" ISA_HEADER "~\"} Segment{Tag=\"N1\" "
     "Element{Repetition{Component=t2024-01-02T11:55:30[v]}} Element#1{Repetition{Component=\"A*B\"[v]}}}}",
     "X12{ISA{InterchangeHeader=\"" ISA_HEADER "~\"} Segment{Tag=\"N1\" "
     "Element{Repetition{Component=\"2024-01-02T11\" Component#1=\"55\" Component#2=\"30\"}} "
     "Element#1{Repetition{Component=\"A\"}} Element#2{Repetition{Component=\"B\"}}}}",
     nullptr},
    // A segment the set does not model is written under its name as its
    // tag, which the element separator in it splits.
    {"a self-defined segment's tag holding the element separator", WriteFormat::X12_SPECIFIC, &NONE,
     "PO850{BEG!4{PurposeCode!24=\"00\"} NTE@0=\"x\"}", "PO850{BEG!4{PurposeCode!24=\"00\"} \"N*TE\"@0[r]=\"x\"}",
     "PO850{BEG!4{PurposeCode!24=\"00\"} N@0=\"TE*x\"}",
     "lumo: X12 and HL7 values are written with their markup as it stands"},
    {"a self-defined segment's split tag read back as another text", WriteFormat::X12_SPECIFIC, &NONE,
     "PO850{BEG!4{PurposeCode!24=\"00\"} NTE@0=\"x\"}", "PO850{BEG!4{PurposeCode!24=\"00\"} \"N*TE\"@0[r]=\"x\"}",
     "PO850{BEG!4{PurposeCode!24=\"00\"} N@0=\"TE*y\"}", nullptr},
    {"a self-defined segment's tag no edit touched read back split", WriteFormat::X12_SPECIFIC, &NONE,
     "PO850{BEG!4{PurposeCode!24=\"00\"} \"N*TE\"@0=\"x\"}", "PO850{BEG!4{PurposeCode!24=\"00\"} \"N*TE\"@0=\"x\"}",
     "PO850{BEG!4{PurposeCode!24=\"00\"} N@0=\"TE*x\"}", nullptr},
    // A line break after the terminator in a value is layout before the
    // next tag.
    {"a line break after a terminator in a value is layout", WriteFormat::X12_GENERIC, &X12, X12_PARSED,
     "X12{ISA{InterchangeHeader=\"" ISA_HEADER "~\"} Segment{Tag=\"N1\" "
     "Element{Repetition{Component=\"A~ \\nZZ*9\"[v]}}}}",
     "X12{ISA{InterchangeHeader=\"" ISA_HEADER "~\"} Segment{Tag=\"N1\" Element{Repetition{Component=\"A\"}}} "
     "Segment{Tag=\"ZZ\" Element{Repetition{Component=\"9\"}}}}",
     "lumo: X12 and HL7 values are written with their markup as it stands"},
    {"a line break after a terminator, the tag after it read back as another", WriteFormat::X12_GENERIC, &X12,
     X12_PARSED,
     "X12{ISA{InterchangeHeader=\"" ISA_HEADER "~\"} Segment{Tag=\"N1\" "
     "Element{Repetition{Component=\"A~ \\nZZ*9\"[v]}}}}",
     "X12{ISA{InterchangeHeader=\"" ISA_HEADER "~\"} Segment{Tag=\"N1\" Element{Repetition{Component=\"A\"}}} "
     "Segment{Tag=\" ZZ\" Element{Repetition{Component=\"9\"}}}}",
     nullptr},
    // An ISA whose terminator is LF: a CR before it is part of that line
    // break where a value's text holds the two.
    {"a CR LF in a value where an ISA makes LF the terminator", WriteFormat::X12_GENERIC, &X12, X12_PARSED,
     "X12{ISA{InterchangeHeader=\"" ISA_HEADER "\\n\"} Segment{Tag=\"N1\" "
     "Element{Repetition{Component=\"A\\r\\nZZ*9\"[v]}}}}",
     "X12{ISA{InterchangeHeader=\"" ISA_HEADER "\\n\"} Segment{Tag=\"N1\" Element{Repetition{Component=\"A\"}}} "
     "Segment{Tag=\"ZZ\" Element{Repetition{Component=\"9\"}}}}",
     "lumo: X12 and HL7 values are written with their markup as it stands"},
    {"a CR LF in a value read back with its CR", WriteFormat::X12_GENERIC, &X12, X12_PARSED,
     "X12{ISA{InterchangeHeader=\"" ISA_HEADER "\\n\"} Segment{Tag=\"N1\" "
     "Element{Repetition{Component=\"A\\r\\nZZ*9\"[v]}}}}",
     "X12{ISA{InterchangeHeader=\"" ISA_HEADER "\\n\"} Segment{Tag=\"N1\" Element{Repetition{Component=\"A\\r\"}}} "
     "Segment{Tag=\"ZZ\" Element{Repetition{Component=\"9\"}}}}",
     nullptr},
    {"an LF in a value where an ISA makes LF the terminator", WriteFormat::X12_GENERIC, &X12, X12_PARSED,
     "X12{ISA{InterchangeHeader=\"" ISA_HEADER "\\n\"} Segment{Tag=\"N1\" "
     "Element{Repetition{Component=\"A\\nZZ\"[v]}}}}",
     "X12{ISA{InterchangeHeader=\"" ISA_HEADER "\\n\"} Segment{Tag=\"N1\" Element{Repetition{Component=\"A\"}}} "
     "Segment{Tag=\"ZZ\"}}",
     "lumo: X12 and HL7 values are written with their markup as it stands"},
    {"an LF in a value where the terminator is none, read as two segments", WriteFormat::X12_GENERIC, &X12,
     X12_PARSED,
     "X12{ISA{InterchangeHeader=\"" ISA_HEADER "~\"} Segment{Tag=\"N1\" "
     "Element{Repetition{Component=\"A\\nZZ\"[v]}}}}",
     "X12{ISA{InterchangeHeader=\"" ISA_HEADER "~\"} Segment{Tag=\"N1\" Element{Repetition{Component=\"A\"}}} "
     "Segment{Tag=\"ZZ\"}}",
     nullptr},
    // A terminator in a value with a service segment's tag after it begins
    // that service segment, which reads the rest as its markup resolves it.
    {"a value whose terminator begins an ISA", WriteFormat::X12_GENERIC, &X12, X12_PARSED,
     "X12{ISA{InterchangeHeader=\"" ISA_HEADER "~\"} Segment{Tag=\"N1\" "
     "Element{Repetition{Component=\"A~ISA\"[v]}}} Segment{Tag=\"PO1\" Element{Repetition{Component=\"1\"}}}}",
     "X12{ISA{InterchangeHeader=\"" ISA_HEADER "~\"} Segment{Tag=\"N1\" Element{Repetition{Component=\"A\"}}} "
     "Segment{Tag=\"ZZ\"}}",
     "lumo: a segment tagged as a service segment reads as one"},
    {"a value whose terminator begins no service segment", WriteFormat::X12_GENERIC, &X12, X12_PARSED,
     "X12{ISA{InterchangeHeader=\"" ISA_HEADER "~\"} Segment{Tag=\"N1\" "
     "Element{Repetition{Component=\"A~ISB\"[v]}}} Segment{Tag=\"PO1\" Element{Repetition{Component=\"1\"}}}}",
     "X12{ISA{InterchangeHeader=\"" ISA_HEADER "~\"} Segment{Tag=\"N1\" Element{Repetition{Component=\"A\"}}} "
     "Segment{Tag=\"ZZ\"}}",
     nullptr},
    // Raw bytes in place of a segment begin with its tag, which the parse
    // reads up to the element separator, component separators and all.
    {"raw bytes of a segment whose tag holds the component separator", WriteFormat::EDIFACT_GENERIC, &EDIFACT,
     "EDIFACT{Segment{Tag=\"NTE\"}}", "EDIFACT{Segment{Tag=\"NTE\"} X@8!2[a]=s4E54453A313A3A78}",
     "EDIFACT{Segment{Tag=\"NTE\"} Segment{Tag=\"NTE:1::x\"}}",
     "lumo: a structure's raw bytes read back as the content they spell"},
    {"raw bytes of a segment read back as another tag", WriteFormat::EDIFACT_GENERIC, &EDIFACT,
     "EDIFACT{Segment{Tag=\"NTE\"}}", "EDIFACT{Segment{Tag=\"NTE\"} X@8!2[a]=s4E54453A313A3A78}",
     "EDIFACT{Segment{Tag=\"NTE\"} Segment{Tag=\"NTE:1::y\"}}", nullptr},
    // A split moves a date into an integer field, which reads its digits.
    {"a date moved by a separator into an integer field", WriteFormat::X12_SPECIFIC, &NONE,
     "PO850{GS!2{FunctionalIdentifier!14=\"PO\" GroupDate!17=t2024-03-15 GroupControlNumber!19=i1}}",
     "PO850{GS!2{FunctionalIdentifier!14=\"*\"[v] GroupDate!17=t2024-03-15 GroupControlNumber!19=i1}}",
     "PO850{GS!2{GroupControlNumber!19=i20240315 ResponsibleAgency!20=i1}}",
     "lumo: X12 and HL7 values are written with their markup as it stands"},
    {"a date moved into an integer field read back as another", WriteFormat::X12_SPECIFIC, &NONE,
     "PO850{GS!2{FunctionalIdentifier!14=\"PO\" GroupDate!17=t2024-03-15 GroupControlNumber!19=i1}}",
     "PO850{GS!2{FunctionalIdentifier!14=\"*\"[v] GroupDate!17=t2024-03-15 GroupControlNumber!19=i1}}",
     "PO850{GS!2{GroupControlNumber!19=i20240316 ResponsibleAgency!20=i1}}", nullptr},
    // A letter or digit as markup splits tags, numbers and dates written
    // as they stand: what follows reads as the parse resolves it.
    {"README: an ISA whose terminator is a letter", WriteFormat::X12_GENERIC, &X12, X12_ISA_PARSED,
     "X12{ISA{InterchangeHeader=\"" ISA_HEADER "V\"[v]} Segment{Tag=\"N1\" Element{Repetition{Component=\"ST\"}} "
     "Element#1{Repetition{Component=\"AB#C\"}}} Segment{Tag=\"PO1\" Element{Repetition{Component=\"10\"}}}}",
     "X12{ISA{InterchangeHeader=\"" ISA_HEADER "V\"} Segment{Tag=\"N1\" Element{Repetition{Component=\"ST\"}} "
     "Element#1{Repetition{Component=\"AB#C\"}}} Segment{Tag=\"PO1\" Element{Repetition{Component=\"1\"}}}}",
     "lumo: markup characters that coincide are read as the parse tries them"},
    {"a value changed after an ISA the file itself read with a letter as terminator", WriteFormat::X12_GENERIC, &X12,
     X12_ISA_PARSED,
     "X12{ISA{InterchangeHeader=\"" ISA_HEADER "V\"} Segment{Tag=\"N1\" Element{Repetition{Component=\"ST\"}} "
     "Element#1{Repetition{Component=\"AB#C\"}}} Segment{Tag=\"PO1\" Element{Repetition{Component=\"10\"[v]}}}}",
     "X12{ISA{InterchangeHeader=\"" ISA_HEADER "V\"} Segment{Tag=\"N1\" Element{Repetition{Component=\"ST\"}} "
     "Element#1{Repetition{Component=\"AB#C\"}}} Segment{Tag=\"PO1\" Element{Repetition{Component=\"1\"}}}}",
     nullptr},
    {"a value after an edited ISA that holds none of its markup read back as another", WriteFormat::X12_GENERIC, &X12,
     X12_ISA_PARSED, X12_ISA_EDITED,
     "X12{ISA{InterchangeHeader=\"" ISA_HEADER "#\"} Segment{Tag=\"N1\" Element{Repetition{Component=\"ST\"}} "
     "Element#1{Repetition{Component=\"AB\"}}} Segment{Tag=\"C\"} Segment{Tag=\"PO1\" "
     "Element{Repetition{Component=\"11\"}}}}",
     nullptr},
    {"a value after an edited ISA split at the terminator it replaced", WriteFormat::X12_GENERIC, &X12,
     X12_ISA_PARSED,
     "X12{ISA{InterchangeHeader=\"" ISA_HEADER "#\"[v]} Segment{Tag=\"N1\" Element{Repetition{Component=\"ST\"}} "
     "Element#1{Repetition{Component=\"AB~C\"[v]}}}}",
     "X12{ISA{InterchangeHeader=\"" ISA_HEADER "#\"} Segment{Tag=\"N1\" Element{Repetition{Component=\"ST\"}} "
     "Element#1{Repetition{Component=\"AB\"}}} Segment{Tag=\"C\"}}",
     nullptr},

    // Lumo: names, kinds and repeat indexes a host sets.
    {"README: a modelled node renamed reads back under the set's name", WriteFormat::EDIFACT_SPECIFIC, &NONE,
     INVOIC_PARSED,
     "INVOIC{BGM!4{DocumentCode!30=i380 X!31[r]=\"INV-1\"} DTM!5{DateQualifier!35=i137 "
     "DateValue!36=t2024-03-15 DateFormat!37=i102} QTY!66{Quantity!52{QuantityQualifier!53=i47 Quantity!54=d\"48\" "
     "MeasureUnit!55=\"PCE\"}}}",
     INVOIC_PARSED, "lumo: a modelled node reads back under its set's name"},
    {"a renamed node read back under another member's name", WriteFormat::EDIFACT_SPECIFIC, &NONE, INVOIC_PARSED,
     "INVOIC{BGM!4{DocumentCode!30=i380 X!31[r]=\"INV-1\"} DTM!5{DateQualifier!35=i137 "
     "DateValue!36=t2024-03-15 DateFormat!37=i102} QTY!66{Quantity!52{QuantityQualifier!53=i47 Quantity!54=d\"48\" "
     "MeasureUnit!55=\"PCE\"}}}",
     "INVOIC{BGM!4{DocumentCode!30=i380 DocumentCode!30=\"INV-1\"} DTM!5{DateQualifier!35=i137 "
     "DateValue!36=t2024-03-15 DateFormat!37=i102} QTY!66{Quantity!52{QuantityQualifier!53=i47 Quantity!54=d\"48\" "
     "MeasureUnit!55=\"PCE\"}}}",
     nullptr},
    {"a segment given kind 1 reads back as kind 3", WriteFormat::EDIFACT_SPECIFIC, &NONE, INVOIC_PARSED,
     "INVOIC{BGM!4@1[k]{DocumentCode!30=i380 DocumentNumber!31=\"INV-1\"} DTM!5{DateQualifier!35=i137 "
     "DateValue!36=t2024-03-15 DateFormat!37=i102} QTY!66{Quantity!52{QuantityQualifier!53=i47 Quantity!54=d\"48\" "
     "MeasureUnit!55=\"PCE\"}}}",
     INVOIC_PARSED, "lumo: a node reads back with the kind the parse gives its element"},
    {"README: DateValue given repeat 7 reads back at 0", WriteFormat::EDIFACT_SPECIFIC, &NONE, INVOIC_PARSED,
     "INVOIC{BGM!4{DocumentCode!30=i380 DocumentNumber!31=\"INV-1\"} DTM!5{DateQualifier!35=i137 "
     "DateValue!36#7[p]=t2024-03-15 DateFormat!37=i102} QTY!66{Quantity!52{QuantityQualifier!53=i47 "
     "Quantity!54=d\"48\" MeasureUnit!55=\"PCE\"}}}",
     INVOIC_PARSED, "lumo: a repeat index on a member that does not repeat is not written"},
    {"a repeat index read back as another where no edit set one", WriteFormat::EDIFACT_SPECIFIC, &NONE,
     INVOIC_PARSED, INVOIC_PARSED,
     "INVOIC{BGM!4{DocumentCode!30=i380 DocumentNumber!31=\"INV-1\"} DTM!5#1{DateQualifier!35=i137 "
     "DateValue!36=t2024-03-15 DateFormat!37=i102} QTY!66{Quantity!52{QuantityQualifier!53=i47 Quantity!54=d\"48\" "
     "MeasureUnit!55=\"PCE\"}}}",
     nullptr},
    {"a duplicated segment reads back numbered in order", WriteFormat::EDIFACT_SPECIFIC, &NONE,
     "INVOIC{DTM!5{DateQualifier!35=i137} DTM!5#1{DateQualifier!35=i171}}",
     "INVOIC[h]{DTM!5{DateQualifier!35=i137} DTM!5[a]{DateQualifier!35[a]=i137} DTM!5#1{DateQualifier!35=i171}}",
     "INVOIC{DTM!5{DateQualifier!35=i137} DTM!5#1{DateQualifier!35=i137} DTM!5#2{DateQualifier!35=i171}}",
     "lumo: repeats are written in the tree's order and read back numbered so"},
    {"README: an ISA duplicated in place reads back with repeat index 1", WriteFormat::X12_GENERIC, &X12,
     "X12{ISA{InterchangeHeader=\"A\"} Segment{Tag=\"GS\"} ISA{InterchangeHeader=\"B\"}}",
     "X12[h]{ISA{InterchangeHeader=\"A\"} ISA[a]{InterchangeHeader[a]=\"A\"} Segment{Tag=\"GS\"} "
     "ISA{InterchangeHeader=\"B\"}}",
     "X12{ISA{InterchangeHeader=\"A\"} ISA#1{InterchangeHeader=\"A\"} Segment{Tag=\"GS\"} "
     "ISA{InterchangeHeader=\"B\"}}",
     "lumo: repeats are written in the tree's order and read back numbered so"},
    {"the next interchange's ISA read back counted across the segments before it", WriteFormat::X12_GENERIC, &X12,
     "X12{ISA{InterchangeHeader=\"A\"} Segment{Tag=\"GS\"} ISA{InterchangeHeader=\"B\"}}",
     "X12[h]{ISA{InterchangeHeader=\"A\"} ISA[a]{InterchangeHeader[a]=\"A\"} Segment{Tag=\"GS\"} "
     "ISA{InterchangeHeader=\"B\"}}",
     "X12{ISA{InterchangeHeader=\"A\"} ISA#1{InterchangeHeader=\"A\"} Segment{Tag=\"GS\"} "
     "ISA#2{InterchangeHeader=\"B\"}}",
     nullptr},

    // Quill.
    {"README: the blanks that end a text are padding", WriteFormat::QUILL, &NONE,
     "CustomerFile{Customer!0{Name!3=\"ALICE\"}}", "CustomerFile{Customer!0{Name!3=\"AB  \"[v]}}",
     "CustomerFile{Customer!0{Name!3=\"AB\"}}", "quill: the blanks that end a text are padding"},
    {"a text read back with another letter", WriteFormat::QUILL, &NONE, "CustomerFile{Customer!0{Name!3=\"ALICE\"}}",
     "CustomerFile{Customer!0{Name!3=\"AB  \"[v]}}", "CustomerFile{Customer!0{Name!3=\"AC\"}}", nullptr},
    {"README: 0.1 in a 4-byte hexadecimal float", WriteFormat::QUILL, &NONE,
     "CustomerFile{Customer!0{Rating!8=f1.5}}", "CustomerFile{Customer!0{Rating!8=f0.1[v]}}",
     "CustomerFile{Customer!0{Rating!8=f0.10000002384185791}}", "quill: a float field holds the nearest value of its size"},
    {"a float read back far from its value", WriteFormat::QUILL, &NONE, "CustomerFile{Customer!0{Rating!8=f1.5}}",
     "CustomerFile{Customer!0{Rating!8=f0.1[v]}}", "CustomerFile{Customer!0{Rating!8=f0.125}}", nullptr},
    {"README: the text 20240315 on Rating reads back as 20240320", WriteFormat::QUILL, &NONE,
     "CustomerFile{Customer!0{Rating!8=f1.5}}", "CustomerFile{Customer!0{Rating!8=\"20240315\"[v]}}",
     "CustomerFile{Customer!0{Rating!8=f20240320}}", "quill: a float field holds the nearest value of its size"},
    {"a text that spells no number read back as one", WriteFormat::QUILL, &NONE,
     "CustomerFile{Customer!0{Rating!8=f1.5}}", "CustomerFile{Customer!0{Rating!8=\"2024x\"[v]}}",
     "CustomerFile{Customer!0{Rating!8=f2024}}", nullptr},
    {"README: AB CD in four bytes reads back as AB CD 00 00", WriteFormat::QUILL, &NONE,
     "F{R!0{B!1=x01020304}}", "F{R!0{B!1=xABCD[v]}}", "F{R!0{B!1=xABCD0000}}",
     "quill: a short binary value is followed by bytes 0"},
    {"a short binary value followed by other bytes", WriteFormat::QUILL, &NONE, "F{R!0{B!1=x01020304}}",
     "F{R!0{B!1=xABCD[v]}}", "F{R!0{B!1=xABCD4040}}", nullptr},
    {"README: Name renamed Nom reads back as Name", WriteFormat::QUILL, &NONE,
     "CustomerFile{Customer!0{Name!3=\"ALICE\"}}", "CustomerFile{Customer!0{Nom!3[r]=\"ALICE\"}}",
     "CustomerFile{Customer!0{Name!3=\"ALICE\"}}", "quill: a modelled node reads back under its set's name"},
    {"a Quill repeat index read back as another", WriteFormat::QUILL, &NONE,
     "CustomerFile{Customer!0{Transaction!11{Kind!15=\"D\"} Transaction!11#1{Kind!15=\"C\"}}}",
     "CustomerFile{Customer!0{Transaction!11#1[p]{Kind!15=\"D\"} Transaction!11#2[p]{Kind!15=\"C\"}}}",
     "CustomerFile{Customer!0{Transaction!11{Kind!15=\"D\"} Transaction!11#1{Kind!15=\"C\"}}}", nullptr},

    // XML.
    {"README: a value on an element whose type has children reads back as an unnamed child",
     WriteFormat::XML_DICTIONARY, &NONE, ORDER_PARSED,
     "order{date!3=t2024-03-01T10:30:00 item!5=\"gift\"[v]{sku!15=\"A-100\" price!16=d\"19.99\" qty!17=i2} "
     "remark!9=\"Packed\"}",
     "order{date!3=t2024-03-01T10:30:00 item!5{sku!15=\"A-100\" -@0=\"gift\" price!16=d\"19.99\" qty!17=i2} "
     "remark!9=\"Packed\"}",
     "xml: a value on an element whose type has children reads back as an unnamed child"},
    {"the unnamed child of another text", WriteFormat::XML_DICTIONARY, &NONE, ORDER_PARSED,
     "order{date!3=t2024-03-01T10:30:00 item!5=\"gift\"[v]{sku!15=\"A-100\" price!16=d\"19.99\" qty!17=i2} "
     "remark!9=\"Packed\"}",
     "order{date!3=t2024-03-01T10:30:00 item!5{sku!15=\"A-100\" -@0=\"gilt\" price!16=d\"19.99\" qty!17=i2} "
     "remark!9=\"Packed\"}",
     nullptr},
    {"README: an attribute copied to the end of an item reads back in its start tag", WriteFormat::XML_DICTIONARY,
     &NONE, ORDER_PARSED,
     "order{date!3=t2024-03-01T10:30:00 item!5[h]{price!16=d\"19.99\" qty!17=i2 sku!15[a]=\"A-100\"} "
     "remark!9=\"Packed\"}",
     "order{date!3=t2024-03-01T10:30:00 item!5{sku!15=\"A-100\" price!16=d\"19.99\" qty!17=i2} remark!9=\"Packed\"}",
     ""},
    {"elements read back in another order", WriteFormat::XML_DICTIONARY, &NONE, ORDER_PARSED, ORDER_PARSED,
     "order{date!3=t2024-03-01T10:30:00 item!5{sku!15=\"A-100\" qty!17=i2 price!16=d\"19.99\"} remark!9=\"Packed\"}",
     nullptr},
    {"README: an element without a value reads back as an empty text", WriteFormat::XML_DICTIONARY, &NONE,
     ORDER_PARSED,
     "order{date!3=t2024-03-01T10:30:00 item!5{sku!15=\"A-100\" price!16=d\"19.99\" qty!17=i2} remark!9[c]}",
     "order{date!3=t2024-03-01T10:30:00 item!5{sku!15=\"A-100\" price!16=d\"19.99\" qty!17=i2} remark!9=\"\"}",
     "xml: an element without a value reads back as an empty text"},
    {"an element's text lost where no edit cleared it", WriteFormat::XML_DICTIONARY, &NONE, ORDER_PARSED,
     ORDER_PARSED,
     "order{date!3=t2024-03-01T10:30:00 item!5{sku!15=\"A-100\" price!16=d\"19.99\" qty!17=i2} remark!9=\"\"}",
     nullptr},
    {"a blank node of an empty name first in the order reads back as none", WriteFormat::XML_DICTIONARY, &NONE,
     ORDER_PARSED,
     "order{\"\"@0[a]=\" \" date!3=t2024-03-01T10:30:00 item!5{sku!15=\"A-100\" price!16=d\"19.99\" qty!17=i2} "
     "remark!9=\"Packed\"}",
     ORDER_PARSED, "xml: blanks where the parse reads no value of an element's own read back as no value"},
    {"a text node of an empty name lost", WriteFormat::XML_DICTIONARY, &NONE, ORDER_PARSED,
     "order{\"\"@0[a]=\"x\" date!3=t2024-03-01T10:30:00 item!5{sku!15=\"A-100\" price!16=d\"19.99\" qty!17=i2} "
     "remark!9=\"Packed\"}",
     ORDER_PARSED, nullptr},
    {"a blank of another undefined kind, of an empty name, reads back as none", WriteFormat::XML_DICTIONARY, &NONE,
     ORDER_PARSED,
     "order{\"\"@2[a]=\" \" date!3=t2024-03-01T10:30:00 item!5{sku!15=\"A-100\" price!16=d\"19.99\" qty!17=i2} "
     "remark!9=\"Packed\"}",
     ORDER_PARSED, "xml: blanks where the parse reads no value of an element's own read back as no value"},
    {"a text of another undefined kind lost", WriteFormat::XML_DICTIONARY, &NONE, ORDER_PARSED,
     "order{\"\"@2[a]=\"x\" date!3=t2024-03-01T10:30:00 item!5{sku!15=\"A-100\" price!16=d\"19.99\" qty!17=i2} "
     "remark!9=\"Packed\"}",
     ORDER_PARSED, nullptr},
    // An element the parse made without a value has an empty text once an
    // edit renamed a child of its (its nil attribute, say).
    {"an element whose child an edit renamed reads back with an empty text", WriteFormat::XML_DICTIONARY, &NONE,
     "order{note!8{-@0=\"x\"}}", "order{note!8{MSH@0[r]=\"x\"}}", "order{note!8=\"\"{MSH@0=\"x\"}}",
     "xml: an element without a value reads back as an empty text"},
    {"an element no edit touched read back with an empty text", WriteFormat::XML_DICTIONARY, &NONE,
     "order{note!8{MSH@0=\"x\"}}", "order{note!8{MSH@0=\"x\"}}", "order{note!8=\"\"{MSH@0=\"x\"}}", nullptr},
    {"README: the order holding blanks reads back without them", WriteFormat::XML_DICTIONARY, &NONE, ORDER_PARSED,
     "order=\"  \"[v]{date!3=t2024-03-01T10:30:00 item!5{sku!15=\"A-100\" price!16=d\"19.99\" qty!17=i2} "
     "remark!9=\"Packed\"}",
     ORDER_PARSED, "xml: blanks where the parse reads no value of an element's own read back as no value"},
    // street read by the type its type attribute names.
    {"README: street given the type USAddress and the empty text reads back with no value",
     WriteFormat::XML_DICTIONARY, &NONE, "order{shipTo!4{street!12@1=\"1\"}}",
     "order{shipTo!4{street!12@1=\"\"[v]{" XSI_TYPE "@0[a]=\"ord:USAddress\"}}}",
     "order{shipTo!4{street!12@1{" XSI_TYPE "@0=\"ord:USAddress\"}}}",
     "xml: blanks where the parse reads no value of an element's own read back as no value"},
    {"a text of blanks of street given the type USAddress reads back as none", WriteFormat::XML_DICTIONARY, &NONE,
     "order{shipTo!4{street!12@1=\"1\"}}",
     "order{shipTo!4{street!12@1[c]{" XSI_TYPE "@0[a]=\"ord:USAddress\" -@0[a]=\"  \"}}}",
     "order{shipTo!4{street!12@1{" XSI_TYPE "@0=\"ord:USAddress\"}}}",
     "xml: blanks where the parse reads no value of an element's own read back as no value"},
    {"blanks lost on street given the type string", WriteFormat::XML_DICTIONARY, &NONE,
     "order{shipTo!4{street!12@1=\"1\"}}", "order{shipTo!4{street!12@1=\"  \"[v]{" XSI_TYPE "@0[a]=\"string\"}}}",
     "order{shipTo!4{street!12@1{" XSI_TYPE "@0=\"string\"}}}", nullptr},
    {"blanks lost on an element of a simple type", WriteFormat::XML_DICTIONARY, &NONE, ORDER_PARSED,
     "order{date!3=t2024-03-01T10:30:00 item!5{sku!15=\"A-100\" price!16=d\"19.99\" qty!17=i2} remark!9=\"  \"[v]}",
     "order{date!3=t2024-03-01T10:30:00 item!5{sku!15=\"A-100\" price!16=d\"19.99\" qty!17=i2} remark!9}",
     nullptr},

    // Lumo: more of the rules, each with a near case.
    {"README: a decimal 9 on an integer element is written 9", WriteFormat::EDIFACT_SPECIFIC, &NONE, INVOIC_PARSED,
     "INVOIC{QTY!66{Quantity!52{QuantityQualifier!53=d\"9\"[v] Quantity!54=d\"48\" MeasureUnit!55=\"PCE\"}}}",
     "INVOIC{QTY!66{Quantity!52{QuantityQualifier!53=i9 Quantity!54=d\"48\" MeasureUnit!55=\"PCE\"}}}",
     "lumo: a value of another type is written as its element's type"},
    {"a decimal 9 read back as 90", WriteFormat::EDIFACT_SPECIFIC, &NONE, INVOIC_PARSED,
     "INVOIC{QTY!66{Quantity!52{QuantityQualifier!53=d\"9\"[v] Quantity!54=d\"48\" MeasureUnit!55=\"PCE\"}}}",
     "INVOIC{QTY!66{Quantity!52{QuantityQualifier!53=i90 Quantity!54=d\"48\" MeasureUnit!55=\"PCE\"}}}", nullptr},
    {"README: the bytes A+B on a text element read back as that text", WriteFormat::EDIFACT_SPECIFIC, &NONE,
     INVOIC_PARSED,
     "INVOIC{QTY!66{Quantity!52{QuantityQualifier!53=i47 Quantity!54=d\"48\" MeasureUnit!55=s412B42[v]}}}",
     "INVOIC{QTY!66{Quantity!52{QuantityQualifier!53=i47 Quantity!54=d\"48\" MeasureUnit!55=\"A+B\"}}}",
     "lumo: a data stream's bytes on an element that is not binary read back as their text"},
    // A node of kind 4 that the set does not model holds no choice's block:
    // it is a self-defined segment, its bytes its text.
    {"bytes of a kind-4 node the set does not model read back as a segment's text", WriteFormat::EDIFACT_SPECIFIC,
     &NONE, INVOIC_PARSED, "INVOIC{BGM!4{DocumentCode!30=i380} ZZZ@4=x412B42[a]}",
     "INVOIC{BGM!4{DocumentCode!30=i380} ZZZ@0=\"A+B\"}",
     "lumo: a data stream's bytes on an element that is not binary read back as their text"},
    {"bytes of a kind-4 node read back as another text", WriteFormat::EDIFACT_SPECIFIC, &NONE, INVOIC_PARSED,
     "INVOIC{BGM!4{DocumentCode!30=i380} ZZZ@4=x412B42[a]}", "INVOIC{BGM!4{DocumentCode!30=i380} ZZZ@0=\"A+C\"}",
     nullptr},
    {"the bytes A+B read back with their release", WriteFormat::EDIFACT_SPECIFIC, &NONE, INVOIC_PARSED,
     "INVOIC{QTY!66{Quantity!52{QuantityQualifier!53=i47 Quantity!54=d\"48\" MeasureUnit!55=s412B42[v]}}}",
     "INVOIC{QTY!66{Quantity!52{QuantityQualifier!53=i47 Quantity!54=d\"48\" MeasureUnit!55=\"A?+B\"}}}", nullptr},
    {"README: FTX+AAI+++A on a generic segment reads back as that segment", WriteFormat::EDIFACT_GENERIC, &EDIFACT,
     "EDIFACT{Segment%8{Tag=\"UNH\" Element{Repetition{Component=\"1\"}}}}",
     "EDIFACT{Segment%8=s4654582B4141492B2B2B41[v]}",
     "EDIFACT{Segment%8{Tag=\"FTX\" Element{Repetition{Component=\"AAI\"}} Element#3{Repetition{Component=\"A\"}}}}",
     "lumo: a structure's raw bytes read back as the content they spell"},
    {"raw bytes read back with a position fewer", WriteFormat::EDIFACT_GENERIC, &EDIFACT,
     "EDIFACT{Segment%8{Tag=\"UNH\" Element{Repetition{Component=\"1\"}}}}",
     "EDIFACT{Segment%8=s4654582B4141492B2B2B41[v]}",
     "EDIFACT{Segment%8{Tag=\"FTX\" Element{Repetition{Component=\"AAI\"}} Element#2{Repetition{Component=\"A\"}}}}",
     nullptr},
    {"a position a host left without a value at a segment's end reads back empty", WriteFormat::EDIFACT_GENERIC,
     &EDIFACT, "EDIFACT{Segment{Tag=\"DTM\" Element{Repetition{Component=\"137\" Component#1=\"2024\"}}}}",
     "EDIFACT{Segment{Tag=\"DTM\" Element{Repetition{Component=\"137\" Component#1[c]}}}}",
     "EDIFACT{Segment{Tag=\"DTM\" Element{Repetition{Component=\"137\" Component#1=\"\"}}}}",
     "lumo: an empty position at a generic segment's end reads back as an empty text"},
    {"a parsed position without a value read back empty", WriteFormat::EDIFACT_GENERIC, &EDIFACT,
     "EDIFACT{Segment{Tag=\"DTM\" Element{Repetition{Component=\"137\" Component#1}}}}",
     "EDIFACT{Segment{Tag=\"DTM\" Element{Repetition{Component=\"137\" Component#1}}}}",
     "EDIFACT{Segment{Tag=\"DTM\" Element{Repetition{Component=\"137\" Component#1=\"\"}}}}", nullptr},
    {"README: DTM+137:20240315: is written DTM+137:20240315", WriteFormat::EDIFACT_SPECIFIC, &NONE, INVOIC_PARSED,
     "INVOIC{QTY!66{Quantity!52{QuantityQualifier!53=i47 Quantity!54=d\"48\" MeasureUnit!55=\"\"[v]}}}",
     "INVOIC{QTY!66{Quantity!52{QuantityQualifier!53=i47 Quantity!54=d\"48\"}}}",
     "lumo: a specific set's empty position leaves no node"},
    {"a specific set's field lost where no edit emptied it", WriteFormat::EDIFACT_SPECIFIC, &NONE, INVOIC_PARSED,
     INVOIC_PARSED,
     "INVOIC{BGM!4{DocumentCode!30=i380 DocumentNumber!31=\"INV-1\"} DTM!5{DateQualifier!35=i137 "
     "DateValue!36=t2024-03-15 DateFormat!37=i102} QTY!66{Quantity!52{QuantityQualifier!53=i47 Quantity!54=d\"48\"}}}",
     nullptr},
    {"README: AB<NUL>C+1' is written AB+1'", WriteFormat::EDIFACT_SPECIFIC, &NONE,
     "INVOIC{\"AB\\0C\"@0=\"1\"}", "INVOIC{\"AB\\0C\"@0=\"1\"}", "INVOIC{AB@0=\"1\"}",
     "lumo: a self-defined segment's tag ends at its name's first zero"},
    {"a tag cut elsewhere than at its zero", WriteFormat::EDIFACT_SPECIFIC, &NONE, "INVOIC{\"AB\\0C\"@0=\"1\"}",
     "INVOIC{\"AB\\0C\"@0=\"1\"}", "INVOIC{A@0=\"1\"}", nullptr},
    {"README: a self-defined MSH reads back as the header", WriteFormat::HL7_SPECIFIC, &NONE,
     "ADT_A01{MSH@0=\"|^~\\\\&|A\" EVN!1{EventType!23=\"A01\"}}",
     "ADT_A01{MSH@0=\"|^~\\\\&|A\" EVN!1{EventType!23=\"A01\"}}",
     "ADT_A01{MSH!0{FieldSeparator!8=\"|\" EncodingCharacters!9=\"^~\\\\&\" SendingApplication!10{NamespaceId!5=\"A\"}} "
     "EVN!1{EventType!23=\"A01\"}}",
     "lumo: a self-defined segment tagged as a service segment reads as one"},
    {"a segment before a self-defined MSH read back as another", WriteFormat::HL7_SPECIFIC, &NONE,
     "ADT_A01{EVN!1{EventType!23=\"A01\"} MSH@0=\"|^~\\\\&|A\"}",
     "ADT_A01{EVN!1{EventType!23=\"A01\"} MSH@0=\"|^~\\\\&|A\"}",
     "ADT_A01{EVN!1{EventType!23=\"A02\"} MSH!0{FieldSeparator!8=\"|\" EncodingCharacters!9=\"^~\\\\&\"}}", nullptr},
    {"README: UNA:+.: ' makes : the component separator and the release", WriteFormat::EDIFACT_GENERIC, &EDIFACT,
     "EDIFACT{UNA{ServiceCharacters=\":+.? '\"} Segment{Tag=\"UNH\" Element{Repetition{Component=\"A:B\"}}}}",
     "EDIFACT{UNA{ServiceCharacters=\":+.: '\"[v]} Segment{Tag=\"UNH\" Element{Repetition{Component=\"A:B\"}}}}",
     "EDIFACT{UNA{ServiceCharacters=\":+.: '\"} Segment{Tag=\"UNH\" Element{Repetition{Component=\"A\" "
     "Component#1=\"\" Component#2=\"B\"}}}}",
     "lumo: markup characters that coincide are read as the parse tries them"},
    // A node of UNA's member is written as a UNA whatever its name, and
    // bytes in place of its content are its service string.
    {"bytes on a node of UNA's member set letters as markup", WriteFormat::EDIFACT_GENERIC, &EDIFACT,
     "EDIFACT{UNA{ServiceCharacters=\":+.? '\"} Segment{Tag=\"UNH\" Element{Repetition{Component=\"1\"}}}}",
     "EDIFACT{UNA{ServiceCharacters=\":+.? '\"} \"a b\"!1@4=x4654582B4141[a] Segment{Tag=\"UNH\" "
     "Element{Repetition{Component=\"1\"}}}}",
     "EDIFACT{UNA{ServiceCharacters=\":+.? '\"} UNA{ServiceCharacters=\"FTX+AA\"} Segment{Tag=\"UNH\" "
     "Element{Repetition{Component=\"2\"}}}}",
     "lumo: markup characters that coincide are read as the parse tries them"},
    {"bytes on a node of UNA's member that set distinct markup, a value after it changed",
     WriteFormat::EDIFACT_GENERIC, &EDIFACT,
     "EDIFACT{UNA{ServiceCharacters=\":+.? '\"} Segment{Tag=\"UNH\" Element{Repetition{Component=\"1\"}}}}",
     "EDIFACT{UNA{ServiceCharacters=\":+.? '\"} \"a b\"!1@4=x3A2B2E3F2027[a] Segment{Tag=\"UNH\" "
     "Element{Repetition{Component=\"1\"}}}}",
     "EDIFACT{UNA{ServiceCharacters=\":+.? '\"} UNA{ServiceCharacters=\":+.? '\"} Segment{Tag=\"UNH\" "
     "Element{Repetition{Component=\"2\"}}}}",
     nullptr},
    {"a segment before coinciding markup read back as another", WriteFormat::EDIFACT_GENERIC, &EDIFACT,
     "EDIFACT{Segment{Tag=\"UNB\"} UNA{ServiceCharacters=\":+.? '\"} Segment{Tag=\"UNH\"}}",
     "EDIFACT{Segment{Tag=\"UNB\"} UNA{ServiceCharacters=\":+.: '\"[v]} Segment{Tag=\"UNH\"}}",
     "EDIFACT{Segment{Tag=\"UNC\"} UNA{ServiceCharacters=\":+.: '\"} Segment{Tag=\"UNH\"}}", nullptr},
    {"a generic segment tagged UNA reads back as the service segment", WriteFormat::EDIFACT_GENERIC, &EDIFACT,
     "EDIFACT{Segment{Tag=\"UNB\"} Segment{Tag=\"UNH\"}}",
     "EDIFACT{Segment{Tag=\"UNB\"} Segment{Tag=\"UNA\"[v] Element{Repetition{Component=\"X\"}}}}",
     "EDIFACT{Segment{Tag=\"UNB\"} UNA{ServiceCharacters=\"+X'\"}}",
     "lumo: a segment tagged as a service segment reads as one"},
    {"a segment before one tagged UNA read back as another", WriteFormat::EDIFACT_GENERIC, &EDIFACT,
     "EDIFACT{Segment{Tag=\"UNB\"} Segment{Tag=\"UNH\"}}",
     "EDIFACT{Segment{Tag=\"UNB\"} Segment{Tag=\"UNA\"[v] Element{Repetition{Component=\"X\"}}}}",
     "EDIFACT{Segment{Tag=\"UNC\"} UNA{ServiceCharacters=\"+X'\"}}", nullptr},

    // Quill: more of the rules.
    {"README: 7 on a field of two places reads back as 7.00", WriteFormat::QUILL, &NONE,
     "CustomerFile{Customer!0{Balance!6=d\"1.50\"}}", "CustomerFile{Customer!0{Balance!6=i7[v]}}",
     "CustomerFile{Customer!0{Balance!6=d\"7.00\"}}", "quill: a value reads back as its field holds it"},
    {"7 read back as 7.01", WriteFormat::QUILL, &NONE, "CustomerFile{Customer!0{Balance!6=d\"1.50\"}}",
     "CustomerFile{Customer!0{Balance!6=i7[v]}}", "CustomerFile{Customer!0{Balance!6=d\"7.01\"}}", nullptr},
    {"README: 0.1 on Balance, of two places, reads back as 0.10", WriteFormat::QUILL, &NONE,
     "CustomerFile{Customer!0{Balance!6=d\"1.50\"}}", "CustomerFile{Customer!0{Balance!6=f0.1[v]}}",
     "CustomerFile{Customer!0{Balance!6=d\"0.10\"}}", "quill: a float on a decimal field is written as its shortest digits"},
    {"0.1 on Balance read back as 0.11", WriteFormat::QUILL, &NONE, "CustomerFile{Customer!0{Balance!6=d\"1.50\"}}",
     "CustomerFile{Customer!0{Balance!6=f0.1[v]}}", "CustomerFile{Customer!0{Balance!6=d\"0.11\"}}", nullptr},
    {"README: 11:55:30 on OpenedOn reads back as the date", WriteFormat::QUILL, &NONE,
     "CustomerFile{Customer!0{OpenedOn!9=t2019-03-15}}", "CustomerFile{Customer!0{OpenedOn!9=t2024-03-15T11:55:30[v]}}",
     "CustomerFile{Customer!0{OpenedOn!9=t2024-03-15}}", "quill: a date-time is written in its field's pattern"},
    {"a date-time read back as another day", WriteFormat::QUILL, &NONE,
     "CustomerFile{Customer!0{OpenedOn!9=t2019-03-15}}", "CustomerFile{Customer!0{OpenedOn!9=t2024-03-15T11:55:30[v]}}",
     "CustomerFile{Customer!0{OpenedOn!9=t2024-03-16}}", nullptr},
    {"README: a blank text under padding nulls reads back as null", WriteFormat::QUILL, &NONE,
     "CustomerFile{Customer!0{Initial!4=\"J\"}}", "CustomerFile{Customer!0{Initial!4=\" \"[v]}}",
     "CustomerFile{Customer!0{Initial!4=null2}}", "quill: a text equal to the null representation reads back as null"},
    {"a letter read back as null", WriteFormat::QUILL, &NONE, "CustomerFile{Customer!0{Initial!4=\"J\"}}",
     "CustomerFile{Customer!0{Initial!4=\"A\"[v]}}", "CustomerFile{Customer!0{Initial!4=null2}}", nullptr},
    {"README: a null date-time on the text field Initial reads back as a null text", WriteFormat::QUILL, &NONE,
     "CustomerFile{Customer!0{Initial!4=\"J\"}}", "CustomerFile{Customer!0{Initial!4=null15[v]}}",
     "CustomerFile{Customer!0{Initial!4=null2}}", "quill: a null reads back as a null of its field's type"},
    {"a null read back as a letter", WriteFormat::QUILL, &NONE, "CustomerFile{Customer!0{Initial!4=\"J\"}}",
     "CustomerFile{Customer!0{Initial!4=null15[v]}}", "CustomerFile{Customer!0{Initial!4=\"X\"}}", nullptr},
    {"README: a padded null is written as an empty text", WriteFormat::QUILL, &NONE, "F{R!0{L!1=\"AB\"}}",
     "F{R!0{L!1=null2[v]}}", "F{R!0{L!1=\"\"}}", "quill: a padded null is written as an empty text"},
    {"a padded null read back as a blank", WriteFormat::QUILL, &NONE, "F{R!0{L!1=\"AB\"}}", "F{R!0{L!1=null2[v]}}",
     "F{R!0{L!1=\" \"}}", nullptr},
    {"the message given a repeat index reads back at 0", WriteFormat::QUILL, &NONE,
     "CustomerFile{Customer!0{Name!3=\"ALICE\"}}", "CustomerFile#1000[p]{Customer!0{Name!3=\"ALICE\"}}",
     "CustomerFile{Customer!0{Name!3=\"ALICE\"}}", "quill: the message's repeat index is not written"},
    {"a structure given a repeat index read back at 0", WriteFormat::QUILL, &NONE,
     "CustomerFile{Customer!0{Name!3=\"ALICE\"}}", "CustomerFile{Customer!0#3[p]{Name!3=\"ALICE\"}}",
     "CustomerFile{Customer!0{Name!3=\"ALICE\"}}", nullptr},
    {"README: an empty text without a name writes nothing", WriteFormat::XML_DICTIONARY, &NONE, ORDER_PARSED,
     "order{date!3=t2024-03-01T10:30:00 item!5{sku!15=\"A-100\" price!16=d\"19.99\" qty!17=i2} "
     "remark!9@1=\"Packed\"{-@0[a]=\"\"}}",
     ORDER_PARSED, "xml: an empty text of a node without a name writes nothing"},
    {"a text without a name lost", WriteFormat::XML_DICTIONARY, &NONE, ORDER_PARSED,
     "order{date!3=t2024-03-01T10:30:00 item!5{sku!15=\"A-100\" price!16=d\"19.99\" qty!17=i2} "
     "remark!9@1=\"Packed\"{-@0[a]=\"x\"}}",
     ORDER_PARSED, nullptr},
    // A null marker the tree holds on note (member 8), copied from where the
    // parse finds no definition: the parse reads it as no node, and note as
    // null where it reads as true.
    {"README: note given no value but the marker reads back holding a null", WriteFormat::XML_DICTIONARY, &NONE,
     "order{note!8=null2}", "order[h]{note@1[a]{" XSI_NIL "@0[a]=\"true\"}}", "order{note!8=null2}",
     "xml: a null marker the tree holds reads back as its element's null"},
    {"a marker that reads as false reads back as no node", WriteFormat::XML_DICTIONARY, &NONE, "order{note!8=null2}",
     "order[h]{note@1[a]{" XSI_NIL "@0[a]=\"0\"}}", "order{note!8=\"\"}",
     "xml: a null marker the tree holds reads back as its element's null"},
    {"an empty marker, the set's own true text, reads back as a null", WriteFormat::XML_DICTIONARY, &NONE,
     "order{note!8=null2}", "order[h]{note@1[a]{" XSI_NIL "@0[a]=\"\"}}", "order{note!8=null2}",
     "xml: a null marker the tree holds reads back as its element's null"},
    {"a signed zero marker read back as a null", WriteFormat::XML_DICTIONARY, &NONE, "order{note!8=null2}",
     "order[h]{note@1[a]{" XSI_NIL "@0[a]=\"-0\"}}", "order{note!8=null2}", nullptr},
    {"a marker that reads as false read back as a null", WriteFormat::XML_DICTIONARY, &NONE, "order{note!8=null2}",
     "order[h]{note@1[a]{" XSI_NIL "@0[a]=\"false\"}}", "order{note!8=null2}", nullptr},
    {"a marker that reads as true lost without a null", WriteFormat::XML_DICTIONARY, &NONE, "order{note!8=null2}",
     "order[h]{note@1[a]{" XSI_NIL "@0[a]=\"TRUE\"}}", "order{note!8=\"\"}", nullptr},
    {"a marker read as the null of an element that permits none", WriteFormat::XML_DICTIONARY, &NONE,
     "order{remark!9=\"x\"}", "order[h]{remark@1[a]{" XSI_NIL "@0[a]=\"true\"}}", "order{remark!9=null2}",
     nullptr},
    {"README: a list's own text of several values reads back as an item each", WriteFormat::XML_DICTIONARY, &NONE,
     "order{codes!6&1{-@0=i3 -@0=i5}}", "order{codes!6&1=\"9 10\"[v]{-@0=i3 -@0=i5}}",
     "order{codes!6&1{-@0=i9 -@0=i10 -@0=i3 -@0=i5}}", "xml: a value beside a list's items reads back as an item"},
    {"a list's own text of several values, one read back as another", WriteFormat::XML_DICTIONARY, &NONE,
     "order{codes!6&1{-@0=i3 -@0=i5}}", "order{codes!6&1=\"9 10\"[v]{-@0=i3 -@0=i5}}",
     "order{codes!6&1{-@0=i9 -@0=i11 -@0=i3 -@0=i5}}", nullptr},
    {"README: a value beside a list's items reads back as an item of its own", WriteFormat::XML_DICTIONARY, &NONE,
     "order{codes!6&1{-@0=i3 -@0=i5}}", "order{codes!6&1=\"9\"[v]{-@0=i3 -@0=i5}}",
     "order{codes!6&1{-@0=i9 -@0=i3 -@0=i5}}", "xml: a value beside a list's items reads back as an item"},
    {"a value beside a list's items read back as another item", WriteFormat::XML_DICTIONARY, &NONE,
     "order{codes!6&1{-@0=i3 -@0=i5}}", "order{codes!6&1=\"9\"[v]{-@0=i3 -@0=i5}}",
     "order{codes!6&1{-@0=i8 -@0=i3 -@0=i5}}", nullptr},
    {"README: a list read by a type of no list reads its items as one text", WriteFormat::XML_DICTIONARY, &NONE,
     "order{codes!6&1{-@0=i3 -@0=i5}}", "order{codes!6&1[h]{\"@type\"@0[a]=\"ord:USAddress\" -@0=i3 -@0=i5}}",
     "order{codes!6&1{\"@type\"@0=\"ord:USAddress\" -@0=\"3 5\"}}",
     "xml: items read as one text where their element is read by another type"},
    {"a list's items read as another text", WriteFormat::XML_DICTIONARY, &NONE, "order{codes!6&1{-@0=i3 -@0=i5}}",
     "order{codes!6&1[h]{\"@type\"@0[a]=\"ord:USAddress\" -@0=i3 -@0=i5}}",
     "order{codes!6&1{\"@type\"@0=\"ord:USAddress\" -@0=\"3 6\"}}", nullptr},
    // A list's own value goes into the same text, and the type attribute
    // into the start tag, wherever it stands among the items.
    {"a list's own value and items read as the text of a type with children", WriteFormat::XML_DICTIONARY, &NONE,
     "order{codes!6&1{-@0=i3 -@0=i5}}",
     "order{codes!6&1[vh]=\"q\"{-@0=i3 \"@type\"@0[a]=\"ord:USAddress\" -@0=f1.5}}",
     "order{codes!6&1{\"@type\"@0=\"ord:USAddress\" -@0=\"q 3 1.5\"}}",
     "xml: items read as one text where their element is read by another type"},
    {"a list's own true and date read as the text of a type with children", WriteFormat::XML_DICTIONARY, &NONE,
     "order{codes!6&1{-@0=i3 -@0=i5}}",
     "order{codes!6&1[vh]=bfalse{-@0=t2024-03-15 \"@type\"@0[a]=\"ord:USAddress\"}}",
     "order{codes!6&1{\"@type\"@0=\"ord:USAddress\" -@0=\"false 2024-03-15\"}}",
     "xml: items read as one text where their element is read by another type"},
    {"a list's own false read as true in the text of a type with children", WriteFormat::XML_DICTIONARY, &NONE,
     "order{codes!6&1{-@0=i3 -@0=i5}}",
     "order{codes!6&1[vh]=bfalse{-@0=t2024-03-15 \"@type\"@0[a]=\"ord:USAddress\"}}",
     "order{codes!6&1{\"@type\"@0=\"ord:USAddress\" -@0=\"true 2024-03-15\"}}", nullptr},
    {"a list's own value and items read as another text", WriteFormat::XML_DICTIONARY, &NONE,
     "order{codes!6&1{-@0=i3 -@0=i5}}",
     "order{codes!6&1[vh]=\"q\"{-@0=i3 \"@type\"@0[a]=\"ord:USAddress\" -@0=f1.5}}",
     "order{codes!6&1{\"@type\"@0=\"ord:USAddress\" -@0=\"q 3 1.6\"}}", nullptr},
    {"a list's own value and items lost", WriteFormat::XML_DICTIONARY, &NONE, "order{codes!6&1{-@0=i3 -@0=i5}}",
     "order{codes!6&1[vh]=\"q\"{-@0=i3 \"@type\"@0[a]=\"ord:USAddress\" -@0=f1.5}}",
     "order{codes!6&1{\"@type\"@0=\"ord:USAddress\"}}", nullptr},
    {"a list's own value alone read as the text of a type with children", WriteFormat::XML_DICTIONARY, &NONE,
     "order{codes!6&1{-@0=i3 -@0=i5}}", "order{codes!6&1[vh]=\"q r\"{\"@type\"@0[a]=\"ord:USAddress\"}}",
     "order{codes!6&1{\"@type\"@0=\"ord:USAddress\" -@0=\"q r\"}}",
     "xml: items read as one text where their element is read by another type"},
    // Bytes beside a list's items are written as their hexadecimal text,
    // which reads back as an item of the list's type.
    {"bytes beside a list's items read back as an item", WriteFormat::XML_DICTIONARY, &NONE,
     "order{codes!6&1{-@0=i3 -@0=i5}}", "order{codes@1!6&1[v]=x0102{-@0=i3 -@0=i5}}",
     "order{codes@1!6&1{-@0=i102 -@0=i3 -@0=i5}}", "xml: a value beside a list's items reads back as an item"},
    {"bytes beside a list's items read back as another item", WriteFormat::XML_DICTIONARY, &NONE,
     "order{codes!6&1{-@0=i3 -@0=i5}}", "order{codes@1!6&1[v]=x0102{-@0=i3 -@0=i5}}",
     "order{codes@1!6&1{-@0=i103 -@0=i3 -@0=i5}}", nullptr},
    {"a choice's opaque value given a repeat index reads back at 0", WriteFormat::QUILL, &NONE,
     "CustomerFile{Customer!0{Contact!12{-!12@4=xF1F2}}}", "CustomerFile{Customer!0{Contact!12{-!12@4#7[p]=xF1F2}}}",
     "CustomerFile{Customer!0{Contact!12{-!12@4=xF1F2}}}",
     "quill: the opaque value of a choice reads back as the parse gives it"},
    {"a choice's opaque value read back at another index", WriteFormat::QUILL, &NONE,
     "CustomerFile{Customer!0{Contact!12{-!12@4=xF1F2}}}", "CustomerFile{Customer!0{Contact!12{-!12@4=xF1F2}}}",
     "CustomerFile{Customer!0{Contact!12{-!12@4#1=xF1F2}}}", nullptr},
    {"README: C1 C2 on a two-byte text field of code page 37 reads back as AB", WriteFormat::QUILL, &NONE,
     "F{R!0{T!1=\"XY\"}}", "F{R!0{T!1=sC1C2[v]}}", "F{R!0{T!1=\"AB\"}}",
     "quill: a data stream reads back as its field reads its bytes"},
    {"a data stream's neighbour read back as another value", WriteFormat::QUILL, &NONE,
     "F{R!0{T!1=\"XY\" U!2=\"Z\"}}", "F{R!0{T!1=sC1C2[v] U!2=\"Z\"}}", "F{R!0{T!1=\"AB\" U!2=\"Y\"}}", nullptr},
    {"README: Name given kind 3 reads back as kind 1", WriteFormat::QUILL, &NONE,
     "CustomerFile{Customer!0{Name!3=\"ALICE\"}}", "CustomerFile{Customer!0{Name!3@3[k]=\"ALICE\"}}",
     "CustomerFile{Customer!0{Name!3=\"ALICE\"}}", "quill: a node reads back with the kind the parse gives its element"},
    {"a field given kind 3 read back as kind 0", WriteFormat::QUILL, &NONE,
     "CustomerFile{Customer!0{Name!3=\"ALICE\"}}", "CustomerFile{Customer!0{Name!3@3[k]=\"ALICE\"}}",
     "CustomerFile{Customer!0{Name!3@0=\"ALICE\"}}", nullptr},

    // XML: more of the rules.
    {"README: a repeat index a host sets reads back as the parse gives it", WriteFormat::XML_DICTIONARY, &NONE,
     "order{item!5#-1{sku!15#-1=\"A-100\"}}", "order{item!5#3[p]{sku!15#-1=\"A-100\"}}",
     "order{item!5#-1{sku!15#-1=\"A-100\"}}", "xml: the parse counts no repeats"},
    {"a defined node's repeat index read back as 0", WriteFormat::XML_DICTIONARY, &NONE,
     "order{item!5#-1{sku!15#-1=\"A-100\"}}", "order{item!5#3[p]{sku!15#-1=\"A-100\"}}",
     "order{item!5{sku!15#-1=\"A-100\"}}", nullptr},
    {"README: xsi:type cleared is written empty", WriteFormat::XML_DICTIONARY, &NONE,
     "order{shipTo!4{type~\"http://www.w3.org/2001/XMLSchema-instance\"@0=\"ord:USAddress\"}}",
     "order{shipTo!4{type~\"http://www.w3.org/2001/XMLSchema-instance\"@0[c]}}",
     "order{shipTo!4{type~\"http://www.w3.org/2001/XMLSchema-instance\"@0=\"\"}}",
     "xml: a type attribute without a value is written empty"},
    {"another attribute cleared read back empty", WriteFormat::XML_DICTIONARY, &NONE,
     "order{shipTo!4{\"@kind\"@0=\"ord:USAddress\"}}", "order{shipTo!4{\"@kind\"@0[c]}}",
     "order{shipTo!4{\"@kind\"@0=\"\"}}", nullptr},
    {"README: a modelled element renamed reads back under its XML name", WriteFormat::XML_DICTIONARY, &NONE,
     ORDER_PARSED,
     "order{date!3=t2024-03-01T10:30:00 item!5{sku!15=\"A-100\" price!16=d\"19.99\" qty!17=i2} X!9[r]=\"Packed\"}",
     ORDER_PARSED, "xml: a modelled element reads back under its dictionary's name"},
    {"an element read back under another name than its XML name", WriteFormat::XML_DICTIONARY, &NONE, ORDER_PARSED,
     "order{date!3=t2024-03-01T10:30:00 item!5{sku!15=\"A-100\" price!16=d\"19.99\" qty!17=i2} X!9[r]=\"Packed\"}",
     "order{date!3=t2024-03-01T10:30:00 item!5{sku!15=\"A-100\" price!16=d\"19.99\" qty!17=i2} note!9=\"Packed\"}",
     nullptr},
    {"README: sku renamed @code is written sku", WriteFormat::XML_DICTIONARY, &NONE, ORDER_PARSED,
     "order{date!3=t2024-03-01T10:30:00 item!5{\"@code\"!15[r]=\"A-100\" price!16=d\"19.99\" qty!17=i2} "
     "remark!9=\"Packed\"}",
     ORDER_PARSED, "xml: a modelled attribute reads back under its dictionary's name"},
    {"an element given kind 0 reads back with its definition's kind", WriteFormat::XML_DICTIONARY, &NONE,
     ORDER_PARSED,
     "order{date!3=t2024-03-01T10:30:00 item!5{sku!15=\"A-100\" price!16=d\"19.99\" qty!17=i2} remark!9@0[k]=\"Packed\"}",
     ORDER_PARSED, "xml: a node reads back with the kind the parse gives the definition it finds"},
    // A list the parse does not find where the tree puts it: its own value
    // and its items as one text, the element's value.
    {"README: codes in no namespace reads back holding the text 3 5 8", WriteFormat::XML_DICTIONARY, &NONE,
     "order{codes!6&1{-@0=i3 -@0=i5 -@0=i8}}", "order[h]{codes!6&1[a]{-@0[a]=i3 -@0[a]=i5 -@0[a]=i8}}",
     "order{codes@0=\"3 5 8\"}", "xml: a list's items read as one text where the parse reads no list"},
    {"README: codes in no namespace given the value 2 reads back holding the text 2 3 5 8",
     WriteFormat::XML_DICTIONARY, &NONE, "order{codes!6&1{-@0=i3 -@0=i5 -@0=i8}}",
     "order[h]{codes!6&1[a]=\"2\"{-@0[a]=i3 -@0[a]=i5 -@0[a]=i8}}", "order{codes@0=\"2 3 5 8\"}",
     "xml: a list's items read as one text where the parse reads no list"},
    {"a list's items read as a text short of an item", WriteFormat::XML_DICTIONARY, &NONE,
     "order{codes!6&1{-@0=i3 -@0=i5 -@0=i8}}", "order[h]{codes!6&1[a]=\"2\"{-@0[a]=i3 -@0[a]=i5 -@0[a]=i8}}",
     "order{codes@0=\"2 3 5\"}", nullptr},
    {"a list no edit moved read as one text", WriteFormat::XML_DICTIONARY, &NONE,
     "order{codes!6&1{-@0=i3 -@0=i5 -@0=i8}}", "order{codes!6&1{-@0=i3 -@0=i5 -@0=i8}}", "order{codes@0=\"3 5 8\"}",
     nullptr},
    {"README: codes in no namespace given bytes 01 02 reads back holding 0102 3 5 8", WriteFormat::XML_DICTIONARY,
     &NONE, "order{codes!6&1{-@0=i3 -@0=i5 -@0=i8}}",
     "order[h]{codes!6&1[a]=x0102{-@0[a]=i3 -@0[a]=i5 -@0[a]=i8}}", "order{codes@0=\"0102 3 5 8\"}",
     "xml: a list's items read as one text where the parse reads no list"},
    {"README: codes in no namespace given the empty text reads back holding 3 5 8", WriteFormat::XML_DICTIONARY,
     &NONE, "order{codes!6&1{-@0=i3 -@0=i5 -@0=i8}}",
     "order[h]{codes!6&1[a]=\"\"{-@0[a]=i3 -@0[a]=i5 -@0[a]=i8}}", "order{codes@0=\"3 5 8\"}",
     "xml: a list's items read as one text where the parse reads no list"},
    {"a list's empty text read as a space before its items", WriteFormat::XML_DICTIONARY, &NONE,
     "order{codes!6&1{-@0=i3 -@0=i5 -@0=i8}}", "order[h]{codes!6&1[a]=\"\"{-@0[a]=i3 -@0[a]=i5 -@0[a]=i8}}",
     "order{codes@0=\" 3 5 8\"}", nullptr},
    {"a list's bytes read as a text of another number", WriteFormat::XML_DICTIONARY, &NONE,
     "order{codes!6&1{-@0=i3 -@0=i5 -@0=i8}}",
     "order[h]{codes!6&1[a]=x0102{-@0[a]=i3 -@0[a]=i5 -@0[a]=i8}}", "order{codes@0=\"102 3 5 8\"}", nullptr},
    {"README: codes given a duration of no length beside 1 reads back holding PT0S 1", WriteFormat::XML_DICTIONARY,
     &NONE, "order{codes!6&1{-@0=i3}}", "order[h]{codes!6&1[a]=p0{-@0[a]=i1}}", "order{codes@0=\"PT0S 1\"}",
     "xml: a list's items read as one text where the parse reads no list"},
    {"a list's duration read as another", WriteFormat::XML_DICTIONARY, &NONE, "order{codes!6&1{-@0=i3}}",
     "order[h]{codes!6&1[a]=p0{-@0[a]=i1}}", "order{codes@0=\"PT1S 1\"}", nullptr},
    {"codes given true and a date beside 3 reads back holding their texts", WriteFormat::XML_DICTIONARY, &NONE,
     "order{codes!6&1{-@0=i3}}", "order[h]{codes!6&1[a]=btrue{-@0[a]=t2024-03-15 -@0=i3}}",
     "order{codes@0=\"true 2024-03-15 3\"}", "xml: a list's items read as one text where the parse reads no list"},
    {"a list's true and date read back in another order", WriteFormat::XML_DICTIONARY, &NONE,
     "order{codes!6&1{-@0=i3}}", "order[h]{codes!6&1[a]=btrue{-@0[a]=t2024-03-15 -@0=i3}}",
     "order{codes@0=\"2024-03-15 true 3\"}", nullptr},
    // A modelled element without a name ends the items as a named one does:
    // it is written as its element, after the text.
    {"a list under a simple element reads its items up to a modelled element as one text",
     WriteFormat::XML_DICTIONARY, &NONE, "order{shipTo!4{city!11=\"S\"} codes!6&1{-@0=i3}}",
     "order{shipTo!4{city!11=\"S\"[h]{codes@2!6&1[a]=f1.5{-@0[a]=i5 -@7!6[a]=t2024-03-15T11:55:30}}} "
     "codes!6&1{-@0=i3}}",
     "order{shipTo!4{city!11=\"S\"{codes@0=\"1.5 5\"{codes@0=\"2024-03-15T11:55:30\"}}} codes!6&1{-@0=i3}}",
     "xml: a list's items read as one text where the parse reads no list"},
    {"a modelled element without a name read back as an item of a list's text", WriteFormat::XML_DICTIONARY, &NONE,
     "order{shipTo!4{city!11=\"S\"} codes!6&1{-@0=i3}}",
     "order{shipTo!4{city!11=\"S\"[h]{codes@2!6&1[a]=f1.5{-@0[a]=i5 -@7!6[a]=t2024-03-15T11:55:30}}} "
     "codes!6&1{-@0=i3}}",
     "order{shipTo!4{city!11=\"S\"{codes@0=\"1.5 5 2024-03-15T11:55:30\"}} codes!6&1{-@0=i3}}", nullptr},
    {"README: a list of neither value nor item, as an attribute, reads back as the empty text",
     WriteFormat::XML_DICTIONARY, &NONE, "order{codes!6&1{-@0=i3}}",
     "order[h]{\"@nil\"@2&1[a] codes!6&1{-@0=i3}}", "order{\"@nil\"@0=\"\" codes!6&1{-@0=i3}}",
     "xml: a list's items read as one text where the parse reads no list"},
    {"a list of neither value nor item read as a text", WriteFormat::XML_DICTIONARY, &NONE,
     "order{codes!6&1{-@0=i3}}", "order[h]{\"@nil\"@2&1[a] codes!6&1{-@0=i3}}",
     "order{\"@nil\"@0=\"3\" codes!6&1{-@0=i3}}", nullptr},
    // An element the parse finds no definition for, known by the type its
    // type attribute names: of that type's kind, 10 for USAddress (type 6
    // here), a type with children.
    {"README: extra added with a copy of shipTo's xsi:type reads back of kind 10", WriteFormat::XML_DICTIONARY, &NONE,
     "order{" SHIPTO_TYPED "}",
     "order[h]{" SHIPTO_TYPED " extra@0[a]{" XSI_TYPE "@0[a]=\"ord:USAddress\"}}",
     "order{" SHIPTO_TYPED " extra@10%6{" XSI_TYPE "@0=\"ord:USAddress\"}}",
     "xml: an element known by its type attribute alone reads back with its type's kind"},
    {"README: quantity without its namespace, given shipTo's xsi:type, reads back of kind 10",
     WriteFormat::XML_DICTIONARY, &NONE,
     "order{" SHIPTO_TYPED " quantity!7=\"a dozen\"}",
     "order[h]{" SHIPTO_TYPED " quantity!7=\"a dozen\" -!7@2[a]{" XSI_TYPE "@0[a]=\"ord:USAddress\"}}",
     "order{" SHIPTO_TYPED " quantity!7=\"a dozen\" quantity@10%6{" XSI_TYPE "@0=\"ord:USAddress\"}}",
     "xml: an element known by its type attribute alone reads back with its type's kind"},
    // The same where the type attribute is set on an element the parse
    // found no definition for (shipTo in another namespace), and where the
    // parse made no structure of the type before.
    {"shipTo of another namespace given a type attribute that names USAddress reads back of kind 10",
     WriteFormat::XML_DICTIONARY, &NONE,
     "order{shipTo@0{" XSI_TYPE "@0=\"ord:USAddress\" street@0=\"1\"}}",
     "order{shipTo@0{" XSI_TYPE "@0[v]=\"urn:example:orders:USAddress\" street@0=\"1\"}}",
     "order{shipTo@10%6{" XSI_TYPE "@0=\"urn:example:orders:USAddress\" street@0=\"1\"}}",
     "xml: an element known by its type attribute alone reads back with its type's kind"},
    // The message, read at a message's level, whatever its type.
    {"README: an order of another namespace given a copy of the type attribute reads back of kind 11",
     WriteFormat::XML_DICTIONARY, &NONE, "order@5{shipTo@0{" XSI_TYPE "@0=\"ord:USAddress\"}}",
     "order@5[h]{shipTo@0{" XSI_TYPE "@0=\"ord:USAddress\"} " XSI_TYPE "@0[a]=\"ord:USAddress\"}",
     "order@11%6{shipTo@0{" XSI_TYPE "@0=\"ord:USAddress\"} " XSI_TYPE "@0=\"ord:USAddress\"}",
     "xml: an element known by its type attribute alone reads back with its type's kind"},
    {"an order given a copy of the type attribute read back of kind 10", WriteFormat::XML_DICTIONARY, &NONE,
     "order@5{shipTo@0{" XSI_TYPE "@0=\"ord:USAddress\"}}",
     "order@5[h]{shipTo@0{" XSI_TYPE "@0=\"ord:USAddress\"} " XSI_TYPE "@0[a]=\"ord:USAddress\"}",
     "order@10%6{shipTo@0{" XSI_TYPE "@0=\"ord:USAddress\"} " XSI_TYPE "@0=\"ord:USAddress\"}", nullptr},
    {"an element by a type with children read back as kind 9", WriteFormat::XML_DICTIONARY, &NONE,
     "order{" SHIPTO_TYPED "}",
     "order[h]{" SHIPTO_TYPED " extra@0[a]{" XSI_TYPE "@0[a]=\"ord:USAddress\"}}",
     "order{" SHIPTO_TYPED " extra@9%6{" XSI_TYPE "@0=\"ord:USAddress\"}}",
     nullptr},
    {"an element without a type attribute read back of kind 10", WriteFormat::XML_DICTIONARY, &NONE,
     "order{" SHIPTO_TYPED "}",
     "order[h]{" SHIPTO_TYPED " extra@0[a]{\"@kind\"@0[a]=\"ord:USAddress\"}}",
     "order{" SHIPTO_TYPED " extra@10%6{\"@kind\"@0=\"ord:USAddress\"}}",
     nullptr},
    {"an element given kind 0 read back as kind 3", WriteFormat::XML_DICTIONARY, &NONE, ORDER_PARSED,
     "order{date!3=t2024-03-01T10:30:00 item!5{sku!15=\"A-100\" price!16=d\"19.99\" qty!17=i2} remark!9@0[k]=\"Packed\"}",
     "order{date!3=t2024-03-01T10:30:00 item!5{sku!15=\"A-100\" price!16=d\"19.99\" qty!17=i2} remark!9@3=\"Packed\"}",
     nullptr},
    {"a decimal 3 on an int reads back as 3", WriteFormat::XML_DICTIONARY, &NONE, ORDER_PARSED,
     "order{date!3=t2024-03-01T10:30:00 item!5{sku!15=\"A-100\" price!16=d\"19.99\" qty!17=d\"3\"[v]} remark!9=\"Packed\"}",
     "order{date!3=t2024-03-01T10:30:00 item!5{sku!15=\"A-100\" price!16=d\"19.99\" qty!17=i3} remark!9=\"Packed\"}",
     "xml: values are written in their type's form"},
    {"a decimal 3 on an int read back as 4", WriteFormat::XML_DICTIONARY, &NONE, ORDER_PARSED,
     "order{date!3=t2024-03-01T10:30:00 item!5{sku!15=\"A-100\" price!16=d\"19.99\" qty!17=d\"3\"[v]} remark!9=\"Packed\"}",
     "order{date!3=t2024-03-01T10:30:00 item!5{sku!15=\"A-100\" price!16=d\"19.99\" qty!17=i4} remark!9=\"Packed\"}",
     nullptr},
    {"the text 3 on an int reads back as 3", WriteFormat::XML_DICTIONARY, &NONE, ORDER_PARSED,
     "order{date!3=t2024-03-01T10:30:00 item!5{sku!15=\"A-100\" price!16=d\"19.99\" qty!17=\"3\"[v]} remark!9=\"Packed\"}",
     "order{date!3=t2024-03-01T10:30:00 item!5{sku!15=\"A-100\" price!16=d\"19.99\" qty!17=i3} remark!9=\"Packed\"}",
     "xml: a value's text is written without a check against its element's type"},
    {"the text 3 on an int read back as 30", WriteFormat::XML_DICTIONARY, &NONE, ORDER_PARSED,
     "order{date!3=t2024-03-01T10:30:00 item!5{sku!15=\"A-100\" price!16=d\"19.99\" qty!17=\"3\"[v]} remark!9=\"Packed\"}",
     "order{date!3=t2024-03-01T10:30:00 item!5{sku!15=\"A-100\" price!16=d\"19.99\" qty!17=i30} remark!9=\"Packed\"}",
     nullptr},
    {"README: an integer null on note reads back as a null text", WriteFormat::XML_DICTIONARY, &NONE, ORDER_PARSED,
     "order{date!3=t2024-03-01T10:30:00 item!5{sku!15=\"A-100\" price!16=d\"19.99\" qty!17=i2} remark!9=null4[v]}",
     "order{date!3=t2024-03-01T10:30:00 item!5{sku!15=\"A-100\" price!16=d\"19.99\" qty!17=i2} remark!9=null2}",
     "xml: a null reads back as a null of its element's type"},
    {"a null read back as an empty text", WriteFormat::XML_DICTIONARY, &NONE, ORDER_PARSED,
     "order{date!3=t2024-03-01T10:30:00 item!5{sku!15=\"A-100\" price!16=d\"19.99\" qty!17=i2} remark!9=null4[v]}",
     "order{date!3=t2024-03-01T10:30:00 item!5{sku!15=\"A-100\" price!16=d\"19.99\" qty!17=i2} remark!9=\"\"}",
     nullptr},
    {"README: <a>   </a> without a dictionary reads back as no value", WriteFormat::XML_SELF_DEFINED, &NONE,
     "r{a@0=\"x\"}", "r{a@0=\"   \"[v]}", "r{a@0}", "xml: without a dictionary, blanks read back as no value"},
    {"a text of a blank and a letter lost without a dictionary", WriteFormat::XML_SELF_DEFINED, &NONE,
     "r{a@0=\"x\"}", "r{a@0=\" y\"[v]}", "r{a@0}", nullptr},
    // Without a dictionary a node without a name is a text whatever its
    // kind; with one, a node of kind 6 is none.
    {"a blank node of kind 6 without a name vanishes without a dictionary", WriteFormat::XML_SELF_DEFINED, &NONE,
     "r{a@0{\"@b\"@0=\"x\"}}", "r{a@0[h]{\"@b\"@0=\"x\" -@6[a]=\" \"}}", "r{a@0{\"@b\"@0=\"x\"}}",
     "xml: without a dictionary, blanks read back as no value"},
    {"a blank node of kind 6 without a name lost with a dictionary", WriteFormat::XML_DICTIONARY, &NONE,
     "r{a@0{\"@b\"@0=\"x\"}}", "r{a@0[h]{\"@b\"@0=\"x\" -@6[a]=\" \"}}", "r{a@0{\"@b\"@0=\"x\"}}",
     nullptr},
    {"README: the bytes of <raw>e</raw> read back as an element raw", WriteFormat::XML_SELF_DEFINED, &NONE,
     "r{a@0=\"x\"}", "r{a@0=s3C7261773E653C2F7261773E[v]}", "r{raw@0=\"e\"}",
     "xml: a data stream stands in for its element"},
    {"the bytes of an element read back as another", WriteFormat::XML_SELF_DEFINED, &NONE, "r{a@0=\"x\"}",
     "r{a@0=s3C7261773E653C2F7261773E[v]}", "r{rap@0=\"e\"}", nullptr},
    {"README: the type attribute renamed to none reads back as shipTo's value", WriteFormat::XML_SELF_DEFINED,
     &NONE, "order{shipTo@0{\"@type\"@0=\"ord:USAddress\" street@0=\"1\"}}",
     "order{shipTo@0{-@0[r]=\"ord:USAddress\" street@0=\"1\"}}",
     "order{shipTo@0=\"ord:USAddress\"{street@0=\"1\"}}",
     "xml: a first text reads back as its element's value"},
    {"a first text read back as another value", WriteFormat::XML_SELF_DEFINED, &NONE,
     "order{shipTo@0{\"@type\"@0=\"ord:USAddress\" street@0=\"1\"}}",
     "order{shipTo@0{-@0[r]=\"ord:USAddress\" street@0=\"1\"}}", "order{shipTo@0=\"ord:US\"{street@0=\"1\"}}",
     nullptr},
    // With a dictionary too: a member of a type with children, its type
    // attribute removed, its text now the first of its content.
    {"README: shipTo's type attribute removed, its first text reads back as its value", WriteFormat::XML_DICTIONARY,
     &NONE, "order{shipTo!4{\"@type\"@0=\"urn:example:orders:USAddress\" -@0=\"5\" street!12=\"1\"}}",
     "order{shipTo!4[h]{-@0=\"5\" street!12=\"1\"}}", "order{shipTo!4=\"5\"{street!12=\"1\"}}",
     "xml: a first text reads back as its element's value"},
    // Bytes that stand in for the first child give the text they begin
    // with so.
    {"README: shipTo's first child the bytes RAWE reads back as shipTo's value", WriteFormat::XML_DICTIONARY, &NONE,
     "order{shipTo!4{street!12=\"1\"}}", "order{shipTo!4[h]{raw[a]=s52415745 street!12=\"1\"}}",
     "order{shipTo!4=\"RAWE\"{street!12=\"1\"}}", "xml: a first text reads back as its element's value"},
    {"the bytes RAWE of a first child read back as another value", WriteFormat::XML_DICTIONARY, &NONE,
     "order{shipTo!4{street!12=\"1\"}}", "order{shipTo!4[h]{raw[a]=s52415745 street!12=\"1\"}}",
     "order{shipTo!4=\"RAW\"{street!12=\"1\"}}", nullptr},
    // A modelled first child stands for its element whatever name the tree
    // gives it, none or an empty one too: its bytes stand in for it.
    {"a modelled first child of an empty name, the bytes RAWE, reads back as shipTo's value",
     WriteFormat::XML_DICTIONARY, &NONE, "order{shipTo!4{street!12=\"1\"}}",
     "order{shipTo!4[h]{\"\"!13[a]=s52415745 street!12=\"1\"}}", "order{shipTo!4=\"RAWE\"{street!12=\"1\"}}",
     "xml: a first text reads back as its element's value"},
    {"a first child of an empty name and no member, the bytes RAWE, read back as shipTo's value",
     WriteFormat::XML_DICTIONARY, &NONE, "order{shipTo!4{street!12=\"1\"}}",
     "order{shipTo!4[h]{\"\"[a]=s52415745 street!12=\"1\"}}", "order{shipTo!4=\"RAWE\"{street!12=\"1\"}}",
     nullptr},
    // An attribute, wherever the tree puts it, reads back as a node before
    // the text: the text stays a node of its own.
    {"a text after an attribute read back as its element's value", WriteFormat::XML_DICTIONARY, &NONE,
     "order{shipTo!4{\"@type\"@0=\"urn:example:orders:USAddress\" -@0=\"5\" street!12=\"1\"}}",
     "order{shipTo!4[h]{\"@type\"@0=\"urn:example:orders:USAddress\" -@0=\"5\" street!12=\"1\"}}",
     "order{shipTo!4=\"5\"{\"@type\"@0=\"urn:example:orders:USAddress\" street!12=\"1\"}}", nullptr},
    // An attribute the element's type does not define is read as a node,
    // before the element's text: that text is a node without a name.
    {"README: a value after an attribute its type does not define", WriteFormat::XML_DICTIONARY, &NONE,
     "order{date!3=t2024-03-01T10:30:00 item!5{sku!15=\"A-100\"}}",
     "order{date@1!3[vh]=\"1200\"{sku!15[a]=\"A-100\"} item!5{sku!15=\"A-100\"}}",
     "order{date@1!3{\"@sku\"@0=\"A-100\" -@0=\"1200\"} item!5{sku!15=\"A-100\"}}",
     "xml: a value after a node of its element reads back as an unnamed child"},
    {"a value after an attribute read back as another", WriteFormat::XML_DICTIONARY, &NONE,
     "order{date!3=t2024-03-01T10:30:00 item!5{sku!15=\"A-100\"}}",
     "order{date@1!3[vh]=\"1200\"{sku!15[a]=\"A-100\"} item!5{sku!15=\"A-100\"}}",
     "order{date@1!3{\"@sku\"@0=\"A-100\" -@0=\"1201\"} item!5{sku!15=\"A-100\"}}", nullptr},
    {"a value read back as an unnamed child with no node before it", WriteFormat::XML_DICTIONARY, &NONE,
     "order{date!3=t2024-03-01T10:30:00 item!5{sku!15=\"A-100\"}}",
     "order{date!3[v]=\"1200\" item!5{sku!15=\"A-100\"}}",
     "order{date@1!3{-@0=\"1200\"} item!5{sku!15=\"A-100\"}}", nullptr},
    {"a text before an attribute read back as its element's value", WriteFormat::XML_DICTIONARY, &NONE,
     "order{shipTo!4{\"@type\"@0=\"urn:example:orders:USAddress\" -@0=\"5\" street!12=\"1\"}}",
     "order{shipTo!4[h]{-@0=\"5\" \"@type\"@0=\"urn:example:orders:USAddress\" street!12=\"1\"}}",
     "order{shipTo!4=\"5\"{\"@type\"@0=\"urn:example:orders:USAddress\" street!12=\"1\"}}", nullptr},
};

// Holds no state: a test gets its row by GetParam and builds its own trees, so no row can affect
// another. The instantiation below puts Pairs/ before the suite's name, which keeps these tests
// apart from the plain TEST that shares the name WriteCheckTable.
class WriteCheckTable : public ::testing::TestWithParam<Row> {};

// Builds the context from the tree before the edits, then the edited tree and the tree read back,
// and asks readBackDifference for a verdict, an empty text meaning that the two agree or that
// rules cover whatever differs. What is expected hangs on the row's rule: null wants some
// difference, an empty text wants none, and a name wants none and that name among the rules used.
TEST_P(WriteCheckTable, AllowsTheRuleAndNothingBeside)
{
    const Row& row = GetParam();
    // Declared before the context on purpose: locals are destroyed in reverse order, so the parsed
    // tree outlives the context that learned from it. Each test starts with fresh trees, though
    // buildTree would clear used ones as well.
    EditedTree parsed, given, read;
    // Fills parsed as a side effect. For the row about EVN-2, for example, this is where the
    // context sees 11:55:00 on member 24, a value with no seconds, before the edited tree sets
    // 11:55:30 there.
    const WriteContext c = contextFor(row, parsed);
    // Uses the row's map again, as contextFor did for the first tree. Leaving the argument out
    // would compile, since it defaults to an empty map, and would leave the nodes of the generic
    // rows without their member numbers.
    buildTree(row.given, given, *row.members);
    // Touches written in this text would be parsed and then ignored, as only the tree is handed
    // on. The order of its nodes counts, though: the row whose item reads back with qty before
    // price is a difference with no value changed.
    buildTree(row.read, read, *row.members);
    // Collects the names of the rules the comparison made use of. It is needed in both directions:
    // to check that an allowed row was allowed for the right reason, and to say in a failure
    // message which rule let a near case through.
    std::string rules;
    // The edited tree goes in whole, because its touch bits decide which rules may speak for a
    // node, while the tree read back goes in without them. In the row that duplicates a DTM
    // segment, the copy carries [a] and repeat index 0 like the original; written in order, the
    // three come back as 0, 1 and 2, and the numbers that differ are put down to the rule on
    // repeats. The parsed tree is not passed again, the context having learned from it.
    const std::string difference = readBackDifference(c, given, read.tree, &rules);
    // A row without a rule passes on any difference, whatever it says. So a near case is only
    // worth something if it departs from its allowed partner in a single point: with a second
    // slip, such as a mistyped member number, it would still pass and no longer test the point it
    // names.
    if (!row.rule) {
        // Reached with an empty difference, the check fails and the message names the rules that
        // were applied, which is the quickest way to see which of them reaches too far.
        EXPECT_NE(difference, "") << "allowed by: " << rules;
        // Needed before the checks below, which look at the first character of the rule's name and
        // would otherwise do so through a null pointer.
        return;
    }
    // Comes before the check on the rule's name and does not stop the test, so a row that fails
    // here still shows, through the next check, whether its rule was tried at all. The text
    // printed is the checker's own description of the first thing it could not allow.
    EXPECT_EQ(difference, "");
    // An empty name skips the check: the pair must agree, and which rules helped is left open. Two
    // rows use it, the one with three equal trees and the one where an attribute moved to the end
    // of an item comes back in the start tag.
    if (*row.rule) {
        // A search within the collected text, since several rules may be used for one pair; others
        // beside the named one do not fail the row. The name must be spelled as the checker spells
        // it, prefix included: the rules on a null in Lumo, Quill and XML trees differ in the word
        // before the colon as well as in what follows.
        EXPECT_NE(rules.find(row.rule), std::string::npos) << rules;
    }
}

// Makes one test of each row. The function given last makes the test's name, which GoogleTest
// requires to be unique and made of letters, digits and underscores, so the free text of the row
// cannot be used as it is.
INSTANTIATE_TEST_SUITE_P(Pairs, WriteCheckTable, ::testing::ValuesIn(ROWS),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             std::string name;
                             // The cast is needed because isalnum is undefined for a negative
                             // char. Each other character gives one underscore, with runs not
                             // joined: "README: AB CD" becomes README__AB_CD, the colon and the
                             // blank giving one each.
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             // The index in front is what makes the name unique: cutting at 60
                             // characters leaves some rows with the same text, for those that
                             // begin alike. The first row comes out as 0_the_same_tree, a name
                             // shorter than 60 being kept whole.
                             return std::to_string(info.index) + "_" + name.substr(0, 60);
                         });

// Each rule is held to its documented example: a row of the tables names it.
TEST(WriteCheckTable, EveryRuleHasItsExample)
{
    // Compares whole names, unlike the search in the table's own check, so a row that spells just
    // a part of a rule's name passes there and is not counted here. A set is enough, as several
    // rows may name one rule.
    std::set<std::string> named;
    // The null test has to come first. Near cases with a null rule and rows with an empty one name
    // nothing, so a rule that appears in near cases alone is not covered by them.
    for (const Row& row : ROWS)
        if (row.rule && *row.rule) named.insert(row.rule);
    // Finds the rules that have nothing to say about a comparison, by the absence of every hook
    // the comparison could use, and counts them as named. The list has to follow WriteRule: if a
    // new hook were added there and not here, a rule that has that hook alone would be taken for
    // one about failures and would get by without a row. For the rules found this way, no check
    // here asks for a row in the failure table.
    for (const WriteRule& rule : writeRules())
        if (!rule.value && !rule.names && !rule.kind && !rule.repeat && !rule.vanishes && !rule.becomesValue &&
            !rule.appears &&
            !rule.splits && !rule.rest)
            named.insert(rule.name);  // a rule of failures only: the failure table's
    // The count in a set is 0 or 1, so this asks whether the rule is named at all. The check goes
    // on after a miss, and one run lists every rule that still needs a row. It works from the
    // rules to the rows; a row that names a rule the checker does not have is caught by the
    // table's own test.
    for (const WriteRule& rule : writeRules()) EXPECT_EQ(named.count(rule.name), 1u) << rule.name;
}

// A failure of the parse of what an edited tree wrote: the tree the parse
// built up to it, and the exception (a number, its texts, and its cause's).
struct Failure {
    // Used for the test's name as in the other table, and handed on as the name of the Row that
    // contextFor gets.
    const char* name;
    // The number expected depends on it. Rows of the Lumo formats that carry 0x4000152D also carry
    // the text Lumo General Error, those of the dictionary format carry 0xC000151C, and those of
    // Quill 0xC0001433, so a row copied to another format needs its numbers and texts changed too.
    WriteFormat format;
    // The tree before the edits, for the context alone. All trees of this table are built without
    // a member map, so their nodes need "!" wherever the member counts; the two rows of a generic
    // HL7 set do without.
    const char* parsed;
    // Where the cause of the failure has to be found. The parse may stop at a node with no touch
    // of its own: in the PO1 rows the edited node is the first product's id, and what is left
    // unread is the second product. The near cases mostly differ from their partners here, by a
    // missing touch or by a value that holds no markup.
    const char* given;
    // The tree as far as the parse got, so it ends just before or at the node that failed. For the
    // text 9x on Quantity it holds the qualifier 47 and nothing after it. It has to agree with the
    // edited tree up to there: the row that has 48 in place of 47 is refused, though number, texts
    // and touch are the same as in the allowed row.
    const char* partial;
    // The number of the outer exception, the one a host would see. It is not enough to find a rule
    // by: the allowed row for 9x and the refused one with Missing markup share it and differ in
    // the number of their cause.
    uint32_t number;
    // Put into the exception in this order. In Lumo rows the second text, where there is one,
    // names the member at which the parse failed; in XML rows the third names the element with its
    // namespace and the fourth the type it was read by. A Quill row that names Amount in place of
    // TxnDate is refused for that alone.
    std::vector<std::string> texts;  // the failure's own
    // 0 stands for no cause, and then nothing is nested in the outer exception. The rows about
    // bytes left unread are of this kind, HOST_UNPARSED_BYTES being a failure with no other behind
    // it.
    uint32_t cause;
    // By these rows, the first text is the message and a later one the text the parse could not
    // take, as in "Not a number" with 9x. For an element without a value that text is empty, and
    // it is still listed, so that the cause has as many texts as in the other rows of its kind.
    std::vector<std::string> causeTexts;
    const char* rule;  // null: no rule allows it
};

// An 850 line of two products, the first's id edited to hold the element
// separator.
#define PO1_PARSED                                                                                                    \
    "PO850{PO1!67{LineNumber!43=\"1\" Product!48{ProductIdQualifier!49=\"UP\" ProductId!50=\"012\"} "             \
    "Product#1!48{ProductId!50=\"0001\"}}}"
// Written out, the products are UP, a*, an empty qualifier and 0001. The "*" inside a* adds a
// position, so the parse sees UP, a, nothing, nothing, 0001. The second pair is then empty on both
// sides, which reads as no product and ends the repeats, and 0001 is left over. The second product
// has no qualifier for this purpose: with one, the pair would not be empty and the parse would go
// on.
#define PO1_SPLIT                                                                                                     \
    "PO850{PO1!67{LineNumber!43=\"1\" Product!48{ProductIdQualifier!49=\"UP\" ProductId!50=\"a*\"[v]} "           \
    "Product#1!48{ProductId!50=\"0001\"}}}"

// The rows follow the same plan as the other table, an allowed failure beside one that is not, and
// are filled by position, so the two numbers and the two lists of texts must not change places. A
// near case may differ in the touch, the cause, the node named, or the tree read before the
// failure; each of these alone has to be enough to refuse it. Unlike the other table, this one
// holds strings and vectors, so it is built at run time when the program starts.
const Failure FAILURES[] = {
    // The failure at a text on a typed element after an empty position an
    // edit left: the parse stops at the element after it.
    {"a failure after a cleared qualifier at a text no edit set", WriteFormat::EDIFACT_SPECIFIC, INVOIC_PARSED,
     "INVOIC{QTY!66{Quantity!52{QuantityQualifier!53[c] Quantity!54=\"|\" MeasureUnit!55=\"PCE\"}} UNS!8}",
     "INVOIC{QTY!66{Quantity!52@3}}", 0x4000152D, {"Lumo General Error", "Quantity"}, 0xC0001700,
     {"Not a number", "|"}, nullptr},
    {"a text a decimal element does not read, after a cleared qualifier", WriteFormat::EDIFACT_SPECIFIC, INVOIC_PARSED,
     "INVOIC{QTY!66{Quantity!52{QuantityQualifier!53[c] Quantity!54=\"|\"[v] MeasureUnit!55=\"PCE\"}} UNS!8}",
     "INVOIC{QTY!66{Quantity!52@3}}", 0x4000152D, {"Lumo General Error", "Quantity"}, 0xC0001700,
     {"Not a number", "|"},
     "lumo: a text on a typed element is written as it is"},
    // An HL7 header's encoding characters are read up to its field
    // separator: "a|" reads as "a", too few.
    {"README: an MSH whose encoding characters hold its field separator", WriteFormat::HL7_SPECIFIC,
     "ADT_A01{MSH!0{FieldSeparator!8=\"|\" EncodingCharacters!9=\"^~\\\\&\"} EVN!1{EventType!23=\"A01\"}}",
     "ADT_A01{MSH!0{FieldSeparator!8=\"|\" EncodingCharacters!9=\"a|\"[v]} EVN!1{EventType!23=\"A01\"}}",
     "ADT_A01{MSH!0{FieldSeparator!8=\"|\"}}", 0x4000152D, {"Lumo General Error", "EncodingCharacters"}, 0xC00015E2,
     {"Invalid length for HL7 service string - valid lengths are 2,3 or 4 characters", "a"},
     "lumo: markup characters that coincide are read as the parse tries them"},
    {"too few encoding characters refused where the markup is distinct", WriteFormat::HL7_SPECIFIC,
     "ADT_A01{MSH!0{FieldSeparator!8=\"|\" EncodingCharacters!9=\"^~\\\\&\"} EVN!1{EventType!23=\"A01\"}}",
     "ADT_A01{MSH!0{FieldSeparator!8=\"|\" EncodingCharacters!9=\"#\"[v]} EVN!1{EventType!23=\"A01\"}}",
     "ADT_A01{MSH!0{FieldSeparator!8=\"|\"}}", 0x4000152D, {"Lumo General Error", "EncodingCharacters"}, 0xC00015E2,
     {"Invalid length for HL7 service string - valid lengths are 2,3 or 4 characters", "#"}, nullptr},
    // A generic segment whose tag an edit made a service segment's is read
    // as that header, whose service string its values may not make.
    {"a segment tagged MSH read as a header of too many encoding characters", WriteFormat::HL7_GENERIC,
     "HL7{Segment{Tag=\"NTE\" Element{Repetition{Component=\"ABCDE\"}}}}",
     "HL7{Segment{Tag=\"MSH\"[v] Element{Repetition{Component=\"ABCDE\"}}}}", "HL7{Segment}", 0x4000152D,
     {"Lumo General Error", "EncodingCharacters"}, 0xC00015E2,
     {"Invalid length for HL7 service string - valid lengths are 2,3 or 4 characters", "ABCDE"},
     "lumo: a segment tagged as a service segment reads as one"},
    {"the same failure at a segment tagged as no service segment", WriteFormat::HL7_GENERIC,
     "HL7{Segment{Tag=\"NTE\" Element{Repetition{Component=\"ABCDE\"}}}}",
     "HL7{Segment{Tag=\"NTF\"[v] Element{Repetition{Component=\"ABCDE\"}}}}", "HL7{Segment}", 0x4000152D,
     {"Lumo General Error", "EncodingCharacters"}, 0xC00015E2,
     {"Invalid length for HL7 service string - valid lengths are 2,3 or 4 characters", "ABCDE"}, nullptr},
    // A self-defined segment named MSH is read as the header its text
    // makes: encoding characters of a length none has fail there.
    {"a self-defined MSH read as a header of encoding characters too long", WriteFormat::HL7_SPECIFIC,
     "ADT_A01{EVN!1{EventType!23=\"A01\"}}", "ADT_A01{MSH@0[a]=\"|^~\\\\&#!\" EVN!1{EventType!23=\"A01\"}}",
     "ADT_A01{MSH}", 0x4000152D, {"Lumo General Error", "EncodingCharacters", "/ADT_A01/MSH/EncodingCharacters", "9"},
     0xC0001546, {"Invalid Length associated with element", "^~\\&#!", "EncodingCharacters"},
     "lumo: a self-defined segment tagged as a service segment reads as one"},
    {"the same failure at a self-defined segment of another name", WriteFormat::HL7_SPECIFIC,
     "ADT_A01{EVN!1{EventType!23=\"A01\"}}", "ADT_A01{MSX@0[a]=\"|^~\\\\&#!\" EVN!1{EventType!23=\"A01\"}}",
     "ADT_A01{MSX}", 0x4000152D, {"Lumo General Error", "EncodingCharacters", "/ADT_A01/MSH/EncodingCharacters", "9"},
     0xC0001546, {"Invalid Length associated with element", "^~\\&#!", "EncodingCharacters"}, nullptr},
    {"README: a text its format does not read", WriteFormat::EDIFACT_SPECIFIC, INVOIC_PARSED,
     "INVOIC{QTY!66{Quantity!52{QuantityQualifier!53=i47 Quantity!54=\"9x\"[v] MeasureUnit!55=\"PCE\"}}}",
     "INVOIC{QTY!66{Quantity!52{QuantityQualifier!53=i47}}}", 0x4000152D, {"Lumo General Error"}, 0xC0001700, {"Not a number", "9x"},
     "lumo: a text on a typed element is written as it is"},
    {"a text its format does not read, where no edit set it", WriteFormat::EDIFACT_SPECIFIC,
     "INVOIC{QTY!66{Quantity!52{QuantityQualifier!53=i47 Quantity!54=\"9x\" MeasureUnit!55=\"PCE\"}}}",
     "INVOIC{QTY!66{Quantity!52{QuantityQualifier!53=i47 Quantity!54=\"9x\" MeasureUnit!55=\"PCE\"}}}",
     "INVOIC{QTY!66{Quantity!52{QuantityQualifier!53=i47}}}", 0x4000152D, {"Lumo General Error"}, 0xC0001700, {"Not a number", "9x"},
     nullptr},
    {"a failure with a number no rule names, at an edited text", WriteFormat::EDIFACT_SPECIFIC, INVOIC_PARSED,
     "INVOIC{QTY!66{Quantity!52{QuantityQualifier!53=i47 Quantity!54=\"9x\"[v] MeasureUnit!55=\"PCE\"}}}",
     "INVOIC{QTY!66{Quantity!52{QuantityQualifier!53=i47}}}", 0x4000152D, {"Lumo General Error"}, 0xC00015E4, {"Missing markup"}, nullptr},
    {"a failure after a difference before it", WriteFormat::EDIFACT_SPECIFIC, INVOIC_PARSED,
     "INVOIC{QTY!66{Quantity!52{QuantityQualifier!53=i47 Quantity!54=\"9x\"[v] MeasureUnit!55=\"PCE\"}}}",
     "INVOIC{QTY!66{Quantity!52{QuantityQualifier!53=i48}}}", 0x4000152D, {"Lumo General Error"}, 0xC0001700, {"Not a number", "9x"},
     nullptr},
    {"README: an element without a value on an int", WriteFormat::XML_DICTIONARY, ORDER_PARSED,
     "order{date!3=t2024-03-01T10:30:00 item!5{sku!15=\"A-100\" price!16=d\"19.99\" qty!17[c]} remark!9=\"Packed\"}",
     "order{date!3=t2024-03-01T10:30:00 item!5{sku!15=\"A-100\" price!16=d\"19.99\" qty!17}}", 0xC000151C,
     {"Error converting characters into a data value", "order", "urn:example:orders:qty", "Integer"}, 0xC0001700, {"Not a number", ""}, "xml: an element without a value reads back as an empty text"},
    {"an int's text refused where no edit touched it", WriteFormat::XML_DICTIONARY, ORDER_PARSED, ORDER_PARSED,
     "order{date!3=t2024-03-01T10:30:00 item!5{sku!15=\"A-100\" price!16=d\"19.99\" qty!17}}", 0xC000151C,
     {"Error converting characters into a data value", "order", "urn:example:orders:qty", "Integer"}, 0xC0001700, {"Not a number", ""}, nullptr},
    {"README: 2^64 - 1 on qty", WriteFormat::XML_DICTIONARY, ORDER_PARSED,
     "order{date!3=t2024-03-01T10:30:00 item!5{sku!15=\"A-100\" price!16=d\"19.99\" qty!17=u18446744073709551615[v]} "
     "remark!9=\"Packed\"}",
     "order{date!3=t2024-03-01T10:30:00 item!5{sku!15=\"A-100\" price!16=d\"19.99\" qty!17}}", 0xC000151C,
     {"Error converting characters into a data value", "order", "urn:example:orders:qty", "Integer"}, 0xC0001700, {"Not a number", "18446744073709551615"}, "xml: an unsigned integer past 2^63 - 1 is written as its number"},
    {"2^64 - 1 on a text element", WriteFormat::XML_DICTIONARY, ORDER_PARSED,
     "order{date!3=t2024-03-01T10:30:00 item!5{sku!15=\"A-100\" price!16=d\"19.99\" qty!17=i2} "
     "remark!9=u18446744073709551615[v]}",
     "order{date!3=t2024-03-01T10:30:00 item!5{sku!15=\"A-100\" price!16=d\"19.99\" qty!17=i2} remark!9}", 0xC000151C,
     {"Error converting characters into a data value", "order", "urn:example:orders:remark", "String"}, 0xC0001700, {"Not a number", "18446744073709551615"}, nullptr},
    // An element is read by the type its own type attribute names: street
    // (a string) holding the type attribute int, given a text.
    {"a text on street that its type attribute int reads", WriteFormat::XML_DICTIONARY,
     "order{shipTo!4{street!12@1=\"1\"{" XSI_TYPE "@0=\"int\"}}}",
     "order{shipTo!4{street!12@1=\"abc\"[v]{" XSI_TYPE "@0=\"int\"}}}", "order{shipTo!4{street!12@1}}",
     0xC000151C, {"Error converting characters into a data value", "order", "urn:example:orders:street", "Integer"},
     0xC0001700, {"Not a number", "abc"},
     "xml: a value's text is written without a check against its element's type"},
    {"a text on street that its type attribute string reads refused", WriteFormat::XML_DICTIONARY,
     "order{shipTo!4{street!12@1=\"1\"{" XSI_TYPE "@0=\"string\"}}}",
     "order{shipTo!4{street!12@1=\"abc\"[v]{" XSI_TYPE "@0=\"string\"}}}", "order{shipTo!4{street!12@1}}",
     0xC000151C, {"Error converting characters into a data value", "order", "urn:example:orders:street", "Integer"},
     0xC0001700, {"Not a number", "abc"}, nullptr},
    {"a field separator in an HL7 value moves the fields after it, which a typed field refuses",
     WriteFormat::HL7_SPECIFIC,
     "ADT_A01{PID!2{SetId!40=\"1\" PatientIdentifierList!42{IdNumber!50=\"123\" Issuer!51=\"GENHOSP\"} "
     "PatientName!44=\"DOE\" DateOfBirth!45=t1980-01-01 Sex!46=\"M\"}}",
     "ADT_A01{PID!2{SetId!40=\"1\" PatientIdentifierList!42{IdNumber!50=s7C[v] Issuer!51=\"GENHOSP\"} "
     "PatientName!44=\"DOE\" DateOfBirth!45=t1980-01-01 Sex!46=\"M\"}}",
     "ADT_A01{PID!2{SetId!40=\"1\" AlternatePatientId!43=\"^GENHOSP\" PatientName!44=\"DOE\"}}", 0x4000152D,
     {"Lumo General Error", "DateOfBirth"}, 0xC0001705, {"Date-time does not match its format", "M", "yyyyMMdd"},
     "lumo: X12 and HL7 values are written with their markup as it stands"},
    {"the fields a separator moved read back as other texts before the failure", WriteFormat::HL7_SPECIFIC,
     "ADT_A01{PID!2{SetId!40=\"1\" PatientIdentifierList!42{IdNumber!50=\"123\" Issuer!51=\"GENHOSP\"} "
     "PatientName!44=\"DOE\" DateOfBirth!45=t1980-01-01 Sex!46=\"M\"}}",
     "ADT_A01{PID!2{SetId!40=\"1\" PatientIdentifierList!42{IdNumber!50=s7C[v] Issuer!51=\"GENHOSP\"} "
     "PatientName!44=\"DOE\" DateOfBirth!45=t1980-01-01 Sex!46=\"M\"}}",
     "ADT_A01{PID!2{SetId!40=\"1\" AlternatePatientId!43=\"^GENHOSP\" PatientName!44=\"DOX\"}}", 0x4000152D,
     {"Lumo General Error", "DateOfBirth"}, 0xC0001705, {"Date-time does not match its format", "M", "yyyyMMdd"},
     nullptr},
    {"a typed field refuses a text after a segment whose values hold no markup", WriteFormat::HL7_SPECIFIC,
     "ADT_A01{PID!2{SetId!40=\"1\" PatientIdentifierList!42{IdNumber!50=\"123\" Issuer!51=\"GENHOSP\"} "
     "PatientName!44=\"DOE\" DateOfBirth!45=t1980-01-01 Sex!46=\"M\"}}",
     "ADT_A01{PID!2{SetId!40=\"1\" PatientIdentifierList!42{IdNumber!50=s313233[v] Issuer!51=\"GENHOSP\"} "
     "PatientName!44=\"DOE\" DateOfBirth!45=t1980-01-01 Sex!46=\"M\"}}",
     "ADT_A01{PID!2{SetId!40=\"1\" PatientIdentifierList!42{IdNumber!50=\"123\" Issuer!51=\"GENHOSP\"} "
     "PatientName!44=\"DOE\"}}", 0x4000152D,
     {"Lumo General Error", "DateOfBirth"}, 0xC0001705, {"Date-time does not match its format", "M", "yyyyMMdd"},
     nullptr},
    // A header whose field separator is among its encoding characters is
    // read as the parse resolves it: a typed field may get a text it does
    // not read.
    {"README: an HL7 field separator that is its escape character too", WriteFormat::HL7_SPECIFIC,
     "ADT_A01{MSH!0{FieldSeparator!8=\"|\" EncodingCharacters!9=\"^~\\\\&\" SendingApplication!10{NamespaceId!5=\"A\"} "
     "DateTimeOfMessage!14=t2024-03-15T12:00:00}}",
     "ADT_A01{MSH!0{FieldSeparator!8=\"\\\\\"[v] EncodingCharacters!9=\"^~\\\\&\" SendingApplication!10{NamespaceId!5=\"A\"} "
     "DateTimeOfMessage!14=t2024-03-15T12:00:00}}",
     "ADT_A01{MSH!0{FieldSeparator!8=\"\\\\\" EncodingCharacters!9=\"^~\"}}", 0x4000152D,
     {"Lumo General Error", "DateTimeOfMessage"}, 0xC0001705, {"Date-time does not match its format", "&", "yyyyMMddHHmm"},
     "lumo: markup characters that coincide are read as the parse tries them"},
    {"a typed field refused after a header whose markup is distinct", WriteFormat::HL7_SPECIFIC,
     "ADT_A01{MSH!0{FieldSeparator!8=\"|\" EncodingCharacters!9=\"^~\\\\&\" SendingApplication!10{NamespaceId!5=\"A\"} "
     "DateTimeOfMessage!14=t2024-03-15T12:00:00}}",
     "ADT_A01{MSH!0{FieldSeparator!8=\"#\"[v] EncodingCharacters!9=\"^~\\\\&\" SendingApplication!10{NamespaceId!5=\"A\"} "
     "DateTimeOfMessage!14=t2024-03-15T12:00:00}}",
     "ADT_A01{MSH!0{FieldSeparator!8=\"#\" EncodingCharacters!9=\"^~\\\\&\"}}", 0x4000152D,
     {"Lumo General Error", "DateTimeOfMessage"}, 0xC0001705, {"Date-time does not match its format", "A", "yyyyMMddHHmm"},
     nullptr},
    // A separator in the last value of a repeat moves what follows it on
    // by one position: the repeat after it reads as none, which ends the
    // repeats there, and the parse reads no further.
    {"README: a split that leaves a repeat of no value before another", WriteFormat::X12_SPECIFIC, PO1_PARSED,
     PO1_SPLIT, "PO850{PO1!67{LineNumber!43=\"1\" Product!48{ProductIdQualifier!49=\"UP\" ProductId!50=\"a\"}}}",
     HOST_UNPARSED_BYTES, {"Input not parsed to its end", "12 bytes from offset 60 were not parsed"}, 0, {},
     "lumo: X12 and HL7 values are written with their markup as it stands"},
    {"the parse stopping in a segment whose values hold no markup", WriteFormat::X12_SPECIFIC, PO1_PARSED,
     "PO850{PO1!67{LineNumber!43=\"1\" Product!48{ProductIdQualifier!49=\"UP\" ProductId!50=\"a\"[v]} "
     "Product#1!48{ProductId!50=\"0001\"}}}",
     "PO850{PO1!67{LineNumber!43=\"1\" Product!48{ProductIdQualifier!49=\"UP\" ProductId!50=\"a\"}}}",
     HOST_UNPARSED_BYTES, {"Input not parsed to its end", "12 bytes from offset 60 were not parsed"}, 0, {}, nullptr},
    {"a split, and what was read before the parse stopped read back as another", WriteFormat::X12_SPECIFIC,
     PO1_PARSED, PO1_SPLIT,
     "PO850{PO1!67{LineNumber!43=\"2\" Product!48{ProductIdQualifier!49=\"UP\" ProductId!50=\"a\"}}}",
     HOST_UNPARSED_BYTES, {"Input not parsed to its end", "12 bytes from offset 60 were not parsed"}, 0, {}, nullptr},
    // Bytes of a block of kind 4 on an element that is not binary are the
    // text they spell, which an integer element does not read.
    {"bytes of kind 4 on an integer element", WriteFormat::X12_SPECIFIC, "PO850{CTT!9{NumberOfLineItems!56=i1}}",
     "PO850{CTT!9{\"@id\"@4!56[a]=x4E54457C317C7C78}}", "PO850{CTT@3!9}", 0x4000152D,
     {"Lumo General Error", "NumberOfLineItems"}, 0xC0001700, {"Not a number", "NTE"},
     "lumo: a text on a typed element is written as it is"},
    {"bytes of kind 4 on an integer element, where no edit put them", WriteFormat::X12_SPECIFIC,
     "PO850{CTT!9{NumberOfLineItems!56=i1}}", "PO850{CTT!9{\"@id\"@4!56=x4E54457C317C7C78}}", "PO850{CTT@3!9}",
     0x4000152D, {"Lumo General Error", "NumberOfLineItems"}, 0xC0001700, {"Not a number", "NTE"}, nullptr},
    // A data stream its field does not read fails the parse at that field,
    // named by the set even where the host renamed the node.
    {"README: bytes the field does not read, on a renamed node", WriteFormat::QUILL,
     "CustomerFile{Customer!0{Transaction!11{TxnDate!13=t2024-03-02}}}",
     "CustomerFile{Customer!0{Transaction!11{Element!13[r]=s4E54457C317C7C78[v]}}}",
     "CustomerFile{Customer!0{Transaction!11{}}}", 0xC0001433,
     {"Quill Parsing error", "0", "QuillWorker::parseNext", "CustomerFile", "TxnDate"}, 0xC0001703,
     {"Invalid zoned character", "4E54457C317C7C78"}, "quill: a data stream reads back as its field reads its bytes"},
    {"a data stream, and the parse failing at another field", WriteFormat::QUILL,
     "CustomerFile{Customer!0{Transaction!11{TxnDate!13=t2024-03-02 Amount!14=d\"1\"}}}",
     "CustomerFile{Customer!0{Transaction!11{Element!13[r]=s4E54457C317C7C78[v] Amount!14=d\"1\"}}}",
     "CustomerFile{Customer!0{Transaction!11{}}}", 0xC0001433,
     {"Quill Parsing error", "0", "QuillWorker::parseNext", "CustomerFile", "Amount"}, 0xC0001703,
     {"Invalid zoned character", "4E54457C317C7C78"}, nullptr},
    // A list's own value is written as its first item, read by the items'
    // type.
    {"2^63 on a list of ints", WriteFormat::XML_DICTIONARY, "order{codes!6&1{-@0=i3 -@0=i5}}",
     "order{codes!6&1=u9223372036854775808[v]{-@0=i3 -@0=i5}}", "order{codes!6@3&1}", 0xC000151C,
     {"Error converting characters into a data value", "order", "urn:example:orders:codes", "Integer"}, 0xC0001701,
     {"Integer out of range", "9223372036854775808"}, "xml: an unsigned integer past 2^63 - 1 is written as its number"},
    {"an unsigned 5 on a list of ints refused", WriteFormat::XML_DICTIONARY, "order{codes!6&1{-@0=i3 -@0=i5}}",
     "order{codes!6&1=u5[v]{-@0=i3 -@0=i5}}", "order{codes!6@3&1}", 0xC000151C,
     {"Error converting characters into a data value", "order", "urn:example:orders:codes", "Integer"}, 0xC0001701,
     {"Integer out of range", "5"}, nullptr},
};

// Has no state of its own, like the fixture for the pairs. The tests under it do not parse
// anything written: they put together the exception a parse would have thrown and ask which rule,
// if any, allows it.
class WriteCheckFailures : public ::testing::TestWithParam<Failure> {};

// Turns a row into the arguments of parseFailureRule: a context from the parsed tree, the edited
// tree with its touches, the partial tree, and an exception with its cause nested inside. The
// answer is a pointer to the rule that allows the failure, or null. The row passes when that is
// the rule it names, or null where it names none.
TEST_P(WriteCheckFailures, AllowsTheRulesNumberAtItsNode)
{
    const Failure& f = GetParam();
    // Made so that contextFor can be shared with the other table. The fields go by position: the
    // partial tree takes the place of the tree read back, which contextFor does not use, and the
    // member map is the empty one for all formats. The pointers belong to the parameter, which
    // lives as long as the test.
    const Row row{f.name, f.format, &NONE, f.parsed, f.given, f.partial, f.rule};
    EditedTree parsed, given, partial;
    // Sets the type functions for the dictionary rows, on which several of them depend: that
    // street with the type attribute int may refuse abc, and with string may not, is decided by
    // what typeNamed answers for the two names.
    const WriteContext c = contextFor(row, parsed);
    // No map is passed, so the default empty one is used, the same as NONE for the parsed tree.
    // Passing a map here and not above would make the nodes of the two trees disagree about their
    // members.
    buildTree(f.given, given);
    // Empty braces are used here with a purpose: Transaction!11{} has no children yet still gets
    // kind 3, as a structure whose first field failed would have. Without the braces it would need
    // @3, as Quantity!52@3 shows.
    buildTree(f.partial, partial);
    // Made for every row, also where the number is 0; whether it is used is decided further down.
    // The arguments before the number are the same for all rows, so a rule can tell two exceptions
    // apart here only by number, texts and nesting.
    VornException cause("test", 1, "test", VornLog::iDefaultLogSource, f.cause);
    // The texts go in before the cause is nested in the outer exception, so what is nested already
    // has them. They go in one by one, an empty one too.
    for (const std::string& t : f.causeTexts) cause << t.c_str();
    VornException e("test", 1, "test", VornLog::iDefaultLogSource, f.number);
    // The order of the row is the order in the exception, which matters because the same list
    // holds a message, names of members and, in some rows, numbers spelled as text such as "9" or
    // "0".
    for (const std::string& t : f.texts) e << t.c_str();
    // Without this test the rows with no cause would carry a nested exception with the number 0,
    // and the failure about unread bytes would no longer stand for itself as the host throws it.
    if (f.cause) e.addNestedItem(cause);
    // Filled with the checker's reason for a refusal. It is printed where a rule was expected and
    // none came back, and is not looked at otherwise.
    std::string why;
    // The partial tree is passed without touches, the edited one with them, as in the other table.
    // For the text 9x on Quantity the steps are: the trees agree up to the qualifier 47, the next
    // node is Quantity, its value carries [v], and the cause is 0xC0001700; the same row without
    // [v] gives null.
    const WriteRule* rule = parseFailureRule(c, given, partial.tree, e, &why);
    if (!f.rule) {
        // The name after << is evaluated only when the check fails, and it fails only when the
        // pointer is not null, so reading the name through it is sound. Written as an ordinary
        // statement before the check, the same access would crash on each row that passes.
        EXPECT_EQ(rule, nullptr) << rule->name;
        // The checks below need a rule and a name, and a row that comes through here has neither.
        return;
    }
    // An ASSERT and not an EXPECT, because the next line reads through the pointer: the test has
    // to end here when no rule was found.
    ASSERT_NE(rule, nullptr) << why;
    // Compares the whole name, where the table of pairs searches for it in a list: a failure is
    // allowed by one rule, and a different one fails the row even if its name contains the
    // expected one.
    EXPECT_STREQ(rule->name, f.rule);
}

// The prefix Pairs may be used again because the suite is another one; the full names begin with
// Pairs/WriteCheckFailures. A run can be limited to one of the two tables by that part of the
// name.
INSTANTIATE_TEST_SUITE_P(Pairs, WriteCheckFailures, ::testing::ValuesIn(FAILURES),
                         [](const ::testing::TestParamInfo<Failure>& info) {
                             std::string name;
                             // The same mapping as for the pairs: each character that is no letter
                             // or digit becomes one underscore, and the cast keeps isalnum within
                             // its range for bytes above 127.
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             // The index counts the rows of FAILURES, from 0, so the same number
                             // in the two suites means unrelated rows. Rows that begin with the
                             // same 60 characters still get different names by it.
                             return std::to_string(info.index) + "_" + name.substr(0, 60);
                         });

// A split is compared token by token however long its segment is: an X12
// segment of 200 elements, the last of them split by a separator.
TEST(WriteCheckLongSegment, ASplitInASegmentOfManyElements)
{
    // Elements 1 to 199 with the values v1 to v199. Element 0 is written by hand in the lines
    // below, as it is the one that differs between the trees, which makes 200 in all.
    std::string elements;
    for (int i = 1; i < 200; ++i)
        elements += " Element#" + std::to_string(i) + "{Repetition{Component=\"v" + std::to_string(i) + "\"}}";
    const std::string parsed = "X12{Segment{Tag=\"N1\" Element{Repetition{Component=\"AB\"}}" + elements + "}}";
    // The separator is put into element 0, the first, so that it moves all the 199 elements after
    // it. A comparison that searched again from the start of the segment for every element would
    // have the most to do here, and one that gave up after some number of them would not reach the
    // end.
    const std::string given = "X12{Segment{Tag=\"N1\" Element{Repetition{Component=\"A*B\"[v]}}" + elements + "}}";
    std::string moved;
    // The same values one position on: v1 stands at Element#2 and v199 at Element#200. Element#1
    // is left free for the B that the split makes.
    for (int i = 1; i < 200; ++i)
        moved += " Element#" + std::to_string(i + 1) + "{Repetition{Component=\"v" + std::to_string(i) + "\"}}";
    // What a parse makes of N1*A*B*v1 and so on: A at element 0, B at 1, then the moved values,
    // 201 elements where the edited tree has 200.
    const std::string read = "X12{Segment{Tag=\"N1\" Element{Repetition{Component=\"A\"}} "
                             "Element#1{Repetition{Component=\"B\"}}" + moved + "}}";
    // Differs from the tree above in one letter, C for B, in the piece the split made. All that
    // follows agrees, so accepting this tree would mean that the split excuses the whole segment
    // and not just the positions it moves.
    const std::string other = "X12{Segment{Tag=\"N1\" Element{Repetition{Component=\"A\"}} "
                              "Element#1{Repetition{Component=\"C\"}}" + moved + "}}";
    // The pointers are taken from the strings above, which stay alive and unchanged to the end of
    // the test. Name and rule are not used here, since the checks are made directly and not
    // through the table.
    const Row row{"", WriteFormat::X12_GENERIC, &X12, parsed.c_str(), given.c_str(), read.c_str(), nullptr};
    // p is what the context learns from, g the edited tree, r and o the two trees read back, the
    // right one and the wrong one. One context and one edited tree serve for both comparisons.
    EditedTree p, g, r, o;
    const WriteContext c = contextFor(row, p);
    // The map must be the one the row points to, as contextFor built the parsed tree with it.
    buildTree(given, g, X12);
    buildTree(read, r, X12);
    buildTree(other, o, X12);
    // Called without the last argument, which the table's test uses to collect rule names: here it
    // is enough that nothing is left unexplained. It is the moved values that make this the hard
    // direction, each of them standing at another index than in the edited tree.
    EXPECT_EQ(readBackDifference(c, g, r.tree), "");
    // Guards the check above: a comparison that allowed everything in a segment holding markup
    // would pass that one and fail this.
    EXPECT_NE(readBackDifference(c, g, o.tree), "");
}

// Bytes a parse left at the end of what an edited tree wrote: the host's
// failure "Input not parsed to its end", allowed only where a rule allows
// it at the node where the parse stopped.
TEST(WriteCheckReadBack, BytesLeftAtTheEndAreAFailureWhereTheParseStopped)
{
    // The tree of a parse that ended after the first product. The same text is the partial tree of
    // the split rows in the failure table, where the exception says that 12 bytes from offset 60
    // were not parsed.
    const char* stopped = "PO850{PO1!67{LineNumber!43=\"1\" Product!48{ProductIdQualifier!49=\"UP\" ProductId!50=\"a\"}}}";
    // An edited id with no separator in it. The touch is there, so the cases that use this tree
    // show that an edit alone excuses nothing: there has to be markup in the value.
    const char* plain = "PO850{PO1!67{LineNumber!43=\"1\" Product!48{ProductIdQualifier!49=\"UP\" ProductId!50=\"a\"[v]} "
                        "Product#1!48{ProductId!50=\"0001\"}}}";
    // Equal to the plain edited tree with both products, so a comparison of the trees finds
    // nothing. What is wrong in one of its cases can then be seen from the byte count alone.
    const char* whole = "PO850{PO1!67{LineNumber!43=\"1\" Product!48{ProductIdQualifier!49=\"UP\" ProductId!50=\"a\"} "
                        "Product#1!48{ProductId!50=\"0001\"}}}";
    // One call of judgeReadBack and what it should answer. The edited and the read trees vary
    // along with the byte count, because the judgement takes both into account, and the cases
    // below change them one at a time.
    struct Case {
        const char* given;
        const char* read;
        // How far the parse got, in bytes, out of the 72 given to every case below. 60 leaves the
        // 12 bytes of the failure text, 72 leaves none. With -1 the case with a whole tree expects
        // no finding either, so that value does not count as bytes left over.
        int64_t parsed;
        // The exact text of the finding. With the trees different and bytes left over as well, the
        // finding is the one about another tree; the one about the end of the input comes where
        // the trees agree.
        const char* finding;  // null: none
        // EXCUSED is expected only for the split, where a rule allows the parse to stop early. The
        // other cases expect COMPARED, also those with a finding, so this field does not say
        // whether something was wrong; the finding does.
        EditOutcome outcome;
    } cases[] = {
        {PO1_SPLIT, stopped, 60, nullptr, EditOutcome::EXCUSED},
        {plain, stopped, 60, "what an edited tree wrote reads back as another tree", EditOutcome::COMPARED},
        {plain, whole, 60, "what an edited tree wrote does not parse to its end", EditOutcome::COMPARED},
        {plain, whole, 72, nullptr, EditOutcome::COMPARED},
        {plain, whole, -1, nullptr, EditOutcome::COMPARED},
    };
    // The first case is the allowed one. The second takes the markup out of the edit, the third
    // lets the tree come back whole and still leaves 12 bytes, and the last two take away the
    // leftover bytes as well, by a full count and by -1.
    for (const Case& k : cases) {
        // All cases share the parsed tree and differ in the other two. The field for the tree read
        // back is filled for completeness, as contextFor does not use it; the tree itself is built
        // below.
        const Row row{"", WriteFormat::X12_SPECIFIC, &NONE, PO1_PARSED, k.given, k.read, nullptr};
        // Inside the loop, so each case gets its own trees and a context that has learned from one
        // tree alone. They stand before the context for the same reason as in the table's test.
        EditedTree parsed, given, read;
        const WriteContext c = contextFor(row, parsed);
        buildTree(k.given, given);
        buildTree(k.read, read);
        // 72 is the length of the whole input, and the count before it how much of it was parsed,
        // so 60 means a stop 12 bytes short. The argument before these two is null in every case
        // here. The result carries the finding, a detail, the rules used and the outcome.
        const EditVerdict v = judgeReadBack(c, given, read.tree, nullptr, k.parsed, 72);
        // Makes each message below name its case, since the checks of all the cases stand on the
        // same lines. It lasts until the end of this pass through the loop.
        SCOPED_TRACE(std::string(k.given) + " / " + k.read + " / " + std::to_string(k.parsed));
        if (k.finding) {
            // Ends the test if there is no finding, as the comparison of the texts needs one. The
            // cases after it are then not run.
            ASSERT_NE(v.finding, nullptr);
            EXPECT_STREQ(v.finding, k.finding);
        } else {
            // As with the rule's name further up, the finding is streamed only when the check
            // fails, which is when the pointer is not null. The detail says where in the tree the
            // trouble was.
            EXPECT_EQ(v.finding, nullptr) << v.finding << "\n" << v.detail;
        }
        // Checked in both branches, after the finding, so that a split which is accepted for the
        // wrong reason, as a plain match for example, still fails here. The message shows the
        // rules that were used.
        EXPECT_EQ(v.outcome, k.outcome) << v.rules;
    }
}

// A write's refusal: only with a number docs/write-rules.md lists for host
// data, by the innermost of the causes a writer wraps it in.
TEST(WriteRefusals, CountOnlyWithANumberListedForHostData)
{
    // A refusal as a writer throws it: the format that was written, the number outside and the
    // number inside. Equal numbers stand for an exception with nothing nested in it.
    struct Case {
        WriteFormat format;
        // The inner number is the one that counts. 0x40001547 alone is listed for
        // EDIFACT_SPECIFIC, and the same number around 0x4000152D is not, so a wrapper with a
        // listed number does not cover for a cause that has none.
        uint32_t outer, inner;
        // What is listed depends on the format too: 0xC0001705 inside a Quill refusal counts, and
        // inside an X12 one it does not.
        bool listed;
    };
    // The unlisted rows are the ones that keep the check narrow. 0xC0001435 is in the table twice,
    // accepted as the cause of a Quill refusal and not accepted under XML_DICTIONARY, so one list
    // shared by all formats would fail here. When a number is added to the list of refusals, a row
    // for it belongs here, and its sentence has to stand in the document that the last test reads.
    const Case cases[] = {
        {WriteFormat::EDIFACT_SPECIFIC, 0x40001547, 0x40001547, true},
        {WriteFormat::EDIFACT_SPECIFIC, 0x40001547, 0xC000154C, true},
        {WriteFormat::EDIFACT_SPECIFIC, 0x40001547, 0x4000152D, false},  // the parser's general error
        {WriteFormat::X12_SPECIFIC, 0x40001547, 0xC0001708, true},      // a float that is no finite number
        {WriteFormat::X12_SPECIFIC, 0x40001547, 0xC0001705, false},     // the converter's, not listed for Lumo
        {WriteFormat::QUILL, 0xC00014E6, 0xC0001435, true},
        {WriteFormat::QUILL, 0xC00014E6, 0xC00014E2, false},  // an internal error
        {WriteFormat::QUILL, 0xC00014E6, 0xC0001705, true},   // the converter's
        {WriteFormat::XML_DICTIONARY, 0xC0001528, 0xC0001528, true},
        {WriteFormat::XML_DICTIONARY, 0xC0001435, 0xC0001435, false},  // another plug-in's number
    };
    for (const Case& k : cases) {
        VornException e("test", 1, "test", VornLog::iDefaultLogSource, k.outer);
        // With equal numbers nothing is nested, and the outer exception is itself the innermost.
        // Nesting it anyway would hide whether a refusal without a cause is handled. The cause
        // gets another line number, 2, and the same source.
        if (k.inner != k.outer) e.addNestedItem(VornException("test", 2, "test", VornLog::iDefaultLogSource, k.inner));
        // Prints both numbers in hexadecimal, the form the table and the list of refusals use, so
        // that a failing case can be searched for as printed.
        EXPECT_EQ(refusalListed(k.format, e), k.listed) << std::hex << k.outer << " " << k.inner;
    }
}

// Runs of white space as one blank: a sentence wraps anywhere.
std::string oneLine(const std::string& text)
{
    // Used for the document and for each quoted sentence, so a quote may be split over lines or
    // indented in either place and still match. A run of blanks becomes one, a run at the start is
    // dropped, and one at the end leaves a single blank: "  a \n b " gives "a b ".
    std::string out;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\n' || c == '\t';
        // The test for an empty text must come first, as back() on an empty string is undefined.
        // It is also what drops the blanks at the start. After that a blank is left out when the
        // last character kept was one already.
        if (blank && (out.empty() || out.back() == ' ')) continue;
        // A line feed or a tab is written as a space, so what is kept as a blank has one form, and
        // the test above needs to look for that one alone.
        out += blank ? ' ' : c;
    }
    return out;
}

std::string writeRulesText()
{
    // A file that cannot be opened raises nothing here: reading it gives an empty text, and the
    // test that uses it checks for that first. Binary mode leaves the bytes as they are in the
    // file.
    std::ifstream in(WRITE_RULES_FILE, std::ios::binary);
    // The whole document becomes one line, so a search may match across what were line ends and
    // paragraphs. Its headings, list marks and code marks stay in the text, and a quote that spans
    // one has to include it.
    return oneLine(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

// The edit mode allows only the differences docs/write-rules.md states,
// and the refusals it lists: each rule and each number names its sentence,
// which must stand there as it is quoted.
TEST(WriteRules, EachQuotesTheWriteRules)
{
    // Read once and searched for every rule and refusal below.
    const std::string text = writeRulesText();
    // Without this, a wrong path would show up as a long list of missing quotes instead of one
    // message about the text.
    ASSERT_FALSE(text.empty());
    // An empty list of rules would let the loop below pass without checking anything.
    ASSERT_FALSE(writeRules().empty());
    // Goes from the code to the document: a sentence changed there without its quote in the rule,
    // or the other way round, is reported with the rule's name and the quote. It does not go the
    // other way, so a rule that is stated in the document and has no entry in the checker is not
    // noticed here. Upper and lower case and punctuation must agree; only the spacing may differ.
    for (const WriteRule& rule : writeRules())
        EXPECT_NE(text.find(oneLine(rule.readme)), std::string::npos) << rule.name << ": " << rule.readme;
    // The same for the numbers a write may be refused with, printed in hexadecimal. A refusal
    // added to the list without a sentence in the document fails here, even where the test of
    // refusals above accepts it.
    for (const WriteRefusal& refusal : writeRefusals())
        EXPECT_NE(text.find(oneLine(refusal.readme)), std::string::npos) << std::hex << refusal.number;
}

}  // namespace
