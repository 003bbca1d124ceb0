// The writer's tree walk and its output of elements, attributes and values:
// what goes into a start tag and in which order, content and list values,
// nulls, type attributes, namespaces, the markup the parse kept, and what a
// failed write leaves behind.
#include "xmlwritertest.h"

#include "recordcapture.h"
#include "xmldictbuilder.h"
#include "xmltesthelpers.h"
#include "xmlworkerinfo.h"

#include <functional>

namespace {

// A message Order whose type has one member of each kind the walk treats
// apart. Members are named like their XML names.
struct Shop {
    // Lives as long as the fixture, because tests go on using it after the dictionary is loaded,
    // to look up tag ids and member rows.
    DictBuilder b = xmlDictBuilder();
    int32_t str, integer, dec, boolean, bin, dt, interval, ints, orderType;
    // The row numbers the builder returns for the elements. A name beginning with m, in the next
    // declaration, is the same element as a member of OrderType. A node is built from both: the
    // member carries the rendering, the element the type and the namespace.
    int32_t order, id, code, item, qty, price, ref, both, nums, numsAttr, flag, b64, hex, when, span, bare, noid;
    int32_t mId, mCode, mItem, mQty, mPrice, mRef, mBoth, mNums, mNumsAttr, mFlag, mB64, mHex, mWhen, mSpan, mBare,
        mNoid;
    XMLDictionaryInfo d;

    // more: further declarations and properties before the dictionary is
    // built.
    explicit Shop(const std::function<void(Shop&)>& more = nullptr)
    {
        str = b.simpleType(L"string", LT_STRING);
        integer = b.simpleType(L"int", LT_INTEGER);
        dec = b.simpleType(L"decimal", LT_DECIMAL);
        boolean = b.simpleType(L"boolean", LT_BOOLEAN);
        bin = b.simpleType(L"hexBinary", LT_BINARY);
        dt = b.simpleType(L"date", LT_DATETIME);
        interval = b.simpleType(L"duration", LT_INTERVAL);
        // A list whose items are integers. Tests also set the item type on the node itself, with
        // itemTypeIndex.
        ints = b.listType(L"ints", integer);
        orderType = b.complexType(L"OrderType");
        // Each row points at the two fields it fills, so one loop can declare all the members. A
        // new member needs its two fields and a row here; without the row both fields would stay
        // unset.
        const struct {
            int32_t* tag;
            int32_t* member;
            const wchar_t* name;
            int32_t type;
        } members[] = {
            {&id, &mId, L"id", str},          {&code, &mCode, L"code", str},       {&item, &mItem, L"item", str},
            {&qty, &mQty, L"qty", integer},    {&price, &mPrice, L"price", dec},    {&ref, &mRef, L"ref", str},
            {&both, &mBoth, L"both", str},     {&nums, &mNums, L"nums", ints},      {&numsAttr, &mNumsAttr, L"numsAttr", ints},
            {&flag, &mFlag, L"flag", boolean}, {&b64, &mB64, L"b64", bin},          {&hex, &mHex, L"hex", bin},
            {&when, &mWhen, L"when", dt},      {&span, &mSpan, L"span", interval},  {&bare, &mBare, L"bare", str},
            {&noid, &mNoid, L"noid", str},
        };
        for (const auto& m : members) {
            *m.tag = b.element(m.name, m.type);
            *m.member = b.member(orderType, *m.tag, 0, Occurs::Unbounded);
            // The name is set twice, on the member and on the element. For a member node the
            // member's name is the one that counts: DictionaryElementWithoutXmlName empties only
            // that one, and the write fails.
            b.memberProperty(*m.member, L"XML Name", m.name);
            b.tagProperty(*m.tag, L"XML Name", m.name);
        }
        order = b.message(L"Order", orderType);
        b.tagProperty(order, L"XML Name", L"Order");
        // ref is left out on purpose: NullValuesByNullMode needs an element that may not be null.
        b.nillable(item).nillable(price).nillable(qty);
        // The Render values as the expected documents show them: 1 makes the member an attribute
        // of its parent, 2 an element with an ID attribute and its value as content, 3 an element
        // with its value in an attribute, 4 an element with both attributes. A member without the
        // setting is an element with its value as content.
        b.memberProperty(mId, L"Render", 1);
        b.memberProperty(mCode, L"Render", 1);
        b.memberProperty(mPrice, L"Render", 3);
        b.memberProperty(mPrice, L"Value Attribute Name", L"v");
        b.memberProperty(mRef, L"Render", 2);
        b.memberProperty(mRef, L"ID Attribute Name", L"kind");
        b.memberProperty(mRef, L"ID Attribute Value", L"ref");
        b.memberProperty(mBoth, L"Render", 4);
        b.memberProperty(mBoth, L"ID Attribute Name", L"kind");
        b.memberProperty(mBoth, L"ID Attribute Value", L"b");
        b.memberProperty(mBoth, L"Value Attribute Name", L"v");
        // The same integer list as nums, but with its values in the attribute vals, so that tests
        // can compare both places for a list.
        b.memberProperty(mNumsAttr, L"Render", 3);
        b.memberProperty(mNumsAttr, L"Value Attribute Name", L"vals");
        // 2 gives base64 and 0 gives hexadecimal digits in a CDATA section, as ValuesByLogicalType
        // expects for the same four bytes.
        b.memberProperty(mB64, L"Encoding", 2);
        // A bare 0 is also a null pointer constant; the explicit type makes clear that the number
        // is meant and not a text.
        b.memberProperty(mHex, L"Encoding", int64_t{0});
        b.memberProperty(mWhen, L"Format", L"yyyy-MM-dd");
        b.memberProperty(mBare, L"Render", 3);  // no value attribute name
        b.memberProperty(mNoid, L"Render", 2);  // no ID attribute name
        // No declaration, DOCTYPE or comment, so that the expected documents of these tests begin
        // with the Order element.
        bareDocuments(b);
        // Runs after all the settings above and before the dictionary is loaded, so a test can
        // replace what was set here, such as a member's XML name, and can use the row numbers
        // already filled in.
        if (more) more(*this);
        b.loadInto(d);
    }

    MessageTreeNode& root(MessageTree& tree) const { return messageRoot(tree, b, order); }
    // Category 1 marks the node as a member from the dictionary; the self-defined nodes in these
    // tests have category 0. Without a value argument the node gets an empty value, which is not
    // the same as a null such as PWFData(LT_STRING). The node is returned so that a test can go on
    // setting it.
    MessageTreeNode& add(MessageTreeNode& parent, int32_t memberId, int32_t tag, const PWFData& value = PWFData()) const
    {
        return memberNode(parent, b, memberId, tag).category(1).value(value);
    }
};

PWFData text(const wchar_t* t) { return PWFData(W(t)); }
// The length is given because the test data begins with a zero byte, at which a terminated string
// would already end.
PWFData bytes(const char* b, int32_t n) { return PWFData(reinterpret_cast<const unsigned char*>(b), n, LT_BINARY, OWN_COPY); }

// Packs markup the way the tree keeps it from a parse. Where it goes is decided by the caller:
// startInfo puts it before the start tag, dataInfo before the value and endInfo before the end
// tag.
WorkerInfoPtr prefixInfo(const wchar_t* markup)
{
    XMLWorkerInfo* info = new XMLWorkerInfo;
    WorkerInfoPtr held(info);
    info->setProperty(XMLWorkerInfo::PREFIX, PWFData(W(markup)));
    return held;
}

// The namespace of the type, nil and schema location attributes. The tests put it into expected
// documents and into the expected lists of what is read back.
const char* const kXsi = "http://www.w3.org/2001/XMLSchema-instance";

}  // namespace

