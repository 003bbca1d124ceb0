// The host's checked write with each plug-in, loaded as the host loads it:
// a tree with a node the plug-in's writer has no place for is written short
// of that node without a failure of the plug-in's, and the host fails the
// write, naming the node and counting the values left.
#include "bytebuffers.h"
#include "descriptorstack.h"
#include "exceptiontext.h"
#include "hostwrite.h"
#include "lumodictbuilder.h"
#include "messageinfo.h"
#include "messagetree.h"
#include "pluginloader.h"
#include "quilldictbuilder.h"
#include "recordcapture.h"
#include "vornexception.h"
#include "wtext.h"
#include "xmldictbuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

// A plug-in loaded once for the process.
BitstreamWorkerFactory& factory(const char* path)
{
    static std::map<std::string, std::unique_ptr<PluginLoader>> loaded;
    std::unique_ptr<PluginLoader>& loader = loaded[path];
    if (!loader) {
        loader.reset(new PluginLoader);
        if (!loader->load(path)) throw std::runtime_error(loader->error());
    }
    return *loader->factory();
}

// The XML writer's generated comment carries the time of the write; two
// writes a second apart differ there and nowhere else.
std::string withoutClock(std::string text)
{
    static const std::string mark = "Generated XML Output on :";
    const size_t from = text.find(mark);
    if (from == std::string::npos) return text;
    const size_t to = text.find("-->", from);
    if (to == std::string::npos) return text;
    return text.replace(from + mark.size(), to - from - mark.size(), "DATE");
}

// One worker of a plug-in over one descriptor (or none).
class Writing {
public:
    Writing(const char* plugin, DictionaryInfo* descriptor) : iDescriptor(descriptor)
    {
        iWorker = factory(plugin).createBitstreamWorker(nullptr);
        if (iDescriptor) iWorker->setWireFormatDescriptor(iDescriptor);
    }
    ~Writing()
    {
        iWorker->release(true);
        if (iDescriptor) iDescriptor->release();
    }
    Writing(const Writing&) = delete;
    Writing& operator=(const Writing&) = delete;

    // What the writer alone writes of tree; then the host's checked write
    // of it: "error <describe>", or "written in full".
    std::pair<std::string, std::string> write(MessageTree& tree)
    {
        ByteOutputBuffer alone;
        tree.setWorker(iWorker);
        initialise();
        iWorker->setFIMessageTree(&tree);
        iWorker->write(&alone, nullptr, 0);
        const std::pair<std::string, std::string> checked = checkedWrite(tree);
        if (checked.second == "written in full") {
            EXPECT_EQ(withoutClock(checked.first), withoutClock(alone.text()));
        }
        return {alone.text(), checked.second};
    }
    void initialise() { iWorker->initializeWrite(&iInfo, nullptr, &iInfo, nullptr); }
    // The host's checked write alone, changing nothing in tree: what it
    // wrote, and "error <describe>" or "written in full".
    std::pair<std::string, std::string> checkedWrite(const MessageTree& tree)
    {
        ByteOutputBuffer out;
        try {
            writeMessageTree(*iWorker, tree, &out);
        } catch (const VornException& e) {
            return {out.text(), "error " + describe(e)};
        }
        return {out.text(), "written in full"};
    }

private:
    DictionaryInfo* iDescriptor;
    BitstreamWorker* iWorker = nullptr;
    MessageInfo iInfo;
};

std::string notWritten(const std::string& path, const std::string& count)
{
    return "error 0xC00016B6 | Tree not written in full | " + path + " | " + count;
}

