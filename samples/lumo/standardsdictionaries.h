// Sample message sets for the three text standards a delimited-text parser is
// most often fed: EDIFACT, X12 and HL7 version 2. For each standard there is a
// generic set, which reads any file of the standard at segment level, and a
// set for one message type with named, typed fields.
//
// Generic sets. A file is a list of segments: the service segments that
// carry a service string (EDIFACT UNA, X12 ISA, HL7 MSH and the batch and
// file headers BHS and FHS), each recognised by its tag wherever it stands,
// and every other segment as a tag followed by repeating elements (data
// elements, X12 elements, HL7 fields); an element is a list of repetitions, a
// repetition a list of components (HL7: of subcomponents). Each segment ends
// with its own terminator, so a write gives back the last one too:
//
//   EDIFACT   [UNA:+.? ']UNB+UNOC:3+SENDER+...'UNH+...'...'UNZ+1+REF'[UNA...]UNB+...
//             segments ', elements +, repetitions *, components :, release ?
//   X12       ISA*00*...*^*00501*...*P*:~GS*...~ST*...~...~IEA*1*...~ISA*...
//             segments ~, elements *, repetitions ^, components :
//   HL7       [FHS|^~\&|...<CR>][BHS|^~\&|...<CR>]MSH|^~\&|...<CR>PID|...<CR>...[BTS|...<CR>FTS|...<CR>]
//             segments <CR>, fields |, repetitions ~, components ^, subcomponents &
//
// The service strings change the separators for what follows them: UNA's six
// characters, the 103 characters of ISA after its tag (the element separator,
// ISA16 the component separator, then the segment terminator), and MSH-1 and
// MSH-2 (FHS and BHS alike). Each service segment of a file is read with its
// own; an EDIFACT interchange without UNA keeps the characters in force. The
// separators that no service string carries are fixed: the EDIFACT repetition
// separator '*' and the X12 repetition separator '^' (ISA11 is read as data).
// HL7 escape sequences (\F\, \S\, ...) stay in the text as they are.
// The EDIFACT sets write the release character before every character of a
// value that they read as markup; the X12 and HL7 sets have no release
// character and write a value as it stands, so that one holding a separator
// reads back split there.
//
// An empty element, repetition or component keeps its place: what follows it
// carries its position (its repeat index), and an empty one at the end of a
// segment is kept as an empty occurrence, so "NAD+BY++X:'" and "DTM+137::'"
// come back as they were.
//
// Line breaks. Every set has messaging standard 3: line breaks between
// segments, with the blanks and tabs between a terminator and its line
// break, are layout. A file with no line breaks, with LF or with CR LF after
// each segment terminator (HL7: segments ended by CR, CR LF or LF) parses to
// the same tree. A write puts after each segment what the set's terminator
// names: the generic sets take it as an argument (none, "<LF>" or
// "<CR><LF>"; for HL7 the terminator itself, "<CR>" when none is given), and
// such a set still reads files of every form.
//
// Specific sets: an EDIFACT INVOIC, an X12 850 purchase order and an HL7
// ADT^A01, each tagged at segment level with typed fields, for one message.
//
// The builders are shared by the dictionary program, the tests, the fuzz
// target and the benchmark, so that all of them parse the same models.
#ifndef STANDARDSDICTIONARIES_H
#define STANDARDSDICTIONARIES_H

#include "dictbuilder.h"

#include <string>

// Codes of the Lumo type and member properties used below.
namespace standards {
const int64_t kTaggedDelimited = 0;
const int64_t kAllElementsDelimited = 2;
const int64_t kVariableLengthElementsDelimited = 3;
const int64_t kFixedLength = 4;
const int64_t kEdifactServiceString = 1;
const int64_t kX12ServiceString = 2;
const int64_t kEdifactSyntaxLevel = 4;
const int64_t kHl7FieldSeparator = 5;
const int64_t kHl7EncodingCharacters = 6;
// Messaging standard: text whose segments may be separated by line breaks.
const int64_t kSegmentsAndLineBreaks = 3;
// Type composition: members in any order.
const int32_t kUnordered = 4;
}  // namespace standards

// A dictionary builder with the few shapes the samples are made of.
class StandardSet {
public:
    DictBuilder builder{L"LUMO"};
    int32_t message = -1;  // the message's element row
    int32_t str = -1, integer = -1, decimal = -1, date = -1, time = -1, datetime = -1;
    int32_t elementType = -1;  // the generic element (genericSegment)

