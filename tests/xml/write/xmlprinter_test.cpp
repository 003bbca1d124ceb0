// The XML printer: buffered appends, escaping for content and attribute
// values, CDATA sections and DOCTYPE declarations that stay well-formed,
// byte-order marks and indentation.
#include "xmlprinter.h"

#include "bytebuffers.h"
#include "textbufferwriter.h"
#include "xmlinfoset.h"
#include "xmltesthelpers.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// UTF-8 output into a byte buffer, through a printer's output and its
// text buffer writer.
struct Output {
    // Each member is handed the address of the one above it, so this order of declaration matters.
    // Members are built from the top down and destroyed from the bottom up, which means `out`
    // outlives the writers that point to it.
    ByteOutputBuffer out;
    TextBufferWriter converter;
    XMLTextOutput writer;
    // CCSID 1208 is UTF-8, so a test over ASCII text can compare byte counts of `out` with counts
    // of UTF-16 units. `order` picks the byte order for encodings that have one: the byte-order
    // mark test expects FF FE for 1 and FE FF for 2 under CCSID 1200.
    explicit Output(int32_t ccsid = 1208, int32_t order = 1) : converter(&out, ccsid, order), writer(&converter) {}
    std::string text()
    {
        // Text below the threshold is still pending in `writer`, and without the flush it would be
        // absent from the bytes. The flush changes state, so checks of `getLength()` or
        // `getPendingLength()` belong before the call of `text()`.
        writer.flush();
        return out.text();
    }
};

// The pointer is into the string's own buffer and is good only while that string lives. A
// temporary made from a literal lasts to the end of the full expression, which covers a call such
// as `appendStr(..., units(u"xyz"), 0)`. A pointer kept in a variable needs a named string behind
// it. A null pointer must not come here, since a string cannot be built from one.
const unsigned short* units(const std::u16string& s) { return reinterpret_cast<const unsigned short*>(s.c_str()); }

std::string hex(const std::string& bytes)
{
    std::string h;
    // Two hex digits, the blank and the terminator fill the four bytes exactly. The loop variable
    // is unsigned so that byte FF prints as "FF" and is not sign-extended to a negative number
    // with eight digits.
    char b[4];
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, "%02X ", c);
        h += b;
    }
    // Drops the blank after the last byte, so FF FE becomes "FF FE". Empty input is left alone
    // because `pop_back` on an empty string is undefined, and it gives "", which is how the mark
    // table below states that there is no mark.
    if (!h.empty()) h.pop_back();
    return h;
}

}  // namespace

// Walks the pending length past the threshold T in steps and checks at each one what has reached
// the byte buffer and what still waits. Lengths are taken before the final `text()`, which
// flushes.
TEST(XMLPrinterTest, ShortTextsGatherUntilTheThresholdLongOnesGoStraightOut)
{
    Output o;
    const int32_t threshold = o.writer.getThreshold();
    std::u16string exact(static_cast<size_t>(threshold), u'a');
    // A length of 0 appends nothing even though the text has three units, and a null text with
    // length -1 appends nothing either. With a real text, -1 means up to its terminating null.
    XMLPrinter::appendStr(&o.writer, units(u"xyz"), 0);
    XMLPrinter::appendStr(&o.writer, nullptr, -1);
    EXPECT_EQ(o.writer.getPendingLength(), 0);
    XMLPrinter::appendStr(&o.writer, units(u"<x"), -1);
    EXPECT_EQ(o.out.getLength(), 0) << "short text waits";
    // Two units are pending and T more would make T + 2, over the limit. The two go out and the T
    // new units become the pending text, since a text of exactly T units may still wait.
    XMLPrinter::appendStr(&o.writer, units(exact), threshold);
    EXPECT_EQ(o.out.getLength(), 2) << "the pending text went out first";
    EXPECT_EQ(o.writer.getPendingLength(), threshold) << "exactly the threshold waits";
    std::u16string longer(static_cast<size_t>(threshold) + 1, u'b');
    XMLPrinter::appendStr(&o.writer, units(longer), threshold + 1);
    // The sum is 2 for "<x", T for the run of a's and T + 1 for the run of b's, so 2T + 3 bytes.
    EXPECT_EQ(o.out.getLength(), 2 * threshold + 3) << "one unit more goes straight out, after the pending text";
    EXPECT_EQ(o.writer.getPendingLength(), 0);
    EXPECT_EQ(o.text(), "<x" + std::string(threshold, 'a') + std::string(threshold + 1, 'b'));
}

