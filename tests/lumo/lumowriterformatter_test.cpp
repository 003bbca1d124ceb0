// The writer's formatter on its own: held-back markup, paths, message-set
// parameters and service strings, length references, and the conversion of
// values into fixed and variable Lumo text.
#include "lumowriterformatter.h"

#include "lumowriterformatterframe.h"
#include "textbufferwriter.h"
#include "vornmessages.h"
#include "writerfixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Wraps a text as markup. Flags of 0 mean plain text; HEX_MNEMONICS makes "<0x..>" stand for a
// byte.
MarkupString markup(const wchar_t* text, uint32_t flags = 0) { return MarkupString(W(text), flags, -1); }

// A formatter over a small message set and a byte buffer.
struct Formatter : WriterFixture {
    // Collects everything the formatter writes; it is not emptied between steps, so expected texts
    // in a test build on each other.
    ByteOutputBuffer out;
    std::unique_ptr<CLumoWriterFormatter> fm;
    int32_t str = -1, nullable = -1, plain = -1, integer = -1;

    // Prepares rows for the boolean tests: texts of 3, 2 and 4 characters for true, false and
    // null, and one element that may be null beside one that may not. The rows stay open to change
    // until start().
    explicit Formatter(int64_t standard = 0) : WriterFixture(standard)
    {
        str = b.simpleType(L"string", LT_STRING);
        integer = b.simpleType(L"int", LT_INTEGER);
        nullable = b.element(L"Nullable", str);
        plain = b.element(L"Plain", str);
        b.tag(nullable).nillable = 1;
        b.messageSetProperty(L"Boolean True Representation", L"yes");
        b.messageSetProperty(L"Boolean False Representation", L"no");
        b.messageSetProperty(L"Boolean Null Representation", L"none");
    }
    // Has to run before text() or level(), since fm is null until then. Rows must be added to b
    // beforehand: the dictionary is loaded once, here, unless the test has already done so.
    void start()
    {
        if (!d) load();
        fm.reset(new CLumoWriterFormatter(&writerOwner(), &writer, &out, 1208, ENDIAN_LITTLE));
    }
    // Pushes out the characters buffered in the text writer and returns all bytes so far. It does
    // not release held-back markup, which is how tests can see that markup is still being held.
    std::string text()
    {
        fm->getTextWriter().flush();
        return out.text();
    }
    // Moves one level at a time, as the formatter offers only single steps; the current level is
    // what a pushed markup is recorded with.
    void level(int32_t n)
    {
        while (fm->getLevel() < n) fm->raiseLevel();
        while (fm->getLevel() > n) fm->lowerLevel();
    }
};

// Runs the call and returns the described error, or "no failure", so that a test compares plain
// text.
std::string failure(const std::function<void()>& call)
{
    try {
        call();
    } catch (const VornException& e) {
        return describe(e);
    }
    return "no failure";
}

// --- held-back markup ------------------------------------------------------------------------------

