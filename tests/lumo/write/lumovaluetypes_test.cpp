// Values a host puts on an element of another logical type than their own,
// written through the host's checked write by the Lumo plug-in loaded as
// the host loads it. A value is written as the element's type holds it
// when that is exact, and reads back so; otherwise the write is refused
// with 0x40001547, naming the element, its type and the value. A text is
// written as the text it is.
#include "datacnv.h"
#include "hosttext.h"
#include "lumodictbuilder.h"
#include "lumodictdefs.h"
#include "lumopluginfixture.h"
#include "standardsdictionaries.h"
#include "testfiles.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>

namespace {

// V (Tagged Delimited, "=", ":") and X (Tagged Fixed Length, "="), each with
// an optional element of every logical type: I integer, F float, D decimal
// (both written with every digit they have), T date-time "yyyyMMdd", B
// boolean ("T" and "F"), S string, P interval, Y binary of 2 bytes. In X the
// numbers are right-justified with "0" (I 4, F and D 6), the others
// left-justified with blanks (S 10, P 3), and a read takes the padding off.
struct EveryType {
    DictBuilder b{L"LUMO"};
    int32_t variable = -1, fixed = -1;

    EveryType()
    {
        b.messageSetProperty(L"Messaging Standard", int64_t{0});
        b.messageSetProperty(L"Default CCSID", 1208);
        b.messageSetProperty(L"Trim Fix Len String", int64_t{TRIM_PADDING});
        b.messageSetProperty(L"Tag Length", int64_t{0});
        b.messageSetProperty(L"Decimal Point", L".");
        b.messageSetProperty(L"Boolean True Representation", L"T");
        b.messageSetProperty(L"Boolean False Representation", L"F");
        struct Field {
            const wchar_t* name;
            ELogicalType type;
            int64_t length;  // in X
        } const fields[] = {{L"I", LT_INTEGER, 4}, {L"F", LT_FLOAT, 6},    {L"D", LT_DECIMAL, 6},
                            {L"T", LT_DATETIME, 8}, {L"B", LT_BOOLEAN, 1}, {L"S", LT_STRING, 10},
                            {L"P", LT_INTERVAL, 3}, {L"Y", LT_BINARY, 2}};
        const int32_t variableType = b.complexType(L"VariableType", 5);
        const int32_t fixedType = b.complexType(L"FixedType", 5);
        variable = b.message(L"V", variableType);
        fixed = b.message(L"X", fixedType);
        b.typeProperty(variableType, L"Data Element Separation", int64_t{0});
        b.typeProperty(variableType, L"Tag Data Separator", L"=");
        b.typeProperty(variableType, L"Delimiter", L":");
        b.typeProperty(fixedType, L"Data Element Separation", int64_t{1});
        b.typeProperty(fixedType, L"Tag Data Separator", L"=");
        for (const Field& f : fields) {
            const int32_t element = b.element(f.name, b.simpleType(f.name, f.type));
            for (const int32_t type : {variableType, fixedType}) {
                const bool isFixed = type == fixedType;
                const int32_t m = b.member(type, element, 0, 1);
                b.memberProperty(m, L"Tag", f.name);
                if (isFixed || f.type == LT_BINARY) b.memberProperty(m, L"Length", f.length);
                if (f.type == LT_FLOAT || f.type == LT_DECIMAL) b.memberProperty(m, L"Precision", int64_t{-1});
                if (f.type == LT_DATETIME) b.memberProperty(m, L"Format", L"yyyyMMdd");
                if (!isFixed || f.type == LT_BINARY) continue;
                const bool number = f.type == LT_INTEGER || f.type == LT_FLOAT || f.type == LT_DECIMAL;
                b.memberProperty(m, L"Justification", int64_t{number ? JUST_RIGHT : JUST_LEFT});
                b.memberProperty(m, L"Padding Character", number ? L"0" : L" ");
            }
        }
    }
};

// The first node of the tree of that name that holds a value.
MessageTree::NodeId nodeNamed(const MessageTree& tree, const VornWstring& name)
{
    for (MessageTree::NodeId id = 0; id < tree.nodeCount(); ++id) {
        const MessageTreeFields f = tree.fields(id);
        if (f.name && *f.name == name && f.value) return id;
    }
    return MessageTree::NO_NODE;
}

// The node's value as the tree prints it; "no node" when there is none.
std::string valueOf(const MessageTree& tree, const VornWstring& name)
{
    const MessageTree::NodeId id = nodeNamed(tree, name);
    if (id == MessageTree::NO_NODE) return "no node";
    const PWFData* value = tree.fields(id).value;
    return value ? valueText(*value) : "no value";
}

// Parses input, gives the node of that name the value and writes the tree:
// the bytes, or "error <describe>".
std::string writeEdited(LumoRoundTrip& trip, const std::string& input, const VornWstring& name, const PWFData& value)
{
    const std::string parsed = trip(input);
    if (parsed.rfind("error", 0) == 0) return "parse of the input: " + parsed;
    const MessageTree::NodeId id = nodeNamed(trip.tree(), name);
    if (id == MessageTree::NO_NODE) return "no node in " + trip.lastTree();
    trip.tree().setValue(id, value, false);
    return trip.write(trip.tree());
}

std::string refusal(const std::string& message, const std::string& element, const std::string& type,
                    const std::string& value)
{
    return "error 0x40001547 | Lumo writing error | " + message +
           " {0x40001547 | A value of another type cannot be written exactly as its element's type | " + element +
           " | " + type + " | " + value + "}";
}

PWFData text(const wchar_t* t) { return PWFData(W(t)); }
PWFData decimal(const wchar_t* t) { return PWFData(W(t), LT_DECIMAL); }
PWFData integer(long long i) { return PWFData(i); }
PWFData real(double d) { return PWFData(d); }
PWFData truth(bool b) { return PWFData(b); }
PWFData natural(unsigned long long u) { return PWFData(static_cast<long long>(u), true); }

PWFData date()
{
    PWFDateTime d;
    d.year = 2024;
    d.month = 3;
    d.day = 15;
    d.kind = PWFDateTime::DATE;
    return PWFData(d);
}

PWFData interval()
{
    PWFInterval i;
    i.days = 2;
    return PWFData(i);
}

PWFData bytes()
{
    static const unsigned char b[] = {0x01, 0x02};
    return PWFData(b, 2, LT_BINARY, OWN_COPY);
}

std::string sample(const char* name) { return fileContents(std::string(LUMO_SAMPLES_DIR) + "/" + name); }

}  // namespace

