// A small Lumo message set for the model tests:
//
//   Msg (message, type Body, sequence, tagged delimited, separator "<EDIFACT_DS>")
//     m1: E1 simple        tags E1 / M1, lengths 7 / 5, patterns on both rows
//     m2: G  of type Inner (sequence; its members: n1 E3, n2 E4 last counted, n3 E5 never counted)
//     m3: E2 simple, last member of Body
//   Other (type Other, no members); L1 local element tagged "DUP", E6 global tagged "DUP"
#ifndef LUMOMODELFIXTURE_H
#define LUMOMODELFIXTURE_H

#include "dictbuilder.h"
#include "lumodictionaryinfo.h"

#include <memory>

struct LumoModelFixture {
    LumoModelFixture()
    {
        DictBuilder b(L"TDS1");
        b.messageSet(L"SET1");
        b.messageSetProperty(L"Messaging Standard", int64_t{0});
        b.messageSetProperty(L"Default CCSID", 1208);
        b.messageSetProperty(L"Trim Fix Len String", 2);
        b.messageSetProperty(L"Tag Length", 3);
        b.messageSetProperty(L"Escape Character", L"<EDIFACT_ESC_CHAR>");
        str = b.simpleType(L"string", LT_STRING);
        inner = b.complexType(L"Inner", 5);
        body = b.complexType(L"Body", 5);
        other = b.complexType(L"Other", 4);
        e1 = b.element(L"E1", str);
        e2 = b.element(L"E2", str);
        e3 = b.element(L"E3", str);
        e4 = b.element(L"E4", str);
        e5 = b.element(L"E5", str);
        l1 = b.element(L"Outer^L1", str);
        e6 = b.element(L"E6", str);
        g = b.element(L"G", inner);
        msg = b.message(L"Msg", body);
        otherMsg = b.message(L"OtherMsg", other);
        n1 = b.member(inner, e3);
        n2 = b.member(inner, e4);
        n3 = b.member(inner, e5, 0, 0);
        m1 = b.member(body, e1);
        m2 = b.member(body, g);
        m3 = b.member(body, e2);
        b.typeProperty(body, L"Data Element Separation", int64_t{0});
        b.typeProperty(body, L"Tag Data Separator", L"<EDIFACT_DS>");
        b.typeProperty(body, L"Tag Length", 4);
        b.typeProperty(inner, L"Data Element Separation", 2);
        b.typeProperty(inner, L"Delimiter", L"<EDIFACT_CS>");
        b.typeProperty(inner, L"Tag Data Separator", L"=");
        b.tagProperty(e1, L"Tag", L"E1");
        b.tagProperty(e1, L"Length", 7);
        b.tagProperty(e1, L"Data Pattern", L"[A-Z]+");
        b.tagProperty(e1, L"Physical Type", L"M");
        b.tagProperty(e2, L"Data Pattern", L"[0-9]+");
        b.tagProperty(e2, L"Message Key", L"K1");
        b.tagProperty(e3, L"Message Key", L"K1");
        b.tagProperty(l1, L"Tag", L"DUP");
        b.tagProperty(e6, L"Tag", L"DUP");
        b.memberProperty(m1, L"Tag", L"M1");
        b.memberProperty(m1, L"Length", 5);
        b.memberProperty(m1, L"Data Pattern", L"[a-z]+");
        b.memberProperty(n1, L"Tag", L"N1");
        b.memberProperty(n1, L"Padding Character", L"'*'");
        b.memberProperty(m3, L"Interpret Element Value", 1);
        d.reset(new CLumoDictionaryInfo);
        b.loadInto(*d);
        im1 = b.memberIndex(m1);
        im2 = b.memberIndex(m2);
        im3 = b.memberIndex(m3);
        in1 = b.memberIndex(n1);
        in2 = b.memberIndex(n2);
        in3 = b.memberIndex(n3);
    }

    std::unique_ptr<CLumoDictionaryInfo> d;
    int32_t str, inner, body, other;
    int32_t e1, e2, e3, e4, e5, l1, e6, g, msg, otherMsg;
    int32_t n1, n2, n3, m1, m2, m3;          // member ids
    int32_t im1, im2, im3, in1, in2, in3;    // member rows
};

#endif