TEST(LumoWriterFormatter, HeldBackMarkupIsDroppedByShallowerDifferentMarkup)
{
    // One markup text, the level it is pushed at, and whether it may be dropped.
    struct Push {
        const wchar_t* text;
        int32_t level;
        bool suppressible;
    };
    // Dropping is settled from the last entry backwards. In the "++" case with three levels, the
    // final "+" at level 1 drops ":" at level 2 but stays the markup compared with. The first "+",
    // at level 3, is therefore measured against that equal "+" and is kept, although ":" would
    // have dropped it.
    struct Case {
        const char* name;
        std::vector<Push> pushes;
        const char* written;
    } cases[] = {
        {"deeper suppressible, then different shallower", {{L":", 2, true}, {L"+", 1, true}}, "+"},
        {"equal texts conflict and both stay", {{L"+", 2, true}, {L"+", 1, true}}, "++"},
        {"a non-suppressible deeper entry stays", {{L":", 2, false}, {L"+", 1, true}}, ":+"},
        {"a shallower entry before a deeper one stays", {{L":", 1, true}, {L"+", 2, true}}, ":+"},
        {"the same level is never dropped", {{L":", 1, true}, {L"+", 1, true}}, ":+"},
        {"dropping runs through every deeper level", {{L":", 3, true}, {L"*", 2, true}, {L"+", 1, true}}, "+"},
        {"a dropped entry's later equal pushes go too", {{L":", 2, true}, {L":", 2, true}, {L"+", 1, true}}, "+"},
        {"an entry dropped keeps the last for the ones before it",
         {{L"+", 3, true}, {L":", 2, true}, {L"+", 1, true}},
         "++"},
        {"empty markup is ignored", {{L"", 2, true}, {L"+", 1, true}}, "+"},
    };
    // Each case gets a fresh formatter, so neither held entries nor written counts carry over.
    for (const Case& c : cases) {
        Formatter f;
        f.start();
        for (const Push& p : c.pushes) {
            f.level(p.level);
            f.fm->PushUncommittedSpecialString(markup(p.text), p.suppressible);
        }
        EXPECT_EQ(f.text(), "") << c.name << ": nothing before the flush";
        f.fm->FlushUncommittedSpecialStrings();
        EXPECT_EQ(f.text(), c.written) << c.name;
        // Dropped markup must not be counted. The size in bytes equals the count of characters
        // because the markup here is ASCII.
        EXPECT_EQ(f.fm->getWrittenCount(), static_cast<int64_t>(std::string(c.written).size())) << c.name;
        EXPECT_EQ(f.fm->getUncommittedCount(), 0) << c.name;
    }
}

TEST(LumoWriterFormatter, CommittingAndClearingHeldBackMarkup)
{
    Formatter f;
    f.start();
    f.fm->PushAndCommitSpecialString(markup(L""), true);
    EXPECT_EQ(f.text(), "");
    // Level 1 for ":" puts it out of reach of the clearing done at level 2 further down.
    f.level(1);
    f.fm->PushUncommittedSpecialString(markup(L":"), true);
    f.level(2);
    f.fm->PushUncommittedSpecialString(markup(L"*"), true);
    f.fm->PushUncommittedSpecialString(markup(L"+"), false);
    // Clearing at level 2 blanks the suppressible entries from level 2 on
    // that are not the cleared markup itself.
    f.fm->ClearUncommittedSpecialStrings(markup(L"~"));
    // Committing writes the entries still held, in the order they were pushed, before its own
    // markup. Of ":", "*" and "+", clearing took only "*": ":" is shallower and "+" is not
    // suppressible.
    f.fm->PushAndCommitSpecialString(markup(L"!"), false);
    EXPECT_EQ(f.text(), ":+!");
    EXPECT_EQ(f.fm->getWrittenCount(), 3);

    // An entry equal to the cleared markup stays.
    f.fm->PushUncommittedSpecialString(markup(L"~"), true);
    f.fm->ClearUncommittedSpecialStrings(markup(L"~"));
    f.fm->FlushUncommittedSpecialStrings();
    EXPECT_EQ(f.text(), ":+!~");
}

// Equal text is not enough: empty texts do not conflict, and neither do texts where one side has
// flag 1. Flag 2 and a different third argument make no difference.
TEST(LumoWriterFormatter, ConflictNeedsTwoEqualTextsOfTheSameKind)
{
    Formatter f;
    f.start();
    EXPECT_TRUE(f.fm->AreConflictingSpecialStrings(markup(L"+"), markup(L"+")));
    EXPECT_FALSE(f.fm->AreConflictingSpecialStrings(markup(L"+"), markup(L":")));
    EXPECT_FALSE(f.fm->AreConflictingSpecialStrings(markup(L""), markup(L"")));
    EXPECT_FALSE(f.fm->AreConflictingSpecialStrings(markup(L"+", 1), markup(L"+")));
    EXPECT_TRUE(f.fm->AreConflictingSpecialStrings(MarkupString(W(L"+"), 2, 4), markup(L"+")));
}

