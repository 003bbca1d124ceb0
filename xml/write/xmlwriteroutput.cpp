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
#include "xmlhotpath.h"
#include "xmlmessages.h"
#include "xmlprefixmanager.h"
#include "xmlprinter.h"
#include "xmlworkerinfo.h"
#include "xmlworkerutility.h"
#include "xmlwriterwalk.h"
#include "vornthrow.h"

#include <algorithm>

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
    // An unsigned integer past 2^63 - 1 is no long.
    case LT_INTEGER: return value.beyondInt64() ? &XML_XSD_UNSIGNEDLONG_STR : &XML_XSD_LONG_STR;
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

bool XMLWriter::isNewName(const unsigned short* name, uint32_t length)
{
    if (!XMLUtils::isXMLName(name, length, namespacesOn)) return false;
    knownNames[knownNameSlot(name)] = name;
    return true;
}

void XMLWriter::appendListItemValue(const unsigned short* text, int32_t n)
{
    checkListItemText(text, n);
    appendValueText(text, n);
}

void XMLWriter::appendValueText(const unsigned short* text, int32_t n)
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

uint32_t XMLWriter::noteAttribute(const VornWstring& uri, const unsigned short* name)
{
    if (!name) name = kNoName;
    const uint32_t length = VornWstring::stringLength(name);
    // With namespaces an attribute xmlns declares one: in no namespace a
    // reader takes it for a declaration, and with a prefix the parse reads
    // it back as no attribute either. (Without namespaces it is an
    // attribute like any other, and reads back so.)
    bool allowed = isName(name, length);
    if (allowed && namespacesOn && length == 5) {
        static const char kXmlns[] = "xmlns";
        uint32_t same = 0;
        while (same < 5 && name[same] == static_cast<unsigned short>(kXmlns[same])) ++same;
        allowed = same < 5;
    }
    attributeNames->add(uri, name, length, !allowed);
    return length;
}

void XMLWriter::checkAttributes(WriteItem& item, XMLTextRun& tag)
{
    static const char* const function = "XMLWriter::writeTree";
    size_t at = 0;
    if (attributeNames->findRefused(at)) {
        tag.finish();
        const VornWstring name = attributeNames->nameAt(at);
        // Say which rule the name breaks: an XML name is refused only
        // where namespaces are enabled.
        VORN_THROW(VornParserException, this, function, CP_XML_ATTR_NAME_NOT_ALLOWED,
                   XMLUtils::isXMLName(name.c_str(), name.length(), false)
                       ? "XML Writer: Attribute name not allowed when Namespaces are enabled for the Message Set."
                       : "XML Writer: Attribute name is not an XML name.",
                   item.getXMLName(), name);
    }
    if (attributeNames->findRepeat(at)) {
        tag.finish();
        VORN_THROW(VornParserException, this, function, CP_XML_DUPLICATE_ATTRIBUTE,
                   "XML Writer: Element with two attributes of one name.", item.getXMLName(),
                   attributeNames->nameAt(at), attributeNames->uriAt(at));
    }
}

XML_WRITE_HOT
void XMLWriter::attributeHead(const VornWstring& uri, const VornWstring& prefix, const unsigned short* name)
{
    const uint32_t length = noteAttribute(uri, name);
    XMLTextRun(output.get()).add(u' ').name(prefix, name ? name : kNoName, length).add(u'=').add(u'"').finish();
}

void XMLWriter::outputAttribute(const VornWstring& uri, const VornWstring& prefix, const unsigned short* name,
                                const unsigned short* value)
{
    XMLTextOutput* w = output.get();
    attributeHead(uri, prefix, name);
    XMLPrinter::appendReplaceAttrStr(w, value, -1);
    XMLPrinter::appendStr(w, XML_DOUBLEQUOTE_STR);
}

XML_WRITE_HOT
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

