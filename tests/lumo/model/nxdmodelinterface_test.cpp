/*
 * Checks the pool that hands out item identities and the model interface that reads a dictionary
 * through them. Each identity names a position by tag, type, member and repeat index and carries
 * the dictionary those indexes refer to. The tests wrap pooled identities in guards, pass them to
 * the model, and compare the properties, parent properties, delimiters or completed indexes that
 * come back. Delimiters that depend on a service string have an order of calls: the map is set up
 * for a message first, then updated, then read.
 */
#include "nxdmodelinterface.h"

#include "lumomodelfixture.h"
#include "nxditemidentity.h"
#include "vornexception.h"
#include "vornmessages.h"
#include "wtext.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The order is tag, type, member, repeat, so one string comparison covers the whole position and a
// failure prints all four indexes.
std::string ids(const NXDItemIdentity& id)
{
    return std::to_string(id.getTagIndex()) + "," + std::to_string(id.getTypeIndex()) + "," +
           std::to_string(id.getMemberIndex()) + "," + std::to_string(id.getRepeatIndex());
}

// The pool belongs to the fixture and guards are locals of the test body, so each guard gives its
// identity back while the pool still exists.
class NXDModelInterfaceTest : public ::testing::Test, public LumoModelFixture {
protected:
    // The repeat index starts at -1. The identity is taken out of the pool, so the caller has to
    // give it back, which the tests do by wrapping it in a guard.
    NXDItemIdentity* id(int tag, int type, int member) { return pool.getInstance(d.get(), tag, type, member, -1); }
    NXDItemIdentityFactory pool;
    NXDModelInterface model{nullptr};
};

}  // namespace

// Free identities are handed out last in, first out, and a release is refused when the identity is
// already free or belongs to another pool.
TEST(NXDItemIdentityFactoryTest, ReusesLastReleasedFirstAndRefusesSecondRelease)
{
    NXDItemIdentityFactory pool;
    NXDItemIdentity* a = pool.getInstance(nullptr, 1, 2, 3, 4);
    NXDItemIdentity* b = pool.getInstance(nullptr, 5, 6, 7, 8);
    // With a released before b, b is on top of the free ones, so the next request gets b and the
    // one after it gets a.
    a->release(&pool);
    b->release(&pool);
    EXPECT_EQ(ids(*b), "5,6,7,8");  // values stay until handed out again
    NXDItemIdentity* c = pool.getInstance(nullptr, 9, 10, 11, 12);
    NXDItemIdentity* e = pool.getInstance(nullptr, 13, 14, 15, 16);
    EXPECT_EQ(c, b);
    EXPECT_EQ(e, a);
    EXPECT_EQ(ids(*c), "9,10,11,12");
    // Four requests were served by two objects, which shows the free ones were used before new
    // ones were made.
    EXPECT_EQ(pool.getCreatedCount(), 2u);

    c->release(&pool);
    c->release(&pool);  // would hand c out twice
    EXPECT_EQ(pool.getRefusedReleaseCount(), 1u);
    EXPECT_EQ(pool.getFreeCount(), 1u);
    // The refusal is counted by the pool that was asked, so this needs a second pool with its own
    // count of zero.
    NXDItemIdentityFactory other;
    other.release(e);  // not its identity
    EXPECT_EQ(other.getRefusedReleaseCount(), 1u);
    // One identity is free here, so one call reuses c and the other has to make a new one. Had the
    // second release been accepted, both calls would return c.
    EXPECT_NE(pool.getInstance(nullptr, 0, 0, 0, 0), pool.getInstance(nullptr, 0, 0, 0, 0));
}

