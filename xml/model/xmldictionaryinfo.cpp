// The XML descriptor: binders, table creation, table 0, lookups and dumps.
// The records are built in xmldictionaryrecords.cpp, the conversion from
// another dictionary is xmldictionaryconvert.cpp.
#include "xmldictionaryinfo.h"

#include "xmlconstants.h"
#include "xmlmessages.h"
#include "vornthrow.h"

#include <map>
#include <string>

namespace {

constexpr VornLog::FastItem::MagicInsert* end = VornLog::FastItem::end;
// Goes to vornThrow with a line number and a function name, as the place an exception reports for
// itself.
const char* const kSourceFile = "rur/pwf/xml/xmldictionaryinfo";

// Indexed by XMLMsgSetDefs::Column, so the order here has to follow the enum exactly. A missing
// entry would still compile and leave an empty name at the end, and two swapped entries would file
// columns under the wrong property.
const VornWstring kMsgSetNames[XMLDictionaryInfo::XMLMsgSetDefs::COLUMN_COUNT] = {
    convertString(L"Suppress XML Declaration"), convertString(L"Standalone Document"),
    convertString(L"Suppress DOCTYPE"), convertString(L"Suppress XML Encoding"),
    convertString(L"Suppress Timestamp Comment"), convertString(L"DOCTYPE System ID"),
    convertString(L"DOCTYPE Public ID"), convertString(L"DOCTYPE Text"), convertString(L"Root Tag Name"),
    convertString(L"Enable Versioning Support"), convertString(L"Boolean True Value"),
    convertString(L"Boolean False Value"), convertString(L"Encoding Null Num"),
    convertString(L"Encoding Null Num Val"), convertString(L"Encoding Null Non-num"),
    convertString(L"Encoding Null Non-num Val"), convertString(L"Default DateTime Format"),
    convertString(L"Default Time Zone ID"), convertString(L"Century Window"), convertString(L"First Day of Week"),
    convertString(L"First Week of Year"), convertString(L"Allow Lenient Datetimes"),
    convertString(L"Output xsi:type policy"), convertString(L"XML Version Key"),
    convertString(L"Preserve UTC Format"),
};

// Same order as XMLTagDefs::Column. Encoding comes before Format here, the reverse of the member
// names below, so the two lists cannot be copied from one another.
const VornWstring kTagNames[XMLDictionaryInfo::XMLTagDefs::COLUMN_COUNT] = {
    convertString(L"XML Name"), convertString(L"DOCTYPE System ID"), convertString(L"DOCTYPE Public ID"),
    convertString(L"DOCTYPE Text"), convertString(L"Root Tag Name"), convertString(L"Render"),
    convertString(L"ID Attribute Name"), convertString(L"ID Attribute Namespace"),
    convertString(L"ID Attribute Value"), convertString(L"Encoding"), convertString(L"Format"),
    convertString(L"Schema Location"), convertString(L"No Namespace Schema Location"),
    convertString(L"Output Namespace Declaration Policy"), convertString(L"Output xsi:type policy"),
};

// Same order as XMLStructDefs::Column, with Format before Encoding.
const VornWstring kStructNames[XMLDictionaryInfo::XMLStructDefs::COLUMN_COUNT] = {
    convertString(L"XML Name"), convertString(L"Render"), convertString(L"ID Attribute Name"),
    convertString(L"ID Attribute Namespace"), convertString(L"ID Attribute Value"),
    convertString(L"Value Attribute Name"), convertString(L"Value Attribute Namespace"), convertString(L"Format"),
    convertString(L"Encoding"),
};

// A single name rather than an array: its binder passes the address of this text and of its one
// slot to bindColumn with a count of 1.
const VornWstring kPreferredPrefix = convertString(L"Preferred Prefix");

// Keeps column in the slot of its property name when it carries the wire
// format of the descriptor that owns binder's table; other columns and
// unknown names are not kept.
void bindColumn(const DictTableRefBase& binder, StringTableRef* slots, const VornWstring* names, int count,
                const StringTableRef& column)
{
    // These tests come first because the next line reads the format identifier through both the
    // column and the table's owner.
    if (column.isNull() || !binder.table() || !binder.table()->owner()) return;
    if (!(column.GetFormatID() == binder.table()->owner()->getWireFormatIdentifier())) return;
    for (int i = 0; i < count; ++i) {
        if (column.GetPropertyName() == names[i]) {
            // A second column with the same name and wire format replaces the first, so the last
            // one mapped wins. A slot that no column reaches keeps its null reference, which
            // readers test with isNull().
            slots[i] = column;
            return;
        }
    }
}

// Turns a null column value into an empty text, so callers can append or print it without a test
// of their own.
VornWstring textOf(const unsigned short* p) { return p ? VornWstring(p) : VornWstring(); }

}  // namespace

