// The model-order, data-pattern, TLOG bitfield and embedded-message kinds
// of data element separation, through the plug-in loaded as the host loads
// it. Most cases compare a short form of the events (see Brief): element
// names with repeat indexes, values and unresolved choices, one a line.
#include "lumodictbuilder.h"
#include "lumodictdefs.h"
#include "lumopluginfixture.h"
#include "recordcapture.h"

#include <cstring>

#include <map>

namespace {

using Lines = std::vector<std::string>;

// One message, Msg, whose body type has the separation given; fields and
// nested types are added by the test.
struct Model {
    DictBuilder b = lumoDictBuilder(L"LUMO");
    int32_t str, bin, boolean, integer;
    int32_t body, msg;
    std::map<int32_t, std::string> names;  // element id -> name

    explicit Model(int64_t separation, const wchar_t* delimiter = nullptr, int32_t composition = 5)
    {
        b.messageSetProperty(L"Boolean True Representation", L"T");
        b.messageSetProperty(L"Boolean False Representation", L"F");
        str = b.simpleType(L"string", LT_STRING);
        bin = b.simpleType(L"binary", LT_BINARY);
        boolean = b.simpleType(L"boolean", LT_BOOLEAN);
        integer = b.simpleType(L"integer", LT_INTEGER);
        body = type(L"Body", separation, delimiter, composition);
        msg = b.message(L"Msg", body);
    }

    int32_t type(const wchar_t* name, int64_t separation, const wchar_t* delimiter = nullptr,
                 int32_t composition = 5)
    {
        const int32_t t = b.complexType(name, composition);
        b.typeProperty(t, L"Data Element Separation", separation);
        if (delimiter) b.typeProperty(t, L"Delimiter", delimiter);
        return t;
    }

    int32_t element(const wchar_t* name, int32_t type)
    {
        const int32_t e = b.element(name, type);
        std::wstring w(name);
        names[b.tagId(e)] = std::string(w.begin(), w.end());
        return e;
    }

    // A member of parent for a new element of that name and type.
    int32_t member(int32_t parent, const wchar_t* name, int32_t type, int32_t minOccurs = 1, int32_t maxOccurs = 1)
    {
        return b.member(parent, element(name, type), minOccurs, maxOccurs);
    }

    // The events in short form:
    //   Name#r{ ... }   a complex element with its repeat index
    //   Name=value      a simple element (Name#r=value for repeat r above 0)
    //   choice{ ... }   an unresolved choice
    //   data value      a value without an element
    // The message's own start and end events are left out; anything else
    // (embedded-message events, a failure) is kept as it is.
    Lines brief(const Lines& events) const
    {
        Lines out;
        for (const std::string& e : events) {
            auto args = [&](size_t from) {
                std::vector<std::string> a;
                std::string rest = e.substr(from, e.size() - from - 1);
                size_t p = 0;
                for (;;) {
                    const size_t q = rest.find(", ", p);
                    a.push_back(rest.substr(p, q == std::string::npos ? std::string::npos : q - p));
                    if (q == std::string::npos) break;
                    p = q + 2;
                }
                return a;
            };
            if (e.rfind("simpleElement(", 0) == 0) {
                const size_t valueEnd = e.find(", \"");
                const std::string value = e.substr(14, valueEnd - 14);
                const std::vector<std::string> a = args(valueEnd + 2);
                const std::string repeat = a[10] == "0" || a[10] == "-1" ? "" : "#" + a[10];
                out.push_back(name(std::stoi(a[6])) + repeat + "=" + value);
            } else if (e.rfind("startElement(", 0) == 0) {
                const std::vector<std::string> a = args(13);
                out.push_back(a[1] == "4" ? "choice{" : name(std::stoi(a[0])) + "#" + a[3] + "{");
            } else if (e.rfind("endElement(", 0) == 0) {
                out.push_back("}");
            } else if (e.rfind("data(", 0) == 0) {
                out.push_back("data " + args(5)[0]);
            } else if (e.rfind("startMessage", 0) != 0 && e.rfind("endMessage", 0) != 0) {
                out.push_back(e);
            }
        }
        return out;
    }

    std::string name(int32_t id) const
    {
        auto it = names.find(id);
        return it == names.end() ? std::to_string(id) : it->second;
    }
};

Lines parseBrief(Model& m, const std::string& input, int32_t message = -1)
{
    LumoSession s(m.b);
    return m.brief(s.parse(input, message < 0 ? m.msg : message));
}

// The input's events in brief, which a traced parse must give too.
Lines parseBriefTracedAlike(Model& m, const std::string& input)
{
    LumoSession s(m.b);
    const Lines plain = s.parse(input, m.msg);
    Lines traced;
    {
        RecordCapture records(4);
        traced = s.parse(input, m.msg);
    }
    EXPECT_EQ(plain, traced);
    return m.brief(plain);
}

}  // namespace

// --- All Elements Delimited -------------------------------------------------------------------

TEST(LumoAllElementsDelimited, FieldsRepeatsAndEmptyFields)
{
    struct Case {
        const char* name;
        int32_t maxOccurs;
        std::string input;
        Lines expected;
    } cases[] = {
        // An empty field sends nothing; the last field ends at the data's end.
        {"empty field", 3, "x,,z", {"A=string:\"x\"", "C=string:\"z\""}},
        {"three repeats", 3, "x,a*b*c,z",
         {"A=string:\"x\"", "B=string:\"a\"", "B#1=string:\"b\"", "B#2=string:\"c\"", "C=string:\"z\""}},
        // From the last repeat allowed on, the RED is text of the value.
        {"two allowed", 2, "x,a*b*c,z",
         {"A=string:\"x\"", "B=string:\"a\"", "B#1=string:\"b*c\"", "C=string:\"z\""}},
        {"unbounded", -1, "x,a*b*c*d,z",
         {"A=string:\"x\"", "B=string:\"a\"", "B#1=string:\"b\"", "B#2=string:\"c\"", "B#3=string:\"d\"",
          "C=string:\"z\""}},
        // The last member is read with the level's delimiter gone: its value
        // runs to the enclosing level's markup.
        {"last member keeps the delimiter as text", 3, "x,a,z,w", {"A=string:\"x\"", "B=string:\"a\"", "C=string:\"z,w\""}},
    };
    for (const Case& c : cases) {
        Model m(ALL_ELEMENTS_DELIMITED, L",");
        m.member(m.body, L"A", m.str);
        const int32_t b = m.member(m.body, L"B", m.str, 0, c.maxOccurs);
        m.b.memberProperty(b, L"Repeating Element Delimiter", L"*");
        m.member(m.body, L"C", m.str);
        EXPECT_EQ(parseBrief(m, c.input), c.expected) << c.name;
    }
}

