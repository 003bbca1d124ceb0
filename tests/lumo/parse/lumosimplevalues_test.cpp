// Simple types and their value conversions, through the loaded plug-in: each
// field is parsed alone with a member-path parse, under a parent that makes
// it fixed-length text (Tagged Fixed Length), delimited text (Tagged
// Delimited) or delimited text that observes its element length.
#include "lumopluginfixture.h"

#include <map>

namespace {

using Lines = std::vector<std::string>;

enum Context { FIXED, DELIMITED, OBSERVED };

struct ValueDictionary {
    DictBuilder b{L"LUMO"};
    int32_t messages[3];
    // Member ids of each field in each context, by field name.
    std::map<std::string, int32_t> members[3];

    // The message set's decimal point is "," unless another is given.
    explicit ValueDictionary(const wchar_t* decimalPoint = L",")
    {
        b.messageSetProperty(L"Messaging Standard", int64_t{0});
        b.messageSetProperty(L"Default CCSID", 1208);
        b.messageSetProperty(L"Trim Fix Len String", 4);  // the pads on the justified side
        b.messageSetProperty(L"Tag Length", int64_t{0});
        b.messageSetProperty(L"Boolean True Representation", L"Y");
        b.messageSetProperty(L"Boolean False Representation", L"NO");
        b.messageSetProperty(L"Boolean Null Representation", L"-");
        b.messageSetProperty(L"Decimal Point", decimalPoint);
        const int32_t types[3] = {b.complexType(L"Fixed", 5), b.complexType(L"Delimited", 5),
                                  b.complexType(L"Observed", 5)};
        b.typeProperty(types[FIXED], L"Data Element Separation", 1);
        b.typeProperty(types[DELIMITED], L"Data Element Separation", int64_t{0});
        b.typeProperty(types[OBSERVED], L"Data Element Separation", int64_t{0});
        b.typeProperty(types[OBSERVED], L"Observe Element Length", 1);

        const int32_t string = b.simpleType(L"string", LT_STRING);
        const int32_t integer = b.simpleType(L"integer", LT_INTEGER);
        const int32_t decimal = b.simpleType(L"decimal", LT_DECIMAL);
        const int32_t floating = b.simpleType(L"float", LT_FLOAT);
        const int32_t boolean = b.simpleType(L"boolean", LT_BOOLEAN);
        const int32_t dateTime = b.simpleType(L"dateTime", LT_DATETIME);
        const int32_t interval = b.simpleType(L"interval", LT_INTERVAL);
        const int32_t binary = b.simpleType(L"binary", LT_BINARY);

        struct Field {
            const char* name;
            int32_t type;
            bool nullable;
            const wchar_t* encodingNull;   // element "Encoding Null"
            const wchar_t* nullValue;      // element "Encoding Null Value"
            const wchar_t* pad;            // member "Padding Character"
            int64_t justification;         // member "Justification"
            int64_t length;                // member "Length"; -1 none
        };
        const Field fields[] = {
            {"string", string, false, nullptr, nullptr, L" ", 1, -1},
            {"stringNullPadding", string, true, L"NullPadding", nullptr, L"*", 1, -1},
            {"stringNullLiteral", string, true, L"NullLiteralValue", L"N/A", nullptr, 0, -1},
            {"stringNullLogical", string, true, L"NullLogicalValue", L"0", nullptr, 0, -1},
            {"stringNullUnset", string, true, nullptr, nullptr, nullptr, 0, -1},
            {"stringNotNullable", string, false, L"NullPadding", nullptr, L"*", 1, -1},
            {"integerNullLogical", integer, true, L"NullLogicalValue", L"0", nullptr, 0, -1},
            {"integerPadded", integer, false, nullptr, nullptr, L" ", 2, -1},
            {"integerNullLiteral", integer, true, L"NullLiteralValue", L"--", L" ", 2, -1},
            {"integerNullUnset", integer, true, nullptr, nullptr, nullptr, 0, -1},
            {"decimal", decimal, false, nullptr, nullptr, nullptr, 0, -1},
            {"float", floating, false, nullptr, nullptr, nullptr, 0, -1},
            {"boolean", boolean, false, nullptr, nullptr, nullptr, 0, -1},
            {"booleanNullable", boolean, true, nullptr, nullptr, nullptr, 0, -1},
            {"dateTime", dateTime, false, nullptr, nullptr, nullptr, 0, -1},
            {"dateTimeNullLogical", dateTime, true, L"NullLogicalValue", L"2024-01-01", nullptr, 0, -1},
            {"interval", interval, false, nullptr, nullptr, nullptr, 0, -1},
            {"binary", binary, false, nullptr, nullptr, nullptr, 0, 3},
            {"observed", string, false, nullptr, nullptr, L" ", 1, 4},
            {"observedUnjustified", string, false, nullptr, nullptr, L" ", 0, 4},
            {"integerPlain", integer, false, nullptr, nullptr, nullptr, 0, -1},
            {"integerZeroPadded", integer, false, nullptr, nullptr, L"0", 2, -1},
            {"integerSigns", integer, false, nullptr, nullptr, nullptr, 0, -1},
            {"decimalPlain", decimal, false, nullptr, nullptr, nullptr, 0, -1},
            {"decimalZeroPadded", decimal, false, nullptr, nullptr, L"0", 1, -1},
            {"decimalTrailingSign", decimal, false, nullptr, nullptr, nullptr, 0, -1},
            {"decimalNullLogical", decimal, true, L"NullLogicalValue", L"0", nullptr, 0, -1},
            {"integerDigitSign", integer, false, nullptr, nullptr, nullptr, 0, -1},
        };
        for (const Field& f : fields) {
            std::wstring name(f.name, f.name + std::strlen(f.name));
            const int32_t e = b.element(name.c_str(), f.type);
            if (f.nullable) b.tag(e).nillable = 1;
            if (f.encodingNull) b.tagProperty(e, L"Encoding Null", f.encodingNull);
            if (f.nullValue) b.tagProperty(e, L"Encoding Null Value", f.nullValue);
            for (int c = 0; c < 3; ++c) {
                const int32_t m = b.member(types[c], e, 0, 1);
                if (f.pad) b.memberProperty(m, L"Padding Character", f.pad);
                b.memberProperty(m, L"Justification", f.justification);
                if (f.length >= 0) b.memberProperty(m, L"Length", f.length);
                members[c][f.name] = m;
            }
        }
        const int32_t m[3] = {members[FIXED]["dateTime"], members[DELIMITED]["dateTime"],
                              members[OBSERVED]["dateTime"]};
        for (int32_t id : m) b.memberProperty(id, L"Format", L"yyyy-MM-dd");
        const int32_t v[3] = {members[FIXED]["decimal"], members[DELIMITED]["decimal"], members[OBSERVED]["decimal"]};
        for (int32_t id : v) b.memberProperty(id, L"Virtual Decimal Point", 2);
        for (int c = 0; c < 3; ++c) {
            b.memberProperty(members[c]["integerSigns"], L"Negative Sign", L"N");
            b.memberProperty(members[c]["integerSigns"], L"Positive Sign", L"P");
            b.memberProperty(members[c]["decimalTrailingSign"], L"Sign Orientation", 2);  // trailing
            b.memberProperty(members[c]["integerDigitSign"], L"Negative Sign", L"1");
        }
        messages[FIXED] = b.message(L"InFixed", types[FIXED]);
        messages[DELIMITED] = b.message(L"InDelimited", types[DELIMITED]);
        messages[OBSERVED] = b.message(L"InObserved", types[OBSERVED]);
    }
};

// The value (or the failure) of one field parsed alone.
std::string valueOf(ValueDictionary& d, Context context, const char* field, const std::string& text)
{
    LumoSession s(d.b);
    const Lines lines = s.parseMember(text, {d.members[context].at(field)}, d.messages[context]);
    if (lines.size() != 1) return "unexpected: " + joined(lines);
    const std::string& line = lines[0];
    const std::string head = "simpleElement(";
    if (line.rfind(head, 0) != 0) return line;
    return line.substr(head.size(), line.find(", \"\", \"\", 1, ") - head.size());
}

}  // namespace

