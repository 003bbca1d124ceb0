// The Lumo writer over message trees built node by node: the bytes written
// for each separation kind, the markup held back and dropped, absent and
// repeated members, and the numbered failures.
#include "lumowriter.h"

#include "lumowritercomplexnode.h"
#include "recordcapture.h"
#include "vornmessages.h"
#include "writerfixture.h"

#include <gtest/gtest.h>

#include <new>

namespace {

// Segments tagged on their member rows ("SEG+"), ended by "'"; fields tagged
// "F=" and separated by ":".
struct TaggedModel : WriterFixture {
    int32_t str = -1, integer = -1, msgType = -1, segType = -1, msg = -1, seg = -1;
    int32_t mSeg = -1, mA = -1, mB = -1, mN = -1;

    TaggedModel()
    {
        str = b.simpleType(L"string", LT_STRING);
        integer = b.simpleType(L"int", LT_INTEGER);
        msgType = b.complexType(L"MsgType", 5);
        segType = b.complexType(L"SegType", 5);
        b.typeProperty(msgType, L"Data Element Separation", int64_t{0});
        b.typeProperty(msgType, L"Tag Data Separator", L"+");
        b.typeProperty(msgType, L"Delimiter", L"'");
        b.typeProperty(segType, L"Data Element Separation", int64_t{0});
        b.typeProperty(segType, L"Tag Data Separator", L"=");
        b.typeProperty(segType, L"Delimiter", L":");
        seg = b.element(L"SEG", segType);
        msg = b.message(L"Msg", msgType);
        mSeg = member(msgType, seg, 1, -1, L"SEG");
        mA = member(segType, b.element(L"A", str), 1, 1, L"A");
        mB = member(segType, b.element(L"B", str), 0, 1, L"B");
        mN = member(segType, b.element(L"N", integer), 0, 1, L"N");
    }
};

TEST(LumoWriterTagged, SegmentsFieldsAndRepeats)
{
    TaggedModel f;
    f.load();
    MessageTreeNode& msg = f.root(f.msg);
    MessageTreeNode& s1 = f.add(msg, f.mSeg);
    f.text(s1, f.mA, L"x");
    f.text(s1, f.mB, L"y");
    MessageTreeNode& s2 = f.add(msg, f.mSeg);
    f.text(s2, f.mA, L"z");
    f.add(s2, f.mN, PWFData(-42LL));
    // N has no sign texts: a negative number takes "-", as it reads back.
    EXPECT_EQ(f.write(), "SEG+A=x:B=y'SEG+A=z:N=-42");
    EXPECT_EQ(f.lastResult, 0);
}

TEST(LumoWriterTagged, GroupMarkupSimpleContentSelfDefinedAndRawChildren)
{
    TaggedModel f;
    const int32_t wrapped = f.b.complexType(L"Wrapped", 5);
    const int32_t derived = f.b.derivedType(L"code", f.integer);
    f.b.type(wrapped).baseTypeId = f.b.typeId(derived);
    f.b.typeProperty(wrapped, L"Data Element Separation", int64_t{0});
    f.b.typeProperty(wrapped, L"Tag Data Separator", L"=");
    f.b.typeProperty(wrapped, L"Delimiter", L":");
    f.b.typeProperty(wrapped, L"Group Indicator", L"(");
    f.b.typeProperty(wrapped, L"Group Terminator", L")");
    f.b.typeProperty(f.msgType, L"Group Indicator", L"{");
    f.b.typeProperty(f.msgType, L"Group Terminator", L"}");
    const int32_t mW = f.member(f.msgType, f.b.element(L"W", wrapped), 0, 1, L"W");
    const int32_t mX = f.member(wrapped, f.b.element(L"X", f.str), 0, 1, L"X");
    // Segments and W in any order.
    f.b.type(f.msgType).composition = Composition::UnorderedSet;
    f.load();
    MessageTreeNode& msg = f.root(f.msg);
    MessageTreeNode& s = f.add(msg, f.mSeg);
    f.text(s, f.mA, L"a");
    // A node the dictionary does not define: its name is its tag.
    s.add(L"ZZ").category(5).value(PWFData(-3LL));
    MessageTreeNode& w = f.add(msg, mW);
    w.value(PWFData(7LL));
    f.text(w, mX, L"x");
    // Raw bytes of a node the host holds as a bit stream go out unchanged.
    f.add(msg, f.mSeg).bitStream("<raw>");
    EXPECT_EQ(f.write(), "{SEG+A=a:ZZ=-3'W+(7:X=x)'SEG+<raw>}");
}

// A service string changes the markup after it; the markup that ends its
// own value is the one it is read up to, before the characters change, and
// is written as it stood then (":", not "|").
TEST(LumoWriterTagged, ServiceStringsChangeTheDelimitersThatFollow)
{
    TaggedModel f;
    f.b.typeProperty(f.msgType, L"Delimiter", L"<EDIFACT_GROUP_TERM>");
    f.b.typeProperty(f.segType, L"Delimiter", L"<EDIFACT_CS>");
    f.b.memberProperty(f.mA, L"Interpret Element Value", 1);
    f.load();
    MessageTreeNode& msg = f.root(f.msg);
    MessageTreeNode& s1 = f.add(msg, f.mSeg);
    f.text(s1, f.mA, L"|+.? ~");
    f.text(s1, f.mB, L"b");
    MessageTreeNode& s2 = f.add(msg, f.mSeg);
    f.text(s2, f.mA, L"|+.? ~");
    f.text(s2, f.mB, L"d");
    EXPECT_EQ(f.write(), "SEG+A=|+.? ~:B=b~SEG+A=|+.? ~|B=d");
}

// A service-string value the writer refuses names its element.
TEST(LumoWriterTagged, ARefusedServiceStringNamesItsElement)
{
    TaggedModel f;
    f.b.memberProperty(f.mA, L"Interpret Element Value", 5);
    f.load();
    MessageTreeNode& s = f.add(f.root(f.msg), f.mSeg);
    f.text(s, f.mA, L"ab");
    EXPECT_EQ(f.write(), "error 0x40001547 | Lumo writing error | Msg {0xC00015E1 | Invalid length for HL7 field "
                         "separator - must be exactly 1 character | ab | A}");
}

TEST(LumoWriter, FailuresAreWrappedAndLeaveTheWriterUsable)
{
    TaggedModel f;
    f.b.memberProperty(f.mB, L"Length", 2);
    f.b.typeProperty(f.segType, L"Observe Element Length", 1);
    f.b.memberProperty(f.mB, L"Justification", 1);
    f.load();
    MessageTreeNode& msg = f.root(f.msg);
    MessageTreeNode& s = f.add(msg, f.mSeg);
    f.text(s, f.mA, L"ok");
    f.text(s, f.mB, L"too long");
    EXPECT_EQ(f.write(), "error 0x40001547 | Lumo writing error | Msg {0x4000153C | A string data item is too long for "
                         "a fixed length field | B | STRING | 2 | 8 | too long}");
    s.add(L"again");
    MessageTreeNode& good = f.add(f.root(f.msg), f.mSeg);
    f.text(good, f.mA, L"ok");
    f.text(good, f.mB, L"b");
    EXPECT_EQ(f.write(), "SEG+A=ok:B=b ");
}

TEST(LumoWriter, WritesNothingWithoutATreeAndRefusesWhatItCannotWriteWith)
{
    TaggedModel f;
    f.load();
    CLumoWriter writer(&writerOwner());
    ByteOutputBuffer out;
    {
        RecordCapture capture(3);
        EXPECT_EQ(writer.write(&out, nullptr, 0), 0);
        EXPECT_EQ(capture.lines(), std::vector<std::string>{"entry CLumoWriter::write"});
    }
    MessageTree empty;
    writer.setFIMessageTree(&empty);
    {
        RecordCapture capture(3);
        EXPECT_EQ(writer.write(&out, nullptr, 0), 0);
        ASSERT_EQ(capture.lines().size(), 2u);
        EXPECT_EQ(capture.lines()[1], "trace CLumoWriter::write | Message tree empty. Nothing will be written");
    }
    EXPECT_TRUE(out.bytes().empty());

    f.add(f.root(f.msg), f.mSeg);
    writer.setFIMessageTree(&f.tree);
    auto failure = [&](WritableBitstreamBuffer* buffer) {
        try {
            writer.write(buffer, nullptr, 0);
        } catch (const VornException& e) {
            return describe(e);
        }
        return std::string("no failure");
    };
    EXPECT_EQ(failure(&out),
              "0x40001537 | An attempt was made to parse/write but no descriptor was loaded for the Lumo worker | Lumo");
    writer.setLumoWireFormatDescriptor(f.d.get());
    EXPECT_EQ(failure(nullptr), "0x40001547 | Lumo writing error | no output buffer");
    EXPECT_EQ(failure(&out), "no failure");
    EXPECT_EQ(out.text(), "SEG+");
}

TEST(LumoWriter, MessagePropertiesOfTheFirstInitialisationChooseCodePageAndOrder)
{
    TaggedModel f;
    f.load();
    f.text(f.add(f.root(f.msg), f.mSeg), f.mA, L"\u00e9");
    MessageInfo info;
    info.setProperty(W(L"ccsid"), int64_t{1200});
    info.setProperty(W(L"encoding"), int64_t{0x11});
    info.setProperty(W(L"subTreeBitStream"), int64_t{1});
    EXPECT_EQ(f.write(&info), std::string("\0S\0E\0G\0+\0A\0=\0\xE9", 14));
    EXPECT_TRUE(f.writer.isSubTreeMode());
    // Sub-tree mode is never cleared; code page and order go back to their
    // defaults without message information.
    f.writer.initializeWrite(nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(f.writer.isSubTreeMode());
    EXPECT_EQ(f.writer.getCcsid(), 1208);
    EXPECT_EQ(f.writer.getByteOrder(), ENDIAN_LITTLE);
    // The next write is UTF-8 again.
    EXPECT_EQ(f.write(), "SEG+A=\xC3\xA9");
}

}  // namespace

namespace {

// One structure of a chosen separation, with members of a chosen shape,
// under a tagged-delimited message: "S+" then the structure.
struct StructureModel : WriterFixture {
    int32_t str = -1, msgType = -1, type = -1, msg = -1, structure = -1, mS = -1;

