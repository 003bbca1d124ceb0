// The shipped Lumo samples through the sample host command, as
// scripts/run.sh runs them: each message parses to the tree shipped beside
// it (samples/lumo/NAME.tree) and is written back by vorn write and vorn
// roundtrip.
#include "dictbuilder.h"
#include "testfiles.h"
#include "vorncommand.h"
#include "vornrun.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdio>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Which dictionary and message a sample file is parsed with, by the start of
// its name, and the tree it must give (NAME.tree, or NAME.generic.tree for
// the generic set of its standard).
struct SampleSet {
    const char* prefix;
    const char* extension;
    const char* dictionary;
    const char* message;
    const char* treeSuffix;
};

const SampleSet kSets[] = {
    {"orders", ".edi", "orders.dict", "ORDERS", ".tree"},
    {"invoic", ".edi", "invoic.dict", "INVOIC", ".tree"},
    {"invoic", ".edi", "edifact.dict", "EDIFACT", ".generic.tree"},
    {"po850", ".x12", "x12-850.dict", "PO850", ".tree"},
    {"po850", ".x12", "x12.dict", "X12", ".generic.tree"},
    {"adt", ".hl7", "hl7-adt.dict", "ADT_A01", ".tree"},
    {"adt", ".hl7", "hl7.dict", "HL7", ".generic.tree"},
    // Files of several envelopes, with line breaks, for the generic sets only.
    {"ediinterchanges", ".edi", "edifact.dict", "EDIFACT", ".generic.tree"},
    {"x12interchanges", ".x12", "x12.dict", "X12", ".generic.tree"},
    {"hl7batch", ".hl7", "hl7.dict", "HL7", ".generic.tree"},
};

const std::string kOrdersDictionary = std::string(SAMPLE_DICTIONARIES) + "/orders.dict";

bool matches(const std::string& name, const SampleSet& set)
{
    const std::string prefix = set.prefix, extension = set.extension;
    // A prefix may be the whole name but its extension (hl7batch.hl7).
    return name.size() >= prefix.size() + extension.size() && name.compare(0, prefix.size(), prefix) == 0 &&
           name.compare(name.size() - extension.size(), extension.size(), extension) == 0;
}

std::vector<std::string> samples()
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(LUMO_SAMPLES_DIR)) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            for (const SampleSet& set : kSets) {
                if (matches(name, set)) {
                    names.push_back(name);
                    break;
                }
            }
        }
        closedir(dir);
    }
    return names;
}

}  // namespace

TEST(LumoSamples, EachParsesToItsShippedTree)
{
    const std::vector<std::string> names = samples();
    // Two of each: ORDERS, EDIFACT, X12 and HL7, and the three files of
    // several envelopes.
    ASSERT_GE(names.size(), 11u);
    for (const std::string& name : names) {
        const std::string input = std::string(LUMO_SAMPLES_DIR) + "/" + name;
        for (const SampleSet& set : kSets) {
            if (!matches(name, set)) continue;
            const std::string dictionary = std::string(SAMPLE_DICTIONARIES) + "/" + set.dictionary;
            const char* argv[] = {"vorn",        "parse",          "--detail",   "--plugin",
                                  LUMOWORKER_PATH, "--dictionary", dictionary.c_str(), "--message",
                                  set.message,   input.c_str()};
            std::ostringstream out, err;
            EXPECT_EQ(runVorn(10, argv, out, err), 0) << name << " " << set.dictionary << ": " << err.str();
            const std::string base = input.substr(0, input.size() - std::string(set.extension).size());
            EXPECT_EQ(out.str(), fileContents(base + set.treeSuffix)) << name << " " << set.dictionary;
        }
    }
}