TEST(LumoWriterValueTypes, WrittenAsTheElementsTypeHoldsThemOrRefused)
{
    // Each row: the element, the value, the text written in V and in X, and
    // what that text reads back as (in both). A row without a text in V is
    // refused in both, and its last column is the value's text in the
    // refusal; a row without a text in X is one that X's field is too
    // short for, checked in V alone.
    struct Row {
        const char* element;
        PWFData value;
        const char* variable;
        const char* fixed;
        const char* back;
    };
    const char* const refused = nullptr;
    const Row rows[] = {
        // Integer elements: whole numbers within 64 bits; 0 and 1 for a
        // boolean.
        {"I", text(L"12"), "12", "0012", "integer:12"},
        {"I", integer(9), "9", "0009", "integer:9"},
        {"I", real(9.0), "9", "0009", "integer:9"},
        {"I", real(-9223372036854775808.0), "-9223372036854775808", nullptr, "integer:-9223372036854775808"},
        {"I", real(7.9), refused, refused, "7.9"},
        {"I", real(9223372036854775808.0), refused, refused, "9223372036854775808"},
        {"I", real(INFINITY), refused, refused, "INF"},
        {"I", decimal(L"9"), "9", "0009", "integer:9"},
        {"I", decimal(L"-12.000"), "-12", "-012", "integer:-12"},
        {"I", decimal(L"1.5E3"), "1500", "1500", "integer:1500"},
        {"I", decimal(L"-9223372036854775808"), "-9223372036854775808", nullptr, "integer:-9223372036854775808"},
        {"I", decimal(L"9.5"), refused, refused, "9.5"},
        {"I", decimal(L"9223372036854775808"), refused, refused, "9223372036854775808"},
        {"I", decimal(L"9 items"), refused, refused, "9 items"},
        {"I", truth(true), "1", "0001", "integer:1"},
        {"I", truth(false), "0", "0000", "integer:0"},
        {"I", date(), refused, refused, "2024-03-15"},
        {"I", interval(), refused, refused, "P2D"},
        {"I", bytes(), refused, refused, "0102"},
        // An unsigned integer past the signed range; one within it.
        {"I", natural(18446744073709551615ULL), refused, refused, "18446744073709551615"},
        {"I", natural(7), "7", "0007", "integer:7"},
        // Float elements: numbers whose digits a double holds.
        {"F", text(L"12"), "12", "000012", "float:12"},
        {"F", integer(-9), "-9", "-00009", "float:-9"},
        {"F", integer(9007199254740992), "9007199254740992", nullptr, "float:9007199254740992"},
        {"F", integer(9007199254740993), refused, refused, "9007199254740993"},
        {"F", real(2.5), "2.5", "0002.5", "float:2.5"},
        {"F", decimal(L"0.1"), "0.1", "0000.1", "float:0.10000000000000001"},
        {"F", decimal(L"1.0000000000000001"), refused, refused, "1.0000000000000001"},
        {"F", decimal(L"1E400"), refused, refused, "1E400"},
        {"F", truth(true), "1", "000001", "float:1"},
        {"F", date(), refused, refused, "2024-03-15"},
        {"F", bytes(), refused, refused, "0102"},
        {"F", natural(9223372036854775808ULL), "9223372036854776000", nullptr, "float:9.2233720368547758e+18"},
        {"F", natural(18446744073709551615ULL), refused, refused, "18446744073709551615"},
        // Decimal elements: every finite number, a float as its shortest
        // digits.
        {"D", text(L"12"), "12", "000012", "decimal:\"12\""},
        {"D", integer(-9223372036854775807 - 1), "-9223372036854775808", nullptr,
         "decimal:\"-9223372036854775808\""},
        {"D", real(7.9), "7.9", "0007.9", "decimal:\"7.9\""},
        {"D", real(1.5e20), "150000000000000000000", nullptr, "decimal:\"150000000000000000000\""},
        {"D", real(-2.5e-7), "-0.00000025", nullptr, "decimal:\"-0.00000025\""},
        {"D", real(NAN), refused, refused, "NaN"},
        {"D", decimal(L"9.5"), "9.5", "0009.5", "decimal:\"9.5\""},
        {"D", truth(false), "0", "000000", "decimal:\"0\""},
        {"D", date(), refused, refused, "2024-03-15"},
        {"D", bytes(), refused, refused, "0102"},
        {"D", natural(18446744073709551615ULL), "18446744073709551615", nullptr, "decimal:\"18446744073709551615\""},
        // Date-time elements: a date-time or a text.
        {"T", text(L"20240315"), "20240315", "20240315", "datetime:2024-03-15 (date)"},
        {"T", integer(20240315), refused, refused, "20240315"},
        {"T", real(20240315.0), refused, refused, "20240315"},
        {"T", decimal(L"20240315"), refused, refused, "20240315"},
        {"T", truth(true), refused, refused, "true"},
        {"T", date(), "20240315", "20240315", "datetime:2024-03-15 (date)"},
        {"T", interval(), refused, refused, "P2D"},
        {"T", bytes(), refused, refused, "0102"},
        // Boolean elements: a number of 0 or 1.
        {"B", text(L"T"), "T", "T", "boolean:true"},
        {"B", integer(0), "F", "F", "boolean:false"},
        {"B", integer(2), refused, refused, "2"},
        {"B", real(1.0), "T", "T", "boolean:true"},
        {"B", real(0.5), refused, refused, "0.5"},
        {"B", decimal(L"1.00"), "T", "T", "boolean:true"},
        {"B", decimal(L"-1"), refused, refused, "-1"},
        {"B", truth(false), "F", "F", "boolean:false"},
        {"B", date(), refused, refused, "2024-03-15"},
        {"B", bytes(), refused, refused, "0102"},
        {"B", natural(18446744073709551615ULL), refused, refused, "18446744073709551615"},
        // String elements: any value as its text.
        {"S", integer(-9), "-9", "-9        ", "string:\"-9\""},
        {"S", real(7.9), "7.9", "7.9       ", "string:\"7.9\""},
        {"S", decimal(L"9.50"), "9.50", "9.50      ", "string:\"9.50\""},
        {"S", truth(true), "true", "true      ", "string:\"true\""},
        {"S", date(), "2024-03-15", "2024-03-15", "string:\"2024-03-15\""},
        {"S", interval(), "P2D", "P2D       ", "string:\"P2D\""},
        {"S", bytes(), "0102", "0102      ", "string:\"0102\""},
        {"S", natural(18446744073709551615ULL), "18446744073709551615", nullptr, "string:\"18446744073709551615\""},
        // Interval and binary elements: a value of their type or a text.
        {"P", text(L"P1M"), "P1M", "P1M", "interval:1m 0d 0s 0ns"},
        {"P", integer(2), refused, refused, "2"},
        {"P", date(), refused, refused, "2024-03-15"},
        {"Y", text(L"ab"), "ab", "ab", "binary:6162"},
        {"Y", integer(12), refused, refused, "12"},
        {"Y", decimal(L"12"), refused, refused, "12"},
    };
    // The tree each row edits, in V and in X: the element alone, with a
    // value of its type; and the element's type name.
    struct Element {
        std::string variable, fixed, typeName;
    };
    const std::map<std::string, Element> elements = {
        {"I", {"I=1", "I=0001", "INTEGER"}},
        {"F", {"F=1", "F=000001", "FLOAT"}},
        {"D", {"D=1", "D=000001", "DECIMAL"}},
        {"T", {"T=20000101", "T=20000101", "DATETIME"}},
        {"B", {"B=T", "B=T", "BOOLEAN"}},
        {"S", {"S=x", "S=x         ", "STRING"}},
        {"P", {"P=P1D", "P=P1D", "INTERVAL"}},
        {"Y", {"Y=xy", "Y=xy", "BINARY"}},
    };
    const EveryType set;
    for (const Row& row : rows) {
        for (const bool isFixed : {false, true}) {
            const char* written = isFixed ? row.fixed : row.variable;
            if (isFixed && row.variable && !row.fixed) continue;
            SCOPED_TRACE(std::string(row.element) + " <- " + valueText(row.value) + (isFixed ? " in X" : " in V"));
            const int32_t message = isFixed ? set.fixed : set.variable;
            const Element& element = elements.at(row.element);
            const std::string& input = isFixed ? element.fixed : element.variable;
            const VornWstring name = convertString(std::wstring(row.element, row.element + 1).c_str());
            LumoRoundTrip trip(set.b, message);
            const std::string result = writeEdited(trip, input, name, row.value);
            if (!written) {
                EXPECT_EQ(result, refusal(isFixed ? "X" : "V", row.element, element.typeName, row.back));
                continue;
            }
            EXPECT_EQ(result, std::string(row.element) + "=" + written);
            LumoRoundTrip again(set.b, message);
            EXPECT_EQ(again(result), result);
            EXPECT_EQ(valueOf(again.tree(), name), row.back) << again.lastTree();
        }
    }
}