    explicit StructureModel(int64_t separation, int64_t standard = 0) : WriterFixture(standard)
    {
        str = b.simpleType(L"string", LT_STRING);
        msgType = b.complexType(L"MsgType", 5);
        type = b.complexType(L"T", 5);
        b.typeProperty(msgType, L"Data Element Separation", int64_t{0});
        b.typeProperty(msgType, L"Tag Data Separator", L"+");
        b.typeProperty(msgType, L"Delimiter", L"'");
        b.typeProperty(type, L"Data Element Separation", separation);
        b.typeProperty(type, L"Delimiter", L"*");
        structure = b.element(L"S", type);
        msg = b.message(L"Msg", msgType);
        mS = member(msgType, structure, 0, -1, L"S");
    }
    int32_t field(const wchar_t* name, int32_t minOccurs, int32_t maxOccurs, int32_t length = 0)
    {
        const int32_t m = member(type, b.element(name, str), minOccurs, maxOccurs);
        if (length) b.memberProperty(m, L"Length", length);
        b.memberProperty(m, L"Repeating Element Delimiter", L"~");
        return m;
    }
    MessageTreeNode& structureNode() { return add(root(msg), mS); }
};

// A structure whose repeats take the service characters' repeating
// delimiter, and a message-level H whose value is a service string.
struct ServiceStringModel : StructureModel {
    int32_t r = -1, h = -1;

