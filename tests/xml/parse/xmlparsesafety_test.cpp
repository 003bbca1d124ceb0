// What a document cannot make the XML parse do: read anything outside the
// message (external entities, an external DTD subset), expand entities
// without bound, or carry a DOCTYPE internal subset that reads back as
// other declarations.
#include "xmlparsefixture.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace {

using Events = std::vector<std::string>;

// A directory of its own with files the documents name; every open of a
// file in it is counted by inotify.
class WatchedDirectory {
public:
    WatchedDirectory()
    {
        char pattern[] = "/tmp/xmlparse-safety-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made) throw std::runtime_error("mkdtemp failed");
        iPath = made;
        iNotify = inotify_init1(IN_NONBLOCK);
        if (iNotify < 0) throw std::runtime_error("inotify_init1 failed");
        if (inotify_add_watch(iNotify, iPath.c_str(), IN_OPEN | IN_ACCESS) < 0)
            throw std::runtime_error("inotify_add_watch failed");
    }
    ~WatchedDirectory()
    {
        close(iNotify);
        for (const std::string& f : iFiles) unlink(f.c_str());
        rmdir(iPath.c_str());
    }

    // Writes a file and forgets that it was opened for that.
    std::string file(const std::string& name, const std::string& contents)
    {
        const std::string path = iPath + "/" + name;
        std::ofstream(path, std::ios::binary) << contents;
        iFiles.push_back(path);
        opens();
        return path;
    }

    // The opens and reads of files in the directory since the last call.
    int opens()
    {
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = read(iNotify, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t i = 0; i < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + i);
                ++count;
                i += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return count;
    }

private:
    std::string iPath;
    int iNotify = -1;
    std::vector<std::string> iFiles;
};

}  // namespace

// External entities (general and parameter) and the external DTD subset
// name real files whose contents would show in the events; none is opened,
// and the document reads as if they were empty.
TEST(XMLParseSafety, NothingOutsideTheDocumentIsRead)
{
    WatchedDirectory dir;
    const std::string entity = dir.file("entity.txt", "SECRET");
    const std::string dtd = dir.file("external.dtd", "<!ATTLIST r leaked CDATA 'yes'>");
    const std::string parameter = dir.file("parameter.ent", "<!ENTITY p 'FROM-PARAMETER'>");
    XMLParseSession session;
    const std::string document = "<!DOCTYPE r SYSTEM 'file://" + dtd + "' [\n"
                                 "<!ENTITY e SYSTEM 'file://" + entity + "'>\n"
                                 "<!ENTITY % pe SYSTEM '" + parameter + "'>\n"
                                 "%pe;\n"
                                 "]>\n"
                                 "<r>[&e;]</r>";
    EXPECT_EQ(session.parse(document), Events({
                                           "startMessage(wi1)",
                                           "startEmbeddedMessage()",
                                           "startMessageContent(\"r\", \"\", 5, -, -1)",
                                           "data(string:\"[]\", -, -1, -1)",
                                           "endMessageContent(\"r\", \"\", -)",
                                           "endMessage(-)",
                                       }));
    EXPECT_EQ(dir.opens(), 0);
}

// Nested entities that would expand a few hundred bytes into gigabytes stop
// the parse with the parser's report once the expansion limit is passed.
TEST(XMLParseSafety, EntityExpansionIsBounded)
{
    std::string document = "<!DOCTYPE r [\n<!ENTITY a0 'xxxxxxxxxx'>\n";
    for (int i = 1; i <= 9; ++i)
        document += "<!ENTITY a" + std::to_string(i) + " '" + [&] {
            std::string refs;
            for (int j = 0; j < 10; ++j) refs += "&a" + std::to_string(i - 1) + ";";
            return refs;
        }() + "'>\n";
    document += "]>\n<r>&a9;</r>";
    XMLParseSession session;
    const Events events = session.parse(document);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(),
              "error 0xC00013FD | XMLHandler::error reported from the Xerces parser | 156 |  | 13 | 8 | parser has "
              "encountered more than '50000' entity expansions in the document; this is the limit imposed by the "
              "application |  | r");
    EXPECT_FALSE(session.worker().hasNext());

    // Well below the limit the same nesting is read in full.
    XMLParseSession small;
    const Events read = small.parse("<!DOCTYPE r [<!ENTITY a 'ab'><!ENTITY b '&a;&a;&a;'>]><r>&b;&b;</r>");
    ASSERT_EQ(read.size(), 6u) << ::testing::PrintToString(read);
    EXPECT_EQ(read[3], "data(string:\"abababababab\", -, -1, -1)");
}

