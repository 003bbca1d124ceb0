// The sample host command, run in-process over the test plug-in.
#include "dictbuilder.h"
#include "vorncommand.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <unistd.h>

namespace {

struct Result {
    int status;
    std::string out;
    std::string err;
};

// The place of a failure (source file and line) varies with the code; the
// rest of each line is compared exactly.
std::string withoutLines(const std::string& text)
{
    return std::regex_replace(text, std::regex(R"(\(([a-z.]+):[0-9]+\))"), "($1:N)");
}

class Vorn : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vorn_test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        iDir = pattern;
        DictBuilder b(L"TEST");
        int32_t str = b.simpleType(L"string", LT_STRING);
        int32_t num = b.simpleType(L"int", LT_INTEGER);
        int32_t body = b.complexType(L"BodyType");
        b.message(L"Order", body);
        b.element(L"Id", num);
        b.element(L"Name", str);
        std::vector<char> bytes = b.build();
        iDictionary = file("order.dict", std::string(bytes.begin(), bytes.end()));
    }
    void TearDown() override
    {
        for (const std::string& f : iFiles) std::remove(f.c_str());
        rmdir(iDir.c_str());
    }
    std::string file(const char* name, const std::string& content)
    {
        std::string path = iDir + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        iFiles.push_back(path);
        return path;
    }
    // vorn with args and, for an INPUT of "-", standard input stdinText.
    Result run(std::vector<std::string> args, const std::string& stdinText = std::string())
    {
        args.insert(args.begin(), "vorn");
        std::vector<const char*> argv;
        for (const std::string& a : args) argv.push_back(a.c_str());
        std::istringstream in(stdinText);
        std::ostringstream out, err;
        int status = runVorn(static_cast<int>(argv.size()), argv.data(), in, out, err);
        return Result{status, out.str(), err.str()};
    }
    std::vector<std::string> common(const std::string& input)
    {
        return {"--plugin", PLUGIN_PATH, "--dictionary", iDictionary, "--message", "Order", input};
    }

    std::string iDir;
    std::string iDictionary;
    std::vector<std::string> iFiles;
};

TEST_F(Vorn, ParsePrintsTheTreeOrTheEvents)
{
    std::string input = file("in.txt", "Order{Id=7;Name=x;Free=y;}");
    std::vector<std::string> args = common(input);
    args.insert(args.begin(), "parse");
    Result r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "\"Order\"\n"
              "  \"Id\" = integer:7\n"
              "  \"Name\" = string:\"x\"\n"
              "  \"Free\" = string:\"y\"\n");

    args.insert(args.begin() + 1, "--detail");
    r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "\"Order\"  (kind=6 tag=101 member=-1 type=2 tagIndex=0)\n"
              "  \"Id\" = integer:7  (kind=1 tag=102 member=-1 type=1 tagIndex=1)\n"
              "  \"Name\" = string:\"x\"  (kind=1 tag=103 member=-1 type=0 tagIndex=2)\n"
              "  \"Free\" = string:\"y\"  (kind=5)\n");

    args.erase(args.begin() + 1);
    args.push_back("--events");
    r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "startMessage(-)\n"
              "startMessageContent(101, 6, -, -1, 2, 0, -1)\n"
              "simpleElement(integer:7, \"\", \"\", 1, -, -, -, 102, -1, 1, 1, 0)\n"
              "simpleElement(string:\"x\", \"\", \"\", 1, -, -, -, 103, -1, 2, 0, 0)\n"
              "startElement(\"Free\", 5, -, -1, -1)\n"
              "data(string:\"y\", -, -1, -1)\n"
              "endElement(\"Free\", -)\n"
              "endMessageContent(101, -)\n"
              "endMessage(-)\n");
}

// The events of a parse that stops before the end of its input are printed
// as they came, then the failure says which bytes were left.
TEST_F(Vorn, EventsOfAParseThatLeavesBytesComeBeforeItsFailure)
{
    std::string input = file("more.txt", "Order{Id=7;}Order{Id=8;}");
    std::vector<std::string> args = common(input);
    args.insert(args.begin(), {"parse", "--events"});
    Result r = run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out,
              "startMessage(-)\n"
              "startMessageContent(101, 6, -, -1, 2, 0, -1)\n"
              "simpleElement(integer:7, \"\", \"\", 1, -, -, -, 102, -1, 1, 1, 0)\n"
              "endMessageContent(101, -)\n"
              "endMessage(-)\n");
    EXPECT_EQ(withoutLines(r.err),
              "vorn: parse failed\n"
              "0xC00016B5 HOST_UNPARSED_BYTES in Session::checkAllParsed (vorncommand:N): \"Input not parsed to its "
              "end\", \"12 bytes from offset 12 were not parsed\"\n");
}

