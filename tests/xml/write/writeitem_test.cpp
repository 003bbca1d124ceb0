// Write items: where a node is defined, how it is rendered, and what its XML
// records say, for each kind of node the writer meets.
#include "writeitem.h"

#include "messagetree.h"
#include "xmldictbuilder.h"
#include "xmldictionaryinfo.h"
#include "xmltesthelpers.h"
#include "xmlworkerinfo.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A message Msg (root tag name "Env a='1'") of type Body with the members
// s (string, render 1), b (binary, render 3, encoding 0, its value
// attribute in namespace 1), d (date-time, format), Inner (the message
// Inner, render 2 on its element row) and l (a list of integers); the
// global elements Flag (attribute flag) and Bin (binary, encoding 0).
struct Items {
    DictBuilder b = xmlDictBuilder();
    // The fields from s to l hold row indexes of tags, and those starting with m hold member ids,
    // which row() turns into row indexes.
    int32_t str, integer, bin, dt, list, body, innerBody;
    int32_t s, bn, d, inner, msg, flag, binElement, l, ns0, ns1;
    int32_t ms, mb, md, mInner, ml;
    std::unique_ptr<XMLDictionaryInfo> dict;
    // The default is the lowest version at which the global element Flag is rendered as an
    // attribute.
    explicit Items(int32_t version = 600)
    {
        b.version(version);
        // Properties name a namespace by its number, so the order of these two calls matters: 0 is
        // urn:zero and 1 is urn:one.
        ns0 = b.addNamespace(L"urn:zero");
        ns1 = b.addNamespace(L"urn:one");
        str = b.simpleType(L"string", LT_STRING);
        integer = b.simpleType(L"int", LT_INTEGER);
        bin = b.simpleType(L"hexBinary", LT_BINARY);
        dt = b.simpleType(L"dateTime", LT_DATETIME);
        list = b.listType(L"ints", integer);
        body = b.complexType(L"Body");
        innerBody = b.complexType(L"InnerBody");
        s = b.element(L"s", str);
        bn = b.element(L"b", bin);
        d = b.element(L"d", dt);
        l = b.element(L"l", list);
        inner = b.message(L"Inner", innerBody);
        msg = b.message(L"Msg", body);
        flag = b.element(L"Flag", str);
        binElement = b.element(L"Bin", bin);
        b.attribute(flag);
        ms = b.member(body, s);
        mb = b.member(body, bn);
        md = b.member(body, d);
        mInner = b.member(body, inner);
        ml = b.member(body, l);
        // Every tag gets a name made from its index, so a name taken from the wrong row shows up
        // in a comparison.
        for (int32_t t : {s, bn, d, inner, msg, flag, binElement, l})
            b.tagProperty(t, L"XML Name", (L"x" + std::to_wstring(t)).c_str());
        // This comes after the loop, which has already given Inner a generated name; the tests
        // expect InnerXml.
        b.tagProperty(inner, L"XML Name", L"InnerXml");
        b.tagProperty(inner, L"Render", 2);
        b.tagProperty(inner, L"ID Attribute Name", L"kind");
        b.tagProperty(inner, L"ID Attribute Value", L"inner");
        // Zero is written as int64_t{0} here and below because a plain 0 is also a null pointer
        // constant and could not choose between the text and the number form of the call.
        b.tagProperty(inner, L"ID Attribute Namespace", int64_t{0});
        b.tagProperty(inner, L"Schema Location", L"urn:one inner.xsd");
        // The value holds a name and an attribute on purpose: the part before the blank becomes
        // the root element's name and the rest is kept for its start tag.
        b.tagProperty(msg, L"Root Tag Name", L"Env a='1'");
        b.tagProperty(msg, L"Output Namespace Declaration Policy", 1);
        b.tagProperty(msg, L"Output xsi:type policy", 3);
        // An empty value is still a setting: it stops Msg from falling back to the message set's
        // set.dtd.
        b.tagProperty(msg, L"DOCTYPE System ID", L"");
        b.tagProperty(msg, L"DOCTYPE Public ID", L"-//M//EN");
        b.tagProperty(binElement, L"Encoding", int64_t{0});
        b.memberProperty(ms, L"XML Name", L"sx");
        b.memberProperty(ms, L"Render", 1);
        b.memberProperty(mb, L"XML Name", L"bx");
        b.memberProperty(mb, L"Render", 3);
        b.memberProperty(mb, L"Encoding", int64_t{0});
        b.memberProperty(mb, L"Value Attribute Name", L"val");
        b.memberProperty(mb, L"Value Attribute Namespace", 1);
        b.memberProperty(md, L"XML Name", L"dx");
        b.memberProperty(md, L"Format", L"yyyy-MM-dd");
        // The name and the render here are decoys, since a message member takes both from the
        // message's own row. The value attribute namespace below is the setting that does count.
        b.memberProperty(mInner, L"XML Name", L"ignored");
        b.memberProperty(mInner, L"Render", int64_t{0});
        b.memberProperty(mInner, L"Encoding", 2);
        b.memberProperty(mInner, L"Value Attribute Namespace", 1);
        // This format and encoding are not for the list element alone; the items in the list take
        // them when the member's row is passed to WriteItem.
        b.memberProperty(ml, L"XML Name", L"lx");
        b.memberProperty(ml, L"Format", L"HH:mm");
        b.memberProperty(ml, L"Render", 3);
        b.memberProperty(ml, L"Encoding", int64_t{0});
        // The message set's values serve roots that are no element of the dictionary.
        b.messageSetProperty(L"Root Tag Name", L"SetRoot");
        b.messageSetProperty(L"DOCTYPE System ID", L"set.dtd");
        b.messageSetProperty(L"DOCTYPE Text", L"<!ENTITY e 'x'>");
        // The dictionary is loaded once all properties are set; the builder is kept because the
        // tests still need it to look up ids and rows.
        dict.reset(new XMLDictionaryInfo);
        b.loadInto(*dict);
    }
    int32_t row(int32_t memberId) const { return b.memberIndex(memberId); }
};

