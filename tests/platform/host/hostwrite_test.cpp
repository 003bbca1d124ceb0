// The host's checked write with each plug-in, loaded as the host loads it:
// a tree with a node the plug-in's writer has no place for is written short
// of that node without a failure of the plug-in's, and the host fails the
// write, naming the node and counting the values left.
#include "bytebuffers.h"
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

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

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
        ByteOutputBuffer alone, checked;
        tree.setWorker(iWorker);
        iWorker->initializeWrite(&iInfo, nullptr, &iInfo, nullptr);
        iWorker->setFIMessageTree(&tree);
        iWorker->write(&alone, nullptr, 0);
        try {
            writeMessageTree(*iWorker, tree, &checked);
        } catch (const VornException& e) {
            return {alone.text(), "error " + describe(e)};
        }
        EXPECT_EQ(checked.text(), alone.text());
        return {alone.text(), "written in full"};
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

// Under a separation whose children stand by their place (all elements
// delimited), a self-defined node has no place: it is passed with the user
// trace 0x800015E5; so is a defined one met after the members are used up.
TEST(HostWriteCheck, LumoPassesNodesAnInflexibleSeparationCannotPlace)
{
    DictBuilder b = lumoDictBuilder(L"LUMO");
    const int32_t str = b.simpleType(L"string", LT_STRING);
    const int32_t msgType = b.complexType(L"MsgType", 5);
    const int32_t type = b.complexType(L"T", 5);
    b.typeProperty(msgType, L"Data Element Separation", int64_t{0});
    b.typeProperty(msgType, L"Tag Data Separator", L"+");
    b.typeProperty(msgType, L"Delimiter", L"'");
    b.typeProperty(type, L"Data Element Separation", int64_t{2});
    b.typeProperty(type, L"Delimiter", L"*");
    const int32_t structure = b.element(L"S", type);
    const int32_t msg = b.message(L"Msg", msgType);
    const int32_t mS = b.member(msgType, structure, 0, -1);
    b.memberProperty(mS, L"Tag", L"S");
    const int32_t a = b.member(type, b.element(L"A", str), 0, 1);
    const int32_t bb = b.member(type, b.element(L"B", str), 0, 1);

    struct Node {
        const wchar_t* name;
        int32_t member;  // 0: self-defined
        const wchar_t* value;
    };
    struct Case {
        const char* what;
        std::vector<Node> children;  // of S
        std::string written;
        std::string check;
        size_t traces;  // 0x800015E5 records
    } cases[] = {
        {"every member in place", {{L"A", a, L"a"}, {L"B", bb, L"b"}}, "S+a*b", "written in full", 0},
        {"a self-defined node first",
         {{L"Stray", 0, L"x"}, {L"A", a, L"a"}, {L"B", bb, L"b"}},
         "S+a*b",
         notWritten("Msg/S/Stray", "1 value was not written"),
         1},
        {"a defined node after the members",
         {{L"A", a, L"a"}, {L"B", bb, L"b"}, {L"A", a, L"z"}, {L"Stray", 0, L"y"}},
         "S+a*b",
         notWritten("Msg/S/A[2]", "2 values were not written"),
         0},
    };
    for (const Case& c : cases) {
        DictionaryInfo* d = factory(LUMOWORKER_PATH).createDescriptor();
        b.loadInto(*d);
        Writing writing(LUMOWORKER_PATH, d);
        MessageTree tree;
        tree.root(L"Msg").category(6).tagId(b.tagId(msg)).tagIndex(msg).typeIndex(b.tag(msg).typePropertiesIndex);
        auto child = [&b](MessageTreeNode& parent, const wchar_t* name, int32_t member) -> MessageTreeNode& {
            MessageTreeNode& n = parent.add(name);
            if (member == 0) return n.category(5);
            const SMD_STRUCTURE_ELEMENT_DEFINITION& row = b.memberRow(member);
            return n.memberId(member).memberIndex(b.memberIndex(member)).tagIndex(row.elementIndex)
                .typeIndex(row.typePropertiesIndex).tagId(b.tagId(row.elementIndex));
        };
        MessageTreeNode& s = child(*tree.rootNode(), L"S", mS).category(3);
        for (const Node& n : c.children) child(s, n.name, n.member).value(PWFData(W(n.value)));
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
TEST(HostWriteCheck, QuillPassesNodesTheLayoutHasNoPlaceFor)
{
    QuillDictBuilder q;
    QuillDictBuilder::Message& m = q.message(L"Rec");
    const int32_t id = m.add(QuillField::binary(L"Id", 1));
    const int32_t amount = m.add(QuillField::binary(L"Amount", 2).repeat(2));
    const int32_t code = m.add(QuillField::binary(L"Code", 1));

    struct Node {
        const wchar_t* name;
        int32_t row;  // -1: no member
        long long value;
        int32_t repeat;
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
    };
    for (const Case& c : cases) {
        DictionaryInfo* d = factory(QUILLWORKER_PATH).createDescriptor();
        const std::vector<char> bytes = q.serialise();
        d->FromQLBuffer(bytes.data(), static_cast<unsigned int>(bytes.size()), false);
        d->setBaseDictionary(&q.logical());
        Writing writing(QUILLWORKER_PATH, d);
        MessageTree tree;
        MessageTreeNode& root = tree.root(L"Rec").category(6).tagId(q.messageId(m)).memberId(-1);
        for (const Node& f : c.fields) {
            MessageTreeNode& n = root.add(f.name).category(f.row < 0 ? 5 : 1).repeatIndex(f.repeat);
            if (f.row >= 0) n.tagId(q.tagId(m, f.row)).memberId(q.memberId(m, f.row));
            n.value(PWFData(f.value));
        }
        const std::pair<std::string, std::string> result = writing.write(tree);
        EXPECT_EQ(result.first, c.written) << c.what;
        EXPECT_EQ(result.second, c.check) << c.what;
    }
}

// The XML writer takes every node of an element's content; the content of
// an attribute is its value alone: a node under an attribute has no place.
TEST(HostWriteCheck, XmlPassesNodesUnderAnAttribute)
{
    struct Case {
        const char* what;
        bool underAttribute;
        std::string check;
    } cases[] = {
        {"a document written in full", false, "written in full"},
        {"a node under an attribute", true, notWritten("doc/@id/x", "1 value was not written")},
    };
    for (const Case& c : cases) {
        Writing writing(XMLWORKER_PATH, nullptr);
        MessageTree tree;
        MessageTreeNode& doc = tree.root(L"doc").category(5);
        MessageTreeNode& attribute = doc.add(L"@id").category(0).value(PWFData(W(L"7")));
        if (c.underAttribute) attribute.add(L"x").category(0).value(PWFData(W(L"lost")));
        doc.add(L"a").category(0).value(PWFData(W(L"b")));
        doc.add(L"c").category(0);
        const std::pair<std::string, std::string> result = writing.write(tree);
        EXPECT_NE(result.first.find("<doc id=\"7\"><a>b</a><c></c></doc>"), std::string::npos) << result.first;
        EXPECT_EQ(result.second, c.check) << c.what;
    }
}

}  // namespace
