// The walk over one level's candidates, as the parse searches a level for
// the member that comes next and as the writer asks where a tag it writes
// would read: written once here, so that the two cannot disagree on it.
// The branch resolver runs it with a test that reads the message (a tag, a
// group indicator, a pattern, a group's content); LumoTagWalk runs it with a
// test that compares a given tag text. Only the test differs; the order of
// the candidates, the tag table's passing over those whose tag cannot be
// there and where the walk ends are the walk's.
//
// The walk starts at a candidate the caller chose: the first member of a
// type entered, the first member again at a level whose members come in any
// order, or the member after the one read last. It tests each candidate and
// ends at the first one there, at a member that must occur and is not there
// when mandatoryStops (a structure not started whose members come in order,
// CLumoDictionaryInfo::mandatoryStops), or past the level's last member.
// After a candidate a tag identifies, it passes over the tagged members
// whose tag cannot start with the unit the test names (the parent's tag
// table, CLumoDictionaryInfo::nextTagCandidate); after any other, it takes
// the next row. Open content is none of its business: where a walk has
// ended without a member, the caller decides whether the level takes it.
#ifndef LUMOSEARCHWALK_H
#define LUMOSEARCHWALK_H

#include "lumodictionaryinfo.h"

#include <cstdint>

// A candidate's test: what the walk makes of it.
enum class LumoCandidate {
    ABSENT,    // not there: the walk goes on (or ends, at a member that must occur)
    PRESENT,   // there: the walk ends with it
    UNDECIDED  // the test cannot tell: the walk ends, and the caller decides otherwise
};

// Where a walk ended.
struct LumoWalkEnd {
    enum Outcome {
        FOUND,              // member is there
        MISSING_MANDATORY,  // member must occur, is not there, and ends the walk
        LEVEL_ENDED,        // no candidate left; member is the level's last
        UNDECIDED,          // member's test could not tell
        NO_MEMBER           // member is no member row (a broken start)
    };
    int32_t member;
    Outcome outcome;
};

// Test provides:
//   LumoCandidate test(int32_t member, const LumoMemberLinks& links)
//     the candidate's test; it may read and consume what it finds, but one
//     that answers ABSENT leaves everything as it was, so that every
//     candidate is tested from the same place;
//   bool everyCandidate() const
//     true where every row is to be tested in turn, none passed over (the
//     parse under trace, whose record names each test);
//   bool tagUnit(const LumoMemberLinks& tagged, unsigned short& unit)
//     the unit any tag of the level must start with to be there, given a
//     tagged candidate of it (where its tag would start); false when no
//     unit is known, and then every tag but a mandatory one that ends the
//     walk is passed over. Asked once per walk, after the first tagged
//     candidate that was not there.
// Inline: the parse runs it in its hot loop, with a test whose members
// inline too.
template <class Test>
inline LumoWalkEnd lumoSearchLevel(const CLumoDictionaryInfo& dict, int32_t first, bool mandatoryStops, Test& test)
{
    bool unitAsked = false;
    bool unitKnown = false;
    unsigned short unit = 0;
    int32_t member = first;
    for (;;) {
        const LumoMemberLinks* links = dict.getMemberLinks(member);
        if (!links) return {member, LumoWalkEnd::NO_MEMBER};
        switch (test.test(member, *links)) {
        case LumoCandidate::PRESENT: return {member, LumoWalkEnd::FOUND};
        case LumoCandidate::UNDECIDED: return {member, LumoWalkEnd::UNDECIDED};
        case LumoCandidate::ABSENT: break;
        }
        if (CLumoDictionaryInfo::candidateWalkEnds(*links, mandatoryStops))
            return {member, LumoWalkEnd::MISSING_MANDATORY};
        int32_t next;
        if (links->lumo->bitstreamTest != TAG_TEST || test.everyCandidate()) {
            next = member < links->lastSibling ? member + 1 : -1;
        } else {
            if (!unitAsked) {
                unitKnown = test.tagUnit(*links, unit);
                unitAsked = true;
            }
            next = dict.nextTagCandidate(member, *links, mandatoryStops, unitKnown, unit);
        }
        if (next < 0) return {links->lastSibling, LumoWalkEnd::LEVEL_ENDED};
        member = next;
    }
}

#endif