// One node in a tree of its own.
struct Node {
    // The tree has to be declared before the reference, because members are initialised in that
    // order and node refers into the tree.
    MessageTree tree;
    MessageTreeNode& node;
    explicit Node(const wchar_t* name) : node(tree.root(name)) {}
    FITreeIterator at() const { return tree.getRootIterator(); }
};

// Asking for the name can fail, so cases that expect a refusal call getXMLName inside failure()
// instead of using this helper.
std::string name(WriteItem& item) { return text(item.getXMLName()); }

}  // namespace

TEST(WriteItemTest, WithoutDictionaryEveryNodeIsSelfDefining)
{
    Node n(L"Order");
    // The member and tag ids would point into a dictionary, but with none given they are ignored
    // and the node's own name is used. The binary value is there to show that the encoding
    // defaults to text.
    n.node.memberId(5).tagId(7).category(6).value(PWFData(reinterpret_cast<const unsigned char*>("\x01"), 1, LT_BINARY,
                                                          OWN_COPY));
    // The last argument is the row of the list member an item belongs to; -1 means the node is no
    // list item.
    WriteItem item(nullptr, nullptr, n.at(), -1);
    EXPECT_EQ(item.getWhereDefined(), WHERE_SELF_DEFINED);
    EXPECT_EQ(item.getRender(), RENDER_ELEMENT);
    EXPECT_EQ(name(item), "Order");
    EXPECT_EQ(item.getFormat(), nullptr);
    EXPECT_EQ(item.getDataEncoding(), ENCODING_TEXT);
    EXPECT_EQ(item.getIDAttributeName(), nullptr);
    EXPECT_EQ(item.getSchemaLocation(), nullptr);
    EXPECT_EQ(item.getOutputXsiTypePolicy(), 0);

    // The root takes the DOCTYPE identifiers the parser kept.
    XMLStartMsgInfo* start = new XMLStartMsgInfo;
    // The pointer start is kept only to set the properties after documentStart has taken the
    // object.
    WorkerInfoPtr documentStart(start);
    start->setProperty(XMLStartMsgInfo::SYSTEM_ID, PWFData(W(L"order.dtd")));
    start->setProperty(XMLStartMsgInfo::PUBLIC_ID, PWFData(W(L"")));
    MsgWriteItem root(nullptr, nullptr, n.at());
    EXPECT_EQ(text(root.getSystemId(documentStart)), "order.dtd");
    EXPECT_EQ(root.getPublicId(documentStart), nullptr) << "empty is none";
    EXPECT_EQ(root.getSystemId(WorkerInfoPtr()), nullptr);
    EXPECT_EQ(root.getRootElementName(), nullptr);
    EXPECT_EQ(root.getDocTypeText(), nullptr);
}

