// End-to-end parses through the plug-in loaded as the host loads it.
#include "quillpluginfixture.h"

#include "datacnv.h"

using namespace quilltest;

namespace {

TEST(QuillParse, SmallRecordWithRepeatFromCount)
{
    QuillDictBuilder b;
    b.codePage(500).endian(L'B');
    QuillDictBuilder::Message& m = b.message(L"Order");
    const int32_t count = m.add(QuillField::binary(L"Count", 2));
    // Count has to be added first, because the repeat refers to it by the row number that add
    // returned.
    const int32_t item = m.add(QuillField::structure(L"Item").repeatFrom(count));
    const int32_t qty = m.add(item, QuillField::packed(L"Qty", 3).sign(SIGN_SIGNED));
    const int32_t name = m.add(QuillField::fixedString(L"Name", 4));
    QuillSession s(b);
    Expect e(b, m);
    e.message().field(count, "integer:2");
    e.open(item, 0).field(qty, "decimal:\"123\"").close(item);
    e.open(item, 1).field(qty, "decimal:\"-45\"").close(item);
    e.field(name, "string:\"AB\"").endMessage();
    // Count 00 02 is big-endian 2, so two three-byte Items follow: 00 12 3C is 123 and 00 04 5D is
    // -45, the last nibble holding the sign. C1 C2 40 40 is AB in code page 500, with the trailing
    // blanks dropped from the expected value.
    EXPECT_EVENTS(s.parse(bytes({0x00, 0x02, 0x00, 0x12, 0x3C, 0x00, 0x04, 0x5D, 0xC1, 0xC2, 0x40, 0x40}),
                          e.messageId()),
                  e);
    // The result equals the whole input: 2 bytes of Count, 2 * 3 of Items and 4 of Name. Had the
    // parse thrown, it would still be the initial -1.
    EXPECT_EQ(s.lastResult(), 12);
}

}  // namespace