TEST(LumoWriterFormatter, HexadecimalMarkupIsWrittenAsBytesAfterTheTextAndNotCounted)
{
    Formatter f;
    f.start();
    f.fm->PushUncommittedSpecialString(markup(L"x"), false);
    // Only the parts in angle brackets are decoded; the "A" between them is taken as itself, so
    // this markup is the three bytes 01 41 7F.
    f.fm->PushUncommittedSpecialString(markup(L"<0x01>A<0x7F>", MarkupString::HEX_MNEMONICS), false);
    f.fm->PushUncommittedSpecialString(markup(L"y"), false);
    f.fm->FlushUncommittedSpecialStrings();
    // The literal is split after \x01 because the "A" that follows would otherwise be read as
    // another hexadecimal digit. The byte order also shows that the buffered "x" leaves the text
    // writer before the raw bytes do.
    EXPECT_EQ(f.text(), std::string("x\x01" "A\x7Fy"));
    // Counts "x" and "y"; the three bytes of the hexadecimal markup add nothing.
    EXPECT_EQ(f.fm->getWrittenCount(), 2);
}

TEST(LumoWriterFormatter, HeldBackStorageGrowsInStepsAndShrinksAfterAFlush)
{
    Formatter f;
    f.start();
    EXPECT_EQ(f.fm->getUncommittedCapacity(), 100u);
    // Alternating texts keep neighbouring entries from being merged into one, so the 101st push is
    // the first that does not fit in 100 and the storage grows to 200.
    for (int i = 0; i < 101; ++i) f.fm->PushUncommittedSpecialString(markup(i % 2 ? L"a" : L"b"), false);
    EXPECT_EQ(f.fm->getUncommittedCapacity(), 200u);
    f.fm->FlushUncommittedSpecialStrings();
    EXPECT_EQ(f.fm->getUncommittedCapacity(), 100u);
    EXPECT_EQ(f.text().size(), 101u);

    // A run of equal markup (absent occurrences) takes one entry however long.
    for (int i = 0; i < 100000; ++i) f.fm->PushUncommittedSpecialString(markup(L";"), false);
    EXPECT_EQ(f.fm->getUncommittedCount(), 1);
    // The repeat count stands for the whole run, so absent occurrences cost no storage until they
    // are written.
    EXPECT_EQ(f.fm->getUncommitted(0).repeat, 100000);
    f.fm->FlushUncommittedSpecialStrings();
    // The 101 characters from the first flush plus 100000 from the run.
    EXPECT_EQ(f.text().size(), 100101u);
    EXPECT_EQ(f.fm->getWrittenCount(), 100101);
}

// WriteGroupTerminator lowers the level first, then looks at the last held entry. If that entry
// lies at the level just reached, it is the group's own indicator and both are dropped; if it lies
// deeper, the group has content.
TEST(LumoWriterFormatter, GroupTerminatorDropsAnEmptyGroupsMarkupWithIt)
{
    Formatter f;
    f.start();
    // Pushed at the level the terminator returns to: the group had nothing.
    f.level(1);
    f.fm->PushUncommittedSpecialString(markup(L"["), true);
    f.level(2);
    f.fm->WriteGroupTerminator(markup(L"]"));
    EXPECT_EQ(f.fm->getLevel(), 1);
    f.fm->FlushUncommittedSpecialStrings();
    EXPECT_EQ(f.text(), "");

    // Something deeper came after the indicator: the terminator is written.
    f.fm->PushUncommittedSpecialString(markup(L"["), true);
    // The terminator below lowers the level from 3 to 2, while "x" was pushed at 3 and is
    // therefore deeper.
    f.level(3);
    f.fm->PushUncommittedSpecialString(markup(L"x"), false);
    f.fm->WriteGroupTerminator(markup(L"]"));
    // No flush is called here: writing the terminator commits the held "[" and "x" before it.
    EXPECT_EQ(f.text(), "[x]");
    // An empty terminator only lowers the level.
    f.fm->WriteGroupTerminator(markup(L""));
    EXPECT_EQ(f.fm->getLevel(), 1);
}