TEST(LumoWriterValueTypes, AFloatThatIsNoFiniteNumberIsRefusedByTheConverter)
{
    // No float element's text spells an infinity or NaN: the converter
    // refuses it, and the write reports its number. (A string element takes
    // any value as its text, INF too.)
    const EveryType set;
    for (const PWFData& value : {real(-INFINITY), real(NAN)}) {
        SCOPED_TRACE(valueText(value));
        LumoRoundTrip trip(set.b, set.variable);
        const std::string result = writeEdited(trip, "F=1", W(L"F"), value);
        EXPECT_NE(result.find("0xC0001708 | Float is not a finite number"), std::string::npos) << result;
    }
}

TEST(LumoWriterValueTypes, ASelfDefinedElementTakesAnUnsignedIntegerAsItsDigits)
{
    // A self-defined element takes its value's type; an unsigned integer
    // past the signed range, which no integer element holds, is written as
    // its digits, and reads back as that text (as a parse reads every
    // self-defined element).
    const EveryType set;
    LumoRoundTrip trip(set.b, set.variable);
    ASSERT_EQ(trip("I=1"), "I=1");
    const MessageTree::NodeId node = trip.tree().addNode(0);
    MessageTreeFields f;
    f.category = 0;
    const VornWstring name = W(L"Q");
    const PWFData value = natural(18446744073709551615ULL);
    f.name = &name;
    f.value = &value;
    trip.tree().setFields(node, f);
    const std::string written = trip.write(trip.tree());
    EXPECT_EQ(written, "I=1:Q=18446744073709551615");
    LumoRoundTrip again(set.b, set.variable);
    EXPECT_EQ(again(written), written);
    EXPECT_EQ(valueOf(again.tree(), W(L"Q")), "string:\"18446744073709551615\"");
}