TEST(XMLPrinterTest, ARunGoesOutAsOnePieceBehindThePendingText)
{
    // A finished run joins the pending text as one piece: when it does not
    // fit, the pending text goes out first and the run leads the next one.
    // Text appended while a run is open comes before the run.
    Output o;
    const int32_t threshold = o.writer.getThreshold();
    // T - 2 units leave room for exactly two more. The "!" takes one of them, and the five units
    // of "<run>" can then no longer fit.
    const std::string most(static_cast<size_t>(threshold) - 2, 'a');
    const std::u16string most16(most.begin(), most.end());
    XMLPrinter::appendStr(&o.writer, units(most16), -1);
    XMLTextRun run(&o.writer);
    run.add(units(u"<run"), 4);
    XMLPrinter::appendStr(&o.writer, units(u"!"), 1);
    // The four units in the open run are not part of the pending length: T - 2 plus the "!" is T -
    // 1.
    EXPECT_EQ(o.writer.getPendingLength(), threshold - 1) << "the run waits behind";
    // With its last unit the run is 5 long, and T - 1 + 5 is over T. The pending text is sent out
    // whole and the run is not split across the two pieces.
    run.add(u'>').finish();
    EXPECT_EQ(o.out.getLength(), threshold - 1) << "the pending text went out before the run";
    EXPECT_EQ(o.writer.getPendingLength(), 5);
    // A piece longer than a run's room goes straight out after the run's
    // earlier pieces and the pending text.
    const std::u16string longer(300, u'b');
    // The run is used again after `finish()` and starts empty. Its "<c>" makes 8 units with the 5
    // still pending, and they must precede the 300 b's, hence T - 1 + 8 + 300 bytes out.
    run.add(units(u"<c>"), 3).add(units(longer), 300);
    EXPECT_EQ(o.out.getLength(), threshold - 1 + 8 + 300);
    run.add(units(u"</c>"), 4).finish();
    EXPECT_EQ(o.text(), most + "!<run><c>" + std::string(300, 'b') + "</c>");
}

TEST(XMLPrinterTest, EscapingForContentAndForAttributeValues)
{
    struct Case {
        const char16_t* in;
        const char* content;
        const char* attribute;
    };
    // Content and attribute values differ only in tab and line feed. A parser turns these into
    // blanks in an attribute value, so they are written there as references, while content keeps
    // them. A carriage return needs a reference in both, as a parser would read a bare one as a
    // line feed. The ">" is escaped everywhere, so "]]>" cannot arise in content.
    const Case cases[] = {
        {u"a<b>c&d'e\"f", "a&lt;b&gt;c&amp;d&apos;e&quot;f", "a&lt;b&gt;c&amp;d&apos;e&quot;f"},
        {u"", "", ""},
        {u"plain \u00e9\u4e2d", "plain \u00e9\u4e2d", "plain \u00e9\u4e2d"},
        {u"t\tl\nc\r.", "t\tl\nc&#13;.", "t&#9;l&#10;c&#13;."},
        {u"]]>", "]]&gt;", "]]&gt;"},
    };
    for (const Case& c : cases) {
        Output content, attribute;
        XMLPrinter::appendReplaceStr(&content.writer, units(c.in), -1);
        XMLPrinter::appendReplaceAttrStr(&attribute.writer, units(c.in), -1);
        EXPECT_EQ(content.text(), c.content);
        EXPECT_EQ(attribute.text(), c.attribute);
        // What a parser reads back is the text itself.
        std::string text = vornToUtf8(units(c.in), VornWstring::stringLength(units(c.in)));
        std::vector<std::string> read = xmlInfoset("<e a=\"" + attribute.text() + "\">" + content.text() + "</e>");
        std::vector<std::string> expected = {"start {}e", "attr {}a=" + text};
        // Empty content produces no text event, though the empty attribute is still reported, so
        // the expected list gets its text line only for a text that is not empty.
        if (!text.empty()) expected.push_back("text " + text);
        expected.push_back("end");
        EXPECT_EQ(read, expected);
    }
    VornWstring out;
    XMLPrinter::replaceSpecialChars(W(L"1<2>3&4'5\"6"), out);
    EXPECT_EQ(U8(out), "1&lt;2&gt;3&amp;4&apos;5&quot;6");
    // `out` still holds the result of the call before. An empty input has to replace it with an
    // empty text, not leave the old one or append to it.
    XMLPrinter::replaceSpecialChars(VornWstring(), out);
    EXPECT_EQ(out.length(), 0u);
    XMLPrinter::replaceSpecialChars(W(L"none here"), out);
    EXPECT_EQ(U8(out), "none here");
}

