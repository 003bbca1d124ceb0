// A host parses a sample of the EDIFACT, X12 and HL7 sets (or a message of a
// small set of its own), changes the tree and writes it through its checked
// write: what is written reads back, with the same set, as the tree that was
// written, or the write fails with a numbered error.
#include "hosttext.h"
#include "lumodictbuilder.h"
#include "lumodictdefs.h"
#include "lumopluginfixture.h"
#include "ordersdictionary.h"
#include "standardsdictionaries.h"
#include "testfiles.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

namespace {

std::string sample(const std::string& name) { return fileContents(std::string(LUMO_SAMPLES_DIR) + "/" + name); }

PWFData stringValue(const std::string& text)
{
    std::vector<unsigned short> units(text.begin(), text.end());
    units.push_back(0);
    return PWFData(VornWstring(units.data()));
}

// The node at a path as MessageTree::nodePath gives it ("INVOIC/NAD[2]").
MessageTree::NodeId nodeAt(const MessageTree& tree, const std::string& path)
{
    for (MessageTree::NodeId id = 0; id < tree.nodeCount(); ++id)
        if (U8(tree.nodePath(id)) == path) return id;
    return MessageTree::NO_NODE;
}

// Appends a copy of the node at path, with everything below it, as the last
// child of the root. A parse builds its tree in document order: the nodes
// below a node follow it.
void copyToEnd(MessageTree& tree, const std::string& path)
{
    const MessageTree::NodeId from = nodeAt(tree, path);
    ASSERT_NE(from, MessageTree::NO_NODE) << path;
    const auto depth = [&](MessageTree::NodeId id) {
        const std::string p = U8(tree.nodePath(id));
        return static_cast<size_t>(std::count(p.begin(), p.end(), '/'));
    };
    const size_t top = depth(from);
    std::vector<MessageTree::NodeId> parents{0};  // the copy's parent at each depth below top
    const MessageTree::NodeId end = static_cast<MessageTree::NodeId>(tree.nodeCount());
    for (MessageTree::NodeId id = from; id < end && (id == from || depth(id) > top); ++id) {
        const size_t level = depth(id) - top;
        parents.resize(level + 1);
        const MessageTree::NodeId made = tree.addNode(parents[level]);
        tree.setFields(made, tree.fields(id));
        parents.push_back(made);
    }
}

// The sample parsed by the set, changed by edit, and written through the
// host's checked write: "read back" when the written bytes hold fragment and
// read back as the changed tree (given plain, as the sample's tree changed
// by plain instead), else the failure of the write or the difference.
std::string editAndWrite(const StandardSet& set, const char* name, const std::function<void(MessageTree&)>& edit,
                         const std::function<void(MessageTree&)>& plain = nullptr, const std::string& fragment = "")
{
    LumoRoundTrip trip(set.builder, set.message);
    const std::string parsed = trip(sample(name));
    if (parsed.rfind("error", 0) == 0) return "the sample: " + parsed;
    edit(trip.tree());
    const std::string written = trip.write(trip.tree());
    if (written.rfind("error", 0) == 0) return written;
    if (written.find(fragment) == std::string::npos) return "written without " + fragment + ": " + written;
    LumoRoundTrip expected(set.builder, set.message);
    if (plain) {
        expected(sample(name));
        plain(expected.tree());
    }
    LumoRoundTrip again(set.builder, set.message);
    const std::string reread = again(written);
    if (reread.rfind("error", 0) == 0) return "read back: " + reread;
    const std::string difference = treeDifference(plain ? expected.tree() : trip.tree(), again.tree());
    return difference.empty() ? "read back" : "read back as another tree: " + difference;
}

}  // namespace

