// Replays through the fuzz target's checks the inputs the Lumo fuzzer once
// failed on (tests/lumo/parse/fuzzregressions) and the shipped samples under every
// mode. A broken check aborts the test.
#include "lumoparseinput.h"
#include "testfiles.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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
