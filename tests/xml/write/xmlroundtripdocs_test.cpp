// Parse, then write, of the documents the parse tests read, with their
// message sets: each written document is well-formed for the XML library,
// holds the original's content but for the writer's rules (listed per
// document as line changes of the content the XML library reads), and its
// tree, read again, writes to the same bytes. The writer's rules the
// documents show:
// - the declaration is the writer's (version 1.0 unless the input's is
//   another version number, no encoding for UTF-8); a UTF-16 input without
//   a "ccsid" is written in UTF-8;
// - the DOCTYPE is named by the root without its prefix; with a message
//   set its identifiers are the message set's (none here);
// - not carried by the parse, so not written: white space between
//   elements, markup after the DOCTYPE and after the root, a comment and
//   the text after it inside a simple element, xsi:schemaLocation,
//   xsi:nil="false", text beside a value attribute;
// - prefixes are ns1, ns2, ... without a preferred one, inside type
//   attribute values too; entities are expanded and attribute defaults
//   written; empty elements get an end tag;
// - values are written in their type's form ("00000" as 0);
// - the message set's root tag is not written around a defined message.
#include "xmlordersdictionary.h"
#include "xmlparsedictionaries.h"
#include "xmldictbuilder.h"
#include "xmlroundtripfixture.h"
#include "xmltesthelpers.h"

#include <fstream>
#include <iterator>
#include <map>

