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

// Every markup built here has -1 as its third constructor argument; the conflict test calls the
// constructor directly to vary it.
MarkupString markup(const wchar_t* text, uint32_t flags = 0) { return MarkupString(W(text), flags, -1); }

// A formatter over a small message set and a byte buffer.
struct Formatter : WriterFixture {
    // Declared before fm because the formatter is given this buffer's address: members are
    // destroyed in reverse order, so the formatter goes first.
    ByteOutputBuffer out;
    std::unique_ptr<CLumoWriterFormatter> fm;
    int32_t str = -1, nullable = -1, plain = -1, integer = -1;

    // Only describes the dictionary; nothing is loaded yet. A test can therefore add types,
    // members and properties through b until its first start(). The argument is the messaging
    // standard, which the packed string test sets to 5.
    explicit Formatter(int64_t standard = 0) : WriterFixture(standard)
    {
        str = b.simpleType(L"string", LT_STRING);
        integer = b.simpleType(L"int", LT_INTEGER);
        nullable = b.element(L"Nullable", str);
        plain = b.element(L"Plain", str);
        // Makes the null text count for this element but not for Plain, which is why their boolean
        // lengths differ later (4 against 3).
        b.tag(nullable).nillable = 1;
        // The three texts have different lengths (3, 2 and 4), so a measured length shows which
        // text it came from.
        b.messageSetProperty(L"Boolean True Representation", L"yes");
        b.messageSetProperty(L"Boolean False Representation", L"no");
        b.messageSetProperty(L"Boolean Null Representation", L"none");
    }
    void start()
    {
        // The dictionary is loaded once and kept by later calls, which replace only the formatter.
        // Properties set on the builder after the first start() do not reach it.
        if (!d) load();
        fm.reset(new CLumoWriterFormatter(&writerOwner(), &writer, &out, 1208, ENDIAN_LITTLE));
    }
    std::string text()
    {
        // Converted text may still sit in the formatter, so it is pushed out before the buffer is
        // read. This does not release held-back markup. The result is everything in the buffer so
        // far, not just what was added since the last call.
        fm->flushText();
        return out.text();
    }
    // Moves one step at a time in whichever direction is needed; at most one of the two loops
    // runs. Pushed markup takes the level current at the time of the push, so tests call this
    // first.
    void level(int32_t n)
    {
        while (fm->getLevel() < n) fm->raiseLevel();
        while (fm->getLevel() > n) fm->lowerLevel();
    }
};

// Turns a VornException into text made of its number, message and inserts, separated by " | ", so
// a test can compare all of it at once. Other exception types pass through to the test framework.
std::string failure(const std::function<void()>& call)
{
    try {
        call();
    } catch (const VornException& e) {
        return describe(e);
    }
    // written() compares against this exact text to tell success from failure, so the two must
    // change together.
    return "no failure";
}

// --- held-back markup ------------------------------------------------------------------------------

TEST(LumoWriterFormatter, HeldBackMarkupIsDroppedByShallowerDifferentMarkup)
{
    // The expected texts follow from walking back from the last push. An entry is dropped if it is
    // suppressible, deeper than the last kept entry and different from it; a dropped entry does
    // not become the new one to compare with. For "+" at 3, ":" at 2, "+" at 1: ":" is deeper and
    // differs, so it goes; the first "+" is then compared with the last "+", equals it and stays,
    // giving "++".
    struct Push {
        const wchar_t* text;
        int32_t level;
        bool suppressible;
    };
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
        {"long markup gives way like short", {{L"<<<<:>>>>>", 2, true}, {L"+", 1, true}}, "+"},
        {"long equal texts conflict", {{L"0123456789", 2, true}, {L"0123456789", 1, true}}, "01234567890123456789"},
        {"texts differing past eight units differ",
         {{L"01234567:a", 2, true}, {L"01234567:b", 1, true}},
         "01234567:b"},
        {"long and short pushes of one level", {{L"0123456789", 1, false}, {L":", 1, false}, {L"0123456789", 1, false}},
         "0123456789:0123456789"},
    };
    for (const Case& c : cases) {
        // A new formatter for each case, so the written count starts at zero and no markup is
        // carried over.
        Formatter f;
        f.start();
        for (const Push& p : c.pushes) {
            f.level(p.level);
            f.fm->PushUncommittedSpecialString(markup(p.text), p.suppressible);
        }
        EXPECT_EQ(f.text(), "") << c.name << ": nothing before the flush";
        f.fm->FlushUncommittedSpecialStrings();
        EXPECT_EQ(f.text(), c.written) << c.name;
        // The texts are plain ASCII, so the count of written characters equals the number of
        // bytes. Dropped entries must not be counted.
        EXPECT_EQ(f.fm->getWrittenCount(), static_cast<int64_t>(std::string(c.written).size())) << c.name;
        EXPECT_EQ(f.fm->getUncommittedCount(), 0) << c.name;
    }
}

TEST(LumoWriterFormatter, CommittingAndClearingHeldBackMarkup)
{
    Formatter f;
    f.start();
    // Empty markup commits to nothing, neither a character nor an error.
    f.fm->PushAndCommitSpecialString(markup(L""), true);
    EXPECT_EQ(f.text(), "");
    f.level(1);
    f.fm->PushUncommittedSpecialString(markup(L":"), true);
    f.level(2);
    f.fm->PushUncommittedSpecialString(markup(L"*"), true);
    f.fm->PushUncommittedSpecialString(markup(L"+"), false);
    // Clearing at level 2 blanks the suppressible entries from level 2 on
    // that are not the cleared markup itself.
    f.fm->ClearUncommittedSpecialStrings(markup(L"~"));
    // ":" was pushed at level 1, above the level being cleared, and "+" is not suppressible, so
    // both survive while "*" is blanked. Committing "!" writes everything still held before it, in
    // push order, hence ":+!" and a count of 3.
    f.fm->PushAndCommitSpecialString(markup(L"!"), false);
    EXPECT_EQ(f.text(), ":+!");
    EXPECT_EQ(f.fm->getWrittenCount(), 3);

    // An entry equal to the cleared markup stays.
    f.fm->PushUncommittedSpecialString(markup(L"~"), true);
    f.fm->ClearUncommittedSpecialStrings(markup(L"~"));
    f.fm->FlushUncommittedSpecialStrings();
    EXPECT_EQ(f.text(), ":+!~");
}

