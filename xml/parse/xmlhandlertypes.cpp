// Type attributes, lists and unions: the XML Schema features that decide a
// value's type while the document is read.
//
// A list text is split at single spaces and each piece is sent as a data
// event of the list's item type; a union text is tried against the union's
// member types in row order (nested unions expanded in place, a list member
// tried item by item) until one converts it. Pieces are separate terminated
// texts, so nothing compares or converts past a piece's end. A union that
// contains itself, directly or round a cycle, is expanded once.
#include "xmlhandler.h"

#include "fihandler.h"
#include "xmlconstants.h"
#include "xmldictionaryinfo.h"
#include "xmlmessages.h"
#include "xmlworkerutility.h"
#include "vornthrow.h"
#include "xmltypemembers.h"

#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/internal/XMLScanner.hpp>

#include <algorithm>

namespace {

using namespace xmltypemembers;

constexpr VornLog::FastItem::MagicInsert* end = VornLog::FastItem::end;

const char* const kSourceFile = "rur/pwf/xml/xmlhandler";
const unsigned short kEmptyName[1] = {0};

constexpr int32_t kVarietyList = 5;
constexpr int32_t kVarietyUnion = 6;

// The type that holds a union's member types: its base when the type is
// derived from a union (a restriction of a union is a union too, but keeps
// no members of its own), else the type itself.
int32_t unionHolder(const XMLDictionaryInfo& d, int32_t type)
{
    const prf_SMD_TYPE_DEFINITION& t = d.prf_getSMDTypeDefinition(type);
    if (t.baseTypeId != 0) {
        const int32_t base = d.getTypeDefIndex(t.baseTypeId);
        if (d.prf_getSMDTypeDefinition(base).variety == kVarietyUnion) return base;
    }
    return type;
}

const StdDictionaryInfo& lookupDictionary(const XMLDictionaryInfo& d)
{
    return d.getBaseDictionary() ? *d.getBaseDictionary() : d;
}

// The name of a type for error inserts, from the type table (the processed
// type records carry no names); empty for no type.
VornWstring typeName(const XMLDictionaryInfo* d, int32_t type)
{
    if (!d || type < 0) return VornWstring();
    const unsigned short* name = lookupDictionary(*d).iTypeTableDefs.getRow(type).name;
    return name ? VornWstring(name) : VornWstring();
}

// A child item of the pool, handed back however its value's resolution ends.
class PooledChild {
public:
    PooledChild(ParseItemFactory& pool, ParseItem* item) : iPool(pool), iItem(item) {}
    ~PooledChild() { iPool.returnParseItem(iItem); }
    PooledChild(const PooledChild&) = delete;
    PooledChild& operator=(const PooledChild&) = delete;
    ParseItem* get() const { return iItem; }

private:
    ParseItemFactory& iPool;
    ParseItem* iItem;
};

}  // namespace

ParseItem* XMLHandler::listItemChild(const ParseItem* item, int32_t itemType)
{
    ParseItem* parent = itemStack.empty() ? nullptr : itemStack.back();
    static const VornWstring noNamespace;
    // An item that is a type member gives its row; any other is described by
    // the item type alone (a type-member item needs a real row).
    if (item->getWhereDefined() == WHERE_TYPE_MEMBER)
        return parseItemFactory->getParseItem(owner(), parent, xmlDictionary, kEmptyName, noNamespace,
                                              WHERE_TYPE_MEMBER, item->getRowIndex(), itemType, PARSE_ITEM_DERIVED);
    return parseItemFactory->getParseItem(owner(), parent, xmlDictionary, kEmptyName, noNamespace,
                                          static_cast<unsigned short>(0), PARSE_ITEM_UNNAMED_MEMBER, itemType);
}

// --- type attributes ------------------------------------------------------------------------

void XMLHandler::resolveQName(const unsigned short* qname, VornWstring& localName, VornWstring& uri)
{
    // Resolved as an attribute name: an unprefixed name has no namespace.
    xercesc::XMLBuffer prefix(DEFAULT_XMLBUFFER_CAPACITY, memoryManager);
    int colon = -1;
    const unsigned int uriId =
        xmlScanner->resolveQName(toXMLCh(qname), prefix, xercesc::ElemStack::Mode_Attribute, colon);
    localName = VornWstring(qname + (colon >= 0 ? colon + 1 : 0));
    getNamespace(uriId, uri);
}

