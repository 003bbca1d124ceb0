// A record's inserts cost nothing while the filter leaves the record out:
// parses carry many debug records whose inserts would otherwise copy strings
// and convert texts for every small message. At a filter that writes them,
// the same statements give the full records.
#include "failingnew.h"
#include "recordcapture.h"
#include "wtext.h"

#include <gtest/gtest.h>

namespace {

void writeDebugRecords(const VornWstring& tag)
{
    VornLog::FastDebugEntryItem("C::update", true) << 3 << tag << VornLog::FastItem::end;
    VornLog::FastDebugTraceItem("C::construct", true)
        << "No global element was found with tag" << tag << "so treating as OPEN" << VornLog::FastItem::end;
    VornLog::FastDebugExitItem("C::update", true) << false << VornLog::FastItem::end;
}

}  // namespace

TEST(VornLogInserts, BuiltOnlyForWrittenRecords)
{
    const VornWstring tag = W(L"a tag long enough to live in a shared buffer");
    {
        RecordCapture capture(3);
        failNewAt(1);
        writeDebugRecords(tag);
        const bool allocated = newFailed();
        failNewAt(0);
        EXPECT_FALSE(allocated);
        EXPECT_EQ(tag.remoteBuffer()->count.value(), 1);
        EXPECT_TRUE(capture.records().empty());
    }
    RecordCapture capture(4);
    writeDebugRecords(tag);
    EXPECT_EQ(capture.lines(),
              std::vector<std::string>(
                  {"debug-entry C::update | 3 | a tag long enough to live in a shared buffer",
                   "debug-trace C::construct | No global element was found with tag | a tag long enough to live in a "
                   "shared buffer | so treating as OPEN",
                   "debug-exit C::update | false"}));
}
