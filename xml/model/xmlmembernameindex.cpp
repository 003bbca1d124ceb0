#include "xmlmembernameindex.h"

#include "xmldictionaryinfo.h"
#include "xmlitem.h"

#include <map>
#include <tuple>
#include <vector>

namespace {

const unsigned short kNoName[1] = {0};

}  // namespace

uint64_t XMLMemberNameIndex::hashOf(int32_t type, Kind kind, const unsigned short* name, uint32_t& n)
{
    // FNV-1a over the type, the kind and the name's units, counting them.
    uint64_t h = 1469598103934665603ull;
    h = (h ^ static_cast<uint32_t>(type)) * 1099511628211ull;
    h = (h ^ static_cast<uint32_t>(kind)) * 1099511628211ull;
    uint32_t i = 0;
    for (; name[i]; ++i) h = (h ^ name[i]) * 1099511628211ull;
    n = i;
    return h;
}

size_t XMLMemberNameIndex::find(uint64_t hash, int32_t type, Kind kind, const unsigned short* name,
                                uint32_t n) const
{
    const size_t mask = iSlots.size() - 1;
    for (size_t at = static_cast<size_t>(hash) & mask;; at = (at + 1) & mask) {
        const Slot& s = iSlots[at];
        if (!s.name) return at;
        if (s.hash != hash || s.type != type || s.kind != kind || s.length != n) continue;
        uint32_t i = 0;
        while (i < n && s.name[i] == name[i]) ++i;
        if (i == n) return at;
    }
}

// A name is keyed by its units up to the first NUL, as the callers' names
// end there; a record's name with a NUL inside is then a candidate the
// callers' own comparison turns down.
void XMLMemberNameIndex::build(const XMLDictionaryInfo& d)
{
    iTypes.clear();
    iSlots.clear();
    iRows.clear();
    const size_t typeCount = d.iTypeDefs.size();
    const size_t memberCount = d.iTypeMemberDefs.size();
    const size_t xmlCount = d.getXMLTypeMemberDefinitions().size();
    iTypes.resize(typeCount);
    // The rows of each key, gathered first in ascending order.
    std::map<std::tuple<int32_t, int32_t, std::vector<unsigned short>>, std::vector<int32_t>> named;
    for (size_t t = 0; t < typeCount; ++t) {
        const prf_SMD_TYPE_DEFINITION& type = d.iTypeDefs[t];
        Type& entry = iTypes[t];
        const int32_t first = type.firstMemberIndex;
        if (first >= 0 && static_cast<size_t>(first) >= memberCount) continue;  // a walk would fail: not covered
        // The rows a walk visits: from the first member on, while they name
        // the type as their parent.
        size_t end = first < 0 ? 0 : static_cast<size_t>(first);
        while (first >= 0 && end < memberCount && d.iTypeMemberDefs[end].parentTypeId == type.typeId) ++end;
        if (end > xmlCount) continue;  // a member without its XML record: not covered
        for (size_t r = first < 0 ? 0 : static_cast<size_t>(first); r < end; ++r) {
            const prf_SMD_TYPEMEMBER_DEFINITION& member = d.iTypeMemberDefs[r];
            const prf_XML_TYPEMEMBER_DEFINITION& xml = d.getXMLTypeMemberDefinitions()[r];
            const int32_t row = static_cast<int32_t>(r);
            const unsigned short* text = xml.xmlName.c_str() ? xml.xmlName.c_str() : kNoName;
            size_t length = 0;
            while (text[length]) ++length;
            const std::vector<unsigned short> name(text, text + length);
            if (member.elementId != 0) named[{static_cast<int32_t>(t), ELEMENT, name}].push_back(row);
            if (xml.render == RENDER_ATTRIBUTE) named[{static_cast<int32_t>(t), ATTRIBUTE, name}].push_back(row);
            if (member.elementId == 0) {
                entry.attributeGroups.push_back(row);
                if (member.kind == 'S') entry.elementGroups.push_back(row);
            }
        }
        entry.firstRow = first < 0 ? 0 : first;
        entry.endRow = first < 0 ? 0 : static_cast<int32_t>(end);
        entry.covered = true;
    }
    size_t slots = 16;
    while (slots < named.size() * 2) slots *= 2;
    iSlots.assign(slots, Slot());
    for (const auto& key : named) {
        const int32_t type = std::get<0>(key.first);
        const Kind kind = static_cast<Kind>(std::get<1>(key.first));
        // The slot names the record of the key's first row, which the
        // descriptor keeps for as long as this index.
        const int32_t firstRow = key.second.front();
        const unsigned short* text = d.getXMLTypeMemberDefinitions()[static_cast<size_t>(firstRow)].xmlName.c_str();
        if (!text) text = kNoName;
        uint32_t n = 0;
        const uint64_t hash = hashOf(type, kind, text, n);
        Slot& s = iSlots[find(hash, type, kind, text, n)];
        s.hash = hash;
        s.name = text;
        s.length = n;
        s.type = type;
        s.kind = kind;
        s.first = static_cast<uint32_t>(iRows.size());
        s.count = static_cast<uint32_t>(key.second.size());
        iRows.insert(iRows.end(), key.second.begin(), key.second.end());
    }
}

XMLMemberNameIndex::Rows XMLMemberNameIndex::named(int32_t type, Kind kind, const unsigned short* name) const
{
    if (iSlots.empty()) return Rows();
    if (!name) name = kNoName;
    uint32_t n = 0;
    const uint64_t hash = hashOf(type, kind, name, n);
    const Slot& s = iSlots[find(hash, type, kind, name, n)];
    if (!s.name) return Rows();
    const int32_t* rows = iRows.data() + s.first;
    return Rows{rows, rows + s.count};
}
