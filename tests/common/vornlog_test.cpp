/*
 * Checks which trace records are written at filter levels 0 to 4, what a record or exception
 * carries, and what the message table answers. Records go through VornLog to a RecordCapture,
 * which is built with a filter and hands back what was written while it lives. The exceptions are
 * records too: they take inserts with <<, hold nested exceptions, and are thrown by throwThis,
 * vornThrow or VORN_THROW. A log source supplies names and filters, and an owned source passes on
 * those of its owner.
 */
#include "checkedvector.h"
#include "recordcapture.h"
#include "vornexception.h"
#include "vornmessages.h"
#include "vornthrow.h"
#include "wtext.h"

#include <gtest/gtest.h>

namespace {

// Writes one record of every kind.
void writeEveryKind(const VornLogSource* source)
{
    { VornLog::WarningItem w(source, "warn.cpp", 1, "C::warn", VornLog::iDefaultLogSource, 0xC0000001); }
    // The fast items are temporaries closed by FastItem::end after the last insert. The plain
    // WarningItem and TraceItem sit in blocks of their own, so each is destroyed before the next
    // record starts and the order of kinds stays that of the calls.
    VornLog::FastUserTraceItem(source, "user.cpp", 2, "C::user", VornLog::iDefaultLogSource, 0x800015E5, true)
        << "user" << VornLog::FastItem::end;
    VornLog::FastEntryItem(source, "C::entry", true) << 1 << VornLog::FastItem::end;
    VornLog::FastExitItem(source, "C::exit", true) << VornLog::FastItem::end;
    VornLog::writeTrace(source, "C::trace", "text");
    { VornLog::TraceItem t(source, "C::traceItem"); t << "insert"; }
    VornLog::FastDebugEntryItem(source, "C::debugEntry", true) << VornLog::FastItem::end;
    VornLog::writeDebugExit(source, "C::debugExit");
    VornLog::FastDebugTraceItem(source, "C::debugTrace", true) << "decision" << VornLog::FastItem::end;
}

// Returns the kinds in the order written. The capture must exist before writeEveryKind runs, and
// the names are copied out before it goes.
std::vector<std::string> kindsWritten(int filter)
{
    RecordCapture capture(filter);
    writeEveryKind(nullptr);
    std::vector<std::string> kinds;
    for (const auto& r : capture.records()) kinds.push_back(VornLog::kindName(r.kind));
    return kinds;
}

}  // namespace

TEST(VornLogTest, FilterDecidesWhichKindsAreWritten)
{
    // A higher level keeps what the lower one wrote. Level 3 adds entry, exit and two trace
    // records, one from writeTrace and one from TraceItem; level 4 adds the three debug kinds and
    // so lets all nine calls through. Levels 1 and 2 do not differ here.
    typedef std::vector<std::string> K;
    EXPECT_EQ(kindsWritten(0), K({"warning"}));
    EXPECT_EQ(kindsWritten(1), K({"warning", "user"}));
    EXPECT_EQ(kindsWritten(2), K({"warning", "user"}));
    EXPECT_EQ(kindsWritten(3), K({"warning", "user", "entry", "exit", "trace", "trace"}));
    EXPECT_EQ(kindsWritten(4), K({"warning", "user", "entry", "exit", "trace", "trace", "debug-entry", "debug-exit",
                                  "debug-trace"}));
    EXPECT_FALSE(VornLog::isTraceActive());
}

TEST(VornLogTest, RecordsCarryFunctionInsertsAndOwnerIdentity)
{
    VornNamedLogSource host(W(L"Flow"), W(L"node1"), W(L"label"));
    VornOwnedLogSource owned(&host);
    RecordCapture capture(4);
    // The inserts cover different overloads: the unsigned short must come out as the number 7, not
    // as a character, and the bool as the word true.
    VornLog::FastEntryItem(&owned, "NXDParser::parseNext", true)
        << 42 << W(L"wide") << "narrow" << static_cast<unsigned short>(7) << true << VornLog::FastItem::end;
    ASSERT_EQ(capture.records().size(), 1u);
    const VornLog::Record& r = capture.records()[0];
    EXPECT_EQ(RecordCapture::line(r), "entry NXDParser::parseNext | 42 | wide | narrow | 7 | true");
    EXPECT_EQ(r.logName, "node1");
    EXPECT_EQ(r.logType, "Flow");
}