TEST(LumoSimpleValues, ConversionsNullKindsAndTrimming)
{
    ValueDictionary d;
    struct Case {
        Context context;
        const char* field;
        std::string text;
        std::string value;
    } cases[] = {
        // Fixed text is trimmed on its justified side; delimited text is not.
        {FIXED, "string", "ab  ", "string:\"ab\""},
        {DELIMITED, "string", "ab  ", "string:\"ab  \""},
        // Null by padding: only a fixed field of pads, only when nullable.
        {FIXED, "stringNullPadding", "****", "null(2)"},
        {FIXED, "stringNullPadding", "a***", "string:\"a\""},
        {DELIMITED, "stringNullPadding", "****", "string:\"****\""},
        {FIXED, "stringNotNullable", "****", "string:\"\""},
        // Long fixed fields are trimmed and tested whole, at any length.
        {FIXED, "string", std::string(63, 'a') + " ", "string:\"" + std::string(63, 'a') + "\""},
        {FIXED, "string", std::string(64, 'a') + "  ", "string:\"" + std::string(64, 'a') + "\""},
        {FIXED, "stringNullPadding", std::string(200, '*'), "null(2)"},
        {FIXED, "stringNullPadding", std::string(199, '*') + "b", "string:\"" + std::string(199, '*') + "b\""},
        {FIXED, "integerNullLiteral", std::string(90, ' ') + "--", "null(4)"},
        {FIXED, "integerNullLiteral", std::string(90, ' ') + "17", "integer:17"},
        // Null by literal text, fixed or not.
        {FIXED, "stringNullLiteral", "N/A", "null(2)"},
        {DELIMITED, "stringNullLiteral", "N/A", "null(2)"},
        {DELIMITED, "stringNullLiteral", "N/B", "string:\"N/B\""},
        // Null by logical value: a string compares texts, an integer numbers.
        {FIXED, "stringNullLogical", "000", "string:\"000\""},
        {FIXED, "stringNullLogical", "0", "null(2)"},
        {FIXED, "integerNullLogical", "000", "null(4)"},
        {FIXED, "integerNullLogical", "001", "integer:1"},
        // The converter trims the untrimmed text; the literal test of a fixed
        // field sees the trimmed copy, of a delimited one the text itself.
        {FIXED, "integerPadded", " 42", "integer:42"},
        {DELIMITED, "integerPadded", " 42", "integer:42"},
        {FIXED, "integerNullLiteral", " --", "null(4)"},
        {FIXED, "integerNullLiteral", " 17", "integer:17"},
        // Nullable with nothing set: an empty field is null without a
        // conversion being tried.
        {DELIMITED, "stringNullUnset", "", "null(2)"},
        {DELIMITED, "integerNullUnset", "", "null(4)"},
        {DELIMITED, "stringNullUnset", "x", "string:\"x\""},
        // Numbers: an implied decimal point, the message set's decimal point.
        {FIXED, "decimal", "1250", "decimal:\"12.50\""},
        {FIXED, "float", "2,5", "float:2.5"},
        // Booleans: the true representation first, as a prefix too.
        {FIXED, "boolean", "Y", "boolean:true"},
        {FIXED, "boolean", "YES", "boolean:true"},
        {FIXED, "boolean", "NO", "boolean:false"},
        {FIXED, "booleanNullable", "-", "null(12)"},
        {FIXED, "booleanNullable", "-x", "null(12)"},
        // Date-times and intervals.
        {FIXED, "dateTime", "2024-03-15",
         "datetime:2024-03-15 (date)"},
        {FIXED, "dateTimeNullLogical", "2024-01-01", "null(15)"},
        {FIXED, "interval", "P1DT2H", "interval:0m 1d 7200s 0ns"},
        // Binary: bytes of the element length, whatever the parent.
        {DELIMITED, "binary", std::string("\x01\x02\xFF", 3), "binary:0102FF"},
        // Observe Element Length: trimmed only with a justification.
        {OBSERVED, "observed", "ab ", "string:\"ab\""},
        {OBSERVED, "observedUnjustified", "ab ", "string:\"ab \""},
    };
    for (const Case& c : cases) EXPECT_EQ(valueOf(d, c.context, c.field, c.text), c.value) << c.field << " " << c.text;
}

