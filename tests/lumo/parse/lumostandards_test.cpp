// The EDIFACT, X12 and HL7 sample sets (samples/lumo/standardsdictionaries.h)
// through the plug-in: the whole event list of one message of each standard,
// a second message on the same worker whose service string changes the
// separators, and messages with other separators through the generic sets.
#include "lumopluginfixture.h"
#include "recordcapture.h"
#include "standardsdictionaries.h"

#include <fstream>
#include <iterator>

namespace {

using Lines = std::vector<std::string>;

// The values of the simple elements, in order, one a line.
Lines values(const Lines& events)
{
    Lines out;
    for (const std::string& e : events) {
        if (e.rfind("simpleElement(", 0) == 0) out.push_back(e.substr(14, e.find(", \"") - 14));
        if (e.rfind("error", 0) == 0) out.push_back(e);
    }
    return out;
}

}  // namespace

// --- EDIFACT -------------------------------------------------------------------------------------

TEST(LumoEdifact, WholeInvoice)
{
    EdifactInvoic set;
    LumoSession s(set.builder);
    const Lines events = s.parse("UNB+UNOC:3+S1+R1+240315:1200+IC1'UNH+1+INVOIC:D:96A:UN'BGM+380+N?+1+9'"
                                 "LIN+1++4000:SRV'QTY+47:2.5'UNS+S'UNT+6+1'UNZ+1+IC1'",
                                 set.message);
    EXPECT_EQ(joined(events), joined({
                      "startMessage(-)",
                      "startMessageContent(167, 6, -, -1, 6, 66, -1)",
                      "startElement(155, 3, -, 0, 1056, 9, 54, 2)",
                      "startElement(109, 3, -, 0, 1010, 10, 8, 13)",
                      "simpleElement(string:\"UNOC\", \"\", \"\", 1, -, -, -, 103, 1004, 2, 0, 0)",
                      "simpleElement(integer:3, \"\", \"\", 1, -, -, -, 104, 1005, 3, 1, 0)",
                      "endElement(109, -)",
                      "startElement(110, 3, -, 0, 1011, 11, 9, 14)",
                      "simpleElement(string:\"S1\", \"\", \"\", 1, -, -, -, 105, 1006, 4, 0, 0)",
                      "endElement(110, -)",
                      "startElement(111, 3, -, 0, 1012, 11, 10, 15)",
                      "simpleElement(string:\"R1\", \"\", \"\", 1, -, -, -, 105, 1006, 4, 0, 0)",
                      "endElement(111, -)",
                      "startElement(112, 3, -, 0, 1013, 12, 11, 16)",
                      "simpleElement(datetime:2024-03-15 (date), \"\", \"\", 1, -, -, -, 107, 1008, 6, 3, 0)",
                      "simpleElement(datetime:12:00:00.000000000 (time), \"\", \"\", 1, -, -, -, 108, 1009, 7, 4, 0)",
                      "endElement(112, -)",
                      "simpleElement(string:\"IC1\", \"\", \"\", 1, -, -, -, 113, 1014, 12, 0, 0)",
                      "endElement(155, -)",
                      "startElement(156, 3, -, 0, 1057, 13, 55, 3)",
                      "simpleElement(string:\"1\", \"\", \"\", 1, -, -, -, 114, 1015, 13, 0, 0)",
                      "startElement(119, 3, -, 0, 1020, 14, 18, 25)",
                      "simpleElement(string:\"INVOIC\", \"\", \"\", 1, -, -, -, 115, 1016, 14, 0, 0)",
                      "simpleElement(string:\"D\", \"\", \"\", 1, -, -, -, 116, 1017, 15, 0, 0)",
                      "simpleElement(string:\"96A\", \"\", \"\", 1, -, -, -, 117, 1018, 16, 0, 0)",
                      "simpleElement(string:\"UN\", \"\", \"\", 1, -, -, -, 118, 1019, 17, 0, 0)",
                      "endElement(119, -)",
                      "endElement(156, -)",
                      "startElement(157, 3, -, 0, 1058, 15, 56, 4)",
                      "startElement(121, 3, -, 0, 1022, 16, 20, 30)",
                      "simpleElement(integer:380, \"\", \"\", 1, -, -, -, 120, 1021, 19, 1, 0)",
                      "endElement(121, -)",
                      "simpleElement(string:\"N+1\", \"\", \"\", 1, -, -, -, 122, 1023, 21, 0, 0)",
                      "simpleElement(integer:9, \"\", \"\", 1, -, -, -, 123, 1024, 22, 1, 0)",
                      "endElement(157, -)",
                      "startElement(160, 3, -, 0, 1062, 23, 59, 65)",
                      "simpleElement(integer:1, \"\", \"\", 1, -, -, -, 137, 1038, 36, 1, 0)",
                      "startElement(141, 3, -, 0, 1042, 24, 40, 49)",
                      "simpleElement(string:\"4000\", \"\", \"\", 1, -, -, -, 139, 1040, 38, 0, 0)",
                      "simpleElement(string:\"SRV\", \"\", \"\", 1, -, -, -, 140, 1041, 39, 0, 0)",
                      "endElement(141, -)",
                      "endElement(160, -)",
                      "startElement(161, 3, -, 0, 1063, 25, 60, 66)",
                      "startElement(145, 3, -, 0, 1046, 26, 44, 52)",
                      "simpleElement(integer:47, \"\", \"\", 1, -, -, -, 142, 1043, 41, 1, 0)",
                      "simpleElement(decimal:\"2.5\", \"\", \"\", 1, -, -, -, 143, 1044, 42, 2, 0)",
                      "endElement(145, -)",
                      "endElement(161, -)",
                      "startElement(163, 3, -, 0, 1065, 29, 62, 8)",
                      "simpleElement(string:\"S\", \"\", \"\", 1, -, -, -, 150, 1051, 49, 0, 0)",
                      "endElement(163, -)",
                      "startElement(165, 3, -, 0, 1067, 30, 64, 10)",
                      "simpleElement(integer:6, \"\", \"\", 1, -, -, -, 151, 1052, 50, 1, 0)",
                      "simpleElement(string:\"1\", \"\", \"\", 1, -, -, -, 152, 1053, 51, 0, 0)",
                      "endElement(165, -)",
                      "startElement(166, 3, -, 0, 1068, 31, 65, 11)",
                      "simpleElement(integer:1, \"\", \"\", 1, -, -, -, 153, 1054, 52, 1, 0)",
                      "simpleElement(string:\"IC1\", \"\", \"\", 1, -, -, -, 154, 1055, 53, 0, 0)",
                      "endElement(166, -)",
                      "endMessageContent(167, -)",
                      "endMessage(-)"}));
}

