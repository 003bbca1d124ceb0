// The branch resolver answers the common questions (the tagged first member
// of a structure, the next tagged sibling, another occurrence of a member or
// of a group that starts with a tag, levels that end on the way) on the live
// position, and leaves every other question, and every question while trace
// is on, to its full search. Both ways must give the same parse: each sample
// file through each set that reads it, whole, cut short and with one byte
// changed, sends the same events and fails with the same error with debug
// trace on as with trace off.
#include "lumopluginfixture.h"
#include "ordersdictionary.h"
#include "recordcapture.h"
#include "standardsdictionaries.h"
#include "testfiles.h"

namespace {

// The message itself, then cut after every eighth of it, then with the byte
// at each eighth turned into a tag-like letter.
std::vector<std::string> variants(const std::string& sample)
{
    std::vector<std::string> out = {sample};
    for (size_t part = 1; part < 8; ++part) {
        const size_t at = sample.size() * part / 8;
        out.push_back(sample.substr(0, at));
        std::string changed = sample;
        changed[at] = 'Q';
        out.push_back(changed);
    }
    return out;
}

}  // namespace

TEST(LumoTracedSearch, EverySampleParsesAlikeWithAndWithoutTrace)
{
    const OrdersDictionary orders;
    const EdifactInvoic invoic;
    const EdifactGeneric edifact;
    const X12PurchaseOrder po850;
    const X12Generic x12;
    const Hl7Admission adt;
    const Hl7Generic hl7;
    struct Set {
        const DictBuilder& builder;
        int32_t message;
        const char* files;  // the samples' file-name start and extension
        const char* extension;
    };
    const Set sets[] = {
        {orders.builder, orders.orders, "orders", ".edi"}, {invoic.builder, invoic.message, "invoic", ".edi"},
        {edifact.builder, edifact.message, "", ".edi"},    {po850.builder, po850.message, "po850", ".x12"},
        {x12.builder, x12.message, "", ".x12"},            {adt.builder, adt.message, "adt", ".hl7"},
        {hl7.builder, hl7.message, "", ".hl7"},
    };
    size_t parsed = 0;
    for (const Set& set : sets) {
        LumoSession session(set.builder);
        for (const std::string& path : filesIn(LUMO_SAMPLES_DIR, set.extension)) {
            if (path.rfind(std::string(LUMO_SAMPLES_DIR) + "/" + set.files, 0) != 0) continue;
            for (const std::string& input : variants(fileContents(path))) {
                SCOPED_TRACE(path + ": " + input.substr(0, 60));
                const std::vector<std::string> plain = session.parse(input, set.message);
                std::vector<std::string> traced;
                {
                    RecordCapture records(4);
                    traced = session.parse(input, set.message);
                }
                EXPECT_EQ(plain, traced);
                ++parsed;
            }
        }
    }
    // Every set found its samples: 2 ORDERS, 2 INVOIC, 5 EDIFACT, 2 850, 3 X12,
    // 2 ADT and 3 HL7 files, 15 inputs each.
    EXPECT_EQ(19u * 15u, parsed);
}

// A segment terminator that is only a line break is pushed for every
// segment the short way while trace is off: segments ended by CR, LF, CR LF
// or a mix, with blank lines, a line break where a value or a separator is
// due, and cut short, read alike either way, with a "<CR>", an "<LF>" and
// a "<CR><LF>" terminator.
TEST(LumoTracedSearch, LineBreakTerminatorsParseAlikeWithAndWithoutTrace)
{
    const Hl7Generic cr;
    const Hl7Generic lf(L"<LF>");
    const Hl7Generic crLf(L"<CR><LF>");
    const std::string header = "MSH|^~\\&|A|B";
    const std::string messages[] = {
        header + "\rPID|1|a^b~c\rOBX|2\r",
        header + "\nPID|1|a^b~c\nOBX|2\n",
        header + "\r\nPID|1|a^b~c\r\nOBX|2\r\n",
        header + "\rPID|1\n\nOBX|2\r\n\r\nZZZ\r",
        header + "\rPID|1|\r|x\rOBX|^\r~\r",
        header + "\rPID|1|a^b~c\rOBX|2",
        header + "\rPID|1|a^b~c\r\n\nOBX",
        "MSH!@#$%!A\rPID!1@2#3\nOBX!\r\n",
    };
    for (const Hl7Generic* set : {&cr, &lf, &crLf}) {
        LumoSession session(set->builder);
        for (const std::string& message : messages) {
            SCOPED_TRACE(message);
            const std::vector<std::string> plain = session.parse(message, set->message);
            std::vector<std::string> traced;
            {
                RecordCapture records(4);
                traced = session.parse(message, set->message);
            }
            EXPECT_EQ(plain, traced);
        }
    }
}

