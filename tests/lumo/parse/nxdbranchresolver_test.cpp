#include "nxdbranchresolver.h"

#include "dictbuilder.h"
#include "lumodictionaryinfo.h"
#include "nxdmodelinterface.h"
#include "nxdmodeliterator.h"
#include "nxdmodeliteratorpath.h"
#include "recordcapture.h"
#include "rgxregularexpression.h"
#include "scanfixture.h"
#include "vornmessages.h"
#include "wtext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <tuple>
#include <string>
#include <vector>

namespace {

std::unique_ptr<CLumoDictionaryInfo> load(const DictBuilder& b)
{
    std::unique_ptr<CLumoDictionaryInfo> d(new CLumoDictionaryInfo);
    b.loadInto(*d);
    return d;
}

// A message set of the given messaging standard, in UTF-8.
DictBuilder messageSet(int64_t standard)
{
    DictBuilder b(L"TDS1");
    b.messageSet(L"SET1");
    b.messageSetProperty(L"Messaging Standard", standard);
    b.messageSetProperty(L"Default CCSID", 1208);
    return b;
}

void taggedDelimited(DictBuilder& b, int32_t type, const wchar_t* separator = L":")
{
    b.typeProperty(type, L"Data Element Separation", int64_t{0});
    b.typeProperty(type, L"Tag Data Separator", separator);
}

int32_t member(DictBuilder& b, int32_t type, int32_t element, const wchar_t* tag, int32_t min, int32_t max)
{
    const int32_t m = b.member(type, element, min, max);
    if (tag) b.memberProperty(m, L"Tag", tag);
    return m;
}

// An EDIFACT-like message set, every structure Tagged Delimited with the
// tag-data separator ":" (Body's may be another); members are tagged on their
// member rows:
//
//   Msg (Body, sequence)
//     A  "A" 1..1,  B "B" 0..3,  G "G" 0..n of Grp,  H untagged of HT,
//     CH untagged of Ch,  K untagged of KT (group indicator "["),  Z "Z"
//   Grp (sequence): C "C" 1..1, E "E", HH untagged of HT
//   HT (sequence): X "X" 1..1, Y "Y"        Ch (choice): P "P", Q "Q"
//   KT: V "V"
//   Msg2 (Body2, all members tagged): T "T" of OT (no members), Z "Z",
//     G2 "G2" of Grp2 (S2 "S2" of HT), S3 "S3" of HT
//   Emb (M "M"), EmbGI (group indicator "{"), EmbFix (Fixed Length), and Loop,
//   whose type holds an untagged member of its own type.
// Element Y is the one global element with a tag ("Y").
struct Model {
    explicit Model(int64_t standard = 0, int32_t content = 1, const wchar_t* bodySeparator = L":")
    {
        DictBuilder b = messageSet(standard);
        const int32_t str = b.simpleType(L"string", LT_STRING);
        const int32_t body = b.complexType(L"Body", 5, content);
        const int32_t grp = b.complexType(L"Grp", 5, content);
        const int32_t ht = b.complexType(L"HT", 5, content);
        const int32_t ch = b.complexType(L"Ch", 2, content);
        const int32_t kt = b.complexType(L"KT", 5, content);
        const int32_t body2 = b.complexType(L"Body2", 5, content);
        const int32_t ot = b.complexType(L"OT", 5, content);
        const int32_t grp2 = b.complexType(L"Grp2", 5, content);
        const int32_t embT = b.complexType(L"EmbT", 5, content);
        const int32_t embGIT = b.complexType(L"EmbGIT", 5, content);
        const int32_t fixT = b.complexType(L"FixT", 5, content);
        const int32_t rt = b.complexType(L"RT", 5, content);
        taggedDelimited(b, body, bodySeparator);
        for (int32_t t : {grp, ht, ch, kt, body2, ot, grp2, embT, embGIT, rt}) taggedDelimited(b, t);
        b.typeProperty(fixT, L"Data Element Separation", 4);
        b.typeProperty(kt, L"Group Indicator", L"[");
        b.typeProperty(embGIT, L"Group Indicator", L"{");

        const int32_t a = b.element(L"A", str), bb = b.element(L"B", str), c = b.element(L"C", str);
        const int32_t e = b.element(L"E", str), x = b.element(L"X", str), y = b.element(L"Y", str);
        const int32_t p = b.element(L"P", str), q = b.element(L"Q", str), v = b.element(L"V", str);
        const int32_t z = b.element(L"Z", str), m = b.element(L"M", str), f = b.element(L"F", str);
        const int32_t g = b.element(L"G", grp), h = b.element(L"H", ht), chE = b.element(L"CH", ch);
        const int32_t k = b.element(L"K", kt), hh = b.element(L"HH", ht), t = b.element(L"T", ot);
        const int32_t g2 = b.element(L"G2", grp2), s2 = b.element(L"S2", ht), s3 = b.element(L"S3", ht);
        const int32_t r = b.element(L"R", rt);
        b.tagProperty(y, L"Tag", L"Y");
        msg = b.message(L"Msg", body);
        msg2 = b.message(L"Msg2", body2);
        emb = b.message(L"Emb", embT);
        embGI = b.message(L"EmbGI", embGIT);
        embFix = b.message(L"EmbFix", fixT);
        loop = b.message(L"Loop", rt);

        member(b, body, a, L"A", 1, 1);
        member(b, body, bb, L"B", 0, 3);
        member(b, body, g, L"G", 0, -1);
        member(b, body, h, nullptr, 0, 1);
        member(b, body, chE, nullptr, 0, 1);
        member(b, body, k, nullptr, 0, 1);
        member(b, body, z, L"Z", 0, 1);
        member(b, grp, c, L"C", 1, 1);
        member(b, grp, e, L"E", 0, 1);
        member(b, grp, hh, nullptr, 0, 1);
        member(b, ht, x, L"X", 1, 1);
        member(b, ht, y, L"Y", 0, 1);
        member(b, ch, p, L"P", 0, 1);
        member(b, ch, q, L"Q", 0, 1);
        member(b, kt, v, L"V", 0, 1);
        member(b, body2, t, L"T", 0, 1);
        member(b, body2, z, L"Z", 0, 1);
        member(b, body2, g2, L"G2", 0, 1);
        member(b, body2, s3, L"S3", 0, 1);
        member(b, grp2, s2, L"S2", 0, 1);
        member(b, embT, m, L"M", 1, 1);
        member(b, embGIT, m, L"M", 1, 1);
        member(b, fixT, f, nullptr, 1, 1);
        member(b, rt, r, nullptr, 0, 1);
        d = load(b);
    }

    std::unique_ptr<CLumoDictionaryInfo> d;
    int32_t msg, msg2, emb, embGI, embFix, loop;
};

// One message's parse-time objects wired as the parser wires them, over the
// given text: reader, matcher and scanner, identity pool, model interface,
// live iterator on the message, and the resolver.
struct Harness {
    Harness(const CLumoDictionaryInfo& d, int32_t message, const wchar_t* text, int32_t ccsid = 1208)
        : scan(ccsid, text)
    {
        NXDItemIdentity* root = pool.getInstance(&d, message, -1, -1, -1);
        model.updateIdFromDictionary(*root);
        model.SetupSSMarkupStringMap(*root);
        live.reset(new NXDModelIterator(nullptr, &pool, &model, root));
        resolver.reset(new NXDBranchResolver(nullptr, &scan.scanner, model, *live, scan.matcher));
    }

    // The live position: its path and the top's repeat index ("/Msg/B#1").
    std::string at() const
    {
        return U8(live->getTraceFullPath()) + "#" + std::to_string(live->getCurrentPosition()->getRepeatIndex());
    }
    int32_t offset() const { return scan.reader.iOffset; }
    // Reads a value up to the next markup, as a delimited kind does, and
    // returns that markup.
    MarkupIdentifier value()
    {
        markup m;
        scan.scanner.extractDelimitedData(m);
        return m;
    }
    // Every identity out of the pool is on the live iterator (the cached
    // path holds none), and none was given back twice.
    void expectBalanced() const
    {
        EXPECT_EQ(pool.getOutstandingCount(), static_cast<size_t>(live->getDepth()));
        EXPECT_EQ(pool.getRefusedReleaseCount(), 0u);
    }
    // Pushes a message position (an embedded message) on the live iterator.
    void pushMessage(int32_t message)
    {
        NXDItemIdentity* id = pool.getInstance(live->getCurrentPosition()->getDictionary(), message, -1, -1, -1);
        model.updateIdFromDictionary(*id);
        live->moveToChild(id);
    }

    Scan scan;
    NXDItemIdentityFactory pool;
    NXDModelInterface model{nullptr};
    std::unique_ptr<NXDModelIterator> live;
    std::unique_ptr<NXDBranchResolver> resolver;
};

const MarkupIdentifier kNoMarkup;

}  // namespace