TEST(VornLogTest, OwnedSourceWithoutOwnerAnswersDefaults)
{
    VornOwnedLogSource s;
    EXPECT_FALSE(s.isNamed());
    EXPECT_EQ(s.logType().length(), 0u);
    EXPECT_EQ(s.logName().length(), 0u);
    EXPECT_EQ(s.logLabel().length(), 0u);
    // Without an owner both filters read 0 while the four active queries answer true, so activity
    // cannot be worked out from the filter values.
    EXPECT_EQ(s.userTraceFilter(), 0);
    EXPECT_EQ(s.traceFilter(), 0);
    EXPECT_TRUE(s.isUserTraceActive());
    EXPECT_TRUE(s.isUserDebugTraceActive());
    EXPECT_TRUE(s.isTraceActive());
    EXPECT_TRUE(s.isDebugTraceActive());

    // The last argument is the trace filter. At 3 debug tracing is off, which agrees with debug
    // records first appearing at level 4.
    VornNamedLogSource host(W(L"t"), W(L"n"), W(L"l"), 1, 3);
    EXPECT_EQ(&s.setOwner(&host), &s);
    EXPECT_EQ(s.owner(), &host);
    EXPECT_EQ(U8(s.logName()), "n");
    EXPECT_EQ(s.traceFilter(), 3);
    EXPECT_FALSE(s.isDebugTraceActive());
}

TEST(VornLogTest, BaseRecordDefaults)
{
    VornLog::Item item;
    EXPECT_EQ(item.fileName().length(), 0u);
    EXPECT_EQ(item.lineNumber(), 0);
    EXPECT_EQ(item.messageNumber(), 0u);
    EXPECT_EQ(item.nestedItemCount(), 0);
    EXPECT_EQ(item.nestedItem(0), nullptr);
    EXPECT_STREQ(item.fileNameString(), "");
    EXPECT_EQ(item.objectTypeString(), VornLog::Item::iNullCharacter);
}

TEST(VornExceptionTest, CarriesNumberTextsInsertsAndNestedException)
{
    VornNamedLogSource host(W(L"Flow"), W(L"node1"), W(L"label"));
    VornOwnedLogSource owned(&host);
    // The inner exception is built but not thrown; it is streamed into the outer one. The sources
    // are declared outside the try block and so still exist in the handler.
    VornParserException inner(&owned, "inner.cpp", 10, "Inner::fail", VornLog::iDefaultLogSource, 0xC0001532);
    inner << "Not enough data in bitstream" << 5;
    try {
        VornParserException outer(&owned, "outer.cpp", 20, "Outer::wrap", VornLog::iDefaultLogSource, 0x4000152D);
        outer << "Lumo General Error" << W(L"field") << inner;
        outer.throwThis();
        FAIL() << "throwThis returned";
    } catch (const VornRecoverableException& e) {
        EXPECT_EQ(e.messageNumber(), 0x4000152Du);
        // The nested exception counts as a nested record and not as an insert, so just the two
        // texts are listed.
        EXPECT_EQ(e.insertTexts(), std::vector<std::string>({"Lumo General Error", "field"}));
        EXPECT_STREQ(e.functionNameString(), "Outer::wrap");
        EXPECT_STREQ(e.fileNameString(), "outer.cpp");
        EXPECT_EQ(e.lineNumber(), 20);
        EXPECT_EQ(U8(e.objectName()), "node1");
        EXPECT_TRUE(e.logSourceName() == VornLog::iDefaultLogSource);
        ASSERT_EQ(e.nestedItemCount(), 1);
        EXPECT_EQ(e.nestedItem(0)->messageNumber(), 0xC0001532u);
        EXPECT_EQ(e.nestedItem(0)->insertTexts(), std::vector<std::string>({"Not enough data in bitstream", "5"}));
        EXPECT_EQ(e.nestedItem(1), nullptr);
    }
}

