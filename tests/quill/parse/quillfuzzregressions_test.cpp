// Replays through the fuzz target's checks the inputs the Quill parse fuzzer
// once failed on (tests/quill/parse/fuzzregressions) and the shipped sample.
// A broken check aborts the test.
#include "quillparseinput.h"
#include "testfiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(QuillFuzzRegressions, EveryKeptInputAndTheSamplePassTheChecks)
{
    std::vector<std::string> inputs = filesIn(FUZZ_REGRESSIONS_DIR, ".bin");
    ASSERT_FALSE(inputs.empty());
    inputs.push_back(CUSTOMERS_DATA);
    for (const std::string& path : inputs) {
        const std::string bytes = fileContents(path);
        ASSERT_FALSE(bytes.empty()) << path;
        SCOPED_TRACE(path);
        quillParseInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
}
