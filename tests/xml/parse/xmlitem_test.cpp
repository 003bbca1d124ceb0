// XML items as the parse side makes them: what each kind of definition
// answers about tag class, types, render, data encoding, format and nulls.
#include "parseitem.h"

#include "xmldictbuilder.h"
#include "xmldictionaryinfo.h"
#include "xmltesthelpers.h"
#include "xmlworkerinfo.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace {

// Ends with a zero unit, since the name is passed as a bare pointer without a length. Being
// static, it outlives an item that refers to it.
const unsigned short kE[] = {'e', 0};

// A message Msg of type Body with members: s (string, nillable), n (an
// integer type derived from int, its own logical type String), a member
// without element, a member that is the message Inner, and a union element.
struct Items {
    // Kept after loading because the tests still ask it for member rows and tag identifiers.
    DictBuilder b = xmlDictBuilder();
    // Types and elements are used directly as row indexes, so t.str can be compared with
    // getTypeIndex() and t.msg passed as a row. Members (the ms to mv group) are identifiers that
    // memberIndex must first turn into a row.
    int32_t str, integer, code, body, innerBody, s, n, inner, msg, uni, variety5, v;
    int32_t ms, mn, mAnon, mInner, mv;
    // Items get this as a raw pointer, so the fixture has to outlive every item made from it.
    std::unique_ptr<XMLDictionaryInfo> d;
    Items()
    {
        str = b.simpleType(L"string", LT_STRING);
        integer = b.simpleType(L"int", LT_INTEGER);
        code = b.derivedType(L"code", integer);
        uni = b.unionType(L"either");
        variety5 = b.simpleType(L"five", LT_STRING);
        body = b.complexType(L"Body");
        innerBody = b.complexType(L"InnerBody");
        s = b.element(L"s", str);
        n = b.element(L"n", code);
        v = b.element(L"v", variety5);
        inner = b.message(L"Inner", innerBody);
        ms = b.member(body, s);
        mn = b.member(body, n);
        mAnon = b.localMember(body, L"", str, TagClass::SimpleElement);
        mInner = b.member(body, inner);
        mv = b.member(body, v);
        msg = b.message(L"Msg", body);
        // The type now says String while its base stays Integer. The gap lets the tests tell
        // getLogicalType (String) from getValueLogicalType (Integer) on n.
        b.type(code).logicalType = LT_STRING;
        b.type(variety5).variety = 5;
        b.nillable(s);
        // Inner gets 2 here while its member gets 0 further down, so an item for that member shows
        // by its render which of the two values was read.
        b.tagProperty(inner, L"Render", 2);
        b.tagProperty(msg, L"Render", 3);
        // A typed zero, because a bare 0 is also a null pointer constant and could match an
        // overload that takes text. The value is set for Msg alone, yet the column then exists for
        // the other element rows too, where s reads 0.
        b.tagProperty(msg, L"Encoding", int64_t{0});
        b.tagProperty(msg, L"Format", L"yyyy");
        b.memberProperty(ms, L"Render", 1);
        b.memberProperty(ms, L"Format", L"HH:mm");
        b.memberProperty(mInner, L"Render", int64_t{0});
        // Two separate pairs of mode and text: 5 with -999 for numeric values, 6 with NIL for the
        // others. As both parts differ, a null mode or text in a test shows which pair was chosen.
        b.messageSetProperty(L"Encoding Null Num", 5);
        b.messageSetProperty(L"Encoding Null Num Val", L"-999");
        b.messageSetProperty(L"Encoding Null Non-num", 6);
        b.messageSetProperty(L"Encoding Null Non-num Val", L"NIL");
        d.reset(new XMLDictionaryInfo);
        // Loading comes last, so that the types, properties and direct changes made above are in
        // the dictionary the items read.
        b.loadInto(*d);
    }
    // Makes an item from a member's definition. With the default PARSE_ITEM_DERIVED the item works
    // out its own kind from the records; another value is kept as given.
    std::unique_ptr<ParseItem> member(int32_t memberId, const wchar_t* name = L"x",
                                      ParseItemType type = PARSE_ITEM_DERIVED) const
    {
        // The name must be stored before its pointer is taken. A deque does not move its elements
        // on push_back, so the pointers held by earlier items stay valid as more names are added.
        kept.push_back(W(name));
        return std::unique_ptr<ParseItem>(new ParseItem(nullptr, nullptr, d.get(), kept.back().c_str(), none,
                                                        WHERE_TYPE_MEMBER, b.memberIndex(memberId), -1, type));
    }
    // Makes an item from an element or message row. Unlike member(), it passes the number on
    // unchanged, because these numbers are already rows.
    std::unique_ptr<ParseItem> tag(int32_t row, const wchar_t* name = L"x") const
    {
        kept.push_back(W(name));
        return std::unique_ptr<ParseItem>(new ParseItem(nullptr, nullptr, d.get(), kept.back().c_str(), none,
                                                        WHERE_TAG, row, -1, PARSE_ITEM_DERIVED));
    }
    // An item refers to its name and namespace: they are kept here for as
    // long as the items.
    mutable std::deque<VornWstring> kept;
    // Shared by the items as their empty namespace. A temporary in its place would be gone while
    // an item still refers to it.
    const VornWstring none;
};

}  // namespace