TEST(LumoAllElementsDelimited, ATrailingEmptyPositionIsKeptWhereAbsentDelimitersAre)
{
    // A (string) then B, repeating with "*", in a level ended by its group
    // terminator "'". Keeping absent delimiters (suppress 0), the level
    // reports an empty position it reached through one of its separators
    // when the level ends right after it: a string as the empty text, a
    // complex element without content; the end of the data invents nothing.
    struct Case {
        const char* name;
        int64_t suppress;
        char b;  // B's type: s string, i integer, c complex (one string V)
        std::string input;
        Lines expected;
    } cases[] = {
        {"after a repeat", 0, 's', "x,a*'", {"A=string:\"x\"", "B=string:\"a\"", "B#1=string:\"\""}},
        {"after two empty repeats", 0, 's', "x,a**'", {"A=string:\"x\"", "B=string:\"a\"", "B#2=string:\"\""}},
        {"after the delimiter", 0, 's', "x,'", {"A=string:\"x\"", "B=string:\"\""}},
        {"not reached", 0, 's', "x'", {"A=string:\"x\""}},
        {"in the middle", 0, 's', "x,*a'", {"A=string:\"x\"", "B#1=string:\"a\""}},
        {"end of the data", 0, 's', "x,a*", {"A=string:\"x\"", "B=string:\"a\""}},
        {"suppressed", 1, 's', "x,a*'", {"A=string:\"x\"", "B=string:\"a\""}},
        {"not a string", 0, 'i', "x,1*'", {"A=string:\"x\"", "B=integer:1"}},
        {"complex, after a repeat", 0, 'c', "x,v*'",
         {"A=string:\"x\"", "B#0{", "V=string:\"v\"", "}", "B#1{", "}"}},
        {"complex, after the delimiter", 0, 'c', "x,'", {"A=string:\"x\"", "B#0{", "}"}},
        {"complex, end of the data", 0, 'c', "x,v*", {"A=string:\"x\"", "B#0{", "V=string:\"v\"", "}"}},
    };
    for (const Case& c : cases) {
        Model m(ALL_ELEMENTS_DELIMITED, L",");
        m.b.typeProperty(m.body, L"Suppress Absent Element Delimiter", c.suppress);
        m.b.typeProperty(m.body, L"Group Terminator", L"'");
        m.member(m.body, L"A", m.str);
        int32_t type = c.b == 'i' ? m.integer : m.str;
        if (c.b == 'c') {
            type = m.type(L"C", ALL_ELEMENTS_DELIMITED, L":");
            m.member(type, L"V", m.str, 0, 1);
        }
        const int32_t b = m.member(m.body, L"B", type, 0, -1);
        m.b.memberProperty(b, L"Repeating Element Delimiter", L"*");
        EXPECT_EQ(parseBrief(m, c.input), c.expected) << c.name;
    }
}

