#include "dictbuilder.h"

#include "cpmemory.h"

#include <map>
#include <stdexcept>

namespace {

constexpr int32_t kFirstTagId = 101;
constexpr int32_t kFirstMemberId = 1001;

VornWstring wide(const wchar_t* text) { return text ? convertString(text) : VornWstring(); }

template <class T>
T zeroed()
{
    T row;
    std::memset(static_cast<void*>(&row), 0, sizeof row);
    return row;
}

}  // namespace

DictBuilder::DictBuilder(const wchar_t* wireFormatId)
    : iWireFormatId(wide(wireFormatId)),
      iName(wide(L"TESTDICT")),
      iMessageSet(wide(L"TESTSET")),
      iVersion(6),
      iLevel(0),
      iNamespaceFlag(0)
{
}

DictBuilder& DictBuilder::name(const wchar_t* text)
{
    iName = wide(text);
    return *this;
}
DictBuilder& DictBuilder::messageSet(const wchar_t* identifier)
{
    iMessageSet = wide(identifier);
    return *this;
}
DictBuilder& DictBuilder::version(int32_t v)
{
    iVersion = v;
    return *this;
}
DictBuilder& DictBuilder::level(int32_t v)
{
    iLevel = v;
    return *this;
}
DictBuilder& DictBuilder::namespaceFlag(int32_t v)
{
    iNamespaceFlag = v;
    return *this;
}

int32_t DictBuilder::dependency(const wchar_t* text)
{
    iDependencies.push_back(wide(text));
    return static_cast<int32_t>(iDependencies.size()) - 1;
}

int32_t DictBuilder::addNamespace(const wchar_t* uri)
{
    iNamespaces.push_back(wide(uri));
    return static_cast<int32_t>(iNamespaces.size()) - 1;
}

int32_t DictBuilder::simpleType(const wchar_t* name, ELogicalType logicalType)
{
    Type t{zeroed<SMD_TYPE_DEFINITION>(), wide(name)};
    t.row.typeId = static_cast<int32_t>(iTypes.size()) + 1;
    t.row.logicalType = logicalType;
    t.row.firstMemberIndex = -1;
    t.row.itemTypeIndex = -1;
    iTypes.push_back(t);
    return static_cast<int32_t>(iTypes.size()) - 1;
}

int32_t DictBuilder::derivedType(const wchar_t* name, int32_t baseType)
{
    ELogicalType logical = static_cast<ELogicalType>(type(baseType).logicalType);
    int32_t baseId = typeId(baseType);
    int32_t i = simpleType(name, logical);
    type(i).baseTypeId = baseId;
    return i;
}

int32_t DictBuilder::listType(const wchar_t* name, int32_t itemType)
{
    int32_t i = simpleType(name, LT_STRING);
    type(i).itemTypeIndex = itemType;
    return i;
}

int32_t DictBuilder::unionType(const wchar_t* name)
{
    int32_t i = simpleType(name, LT_STRING);
    type(i).variety = 6;
    return i;
}

int32_t DictBuilder::complexType(const wchar_t* name, int32_t composition, int32_t content)
{
    int32_t i = simpleType(name, LT_NONE);
    type(i).composition = composition;
    type(i).content = content;
    return i;
}

int32_t DictBuilder::addTag(const wchar_t* name, int32_t typeIndex, int32_t tagClass, bool message)
{
    Tag t{zeroed<SMD_TAG_DEFINITION>(), wide(name), message};
    t.row.id = kFirstTagId + static_cast<int32_t>(iTags.size());
    t.row.tagClass = tagClass;
    t.row.typeId = typeIndex >= 0 ? typeId(typeIndex) : 0;
    t.row.typePropertiesIndex = typeIndex;
    t.row.defaultValueIndex = -1;
    t.row.namespaceIndex = -1;
    iTags.push_back(t);
    return static_cast<int32_t>(iTags.size()) - 1;
}

int32_t DictBuilder::element(const wchar_t* name, int32_t typeIndex, int32_t tagClass)
{
    if (tagClass == 0) tagClass = typeIndex >= 0 && type(typeIndex).logicalType == LT_NONE ? 'S' : 'F';
    return addTag(name, typeIndex, tagClass, false);
}

int32_t DictBuilder::message(const wchar_t* name, int32_t typeIndex)
{
    return addTag(name, typeIndex, 'M', true);
}