TEST(XMLItemTest, SelfDefinedItem)
{
    Items t;
    // Named locals declared before the item, because the item refers to them and the test reads
    // both back through it.
    const VornWstring name = W(L"free"), uri = W(L"urn:x");
    // This constructor takes an item type, a kind and a type index. The -1 at the end means that
    // no dictionary type defines the item. The longer form, used by member() and tag(), takes the
    // place of the definition and its row instead.
    ParseItem item(nullptr, nullptr, t.d.get(), name.c_str(), uri, 3, PARSE_ITEM_ELEMENT, -1);
    EXPECT_EQ(item.getWhereDefined(), WHERE_SELF_DEFINED);
    EXPECT_EQ(item.getItemType(), 3);
    EXPECT_EQ(item.getTagClass(), TAG_CLASS_COMPLEX);
    EXPECT_EQ(item.getTypeIndex(), -1);
    // With no type to ask, the value counts as a string although item type 3 is of the complex
    // class.
    EXPECT_EQ(item.getLogicalType(), LT_STRING);
    EXPECT_EQ(item.getValueLogicalType(), LT_STRING);
    EXPECT_EQ(item.getBaseLogicalType(), LT_NONE);
    EXPECT_EQ(item.getRender(), RENDER_NONE);
    EXPECT_EQ(item.getDataEncoding(), ENCODING_NONE);
    EXPECT_EQ(text(item.getFormat()), "");
    // Without a definition both identifiers are -1. That differs from the 0 that a defined item
    // answers when it has no element or no member.
    EXPECT_EQ(item.getTagId(), -1);
    EXPECT_EQ(item.getMemberId(), -1);
    EXPECT_FALSE(item.isNullable());
    EXPECT_EQ(text(item.getXMLName()), "free");
    EXPECT_EQ(U8(item.getNamespace()), "urn:x");
    EXPECT_FALSE(item.valueSent);
    EXPECT_EQ(item.lastSimpleChildMemberIndex, -1);
    EXPECT_EQ(item.parseItemType, PARSE_ITEM_ELEMENT);
    // A string value: the non-numeric null encoding of the message set.
    EXPECT_EQ(item.getNullMode(), 6);
    EXPECT_EQ(text(item.getNullText()), "NIL");
}

TEST(XMLItemTest, ItemDefinedByAType)
{
    Items t;
    ParseItem item(nullptr, nullptr, t.d.get(), W(L"typed").c_str(), VornWstring(), 5, PARSE_ITEM_ELEMENT, t.code);
    EXPECT_EQ(item.getWhereDefined(), WHERE_TYPE);
    // The 5 passed in becomes 11 because a type defines the item. Both numbers belong to the
    // message class, so the tag class stays the same, as it does for 0 to 9 (simple) and 2 to 10
    // (complex).
    EXPECT_EQ(item.getItemType(), 11);
    EXPECT_EQ(item.getTagClass(), TAG_CLASS_MESSAGE);
    EXPECT_EQ(item.getRender(), RENDER_ELEMENT);
    EXPECT_EQ(text(item.getFormat()), "I");
    EXPECT_EQ(item.getDataEncoding(), ENCODING_NONE);
    EXPECT_EQ(item.getLogicalType(), LT_STRING);
    EXPECT_EQ(item.getValueLogicalType(), LT_INTEGER) << "the base type's";
    // The null encoding is chosen by the value's logical type, Integer from the base, and not by
    // the type's own String. So the numeric pair 5 and -999 applies, not 6 and NIL.
    EXPECT_EQ(item.getNullMode(), 5);
    EXPECT_EQ(text(item.getNullText()), "-999");
    // Item types 0 and 2 become 9 and 10; others stay.
    EXPECT_EQ(ParseItem(nullptr, nullptr, t.d.get(), nullptr, VornWstring(), 0, PARSE_ITEM_ELEMENT, t.str)
                  .getItemType(),
              9);
    EXPECT_EQ(ParseItem(nullptr, nullptr, t.d.get(), nullptr, VornWstring(), 2, PARSE_ITEM_ELEMENT, t.str)
                  .getItemType(),
              10);
    EXPECT_EQ(ParseItem(nullptr, nullptr, t.d.get(), nullptr, VornWstring(), 3, PARSE_ITEM_ELEMENT, t.str)
                  .getItemType(),
              3);
}

