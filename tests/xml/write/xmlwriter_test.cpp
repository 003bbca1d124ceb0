// The writer's document frame: declaration, byte-order mark, what the parsed
// document had before its DOCTYPE, the DOCTYPE, the generated comment and
// the root wrapper, by message properties and message-set settings.
#include "xmlwritertest.h"

#include "recordcapture.h"
#include "xmldictbuilder.h"
#include "xmltesthelpers.h"
#include "xmlworkerinfo.h"

namespace {

// Order with an integer Id and a string Name, self-defining.
void order(MessageTree& tree)
{
    // Neither node names a dictionary member or type, so the writer has only the names and the
    // values to go by. The same tree therefore serves tests with a dictionary and tests without
    // one.
    MessageTreeNode& root = tree.root(L"Order").category(5);
    root.add(L"Id").category(0).value(PWFData(7LL));
    // The '<' in the value makes each document built from this tree also a check that content text
    // is escaped.
    root.add(L"Name").category(0).value(PWFData(W(L"a<b")));
}

// What order() must come out as: 7 as digits and a<b as a&lt;b. Tests put the frame they expect in
// front of this string, so a change to order() has to be made here too, and in the copy of the
// text that MessageSetSettingsOfTheFrame keeps.
std::string body() { return "<Order><Id>7</Id><Name>a&lt;b</Name></Order>"; }

// Gives the first n bytes, or fewer when the string is shorter, as two hexadecimal digits and a
// space each. The space after the last byte stays: "<?x" gives "3C 3F 78 ", and the expected
// strings end in a space for that reason.
std::string hexPrefix(const std::string& bytes, size_t n)
{
    std::string h;
    char b[4];
    for (size_t i = 0; i < n && i < bytes.size(); ++i) {
        // Without the cast a byte such as FF would be a negative number where char is signed, and
        // would print as FFFFFFFF. The buffer has room for two digits, the space and the
        // terminator, no more.
        std::snprintf(b, sizeof b, "%02X ", static_cast<unsigned char>(bytes[i]));
        h += b;
    }
    return h;
}

// A document-start information as the XML parser leaves it.
WorkerInfoPtr documentStart(std::vector<std::pair<int32_t, PWFData>> properties)
{
    // The raw pointer stays beside the handle because setProperty is called through the derived
    // type. Nothing is deleted here: the handle takes the object at once and is what the caller
    // gets.
    XMLStartMsgInfo* info = new XMLStartMsgInfo;
    WorkerInfoPtr held(info);
    for (const auto& p : properties) info->setProperty(p.first, p.second);
    return held;
}

}  // namespace

TEST_F(XMLWriterTest, DocumentWithoutDictionary)
{
    MessageTree tree;
    order(tree);
    Writer w;
    // fixedComment() can stand in the expected text because the test writer runs on a fixed clock;
    // TheCommentTakesTheClock replaces that clock.
    EXPECT_EQ(w.write(tree), std::string("<?xml version=\"1.0\"?><!DOCTYPE Order>") + fixedComment() + body());
    // Reading the document back undoes the escaping, so the text is a<b again. The declaration and
    // the DOCTYPE are not in the list; the generated comment is its first item.
    EXPECT_EQ(xmlInfoset(w.write(tree)),
              (std::vector<std::string>{"comment ZDL Generated XML Output on :Tue Nov 14 22:13:20 2023",
                                        "start {}Order", "start {}Id", "text 7", "end", "start {}Name", "text a<b",
                                        "end", "end"}));
}

TEST_F(XMLWriterTest, EmptyTreeWritesNothing)
{
    MessageTree tree;
    Writer w;
    ByteOutputBuffer out;
    // The buffer is filled beforehand to show that a write with nothing to say leaves earlier
    // content alone instead of clearing it.
    out.append("xy", 2);
    w.writer.setFIMessageTree(&tree);
    EXPECT_EQ(w.writer.write(&out, nullptr, 0), 0);
    EXPECT_EQ(out.text(), "xy");
    // No tree at all is treated like a tree without a root: length 0 and no exception.
    w.writer.setFIMessageTree(nullptr);
    EXPECT_EQ(w.writer.write(&out, nullptr, 0), 0);
}