// --- tags ---------------------------------------------------------------------------------

TEST(NXDBranchResolverTest, TagsRepeatsAndOpenContentInOrder)
{
    Model m;
    Harness h(*m.d, m.msg, L"A:1;B:2;B:3;Z:9;W:5");
    h.scan.add(0, textMarkup(L";"), DELIMITER);
    ASSERT_TRUE(h.resolver->moveToChild());
    EXPECT_EQ("/Msg/A#0", h.at());
    EXPECT_EQ(2, h.offset());  // the tag and its separator are consumed

    const std::vector<std::pair<std::string, int32_t>> steps = {
        {"/Msg/B#0", 6}, {"/Msg/B#1", 10}, {"/Msg/Z#0", 14}, {"/Msg/Z/OPEN_ELEMENT#0", 18}};
    for (const auto& step : steps) {
        MarkupIdentifier markup = h.value();
        EXPECT_EQ(DELIMITER, markup.meaning);
        ASSERT_TRUE(h.resolver->moveToSibling(markup, false)) << step.first;
        EXPECT_EQ(step.first, h.at());
        EXPECT_EQ(step.second, h.offset());
        EXPECT_FALSE(h.resolver->hasCachedPath());
    }
    // An undefined tag is open content (second search), a child of the
    // member just read; its tag is kept for the open element.
    EXPECT_EQ("W", U8(h.resolver->readTagForOpenElement()));
    h.expectBalanced();
}

TEST(NXDBranchResolverTest, AFailedSearchChangesNothingAndGivesEveryCopyBack)
{
    Model m;
    Harness h(*m.d, m.msg, L"A:1;9");
    h.scan.add(0, textMarkup(L";"), DELIMITER);
    ASSERT_TRUE(h.resolver->moveToChild());
    MarkupIdentifier markup = h.value();
    EXPECT_FALSE(h.resolver->moveToSibling(markup, false));
    EXPECT_EQ("/Msg/A#0", h.at());
    EXPECT_EQ(4, h.offset());
    EXPECT_FALSE(h.resolver->hasCachedPath());
    EXPECT_EQ(NO_MEANING, markup.meaning);  // the meanings of the markup ran out
    h.expectBalanced();
    // Searching again takes its copies from the pool instead of growing it.
    const size_t created = h.pool.getCreatedCount();
    MarkupIdentifier again(0, DELIMITER);
    EXPECT_FALSE(h.resolver->moveToSibling(again, false));
    EXPECT_EQ(created, h.pool.getCreatedCount());
    h.expectBalanced();
}

TEST(NXDBranchResolverTest, MaximumOccurrencesAreIgnoredOnlyInTheOpenContentSearch)
{
    Model m;
    Harness h(*m.d, m.msg, L"B:1;B:2;B:3;B:4");
    h.scan.add(0, textMarkup(L";"), DELIMITER);
    // A mandatory first member that is absent does not stop the message's own
    // content: the message counts as started.
    ASSERT_TRUE(h.resolver->moveToChild());
    EXPECT_EQ("/Msg/B#0", h.at());
    for (const char* expected : {"/Msg/B#1", "/Msg/B#2"}) {
        MarkupIdentifier markup = h.value();
        ASSERT_TRUE(h.resolver->moveToSibling(markup, false));
        EXPECT_EQ(expected, h.at());
    }
    MarkupIdentifier markup = h.value();
    RecordCapture records(4);
    ASSERT_TRUE(h.resolver->moveToSibling(markup, false));
    EXPECT_EQ("/Msg/B#3", h.at());
    EXPECT_EQ(14, h.offset());
    const std::vector<std::string> lines = records.lines();
    const auto has = [&](const std::string& text) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    EXPECT_EQ(1, has("No sibling found - repeating the search, this time allowing open or open-defined content"));
    EXPECT_EQ(1, has("Ignoring maxOccurs because Open/Open defined content is allowed"));
    h.expectBalanced();
}

TEST(NXDBranchResolverTest, SiblingsOnlyForbidsARepeatOfTheCurrentMember)
{
    Model m(1, 1);
    for (bool siblingsOnly : {false, true}) {
        Harness h(*m.d, m.msg, L"B:1;B:2");
        h.scan.add(0, textMarkup(L";"), DELIMITER);
        ASSERT_TRUE(h.resolver->moveToChild());
        MarkupIdentifier markup = h.value();
        EXPECT_EQ(!siblingsOnly, h.resolver->moveToSibling(markup, siblingsOnly));
        EXPECT_EQ(siblingsOnly ? "/Msg/B#0" : "/Msg/B#1", h.at());
    }
}

TEST(NXDBranchResolverTest, SwiftTakesNoOpenContentInAClosedStructure)
{
    struct Case {
        int64_t standard;
        int32_t content;
        bool open;
    };
    for (const Case& c : {Case{1, 1, false}, Case{1, 3, true}, Case{0, 1, true}}) {
        SCOPED_TRACE(std::to_string(c.standard) + "/" + std::to_string(c.content));
        Model m(c.standard, c.content);
        Harness h(*m.d, m.msg2, L"Z:1;W:2");
        h.scan.add(0, textMarkup(L";"), DELIMITER);
        ASSERT_TRUE(h.resolver->moveToChild());
        MarkupIdentifier markup = h.value();
        EXPECT_EQ(c.open, h.resolver->moveToSibling(markup, false));
        EXPECT_EQ(c.open ? "/Msg2/Z/OPEN_ELEMENT#0" : "/Msg2/Z#0", h.at());
        EXPECT_EQ(c.open ? 6 : 4, h.offset());
    }
}

// A tag that names a global element is open-defined content.
TEST(NXDBranchResolverTest, AGlobalElementsTagIsOpenDefinedContent)
{
    Model m;
    Harness h(*m.d, m.msg2, L"Z:1;Y:2");
    h.scan.add(0, textMarkup(L";"), DELIMITER);
    ASSERT_TRUE(h.resolver->moveToChild());
    MarkupIdentifier markup = h.value();
    // Y is a member of S3's type too, but S3 is tagged and absent.
    ASSERT_TRUE(h.resolver->moveToSibling(markup, false));
    EXPECT_EQ("/Msg2/Z/OPENDEFINED_Y#0", h.at());
    EXPECT_EQ(NXD_OPEN_DEFINED_ELEMENT, h.live->getCurrentPosition()->getMemberIndex());
    EXPECT_EQ("Y", U8(h.resolver->readTagForOpenElement()));
}

// --- structures ---------------------------------------------------------------------------

TEST(NXDBranchResolverTest, ContentFoundInAnUntaggedGroupIsReplayedWithoutTestingAgain)
{
    Model m;
    Harness h(*m.d, m.msg, L"A:1;X:5");
    h.scan.add(0, textMarkup(L";"), DELIMITER);
    ASSERT_TRUE(h.resolver->moveToChild());
    MarkupIdentifier markup = h.value();
    ASSERT_TRUE(h.resolver->moveToSibling(markup, false));
    EXPECT_EQ("/Msg/H#0", h.at());
    EXPECT_EQ(6, h.offset());  // X's tag was read to decide
    EXPECT_TRUE(h.resolver->hasCachedPath());
    EXPECT_EQ(h.pool.getOutstandingCount(), 3u);  // X waits in the path

    h.scan.reader.iOffset = 6;
    ASSERT_TRUE(h.resolver->moveToChild());
    EXPECT_EQ("/Msg/H/X#0", h.at());
    EXPECT_EQ(6, h.offset());
    EXPECT_FALSE(h.resolver->hasCachedPath());
    h.expectBalanced();
}

TEST(NXDBranchResolverTest, AChoiceMemberEndsTheChoiceAndTheSearchGoesOnAbove)
{
    Model m;
    Harness h(*m.d, m.msg, L"P:1;Z:2");
    h.scan.add(0, textMarkup(L";"), DELIMITER);
    ASSERT_TRUE(h.resolver->moveToChild());
    EXPECT_EQ("/Msg/CH#0", h.at());
    ASSERT_TRUE(h.resolver->moveToChild());
    EXPECT_EQ("/Msg/CH/P#0", h.at());
    EXPECT_EQ(2, h.offset());

    // The choice's delimiter is the same text as the message's.
    h.scan.add(1, textMarkup(L";"), DELIMITER);
    MarkupIdentifier markup = h.value();
    EXPECT_EQ(1, markup.level);
    EXPECT_FALSE(h.resolver->moveToSibling(markup, false));  // the choice has ended
    EXPECT_EQ(0, markup.level);                              // taken as the message's delimiter
    EXPECT_EQ("/Msg/CH/P#0", h.at());
    EXPECT_TRUE(h.resolver->hasCachedPath());

    // The caller closes the choice and its parent asks again.
    h.scan.matcher.removeTerminatingMarkupToLevel(1);
    h.live->moveToParent();
    ASSERT_TRUE(h.resolver->moveToSibling(markup, false));
    EXPECT_EQ("/Msg/Z#0", h.at());
    EXPECT_EQ(6, h.offset());
    h.expectBalanced();
}