XML_WRITE_HOT
void XMLWriter::outputStartElementBegin(WriteItem& item, const VornWstring& prefix, XMLTextRun& tag)
{
    WriterDebugScope debug(this, "XMLWriter::outputStartElementBegin");
    static const char* const function = "XMLWriter::outputStartElementBegin";
    outputPrefixText(item.getStartWorkerInfo(), "Outputting prefix to start element.", function);
    const unsigned short* name = item.getXMLName();
    if (!name) name = kNoName;
    const uint32_t length = VornWstring::stringLength(name);
    checkElementName(name, length, &tag);
    printer->indent();
    tag.add(u'<').name(prefix, name, length);
}

void XMLWriter::refuseElementName(const unsigned short* name, uint32_t length, XMLTextRun* tag)
{
    if (tag) tag->finish();
    VORN_THROW(VornParserException, this, "XMLWriter::outputStartElementBegin", CP_XML_ELEM_NAME_NOT_ALLOWED,
               XMLUtils::isXMLName(name, length, false)
                   ? "XML Writer: Element name not allowed when Namespaces are enabled for the Message Set."
                   : "XML Writer: Element name is not an XML name.",
               name);
}

XML_WRITE_HOT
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

inline int32_t XMLWriter::integerText(const PWFData& value, unsigned short (&digits)[24])
{
    if (value.beyondInt64()) {
        // The signed conversion cannot take such a number; the standard
        // text gives its own digits (at most 20).
        const VornWstring text = converter.StandardStrFromData(value);
        std::copy(text.c_str(), text.c_str() + text.length(), digits);
        return static_cast<int32_t>(text.length());
    }
    int32_t length = 24;
    converter.StrFromInt64(value.getInt64Value(), digits, length, SIGN_LEADING, DataCnv::US_MINUS, DataCnv::US_PLUS,
                           false, JUST_NONE, ' ');
    return length;
}

inline PWFData XMLWriter::convertedText(WriteItem& item, const PWFData& value)
{
    switch (value.getDataLogicalType()) {
    case LT_FLOAT: return converter.StrFromDbl(value.getDoubleValue());
    case LT_INTERVAL: return converter.StrFromInterval(value.getIntervalValue());
    case LT_DATETIME: {
        const int32_t type = typeIndexOf(item);
        const StdDictionaryInfo* base = item.getDictionary() ? item.getDictionary()->getBaseDictionary() : nullptr;
        if (!base) base = item.getDictionary();
        const VornWstring typeName = type >= 0 && base ? base->getEventualParentTypeName(type) : VornWstring();
        const PWFDateTime& dateTime = value.getDateTimeValue();
        return converter.StrFromDateTime(
            dateTime, item.getFormat(),
            typeName.length() > 0 && hasFieldsOfForm(dateTime, typeName) ? typeName.c_str() : nullptr);
    }
    default: {
        VornBufferedWstring<48> decimal;
        decimal.assignInternal(value.getDecimalValue(), static_cast<unsigned int>(value.getStringLength()), 0);
        return converter.StrFromDec(decimal.c_str());
    }
    }
}

