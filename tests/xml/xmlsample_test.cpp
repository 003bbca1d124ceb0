// The shipped XML sample through the sample host command, as the README's
// main job runs it: the printed tree is compared as a whole.
#include "vorncommand.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int vorn(std::vector<std::string> args, std::string& out, std::string& err)
{
    args.insert(args.begin(), "vorn");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::ostringstream o, e;
    const int status = runVorn(static_cast<int>(argv.size()), argv.data(), o, e);
    out = o.str();
    err = e.str();
    return status;
}

const std::string kSample = std::string(XML_SAMPLE_DIR) + "/order.xml";

}  // namespace

TEST(XMLSample, OrderParsesIntoItsTree)
{
    std::string out, err;
    ASSERT_EQ(vorn({"parse", "--plugin", XML_PLUGIN_PATH, "--dictionary", XML_SAMPLE_DICTIONARY, kSample}, out, err),
              0)
        << err;
    EXPECT_EQ(err, "");
    EXPECT_EQ(out, readAll(std::string(XML_SAMPLE_DIR) + "/order.tree"));
}
