// Which definition the parse, with the writer's dictionary, reads an element
// or attribute by where the writer puts it. A node a host moved or copied
// may stand where its own definition is not found: the parse then reads it
// by another member, a global element or attribute, or as a node of its
// own, and what that definition takes for a null decides whether a null
// written there reads back. The writer follows the parse's lookups only
// for nulls, and only as far as the element and its place tell them; where
// the parse would look further (another message's dictionary, a message
// inside a group), the node's own definition stands.
#include "xmlwriter.h"

#include "writeitem.h"
#include "xmldictionaryinfo.h"
#include "xmltypemembers.h"
#include "xmlwriterwalk.h"

#include <algorithm>
#include <vector>

namespace {

using namespace xmltypemembers;

constexpr int32_t kCompositionMessage = 7;
// From this dictionary version on elements and attributes are told apart.
constexpr int32_t kGlobalAttributeVersion = 600;

// Whether a namespace index (-1 for none) names uri.
bool namespaceIs(const XMLDictionaryInfo& d, int32_t index, const VornWstring& uri)
{
    return index >= 0 ? d.iNamespaceRecords.get(static_cast<unsigned int>(index)).text == uri : uri.length() == 0;
}

bool entered(const std::vector<int32_t>& types, int32_t type)
{
    return std::find(types.begin(), types.end(), type) != types.end();
}

// A null text reads as the empty one.
bool sameText(const unsigned short* text, const VornWstring& expected)
{
    return text ? expected == text : expected.length() == 0;
}

// Visits the member rows of type that can match name, in row order, until
// visit returns true: those the name index gives when it covers the type
// (named so, and the groups), else every member row. Whether visit did.
template <class Visit>
bool visitMembers(const XMLDictionaryInfo& d, int32_t type, bool attribute, const unsigned short* name, Visit visit)
{
    const XMLMemberNameIndex& names = d.getMemberNameIndex();
    if (names.covers(type)) {
        if (attribute)
            return XMLMemberNameIndex::visitInRowOrder(names.attributesNamed(type, name),
                                                       names.attributeGroups(type), visit);
        return XMLMemberNameIndex::visitInRowOrder(names.elementsNamed(type, name), names.elementGroups(type),
                                                   visit);
    }
    const int32_t typeId = typeIdOf(d, type);
    for (int32_t i = firstMemberOf(d, type); i >= 0; i = nextMemberOf(d, i, typeId))
        if (visit(i)) return true;
    return false;
}

}  // namespace

const XMLItem* XMLWriter::readerOf(WriteItem& item, const WalkFrame* parent, bool attribute,
                                   std::optional<DefinitionItem>& placed)
{
    // A node the dictionary does not define is looked up by its name as
    // any other: the parse knows no more of it than its name.
    const XMLDictionaryInfo* d = item.getDictionary();
    const EWhereDefined where = item.getWhereDefined();
    if (!parent || !d || d != parent->item->getDictionary()) return &item;
    const int32_t type = childrenType(*parent);
    const unsigned short* name = item.getXMLName();
    static const VornWstring kNone;
    const VornWstring& uri = namespacesOn ? item.getNamespaceURI() : kNone;
    EWhereDefined found = WHERE_NOT_FOUND;
    int32_t row = -1;
    if (attribute) {
        std::vector<int32_t> types;
        row = findAttributeMember(*d, type, name, uri, types);
        if (row >= 0) {
            found = WHERE_TYPE_MEMBER;
        } else if (d->getDictionaryVersion() >= kGlobalAttributeVersion) {
            row = d->getXMLTagDefs().getElementIndexFromXMLElement(name, uri, TAG_STYLE_ATTRIBUTE);
            if (row >= 0) found = WHERE_TAG;
        }
    } else if (!findElementDefinition(item, type, name, uri, found, row)) {
        return &item;
    }
    if (found == where && row == item.getRowIndex()) return &item;
    if (found == WHERE_NOT_FOUND) return nullptr;
    placed.emplace(owner(), d, found, row);
    return &*placed;
}

int32_t XMLWriter::childrenType(const WalkFrame& frame)
{
    if (frame.childrenType != WalkFrame::kTypeUnknown) return frame.childrenType;
    // Up to the walk's root or the nearest element whose type is known,
    // then down again, each element by the type found for its parent:
    // elementReaderOf asks childrenType only of known parents.
    readerChain.clear();
    for (const WalkFrame* f = &frame; f && f->childrenType == WalkFrame::kTypeUnknown; f = f->parent)
        readerChain.push_back(f);
    while (!readerChain.empty()) {
        const WalkFrame& f = *readerChain.back();
        readerChain.pop_back();
        std::optional<DefinitionItem> placed;
        const XMLItem* reader = elementReaderOf(f, placed);
        f.childrenType = reader ? reader->getTypeIndex() : -1;
    }
    return frame.childrenType;
}