TEST(LumoAllElementsDelimited, StringsSentStraightAndThroughAnItemAlike)
{
    // Most strings of a delimited level are sent straight from the text read;
    // a null literal, a level that observes element lengths and a level of
    // another kind read theirs through an item, as every field does while
    // debug trace is on. Both ways give the same events, ids included, and
    // a value sent straight starts its unstarted levels first.
    Model m(ALL_ELEMENTS_DELIMITED, L",");
    m.member(m.body, L"A", m.str);
    const int32_t nullable = m.element(L"N", m.str);
    m.b.member(m.body, nullable, 0, 1);
    m.b.tag(nullable).nillable = 1;
    m.b.tagProperty(nullable, L"Encoding Null", L"NullLiteralValue");
    m.b.tagProperty(nullable, L"Encoding Null Value", L"N/A");
    m.b.memberProperty(m.member(m.body, L"R", m.str, 0, 3), L"Repeating Element Delimiter", L"*");
    const int32_t inner = m.type(L"In", ALL_ELEMENTS_DELIMITED, L":");
    m.b.typeProperty(inner, L"Observe Element Length", 1);
    m.member(inner, L"P", m.str, 0, 1);
    m.b.memberProperty(m.member(inner, L"Q", m.str, 0, 1), L"Length", 3);
    m.member(m.body, L"I", inner, 0, 1);
    const int32_t varying = m.type(L"Var", VARIABLE_LENGTH_ELEMENTS_DELIMITED, L";");
    m.member(varying, L"V", m.str, 0, 1);
    m.member(varying, L"W", m.str, 0, 1);
    m.member(m.body, L"J", varying, 0, 1);
    m.member(m.body, L"Z", m.str);
    struct Case {
        const char* name;
        std::string input;
        Lines expected;
    } cases[] = {
        {"every kind", "x,N/A,a*b*c,p:ab,v;w,z",
         {"A=string:\"x\"", "N=null(2)", "R=string:\"a\"", "R#1=string:\"b\"", "R#2=string:\"c\"", "I#0{",
          "P=string:\"p\"", "Q=string:\"ab\"", "}", "J#0{", "V=string:\"v\"", "W=string:\"w\"", "}",
          "Z=string:\"z\""}},
        {"a level started by its second value", "x,,,:ab,;w,z",
         {"A=string:\"x\"", "I#0{", "Q=string:\"ab\"", "}", "J#0{", "W=string:\"w\"", "}", "Z=string:\"z\""}},
        {"an observed length exceeded", "x,,,p:abcd,z",
         {"A=string:\"x\"", "I#0{", "P=string:\"p\"",
          "error 0x4000152D | Lumo General Error | Q | /Msg/I/Q | 11 {0xC000154B | Element data is longer than "
          "required by the model | Q | String | 3 | 11 | 4}"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseBriefTracedAlike(m, c.input), c.expected);
    }
}

TEST(LumoAllElementsDelimited, EmptyBinaryFieldIsStillGiven)
{
    Model m(ALL_ELEMENTS_DELIMITED, L",");
    m.member(m.body, L"A", m.str);
    m.member(m.body, L"B", m.bin);
    m.member(m.body, L"C", m.str);
    EXPECT_EQ(parseBrief(m, "x,,z"), (Lines{"A=string:\"x\"", "B=binary:", "C=string:\"z\""}));
}

TEST(LumoAllElementsDelimited, ValuesOfEveryLengthArriveWhole)
{
    // Values are converted straight from the buffer the fields are collected
    // in, which grows past 256 units, into values that keep up to 40 units
    // inside themselves: lengths on both sides of each, each value followed
    // by fields collected into the same buffer.
    for (size_t n : {size_t{1}, size_t{40}, size_t{41}, size_t{256}, size_t{257}, size_t{700}}) {
        std::string text;
        for (size_t i = 0; i < n; ++i) text += static_cast<char>('a' + i % 26);
        Model m(ALL_ELEMENTS_DELIMITED, L",");
        m.member(m.body, L"A", m.str);
        m.member(m.body, L"N", m.integer);
        m.member(m.body, L"F", m.boolean);
        m.member(m.body, L"Z", m.str);
        const std::string number = "-" + std::to_string(n);
        EXPECT_EQ(parseBrief(m, text + "," + number + ",T," + text.substr(0, 3)),
                  (Lines{"A=string:\"" + text + "\"", "N=integer:" + number, "F=boolean:true",
                         "Z=string:\"" + text.substr(0, 3) + "\""}))
            << n;
    }
}

TEST(LumoAllElementsDelimited, AValueStartsEveryEnclosingLevelOutermostFirst)
{
    // The first value of a level starts the levels around it that have not
    // started yet, outermost first: the innermost level and none, eight and
    // nine unstarted levels around it.
    for (int depth : {1, 9, 10}) {
        Model m(ALL_ELEMENTS_DELIMITED, L",");
        int32_t inner = m.body;
        std::vector<int32_t> types;
        for (int level = 1; level <= depth; ++level) {
            const std::wstring name = L"L" + std::to_wstring(level);
            const int32_t t = m.type((name + L"T").c_str(), ALL_ELEMENTS_DELIMITED, L",");
            m.member(inner, name.c_str(), t);
            inner = t;
        }
        m.member(inner, L"V", m.str);
        Lines expected;
        for (int level = 1; level <= depth; ++level) expected.push_back("L" + std::to_string(level) + "#0{");
        expected.push_back("V=string:\"v\"");
        for (int level = 1; level <= depth; ++level) expected.push_back("}");
        EXPECT_EQ(parseBrief(m, "v"), expected) << depth;
    }
}

TEST(LumoAllElementsDelimited, ChainsOfEndingLevelsAlikeInBothKindsTracedOrNot)
{
    // Body (",") holds O (":", repeating with "*") and Z; O holds I ("&")
    // and Y; I holds A and B. One markup may end I, O and the body at once,
    // innermost first. Whether a parent goes on after its complex
    // child or ends with it at once is decided in the same way for either
    // delimited kind of parent, and with debug trace on (the parent then
    // always resumes and closes by itself).
    struct Case {
        const char* name;
        std::string input;
        Lines expected;
    } cases[] = {
        {"I and O end at the body's delimiter", "a&b,z",
         {"O#0{", "I#0{", "A=string:\"a\"", "B=string:\"b\"", "}", "}", "Z=string:\"z\""}},
        {"I ends at O's delimiter", "a&b:y,z",
         {"O#0{", "I#0{", "A=string:\"a\"", "B=string:\"b\"", "}", "Y=string:\"y\"", "}", "Z=string:\"z\""}},
        {"I and O end at O's repeat", "a&b*c,z",
         {"O#0{", "I#0{", "A=string:\"a\"", "B=string:\"b\"", "}", "}", "O#1{", "I#0{", "A=string:\"c\"", "}", "}",
          "Z=string:\"z\""}},
        {"I and O end at O's repeat, twice", "a&b*c*d:y,z",
         {"O#0{", "I#0{", "A=string:\"a\"", "B=string:\"b\"", "}", "}", "O#1{", "I#0{", "A=string:\"c\"", "}", "}",
          "O#2{", "I#0{", "A=string:\"d\"", "}", "Y=string:\"y\"", "}", "Z=string:\"z\""}},
        {"every level ends with the data", "a&b", {"O#0{", "I#0{", "A=string:\"a\"", "B=string:\"b\"", "}", "}"}},
        {"every level ends with the data, after a repeat", "a&b*c",
         {"O#0{", "I#0{", "A=string:\"a\"", "B=string:\"b\"", "}", "}", "O#1{", "I#0{", "A=string:\"c\"", "}", "}"}},
    };
    for (const int64_t kind : {ALL_ELEMENTS_DELIMITED, VARIABLE_LENGTH_ELEMENTS_DELIMITED}) {
        Model m(kind, L",");
        const int32_t o = m.type(L"OT", kind, L":");
        const int32_t i = m.type(L"IT", kind, L"&");
        m.member(i, L"A", m.str);
        m.member(i, L"B", m.str, 0);
        m.member(o, L"I", i);
        m.member(o, L"Y", m.str, 0);
        m.b.memberProperty(m.member(m.body, L"O", o, 1, -1), L"Repeating Element Delimiter", L"*");
        m.member(m.body, L"Z", m.str, 0);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (kind == ALL_ELEMENTS_DELIMITED ? ", all" : ", variable"));
            EXPECT_EQ(parseBriefTracedAlike(m, c.input), c.expected);
        }
    }
}

TEST(LumoAllElementsDelimited, SuppressAbsentElementDelimiterEndsTheRepeats)
{
    // An empty repeat followed by a RED: with the setting 1 the RED counts
    // as this level's delimiter (C follows); otherwise the repeat is passed
    // over and reading goes on.
    for (int64_t suppress : {1, 0}) {
        Model m(ALL_ELEMENTS_DELIMITED, L",");
        m.b.typeProperty(m.body, L"Suppress Absent Element Delimiter", suppress);
        const int32_t b = m.member(m.body, L"B", m.str, 0, -1);
        m.b.memberProperty(b, L"Repeating Element Delimiter", L"*");
        m.member(m.body, L"C", m.str, 0, 1);
        const Lines expected = suppress == 1 ? Lines{"B=string:\"a\"", "C=string:\"z\""}
                                             : Lines{"B=string:\"a\"", "B#2=string:\"z\""};
        EXPECT_EQ(parseBrief(m, "a**z"), expected) << suppress;
    }
}

TEST(LumoAllElementsDelimited, SuppressedLastMemberTakesTheOtherMeaningOfItsRed)
{
    // The last member's empty repeat ends at a RED whose text is also the
    // enclosing level's delimiter: that meaning ends the level.
    Model m(ALL_ELEMENTS_DELIMITED, L";");
    const int32_t inner = m.type(L"Inner", ALL_ELEMENTS_DELIMITED, L",");
    m.b.typeProperty(inner, L"Suppress Absent Element Delimiter", int64_t{1});
    const int32_t b = m.member(inner, L"B", m.str, 0, -1);
    m.b.memberProperty(b, L"Repeating Element Delimiter", L";");
    m.member(m.body, L"I", inner, 1, 1);
    m.member(m.body, L"Z", m.str);
    EXPECT_EQ(parseBrief(m, "a;;z"), (Lines{"I#0{", "B=string:\"a\"", "}", "Z=string:\"z\""}));
}

TEST(LumoAllElementsDelimited, AbsentComplexRepeatsRaiseTheRepeatIndex)
{
    // G is recognised by its group indicator; two empty repeats before it.
    Model m(ALL_ELEMENTS_DELIMITED, L",");
    m.b.typeProperty(m.body, L"Suppress Absent Element Delimiter", int64_t{0});
    const int32_t g = m.type(L"G", ALL_ELEMENTS_DELIMITED, L":");
    m.b.typeProperty(g, L"Group Indicator", L"#");
    m.member(g, L"V", m.str);
    m.member(m.body, L"A", m.str);
    const int32_t member = m.member(m.body, L"Gs", g, 0, -1);
    m.b.memberProperty(member, L"Repeating Element Delimiter", L"*");
    EXPECT_EQ(parseBrief(m, "x,**#v*#w"),
              (Lines{"A=string:\"x\"", "Gs#2{", "V=string:\"v\"", "}", "Gs#3{", "V=string:\"w\"", "}"}));
}

