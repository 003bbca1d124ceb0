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
    EXPECT_EQ(f.write(), "SEG+A=x:B=y'SEG+A=z:N=-42");
    EXPECT_EQ(f.lastResult, 0);
}

}  // namespace
