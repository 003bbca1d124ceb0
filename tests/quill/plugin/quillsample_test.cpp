// The shipped CUSTOMERS sample through the sample host command, as the
// README's main job runs it: the printed tree is compared as a whole.
#include "testfiles.h"
#include "vornrun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(QuillSample, CustomerFileParsesIntoItsTree)
{
    std::string out, err;
    ASSERT_EQ(runVornArgs({"parse", "--detail", "--plugin", QUILLWORKER_PATH, "--dictionary", CUSTOMERS_DICT,
                           "--logical", CUSTOMERS_LOGICAL, "--message", "CustomerFile", CUSTOMERS_DATA},
                   out, err),
              0)
        << err;
    EXPECT_EQ(out, fileContents(CUSTOMERS_TREE));
}

TEST(QuillSample, TruncatedFileFailsWithTheRepeatError)
{
    // The last record cut inside its transaction: the customers repeat to
    // the end of the file, so the error names the occurrence.
    const std::string data = fileContents(CUSTOMERS_DATA);
    const std::string path = testing::TempDir() + "customers_cut.dat";
    std::ofstream(path, std::ios::binary) << data.substr(0, data.size() - 40);
    std::string out, err;
    EXPECT_EQ(runVornArgs({"parse", "--plugin", QUILLWORKER_PATH, "--dictionary", CUSTOMERS_DICT, "--logical",
                    CUSTOMERS_LOGICAL, "--message", "CustomerFile", path},
                   out, err),
              2);
    EXPECT_NE(err.find("0xC0001556 CP_QUILL_RPT_EOFBITSTRM_PARSE_ERROR in QuillWorker::parseNext"), std::string::npos)
        << err;
    EXPECT_NE(err.find("\"Quill Repeat to End Of Bitstream parsing error.\", \"QuillWorker::parseNext\", "
                       "\"CustomerFile\", \"Customer\", \"/CustomerFile\", \"3\""),
              std::string::npos)
        << err;
    std::remove(path.c_str());
}

// The Quill dictionary holds only the Quill tables: a message named without
// the logical dictionary is not found, and the error says where the names
// are.
TEST(QuillSample, AMessageNamedWithoutTheLogicalDictionarySaysWhereNamesAre)
{
    std::string out, err;
    EXPECT_EQ(runVornArgs({"parse", "--plugin", QUILLWORKER_PATH, "--dictionary", CUSTOMERS_DICT, "--message",
                           "CustomerFile", CUSTOMERS_DATA},
                          out, err),
              2);
    const std::string where = "in Session::findMessage (vorncommand:";
    ASSERT_NE(err.find(where), std::string::npos) << err;
    EXPECT_EQ(err.substr(0, err.find(where)), "vorn: parse failed\n0xC00016B4 HOST_UNKNOWN_MESSAGE ");
    EXPECT_EQ(err.substr(err.find("): ") + 3), std::string("\"Message not in the dictionary\", \"CustomerFile\", \"") +
                                                   CUSTOMERS_DICT +
                                                   "\", \"the dictionary names no messages: --logical FILE, the "
                                                   "message set's logical dictionary, names them\"\n");
    EXPECT_EQ(out, "");
}

TEST(QuillSample, CustomerFileIsWrittenBackWithThePreferredZonedSign)
{
    // Parse then write: the record comes back byte for byte except the two
    // positive credit limits, whose sign nibble C is written as F (a signed
    // zoned number is written with the preferred positive sign).
    const std::string path = testing::TempDir() + "customers_written.dat";
    std::string out, err;
    ASSERT_EQ(runVornArgs({"write", "--plugin", QUILLWORKER_PATH, "--dictionary", CUSTOMERS_DICT, "--logical",
                    CUSTOMERS_LOGICAL, "--message", "CustomerFile", "--output", path, CUSTOMERS_DATA},
                   out, err),
              0)
        << err;
    std::string expected = fileContents(CUSTOMERS_DATA);
    ASSERT_EQ(expected.size(), 276u);
    ASSERT_EQ(static_cast<unsigned char>(expected[39]), 0xC0);
    ASSERT_EQ(static_cast<unsigned char>(expected[223]), 0xC0);
    expected[39] = expected[223] = static_cast<char>(0xF0);
    EXPECT_EQ(fileContents(path.c_str()), expected);
    std::remove(path.c_str());

    EXPECT_EQ(runVornArgs({"roundtrip", "--plugin", QUILLWORKER_PATH, "--dictionary", CUSTOMERS_DICT, "--logical",
                    CUSTOMERS_LOGICAL, "--message", "CustomerFile", CUSTOMERS_DATA},
                   out, err),
              1)
        << err;
    // Binary bytes are shown in hexadecimal: the 16 before the first
    // difference, then 16 of each side from it on.
    EXPECT_EQ(out,
              "differs at offset 39 (input 276 bytes, written 276 bytes)\n"
              "  before:  ... 40 40 40 D1 E8 00 12 34 56 7C F0 F0 F0 F5 F0 F0\n"
              "  input:   C0 41 18 00 00 02 01 90 31 5F 00 02 F2 F0 F2 F4 ...\n"
              "  written: F0 41 18 00 00 02 01 90 31 5F 00 02 F2 F0 F2 F4 ...\n");
}

// A Rating whose four hexadecimal float bytes F0 40 F0 F2 are about
// -1.6e57, far beyond any integer: the tree the host builds from it, and
// everything that asks the value for an integer, take it as it is. The
// record parses and writes back; cut after the Rating, it fails with the
// numbered error of a short record once the Rating is in the tree.
TEST(QuillSample, ARatingNoIntegerHoldsParsesAndWritesBack)
{
    std::string head;
    for (const char* p = "c3e4000003e9c1d3c9c3c540d4c1d9e3c9d54040404040404040d1e8001234567cf0f0f0f0f1f5f5f040f0f2";
         *p; p += 2)
        head += static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16));
    ASSERT_EQ(head.size(), 44u);
    // The rest of the record from the sample's first: date, two
    // transactions, contact.
    const std::string record = head + fileContents(CUSTOMERS_DATA).substr(44, 61);
    const std::string whole = testing::TempDir() + "customers_rating.dat";
    const std::string cut = testing::TempDir() + "customers_rating_cut.dat";
    std::ofstream(whole, std::ios::binary) << record;
    std::ofstream(cut, std::ios::binary) << head;
    auto vorn = [](const char* command, const std::string& path, std::string& out, std::string& err) {
        return runVornArgs({command, "--plugin", QUILLWORKER_PATH, "--dictionary", CUSTOMERS_DICT, "--logical",
                            CUSTOMERS_LOGICAL, "--message", "CustomerFile", path},
                           out, err);
    };
    const std::string rating = "    \"Rating\" = float:-1.5923534099090944e+57\n";
    std::string out, err;
    EXPECT_EQ(vorn("parse", whole, out, err), 0) << err;
    EXPECT_NE(out.find(rating), std::string::npos) << out;
    EXPECT_EQ(vorn("roundtrip", whole, out, err), 0) << err;
    EXPECT_EQ(out, "identical (105 bytes)\n");

    EXPECT_EQ(vorn("parse", cut, out, err), 2);
    EXPECT_EQ(err.substr(0, err.find(" in ")), "vorn: parse failed\n0xC0001556 CP_QUILL_RPT_EOFBITSTRM_PARSE_ERROR");
    std::remove(whole.c_str());
    std::remove(cut.c_str());
}

}  // namespace
