// Whole files of each standard, of our own making, through the shipped sets:
// - every element, repetition, component and subcomponent keeps its place
//   from parse to tree to write, empty ones in the middle and at the end of
//   a segment included;
// - a file parses to the same tree with no line breaks, with LF or with CR LF
//   after each segment terminator (HL7: segments ended by CR, CR LF or LF),
//   and with blanks and tabs before those line breaks;
// - repeated interchanges and HL7 batch and file headers are each read with
//   their own service string;
// - the generic set whose terminator names the file's line break writes the
//   file back byte for byte, its last terminator included.
#include "lumopluginfixture.h"
#include "standardsdictionaries.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>

namespace {

using Lines = std::vector<std::string>;

enum Standard { EDIFACT, X12, HL7 };

std::string textOf(const FITreeIterator& it)
{
    const PWFData& v = it.getData();
    std::string s;
    const unsigned short* u = v.getStringValue();
    for (int32_t i = 0; u && i < v.getStringLength(); ++i) s += static_cast<char>(u[i]);
    return s;
}

std::string nameOf(const FITreeIterator& it)
{
    std::string s;
    for (const unsigned short* u = it.getTagName(); u && *u; ++u) s += static_cast<char>(*u);
    return s;
}

// The children of the iterator's node, each placed at its repeat index and
// rendered by render, joined by separator; a place without a node is empty.
std::string byPosition(FITreeIterator it, char separator, const std::function<std::string(FITreeIterator)>& render)
{
    std::vector<std::string> places;
    if (it.moveToFirstChild()) {
        do {
            const size_t at = static_cast<size_t>(it.getRepeatIndex());
            if (places.size() <= at) places.resize(at + 1);
            places[at] = render(it);
        } while (it.moveToNextSibling());
    }
    std::string s;
    for (size_t i = 0; i < places.size(); ++i) s += (i ? std::string(1, separator) : "") + places[i];
    return s;
}

// An element of a generic segment, from its repeat index on: repetitions
// "~", components "^", subcomponents "&", whatever the file's separators.
std::string element(FITreeIterator it)
{
    return byPosition(it, '~', [](FITreeIterator repetition) {
        return byPosition(repetition, '^', [](FITreeIterator component) {
            if (!component.getData().isNothing()) return textOf(component);
            return byPosition(component, '&', [](FITreeIterator sub) { return textOf(sub); });
        });
    });
}

// The tree of a generic set, one line a segment: a service string as it
// was read; an HL7 header's field separator and encoding characters, then
// its fields; a segment's tag, then its elements, each at its place after
// a "|".
Lines positions(const MessageTree& tree)
{
    Lines out;
    FITreeIterator segment = tree.getRootIterator();
    if (segment.isNull() || !segment.moveToFirstChild()) return out;
    do {
        FITreeIterator part = segment;
        std::string line = nameOf(segment);
        std::vector<std::string> elements;
        if (part.moveToFirstChild()) {
            do {
                const std::string name = nameOf(part);
                if (name == "Tag") {
                    line = textOf(part);
                } else if (name == "Element" || name == "Field") {
                    const size_t at = static_cast<size_t>(part.getRepeatIndex());
                    if (elements.size() <= at) elements.resize(at + 1);
                    elements[at] = element(part);
                } else {
                    line += " " + textOf(part);
                }
            } while (part.moveToNextSibling());
        }
        for (const std::string& e : elements) line += "|" + e;
        out.push_back(line);
    } while (segment.moveToNextSibling());
    return out;
}

// A generic set whose segments end with lineBreak after their terminator
// (HL7: whose terminator it is; "" gives the shipped set).
std::unique_ptr<StandardSet> genericSet(Standard standard, const wchar_t* lineBreak)
{
    switch (standard) {
    case EDIFACT: return std::unique_ptr<StandardSet>(new EdifactGeneric(lineBreak));
    case X12: return std::unique_ptr<StandardSet>(new X12Generic(lineBreak));
    case HL7: return std::unique_ptr<StandardSet>(new Hl7Generic(lineBreak[0] ? lineBreak : L"<CR>"));
    }
    return nullptr;
}

// A line-break form: its bytes and the markup that writes them.
struct Form {
    const char* name;
    const char* bytes;
    const wchar_t* markup;
};
// EDIFACT and X12: what follows each segment terminator (and UNA, ISA).
const Form kAfterTerminator[] = {{"no line breaks", "", L""}, {"LF", "\n", L"<LF>"}, {"CR LF", "\r\n", L"<CR><LF>"}};
// HL7: the segment terminator.
const Form kHl7Terminator[] = {{"CR", "\r", L""}, {"LF", "\n", L"<LF>"}, {"CR LF", "\r\n", L"<CR><LF>"}};

const Form* formsOf(Standard standard) { return standard == HL7 ? kHl7Terminator : kAfterTerminator; }

// Blanks and tabs between a segment terminator and the line break after
// it, and lines of them, which are layout as the line breaks are (no set
// writes them). EDIFACT and X12 only: in HL7 the line break is the
// terminator, and blanks before it are data of the segment it ends.
const std::vector<Form> kBlanksAfterTerminator = {
    {"blank LF", " \n", nullptr},
    {"tab CR LF", "\t\r\n", nullptr},
    {"blanks and tabs, LF, CR LF", " \t\n\t \r\n", nullptr},
    {"lines of blanks and tabs", " \r\n \t\n\n", nullptr}};

// The file in a line-break form: each segment (EDIFACT and X12 with their
// terminators, HL7 without) followed by the form's bytes.
std::string inForm(const Lines& segments, const Form& form)
{
    std::string s;
    for (const std::string& segment : segments) s += segment + form.bytes;
    return s;
}

struct File {
    const char* name;
    Standard standard;
    Lines segments;
    Lines tree;  // positions() of its tree
};

const File kFiles[] = {
    {"EDIFACT: an order and an invoice, the second with its own UNA",
     EDIFACT,
     {"UNA:+.? '",
      "UNB+UNOC:3+5412345000013:14+4012345500004:14+240402:0815+IC20240402A++ORDERS'",
      "UNH+ME000001+ORDERS:D:96A:UN:EAN008'",
      "BGM+220+PO-88231+9'",
      "DTM+137:20240402:102'",
      "DTM+2:20240409:102'",
      "FTX+DEL+++PLEASE DELIVER TO GATE 4?: RAMP B'",
      "NAD+BY+5412345000013::9++NORTHWIND TRADERS:PURCHASING DEPT+12 HARBOUR ROAD+PORTSMOUTH++PO1 3AX+GB'",
      "CTA+PD+:ANN WEBER'",
      "COM+0044 23 9283 1100:TE'",
      "NAD+SU+4012345500004::9'",
      "RFF+ON:PO-88231*VN:SO-5512'",
      "CUX+2:EUR:9'",
      "LIN+1++4000862141404:SRV'",
      "PIA+1+ABC-100:SA::91'",
      "IMD+F++:::BLUE WIDGET 40?'S:'",
      "QTY+21:48:PCE'",
      "PRI+AAA:12.50::LIU'",
      "TAX+7+VAT+++:::20+S'",
      "LIN+2++4000862141411:SRV'",
      "QTY+21:2.5:KGM'",
      "ALI+++'",
      "ODI'",
      "UNS+S'",
      "CNT+2:2'",
      "UNT+25+ME000001'",
      "UNZ+1+IC20240402A'",
      "UNA|#./ ~",
      "UNB#UNOC|3#ACMESUPPLY|ZZ#NORTHWIND|ZZ#240402|0930#IC7781~",
      "UNH#1#INVOIC|D|96A|UN~",
      "BGM#380#INV/#7781#9~",
      "NAD#BY#5412345000013||9~",
      "MOA#77|99.90|EUR~",
      "UNT#5#1~",
      "UNZ#1#IC7781~"},
     {"UNA :+.? '",
      "UNB|UNOC^3|5412345000013^14|4012345500004^14|240402^0815|IC20240402A||ORDERS",
      "UNH|ME000001|ORDERS^D^96A^UN^EAN008",
      "BGM|220|PO-88231|9",
      "DTM|137^20240402^102",
      "DTM|2^20240409^102",
      "FTX|DEL|||PLEASE DELIVER TO GATE 4: RAMP B",
      "NAD|BY|5412345000013^^9||NORTHWIND TRADERS^PURCHASING DEPT|12 HARBOUR ROAD|PORTSMOUTH||PO1 3AX|GB",
      "CTA|PD|^ANN WEBER",
      "COM|0044 23 9283 1100^TE",
      "NAD|SU|4012345500004^^9",
      "RFF|ON^PO-88231~VN^SO-5512",
      "CUX|2^EUR^9",
      "LIN|1||4000862141404^SRV",
      "PIA|1|ABC-100^SA^^91",
      "IMD|F||^^^BLUE WIDGET 40'S^",
      "QTY|21^48^PCE",
      "PRI|AAA^12.50^^LIU",
      "TAX|7|VAT|||^^^20|S",
      "LIN|2||4000862141411^SRV",
      "QTY|21^2.5^KGM",
      "ALI|||",
      "ODI",
      "UNS|S",
      "CNT|2^2",
      "UNT|25|ME000001",
      "UNZ|1|IC20240402A",
      "UNA |#./ ~",
      "UNB|UNOC^3|ACMESUPPLY^ZZ|NORTHWIND^ZZ|240402^0930|IC7781",
      "UNH|1|INVOIC^D^96A^UN",
      "BGM|380|INV#7781|9",
      "NAD|BY|5412345000013^^9",
      "MOA|77^99.90^EUR",
      "UNT|5|1",
      "UNZ|1|IC7781"}},
    {"EDIFACT: a despatch advice without UNA",
     EDIFACT,
     {"UNB+UNOA:2+ACMESUPPLY+NORTHWIND+240403:1410+DS0093'",
      "UNH+DS0093-1+DESADV:D:96A:UN'",
      "BGM+351+DN-20240403-17+9'",
      "DTM+11:202404031400:203'",
      "RFF+ON:PO-88231'",
      "NAD+SH+4012345500004::9'",
      "NAD+DP+++NORTHWIND DC 4++PORTSMOUTH'",
      "CPS+1'",
      "PAC+2++CT'",
      "MEA+PD+AAB+KGM:18.4'",
      "CPS+2+1'",
      "LIN+1++4000862141404:SRV'",
      "QTY+12:48'",
      "GIN+BJ+003540123400000017*003540123400000024'",
      "UNT+14+DS0093-1'",
      "UNZ+1+DS0093'"},
     {"UNB|UNOA^2|ACMESUPPLY|NORTHWIND|240403^1410|DS0093",
      "UNH|DS0093-1|DESADV^D^96A^UN",
      "BGM|351|DN-20240403-17|9",
      "DTM|11^202404031400^203",
      "RFF|ON^PO-88231",
      "NAD|SH|4012345500004^^9",
      "NAD|DP|||NORTHWIND DC 4||PORTSMOUTH",
      "CPS|1",
      "PAC|2||CT",
      "MEA|PD|AAB|KGM^18.4",
      "CPS|2|1",
      "LIN|1||4000862141404^SRV",
      "QTY|12^48",
      "GIN|BJ|003540123400000017~003540123400000024",
      "UNT|14|DS0093-1",
      "UNZ|1|DS0093"}},
    {"X12: a purchase order and its acknowledgement, the second with other separators",
     X12,
     {"ISA*00*          *00*          *ZZ*NORTHWIND      *ZZ*ACMESUPPLY     *240402*0815*^*00501*000000101*0*P*:~",
      "GS*PO*NORTHWIND*ACMESUPPLY*20240402*0815*101*X*005010~",
      "ST*850*0001~",
      "BEG*00*SA*PO-88231**20240402~",
      "REF*DP*038~",
      "PER*BD*ANN WEBER*TE*4423928311*~",
      "DTM*002*20240409~",
      "N1*ST*NORTHWIND DC 4*92*DC4~",
      "N3*12 HARBOUR ROAD~",
      "N4*PORTSMOUTH**PO1 3AX*GB~",
      "PO1*1*48*EA*12.50*PE*UP*012345678905*VN*ABC-100~",
      "PID*F****BLUE WIDGET 40MM~",
      "MEA*PD*G*12.5*LB::~",
      "PO1*2*2.5*KG*3.10**VN*ABC-200^ABC-201~",
      "PID*F****:~",
      "CTT*2*50.5~",
      "SE*15*0001~",
      "GE*1*101~",
      "IEA*1*000000101~",
      "ISA|00|          |00|          |ZZ|ACMESUPPLY     |ZZ|NORTHWIND      |240402|0930|^|00501|000000102|0|P|>'",
      "GS|FA|ACMESUPPLY|NORTHWIND|20240402|0930|102|X|005010'",
      "ST|997|0001'",
      "AK1|PO|101'",
      "AK2|850|0001'",
      "AK5|A'",
      "AK9|A|1|1|1'",
      "SE|6|0001'",
      "GE|1|102'",
      "IEA|1|000000102'"},
     {"ISA *00*          *00*          *ZZ*NORTHWIND      *ZZ*ACMESUPPLY     *240402*0815*^*00501*000000101*0*P*:~",
      "GS|PO|NORTHWIND|ACMESUPPLY|20240402|0815|101|X|005010",
      "ST|850|0001",
      "BEG|00|SA|PO-88231||20240402",
      "REF|DP|038",
      "PER|BD|ANN WEBER|TE|4423928311|",
      "DTM|002|20240409",
      "N1|ST|NORTHWIND DC 4|92|DC4",
      "N3|12 HARBOUR ROAD",
      "N4|PORTSMOUTH||PO1 3AX|GB",
      "PO1|1|48|EA|12.50|PE|UP|012345678905|VN|ABC-100",
      "PID|F||||BLUE WIDGET 40MM",
      "MEA|PD|G|12.5|LB^^",
      "PO1|2|2.5|KG|3.10||VN|ABC-200~ABC-201",
      "PID|F||||^",
      "CTT|2|50.5",
      "SE|15|0001",
      "GE|1|101",
      "IEA|1|000000101",
      "ISA |00|          |00|          |ZZ|ACMESUPPLY     |ZZ|NORTHWIND      |240402|0930|^|00501|000000102|0|P|>'",
      "GS|FA|ACMESUPPLY|NORTHWIND|20240402|0930|102|X|005010",
      "ST|997|0001",
      "AK1|PO|101",
      "AK2|850|0001",
      "AK5|A",
      "AK9|A|1|1|1",
      "SE|6|0001",
      "GE|1|102",
      "IEA|1|000000102"}},
    {"HL7: an admission, with empty fields, components and subcomponents",
     HL7,
     {"MSH|^~\\&|ADMIT|NORTHGEN HOSP|LAB|NORTHGEN HOSP|202404020815||ADT^A01^ADT_A01|MSG20240402-0001|P|2.5.1|||AL|NE",
      "EVN|A01|202404020810|||NURSE01^WEBER^ANN",
      "PID|1||55501234^^^NGH&1.2.826.0.1&ISO^MR~556-77-8888^^^SSA^SS||EVERYPERSON^ALEX^J^^^^L||19800214|X|||"
      "12 HARBOUR ROAD^^PORTSMOUTH^^PO1 3AX^GB^H||^PRN^PH^^44^23^92831100|||||||",
      "NK1|1|EVERYPERSON^SAM|SPO^Spouse",
      "PV1|1|I|WARD4^12^B^NGH||||DOC123^HOUSE^GREG^^^DR|||MED||||1|||DOC123^HOUSE^GREG^^^DR|IN|",
      "AL1|1|DA|PEN^Penicillin^LOCAL|SV|Hives \\T\\ swelling",
      "OBX|1|NM|8867-4^Heart rate^LN||72|/min^per minute^UCUM|60-100|N|||F",
      "NTE|1||Admitted via A\\T\\E~next of kin\\F\\spouse"},
     {"MSH | ^~\\&|ADMIT|NORTHGEN HOSP|LAB|NORTHGEN HOSP|202404020815||ADT^A01^ADT_A01|MSG20240402-0001|P|2.5.1|||AL|NE",
      "EVN|A01|202404020810|||NURSE01^WEBER^ANN",
      "PID|1||55501234^^^NGH&1.2.826.0.1&ISO^MR~556-77-8888^^^SSA^SS||EVERYPERSON^ALEX^J^^^^L||19800214|X|||12 HARBOUR ROAD^^PORTSMOUTH^^PO1 3AX^GB^H||^PRN^PH^^44^23^92831100|||||||",
      "NK1|1|EVERYPERSON^SAM|SPO^Spouse",
      "PV1|1|I|WARD4^12^B^NGH||||DOC123^HOUSE^GREG^^^DR|||MED||||1|||DOC123^HOUSE^GREG^^^DR|IN|",
      "AL1|1|DA|PEN^Penicillin^LOCAL|SV|Hives \\T\\ swelling",
      "OBX|1|NM|8867-4^Heart rate^LN||72|/min^per minute^UCUM|60-100|N|||F",
      "NTE|1||Admitted via A\\T\\E~next of kin\\F\\spouse"}},
    {"HL7: a file of a batch of two results, with its headers and trailers",
     HL7,
     {"FHS|^~\\&|LABSYS|NGH|||202404021200||FILE0402.HL7|||F0001",
      "BHS|^~\\&|LABSYS|NGH|||202404021200|||||B0001",
      "MSH|^~\\&|LABSYS|NGH|EHR|NGH|202404021159||ORU^R01^ORU_R01|L0001|P|2.5.1",
      "PID|1||55501234^^^NGH^MR||EVERYPERSON^ALEX",
      "OBR|1||LAB7788|2345-7^Glucose^LN|||202404021100",
      "OBX|1|NM|2345-7^Glucose^LN||5.4|mmol/L|3.9-5.8|N|||F",
      "MSH|^~\\&|LABSYS|NGH|EHR|NGH|202404021159||ORU^R01^ORU_R01|L0002|P|2.5.1",
      "PID|1||55509876^^^NGH^MR||ROE^JAMIE",
      "OBR|1||LAB7789|718-7^Hemoglobin^LN|||202404021105",
      "OBX|1|NM|718-7^Hemoglobin^LN||13.2|g/dL|12.0-17.5||||F",
      "BTS|2",
      "FTS|1"},
     {"FHS | ^~\\&|LABSYS|NGH|||202404021200||FILE0402.HL7|||F0001",
      "BHS | ^~\\&|LABSYS|NGH|||202404021200|||||B0001",
      "MSH | ^~\\&|LABSYS|NGH|EHR|NGH|202404021159||ORU^R01^ORU_R01|L0001|P|2.5.1",
      "PID|1||55501234^^^NGH^MR||EVERYPERSON^ALEX",
      "OBR|1||LAB7788|2345-7^Glucose^LN|||202404021100",
      "OBX|1|NM|2345-7^Glucose^LN||5.4|mmol/L|3.9-5.8|N|||F",
      "MSH | ^~\\&|LABSYS|NGH|EHR|NGH|202404021159||ORU^R01^ORU_R01|L0002|P|2.5.1",
      "PID|1||55509876^^^NGH^MR||ROE^JAMIE",
      "OBR|1||LAB7789|718-7^Hemoglobin^LN|||202404021105",
      "OBX|1|NM|718-7^Hemoglobin^LN||13.2|g/dL|12.0-17.5||||F",
      "BTS|2",
      "FTS|1"}},
    {"HL7: two messages, the second with its own encoding characters",
     HL7,
     {"MSH|^~\\&|SCHED|NGH|||202404020900||SIU^S12|S1|P|2.5",
      "SCH|APT-1|||||ROUTINE^Routine^HL70276",
      "MSH#$%\\*#SCHED#NGH###202404020901##SIU$S12#S2#P#2.5",
      "SCH#APT-2#####ROUTINE$Routine$HL70276",
      "AIL#1##ROOM 4*CLINIC B%ROOM 5"},
     {"MSH | ^~\\&|SCHED|NGH|||202404020900||SIU^S12|S1|P|2.5",
      "SCH|APT-1|||||ROUTINE^Routine^HL70276",
      "MSH # $%\\*|SCHED|NGH|||202404020901||SIU^S12|S2|P|2.5",
      "SCH|APT-2|||||ROUTINE^Routine^HL70276",
      "AIL|1||ROOM 4&CLINIC B~ROOM 5"}},
};

std::string failureText(const std::string& written) { return written.rfind("error", 0) == 0 ? written : ""; }

std::string sample(const std::string& name)
{
    std::ifstream in(std::string(LUMO_SAMPLES_DIR) + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The segments of a file ended by terminator (kept, unless the standard is
// HL7), a release character taking the character after it as data.
Lines segmentsOf(const std::string& text, Standard standard, char terminator, char release = 0)
{
    Lines out(1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == release && i + 1 < text.size()) {
            out.back() += text.substr(i++, 2);
            continue;
        }
        if (text[i] != terminator || standard != HL7) out.back() += text[i];
        if (text[i] == terminator) out.emplace_back();
    }
    if (out.back().empty()) out.pop_back();
    return out;
}

}  // namespace

TEST(LumoStandardFiles, EveryLineBreakFormParsesToTheSameTree)
{
    for (const File& file : kFiles) {
        const Form* forms = formsOf(file.standard);
        std::string first;
        for (int f = 0; f < 3; ++f) {
            const std::string input = inForm(file.segments, forms[f]);
            // The shipped set, and the sets that write each line-break form.
            for (int s = 0; s < 3; ++s) {
                SCOPED_TRACE(std::string(file.name) + ", " + forms[f].name + ", set writing " + forms[s].name);
                std::unique_ptr<StandardSet> set = genericSet(file.standard, forms[s].markup);
                LumoRoundTrip trip(set->builder, set->message);
                EXPECT_EQ(failureText(trip(input)), "");
                EXPECT_EQ(trip.worker().getNumBytesParsed(), static_cast<int32_t>(input.size()));
                if (first.empty()) {
                    first = trip.lastTree();
                    EXPECT_EQ(positions(trip.tree()), file.tree);
                } else {
                    EXPECT_EQ(trip.lastTree(), first);
                }
            }
        }
    }
}

TEST(LumoStandardFiles, BlanksBeforeTheLineBreaksBetweenSegmentsAreLayout)
{
    // A file whose segment terminators have blanks and tabs after them,
    // before the line break (and on lines of their own, after the last
    // segment too), parses through every generic set to the tree of the
    // file without them, with no blank in any tag or value, and to its end;
    // each set writes its own line break in their place.
    for (const File& file : kFiles) {
        const Form* forms = formsOf(file.standard);
        const std::string plain = inForm(file.segments, forms[0]);
        std::unique_ptr<StandardSet> shipped = genericSet(file.standard, forms[0].markup);
        LumoRoundTrip reference(shipped->builder, shipped->message);
        ASSERT_EQ(reference(plain), plain);
        if (file.standard == HL7) continue;
        for (const Form& blanks : kBlanksAfterTerminator) {
            const std::string input = inForm(file.segments, blanks);
            for (int s = 0; s < 3; ++s) {
                SCOPED_TRACE(std::string(file.name) + ", " + blanks.name + ", set writing " + forms[s].name);
                std::unique_ptr<StandardSet> set = genericSet(file.standard, forms[s].markup);
                LumoRoundTrip trip(set->builder, set->message);
                EXPECT_EQ(trip(input), inForm(file.segments, forms[s]));
                EXPECT_EQ(trip.worker().getNumBytesParsed(), static_cast<int32_t>(input.size()));
                EXPECT_EQ(trip.lastTree(), reference.lastTree());
                EXPECT_EQ(positions(trip.tree()), file.tree);
            }
        }
    }
}

TEST(LumoStandardFiles, EachIsWrittenBackByTheSetOfItsLineBreak)
{
    for (const File& file : kFiles) {
        const Form* forms = formsOf(file.standard);
        for (int f = 0; f < 3; ++f) {
            SCOPED_TRACE(std::string(file.name) + ", " + forms[f].name);
            std::unique_ptr<StandardSet> set = genericSet(file.standard, forms[f].markup);
            LumoRoundTrip trip(set->builder, set->message);
            const std::string input = inForm(file.segments, forms[f]);
            EXPECT_EQ(trip(input), input) << trip.lastTree();
        }
    }
}

TEST(LumoStandardFiles, SpecificSetsReadEveryLineBreakFormToTheSameTree)
{
    // The shipped messages of each specific set, with line breaks between
    // their segments, and blanks and tabs before them: every segment is
    // still resolved by its tag (no unresolved, undefined or open element in
    // the tree), the whole input is parsed, and the write gives the form
    // without line breaks back, but for its last terminator.
    struct Specific {
        std::unique_ptr<StandardSet> set;
        Standard standard;
        Lines segments;
    };
    Specific specifics[3] = {
        {std::unique_ptr<StandardSet>(new EdifactInvoic), EDIFACT, segmentsOf(sample("invoic1.edi"), EDIFACT, '\'', '?')},
        {std::unique_ptr<StandardSet>(new X12PurchaseOrder), X12, segmentsOf(sample("po850-1.x12"), X12, '~')},
        {std::unique_ptr<StandardSet>(new Hl7Admission), HL7, segmentsOf(sample("adt1.hl7"), HL7, '\r')},
    };
    for (const Specific& s : specifics) {
        ASSERT_GT(s.segments.size(), 4u);
        std::vector<Form> forms(formsOf(s.standard), formsOf(s.standard) + 3);
        if (s.standard != HL7) forms.insert(forms.end(), kBlanksAfterTerminator.begin(), kBlanksAfterTerminator.end());
        std::string first;
        for (size_t f = 0; f < forms.size(); ++f) {
            SCOPED_TRACE(s.segments[0].substr(0, 3) + ", " + forms[f].name);
            LumoRoundTrip trip(s.set->builder, s.set->message);
            const std::string input = inForm(s.segments, forms[f]);
            const std::string written = trip(input);
            const std::string plain = inForm(s.segments, forms[0]);
            EXPECT_EQ(written, plain.substr(0, plain.size() - 1));
            // The last line break too: it follows the last terminator.
            EXPECT_EQ(trip.worker().getNumBytesParsed(), static_cast<int32_t>(input.size()));
            if (f == 0) {
                first = trip.lastTree();
                for (const char* kind : {"(kind=0", "(kind=4", "(kind=5"})
                    EXPECT_EQ(first.find(kind), std::string::npos) << kind << "\n" << first;
            } else {
                EXPECT_EQ(trip.lastTree(), first);
            }
        }
    }
}

TEST(LumoStandardFiles, SpecificSetsDropEmptyPositionsAtTheEndOfASegment)
{
    // The specific sets suppress the delimiters of absent elements: an empty
    // position inside a segment keeps its place (NAD's "::" in the sample),
    // those at the end of a segment leave nothing and are not written. The
    // write also holds back the last terminator.
    struct Segment {
        const char* inSample;
        const char* read;
        const char* written;
    };
    struct Case {
        const char* name;
        std::unique_ptr<StandardSet> set;
        const char* sample;
        std::vector<Segment> segments;
    } cases[] = {
        {"EDIFACT: a component and two elements", std::unique_ptr<StandardSet>(new EdifactInvoic), "invoic1.edi",
         {{"DTM+137:20240315:102'", "DTM+137:20240315:'", "DTM+137:20240315'"},
          {"NAD+SU+4012345500004::9'", "NAD+SU+4012345500004::9++'", "NAD+SU+4012345500004::9'"}}},
        {"X12: an element of two segments", std::unique_ptr<StandardSet>(new X12PurchaseOrder), "po850-1.x12",
         {{"N3*1 DOCK ROAD~", "N3*1 DOCK ROAD*~", "N3*1 DOCK ROAD~"}, {"CTT*2~", "CTT*2*~", "CTT*2~"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = sample(c.sample);
        std::string input = file, expected = file.substr(0, file.size() - 1);
        for (const Segment& segment : c.segments) {
            const std::string from = segment.inSample;
            ASSERT_NE(file.find(from), std::string::npos) << from;
            input.replace(input.find(from), from.size(), segment.read);
            expected.replace(expected.find(from), from.size(), segment.written);
        }
        LumoRoundTrip trip(c.set->builder, c.set->message);
        EXPECT_EQ(trip(input), expected) << trip.lastTree();
    }
}

namespace {

// The self-defined nodes directly under the root, in order: name=value.
Lines selfDefined(const MessageTree& tree)
{
    Lines out;
    FITreeIterator node = tree.getRootIterator();
    if (node.isNull() || !node.moveToFirstChild()) return out;
    do {
        if (node.getCategory() == 0 && node.getMemberIndex() == -1 && node.getTagIndex() == -1)
            out.push_back(nameOf(node) + "=" + textOf(node));
    } while (node.moveToNextSibling());
    return out;
}

}  // namespace

TEST(LumoStandardFiles, SpecificSetsWriteSegmentsTheyDoNotModelWhereTheyStand)
{
    // A segment the specific set does not model is read as a self-defined
    // element (its tag, and the rest of the segment as its text) among the
    // segments of the group or message it stands in. The write puts each
    // back where it stood, with every segment after it: the file comes back
    // but for its last terminator, in every line-break form read. So does a
    // modelled segment where the model does not expect it (NAD after LIN,
    // QTY after a line's MOA, DTM after UNT), which is read as self-defined
    // too and written as it was read, with or without UNA and whatever its
    // release character; one read through a release where its segment may
    // follow ("N AD" after BGM, the release a blank) keeps it.
    const Lines outOfPlace = {
        "UNB+UNOC:3+SENDER1:14+RECEIVER1:14+240315:1200+IC0001'", "UNH+1+INVOIC:D:96A:UN'", "BGM+380+INV-7+9'",
        "NAD+BY+5412345000013::9'", "LIN+1++4000862141404:SRV'", "NAD+SU+4012345500004::9'", "QTY+47:48:PCE'",
        "MOA+203:600.00'", "QTY+47:2'", "LIN+2++4000862141411:SRV'", "UNS+S'", "MOA+77:612.50:EUR'", "UNT+12+1'",
        "DTM+137:20240315:102'", "UNZ+1+IC0001'"};
    const Lines outOfPlaceRead = {"NAD=SU+4012345500004::9", "QTY=47:2", "DTM=137:20240315:102"};
    auto after = [](Lines first, const Lines& rest) {
        first.insert(first.end(), rest.begin(), rest.end());
        return first;
    };
    Lines blankRelease = after({"UNA:+.  '"}, outOfPlace);
    blankRelease.insert(blankRelease.begin() + 4, "N AD+DP+4012345500011::9'");
    struct Case {
        const char* name;
        std::unique_ptr<StandardSet> set;
        Standard standard;
        Lines segments;
        Lines selfDefined;
    } cases[] = {
        {"EDIFACT INVOIC", std::unique_ptr<StandardSet>(new EdifactInvoic), EDIFACT,
         {"UNA:+.? '", "UNB+UNOC:3+SENDER1:14+RECEIVER1:14+240315:1200+IC0001'", "UNH+1+INVOIC:D:96A:UN'",
          // Before BGM, between the repeats of NAD and after them.
          "FTX+AAI+++DELIVER TO GATE 4'", "BGM+380+INV-2024?+17+9'", "DTM+137:20240315:102'",
          "NAD+BY+5412345000013::9++ACME CORP:PURCHASING'", "RFF+VA:123'", "NAD+SU+4012345500004::9'",
          "CUX+2:EUR:4'",
          // In the repeating line group: after its first segment, last in
          // one occurrence (between two repeats) and in the last one.
          "LIN+1++4000862141404:SRV'", "PIA+1+ABC-100:SA'", "QTY+47:48:PCE'", "MOA+203:600.00'", "ALI+++'",
          "LIN+2++4000862141411:SRV'", "QTY+47:2.5'", "TAX+7+VAT'",
          // Between the summary segments, and after the last segment.
          "UNS+S'", "MOA+77:612.50:EUR'", "CNT+2:2'", "UNT+12+1'", "UNZ+1+IC0001'", "ZZZ+END'"},
         {"FTX=AAI+++DELIVER TO GATE 4", "RFF=VA:123", "CUX=2:EUR:4", "PIA=1+ABC-100:SA", "ALI=++", "TAX=7+VAT",
          "CNT=2:2", "ZZZ=END"}},
        {"X12 850", std::unique_ptr<StandardSet>(new X12PurchaseOrder), X12,
         {"ISA*00*          *00*          *ZZ*SENDERID       *ZZ*RECEIVERID     *240315*1200*^*00501*000000001*0*P*:~",
          "GS*PO*SENDERAPP*RECEIVERAPP*20240315*1200*1*X*005010~", "ST*850*0001~",
          // Before BEG, between REF and DTM.
          "PER*BD*JOHN*TE*5551234~", "BEG*00*SA*PO-4711**20240315~", "REF*DP*038~", "CUR*BY*USD~",
          "DTM*002*20240322~",
          // In the party loop, and last in it before the line loop.
          "N1*ST*ACME WAREHOUSE*92*WH01~", "PER*DC*ANN~", "N3*1 DOCK ROAD~", "N4*SPRINGFIELD*IL*62701*US~",
          "TD5*O*2*UPSN~",
          // In the repeating line loop: after its first segment, last in one
          // occurrence (between two repeats), and the same tag as a
          // modelled segment out of its place.
          "PO1*1*48*EA*12.50*PE*UP*012345678905*VN*AB-100~", "MEA*PD*G*12.5*LB~", "PID*F****RED WIDGET~",
          "SCH*48*EA~", "PO1*2*2.5*KG*3.10**VN*CD-200~", "REF*VN*X-9~",
          // Between the summary segments, and after the last segment.
          "CTT*2~", "AMT*TT*612.50~", "SE*12*0001~", "GE*1*1~", "IEA*1*000000001~", "TXI*ST*1.50~"},
         {"PER=BD*JOHN*TE*5551234", "CUR=BY*USD", "PER=DC*ANN", "TD5=O*2*UPSN", "MEA=PD*G*12.5*LB", "SCH=48*EA",
          "REF=VN*X-9", "AMT=TT*612.50", "TXI=ST*1.50"}},
        {"HL7 ADT^A01", std::unique_ptr<StandardSet>(new Hl7Admission), HL7,
         {// Before MSH and after it, between PID and PV1.
          "ZHD|head", "MSH|^~\\&|ADMIT|GENHOSP|RECEIVER|CENTRAL|202403151200||ADT^A01^ADT_A01|MSG00001|P|2.5",
          "ZEV|1|custom^event", "EVN|A01|202403151155", "PID|1||123456^^^GENHOSP&1.2.3&ISO^MR||DOE^JOHN||19800101|M",
          "PD1|||GENHOSP^^1234", "PV1|1|I|WARD1^101^B",
          // Between the repeats of NTE, and after the last segment.
          "NTE|1||first", "ZNT|x~y&z", "NTE|2||second", "ZAF|end"},
         {"ZHD=head", "ZEV=1|custom^event", "PD1=||GENHOSP^^1234", "ZNT=x~y&z", "ZAF=end"}},
        {"EDIFACT INVOIC, modelled segments out of place", std::unique_ptr<StandardSet>(new EdifactInvoic), EDIFACT,
         outOfPlace, outOfPlaceRead},
        {"EDIFACT INVOIC, modelled segments out of place, after UNA", std::unique_ptr<StandardSet>(new EdifactInvoic),
         EDIFACT, after({"UNA:+.? '"}, outOfPlace), outOfPlaceRead},
        {"EDIFACT INVOIC, modelled segments out of place, a blank release character",
         std::unique_ptr<StandardSet>(new EdifactInvoic), EDIFACT, blankRelease,
         after({"NAD=DP+4012345500011::9"}, outOfPlaceRead)},
    };
    for (const Case& c : cases) {
        const Form* forms = formsOf(c.standard);
        const std::string plain = inForm(c.segments, forms[0]);
        for (int f = 0; f < 3; ++f) {
            SCOPED_TRACE(std::string(c.name) + ", " + forms[f].name);
            LumoRoundTrip trip(c.set->builder, c.set->message);
            const std::string input = inForm(c.segments, forms[f]);
            EXPECT_EQ(trip(input), plain.substr(0, plain.size() - 1)) << trip.lastTree();
            EXPECT_EQ(trip.worker().getNumBytesParsed(), static_cast<int32_t>(input.size()));
            EXPECT_EQ(selfDefined(trip.tree()), c.selfDefined) << trip.lastTree();
        }
    }
}

namespace {

// The first node of the tree whose value is text.
MessageTree::NodeId nodeHolding(const MessageTree& tree, const std::string& text)
{
    for (MessageTree::NodeId id = 0; id < tree.nodeCount(); ++id) {
        const PWFData* value = tree.fields(id).value;
        if (!value || !value->getStringValue() || value->getStringLength() != static_cast<int32_t>(text.size()))
            continue;
        if (std::equal(text.begin(), text.end(), value->getStringValue(),
                       [](char c, unsigned short u) { return static_cast<unsigned char>(c) == u; }))
            return id;
    }
    return MessageTree::NO_NODE;
}

PWFData stringValue(const std::string& text)
{
    std::vector<unsigned short> units(text.begin(), text.end());
    units.push_back(0);
    return PWFData(VornWstring(units.data()));
}

}  // namespace

TEST(LumoStandardFiles, AValueHoldingMarkupIsReleasedWhereTheSetHasARelease)
{
    // A host gives a value every character the set reads as markup. The
    // EDIFACT sets write the release character before each of them and
    // before nothing else (the generic sets read "*" as the repetition
    // separator, the INVOIC reads no repetitions), and the file reads back to
    // the tree the host wrote, through every shipped set. The X12 and HL7
    // sets have no release character: they write the value as it stands,
    // and it reads back split. (A terminator must leave a tag after it: the
    // X12 value's "E*" is one, where "E~" would end the message there.)
    const std::string edifactValue = "A*B+C:D'E?F\r\nG. H";
    const std::string x12Value = "A*B:C^D~E*\r\nF";
    const std::string hl7Value = "A|B^C~D&E\rF\nG";
    struct Case {
        Standard standard;
        std::function<StandardSet*()> specific;
        const char* sample;
        const char* edited;  // the value the host replaces
        std::string value;
        std::string byGeneric;   // the value as the generic sets write it
        std::string bySpecific;  // as the specific set writes it
    } cases[] = {
        {EDIFACT, [] { return new EdifactInvoic; }, "invoic1.edi", "INV-2024+17", edifactValue,
         "A?*B?+C?:D?'E??F?\r?\nG. H", "A*B?+C?:D?'E??F?\r?\nG. H"},
        {X12, [] { return new X12PurchaseOrder; }, "po850-1.x12", "RED WIDGET", x12Value, x12Value, x12Value},
        {HL7, [] { return new Hl7Admission; }, "adt1.hl7", "ADMIT", hl7Value, hl7Value, hl7Value},
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<StandardSet>> sets;
        for (int f = 0; f < 3; ++f) sets.push_back(genericSet(c.standard, formsOf(c.standard)[f].markup));
        sets.emplace_back(c.specific());
        for (size_t i = 0; i < sets.size(); ++i) {
            const bool specific = i == 3;
            SCOPED_TRACE(std::string(c.sample) + (specific ? ", specific set" : ", generic set writing ") +
                         (specific ? "" : formsOf(c.standard)[i].name));
            LumoRoundTrip trip(sets[i]->builder, sets[i]->message);
            ASSERT_EQ(failureText(trip(sample(c.sample))), "");
            const MessageTree::NodeId node = nodeHolding(trip.tree(), c.edited);
            ASSERT_NE(node, MessageTree::NO_NODE) << trip.lastTree();
            trip.tree().setValue(node, stringValue(c.value), false);
            const std::string written = trip.write(trip.tree());
            EXPECT_NE(written.find(specific ? c.bySpecific : c.byGeneric), std::string::npos) << written;
            LumoRoundTrip again(sets[i]->builder, sets[i]->message);
            const std::string rewritten = again(written);
            if (c.standard == EDIFACT) {
                EXPECT_EQ(failureText(rewritten), "");
                EXPECT_EQ(treeDifference(trip.tree(), again.tree()), "");
            } else {
                EXPECT_NE(treeDifference(trip.tree(), again.tree()), "");
            }
        }
    }
}

TEST(LumoStandardFiles, TheDocumentedLimits)
{
    // The service strings carry no repetition separator: X12 reads ISA11 as
    // data, and "!" is no repetition separator there, "^" is. HL7 escape
    // sequences stay in the text, and an MSH-2 of five characters is refused.
    struct Case {
        const char* name;
        Standard standard;
        std::string input;
        std::string found;  // in the tree, or the start of the failure
    } cases[] = {
        {"X12: ISA11 is data", X12,
         "ISA*00*          *00*          *ZZ*A              *ZZ*B              *240402*0815*!*00501*000000001*0*P*:~"
         "REF*DP*A!B^C~",
         "REF|DP|A!B~C"},
        {"HL7: escape sequences are text", HL7, "MSH|^~\\&|A\rNTE|1||x \\F\\ y \\E\\ z\r", "NTE|1||x \\F\\ y \\E\\ z"},
        {"HL7: MSH-2 of five characters", HL7, "MSH|^~\\&#|A\rNTE|1\r",
         "error 0x4000152D | Lumo General Error | EncodingCharacters | /HL7/MSH/EncodingCharacters | 10 "
         "{0xC00015E2 | Invalid length for HL7 service string - valid lengths are 2,3 or 4 characters | ^~\\&# | "
         "EncodingCharacters}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<StandardSet> set = genericSet(c.standard, L"");
        LumoRoundTrip trip(set->builder, set->message);
        const std::string written = trip(c.input);
        if (c.found.rfind("error", 0) == 0) {
            EXPECT_EQ(written, c.found);
            continue;
        }
        EXPECT_EQ(written, c.input);
        const Lines tree = positions(trip.tree());
        EXPECT_NE(std::find(tree.begin(), tree.end(), c.found), tree.end()) << trip.lastTree();
    }
}

TEST(LumoStandardFiles, ALineBreakInAValueIsDataWhereTheFileSaysSo)
{
    // A line break inside a value is data: EDIFACT writes it released, so
    // that it never reads as layout between segments. Blanks and tabs are
    // layout only between a terminator and the line break after it: blanks
    // before a terminator end the value before it (HL7: before the line
    // break that ends the segment, so that blanks between two line breaks
    // are a segment), and blanks after the last line break, or after a
    // terminator with no line break after them, start the next segment's
    // tag, where a write puts them back and the written file reads them
    // again (each written file parses and writes to itself).
    const std::string isa =
        "ISA*00*          *00*          *ZZ*A              *ZZ*B              *240402*0815*^*00501*000000001*0*P*:~";
    struct Case {
        const char* name;
        Standard standard;
        const wchar_t* lineBreak;  // the set's: "" the shipped one
        std::string input;
        std::string found;    // a line of positions()
        std::string written;  // empty: the input
    } cases[] = {
        {"EDIFACT: released line breaks", EDIFACT, L"", "UNB+UNOC:3+A+B'FTX+AAI+++LINE 1?\r?\nLINE 2'UNZ+1+7'",
         "FTX|AAI|||LINE 1\r\nLINE 2", ""},
        {"EDIFACT: a line break inside a value", EDIFACT, L"", "UNB+UNOC:3+A+B'FTX+AAI+++LINE 1\nLINE 2'UNZ+1+7'",
         "FTX|AAI|||LINE 1\nLINE 2", "UNB+UNOC:3+A+B'FTX+AAI+++LINE 1?\nLINE 2'UNZ+1+7'"},
        {"X12: blanks before a tag", X12, L"", isa + "  GS*PO~", "  GS|PO", ""},
        {"X12: blanks that end a value, then layout", X12, L"", isa + "N3*12 HARBOUR ROAD  ~ \n\t\nN4*PORTSMOUTH~\r\n",
         "N3|12 HARBOUR ROAD  ", isa + "N3*12 HARBOUR ROAD  ~N4*PORTSMOUTH~"},
        {"X12: blanks in a component before the terminator", X12, L"", isa + "N4* :\t~\r\n", "N4| ^\t",
         isa + "N4* :\t~"},
        {"X12: blanks after the last line break", X12, L"", isa + " \n  GS*PO~\t\n", "  GS|PO", isa + "  GS*PO~"},
        {"X12, the set writing LF: blanks after a terminator", X12, L"<LF>", isa + "  GS*PO~", "  GS|PO",
         isa + "\n  GS*PO~\n"},
        {"EDIFACT: a value of blanks, then layout", EDIFACT, L"", "UNB+UNOC:3+A+B'\nFTX+AAI+++  ' \r\n\t\nUNZ+1+7'\t\n",
         "FTX|AAI|||  ", "UNB+UNOC:3+A+B'FTX+AAI+++  'UNZ+1+7'"},
        {"EDIFACT: a released blank after a terminator that is a line break", EDIFACT, L"",
         "UNA:+.? \nUNB+A\r? FTX+1\n", " FTX|1", "UNA:+.? \nUNB+A\n FTX+1\n"},
        {"HL7: blanks before the line break that ends a segment", HL7, L"",
         "MSH|^~\\&|A \rNTE|1||note \t\r\nOBX|1\n", "NTE|1||note \t", "MSH|^~\\&|A \rNTE|1||note \t\rOBX|1\r"},
        {"HL7: blanks between two line breaks", HL7, L"", "MSH|^~\\&|A\r \t\r\nNTE|1\r", " \t",
         "MSH|^~\\&|A\r \t\rNTE|1\r"},
        {"HL7: a tab after the line break that ends a segment", HL7, L"", "MSH|^~\\&|A\r\n\tNTE|1\r", "\tNTE|1",
         "MSH|^~\\&|A\r\tNTE|1\r"},
        {"X12: blanks at the end with no line break", X12, L"", isa + "GS*PO~ ", " ", isa + "GS*PO~ ~"},
        {"X12, the set writing LF: a line of blanks after the line break a terminator took starts a segment", X12, L"<LF>", isa + "\nGS*PO~\n \nST~\n",
         " \nST", isa + "\nGS*PO~\n \nST~\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<StandardSet> set = genericSet(c.standard, c.lineBreak);
        LumoRoundTrip trip(set->builder, set->message);
        const std::string written = c.written.empty() ? c.input : c.written;
        EXPECT_EQ(trip(c.input), written);
        const Lines tree = positions(trip.tree());
        EXPECT_NE(std::find(tree.begin(), tree.end(), c.found), tree.end()) << trip.lastTree();
        EXPECT_EQ(trip(written), written) << trip.lastTree();
    }
}