// --- binders ---------------------------------------------------------------

const VornWstring& XMLDictionaryInfo::XMLMsgSetDefs::propertyName(Column c) { return kMsgSetNames[c]; }
const VornWstring& XMLDictionaryInfo::XMLTagDefs::propertyName(Column c) { return kTagNames[c]; }
const VornWstring& XMLDictionaryInfo::XMLStructDefs::propertyName(Column c) { return kStructNames[c]; }
const VornWstring& XMLDictionaryInfo::XMLNamespaceDefs::preferredPrefixName() { return kPreferredPrefix; }

void XMLDictionaryInfo::XMLMsgSetDefs::MapTableProperty(DictTableRefBase table, StringTableRef column)
{
    static const char* const function = "XMLDictionaryInfo::XMLMsgSetDefs::MapTableProperty";
    VornLog::FastDebugEntryItem(function, true) << end;
    // The property is filed under its XML slot only for this binder's own table, while the base
    // call below runs for whatever table is given.
    if (table == *this) bindColumn(*this, iColumns, kMsgSetNames, COLUMN_COUNT, column);
    DictTableWVLSRef::MapTableProperty(table, column);
    VornLog::FastDebugExitItem(function, true) << end;
}

void XMLDictionaryInfo::XMLTagDefs::MapTableProperty(DictTableRefBase table, StringTableRef column)
{
    static const char* const function = "XMLDictionaryInfo::XMLTagDefs::MapTableProperty";
    VornLog::FastDebugEntryItem(function, true) << end;
    if (table == *this) bindColumn(*this, iColumns, kTagNames, COLUMN_COUNT, column);
    DictTableWVLSRef::MapTableProperty(table, column);
    VornLog::FastDebugExitItem(function, true) << end;
}

void XMLDictionaryInfo::XMLStructDefs::MapTableProperty(DictTableRefBase table, StringTableRef column)
{
    static const char* const function = "XMLDictionaryInfo::XMLStructDefs::MapTableProperty";
    VornLog::FastDebugEntryItem(function, true) << end;
    if (table == *this) bindColumn(*this, iColumns, kStructNames, COLUMN_COUNT, column);
    DictTableWVLSRef::MapTableProperty(table, column);
    VornLog::FastDebugExitItem(function, true) << end;
}

void XMLDictionaryInfo::XMLNamespaceDefs::MapTableProperty(DictTableRefBase table, StringTableRef column)
{
    static const char* const function = "XMLDictionaryInfo::XMLNamespaceDefs::MapTableProperty";
    VornLog::FastDebugEntryItem(function, true) << end;
    if (table == *this) bindColumn(*this, &iPreferredPrefix, &kPreferredPrefix, 1, column);
    DictTableWVLSRef::MapTableProperty(table, column);
    VornLog::FastDebugExitItem(function, true) << end;
}

// Turns the descriptor's negative "not found" answer into an exception, so a caller can use the
// result as a row index without testing it.
int32_t XMLDictionaryInfo::XMLTagDefs::getIndex(int32_t tagId) const
{
    const int32_t index = iDescriptor->getTagDefIndex(tagId);
    if (index < 0)
        vornThrow<VornParserException>(nullptr, kSourceFile, 263, "XMLDictionaryInfo::XMLTagDefs::getIndex",
                                       "CP_XML_INTERNAL_ERROR", CP_XML_INTERNAL_ERROR, "XML Worker Internal Error",
                                       "Couldn't find tag ID in the dictionary");
    return index;
}