// A Lumo message Msg holding a structure S whose separation places its
// children by their place (all elements delimited): S+a*b.
struct PlacedSeparation {
    PlacedSeparation()
    {
        const int32_t str = b.simpleType(L"string", LT_STRING);
        const int32_t msgType = b.complexType(L"MsgType", 5);
        const int32_t type = b.complexType(L"T", 5);
        b.typeProperty(msgType, L"Data Element Separation", int64_t{0});
        b.typeProperty(msgType, L"Tag Data Separator", L"+");
        b.typeProperty(msgType, L"Delimiter", L"'");
        b.typeProperty(type, L"Data Element Separation", int64_t{2});
        b.typeProperty(type, L"Delimiter", L"*");
        const int32_t structure = b.element(L"S", type);
        msg = b.message(L"Msg", msgType);
        mS = b.member(msgType, structure, 0, -1);
        b.memberProperty(mS, L"Tag", L"S");
        a = b.member(type, b.element(L"A", str), 0, 1);
        bb = b.member(type, b.element(L"B", str), 0, 1);
    }
    DictionaryInfo* descriptor() const
    {
        DictionaryInfo* d = factory(LUMOWORKER_PATH).createDescriptor();
        b.loadInto(*d);
        return d;
    }
    struct Node {
        const wchar_t* name;
        int32_t member;  // 0: self-defined
        const wchar_t* value;
    };
    // Msg with S holding children, and value (null: none) of its own.
    void build(MessageTree& tree, const std::vector<Node>& children, const wchar_t* value)
    {
        tree.root(L"Msg").category(6).tagId(b.tagId(msg)).tagIndex(msg).typeIndex(b.tag(msg).typePropertiesIndex);
        auto child = [this](MessageTreeNode& parent, const wchar_t* name, int32_t member) -> MessageTreeNode& {
            MessageTreeNode& n = parent.add(name);
            if (member == 0) return n.category(5);
            const SMD_STRUCTURE_ELEMENT_DEFINITION& row = b.memberRow(member);
            return n.memberId(member).memberIndex(b.memberIndex(member)).tagIndex(row.elementIndex)
                .typeIndex(row.typePropertiesIndex).tagId(b.tagId(row.elementIndex));
        };
        MessageTreeNode& s = child(*tree.rootNode(), L"S", mS).category(3);
        if (value) s.value(PWFData(W(value)));
        for (const Node& n : children) child(s, n.name, n.member).value(PWFData(W(n.value)));
    }

    DictBuilder b = lumoDictBuilder(L"LUMO");
    int32_t msg, mS, a, bb;
};

// Under a separation whose children stand by their place, a self-defined
// node has no place: it is passed with the user trace 0x800015E5; so is a
// defined one met after the members are used up. A structure is written as
// its children: a value of its own is passed; one without children is
// written as its tag.
TEST(HostWriteCheck, LumoPassesNodesAnInflexibleSeparationCannotPlace)
{
    PlacedSeparation set;
    const int32_t a = set.a, bb = set.bb;
    struct Case {
        const char* what;
        std::vector<PlacedSeparation::Node> children;  // of S
        const wchar_t* value;                          // of S; null: none
        std::string written;
        std::string check;
        size_t traces;  // 0x800015E5 records
    } cases[] = {
        {"every member in place", {{L"A", a, L"a"}, {L"B", bb, L"b"}}, nullptr, "S+a*b", "written in full", 0},
        {"an empty structure", {}, nullptr, "S+", "written in full", 0},
        {"a self-defined node first",
         {{L"Stray", 0, L"x"}, {L"A", a, L"a"}, {L"B", bb, L"b"}},
         nullptr,
         "S+a*b",
         notWritten("Msg/S/Stray", "1 value was not written"),
         1},
        {"a defined node after the members",
         {{L"A", a, L"a"}, {L"B", bb, L"b"}, {L"A", a, L"z"}, {L"Stray", 0, L"y"}},
         nullptr,
         "S+a*b",
         notWritten("Msg/S/A[2]", "2 values were not written"),
         0},
        {"a value on the structure",
         {{L"A", a, L"a"}, {L"B", bb, L"b"}},
         L"s",
         "S+a*b",
         notWritten("Msg/S", "1 value was not written"),
         0},
    };
    for (const Case& c : cases) {
        Writing writing(LUMOWORKER_PATH, set.descriptor());
        MessageTree tree;
        set.build(tree, c.children, c.value);
        RecordCapture capture(1);
        const std::pair<std::string, std::string> result = writing.write(tree);
        EXPECT_EQ(result.first, c.written) << c.what;
        EXPECT_EQ(result.second, c.check) << c.what;
        // Both writes trace each pass of a self-defined node.
        EXPECT_EQ(capture.lines().size(), 2 * c.traces) << c.what;
    }
}