TEST(LumoWriterFormatter, TagsFlushHeldBackMarkupAndWriteTheirSeparator)
{
    Formatter f;
    f.start();
    f.fm->PushUncommittedSpecialString(markup(L"'"), true);
    // An empty tag still releases the held "'", but its separator "+" is not written.
    f.fm->WriteTag(VornWstring(), markup(L"+"));
    EXPECT_EQ(f.text(), "'");
    f.fm->WriteTag(W(L"BGM"), markup(L"+"));
    EXPECT_EQ(f.text(), "'BGM+");
    // A hexadecimal separator is its bytes, like any other hexadecimal markup.
    f.fm->WriteTag(W(L"T"), markup(L"<0x1D>", MarkupString::HEX_MNEMONICS));
    EXPECT_EQ(f.text(), "'BGM+T\x1D");
    // Counts the six characters of "'BGM+T"; the byte 1D is hexadecimal markup and is left out.
    EXPECT_EQ(f.fm->getWrittenCount(), 6);
}

// --- paths -----------------------------------------------------------------------------------------

TEST(LumoWriterFormatter, PathDepthsAndMemberPathPrefixes)
{
    Formatter f;
    const int32_t group = f.b.complexType(L"G", 5);
    // Enough members for index 9, the highest one a path below refers to, to be a real row.
    for (int i = 0; i < 10; ++i) f.b.localMember(group, L"m", f.str, 'F');
    f.start();
    EXPECT_EQ(f.fm->getTopPathDepth(), -1);
    f.fm->PushPath(5, -1, 0);  // on an empty stack: no depth
    EXPECT_EQ(f.fm->getTopPathDepth(), -1);
    // PushPath takes the member first and the occurrence last, while partialMemberPath lists
    // occurrence first. This push therefore corresponds to the path entry {1, 7}.
    f.fm->PushPath(7, -1, 1);
    EXPECT_EQ(f.fm->getTopPathDepth(), 0);
    // The stack now compares as {1, 7}, {2, 8}; the entry pushed on the empty stack has no depth
    // and takes no part.
    f.fm->PushPath(8, -1, 2);
    EXPECT_EQ(f.fm->getTopPathDepth(), 1);

    MessageTree t;
    MessageTreeNode& r = t.root(L"r");
    MessageTreeNode& inside = r.add(L"in").partialMemberPath({{1, 7}, {2, 8}, {0, 9}});
    MessageTreeNode& otherOccurrence = r.add(L"o").partialMemberPath({{0, 7}, {2, 8}});
    MessageTreeNode& shorter = r.add(L"s").partialMemberPath({{1, 7}});
    (void)inside, (void)otherOccurrence, (void)shorter;
    FITreeIterator it = t.getRootIterator();
    it.moveToFirstChild();
    // Both stacked entries match the start of the path {1, 7}, {2, 8}, {0, 9}; the entry left over
    // does not matter.
    EXPECT_TRUE(f.fm->DoesItemHaveSameMemberPathPrefix(&it));
    int32_t member = -1, tag = -1, type = -1;
    f.fm->identify(&it, member, tag, type);
    EXPECT_EQ(member, 9);  // the left-out member after the top entry
    it.moveToNextSibling();
    // The member is 7 in both, but occurrence 0 is not occurrence 1, so the node belongs to
    // another repeat.
    EXPECT_FALSE(f.fm->DoesItemHaveSameMemberPathPrefix(&it));
    it.moveToNextSibling();
    // One path entry cannot match two stacked ones. Once the top is popped, {1, 7} alone is left
    // and the same node matches.
    EXPECT_FALSE(f.fm->DoesItemHaveSameMemberPathPrefix(&it));
    f.fm->PopPath();
    EXPECT_TRUE(f.fm->DoesItemHaveSameMemberPathPrefix(&it));

    // A node deeper than the writer has reached has no value for it yet.
    MessageTree deep;
    deep.root(L"d").partialMemberPath({{0, 1}, {0, 2}, {0, 3}, {0, 4}}).value(PWFData(W(L"v")));
    FITreeIterator d = deep.getRootIterator();
    EXPECT_TRUE(f.fm->GetData(&d).isNothing());
    // Member 9 does not occur in the node's path, yet the value is now returned: GetData goes by
    // how deep the stack is, not by which members are on it.
    f.fm->PushPath(9, -1, 0);
    EXPECT_EQ(f.fm->GetData(&d), PWFData(W(L"v")));
    EXPECT_TRUE(f.fm->GetData(nullptr).isNothing());
}

// --- parameters, booleans, references --------------------------------------------------------------

