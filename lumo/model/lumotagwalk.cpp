#include "lumotagwalk.h"

#include "lumosearchwalk.h"

#include <algorithm>

LumoTagWalk::LumoTagWalk(const CLumoDictionaryInfo& dict, SeparatorOf separatorOf, const void* context)
    : iDict(dict), iSeparatorOf(separatorOf), iContext(context)
{
}

void LumoTagWalk::startQuestion()
{
    iSearchedCount = 0;
    iMoreSearched.clear();
    iGroups.clear();
}

bool LumoTagWalk::firstSearch(int32_t type)
{
    const int32_t* begin = iSearched;
    const int32_t* end = begin + std::min(iSearchedCount, kSearchedInPlace);
    if (std::find(begin, end, type) != end) return false;
    if (iSearchedCount > kSearchedInPlace &&
        std::find(iMoreSearched.begin(), iMoreSearched.end(), type) != iMoreSearched.end())
        return false;
    if (iSearchedCount < kSearchedInPlace)
        iSearched[iSearchedCount] = type;
    else
        iMoreSearched.push_back(type);
    ++iSearchedCount;
    return true;
}

// --- a tag read as a member's ----------------------------------------------------------------------

// The text starts with the member's tag and its level's separator, or the
// other way round (a text shorter than both: the parse compares no further
// than the text that is there).
bool LumoTagWalk::startsAlike(const LumoMemberLinks& member) const
{
    const VornWstring& tag = member.lumo->tag;
    const VornWstring& separator = iSeparatorOf(iContext, *member.lumoParent);
    size_t i = 0;
    for (const VornWstring* part : {&tag, &separator}) {
        for (unsigned int j = 0; j < part->length(); ++j, ++i) {
            if (i == iLength) return true;
            if (part->c_str()[j] != iText[i]) return false;
        }
    }
    return true;
}

bool LumoTagWalk::tagCandidate(const LumoMemberLinks& member, int depth)
{
    switch (member.lumo->bitstreamTest) {
    case TAG_TEST: return startsAlike(member);
    // Nothing identifies the member: the parse takes whatever is there as it.
    case NO_BITSTREAM_TEST: return true;
    case COMPLEX_CONTENT_TEST: {
        if (depth >= kMaxContentDepth || member.firstChild < 0) return false;
        // Searched once, a type's content was no match (or the question has
        // ended).
        if (!firstSearch(member.positionType)) return false;
        const int32_t composition = iDict.prf_getSMDTypeDefinition(member.positionType).composition;
        return tagWalk(member.firstChild, CLumoDictionaryInfo::mandatoryStops(composition, false), depth + 1);
    }
    // An indicator or a pattern is not compared with a tag.
    default: return false;
    }
}

// The writer's test for the level walk (lumoSearchLevel): a candidate is
// there when the parse would read the tag as its.
struct LumoTagWalk::TagTest {
    LumoTagWalk& walk;
    int depth;
    LumoCandidate test(int32_t, const LumoMemberLinks& links)
    {
        return walk.tagCandidate(links, depth) ? LumoCandidate::PRESENT : LumoCandidate::ABSENT;
    }
    bool everyCandidate() const { return false; }
    // The tag a member's tag is compared with starts with the text's first unit.
    bool tagUnit(const LumoMemberLinks&, unsigned short& unit) const
    {
        unit = walk.iText[0];
        return true;
    }
};

// The members of a level from first on, as the parse walks them for a tag;
// with mandatoryStops the walk ends after the first member that must occur.
bool LumoTagWalk::tagWalk(int32_t first, bool mandatoryStops, int depth)
{
    if (first < 0) return false;
    TagTest test{*this, depth};
    const LumoWalkEnd end = lumoSearchLevel(iDict, first, mandatoryStops, test);
    if (end.outcome != LumoWalkEnd::FOUND) return false;
    if (iFound < 0) iFound = end.member;
    return true;
}

// Where a level stands at its start, whether the walk over its members ends
// at the first that must occur: in a structure not started whose members
// come in order (NXDBranchResolver::searchForChild).
bool LumoTagWalk::startStops(const LumoWalkLevel& level) const
{
    return level.at == LumoWalkLevel::UNSTARTED &&
           CLumoDictionaryInfo::mandatoryStops(iDict.prf_getSMDTypeDefinition(level.type).composition, false);
}