TEST(XMLPrinterTest, CharactersXml10CannotCarryAreRefused)
{
    const std::string refused = "C0001524 | XML Worker cannot write this text as XML 1.0 | Character not allowed in XML 1.0";
    // The values sit on the edges of the refused ranges: U+0008 and U+000B enclose tab and line
    // feed, U+001F is the last control before the blank, and U+FFFE and U+FFFF follow the last
    // allowed unit, U+FFFD.
    for (char16_t bad : {u'\x01', u'\x08', u'\x0B', u'\x1F', u'\xFFFE', u'\xFFFF'}) {
        std::u16string text = u"ok";
        text += bad;
        // "U+" and four hex digits take six characters and a terminator. A 16-bit unit never needs
        // more than four digits.
        char code[8];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(bad));
        Output o;
        EXPECT_EQ(failure([&] { XMLPrinter::appendReplaceStr(&o.writer, units(text), -1); }), refused + " | " + code);
        EXPECT_EQ(failure([&] { XMLPrinter::appendReplaceAttrStr(&o.writer, units(text), -1); }),
                  refused + " | " + code);
        EXPECT_EQ(failure([&] { XMLPrinter::outputCDataSection(&o.writer, units(text)); }), refused + " | " + code);
        VornWstring out;
        VornWstring in;
        in.assignInternal(units(text), static_cast<unsigned>(text.size()), 0);
        EXPECT_EQ(failure([&] { XMLPrinter::replaceSpecialChars(in, out); }), refused + " | " + code);
    }
    Output o;
    // The accepted side of the same edges: U+D7FF and U+E000 enclose the surrogates, and U+FFFD is
    // the last unit before the two refused ones. U+007F and U+0085 pass unescaped because this
    // output is XML 1.0.
    XMLPrinter::appendReplaceStr(&o.writer, units(u"\x7F\x85\xD7FF\xE000\xFFFD"), -1);
    EXPECT_EQ(o.text(), "\x7F\u0085\uD7FF\uE000\uFFFD") << "every other character passes";
}