    ServiceStringModel() : StructureModel(2)
    {
        b.typeProperty(type, L"Suppress Absent Element Delimiter", int64_t{1});
        r = field(L"R", 1, -1);
        b.memberProperty(r, L"Repeating Element Delimiter", L"<EDIFACT_CS>");
        h = member(msgType, b.element(L"H", str), 0, 1, L"H");
        b.memberProperty(h, L"Interpret Element Value", 1);
        // Structures and the service string in any order.
        b.type(msgType).composition = Composition::UnorderedSet;
        load();
    }
};

TEST(LumoWriterInflexible, OccurrencesOfOneMemberByTheParentsSeparation)
{
    struct Case {
        const char* name;
        int64_t separation;
        int64_t suppress;  // "Suppress Absent Element Delimiter"
        int32_t maxOccurs;
        int32_t length;    // of each field
        const char* written;
    } cases[] = {
        // The present occurrence, then absent ones up to the maximum, each
        // after a repeating element delimiter; the next member after "*".
        {"all delimited, not suppressed", 2, 0, 3, 0, "S+a~~*b"},
        // Only one absent occurrence, whose delimiter is then dropped.
        {"all delimited, suppressed", 2, 1, 3, 0, "S+a*b"},
        {"all delimited, suppressed, unbounded", 2, 1, -1, 0, "S+a*b"},
        {"all delimited, not suppressed, unbounded", 2, 0, -1, 0, "S+a*b"},
        // Fixed-length fields in a variable-length structure: padded to
        // their length, the minimum written; a delimiter only after a member
        // whose number of occurrences varies.
        {"variable, fixed fields", 3, 1, 3, 2, "S+a *b "},
        {"variable, fixed fields, fixed count", 3, 1, 1, 2, "S+a b "},
        {"variable, free fields", 3, 1, 3, 0, "S+a*b"},
        // Fixed length: a bounded member always up to its maximum.
        {"fixed length", 4, 1, 3, 2, "S+a     b "},
        // Data patterns: absent occurrences are counted, nothing written.
        {"data pattern", 8, 1, 3, 2, "S+a b "},
    };
    for (const Case& c : cases) {
        StructureModel f(c.separation);
        f.b.typeProperty(f.type, L"Suppress Absent Element Delimiter", c.suppress);
        const int32_t a = f.field(L"A", 1, c.maxOccurs, c.length);
        const int32_t bb = f.field(L"B", 1, 1, c.length);
        if (c.length) {
            f.b.tag(f.b.memberRow(bb).elementIndex).defaultValueIndex = f.b.value(PWFData(W(L"")));
            f.b.tag(f.b.memberRow(a).elementIndex).defaultValueIndex = f.b.value(PWFData(W(L"")));
        }
        f.load();
        MessageTreeNode& s = f.structureNode();
        f.text(s, a, L"a");
        f.text(s, bb, L"b");
        EXPECT_EQ(f.write(), c.written) << c.name;
    }
}

TEST(LumoWriterInflexible, AbsentTrailingMembersAndTheirDelimiters)
{
    for (int64_t suppress : {0, 1}) {
        StructureModel f(2);
        f.b.typeProperty(f.type, L"Suppress Absent Element Delimiter", suppress);
        const int32_t a = f.field(L"A", 0, 1);
        const int32_t bb = f.field(L"B", 0, 1);
        f.field(L"C", 0, 1);
        f.field(L"D", 0, 1);
        f.load();
        MessageTreeNode& s = f.structureNode();
        (void)a;
        f.text(s, bb, L"b");
        // Without suppression every member keeps its delimiter; with it the
        // delimiters of the absent trailing members are dropped.
        EXPECT_EQ(f.write(), suppress ? "S+*b" : "S+*b**") << suppress;
    }
}

TEST(LumoWriterInflexible, RepeatIndexesPlaceOccurrencesAndTrailingAbsentRepeatsWriteNothing)
{
    // A repeating A (maximum 3, or unbounded) and an unbounded B, under a
    // structure that keeps the delimiters of absent elements (suppress 0)
    // or drops them (suppress 1). The tree gives each occurrence of A its
    // repeat index, as a parse does when empty repeats before it sent
    // nothing.
    struct Occurrence {
        int32_t repeat;
        const wchar_t* value;
    };
    struct Case {
        const char* name;
        int64_t suppress;
        int32_t maxOccurs;
        std::vector<Occurrence> a;
        const wchar_t* b;  // null: no B in the tree
        const char* written;
    } cases[] = {
        {"gap in the middle", 0, -1, {{0, L"a"}, {2, L"c"}}, nullptr, "S+a~~c"},
        {"gap before the first", 0, -1, {{1, L"b"}}, nullptr, "S+~b"},
        {"gaps of a bounded member", 0, 3, {{2, L"c"}}, nullptr, "S+~~c"},
        {"a repeat index beyond the maximum stops at the last", 0, 3, {{0, L"a"}, {7, L"z"}}, nullptr, "S+a~~z"},
        {"side by side", 0, -1, {{0, L"a"}, {1, L"b"}}, L"x", "S+a~b*x"},
        {"absent repeats before B keep its place", 0, -1, {}, L"x", "S+*x"},
        // An unbounded member with no occurrence left at the end writes
        // nothing, not even the delimiter before it.
        {"trailing absent unbounded member", 0, -1, {{0, L"a"}}, nullptr, "S+a"},
        // Dropping absent delimiters, a level writes its occurrences side by
        // side, as its parse would read them.
        {"suppressed: side by side", 1, -1, {{0, L"a"}, {2, L"c"}}, nullptr, "S+a~c"},
    };
    for (const Case& c : cases) {
        StructureModel f(2);
        f.b.typeProperty(f.type, L"Suppress Absent Element Delimiter", c.suppress);
        const int32_t a = f.field(L"A", 0, c.maxOccurs);
        const int32_t bb = f.field(L"B", 0, -1);
        f.load();
        MessageTreeNode& s = f.structureNode();
        for (const Occurrence& o : c.a) f.text(s, a, o.value).repeatIndex(o.repeat);
        if (c.b) f.text(s, bb, c.b);
        EXPECT_EQ(f.write(), c.written) << c.name;
    }
}

TEST(LumoWriterInflexible, ChildrenOutOfDictionaryOrder)
{
    StructureModel f(2);
    const int32_t a = f.field(L"A", 0, 1);
    const int32_t bb = f.field(L"B", 0, 1);
    const int32_t c = f.field(L"C", 0, 1);
    f.load();
    MessageTreeNode& s = f.structureNode();
    f.text(s, a, L"a");
    f.text(s, c, L"c");
    f.text(s, bb, L"b");
    // B is absent at its turn; the B after C is neither written nor reported.
    RecordCapture capture(1);
    EXPECT_EQ(f.write(), "S+a**c");
    EXPECT_TRUE(capture.lines().empty());
}

TEST(LumoWriterInflexible, SelfDefinedNodesAreReportedAndLeftOut)
{
    StructureModel f(2);
    const int32_t a = f.field(L"A", 0, 1);
    const int32_t bb = f.field(L"B", 0, 1);
    f.load();
    MessageTreeNode& s = f.structureNode();
    s.add(L"Stray").category(5).value(PWFData(W(L"x")));
    f.text(s, a, L"a");
    f.text(s, bb, L"b");
    RecordCapture capture(1);
    EXPECT_EQ(f.write(), "S+a*b");
    EXPECT_EQ(capture.lines(),
              std::vector<std::string>{"user CLumoWriterComplexNode::outputSelfDefError #800015E5 | Self-defined "
                                       "element found in a separation type that cannot take self-defining elements. "
                                       "| Stray | ALL ELEMENTS DELIMITED"});
}

TEST(LumoWriterInflexible, FixedLengthChoicesArePaddedToTheirLongestAlternative)
{
    StructureModel f(4);
    const int32_t choice = f.b.complexType(L"Choice", 2);
    f.b.typeProperty(choice, L"Data Element Separation", 4);
    const int32_t s5 = f.member(choice, f.b.element(L"Five", f.str));
    const int32_t s8 = f.member(choice, f.b.element(L"Eight", f.str));
    f.b.memberProperty(s5, L"Length", 5);
    f.b.memberProperty(s8, L"Length", 8);
    const int32_t c = f.member(f.type, f.b.element(L"C", choice));
    const int32_t after = f.field(L"After", 1, 1, 2);
    f.load();
    MessageTreeNode& s = f.structureNode();
    MessageTreeNode& picked = f.add(s, c);
    f.text(picked, s5, L"abc");
    f.text(s, after, L"z");
    EXPECT_EQ(f.write(), "S+abc     z ");

    f.text(picked, s8, L"second");
    EXPECT_EQ(f.write(), "error 0x40001547 | Lumo writing error | Msg {0xC000154E | More than one choice selection has "
                         "been defined}");
}

TEST(LumoWriterInflexible, AL3StructuresTruncateTrailingOptionalMembers)
{
    for (bool underFixedLength : {false, true}) {
        StructureModel f(5);
        const int32_t a = f.field(L"A", 1, 1, 2);
        f.field(L"B", 0, 1, 2);
        f.field(L"C", 1, 1, 2);
        f.field(L"D", 0, 1, 2);
        f.field(L"E", 0, 1, 2);
        int32_t outer = -1;
        if (underFixedLength) {
            const int32_t fixedType = f.b.complexType(L"Fixed", 5);
            f.b.typeProperty(fixedType, L"Data Element Separation", 4);
            outer = f.member(f.msgType, f.b.element(L"O", fixedType), 0, 1, L"O");
            f.member(fixedType, f.structure);
        }
        f.load();
        MessageTreeNode& parent = underFixedLength ? f.add(f.root(f.msg), outer) : f.root(f.msg);
        MessageTreeNode& s = underFixedLength ? f.add(parent, f.b.memberRow(outer).memberId + 1) : f.add(parent, f.mS);
        f.text(s, a, L"aa");
        // Absent members before a mandatory one keep their room, filled with
        // "?"; trailing optional ones go, unless the parent is fixed length.
        EXPECT_EQ(f.write(), underFixedLength ? "O+aa????????" : "S+aa????") << underFixedLength;
    }
}

TEST(LumoWriterInflexible, ListAndUnionChildrenAreRefusedBeforeAnythingOfThemIsWritten)
{
    StructureModel f(2);
    const int32_t list = f.b.listType(L"list", f.str);
    const int32_t uni = f.b.unionType(L"union");
    const int32_t a = f.field(L"A", 0, 1);
    const int32_t l = f.member(f.type, f.b.element(L"L", list));
    const int32_t u = f.member(f.type, f.b.element(L"U", uni));
    f.load();
    MessageTreeNode& s = f.structureNode();
    f.text(s, a, L"a");
    f.text(s, l, L"x y");
    EXPECT_EQ(f.write(), "error 0x40001547 | Lumo writing error | Msg {0xC0001550 | Element is based on a list type. "
                         "The Lumo format does not support list types. | L}");
    (void)u;
    StructureModel g(2);
    const int32_t uni2 = g.b.unionType(L"union");
    const int32_t u2 = g.member(g.type, g.b.element(L"U", uni2));
    g.load();
    g.text(g.structureNode(), u2, L"x");
    EXPECT_EQ(g.write(), "error 0x40001547 | Lumo writing error | Msg {0xC0001553 | Element is based on a Union type. "
                         "The Lumo format does not support Union types. | U}");
}

TEST(LumoWriterInflexible, TypesThatContainThemselvesEndInANumberedError)
{
    StructureModel f(4);
    const int32_t a = f.field(L"A", 1, 1, 1);
    f.b.tag(f.b.memberRow(a).elementIndex).defaultValueIndex = f.b.value(PWFData(W(L"x")));
    const int32_t self = f.member(f.type, f.structure, 1, 1);
    (void)self;
    f.load();
    f.structureNode();
    EXPECT_EQ(f.write(), "error 0x40001547 | Lumo writing error | Msg {0x4000153A | The message nests more deeply "
                         "than the writer can follow | S | 256}");
}

}  // namespace

namespace {

TEST(LumoWriterTagged, FixedAndEncodedLengthsAfterTheTag)
{
    StructureModel f(7);
    f.b.typeProperty(f.type, L"Tag Data Separator", L"=");
    f.b.typeProperty(f.type, L"Length Of Encoded Length", 3);
    f.b.typeProperty(f.type, L"Extra Chars In Encoded Length", 1);
    const int32_t a = f.member(f.type, f.b.element(L"A", f.str), 0, 1, L"A");
    const int32_t inner = f.b.complexType(L"Inner", 5);
    f.b.typeProperty(inner, L"Data Element Separation", 1);
    f.b.typeProperty(inner, L"Tag Data Separator", L":");
    const int32_t g = f.member(f.type, f.b.element(L"G", inner), 0, 1, L"G");
    const int32_t x = f.member(inner, f.b.element(L"X", f.str), 0, 1, L"X");
    f.b.memberProperty(x, L"Length", 4);
    f.b.memberProperty(x, L"Justification", 2);
    f.load();
    MessageTreeNode& s = f.structureNode();
    f.text(s, a, L"hello");
    f.text(f.add(s, g), x, L"ab");
    // Each child's length counts what follows its length field, plus one.
    EXPECT_EQ(f.write(), "S+A=006helloG=007X:  ab");
}

TEST(LumoWriterTLOG, BooleanChildrenBecomeTheBitsOfOnePackedNumber)
{
    StructureModel f(2, 5);
    const int32_t boolean = f.b.simpleType(L"boolean", LT_BOOLEAN);
    std::vector<int32_t> bits;
    for (int i = 0; i < 3; ++i) {
        const int32_t m = f.member(f.type, f.b.element(i == 0 ? L"B0" : i == 1 ? L"B1" : L"B2", boolean));
        f.b.memberProperty(m, L"Physical Type", L"M");
        bits.push_back(m);
    }
    f.load();
    ASSERT_EQ(f.d->getLumoTypeDefinitions().get(static_cast<unsigned int>(f.type)).dataElementSeparation, 9);
    MessageTreeNode& s = f.structureNode();
    f.add(s, bits[0], PWFData(true));
    f.add(s, bits[1], PWFData(false));
    f.add(s, bits[2], PWFData(true));
    EXPECT_EQ(f.write(), "S+\x05");

    // More children than bits: the first 64 make the number, the rest are
    // passed while false (a parse reads them so); a true one is refused.
    MessageTreeNode& many = f.structureNode();
    for (int i = 0; i < 70; ++i) f.add(many, bits[0], PWFData(i == 0 || i == 63));
    EXPECT_EQ(f.write(), std::string("S+") + "\x09\x22\x33\x72\x03\x68\x54\x77\x58\x09");
    MessageTreeNode& past = f.structureNode();
    for (int i = 0; i < 70; ++i) f.add(past, bits[0], PWFData(i == 0 || i == 64));
    EXPECT_EQ(f.write(), "error 0x40001547 | Lumo writing error | Msg {0x40001547 | A TLOG bitfield holds 64 bits: "
                         "a bit past them cannot be set | B0}");
}

TEST(LumoWriterTLOG, OutsideMessagingStandardFiveTheTypeIsWrittenByTheInflexibleRules)
{
    StructureModel f(9);
    const int32_t boolean = f.b.simpleType(L"boolean", LT_BOOLEAN);
    f.b.messageSetProperty(L"Boolean True Representation", L"1");
    f.b.messageSetProperty(L"Boolean False Representation", L"0");
    const int32_t b0 = f.member(f.type, f.b.element(L"B0", boolean));
    const int32_t b1 = f.member(f.type, f.b.element(L"B1", boolean));
    f.load();
    MessageTreeNode& s = f.structureNode();
    f.add(s, b0, PWFData(true));
    f.add(s, b1, PWFData(false));
    EXPECT_EQ(f.write(), "S+10");
}

// A message whose second segment holds an embedded message of another
// message set: the embedded one writes decimals with ",", the outer one
// with "."; the outer's markup waits on EDIFACT service strings.
struct EmbeddingModel : TaggedModel {
    DictBuilder inner{L"LUMO"};
    std::unique_ptr<CLumoDictionaryInfo> innerDescriptor;
    int32_t decimal = -1, mEmbed = -1, mD = -1, innerMsg = -1, innerType = -1, innerD = -1;