TEST(XMLItemTest, TypeMemberItems)
{
    Items t;
    std::unique_ptr<ParseItem> s = t.member(t.ms);
    EXPECT_EQ(s->getItemType(), 1);
    EXPECT_EQ(s->getTagClass(), TAG_CLASS_SIMPLE);
    EXPECT_EQ(s->parseItemType, PARSE_ITEM_ATTRIBUTE) << "render 1";
    EXPECT_EQ(s->getRender(), RENDER_ATTRIBUTE);
    EXPECT_EQ(s->getTagId(), t.b.tagId(t.s));
    // The item was made from a row but answers the member's identifier, the number that
    // memberIndex started from.
    EXPECT_EQ(s->getMemberId(), t.ms);
    EXPECT_EQ(s->getTypeIndex(), t.str);
    EXPECT_EQ(text(s->getFormat()), "HH:mm");
    EXPECT_EQ(s->getDataEncoding(), ENCODING_TEXT) << "encoding 0 in an attribute";
    // The nillable mark was set on the element s, and the item for its member answers with it.
    EXPECT_TRUE(s->isNullable());

    std::unique_ptr<ParseItem> n = t.member(t.mn);
    EXPECT_EQ(n->parseItemType, PARSE_ITEM_ELEMENT);
    EXPECT_EQ(n->getLogicalType(), LT_STRING) << "its own type's";
    EXPECT_EQ(n->getBaseLogicalType(), LT_INTEGER);
    EXPECT_EQ(n->getValueLogicalType(), LT_INTEGER);
    EXPECT_EQ(n->getNullMode(), 5);
    EXPECT_FALSE(n->isNullable());

    std::unique_ptr<ParseItem> anon = t.member(t.mAnon, L"");
    EXPECT_EQ(anon->getItemType(), 1) << "no element";
    EXPECT_EQ(anon->parseItemType, PARSE_ITEM_UNNAMED_MEMBER);
    // A defined member without an element answers 0 here, not the -1 of a self-defined item.
    EXPECT_EQ(anon->getTagId(), 0);
    EXPECT_FALSE(anon->isNullable());

    std::unique_ptr<ParseItem> v = t.member(t.mv);
    EXPECT_EQ(v->getItemType(), 12) << "variety 5";
    EXPECT_EQ(v->getTagClass(), TAG_CLASS_NONE);

    // The same member came out as an attribute above. A kind given by the caller wins over the one
    // that its render would lead to.
    std::unique_ptr<ParseItem> given = t.member(t.ms, L"x", PARSE_ITEM_NULL_ELEMENT);
    EXPECT_EQ(given->parseItemType, PARSE_ITEM_NULL_ELEMENT);
}

// A member that is a message takes its render from the message's element.
TEST(XMLItemTest, MessageMemberRendersAsItsMessage)
{
    Items t;
    std::unique_ptr<ParseItem> inner = t.member(t.mInner);
    EXPECT_EQ(inner->getItemType(), 6);
    EXPECT_EQ(inner->getTagClass(), TAG_CLASS_MESSAGE);
    EXPECT_EQ(inner->parseItemType, PARSE_ITEM_MESSAGE);
    // The member's own Render is 0 and the message's is 2; the answer matches the 2. The render
    // does not change the kind, which stays PARSE_ITEM_MESSAGE.
    EXPECT_EQ(inner->getRender(), RENDER_ID_ATTRIBUTE);
    EXPECT_EQ(inner->getValueLogicalType(), LT_NONE);
    EXPECT_EQ(inner->getNullMode(), -1) << "no null encoding for a value of type None";
    // No null encoding gives a null pointer, not an empty text, so callers have to test for it.
    EXPECT_EQ(inner->getNullText(), nullptr);
    EXPECT_FALSE(inner->isNullable());
}

