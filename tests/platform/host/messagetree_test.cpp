#include "descriptorstack.h"
#include "messagetree.h"
#include "messagetreewrite.h"
#include "wtext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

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

    // A write pushes on its own worker, and counts its own pushes: a load
    // through the tree is not the write's to release.
    DescriptorStack writer;
    writer.setWireFormatDescriptor(outer);
    const MessageTreeWrite write(tree, writer);
    FITreeIterator w = write.getRootIterator();
    w.moveToFirstChild();
    it.moveToPreviousSibling();
    EXPECT_TRUE(it.loadDictionaryAndDescriptor());
    EXPECT_FALSE(w.releaseDictionaryAndDescriptor());
    EXPECT_TRUE(w.loadDictionaryAndDescriptor());
    EXPECT_EQ(writer.getWireFormatDescriptor(), inner);
    EXPECT_EQ(worker.iStack.size(), 2u);
    EXPECT_TRUE(w.releaseDictionaryAndDescriptor());
    EXPECT_EQ(writer.getWireFormatDescriptor(), outer);
    EXPECT_EQ(worker.getWireFormatDescriptor(), inner);
    EXPECT_TRUE(it.releaseDictionaryAndDescriptor());
    w.moveToNextSibling();
    EXPECT_FALSE(w.loadDictionaryAndDescriptor()) << "no dictionary of its own";
}

namespace {

// Every node in document order as "depth name", and for each the name of its
// parent and of its previous sibling as the iterator finds them.
std::vector<std::string> walk(const MessageTree& tree)
{
    std::vector<std::string> lines;
    FITreeIterator it = tree.getRootIterator();
    int depth = 0;
    for (bool more = !it.isNull(); more;) {
        FITreeIterator up = it, back = it;
        std::string line = std::to_string(depth) + " " + name(it);
        line += " parent=" + (up.moveToParent() ? name(up) : std::string("none"));
        line += " previous=" + (back.moveToPreviousSibling() ? name(back) : std::string("none"));
        lines.push_back(line);
        if (it.moveToFirstChild()) {
            ++depth;
            continue;
        }
        while (!(more = it.moveToNextSibling()) && it.moveToParent()) --depth;
    }
    return lines;
}

}  // namespace

// A tree built by hand need not be built in document order: children added
// to earlier nodes after later ones still come out in place.
TEST(MessageTreeTest, NodesAddedOutOfDocumentOrderLinkWhereTheyWereAdded)
{
    MessageTree tree;
    MessageTreeNode& root = tree.root(L"R");
    MessageTreeNode& a = root.add(L"A");
    MessageTreeNode& b = root.add(L"B");
    MessageTreeNode& a1 = a.add(L"A1");
    b.add(L"B1");
    a.add(L"A2");
    root.add(L"C");
    a1.add(L"A11");
    b.add(L"B2");
    EXPECT_EQ(walk(tree), std::vector<std::string>({
                              "0 R parent=none previous=none",
                              "1 A parent=R previous=none",
                              "2 A1 parent=A previous=none",
                              "3 A11 parent=A1 previous=none",
                              "2 A2 parent=A previous=A1",
                              "1 B parent=R previous=A",
                              "2 B1 parent=B previous=none",
                              "2 B2 parent=B previous=B1",
                              "1 C parent=R previous=B",
                          }));
    EXPECT_EQ(a.parent(), &root);
    EXPECT_TRUE(a1.hasChildren());
    EXPECT_FALSE(root.add(L"D").hasChildren());
}

