// What the parse does with a tag at a tagged level, as the model decides it:
// whether it reads the tag as the tag of a member it may read next there,
// and, for a tag no member has, where it takes it as open content (an
// element the message set does not model). The branch resolver reads a
// message by these rules; the writer asks them of a self-defined element
// before it writes one, so that what it writes reads back as it was.
//
// The parse stands at a list of levels, the deepest first: each a type and
// the member it read last there. From there it looks, level by level
// upwards, for a further repeat of that member and for the members after
// it (every member of a level whose members come in any order), and tests a
// group found by its content by the members it begins with. Only when no
// member is there does it look again, taking open content at the first
// level whose walk ends without a member: the deepest level, or a group of
// that level's candidates whose content it found nothing of either. There
// the parse stands afterwards: inside such a group, at its start.
#ifndef LUMOTAGWALK_H
#define LUMOTAGWALK_H

#include "lumodictionaryinfo.h"
#include "lumolevelwalk.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class VornWstring;

class LumoTagWalk {
public:
    // The tag-data separator of a type row as in force (a service string
    // may have changed the dictionary's); context is the caller's.
    using SeparatorOf = const VornWstring& (*)(const void* context, const prf_LUMO_TYPE_DEFINITION& type);

    // The descriptor and the context are borrowed.
    LumoTagWalk(const CLumoDictionaryInfo& dict, SeparatorOf separatorOf, const void* context);

    // Whether the parse, standing at levels (count of them, the deepest
    // first), reads text (n units: a tag as written and the tag-data
    // separator after it) as the tag of a member it may read next, or as
    // the content of one that nothing identifies (taken as there).
    bool readsAsMember(const LumoWalkLevel* levels, size_t count, const unsigned short* text, size_t n)
    {
        return memberReadAs(levels, count, text, n) >= 0;
    }
    // The member (its row) the parse, standing at levels, reads text as:
    // the one whose tag it is, found inside the groups tested by their
    // content on the way, or the first that nothing identifies; -1 for
    // none (the tag is open content, or not read).
    int32_t memberReadAs(const LumoWalkLevel* levels, size_t count, const unsigned short* text, size_t n);

    // Where the parse, standing at levels, takes a tag that no member there
    // has (readsAsMember false).
    struct OpenPlace {
        enum Outcome {
            NOWHERE,   // no level takes open content: the tag is not read
            DECLARED,  // a member nothing identifies is taken as there
            ACCEPTED   // open content, at levels[level]
        };
        Outcome outcome = NOWHERE;
        size_t level = 0;
        // The groups of that level's candidates the parse entered on the
        // way, outermost first (a member of levels[level].type, then one of
        // its type, ...): it stands at the start of the last one.
        std::vector<int32_t> groups;
        // The type whose level reads the open content: the last group's,
        // else levels[level].type.
        int32_t type = -1;
    };
    void openContentPlace(const LumoWalkLevel* levels, size_t count, OpenPlace& place);

    // The levels the parse stands at after it took open content at place
    // (from levels, count of them): the levels from place.level up, with the
    // groups entered below the first, the last at its start.
    static void levelsAfter(const CLumoDictionaryInfo& dict, const LumoWalkLevel* levels, size_t count,
                            const OpenPlace& place, std::vector<LumoWalkLevel>& out);

    // Types nest no deeper than this where a group's content is searched (a
    // type may contain itself).
    static constexpr int kMaxContentDepth = 64;

private:
    enum Found { NOT_HERE, IS_OPEN, IS_DECLARED };
    // The candidate tests this walk runs the level walk with
    // (lumosearchwalk.h), and the source of levels it runs the walk across
    // them with (lumolevelwalk.h).
    struct TagTest;
    struct OpenTest;
    struct Levels;

    // The tests of a member taken as a candidate, for the tag.
    bool tagCandidate(const LumoMemberLinks& member, int depth);
    bool tagWalk(int32_t first, bool mandatoryStops, int depth);
    bool startsAlike(const LumoMemberLinks& member) const;

    // The same walks for open content: groups entered are pushed on iGroups.
    Found openCandidate(int32_t member, const LumoMemberLinks& links, int depth);
    Found openWalk(int32_t first, bool mandatoryStops, int depth);
    Found openContent(int32_t member, const LumoMemberLinks& links, int depth);
    // Whether a level of type reads open content once its walk has ended
    // (asChild: the type is entered and has no members).
    bool takesOpenContent(int32_t type, bool asChild) const;
    // Whether a tag as the writer writes it is read at a level of type that
    // takes open content (CLumoDictionaryInfo::levelTakesOpenContent).
    bool readsOpenTag(int32_t type) const;

    // Whether type's content has not been searched in this question yet; it
    // counts as searched from now on. A type's content gives the same
    // answer wherever it is met.
    bool firstSearch(int32_t type);
    void startQuestion();

    const CLumoDictionaryInfo& iDict;
    SeparatorOf iSeparatorOf;
    const void* iContext;
    const unsigned short* iText = nullptr;
    size_t iLength = 0;
    // The member the tag was found as, the innermost first: -1 until then.
    int32_t iFound = -1;
    std::vector<int32_t> iGroups;
    // The types whose content has been searched: the first few in place,
    // the rest beyond.
    static constexpr size_t kSearchedInPlace = 8;
    int32_t iSearched[kSearchedInPlace];
    size_t iSearchedCount = 0;
    std::vector<int32_t> iMoreSearched;
};

#endif