// Equal text is not enough. Two empty texts do not conflict, and flag 1 on one side alone makes
// the kinds differ. Flag 2 and a different third constructor argument make no difference.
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
    f.fm->PushUncommittedSpecialString(markup(L"<0x01>A<0x7F>", MarkupString::HEX_MNEMONICS), false);
    f.fm->PushUncommittedSpecialString(markup(L"y"), false);
    f.fm->FlushUncommittedSpecialStrings();
    // The literal is split after \x01 because a hexadecimal escape takes every hex digit that
    // follows; unsplit, the "A" would become part of the escape. The result also shows that "x"
    // reaches the buffer before the raw bytes and "y" after them.
    EXPECT_EQ(f.text(), std::string("x\x01" "A\x7Fy"));
    // Only "x" and "y" count; the three bytes 0x01, "A" and 0x7F do not.
    EXPECT_EQ(f.fm->getWrittenCount(), 2);
}

TEST(LumoWriterFormatter, HeldBackStorageGrowsInStepsAndShrinksAfterAFlush)
{
    Formatter f;
    f.start();
    EXPECT_EQ(f.fm->getUncommittedCapacity(), 100u);
    // Alternating texts keep neighbours different, since a run of equal markup would share one
    // entry. The 101st push is the first that does not fit the initial 100 and adds another 100.
    for (int i = 0; i < 101; ++i) f.fm->PushUncommittedSpecialString(markup(i % 2 ? L"a" : L"b"), false);
    EXPECT_EQ(f.fm->getUncommittedCapacity(), 200u);
    f.fm->FlushUncommittedSpecialStrings();
    // The flush gives back the extra room, so one large group does not keep the storage big for
    // the rest of the message.
    EXPECT_EQ(f.fm->getUncommittedCapacity(), 100u);
    EXPECT_EQ(f.text().size(), 101u);

    // A run of equal markup (absent occurrences) takes one entry however long.
    for (int i = 0; i < 100000; ++i) f.fm->PushUncommittedSpecialString(markup(L";"), false);
    EXPECT_EQ(f.fm->getUncommittedCount(), 1);
    // The entry carries a repeat count instead of 100000 copies, yet the flush still writes every
    // occurrence: 100000 on top of the earlier 101.
    EXPECT_EQ(f.fm->getUncommitted(0).repeat, 100000);
    f.fm->FlushUncommittedSpecialStrings();
    EXPECT_EQ(f.text().size(), 100101u);
    EXPECT_EQ(f.fm->getWrittenCount(), 100101);
}

TEST(LumoWriterFormatter, GroupTerminatorDropsAnEmptyGroupsMarkupWithIt)
{
    Formatter f;
    f.start();
    // Pushed at the level the terminator returns to: the group had nothing.
    f.level(1);
    f.fm->PushUncommittedSpecialString(markup(L"["), true);
    f.level(2);
    // Lowers the level from 2 to 1 first. The last held entry is then "[" at that same level,
    // which means nothing came in between, so the indicator is removed and the terminator is not
    // written.
    f.fm->WriteGroupTerminator(markup(L"]"));
    EXPECT_EQ(f.fm->getLevel(), 1);
    f.fm->FlushUncommittedSpecialStrings();
    EXPECT_EQ(f.text(), "");

    // Something deeper came after the indicator: the terminator is written.
    f.fm->PushUncommittedSpecialString(markup(L"["), true);
    f.level(3);
    f.fm->PushUncommittedSpecialString(markup(L"x"), false);
    // The level falls only from 3 to 2, but "x" now follows "[", so the group is not empty. The
    // terminator commits at once: the text is complete without a separate flush. The empty
    // terminator below takes the remaining step to level 1.
    f.fm->WriteGroupTerminator(markup(L"]"));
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
    // An empty tag still flushes the held-back markup but writes neither itself nor its separator,
    // so the "+" does not appear.
    f.fm->WriteTag(VornWstring(), markup(L"+"));
    EXPECT_EQ(f.text(), "'");
    f.fm->WriteTag(W(L"BGM"), markup(L"+"));
    EXPECT_EQ(f.text(), "'BGM+");
    // A hexadecimal separator is its bytes, like any other hexadecimal markup.
    f.fm->WriteTag(W(L"T"), markup(L"<0x1D>", MarkupString::HEX_MNEMONICS));
    EXPECT_EQ(f.text(), "'BGM+T\x1D");
    // Six characters: the apostrophe, "BGM", "+" and "T". The separator byte 0x1D is left out of
    // the count, as hexadecimal markup is elsewhere.
    EXPECT_EQ(f.fm->getWrittenCount(), 6);
}

// --- paths -----------------------------------------------------------------------------------------