TEST_F(Vorn, WriteAndRoundtripGiveTheBytesBack)
{
    const std::string text = "(n)Order{Name=\xE6\x97\xA5;Id=-3;}";
    std::string input = file("in.txt", text);
    std::vector<std::string> args = common(input);
    args.insert(args.begin(), "write");
    Result r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, text);

    std::string output = iDir + "/out.txt";
    iFiles.push_back(output);
    args.insert(args.end() - 1, {"--output", output});
    r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    std::ifstream written(output, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), std::istreambuf_iterator<char>()), text);

    args = common(input);
    args.insert(args.begin(), "roundtrip");
    r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "identical (" + std::to_string(text.size()) + " bytes)\n");

    // "+7" reads as 7 and is written without its sign.
    args.back() = file("plus.txt", "Order{Id=+7;Name=x;}");
    r = run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "differs at offset 9 (input 20 bytes, written 19 bytes)\n");

    // Message properties reach the plug-in: the same text in UTF-16.
    std::string utf16;
    for (char c : std::string("Order{Id=1;}")) utf16 += std::string{'\0', c};
    args.back() = file("utf16.txt", utf16);
    args.insert(args.begin() + 1, {"--property", "ccsid=1200", "--property", "encoding=0x11"});
    r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "identical (24 bytes)\n");

    // "-" reads standard input.
    args.back() = "-";
    r = run(args, utf16);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "identical (24 bytes)\n");
    args = common("-");
    args.insert(args.begin(), "parse");
    r = run(args, "Order{Name=in;}");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\"Order\"\n  \"Name\" = string:\"in\"\n");
}

TEST_F(Vorn, FailuresPrintTheNumberedMessageWithItsCauses)
{
    std::string bad = file("bad.txt", "Order{Id=x;}");
    std::string garbage = file("garbage.dict", "not a dictionary");
    // Written closed, the test format has no place for Free: the write
    // leaves its value out.
    std::string open = file("open.txt", "Order{Id=7;Free=x;Name=y;}");
    const std::string notWritten = "0xC00016B6 HOST_TREE_NOT_WRITTEN in checkTreeWritten (hostwrite:N): \"Tree not "
                                   "written in full\", \"Order/Free\", \"1 value was not written\"\n";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"parse", "--plugin", PLUGIN_PATH, "--dictionary", iDictionary, "--message", "Order", bad},
         "vorn: parse failed\n"
         "0xC0001FF3 in TestWorker::parseNext (testplugin:N): \"Test format: parse failed\", \"11\"\n"
         "  0xC0001FF0 in TestWorker::parseNext (testplugin:N): \"Test format: unexpected text\", \"an integer\", \"11\"\n"},
        {{"parse", "--plugin", PLUGIN_PATH, "--dictionary", iDictionary, "--message", "Nope", bad},
         "vorn: parse failed\n"
         "0xC00016B4 HOST_UNKNOWN_MESSAGE in Session::findMessage (vorncommand:N): \"Message not in the "
         "dictionary\", \"Nope\", \"" + iDictionary + "\"\n"},
        {{"roundtrip", "--plugin", PLUGIN_PATH, "--dictionary", garbage, bad},
         "vorn: roundtrip failed\n"
         "0xC0001691 DICT_LOAD_BAD_HEADER in DictionaryInfo::FromQLBuffer (dictionaryinfo:N): \"Not a dictionary "
         "buffer\", \"0\"\n"},
        {{"parse", "--plugin", PLUGIN_PATH, "--dictionary", iDictionary, iDir},
         "vorn: parse failed\n"
         "0xC00016B2 HOST_FILE_ERROR in readFile (vorncommand:N): \"Cannot read file\", \"" + iDir +
             "\", \"Is a directory\"\n"},
        {{"write", "--plugin", PLUGIN_PATH, "--dictionary", iDir, bad},
         "vorn: write failed\n"
         "0xC00016B2 HOST_FILE_ERROR in readFile (vorncommand:N): \"Cannot read file\", \"" + iDir +
             "\", \"Is a directory\"\n"},
        {{"parse", "--plugin", PLUGIN_PATH, "--dictionary", iDir + "/missing.dict", bad},
         "vorn: parse failed\n"
         "0xC00016B2 HOST_FILE_ERROR in readFile (vorncommand:N): \"Cannot read file\", \"" + iDir +
             "/missing.dict\", \"No such file or directory\"\n"},
        {{"write", "--plugin", iDir + "/none.so", "--dictionary", iDictionary, bad},
         "vorn: write failed\n"
         "0xC00016B3 HOST_PLUGIN_ERROR in Session::open (vorncommand:N): \"Plug-in cannot be used\", \"" + iDir +
             "/none.so\", \"cannot open " + iDir + "/none.so: " + iDir +
             "/none.so: cannot open shared object file: No such file or directory\"\n"},
        {{"write", "--plugin", PLUGIN_PATH, "--dictionary", iDictionary, "--property", "closed=1", open},
         "vorn: write failed\n" + notWritten},
        {{"roundtrip", "--plugin", PLUGIN_PATH, "--dictionary", iDictionary, "--property", "closed=1", open},
         "vorn: roundtrip failed\n" + notWritten},
    };
    // Each failure names the line that found it: different checks, different
    // lines.
    std::set<std::string> lines;
    size_t ours = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        Result r = run(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(withoutLines(r.err), c.err);
        std::smatch line;
        if (std::regex_search(r.err, line, std::regex(R"(\(vorncommand:([0-9]+)\))"))) {
            lines.insert(line[1]);
            ++ours;
        }
    }
    EXPECT_EQ(ours, 5u);
    EXPECT_EQ(lines.size(), 4u) << "the two directories are found by one check";

    // A write left short writes no output file.
    const std::string output = iDir + "/short.txt";
    Result r = run({"write", "--plugin", PLUGIN_PATH, "--dictionary", iDictionary, "--property", "closed=1",
                    "--output", output, open});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(access(output.c_str(), F_OK), 0) << output;
}