TEST_F(XMLWriterTest, CodePageAndByteOrderFromTheMessageProperties)
{
    struct Case {
        std::vector<std::pair<const wchar_t*, int64_t>> properties;
        const char* start;  // the first bytes, in hexadecimal
        const char* encoding;
    };
    // The UTF-16 rows start with a byte-order mark and then '<' in two bytes: FE FF 00 3C with the
    // high byte first for 0x11, FF FE 3C 00 with the low byte first for 0x12 and when no byte
    // order is given. For 1208 the byte order makes no difference. Of these code pages only 819
    // puts an encoding into the declaration.
    const Case cases[] = {
        {{}, "3C 3F 78 ", ""},
        {{{L"ccsid", 819}}, "3C 3F 78 ", " encoding=\"ISO-8859-1\""},
        {{{L"ccsid", 1200}}, "FF FE 3C 00 ", ""},
        {{{L"ccsid", 1200}, {L"encoding", 0x11}}, "FE FF 00 3C ", ""},
        {{{L"ccsid", 1200}, {L"encoding", 0x12}}, "FF FE 3C 00 ", ""},
        {{{L"ccsid", 1208}, {L"encoding", 0x11}}, "3C 3F 78 ", ""},
    };
    for (const Case& c : cases) {
        MessageTree tree;
        order(tree);
        Writer w(nullptr, c.properties);
        const std::string bytes = w.write(tree);
        // Four bytes are always turned into text, 12 characters, and then cut to the length of the
        // expectation, so a row may list three bytes (9 characters) or four.
        EXPECT_EQ(hexPrefix(bytes, 4).substr(0, std::string(c.start).size()), c.start);
        std::vector<std::string> read = xmlInfoset(bytes);
        // Stops here if the document could not be read back, since the next line indexes the list.
        ASSERT_GT(read.size(), 3u) << read[0];
        EXPECT_EQ(read[1], "start {}Order");
        // An empty expectation turns the search round: the word encoding must then not be found.
        const size_t at = *c.encoding ? bytes.find(c.encoding) : bytes.find("encoding");
        EXPECT_EQ(at != std::string::npos, *c.encoding != 0) << bytes;
    }
}

TEST_F(XMLWriterTest, SubTreeWritesTheTreeAlone)
{
    MessageTree tree;
    order(tree);
    // The property is given once, when the writer is set up, and holds for both writes below. It
    // removes the whole frame: declaration, DOCTYPE and comment.
    Writer w(nullptr, {{L"subTreeBitStream", 1}});
    EXPECT_TRUE(w.writer.getSubTree());
    EXPECT_EQ(w.write(tree), body());
    EXPECT_EQ(w.write(tree), body()) << "and for every later message";
}

TEST_F(XMLWriterTest, WhatTheParsedDocumentHadBeforeItsRoot)
{
    MessageTree tree;
    order(tree);
    // The order of the properties here does not matter. Standalone goes into the declaration, the
    // prefix stands between the declaration and the DOCTYPE, and the two identifiers and the
    // internal subset go into the DOCTYPE, the public one before the system one.
    tree.setDocumentStartInfo(documentStart({{XMLStartMsgInfo::PREFIX, PWFData(W(L"<!--before--><?pi data?>"))},
                                             {XMLStartMsgInfo::STANDALONE, PWFData(W(L"yes"))},
                                             {XMLStartMsgInfo::SYSTEM_ID, PWFData(W(L"order.dtd"))},
                                             {XMLStartMsgInfo::PUBLIC_ID, PWFData(W(L"-//O//EN"))},
                                             {XMLStartMsgInfo::VERSION, PWFData(W(L"1.0"))},
                                             {XMLStartMsgInfo::INTERNAL_SUBSET,
                                              PWFData(W(L"<!ENTITY e \"x\">"))}}));
    Writer w;
    EXPECT_EQ(w.write(tree), std::string("<?xml version=\"1.0\" standalone=\"yes\"?><!--before--><?pi data?>"
                                         "<!DOCTYPE Order PUBLIC \"-//O//EN\" \"order.dtd\" [<!ENTITY e \"x\">]>") +
                                 fixedComment() + body());

    // Properties of other types than text.
    for (int32_t key : {XMLStartMsgInfo::PREFIX, XMLStartMsgInfo::INTERNAL_SUBSET}) {
        MessageTree bad;
        order(bad);
        // The number 5 stands where a text is needed. The writer refuses it instead of converting
        // it, and the message tells which of the two properties was wrong.
        bad.setDocumentStartInfo(documentStart({{key, PWFData(5LL)}}));
        ByteOutputBuffer out;
        w.writer.setFIMessageTree(&bad);
        EXPECT_EQ(failure([&] { w.writer.write(&out, nullptr, 0); }),
                  std::string("C0001519 | XML Worker Internal Error | ") +
                      (key == XMLStartMsgInfo::PREFIX ? "Prefix must be a string." : "Internal subset must be a string."));
    }
    // Absent, null and empty properties count as none.
    MessageTree quiet;
    order(quiet);
    quiet.setDocumentStartInfo(documentStart({{XMLStartMsgInfo::PREFIX, PWFData(LT_STRING)},
                                              {XMLStartMsgInfo::INTERNAL_SUBSET, PWFData(W(L""))}}));
    // The same writer has just failed twice, so this also shows that a failed write leaves no
    // trace in the next document.
    EXPECT_EQ(w.write(quiet), std::string("<?xml version=\"1.0\"?><!DOCTYPE Order>") + fixedComment() + body());
}