// XML 1.1 takes the control characters but tab, line feed and carriage
// return only as references, and reads next line and line separator as line
// ends (a line feed in content, a blank in an attribute value): an output
// set to 1.1 writes them as references, an XML 1.0 one as before (the C0
// controls refused, the others as they are). Each text reads back as it
// was under its version.
TEST(XMLPrinterTest, EscapingFollowsTheOutputsVersion)
{
    struct Case {
        char16_t unit;
        const char* content10;  // null: refused
        const char* attribute10;
        const char* content11;  // null: refused
        const char* attribute11;
    };
    const Case cases[] = {
        {u'\x01', nullptr, nullptr, "&#1;", "&#1;"},
        {u'\x1F', nullptr, nullptr, "&#31;", "&#31;"},
        {u'\t', "\t", "&#9;", "\t", "&#9;"},
        {u'\n', "\n", "&#10;", "\n", "&#10;"},
        {u'\r', "&#13;", "&#13;", "&#13;", "&#13;"},
        {u'\x7F', "\x7F", "\x7F", "&#127;", "&#127;"},
        {u'\x85', "\u0085", "\u0085", "&#133;", "&#133;"},
        {u'\x9F', "\u009F", "\u009F", "&#159;", "&#159;"},
        {u'\xA0', "\u00A0", "\u00A0", "\u00A0", "\u00A0"},
        {u'\x2028', "\u2028", "\u2028", "&#8232;", "&#8232;"},
        {u'\x2029', "\u2029", "\u2029", "\u2029", "\u2029"},
        {u'\0', nullptr, nullptr, nullptr, nullptr},
        {u'\xFFFE', nullptr, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        for (bool xml11 : {false, true}) {
            SCOPED_TRACE(std::to_string(c.unit) + (xml11 ? " in 1.1" : " in 1.0"));
            // The unit stands between plain letters and a "<" follows, so the expected "b&lt;"
            // shows that escaping carries on correctly after the special character.
            std::u16string in = u"a";
            in += c.unit;
            in += u"b<";
            // The length is passed explicitly because one case holds U+0000. With -1 the text
            // would end at that unit, and the refusal the table asks for would not be reached.
            const int32_t n = static_cast<int32_t>(in.size());
            const char* content = xml11 ? c.content11 : c.content10;
            const char* attribute = xml11 ? c.attribute11 : c.attribute10;
            Output o;
            o.writer.setXml11(xml11);
            // A null content form marks the case as refused for attributes too. The attribute
            // column is then not read, and there is no document to parse back.
            if (!content) {
                char code[8];
                std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c.unit));
                const std::string refused = xml11 ? "C0001524 | XML Worker cannot write this text as XML 1.1 | "
                                                    "Character not allowed in XML 1.1 | "
                                                  : "C0001524 | XML Worker cannot write this text as XML 1.0 | "
                                                    "Character not allowed in XML 1.0 | ";
                EXPECT_EQ(failure([&] { XMLPrinter::appendReplaceStr(&o.writer, units(in), n); }), refused + code);
                EXPECT_EQ(failure([&] { XMLPrinter::appendReplaceAttrStr(&o.writer, units(in), n); }),
                          refused + code);
                continue;
            }
            XMLPrinter::appendReplaceStr(&o.writer, units(in), n);
            Output a;
            a.writer.setXml11(xml11);
            XMLPrinter::appendReplaceAttrStr(&a.writer, units(in), n);
            EXPECT_EQ(o.text(), std::string("a") + content + "b&lt;");
            EXPECT_EQ(a.text(), std::string("a") + attribute + "b&lt;");
            const std::string text = vornToUtf8(units(in), static_cast<unsigned int>(n));
            // The declaration has to name the version the output was set to. References such as
            // "&#1;" are well-formed only in 1.1, and only a 1.1 parser treats U+0085 and U+2028
            // as line ends.
            const std::string document = std::string("<?xml version=\"") + (xml11 ? "1.1" : "1.0") + "\"?><e a=\"" +
                                         a.text() + "\">" + o.text() + "</e>";
            EXPECT_EQ(xmlInfoset(document),
                      (std::vector<std::string>{"start {}e", "attr {}a=" + text, "text " + text, "end"}))
                << document;
        }
    }
}

TEST(XMLPrinterTest, EscapedPiecesBeforeARefusedCharacterStayWritten)
{
    // The same units whether the text goes to the writer or joins a run
    // that already holds a start tag: the pieces escaped before the run of
    // the refused character, nothing after.
    const std::string refused =
        "C0001524 | XML Worker cannot write this text as XML 1.0 | Character not allowed in XML 1.0 | U+0001";
    // The literal is in two parts because a hex escape takes every hex digit that follows: written
    // together, \x01 and d would be the single unit U+001D.
    const std::u16string bad = u"a&b<c\x01" u"d";
    const unsigned short* text = units(bad);
    Output direct;
    EXPECT_EQ(failure([&] { XMLPrinter::appendReplaceStr(&direct.writer, text, -1); }), refused);
    // The "c" is lost along with U+0001. Both lie in the same stretch of characters that need no
    // escape, and that stretch is refused as a whole, whereas "a", "&amp;", "b" and "&lt;" were
    // already passed on.
    EXPECT_EQ(direct.text(), "a&amp;b&lt;");
    Output joined;
    XMLTextRun run(&joined.writer);
    const std::u16string tag = u"<x>";
    run.add(units(tag), 3);
    EXPECT_EQ(failure([&] { XMLPrinter::appendReplaceStr(run, text, -1); }), refused);
    // `finish()` is not called on the run, yet the start tag and the escaped pieces are in the
    // output after the refusal.
    EXPECT_EQ(joined.text(), "<x>a&amp;b&lt;");
}