TEST(WriteItemTest, SelfDefiningNamesAndRenders)
{
    Items t;
    struct Case {
        const wchar_t* name;  // null: no name
        const wchar_t* uri;
        int32_t category;
        ERender render;
        const char* xmlName;  // or the refusal: its number and texts
    };
    // A node without a name has none to be written with: refused as a name
    // that is no XML name (the host's data), an element's or an attribute's.
    const Case cases[] = {
        {L"colour", L"", 0, RENDER_ELEMENT, "colour"},
        {L"@colour", L"", 0, RENDER_ATTRIBUTE, "colour"},
        {L"nil", L"http://www.w3.org/2001/XMLSchema-instance", 2, RENDER_ATTRIBUTE, "nil"},
        {L"", L"", 5, RENDER_NONE, "C0001527 | XML Writer: Element name is not an XML name. | "},
        {nullptr, L"", 8, RENDER_NONE, "C0001527 | XML Writer: Element name is not an XML name. | "},
        {L"@", L"", 0, RENDER_ATTRIBUTE, "C0001526 | XML Writer: Attribute name is not an XML name. | "},
    };
    // Tag id 3 is set on every node, yet all of them come out as self-defined: these categories
    // keep the dictionary out of it.
    for (const Case& c : cases) {
        Node n(c.name);
        n.node.category(c.category).namespaceURI(c.uri).tagId(3);
        WriteItem item(nullptr, t.dict.get(), n.at(), -1);
        EXPECT_EQ(item.getWhereDefined(), WHERE_SELF_DEFINED);
        // Building the item and reading its render work even without a usable name; the refusal
        // comes only when the name is asked for.
        EXPECT_EQ(item.getRender(), c.render);
        // The expected text has two uses: if it begins with an error number it is the refusal,
        // otherwise the name.
        if (std::string(c.xmlName).rfind("C00015", 0) != 0)
            EXPECT_EQ(name(item), c.xmlName);
        else
            EXPECT_EQ(failure([&] { item.getXMLName(); }), c.xmlName);
    }

    Node typed(L"t");
    // With nothing but a type index the node is defined by its type, and a date-time without a
    // format of its own gets "I".
    typed.node.typeIndex(t.dt).value(PWFData(PWFDateTime()));
    WriteItem item(nullptr, t.dict.get(), typed.at(), -1);
    EXPECT_EQ(item.getWhereDefined(), WHERE_TYPE);
    EXPECT_EQ(text(item.getFormat()), "I");
}

TEST(WriteItemTest, NodesNoDefinitionCoversCannotBeWritten)
{
    Items t;
    Node unparsed(L"raw");
    // Category 4 marks a part that was never parsed, and it is refused although its tag id is in
    // the dictionary.
    unparsed.node.category(4).tagId(t.b.tagId(t.s));
    EXPECT_EQ(failure([&] { WriteItem(nullptr, t.dict.get(), unparsed.at(), -1); }),
              "C000151A | The XML worker cannot write out an unparsed buffer");
    // With no category, id or type there is nothing to define the node, and the answer is the same
    // refusal.
    Node nothing(L"x");
    EXPECT_EQ(failure([&] { WriteItem(nullptr, t.dict.get(), nothing.at(), -1); }),
              "C000151A | The XML worker cannot write out an unparsed buffer");
    Node beyond(L"x");
    // Row 99 is far beyond the five members. Only the first eight characters, the error number,
    // are compared.
    beyond.node.memberId(1).memberIndex(99);
    EXPECT_EQ(failure([&] { WriteItem(nullptr, t.dict.get(), beyond.at(), -1); }).substr(0, 8), "C000157E");
}