XML_WRITE_HOT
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
            checkElementName(nullText, VornWstring::stringLength(nullText), nullptr);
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

    bool written = true;
    switch (value.getDataLogicalType()) {
    case LT_STRING:
        appendValue(value.getStringValue(), value.getStringLength());
        written = value.getStringLength() > 0;
        break;
    case LT_INTEGER: {
        // Straight into a buffer: the commonest value needs no heap.
        unsigned short digits[24];
        appendValue(digits, integerText(value, digits));
        break;
    }
    case LT_BINARY: {
        finishContentRun();
        const VornWstring text = binaryText(item, value);
        if (item.getDataEncoding() == ENCODING_CDATA && !inAttributeValue)
            XMLPrinter::outputCDataSection(w, text.c_str());
        else
            appendValue(text);
        written = text.length() > 0;
        break;
    }
    case LT_BOOLEAN: {
        const unsigned short* text = value.getBoolValue() ? getBoolTrue() : getBoolFalse();
        appendValue(text, -1);
        written = text && text[0];
        break;
    }
    case LT_FLOAT:
    case LT_INTERVAL:
    case LT_DATETIME:
    case LT_DECIMAL: {
        const PWFData text = convertedText(item, value);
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

void XMLWriter::outputRawBytes(WriteItem& item)
{
    WriterDebugScope debug(this, "XMLWriter::outputRawBytes");
    outputPrefixText(item.getDataWorkerInfo(), "Outputting prefix to data.", "XMLWriter::outputRawBytes");
    item.markValueWritten();
    // Past the code-page conversion: the bytes are already the output's.
    finishContentRun();
    output->flush();
    const PWFData& value = item.getValue();
    output->getWriter()->getOutputBuffer()->append(value.getBinaryValue(), value.getDataLength());
}

VornWstring XMLWriter::valueText(WriteItem& item)
{
    const PWFData& value = item.getValue();
    VornWstring text;
    switch (value.getDataLogicalType()) {
    case LT_STRING:
        text.assignInternal(value.getStringValue(), static_cast<unsigned int>(value.getStringLength()), 0);
        break;
    case LT_INTEGER: {
        unsigned short digits[24];
        text.assignInternal(digits, static_cast<unsigned int>(integerText(value, digits)), 0);
        break;
    }
    case LT_BINARY: text = binaryText(item, value); break;
    case LT_BOOLEAN: text = VornWstring(value.getBoolValue() ? getBoolTrue() : getBoolFalse()); break;
    case LT_FLOAT:
    case LT_INTERVAL:
    case LT_DATETIME:
    case LT_DECIMAL: {
        const PWFData converted = convertedText(item, value);
        text.assignInternal(converted.getStringValue(), static_cast<unsigned int>(converted.getStringLength()), 0);
        break;
    }
    default:
        VORN_THROW(VornParserException, this, "XMLWriter::outputPWFData", CP_XML_INTERNAL_ERROR,
                   "XML Worker Internal Error", "Invalid logical type for the data to be written");
    }
    return text;
}

VornWstring XMLWriter::binaryText(WriteItem& item, const PWFData& value)
{
    VornWstring text;
    if (item.getDataEncoding() == ENCODING_BASE64) {
        CPBase64Converter::binToBase64(value.getBinaryValue(), value.getDataLength(), text);
    } else {
        const PWFData hex = converter.StrFromBin(value);
        text.assignInternal(hex.getStringValue(), static_cast<unsigned int>(hex.getStringLength()), 0);
    }
    return text;
}

namespace {

bool sameText(const unsigned short* a, const unsigned short* b)
{
    if (!a || !b) return a == b;
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

// The text a null of item is written as where it stands as text: its null
// text under null mode 2, else nothing.
const unsigned short* nullTextOf(const WriteItem& item)
{
    return item.getNullMode() == 2 && item.getNullText() ? item.getNullText() : kNoName;
}

// Whether the parse takes text, read as a value of reader, for a null: an
// empty text under null mode 1, the null text under mode 2, and only where
// reader's element permits nulls.
bool readsAsNull(const XMLItem& reader, const unsigned short* text)
{
    if (!reader.isNullable()) return false;
    if (reader.getNullMode() == 1) return !text[0];
    return reader.getNullMode() == 2 && sameText(text, reader.getNullText());
}

}  // namespace

bool XMLWriter::nullReadsBack(WriteItem& item, const WalkFrame* parent, const WalkFrame* element)
{
    const int32_t render = item.getRender();
    std::optional<DefinitionItem> placed;
    const XMLItem* reader =
        element ? elementReaderOf(*element, placed) : readerOf(item, parent, render == RENDER_ATTRIBUTE, placed);
    // Read as a node the dictionary does not define: no null at all.
    if (!reader) return false;
    // Its own definition, though perhaps by the type its type attribute
    // names.
    const bool own = reader == &item ||
                     (reader->getWhereDefined() == item.getWhereDefined() && reader->getRowIndex() == item.getRowIndex());
    const int32_t mode = item.getNullMode();
    const unsigned short* nullText = item.getNullText();
    const bool named = nullText && nullText[0];
    // A list's text is read as its items, never as the list's own null.
    const bool list = item.getItemType() >= 0 ||
                      (!own && reader->getDictionary()->getItemTypeIndex(reader->getTypeIndex()) >= 0);
    if (render == RENDER_ATTRIBUTE) return !list && readsAsNull(*reader, nullTextOf(item));
    // Read by another definition, the element's null reads back only where
    // that one takes the content the writer writes.
    const int32_t readerRender = reader->getRender();
    if (!own && readerRender != RENDER_ELEMENT && readerRender != RENDER_ID_ATTRIBUTE) return false;
    // The null and nil attributes: the parse reads them only on a type
    // member, and takes them for attributes of their own elsewhere.
    if ((mode == 0 && named) || (mode == 5 && namespacesOn))
        return reader->getWhereDefined() == WHERE_TYPE_MEMBER && reader->isNullable() &&
               reader->getNullMode() == mode && (mode == 5 || sameText(reader->getNullText(), nullText));
    if (render == RENDER_VALUE_ATTRIBUTE || render == RENDER_ID_AND_VALUE_ATTRIBUTE) {
        // Only the element's own definition has its value attribute.
        if (!own) return false;
        // No value attribute written: the parse takes the missing value
        // attribute for a null.
        const unsigned short* name = item.getValAttributeName();
        if (mode == 0 || mode == 4 || mode == 5 || !name || !name[0]) return true;
        return !list && readsAsNull(item, nullTextOf(item));
    }
    // The empty element named by the null text: the parse reads it as its
    // parent's null, a list's too.
    if (mode == 3 && named)
        return reader->isNullable() && reader->getNullMode() == 3 && sameText(reader->getNullText(), nullText);
    return !list && readsAsNull(*reader, nullTextOf(item));
}

bool XMLWriter::contentNullReadsBack(const WriteItem& item, const WalkFrame& frame)
{
    // The parse reads the element's text as the element's value, by the
    // null encoding of the definition it reads the element by; the
    // element's item holds its own only for a null value of its own.
    WriteItem& element = *frame.item;
    if (element.getNullMode() == -1) element.assignEncodingNull();
    std::optional<DefinitionItem> placed;
    const XMLItem* reader = elementReaderOf(frame, placed);
    if (!reader) return false;
    const unsigned short* nullText = item.getNullText();
    if (item.getNullMode() == 3 && nullText && nullText[0])
        return reader->isNullable() && reader->getNullMode() == 3 && sameText(nullText, reader->getNullText());
    return readsAsNull(*reader, nullTextOf(item));
}

bool XMLWriter::listItemNullReadsBack(const WriteItem& item, const XMLItem& list) const
{
    // The parse reads each item of the text by the list's item type, as a
    // value of the list's member, which may be null only where the list is
    // a type member whose element permits nulls; a null is then the item
    // type's null text (mode 2). The item is written with its own null
    // text, which must be that one.
    const XMLDictionaryInfo* d = list.getDictionary();
    if (!d || item.getNullMode() != 2 || list.getWhereDefined() != WHERE_TYPE_MEMBER) return false;
    const int32_t itemType = d->getItemTypeIndex(list.getTypeIndex());
    if (itemType < 0) return false;
    ELogicalType type = d->getBaseLogicalType(itemType);
    if (type <= 0) type = static_cast<ELogicalType>(d->prf_getSMDTypeDefinition(itemType).GetLogicalType());
    const int32_t tag = d->prf_getSMDTypeMemberDefinition(list.getRowIndex()).GetTagIndex();
    if (type <= 0 || tag < 0 || !d->prf_getSMDTagDefinition(tag).GetNullPermitted()) return false;
    const prf_XML_MSET_DEFINITION& set = d->getXMLMsgSetDefinition();
    const bool number = type == LT_INTEGER || type == LT_FLOAT || type == LT_DECIMAL;
    if (!number && type != LT_STRING && type != LT_BINARY && type != LT_BOOLEAN && type != LT_INTERVAL &&
        type != LT_DATETIME)
        return false;
    if ((number ? set.encodingNullNum : set.encodingNullNonNum) != 2) return false;
    const VornWstring& nullText = number ? set.encodingNullNumVal : set.encodingNullNonNumVal;
    return sameText(item.getNullText(), nullText.c_str());
}

void XMLWriter::refuseNull(const WriteItem& item, const unsigned short* name, bool nullable)
{
    VORN_THROW(VornParserException, this, "XMLWriter::writeTree", CP_XML_NULL_NOT_ALLOWED,
               "XML Writer: Null value that does not read back as null.", name ? name : kNoName,
               nullable ? "Null encoding writes no null here" : "Element not nullable", item.getNullMode());
}

void XMLWriter::outputListItem(WriteItem& item, WriteItem& list, const WalkFrame* listParent)
{
    struct ItemScope {
        WriteItem*& current;
        ItemScope(WriteItem*& slot, WriteItem& list) : current(slot) { current = &list; }
        ~ItemScope() { current = nullptr; }
    } scope(listItemOf, list);
    const PWFData& value = item.getValue();
    if (value.isNull() && !value.isNothing()) {
        std::optional<DefinitionItem> placed;
        const XMLItem* reader = readerOf(list, listParent, false, placed);
        if (!reader || !listItemNullReadsBack(item, *reader)) {
            finishContentRun();
            refuseNull(item, list.getXMLName(), list.isNullable());
        }
        // A binary null text may go out as a section of its own, past the
        // check of value texts.
        checkListItemText(item.getNullText(), -1);
    }
    if (!outputPWFData(item)) {
        finishContentRun();
        VORN_THROW(VornParserException, this, "XMLWriter::outputListItem", CP_XML_INVALID_OUTPUT_TEXT,
                   "XML Worker cannot write this text as a list item", "List item empty or with a space",
                   list.getXMLName(), kNoName);
    }
}

void XMLWriter::checkListItemText(const unsigned short* text, int32_t n)
{
    const uint32_t length = n < 0 ? (text ? VornWstring::stringLength(text) : 0) : static_cast<uint32_t>(n);
    for (uint32_t i = 0; i < length; ++i) {
        // The parse splits a list's text at spaces alone: a tab or a line
        // break stays inside its item.
        if (text[i] != 0x20) continue;
        finishContentRun();
        VornWstring item;
        item.assignInternal(text, length, 0);
        VORN_THROW(VornParserException, this, "XMLWriter::checkListItemText", CP_XML_INVALID_OUTPUT_TEXT,
                   "XML Worker cannot write this text as a list item", "List item empty or with a space",
                   listItemOf->getXMLName(), item);
    }
}

XML_WRITE_HOT
void XMLWriter::outputPWFDataAttribute(WriteItem& item, const VornWstring& prefix, FITreeIterator& node,
                                       const WalkFrame* parent)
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
        if (item.getValue().isNull() && !item.getValue().isNothing() && !nullReadsBack(item, parent, nullptr))
            refuseNull(item, name, item.isNullable());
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
                    // A named child is no item: the walk writes it as the
                    // element or attribute it is, which the parse reads
                    // beside the items.
                    if (child.getRender() != RENDER_NONE) continue;
                    if (child.getTagId() >= 1)
                        VORN_THROW(VornParserException, this, function, CP_XML_INTERNAL_ERROR,
                                   "XML Worker Internal Error",
                                   "Attribute list value is only valid for anonymous fields");
                    if (++count > 1) XMLPrinter::appendStr(w, XML_SPACE_STR);
                    outputListItem(child, item, parent);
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

int32_t XMLWriter::typeNamedFor(WriteItem& item, VornWstring& name, VornWstring& uri, bool& extension)
{
    static const char* const function = "XMLWriter::outputXsiTypeAttribute unconditionally";
    extension = false;
    int32_t type = typeIndexOf(item);
    if (type < 0) {
        uri = XML_XSD_NAMESPACE_URI;
        if (const VornWstring* builtIn = builtInTypeName(item.getValue())) name = *builtIn;
        return -1;
    }
    // Anonymous types stand for the types they are built on. A chain longer
    // than the type table goes round in a circle. The names are the type
    // rows' own texts: the processed records keep none.
    const CheckedVector<prf_SMD_TYPE_DEFINITION>& types = descriptor->iTypeDefs;
    for (unsigned int steps = 0; type >= 0; ++steps) {
        if (steps > types.size())
            VORN_THROW(VornParserException, this, function, CP_XML_INTERNAL_ERROR, "XML Worker Internal Error",
                       "Anonymous type is built on itself", type);
        const prf_SMD_TYPE_DEFINITION& row = types.get(static_cast<unsigned int>(type));
        const unsigned short* typeName = descriptor->iTypeTableDefs.getRow(type).name;
        if (typeName && typeName[0]) {
            splitTypeName(VornWstring(typeName), name, uri);
            return type;
        }
        if (row.variety != 1 && row.variety != 4 && !(row.variety == 2 && row.word56 == 3)) {
            extension = true;
            break;
        }
        type = row.baseTypeIndex;
    }
    return -1;
}

int32_t XMLWriter::typeNamedBy(const VornWstring& text) const
{
    const unsigned int colon = text.rfind(XML_COLON_STR.c_str(), VornWstring::npos, 1);
    if (colon == 0 || !descriptor) return -1;
    const StdDictionaryInfo& names = descriptor->getBaseDictionary() ? *descriptor->getBaseDictionary() : *descriptor;
    int32_t type = -1;
    if (colon == VornWstring::npos)
        names.getTypeIndexForTypeText(text.c_str(), VornWstring(), type, !namespacesOn);
    else
        names.getTypeIndexForTypeText(text.substr(colon + 1).c_str(), text.substr(0, colon), type, !namespacesOn);
    return type;
}

void XMLWriter::outputXsiTypeAttribute(WriteItem& item)
{
    static const char* const function = "XMLWriter::outputXsiTypeAttribute unconditionally";
    if (!descriptor) return;
    if (debugOn()) VornLog::FastDebugEntryItem(this, function, true) << end;
    VornWstring name, uri;
    bool extension;
    typeNamedFor(item, name, uri, extension);
    if (extension) {
        if (debugOn())
            VornLog::FastDebugExitItem(this, function, true)
                << "Type is an anonymous extension - cannot output an xsi:type attribute" << end;
        return;
    }
    if (name.length() > 0) outputXsiTypeAttribute(name, uri, true);
    if (debugOn()) VornLog::FastDebugExitItem(this, function, true) << end;
}

void XMLWriter::outputXsiTypeAttribute(const VornWstring& text, const bool doubleQuotes)
{
    static const char* const function = "XMLWriter::outputXsiTypeAttribute - for self-defining element";
    if (debugOn()) VornLog::FastDebugEntryItem(this, function, true) << text << end;
    const unsigned int colon = text.rfind(XML_COLON_STR.c_str(), VornWstring::npos, 1);
    // No namespace before the colon: written as the bare name, which reads
    // back without the colon.
    if (colon == 0)
        VORN_THROW(VornParserException, this, function, CP_XML_INVALID_OUTPUT_TEXT,
                   "XML Worker cannot write this text as a type name", "Type name with an empty namespace", text);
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
