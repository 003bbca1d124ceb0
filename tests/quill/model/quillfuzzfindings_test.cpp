// Inputs the descriptor's fuzz target found, kept as readable cases: what a
// descriptor accepts once it must serialise and load again unchanged.
#include "quilltestutil.h"

#include "vornmessages.h"

using namespace quilltest;

namespace {

typedef QuillDictBuilder B;

void reloadsAsItWas(const QuillDictionaryInfo& d)
{
    std::vector<char> bytes;
    d.ToQLBuffer(bytes);
    QuillDictionaryInfo again;
    Failure f = failureOf([&] { again.FromQLBuffer(bytes.data(), static_cast<unsigned int>(bytes.size()), false); });
    EXPECT_EQ(f.inserts, std::vector<std::string>({"none"}));
    EXPECT_EQ(rowLines(again), rowLines(d));
    EXPECT_EQ(again.getValueCount(), d.getValueCount());
}

}  // namespace

TEST(QuillDescriptorFuzzFindingsTest, ValueTableDeclaredAgainReplacesTheEarlierOneWithItsColumn)
{
    QuillDictionaryInfo d;
    B::sendTag(d, 1);
    B::sendTag(d, 2000);
    d.data(PWFData(1), WorkerInfoPtr(), 0, 0);
    d.data(PWFData(0), WorkerInfoPtr(), 0, 0);
    d.endMessage(WorkerInfoPtr());
    EXPECT_EQ(d.getValueCount(), 0);
    ASSERT_EQ(d.getTable(QUILL_VALUE_TABLE)->group().tables().size(), 1u);
    EXPECT_EQ(d.getTable(QUILL_VALUE_TABLE)->group().tables()[0]->GetRowCount(), 0);
    reloadsAsItWas(d);
}
