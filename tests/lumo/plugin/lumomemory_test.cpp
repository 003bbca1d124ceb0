// Exhausted memory through the Lumo worker: each allocation of a parse and
// a write of an order is failed in turn. Every call that meets the failure
// ends in the memory error 0x4000153B "Cannot Allocate Memory" (inside the
// writer, wrapped in its "Lumo writing error" as its other failures are),
// and the same worker then parses and writes the order as before. A kept
// worker's round trip ends holding no more memory than it started with.
#include "failingroundtrip.h"
#include "lumopluginfixture.h"
#include "ordersdictionary.h"
#include "standardsdictionaries.h"

namespace {

// A message set's names for the tree, its descriptor, and a worker on it.
struct LoadedSet {
    explicit LoadedSet(const DictBuilder& builder) : descriptor(loadLumoDescriptor(builder)), worker(newLumoWorker())
    {
        builder.loadInto(names);
        names.populateMaps();
        worker->setWireFormatDescriptor(descriptor.get());
    }
    StdDictionaryInfo names;
    DescriptorPtr descriptor;
    WorkerPtr worker;
};

}  // namespace

TEST(LumoMemory, EveryAllocationOfARoundTripFailedInTurn)
{
    OrdersDictionary o;
    LoadedSet set(o.builder);
    StdDictionaryInfo& names = set.names;
    WorkerPtr& worker = set.worker;
    const std::string order = "UNH+REF=ORD0002:TYP=ORDERS'BGM+DOC=105:NUM=PO-4712'DTM+Q=137:D=20240315'"
                              "NAD+ROLE=BY:ID=5412'CTA+NAME=Ann'LIN+NUM=1:ITEM=400'QTY+Q=1.5'UNT+CNT=8:REF=ORD0002";
    const auto roundTrip = [&](uint64_t n) {
        return roundTripFailingAt(*worker, &names, o.builder.tagId(o.orders), o.orders, order, n);
    };
    const FailingRoundTrip expected = roundTrip(0);
    ASSERT_EQ(expected.text, order);
    const std::string memoryError = "0x4000153B | Cannot Allocate Memory";
    const std::string inTheWriter = "error 0x40001547 | Lumo writing error | ORDERS {" + memoryError + "}";
    uint64_t n = 1;
    for (;; ++n) {
        const FailingRoundTrip attempt = roundTrip(n);
        if (!attempt.failed) break;
        if (attempt.text != expected.text && attempt.text != inTheWriter) {
            EXPECT_EQ(attempt.text, "error " + memoryError) << "allocation " << n;
        }
        EXPECT_EQ(roundTrip(0).text, expected.text) << "after allocation " << n;
    }
    EXPECT_GT(n, 50u) << "the round trip allocates";
}

// A worker kept from message to message, as a host keeps it, ends each write
// holding what it held before, once it has met the messages' kinds: what it
// keeps for the next write is made once. A write that took service strings
// (ISA, UNA, MSH) lets go of the markup they made, also when the next
// message has none.
TEST(LumoMemory, AKeptWorkersWriteEndsHoldingWhatItHeldBefore)
{
    const X12Generic x12;
    const EdifactGeneric edifact;
    const Hl7Generic hl7;
    OrdersDictionary orders;
    const struct {
        const char* name;
        const DictBuilder& builder;
        int32_t message;
        std::string plain;     // markup of the set's own
        std::string measured;  // markup from its service strings, where the set has them
    } cases[] = {
        {"order", orders.builder, orders.orders, "UNH+REF=ORD0001:TYP=ORDERS'BGM+DOC=105:NUM=PO-4711'",
         "UNH+REF=ORD0002:TYP=ORDERS'BGM+DOC=105:NUM=PO-4712'LIN+NUM=1:ITEM=400'QTY+Q=1.5'UNT+CNT=8:REF=ORD0002"},
        {"X12", x12.builder, x12.message, "GS*PO*A*B~ST*850*0001~SE*2*0001~",
         "ISA|00|          |00|          |ZZ|SENDER         |ZZ|RECEIVER       |240315|1200|!|00501|"
         "000000001|0|P|>\nGS|PO|A|B\nST|850|0001>2\nSE|2|0001\n"},
        {"EDIFACT", edifact.builder, edifact.message, "UNB+UNOA:2+A+B'FOO+x:y'UNZ+1'",
         "UNA:;,! |UNB;UNOA:2;A|BAR;1:2*3;!|z|UNZ;1|"},
        {"HL7", hl7.builder, hl7.message, "PID|1||X^Y\r", "MSH#^~\\&#APP#FAC\rPID#1##X^Y\r"},
    };
    for (const auto& c : cases) {
        LoadedSet set(c.builder);
        StdDictionaryInfo& names = set.names;
        WorkerPtr& worker = set.worker;
        // Both trees parsed first: only the writes are measured.
        TreeBuildingHandler plainTree(&names), measuredTree(&names);
        const auto parse = [&](TreeBuildingHandler& tree, const std::string& bytes) {
            ByteInputBuffer input(bytes);
            tree.setWorker(worker.get());
            tree.tree().setWorker(worker.get());
            worker->initializeParse(c.builder.tagId(c.message), nullptr, c.message);
            worker->setFIHandler(&tree);
            worker->parse(&input, nullptr, 0, -1);
        };
        parse(plainTree, c.plain);
        parse(measuredTree, c.measured);
        const auto write = [&](TreeBuildingHandler& tree) {
            ByteOutputBuffer out;
            bool flag = false;
            worker->initializeWrite(nullptr, nullptr, nullptr, &flag);
            worker->setFIMessageTree(&tree.tree());
            worker->write(&out, nullptr, 0);
            return out.text();
        };
        const std::string plain = write(plainTree), measured = write(measuredTree);
        EXPECT_EQ(write(plainTree), plain) << c.name;
        for (int i = 0; i < 2; ++i) {
            const int64_t before = liveAllocations();
            EXPECT_EQ(write(measuredTree), measured) << c.name;
            EXPECT_EQ(liveAllocations(), before) << c.name << ", round " << i;
            EXPECT_EQ(write(plainTree), plain) << c.name;
        }
    }
}