    EmbeddingModel()
    {
        decimal = b.simpleType(L"decimal", LT_DECIMAL);
        b.messageSetProperty(L"Decimal Point", L"<EDIFACT_DEC_NOTATION>");
        b.typeProperty(msgType, L"Delimiter", L"<EDIFACT_GROUP_TERM>");
        mD = member(segType, b.element(L"D", decimal), 0, 1, L"D");
        b.memberProperty(mD, L"Precision", -1);
        const int32_t holder = b.complexType(L"Holder", 7);
        b.typeProperty(holder, L"Data Element Separation", 6);
        mEmbed = member(msgType, b.element(L"EMB", holder), 0, 1, L"EMB");
        // Segments before and after the embedded message.
        b.type(msgType).composition = Composition::UnorderedSet;

        inner.messageSetProperty(L"Messaging Standard", int64_t{0});
        inner.messageSetProperty(L"Default CCSID", 1208);
        inner.messageSetProperty(L"Trim Fix Len String", int64_t{0});
        inner.messageSetProperty(L"Tag Length", int64_t{0});
        inner.messageSetProperty(L"Decimal Point", L",");
        const int32_t innerDecimal = inner.simpleType(L"decimal", LT_DECIMAL);
        innerType = inner.complexType(L"InnerType", 5);
        inner.typeProperty(innerType, L"Data Element Separation", int64_t{0});
        inner.typeProperty(innerType, L"Tag Data Separator", L"#");
        inner.typeProperty(innerType, L"Delimiter", L"/");
        innerD = inner.member(innerType, inner.element(L"ID", innerDecimal), 1, -1);
        inner.memberProperty(innerD, L"Tag", L"ID");
        inner.memberProperty(innerD, L"Precision", -1);
        innerMsg = inner.message(L"Inner", innerType);
        innerDescriptor.reset(new CLumoDictionaryInfo);
        inner.loadInto(*innerDescriptor);
    }

