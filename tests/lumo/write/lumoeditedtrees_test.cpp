// A host parses a sample of the EDIFACT, X12 and HL7 sets, changes the tree
// and writes it through its checked write: what is written reads back, with
// the same set, as the tree that was written, or the write fails with a
// numbered error.
#include "lumopluginfixture.h"
#include "standardsdictionaries.h"

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

namespace {

std::string sample(const std::string& name)
{
    std::ifstream in(std::string(LUMO_SAMPLES_DIR) + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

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

// The sample parsed by the set, changed by edit, and written through the
// host's checked write: "read back" when the written bytes read back as the
// changed tree, else the failure of the write or the difference.
std::string editAndWrite(const StandardSet& set, const char* name, const std::function<void(MessageTree&)>& edit)
{
    LumoRoundTrip trip(set.builder, set.message);
    const std::string parsed = trip(sample(name));
    if (parsed.rfind("error", 0) == 0) return "the sample: " + parsed;
    edit(trip.tree());
    const std::string written = trip.write(trip.tree());
    if (written.rfind("error", 0) == 0) return written;
    LumoRoundTrip again(set.builder, set.message);
    const std::string reread = again(written);
    if (reread.rfind("error", 0) == 0) return "read back: " + reread;
    const std::string difference = treeDifference(trip.tree(), again.tree());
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
