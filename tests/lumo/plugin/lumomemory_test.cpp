// Exhausted memory through the Lumo worker: each allocation of a parse and
// a write of an order is failed in turn. Every call that meets the failure
// ends in the memory error 0x4000153B "Cannot Allocate Memory" (inside the
// writer, wrapped in its "Lumo writing error" as its other failures are),
// and the same worker then parses and writes the order as before.
#include "failingroundtrip.h"
#include "lumopluginfixture.h"
#include "ordersdictionary.h"

TEST(LumoMemory, EveryAllocationOfARoundTripFailedInTurn)
{
    OrdersDictionary o;
    StdDictionaryInfo names;
    o.builder.loadInto(names);
    names.populateMaps();
    DescriptorPtr descriptor = loadLumoDescriptor(o.builder);
    WorkerPtr worker = newLumoWorker();
    worker->setWireFormatDescriptor(descriptor.get());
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