TEST(NXDBranchResolverTest, AnUpwardSearchEndsOneLevelPerRequest)
{
    Model m;
    Harness h(*m.d, m.msg, L"G:C:1,X:2;Z:3");
    h.scan.add(0, textMarkup(L";"), DELIMITER);
    ASSERT_TRUE(h.resolver->moveToChild());
    EXPECT_EQ("/Msg/G#0", h.at());
    h.scan.add(1, textMarkup(L","), DELIMITER);
    ASSERT_TRUE(h.resolver->moveToChild());
    EXPECT_EQ("/Msg/G/C#0", h.at());
    MarkupIdentifier markup = h.value();
    ASSERT_TRUE(h.resolver->moveToSibling(markup, false));
    EXPECT_EQ("/Msg/G/HH#0", h.at());
    ASSERT_TRUE(h.resolver->moveToChild());
    EXPECT_EQ("/Msg/G/HH/X#0", h.at());

    markup = h.value();
    EXPECT_EQ(0, markup.level);
    // The markup belongs to the message: HH's and G's levels end in turn.
    EXPECT_FALSE(h.resolver->moveToSibling(markup, false));
    EXPECT_EQ("/Msg/G/HH/X#0", h.at());
    EXPECT_EQ(12, h.offset());
    h.live->moveToParent();
    EXPECT_FALSE(h.resolver->moveToSibling(markup, false));
    EXPECT_TRUE(h.resolver->hasCachedPath());
    h.live->moveToParent();
    h.scan.matcher.removeTerminatingMarkupToLevel(1);
    ASSERT_TRUE(h.resolver->moveToSibling(markup, false));
    EXPECT_EQ("/Msg/Z#0", h.at());
    EXPECT_FALSE(h.resolver->hasCachedPath());
    h.expectBalanced();
}

TEST(NXDBranchResolverTest, AFailedUpwardSearchGivesEveryLevelsCopyBack)
{
    Model m;
    Harness h(*m.d, m.msg, L"G:C:1,X:2;9");
    h.scan.add(0, textMarkup(L";"), DELIMITER);
    ASSERT_TRUE(h.resolver->moveToChild());
    h.scan.add(1, textMarkup(L","), DELIMITER);
    ASSERT_TRUE(h.resolver->moveToChild());
    MarkupIdentifier markup = h.value();
    ASSERT_TRUE(h.resolver->moveToSibling(markup, false));
    ASSERT_TRUE(h.resolver->moveToChild());
    markup = h.value();
    EXPECT_FALSE(h.resolver->moveToSibling(markup, false));
    EXPECT_EQ("/Msg/G/HH/X#0", h.at());
    EXPECT_EQ(10, h.offset());
    EXPECT_FALSE(h.resolver->hasCachedPath());
    h.expectBalanced();
}

TEST(NXDBranchResolverTest, AStartedOrderedStructureTriesItsLaterMembers)
{
    Model m(1, 1);
    // S2's parent G2 was found by its tag: S2 has started, and the missing
    // mandatory X does not hide Y. S3's parent is the message itself: S3 has
    // not started, and X missing means S3 holds nothing.
    struct Case {
        const wchar_t* text;
        const char* found;
    };
    for (const Case& c : {Case{L"G2:S2:Y:1", "/Msg2/G2/S2/Y#0"}, Case{L"S3:Y:1", nullptr}}) {
        Harness h(*m.d, m.msg2, c.text);
        ASSERT_TRUE(h.resolver->moveToChild());
        if (c.found) {
            ASSERT_TRUE(h.resolver->moveToChild());
        }
        const int32_t before = h.offset();
        EXPECT_EQ(c.found != nullptr, h.resolver->moveToChild());
        if (c.found) {
            EXPECT_EQ(c.found, h.at());
        }
        if (!c.found) {
            EXPECT_EQ(before, h.offset());
        }
        h.expectBalanced();
    }
}

TEST(NXDBranchResolverTest, AGroupIndicatorIsTestedWithoutBeingConsumed)
{
    Model m;
    Harness h(*m.d, m.msg, L"A:1;[V:2");
    h.scan.add(0, textMarkup(L";"), DELIMITER);
    ASSERT_TRUE(h.resolver->moveToChild());
    MarkupIdentifier markup = h.value();
    ASSERT_TRUE(h.resolver->moveToSibling(markup, false));
    EXPECT_EQ("/Msg/K#0", h.at());
    EXPECT_EQ(4, h.offset());
    EXPECT_FALSE(h.resolver->hasCachedPath());

    // A further repeat is recognised the same way.
    EXPECT_TRUE(h.resolver->isPresentInBitstream());
    EXPECT_EQ(4, h.offset());
    EXPECT_FALSE(h.resolver->hasCachedPath());
    h.scan.reader.iOffset = 5;  // the level reads its group indicator
    EXPECT_FALSE(h.resolver->isPresentInBitstream());
    EXPECT_EQ(5, h.offset());
    ASSERT_TRUE(h.resolver->moveToChild());
    EXPECT_EQ("/Msg/K/V#0", h.at());
    h.expectBalanced();
}

TEST(NXDBranchResolverTest, IsPresentInBitstreamConsumesAMatchedTagOnly)
{
    Model m;
    Harness h(*m.d, m.msg, L"B:1;B:2;Z:3");
    h.scan.add(0, textMarkup(L";"), DELIMITER);
    ASSERT_TRUE(h.resolver->moveToChild());
    h.value();
    EXPECT_TRUE(h.resolver->isPresentInBitstream());
    EXPECT_EQ(6, h.offset());
    EXPECT_EQ("/Msg/B#0", h.at());  // the caller moves on to the repeat
    h.value();
    EXPECT_FALSE(h.resolver->isPresentInBitstream());
    EXPECT_EQ(8, h.offset());
    h.expectBalanced();
}

// --- markup meanings ----------------------------------------------------------------------

TEST(NXDBranchResolverTest, LevelsBelowTheMarkupAreNotSearchedAndMeaningsRunOut)
{
    Model m(1, 1);
    // The delimiter after C is G's only: Z, which would match one level up,
    // is never looked for.
    Harness h(*m.d, m.msg, L"G:C:1,Z:2");
    h.scan.add(0, textMarkup(L";"), DELIMITER);
    ASSERT_TRUE(h.resolver->moveToChild());
    h.scan.add(1, textMarkup(L","), DELIMITER);
    ASSERT_TRUE(h.resolver->moveToChild());
    MarkupIdentifier markup = h.value();
    EXPECT_FALSE(h.resolver->moveToSibling(markup, false));
    EXPECT_EQ(NO_MEANING, markup.meaning);
    EXPECT_EQ("/Msg/G/C#0", h.at());
    EXPECT_EQ(6, h.offset());
    h.expectBalanced();
}

TEST(NXDBranchResolverTest, AGroupTerminatorMeaningEndsTheSearchWithoutOpenContent)
{
    for (_MARKUP_MEANING outer : {GROUP_TERMINATOR, DELIMITER}) {
        SCOPED_TRACE(outer);
        Model m;
        Harness h(*m.d, m.msg, L"G:C:1;W:2");
        h.scan.add(0, textMarkup(L";"), outer);
        ASSERT_TRUE(h.resolver->moveToChild());
        h.scan.add(1, textMarkup(L";"), DELIMITER);
        ASSERT_TRUE(h.resolver->moveToChild());
        MarkupIdentifier markup = h.value();
        EXPECT_EQ(1, markup.level);
        const bool found = h.resolver->moveToSibling(markup, false);
        if (outer == GROUP_TERMINATOR) {
            EXPECT_FALSE(found);
            EXPECT_EQ(0, markup.level);
            EXPECT_EQ(GROUP_TERMINATOR, markup.meaning);
            EXPECT_EQ("/Msg/G/C#0", h.at());
            EXPECT_EQ(6, h.offset());
        } else {
            // Otherwise the open-content search runs with the first meaning
            // and takes W into G.
            EXPECT_TRUE(found);
            EXPECT_EQ("/Msg/G/C/OPEN_ELEMENT#0", h.at());
        }
        h.expectBalanced();
    }
}

