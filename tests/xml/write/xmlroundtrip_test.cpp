// Parse, then write: documents read by the XML plug-in into the host's tree
// and written back by the same worker keep their content (elements,
// attributes, namespaces, text, comments, processing instructions and the
// DOCTYPE as the plug-in carries them). What the writer changes on purpose
// is tested in the exact written form:
// - white space between elements is not kept (the parse drops it);
// - comments and processing instructions between the DOCTYPE (or the start)
//   and the root element, and after it, are not kept (the parse drops them);
// - the declaration is the writer's: version 1.0, no encoding for UTF-8,
//   standalone only from the message set (or, without one, the input);
// - a DOCTYPE is always written (unless the message set suppresses it),
//   named by the root's XML name without its prefix;
// - the generated comment follows the DOCTYPE;
// - attributes come in tree order: ID and value attributes first;
// - namespace prefixes are the message set's preferred ones, else ns1, ns2,
//   ...; each is declared on the first element that needs it;
// - empty elements get a start and an end tag; entity references are
//   expanded, CDATA sections become escaped text;
// - values are written by their type (numbers, date-times by the converter).
// `vorn write` and `vorn roundtrip` run the same way over the sample.
#include "bytebuffers.h"
#include "dictbuilder.h"
#include "dictionaryinfo.h"
#include "hosttext.h"
#include "messageinfo.h"
#include "xmlordersdictionary.h"
#include "pluginloader.h"
#include "treebuildinghandler.h"
#include "vorncommand.h"
#include "xmlinfoset.h"
#include "xmlroundtripfixture.h"
#include "xmltesthelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>

