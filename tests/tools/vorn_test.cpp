// The sample host command, run in-process over the test plug-in.
#include "dictbuilder.h"
#include "vorncommand.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>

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
    // "(vorncommand:212)" becomes "(vorncommand:N)" and "(quillworker.cpp:88)" becomes
    // "(quillworker.cpp:N)". The pattern takes lower-case letters and dots, so a source name with
    // a digit, an underscore or a capital would keep its line number and fail the comparison.
    return std::regex_replace(text, std::regex(R"(\(([a-z.]+):[0-9]+\))"), "($1:N)");
}

// Gives each test its own temporary directory holding a small dictionary, and two ways to run the
// command: run() calls it in this process with string streams, while spawn() starts the real
// program, for what depends on file descriptors, signals and the exit status. Files go through
// iFiles so that TearDown can remove them.
class Vorn : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the X's in place with the name it chose, so this must be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/vorn_test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        iDir = pattern;
        // The order of these calls fixes numbers that the tests below expect in the output: the
        // types string, int and BodyType get indexes 0, 1 and 2, and Order, Id and Name get tags
        // 101, 102 and 103 with tag indexes 0, 1 and 2. BodyType is given no members, which is why
        // the trees show member=-1. Adding or moving a definition changes those texts.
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
    // rmdir removes an empty directory and nothing else, so a file that is missing from iFiles
    // leaves the directory behind. A listed path that was not created, or is listed twice, does no
    // harm: its remove fails and the result is ignored.
    void TearDown() override
    {
        for (const std::string& f : iFiles) std::remove(f.c_str());
        rmdir(iDir.c_str());
    }
    std::string file(const char* name, const std::string& content)
    {
        std::string path = iDir + "/" + name;
        // The unnamed stream is closed at the end of this statement, so the content is on file
        // before the path is handed out. Binary mode keeps the bytes as given, and using a name
        // again replaces the earlier content.
        std::ofstream(path, std::ios::binary) << content;
        iFiles.push_back(path);
        return path;
    }
    // vorn with args and, for an INPUT of "-", standard input stdinText.
    Result run(std::vector<std::string> args, const std::string& stdinText = std::string())
    {
        args.insert(args.begin(), "vorn");
        // These pointers lead into the strings of args, so args must not change from here until
        // runVorn returns. The program name is inserted first for the same reason.
        std::vector<const char*> argv;
        for (const std::string& a : args) argv.push_back(a.c_str());
        std::istringstream in(stdinText);
        std::ostringstream out, err;
        int status = runVorn(static_cast<int>(argv.size()), argv.data(), in, out, err);
        return Result{status, out.str(), err.str()};
    }
    // The input comes last and the command is missing. Callers insert the command at the front,
    // replace the input through args.back(), and add options before it at end() - 1.
    std::vector<std::string> common(const std::string& input)
    {
        return {"--plugin", PLUGIN_PATH, "--dictionary", iDictionary, "--message", "Order", input};
    }

    // Where a child vorn's standard output goes.
    enum class Stdout {
        CAPTURED,                   // a file, read back into Ending::out
        FULL,                       // /dev/full: every write fails with ENOSPC
        CLOSED_PIPE,                // a pipe without a reader, SIGPIPE as by default
        CLOSED_PIPE_SIGPIPE_IGNORED // the same, SIGPIPE ignored (as some parents leave it)
    };
    struct Ending {
        int status;  // the exit status, or 128 + the signal that ended it
        // Tells a death by signal from a plain exit with the same number: both closed-pipe cases
        // give 128 + SIGPIPE, but this is true just for the one where the signal has its default
        // action.
        bool signalled;
        std::string out;
        std::string err;
    };
    // Runs the vorn program itself with args, its standard output sent to
    // where.
    Ending spawn(std::vector<std::string> args, Stdout where)
    {
        const std::string outPath = iDir + "/child.out", errPath = iDir + "/child.err";
        // Listed before the child starts, so TearDown removes them however the run ends. child.out
        // comes into being just for CAPTURED.
        iFiles.push_back(outPath);
        iFiles.push_back(errPath);
        args.insert(args.begin(), VORN_PATH);
        std::vector<char*> argv;
        // execv wants pointers to non-const char, hence &a[0] and not c_str(). args must stay
        // unchanged from here on, and the list has to end with a null pointer.
        for (std::string& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        // -1 means that no pipe was made; the parent checks for it before closing the write end.
        int pipeEnds[2] = {-1, -1};
        if (where == Stdout::CLOSED_PIPE || where == Stdout::CLOSED_PIPE_SIGPIPE_IGNORED) {
            if (pipe(pipeEnds) != 0) return Ending{-1, false, "", "pipe failed"};
            // The read end is closed before the fork, so neither process holds one and the child's
            // first write already finds no reader. Were it still open in the parent, the pipe
            // would accept the output and the case would test nothing.
            close(pipeEnds[0]);
        }
        const pid_t child = fork();
        if (child == 0) {
            const int out = where == Stdout::CAPTURED ? open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)
                            : where == Stdout::FULL   ? open("/dev/full", O_WRONLY)
                                                      : pipeEnds[1];
            const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            // The child leaves through _exit, which skips exit handlers and does not flush the
            // stdio buffers copied from the test process; exit could print the test's pending
            // output a second time. Status 126 means that the redirection failed.
            if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
            // Ignored and default signal actions both survive execv. The default is set explicitly
            // because the test itself may have been started with SIGPIPE ignored, and the child
            // would inherit that.
            signal(SIGPIPE, where == Stdout::CLOSED_PIPE_SIGPIPE_IGNORED ? SIG_IGN : SIG_DFL);
            execv(argv[0], argv.data());
            // Reached when execv fails, since on success it does not return. Status 127 is what a
            // shell reports for a command it cannot find.
            _exit(127);
        }
        // The child has its own copy of the write end; without this, each closed-pipe case would
        // leave a descriptor open in the test process.
        if (pipeEnds[1] >= 0) close(pipeEnds[1]);
        int status = 0;
        // A failed fork is caught first, so waitpid is not called with -1, which would wait for
        // any child. Status -1 cannot be an exit status and so matches no expected one.
        if (child < 0 || waitpid(child, &status, 0) != child) return Ending{-1, false, "", "fork or wait failed"};
        auto contents = [](const std::string& path) {
            std::ifstream file(path, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        };
        const bool signalled = WIFSIGNALED(status);
        // A child ended by signal 13 gives 141, one that exited with 2 gives 2. The files are read
        // after the wait, when the child can no longer write to them; one that was not created
        // reads as empty.
        return Ending{signalled ? 128 + WTERMSIG(status) : WEXITSTATUS(status), signalled,
                      where == Stdout::CAPTURED ? contents(outPath) : "", contents(errPath)};
    }

    std::string iDir;
    std::string iDictionary;
    std::vector<std::string> iFiles;
};

