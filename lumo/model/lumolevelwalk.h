// The walk across the levels the parse stands at, as the parse searches them
// for what comes next and as the writer asks where a tag it writes would
// read: written once here, so that the two cannot disagree on it. The level
// walk (lumosearchwalk.h) tests one level's candidates; this walk decides
// which levels are searched and in which order (from the deepest upwards),
// what is looked for at each (a further occurrence of the member read last
// there, then the members after it), where the upward search stops, and
// where a level takes a tag no member has as open content.
//
// Forced inline: the parse runs it for nearly every segment, and the
// source's small members fold into it only so.
//
// The branch resolver runs it over its search copy of the model iterator,
// with tests that read the message; LumoTagWalk runs it over a list of
// levels it is given, with tests that compare a tag text. Only the sources
// differ: what a level is, how its candidates are tested, and whether the
// markup that ended the member before rules a level out.
#ifndef LUMOLEVELWALK_H
#define LUMOLEVELWALK_H

#include "lumodictionaryinfo.h"
#include "lumosearchwalk.h"

#include <cstddef>
#include <cstdint>

// One level the parse stands at: the type whose members it reads there and
// the member it read last, or where the level stands before its first one.
struct LumoWalkLevel {
    // Where a level stands before its first member: the start of the
    // element the parse has just entered (its first child is looked for),
    // or of a group the parse entered for open content (its members are
    // looked for from the first, the group counted as started; the parse's
    // first-child marker), or of an element it entered without a test of
    // its own having found it (nothing identifies it, or it was found by its
    // content): the structure has not started, and the walk over its
    // members in order ends at the first one that must occur. NO_PLACE:
    // the parse stands on no member (open content, the message itself), and
    // looks for nothing at that level.
    static constexpr int32_t START = -1;
    static constexpr int32_t OPEN_START = -2;
    static constexpr int32_t UNSTARTED = -3;
    static constexpr int32_t NO_PLACE = -4;

    int32_t type = -1;   // the type whose members the level reads (for a member: its parent type)
    int32_t at = START;  // the member read last there, or one of the above
};

// What one level's search found.
enum class LumoLevelFound {
    NOTHING,       // no member there, and no open content taken
    MEMBER,        // a member (the source's walk knows which)
    OPEN_CONTENT,  // a tag no member has, taken as open content at the level
    UNDECIDED      // a test could not tell: the caller decides otherwise
};

// Level provides:
//   bool started() const
//     whether the level's structure counts as started once the parse reads
//     after a member of it (the resolver's structure-started state; the
//     writer's levels always have): a walk over an ordered level not
//     started ends at the first member that must occur;
//   LumoWalkEnd walk(int32_t first, bool mandatoryStops)
//     the level walk (lumoSearchLevel) from candidate first with the
//     source's own test;
//   LumoLevelFound noMember()
//     the answer where the walk's first candidate is no member row;
//   bool looksForOpenContent() const
//     whether open content is taken at all (the parse's second search);
//   bool openTag(int32_t type, bool asChild)
//     where a level of type may take open content (levelTakesOpenContent):
//     whether a tag is there that it takes as such (the parse reads it; a
//     level that reads no tag, one not tagged, takes none).
//
// From place: the member read last again is not this walk's business (see
// lumoSearchUpward); the members after it (every member of a level whose
// members come in any order), or a level's members from its first; where
// that walk ends without a member, open content at the level: a type
// entered without members as its first child (asChild), else once its walk
// has ended.
template <class Level>
[[gnu::always_inline]] inline LumoLevelFound lumoSearchSiblings(const CLumoDictionaryInfo& dict, Level& level, const LumoWalkLevel& place)
{
    int32_t type = place.type;
    int32_t first = -1;
    bool stops = false;
    if (place.at >= 0) {
        const LumoMemberLinks* links = dict.getMemberLinks(place.at);
        if (!links) return LumoLevelFound::NOTHING;
        type = links->parentTypeIndex;
        const int32_t composition = links->parent->composition;
        first = CLumoDictionaryInfo::isUnordered(composition) ? links->parent->firstMemberIndex
                : place.at < links->lastSibling                ? place.at + 1
                                                               : -1;
        stops = CLumoDictionaryInfo::mandatoryStops(composition, level.started());
    } else {
        if (type < 0 || static_cast<size_t>(type) >= dict.getLumoTypeDefinitions().size())
            return LumoLevelFound::NOTHING;
        const prf_SMD_TYPE_DEFINITION& row = dict.prf_getSMDTypeDefinition(type);
        first = row.firstMemberIndex;
        stops = place.at == LumoWalkLevel::UNSTARTED && CLumoDictionaryInfo::mandatoryStops(row.composition, false);
    }
    bool asChild = false;
    if (first >= 0) {
        const LumoWalkEnd end = level.walk(first, stops);
        switch (end.outcome) {
        case LumoWalkEnd::FOUND: return LumoLevelFound::MEMBER;
        case LumoWalkEnd::UNDECIDED: return LumoLevelFound::UNDECIDED;
        case LumoWalkEnd::NO_MEMBER: return level.noMember();
        default: break;  // no member there: open content, where the level takes it
        }
    } else {
        // A type entered without members reads its first child as open
        // content; a level read to its end, or a group entered for open
        // content, reads what follows as a sibling.
        asChild = place.at == LumoWalkLevel::START || place.at == LumoWalkLevel::UNSTARTED;
    }
    if (!level.looksForOpenContent() || !dict.levelTakesOpenContent(type, asChild)) return LumoLevelFound::NOTHING;
    return level.openTag(type, asChild) ? LumoLevelFound::OPEN_CONTENT : LumoLevelFound::NOTHING;
}

