/*
 * Checks the converter between code-page bytes and UTF-16 text: the properties it reports for a
 * CCSID and byte order, conversion both ways, and its failures. Two styles of call are covered.
 * The status forms report through an ICU error code, and the others throw a conversion exception
 * whose number tells unmappable text, too little room and invalid bytes apart.
 */
#include "bitstreammessages.h"
#include "bytebuffers.h"
#include "cpunicodeconverter.h"
#include "vornexception.h"
#include "wtext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One expected answer per CCSID and byte order; the numbers are compared with the converter's
// getters as they stand.
struct Shape {
    int32_t ccsid;
    int32_t byteOrder;
    const char* name;
    int32_t minBytes, maxBytes, type;
    bool unicode;
};

TEST(CPUnicodeConverter, NamesWidthsAndKindsByCodePage)
{
    // UTF-8 has a maximum of 3 because ICU counts bytes per UTF-16 unit: a character outside the
    // BMP takes four bytes but also two units. A byte order of -1 gives 1200 the big-endian form.
    const Shape cases[] = {
        {819, 2, "ISO-8859-1", 1, 1, 0, false},
        {1252, 2, "windows-1252", 1, 1, 0, false},
        {37, 2, "ibm-37_P100-1995", 1, 1, 0, false},
        {500, 1, "ibm-500_P100-1995", 1, 1, 0, false},
        {1047, 2, "ibm-1047_P100-1995", 1, 1, 0, false},
        {1208, 2, "UTF-8", 1, 3, 2, true},
        {1200, 2, "UTF-16BE", 2, 2, 1, true},
        {1200, 1, "UTF-16LE", 2, 2, 1, true},
        {1200, -1, "UTF-16BE", 2, 2, 1, true},
        {1201, 1, "UTF-16BE", 2, 2, 1, true},
        {1202, 2, "UTF-16LE", 2, 2, 1, true},
        {1232, 1, "UTF-32LE", 4, 4, 1, true},
        {1233, 1, "UTF-32BE", 4, 4, 1, true},
        {1234, 2, "UTF-32LE", 4, 4, 1, true},
    };
    for (const Shape& c : cases) {
        SCOPED_TRACE(c.ccsid);
        CPUnicodeConverter converter(c.ccsid, c.byteOrder);
        // Starting from a failure code shows that getName sets the status itself and does not just
        // leave it alone.
        UErrorCode status = U_ILLEGAL_ARGUMENT_ERROR;
        EXPECT_STREQ(c.name, converter.getName(status));
        EXPECT_EQ(U_ZERO_ERROR, status);
        EXPECT_EQ(c.minBytes, converter.getMinBytesPerChar());
        EXPECT_EQ(c.maxBytes, converter.getMaxBytesPerChar());
        EXPECT_EQ(c.type, converter.getType());
        EXPECT_EQ(c.unicode, CPUnicodeConverter::IsUnicode(c.ccsid));
    }
}

TEST(CPUnicodeConverter, ConvertsBothWaysInEveryKindOfCodePage)
{
    const VornWstring text = W(L"A\u00e91");
    for (const CodePageCase& c : TEXT_CASES) {
        // Joins both keys into one number for the trace: 1200 under byte order 1 shows as 12001.
        SCOPED_TRACE(c.ccsid * 10 + c.byteOrder);
        CPUnicodeConverter converter(c.ccsid, c.byteOrder);
        char out[16];
        // Goes in as the room in bytes and comes back as the number of bytes written, which bounds
        // the comparison below.
        int32_t length = sizeof out;
        UErrorCode status = U_ZERO_ERROR;
        converter.fromUnicodeString(out, length, text, status);
        EXPECT_EQ(U_ZERO_ERROR, status);
        EXPECT_EQ(c.bytes, hex(Bytes(out, out + length)));

        Bytes bytes = fromHex(c.bytes);
        // The old text must be gone afterwards: toUnicodeString replaces, while toUnicodeAppend
        // adds.
        VornWstring back = W(L"old");
        converter.toUnicodeString(back, reinterpret_cast<const char*>(bytes.data()), static_cast<int32_t>(bytes.size()),
                                  status);
        EXPECT_EQ(U_ZERO_ERROR, status);
        EXPECT_EQ(U8(text), U8(back));
    }
}

