// Builder-made message sets the parse tests read documents with, shared
// with the round-trip test that writes those documents back.
#ifndef XMLPARSEDICTIONARIES_H
#define XMLPARSEDICTIONARIES_H

#include "dictbuilder.h"
#include "xmldictbuilder.h"
#include "wtext.h"

#include <map>
#include <string>
#include <vector>

// A message "msg" in urn:t: a string a, an integer n, a complex c holding
// a string d, an attribute member code (integer), an integer v whose value
// is in its attribute "val", and a nillable string e (nulls are xsi:nil).
struct NamespacedDictionary {
    DictBuilder builder = xmlDictBuilder();
    int32_t ns = -1, str = -1, integer = -1, msgType = -1, cType = -1;
    int32_t a = -1, n = -1, c = -1, d = -1, code = -1, msg = -1, v = -1, e = -1;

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
        v = element(L"v", integer);
        e = element(L"e", str);
        b.nillable(e);
        b.messageSetProperty(L"Encoding Null Non-num", 5);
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
        const int32_t vm = member(msgType, v, L"v");
        b.memberProperty(vm, L"Render", 3);
        b.memberProperty(vm, L"Value Attribute Name", L"val");
        member(msgType, e, L"e");
    }
};

// A message set without namespaces whose messages come inside a root tag
// "Envelope": a message Order with a complex element s of a string type (its
// text is its value), a string e whose null is the element <NULL/>, an
// integer n whose null is the text 0000, and a simple string f.
struct RootedDictionary {
    DictBuilder builder = xmlDictBuilder();
    int32_t s = -1, e = -1, n = -1, f = -1, order = -1;

    RootedDictionary()
    {
        DictBuilder& b = builder;
        b.name(L"Rooted").messageSet(L"ROOTED_SET");
        b.messageSetProperty(L"Root Tag Name", L"Envelope");
        b.messageSetProperty(L"Encoding Null Non-num", 3);
        b.messageSetProperty(L"Encoding Null Non-num Val", L"NULL");
        b.messageSetProperty(L"Encoding Null Num", 2);
        b.messageSetProperty(L"Encoding Null Num Val", L"0000");
        const int32_t str = b.simpleType(L"string", LT_STRING);
        const int32_t integer = b.simpleType(L"int", LT_INTEGER);
        const int32_t orderType = b.complexType(L"OrderType");
        auto element = [&](const wchar_t* name, int32_t type, int32_t tagClass = 0) {
            const int32_t tag = b.element(name, type, tagClass);
            b.tagProperty(tag, L"XML Name", name);
            return tag;
        };
        s = element(L"s", str, TagClass::ComplexElement);
        e = element(L"e", str);
        b.nillable(e);
        n = element(L"n", integer);
        b.nillable(n);
        f = element(L"f", str);
        order = b.message(L"Order", orderType);
        b.tagProperty(order, L"XML Name", L"Order");
        for (int32_t tag : {s, e, n, f}) {
            const int32_t m = b.member(orderType, tag, 0, Occurs::Unbounded);
            b.memberProperty(m, L"XML Name", tag == s ? L"s" : tag == e ? L"e" : tag == n ? L"n" : L"f");
        }
    }
};

// Lists and unions over an integer type at type row 0 (a real row: member
// type 0 must not read as "the item's own type"), a string and a boolean.
// Each list or union type is the type of one member element of the message,
// named after the type.
struct ListsAndUnionsSet {
    ListsAndUnionsSet()
    {
        b.name(L"TYPES").messageSet(L"TYP");
        integer = b.simpleType(L"int", LT_INTEGER);
        string = b.simpleType(L"string", LT_STRING);
        boolean = b.simpleType(L"boolean", LT_BOOLEAN);
        body = b.complexType(L"Body");
        intList = list(L"intList", integer);
        intOrString = unionOf(L"intOrString", {integer, string});
        // Nested: its members take its place in the outer union.
        nested = unionOf(L"nested", {integer, boolean});
        b.type(nested).logicalType = LT_NONE;
        nestedFirst = unionOf(L"nestedFirst", {nested, string});
        withList = unionOf(L"withList", {integer, intList, string});
        intOrBool = unionOf(L"intOrBool", {integer, boolean});
        unions = list(L"unions", intOrString);
        // A union whose list member holds unions with a list member: that
        // innermost list would be a list of lists and is passed over.
        listOrString = unionOf(L"listOrString", {intList, string});
        listOfUnions = list(L"listOfUnions", listOrString);
        viaList = unionOf(L"viaList", {boolean, listOfUnions});
        // A type derived from a union takes the base's member types.
        derived = b.derivedType(L"derived", intOrString);
        // A union that holds itself.
        selfish = unionOf(L"selfish", {});
        b.type(selfish).logicalType = LT_NONE;
        b.localMember(selfish, L"", selfish, TagClass::SimpleElement);
        b.localMember(selfish, L"", integer, TagClass::SimpleElement);

        const std::pair<const wchar_t*, int32_t> elements[] = {
            {L"intList", intList}, {L"intOrString", intOrString}, {L"nestedFirst", nestedFirst},
            {L"withList", withList}, {L"intOrBool", intOrBool}, {L"unions", unions}, {L"viaList", viaList},
            {L"selfish", selfish}, {L"derived", derived}};
        for (const auto& e : elements) {
            const int32_t tag = b.element(e.first, e.second, TagClass::SimpleElement);
            b.tagProperty(tag, L"XML Name", e.first);
            const int32_t m = b.member(body, tag);
            b.memberProperty(m, L"XML Name", e.first);
            tags[vornToUtf8(convertString(e.first))] = tag;
            kinds[vornToUtf8(convertString(e.first))] = b.type(e.second).variety == 5 ? 12 : 1;
        }
        // A global element (no member): its list items are described by
        // the item type alone.
        const int32_t global = b.element(L"globalList", intList, TagClass::SimpleElement);
        b.tagProperty(global, L"XML Name", L"globalList");
        tags["globalList"] = global;
        kinds["globalList"] = 12;
        msg = b.message(L"M", body);
        b.tagProperty(msg, L"XML Name", L"M");
    }
    int32_t list(const wchar_t* name, int32_t item)
    {
        const int32_t t = b.listType(name, item);
        b.type(t).variety = 5;
        return t;
    }
    int32_t unionOf(const wchar_t* name, std::initializer_list<int32_t> members)
    {
        const int32_t t = b.unionType(name);
        for (int32_t m : members) b.localMember(t, L"", m, TagClass::SimpleElement);
        return t;
    }
    DictBuilder b = xmlDictBuilder();
    int32_t integer, string, boolean, body, intList, intOrString, nested, nestedFirst, withList, intOrBool, unions,
        listOrString, listOfUnions, viaList, selfish, derived, msg;
    std::map<std::string, int32_t> tags, kinds;
};