// One level: the member read last again, when it repeats, then the members
// that may follow it; at a level's start, its members from the first.
bool LumoTagWalk::tagLevel(const LumoWalkLevel& level)
{
    if (level.at < 0) {
        if (level.type < 0 || static_cast<size_t>(level.type) >= iDict.getLumoTypeDefinitions().size()) return false;
        return tagWalk(iDict.prf_getSMDTypeDefinition(level.type).firstMemberIndex, startStops(level), 0);
    }
    const LumoMemberLinks* links = iDict.getMemberLinks(level.at);
    if (!links) return false;
    if (CLumoDictionaryInfo::isRepeating(*links->row) && tagCandidate(*links, 0)) {
        if (iFound < 0) iFound = level.at;
        return true;
    }
    if (!CLumoDictionaryInfo::holdsSiblings(links->parent->composition)) return false;
    if (CLumoDictionaryInfo::isUnordered(links->parent->composition))
        return tagWalk(links->parent->firstMemberIndex, false, 0);
    return level.at < links->lastSibling && tagWalk(level.at + 1, false, 0);
}

int32_t LumoTagWalk::memberReadAs(const LumoWalkLevel* levels, size_t count, const unsigned short* text, size_t n)
{
    if (n == 0) return -1;
    startQuestion();
    iText = text;
    iLength = n;
    iFound = -1;
    for (size_t i = 0; i < count; ++i)
        if (tagLevel(levels[i])) return iFound;
    return -1;
}

// --- open content ----------------------------------------------------------------------------------

bool LumoTagWalk::takesOpenContent(int32_t type, bool asChild) const
{
    if (type < 0 || static_cast<size_t>(type) >= iDict.getLumoTypeDefinitions().size()) return false;
    const prf_LUMO_TYPE_DEFINITION& lumo = iDict.getLumoTypeDefinitions()[static_cast<size_t>(type)];
    if (!CLumoDictionaryInfo::readsOpenElement(lumo.dataElementSeparation, false)) return false;
    // A type entered without members takes open content unless it is a
    // group; a level whose walk has ended, unless it is closed to it.
    if (asChild) {
        if (!CLumoDictionaryInfo::readsOpenChild(iDict.prf_getSMDTypeDefinition(type).composition)) return false;
    } else if (iDict.closedToOpenContent(type)) {
        return false;
    }
    // The tag is read up to the level's separator, or as many characters as
    // its tag length: without either there is no tag to read.
    return iSeparatorOf(iContext, lumo).length() != 0 || lumo.tagLength > 0;
}

LumoTagWalk::Found LumoTagWalk::openCandidate(int32_t member, const LumoMemberLinks& links, int depth)
{
    switch (links.lumo->bitstreamTest) {
    case NO_BITSTREAM_TEST: return IS_DECLARED;
    case COMPLEX_CONTENT_TEST: {
        if (depth >= kMaxContentDepth || !firstSearch(links.positionType)) return NOT_HERE;
        iGroups.push_back(member);
        const Found found = openContent(member, links, depth + 1);
        if (found != IS_OPEN) iGroups.pop_back();
        return found;
    }
    // A tag, an indicator or a pattern is not there.
    default: return NOT_HERE;
    }
}

// The test for the same walk where the tag is none of a member's: only a
// member nothing identifies, or open content inside a group found by its
// content, is there.
struct LumoTagWalk::OpenTest {
    LumoTagWalk& walk;
    int depth;
    Found found = NOT_HERE;
    LumoCandidate test(int32_t member, const LumoMemberLinks& links)
    {
        found = walk.openCandidate(member, links, depth);
        return found != NOT_HERE ? LumoCandidate::PRESENT : LumoCandidate::ABSENT;
    }
    bool everyCandidate() const { return false; }
    // No tag is there: every tagged member is passed over.
    bool tagUnit(const LumoMemberLinks&, unsigned short&) const { return false; }
};

LumoTagWalk::Found LumoTagWalk::openWalk(int32_t first, bool mandatoryStops, int depth)
{
    if (first < 0) return NOT_HERE;
    OpenTest test{*this, depth};
    const LumoWalkEnd end = lumoSearchLevel(iDict, first, mandatoryStops, test);
    return end.outcome == LumoWalkEnd::FOUND ? test.found : NOT_HERE;
}