// A tag read while looking for open content must not take over the markup
// whose alternative meanings the search walks.
TEST(NXDBranchResolverTest, OpenTagReadsKeepTheAlternativesOfTheCallersMarkup)
{
    // The message's tag-data separator is "=", G's is ":". After C, ";" is
    // first G's delimiter: nothing declared follows, and in the open-content
    // search G finds no tag before the end (none ends in ":"). Its meaning at
    // the message's level then finds "W" as open content there.
    Model m(0, 1, L"=");
    Harness h(*m.d, m.msg, L"G=C:1;W=2");
    h.scan.add(0, textMarkup(L";"), DELIMITER);
    ASSERT_TRUE(h.resolver->moveToChild());
    EXPECT_EQ("/Msg/G#0", h.at());
    h.scan.add(1, textMarkup(L";"), DELIMITER);
    ASSERT_TRUE(h.resolver->moveToChild());
    MarkupIdentifier markup = h.value();
    EXPECT_EQ(1, markup.level);
    EXPECT_FALSE(h.resolver->moveToSibling(markup, false));  // G has ended
    EXPECT_EQ(0, markup.level);
    EXPECT_EQ(DELIMITER, markup.meaning);
    EXPECT_TRUE(h.resolver->hasCachedPath());

    h.live->moveToParent();
    h.scan.matcher.removeTerminatingMarkupToLevel(1);
    ASSERT_TRUE(h.resolver->moveToSibling(markup, false));
    EXPECT_EQ("/Msg/G/OPEN_ELEMENT#0", h.at());
    EXPECT_EQ("W", U8(h.resolver->readTagForOpenElement()));
    EXPECT_EQ(8, h.offset());
    h.expectBalanced();
}

// --- open content -------------------------------------------------------------------------

TEST(NXDBranchResolverTest, OpenContentOfAStructureWithoutMembers)
{
    Model m;
    Harness h(*m.d, m.msg2, L"T:W:1;V:2,Z:3");
    ASSERT_TRUE(h.resolver->moveToChild());
    EXPECT_EQ("/Msg2/T#0", h.at());
    h.scan.add(0, textMarkup(L","), DELIMITER);
    h.scan.add(1, textMarkup(L";"), DELIMITER);
    ASSERT_TRUE(h.resolver->moveToChild());
    EXPECT_EQ("/Msg2/T/FIRST_CHILD_MARKER/OPEN_ELEMENT#0", h.at());
    EXPECT_EQ("W", U8(h.resolver->readTagForOpenElement()));
    EXPECT_EQ(4, h.offset());

    // Open content after open content replaces it under the marker.
    MarkupIdentifier markup = h.value();
    ASSERT_TRUE(h.resolver->moveToSibling(markup, false));
    EXPECT_EQ("/Msg2/T/FIRST_CHILD_MARKER/OPEN_ELEMENT#0", h.at());
    EXPECT_EQ("V", U8(h.resolver->readTagForOpenElement()));
    EXPECT_EQ(h.live->getDepth(), 4);
    h.expectBalanced();
}

// Leaving open content below a first-child marker also leaves the structure
// that holds it: its level ends before a sibling of it is handed out.
TEST(NXDBranchResolverTest, ASiblingAfterOpenContentEndsTheStructureFirst)
{
    Model m;
    Harness h(*m.d, m.msg2, L"T:W:1Z:2");
    ASSERT_TRUE(h.resolver->moveToChild());
    ASSERT_TRUE(h.resolver->moveToChild());
    EXPECT_EQ("/Msg2/T/FIRST_CHILD_MARKER/OPEN_ELEMENT#0", h.at());
    VornWstring text;
    h.scan.scanner.extractFixedLengthData(1, text, false);

    MarkupIdentifier markup = kNoMarkup;
    EXPECT_FALSE(h.resolver->moveToSibling(markup, false));
    EXPECT_EQ("/Msg2/T/FIRST_CHILD_MARKER/OPEN_ELEMENT#0", h.at());
    h.live->moveToParent();  // the open element and its marker
    EXPECT_EQ("/Msg2/T#0", h.at());
    ASSERT_TRUE(h.resolver->moveToSibling(markup, false));
    EXPECT_EQ("/Msg2/Z#0", h.at());
    EXPECT_EQ(7, h.offset());
    h.expectBalanced();
}

TEST(NXDBranchResolverTest, TaggedFixedLengthTakesOnlyOpenDefinedContent)
{
    DictBuilder b(L"TDS1");
    b.messageSet(L"SET1");
    b.messageSetProperty(L"Messaging Standard", int64_t{0});
    const int32_t str = b.simpleType(L"string", LT_STRING);
    const int32_t tf = b.complexType(L"TF", 5);
    const int32_t tfe = b.complexType(L"TFE", 5);
    for (int32_t t : {tf, tfe}) {
        b.typeProperty(t, L"Data Element Separation", 1);
        b.typeProperty(t, L"Tag Length", 2);
    }
    const int32_t t1 = b.element(L"T1", str), t2 = b.element(L"T2", str), cc = b.element(L"CC", str);
    b.tagProperty(cc, L"Tag", L"CC");
    const int32_t msg = b.message(L"TFMsg", tf), empty = b.message(L"TFE", tfe);
    member(b, tf, t1, L"AA", 0, 1);
    member(b, tf, t2, L"BB", 0, 1);
    std::unique_ptr<CLumoDictionaryInfo> d = load(b);

    struct Case {
        int32_t message;
        const wchar_t* text;
        const char* found;  // null: nothing, and the reader stays at 0
        int32_t offset;
    };
    const Case cases[] = {
        {msg, L"AA12", "/TFMsg/T1#0", 2},
        {msg, L"BB12", "/TFMsg/T2#0", 2},
        {msg, L"CC12", "/TFMsg/FIRST_CHILD_MARKER/OPENDEFINED_CC#0", 2},
        {msg, L"DD12", nullptr, 0},
        {msg, L"CC", nullptr, 0},  // a tag must be followed by data
        {empty, L"CC12", "/TFE/FIRST_CHILD_MARKER/OPENDEFINED_CC#0", 2},
        {empty, L"DD12", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(W(c.text)));
        Harness h(*d, c.message, c.text);
        EXPECT_EQ(c.found != nullptr, h.resolver->moveToChild());
        if (c.found) {
            EXPECT_EQ(c.found, h.at());
        }
        EXPECT_EQ(c.offset, h.offset());
        h.expectBalanced();
    }
}

TEST(NXDBranchResolverTest, WhitespaceBeforeATagIsSkippedForStandardsThreeAndFour)
{
    for (int64_t standard : {0, 3, 4}) {
        SCOPED_TRACE(standard);
        Model m(standard);
        for (const wchar_t* rest : {L"  W:2", L"  "}) {
            Harness h(*m.d, m.msg2, (std::wstring(L"\t \r\nZ:1;") + rest).c_str());
            h.scan.add(0, textMarkup(L";"), DELIMITER);
            ASSERT_TRUE(h.resolver->moveToChild());
            if (standard == 0) {
                // The blanks are part of the tag: open content.
                EXPECT_EQ("/Msg2/FIRST_CHILD_MARKER/OPEN_ELEMENT#0", h.at());
                EXPECT_EQ("\t \r\nZ", U8(h.resolver->readTagForOpenElement()));
                continue;
            }
            EXPECT_EQ("/Msg2/Z#0", h.at());
            EXPECT_EQ(6, h.offset());
            MarkupIdentifier markup = h.value();
            const bool open = rest[2] != 0;
            // Before an open tag as well; blanks up to the end of the data
            // are no tag, and they stay unread.
            EXPECT_EQ(open, h.resolver->moveToSibling(markup, false));
            EXPECT_EQ(open ? 12 : 8, h.offset());
            if (open) {
                EXPECT_EQ("/Msg2/Z/OPEN_ELEMENT#0", h.at());
                EXPECT_EQ("W", U8(h.resolver->readTagForOpenElement()));
            }
            h.expectBalanced();
        }
    }
}

TEST(NXDBranchResolverTest, LineBreaksBeforeAGroupIndicatorAreSkippedForStandardsThreeAndFour)
{
    // K is untagged and recognised by its group indicator "[": between
    // segments of standards 3 and 4 the line break before it is layout (not
    // blanks, which may begin a segment); a test that fails takes its skip
    // back. Under standard 0 the line break is data: the open-content search
    // reads it as part of a tag.
    for (int64_t standard : {0, 3, 4}) {
        SCOPED_TRACE(standard);
        Model m(standard);
        for (const wchar_t* text : {L"A:1;\r\n[V:2", L"A:1;\r\n", L"A:1;  [V:2"}) {
            SCOPED_TRACE(U8(W(text)));
            Harness h(*m.d, m.msg, text);
            h.scan.add(0, textMarkup(L";"), DELIMITER);
            ASSERT_TRUE(h.resolver->moveToChild());
            MarkupIdentifier markup = h.value();
            const bool indicator = text[6] == L'[';
            if (text[4] == L' ') {
                // Blanks: no group indicator here; an open element is read.
                EXPECT_TRUE(h.resolver->moveToSibling(markup, false));
                EXPECT_NE("/Msg/K#0", h.at());
                continue;
            }
            EXPECT_EQ(indicator, h.resolver->moveToSibling(markup, false));
            if (!indicator) {
                EXPECT_EQ(4, h.offset());
            } else if (standard == 0) {
                EXPECT_NE("/Msg/K#0", h.at());
                EXPECT_EQ("\r\n[V", U8(h.resolver->readTagForOpenElement()));
            } else {
                EXPECT_EQ("/Msg/K#0", h.at());
                EXPECT_EQ(6, h.offset());
            }
            if (standard != 0 || !indicator) h.expectBalanced();
        }
    }
}