// Whether a level is searched, and whether its members after the one read
// last are.
enum class LumoLevelEntry {
    SEARCH,    // it is
    PASS,      // it is not (the markup before rules it out): on to the next
    UNDECIDED  // the source cannot tell: the walk ends undecided
};

// After a level searched without a find.
enum class LumoLevelNext {
    ON,     // on to the level above
    AGAIN,  // the same level again (the markup before has another meaning)
    STOP    // no level more: nothing is there
};

// Where the walk across the levels ended.
struct LumoLevelsEnd {
    enum Outcome {
        FOUND,         // a member found at level (the source's tests know which)
        OPEN_CONTENT,  // open content taken at level
        OWN_LENGTH,    // the levels below level end: its structure decides by
                       // its own length or pattern whether anything follows
        NOT_FOUND,     // no level holds it
        UNDECIDED      // a test could not tell
    };
    Outcome outcome;
    size_t level;  // the levels moved up from the first
};

// Levels provides what Level does (lumoSearchSiblings, for the level at
// hand) and:
//   LumoLevelEntry enter()
//     whether the level at hand is searched;
//   const CLumoDictionaryInfo* dictionary() const
//     the descriptor of the level at hand (an embedded message's levels
//     are of its own; null: no level to search);
//   LumoWalkLevel place()
//     the level at hand (a member's type its parent type);
//   bool repeatsAllowed()
//     whether a further occurrence of the member read last is looked for
//     (it repeats; the parse's rules of occurrences and markup);
//   LumoCandidate repeat()
//     that further occurrence's test;
//   LumoLevelEntry siblings()
//     whether the members after it are looked for (the markup before); the
//     level counts as started from here;
//   LumoLevelNext next()
//     after a level searched without a find;
//   bool up()
//     moves to the level above; false when none is left;
//   bool endsByItsOwnLength()
//     whether the structure of the level just left (that of the level
//     moved to's member) decides its own end (CLumoDictionaryInfo::
//     endsByItsOwnLength): the search goes no higher.
// siblingsOnly: the first level's member read last is not looked for again.
template <class Levels>
[[gnu::always_inline]] inline LumoLevelsEnd lumoSearchUpward(Levels& levels, bool siblingsOnly)
{
    for (size_t n = 0;;) {
        const LumoLevelEntry entry = levels.enter();
        if (entry == LumoLevelEntry::UNDECIDED) return {LumoLevelsEnd::UNDECIDED, n};
        if (entry == LumoLevelEntry::SEARCH) {
            const CLumoDictionaryInfo* dict = levels.dictionary();
            const LumoWalkLevel place = levels.place();
            // A further occurrence of the member read last first.
            if (place.at >= 0 && !siblingsOnly && levels.repeatsAllowed()) {
                switch (levels.repeat()) {
                case LumoCandidate::PRESENT: return {LumoLevelsEnd::FOUND, n};
                case LumoCandidate::UNDECIDED: return {LumoLevelsEnd::UNDECIDED, n};
                case LumoCandidate::ABSENT: break;
                }
            }
            // Then the members after it, where the level holds more than one.
            // (The source is asked first: its own rules may say why not.)
            const LumoMemberLinks* links = dict && place.at >= 0 ? dict->getMemberLinks(place.at) : nullptr;
            switch (levels.siblings()) {
            case LumoLevelEntry::UNDECIDED: return {LumoLevelsEnd::UNDECIDED, n};
            case LumoLevelEntry::PASS: break;
            case LumoLevelEntry::SEARCH:
                if (!dict || place.at == LumoWalkLevel::NO_PLACE ||
                    (links && !CLumoDictionaryInfo::holdsSiblings(links->parent->composition)))
                    break;
                switch (lumoSearchSiblings(*dict, levels, place)) {
                case LumoLevelFound::MEMBER: return {LumoLevelsEnd::FOUND, n};
                case LumoLevelFound::OPEN_CONTENT: return {LumoLevelsEnd::OPEN_CONTENT, n};
                case LumoLevelFound::UNDECIDED: return {LumoLevelsEnd::UNDECIDED, n};
                case LumoLevelFound::NOTHING: break;
                }
                break;
            }
            const LumoLevelNext next = levels.next();
            if (next == LumoLevelNext::AGAIN) continue;
            if (next == LumoLevelNext::STOP) return {LumoLevelsEnd::NOT_FOUND, n};
        }
        if (!levels.up()) return {LumoLevelsEnd::NOT_FOUND, n};
        ++n;
        siblingsOnly = false;
        if (levels.endsByItsOwnLength()) return {LumoLevelsEnd::OWN_LENGTH, n};
    }
}

#endif
