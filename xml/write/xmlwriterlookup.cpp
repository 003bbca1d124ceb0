// Which definition the parse, with the writer's dictionary, reads an element
// or attribute by where the writer puts it. A node a host moved or copied
// may stand where its own definition is not found: the parse then reads it
// by another member, a global element or attribute, or as a node of its
// own, and what that definition takes for a null decides whether a null
// written there reads back. The writer makes the parse's own lookups (the
// model's XMLDefinitionLookup), only for nulls, and only as far as the
// element and its place tell them; where the parse would look further
// (another message's dictionary, a message inside a group), the node's own
// definition stands.
#include "xmlwriter.h"

#include "writeitem.h"
#include "xmldefinitionlookup.h"
#include "xmldictionaryinfo.h"
#include "xmlwriterwalk.h"

#include <vector>

namespace {

// A null text reads as the empty one.
bool sameText(const unsigned short* text, const VornWstring& expected)
{
    return text ? expected == text : expected.length() == 0;
}

}  // namespace

// The element the writer writes for item, as the model's lookups ask about
// it: it carries the ID attribute its own definition names (or, another
// definition's, when its own render writes one alike), and the writer
// cannot tell what the parse reads in a type that holds messages.
class XMLWriter::ElementWritten {
public:
    ElementWritten(WriteItem& item, const XMLDictionaryInfo& d, bool namespacesOn)
        : item(item), d(d), namespacesOn(namespacesOn)
    {
    }
    bool hasIdAttribute(int32_t row, const VornWstring& idName, int32_t idNamespace, const VornWstring& idValue)
    {
        if (item.getWhereDefined() == WHERE_TYPE_MEMBER && row == item.getRowIndex()) return true;
        const int32_t render = item.getRender();
        if (render != RENDER_ID_ATTRIBUTE && render != RENDER_ID_AND_VALUE_ATTRIBUTE) return false;
        if (!sameText(item.getIDAttributeName(), idName) || !sameText(item.getIDAttributeVal(), idValue))
            return false;
        if (!namespacesOn) return true;
        const VornWstring& written = item.getIDAttributeNamespace();
        return idNamespace >= 0 ? d.iNamespaceRecords.get(static_cast<unsigned int>(idNamespace)).text == written
                                : written.length() == 0;
    }
    bool amongMessages() const { return false; }
    XMLDefinitionLookup::Search searchGroup(int32_t, std::vector<int32_t>&, XMLDefinitionLookup::Definition&)
    {
        return XMLDefinitionLookup::UNDECIDED;
    }

private:
    WriteItem& item;
    const XMLDictionaryInfo& d;
    const bool namespacesOn;
};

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
        const XMLDefinitionLookup lookup(*d, namespacesOn);
        lookupTypes.clear();
        row = lookup.attributeMember(type, name, uri, lookupTypes);
        if (row >= 0) {
            found = WHERE_TYPE_MEMBER;
        } else {
            row = lookup.globalAttribute(name, uri);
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
    const XMLDefinitionLookup lookup(d, namespacesOn);
    where = WHERE_NOT_FOUND;
    row = -1;
    // Under a message's content the parse looks for messages first.
    if (lookup.holdsMessages(type)) return false;
    // The members first, then the global elements.
    if (type >= 0) {
        ElementWritten element(item, d, namespacesOn);
        XMLDefinitionLookup::Definition found;
        lookupTypes.clear();
        const XMLDefinitionLookup::Search search = lookup.elementMember(type, name, uri, element, lookupTypes, found);
        if (search == XMLDefinitionLookup::UNDECIDED) return false;
        if (search != XMLDefinitionLookup::NONE) {
            where = found.where;
            row = found.row;
            return true;
        }
    }
    row = lookup.globalElement(type, name, uri, lookupTypes);
    if (row >= 0) where = WHERE_TAG;
    return true;
}