TEST(LumoEdifact, SecondMessageWithItsOwnServiceString)
{
    // The same worker: first the default separators, then a UNA that makes
    // the component separator "|", the element separator "#", the release
    // character "/" and the segment terminator "~".
    EdifactInvoic set;
    LumoSession s(set.builder);
    const std::string tail = "UNS+S'UNT+5+1'UNZ+1+IC1'";
    EXPECT_EQ(values(s.parse("UNB+UNOC:3+S1+R1+240315:1200+IC1'UNH+1+INVOIC:D:96A:UN'BGM+380+N?'1+9'" + tail,
                             set.message))[13],
              "string:\"N'1\"");
    EXPECT_EQ(values(s.parse("UNA|#./ ~UNB#UNOC|3#S2#R2#240316|0930#IC2~UNH#2#INVOIC|D|96A|UN~"
                             "BGM#380#N/#2/~/|#9~LIN#1~QTY#47|12.5~UNS#S~UNT#6#2~UNZ#1#IC2~",
                             set.message)),
              (Lines{"string:\"|#./ ~\"", "string:\"UNOC\"", "integer:3", "string:\"S2\"", "string:\"R2\"",
                     "datetime:2024-03-16 (date)", "datetime:09:30:00.000000000 (time)",
                     "string:\"IC2\"", "string:\"2\"", "string:\"INVOIC\"", "string:\"D\"", "string:\"96A\"",
                     "string:\"UN\"", "integer:380", "string:\"N#2~|\"", "integer:9", "integer:1", "integer:47",
                     "decimal:\"12.5\"", "string:\"S\"", "integer:6", "string:\"2\"", "integer:1",
                     "string:\"IC2\""}));
}

TEST(LumoEdifact, GenericSetReadsAnyInterchange)
{
    // Segments the generic set knows nothing of, with and without UNA, and
    // with other separators; each value is a component.
    EdifactGeneric set;
    LumoSession s(set.builder);
    EXPECT_EQ(values(s.parse("UNB+UNOA:2+A+B+240101:0000+7'FOO+x:y*z+?'q'UNZ+1+7'", set.message)),
              (Lines{"string:\"UNB\"", "string:\"UNOA\"", "string:\"2\"", "string:\"A\"", "string:\"B\"",
                     "string:\"240101\"", "string:\"0000\"", "string:\"7\"", "string:\"FOO\"", "string:\"x\"",
                     "string:\"y\"", "string:\"z\"", "string:\"'q\"", "string:\"UNZ\"", "string:\"1\"",
                     "string:\"7\""}));
    EXPECT_EQ(values(s.parse("UNA:;,! |UNB;UNOA:2;A|BAR;1:2*3;!|z|UNZ;1|", set.message)),
              (Lines{"string:\":;,! |\"", "string:\"UNB\"", "string:\"UNOA\"", "string:\"2\"", "string:\"A\"",
                     "string:\"BAR\"", "string:\"1\"", "string:\"2\"", "string:\"3\"", "string:\"|z\"",
                     "string:\"UNZ\"", "string:\"1\""}));
}

// --- X12 -----------------------------------------------------------------------------------------

namespace {

// An ISA with the given separators (element, repetition, component,
// segment terminator).
std::string isa(char e, char r, char c, char t)
{
    std::string s = "ISA*00*          *00*          *ZZ*SENDER         *ZZ*RECEIVER       *240315*1200*^*00501*"
                    "000000001*0*P*:~";
    for (char& ch : s) {
        if (ch == '*') ch = e;
    }
    s[82] = r;
    s[104] = c;
    s[105] = t;
    return s;
}

}  // namespace

