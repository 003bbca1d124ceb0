// What the XML parse makes of a document's elements, attributes and texts by
// their dictionary definitions: element lookup (members, global elements,
// messages, ID and value attributes, namespaces), type attributes, lists and
// unions, and the conversion of text into typed values. Each document is
// parsed by the plug-in loaded as the host loads it, and the host events are
// compared as whole lists.
#include "bytebuffers.h"
#include "dictionaryinfo.h"
#include "messageinfo.h"
#include "pluginloader.h"
#include "recordcapture.h"
#include "recordinghandler.h"
#include "vornexception.h"
#include "xmldictbuilder.h"
#include "xmlparsedictionaries.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

PluginLoader& plugin()
{
    static PluginLoader* const loader = [] {
        PluginLoader* l = new PluginLoader;
        EXPECT_TRUE(l->load(XML_PLUGIN_PATH)) << l->error();
        return l;
    }();
    return *loader;
}

std::string number(uint32_t n)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", n);
    return text;
}

// "C000151C | insert | ... <- C0001519 | insert ...": the exception with
// its nested records.
std::string thrown(const VornLog::ComplexItem& e)
{
    std::string line = number(e.messageNumber());
    for (const std::string& insert : e.insertTexts()) line += " | " + insert;
    for (int32_t i = 0; i < e.nestedItemCount(); ++i) line += " <- " + thrown(*e.nestedItem(i));
    return line;
}

// One worker with the descriptor of a builder: parses documents and answers
// with the host events of each, a failure as the last line.
class Parse {
public:
    explicit Parse(const DictBuilder& builder, int64_t subTree = 0) : iFactory(plugin().factory())
    {
        iDescriptor = iFactory->createDescriptor();
        builder.loadInto(*iDescriptor);
        iWorker = iFactory->createBitstreamWorker(nullptr);
        iWorker->setWireFormatDescriptor(iDescriptor);
        if (subTree) iInfo.setProperty(convertString(L"subTreeBitStream"), subTree);
    }
    ~Parse()
    {
        iWorker->release(true);
        iDescriptor->release();
    }
    Parse(const Parse&) = delete;
    Parse& operator=(const Parse&) = delete;

    std::vector<std::string> operator()(const std::string& document)
    {
        RecordingHandler sink;
        iWorker->initializeParse(-1, &iInfo, 0);
        iWorker->setFIHandler(&sink);
        ByteInputBuffer input(document);
        std::string failure;
        try {
            iWorker->parseFirst(&input, nullptr, false, 0, -1);
            while (iWorker->hasNext()) iWorker->parseNext();
        } catch (const VornException& e) {
            failure = "throw " + thrown(e);
        }
        std::vector<std::string> events = sink.events();
        if (!failure.empty()) events.push_back(failure);
        return events;
    }

private:
    BitstreamWorkerFactory* iFactory;
    DictionaryInfo* iDescriptor = nullptr;
    BitstreamWorker* iWorker = nullptr;
    MessageInfo iInfo;
};

// Event lines, as the recording sink writes them.
std::string str(int32_t v) { return std::to_string(v); }
std::string startElement(int32_t id, int32_t kind, int32_t type, int32_t tag)
{
    return "startElement(" + str(id) + ", " + str(kind) + ", -, -1, 0, " + str(type) + ", " + str(tag) + ", -1)";
}
std::string endElement(int32_t id) { return "endElement(" + str(id) + ", -)"; }
std::string startNamed(const std::string& name, const std::string& uri = "", int32_t kind = 0, int32_t type = -1)
{
    return "startElement(\"" + name + "\", \"" + uri + "\", " + str(kind) + ", -, -1, " + str(type) + ")";
}
std::string endNamed(const std::string& name, const std::string& uri = "")
{
    return "endElement(\"" + name + "\", \"" + uri + "\", -)";
}
std::string data(const std::string& value, int32_t type = -1, int32_t list = -1)
{
    return "data(" + value + ", -, " + str(type) + ", " + str(list) + ")";
}

}  // namespace

// --- element lookup ---------------------------------------------------------------------------

// Members by XML name, members told apart by their ID attribute, a member
// whose value is in an attribute, a member standing for the members of
// another type, a global element, and an element nobody defines.
TEST(XMLHandlerLookupTest, ElementsAreFoundAsMembersIdAttributesAndGlobalElements)
{
    MembersSet set;
    MessageSet& s = set.s;
    DictBuilder& b = s.b;
    const int32_t a = set.a, itemB = set.itemB, itemC = set.itemC, v = set.v, d = set.d, g = set.g;

    Parse parse(b);
    RecordCapture debugRecords(4);  // the lookups' records are written too
    EXPECT_EQ(parse("<M><a>5</a><item kind=\"c\">x</item><item other=\"1\" kind=\"b\">y</item>"
                    "<item other=\"2\">i</item><d>z</d><v val=\"7\"/><G>q</G><u>w</u></M>"),
              s.around({startElement(b.tagId(a), 1, -1, a), data("integer:5"), endElement(b.tagId(a)),
                        startElement(b.tagId(itemC), 1, -1, itemC), data("string:\"x\""), endElement(b.tagId(itemC)),
                        startElement(b.tagId(itemB), 1, -1, itemB), startNamed("@other"), data("string:\"1\""),
                        endNamed("@other"), data("string:\"y\""), endElement(b.tagId(itemB)),
                        // Only the element's own attributes count: no ID
                        // attribute, so no member.
                        startNamed("item"), startNamed("@other"), data("string:\"2\""), endNamed("@other"),
                        data("string:\"i\""), endNamed("item"),
                        startElement(b.tagId(d), 1, -1, d), data("string:\"z\""), endElement(b.tagId(d)),
                        startElement(b.tagId(v), 1, -1, v), data("integer:7"), endElement(b.tagId(v)),
                        startElement(b.tagId(g), 1, -1, g), data("string:\"q\""), endElement(b.tagId(g)),
                        startNamed("u"), data("string:\"w\""), endNamed("u")}));
}