TEST(XMLPrinterTest, CDataSectionsNeverEndEarly)
{
    struct Case {
        const char16_t* in;
        const char* written;
    };
    // A section is split inside each "]]>": the two brackets end one section and the ">" opens the
    // next. So "a]]>b" becomes a section holding "a]]" and one holding ">b". Brackets at the end
    // of the text need no split, since in "x]]]]>" the last two brackets and the ">" are the
    // terminator and the first two are text.
    const Case cases[] = {
        {u"41 42", "<![CDATA[41 42]]>"},
        {u"", "<![CDATA[]]>"},
        {u"a]]>b", "<![CDATA[a]]]]><![CDATA[>b]]>"},
        {u"]]>]]>", "<![CDATA[]]]]><![CDATA[>]]]]><![CDATA[>]]>"},
        {u"]]]>", "<![CDATA[]]]]]><![CDATA[>]]>"},
        {u"x]]", "<![CDATA[x]]]]>"},
    };
    for (const Case& c : cases) {
        Output o;
        XMLPrinter::outputCDataSection(&o.writer, units(c.in));
        const std::string written = o.text();
        EXPECT_EQ(written, c.written);
        std::string text = vornToUtf8(units(c.in), VornWstring::stringLength(units(c.in)));
        // However many sections were written, the text is expected back as one line, because
        // adjacent sections are reported as a single text.
        std::vector<std::string> expected = {"start {}e"};
        if (!text.empty()) expected.push_back("text " + text);
        expected.push_back("end");
        EXPECT_EQ(xmlInfoset("<e>" + written + "</e>"), expected) << written;
    }

    // In XML 1.1 a character it takes only as a reference stands between
    // two sections; XML 1.0 writes it inside or refuses it.
    const std::u16string controls = u"\x85]]>\x01" u"b";
    Output o11;
    o11.writer.setXml11(true);
    XMLPrinter::outputCDataSection(&o11.writer, units(controls));
    const std::string written = o11.text();
    EXPECT_EQ(written, "<![CDATA[]]>&#133;<![CDATA[]]]]><![CDATA[>]]>&#1;<![CDATA[b]]>");
    EXPECT_EQ(xmlInfoset("<?xml version=\"1.1\"?><e>" + written + "</e>"),
              (std::vector<std::string>{"start {}e", "text \u0085]]>\x01" "b", "end"}));
    Output o10;
    // U+0085 is allowed in XML 1.0 and does not stop the write, so the code reported is that of
    // the later U+0001.
    EXPECT_EQ(failure([&] { XMLPrinter::outputCDataSection(&o10.writer, units(controls)); }),
              "C0001524 | XML Worker cannot write this text as XML 1.0 | Character not allowed in XML 1.0 | U+0001");
}