// The throw convention throws the exception it built by moving it: what is
// caught carries its own type, texts, inserts and the whole chain of nested
// records, and a moved-from record is left empty and still destructible.
TEST(VornExceptionTest, ThrownByMoveWithEveryNestedRecord)
{
    VornNamedLogSource host(W(L"Flow"), W(L"node1"), W(L"label"));
    VornOwnedLogSource owned(&host);
    VornConversionException deepest(&owned, "conv.cpp", 5, "Conv::read", VornLog::iDefaultLogSource, 0xC0001600);
    deepest << "Bad digit" << W(L"12x");
    VornParserException middle(&owned, "inner.cpp", 10, "Inner::fail", VornLog::iDefaultLogSource, 0xC0001532);
    middle << "Not enough data in bitstream" << 5 << deepest;
    try {
        // The key and the number are passed apart from the inserts: the caught exception lists the
        // text and the field, but not KEY.
        vornThrow<VornConversionException>(&owned, "outer.cpp", 20, "Outer::wrap", "KEY", 0x4000152D,
                                           "Lumo General Error", W(L"field"), middle);
    } catch (const VornParserException&) {
        // This handler stands first to show that the thrown type is not a parser exception; a
        // common base would not tell the two apart.
        FAIL() << "caught as another kind";
    } catch (const VornConversionException& e) {
        EXPECT_EQ(e.messageNumber(), 0x4000152Du);
        EXPECT_EQ(e.insertTexts(), std::vector<std::string>({"Lumo General Error", "field"}));
        EXPECT_STREQ(e.functionNameString(), "Outer::wrap");
        EXPECT_STREQ(e.fileNameString(), "outer.cpp");
        EXPECT_EQ(e.lineNumber(), 20);
        EXPECT_EQ(U8(e.objectLabel()), "label");
        EXPECT_TRUE(e.logSourceName() == VornLog::iDefaultLogSource);
        ASSERT_EQ(e.nestedItemCount(), 1);
        const VornLog::ComplexItem* inner = e.nestedItem(0);
        EXPECT_EQ(inner->messageNumber(), 0xC0001532u);
        EXPECT_EQ(inner->insertTexts(), std::vector<std::string>({"Not enough data in bitstream", "5"}));
        ASSERT_EQ(inner->nestedItemCount(), 1);
        EXPECT_EQ(inner->nestedItem(0)->messageNumber(), 0xC0001600u);
        EXPECT_EQ(inner->nestedItem(0)->insertTexts(), std::vector<std::string>({"Bad digit", "12x"}));
        EXPECT_STREQ(inner->nestedItem(0)->functionNameString(), "Conv::read");
    }

    // Passing middle to vornThrow must have left it whole, since its two inserts and its nested
    // record are expected here after the move.
    VornParserException moved(std::move(middle));
    EXPECT_EQ(moved.insertTexts(), std::vector<std::string>({"Not enough data in bitstream", "5"}));
    EXPECT_EQ(moved.nestedItemCount(), 1);
    EXPECT_EQ(moved.messageNumber(), 0xC0001532u);
    EXPECT_TRUE(moved.logSourceName() == VornLog::iDefaultLogSource);
    EXPECT_EQ(middle.insertCount(), 0);
    EXPECT_EQ(middle.nestedItemCount(), 0);
    EXPECT_EQ(U8(middle.logSourceName()), "");
}

TEST(VornExceptionTest, OnlyRecoverableKindsAreCaughtAsRecoverable)
{
    // The argument is a base reference, so throwThis has to throw the object's own type; a plain
    // throw of e would copy just the VornException part, and no case would reach the first
    // handler. That handler must come before the base one, which would otherwise catch all five
    // kinds.
    auto caughtAsRecoverable = [](const VornException& e) {
        try {
            e.throwThis();
        } catch (const VornRecoverableException&) {
            return true;
        } catch (const VornException&) {
            return false;
        }
        return false;
    };
    EXPECT_TRUE(caughtAsRecoverable(VornParserException("f", 1, "F", VornLog::iDefaultLogSource, 1)));
    EXPECT_TRUE(caughtAsRecoverable(VornConversionException("f", 1, "F", VornLog::iDefaultLogSource, 1)));
    EXPECT_TRUE(caughtAsRecoverable(VornRecoverableException("f", 1, "F", VornLog::iDefaultLogSource, 1)));
    EXPECT_FALSE(caughtAsRecoverable(VornFatalException("f", 1, "F", VornLog::iDefaultLogSource, 1)));
    EXPECT_FALSE(caughtAsRecoverable(VornException("f", 1, "F", VornLog::iDefaultLogSource, 1)));
}