TEST(LumoX12, WholePurchaseOrder)
{
    X12PurchaseOrder set;
    LumoSession s(set.builder);
    const std::string text = isa('*', '^', ':', '~') +
                             "GS*PO*A*B*20240315*1200*1*X*005010~ST*850*0001~BEG*00*SA*P1**20240315~"
                             "PO1*1*2*EA*1.5**UP*123*VN*X-1~SE*4*0001~GE*1*1~IEA*1*000000001~";
    EXPECT_EQ(joined(s.parse(text, set.message)), joined({
                      "startMessage(-)",
                      "startMessageContent(167, 6, -, -1, 6, 66, -1)",
                      "startElement(102, 3, -, 0, 1002, 8, 1, 0)",
                      "simpleElement(string:\"*00*          *00*          *ZZ*SENDER         *ZZ*RECEIVER       *240315*1200*^*00501*000000001*0*P*:~\", \"\", \"\", 1, -, -, -, 101, 1001, 0, 0, 0)",
                      "endElement(102, -)",
                      "startElement(153, 3, -, 0, 1054, 9, 52, 2)",
                      "simpleElement(string:\"PO\", \"\", \"\", 1, -, -, -, 103, 1004, 2, 0, 0)",
                      "simpleElement(string:\"A\", \"\", \"\", 1, -, -, -, 104, 1005, 3, 0, 0)",
                      "simpleElement(string:\"B\", \"\", \"\", 1, -, -, -, 105, 1006, 4, 0, 0)",
                      "simpleElement(datetime:2024-03-15 (date), \"\", \"\", 1, -, -, -, 106, 1007, 5, 3, 0)",
                      "simpleElement(datetime:12:00:00.000000000 (time), \"\", \"\", 1, -, -, -, 107, 1008, 6, 4, 0)",
                      "simpleElement(integer:1, \"\", \"\", 1, -, -, -, 108, 1009, 7, 1, 0)",
                      "simpleElement(string:\"X\", \"\", \"\", 1, -, -, -, 109, 1010, 8, 0, 0)",
                      "simpleElement(string:\"005010\", \"\", \"\", 1, -, -, -, 110, 1011, 9, 0, 0)",
                      "endElement(153, -)",
                      "startElement(154, 3, -, 0, 1055, 10, 53, 3)",
                      "simpleElement(integer:850, \"\", \"\", 1, -, -, -, 111, 1012, 10, 1, 0)",
                      "simpleElement(string:\"0001\", \"\", \"\", 1, -, -, -, 112, 1013, 11, 0, 0)",
                      "endElement(154, -)",
                      "startElement(155, 3, -, 0, 1056, 11, 54, 4)",
                      "simpleElement(string:\"00\", \"\", \"\", 1, -, -, -, 113, 1014, 12, 0, 0)",
                      "simpleElement(string:\"SA\", \"\", \"\", 1, -, -, -, 114, 1015, 13, 0, 0)",
                      "simpleElement(string:\"P1\", \"\", \"\", 1, -, -, -, 115, 1016, 14, 0, 0)",
                      "simpleElement(datetime:2024-03-15 (date), \"\", \"\", 1, -, -, -, 117, 1018, 16, 3, 0)",
                      "endElement(155, -)",
                      "startElement(161, 3, -, 0, 1064, 17, 60, 67)",
                      "simpleElement(string:\"1\", \"\", \"\", 1, -, -, -, 132, 1033, 31, 0, 0)",
                      "simpleElement(decimal:\"2\", \"\", \"\", 1, -, -, -, 133, 1034, 32, 2, 0)",
                      "simpleElement(string:\"EA\", \"\", \"\", 1, -, -, -, 134, 1035, 33, 0, 0)",
                      "simpleElement(decimal:\"1.5\", \"\", \"\", 1, -, -, -, 135, 1036, 34, 2, 0)",
                      "startElement(139, 3, -, 0, 1040, 18, 38, 48)",
                      "simpleElement(string:\"UP\", \"\", \"\", 1, -, -, -, 137, 1038, 36, 0, 0)",
                      "simpleElement(string:\"123\", \"\", \"\", 1, -, -, -, 138, 1039, 37, 0, 0)",
                      "endElement(139, -)",
                      "startElement(139, 3, -, 1, 1040, 18, 38, 48)",
                      "simpleElement(string:\"VN\", \"\", \"\", 1, -, -, -, 137, 1038, 36, 0, 0)",
                      "simpleElement(string:\"X-1\", \"\", \"\", 1, -, -, -, 138, 1039, 37, 0, 0)",
                      "endElement(139, -)",
                      "endElement(161, -)",
                      "startElement(164, 3, -, 0, 1067, 21, 63, 10)",
                      "simpleElement(integer:4, \"\", \"\", 1, -, -, -, 147, 1048, 46, 1, 0)",
                      "simpleElement(string:\"0001\", \"\", \"\", 1, -, -, -, 148, 1049, 47, 0, 0)",
                      "endElement(164, -)",
                      "startElement(165, 3, -, 0, 1068, 22, 64, 11)",
                      "simpleElement(integer:1, \"\", \"\", 1, -, -, -, 149, 1050, 48, 1, 0)",
                      "simpleElement(integer:1, \"\", \"\", 1, -, -, -, 150, 1051, 49, 1, 0)",
                      "endElement(165, -)",
                      "startElement(166, 3, -, 0, 1069, 23, 65, 12)",
                      "simpleElement(integer:1, \"\", \"\", 1, -, -, -, 151, 1052, 50, 1, 0)",
                      "simpleElement(string:\"000000001\", \"\", \"\", 1, -, -, -, 152, 1053, 51, 0, 0)",
                      "endElement(166, -)",
                      "endMessageContent(167, -)",
                      "endMessage(-)"}));
}

TEST(LumoX12, SecondMessageWithItsOwnSeparators)
{
    X12PurchaseOrder set;
    LumoSession s(set.builder);
    const std::string body = "GS*PO*A*B*20240315*1200*1*X*005010~ST*850*0001~BEG*00*SA*P1**20240315~"
                             "PO1*1*2*EA*1.5**UP*123~SE*4*0001~GE*1*1~IEA*1*000000001~";
    EXPECT_EQ(values(s.parse(isa('*', '^', ':', '~') + body, set.message)).size(), 27u);
    // Element separator "|", component ">", segment terminator newline.
    std::string other = body;
    for (char& ch : other) {
        if (ch == '*') ch = '|';
        if (ch == '~') ch = '\n';
    }
    const Lines second = values(s.parse(isa('|', '^', '>', '\n') + other, set.message));
    ASSERT_EQ(second.size(), 27u);
    EXPECT_EQ(second[0].substr(0, 8), "string:\"");
    EXPECT_EQ(second[0].substr(second[0].size() - 6), "P|>\\n\"");
    EXPECT_EQ(Lines(second.begin() + 1, second.begin() + 4),
              (Lines{"string:\"PO\"", "string:\"A\"", "string:\"B\""}));
    EXPECT_EQ(Lines(second.begin() + 15, second.begin() + 21),
              (Lines{"string:\"1\"", "decimal:\"2\"", "string:\"EA\"", "decimal:\"1.5\"", "string:\"UP\"",
                     "string:\"123\""}));
}

TEST(LumoX12, GenericSetReadsAnyInterchange)
{
    X12Generic set;
    LumoSession s(set.builder);
    // Repetitions and components in a segment of no particular
    // transaction set, with the separators "!", "^", "@" and "\x1c".
    const Lines events = values(s.parse(isa('!', '^', '@', '\x1c') + "ZZZ!a@b^c!!d\x1cIEA!1!000000001\x1c", set.message));
    ASSERT_EQ(events.size(), 9u);
    EXPECT_EQ(Lines(events.begin() + 1, events.end()),
              (Lines{"string:\"ZZZ\"", "string:\"a\"", "string:\"b\"", "string:\"c\"", "string:\"d\"",
                     "string:\"IEA\"", "string:\"1\"", "string:\"000000001\""}));
}

