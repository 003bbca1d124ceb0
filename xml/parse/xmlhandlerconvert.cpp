// Text value conversion: every simple value the parse sends starts as text
// and becomes a typed value here, by the logical type of its definition.
//
// Texts are read by their length only: a list piece, an attribute value or
// the gathered characters are compared and converted over exactly their
// units, never up to a terminator that may lie further on.
#include "xmlhandler.h"

#include "cpbase64converter.h"
#include "xmlconstants.h"
#include "xmldictionaryinfo.h"
#include "xmlhotpath.h"
#include "xmlmessages.h"
#include "xmlworkerutility.h"
#include "vornthrow.h"

namespace {

constexpr VornLog::FastItem::MagicInsert* end = VornLog::FastItem::end;

const char* const kSourceFile = "rur/pwf/xml/xmlhandler";

// Whether the length units of text are exactly expected (a null expected
// text is the empty text).
bool sameText(const unsigned short* text, int32_t length, const unsigned short* expected)
{
    const unsigned int n = expected ? VornWstring::stringLength(expected) : 0;
    return static_cast<unsigned int>(length) == n && (n == 0 || VornWstring::compareElements(text, expected, n) == 0);
}

// The common integer text, an optional minus and at most 18 digits, read
// directly: it always fits and the converter would give the same value.
// Anything else (a plus, spaces, more digits, no digits) is left to the
// converter, which also words the failures.
bool plainInteger(const unsigned short* text, int32_t length, long long& value)
{
    const bool negative = length > 0 && text[0] == '-';
    const int32_t first = negative ? 1 : 0;
    if (length - first < 1 || length - first > 18) return false;
    long long magnitude = 0;
    for (int32_t i = first; i < length; ++i) {
        const unsigned int digit = static_cast<unsigned int>(text[i]) - '0';
        if (digit > 9) return false;
        magnitude = magnitude * 10 + digit;
    }
    value = negative ? -magnitude : magnitude;
    return true;
}

}  // namespace

XML_PARSE_HOT
PWFData XMLHandler::convertStringToData(const unsigned short* text, int32_t length, ParseItem* item,
                                        int32_t typeIndex)
{
    return convertText(text, length, nullptr, item, typeIndex);
}

XML_PARSE_HOT
PWFData XMLHandler::convertStringToData(const VornWstring& text, ParseItem* item, int32_t typeIndex)
{
    return convertText(text.c_str(), static_cast<int32_t>(text.length()), &text, item, typeIndex);
}

XML_PARSE_HOT
PWFData XMLHandler::convertText(const unsigned short* text, int32_t length, const VornWstring* whole,
                                ParseItem* item, int32_t typeIndex)
{
    static const char* const function = "XMLHandler::convertStringToData";
    static const unsigned short noUnits[1] = {0};
    if (!text) {
        text = noUnits;
        length = 0;
    }
    if (debugOn())
        VornLog::FastDebugEntryItem(this, function, true)
            << VornWstring().assignInternal(text, static_cast<unsigned int>(length), 0) << length << end;

    // The value is made where it is returned, and returned where it is sent:
    // no value is made empty first and then assigned over.
    const auto stringValue = [&] { return whole ? PWFData(*whole) : PWFData(text, length); };
    const auto make = [&]() -> PWFData {
        // A string value takes the text itself when it is a whole string: a
        // long text is then held once, by the value, not copied into it.
        if (!item) return stringValue();
        ELogicalType logical = LT_NONE;
        if (typeIndex != ITEM_OWN_TYPE && xmlDictionary) {
            const prf_SMD_TYPE_DEFINITION& type = xmlDictionary->prf_getSMDTypeDefinition(typeIndex);
            logical = static_cast<ELogicalType>(type.GetLogicalType());
        } else {
            logical = item->getValueLogicalType();
        }
        if (debugOn())
            VornLog::FastDebugTraceItem(this, function, true) << "Logical type = " << static_cast<int32_t>(logical)
                                                              << end;
        const bool isNull = item->isNullable() && ((item->getNullMode() == 1 && length == 0) ||
                                                   (item->getNullMode() == 2 &&
                                                    sameText(text, length, item->getNullText())));
        if (isNull) {
            if (traceOn())
                VornLog::FastTraceItem(this, function, true) << "Detected null value as part of value." << end;
            return PWFData(logical);
        }
        switch (logical) {
        case LT_STRING: return stringValue();
        case LT_INTEGER:
            if (long long direct = 0; plainInteger(text, length, direct)) return PWFData(direct, false);
            return PWFData(dataCnv.StrToInt64(text, length, SIGN_LEADING, DataCnv::US_MINUS, DataCnv::US_PLUS,
                                              TRIM_NONE, JUST_LEFT, '0', true),
                           false);
        case LT_FLOAT: return PWFData(dataCnv.StrToDbl(text, length));
        case LT_BINARY:
            if (item->getDataEncoding() == ENCODING_BASE64) return CPBase64Converter::binFromBase64(text, length);
            return dataCnv.StrToBin(text, length);
        case LT_BOOLEAN: return PWFData(XMLItem::textAsBoolean(xmlDictionary, text, length));
        case LT_INTERVAL: return PWFData(dataCnv.StrToInterval(text, length));
        case LT_DATETIME: return PWFData(dataCnv.StrToDateTime(text, item->getFormat(), length));
        case LT_DECIMAL:
            if (DataCnv::isCanonicalDecimalText(text, length)) return PWFData(text, length, LT_DECIMAL);
            return dataCnv.StrToDec(text, length, false, 0, DataCnv::US_DECIMAL, SIGN_LEADING, DataCnv::US_MINUS,
                                    DataCnv::US_PLUS, TRIM_NONE, JUST_LEFT, '0', true);
        default:
            vornThrow<VornParserException>(this, kSourceFile, 1879, function, "CP_XML_INTERNAL_ERROR",
                                           CP_XML_INTERNAL_ERROR, "XML Internal Error", "Invalid logical type");
        }
    };
    try {
        // Returned as made (a named value would be copied on its way out).
        if (!debugOn()) return make();
        PWFData value = make();
        VornLog::FastDebugExitItem(this, function, true) << value.getDebugString() << end;
        return value;
    } catch (const VornRecoverableException& e) {
        // The description of the value type, unless the type itself is what
        // could not be read.
        ELogicalType described = LT_STRING;
        if (item) {
            try {
                described = item->getValueLogicalType();
            } catch (const VornRecoverableException&) {
                described = static_cast<ELogicalType>(-1);
            }
        }
        vornThrow<VornParserException>(this, kSourceFile, 1895, function, "CP_XML_DATA_READ_CONVERSION_ERROR",
                                       CP_XML_DATA_READ_CONVERSION_ERROR,
                                       "Error converting characters into a data value", traceGetMsg(),
                                       traceGetCurXMLElement(), XMLUtils::traceGetLogicalTypeDesc(described), e);
    } catch (...) {
        if (traceOn())
            VornLog::FastTraceItem(this, function, true) << "Unexpected exception caught. Rethrowing" << end;
        throw;
    }
}
