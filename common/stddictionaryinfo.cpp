// The members of the standard dictionary that every plug-in carries: table
// creation while a buffer loads, the default events, the type queries, the
// standard column binding and the processed records.
#include "stddictionaryinfo.h"
#include "dictmessages.h"
#include "vornnamemanager.h"
#include "vornthrowcore.h"

#include <string>
#include <utility>

namespace {

constexpr VornLog::FastItem::MagicInsert* end = VornLog::FastItem::end;

// What is known of a standard table at build time: its name, used in the trace, and the size of
// its row structure.
struct StdTableInfo {
    const char* name;
    unsigned int size;
};
// Indexed by standard table number, counted from iFirstStandardTable, so the order of the entries
// is part of the contract. An entry in the wrong place would give a table rows of another
// structure's size.
const StdTableInfo kStdTables[STD_TABLE_COUNT] = {
    {"DICTIONARY_IDENTIFICATION", sizeof(DICTIONARY_IDENTIFICATION)},
    {"MSGSET_DEFINITION", sizeof(MSGSET_DEFINITION)},
    {"STRING_TABLE_ENTRY", sizeof(STRING_TABLE_ENTRY)},
    {"WIREFORMAT_DEFINITION", sizeof(WIREFORMAT_DEFINITION)},
    {"SMD_TAG_DEFINITION", sizeof(SMD_TAG_DEFINITION)},
    {"SMD_STRUCTURE_ELEMENT_DEFINITION", sizeof(SMD_STRUCTURE_ELEMENT_DEFINITION)},
    {"SMD_TYPE_DEFINITION", sizeof(SMD_TYPE_DEFINITION)},
    {"SMD_PATH_BASED_DEFINITION", sizeof(SMD_PATH_BASED_DEFINITION)},
    {"PWFInt32", sizeof(PWFInt32)},
    {"SMD_VALUE_SET_DEFINITION", sizeof(SMD_VALUE_SET_DEFINITION)},
    {"SMD_VALUE_DEFINITION", sizeof(SMD_VALUE_DEFINITION)},
    {"SMD_MBRID_TO_STRUCT_DEF", sizeof(SMD_MBRID_TO_STRUCT_DEF)},
    {"SMD_NAMESPACE_DEFINITION", sizeof(SMD_NAMESPACE_DEFINITION)},
    {"SMD_MESSAGE_DEFINITION", sizeof(SMD_MESSAGE_DEFINITION)},
};

// The value of a raw value row by its logical type; text types take text.
PWFData valueOf(const SMD_VALUE_DEFINITION& row, const unsigned short* text, const char* file, int32_t line,
                const char* function)
{
    // The logical type says which member of the row's value is filled, so only that one is read.
    // The text comes in as an argument because the two callers find it in different places: in the
    // raw row itself, or in a column of the table.
    switch (row.logicalType) {
    case LT_STRING:
    case LT_DECIMAL:
        return PWFData(text, -1, static_cast<ELogicalType>(row.logicalType), OWN_BORROW);
    case LT_INTEGER: return PWFData(static_cast<long long>(row.value.integer), false);
    case LT_FLOAT: return PWFData(row.value.floating);
    case LT_BOOLEAN: return PWFData(row.value.boolean != 0);
    case LT_INTERVAL: return PWFData(row.value.interval);
    case LT_DATETIME: return PWFData(row.value.dateTime);
    default:
        // The file, line and function are the caller's, so the error names the place that asked
        // for the value. The throw also means that no path leaves the function without a result.
        vornThrow<VornParserException>(nullptr, file, line, function, "CP_DICTIONARY_ERROR", CP_DICTIONARY_ERROR,
                                       "Tried to get a value from the dictionary with an invalid type");
    }
}

}  // namespace

// --- records -----------------------------------------------------------

prf_SMD_TAG_DEFINITION::prf_SMD_TAG_DEFINITION() : prf_SMD_TAG_DEFINITION(VornWstring(), VornWstring()) {}

// Takes one reference to each name from the name manager. The destructor gives back exactly these
// two, so every constructor has to intern both, even when they are empty.
prf_SMD_TAG_DEFINITION::prf_SMD_TAG_DEFINITION(const VornWstring& n, const VornWstring& local)
    : name(VornLocalNameManager::nameManager().intern(n)),
      localName(VornLocalNameManager::nameManager().intern(local))
{
}