// Same contract as the tag lookup, for member ids: a returned value is zero or more, and an
// unknown id ends in an exception.
int32_t XMLDictionaryInfo::XMLStructDefs::getIndex(int32_t memberId) const
{
    const int32_t index = iDescriptor->getStructDefIndexFromMbrID(memberId);
    if (index < 0)
        vornThrow<VornParserException>(nullptr, kSourceFile, 351, "XMLDictionaryInfo::XMLStructDefs::getIndex",
                                       "CP_XML_INTERNAL_ERROR", CP_XML_INTERNAL_ERROR, "XML Worker Internal Error",
                                       "Couldn't find the tag id in the dictionary");
    return index;
}

int32_t XMLDictionaryInfo::XMLTagDefs::getElementIndexFromXMLElement(const unsigned short* localName,
                                                                    const VornWstring& namespaceURI,
                                                                    TAG_STYLE style) const
{
    static const char* const function = "XMLDictionaryInfo::XMLTagDefs::getElementIndexFromXMLElement";
    VornLog::FastDebugEntryItem(function, true) << localName << namespaceURI << end;
    const XMLDictionaryInfo& d = *iDescriptor;
    int32_t result = -1;
    const int32_t count = d.getElementNameIndexCount();
    // Without a name or without entries the search is skipped and the result stays -1. The count
    // test also keeps the loop from reading row 0 of an empty table.
    if (localName && localName[0] != 0 && count > 0) {
        // The key is the namespace text directly followed by the local name, with no separator:
        // "urn:a" and "item" give "urn:aitem". buildElementNameIndex joins its keys in the same
        // way, and the two have to stay alike for the sort order to fit the search.
        VornWstring key(namespaceURI);
        key.append(VornWstring(localName));
        // Below version 4 the candidates are the bare XML names, yet the key still begins with
        // namespaceURI. A caller then has to pass an empty namespace to find a row by its plain
        // name.
        const bool withNamespaces = d.getDictionaryVersion() >= 4;
        int32_t hi = count;
        int32_t lo = 0;
        int32_t mid = hi / 2;
        // Binary search over the half-open range from lo to hi, with mid at its middle. With 5
        // entries and a key equal to the last, mid goes 2, 3, 4. With a key below the first it
        // goes 2, 1, 0, and then the range is empty.
        while (lo < hi) {
            // Entries come from the dictionary: every row read is checked.
            const int32_t t = d.getElementNameIndexEntry(mid);
            const prf_SMD_TAG_DEFINITION& tag = d.prf_getSMDTagDefinition(t);
            VornWstring candidate;
            // An index of -1 means the row has no namespace, so the candidate stays the bare name.
            // It must not reach the checked get, where it would be converted to a huge unsigned
            // row number.
            if (tag.namespaceIndex != -1 && withNamespaces)
                candidate = d.iNamespaceRecords.get(static_cast<unsigned int>(tag.namespaceIndex)).text;
            candidate.append(d.prf_getXMLTagDefinition(t).xmlName);
            const int c = candidate.compare(key);
            if (c > 0) {
                hi = mid;
            } else if (c < 0) {
                // The bound moves to mid, not mid + 1, so the range can stop shrinking at one
                // entry. The comparison of next with mid below is what ends the loop then.
                lo = mid;
            } else {
                // Table 0 is built from every named tag row whatever its class, so the class has
                // to be checked here, after the key has matched.
                const bool element = tag.tagClass == 'F' || tag.tagClass == 'S';
                // The attribute flag is compared as stored, whatever the dictionary version.
                // Callers that treat global attributes as elements in older dictionaries have to
                // choose style accordingly.
                const bool styleAllows = style == TAG_STYLE_ANY ||
                                         (style == TAG_STYLE_ELEMENT && tag.attribute == 0) ||
                                         (style == TAG_STYLE_ATTRIBUTE && tag.attribute != 0);
                if (element && styleAllows) {
                    result = t;
                    break;
                }
            }
            // Table 0 holds one entry per key: an equal key that is not
            // allowed leaves both bounds and ends the search here.
            const int32_t next = lo + (hi - lo) / 2;
            // mid is already lo + (hi - lo) / 2 for the current bounds, so an unchanged value
            // means that no unread entry is left. With lo = 4 and hi = 5, next is 4 again and the
            // search ends.
            if (next == mid) break;
            mid = next;
        }
    }
    VornLog::FastDebugExitItem(function, true) << result << end;
    return result;
}