// Parents and next siblings are kept as steps from the node; a wide or large
// node puts them further away than a step holds.
TEST(MessageTreeTest, NodesFarFromTheirParentOrNextSiblingLinkAllTheSame)
{
    const int children = 70000;
    MessageTree tree;
    MessageTreeNode& root = tree.root(L"R");
    MessageTreeNode& big = root.add(L"Big");
    for (int i = 0; i < children; ++i) big.add(L"x").repeatIndex(i);
    root.add(L"Next");
    EXPECT_EQ(tree.nodeCount(), size_t(children) + 3);

    FITreeIterator it = tree.getRootIterator();
    ASSERT_TRUE(it.moveToFirstChild() && it.moveToNextSibling());
    EXPECT_EQ(name(it), "Next");
    ASSERT_TRUE(it.moveToPreviousSibling());
    EXPECT_EQ(name(it), "Big");
    ASSERT_TRUE(it.moveToFirstChild());
    int count = 1;
    while (it.moveToNextSibling()) ++count;
    EXPECT_EQ(count, children);
    EXPECT_EQ(it.getRepeatIndex(), children - 1);
    ASSERT_TRUE(it.moveToPreviousSibling());
    EXPECT_EQ(it.getRepeatIndex(), children - 2);
    ASSERT_TRUE(it.moveToParent());
    EXPECT_EQ(name(it), "Big");
    ASSERT_TRUE(it.moveToParent());
    EXPECT_EQ(name(it), "R");
}

// Values are kept once for all the nodes that hold the same, and only then:
// two values that a reader can tell apart stay two, even where
// PWFData::operator== calls them equal.
TEST(MessageTreeTest, EqualValuesAreKeptOnceAndOnlyEqualOnes)
{
    const unsigned short one[] = {'1', '.', '0'};
    const unsigned short oneZero[] = {'1', '.', '0', '0'};
    PWFDateTime tenths, millis;
    tenths.year = millis.year = 2024;
    tenths.nanosecond = millis.nanosecond = 500000000;
    tenths.fractionDigits = 1;
    millis.fractionDigits = 3;
    PWFInterval plusZero, minusZero;
    minusZero.sign = -1;
    struct Case {
        const char* what;
        PWFData a;
        PWFData b;
    };
    const Case apart[] = {
        {"decimal digits", PWFData(one, 3, LT_DECIMAL), PWFData(oneZero, 4, LT_DECIMAL)},
        {"string or decimal", PWFData(one, 3, LT_STRING), PWFData(one, 3, LT_DECIMAL)},
        {"signedness", PWFData(1LL), PWFData(1LL, true)},
        {"unsigned integers past 2^63 - 1", PWFData(static_cast<long long>(INT64_MIN), true), PWFData(-1LL, true)},
        {"sign of zero", PWFData(0.0), PWFData(-0.0)},
        {"fraction digits", PWFData(tenths), PWFData(millis)},
        {"sign of a zero interval", PWFData(plusZero), PWFData(minusZero)},
        {"null or empty", PWFData(LT_STRING), PWFData(one, 0, LT_STRING)},
        {"boolean or integer", PWFData(true), PWFData(1LL)},
        {"floats no integer holds", PWFData(-1.5923534099090944e+57), PWFData(1e300)},
        {"NaN or infinity", PWFData(std::nan("")), PWFData(HUGE_VAL)},
    };
    for (const Case& c : apart) {
        SCOPED_TRACE(c.what);
        MessageTree tree;
        MessageTreeNode& root = tree.root(L"R");
        const PWFData& a = root.add(L"a").value(c.a).getValue();
        const PWFData& b = root.add(L"b").value(c.b).getValue();
        EXPECT_NE(&a, &b);
        EXPECT_EQ(a.getDataLogicalType(), c.a.getDataLogicalType());
        EXPECT_EQ(b.getDataLogicalType(), c.b.getDataLogicalType());
        EXPECT_EQ(a.isNull(), c.a.isNull());
        EXPECT_EQ(b.isNull(), c.b.isNull());
        EXPECT_EQ(b.isUnsigned(), c.b.isUnsigned());
        EXPECT_EQ(b.getUInt64Value(), c.b.getUInt64Value());
        EXPECT_EQ(b.getStringLength(), c.b.getStringLength());
        EXPECT_EQ(std::signbit(b.getDoubleValue()), std::signbit(c.b.getDoubleValue()));
        EXPECT_EQ(b.getDateTimeValue().fractionDigits, c.b.getDateTimeValue().fractionDigits);
        EXPECT_EQ(b.getIntervalValue().sign, c.b.getIntervalValue().sign);
    }

    // Made three ways, one value.
    const unsigned char bytes[] = {'1', '.', '0'};
    MessageTree tree;
    MessageTreeNode& root = tree.root(L"R");
    const PWFData& owned = root.add(L"a").value(PWFData(one, 3, LT_STRING)).getValue();
    const PWFData& borrowed = root.add(L"b").value(PWFData(one, 3, LT_STRING, OWN_BORROW)).getValue();
    const PWFData& narrow = root.add(L"c").value(PWFData(bytes, 3, LT_STRING, OWN_COPY)).getValue();
    EXPECT_EQ(&owned, &borrowed);
    EXPECT_EQ(&owned, &narrow);
    const PWFData& nan = root.add(L"d").value(PWFData(std::nan(""))).getValue();
    EXPECT_EQ(&root.add(L"e").value(PWFData(std::nan(""))).getValue(), &nan);
}