// --- HL7 -----------------------------------------------------------------------------------------

TEST(LumoHl7, WholeAdmission)
{
    Hl7Admission set;
    LumoSession s(set.builder);
    const std::string text = "MSH|^~\\&|APP|FAC|||202403151200||ADT^A01|M1|P|2.5\r"
                             "EVN|A01\r"
                             "PID|1||42^^^H&1.2&ISO^MR~7^^^S||DOE&VAN^JOHN\r"
                             "PV1|1|I|W^1^B\r"
                             "NTE|1||a \\T\\ b~c\r";
    EXPECT_EQ(joined(s.parse(text, set.message)), joined({
                      "startMessage(-)",
                      "startMessageContent(158, 6, -, -1, 6, 57, -1)",
                      "startElement(153, 3, -, 0, 1053, 8, 52, 0)",
                      "simpleElement(string:\"|\", \"\", \"\", 1, -, -, -, 104, 1004, 3, 0, 0)",
                      "simpleElement(string:\"^~\\\\&\", \"\", \"\", 1, -, -, -, 105, 1005, 4, 0, 0)",
                      "startElement(106, 3, -, 0, 1006, 7, 5, 10)",
                      "simpleElement(string:\"APP\", \"\", \"\", 1, -, -, -, 101, 1001, 0, 0, 0)",
                      "endElement(106, -)",
                      "startElement(107, 3, -, 0, 1007, 7, 6, 11)",
                      "simpleElement(string:\"FAC\", \"\", \"\", 1, -, -, -, 101, 1001, 0, 0, 0)",
                      "endElement(107, -)",
                      "simpleElement(datetime:2024-03-15T12:00:00.000000000, \"\", \"\", 1, -, -, -, 110, 1010, 9, 5, 0)",
                      "startElement(115, 3, -, 0, 1015, 9, 14, 16)",
                      "simpleElement(string:\"ADT\", \"\", \"\", 1, -, -, -, 112, 1012, 11, 0, 0)",
                      "simpleElement(string:\"A01\", \"\", \"\", 1, -, -, -, 113, 1013, 12, 0, 0)",
                      "endElement(115, -)",
                      "simpleElement(string:\"M1\", \"\", \"\", 1, -, -, -, 116, 1016, 15, 0, 0)",
                      "simpleElement(string:\"P\", \"\", \"\", 1, -, -, -, 117, 1017, 16, 0, 0)",
                      "simpleElement(string:\"2.5\", \"\", \"\", 1, -, -, -, 118, 1018, 17, 0, 0)",
                      "endElement(153, -)",
                      "startElement(154, 3, -, 0, 1054, 10, 53, 1)",
                      "simpleElement(string:\"A01\", \"\", \"\", 1, -, -, -, 119, 1019, 18, 0, 0)",
                      "endElement(154, -)",
                      "startElement(155, 3, -, 0, 1055, 15, 54, 2)",
                      "simpleElement(integer:1, \"\", \"\", 1, -, -, -, 136, 1036, 35, 1, 0)",
                      "startElement(138, 3, -, 0, 1038, 12, 37, 42)",
                      "simpleElement(string:\"42\", \"\", \"\", 1, -, -, -, 124, 1024, 23, 0, 0)",
                      "startElement(127, 3, -, 0, 1027, 11, 26, 31)",
                      "simpleElement(string:\"H\", \"\", \"\", 1, -, -, -, 121, 1021, 20, 0, 0)",
                      "simpleElement(string:\"1.2\", \"\", \"\", 1, -, -, -, 122, 1022, 21, 0, 0)",
                      "simpleElement(string:\"ISO\", \"\", \"\", 1, -, -, -, 123, 1023, 22, 0, 0)",
                      "endElement(127, -)",
                      "simpleElement(string:\"MR\", \"\", \"\", 1, -, -, -, 128, 1028, 27, 0, 0)",
                      "endElement(138, -)",
                      "startElement(138, 3, -, 1, 1038, 12, 37, 42)",
                      "simpleElement(string:\"7\", \"\", \"\", 1, -, -, -, 124, 1024, 23, 0, 0)",
                      "startElement(127, 3, -, 0, 1027, 11, 26, 31)",
                      "simpleElement(string:\"S\", \"\", \"\", 1, -, -, -, 121, 1021, 20, 0, 0)",
                      "endElement(127, -)",
                      "endElement(138, -)",
                      "startElement(140, 3, -, 0, 1040, 14, 39, 44)",
                      "startElement(131, 3, -, 0, 1031, 13, 30, 35)",
                      "simpleElement(string:\"DOE\", \"\", \"\", 1, -, -, -, 129, 1029, 28, 0, 0)",
                      "simpleElement(string:\"VAN\", \"\", \"\", 1, -, -, -, 130, 1030, 29, 0, 0)",
                      "endElement(131, -)",
                      "simpleElement(string:\"JOHN\", \"\", \"\", 1, -, -, -, 132, 1032, 31, 0, 0)",
                      "endElement(140, -)",
                      "endElement(155, -)",
                      "startElement(156, 3, -, 0, 1056, 17, 55, 3)",
                      "simpleElement(integer:1, \"\", \"\", 1, -, -, -, 147, 1047, 46, 1, 0)",
                      "simpleElement(string:\"I\", \"\", \"\", 1, -, -, -, 148, 1048, 47, 0, 0)",
                      "startElement(149, 3, -, 0, 1049, 16, 48, 53)",
                      "simpleElement(string:\"W\", \"\", \"\", 1, -, -, -, 144, 1044, 43, 0, 0)",
                      "simpleElement(string:\"1\", \"\", \"\", 1, -, -, -, 145, 1045, 44, 0, 0)",
                      "simpleElement(string:\"B\", \"\", \"\", 1, -, -, -, 146, 1046, 45, 0, 0)",
                      "endElement(149, -)",
                      "endElement(156, -)",
                      "startElement(157, 3, -, 0, 1057, 18, 56, 4)",
                      "simpleElement(integer:1, \"\", \"\", 1, -, -, -, 150, 1050, 49, 1, 0)",
                      "simpleElement(string:\"a \\\\T\\\\ b\", \"\", \"\", 1, -, -, -, 152, 1052, 51, 0, 0)",
                      "simpleElement(string:\"c\", \"\", \"\", 1, -, -, -, 152, 1052, 51, 0, 1)",
                      "endElement(157, -)",
                      "endMessageContent(158, -)",
                      "endMessage(-)"}));
}

