// The shipped Lumo samples through the sample host command, as
// scripts/run.sh runs them: each message parses to the tree shipped beside
// it (samples/lumo/NAME.tree) and is written back by vorn write and vorn
// roundtrip.
#include "vorncommand.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdio>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, so a
// missing .tree file shows up as a failed comparison rather than as an error of its own.
std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Lists the sample names without their directory, in whatever order readdir returns them. A
// directory that cannot be opened gives an empty list, which the callers' size check turns into a
// test failure.
std::vector<std::string> samples()
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(LUMO_SAMPLES_DIR)) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            // The size test comes first because name.size() - 4 would wrap around for shorter
            // names. It also leaves out a file called just ".edi".
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".edi") == 0) names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

}  // namespace

TEST(LumoSamples, EachParsesToItsShippedTree)
{
    const std::vector<std::string> names = samples();
    // Without this check an empty list would let the loop, and so the test, pass without running a
    // single sample.
    ASSERT_GE(names.size(), 2u);
    for (const std::string& name : names) {
        const std::string input = std::string(LUMO_SAMPLES_DIR) + "/" + name;
        // The array has no terminating null, so the count given to runVorn has to match it: 9
        // entries here, 11 in the write below that adds --output and its file.
        const char* argv[] = {"vorn", "parse", "--plugin", LUMOWORKER_PATH, "--dictionary", ORDERS_DICTIONARY,
                              "--message", "ORDERS", input.c_str()};
        std::ostringstream out, err;
        EXPECT_EQ(runVorn(9, argv, out, err), 0) << name << ": " << err.str();
        // Cuts the four characters of ".edi", so "a.edi" is compared with "a.tree" in the same
        // directory.
        const std::string tree = input.substr(0, input.size() - 4) + ".tree";
        EXPECT_EQ(out.str(), contents(tree)) << name;
    }
}

TEST(LumoSamples, EachIsWrittenBackWithoutItsLastDelimiter)
{
    // The samples end with the segment delimiter "'", which a write holds
    // back until another segment follows (ordersdictionary.h): everything
    // else comes back byte for byte.
    const std::vector<std::string> names = samples();
    ASSERT_GE(names.size(), 2u);
    for (const std::string& name : names) {
        const std::string input = std::string(LUMO_SAMPLES_DIR) + "/" + name;
        const std::string bytes = contents(input);
        // The expected output is the input less one byte, which only holds if that byte is the
        // delimiter.
        ASSERT_EQ(bytes.back(), '\'') << name;
        const std::string expected = bytes.substr(0, bytes.size() - 1);

        const std::string file = testing::TempDir() + "vorn-" + name;
        const char* write[] = {"vorn", "write", "--plugin", LUMOWORKER_PATH, "--dictionary", ORDERS_DICTIONARY,
                               "--message", "ORDERS", "--output", file.c_str(), input.c_str()};
        std::ostringstream out, err;
        EXPECT_EQ(runVorn(11, write, out, err), 0) << name << ": " << err.str();
        // With --output the bytes go to the file alone and standard output stays empty; without
        // it, below, the same bytes arrive on standard output.
        EXPECT_EQ(out.str(), "") << name;
        EXPECT_EQ(contents(file), expected) << name;
        std::remove(file.c_str());

        const char* toStdout[] = {"vorn", "write", "--plugin", LUMOWORKER_PATH, "--dictionary", ORDERS_DICTIONARY,
                                  "--message", "ORDERS", input.c_str()};
        std::ostringstream written, err2;
        EXPECT_EQ(runVorn(9, toStdout, written, err2), 0) << name << ": " << err2.str();
        EXPECT_EQ(written.str(), expected) << name;

        const char* roundtrip[] = {"vorn", "roundtrip", "--plugin", LUMOWORKER_PATH, "--dictionary", ORDERS_DICTIONARY,
                                   "--message", "ORDERS", input.c_str()};
        std::ostringstream report, err3;
        // Status 1 here reports a difference, not a failed run. The two texts agree up to the end
        // of the shorter one, so a 73-byte sample gives "differs at offset 72 (input 73 bytes,
        // written 72 bytes)".
        EXPECT_EQ(runVorn(9, roundtrip, report, err3), 1) << name << ": " << err3.str();
        EXPECT_EQ(report.str(), "differs at offset " + std::to_string(expected.size()) + " (input " +
                                    std::to_string(bytes.size()) + " bytes, written " +
                                    std::to_string(expected.size()) + " bytes)\n")
            << name;
    }
}

TEST(LumoSamples, ARoundTripWithoutTheLastDelimiterIsIdentical)
{
    // Same shape as a sample but with no "'" after the last segment, so nothing is held back at
    // the end and all 72 bytes return.
    const std::string text = "UNH+REF=A'BGM+DOC=1:NUM=B'LIN+NUM=1:ITEM=C'PRI+AMT=12.50'UNT+CNT=5:REF=A";
    const std::string file = testing::TempDir() + "vorn-roundtrip.edi";
    {
        // The stream lives in its own block so that it is flushed and closed before the command
        // opens the file.
        std::ofstream out(file, std::ios::binary);
        out << text;
    }
    const char* argv[] = {"vorn", "roundtrip", "--plugin", LUMOWORKER_PATH, "--dictionary", ORDERS_DICTIONARY,
                          "--message", "ORDERS", file.c_str()};
    std::ostringstream out, err;
    EXPECT_EQ(runVorn(9, argv, out, err), 0) << err.str();
    EXPECT_EQ(out.str(), "identical (" + std::to_string(text.size()) + " bytes)\n");
    std::remove(file.c_str());
}