// Integers and decimals either side of the limits of every short way to
// their values: the number of digits, signs, leading and trailing zeros,
// pads, the decimal point and the sign texts. Each gives the value (or the
// failure) the full conversion gives.
TEST(LumoSimpleValues, NumbersAtTheLimitsOfTheirPlainForms)
{
    ValueDictionary comma;
    ValueDictionary point(L".");
    struct Case {
        ValueDictionary& d;
        const char* field;
        std::string text;
        std::string value;  // the value, or the nested cause of the failure
    } cases[] = {
        {point, "integerPlain", "0", "integer:0"},
        {point, "integerPlain", "-0", "integer:0"},
        {point, "integerPlain", "+7", "integer:7"},
        {point, "integerPlain", "00042", "integer:42"},
        {point, "integerPlain", "-000000000000000042", "integer:-42"},
        {point, "integerPlain", "123456789012345678", "integer:123456789012345678"},
        {point, "integerPlain", "-123456789012345678", "integer:-123456789012345678"},
        {point, "integerPlain", "1234567890123456789", "integer:1234567890123456789"},
        {point, "integerPlain", "9223372036854775807", "integer:9223372036854775807"},
        {point, "integerPlain", "-9223372036854775808", "integer:-9223372036854775808"},
        {point, "integerPlain", "9223372036854775808",
         "0xC0001701 | Integer out of range | 9223372036854775808"},
        {point, "integerPlain", "0000000000000000000000042", "integer:42"},
        {point, "integerPlain", "-", "0xC0001700 | Not a number | -"},
        {point, "integerPlain", "", "0xC0001700 | Not a number | "},
        {point, "integerPlain", "4 2", "0xC0001700 | Not a number | 4 2"},
        {point, "integerPlain", "42 ", "0xC0001700 | Not a number | 42 "},
        {point, "integerPlain", "1.0", "0xC0001700 | Not a number | 1.0"},
        {point, "integerPlain", "--1", "0xC0001700 | Not a number | --1"},
        {point, "integerZeroPadded", "00120", "integer:120"},
        {point, "integerZeroPadded", "000", "integer:0"},
        {point, "integerZeroPadded", "-0012", "integer:-12"},
        {point, "integerSigns", "N12", "integer:-12"},
        {point, "integerSigns", "P12", "integer:12"},
        {point, "integerSigns", "12", "integer:12"},
        {point, "integerSigns", "-12", "0xC0001700 | Not a number | -12"},
        {point, "decimalPlain", "0", "decimal:\"0\""},
        {point, "decimalPlain", "-0", "decimal:\"0\""},
        {point, "decimalPlain", "-0.00", "decimal:\"0.00\""},
        {point, "decimalPlain", "0.00", "decimal:\"0.00\""},
        {point, "decimalPlain", "12.50", "decimal:\"12.50\""},
        {point, "decimalPlain", "-12.5", "decimal:\"-12.5\""},
        {point, "decimalPlain", "+12.5", "decimal:\"12.5\""},
        {point, "decimalPlain", "012.5", "decimal:\"12.5\""},
        {point, "decimalPlain", ".5", "decimal:\"0.5\""},
        {point, "decimalPlain", "5.", "decimal:\"5\""},
        {point, "decimalPlain", "-.5", "decimal:\"-0.5\""},
        {point, "decimalPlain", "123456789.123456789", "decimal:\"123456789.123456789\""},
        {point, "decimalPlain", "-123456789012345678", "decimal:\"-123456789012345678\""},
        {point, "decimalPlain", "1234567890.123456789", "decimal:\"1234567890.123456789\""},
        {point, "decimalPlain", "12345678901234567890.5", "decimal:\"12345678901234567890.5\""},
        {point, "decimalPlain", "0.000000000000000000000000000000000000001",
         "decimal:\"0.000000000000000000000000000000000000001\""},
        {point, "decimalPlain", "1,5", "0xC0001700 | Not a number | 1,5"},
        {point, "decimalPlain", "1.5.", "0xC0001700 | Not a number | 1.5."},
        {point, "decimalPlain", "1e5", "0xC0001700 | Not a number | 1e5"},
        {point, "decimalPlain", ".", "0xC0001700 | Not a number | ."},
        {point, "decimalPlain", "", "0xC0001700 | Not a number | "},
        {point, "decimalZeroPadded", "1.50", "decimal:\"1.5\""},
        {point, "decimalZeroPadded", "10", "decimal:\"1\""},
        {point, "decimalZeroPadded", "0.5", "decimal:\"0.5\""},
        {point, "decimalZeroPadded", "000", "decimal:\"0\""},
        {point, "decimalTrailingSign", "5.5-", "decimal:\"-5.5\""},
        {point, "decimalTrailingSign", "5.5+", "decimal:\"5.5\""},
        {point, "decimalTrailingSign", "5.5", "decimal:\"5.5\""},
        {point, "decimalTrailingSign", "-5.5", "0xC0001700 | Not a number | -5.5"},
        {comma, "decimalPlain", "1,5", "decimal:\"1.5\""},
        {comma, "decimalPlain", "15", "decimal:\"15\""},
        {comma, "decimalPlain", "1.5", "0xC0001700 | Not a number | 1.5"},
        // An implied point, a sign that is a digit, an exponent.
        {point, "decimal", "1250", "decimal:\"12.50\""},
        {point, "decimal", "-5", "decimal:\"-0.05\""},
        {point, "integerDigitSign", "15", "integer:-5"},
        {point, "integerDigitSign", "25", "integer:25"},
        {point, "integerPlain", "1e5", "0xC0001700 | Not a number | 1e5"},
        // Null by a literal or a logical value: tested after each plain form.
        {point, "integerNullLogical", "0", "null(4)"},
        {point, "integerNullLogical", "-000", "null(4)"},
        {point, "integerNullLogical", "7", "integer:7"},
        {point, "integerNullLiteral", "--", "null(4)"},
        {point, "integerNullLiteral", "17", "integer:17"},
        {point, "decimalNullLogical", "0.00", "null(16)"},
        {point, "decimalNullLogical", "0.5", "decimal:\"0.5\""},
    };
    for (const Case& c : cases) {
        std::string result = valueOf(c.d, DELIMITED, c.field, c.text);
        const size_t open = result.find('{');
        if (result.rfind("error ", 0) == 0 && open != std::string::npos)
            result = result.substr(open + 1, result.size() - open - 2);
        EXPECT_EQ(result, c.value) << c.field << " " << c.text;
    }
}