namespace {

// A message set in UTF-8, of messaging standard 0 unless given.
void startSet(DictBuilder& b, const wchar_t* name, const wchar_t* set, int64_t standard = 0)
{
    b.name(name).messageSet(set);
    b.messageSetProperty(L"Messaging Standard", standard);
    b.messageSetProperty(L"Default CCSID", 1208);
}

// Segments as tagged values ("B+3'"), in a message that ends with "'" as its
// group does, so that the end of a group's last segment has two meanings:
//   Msg (sequence): H "H" 1..1, G untagged 0..n of GT, B2 "B" 0..1, T "T" 0..1
//   GT (sequence): A "A" 0..1, B "B" 1..1, C "C" 0..2
// B2 shares its tag with GT's B, so taking the sibling where the full search
// takes another G (or the other way round) shows in the events.
struct GroupModel {
    DictBuilder builder{L"LUMO"};
    int32_t message = -1;
    explicit GroupModel(int64_t standard = 0)
    {
        DictBuilder& b = builder;
        startSet(b, L"Groups", L"GROUP_SET", standard);
        const int32_t str = b.simpleType(L"string", LT_STRING);
        const int32_t msg = b.complexType(L"MsgType", 5, 2);
        const int32_t gt = b.complexType(L"GT", 5, 2);
        for (int32_t t : {msg, gt}) {
            b.typeProperty(t, L"Data Element Separation", int64_t{0});
            b.typeProperty(t, L"Tag Data Separator", L"+");
            b.typeProperty(t, L"Delimiter", L"'");
        }
        struct Row {
            int32_t type;
            const wchar_t* name;
            const wchar_t* tag;
            int32_t min, max;
        };
        const Row rows[] = {{msg, L"H", L"H", 1, 1}, {gt, L"A", L"A", 0, 1}, {gt, L"B", L"B", 1, 1},
                            {gt, L"C", L"C", 0, 2}};
        for (const Row& r : rows) b.memberProperty(b.member(r.type, b.element(r.name, str), r.min, r.max), L"Tag", r.tag);
        b.localMember(msg, L"G", gt, 'G', 0, -1);
        b.memberProperty(b.member(msg, b.element(L"B2", str), 0, 1), L"Tag", L"B");
        b.memberProperty(b.member(msg, b.element(L"T", str), 0, 1), L"Tag", L"T");
        message = b.message(L"Msg", msg);
    }
};

}  // namespace

TEST(LumoTracedSearch, GroupsAndTheirSiblingsAreFoundAlikeWithAndWithoutTrace)
{
    const GroupModel model;
    LumoSession session(model.builder);
    const char* const texts[] = {
        "H+1'A+2'B+3'C+4'C+5'A+6'B+7'T+8'",  // a group again by its first member
        "H+1'B+3'B+4'T+8'",                  // again by its second: the first is optional
        "H+1'A+2'B+3'C+4'C+5'C+6'T+8'",      // one C too many: no member takes it
        "H+1'A+2'A+3'B+4'",                  // A again before B: a new group
        "H+1'T+8'",                          // no group
        "H+1'A+2'X+5'B+3'",                  // an undeclared tag
        "H+1'A+2'B+3'",                      // the message ends in a group
        "H+1'A+2'B+3'T",                     // ... and in a tag
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const std::vector<std::string> plain = session.parse(text, model.message);
        std::vector<std::string> traced;
        {
            RecordCapture records(4);
            traced = session.parse(text, model.message);
        }
        EXPECT_EQ(plain, traced);
    }
}

// Under messaging standard 3 the tagged members of a Tagged Delimited level
// are segments: a tag alone, followed by markup or by the end of the data,
// is the segment without fields, and empty segments (a terminator right
// after a terminator) before a tag, open ones too, are passed over. Each
// text reads, traced or not, as its twin with every separator and no empty
// segment does, to its end. Under standard 0 a tag still needs its
// separator, and an empty segment is none: the parse ends before the first
// tag without one (or, here, where no meaning of the terminator lets the
// search go on).
TEST(LumoTracedSearch, SegmentsOfSegmentedTextAreFoundAlikeWithAndWithoutTrace)
{
    const GroupModel segmented(3), unsegmented;
    LumoSession session(segmented.builder), standardZero(unsegmented.builder);
    const struct {
        std::string text;
        std::string twin;
        int32_t readUnderStandardZero;
    } cases[] = {
        {"H'A'B'C'C'T", "H+'A+'B+'C+'C+'T+", 0},  // each segment its tag alone, the last at the end
        {"H+1'A+2'X+5'B", "H+1'A+2'X+5'B+", 12},  // open content, then a tag alone
        {"H+1'B'B'B", "H+1'B+'B+'B+", 4},        // a group again by its second member, then B2
        {"H+1''A+2'''B+3''T+8'", "H+1'A+2'B+3'T+8'", 4},   // empty segments
        {"''H+1'", "H+1'", 0},                              // before the first segment
        {"H+1'A+2' '\n' \r\n'T+8'", "H+1'A+2'T+8'", 8},     // with layout between them
        {"H+1'A+2''X+5'B''C", "H+1'A+2'X+5'B+'C+", 13},      // before open content and after it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<std::string> plain = session.parse(c.text, segmented.message);
        EXPECT_EQ(session.lastBytes(), static_cast<int32_t>(c.text.size()));
        std::vector<std::string> traced;
        {
            RecordCapture records(4);
            traced = session.parse(c.text, segmented.message);
        }
        EXPECT_EQ(plain, traced);
        EXPECT_EQ(plain, session.parse(c.twin, segmented.message));
        standardZero.parse(c.text, unsegmented.message);
        EXPECT_EQ(standardZero.lastBytes(), c.readUnderStandardZero);
    }
}

