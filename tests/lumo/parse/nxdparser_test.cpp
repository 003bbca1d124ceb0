// The parser from message to message: a worker keeps the data converter in
// force while its settings stay, so that what the converter builds up (its
// code-page map, date patterns and their date library objects) is made once
// per worker rather than once per message; and the working objects of a
// message serve the next one.
#include "bytebuffers.h"
#include "datacnv.h"
#include "dictbuilder.h"
#include "lumodictionaryinfo.h"
#include "nxdparser.h"
#include "recordinghandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <new>

TEST(NXDParserConverter, TheConverterInForceStaysWhileTheSettingsDo)
{
    DictBuilder b(L"LUMO");
    b.messageSetProperty(L"Default CCSID", 1208);
    const int32_t msg = b.message(L"Msg", b.complexType(L"Root", 1));
    std::unique_ptr<CLumoDictionaryInfo> d(new CLumoDictionaryInfo);
    b.loadInto(*d);

    NXDParser parser(nullptr);
    parser.setDescriptor(d.get());
    parser.initializeParse(1, nullptr, msg);
    std::unique_ptr<DataCnv> first(parser.getDataConverter());
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->getUnicodeConverter());
    parser.initializeParse(1, nullptr, msg);
    EXPECT_EQ(parser.getDataConverter(), first.get());

    // No converter in force (a new descriptor level): a new one, alike.
    parser.setDataConverter(nullptr);
    parser.initializeParse(1, nullptr, msg);
    std::unique_ptr<DataCnv> second(parser.getDataConverter());
    EXPECT_NE(second.get(), first.get());
    EXPECT_TRUE(second->hasSameSettings(*first));

    // A converter of other settings in force is not kept.
    DataCnv other(37, ENDIAN_BIG, FLOAT_IEEE, 53, nullptr, false, nullptr, 0, true, 12, false, MSG_STANDARD_NONE,
                  nullptr);
    parser.setDataConverter(&other);
    parser.initializeParse(1, nullptr, msg);
    std::unique_ptr<DataCnv> third(parser.getDataConverter());
    EXPECT_NE(third.get(), &other);
    EXPECT_TRUE(third->hasSameSettings(*first));
    parser.setDataConverter(nullptr);
}

// The converter in force is kept only while the message's settings are
// those it was made with: the message set's date-time settings, or (no
// message row, or a set that gives no first week of the year) the defaults.
TEST(NXDParserConverter, AKeptConverterFollowsTheSettingsOfEachMessage)
{
    DictBuilder b(L"LUMO");
    b.messageSetProperty(L"Default CCSID", 1208);
    b.messageSetProperty(L"Default Time Zone ID", L"Europe/Paris");
    b.messageSetProperty(L"Century Window", 30);
    b.messageSetProperty(L"First Week of Year", 4);
    const int32_t msg = b.message(L"Msg", b.complexType(L"Root", 1));
    std::unique_ptr<CLumoDictionaryInfo> d(new CLumoDictionaryInfo);
    b.loadInto(*d);
    const DataCnv defaults(1208, ENDIAN_LITTLE, FLOAT_IEEE, 53, nullptr, false, nullptr, 0, true, 12, false,
                           MSG_STANDARD_NONE, nullptr);

    NXDParser parser(nullptr);
    parser.setDescriptor(d.get());
    std::vector<std::unique_ptr<DataCnv>> made;
    // The message index of each call, and whether it keeps the converter.
    const struct {
        int32_t index;
        bool kept;
    } calls[] = {{msg, false}, {msg, true}, {-1, false}, {-1, true}, {msg, false}, {msg, true}};
    for (const auto& call : calls) {
        SCOPED_TRACE(made.size());
        DataCnv* before = parser.getDataConverter();
        parser.initializeParse(1, nullptr, call.index);
        DataCnv* now = parser.getDataConverter();
        EXPECT_EQ(now == before, call.kept);
        if (now != before) made.emplace_back(now);
        EXPECT_EQ(now->hasSameSettings(defaults), call.index < 0);
    }
    EXPECT_EQ(made.size(), 3u);
    EXPECT_TRUE(made[0]->hasSameSettings(*made[2]));
    parser.setDataConverter(nullptr);
}