// --- the descriptor ----------------------------------------------------------

XMLDictionaryInfo::XMLDictionaryInfo()
    : StdDictionaryInfo(STD_TABLE_COUNT + 1, 1),
      iElementNameToTagIndex(getTable(0)),
      iXMLMsgSetDefs(iMsgSetDefs),
      iXMLTagDefs(iTagTableDefs, this),
      iXMLStructDefs(iStructTableDefs, this),
      iXMLNamespaceDefs(iNamespaceDefs),
      iPostProcessed(false),
      iLoading(false)
{
}

XMLDictionaryInfo::~XMLDictionaryInfo() = default;

// The object deletes itself, so it has to come from new, and nothing may use it after this call.
void XMLDictionaryInfo::release() { delete this; }

void XMLDictionaryInfo::MapTableProperty(DictTableRefBase table, StringTableRef column)
{
    static const char* const function = "XMLDictionaryInfo::MapTableProperty";
    VornLog::FastDebugEntryItem(function, true) << static_cast<const void*>(table.table())
                                                << static_cast<const void*>(column.get()) << end;
    // The standard binding runs first for every table. Then at most one XML binder gets the
    // column, chosen by the table it belongs to; a column of another table gets no XML slot.
    StdDictionaryInfo::MapTableProperty(table, column);
    if (table == iXMLMsgSetDefs)
        iXMLMsgSetDefs.MapTableProperty(table, column);
    else if (table == iXMLTagDefs)
        iXMLTagDefs.MapTableProperty(table, column);
    else if (table == iXMLStructDefs)
        iXMLStructDefs.MapTableProperty(table, column);
    else if (table == iXMLNamespaceDefs)
        iXMLNamespaceDefs.MapTableProperty(table, column);
    VornLog::FastDebugExitItem(function, true) << end;
}

unsigned int XMLDictionaryInfo::CreateTable(int table, unsigned int entrySize, int count)
{
    static const char* const function = "XMLDictionaryInfo::CreateTable";
    VornLog::FastDebugEntryItem(function, true) << table << entrySize << count << end;
    unsigned int size;
    if (table == 0) {
        // The size is fixed because getElementNameIndexEntry reads the rows as
        // XML_ELEMENT_NAME_ENTRY. An entrySize of 8 is logged and answered with 4.
        size = sizeof(XML_ELEMENT_NAME_ENTRY);
        if (entrySize != size)
            VornLog::FastEntryItem(function, true)
                << "Actual long is bigger than that in QL buffer. Will adjust to the actual size." << end;
    } else {
        // Table 0 moves the standard tables up by one, so the number is reduced before the
        // standard check: table 3 here is standard table 2.
        size = VerifyEntrySize(table - 1, entrySize);
    }
    // Records the size the buffer states, not the adjusted one, since loadedLayout tells the
    // layouts apart by it. Outside FromQLBuffer nothing is recorded, so tables made by a
    // conversion or an index rebuild do not disturb the list.
    if (iLoading && table >= 0 && static_cast<size_t>(table) < iStoredEntrySizes.size())
        iStoredEntrySizes[static_cast<size_t>(table)] = entrySize;
    // A table number the loader did not check is answered with its size
    // alone: there is no table to give rows to.
    if (table >= 0 && table < getTableCount()) DictionaryInfo::CreateTable(table, size, count);
    VornLog::FastDebugExitItem(function, true) << size << end;
    return size;
}