// Interns the names again instead of copying the strings: each record releases its own names when
// it dies, and a plain copy would release a reference that was not taken. A new field must be
// added here and in the assignment below.
prf_SMD_TAG_DEFINITION::prf_SMD_TAG_DEFINITION(const prf_SMD_TAG_DEFINITION& o)
    : id(o.id),
      name(VornLocalNameManager::nameManager().intern(o.name)),
      tagClass(o.tagClass),
      typeId(o.typeId),
      typeIndex(o.typeIndex),
      reserved1(o.reserved1),
      reserved2(o.reserved2),
      nillable(o.nillable),
      reserved3(o.reserved3),
      defaultValueIndex(o.defaultValueIndex),
      reserved4(o.reserved4),
      typePropertiesIndex(o.typePropertiesIndex),
      namespaceIndex(o.namespaceIndex),
      reserved5(o.reserved5),
      attribute(o.attribute),
      reserved6(o.reserved6),
      localNameStart(o.localNameStart),
      localName(VornLocalNameManager::nameManager().intern(o.localName)),
      flags(o.flags)
{
}

prf_SMD_TAG_DEFINITION& prf_SMD_TAG_DEFINITION::operator=(const prf_SMD_TAG_DEFINITION& o)
{
    if (this == &o) return *this;
    // The copy takes references to the new names before anything in this record changes, so a
    // failure leaves the record as it was. After the swaps the copy holds the old names, and its
    // destructor releases them.
    prf_SMD_TAG_DEFINITION copy(o);
    std::swap(name, copy.name);
    std::swap(localName, copy.localName);
    id = o.id;
    tagClass = o.tagClass;
    typeId = o.typeId;
    typeIndex = o.typeIndex;
    reserved1 = o.reserved1;
    reserved2 = o.reserved2;
    nillable = o.nillable;
    reserved3 = o.reserved3;
    defaultValueIndex = o.defaultValueIndex;
    reserved4 = o.reserved4;
    typePropertiesIndex = o.typePropertiesIndex;
    namespaceIndex = o.namespaceIndex;
    reserved5 = o.reserved5;
    attribute = o.attribute;
    reserved6 = o.reserved6;
    localNameStart = o.localNameStart;
    flags = o.flags;
    return *this;
}

// Gives back the two references taken at construction, or swapped in by an assignment.
prf_SMD_TAG_DEFINITION::~prf_SMD_TAG_DEFINITION()
{
    VornLocalNameManager& names = VornLocalNameManager::nameManager();
    names.release(name);
    names.release(localName);
}

prf_SMD_NAMESPACE_DEFINITION::prf_SMD_NAMESPACE_DEFINITION(const VornWstring& t)
    : text(VornLocalNameManager::nameManager().intern(t))
{
}

// Takes a reference of its own, as the destructor releases one for each record.
prf_SMD_NAMESPACE_DEFINITION::prf_SMD_NAMESPACE_DEFINITION(const prf_SMD_NAMESPACE_DEFINITION& o)
    : text(VornLocalNameManager::nameManager().intern(o.text))
{
}

prf_SMD_NAMESPACE_DEFINITION& prf_SMD_NAMESPACE_DEFINITION::operator=(const prf_SMD_NAMESPACE_DEFINITION& o)
{
    if (this != &o) {
        // The new text is interned before the old one is released. If both are the same text, its
        // count does not fall to zero in between.
        VornWstring taken = VornLocalNameManager::nameManager().intern(o.text);
        VornLocalNameManager::nameManager().release(text);
        text = taken;
    }
    return *this;
}

prf_SMD_NAMESPACE_DEFINITION::~prf_SMD_NAMESPACE_DEFINITION() { VornLocalNameManager::nameManager().release(text); }

// Starts as an LT_NONE value and is then filled from the raw row, whose text pointer must already
// be set for string and decimal values. A row of an unknown logical type makes the constructor
// throw.
prf_SMD_VALUE_DEFINITION::prf_SMD_VALUE_DEFINITION(const SMD_VALUE_DEFINITION& raw)
    : logicalType(raw.logicalType), value(LT_NONE)
{
    value = valueOf(raw, raw.value.text, "stddictdefs", __LINE__, "prf_SMD_VALUE_DEFINITION::prf_SMD_VALUE_DEFINITION");
}

prf_SMD_VALUE_DEFINITION::~prf_SMD_VALUE_DEFINITION() = default;

// Reads a value directly from the raw row, without a processed record. Unlike the record's
// constructor, it takes texts from the text column through getText and not from the pointer in the
// row.
PWFData StdDictValueDefs::getData(int32_t row) const
{
    // Checked: the row index comes from an element's default-value index.
    if (!iTable) dictRowOutOfRange(row, 0);
    const SMD_VALUE_DEFINITION& raw = *reinterpret_cast<const SMD_VALUE_DEFINITION*>(iTable->row(row));
    // The column is asked only for the two text types; for the others valueOf does not look at the
    // text.
    const unsigned short* text = (raw.logicalType == LT_STRING || raw.logicalType == LT_DECIMAL) ? getText(row) : nullptr;
    return valueOf(raw, text, "stddictionaryinfo", __LINE__, "StdDictValueDefs::getData");
}