TEST(LumoSimpleValues, RefusedValues)
{
    ValueDictionary d;
    struct Case {
        Context context;
        const char* field;
        std::string text;
        std::string error;  // the nested cause
    } cases[] = {
        {FIXED, "boolean", "X", "0xC0001535 | Boolean value in bitstream does not match either Ture or False Rep"},
        // The null representation only counts for a nullable element.
        {FIXED, "boolean", "-", "0xC0001535 | Boolean value in bitstream does not match either Ture or False Rep"},
        // A delimited field is not trimmed, so the literal test fails and the
        // conversion sees the blank.
        {DELIMITED, "integerNullLiteral", " --", "0xC0001700 | Not a number |  --"},
        {OBSERVED, "observed", "abcde",
         "0xC000154B | Element data is longer than required by the model | observed | String | 4 | 5 | 5"},
        {FIXED, "binary", "ab", "0xC0001532 | Not enough data in bitstream"},
    };
    for (const Case& c : cases) {
        const std::string result = valueOf(d, c.context, c.field, c.text);
        EXPECT_EQ(result.substr(0, 33), "error 0x4000152D | Lumo General E") << result;
        const size_t open = result.find('{');
        EXPECT_EQ(open == std::string::npos ? result : result.substr(open + 1, result.size() - open - 2), c.error)
            << c.field << " " << c.text;
    }
}