// With namespaces on, a member matches only in its element's namespace (or
// in none when the element has none); the ID attribute's namespace counts
// too. The lower of two members with the same name and namespace wins.
TEST(XMLHandlerLookupTest, NamespacesDecideBetweenMembersOfOneName)
{
    MessageSet s;
    DictBuilder& b = s.b;
    b.namespaceFlag(1);
    const int32_t ns = b.addNamespace(L"urn:a");
    const int32_t inA = b.namespacedElement(ns, L"n", s.str);
    b.tagProperty(inA, L"XML Name", L"n");
    const int32_t plain = s.element(L"P", s.str);
    const int32_t second = s.element(L"S", s.str);
    // Not found as a global element by the member's name.
    const int32_t byId = b.namespacedElement(ns, L"k", s.str);
    b.tagProperty(byId, L"XML Name", L"K");
    s.member(s.body, inA, L"n");
    s.member(s.body, plain, L"n");
    s.member(s.body, second, L"n");
    const int32_t mk = s.member(s.body, byId, L"k");
    b.memberProperty(mk, L"Render", 2).memberProperty(mk, L"ID Attribute Name", L"id");
    b.memberProperty(mk, L"ID Attribute Namespace", ns).memberProperty(mk, L"ID Attribute Value", L"1");
    s.finish();

    Parse parse(b);
    EXPECT_EQ(parse("<M xmlns:a=\"urn:a\"><a:n>1</a:n><n>2</n><a:k id=\"1\">3</a:k><a:k a:id=\"1\">4</a:k></M>"),
              s.around({startElement(b.tagId(inA), 1, -1, inA), data("string:\"1\""), endElement(b.tagId(inA)),
                        startElement(b.tagId(plain), 1, -1, plain), data("string:\"2\""),
                        endElement(b.tagId(plain)),
                        // The ID attribute is in no namespace: not the member.
                        startNamed("k", "urn:a"), startNamed("@id"), data("string:\"1\""), endNamed("@id"),
                        data("string:\"3\""), endNamed("k", "urn:a"),
                        startElement(b.tagId(byId), 1, -1, byId), data("string:\"4\""),
                        endElement(b.tagId(byId))}));
}

// A message is matched by its XML name, or by its ID attribute when it has
// one; a root element that no message matches is an embedded message the
// host is told about by name.
TEST(XMLHandlerLookupTest, MessagesAreMatchedByNameAndIdAttribute)
{
    MessageSet s;
    DictBuilder& b = s.b;
    s.finish();
    const int32_t other = b.message(L"Other", s.body);
    b.tagProperty(other, L"XML Name", L"M").tagProperty(other, L"Render", 2);
    b.tagProperty(other, L"ID Attribute Name", L"v").tagProperty(other, L"ID Attribute Value", L"2");
    Parse parse(b);

    EXPECT_EQ(parse("<M/>"), s.around({}));
    // The first message row with that name is plain: the ID attribute does
    // not change that.
    EXPECT_EQ(parse("<M v=\"2\"/>"), s.around({startNamed("@v"), data("string:\"2\""), endNamed("@v")}));
    EXPECT_EQ(parse("<X/>"),
              std::vector<std::string>({"startMessage(wi1)", "startEmbeddedMessage()",
                                        "endEmbeddedMessage(false, true)",
                                        "startEmbeddedMessage()", "startMessageContent(\"X\", \"\", 5, -, -1)",
                                        "endMessageContent(\"X\", \"\", -)", "endMessage(-)"}));
}

// A message identified by its ID attribute.
TEST(XMLHandlerLookupTest, MessageIdentifiedByItsIdAttribute)
{
    MessageSet s;
    DictBuilder& b = s.b;
    s.finish();
    b.tagProperty(s.msg, L"Render", 2).tagProperty(s.msg, L"ID Attribute Name", L"v");
    b.tagProperty(s.msg, L"ID Attribute Value", L"2");
    Parse parse(b);
    EXPECT_EQ(parse("<M w=\"0\" v=\"2\"/>"), s.around({startNamed("@w"), data("string:\"0\""), endNamed("@w")}));
    EXPECT_EQ(parse("<M v=\"3\"/>"),
              std::vector<std::string>({"startMessage(wi1)", "startEmbeddedMessage()",
                                        "endEmbeddedMessage(false, true)",
                                        "startEmbeddedMessage()", "startMessageContent(\"M\", \"\", 5, -, -1)",
                                        "startElement(\"@v\", \"\", 0, -, -1, -1)", "data(string:\"3\", -, -1, -1)",
                                        "endElement(\"@v\", \"\", -)", "endMessageContent(\"M\", \"\", -)",
                                        "endMessage(-)"}));
}