namespace {

// A segment shaped as in the generic sets, one per message, with bounded
// repeats so that too many of them can be given:
//   SegmentType (delimited "+", terminator "'"): Tag 1..1, Element 0..3 "+"
//   ElementType (no markup of its own): Repetition 0..2 "*"
//   RepetitionType (no markup of its own): Component integer 0..n ":"
// The element and repetition levels only contain their repeating member.
// Their start is taken short unless trace is on, when every level runs its
// full start: both give the same parse.
struct WrapperModel {
    DictBuilder builder{L"LUMO"};
    int32_t message = -1;
    WrapperModel()
    {
        DictBuilder& b = builder;
        startSet(b, L"Wrappers", L"WRAPPER_SET");
        const int32_t str = b.simpleType(L"string", LT_STRING);
        const int32_t integer = b.simpleType(L"integer", LT_INTEGER);
        const int32_t segment = b.complexType(L"SegmentType", 5);
        const int32_t element = b.complexType(L"ElementType", 5);
        const int32_t repetition = b.complexType(L"RepetitionType", 5);
        for (int32_t t : {segment, element, repetition}) {
            b.typeProperty(t, L"Data Element Separation", int64_t{2});
            b.typeProperty(t, L"Suppress Absent Element Delimiter", int64_t{0});
        }
        b.typeProperty(segment, L"Delimiter", L"+");
        b.typeProperty(segment, L"Group Terminator", L"'");
        b.member(segment, b.element(L"Tag", str), 1, 1);
        b.memberProperty(b.member(segment, b.element(L"Element", element), 0, 3), L"Repeating Element Delimiter",
                         L"+");
        b.memberProperty(b.member(element, b.element(L"Repetition", repetition), 0, 2),
                         L"Repeating Element Delimiter", L"*");
        b.memberProperty(b.member(repetition, b.element(L"Component", integer), 0, -1), L"Repeating Element Delimiter",
                         L":");
        message = b.message(L"Seg", segment);
    }
};

}  // namespace

TEST(LumoTracedSearch, WrapperLevelsParseAlikeWithAndWithoutTrace)
{
    const WrapperModel model;
    LumoSession session(model.builder);
    const std::string notANumber = "error 0x4000152D | Lumo General Error | Component | "
                                   "/Seg/Element/Repetition/Component | ";
    const struct {
        const char* text;
        std::string error;  // the failure closing the events; empty for none
    } cases[] = {
        {"T'", ""},                // no element
        {"T+1'", ""},              // one of each
        {"T+1:2*3:4+5*6+7'", ""},  // several of each, up to the last element allowed
        {"T+1++2'", ""},           // an empty element between two
        {"T+1*'", ""},             // an empty last repetition
        {"T+1+'", ""},             // an empty last element
        {"T+1:2", ""},             // the data ends inside a component
        // One repetition, one element too many: their separator is no markup
        // any more and stays in the value.
        {"T+1*2*3'", notANumber + "8 {0xC0001700 | Not a number | 2*3}"},
        {"T+1+2+3+4'", notANumber + "10 {0xC0001700 | Not a number | 3+4}"},
        {"T+1*2:x+3'", notANumber + "8 {0xC0001700 | Not a number | x}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<std::string> plain = session.parse(c.text, model.message);
        std::vector<std::string> traced;
        {
            RecordCapture records(4);
            traced = session.parse(c.text, model.message);
        }
        EXPECT_EQ(plain, traced);
        ASSERT_FALSE(plain.empty());
        if (c.error.empty()) {
            EXPECT_EQ("endMessage(-)", plain.back());
        } else {
            EXPECT_EQ(c.error, plain.back());
        }
    }
}