// --- StdDictionaryInfo -------------------------------------------------

StdDictionaryInfo::~StdDictionaryInfo()
{
    // The lookup maps are emptied first, then the records, and the tag, type and member
    // definitions last. Spelled out like this, the order does not depend on how the members are
    // declared.
    iTypeNameMap.clear();
    iTagIdMap.clear();
    iTypeIdMap.clear();
    iMemberIdMap.clear();
    iTraceNames.clear();
    iMessageRecords.clear();
    iMbrIdToStructRecords.clear();
    iNamespaceRecords.clear();
    iValueRecords.clear();
    iValueSetRecords.clear();
    iTagDefs.clear();
    iTypeDefs.clear();
    iTypeMemberDefs.clear();
}

// Answers with the size of the row structure in this build, whatever size the buffer names, or
// with 0 for an unknown table. A difference in size is only traced and is not an error.
unsigned int StdDictionaryInfo::VerifyEntrySize(int table, unsigned int entrySize)
{
    static const char* const function = "StdDictionaryInfo::VerifyEntrySize";
    VornLog::FastDebugEntryItem(function, true) << table << entrySize << end;
    unsigned int result = 0;
    // The cast also catches negative numbers: -1 becomes 4294967295 and fails the same test.
    if (static_cast<unsigned int>(table) >= STD_TABLE_COUNT) {
        VornLog::FastEntryItem("Unknown index, ", true) << table << end;
    } else {
        result = kStdTables[table].size;
        if (entrySize != result && VornLog::isTraceActive()) {
            std::string text = std::string("Actual ") + kStdTables[table].name +
                               " is bigger than that in QL buffer. Will adjust to the actual size.";
            VornLog::FastTraceItem(function, true) << text.c_str() << end;
        }
    }
    VornLog::FastDebugExitItem(function, true) << result << end;
    return result;
}

// Gives the rows the size of the structures in this build, since code such as
// StdDictValueDefs::getData casts row addresses to them. The size returned is the distance between
// rows, which may differ from the entrySize passed in.
unsigned int StdDictionaryInfo::CreateTable(int table, unsigned int entrySize, int count)
{
    static const char* const function = "StdDictionaryInfo::CreateTable";
    VornLog::FastDebugEntryItem(function, true) << table << entrySize << count << end;
    // Table numbers are shifted to the standard range: if iFirstStandardTable were 2, table 5
    // would be entry 3, WIREFORMAT_DEFINITION. A number below the first standard table turns
    // negative and gets size 0.
    unsigned int size = VerifyEntrySize(table - iFirstStandardTable, entrySize);
    // An unknown table is answered with size 0 alone: there is no table to
    // give rows to.
    if (table >= 0 && table < getTableCount()) DictionaryInfo::CreateTable(table, size, count);
    VornLog::FastDebugExitItem(function, true) << size << end;
    return size;
}

// Reached from DictTable::CreateProperty for each new column. The pair is offered to each
// definition object in turn, with no test here of which table it belongs to, so a definition
// object left out of this list would not hear of its columns.
void StdDictionaryInfo::MapTableProperty(DictTableRefBase table, StringTableRef column)
{
    static const char* const function = "StdDictionaryInfo::MapTableProperty";
    VornLog::FastDebugEntryItem(function, true) << static_cast<const void*>(table.table())
                                                << static_cast<const void*>(column.get()) << end;
    iIdentificationDefs.MapTableProperty(table, column);
    iMsgSetDefs.MapTableProperty(table, column);
    iStringTableDefs.MapTableProperty(table, column);
    iWireFormatDefs.MapTableProperty(table, column);
    iTagTableDefs.MapTableProperty(table, column);
    iStructTableDefs.MapTableProperty(table, column);
    iTypeTableDefs.MapTableProperty(table, column);
    iValueDefs.MapTableProperty(table, column);
    iNamespaceDefs.MapTableProperty(table, column);
    iMessageDefs.MapTableProperty(table, column);
    VornLog::FastDebugExitItem(function, true) << end;
}