TEST(XMLPrinterTest, DocTypeDeclarations)
{
    struct Case {
        const char16_t* publicId;
        const char16_t* systemId;
        const char16_t* subset;
        bool newlines;
        const char* written;
    };
    // A public identifier is written only with a system identifier that is not empty, as XML
    // requires the pair. An empty public identifier gives the SYSTEM form, and an empty subset
    // gives no brackets. Identifiers go in double quotes unless they hold one, in which case
    // single quotes are used. `newlines` puts line feeds just inside the brackets of the subset.
    const Case cases[] = {
        {u"-//P//EN", u"s.dtd", nullptr, false, "<!DOCTYPE M PUBLIC \"-//P//EN\" \"s.dtd\">"},
        {u"-//P//EN", u"", nullptr, false, "<!DOCTYPE M>"},
        {u"-//P//EN", nullptr, u"", false, "<!DOCTYPE M>"},
        {nullptr, u"s.dtd", nullptr, false, "<!DOCTYPE M SYSTEM \"s.dtd\">"},
        {u"", u"s.dtd", u"<!ELEMENT M ANY>", false, "<!DOCTYPE M SYSTEM \"s.dtd\" [<!ELEMENT M ANY>]>"},
        {nullptr, nullptr, u"<!ELEMENT M ANY>", true, "<!DOCTYPE M [\n<!ELEMENT M ANY>\n]>"},
        {nullptr, u"say \"s\".dtd", nullptr, false, "<!DOCTYPE M SYSTEM 'say \"s\".dtd'>"},
        {u"it's", u"it's", nullptr, false, "<!DOCTYPE M PUBLIC \"it's\" \"it's\">"},
    };
    for (const Case& c : cases) {
        Output o;
        // Null and empty are distinct inputs in the table, and `units` cannot take a null, so each
        // optional part is tested before it is converted.
        XMLPrinter::outputDocType(&o.writer, units(u"M"), c.publicId ? units(c.publicId) : nullptr,
                                  c.systemId ? units(c.systemId) : nullptr, c.subset ? units(c.subset) : nullptr,
                                  c.newlines);
        const std::string written = o.text();
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(xmlWellFormedError(written + "<M/>"), "") << written;
    }

    Output o;
    // A system identifier may hold either kind of quote but not both, as no delimiter would be
    // left for it.
    EXPECT_EQ(failure([&] {
                  XMLPrinter::outputDocType(&o.writer, units(u"M"), nullptr, units(u"a'b\"c"), nullptr, false);
              }),
              "C0001524 | XML Worker cannot write this text as XML 1.0 | DOCTYPE system identifier holds both quotes | "
              "a'b\"c");
    // XML does not allow a double quote in a public identifier at all, so switching to single
    // quotes is no way out here.
    EXPECT_EQ(failure([&] {
                  XMLPrinter::outputDocType(&o.writer, units(u"M"), units(u"a\"b"), units(u"s"), nullptr, false);
              }),
              "C0001524 | XML Worker cannot write this text as XML 1.0 | DOCTYPE public identifier holds a character "
              "it cannot | a\"b");
    // Both refused calls used the same output. It is still empty, so the identifiers are checked
    // before even "<!DOCTYPE" is appended.
    EXPECT_EQ(o.text(), "") << "nothing of a refused declaration is written";

    // What the version cannot carry in an identifier, which knows no
    // references, or in the references of a subset's literals.
    struct Version {
        const char* name;
        bool xml11;
        const char16_t* systemId;
        const char16_t* subset;
        std::string refused;  // empty: written
    };
    const std::string refused10 = "C0001524 | XML Worker cannot write this text as XML 1.0 | "
                                  "Character not allowed in XML 1.0 | ";
    // References are checked only in literals where a parser expands them: entity values and
    // attribute defaults. Comments, instructions and literals after SYSTEM or PUBLIC are passed
    // over. A quoted '<!--' does not open a comment, so the "&#2;" after it is still found. An
    // entity that is itself named SYSTEM has an ordinary value, which is checked. In "&#38;#1;"
    // the only reference is to "&", and the rest is plain text.
    const Version versions[] = {
        {"a next line in an identifier, 1.0", false, u"a\x85.dtd", nullptr, ""},
        {"a next line in an identifier, 1.1", true, u"a\x85.dtd", nullptr,
         "C0001524 | XML Worker cannot write this text as XML 1.1 | Character not allowed in XML 1.1 | U+0085"},
        {"a control in a literal, 1.1", true, nullptr, u"<!ENTITY e \"a&#1;\"><!ATTLIST M a CDATA '&#x1F;'>", ""},
        {"a control in a literal, 1.0", false, nullptr, u"<!ENTITY e \"a&#1;\">", refused10 + "U+0001"},
        {"a control in hexadecimal, 1.0", false, nullptr, u"<!ATTLIST M a CDATA '&#x1F;'>",
         refused10 + "U+001F"},
        {"after a literal that looks like a comment", false, nullptr, u"<!ENTITY a '<!--'><!ENTITY b '&#2;'>-->",
         refused10 + "U+0002"},
        {"references of 1.0 characters", false, nullptr, u"<!ENTITY e '&#9;&#133;&#x2028;&#38;#1;'>", ""},
        {"in a comment and an instruction", false, nullptr, u"<!-- '&#1;' --><?p '&#1;'?>", ""},
        {"in identifiers, no references", false, nullptr,
         u"<!ENTITY e SYSTEM \"a&#1;\"><!ENTITY % p PUBLIC \"-//P\" 'b&#2;'><!NOTATION n SYSTEM 'c&#3;'>", ""},
        {"in the value of a parameter entity", false, nullptr, u"<!ENTITY % p \"&#4;\">", refused10 + "U+0004"},
        {"in the value of an entity named SYSTEM", false, nullptr, u"<!ENTITY\tSYSTEM\n'&#5;'>",
         refused10 + "U+0005"},
    };
    for (const Version& v : versions) {
        SCOPED_TRACE(v.name);
        Output out;
        out.writer.setXml11(v.xml11);
        const std::string result = failure([&] {
            XMLPrinter::outputDocType(&out.writer, units(u"M"), nullptr, v.systemId ? units(v.systemId) : nullptr,
                                      v.subset ? units(v.subset) : nullptr, false);
        });
        if (!v.refused.empty()) {
            EXPECT_EQ(result, v.refused);
            EXPECT_EQ(out.text(), "");
        } else {
            // `failure` returns this text when nothing was thrown, which tells a completed write
            // from a refused one.
            EXPECT_EQ(result, "no exception");
            const std::string written = out.text();
            EXPECT_EQ(xmlWellFormedError(std::string("<?xml version=\"") + (v.xml11 ? "1.1" : "1.0") + "\"?>" +
                                         written + "<M/>"),
                      "")
                << written;
        }
    }
}