// --- embedded messages --------------------------------------------------------------------

TEST(NXDBranchResolverTest, IsMessagePresentInBitstream)
{
    Model m;
    struct Case {
        int32_t message;
        const wchar_t* text;
        bool present;
        int32_t offset;
        bool cached;  // the found path is kept for the message's first child
    };
    const Case cases[] = {
        {m.emb, L"M:1", true, 2, true},     {m.emb, L"Q:1", false, 0, false},
        {m.embGI, L"{M:1", true, 0, false}, {m.embGI, L"M:1", false, 0, false},
        {m.embFix, L"F", true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(W(c.text)));
        Harness h(*m.d, m.msg, c.text);
        h.pushMessage(c.message);
        EXPECT_EQ(c.present, h.resolver->isMessagePresentInBitstream());
        EXPECT_EQ(c.offset, h.offset());
        EXPECT_EQ(c.cached, h.resolver->hasCachedPath());
        if (c.cached) {
            ASSERT_TRUE(h.resolver->moveToChild());
            EXPECT_EQ("/Msg/Emb/M#0", h.at());
            EXPECT_EQ(2, h.offset());
        }
        h.expectBalanced();
    }

    Harness h(*m.d, m.msg, L"A:1");
    ASSERT_TRUE(h.resolver->moveToChild());
    const Failure f = failureOf([&] { h.resolver->isMessagePresentInBitstream(); });
    EXPECT_EQ(CP_LUMO_INTERNAL_ERROR, f.number);
    EXPECT_EQ(std::vector<std::string>{"isMessagePresentInBitstream called when the current position is not a message"},
              f.inserts);
    EXPECT_FALSE(h.resolver->hasCachedPath());
    h.expectBalanced();
}

// --- failures -----------------------------------------------------------------------------

TEST(NXDBranchResolverTest, ContentThatContainsItselfFailsInsteadOfRecursingWithoutEnd)
{
    Model m;
    Harness h(*m.d, m.loop, L"A:1");
    const Failure f = failureOf([&] { h.resolver->moveToChild(); });
    EXPECT_EQ(CP_LUMO_INTERNAL_ERROR, f.number);
    ASSERT_FALSE(f.inserts.empty());
    EXPECT_EQ("Complex content nests too deeply to be searched", f.inserts[0]);
    EXPECT_EQ(0, h.offset());
    EXPECT_FALSE(h.resolver->hasCachedPath());
    h.expectBalanced();
}

// --- data patterns ------------------------------------------------------------------------

namespace {

// A message recognised by data patterns (Use Data Pattern throughout):
//   DPMsg (DPT): N "[0-9]*" 0..n, L "[A-Z]+", S "x[a-z]+" of ST
//   ST: V "x" 1..1, W "[a-z]+"
struct PatternModel {
    PatternModel()
    {
        DictBuilder b(L"TDS1");
        b.messageSet(L"SET1");
        b.messageSetProperty(L"Messaging Standard", int64_t{0});
        const int32_t str = b.simpleType(L"string", LT_STRING);
        const int32_t dpt = b.complexType(L"DPT", 5);
        const int32_t st = b.complexType(L"ST", 5);
        b.typeProperty(dpt, L"Data Element Separation", 8);
        b.typeProperty(st, L"Data Element Separation", 8);
        const int32_t n = b.element(L"N", str), l = b.element(L"L", str), s = b.element(L"S", st);
        const int32_t v = b.element(L"V", str), w = b.element(L"W", str);
        msg = b.message(L"DPMsg", dpt);
        b.memberProperty(b.member(dpt, n, 0, -1), L"Data Pattern", L"[0-9]*");
        b.memberProperty(b.member(dpt, l, 0, 1), L"Data Pattern", L"[A-Z]+");
        b.memberProperty(b.member(dpt, s, 0, 1), L"Data Pattern", L"x[a-z]+");
        b.memberProperty(b.member(st, v, 1, 1), L"Data Pattern", L"x");
        b.memberProperty(b.member(st, w, 0, 1), L"Data Pattern", L"[a-z]+");
        d = load(b);
    }
    std::unique_ptr<CLumoDictionaryInfo> d;
    int32_t msg;
};

// One member E under Use Data Pattern, with the given pattern.
std::unique_ptr<CLumoDictionaryInfo> onePattern(const wchar_t* pattern, int64_t standard, int32_t& message)
{
    DictBuilder b(L"TDS1");
    b.messageSet(L"SET1");
    b.messageSetProperty(L"Messaging Standard", standard);
    const int32_t str = b.simpleType(L"string", LT_STRING);
    const int32_t dpt = b.complexType(L"DPT", 5);
    b.typeProperty(dpt, L"Data Element Separation", 8);
    const int32_t e = b.element(L"E", str);
    message = b.message(L"DPMsg", dpt);
    b.memberProperty(b.member(dpt, e, 0, -1), L"Data Pattern", pattern);
    return load(b);
}

}  // namespace

// Match lengths are bytes: the same text in UTF-8 and in UTF-16 gives
// lengths that differ by the width of a character.
TEST(NXDBranchResolverTest, DataPatternsReportTheirMatchLengthInBytesAndNeverConsume)
{
    PatternModel m;
    for (int32_t ccsid : {1208, 1200}) {
        SCOPED_TRACE(ccsid);
        Harness h(*m.d, m.msg, L"12ABxyz", ccsid);
        const int32_t w = h.scan.bytesOf(L"1", 1);
        int32_t length = 0;
        ASSERT_TRUE(h.resolver->moveToChild(length));
        EXPECT_EQ("/DPMsg/N#0", h.at());
        EXPECT_EQ(2 * w, length);
        EXPECT_EQ(0, h.offset());

        // As the level does: it reads the match, and after an empty one it
        // asks for siblings only.
        const auto next = [&](const char* expected, int32_t bytes) {
            h.scan.reader.iOffset += length;
            MarkupIdentifier none = kNoMarkup;
            ASSERT_TRUE(h.resolver->moveToSibling(none, length, length == 0)) << expected;
            EXPECT_EQ(expected, h.at());
            EXPECT_EQ(bytes, length);
        };
        next("/DPMsg/N#1", 0);  // "[0-9]*" matches nothing before "AB"
        next("/DPMsg/L#0", 2 * w);
        next("/DPMsg/S#0", 3 * w);
        // The group is confined to its match.
        h.scan.scanner.spawnBuffer(nullptr, nullptr, length);
        ASSERT_TRUE(h.resolver->moveToChild(length));
        EXPECT_EQ("/DPMsg/S/V#0", h.at());
        EXPECT_EQ(w, length);
        next("/DPMsg/S/W#0", 2 * w);

        // The group's patterns are exhausted: the group decides its own end,
        // and the message after it.
        h.scan.reader.iOffset += length;
        MarkupIdentifier none = kNoMarkup;
        EXPECT_FALSE(h.resolver->moveToSibling(none, length, false));
        EXPECT_FALSE(h.resolver->hasCachedPath());
        h.live->moveToParent();
        h.scan.scanner.unspawnBuffer(nullptr, nullptr);
        EXPECT_FALSE(h.resolver->moveToSibling(none, length, false));
        EXPECT_EQ("/DPMsg/S#0", h.at());
        EXPECT_EQ(7 * w, h.offset());
        h.expectBalanced();
    }
}

TEST(NXDBranchResolverTest, AZeroLengthMatchRepeatsUnlessSiblingsOnly)
{
    PatternModel m;
    for (bool siblingsOnly : {false, true}) {
        Harness h(*m.d, m.msg, L"AB");
        int32_t length = -1;
        ASSERT_TRUE(h.resolver->moveToChild(length));
        EXPECT_EQ("/DPMsg/N#0", h.at());
        EXPECT_EQ(0, length);
        MarkupIdentifier none = kNoMarkup;
        ASSERT_TRUE(h.resolver->moveToSibling(none, length, siblingsOnly));
        EXPECT_EQ(siblingsOnly ? "/DPMsg/L#0" : "/DPMsg/N#1", h.at());
        EXPECT_EQ(siblingsOnly ? 2 : 0, length);
    }
}