TEST(XMLItemTest, ElementAndMessageRows)
{
    Items t;
    std::unique_ptr<ParseItem> msg = t.tag(t.msg);
    EXPECT_EQ(msg->getItemType(), 6);
    EXPECT_EQ(msg->parseItemType, PARSE_ITEM_MESSAGE);
    EXPECT_EQ(msg->getRender(), RENDER_VALUE_ATTRIBUTE) << "a message's own render";
    EXPECT_EQ(msg->getTagId(), t.b.tagId(t.msg));
    EXPECT_EQ(msg->getMemberId(), 0);
    EXPECT_EQ(text(msg->getFormat()), "yyyy");

    std::unique_ptr<ParseItem> s = t.tag(t.s);
    EXPECT_EQ(s->getItemType(), 1);
    EXPECT_EQ(s->parseItemType, PARSE_ITEM_ELEMENT);
    // Render 1 belongs to the member ms. An item made from the element's own row does not take it
    // over, so s is an attribute as a member and an element here.
    EXPECT_EQ(s->getRender(), RENDER_ELEMENT) << "elements other than messages render as elements";
    EXPECT_EQ(s->getDataEncoding(), ENCODING_CDATA) << "a column without a value for the row reads 0";
    EXPECT_TRUE(s->isNullable());
    // An empty name does not turn a message row into an unnamed member.
    EXPECT_EQ(t.tag(t.inner, L"")->parseItemType, PARSE_ITEM_MESSAGE);
}

TEST(XMLItemTest, DataEncodingFollowsTheRender)
{
    struct Case {
        int64_t encoding, render;
        EDataEncoding expected;
    };
    // Encoding 0 depends on the render: 1, 3 and 4 give text, while 0 and 2 give CDATA. The last
    // cases cover the other encodings: -1 gives none, 1 text and 2 base64.
    const Case cases[] = {
        {0, 1, ENCODING_TEXT},  {0, 3, ENCODING_TEXT},  {0, 4, ENCODING_TEXT},  {0, 0, ENCODING_CDATA},
        {0, 2, ENCODING_CDATA}, {-1, 1, ENCODING_NONE}, {2, 3, ENCODING_BASE64}, {1, 0, ENCODING_TEXT},
    };
    for (const Case& c : cases) {
        DictBuilder b = xmlDictBuilder();
        int32_t bin = b.simpleType(L"bin", LT_BINARY);
        int32_t body = b.complexType(L"Body");
        int32_t e = b.element(L"e", bin);
        int32_t m = b.member(body, e);
        b.memberProperty(m, L"Encoding", c.encoding);
        b.memberProperty(m, L"Render", c.render);
        XMLDictionaryInfo d;
        b.loadInto(d);
        // Row 0 is the member under test, as the body has no other.
        ParseItem item(nullptr, nullptr, &d, W(L"e").c_str(), VornWstring(), WHERE_TYPE_MEMBER, 0, -1,
                       PARSE_ITEM_DERIVED);
        EXPECT_EQ(item.getDataEncoding(), c.expected) << c.encoding << " with render " << c.render;
    }
}

TEST(XMLItemTest, DocumentRootOfASubTreeTakesTheMembersType)
{
    Items t;
    ParseItem root(nullptr, nullptr, t.d.get(), W(L"").c_str(), VornWstring(), WHERE_TYPE_MEMBER,
                   t.b.memberIndex(t.mn), -1, PARSE_ITEM_DOCUMENT_ROOT);
    // The row is that of n, but the answer is Body, the type that holds n, and not n's own type
    // code. A sub-tree's root stands for the parent in which its outermost element is looked up.
    EXPECT_EQ(root.getTypeIndex(), t.body);
    ParseItem noDictionary(nullptr, nullptr, nullptr, nullptr, VornWstring(), 0xFFFF, PARSE_ITEM_DOCUMENT_ROOT, -1);
    EXPECT_EQ(noDictionary.getTypeIndex(), -1);
    EXPECT_EQ(noDictionary.getWhereDefined(), WHERE_SELF_DEFINED);
    EXPECT_EQ(noDictionary.getValueLogicalType(), LT_STRING);
    EXPECT_FALSE(noDictionary.isNullable());
    // The value is a string, as for the self-defined item with a dictionary, which answers 6. The
    // null encodings are message set properties, so without a dictionary there is none to find.
    EXPECT_EQ(noDictionary.getNullMode(), -1);
}

