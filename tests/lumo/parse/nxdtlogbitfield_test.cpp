// The TLOG bitfield's guards on the engine's classes: a bitfield level is
// read whole in its parseFirst and never yields, so being resumed or looped
// again means the engine went wrong.
#include "bytebuffers.h"
#include "dictbuilder.h"
#include "lumodictionaryinfo.h"
#include "nxdparser.h"
#include "nxdtlogbitfield.h"
#include "recordinghandler.h"
#include "vornexception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

std::string failure(const std::function<void()>& call)
{
    try {
        call();
    } catch (const VornException& e) {
        char number[16];
        std::snprintf(number, sizeof number, "0x%08X", e.messageNumber());
        std::string s = number;
        for (const std::string& t : e.insertTexts()) s += " | " + t;
        return s;
    }
    return "no failure";
}

}  // namespace

TEST(NXDTlogBitfield, InternalErrors)
{
    DictBuilder b(L"LUMO");
    b.messageSetProperty(L"Default CCSID", 1208);
    const int32_t boolean = b.simpleType(L"boolean", LT_BOOLEAN);
    const int32_t bits = b.complexType(L"Bits", 5);
    b.typeProperty(bits, L"Data Element Separation", int64_t{9});
    b.member(bits, b.element(L"B0", boolean));
    const int32_t msg = b.message(L"Msg", bits);
    std::unique_ptr<CLumoDictionaryInfo> d(new CLumoDictionaryInfo);
    b.loadInto(*d);

    NXDParser parser(nullptr);
    parser.setDescriptor(d.get());
    parser.initializeParse(1, nullptr, msg);
    std::unique_ptr<DataCnv> converter(parser.getDataConverter());
    RecordingHandler sink;
    parser.setFIHandler(&sink);
    ByteInputBuffer input(std::string("\x01"));
    parser.parseFirst(&input, nullptr, false, 0, -1);
    // The root item of the bitfield message, not started yet.
    NXDComplexParseItem& root = *static_cast<NXDComplexParseItem*>(parser.getCurrentItem());
    NXDTlogBitfield tlog(nullptr);
    MarkupIdentifier markup;
    EXPECT_EQ(failure([&] { tlog.parseNext(root, markup); }),
              "0x4000153A | parseNext must not be called for a Tlog Bitfield");
    EXPECT_EQ(failure([&] { tlog.parseChildren(root, false, markup); }),
              "0x4000153A | parseChildren can only be called once for a Tlog bitfield");
    // The level itself reads its bit and ends the message.
    while (parser.hasNext()) parser.parseNext();
    EXPECT_EQ(sink.events().back(), "endMessage(-)");
    EXPECT_NE(std::find(sink.events().begin(), sink.events().end(),
                        "simpleElement(boolean:true, \"\", \"\", 1, -, -, -, 101, 1001, 0, 0, 0)"),
              sink.events().end());
}