TEST(LumoWriterFormatter, PathDepthsAndMemberPathPrefixes)
{
    Formatter f;
    const int32_t group = f.b.complexType(L"G", 5);
    // Ten members, so that the member numbers 7, 8 and 9 used in the paths below exist.
    for (int i = 0; i < 10; ++i) f.b.localMember(group, L"m", f.str, 'F');
    f.start();
    // The depth runs two behind the number of stacked entries and does not go below -1: none or
    // one entry gives -1, two give 0, three give 1.
    EXPECT_EQ(f.fm->getTopPathDepth(), -1);
    f.fm->PushPath(5, -1, 0);  // on an empty stack: no depth
    EXPECT_EQ(f.fm->getTopPathDepth(), -1);
    f.fm->PushPath(7, -1, 1);
    EXPECT_EQ(f.fm->getTopPathDepth(), 0);
    f.fm->PushPath(8, -1, 2);
    EXPECT_EQ(f.fm->getTopPathDepth(), 1);

    MessageTree t;
    MessageTreeNode& r = t.root(L"r");
    // Each pair is the occurrence and then the member, the reverse of PushPath, which takes the
    // member first and the occurrence last. This node shares occurrence 1 of member 7 and
    // occurrence 2 of member 8 with the stack and goes on to member 9.
    MessageTreeNode& inside = r.add(L"in").partialMemberPath({{1, 7}, {2, 8}, {0, 9}});
    MessageTreeNode& otherOccurrence = r.add(L"o").partialMemberPath({{0, 7}, {2, 8}});
    MessageTreeNode& shorter = r.add(L"s").partialMemberPath({{1, 7}});
    (void)inside, (void)otherOccurrence, (void)shorter;
    FITreeIterator it = t.getRootIterator();
    it.moveToFirstChild();
    EXPECT_TRUE(f.fm->DoesItemHaveSameMemberPathPrefix(&it));
    int32_t member = -1, tag = -1, type = -1;
    f.fm->identify(&it, member, tag, type);
    EXPECT_EQ(member, 9);  // the left-out member after the top entry
    it.moveToNextSibling();
    // The members agree, but this node lies in occurrence 0 of member 7 while the writer is in
    // occurrence 1.
    EXPECT_FALSE(f.fm->DoesItemHaveSameMemberPathPrefix(&it));
    it.moveToNextSibling();
    // The path stops at member 7, one step short of the current top entry.
    EXPECT_FALSE(f.fm->DoesItemHaveSameMemberPathPrefix(&it));
    // With member 8 gone the top is occurrence 1 of member 7, exactly where the shorter node's
    // path ends, so the same node now matches.
    f.fm->PopPath();
    EXPECT_TRUE(f.fm->DoesItemHaveSameMemberPathPrefix(&it));

    // A node deeper than the writer has reached has no value for it yet.
    MessageTree deep;
    deep.root(L"d").partialMemberPath({{0, 1}, {0, 2}, {0, 3}, {0, 4}}).value(PWFData(W(L"v")));
    FITreeIterator d = deep.getRootIterator();
    EXPECT_TRUE(f.fm->GetData(&d).isNothing());
    // One more stacked entry is enough for the value to be returned. The stacked members 5, 7 and
    // 9 are not those of the node's path, so it is the depth reached that decides here, not the
    // members.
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
    f.b.memberProperty(data, L"Length Reference", count);
    f.start();
    // No element gives length 0. Otherwise the longest text counts: "yes" for Plain, and "none"
    // for Nullable because a null can occur there.
    EXPECT_EQ(f.fm->GetBooleanLength(-1), 0);
    EXPECT_EQ(f.fm->GetBooleanLength(f.plain), 3);
    EXPECT_EQ(f.fm->GetBooleanLength(f.nullable), 4);
    // The true and false texts differ in length, 3 and 2, so no single length fits them.
    EXPECT_FALSE(f.fm->IsBooleanSameLength());

    // Lengths are recorded by member index but looked up by member id, so the two must not be
    // mixed up.
    const int32_t countId = f.b.memberRow(count).memberId;
    // Before anything is recorded the answer is -1, which a field treats as no fixed length.
    EXPECT_EQ(f.fm->GetLengthFromReference(countId), -1);
    f.fm->SetupLengthReferences(f.b.memberIndex(count), 12);
    // A second length for the same member replaces the first, so the lookup gives 7 and not 12.
    f.fm->SetupLengthReferences(f.b.memberIndex(count), 7);
    EXPECT_EQ(f.fm->GetLengthFromReference(countId), 7);
    // Only a member that another names as its length is kept.
    f.fm->SetupLengthReferences(f.b.memberIndex(other), 3);
    EXPECT_EQ(f.fm->GetLengthFromReference(f.b.memberRow(other).memberId), -1);
    // Index -1, for no member, is accepted and does nothing.
    f.fm->SetupLengthReferences(-1, 3);
}

// Two message sets: the outer one's markup depends on EDIFACT service
// strings, the embedded one has none and other booleans.
struct TwoMessageSets {
    Formatter outer;
    DictBuilder innerBuilder{L"LUMO"};
    std::unique_ptr<CLumoDictionaryInfo> inner;
    int32_t outerType = -1;