// A node without a member (no row describes it), and an occurrence past a
// field's fixed count, have no place in the record: the writer passes them.
// A structure is written as its fields: a value of its own is passed.
TEST(HostWriteCheck, QuillPassesNodesTheLayoutHasNoPlaceFor)
{
    QuillDictBuilder q;
    QuillDictBuilder::Message& m = q.message(L"Rec");
    const int32_t id = m.add(QuillField::binary(L"Id", 1));
    const int32_t amount = m.add(QuillField::binary(L"Amount", 2).repeat(2));
    const int32_t code = m.add(QuillField::binary(L"Code", 1));
    // Optional: the cases without it leave it out.
    const int32_t part = m.add(QuillField::structure(L"Part").repeatToEnd());
    const int32_t qty = m.add(part, QuillField::binary(L"Qty", 1));

    struct Node {
        const wchar_t* name;
        int32_t row;  // -1: no member
        long long value;
        int32_t repeat;
        int32_t under = -1;  // the earlier node of the case it goes under; -1: the record
    };
    struct Case {
        const char* what;
        std::vector<Node> fields;
        std::string written;
        std::string check;
    } cases[] = {
        {"every field in place",
         {{L"Id", id, 1, 0}, {L"Amount", amount, 2, 0}, {L"Amount", amount, 3, 1}, {L"Code", code, 4, 0}},
         std::string("\x01\x00\x02\x00\x03\x04", 6),
         "written in full"},
        {"a node no row describes",
         {{L"Id", id, 1, 0}, {L"Note", -1, 9, 0}, {L"Amount", amount, 2, 0}, {L"Amount", amount, 3, 1},
          {L"Code", code, 4, 0}},
         std::string("\x01\x00\x02\x00\x03\x04", 6),
         notWritten("Rec/Note", "1 value was not written")},
        {"a third occurrence of two",
         {{L"Id", id, 1, 0}, {L"Amount", amount, 2, 0}, {L"Amount", amount, 3, 1}, {L"Amount", amount, 7, 2},
          {L"Code", code, 4, 0}},
         std::string("\x01\x00\x02\x00\x03\x04", 6),
         notWritten("Rec/Amount[3]", "1 value was not written")},
        {"a value on a structure",
         {{L"Id", id, 1, 0}, {L"Amount", amount, 2, 0}, {L"Amount", amount, 3, 1}, {L"Code", code, 4, 0},
          {L"Part", part, 8, 0}, {L"Qty", qty, 5, 0, 4}},
         std::string("\x01\x00\x02\x00\x03\x04\x05", 7),
         notWritten("Rec/Part", "1 value was not written")},
    };
    for (const Case& c : cases) {
        DictionaryInfo* d = factory(QUILLWORKER_PATH).createDescriptor();
        const std::vector<char> bytes = q.serialise();
        d->FromQLBuffer(bytes.data(), static_cast<unsigned int>(bytes.size()), false);
        d->setBaseDictionary(&q.logical());
        Writing writing(QUILLWORKER_PATH, d);
        MessageTree tree;
        MessageTreeNode& root = tree.root(L"Rec").category(6).tagId(q.messageId(m)).memberId(-1);
        std::vector<MessageTreeNode*> made;
        for (const Node& f : c.fields) {
            MessageTreeNode& parent = f.under < 0 ? root : *made[static_cast<size_t>(f.under)];
            const int32_t category = f.row < 0 ? 5 : f.row == part ? 3 : 1;
            MessageTreeNode& n = parent.add(f.name).category(category).repeatIndex(f.repeat);
            if (f.row >= 0) n.tagId(q.tagId(m, f.row)).memberId(q.memberId(m, f.row));
            n.value(PWFData(f.value));
            made.push_back(&n);
        }
        const std::pair<std::string, std::string> result = writing.write(tree);
        EXPECT_EQ(result.first, c.written) << c.what;
        EXPECT_EQ(result.second, c.check) << c.what;
    }
}