// The ORDERS dictionary as a build whose identification row is longer (8
// bytes appended) or shorter (the 32-bit build's) stores it: the loader
// keeps what the rows have in common, and the sample parses to its tree.
TEST(LumoSamples, TheOrdersSampleParsesWithTheDictionaryOfAnotherBuild)
{
    const std::string shipped = fileContents(kOrdersDictionary);
    ASSERT_FALSE(shipped.empty());
    const std::string sample = std::string(LUMO_SAMPLES_DIR) + "/orders1";
    for (uint32_t size : {static_cast<uint32_t>(sizeof(DICTIONARY_IDENTIFICATION) + 8),
                          static_cast<uint32_t>(DICTIONARY_IDENTIFICATION_SIZE_32BIT)}) {
        SCOPED_TRACE(size);
        const std::vector<char> bytes = withStoredRowSize(std::vector<char>(shipped.begin(), shipped.end()),
                                                          STD_DICTIONARY_IDENTIFICATION, size);
        const std::string dictionary = testing::TempDir() + "vorn-orders-" + std::to_string(size) + ".dict";
        std::ofstream(dictionary, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        std::string out, err;
        EXPECT_EQ(runVornArgs({"parse", "--detail", "--plugin", LUMOWORKER_PATH, "--dictionary", dictionary,
                               "--message", "ORDERS", sample + ".edi"},
                              out, err),
                  0)
            << err;
        EXPECT_EQ(out, fileContents(sample + ".tree"));
        std::remove(dictionary.c_str());
    }
}

TEST(LumoSamples, EachIsWrittenBackWithoutItsLastDelimiter)
{
    // The ORDERS samples end with the segment delimiter "'", which a write holds
    // back until another segment follows (ordersdictionary.h): everything
    // else comes back byte for byte.
    std::vector<std::string> names;
    for (const std::string& name : samples())
        if (matches(name, kSets[0])) names.push_back(name);
    ASSERT_GE(names.size(), 2u);
    for (const std::string& name : names) {
        const std::string input = std::string(LUMO_SAMPLES_DIR) + "/" + name;
        const std::string bytes = fileContents(input);
        ASSERT_EQ(bytes.back(), '\'') << name;
        const std::string expected = bytes.substr(0, bytes.size() - 1);

        const std::string file = testing::TempDir() + "vorn-" + name;
        const char* write[] = {"vorn", "write", "--plugin", LUMOWORKER_PATH, "--dictionary", kOrdersDictionary.c_str(),
                               "--message", "ORDERS", "--output", file.c_str(), input.c_str()};
        std::ostringstream out, err;
        EXPECT_EQ(runVorn(11, write, out, err), 0) << name << ": " << err.str();
        EXPECT_EQ(out.str(), "") << name;
        EXPECT_EQ(fileContents(file), expected) << name;
        std::remove(file.c_str());

        const char* toStdout[] = {"vorn", "write", "--plugin", LUMOWORKER_PATH, "--dictionary", kOrdersDictionary.c_str(),
                                  "--message", "ORDERS", input.c_str()};
        std::ostringstream written, err2;
        EXPECT_EQ(runVorn(9, toStdout, written, err2), 0) << name << ": " << err2.str();
        EXPECT_EQ(written.str(), expected) << name;

        const char* roundtrip[] = {"vorn", "roundtrip", "--plugin", LUMOWORKER_PATH, "--dictionary", kOrdersDictionary.c_str(),
                                   "--message", "ORDERS", input.c_str()};
        std::ostringstream report, err3;
        EXPECT_EQ(runVorn(9, roundtrip, report, err3), 1) << name << ": " << err3.str();
        // The 16 bytes before the difference, then the delimiter the write
        // held back; the samples end in plain text.
        EXPECT_EQ(report.str(), "differs at offset " + std::to_string(expected.size()) + " (input " +
                                    std::to_string(bytes.size()) + " bytes, written " +
                                    std::to_string(expected.size()) + " bytes)\n"
                                    "  before:  ... \"" + expected.substr(expected.size() - 16) + "\"\n"
                                    "  input:   \"'\"\n"
                                    "  written: (end)\n")
            << name;
    }
}

TEST(LumoSamples, TheGenericSetsGiveEachStandardSampleBackWhole)
{
    // Each file back byte for byte, its last terminator included, through the
    // generic set of its standard that writes its line breaks.
    const struct {
        const char* file;
        const char* dictionary;
        const char* message;
    } cases[] = {
        {"invoic1.edi", "edifact.dict", "EDIFACT"},       {"invoic2.edi", "edifact.dict", "EDIFACT"},
        {"ediinterchanges.edi", "edifact-crlf.dict", "EDIFACT"}, {"po850-1.x12", "x12.dict", "X12"},
        {"po850-2.x12", "x12.dict", "X12"},              {"x12interchanges.x12", "x12-lf.dict", "X12"},
        {"adt1.hl7", "hl7.dict", "HL7"},                 {"adt2.hl7", "hl7.dict", "HL7"},
        {"hl7batch.hl7", "hl7-crlf.dict", "HL7"},
    };
    for (const auto& c : cases) {
        const std::string input = std::string(LUMO_SAMPLES_DIR) + "/" + c.file;
        const std::string dictionary = std::string(SAMPLE_DICTIONARIES) + "/" + c.dictionary;
        const char* argv[] = {"vorn", "roundtrip", "--plugin", LUMOWORKER_PATH, "--dictionary", dictionary.c_str(),
                              "--message", c.message, input.c_str()};
        std::ostringstream out, err;
        EXPECT_EQ(runVorn(9, argv, out, err), 0) << c.file << ": " << err.str();
        EXPECT_EQ(out.str(), "identical (" + std::to_string(fileContents(input).size()) + " bytes)\n") << c.file;
    }
}

namespace {

// A file of lines ended by LF or CR LF in a line-break form: 0 none (HL7:
// segments ended by CR), 1 LF, 2 CR LF.
std::string inLineBreakForm(const std::string& text, int form, bool hl7)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (text[i] != '\n') {
            out += text[i];
        } else if (form == 0) {
            if (hl7) out += '\r';
        } else {
            out += form == 2 ? "\r\n" : "\n";
        }
    }
    return out;
}

}  // namespace

