// The parse items' pool: last in, first out, at most 64 kept, items handed
// out again as new, and a failed set-up that loses nothing.
#include "parseitem.h"

#include "xmldictbuilder.h"
#include "xmldictionaryinfo.h"
#include "xmltesthelpers.h"
#include "xmlworkerinfo.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

const unsigned short kName[] = {'e', 0};
const VornWstring kNoNamespace;

}  // namespace

TEST(ParseItemPool, KeepsAtMost64AndHandsOutTheLastFirst)
{
    ParseItemFactory pool;
    std::vector<ParseItem*> items;
    for (int i = 0; i < 65; ++i)
        items.push_back(pool.getParseItem(nullptr, nullptr, nullptr, kName, kNoNamespace, 0, PARSE_ITEM_ELEMENT, -1));
    EXPECT_EQ(pool.size(), 0u);
    for (ParseItem* item : items) pool.returnParseItem(item);  // the 65th is deleted
    EXPECT_EQ(pool.size(), 64u);
    pool.returnParseItem(nullptr);
    EXPECT_EQ(pool.size(), 64u);
    ParseItem* again = pool.getParseItem(nullptr, nullptr, nullptr, kName, kNoNamespace, 0, PARSE_ITEM_ELEMENT, -1);
    EXPECT_EQ(again, items[63]);
    EXPECT_EQ(pool.size(), 63u);
    pool.returnParseItem(again);
}

// A pooled item comes back as a new one would: its worker information let
// go (the host's reference keeps it), its flags and definition reset.
TEST(ParseItemPool, ReusedItemStartsAfresh)
{
    DictBuilder b = xmlDictBuilder();
    const int32_t str = b.simpleType(L"string", LT_STRING);
    const int32_t body = b.complexType(L"Body");
    const int32_t s = b.element(L"s", str);
    const int32_t member = b.member(body, s);
    b.message(L"Msg", body);
    XMLDictionaryInfo descriptor;
    b.loadInto(descriptor);
    const int32_t row = b.memberIndex(member);

    ParseItemFactory pool;
    ParseItem* item = pool.getParseItem(nullptr, nullptr, &descriptor, kName, kNoNamespace, WHERE_TYPE_MEMBER, row,
                                        -1, PARSE_ITEM_DERIVED);
    WorkerInfoPtr kept(new XMLWorkerInfo);
    item->startWorkerInfo = kept;
    item->endWorkerInfo = new XMLWorkerInfo;
    item->valueSent = true;
    item->lastSimpleChildMemberIndex = 4;
    pool.returnParseItem(item);

    ParseItem* reused = pool.getParseItem(nullptr, nullptr, nullptr, nullptr, kNoNamespace, 2, PARSE_ITEM_MESSAGE, 7);
    ASSERT_EQ(reused, item);
    EXPECT_TRUE(reused->startWorkerInfo.isNull());
    EXPECT_TRUE(reused->endWorkerInfo.isNull());
    EXPECT_EQ(kept->refCount(), 1) << "only the host's reference is left";
    EXPECT_FALSE(reused->valueSent);
    EXPECT_EQ(reused->lastSimpleChildMemberIndex, -1);
    EXPECT_EQ(reused->getWhereDefined(), WHERE_TYPE);
    EXPECT_EQ(reused->getItemType(), 10);
    EXPECT_EQ(reused->parseItemType, PARSE_ITEM_MESSAGE);
    EXPECT_EQ(text(reused->getXMLName()), "");
    pool.returnParseItem(reused);
}

// A definition that needs a dictionary and has none fails; the item it was
// to reuse stays in the pool.
TEST(ParseItemPool, FailedSetUpLosesNoItem)
{
    ParseItemFactory pool;
    pool.returnParseItem(pool.getParseItem(nullptr, nullptr, nullptr, kName, kNoNamespace, 0, PARSE_ITEM_ELEMENT, -1));
    ASSERT_EQ(pool.size(), 1u);
    EXPECT_EQ(failure([&] {
                  pool.getParseItem(nullptr, nullptr, nullptr, kName, kNoNamespace, WHERE_TAG, 0, -1,
                                    PARSE_ITEM_DERIVED);
              }),
              "C0001519 | Dictionary not defined");
    EXPECT_EQ(pool.size(), 1u);
    // With an empty pool a new item is made and nothing is left behind.
    ParseItemFactory empty;
    EXPECT_EQ(failure([&] {
                  empty.getParseItem(nullptr, nullptr, nullptr, kName, kNoNamespace, WHERE_TYPE_MEMBER, 0, -1,
                                     PARSE_ITEM_DERIVED);
              }),
              "C0001519 | Dictionary not defined");
    EXPECT_EQ(empty.size(), 0u);
}
