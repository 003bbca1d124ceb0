/*
 * Assembles a message dictionary in memory and serializes it to bytes. Declarations append rows to
 * vectors and return a handle: the row's index for most tables, but the member id for members,
 * whose final row is known only when all are declared. Properties are kept as a flat list, checked
 * against the known names of their format where such a list was given. build then lays the vectors
 * out as numbered tables, groups members by type, turns the properties into columns and writes the
 * whole out; it leaves the declared rows as they are. The identifier offset has to be set before
 * the first type, element or member.
 */
#include "dictbuilder.h"

#include "cpmemory.h"

#include <algorithm>
#include <stdexcept>

namespace {

// Ids count up from these bases plus the identifier offset, in order of declaration. With offset 0
// the first type is 1, the first element 101 and the first member 1001, so the ranges stay apart
// up to 100 types and 900 elements.
constexpr int32_t kFirstTypeId = 1;
constexpr int32_t kFirstTagId = 101;
constexpr int32_t kFirstMemberId = 1001;

VornWstring wide(const wchar_t* text) { return text ? convertString(text) : VornWstring(); }

// Fields a declaration does not set are written out as zero. T has to be a plain row type, as its
// bytes are overwritten here and later copied raw into a table.
template <class T>
T zeroed()
{
    T row;
    std::memset(static_cast<void*>(&row), 0, sizeof row);
    return row;
}

const char* tableText(int32_t table)
{
    switch (table) {
    case STD_MSGSET_DEFINITION: return "message-set table";
    case STD_SMD_TAG_DEFINITION: return "element table";
    case STD_SMD_STRUCTURE_ELEMENT_DEFINITION: return "member table";
    case STD_SMD_TYPE_DEFINITION: return "type table";
    case STD_SMD_NAMESPACE_DEFINITION: return "namespace table";
    case STD_SMD_VALUE_DEFINITION: return "value table";
    default: return "table";
    }
}

[[noreturn]] void badHandle(const char* what, int32_t handle)
{
    throw std::invalid_argument(std::string("DictBuilder: no ") + what + " " + std::to_string(handle));
}

// A value row holds an integer in 64 signed bits and loads it back as a
// signed integer: an unsigned one past 2^63 - 1 would come back as another
// number (2^64 - 1 as -1), so it is refused. One within the signed range is
// kept as its number.
void checkValueFits(const PWFData& v)
{
    if (v.beyondInt64())
        throw std::invalid_argument("DictBuilder: the unsigned integer " + std::to_string(v.getUInt64Value()) +
                                    " does not fit a value row's signed 64 bits");
}

template <class V>
void checkIndex(const V& rows, int32_t index, const char* what)
{
    // The sign is tested first: cast to size_t, a negative index would turn into a huge number,
    // and the message should name the handle as it was passed.
    if (index < 0 || static_cast<size_t>(index) >= rows.size()) badHandle(what, index);
}

}  // namespace

// --- DictPropertyNames ---------------------------------------------------

DictPropertyNames& DictPropertyNames::add(int32_t stdTable, const wchar_t* name)
{
    iNames[stdTable].push_back(wide(name));
    return *this;
}

DictPropertyNames& DictPropertyNames::add(int32_t stdTable, std::initializer_list<const wchar_t*> names)
{
    for (const wchar_t* n : names) add(stdTable, n);
    return *this;
}

bool DictPropertyNames::knows(int32_t stdTable, const VornWstring& name) const
{
    auto found = iNames.find(stdTable);
    // A table with no names listed knows none, so once a format has a name list, each checked
    // property of an unlisted table is refused.
    if (found == iNames.end()) return false;
    return std::find(found->second.begin(), found->second.end(), name) != found->second.end();
}

std::vector<VornWstring> DictPropertyNames::list(int32_t stdTable) const
{
    auto found = iNames.find(stdTable);
    return found == iNames.end() ? std::vector<VornWstring>() : found->second;
}

// --- DictBuilder ---------------------------------------------------------

DictBuilder::DictBuilder(const wchar_t* wireFormatId)
    : iWireFormatId(wide(wireFormatId)),
      iName(wide(L"TESTDICT")),
      iMessageSet(wide(L"TESTSET")),
      iVersion(6),
      iLevel(0),
      iNamespaceFlag(0),
      iIdOffset(0),
      iDeclared(false),
      iXml(false),
      iMessageCount(0),
      iLayoutValid(false)
{
}

// The delegated constructor has set iWireFormatId by the time the body runs, and the names are
// filed under that format.
DictBuilder::DictBuilder(const wchar_t* wireFormatId, const DictPropertyNames& names) : DictBuilder(wireFormatId)
{
    propertyNames(names);
}