namespace {

// A tagged message "A=...'Z=..." whose members are of one simple type of the
// logical type given; loaded into d, which may live where another lived.
int32_t loadTagged(CLumoDictionaryInfo& d, ELogicalType logicalType)
{
    DictBuilder b(L"LUMO");
    b.messageSetProperty(L"Default CCSID", 1208);
    const int32_t value = b.simpleType(L"value", logicalType);
    const int32_t body = b.complexType(L"Body", 1);
    const int32_t a = b.member(body, b.element(L"A", value), 1, 1);
    const int32_t z = b.member(body, b.element(L"Z", value), 0, 1);
    b.memberProperty(a, L"Tag", L"A");
    b.memberProperty(z, L"Tag", L"Z");
    b.typeProperty(body, L"Data Element Separation", int64_t{0});
    b.typeProperty(body, L"Tag Data Separator", L"=");
    b.typeProperty(body, L"Delimiter", L"'");
    const int32_t msg = b.message(L"Msg", body);
    b.loadInto(d);
    return msg;
}

std::vector<std::string> parseAll(NXDParser& parser, const std::string& text)
{
    RecordingHandler sink;
    parser.setFIHandler(&sink);
    ByteInputBuffer input(text);
    parser.parseFirst(&input, nullptr, false, 0, -1);
    while (parser.hasNext()) parser.parseNext();
    parser.setFIHandler(nullptr);
    return sink.events();
}

}  // namespace

// The working objects of a message are made once and reset for every
// message after it; an ended message keeps no hold on its bytes (the
// caller may free them) and reports its own byte count.
TEST(NXDParserMessageEnd, AnEndedMessageKeepsItsByteCountAndTheObjectsButNotItsBytes)
{
    std::unique_ptr<CLumoDictionaryInfo> d(new CLumoDictionaryInfo);
    const int32_t msg = loadTagged(*d, LT_STRING);
    NXDParser parser(nullptr);
    parser.setDescriptor(d.get());
    parser.initializeParse(1, nullptr, msg);
    std::unique_ptr<DataCnv> converter(parser.getDataConverter());
    std::vector<std::string> first;
    const void* objects[5] = {};
    // A longer message, then a shorter one: each reports its own length.
    for (const std::string text : {"A=first'Z=2", "A=b"}) {
        const std::vector<std::string> events = parseAll(parser, text);
        EXPECT_EQ(parser.getNumBytesParsed(), static_cast<int32_t>(text.size())) << text;
        ASSERT_NE(parser.getReader(), nullptr);
        EXPECT_EQ(parser.getReader()->getBuffer(), nullptr);
        const void* kept[5] = {parser.getReader(), parser.getScanner(), parser.getMatcher(),
                               parser.getBranchResolver(), parser.getModelIterator()};
        if (!objects[0]) std::copy(std::begin(kept), std::end(kept), std::begin(objects));
        EXPECT_TRUE(std::equal(std::begin(kept), std::end(kept), std::begin(objects))) << text;
        EXPECT_EQ(parser.parseNext(), 0);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), "endMessage(-)");
        if (first.empty()) first = events;
    }
    // The same message again on the same parser: the same events.
    EXPECT_EQ(parseAll(parser, "A=first'Z=2"), first);
}

// What the parser knows of a descriptor's rows belongs to that descriptor:
// a new one made where the old one lived, with other types behind the same
// row numbers, is read afresh.
TEST(NXDParserMessageEnd, ANewDescriptorAtTheSameAddressIsReadAfresh)
{
    alignas(CLumoDictionaryInfo) unsigned char storage[sizeof(CLumoDictionaryInfo)];
    CLumoDictionaryInfo* d = new (storage) CLumoDictionaryInfo;
    const int32_t msg = loadTagged(*d, LT_STRING);
    NXDParser parser(nullptr);
    parser.setDescriptor(d);
    parser.initializeParse(1, nullptr, msg);
    std::unique_ptr<DataCnv> converter(parser.getDataConverter());
    const std::vector<std::string> strings = parseAll(parser, "A=5'Z=6");
    ASSERT_GE(strings.size(), 4u);
    EXPECT_EQ(strings[2].substr(0, 25), "simpleElement(string:\"5\",");

    d->~CLumoDictionaryInfo();
    d = new (storage) CLumoDictionaryInfo;
    ASSERT_EQ(loadTagged(*d, LT_INTEGER), msg);
    parser.setDescriptor(d);
    const std::vector<std::string> integers = parseAll(parser, "A=5'Z=6");
    NXDParser fresh(nullptr);
    fresh.setDescriptor(d);
    fresh.initializeParse(1, nullptr, msg);
    std::unique_ptr<DataCnv> freshConverter(fresh.getDataConverter());
    EXPECT_EQ(integers, parseAll(fresh, "A=5'Z=6"));
    ASSERT_GE(integers.size(), 4u);
    EXPECT_EQ(integers[2].substr(0, 23), "simpleElement(integer:5");
    d->~CLumoDictionaryInfo();
}