// Attribute members: of the type, of a member without an element (looked
// up in its type), and a global attribute; namespaces and schema locations
// are set aside.
TEST(XMLHandlerLookupTest, AttributesAreFoundAsMembersAndGlobalAttributes)
{
    MessageSet s;
    DictBuilder& b = s.b;
    b.namespaceFlag(1);
    const int32_t group = b.complexType(L"Group");
    const int32_t at = s.element(L"AT", s.integer);
    const int32_t inGroup = s.element(L"GR", s.str);
    const int32_t global = s.element(L"GL", s.str);
    b.attribute(global);
    const int32_t ma = s.member(s.body, at, L"at");
    b.memberProperty(ma, L"Render", 1);
    b.localMember(s.body, L"", group, TagClass::ComplexElement);
    const int32_t mg = s.member(group, inGroup, L"gr");
    b.memberProperty(mg, L"Render", 1);
    b.version(600);
    s.finish();
    Parse parse(b);
    EXPECT_EQ(parse("<M xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\"u l\" "
                    "at=\"5\" gr=\"g\" GL=\"h\" schemaLocation=\"x\"/>"),
              s.around({startElement(b.tagId(at), 1, -1, at), data("integer:5"), endElement(b.tagId(at)),
                        startElement(b.tagId(inGroup), 1, -1, inGroup), data("string:\"g\""),
                        endElement(b.tagId(inGroup)), startElement(b.tagId(global), 1, -1, global),
                        data("string:\"h\""), endElement(b.tagId(global)), startNamed("@schemaLocation"),
                        data("string:\"x\""), endNamed("@schemaLocation")}));
}