int XMLHandler::getTypeIndexFromXsiTypeAttribute(VornWstring& value)
{
    static const char* const function = "XMLHandler::getTypeIndexFromXsiTypeAttribute";
    if (debugOn()) VornLog::FastDebugEntryItem(this, function, true) << value << end;
    int result = -1;
    if (xmlDictionary) {
        VornWstring localName, uri;
        resolveQName(value.c_str(), localName, uri);
        int32_t index = -1;
        const int32_t rc =
            lookupDictionary(*xmlDictionary).getTypeIndexForTypeText(localName.c_str(), uri, index, !namespacesOn);
        result = rc != 0 ? -2 : index;
    }
    if (debugOn()) VornLog::FastDebugExitItem(this, function, true) << result << end;
    return result;
}

VornWstring XMLHandler::resolveXsiTypePrefix(const unsigned short* qname)
{
    static const char* const function = "XMLHandler::resolveXsiTypePrefix";
    if (debugOn()) VornLog::FastDebugEntryItem(this, function, true) << qname << end;
    VornWstring localName, uri;
    resolveQName(qname, localName, uri);
    VornWstring result = uri.length() == 0 ? localName : uri + XML_COLON_STR + localName;
    if (debugOn()) VornLog::FastDebugExitItem(this, function, true) << result << end;
    return result;
}

// --- lists ----------------------------------------------------------------------------------

void XMLHandler::parseList(const VornBufferedWstring<16>& text, std::vector<VornBufferedWstring<16>>& items)
{
    const unsigned short* units = text.c_str();
    const unsigned int length = text.length();
    const unsigned short space = XML_SPACE_STR.c_str()[0];
    unsigned int start = 0;
    for (unsigned int i = 0; i <= length; ++i) {
        if (i < length && units[i] != space) continue;
        if (i > start) {
            items.emplace_back();
            items.back().assignInternal(units + start, i - start, 0);
        }
        start = i + 1;
    }
}

void XMLHandler::resolveListType(ParseItem* item, const VornBufferedWstring<16>& text, int32_t listType)
{
    static const char* const function = "XMLHandler::resolveListType";
    const XMLDictionaryInfo* d = xmlDictionary;
    const int32_t itemType = d ? d->getItemTypeIndex(listType != -1 ? listType : item->getTypeIndex()) : -1;
    if (debugOn()) VornLog::FastDebugEntryItem(this, function, true) << listType << itemType << end;
    if (d && text.length() > 0) {
        std::vector<VornBufferedWstring<16>> pieces;
        parseList(text, pieces);
        const bool unionItems = d->isUnion(itemType);
        for (const VornBufferedWstring<16>& piece : pieces) {
            PooledChild child(*parseItemFactory, listItemChild(item, itemType));
            if (unionItems) {
                resolveUnionType(child.get(), piece, listType, false);
            } else {
                const PWFData value = convertStringToData(piece.c_str(), static_cast<int32_t>(piece.length()),
                                                          child.get(), ITEM_OWN_TYPE);
                fiHandler->data(value, WorkerInfoPtr(), itemType, listType);
                child.get()->valueSent = true;
            }
        }
    }
    if (debugOn()) VornLog::FastDebugExitItem(this, function, true) << listType << itemType << end;
}

// --- unions ---------------------------------------------------------------------------------

int32_t XMLHandler::getNextUnionMemberIndex(const ParseItem* item, std::vector<int32_t>& stack)
{
    const XMLDictionaryInfo* d = xmlDictionary;
    if (!d || !item) return -1;
    const int32_t type = item->getTypeIndex();
    if (type < 0) return -1;

    int32_t row;
    if (item->lastSimpleChildMemberIndex < 0) {
        row = firstMemberOf(*d, unionHolder(*d, type));
        if (row < 0) return -1;
    } else {
        int32_t previous = item->lastSimpleChildMemberIndex;
        row = previous + 1;
        // Past the end of a nested union: back to the member after it.
        while (!belongsTo(*d, row, d->prf_getSMDTypeMemberDefinition(previous).parentTypeId)) {
            if (stack.empty()) return -1;
            previous = stack.back();
            stack.pop_back();
            row = previous + 1;
        }
    }

    int32_t walkTypeId = d->prf_getSMDTypeMemberDefinition(row).parentTypeId;
    while (belongsTo(*d, row, walkTypeId)) {
        const prf_SMD_TYPEMEMBER_DEFINITION& member = d->prf_getSMDTypeMemberDefinition(row);
        if (member.elementId == 0) {
            const int32_t memberType = member.GetTypeIndex();
            const prf_SMD_TYPE_DEFINITION& t = d->prf_getSMDTypeDefinition(memberType);
            if (t.GetLogicalType() > 0 || t.variety == kVarietyList) return row;
            if (d->isUnion(memberType)) {
                // A union already being expanded (the item's own, or one on
                // the way down) is passed over: it contains itself.
                const int32_t holder = unionHolder(*d, memberType);
                bool open = holder == unionHolder(*d, type);
                for (int32_t r : stack)
                    open = open || unionHolder(*d, d->prf_getSMDTypeMemberDefinition(r).GetTypeIndex()) == holder;
                const int32_t first = open ? -1 : firstMemberOf(*d, holder);
                if (first >= 0) {
                    stack.push_back(row);
                    walkTypeId = typeIdOf(*d, holder);
                    row = first;
                    continue;
                }
            }
        }
        ++row;
    }
    return -1;
}