// A writer may hold a node's value, name or partial path while it walks on
// (the XML writer keeps the value of every open element): what the tree
// gives out stays where it is while the tree grows.
TEST(MessageTreeTest, WhatTheTreeGivesOutStaysPutAsItGrows)
{
    MessageTree tree;
    MessageTreeNode& root = tree.root(L"R");
    root.add(L"first").value(PWFData(-1LL)).partialMemberPath({{0, 1}});
    FITreeIterator it = tree.getRootIterator();
    ASSERT_TRUE(it.moveToFirstChild());
    const PWFData& value = it.getData();
    const unsigned short* tagName = it.getTagName();
    const std::vector<FIPartialMember>& path = it.getPartialMemberPath();
    for (int i = 0; i < 5000; ++i) {
        const std::wstring n = L"n" + std::to_wstring(i);
        root.add(n.c_str()).value(PWFData(static_cast<long long>(i))).partialMemberPath({{i, i}});
    }
    EXPECT_EQ(value.debugText(), "integer:-1");
    EXPECT_EQ(U8(VornWstring(tagName)), "first");
    ASSERT_EQ(path.size(), 1u);
    EXPECT_EQ(path[0].typeMemberIndex, 1);
    EXPECT_EQ(&value, &it.getData());
    // Every node, whichever block its record, name, value and path went to,
    // still answers its own.
    for (int i = 0; i < 5000; ++i) {
        ASSERT_TRUE(it.moveToNextSibling()) << i;
        ASSERT_EQ(name(it), "n" + std::to_string(i));
        ASSERT_EQ(it.getData().debugText(), "integer:" + std::to_string(i));
        ASSERT_EQ(it.getPartialMemberPath().size(), 1u);
        ASSERT_EQ(it.getPartialMemberPath()[0].occurrence, i);
    }
    EXPECT_FALSE(it.moveToNextSibling());
}

// A host clears its tree between messages and the tree keeps some of its
// room: a tree built after a clear holds what a new tree built the same
// way holds, whatever size the tree before it had (the kept room, and past
// it), with nothing of the earlier tree's names, values or paths left.
TEST(MessageTreeTest, ATreeBuiltAfterAClearIsTheTreeANewOneBuilds)
{
    // nodes children under the root, each with its own name, a long text
    // (kept outside the value) and a partial path, marked by tag.
    auto build = [](MessageTree& tree, int nodes, const wchar_t* tag) {
        MessageTreeNode& root = tree.root(tag);
        for (int i = 0; i < nodes; ++i) {
            const std::wstring n = std::wstring(tag) + std::to_wstring(i % 700);
            const std::wstring text = n + L" a text longer than a value keeps inside itself, " + tag;
            root.add(n.c_str()).value(PWFData(W(text.c_str()))).partialMemberPath({{i % 3, i % 500}}).category(i % 7);
        }
    };
    // 40 nodes fit the room a clear keeps; 2,500 take more of every kind.
    for (int before : {0, 40, 2500}) {
        for (int after : {40, 2500}) {
            SCOPED_TRACE(std::to_string(before) + " nodes, then " + std::to_string(after));
            MessageTree reused, fresh;
            build(reused, before, L"old");
            reused.clear();
            EXPECT_TRUE(reused.empty());
            build(reused, after, L"new");
            build(fresh, after, L"new");
            EXPECT_EQ(reused.nodeCount(), fresh.nodeCount());
            EXPECT_EQ(treeDifference(reused, fresh), "");
            const std::string print = printTree(reused);
            EXPECT_EQ(print, printTree(fresh));
            EXPECT_EQ(print.find("old"), std::string::npos);
        }
    }
}