// A worker keeps, for the rest of a document, the definition it found for
// an element or attribute name in a type and namespace, except where the
// answer depended on more (an ID attribute), and keeps nothing while debug
// records are written. Without records the answers must be those of the
// full search made with them: for ID attributes that change from element
// to element, a prefix bound to another namespace in a sibling, and one
// attribute name in two namespaces.
TEST(XMLHandlerLookupTest, KeptLookupsGiveTheAnswersOfAFullSearch)
{
    MembersSet members;
    MessageSet named;
    DictBuilder& b = named.b;
    b.namespaceFlag(1);
    const int32_t ns = b.addNamespace(L"urn:a");
    const int32_t inA = b.namespacedElement(ns, L"n", named.str);
    b.tagProperty(inA, L"XML Name", L"n");
    const int32_t plain = named.element(L"P", named.str);
    const int32_t at = named.element(L"AT", named.integer);
    named.member(named.body, inA, L"n");
    named.member(named.body, plain, L"n");
    b.memberProperty(named.member(named.body, at, L"at"), L"Render", 1);
    named.finish();

    struct Case {
        const DictBuilder& builder;
        const char* document;
    };
    const Case cases[] = {
        {members.s.b, "<M><item kind=\"c\">x</item><item kind=\"b\">y</item><item>i</item><item kind=\"c\">z</item>"
                      "<item kind=\"b\">w</item></M>"},
        {b, "<M><p:n xmlns:p=\"urn:a\">1</p:n><p:n xmlns:p=\"urn:b\">2</p:n><p:n xmlns:p=\"urn:a\">3</p:n>"
            "<n>4</n><p:n xmlns:p=\"urn:b\">5</p:n></M>"},
        {b, "<M xmlns:p=\"urn:a\"><n at=\"1\"/><n p:at=\"2\"/><n at=\"3\"/></M>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        Parse parse(c.builder);
        const std::vector<std::string> kept = parse(c.document);
        std::vector<std::string> searched;
        {
            RecordCapture debugRecords(4);
            searched = parse(c.document);
        }
        EXPECT_EQ(kept, searched);
        // And a second document through the same worker.
        EXPECT_EQ(parse(c.document), searched);
    }
    Parse parse(b);
    EXPECT_EQ(parse(cases[1].document),
              named.around({startElement(b.tagId(inA), 1, -1, inA), data("string:\"1\""), endElement(b.tagId(inA)),
                            startNamed("n", "urn:b"), data("string:\"2\""), endNamed("n", "urn:b"),
                            startElement(b.tagId(inA), 1, -1, inA), data("string:\"3\""), endElement(b.tagId(inA)),
                            startElement(b.tagId(plain), 1, -1, plain), data("string:\"4\""),
                            endElement(b.tagId(plain)), startNamed("n", "urn:b"), data("string:\"5\""),
                            endNamed("n", "urn:b")}));
}

// Members of one name are tried in row order, whether a member is named so
// itself or stands for the members of another type: the body's group comes
// before its own x and a, the other type's own x and a before its group.
TEST(XMLHandlerLookupTest, MembersOfOneNameAreTriedInRowOrderThroughGroups)
{
    MessageSet s;
    DictBuilder& b = s.b;
    const int32_t group = b.complexType(L"Group");
    const int32_t other = b.complexType(L"Other");
    const int32_t xInt = s.element(L"XI", s.integer), xStr = s.element(L"XS", s.str);
    const int32_t aInt = s.element(L"AI", s.integer), aStr = s.element(L"AS", s.str);
    const int32_t y = s.element(L"Y", other);
    const auto attribute = [&](int32_t type, int32_t tag) {
        b.memberProperty(s.member(type, tag, L"a"), L"Render", 1);
    };
    b.localMember(s.body, L"", group, TagClass::ComplexElement);
    s.member(s.body, xStr, L"x");
    attribute(s.body, aStr);
    s.member(s.body, y, L"y");
    s.member(group, xInt, L"x");
    attribute(group, aInt);
    s.member(other, xStr, L"x");
    attribute(other, aStr);
    b.localMember(other, L"", group, TagClass::ComplexElement);
    s.finish();
    Parse parse(b);
    EXPECT_EQ(parse("<M a=\"1\"><x>5</x><y a=\"2\"><x>6</x></y></M>"),
              s.around({startElement(b.tagId(aInt), 1, -1, aInt), data("integer:1"), endElement(b.tagId(aInt)),
                        startElement(b.tagId(xInt), 1, -1, xInt), data("integer:5"), endElement(b.tagId(xInt)),
                        startElement(b.tagId(y), 3, -1, y), startElement(b.tagId(aStr), 1, -1, aStr),
                        data("string:\"2\""), endElement(b.tagId(aStr)), startElement(b.tagId(xStr), 1, -1, xStr),
                        data("string:\"6\""), endElement(b.tagId(xStr)), endElement(b.tagId(y))}));
}

// Text between the children of a complex element goes to its anonymous
// simple members in order: each text to the next one after the last.
TEST(XMLHandlerLookupTest, TextOfAComplexElementGoesToItsAnonymousMembers)
{
    MessageSet s;
    DictBuilder& b = s.b;
    const int32_t x = s.element(L"X", s.str);
    b.localMember(s.body, L"", s.str, TagClass::SimpleElement);
    s.member(s.body, x, L"x");
    b.localMember(s.body, L"", s.integer, TagClass::SimpleElement);
    s.finish();
    Parse parse(b);
    EXPECT_EQ(parse("<M>t<x>u</x>5<x/>6</M>"),
              s.around({data("string:\"t\""), startElement(b.tagId(x), 1, -1, x), data("string:\"u\""),
                        endElement(b.tagId(x)), data("integer:5"), startElement(b.tagId(x), 1, -1, x),
                        data("string:\"\""), endElement(b.tagId(x)), data("string:\"6\"")}));
}

// Types that contain themselves end every search that follows members into
// other types: element names, attribute names, and texts of a complex
// element.
TEST(XMLHandlerLookupTest, TypesContainingThemselvesAreSearchedOnce)
{
    MessageSet s;
    DictBuilder& b = s.b;
    const int32_t x = s.element(L"X", s.str);
    // The group holds itself, then the element; the body holds the group.
    const int32_t loop = b.complexType(L"Loop");
    b.localMember(loop, L"", loop, TagClass::ComplexElement);
    s.member(loop, x, L"x");
    b.localMember(s.body, L"", loop, TagClass::ComplexElement);
    s.finish();
    Parse parse(b);
    EXPECT_EQ(parse("<M a=\"1\">t<y>w</y><x>v</x></M>"),
              s.around({startNamed("@a"), data("string:\"1\""), endNamed("@a"), data("string:\"t\""),
                        startNamed("y"), data("string:\"w\""), endNamed("y"), startElement(b.tagId(x), 1, -1, x),
                        data("string:\"v\""), endElement(b.tagId(x))}));
}

// A row index that points outside its table stops the parse with the
// checked access's error instead of a read.
TEST(XMLHandlerLookupTest, RowIndexOutsideItsTableIsAnError)
{
    MessageSet s;
    DictBuilder& b = s.b;
    const int32_t text = b.localMember(s.body, L"", s.str, TagClass::SimpleElement);
    s.finish();
    b.memberRow(text).typePropertiesIndex = 40;
    Parse parse(b);
    EXPECT_EQ(parse("<M>t</M>"),
              std::vector<std::string>({"startMessage(wi1)", "startEmbeddedMessage()",
                                        "startMessageContent(101, 6, -, 0, -1, 0, -1)",
                                        "throw C000157E | RUR Internal Error | CheckedVector::error - vector index "
                                        "out of range. | 40 | 3"}));
}

// --- lists and unions -------------------------------------------------------------------------

namespace {

// The message set of lists and unions (xmlparsedictionaries.h) with the
// events of one element.
struct ListsAndUnions : ListsAndUnionsSet {
    // The events of <M><name>text</name></M>: the message, the element,
    // content, the ends (or the failure after content).
    std::vector<std::string> events(const std::string& name, std::vector<std::string> content) const
    {
        const int32_t tag = tags.at(name);
        const int32_t kind = kinds.at(name);
        std::vector<std::string> all = {"startMessage(wi1)", "startEmbeddedMessage()",
                                        "startMessageContent(" + str(b.tagId(msg)) + ", 6, -, 0, -1, " + str(msg) +
                                            ", -1)",
                                        startElement(b.tagId(tag), kind, -1, tag)};
        all.insert(all.end(), content.begin(), content.end());
        if (!content.empty() && content.back().rfind("throw", 0) == 0) return all;
        all.push_back(endElement(b.tagId(tag)));
        all.push_back("endMessageContent(" + str(b.tagId(msg)) + ", -)");
        all.push_back("endMessage(-)");
        return all;
    }

};

}  // namespace

// Each list item is one data event of the item type; each union text goes
// to the first member type (in row order, nested unions in place) that
// converts it; a list member of a union is tried item by item.
TEST(XMLHandlerTypesTest, ListAndUnionValuesGoToTheirMemberTypes)
{
    ListsAndUnions t;
    const std::string unresolved = "throw C0001522 | Error resolving union member type | ";
    struct Case {
        std::string element, text;
        std::vector<std::string> content;
    };
    const Case cases[] = {
        {"intList",
         "1  2 3 ",
         {data("integer:1", t.integer), data("integer:2", t.integer), data("integer:3", t.integer)}},
        {"intList", "", {}},
        {"globalList", "4 5", {data("integer:4", t.integer), data("integer:5", t.integer)}},
        {"intOrString", "12", {data("integer:12", t.integer)}},
        {"intOrString", "ab", {data("string:\"ab\"", t.string)}},
        {"nestedFirst", "true", {data("boolean:true", t.boolean)}},
        {"nestedFirst", "7", {data("integer:7", t.integer)}},
        {"nestedFirst", "x", {data("string:\"x\"", t.string)}},
        {"withList", "1 2", {data("integer:1", t.integer, t.intList), data("integer:2", t.integer, t.intList)}},
        {"withList", "1 b", {data("string:\"1 b\"", t.string)}},
        {"intOrBool", "ab", {unresolved + "intOrBool | intOrBool"}},
        {"unions", "1 x", {data("integer:1", t.integer), data("string:\"x\"", t.string)}},
        {"viaList",
         "1 x",
         {data("string:\"1\"", t.string, t.listOfUnions), data("string:\"x\"", t.string, t.listOfUnions)}},
        {"viaList", "false", {data("boolean:false", t.boolean)}},
        {"derived", "12", {data("integer:12", t.integer)}},
        {"derived", "x", {data("string:\"x\"", t.string)}},
        {"selfish", "5", {data("integer:5", t.integer)}},
        {"selfish", "ab", {unresolved + "selfish | selfish"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element + " " + c.text);
        Parse parse(t.b);  // a failed worker parses no more
        EXPECT_EQ(parse("<M><" + c.element + ">" + c.text + "</" + c.element + "></M>"),
                  t.events(c.element, c.content));
    }
}

// A list item inside a union inside a list may not be a list: the member is
// passed over after the error's record.
TEST(XMLHandlerTypesTest, ListOfListsIsPassedOverWithItsRecord)
{
    ListsAndUnions t;
    Parse parse(t.b);
    RecordCapture capture(3);
    EXPECT_EQ(parse("<M><viaList>x</viaList></M>"),
              t.events("viaList", {data("string:\"x\"", t.string, t.listOfUnions)}));
    std::vector<std::string> throwing;
    for (const std::string& line : capture.lines())
        if (line.find("CP_XML_LIST_OF_LIST_NOT_ALLOWED") != std::string::npos) throwing.push_back(line);
    const std::string record =
        "trace XMLHandler::resolveUnionType | Throwing exception | rur/pwf/xml/xmlhandler | LINE | "
        "CP_XML_LIST_OF_LIST_NOT_ALLOWED | Error resolving union member type, List type with itemType of List not "
        "allowed | viaList | listOfUnions | intList";
    ASSERT_EQ(throwing.size(), 2u);  // the check of the list member, then its events
    for (std::string line : throwing) {
        const size_t at = line.find("xmlhandler | ") + 13;
        line.replace(at, line.find(" |", at) - at, "LINE");
        EXPECT_EQ(line, record);
    }
}

// --- text conversion --------------------------------------------------------------------------

namespace {

// A message M with one member element v of a type of the given logical
// type; configure may add settings. The events of <M><v>text</v></M>.
struct OneValue {
    explicit OneValue(int32_t logicalType)
    {
        type = logicalType == LT_STRING ? s.str : s.b.simpleType(L"t", static_cast<ELogicalType>(logicalType));
        v = s.element(L"V", type, TagClass::SimpleElement);
        member = s.member(s.body, v, L"v");
        s.finish();
    }
    std::vector<std::string> operator()(const std::string& text)
    {
        Parse parse(s.b);
        return parse("<M><v>" + text + "</v></M>");
    }
    // The events with the value's content (a data line, or a failure that
    // ends the parse).
    std::vector<std::string> expected(const std::string& content) const
    {
        if (content.rfind("throw", 0) == 0)
            return {"startMessage(wi1)", "startEmbeddedMessage()",
                    "startMessageContent(" + str(s.b.tagId(s.msg)) + ", 6, -, 0, -1, " + str(s.msg) + ", -1)",
                    startElement(s.b.tagId(v), 1, -1, v), content};
        return s.around({startElement(s.b.tagId(v), 1, -1, v), content, endElement(s.b.tagId(v))});
    }

    MessageSet s;
    int32_t type, v, member;
};

const char* const kConversionError = "throw C000151C | Error converting characters into a data value | M | v | ";

}  // namespace

// Every logical type from text; a text the type cannot read is 0xC000151C
// naming the message, the element and the type, the cause nested.
TEST(XMLHandlerConvertTest, TextBecomesAValueOfTheLogicalType)
{
    struct Case {
        int32_t logicalType;
        int32_t encoding;  // "Encoding" of the member, -1: none
        std::string text, content;
    };
    const std::string error = kConversionError;
    const Case cases[] = {
        {LT_STRING, -1, "a &amp; b", data("string:\"a & b\"")},
        {LT_INTEGER, -1, "-42", data("integer:-42")},
        {LT_INTEGER, -1, "+7", data("integer:7")},
        {LT_INTEGER, -1, "4x", error + "Integer <- C0001700 | Not a number | 4x"},
        {LT_INTEGER, -1, "0", data("integer:0")},
        {LT_INTEGER, -1, "-0", data("integer:0")},
        {LT_INTEGER, -1, "-007", data("integer:-7")},
        {LT_INTEGER, -1, "-999999999999999999", data("integer:-999999999999999999")},
        {LT_INTEGER, -1, "9223372036854775807", data("integer:9223372036854775807")},
        {LT_INTEGER, -1, "-9223372036854775808", data("integer:-9223372036854775808")},
        {LT_INTEGER, -1, "9223372036854775808",
         error + "Integer <- C0001701 | Integer out of range | 9223372036854775808"},
        {LT_INTEGER, -1, "-", error + "Integer <- C0001700 | Not a number | -"},
        {LT_INTEGER, -1, "--1", error + "Integer <- C0001700 | Not a number | --1"},
        {LT_INTEGER, -1, " 1", error + "Integer <- C0001700 | Not a number |  1"},
        {LT_INTEGER, -1, "1.0", error + "Integer <- C0001700 | Not a number | 1.0"},
        {LT_FLOAT, -1, "1.5E1", data("float:15")},
        {LT_BINARY, -1, "0a1B", data("binary:0A1B")},
        {LT_BINARY, 2, "AAE=", data("binary:0001")},
        {LT_BINARY, 2, "0a1B", data("binary:D1AD41")},
        {LT_BOOLEAN, -1, "TRUE", data("boolean:true")},
        {LT_INTERVAL, -1, "P1DT2S", data("interval:0m 1d 2s 0ns")},
        {LT_DATETIME, -1, "2026-12-14T10:30:00Z", data("datetime:2026-12-14T10:30:00.000000000Z")},
        {LT_DECIMAL, -1, "-12.50", data("decimal:\"-12.50\"")},
        {LT_DECIMAL, -1, "0.05", data("decimal:\"0.05\"")},
        {LT_DECIMAL, -1, "120", data("decimal:\"120\"")},
        {LT_DECIMAL, -1, "-0.00", data("decimal:\"0.00\"")},
        {LT_DECIMAL, -1, "-0.01", data("decimal:\"-0.01\"")},
        {LT_DECIMAL, -1, "00", data("decimal:\"0\"")},
        {LT_DECIMAL, -1, "007.5", data("decimal:\"7.5\"")},
        {LT_DECIMAL, -1, ".5", data("decimal:\"0.5\"")},
        {LT_DECIMAL, -1, "+1.5", data("decimal:\"1.5\"")},
        {LT_DECIMAL, -1, "123456789.123456789", data("decimal:\"123456789.123456789\"")},
        {LT_DECIMAL, -1, "1234567890.123456789", data("decimal:\"1234567890.123456789\"")},
        {LT_DECIMAL, -1, "1.", data("decimal:\"1\"")},
        {LT_DECIMAL, -1, "1.2.3", error + "Decimal <- C0001700 | Not a number | 1.2.3"},
        {3, -1, "x", error + "ERROR: undefined <- C0001519 | XML Internal Error | Invalid logical type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.logicalType) + " " + c.text);
        OneValue value(c.logicalType);
        if (c.encoding >= 0) value.s.b.memberProperty(value.member, L"Encoding", c.encoding);
        EXPECT_EQ(value(c.text), value.expected(c.content));
    }
}

// Null mode 1: an empty text is null; null mode 2: the null text is null,
// compared whole (also as one item of a list).
TEST(XMLHandlerConvertTest, NullTextsOfNullableElements)
{
    struct Case {
        int32_t mode;
        std::string text, content;
    };
    const std::string error = kConversionError;
    const Case cases[] = {
        {1, "", data("null(4)")},
        {1, "3", data("integer:3")},
        {2, "NIL", data("null(4)")},
        {2, "NI", error + "Integer <- C0001700 | Not a number | NI"},
        {2, "NILL", error + "Integer <- C0001700 | Not a number | NILL"},
        {2, "", error + "Integer <- C0001700 | Not a number | "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.text);
        OneValue value(LT_INTEGER);
        value.s.b.nillable(value.v);
        value.s.b.messageSetProperty(L"Encoding Null Num", c.mode);
        value.s.b.messageSetProperty(L"Encoding Null Num Val", L"NIL");
        EXPECT_EQ(value(c.text), value.expected(c.content));
    }

    MessageSet s;
    const int32_t list = s.b.listType(L"ints", s.integer);
    const int32_t v = s.element(L"V", list, TagClass::SimpleElement);
    s.member(s.body, v, L"v");
    s.b.nillable(v);
    s.b.messageSetProperty(L"Encoding Null Num", 2).messageSetProperty(L"Encoding Null Num Val", L"NIL");
    s.finish();
    Parse parse(s.b);
    EXPECT_EQ(parse("<M><v>NIL 2 NIL</v></M>"),
              s.around({startElement(s.b.tagId(v), 1, -1, v), data("null(4)", s.integer),
                        data("integer:2", s.integer), data("null(4)", s.integer), endElement(s.b.tagId(v))}));
}

// Boolean texts: the message set's own first (exactly), then true and false
// in any case, 1 and 0, then any integer (non-zero is true).
TEST(XMLHandlerConvertTest, BooleanTexts)
{
    struct Case {
        const wchar_t* trueText;
        const wchar_t* falseText;
        std::string text, content;
    };
    const std::string error = kConversionError;
    const Case cases[] = {
        {L"Y", L"N", "Y", data("boolean:true")},
        {L"Y", L"N", "N", data("boolean:false")},
        {L"Y", L"N", "TRUE", data("boolean:true")},
        {L"Y", L"N", "fAlSe", data("boolean:false")},
        {L"Y", L"N", "1", data("boolean:true")},
        {L"Y", L"N", "0", data("boolean:false")},
        {L"Y", L"N", "00", data("boolean:false")},
        {L"Y", L"N", "-1", data("boolean:true")},
        {L"Y", L"N", "y", error + "Boolean <- C0001700 | Not a number | y"},
        {L"Y", L"N", "YY", error + "Boolean <- C0001700 | Not a number | YY"},
        {L"0", L"1", "0", data("boolean:true")},
        {L"0", L"1", "1", data("boolean:false")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        OneValue value(LT_BOOLEAN);
        value.s.b.messageSetProperty(L"Boolean True Value", c.trueText);
        value.s.b.messageSetProperty(L"Boolean False Value", c.falseText);
        EXPECT_EQ(value(c.text), value.expected(c.content));
    }
}

// --- type attributes and nil ------------------------------------------------------------------

namespace {

std::vector<std::string> typeAttribute(const std::string& value)
{
    return {startNamed("type", kXsi), data("string:\"" + value + "\""), endNamed("type", kXsi)};
}

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const std::vector<std::string>& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

}  // namespace

// A type attribute gives a self-defined element its dictionary type (its
// members are then found), none when it names no type; the attribute itself
// is sent with its name resolved to namespace and local name (an unprefixed
// name has no namespace).
TEST(XMLHandlerTypesTest, TypeAttributesNameDictionaryTypes)
{
    TypedSet t;
    const DictBuilder& b = t.s.b;
    Parse parse(t.s.b);
    EXPECT_EQ(parse(t.document("<x xsi:type=\"t:Special\"><p>5</p></x><y xsi:type=\"t:Nope\">w</y>"
                               "<z xsi:type=\"Plain\">q</z>")),
              t.s.around(joined({{startNamed("x", "", 10, t.special)},
                                 typeAttribute("urn:t:Special"),
                                 {startElement(b.tagId(t.p), 1, -1, t.p), data("integer:5"), endElement(b.tagId(t.p)),
                                  endNamed("x"), startNamed("y", "", 0, -1)},
                                 typeAttribute("urn:t:Nope"),
                                 {data("string:\"w\""), endNamed("y"), startNamed("z", "", 9, t.plain)},
                                 typeAttribute("Plain"),
                                 {data("string:\"q\""), endNamed("z")}})));
}

// xsi:nil="true" on a nullable element whose null mode is 5 is its null
// value; "false" leaves the text as the value.
TEST(XMLHandlerTypesTest, NilAttributeMakesTheValueNull)
{
    TypedSet t;
    const DictBuilder& b = t.s.b;
    Parse parse(t.s.b);
    EXPECT_EQ(parse(t.document("<v xsi:nil=\"true\"/><v xsi:nil=\"false\">3</v>")),
              t.s.around({startElement(b.tagId(t.v), 1, -1, t.v), data("null(4)"), endElement(b.tagId(t.v)),
                          startElement(b.tagId(t.v), 1, -1, t.v), data("integer:3"), endElement(b.tagId(t.v))}));
}

// With KORV_IGNORE_XSI_TYPE defined when the library is loaded, a type
// attribute is an attribute like any other.
TEST(XMLHandlerTypesTest, TypeAttributesIgnoredWhenTheEnvironmentSaysSo)
{
    // A second copy of the library, loaded with the variable defined: the
    // setting is read once, when a library is loaded.
    char path[] = "/tmp/xmlworker-ignore-xsi-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        std::ifstream in(XML_PLUGIN_PATH, std::ios::binary);
        std::ofstream out(path, std::ios::binary);
        out << in.rdbuf();
    }
    setenv("KORV_IGNORE_XSI_TYPE", "", 1);
    PluginLoader copy;
    const bool loaded = copy.load(path);
    unsetenv("KORV_IGNORE_XSI_TYPE");
    std::remove(path);
    ASSERT_TRUE(loaded) << copy.error();

    TypedSet t;
    DictionaryInfo* descriptor = copy.factory()->createDescriptor();
    t.s.b.loadInto(*descriptor);
    BitstreamWorker* worker = copy.factory()->createBitstreamWorker(nullptr);
    worker->setWireFormatDescriptor(descriptor);
    MessageInfo info;
    RecordingHandler sink;
    worker->initializeParse(-1, &info, 0);
    worker->setFIHandler(&sink);
    ByteInputBuffer input(t.document("<x xsi:type=\"t:Special\">w</x>"));
    worker->parseFirst(&input, nullptr, false, 0, -1);
    while (worker->hasNext()) worker->parseNext();
    worker->release(true);
    descriptor->release();
    EXPECT_EQ(sink.events(),
              t.s.around({startNamed("x"), startNamed("@type", kXsi), data("string:\"t:Special\""),
                          endNamed("@type", kXsi), data("string:\"w\""), endNamed("x")}));
}

// The union's records at debug level: each member type that fails, and the
// one that took the text.
TEST(XMLHandlerTypesTest, UnionRecordsNameTheTypesTried)
{
    ListsAndUnions t;
    Parse parse(t.b);
    RecordCapture capture(4);
    EXPECT_EQ(parse("<M><nestedFirst>x</nestedFirst></M>"),
              t.events("nestedFirst", {data("string:\"x\"", t.string)}));
    std::vector<std::string> union_;
    for (const std::string& line : capture.lines())
        if (line.rfind("debug-trace XMLHandler::resolveUnionType | ", 0) == 0) union_.push_back(line);
    EXPECT_EQ(union_, std::vector<std::string>({
                          "debug-trace XMLHandler::resolveUnionType | Unable to cast value to  | Integer",
                          "debug-trace XMLHandler::resolveUnionType | Unable to cast value to  | Boolean",
                          "debug-trace XMLHandler::resolveUnionType | Union cast to logical type:  | String",
                      }));
}

// Outside sub-tree mode a root element that no message matches is not
// looked up further; in sub-tree mode the member and element phases follow.
TEST(XMLHandlerLookupTest, SubTreeRootGoesOnToTheElementPhase)
{
    MessageSet s;
    const int32_t g = s.element(L"G", s.integer);
    s.finish();
    Parse subTree(s.b, 1);
    EXPECT_EQ(subTree("<G>4</G>"),
              std::vector<std::string>({"startMessage(wi1)", "startEmbeddedMessage()",
                                        "endEmbeddedMessage(false, true)",
                                        "startMessageContent(" + str(s.b.tagId(g)) + ", 1, -, 0, -1, " + str(g) +
                                            ", -1)",
                                        "data(integer:4, -, -1, -1)", "endMessageContent(" + str(s.b.tagId(g)) + ", -)",
                                        "endMessage(-)"}));
    Parse whole(s.b);
    EXPECT_EQ(whole("<G>4</G>"),
              std::vector<std::string>({"startMessage(wi1)", "startEmbeddedMessage()",
                                        "endEmbeddedMessage(false, true)", "startEmbeddedMessage()",
                                        "startMessageContent(\"G\", \"\", 5, -, -1)", "data(string:\"4\", -, -1, -1)",
                                        "endMessageContent(\"G\", \"\", -)", "endMessage(-)"}));
}

// In a type whose content is an embedded message, a member without an
// element names no message: it is passed over, not read as element row -1.
TEST(XMLHandlerLookupTest, MessageMembersWithoutAnElementArePassedOver)
{
    MessageSet s;
    DictBuilder& b = s.b;
    const int32_t envelope = b.messageType(L"Envelope");
    const int32_t e = s.element(L"E", envelope, TagClass::ComplexElement);
    s.member(s.body, e, L"e");
    b.localMember(envelope, L"", s.str, TagClass::SimpleElement);
    const int32_t inner = b.message(L"Inner", s.body);
    b.tagProperty(inner, L"XML Name", L"Inner");
    const int32_t held = b.member(envelope, inner);
    s.finish();
    Parse parse(b);
    EXPECT_EQ(parse("<M><e><Inner/></e></M>"),
              s.around({startElement(b.tagId(e), 3, -1, e),
                        "startMessageContent(" + str(b.tagId(inner)) + ", 6, -, " + str(held) + ", -1, " +
                            str(inner) + ", " + str(b.memberIndex(held)) + ")",
                        "endMessageContent(" + str(b.tagId(inner)) + ", -)", endElement(b.tagId(e))}));
}

// From dictionary version 600 on, the element phase leaves out global
// attributes; before it, any global definition of the name is taken.
TEST(XMLHandlerLookupTest, GlobalAttributesAreElementsOnlyBeforeVersion600)
{
    for (int32_t version : {599, 600}) {
        SCOPED_TRACE(version);
        MessageSet s;
        const int32_t ga = s.element(L"GA", s.str);
        s.b.attribute(ga);
        s.b.version(version);
        s.finish();
        Parse parse(s.b);
        const std::vector<std::string> asElement = {startElement(s.b.tagId(ga), 1, -1, ga), data("string:\"v\""),
                                                    endElement(s.b.tagId(ga))};
        const std::vector<std::string> selfDefined = {startNamed("GA"), data("string:\"v\""), endNamed("GA")};
        EXPECT_EQ(parse("<M><GA>v</GA></M>"), s.around(version < 600 ? asElement : selfDefined));
    }
}

// A union restricted from another union is itself a union by its variety,
// yet its member types are the base's: it resolves like the base.
TEST(XMLHandlerTypesTest, UnionRestrictedFromAUnionTakesTheBaseMembers)
{
    struct Restricted : ListsAndUnions {
        Restricted()
        {
            restricted = b.derivedType(L"restricted", intOrString);
            b.type(restricted).variety = 6;
            const int32_t tag = b.element(L"restricted", restricted, TagClass::SimpleElement);
            b.tagProperty(tag, L"XML Name", L"restricted");
            b.memberProperty(b.member(body, tag), L"XML Name", L"restricted");
            tags["restricted"] = tag;
            kinds["restricted"] = 1;
        }
        int32_t restricted;
    } t;
    EXPECT_EQ(Parse(t.b)("<M><restricted>12</restricted></M>"),
              t.events("restricted", {data("integer:12", t.integer)}));
    EXPECT_EQ(Parse(t.b)("<M><restricted>ab</restricted></M>"),
              t.events("restricted", {data("string:\"ab\"", t.string)}));
}