TEST(LumoWriterValueTypes, AnIntegerOfAnotherTypeGivesTheLengthItWasWrittenAs)
{
    // L, an integer of 2, gives the length of the string D: a decimal 5 is
    // the length 5, and D is padded to it. So is a text that reads as an
    // integer in L's format, written as that integer; any other text is
    // refused, as the length would be none while L held a text.
    DictBuilder b(L"LUMO");
    b.messageSetProperty(L"Messaging Standard", int64_t{0});
    b.messageSetProperty(L"Default CCSID", 1208);
    b.messageSetProperty(L"Trim Fix Len String", int64_t{0});
    b.messageSetProperty(L"Tag Length", int64_t{0});
    const int32_t body = b.complexType(L"Body", 5);
    const int32_t msg = b.message(L"Msg", body);
    const int32_t l = b.member(body, b.element(L"L", b.simpleType(L"integer", LT_INTEGER)), 0, 1);
    const int32_t d = b.member(body, b.element(L"D", b.simpleType(L"string", LT_STRING)), 0, 1);
    b.memberProperty(l, L"Tag", L"L");
    b.memberProperty(l, L"Length", int64_t{2});
    b.memberProperty(l, L"Justification", int64_t{JUST_RIGHT});
    b.memberProperty(l, L"Padding Character", L"0");
    b.memberProperty(d, L"Tag", L"D");
    b.memberProperty(d, L"Length Reference", l);
    b.typeProperty(body, L"Data Element Separation", int64_t{1});
    b.typeProperty(body, L"Tag Data Separator", L"=");
    const std::string notALength = "error 0x40001547 | Lumo writing error | Msg {0x40001547 | A length given as text "
                                   "does not read as an integer in its element's format | L | ";
    const struct {
        PWFData value;
        std::string written;
    } rows[] = {
        {decimal(L"5"), "L=05D=abc  "},
        {real(5.0), "L=05D=abc  "},
        {text(L"5"), "L=05D=abc  "},
        {text(L"+4"), "L=04D=abc "},
        {text(L"03"), "L=03D=abc"},
        {decimal(L"5.5"), refusal("Msg", "L", "INTEGER", "5.5")},
        {text(L"5x"), notALength + "5x}"},
        {text(L""), notALength + "}"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(valueText(row.value));
        LumoRoundTrip trip(b, msg);
        const std::string written = writeEdited(trip, "L=03D=abc", W(L"L"), row.value);
        EXPECT_EQ(written, row.written);
        if (written.rfind("error", 0) == 0) continue;
        LumoRoundTrip again(b, msg);
        EXPECT_EQ(again(written), written);
    }
}

TEST(LumoWriterValueTypes, TheSamplesWithAValueOfAnotherType)
{
    // A host parses a sample, puts a value of another type on one field and
    // writes the tree. A text goes out as it is, so that one its field does
    // not read is refused by the parse of what was written.
    struct Case {
        const StandardSet& set;
        const char* sample;
        const wchar_t* field;
        PWFData value;
        std::string written;  // the sample with the field's text replaced, or a refusal
    };
    const EdifactInvoic invoic;
    const X12PurchaseOrder po850;
    const EdifactGeneric generic;
    const std::string edifact = sample("invoic1.edi");
    const std::string x12 = sample("po850-1.x12");
    auto replaced = [](std::string s, const std::string& from, const std::string& to) {
        return s.replace(s.find(from), from.size(), to);
    };
    // The writer leaves the last segment terminator out.
    const std::string edifactBack = edifact.substr(0, edifact.size() - 1);
    const std::string x12Back = x12.substr(0, x12.size() - 1);
    // The generic set's components are texts: an unsigned integer is its
    // digits, all of them.
    const std::string unsignedText = replaced(edifact, "UNOC:3", "18446744073709551615:3");
    const Case cases[] = {
        {invoic, "invoic1.edi", L"MessageFunction", decimal(L"9"), edifactBack},
        {invoic, "invoic1.edi", L"MessageFunction", real(9.0), edifactBack},
        {invoic, "invoic1.edi", L"MessageFunction", decimal(L"9.5"),
         refusal("INVOIC", "MessageFunction", "INTEGER", "9.5")},
        {invoic, "invoic1.edi", L"MessageFunction", text(L"9x"), replaced(edifactBack, "+17+9'", "+17+9x'")},
        {invoic, "invoic1.edi", L"Quantity", bytes(), refusal("INVOIC", "Quantity", "DECIMAL", "0102")},
        {invoic, "invoic1.edi", L"Quantity", integer(48), edifactBack},
        {po850, "po850-1.x12", L"NumberOfLineItems", real(2.0), x12Back},
        {po850, "po850-1.x12", L"NumberOfLineItems", decimal(L"2.5"),
         refusal("PO850", "NumberOfLineItems", "INTEGER", "2.5")},
        {generic, "invoic1.edi", L"Component", natural(18446744073709551615ULL), unsignedText},
        {invoic, "invoic1.edi", L"MessageFunction", natural(18446744073709551615ULL),
         refusal("INVOIC", "MessageFunction", "INTEGER", "18446744073709551615")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sample) + ": " + U8(W(c.field)) + " <- " + valueText(c.value));
        LumoRoundTrip trip(c.set.builder, c.set.message);
        const std::string written = writeEdited(trip, sample(c.sample), W(c.field), c.value);
        EXPECT_EQ(written, c.written);
    }
    LumoRoundTrip digits(generic.builder, generic.message);
    EXPECT_EQ(digits(unsignedText), unsignedText);
    EXPECT_EQ(valueOf(digits.tree(), W(L"Component")), "string:\"18446744073709551615\"");
    // The text "9x" reads back as no integer.
    LumoRoundTrip again(invoic.builder, invoic.message);
    EXPECT_EQ(again(replaced(edifactBack, "+17+9'", "+17+9x'")),
              "error 0x4000152D | Lumo General Error | MessageFunction | /INVOIC/SEQUENCE/BGM/MessageFunction | 109 "
              "{0xC0001700 | Not a number | 9x}");
}

