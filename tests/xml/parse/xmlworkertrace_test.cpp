// The parse's trace records: entries matched by exits, and one record per
// failure naming the call it failed in.
#include "xmlparsedictionaries.h"
#include "xmlparsefixture.h"
#include "recordcapture.h"

#include <algorithm>

namespace {

using Lines = std::vector<std::string>;

// The records that tell a failure was passed on, in order.
Lines rethrowRecords(const Lines& lines)
{
    Lines texts;
    for (const std::string& line : lines) {
        for (const char* text : {"CPException exception caught during parsing. Rethrowing",
                                 "CPException exception caught. Rethrowing", "Unexpected exception caught. Rethrowing"})
            if (line.find(text) != std::string::npos) {
                texts.push_back(text);
                break;
            }
    }
    return texts;
}

}  // namespace

// A parser report in the prolog fails parseFirst, one in the body fails
// parseNext; each is noted once, with the text of the call it failed in.
TEST(XMLWorkerTrace, FailureNotedOnceByTheCallItFailedIn)
{
    NamespacedDictionary dictionary;
    const struct {
        const char* document;
        const char* record;
    } cases[] = {
        {"<?xml version='1.0'?><!DOCTYPE t:msg [<!ELEMENT>]><t:msg xmlns:t='urn:t'/>",
         "CPException exception caught. Rethrowing"},
        {"<t:msg xmlns:t='urn:t'><t:a></t:msg>", "CPException exception caught during parsing. Rethrowing"},
    };
    for (const auto& c : cases) {
        Lines lines;
        Lines events;
        {
            RecordCapture capture(3);
            XMLParseSession session(&dictionary.builder);
            events = session.parse(c.document);
            lines = capture.lines();
        }
        ASSERT_FALSE(events.empty()) << c.document;
        EXPECT_EQ(events.back().substr(0, 16), "error 0xC00013FD") << c.document;
        EXPECT_EQ(rethrowRecords(lines), Lines({c.record})) << c.document << ::testing::PrintToString(lines);
    }
}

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

// A comment or processing instruction added to a pending prefix is noted by
// the callback that added it.
TEST(XMLWorkerTrace, AppendedPrefixNotedByItsCallback)
{
    NamespacedDictionary dictionary;
    Lines lines;
    {
        RecordCapture capture(3);
        XMLParseSession session(&dictionary.builder);
        const Lines events = session.parse("<t:msg xmlns:t='urn:t'><!--a--><?p d?><!--b--><t:a>x</t:a></t:msg>");
        ASSERT_EQ(events.size(), 8u) << ::testing::PrintToString(events);
        EXPECT_EQ(propertyText(session.sink().workerInfo(2), 0), "<!--a--><?p d?><!--b-->");
        lines = capture.lines();
    }
    Lines appended;
    for (const std::string& line : lines)
        if (line.find("A prefix is already present. Appending") != std::string::npos) appended.push_back(line);
    EXPECT_EQ(appended, Lines({"trace XMLHandler::docPI | A prefix is already present. Appending",
                               "trace XMLHandler::docComment | A prefix is already present. Appending"}));
}
