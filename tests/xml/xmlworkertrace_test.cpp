// The parse's trace records: entries matched by exits, and one record per
// failure naming the call it failed in.
#include "xmlparsedictionaries.h"
#include "xmlparsefixture.h"
#include "recordcapture.h"

#include <algorithm>

namespace {

using Lines = std::vector<std::string>;

}  // namespace

// Every debug entry record of a callback has its exit record, also where the
// callback stops early: an attribute set aside or a generated comment.
TEST(XMLWorkerTrace, EveryDebugEntryHasItsExit)
{
    NamespacedDictionary dictionary;
    Lines lines;
    {
        RecordCapture capture(5);
        XMLParseSession session(&dictionary.builder);
        const Lines events =
            session.parse("<!--ZDL Generated XML Output on : today--><t:msg xmlns:t='urn:t' code='3' colour='red'/>");
        ASSERT_EQ(events.size(), 11u) << ::testing::PrintToString(events);
        lines = capture.lines();
    }
    auto count = [&](const std::string& record) {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line == record || line.compare(0, record.size() + 2, record + " |") == 0;
        });
    };
    const struct {
        const char* function;
        long entries;
    } cases[] = {{"XMLHandler::processAttribute", 3}, {"XMLHandler::docComment", 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(count(std::string("debug-entry ") + c.function), c.entries) << c.function;
        EXPECT_EQ(count(std::string("debug-exit ") + c.function), c.entries) << c.function;
    }
}