TEST(LumoAllElementsDelimited, AWrapperWithABaseTypeReadsItsValueOnEveryRepeat)
{
    // W has no markup of its own, as the wrappers of the generic sets, but
    // its type names a base type: each repeat starts with the base value (a
    // value of W itself), which its parent's delimiter or W's repeating
    // element delimiter ends.
    // Without the base type the same text is W's member X.
    for (const bool based : {true, false}) {
        Model m(ALL_ELEMENTS_DELIMITED, L",");
        const int32_t w = m.type(L"Wrapped", ALL_ELEMENTS_DELIMITED);
        if (based) m.b.type(w).baseTypeId = m.b.typeId(m.b.derivedType(L"code", m.str));
        m.member(w, L"X", m.str, 0, 1);
        m.b.memberProperty(m.member(m.body, L"W", w, 0, 3), L"Repeating Element Delimiter", L"*");
        m.member(m.body, L"Z", m.str);
        const Lines expected = based ? Lines{"W#0{", "data string:\"a\"", "}", "W#1{", "data string:\"b\"", "}",
                                             "Z=string:\"z\""}
                                     : Lines{"W#0{", "X=string:\"a\"", "}", "W#1{", "X=string:\"b\"", "}",
                                             "Z=string:\"z\""};
        EXPECT_EQ(parseBrief(m, "a*b,z"), expected) << (based ? "based" : "plain");
    }
}

TEST(LumoAllElementsDelimited, ChoiceIsOneUnresolvedBlock)
{
    Model m(ALL_ELEMENTS_DELIMITED, L",");
    const int32_t choice = m.type(L"Either", ALL_ELEMENTS_DELIMITED, L":", 2);
    m.member(choice, L"C1", m.str);
    m.member(choice, L"C2", m.integer);
    m.member(m.body, L"E", choice);
    m.member(m.body, L"Z", m.str);
    EXPECT_EQ(parseBrief(m, "ab:c,z"),
              (Lines{"E#0{", "choice{", "data binary:61623A63", "}", "}", "Z=string:\"z\""}));
}

TEST(LumoAllElementsDelimited, RedAfterAServiceStringFollowsTheReadingRule)
{
    // G (at most 2 occurrences, separated by the EDIFACT component
    // separator) holds a six-character EDIFACT service string that makes
    // the separator "|". The first occurrence may be followed by another,
    // so the new "|" must be in force after it, as while reading.
    Model m(ALL_ELEMENTS_DELIMITED);
    const int32_t g = m.type(L"G", VARIABLE_LENGTH_ELEMENTS_DELIMITED);
    const int32_t v = m.member(g, L"V", m.str);
    m.b.memberProperty(v, L"Length", 6);
    m.b.memberProperty(v, L"Interpret Element Value", int64_t{INTERPRET_EDIFACT_SERVICE_STRING});
    m.b.memberProperty(m.member(m.body, L"Gs", g, 0, 2), L"Repeating Element Delimiter", L"<EDIFACT_CS>");
    EXPECT_EQ(parseBrief(m, "|*./ '|abcdef"),
              (Lines{"Gs#0{", "V=string:\"|*./ '\"", "}", "Gs#1{", "V=string:\"abcdef\"", "}"}));
}

namespace {

// The body's first members: V, when present, a six-character EDIFACT
// service string, then P and Q, each repeating separated by "|".
void addServiceStringAndBars(Model& m)
{
    const int32_t v = m.member(m.body, L"V", m.str, 0, 1);
    m.b.memberProperty(v, L"Length", 6);
    m.b.memberProperty(v, L"Interpret Element Value", int64_t{INTERPRET_EDIFACT_SERVICE_STRING});
    for (const wchar_t* name : {L"P", L"Q"})
        m.b.memberProperty(m.member(m.body, name, m.str, 0, -1), L"Repeating Element Delimiter", L"|");
}

}  // namespace

TEST(LumoAllElementsDelimited, RedFollowsTheServiceStringsOfEachMessage)
{
    // V, when present, is a six-character EDIFACT service string; R repeats
    // separated by the component separator. The first message makes that
    // "|"; the next one, on the same worker, has no service string and
    // reads R with the default ":" again, and a third one sets "|" again.
    // P and Q, before R, repeat separated by "|" in every message, so that
    // the matcher knows that unit well when R's delimiter is added.
    Model m(VARIABLE_LENGTH_ELEMENTS_DELIMITED, L",");
    addServiceStringAndBars(m);
    m.b.memberProperty(m.member(m.body, L"R", m.str, 0, -1), L"Repeating Element Delimiter", L"<EDIFACT_CS>");
    LumoSession s(m.b);
    const Lines changed{"V=string:\"|*./ '\"", "P=string:\"p\"", "Q=string:\"q\"", "R=string:\"a\"",
                        "R#1=string:\"b:c\""};
    EXPECT_EQ(m.brief(s.parse("|*./ ',p,q,a|b:c", m.msg)), changed);
    EXPECT_EQ(m.brief(s.parse(",p,q,a|b:c", m.msg)),
              (Lines{"P=string:\"p\"", "Q=string:\"q\"", "R=string:\"a|b\"", "R#1=string:\"c\""}));
    EXPECT_EQ(m.brief(s.parse("|*./ ',p,q,a|b:c", m.msg)), changed);
}

TEST(LumoAllElementsDelimited, LevelMarkupFollowsTheServiceStringsOfEachMessage)
{
    // C's delimiter is the EDIFACT component separator, which V (when
    // present, a six-character service string) makes "|"; the next message,
    // on the same worker, has none and reads C with the default ":" again,
    // and a third one sets "|" again. C repeats, so that its later starts
    // take what the first one found; P and Q, before C, repeat separated by
    // "|" in every message, so that the matcher knows that unit well when
    // C's delimiter is added.
    Model m(VARIABLE_LENGTH_ELEMENTS_DELIMITED, L",");
    addServiceStringAndBars(m);
    const int32_t ct = m.type(L"CT", ALL_ELEMENTS_DELIMITED, L"<EDIFACT_CS>");
    m.member(ct, L"A", m.str);
    m.member(ct, L"B", m.str, 0);
    m.b.memberProperty(m.member(m.body, L"C", ct, 0, -1), L"Repeating Element Delimiter", L"*");
    LumoSession s(m.b);
    const Lines changed{"V=string:\"|*./ '\"", "P=string:\"p\"", "Q=string:\"q\"", "C#0{", "A=string:\"a\"",
                        "B=string:\"b:c\"", "}", "C#1{", "A=string:\"d\"", "B=string:\"e\"", "}"};
    EXPECT_EQ(m.brief(s.parse("|*./ ',p,q,a|b:c*d|e", m.msg)), changed);
    EXPECT_EQ(m.brief(s.parse(",p,q,a|b:c*d:e", m.msg)),
              (Lines{"P=string:\"p\"", "Q=string:\"q\"", "C#0{", "A=string:\"a|b\"", "B=string:\"c\"", "}", "C#1{",
                     "A=string:\"d\"", "B=string:\"e\"", "}"}));
    EXPECT_EQ(m.brief(s.parse("|*./ ',p,q,a|b:c*d|e", m.msg)), changed);
}