TEST(XMLPrinterTest, ByteOrderMarkMatchesTheBytesThatFollow)
{
    struct Case {
        int32_t ccsid;
        int32_t order;
        const char* mark;
    };
    // The mark is two bytes for 1200, 1201 and 13488, four for 1232, and absent for 1208 and 819.
    // An order of -1 also gives no mark, even under 1200.
    const Case cases[] = {
        {1200, 1, "FF FE"},       {1200, 2, "FE FF"},       {13488, 1, "FF FE"},
        {1201, 1, "FE FF"},  // big endian only, whatever the message says
        {1232, 1, "FF FE 00 00"}, {1232, 2, "00 00 FE FF"}, {1208, 1, ""},
        {819, 1, ""},             {1200, -1, ""},
    };
    for (const Case& c : cases) {
        Output o(c.ccsid, c.order);
        XMLPrinter::appendStr(&o.writer, units(u"<"), -1);
        // The mark is requested between two characters, not at the start, so its bytes can be cut
        // out by position.
        XMLPrinter::outputBOM(&o.writer);
        XMLPrinter::appendStr(&o.writer, units(u">"), -1);
        std::string bytes = o.text();
        // The two characters around the mark, in the writer's own bytes.
        Output plain(c.ccsid, c.order);
        XMLPrinter::appendStr(&plain.writer, units(u"<"), -1);
        // The size of one character in this encoding, measured instead of assumed: 1 byte under
        // 1208, 2 under 1200, 4 under 1232.
        const size_t unit = plain.text().size();
        // The subtraction below is unsigned and would wrap around if the output were shorter than
        // its two characters. For 1200 there are 6 bytes, and 6 - 4 leaves the 2 of the mark.
        ASSERT_GE(bytes.size(), 2 * unit) << c.ccsid;
        EXPECT_EQ(hex(bytes.substr(unit, bytes.size() - 2 * unit)), c.mark) << c.ccsid << " " << c.order;
    }
}

TEST(XMLPrinterTest, IndentationByDepth)
{
    Output off;
    // With indentation off the depth is still counted, so callers can pair `indent` and `unindent`
    // regardless of the setting, but no white space is written.
    XMLPrinter quiet(&off.writer, false);
    quiet.indent();
    quiet.indent();
    EXPECT_EQ(quiet.getDepth(), 2);
    quiet.unindent();
    quiet.unindent();
    EXPECT_EQ(quiet.getDepth(), 0);
    EXPECT_EQ(off.text(), "");

    Output on;
    XMLPrinter p(&on.writer, true);
    // `indent` writes a line feed and two blanks per level for the current depth, then raises the
    // depth. The first call gives just the line feed, the second a line feed and two blanks.
    p.indent();
    XMLPrinter::appendStr(&on.writer, units(u"<a>"), -1);
    p.indent();
    XMLPrinter::appendStr(&on.writer, units(u"<b>x"), -1);
    // Keeps the end tag of "b" right behind its text, where a line break would become part of the
    // content. It holds for one `unindent`: the next call writes its line feed again, at depth 0,
    // ahead of the end tag of "a".
    p.setSuppressIndent(true);
    p.unindent();
    XMLPrinter::appendStr(&on.writer, units(u"</b>"), -1);
    p.unindent();
    XMLPrinter::appendStr(&on.writer, units(u"</a>"), -1);
    EXPECT_EQ(on.text(), "\n<a>\n  <b>x</b>\n</a>");
    EXPECT_FALSE(p.getSuppressIndent());
}
