// Replays through the fuzz target's checks the inputs the Lumo fuzzer once
// failed on (tests/lumo/parse/fuzzregressions) and the shipped samples under every
// mode. A broken check aborts the test.
#include "lumoparseinput.h"
#include "testfiles.h"
#include "writerules.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Runs of white space as one blank: a sentence wraps anywhere.
std::string oneLine(const std::string& text)
{
    std::string out;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\n' || c == '\t';
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out += blank ? ' ' : c;
    }
    return out;
}

}  // namespace

// The edit mode allows only the differences the README states: each rule
// names its sentence, which must stand in the README as it is quoted.
TEST(EditModeWriteRules, EachQuotesTheReadme)
{
    const std::string readme = oneLine(fileContents(README_FILE));
    ASSERT_FALSE(readme.empty());
    ASSERT_FALSE(writeRules().empty());
    for (const WriteRule& rule : writeRules())
        EXPECT_NE(readme.find(oneLine(rule.readme)), std::string::npos) << rule.name << ": " << rule.readme;
}

TEST(LumoFuzzRegressions, EveryKeptInputPassesTheChecks)
{
    const std::vector<std::string> inputs = filesIn(FUZZ_REGRESSIONS_DIR, ".bin");
    for (const std::string& path : inputs) {
        const std::string bytes = fileContents(path);
        SCOPED_TRACE(path);
        lumoParseInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
}

TEST(LumoFuzzRegressions, TheSamplesInEveryMode)
{
    std::vector<std::string> samples;
    for (const char* extension : {".edi", ".x12", ".hl7"}) {
        const std::vector<std::string> some = filesIn(LUMO_SAMPLES_DIR, extension);
        ASSERT_FALSE(some.empty()) << extension;
        samples.insert(samples.end(), some.begin(), some.end());
    }
    for (const std::string& path : samples) {
        const std::string sample = fileContents(path);
        for (char mode = 0; mode < static_cast<char>(LUMO_FUZZ_MODES); ++mode) {
            const std::string input = std::string(1, mode) + sample;
            SCOPED_TRACE(path + " mode " + std::to_string(mode));
            lumoParseInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
        }
    }
}