TEST_F(Vorn, CommandLinesThatDoNotFitAreUsageErrors)
{
    struct Case {
        std::vector<std::string> args;
        const char* why;
    };
    const Case cases[] = {
        {{}, "no command given"},
        {{"check"}, "unknown command 'check'"},
        {{"parse", "in"}, "--plugin is required"},
        {{"parse", "--plugin", "p", "--message", "M", "in"},
         "--message needs the dictionary that names it (--dictionary or --logical)"},
        {{"parse", "--plugin", "p", "--dictionary", "d"}, "no input given"},
        {{"parse", "--plugin"}, "--plugin needs a value"},
        {{"parse", "--plugin", "p", "--dictionary", "d", "a", "b"}, "more than one input given"},
        {{"roundtrip", "--events", "in"}, "unknown option '--events' for roundtrip"},
        {{"parse", "--output", "o", "in"}, "unknown option '--output' for parse"},
        {{"parse", "--property", "ccsid", "in"}, "--property needs KEY=VALUE, not 'ccsid'"},
    };
    for (const Case& c : cases) {
        Result r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.why;
        EXPECT_EQ(r.out, "") << c.why;
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), std::string("vorn: ") + c.why);
        EXPECT_NE(r.err.find("usage: vorn parse"), std::string::npos) << c.why;
    }
    Result help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: vorn parse", 0), 0u);
    EXPECT_EQ(run({"parse", "--help"}).status, 0);
}

// The shipped samples' dictionaries given to the plug-ins they were not
// built for: each plug-in refuses them as another plug-in's, with a number
// and the table that tells, before reading any input.
TEST(VornDictionaries, ADictionaryOfAnotherPlugInIsRefusedAsSuch)
{
    const std::string lumo = std::string(SAMPLE_DICTIONARIES) + "/lumo/orders.dict";
    const std::string quill = std::string(SAMPLE_DICTIONARIES) + "/quill/customers.dict";
    const std::string logical = std::string(SAMPLE_DICTIONARIES) + "/quill/customers.logical";
    const std::string xml = std::string(SAMPLE_DICTIONARIES) + "/xml/orders.dict";
    const std::string notLumo = "0xC0001536 CP_LUMO_NOT_LUMO_DICTIONARY_ERROR in CLumoDictionaryInfo::";
    const std::string lumoText =
        " (lumodictionaryinfo.cpp:N): \"The dictionary cannot be used by the Lumo plug-in\", \"its tables are not "
        "those of a Lumo dictionary\", ";
    const std::string notQuill =
        "0xC00014E2 CP_QUILL_INTERNAL_ERROR in QuillDictionaryInfo::FromQLBuffer (quilldictionaryinfo.cpp:N): "
        "\"Quill Internal Error\", \"The dictionary cannot be used by the Quill plug-in: its tables are not those "
        "of a Quill dictionary\", ";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"parse", "--plugin", LUMOWORKER_PATH, "--dictionary", quill, "--logical", logical, "--message",
          "CustomerFile", "in"},
         notLumo + "CreateTable" + lumoText + "\"0\", \"2224\"\n"},
        {{"parse", "--plugin", LUMOWORKER_PATH, "--dictionary", xml, "in"},
         notLumo + "FromQLBuffer" + lumoText + "\"0\", \"4\"\n"},
        {{"write", "--plugin", QUILLWORKER_PATH, "--dictionary", lumo, "--logical", logical, "--message",
          "CustomerFile", "in"},
         notQuill + "\"0\", \"1568\"\n"},
        {{"roundtrip", "--plugin", QUILLWORKER_PATH, "--dictionary", xml, "in"}, notQuill + "\"0\", \"4\"\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "vorn");
        std::vector<const char*> argv;
        for (const std::string& a : args) argv.push_back(a.c_str());
        std::istringstream in;
        std::ostringstream out, err;
        EXPECT_EQ(runVorn(static_cast<int>(argv.size()), argv.data(), in, out, err), 2) << c.args[4];
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(withoutLines(err.str()), "vorn: " + c.args[0] + " failed\n" + c.err) << c.args[4];
    }
}

}  // namespace