TEST(NXDBranchResolverTest, DataPatternFailuresAreNumberedErrors)
{
    struct Case {
        const wchar_t* pattern;
        int64_t standard;
        uint32_t number;
        std::vector<std::string> inserts;
        uint32_t nested;  // the regular-expression library's own record, if any
    };
    const Case cases[] = {
        {L"([0-9])+", 0, CP_LUMO_INTERNAL_ERROR, {"The number of groups matched does not equal 1"}, 0},
        {L"&#xG1;", 0, CP_LUMO_INVALID_DATA_PATTERN_ERROR,
         {"Hexadecimal value in pattern contains invalid characters.", "E", "&#xG1;"}, 0},
        {L"&#x10000;", 0, CP_LUMO_INVALID_DATA_PATTERN_ERROR,
         {"Hexadecimal value in pattern is too big.", "E", "&#x10000;"}, 0},
        {L"&#x100;", 5, CP_LUMO_INVALID_DATA_PATTERN_ERROR,
         {"Hexadecimal value in pattern is too big.", "E", "&#x100;"}, 0},
        {L"&#x80;", 5, CP_LUMO_INVALID_DATA_PATTERN_ERROR,
         {"Hexadecimal value in pattern is not supported for the message character set.", "E", "&#x80;"}, 0},
        {L"[0-", 0, CP_LUMO_INTERNAL_ERROR, {"Failed to create the data pattern object"}, RGX_INVALID_PATTERN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(W(c.pattern)));
        int32_t message = -1;
        std::unique_ptr<CLumoDictionaryInfo> d = onePattern(c.pattern, c.standard, message);
        Harness h(*d, message, L"12");
        uint32_t number = 0, nested = 0;
        std::vector<std::string> inserts;
        try {
            h.resolver->moveToChild();
        } catch (const VornException& e) {
            number = e.messageNumber();
            inserts = e.insertTexts();
            if (e.nestedItemCount() > 0) nested = e.nestedItem(0)->messageNumber();
        }
        EXPECT_EQ(c.number, number);
        EXPECT_EQ(c.inserts, inserts);
        EXPECT_EQ(c.nested, nested);
        EXPECT_EQ(0, h.offset());
        EXPECT_FALSE(h.resolver->hasCachedPath());
        h.expectBalanced();
    }
}

// --- trace --------------------------------------------------------------------------------

TEST(NXDBranchResolverTest, SearchDecisionsAreTracedAtDebugLevel)
{
    Model m;
    Harness h(*m.d, m.msg, L"P:1;Z:2");
    h.scan.add(0, textMarkup(L";"), DELIMITER);
    ASSERT_TRUE(h.resolver->moveToChild());
    ASSERT_TRUE(h.resolver->moveToChild());
    h.scan.add(1, textMarkup(L";"), DELIMITER);
    MarkupIdentifier markup = h.value();
    std::vector<std::string> lines;
    {
        RecordCapture records(4);
        EXPECT_FALSE(h.resolver->moveToSibling(markup, false));
        for (const std::string& l : records.lines())
            if (l.find("NXDBranchResolver::") != std::string::npos) lines.push_back(l);
    }
    const std::string s = "debug-trace NXDBranchResolver::searchForSibling | ";
    const std::vector<std::string> expected = {
        "entry NXDBranchResolver::moveToSibling | /Msg/CH/P | 1 | DELIMITER | false",
        s + "Searching level  | 1",
        "debug-trace NXDBranchResolver::repeatsAllowed | Current position does not repeat",
        s + "Seeking an alternative meaning for the previous terminating markup",
        s + "Alternative meaning found for the previous terminating markup at level  | 0",
        s + "Searching level  | 1",
        s + "Level  | 1 | will not be searched, because it is not allowed by the preceding markup",
        s + "No match found at current level. Moving up to level  | 0",
        s + "Searching level  | 0",
        "debug-trace NXDBranchResolver::repeatsAllowed | Current position does not repeat",
        "debug-trace NXDBranchResolver::moveToSibling | No siblings at this level - returning FALSE",
        "exit NXDBranchResolver::moveToSibling | false | /Msg/CH/P",
    };
    EXPECT_EQ(expected, lines);
}

TEST(NXDBranchResolverTest, AMemberWithNothingToTestIsTakenAsPresentWithoutAPath)
{
    // F is untagged under a Fixed Length parent: the data cannot confirm it.
    Model m;
    Harness h(*m.d, m.embFix, L"xyz");
    ASSERT_TRUE(h.live->moveToFirstChild());
    std::vector<std::string> lines;
    {
        RecordCapture records(4);
        EXPECT_TRUE(h.resolver->isPresentInBitstream());
        for (const std::string& l : records.lines())
            if (l.find("NXDBranchResolver::") != std::string::npos) lines.push_back(l);
    }
    const std::vector<std::string> expected = {
        "entry NXDBranchResolver::isPresentInBitstream | /EmbFix/F",
        "debug-trace NXDBranchResolver::isPresentInBitstreamInner | It is not possible to detect whether this item "
        "is present in the bitstream, so the parser is assuming that it is present",
        "exit NXDBranchResolver::isPresentInBitstream | true",
    };
    EXPECT_EQ(expected, lines);
    EXPECT_EQ(0, h.offset());
    EXPECT_EQ("/EmbFix/F#-1", h.at());
    EXPECT_FALSE(h.resolver->hasCachedPath());
    h.expectBalanced();
}

TEST(NXDBranchResolverTest, AMemberWithNothingToTestDropsThePathAnEarlierSearchLeft)
{
    // The path still holds X, found below H, when the live position moves
    // on (into an embedded message) to F, which the data cannot confirm:
    // the answer drops the path and gives its entries back, trace on or off.
    for (int32_t filter : {0, 4}) {
        SCOPED_TRACE("filter " + std::to_string(filter));
        Model m;
        Harness h(*m.d, m.msg, L"A:1;X:5");
        h.scan.add(0, textMarkup(L";"), DELIMITER);
        ASSERT_TRUE(h.resolver->moveToChild());
        MarkupIdentifier markup = h.value();
        ASSERT_TRUE(h.resolver->moveToSibling(markup, false));
        ASSERT_TRUE(h.resolver->hasCachedPath());
        h.pushMessage(m.embFix);
        ASSERT_TRUE(h.live->moveToFirstChild());
        RecordCapture records(filter);
        EXPECT_TRUE(h.resolver->isPresentInBitstream());
        EXPECT_EQ("/Msg/H/EmbFix/F#-1", h.at());
        EXPECT_EQ(6, h.offset());
        EXPECT_FALSE(h.resolver->hasCachedPath());
        h.expectBalanced();
    }
}

TEST(NXDBranchResolverTest, AStructureNothingIdentifiesIsTakenAfterTheLineBreaksBetweenSegments)
{
    // Seg is untagged, of an all-delimited type, in a tagged structure:
    // nothing in the data can confirm it. Under standard 3 the line breaks
    // before it are layout and consumed; under 0 they are data. The answer
    // is the same whether or not trace is on.
    for (int64_t standard : {0, 3}) {
        DictBuilder b = messageSet(standard);
        const int32_t str = b.simpleType(L"string", LT_STRING);
        const int32_t file = b.complexType(L"File", 5, 1);
        const int32_t segment = b.complexType(L"ST", 5, 1);
        taggedDelimited(b, file);
        b.typeProperty(segment, L"Data Element Separation", 2);
        member(b, segment, b.element(L"V", str), nullptr, 0, 1);
        member(b, file, b.element(L"Seg", segment), nullptr, 0, -1);
        const int32_t message = b.message(L"F", file);
        const std::unique_ptr<CLumoDictionaryInfo> d = load(b);
        for (int32_t filter : {0, 4}) {
            SCOPED_TRACE(std::to_string(standard) + " with filter " + std::to_string(filter));
            Harness h(*d, message, L"\r\n\r\nabc");
            ASSERT_TRUE(h.live->moveToFirstChild());
            RecordCapture records(filter);
            EXPECT_TRUE(h.resolver->isPresentInBitstream());
            EXPECT_EQ(standard == 3 ? 4 : 0, h.offset());
            EXPECT_EQ("/F/Seg#-1", h.at());
            EXPECT_FALSE(h.resolver->hasCachedPath());
            h.expectBalanced();
        }
    }
}

TEST(NXDBranchResolverTest, ANumberedErrorIsPrecededByItsThrowRecord)
{
    int32_t message = -1;
    std::unique_ptr<CLumoDictionaryInfo> d = onePattern(L"&#xG1;", 0, message);
    Harness h(*d, message, L"12");
    RecordCapture records(3);
    EXPECT_EQ(CP_LUMO_INVALID_DATA_PATTERN_ERROR, failureOf([&] { h.resolver->moveToChild(); }).number);
    const std::vector<std::string> lines = records.lines();
    EXPECT_NE(lines.end(), std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
                  return l.find("trace NXDBranchResolver::doesBitstreamMatchDataPattern | Throwing exception") == 0 &&
                         l.find("CP_LUMO_INVALID_DATA_PATTERN_ERROR") != std::string::npos;
              }));
}

// --- the walk over tagged siblings ------------------------------------------------------------

