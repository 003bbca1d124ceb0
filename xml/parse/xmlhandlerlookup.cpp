// Element definition lookup: which dictionary definition a start element or
// an attribute stands for, which anonymous member receives a complex
// element's text, and the labels the error inserts name things by.
//
// The rules that match names, namespaces and ID attributes against the
// dictionary are the model's (XMLDefinitionLookup), which the writer
// follows too; the handler adds what only a parse knows: the attributes
// the scanner read, the host's embedded-message events, the trace records.
//
// Every row is read through the descriptor's checked access, so a row index
// outside its table is 0xC000157E, never a read. The searches that follow a
// member into another type remember the types they entered: a type that
// contains itself, directly or round a cycle, is searched once.
#include "xmlhandler.h"

#include "fihandler.h"
#include "xmlconstants.h"
#include "xmldefinitionlookup.h"
#include "xmldictionaryinfo.h"
#include "xmlhotpath.h"
#include "xmltypemembers.h"

#include <xercesc/framework/XMLAttr.hpp>

#include <algorithm>

namespace {

using namespace xmltypemembers;

constexpr VornLog::FastItem::MagicInsert* end = VornLog::FastItem::end;

constexpr int32_t kCompositionSequence = 5;
constexpr int32_t kCompositionOrderedSet = 6;

const VornWstring& namespaceText(const XMLDictionaryInfo& d, int32_t index)
{
    return d.iNamespaceRecords.get(static_cast<unsigned int>(index)).text;
}

// A null name reads as the empty name.
bool sameName(const VornWstring& dictionaryName, const unsigned short* name)
{
    return dictionaryName == name;
}

bool entered(const std::vector<int32_t>& types, int32_t type)
{
    return std::find(types.begin(), types.end(), type) != types.end();
}

}  // namespace

// --- start elements -------------------------------------------------------------------------

bool XMLHandler::getDefFromXMLStartElement(int32_t typeIndex, const unsigned short* name, const VornWstring& uri,
                                           const xercesc::RefVectorOf<xercesc::XMLAttr>& attrs,
                                           unsigned int attrCount, EWhereDefined& where, int32_t& index)
{
    static const char* const function = "XMLHandler::getDefFromXMLStartElement";
    if (debugOn()) VornLog::FastDebugEntryItem(this, function, true) << typeIndex << name << uri << end;
    // The list of entered types is kept from lookup to lookup so that a
    // lookup does not allocate.
    lookupTypes.clear();
    const bool found = findStartElementDef(typeIndex, name, uri, attrs, attrCount, where, index, lookupTypes);
    if (debugOn())
        VornLog::FastDebugExitItem(this, function, true)
            << found << static_cast<int32_t>(where) << index << end;
    return found;
}

XML_PARSE_HOT
void XMLHandler::findDefinition(int32_t typeIndex, const xercesc::XMLElementDecl* decl, unsigned int uriId,
                                const unsigned short* name, const VornWstring& uri,
                                const xercesc::RefVectorOf<xercesc::XMLAttr>& attrs, unsigned int attrCount,
                                EWhereDefined& where, int32_t& index)
{
    const bool keep = decl && !debugOn();
    const uint64_t key = reinterpret_cast<uintptr_t>(decl) ^ (uint64_t(uriId) << 40) ^ (uint64_t(uint32_t(typeIndex)) << 20);
    KnownDefinition& slot = knownDefinitions[(key * 0x9E3779B97F4A7C15ull) >> 56 & (KNOWN_DEFINITIONS - 1)];
    if (keep && slot.generation == lookupGeneration && slot.decl == decl && slot.uriId == uriId &&
        slot.type == typeIndex) {
        where = slot.where;
        index = slot.index;
        return;
    }
    lookupKeepable = true;
    getDefFromXMLStartElement(typeIndex, name, uri, attrs, attrCount, where, index);
    if (!keep || !lookupKeepable) return;
    slot.generation = lookupGeneration;
    slot.decl = decl;
    slot.uriId = uriId;
    slot.type = typeIndex;
    slot.where = where;
    slot.index = index;
}