    StandardSet(const wchar_t* name, const wchar_t* set)
    {
        DictBuilder& b = builder;
        b.name(name).messageSet(set);
        b.messageSetProperty(L"Messaging Standard", standards::kSegmentsAndLineBreaks);
        b.messageSetProperty(L"Default CCSID", 1208);
        b.messageSetProperty(L"Trim Fix Len String", int64_t{0});
        b.messageSetProperty(L"Tag Length", int64_t{0});
        b.messageSetProperty(L"Decimal Point", L".");
        str = b.simpleType(L"string", LT_STRING);
        integer = b.simpleType(L"integer", LT_INTEGER);
        decimal = b.simpleType(L"decimal", LT_DECIMAL);
        date = b.simpleType(L"date", LT_DATETIME);
        time = b.simpleType(L"time", LT_DATETIME);
        datetime = b.simpleType(L"datetime", LT_DATETIME);
    }

    // A complex type of the separation, with its delimiter (none when null).
    int32_t type(const wchar_t* name, int64_t separation, const wchar_t* delimiter = nullptr)
    {
        const int32_t t = builder.complexType(name, 5);
        builder.typeProperty(t, L"Data Element Separation", separation);
        if (delimiter) builder.typeProperty(t, L"Delimiter", delimiter);
        return t;
    }

    // A type of the generic sets, where every element repeats and keeps the
    // delimiters of absent ones: an empty element or repetition sends nothing
    // and reading goes on ("A++B", "|a~~b|"), what follows it keeps its
    // position, and an empty one at the end of a segment is kept as an empty
    // occurrence; with the default setting an empty repeat would end them.
    int32_t repeatingType(const wchar_t* name, const wchar_t* delimiter = nullptr)
    {
        const int32_t t = type(name, standards::kAllElementsDelimited, delimiter);
        builder.typeProperty(t, L"Suppress Absent Element Delimiter", int64_t{0});
        return t;
    }

    // A member of parent for a new element; red, when given, separates its
    // repeats.
    int32_t member(int32_t parent, const wchar_t* name, int32_t type, int32_t minOccurs = 0, int32_t maxOccurs = 1,
                   const wchar_t* red = nullptr)
    {
        const int32_t m = builder.member(parent, builder.element(name, type), minOccurs, maxOccurs);
        if (red) builder.memberProperty(m, L"Repeating Element Delimiter", red);
        return m;
    }

    // A typed field; a date or time takes its format.
    int32_t field(int32_t parent, const wchar_t* name, int32_t type, const wchar_t* format = nullptr,
                  int32_t minOccurs = 0)
    {
        const int32_t m = member(parent, name, type, minOccurs, 1);
        if (format) builder.memberProperty(m, L"Format", format);
        // Written with the digits they have, not rounded to a precision.
        if (type == decimal) builder.memberProperty(m, L"Precision", int64_t{-1});
        return m;
    }

    // A segment member of a tagged parent.
    int32_t segment(int32_t parent, const wchar_t* tag, int32_t type, int32_t minOccurs = 1, int32_t maxOccurs = 1)
    {
        const int32_t m = builder.member(parent, builder.element(tag, type), minOccurs, maxOccurs);
        builder.memberProperty(m, L"Tag", tag);
        return m;
    }

    // A group of segments (no element of its own) in a tagged parent.
    int32_t group(int32_t parent, const wchar_t* name, int32_t minOccurs, int32_t maxOccurs)
    {
        const int32_t t = builder.complexType(name, 5);
        builder.typeProperty(t, L"Data Element Separation", standards::kTaggedDelimited);
        builder.localMember(parent, name, t, 'G', minOccurs, maxOccurs);
        return t;
    }

    // A service segment of fixed length: tag (its group indicator), then one
    // value of length characters, interpreted as a service string of kind;
    // lineBreak (when not empty) follows.
    int32_t serviceSegment(const wchar_t* typeName, const wchar_t* tag, const wchar_t* valueName, int64_t length,
                           int64_t kind, const wchar_t* lineBreak)
    {
        const int32_t t = type(typeName, standards::kFixedLength);
        builder.typeProperty(t, L"Group Indicator", tag);
        if (lineBreak[0]) builder.typeProperty(t, L"Group Terminator", lineBreak);
        const int32_t m = member(t, valueName, str, 1, 1);
        builder.memberProperty(m, L"Length", length);
        builder.memberProperty(m, L"Interpret Element Value", kind);
        return t;
    }