TEST(VornExceptionTest, ThrowConventionWritesTheThrowingRecordAtLevelThree)
{
    // Level 2 is the highest that leaves the throw unrecorded and 3 the lowest that writes it; the
    // exception itself is the same in both passes.
    for (int filter : {2, 3}) {
        RecordCapture capture(filter);
        try {
            VORN_THROW(VornParserException, nullptr, "NXDScanner::read", CP_LUMO_NOT_ENOUGH_DATA_ERROR,
                       "Not enough data in bitstream", 12);
        } catch (const VornParserException& e) {
            EXPECT_EQ(e.messageNumber(), 0xC0001532u);
            EXPECT_EQ(e.insertTexts(), std::vector<std::string>({"Not enough data in bitstream", "12"}));
        }
        if (filter < 3) {
            EXPECT_TRUE(capture.records().empty());
            continue;
        }
        ASSERT_EQ(capture.records().size(), 1u);
        std::vector<std::string> inserts = capture.records()[0].inserts;
        // The six inserts are the fixed words, the file name without a directory, one value not
        // compared here, the key as text, and then the exception's own two inserts.
        ASSERT_EQ(inserts.size(), 6u);
        EXPECT_EQ(inserts[0], "Throwing exception");
        EXPECT_EQ(inserts[1], "vornlog_test.cpp");
        EXPECT_EQ(inserts[3], "CP_LUMO_NOT_ENOUGH_DATA_ERROR");
        EXPECT_EQ(inserts[4], "Not enough data in bitstream");
        EXPECT_EQ(inserts[5], "12");
    }
}

TEST(VornExceptionTest, CheckedVectorReportsIndexAndSize)
{
    CheckedVector<int> v(3, 7);
    EXPECT_EQ(v.get(2), 7);
    for (int filter : {0, 3}) {
        RecordCapture capture(filter);
        try {
            v.get(3);
            FAIL();
        } catch (const VornParserException& e) {
            EXPECT_EQ(e.messageNumber(), CP_INTERNAL_ERROR);
            EXPECT_EQ(e.insertTexts(), std::vector<std::string>({"RUR Internal Error",
                                                                 "CheckedVector::error - vector index out of range.",
                                                                 "3", "3"}));
            EXPECT_STREQ(e.fileNameString(), "stddictionaryinfo");
        }
        std::vector<std::string> lines = capture.lines();
        if (filter == 0) {
            EXPECT_TRUE(lines.empty());
        } else {
            ASSERT_EQ(lines.size(), 3u);
            // The function's exit is recorded before the throw, so the order is entry, exit,
            // trace.
            EXPECT_EQ(lines[0], "entry CheckedVector::error | 3");
            EXPECT_EQ(lines[1], "exit CheckedVector::error");
            // The first 58 characters end inside the file name, which keeps the rest of the record
            // out of the comparison.
            EXPECT_EQ(lines[2].substr(0, 58), "trace CheckedVector::error | Throwing exception | stddicti");
        }
    }
    // As an unsigned value -1 becomes 4294967295, so a negative index fails like one that is too
    // large.
    EXPECT_THROW(v.get(static_cast<unsigned int>(-1)), VornParserException);
}

