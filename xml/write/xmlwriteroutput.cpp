// The pieces of one element: start and end tags with the markup that
// preceded them in the parsed input, values as text by their logical type,
// attributes, namespace declarations, the type attribute and the SOAP
// encoding-style attribute. Names and markup go out as they are; value texts
// and attribute values escaped.
#include "xmlwriter.h"

#include "cpbase64converter.h"
#include "textbufferwriter.h"
#include "writeitem.h"
#include "xmlconstants.h"
#include "xmldictionaryinfo.h"
#include "xmlmessages.h"
#include "xmlprefixmanager.h"
#include "xmlprinter.h"
#include "xmlworkerinfo.h"
#include "xmlwriterwalk.h"
#include "vornthrow.h"

namespace {

// What a name that is not there prints: nothing.
const unsigned short kNoName[1] = {0};

// True unless typeName names an ISO form ("dateTime", "date", "gYear", ...)
// whose fields the value lacks. The parse reads a value of such a type in
// any ISO form (a year alone for a dateTime); that value is written in its
// own form, as it was read, not refused.
bool hasFieldsOfForm(const PWFDateTime& t, const VornWstring& typeName)
{
    auto is = [&typeName](const char* name) {
        const unsigned short* n = typeName.c_str();
        size_t k = 0;
        while (name[k] && n[k] == static_cast<unsigned char>(name[k])) ++k;
        return !name[k] && !n[k];
    };
    const bool year = t.year != PWFDateTime::UNSET, month = t.month != PWFDateTime::UNSET,
               day = t.day != PWFDateTime::UNSET;
    const bool time = t.hour != PWFDateTime::UNSET && t.minute != PWFDateTime::UNSET && t.second != PWFDateTime::UNSET;
    if (is("dateTime")) return year && month && day && time;
    if (is("date")) return year && month && day;
    if (is("time")) return time;
    if (is("gYear")) return year;
    if (is("gYearMonth")) return year && month;
    if (is("gMonth")) return month;
    if (is("gMonthDay")) return month && day;
    if (is("gDay")) return day;
    return true;
}

constexpr VornLog::FastItem::MagicInsert* end = VornLog::FastItem::end;

inline bool debugOn() { return VornLog::isActive(VornLog::DebugEntry); }

// Texts of the type attribute for values without a dictionary type.
const VornWstring* builtInTypeName(const PWFData& value)
{
    switch (value.getDataLogicalType()) {
    case LT_STRING: return &XML_XSD_STRING_STR;
    case LT_INTEGER: return &XML_XSD_LONG_STR;
    case LT_FLOAT: return &XML_XSD_DOUBLE_STR;
    case LT_BINARY: return &XML_XSD_HEXBINARY_STR;
    case LT_BOOLEAN: return &XML_XSD_BOOLEAN_STR;
    case LT_INTERVAL: return &XML_XSD_DURATION_STR;
    case LT_DECIMAL: return &XML_XSD_DECIMAL_STR;
    case LT_DATETIME: {
        if (value.isNull()) return &XML_XSD_DATETIME_STR;
        const PWFDateTime& t = value.getDateTimeValue();
        const bool date = t.year != PWFDateTime::UNSET && t.month != PWFDateTime::UNSET && t.day != PWFDateTime::UNSET;
        const bool time =
            t.hour != PWFDateTime::UNSET && t.minute != PWFDateTime::UNSET && t.second != PWFDateTime::UNSET;
        if (date && time) return &XML_XSD_DATETIME_STR;
        if (date) return &XML_XSD_DATE_STR;
        if (time) return &XML_XSD_TIME_STR;
        return nullptr;
    }
    default: return nullptr;
    }
}

// A type name of the dictionary: "namespace^local" or "local".
void splitTypeName(const VornWstring& full, VornWstring& name, VornWstring& uri)
{
    static const unsigned short kCaret[] = {'^'};
    const unsigned int at = full.rfind(kCaret, VornWstring::npos, 1);
    if (at == VornWstring::npos) {
        name = full;
        uri = VornWstring();
    } else {
        uri = full.substr(0, at);
        name = full.substr(at + 1);
    }
}

// Sets the writer's values to go into an attribute value while it lives.
class AttributeValueScope {
public:
    explicit AttributeValueScope(bool& flag) : iFlag(flag), iWas(flag) { iFlag = true; }
    ~AttributeValueScope() { iFlag = iWas; }

private:
    bool& iFlag;
    bool iWas;
};

}  // namespace