int32_t DictBuilder::member(int32_t typeIndex, int32_t elementIndex, int32_t minOccurs, int32_t maxOccurs)
{
    const SMD_TAG_DEFINITION& e = tag(elementIndex);
    Member m{zeroed<SMD_STRUCTURE_ELEMENT_DEFINITION>(), iTags[static_cast<size_t>(elementIndex)].name, typeIndex};
    m.row.memberId = kFirstMemberId + static_cast<int32_t>(iMembers.size());
    m.row.parentTypeId = typeId(typeIndex);
    m.row.elementId = e.id;
    m.row.memberTypeId = e.typeId;
    m.row.kind = e.tagClass;
    m.row.minOccurs = minOccurs;
    m.row.maxOccurs = maxOccurs;
    m.row.elementIndex = elementIndex;
    m.row.typePropertiesIndex = e.typePropertiesIndex;
    iMembers.push_back(m);
    return m.row.memberId;
}

int32_t DictBuilder::localMember(int32_t typeIndex, const wchar_t* name, int32_t memberType, int32_t kind,
                                 int32_t minOccurs, int32_t maxOccurs)
{
    Member m{zeroed<SMD_STRUCTURE_ELEMENT_DEFINITION>(), wide(name), typeIndex};
    m.row.memberId = kFirstMemberId + static_cast<int32_t>(iMembers.size());
    m.row.parentTypeId = typeId(typeIndex);
    m.row.memberTypeId = memberType >= 0 ? typeId(memberType) : 0;
    m.row.kind = kind;
    m.row.minOccurs = minOccurs;
    m.row.maxOccurs = maxOccurs;
    m.row.elementIndex = -1;
    m.row.typePropertiesIndex = memberType;
    iMembers.push_back(m);
    return m.row.memberId;
}

SMD_STRUCTURE_ELEMENT_DEFINITION& DictBuilder::memberRow(int32_t memberId)
{
    return iMembers.at(static_cast<size_t>(memberId - kFirstMemberId)).row;
}

std::vector<const DictBuilder::Member*> DictBuilder::memberLayout() const
{
    std::vector<const Member*> layout;
    for (size_t t = 0; t < iTypes.size(); ++t)
        for (const Member& m : iMembers)
            if (m.typeIndex == static_cast<int32_t>(t)) layout.push_back(&m);
    return layout;
}

int32_t DictBuilder::memberIndex(int32_t memberId) const
{
    std::vector<const Member*> layout = memberLayout();
    for (size_t i = 0; i < layout.size(); ++i)
        if (layout[i]->row.memberId == memberId) return static_cast<int32_t>(i);
    return -1;
}

int32_t DictBuilder::value(const PWFData& v)
{
    Value value{zeroed<SMD_VALUE_DEFINITION>(), VornWstring()};
    value.row.logicalType = v.getDataLogicalType();
    switch (v.getDataLogicalType()) {
    case LT_STRING:
    case LT_DECIMAL:
        if (v.getStringValue()) value.text.assignInternal(v.getStringValue(), static_cast<unsigned>(v.getStringLength()), 0);
        break;
    case LT_INTEGER: value.row.value.integer = v.getInt64Value(); break;
    case LT_FLOAT: value.row.value.floating = v.getDoubleValue(); break;
    case LT_BOOLEAN: value.row.value.boolean = v.getBoolValue() ? 1 : 0; break;
    case LT_INTERVAL: value.row.value.interval = v.getIntervalValue(); break;
    case LT_DATETIME: value.row.value.dateTime = v.getDateTimeValue(); break;
    default: break;
    }
    iValues.push_back(value);
    return static_cast<int32_t>(iValues.size()) - 1;
}

DictBuilder& DictBuilder::addProperty(int32_t table, int32_t row, const wchar_t* name, ELogicalType type,
                                      const wchar_t* text, int64_t number, const wchar_t* formatId)
{
    Property p{table, row, formatId ? wide(formatId) : iWireFormatId, wide(name), type, wide(text), number, row >= 0};
    iProperties.push_back(p);
    return *this;
}