TEST_F(XMLWriterTest, StartTagHoldsAttributesInTreeOrderThenContent)
{
    Shop s;
    MessageTree tree;
    MessageTreeNode& root = s.root(tree).value(text(L"own"));
    s.add(root, s.mId, s.id, text(L"7"));
    s.add(root, s.mItem, s.item, text(L"pen"));
    // code comes after the element item in the tree and still has to end up in the start tag. The
    // writer must therefore have found the attributes among all the children before it closes the
    // tag. In the attribute the quotation mark is escaped as well.
    s.add(root, s.mCode, s.code, text(L"x&y\"z"));
    s.add(root, s.mQty, s.qty, PWFData(3LL));
    Writer w(&s.d);
    // The attributes keep their order in the tree, id before code. The element's own value comes
    // before its child elements.
    EXPECT_EQ(w.write(tree), "<Order id=\"7\" code=\"x&amp;y&quot;z\">own<item>pen</item><qty>3</qty></Order>");
}

TEST_F(XMLWriterTest, ListValuesAndOtherAnonymousValues)
{
    Shop s;
    MessageTree tree;
    MessageTreeNode& root = s.root(tree);
    for (int32_t member : {s.mNums, s.mNumsAttr}) {
        // The item type makes the node a list. Its nameless children are then joined with single
        // spaces, in the content for nums and in the attribute vals for numsAttr.
        MessageTreeNode& list = s.add(root, member, member == s.mNums ? s.nums : s.numsAttr).itemTypeIndex(s.integer);
        for (long long v : {1LL, 2LL, 3LL}) list.add().category(0).value(PWFData(v));
    }
    MessageTreeNode& item = s.add(root, s.mItem, s.item);
    // item has no item type, so this nameless child is plain text of the element, escaped but with
    // no separator.
    item.add().category(0).value(text(L"a<"));
    Writer w(&s.d);
    EXPECT_EQ(w.write(tree),
              "<Order><nums>1 2 3</nums><numsAttr vals=\"1 2 3\"></numsAttr><item>a&lt;</item></Order>");
    // Other anonymous values follow each other without a separator: a
    // second one would read back as one text with the first, "a<b".
    item.add().category(0).value(text(L"b"));
    ByteOutputBuffer out;
    w.writer.setFIMessageTree(&tree);
    // The tree that was just written without trouble fails once the second text is added. The
    // refusal ends with the name of the element that holds both texts.
    EXPECT_EQ(failure([&] { w.writer.write(&out, nullptr, 0); }),
              "C0001524 | XML Worker cannot write this text where it stands | Text right after a text | item");
}