TEST(LumoHl7, SecondMessageWithItsOwnEncodingCharacters)
{
    Hl7Admission set;
    LumoSession s(set.builder);
    EXPECT_EQ(values(s.parse("MSH|^~\\&|APP\rEVN|A01\rPID|1||42\rPV1|1|I\r", set.message)),
              (Lines{"string:\"|\"", "string:\"^~\\\\&\"", "string:\"APP\"", "string:\"A01\"", "integer:1",
                     "string:\"42\"", "integer:1", "string:\"I\""}));
    // Field "#", component "$", repetition "%", subcomponent "*".
    EXPECT_EQ(values(s.parse("MSH#$%\\*#APP$X\rEVN#A01\rPID#2##42$$$H*9$MR%43##DOE*V$JO\rPV1#2#O#W$1\r",
                             set.message)),
              (Lines{"string:\"#\"", "string:\"$%\\\\*\"", "string:\"APP\"", "string:\"X\"", "string:\"A01\"",
                     "integer:2", "string:\"42\"", "string:\"H\"", "string:\"9\"", "string:\"MR\"",
                     "string:\"43\"", "string:\"DOE\"", "string:\"V\"", "string:\"JO\"", "integer:2",
                     "string:\"O\"", "string:\"W\"", "string:\"1\""}));
}

TEST(LumoHl7, GenericSetReadsAnyMessage)
{
    // Segments of no particular message type, with the default encoding
    // characters and with others; escapes stay in the text.
    Hl7Generic set;
    LumoSession s(set.builder);
    EXPECT_EQ(values(s.parse("MSH|^~\\&|A|B\rZXY|1|a^b&c~d||\\F\\\rOBX\r", set.message)),
              (Lines{"string:\"|\"", "string:\"^~\\\\&\"", "string:\"A\"", "string:\"B\"", "string:\"ZXY\"",
                     "string:\"1\"", "string:\"a\"", "string:\"b\"", "string:\"c\"", "string:\"d\"",
                     "string:\"\\\\F\\\\\"", "string:\"OBX\""}));
    EXPECT_EQ(values(s.parse("MSH!@#$%!A!B\rZXY!1!a@b%c#d\r", set.message)),
              (Lines{"string:\"!\"", "string:\"@#$%\"", "string:\"A\"", "string:\"B\"", "string:\"ZXY\"",
                     "string:\"1\"", "string:\"a\"", "string:\"b\"", "string:\"c\"", "string:\"d\""}));
}

// --- One worker, message after message ------------------------------------------------------