DictBuilder& DictBuilder::messageSetProperty(const wchar_t* name, const wchar_t* text, const wchar_t* formatId)
{
    return addProperty(STD_MSGSET_DEFINITION, 0, name, LT_STRING, text, 0, formatId);
}
DictBuilder& DictBuilder::messageSetProperty(const wchar_t* name, int64_t number, const wchar_t* formatId)
{
    return addProperty(STD_MSGSET_DEFINITION, 0, name, LT_INTEGER, nullptr, number, formatId);
}
DictBuilder& DictBuilder::tagProperty(int32_t tagIndex, const wchar_t* name, const wchar_t* text,
                                      const wchar_t* formatId)
{
    return addProperty(STD_SMD_TAG_DEFINITION, tagIndex, name, LT_STRING, text, 0, formatId);
}
DictBuilder& DictBuilder::tagProperty(int32_t tagIndex, const wchar_t* name, int64_t number, const wchar_t* formatId)
{
    return addProperty(STD_SMD_TAG_DEFINITION, tagIndex, name, LT_INTEGER, nullptr, number, formatId);
}
DictBuilder& DictBuilder::typeProperty(int32_t typeIndex, const wchar_t* name, const wchar_t* text,
                                       const wchar_t* formatId)
{
    return addProperty(STD_SMD_TYPE_DEFINITION, typeIndex, name, LT_STRING, text, 0, formatId);
}
DictBuilder& DictBuilder::typeProperty(int32_t typeIndex, const wchar_t* name, int64_t number,
                                       const wchar_t* formatId)
{
    return addProperty(STD_SMD_TYPE_DEFINITION, typeIndex, name, LT_INTEGER, nullptr, number, formatId);
}
DictBuilder& DictBuilder::memberProperty(int32_t memberId, const wchar_t* name, const wchar_t* text,
                                         const wchar_t* formatId)
{
    return addProperty(STD_SMD_STRUCTURE_ELEMENT_DEFINITION, memberId, name, LT_STRING, text, 0, formatId);
}
DictBuilder& DictBuilder::memberProperty(int32_t memberId, const wchar_t* name, int64_t number,
                                         const wchar_t* formatId)
{
    return addProperty(STD_SMD_STRUCTURE_ELEMENT_DEFINITION, memberId, name, LT_INTEGER, nullptr, number, formatId);
}
DictBuilder& DictBuilder::namespaceProperty(int32_t nsIndex, const wchar_t* name, const wchar_t* text,
                                            const wchar_t* formatId)
{
    return addProperty(STD_SMD_NAMESPACE_DEFINITION, nsIndex, name, LT_STRING, text, 0, formatId);
}
DictBuilder& DictBuilder::column(int32_t stdTable, const wchar_t* name, ELogicalType type, const wchar_t* formatId)
{
    return addProperty(stdTable, -1, name, type, nullptr, 0, formatId);
}

namespace {

// Creates a standard table of the builder's rows and the string-member
// column of their texts.
template <class Row>
void putTable(DictionaryInfo& d, int32_t number, const std::vector<Row>& rows, const std::vector<VornWstring>* texts)
{
    d.CreateTable(number, sizeof(Row), static_cast<int>(rows.size()));
    DictTable* t = d.getTable(number);
    if (!rows.empty()) std::memcpy(t->data(), rows.data(), rows.size() * sizeof(Row));
    if (!texts || rows.empty()) return;
    t->CreateProperty(RUR_VLS_TABMBR, RUR_StringMember, LT_STRING, 0);
    for (size_t i = 0; i < texts->size(); ++i)
        if ((*texts)[i].length() > 0)
            t->SetProperty(static_cast<int32_t>(i), RUR_VLS_TABMBR, RUR_StringMember, (*texts)[i].c_str());
}

struct ColumnKey {
    int32_t table;
    VornWstring formatId;
    VornWstring name;
    bool operator<(const ColumnKey& o) const
    {
        if (table != o.table) return table < o.table;
        int c = name.compare(o.name);
        if (c != 0) return c < 0;
        return formatId.compare(o.formatId) < 0;
    }
};

}  // namespace