    // Msg: SEG(D=1.5) EMB(Inner(ID=2.5, ID=...)) SEG(D=3.5)
    void build(const wchar_t* secondInnerValue = nullptr, const DictionaryInfo* embeddedDescriptor = nullptr)
    {
        MessageTreeNode& msg = root(this->msg);
        add(add(msg, mSeg), mD, PWFData(W(L"1.5"), LT_DECIMAL));
        MessageTreeNode& holder = add(msg, mEmbed);
        MessageTreeNode& embedded = holder.add(L"Inner").category(6).tagIndex(innerMsg).typeIndex(innerType);
        embedded.embedded(embeddedDescriptor ? embeddedDescriptor : innerDescriptor.get());
        auto field = [&](const wchar_t* v) {
            embedded.add(L"ID")
                .memberIndex(inner.memberIndex(innerD))
                .tagIndex(inner.memberRow(innerD).elementIndex)
                .typeIndex(inner.memberRow(innerD).typePropertiesIndex)
                .value(PWFData(W(v), LT_DECIMAL));
        };
        field(L"2.5");
        if (secondInnerValue) field(secondInnerValue);
        add(add(msg, mSeg), mD, PWFData(W(L"3.5"), LT_DECIMAL));
    }
};

TEST(LumoWriterEmbedded, AnEmbeddedMessageIsWrittenWithItsOwnMessageSet)
{
    EmbeddingModel f;
    f.load();
    f.build();
    EXPECT_EQ(f.write(), "SEG+D=1.5'EMB+ID#2,5'SEG+D=3.5");
    EXPECT_EQ(f.worker.depth(), 1u);
    EXPECT_EQ(f.writer.getLumoWireFormatDescriptor(), f.d.get());
}

TEST(LumoWriterEmbedded, AFailureInsideReleasesTheEmbeddedDescriptor)
{
    EmbeddingModel f;
    f.load();
    f.build(L"not a number");
    const std::string written = f.write();
    EXPECT_EQ(written.substr(0, 57), "error 0x40001547 | Lumo writing error | Inner {0xC0001700");
    EXPECT_EQ(f.worker.depth(), 1u);
    EXPECT_EQ(f.writer.getLumoWireFormatDescriptor(), f.d.get());
    // The worker's writer goes on with the next message.
    f.build();
    EXPECT_EQ(f.write(), "SEG+D=1.5'EMB+ID#2,5'SEG+D=3.5");
}

TEST(LumoWriterEmbedded, ADescriptorThatIsNotALumoOneIsRefused)
{
    EmbeddingModel f;
    f.load();
    StdDictionaryInfo foreign;
    f.build(nullptr, &foreign);
    EXPECT_EQ(f.write(), "error 0x40001547 | Lumo writing error | Inner {0x40001537 | An attempt was made to "
                         "parse/write but no descriptor was loaded for the Lumo worker | Lumo}");
    EXPECT_EQ(f.worker.depth(), 1u);
    EXPECT_EQ(f.writer.getLumoWireFormatDescriptor(), f.d.get());
}

}  // namespace

namespace {

// Members without an element of their own are left out of the tree: their
// children carry them in their partial member paths.
TEST(LumoWriterGroups, RepeatingGroupsUnderATaggedMessage)
{
    TaggedModel f;
    const int32_t groupType = f.b.complexType(L"PartyGroup", 5);
    f.b.typeProperty(groupType, L"Data Element Separation", int64_t{0});
    f.b.typeProperty(groupType, L"Tag Data Separator", L"+");
    f.b.typeProperty(groupType, L"Delimiter", L"'");
    const int32_t nad = f.member(groupType, f.b.element(L"NAD", f.str), 1, 1, L"NAD");
    const int32_t cta = f.member(groupType, f.b.element(L"CTA", f.str), 0, 1, L"CTA");
    const int32_t group = f.b.localMember(f.msgType, L"PartyGroup", groupType, 'G', 0, -1);
    const int32_t z = f.member(f.msgType, f.b.element(L"Z", f.str), 0, 1, L"Z");
    f.load();
    const int32_t groupRow = f.b.memberIndex(group);
    MessageTreeNode& msg = f.root(f.msg);
    f.text(f.add(msg, f.mSeg), f.mA, L"a");
    f.text(msg, nad, L"n1").partialMemberPath({{0, groupRow}});
    f.text(msg, cta, L"c1").partialMemberPath({{0, groupRow}});
    f.text(msg, nad, L"n2").partialMemberPath({{1, groupRow}});
    f.text(msg, z, L"z");
    EXPECT_EQ(f.write(), "SEG+A=a'NAD+n1'CTA+c1'NAD+n2'Z+z");
}

// A self-defined tag takes a release where a member that may follow has its
// tag, found also inside groups found by their content. Loop holds two such
// groups of itself before NAD: each is searched once, where a search of
// every way into it would take 2^64 steps.
TEST(LumoWriterGroups, GroupsThatContainThemselvesAreSearchedOnceForATag)
{
    TaggedModel f;
    f.b.messageSetProperty(L"Escape Character", L"?");
    f.b.messageSetProperty(L"Reserved Chars", L"?+'=:");
    const int32_t loop = f.b.complexType(L"Loop", 5);
    f.b.typeProperty(loop, L"Data Element Separation", int64_t{0});
    f.b.typeProperty(loop, L"Tag Data Separator", L"+");
    f.b.typeProperty(loop, L"Delimiter", L"'");
    f.b.localMember(loop, L"Inner1", loop, 'G', 0, 1);
    f.b.localMember(loop, L"Inner2", loop, 'G', 0, 1);
    f.member(loop, f.b.element(L"NAD", f.str), 0, 1, L"NAD");
    f.b.localMember(f.msgType, L"Outer", loop, 'G', 0, 1);
    f.load();
    for (const auto& c : {std::pair<const wchar_t*, const char*>{L"QQ", "SEG+A=a'QQ+x"},
                          {L"NAD", "SEG+A=a'?NAD+x"}}) {
        MessageTreeNode& msg = f.root(f.msg);
        f.text(f.add(msg, f.mSeg), f.mA, L"a");
        msg.add(c.first).category(5).value(PWFData(W(L"x")));
        EXPECT_EQ(f.write(), c.second);
    }
}

TEST(LumoWriterGroups, AGroupInsideADelimitedStructure)
{
    StructureModel f(2);
    const int32_t groupType = f.b.complexType(L"G", 5);
    f.b.typeProperty(groupType, L"Data Element Separation", 2);
    f.b.typeProperty(groupType, L"Delimiter", L"*");
    const int32_t a = f.field(L"A", 0, 1);
    const int32_t group = f.b.localMember(f.type, L"Group", groupType, 'G', 0, 1);
    const int32_t bb = f.field(L"B", 0, 1);
    const int32_t x = f.member(groupType, f.b.element(L"X", f.str), 0, 1);
    const int32_t y = f.member(groupType, f.b.element(L"Y", f.str), 0, 1);
    f.load();
    const int32_t groupRow = f.b.memberIndex(group);
    MessageTreeNode& s = f.structureNode();
    f.text(s, a, L"a");
    f.text(s, x, L"x").partialMemberPath({{0, groupRow}});
    f.text(s, y, L"y").partialMemberPath({{0, groupRow}});
    f.text(s, bb, L"b");
    EXPECT_EQ(f.write(), "S+a*x*y*b");
    // Absent, the group keeps its members' places, each with its delimiter.
    MessageTreeNode& t = f.structureNode();
    f.text(t, bb, L"b");
    EXPECT_EQ(f.write(), "S+***b");
}

TEST(LumoWriterLeaf, LengthsJustificationAndPaddingFromTheDictionary)
{
    struct Case {
        const char* name;
        int64_t separation;
        bool nullable;
        PWFData value;
        const char* written;
    } cases[] = {
        // Booleans in a fixed-length structure: the longest text, left.
        {"fixed, nullable boolean", 4, true, PWFData(false), "S+no  z"},
        {"fixed, boolean", 4, false, PWFData(false), "S+no z"},
        // Variable-length: true and false differ in length, so no length.
        {"variable, boolean", 3, false, PWFData(false), "S+no*z"},
    };
    for (const Case& c : cases) {
        StructureModel f(c.separation);
        f.b.messageSetProperty(L"Boolean True Representation", L"yes");
        f.b.messageSetProperty(L"Boolean False Representation", L"no");
        f.b.messageSetProperty(L"Boolean Null Representation", L"none");
        const int32_t boolean = f.b.simpleType(L"boolean", LT_BOOLEAN);
        const int32_t e = f.b.element(L"Flag", boolean);
        f.b.tag(e).nillable = c.nullable ? 1 : 0;
        const int32_t flag = f.member(f.type, e);
        const int32_t after = f.field(L"After", 1, 1, c.separation == 4 ? 1 : 0);
        f.load();
        MessageTreeNode& s = f.structureNode();
        f.add(s, flag, c.value);
        f.text(s, after, L"z");
        EXPECT_EQ(f.write(), c.written) << c.name;
    }
}

// A structure whose left-justified Data takes its length from the integer
// Count written before it.
struct LengthReferenceModel : StructureModel {
    int32_t count = -1, data = -1;

