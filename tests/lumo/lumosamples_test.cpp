// The shipped Lumo samples through the sample host command, as
// scripts/run.sh runs them: each message's tree must be the one shipped
// beside it (samples/lumo/NAME.tree).
#include "vorncommand.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> samples()
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(LUMO_SAMPLES_DIR)) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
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
    ASSERT_GE(names.size(), 2u);
    for (const std::string& name : names) {
        const std::string input = std::string(LUMO_SAMPLES_DIR) + "/" + name;
        const char* argv[] = {"vorn", "parse", "--plugin", LUMOWORKER_PATH, "--dictionary", ORDERS_DICTIONARY,
                              "--message", "ORDERS", input.c_str()};
        std::ostringstream out, err;
        EXPECT_EQ(runVorn(9, argv, out, err), 0) << name << ": " << err.str();
        const std::string tree = input.substr(0, input.size() - 4) + ".tree";
        EXPECT_EQ(out.str(), contents(tree)) << name;
    }
}
