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
        // Characters XML 1.1 takes only as references or reads as line
        // ends, in text, attribute values and entity values (one entity
        // referenced, one only declared), and the same characters in 1.0.
        {"xml11chars.1",
         "\x01<?xml version=\"1.1\"?><!DOCTYPE d [<!ENTITY e 'n&#x85;l&#x2028;r&#13;t&#9;'>"
         "<!ENTITY c 'c&#x1;&#x7F;&#x9F;'><!ATTLIST d z CDATA 'z&#x85;&#x1F;'>]>"
         "<d a='&#x85;&#x2028;&#x1;&#x86;&#9;&#10;&#13;' b='&e;'>t&#x85;&#x2028;&#x1;&#x7F;&#x9F;&#13;"
         "\xC2\x85\xE2\x80\xA8&e;<x>&#x1F;</x></d>"},
        {"xml11chars.0",
         std::string(1, '\0') + "<?xml version=\"1.1\"?><!DOCTYPE ord:order [<!ENTITY e 'a&#x85;&#x2028;b'>]>"
                                "<ord:order xmlns:ord=\"urn:example:orders\" id=\"1\" priority=\"&#x2028;&#x1;\">"
                                "<ord:remark>&e;&#x7F;&#x1;</ord:remark><ord:quantity>&#x2028;</ord:quantity></ord:order>"},
        {"xml11chars.2",
         "\x02" + utf16le("<?xml version=\"1.1\" encoding=\"UTF-16\"?><a b='&#x85;&#x1;'>&#x2028;&#x8;</a>")},
        {"xml10chars.1",
         "\x01<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY e 'n&#x85;l&#x2028;&#x7F;r&#13;'>]>"
         "<d a='&#x85;&#x2028;&#x86;&#9;&#10;&#13;&e;'>t\xC2\x85\xE2\x80\xA8\x7F&#13;&e;</d>"},
        // Defaults of the DTD whose names begin with a colon, beside the
        // names without it: kept without namespaces, refused with them.
        {"colondefaults.1", "\x01<!DOCTYPE r [<!ATTLIST r :b CDATA 'v' ::c CDATA 'w' b CDATA 'x'>]><r b='y'/>"},
        {"colondefaults.0",
         std::string(1, '\0') + "<!DOCTYPE ord:order [<!ATTLIST ord:order :b CDATA 'v'>]>"
                                "<ord:order xmlns:ord=\"urn:example:orders\" id=\"1\" b=\"w\"/>"},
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