// The identification row is what tells the layouts apart: an XML
// dictionary has it in table 1, after the 4-byte entries of table 0 (8 in a
// buffer whose longs were 64 bits), a standard dictionary in table 0. Its
// size is this build's or the 32-bit build's. Other tables of a known
// layout are taken at this build's size, as the base always did.
XMLDictionaryInfo::LoadedLayout XMLDictionaryInfo::loadedLayout() const
{
    // A table beyond the recorded sizes counts as size 0, which matches neither identification
    // size.
    const auto identification = [this](size_t table) {
        const unsigned int size = table < iStoredEntrySizes.size() ? iStoredEntrySizes[table] : 0;
        return size == sizeof(DICTIONARY_IDENTIFICATION) || size == DICTIONARY_IDENTIFICATION_SIZE_32BIT;
    };
    const unsigned int table0 = iStoredEntrySizes.empty() ? 0 : iStoredEntrySizes[0];
    // The highest table number exists only in the XML layout, because a standard dictionary ends
    // one table earlier. A size recorded there rules out the standard layout.
    const bool lastTableUsed = iStoredEntrySizes.size() > STD_TABLE_COUNT && iStoredEntrySizes[STD_TABLE_COUNT] != 0;
    // A size of 0 for table 0 means that the buffer did not carry it, which is still accepted as
    // XML as long as the identification row is in table 1.
    if (identification(1) && (table0 == 0 || table0 == 4 || table0 == 8)) return LoadedLayout::XML;
    if (identification(0) && !lastTableUsed) return LoadedLayout::STANDARD;
    return LoadedLayout::OTHER;
}

int32_t XMLDictionaryInfo::FromQLBuffer(const char* data, unsigned int length, bool flag)
{
    static const char* const function = "XMLDictionaryInfo::FromQLBuffer";
    VornLog::FastEntryItem(function, true) << length << end;
    // Starts each load with one zero per table, so sizes from an earlier attempt cannot influence
    // the layout test.
    iStoredEntrySizes.assign(static_cast<size_t>(getTableCount()), 0);
    iLoading = true;
    try {
        DictionaryInfo::FromQLBuffer(data, length, flag);
    } catch (...) {
        // Without this reset, a failed load would leave the descriptor recording sizes for tables
        // created later.
        iLoading = false;
        throw;
    }
    // Has to come before the switch: post-processing waits while the flag is set, and tables
    // created by the conversion are not part of what the buffer held.
    iLoading = false;
    switch (loadedLayout()) {
    case LoadedLayout::XML:
        postProcessDictionary();
        break;
    case LoadedLayout::STANDARD: {
        // The standard rows were loaded one table number too low for this descriptor, and
        // FromDictionary accepts only an empty one.
        clearTables();
        StdDictionaryInfo source;
        // Reads the same bytes a second time, now into a dictionary whose table numbers match
        // them.
        source.FromQLBuffer(data, length, flag);
        FromDictionary(&source);
        // FromDictionary only fills the tables; the records that lookups read are built by this
        // call.
        postProcessDictionary();
        break;
    }
    case LoadedLayout::OTHER: {
        // The first table the buffer gave, to say what was found.
        int32_t table = 0;
        while (static_cast<size_t>(table) < iStoredEntrySizes.size() && iStoredEntrySizes[table] == 0) ++table;
        // When the buffer gave no table, the loop above ran to the end, so the message carries the
        // table count as its number and 0 as its size.
        const uint32_t size = static_cast<size_t>(table) < iStoredEntrySizes.size() ? iStoredEntrySizes[table] : 0;
        // Clears before throwing, so a caller that catches the exception holds an empty descriptor
        // and not one filled with foreign rows.
        clearTables();
        vornThrow<VornParserException>(nullptr, kSourceFile, __LINE__, function, "CP_XML_INTERNAL_ERROR",
                                       CP_XML_INTERNAL_ERROR, "XML Worker Internal Error",
                                       "The dictionary cannot be used by the XML plug-in: its tables are neither "
                                       "those of an XML dictionary nor those of a standard dictionary",
                                       table, size);
    }
    }
    VornLog::FastExitItem(function, true) << end;
    // The result is 0 whenever the method returns; failures leave it as exceptions.
    return 0;
}

