// Exhausted memory through the Quill worker: each allocation of a parse and
// a write of a record is failed in turn. Every call that meets the failure
// ends in the Quill internal error 0xC00014E2 "Cannot Allocate Memory", and
// the same worker then parses and writes the record as before.
#include "datacnv.h"
#include "failingroundtrip.h"
#include "quillpluginfixture.h"

using namespace quilltest;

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
    const auto roundTrip = [&](uint64_t n) {
        return roundTripFailingAt(worker, &b.logical(), b.messageId(m), -1, record, n);
    };
    const FailingRoundTrip expected = roundTrip(0);
    ASSERT_EQ(expected.text, record);
    const std::string memoryError = "error 0xC00014E2 | Quill Internal Error | Cannot Allocate Memory";
    uint64_t n = 1;
    for (;; ++n) {
        const FailingRoundTrip attempt = roundTrip(n);
        if (!attempt.failed) break;
        if (attempt.text != expected.text) {
            EXPECT_EQ(attempt.text, memoryError) << "allocation " << n;
        }
        EXPECT_EQ(roundTrip(0).text, expected.text) << "after allocation " << n;
    }
    EXPECT_GT(n, 50u) << "the round trip allocates";
}