VornWstring XMLWriter::prefixOf(const VornWstring& uri, bool doubleQuotes)
{
    VornWstring prefix;
    if (!prefixManager->getNamespacePrefix(uri, prefix, true)) outputXmlns(uri, prefix, doubleQuotes);
    return prefix;
}

void XMLWriter::appendValue(const unsigned short* text, int32_t n)
{
    if (inAttributeValue)
        XMLPrinter::appendReplaceAttrStr(output.get(), text, n);
    else if (contentRun)
        XMLPrinter::appendReplaceStr(*contentRun, text, n);
    else
        XMLPrinter::appendReplaceStr(output.get(), text, n);
}

void XMLWriter::appendValue(const VornWstring& text)
{
    appendValue(text.c_str(), static_cast<int32_t>(text.length()));
}

void XMLWriter::noteAttribute(const VornWstring& uri, const unsigned short* name) { attributeNames->add(uri, name); }

void XMLWriter::checkAttributes(WriteItem& item, XMLTextRun& tag)
{
    static const char* const function = "XMLWriter::writeTree";
    size_t at = 0;
    if (namespacesOn && attributeNames->findColonLed(at)) {
        tag.finish();
        VORN_THROW(VornParserException, this, function, CP_XML_ATTR_NAME_NOT_ALLOWED,
                   "XML Writer: Attribute name not allowed when Namespaces are enabled for the Message Set.",
                   item.getXMLName(), attributeNames->nameAt(at));
    }
    if (attributeNames->findRepeat(at)) {
        tag.finish();
        VORN_THROW(VornParserException, this, function, CP_XML_DUPLICATE_ATTRIBUTE,
                   "XML Writer: Element with two attributes of one name.", item.getXMLName(),
                   attributeNames->nameAt(at), attributeNames->uriAt(at));
    }
}

void XMLWriter::attributeHead(const VornWstring& uri, const VornWstring& prefix, const unsigned short* name)
{
    noteAttribute(uri, name);
    XMLTextRun(output.get()).add(u' ').name(prefix, name ? name : kNoName).add(u'=').add(u'"').finish();
}

void XMLWriter::outputAttribute(const VornWstring& uri, const VornWstring& prefix, const unsigned short* name,
                                const unsigned short* value)
{
    XMLTextOutput* w = output.get();
    attributeHead(uri, prefix, name);
    XMLPrinter::appendReplaceAttrStr(w, value, -1);
    XMLPrinter::appendStr(w, XML_DOUBLEQUOTE_STR);
}

void XMLWriter::outputPrefixText(const WorkerInfoPtr& info, const char* record, const char* function)
{
    if (info.isNull()) return;
    const PWFData& prefix = info->getDataProperty(XMLWorkerInfo::PREFIX);
    if (prefix.isNull()) return;
    if (prefix.getDataLogicalType() == LT_STRING) {
        if (prefix.getStringLength() <= 0) return;
        if (debugOn()) VornLog::FastDebugTraceItem(this, function, true) << record << prefix.getDebugString() << end;
        finishContentRun();
        XMLPrinter::appendStr(output.get(), prefix.getStringValue(), prefix.getStringLength());
        return;
    }
    if (prefix.getDataLogicalType() == LT_NONE) return;
    VORN_THROW(VornParserException, this, function, CP_XML_INTERNAL_ERROR, "XML Worker Internal Error",
               "Prefix must be a string.");
}