bool XMLWriter::findElementDefinition(WriteItem& item, int32_t type, const unsigned short* name,
                                      const VornWstring& uri, EWhereDefined& where, int32_t& row)
{
    const XMLDictionaryInfo& d = *item.getDictionary();
    where = WHERE_NOT_FOUND;
    // Under a message's content the parse looks for messages first.
    if (type >= 0 && d.prf_getSMDTypeDefinition(type).composition == kCompositionMessage) return false;
    // The members first, then the global elements.
    std::vector<int32_t> types;
    bool known = true;
    row = type >= 0 ? findElementMember(item, type, name, uri, types, known) : -1;
    if (!known) return false;
    if (row >= 0) {
        where = WHERE_TYPE_MEMBER;
        return true;
    }
    const TAG_STYLE style = d.getDictionaryVersion() >= kGlobalAttributeVersion ? TAG_STYLE_ELEMENT : TAG_STYLE_ANY;
    row = d.getXMLTagDefs().getElementIndexFromXMLElement(name, uri, style);
    // The element of an attribute member of the type is not taken for one
    // there.
    if (row >= 0 && type >= 0) {
        types.clear();
        const int32_t member = findAttributeMember(d, type, name, uri, types);
        if (member >= 0 && d.prf_getSMDTypeMemberDefinition(member).GetTagIndex() == row) row = -1;
    }
    if (row >= 0) where = WHERE_TAG;
    return true;
}

int32_t XMLWriter::findElementMember(WriteItem& item, int32_t type, const unsigned short* name,
                                     const VornWstring& uri, std::vector<int32_t>& types, bool& known)
{
    const XMLDictionaryInfo& d = *item.getDictionary();
    types.push_back(type);
    int32_t found = -1;
    // The first member in row order whose name, namespace and ID attribute
    // match; a group (a complex member without an element) stands for its
    // type's members.
    const auto tryMember = [&](int32_t i) -> bool {
        const prf_SMD_TYPEMEMBER_DEFINITION& member = d.prf_getSMDTypeMemberDefinition(i);
        if (member.elementId == 0) {
            if (member.kind != TAG_CLASS_COMPLEX) return false;
            const int32_t inner = member.GetTypeIndex();
            // The parse looks for messages there.
            if (inner < 0 || d.prf_getSMDTypeDefinition(inner).composition == kCompositionMessage) {
                known = false;
                return true;
            }
            if (entered(types, inner)) return false;
            found = findElementMember(item, inner, name, uri, types, known);
            return found >= 0 || !known;
        }
        const prf_XML_TYPEMEMBER_DEFINITION& xml = d.prf_getXMLTypeMemberDefinition(i);
        if (!(xml.xmlName == name)) return false;
        const int32_t tag = member.GetTagIndex();
        const int32_t ns = tag >= 0 ? d.prf_getSMDTagDefinition(tag).namespaceIndex : -1;
        const bool inNamespace = !namespacesOn || namespaceIs(d, ns, uri);
        if (xml.render == RENDER_ELEMENT || xml.render == RENDER_VALUE_ATTRIBUTE) {
            if (inNamespace) found = i;
            return inNamespace;
        }
        if (xml.render != RENDER_ID_ATTRIBUTE && xml.render != RENDER_ID_AND_VALUE_ATTRIBUTE) return false;
        if (namespacesOn && (tag < 0 || !inNamespace)) return false;
        // Identified by its ID attribute: the element carries the one its own
        // definition writes.
        const bool own = item.getWhereDefined() == WHERE_TYPE_MEMBER && i == item.getRowIndex();
        if (!own) {
            const int32_t render = item.getRender();
            if (render != RENDER_ID_ATTRIBUTE && render != RENDER_ID_AND_VALUE_ATTRIBUTE) return false;
            if (!sameText(item.getIDAttributeName(), xml.idAttrName) ||
                !sameText(item.getIDAttributeVal(), xml.idAttrVal))
                return false;
            if (namespacesOn && !namespaceIs(d, xml.idAttrNamespace, item.getIDAttributeNamespace())) return false;
        }
        found = i;
        return true;
    };
    visitMembers(d, type, false, name, tryMember);
    return known ? found : -1;
}

int32_t XMLWriter::findAttributeMember(const XMLDictionaryInfo& d, int32_t type, const unsigned short* name,
                                       const VornWstring& uri, std::vector<int32_t>& types) const
{
    if (type < 0) return -1;
    types.push_back(type);
    int32_t found = -1;
    const auto tryMember = [&](int32_t i) -> bool {
        const prf_SMD_TYPEMEMBER_DEFINITION& member = d.prf_getSMDTypeMemberDefinition(i);
        const prf_XML_TYPEMEMBER_DEFINITION& xml = d.prf_getXMLTypeMemberDefinition(i);
        if (xml.render == RENDER_ATTRIBUTE && xml.xmlName == name) {
            const int32_t tag = member.GetTagIndex();
            if (namespaceIs(d, tag >= 0 ? d.prf_getSMDTagDefinition(tag).namespaceIndex : -1, uri)) {
                found = i;
                return true;
            }
        }
        if (member.elementId != 0) return false;
        const int32_t inner = member.GetTypeIndex();
        if (inner < 0 || entered(types, inner)) return false;
        found = findAttributeMember(d, inner, name, uri, types);
        return found >= 0;
    };
    visitMembers(d, type, true, name, tryMember);
    return found;
}
