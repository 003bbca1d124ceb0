#include "nxdmodeliterator.h"

#include "lumomodelfixture.h"
#include "nxdmodelinterface.h"
#include "nxdmodeliteratorpath.h"
#include "recordcapture.h"
#include "wtext.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class NXDModelIteratorTest : public ::testing::Test, public LumoModelFixture {
protected:
    void TearDown() override
    {
        live.reset();
        EXPECT_EQ(pool.getOutstandingCount(), 0u);
        EXPECT_EQ(pool.getRefusedReleaseCount(), 0u);
    }
    NXDItemIdentity* id(int tag, int type, int member) { return pool.getInstance(d.get(), tag, type, member, -1); }
    void startAtMessage() { live.reset(new NXDModelIterator(nullptr, &pool, &model, id(msg, body, -1))); }
    std::string top() const
    {
        const NXDItemIdentity* p = live->getCurrentPosition();
        return std::to_string(live->getDepth()) + ":" + std::to_string(p->getTagIndex()) + "," +
               std::to_string(p->getTypeIndex()) + "," + std::to_string(p->getMemberIndex());
    }
    std::string at(int depth, int tag, int type, int member) const
    {
        return std::to_string(depth) + ":" + std::to_string(tag) + "," + std::to_string(type) + "," +
               std::to_string(member);
    }

    NXDItemIdentityFactory pool;
    NXDModelInterface model{nullptr};
    std::unique_ptr<NXDModelIterator> live;
};

}  // namespace

TEST_F(NXDModelIteratorTest, MovesThatCannotBeMadeAnswerFalseAndChangeNothing)
{
    startAtMessage();
    const std::string root = at(1, msg, body, -1);
    EXPECT_FALSE(live->moveToNextSibling());  // the message is no member row
    EXPECT_EQ(top(), root);
    EXPECT_FALSE(live->moveToParentInner());
    EXPECT_FALSE(live->moveToDirectParent());
    EXPECT_TRUE(live->isRoot());

    ASSERT_TRUE(live->moveToFirstChild());
    EXPECT_EQ(top(), at(2, e1, str, im1));
    EXPECT_FALSE(live->moveToFirstChild());  // a simple type has no members
    EXPECT_EQ(live->getDepth(), 2);
    ASSERT_TRUE(live->moveToNextSibling());
    EXPECT_EQ(top(), at(2, g, inner, im2));
    ASSERT_TRUE(live->moveToFirstChild());
    ASSERT_TRUE(live->moveToNextSibling());
    EXPECT_EQ(top(), at(3, e4, str, in2));
    EXPECT_TRUE(live->isLastChild());  // the last counted member
    EXPECT_FALSE(live->moveToNextSibling());
    EXPECT_EQ(top(), at(3, e4, str, in2));

    // Past the last counted member the next row belongs to the next type.
    live->moveToChild(id(e5, str, in3));
    EXPECT_FALSE(live->isLastChild());
    EXPECT_FALSE(live->moveToNextSibling());
    EXPECT_EQ(top(), at(4, e5, str, in3));
    // A marker is no member row: moving on from it would make up a code.
    live->moveToFirstChildMarker();
    EXPECT_EQ(top(), at(5, -1, str, NXD_FIRST_CHILD_MARKER));
    EXPECT_FALSE(live->moveToNextSibling());
    EXPECT_FALSE(live->isLastChild());
    EXPECT_EQ(top(), at(5, -1, str, NXD_FIRST_CHILD_MARKER));
    EXPECT_FALSE(live->moveToBaseTypeChild());

    EXPECT_EQ(live->getParentPosition(live->getDepth()), nullptr);
    EXPECT_EQ(live->getCopyOfParentPosition(live->getDepth()), nullptr);
    EXPECT_EQ(live->getParentPosition(-1), nullptr);
    NXDItemIdentity* copy = live->getCopyOfParentPosition(4);
    EXPECT_TRUE(copy->sameAs(*live->getParentPosition(4)));
    EXPECT_NE(copy, live->getParentPosition(4));
    copy->release(&pool);

    NXDModelIterator empty(*live);
    EXPECT_EQ(empty.getDepth(), 0);
    EXPECT_EQ(empty.getCurrentPosition(), nullptr);
    EXPECT_FALSE(empty.moveToFirstChild());
}