// Free is not in the dictionary, and each format shows it: the detailed tree gives it a kind but
// no tag or type, and the events report it as startElement, data and endElement, where Id and Name
// each arrive as one simpleElement.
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

    // The command is at the front by now, so begin() + 1 puts the option right after it.
    args.insert(args.begin() + 1, "--detail");
    r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "\"Order\"  (kind=6 tag=101 member=-1 type=2 tagIndex=0)\n"
              "  \"Id\" = integer:7  (kind=1 tag=102 member=-1 type=1 tagIndex=1)\n"
              "  \"Name\" = string:\"x\"  (kind=1 tag=103 member=-1 type=0 tagIndex=2)\n"
              "  \"Free\" = string:\"y\"  (kind=5)\n");

    // --detail has to go first, because the command refuses it together with --events. The new
    // option lands after the input, so this also checks that options may follow it.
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
    // The status is 2 although the first message was parsed and printed. "Order{Id=7;}" is 12
    // bytes long, so the second one starts at offset 12 and leaves 12 bytes unparsed.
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
    // Name comes before Id, against the order in the dictionary, and holds a three-byte UTF-8
    // character, so the comparison shows that neither the order nor the bytes change on the way.
    const std::string text = "(n)Order{Name=\xE6\x97\xA5;Id=-3;}";
    std::string input = file("in.txt", text);
    std::vector<std::string> args = common(input);
    args.insert(args.begin(), "write");
    Result r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, text);

    std::string output = iDir + "/out.txt";
    // The program creates this file, not file(), so it has to be listed by hand for TearDown.
    iFiles.push_back(output);
    // Inserting at end() - 1 keeps the input as the last argument. With --output given, standard
    // output must stay empty.
    args.insert(args.end() - 1, {"--output", output});
    r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    std::ifstream written(output, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), std::istreambuf_iterator<char>()), text);

    // Starting again from common() drops the write command and its --output.
    args = common(input);
    args.insert(args.begin(), "roundtrip");
    r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "identical (" + std::to_string(text.size()) + " bytes)\n");

    // "+7" reads as 7 and is written without its sign.
    args.back() = file("plus.txt", "Order{Id=+7;Name=x;}");
    // "Order{Id=" takes up offsets 0 to 8, so the first difference is at 9, "+" against "7".
    // Status 1 stands for bytes that differ, as opposed to 2 for a run that failed.
    r = run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "differs at offset 9 (input 20 bytes, written 19 bytes)\n"
              "  before:  \"Order{Id=\"\n"
              "  input:   \"+7;Name=x;}\"\n"
              "  written: \"7;Name=x;}\"\n");

    // Message properties reach the plug-in: the same text in UTF-16.
    std::string utf16;
    // A zero byte goes before each ASCII character, which makes big-endian UTF-16: 12 characters
    // become the 24 bytes reported below.
    for (char c : std::string("Order{Id=1;}")) utf16 += std::string{'\0', c};
    args.back() = file("utf16.txt", utf16);
    args.insert(args.begin() + 1, {"--property", "ccsid=1200", "--property", "encoding=0x11"});
    r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "identical (24 bytes)\n");

    // "-" reads standard input.
    args.back() = "-";
    // The two properties are still in args, so standard input has to be the UTF-16 text too. The
    // next run rebuilds args without them and passes plain text.
    r = run(args, utf16);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "identical (24 bytes)\n");
    args = common("-");
    args.insert(args.begin(), "parse");
    r = run(args, "Order{Name=in;}");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\"Order\"\n  \"Name\" = string:\"in\"\n");
}

