// What a document cannot make the XML parse do: read anything outside the
// message (external entities, an external DTD subset), expand entities
// without bound, or carry a DOCTYPE internal subset that reads back as
// other declarations.
#include "xmlparsefixture.h"
#include "xmltesthelpers.h"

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

namespace {

enum class Form { Utf16LE, Utf16BE, Utf8 };

// text with U+1F600 at each '*' and the halves of its surrogate pair apart:
// the leading one (U+D83D) at each '@', the trailing one (U+DE00) at each
// '~'. In UTF-16 behind a byte-order mark, or in UTF-8, where a lone
// surrogate is the three bytes of its code point.
std::string withSurrogates(const std::string& text, Form form)
{
    std::u16string units;
    std::string utf8;
    for (const char c : text) {
        switch (c) {
        case '*': units += u"\U0001F600"; utf8 += "\xF0\x9F\x98\x80"; break;
        case '@': units += u'\xD83D'; utf8 += "\xED\xA0\xBD"; break;
        case '~': units += u'\xDE00'; utf8 += "\xED\xB8\x80"; break;
        default: units += static_cast<char16_t>(c); utf8 += c;
        }
    }
    return form == Form::Utf8 ? utf8 : utf16Bytes(units, form == Form::Utf16BE);
}

}  // namespace

// A surrogate that is not half of a pair is no character, and a document
// that holds one is refused wherever it stands, with the XML library's own
// report. The library pairs surrogates itself but let a lone leading one
// through at the end of an attribute value, entity value, default or
// processing instruction, before a reference (a leading surrogate, a
// reference and a trailing surrogate passed as a pair) and in a system
// literal: such a document parsed, and its tree could not be written. In
// UTF-8 the reader refuses the bytes of a surrogate code point first. A
// pair is a character like any other, also where the library sends a long
// text in parts and the parts split it.
TEST(XMLParseSafety, LoneSurrogatesAreRefused)
{
    const std::string lead = "leading surrogate character is not followed by a legal second character";
    const std::string trail = "unexpected trailing surrogate character";
    struct Case {
        const char* document;
        int code;
        int column;
        const std::string& text;
        const char* element;
    };
    const Case cases[] = {
        {"<r>a@</r>", 223, 6, lead, "r"},
        {"<r>a~b</r>", 252, 6, trail, "r"},
        {"<r>@&#x41;~</r>", 223, 12, lead, "r"},
        {"<!DOCTYPE r [<!ENTITY e 'x'>]><r>@&e;</r>", 223, 38, lead, "r"},
        {"<r a='x@'/>", 223, 12, lead, ""},
        {"<r a='x@' b='1'></r>", 223, 17, lead, ""},
        {"<r a='x~'/>", 252, 9, trail, ""},
        {"<r a='@&amp;~'/>", 223, 17, lead, ""},
        {"<r xmlns:p='u@'/>", 223, 18, lead, ""},
        {"<r><!--x@--></r>", 223, 11, lead, "r"},
        {"<r><?p x@?></r>", 223, 12, lead, "r"},
        {"<r><![CDATA[a@]]></r>", 223, 18, lead, "r"},
        {"<?xml version='1.0@'?><r/>", 223, 23, lead, ""},
        {"<!DOCTYPE r SYSTEM 'x~'><r/>", 252, 24, trail, ""},
        {"<!DOCTYPE r [<!ENTITY e 'x@'>]><r/>", 223, 30, lead, ""},
        {"<!DOCTYPE r [<!ATTLIST r a CDATA 'x@'>]><r/>", 223, 38, lead, ""},
        {"<!DOCTYPE r [<?p x@?>]><r/>", 223, 22, lead, ""},
    };
    for (const Form form : {Form::Utf16LE, Form::Utf16BE}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.document) + (form == Form::Utf16LE ? " LE" : " BE"));
            XMLParseSession session;
            EXPECT_EQ(session.parse(withSurrogates(c.document, form)).back(),
                      "error 0xC00013FD | XMLHandler::error reported from the Xerces parser | " +
                          std::to_string(c.code) + " |  | 1 | " + std::to_string(c.column) + " | " + c.text +
                          " |  | " + c.element);
        }
    }
    for (const char* document : {"<r>a@</r>", "<r a='x@~'/>"}) {
        SCOPED_TRACE(document);
        XMLParseSession session;
        EXPECT_EQ(session.parse(withSurrogates(document, Form::Utf8)).back(),
                  "error 0xC00013FD | XMLHandler::error reported from the Xerces parser | 91 |  | 1 | 1 | irregular "
                  "bytes '\xEF\xBF\xBD' and '\xEF\xBF\xBD' of a 3-byte sequence |  | ");
    }

    // U+1F600 in each place, and where the library's parts of a long text
    // (1048576 units each) split it.
    const std::string pairs = "<!DOCTYPE r SYSTEM 's*' [<!ENTITY e 'e*'><!ATTLIST r d CDATA 'd*'><?s s*?>]>"
                              "<r a='a*' xmlns:p='u*'><!--c*--><?p p*?><t>t*&e;*</t><t><![CDATA[*]]></t></r>";
    const std::string split = "<r>" + std::string(1048575, 'a') + "*b</r>";
    for (const Form form : {Form::Utf16LE, Form::Utf16BE, Form::Utf8}) {
        XMLParseSession session;
        EXPECT_EQ(session.parse(withSurrogates(pairs, form)).back(), "endMessage(-)");
        const Events events = session.parse(withSurrogates(split, form));
        ASSERT_EQ(events.size(), 6u);
        EXPECT_EQ(events[3], "data(string:\"" + std::string(1048575, 'a') + "\xF0\x9F\x98\x80" "b\", -, -1, -1)");
    }
}