DictBuilder& DictBuilder::propertyNames(const DictPropertyNames& names, const wchar_t* formatId)
{
    VornWstring format = formatId ? wide(formatId) : iWireFormatId;
    // Replaces an earlier list for the same format rather than adding to it. Properties recorded
    // so far are then checked again, so names and properties may be given in either order. When
    // that check throws, the new list is already in place.
    iKnownNames[format] = names;
    for (const Property& p : iProperties) checkName(p);
    return *this;
}

void DictBuilder::checkName(const Property& p) const
{
    if (!p.checked) return;
    auto known = iKnownNames.find(p.formatId);
    // A format without a name list accepts every name; the check starts to bite only once
    // propertyNames was called for that format.
    if (known == iKnownNames.end() || known->second.knows(p.table, p.name)) return;
    throw std::invalid_argument("DictBuilder: \"" + vornToUtf8(p.name) + "\" is not a property of the " +
                                tableText(p.table) + " of format \"" + vornToUtf8(p.formatId) + "\"");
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
DictBuilder& DictBuilder::identifierOffset(int32_t offset)
{
    // Ids are computed at the moment of declaration, and memberPosition subtracts the offset again
    // to find a member. An offset changed later would leave earlier member ids pointing at the
    // wrong position.
    if (iDeclared) throw std::logic_error("DictBuilder: the identifier offset is set before the first declaration");
    iIdOffset = offset;
    return *this;
}
DictBuilder& DictBuilder::xmlTables(bool on)
{
    iXml = on;
    return *this;
}

void DictBuilder::declaring() { iDeclared = true; }

int32_t DictBuilder::dependency(const wchar_t* text)
{
    // Equal texts are not merged: each call adds a row and returns its index, and the same holds
    // for addNamespace.
    iDependencies.push_back(wide(text));
    return static_cast<int32_t>(iDependencies.size()) - 1;
}

int32_t DictBuilder::addNamespace(const wchar_t* uri)
{
    iNamespaces.push_back(wide(uri));
    return static_cast<int32_t>(iNamespaces.size()) - 1;
}

std::wstring DictBuilder::qualifiedName(const wchar_t* uri, const wchar_t* local)
{
    // Joins the two parts as namespacedElement does: "urn:a" and "b" give "urn:a^b". A null uri
    // still leaves the caret, so "b" alone becomes "^b".
    return std::wstring(uri ? uri : L"") + L"^" + (local ? local : L"");
}

// --- types -----------------------------------------------------------------

int32_t DictBuilder::simpleType(const wchar_t* name, ELogicalType logicalType)
{
    declaring();
    Type t{zeroed<SMD_TYPE_DEFINITION>(), wide(name)};
    // The id comes from the row count before the push: the third type sees a size of 2 and, with
    // offset 0, gets id 3, while the handle returned below is index 2.
    t.row.typeId = iIdOffset + kFirstTypeId + static_cast<int32_t>(iTypes.size());
    t.row.logicalType = logicalType;
    // -1 marks no members and no item type. build fills in the first member's row for a type that
    // has members.
    t.row.firstMemberIndex = -1;
    t.row.itemTypeIndex = -1;
    iTypes.push_back(t);
    return static_cast<int32_t>(iTypes.size()) - 1;
}

int32_t DictBuilder::derivedType(const wchar_t* name, int32_t baseType)
{
    // Both facts about the base are copied out before simpleType runs, because its push_back may
    // move the rows and leave a reference into iTypes dangling. A bad base handle also throws
    // here, before a row is added.
    ELogicalType logical = static_cast<ELogicalType>(type(baseType).logicalType);
    int32_t baseId = typeId(baseType);
    int32_t i = simpleType(name, logical);
    type(i).baseTypeId = baseId;
    return i;
}

int32_t DictBuilder::listType(const wchar_t* name, int32_t itemType)
{
    // Checked before the new type is added, so a refused item type leaves no half-made list type
    // behind. The item is linked by index, whereas a derived type names its base by id.
    checkIndex(iTypes, itemType, "type");
    int32_t i = simpleType(name, LT_STRING);
    type(i).itemTypeIndex = itemType;
    return i;
}

int32_t DictBuilder::unionType(const wchar_t* name)
{
    int32_t i = simpleType(name, LT_STRING);
    type(i).variety = Variety::Union;
    return i;
}

int32_t DictBuilder::complexType(const wchar_t* name, int32_t composition, int32_t content)
{
    // LT_NONE is what defaultTagClass looks for to tell a complex type from a simple one.
    int32_t i = simpleType(name, LT_NONE);
    type(i).composition = composition;
    type(i).content = content;
    return i;
}

int32_t DictBuilder::messageType(const wchar_t* name) { return complexType(name, Composition::Message); }

SMD_TYPE_DEFINITION& DictBuilder::type(int32_t index)
{
    checkIndex(iTypes, index, "type");
    // The reference points into the vector and lasts only until the next type is declared. Changes
    // made through it show up in the next build.
    return iTypes[static_cast<size_t>(index)].row;
}

int32_t DictBuilder::typeId(int32_t index) const
{
    checkIndex(iTypes, index, "type");
    return iTypes[static_cast<size_t>(index)].row.typeId;
}

// --- elements --------------------------------------------------------------

int32_t DictBuilder::addTag(const VornWstring& name, int32_t typeIndex, int32_t tagClass, bool message)
{
    // Looked up first, so that a bad type handle throws before the message counter moves. A
    // negative index means no type and gives type id 0.
    const int32_t typeIdentifier = typeIndex >= 0 ? typeId(typeIndex) : 0;
    declaring();
    // Messages get their own running number, others -1. build adds the message rows in this same
    // element order, so the number is the row in the message table: with an element, a message, an
    // element and a message declared, the messages get 0 and 1.
    Tag t{zeroed<SMD_TAG_DEFINITION>(), name, message ? iMessageCount++ : -1};
    t.row.id = iIdOffset + kFirstTagId + static_cast<int32_t>(iTags.size());
    t.row.tagClass = tagClass;
    t.row.typeId = typeIdentifier;
    t.row.typePropertiesIndex = typeIndex;
    t.row.defaultValueIndex = -1;
    t.row.namespaceIndex = -1;
    iTags.push_back(t);
    return static_cast<int32_t>(iTags.size()) - 1;
}

int32_t DictBuilder::defaultTagClass(int32_t typeIndex, int32_t tagClass)
{
    // 0 asks for the class to be chosen from the type; a class that was given is kept. An element
    // without a type counts as simple.
    if (tagClass != 0) return tagClass;
    return typeIndex >= 0 && type(typeIndex).logicalType == LT_NONE ? TagClass::ComplexElement
                                                                    : TagClass::SimpleElement;
}

int32_t DictBuilder::element(const wchar_t* name, int32_t typeIndex, int32_t tagClass)
{
    return addTag(wide(name), typeIndex, defaultTagClass(typeIndex, tagClass), false);
}

int32_t DictBuilder::namespacedElement(int32_t nsIndex, const wchar_t* local, int32_t typeIndex, int32_t tagClass)
{
    checkIndex(iNamespaces, nsIndex, "namespace");
    // The namespace goes in twice: as a prefix of the stored name, and below as an index in the
    // row.
    VornWstring name = iNamespaces[static_cast<size_t>(nsIndex)] + wide(L"^") + wide(local);
    int32_t e = addTag(name, typeIndex, defaultTagClass(typeIndex, tagClass), false);
    iTags[static_cast<size_t>(e)].row.namespaceIndex = nsIndex;
    return e;
}

int32_t DictBuilder::message(const wchar_t* name, int32_t typeIndex)
{
    return addTag(wide(name), typeIndex, TagClass::Message, true);
}

SMD_TAG_DEFINITION& DictBuilder::tag(int32_t index)
{
    checkIndex(iTags, index, "element");
    return iTags[static_cast<size_t>(index)].row;
}

int32_t DictBuilder::tagId(int32_t index) const
{
    checkIndex(iTags, index, "element");
    return iTags[static_cast<size_t>(index)].row.id;
}

int32_t DictBuilder::messageIndex(int32_t tagIndex) const
{
    checkIndex(iTags, tagIndex, "element");
    return iTags[static_cast<size_t>(tagIndex)].messageRow;
}

DictBuilder& DictBuilder::elementNamespace(int32_t tagIndex, int32_t nsIndex)
{
    // -1 takes the element out of its namespace. Only the index changes here; a name that
    // namespacedElement built keeps its prefix.
    if (nsIndex != -1) checkIndex(iNamespaces, nsIndex, "namespace");
    tag(tagIndex).namespaceIndex = nsIndex;
    return *this;
}

DictBuilder& DictBuilder::nillable(int32_t tagIndex, bool on)
{
    tag(tagIndex).nillable = on ? 1 : 0;
    return *this;
}

DictBuilder& DictBuilder::attribute(int32_t tagIndex, bool on)
{
    tag(tagIndex).attribute = on ? 1 : 0;
    return *this;
}

int32_t DictBuilder::defaultValue(int32_t tagIndex, const PWFData& v)
{
    // The element is looked up before the value is stored, so a bad handle adds no value row. The
    // reference stays good across the call, since value appends to iValues and not to iTags.
    SMD_TAG_DEFINITION& row = tag(tagIndex);
    int32_t index = value(v);
    row.defaultValueIndex = index;
    return index;
}

// --- members ---------------------------------------------------------------

int32_t DictBuilder::addMember(Member m)
{
    declaring();
    // Unlike types and elements, a member is handed back by its id. Its row can still shift while
    // members of other types are added, so the cached layout is dropped with each new one.
    m.row.memberId = iIdOffset + kFirstMemberId + static_cast<int32_t>(iMembers.size());
    iMembers.push_back(m);
    iLayoutValid = false;
    return m.row.memberId;
}

int32_t DictBuilder::member(int32_t typeIndex, int32_t elementIndex, int32_t minOccurs, int32_t maxOccurs)
{
    // The element's fields and name are copied as they are now. A later change through tag, such
    // as another class or type, does not reach members made before it.
    const SMD_TAG_DEFINITION& e = tag(elementIndex);
    Member m{zeroed<SMD_STRUCTURE_ELEMENT_DEFINITION>(), iTags[static_cast<size_t>(elementIndex)].name, typeIndex};
    m.row.parentTypeId = typeId(typeIndex);
    m.row.elementId = e.id;
    m.row.memberTypeId = e.typeId;
    m.row.kind = e.tagClass;
    m.row.minOccurs = minOccurs;
    m.row.maxOccurs = maxOccurs;
    m.row.elementIndex = elementIndex;
    m.row.typePropertiesIndex = e.typePropertiesIndex;
    return addMember(m);
}

int32_t DictBuilder::localMember(int32_t typeIndex, const wchar_t* name, int32_t memberType, int32_t kind,
                                 int32_t minOccurs, int32_t maxOccurs)
{
    // A member that has no element row behind it: elementIndex is -1 and elementId stays 0. A
    // negative memberType leaves it without a type, with type id 0.
    Member m{zeroed<SMD_STRUCTURE_ELEMENT_DEFINITION>(), wide(name), typeIndex};
    m.row.parentTypeId = typeId(typeIndex);
    m.row.memberTypeId = memberType >= 0 ? typeId(memberType) : 0;
    m.row.kind = kind;
    m.row.minOccurs = minOccurs;
    m.row.maxOccurs = maxOccurs;
    m.row.elementIndex = -1;
    m.row.typePropertiesIndex = memberType;
    return addMember(m);
}

size_t DictBuilder::memberPosition(int32_t memberId) const
{
    // Undoes the id arithmetic of addMember, in 64 bits so that extreme ids and offsets do not
    // overflow. With offset 5000, id 6003 gives position 2, the third member declared.
    int64_t position = int64_t{memberId} - iIdOffset - kFirstMemberId;
    if (position < 0 || position >= static_cast<int64_t>(iMembers.size())) badHandle("member", memberId);
    return static_cast<size_t>(position);
}

SMD_STRUCTURE_ELEMENT_DEFINITION& DictBuilder::memberRow(int32_t memberId)
{
    // Good until the next member is declared. Editing parentTypeId through it does not move the
    // member to another type, because the layout goes by the typeIndex kept beside the row.
    return iMembers[memberPosition(memberId)].row;
}

const DictBuilder::Layout& DictBuilder::layout() const
{
    // Only addMember has to invalidate this. A type declared after the layout was made has no
    // members yet, so the order still holds.
    if (iLayoutValid) return iLayout;
    // Members of one type are consecutive rows: type by type, each type's
    // members in the order they were declared.
    std::vector<std::vector<int32_t>> byType(iTypes.size());
    for (size_t k = 0; k < iMembers.size(); ++k)
        byType[static_cast<size_t>(iMembers[k].typeIndex)].push_back(static_cast<int32_t>(k));
    // order maps row to declaration position, and rowOf is its inverse. Three members declared for
    // types 1, 1 and 0 give order 2, 0, 1 and rowOf 1, 2, 0: the last one declared comes first, as
    // its type does.
    iLayout.order.clear();
    iLayout.rowOf.assign(iMembers.size(), -1);
    for (const std::vector<int32_t>& members : byType) {
        for (int32_t k : members) {
            iLayout.rowOf[static_cast<size_t>(k)] = static_cast<int32_t>(iLayout.order.size());
            iLayout.order.push_back(k);
        }
    }
    iLayoutValid = true;
    return iLayout;
}

int32_t DictBuilder::memberIndex(int32_t memberId) const
{
    // Same arithmetic as memberPosition, but an unknown id gives -1 instead of a throw. The row
    // returned holds until another member is declared.
    int64_t position = int64_t{memberId} - iIdOffset - kFirstMemberId;
    if (position < 0 || position >= static_cast<int64_t>(iMembers.size())) return -1;
    return layout().rowOf[static_cast<size_t>(position)];
}

// --- values and the other tables -------------------------------------------

int32_t DictBuilder::value(const PWFData& v)
{
    checkValueFits(v);
    Value value{zeroed<SMD_VALUE_DEFINITION>(), VornWstring()};
    value.row.logicalType = v.getDataLogicalType();
    // Strings and decimals are kept as text beside the row; the other types listed go into the row
    // itself. A null string leaves the text empty, and a type not listed stores only its logical
    // type.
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

int32_t DictBuilder::valueSet(const std::vector<PWFData>& values)
{
    // All or nothing: a refused value leaves no rows of the set behind.
    for (const PWFData& v : values) checkValueFits(v);
    // The set is a first row and a count, so the start has to be read before the values are added
    // and the rows must be consecutive. Two values added after three existing ones give {3, 2}; an
    // empty list gives a count of 0.
    SMD_VALUE_SET_DEFINITION set{static_cast<int32_t>(iValues.size()), static_cast<int32_t>(values.size())};
    for (const PWFData& v : values) value(v);
    iValueSets.push_back(set);
    return static_cast<int32_t>(iValueSets.size()) - 1;
}

int32_t DictBuilder::pathBased(const SMD_PATH_BASED_DEFINITION& row)
{
    iPathRows.push_back(row);
    return static_cast<int32_t>(iPathRows.size()) - 1;
}

int32_t DictBuilder::int32Row(int32_t v)
{
    iInt32Rows.push_back(PWFInt32{v});
    return static_cast<int32_t>(iInt32Rows.size()) - 1;
}

// --- properties ------------------------------------------------------------

void DictBuilder::checkRow(int32_t table, int32_t row) const
{
    if (row == -1) return;  // a column without values
    switch (table) {
    case STD_MSGSET_DEFINITION:
        if (row != 0) badHandle("message-set row", row);
        break;
    case STD_SMD_TAG_DEFINITION: checkIndex(iTags, row, "element"); break;
    case STD_SMD_TYPE_DEFINITION: checkIndex(iTypes, row, "type"); break;
    // For members the row is a member id, not an index; it is called only for its throw on an
    // unknown id. build turns the id into a row.
    case STD_SMD_STRUCTURE_ELEMENT_DEFINITION: memberPosition(row); break;
    case STD_SMD_NAMESPACE_DEFINITION: checkIndex(iNamespaces, row, "namespace"); break;
    default: break;  // checked against the built table
    }
}

DictBuilder& DictBuilder::addProperty(int32_t table, int32_t row, const wchar_t* name, ELogicalType type,
                                      const wchar_t* text, int64_t number, const wchar_t* formatId, bool checked)
{
    // The table number is checked before it is used to pick the row check. It is the standard
    // number, without the shift the XML layout brings.
    if (table < 0 || table >= STD_TABLE_COUNT) badHandle("standard table", table);
    checkRow(table, row);
    // A null formatId stands for the builder's own wire format. A row of -1 makes hasValue false,
    // which declares the column without giving a value.
    Property p{table, row, formatId ? wide(formatId) : iWireFormatId, wide(name), type, wide(text), number,
               row >= 0, checked};
    // Checked before the push, so a refused name is not recorded.
    checkName(p);
    iProperties.push_back(p);
    return *this;
}

DictBuilder& DictBuilder::messageSetProperty(const wchar_t* name, const wchar_t* text, const wchar_t* formatId)
{
    // The message-set table has a single row, so the row is always 0.
    return addProperty(STD_MSGSET_DEFINITION, 0, name, LT_STRING, text, 0, formatId, true);
}
DictBuilder& DictBuilder::messageSetProperty(const wchar_t* name, int64_t number, const wchar_t* formatId)
{
    return addProperty(STD_MSGSET_DEFINITION, 0, name, LT_INTEGER, nullptr, number, formatId, true);
}
DictBuilder& DictBuilder::tagProperty(int32_t tagIndex, const wchar_t* name, const wchar_t* text,
                                      const wchar_t* formatId)
{
    // Looks redundant next to checkRow, but that one lets -1 through as a column without values.
    // Here -1 has to be refused as a bad handle; the other typed setters check first for the same
    // reason.
    checkIndex(iTags, tagIndex, "element");
    return addProperty(STD_SMD_TAG_DEFINITION, tagIndex, name, LT_STRING, text, 0, formatId, true);
}
DictBuilder& DictBuilder::tagProperty(int32_t tagIndex, const wchar_t* name, int64_t number, const wchar_t* formatId)
{
    checkIndex(iTags, tagIndex, "element");
    return addProperty(STD_SMD_TAG_DEFINITION, tagIndex, name, LT_INTEGER, nullptr, number, formatId, true);
}
DictBuilder& DictBuilder::typeProperty(int32_t typeIndex, const wchar_t* name, const wchar_t* text,
                                       const wchar_t* formatId)
{
    checkIndex(iTypes, typeIndex, "type");
    return addProperty(STD_SMD_TYPE_DEFINITION, typeIndex, name, LT_STRING, text, 0, formatId, true);
}
DictBuilder& DictBuilder::typeProperty(int32_t typeIndex, const wchar_t* name, int64_t number,
                                       const wchar_t* formatId)
{
    checkIndex(iTypes, typeIndex, "type");
    return addProperty(STD_SMD_TYPE_DEFINITION, typeIndex, name, LT_INTEGER, nullptr, number, formatId, true);
}
DictBuilder& DictBuilder::memberProperty(int32_t memberId, const wchar_t* name, const wchar_t* text,
                                         const wchar_t* formatId)
{
    memberPosition(memberId);
    return addProperty(STD_SMD_STRUCTURE_ELEMENT_DEFINITION, memberId, name, LT_STRING, text, 0, formatId, true);
}
DictBuilder& DictBuilder::memberProperty(int32_t memberId, const wchar_t* name, int64_t number,
                                         const wchar_t* formatId)
{
    memberPosition(memberId);
    return addProperty(STD_SMD_STRUCTURE_ELEMENT_DEFINITION, memberId, name, LT_INTEGER, nullptr, number, formatId,
                       true);
}
DictBuilder& DictBuilder::namespaceProperty(int32_t nsIndex, const wchar_t* name, const wchar_t* text,
                                            const wchar_t* formatId)
{
    checkIndex(iNamespaces, nsIndex, "namespace");
    return addProperty(STD_SMD_NAMESPACE_DEFINITION, nsIndex, name, LT_STRING, text, 0, formatId, true);
}
DictBuilder& DictBuilder::column(int32_t stdTable, const wchar_t* name, ELogicalType type, const wchar_t* formatId)
{
    // Makes the column exist even if no row sets it. Its type must agree with any values set under
    // the same table, format and name, or build throws.
    return addProperty(stdTable, -1, name, type, nullptr, 0, formatId, true);
}
DictBuilder& DictBuilder::uncheckedProperty(int32_t stdTable, int32_t row, const wchar_t* name, const wchar_t* text,
                                            const wchar_t* formatId)
{
    // Keeps -1 from being taken as a column without values. Only the name goes unchecked: checkRow
    // still tests the row for the tables it knows, and build tests it for the rest.
    if (row < 0) badHandle("row", row);
    return addProperty(stdTable, row, name, LT_STRING, text, 0, formatId, false);
}
DictBuilder& DictBuilder::uncheckedProperty(int32_t stdTable, int32_t row, const wchar_t* name, int64_t number,
                                            const wchar_t* formatId)
{
    if (row < 0) badHandle("row", row);
    return addProperty(stdTable, row, name, LT_INTEGER, nullptr, number, formatId, false);
}

// --- building --------------------------------------------------------------

namespace {

// Creates a table of the builder's rows and the string-member column of
// their texts.
template <class Row>
void putTable(DictionaryInfo& d, int32_t number, const std::vector<Row>& rows, const std::vector<VornWstring>* texts)
{
    d.CreateTable(number, sizeof(Row), static_cast<int>(rows.size()));
    DictTable* t = d.getTable(number);
    // Rows are copied as raw bytes, and the texts go into a separate column by row index, so rows
    // and texts must run in parallel. An empty text is not set, and a table without rows gets no
    // text column.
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
        // Table first, then name, then format. This order decides in which sequence build adds the
        // columns, so columns of one name for several formats are added next to each other.
        if (table != o.table) return table < o.table;
        int c = name.compare(o.name);
        if (c != 0) return c < 0;
        return formatId.compare(o.formatId) < 0;
    }
};

const VornWstring& xmlNameProperty()
{
    // Made on first use and never deleted, so the reference stays good even while other statics
    // are being destroyed.
    static const VornWstring* const name = new VornWstring(convertString(L"XML Name"));
    return *name;
}

}  // namespace

std::vector<int32_t> DictBuilder::xmlNameIndex() const
{
    // The XML name of each element row: the latest text value of the wire
    // format's "XML Name" column.
    std::vector<const VornWstring*> names(iTags.size(), nullptr);
    for (const Property& p : iProperties) {
        if (p.table == STD_SMD_TAG_DEFINITION && p.hasValue && p.type == LT_STRING && p.formatId == iWireFormatId &&
            p.name == xmlNameProperty())
            names[static_cast<size_t>(p.row)] = &p.text;
    }
    std::map<VornWstring, int32_t, TextLess> keys;
    for (size_t i = 0; i < iTags.size(); ++i) {
        if (!names[i] || names[i]->length() == 0) continue;
        const int32_t ns = iTags[i].row.namespaceIndex;
        VornWstring key = *names[i];
        // Here the namespace is put straight before the name, without the caret used in element
        // names.
        if (ns >= 0 && static_cast<size_t>(ns) < iNamespaces.size()) key = iNamespaces[static_cast<size_t>(ns)] + key;
        keys.emplace(key, static_cast<int32_t>(i));  // the first row of a key stays
    }
    std::vector<int32_t> rows;
    // The map hands out its entries in key order, so the result lists element rows sorted by XML
    // name. If elements 0 and 1 have keys "b" and "a", and TextLess puts "a" first, the rows are
    // 1, 0.
    for (const auto& entry : keys) rows.push_back(entry.second);
    return rows;
}

std::vector<char> DictBuilder::build() const
{
    // In the XML layout the standard tables follow the XML table.
    const int32_t first = iXml ? 1 : 0;
    DictionaryInfo d(STD_TABLE_COUNT + first);
    d.setWireFormatIdentifier(iWireFormatId);
    if (iXml) putTable(d, 0, xmlNameIndex(), nullptr);

    DICTIONARY_IDENTIFICATION id = zeroed<DICTIONARY_IDENTIFICATION>();
    id.version = iVersion;
    id.level = iLevel;
    // Reused as the text list of the tables that have exactly one row.
    std::vector<VornWstring> one{iName};
    putTable(d, first + STD_DICTIONARY_IDENTIFICATION, std::vector<DICTIONARY_IDENTIFICATION>{id}, &one);

    MSGSET_DEFINITION set = zeroed<MSGSET_DEFINITION>();
    set.namespaceFlag = iNamespaceFlag;
    one[0] = iMessageSet;
    putTable(d, first + STD_MSGSET_DEFINITION, std::vector<MSGSET_DEFINITION>{set}, &one);

    putTable(d, first + STD_STRING_TABLE_ENTRY,
             std::vector<STRING_TABLE_ENTRY>(iDependencies.size(), STRING_TABLE_ENTRY{}), &iDependencies);
    one[0] = iWireFormatId;
    putTable(d, first + STD_WIREFORMAT_DEFINITION,
             std::vector<WIREFORMAT_DEFINITION>{zeroed<WIREFORMAT_DEFINITION>()}, &one);

    std::vector<SMD_TAG_DEFINITION> tags;
    std::vector<VornWstring> tagNames;
    std::vector<SMD_MESSAGE_DEFINITION> messages;
    std::vector<VornWstring> messageNames;
    for (const Tag& t : iTags) {
        tags.push_back(t.row);
        tagNames.push_back(t.name);
        // Message rows follow element order, which makes their positions agree with the numbers
        // addTag gave out. The link back to the element is its id.
        if (t.messageRow >= 0) {
            SMD_MESSAGE_DEFINITION m = zeroed<SMD_MESSAGE_DEFINITION>();
            m.messageId = t.row.id;
            messages.push_back(m);
            messageNames.push_back(t.name);
        }
    }
    putTable(d, first + STD_SMD_TAG_DEFINITION, tags, &tagNames);

    const Layout& members = layout();
    std::vector<SMD_STRUCTURE_ELEMENT_DEFINITION> memberRows;
    std::vector<VornWstring> memberNames;
    std::vector<SMD_MBRID_TO_STRUCT_DEF> memberIds;
    std::vector<int32_t> firstMember(iTypes.size(), -1);
    for (int32_t k : members.order) {
        const Member& m = iMembers[static_cast<size_t>(k)];
        const int32_t row = static_cast<int32_t>(memberRows.size());
        // Members of a type are consecutive, so the first one met gives the start of its run. For
        // members declared for types 1, 1 and 0, type 0 starts at row 0 and type 1 at row 1.
        if (firstMember[static_cast<size_t>(m.typeIndex)] < 0) firstMember[static_cast<size_t>(m.typeIndex)] = row;
        // The pairs follow row order, not id order: in that same case the ids come as 1003, 1001,
        // 1002 with offset 0.
        memberIds.push_back(SMD_MBRID_TO_STRUCT_DEF{m.row.memberId, row});
        memberRows.push_back(m.row);
        memberNames.push_back(m.name);
    }
    putTable(d, first + STD_SMD_STRUCTURE_ELEMENT_DEFINITION, memberRows, &memberNames);

    std::vector<SMD_TYPE_DEFINITION> types;
    std::vector<VornWstring> typeNames;
    for (size_t t = 0; t < iTypes.size(); ++t) {
        // Works on a copy, so the builder can be extended and built again. A type without members
        // keeps the firstMemberIndex it has, -1 unless a caller changed it.
        SMD_TYPE_DEFINITION row = iTypes[t].row;
        if (firstMember[t] >= 0) row.firstMemberIndex = firstMember[t];
        types.push_back(row);
        typeNames.push_back(iTypes[t].name);
    }
    putTable(d, first + STD_SMD_TYPE_DEFINITION, types, &typeNames);

    putTable(d, first + STD_SMD_PATH_BASED_DEFINITION, iPathRows, nullptr);
    putTable(d, first + STD_PWFInt32, iInt32Rows, nullptr);
    putTable(d, first + STD_SMD_VALUE_SET_DEFINITION, iValueSets, nullptr);

    std::vector<SMD_VALUE_DEFINITION> values;
    std::vector<VornWstring> valueTexts;
    for (const Value& v : iValues) {
        values.push_back(v.row);
        valueTexts.push_back(v.text);
    }
    putTable(d, first + STD_SMD_VALUE_DEFINITION, values, &valueTexts);
    putTable(d, first + STD_SMD_MBRID_TO_STRUCT_DEF, memberIds, nullptr);
    putTable(d, first + STD_SMD_NAMESPACE_DEFINITION,
             std::vector<SMD_NAMESPACE_DEFINITION>(iNamespaces.size(), SMD_NAMESPACE_DEFINITION{}), &iNamespaces);
    putTable(d, first + STD_SMD_MESSAGE_DEFINITION, messages, &messageNames);

    // Property columns, one per table, format and name.
    std::map<ColumnKey, std::vector<const Property*>> columns;
    // The lists hold pointers into iProperties in the order of recording, which is what lets the
    // later value win below.
    for (const Property& p : iProperties) columns[ColumnKey{p.table, p.formatId, p.name}].push_back(&p);
    for (const auto& entry : columns) {
        DictTable* table = d.getTable(first + entry.first.table);
        ELogicalType type = entry.second.front()->type;
        int32_t rows = table->count();
        // Offsets first, then the values; a row set twice keeps the later value.
        std::vector<char> block(static_cast<size_t>(rows) * 4, 0);
        for (const Property* p : entry.second) {
            // Tested before hasValue, so a column declared with one type and filled with another
            // is refused too.
            if (p->type != type) throw std::logic_error("DictBuilder: a column holds one type of value");
            if (!p->hasValue) continue;
            // Member ids are resolved only now, when no more members can come in between and the
            // rows are final for this build.
            int32_t row = p->table == STD_SMD_STRUCTURE_ELEMENT_DEFINITION ? memberIndex(p->row) : p->row;
            // The first row check for the tables that checkRow passes over, since their size is
            // known only here.
            if (row < 0 || row >= rows) throw std::logic_error("DictBuilder: property of a row that does not exist");
            // Taken before the value is appended, so it is the place where the value will start.
            // For a row set twice the offset moves to the newer value, and the older bytes stay in
            // the block unreferenced.
            uint32_t offset = static_cast<uint32_t>(block.size());
            std::memcpy(block.data() + static_cast<size_t>(row) * 4, &offset, 4);
            if (type == LT_INTEGER) {
                block.insert(block.end(), reinterpret_cast<const char*>(&p->number),
                             reinterpret_cast<const char*>(&p->number) + 8);
            } else {
                const char* units = reinterpret_cast<const char*>(p->text.c_str());
                // The length counts UTF-16 units, hence twice as many bytes. The two zero bytes
                // pushed after it form the terminating unit.
                block.insert(block.end(), units, units + p->text.length() * 2);
                block.push_back(0);
                block.push_back(0);
            }
        }
        StringTable* column = new StringTable;
        char* data = nullptr;
        // The block is empty when the table has no rows; the column then gets a null pointer and
        // size 0. Otherwise the bytes are copied out, because the vector ends with this pass of
        // the loop.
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
    // The descriptor is filled from the serialized bytes, not from the builder's rows, so it goes
    // through its own loading code as it would for any other dictionary buffer.
    std::vector<char> buffer = build();
    descriptor.FromQLBuffer(buffer.data(), static_cast<unsigned int>(buffer.size()), false);
}

std::vector<char> withStoredRowSize(const std::vector<char>& dictionary, int32_t table, uint32_t entrySize)
{
    // The base loader keeps every table at the size its rows came at, and
    // writes it back at the size it holds; room for the XML layout's table.
    DictionaryInfo plain(STD_TABLE_COUNT + 1);
    plain.FromQLBuffer(dictionary.data(), static_cast<unsigned int>(dictionary.size()), false);
    DictTable* t = plain.getTable(table);
    // Copied out first, because Create sets the table up anew with the other row size.
    const std::vector<char> rows(t->data(), t->data() + t->byteLength());
    const uint32_t stored = t->entrySize();
    const int32_t count = t->count();
    t->Create(entrySize, count);
    for (int32_t r = 0; r < count; ++r)
        std::memcpy(t->data() + static_cast<size_t>(r) * entrySize, rows.data() + static_cast<size_t>(r) * stored,
                    std::min(stored, entrySize));
    std::vector<char> out;
    plain.ToQLBuffer(out);
    return out;
}