std::vector<char> DictBuilder::build() const
{
    DictionaryInfo d(STD_TABLE_COUNT);
    d.setWireFormatIdentifier(iWireFormatId);

    DICTIONARY_IDENTIFICATION id = zeroed<DICTIONARY_IDENTIFICATION>();
    id.version = iVersion;
    id.level = iLevel;
    std::vector<VornWstring> one{iName};
    putTable(d, STD_DICTIONARY_IDENTIFICATION, std::vector<DICTIONARY_IDENTIFICATION>{id}, &one);

    MSGSET_DEFINITION set = zeroed<MSGSET_DEFINITION>();
    set.namespaceFlag = iNamespaceFlag;
    one[0] = iMessageSet;
    putTable(d, STD_MSGSET_DEFINITION, std::vector<MSGSET_DEFINITION>{set}, &one);

    putTable(d, STD_STRING_TABLE_ENTRY, std::vector<STRING_TABLE_ENTRY>(iDependencies.size(), STRING_TABLE_ENTRY{}),
             &iDependencies);
    one[0] = iWireFormatId;
    putTable(d, STD_WIREFORMAT_DEFINITION, std::vector<WIREFORMAT_DEFINITION>{zeroed<WIREFORMAT_DEFINITION>()}, &one);

    std::vector<SMD_TAG_DEFINITION> tags;
    std::vector<VornWstring> tagNames;
    std::vector<SMD_MESSAGE_DEFINITION> messages;
    std::vector<VornWstring> messageNames;
    for (const Tag& t : iTags) {
        tags.push_back(t.row);
        tagNames.push_back(t.name);
        if (t.message) {
            SMD_MESSAGE_DEFINITION m = zeroed<SMD_MESSAGE_DEFINITION>();
            m.messageId = t.row.id;
            messages.push_back(m);
            messageNames.push_back(t.name);
        }
    }
    putTable(d, STD_SMD_TAG_DEFINITION, tags, &tagNames);

    std::vector<const Member*> layout = memberLayout();
    std::vector<SMD_STRUCTURE_ELEMENT_DEFINITION> members;
    std::vector<VornWstring> memberNames;
    std::vector<SMD_MBRID_TO_STRUCT_DEF> memberIds;
    for (const Member* m : layout) {
        memberIds.push_back(SMD_MBRID_TO_STRUCT_DEF{m->row.memberId, static_cast<int32_t>(members.size())});
        members.push_back(m->row);
        memberNames.push_back(m->name);
    }
    putTable(d, STD_SMD_STRUCTURE_ELEMENT_DEFINITION, members, &memberNames);

    std::vector<SMD_TYPE_DEFINITION> types;
    std::vector<VornWstring> typeNames;
    for (size_t t = 0; t < iTypes.size(); ++t) {
        SMD_TYPE_DEFINITION row = iTypes[t].row;
        for (size_t i = 0; i < layout.size(); ++i)
            if (layout[i]->typeIndex == static_cast<int32_t>(t)) {
                row.firstMemberIndex = static_cast<int32_t>(i);
                break;
            }
        types.push_back(row);
        typeNames.push_back(iTypes[t].name);
    }
    putTable(d, STD_SMD_TYPE_DEFINITION, types, &typeNames);

    std::vector<SMD_VALUE_DEFINITION> values;
    std::vector<VornWstring> valueTexts;
    for (const Value& v : iValues) {
        values.push_back(v.row);
        valueTexts.push_back(v.text);
    }
    putTable(d, STD_SMD_VALUE_DEFINITION, values, &valueTexts);
    putTable(d, STD_SMD_MBRID_TO_STRUCT_DEF, memberIds, nullptr);
    putTable(d, STD_SMD_NAMESPACE_DEFINITION,
             std::vector<SMD_NAMESPACE_DEFINITION>(iNamespaces.size(), SMD_NAMESPACE_DEFINITION{}), &iNamespaces);
    putTable(d, STD_SMD_MESSAGE_DEFINITION, messages, &messageNames);

    // Property columns, one per table, format and name.
    std::map<ColumnKey, std::vector<const Property*>> columns;
    for (const Property& p : iProperties) columns[ColumnKey{p.table, p.formatId, p.name}].push_back(&p);
    for (const auto& entry : columns) {
        DictTable* table = d.getTable(entry.first.table);
        ELogicalType type = entry.second.front()->type;
        int32_t rows = table->count();
        // Offsets first, then the values; a row set twice keeps the later value.
        std::vector<char> block(static_cast<size_t>(rows) * 4, 0);
        for (const Property* p : entry.second) {
            if (!p->hasValue) continue;
            if (p->type != type) throw std::logic_error("DictBuilder: a column holds one type of value");
            int32_t row = p->table == STD_SMD_STRUCTURE_ELEMENT_DEFINITION ? memberIndex(p->row) : p->row;
            if (row < 0 || row >= rows) throw std::logic_error("DictBuilder: property of a row that does not exist");
            uint32_t offset = static_cast<uint32_t>(block.size());
            std::memcpy(block.data() + static_cast<size_t>(row) * 4, &offset, 4);
            if (type == LT_INTEGER) {
                block.insert(block.end(), reinterpret_cast<const char*>(&p->number),
                             reinterpret_cast<const char*>(&p->number) + 8);
            } else {
                const char* units = reinterpret_cast<const char*>(p->text.c_str());
                block.insert(block.end(), units, units + p->text.length() * 2);
                block.push_back(0);
                block.push_back(0);
            }
        }
        StringTable* column = new StringTable;
        char* data = nullptr;
        if (!block.empty()) {
            data = static_cast<char*>(cpMalloc(block.size()));
            std::memcpy(data, block.data(), block.size());
        }
        column->Adopt(rows, entry.first.formatId, entry.first.name, type, data, static_cast<uint32_t>(block.size()));
        table->group().AddTable(column);
    }

    std::vector<char> out;
    d.ToQLBuffer(out);
    return out;
}

void DictBuilder::loadInto(DictionaryInfo& descriptor) const
{
    std::vector<char> buffer = build();
    descriptor.FromQLBuffer(buffer.data(), static_cast<unsigned int>(buffer.size()), false);
}