void XMLWriter::outputStartElementBegin(WriteItem& item, const VornWstring& prefix, XMLTextRun& tag)
{
    WriterDebugScope debug(this, "XMLWriter::outputStartElementBegin");
    static const char* const function = "XMLWriter::outputStartElementBegin";
    outputPrefixText(item.getStartWorkerInfo(), "Outputting prefix to start element.", function);
    printer->indent();
    const unsigned short* name = item.getXMLName();
    if (!name) name = kNoName;
    tag.add(u'<').name(prefix, name);
}

void XMLWriter::outputEndElement(WriteItem& item, const VornWstring& prefix, XMLTextRun& tag)
{
    WriterDebugScope debug(this, "XMLWriter::outputEndElement");
    static const char* const function = "XMLWriter::outputEndElement";
    outputPrefixText(item.getEndWorkerInfo(), "Outputting prefix to end element.", function);
    // A line break before the end tag goes straight to the text writer.
    if (printer->getIndentOn() && !printer->getSuppressIndent()) tag.finish();
    printer->unindent();
    const unsigned short* name = item.getXMLName();
    if (!name) name = kNoName;
    tag.add(u'<').add(u'/').name(prefix, name).add(u'>');
}

int32_t XMLWriter::typeIndexOf(WriteItem& item) const
{
    if (!item.getDictionary()) return -1;
    return item.getTypeIndex();
}

bool XMLWriter::outputPWFData(WriteItem& item)
{
    WriterDebugScope debug(this, "XMLWriter::outputPWFData");
    static const char* const function = "XMLWriter::outputPWFData";
    XMLTextOutput* w = output.get();
    // Markup before a value has no place inside an attribute value.
    if (!inAttributeValue) outputPrefixText(item.getDataWorkerInfo(), "Outputting prefix to data.", function);
    const PWFData& value = item.getValue();
    if (value.isNothing()) return false;
    item.markValueWritten();

    if (value.isNull()) {
        finishContentRun();
        const unsigned short* nullText = item.getNullText();
        switch (item.getNullMode()) {
        case 2:
            if (value.getDataLogicalType() == LT_BINARY && item.getDataEncoding() == ENCODING_CDATA &&
                !inAttributeValue)
                XMLPrinter::outputCDataSection(w, nullText);
            else
                appendValue(nullText, -1);
            if (!nullText || !nullText[0]) return false;
            printer->setSuppressIndent(true);
            return true;
        case 3:
            // An empty element named by the null text; an attribute value
            // cannot hold one and stays empty, as does an element without a
            // null text to name the inner one.
            if (inAttributeValue || !nullText || !nullText[0]) return false;
            printer->indent();
            XMLPrinter::appendStr(w, XML_LESSTHAN_STR);
            XMLPrinter::appendStr(w, nullText, -1);
            printer->dropDepth();
            XMLPrinter::appendStr(w, XML_FORWARDSLASH_STR);
            XMLPrinter::appendStr(w, XML_GREATERTHAN_STR);
            return false;
        default: return false;
        }
    }

    if (item.isBitStream()) {
        // Raw bytes of the input: past the code-page conversion.
        finishContentRun();
        output->flush();
        const int32_t length = value.getDataLength();
        if (length > 0) w->getWriter()->getOutputBuffer()->append(value.getBinaryValue(), length);
        return length > 0;
    }

    bool written = true;
    switch (value.getDataLogicalType()) {
    case LT_STRING:
        appendValue(value.getStringValue(), value.getStringLength());
        written = value.getStringLength() > 0;
        break;
    case LT_INTEGER: {
        // Straight into a buffer: the commonest value needs no heap.
        unsigned short digits[24];
        int32_t length = 24;
        converter.StrFromInt64(value.getInt64Value(), digits, length, SIGN_LEADING, DataCnv::US_MINUS,
                               DataCnv::US_PLUS, false, JUST_NONE, ' ');
        appendValue(digits, length);
        break;
    }
    case LT_FLOAT: {
        const PWFData text = converter.StrFromDbl(value.getDoubleValue());
        appendValue(text.getStringValue(), text.getStringLength());
        break;
    }
    case LT_BINARY: {
        finishContentRun();
        const EDataEncoding encoding = item.getDataEncoding();
        if (encoding == ENCODING_BASE64) {
            VornWstring text;
            CPBase64Converter::binToBase64(value.getBinaryValue(), value.getDataLength(), text);
            XMLPrinter::appendStr(w, text);
            written = text.length() > 0;
        } else {
            const PWFData text = converter.StrFromBin(value);
            VornWstring terminated;
            terminated.assignInternal(text.getStringValue(), static_cast<unsigned int>(text.getStringLength()), 0);
            if (encoding == ENCODING_CDATA && !inAttributeValue)
                XMLPrinter::outputCDataSection(w, terminated.c_str());
            else
                appendValue(terminated);
            written = terminated.length() > 0;
        }
        break;
    }
    case LT_BOOLEAN: {
        const unsigned short* text = value.getBoolValue() ? getBoolTrue() : getBoolFalse();
        appendValue(text, -1);
        written = text && text[0];
        break;
    }
    case LT_INTERVAL: {
        const PWFData text = converter.StrFromInterval(value.getIntervalValue());
        appendValue(text.getStringValue(), text.getStringLength());
        break;
    }
    case LT_DATETIME: {
        const int32_t type = typeIndexOf(item);
        const StdDictionaryInfo* base = item.getDictionary() ? item.getDictionary()->getBaseDictionary() : nullptr;
        if (!base) base = item.getDictionary();
        const VornWstring typeName = type >= 0 && base ? base->getEventualParentTypeName(type) : VornWstring();
        const PWFDateTime& dateTime = value.getDateTimeValue();
        const PWFData text = converter.StrFromDateTime(
            dateTime, item.getFormat(),
            typeName.length() > 0 && hasFieldsOfForm(dateTime, typeName) ? typeName.c_str() : nullptr);
        appendValue(text.getStringValue(), text.getStringLength());
        break;
    }
    case LT_DECIMAL: {
        VornBufferedWstring<48> decimal;
        decimal.assignInternal(value.getDecimalValue(), static_cast<unsigned int>(value.getStringLength()), 0);
        const PWFData text = converter.StrFromDec(decimal.c_str());
        appendValue(text.getStringValue(), text.getStringLength());
        break;
    }
    default:
        VORN_THROW(VornParserException, this, function, CP_XML_INTERNAL_ERROR, "XML Worker Internal Error",
                   "Invalid logical type for the data to be written");
    }
    if (written) printer->setSuppressIndent(true);
    return written;
}

