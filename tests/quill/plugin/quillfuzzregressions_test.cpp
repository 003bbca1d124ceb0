// Replays through the fuzz target's checks the inputs the Quill fuzzer once
// failed on (tests/quill/plugin/fuzzregressions) and the shipped sample. A
// broken check aborts the test.
#include "quillparseinput.h"
#include "testfiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(QuillFuzzRegressions, EveryKeptInputPassesTheChecks)
{
    const std::vector<std::string> inputs = filesIn(FUZZ_REGRESSIONS_DIR, ".bin");
    ASSERT_FALSE(inputs.empty());
    for (const std::string& path : inputs) {
        const std::string bytes = fileContents(path);
        SCOPED_TRACE(path);
        quillParseInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
}

TEST(QuillFuzzRegressions, TheSample)
{
    const std::string sample = fileContents(CUSTOMERS_DATA);
    ASSERT_FALSE(sample.empty());
    quillParseInput(reinterpret_cast<const uint8_t*>(sample.data()), sample.size());
}