    // The root of a generic set: the segments of a file, each found by what
    // it starts with (a service segment by its tag, as group indicator) or
    // else taken as a generic segment. The members may come in any order
    // and any number of times, and the generic segment is declared once:
    // before each segment the search tries every member again from the
    // first, so the service segments are tried before it, where a member
    // declared to repeat would be taken again at once. The segments end
    // with their own terminators, so the root has no delimiter.
    int32_t segmentList(const wchar_t* name)
    {
        const int32_t t = builder.complexType(name, standards::kUnordered);
        builder.typeProperty(t, L"Data Element Separation", standards::kTaggedDelimited);
        return t;
    }

    // The message of a generic set for one service segment: name, a list of
    // service segments (serviceTag, of serviceType) and generic segments
    // ending with terminator.
    void genericFile(const wchar_t* name, const wchar_t* serviceTag, int32_t serviceType,
                     const std::wstring& terminator, const wchar_t* elementSep, const wchar_t* repetitionSep,
                     const wchar_t* componentSep)
    {
        const int32_t file = segmentList((std::wstring(name) + L"FileType").c_str());
        const int32_t segmentType = genericSegment(terminator.c_str(), elementSep, repetitionSep, componentSep);
        member(file, serviceTag, serviceType, 0, -1);
        member(file, L"Segment", segmentType, 0, 1);
        message = builder.message(name, file);
    }

    // The generic segment: a tag, then elements (separated by elementSep),
    // each a list of repetitions (repetitionSep), each a list of components
    // (componentSep), and for HL7 each of those a list of subcomponents; the
    // segment ends with terminator.
    int32_t genericSegment(const wchar_t* terminator, const wchar_t* elementSep, const wchar_t* repetitionSep,
                           const wchar_t* componentSep, const wchar_t* subcomponentSep = nullptr)
    {
        using namespace standards;
        const int32_t segment = repeatingType(L"SegmentType", elementSep);
        builder.typeProperty(segment, L"Group Terminator", terminator);
        const int32_t element = repeatingType(L"ElementType");
        elementType = element;
        const int32_t repetition = repeatingType(L"RepetitionType");
        member(segment, L"Tag", str, 1, 1);
        member(segment, L"Element", element, 0, -1, elementSep);
        member(element, L"Repetition", repetition, 0, -1, repetitionSep);
        if (subcomponentSep) {
            const int32_t component = repeatingType(L"ComponentType");
            member(repetition, L"Component", component, 0, -1, componentSep);
            member(component, L"Subcomponent", str, 0, -1, subcomponentSep);
        } else {
            member(repetition, L"Component", str, 0, -1, componentSep);
        }
        return segment;
    }
};

// --- EDIFACT -------------------------------------------------------------------------------------

// The UNA service string advice: "UNA" and six characters, the last of
// which is the segment terminator; lineBreak (when not empty) follows.
inline int32_t edifactUna(StandardSet& s, const wchar_t* lineBreak = L"")
{
    return s.serviceSegment(L"UNAType", L"UNA", L"ServiceCharacters", 6, standards::kEdifactServiceString,
                            lineBreak);
}

// The EDIFACT repetition separator, which no service string carries.
const wchar_t* const kEdifactRepetitionSeparator = L"*";

// repetitionSeparator: the set's, when its reading takes one as markup.
inline void edifactMessageSet(StandardSet& s, const wchar_t* repetitionSeparator = L"")
{
    s.builder.messageSetProperty(L"Escape Character", L"<EDIFACT_ESC_CHAR>");
    // Every character the set reads as markup is written with the release
    // character before it where a value holds it, and nothing else is: the
    // separators, the release character, the terminator, and a line break,
    // which would read as layout between segments.
    const std::wstring reserved = std::wstring(L"<EDIFACT_CS><EDIFACT_DS>") + repetitionSeparator +
                                  L"<EDIFACT_ESC_CHAR><EDIFACT_GROUP_TERM><CR><LF>";
    s.builder.messageSetProperty(L"Reserved Chars", reserved.c_str());
}

// Any EDIFACT file: UNA service string advices and segments. lineBreak is
// written after each segment terminator and after UNA: none, "<LF>" or
// "<CR><LF>".
struct EdifactGeneric : StandardSet {
    explicit EdifactGeneric(const wchar_t* lineBreak = L"") : StandardSet(L"EDIFACT generic", L"EDIFACT_GENERIC")
    {
        edifactMessageSet(*this, kEdifactRepetitionSeparator);
        genericFile(L"EDIFACT", L"UNA", edifactUna(*this, lineBreak), std::wstring(L"<EDIFACT_GROUP_TERM>") + lineBreak,
                    L"<EDIFACT_DS>", kEdifactRepetitionSeparator, L"<EDIFACT_CS>");
    }
};

