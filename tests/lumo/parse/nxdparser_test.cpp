// The parser's data converter from message to message: a worker keeps the
// converter in force while its settings stay, so that what the converter
// builds up (its code-page map, date patterns and their date library
// objects) is made once per worker rather than once per message.
#include "datacnv.h"
#include "dictbuilder.h"
#include "lumodictionaryinfo.h"
#include "nxdparser.h"

#include <gtest/gtest.h>

#include <memory>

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