namespace {

// What a write left unwritten: the first node's path and the count.
std::string unwritten(const MessageTreeWrite& write)
{
    const MessageTree::Unwritten u = write.unwritten();
    return (u.first == MessageTree::NO_NODE ? std::string("none") : U8(write.tree().nodePath(u.first))) + " " +
           std::to_string(u.count);
}

}  // namespace

// A write keeps what its writer marked as put into its output through an
// iterator (a value, or a node without one); reading marks nothing. The
// host counts the rest in document order and names the first by its path.
TEST(MessageTreeTest, AWriteCountsWhatItsWriterMarks)
{
    MessageTree tree;
    MessageTreeNode& order = tree.root(L"Order");
    order.add(L"Id").value(PWFData(7LL));
    MessageTreeNode& items = order.add(L"Items");
    items.add(L"Item").value(PWFData(1LL));
    items.add(L"Item").value(PWFData(2LL));
    items.add(L"Note").value(PWFData());  // empty: neither value (one of no type is none) nor children
    order.add().value(PWFData(W(L"x")));
    order.add(L"Tail").add(L"Item").value(PWFData(3LL));
    DescriptorStack worker;

    // Marks the values written (skip: the value at that path is only
    // read) and the empty Note when markNote.
    auto read = [](const MessageTreeWrite& write, const std::string& skip, bool markNote) {
        FITreeIterator it = write.getRootIterator();
        auto take = [&skip](FITreeIterator& at, const std::string& path) {
            if (path == skip) at.getData();
            else at.markValueWritten();
        };
        ASSERT_TRUE(it.moveToFirstChild());
        take(it, "Order/Id");
        ASSERT_TRUE(it.moveToNextSibling() && it.moveToFirstChild());
        take(it, "Order/Items/Item");
        ASSERT_TRUE(it.moveToNextSibling());
        take(it, "Order/Items/Item[2]");
        ASSERT_TRUE(it.moveToNextSibling());
        EXPECT_EQ(name(it), "Note");
        EXPECT_FALSE(it.moveToFirstChild());
        if (markNote) it.markNodeWritten();
        ASSERT_TRUE(it.moveToParent() && it.moveToNextSibling());
        take(it, "Order/-");
        ASSERT_TRUE(it.moveToNextSibling() && it.moveToFirstChild());
        take(it, "Order/Tail/Item");
    };

    EXPECT_EQ(unwritten(MessageTreeWrite(tree, worker)), "Order/Id 6") << "nothing marked yet";
    struct Case {
        const char* skip;
        bool markNote;
        const char* unwritten;
    } cases[] = {
        {"", true, "none 0"},
        {"", false, "Order/Items/Note 1"},
        {"Order/Items/Item[2]", true, "Order/Items/Item[2] 1"},
        {"Order/-", false, "Order/Items/Note 2"},
        {"Order/Tail/Item", true, "Order/Tail/Item 1"},
    };
    for (const Case& c : cases) {
        const MessageTreeWrite write(tree, worker);
        read(write, c.skip, c.markNote);
        EXPECT_EQ(unwritten(write), c.unwritten) << c.skip << " " << c.markNote;
    }

    // Values, names, kinds, moves and the hand-built handles' own reads
    // mark nothing; nor do the tree's own iterators, a print, a comparison
    // or another write, made while this write is open.
    const MessageTreeWrite write(tree, worker);
    FITreeIterator it = write.getRootIterator();
    for (bool more = true; more; more = it.moveToNextSibling()) {
        it.getTagName();
        it.getCategory();
        it.getData();
        FITreeIterator down = it;
        down.moveToFirstChild();
    }
    for (FITreeIterator own = tree.getRootIterator(); own.moveToFirstChild();) own.markNodeWritten();
    EXPECT_TRUE(items.getValue().isNothing() && items.hasChildren());
    EXPECT_TRUE(order.getValue().isNothing());
    EXPECT_FALSE(printTree(tree).empty());
    EXPECT_EQ(treeDifference(tree, tree), "");
    const MessageTreeWrite other(tree, worker);
    read(other, "", true);
    EXPECT_EQ(unwritten(other), "none 0");
    EXPECT_EQ(unwritten(write), "Order/Id 6");

    // The marks hold however far a node's parent and siblings are: a
    // place counted past the steps a node's record holds.
    MessageTree file;
    const VornWstring fileName = W(L"File"), segName = W(L"Seg"), endName = W(L"End");
    MessageTreeFields fields;
    fields.name = &fileName;
    const MessageTree::NodeId root = file.addNode(MessageTree::NO_NODE);
    file.setFields(root, fields);
    fields.name = &segName;
    const int segments = 70000;
    for (int i = 0; i < segments; ++i) {
        const PWFData value(static_cast<long long>(i % 10));
        fields.value = &value;
        file.setFields(file.addNode(root), fields);
    }
    fields.name = &endName;
    fields.value = nullptr;
    file.setFields(file.addNode(root), fields);
    const MessageTreeWrite fileWrite(file, worker);
    FITreeIterator at = fileWrite.getRootIterator();
    ASSERT_TRUE(at.moveToFirstChild());
    for (int i = 0; i + 1 < segments; ++i, at.moveToNextSibling()) at.markValueWritten();
    EXPECT_EQ(unwritten(fileWrite), "File/Seg[70000] 2") << "the last segment and the empty End";
}