// The XML writer takes the nodes of an element's content, the element's own
// value first; the content of an attribute is its value alone: a node under
// an attribute has no place.
TEST(HostWriteCheck, XmlPassesNodesUnderAnAttribute)
{
    struct Case {
        const char* what;
        bool underAttribute;
        const wchar_t* value;  // of doc, beside its children; null: none
        std::string written;
        std::string check;
    } cases[] = {
        {"a document written in full", false, nullptr, "<doc id=\"7\"><a>b</a><c></c></doc>", "written in full"},
        {"a node under an attribute", true, nullptr, "<doc id=\"7\"><a>b</a><c></c></doc>",
         notWritten("doc/@id/x", "1 value was not written")},
        {"a value on an element with children", false, L"v", "<doc id=\"7\">v<a>b</a><c></c></doc>",
         "written in full"},
    };
    for (const Case& c : cases) {
        Writing writing(XMLWORKER_PATH, nullptr);
        MessageTree tree;
        MessageTreeNode& doc = tree.root(L"doc").category(5);
        if (c.value) doc.value(PWFData(W(c.value)));
        MessageTreeNode& attribute = doc.add(L"@id").category(0).value(PWFData(W(L"7")));
        if (c.underAttribute) attribute.add(L"x").category(0).value(PWFData(W(L"lost")));
        doc.add(L"a").category(0).value(PWFData(W(L"b")));
        doc.add(L"c").category(0);
        const std::pair<std::string, std::string> result = writing.write(tree);
        EXPECT_NE(result.first.find(c.written), std::string::npos) << c.what << ": " << result.first;
        EXPECT_EQ(result.second, c.check) << c.what;
    }
}

// An XML message Order of an id attribute, price (its value in the value
// attribute v), bare (its value in a value attribute without a name) and
// item elements. A null id is an empty attribute; a null price has no
// attribute at all.
struct XmlOrder {
    XmlOrder()
    {
        const int32_t str = b.simpleType(L"string", LT_STRING);
        const int32_t dec = b.simpleType(L"decimal", LT_DECIMAL);
        const int32_t type = b.complexType(L"OrderType");
        for (const auto& m : {std::make_tuple(&id, L"id", str), std::make_tuple(&price, L"price", dec),
                              std::make_tuple(&bare, L"bare", str), std::make_tuple(&item, L"item", str)}) {
            const wchar_t* name = std::get<1>(m);
            const int32_t tag = b.element(name, std::get<2>(m));
            b.tagProperty(tag, L"XML Name", name);
            b.nillable(tag);
            *std::get<0>(m) = b.member(type, tag, 0, -1);
            b.memberProperty(*std::get<0>(m), L"XML Name", name);
        }
        b.memberProperty(id, L"Render", 1);
        b.memberProperty(price, L"Render", 3);
        b.memberProperty(price, L"Value Attribute Name", L"v");
        b.memberProperty(bare, L"Render", 3);
        // Nulls the parse reads back: an empty text, a left-out value
        // attribute.
        b.messageSetProperty(L"Encoding Null Non-num", 1);
        b.messageSetProperty(L"Encoding Null Num", 4);
        order = b.message(L"Order", type);
        b.tagProperty(order, L"XML Name", L"Order");
    }
    DictionaryInfo* descriptor() const
    {
        DictionaryInfo* d = factory(XMLWORKER_PATH).createDescriptor();
        b.loadInto(*d);
        return d;
    }
    MessageTreeNode& root(MessageTree& tree) const
    {
        return tree.root(L"Order").tagId(b.tagId(order)).tagIndex(order).category(6);
    }
    // A node of member, holding value (none when nothing).
    MessageTreeNode& add(MessageTreeNode& parent, int32_t member, const wchar_t* name, const PWFData& value) const
    {
        return parent.add(name).memberId(member).memberIndex(b.memberIndex(member)).category(1).value(value);
    }

    DictBuilder b = xmlDictBuilder();
    int32_t id, price, bare, item, order;
};