const char* const kXsi = "http://www.w3.org/2001/XMLSchema-instance";

// A message "M" of a sequence type, its elements added by the tests; the
// events of the message around its content.
struct MessageSet {
    MessageSet()
    {
        b.name(L"LOOKUP").messageSet(L"LKP");
        str = b.simpleType(L"string", LT_STRING);
        integer = b.simpleType(L"int", LT_INTEGER);
        body = b.complexType(L"Body");
    }
    // Declares the message after the other elements (so that their rows
    // come first).
    void finish()
    {
        msg = b.message(L"M", body);
        b.tagProperty(msg, L"XML Name", L"M");
    }
    int32_t element(const wchar_t* name, int32_t type, int32_t tagClass = 0)
    {
        const int32_t e = b.element(name, type, tagClass);
        b.tagProperty(e, L"XML Name", name);
        return e;
    }
    int32_t member(int32_t type, int32_t tag, const wchar_t* name)
    {
        const int32_t m = b.member(type, tag);
        b.memberProperty(m, L"XML Name", name);
        return m;
    }
    std::vector<std::string> around(std::vector<std::string> content) const
    {
        std::vector<std::string> events = {"startMessage(wi1)", "startEmbeddedMessage()",
                                           "startMessageContent(" + std::to_string(b.tagId(msg)) +
                                               ", 6, -, 0, -1, " + std::to_string(msg) + ", -1)"};
        events.insert(events.end(), content.begin(), content.end());
        events.push_back("endMessageContent(" + std::to_string(b.tagId(msg)) + ", -)");
        events.push_back("endMessage(-)");
        return events;
    }

    DictBuilder b = xmlDictBuilder();
    int32_t str, integer, body, msg = -1;
};

// A message set with namespaces, a complex type "urn:t^Special" holding an
// integer member p, a simple type "Plain" and a nillable integer member v.
struct TypedSet {
    TypedSet()
    {
        s.b.namespaceFlag(1);
        special = s.b.complexType(L"urn:t^Special");
        plain = s.b.simpleType(L"Plain", LT_STRING);
        p = s.element(L"P", s.integer);
        s.member(special, p, L"p");
        v = s.element(L"V", s.integer);
        s.member(s.body, v, L"v");
        s.b.nillable(v);
        s.b.messageSetProperty(L"Encoding Null Num", 5);
        s.finish();
    }
    std::string document(const std::string& content) const
    {
        return "<M xmlns:xsi=\"" + std::string(kXsi) + "\" xmlns:t=\"urn:t\">" + content + "</M>";
    }
    MessageSet s;
    int32_t special, plain, p, v;
};

// A message M with an integer member a, two members "item" told apart by
// their ID attribute kind (b and c), an integer v whose value is in its
// attribute val, an anonymous member of type Inner holding a string d, and
// a global element G that no member names.
struct MembersSet {
    MembersSet()
    {
        DictBuilder& b = s.b;
        const int32_t inner = b.complexType(L"Inner");
        a = s.element(L"A", s.integer);
        itemB = s.element(L"B", s.str);
        itemC = s.element(L"C", s.str);
        v = s.element(L"V", s.integer);
        d = s.element(L"D", s.str);
        g = s.element(L"G", s.str);
        s.member(s.body, a, L"a");
        const int32_t mb = s.member(s.body, itemB, L"item");
        b.memberProperty(mb, L"Render", 2).memberProperty(mb, L"ID Attribute Name", L"kind");
        b.memberProperty(mb, L"ID Attribute Value", L"b");
        const int32_t mc = s.member(s.body, itemC, L"item");
        b.memberProperty(mc, L"Render", 2).memberProperty(mc, L"ID Attribute Name", L"kind");
        b.memberProperty(mc, L"ID Attribute Value", L"c");
        const int32_t mv = s.member(s.body, v, L"v");
        b.memberProperty(mv, L"Render", 3).memberProperty(mv, L"Value Attribute Name", L"val");
        b.localMember(s.body, L"", inner, TagClass::ComplexElement);
        s.member(inner, d, L"d");
        s.finish();
    }
    MessageSet s;
    int32_t a, itemB, itemC, v, d, g;
};

#endif