// The start element as the shared lookups ask about it: its attributes
// are the scanner's, and it stands among messages directly under the
// document or a skipped root tag.
class XMLHandler::StartElementSeen {
public:
    StartElementSeen(XMLHandler& handler, const XMLDefinitionLookup& lookup, const unsigned short* name,
                     const VornWstring& uri, const xercesc::RefVectorOf<xercesc::XMLAttr>& attrs,
                     unsigned int attrCount)
        : handler(handler), lookup(lookup), name(name), uri(uri), attrs(attrs), attrCount(attrCount)
    {
        const ParseItem* top = handler.itemStack.empty() ? nullptr : handler.itemStack.back();
        underDocument =
            top && (top->parseItemType == PARSE_ITEM_DOCUMENT_ROOT || top->parseItemType == PARSE_ITEM_ROOT_TAG);
    }
    bool hasIdAttribute(int32_t, const VornWstring& idName, int32_t idNamespace, const VornWstring& idValue)
    {
        return handler.hasIdAttribute(idName, idNamespace, idValue, attrs, attrCount);
    }
    bool amongMessages() const { return underDocument; }
    // A group's type is searched as the element's enclosing type would be,
    // messages first; of what that finds only a member, or anything found
    // in a type that holds messages, or a message, is taken for the group.
    XMLDefinitionLookup::Search searchGroup(int32_t type, std::vector<int32_t>& entered,
                                            XMLDefinitionLookup::Definition& found)
    {
        XMLDefinitionLookup::Definition inner;
        if (!handler.findStartElementDef(type, name, uri, attrs, attrCount, inner.where, inner.row, entered))
            return XMLDefinitionLookup::NONE;
        if (inner.where == WHERE_TYPE_MEMBER || lookup.holdsMessages(type) ||
            (inner.where == WHERE_TAG &&
             handler.xmlDictionary->prf_getSMDTagDefinition(inner.row).tagClass == TAG_CLASS_MESSAGE)) {
            found = inner;
            return XMLDefinitionLookup::BY_CALLER;
        }
        return XMLDefinitionLookup::NONE;
    }

private:
    XMLHandler& handler;
    const XMLDefinitionLookup& lookup;
    const unsigned short* name;
    const VornWstring& uri;
    const xercesc::RefVectorOf<xercesc::XMLAttr>& attrs;
    unsigned int attrCount;
    bool underDocument = false;
};

bool XMLHandler::findStartElementDef(int32_t typeIndex, const unsigned short* name, const VornWstring& uri,
                                     const xercesc::RefVectorOf<xercesc::XMLAttr>& attrs, unsigned int attrCount,
                                     EWhereDefined& where, int32_t& index, std::vector<int32_t>& enteredTypes)
{
    static const char* const function = "XMLHandler::getDefFromXMLStartElement";
    where = WHERE_NOT_FOUND;
    index = -1;
    const XMLDictionaryInfo* d = xmlDictionary;
    if (!d) return false;
    const XMLDefinitionLookup lookup(*d, namespacesOn);
    StartElementSeen element(*this, lookup, name, uri, attrs, attrCount);

    // Message phase: under the document (or a skipped root tag), or inside
    // a type whose content is an embedded message.
    if (lookup.holdsMessages(typeIndex) || element.amongMessages()) {
        lookupKeepable = false;
        if (typeIndex >= 0) {
            const int32_t member = lookup.messageMember(typeIndex, name, uri, element);
            if (member >= 0) {
                if (debugOn())
                    VornLog::FastDebugTraceItem(this, function, true)
                        << "Matched against message as type member, memberIndex" << member << end;
                where = WHERE_TYPE_MEMBER;
                index = member;
                return true;
            }
        }
        fiHandler->startEmbeddedMessage();
        const int32_t message = lookup.messageElement(name, uri, element);
        if (message >= 0) {
            if (debugOn())
                VornLog::FastDebugTraceItem(this, function, true)
                    << "Matched against message, tagIndex" << message << end;
            where = WHERE_TAG;
            index = message;
            return true;
        }
        fiHandler->endEmbeddedMessage(false, true);
        if (!subTreeMode) return false;
    }

    // Member phase: the type's members in row order; the first that gives
    // the definition wins.
    if (typeIndex >= 0) {
        XMLDefinitionLookup::Definition found;
        const XMLDefinitionLookup::Search search =
            lookup.elementMember(typeIndex, name, uri, element, enteredTypes, found);
        if (search != XMLDefinitionLookup::NONE) {
            // What the parse's own search of a group found it has traced.
            if (debugOn() && search != XMLDefinitionLookup::BY_CALLER)
                VornLog::FastDebugTraceItem(this, function, true)
                    << (search == XMLDefinitionLookup::BY_NAME
                            ? "Matched against type member element name, memberIndex"
                            : "Matched against type member id attribute, memberIndex")
                    << found.row << end;
            where = found.where;
            index = found.row;
            return true;
        }
    }

    // Element phase: the global elements by XML name and namespace.
    const int32_t row = lookup.globalElement(typeIndex, name, uri, attributeLookupTypes);
    if (row >= 0) {
        if (debugOn())
            VornLog::FastDebugTraceItem(this, function, true)
                << "Matched against element definition xml name, tagIndex" << row << end;
        where = WHERE_TAG;
        index = row;
        return true;
    }
    return false;
}

