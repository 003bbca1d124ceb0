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

// Entity references may add 1,000,000 characters to a document, or five
// times its size in bytes when that is more; past that the parse stops at
// once with 0xC00013FD. Each way replacement text is copied counts: general
// entities in content and in attribute values, parameter entities in the
// internal subset, attribute defaults.
TEST(XMLParseSafety, EntityExpansionIsBoundedByTheDocumentSize)
{
    const auto repeat = [](const std::string& text, int times) {
        std::string all;
        for (int i = 0; i < times; ++i) all += text;
        return all;
    };
    // One entity of size characters referenced refs times in content.
    const auto inContent = [&](int size, int refs) {
        return "<!DOCTYPE r [<!ENTITY e '" + std::string(size, 'x') + "'>]><r>" + repeat("&e;", refs) + "</r>";
    };
    const std::string hundredK(100000, 'x');
    struct Case {
        const char* name;
        std::string document;
        bool refused;
    };
    const std::vector<Case> cases = {
        // 1,000,000 characters exactly: the allowance.
        {"ten references of 100,000 characters", inContent(100000, 10), false},
        {"eleven references of 100,000 characters", inContent(100000, 11), true},
        // Some 300 KB: five times the size is more than the allowance.
        {"five references of 300,000 characters", inContent(300000, 5), false},
        {"six references of 300,000 characters", inContent(300000, 6), true},
        {"references in an attribute value",
         "<!DOCTYPE r [<!ENTITY e '" + hundredK + "'>]><r a='" + repeat("&e;", 10000) + "'/>", true},
        {"references in the attribute values of many elements",
         "<!DOCTYPE r [<!ENTITY e '" + hundredK + "'>]><r>" + repeat("<a b='&e;&e;'/>", 6) + "</r>", true},
        {"parameter entities in the internal subset",
         "<!DOCTYPE r [<!ENTITY % p '<!--" + hundredK + "-->'>" + repeat("%p;", 11) + "]><r/>", true},
        {"attribute defaults",
         "<!DOCTYPE r [<!ATTLIST a d CDATA '" + hundredK + "'>]><r>" + repeat("<a/>", 11) + "</r>", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XMLParseSession session;
        const Events events = session.parse(c.document);
        ASSERT_FALSE(events.empty());
        const std::string refusal = "error 0xC00013FD | Entity expansion limit exceeded | Entity references may add "
                                    "at most 1000000 characters to a document, or 5 times its size in bytes when "
                                    "that is more | ";
        EXPECT_EQ(events.back().rfind(refusal, 0) == 0, c.refused) << events.back().substr(0, 200);
        EXPECT_FALSE(session.worker().hasNext());
    }

    // The document of a hundred thousand characters referenced ten thousand
    // times stops at the eleventh reference, its bound given.
    XMLParseSession session;
    const Events events = session.parse(inContent(100000, 10000));
    EXPECT_EQ(events, Events({"startMessage(wi1)", "startEmbeddedMessage()",
                              "startMessageContent(\"r\", \"\", 5, -, -1)",
                              "error 0xC00013FD | Entity expansion limit exceeded | Entity references may add at "
                              "most 1000000 characters to a document, or 5 times its size in bytes when that is more "
                              "| 1000000 | 1 | 100066 |  | r"}));
}

// The XML library takes any character into a system literal, but a control
// character there makes the document not well-formed, and the writer could
// never write it back: the literal is refused with the library's own
// report, in the DOCTYPE as in an entity or notation declaration.
TEST(XMLParseSafety, SystemLiteralsHoldOnlyXmlCharacters)
{
    const std::string report = "error 0xC00013FD | XMLHandler::error reported from the Xerces parser | 175 |  | 1 | ";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<!DOCTYPE r SYSTEM 'x\x1b.dtd'><r/>", "28 | invalid character 0x1B |  | "},
        {"<!DOCTYPE r [<!ENTITY e SYSTEM 'x\x01'>]><r/>", "37 | invalid character 0x1 |  | "},
        {"<!DOCTYPE r [<!NOTATION n PUBLIC 'p' 'x\x1f'>]><r/>", "42 | invalid character 0x1F |  | "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        XMLParseSession session;
        EXPECT_EQ(session.parse(c.first), Events({report + c.second}));
    }
    // Tab, line feed and carriage return are characters.
    XMLParseSession session;
    EXPECT_EQ(session.parse("<!DOCTYPE r SYSTEM 'a\tb'><r/>").back(), "endMessage(-)");
}