namespace {

std::string readSample(const char* name)
{
    std::ifstream in(std::string(XML_SAMPLE_DIR) + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

// The sample order: its namespaces, attribute members and a self-defined
// attribute, xsi:type, a list, a union, xsi:nil, an entity, the comments and
// processing instructions before the DOCTYPE and between elements, and the
// internal subset all come back. The DOCTYPE is named without the prefix.
TEST(XMLRoundTrip, SampleOrder)
{
    XMLOrdersDictionary orders;
    RoundTrip roundTrip(&orders.builder);
    const std::string original = readSample("order.xml");
    const std::string written = roundTrip(original);
    std::vector<std::string> expected = content(original, true);
    ASSERT_FALSE(expected.empty());
    for (std::string& line : expected)
        if (line == "doctype ord:order") line = "doctype order";
    EXPECT_EQ(content(written, true), expected) << written;
    EXPECT_EQ(withoutDate(written),
              "<?xml version=\"1.0\"?><!-- An order as the shop's front end sends it --><?audit stage=\"received\"?>"
              "<!DOCTYPE order [\n"
              "  <!ENTITY company \"Example &#38;#38; Sons\">\n"
              "  <!ELEMENT ord:note (#PCDATA)>\n"
              "  <!ATTLIST ord:order id CDATA #REQUIRED>\n"
              "]><!--ZDL Generated XML Output on :DATE-->"
              "<ord:order xmlns:ord=\"urn:example:orders\" id=\"1042\" priority=\"high\">"
              "<ord:date>2024-03-01T10:30:00</ord:date>"
              "<ord:shipTo xmlns:ns1=\"http://www.w3.org/2001/XMLSchema-instance\" ns1:type=\"ord:USAddress\">"
              "<ord:street>1 Main Street</ord:street><ord:city>Springfield</ord:city><ord:zip>12345</ord:zip>"
              "</ord:shipTo><!-- the first item is a gift -->"
              "<ord:item sku=\"A-100\"><ord:price>19.99</ord:price><ord:qty>2</ord:qty></ord:item><?pick bin=\"7\"?>"
              "<ord:item sku=\"B-205\"><ord:price>0.50</ord:price><ord:qty>10</ord:qty></ord:item>"
              "<ord:codes>3 5 8</ord:codes><ord:quantity>a dozen</ord:quantity>"
              "<ord:note xmlns:ns1=\"http://www.w3.org/2001/XMLSchema-instance\" ns1:nil=\"true\"></ord:note>"
              "<ord:remark>Packed by Example &amp; Sons</ord:remark></ord:order>");
    // What the writer wrote reads back to the same tree and is written
    // again the same: the written form is a fixed point.
    EXPECT_EQ(withoutDate(roundTrip(written)), withoutDate(written));
}

// Without a dictionary names are qualified names and namespace declarations
// are attributes like any other: they come back as they were.
TEST(XMLRoundTrip, SelfDefinedDocument)
{
    const std::string original =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!--lead--><!DOCTYPE doc SYSTEM \"doc.dtd\" [<!ENTITY e \"ent\">]>\n"
        "<!--dropped-->\n"
        "<doc xmlns=\"urn:d\" xmlns:p=\"urn:p\" a=\"1\" p:b=\"2&lt;3\">\n"
        "  <p:x>text &e; &#x41; <![CDATA[<raw>]]></p:x>\n"
        "  <!--inner--><y/><?pi data?>\n"
        "  <z>mixed<w>in</w>tail</z>\n"
        "</doc>\n"
        "<!--after-->";
    RoundTrip roundTrip(nullptr);
    const std::string written = roundTrip(original);
    std::vector<std::string> expected;
    for (const std::string& line : content(original, true))
        if (line != "comment dropped" && line != "comment after") expected.push_back(line);
    EXPECT_EQ(content(written, true), expected) << written;
    EXPECT_EQ(withoutDate(written),
              "<?xml version=\"1.0\"?><!--lead--><!DOCTYPE doc SYSTEM \"doc.dtd\" [<!ENTITY e \"ent\">]>"
              "<!--ZDL Generated XML Output on :DATE-->"
              "<doc xmlns=\"urn:d\" xmlns:p=\"urn:p\" a=\"1\" p:b=\"2&lt;3\"><p:x>text ent A &lt;raw&gt;</p:x>"
              "<!--inner--><y></y><?pi data?><z>mixed<w>in</w>tail</z></doc>");
    EXPECT_EQ(withoutDate(roundTrip(written)), withoutDate(written));
}

// vorn over the sample: write gives the document above, roundtrip names the
// first byte that differs (the declaration: no encoding, no standalone).
TEST(XMLRoundTrip, VornWritesAndComparesTheSample)
{
    XMLOrdersDictionary orders;
    char pattern[] = "/tmp/xmlroundtrip.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dictionary = std::string(pattern) + "/orders.dict";
    const std::vector<char> bytes = orders.builder.build();
    std::ofstream(dictionary, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const std::string sample = std::string(XML_SAMPLE_DIR) + "/order.xml";

    auto run = [&](const char* command, std::string& out) {
        const char* argv[] = {"vorn", command, "--plugin", XML_PLUGIN_PATH, "--dictionary", dictionary.c_str(),
                              sample.c_str()};
        std::ostringstream o, e;
        const int status = runVorn(7, argv, o, e);
        out = o.str();
        EXPECT_EQ(e.str(), "");
        return status;
    };
    std::string written, compared;
    EXPECT_EQ(run("write", written), 0);
    RoundTrip roundTrip(&orders.builder);
    EXPECT_EQ(withoutDate(written), withoutDate(roundTrip(readSample("order.xml"))));
    EXPECT_EQ(run("roundtrip", compared), 1);
    EXPECT_EQ(compared.substr(0, 20), "differs at offset 19");
    std::remove(dictionary.c_str());
    rmdir(pattern);
}

namespace {

// A message set without namespaces whose members use each way of rendering
// the XML records offer: a message Order (root tag name Envelope) with an
// ID attribute member (render 2), a value-attribute member (render 3), one
// with both (render 4), attribute members, a list in a value attribute,
// booleans with texts of their own, binary data in base64 and in
// hexadecimal, a date with a format, nullable members whose nulls are
// written as an attribute, as an element and as the text NULL.
struct Features {
    DictBuilder b = xmlDictBuilder();
    Features(int32_t nullMode, const wchar_t* nullText)
    {
        const int32_t str = b.simpleType(L"string", LT_STRING);
        const int32_t integer = b.simpleType(L"int", LT_INTEGER);
        const int32_t boolean = b.simpleType(L"boolean", LT_BOOLEAN);
        const int32_t bin = b.simpleType(L"hexBinary", LT_BINARY);
        const int32_t date = b.simpleType(L"date", LT_DATETIME);
        const int32_t ints = b.listType(L"ints", integer);
        const int32_t orderType = b.complexType(L"OrderType");
        struct M {
            const wchar_t* name;
            int32_t type;
            int32_t render;
        };
        const M members[] = {{L"id", str, 1},      {L"ref", str, 2},   {L"price", integer, 3},
                             {L"both", str, 4},    {L"vals", ints, 3}, {L"flag", boolean, 0},
                             {L"b64", bin, 0},     {L"hex", bin, 0},   {L"when", date, 0},
                             {L"note", str, 0},    {L"count", integer, 0}};
        for (const M& m : members) {
            const int32_t tag = b.element(m.name, m.type);
            const int32_t member = b.member(orderType, tag, 0, Occurs::Unbounded);
            b.tagProperty(tag, L"XML Name", m.name);
            b.memberProperty(member, L"XML Name", m.name);
            b.memberProperty(member, L"Render", m.render);
            if (m.render == 2 || m.render == 4) {
                b.memberProperty(member, L"ID Attribute Name", L"kind");
                b.memberProperty(member, L"ID Attribute Value", m.name);
            }
            if (m.render >= 3) b.memberProperty(member, L"Value Attribute Name", L"v");
            if (std::wstring(m.name) == L"b64") b.memberProperty(member, L"Encoding", 2);
            if (std::wstring(m.name) == L"hex") b.memberProperty(member, L"Encoding", 1);
            if (std::wstring(m.name) == L"when") b.memberProperty(member, L"Format", L"dd.MM.yyyy");
            if (std::wstring(m.name) == L"note" || std::wstring(m.name) == L"count") b.nillable(tag);
        }
        const int32_t order = b.message(L"Order", orderType);
        b.tagProperty(order, L"XML Name", L"Order");
        // The wrapper of a defined message is its own setting: the message
        // set's only wraps messages the dictionary does not define.
        b.tagProperty(order, L"Root Tag Name", L"Envelope");
        b.messageSetProperty(L"Boolean True Value", L"yes");
        b.messageSetProperty(L"Boolean False Value", L"no");
        b.messageSetProperty(L"Encoding Null Non-num", nullMode);
        b.messageSetProperty(L"Encoding Null Non-num Val", nullText);
        b.messageSetProperty(L"Encoding Null Num", nullMode);
        b.messageSetProperty(L"Encoding Null Num Val", nullText);
    }
};

}  // namespace

// Every way of rendering a member comes back as it was read; a null
// attribute says null with the message set's true text.
TEST(XMLRoundTrip, MembersByRender)
{
    struct Case {
        int32_t nullMode;
        const wchar_t* nullText;
        std::string document;
        std::string written;  // empty: the document itself
    };
    const std::string values = "<Envelope><Order id=\"7\" other=\"x\"><ref kind=\"ref\">r</ref><price v=\"12\"></price>"
                               "<both kind=\"both\" v=\"b\"></both><vals v=\"1 2 3\"></vals><flag>no</flag>"
                               "<b64>AP9hYg==</b64><hex>00FF6162</hex><when>14.11.2023</when>";
    const Case cases[] = {
        {0, L"isNull", values + "<note isNull=\"true\"></note><count isNull=\"1\"></count></Order></Envelope>",
         values + "<note isNull=\"yes\"></note><count isNull=\"yes\"></count></Order></Envelope>"},
        {3, L"NULL", values + "<note><NULL/></note><count><NULL/></count></Order></Envelope>", ""},
        {2, L"NULL", values + "<note>NULL</note><count>NULL</count></Order></Envelope>", ""},
    };
    for (const Case& c : cases) {
        Features f(c.nullMode, c.nullText);
        DictBuilder& b = f.b;
        b.messageSetProperty(L"Suppress XML Declaration", 1);
        b.messageSetProperty(L"Suppress DOCTYPE", 1);
        b.messageSetProperty(L"Suppress Timestamp Comment", 1);
        RoundTrip roundTrip(&b);
        EXPECT_EQ(roundTrip(c.document), c.written.empty() ? c.document : c.written) << c.nullMode;
    }
}

// A UTF-16 document (with its byte-order mark) comes back in UTF-16 with
// the mark, its declaration without an encoding.
TEST(XMLRoundTrip, Utf16Document)
{
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-16\"?><doc a=\"1\"><x>t</x><!--c--><y/></doc>";
    std::string utf16 = "\xFF\xFE";
    for (char c : text) {
        utf16 += c;
        utf16 += '\0';
    }
    RoundTrip roundTrip(nullptr);
    roundTrip.info.setProperty(W(L"ccsid"), int64_t{1200});
    const std::string written = roundTrip(utf16);
    ASSERT_GT(written.size(), 4u);
    EXPECT_EQ(written.substr(0, 4), std::string("\xFF\xFE<\0", 4));
    EXPECT_EQ(content(written, true), content(utf16, true));
    std::string narrow;
    for (size_t i = 2; i < written.size(); i += 2) narrow += written[i];
    EXPECT_EQ(withoutDate(narrow), "<?xml version=\"1.0\"?><!DOCTYPE doc><!--ZDL Generated XML Output on :DATE-->"
                                   "<doc a=\"1\"><x>t</x><!--c--><y></y></doc>");
}

namespace {

// The message sets of the sample edits: none, the sample's (namespaces on,
// nulls as xsi:nil), the same without namespaces over the document without
// its prefixes (nulls as xsi:nil, or as an attribute isNull), the sample's
// with nulls as the text NULL and a nullable list codes, and the sample's
// with the "Output xsi:type policy" that drops type attributes.
enum class Edited { None, Orders, Plain, PlainNullAttribute, NullText, NoTypeAttributes };

// SampleEdit::repeatIndex that leaves the node's repeat index as the parse
// gave it.
constexpr int32_t kKeepRepeat = INT32_MIN;

struct SampleEdit {
    const char* name;
    Edited set;
    std::string path;    // of the node edited, as MessageTree::nodePath gives it
    const wchar_t* rename;  // its new name; null: the name stays; empty: none, nor a namespace (a text)
    PWFData value;       // its new value; nothing: the value stays
    std::string readAt;  // where the value is read back; empty: the path (renamed)
    std::string result;  // the value read back, or the refusal of the write or of the parse back
    std::string copyUnder = "";  // set: the node is copied, edited, as the last child of the node there
    std::string writes = "";     // set: a text the written document holds
    bool dataStream = false;     // the value is marked to be written as it stands
    bool withChildren = false;   // a copy takes the node's children along
    bool clearValue = false;     // the node's value is cleared: it holds none
    int32_t repeatIndex = kKeepRepeat;  // set: the node's new repeat index
};

MessageTree::NodeId nodeAt(const MessageTree& tree, const std::string& path)
{
    for (MessageTree::NodeId id = 0; id < tree.nodeCount(); ++id) {
        const VornWstring p = tree.nodePath(id);
        if (vornToUtf8(p.c_str(), p.length()) == path) return id;
    }
    return MessageTree::NO_NODE;
}

// The value of the node at path as a case states it: its text, "no value"
// without one, "no node" where the tree has none there.
std::string valueTextAt(const MessageTree& tree, const std::string& path)
{
    const MessageTree::NodeId node = nodeAt(tree, path);
    if (node == MessageTree::NO_NODE) return "no node";
    const PWFData* value = tree.fields(node).value;
    return value ? valueText(*value) : "no value";
}

// Copies the children of from, with theirs, under to (made after them).
void copyChildren(MessageTree& tree, MessageTree::NodeId from, MessageTree::NodeId to)
{
    const VornWstring path = tree.nodePath(from);
    const std::string prefix = vornToUtf8(path.c_str(), path.length()) + "/";
    std::map<std::string, MessageTree::NodeId> made{{prefix.substr(0, prefix.size() - 1), to}};
    const MessageTree::NodeId count = static_cast<MessageTree::NodeId>(tree.nodeCount());
    for (MessageTree::NodeId id = 0; id < count; ++id) {
        const VornWstring p = tree.nodePath(id);
        const std::string at = vornToUtf8(p.c_str(), p.length());
        if (id == to || at.compare(0, prefix.size(), prefix) != 0) continue;
        const MessageTree::NodeId copy = tree.addNode(made.at(at.substr(0, at.rfind('/'))));
        tree.setFields(copy, tree.fields(id));
        made[at] = copy;
    }
}

}  // namespace

// A host edits one node of the parsed sample and writes the tree through the
// checked write. What is written reads back (the row gives the value the
// parse with the same dictionary reads at the node) or is refused: a name
// the parser does not read as one (namespaces on: one with a colon, and
// xmlns), a null the parse does not read as a null, a list item that would
// read back as several items or none. A modelled element is written under
// its dictionary's name, whatever the tree calls it, and a value as its
// own type gives it, whatever its element's type.
TEST(XMLRoundTrip, EditedSampleReadsBackOrIsRefused)
{
    const std::string elementName = "C0001527 | XML Writer: Element name is not an XML name. | ";
    const std::string attributeName = "C0001526 | XML Writer: Attribute name is not an XML name. | ";
    const std::string attributeNameNs =
        "C0001526 | XML Writer: Attribute name not allowed when Namespaces are enabled for the Message Set. | ";
    const std::string null = "C0001528 | XML Writer: Null value that does not read back as null. | ";
    const std::string listItem =
        "C0001524 | XML Worker cannot write this text as a list item | List item empty or with a space | ";
    const std::string itemAfterElement =
        "C0001524 | XML Worker cannot write this text as a list item | List item after an element | codes | ";
    const std::string integer = "C000151C | Error converting characters into a data value | order | ";
    const std::string ns = "urn:example:orders^";
    const std::string codes = "order/" + ns + "codes";
    const PWFData keep;
    auto text = [](const wchar_t* t) { return PWFData(W(t)); };
    auto bytes = [](const std::string& b) {
        return PWFData(reinterpret_cast<const unsigned char*>(b.data()), static_cast<int32_t>(b.size()), LT_BINARY,
                       OWN_COPY);
    };
    const std::string note = "order/" + ns + "note", remark = "order/" + ns + "remark", item = codes + "/-[2]";
    const std::string quantity = "ord:order/ord:quantity", modelledQuantity = "order/urn:example:orders^quantity";
    const std::string firstItem = "order/" + ns + "item", qty = firstItem + "/" + ns + "qty";
    const std::string shipType = "order/" + ns + "shipTo/type";
    const PWFData unsignedMax(-1LL, true);  // 2^64 - 1
    const SampleEdit edits[] = {
        // Names.
        {"element a b", Edited::None, quantity, L"a b", keep, "", elementName + "a b"},
        {"element 1a", Edited::None, quantity, L"1a", keep, "", elementName + "1a"},
        {"element a:b without namespaces", Edited::None, quantity, L"a:b", keep, "", "string:\"a dozen\""},
        {"element of plane 1", Edited::None, quantity, L"q\U0001F600", keep, "", "string:\"a dozen\""},
        {"element of plane 15", Edited::None, quantity, L"q\U000F0000", keep, "", elementName + "q\xF3\xB0\x80\x80"},
        {"attribute a b", Edited::None, "ord:order/@priority", L"@a b", keep, "", attributeName + "ord:order | a b"},
        {"attribute a:b with namespaces", Edited::Orders, "order/@priority", L"@a:b", keep, "",
         attributeNameNs + "order | a:b"},
        {"attribute xmlns with namespaces", Edited::Orders, "order/@priority", L"@xmlns", keep, "",
         attributeNameNs + "order | xmlns"},
        {"attribute a:b without namespaces", Edited::Plain, "order/@priority", L"@a:b", keep, "", "string:\"high\""},
        {"modelled element renamed", Edited::Orders, remark, L"a b", keep, remark,
         "string:\"Packed by Example & Sons\""},
        // So is a modelled attribute, an attribute member, marked or not.
        {"modelled attribute renamed", Edited::Orders, "order/id", L"a b", keep, "order/id", "integer:1042", "",
         "<ord:order xmlns:ord=\"urn:example:orders\" id=\"1042\" priority=\"high\">"},
        {"modelled attribute renamed with the marker", Edited::Orders, firstItem + "/sku", L"@code", keep,
         firstItem + "/sku", "string:\"A-100\"", "", "<ord:item sku=\"A-100\">"},
        // An attribute without a value writes nothing, which the host's
        // check refuses; a type attribute without one is written empty, as
        // an attribute with an empty text is.
        {"self-defined attribute with an empty text", Edited::Orders, "order/@priority", nullptr, text(L""), "",
         "string:\"\"", "", "id=\"1042\" priority=\"\">"},
        {"attribute member with an empty text", Edited::Orders, "order/id", nullptr, text(L""), "",
         integer + "urn:example:orders:order | Integer", "", "id=\"\""},
        {"attribute member without a value", Edited::Orders, "order/id", nullptr, keep, "",
         "C00016B6 | Tree not written in full | order/id | 1 value was not written", "", "", false, false, true},
        {"self-defined attribute without a value", Edited::None, "ord:order/@priority", nullptr, keep, "",
         "C00016B6 | Tree not written in full | ord:order/@priority | 1 value was not written", "", "", false, false,
         true},
        {"type attribute without a value", Edited::Orders, shipType, nullptr, keep, "", "string:\"\"", "",
         "<ord:shipTo xmlns:ns1=\"http://www.w3.org/2001/XMLSchema-instance\" ns1:type=\"\">", false, false, true},
        // The parse counts no repeats (-1): the writer writes a node where
        // the tree has it, whatever repeat index the host gives it.
        {"repeat index of an element", Edited::Orders, firstItem + "[2]", nullptr, keep,
         firstItem + "[2]/" + ns + "qty", "integer:10", "",
         "<ord:qty>2</ord:qty></ord:item><?pick bin=\"7\"?><ord:item sku=\"B-205\">", false, false, false, 0},
        {"repeat index of a list item", Edited::Orders, item, nullptr, keep, "", "integer:5", "",
         "<ord:codes>3 5 8</ord:codes>", false, false, false, 7},
        // A value is written without a check against its element's type.
        {"float on an integer element", Edited::Orders, "order/" + ns + "item/" + ns + "qty", nullptr,
         PWFData(2.5), "",
         "C000151C | Error converting characters into a data value | order | urn:example:orders:qty | Integer"},
        // Nulls.
        {"null of a nillable element", Edited::Orders, note, nullptr, PWFData(LT_STRING), "", "null(2)"},
        {"null of an element not nullable", Edited::Orders, remark, nullptr, PWFData(LT_STRING), "",
         null + "remark | Element not nullable | 5"},
        {"null of an attribute member", Edited::Orders, "order/id", nullptr, PWFData(LT_INTEGER), "",
         null + "id | Element not nullable | 5"},
        {"null of a self-defined attribute", Edited::Orders, "order/@priority", nullptr, PWFData(LT_STRING), "",
         null + "priority | Element not nullable | 5"},
        {"null without a dictionary", Edited::None, quantity, nullptr, PWFData(LT_STRING), "",
         null + "ord:quantity | Element not nullable | -1"},
        {"xsi:nil without namespaces", Edited::Plain, note, nullptr, PWFData(LT_STRING), "",
         null + "note | Null encoding writes no null here | 5"},
        {"null attribute without namespaces", Edited::PlainNullAttribute, note, nullptr, PWFData(LT_STRING), "",
         "null(2)"},
        {"null attribute, element not nullable", Edited::PlainNullAttribute, remark, nullptr, PWFData(LT_STRING), "",
         null + "remark | Element not nullable | 0"},
        // The note's nil attribute is one of its own there: its value
        // follows it as a value of its own, read back as the note's text.
        {"null text after an attribute", Edited::NullText, note + "/-", nullptr, PWFData(LT_STRING), "", "null(2)"},
        {"null text of a list item", Edited::NullText, item, nullptr, PWFData(LT_STRING), "", "null(4)"},
        {"null of a list item not nullable", Edited::Orders, item, nullptr, PWFData(LT_INTEGER), "",
         null + "codes | Element not nullable | 5"},
        // List items.
        {"list item 1 2", Edited::Orders, item, nullptr, text(L"1 2"), "", listItem + "codes | 1 2"},
        {"list item with a trailing space", Edited::Orders, item, nullptr, text(L"12 "), "", listItem + "codes | 12 "},
        {"empty list item", Edited::Orders, item, nullptr, text(L""), "", listItem + "codes | "},
        {"list item", Edited::Orders, item, nullptr, PWFData(12LL), "", "integer:12"},
        // A named node among a list's items: the parse reads no item after
        // it.
        {"named node before list items", Edited::Orders, codes + "/-", L"NTE", keep, "", itemAfterElement + "NTE"},
        {"named node after the list items", Edited::Orders, codes + "/-[3]", L"NTE", keep, "", "string:\"8\"", "",
         "<ord:codes>3 5<NTE>8</NTE></ord:codes>"},
        // A type attribute's value reads back as the text it is written as.
        {"type attribute set to an integer", Edited::Orders, shipType, nullptr, PWFData(5LL), "", "string:\"5\"",
         "", "<ord:shipTo xmlns:ns1=\"http://www.w3.org/2001/XMLSchema-instance\" ns1:type=\"5\">"},
        {"type attribute without a namespace before its colon", Edited::Orders, shipType, nullptr,
         text(L":USAddress"), "", "C0001524 | XML Worker cannot write this text as a type name | Type name with an "
         "empty namespace | :USAddress"},
        {"type attribute dropped by the policy", Edited::NoTypeAttributes, shipType, nullptr, PWFData(5LL), "",
         "no node", "", "<ord:shipTo><ord:street>"},
        // A null copied to another place reads back by the definition the
        // parse finds there: under item, the global element note, on which
        // the parse reads no null attribute.
        {"null copied into an item", Edited::Orders, note, nullptr, keep, "", null + "note | Null encoding writes no "
         "null here | 5", firstItem},
        {"null attribute copied into an item", Edited::PlainNullAttribute, note, nullptr, PWFData(LT_STRING), "",
         null + "note | Null encoding writes no null here | 0", firstItem},
        {"null text copied into an item", Edited::NullText, note, nullptr, PWFData(LT_STRING),
         firstItem + "/" + ns + "note", "null(2)", firstItem, "<ord:note>NULL</ord:note></ord:item>"},
        {"null copied beside its element", Edited::Orders, note, nullptr, keep, note + "[2]", "null(2)", "order"},
        // Texts, attributes and mixed content as the parse reads them back.
        {"empty text", Edited::Orders, remark, nullptr, text(L""), "", "string:\"\"", "",
         "<ord:remark></ord:remark>"},
        {"empty text without a dictionary", Edited::None, quantity, nullptr, text(L""), "", "no value", "",
         "<ord:quantity></ord:quantity>"},
        {"blanks without a dictionary", Edited::None, quantity, nullptr, text(L"   "), "", "no value"},
        {"attribute after the children", Edited::Orders, "order/id", nullptr, keep, firstItem + "/@id",
         "string:\"1042\"", firstItem, "<ord:item sku=\"A-100\" id=\"1042\"><ord:price>"},
        {"value of an element with children", Edited::Orders, firstItem, nullptr, text(L"gift"), firstItem + "/-",
         "string:\"gift\"", "", "<ord:item sku=\"A-100\">gift<ord:price>"},
        // A text first in an element's content reads back as the element's
        // value where no attribute of the element's reads back as a node
        // before it: shipTo's type attribute renamed to none is such a
        // text; priority renamed to none follows the order's id.
        {"first text of an element without attributes", Edited::Orders, shipType, L"", keep, "order/" + ns + "shipTo",
         "string:\"urn:example:orders:USAddress\"", "", "<ord:shipTo>urn:example:orders:USAddress<ord:street>"},
        {"first text after an attribute", Edited::Orders, "order/@priority", L"", keep, "order/-", "string:\"high\"",
         "", "id=\"1042\">high<ord:date>"},
        // Blanks in a message are layout; a text right after a text would
        // read back as one with it.
        {"blanks in the message", Edited::Orders, "order", nullptr, text(L"  "), "", "no value", "",
         "priority=\"high\">  <ord:date>"},
        // Tabs, carriage returns and line feeds are white space as blanks
        // are: layout where the parse reads no value, the text they are on
        // an element of a simple type.
        {"tab without a dictionary", Edited::None, quantity, nullptr, text(L"\t"), "", "no value", "",
         "<ord:quantity>\t</ord:quantity>"},
        {"carriage return without a dictionary", Edited::None, quantity, nullptr, text(L"\r"), "", "no value", "",
         "<ord:quantity>&#13;</ord:quantity>"},
        {"line feed without a dictionary", Edited::None, quantity, nullptr, text(L"\n"), "", "no value", "",
         "<ord:quantity>\n</ord:quantity>"},
        {"white space in the message", Edited::Orders, "order", nullptr, text(L"\t\r\n "), "", "no value", "",
         "priority=\"high\">\t&#13;\n <ord:date>"},
        {"tab in an element with children", Edited::Orders, firstItem, nullptr, text(L"\t"), "", "no value", "",
         "<ord:item sku=\"A-100\">\t<ord:price>"},
        {"white space on an element of a simple type", Edited::Orders, remark, nullptr, text(L" \t\r\n"), "",
         "string:\" \\t\\r\\n\"", "", "<ord:remark> \t&#13;\n</ord:remark>"},
        {"text right after an element's value", Edited::Orders, codes + "/-[3]", nullptr, keep, "",
         "C0001524 | XML Worker cannot write this text where it stands | Text right after a text | price",
         firstItem + "/" + ns + "price"},
        // A data stream: bytes stand in for their element; anything else
        // is written as the value it is.
        {"data stream of bytes", Edited::Orders, remark, nullptr, bytes("<ord:remark>x</ord:remark>"), "",
         "string:\"x\"", "", "<ord:remark>x</ord:remark></ord:order>", true},
        {"data stream of bytes with children", Edited::Orders, firstItem, nullptr, bytes("<x/>"), "",
         "C00016B6 | Tree not written in full | order/urn:example:orders^item/sku | 3 values were not written", "",
         "", true},
        {"data stream of a text", Edited::Orders, modelledQuantity, nullptr, text(L"x"), "", "string:\"x\"", "",
         "<ord:quantity>x</ord:quantity>", true},
        {"data stream of a null", Edited::Orders, note, nullptr, PWFData(LT_STRING), "", "null(2)", "", "", true},
        {"data stream of a number on an attribute", Edited::Orders, "order/id", nullptr, PWFData(7LL), "",
         "integer:7", "", "id=\"7\"", true},
        {"data stream of bytes on an attribute", Edited::Orders, "order/@priority", nullptr, bytes("RAWE"), "",
         "string:\"52415745\"", "", "priority=\"52415745\"", true},
        {"data stream of bytes on the message", Edited::Orders, "order", nullptr, bytes("RAWE"), "order/-",
         "string:\"52415745\"", "", "priority=\"high\">52415745<ord:date>", true},
        // The parse reads an element by the definition it finds under the
        // element its parent is read as, by the type a type attribute names:
        // a null there reads back only as that definition takes it, a text
        // in an element of a simple type only before its value is read.
        {"null in a copy of the message", Edited::Orders, "order", nullptr, keep, "",
         null + "note | Null encoding writes no null here | 5", "order", "", false, true},
        {"null under a message read by a type attribute", Edited::Orders, shipType, nullptr, keep, "",
         null + "note | Null encoding writes no null here | 5", "order"},
        {"null of an element read by a type without a value", Edited::Orders, shipType, nullptr, keep, "",
         null + "note | Null encoding writes no null here | 5", note},
        {"text after an element's null", Edited::Orders, codes + "/-[3]", nullptr, keep, "",
         "C0001524 | XML Worker cannot write this text where it stands | Text after its element's value | note",
         note},
        // An unsigned integer past 2^63 - 1 is written as its number, which
        // the int elements do not read.
        {"unsigned integer of an element", Edited::Orders, qty, nullptr, unsignedMax, "",
         integer + "urn:example:orders:qty | Integer", "", "<ord:qty>18446744073709551615</ord:qty>"},
        {"unsigned integer without a dictionary", Edited::None, "ord:order/ord:item/ord:qty", nullptr, unsignedMax,
         "", "string:\"18446744073709551615\""},
        {"unsigned integer of an attribute", Edited::Orders, "order/id", nullptr, unsignedMax, "",
         integer + "urn:example:orders:order | Integer", "", "id=\"18446744073709551615\""},
        {"unsigned integer of a list item", Edited::Orders, item, nullptr, unsignedMax, "",
         integer + "urn:example:orders:codes | Integer", "", "<ord:codes>3 18446744073709551615 8</ord:codes>"},
    };
    for (const SampleEdit& e : edits) {
        SCOPED_TRACE(e.name);
        XMLOrdersDictionary orders;
        std::string document = readSample("order.xml");
        auto cut = [&document](const std::string& text) {
            for (size_t at; (at = document.find(text)) != std::string::npos;) document.erase(at, text.size());
        };
        if (e.set == Edited::Plain || e.set == Edited::PlainNullAttribute) {
            orders.builder.namespaceFlag(0);
            cut(" xmlns:ord=\"urn:example:orders\"");
            cut("ord:");
            cut(" xsi:nil=\"true\"");
        }
        const wchar_t* nullText = e.set == Edited::PlainNullAttribute ? L"isNull" : L"NULL";
        if (e.set == Edited::PlainNullAttribute || e.set == Edited::NullText) {
            for (const wchar_t* kind : {L"Encoding Null Num", L"Encoding Null Non-num"})
                orders.builder.messageSetProperty(kind, e.set == Edited::NullText ? 2 : 0);
            for (const wchar_t* kind : {L"Encoding Null Num Val", L"Encoding Null Non-num Val"})
                orders.builder.messageSetProperty(kind, nullText);
            orders.builder.nillable(orders.codes);
        }
        if (e.set == Edited::NoTypeAttributes) orders.builder.tagProperty(orders.order, L"Output xsi:type policy", 4);
        RoundTrip roundTrip(e.set == Edited::None ? nullptr : &orders.builder);
        std::string readAt = e.readAt.empty() ? e.path : e.readAt;
        if (e.rename && e.readAt.empty()) {
            const std::string renamed = vornToUtf8(W(e.rename).c_str(), W(e.rename).length());
            readAt = readAt.substr(0, readAt.rfind('/') + 1) + renamed;
        }
        roundTrip.edit = [&](MessageTree& tree) {
            MessageTree::NodeId node = nodeAt(tree, e.path);
            ASSERT_NE(node, MessageTree::NO_NODE) << printTree(tree);
            MessageTreeFields fields = tree.fields(node);
            // Copies: the tree's own texts may move while the copy is added.
            VornWstring name = fields.name ? *fields.name : VornWstring();
            const VornWstring uri = fields.namespaceURI ? *fields.namespaceURI : VornWstring();
            const PWFData value = fields.value ? *fields.value : PWFData();
            if (e.rename) name = W(e.rename);
            const bool unnamed = e.rename && !e.rename[0];
            fields.name = !unnamed && (fields.name || e.rename) ? &name : nullptr;
            fields.namespaceURI = !unnamed && fields.namespaceURI ? &uri : nullptr;
            fields.value = !e.value.isNothing() ? &e.value : fields.value ? &value : nullptr;
            if (e.clearValue) fields.value = nullptr;
            if (e.repeatIndex != kKeepRepeat) fields.repeatIndex = e.repeatIndex;
            if (e.dataStream) fields.bitStream = true;
            if (!e.copyUnder.empty()) {
                const MessageTree::NodeId under = nodeAt(tree, e.copyUnder);
                ASSERT_NE(under, MessageTree::NO_NODE) << printTree(tree);
                const MessageTree::NodeId from = node;
                node = tree.addNode(under);
                if (e.withChildren) copyChildren(tree, from, node);
            }
            tree.setFields(node, fields);
        };
        std::string written;
        const std::string refusal = failure([&] { written = roundTrip(document); });
        if (refusal != "no exception") {
            EXPECT_EQ(refusal, e.result);
            continue;
        }
        std::string readBack;
        roundTrip.edit = [&](MessageTree& tree) { readBack = valueTextAt(tree, readAt); };
        if (!e.writes.empty()) {
            EXPECT_NE(written.find(e.writes), std::string::npos) << written;
        }
        const std::string reread = failure([&] { roundTrip(written); });
        EXPECT_EQ(reread == "no exception" ? readBack : reread, e.result) << written;
    }
}

// A null marker the tree holds: an xsi:nil attribute node on the sample's
// note (nillable), whose null the host took away. The parse reads the
// attribute as no node: as note's null where its text reads as true, as no
// null where it reads as false. A value or text of note's after a true one
// would be dropped, and is refused; so is a text that reads as neither.
TEST(XMLRoundTrip, NilAttributeTheTreeHolds)
{
    const std::string note = "order/urn:example:orders^note";
    const std::string textAfter =
        "refused: C0001524 | XML Worker cannot write this text where it stands | Text after its element's value | note";
    struct Case {
        const char* name;
        PWFData nil;
        PWFData own;               // note's own value; nothing: none
        const wchar_t* text;       // a text child after the attribute; null: none
        std::string result;        // note's value read back, or the write's refusal
        bool list = false;         // the attribute holds a list (items of codes' type)
    };
    const Case cases[] = {
        {"true", PWFData(W(L"true")), PWFData(), nullptr, "null(2)"},
        {"TRUE", PWFData(W(L"TRUE")), PWFData(), nullptr, "null(2)"},
        {"the integer 1", PWFData(1LL), PWFData(), nullptr, "null(2)"},
        {"+2", PWFData(W(L"+2")), PWFData(), nullptr, "null(2)"},
        {"-0", PWFData(W(L"-0")), PWFData(), nullptr, "string:\"\""},
        // The set's own true text is empty, as it sets none.
        {"an empty text", PWFData(W(L"")), PWFData(), nullptr, "null(2)"},
        {"a boolean false", PWFData(false), PWFData(), nullptr, "string:\"\""},
        {"false beside a value", PWFData(W(L"false")), PWFData(W(L"x")), nullptr, "string:\"x\""},
        {"true and a text after it", PWFData(W(L"true")), PWFData(), L"x", textAfter},
        {"true and a value of note's own", PWFData(W(L"true")), PWFData(W(L"x")), nullptr, textAfter},
        {"true and an empty value of note's own", PWFData(W(L"true")), PWFData(W(L"")), nullptr, textAfter},
        {"a text that is no boolean", PWFData(W(L"maybe")), PWFData(), nullptr,
         "refused: C0001700 | Not a number | maybe"},
        {"a number past 32 bits", PWFData(5000000000LL), PWFData(), nullptr,
         "refused: C0001701 | Integer out of range | 5000000000"},
        {"a list", PWFData(W(L"1")), PWFData(), nullptr,
         "refused: C0001524 | XML Worker cannot write this text where it stands | List as its element's null marker "
         "| note",
         true},
    };
    const VornWstring nilName = W(L"@nil"), xsi = W(L"http://www.w3.org/2001/XMLSchema-instance");
    for (const Case& e : cases) {
        SCOPED_TRACE(e.name);
        XMLOrdersDictionary orders;
        RoundTrip roundTrip(&orders.builder);
        roundTrip.edit = [&](MessageTree& tree) {
            const MessageTree::NodeId node = nodeAt(tree, note);
            ASSERT_NE(node, MessageTree::NO_NODE);
            MessageTreeFields fields = tree.fields(node);
            fields.value = e.own.isNothing() ? nullptr : &e.own;
            tree.setFields(node, fields);
            MessageTreeFields nil;
            nil.category = 0;
            nil.name = &nilName;
            nil.namespaceURI = &xsi;
            nil.value = &e.nil;
            if (e.list) nil.itemTypeIndex = tree.fields(nodeAt(tree, "order/urn:example:orders^codes")).itemTypeIndex;
            tree.setFields(tree.addNode(node), nil);
            if (e.text) {
                static PWFData text;
                text = PWFData(W(e.text));
                MessageTreeFields child;
                child.category = 0;
                child.value = &text;
                tree.setFields(tree.addNode(node), child);
            }
        };
        std::string written;
        const std::string refusal = failure([&] { written = roundTrip(readSample("order.xml")); });
        if (refusal != "no exception") {
            EXPECT_EQ("refused: " + refusal, e.result);
            continue;
        }
        std::string readBack;
        roundTrip.edit = [&](MessageTree& tree) {
            readBack = valueTextAt(tree, note);
            for (MessageTree::NodeId id = 0; id < tree.nodeCount(); ++id) {
                const VornWstring p = tree.nodePath(id);
                if (vornToUtf8(p.c_str(), p.length()).rfind(note + "/", 0) == 0) readBack += " and a child";
            }
        };
        const std::string reread = failure([&] { roundTrip(written); });
        EXPECT_EQ(reread == "no exception" ? readBack : reread, e.result) << written;
    }
}

// The writer writes a tree's nodes in the tree's order and reads no repeat
// index (the parse counts no repeats: -1 on a member's node, 0 on the
// others): the sample's tree, with and without a dictionary, is written to
// the same bytes when each node is given a repeat index of its own, in
// reverse order, and reads back with the parse's.
TEST(XMLRoundTrip, RepeatIndexesChangeNothingWritten)
{
    const std::string sample = readSample("order.xml");
    for (const bool withDictionary : {true, false}) {
        SCOPED_TRACE(withDictionary ? "orders" : "no dictionary");
        XMLOrdersDictionary orders;
        RoundTrip roundTrip(withDictionary ? &orders.builder : nullptr);
        std::vector<int32_t> parsed;
        roundTrip.edit = [&parsed](MessageTree& tree) {
            parsed.clear();
            for (MessageTree::NodeId id = 0; id < tree.nodeCount(); ++id) parsed.push_back(tree.fields(id).repeatIndex);
        };
        const std::string plain = withoutDate(roundTrip(sample));
        const std::vector<int32_t> original = parsed;
        // Without a dictionary there are no members.
        EXPECT_EQ(std::find(original.begin(), original.end(), -1) != original.end(), withDictionary);
        roundTrip.edit = [](MessageTree& tree) {
            for (MessageTree::NodeId id = 0; id < tree.nodeCount(); ++id) {
                MessageTreeFields fields = tree.fields(id);
                // Copies: the tree's own texts may move while it changes.
                const VornWstring name = fields.name ? *fields.name : VornWstring();
                const VornWstring uri = fields.namespaceURI ? *fields.namespaceURI : VornWstring();
                const PWFData value = fields.value ? *fields.value : PWFData();
                fields.name = fields.name ? &name : nullptr;
                fields.namespaceURI = fields.namespaceURI ? &uri : nullptr;
                fields.value = fields.value ? &value : nullptr;
                fields.repeatIndex = static_cast<int32_t>(tree.nodeCount() - id);
                tree.setFields(id, fields);
                EXPECT_EQ(tree.fields(id).repeatIndex, fields.repeatIndex);
            }
        };
        const std::string written = roundTrip(sample);
        EXPECT_EQ(withoutDate(written), plain);
        roundTrip.edit = [&parsed](MessageTree& tree) {
            parsed.clear();
            for (MessageTree::NodeId id = 0; id < tree.nodeCount(); ++id) parsed.push_back(tree.fields(id).repeatIndex);
        };
        roundTrip(written);
        EXPECT_EQ(parsed, original);
    }
}

// A named node among the items of a list whose values go into a value
// attribute is no item: it is written as the attribute or element it is,
// and reads back beside the items, after them.
TEST(XMLRoundTrip, NamedNodeAmongValueAttributeItems)
{
    struct Case {
        const wchar_t* name;
        std::string written;
        std::string readBack;
    };
    const std::string order = "<Envelope><Order id=\"7\">";
    const Case cases[] = {
        {L"@extra", order + "<vals v=\"1 3\" extra=\"2\"></vals></Order></Envelope>",
         "\"Order\"\n  \"id\" = string:\"7\"\n  \"vals\"\n    - = integer:1\n    - = integer:3\n"
         "    \"@extra\" = string:\"2\"\n"},
        {L"x", order + "<vals v=\"1 3\"><x>2</x></vals></Order></Envelope>",
         "\"Order\"\n  \"id\" = string:\"7\"\n  \"vals\"\n    - = integer:1\n    - = integer:3\n"
         "    \"x\" = string:\"2\"\n"},
    };
    for (const Case& c : cases) {
        Features f(0, L"isNull");
        for (const wchar_t* setting :
             {L"Suppress XML Declaration", L"Suppress DOCTYPE", L"Suppress Timestamp Comment"})
            f.b.messageSetProperty(setting, 1);
        RoundTrip roundTrip(&f.b);
        roundTrip.edit = [&](MessageTree& tree) {
            const MessageTree::NodeId node = nodeAt(tree, "Order/vals/-[2]");
            ASSERT_NE(node, MessageTree::NO_NODE) << printTree(tree);
            const VornWstring name = W(c.name);
            MessageTreeFields fields = tree.fields(node);
            fields.name = &name;
            tree.setFields(node, fields);
        };
        const std::string written = roundTrip(order + "<vals v=\"1 2 3\"></vals></Order></Envelope>");
        EXPECT_EQ(written, c.written);
        std::string readBack;
        roundTrip.edit = [&](MessageTree& tree) { readBack = printTree(tree, TreeLines::BRIEF); };
        roundTrip(written);
        EXPECT_EQ(readBack, c.readBack);
    }
}

// The parse and the writer ask the model alike whether an element keeps a
// text after its value: an element whose type has no logical type of its
// own but a base with one (simple content) reads its first text as its
// value and keeps a text after a child as a node of its own, which the
// writer writes back where it stands; an element of a simple type drops
// it, and the writer refuses it.
TEST(XMLRoundTrip, TextAfterTheValueByTheElementsType)
{
    DictBuilder b = xmlDictBuilder();
    const int32_t str = b.simpleType(L"string", LT_STRING);
    const int32_t dec = b.simpleType(L"decimal", LT_DECIMAL);
    const int32_t amountType = b.complexType(L"Amount");
    b.type(amountType).baseTypeId = b.typeId(dec);
    const int32_t orderType = b.complexType(L"OrderType");
    for (const auto& m : {std::make_pair(L"amount", amountType), std::make_pair(L"note", str)}) {
        const int32_t tag = b.element(m.first, m.second);
        b.tagProperty(tag, L"XML Name", m.first);
        b.memberProperty(b.member(orderType, tag, 0, 1), L"XML Name", m.first);
    }
    const int32_t order = b.message(L"Order", orderType);
    b.tagProperty(order, L"XML Name", L"Order");
    for (const wchar_t* setting : {L"Suppress XML Declaration", L"Suppress DOCTYPE", L"Suppress Timestamp Comment"})
        b.messageSetProperty(setting, 1);

    RoundTrip roundTrip(&b);
    const std::string amount = "<Order><amount>12.5<x>y</x>tail</amount></Order>";
    std::string readBack;
    roundTrip.edit = [&](MessageTree& tree) { readBack = printTree(tree, TreeLines::BRIEF); };
    EXPECT_EQ(roundTrip(amount), amount);
    EXPECT_EQ(readBack, "\"Order\"\n  \"amount\" = decimal:\"12.5\"\n    \"x\" = string:\"y\"\n    - = string:\"tail\"\n");

    // The text after note's child is dropped: given back by the host, it
    // would not read back.
    roundTrip.edit = [&](MessageTree& tree) {
        readBack = printTree(tree, TreeLines::BRIEF);
        const MessageTree::NodeId note = nodeAt(tree, "Order/note");
        ASSERT_NE(note, MessageTree::NO_NODE);
        const PWFData tail(W(L"tail"));
        MessageTreeFields fields;
        fields.category = 0;
        fields.value = &tail;
        tree.setFields(tree.addNode(note), fields);
    };
    EXPECT_EQ(failure([&] { roundTrip("<Order><note>a<x>y</x>tail</note></Order>"); }),
              "C0001524 | XML Worker cannot write this text where it stands | Text after its element's value | note");
    EXPECT_EQ(readBack, "\"Order\"\n  \"note\" = string:\"a\"\n    \"x\" = string:\"y\"\n");
}