namespace {

enum class Set { None, Namespaced, Unnamespaced, Rooted, Types, Members, Typed, Orders };

// The message set of each kind, built once.
const DictBuilder* builderOf(Set set)
{
    static NamespacedDictionary namespaced;
    static NamespacedDictionary unnamespaced(false);
    static RootedDictionary rooted;
    static ListsAndUnionsSet types;
    static MembersSet members;
    static TypedSet typed;
    static XMLOrdersDictionary orders;
    switch (set) {
    case Set::None: return nullptr;
    case Set::Namespaced: return &namespaced.builder;
    case Set::Unnamespaced: return &unnamespaced.builder;
    case Set::Rooted: return &rooted.builder;
    case Set::Types: return &types.b;
    case Set::Members: return &members.s.b;
    case Set::Typed: return &typed.s.b;
    case Set::Orders: return &orders.builder;
    }
    return nullptr;
}

std::string readSample(const char* name)
{
    std::ifstream in(std::string(XML_SAMPLE_DIR) + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// latin1 as UTF-16 in one byte order behind a byte-order mark.
std::string utf16(const std::string& latin1, bool bigEndian)
{
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (unsigned char c : latin1) bytes += bigEndian ? std::string{'\0', static_cast<char>(c)}
                                                      : std::string{static_cast<char>(c), '\0'};
    return bytes;
}

// text with U+1F600 at each '*': in UTF-8, or in UTF-16LE (a surrogate
// pair each) behind a byte-order mark.
std::string withU1F600(const std::string& text, bool utf16)
{
    std::string bytes;
    std::u16string units;
    for (const char c : text) {
        bytes += c == '*' ? std::string("\xF0\x9F\x98\x80") : std::string(1, c);
        units += c == '*' ? std::u16string(u"\U0001F600") : std::u16string(1, static_cast<char16_t>(c));
    }
    return utf16 ? utf16Bytes(units, false) : bytes;
}

struct Doc {
    const char* name;
    Set set;
    std::string document;
    // Content lines of the original the writer changes by its rules: the
    // line it becomes, or "" when it is not written (a start tag left out
    // takes its end tag with it: the element's content stays).
    std::map<std::string, std::string> changes;
    int64_t ccsid = 0;  // 0: no property
    // The written document, the comment's date as DATE; empty: not checked.
    std::string exactly = "";
};

std::vector<Doc> documents()
{
    const std::string ns = "<t:msg xmlns:t='urn:t'";
    const std::string decl = "<?xml version=\"1.0\"?>";
    const std::string comment = "<!--ZDL Generated XML Output on :DATE-->";
    const std::string xsiUri = kXsi;
    const std::string xsi = "xmlns:xsi='" + xsiUri + "'";
    const std::string cafe = "<r><a>caf\xE9</a></r>";
    const std::string beyond = "<!DOCTYPE r SYSTEM 's*' [<!ENTITY e 'e*'><!ATTLIST r d CDATA 'd*'><!--s*--><?s s*?>]>"
                               "<r a='a*'><!--c*--><?p p*?><t>t*&e;</t><t><![CDATA[*]]></t></r>";
    const std::string subset =
        "<!ENTITY q \"say &#34;hi&#34; it's\"><!ENTITY pct 'one &#37; two'><!ENTITY am 'A &#38;#38; B &amp; C'>"
        "<!ENTITY % pe 'ignored'><!NOTATION n SYSTEM 'viewer'><!--note--><?tool run fast?>\n"
        "<!NOTATION m PUBLIC \"it's\nhere\" 'sys'><!ELEMENT r (#PCDATA)>"
        "<!ATTLIST r a CDATA 'x&lt;y&amp;z \"q\"' b (one|two) 'two' c NOTATION (n) #IMPLIED d CDATA #REQUIRED>"
        "<!ELEMENT x ANY><!ELEMENT y EMPTY><!ELEMENT z (#PCDATA|x|y)*><!ELEMENT w (x,(y|z)+,r?)>"
        "<!ATTLIST w i ID #IMPLIED j IDREFS #IMPLIED k NMTOKEN #FIXED 'k1' l ENTITY #IMPLIED>"
        "<!ENTITY pic SYSTEM 'pic.gif' NDATA n><!ENTITY % decl '<!ENTITY inner \"in\">'>%decl;";
    return {
        {"elements by member", Set::Namespaced,
         ns + " code='42'><t:a>hello</t:a><t:n>-17</t:n><t:c><t:d>x</t:d></t:c></t:msg>", {}},
        {"attributes of each kind", Set::Namespaced,
         ns + " " + xsi + " xsi:schemaLocation='urn:t t.xsd' code='7' colour='red'><t:v val='12'>ignored</t:v>"
              "<t:v/><t:e xsi:nil='true'/><t:e xsi:nil='false'>text</t:e><t:a xsi:type='t:Other'>z</t:a></t:msg>",
         {{"attr {" + xsiUri + "}schemaLocation=urn:t t.xsd", ""},
          {"text ignored", ""},
          {"attr {" + xsiUri + "}nil=false", ""},
          {"attr {" + xsiUri + "}type=t:Other", "attr {" + xsiUri + "}type=ns1:Other"}},
         0,
         decl + "<!DOCTYPE msg>" + comment +
             "<ns1:msg xmlns:ns1=\"urn:t\" code=\"7\" colour=\"red\"><ns1:v val=\"12\"></ns1:v><ns1:v></ns1:v>"
             "<ns1:e xmlns:ns2=\"" + xsiUri + "\" ns2:nil=\"true\"></ns1:e><ns1:e>text</ns1:e>"
             "<ns1:a xmlns:ns2=\"" + xsiUri + "\" ns2:type=\"ns1:Other\">z</ns1:a></ns1:msg>"},
        {"qualified names without namespaces", Set::Unnamespaced,
         "<msg xmlns:p='urn:p' p:x='1'><a>s</a><p:q>r</p:q></msg>", {}},
        {"comments and instructions", Set::Namespaced,
         "<?xml version='1.0' standalone='yes'?>\n<!--a--><?p d?><!--ZDL Generated XML Output on : today-->\n"
         "<!DOCTYPE t:msg SYSTEM 's.dtd' [ <!ELEMENT t:a (#PCDATA)> ]>\n<!--dropped-->\n" +
             ns + "><!--before a--><t:a>x<!--lost-->y</t:a><?pi?><t:n>1</t:n>"
                  "<t:c><?q r s?><t:d>w</t:d><!--end of c--></t:c><!--before end--></t:msg>\n<!--after-->",
         {{"doctype t:msg system=s.dtd", "doctype msg"},
          {"comment dropped", ""},
          {"comment lost", ""},
          {"text y", ""},
          {"comment after", ""}},
         0,
         decl + "<!--a--><?p d?><!DOCTYPE msg [ <!ELEMENT t:a (#PCDATA)> ]>" + comment +
             "<ns1:msg xmlns:ns1=\"urn:t\"><!--before a--><ns1:a>x</ns1:a><?pi?><ns1:n>1</ns1:n><ns1:c><?q r s?>"
             "<ns1:d>w</ns1:d><!--end of c--></ns1:c><!--before end--></ns1:msg>"},
        {"version 1.1, public identifier", Set::Namespaced,
         "<?xml version='1.1'?><!--p--><!DOCTYPE t:msg PUBLIC 'pub' 'sys'>" + ns + "/>",
         {{"doctype t:msg public=pub system=sys", ""}}},
        {"empty message", Set::Namespaced, ns + "/>", {}},
        {"undefined namespace", Set::Namespaced, "<u:x xmlns:u='urn:first'><u:y>1</u:y></u:x>", {}},
        {"comments in a row", Set::Namespaced,
         "<!--ZDL Generated XML Output on : today-->" + ns + "><!--a--><!--b--><t:a>x<!--c-->y</t:a></t:msg>",
         {{"comment c", ""}, {"text y", ""}}},
        // Texts with a comment or an instruction between them come back so,
        // not refused as texts that would read back as one.
        {"texts parted by comments and instructions", Set::None, "<r>a<x/>b<!--c-->d<?p q?>e</r>", {}},
        {"self-defined element among members", Set::Namespaced,
         ns + " code='1'><!--c--><t:a>x</t:a><u>y</u></t:msg>", {}},
        {"typed only by its type attribute", Set::Namespaced,
         ns + " " + xsi + "><t:zz xsi:type='int'>5</t:zz></t:msg>", {}},
        {"root tag, nulls, texts", Set::Rooted,
         "<Envelope><Order>\n  <s>a&amp;b</s>\n  <e><NULL/></e><n>0000</n><n>00000</n>"
         "<free>one<x/>two</free></Order></Envelope>",
         {{"start Envelope", ""}, {"text 00000", "text 0"}},
         0,
         decl + "<!DOCTYPE Order>" + comment +
             "<Order><s>a&amp;b</s><e><NULL/></e><n>0000</n><n>0</n><free>one<x></x>two</free></Order>"},
        {"message without its root tag", Set::Rooted, "<Order><s>a&amp;b</s><f>c&amp;d</f></Order>", {}},
        {"UTF-8", Set::None, "<r><a>caf\xC3\xA9</a></r>", {}},
        {"UTF-8 with a mark", Set::None, "\xEF\xBB\xBF<r><a>caf\xC3\xA9</a></r>", {}},
        {"UTF-16LE with a mark", Set::None, utf16(cafe, false), {}},
        {"UTF-16BE with a mark", Set::None, utf16(cafe, true), {}},
        {"UTF-16LE by ccsid", Set::None, utf16(cafe, false), {}, 1200},
        // A character beyond U+FFFF in each place it can stand.
        {"a surrogate pair in UTF-8", Set::None, withU1F600(beyond, false), {}, 0,
         withU1F600(decl + "<!DOCTYPE r SYSTEM \"s*\" [<!ENTITY e \"e*\"><!ATTLIST r d CDATA \"d*\"><!--s*--><?s s*?>]>" +
                        comment + "<r a=\"a*\" d=\"d*\"><!--c*--><?p p*?><t>t*e*</t><t>*</t></r>",
                    false)},
        {"a surrogate pair in UTF-16", Set::None, withU1F600(beyond, true), {}, 1200},
        {"entities within the limit", Set::None,
         "<!DOCTYPE r [<!ENTITY a 'ab'><!ENTITY b '&a;&a;&a;'>]><r>&b;&b;</r>", {}, 0,
         decl + "<!DOCTYPE r [<!ENTITY a \"ab\"><!ENTITY b \"&a;&a;&a;\">]>" + comment + "<r>abababababab</r>"},
        {"external subset and entities, not read", Set::None,
         "<!DOCTYPE r SYSTEM 'file:///nowhere/external.dtd' [\n<!ENTITY e SYSTEM 'file:///nowhere/entity.txt'>\n"
         "<!ENTITY % pe SYSTEM 'parameter.ent'>\n%pe;\n]>\n<r>[&e;]</r>",
         {}},
        // A carriage return in an entity's value was written into the
        // rebuilt subset as it stood, and read again as a line feed.
        {"carriage return in an entity value", Set::None,
         "<!DOCTYPE r [<!ENTITY e 'a&#13;b&#13;&#10;c'>]><r>&e;</r>", {}, 0,
         decl + "<!DOCTYPE r [<!ENTITY e \"a&#13;b&#13;\nc\">]>" + comment + "<r>a&#13;b&#13;\nc</r>"},
        // A default whose name begins with a colon came back without it
        // ("b"), and the next read added the default again: "b" twice.
        {"a defaulted attribute whose name begins with a colon", Set::None,
         "<!DOCTYPE r [<!ATTLIST r :b CDATA 'v'>]><r/>", {}, 0,
         decl + "<!DOCTYPE r [<!ATTLIST r :b CDATA \"v\">]>" + comment + "<r :b=\"v\"></r>"},
        {"rebuilt internal subset", Set::None, "<!DOCTYPE r [" + subset + "]><r d='1'>&q;|&pct;|&am;</r>", {}},
        // Read from UTF-16, a version that is not "1." and digits, which
        // the parser let through, was written as it stood and the written
        // document could not be read.
        {"version not a version number", Set::Namespaced,
         utf16("<?xml version=\"1.\xF1\xF1\xD2\" encoding=\"UTF-16\"?><a><b>x</b></a>", false), {}},
        // A union that took its list member was written run together
        // ("12" for "1 2", "1x" for "1 x").
        {"lists and unions", Set::Types,
         "<M><intList>1 2 3</intList><globalList>4 5</globalList><intOrString>12</intOrString>"
         "<intOrString>ab</intOrString><nestedFirst>true</nestedFirst><nestedFirst>7</nestedFirst>"
         "<nestedFirst>x</nestedFirst><withList>1 2</withList><withList>1 b</withList><unions>1 x</unions>"
         "<viaList>1 x</viaList><viaList>false</viaList><derived>12</derived><derived>x</derived>"
         "<selfish>5</selfish></M>",
         {},
         0,
         decl + "<!DOCTYPE M>" + comment +
             "<M><intList>1 2 3</intList><globalList>4 5</globalList><intOrString>12</intOrString>"
             "<intOrString>ab</intOrString><nestedFirst>true</nestedFirst><nestedFirst>7</nestedFirst>"
             "<nestedFirst>x</nestedFirst><withList>1 2</withList><withList>1 b</withList><unions>1 x</unions>"
             "<viaList>1 x</viaList><viaList>false</viaList><derived>12</derived><derived>x</derived>"
             "<selfish>5</selfish></M>"},
        {"members by name, ID attribute and value attribute", Set::Members,
         "<M><a>5</a><item kind=\"c\">x</item><item other=\"1\" kind=\"b\">y</item><item other=\"2\">i</item>"
         "<d>z</d><v val=\"7\"/><G>q</G><u>w</u></M>",
         {}},
        {"type attributes", Set::Typed,
         "<M " + xsi + " xmlns:t='urn:t'><x xsi:type='t:Special'><p>5</p></x><y xsi:type='t:Nope'>w</y>"
         "<z xsi:type='Plain'>q</z><v xsi:nil='true'/><v xsi:nil='false'>3</v></M>",
         {{"attr {" + xsiUri + "}type=t:Special", "attr {" + xsiUri + "}type=ns2:Special"},
          {"attr {" + xsiUri + "}type=t:Nope", "attr {" + xsiUri + "}type=ns2:Nope"},
          {"attr {" + xsiUri + "}nil=false", ""}}},
        // Date-times of a dateTime member read in other forms failed the
        // write (0xC0001705): each is written in the form it was read in.
        {"date-times in other forms", Set::Orders,
         "<ord:order xmlns:ord='urn:example:orders' id='1'><ord:date>2024</ord:date><ord:date>2024-03</ord:date>"
         "<ord:date>2024-03-01</ord:date><ord:date>10:30:00</ord:date><ord:date>--03-01</ord:date></ord:order>",
         {},
         0,
         decl + "<!DOCTYPE order>" + comment +
             "<ord:order xmlns:ord=\"urn:example:orders\" id=\"1\"><ord:date>2024</ord:date>"
             "<ord:date>2024-03</ord:date><ord:date>2024-03-01</ord:date><ord:date>10:30:00</ord:date>"
             "<ord:date>--03-01</ord:date></ord:order>"},
        // An element named as an attribute member of its parent's type was
        // read as that member and written back as the attribute: twice,
        // and refused (0xC0001525), beside the attribute itself.
        {"an element named as an attribute member", Set::Orders,
         "<ord:order xmlns:ord='urn:example:orders' id='1'><ord:item sku='x'><ord:price>1</ord:price><sku>y</sku>"
         "<ord:qty>2</ord:qty></ord:item><id>3</id></ord:order>",
         {}},
        {"sample order", Set::Orders, readSample("order.xml"), {{"doctype ord:order", "doctype order"}}},
    };
}

// Namespace processing when the document is read with a message set that
// has names in namespaces or none; qualified names otherwise.
bool namespacesOf(Set set) { return set != Set::None && set != Set::Unnamespaced && set != Set::Rooted; }

}  // namespace

TEST(XMLRoundTripDocuments, EveryParsedDocumentWritesBack)
{
    for (const Doc& d : documents()) {
        SCOPED_TRACE(d.name);
        RoundTrip roundTrip(builderOf(d.set));
        if (d.ccsid) roundTrip.info.setProperty(W(L"ccsid"), d.ccsid);
        std::string written;
        try {
            written = roundTrip(d.document);
        } catch (const VornException& e) {
            ADD_FAILURE() << describe(e);
            continue;
        }
        const bool namespaces = namespacesOf(d.set);
        EXPECT_EQ(xmlWellFormedError(written, namespaces), "") << written;
        std::vector<std::string> expected;
        std::vector<bool> keepEnd;  // per open element: is its end tag written
        for (const std::string& line : content(d.document, namespaces)) {
            const auto change = d.changes.find(line);
            const bool start = line.rfind("start ", 0) == 0;
            if (line == "end") {
                ASSERT_FALSE(keepEnd.empty());
                if (keepEnd.back()) expected.push_back(line);
                keepEnd.pop_back();
            } else if (change == d.changes.end()) {
                expected.push_back(line);
            } else if (!change->second.empty()) {
                expected.push_back(change->second);
            }
            if (start) keepEnd.push_back(change == d.changes.end() || !change->second.empty());
        }
        EXPECT_EQ(content(written, namespaces), expected) << written;
        EXPECT_EQ(withoutDate(roundTrip(written)), withoutDate(written));
        if (!d.exactly.empty()) {
            EXPECT_EQ(withoutDate(written), d.exactly);
        }
    }
}

// With namespaces a reader refuses an attribute name that begins with a
// colon in a start tag; the XML library let a default of the DTD by that
// name through with the colon dropped (":b" as "b"), which the next read
// found beside the default again. The parse refuses it as the start tag's.
TEST(XMLRoundTripDocuments, ColonLedAttributeDefaultsAreRefusedWithNamespaces)
{
    RoundTrip roundTrip(builderOf(Set::Namespaced));
    EXPECT_EQ(failure([&] { roundTrip("<!DOCTYPE r [<!ATTLIST r :b CDATA 'v'>]><r b='w'/>"); }),
              "C00013FD | XMLHandler::error reported from the Xerces parser | 258 |  | 1 | 51 | "
              "colon is illegal in names when namespaces are enabled |  | ");
}

// XML 1.1 takes its control characters only as references and reads next
// line and line separator as line ends (a line feed in text, a blank in an
// attribute value), where XML 1.0 has no C0 controls but tab, line feed and
// carriage return, and takes the others as they are; both normalise white
// space in attribute values. Each such character, given as a reference in
// text, in an attribute value and in an entity value (referenced too, where
// the version lets an entity's text hold it), reads back as it was from the
// written document, which writes to itself again: a 1.1 document writes it
// as a reference, a 1.0 document as before (written raw, 1.1 read next
// line and line separator as line ends, and a control in an entity value
// made a document that does not read).
TEST(XMLRoundTripDocuments, CharactersReadBackAsTheyWereInEachVersion)
{
    struct Case {
        unsigned code;
        const char* text10;     // as the written text holds it; null: 1.0 has no such character
        const char* text11;
        bool referenced11;      // 1.1 lets an entity's text hold it
    };
    const Case cases[] = {
        {0x01, nullptr, "&#1;", false},          {0x1F, nullptr, "&#31;", false},
        {0x09, "\t", "\t", true},                 {0x0A, "\n", "\n", true},
        {0x0D, "&#13;", "&#13;", true},           {0x7F, "\x7F", "&#127;", false},
        {0x85, "\u0085", "&#133;", true},         {0x86, "\u0086", "&#134;", false},
        {0x9F, "\u009F", "&#159;", false},        {0x2028, "\u2028", "&#8232;", true},
    };
    for (const char* version : {"1.0", "1.1"}) {
        const bool xml11 = version[2] == '1';
        for (const Case& c : cases) {
            const char* form = xml11 ? c.text11 : c.text10;
            if (!form) continue;
            char code[8];
            std::snprintf(code, sizeof code, "U+%04X", c.code);
            SCOPED_TRACE(std::string(version) + " " + code);
            const std::string ref = "&#" + std::to_string(c.code) + ";";
            const std::string document = "<?xml version='" + std::string(version) + "'?><!DOCTYPE r [<!ENTITY e 'a" +
                                         ref + "b'>]><r a='a" + ref + "b'><t>a" + ref + "b</t>" +
                                         (!xml11 || c.referenced11 ? "<u a='&e;'>&e;</u>" : "") + "</r>";
            RoundTrip roundTrip(nullptr);
            try {
                const std::string written = roundTrip(document);
                EXPECT_EQ(content(written, false), content(document, false)) << written;
                EXPECT_NE(written.find(std::string("<t>a") + form + "b</t>"), std::string::npos) << written;
                EXPECT_EQ(withoutDate(roundTrip(written)), withoutDate(written));
            } catch (const VornException& e) {
                ADD_FAILURE() << describe(e);
            }
        }
    }

    // The message set's version decides: a control character of a 1.1
    // document that a 1.0 one cannot carry is refused, in the subset too;
    // a 1.0 document's next line goes as a reference into a 1.1 one.
    struct Versioned {
        const wchar_t* version;
        std::string document;
        std::string result;  // the written element, or the failure
    };
    const std::string refused =
        "C0001524 | XML Worker cannot write this text as XML 1.0 | Character not allowed in XML 1.0 | U+0001";
    const Versioned versioned[] = {
        {L"1.0", "<?xml version='1.1'?><r>a&#1;</r>", refused},
        {L"1.0", "<?xml version='1.1'?><!DOCTYPE r [<!ENTITY e 'a&#1;'>]><r>a</r>", refused},
        {L"1.1", "<?xml version='1.0'?><!DOCTYPE r [<!ENTITY e 'a&#133;'>]><r a='&#133;'>a&#133;&e;</r>",
         "<r a=\"&#133;\">a&#133;a&#133;</r>"},
    };
    for (const Versioned& v : versioned) {
        SCOPED_TRACE(v.document);
        DictBuilder b = xmlDictBuilder();
        b.messageSetProperty(L"XML Version Key", v.version);
        RoundTrip roundTrip(&b);
        std::string written;
        const std::string failed = failure([&] { written = roundTrip(v.document); });
        if (v.result[0] != '<') {
            EXPECT_EQ(failed, v.result);
            continue;
        }
        EXPECT_NE(written.find(v.result), std::string::npos) << written;
        EXPECT_EQ(content(written, false), content(v.document, false)) << written;
    }
}

// Every internal subset the parse accepts is written so that it declares the
// same again: read back, the written document gives the original's
// declarations, and its subset rebuilds to the same text. The table holds
// what a rebuilt declaration can lose: empty literals (an empty system
// literal was written as no identifier at all, "<!ENTITY e>"), literals in
// either quote holding the other quote, parameter entities, notations and
// unparsed entities, empty and quoted attribute defaults, and names that
// hold a colon: one that begins with it was written without it in a
// content model ("(:)" as "()", which does not read, "(:a)" as "(a)",
// another declaration).
TEST(XMLRoundTripDocuments, InternalSubsetsReadBackToTheSameDeclarations)
{
    struct Case {
        const char* name;
        std::string subset;
        std::string rebuilt = "";  // the subset as written, when checked
    };
    const std::vector<Case> cases = {
        {"empty system literal", "<!ENTITY e SYSTEM \"\">", "<!ENTITY e SYSTEM \"\">"},
        {"empty system literal in apostrophes", "<!ENTITY e SYSTEM ''>"},
        {"empty public and system literals", "<!ENTITY e PUBLIC \"\" \"\">"},
        {"public identifier, empty system literal", "<!ENTITY e PUBLIC 'p' ''>", "<!ENTITY e PUBLIC \"p\" \"\">"},
        {"empty public literal, system literal", "<!ENTITY e PUBLIC '' 's'>"},
        {"system literals holding the other quote", "<!ENTITY a SYSTEM 'x\"y'><!ENTITY b SYSTEM \"x'y\">"},
        {"public literal holding an apostrophe", "<!ENTITY e PUBLIC \"it's\" 's'>"},
        {"empty entity values", "<!ENTITY a ''><!ENTITY b \"\"><!ENTITY % c ''>"},
        {"entity values holding quotes", "<!ENTITY a 'x\"y'><!ENTITY b \"x'y\"><!ENTITY c \"x&#34;y'z\">"},
        {"entity values holding references and markup",
         "<!ENTITY a '&#37;&#38;&#60;&#38;#38;'><!ENTITY b '&a; ]]> <x/>'><!ENTITY c 'tab&#9;line&#10;cr&#13;'>"},
        {"parameter entities",
         "<!ENTITY % s SYSTEM ''><!ENTITY % p PUBLIC 'p' \"\"><!ENTITY % v 'x\"y'>"
         "<!ENTITY % d '<!ENTITY from-pe \"z\">'>%d;"},
        {"notations",
         "<!NOTATION a SYSTEM ''><!NOTATION b PUBLIC ''><!NOTATION c PUBLIC '' ''><!NOTATION d PUBLIC 'p'>"
         "<!NOTATION e PUBLIC 'p' 's'><!NOTATION f SYSTEM 'x\"y'>",
         "<!NOTATION a SYSTEM \"\"><!NOTATION b SYSTEM \"\"><!NOTATION c SYSTEM \"\"><!NOTATION d PUBLIC \"p\">"
         "<!NOTATION e PUBLIC \"p\" \"s\"><!NOTATION f SYSTEM 'x\"y'>"},
        {"unparsed entities", "<!NOTATION n SYSTEM 'v'><!ENTITY u SYSTEM '' NDATA n><!ENTITY w PUBLIC 'p' 's' NDATA n>",
         "<!NOTATION n SYSTEM \"v\"><!ENTITY u SYSTEM \"\" NDATA n><!ENTITY w PUBLIC \"p\" \"s\" NDATA n>"},
        {"attribute defaults",
         "<!ATTLIST r a CDATA '' b CDATA #FIXED \"\" c CDATA 'x\"y' d CDATA \"x'y\" e CDATA 'q&#34;a&#39;&#60;&#38;'"
         " f (x|y) 'y' g NMTOKENS #IMPLIED h CDATA 'tab&#9;nl&#10;'>",
         "<!ATTLIST r a CDATA \"\" b CDATA #FIXED \"\" c CDATA 'x\"y' d CDATA \"x'y\" e CDATA \"q&#34;a'&#60;&#38;\""
         " f (x|y) \"y\" g NMTOKENS #IMPLIED h CDATA \"tab&#9;nl&#10;\">"},
        {"attribute types",
         "<!NOTATION n SYSTEM 'v'><!ATTLIST r i ID #IMPLIED j IDREF #IMPLIED k IDREFS #IMPLIED l ENTITY #IMPLIED"
         " m ENTITIES #IMPLIED o NMTOKEN #IMPLIED p NOTATION (n) #IMPLIED xml:space (default|preserve) 'preserve'>"},
        {"element declarations",
         "<!ELEMENT r (#PCDATA)><!ELEMENT a EMPTY><!ELEMENT b ANY><!ELEMENT c (#PCDATA|a|b)*>"
         "<!ELEMENT d (a,(b|c)+,r?)*><!ELEMENT e (a)>"},
        {"comments, instructions and white space", "\n <!-- a \"note\" -->\t<?tool?><?tool run 'fast'?>\r\n"},
        {"a content-model name that is a colon", "<!ELEMENT r (:)>", "<!ELEMENT r (:)>"},
        {"a colon in mixed content", "<!ELEMENT r (#PCDATA|:)*>", "<!ELEMENT r (#PCDATA|:)*>"},
        {"a content-model name after a colon", "<!ELEMENT r (:a)>", "<!ELEMENT r (:a)>"},
        {"names with and without a leading colon",
         "<!ELEMENT a ANY><!ELEMENT :a ANY><!ELEMENT d (a,:a,((:a|a))+,::a?,:a:b*)><!ELEMENT e ( :a |\n a )*>",
         "<!ELEMENT a ANY><!ELEMENT :a ANY><!ELEMENT d (a,:a,((:a|a))+,::a?,:a:b*)><!ELEMENT e (:a|a)*>"},
        {"models rebuilt beside a colon-led name keep the parser's form",
         "<!ELEMENT :x ANY><!ELEMENT f (x,(y|z)+,w?)*><!ELEMENT g (x)+><!ELEMENT h (#PCDATA|x)*>",
         "<!ELEMENT :x ANY><!ELEMENT f (x,((y|z))+,w?)*><!ELEMENT g (x)+><!ELEMENT h (#PCDATA|x)*>"},
        {"leading colons in a parameter entity", "<!ENTITY % p '<!ELEMENT e (:a|a)><!ELEMENT f (:)>'>%p;",
         "<!ENTITY % p \"<!ELEMENT e (:a|a)><!ELEMENT f (:)>\"> <!ELEMENT e (:a|a)><!ELEMENT f (:)> "},
        {"a leading colon after long text and markup that looks like a model",
         "<!ENTITY big '" + std::string(20000, 'x') + "'><!-- (:b)> --><?p (:c)>?><!ELEMENT r (:a|a)>" +
             "<!ELEMENT s (a|:a)>",
         "<!ENTITY big \"" + std::string(20000, 'x') + "\"><!-- (:b)> --><?p (:c)>?><!ELEMENT r (:a|a)>" +
             "<!ELEMENT s (a|:a)>"},
        {"colons elsewhere in names",
         "<!ELEMENT a: (a:|a::b)><!ELEMENT : EMPTY><!ATTLIST : : CDATA #IMPLIED a:: CDATA 'v'>"
         "<!ENTITY : 'x'><!ENTITY % : 'y'><!NOTATION : SYSTEM 'n'>",
         "<!ELEMENT a: (a:|a::b)><!ELEMENT : EMPTY><!ATTLIST : : CDATA #IMPLIED a:: CDATA \"v\">"
         "<!ENTITY : \"x\"><!ENTITY % : \"y\"><!NOTATION : SYSTEM \"n\">"},
    };
    // The declarations the XML library reads, or its complaint; without
    // namespaces, as the plug-in reads without a message set (an entity or
    // a notation named ":" is no name with namespaces).
    const auto declarations = [](const std::string& bytes) {
        InfosetOptions options;
        options.namespaces = false;
        std::vector<std::string> lines;
        for (const std::string& line : xmlInfoset(bytes, options))
            if (line.rfind("decl ", 0) == 0 || line.rfind("error", 0) == 0) lines.push_back(line);
        return lines;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string document = "<!DOCTYPE r [" + c.subset + "]><r/>";
        RoundTrip roundTrip(nullptr);
        try {
            const std::string written = roundTrip(document);
            EXPECT_EQ(declarations(written), declarations(document)) << written;
            EXPECT_EQ(withoutDate(roundTrip(written)), withoutDate(written));
            if (!c.rebuilt.empty()) {
                EXPECT_EQ(written.substr(0, written.find("]>") + 2),
                          "<?xml version=\"1.0\"?><!DOCTYPE r [" + c.rebuilt + "]>");
            }
        } catch (const VornException& e) {
            ADD_FAILURE() << describe(e);
        }
    }
}

// A content-model name that begins with a colon comes back from each
// encoding the parse reads: after a byte-order mark, in UTF-16 by the mark
// or by ccsid, in the encoding the XML declaration names (also behind a
// UTF-8 mark), in version 1.1 with next-line characters as white space.
TEST(XMLRoundTripDocuments, ColonLedContentModelNamesComeBackFromEachEncoding)
{
    struct Case {
        const char* name;
        std::string document;
        int64_t ccsid;  // 0: no property
    };
    const std::string latin1 = "<!DOCTYPE r [<!ELEMENT \xE9 ANY><!ELEMENT r ((:\xE9|\xE9),:a)>]><r/>";
    const std::string utf8 = "<!DOCTYPE r [<!ELEMENT \xC3\xA9 ANY><!ELEMENT r ((:\xC3\xA9|\xC3\xA9),:a)>]><r/>";
    const std::string declaredLatin1 = "<?xml version='1.0' encoding='ISO-8859-1'?>" + latin1;
    const std::vector<Case> cases = {
        {"UTF-8", utf8, 0},
        {"UTF-8 with a mark", "\xEF\xBB\xBF" + utf8, 0},
        {"UTF-16LE with a mark", utf16(latin1, false), 0},
        {"UTF-16BE with a mark", utf16(latin1, true), 0},
        {"UTF-16LE by ccsid", utf16(latin1, false), 1200},
        {"declared ISO-8859-1", declaredLatin1, 0},
        {"declared ISO-8859-1 behind a UTF-8 mark", "\xEF\xBB\xBF" + declaredLatin1, 0},
        {"version 1.1 with a next-line character",
         "<?xml version='1.1'?><!DOCTYPE r [<!ELEMENT \xC3\xA9 ANY>"
         "<!ELEMENT r ((:\xC3\xA9\xC2\x85|\xC3\xA9),:a)>]><r/>",
         0},
    };
    const std::string subset = "<!DOCTYPE r [<!ELEMENT \xE9 ANY><!ELEMENT r ((:\xE9|\xE9),:a)>]>";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoundTrip roundTrip(nullptr);
        if (c.ccsid) roundTrip.info.setProperty(W(L"ccsid"), c.ccsid);
        try {
            const std::string written = roundTrip(c.document);
            // Written in UTF-16LE with the ccsid, else in UTF-8.
            const std::string expected = c.ccsid ? utf16(subset, false).substr(2)
                                                 : "<!DOCTYPE r [<!ELEMENT \xC3\xA9 ANY>"
                                                   "<!ELEMENT r ((:\xC3\xA9|\xC3\xA9),:a)>]>";
            EXPECT_NE(written.find(expected), std::string::npos) << written;
            EXPECT_EQ(withoutDate(roundTrip(written)), withoutDate(written));
        } catch (const VornException& e) {
            ADD_FAILURE() << describe(e);
        }
    }
}