// True when the type itself or its direct base has variety 6. Only one step is taken: a type whose
// base's base has variety 6 gives false. A negative index means no type and gives false.
bool StdDictionaryInfo::isUnion(int32_t typeIndex) const
{
    if (typeIndex < 0) return false;
    const prf_SMD_TYPE_DEFINITION& type = iTypeDefs.get(typeIndex);
    if (type.variety == 6) return true;
    // A baseTypeId of 0 means no base type, so baseTypeIndex is used only after this test.
    if (type.baseTypeId != 0) return iTypeDefs.get(type.baseTypeIndex).variety == 6;
    return false;
}

// The type's own item type wins, and otherwise that of its direct base counts. A type with
// itemTypeIndex -1 whose base has 12 gives 12. The result is -1 when neither has one, when there
// is no base, or when typeIndex is negative.
int32_t StdDictionaryInfo::getItemTypeIndex(int32_t typeIndex) const
{
    if (typeIndex < 0) return -1;
    const prf_SMD_TYPE_DEFINITION& type = iTypeDefs.get(typeIndex);
    if (type.itemTypeIndex != -1) return type.itemTypeIndex;
    if (type.baseTypeId != 0) return iTypeDefs.get(type.baseTypeIndex).itemTypeIndex;
    return -1;
}

// Events: element events go to the delegate, the rest are accepted.
bool StdDictionaryInfo::startMessageContent(int32_t&, unsigned short, const WorkerInfoPtr&, int32_t, int32_t, int32_t,
                                            int32_t)
{
    // True accepts the content, and the id passed by reference stays unchanged. The delegate is
    // not asked.
    return true;
}
bool StdDictionaryInfo::startMessageContent(const unsigned short*, unsigned short, const WorkerInfoPtr&, int32_t)
{
    return true;
}
bool StdDictionaryInfo::startMessageContent(const unsigned short*, const VornWstring&, unsigned short,
                                            const WorkerInfoPtr&, int32_t)
{
    return true;
}
void StdDictionaryInfo::endMessageContent(int32_t, const WorkerInfoPtr&) {}
void StdDictionaryInfo::endMessageContent(const unsigned short*, const WorkerInfoPtr&) {}
void StdDictionaryInfo::endMessageContent(const unsigned short*, const VornWstring&, const WorkerInfoPtr&) {}
void StdDictionaryInfo::startElement(int32_t id, unsigned short kind, const WorkerInfoPtr& wip, int32_t a, int32_t b,
                                     int32_t, int32_t, int32_t)
{
    // Only a and b travel on; the last three numbers are replaced by -1, whatever the caller
    // passed. Without a delegate the event is dropped.
    if (iDelegate) iDelegate->startElement(id, kind, wip, a, b, -1, -1, -1);
}
// Elements given by name instead of by id end here, even when a delegate is set. The matching
// endElement overloads drop them as well, so the delegate sees no unpaired end.
void StdDictionaryInfo::startElement(const unsigned short*, unsigned short, const WorkerInfoPtr&, int32_t, int32_t) {}
void StdDictionaryInfo::startElement(const unsigned short*, const VornWstring&, unsigned short, const WorkerInfoPtr&,
                                     int32_t, int32_t)
{
}
void StdDictionaryInfo::endElement(int32_t id, const WorkerInfoPtr& wip)
{
    if (iDelegate) iDelegate->endElement(id, wip);
}
void StdDictionaryInfo::endElement(const unsigned short*, const WorkerInfoPtr&) {}
void StdDictionaryInfo::endElement(const unsigned short*, const VornWstring&, const WorkerInfoPtr&) {}
void StdDictionaryInfo::startEmbeddedMessage() {}
void StdDictionaryInfo::startEmbeddedMessage(int&) {}
void StdDictionaryInfo::endEmbeddedMessage(bool, bool) {}
bool StdDictionaryInfo::haveEmbeddedMessageId() { return true; }
void StdDictionaryInfo::data(const PWFData& value, const WorkerInfoPtr& wip, int32_t a, int32_t b)
{
    // Passed on unchanged, so the delegate sees data between the start and end events of the
    // elements identified by id.
    if (iDelegate) iDelegate->data(value, wip, a, b);
}
void StdDictionaryInfo::simpleElement(const PWFData& value, const VornWstring& name, const VornWstring& ns,
                                      unsigned short kind, const WorkerInfoPtr& w1, const WorkerInfoPtr& w2,
                                      const WorkerInfoPtr& w3, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e)
{
    // All arguments go through as they came, including the five numbers, three of which
    // startElement would replace by -1.
    if (iDelegate) iDelegate->simpleElement(value, name, ns, kind, w1, w2, w3, a, b, c, d, e);
}
void StdDictionaryInfo::projectId(const unsigned short*) {}
void StdDictionaryInfo::projectDependencies(const std::vector<VornWstring>&) {}