namespace {

// Msg (All Elements Delimited, ","): T, a TLOG bitfield of n booleans B0,
// B1, ..., then the string Z; the booleans' texts are "T" and "F". Under
// the TLOG messaging standard (5) T is one packed number, B0 its lowest
// bit.
struct Bitfield {
    DictBuilder b = lumoDictBuilder(L"LUMO", 5);
    int32_t msg = -1;

    explicit Bitfield(int n)
    {
        b.messageSetProperty(L"Boolean True Representation", L"T");
        b.messageSetProperty(L"Boolean False Representation", L"F");
        const int32_t boolean = b.simpleType(L"boolean", LT_BOOLEAN);
        const int32_t body = b.complexType(L"Body", 5);
        b.typeProperty(body, L"Data Element Separation", int64_t{ALL_ELEMENTS_DELIMITED});
        b.typeProperty(body, L"Delimiter", L",");
        const int32_t bits = b.complexType(L"Bits", 5);
        b.typeProperty(bits, L"Data Element Separation", int64_t{TLOG_BITFIELD});
        for (int i = 0; i < n; ++i) b.member(bits, b.element((L"B" + std::to_wstring(i)).c_str(), boolean), 1, 1);
        b.member(body, b.element(L"T", bits), 1, 1);
        b.member(body, b.element(L"Z", b.simpleType(L"string", LT_STRING)), 1, 1);
        msg = b.message(L"Msg", body);
    }
};

}  // namespace

