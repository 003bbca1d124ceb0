/*
 * Stateless helpers for the XML worker: they classify code pages, test characters and names,
 * recognise byte-order marks, name encodings and turn text into typed PWFData values. The endian
 * and mark length that GetEndianFromBuffer reports are the kind of input BuildEncodingString
 * takes, where a mark suppresses the name of a Unicode encoding. Text is handled as 16-bit units
 * with an explicit length, except in the convertStringToData overload that measures up to the NUL.
 */
#include "xmlworkerutility.h"

#include "bitstreambuffer.h"
#include "xmlhotpath.h"
#include "xmlmessages.h"
#include "vornthrow.h"

#include <xercesc/util/XMLChar.hpp>

#include <climits>
#include <cstring>

const VornWstring XML_CODEPAGE_ALIAS_PREFIX = convertString(L"ibm-");

namespace {

constexpr VornLog::FastItem::MagicInsert* end = VornLog::FastItem::end;
const char* const kSourceFile = "rur/pwf/xml/xmlworkerutility";

// A byte-order mark: its leading bytes, the order it announces and its length.
struct ByteOrderMark {
    // A shorter mark leaves its remaining bytes zero; only the first length bytes are compared.
    unsigned char bytes[4];
    int32_t length;
    EEndian endian;
};
// Longest first, so that a 4-byte mark is not taken for the 2-byte mark it
// starts with.
const ByteOrderMark kMarks[] = {
    {{0x00, 0x00, 0xFE, 0xFF}, 4, ENDIAN_BIG},
    {{0xFF, 0xFE, 0x00, 0x00}, 4, ENDIAN_LITTLE},
    {{0x00, 0x00, 0xFF, 0xFE}, 4, ENDIAN_LITTLE},
    {{0xFE, 0xFF, 0x00, 0x00}, 4, ENDIAN_LITTLE},
    {{0xFE, 0xFF}, 2, ENDIAN_BIG},
    {{0xFF, 0xFE}, 2, ENDIAN_LITTLE},
    {{0xEF, 0xBB, 0xBF}, 3, ENDIAN_LITTLE},
};

}  // namespace

bool XMLUtils::isUnicode(int32_t ccsid) { return ccsid == 1200 || ccsid == 13488 || ccsid == 17584; }

bool XMLUtils::isUTF8(int32_t ccsid) { return ccsid == 1208; }

// Empty text counts as all whitespace, since the loop finds nothing to reject.
XML_PARSE_HOT
bool XMLUtils::isAllWhitespace(const unsigned short* text, uint32_t length)
{
    for (uint32_t i = 0; i < length; ++i)
        if (!xercesc::XMLChar1_0::isWhitespace(static_cast<XMLCh>(text[i]))) return false;
    return true;
}