TEST(XMLItemTest, DefinitionsNeedADictionaryAndRowsInRange)
{
    Items t;
    try {
        ParseItem item(nullptr, nullptr, nullptr, W(L"e").c_str(), VornWstring(), WHERE_TAG, 0, -1,
                       PARSE_ITEM_DERIVED);
        // Reached when the constructor does not throw; without it the test would pass silently in
        // that case.
        ADD_FAILURE();
    } catch (const VornParserException& e) {
        EXPECT_EQ(e.messageNumber(), 0xC0001519u);
        EXPECT_EQ(e.insertTexts(), std::vector<std::string>({"Dictionary not defined"}));
        EXPECT_STREQ(e.fileNameString(), "rur/pwf/xml/parseitem");
        // The reported place is compared as well, so a change to the file, line or function that
        // the exception carries fails this test even if the message is unchanged.
        EXPECT_EQ(e.lineNumber(), 542);
        EXPECT_STREQ(e.functionNameString(), "ParseItem::ParseItem");
    }
    // The last two inserts are the index asked for and the size: row 40 against the five rows of
    // s, n, v, Inner and Msg.
    EXPECT_EQ(failure([&] {
                  ParseItem item(nullptr, nullptr, t.d.get(), W(L"e").c_str(), VornWstring(), WHERE_TAG, 40, -1,
                                 PARSE_ITEM_DERIVED);
              }),
              "C000157E | RUR Internal Error | CheckedVector::error - vector index out of range. | 40 | 5");
    // A negative row fails the same range check, because it is compared as an unsigned number: -2
    // becomes 4294967294, which is past the five member rows.
    EXPECT_EQ(failure([&] {
                  ParseItem item(nullptr, nullptr, t.d.get(), W(L"e").c_str(), VornWstring(), WHERE_TYPE_MEMBER, -2,
                                 -1, PARSE_ITEM_DERIVED);
              }),
              "C000157E | RUR Internal Error | CheckedVector::error - vector index out of range. | 4294967294 | 5");
}

// The pool's items take the descriptor's row facts: for every member and
// element row, named and unnamed, they answer as an item that reads the
// records itself.
TEST(XMLItemTest, RowFactsAnswerAsTheRecords)
{
    Items t;
    ParseItemFactory pool;
    // Has to be switched on before items are taken, as the count at the end expects facts on every
    // one of them.
    pool.useRowFacts(true);
    const VornWstring named = W(L"x"), unnamed;
    int32_t fromFacts = 0;
    for (EWhereDefined where : {WHERE_TYPE_MEMBER, WHERE_TAG}) {
        const size_t rows = where == WHERE_TAG ? t.d->iTagDefs.size() : t.d->iTypeMemberDefs.size();
        for (int32_t row = 0; row < static_cast<int32_t>(rows); ++row) {
            for (const VornWstring* name : {&named, &unnamed}) {
                SCOPED_TRACE(testing::Message() << "where " << where << " row " << row << " named " << (name == &named));
                // Built directly and not through the pool, so it serves as the reference that
                // reads the records.
                const ParseItem read(nullptr, nullptr, t.d.get(), name->c_str(), t.none, where, row, -1,
                                     PARSE_ITEM_DERIVED);
                ParseItem* item =
                    pool.getParseItem(nullptr, nullptr, t.d.get(), name->c_str(), t.none, where, row, -1,
                                      PARSE_ITEM_DERIVED);
                fromFacts += item->getRowFacts() != nullptr;
                EXPECT_EQ(item->getItemType(), read.getItemType());
                EXPECT_EQ(item->parseItemType, read.parseItemType);
                EXPECT_EQ(item->getTypeIndex(), read.getTypeIndex());
                EXPECT_EQ(item->getRender(), read.getRender());
                EXPECT_EQ(item->getValueLogicalType(), read.getValueLogicalType());
                EXPECT_EQ(item->isNullable(), read.isNullable());
                EXPECT_EQ(item->getNullMode(), read.getNullMode());
                // This compares pointers: both items have to answer with the same stored text, not
                // with equal copies.
                EXPECT_EQ(item->getNullText(), read.getNullText());
                EXPECT_EQ(item->getTagId(), read.getTagId());
                EXPECT_EQ(item->getMemberId(), read.getMemberId());
                EXPECT_EQ(item->getDataEncoding(), read.getDataEncoding());
                pool.returnParseItem(item);
            }
        }
    }
    // Guards against an empty success, since the comparisons would also hold if no item used the
    // facts. Five element rows and five member rows, each taken with two names, make 20.
    EXPECT_EQ(fromFacts, 2 * static_cast<int32_t>(t.d->iTagDefs.size() + t.d->iTypeMemberDefs.size()));
}