// A position moves down into the members of its own type, whatever type
// its member row names; the move hands over the links of the member it
// lands on, with its records written or not.
TEST_F(NXDModelIteratorTest, FirstChildIsTheFirstMemberOfThePositionsType)
{
    struct Case {
        const char* name;
        int tag, type, member;
        bool moves;
        int childTag, childType, childMember;
    };
    const Case cases[] = {
        {"member of its own type", g, inner, im2, true, e3, str, in1},
        {"member row set to another type", g, body, im2, true, e1, str, im1},
        {"member row set to a type without members", g, other, im2, false, 0, 0, 0},
        {"member row with no type", g, -1, im2, false, 0, 0, 0},
        {"simple member", e1, str, im1, false, 0, 0, 0},
        {"no member row", msg, inner, -1, true, e3, str, in1},
    };
    for (int traced = 0; traced < 2; ++traced) {
        std::unique_ptr<RecordCapture> capture(traced ? new RecordCapture(4) : nullptr);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (traced ? " (traced)" : ""));
            startAtMessage();
            live->moveToChild(id(c.tag, c.type, c.member));
            const LumoMemberLinks* links = nullptr;
            ASSERT_EQ(live->moveToFirstChild(links), c.moves);
            if (!c.moves) {
                EXPECT_EQ(top(), at(2, c.tag, c.type, c.member));
                continue;
            }
            EXPECT_EQ(top(), at(3, c.childTag, c.childType, c.childMember));
            EXPECT_EQ(links, d->getMemberLinks(c.childMember));
            ASSERT_TRUE(live->moveToNextSibling(links));
            EXPECT_EQ(links, d->getMemberLinks(c.childMember + 1));
            EXPECT_EQ(live->getCurrentPosition()->getMemberIndex(), c.childMember + 1);
        }
        live.reset();
    }
}