// Works in three tiers: ASCII by direct comparison, surrogate pairs by range, and the remaining
// units through Xerces' XML 1.0 tables. With namespaces set a colon is refused at any position, so
// "a:b" passes only without them.
bool XMLUtils::isXMLName(const unsigned short* text, uint32_t length, bool namespaces)
{
    if (length == 0) return false;
    for (uint32_t i = 0; i < length; ++i) {
        const unsigned short u = text[i];
        if (u < 0x80) {
            // Most names are ASCII: letters, '_' and ':' anywhere, digits,
            // '-' and '.' after the first.
            const unsigned short letter = static_cast<unsigned short>(u | 0x20);
            // Setting bit 0x20 folds upper case onto lower, 'A' (0x41) to 'a' (0x61), while
            // neighbours such as '@' (0x60 after folding) and '[' (0x7B) stay outside the range.
            if ((letter >= 'a' && letter <= 'z') || u == '_') continue;
            if (u == ':') {
                if (namespaces) return false;
                continue;
            }
            if (i > 0 && ((u >= '0' && u <= '9') || u == '-' || u == '.')) continue;
            return false;
        }
        if (u >= 0xD800 && u <= 0xDFFF) {
            // High surrogates up to 0xDB7F cover U+10000 to U+EFFFF, the supplementary range XML
            // names may use. A lone low surrogate is above that bound and fails here as well.
            if (u > 0xDB7F || i + 1 >= length || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
            // Steps over the low half, which would be refused if examined alone.
            ++i;
            continue;
        }
        const XMLCh c = static_cast<XMLCh>(u);
        if (!(i == 0 ? xercesc::XMLChar1_0::isFirstNameChar(c) : xercesc::XMLChar1_0::isNameChar(c))) return false;
    }
    return true;
}

// A missing or short buffer leaves bomLength as the caller set it, so give it a value before the
// call. When no mark matches, bomLength becomes 0 and endian stays ENDIAN_AS_READ.
void XMLUtils::GetEndianFromBuffer(const BitstreamBuffer* buffer, EEndian& endian, int32_t& bomLength)
{
    endian = ENDIAN_AS_READ;
    // Four bytes are the longest mark, so this minimum keeps each memcmp below inside the buffer.
    if (!buffer || buffer->getLength() < 4) return;
    const unsigned char* data = static_cast<const unsigned char*>(buffer->getData(0));
    if (!data) return;
    for (const ByteOrderMark& mark : kMarks) {
        if (std::memcmp(data, mark.bytes, static_cast<size_t>(mark.length)) == 0) {
            endian = mark.endian;
            bomLength = mark.length;
            return;
        }
    }
    bomLength = 0;
}

// An empty result means no encoding is named. For example, 1208 with a 3-byte mark gives an empty
// string, while 1208 without one gives "ibm-1208".
VornWstring XMLUtils::BuildEncodingString(int32_t ccsid, EEndian endian, int32_t bomLength)
{
    if (ccsid <= 0) return VornWstring();
    if (isUnicode(ccsid)) {
        if (bomLength != 0) return VornWstring();
        // Anything but ENDIAN_LITTLE, ENDIAN_AS_READ included, gives the big-endian name.
        return convertString(endian == ENDIAN_LITTLE ? L"utf-16le" : L"utf-16be");
    }
    if (isUTF8(ccsid) && bomLength != 0) return VornWstring();
    // The code page by number, as ICU's alias table names it.
    DataCnv converter;
    unsigned short digits[20];
    int32_t length = 20;
    // length goes in as the buffer's capacity and comes back as the count of digits written; a
    // positive int32_t needs at most 10 of the 20 units.
    length = converter.StrFromInt64(ccsid, digits, length, SIGN_LEADING, DataCnv::US_MINUS, DataCnv::US_PLUS, false,
                                    JUST_LEFT, convertChar(L'0'));
    VornWstring name(XML_CODEPAGE_ALIAS_PREFIX);
    name.appendInternal(digits, static_cast<unsigned int>(length), 0);
    return name;
}

// Returns string literals, so the caller must not free them; a value outside the cases gets the
// final text instead of an exception.
const char* XMLUtils::traceGetLogicalTypeDesc(ELogicalType type)
{
    switch (type) {
    case LT_NONE: return "None";
    case LT_STRING: return "String";
    case LT_INTEGER: return "Integer";
    case LT_FLOAT: return "Float";
    case LT_BINARY: return "Binary";
    case LT_BOOLEAN: return "Boolean";
    case LT_INTERVAL: return "Interval";
    case LT_DATETIME: return "DateTime";
    case LT_DECIMAL: return "Decimal";
    }
    return "ERROR: undefined";
}

// The text must end in a NUL here; for a slice of a longer text use the overload with a length.
PWFData XMLUtils::convertStringToData(const unsigned short* text, ELogicalType type, unsigned short* format)
{
    return convertStringToData(text, VornWstring::stringLength(text), type, format);
}

PWFData XMLUtils::convertStringToData(const unsigned short* text, uint32_t length, ELogicalType type,
                                      const unsigned short* format)
{
    static const char* const function = "XMLUtils::convertStringToData";
    // Entry and exit are both logged up front, so the returns below need no trace, and a
    // conversion that throws has already logged its exit.
    VornLog::FastDebugEntryItem(function, true) << end;
    VornLog::FastDebugExitItem(function, true) << end;
    static const unsigned short empty[1] = {0};
    if (!text) {
        text = empty;
        length = 0;
    }
    // The conversions take a signed 32-bit length; a larger count would turn negative in the cast
    // below.
    if (length > static_cast<uint32_t>(INT32_MAX))
        VORN_THROW(VornParserException, nullptr, function, CP_XML_INTERNAL_ERROR, "Text too long for a value", length);
    const int32_t n = static_cast<int32_t>(length);
    DataCnv converter;
    switch (type) {
    case LT_NONE: return PWFData(reinterpret_cast<const unsigned char*>(text), n, LT_NONE, OWN_COPY);
    case LT_STRING: return PWFData(text, n, LT_STRING);
    case LT_INTEGER:
        return PWFData(converter.StrToInt64(text, n, SIGN_LEADING, DataCnv::US_MINUS, DataCnv::US_PLUS, TRIM_NONE,
                                            JUST_LEFT, convertChar(L'0'), true));
    case LT_FLOAT: return PWFData(converter.StrToDbl(text, n));
    case LT_BINARY: return converter.StrToBin(text, n);
    // Exactly the one character "1" is true; any other text, empty included, gives false and
    // raises no error.
    case LT_BOOLEAN: return PWFData(n == 1 && text[0] == convertChar(L'1'));
    case LT_INTERVAL: return PWFData(converter.StrToInterval(text, n));
    // Only the given units: the text need not end after them.
    case LT_DATETIME: return PWFData(converter.StrToDateTime(text, format, n));
    case LT_DECIMAL: return PWFData(text, n, LT_DECIMAL);
    }
    // Each case above returns, so only a type value matching none of them gets here.
    vornThrow<VornParserException>(nullptr, kSourceFile, 124, function, "CP_XML_INTERNAL_ERROR", CP_XML_INTERNAL_ERROR,
                                   "Unknown logical type");
}