// An invoice: UNB UNH BGM DTM* NAD* (LIN QTY? MOA?)* UNS MOA* UNT UNZ.
struct EdifactInvoic : StandardSet {
    EdifactInvoic() : StandardSet(L"EDIFACT INVOIC", L"EDIFACT_INVOIC")
    {
        using namespace standards;
        edifactMessageSet(*this);
        DictBuilder& b = builder;
        // UNA, then the tagged segments: UNA carries no segment terminator.
        const int32_t top = type(L"InvoicInterchange", kAllElementsDelimited);
        const int32_t interchange = type(L"InvoicSegments", kTaggedDelimited, L"<EDIFACT_GROUP_TERM>");
        b.typeProperty(interchange, L"Tag Data Separator", L"<EDIFACT_DS>");
        auto segmentType = [&](const wchar_t* name) { return type(name, kAllElementsDelimited, L"<EDIFACT_DS>"); };
        auto composite = [&](const wchar_t* name) { return type(name, kAllElementsDelimited, L"<EDIFACT_CS>"); };

        const int32_t una = edifactUna(*this);
        member(top, L"UNA", una, 0, 1);
        b.localMember(top, L"Segments", interchange, 'G', 1, 1);

        const int32_t unb = segmentType(L"UNBType");
        const int32_t syntax = composite(L"SyntaxIdentifier");
        b.memberProperty(field(syntax, L"SyntaxIdentifier", str, nullptr, 1), L"Interpret Element Value",
                         kEdifactSyntaxLevel);
        field(syntax, L"SyntaxVersion", integer);
        const int32_t party = composite(L"InterchangeParty");
        field(party, L"PartyId", str, nullptr, 1);
        field(party, L"PartyQualifier", str);
        const int32_t preparation = composite(L"DateTimeOfPreparation");
        field(preparation, L"PreparationDate", date, L"yyMMdd", 1);
        field(preparation, L"PreparationTime", time, L"HHmm");
        member(unb, L"Syntax", syntax, 1, 1);
        member(unb, L"Sender", party, 1, 1);
        member(unb, L"Recipient", party, 1, 1);
        member(unb, L"Preparation", preparation, 1, 1);
        field(unb, L"InterchangeReference", str, nullptr, 1);

        const int32_t unh = segmentType(L"UNHType");
        field(unh, L"MessageReference", str, nullptr, 1);
        const int32_t identifier = composite(L"MessageIdentifier");
        for (const wchar_t* name : {L"MessageType", L"MessageVersion", L"MessageRelease", L"ControllingAgency"})
            field(identifier, name, str);
        member(unh, L"Identifier", identifier, 1, 1);

        const int32_t bgm = segmentType(L"BGMType");
        const int32_t document = composite(L"DocumentName");
        field(document, L"DocumentNameCode", integer);
        member(bgm, L"Document", document);
        field(bgm, L"DocumentNumber", str);
        field(bgm, L"MessageFunction", integer);

        const int32_t dtm = segmentType(L"DTMType");
        const int32_t period = composite(L"DateTimePeriod");
        field(period, L"DateQualifier", integer, nullptr, 1);
        field(period, L"DateValue", date, L"yyyyMMdd");
        field(period, L"DateFormat", integer);
        member(dtm, L"Period", period, 1, 1);

        const int32_t nad = segmentType(L"NADType");
        field(nad, L"PartyFunction", str, nullptr, 1);
        const int32_t partyId = composite(L"PartyIdentification");
        field(partyId, L"PartyIdentifier", str, nullptr, 1);
        field(partyId, L"CodeListQualifier", str);
        field(partyId, L"CodeListAgency", str);
        member(nad, L"Party", partyId);
        // Name and address lines: composites whose one component repeats.
        const int32_t lines = type(L"NameAndAddressLines", kAllElementsDelimited);
        member(lines, L"NameAndAddressLine", str, 0, 5, L"<EDIFACT_CS>");
        member(nad, L"NameAndAddress", lines);
        const int32_t names = type(L"PartyNameLines", kAllElementsDelimited);
        member(names, L"PartyName", str, 0, 5, L"<EDIFACT_CS>");
        member(nad, L"Name", names);

        const int32_t lin = segmentType(L"LINType");
        field(lin, L"LineNumber", integer, nullptr, 1);
        field(lin, L"ActionRequest", str);
        const int32_t item = composite(L"ItemNumberIdentification");
        field(item, L"ItemNumber", str, nullptr, 1);
        field(item, L"ItemNumberType", str);
        member(lin, L"Item", item);

        const int32_t qty = segmentType(L"QTYType");
        const int32_t quantity = composite(L"QuantityDetails");
        field(quantity, L"QuantityQualifier", integer, nullptr, 1);
        field(quantity, L"Quantity", decimal, nullptr, 1);
        field(quantity, L"MeasureUnit", str);
        member(qty, L"Quantity", quantity, 1, 1);

        const int32_t moa = segmentType(L"MOAType");
        const int32_t amount = composite(L"MonetaryAmount");
        field(amount, L"AmountQualifier", integer, nullptr, 1);
        field(amount, L"Amount", decimal, nullptr, 1);
        field(amount, L"Currency", str);
        member(moa, L"Amount", amount, 1, 1);

        const int32_t uns = segmentType(L"UNSType");
        field(uns, L"SectionIdentification", str, nullptr, 1);
        const int32_t unt = segmentType(L"UNTType");
        field(unt, L"SegmentCount", integer, nullptr, 1);
        field(unt, L"MessageReferenceCheck", str, nullptr, 1);
        const int32_t unz = segmentType(L"UNZType");
        field(unz, L"MessageCount", integer, nullptr, 1);
        field(unz, L"InterchangeReferenceCheck", str, nullptr, 1);

        segment(interchange, L"UNB", unb);
        segment(interchange, L"UNH", unh);
        segment(interchange, L"BGM", bgm);
        segment(interchange, L"DTM", dtm, 0, 9);
        segment(interchange, L"NAD", nad, 0, 9);
        const int32_t line = group(interchange, L"LineItem", 0, -1);
        b.typeProperty(line, L"Tag Data Separator", L"<EDIFACT_DS>");
        b.typeProperty(line, L"Delimiter", L"<EDIFACT_GROUP_TERM>");
        segment(line, L"LIN", lin);
        segment(line, L"QTY", qty, 0, 1);
        segment(line, L"MOA", moa, 0, 1);
        segment(interchange, L"UNS", uns);
        // The summary amounts: the same segment type as a line's amount.
        const int32_t total = b.member(interchange, b.element(L"TotalMOA", moa), 0, 9);
        b.memberProperty(total, L"Tag", L"MOA");
        segment(interchange, L"UNT", unt);
        segment(interchange, L"UNZ", unz);
        message = b.message(L"INVOIC", top);
    }
};