TEST(LumoAllElementsDelimited, ALevelWithMarkupAndABaseTypeReadsItsValueOnEveryRepeat)
{
    // W has a delimiter of its own: each repeat starts with its base value,
    // which that delimiter ends, then X. Without the base type the first
    // text is X and the second Y.
    for (const bool based : {true, false}) {
        Model m(ALL_ELEMENTS_DELIMITED, L",");
        const int32_t w = m.type(L"Wrapped", ALL_ELEMENTS_DELIMITED, L":");
        if (based) m.b.type(w).baseTypeId = m.b.typeId(m.b.derivedType(L"code", m.str));
        m.member(w, L"X", m.str, 0, 1);
        m.member(w, L"Y", m.str, 0, 1);
        m.b.memberProperty(m.member(m.body, L"W", w, 0, 3), L"Repeating Element Delimiter", L"*");
        m.member(m.body, L"Z", m.str);
        const Lines expected =
            based ? Lines{"W#0{", "data string:\"a\"", "X=string:\"b\"", "}", "W#1{", "data string:\"c\"",
                          "X=string:\"d\"", "}", "Z=string:\"z\""}
                  : Lines{"W#0{", "X=string:\"a\"", "Y=string:\"b\"", "}", "W#1{", "X=string:\"c\"",
                          "Y=string:\"d\"", "}", "Z=string:\"z\""};
        EXPECT_EQ(parseBrief(m, "a:b*c:d,z"), expected) << (based ? "based" : "plain");
    }
}

// --- Variable Length Elements Delimited -------------------------------------------------------

TEST(LumoVariableElementsDelimited, KnownLengthsAreReadFixed)
{
    // A has Length 5: read as five characters, and B follows directly. The
    // booleans: T/F share one length (read fixed); TRUE/F do not (delimited).
    Model m(VARIABLE_LENGTH_ELEMENTS_DELIMITED, L",");
    m.b.memberProperty(m.member(m.body, L"A", m.str), L"Length", 5);
    m.member(m.body, L"B", m.str);
    m.member(m.body, L"Flag", m.boolean);
    m.member(m.body, L"C", m.str);
    EXPECT_EQ(parseBrief(m, "ab,dexyz,Tq"),
              (Lines{"A=string:\"ab,de\"", "B=string:\"xyz\"", "Flag=boolean:true", "C=string:\"q\""}));

    Model n(VARIABLE_LENGTH_ELEMENTS_DELIMITED, L",");
    n.b.messageSetProperty(L"Boolean True Representation", L"TRUE");
    n.member(n.body, L"Flag", n.boolean);
    n.member(n.body, L"C", n.str);
    EXPECT_EQ(parseBrief(n, "F,q"), (Lines{"Flag=boolean:false", "C=string:\"q\""}));
}

TEST(LumoVariableElementsDelimited, AnAbsentUnboundedFixedGroupsRedReachesOneFieldOnly)
{
    // Gs (fixed-length, unbounded, repeats separated by "*") is absent: the
    // delimiter is found where it would start. Its "*" is still in force
    // while A is read, and gone for B.
    Model m(VARIABLE_LENGTH_ELEMENTS_DELIMITED, L",");
    const int32_t g = m.type(L"G", FIXED_LENGTH);
    m.b.memberProperty(m.member(g, L"X", m.str), L"Length", 2);
    m.b.memberProperty(m.member(m.body, L"Gs", g, 0, -1), L"Repeating Element Delimiter", L"*");
    m.member(m.body, L"A", m.str);
    m.member(m.body, L"B", m.str);
    m.member(m.body, L"C", m.str);
    EXPECT_EQ(parseBrief(m, ",a*b*c,z"), (Lines{"A=string:\"a\"", "B=string:\"b*c\"", "C=string:\"z\""}));
}

TEST(LumoVariableElementsDelimited, ChoiceByItsComputedLength)
{
    struct Case {
        const char* name;
        int64_t lengthOne, lengthTwo;
        Lines expected;
    } cases[] = {
        {"12 bytes", 12, 4, {"E#0{", "choice{", "data binary:6162632C6465666768696A6B", "}", "}", "Z=string:\"mn\""}},
        // A member of unknown length makes the choice delimited.
        {"unknown", 0, 4, {"E#0{", "choice{", "data binary:616263", "}", "}", "Z=string:\"defghijkmn\""}},
    };
    for (const Case& c : cases) {
        Model m(VARIABLE_LENGTH_ELEMENTS_DELIMITED, L",");
        const int32_t choice = m.type(L"Either", VARIABLE_LENGTH_ELEMENTS_DELIMITED, L":", 2);
        m.b.memberProperty(m.member(choice, L"C1", m.str), L"Length", c.lengthOne);
        m.b.memberProperty(m.member(choice, L"C2", m.str), L"Length", c.lengthTwo);
        m.member(m.body, L"E", choice);
        m.member(m.body, L"Z", m.str, 0, 1);
        EXPECT_EQ(parseBrief(m, "abc,defghijkmn"), c.expected) << c.name;
    }
}

// --- Fixed Length and AL3 -----------------------------------------------------------------------

TEST(LumoFixedLength, EveryRepeatIsReadAndNeverOccurringMembersAreSkipped)
{
    Model m(FIXED_LENGTH);
    m.b.memberProperty(m.member(m.body, L"A", m.str, 1, 3), L"Length", 2);
    m.b.memberProperty(m.member(m.body, L"Never", m.str, 0, 0), L"Length", 4);
    m.b.memberProperty(m.member(m.body, L"B", m.integer), L"Length", 3);
    EXPECT_EQ(parseBrief(m, "ab    042"),
              (Lines{"A=string:\"ab\"", "A#1=string:\"  \"", "A#2=string:\"  \"", "B=integer:42"}));
}