// A value is written only when it is marked so, wherever its node stands: a
// writer that marks a node as written without its value (a structure's
// markup) has not written the node's value.
TEST(MessageTreeTest, AWriteCountsAValueUnwrittenOnANodeWithChildren)
{
    MessageTree tree;
    MessageTreeNode& seg = tree.root(L"Msg").add(L"Seg").value(PWFData(W(L"s")));
    seg.add(L"Rep").value(PWFData(W(L"r"))).add(L"A").value(PWFData(1LL));
    seg.add(L"B").value(PWFData(2LL));
    DescriptorStack worker;

    struct Case {
        const char* skip;  // the one node whose value is not marked
        const char* unwritten;
    } cases[] = {
        {"", "none 0"},
        {"Msg", "none 0"},  // it has no value: its children count
        {"Msg/Seg", "Msg/Seg 1"},
        {"Msg/Seg/Rep", "Msg/Seg/Rep 1"},
        {"Msg/Seg/Rep/A", "Msg/Seg/Rep/A 1"},
        {"Msg/Seg/B", "Msg/Seg/B 1"},
    };
    for (const Case& c : cases) {
        const MessageTreeWrite write(tree, worker);
        // Every node in document order, marked as written as a node; the
        // values marked but the one at skip.
        FITreeIterator it = write.getRootIterator();
        std::vector<std::string> path{name(it)};
        for (bool more = true; more;) {
            std::string at;
            for (const std::string& p : path) at += (at.empty() ? "" : "/") + p;
            it.markNodeWritten();
            if (at != c.skip) it.markValueWritten();
            if (it.moveToFirstChild()) {
                path.push_back(name(it));
                continue;
            }
            while (!(more = it.moveToNextSibling()) && it.moveToParent()) path.pop_back();
            if (more) path.back() = name(it);
        }
        EXPECT_EQ(unwritten(write), c.unwritten) << c.skip;
    }
}