TEST(WriteItemTest, MessageMemberTakesTheMessagesRecordButItsOwnValueSettings)
{
    Items t;
    Node n(L"Inner");
    // The node points to the member's row, while its tag id is that of the message Inner; the item
    // draws on both records.
    n.node.memberId(t.mInner).memberIndex(t.row(t.mInner)).tagId(t.b.tagId(t.inner)).category(6);
    WriteItem item(nullptr, t.dict.get(), n.at(), -1);
    EXPECT_EQ(item.getWhereDefined(), WHERE_TYPE_MEMBER);
    EXPECT_EQ(item.definitionTagClass(), TAG_CLASS_MESSAGE);
    // The value 2 on the message's row means rendering with an identifying attribute, whose name
    // and value are checked next.
    EXPECT_EQ(item.getRender(), RENDER_ID_ATTRIBUTE) << "the message's render, not the member's 0";
    EXPECT_EQ(name(item), "InnerXml");
    EXPECT_EQ(text(item.getIDAttributeName()), "kind");
    EXPECT_EQ(text(item.getIDAttributeVal()), "inner");
    // The namespace number is 0, which is a valid namespace and must not be taken for "not set".
    EXPECT_EQ(U8(item.getIDAttributeNamespace()), "urn:zero");
    EXPECT_EQ(text(item.getSchemaLocation()), "urn:one inner.xsd");
    // A property that was never set on the row reads as empty text, not as null.
    EXPECT_EQ(text(item.getNoNamespaceSchemaLocation()), "");
    EXPECT_EQ(U8(item.getValAttributeNamespace()), "urn:one") << "the member's own record";
    EXPECT_EQ(item.getOutputNamespaceDeclPolicy(), NAMESPACE_DECL_POLICY_NONE) << "only message elements have one";
}

TEST(WriteItemTest, GlobalElementRenderedAsAttributeFromVersion600)
{
    // 599 and 600 are the two sides of the limit: the same attribute flag is ignored below it and
    // obeyed from it on.
    for (int32_t version : {599, 600}) {
        Items t(version);
        Node n(L"Flag");
        n.node.tagId(t.b.tagId(t.flag)).tagIndex(t.flag).category(1);
        WriteItem item(nullptr, t.dict.get(), n.at(), -1);
        EXPECT_EQ(item.getWhereDefined(), WHERE_TAG);
        EXPECT_EQ(item.getRender(), version == 600 ? RENDER_ATTRIBUTE : RENDER_ELEMENT) << version;
    }
}

TEST(WriteItemTest, BinaryEncodingNeverCDataInAnAttribute)
{
    Items t;
    const PWFData bytes(reinterpret_cast<const unsigned char*>("\x0A"), 1, LT_BINARY, OWN_COPY);
    Node member(L"b");
    member.node.memberId(t.mb).memberIndex(t.row(t.mb)).tagId(t.b.tagId(t.bn)).value(bytes);
    // Both binary nodes have encoding 0, which stands for CDATA. Here render 3 puts the value in
    // an attribute, where XML has no CDATA sections, so it falls back to text; the element Bin
    // further down keeps CDATA.
    WriteItem rendered3(nullptr, t.dict.get(), member.at(), -1);
    EXPECT_EQ(rendered3.getRender(), RENDER_VALUE_ATTRIBUTE);
    EXPECT_EQ(rendered3.getDataEncoding(), ENCODING_TEXT) << "encoding 0 with render 3";
    EXPECT_EQ(text(rendered3.getValAttributeName()), "val");

    Node element(L"Bin");
    element.node.tagId(t.b.tagId(t.binElement)).tagIndex(t.binElement).value(bytes);
    WriteItem rendered0(nullptr, t.dict.get(), element.at(), -1);
    EXPECT_EQ(rendered0.getDataEncoding(), ENCODING_CDATA);
    EXPECT_EQ(rendered0.getValAttributeName(), nullptr) << "only type members have value attributes";

    // From here on this local hides the helper text(), so later checks in this test cannot call
    // it.
    Node text(L"s");
    text.node.memberId(t.ms).memberIndex(t.row(t.ms)).value(PWFData(W(L"v")));
    WriteItem notBinary(nullptr, t.dict.get(), text.at(), -1);
    EXPECT_EQ(notBinary.getDataEncoding(), ENCODING_NONE);
    EXPECT_EQ(notBinary.getRender(), RENDER_ATTRIBUTE);
}

TEST(WriteItemTest, ListItemsTakeTheListMembersFormatAndEncoding)
{
    Items t;
    // List items have no name, and this one is rendered as bare content, hence RENDER_NONE.
    Node item(nullptr);
    item.node.category(0).typeIndex(t.dt).value(PWFData(PWFDateTime()));
    WriteItem typed(nullptr, t.dict.get(), item.at(), t.row(t.ml));
    EXPECT_EQ(typed.getRender(), RENDER_NONE);
    EXPECT_EQ(typed.getWhereDefined(), WHERE_SELF_DEFINED) << "category 0 is not the dictionary's";
    EXPECT_EQ(typed.getFormat(), nullptr) << "a self-defining item has no format";

    // Category 1 brings the dictionary in, and now the list member's "HH:mm" applies instead of
    // the "I" that a date-time gets outside a list.
    Node typeDefined(L"v");
    typeDefined.node.typeIndex(t.dt).category(1);
    WriteItem dated(nullptr, t.dict.get(), typeDefined.at(), t.row(t.ml));
    EXPECT_EQ(dated.getWhereDefined(), WHERE_TYPE);
    EXPECT_EQ(text(dated.getFormat()), "HH:mm");

    Node binary(L"v");
    binary.node.typeIndex(t.bin).category(1);
    // The binary type comes from the item, but encoding 0 and render 3 come from the list member's
    // row, and together they give text.
    WriteItem bytes(nullptr, t.dict.get(), binary.at(), t.row(t.ml));
    EXPECT_EQ(bytes.getDataEncoding(), ENCODING_TEXT) << "the list member's 0 in an attribute (render 3)";
}