TEST(CPUnicodeConverter, UnknownCodePageThrows)
{
    for (int32_t ccsid : {99999, 0, -5}) {
        try {
            CPUnicodeConverter converter(ccsid, 2);
            FAIL() << ccsid;
        } catch (const VornConversionException& e) {
            EXPECT_EQ(CP_CONV_UNKNOWN_CODEPAGE, e.messageNumber());
            EXPECT_EQ((std::vector<std::string>{"Unknown code page", std::to_string(ccsid)}), e.insertTexts());
        }
    }
}

TEST(CPUnicodeConverter, BadBytesAndUnrepresentableTextAreReported)
{
    // Status forms: an ICU failure code, no text.
    CPUnicodeConverter utf8(1208, 2);
    VornWstring out = W(L"x");
    UErrorCode status = U_ZERO_ERROR;
    utf8.toUnicodeString(out, "a\xFF", 2, status);
    EXPECT_TRUE(U_FAILURE(status));
    // Neither the old "x" nor the valid "a" before the bad byte is left after a failure.
    EXPECT_EQ(0u, out.length());
    utf8.toUnicodeString(out, "a\xC3", 2, status);  // cut off in the middle of a character
    EXPECT_TRUE(U_FAILURE(status));

    CPUnicodeConverter latin1(819, 2);
    char bytes[8];
    int32_t length = sizeof bytes;
    latin1.fromUnicodeString(bytes, length, W(L"a\u20ac"), status);
    EXPECT_TRUE(U_FAILURE(status));

    // Throwing forms.
    const VornWstring euro = W(L"a\u20ac");
    try {
        latin1.fromUnicodeToLocal(bytes, sizeof bytes, euro.c_str(), 2);
        FAIL();
    } catch (const VornConversionException& e) {
        EXPECT_EQ(CP_CONV_UNMAPPABLE_TEXT, e.messageNumber());
        EXPECT_EQ("Character not representable in code page", e.insertTexts().at(0));
    }
    const VornWstring abc = W(L"abc");
    try {
        // Three bytes are needed and two are there. This has a number of its own, so a caller can
        // tell a short buffer from text the code page lacks.
        latin1.fromUnicodeToLocal(bytes, 2, abc.c_str(), 3);
        FAIL();
    } catch (const VornConversionException& e) {
        EXPECT_EQ(CP_CONV_OUTPUT_TOO_SMALL, e.messageNumber());
    }
    try {
        VornWstring text;
        // 0x80 is a UTF-8 continuation byte with no lead byte before it.
        utf8.toUnicodeAppend(text, reinterpret_cast<const unsigned char*>("\x80"), 1);
        FAIL();
    } catch (const VornConversionException& e) {
        EXPECT_EQ(CP_CONV_INVALID_BYTES, e.messageNumber());
        EXPECT_EQ("Invalid data for code page", e.insertTexts().at(0));
    }
}

TEST(CPUnicodeConverter, FromUnicodeToLocalReportsTheBytesWritten)
{
    CPUnicodeConverter utf8(1208, 2);
    const VornWstring text = W(L"\u20acx");
    char out[6];
    // The result counts bytes, not units: two units give three bytes for the euro sign and one for
    // the x.
    EXPECT_EQ(4, utf8.fromUnicodeToLocal(out, 6, text.c_str(), 2));
    EXPECT_EQ("E2 82 AC 78", hex(Bytes(out, out + 4)));
}

TEST(CPUnicodeConverter, LocalTextToUnicodeWithinTheRoom)
{
    const char* date = "Mon Dec 14 08:31:45 2026\n";
    unsigned short out[28] = {};
    int length = 28;
    // The length is room in units on the way in and units written on the way out: 28 becomes 25.
    CPUnicodeConverter::fromLocalToUnicode(out, &length, date, 25);
    ASSERT_EQ(25, length);
    EXPECT_EQ(std::string(date), U8(VornWstring().assignInternal(out, 25, 0)));

    // The fourth 9 is a marker. With room for three units the text is cut to "UTF", and neither a
    // fourth character nor a terminator may be written behind it.
    unsigned short small[4] = {9, 9, 9, 9};
    length = 3;
    CPUnicodeConverter::fromLocalToUnicode(small, &length, "UTF-8", 5);
    EXPECT_EQ(3, length);
    EXPECT_EQ((std::vector<unsigned short>{'U', 'T', 'F', 9}), std::vector<unsigned short>(small, small + 4));
}

}  // namespace