TEST(LumoFixedLength, ErrorsOfLength)
{
    struct Case {
        const char* name;
        int32_t maxOccurs;
        int64_t length;
        std::string error;
    } cases[] = {
        {"unbounded of length 0", -1, 0,
         "error 0x4000152D | Lumo General Error | A | /Msg/A | 0 {0xC00015E6 | An element or group with length "
         "zero that repeats an unbounded number of times has been found. | A | Msg | 0}"},
        // A negative length is refused before anything is read.
        {"negative length", 1, -3,
         "error 0x4000152D | Lumo General Error | A | /Msg/A | 0 {0xC0001546 | Invalid Length associated with "
         "element | A | -3 | 0}"},
    };
    for (const Case& c : cases) {
        Model m(FIXED_LENGTH);
        m.b.memberProperty(m.member(m.body, L"A", m.str, 0, c.maxOccurs), L"Length", c.length);
        LumoSession s(m.b);
        EXPECT_EQ(s.parse("abc", m.msg).back(), c.error) << c.name;
    }
}

TEST(LumoFixedLength, ChoiceIsOneBlockOfItsLongestMember)
{
    for (int64_t second : {5, -1}) {
        Model m(FIXED_LENGTH);
        const int32_t choice = m.type(L"Either", FIXED_LENGTH, nullptr, 2);
        m.b.memberProperty(m.member(choice, L"C1", m.str), L"Length", 3);
        const int32_t c2 = m.member(choice, L"C2", m.str);
        if (second >= 0) {
            m.b.memberProperty(c2, L"Length", second);
        } else {
            // A length taken from a field not read yet: unknown.
            m.b.memberProperty(c2, L"Length Reference", c2);
        }
        m.member(m.body, L"E", choice);
        m.b.memberProperty(m.member(m.body, L"Z", m.str), L"Length", 2);
        const Lines expected = second >= 0
                                   ? Lines{"E#0{", "choice{", "data binary:6162636465", "}", "}", "Z=string:\"fg\""}
                                   : Lines{"Z=string:\"ab\""};
        EXPECT_EQ(parseBrief(m, "abcdefg"), expected) << second;
    }
}

TEST(LumoFixedLengthAL3, PlaceholdersAndEarlyEnd)
{
    struct Case {
        const char* name;
        std::string input;
        Lines expected;
    } cases[] = {
        {"one value, two placeholders", "A1?2?3Z", {"R=string:\"A1\"", "Z=string:\"Z\""}},
        {"value after a placeholder", "?1B2",
         {"error 0x4000152D | Lumo General Error | R | /Msg/R | 4 {0xC000154F | Invalid repeat of ACORD AL3 "
          "element | 1 | R | 4 | /Msg/R}"}},
        // The data ends inside R's repeats: the level ends, Z is not read.
        {"early end", "A1B2", {"R=string:\"A1\"", "R#1=string:\"B2\""}},
    };
    for (const Case& c : cases) {
        Model m(FIXED_LENGTH_AL3);
        m.b.memberProperty(m.member(m.body, L"R", m.str, 1, 3), L"Length", 2);
        m.b.memberProperty(m.member(m.body, L"Z", m.str), L"Length", 1);
        EXPECT_EQ(parseBrief(m, c.input), c.expected) << c.name;
    }
}

// --- Use Data Pattern ----------------------------------------------------------------------------

namespace {

int32_t patterned(Model& m, int32_t parent, const wchar_t* name, int32_t type, const wchar_t* pattern,
                  int32_t minOccurs = 0, int32_t maxOccurs = 1)
{
    const int32_t member = m.member(parent, name, type, minOccurs, maxOccurs);
    m.b.memberProperty(member, L"Data Pattern", pattern);
    return member;
}

}  // namespace

TEST(LumoDataPattern, ZeroLengthMatchAndTheLevelsEnd)
{
    // B matches nothing and is still reported, empty; the level ends where
    // no pattern matches, leaving "!" unread.
    Model m(USE_DATA_PATTERN);
    patterned(m, m.body, L"A", m.str, L"[a-z]{3}");
    patterned(m, m.body, L"B", m.str, L"[0-9]*");
    patterned(m, m.body, L"C", m.str, L"[A-Z]+");
    LumoSession s(m.b);
    EXPECT_EQ(m.brief(s.parse("abcXY!", m.msg)), (Lines{"A=string:\"abc\"", "B=string:\"\"", "C=string:\"XY\""}));
    EXPECT_EQ(s.lastBytes(), 5);
}

// A host may hand message after message in one buffer of its own: the
// same buffer, the same place and length, other bytes. A worker kept from
// message to message matches the patterns against each message's bytes,
// never against what it decoded of the one before.
TEST(LumoDataPattern, OtherBytesInTheSameBufferAreMatchedAfresh)
{
    class Reused final : public BitstreamBuffer {
    public:
        char bytes[6] = {};
        const void* getData(int32_t offset) const override
        {
            return offset >= 0 && offset < getLength() ? bytes + offset : nullptr;
        }
        const void* getData(int32_t* available, int32_t offset) const override
        {
            const void* p = getData(offset);
            if (p && available) *available = getLength() - offset;
            return p;
        }
        int32_t getLength() const override { return static_cast<int32_t>(sizeof bytes); }
    };
    Model m(USE_DATA_PATTERN);
    patterned(m, m.body, L"A", m.str, L"[a-z]+");
    patterned(m, m.body, L"B", m.str, L"[0-9]+");
    patterned(m, m.body, L"C", m.str, L"[A-Z]+");
    LumoSession s(m.b);
    Reused input;
    for (const char* text : {"abc123", "ab1234", "a12345", "abcd1Z"}) {
        SCOPED_TRACE(text);
        std::memcpy(input.bytes, text, sizeof input.bytes);
        s.start(m.msg);
        s.worker().parse(&input, nullptr, 0, -1);
        LumoSession fresh(m.b);
        EXPECT_EQ(m.brief(s.handler().events()), m.brief(fresh.parse(text, m.msg)));
    }
}

TEST(LumoDataPattern, ComplexChildIsConfinedToItsMatch)
{
    // G matches six bytes and reads four: the other two reach the host as
    // one value before G ends, and H follows the match.
    Model m(USE_DATA_PATTERN);
    const int32_t g = m.type(L"G", FIXED_LENGTH);
    m.b.memberProperty(m.member(g, L"X", m.str), L"Length", 4);
    patterned(m, m.body, L"Gs", g, L".{6}");
    patterned(m, m.body, L"H", m.str, L"Z+");
    EXPECT_EQ(parseBrief(m, "abcdefZZ"),
              (Lines{"Gs#0{", "X=string:\"abcd\"", "data string:\"ef\"", "}", "H=string:\"ZZ\""}));
}

TEST(LumoDataPattern, InsideADelimitedParentTheMarkupMustFollow)
{
    Model m(ALL_ELEMENTS_DELIMITED, L",");
    const int32_t p = m.type(L"P", USE_DATA_PATTERN);
    patterned(m, p, L"A", m.str, L"[a-z]+");
    m.member(m.body, L"Ps", p);
    m.member(m.body, L"Q", m.str);
    EXPECT_EQ(parseBrief(m, "abc,q"), (Lines{"Ps#0{", "A=string:\"abc\"", "}", "Q=string:\"q\""}));
    EXPECT_EQ(parseBrief(m, "abc1q").back(),
              "error 0x4000152D | Lumo General Error | Ps | /Msg/Ps | 3 {0xC00015E4 | Missing markup following a "
              "complex child or group | Ps}");
}