TEST(MessageTreeTest, PrintsNamesAndValuesBriefOrEveryFieldDetailed)
{
    MessageTree tree;
    tree.setDocumentStartInfo(WorkerInfoPtr(new WorkerInfo));
    MessageTreeNode& root = tree.root(L"Msg").category(6).tagId(3).tagIndex(0);
    root.add(L"a").memberId(5).memberIndex(2).typeIndex(4).itemTypeIndex(9).repeatIndex(1).namespaceURI(L"urn:n")
        .value(PWFData(W(L"x \"y\""))).startInfo(WorkerInfoPtr(new WorkerInfo)).treeChanged(true)
        .add(nullptr).category(0).partialMemberPath({{0, 3}, {2, 6}}).bitStream(std::string("\x01\xff", 2));
    root.add(L"b").memberId(-1);

    EXPECT_EQ(printTree(tree, TreeLines::BRIEF),
              "\"Msg\"\n"
              "  \"a\" = string:\"x \\\"y\\\"\"\n"
              "    - = bitstream binary:01FF\n"
              "  \"b\"\n");
    EXPECT_EQ(printTree(tree, TreeLines::DETAILED),
              "document start=wi\n"
              "\"Msg\"  (kind=6 tag=3 tagIndex=0)\n"
              "  \"a\" = string:\"x \\\"y\\\"\"  (kind=1 member=5 type=4 itemType=9 memberIndex=2 repeat=1 "
              "ns=\"urn:n\" start=wi changed)\n"
              "    - = bitstream binary:01FF  (kind=0 partial=[0:3, 2:6])\n"
              "  \"b\"  (kind=1 member=-1)\n");
    EXPECT_EQ(printTree(MessageTree()), "");
}

namespace {

// Counts what reaches the stream and the largest piece handed over at once.
class CountingBuffer : public std::streambuf {
public:
    size_t total = 0;
    size_t largest = 0;

protected:
    std::streamsize xsputn(const char*, std::streamsize n) override
    {
        total += static_cast<size_t>(n);
        largest = std::max(largest, static_cast<size_t>(n));
        return n;
    }
    int_type overflow(int_type c) override
    {
        ++total;
        return c;
    }
};

}  // namespace

// A print grows linearly with the tree, however deep, and goes to its stream
// in pieces: indentation stops at depth 32 and deeper lines lead with their
// depth.
TEST(MessageTreeTest, DeepTreesPrintLinearlyAndInPieces)
{
    const uint32_t depth = 100000;
    MessageTree tree;
    const VornWstring e = W(L"E");
    MessageTreeFields fields;
    fields.name = &e;
    MessageTree::NodeId node = MessageTree::NO_NODE;
    for (uint32_t i = 0; i < depth; ++i) {
        node = tree.addNode(node);
        tree.setFields(node, fields);
    }
    CountingBuffer counted;
    std::ostream out(&counted);
    printTree(tree, out, TreeLines::BRIEF);
    // "\"E\"\n" behind 2 spaces a level to depth 32, then behind 64 spaces
    // and "[depth] ".
    size_t expected = 0;
    for (uint32_t d = 0; d < depth; ++d)
        expected += d <= 32 ? 2 * d + 4 : 64 + std::to_string(d).size() + 3 + 4;
    EXPECT_EQ(counted.total, expected);
    EXPECT_LT(counted.largest, size_t(1) << 17);

    std::istringstream print(printTree(tree, TreeLines::BRIEF));
    std::vector<std::string> lines(34);
    for (std::string& line : lines) std::getline(print, line);
    EXPECT_EQ(lines[31], std::string(62, ' ') + "\"E\"");
    EXPECT_EQ(lines[32], std::string(64, ' ') + "\"E\"");
    EXPECT_EQ(lines[33], std::string(64, ' ') + "[33] \"E\"");
}