namespace {

// A message whose tags share first units and repeat, with untagged members
// between them:
//   WMsg (WBody, sequence): UNH "UNH" 1..1, BGM "BGM", DTM1 "DTM" 0..2,
//     K untagged (group indicator "["), DTM2 "DTM", G untagged of GT,
//     MOA "MOA", UNS "UNS", UNT "UNT"
//   GT (sequence): LIN "LIN", QTY "QTY" 1..1, PRI "PRI"
struct WalkModel {
    explicit WalkModel(int64_t standard)
    {
        DictBuilder b = messageSet(standard);
        const int32_t str = b.simpleType(L"string", LT_STRING);
        const int32_t body = b.complexType(L"WBody", 5, 1);
        const int32_t kt = b.complexType(L"KT", 5, 1);
        const int32_t gt = b.complexType(L"GT", 5, 1);
        for (int32_t t : {body, kt, gt}) taggedDelimited(b, t);
        b.typeProperty(kt, L"Group Indicator", L"[");
        message = b.message(L"WMsg", body);
        struct Row {
            int32_t type;
            const wchar_t* name;
            int32_t elementType;
            const wchar_t* tag;
            int32_t min, max;
        };
        const Row rows[] = {{body, L"UNH", str, L"UNH", 1, 1}, {body, L"BGM", str, L"BGM", 0, 1},
                            {body, L"DTM1", str, L"DTM", 0, 2}, {body, L"K", kt, nullptr, 0, 1},
                            {body, L"DTM2", str, L"DTM", 0, 1}, {body, L"G", gt, nullptr, 0, 1},
                            {body, L"MOA", str, L"MOA", 0, 1}, {body, L"UNS", str, L"UNS", 0, 1},
                            {body, L"UNT", str, L"UNT", 0, 1}, {kt, L"V", str, L"V", 0, 1},
                            {gt, L"LIN", str, L"LIN", 0, 1}, {gt, L"QTY", str, L"QTY", 1, 1},
                            {gt, L"PRI", str, L"PRI", 0, 1}};
        for (const Row& r : rows) member(b, r.type, b.element(r.name, r.elementType), r.tag, r.min, r.max);
        d = load(b);
    }
    std::unique_ptr<CLumoDictionaryInfo> d;
    int32_t message;
};

// The first child, then every sibling as the level's values are read (and a
// found structure entered): each position with the offset after its tag,
// then where the search gave up.
template <class M>
std::vector<std::string> walk(const M& m, const wchar_t* text)
{
    Harness h(*m.d, m.message, text);
    h.scan.add(0, textMarkup(L";"), DELIMITER);
    std::vector<std::string> steps;
    bool found = h.resolver->moveToChild();
    while (found && steps.size() < 12) {
        steps.push_back(h.at() + "@" + std::to_string(h.offset()));
        if (h.resolver->hasCachedPath()) {
            found = h.resolver->moveToChild();
            continue;
        }
        MarkupIdentifier markup = h.value();
        found = h.resolver->moveToSibling(markup, false);
    }
    steps.push_back("end@" + std::to_string(h.offset()));
    h.expectBalanced();
    return steps;
}

// Steps of a walk through a model made for each case's messaging standard.
struct WalkCase {
    int64_t standard;
    const wchar_t* text;
    std::vector<std::string> steps;
};

// Each case walked with trace off, then on, when every candidate is tested
// on its own by the full search: the same steps.
template <class M, class Walk>
void expectWalks(const std::vector<WalkCase>& cases, Walk walkThrough)
{
    for (const WalkCase& c : cases) {
        const M m(c.standard);
        const std::string text = U8(VornWstring(convertString(c.text)));
        EXPECT_EQ(c.steps, walkThrough(m, c.text)) << text;
        RecordCapture records(3);
        EXPECT_EQ(c.steps, walkThrough(m, c.text)) << "traced: " << text;
    }
}

}  // namespace

TEST(NXDBranchResolverTest, TaggedSiblingsAreFoundInModelOrderWithAndWithoutTrace)
{
    expectWalks<WalkModel>({
        // Every candidate between UNH and UNT fails, the group indicator too.
        {0, L"UNH:1;UNT:2", {"/WMsg/UNH#0@4", "/WMsg/UNT#0@10", "end@11"}},
        // The same first unit: UNS then UNT, each after the other's miss.
        {0, L"UNH:1;UNS:x;UNT:2", {"/WMsg/UNH#0@4", "/WMsg/UNS#0@10", "/WMsg/UNT#0@16", "end@17"}},
        // A repeated tag: DTM1 to its maximum, then the later DTM2.
        {0, L"UNH:1;DTM:a;DTM:b;DTM:c;MOA:5",
         {"/WMsg/UNH#0@4", "/WMsg/DTM1#0@10", "/WMsg/DTM1#1@16", "/WMsg/DTM2#0@22", "/WMsg/MOA#0@28", "end@29"}},
        // After the group indicator's member only the later DTM is a sibling.
        {0, L"UNH:1;[;DTM:2", {"/WMsg/UNH#0@4", "/WMsg/K#0@6", "/WMsg/DTM2#0@12", "end@13"}},
        // A tag inside the untagged group, and the group's missing mandatory
        // QTY that keeps its PRI from being tried.
        {0, L"UNH:1;LIN:2", {"/WMsg/UNH#0@4", "/WMsg/G#0@10", "/WMsg/G/LIN#0@10", "end@11"}},
        // The open-content search takes the tag inside the untagged group.
        {0, L"UNH:1;PRI:2", {"/WMsg/UNH#0@4", "/WMsg/G#0@10", "/WMsg/G/FIRST_CHILD_MARKER/OPEN_ELEMENT#0@10", "end@11"}},
        // No declared tag starts so (UNS and UNT start alike); nothing left:
        // no sibling.
        {0, L"UNH:1;UNX:2", {"/WMsg/UNH#0@4", "/WMsg/G#0@10", "/WMsg/G/FIRST_CHILD_MARKER/OPEN_ELEMENT#0@10", "end@11"}},
        {0, L"UNH:1;", {"/WMsg/UNH#0@4", "end@6"}},
        {0, L"BGM:1;UNT:2", {"/WMsg/BGM#0@4", "/WMsg/UNT#0@10", "end@11"}},
        // Standards 3 and 4 skip white space before a tag, once it matches.
        {3, L"UNH:1;\r\n UNT:2", {"/WMsg/UNH#0@4", "/WMsg/UNT#0@13", "end@14"}},
        {0, L"UNH:1;\r\n UNT:2", {"/WMsg/UNH#0@4", "/WMsg/G#0@13", "/WMsg/G/FIRST_CHILD_MARKER/OPEN_ELEMENT#0@13", "end@14"}},
    }, walk<WalkModel>);
}

namespace {

//   IMsg (IBody, sequence): G "G" 1..1 of GT, U untagged 0..1
//   GT (sequence): H "H" 1..1, then K1, K2 and K3 untagged of types whose
//     group indicators are "[A", "[B" and "]", then Z "Z" 0..1
// The first two indicators start alike. U has nothing to test: were no
// member of G's level found, U would be.
struct IndicatorModel {
    explicit IndicatorModel(int64_t standard)
    {
        DictBuilder b = messageSet(standard);
        const int32_t str = b.simpleType(L"string", LT_STRING);
        const int32_t body = b.complexType(L"IBody", 5, 1);
        const int32_t gt = b.complexType(L"GT", 5, 1);
        taggedDelimited(b, body);
        taggedDelimited(b, gt);
        message = b.message(L"IMsg", body);
        member(b, body, b.element(L"G", gt), L"G", 1, 1);
        member(b, body, b.element(L"U", str), nullptr, 0, 1);
        member(b, gt, b.element(L"H", str), L"H", 1, 1);
        const std::pair<const wchar_t*, const wchar_t*> groups[] = {{L"K1", L"[A"}, {L"K2", L"[B"}, {L"K3", L"]"}};
        for (const auto& g : groups) {
            const int32_t t = b.complexType((std::wstring(g.first) + L"T").c_str(), 5, 1);
            taggedDelimited(b, t);
            b.typeProperty(t, L"Group Indicator", g.second);
            member(b, t, b.element((std::wstring(g.first) + L"V").c_str(), str), L"V", 0, 1);
            member(b, gt, b.element(g.first, t), nullptr, 0, 1);
        }
        member(b, gt, b.element(L"Z", str), L"Z", 0, 1);
        d = load(b);
    }
    std::unique_ptr<CLumoDictionaryInfo> d;
    int32_t message;
};

// Into G and its H, then every sibling as the level's values are read:
// each position with the reader's offset there, then where the search
// stopped (with the live position then).
std::vector<std::string> indicatorWalk(const IndicatorModel& m, const wchar_t* text)
{
    Harness h(*m.d, m.message, text);
    h.scan.add(1, textMarkup(L";"), DELIMITER);
    std::vector<std::string> steps;
    if (!h.resolver->moveToChild() || !h.resolver->moveToChild()) return {"no H"};
    do {
        steps.push_back(h.at() + "@" + std::to_string(h.offset()));
        h.value();
        // No markup: a level that has no member there gives way to the
        // levels above, where U is taken.
        MarkupIdentifier markup;
        if (!h.resolver->moveToSibling(markup, false)) break;
    } while (steps.size() < 8);
    steps.push_back("end " + h.at() + "@" + std::to_string(h.offset()) + (h.resolver->hasCachedPath() ? " path" : ""));
    return steps;
}

}  // namespace

