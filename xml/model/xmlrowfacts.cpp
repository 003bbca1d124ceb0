/*
 * Precomputes what a parse item would otherwise look up for a member, element or type row. The
 * build makes three passes over the dictionary's tables and fills one vector per table, of the
 * same length, so a row number indexes both. Facts are gathered in a local and stored as the last
 * step; a row skipped by a continue keeps its default entry, whose known is false. The member and
 * element passes share complete(), which needs elementRow and typeIndex set beforehand.
 */
#include "xmlrowfacts.h"

#include "xmldictionaryinfo.h"
#include "xmlitem.h"

namespace {

// The variety of a union type.
constexpr int32_t kUnionVariety = 6;

// False for -1 too, so where a missing reference is legitimate the caller tests the sign first.
template <class V>
bool has(const V& v, int32_t row)
{
    return row >= 0 && static_cast<size_t>(row) < v.size();
}

// The rest of the facts of a row whose element row (or -1) and type (or -1)
// are read: false when a row they need is not there.
bool complete(const XMLDictionaryInfo& d, XMLRowFacts& f)
{
    const auto& tags = d.iTagDefs;
    const auto& types = d.iTypeDefs;
    // Negative means no reference and passes; only a row number past the table's end fails.
    if (f.elementRow >= 0 && !has(tags, f.elementRow)) return false;
    if (f.typeIndex >= 0 && !has(types, f.typeIndex)) return false;
    const int32_t tagClass = f.elementRow >= 0 ? tags[static_cast<size_t>(f.elementRow)].tagClass : 0;
    f.message = f.elementRow >= 0 && tagClass == 'M';
    // The variety goes in as a callable, so it is read only if elementItemType calls it; typeIndex
    // was range-checked above.
    f.itemType = XMLItem::elementItemType(f.elementRow, tagClass, [&] {
        return f.typeIndex >= 0 ? types[static_cast<size_t>(f.typeIndex)].variety : -1;
    });
    // The value's logical type: the base type's when it has one above None,
    // else the type's own (String without a type).
    ELogicalType base = LT_NONE;
    if (f.typeIndex >= 0) {
        const prf_SMD_TYPE_DEFINITION& type = types[static_cast<size_t>(f.typeIndex)];
        if (type.baseTypeId > 0) {
            const int32_t b = d.getTypeDefIndex(type.baseTypeId);
            if (!has(types, b)) return false;
            base = static_cast<ELogicalType>(types[static_cast<size_t>(b)].GetLogicalType());
        }
    }
    if (base > 0)
        f.valueType = base;
    else
        f.valueType = f.typeIndex < 0 ? LT_STRING
                                      : static_cast<ELogicalType>(types[static_cast<size_t>(f.typeIndex)].GetLogicalType());
    // Without an element row there is no null permission to read, so such a member is never
    // nullable.
    f.nullable = f.valueType > 0 && f.elementRow >= 0 && tags[static_cast<size_t>(f.elementRow)].GetNullPermitted();
    return true;
}

}  // namespace

void XMLRowFactsTable::build(const XMLDictionaryInfo& d)
{
    const auto& members = d.iTypeMemberDefs;
    const auto& tags = d.iTagDefs;
    const auto& types = d.iTypeDefs;
    const auto& xmlMembers = d.getXMLTypeMemberDefinitions();
    const auto& xmlTags = d.getXMLTagDefinitions();

    iMembers.assign(members.size(), XMLRowFacts());
    for (size_t r = 0; r < members.size(); ++r) {
        XMLRowFacts f;
        const prf_SMD_TYPEMEMBER_DEFINITION& m = members[r];
        f.elementRow = m.GetTagIndex();
        f.typeIndex = m.GetTypeIndex();
        // Checks the XML record before the next line indexes it; complete() then fills the derived
        // facts.
        if (!has(xmlMembers, static_cast<int32_t>(r)) || !complete(d, f)) continue;
        const int32_t render = xmlMembers[r].render;
        f.attribute = render == RENDER_ATTRIBUTE;
        // A message takes its render from its element's XML record, any other member from its own.
        if (f.message) {
            if (!has(xmlTags, f.elementRow)) continue;
            f.render = xmlTags[static_cast<size_t>(f.elementRow)].render;
        } else {
            f.render = render;
        }
        f.tagId = m.elementId;
        f.memberId = m.memberId;
        f.known = true;
        iMembers[r] = f;
    }

    iElements.assign(tags.size(), XMLRowFacts());
    for (size_t r = 0; r < tags.size(); ++r) {
        XMLRowFacts f;
        f.elementRow = static_cast<int32_t>(r);
        f.typeIndex = tags[r].GetTypeIndex();
        if (!complete(d, f)) continue;
        if (f.message) {
            if (!has(xmlTags, f.elementRow)) continue;
            f.render = xmlTags[r].render;
        } else {
            f.render = RENDER_ELEMENT;
        }
        // No member row is involved here, so the member id is 0, not the default -1.
        f.tagId = tags[r].id;
        f.memberId = 0;
        f.known = true;
        iElements[r] = f;
    }

    iTypes.assign(types.size(), XMLTypeFacts());
    for (size_t t = 0; t < types.size(); ++t) {
        const prf_SMD_TYPE_DEFINITION& type = types[t];
        XMLTypeFacts f;
        if (type.baseTypeId != 0 && !has(types, type.baseTypeIndex)) continue;
        const prf_SMD_TYPE_DEFINITION* base =
            type.baseTypeId != 0 ? &types[static_cast<size_t>(type.baseTypeIndex)] : nullptr;
        f.isUnion = type.variety == kUnionVariety || (base && base->variety == kUnionVariety);
        // The type's own item type wins over its base's: -1 with a base holding 7 gives 7, and -1
        // without a base stays -1.
        f.listItemType = type.itemTypeIndex != -1 ? type.itemTypeIndex : (base ? base->itemTypeIndex : -1);
        f.known = true;
        iTypes[t] = f;
    }
}