TEST(LumoWriterFormatter, BooleanLengthsAndLengthReferences)
{
    Formatter f;
    const int32_t type = f.b.complexType(L"T", 5);
    const int32_t count = f.member(type, f.b.element(L"Count", f.integer));
    const int32_t data = f.member(type, f.b.element(L"Data", f.str));
    const int32_t other = f.member(type, f.b.element(L"Other", f.integer));
    // The reference has to be in place before start() loads the rows, since it decides whether a
    // length of Count is kept.
    f.b.memberProperty(data, L"Length Reference", count);
    f.start();
    // No element gives 0. Plain takes the longer of "yes" and "no", which is 3; Nullable also has
    // to fit "none", which is 4.
    EXPECT_EQ(f.fm->GetBooleanLength(-1), 0);
    EXPECT_EQ(f.fm->GetBooleanLength(f.plain), 3);
    EXPECT_EQ(f.fm->GetBooleanLength(f.nullable), 4);
    // False because "yes" and "no" already differ in length.
    EXPECT_FALSE(f.fm->IsBooleanSameLength());

    // Lengths are recorded by member index but looked up by member id, so the two must not be
    // mixed up.
    const int32_t countId = f.b.memberRow(count).memberId;
    // -1 means that no length has been recorded yet.
    EXPECT_EQ(f.fm->GetLengthFromReference(countId), -1);
    f.fm->SetupLengthReferences(f.b.memberIndex(count), 12);
    // A later length replaces the earlier one: 12 is gone and 7 is returned.
    f.fm->SetupLengthReferences(f.b.memberIndex(count), 7);
    EXPECT_EQ(f.fm->GetLengthFromReference(countId), 7);
    // Only a member that another names as its length is kept.
    f.fm->SetupLengthReferences(f.b.memberIndex(other), 3);
    EXPECT_EQ(f.fm->GetLengthFromReference(f.b.memberRow(other).memberId), -1);
    // An index of -1, meaning no member, is accepted and does nothing.
    f.fm->SetupLengthReferences(-1, 3);
}

// Two message sets: the outer one's markup depends on EDIFACT service
// strings, the embedded one has none and other booleans.
struct TwoMessageSets {
    Formatter outer;
    DictBuilder innerBuilder{L"LUMO"};
    std::unique_ptr<CLumoDictionaryInfo> inner;
    int32_t outerType = -1;

    // The outer rows are completed before outer.start() at the end, because that call loads them.
    // The inner set has its own builder and dictionary and sets no escape character, so a value
    // carried over from the outer set would show.
    TwoMessageSets()
    {
        outer.b.messageSetProperty(L"Decimal Point", L"<EDIFACT_DEC_NOTATION>");
        outer.b.messageSetProperty(L"Escape Character", L"<EDIFACT_ESC_CHAR>");
        outer.b.messageSetProperty(L"Reserved Chars", L"<EDIFACT_CS><EDIFACT_DS>");
        outerType = outer.b.complexType(L"T", 5);
        outer.b.typeProperty(outerType, L"Delimiter", L"<EDIFACT_GROUP_TERM>");
        DictBuilder& b = innerBuilder;
        b.messageSetProperty(L"Messaging Standard", int64_t{0});
        b.messageSetProperty(L"Default CCSID", 1208);
        b.messageSetProperty(L"Trim Fix Len String", int64_t{0});
        b.messageSetProperty(L"Tag Length", int64_t{0});
        b.messageSetProperty(L"Decimal Point", L",");
        b.messageSetProperty(L"Boolean True Representation", L"T");
        inner.reset(new CLumoDictionaryInfo);
        b.loadInto(*inner);
        outer.start();
    }
};