// Whether a position's type names a base type, asked as every level
// starts: from the member's links for a member of its own type, from the
// type row otherwise.
TEST_F(NXDModelIteratorTest, BaseTypeChildOfTheTypeThePositionHas)
{
    DictBuilder b(L"TDS2");
    b.messageSet(L"SET2");
    const int32_t text = b.simpleType(L"string", LT_STRING);
    const int32_t plain = b.complexType(L"Plain", 5);
    const int32_t based = b.complexType(L"Based", 5);
    b.type(based).baseTypeId = b.typeId(b.derivedType(L"code", text));
    const int32_t root = b.message(L"Root", plain);
    const int32_t s = b.member(plain, b.element(L"S", based), 0, 1);
    b.member(based, b.element(L"X", text), 0, 1);
    CLumoDictionaryInfo dictionary;
    b.loadInto(dictionary);
    const int32_t row = b.memberIndex(s);
    const int32_t tag = dictionary.getMemberLinks(row)->positionTag;
    const struct {
        const char* name;
        int32_t type, member;
        bool based;
    } cases[] = {
        {"member of its own type", based, row, true},
        {"member row set to a type without base", plain, row, false},
        {"member row with no type", -1, row, false},
        {"no member row", based, -1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NXDModelIterator it(nullptr, &pool, &model, pool.getInstance(&dictionary, root, plain, -1, -1));
        it.moveToChild(pool.getInstance(&dictionary, tag, c.type, c.member, -1));
        EXPECT_EQ(it.hasBaseTypeChild(), c.based);
        EXPECT_EQ(it.moveToBaseTypeChild(), c.based);
        EXPECT_EQ(it.getDepth(), c.based ? 3 : 2);
    }
}

// A level's members that may occur, one after another, up to the parent
// when none is left; the quick moves land where the general ones do, or
// decline and change nothing (no free identity, a last member, trace on).
TEST_F(NXDModelIteratorTest, OccurringMembersAndTheQuickMoves)
{
    startAtMessage();
    const LumoMemberLinks* links = nullptr;
    EXPECT_FALSE(live->moveToFirstChildQuickly(links));  // the message has no member row
    ASSERT_TRUE(live->moveToFirstChild());
    // Nothing released yet: no identity is free.
    ASSERT_EQ(pool.getFreeCount(), 0u);
    EXPECT_FALSE(live->moveToNextSiblingQuickly(links));
    EXPECT_EQ(top(), at(2, e1, str, im1));

    startAtMessage();
    std::vector<std::string> seen;
    bool first = true;
    while (live->moveToOccurringMember(first)) {
        seen.push_back(top());
        if (live->getCurrentPosition()->getMemberIndex() != im2) continue;
        bool inner = true;
        while (live->moveToOccurringMember(inner)) seen.push_back(top());
        seen.push_back(top());
    }
    seen.push_back(top());
    EXPECT_EQ(seen, (std::vector<std::string>{at(2, e1, str, im1), at(2, g, inner, im2), at(3, e3, str, in1),
                                              at(3, e4, str, in2), at(2, g, inner, im2), at(2, e2, str, im3),
                                              at(1, msg, body, -1)}));
    EXPECT_FALSE(first);

    for (int traced = 0; traced < 2; ++traced) {
        SCOPED_TRACE(traced);
        std::unique_ptr<RecordCapture> capture(traced ? new RecordCapture(4) : nullptr);
        startAtMessage();
        ASSERT_TRUE(live->moveToFirstChild());
        EXPECT_EQ(live->moveToNextSiblingQuickly(links), !traced);
        if (traced) {
            EXPECT_EQ(top(), at(2, e1, str, im1));
            ASSERT_TRUE(live->moveToNextSibling());
            EXPECT_FALSE(live->moveToFirstChildQuickly(links));
            EXPECT_EQ(top(), at(2, g, inner, im2));
            continue;
        }
        EXPECT_EQ(top(), at(2, g, inner, im2));
        EXPECT_EQ(links, d->getMemberLinks(im2));
        // The new top is handed over too: the one now on the stack.
        NXDItemIdentity* moved = nullptr;
        ASSERT_TRUE(live->moveToFirstChildQuickly(links, moved));
        EXPECT_EQ(top(), at(3, e3, str, in1));
        EXPECT_EQ(links, d->getMemberLinks(in1));
        EXPECT_EQ(moved, live->getCurrentPosition());
        ASSERT_TRUE(live->moveToNextSiblingQuickly(links, moved));
        EXPECT_EQ(top(), at(3, e4, str, in2));
        EXPECT_EQ(moved, live->getCurrentPosition());
        EXPECT_FALSE(live->moveToNextSiblingQuickly(links));  // the last counted member
        EXPECT_FALSE(live->moveToFirstChildQuickly(links));   // a simple type
        EXPECT_EQ(top(), at(3, e4, str, in2));
    }
    live.reset();
}

TEST_F(NXDModelIteratorTest, LeavingOpenContentLeavesTheMemberItFollows)
{
    startAtMessage();
    ASSERT_TRUE(live->moveToFirstChild());
    live->moveToChild(id(e6, str, NXD_OPEN_DEFINED_ELEMENT));
    EXPECT_TRUE(live->moveToParent());
    EXPECT_EQ(live->getDepth(), 1);
    live->moveToChild(id(-1, -1, NXD_OPEN_ELEMENT));
    EXPECT_FALSE(live->moveToParent());  // the second level would be the message
    EXPECT_EQ(live->getDepth(), 1);
    ASSERT_TRUE(live->moveToFirstChild());
    EXPECT_TRUE(live->moveToParent());
    EXPECT_EQ(live->getDepth(), 1);
}

TEST_F(NXDModelIteratorTest, TraceNamesAndPaths)
{
    startAtMessage();
    ASSERT_TRUE(live->moveToFirstChild());
    ASSERT_TRUE(live->moveToNextSibling());
    ASSERT_TRUE(live->moveToFirstChild());
    EXPECT_EQ(U8(live->getTraceFullPath()), "/Msg/G/E3");
    EXPECT_EQ(U8(live->getTraceMessageName()), "Msg");
    EXPECT_EQ(U8(live->getTraceName(1)), "G");
    EXPECT_EQ(U8(live->getTraceName(3)), "");

    struct Case {
        int tag, type, member;
        const char* name;
    };
    const Case cases[] = {
        {-1, inner, -1, "SEQUENCE"},  {-1, other, -1, "UNORDEREDSET"},
        {-1, -1, -1, "GROUP"},        {-1, str, NXD_FIRST_CHILD_MARKER, "FIRST_CHILD_MARKER"},
        {e1, str, NXD_OPEN_DEFINED_ELEMENT, "OPENDEFINED_E1"}, {-1, -1, NXD_OPEN_ELEMENT, "OPEN_ELEMENT"},
        {otherMsg, other, -1, "OtherMsg"},
    };
    for (const Case& c : cases) {
        live->moveToChild(id(c.tag, c.type, c.member));
        EXPECT_EQ(U8(live->getTraceName(0)), c.name);
    }
}

// A child search that matched two levels below the start replays the child
// and then the grandchild onto the live iterator, and leaves the path empty.
TEST_F(NXDModelIteratorTest, PathReplaysAChildSearch)
{
    startAtMessage();
    NXDModelIteratorPath path(*live);
    EXPECT_TRUE(path.isEmpty());
    EXPECT_EQ(path.getDepth(), 0);
    path.clearCachedPath();
    path.setStartPosition();
    ASSERT_TRUE(path.moveToFirstChild());
    ASSERT_TRUE(path.moveToNextSibling());
    ASSERT_TRUE(path.moveToFirstChild());
    EXPECT_EQ(path.getPathIndex(), 2);
    EXPECT_EQ(U8(path.getTraceFullPath()), "/Msg/G/E3");

    path.moveToNextPositionInCachedPath();  // the start is the live position itself
    live->moveToChild(path.getNextModelPositionFromCachedPath());
    EXPECT_FALSE(path.isEmpty());
    live->moveToChild(path.getNextModelPositionFromCachedPath());
    EXPECT_TRUE(path.isEmpty());
    EXPECT_EQ(path.getNextModelPositionFromCachedPath(), nullptr);
    EXPECT_EQ(top(), at(3, e3, str, in1));
    EXPECT_EQ(U8(live->getTraceFullPath()), "/Msg/G/E3");
}

// A failed sibling search, one that went up a level, and a replaced
// candidate each give their copies back once; replaying the shared start
// hands out a copy; a replay dropped halfway keeps off what it handed out.
TEST_F(NXDModelIteratorTest, PathGivesBackWhatItDropsOnce)
{
    startAtMessage();
    ASSERT_TRUE(live->moveToFirstChild());
    ASSERT_TRUE(live->moveToNextSibling());
    ASSERT_TRUE(live->moveToFirstChild());
    const size_t liveCount = pool.getOutstandingCount();
    {
        NXDModelIteratorPath path(*live);
        path.setStartPosition(path.getCopiedStartPosition(0));
        ASSERT_TRUE(path.moveToNextSibling());
        path.moveToSibling(id(e6, str, NXD_OPEN_DEFINED_ELEMENT));
        EXPECT_EQ(pool.getOutstandingCount(), liveCount + 1);
        EXPECT_TRUE(path.moreLevelsToSearch(0));
        path.addUpwardMoveToCachedPath();
        EXPECT_EQ(pool.getOutstandingCount(), liveCount);
        path.setStartPosition(path.getCopiedStartPosition(0));
        EXPECT_TRUE(path.getCurrentPosition()->sameAs(*live->getParentPosition(1)));
        path.addUpwardMoveToCachedPath();
        EXPECT_FALSE(path.moreLevelsToSearch(0));
        path.setStartPosition(path.getCopiedStartPosition(0));
        EXPECT_EQ(U8(path.getTraceFullPath()), "../../Msg");
        EXPECT_TRUE(path.hasLevelEnded());
        path.clearCachedPath();
        EXPECT_EQ(pool.getOutstandingCount(), liveCount);

        path.setStartPosition(path.getCopiedStartPosition(0));
        ASSERT_TRUE(path.moveToFirstSibling());
        EXPECT_EQ(path.getCurrentPosition()->getMemberIndex(), in1);
        ASSERT_TRUE(path.moveToNextSibling());
        path.setStartPosition();
        NXDItemIdentity* handed = path.getNextModelPositionFromCachedPath();
        EXPECT_NE(handed, live->getCurrentPosition());
        EXPECT_TRUE(handed->sameAs(*live->getCurrentPosition()));
        handed->release(&pool);
        NXDItemIdentity* marker = id(-1, inner, NXD_FIRST_CHILD_MARKER);
        EXPECT_TRUE(path.replaceFirstChildMarkerWithActualFirstChild(marker));
        EXPECT_EQ(marker->getMemberIndex(), in1);
        EXPECT_EQ(marker->getTagIndex(), e3);
        marker->setTypeIndex(str);
        marker->setMemberIndex(NXD_FIRST_CHILD_MARKER);
        EXPECT_FALSE(path.replaceFirstChildMarkerWithActualFirstChild(marker));
        marker->release(&pool);

        // A replay dropped halfway gives back what the path still holds,
        // and not the entry already handed out.
        path.setStartPosition(path.getCopiedStartPosition(0));
        path.moveToChild(id(e6, str, NXD_OPEN_DEFINED_ELEMENT));
        path.moveToChild(id(e6, str, NXD_OPEN_ELEMENT));
        path.moveToNextPositionInCachedPath();
        NXDItemIdentity* first = path.getNextModelPositionFromCachedPath();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->getMemberIndex(), NXD_OPEN_DEFINED_ELEMENT);
        EXPECT_FALSE(path.isEmpty());
        EXPECT_EQ(pool.getOutstandingCount(), liveCount + 3);
        path.clearCachedPath();
        EXPECT_EQ(pool.getOutstandingCount(), liveCount + 1);
        first->release(&pool);
        path.setStartPosition(path.getCopiedStartPosition(0));
    }
    EXPECT_EQ(pool.getOutstandingCount(), liveCount);
}