    TwoMessageSets()
    {
        // These values are placeholders whose meaning comes from the service string in force. They
        // have to be set before outer.start() below, which loads the dictionary.
        outer.b.messageSetProperty(L"Decimal Point", L"<EDIFACT_DEC_NOTATION>");
        outer.b.messageSetProperty(L"Escape Character", L"<EDIFACT_ESC_CHAR>");
        outer.b.messageSetProperty(L"Reserved Chars", L"<EDIFACT_CS><EDIFACT_DS>");
        outerType = outer.b.complexType(L"T", 5);
        outer.b.typeProperty(outerType, L"Delimiter", L"<EDIFACT_GROUP_TERM>");
        DictBuilder& b = innerBuilder;
        // This dictionary is built without the writer fixture, so the message set's basic
        // properties are given here. No escape character is set, and the embedded test expects an
        // empty one.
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

TEST(LumoWriterFormatter, ServiceStringsChangeTheMarkupInForce)
{
    TwoMessageSets m;
    CLumoWriterFormatter& fm = *m.outer.fm;
    // No service string has been read yet, so the placeholders resolve to defaults: "." for the
    // decimal point, ":" and "+" for the reserved characters and an apostrophe for the group
    // terminator.
    EXPECT_EQ(U8(fm.getParameters().decimalPoint.getValue()), ".");
    EXPECT_EQ(U8(fm.getParameters().reservedCharacters.getValue()), ":+");
    const MarkupString delimiter = m.outer.d->getLumoTypeDefinitions().get(m.outerType).delimiter;
    // Without a placeholder the conversion would return the delimiter unchanged and the checks on
    // it would show nothing.
    ASSERT_TRUE(delimiter.containsSSValue());
    EXPECT_EQ(U8(fm.convertFromMnemonic(delimiter).getValue()), "'");

    // This string repeats the values already in force, so the result is false: nothing changed.
    EXPECT_FALSE(fm.UpdateFromServiceString(INTERPRET_EDIFACT_SERVICE_STRING, W(L":+.? '"), nullptr));
    // Read by position: "|" separates components, "*" data elements, "," is the decimal point, "/"
    // the escape character and, after the space, "~" ends the group. Reserved characters ":+"
    // therefore become "|*".
    EXPECT_TRUE(fm.UpdateFromServiceString(INTERPRET_EDIFACT_SERVICE_STRING, W(L"|*,/ ~"), nullptr));
    EXPECT_EQ(U8(fm.getParameters().decimalPoint.getValue()), ",");
    EXPECT_EQ(U8(fm.getParameters().escapeCharacter.getValue()), "/");
    EXPECT_EQ(U8(fm.getParameters().reservedCharacters.getValue()), "|*");
    // The same delimiter object now converts to a different text, so placeholders are resolved at
    // each conversion and not stored in the markup. A converted result kept across a service
    // string would be out of date.
    EXPECT_EQ(U8(fm.convertFromMnemonic(delimiter).getValue()), "~");
    // Markup without placeholders is itself.
    EXPECT_EQ(U8(fm.convertFromMnemonic(markup(L"=")).getValue()), "=");
}

TEST(LumoWriterFormatter, AnEmbeddedMessageSetIsLeftAsTheOuterOneWas)
{
    TwoMessageSets m;
    CLumoWriterFormatter& fm = *m.outer.fm;
    // The decimal point ";" differs from both the default and the embedded set's ",", so the check
    // after the return can tell a restored value from either.
    fm.UpdateFromServiceString(INTERPRET_EDIFACT_SERVICE_STRING, W(L"|*;/ ~"), nullptr);
    DataCnv* outerConverter = fm.getDataConverter();

    // The dictionary is switched before the parameters are initialised, because these are taken
    // from the dictionary in force.
    fm.SetDict(m.inner.get());
    fm.initializeMsgSetParameters(1208, ENDIAN_LITTLE);
    EXPECT_EQ(U8(fm.getParameters().decimalPoint.getValue()), ",");
    EXPECT_EQ(U8(fm.getParameters().escapeCharacter.getValue()), "");
    EXPECT_EQ(U8(fm.getParameters().booleanTrue), "T");
    // A separate converter, although code page and byte order are the same as the outer set's; the
    // outer one has to be there unchanged when the embedded set ends.
    EXPECT_NE(fm.getDataConverter(), outerConverter);
    // The embedded set's own view: the outer's placeholder indexes are not
    // its own, and reading one is a numbered error, not a read past the end.
    const MarkupString delimiter = m.outer.d->getLumoTypeDefinitions().get(m.outerType).delimiter;
    EXPECT_EQ(failure([&] { fm.convertFromMnemonic(delimiter); }).substr(0, 10), "0xC000157E");

    // Entering the embedded set took two calls, and so does leaving it: this one brings back the
    // parameters, service string values and converter, and SetDict brings back the dictionary.
    fm.popMsgSetParameters();
    fm.SetDict(m.outer.d.get());
    EXPECT_EQ(U8(fm.getParameters().decimalPoint.getValue()), ";");
    EXPECT_EQ(U8(fm.getParameters().escapeCharacter.getValue()), "/");
    EXPECT_EQ(U8(fm.getParameters().reservedCharacters.getValue()), "|*");
    EXPECT_EQ(U8(fm.getParameters().booleanTrue), "yes");
    EXPECT_EQ(fm.getDataConverter(), outerConverter);
    EXPECT_EQ(U8(fm.convertFromMnemonic(delimiter).getValue()), "~");
    // The constructor's own entry is never popped.
    fm.popMsgSetParameters();
    EXPECT_EQ(fm.getDataConverter(), outerConverter);
}

}  // namespace

// --- values ----------------------------------------------------------------------------------------

namespace values {

// Writes one value with the properties and returns the bytes, or the failure.
std::string written(Formatter& f, PWFData value, const CLumoLeafNodeProperties& props, int32_t tag = -1)
{
    // The old formatter is destroyed before its buffer is replaced, so each value starts with an
    // empty buffer and a formatter holding nothing from the value before.
    f.fm.reset();
    f.out = ByteOutputBuffer();
    f.start();
    // WriteData gets a copy, so the caller's properties can be reused for the next value whatever
    // happens to its argument.
    CLumoLeafNodeProperties p = props;
    const std::string error = failure([&] { f.fm->WriteData(value, p, tag, -1); });
    return error == "no failure" ? f.text() : "error " + error;
}

// Builds properties for a field of the given length; initialize() comes first so that settings not
// listed here have their defaults. With padIsChar false, pad is a number instead of a character,
// as packed fields need.
CLumoLeafNodeProperties fixed(int32_t logicalType, int64_t length, EJustification justification = JUST_LEFT,
                              unsigned short pad = ' ', bool padIsChar = true)
{
    CLumoLeafNodeProperties p;
    p.initialize();
    p.logicalType = logicalType;
    p.length = length;
    p.justification = justification;
    p.paddingCharacter = pad;
    p.paddingIsCharacter = padIsChar;
    return p;
}

// Length 0 means that the field has no fixed length, so nothing is padded or refused for its size.
CLumoLeafNodeProperties variable(int32_t logicalType) { return fixed(logicalType, 0, JUST_NONE); }

TEST(LumoWriterFormatter, ConvertersOfEarlierWritesAreKeptForTheNext)
{
    // The writer hands each write's formatter the converters of the writes
    // before: one of the same settings is taken instead of a new one, and
    // every converter goes back when the formatter goes.
    Formatter f;
    // Loaded directly, since this test builds its own formatters and does not go through start().
    f.load();
    CLumoWriterFormatter::ConverterShelf shelf;
    shelf.reserve(CLumoWriterFormatter::kMaxSpareConverters);
    auto formatter = [&](int32_t ccsid, EEndian order) {
        return std::unique_ptr<CLumoWriterFormatter>(
            new CLumoWriterFormatter(&writerOwner(), &f.writer, &f.out, ccsid, order, &shelf));
    };
    std::unique_ptr<CLumoWriterFormatter> fm = formatter(1208, ENDIAN_LITTLE);
    DataCnv* first = fm->getDataConverter();
    fm.reset();
    ASSERT_EQ(shelf.size(), 1u);
    EXPECT_EQ(shelf.front().get(), first);
    fm = formatter(1208, ENDIAN_LITTLE);
    EXPECT_EQ(fm->getDataConverter(), first);
    // A converter in use leaves the shelf, so two formatters cannot be handed the same one.
    EXPECT_TRUE(shelf.empty());
    fm.reset();
    // Other settings: a converter of their own; both are kept then.
    fm = formatter(1200, ENDIAN_BIG);
    EXPECT_NE(fm->getDataConverter(), first);
    EXPECT_EQ(fm->getDataConverter()->getCodePage(), 1200);
    EXPECT_EQ(shelf.size(), 1u);
    fm.reset();
    EXPECT_EQ(shelf.size(), 2u);
    // The shelf holds the latest few.
    for (int32_t ccsid : {1208, 1200, 819, 37, 500, 1047}) formatter(ccsid, ENDIAN_LITTLE).reset();
    EXPECT_EQ(shelf.size(), CLumoWriterFormatter::kMaxSpareConverters);
    // Converters are returned at the back, so the most recent code page is found there once older
    // ones have been let go.
    EXPECT_EQ(shelf.back()->getCodePage(), 1047);
}

}  // namespace values

TEST(LumoWriterFormatterValues, FixedLengthStrings)
{
    using namespace values;
    Formatter f;
    // Without a justification the value is padded on the right, as for left. The inserts of the
    // error are the element, its type, the field length, the value's length and the value.
    struct Case {
        const wchar_t* value;
        int64_t length;
        EJustification justification;
        const char* expected;
    } cases[] = {
        {L"abc", 3, JUST_LEFT, "abc"},
        {L"ab", 3, JUST_LEFT, "ab*"},
        {L"ab", 3, JUST_RIGHT, "*ab"},
        {L"ab", 3, JUST_NONE, "ab*"},
        {L"abcd", 3, JUST_LEFT,
         "error 0x4000153C | A string data item is too long for a fixed length field | Plain | STRING | 3 | 4 | abcd"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(written(f, PWFData(W(c.value)), fixed(LT_STRING, c.length, c.justification, '*'), f.plain),
                  c.expected)
            << U8(W(c.value));
    // A date-time element's text is named as such.
    EXPECT_EQ(written(f, PWFData(W(L"abcd")), fixed(LT_DATETIME, 2), f.plain),
              "error 0x4000153C | A string data item is too long for a fixed length field | Plain | DATETIME | 2 | 4 | "
              "abcd");
    // A length only bounds the value: written unpadded, refused when longer.
    CLumoLeafNodeProperties bound = fixed(LT_STRING, 3, JUST_NONE);
    bound.lengthIsMaximum = true;
    EXPECT_EQ(written(f, PWFData(W(L"ab")), bound), "ab");
    EXPECT_EQ(written(f, PWFData(W(L"abcd")), bound, f.plain),
              "error 0x4000153C | A string data item is too long for a fixed length field | Plain | STRING | 3 | 4 | abcd");
}

TEST(LumoWriterFormatterValues, BooleansNullsAndDefaults)
{
    using namespace values;
    Formatter f;
    // Booleans are padded with spaces whatever the padding character.
    EXPECT_EQ(written(f, PWFData(true), fixed(LT_BOOLEAN, 5, JUST_LEFT, '*')), "yes  ");
    EXPECT_EQ(written(f, PWFData(false), variable(LT_BOOLEAN)), "no");
    // A PWFData made from only a type is a null of that type, so this writes the null text and not
    // a false.
    EXPECT_EQ(written(f, PWFData(LT_BOOLEAN), variable(LT_BOOLEAN)), "none");

    CLumoLeafNodeProperties padding = fixed(LT_STRING, 4);
    // The three settings of encodingNull tried here: 0 fills the field with padding, 1 converts
    // the null value as if it were data of the field's type, and 2 writes it as literal text,
    // padded to the field's length.
    padding.encodingNull = 0;
    EXPECT_EQ(written(f, PWFData(LT_STRING), padding), "    ");
    CLumoLeafNodeProperties literal = fixed(LT_INTEGER, 6);
    literal.encodingNull = 2;
    literal.encodingNullValue = W(L"NULL");
    EXPECT_EQ(written(f, PWFData(LT_INTEGER), literal), "NULL  ");
    CLumoLeafNodeProperties logical = fixed(LT_INTEGER, 3, JUST_RIGHT, '0');
    logical.encodingNull = 1;
    logical.encodingNullValue = W(L"-1");
    logical.negativeSign = DataCnv::US_MINUS;
    logical.signOrientation = SIGN_LEADING;
    // "-1" goes through the integer conversion: the leading sign stays in front and the padding
    // zero goes between it and the digit. Padding the text as it stands would give "0-1".
    EXPECT_EQ(written(f, PWFData(LT_INTEGER), logical), "-01");
    // A null without encoding-null settings is the empty text.
    EXPECT_EQ(written(f, PWFData(LT_INTEGER), variable(LT_INTEGER)), "");

    // The last written() produced no text, so the buffer is empty and a new formatter is all that
    // is needed.
    f.start();
    CLumoLeafNodeProperties absent = fixed(LT_STRING, 4);
    EXPECT_EQ(failure([&] { f.fm->WriteDefaultData(absent, f.plain, -1); }),
              "0xC000154C | Mandatory element has no value or default value assigned | Plain");
    absent.defaultValue = PWFData(W(L"dd"));
    // The default goes through the same formatting as a real value, so "dd" is padded to four
    // characters.
    f.fm->WriteDefaultData(absent, f.plain, -1);
    EXPECT_EQ(f.text(), "dd  ");
}

TEST(LumoWriterFormatterValues, NumbersAndEscapes)
{
    using namespace values;
    Formatter f;
    // Set before the first written(), which loads the dictionary; later changes would have no
    // effect. The escape character is deliberately not among the reserved ones.
    f.b.messageSetProperty(L"Escape Character", L"?");
    f.b.messageSetProperty(L"Reserved Chars", L"+:'");
    f.b.messageSetProperty(L"Decimal Point", L",");
    CLumoLeafNodeProperties integer = variable(LT_INTEGER);
    integer.negativeSign = DataCnv::US_MINUS;
    integer.signOrientation = SIGN_LEADING;
    EXPECT_EQ(written(f, PWFData(-1234LL), integer), "-1234");
    CLumoLeafNodeProperties number = variable(LT_DECIMAL);
    // Precision -1 keeps the digits the value has. With 1, 12.25 is rounded to 12,3, and a float
    // with precision 2 is filled up to 2,50.
    number.precision = -1;
    number.negativeSign = DataCnv::US_MINUS;
    number.signOrientation = SIGN_LEADING;
    EXPECT_EQ(written(f, PWFData(W(L"-12.25"), LT_DECIMAL), number), "-12,25");
    number.precision = 1;
    EXPECT_EQ(written(f, PWFData(W(L"12.25"), LT_DECIMAL), number), "12,3");
    number.precision = 0;
    // The point is implied and not written: 12.25 is moved by two places and comes out as 1225.
    number.virtualDecimalPoint = 2;
    EXPECT_EQ(written(f, PWFData(W(L"12.25"), LT_DECIMAL), number), "1225");
    CLumoLeafNodeProperties real = variable(LT_FLOAT);
    real.precision = 2;
    EXPECT_EQ(written(f, PWFData(2.5), real), "2,50");
    // A long decimal is not cut to any fixed room.
    number.virtualDecimalPoint = 0;
    number.precision = -1;
    const wchar_t* longDecimal = L"123456789012345678901234567890123456789012345678901234567890.5";
    EXPECT_EQ(written(f, PWFData(W(longDecimal), LT_DECIMAL), number),
              "123456789012345678901234567890123456789012345678901234567890,5");

    // Variable-length text is escaped; the escape character itself only
    // when it is reserved. Fixed-length text never is.
    EXPECT_EQ(written(f, PWFData(W(L"a+b:c?'")), variable(LT_STRING)), "a?+b?:c?" "?'");
    EXPECT_EQ(written(f, PWFData(W(L"a+b")), fixed(LT_STRING, 4)), "a+b ");
    CLumoLeafNodeProperties escapedNumber = integer;
    // A sign is a pointer to zero-ended 16-bit text. The array is static, so it stays valid for
    // every use of the properties.
    static const unsigned short plus[2] = {'+', 0};
    escapedNumber.negativeSign = plus;
    // The sign is escaped too: here it is "+", which is reserved.
    EXPECT_EQ(written(f, PWFData(-5LL), escapedNumber), "?+5");
}

TEST(LumoWriterFormatterValues, BinaryDataMustFillItsField)
{
    using namespace values;
    Formatter f;
    // The length is given explicitly because the data contains a zero byte, where a plain literal
    // would end.
    const std::string bytes("\x01\xAB\x00\x7F", 4);
    PWFData value(reinterpret_cast<const unsigned char*>(bytes.data()), 4, LT_BINARY, OWN_COPY);
    EXPECT_EQ(written(f, value, fixed(LT_BINARY, 4)), bytes);
    EXPECT_EQ(written(f, value, variable(LT_BINARY)), bytes);
    // Four bytes in a field of five are an error: binary data is not padded as strings are. The
    // value is shown in the message as hexadecimal digits.
    EXPECT_EQ(written(f, value, fixed(LT_BINARY, 5), f.plain),
              "error 0x4000153C | A binary data item is too long or too short for a fixed length field | Plain | "
              "BINARY | 5 | 4 | 01AB007F");
    std::string many(300, '\x11');
    PWFData large(reinterpret_cast<const unsigned char*>(many.data()), 300, LT_BINARY, OWN_COPY);
    const std::string error = written(f, large, fixed(LT_BINARY, 2));
    EXPECT_EQ(error.substr(error.size() - 7), "1111...");
    // 300 bytes would be 600 digits, so the message stops after 512 and adds three dots. The 8
    // subtracted is the length of "| 300 | ", which leaves only the value's part.
    EXPECT_EQ(error.size() - error.find("| 300 | ") - 8, 512u + 3u);
}

TEST(LumoWriterFormatterValues, LengthsFromTheDataCannotDecideAllocations)
{
    using namespace values;
    Formatter f;
    // The limit itself is 16777216, so this is the first length refused. It is refused before any
    // padding, although the value has just one character.
    EXPECT_EQ(written(f, PWFData(W(L"x")), fixed(LT_STRING, CLumoWriterFormatter::MAX_FIELD_LENGTH + 1), f.plain),
              "error 0xC0001546 | Invalid Length associated with element | Plain | 16777217");
    EXPECT_EQ(written(f, PWFData(7LL), fixed(LT_INTEGER, int64_t{1} << 40)),
              "error 0xC0001546 | Invalid Length associated with element |  | 1099511627776");
    // A negative length (a reference that was never written) fixes nothing.
    EXPECT_EQ(written(f, PWFData(W(L"xy")), fixed(LT_STRING, -1)), "xy");
    f.fm.reset();
    f.out = ByteOutputBuffer();
    // A new formatter and buffer, because the written count checked at the end has to start from
    // zero.
    f.start();
    EXPECT_EQ(failure([&] { f.fm->PadBufferWithSpace(CLumoWriterFormatter::MAX_FIELD_LENGTH + 1); }).substr(0, 10),
              "0xC0001546");
    f.fm->PadBufferWithSpace(3);
    f.fm->PadBufferWithSpace(0);
    EXPECT_EQ(f.text(), "   ");
    EXPECT_EQ(f.fm->getWrittenCount(), 3);
}

TEST(LumoWriterFormatterValues, EncodedLengthsAreFilledInAfterTheContent)
{
    Formatter f;
    f.start();
    f.fm->WriteTag(W(L"TAG"), markup(L""));
    // Writes three zeros as a placeholder and returns where they start: position 3, right after
    // "TAG".
    const long position = f.fm->WriteEncodedLength(3);
    EXPECT_EQ(position, 3);
    // Taken after the placeholder, so the length covers only what follows it.
    const long after = static_cast<long>(f.fm->getWrittenCount());
    CLumoLeafNodeProperties p = values::variable(LT_STRING);
    PWFData content(W(L"twelve chars"));
    f.fm->WriteData(content, p, -1, -1);
    // The length is what was written since "after", 12 characters, plus the 1 passed here: 13,
    // filled in as "013". The digits replace the placeholder, so the count stays at 3 + 3 + 12 =
    // 18.
    f.fm->PopulateEncodedLengthData(3, 1, position, after);
    EXPECT_EQ(f.text(), "TAG013twelve chars");
    EXPECT_EQ(f.fm->getWrittenCount(), 18);

    // A length that needs more digits than its field is refused, and the
    // placeholder stays as it was.
    const long second = f.fm->WriteEncodedLength(1);
    const long count = static_cast<long>(f.fm->getWrittenCount());
    f.fm->WriteData(content, p, -1, -1);
    // Nothing is added this time, but 12 needs two digits and the field has one.
    EXPECT_EQ(failure([&] { f.fm->PopulateEncodedLengthData(1, 0, second, count); }),
              "0x4000153C | A string data item is too long for a fixed length field |  | INTEGER | 1 | 2 | 12");
    EXPECT_EQ(f.text(), "TAG013twelve chars0twelve chars");
    EXPECT_EQ(failure([&] { f.fm->WriteEncodedLength(0); }),
              "0xC0001546 | Invalid Length associated with element |  | 0");
}

TEST(LumoWriterFormatterValues, TLOGPackedStrings)
{
    using namespace values;
    Formatter f(5);
    CLumoLeafNodeProperties packed = variable(LT_STRING);
    // Together with messaging standard 5 this selects packed writing, where two hexadecimal digits
    // share a byte: "12AB" becomes 0x12 0xAB. An odd number of digits is refused here, as are
    // lower-case letters.
    packed.physicalType = 1;
    EXPECT_EQ(written(f, PWFData(W(L"12AB")), packed), "\x12\xAB");
    EXPECT_EQ(written(f, PWFData(W(L"123")), packed, f.plain),
              "error 0x4000153C | A pack string data item,which does not have a Lumo Length associated with it, has an "
              "odd number of characters | Plain | STRING | 0 | 3 | 123");
    EXPECT_EQ(written(f, PWFData(W(L"12ab")), packed, f.plain),
              "error 0x40001547 | An invalid character has been specified within a pack string - pack character needs "
              "to be in the range [0-9A-F] | Plain");
    // The length is in bytes and the padding is a digit value, not a character. Two bytes of data,
    // right-justified in three, get a zero byte in front; the expected string needs its length
    // because it starts with that zero.
    CLumoLeafNodeProperties fixedPacked = fixed(LT_STRING, 3, JUST_RIGHT, 0, false);
    fixedPacked.physicalType = 1;
    EXPECT_EQ(written(f, PWFData(W(L"12AB")), fixedPacked), std::string("\x00\x12\xAB", 3));
    // 15 is the digit F, so each padding byte is 0xFF. The largest digit is 15, which is why 16 is
    // refused below.
    fixedPacked.paddingCharacter = 15;
    fixedPacked.justification = JUST_LEFT;
    EXPECT_EQ(written(f, PWFData(W(L"12")), fixedPacked), "\x12\xFF\xFF");
    fixedPacked.paddingCharacter = 16;
    EXPECT_EQ(written(f, PWFData(W(L"12")), fixedPacked, f.plain),
              "error 0x40001547 | An invalid padding character has been specified for a pack element - padding "
              "character needs to be in the range 0x0 to 0x9 or 0xA to 0xF | Plain");
    fixedPacked.paddingCharacter = 0;
    // Seven digits need four bytes and the field has three. The message mixes the units: 3 is
    // bytes, 7 is characters.
    EXPECT_EQ(written(f, PWFData(W(L"1234567")), fixedPacked, f.plain),
              "error 0x4000153C | A string data item is too long for a fixed length field | Plain | Packed String "
              "(length is in bytes)  | 3 | 7 | 1234567");
    CLumoLeafNodeProperties decimal = variable(LT_DECIMAL);
    decimal.physicalType = 1;
    // Unlike a string, a decimal may have an odd number of digits: it gets a leading zero, so
    // 12345 becomes 01 23 45. Those three bytes do not fit the two-byte field below.
    EXPECT_EQ(written(f, PWFData(W(L"12345"), LT_DECIMAL), decimal), "\x01\x23\x45");
    CLumoLeafNodeProperties fixedDecimal = fixed(LT_DECIMAL, 2);
    fixedDecimal.physicalType = 1;
    EXPECT_EQ(written(f, PWFData(W(L"12345"), LT_DECIMAL), fixedDecimal, f.plain),
              "error 0x4000153C | A string data item is too long for a fixed length field | Plain | Packed Decimal "
              "(Lengths below specified in bytes) | 2 | 5 | 12345");
    // Outside messaging standard 5 the same properties write text.
    Formatter g;
    EXPECT_EQ(written(g, PWFData(W(L"12AB")), packed), "12AB");
}

TEST(LumoWriterFormatterValues, CompoundLengthsOfFixedLengthStructures)
{
    Formatter f;
    // The second argument decides how member lengths combine: type 2 takes the longest member,
    // type 5 adds them up. With fields of 5 and 8 that gives 8 for the choice and 13 for the
    // sequence.
    const int32_t choice = f.b.complexType(L"Choice", 2);
    const int32_t sequence = f.b.complexType(L"Sequence", 5);
    const int32_t outer = f.b.complexType(L"Outer", 5);
    const int32_t unbounded = f.b.complexType(L"Unbounded", 5);
    const int32_t referenced = f.b.complexType(L"Referenced", 5);
    const int32_t loop = f.b.complexType(L"Loop", 5);
    const int32_t wide = f.b.complexType(L"Wide", 5);
    const int32_t wider = f.b.complexType(L"Wider", 5);
    const int32_t boolean = f.b.simpleType(L"boolean", LT_BOOLEAN);
    auto field = [&](int32_t type, int32_t length, int32_t maxOccurs = 1) {
        const int32_t m = f.b.localMember(type, L"f", f.str, 'F', 1, maxOccurs);
        f.b.memberProperty(m, L"Length", length);
        return m;
    };
    field(choice, 5);
    field(choice, 8);
    field(sequence, 5);
    field(sequence, 8);
    // 2 x (group indicator 1 + 13 + terminator 2) + a boolean of "none".
    f.b.typeProperty(sequence, L"Group Indicator", L"[");
    f.b.typeProperty(sequence, L"Group Terminator", L"]]");
    f.b.localMember(outer, L"s", sequence, 'S', 1, 2);
    // Turns the Nullable element into a boolean, so its length comes from the boolean texts; with
    // the null allowed the longest is "none", 4.
    f.b.tag(f.nullable).typeId = f.b.typeId(boolean);
    f.b.tag(f.nullable).typePropertiesIndex = boolean;
    f.b.member(outer, f.nullable, 1, 1);
    // A maximum of -1 means no upper bound, so the type has no fixed length.
    field(unbounded, 3, -1);
    const int32_t count = field(referenced, 2);
    f.b.memberProperty(field(referenced, 4), L"Length Reference", count);
    // The type has itself as a member, so measuring it must notice the loop instead of recursing
    // without end.
    f.b.localMember(loop, L"self", loop, 'S');
    for (int i = 0; i < 40; ++i) f.b.localMember(wide, L"w", sequence, 'S', 1, 1000);
    for (int i = 0; i < 40; ++i) f.b.localMember(wider, L"w", wide, 'S', 1, 1000000);
    f.start();
    EXPECT_EQ(f.fm->GetCompoundLength(choice), 8);
    EXPECT_EQ(f.fm->GetCompoundLength(sequence), 13);
    // A type's own indicator and terminator are not part of its length (13 above) but are added
    // for each occurrence inside another type: 2 x 16 + 4 = 36.
    EXPECT_EQ(f.fm->GetCompoundLength(outer), 2 * (1 + 13 + 2) + 4);
    EXPECT_EQ(failure([&] { f.fm->GetCompoundLength(unbounded); }),
              "0xC0001552 | Repeat to Identifiable point found in a fixed length choice, where it is not supported. | ");
    EXPECT_EQ(failure([&] { f.fm->GetCompoundLength(referenced); }),
              "0xC0001548 | Lumo Length Reference not allowed within fixed length choices | ");
    // A type that contains itself has no length that can be known.
    EXPECT_EQ(f.fm->GetCompoundLength(loop), -1);
    // Lengths saturate instead of overflowing; each type is measured once.
    EXPECT_EQ(f.fm->GetCompoundLength(wide), 40 * 1000 * 16);
    // The real total would be 40 x 1000000 x 640000. It stops one above the field limit, so the
    // result is still recognised as too long.
    EXPECT_EQ(f.fm->GetCompoundLength(wider), CLumoWriterFormatter::MAX_FIELD_LENGTH + 1);
}
