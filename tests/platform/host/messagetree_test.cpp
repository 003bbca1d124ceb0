#include "descriptorstack.h"
#include "messagetree.h"
#include "wtext.h"

#include <gtest/gtest.h>

namespace {

std::string name(const FITreeIterator& it)
{
    const unsigned short* n = it.getTagName();
    return n ? U8(VornWstring(n)) : "(none)";
}

}  // namespace

TEST(MessageTreeTest, MovesReturnFalseWithoutMoving)
{
    MessageTree tree;
    MessageTreeNode& root = tree.root(L"Msg");
    root.add(L"A");
    root.add(L"B").add(L"B1");
    FITreeIterator it = tree.getRootIterator();

    EXPECT_FALSE(it.moveToParent());
    EXPECT_FALSE(it.moveToNextSibling());
    EXPECT_FALSE(it.moveToPreviousSibling());
    EXPECT_EQ(name(it), "Msg");
    ASSERT_TRUE(it.moveToFirstChild());
    EXPECT_FALSE(it.moveToFirstChild());
    EXPECT_FALSE(it.moveToPreviousSibling());
    EXPECT_EQ(name(it), "A");
    ASSERT_TRUE(it.moveToNextSibling());
    FITreeIterator lookAhead = it;
    EXPECT_FALSE(lookAhead.moveToNextSibling());
    EXPECT_EQ(name(lookAhead), "B");
    ASSERT_TRUE(it.moveToFirstChild());
    EXPECT_FALSE(it.moveToFirstChild());
    EXPECT_FALSE(it.moveToNextSibling());
    EXPECT_EQ(name(it), "B1");
    ASSERT_TRUE(it.moveToParent());
    ASSERT_TRUE(it.moveToPreviousSibling());
    EXPECT_EQ(name(it), "A");
    EXPECT_EQ(name(lookAhead), "B") << "copies move on their own";

    FITreeIterator none = MessageTree().getRootIterator();
    EXPECT_TRUE(none.isNull());
    EXPECT_FALSE(none.isValid());
    EXPECT_FALSE(none.moveToFirstChild() || none.moveToNextSibling() || none.moveToPreviousSibling() ||
                 none.moveToParent());
    EXPECT_TRUE(none.isNull());
}

TEST(MessageTreeTest, NodesAnswerWhatTheTestGaveThem)
{
    MessageTree tree;
    WorkerInfoPtr start(new WorkerInfo), end(new WorkerInfo);
    tree.setDocumentStartInfo(start);
    MessageTreeNode& root = tree.root(L"Msg").category(6).tagId(3).tagIndex(1).memberId(0);
    root.add(L"a")
        .memberId(5).memberIndex(2).typeIndex(4).itemTypeIndex(9).repeatIndex(1)
        .namespaceURI(L"urn:n").value(PWFData(7LL)).startInfo(start).endInfo(end).treeChanged(true)
        .add(nullptr).memberId(8).partialMemberPath({{0, 3}, {2, 6}}).bitStream(std::string("\x01\xff", 2));
    root.add(L"b").memberId(6).memberIdPath({1, 2});

    FITreeIterator it = tree.getRootIterator();
    EXPECT_EQ(it.getCategory(), 6);
    EXPECT_EQ(it.getTagId(), 3);
    EXPECT_EQ(it.getTagIndex(), 1);
    EXPECT_EQ(it.getMemberIndex(), -1);
    EXPECT_TRUE(it.getMemberIdPath().empty());
    EXPECT_TRUE(it.getData().isNothing());
    EXPECT_TRUE(tree.getDocumentStartInfo().get() == start.get());
    EXPECT_TRUE(tree.getDocumentEndInfo().isNull());

    ASSERT_TRUE(it.moveToFirstChild());
    EXPECT_EQ(it.getMemberId(), 5);
    EXPECT_EQ(it.getMemberIndex(), 2);
    EXPECT_EQ(it.getTypeIndex(), 4);
    EXPECT_EQ(it.getItemTypeIndex(), 9);
    EXPECT_EQ(it.getRepeatIndex(), 1);
    EXPECT_EQ(it.getTagId(), 0);
    EXPECT_EQ(it.getCategory(), 1);
    EXPECT_EQ(U8(it.getNamespaceURI()), "urn:n");
    EXPECT_EQ(it.getData().debugText(), "integer:7");
    EXPECT_FALSE(it.isBitStream());
    EXPECT_TRUE(it.hasTreeChanged());
    EXPECT_EQ(it.getStartWorkerInfo().get(), start.get());
    EXPECT_TRUE(it.getDataWorkerInfo().isNull());
    EXPECT_EQ(it.getEndWorkerInfo().get(), end.get());
    EXPECT_EQ(it.getMemberIdPath(), std::vector<int32_t>({5}));

    ASSERT_TRUE(it.moveToFirstChild());
    EXPECT_EQ(it.getTagName(), nullptr);
    EXPECT_TRUE(it.isBitStream());
    EXPECT_EQ(it.getData().debugText(), "binary:01FF");
    EXPECT_EQ(it.getMemberIdPath(), std::vector<int32_t>({5, 8}));
    ASSERT_EQ(it.getPartialMemberPath().size(), 2u);
    EXPECT_EQ(it.getPartialMemberPath()[1].occurrence, 2);
    EXPECT_EQ(it.getPartialMemberPath()[1].typeMemberIndex, 6);

    ASSERT_TRUE(it.moveToParent() && it.moveToNextSibling());
    EXPECT_EQ(it.getMemberIdPath(), std::vector<int32_t>({1, 2})) << "as given";
    EXPECT_TRUE(it.getPartialMemberPath().empty());
    EXPECT_FALSE(it.hasTreeChanged());
}

TEST(MessageTreeTest, EmbeddedMessagesPushAndPopTheirDescriptor)
{
    DescriptorStack worker;
    const DictionaryInfo* outer = reinterpret_cast<const DictionaryInfo*>(&worker);
    const DictionaryInfo* inner = reinterpret_cast<const DictionaryInfo*>(&outer);
    worker.setWireFormatDescriptor(outer);

    MessageTree tree;
    MessageTreeNode& root = tree.root(L"Msg");
    root.add(L"Inner").category(6).embedded(inner);
    root.add(L"Plain").category(6);
    FITreeIterator it = tree.getRootIterator();
    it.moveToFirstChild();
    EXPECT_FALSE(it.loadDictionaryAndDescriptor()) << "no worker given to the tree";

    tree.setWorker(&worker);
    EXPECT_TRUE(it.loadDictionaryAndDescriptor());
    EXPECT_EQ(worker.getWireFormatDescriptor(), inner);
    EXPECT_TRUE(it.releaseDictionaryAndDescriptor());
    EXPECT_EQ(worker.getWireFormatDescriptor(), outer);
    EXPECT_FALSE(it.releaseDictionaryAndDescriptor()) << "a release without a load pops nothing";
    EXPECT_EQ(worker.iStack.size(), 1u);

    it.moveToNextSibling();
    EXPECT_FALSE(it.loadDictionaryAndDescriptor()) << "no dictionary of its own";
    EXPECT_FALSE(it.releaseDictionaryAndDescriptor());
    EXPECT_EQ(worker.iStack.size(), 1u);
}
