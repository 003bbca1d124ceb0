// Which definition of an XML dictionary an element or an attribute is read
// by. The parse asks for each start element and attribute it meets; the
// writer asks the same of each node it writes, to tell which definition the
// parse will read it back by (what a null written there reads back as).
// Both call these lookups, so what the writer expects cannot drift from what
// the parse does.
//
// A start element is looked up in three phases, which the parse runs in
// this order and the writer from the second on:
//   1. messages (messageMember, messageElement): under the document, or in
//      a type whose content is an embedded message;
//   2. the members of the enclosing type (elementMember), in row order;
//   3. the global elements (globalElement).
// An attribute is looked up among the attribute members of the type
// (attributeMember), then among the global attributes (globalAttribute).
//
// The lookups only read the descriptor. What a lookup needs of the document
// it asks of the caller's element (see elementMember): whether the start
// element carries an ID attribute, and what a type that holds messages
// reads the element as. Every row is read through the descriptor's checked
// access, so a row index outside its table (a corrupt dictionary) is
// 0xC000157E, never a read. The searches that follow a member into another
// type remember the types they entered in the caller's list: a type that
// contains itself, directly or round a cycle, is searched once.
#ifndef XMLDEFINITIONLOOKUP_H
#define XMLDEFINITIONLOOKUP_H

#include "xmldictionaryinfo.h"
#include "xmlitem.h"
#include "xmlmembernameindex.h"
#include "xmltypemembers.h"

#include <cstdint>
#include <vector>

class XMLDefinitionLookup {
public:
    // A definition found: where it lives and its row (-1 and -1: none).
    struct Definition {
        EWhereDefined where = WHERE_NOT_FOUND;
        int32_t row = -1;
    };
    // How a member search ended.
    enum Search : int32_t {
        NONE,             // no member of the type reads the element
        BY_NAME,          // a member element by its XML name (render 0 or 3)
        BY_ID_ATTRIBUTE,  // a member element by its name and ID attribute (render 2 or 4)
        BY_CALLER,        // the caller's own lookup in a group's type that holds messages
        UNDECIDED         // the caller cannot tell (see elementMember)
    };

    // d outlives the lookup; namespacesOn: whether names are compared with
    // their namespaces (the caller's message set enables them).
    XMLDefinitionLookup(const XMLDictionaryInfo& d, bool namespacesOn) : d(d), namespacesOn(namespacesOn) {}

    // Whether the content of the type row is read as an embedded message
    // first (composition 7); false for -1.
    bool holdsMessages(int32_t type) const;

    // --- messages -----------------------------------------------------------------------------

    // Whether a start element name in uri is the message (element) row
    // tagRow: its XML name, its namespace when namespaces are on, and, for
    // a message identified by an ID attribute, that attribute (asked of
    // element, as in elementMember). False for -1 (a member without an
    // element).
    template <class Element>
    bool messageMatches(int32_t tagRow, const unsigned short* name, const VornWstring& uri, Element& element) const
    {
        if (tagRow < 0) return false;
        const prf_XML_TAG_DEFINITION& xml = d.prf_getXMLTagDefinition(tagRow);
        if (!(xml.xmlName == name)) return false;
        if (namespacesOn && !namespaceIs(d.prf_getSMDTagDefinition(tagRow).namespaceIndex, uri)) return false;
        if (xml.render == RENDER_ELEMENT) return true;
        return element.hasIdAttribute(tagRow, xml.idAttrName, xml.idAttrNamespace, xml.idAttrVal);
    }
    // The first member row of the type (not -1) whose element is the
    // message the start element is (messageMatches); -1 for none.
    template <class Element>
    int32_t messageMember(int32_t type, const unsigned short* name, const VornWstring& uri, Element& element) const
    {
        using namespace xmltypemembers;
        const int32_t typeId = typeIdOf(d, type);
        for (int32_t i = firstMemberOf(d, type); i >= 0; i = nextMemberOf(d, i, typeId))
            if (messageMatches(d.prf_getSMDTypeMemberDefinition(i).GetTagIndex(), name, uri, element)) return i;
        return -1;
    }
    // The first message row (tag class 'M') the start element is; -1 for
    // none.
    template <class Element>
    int32_t messageElement(const unsigned short* name, const VornWstring& uri, Element& element) const
    {
        const int32_t tags = static_cast<int32_t>(d.iTagDefs.size());
        for (int32_t r = 0; r < tags; ++r)
            if (d.prf_getSMDTagDefinition(r).tagClass == TAG_CLASS_MESSAGE && messageMatches(r, name, uri, element))
                return r;
        return -1;
    }

    // --- members ------------------------------------------------------------------------------