// A worker keeps its reader, matcher, resolver and model iterator from
// message to message and resets them: each message, whatever came before it
// (other separators from a service string, a failure deep inside a segment
// or in the service string itself, line breaks), gives the events and the
// failure a new worker gives it.
TEST(LumoStandardsKeptWorker, EachMessageParsesAsOnANewWorker)
{
    struct Case {
        const char* name;
        const StandardSet& set;
        std::vector<std::string> messages;
    };
    const EdifactGeneric edifact;
    const EdifactGeneric edifactLines(L"<CR><LF>");
    const X12Generic x12;
    const Hl7Generic hl7;
    const Hl7Admission admission;
    const std::string isaDefault = isa('*', '^', ':', '~');
    const Case cases[] = {
        {"EDIFACT",
         edifact,
         {"UNA|#./ ~UNB#UNOC|3#S2~FOO#a/#b|c~", "UNB+UNOA:2+A'FOO+x:y*z+?'q'", "UNB+UNOA:2+A'FOO+x:y*z+?",
          "UNA:+.? 'UNB+UN", "UNA|", "UNB+UNOA:2+A'FOO+x:y*z+?'q'UNZ+1+7'"}},
        {"EDIFACT, line breaks", edifactLines, {"UNB+A'\r\nFOO+1:2'\n", "UNB+A'\r\nFOO+1:", "UNB+B'\r\nFOO+3'"}},
        {"X12",
         x12,
         {isa('!', '^', '@', '\x1c') + "ZZZ!a@b^c!!d\x1cIEA!1!000000001\x1c", isaDefault + "ZZZ*a:b^c~",
          isaDefault.substr(0, 50), isaDefault + "ZZZ*a:b^c~IEA*1~"}},
        {"HL7",
         hl7,
         {"MSH!@#$%!A!B\rZXY!1!a@b%c#d\r", "MSH|^~\\&|A|B\rZXY|1|a^b&c~d\r", "MSH|^~", "MSH|^~\\&|A|B\rZXY|2\r"}},
        {"HL7 admission",
         admission,
         {"MSH#$%\\*#APP$X\rEVN#A01\rPID#2##42$$$H*9$MR%43\rPV1#2#O\r", "MSH|^~\\&|APP\rEVN|A01\rPID|x",
          "MSH|^~\\&|APP\rEVN|A01\rPID|1||42\rPV1|1|I\r"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LumoSession kept(c.set.builder);
        for (const std::string& message : c.messages) {
            SCOPED_TRACE(message);
            LumoSession fresh(c.set.builder);
            const Lines expected = fresh.parse(message, c.set.message);
            EXPECT_EQ(joined(kept.parse(message, c.set.message)), joined(expected));
            EXPECT_EQ(kept.lastBytes(), fresh.lastBytes());
        }
    }
}

// --- Round trips: each sample parsed, then its tree written back -------------------------------

namespace {

std::string sample(const std::string& name)
{
    std::ifstream in(std::string(LUMO_SAMPLES_DIR) + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void expectSampleRoundTrips(const StandardSet& set, std::initializer_list<const char*> names)
{
    LumoRoundTrip trip(set.builder, set.message);
    for (const char* name : names) {
        const std::string input = sample(name);
        ASSERT_FALSE(input.empty()) << name;
        // The segment terminator after the last segment is held back, as a
        // writer holds every delimiter back until more follows.
        EXPECT_EQ(trip(input), input.substr(0, input.size() - 1)) << name << "\n" << trip.lastTree();
    }
}

}  // namespace

TEST(LumoStandardsRoundTrip, SpecificSetsGiveTheSamplesBack)
{
    expectSampleRoundTrips(EdifactInvoic(), {"invoic1.edi", "invoic2.edi"});
    expectSampleRoundTrips(X12PurchaseOrder(), {"po850-1.x12", "po850-2.x12"});
    expectSampleRoundTrips(Hl7Admission(), {"adt1.hl7", "adt2.hl7"});
}

TEST(LumoStandardsRoundTrip, GenericSetsKeepEveryPosition)
{
    // An empty element, repetition or component sends no event, but the
    // repeat indexes of what follows keep their places: "::9" and "++" come
    // back as they were, and so does a segment that is only a tag. Empty
    // positions at the end of a segment are kept as empty ones. The release
    // character is written again before a separator in a value (EDIFACT);
    // each segment, the last one too, ends with its own terminator.
    {
        EdifactGeneric set;
        LumoRoundTrip trip(set.builder, set.message);
        expectRoundTrips(trip, {{"UNB+UNOC:3+S+R'NAD+BY+54::9++AC?+ME:X'ODI'DTM+137::'FTX+AAI+++'UNZ+1+7'", nullptr},
                                {"UNA|#./ ~UNB#A|B*C~UNZ#1~", nullptr}});
    }
    {
        X12Generic set;
        LumoRoundTrip trip(set.builder, set.message);
        const std::string isa = sample("po850-1.x12").substr(0, 106);
        const std::string in = isa + "BEG*00*SA*P1**20240315~PO1*1*2*EA^^PK*::X^~N1*ST**~IEA*1*1~";
        EXPECT_EQ(trip(in), in) << trip.lastTree();
    }
    {
        Hl7Generic set;
        LumoRoundTrip trip(set.builder, set.message);
        expectRoundTrips(trip, {{"MSH|^~\\&|A||B|\rPID|1||4^^^H&&ISO~5||X^&\rPV1|\r", nullptr}});
    }
}

namespace {

// The same through a set's message.
void expectWrittenAndReadBack(const StandardSet& set, const std::vector<RoundTripCase>& cases)
{
    LumoRoundTrip trip(set.builder, set.message);
    expectWrittenAndReadBack(trip, cases);
}

// The first segments of an INVOIC and of an X12 850, for cases that go on
// from there.
const std::string kInvoicStart = "UNB+UNOC:3+S+R+240315:1200+IC1'UNH+1+INVOIC:D:96A:UN'BGM+380'";
std::string po850Start()
{
    return sample("po850-1.x12").substr(0, 106) + "GS*PO*S*R*20240315*1200*1*X*005010~ST*850*0001~";
}

}  // namespace

TEST(LumoStandardsRoundTrip, AServiceStringChangesTheMarkupFromWhereItsValueEnds)
{
    // An INVOIC without UNA whose syntax identifier is of level B: the
    // identifier is read up to the separator in force before it ("+", ":",
    // the terminator), and the rest with the separators of level B
    // (components 0x1F, elements 0x1D, segments 0x1C); the write puts the
    // same separator after the identifier, and level B's after that.
    expectWrittenAndReadBack(EdifactInvoic(), {{"UNB+UNOB+S+R'UNH+1'", nullptr},
                                               {"UNB+UNOB:4\x1dS\x1dR\x1c"
                                                "UNH\x1d"
                                                "1",
                                                nullptr},
                                               {"UNB+UNOB+\x1dR\x1c"
                                                "UNH\x1d"
                                                "1",
                                                nullptr},
                                               {"UNB+UNOB'UNH\x1d"
                                                "1",
                                                nullptr}});
    // ISA is read by its length: the separator right after it (here that
    // of a segment without a tag) is already its own.
    const std::string isaBar =
        "ISA|00|          |00|          |ZZ|A              |ZZ|B              |240402|0815|^|00501|000000001|0|P|:~";
    expectWrittenAndReadBack(X12Generic(), {{(isaBar + "|A~GS|B~").c_str(), nullptr}});
}

TEST(LumoStandardsRoundTrip, SpecificSetsReadSegmentsOfTheirTagAlone)
{
    // A modelled segment that is only its tag, with its terminator or at the
    // end of the data, is read as the segment without fields, wherever it
    // is modelled; the write puts its tag-data separator after the tag.
    const std::string& unb = kInvoicStart;
    expectWrittenAndReadBack(EdifactInvoic(), {{(unb + "DTM'NAD+BY'LIN'QTY'MOA'UNS+S'UNT+3+1'UNZ").c_str(),
                                                (unb + "DTM+'NAD+BY'LIN+'QTY+'MOA+'UNS+S'UNT+3+1'UNZ+").c_str()}});
    const std::string gs = po850Start();
    expectWrittenAndReadBack(
        X12PurchaseOrder(),
        {{(gs + "BEG*00*SA*P1**20240315~REF*DP~N1~PO1*1*2*EA~PID*F~PID~ZZ*1~CTT~SE*1*1").c_str(),
          (gs + "BEG*00*SA*P1**20240315~REF*DP~N1*~PO1*1*2*EA~PID*F~PID*~ZZ*1~CTT*~SE*1*1").c_str()},
         {(gs + "BEG*00*SA*P1**20240315~PO1~CTT").c_str(), (gs + "BEG*00*SA*P1**20240315~PO1*~CTT*").c_str()}});
    const std::string msh = "MSH|^~\\&|A|B|C|D|202403151200||ADT^A01|1|P|2.5\r";
    expectWrittenAndReadBack(Hl7Admission(), {{(msh + "EVN\rPID|1||1||X\rPV1|1|I\rNTE\r\nNTE").c_str(),
                                               (msh + "EVN|\rPID|1||1||X\rPV1|1|I\rNTE|\rNTE|").c_str()}});
}

TEST(LumoStandardsRoundTrip, SpecificSetsPassEmptySegmentsAsLayout)
{
    // An empty segment (a terminator right after a terminator) before a tag
    // is layout, as line breaks between segments are: the segment after it
    // is read as where it stands alone (PID in its line loop, not as a
    // segment the set does not model after the loop), and the write leaves
    // the empty segment out.
    const std::string& unb = kInvoicStart;
    expectWrittenAndReadBack(EdifactInvoic(), {{(unb + "''DTM'''NAD+BY'LIN+1''QTY+1:2'LIN+2'\n'\nUNS+S").c_str(),
                                                (unb + "DTM+'NAD+BY'LIN+1'QTY+1:2'LIN+2'UNS+S").c_str()}});
    const std::string gs = po850Start();
    expectWrittenAndReadBack(
        X12PurchaseOrder(),
        {{(gs + "BEG*00*SA*P1**20240315~~REF*DP~N1*ST~~N3*A~PO1*1*2*EA~~PID*F~~PID~~ZZ*1~~CTT~SE*1*1").c_str(),
          (gs + "BEG*00*SA*P1**20240315~REF*DP~N1*ST~N3*A~PO1*1*2*EA~PID*F~PID*~ZZ*1~CTT*~SE*1*1").c_str()}});
}

TEST(LumoStandardsRoundTrip, GenericSetsKeepEmptySegments)
{
    // A segment that is only its terminator is an empty Segment node, kept
    // in its place: the write gives its terminator back, and a service
    // segment after it starts its repeat count again there too. In HL7 the
    // terminator is the line break, and an empty line is layout, as line
    // breaks between segments are: the write leaves it out, and the MSH
    // after it counts on.
    const std::string una = "UNA:+.? '";
    expectWrittenAndReadBack(EdifactGeneric(), {{(una + una + "'" + una).c_str(), nullptr},
                                                {"''UNB+1'''FOO+a'''", nullptr}});
    expectWrittenAndReadBack(EdifactGeneric(L"<LF>"), {{"UNB+1'\n'\nUNZ+1'\n'\n", nullptr}});
    expectWrittenAndReadBack(X12Generic(), {{(isa('*', '^', ':', '~') + "~GS*1~~~ST~~").c_str(), nullptr}});
    expectWrittenAndReadBack(Hl7Generic(), {{"MSH|^~\\&|A\r\rMSH|^~\\&|B\r\r", "MSH|^~\\&|A\rMSH|^~\\&|B\r"}});
}

TEST(LumoStandardsRoundTrip, DatesAreWrittenAsTheDatesTheyReadAs)
{
    // A lenient read rolls a day past the end of its month over into the
    // next month (20240230 is 1 March), and one of the ten days the
    // Gregorian reform left out over the gap: each is written as the date
    // it reads as, and reads back so. A year 0000 reads as the year before
    // year 1, which yyyyMMdd, the year of its era, cannot write: "00010102"
    // would read as 2 January of year 1. A date-time past year 9999 has
    // more digits than the year field reads. The write refuses both.
    const std::string& unb = kInvoicStart;
    expectWrittenAndReadBack(
        EdifactInvoic(),
        {{(unb + "DTM+137:20240230").c_str(), (unb + "DTM+137:20240301").c_str()},
         {(unb + "DTM+137:15821010").c_str(), (unb + "DTM+137:15821020").c_str()},
         {(unb + "DTM+137:00010101").c_str(), nullptr},
         {(unb + "DTM+137:102").c_str(),
          "error 0x40001547 | Lumo writing error | INVOIC {0x40001547 | A date-time value cannot be written in its "
          "format as the same date | DateValue | yyyyMMdd | 0 | 1 | 2 | 00010102}"}});
    expectWrittenAndReadBack(
        Hl7Admission(),
        {{"MSH|^~\\&|A|B|C|D|999912312359||ADT^A01|1|P|2.5", nullptr},
         {"MSH|^~\\&|A|B|C|D|999912312400||ADT^A01|1|P|2.5",
          "error 0x40001547 | Lumo writing error | ADT_A01 {0x40001547 | A date-time value cannot be written in its "
          "format as the same date | DateTimeOfMessage | yyyyMMddHHmm | 10000 | 1 | 1 | 1000001010000}"}});
}

// --- Nested lists of the generic sets ----------------------------------------------------------

// The elements, repetitions and components of the generic sets are read in
// one go where their text is the common case, and by the level loop
// wherever it is not (empty positions, escapes, line breaks, other
// separators) or the parse is traced. Each message gives, untraced, the
// events and byte count it gives traced, where every level goes the loop's
// way; the same worker reads them all, one after another.
TEST(LumoStandardsGenericLists, ReadAsTheLevelLoopReadsThem)
{
    struct Case {
        const char* name;
        const StandardSet& set;
        std::vector<std::string> messages;
    };
    const EdifactGeneric edifact;
    const EdifactGeneric edifactLines(L"<CR><LF>");
    const X12Generic x12;
    const X12Generic x12Lines(L"<CR><LF>");
    const Hl7Generic hl7;
    const Hl7Generic hl7Lines(L"<CR><LF>");
    const std::string isaDefault = isa('*', '^', ':', '~');
    const std::string isaOther = isa('!', '^', '@', '\x1c');
    const std::string longValue(300, 'x');
    const Case cases[] = {
        {"X12",
         x12,
         {isaDefault + "ZZZ*a:b^c:d*e~IEA*1*000000001~", isaDefault + "ZZZ*a**b*~N1*ST**~",
          isaDefault + "ZZZ*a^^b*^a*a^~", isaDefault + "ZZZ*a::b*:a*a:*a:^b~",
          isaDefault + "ZZZ*:::^a:::*::*:a^:~", isaDefault + "ZZZ*" + longValue + ":" + longValue + "^y~",
          isaDefault + "ZZZ*a:b^c",
          isaOther + "ZZZ!a@b^c!!d\x1cIEA!1!000000001\x1c", isaDefault + "ZZZ*a:b^c~",
          isaDefault + " \nZZZ*a:b ~\t\r\n  YYY*e~  XXX~\n \n",
          isaDefault + "~ZZZ*a~~",
          sample("po850-1.x12"), sample("po850-2.x12")}},
        {"X12, line breaks",
         x12Lines,
         {isaDefault + "\r\nZZZ*a:b^c*d~\r\nYYY*e~\n", sample("x12interchanges.x12"),
          isaDefault + " \r\n\tZZZ*a:b ~\r\n  YYY*e~  XXX~ \n"}},
        {"EDIFACT",
         edifact,
         {"UNB+UNOC:3+S1+R1'FOO+x:y+z::w+?+a:b?:c+:q+q:'", "UNA|#./ ~UNB#UNOC|3#S2~FOO#a/#b|c#d|~",
          "UNA:+.? 'UNA:+.? ''UNA:+.? ''FOO+1'''",
          "UNB+UNOA:2+A'FOO+" + longValue + ":y+z'UNZ+1+7'", sample("invoic1.edi"), sample("invoic2.edi")}},
        {"EDIFACT, line breaks",
         edifactLines,
         {"UNB+A'\r\nFOO+1:2+3'\n", sample("ediinterchanges.edi"), "UNA:+.? ' \nUNB+A' \r\n FOO+1: '\t\n",
          "UNB+A'\r\n'\r\nFOO'\r\n'"}},
        {"HL7",
         hl7,
         {"MSH|^~\\&|A|B\rZXY|1|a^b&c~d|e&f^g\r", "MSH|^~\\&|A\rZXY|a&&b|^x|x^|~a|a~|&a|a&|\\T\\x^y\r",
          "MSH!@#$%!A!B\rZXY!1!a@b%c#d\r", "MSH|^~\\&|A\rZXY|&&^a&&~&|&a^&~^&\r",
          "MSH|^~\\&|A\rZXY|" + longValue + "&" + longValue + "^y~z\r",
          sample("adt1.hl7"), sample("adt2.hl7")}},
        {"HL7, line breaks",
         hl7Lines,
         {"MSH|^~\\&|A\r\nZXY|a^b&c~d\r\nZXW|e\n", sample("hl7batch.hl7"),
          "MSH|^~\\&|A \r \n\tZXY|a^b \r\n  MSH|^~\\&|B\n\n ZXW|e\r\n "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LumoSession untraced(c.set.builder);
        LumoSession traced(c.set.builder);
        for (const std::string& message : c.messages) {
            SCOPED_TRACE(message.substr(0, 120));
            Lines expected;
            {
                RecordCapture records(4);
                expected = traced.parse(message, c.set.message);
            }
            EXPECT_EQ(joined(untraced.parse(message, c.set.message)), joined(expected));
            EXPECT_EQ(untraced.lastBytes(), traced.lastBytes());
        }
    }
}

namespace {

// An X12 and an HL7 generic message whose elements hold several
// repetitions of several components.
struct GenericListCase {
    const char* name;
    const StandardSet& set;
    std::string message;
};

std::vector<GenericListCase> genericListCases()
{
    static const X12Generic x12;
    static const Hl7Generic hl7;
    return {
        {"X12", x12, isa('*', '^', ':', '~') + "ZZZ*a:b:c^d:e^f*g:h^i~YYY*j:k^l~"},
        {"HL7", hl7, "MSH|^~\\&|A\rZXY|a&b^c&d~e^f&g|h^i~j\rZXW|k&l^m\r"},
    };
}

}  // namespace

// A caller that drives the steps itself (parseFirst, then parseNext while
// hasNext) gets the steps it always got, untraced as traced: each complex
// level is a step of its own there, lists of the generic sets included.
TEST(LumoStandardsGenericLists, StepsDrivenOneAtATimeStayLevelByLevel)
{
    for (const GenericListCase& c : genericListCases()) {
        SCOPED_TRACE(c.name);
        LumoSession s(c.set.builder);
        const auto steps = [&] {
            std::vector<int32_t> bytes;
            s.start(c.set.message);
            ByteInputBuffer input(c.message);
            bytes.push_back(s.worker().parseFirst(&input, nullptr, false, 0, -1));
            while (s.worker().hasNext()) bytes.push_back(s.worker().parseNext());
            return bytes;
        };
        std::vector<int32_t> expected;
        {
            RecordCapture records(4);
            expected = steps();
        }
        const std::vector<int32_t> untraced = steps();
        EXPECT_EQ(untraced, expected);
        // Every element, repetition and component level is a step.
        EXPECT_GT(untraced.size(), 12u);
    }
}

// A trace switched on in the middle of a list (by the host, as an element
// ends) hands the rest over to the level loop at the next step: the events
// and bytes are those of a parse traced from the start.
TEST(LumoStandardsGenericLists, ATraceSwitchedOnInsideAListChangesNoEvent)
{
    // Raises the log filter to debug as its nth element ends.
    class RaisingHandler : public RecordingHandler {
    public:
        explicit RaisingHandler(int32_t atEnd) : iAtEnd(atEnd) {}
        void endElement(int32_t elementId, const WorkerInfoPtr& info) override
        {
            RecordingHandler::endElement(elementId, info);
            if (++iEnds == iAtEnd) VornLog::iEffectiveLogFilter = 4;
        }

    private:
        int32_t iAtEnd;
        int32_t iEnds = 0;
    };
    for (const GenericListCase& c : genericListCases()) {
        SCOPED_TRACE(c.name);
        LumoSession s(c.set.builder);
        Lines expected;
        {
            RecordCapture records(4);
            expected = s.parse(c.message, c.set.message);
        }
        for (int32_t atEnd = 1; atEnd <= 12; ++atEnd) {
            SCOPED_TRACE(atEnd);
            RecordCapture records(0);
            RaisingHandler handler(atEnd);
            s.start(c.set.message);
            s.worker().setFIHandler(&handler);
            ByteInputBuffer input(c.message);
            EXPECT_EQ(s.worker().parse(&input, nullptr, 0, -1), static_cast<int32_t>(c.message.size()));
            EXPECT_EQ(joined(handler.events()), joined(expected));
        }
    }
}