// --- length references ---------------------------------------------------------------------

namespace {

// Msg (Tagged Fixed Length, "="): L an integer of 2 (of 10 in Wide) that
// gives the length of D.
DictBuilder lengthReferences(int64_t lengthOfL)
{
    DictBuilder b(L"LUMO");
    b.messageSetProperty(L"Messaging Standard", int64_t{0});
    b.messageSetProperty(L"Default CCSID", 1208);
    b.messageSetProperty(L"Trim Fix Len String", int64_t{0});
    b.messageSetProperty(L"Tag Length", int64_t{0});
    const int32_t str = b.simpleType(L"string", LT_STRING);
    const int32_t num = b.simpleType(L"integer", LT_INTEGER);
    const int32_t body = b.complexType(L"Body", 5);
    const int32_t l = b.element(L"L", num);
    const int32_t d = b.element(L"D", str);
    b.message(L"Msg", body);
    const int32_t ml = b.member(body, l, 0, 1);
    const int32_t md = b.member(body, d, 0, 1);
    b.memberProperty(ml, L"Tag", L"L");
    b.memberProperty(ml, L"Length", lengthOfL);
    b.memberProperty(md, L"Tag", L"D");
    b.memberProperty(md, L"Length Reference", ml);
    b.typeProperty(body, L"Data Element Separation", 1);
    b.typeProperty(body, L"Tag Data Separator", L"=");
    return b;
}

}  // namespace

