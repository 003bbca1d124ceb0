// Lumo writes per second: a message tree built once, written many times
// through CLumoWriter into a byte buffer, at several sizes to show that the
// cost grows linearly with the message (bytes_per_second stays level, and
// "lumowrite/complexity" fits the times to N). The 3-segment case is a
// small message, where the set-up of each write weighs most.
//
// The message is EDIFACT-like: repeated segments "SEG+A=...:B=...:N=..."
// ended by "'", each field tagged and the segment's fields separated by ":";
// strings of 0 to 16 letters and digits and integers up to six digits. The
// baseline walks the same tree and appends the same bytes to a string
// without any Lumo logic (tags and separators known in advance): it is the
// ceiling the writer's figure is compared with.
#include "bytebuffers.h"
#include "dictbuilder.h"
#include "lumodictionaryinfo.h"
#include "lumowriter.h"
#include "benchsupport.h"
#include "messagetree.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

namespace {

struct Model {
    DictBuilder b{L"LUMO"};
    std::unique_ptr<CLumoDictionaryInfo> d;
    int32_t msgType, segType, seg, msg, mSeg, mA, mB, mN;

    Model()
    {
        b.messageSetProperty(L"Messaging Standard", int64_t{0});
        b.messageSetProperty(L"Default CCSID", 1208);
        b.messageSetProperty(L"Trim Fix Len String", int64_t{0});
        b.messageSetProperty(L"Tag Length", int64_t{0});
        b.messageSetProperty(L"Escape Character", L"?");
        b.messageSetProperty(L"Reserved Chars", L"+:'?");
        const int32_t str = b.simpleType(L"string", LT_STRING);
        const int32_t integer = b.simpleType(L"int", LT_INTEGER);
        msgType = b.complexType(L"MsgType", 5);
        segType = b.complexType(L"SegType", 5);
        for (int32_t t : {msgType, segType}) b.typeProperty(t, L"Data Element Separation", int64_t{0});
        b.typeProperty(msgType, L"Tag Data Separator", L"+");
        b.typeProperty(msgType, L"Delimiter", L"'");
        b.typeProperty(segType, L"Tag Data Separator", L"=");
        b.typeProperty(segType, L"Delimiter", L":");
        seg = b.element(L"SEG", segType);
        msg = b.message(L"Msg", msgType);
        mSeg = b.member(msgType, seg, 1, -1);
        b.memberProperty(mSeg, L"Tag", L"SEG");
        mA = b.member(segType, b.element(L"A", str));
        mB = b.member(segType, b.element(L"B", str));
        mN = b.member(segType, b.element(L"N", integer));
        b.memberProperty(mA, L"Tag", L"A");
        b.memberProperty(mB, L"Tag", L"B");
        b.memberProperty(mN, L"Tag", L"N");
        d.reset(new CLumoDictionaryInfo);
        b.loadInto(*d);
    }

    MessageTreeNode& child(MessageTreeNode& parent, int32_t memberId, const wchar_t* name)
    {
        const SMD_STRUCTURE_ELEMENT_DEFINITION& row = b.memberRow(memberId);
        return parent.add(name).memberId(memberId).memberIndex(b.memberIndex(memberId)).tagIndex(row.elementIndex)
            .typeIndex(row.typePropertiesIndex);
    }

    // The tree of segments segments, the same for every run.
    void build(MessageTree& tree, int64_t segments)
    {
        static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        std::mt19937 random(20240229);
        auto word = [&]() {
            const int n = static_cast<int>(random() % 17);
            VornWstring s;
            for (int i = 0; i < n; ++i) {
                const unsigned short u = static_cast<unsigned short>(alphabet[random() % 36]);
                s.appendInternal(&u, 1, 0);
            }
            return s;
        };
        MessageTreeNode& root = tree.root(L"Msg").category(6).tagIndex(msg).typeIndex(msgType);
        for (int64_t i = 0; i < segments; ++i) {
            MessageTreeNode& s = child(root, mSeg, L"SEG").category(3);
            child(s, mA, L"A").category(1).value(PWFData(word()));
            child(s, mB, L"B").category(1).value(PWFData(word()));
            child(s, mN, L"N").category(1).value(PWFData(static_cast<long long>(random() % 1000000)));
        }
    }
};

Model& model()
{
    static Model m;
    return m;
}

void writeTree(benchmark::State& state, int64_t segments)
{
    Model& m = model();
    MessageTree tree;
    m.build(tree, segments);
    VornNamedLogSource owner(convertString(L"bench"), convertString(L"bench"), convertString(L"bench"));
    CLumoWriter writer(&owner);
    writer.initializeWrite(nullptr, nullptr, nullptr, nullptr);
    writer.setLumoWireFormatDescriptor(m.d.get());
    writer.setFIMessageTree(&tree);
    int64_t bytes = 0;
    const unsigned long long before = vornbench::allocations();
    for (auto _ : state) {
        ByteOutputBuffer out;
        writer.write(&out, nullptr, 0);
        bytes += out.getLength();
        benchmark::DoNotOptimize(out.bytes().data());
    }
    vornbench::finish(state, before);
    state.SetBytesProcessed(bytes);
    state.SetComplexityN(segments);
}

// The same bytes from the same tree with nothing but appends.
void appendTree(benchmark::State& state, int64_t segments)
{
    Model& m = model();
    MessageTree tree;
    m.build(tree, segments);
    int64_t bytes = 0;
    const unsigned long long before = vornbench::allocations();
    for (auto _ : state) {
        std::string out;
        FITreeIterator it = tree.getRootIterator();
        bool first = true;
        for (bool more = it.moveToFirstChild(); more; more = it.moveToNextSibling()) {
            out += first ? "SEG+" : "'SEG+";
            first = false;
            FITreeIterator field = it;
            field.moveToFirstChild();
            out += "A=" + vornToUtf8(VornWstring(field.getData().getStringValue()));
            field.moveToNextSibling();
            out += ":B=" + vornToUtf8(VornWstring(field.getData().getStringValue()));
            field.moveToNextSibling();
            out += ":N=" + std::to_string(field.getData().getInt64Value());
        }
        bytes += static_cast<int64_t>(out.size());
        benchmark::DoNotOptimize(out.data());
    }
    vornbench::finish(state, before);
    state.SetBytesProcessed(bytes);
}

}  // namespace

void vornbench::registerBenchmarks()
{
    for (int64_t segments : {3, 256, 4096, 65536}) {
        vornbench::pair(
            "lumowrite/" + std::to_string(segments) + " segments",
            [segments](benchmark::State& s) { writeTree(s, segments); },
            [segments](benchmark::State& s) { appendTree(s, segments); });
    }
    vornbench::single("lumowrite/complexity", [](benchmark::State& s) { writeTree(s, s.range(0)); })
        ->RangeMultiplier(4)
        ->Range(256, 65536)
        ->Complexity(benchmark::oN)
        ->Unit(benchmark::kMillisecond);
}