void XMLWriter::outputPWFDataAttribute(WriteItem& item, const VornWstring& prefix, FITreeIterator& node)
{
    static const char* const function = "XMLWriter::outputPWFDataAttribute";
    if (debugOn()) VornLog::FastDebugEntryItem(this, function, true) << end;
    XMLTextOutput* w = output.get();
    const bool list = item.getItemType() >= 0;
    if (item.getValue().isNothing() && !list) return;

    static const VornWstring kNoPrefix;
    const VornWstring* namePrefix = &kNoPrefix;
    const VornWstring* uri = &kNoPrefix;
    VornWstring valuePrefix;
    const unsigned short* name = nullptr;
    switch (item.getRender()) {
    case RENDER_VALUE_ATTRIBUTE:
    case RENDER_ID_AND_VALUE_ATTRIBUTE:
        name = item.getValAttributeName();
        // Without a name there is no attribute to carry the value.
        if (!name || !name[0]) {
            if (debugOn())
                VornLog::FastDebugExitItem(this, function, true) << "No value attribute name: value not written"
                                                                 << end;
            return;
        }
        if (namespacesOn && item.getValAttributeNamespace().length() > 0) {
            uri = &item.getValAttributeNamespace();
            valuePrefix = prefixOf(*uri);
            namePrefix = &valuePrefix;
        }
        break;
    case RENDER_ATTRIBUTE:
        namePrefix = &prefix;
        name = item.getXMLName();
        // Without namespaces an attribute in one is refused before.
        uri = &item.getNamespaceURI();
        break;
    default:
        VORN_THROW(VornParserException, this, function, CP_XML_INTERNAL_ERROR, "XML Worker Internal Error",
                   "Invlaid value for Render");
    }

    attributeHead(*uri, *namePrefix, name);
    // The attribute that carries the value is out, a null's empty one too.
    item.markValueWritten();
    {
        AttributeValueScope scope(inAttributeValue);
        if (!list) {
            if (item.getValue().isNull() && item.getNullMode() == 3) {
                if (VornLog::isTraceActive())
                    VornLog::FastTraceItem(this, function, true)
                        << "WARNING: Attribute with value null encountered when encoding null set to eNULLElement. "
                           "Outputing empty attribute"
                        << end;
            } else {
                outputPWFData(item);
            }
        } else {
            // The element's own value leads its items, as an item of its own.
            int32_t count = outputPWFData(item) ? 1 : 0;
            if (node.moveToFirstChild()) {
                const int32_t listMember = item.getWhereDefined() == WHERE_TYPE_MEMBER ? item.getRowIndex() : -1;
                do {
                    WriteItem child(owner(), descriptor, node, listMember);
                    if (child.getTagId() >= 1)
                        VORN_THROW(VornParserException, this, function, CP_XML_INTERNAL_ERROR,
                                   "XML Worker Internal Error",
                                   "Attribute list value is only valid for anonymous fields");
                    if (++count > 1) XMLPrinter::appendStr(w, XML_SPACE_STR);
                    outputPWFData(child);
                } while (node.moveToNextSibling());
                node.moveToParent();
            }
        }
    }
    XMLPrinter::appendStr(w, XML_DOUBLEQUOTE_STR);
    if (debugOn()) VornLog::FastDebugExitItem(this, function, true) << end;
}

