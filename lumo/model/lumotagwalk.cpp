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

// --- open content ----------------------------------------------------------------------------------

bool LumoTagWalk::takesOpenContent(int32_t type, bool asChild) const
{
    return iDict.levelTakesOpenContent(type, asChild) && readsOpenTag(type);
}

bool LumoTagWalk::readsOpenTag(int32_t type) const
{
    const prf_LUMO_TYPE_DEFINITION& lumo = iDict.getLumoTypeDefinitions()[static_cast<size_t>(type)];
    // A tag the set does not model makes open content, not open-defined.
    if (!CLumoDictionaryInfo::readsOpenElement(lumo.dataElementSeparation, false)) return false;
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

// --- the levels ------------------------------------------------------------------------------------

// The levels the writer describes, for the walk across them
// (lumoSearchUpward): each is searched, for a tag of a member or, in the
// question of open content, for a member nothing identifies and open
// content; a further occurrence is looked for wherever a member repeats
// (beyond its maximum too: the parse's second look allows it).
struct LumoTagWalk::Levels {
    LumoTagWalk& tags;
    const LumoWalkLevel* levels;
    size_t count;
    bool open;  // the question of open content
    size_t at = 0;
    Found found = NOT_HERE;

    LumoLevelEntry enter()
    {
        // Each level of the question of open content is asked on its own.
        if (open) tags.startQuestion();
        return LumoLevelEntry::SEARCH;
    }
    const CLumoDictionaryInfo* dictionary() const { return &tags.iDict; }
    LumoWalkLevel place() const { return levels[at]; }
    bool repeatsAllowed() const
    {
        const LumoMemberLinks* links = tags.iDict.getMemberLinks(levels[at].at);
        return links && CLumoDictionaryInfo::isRepeating(*links->row);
    }
    LumoCandidate repeat()
    {
        const int32_t member = levels[at].at;
        const LumoMemberLinks& links = *tags.iDict.getMemberLinks(member);
        if (open) {
            found = tags.openCandidate(member, links, 0);
            return found != NOT_HERE ? LumoCandidate::PRESENT : LumoCandidate::ABSENT;
        }
        if (!tags.tagCandidate(links, 0)) return LumoCandidate::ABSENT;
        if (tags.iFound < 0) tags.iFound = member;
        return LumoCandidate::PRESENT;
    }
    LumoLevelEntry siblings() const { return LumoLevelEntry::SEARCH; }
    bool started() const { return true; }
    LumoWalkEnd walk(int32_t first, bool stops)
    {
        if (open) {
            found = tags.openWalk(first, stops, 0);
            return {first, found != NOT_HERE ? LumoWalkEnd::FOUND : LumoWalkEnd::LEVEL_ENDED};
        }
        return {first, tags.tagWalk(first, stops, 0) ? LumoWalkEnd::FOUND : LumoWalkEnd::LEVEL_ENDED};
    }
    LumoLevelFound noMember() const { return LumoLevelFound::NOTHING; }
    bool looksForOpenContent() const { return open; }
    bool openTag(int32_t type, bool) const { return tags.readsOpenTag(type); }
    LumoLevelNext next() const { return LumoLevelNext::ON; }
    bool up() { return ++at < count; }
    // The member of the level moved to is of the type of the level left.
    bool endsByItsOwnLength() const
    {
        const LumoMemberLinks* links = tags.iDict.getMemberLinks(levels[at].at);
        if (!links || links->positionType < 0 ||
            static_cast<size_t>(links->positionType) >= tags.iDict.getLumoTypeDefinitions().size())
            return false;
        const prf_LUMO_TYPE_DEFINITION& type =
            tags.iDict.getLumoTypeDefinitions()[static_cast<size_t>(links->positionType)];
        return CLumoDictionaryInfo::endsByItsOwnLength(type.dataElementSeparation, links->lumo->tag.length() != 0);
    }
};

int32_t LumoTagWalk::memberReadAs(const LumoWalkLevel* levels, size_t count, const unsigned short* text, size_t n)
{
    if (n == 0 || count == 0) return -1;
    startQuestion();
    iText = text;
    iLength = n;
    iFound = -1;
    Levels source{*this, levels, count, false};
    const LumoLevelsEnd end = lumoSearchUpward(source, false);
    return end.outcome == LumoLevelsEnd::FOUND ? iFound : -1;
}

void LumoTagWalk::openContentPlace(const LumoWalkLevel* levels, size_t count, OpenPlace& place)
{
    place = OpenPlace();
    if (count == 0) return;
    Levels source{*this, levels, count, true};
    const LumoLevelsEnd end = lumoSearchUpward(source, false);
    if (end.outcome != LumoLevelsEnd::FOUND && end.outcome != LumoLevelsEnd::OPEN_CONTENT) return;
    const size_t i = end.level;
    if (end.outcome == LumoLevelsEnd::FOUND && source.found == IS_DECLARED) {
        place.outcome = OpenPlace::DECLARED;
        place.level = i;
        return;
    }
    place.outcome = OpenPlace::ACCEPTED;
    place.level = i;
    // Open content inside a group found by its content: the groups entered.
    if (end.outcome == LumoLevelsEnd::FOUND) place.groups = iGroups;
    if (place.groups.empty()) {
        const LumoMemberLinks* links = levels[i].at >= 0 ? iDict.getMemberLinks(levels[i].at) : nullptr;
        place.type = links ? links->parentTypeIndex : levels[i].type;
    } else {
        place.type = iDict.getMemberLinks(place.groups.back())->positionType;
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