TEST(LumoSimpleValues, LengthReferences)
{
    const int32_t msg = 2;
    LumoSession s(lengthReferences(2));
    EXPECT_EQ(s.parse("L=03D=abc", msg).at(3), "simpleElement(string:\"abc\", \"\", \"\", 1, -, -, -, 102, 1002, 1, 0, 0)");
    // The recorded value outlives the message that read it.
    EXPECT_EQ(s.parse("D=xyz", msg).at(2), "simpleElement(string:\"xyz\", \"\", \"\", 1, -, -, -, 102, 1002, 1, 0, 0)");
    EXPECT_EQ(s.parse("L=-1D=x", msg).back(),
              "error 0x4000152D | Lumo General Error | D | /Msg/D | 6 {0xC0001546 | Invalid Length associated with "
              "element | D | -1 | 6}");

    LumoSession never(lengthReferences(2));
    EXPECT_EQ(never.parse("D=abc", msg).back(),
              "error 0x4000152D | Lumo General Error | D | /Msg/D | 2 {0xC0001546 | Invalid Length associated with "
              "element | D | -1 | 2}");

    // 4294967299 is 2^32 + 3; cut to 32 bits it would read "abc".
    LumoSession wide(lengthReferences(10));
    EXPECT_EQ(wide.parse("L=4294967299D=abc", msg).back(),
              "error 0x4000152D | Lumo General Error | D | /Msg/D | 14 {0xC0001546 | Invalid Length associated with "
              "element | D | 4294967299 | 14}");
}

// An integer read from delimited text records a length just as one read
// from fixed text: in Body (Variable Length Elements Delimited, ";") N is
// read up to its delimiter, and D has the length N gives.
TEST(LumoSimpleValues, LengthReferenceFromDelimitedText)
{
    DictBuilder b(L"LUMO");
    b.messageSetProperty(L"Messaging Standard", int64_t{0});
    b.messageSetProperty(L"Default CCSID", 1208);
    b.messageSetProperty(L"Trim Fix Len String", int64_t{0});
    b.messageSetProperty(L"Tag Length", int64_t{0});
    const int32_t body = b.complexType(L"Body", 5);
    const int32_t n = b.element(L"N", b.simpleType(L"integer", LT_INTEGER));
    const int32_t d = b.element(L"D", b.simpleType(L"string", LT_STRING));
    const int32_t msg = b.message(L"Msg", body);
    const int32_t mn = b.member(body, n, 1, 1);
    b.memberProperty(b.member(body, d, 1, 1), L"Length Reference", mn);
    b.typeProperty(body, L"Data Element Separation", 3);
    b.typeProperty(body, L"Delimiter", L";");
    LumoSession s(b);
    EXPECT_EQ(s.parse("3;abcde", msg).at(3), "simpleElement(string:\"abc\", \"\", \"\", 1, -, -, -, 102, 1002, 1, 2, 0)");
    EXPECT_EQ(s.parse("-2;abcde", msg).back(),
              "error 0x4000152D | Lumo General Error | D | /Msg/D | 3 {0xC0001546 | Invalid Length associated with "
              "element | D | -2 | 3}");
}

