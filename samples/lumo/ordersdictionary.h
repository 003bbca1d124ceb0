// The sample EDIFACT-style order message set, tagged and delimited at every
// level: segments are tagged members of the message ("BGM+..."), separated
// by "'"; the fields of a segment are tagged members of the segment
// ("DOC=220"), separated by ":". Groups (parties, lines) repeat, a choice
// offers a free text or a reference, and unknown segments are taken as open
// content.
//
// The "'" is the message's delimiter rather than a group terminator of each
// segment, so that an unknown segment ends at it too. A parse also takes a
// "'" after the last segment; a write holds a delimiter back until another
// segment follows, so that last "'" is not written back.
//
//   UNH+REF=ORD0001:TYP=ORDERS'
//   BGM+DOC=220:NUM=PO-4711'
//   DTM+Q=137:D=20240315'
//   FTX+TXT=Deliver before noon'                       (or RFF+REF=...)
//   NAD+ROLE=BY:ID=5412345000013'CTA+NAME=Ann Smith'   (party group, repeats)
//   LIN+NUM=1:ITEM=4000862141404'QTY+Q=48:UNIT=PCE'PRI+AMT=12.50'  (line group, repeats)
//   UNT+CNT=11:REF=ORD0001'
//
// The builder is shared by the sample dictionary program, the tests, the
// fuzz target and the benchmark, so that all of them parse the same model.
#ifndef ORDERSDICTIONARY_H
#define ORDERSDICTIONARY_H

#include "dictbuilder.h"

struct OrdersDictionary {
    DictBuilder builder{L"LUMO"};
    // Element rows of the message and of the elements tests name.
    int32_t orders = -1;
    int32_t unh = -1, bgm = -1, dtm = -1, ftx = -1, rff = -1, nad = -1, cta = -1, lin = -1, qty = -1, pri = -1,
            unt = -1;
    // Type rows.
    int32_t ordersType = -1, partyGroupType = -1, lineGroupType = -1, textChoiceType = -1;