int32_t XMLDictionaryInfo::FromExtractFormat(BitstreamWorker* worker, const char* data, unsigned int length)
{
    static const char* const function = "XMLDictionaryInfo::FromExtractFormat";
    VornLog::FastEntryItem(function, true) << static_cast<const void*>(worker) << static_cast<const void*>(data)
                                           << length << end;
    const int32_t result = DictionaryInfo::FromExtractFormat(worker, data, length);
    // Runs after the base load because it reads the tag rows, the namespace rows and the bound
    // "XML Name" column.
    buildElementNameIndex();
    VornLog::FastExitItem(function, true) << result << end;
    return result;
}

// Collects one key per named tag row in a sorted map, then writes the row numbers out in key
// order. Without namespaces, rows named "b", "a", "b" give the keys a (row 1) and b (row 0), so
// table 0 becomes 1, 0.
void XMLDictionaryInfo::buildElementNameIndex()
{
    struct Less {
        // Uses the same compare as the search in getElementIndexFromXMLElement; another ordering
        // here would make its binary search miss entries.
        bool operator()(const VornWstring& a, const VornWstring& b) const { return a.compare(b) < 0; }
    };
    std::map<VornWstring, int32_t, Less> keys;
    const StringTableRef& names = iXMLTagDefs.column(XMLTagDefs::XML_NAME);
    const int32_t rows = iTagTableDefs.getRowCount();
    // A dictionary without an "XML Name" column adds no keys, and table 0 is then created with no
    // rows.
    for (int32_t i = 0; !names.isNull() && i < rows; ++i) {
        const unsigned short* name = names[i];
        if (!name || name[0] == 0) continue;
        VornWstring key;
        const int32_t ns = iTagTableDefs.getRow(i).namespaceIndex;
        // A namespace index outside the namespace rows names no text.
        if (ns >= 0 && ns < iNamespaceDefs.getRowCount()) key = textOf(iNamespaceDefs.getText(ns));
        key.append(VornWstring(name));
        keys.emplace(key, i);  // the first row of a key stays
    }
    // The row count equals the number of keys, so the loop below fills the table exactly. An index
    // that was loaded with the dictionary is replaced.
    CreateTable(0, sizeof(XML_ELEMENT_NAME_ENTRY), static_cast<int>(keys.size()));
    int32_t r = 0;
    for (const auto& entry : keys)
        reinterpret_cast<XML_ELEMENT_NAME_ENTRY*>(iElementNameToTagIndex.table()->row(r++))->tagIndex = entry.second;
}

// The entry number is checked, but the tag row it returns is not: callers have to check that value
// before using it as an index.
int32_t XMLDictionaryInfo::getElementNameIndexEntry(int32_t i) const
{
    DictTable* table = iElementNameToTagIndex.table();
    return reinterpret_cast<const XML_ELEMENT_NAME_ENTRY*>(table->row(i))->tagIndex;
}

int32_t XMLDictionaryInfo::getNamespaceFlag() const
{
    // With no message-set row the flag reads as 0, and namespacesEnabled() is then false.
    return iMsgSetDefs.getRowCount() > 0 ? iMsgSetDefs.getRow(0).namespaceFlag : 0;
}

void XMLDictionaryInfo::DumpContents(FILE* file) const
{
    static const char* const function = "XMLDictionaryInfo::DumpContents";
    VornLog::FastDebugEntryItem(function, true) << end;
    StdDictionaryInfo::DumpContents(file);
    std::fprintf(file, "\nxmlElementNameToTagIndex\n");
    std::fprintf(file, "------------------------\n");
    const StringTableRef& names = iXMLTagDefs.column(XMLTagDefs::XML_NAME);
    for (int32_t i = 0; i < getElementNameIndexCount(); ++i) {
        const int32_t t = getElementNameIndexEntry(i);
        // A dump shows a bad entry instead of stopping at it.
        const unsigned short* name = nullptr;
        // The range test has to come before names[t]. A bad index or a missing column leaves name
        // null, which textOf prints as an empty name.
        if (!names.isNull() && t >= 0 && t < names.get()->GetRowCount()) name = names[t];
        // The tag index is padded with zeros to five digits: 12 appears as 00012.
        std::fprintf(file, "i = %-3d, tagIndex = %-5.5d, tagName = %s\n", i, t, vornToUtf8(textOf(name)).c_str());
    }
    VornLog::FastDebugExitItem(function, true) << end;
}

