// Writes the seed corpus of xmlparse_fuzz into a directory: the sample
// order.xml in every mode and a few small documents, each behind the byte
// that picks its mode (xmlparseinput.h).
//   xmlparse_seed SAMPLE_DIR CORPUS_DIR
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string utf16le(const std::string& ascii)
{
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: xmlparse_seed SAMPLE_DIR CORPUS_DIR\n");
        return 2;
    }
    std::ifstream in(std::string(argv[1]) + "/order.xml", std::ios::binary);
    const std::string sample((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (sample.empty()) {
        std::fprintf(stderr, "xmlparse_seed: no order.xml in %s\n", argv[1]);
        return 1;
    }
    const std::string small =
        "<ord:order xmlns:ord=\"urn:example:orders\" id=\"7\"><ord:item sku=\"x\"><ord:price>1.5</ord:price>"
        "<ord:qty>3</ord:qty></ord:item><ord:codes> 1  2 </ord:codes><ord:quantity>12</ord:quantity></ord:order>";
    const std::vector<std::pair<std::string, std::string>> seeds = {
        {"order.0", std::string(1, '\0') + sample},
        {"order.1", "\x01" + sample},
        {"order.2", "\x02" + utf16le(sample)},
        {"order.3", "\x03" + sample},
        {"small.0", std::string(1, '\0') + small},
        {"small.3", "\x03" + small},
        {"selfdefined.1",
         "\x01<?xml version=\"1.0\"?><!--c--><d xmlns=\"urn:d\" xmlns:p=\"urn:p\" a=\"1\" p:b=\"2\"><p:x>t&lt;<![CDATA[<r>]]>"
         "</p:x><?pi data?><y/><z>m<w>i</w>t</z></d>"},
        {"doctype.0",
         std::string(1, '\0') + "<!DOCTYPE ord:order SYSTEM \"x.dtd\" [<!ENTITY e \"&#38;#38;\"><!ENTITY f \"&e;&e;\">"
                                "<!ATTLIST ord:order id CDATA '9'>]><ord:order xmlns:ord=\"urn:example:orders\">"
                                "<ord:remark>&f;</ord:remark></ord:order>"},
        {"nil.0",
         std::string(1, '\0') + "<ord:order xmlns:ord=\"urn:example:orders\" "
                                "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><ord:note xsi:nil=\"1\"/>"
                                "<ord:shipTo xsi:type=\"ord:Address\"><ord:street>s</ord:street></ord:shipTo>"
                                "</ord:order>"},
        {"utf16.2", "\x02" + utf16le("<?xml version=\"1.0\" encoding=\"UTF-16\"?><a><b>x</b></a>")},
        // Element declarations of each kind of content model, names with
        // colons in each place, a parameter entity that declares.
        {"elementdecls.1",
         "\x01<!DOCTYPE d [<!ELEMENT d (#PCDATA|a|:b)*><!ELEMENT a (c,(:e|e)+,g?,a:h*)><!ELEMENT : EMPTY>"
         "<!ELEMENT c ANY><!ATTLIST d : CDATA #IMPLIED y (p|q) 'p'><!ENTITY % pe '<!ELEMENT e (:|a::b)>'>%pe;"
         "<!ENTITY : 'v'><!NOTATION : SYSTEM 'n'>]><d>t<a/>&:;</d>"},
        {"elementdecls.2",
         "\x02" + utf16le("<!DOCTYPE ord:order [<!ELEMENT ord:order (ord:item+,:ord)><!ELEMENT ord:item (#PCDATA)>"
                          "]><ord:order xmlns:ord=\"urn:example:orders\" id=\"7\"/>")},
    };
    for (const auto& seed : seeds) {
        const std::string path = std::string(argv[2]) + "/" + seed.first;
        std::ofstream out(path, std::ios::binary);
        out.write(seed.second.data(), static_cast<std::streamsize>(seed.second.size()));
        if (!out) {
            std::fprintf(stderr, "xmlparse_seed: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
