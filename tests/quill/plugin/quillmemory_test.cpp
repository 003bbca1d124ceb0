// Exhausted memory through the Quill worker: each allocation of a parse and
// a write of a record is failed in turn. Every call that meets the failure
// ends in the Quill internal error 0xC00014E2 "Cannot Allocate Memory", and
// the same worker then parses and writes the record as before.
#include "datacnv.h"
#include "failingnew.h"
#include "quillpluginfixture.h"

using namespace quilltest;

namespace {

struct Outcome {
    std::string text;  // the bytes written, or "error <describe>"
    bool failed;       // the armed allocation came
};

// Parses bytes into the host's tree and writes the tree back, on worker,
// with the n-th allocation of the worker's calls failing (0: none).
Outcome roundTrip(BitstreamWorker& worker, QuillDictBuilder& b, int32_t messageId, const std::string& bytes,
                  uint64_t n)
{
    TreeBuildingHandler sink(&b.logical());
    sink.setWorker(&worker);
    sink.tree().setWorker(&worker);
    ByteInputBuffer input(bytes);
    ByteOutputBuffer out;
    bool done = false;
    failNewAt(n);
    try {
        worker.initializeParse(messageId, nullptr, -1);
        worker.setFIHandler(&sink);
        worker.parse(&input, nullptr, 0, -1);
        worker.initializeWrite(nullptr, nullptr, nullptr, &done);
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

TEST(QuillMemory, EveryAllocationOfARoundTripFailedInTurn)
{
    QuillDictBuilder b;
    QuillDictBuilder::Message& m = b.message(L"M");
    const int32_t count = m.add(QuillField::binary(L"Count", 1));
    const int32_t item = m.add(QuillField::structure(L"Item").repeatFrom(count));
    m.add(item, QuillField::fixedString(L"Code", 2));
    m.add(item, QuillField::packed(L"Qty", 3).sign(SIGN_SIGNED));
    m.add(QuillField::prefixed1(L"Note"));
    QuillSession s(b);
    BitstreamWorker& worker = s.worker();
    const std::string record = bytes({2}) + "AB" + bytes({0x00, 0x12, 0x3C}) + "CD" + bytes({0x00, 0x04, 0x5D}) +
                               bytes({3}) + "end";
    const Outcome expected = roundTrip(worker, b, b.messageId(m), record, 0);
    ASSERT_EQ(expected.text, record);
    const std::string memoryError = "error 0xC00014E2 | Quill Internal Error | Cannot Allocate Memory";
    uint64_t n = 1;
    for (;; ++n) {
        const Outcome attempt = roundTrip(worker, b, b.messageId(m), record, n);
        if (!attempt.failed) break;
        if (attempt.text != expected.text) {
            EXPECT_EQ(attempt.text, memoryError) << "allocation " << n;
        }
        EXPECT_EQ(roundTrip(worker, b, b.messageId(m), record, 0).text, expected.text) << "after allocation " << n;
    }
    EXPECT_GT(n, 100u) << "the round trip allocates";
}