// --- X12 -----------------------------------------------------------------------------------------

// The interchange control header: "ISA" and 103 fixed characters, which
// carry the element separator first, the component separator (ISA16) and
// the segment terminator last; lineBreak (when not empty) follows.
inline int32_t x12Isa(StandardSet& s, const wchar_t* lineBreak = L"")
{
    return s.serviceSegment(L"ISAType", L"ISA", L"InterchangeHeader", 103, standards::kX12ServiceString, lineBreak);
}

// Any X12 file: interchange headers (ISA) and segments. lineBreak is written
// after each segment terminator and after ISA: none, "<LF>" or "<CR><LF>".
struct X12Generic : StandardSet {
    explicit X12Generic(const wchar_t* lineBreak = L"") : StandardSet(L"X12 generic", L"X12_GENERIC")
    {
        genericFile(L"X12", L"ISA", x12Isa(*this, lineBreak), std::wstring(L"<X12_GROUP_TERM>") + lineBreak,
                    L"<X12_DS>", L"^", L"<X12_CS>");
    }
};

// A purchase order: ISA GS ST BEG REF* DTM* (N1 N3? N4?)* (PO1 PID?)+ CTT? SE GE IEA.
struct X12PurchaseOrder : StandardSet {
    X12PurchaseOrder() : StandardSet(L"X12 850", L"X12_850")
    {
        using namespace standards;
        DictBuilder& b = builder;
        // ISA, which ends with its own terminator, then the tagged segments.
        const int32_t top = type(L"PurchaseOrderInterchange", kAllElementsDelimited);
        const int32_t interchange = type(L"PurchaseOrderSegments", kTaggedDelimited, L"<X12_GROUP_TERM>");
        b.typeProperty(interchange, L"Tag Data Separator", L"<X12_DS>");
        auto segmentType = [&](const wchar_t* name) { return type(name, kAllElementsDelimited, L"<X12_DS>"); };

        member(top, L"ISA", x12Isa(*this), 1, 1);
        b.localMember(top, L"Segments", interchange, 'G', 1, 1);

        const int32_t gs = segmentType(L"GSType");
        for (const wchar_t* name : {L"FunctionalIdentifier", L"ApplicationSender", L"ApplicationReceiver"})
            field(gs, name, str, nullptr, 1);
        field(gs, L"GroupDate", date, L"yyyyMMdd", 1);
        field(gs, L"GroupTime", time, L"HHmm", 1);
        field(gs, L"GroupControlNumber", integer, nullptr, 1);
        field(gs, L"ResponsibleAgency", str, nullptr, 1);
        field(gs, L"VersionCode", str, nullptr, 1);

        const int32_t st = segmentType(L"STType");
        field(st, L"TransactionSetIdentifier", integer, nullptr, 1);
        field(st, L"TransactionSetControlNumber", str, nullptr, 1);

        const int32_t beg = segmentType(L"BEGType");
        field(beg, L"PurposeCode", str, nullptr, 1);
        field(beg, L"OrderType", str, nullptr, 1);
        field(beg, L"PurchaseOrderNumber", str, nullptr, 1);
        field(beg, L"ReleaseNumber", str);
        field(beg, L"OrderDate", date, L"yyyyMMdd", 1);

        const int32_t ref = segmentType(L"REFType");
        field(ref, L"ReferenceQualifier", str, nullptr, 1);
        field(ref, L"ReferenceIdentification", str);

        const int32_t dtm = segmentType(L"DTMType");
        field(dtm, L"DateQualifier", str, nullptr, 1);
        field(dtm, L"Date", date, L"yyyyMMdd");

        const int32_t n1 = segmentType(L"N1Type");
        field(n1, L"EntityIdentifier", str, nullptr, 1);
        field(n1, L"Name", str);
        field(n1, L"IdentificationQualifier", str);
        field(n1, L"IdentificationCode", str);
        const int32_t n3 = segmentType(L"N3Type");
        field(n3, L"AddressLine1", str, nullptr, 1);
        field(n3, L"AddressLine2", str);
        const int32_t n4 = segmentType(L"N4Type");
        field(n4, L"City", str);
        field(n4, L"State", str);
        field(n4, L"PostalCode", str);
        field(n4, L"Country", str);

        const int32_t po1 = segmentType(L"PO1Type");
        field(po1, L"LineNumber", str);
        field(po1, L"QuantityOrdered", decimal, nullptr, 1);
        field(po1, L"UnitOfMeasure", str, nullptr, 1);
        field(po1, L"UnitPrice", decimal);
        field(po1, L"PriceBasis", str);
        // Product identifiers: qualifier and value pairs.
        const int32_t product = type(L"ProductIdType", kAllElementsDelimited, L"<X12_DS>");
        field(product, L"ProductIdQualifier", str, nullptr, 1);
        field(product, L"ProductId", str, nullptr, 1);
        member(po1, L"Product", product, 0, 10, L"<X12_DS>");
        const int32_t pid = segmentType(L"PIDType");
        field(pid, L"DescriptionType", str, nullptr, 1);
        field(pid, L"CharacteristicCode", str);
        field(pid, L"AgencyQualifier", str);
        field(pid, L"ProductDescriptionCode", str);
        field(pid, L"Description", str);

        const int32_t ctt = segmentType(L"CTTType");
        field(ctt, L"NumberOfLineItems", integer, nullptr, 1);
        field(ctt, L"HashTotal", decimal);
        const int32_t se = segmentType(L"SEType");
        field(se, L"SegmentCount", integer, nullptr, 1);
        field(se, L"TransactionSetControlNumberCheck", str, nullptr, 1);
        const int32_t ge = segmentType(L"GEType");
        field(ge, L"TransactionSetCount", integer, nullptr, 1);
        field(ge, L"GroupControlNumberCheck", integer, nullptr, 1);
        const int32_t iea = segmentType(L"IEAType");
        field(iea, L"GroupCount", integer, nullptr, 1);
        field(iea, L"InterchangeControlNumberCheck", str, nullptr, 1);

        segment(interchange, L"GS", gs);
        segment(interchange, L"ST", st);
        segment(interchange, L"BEG", beg);
        segment(interchange, L"REF", ref, 0, 9);
        segment(interchange, L"DTM", dtm, 0, 9);
        const int32_t party = group(interchange, L"PartyLoop", 0, 9);
        const int32_t line = group(interchange, L"LineLoop", 1, -1);
        for (int32_t t : {party, line}) {
            b.typeProperty(t, L"Tag Data Separator", L"<X12_DS>");
            b.typeProperty(t, L"Delimiter", L"<X12_GROUP_TERM>");
        }
        segment(party, L"N1", n1);
        segment(party, L"N3", n3, 0, 1);
        segment(party, L"N4", n4, 0, 1);
        segment(line, L"PO1", po1);
        segment(line, L"PID", pid, 0, 9);
        segment(interchange, L"CTT", ctt, 0, 1);
        segment(interchange, L"SE", se);
        segment(interchange, L"GE", ge);
        segment(interchange, L"IEA", iea);
        message = b.message(L"PO850", top);
    }
};