void XMLWriter::outputXmlns(const VornWstring& uri, const VornWstring& prefix, const bool doubleQuotes)
{
    WriterDebugScope debug(this, "XMLWriter::outputXmlns");
    XMLTextOutput* w = output.get();
    const VornWstring& quote = doubleQuotes ? XML_DOUBLEQUOTE_STR : XML_SINGLEQUOTE_STR;
    XMLPrinter::appendStr(w, XML_SPACE_STR);
    XMLPrinter::appendStr(w, XML_NAMESPACEATTR_STR);
    XMLPrinter::appendStr(w, XML_COLON_STR);
    XMLPrinter::appendStr(w, prefix);
    XMLPrinter::appendStr(w, XML_EQUAL_STR);
    XMLPrinter::appendStr(w, quote);
    XMLPrinter::appendReplaceAttrStr(w, uri);
    XMLPrinter::appendStr(w, quote);
}

void XMLWriter::outputXsiTypeAttribute(WriteItem& item)
{
    static const char* const function = "XMLWriter::outputXsiTypeAttribute unconditionally";
    if (!descriptor) return;
    if (debugOn()) VornLog::FastDebugEntryItem(this, function, true) << end;
    int32_t type = typeIndexOf(item);
    VornWstring name, uri;
    if (type >= 0) {
        // Anonymous types stand for the types they are built on. A chain
        // longer than the type table goes round in a circle. The names are
        // the type rows' own texts: the processed records keep none.
        const CheckedVector<prf_SMD_TYPE_DEFINITION>& types = descriptor->iTypeDefs;
        for (unsigned int steps = 0; name.length() == 0 && type >= 0; ++steps) {
            if (steps > types.size())
                VORN_THROW(VornParserException, this, function, CP_XML_INTERNAL_ERROR, "XML Worker Internal Error",
                           "Anonymous type is built on itself", type);
            const prf_SMD_TYPE_DEFINITION& row = types.get(static_cast<unsigned int>(type));
            const unsigned short* typeName = descriptor->iTypeTableDefs.getRow(type).name;
            if (typeName && typeName[0]) {
                splitTypeName(VornWstring(typeName), name, uri);
                break;
            }
            if (row.variety == 1 || row.variety == 4 || (row.variety == 2 && row.word56 == 3)) {
                type = row.baseTypeIndex;
                continue;
            }
            if (debugOn())
                VornLog::FastDebugExitItem(this, function, true)
                    << "Type is an anonymous extension - cannot output an xsi:type attribute" << end;
            return;
        }
    } else {
        uri = XML_XSD_NAMESPACE_URI;
        if (const VornWstring* builtIn = builtInTypeName(item.getValue())) name = *builtIn;
    }
    if (name.length() > 0) outputXsiTypeAttribute(name, uri, true);
    if (debugOn()) VornLog::FastDebugExitItem(this, function, true) << end;
}