bool XMLHandler::matchMessageDefAgainstXMLStartElement(int32_t tagIndex, const unsigned short* name,
                                                       const VornWstring& uri,
                                                       const xercesc::RefVectorOf<xercesc::XMLAttr>& attrs,
                                                       unsigned int attrCount)
{
    if (!xmlDictionary) return false;
    const XMLDefinitionLookup lookup(*xmlDictionary, namespacesOn);
    StartElementSeen element(*this, lookup, name, uri, attrs, attrCount);
    return lookup.messageMatches(tagIndex, name, uri, element);
}

bool XMLHandler::hasIdAttribute(const VornWstring& idName, int32_t idNamespace, const VornWstring& idValue,
                                const xercesc::RefVectorOf<xercesc::XMLAttr>& attrs, unsigned int attrCount) const
{
    // The answer depends on the element's attributes: not to be kept.
    lookupKeepable = false;
    // The scanner reuses its attribute vector: only the first attrCount
    // entries belong to this element.
    const XMLSize_t count = std::min<XMLSize_t>(attrCount, attrs.size());
    for (XMLSize_t a = 0; a < count; ++a) {
        const xercesc::XMLAttr* attr = attrs.elementAt(a);
        if (!sameName(idName, fromXMLCh(attr->getName())) || !sameName(idValue, fromXMLCh(attr->getValue())))
            continue;
        if (!namespacesOn) return true;
        const VornWstring& attrUri = namespaceOf(attr->getURIId());
        if (idNamespace < 0 ? attrUri.length() == 0 : namespaceText(*xmlDictionary, idNamespace) == attrUri)
            return true;
    }
    return false;
}

// --- attributes -----------------------------------------------------------------------------

int32_t XMLHandler::getTypeMemberIndexFromXMLAttributeName(int32_t typeIndex, const unsigned short* name,
                                                           const VornWstring& uri) const
{
    lookupTypes.clear();
    return findAttributeMember(typeIndex, name, uri, lookupTypes);
}

void XMLHandler::forgetLookups()
{
    if (++lookupGeneration != 0) return;
    // The generations went round: no slot may count for the new one.
    for (KnownDefinition& slot : knownDefinitions) slot.generation = 0;
    for (KnownAttribute& slot : knownAttributes) slot.generation = 0;
    lookupGeneration = 1;
}

XML_PARSE_HOT
int32_t XMLHandler::attributeMember(int32_t typeIndex, const unsigned short* name, int32_t length,
                                    unsigned int uriId, const VornWstring& uri)
{
    if (debugOn() || length < 0 || static_cast<size_t>(length) > KEPT_NAME_UNITS)
        return getTypeMemberIndexFromXMLAttributeName(typeIndex, name, uri);
    // FNV-1a over the units, the type and the URI number.
    uint64_t h = 1469598103934665603ull;
    for (int32_t i = 0; i < length; ++i) h = (h ^ name[i]) * 1099511628211ull;
    h = (h ^ static_cast<uint32_t>(typeIndex)) * 1099511628211ull;
    h = (h ^ uriId) * 1099511628211ull;
    KnownAttribute& slot = knownAttributes[(h >> 32) & (KNOWN_ATTRIBUTES - 1)];
    if (slot.generation == lookupGeneration && slot.type == typeIndex && slot.uriId == uriId &&
        slot.length == static_cast<uint32_t>(length) &&
        std::equal(name, name + length, slot.name))
        return slot.row;
    const int32_t row = getTypeMemberIndexFromXMLAttributeName(typeIndex, name, uri);
    slot.generation = lookupGeneration;
    slot.type = typeIndex;
    slot.uriId = uriId;
    slot.length = static_cast<uint32_t>(length);
    std::copy(name, name + length, slot.name);
    slot.row = row;
    return row;
}

int32_t XMLHandler::findAttributeMember(int32_t typeIndex, const unsigned short* name, const VornWstring& uri,
                                        std::vector<int32_t>& enteredTypes) const
{
    if (!xmlDictionary) return -1;
    return XMLDefinitionLookup(*xmlDictionary, namespacesOn).attributeMember(typeIndex, name, uri, enteredTypes);
}

bool XMLHandler::ignoreAttribute(const unsigned short* localName, const VornWstring& uri) const
{
    const NamespaceKind kind = uri == XML_XMLNS_NAMESPACE_URI ? XMLNS_NAMESPACE
                               : uri == XML_XSI_NAMESPACE_URI ? XSI_NAMESPACE
                                                              : OTHER_NAMESPACE;
    return ignoreAttribute(localName, uri, kind);
}