// Each case is a run that must end with status 2, an empty standard output and an exact error
// text: which command failed, then the numbered message, with the messages that caused it indented
// below. Source line numbers are masked for the comparison, then looked at separately.
TEST_F(Vorn, FailuresPrintTheNumberedMessageWithItsCauses)
{
    std::string bad = file("bad.txt", "Order{Id=x;}");
    std::string garbage = file("garbage.dict", "not a dictionary");
    // Written closed, the test format has no place for Free: the write
    // leaves its value out.
    std::string open = file("open.txt", "Order{Id=7;Free=x;Name=y;}");
    // write and roundtrip must both report this, differing just in the line before it that names
    // the command.
    const std::string notWritten = "0xC00016B6 HOST_TREE_NOT_WRITTEN in checkTreeWritten (hostwrite:N): \"Tree not "
                                   "written in full\", \"Order/Free\", \"1 value was not written\"\n";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // In the first case the 11 is the offset just after "x;" in "Order{Id=x;}". The second uses
    // the same bad input but must report the unknown message name, not the bad integer.
    const Case cases[] = {
        {{"parse", "--plugin", PLUGIN_PATH, "--dictionary", iDictionary, "--message", "Order", bad},
         "vorn: parse failed\n"
         "0xC0001FF3 in TestWorker::parseNext (testplugin:N): \"Test format: parse failed\", \"11\"\n"
         "  0xC0001FF0 in TestWorker::parseNext (testplugin:N): \"Test format: unexpected text\", \"an integer\", \"11\"\n"},
        {{"parse", "--plugin", PLUGIN_PATH, "--dictionary", iDictionary, "--message", "Nope", bad},
         "vorn: parse failed\n"
         "0xC00016B4 HOST_UNKNOWN_MESSAGE in Session::findMessage (vorncommand:N): \"Message not in the "
         "dictionary\", \"Nope\", \"" + iDictionary + "\", \"the dictionary names Order\"\n"},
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
    // Counts the failures whose place is in vorncommand, while lines collects their distinct line
    // numbers.
    size_t ours = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        Result r = run(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(withoutLines(r.err), c.err);
        std::smatch line;
        // Searches the raw text, because withoutLines has replaced the number in the other one.
        // Failures found in testplugin, dictionaryinfo or hostwrite do not match and are not
        // counted.
        if (std::regex_search(r.err, line, std::regex(R"(\(vorncommand:([0-9]+)\))"))) {
            lines.insert(line[1]);
            ++ours;
        }
    }
    // The five are the unknown message, the directory given as input, the directory given as
    // dictionary, the missing dictionary and the missing plug-in. Both directories fail at the
    // same check in readFile, which leaves four distinct lines. A new case that fails in
    // vorncommand changes these counts.
    EXPECT_EQ(ours, 5u);
    EXPECT_EQ(lines.size(), 4u) << "the two directories are found by one check";

    // A write left short writes no output file.
    const std::string output = iDir + "/short.txt";
    Result r = run({"write", "--plugin", PLUGIN_PATH, "--dictionary", iDictionary, "--property", "closed=1",
                    "--output", output, open});
    EXPECT_EQ(r.status, 2);
    // access returns 0 when the file exists, so any other result is the one wanted.
    EXPECT_NE(access(output.c_str(), F_OK), 0) << output;
}

// What a user of the program sees: its exit status, what it printed and how
// it ended, with standard output full or a pipe whose reader has gone, after
// a round trip that differs, and after the failures that a command-line
// option mends (a hint follows them, or the message lists what to give).
TEST_F(Vorn, ExitStatusAndMessagesOfTheProgram)
{
    const std::string order = file("order.txt", "Order{Id=7;Name=x;}");
    const std::string plus = file("plus.txt", "Order{Id=+7;Name=x;}");
    // "Name=caf\xE9": ISO 8859-1, not UTF-8.
    const std::string latin1 = file("latin1.txt", "Order{Id=7;Name=caf\xE9;}");
    // A Lumo message set of twelve messages: the hint names the first ten.
    DictBuilder lumo(L"LUMO");
    // A plain 0 can also be read as a null pointer where a property may take a string; int64_t{0}
    // is a number and nothing else.
    lumo.messageSetProperty(L"Messaging Standard", int64_t{0});
    lumo.messageSetProperty(L"Default CCSID", 1208);
    lumo.messageSetProperty(L"First Week of Year", 2);
    const int32_t str = lumo.simpleType(L"string", LT_STRING);
    const int32_t body = lumo.complexType(L"Body");
    lumo.typeProperty(body, L"Data Element Separation", int64_t{0});
    lumo.member(body, lumo.element(L"F", str));
    // The hint lists the names in the order they are added here, so INVRPT and APERAK, the last
    // two, are the ones that "..." stands for. They share one body type, as just the names matter.
    for (const wchar_t* name : {L"ORDERS", L"INVOIC", L"DESADV", L"RECADV", L"PRICAT", L"ORDRSP", L"IFTMIN",
                                L"REMADV", L"PAYMUL", L"SLSRPT", L"INVRPT", L"APERAK"})
        lumo.message(name, body);
    const std::vector<char> lumoBytes = lumo.build();
    const std::string lumoDictionary = file("lumo.dict", std::string(lumoBytes.begin(), lumoBytes.end()));
    const std::string quillDictionary = std::string(SAMPLE_DICTIONARIES) + "/quill/customers.dict";
    const std::string quillLogical = std::string(SAMPLE_DICTIONARIES) + "/quill/customers.logical";
    // Both Quill cases without --message fail with this text. What differs is the hint after it:
    // with --logical it can name CustomerFile, without it there are no names to offer and it
    // points to that option.
    const std::string noQuillMessage =
        "vorn: parse failed\n"
        "0xC000143C E_RekP_REKQuillMsgIdNotInQuillFile in QuillWorker::initializeParse (quillworker.cpp:N): "
        "\"Message Id not in Quill File\", \"0\", \"QuillWorker::initializeParse\", \"CUSTOMERS\"\n";

    const std::string noSpace = "0xC00016B2 HOST_FILE_ERROR in finishOutput (vorncommand:N): \"Cannot write file\", "
                                "\"standard output\", \"No space left on device\"\n";
    // Puts the command and its options before the common arguments, so the input stays last.
    auto with = [&](std::vector<std::string> front, const std::string& input) {
        std::vector<std::string> args = common(input);
        args.insert(args.begin(), front.begin(), front.end());
        return args;
    };
    struct Case {
        const char* what;
        std::vector<std::string> args;
        Stdout where;
        int status;
        bool signalled;
        std::string out;
        std::string err;
    };
    // /dev/full can be opened but refuses what is written to it, so these runs fail with status 2
    // even though the message itself was handled. In the code page cases the byte E9 is at offset
    // 19, after the 16 bytes of "Order{Id=7;Name=" and "caf"; read as ccsid 819 it is printed in
    // UTF-8 as C3 A9.
    const Case cases[] = {
        {"parse to a full disk", with({"parse"}, order), Stdout::FULL, 2, false, "",
         "vorn: parse failed\n" + noSpace},
        {"write to a full disk", with({"write"}, order), Stdout::FULL, 2, false, "",
         "vorn: write failed\n" + noSpace},
        {"roundtrip to a full disk", with({"roundtrip"}, order), Stdout::FULL, 2, false, "",
         "vorn: roundtrip failed\n" + noSpace},
        {"help to a full disk", {"--help"}, Stdout::FULL, 2, false, "", "vorn: help failed\n" + noSpace},
        {"--output to a full disk: the same number", with({"write", "--output", "/dev/full"}, order),
         Stdout::CAPTURED, 2, false, "",
         "vorn: write failed\n"
         "0xC00016B2 HOST_FILE_ERROR in run (vorncommand:N): \"Cannot write file\", \"/dev/full\", \"No space left "
         "on device\"\n"},
        // The shell's usual status (128 + SIGPIPE) and nothing printed: the
        // signal ends the program, or it ends so itself where the signal is
        // ignored.
        {"parse into a closed pipe", with({"parse"}, order), Stdout::CLOSED_PIPE, 128 + SIGPIPE, true, "", ""},
        {"parse into a closed pipe, SIGPIPE ignored", with({"parse"}, order), Stdout::CLOSED_PIPE_SIGPIPE_IGNORED,
         128 + SIGPIPE, false, "", ""},
        {"roundtrip that differs", with({"roundtrip"}, plus), Stdout::CAPTURED, 1, false,
         "differs at offset 9 (input 20 bytes, written 19 bytes)\n"
         "  before:  \"Order{Id=\"\n"
         "  input:   \"+7;Name=x;}\"\n"
         "  written: \"7;Name=x;}\"\n",
         ""},
        {"Lumo without --message", {"parse", "--plugin", LUMOWORKER_PATH, "--dictionary", lumoDictionary, order},
         Stdout::CAPTURED, 2, false, "",
         "vorn: parse failed\n"
         "0x40001530 CP_LUMO_NO_MSGID_ERROR in NXDParser::initializeParse (nxdparser.cpp:N): \"No Message Id "
         "Received\"\n"
         "vorn: name the message to parse with --message NAME; the dictionary names ORDERS, INVOIC, DESADV, "
         "RECADV, PRICAT, ORDRSP, IFTMIN, REMADV, PAYMUL, SLSRPT, ... (12 in all)\n"},
        {"a message the dictionary lacks: the message lists the names it has",
         {"parse", "--plugin", LUMOWORKER_PATH, "--dictionary", lumoDictionary, "--message", "ORDER", order},
         Stdout::CAPTURED, 2, false, "",
         "vorn: parse failed\n"
         "0xC00016B4 HOST_UNKNOWN_MESSAGE in Session::findMessage (vorncommand:N): \"Message not in the "
         "dictionary\", \"ORDER\", \"" + lumoDictionary + "\", \"the dictionary names ORDERS, INVOIC, DESADV, "
         "RECADV, PRICAT, ORDRSP, IFTMIN, REMADV, PAYMUL, SLSRPT, ... (12 in all)\"\n"},
        {"Quill without --message",
         {"parse", "--plugin", QUILLWORKER_PATH, "--dictionary", quillDictionary, "--logical", quillLogical, order},
         Stdout::CAPTURED, 2, false, "",
         noQuillMessage + "vorn: name the message to parse with --message NAME; the dictionary names CustomerFile\n"},
        {"Quill without --message or --logical",
         {"parse", "--plugin", QUILLWORKER_PATH, "--dictionary", quillDictionary, order}, Stdout::CAPTURED, 2, false,
         "",
         noQuillMessage + "vorn: name the message to parse with --message NAME; the dictionary names no messages: "
                          "--logical FILE, the message set's logical dictionary, names them\n"},
        {"text in another code page", with({"parse"}, latin1), Stdout::CAPTURED, 2, false, "",
         "vorn: parse failed\n"
         "0xC0001FF3 in TestWorker::parseNext (testplugin:N): \"Test format: parse failed\", \"19\"\n"
         "  0xC00015B1 CP_CONV_INVALID_BYTES in TextBufferReader::getCharacter (textbufferreader:N): \"Invalid "
         "data for code page\", \"1208\", \"19\"\n"
         "vorn: if the input is in another code page, name it with --property ccsid=N (for example ccsid=819 "
         "for ISO 8859-1)\n"},
        {"the same, its code page named", with({"parse", "--property", "ccsid=819"}, latin1), Stdout::CAPTURED, 0,
         false, "\"Order\"\n  \"Id\" = integer:7\n  \"Name\" = string:\"caf\xC3\xA9\"\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Ending e = spawn(c.args, c.where);
        EXPECT_EQ(e.status, c.status);
        EXPECT_EQ(e.signalled, c.signalled);
        EXPECT_EQ(e.out, c.out);
        // The error text is compared in full, so a hint that is missing, or one printed where none
        // is expected, fails the case.
        EXPECT_EQ(withoutLines(e.err), c.err);
    }
}

// roundtrip's report: the bytes before the first difference, then each
// side's from it on, as text where they are UTF-8 text, else in hexadecimal.
TEST(VornCompareBytes, ShowsTheBytesAroundTheFirstDifference)
{
    // Three-byte characters on both edges of the windows and a two-byte one
    // that differs in its second byte.
    const std::string japanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD\xE3\x82"
                                 "\xB9\xE3\x83\x88";  // 日本語のテキスト, 24 bytes
    // status is what compareBytes returns: 0 for identical bytes, 1 for a difference. roundtrip
    // ends with the same values.
    struct Case {
        const char* what;
        std::string input;
        std::string written;
        int status;
        std::string report;
    };
    // A window is 16 bytes, and "..." marks a side that was cut. Text windows widen to whole
    // characters: in the Japanese case the difference is at 25, inside the character that starts
    // at 24, so the input is shown from 24. Sixteen bytes back is 8, inside a character starting
    // at 6, so 18 bytes are shown before it. One part that is not text turns the whole report to
    // hexadecimal, which is why the plain letters of "noir" appear as 6E 6F 69 72.
    const Case cases[] = {
        {"identical", "Order{Id=7;}", "Order{Id=7;}", 0, "identical (12 bytes)\n"},
        {"cut on both sides", "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMN",
         "abcdefghijklmnopqrstuvwxyZ0123456789ABCDEFGHIJKLMN", 1,
         "differs at offset 25 (input 50 bytes, written 50 bytes)\n"
         "  before:  ... \"jklmnopqrstuvwxy\"\n"
         "  input:   \"z0123456789ABCDE\" ...\n"
         "  written: \"Z0123456789ABCDE\" ...\n"},
        {"at the start, control characters escaped, nothing written", "\r\nX\x1C\"\\", "", 1,
         "differs at offset 0 (input 6 bytes, written 0 bytes)\n"
         "  before:  (start)\n"
         "  input:   \"\\r\\nX\\u001C\\\"\\\\\"\n"
         "  written: (end)\n"},
        {"whole characters", japanese + "\xC3\xA9x" + japanese, japanese + "\xC3\xA8x" + japanese, 1,
         "differs at offset 25 (input 51 bytes, written 51 bytes)\n"
         "  before:  ... \"\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88\"\n"
         "  input:   \"\xC3\xA9x\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\" ...\n"
         "  written: \"\xC3\xA8x\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\" ...\n"},
        {"NUL: hexadecimal", std::string("AB\0\1C", 5), std::string("AB\0\2CD", 6), 1,
         "differs at offset 3 (input 5 bytes, written 6 bytes)\n"
         "  before:  41 42 00\n"
         "  input:   01 43\n"
         "  written: 02 43 44\n"},
        {"not UTF-8: hexadecimal, cut at the offset", "caf\xE9 noir", "caf\xE9 blanc", 1,
         "differs at offset 5 (input 9 bytes, written 10 bytes)\n"
         "  before:  63 61 66 E9 20\n"
         "  input:   6E 6F 69 72\n"
         "  written: 62 6C 61 6E 63\n"},
        {"written longer", "Order{}", "Order{}\n", 1,
         "differs at offset 7 (input 7 bytes, written 8 bytes)\n"
         "  before:  \"Order{}\"\n"
         "  input:   (end)\n"
         "  written: \"\\n\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ostringstream out;
        // compareBytes takes unsigned bytes; the conversion turns a char such as \xE9 into 0xE9
        // whether or not char is signed.
        const std::vector<unsigned char> input(c.input.begin(), c.input.end()),
            written(c.written.begin(), c.written.end());
        EXPECT_EQ(compareBytes(input, written, out), c.status);
        EXPECT_EQ(out.str(), c.report);
    }
}

TEST_F(Vorn, CommandLinesThatDoNotFitAreUsageErrors)
{
    struct Case {
        std::vector<std::string> args;
        const char* why;
    };
    // Some cases have more than one thing wrong, and so fix which is reported: a bad --property or
    // an unknown option comes before the missing --plugin. The names p, d and in are placeholders,
    // as the arguments are judged before a file is opened.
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
        {{"parse", "--plugin", "p", "--events", "--detail", "in"},
         "--events and --detail do not go together: --events prints the events, not the tree"},
        {{"parse", "--plugin", "p", "--detail", "--events", "in"},
         "--events and --detail do not go together: --events prints the events, not the tree"},
        {{"parse", "--property", "ccsid", "in"}, "--property needs KEY=VALUE, not 'ccsid'"},
    };
    for (const Case& c : cases) {
        Result r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.why;
        EXPECT_EQ(r.out, "") << c.why;
        // Just the first line is compared exactly; the usage text that follows is looked for by
        // its opening words, so its details can change without touching this test.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), std::string("vorn: ") + c.why);
        EXPECT_NE(r.err.find("usage: vorn parse"), std::string::npos) << c.why;
    }
    Result help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    // rfind with position 0 can match at the very start and nowhere else, which makes it a prefix
    // test. Help that was asked for goes to standard output with status 0, unlike the usage text
    // after an error.
    EXPECT_EQ(help.out.rfind("usage: vorn parse", 0), 0u);
    // --help after a command succeeds even though --plugin and the input are missing.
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
    // Ends at the class name because two different methods give this refusal; each case adds its
    // own method before lumoText.
    const std::string notLumo = "0xC0001536 CP_LUMO_NOT_LUMO_DICTIONARY_ERROR in CLumoDictionaryInfo::";
    const std::string lumoText =
        " (lumodictionaryinfo.cpp:N): \"The dictionary cannot be used by the Lumo plug-in\", \"its tables are not "
        "those of a Lumo dictionary: the table that shows it and its row size in bytes follow\", ";
    const std::string notQuill =
        "0xC00014E2 CP_QUILL_INTERNAL_ERROR in QuillDictionaryInfo::FromQLBuffer (quilldictionaryinfo.cpp:N): "
        "\"Quill Internal Error\", \"The dictionary cannot be used by the Quill plug-in: its tables are not those "
        "of a Quill dictionary\", ";
    // The two strings that close each text are the table that gave the dictionary away and its row
    // size in bytes: for the Lumo plug-in, table 0 has rows of 2224 bytes in the Quill sample and
    // of 4 bytes in the XML one. The input "in" is not created here, so a plug-in that let the
    // dictionary pass would not produce the expected text.
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"parse", "--plugin", LUMOWORKER_PATH, "--dictionary", quill, "--logical", logical, "--message",
          "CustomerFile", "in"},
         notLumo + "postProcessDictionary" + lumoText + "\"0\", \"2224\"\n"},
        {{"parse", "--plugin", LUMOWORKER_PATH, "--dictionary", xml, "in"},
         notLumo + "FromQLBuffer" + lumoText + "\"0\", \"4\"\n"},
        {{"write", "--plugin", QUILLWORKER_PATH, "--dictionary", lumo, "--logical", logical, "--message",
          "CustomerFile", "in"},
         notQuill + "\"0\", \"1568\"\n"},
        {{"roundtrip", "--plugin", QUILLWORKER_PATH, "--dictionary", xml, "in"}, notQuill + "\"0\", \"4\"\n"},
    };
    for (const Case& c : cases) {
        // This test does not use the fixture, so it builds argv itself. The copy is needed because
        // c is const and the program name goes in front; c.args keeps its positions, with the
        // command at 0 and the dictionary at 4.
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