TEST(LumoDataPattern, ZeroLengthMatchesInAnUnorderedLevelEnd)
{
    // Two groups that may match nothing, in a level whose members may come
    // in any order: the search would find them again and again at the same
    // offset, for ever. A group found again where it matched nothing ends
    // the level. (G1 matches "x" first; its content reads none of it.)
    for (int32_t composition : {3, 4}) {
        Model m(USE_DATA_PATTERN, nullptr, composition);
        const int32_t g = m.type(L"G", USE_DATA_PATTERN);
        patterned(m, g, L"V", m.str, L"v+");
        patterned(m, m.body, L"G1", g, L"x*", 0, -1);
        patterned(m, m.body, L"G2", g, L"y*", 0, -1);
        LumoSession s(m.b);
        EXPECT_EQ(m.brief(s.parse("xz", m.msg)), (Lines{"data string:\"x\"", "G1#0{", "}", "G1#1{", "}"}))
            << composition;
    }
}

// --- TLOG bitfield ----------------------------------------------------------------------------------

namespace {

// Msg: T (a bitfield of n booleans) "," Z.
Model bitfield(int n)
{
    Model m(ALL_ELEMENTS_DELIMITED, L",");
    const int32_t t = m.type(L"Bits", TLOG_BITFIELD);
    for (int i = 0; i < n; ++i) {
        const std::wstring name = L"B" + std::to_wstring(i);
        m.member(t, name.c_str(), m.boolean);
    }
    m.member(m.body, L"T", t);
    m.member(m.body, L"Z", m.str);
    return m;
}

// The bits reported, as a string of 0 and 1 in child order.
std::string bits(const Lines& brief)
{
    std::string s;
    for (const std::string& l : brief) {
        if (l.find("=boolean:true") != std::string::npos) s += '1';
        if (l.find("=boolean:false") != std::string::npos) s += '0';
    }
    return s;
}

}  // namespace

TEST(LumoTlogBitfield, BitValues)
{
    {
        Model m = bitfield(3);
        EXPECT_EQ(parseBrief(m, std::string("\x05,z")),
                  (Lines{"T#0{", "B0=boolean:true", "B1=boolean:false", "B2=boolean:true", "}", "Z=string:\"z\""}));
        // An empty field: no children, and the level is not reported.
        EXPECT_EQ(parseBrief(m, ",z"), (Lines{"Z=string:\"z\""}));
    }
    {
        // 2^40 = 1099511627776: only child 40 is set.
        Model m = bitfield(42);
        const std::string expected = std::string(40, '0') + "10";
        EXPECT_EQ(bits(parseBrief(m, std::string("\x01\x09\x95\x11\x62\x77\x76,z"))), expected);
    }
    {
        // 2^64 - 1: the 64 bits are set; children past bit 63 have no bit
        // and read false.
        Model m = bitfield(66);
        const std::string expected = std::string(64, '1') + "00";
        EXPECT_EQ(bits(parseBrief(m, std::string("\x18\x44\x67\x44\x07\x37\x09\x55\x16\x15,z"))), expected);
    }
}

TEST(LumoTlogBitfield, ComplexChildIsRefused)
{
    Model m(ALL_ELEMENTS_DELIMITED, L",");
    const int32_t t = m.type(L"Bits", TLOG_BITFIELD);
    const int32_t inner = m.type(L"Inner", ALL_ELEMENTS_DELIMITED);
    m.member(inner, L"V", m.str);
    m.member(t, L"B0", m.boolean);
    m.member(t, L"Nested", inner);
    m.member(m.body, L"T", t);
    EXPECT_EQ(parseBrief(m, std::string("\x01")).back(),
              "error 0x4000152D | Lumo General Error | Nested | /Msg/T/Nested | 1 {0x4000153A | Non-boolean children not "
              "supported for Tlog bitfields.}");
}

// --- Embedded messages ------------------------------------------------------------------------------

namespace {

// Outer: [Key ","] Content "," Total, where Content holds an embedded
// message: Inner, A ":" B, in the outer set with message key "INV", or
// Second, X ":" Y, in a second set the host pushes (with a group indicator
// "#" when asked).
struct Embedding {
    Model outer{ALL_ELEMENTS_DELIMITED, L","};
    DictBuilder second = lumoDictBuilder(L"TDS2");
    int32_t inner = -1, secondInner = -1;

    explicit Embedding(bool withKey, bool indicated = false)
    {
        DictBuilder& b = outer.b;
        b.messageSetProperty(L"Decimal Point", L".");
        const int32_t decimal = b.simpleType(L"decimal", LT_DECIMAL);
        if (withKey) b.memberProperty(outer.member(outer.body, L"Key", outer.str), L"Interpret Element Value",
                                      int64_t{INTERPRET_MESSAGE_KEY});
        const int32_t holder = b.messageType(L"Holder");
        b.typeProperty(holder, L"Data Element Separation", int64_t{UNDEFINED_SEPARATION});
        outer.member(outer.body, L"Content", holder);
        b.memberProperty(outer.member(outer.body, L"Total", decimal), L"Precision", int64_t{-1});
        const int32_t innerBody = outer.type(L"InnerBody", ALL_ELEMENTS_DELIMITED, L":");
        outer.member(innerBody, L"A", outer.str);
        outer.member(innerBody, L"B", outer.str);
        inner = b.message(L"Inner", innerBody);
        outer.names[b.tagId(inner)] = "Inner";
        b.tagProperty(inner, L"Message Key", L"INV");

        second.messageSet(L"SET2").identifierOffset(10000);
        const int32_t str2 = second.simpleType(L"string", LT_STRING);
        const int32_t body2 = second.complexType(L"Body2");
        second.typeProperty(body2, L"Data Element Separation", int64_t{ALL_ELEMENTS_DELIMITED});
        second.typeProperty(body2, L"Delimiter", L":");
        if (indicated) second.typeProperty(body2, L"Group Indicator", L"#");
        const int32_t x = second.element(L"X", str2);
        const int32_t y = second.element(L"Y", str2);
        second.member(body2, x);
        second.member(body2, y);
        secondInner = second.message(L"Second", body2);
        outer.names[second.tagId(x)] = "X";
        outer.names[second.tagId(y)] = "Y";
        outer.names[second.tagId(secondInner)] = "Second";
    }
};

// The short form, with the embedded message's own start and end kept.
Lines embeddedBrief(const Model& m, const Lines& events)
{
    Lines kept;
    for (size_t i = 0; i < events.size(); ++i) {
        const std::string& e = events[i];
        if (e.rfind("startMessageContent(", 0) == 0 && i > 1) {
            kept.push_back("message " + m.name(std::stoi(e.substr(20))) + "{");
        } else if (e.rfind("endMessageContent(", 0) == 0 && i + 2 < events.size()) {
            kept.push_back("}");
        } else {
            for (const std::string& l : m.brief({e})) kept.push_back(l);
        }
    }
    return kept;
}

}  // namespace