XML_PARSE_HOT
bool XMLHandler::ignoreAttribute(const unsigned short* localName, const VornWstring& uri, NamespaceKind kind) const
{
    static const char* const function = "XMLHandler::ignoreAttribute";
    if (debugOn()) VornLog::FastDebugEntryItem(this, function, true) << localName << uri << end;
    const bool ignore = kind == XMLNS_NAMESPACE || isLiteral(localName, u"xmlns") ||
                        (kind == XSI_NAMESPACE && (isLiteral(localName, u"schemaLocation") ||
                                                   isLiteral(localName, u"noNamespaceSchemaLocation")));
    if (debugOn()) VornLog::FastDebugExitItem(this, function, true) << localName << uri << ignore << end;
    return ignore;
}

// --- text of complex elements ---------------------------------------------------------------

XML_PARSE_HOT
int32_t XMLHandler::getNextSimpleTypeMemberIndex(const ParseItem* item)
{
    const XMLDictionaryInfo* d = xmlDictionary;
    if (!d || !item) return -1;
    const int32_t type = item->getTypeIndex();
    if (type < 0) return -1;

    const int32_t composition = d->prf_getSMDTypeDefinition(type).composition;
    int32_t row;
    int32_t walkTypeId;
    const int32_t last = item->lastSimpleChildMemberIndex;
    if ((composition == kCompositionSequence || composition == kCompositionOrderedSet) && last >= 0) {
        // Ordered content: the next text goes to a member after the last one.
        walkTypeId = d->prf_getSMDTypeMemberDefinition(last).parentTypeId;
        row = nextMemberOf(*d, last, walkTypeId);
    } else {
        row = firstMemberOf(*d, type);
        walkTypeId = typeIdOf(*d, type);
    }

    // Only a member without an element takes the text, directly or through
    // its type: when the type has none and the walk stays within its own
    // rows, there is nothing to find (the white space between the elements
    // of most documents ends here).
    const XMLMemberNameIndex& names = d->getMemberNameIndex();
    if (names.covers(type) && names.attributeGroups(type).empty() && walkTypeId == typeIdOf(*d, type) &&
        (row < 0 || names.isMemberRow(type, row)))
        return -1;

    // Types the walk went into: one that contains itself is entered once.
    // The list is kept from walk to walk so that a walk does not allocate.
    std::vector<int32_t>& enteredTypes = simpleWalkTypes;
    enteredTypes.assign(1, type);
    while (row >= 0) {
        const prf_SMD_TYPEMEMBER_DEFINITION& member = d->prf_getSMDTypeMemberDefinition(row);
        if (member.elementId == 0) {
            const int32_t memberType = member.GetTypeIndex();
            const int32_t logical = d->prf_getSMDTypeDefinition(memberType).GetLogicalType();
            const int32_t baseLogical = logical == 0 ? d->getBaseLogicalType(memberType) : 0;
            if (logical > 0 || baseLogical > 0) return row;
            const int32_t inner = firstMemberOf(*d, memberType);
            if (inner >= 0 && !entered(enteredTypes, memberType)) {
                enteredTypes.push_back(memberType);
                walkTypeId = typeIdOf(*d, memberType);
                row = inner;
                continue;
            }
        }
        row = nextMemberOf(*d, row, walkTypeId);
    }
    return -1;
}

void XMLHandler::setLastSimpleChildMemberIndex(ParseItem* child) const
{
    if (child && child->parent && child->getWhereDefined() == WHERE_TYPE_MEMBER)
        child->parent->lastSimpleChildMemberIndex = child->getRowIndex();
}

// --- trace labels ---------------------------------------------------------------------------

const VornWstring& XMLHandler::traceGetMsg() { return traceGetElementName(messageId); }

VornWstring XMLHandler::traceGetCurXMLElement()
{
    if (itemStack.empty()) return nullString;
    const ParseItem* top = itemStack.back();
    if (top->getNamespace().length() == 0) return VornWstring(top->getXMLName());
    return top->getNamespace() + XML_COLON_STR + VornWstring(top->getXMLName());
}

VornWstring XMLHandler::traceGetMsgSet()
{
    if (!xmlDictionary) return nullString;
    return xmlDictionary->getTraceMsgSetNameID();
}

const VornWstring& XMLHandler::traceGetElementName(int32_t id)
{
    const StdDictionaryInfo* names = xmlDictionary ? xmlDictionary->getBaseDictionary() : nullptr;
    if (!names || id <= 0) return nullString;
    return names->getTraceTextForID(id);
}