    LengthReferenceModel() : StructureModel(3)
    {
        const int32_t integer = b.simpleType(L"int", LT_INTEGER);
        count = member(type, b.element(L"Count", integer));
        data = field(L"Data", 1, 1);
        b.memberProperty(data, L"Length Reference", count);
        b.memberProperty(data, L"Justification", 1);
        load();
    }
};

TEST(LumoWriterLeaf, LengthReferencesTakeTheIntegerWrittenBefore)
{
    LengthReferenceModel f;
    const int32_t count = f.count, data = f.data;
    MessageTreeNode& s = f.structureNode();
    f.add(s, count, PWFData(4LL));
    f.text(s, data, L"ab");
    EXPECT_EQ(f.write(), "S+4*ab  ");
    // A null count is not stored: the data has no length then (-1).
    MessageTreeNode& t = f.structureNode();
    f.add(t, count, PWFData(LT_INTEGER));
    f.text(t, data, L"ab");
    CLumoWriter fresh(&writerOwner());
    fresh.setLumoWireFormatDescriptor(f.d.get());
    fresh.setFIMessageTree(&f.tree);
    ByteOutputBuffer out;
    fresh.write(&out, nullptr, 0);
    EXPECT_EQ(out.text(), "S+*ab");
}

// A write prepares each kind of simple child once and reuses it: what
// changes within one write must reach every later child of the kind.
TEST(LumoWriterLeaf, ChildrenOfOneKindFollowWhatChangesWithinAWrite)
{
    // Lengths taken from the data: each structure's own count.
    {
        LengthReferenceModel f;
        const int32_t count = f.count, data = f.data;
        MessageTreeNode& msg = f.root(f.msg);
        for (long long n : {4LL, 2LL, 3LL}) {
            MessageTreeNode& s = f.add(msg, f.mS);
            f.add(s, count, PWFData(n));
            f.text(s, data, L"ab");
        }
        EXPECT_EQ(f.write(), "S+4*ab  'S+2*ab'S+3*ab ");
    }
    // Repeating element delimiters from the service characters: a service
    // string between two structures changes the second one's.
    {
        ServiceStringModel f;
        const int32_t r = f.r, h = f.h;
        MessageTreeNode& msg = f.root(f.msg);
        MessageTreeNode& s1 = f.add(msg, f.mS);
        f.text(s1, r, L"a");
        f.text(s1, r, L"b");
        f.text(msg, h, L"|+.? ~");
        MessageTreeNode& s2 = f.add(msg, f.mS);
        f.text(s2, r, L"c");
        f.text(s2, r, L"d");
        EXPECT_EQ(f.write(), "S+a:b'H+|+.? ~'S+c|d");
    }
}

// A writer keeps its leaves and room from one write to the next: nothing a
// write prepared or changed may reach the next one.
TEST(LumoWriter, EachWriteOfAKeptWriterStartsFromItsOwnSettings)
{
    // A service string changes the delimiters for the rest of its own write.
    {
        ServiceStringModel f;
        const int32_t r = f.r, h = f.h;
        MessageTreeNode& msg = f.root(f.msg);
        f.text(msg, h, L"|+.? ~");
        MessageTreeNode& s = f.add(msg, f.mS);
        f.text(s, r, L"a");
        f.text(s, r, L"b");
        EXPECT_EQ(f.write(), "H+|+.? ~'S+a|b");
        f.tree.clear();
        MessageTreeNode& alone = f.add(f.root(f.msg), f.mS);
        f.text(alone, r, L"a");
        f.text(alone, r, L"b");
        EXPECT_EQ(f.write(), "S+a:b");
    }
    // Other descriptors with the same rows, one after the other and one
    // loaded in place of the first.
    TaggedModel f;
    f.b.typeProperty(f.segType, L"Observe Element Length", 1);
    f.load();
    TaggedModel padded;
    padded.b.typeProperty(padded.segType, L"Observe Element Length", 1);
    padded.b.memberProperty(padded.mB, L"Length", 3);
    padded.b.memberProperty(padded.mB, L"Justification", 1);
    padded.load();
    MessageTreeNode& s = f.add(f.root(f.msg), f.mSeg);
    f.text(s, f.mA, L"x");
    f.text(s, f.mB, L"y");
    EXPECT_EQ(f.write(), "SEG+A=x:B=y");
    f.writer.setLumoWireFormatDescriptor(padded.d.get());
    EXPECT_EQ(f.write(), "SEG+A=x:B=y  ");
    f.writer.setLumoWireFormatDescriptor(f.d.get());
    EXPECT_EQ(f.write(), "SEG+A=x:B=y");
    // A descriptor made anew where the last one was: the same address
    // with other rows.
    f.b.memberProperty(f.mB, L"Length", 2);
    f.b.memberProperty(f.mB, L"Justification", 1);
    CLumoDictionaryInfo* place = f.d.get();
    place->~CLumoDictionaryInfo();
    new (place) CLumoDictionaryInfo;
    f.b.loadInto(*place);
    EXPECT_EQ(f.write(), "SEG+A=x:B=y ");
}

TEST(LumoWriterLeaf, AbsentAL3MembersArePaddedWithQuestionMarks)
{
    StructureModel f(5);
    const int32_t a = f.field(L"A", 1, 1, 3);
    f.field(L"B", 1, 1, 3);
    f.load();
    f.text(f.structureNode(), a, L"x");
    EXPECT_EQ(f.write(), "S+x  ???");
}

TEST(LumoWriterSubTree, ALoneSimpleElementIsWrittenByTheLeafAlone)
{
    TaggedModel f;
    f.load();
    MessageInfo info;
    info.setProperty(W(L"subTreeBitStream"), int64_t{1});
    f.tree.root(L"lone").category(1).value(PWFData(-12LL));
    EXPECT_EQ(f.write(&info), "-12");
    // A segment as the root: a complex node.
    MessageTreeNode& seg = f.tree.root(L"SEG").category(3).memberIndex(f.b.memberIndex(f.mSeg)).tagIndex(f.seg).typeIndex(
        f.segType);
    f.text(seg, f.mA, L"a");
    f.text(seg, f.mB, L"b");
    EXPECT_EQ(f.write(&info), "A=a:B=b");
}

}  // namespace

namespace {

TEST(LumoWriterEmbedded, MessageTypesTakeOneDefinedMessage)
{
    // Two different messages in one message type.
    EmbeddingModel f;
    f.load();
    MessageTreeNode& msg = f.root(f.msg);
    MessageTreeNode* holder = &f.add(msg, f.mEmbed);
    holder->add(L"Inner").category(6).tagIndex(f.innerMsg).typeIndex(f.innerType).embedded(f.innerDescriptor.get());
    holder->add(L"Other").category(6).tagIndex(f.seg).typeIndex(f.segType);
    // The failure names the message around the node where it happened.
    EXPECT_EQ(f.write(), "error 0x40001547 | Lumo writing error | Other {0xC0001551 | More than one message is "
                         "present in a message type}");
    EXPECT_EQ(f.worker.depth(), 1u);

    // A first message the dictionary does not define.
    MessageTreeNode& again = f.root(f.msg);
    f.add(again, f.mEmbed).add(L"Unknown").category(6);
    EXPECT_EQ(f.write(), "error 0x40001547 | Lumo writing error | Unknown {0xC000154D | Incoming message not "
                         "defined.}");
}

TEST(LumoWriter, SeparationsThatDoNotFitTheCompositionAreRefused)
{
    for (int64_t composition : {7, 5}) {
        TaggedModel f;
        const int32_t bad = f.b.complexType(L"Bad", static_cast<int32_t>(composition));
        f.b.typeProperty(bad, L"Data Element Separation", composition == 7 ? 2 : 6);
        const int32_t m = f.member(f.msgType, f.b.element(L"BAD", bad), 0, 1, L"BAD");
        f.load();
        f.add(f.root(f.msg), m);
        EXPECT_EQ(f.write(), "error 0x40001547 | Lumo writing error | Msg {0xC0001549 | Element separation technique "
                             "is not valid | BAD}")
            << composition;
    }
}

}  // namespace