// A group tested by its content, not started: its first member, which ends
// the test where it must occur in order (with no open content taken inside
// the group: NXDBranchResolver::doesBitstreamMatchComplexTypeContent); then
// the level walk over the members after it, which may end at one that must
// occur; then open content at its level.
LumoTagWalk::Found LumoTagWalk::openContent(int32_t, const LumoMemberLinks& group, int depth)
{
    const int32_t type = group.positionType;
    const int32_t first = group.firstChild;
    if (first < 0) return takesOpenContent(type, true) ? IS_OPEN : NOT_HERE;
    const LumoMemberLinks* links = iDict.getMemberLinks(first);
    if (!links) return NOT_HERE;
    Found found = openCandidate(first, *links, depth);
    if (found != NOT_HERE) return found;
    const int32_t composition = iDict.prf_getSMDTypeDefinition(type).composition;
    const bool stops = CLumoDictionaryInfo::mandatoryStops(composition, false);
    if (CLumoDictionaryInfo::candidateWalkEnds(*links, stops)) return NOT_HERE;
    const int32_t next = CLumoDictionaryInfo::isUnordered(composition) ? first
                         : first < links->lastSibling                     ? first + 1
                                                                          : -1;
    found = openWalk(next, stops, depth);
    if (found != NOT_HERE) return found;
    return takesOpenContent(type, false) ? IS_OPEN : NOT_HERE;
}

LumoTagWalk::Found LumoTagWalk::openLevel(const LumoWalkLevel& level)
{
    if (level.at < 0) {
        if (level.type < 0 || static_cast<size_t>(level.type) >= iDict.getLumoTypeDefinitions().size())
            return NOT_HERE;
        const int32_t first = iDict.prf_getSMDTypeDefinition(level.type).firstMemberIndex;
        if (first < 0) return takesOpenContent(level.type, level.at != LumoWalkLevel::OPEN_START) ? IS_OPEN : NOT_HERE;
        const Found found = openWalk(first, startStops(level), 0);
        if (found != NOT_HERE) return found;
        return takesOpenContent(level.type, false) ? IS_OPEN : NOT_HERE;
    }
    const LumoMemberLinks* links = iDict.getMemberLinks(level.at);
    if (!links) return NOT_HERE;
    // A further occurrence first (beyond its maximum too: the parse's second
    // look allows it), then the members after it.
    if (CLumoDictionaryInfo::isRepeating(*links->row)) {
        const Found found = openCandidate(level.at, *links, 0);
        if (found != NOT_HERE) return found;
    }
    if (!CLumoDictionaryInfo::holdsSiblings(links->parent->composition)) return NOT_HERE;
    const int32_t next = CLumoDictionaryInfo::isUnordered(links->parent->composition) ? links->parent->firstMemberIndex
                         : level.at < links->lastSibling                              ? level.at + 1
                                                                                      : -1;
    const Found found = openWalk(next, false, 0);
    if (found != NOT_HERE) return found;
    return takesOpenContent(links->parentTypeIndex, false) ? IS_OPEN : NOT_HERE;
}

void LumoTagWalk::openContentPlace(const LumoWalkLevel* levels, size_t count, OpenPlace& place)
{
    place = OpenPlace();
    for (size_t i = 0; i < count; ++i) {
        startQuestion();
        const Found found = openLevel(levels[i]);
        if (found == NOT_HERE) continue;
        if (found == IS_DECLARED) {
            place.outcome = OpenPlace::DECLARED;
            place.level = i;
            return;
        }
        place.outcome = OpenPlace::ACCEPTED;
        place.level = i;
        place.groups = iGroups;
        if (iGroups.empty()) {
            const LumoMemberLinks* links = levels[i].at >= 0 ? iDict.getMemberLinks(levels[i].at) : nullptr;
            place.type = links ? links->parentTypeIndex : levels[i].type;
        } else {
            place.type = iDict.getMemberLinks(iGroups.back())->positionType;
        }
        return;
    }
}

void LumoTagWalk::levelsAfter(const CLumoDictionaryInfo& dict, const LumoWalkLevel* levels, size_t count,
                              const OpenPlace& place, std::vector<LumoWalkLevel>& out)
{
    out.clear();
    if (place.outcome != OpenPlace::ACCEPTED || place.level >= count) return;
    // The innermost group first, at its start; each group is the member
    // read last at the level that holds it.
    const size_t groups = place.groups.size();
    for (size_t g = groups; g > 0; --g) {
        const int32_t member = place.groups[g - 1];
        LumoWalkLevel level;
        level.type = dict.getMemberLinks(member)->positionType;
        level.at = g == groups ? LumoWalkLevel::OPEN_START : place.groups[g];
        out.push_back(level);
    }
    LumoWalkLevel taken = levels[place.level];
    if (groups != 0) taken.at = place.groups.front();
    out.push_back(taken);
    out.insert(out.end(), levels + place.level + 1, levels + count);
}