    OrdersDictionary()
    {
        DictBuilder& b = builder;
        b.name(L"ORDERS sample").messageSet(L"ORDERS_SET");
        b.messageSetProperty(L"Messaging Standard", int64_t{0});
        b.messageSetProperty(L"Default CCSID", 1208);
        b.messageSetProperty(L"Trim Fix Len String", int64_t{0});
        b.messageSetProperty(L"Tag Length", int64_t{0});
        b.messageSetProperty(L"Decimal Point", L".");

        const int32_t string = b.simpleType(L"string", LT_STRING);
        const int32_t integer = b.simpleType(L"integer", LT_INTEGER);
        const int32_t decimal = b.simpleType(L"decimal", LT_DECIMAL);
        const int32_t date = b.simpleType(L"date", LT_DATETIME);

        // Sequences (composition 5) throughout; the choice is composition 2.
        ordersType = b.complexType(L"OrdersType", 5, 2);
        const int32_t unhType = b.complexType(L"UNHType", 5);
        const int32_t bgmType = b.complexType(L"BGMType", 5);
        const int32_t dtmType = b.complexType(L"DTMType", 5);
        textChoiceType = b.complexType(L"TextChoice", 2);
        const int32_t ftxType = b.complexType(L"FTXType", 5);
        const int32_t rffType = b.complexType(L"RFFType", 5);
        partyGroupType = b.complexType(L"PartyGroup", 5);
        const int32_t nadType = b.complexType(L"NADType", 5);
        const int32_t ctaType = b.complexType(L"CTAType", 5);
        lineGroupType = b.complexType(L"LineGroup", 5);
        const int32_t linType = b.complexType(L"LINType", 5);
        const int32_t qtyType = b.complexType(L"QTYType", 5);
        const int32_t priType = b.complexType(L"PRIType", 5);
        const int32_t untType = b.complexType(L"UNTType", 5);

        // Segment-level types: "+" after the tag, "'" after the segment.
        for (int32_t t : {ordersType, textChoiceType, partyGroupType, lineGroupType}) {
            b.typeProperty(t, L"Data Element Separation", int64_t{0});
            b.typeProperty(t, L"Tag Data Separator", L"+");
            b.typeProperty(t, L"Delimiter", L"'");
        }
        // Field-level types: "=" after the tag, ":" between fields.
        for (int32_t t : {unhType, bgmType, dtmType, ftxType, rffType, nadType, ctaType, linType, qtyType, priType,
                          untType}) {
            b.typeProperty(t, L"Data Element Separation", int64_t{0});
            b.typeProperty(t, L"Tag Data Separator", L"=");
            b.typeProperty(t, L"Delimiter", L":");
        }

        auto field = [&](const wchar_t* name, int32_t type, int32_t segmentType, const wchar_t* tag,
                         int32_t minOccurs = 1) {
            const int32_t m = b.member(segmentType, b.element(name, type), minOccurs, 1);
            b.memberProperty(m, L"Tag", tag);
            return m;
        };
        field(L"MessageRef", string, unhType, L"REF");
        field(L"MessageType", string, unhType, L"TYP", 0);
        field(L"DocumentCode", integer, bgmType, L"DOC");
        field(L"DocumentNumber", string, bgmType, L"NUM");
        field(L"DateQualifier", integer, dtmType, L"Q");
        // Element properties live on the member rows (a member row shadows
        // its element's).
        b.memberProperty(field(L"DateValue", date, dtmType, L"D"), L"Format", L"yyyyMMdd");
        field(L"FreeText", string, ftxType, L"TXT");
        field(L"Reference", string, rffType, L"REF");
        field(L"PartyRole", string, nadType, L"ROLE");
        field(L"PartyId", string, nadType, L"ID");
        field(L"ContactName", string, ctaType, L"NAME");
        field(L"LineNumber", integer, linType, L"NUM");
        field(L"ItemNumber", string, linType, L"ITEM");
        // Decimals are written with their member's "Precision"; without one
        // (0 places) "12.50" would be written back as "13". -1 writes the
        // digits the value has.
        b.memberProperty(field(L"Quantity", decimal, qtyType, L"Q"), L"Precision", int64_t{-1});
        field(L"Unit", string, qtyType, L"UNIT", 0);
        b.memberProperty(field(L"Amount", decimal, priType, L"AMT"), L"Precision", int64_t{-1});
        field(L"SegmentCount", integer, untType, L"CNT");
        field(L"ControlRef", string, untType, L"REF");

        unh = b.element(L"UNH", unhType);
        bgm = b.element(L"BGM", bgmType);
        dtm = b.element(L"DTM", dtmType);
        ftx = b.element(L"FTX", ftxType);
        rff = b.element(L"RFF", rffType);
        nad = b.element(L"NAD", nadType);
        cta = b.element(L"CTA", ctaType);
        lin = b.element(L"LIN", linType);
        qty = b.element(L"QTY", qtyType);
        pri = b.element(L"PRI", priType);
        unt = b.element(L"UNT", untType);
        orders = b.message(L"ORDERS", ordersType);

        auto segment = [&](int32_t parentType, int32_t element, const wchar_t* tag, int32_t minOccurs,
                           int32_t maxOccurs) {
            b.memberProperty(b.member(parentType, element, minOccurs, maxOccurs), L"Tag", tag);
        };
        segment(ordersType, unh, L"UNH", 1, 1);
        segment(ordersType, bgm, L"BGM", 1, 1);
        segment(ordersType, dtm, L"DTM", 0, 3);
        b.localMember(ordersType, L"TextChoice", textChoiceType, 'G', 0, 1);
        b.localMember(ordersType, L"PartyGroup", partyGroupType, 'G', 0, -1);
        b.localMember(ordersType, L"LineGroup", lineGroupType, 'G', 1, -1);
        segment(ordersType, unt, L"UNT", 1, 1);
        segment(textChoiceType, ftx, L"FTX", 1, 1);
        segment(textChoiceType, rff, L"RFF", 1, 1);
        segment(partyGroupType, nad, L"NAD", 1, 1);
        segment(partyGroupType, cta, L"CTA", 0, 1);
        segment(lineGroupType, lin, L"LIN", 1, 1);
        segment(lineGroupType, qty, L"QTY", 0, 1);
        segment(lineGroupType, pri, L"PRI", 0, 1);
    }
};

#endif