// A value the walk has no place for is passed by: an element's value in a
// value attribute without a name, an anonymous value under an element whose
// value is in its value attribute. An element without a value is written as
// one, a null by its null encoding, in an attribute or in none.
TEST(HostWriteCheck, XmlPassesValuesItsWalkHasNoPlaceFor)
{
    XmlOrder set;
    const PWFData none;
    struct Case {
        const char* what;
        // After price 1.5 and item pen.
        std::function<void(MessageTreeNode& order, MessageTreeNode& price)> more;
        std::string written;  // from the message element on
        std::string check;
    } cases[] = {
        {"values in place, an empty element, nulls",
         [&](MessageTreeNode& order, MessageTreeNode&) {
             set.add(order, set.id, L"id", PWFData(LT_STRING));
             set.add(order, set.item, L"item", none);
             set.add(order, set.price, L"price", PWFData(LT_DECIMAL));
         },
         "<Order id=\"\"><price v=\"1.5\"></price><item>pen</item><item></item><price></price></Order>",
         "written in full"},
        {"a value attribute without a name",
         [&](MessageTreeNode& order, MessageTreeNode&) { set.add(order, set.bare, L"bare", PWFData(W(L"lost"))); },
         "<Order><price v=\"1.5\"></price><item>pen</item><bare></bare></Order>",
         notWritten("Order/bare", "1 value was not written")},
        {"an anonymous value under a value attribute",
         [](MessageTreeNode&, MessageTreeNode& price) { price.add().category(0).value(PWFData(W(L"2"))); },
         "<Order><price v=\"1.5\"></price><item>pen</item></Order>",
         notWritten("Order/price/-", "1 value was not written")},
    };
    for (const Case& c : cases) {
        Writing writing(XMLWORKER_PATH, set.descriptor());
        MessageTree tree;
        MessageTreeNode& order = set.root(tree);
        MessageTreeNode& price = set.add(order, set.price, L"price", PWFData(W(L"1.5"), LT_DECIMAL));
        set.add(order, set.item, L"item", PWFData(W(L"pen")));
        c.more(order, price);
        const std::pair<std::string, std::string> result = writing.write(tree);
        const size_t from = result.first.find("<Order");
        EXPECT_EQ(from == std::string::npos ? result.first : result.first.substr(from), c.written) << c.what;
        EXPECT_EQ(result.second, c.check) << c.what;
    }
}

// Writes of one tree on several threads, each through its own worker, are
// each checked for what their own writer wrote: the XML writers write the
// self-defined node that the Lumo writer passes. A tree that holds worker
// information (which both XML writers copy) is written the same, at the same
// time.
TEST(HostWriteCheck, WritesOfOneTreeOnSeveralThreadsAreCheckedApart)
{
    PlacedSeparation set;
    for (const bool workerInfo : {false, true}) {
        MessageTree tree;
        set.build(tree, {{L"Stray", 0, L"x"}, {L"A", set.a, L"a"}, {L"B", set.bb, L"b"}}, nullptr);
        if (workerInfo) tree.setDocumentStartInfo(WorkerInfoPtr(new WorkerInfo));
        const std::string printed = printTree(tree);
        Writing lumo(LUMOWORKER_PATH, set.descriptor()), xml(XMLWORKER_PATH, nullptr), xml2(XMLWORKER_PATH, nullptr);
        const struct {
            Writing& writing;
            std::string written;  // a part of what each write writes
            std::string check;
        } writers[] = {
            {lumo, "S+a*b", notWritten("Msg/S/Stray", "1 value was not written")},
            {xml, "<Stray>x</Stray><A>a</A><B>b</B>", "written in full"},
            {xml2, "<Stray>x</Stray><A>a</A><B>b</B>", "written in full"},
        };
        const int rounds = 40;
        std::vector<std::pair<std::string, std::string>> writes[3];
        std::vector<std::thread> threads;
        for (size_t w = 0; w < 3; ++w) {
            threads.emplace_back([&tree, &writers, &writes, w]() {
                writers[w].writing.initialise();
                for (int i = 0; i < rounds; ++i) writes[w].push_back(writers[w].writing.checkedWrite(tree));
            });
        }
        for (std::thread& t : threads) t.join();
        for (size_t w = 0; w < 3; ++w) {
            ASSERT_EQ(writes[w].size(), size_t(rounds));
            for (const auto& write : writes[w]) {
                EXPECT_NE(write.first.find(writers[w].written), std::string::npos) << write.first;
                EXPECT_EQ(write.second, writers[w].check) << "writer " << w << ", worker information " << workerInfo;
            }
        }
        EXPECT_EQ(printTree(tree), printed) << "the tree is as it was";
    }
}