bool XMLDictionaryInfo::rootTagNameMatch(const unsigned short* name) const
{
    static const char* const function = "XMLDictionaryInfo::rootTagNameMatch";
    // Asked at the root of every document: the records are built only when
    // they are written.
    const bool trace = VornLog::isActive(VornLog::Entry);
    if (trace) VornLog::FastEntryItem(function, true) << name << end;
    // s matches c when they agree up to the end of both, or up to a blank in
    // s where c has a blank or ends.
    const auto matches = [](const VornWstring& stored, const unsigned short* c) {
        const unsigned short* s = stored.c_str();
        const unsigned int n = stored.length();
        for (unsigned int i = 0;; ++i) {
            // Past its length the stored text reads as 0. The name is not read past its own
            // terminator, because at c[i] == 0 one of the three tests below returns.
            const unsigned short su = i < n ? s[i] : 0;
            // Must precede the inequality test, which would refuse a blank against the end of the
            // name. Stored "Order v2" matches "Order" here at i = 5, while stored "Order" does not
            // match "Order v2".
            if (su == ' ' && (c[i] == ' ' || c[i] == 0)) return true;
            if (su != c[i]) return false;
            if (su == 0) return true;
        }
    };
    bool result = false;
    // An empty name is refused up front because it would equal a root tag name that was not set,
    // which is stored as empty text.
    if (name && name[0] != 0) {
        if (matches(iXMLMsgSet.rootTagName, name)) {
            if (trace) VornLog::FastTraceItem(function, true) << "Matched root tag name against message set value" << end;
            result = true;
        } else {
            // The XML record and the standard record of a tag share one row index, so the loop
            // stops at the shorter of the two lists.
            for (size_t i = 0; i < iXMLTagDefinitions.size() && i < iTagDefs.size(); ++i) {
                // Only rows of class 'M' can supply a root tag name; one stored on another row is
                // ignored.
                if (iTagDefs[i].tagClass != 'M') continue;
                if (matches(iXMLTagDefinitions[i].rootTagName, name)) {
                    if (trace)
                        VornLog::FastTraceItem(function, true)
                            << "Matched root tag name against tag index" << static_cast<int32_t>(i) << end;
                    result = true;
                    break;
                }
            }
        }
        if (!result && trace)
            VornLog::FastTraceItem(function, true) << "Tag did not match against the root tag name." << end;
    }
    if (trace) VornLog::FastExitItem(function, true) << result << end;
    return result;
}

ELogicalType XMLDictionaryInfo::getBaseLogicalType(int32_t typeIndex) const
{
    static const char* const function = "XMLDictionaryInfo::getBaseLogicalType";
    // Asked for every element the parse reads: the records are built only
    // when they are written.
    const bool debug = VornLog::isActive(VornLog::DebugEntry);
    if (debug) VornLog::FastDebugEntryItem(function, true) << typeIndex << end;
    ELogicalType result = LT_NONE;
    // A negative index gives LT_NONE, whereas one beyond the last type is left to the checked
    // read, which throws.
    if (typeIndex >= 0) {
        const prf_SMD_TYPE_DEFINITION& type = prf_getSMDTypeDefinition(typeIndex);
        // A base id of zero or less means that the type has no base, and LT_NONE stands.
        if (type.baseTypeId > 0) {
            // An id that names no type is -1, which the checked read refuses.
            const int32_t base = getTypeDefIndex(type.baseTypeId);
            // Goes up one level only: the result is the type stored on the base row itself, even
            // when that row has a base of its own.
            result = static_cast<ELogicalType>(prf_getSMDTypeDefinition(base).GetLogicalType());
        }
    }
    if (debug) VornLog::FastDebugExitItem(function, true) << static_cast<int32_t>(result) << end;
    return result;
}