// A row whose records cannot all be read has no facts: its items read the
// records and fail as they always did.
TEST(XMLItemTest, RowWithoutFactsFailsAsBefore)
{
    DictBuilder b = xmlDictBuilder();
    const int32_t broken = b.simpleType(L"broken", LT_STRING);
    const int32_t body = b.complexType(L"Body");
    const int32_t e = b.element(L"e", broken);
    const int32_t m = b.member(body, e);
    b.message(L"Msg", body);
    // Set before loading, so the dictionary is built with a base type that cannot be found.
    b.type(broken).baseTypeId = 999;  // names no type
    XMLDictionaryInfo d;
    b.loadInto(d);
    const int32_t row = b.memberIndex(m);
    // The member and its element share the broken type, so neither row has facts.
    EXPECT_EQ(d.getRowFacts().member(row), nullptr);
    EXPECT_EQ(d.getRowFacts().element(e), nullptr);
    ParseItemFactory pool;
    pool.useRowFacts(true);
    // The unknown base ends up as index -1, printed unsigned as 4294967295. The 2 is the number of
    // types, broken and Body.
    const std::string expected =
        "C000157E | RUR Internal Error | CheckedVector::error - vector index out of range. | 4294967295 | 2";
    for (EWhereDefined where : {WHERE_TYPE_MEMBER, WHERE_TAG})
        EXPECT_EQ(failure([&] {
                      pool.getParseItem(nullptr, nullptr, &d, kE, VornWstring(), where,
                                        where == WHERE_TAG ? e : row, -1, PARSE_ITEM_DERIVED);
                  }),
                  expected)
            << where;
    // Neither failed request leaves an item behind in the pool.
    EXPECT_EQ(pool.size(), 0u);
}

TEST(XMLItemTest, TagClassesOfItemTypes)
{
    // The position in the table is the item type. Types 9, 10 and 11 have the same classes as 0, 2
    // and 5, from which they are made when a type defines the item.
    const TAG_CLASS expected[] = {TAG_CLASS_SIMPLE,  TAG_CLASS_SIMPLE,  TAG_CLASS_COMPLEX, TAG_CLASS_COMPLEX,
                                  TAG_CLASS_NONE,    TAG_CLASS_MESSAGE, TAG_CLASS_MESSAGE, TAG_CLASS_NONE,
                                  TAG_CLASS_NONE,    TAG_CLASS_SIMPLE,  TAG_CLASS_COMPLEX, TAG_CLASS_MESSAGE,
                                  TAG_CLASS_NONE,    TAG_CLASS_NONE};
    for (unsigned short type = 0; type < 14; ++type) EXPECT_EQ(XMLItem::tagClassOf(type), expected[type]) << type;
    EXPECT_EQ(XMLItem::tagClassOf(0xFFFF), TAG_CLASS_NONE);
}

TEST(XMLWorkerInfoTest, KeysOfTheTwoKinds)
{
    // Has no closing zero, so the length goes with it: 9 for the whole text, 2 for the prefix
    // below.
    const unsigned short subset[] = {'<', '!', 'E', 'N', 'T', 'I', 'T', 'Y', '>'};
    WorkerInfoPtr start(new XMLStartMsgInfo);
    start->setProperty(XMLStartMsgInfo::INTERNAL_SUBSET, PWFData(subset, 9));
    // Read back by number to pin INTERNAL_SUBSET to key 5. That is the last key of this kind, so 6
    // throws, while a valid key that was never set answers with nothing.
    EXPECT_EQ(start->getDataProperty(5), PWFData(subset, 9));
    EXPECT_TRUE(start->getDataProperty(XMLStartMsgInfo::VERSION).isNothing());
    EXPECT_THROW(start->getDataProperty(6), VornParserException);

    WorkerInfoPtr element(new XMLWorkerInfo);
    element->setProperty(XMLWorkerInfo::PREFIX, PWFData(subset, 2));
    EXPECT_EQ(element->getDataProperty(0), PWFData(subset, 2));
    // This kind has key 0 but no key 1, and an unknown key is refused on writing as well as on
    // reading.
    EXPECT_THROW(element->setProperty(1, PWFData(subset, 2)), VornParserException);
    // The key exists but holds data, and asking for it as an integer throws instead of converting.
    EXPECT_THROW(element->getInt32Property(0), VornParserException);
}