TEST(LumoEditedTrees, AServiceStringIsWrittenOnlyWithTheMarkupItSets)
{
    // The value of a header that sets the markup of the rest (ISA, UNA,
    // MSH-1) must hold that markup at its places: ISA's 103 characters end
    // with the component separator and the segment terminator, UNA's six
    // with the terminator. A shorter one is refused: padded to its length it
    // would give the parse other characters than those the rest is written
    // with. A header of its full length with other characters is written and
    // read back with them. MSH-1 is one character long: two are too long.
    const std::string isa = sample("po850-1.x12").substr(3, 103);
    const std::string otherIsa = "|" + isa.substr(1, 100) + ">#";
    struct Case {
        const char* name;
        std::function<StandardSet*()> set;
        const char* sample;
        const char* node;   // the header's value
        std::string value;  // given it by the host
        std::string result;
    } cases[] = {
        {"ISA one character short", [] { return new X12PurchaseOrder; }, "po850-1.x12", "PO850/ISA/InterchangeHeader",
         isa.substr(0, 102),
         "error 0x40001547 | Lumo writing error | PO850 {0xC0001546 | Invalid Length associated with element | " +
             isa.substr(0, 102) + " | InterchangeHeader | 103}"},
        {"ISA nine characters short", [] { return new X12PurchaseOrder; }, "po850-1.x12", "PO850/ISA/InterchangeHeader",
         isa.substr(0, 94),
         "error 0x40001547 | Lumo writing error | PO850 {0xC0001546 | Invalid Length associated with element | " +
             isa.substr(0, 94) + " | InterchangeHeader | 103}"},
        {"ISA with other separators", [] { return new X12PurchaseOrder; }, "po850-1.x12", "PO850/ISA/InterchangeHeader",
         otherIsa, "read back"},
        {"UNA one character short", [] { return new EdifactInvoic; }, "invoic1.edi", "INVOIC/UNA/ServiceCharacters",
         ":+.? ",
         "error 0x40001547 | Lumo writing error | INVOIC {0xC0001546 | Invalid Length associated with element | :+.? "
         " | ServiceCharacters | 6}"},
        {"UNA with other characters", [] { return new EdifactInvoic; }, "invoic1.edi", "INVOIC/UNA/ServiceCharacters",
         "|#,! ~", "read back"},
        {"MSH field separator of two characters", [] { return new Hl7Admission; }, "adt1.hl7",
         "ADT_A01/MSH/FieldSeparator", "||",
         "error 0x40001547 | Lumo writing error | ADT_A01 {0x4000153C | A string data item is too long for a fixed "
         "length field | FieldSeparator | STRING | 1 | 2 | ||}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<StandardSet> set(c.set());
        EXPECT_EQ(editAndWrite(*set, c.sample,
                               [&](MessageTree& tree) {
                                   const MessageTree::NodeId node = nodeAt(tree, c.node);
                                   ASSERT_NE(node, MessageTree::NO_NODE);
                                   tree.setValue(node, stringValue(c.value), false);
                               }),
                  c.result);
    }
}

TEST(LumoEditedTrees, AModelledSegmentOutOfItsOrderIsLeftForTheHostToRefuse)
{
    // The INVOIC's segments are read in their order: a NAD after UNZ would
    // read back as a segment the set does not model, its fields one text.
    // The writer passes it by, as it passes every node it has no place for,
    // and the host's check names it.
    EXPECT_EQ(editAndWrite(EdifactInvoic(), "invoic1.edi",
                           [](MessageTree& tree) { copyToEnd(tree, "INVOIC/NAD[2]"); }),
              "error 0xC00016B6 | Tree not written in full | INVOIC/NAD[3]/PartyFunction | 3 values were not written");
}

namespace {

// Takes the node at path, with everything below it, out of the tree: the
// tree is built again from its other nodes, in document order, as a host
// that drops a node hands it on.
void removeNode(MessageTree& tree, const std::string& path)
{
    const MessageTree::NodeId gone = nodeAt(tree, path);
    ASSERT_NE(gone, MessageTree::NO_NODE) << path;
    ASSERT_NE(gone, MessageTree::NodeId{0}) << "the root stays";
    // What each node holds, owned: the tree's own copies go with it.
    struct Kept {
        MessageTreeFields fields;
        std::unique_ptr<VornWstring> name, namespaceURI;
        std::unique_ptr<PWFData> value;
        std::unique_ptr<std::vector<FIPartialMember>> partial;
        WorkerInfoPtr start, data, end;
        const DictionaryInfo* embedded = nullptr;
        size_t parent = 0;  // among the kept nodes
    };
    std::vector<Kept> kept;
    std::vector<size_t> open;  // the kept node at each depth of the walk
    size_t skippedDepth = 0;   // 0: not below the node taken out
    FITreeIterator it = tree.getRootIterator();
    for (MessageTree::NodeId id = 0;; ++id) {
        const size_t depth = open.size();
        if (id == gone) skippedDepth = depth + 1;
        if (skippedDepth == 0) {
            Kept k;
            const MessageTreeFields f = tree.fields(id);
            k.fields = f;
            if (f.name) k.name.reset(new VornWstring(*f.name));
            if (f.namespaceURI) k.namespaceURI.reset(new VornWstring(*f.namespaceURI));
            if (f.value) k.value.reset(new PWFData(*f.value));
            if (f.partialMemberPath) k.partial.reset(new std::vector<FIPartialMember>(*f.partialMemberPath));
            k.start = it.getStartWorkerInfo();
            k.data = it.getDataWorkerInfo();
            k.end = it.getEndWorkerInfo();
            k.embedded = tree.embedded(id);
            k.parent = depth == 0 ? 0 : open[depth - 1];
            kept.push_back(std::move(k));
        }
        if (it.moveToFirstChild()) {
            open.push_back(skippedDepth == 0 ? kept.size() - 1 : 0);
            continue;
        }
        bool ended = false;
        while (!it.moveToNextSibling()) {
            if (open.empty() || !it.moveToParent()) {
                ended = true;
                break;
            }
            open.pop_back();
            if (skippedDepth > open.size()) skippedDepth = 0;
        }
        if (ended) break;
        if (skippedDepth > open.size()) skippedDepth = 0;
    }
    tree.clear();
    std::vector<MessageTree::NodeId> made;
    for (size_t i = 0; i < kept.size(); ++i) {
        Kept& k = kept[i];
        const MessageTree::NodeId id = tree.addNode(i == 0 ? MessageTree::NO_NODE : made[k.parent]);
        made.push_back(id);
        MessageTreeFields f = k.fields;
        f.name = k.name.get();
        f.namespaceURI = k.namespaceURI.get();
        f.value = k.value.get();
        f.partialMemberPath = k.partial.get();
        tree.setFields(id, f);
        if (!k.start.isNull()) tree.setStartInfo(id, k.start);
        if (!k.data.isNull()) tree.setDataInfo(id, k.data);
        if (!k.end.isNull()) tree.setEndInfo(id, k.end);
        if (k.embedded) tree.setEmbedded(id, k.embedded);
    }
}

}  // namespace

TEST(LumoEditedTrees, AModelledSegmentIsWrittenOnlyWhereItReadsBackAsItsMember)
{
    // The parse reads a segment's tag as the tag of a member it may read
    // next where it stands: a modelled segment is written only where that
    // member is its own. The 850's party loop is found by its N1, so the N3
    // of a party without one would read back as a segment the set does not
    // model; the INVOIC's TotalMOA after the line items, without UNS, as the
    // MOA of the last line item; an interchange without its UNB or GS does
    // not parse at all (the parse looks for its first segment in order, up
    // to the first that must occur). Each is left for the host's check. A
    // segment that may be left out is left out without one.
    struct Case {
        const char* name;
        std::function<StandardSet*()> set;
        const char* sample;
        const char* removed;
        std::string result;
    } cases[] = {
        {"850, a party without N1", [] { return new X12PurchaseOrder; }, "po850-1.x12", "PO850/N1",
         "error 0xC00016B6 | Tree not written in full | PO850/N3/AddressLine1 | 5 values were not written"},
        {"850, an interchange without GS", [] { return new X12PurchaseOrder; }, "po850-1.x12", "PO850/GS",
         "error 0xC00016B6 | Tree not written in full | PO850/ST/TransactionSetIdentifier | 43 values were not "
         "written"},
        {"850, a party without N3", [] { return new X12PurchaseOrder; }, "po850-1.x12", "PO850/N3", "read back"},
        {"INVOIC, TotalMOA without UNS", [] { return new EdifactInvoic; }, "invoic1.edi", "INVOIC/UNS",
         "error 0xC00016B6 | Tree not written in full | INVOIC/TotalMOA/Amount/AmountQualifier | 3 values were "
         "not written"},
        {"INVOIC, an interchange without UNB", [] { return new EdifactInvoic; }, "invoic1.edi", "INVOIC/UNB",
         "error 0xC00016B6 | Tree not written in full | INVOIC/UNH/MessageReference | 40 values were not written"},
        {"INVOIC, a line item without QTY", [] { return new EdifactInvoic; }, "invoic1.edi", "INVOIC/QTY",
         "read back"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<StandardSet> set(c.set());
        EXPECT_EQ(editAndWrite(*set, c.sample, [&](MessageTree& t) { removeNode(t, c.removed); }), c.result);
    }
}

namespace {

// Adds a node the dictionary does not define, of that kind and name (none
// when null), holding a text, as the last child of the root.
void addSelfDefined(MessageTree& tree, int32_t kind, const char* name, const std::string& text)
{
    const MessageTree::NodeId node = tree.addNode(0);
    MessageTreeFields f;
    f.category = kind;
    f.tagId = -1;
    f.memberId = -1;
    std::vector<unsigned short> units;
    if (name) units.assign(name, name + std::strlen(name));
    units.push_back(0);
    const VornWstring own(units.data());
    if (name) f.name = &own;
    const PWFData value = stringValue(text);
    f.value = &value;
    tree.setFields(node, f);
}

}  // namespace

TEST(LumoEditedTrees, ANodeWithoutAPlaceIsLeftForTheHostToRefuse)
{
    // The generic sets' file level takes every segment as a generic one: it
    // reads no self-defined element (it has no tag-data separator to read a
    // tag up to), so one added there would come back as a segment of
    // another tag, a repetition copied there as a segment too, and the
    // message copied under itself as the segments it holds. A
    // self-defined node without a name has no tag to be written with (one
    // of kind 0 is the parse's second value only at a level of encoded
    // length, and a generic set's file level reads none at all). The
    // writer passes such nodes by, and the host's check names them, as it
    // passes a self-defined node whose tag the parse would read as a
    // member's, or as one without the blanks it begins with (layout before a
    // tag), where no release character can go before it (X12, HL7), and the
    // value of the message itself, whose content the parse reads as
    // segments, never as one value. Where the parse reads a self-defined
    // segment, a named one is written.
    struct Case {
        const char* name;
        std::function<StandardSet*()> set;
        const char* sample;
        std::function<void(MessageTree&)> edit;
        std::string result;
    } cases[] = {
        {"EDIFACT, a self-defined node", [] { return new EdifactGeneric; }, "invoic1.edi",
         [](MessageTree& t) { addSelfDefined(t, 0, "A1", "XY"); },
         "error 0xC00016B6 | Tree not written in full | EDIFACT/A1 | 1 value was not written"},
        {"X12, a self-defined node", [] { return new X12Generic; }, "po850-1.x12",
         [](MessageTree& t) { addSelfDefined(t, 0, "A1", "XY"); },
         "error 0xC00016B6 | Tree not written in full | X12/A1 | 1 value was not written"},
        {"HL7, a self-defined node", [] { return new Hl7Generic; }, "adt1.hl7",
         [](MessageTree& t) { addSelfDefined(t, 0, "A1", "XY"); },
         "error 0xC00016B6 | Tree not written in full | HL7/A1 | 1 value was not written"},
        {"EDIFACT, a repetition", [] { return new EdifactGeneric; }, "invoic1.edi",
         [](MessageTree& t) { copyToEnd(t, "EDIFACT/Segment[2]/Element[2]/Repetition"); },
         "error 0xC00016B6 | Tree not written in full | EDIFACT/Repetition/Component | 4 values were not written"},
        {"X12, the message copied under itself", [] { return new X12Generic; }, "po850-1.x12",
         [](MessageTree& t) { copyToEnd(t, "X12"); },
         "error 0xC00016B6 | Tree not written in full | X12/X12/ISA/InterchangeHeader | 67 values were not written"},
        {"INVOIC, a node with an empty name", [] { return new EdifactInvoic; }, "invoic1.edi",
         [](MessageTree& t) { addSelfDefined(t, 5, "", "X"); },
         "error 0xC00016B6 | Tree not written in full | INVOIC/ | 1 value was not written"},
        {"INVOIC, a node without a name", [] { return new EdifactInvoic; }, "invoic1.edi",
         [](MessageTree& t) { addSelfDefined(t, 5, nullptr, "X"); },
         "error 0xC00016B6 | Tree not written in full | INVOIC/- | 1 value was not written"},
        // The host's name of a segment whose tag began with a zero: written
        // as its text alone, it would end the message where it is read.
        {"INVOIC, a node of kind 0 with an empty name", [] { return new EdifactInvoic; }, "invoic1.edi",
         [](MessageTree& t) { addSelfDefined(t, 0, "", "X"); },
         "error 0xC00016B6 | Tree not written in full | INVOIC/ | 1 value was not written"},
        {"INVOIC, a node of kind 0 without a name", [] { return new EdifactInvoic; }, "invoic1.edi",
         [](MessageTree& t) { addSelfDefined(t, 0, nullptr, "X"); },
         "error 0xC00016B6 | Tree not written in full | INVOIC/- | 1 value was not written"},
        {"EDIFACT, a node of kind 0 without a name", [] { return new EdifactGeneric; }, "invoic1.edi",
         [](MessageTree& t) { addSelfDefined(t, 0, nullptr, "X"); },
         "error 0xC00016B6 | Tree not written in full | EDIFACT/- | 1 value was not written"},
        {"ADT, a node with an empty name", [] { return new Hl7Admission; }, "adt1.hl7",
         [](MessageTree& t) { addSelfDefined(t, 5, "", "X"); },
         "error 0xC00016B6 | Tree not written in full | ADT_A01/ | 1 value was not written"},
        {"ADT, a self-defined NTE where the ADT reads one", [] { return new Hl7Admission; }, "adt1.hl7",
         [](MessageTree& t) { addSelfDefined(t, 0, "NTE", "X"); },
         "error 0xC00016B6 | Tree not written in full | ADT_A01/NTE[2] | 1 value was not written"},
        {"PO850, a self-defined node whose tag begins with a blank", [] { return new X12PurchaseOrder; },
         "po850-1.x12", [](MessageTree& t) { addSelfDefined(t, 0, " ZZ", "A"); },
         "error 0xC00016B6 | Tree not written in full | PO850/ ZZ | 1 value was not written"},
        {"ADT, a data stream on the message", [] { return new Hl7Admission; }, "adt1.hl7",
         [](MessageTree& t) { t.setValue(0, stringValue(":"), true); },
         "error 0xC00016B6 | Tree not written in full | ADT_A01 | 1 value was not written"},
        {"INVOIC, a named self-defined node", [] { return new EdifactInvoic; }, "invoic1.edi",
         [](MessageTree& t) { addSelfDefined(t, 0, "ZZZ", "X:Y"); }, "read back"},
        {"ADT, a named self-defined node", [] { return new Hl7Admission; }, "adt1.hl7",
         [](MessageTree& t) { addSelfDefined(t, 0, "ZZZ", "X^Y"); }, "read back"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<StandardSet> set(c.set());
        EXPECT_EQ(editAndWrite(*set, c.sample, c.edit), c.result);
    }
}

TEST(LumoEditedTrees, ASelfDefinedSegmentIsWrittenOnlyWhereItReadsBack)
{
    // After UNH or BGM the parse takes a segment ORDERS does not model into
    // the text choice (it tests the choice by its content and finds nothing
    // of it), and reads on from there: a DTM is a member's segment after
    // BGM, but after such a segment it is not. A self-defined DTM is written
    // where it reads back as one, and left for the host's check where it
    // would read as the member's (ORDERS has no release character); a
    // modelled DTM after the segment would read back as a self-defined one
    // and is left so too.
    const OrdersDictionary orders;
    struct Case {
        const char* name;
        const char* input;
        std::function<void(MessageTree&)> edit;
        std::string result;
    } cases[] = {
        {"a self-defined DTM after BGM", "UNH+REF=1'BGM+DOC=220",
         [](MessageTree& t) { addSelfDefined(t, 0, "DTM", "Q=137"); },
         "error 0xC00016B6 | Tree not written in full | ORDERS/DTM | 1 value was not written"},
        {"a self-defined DTM after another segment", "UNH+REF=1'BGM+DOC=220'ZZZ+1",
         [](MessageTree& t) { addSelfDefined(t, 0, "DTM", "Q=137"); }, "read back"},
        {"a modelled DTM after another segment", "UNH+REF=1'BGM+DOC=220'DTM+Q=137'ZZZ+1",
         [](MessageTree& t) { copyToEnd(t, "ORDERS/DTM"); },
         "error 0xC00016B6 | Tree not written in full | ORDERS/DTM[2]/DateQualifier | 1 value was not written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LumoRoundTrip trip(orders.builder, orders.orders);
        ASSERT_EQ(trip.parse(c.input), "");
        c.edit(trip.tree());
        const std::string written = trip.write(trip.tree());
        if (written.rfind("error", 0) == 0) {
            EXPECT_EQ(written, c.result);
            continue;
        }
        LumoRoundTrip again(orders.builder, orders.orders);
        ASSERT_EQ(again.parse(written), "") << written;
        const std::string difference = treeDifference(trip.tree(), again.tree());
        EXPECT_EQ(difference.empty() ? "read back" : "read back as another tree: " + difference, c.result)
            << written;
    }
}

namespace {

PWFData bytesValue(const std::string& bytes)
{
    return PWFData(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int32_t>(bytes.size()),
                   LT_BINARY, OWN_COPY);
}

// Gives the node at path the kind.
void setKind(MessageTree& tree, const std::string& path, int32_t kind)
{
    const MessageTree::NodeId node = nodeAt(tree, path);
    ASSERT_NE(node, MessageTree::NO_NODE) << path;
    MessageTreeFields f = tree.fields(node);
    f.category = kind;
    tree.setFields(node, f);
}

// Gives the node at path the value, marked as raw bytes when bitStream.
void setValue(MessageTree& tree, const std::string& path, const PWFData& value, bool bitStream = false)
{
    const MessageTree::NodeId node = nodeAt(tree, path);
    ASSERT_NE(node, MessageTree::NO_NODE) << path;
    tree.setValue(node, value, bitStream);
}

}  // namespace

TEST(LumoEditedTrees, ADataStreamIsWrittenInItsPlaceWithItsMarkup)
{
    // A node of kind 4, or a value marked as raw bytes, is written where its
    // node stands, with the markup any value there has around it: raw bytes
    // as they stand (on an element that is not binary, the text they spell,
    // released as any text is), any other value as its element takes it (a
    // segment takes none: the host's check names it). A service string sets
    // the markup whatever its kind. What is written
    // reads back as the sample changed by plain: the kind and the marks of
    // a data stream are the host's own, which no parse of the bytes gives.
    const std::string unb = "EDIFACT/Segment/Element/Repetition/";
    const auto nothing = [](MessageTree&) {};
    struct Case {
        const char* name;
        std::function<StandardSet*()> set;
        const char* sample;
        std::function<void(MessageTree&)> edit, plain;
        std::string fragment;  // of the bytes written
        std::string result;
    } cases[] = {
        {"kind 4 on a text", [] { return new EdifactGeneric; }, "invoic1.edi",
         [&](MessageTree& t) { setKind(t, unb + "Component", 4); }, nothing, "UNB+UNOC:3+", "read back"},
        {"kind 4 on a segment, which holds no value", [] { return new EdifactGeneric; }, "invoic1.edi",
         [](MessageTree& t) { setKind(t, "EDIFACT/Segment[2]", 4); }, nothing, "UNB+UNOC:3+", "read back"},
        {"kind 4 on a date-time", [] { return new Hl7Admission; }, "adt1.hl7",
         [](MessageTree& t) { setKind(t, "ADT_A01/EVN/RecordedDateTime", 4); }, nothing, "EVN|A01|202403151155\r",
         "read back"},
        {"kind 4 on a service string", [] { return new EdifactGeneric; }, "invoic1.edi",
         [](MessageTree& t) {
             setKind(t, "EDIFACT/UNA/ServiceCharacters", 4);
             setValue(t, "EDIFACT/UNA/ServiceCharacters", stringValue("|#,! ~"));
         },
         [](MessageTree& t) { setValue(t, "EDIFACT/UNA/ServiceCharacters", stringValue("|#,! ~")); },
         "UNA|#,! ~UNB#UNOC|3#", "read back"},
        {"kind 4 on an integer, a fraction", [] { return new EdifactInvoic; }, "invoic1.edi",
         [](MessageTree& t) {
             setKind(t, "INVOIC/BGM/MessageFunction", 4);
             setValue(t, "INVOIC/BGM/MessageFunction", PWFData(W(L"9.5"), LT_DECIMAL));
         },
         nothing, "",
         "error 0x40001547 | Lumo writing error | INVOIC {0x40001547 | A value of another type cannot be written "
         "exactly as its element's type | MessageFunction | INTEGER | 9.5}"},
        {"bytes on the second of two components", [] { return new EdifactGeneric; }, "invoic1.edi",
         [&](MessageTree& t) { setValue(t, unb + "Component[2]", bytesValue("RAWE1"), true); },
         [&](MessageTree& t) { setValue(t, unb + "Component[2]", stringValue("RAWE1")); }, "UNB+UNOC:RAWE1+",
         "read back"},
        {"bytes on the first of two components", [] { return new EdifactGeneric; }, "invoic1.edi",
         [&](MessageTree& t) {
             setValue(t, unb + "Component", bytesValue("RAWE2"), true);
             setValue(t, unb + "Component[2]", stringValue("PLAINE2"));
         },
         [&](MessageTree& t) {
             setValue(t, unb + "Component", stringValue("RAWE2"));
             setValue(t, unb + "Component[2]", stringValue("PLAINE2"));
         },
         "UNB+RAWE2:PLAINE2+", "read back"},
        {"bytes that hold a separator", [] { return new EdifactGeneric; }, "invoic1.edi",
         [&](MessageTree& t) { setValue(t, unb + "Component", bytesValue("A+B"), true); },
         [&](MessageTree& t) { setValue(t, unb + "Component", stringValue("A+B")); }, "UNB+A?+B:3+", "read back"},
        {"bytes on a service string", [] { return new EdifactGeneric; }, "invoic1.edi",
         [](MessageTree& t) { setValue(t, "EDIFACT/UNA/ServiceCharacters", bytesValue("|#,! ~"), true); },
         [](MessageTree& t) { setValue(t, "EDIFACT/UNA/ServiceCharacters", stringValue("|#,! ~")); },
         "UNA|#,! ~UNB#UNOC|3#", "read back"},
        // Bytes in place of a service segment's content begin with its
        // service string: they set the markup the rest is written with, or
        // are refused where too short to set it.
        {"bytes in place of a UNA's content", [] { return new EdifactGeneric; }, "invoic1.edi",
         [](MessageTree& t) {
             removeNode(t, "EDIFACT/UNA/ServiceCharacters");
             setValue(t, "EDIFACT/UNA", bytesValue("|#,! ~"), true);
         },
         [](MessageTree& t) { setValue(t, "EDIFACT/UNA/ServiceCharacters", stringValue("|#,! ~")); },
         "UNA|#,! ~UNB#UNOC|3#", "read back"},
        {"bytes too short in place of an ISA's content", [] { return new X12Generic; }, "po850-1.x12",
         [](MessageTree& t) {
             removeNode(t, "X12/ISA/InterchangeHeader");
             setValue(t, "X12/ISA", bytesValue("*00*"), true);
         },
         nothing, "",
         "error 0x40001547 | Lumo writing error | X12 {0xC0001546 | Invalid Length associated with element | *00* | "
         "ISA | 103}"},
        // An HL7 header is read field by field, its first fields setting
        // the markup: bytes in place of its content are left for the
        // host's check.
        {"bytes in place of an MSH's content", [] { return new Hl7Admission; }, "adt1.hl7",
         [](MessageTree& t) { setValue(t, "ADT_A01/MSH", bytesValue("<a/>"), true); }, nothing, "",
         "error 0xC00016B6 | Tree not written in full | ADT_A01/MSH | 1 value was not written"},
        {"bytes the code page does not map in place of a segment's content", [] { return new EdifactGeneric; },
         "invoic1.edi", [](MessageTree& t) { setValue(t, "EDIFACT/Segment[2]", bytesValue("\xFF\xFE"), true); },
         nothing, "",
         "error 0x40001547 | Lumo writing error | EDIFACT {0xC00015B1 | Invalid data for code page | 1208 | "
         "U_ILLEGAL_CHAR_FOUND}"},
        {"bytes on an integer", [] { return new EdifactInvoic; }, "invoic1.edi",
         [](MessageTree& t) { setValue(t, "INVOIC/BGM/MessageFunction", bytesValue("9"), true); }, nothing,
         "+17+9'", "read back"},
        {"bytes on a self-defined segment, which the parse reads as text", [] { return new EdifactInvoic; },
         "invoic1.edi",
         [](MessageTree& t) {
             addSelfDefined(t, 0, "ZZZ", "");
             setValue(t, "INVOIC/ZZZ", bytesValue("\x01\x02"));
         },
         [](MessageTree& t) { addSelfDefined(t, 0, "ZZZ", "0102"); }, "'ZZZ+0102", "read back"},
        {"a boolean on a self-defined segment, not the set's empty false text", [] { return new Hl7Admission; },
         "adt1.hl7",
         [](MessageTree& t) {
             addSelfDefined(t, 0, "ZZZ", "");
             setValue(t, "ADT_A01/ZZZ", PWFData(false));
         },
         [](MessageTree& t) { addSelfDefined(t, 0, "ZZZ", "false"); }, "ZZZ|false", "read back"},
        {"a data stream on a self-defined segment", [] { return new EdifactInvoic; }, "invoic1.edi",
         [](MessageTree& t) {
             addSelfDefined(t, 0, "ZZZ", "");
             setValue(t, "INVOIC/ZZZ", bytesValue("A'B"), true);
         },
         [](MessageTree& t) { addSelfDefined(t, 0, "ZZZ", "A'B"); }, "'ZZZ+A?'B", "read back"},
        {"a data stream the code page does not map on a self-defined segment", [] { return new EdifactInvoic; },
         "invoic1.edi",
         [](MessageTree& t) {
             addSelfDefined(t, 0, "ZZZ", "");
             setValue(t, "INVOIC/ZZZ", bytesValue("\xFF\xFE"), true);
         },
         nothing, "",
         "error 0x40001547 | Lumo writing error | INVOIC {0xC00015B1 | Invalid data for code page | 1208 | "
         "U_ILLEGAL_CHAR_FOUND}"},
        {"a text marked as raw bytes on a segment, which has no value of its own", [] { return new EdifactGeneric; },
         "invoic1.edi", [](MessageTree& t) { setValue(t, "EDIFACT/Segment[2]", stringValue("A+B"), true); }, nothing,
         "", "error 0xC00016B6 | Tree not written in full | EDIFACT/Segment[2] | 1 value was not written"},
        {"bytes the code page does not map", [] { return new EdifactGeneric; }, "invoic1.edi",
         [&](MessageTree& t) { setValue(t, unb + "Component", bytesValue("A\xFF"), true); }, nothing, "",
         "error 0x40001547 | Lumo writing error | EDIFACT {0xC00015B1 | Invalid data for code page | 1208 | "
         "U_ILLEGAL_CHAR_FOUND}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<StandardSet> set(c.set());
        EXPECT_EQ(editAndWrite(*set, c.sample, c.edit, c.plain, c.fragment), c.result);
    }
}

TEST(LumoEditedTrees, AValueThatIsNotATextIsRefusedWhereItsTextHoldsMarkup)
{
    // The X12 sets have no release character: a host's text that holds a
    // separator is written as it stands (a host may build components so),
    // but a value that is not a text holds no markup of the host's. Where
    // its text holds markup in force, a date-time's ":" as the component
    // separator, or a number's digit as the one an ISA sets, it is refused.
    // EDIFACT puts its release character before such markup.
    PWFDateTime end;
    end.year = 1999;
    end.month = 12;
    end.day = 31;
    end.hour = 23;
    end.minute = 59;
    end.second = 59;
    const PWFData endOfYear(end);
    const std::string isa = sample("po850-1.x12").substr(3, 103);
    const std::string digitIsa = isa.substr(0, 101) + "2~";
    const std::string component = "X12/Segment[3]/Element/Repetition/Component";
    const std::string refused = "error 0x40001547 | Lumo writing error | X12 {0x40001547 | A value that is not a "
                                "text cannot be written with markup in its text that no release character can go "
                                "before | Component | ";
    const auto nothing = [](MessageTree&) {};
    struct Case {
        const char* name;
        std::function<StandardSet*()> set;
        const char* sample;
        std::function<void(MessageTree&)> edit, plain;
        std::string fragment;
        std::string result;
    } cases[] = {
        {"X12, a date-time on a component", [] { return new X12Generic; }, "po850-1.x12",
         [&](MessageTree& t) { setValue(t, component, endOfYear); }, nothing, "", refused + "1999-12-31T23:59:59}"},
        {"X12, a number whose digit is the component separator", [] { return new X12Generic; }, "po850-1.x12",
         [&](MessageTree& t) {
             setValue(t, "X12/ISA/InterchangeHeader", stringValue(digitIsa));
             setValue(t, component, PWFData(int64_t{9223372036854775807}));
         },
         nothing, "", refused + "9223372036854775807}"},
        {"EDIFACT, a date-time on a component", [] { return new EdifactGeneric; }, "invoic1.edi",
         [&](MessageTree& t) { setValue(t, "EDIFACT/Segment/Element/Repetition/Component", endOfYear); },
         [](MessageTree& t) {
             setValue(t, "EDIFACT/Segment/Element/Repetition/Component", stringValue("1999-12-31T23:59:59"));
         },
         "UNB+1999-12-31T23?:59?:59:3+", "read back"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<StandardSet> set(c.set());
        EXPECT_EQ(editAndWrite(*set, c.sample, c.edit, c.plain, c.fragment), c.result);
    }
}

namespace {

// Gives the node at path the name.
void rename(MessageTree& tree, const std::string& path, const char* name)
{
    const MessageTree::NodeId node = nodeAt(tree, path);
    ASSERT_NE(node, MessageTree::NO_NODE) << path;
    MessageTreeFields f = tree.fields(node);
    std::vector<unsigned short> units(name, name + std::strlen(name));
    units.push_back(0);
    const VornWstring own(units.data());
    f.name = &own;
    tree.setFields(node, f);
}

// Gives the node at path the repeat index.
void setRepeat(MessageTree& tree, const std::string& path, int32_t repeat)
{
    const MessageTree::NodeId node = nodeAt(tree, path);
    ASSERT_NE(node, MessageTree::NO_NODE) << path;
    MessageTreeFields f = tree.fields(node);
    f.repeatIndex = repeat;
    tree.setFields(node, f);
}

}  // namespace

TEST(LumoEditedTrees, NamesAndRepeatIndexesAHostSets)
{
    // A modelled node is written by its member, whatever its name, and reads
    // back under the set's name. A repeat index places nothing where the
    // element does not repeat, nor where the parse counts the repeats in
    // their order (the INVOIC's types suppress the delimiters of absent
    // elements): the repeats are written in the tree's order and read back
    // numbered from 0. The generic sets keep the place of every element,
    // repetition and component: a repeat index there is the occurrence's
    // place, written with the empty places before it, and one not above the
    // repeat written before it is refused (it would move the values after
    // it to other places).
    const auto nothing = [](MessageTree&) {};
    const std::string components = "EDIFACT/Segment[2]/Element[2]/Repetition/";
    struct Case {
        const char* name;
        std::function<StandardSet*()> set;
        std::function<void(MessageTree&)> edit, plain;
        std::string fragment;
        std::string result;
    } cases[] = {
        {"INVOIC, BGM renamed", [] { return new EdifactInvoic; },
         [](MessageTree& t) { rename(t, "INVOIC/BGM", "XYZ"); }, nothing, "'BGM+380+", "read back"},
        {"INVOIC, DateValue given repeat 7", [] { return new EdifactInvoic; },
         [](MessageTree& t) { setRepeat(t, "INVOIC/DTM/Period/DateValue", 7); }, nothing, "DTM+137:20240315:",
         "read back"},
        {"INVOIC, the second NAD given repeat 0", [] { return new EdifactInvoic; },
         [](MessageTree& t) { setRepeat(t, "INVOIC/NAD[2]", 0); }, nothing, "'NAD+SU+", "read back"},
        {"EDIFACT, UNH's last component given repeat 5", [] { return new EdifactGeneric; },
         [&](MessageTree& t) { setRepeat(t, components + "Component[4]", 5); },
         [&](MessageTree& t) { setRepeat(t, components + "Component[4]", 5); }, "UNH+1+INVOIC:D:96A:::UN'",
         "read back"},
        {"EDIFACT, UNH's D given repeat 3", [] { return new EdifactGeneric; },
         [&](MessageTree& t) { setRepeat(t, components + "Component[2]", 3); }, nothing, "",
         "error 0x40001547 | Lumo writing error | EDIFACT {0x40001547 | A repeat index places its occurrence "
         "here: one not above the repeat written before it cannot be written | Component | 2 | 3}"},
        {"EDIFACT, UNH's first component given repeat -1", [] { return new EdifactGeneric; },
         [&](MessageTree& t) { setRepeat(t, components + "Component", -1); }, nothing, "",
         "error 0x40001547 | Lumo writing error | EDIFACT {0x40001547 | A repeat index places its occurrence "
         "here: a negative one cannot be written | Component | -1}"},
        {"EDIFACT, a component given the repeat index of the one before", [] { return new EdifactGeneric; },
         [&](MessageTree& t) { setRepeat(t, components + "Component[3]", 1); }, nothing, "",
         "error 0x40001547 | Lumo writing error | EDIFACT {0x40001547 | A repeat index places its occurrence "
         "here: one not above the repeat written before it cannot be written | Component | 1 | 1}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<StandardSet> set(c.set());
        EXPECT_EQ(editAndWrite(*set, "invoic1.edi", c.edit, c.plain, c.fragment), c.result);
    }
}

TEST(LumoEditedTrees, ADataStreamOfAStructureStandsForItsContent)
{
    // A segment held as raw bytes: its group terminator follows them, as it
    // follows any segment's content.
    const EdifactGeneric set;
    LumoRoundTrip trip(set.builder, set.message);
    const std::string input = sample("invoic1.edi");
    ASSERT_EQ(trip(input), input);
    MessageTree& tree = trip.tree();
    const MessageTree::NodeId node = tree.addNode(0);
    MessageTreeFields f = tree.fields(nodeAt(tree, "EDIFACT/Segment[2]"));
    tree.setFields(node, f);
    tree.setValue(node, bytesValue("FTX+AAI+++A"), true);
    const std::string written = trip.write(tree);
    EXPECT_EQ(written, input + "FTX+AAI+++A'");
    LumoRoundTrip again(set.builder, set.message);
    EXPECT_EQ(again(written), written);
}

TEST(LumoEditedTrees, AChoiceTheParseReadAsOneBlockComesBackByteForByte)
{
    // Msg (All Elements Delimited, ","): E, a choice of C1 (a text) and C2
    // (an integer) whose members share its delimiter ":", then Z. The parse
    // cannot tell which member a choice there holds: it keeps the bytes as
    // one value of kind 4, which a write gives back as they stand.
    DictBuilder b = lumoDictBuilder(L"LUMO");
    const int32_t str = b.simpleType(L"string", LT_STRING);
    const int32_t body = b.complexType(L"Body", 5);
    b.typeProperty(body, L"Data Element Separation", int64_t{ALL_ELEMENTS_DELIMITED});
    b.typeProperty(body, L"Delimiter", L",");
    const int32_t choice = b.complexType(L"Either", 2);
    b.typeProperty(choice, L"Data Element Separation", int64_t{ALL_ELEMENTS_DELIMITED});
    b.typeProperty(choice, L"Delimiter", L":");
    b.member(choice, b.element(L"C1", str), 1, 1);
    b.member(choice, b.element(L"C2", b.simpleType(L"integer", LT_INTEGER)), 1, 1);
    b.member(body, b.element(L"E", choice), 1, 1);
    b.member(body, b.element(L"Z", str), 1, 1);
    const int32_t msg = b.message(L"Msg", body);
    LumoRoundTrip trip(b, msg);
    expectWrittenAndReadBack(trip, {{"ab:c,z", nullptr}, {"a?b:,z", nullptr}});
    EXPECT_NE(trip.lastTree().find("- = binary:613F623A  (kind=4"), std::string::npos) << trip.lastTree();

    // A host's value on the block: bytes as they stand, a text where it
    // reads back as the same block (the choice's own ":" is part of it, the
    // body's "," ends it), anything else refused.
    const std::string refused = "error 0x40001547 | Lumo writing error | Msg {0x40001547 | A choice read as one "
                                "block takes bytes, or a text that reads back as that block | E | ";
    struct Case {
        const char* name;
        PWFData value;
        std::string written;
    } cases[] = {
        {"bytes", bytesValue("q:r"), "q:r,z"},
        {"a text of the choice's markup", stringValue("x:y"), "x:y,z"},
        {"a text that holds the body's delimiter", stringValue("x,y"), refused + "x,y}"},
        {"an integer", PWFData(int64_t{5}), refused + "5}"},
        {"a null", PWFData(LT_STRING), refused + "}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(trip.parse("ab:c,z"), "");
        setValue(trip.tree(), "Msg/E/-", c.value);
        const std::string written = trip.write(trip.tree());
        EXPECT_EQ(written, c.written);
        if (written.rfind("error", 0) == 0) continue;
        LumoRoundTrip again(b, msg);
        ASSERT_EQ(again.parse(written), "");
        EXPECT_EQ(again.write(again.tree()), written);
    }

    // In a body of fixed length a choice of F3 (3 characters) or F5 (5) is
    // read as a block of 5 characters: a text of another length would read
    // back as another block (padded, or cut with the rest of the body).
    DictBuilder f = lumoDictBuilder(L"LUMO");
    const int32_t text = f.simpleType(L"string", LT_STRING);
    const int32_t fixed = f.complexType(L"Fixed", 5);
    f.typeProperty(fixed, L"Data Element Separation", int64_t{FIXED_LENGTH});
    const int32_t either = f.complexType(L"Either", 2);
    f.typeProperty(either, L"Data Element Separation", int64_t{FIXED_LENGTH});
    f.memberProperty(f.member(either, f.element(L"F3", text), 1, 1), L"Length", int64_t{3});
    f.memberProperty(f.member(either, f.element(L"F5", text), 1, 1), L"Length", int64_t{5});
    f.member(fixed, f.element(L"C", either), 1, 1);
    f.memberProperty(f.member(fixed, f.element(L"T", text), 1, 1), L"Length", int64_t{2});
    const int32_t record = f.message(L"Rec", fixed);
    LumoRoundTrip block(f, record);
    const std::pair<const char*, std::string> texts[] = {
        {"vwxyz", "vwxyzTT"},
        {"xyz", "error 0x40001547 | Lumo writing error | Rec {0x40001547 | A choice read as one block takes bytes, "
                "or a text that reads back as that block | C | xyz}"},
    };
    for (const auto& c : texts) {
        SCOPED_TRACE(c.first);
        ASSERT_EQ(block.parse("abcdeTT"), "");
        setValue(block.tree(), "Rec/C/-", stringValue(c.first));
        EXPECT_EQ(block.write(block.tree()), c.second);
    }
}

TEST(LumoEditedTrees, ANullIsAnEmptyPositionUnlessItsElementHasANullEncoding)
{
    // EDI has no null: where the set gives an element no null encoding, a
    // null is written as an empty position, its "no value", and reads back
    // so: no node where a position follows it, an empty text at the end.
    const EdifactGeneric set;
    const std::string unb = "EDIFACT/Segment/Element/Repetition/";
    struct Case {
        const char* component;
        std::string fragment;
        const char* first;   // the components read back
        const char* second;
    } cases[] = {
        {"Component", "UNB+:3+", "string:\"3\"", "no node"},
        {"Component[2]", "UNB+UNOC:+", "string:\"UNOC\"", "string:\"\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.component);
        LumoRoundTrip trip(set.builder, set.message);
        ASSERT_EQ(trip(sample("invoic1.edi")), sample("invoic1.edi"));
        setValue(trip.tree(), unb + c.component, PWFData(LT_STRING));
        const std::string written = trip.write(trip.tree());
        EXPECT_NE(written.find(c.fragment), std::string::npos) << written;
        LumoRoundTrip again(set.builder, set.message);
        EXPECT_EQ(again(written), written);
        const auto valueAt = [&](const std::string& path) {
            const MessageTree::NodeId node = nodeAt(again.tree(), path);
            if (node == MessageTree::NO_NODE) return std::string("no node");
            const PWFData* value = again.tree().fields(node).value;
            return value ? valueText(*value) : std::string("no value");
        };
        EXPECT_EQ(valueAt(unb + "Component"), c.first);
        EXPECT_EQ(valueAt(unb + "Component[2]"), c.second);
    }

    // N permits nulls and writes one as "N/A", which reads back as a null;
    // A, which does not, is an empty position.
    DictBuilder b = lumoDictBuilder(L"LUMO");
    const int32_t str = b.simpleType(L"string", LT_STRING);
    const int32_t body = b.complexType(L"Body", 5);
    b.typeProperty(body, L"Data Element Separation", int64_t{ALL_ELEMENTS_DELIMITED});
    b.typeProperty(body, L"Delimiter", L",");
    b.member(body, b.element(L"A", str), 0, 1);
    const int32_t n = b.element(L"N", str);
    b.tag(n).nillable = 1;
    b.tagProperty(n, L"Encoding Null", L"NullLiteralValue");
    b.tagProperty(n, L"Encoding Null Value", L"N/A");
    b.member(body, n, 0, 1);
    b.member(body, b.element(L"Z", str), 0, 1);
    const int32_t msg = b.message(L"Msg", body);
    LumoRoundTrip trip(b, msg);
    ASSERT_EQ(trip("a,n,z"), "a,n,z");
    setValue(trip.tree(), "Msg/N", PWFData(LT_STRING));
    setValue(trip.tree(), "Msg/A", PWFData(LT_STRING));
    const std::string written = trip.write(trip.tree());
    EXPECT_EQ(written, ",N/A,z");
    LumoRoundTrip again(b, msg);
    EXPECT_EQ(again(written), written);
    EXPECT_EQ(again.lastTree(), "\"Msg\"  (kind=6 tag=104 member=-1 type=1 tagIndex=3)\n"
                                "  \"N\" = null(2)  (kind=1 tag=102 member=1002 type=0 memberIndex=1 tagIndex=1)\n"
                                "  \"Z\" = string:\"z\"  (kind=1 tag=103 member=1003 type=0 memberIndex=2 "
                                "tagIndex=2)\n");
}

TEST(LumoEditedTrees, AValueThatBeginsASegmentWithALineBreakIsRefusedWithoutARelease)
{
    // Blanks and tabs up to a line break after a segment's end are layout:
    // a generic segment's tag that begins so would lose them. EDIFACT puts
    // its release character before the line break; X12 has none, and
    // refuses the value. Blanks that no line break follows are data.
    struct Case {
        const char* name;
        std::function<StandardSet*()> set;
        const char* sample;
        const char* node;
        std::string value;
        std::string result;
    } cases[] = {
        {"X12, a line break", [] { return new X12Generic; }, "po850-1.x12", "X12/Segment/Tag", "\r",
         "error 0x40001547 | Lumo writing error | X12 {0x40001547 | A value that begins a segment with a line break "
         "would read back as layout | \r}"},
        {"X12, blanks and a line break", [] { return new X12Generic; }, "po850-1.x12", "X12/Segment[2]/Tag", " \nST",
         "error 0x40001547 | Lumo writing error | X12 {0x40001547 | A value that begins a segment with a line break "
         "would read back as layout |  \nST}"},
        {"X12, blanks", [] { return new X12Generic; }, "po850-1.x12", "X12/Segment/Tag", " GS", "read back"},
        {"EDIFACT, a line break", [] { return new EdifactGeneric; }, "invoic1.edi", "EDIFACT/Segment/Tag", "\rUNB",
         "read back"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<StandardSet> set(c.set());
        EXPECT_EQ(editAndWrite(*set, c.sample, [&](MessageTree& t) { setValue(t, c.node, stringValue(c.value)); }),
                  c.result);
    }
}

TEST(LumoEditedTrees, ASegmentOfNothingBeforeALineBreakIsRefused)
{
    // An HL7 segment ends with a line break, which the parse reads as layout
    // after a segment's end: a segment whose tag the host emptied, with no
    // fields, would be an empty line, lost on reading, and a segment of
    // blanks after it would be lost with it. An EDIFACT segment's terminator
    // is no line break: an empty segment reads back as one.
    struct Case {
        const char* name;
        std::function<StandardSet*()> set;
        std::string input;
        std::function<void(MessageTree&)> edit;
        std::string result;
    } cases[] = {
        {"HL7, an empty tag", [] { return new Hl7Generic; }, "MSH|^~\\&\rAB\rC|1\r",
         [](MessageTree& t) { setValue(t, "HL7/Segment/Tag", stringValue("")); },
         "error 0x40001547 | Lumo writing error | HL7 {0x40001547 | A segment that holds nothing before its line "
         "break would read back as layout | Segment}"},
        {"HL7, no bytes, then a blank tag", [] { return new Hl7Generic; }, "MSH|^~\\&\rAB\rC\rD\r",
         [](MessageTree& t) {
             setValue(t, "HL7/Segment/Tag", bytesValue(""), true);
             setValue(t, "HL7/Segment[2]/Tag", stringValue(" "));
         },
         "error 0x40001547 | Lumo writing error | HL7 {0x40001547 | A segment that holds nothing before its line "
         "break would read back as layout | Segment}"},
        {"HL7 with CR LF, a null tag first", [] { return new Hl7Generic(L"<CR><LF>"); }, "AB\r\nC\r\n",
         [](MessageTree& t) { setValue(t, "HL7/Segment/Tag", PWFData(LT_STRING)); },
         "error 0x40001547 | Lumo writing error | HL7 {0x40001547 | A segment that holds nothing before its line "
         "break would read back as layout | Segment}"},
        {"HL7, a blank tag", [] { return new Hl7Generic; }, "MSH|^~\\&\rAB\rC\r",
         [](MessageTree& t) { setValue(t, "HL7/Segment/Tag", stringValue(" ")); }, "MSH|^~\\&\r \rC\r"},
        {"EDIFACT, an empty tag", [] { return new EdifactGeneric; }, "UNB+X'AB'UNZ+1'",
         [](MessageTree& t) { setValue(t, "EDIFACT/Segment[2]/Tag", stringValue("")); }, "UNB+X''UNZ+1'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<StandardSet> set(c.set());
        LumoRoundTrip trip(set->builder, set->message);
        ASSERT_EQ(trip(c.input), c.input);
        c.edit(trip.tree());
        const std::string written = trip.write(trip.tree());
        EXPECT_EQ(written, c.result);
        if (written.rfind("error", 0) == 0) continue;
        // Written again as it stands: the segment read back.
        LumoRoundTrip again(set->builder, set->message);
        EXPECT_EQ(again(written), written);
    }
}

TEST(LumoEditedTrees, AnEmptyRepeatBeforeAnotherIsRefusedWhereItEndsTheRepeats)
{
    // The INVOIC's types suppress the delimiters of absent elements: the
    // parse ends an element's repeats at an empty one, so a party name
    // after an empty one would read back as another element's value. A
    // null is an empty position there too: the element has no null text.
    for (const PWFData& empty : {stringValue(""), PWFData(LT_STRING)}) {
        SCOPED_TRACE(valueText(empty));
        EXPECT_EQ(editAndWrite(EdifactInvoic(), "invoic1.edi",
                               [&](MessageTree& t) { setValue(t, "INVOIC/NAD/Name/PartyName", empty); }),
                  "error 0x40001547 | Lumo writing error | INVOIC {0x40001547 | An empty repeat ends its element's "
                  "repeats where it is read: the repeats after it cannot be written | PartyName}");
    }
}

TEST(LumoEditedTrees, AnEmptyCompositeRepeatBeforeAnotherIsRefused)
{
    // The same for a repeat of components: the ADT's first patient
    // identifier with nothing left in it would be written
    // "PID|1||~987654^^^STATE^SS", and the parse, ending the repeats at the
    // empty one, reads the second as the next field's value. One value kept
    // anywhere below it keeps the repeat.
    const std::string id = "ADT_A01/PID/PatientIdentifierList/";
    const std::vector<std::string> leaves = {"IdNumber", "Authority/AuthorityNamespaceId",
                                             "Authority/AuthorityUniversalId", "Authority/AuthorityUniversalIdType",
                                             "IdentifierTypeCode"};
    struct Case {
        const char* name;
        PWFData value;
        const char* kept;  // a leaf left as it is
        const char* result;
    };
    const Case cases[] = {
        {"nulls", PWFData(LT_STRING), nullptr,
         "error 0x40001547 | Lumo writing error | ADT_A01 {0x40001547 | An empty repeat ends its element's repeats "
         "where it is read: the repeats after it cannot be written | PatientIdentifierList}"},
        {"empty texts", stringValue(""), nullptr,
         "error 0x40001547 | Lumo writing error | ADT_A01 {0x40001547 | An empty repeat ends its element's repeats "
         "where it is read: the repeats after it cannot be written | PatientIdentifierList}"},
        // Written: its empty positions leave no nodes.
        {"a subcomponent kept", stringValue(""), "Authority/AuthorityUniversalId", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string result = editAndWrite(Hl7Admission(), "adt1.hl7", [&](MessageTree& t) {
            for (const std::string& leaf : leaves)
                if (!c.kept || leaf != c.kept) setValue(t, id + leaf, c.value);
        });
        if (c.result) EXPECT_EQ(result, c.result);
        else EXPECT_EQ(result.find("error"), std::string::npos) << result;
    }
}

TEST(LumoEditedTrees, ADateTimeIsRefusedByAFieldThatWritesNoneOfItsParts)
{
    // A value of no date on a field whose format writes one would be
    // written with a day the converter makes up (1970-01-01); a date of no
    // time on a field that writes only a time of day writes nothing of it
    // and reads back as midnight.
    PWFDateTime noon;
    noon.hour = 12;
    noon.minute = 0;
    noon.second = 0;
    noon.nanosecond = 0;
    noon.kind = PWFDateTime::TIME;
    PWFDateTime day;
    day.year = 1582;
    day.month = 10;
    day.day = 10;
    day.kind = PWFDateTime::DATE;
    struct Case {
        const char* node;
        PWFDateTime value;
        const char* refused;
    };
    const Case cases[] = {
        {"INVOIC/DTM/Period/DateValue", noon,
         "DateValue | yyyyMMdd | -2147483648 | -2147483648 | -2147483648 | 19700101}"},
        {"INVOIC/UNB/Preparation/PreparationTime", day, "PreparationTime | HHmm | 1582 | 10 | 10 | 0000}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        EXPECT_EQ(editAndWrite(EdifactInvoic(), "invoic1.edi",
                               [&](MessageTree& t) { setValue(t, c.node, PWFData(c.value)); }),
                  std::string("error 0x40001547 | Lumo writing error | INVOIC {0x40001547 | A date-time value cannot "
                              "be written in its format as the same date | ") +
                      c.refused);
    }
}

TEST(LumoEditedTrees, ATerminatorInAValueIsRefusedWhereNoTagFollowsIt)
{
    // X12 has no release character: a value that holds the segment
    // terminator splits there when read, and what follows it is read as a
    // segment's tag up to the tag-data separator. Where the separator (or
    // another terminator) follows at once, or the text runs into a
    // terminator, there is no tag and the parse ends the message there.
    const std::string refused = "error 0x40001547 | Lumo writing error | PO850 {0x40001547 | A value that holds "
                                "the segment terminator would leave a segment with no tag, where the parse ends "
                                "the message | ";
    struct Case {
        const char* node;
        std::string value;
        std::string result;
    } cases[] = {
        // The element separator written after the value.
        {"PO850/N4/State", "~", refused + "State}"},
        {"PO850/GS/ResponsibleAgency", "~", refused + "ResponsibleAgency}"},
        // Inside the value: a separator at once, a text up to a terminator.
        {"PO850/N4/State", "IL~*X", refused + "State | IL~*X}"},
        {"PO850/N4/State", "IL~X~Y", refused + "State | IL~X~Y}"},
        // A tag after the message's last segment, with nothing after it:
        // the parse takes a segment the set does not model there only with
        // a text, and leaves the tag unread.
        {"PO850/IEA/InterchangeControlNumberCheck", "a~b",
         "error 0x40001547 | Lumo writing error | PO850 {0x40001547 | A value that holds the segment terminator "
         "would begin a segment that no member has and that the parse reads as none where it stands | "
         "InterchangeControlNumberCheck | a~b}"},
    };
    const X12PurchaseOrder set;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node + (" " + c.value));
        EXPECT_EQ(editAndWrite(set, "po850-1.x12", [&](MessageTree& t) { setValue(t, c.node, stringValue(c.value)); }),
                  c.result);
    }
}

TEST(LumoEditedTrees, AnHl7LineBreakInAValueBeginsASegmentAsItsCrDoes)
{
    // The parse ends an HL7 segment at any line break: what follows one in
    // a value is a segment's tag, read as a segment the set does not model
    // where text follows it, and as none where the tag stands alone (the
    // last comment of the last segment: nothing follows the tag).
    const std::string refused = "error 0x40001547 | Lumo writing error | ADT_A01 {0x40001547 | A value that holds "
                                "the segment terminator would begin a segment that no member has and that the parse "
                                "reads as none where it stands | Comment | ";
    struct Case {
        const char* node;
        std::string value;
        std::string result;  // empty: written
    } cases[] = {
        {"ADT_A01/NTE/Comment[2]", "a\nb", refused + "a\nb}"},
        {"ADT_A01/NTE/Comment[2]", "a\r\nb", refused + "a\r\nb}"},
        {"ADT_A01/NTE/Comment[2]", "a\nZZZ|x", ""},
        {"ADT_A01/EVN/EventTypeCode", "a\nb", ""},  // b's text is the rest of EVN
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node + (" " + c.value));
        const std::string result =
            editAndWrite(Hl7Admission(), "adt1.hl7", [&](MessageTree& t) { setValue(t, c.node, stringValue(c.value)); });
        if (!c.result.empty()) EXPECT_EQ(result, c.result);
        else EXPECT_EQ(result.find("error"), std::string::npos) << result;
    }
}

TEST(LumoEditedTrees, ASelfDefinedSegmentWithNoTextIsRefused)
{
    // The parse makes no node of a segment the set does not model whose
    // text is empty: written as its tag alone it would be lost, and so
    // would one whose text begins with the segment terminator (X12 has no
    // release character; the HL7 segments end with CR).
    struct Case {
        const char* name;
        std::function<StandardSet*()> set;
        const char* sample;
        const char* message;
        const char* text;
    } cases[] = {
        {"EDIFACT", [] { return new EdifactInvoic; }, "invoic1.edi", "INVOIC", ""},
        {"X12", [] { return new X12PurchaseOrder; }, "po850-1.x12", "PO850", ""},
        {"X12, the terminator first", [] { return new X12PurchaseOrder; }, "po850-1.x12", "PO850", "~A"},
        {"HL7, a CR first", [] { return new Hl7Admission; }, "adt1.hl7", "ADT_A01", "\r"},
        {"HL7, an LF first", [] { return new Hl7Admission; }, "adt1.hl7", "ADT_A01", "\nA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<StandardSet> set(c.set());
        EXPECT_EQ(editAndWrite(*set, c.sample, [&](MessageTree& t) { addSelfDefined(t, 0, "ZZZ", c.text); }),
                  std::string("error 0x40001547 | Lumo writing error | ") + c.message +
                      " {0x40001547 | A segment the set does not model that holds no text would read back as no "
                      "segment | ZZZ}");
    }
}