// The internal subset is rebuilt so that it declares the same again: entity
// values holding both quotes, a percent sign, an ampersand and character
// references; attribute defaults with markup characters; enumerations and
// notations. Read back, the rebuilt subset rebuilds to itself and the
// entities and defaults give the same values.
TEST(XMLParseSafety, RebuiltInternalSubsetReadsBackTheSame)
{
    const std::string subset =
        "<!ENTITY q \"say &#34;hi&#34; it's\">"
        "<!ENTITY pct 'one &#37; two'>"
        "<!ENTITY am 'A &#38;#38; B &amp; C'>"
        "<!ENTITY % pe 'ignored'>"
        "<!NOTATION n SYSTEM 'viewer'><!--note--><?tool run fast?>\n"
        "<!NOTATION m PUBLIC \"it's\nhere\" 'sys'>"
        "<!ELEMENT r (#PCDATA)>"
        "<!ATTLIST r a CDATA 'x&lt;y&amp;z \"q\"' b (one|two) 'two' c NOTATION (n) #IMPLIED d CDATA #REQUIRED>"
        "<!ELEMENT x ANY><!ELEMENT y EMPTY><!ELEMENT z (#PCDATA|x|y)*><!ELEMENT w (x,(y|z)+,r?)>"
        "<!ATTLIST w i ID #IMPLIED j IDREFS #IMPLIED k NMTOKEN #FIXED 'k1' l ENTITY #IMPLIED>"
        "<!ENTITY pic SYSTEM 'pic.gif' NDATA n>"
        "<!ENTITY % decl '<!ENTITY inner \"in\">'>%decl;";
    auto parse = [](const std::string& internal, std::string& rebuilt) {
        XMLParseSession session;
        const Events events = session.parse("<!DOCTYPE r [" + internal + "]><r d='1'>&q;|&pct;|&am;</r>");
        rebuilt = propertyText(session.sink().workerInfo(1), 5);
        return events;
    };
    std::string first;
    const Events events = parse(subset, first);
    EXPECT_EQ(events, Events({
                          "startMessage(wi1)",
                          "startEmbeddedMessage()",
                          "startMessageContent(\"r\", \"\", 5, -, -1)",
                          "startElement(\"@d\", \"\", 0, -, -1, -1)",
                          "data(string:\"1\", -, -1, -1)",
                          "endElement(\"@d\", \"\", -)",
                          "startElement(\"@a\", \"\", 0, -, -1, -1)",
                          "data(string:\"x<y&z \\\"q\\\"\", -, -1, -1)",
                          "endElement(\"@a\", \"\", -)",
                          "startElement(\"@b\", \"\", 0, -, -1, -1)",
                          "data(string:\"two\", -, -1, -1)",
                          "endElement(\"@b\", \"\", -)",
                          "data(string:\"say \\\"hi\\\" it's|one % two|A & B & C\", -, -1, -1)",
                          "endMessageContent(\"r\", \"\", -)",
                          "endMessage(-)",
                      }));
    EXPECT_EQ(first,
              "<!ENTITY q \"say &#34;hi&#34; it's\">"
              "<!ENTITY pct \"one &#37; two\">"
              "<!ENTITY am \"A &#38;#38; B &amp; C\">"
              "<!ENTITY % pe \"ignored\">"
              "<!NOTATION n SYSTEM \"viewer\"><!--note--><?tool run fast?>\n"
              "<!NOTATION m PUBLIC \"it's\nhere\" \"sys\">"
              "<!ELEMENT r (#PCDATA)>"
              "<!ATTLIST r a CDATA 'x&#60;y&#38;z \"q\"' b (one|two) \"two\" c NOTATION (n) #IMPLIED d CDATA #REQUIRED>"
              "<!ELEMENT x ANY><!ELEMENT y EMPTY><!ELEMENT z (#PCDATA|x|y)*><!ELEMENT w (x,((y|z))+,r?)>"
              "<!ATTLIST w i ID #IMPLIED j IDREFS #IMPLIED k NMTOKEN #FIXED \"k1\" l ENTITY #IMPLIED>"
              "<!ENTITY pic SYSTEM \"pic.gif\" NDATA n>"
              "<!ENTITY % decl '<!ENTITY inner \"in\">'> <!ENTITY inner \"in\"> ");
    std::string second;
    EXPECT_EQ(parse(first, second), events);
    EXPECT_EQ(second, first);
}
