// Exhausted memory through the Lumo worker: each allocation of a parse and
// a write of an order is failed in turn. Every call that meets the failure
// ends in the memory error 0x4000153B "Cannot Allocate Memory" (inside the
// writer, wrapped in its "Lumo writing error" as its other failures are),
// and the same worker then parses and writes the order as before.
#include "failingnew.h"
#include "lumopluginfixture.h"
#include "ordersdictionary.h"

namespace {

struct Outcome {
    std::string text;  // the bytes written, or "error <describe>"
    bool failed;       // the armed allocation came
};

// Parses bytes into the host's tree and writes the tree back, on worker,
// with the n-th allocation of the worker's calls failing (0: none).
Outcome roundTrip(BitstreamWorker& worker, const StdDictionaryInfo& names, const OrdersDictionary& o,
                  const std::string& bytes, uint64_t n)
{
    TreeBuildingHandler sink(&names);
    sink.setWorker(&worker);
    sink.tree().setWorker(&worker);
    ByteInputBuffer input(bytes);
    ByteOutputBuffer out;
    bool flag = false;
    failNewAt(n);
    try {
        worker.initializeParse(o.builder.tagId(o.orders), nullptr, o.orders);
        worker.setFIHandler(&sink);
        worker.parse(&input, nullptr, 0, -1);
        worker.initializeWrite(nullptr, nullptr, nullptr, &flag);
        worker.setFIMessageTree(&sink.tree());
        worker.write(&out, nullptr, 0);
    } catch (const VornException& e) {
        const bool failed = newFailed();
        failNewAt(0);
        return {"error " + describe(e), failed};
    }
    const bool failed = newFailed();
    failNewAt(0);
    return {out.text(), failed};
}

}  // namespace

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
    const Outcome expected = roundTrip(*worker, names, o, order, 0);
    ASSERT_EQ(expected.text, order);
    const std::string memoryError = "0x4000153B | Cannot Allocate Memory";
    const std::string inTheWriter = "error 0x40001547 | Lumo writing error | ORDERS {" + memoryError + "}";
    uint64_t n = 1;
    for (;; ++n) {
        const Outcome attempt = roundTrip(*worker, names, o, order, n);
        if (!attempt.failed) break;
        if (attempt.text != expected.text && attempt.text != inTheWriter) {
            EXPECT_EQ(attempt.text, "error " + memoryError) << "allocation " << n;
        }
        EXPECT_EQ(roundTrip(*worker, names, o, order, 0).text, expected.text) << "after allocation " << n;
    }
    EXPECT_GT(n, 100u) << "the round trip allocates";
}
