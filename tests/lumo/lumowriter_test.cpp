// The Lumo writer over message trees built node by node: the bytes written
// for each separation kind, the markup held back and dropped, absent and
// repeated members, and the numbered failures.
#include "lumowriter.h"

#include "lumowritercomplexnode.h"
#include "recordcapture.h"
#include "vornmessages.h"
#include "writerfixture.h"

#include <gtest/gtest.h>

namespace {

// Segments tagged on their member rows ("SEG+"), ended by "'"; fields tagged
// "F=" and separated by ":".
struct TaggedModel : WriterFixture {
    // Row indexes handed out by the builder b; -1 until the constructor fills them in. Tests use
    // them both to add properties and to name the member a node stands for.
    int32_t str = -1, integer = -1, msgType = -1, segType = -1, msg = -1, seg = -1;
    int32_t mSeg = -1, mA = -1, mB = -1, mN = -1;

    // Builds the dictionary rows but does not load them, so a test can still change types and
    // members through b before it calls load(). The containing type supplies the markup of its
    // members: MsgType gives "SEG" its "+" and puts "'" between segments, SegType gives "A" its
    // "=" and puts ":" between fields.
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
        // SEG may repeat, which the tests use to check the delimiter between two occurrences.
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

// One message that mixes four kinds of child: a plain segment, a node unknown to the dictionary, a
// group that has a value of its own as well as a field, and a node held as raw bytes.
TEST(LumoWriterTagged, GroupMarkupSimpleContentSelfDefinedAndRawChildren)
{
    TaggedModel f;
    const int32_t wrapped = f.b.complexType(L"Wrapped", 5);
    const int32_t derived = f.b.derivedType(L"code", f.integer);
    // Basing the complex type on a type derived from int is what lets a W node carry the value 7
    // beside its child X.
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
    // W takes "+" from MsgType, then opens its own group. Its value comes straight after "(" and
    // counts as the first item, so ":" stands before X. ZZ is treated like any field of SegType
    // and gets "=". The raw bytes replace only the content of the last SEG; its tag and the
    // closing "}" are still written.
    EXPECT_EQ(f.write(), "{SEG+A=a:ZZ=-3'W+(7:X=x)'SEG+<raw>}");
}

// Delimiters given as placeholders are resolved when they are written, so a value met during the
// write can change them for everything after it.
TEST(LumoWriterTagged, ServiceStringsChangeTheDelimitersThatFollow)
{
    TaggedModel f;
    f.b.typeProperty(f.msgType, L"Delimiter", L"<EDIFACT_GROUP_TERM>");
    f.b.typeProperty(f.segType, L"Delimiter", L"<EDIFACT_CS>");
    // Marks A as a field whose value is read as a service string once it has been written.
    f.b.memberProperty(f.mA, L"Interpret Element Value", 1);
    f.load();
    MessageTreeNode& msg = f.root(f.msg);
    MessageTreeNode& s1 = f.add(msg, f.mSeg);
    // By position, "|" replaces ":" as the field delimiter and "~" replaces "'" as the segment
    // delimiter.
    f.text(s1, f.mA, L"|+.? ~");
    f.text(s1, f.mB, L"b");
    MessageTreeNode& s2 = f.add(msg, f.mSeg);
    f.text(s2, f.mA, L"c");
    f.text(s2, f.mB, L"d");
    // The value of A goes out as it stands, and the very next delimiter is already the new "|".
    // The second A holds only "c", which leaves the delimiters as they are, so "|" is still used
    // before B=d.
    EXPECT_EQ(f.write(), "SEG+A=|+.? ~|B=b~SEG+A=c|B=d");
}

// A value that does not fit its fixed length stops the write. The same writer must then start
// afresh, with no markup left from the broken-off message.
TEST(LumoWriter, FailuresAreWrappedAndLeaveTheWriterUsable)
{
    TaggedModel f;
    // Together with the observed length and the justification below, this makes B a fixed field of
    // two characters: longer values are refused and shorter ones are padded.
    f.b.memberProperty(f.mB, L"Length", 2);
    f.b.typeProperty(f.segType, L"Observe Element Length", 1);
    f.b.memberProperty(f.mB, L"Justification", 1);
    f.load();
    MessageTreeNode& msg = f.root(f.msg);
    MessageTreeNode& s = f.add(msg, f.mSeg);
    f.text(s, f.mA, L"ok");
    f.text(s, f.mB, L"too long");
    // The outer error names the message being written, and the braces hold its cause: the field,
    // its type, the allowed length 2, the actual length 8 and the value.
    EXPECT_EQ(f.write(), "error 0x40001547 | Lumo writing error | Msg {0x4000153C | A string data item is too long for "
                         "a fixed length field | B | STRING | 2 | 8 | too long}");
    s.add(L"again");
    // The output expected below has a single SEG, so the message built here takes the place of the
    // failed one.
    MessageTreeNode& good = f.add(f.root(f.msg), f.mSeg);
    f.text(good, f.mA, L"ok");
    f.text(good, f.mB, L"b");
    // "b" fills one of the two characters of B, and a space on the right fills the other.
    EXPECT_EQ(f.write(), "SEG+A=ok:B=b ");
}

TEST(LumoWriter, WritesNothingWithoutATreeAndRefusesWhatItCannotWriteWith)
{
    TaggedModel f;
    f.load();
    // A writer of its own, because the fixture's writer may already have been given a tree and a
    // descriptor. Here each is set one step at a time.
    CLumoWriter writer(&writerOwner());
    ByteOutputBuffer out;
    {
        RecordCapture capture(3);
        EXPECT_EQ(writer.write(&out, nullptr, 0), 0);
        // With no tree set, the call returns 0 after its entry record alone; an empty tree, below,
        // adds a trace line. The records are what tells the two cases apart.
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
    // Turns the outcome of a write into text. Just VornException is caught, so an exception of
    // another type still fails the test.
    auto failure = [&](WritableBitstreamBuffer* buffer) {
        try {
            writer.write(buffer, nullptr, 0);
        } catch (const VornException& e) {
            return describe(e);
        }
        return std::string("no failure");
    };
    // A tree with content is what makes the descriptor necessary; the two calls above returned 0
    // without one.
    EXPECT_EQ(failure(&out),
              "0x40001537 | An attempt was made to parse/write but no descriptor was loaded for the Lumo worker | Lumo");
    writer.setLumoWireFormatDescriptor(f.d.get());
    EXPECT_EQ(failure(nullptr), "0x40001547 | Lumo writing error | no output buffer");
    EXPECT_EQ(failure(&out), "no failure");
    // A SEG without fields still gets its tag and separator, and no field markup follows.
    EXPECT_EQ(out.text(), "SEG+");
}

TEST(LumoWriter, MessagePropertiesOfTheFirstInitialisationChooseCodePageAndOrder)
{
    TaggedModel f;
    f.load();
    // This letter is U+00E9, which UTF-16 writes as the two bytes 00 E9, so the result shows both
    // the code page and the byte order.
    f.text(f.add(f.root(f.msg), f.mSeg), f.mA, L"\u00e9");
    MessageInfo info;
    info.setProperty(W(L"ccsid"), int64_t{1200});
    info.setProperty(W(L"encoding"), int64_t{0x11});
    info.setProperty(W(L"subTreeBitStream"), int64_t{1});
    // Seven characters of two bytes each, high byte first. The length 14 has to be given because
    // the literal starts with a zero byte, where a plain C string would end.
    EXPECT_EQ(f.write(&info), std::string("\0S\0E\0G\0+\0A\0=\0\xE9", 14));
    EXPECT_TRUE(f.writer.isSubTreeMode());
    // Sub-tree mode is never cleared; code page and order go back to their
    // defaults without message information.
    f.writer.initializeWrite(nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(f.writer.isSubTreeMode());
    // 1208 is UTF-8, so the 1200 of the earlier write has not been carried over.
    EXPECT_EQ(f.writer.getCcsid(), 1208);
    EXPECT_EQ(f.writer.getByteOrder(), ENDIAN_LITTLE);
}

}  // namespace