// A list element's own value is one of its values: its items follow it
// separated, in the content and in a value attribute, so that it reads back
// as an item of its own (glued to the first item, 9 and 3 read back as 93;
// in a value attribute it was left out). Without items it is the list's
// only value; an empty one adds no separator.
TEST_F(XMLWriterTest, ListOwnValueLeadsItsItems)
{
    struct Case {
        const char* name;
        PWFData own;
        std::vector<long long> items;
        const char* content;    // of nums
        const char* attribute;  // of numsAttr
    };
    // An own text of two values, "9 10", goes out whole and adds one space before the item 3. This
    // holds for the list's own value only: an item child with a space in it is refused, as
    // TextRefusalsNameTheFunctionThatRaisesThem shows.
    const Case cases[] = {
        {"own value and items", PWFData(9LL), {3, 5, 8}, "9 3 5 8", "9 3 5 8"},
        {"own value alone", PWFData(9LL), {}, "9", "9"},
        {"items alone", PWFData(), {3, 5, 8}, "3 5 8", "3 5 8"},
        {"an empty own value", text(L""), {3, 5}, "3 5", "3 5"},
        {"an own text of two values", text(L"9 10"), {3}, "9 10 3", "9 10 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shop s;
        MessageTree tree;
        MessageTreeNode& root = s.root(tree);
        // Both forms of the list stand in one document, so a row checks the content and the value
        // attribute in a single write.
        for (int32_t member : {s.mNums, s.mNumsAttr}) {
            MessageTreeNode& list =
                s.add(root, member, member == s.mNums ? s.nums : s.numsAttr, c.own).itemTypeIndex(s.integer);
            for (long long v : c.items) list.add().category(0).value(PWFData(v));
        }
        Writer w(&s.d);
        EXPECT_EQ(w.write(tree), std::string("<Order><nums>") + c.content + "</nums><numsAttr vals=\"" + c.attribute +
                                     "\"></numsAttr></Order>");
    }
}

TEST_F(XMLWriterTest, IdAndValueAttributes)
{
    Shop s;
    MessageTree tree;
    MessageTreeNode& root = s.root(tree);
    // The decimal is built from text, and its last zero must survive: 12.50 may not become 12.5.
    s.add(root, s.mPrice, s.price, PWFData(W(L"12.50"), LT_DECIMAL));
    s.add(root, s.mRef, s.ref, text(L"r1"));
    s.add(root, s.mBoth, s.both, text(L"b1"));
    // The member has its value placed in an attribute but names none, so the text lost goes
    // nowhere and the element comes out empty.
    s.add(root, s.mBare, s.bare, text(L"lost"));
    s.add(root, s.mNoid, s.noid, text(L"kept"));
    Writer w(&s.d);
    // An ID attribute without a name is left out; a value without a value
    // attribute name has no place and is passed by, which the host's write
    // check reports ("Tree not written in full").
    EXPECT_EQ(w.write(tree), "<Order><price v=\"12.50\"></price><ref kind=\"ref\">r1</ref><both kind=\"b\" "
                             "v=\"b1\"></both><bare></bare><noid>kept</noid></Order>");
}

TEST_F(XMLWriterTest, ValuesByLogicalType)
{
    PWFDateTime date;
    date.year = 2023;
    date.month = 11;
    date.day = 14;
    date.kind = PWFDateTime::DATE;
    PWFInterval day;
    day.days = 1;
    struct Case {
        const wchar_t* trueText;  // null: no setting
        bool value;
        const char* written;
    };
    // Setting only the true text leaves the false one as it is: with "1" for true, a false value
    // is still written as false. The row with "Y" sets N for false as well, and that is what it
    // expects.
    for (const Case& c : {Case{L"1", true, "1"}, Case{L"1", false, "false"}, Case{nullptr, true, "true"},
                          Case{nullptr, false, "false"}, Case{L"Y", false, "N"}}) {
        Shop s([&](Shop& shop) {
            if (c.trueText) shop.b.messageSetProperty(L"Boolean True Value", c.trueText);
            if (c.trueText && c.trueText[0] == 'Y') shop.b.messageSetProperty(L"Boolean False Value", L"N");
        });
        MessageTree tree;
        MessageTreeNode& root = s.root(tree);
        s.add(root, s.mFlag, s.flag, PWFData(c.value));
        // The literal is in two pieces because a hexadecimal escape takes in all the hexadecimal
        // digits after it, and a and b are such digits. The four bytes 00 FF 61 62 become 00FF6162
        // in hexadecimal and AP9hYg== in base64.
        s.add(root, s.mB64, s.b64, bytes("\x00\xFF" "ab", 4));
        s.add(root, s.mHex, s.hex, bytes("\x00\xFF" "ab", 4));
        s.add(root, s.mWhen, s.when, PWFData(date));
        s.add(root, s.mSpan, s.span, PWFData(day));
        s.add(root, s.mQty, s.qty, PWFData(-42LL));
        // A self-defined value has no dictionary type to give it a format, so the form 2.5 follows
        // from the type of the value alone.
        root.add(L"f").category(0).value(PWFData(2.5));
        Writer w(&s.d);
        EXPECT_EQ(w.write(tree), std::string("<Order><flag>") + c.written +
                                     "</flag><b64>AP9hYg==</b64><hex><![CDATA[00FF6162]]></hex><when>2023-11-14</when>"
                                     "<span>P1D</span><qty>-42</qty><f>2.5</f></Order>");
    }

    Shop s;
    MessageTree tree;
    // The cast produces a type number the writer has no output for. It must be refused with an
    // error, not written as some other type.
    s.add(s.root(tree), s.mItem, s.item, PWFData(reinterpret_cast<const unsigned char*>("x"), 1,
                                                  static_cast<ELogicalType>(3), OWN_COPY));
    Writer w(&s.d);
    ByteOutputBuffer out;
    w.writer.setFIMessageTree(&tree);
    EXPECT_EQ(failure([&] { w.writer.write(&out, nullptr, 0); }),
              "C0001519 | XML Worker Internal Error | Invalid logical type for the data to be written");
}

// A null is written by the message set's null encoding where the parse
// with the same dictionary reads it back as a null, and refused elsewhere:
// item is a nullable element, price a nullable element with its value in
// the attribute v, ref an element that is not nullable. Without a value
// attribute the parse takes a value-attribute element's value for null.
TEST_F(XMLWriterTest, NullValuesByNullMode)
{
    // The start of each refusal. After it come the element, the reason and the null mode that was
    // set, so "ref | Element not nullable | 0" belongs to mode 0.
    const std::string refused = "C0001528 | XML Writer: Null value that does not read back as null. | ";
    struct Case {
        int32_t mode;
        const wchar_t* nullText;
        const char* element;
        std::string result;  // the document, or the failure
    };
    // As the rows show, mode 0 writes an attribute named by the null text with the value true,
    // mode 1 an empty value, mode 2 the null text and mode 3 an empty element named by it. Mode 3
    // has no place in an attribute and no name when the text is empty. Where a mode writes
    // nothing, as 4 does or 0 with an empty text, item is refused, but price passes because its
    // missing attribute v already reads back as null.
    const Case cases[] = {
        {0, L"isNull", "item", "<Order><item isNull=\"true\"></item></Order>"},
        {0, L"isNull", "price", "<Order><price isNull=\"true\"></price></Order>"},
        {0, L"isNull", "ref", refused + "ref | Element not nullable | 0"},
        {0, L"", "item", refused + "item | Null encoding writes no null here | 0"},
        {0, L"", "price", "<Order><price></price></Order>"},
        {1, L"", "item", "<Order><item></item></Order>"},
        {1, L"", "price", "<Order><price v=\"\"></price></Order>"},
        {2, L"N/A", "item", "<Order><item>N/A</item></Order>"},
        {2, L"N/A", "price", "<Order><price v=\"N/A\"></price></Order>"},
        {2, L"N/A", "ref", refused + "ref | Element not nullable | 2"},
        {3, L"NULL", "item", "<Order><item><NULL/></item></Order>"},
        {3, L"NULL", "price", refused + "price | Null encoding writes no null here | 3"},
        {3, L"", "item", refused + "item | Null encoding writes no null here | 3"},
        {4, L"x", "item", refused + "item | Null encoding writes no null here | 4"},
        {4, L"x", "price", "<Order><price></price></Order>"},
        {-1, L"", "item", refused + "item | Null encoding writes no null here | -1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.element);
        // Both pairs of settings get the same values, so that a row holds for the string element
        // item as well as for the decimal element price.
        Shop s([&](Shop& shop) {
            for (const wchar_t* kind : {L"Encoding Null Num", L"Encoding Null Non-num"})
                shop.b.messageSetProperty(kind, c.mode);
            shop.b.messageSetProperty(L"Encoding Null Num Val", c.nullText);
            shop.b.messageSetProperty(L"Encoding Null Non-num Val", c.nullText);
        });
        MessageTree tree;
        MessageTreeNode& root = s.root(tree);
        const std::string element = c.element;
        // The null values still carry a logical type, the one their element has in the dictionary.
        if (element == "item") s.add(root, s.mItem, s.item, PWFData(LT_STRING));
        if (element == "price") s.add(root, s.mPrice, s.price, PWFData(LT_DECIMAL));
        if (element == "ref") s.add(root, s.mRef, s.ref, PWFData(LT_STRING));
        Writer w(&s.d);
        // The first character tells the two kinds of result apart: a document begins with '<', a
        // refusal with its message number.
        if (c.result[0] == '<') {
            EXPECT_EQ(w.write(tree), c.result);
            continue;
        }
        ByteOutputBuffer out;
        w.writer.setFIMessageTree(&tree);
        EXPECT_EQ(failure([&] { w.writer.write(&out, nullptr, 0); }), c.result);
        // When the refusal is raised, the scopes of Order and of the inner element are open. They
        // must be closed again on the way out, leaving the base level alone.
        EXPECT_EQ(w.writer.getPrefixManager()->getLevelCount(), 1);
    }
}

TEST_F(XMLWriterTest, ElementsAndAttributesInNamespaces)
{
    Shop s([](Shop& shop) {
        DictBuilder& b = shop.b;
        b.namespaceFlag(1);
        int32_t shopNs = b.addNamespace(L"urn:shop");
        int32_t other = b.addNamespace(L"urn:other");
        b.namespaceProperty(shopNs, L"Preferred Prefix", L"s");
        // The prefix xml is reserved for a namespace of its own, so the writer has to pass over
        // this wish and make up a prefix; in the expected document it is ns2.
        b.namespaceProperty(other, L"Preferred Prefix", L"xml");  // never usable
        b.elementNamespace(shop.order, shopNs).elementNamespace(shop.item, other).elementNamespace(shop.id, other);
        // Only the ID attribute of ref is in this namespace. The element itself has none, hence
        // ref without a prefix but ns2:kind.
        b.memberProperty(shop.mRef, L"ID Attribute Namespace", other);
        // The schema location attributes are written before the attributes from the tree. That is
        // why their namespace takes ns1 and urn:other gets ns2.
        b.tagProperty(shop.order, L"Schema Location", L"urn:shop shop.xsd");
        b.tagProperty(shop.order, L"No Namespace Schema Location", L"plain.xsd");
    });
    MessageTree tree;
    MessageTreeNode& root = s.root(tree).namespaceURI(L"urn:shop");
    // The attribute is the first to need urn:other, so the declaration lands on Order and stands
    // before the attribute that uses it. Both items and the ID attribute of ref are inside Order
    // and use ns2 without declaring it again.
    s.add(root, s.mId, s.id, text(L"7")).namespaceURI(L"urn:other");
    s.add(root, s.mItem, s.item, text(L"pen")).namespaceURI(L"urn:other");
    s.add(root, s.mItem, s.item, text(L"ink")).namespaceURI(L"urn:other");
    s.add(root, s.mRef, s.ref, text(L"r"));
    // A self-defined element shares the prefix s with the message element, since the prefix goes
    // by the namespace and not by the dictionary entry.
    root.add(L"free").category(0).namespaceURI(L"urn:shop").value(text(L"f"));
    Writer w(&s.d);
    const std::string written = w.write(tree);
    EXPECT_EQ(written,
              "<s:Order xmlns:s=\"urn:shop\" xmlns:ns1=\"http://www.w3.org/2001/XMLSchema-instance\" "
              "ns1:schemaLocation=\"urn:shop shop.xsd\" ns1:noNamespaceSchemaLocation=\"plain.xsd\" "
              "xmlns:ns2=\"urn:other\" ns2:id=\"7\">"
              "<ns2:item>pen</ns2:item><ns2:item>ink</ns2:item><ref ns2:kind=\"ref\">r</ref><s:free>f</s:free>"
              "</s:Order>");
    // Reading back compares namespaces and local names, so this part holds whatever prefixes the
    // writer picks. The declarations are not among the items, and the attributes come in another
    // order than in the document.
    EXPECT_EQ(xmlInfoset(written),
              (std::vector<std::string>{"start {urn:shop}Order", std::string("attr {") + kXsi + "}noNamespaceSchemaLocation=plain.xsd",
                                        std::string("attr {") + kXsi + "}schemaLocation=urn:shop shop.xsd",
                                        "attr {urn:other}id=7", "start {urn:other}item", "text pen", "end",
                                        "start {urn:other}item", "text ink", "end", "start {}ref",
                                        "attr {urn:other}kind=ref", "text r", "end", "start {urn:shop}free", "text f",
                                        "end", "end"}));
}

TEST_F(XMLWriterTest, EveryNamespaceOnTheMessageElementWhenThePolicySaysSo)
{
    Shop s([](Shop& shop) {
        shop.b.namespaceFlag(1);
        // No element uses urn:a. It is declared all the same because the policy asks for every
        // namespace of the message set.
        shop.b.addNamespace(L"urn:a");
        // The empty namespace must not be declared: a prefix cannot be bound to it. It is also
        // passed over in the numbering, and urn:b has a prefix of its own.
        shop.b.addNamespace(L"");
        int32_t bNs = shop.b.addNamespace(L"urn:b");
        shop.b.namespaceProperty(bNs, L"Preferred Prefix", L"b");
        shop.b.elementNamespace(shop.item, bNs);
        shop.b.tagProperty(shop.order, L"Output Namespace Declaration Policy", 1);
    });
    MessageTree tree;
    MessageTreeNode& root = s.root(tree);
    s.add(root, s.mItem, s.item, text(L"pen")).namespaceURI(L"urn:b");
    Writer w(&s.d);
    // With both declarations on Order, item has nothing left to declare.
    EXPECT_EQ(w.write(tree), "<Order xmlns:ns1=\"urn:a\" xmlns:b=\"urn:b\"><b:item>pen</b:item></Order>");
}

TEST_F(XMLWriterTest, NilNeedsNamespaces)
{
    for (int32_t flag : {1, 0}) {
        Shop s([&](Shop& shop) {
            shop.b.namespaceFlag(flag);
            // The document below shows what mode 5 writes: a nil attribute with the value true.
            // That attribute is in a namespace, so it depends on the flag this loop switches.
            shop.b.messageSetProperty(L"Encoding Null Non-num", 5);
        });
        MessageTree tree;
        s.add(s.root(tree), s.mItem, s.item, PWFData(LT_STRING));
        Writer w(&s.d);
        if (flag) {
            // The namespace is declared on item and not on Order, because it is first needed
            // there.
            EXPECT_EQ(w.write(tree),
                      std::string("<Order><item xmlns:ns1=\"") + kXsi + "\" ns1:nil=\"true\"></item></Order>");
            continue;
        }
        // Without namespaces there is no nil attribute, and an empty item
        // reads back as an empty text.
        ByteOutputBuffer out;
        w.writer.setFIMessageTree(&tree);
        EXPECT_EQ(failure([&] { w.writer.write(&out, nullptr, 0); }),
                  "C0001528 | XML Writer: Null value that does not read back as null. | item | Null encoding writes "
                  "no null here | 5");
    }
}

TEST_F(XMLWriterTest, TypeAttributesByPolicy)
{
    struct Case {
        int32_t policy;
        bool treeType;  // the tree holds a type attribute for item
        std::string written;
    };
    const std::string xsi = std::string("xmlns:ns1=\"") + kXsi + "\"";
    const std::string xsd = "\"http://www.w3.org/2001/XMLSchema\"";
    // The element free is in no dictionary, so its type name comes from its value, a time, and
    // belongs to the schema namespace. That namespace is declared on free itself because nothing
    // before it needed it.
    const std::string free2 = "<free xmlns:ns2=" + xsd + " ns1:type=\"ns2:time\">12:30:00</free></Order>";
    // Policy 0 writes a type attribute only where the tree holds one, 4 drops even that one, and 2
    // gives one to each element, where the tree's own comes before the dictionary's. Policy 3 adds
    // an encoding style to Order, which moves the prefix numbers up by one. In the row for policy
    // 2 with a type from the tree, ns2 stands for urn:t on item and for the schema namespace on
    // free: the number is free again once item is closed.
    const Case cases[] = {
        {0, false, "<Order><item>pen</item><free>12:30:00</free></Order>"},
        {0, true, "<Order><item " + xsi + " ns1:type=\"Mine\">pen</item><free>12:30:00</free></Order>"},
        {4, true, "<Order><item>pen</item><free>12:30:00</free></Order>"},
        {2, false, "<Order " + xsi + " ns1:type=\"OrderType\"><item ns1:type=\"string\">pen</item>" + free2},
        {2, true,
         "<Order " + xsi + " ns1:type=\"OrderType\"><item xmlns:ns2=\"urn:t\" ns1:type=\"ns2:Mine\">pen</item>" +
             free2},
        {3, false,
         "<Order xmlns:ns1=\"http://www.w3.org/2001/12/soap-envelope\" "
         "ns1:encodingStyle=\"http://www.w3.org/2001/12/soap-encoding\" xmlns:ns2=\"" +
             std::string(kXsi) + "\" ns2:type=\"OrderType\"><item ns2:type=\"string\">pen</item><free xmlns:ns3=" +
             xsd + " ns2:type=\"ns3:time\">12:30:00</free></Order>"},
    };
    PWFDateTime time;
    time.hour = 12;
    time.minute = 30;
    time.second = 0;
    time.kind = PWFDateTime::TIME;
    for (const Case& c : cases) {
        Shop s([&](Shop& shop) {
            shop.b.namespaceFlag(1);
            shop.b.tagProperty(shop.order, L"Output xsi:type policy", c.policy);
        });
        MessageTree tree;
        MessageTreeNode& root = s.root(tree);
        MessageTreeNode& item = s.add(root, s.mItem, s.item, text(L"pen"));
        // The name has no '@' and still becomes an attribute, because of the namespace it is in.
        // The value may carry a namespace of its own: urn:t:Mine is split at the last colon into
        // urn:t and Mine and written as ns2:Mine, with a declaration for ns2. Mine alone needs
        // neither.
        if (c.treeType)
            item.add(L"type").category(0).namespaceURI(W(L"http://www.w3.org/2001/XMLSchema-instance"))
                .value(text(c.policy == 0 ? L"Mine" : L"urn:t:Mine"));
        root.add(L"free").category(0).value(PWFData(time));
        Writer w(&s.d);
        EXPECT_EQ(w.write(tree), c.written) << c.policy << c.treeType;
    }
}

// A number past 2^63 - 1 is written whole, and its type attribute names
// no long; one the signed range holds is a long still.
TEST_F(XMLWriterTest, TypeAttributeOfUnsignedNumbers)
{
    Shop s([](Shop& shop) {
        shop.b.namespaceFlag(1);
        shop.b.tagProperty(shop.order, L"Output xsi:type policy", 2);
    });
    MessageTree tree;
    MessageTreeNode& root = s.root(tree);
    // The second argument marks the number as unsigned. The 64 bits of -1 are all ones, which read
    // as unsigned give 2^64 - 1, or 18446744073709551615.
    root.add(L"big").category(0).value(PWFData(-1LL, true));
    // 2^63 - 1 is the largest value a signed 64-bit number holds. It is marked unsigned too, so
    // the type name must follow from the size of the number and not from the mark.
    root.add(L"top").category(0).value(PWFData(9223372036854775807LL, true));
    Writer w(&s.d);
    const std::string xsd = " xmlns:ns2=\"http://www.w3.org/2001/XMLSchema\" ns1:type=\"ns2:";
    // The declaration of ns2 appears on both elements: they are siblings, and the one on big ends
    // with big.
    EXPECT_EQ(w.write(tree), std::string("<Order xmlns:ns1=\"") + kXsi + "\" ns1:type=\"OrderType\"><big" + xsd +
                                 "unsignedLong\">18446744073709551615</big><top" + xsd +
                                 "long\">9223372036854775807</top></Order>");
}

TEST_F(XMLWriterTest, TypeAttributeOfAnonymousTypes)
{
    struct Case {
        int32_t variety;
        int32_t content;
        const char* type;  // null: no type attribute
    };
    // For varieties 1 and 4, and for 2 with content 3, the name of the base type is written in
    // place of the missing one. For 2 with content 0 and for 0 no type attribute appears at all.
    for (const Case& c : {Case{1, 0, "ns2:Base"}, Case{4, 0, "ns2:Base"}, Case{2, 3, "ns2:Base"},
                          Case{2, 0, nullptr}, Case{0, 0, nullptr}}) {
        // Filled in while the Shop is being built and used on the node afterwards, so it has to be
        // declared outside the function that sets it.
        int32_t anonymous = -1;
        Shop s([&](Shop& shop) {
            DictBuilder& b = shop.b;
            b.namespaceFlag(1);
            b.tagProperty(shop.order, L"Output xsi:type policy", 2);
            int32_t base = b.simpleType(DictBuilder::qualifiedName(L"urn:t", L"Base").c_str(), LT_STRING);
            // The empty name makes the type anonymous. There is nothing to write for it, so the
            // writer has to look to the base type.
            anonymous = b.derivedType(L"", base);
            b.type(anonymous).variety = c.variety;
            b.type(anonymous).reserved56 = c.content;
        });
        MessageTree tree;
        s.add(s.root(tree), s.mItem, s.item, text(L"pen")).typeIndex(anonymous);
        Writer w(&s.d);
        const std::string written = w.write(tree);
        const size_t at = written.find("<item");
        // Cuts out the start tag of item up to its '>', so that the type attribute of Order, which
        // declares ns1, plays no part in the comparison.
        const std::string item = written.substr(at, written.find('>', at) - at);
        if (c.type)
            EXPECT_EQ(item, std::string("<item xmlns:ns2=\"urn:t\" ns1:type=\"") + c.type + "\"") << c.variety;
        else
            EXPECT_EQ(item, "<item") << c.variety;
    }

    // Anonymous types built on each other in a circle.
    int32_t first = -1;
    Shop s([&](Shop& shop) {
        DictBuilder& b = shop.b;
        b.namespaceFlag(1);
        b.tagProperty(shop.order, L"Output xsi:type policy", 2);
        first = b.derivedType(L"", shop.str);
        int32_t second = b.derivedType(L"", first);
        // The second type is built on the first, and here the first is turned to the second.
        // Neither has a name, so a search for a named base would go round for ever without a
        // check.
        b.type(first).baseTypeId = b.typeId(second);
        // Variety 1 is one of those in the table above for which the writer goes on to the base.
        // With 0 the search would end at once and the circle would not be met.
        b.type(first).variety = 1;
        b.type(second).variety = 1;
    });
    MessageTree tree;
    s.add(s.root(tree), s.mItem, s.item, text(L"pen")).typeIndex(first);
    Writer w(&s.d);
    ByteOutputBuffer out;
    w.writer.setFIMessageTree(&tree);
    // 70 characters take in the message number and the start of the reason and end in the middle
    // of a word. What the writer adds after that is not part of this check.
    EXPECT_EQ(failure([&] { w.writer.write(&out, nullptr, 0); }).substr(0, 70),
              "C0001519 | XML Worker Internal Error | Anonymous type is built on itse");
    // The failure comes while the start tag of item is being made, so its scope and that of Order
    // have to be closed on the way out.
    EXPECT_EQ(w.writer.getPrefixManager()->getLevelCount(), 1);
}

TEST_F(XMLWriterTest, NamespacesWhereTheMessageSetHasNone)
{
    Shop s;
    MessageTree element;
    MessageTreeNode& root = s.root(element);
    // A namespace on a node counts even when the message set has namespaces off. The writer may
    // not drop it silently, since the element would then read back as a different one.
    s.add(root, s.mItem, s.item, text(L"pen")).namespaceURI(L"urn:x");
    Writer w(&s.d);
    ByteOutputBuffer out;
    w.writer.setFIMessageTree(&element);
    EXPECT_EQ(failure([&] { w.writer.write(&out, nullptr, 0); }),
              "C000151F | XML Parser: Element with a Namespace found when Namespaces are not enabled for the Message "
              "Set. | item | urn:x");

    MessageTree attribute;
    MessageTreeNode& top = s.root(attribute);
    // code is written before the faulty attribute, so the refusal comes when part of the start tag
    // already exists.
    s.add(top, s.mCode, s.code, text(L"1"));
    s.add(top, s.mId, s.id, text(L"7")).namespaceURI(L"urn:x");
    w.writer.setFIMessageTree(&attribute);
    EXPECT_EQ(failure([&] { w.writer.write(&out, nullptr, 0); }),
              "C0001520 | XML Parser: Attribute with a Namespace found when Namespaces are not enabled for the Message "
              "Set. | id | urn:x");

    MessageTree anonymous;
    MessageTreeNode& list = s.add(s.root(anonymous), s.mItem, s.item);
    // The node has an element's id but no name. The id alone must not make the writer take the
    // name qty from the dictionary: the name is checked as it stands, and an empty one is refused.
    list.add().category(0).tagId(s.b.tagId(s.qty)).value(PWFData(1LL));
    w.writer.setFIMessageTree(&anonymous);
    // A nameless node of the host's that carries an element's id: the
    // host's data, no XML name.
    EXPECT_EQ(failure([&] { w.writer.write(&out, nullptr, 0); }),
              "C0001527 | XML Writer: Element name is not an XML name. | ");

    MessageTree listAttribute;
    MessageTreeNode& values = s.add(s.root(listAttribute), s.mNumsAttr, s.numsAttr).itemTypeIndex(s.integer);
    // The same kind of node inside a list in a value attribute. An attribute value cannot hold an
    // element, so here the refusal is another one, about the list.
    values.add().category(0).tagId(s.b.tagId(s.qty)).value(PWFData(1LL));
    w.writer.setFIMessageTree(&listAttribute);
    EXPECT_EQ(failure([&] { w.writer.write(&out, nullptr, 0); }),
              "C0001519 | XML Worker Internal Error | Attribute list value is only valid for anonymous fields");
    // The same buffer was passed to all four failed writes, so one look at its length covers them
    // all.
    EXPECT_EQ(out.getLength(), 0) << "nothing reached the buffer: the pending text goes out at the end";
}

// A start tag never holds two attributes of one name (namespace and local
// name), which no reader takes, whatever writes them: attribute children of
// the tree, self-defined or members, and the attributes the writer adds
// itself (ID, value, null, nil and type attributes). Names in other
// namespaces differ; a tag of many attributes is searched as a whole.
TEST_F(XMLWriterTest, TwoAttributesOfOneNameAreRefused)
{
    const std::string twice = "C0001525 | XML Writer: Element with two attributes of one name.";
    const std::wstring xsi = L"http://www.w3.org/2001/XMLSchema-instance";
    struct Case {
        const char* name;
        bool dictionary;
        int32_t flag;  // the message set's namespaces
        // Builds the children of the root. The Shop is passed in because it is created afresh for
        // each row, with that row's namespace flag.
        std::function<void(const Shop&, MessageTreeNode& root)> build;
        std::string result;  // the written document, or the failure
    };
    // Adds a self-defined node. A leading '@' in the name asks for an attribute, and the refusals
    // give the name without it. The type nodes below do without the '@' and rely on their
    // namespace.
    auto self = [](MessageTreeNode& parent, const wchar_t* name, const wchar_t* value,
                   const wchar_t* uri = nullptr) -> MessageTreeNode& {
        MessageTreeNode& node = parent.add(name).category(0).value(text(value));
        if (uri) node.namespaceURI(W(uri));
        return node;
    };
    const Case cases[] = {
        {"a self-defined attribute twice, no dictionary", false, 0,
         [&](const Shop&, MessageTreeNode& root) {
             self(root, L"@priority", L"high");
             self(root, L"@priority", L"high");
         },
         twice + " | Order | priority | "},
        {"a self-defined attribute twice", true, 0,
         [&](const Shop&, MessageTreeNode& root) {
             // The values differ here, unlike in the row before: the name alone decides, not the
             // value.
             self(root, L"@priority", L"high");
             self(root, L"@priority", L"low");
         },
         twice + " | Order | priority | "},
        {"a member attribute twice", true, 0,
         [&](const Shop& s, MessageTreeNode& root) {
             s.add(root, s.mId, s.id, text(L"1"));
             // Another attribute stands between the two, so comparing with the one just before
             // would not be enough.
             s.add(root, s.mCode, s.code, text(L"c"));
             s.add(root, s.mId, s.id, text(L"2"));
         },
         twice + " | Order | id | "},
        {"a member attribute and a self-defined one of its name", true, 0,
         [&](const Shop& s, MessageTreeNode& root) {
             // The self-defined attribute comes first and the member second. The two are different
             // kinds of node, but in the tag they would bear the same name.
             self(root, L"@id", L"0");
             s.add(root, s.mId, s.id, text(L"1"));
         },
         twice + " | Order | id | "},
        {"the ID attribute and an attribute child of its name", true, 0,
         [&](const Shop& s, MessageTreeNode& root) { self(s.add(root, s.mRef, s.ref, text(L"r")), L"@kind", L"k"); },
         twice + " | ref | kind | "},
        {"the value attribute and an attribute child of its name", true, 0,
         [&](const Shop& s, MessageTreeNode& root) {
             // The attribute v is written by the writer for the value of price, and the child
             // brings a second one. The refusal names price, the element whose tag it is, and not
             // Order.
             self(s.add(root, s.mPrice, s.price, PWFData(W(L"1.5"), LT_DECIMAL)), L"@v", L"2");
         },
         twice + " | price | v | "},
        {"two type attributes", true, 1,
         [&](const Shop& s, MessageTreeNode& root) {
             MessageTreeNode& item = s.add(root, s.mItem, s.item, text(L"pen"));
             // With type nodes in the tree twice, neither may win silently. The refusal gives the
             // namespace in its last place, which is empty for the attributes that have none.
             self(item, L"type", L"A", xsi.c_str());
             self(item, L"type", L"B", xsi.c_str());
         },
         twice + " | item | type | " + kXsi},
        {"one name in one namespace", true, 1,
         [&](const Shop&, MessageTreeNode& root) {
             self(root, L"@a", L"1", L"urn:x");
             self(root, L"@a", L"2", L"urn:x");
         },
         twice + " | Order | a | urn:x"},
        {"one name in two namespaces and in none", true, 1,
         [&](const Shop&, MessageTreeNode& root) {
             // Three attributes with the local name a are allowed together because the namespaces
             // differ, and no namespace counts as different from both.
             self(root, L"@a", L"1", L"urn:x");
             self(root, L"@a", L"2", L"urn:y");
             self(root, L"@a", L"3");
         },
         "<Order xmlns:ns1=\"urn:x\" ns1:a=\"1\" xmlns:ns2=\"urn:y\" ns2:a=\"2\" a=\"3\"></Order>"},
        {"twenty names, the first again last", true, 0,
         [&](const Shop&, MessageTreeNode& root) {
             // The names run from a0 to a19, and the 21st attribute is a0 again, so the search has
             // to reach back over the whole tag.
             for (int i = 0; i < 20; ++i) self(root, (L"@a" + std::to_wstring(i)).c_str(), L"x");
             self(root, L"@a0", L"y");
         },
         twice + " | Order | a0 | "},
        {"twenty names", true, 0,
         [&](const Shop&, MessageTreeNode& root) {
             // The counterpart to the row before: many attributes with different names must pass.
             // The empty result means that only the success of the write is checked, not the text.
             for (int i = 0; i < 20; ++i) self(root, (L"@a" + std::to_wstring(i)).c_str(), L"x");
         },
         ""},
        {"a name that begins with a colon, namespaces off", true, 0,
         [&](const Shop&, MessageTreeNode& root) {
             // With namespaces off the colon is an ordinary character, so :b and b are two names.
             // With namespaces on, in the next row, a colon would separate a prefix that is not
             // there, and the name is refused.
             self(root, L"@:b", L"v");
             self(root, L"@b", L"w");
         },
         "<Order :b=\"v\" b=\"w\"></Order>"},
        {"a name that begins with a colon, namespaces on", true, 1,
         [&](const Shop&, MessageTreeNode& root) { self(root, L"@:b", L"v"); },
         "C0001526 | XML Writer: Attribute name not allowed when Namespaces are enabled for the Message Set. | "
         "Order | :b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shop s([&](Shop& shop) { shop.b.namespaceFlag(c.flag); });
        MessageTree tree;
        // Without a dictionary the root is made by hand, with the same name, so both kinds of row
        // can expect Order in the refusal.
        MessageTreeNode& root = c.dictionary ? s.root(tree) : tree.root(L"Order").category(5);
        c.build(s, root);
        // The Shop's dictionary already leaves out the frame. The property does the same for the
        // rows that have no dictionary.
        Writer w(c.dictionary ? &s.d : nullptr, {{L"subTreeBitStream", 1}});
        if (c.result.empty() || c.result[0] == '<') {
            const std::string written = w.write(tree);
            if (!c.result.empty()) {
                EXPECT_EQ(written, c.result);
            }
            continue;
        }
        ByteOutputBuffer out;
        w.writer.setFIMessageTree(&tree);
        EXPECT_EQ(failure([&] { w.writer.write(&out, nullptr, 0); }), c.result);
        // Whichever attribute is refused, the scope opened for its element has to be closed again.
        EXPECT_EQ(w.writer.getPrefixManager()->getLevelCount(), 1);
    }
}

TEST_F(XMLWriterTest, MarkupTheParseKeptGoesBackBeforeTagsAndValues)
{
    Shop s;
    MessageTree tree;
    MessageTreeNode& root = s.root(tree);
    // All three places on one element: the comment goes before the start tag, the processing
    // instruction between the tag and the value, the last comment between the value and the end
    // tag.
    s.add(root, s.mItem, s.item, text(L"pen"))
        .startInfo(prefixInfo(L"<!--a-->"))
        .dataInfo(prefixInfo(L"<?b?>"))
        .endInfo(prefixInfo(L"<!--c-->"));
    // An empty markup text is allowed and adds nothing before the end tag of Order.
    root.endInfo(prefixInfo(L""));
    Writer w(&s.d);
    EXPECT_EQ(w.write(tree), "<Order><!--a--><item><?b?>pen<!--c--></item></Order>");

    XMLWorkerInfo* wrong = new XMLWorkerInfo;
    WorkerInfoPtr held(wrong);
    wrong->setProperty(XMLWorkerInfo::PREFIX, PWFData(1LL));
    // The tree was written without trouble a moment ago; only this number in place of a markup
    // text makes the second write fail.
    root.startInfo(held);
    ByteOutputBuffer out;
    w.writer.setFIMessageTree(&tree);
    EXPECT_EQ(failure([&] { w.writer.write(&out, nullptr, 0); }),
              "C0001519 | XML Worker Internal Error | Prefix must be a string.");
}

TEST_F(XMLWriterTest, RawBitStreamStandsInForItsElement)
{
    Shop s;
    MessageTree tree;
    MessageTreeNode& root = s.root(tree);
    // The bytes take the place of the whole element, tags included: raw appears in the document
    // and no item around it. The two bytes of the accented letter show that they are passed on
    // unchanged.
    s.add(root, s.mItem, s.item).bitStream("<raw>\xC3\xA9</raw>");
    s.add(root, s.mItem, s.item, text(L"after"));
    // The code page of the output is the one the bytes are in, so nothing has to be converted.
    Writer w(&s.d, {{L"ccsid", 1208}});
    EXPECT_EQ(w.write(tree), "<Order><raw>\xC3\xA9</raw><item>after</item></Order>");

    // A null has no bytes to stand in for the element: it is the element's
    // null, its text NULL inside it.
    Shop nulls([](Shop& shop) {
        shop.b.messageSetProperty(L"Encoding Null Non-num", 2);
        shop.b.messageSetProperty(L"Encoding Null Non-num Val", L"NULL");
    });
    MessageTree nullTree;
    // A null in place of the bytes does not mean that nothing is written: the element gets its
    // tags back, and the null goes inside them by the message set's null mode.
    nulls.add(nulls.root(nullTree), nulls.mItem, nulls.item).bitStreamValue(PWFData(LT_STRING));
    Writer nullWriter(&nulls.d);
    EXPECT_EQ(nullWriter.write(nullTree), "<Order><item>NULL</item></Order>");

    // Bytes that begin or end with text join a text beside them, as a
    // text does, and would read back as one text with it: refused, as two
    // texts in a row are.
    struct Case {
        const char* name;
        const char* before;  // a text before the bytes, or none
        const char* bytes;
        const char* after;  // a text after them, or none
        std::string result;
    } cases[] = {
        {"text then bytes that begin with text", "ab", "cd<raw/>", nullptr,
         "C0001524 | XML Worker cannot write this text where it stands | Text right after a text | Order"},
        {"bytes that end with text then text", nullptr, "<raw/>cd", "ef",
         "C0001524 | XML Worker cannot write this text where it stands | Text right after a text | Order"},
        {"text then bytes that begin with markup", "ab", " <raw/>cd", nullptr, "<Order>ab <raw/>cd</Order>"},
        {"bytes that end with markup then text", nullptr, "cd<raw/>\n", "ef", "<Order>cd<raw/>\nef</Order>"},
    };
    // The writer from the start of the test is used for all the rows, including those that follow
    // a refusal. In the two rows that pass, only white space separates the markup from the text
    // outside, and white space at the edge of the bytes does not count as text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageTree t;
        MessageTreeNode& top = s.root(t);
        // Widens the string character by character, which is enough for the plain letters used
        // here.
        if (c.before) top.add().category(0).value(text(std::wstring(c.before, c.before + std::strlen(c.before)).c_str()));
        s.add(top, s.mItem, s.item).bitStream(c.bytes);
        if (c.after) top.add().category(0).value(text(std::wstring(c.after, c.after + std::strlen(c.after)).c_str()));
        ByteOutputBuffer out;
        w.writer.setFIMessageTree(&t);
        if (c.result[0] == '<')
            EXPECT_EQ(w.write(t), c.result);
        else
            EXPECT_EQ(failure([&] { w.writer.write(&out, nullptr, 0); }), c.result);
    }
}

TEST_F(XMLWriterTest, DictionaryElementWithoutXmlName)
{
    // Takes the name away from the member only; the element still has the name item. The writer
    // does not fall back on it but reports the dictionary as incomplete.
    Shop s([](Shop& shop) { shop.b.memberProperty(shop.mItem, L"XML Name", L""); });
    MessageTree tree;
    s.add(s.root(tree), s.mItem, s.item, text(L"pen"));
    Writer w(&s.d);
    ByteOutputBuffer out;
    w.writer.setFIMessageTree(&tree);
    // The failure gives the row of the member in the dictionary and not a name, since the name is
    // just what is missing. The test asks the builder for the number, so that members can be added
    // without changing it here.
    EXPECT_EQ(failure([&] { w.writer.write(&out, nullptr, 0); }),
              "C0001519 | XML name not set in the dictionary | type member row | " +
                  std::to_string(s.b.memberIndex(s.mItem)));
}

// A deep tree is walked without the machine stack: a hundred thousand
// nested elements.
TEST_F(XMLWriterTest, DeepTree)
{
    const int depth = 100000;
    MessageTree tree;
    MessageTreeNode* node = &tree.root(L"e").category(5);
    // Starts at 1 because the root is the first of the nested elements.
    for (int i = 1; i < depth; ++i) node = &node->add(L"e").category(0);
    node->value(PWFData(W(L"x")));
    // Leaves out the frame, so that the size below can be worked out from the elements alone.
    Writer w(nullptr, {{L"subTreeBitStream", 1}});
    const std::string written = w.write(tree);
    // Each element takes 7 characters, 3 for its start tag and 4 for its end tag, and the text x
    // adds one: 700001 in all.
    EXPECT_EQ(written.size(), static_cast<size_t>(depth) * 7 + 1);
    // The 100000 start tags fill the first 300000 characters. Going back 9 from there takes in the
    // last three of them, then the x and one end tag, 14 characters together. This checks the
    // turning point without comparing the whole text.
    EXPECT_EQ(written.substr(depth * 3 - 9, 14), "<e><e><e>x</e>");
}

// A write that fails part-way closes its prefix scopes; the next one starts
// afresh and comes out whole.
TEST_F(XMLWriterTest, FailedWriteLeavesTheWriterUsable)
{
    Shop s([](Shop& shop) {
        shop.b.namespaceFlag(1);
        // With type attributes on, the failing write also declares their namespace, so there is
        // more to undo than the three namespaces of the elements.
        shop.b.tagProperty(shop.order, L"Output xsi:type policy", 2);
    });
    MessageTree bad;
    MessageTreeNode& top = s.root(bad).namespaceURI(L"urn:a");
    MessageTreeNode& inner = s.add(top, s.mItem, s.item).namespaceURI(L"urn:b");
    // The character U+0007 may not appear in XML 1.0. It sits in the innermost of three elements,
    // each with a namespace of its own, so three scopes are open when the write fails.
    inner.add(L"deeper").category(0).namespaceURI(L"urn:c").value(text(L"bell\x07"));
    Writer w(&s.d);
    ByteOutputBuffer out;
    w.writer.setFIMessageTree(&bad);
    EXPECT_EQ(failure([&] { w.writer.write(&out, nullptr, 0); }),
              "C0001524 | XML Worker cannot write this text as XML 1.0 | Character not allowed in XML 1.0 | U+0007");
    EXPECT_EQ(w.writer.getPrefixManager()->getLevelCount(), 1);
    VornWstring prefix;
    // urn:b was declared on the inner element. If its prefix could still be found, the next
    // document would use it without a declaration.
    EXPECT_FALSE(w.writer.getPrefixManager()->getNamespacePrefix(W(L"urn:b"), prefix, false)) << "scope closed";

    MessageTree good;
    s.add(s.root(good).namespaceURI(L"urn:a"), s.mItem, s.item, text(L"ok")).namespaceURI(L"urn:b");
    // The prefixes begin at ns1 again and are all declared anew. Numbers left over from the failed
    // write would show here at once.
    EXPECT_EQ(w.write(good),
              "<ns1:Order xmlns:ns1=\"urn:a\" xmlns:ns2=\"http://www.w3.org/2001/XMLSchema-instance\" "
              "ns2:type=\"OrderType\"><ns3:item xmlns:ns3=\"urn:b\" ns2:type=\"string\">ok</ns3:item></ns1:Order>");
}

// Each refusal of a text names, in its trace, the function that raises it:
// the walk's step that meets the text, or the check it calls.
TEST_F(XMLWriterTest, TextRefusalsNameTheFunctionThatRaisesThem)
{
    Shop s;
    struct Case {
        const char* name;
        // Builds the children of the Order root; the Shop itself is shared by the rows, since none
        // of them changes the dictionary.
        std::function<void(MessageTreeNode& root)> build;
        const char* refusal;
        const char* function;
    };
    const Case cases[] = {
        {"list item after an element",
         [&](MessageTreeNode& root) {
             MessageTreeNode& list = s.add(root, s.mNums, s.nums).itemTypeIndex(s.integer);
             list.add().category(0).value(PWFData(1LL));
             // An element inside the list, between its items. The refusal comes at the second
             // item, not at the element, and names both the list and the element that came before.
             s.add(list, s.mItem, s.item, text(L"pen"));
             list.add().category(0).value(PWFData(2LL));
         },
         "C0001524 | XML Worker cannot write this text as a list item | List item after an element | nums | item",
         "XMLWriter::enterChild"},
        {"list item after a comment",
         [&](MessageTreeNode& root) {
             MessageTreeNode& list = s.add(root, s.mNums, s.nums).itemTypeIndex(s.integer);
             list.add().category(0).value(PWFData(1LL));
             // The markup belongs to the second item and so stands between 1 and 2. The refusal
             // quotes it, which helps to find the place.
             list.add().category(0).value(PWFData(2LL)).dataInfo(prefixInfo(L"<!--c-->"));
         },
         "C0001524 | XML Worker cannot write this text as a list item | List item after a comment or processing "
         "instruction | nums | <!--c-->",
         "XMLWriter::refuseItemAfterMarkup"},
        {"list value after a processing instruction",
         [&](MessageTreeNode& root) {
             // The list has no item children; its own value counts as an item, and markup before
             // it is refused in the same way.
             s.add(root, s.mNums, s.nums, PWFData(1LL)).itemTypeIndex(s.integer).dataInfo(prefixInfo(L"<?p?>"));
         },
         "C0001524 | XML Worker cannot write this text as a list item | List item after a comment or processing "
         "instruction | nums | <?p?>",
         "XMLWriter::refuseItemAfterMarkup"},
        {"list item after markup before the list's text",
         [&](MessageTreeNode& root) {
             MessageTreeNode& list = s.add(root, s.mNums, s.nums).itemTypeIndex(s.integer);
             // The list has no value of its own, so this markup stands at the start of its content
             // and alone does no harm. The item that follows it is what is refused.
             list.dataInfo(prefixInfo(L"<!--c-->"));
             list.add().category(0).value(PWFData(1LL));
         },
         "C0001524 | XML Worker cannot write this text as a list item | List item after a comment or processing "
         "instruction | nums | <!--c-->",
         "XMLWriter::refuseItemAfterMarkup"},
        {"text right after a text",
         [&](MessageTreeNode& root) {
             MessageTreeNode& item = s.add(root, s.mItem, s.item);
             item.add().category(0).value(text(L"a"));
             item.add().category(0).value(text(L"b"));
         },
         "C0001524 | XML Worker cannot write this text where it stands | Text right after a text | item",
         "XMLWriter::refuseText"},
        {"text after a comment, after an empty text",
         [&](MessageTreeNode& root) {
             // The first text is empty and writes nothing, yet it still counts as a text, and the
             // comment in between does not separate the two.
             MessageTreeNode& free = root.add(L"free").category(0).value(text(L""));
             free.add().category(0).value(text(L"b")).dataInfo(prefixInfo(L"<!--c-->"));
         },
         "C0001524 | XML Worker cannot write this text where it stands | Text right after a text | free",
         "XMLWriter::refuseText"},
        {"text after its element's value",
         [&](MessageTreeNode& root) {
             MessageTreeNode& item = s.add(root, s.mItem, s.item);
             s.add(item, s.mQty, s.qty, PWFData(3LL));
             // The text follows a child element, while an element's value is written before its
             // children, as in the first test of this file. Here it would come after qty.
             item.add().category(0).value(text(L"b"));
         },
         "C0001524 | XML Worker cannot write this text where it stands | Text after its element's value | item",
         "XMLWriter::refuseText"},
        {"list item with a space",
         [&](MessageTreeNode& root) {
             // The space would turn this one item into two, 2 and 3, when the list is read back.
             s.add(root, s.mNums, s.nums).itemTypeIndex(s.integer).add().category(0).value(text(L"2 3"));
         },
         "C0001524 | XML Worker cannot write this text as a list item | List item empty or with a space | nums | 2 3",
         "XMLWriter::checkListItemText"},
        {"empty list item",
         [&](MessageTreeNode& root) {
             // An empty item would vanish between the separators. The message is the same as for
             // an item with a space, but another function raises it, which is why the table has
             // the function as well.
             s.add(root, s.mNums, s.nums).itemTypeIndex(s.integer).add().category(0).value(text(L""));
         },
         "C0001524 | XML Worker cannot write this text as a list item | List item empty or with a space | nums | ",
         "XMLWriter::outputListItem"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageTree tree;
        c.build(s.root(tree));
        Writer w(&s.d);
        ByteOutputBuffer out;
        w.writer.setFIMessageTree(&tree);
        // The write is made twice for each row. This one compares the message text; the one below
        // catches the exception itself, which also carries the function name. Nothing changes in
        // the tree between them, so the second write has to fail in the same way.
        EXPECT_EQ(failure([&] { w.writer.write(&out, nullptr, 0); }), c.refusal);
        try {
            w.writer.write(&out, nullptr, 0);
            // Reached only if the second write went through. Without this line such a write would
            // skip the check below and the row would pass.
            ADD_FAILURE() << "written";
        } catch (const VornParserException& e) {
            EXPECT_STREQ(e.functionNameString(), c.function);
        }
    }
}

// The parse ends a list's text at a comment or processing instruction
// (the refusals above): markup the tree keeps where no item follows goes
// out as it stands.
TEST_F(XMLWriterTest, MarkupWithNoListItemAfterItIsWritten)
{
    Shop s;
    MessageTree tree;
    MessageTreeNode& root = s.root(tree);
    MessageTreeNode& list = s.add(root, s.mNums, s.nums).itemTypeIndex(s.integer);
    // A list without items may hold markup at both its places, since no item comes after either.
    list.dataInfo(prefixInfo(L"<!--a-->")).endInfo(prefixInfo(L"<!--b-->"));
    MessageTreeNode& more = s.add(root, s.mNums, s.nums).itemTypeIndex(s.integer);
    more.add().category(0).value(PWFData(1LL));
    // An empty markup text counts as no markup: the item is joined to the first one with a space
    // and not refused.
    more.add().category(0).value(PWFData(2LL)).dataInfo(prefixInfo(L""));
    // The markup comes after the last item, where it no longer splits the list's text.
    more.endInfo(prefixInfo(L"<?p?>"));
    Writer w(&s.d);
    EXPECT_EQ(w.write(tree), "<Order><nums><!--a--><!--b--></nums><nums>1 2<?p?></nums></Order>");
}

// A list item is refused in the content and in a value attribute alike,
// and leaves no list behind: the next write's texts are no list items,
// spaces and all.
TEST_F(XMLWriterTest, RefusedListItemLeavesTheWriterUsable)
{
    Shop s;
    for (const bool inAttribute : {false, true}) {
        SCOPED_TRACE(inAttribute ? "value attribute" : "content");
        MessageTree bad;
        MessageTreeNode& list =
            s.add(s.root(bad), inAttribute ? s.mNumsAttr : s.mNums, inAttribute ? s.numsAttr : s.nums);
        list.itemTypeIndex(s.integer);
        list.add().category(0).value(PWFData(1LL));
        // The first item is good and already taken up when this one fails, so the writer stops in
        // the middle of a list.
        list.add().category(0).value(text(L"2 3"));
        Writer w(&s.d);
        ByteOutputBuffer out;
        w.writer.setFIMessageTree(&bad);
        EXPECT_EQ(failure([&] { w.writer.write(&out, nullptr, 0); }),
                  std::string("C0001524 | XML Worker cannot write this text as a list item | List item empty or "
                              "with a space | ") +
                      (inAttribute ? "numsAttr" : "nums") + " | 2 3");

        MessageTree good;
        s.add(s.root(good), s.mItem, s.item, text(L"a b"));
        // If the writer still believed itself inside the list, it would refuse "a b" for its
        // space, just as it refused "2 3".
        EXPECT_EQ(w.write(good), "<Order><item>a b</item></Order>");
    }
}
