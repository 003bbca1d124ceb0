/*
 * Checks base64 text against binary values in both directions, then the hexadecimal dump. Encoding
 * appends to a text the caller owns, while decoding returns a binary value or throws a conversion
 * exception, so the malformed texts are checked through the exception's number and first insert.
 */
#include "bitstreammessages.h"
#include "cpbase64converter.h"
#include "vornexception.h"
#include "wtext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string bytesOf(const PWFData& value)
{
    const unsigned char* p = value.getBinaryValue();
    // A null pointer becomes an empty string, because std::string may not be built from one.
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(value.getDataLength())) : "";
}

TEST(CPBase64Converter, EncodesAndDecodesTheStandardVectors)
{
    const std::pair<std::string, const wchar_t*> cases[] = {
        {"", L""},          {"f", L"Zg=="},         {"fo", L"Zm8="},        {"foo", L"Zm9v"},
        {"foob", L"Zm9vYg=="}, {"fooba", L"Zm9vYmE="}, {"foobar", L"Zm9vYmFy"},
        {std::string("\xFB\xFF\x00", 3), L"+/8A"},
    };
    for (const auto& c : cases) {
        const std::string& bytes = c.first;
        SCOPED_TRACE(U8(W(c.second)));
        // The leading "x:" has to survive, since binToBase64 appends to the text it is given.
        VornWstring text = W(L"x:");
        CPBase64Converter::binToBase64(reinterpret_cast<const unsigned char*>(bytes.data()),
                                       static_cast<int32_t>(bytes.size()), text);
        EXPECT_EQ("x:" + U8(W(c.second)), U8(text));
        const VornWstring encoded = W(c.second);
        PWFData value = CPBase64Converter::binFromBase64(encoded.c_str(), static_cast<int32_t>(encoded.length()));
        EXPECT_EQ(LT_BINARY, value.getDataLogicalType());
        EXPECT_EQ(bytes, bytesOf(value));
    }
    // White space before, between and inside the groups of four is skipped; what is left is
    // Zm9vYmE=.
    const VornWstring wrapped = W(L" Zm9v\r\n YmE=\t");
    EXPECT_EQ("fooba", bytesOf(CPBase64Converter::binFromBase64(wrapped.c_str(), static_cast<int32_t>(wrapped.length()))));
}

TEST(CPBase64Converter, RejectsTextThatIsNotBase64)
{
    // These break the form in different ways: a length that is no multiple of four, padding too
    // early or left over, data after the padding, and characters outside the alphabet.
    for (const wchar_t* text : {L"Zm9", L"Zg=", L"Z===", L"Zm9v=", L"Zg==Zg==", L"Zm-v", L"=Zm9", L"Zm\u00e9v"}) {
        SCOPED_TRACE(U8(W(text)));
        const VornWstring s = W(text);
        try {
            CPBase64Converter::binFromBase64(s.c_str(), static_cast<int32_t>(s.length()));
            ADD_FAILURE() << "accepted";
        } catch (const VornConversionException& e) {
            EXPECT_EQ(CP_BASE64_INVALID_DATA, e.messageNumber());
            EXPECT_EQ("Invalid base64 data", e.insertTexts().at(0));
        }
    }
}

TEST(CPUtils, BinaryDumpIsHexadecimal)
{
    const unsigned char bytes[] = {0x00, 0x7F, 0xA5, 0xFF};
    EXPECT_EQ("007FA5FF", U8(CPUtils::binaryDump(bytes, 4)));
    // No bytes give an empty text, and so does a null pointer, whatever length comes with it.
    EXPECT_EQ("", U8(CPUtils::binaryDump(bytes, 0)));
    EXPECT_EQ("", U8(CPUtils::binaryDump(nullptr, 3)));
}

}  // namespace
