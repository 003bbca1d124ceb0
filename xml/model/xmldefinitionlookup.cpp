/*
 * Resolves names to definition rows for the lookups that need no view of the caller's start
 * element. attributeMember does the deep work: it tests a type's members in row order and recurses
 * into the types of members without an element, with one list of entered types passed down the
 * whole search. globalElement runs that same search to turn down a global row the type already
 * uses for an attribute. Whether global attributes have a lookup of their own depends on one
 * descriptor setting, which both global lookups ask.
 */
#include "xmldefinitionlookup.h"

#include <algorithm>

namespace {

constexpr int32_t kCompositionMessage = 7;

}  // namespace

bool XMLDefinitionLookup::holdsMessages(int32_t type) const
{
    // The range test comes first, so -1 never reaches the checked row access, which would raise an
    // error for it.
    return type >= 0 && d.prf_getSMDTypeDefinition(type).composition == kCompositionMessage;
}

bool XMLDefinitionLookup::wasEntered(const std::vector<int32_t>& entered, int32_t type)
{
    return std::find(entered.begin(), entered.end(), type) != entered.end();
}

int32_t XMLDefinitionLookup::globalElement(int32_t type, const unsigned short* name, const VornWstring& uri,
                                           std::vector<int32_t>& scratch) const
{
    const TAG_STYLE style = d.globalAttributesApart() ? TAG_STYLE_ELEMENT : TAG_STYLE_ANY;
    const int32_t row = d.getXMLTagDefs().getElementIndexFromXMLElement(name, uri, style);
    if (row < 0 || type < 0) return row;
    // Types left in the list from an earlier search would be skipped as already entered, and an
    // attribute member inside them missed.
    scratch.clear();
    const int32_t member = attributeMember(type, name, uri, scratch);
    if (member >= 0 && d.prf_getSMDTypeMemberDefinition(member).GetTagIndex() == row) return -1;
    return row;
}

int32_t XMLDefinitionLookup::attributeMember(int32_t type, const unsigned short* name, const VornWstring& uri,
                                             std::vector<int32_t>& entered) const
{
    if (type < 0) return -1;
    // Entered before its members are visited, so a member leading back to this type is skipped
    // instead of recursing without end.
    entered.push_back(type);
    int32_t found = -1;
    const auto tryMember = [&](int32_t i) -> bool {
        const prf_SMD_TYPEMEMBER_DEFINITION& member = d.prf_getSMDTypeMemberDefinition(i);
        const prf_XML_TYPEMEMBER_DEFINITION& xml = d.prf_getXMLTypeMemberDefinition(i);
        if (xml.render == RENDER_ATTRIBUTE && xml.xmlName == name) {
            const int32_t tag = member.GetTagIndex();
            // A member without a tag row counts as having no namespace and so matches only the
            // empty uri.
            if (namespaceIs(tag >= 0 ? d.prf_getSMDTagDefinition(tag).namespaceIndex : -1, uri)) {
                found = i;
                return true;
            }
        }
        // A member without an element, whatever its class, stands for the
        // members of its type.
        if (member.elementId != 0) return false;
        const int32_t inner = member.GetTypeIndex();
        if (inner < 0 || wasEntered(entered, inner)) return false;
        found = attributeMember(inner, name, uri, entered);
        return found >= 0;
    };
    // Only the attribute members named so and the members without an
    // element can match: the name index gives just those, in row order.
    const XMLMemberNameIndex& names = d.getMemberNameIndex();
    // Both branches visit members in row order and stop at the first match, so they give the same
    // answer. The plain walk meets members of other names too, which is why tryMember tests name
    // and render itself.
    if (names.covers(type)) {
        XMLMemberNameIndex::visitInRowOrder(names.attributesNamed(type, name), names.attributeGroups(type),
                                            tryMember);
    } else {
        using namespace xmltypemembers;
        const int32_t typeId = typeIdOf(d, type);
        for (int32_t i = firstMemberOf(d, type); i >= 0; i = nextMemberOf(d, i, typeId))
            if (tryMember(i)) break;
    }
    return found;
}

int32_t XMLDefinitionLookup::globalAttribute(const unsigned short* name, const VornWstring& uri) const
{
    if (!d.globalAttributesApart()) return -1;
    return d.getXMLTagDefs().getElementIndexFromXMLElement(name, uri, TAG_STYLE_ATTRIBUTE);
}