void XMLWriter::outputXsiTypeAttribute(const VornWstring& text, const bool doubleQuotes)
{
    static const char* const function = "XMLWriter::outputXsiTypeAttribute - for self-defining element";
    if (debugOn()) VornLog::FastDebugEntryItem(this, function, true) << text << end;
    const unsigned int colon = text.rfind(XML_COLON_STR.c_str(), VornWstring::npos, 1);
    if (colon == VornWstring::npos)
        outputXsiTypeAttribute(text, VornWstring(), doubleQuotes);
    else
        outputXsiTypeAttribute(text.substr(colon + 1), text.substr(0, colon), doubleQuotes);
    if (debugOn()) VornLog::FastDebugExitItem(this, function, true) << end;
}

void XMLWriter::outputXsiTypeAttribute(const VornWstring& name, const VornWstring& uri, const bool doubleQuotes)
{
    WriterDebugScope debug(this, "XMLWriter::outputXsiTypeAttribute");
    XMLTextOutput* w = output.get();
    const VornWstring& quote = doubleQuotes ? XML_DOUBLEQUOTE_STR : XML_SINGLEQUOTE_STR;
    const VornWstring xsiPrefix = prefixOf(XML_XSI_NAMESPACE_URI, doubleQuotes);
    const VornWstring typePrefix = uri.length() > 0 ? prefixOf(uri, doubleQuotes) : VornWstring();
    noteAttribute(XML_XSI_NAMESPACE_URI, XML_XSI_TYPE_STR.c_str());
    XMLPrinter::appendStr(w, XML_SPACE_STR);
    XMLPrinter::appendStr(w, xsiPrefix);
    XMLPrinter::appendStr(w, XML_COLON_STR);
    XMLPrinter::appendStr(w, XML_XSI_TYPE_STR);
    XMLPrinter::appendStr(w, XML_EQUAL_STR);
    XMLPrinter::appendStr(w, quote);
    if (typePrefix.length() > 0) {
        XMLPrinter::appendReplaceAttrStr(w, typePrefix);
        XMLPrinter::appendStr(w, XML_COLON_STR);
    }
    XMLPrinter::appendReplaceAttrStr(w, name);
    XMLPrinter::appendStr(w, quote);
}

void XMLWriter::outputSOAPEncodingStyleAttribute(const bool doubleQuotes)
{
    WriterDebugScope debug(this, "XMLWriter::outputSOAPEncodingStyleAttribute");
    XMLTextOutput* w = output.get();
    const VornWstring& quote = doubleQuotes ? XML_DOUBLEQUOTE_STR : XML_SINGLEQUOTE_STR;
    const VornWstring prefix = prefixOf(XML_SOAP_ENVELOPE_URI, doubleQuotes);
    noteAttribute(XML_SOAP_ENVELOPE_URI, XML_SOAP_ENCODINGSTYLE_STR.c_str());
    XMLPrinter::appendStr(w, XML_SPACE_STR);
    XMLPrinter::appendStr(w, prefix);
    XMLPrinter::appendStr(w, XML_COLON_STR);
    XMLPrinter::appendStr(w, XML_SOAP_ENCODINGSTYLE_STR);
    XMLPrinter::appendStr(w, XML_EQUAL_STR);
    XMLPrinter::appendStr(w, quote);
    XMLPrinter::appendReplaceAttrStr(w, XML_SOAP_ENCODING_URI);
    XMLPrinter::appendStr(w, quote);
}