TEST(LumoSamples, EachLineBreakFormIsReadByEveryGenericSetAndWrittenBackByItsOwn)
{
    // The sample of several envelopes of each standard in each line-break
    // form (made from the sample, as scripts/run.sh makes the forms no
    // sample comes in): each of the three generic sets of the standard reads
    // every form to the sample's shipped tree, and the set of the form
    // writes it back byte for byte.
    const struct {
        const char* file;
        const char* message;
        const char* dictionaries[3];  // writing no line break (HL7: CR), LF, CR LF
    } standards[] = {
        {"ediinterchanges", "EDIFACT", {"edifact.dict", "edifact-lf.dict", "edifact-crlf.dict"}},
        {"x12interchanges", "X12", {"x12.dict", "x12-lf.dict", "x12-crlf.dict"}},
        {"hl7batch", "HL7", {"hl7.dict", "hl7-lf.dict", "hl7-crlf.dict"}},
    };
    const char* const extensions[] = {".edi", ".x12", ".hl7"};
    for (int standard = 0; standard < 3; ++standard) {
        const auto& st = standards[standard];
        const std::string base = std::string(LUMO_SAMPLES_DIR) + "/" + st.file;
        const std::string sample = fileContents(base + extensions[standard]);
        const std::string tree = fileContents(base + ".generic.tree");
        ASSERT_FALSE(sample.empty() || tree.empty()) << st.file;
        for (int form = 0; form < 3; ++form) {
            const std::string bytes = inLineBreakForm(sample, form, standard == 2);
            const std::string file = testing::TempDir() + "vorn-form" + std::to_string(form) + "-" + st.file;
            std::ofstream(file, std::ios::binary) << bytes;
            for (int set = 0; set < 3; ++set) {
                SCOPED_TRACE(std::string(st.file) + " written by " + st.dictionaries[form] + ", read by " +
                             st.dictionaries[set]);
                const std::string dictionary = std::string(SAMPLE_DICTIONARIES) + "/" + st.dictionaries[set];
                std::string out, err;
                EXPECT_EQ(runVornArgs({"parse", "--detail", "--plugin", LUMOWORKER_PATH, "--dictionary", dictionary,
                                       "--message", st.message, file},
                                      out, err),
                          0)
                    << err;
                EXPECT_EQ(out, tree);
                if (set != form) continue;
                EXPECT_EQ(runVornArgs({"roundtrip", "--plugin", LUMOWORKER_PATH, "--dictionary", dictionary,
                                       "--message", st.message, file},
                                      out, err),
                          0)
                    << err;
                EXPECT_EQ(out, "identical (" + std::to_string(bytes.size()) + " bytes)\n");
            }
            std::remove(file.c_str());
        }
    }
}