TEST(VornExceptionTest, InvalidDictIndexThrowsWithoutARecord)
{
    // Level 4 let all nine kinds of call through above, so an empty capture shows that this
    // function writes nothing, unlike VORN_THROW, which records at 3.
    RecordCapture capture(4);
    try {
        throwInvalidDictIndex("CLumoDictionaryContext::getTag", "TagIndex", -2);
        FAIL();
    } catch (const VornParserException& e) {
        EXPECT_EQ(e.messageNumber(), 0x40001538u);
        EXPECT_EQ(e.insertTexts(),
                  std::vector<std::string>({"Bad Dictionary Index", "Index Type= ", "TagIndex", "Index = ", "-2"}));
        EXPECT_STREQ(e.functionNameString(), "CLumoDictionaryContext::getTag");
    }
    EXPECT_TRUE(capture.records().empty());
}

TEST(VornLogTest, StringInsertReleasesOnlyItsOwnShare)
{
    // The count follows the holders: 1 for text, 2 with the insert, 3 with the copied item, and 1
    // again when both items are destroyed. An item that released more than its own share would
    // free the text its caller still reads.
    VornWstring text = W(L"shared between a record and its caller");
    {
        VornLog::Item item;
        item << text;
        EXPECT_EQ(text.remoteBuffer()->count.value(), 2);
        VornLog::Item copy(item);
        EXPECT_EQ(text.remoteBuffer()->count.value(), 3);
    }
    EXPECT_EQ(text.remoteBuffer()->count.value(), 1);
    EXPECT_EQ(U8(text), "shared between a record and its caller");
}

TEST(VornLogTest, MessageTableKnowsKeysAndTexts)
{
    const VornMessage* m = vornMessageForKey("CP_LUMO_BAD_BOOL_VAL");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->number, 0xC0001535u);
    EXPECT_STREQ(m->text, "Boolean value in bitstream does not match either Ture or False Rep");
    EXPECT_STREQ(vornMessageForNumber(0x40001537)->key, "CP_LUMO_DESC_NOT_LOADED");
    EXPECT_EQ(vornMessageForKey("NO_SUCH_KEY"), nullptr);
}

TEST(VornLogTest, MessageTableEntriesAndUnkeyedNumbers)
{
    struct Case { uint32_t number; const char* key; const char* text; };
    const Case cases[] = {
        {0x40001537, "CP_LUMO_DESC_NOT_LOADED",
         "An attempt was made to parse/write but no descriptor was loaded for the Lumo worker"},
        {0x40001538, "", "Bad Dictionary Index"},
        {0xC0001548, "CP_LUMO_LENGTH_REF_CHOICE_ERROR", ""},
        {0xC000157E, "CP_INTERNAL_ERROR", "RUR Internal Error"},
        {0xC00015E2, "CP_LUMO_INVALID_HL7_MSH_ERROR",
         "Invalid length for HL7 service string - valid lengths are 2,3 or 4 characters"},
        {0x800015E5, "", "Self-defined element found in a separation type that cannot take self-defining elements."},
    };
    for (const Case& c : cases) {
        const VornMessage* m = vornMessageForNumber(c.number);
        ASSERT_NE(m, nullptr) << std::hex << c.number;
        EXPECT_STREQ(m->key, c.key);
        EXPECT_STREQ(m->text, c.text);
    }
    // The unkeyed numbers are not found under an invented key.
    EXPECT_EQ(vornMessageForKey("CP_LUMO_BAD_DICT_INDEX"), nullptr);
    EXPECT_EQ(vornMessageForKey(""), nullptr);
}

TEST(VornLogTest, InsertTagsOfTheOwningKinds)
{
    // These tags tell an insert's destructor what its value slot owns.
    unsigned short units[] = {'u', 0};
    VornLog::Item item;
    item << VornDecimal("1.50") << W(L"wide") << units << "narrow" << VornNarrowString("n", 1) << 3;
    // One tag for each of the first five inserts, in streaming order: decimal, wide string,
    // terminated units, narrow literal, narrow string. The integer comes last and owns nothing, so
    // its tag is left out of the loop.
    const std::vector<int32_t> tags = {4, 5, 12, 13, 14};
    ASSERT_EQ(item.insertCount(), 6);
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(item.insert(i).tag(), tags[size_t(i)]) << i;
    EXPECT_EQ(item.insertTexts(), std::vector<std::string>({"1.50", "wide", "u", "narrow", "n", "3"}));
}