// The parameters start with the EDIFACT defaults ":+.? '" and are worked out again when a service
// string brings other characters.
TEST(LumoWriterFormatter, ServiceStringsChangeTheMarkupInForce)
{
    TwoMessageSets m;
    CLumoWriterFormatter& fm = *m.outer.fm;
    EXPECT_EQ(U8(fm.getParameters().decimalPoint.getValue()), ".");
    EXPECT_EQ(U8(fm.getParameters().reservedCharacters.getValue()), ":+");
    // The dictionary keeps the placeholder itself, so the same markup converts to "'" now and to
    // "~" after the change.
    const MarkupString delimiter = m.outer.d->getLumoTypeDefinitions().get(m.outerType).delimiter;
    ASSERT_TRUE(delimiter.containsSSValue());
    EXPECT_EQ(U8(fm.convertFromMnemonic(delimiter).getValue()), "'");

    // False reports that nothing changed, as these are the characters already in force.
    EXPECT_FALSE(fm.UpdateFromServiceString(INTERPRET_EDIFACT_SERVICE_STRING, W(L":+.? '"), nullptr));
    // Read by position: "|" and "*" are the two separators, "," the decimal point, "/" the escape
    // character and "~" the segment end. Reserved Chars names both separators and so becomes "|*".
    EXPECT_TRUE(fm.UpdateFromServiceString(INTERPRET_EDIFACT_SERVICE_STRING, W(L"|*,/ ~"), nullptr));
    EXPECT_EQ(U8(fm.getParameters().decimalPoint.getValue()), ",");
    EXPECT_EQ(U8(fm.getParameters().escapeCharacter.getValue()), "/");
    EXPECT_EQ(U8(fm.getParameters().reservedCharacters.getValue()), "|*");
    EXPECT_EQ(U8(fm.convertFromMnemonic(delimiter).getValue()), "~");
    // Markup without placeholders is itself.
    EXPECT_EQ(U8(fm.convertFromMnemonic(markup(L"=")).getValue()), "=");
}

TEST(LumoWriterFormatter, AnEmbeddedMessageSetIsLeftAsTheOuterOneWas)
{
    TwoMessageSets m;
    CLumoWriterFormatter& fm = *m.outer.fm;
    // Uses ";" as the decimal point so that it differs both from the default "." and from the ","
    // of the inner set; the checks at the end can then tell which value was restored.
    fm.UpdateFromServiceString(INTERPRET_EDIFACT_SERVICE_STRING, W(L"|*;/ ~"), nullptr);
    DataCnv* outerConverter = fm.getDataConverter();

    fm.SetDict(m.inner.get());
    // Puts a new set of parameters on top of the outer one, with its own data converter, until
    // popMsgSetParameters removes it.
    fm.initializeMsgSetParameters(1208, ENDIAN_LITTLE);
    EXPECT_EQ(U8(fm.getParameters().decimalPoint.getValue()), ",");
    EXPECT_EQ(U8(fm.getParameters().escapeCharacter.getValue()), "");
    EXPECT_EQ(U8(fm.getParameters().booleanTrue), "T");
    EXPECT_NE(fm.getDataConverter(), outerConverter);
    // The embedded set's own view: the outer's placeholder indexes are not
    // its own, and reading one is a numbered error, not a read past the end.
    const MarkupString delimiter = m.outer.d->getLumoTypeDefinitions().get(m.outerType).delimiter;
    // Compares the first ten characters, which are the error number.
    EXPECT_EQ(failure([&] { fm.convertFromMnemonic(delimiter); }).substr(0, 10), "0xC000157E");

    fm.popMsgSetParameters();
    // Popping brings back the parameters, and the dictionary is set back separately. Placeholder
    // indexes are only meaningful with the dictionary they came from.
    fm.SetDict(m.outer.d.get());
    // The values from the service string are back, not the defaults the outer set was loaded with.
    EXPECT_EQ(U8(fm.getParameters().decimalPoint.getValue()), ";");
    EXPECT_EQ(U8(fm.getParameters().escapeCharacter.getValue()), "/");
    EXPECT_EQ(U8(fm.getParameters().reservedCharacters.getValue()), "|*");
    EXPECT_EQ(U8(fm.getParameters().booleanTrue), "yes");
    // The same object as before: the outer converter was kept while the inner one was in use, not
    // built again.
    EXPECT_EQ(fm.getDataConverter(), outerConverter);
    EXPECT_EQ(U8(fm.convertFromMnemonic(delimiter).getValue()), "~");
    // The constructor's own entry is never popped.
    fm.popMsgSetParameters();
    // One pop more than there were embedded sets leaves the outer converter in force, so fm stays
    // usable.
    EXPECT_EQ(fm.getDataConverter(), outerConverter);
}

}  // namespace