    // The member of the type row (not -1) that reads the start element
    // name in uri: the first in row order that is an element of that name
    // (and namespace, when namespaces are on) rendered 0 or 3, or rendered
    // 2 or 4 with the start element carrying its ID attribute. A complex
    // member without an element (a group) stands for the members of its
    // type, searched in its place; a group whose type holds messages, or
    // any group when the element stands among messages, is searched by the
    // caller instead. found receives the member (or the caller's answer)
    // unless the result is NONE or UNDECIDED; every type searched is added
    // to entered.
    //
    // Element, the caller's view of the start element, provides:
    //   bool hasIdAttribute(int32_t row, const VornWstring& idName,
    //                       int32_t idNamespace, const VornWstring& idValue)
    //       whether it carries the ID attribute idName (in namespace row
    //       idNamespace, -1 none) with idValue, which the definition at row
    //       (a member row here, an element row in messageMatches) names;
    //   bool amongMessages() const
    //       whether it stands where the parse looks for messages first (a
    //       group's type is then searched by the caller whatever it holds);
    //   Search searchGroup(int32_t type, std::vector<int32_t>& entered,
    //                      Definition& found)
    //       the caller's own search of a group's type (-1 for a group
    //       without one): BY_CALLER with found, NONE to go on with the next
    //       member, UNDECIDED to end the search.
    template <class Element>
    Search elementMember(int32_t type, const unsigned short* name, const VornWstring& uri, Element& element,
                         std::vector<int32_t>& entered, Definition& found) const
    {
        entered.push_back(type);
        Search result = NONE;
        const auto tryMember = [&](int32_t i) -> bool {
            const prf_SMD_TYPEMEMBER_DEFINITION& member = d.prf_getSMDTypeMemberDefinition(i);
            if (member.elementId != 0) {
                const prf_XML_TYPEMEMBER_DEFINITION& xml = d.prf_getXMLTypeMemberDefinition(i);
                if (!(xml.xmlName == name)) return false;
                const int32_t tag = member.GetTagIndex();
                const int32_t ns = tag >= 0 ? d.prf_getSMDTagDefinition(tag).namespaceIndex : -1;
                if (xml.render == RENDER_ELEMENT || xml.render == RENDER_VALUE_ATTRIBUTE) {
                    if (namespacesOn && !namespaceIs(ns, uri)) return false;
                    result = BY_NAME;
                } else if (xml.render == RENDER_ID_ATTRIBUTE || xml.render == RENDER_ID_AND_VALUE_ATTRIBUTE) {
                    // With namespaces on, only a member with an element has a
                    // namespace to match.
                    if (namespacesOn && (tag < 0 || !namespaceIs(ns, uri))) return false;
                    if (!element.hasIdAttribute(i, xml.idAttrName, xml.idAttrNamespace, xml.idAttrVal)) return false;
                    result = BY_ID_ATTRIBUTE;
                } else {
                    return false;
                }
                found = Definition{WHERE_TYPE_MEMBER, i};
                return true;
            }
            if (member.kind != TAG_CLASS_COMPLEX) return false;
            // A group: its type's members stand in its place.
            const int32_t inner = member.GetTypeIndex();
            if (inner >= 0 && wasEntered(entered, inner)) return false;
            if (holdsMessages(inner) || element.amongMessages()) {
                result = element.searchGroup(inner, entered, found);
                return result != NONE;
            }
            // A group without a type has no members.
            if (inner < 0) return false;
            result = elementMember(inner, name, uri, element, entered, found);
            return result != NONE;
        };
        // Only the members named so and the groups can match: the name index
        // gives just those, in row order, where it covers the type.
        const XMLMemberNameIndex& names = d.getMemberNameIndex();
        if (names.covers(type)) {
            XMLMemberNameIndex::visitInRowOrder(names.elementsNamed(type, name), names.elementGroups(type), tryMember);
        } else {
            using namespace xmltypemembers;
            const int32_t typeId = typeIdOf(d, type);
            for (int32_t i = firstMemberOf(d, type); i >= 0; i = nextMemberOf(d, i, typeId))
                if (tryMember(i)) break;
        }
        return result;
    }

    // --- global elements and attributes -------------------------------------------------------

    // The global element row a start element name in uri is read by under
    // an element of the type row (-1: none): by XML name and namespace among
    // the global elements, and, below dictionary version 600, the global
    // attributes too. The element of an attribute member of the type is
    // not taken for an element there: the host would take the node for that
    // member and have it written back as the attribute. -1 for none.
    // scratch: a list the search may use (cleared first).
    int32_t globalElement(int32_t type, const unsigned short* name, const VornWstring& uri,
                          std::vector<int32_t>& scratch) const;
    // The attribute member row of the type row (-1: none) that reads an
    // attribute name in uri: the first rendered 1 of that name whose
    // element's namespace is uri (none: uri empty), among the type's
    // members and, in their place, the members of the types of its members
    // without an element. The namespace is compared whether or not
    // namespaces are on: without them the caller passes the empty uri. -1
    // for none; every type searched is added to entered.
    int32_t attributeMember(int32_t type, const unsigned short* name, const VornWstring& uri,
                            std::vector<int32_t>& entered) const;
    // The global attribute row an attribute name in uri is read by when no
    // member reads it; -1 for none, and always below dictionary version 600,
    // where global attributes are read as elements.
    int32_t globalAttribute(const unsigned short* name, const VornWstring& uri) const;

private:
    // Whether the namespace row index (-1: none) is uri (none: the empty
    // uri).
    bool namespaceIs(int32_t index, const VornWstring& uri) const
    {
        return index >= 0 ? d.iNamespaceRecords.get(static_cast<unsigned int>(index)).text == uri
                          : uri.length() == 0;
    }
    static bool wasEntered(const std::vector<int32_t>& entered, int32_t type);

    const XMLDictionaryInfo& d;
    const bool namespacesOn;
};

#endif