// The moves have a quiet form and a form that writes their entry and exit
// records: both land on the same positions with the same answers, and
// leaving open content notes it between the records of the move.
TEST_F(NXDModelIteratorTest, MovesLandAlikeWithAndWithoutTheirRecords)
{
    auto walk = [this]() {
        startAtMessage();
        std::vector<std::string> seen;
        auto note = [&](bool answer) { seen.push_back((answer ? "+" : "-") + top()); };
        note(live->moveToFirstChild());
        note(live->moveToFirstChild());
        note(live->moveToNextSibling());
        note(live->moveToFirstChild());
        note(live->moveToNextSibling());
        note(live->isLastChild());
        note(live->moveToBaseTypeChild());
        live->moveToChild(nullptr);
        note(true);
        live->moveToChild(id(e6, str, NXD_OPEN_DEFINED_ELEMENT));
        note(live->moveToParent());
        note(live->moveToParent());
        note(live->moveToParent());
        live.reset();
        return seen;
    };
    const std::vector<std::string> quiet = walk();
    const std::string first = at(2, e1, str, im1), group = at(2, g, inner, im2), last = at(3, e4, str, in2);
    EXPECT_EQ(quiet, (std::vector<std::string>{"+" + first, "-" + first, "+" + group, "+" + at(3, e3, str, in1),
                                               "+" + last, "+" + last, "-" + last, "+" + last, "+" + group,
                                               "+" + at(1, msg, body, -1), "-" + at(1, msg, body, -1)}));
    RecordCapture capture(4);
    EXPECT_EQ(walk(), quiet);
    std::vector<std::string> parentRecords;
    for (const std::string& line : capture.lines())
        if (line.find("NXDModelIterator::moveToParent") != std::string::npos) parentRecords.push_back(line);
    EXPECT_EQ(parentRecords,
              (std::vector<std::string>{
                  "debug-entry NXDModelIterator::moveToParent | /Msg/G/E4/OPENDEFINED_E6",
                  "debug-trace NXDModelIterator::moveToParent | Leaving open or open-defined content - moving up past "
                  "the member it follows",
                  "debug-exit NXDModelIterator::moveToParent | true | /Msg/G",
                  "debug-entry NXDModelIterator::moveToParent | /Msg/G",
                  "debug-exit NXDModelIterator::moveToParent | true | /Msg",
                  "debug-entry NXDModelIterator::moveToParent | /Msg",
                  "debug-exit NXDModelIterator::moveToParent | false | /Msg"}));
}