TEST_F(XMLWriterTest, MessageSetSettingsOfTheFrame)
{
    struct Case {
        std::vector<std::pair<const wchar_t*, const wchar_t*>> texts;
        std::vector<std::pair<const wchar_t*, int64_t>> numbers;
        int32_t ccsid;
        std::string written;  // with "#" for the comment
    };
    const std::string tree = "<Order><Id>7</Id><Name>a&lt;b</Name></Order>";
    // Without settings the encoding is left out, and an empty version key still gives 1.0. A root
    // tag name may carry attributes: of Envelope a="1" the start tag takes the whole text, the
    // DOCTYPE and the end tag only the part before the space. With versioning the dependencies A,
    // B and C give three declarations: the default one for A, N1 for A-B and N2 for B-C.
    const Case cases[] = {
        {{}, {}, 1208, "<?xml version=\"1.0\"?><!DOCTYPE Order>#" + tree},
        {{{L"XML Version Key", L"1.0"}, {L"Standalone Document", L"no"}},
         {{L"Suppress XML Encoding", 0}},
         1208,
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?><!DOCTYPE Order>#" + tree},
        {{{L"XML Version Key", L""}}, {}, 1208, "<?xml version=\"1.0\"?><!DOCTYPE Order>#" + tree},
        {{}, {{L"Suppress XML Declaration", 1}}, 1200, "<!DOCTYPE Order>#" + tree},
        {{}, {{L"Suppress DOCTYPE", 1}, {L"Suppress Timestamp Comment", 1}}, 1208,
         "<?xml version=\"1.0\"?>" + tree},
        {{{L"DOCTYPE System ID", L"o.dtd"}, {L"DOCTYPE Public ID", L"-//O//EN"}, {L"DOCTYPE Text", L"<!ENTITY e 'x'>"}},
         {},
         1208,
         "<?xml version=\"1.0\"?><!DOCTYPE Order PUBLIC \"-//O//EN\" \"o.dtd\" [<!ENTITY e 'x'>]>#" + tree},
        {{{L"Root Tag Name", L"Envelope a=\"1\""}}, {}, 1208,
         "<?xml version=\"1.0\"?><!DOCTYPE Envelope>#<Envelope a=\"1\">" + tree + "</Envelope>"},
        {{{L"Root Tag Name", L"Envelope"}}, {{L"Enable Versioning Support", 1}}, 1208,
         "<?xml version=\"1.0\"?><!DOCTYPE Envelope>#<Envelope xmlns=\"http://www.zdl.invalid/A\" "
         "xmlns:N1=\"http://www.zdl.invalid/A-B\" xmlns:N2=\"http://www.zdl.invalid/B-C\">" +
             tree + "</Envelope>"},
    };
    for (const Case& c : cases) {
        DictBuilder b = xmlDictBuilder();
        // The dependencies are there in each row, but show up only in the row that turns
        // versioning on.
        b.dependency(L"A");
        b.dependency(L"B");
        b.dependency(L"C");
        for (const auto& t : c.texts) b.messageSetProperty(t.first, t.second);
        for (const auto& n : c.numbers) b.messageSetProperty(n.first, n.second);
        XMLDictionaryInfo d;
        b.loadInto(d);
        MessageTree t;
        order(t);
        Writer w(&d, {{L"ccsid", c.ccsid}});
        std::string expected = c.written;
        const size_t hash = expected.find('#');
        // The comment's text is put in at run time, so a row marks just its place. A row without
        // the mark expects no comment at all.
        if (hash != std::string::npos) expected.replace(hash, 1, fixedComment());
        std::string bytes = w.write(t, c.ccsid == 1200 ? "UTF-16LE" : nullptr);
        if (c.ccsid == 1200) {
            // No byte-order mark either: the reader has to be told.
            InfosetOptions utf16;
            utf16.encoding = "UTF-16LE";
            std::vector<std::string> read = xmlInfoset(bytes, utf16);
            // This row is not compared byte for byte, because its expectation is written in single
            // bytes. The root element and the first byte stand in for that comparison.
            EXPECT_EQ(read[1], "start {}Order");
            // With the low byte first, '<' begins with 3C; a byte-order mark would put FF there.
            EXPECT_EQ(static_cast<unsigned char>(bytes[0]), '<') << "no mark without a declaration";
            continue;
        }
        EXPECT_EQ(bytes, expected);
    }
}

TEST_F(XMLWriterTest, ProjectDependenciesAtDictionaryLevelOne)
{
    DictBuilder b = xmlDictBuilder();
    // At this level the dependencies are not chained as in the table above: of A and B< only the
    // last one appears, as the default namespace, and there is no N1. Its '<' has to be escaped
    // because it stands in an attribute value.
    b.level(1);
    b.dependency(L"A");
    b.dependency(L"B<");
    b.messageSetProperty(L"Root Tag Name", L"Envelope");
    b.messageSetProperty(L"Enable Versioning Support", 1);
    // Turns the frame off, so that the expected text begins with the wrapper element.
    bareDocuments(b);
    XMLDictionaryInfo d;
    b.loadInto(d);
    MessageTree tree;
    order(tree);
    Writer w(&d);
    EXPECT_EQ(w.write(tree), "<Envelope xmlns=\"http://www.zdl.invalid/B&lt;\">" + body() + "</Envelope>");
}

TEST_F(XMLWriterTest, EveryWriteReadsTheMessagePropertiesAgain)
{
    MessageTree tree;
    order(tree);
    Writer w;
    std::string first = w.write(tree);
    // The property is changed on the object the writer already holds, without setting the writer
    // up again. A value kept from the first write would leave the second document without an
    // encoding.
    w.info.setProperty(W(L"ccsid"), int64_t{819});
    std::string second = w.write(tree);
    EXPECT_EQ(first.find("encoding"), std::string::npos);
    // 43 is the length of the expected declaration, up to and including its "?>".
    EXPECT_EQ(second.substr(0, 43), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>");
}

TEST_F(XMLWriterTest, TheCommentTakesTheClock)
{
    MessageTree tree;
    order(tree);
    Writer w;
    // Second 0 also shows the layout of the date: a day below ten is padded with a space to two
    // places.
    w.writer.setClock([]() -> std::time_t { return 0; });
    EXPECT_NE(w.write(tree).find("<!--ZDL Generated XML Output on :Thu Jan  1 00:00:00 1970-->"), std::string::npos);
    // 2^60 seconds is some 36 thousand million years, so the year outgrows four digits. The cast
    // comes before the shift because an int has no 60 bits to shift through. The comment itself is
    // still written, with nothing after the colon.
    w.writer.setClock([]() -> std::time_t { return static_cast<std::time_t>(1) << 60; });
    EXPECT_NE(w.write(tree).find("<!--ZDL Generated XML Output on :--><Order>"), std::string::npos)
        << "a date past the fixed form is left out";
}

TEST_F(XMLWriterTest, SetUpNeedsADescriptor)
{
    // The writer is built directly, without the test helper, so that it has no descriptor. Both
    // set-up calls must then refuse with an error that names the method, not go on with a null
    // pointer.
    XMLWriter w(nullptr);
    EXPECT_EQ(failure([&] { w.setConverterDateTimeProperties(); }),
              "C0001519 | XML Worker Internal Error | setConverterDateTimeProperties() called when dictionary not "
              "initialised");
    EXPECT_EQ(failure([&] { w.setNamespaceInfo(true); }),
              "C0001519 | XML Worker Internal Error | setNamespaceInfo() called when dictionary not initialised");
}

// The namespace levels follow the descriptors: a descriptor with namespaces
// gets a manager of its own while it is current, and the first manager stays
// whatever is popped.
TEST_F(XMLWriterTest, PrefixManagerStackFollowsTheDescriptorsAndNeverEmpties)
{
    DictBuilder on = xmlDictBuilder();
    on.namespaceFlag(1);
    XMLDictionaryInfo withNamespaces;
    on.loadInto(withNamespaces);
    XMLDictionaryInfo without;
    xmlDictBuilder().loadInto(without);
    // The counts below mean nothing unless this dictionary really has namespaces on, so the test
    // stops here otherwise.
    ASSERT_TRUE(withNamespaces.namespacesEnabled());

    // The worker's first descriptor has namespaces and a second one, pushed
    // before initializeWrite, too: popping the second must not take the
    // writer's only manager.
    Writer w(&withNamespaces);
    EXPECT_EQ(w.writer.getPrefixManagerCount(), 1u);
    w.writer.setXMLWireFormatDescriptor(&withNamespaces);
    // False takes away the manager of the descriptor being left, true adds one for the descriptor
    // just made current. With a single manager left, false changes nothing.
    w.writer.setNamespaceInfo(false);
    EXPECT_EQ(w.writer.getPrefixManagerCount(), 1u);
    ASSERT_NE(w.writer.getPrefixManager(), nullptr);

    w.writer.setNamespaceInfo(true);
    EXPECT_EQ(w.writer.getPrefixManagerCount(), 2u);
    // A descriptor without namespaces becomes current: the count stays at 2, but namespaces are
    // off as long as it is current.
    w.writer.setXMLWireFormatDescriptor(&without);
    w.writer.setNamespaceInfo(true);
    EXPECT_EQ(w.writer.getPrefixManagerCount(), 2u) << "no manager for a descriptor without namespaces";
    EXPECT_FALSE(w.writer.getNamespacesOn());
    w.writer.setXMLWireFormatDescriptor(&withNamespaces);
    // Leaving the descriptor without namespaces must not remove a manager, since none was added
    // for it. Namespaces are on again because the current descriptor has them.
    w.writer.setNamespaceInfo(false);
    EXPECT_EQ(w.writer.getPrefixManagerCount(), 2u);
    EXPECT_TRUE(w.writer.getNamespacesOn());
    w.writer.setNamespaceInfo(false);
    // One call more than there are managers to give back: the two calls take the count from 2 to 1
    // and no lower.
    w.writer.setNamespaceInfo(false);
    EXPECT_EQ(w.writer.getPrefixManagerCount(), 1u);

    MessageTree tree;
    order(tree);
    // After all the pushing and popping the writer must still have a manager it can write with.
    EXPECT_NE(w.write(tree).find(body()), std::string::npos);
}

TEST_F(XMLWriterTest, WriteTracesItsSettingsAndLength)
{
    MessageTree tree;
    order(tree);
    // The byte order 0x11 appears in the trace as decimal 17.
    Writer w(nullptr, {{L"ccsid", 1208}, {L"encoding", 0x11}});
    // Capturing starts after the writer is set up, so that the list below holds what the write
    // itself traces.
    RecordCapture capture(3);
    const std::string written = w.write(tree);
    std::vector<std::string> lines;
    // The filter looks for a part of the line, so a traced function whose name merely begins with
    // XMLWriter::write would join the list too.
    for (const std::string& line : capture.lines())
        if (line.find("XMLWriter::write") != std::string::npos) lines.push_back(line);
    // The order of the lines is part of the check. The length on the exit line is the number of
    // bytes written, taken from the document because the frame's length is of no interest here.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "entry XMLWriter::write",
                         "trace XMLWriter::write | CCSDI and Encoding from message properties | ccsid | 1208 | "
                         "encoding | 17",
                         "trace XMLWriter::write | ccsid =  | 1208", "trace XMLWriter::write | endian =  | 2",
                         "trace XMLWriter::write | Write complete.",
                         "exit XMLWriter::write | length =  | " + std::to_string(written.size())}));
}