// --- HL7 version 2 ---------------------------------------------------------------------------------

// The start of MSH: "MSH", the field separator (MSH-1, one character) and
// the encoding characters (MSH-2), which set the separators of the rest.
// Variable Length Elements Delimited reads MSH-1 as one character with no
// separator after it; the fields that follow are added by the caller.
inline int32_t hl7MshStart(StandardSet& s, const wchar_t* typeName)
{
    using namespace standards;
    const int32_t msh = s.type(typeName, kVariableLengthElementsDelimited, L"<HL7_FS>");
    s.builder.typeProperty(msh, L"Group Indicator", L"MSH");
    const int32_t fs = s.member(msh, L"FieldSeparator", s.str, 1, 1);
    s.builder.memberProperty(fs, L"Length", 1);
    s.builder.memberProperty(fs, L"Interpret Element Value", kHl7FieldSeparator);
    const int32_t ec = s.member(msh, L"EncodingCharacters", s.str, 1, 1);
    s.builder.memberProperty(ec, L"Interpret Element Value", kHl7EncodingCharacters);
    return msh;
}

// Any HL7 file: messages, batches and files, whose headers (MSH, BHS, FHS)
// each carry the field separator and the encoding characters in force after
// them, and segments (the trailers BTS and FTS among them). terminator ends
// each segment: "<CR>", "<CR><LF>" or "<LF>".
struct Hl7Generic : StandardSet {
    explicit Hl7Generic(const wchar_t* terminator = L"<CR>") : StandardSet(L"HL7 generic", L"HL7_GENERIC")
    {
        using namespace standards;
        DictBuilder& b = builder;
        const int32_t file = segmentList(L"HL7FileType");
        const int32_t segmentType = genericSegment(terminator, L"<HL7_FS>", L"<HL7_RS>", L"<HL7_CS>", L"<HL7_SCS>");
        // The headers: tag, field separator, encoding characters, then the
        // rest as generic fields.
        const int32_t fieldSeparator = b.element(L"FieldSeparator", str);
        const int32_t encodingCharacters = b.element(L"EncodingCharacters", str);
        const int32_t field = b.element(L"Field", elementType);
        for (const wchar_t* tag : {L"FHS", L"BHS", L"MSH"}) {
            const int32_t header = type((std::wstring(tag) + L"Type").c_str(), kVariableLengthElementsDelimited,
                                        L"<HL7_FS>");
            b.typeProperty(header, L"Group Indicator", tag);
            b.typeProperty(header, L"Group Terminator", terminator);
            b.typeProperty(header, L"Suppress Absent Element Delimiter", int64_t{0});
            const int32_t fs = b.member(header, fieldSeparator, 1, 1);
            b.memberProperty(fs, L"Length", 1);
            b.memberProperty(fs, L"Interpret Element Value", kHl7FieldSeparator);
            b.memberProperty(b.member(header, encodingCharacters, 1, 1), L"Interpret Element Value",
                             kHl7EncodingCharacters);
            b.memberProperty(b.member(header, field, 0, -1), L"Repeating Element Delimiter", L"<HL7_FS>");
            member(file, tag, header, 0, -1);
        }
        member(file, L"Segment", segmentType, 0, 1);
        message = b.message(L"HL7", file);
    }
};