TEST(LumoWriterValueTypes, ABitOfATlogBitfieldTakesAValueAsABooleanElementDoes)
{
    // "\x04,z": B0 and B1 false, B2 true. A host gives B0 a value: a bit
    // takes a boolean, 0 or 1 of any number type and the set's true or
    // false text, and reads back as that truth value; anything else is
    // refused. With every bit clear the field holds the packed 0.
    struct Row {
        const char* child;
        PWFData value;
        std::string written;  // the bytes, or the value's text in the refusal
        const char* back;     // the child's value read back; null: refused
    };
    const Row rows[] = {
        {"B0", integer(0), std::string("\x04,z"), "boolean:false"},
        {"B0", integer(1), std::string("\x05,z"), "boolean:true"},
        {"B0", integer(2), "2", nullptr},
        {"B0", real(1.0), std::string("\x05,z"), "boolean:true"},
        {"B0", real(0.5), "0.5", nullptr},
        {"B0", decimal(L"1"), std::string("\x05,z"), "boolean:true"},
        {"B0", text(L"T"), std::string("\x05,z"), "boolean:true"},
        {"B0", text(L"F"), std::string("\x04,z"), "boolean:false"},
        {"B0", text(L"X"), "X", nullptr},
        {"B0", bytes(), "0102", nullptr},
        {"B0", PWFData(LT_BOOLEAN), "", nullptr},
        {"B2", truth(false), std::string("\x00,z", 3), "boolean:false"},
    };
    const Bitfield set(3);
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.child) + " <- " + valueText(row.value));
        const VornWstring name = convertString(std::wstring(row.child, row.child + 2).c_str());
        LumoRoundTrip trip(set.b, set.msg);
        const std::string result = writeEdited(trip, std::string("\x04,z"), name, row.value);
        if (!row.back) {
            EXPECT_EQ(result, refusal("Msg", row.child, "BOOLEAN", row.written));
            continue;
        }
        EXPECT_EQ(result, row.written);
        LumoRoundTrip again(set.b, set.msg);
        EXPECT_EQ(again(result), result);
        EXPECT_EQ(valueOf(again.tree(), name), row.back) << again.lastTree();
    }
    // Only 64 bits are read back: B64 and B65 read false whatever was
    // written, so a true one is refused.
    const Bitfield wide(66);
    LumoRoundTrip trip(wide.b, wide.msg);
    const std::string all = std::string("\x18\x44\x67\x44\x07\x37\x09\x55\x16\x15,z");
    EXPECT_EQ(writeEdited(trip, all, W(L"B63"), truth(true)), all);
    EXPECT_EQ(writeEdited(trip, all, W(L"B64"), truth(true)),
              "error 0x40001547 | Lumo writing error | Msg {0x40001547 | A TLOG bitfield holds 64 bits: a bit past "
              "them cannot be set | B64}");
}