TEST(WriteItemTest, RootTagNameAndDocTypeSettings)
{
    Items t;
    Node msg(L"Msg");
    msg.node.tagId(t.b.tagId(t.msg)).tagIndex(t.msg).category(6);
    MsgWriteItem root(nullptr, t.dict.get(), msg.at());
    EXPECT_EQ(text(root.getRootElementName()), "Env");
    EXPECT_EQ(text(root.getRootElementRest()), "a='1'");
    // An empty WorkerInfoPtr means that no parsed document offers identifiers, so only the
    // dictionary's settings are at work here.
    EXPECT_EQ(root.getSystemId(WorkerInfoPtr()), nullptr) << "set but empty";
    EXPECT_EQ(text(root.getPublicId(WorkerInfoPtr())), "-//M//EN");
    // Msg never sets this text, yet the answer is its own empty value and not the message set's
    // entity declaration: for an element the message set is not consulted.
    EXPECT_EQ(text(root.getDocTypeText()), "") << "the element's own, empty";
    EXPECT_EQ(root.getOutputNamespaceDeclPolicy(), NAMESPACE_DECL_POLICY_AT_START);
    EXPECT_EQ(root.getOutputXsiTypePolicy(), 3);

    // A root that is no element takes the message set's settings.
    Node self(L"Free");
    self.node.category(0);
    MsgWriteItem other(nullptr, t.dict.get(), self.at());
    EXPECT_EQ(text(other.getRootElementName()), "SetRoot");
    EXPECT_EQ(other.getRootElementRest(), nullptr);
    EXPECT_EQ(text(other.getSystemId(WorkerInfoPtr())), "set.dtd");
    EXPECT_EQ(text(other.getDocTypeText()), "<!ENTITY e 'x'>");

    // "Only " has a blank but nothing after it, so the name is trimmed and there is no rest. An
    // empty setting counts as no root tag name at all, which text() shows as "(null)".
    for (const wchar_t* setting : {L"Only ", L""}) {
        // The set's root tag name is the only property under test, so each round uses a new
        // dictionary, while the same self-defining node serves both.
        DictBuilder b = xmlDictBuilder();
        b.messageSetProperty(L"Root Tag Name", setting);
        XMLDictionaryInfo d;
        b.loadInto(d);
        MsgWriteItem item(nullptr, &d, self.at());
        EXPECT_EQ(text(item.getRootElementName()), *setting ? "Only" : "(null)");
        EXPECT_EQ(item.getRootElementRest(), nullptr);
    }
}

TEST(WriteItemTest, FormatsByDefinition)
{
    Items t;
    Node member(L"d");
    member.node.memberId(t.md).memberIndex(t.row(t.md)).value(PWFData(PWFDateTime()));
    WriteItem byMember(nullptr, t.dict.get(), member.at(), -1);
    EXPECT_EQ(text(byMember.getFormat()), "yyyy-MM-dd");
    Node element(L"d");
    element.node.tagId(t.b.tagId(t.d)).tagIndex(t.d);
    // The same tag is reached through its element row, which has no format, so the member's
    // yyyy-MM-dd does not carry over. The result is empty text because the type is still a
    // date-time.
    WriteItem byElement(nullptr, t.dict.get(), element.at(), -1);
    EXPECT_EQ(text(byElement.getFormat()), "") << "no format on the element row";
    Node notDate(L"s");
    notDate.node.memberId(t.ms).memberIndex(t.row(t.ms));
    WriteItem text(nullptr, t.dict.get(), notDate.at(), -1);
    // For a type that is no date-time the format is null, which differs from the empty text of a
    // date-time without one.
    EXPECT_EQ(text.getFormat(), nullptr);
}