// One tree printed on one thread while two write it, and another tree that
// shares its worker information written at the same time: the information's
// count is back where it started, every write is written in full, and the
// trees are as they were.
TEST(HostWriteCheck, TreesSharingWorkerInformationArePrintedAndWrittenAtOnce)
{
    const WorkerInfoPtr shared(new WorkerInfo);
    MessageTree trees[2];
    for (MessageTree& tree : trees) {
        tree.setDocumentStartInfo(shared);
        tree.root(L"doc").category(5).startInfo(shared).add(L"a").category(0).value(PWFData(W(L"b"))).dataInfo(shared);
    }
    const int32_t count = shared->refCount();
    const std::string printed = printTree(trees[0]);
    // Enough rounds that counts changed without care drift in every run.
    const int rounds = 20000;
    Writing xml[3] = {{XMLWORKER_PATH, nullptr}, {XMLWORKER_PATH, nullptr}, {XMLWORKER_PATH, nullptr}};
    size_t prints = 0, full[3] = {0, 0, 0};
    std::vector<std::thread> threads;
    threads.emplace_back([&trees, &printed, &prints]() {
        for (int i = 0; i < rounds; ++i) prints += printTree(trees[0]) == printed;
    });
    for (size_t w = 0; w < 3; ++w) {
        // Two writes of the first tree, one of the second.
        threads.emplace_back([&trees, &xml, &full, w]() {
            xml[w].initialise();
            for (int i = 0; i < rounds; ++i) {
                const std::pair<std::string, std::string> write = xml[w].checkedWrite(trees[w / 2]);
                full[w] += write.second == "written in full" && write.first.find("<doc><a>b</a></doc>") != std::string::npos;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(shared->refCount(), count);
    EXPECT_EQ(prints, size_t(rounds));
    for (size_t w = 0; w < 3; ++w) EXPECT_EQ(full[w], size_t(rounds)) << "writer " << w;
    EXPECT_EQ(treeDifference(trees[0], trees[1]), "");
}

// A worker whose write writes its tree through another worker first, on the
// same thread, as a host's flow may: nothing waits for itself, and each
// write is checked for its own writer's marks.
TEST(HostWriteCheck, AWriteInsideAWriteOfTheSameTree)
{
    struct Nesting : DescriptorStack {
        explicit Nesting(Writing& inner) : iInner(inner) {}
        void setFIMessageTree(const FIMessageTree* tree) override { iTree = tree; }
        const FIMessageTree* getFIMessageTree() const override { return iTree; }
        int32_t write(WritableBitstreamBuffer*, const std::vector<int32_t>*, int32_t) override
        {
            inner = iInner.checkedWrite(*iWhole);
            // Then its own write: the document's children, all it holds.
            FITreeIterator it = iTree->getRootIterator();
            for (bool more = it.moveToFirstChild(); more; more = it.moveToNextSibling()) it.markValueWritten();
            return 0;
        }
        Writing& iInner;
        const MessageTree* iWhole = nullptr;
        const FIMessageTree* iTree = nullptr;
        std::pair<std::string, std::string> inner;
    };
    MessageTree tree;
    tree.setDocumentStartInfo(WorkerInfoPtr(new WorkerInfo));
    MessageTreeNode& doc = tree.root(L"doc").category(5);
    doc.add(L"a").category(0).value(PWFData(W(L"b")));
    doc.add(L"c").category(0);
    Writing xml(XMLWORKER_PATH, nullptr);
    xml.initialise();
    Nesting outer(xml);
    outer.iWhole = &tree;
    ByteOutputBuffer out;
    writeMessageTree(outer, tree, &out);
    EXPECT_EQ(outer.inner.second, "written in full");
    EXPECT_NE(outer.inner.first.find("<doc><a>b</a><c></c></doc>"), std::string::npos) << outer.inner.first;
    EXPECT_EQ(outer.getFIMessageTree(), nullptr) << "the worker keeps no way into a write that is over";
}

}  // namespace
