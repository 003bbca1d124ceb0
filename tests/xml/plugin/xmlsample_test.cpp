// The shipped XML sample through the sample host command, as the README's
// main job runs it: the printed tree is compared as a whole.
#include "testfiles.h"
#include "vornrun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kSample = std::string(XML_SAMPLE_DIR) + "/order.xml";

}  // namespace

TEST(XMLSample, OrderParsesIntoItsTree)
{
    std::string out, err;
    ASSERT_EQ(runVornArgs({"parse", "--detail", "--plugin", XML_PLUGIN_PATH, "--dictionary", XML_SAMPLE_DICTIONARY,
                           kSample},
                          out, err),
              0)
        << err;
    EXPECT_EQ(err, "");
    EXPECT_EQ(out, fileContents(std::string(XML_SAMPLE_DIR) + "/order.tree"));
}

// Without a dictionary the sample is a self-defined document: no
// --dictionary is needed, and every element and attribute comes by name.
TEST(XMLSample, OrderParsesWithoutADictionary)
{
    std::string out, err;
    ASSERT_EQ(runVornArgs({"parse", "--plugin", XML_PLUGIN_PATH, kSample}, out, err), 0) << err;
    EXPECT_EQ(err, "");
    EXPECT_EQ(out.substr(0, out.find("  \"ord:item\"")),
              "\"ord:order\"\n"
              "  \"@xmlns:ord\" = string:\"urn:example:orders\"\n"
              "  \"@xmlns:xsi\" = string:\"http://www.w3.org/2001/XMLSchema-instance\"\n"
              "  \"@id\" = string:\"1042\"\n"
              "  \"@priority\" = string:\"high\"\n"
              "  \"ord:date\" = string:\"2024-03-01T10:30:00\"\n"
              "  \"ord:shipTo\"\n"
              "    \"@xsi:type\" = string:\"ord:USAddress\"\n"
              "    \"ord:street\" = string:\"1 Main Street\"\n"
              "    \"ord:city\" = string:\"Springfield\"\n"
              "    \"ord:zip\" = string:\"12345\"\n");
}

// The sample spoilt two ways: cut inside an element (the XML library's
// report) and a quantity that is no integer (the conversion error naming
// the message and the element, the converter's failure nested).
TEST(XMLSample, SpoiltOrdersFailWithTheirErrors)
{
    const std::string sample = fileContents(kSample);
    std::string badQuantity = sample;
    badQuantity.replace(badQuantity.find("<ord:qty>2<"), 11, "<ord:qty>two<");
    const struct {
        std::string document;
        std::string error;
    } cases[] = {
        {sample.substr(0, 600),
         "0xC00013FD in XMLHandler::error (rur/pwf/xml/xmlhandler:1329): \"XMLHandler::error reported from the "
         "Xerces parser\", \"180\", \"\", \"15\", \"21\", \"expected end of tag 'ord:zip'\", \"order\", "
         "\"urn:example:orders:zip\"\n"},
        {badQuantity,
         "0xC000151C in XMLHandler::convertStringToData (rur/pwf/xml/xmlhandler:1895): \"Error converting characters "
         "into a data value\", \"order\", \"urn:example:orders:qty\", \"Integer\"\n"
         "  0xC0001700 in DataCnv::StrToInt64 (dataconv:41): \"Not a number\", \"two\"\n"},
    };
    for (const auto& c : cases) {
        const std::string path = testing::TempDir() + "spoilt_order.xml";
        std::ofstream(path, std::ios::binary) << c.document;
        std::string out, err;
        EXPECT_EQ(runVornArgs({"parse", "--plugin", XML_PLUGIN_PATH, "--dictionary", XML_SAMPLE_DICTIONARY, path}, out, err),
                  2);
        EXPECT_EQ(err, "vorn: parse failed\n" + c.error);
        std::remove(path.c_str());
    }
}

// The Quill sample's dictionaries given to the XML plug-in: its own tables
// are refused with a number (they stopped the parse with an index out of
// range), its logical dictionary, a standard one, names the message.
TEST(XMLSample, QuillSampleDictionaries)
{
    const std::string path = testing::TempDir() + "customer_file.xml";
    std::ofstream(path, std::ios::binary) << "<CustomerFile><Note>x</Note></CustomerFile>";
    const std::string dir = QUILL_SAMPLE_DICTIONARIES;
    std::string out, err;
    EXPECT_EQ(runVornArgs({"parse", "--plugin", XML_PLUGIN_PATH, "--dictionary", dir + "/customers.dict", path}, out,
                          err),
              2);
    const std::string refusal = "\"XML Worker Internal Error\", \"The dictionary cannot be used by the XML plug-in: "
                                "its tables are neither those of an XML dictionary nor those of a standard "
                                "dictionary\", \"0\", \"2224\"\n";
    EXPECT_EQ(err.rfind("vorn: parse failed\n0xC0001519 in XMLDictionaryInfo::FromQLBuffer", 0), 0u) << err;
    EXPECT_EQ(err.substr(err.size() - std::min(err.size(), refusal.size())), refusal) << err;

    out.clear();
    err.clear();
    EXPECT_EQ(runVornArgs({"parse", "--detail", "--plugin", XML_PLUGIN_PATH, "--dictionary",
                           dir + "/customers.logical", path},
                          out, err),
              0)
        << err;
    EXPECT_EQ(out, "document start=wi\n\"CustomerFile\"  (kind=6 tag=101 tagIndex=0)\n  \"Note\" = string:\"x\"  (kind=0)\n");
    std::remove(path.c_str());
}