// An admission: MSH EVN PID PV1 NTE*, with repeating fields, components
// and subcomponents.
struct Hl7Admission : StandardSet {
    Hl7Admission() : StandardSet(L"HL7 ADT^A01", L"HL7_ADT_A01")
    {
        using namespace standards;
        DictBuilder& b = builder;
        const int32_t messageType = type(L"ADTA01Type", kTaggedDelimited, L"<CR>");
        b.typeProperty(messageType, L"Tag Data Separator", L"<HL7_FS>");
        auto segmentType = [&](const wchar_t* name) { return type(name, kAllElementsDelimited, L"<HL7_FS>"); };
        auto composite = [&](const wchar_t* name) { return type(name, kAllElementsDelimited, L"<HL7_CS>"); };

        // HD: hierarchic designator.
        const int32_t hd = composite(L"HD");
        field(hd, L"NamespaceId", str);
        field(hd, L"UniversalId", str);
        field(hd, L"UniversalIdType", str);

        const int32_t msh = hl7MshStart(*this, L"MSHType");
        member(msh, L"SendingApplication", hd);
        member(msh, L"SendingFacility", hd);
        member(msh, L"ReceivingApplication", hd);
        member(msh, L"ReceivingFacility", hd);
        field(msh, L"DateTimeOfMessage", datetime, L"yyyyMMddHHmm");
        field(msh, L"Security", str);
        const int32_t msg = composite(L"MSG");
        field(msg, L"MessageCode", str, nullptr, 1);
        field(msg, L"TriggerEvent", str);
        field(msg, L"MessageStructure", str);
        member(msh, L"MessageType", msg, 1, 1);
        field(msh, L"MessageControlId", str, nullptr, 1);
        field(msh, L"ProcessingId", str, nullptr, 1);
        field(msh, L"VersionId", str, nullptr, 1);

        const int32_t evn = segmentType(L"EVNType");
        field(evn, L"EventTypeCode", str);
        field(evn, L"RecordedDateTime", datetime, L"yyyyMMddHHmm");

        // CX: an identifier with its assigning authority (an HD, in
        // subcomponents).
        const int32_t authority = type(L"AssigningAuthority", kAllElementsDelimited, L"<HL7_SCS>");
        field(authority, L"AuthorityNamespaceId", str);
        field(authority, L"AuthorityUniversalId", str);
        field(authority, L"AuthorityUniversalIdType", str);
        const int32_t cx = composite(L"CX");
        field(cx, L"IdNumber", str, nullptr, 1);
        field(cx, L"CheckDigit", str);
        field(cx, L"CheckDigitScheme", str);
        member(cx, L"Authority", authority);
        field(cx, L"IdentifierTypeCode", str);
        // XPN: a person's name; the family name has its own subcomponents.
        const int32_t family = type(L"FN", kAllElementsDelimited, L"<HL7_SCS>");
        field(family, L"Surname", str);
        field(family, L"OwnSurnamePrefix", str);
        const int32_t xpn = composite(L"XPN");
        member(xpn, L"FamilyName", family);
        field(xpn, L"GivenName", str);
        field(xpn, L"SecondNames", str);
        field(xpn, L"Suffix", str);
        field(xpn, L"Prefix", str);

        const int32_t pid = segmentType(L"PIDType");
        field(pid, L"SetId", integer);
        field(pid, L"PatientId", str);
        member(pid, L"PatientIdentifierList", cx, 1, -1, L"<HL7_RS>");
        field(pid, L"AlternatePatientId", str);
        member(pid, L"PatientName", xpn, 1, -1, L"<HL7_RS>");
        field(pid, L"MothersMaidenName", str);
        field(pid, L"DateOfBirth", date, L"yyyyMMdd");
        field(pid, L"AdministrativeSex", str);

        const int32_t pl = composite(L"PL");
        field(pl, L"PointOfCare", str);
        field(pl, L"Room", str);
        field(pl, L"Bed", str);
        const int32_t pv1 = segmentType(L"PV1Type");
        field(pv1, L"VisitSetId", integer);
        field(pv1, L"PatientClass", str, nullptr, 1);
        member(pv1, L"AssignedPatientLocation", pl);

        const int32_t nte = segmentType(L"NTEType");
        field(nte, L"NoteSetId", integer);
        field(nte, L"SourceOfComment", str);
        // Escape sequences (\F\, \S\, \T\, \R\, \E\) stay in the text as they are.
        member(nte, L"Comment", str, 0, -1, L"<HL7_RS>");

        member(messageType, L"MSH", msh, 1, 1);
        segment(messageType, L"EVN", evn);
        segment(messageType, L"PID", pid);
        segment(messageType, L"PV1", pv1);
        segment(messageType, L"NTE", nte, 0, -1);
        message = b.message(L"ADT_A01", messageType);
    }
};

#endif