// --- settings read once for each position ------------------------------------------------------

namespace {

// Msg (Tagged Delimited, "=" and ";"): S a nullable string whose null is the
// literal given, N an integer whose negative sign is the text given.
DictBuilder settingsOfPositions(const wchar_t* nullLiteral, const wchar_t* negativeSign)
{
    DictBuilder b(L"LUMO");
    b.messageSetProperty(L"Messaging Standard", int64_t{0});
    b.messageSetProperty(L"Default CCSID", 1208);
    b.messageSetProperty(L"Tag Length", int64_t{0});
    const int32_t body = b.complexType(L"Body", 5);
    const int32_t s = b.element(L"S", b.simpleType(L"string", LT_STRING));
    const int32_t n = b.element(L"N", b.simpleType(L"integer", LT_INTEGER));
    b.message(L"Msg", body);
    b.tag(s).nillable = 1;
    b.tagProperty(s, L"Encoding Null", L"NullLiteralValue");
    b.tagProperty(s, L"Encoding Null Value", nullLiteral);
    b.memberProperty(b.member(body, s, 0, 1), L"Tag", L"S");
    const int32_t mn = b.member(body, n, 0, 1);
    b.memberProperty(mn, L"Tag", L"N");
    b.memberProperty(mn, L"Negative Sign", negativeSign);
    b.typeProperty(body, L"Data Element Separation", int64_t{0});
    b.typeProperty(body, L"Tag Data Separator", L"=");
    b.typeProperty(body, L"Delimiter", L";");
    return b;
}

}  // namespace

// One worker parses under one descriptor, again under it, then under
// another whose rows differ only in their null literal and negative sign
// (made after the first is gone, so it may take its place in memory): each
// parse follows the rows of the descriptor in force.
TEST(LumoSimpleValues, SettingsFollowTheDescriptorInForce)
{
    const int32_t msg = 2;
    WorkerPtr worker = newLumoWorker();
    RecordingHandler handler;
    const auto values = [&](const std::string& text) {
        worker->initializeParse(1, nullptr, msg);
        worker->setFIHandler(&handler);
        handler.clear();
        ByteInputBuffer input(text);
        bool failed = false;
        try {
            worker->parse(&input, nullptr, 0, -1);
        } catch (const VornException&) {
            failed = true;
        }
        const Lines events = handler.events();
        Lines found;
        for (const std::string& e : events)
            if (e.rfind("simpleElement(", 0) == 0) found.push_back(e.substr(14, e.find(", \"\"") - 14));
        if (failed) found.push_back("failed");
        return joined(found);
    };
    DescriptorPtr first = loadLumoDescriptor(settingsOfPositions(L"NA", L"-"));
    worker->setWireFormatDescriptor(first.get());
    EXPECT_EQ(values("S=NA;N=-5"), "null(2)\ninteger:-5\n");
    EXPECT_EQ(values("S=XX;N=-7"), "string:\"XX\"\ninteger:-7\n");
    worker->release(false);
    first.reset();
    DescriptorPtr second = loadLumoDescriptor(settingsOfPositions(L"XX", L"M"));
    worker->setWireFormatDescriptor(second.get());
    EXPECT_EQ(values("S=NA;N=M5"), "string:\"NA\"\ninteger:-5\n");
    EXPECT_EQ(values("S=XX;N=M7"), "null(2)\ninteger:-7\n");
    // "-" is no sign here: the text is no number.
    EXPECT_EQ(values("S=NA;N=-5"), "string:\"NA\"\nfailed\n");
}
