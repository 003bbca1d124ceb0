// The XML constants and XMLUtils: exact texts, byte-order marks, encoding
// names (checked against ICU's own alias table), white space and the
// text-to-value conversion.
#include "xmlconstants.h"
#include "xmlworkerutility.h"

#include "bytebuffers.h"
#include "xmlinfoset.h"
#include "xmltesthelpers.h"

#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <string>
#include <vector>

namespace {

// The constant is held by address, so a row refers to the very object under test and the table
// makes no copy of its text.
struct ConstantCase {
    const VornWstring* constant;
    const char* text;
};

TEST(XMLConstantsTest, TextsAreExact)
{
    const ConstantCase cases[] = {
        {&XML_COLON_STR, ":"},
        {&XML_FORWARDSLASH_STR, "/"},
        {&XML_GREATERTHAN_STR, ">"},
        {&XML_LESSTHAN_STR, "<"},
        {&XML_SPACE_STR, " "},
        {&XML_EQUAL_STR, "="},
        {&XML_DOUBLEQUOTE_STR, "\""},
        {&XML_SINGLEQUOTE_STR, "'"},
        {&XML_NEWLINE_STR, "\n"},
        {&XML_NAMESPACEATTR_STR, "xmlns"},
        {&PWF_ATTRIBUTE_MARKER_STR, "@"},
        {&XML_VERSION_1_0, "1.0"},
        {&ZDL_COMMENT_START, "ZDL Generated XML Output on :"},
        {&defaultBoolTrueValue, "true"},
        {&defaultBoolFalseValue, "false"},
        {&defaultBoolOneValue, "1"},
        {&defaultBoolZeroValue, "0"},
        {&XML_FORMAT_NAME, "XML"},
        {&XML_FORMAT_LEVEL, "001"},
        {&XML_XMLNS_NAMESPACE_URI, "http://www.w3.org/2000/xmlns/"},
        {&XML_XSI_NAMESPACE_URI, "http://www.w3.org/2001/XMLSchema-instance"},
        {&XML_XSD_NAMESPACE_URI, "http://www.w3.org/2001/XMLSchema"},
        {&XML_SOAP_ENCODING_URI, "http://www.w3.org/2001/12/soap-encoding"},
        {&XML_SOAP_ENVELOPE_URI, "http://www.w3.org/2001/12/soap-envelope"},
        {&XML_XSI_SCHEMALOCATION_STR, "schemaLocation"},
        {&XML_XSI_NONAMESPACESCHEMALOCATION_STR, "noNamespaceSchemaLocation"},
        {&XML_XSI_NIL_STR, "nil"},
        {&XML_XSI_TYPE_STR, "type"},
        {&XML_SOAP_ENCODINGSTYLE_STR, "encodingStyle"},
        {&XML_XSD_STRING_STR, "string"},
        {&XML_XSD_LONG_STR, "long"},
        {&XML_XSD_DECIMAL_STR, "decimal"},
        {&XML_XSD_DATETIME_STR, "dateTime"},
        {&XML_XSD_DATE_STR, "date"},
        {&XML_XSD_TIME_STR, "time"},
        {&XML_XSD_BOOLEAN_STR, "boolean"},
        {&XML_XSD_HEXBINARY_STR, "hexBinary"},
        {&XML_XSD_DURATION_STR, "duration"},
        {&XML_XSD_DOUBLE_STR, "double"},
        {&XML_CODEPAGE_ALIAS_PREFIX, "ibm-"},
    };
    for (const ConstantCase& c : cases) EXPECT_EQ(U8(*c.constant), c.text);
    // A deployment setting: whatever it is, a URI prefix ending in "/".
    const std::string prefix = U8(ZDL_NAMESPACEATTR_PREFIX);
    // This has to stop the test on an empty prefix, because calling back() on an empty string is
    // undefined.
    ASSERT_FALSE(prefix.empty());
    EXPECT_EQ(prefix.back(), '/');
    EXPECT_NE(prefix.find("://"), std::string::npos);
}

// One buffer with the two outputs expected for it. The endian value is expected to be written for
// every row, the length only where the buffer is long enough to be examined.
struct MarkCase {
    std::vector<unsigned char> bytes;
    EEndian endian;
    int32_t bomLength;  // -7: left as it was
};

TEST(XMLUtilsTest, ByteOrderMarks)
{
    // A four-byte mark has to be recognised before a two-byte one. FF FE 00 00 gives length 4,
    // while FF FE 41 00 shares its first two bytes and gives 2. In the same way FE FF 00 00 is a
    // little-endian mark of 4, but FE FF 00 3C is a big-endian mark of 2, so the last byte
    // decides. A buffer of four or more bytes with no complete mark gives length 0, not an
    // untouched length.
    const MarkCase cases[] = {
        {{}, ENDIAN_AS_READ, -7},
        {{0xEF, 0xBB, 0xBF}, ENDIAN_AS_READ, -7},  // too short to be looked at
        {{0xEF, 0xBB, 0xBF, '<'}, ENDIAN_LITTLE, 3},
        {{0x00, 0x00, 0xFE, 0xFF}, ENDIAN_BIG, 4},
        {{0xFF, 0xFE, 0x00, 0x00}, ENDIAN_LITTLE, 4},  // not the 2-byte mark it starts with
        {{0x00, 0x00, 0xFF, 0xFE}, ENDIAN_LITTLE, 4},
        {{0xFE, 0xFF, 0x00, 0x00}, ENDIAN_LITTLE, 4},
        {{0xFE, 0xFF, 0x00, '<'}, ENDIAN_BIG, 2},
        {{0xFF, 0xFE, 'A', 0x00}, ENDIAN_LITTLE, 2},
        {{'<', '?', 'x', 'm', 'l'}, ENDIAN_AS_READ, 0},
        {{0xEF, 0xBB, 0x00, '<'}, ENDIAN_AS_READ, 0},
    };
    for (const MarkCase& c : cases) {
        ByteInputBuffer buffer(c.bytes);
        // Both outputs start with values that an unmarked buffer must not end with. For the empty
        // and the three-byte buffer, endian has to change to ENDIAN_AS_READ while the length stays
        // -7, which shows that the two are set independently.
        EEndian endian = ENDIAN_BIG;
        int32_t bomLength = -7;
        XMLUtils::GetEndianFromBuffer(&buffer, endian, bomLength);
        EXPECT_EQ(endian, c.endian) << c.bytes.size() << " bytes";
        EXPECT_EQ(bomLength, c.bomLength) << c.bytes.size() << " bytes";
    }
}

// The three arguments of BuildEncodingString and the name expected from them; an empty name means
// that no encoding is to be named.
struct EncodingCase {
    int32_t ccsid;
    EEndian endian;
    int32_t bomLength;
    const char* name;
};

TEST(XMLUtilsTest, EncodingNames)
{
    // For 1200, 13488 and 17584 the byte order picks the name, and ENDIAN_AS_READ counts as
    // big-endian: 1200 without a mark gives utf-16be. Once a mark is present, these and 1208 give
    // an empty name. Zero and negative numbers have no name either. Any other positive number here
    // is written in decimal after "ibm-", up to the largest 32-bit value.
    const EncodingCase cases[] = {
        {1200, ENDIAN_LITTLE, 0, "utf-16le"},
        {1200, ENDIAN_AS_READ, 0, "utf-16be"},
        {17584, ENDIAN_BIG, 0, "utf-16be"},
        {13488, ENDIAN_LITTLE, 0, "utf-16le"},
        {13488, ENDIAN_LITTLE, 2, ""},
        {1200, ENDIAN_BIG, 4, ""},
        {1208, ENDIAN_LITTLE, 3, ""},
        {1208, ENDIAN_AS_READ, 0, "ibm-1208"},
        {0, ENDIAN_LITTLE, 0, ""},
        {-1, ENDIAN_LITTLE, 0, ""},
        {37, ENDIAN_AS_READ, 0, "ibm-37"},
        {37, ENDIAN_AS_READ, 3, "ibm-37"},  // a mark does not name a single-byte code page
        {1047, ENDIAN_BIG, 0, "ibm-1047"},
        {2147483647, ENDIAN_BIG, 0, "ibm-2147483647"},
    };
    for (const EncodingCase& c : cases)
        EXPECT_EQ(U8(XMLUtils::BuildEncodingString(c.ccsid, c.endian, c.bomLength)), c.name) << c.ccsid;
}

// The numbered names are ICU's own aliases: ICU opens each as the code page
// of that number.
TEST(XMLUtilsTest, NumberedNamesAreIcuAliases)
{
    for (int32_t ccsid : {37, 273, 500, 819, 1047, 1140, 1208, 1252, 5348}) {
        const std::string name = U8(XMLUtils::BuildEncodingString(ccsid, ENDIAN_AS_READ, 0));
        UErrorCode status = U_ZERO_ERROR;
        UConverter* converter = ucnv_open(name.c_str(), &status);
        // The converter may be used only after a successful open, so a failure ends the test here.
        // Nothing leaks on that path, since ucnv_open returns no converter when it fails.
        ASSERT_TRUE(U_SUCCESS(status)) << name << ": " << u_errorName(status);
        EXPECT_EQ(ucnv_getCCSID(converter, &status), ccsid) << name;
        // Each pass opens its own converter and must close it, as ICU leaves ownership with the
        // caller.
        ucnv_close(converter);
    }
}

TEST(XMLUtilsTest, UnicodeAndUtf8CodePages)
{
    for (int32_t ccsid : {1200, 13488, 17584}) EXPECT_TRUE(XMLUtils::isUnicode(ccsid)) << ccsid;
    // 1208 is refused here although isUTF8 accepts it, so a caller that wants to cover both kinds
    // of code page has to ask both functions.
    for (int32_t ccsid : {1208, 1202, 1232, 0, -1}) EXPECT_FALSE(XMLUtils::isUnicode(ccsid)) << ccsid;
    EXPECT_TRUE(XMLUtils::isUTF8(1208));
    for (int32_t ccsid : {1209, 1200, 0}) EXPECT_FALSE(XMLUtils::isUTF8(ccsid)) << ccsid;
}

TEST(XMLUtilsTest, WhiteSpaceIsTheFourXml10Characters)
{
    const unsigned short space[] = {' ', '\t', '\r', '\n'};
    EXPECT_TRUE(XMLUtils::isAllWhitespace(space, 4));
    // Empty text counts as all white space, and with a length of 0 the pointer must not be read,
    // as it may be null.
    EXPECT_TRUE(XMLUtils::isAllWhitespace(nullptr, 0));
    for (unsigned short other : {0xA0, 0x85, 0x2028, 0x0B, 0x0C, 0x3000, 0x61}) {
        // The space comes first so that a check of the first unit alone would wrongly pass; the
        // second unit has to be what makes the answer false.
        const unsigned short units[] = {' ', other};
        EXPECT_FALSE(XMLUtils::isAllWhitespace(units, 2)) << other;
        EXPECT_TRUE(XMLUtils::isAllWhitespace(units, 1)) << "only the given units are looked at";
    }
}

// A name is what the XML library's parser reads as one, as an element name
// and as an attribute name; with namespaces, as the local part after a
// prefix (the writer's prefixes are its own). The characters of a name are
// those of XML 1.0 and 1.1 alike; a character of planes 1 to 14 is one
// anywhere, one of plane 15 is none, and neither is half a pair.
TEST(XMLUtilsTest, NamesAsTheParserReadsThem)
{
    // The two answers differ only for names with a colon, which is an ordinary name character
    // without namespaces but cannot stand in a local part.
    struct Case {
        std::u16string name;
        bool name10;      // without namespaces
        bool namespaced;  // with namespaces
    };
    const Case cases[] = {
        {u"a", true, true},          {u"_a-1.b", true, true},      {u"A\u00B7", true, true},
        {u"\u00C0\u0300", true, true}, {u"x\U0001F600", true, true}, {u"\U0001F600", true, true},
        {u"\U000E0000", true, true},  {u"a:b", true, false},        {u":b", true, false},
        {u"a:", true, false},        {u"", false, false},          {u"a b", false, false},
        {u"1a", false, false},       {u"-a", false, false},        {u".a", false, false},
        {u"\u00B7a", false, false},  {u"a\u00D7", false, false},   {u"\u0300", false, false},
        {u"q\U000F0000", false, false}, {u"a\tb", false, false},   {u"a&", false, false},
        {u"a\xD83D", false, false},  {u"\xDE00" u"a", false, false},
    };
    for (const Case& c : cases) {
        const std::vector<unsigned short> units(c.name.begin(), c.name.end());
        const std::string utf8 = vornToUtf8(units.data(), static_cast<unsigned int>(units.size()));
        SCOPED_TRACE(utf8);
        const uint32_t length = static_cast<uint32_t>(units.size());
        EXPECT_EQ(XMLUtils::isXMLName(units.data(), length, false), c.name10);
        EXPECT_EQ(XMLUtils::isXMLName(units.data(), length, true), c.namespaced);
        // A lone surrogate is no UTF-8: the parser never sees one.
        bool lone = false;
        // A low half is lone unless the high half before it has already stepped over it. For x
        // U+1F600 the units are 0078 D83D DE00: at index 1 the high half finds DE00 next, the
        // index moves on to 2 and the loop ends with lone still false. A high half in last place
        // is caught by the size test, which must come before the read of units[i + 1].
        for (size_t i = 0; i < units.size(); ++i) {
            const bool high = units[i] >= 0xD800 && units[i] <= 0xDBFF;
            const bool low = units[i] >= 0xDC00 && units[i] <= 0xDFFF;
            if (low || (high && (i + 1 == units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF))) lone = true;
            if (high && !lone) ++i;
        }
        // Names with a lone half have been checked against isXMLName above; only the comparison
        // with the parser is left out for them.
        if (lone) continue;
        for (const char* version : {"1.0", "1.1"}) {
            const std::string head = std::string("<?xml version='") + version + "'?>";
            // The name is pasted into the document unescaped, so a bad one must break the markup.
            // "a b" gives <a b/>, where b is read as an attribute without a value, and the empty
            // name gives </>.
            EXPECT_EQ(xmlWellFormedError(head + "<" + utf8 + "/>", false).empty(), c.name10) << version;
            EXPECT_EQ(xmlWellFormedError(head + "<r " + utf8 + "='1'/>", false).empty(), c.name10) << version;
            // The prefix p is bound in the same document, so an error can come only from what
            // follows it. "a:b" becomes p:a:b, which has two colons and is refused, although a:b
            // passed without namespaces.
            EXPECT_EQ(xmlWellFormedError(head + "<p:" + utf8 + " xmlns:p='u'/>", true).empty(), c.namespaced)
                << version;
            EXPECT_EQ(xmlWellFormedError(head + "<r xmlns:p='u' p:" + utf8 + "='1'/>", true).empty(), c.namespaced)
                << version;
        }
    }
}

TEST(XMLUtilsTest, LogicalTypeNames)
{
    // Numbers without a name of their own, whether between the known ones or outside their range,
    // give a fixed text. The function is for tracing and does not throw, unlike
    // convertStringToData for the same 3, 17 and -1.
    const std::pair<int32_t, const char*> cases[] = {
        {0, "None"},      {2, "String"},   {4, "Integer"},  {6, "Float"},    {10, "Binary"},
        {12, "Boolean"},  {14, "Interval"}, {15, "DateTime"}, {16, "Decimal"}, {3, "ERROR: undefined"},
        {-1, "ERROR: undefined"}, {17, "ERROR: undefined"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(XMLUtils::traceGetLogicalTypeDesc(static_cast<ELogicalType>(c.first)), c.second) << c.first;
}

// A negative length selects the overload that takes no length; any other value is passed on as the
// number of units to convert.
struct ConversionCase {
    const wchar_t* text;
    int length;  // -1: the whole text
    ELogicalType type;
    PWFData expected;
};

TEST(XMLUtilsTest, TextToValue)
{
    const unsigned char bytes[] = {0x0A, 0x1B, 0xFF};
    // A boolean is true only when the given units are exactly "1", so "true" and "10" are false,
    // but "10" cut to one unit is true. The integer 9000000000 does not fit in 32 bits and so
    // needs the 64-bit value. 2.5 has an exact binary form, which makes plain equality sound.
    // Binary text takes two hex digits per byte in either case: 0A1bff becomes 0A 1B FF.
    const ConversionCase cases[] = {
        {L"1", -1, LT_BOOLEAN, PWFData(true)},
        {L"true", -1, LT_BOOLEAN, PWFData(false)},
        {L"0", -1, LT_BOOLEAN, PWFData(false)},
        {L"10", -1, LT_BOOLEAN, PWFData(false)},
        {L"10", 1, LT_BOOLEAN, PWFData(true)},
        {L"-42", -1, LT_INTEGER, PWFData(-42LL)},
        {L"+9000000000", -1, LT_INTEGER, PWFData(9000000000LL)},
        {L"123", 2, LT_INTEGER, PWFData(12LL)},
        {L"2.5", -1, LT_FLOAT, PWFData(2.5)},
        {L"0A1bff", -1, LT_BINARY, PWFData(bytes, 3, LT_BINARY, OWN_COPY)},
        {L"12.50", -1, LT_DECIMAL, PWFData(W(L"12.50"), LT_DECIMAL)},
        {L"abc", -1, LT_STRING, PWFData(W(L"abc"))},
        {L"abc", 2, LT_STRING, PWFData(W(L"ab"))},
    };
    for (const ConversionCase& c : cases) {
        const VornWstring text = W(c.text);
        PWFData value = c.length < 0 ? XMLUtils::convertStringToData(text.c_str(), c.type, nullptr)
                                     : XMLUtils::convertStringToData(text.c_str(), static_cast<uint32_t>(c.length),
                                                                     c.type, nullptr);
        EXPECT_EQ(value, c.expected) << U8(text) << " as " << c.type << ": " << value.debugText();
    }
}

TEST(XMLUtilsTest, NoneValueIsNotANull)
{
    const VornWstring text = W(L"AB");
    PWFData value = XMLUtils::convertStringToData(text.c_str(), 2, LT_NONE, nullptr);
    // The type and the null state are separate: a value of type LT_NONE must still answer false to
    // isNull, so isNull cannot be used to detect it.
    EXPECT_EQ(value.getDataLogicalType(), LT_NONE);
    EXPECT_FALSE(value.isNull());
}

TEST(XMLUtilsTest, DateTimesAndIntervalsUseOnlyTheGivenUnits)
{
    const VornWstring plain = W(L"2024-02-29T10:20:30Z");
    const VornWstring longer = W(L"2024-02-29T10:20:30Zjunk");
    PWFData expected = XMLUtils::convertStringToData(plain.c_str(), LT_DATETIME, nullptr);
    // The date fields are read below only once the type is known to be a date and time.
    ASSERT_EQ(expected.getDataLogicalType(), LT_DATETIME);
    EXPECT_EQ(expected.getDateTimeValue().year, 2024);
    EXPECT_EQ(expected.getDateTimeValue().second, 30);
    // The text goes on after the given units; they alone are the value.
    EXPECT_EQ(XMLUtils::convertStringToData(longer.c_str(), plain.length(), LT_DATETIME, nullptr), expected);

    const VornWstring interval = W(L"P1DT2H");
    const VornWstring intervalLonger = W(L"P1DT2Hxx");
    PWFData duration = XMLUtils::convertStringToData(interval.c_str(), LT_INTERVAL, nullptr);
    EXPECT_EQ(duration.getDataLogicalType(), LT_INTERVAL);
    // The same rule for intervals: 6 of the 8 units are given, and the trailing "xx" must neither
    // change the value nor make the conversion fail.
    EXPECT_EQ(XMLUtils::convertStringToData(intervalLonger.c_str(), interval.length(), LT_INTERVAL, nullptr),
              duration);
}

TEST(XMLUtilsTest, UnknownLogicalTypeIsAnInternalError)
{
    const VornWstring text = W(L"1");
    for (int32_t type : {3, 1, 17, -1}) {
        try {
            XMLUtils::convertStringToData(text.c_str(), static_cast<ELogicalType>(type), nullptr);
            // Reached only if nothing was thrown. An exception of another class is not caught here
            // and fails the test through the framework.
            ADD_FAILURE() << "type " << type << " converted";
        } catch (const VornParserException& e) {
            EXPECT_EQ(e.messageNumber(), 0xC0001519u);
            EXPECT_EQ(e.insertTexts(), std::vector<std::string>({"Unknown logical type"}));
            // The file name and line number carried by the exception are compared as fixed values,
            // so a change to either in the code that throws has to be made here too.
            EXPECT_STREQ(e.fileNameString(), "rur/pwf/xml/xmlworkerutility");
            EXPECT_EQ(e.lineNumber(), 124);
        }
    }
}

TEST(XMLUtilsTest, ConversionFailuresPassThrough)
{
    // Valid digits before a bad character are not enough: "12x" must fail as a whole, whereas
    // "123" limited to two units converts to 12.
    const VornWstring text = W(L"12x");
    try {
        XMLUtils::convertStringToData(text.c_str(), LT_INTEGER, nullptr);
        ADD_FAILURE() << "converted";
    } catch (const VornConversionException& e) {
        // The number must differ from the one for an unknown logical type, so that a bad text is
        // not reported as an internal error.
        EXPECT_NE(e.messageNumber(), 0xC0001519u);
    }
}

}  // namespace