bool XMLHandler::resolveUnionType(ParseItem* item, const VornBufferedWstring<16>& text, int32_t listType,
                                  bool checkOnly)
{
    static const char* const function = "XMLHandler::resolveUnionType";
    if (debugOn()) VornLog::FastDebugEntryItem(this, function, true) << item->getTypeIndex() << end;
    const XMLDictionaryInfo* d = xmlDictionary;
    std::vector<int32_t> stack;
    PWFData value;
    bool converted = false;
    int32_t logicalType = -1;
    int32_t row = getNextUnionMemberIndex(item, stack);
    int32_t memberType = -1;
    while (row != -1 && !converted) {
        try {
            memberType = d->prf_getSMDTypeMemberDefinition(row).GetTypeIndex();
            const prf_SMD_TYPE_DEFINITION& t = d->prf_getSMDTypeDefinition(memberType);
            if (t.variety == kVarietyList) {
                if (listType != -1)
                    vornThrow<VornParserException>(
                        this, kSourceFile, __LINE__, function, "CP_XML_LIST_OF_LIST_NOT_ALLOWED",
                        CP_XML_LIST_OF_LIST_NOT_ALLOWED,
                        "Error resolving union member type, List type with itemType of List not allowed",
                        traceGetCurXMLElement(), typeName(d, listType), typeName(d, memberType));
                if (!resolveUnionOfList(item, text, memberType)) {
                    item->lastSimpleChildMemberIndex = row;
                    row = getNextUnionMemberIndex(item, stack);
                    continue;
                }
                resolveListType(item, text, memberType);
                if (debugOn()) VornLog::FastDebugExitItem(this, function, true) << true << end;
                return true;
            }
            logicalType = t.GetLogicalType();
            value = convertStringToData(text.c_str(), static_cast<int32_t>(text.length()), item, memberType);
            converted = true;
        } catch (const VornRecoverableException&) {
            if (debugOn())
                VornLog::FastDebugTraceItem(this, function, true)
                    << "Unable to cast value to "
                    << XMLUtils::traceGetLogicalTypeDesc(static_cast<ELogicalType>(logicalType)) << end;
            item->lastSimpleChildMemberIndex = row;
            row = getNextUnionMemberIndex(item, stack);
        }
    }
    if (!converted)
        vornThrow<VornParserException>(this, kSourceFile, __LINE__, function, "CP_XML_UNRESOLVED_UNION_ERROR",
                                       CP_XML_UNRESOLVED_UNION_ERROR, "Error resolving union member type",
                                       traceGetCurXMLElement(), typeName(d, item->getTypeIndex()));
    if (debugOn())
        VornLog::FastDebugTraceItem(this, function, true)
            << "Union cast to logical type: "
            << XMLUtils::traceGetLogicalTypeDesc(static_cast<ELogicalType>(logicalType)) << end;
    if (!checkOnly) {
        WorkerInfoPtr info;
        assignPrefix(info);
        fiHandler->data(value, info, memberType, listType);
    }
    if (debugOn()) VornLog::FastDebugExitItem(this, function, true) << true << end;
    return true;
}

bool XMLHandler::resolveUnionOfList(ParseItem* item, const VornBufferedWstring<16>& text, int32_t listType)
{
    static const char* const function = "XMLHandler::resolveUnionOfList";
    if (debugOn()) VornLog::FastDebugEntryItem(this, function, true) << listType << end;
    const XMLDictionaryInfo* d = xmlDictionary;
    const int32_t itemType = d->getItemTypeIndex(listType);
    std::vector<VornBufferedWstring<16>> pieces;
    parseList(text, pieces);
    const bool unionItems = d->isUnion(itemType);
    bool all = true;
    for (const VornBufferedWstring<16>& piece : pieces) {
        if (unionItems) {
            // A piece no member type takes raises 0xC0001522 from here.
            PooledChild child(*parseItemFactory, listItemChild(item, itemType));
            resolveUnionType(child.get(), piece, listType, true);
            continue;
        }
        try {
            (void)convertStringToData(piece.c_str(), static_cast<int32_t>(piece.length()), item, itemType);
        } catch (const VornRecoverableException&) {
            all = false;
            break;
        }
    }
    if (debugOn()) VornLog::FastDebugExitItem(this, function, true) << listType << all << end;
    return all;
}
