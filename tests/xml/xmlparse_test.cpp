// The XML parse through the plug-in loaded as the host loads it: documents
// read against a builder-made dictionary (with and without namespaces) or
// none, each compared as its whole list of host events.
#include "xmldictbuilder.h"
#include "xmlparsefixture.h"

namespace {

using Events = std::vector<std::string>;

// A message "msg" in urn:t: a string a, an integer n, a complex c holding
// a string d, and an attribute member code (integer).
struct NamespacedDictionary {
    DictBuilder builder = xmlDictBuilder();
    int32_t ns = -1, str = -1, integer = -1, msgType = -1, cType = -1;
    int32_t a = -1, n = -1, c = -1, d = -1, code = -1, msg = -1;

    explicit NamespacedDictionary(bool namespaces = true)
    {
        DictBuilder& b = builder;
        b.name(L"Test set").messageSet(L"TEST_SET").namespaceFlag(namespaces ? 1 : 0);
        ns = b.addNamespace(L"urn:t");
        str = b.simpleType(L"string", LT_STRING);
        integer = b.simpleType(L"int", LT_INTEGER);
        msgType = b.complexType(L"MsgType");
        cType = b.complexType(L"CType");
        auto element = [&](const wchar_t* local, int32_t type) {
            const int32_t e = namespaces ? b.namespacedElement(ns, local, type) : b.element(local, type);
            b.tagProperty(e, L"XML Name", local);
            return e;
        };
        a = element(L"a", str);
        n = element(L"n", integer);
        c = element(L"c", cType);
        d = element(L"d", str);
        code = b.element(L"code", integer);
        b.attribute(code);
        b.tagProperty(code, L"XML Name", L"code");
        msg = b.message(L"msg", msgType);
        if (namespaces) b.elementNamespace(msg, ns);
        b.tagProperty(msg, L"XML Name", L"msg");
        auto member = [&](int32_t type, int32_t tag, const wchar_t* name, bool attribute = false) {
            const int32_t m = b.member(type, tag, 0, 1);
            b.memberProperty(m, L"XML Name", name);
            if (attribute) b.memberProperty(m, L"Render", 1);
            return m;
        };
        member(msgType, code, L"code", true);
        member(msgType, a, L"a");
        member(msgType, n, L"n");
        member(msgType, c, L"c");
        member(cType, d, L"d");
    }
};

}  // namespace

// Elements found as members of their parent's type, an attribute member,
// text converted by type, the message saved to the end of the document.
TEST(XMLParse, NamespacedDocumentThroughDictionary)
{
    NamespacedDictionary dictionary;
    XMLParseSession session(&dictionary.builder);
    const Events events = session.parse(
        "<t:msg xmlns:t='urn:t' code='42'><t:a>hello</t:a><t:n>-17</t:n>"
        "<t:c><t:d>x</t:d></t:c></t:msg>");
    EXPECT_EQ(events, Events({
                          "startMessage(wi1)",
                          "startEmbeddedMessage()",
                          "startMessageContent(106, 6, -, 0, -1, 5, -1)",
                          "startElement(105, 1, -, -1, 0, -1, 4, -1)",
                          "data(integer:42, -, -1, -1)",
                          "endElement(105, -)",
                          "startElement(101, 1, -, -1, 0, -1, 0, -1)",
                          "data(string:\"hello\", -, -1, -1)",
                          "endElement(101, -)",
                          "startElement(102, 1, -, -1, 0, -1, 1, -1)",
                          "data(integer:-17, -, -1, -1)",
                          "endElement(102, -)",
                          "startElement(103, 3, -, -1, 0, -1, 2, -1)",
                          "startElement(104, 1, -, -1, 0, -1, 3, -1)",
                          "data(string:\"x\", -, -1, -1)",
                          "endElement(104, -)",
                          "endElement(103, -)",
                          "endMessageContent(106, -)",
                          "endMessage(-)",
                      }));
}
