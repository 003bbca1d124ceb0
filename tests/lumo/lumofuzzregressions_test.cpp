// Replays through the fuzz target's checks the inputs the Lumo fuzzer once
// failed on (tests/lumo/fuzzregressions) and the shipped samples under every
// mode. A broken check aborts the test.
#include "lumoparseinput.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Looks only at the directory's own entries, in whatever order readdir gives them. A directory
// that can't be opened yields an empty list, not an error.
std::vector<std::string> filesIn(const std::string& directory, const std::string& suffix)
{
    std::vector<std::string> files;
    if (DIR* dir = opendir(directory.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            // The strict size test keeps the subtraction from wrapping and skips a name that is
            // nothing but the suffix: for ".bin", "a.bin" is compared from position 1, while
            // ".bin" itself is left out.
            if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                files.push_back(directory + "/" + name);
        }
        closedir(dir);
    }
    return files;
}

// Reads in binary so that every byte, zeros included, arrives unchanged; a file that can't be
// opened gives an empty string.
std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(LumoFuzzRegressions, EveryKeptInputPassesTheChecks)
{
    // An empty list is accepted here, unlike for the samples below.
    const std::vector<std::string> inputs = filesIn(FUZZ_REGRESSIONS_DIR, ".bin");
    for (const std::string& path : inputs) {
        const std::string bytes = contents(path);
        SCOPED_TRACE(path);
        lumoParseInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
}

TEST(LumoFuzzRegressions, TheSamplesInEveryMode)
{
    const std::vector<std::string> samples = filesIn(LUMO_SAMPLES_DIR, ".edi");
    ASSERT_FALSE(samples.empty());
    for (const std::string& path : samples) {
        const std::string sample = contents(path);
        for (char mode = 0; mode < 5; ++mode) {
            // The mode travels as a raw byte ahead of the sample, so mode 0 is a zero byte and a
            // 100-byte sample becomes 101 bytes of input.
            const std::string input = std::string(1, mode) + sample;
            SCOPED_TRACE(path + " mode " + std::to_string(mode));
            lumoParseInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
        }
    }
}
