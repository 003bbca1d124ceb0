// Replays through the fuzz targets' checks (fuzz/xmlparseinput.h,
// fuzz/xmlroundtripinput.h) the inputs the XML parse fuzzer (*.bin) and
// the parse-then-write fuzzer (*.rt) once failed on
// (tests/xml/plugin/fuzzregressions) and the shipped sample in every mode: it
// parses but read as UTF-16. A *.bin input goes through both checks (a
// parse-then-write finding whose document is now refused is kept as one);
// a *.rt input must parse. A broken check aborts the test.
#include "xmlparseinput.h"
#include "testfiles.h"
#include "xmlroundtripinput.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

bool replay(const std::string& input)
{
    xmlParseSetUp(XML_PLUGIN_PATH, XML_SAMPLE_DIR);
    return xmlParseInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

bool replayRoundTrip(const std::string& input)
{
    xmlParseSetUp(XML_PLUGIN_PATH, XML_SAMPLE_DIR);
    return xmlRoundTripInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

}  // namespace

TEST(XMLFuzzRegressions, EveryKeptInputPassesTheChecks)
{
    for (const std::string& path : filesIn(FUZZ_REGRESSIONS_DIR, ".bin")) {
        SCOPED_TRACE(path);
        replay(fileContents(path));
        replayRoundTrip(fileContents(path));
    }
    const std::vector<std::string> roundTrips = filesIn(FUZZ_REGRESSIONS_DIR, ".rt");
    EXPECT_FALSE(roundTrips.empty());
    for (const std::string& path : roundTrips) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(replayRoundTrip(fileContents(path)));
    }
}

TEST(XMLFuzzRegressions, TheSampleInEveryMode)
{
    const std::string sample = fileContents(std::string(XML_SAMPLE_DIR) + "/order.xml");
    ASSERT_FALSE(sample.empty());
    for (char mode = 0; mode < 4; ++mode) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(replay(std::string(1, mode) + sample), mode != 2);
        EXPECT_EQ(replayRoundTrip(std::string(1, mode) + sample), mode != 2);
    }
}