TEST(NXDItemIdentityFactoryTest, GuardGivesBackOnceWhenASearchThrows)
{
    NXDItemIdentityFactory pool;
    try {
        // Still held when the exception is thrown, so only the guard's destructor can give it back
        // during unwinding.
        NXDPooledIdentity copy(&pool, pool.getInstance(nullptr, 1, -1, -1, -1));
        NXDPooledIdentity passedOn(&pool, pool.getInstance(nullptr, 2, -1, -1, -1));
        // take() ends the guard's ownership. Without that, the destructor would release the same
        // identity again and the refused count below would be 1.
        passedOn.take()->release(&pool);
        throw std::runtime_error("search failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(pool.getOutstandingCount(), 0u);
    EXPECT_EQ(pool.getRefusedReleaseCount(), 0u);
}

TEST_F(NXDModelInterfaceTest, ElementPropertiesComeFromTheMemberRowElseTheElementRow)
{
    // An index of -1 means the position names no row of that kind. Expected values of -1 for the
    // pattern index and the physical type mean that none is set.
    struct Case {
        const char* name;
        int tag, type, member;
        std::string tagText;
        int32_t length;
        int32_t patternIndex;
        std::string pattern;
        int32_t physical;
        int32_t interpret;
        std::string memberTag;
        std::pair<unsigned short, bool> padding;
    };
    // The member row answers first: im1 gives M1 with length 5. A marker such as NXD_OPEN_ELEMENT
    // is no member row, so e1 answers instead with length 7 and [A-Z]+. For e2 with im3 the member
    // has no pattern, so index 2 comes from the element. Indexes of 999 give the same answers as
    // having no rows at all.
    const std::vector<Case> cases = {
        // A row without a padding character classifies as {0, true}; only a
        // position without rows has the default {'0', true}.
        {"member row wins, even when empty", -1, -1, im1, "M1", 5, 3, "[a-z]+", -1, 0, "M1", {0, true}},
        {"element row", e1, -1, -1, "E1", 7, 1, "[A-Z]+", 1, 0, "", {0, true}},
        {"member without pattern falls to the element's", e2, -1, im3, "", 0, 2, "", -1, 1, "", {0, true}},
        {"open element reads the element row", e1, -1, NXD_OPEN_ELEMENT, "E1", 7, 1, "[A-Z]+", 1, 0, "", {0, true}},
        {"open-defined", e1, -1, NXD_OPEN_DEFINED_ELEMENT, "E1", 7, 1, "[A-Z]+", 1, 0, "", {0, true}},
        {"first-child marker", e1, str, NXD_FIRST_CHILD_MARKER, "E1", 7, 1, "[A-Z]+", 1, 0, "", {0, true}},
        {"nothing present", -1, -1, -1, "", 0, -1, "", -1, 0, "", {'0', true}},
        {"indexes past the tables", 999, 999, 999, "", 0, -1, "", -1, 0, "", {'0', true}},
        {"padding character", -1, -1, in1, "N1", 0, -1, "", -1, 0, "N1", {'*', true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NXDPooledIdentity p(&pool, id(c.tag, c.type, c.member));
        EXPECT_EQ(U8(model.GetTag(*p)), c.tagText);
        EXPECT_EQ(model.GetElementLength(*p), c.length);
        EXPECT_EQ(model.GetDataPatternIndex(*p), c.patternIndex);
        EXPECT_EQ(U8(model.GetDataPattern(*p)), c.pattern);
        EXPECT_EQ(model.GetPhysicalType(*p), c.physical);
        EXPECT_EQ(static_cast<int>(model.GetInterpretElementValue(*p)), c.interpret);
        EXPECT_EQ(U8(model.GetMemberLevelTag(*p)), c.memberTag);
        EXPECT_EQ(model.GetClassifiedPaddingChar(*p), c.padding);
    }
    // Without a dictionary nothing is present.
    NXDPooledIdentity none(&pool, pool.getInstance(nullptr, 0, 0, 0, -1));
    // The indexes are 0 here, not -1, so it is the null dictionary alone that makes the answers
    // empty.
    EXPECT_EQ(U8(model.GetTag(*none)), "");
    EXPECT_EQ(model.GetParentTagLength(*none), -1);
}

// The parent is found from the member row, so positions that carry only a member index are enough,
// and a position without one has no parent to read.
TEST_F(NXDModelInterfaceTest, ParentPropertiesAndServiceStringSeparators)
{
    NXDPooledIdentity m(&pool, id(-1, -1, im1));
    NXDPooledIdentity n(&pool, id(-1, -1, in1));
    NXDPooledIdentity root(&pool, id(msg, -1, -1));
    EXPECT_EQ(model.GetParentTagLength(*m), 4);
    EXPECT_EQ(model.GetParentDataElementSeparation(*m), 0);
    EXPECT_EQ(model.GetParentTypeComposition(*m), 5);
    // im1 and in1 are each the first member of their own type, so the expected answer is the index
    // asked with.
    EXPECT_EQ(model.GetParentFirstMemberIndex(*m), im1);
    EXPECT_EQ(model.GetParentDataElementSeparation(*n), 2);
    EXPECT_EQ(model.GetParentFirstMemberIndex(*n), in1);
    EXPECT_EQ(model.GetParentTypeComposition(*root), -1);
    EXPECT_EQ(model.GetParentFirstMemberIndex(*root), -1);
    EXPECT_EQ(U8(model.GetParentTagDataSeparator(*root).getValue()), "");

    // Starting with text in it shows that the call replaces the string and does not append, and
    // that it empties it when there is neither tag nor separator.
    VornWstring out = W(L"stale");
    model.GetTagAndParentTagDataSeparator(*n, out);
    // N1 has a literal separator, so this works before a service-string map exists.
    EXPECT_EQ(U8(out), "N1=");
    model.GetTagAndParentTagDataSeparator(*root, out);
    EXPECT_EQ(U8(out), "");

    // A separator that depends on a service string needs this parse's map:
    // without one it is an error, not a null dereference.
    try {
        model.GetParentTagDataSeparator(*m);
        ADD_FAILURE() << "no failure";
    } catch (const VornParserException& e) {
        EXPECT_EQ(e.messageNumber(), CP_LUMO_INTERNAL_ERROR);
        EXPECT_EQ(e.insertTexts()[0], "No service-string markup map has been set up for this parse");
    }
    // From here the placeholder in M1's separator resolves to its default, "+".
    model.SetupSSMarkupStringMap(*root);
    EXPECT_EQ(U8(model.GetParentTagDataSeparator(*m).getValue()), "+");
    model.GetTagAndParentTagDataSeparator(*m, out);
    EXPECT_EQ(U8(out), "M1+");
}

// Two messages in a row, both with the same non-default EDIFACT service
// string: the second must end up with the same delimiters as the first.
TEST_F(NXDModelInterfaceTest, EachMessageStartsFromTheDefaultServiceCharacters)
{
    NXDPooledIdentity root(&pool, id(msg, body, -1));
    NXDPooledIdentity member(&pool, id(-1, -1, im1));
    NXDPooledIdentity una(&pool, id(e2, -1, im3));
    const MarkupString& escape = d->getLumoMsgSetDefinition().escapeCharacter;
    // Without a placeholder in the escape character the conversions below would have nothing to
    // replace, so the test stops here.
    ASSERT_TRUE(escape.containsSSValue());
    // A copy taken in one message keeps its text while the next converts.
    MarkupString taken;
    for (int message = 0; message < 2; ++message) {
        SCOPED_TRACE(message);
        // Drops the "#" and "!" the previous message ended with. Until something changes, the map
        // refers to the dictionary's shared forms and owns no array.
        model.SetupSSMarkupStringMap(*root);
        EXPECT_FALSE(model.ssMarkupStringMapOwnsArray());
        EXPECT_EQ(U8(model.GetParentTagDataSeparator(*member).getValue()), "+");
        EXPECT_EQ(U8(model.GetServiceStringMarkup(d.get(), escape).getValue()), "?");
        // Unit 1 is the data separator and unit 3 the escape, so ":*./ '" turns "+" into "*" and
        // "?" into "/". The map now needs converted forms of its own.
        EXPECT_TRUE(model.UpdateFromServiceString(*una, INTERPRET_EDIFACT_SERVICE_STRING, W(L":*./ '")));
        EXPECT_TRUE(model.ssMarkupStringMapOwnsArray());
        EXPECT_EQ(U8(model.GetParentTagDataSeparator(*member).getValue()), "*");
        EXPECT_EQ(U8(model.GetServiceStringMarkup(d.get(), escape).getValue()), "/");
        if (message == 1) {
            // Still the "#" copied at the end of message 0, although the map has since been set up
            // again and converted to "*".
            EXPECT_EQ(U8(taken.getValue()), "#");
        }
        // A second change is made from the placeholder forms again.
        EXPECT_TRUE(model.UpdateFromServiceString(*una, INTERPRET_EDIFACT_SERVICE_STRING, W(L":#.! '")));
        // Converting the "*" left by the first change would find no placeholder to replace, and
        // the separator would stay "*".
        EXPECT_EQ(U8(model.GetParentTagDataSeparator(*member).getValue()), "#");
        EXPECT_EQ(U8(model.GetServiceStringMarkup(d.get(), escape).getValue()), "!");
        taken = model.GetParentTagDataSeparator(*member);
    }
    // A service string that changes nothing leaves the shared default forms.
    model.SetupSSMarkupStringMap(*root);
    // These are the default characters, so the answer is false and no array is made.
    EXPECT_FALSE(model.UpdateFromServiceString(*una, INTERPRET_EDIFACT_SERVICE_STRING, W(L":+.? '")));
    EXPECT_FALSE(model.ssMarkupStringMapOwnsArray());
    // Addresses are compared, because the point is that the dictionary's own entry comes back and
    // not an equal copy.
    EXPECT_EQ(&model.GetServiceStringMarkup(d.get(), escape),
              &d->getSSMarkupStringMap().getMarkupStringValue(escape.getIndexIntoSSTable()));
    // Markup that holds no placeholder is itself.
    const MarkupString plain(W(L";"), 0, -1);
    EXPECT_EQ(&model.GetServiceStringMarkup(d.get(), plain), &plain);
    // An index outside the descriptor's table is a bad dictionary index.
    const MarkupString bad(W(L"XSS"), MarkupString::SERVICE_STRING_VALUES, 99);
    try {
        model.GetServiceStringMarkup(d.get(), bad);
        ADD_FAILURE() << "no failure";
    } catch (const VornParserException& e) {
        EXPECT_EQ(e.messageNumber(), CP_LUMO_BAD_DICT_INDEX);
    }
}

TEST_F(NXDModelInterfaceTest, PositionsFromTagsKeysAndRows)
{
    // All three indexes start at 7, so a value that the lookup fails to overwrite would show.
    NXDPooledIdentity p(&pool, id(7, 7, 7));
    model.ConstructIdFromTagname(W(L"DUP"), *p);  // the local element at a lower row is skipped
    // A tag that is found sets the element's row and type and member index -3. An unknown tag
    // gives -1 for both and member index -2.
    EXPECT_EQ(ids(*p), std::to_string(e6) + "," + std::to_string(str) + ",-3,-1");
    model.ConstructIdFromTagname(W(L"NONE"), *p);
    EXPECT_EQ(ids(*p), "-1,-1,-2,-1");
    EXPECT_EQ(p->getDictionary(), d.get());

    NXDPooledIdentity k(&pool, id(-1, 5, 6));
    // A key match sets only the tag index; type 5 and member 6 stay. The failed lookup for K2
    // below leaves the earlier result in place.
    EXPECT_TRUE(model.getMessageIdentityForMessageKey(W(L"K1"), *k));
    EXPECT_EQ(ids(*k), std::to_string(e2) + ",5,6,-1");  // the lower of two rows with that key
    EXPECT_FALSE(model.getMessageIdentityForMessageKey(W(L"K2"), *k));
    EXPECT_EQ(ids(*k), std::to_string(e2) + ",5,6,-1");

    NXDPooledIdentity u(&pool, id(-1, -1, im2));
    model.updateIdFromDictionary(*u);
    EXPECT_EQ(ids(*u), std::to_string(g) + "," + std::to_string(inner) + "," + std::to_string(im2) + ",-1");
    // Only indexes that are -1 are filled in: body stays, where the position above got inner from
    // the member row.
    NXDPooledIdentity kept(&pool, id(-1, body, im2));
    model.updateIdFromDictionary(*kept);
    EXPECT_EQ(ids(*kept), std::to_string(g) + "," + std::to_string(body) + "," + std::to_string(im2) + ",-1");
    // With no member row, the type comes from the element row.
    NXDPooledIdentity fromTag(&pool, id(e1, -1, -1));
    model.updateIdFromDictionary(*fromTag);
    EXPECT_EQ(fromTag->getTypeIndex(), str);

    EXPECT_EQ(U8(model.GetTraceName(*u)), "G");
    // The Lumo descriptor's standard type rows carry no names.
    NXDPooledIdentity typeOnly(&pool, id(-1, body, -1));
    EXPECT_EQ(U8(model.GetTraceName(*typeOnly)), "");
}

TEST_F(NXDModelInterfaceTest, AFreshMemberPositionIsCompletedAsTheDictionaryCompletesIt)
{
    // Every member row, one past the last and a marker: the indexes read at
    // load are those updateIdFromDictionary finds.
    const int32_t rows = static_cast<int32_t>(d->getLumoTypeMemberDefinitions().size());
    // Makes sure the loop below runs over real member rows and not just over markers.
    ASSERT_GT(rows, 5);
    for (int32_t member = -4; member <= rows; ++member) {
        SCOPED_TRACE(member);
        NXDPooledIdentity expected(&pool, id(-1, -1, member));
        model.updateIdFromDictionary(*expected);
        NXDPooledIdentity fresh(&pool, NXDModelInterface::newMemberPosition(pool, d.get(), member));
        EXPECT_EQ(ids(*expected), ids(*fresh));
        EXPECT_EQ(d.get(), fresh->getDictionary());
        // Starts with another tag, type, member and repeat index, so setMemberPosition must
        // overwrite them all, including putting repeat 3 back to -1.
        NXDPooledIdentity reused(&pool, id(e6, body, 7));
        reused->setRepeatIndex(3);
        NXDModelInterface::setMemberPosition(*reused, member);
        EXPECT_EQ(ids(*expected), ids(*reused));
    }
}