TEST(LumoSamples, ARoundTripWithoutTheLastDelimiterIsIdentical)
{
    const std::string text = "UNH+REF=A'BGM+DOC=1:NUM=B'LIN+NUM=1:ITEM=C'PRI+AMT=12.50'UNT+CNT=5:REF=A";
    const std::string file = testing::TempDir() + "vorn-roundtrip.edi";
    {
        std::ofstream out(file, std::ios::binary);
        out << text;
    }
    const char* argv[] = {"vorn", "roundtrip", "--plugin", LUMOWORKER_PATH, "--dictionary", kOrdersDictionary.c_str(),
                          "--message", "ORDERS", file.c_str()};
    std::ostringstream out, err;
    EXPECT_EQ(runVorn(9, argv, out, err), 0) << err.str();
    EXPECT_EQ(out.str(), "identical (" + std::to_string(text.size()) + " bytes)\n");
    std::remove(file.c_str());
}

// A parse that stops before the end of its input is a failure that says
// which bytes were left: a file that is not the message, a message with
// more after it, and text in the other byte order all used to give a
// near-empty tree and success. parse still prints what it got; write and
// roundtrip write nothing.
TEST(LumoSamples, BytesLeftUnparsedAreAFailure)
{
    auto run = [](const std::string& command, const std::vector<std::string>& options, const std::string& file,
                  std::string& out, std::string& err) {
        std::vector<std::string> args = {command, "--plugin", LUMOWORKER_PATH, "--dictionary", kOrdersDictionary,
                                         "--message", "ORDERS"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(file);
        return runVornArgs(args, out, err);
    };
    const std::string sample = std::string(LUMO_SAMPLES_DIR) + "/orders1.edi";
    const std::string orders = fileContents(sample);
    std::string whole, err;
    ASSERT_EQ(run("parse", {}, sample, whole, err), 0) << err;
    std::string bigEndian;
    for (char c : orders) bigEndian += std::string{'\0', c};
    const struct {
        const char* what;
        std::string input;
        std::vector<std::string> options;
        std::string tree;
        std::string left;
    } cases[] = {
        {"the XML sample", fileContents(std::string(XML_SAMPLE_DIR) + "/order.xml"), {}, "\"ORDERS\"\n",
         "1027 bytes from offset 0"},
        {"an order and more", orders + "trailing text\n", {}, whole,
         "14 bytes from offset " + std::to_string(orders.size())},
        {"UTF-16 big-endian read as little-endian", bigEndian, {"--property", "ccsid=1200"}, "\"ORDERS\"\n",
         std::to_string(bigEndian.size()) + " bytes from offset 0"},
    };
    const std::string file = testing::TempDir() + "vorn-unparsed.edi";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(file, std::ios::binary) << c.input;
        for (const char* command : {"parse", "write", "roundtrip"}) {
            SCOPED_TRACE(command);
            std::string out;
            EXPECT_EQ(run(command, c.options, file, out, err), 2);
            const std::string message = "0xC00016B5 HOST_UNPARSED_BYTES in Session::checkAllParsed (vorncommand:";
            const size_t at = err.find(message);
            ASSERT_NE(at, std::string::npos) << err;
            EXPECT_EQ(err.substr(err.find(')', at) + 1),
                      ": \"Input not parsed to its end\", \"" + c.left + " were not parsed\"\n");
            EXPECT_EQ(out, std::string(command) == "parse" ? c.tree : std::string());
        }
    }
    std::remove(file.c_str());
}