TEST(LumoUndefinedSeparation, MessageChosenByItsKey)
{
    Embedding e(true);
    LumoSession s(e.outer.b);
    EXPECT_EQ(embeddedBrief(e.outer, s.parse("INV,a:b,1.5", e.outer.msg)),
              (Lines{"Key=string:\"INV\"", "Content#0{", "message Inner{", "A=string:\"a\"", "B=string:\"b\"", "}",
                     "}", "Total=decimal:\"1.5\""}));
    // A key no message of the set has.
    const Lines failed = s.parse("XYZ,a:b,1.5", e.outer.msg);
    EXPECT_EQ(failed.back(),
              "error 0x4000152D | Lumo General Error | Content | /Msg/Content | 4 {0xC0001533 | Can't find Message "
              "Key in the dictionary | XYZ}");
}

TEST(LumoUndefinedSeparation, MessageChosenByTheHost)
{
    // The host names the message of a second set and pushes that set's
    // descriptor; the message is ended towards the host, the descriptor
    // popped, and the outer message goes on with its own converter.
    Embedding e(false);
    DescriptorPtr second = loadLumoDescriptor(e.second);
    LumoSession s(e.outer.b);
    s.handler().setWorker(&s.worker());
    s.handler().answerEmbeddedMessage(HostAnswer::accepting(e.secondInner, second.get()));
    EXPECT_EQ(embeddedBrief(e.outer, s.parse("x:y,2.25", e.outer.msg)),
              (Lines{"Content#0{", "startEmbeddedMessage(&)", "message Second{", "X=string:\"x\"", "Y=string:\"y\"",
                     "}", "endEmbeddedMessage(false, false)", "}", "Total=decimal:\"2.25\""}));
    EXPECT_EQ(s.handler().pushedDescriptors(), 0u);

    // No message named: 0xC0001534.
    s.handler().answerEmbeddedMessage(HostAnswer::refusing());
    EXPECT_EQ(s.parse("x:y,2.25", e.outer.msg).back(),
              "error 0x4000152D | Lumo General Error | Content | /Msg/Content | 0 {0xC0001534 | No Message Key or "
              "Message Identity specified in Bitstream or Message Path defined}");
}

TEST(LumoUndefinedSeparation, AbsentMessageEndsTheLevel)
{
    // The second set's message starts with "#"; the data does not.
    Embedding e(false, true);
    DescriptorPtr second = loadLumoDescriptor(e.second);
    LumoSession s(e.outer.b);
    s.handler().setWorker(&s.worker());
    s.handler().answerEmbeddedMessage(HostAnswer::accepting(e.secondInner, second.get()));
    EXPECT_EQ(embeddedBrief(e.outer, s.parse(",2.25", e.outer.msg)),
              (Lines{"Content#0{", "startEmbeddedMessage(&)", "endEmbeddedMessage(false, false)", "}",
                     "Total=decimal:\"2.25\""}));
    EXPECT_EQ(s.handler().pushedDescriptors(), 0u);
}

// --- Round trips: parse, then write the host's tree back ------------------------------------------

TEST(LumoKindsRoundTrip, DelimitedAndFixed)
{
    {
        Model m(ALL_ELEMENTS_DELIMITED, L",");
        m.member(m.body, L"A", m.str);
        const int32_t b = m.member(m.body, L"B", m.str, 0, 3);
        m.b.memberProperty(b, L"Repeating Element Delimiter", L"*");
        m.member(m.body, L"C", m.str);
        LumoRoundTrip trip(m.b, m.msg);
        expectRoundTrips(trip, {{"x,a*b*c,z", nullptr}, {"x,,z", nullptr}, {"x,a,z", nullptr}});
    }
    {
        Model m(VARIABLE_LENGTH_ELEMENTS_DELIMITED, L",");
        m.b.memberProperty(m.member(m.body, L"A", m.str), L"Length", 5);
        m.member(m.body, L"B", m.str);
        m.member(m.body, L"Flag", m.boolean);
        m.member(m.body, L"C", m.str);
        LumoRoundTrip trip(m.b, m.msg);
        expectRoundTrips(trip, {{"ab,dexyz,Tq", nullptr}});
    }
    {
        Model m(FIXED_LENGTH);
        m.b.memberProperty(m.member(m.body, L"A", m.str, 1, 3), L"Length", 2);
        m.b.memberProperty(m.member(m.body, L"B", m.integer), L"Length", 3);
        LumoRoundTrip trip(m.b, m.msg);
        // The integer is written as the writer writes any fixed-length value
        // without Justification and Padding Character: left, padded with
        // blanks.
        expectRoundTrips(trip, {{"abcdef042", "abcdef42 "}});
    }
    {
        Model m(FIXED_LENGTH_AL3);
        m.b.memberProperty(m.member(m.body, L"R", m.str, 1, 3), L"Length", 2);
        m.b.memberProperty(m.member(m.body, L"Z", m.str), L"Length", 1);
        LumoRoundTrip trip(m.b, m.msg);
        // A placeholder reports nothing, so its text is not kept: the writer
        // writes its own, "?" padded with blanks.
        expectRoundTrips(trip, {{"A1B2C3Z", nullptr}, {"A1?2?3Z", "A1? ? Z"}});
    }
}

TEST(LumoKindsRoundTrip, DataPatternBitfieldAndEmbedded)
{
    {
        Model m(USE_DATA_PATTERN);
        patterned(m, m.body, L"A", m.str, L"[a-z]{3}");
        patterned(m, m.body, L"B", m.str, L"[0-9]*");
        patterned(m, m.body, L"C", m.str, L"[A-Z]+");
        LumoRoundTrip trip(m.b, m.msg);
        expectRoundTrips(trip, {{"abc12XY", nullptr}, {"abcXY", nullptr}});
    }
    {
        // A bitfield is written as one packed field only under the TLOG
        // messaging standard (5); under any other its booleans are written
        // as the inflexible kinds write them, as their texts.
        Model m = bitfield(3);
        LumoRoundTrip trip(m.b, m.msg);
        expectRoundTrips(trip, {{"\x05,z", "TFT,z"}});
        Model tlog = bitfield(3);
        tlog.b.messageSetProperty(L"Messaging Standard", int64_t{5});
        LumoRoundTrip packed(tlog.b, tlog.msg);
        expectRoundTrips(packed, {{"\x05,z", nullptr}});
    }
    {
        Embedding e(true);
        LumoRoundTrip trip(e.outer.b, e.outer.msg);
        expectRoundTrips(trip, {{"INV,a:b,1.5", nullptr}});
    }
}