// A parser keeps one iterator from message to message: reset gives back
// every position of the previous message, wherever it stood (deep, on open
// content, or emptied), and the iterator then moves as a new one made at
// the same start does.
TEST_F(NXDModelIteratorTest, AResetIteratorMovesAsANewOne)
{
    auto walk = [&](NXDModelIterator& it) {
        std::vector<std::string> seen;
        auto note = [&](bool moved) { seen.push_back(std::to_string(moved) + " " + U8(it.getTraceFullPath())); };
        note(it.moveToFirstChild());
        note(it.moveToNextSibling());
        note(it.moveToFirstChild());
        note(it.moveToParent());
        note(it.moveToNextSibling());
        note(it.moveToParent());
        note(it.moveToParent());
        return seen;
    };
    startAtMessage();
    const std::vector<std::string> fresh = walk(*live);
    ASSERT_EQ(fresh.front(), "1 /Msg/E1");
    // Where the previous message left it: two levels down, on open content,
    // or with no position at all.
    for (int left = 0; left < 3; ++left) {
        SCOPED_TRACE(left);
        if (left == 0) {
            ASSERT_TRUE(live->moveToFirstChild());
            ASSERT_TRUE(live->moveToNextSibling());
            ASSERT_TRUE(live->moveToFirstChild());
        } else if (left == 1) {
            live->moveToChild(id(-1, -1, NXD_OPEN_ELEMENT));
        } else {
            live->reset(nullptr);
            EXPECT_EQ(live->getDepth(), 0);
        }
        live->reset(id(msg, body, -1));
        EXPECT_EQ(live->getDepth(), 1);
        EXPECT_EQ(walk(*live), fresh);
        EXPECT_EQ(pool.getOutstandingCount(), 1u);
    }
}