// Siblings told apart by their group indicators are tested in model order:
// one that starts as the data does but goes on otherwise is no match, and
// line breaks before an indicator are skipped once it matches (standards 3
// and 4). With trace every indicator is compared in full: the same answers.
TEST(NXDBranchResolverTest, GroupIndicatorSiblingsAreFoundInModelOrderWithAndWithoutTrace)
{
    expectWalks<IndicatorModel>({
        {0, L"G:H:1;[A;Z:2", {"/IMsg/G/H#0@4", "/IMsg/G/K1#0@6", "/IMsg/G/Z#0@11", "end /IMsg/G/Z#0@12 path"}},
        {0, L"G:H:1;[B;Z:2", {"/IMsg/G/H#0@4", "/IMsg/G/K2#0@6", "/IMsg/G/Z#0@11", "end /IMsg/G/Z#0@12 path"}},
        {0, L"G:H:1;];Z:2", {"/IMsg/G/H#0@4", "/IMsg/G/K3#0@6", "/IMsg/G/Z#0@10", "end /IMsg/G/Z#0@11 path"}},
        {0, L"G:H:1;[C;Z:2", {"/IMsg/G/H#0@4", "end /IMsg/G/H#0@6 path"}},
        {0, L"G:H:1;[", {"/IMsg/G/H#0@4", "end /IMsg/G/H#0@6 path"}},
        {3, L"G:H:1;\r\n];Z:2", {"/IMsg/G/H#0@4", "/IMsg/G/K3#0@8", "/IMsg/G/Z#0@12", "end /IMsg/G/Z#0@13 path"}},
        {4, L"G:H:1;\r\n[B;\r\nZ:2",
         {"/IMsg/G/H#0@4", "/IMsg/G/K2#0@8", "/IMsg/G/Z#0@15", "end /IMsg/G/Z#0@16 path"}},
        {3, L"G:H:1;\r\n[C", {"/IMsg/G/H#0@4", "end /IMsg/G/H#0@6 path"}},
    }, indicatorWalk);
}

namespace {

//   OMsg (OBody, sequence): F "F" 1..1 of FT
//   FT (any order): A, B, C untagged of types whose group indicators are
//     "[A" (A repeats), "[B" and "]", optionally T "T", then R untagged of
//     RT, which nothing identifies
// As a generic set's file: every member tried again from the first before
// each segment, R taken when no indicator is there.
struct AnyOrderModel {
    AnyOrderModel(int64_t standard, bool withTag)
    {
        DictBuilder b = messageSet(standard);
        const int32_t str = b.simpleType(L"string", LT_STRING);
        const int32_t body = b.complexType(L"OBody", 5, 1);
        const int32_t ft = b.complexType(L"FT", 4, 1);
        taggedDelimited(b, body);
        taggedDelimited(b, ft);
        message = b.message(L"OMsg", body);
        member(b, body, b.element(L"F", ft), L"F", 1, 1);
        const std::tuple<const wchar_t*, const wchar_t*, int32_t> groups[] = {
            {L"A", L"[A", -1}, {L"B", L"[B", 1}, {L"C", L"]", 1}, {L"R", nullptr, 1}};
        for (const auto& [name, indicator, max] : groups) {
            if (std::wstring(name) == L"R" && withTag) member(b, ft, b.element(L"T", str), L"T", 0, 1);
            const int32_t t = b.complexType((std::wstring(name) + L"T").c_str(), 5, 1);
            b.typeProperty(t, L"Data Element Separation", int64_t{2});
            if (indicator) b.typeProperty(t, L"Group Indicator", indicator);
            member(b, t, b.element((std::wstring(name) + L"V").c_str(), str), nullptr, 0, 1);
            member(b, ft, b.element(name, t), nullptr, 0, max);
        }
        d = load(b);
    }
    std::unique_ptr<CLumoDictionaryInfo> d;
    int32_t message;
};

// Into F, then each next member as an any-order level asks for it (the
// short answer first, else the search), the level's values read between:
// each position with the offset there, then where the walk stopped.
std::vector<std::string> anyOrderWalk(const AnyOrderModel& m, const wchar_t* text)
{
    Harness h(*m.d, m.message, text);
    h.scan.add(1, textMarkup(L";"), DELIMITER);
    std::vector<std::string> steps;
    bool found = h.resolver->moveToChild() && h.resolver->moveToChild();
    while (found && steps.size() < 6) {
        steps.push_back(h.at() + "@" + std::to_string(h.offset()));
        if (h.resolver->hasCachedPath()) {
            found = h.resolver->moveToChild();
            continue;
        }
        h.value();
        const MarkupIdentifier markup;
        MarkupIdentifier searched = markup;
        found = h.resolver->moveToUnorderedSibling(markup, false) || h.resolver->moveToSibling(searched, false);
    }
    steps.push_back("end " + h.at() + "@" + std::to_string(h.offset()) + (h.resolver->hasCachedPath() ? " path" : ""));
    h.expectBalanced();
    return steps;
}

}  // namespace

// The short answer of an any-order level gives what the search gives (with
// trace on, the search alone answers): an indicator that starts as the data
// does but goes on otherwise is no match, the line breaks before a segment
// are skipped once (standards 3 and 4), a repeating member and a tagged
// candidate leave the answer to the search.
TEST(NXDBranchResolverTest, AnyOrderSiblingsAnswerAsTheSearchDoes)
{
    struct Case {
        int64_t standard;
        bool withTag;
        const wchar_t* text;
        std::vector<std::string> steps;
    };
    const std::vector<Case> cases = {
        {0, false, L"F:]x;[By;z;[Ax",
         {"/OMsg/F/C#0@2", "/OMsg/F/B#0@5", "/OMsg/F/R#0@9", "/OMsg/F/A#0@11", "/OMsg/F/R#0@14", "/OMsg/F/R#0@14",
          "end /OMsg/F/R#0@14"}},
        // "[C" starts as A's and B's indicators do: R. At the end R is found
        // again and again where it was (the level's caller ends that).
        {0, false, L"F:z;[Cx;]",
         {"/OMsg/F/R#0@2", "/OMsg/F/R#0@4", "/OMsg/F/C#0@8", "/OMsg/F/R#0@9", "/OMsg/F/R#0@9", "/OMsg/F/R#0@9",
          "end /OMsg/F/R#0@9"}},
        // A repeats: its next occurrence is the search's to find.
        {0, false, L"F:[Ax;[Ay;]",
         {"/OMsg/F/A#0@2", "/OMsg/F/A#1@6", "/OMsg/F/C#0@10", "/OMsg/F/R#0@11", "/OMsg/F/R#0@11", "/OMsg/F/R#0@11",
          "end /OMsg/F/R#0@11"}},
        // The line breaks before R are skipped as before an indicator.
        {3, false, L"F:\r\n]x;\r\nz;\r\n[By",
         {"/OMsg/F/C#0@4", "/OMsg/F/R#0@9", "/OMsg/F/B#0@13", "/OMsg/F/R#0@16", "/OMsg/F/R#0@16", "/OMsg/F/R#0@16",
          "end /OMsg/F/R#0@16"}},
        // Without standards 3 and 4 a line break is the unit there: R.
        {0, false, L"F:\r\n]x;[By",
         {"/OMsg/F/R#0@2", "/OMsg/F/B#0@7", "/OMsg/F/R#0@10", "/OMsg/F/R#0@10", "/OMsg/F/R#0@10", "/OMsg/F/R#0@10",
          "end /OMsg/F/R#0@10"}},
        {0, true, L"F:]x;T:y;z;[Bq",
         {"/OMsg/F/C#0@2", "/OMsg/F/T#0@7", "/OMsg/F/R#0@9", "/OMsg/F/B#0@11", "/OMsg/F/R#0@14", "/OMsg/F/R#0@14",
          "end /OMsg/F/R#0@14"}},
    };
    for (const Case& c : cases) {
        const AnyOrderModel m(c.standard, c.withTag);
        const std::string text = U8(VornWstring(convertString(c.text)));
        EXPECT_EQ(c.steps, anyOrderWalk(m, c.text)) << text;
        RecordCapture records(3);
        EXPECT_EQ(c.steps, anyOrderWalk(m, c.text)) << "traced: " << text;
    }
}
