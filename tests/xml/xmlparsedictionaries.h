// Builder-made message sets the parse tests read documents with, shared
// with the round-trip test that writes those documents back.
#ifndef XMLPARSEDICTIONARIES_H
#define XMLPARSEDICTIONARIES_H

#include "dictbuilder.h"
#include "xmldictbuilder.h"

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

#endif
