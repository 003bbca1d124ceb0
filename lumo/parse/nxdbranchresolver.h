// Decides where the message model leaves a choice: which member comes next,
// whether a member repeats, which branch of a choice or which message is
// present, whether open content follows.
//
// The resolver looks ahead in the bitstream on a search copy of the model
// iterator (an NXDModelIteratorPath) and tests each candidate by its member's
// bitstream test: a tag, a group indicator, a data pattern, or the content of
// its complex type. A found candidate leaves the positions that lead to it in
// the cached path, and the live iterator then follows that path one position
// (or one ended level) per request, so a look-ahead is never repeated. A
// first search accepts declared members only; when it fails, a second one
// also accepts open and open-defined elements.
//
// Look-ahead consumes nothing unless it succeeds: a found tag and its
// tag-data separator (and white space before it, for the standards that skip
// it), a tag read as open content, and an alternative meaning of the markup
// taken by a sibling search stay consumed; every answer of false leaves the
// reader where it was.
#ifndef NXDBRANCHRESOLVER_H
#define NXDBRANCHRESOLVER_H

#include "lumodictionaryinfo.h"
#include "markupstring.h"
#include "nxditemidentity.h"
#include "nxdmodeliteratorpath.h"
#include "nxdterminatingmarkupmatcher.h"
#include "vornlog.h"
#include "vornwstring.h"

#include <cstdint>
#include <memory>

class NXDModelInterface;
class NXDModelIterator;
class NXDScanner;
class SpawnableTextBufferReader;
class CLumoDictionaryInfo;
struct LumoMemberLinks;
struct prf_LUMO_TYPE_DEFINITION;
class rgxMatch;

class NXDBranchResolver : public VornOwnedLogSource {
public:
    // Creates the cached path over the live iterator. The scanner, model
    // interface, live iterator and matcher belong to the parser and must
    // outlive the resolver; the scanner's reader and matcher are those of the
    // same message. No match length; empty tag buffer.
    NXDBranchResolver(const VornNamedLogSource* owner, NXDScanner* scanner, NXDModelInterface& modelInterface,
                      NXDModelIterator& modelIterator, NXDTerminatingMarkupMatcher& matcher);
    ~NXDBranchResolver() override;
    NXDBranchResolver(const NXDBranchResolver&) = delete;
    NXDBranchResolver& operator=(const NXDBranchResolver&) = delete;

    // The first child of the structure at the live iterator's position: true
    // when one was found, the live iterator then standing on it (its repeat
    // index raised by one; open content below a first-child marker). Replays
    // the cached path when it holds one, else searches. False: the iterator
    // and the reader are unchanged.
    bool moveToChild();
    // The same, then the length in bytes of the last data-pattern match (-2
    // when the search matched no pattern).
    bool moveToChild(int32_t& lengthOfMatch);

    // The next member after the live iterator's position at this level:
    // a further repeat (unless siblingsOnly), a sibling, or open content.
    // `markup` is the markup that ended the previous member ({-1, NO_MEANING}
    // for none); the search may replace it by an alternative meaning of the
    // same markup. True: the live iterator stands on the member. False: the
    // level has ended and the caller moves the iterator to the parent (when
    // the match lies further up, each level asking in turn gets false until
    // the level of the match is reached).
    bool moveToSibling(MarkupIdentifier& markup, bool siblingsOnly);
    // The same, then the match length as for moveToChild.
    bool moveToSibling(MarkupIdentifier& markup, int32_t& lengthOfMatch, bool siblingsOnly);
    // moveToSibling's answer for a level whose members come in any order,
    // given without its search where that is short: no markup in hand, no
    // further occurrence of the live position to look for (siblingsOnly, or
    // a member that does not repeat), and the candidates from the first
    // found by a group indicator or taken as present, one of them there.
    // True: the live iterator stands on the member, as moveToSibling leaves
    // it. False: the live iterator and the reader are as they were, and
    // moveToSibling decides (its search sets the states this one set again).
    bool moveToUnorderedSibling(const MarkupIdentifier& markup, bool siblingsOnly);

    // Whether the member at the live iterator's position is present again (a
    // further repeat), open content allowed. The live iterator does not move;
    // positions found below it are kept for the next moveToChild.
    bool isPresentInBitstream();
    // The same answer for the next repeat of member, the live position,
    // whose links (null: none) the caller has at hand: they are not looked
    // up again.
    // Inline for the common case, a member taken as present with nothing
    // to drop or skip: every repeat of a complex member asks.
    bool isRepeatPresent(const NXDItemIdentity& member, const LumoMemberLinks* links)
    {
        if (!links || VornLog::isActive(VornLog::Trace) || iLive.getCurrentPosition() != &member ||
            links->lumo->bitstreamTest != NO_BITSTREAM_TEST || member.getTypeIndex() != links->positionType ||
            !iPath->holdsNoEntry() || links->lineBreaksSkipped)
            return isRepeatPresentOther(member, links);
        iPath->clearCachedPath();
        iOpenContentAllowed = true;
        return true;
    }
    // The same for links that the caller has found to be there, with no
    // bitstream test and no line breaks to skip, and a member of the links'
    // type: what depends on them alone is not asked again.
    bool isRepeatPresentChecked(const NXDItemIdentity& member, const LumoMemberLinks* links)
    {
        if (VornLog::isActive(VornLog::Trace) || iLive.getCurrentPosition() != &member || !iPath->holdsNoEntry())
            return isRepeatPresentOther(member, links);
        iPath->clearCachedPath();
        iOpenContentAllowed = true;
        return true;
    }
    // Whether the message at the live iterator's position is present: by its
    // group indicator, else by its content. Fails with 0x4000153A when the
    // position is no message.
    bool isMessagePresentInBitstream();

    // The tag of the last open or open-defined element read.
    VornWstring readTagForOpenElement() const { return iTag; }
    // True while the cached path still holds positions or ended levels.
    // Inline: every level asks before each of its steps.
    bool hasCachedPath() const { return !iPath->isEmpty(); }
    // Where the reading began that found the position a move last took: the
    // reader's offset when the operation that built the cached path started,
    // before the tag it read (and any layout before that tag).
    int32_t pathEntryOffset() const { return iPathEntry; }

    // The cached path, for checks and trace.
    const NXDModelIteratorPath& getCachedPath() const { return *iPath; }

    // Deepest complex content a single look-ahead descends into. A model that
    // nests untagged structures deeper (only a type that contains itself
    // does so in practice) fails with 0x4000153A instead of exhausting the
    // stack.
    static constexpr int32_t MAX_CONTENT_DEPTH = 100;

private:
    class ContentDepth;
    class StructureStarted;
    class Operation;

    bool searchForChild();
    bool searchForSibling(MarkupIdentifier& markup, bool siblingsOnly);
    // The common answers, decided on the live iterator without a search
    // copy: the structure's first member, when a tag identifies it and the
    // tag is there; the member after the live position at its own level (a
    // further repeat or a later sibling), when tags identify every candidate
    // up to the one there. Each answers what the search would, and leaves
    // the same live position and reader offset. Whenever they cannot decide
    // on their own (another kind of test, no candidate left at this level,
    // markup of another level, trace on) they answer false, with the live
    // position, the reader offset, the markup and the recognition state as
    // they were, and the search decides (the search sets the open-content
    // and structure-started states again before it reads them).
    bool takeTaggedFirstChild();
    enum InPlace {
        MOVED,      // the live iterator stands on the member found
        IN_PATH,    // found: the cached path holds the answer, as after a search
        NOT_FOUND,  // (one level) nothing there
        UNDECIDED   // the search decides; nothing was changed
    };
    // The next member as searchForSibling finds it, level by level upwards,
    // with the markup's alternative meanings taken as it takes them: the
    // same walk across the levels (lumoSearchUpward) over InPlaceLevels.
    InPlace searchSiblingInPlace(MarkupIdentifier& markup, bool siblingsOnly);
    // The sources of the walk across the levels (lumolevelwalk.h) the
    // searches run, as the writer runs it over the levels it describes
    // (LumoTagWalk): one level on the search copy, the levels upwards on
    // it, and the levels upwards on the live iterator.
    class SiblingLevel;
    class SearchLevels;
    class InPlaceLevels;
    // Hands a found position (and the first member found in it) on: to the
    // live iterator at once when it replaces the live top, else to the path.
    InPlace found(int32_t up, NXDItemIdentity* position, NXDItemIdentity* child);
    // Puts `position` (owned by the caller until then) on the live iterator
    // in place of its top, or above it (asChild), as the replay of a cached
    // path does, and counts its occurrence.
    void takePosition(NXDItemIdentity* position, bool asChild);
    // Hands the next position of the cached path to the live iterator.
    bool takeChildFromCachedPath();
    bool takeSiblingFromCachedPath();
    // Steps past the path's bottom entry (the live position itself).
    void stepPastStartPosition();

    bool repeatsAllowed(const NXDItemIdentity& position, int32_t meaning) const;
    bool siblingsAllowed(const NXDItemIdentity& position, int32_t meaning) const;
    bool compositionCanHaveSiblings(const NXDItemIdentity& position) const;
    // Stop rule of the upward search: a structure that decides its own end.
    bool endsByItsOwnLength(const NXDItemIdentity& position) const;

    // isPresentInBitstream past its short way, out of line so that the
    // short way (most calls) pays for none of its frame.
    [[gnu::noinline]] bool testPresence();
    // Its short way for a live member nothing identifies, where the path
    // holds entries to drop or line breaks are skipped.
    [[gnu::noinline]] bool assumeMemberPresent(const LumoMemberLinks& member);
    bool isSiblingPresentInBitstream(NXDModelIteratorPath& path);
    bool isPresentInBitstreamInner(NXDModelIteratorPath& path);
    // A position the data cannot confirm is taken as present (after the
    // line breaks between segments, for a complex one).
    bool assumePresent(const NXDItemIdentity& position);
    // The same for a fresh position on a member, without trace.
    void assumePresent(const LumoMemberLinks& member);
    bool doesBitstreamMatchComplexTypeContent(NXDModelIteratorPath& path);
    bool doesBitstreamMatchDataPattern(const NXDItemIdentity& position);
    bool isOpenSiblingPresentInBitstream(NXDModelIteratorPath& path);
    bool isOpenChildPresentInBitstream(NXDModelIteratorPath& path);
    // Reads a tag and reports what it names; false, the reader unchanged,
    // when there is none or open content is not allowed there. The
    // structure's separation, tag-data separator, tag length and delimiter
    // tell how its tags are read.
    bool acceptOpenContent(NXDModelIteratorPath& path, const MarkupString& separator, int32_t tagLength,
                           int32_t separation, const MarkupString& delimiter, bool asChild);
    // The identity of a tag read at the reader's offset, owned by the caller;
    // null when no tag is there. Under messaging standards 3 and 4 the tag
    // of a Tagged Delimited structure may follow empty segments, as a
    // declared member's does (tagStart).
    NXDItemIdentity* constructOpenOrOpenDefinedId(const NXDItemIdentity& like, const MarkupString& separator,
                                                  int32_t tagLength, int32_t separation,
                                                  const MarkupString& delimiter);

    bool tagTest(const NXDItemIdentity& position);
    // The tag test of a member row without trace: the tag and the parent's
    // tag-data separator at the reader (after the white space the standard
    // skips) are consumed when both are there; else the reader stays.
    bool tagMatches(const CLumoDictionaryInfo* dictionary, const LumoMemberLinks& member);
    // Where the tag of a member may start, from offset at: past the white
    // space messaging standards 3 and 4 skip and, for a segment of segmented
    // text, past empty segments (LumoMemberLinks::segmentOfText). Inline:
    // every tag test starts here, and mostly the unit there, a tag's first,
    // is neither white space nor the start of markup in force (of which an
    // empty segment's delimiter is), which one read tells.
    int32_t tagStart(const CLumoDictionaryInfo* dictionary, const LumoMemberLinks& member, int32_t at) const
    {
        const EMessageStandard standard = dictionary->getLumoMsgSetDefinition().messagingStandard;
        if (standard != 3 && standard != 4) return at;
        unsigned short unit = 0;
        if (!iMatcher.unitAtQuickly(at, unit)) return at;
        if (!isWhitespace(unit) && !(member.segmentOfText && iMatcher.mayStartMarkup(unit))) return at;
        return tagStartPastLayout(dictionary, member, at);
    }
    // tagStart where something may be skipped.
    int32_t tagStartPastLayout(const CLumoDictionaryInfo* dictionary, const LumoMemberLinks& member,
                               int32_t at) const;
    // The offset after the member's tag at `at` and the parent's tag-data
    // separator after it, or after the tag alone where that is a segment
    // without fields; -1 when neither is there.
    int32_t tagEnd(const CLumoDictionaryInfo* dictionary, const LumoMemberLinks& member, int32_t at) const;
    // The offset after the member's tag alone at `at` when it is a segment
    // without fields there; -1 otherwise.
    int32_t tagAloneEnd(const LumoMemberLinks& member, int32_t at) const;
    // The offset past the empty segments at `at` (delimiter alone, and the
    // white space after each) in segmented text.
    int32_t skipEmptySegments(const MarkupString& delimiter, int32_t at) const;
    // The candidate tests the level walk (lumoSearchLevel) runs for the
    // search and for the answers decided in place; see the .cpp.
    class SiblingTest;
    class InPlaceTest;
    // Where the tags of a level's candidates are compared, for those tests:
    // a test that fails gives the reader back, so every tag of the level
    // starts from the same offset, past the same white space (and empty
    // segments), and meets the same first unit. Found once, for the first
    // tagged candidate.
    struct TagPlace {
        int32_t entry = -1;  // the reader's offset `at` was found from
        bool atFound = false;
        bool unitRead = false;
        bool readable = false;  // a whole character lies at `at`
        unsigned short unit = 0;
        int32_t at = -1;
    };
    // Finds place for the tagged member's level at the reader's offset,
    // unless it is found there already.
    void settleTagPlace(const CLumoDictionaryInfo* dictionary, const LumoMemberLinks& member, TagPlace& place) const;
    // The tag test of a tagged candidate from place: the tag and the
    // parent's tag-data separator consumed when both are there. Once the
    // unit there is known, a tag that does not start with it fails at once.
    bool tagAtPlace(const CLumoDictionaryInfo* dictionary, const LumoMemberLinks& member, TagPlace& place);
    // The unit tags start with at place (lumoSearchLevel's tagUnit).
    bool tagUnitAtPlace(const CLumoDictionaryInfo* dictionary, const LumoMemberLinks& tagged, TagPlace& place,
                        unsigned short& unit) const;
    bool groupIndicatorTest(const NXDItemIdentity& position);
    // Under messaging standards 3 and 4: moves the reader past white space.
    void skipPreTagWhitespace(const NXDItemIdentity& position);
    // Under messaging standards 3 and 4 the line breaks between the children
    // of a tagged structure (between segments), with the blanks and tabs
    // between a terminator and its line break (the matcher's
    // skipSegmentLayout), are skipped before every test there, not only
    // before a tag (where all white space is): before a group indicator and
    // before a complex member that nothing identifies (a segment read by
    // its position, whose first field is data: blanks after the last line
    // break stay). A skip before a test that fails is taken back.
    void skipLineBreaksBetweenSegments(const NXDItemIdentity& position);
    void skipLineBreaksBetweenSegments(const CLumoDictionaryInfo* dictionary, const LumoMemberLinks& member);
    // groupIndicatorTest for a fresh position on a member.
    bool groupIndicatorTest(const CLumoDictionaryInfo* dictionary, const LumoMemberLinks& member);
    // Where the candidates of one level compare their group indicators: a
    // test that fails gives the reader back, so every one starts from the
    // same offset, skips the same line breaks (their parent type is the
    // same) and meets the same first unit. Read once, for the first.
    // Only `parent` is set when it is made: most levels have no such
    // candidate, and the rest is set with the first.
    struct IndicatorPlace {
        const prf_LUMO_TYPE_DEFINITION* parent = nullptr;  // null: nothing read yet
        int32_t entry = -1;
        int32_t at = -1;  // past the line breaks skipped
        bool unitRead;
        bool readable;  // a whole character lies at `at`
        unsigned short unit;
    };
    // The same test, untraced, that passes over an indicator whose first
    // unit is not the one there without comparing it.
    bool groupIndicatorTest(const CLumoDictionaryInfo* dictionary, const LumoMemberLinks& member,
                            IndicatorPlace& place);
    // The place set for the member's level at the reader's offset (the line
    // breaks skipped, nothing read) unless it is set already; the unit there
    // read unless it is read already. placeFor does both.
    void settlePlace(const CLumoDictionaryInfo* dictionary, const LumoMemberLinks& member,
                     IndicatorPlace& place) const;
    void readPlaceUnit(IndicatorPlace& place) const;
    // The test of a candidate found by a group indicator or by nothing (as
    // its bitstream test says), as the search tests it; true: it is there,
    // and the reader past what it consumed.
    bool candidatePresent(const CLumoDictionaryInfo* dictionary, int32_t candidate, const LumoMemberLinks& c,
                          IndicatorPlace& indicators);
    const IndicatorPlace& placeFor(const CLumoDictionaryInfo* dictionary, const LumoMemberLinks& member,
                                   IndicatorPlace& place) const;
    static bool isWhitespace(unsigned short u) { return (u >= 9 && u <= 13) || u == 32; }
    // The group indicator of the position's type as in force for this
    // message (empty without a type).
    const MarkupString& groupIndicatorOf(const NXDItemIdentity& position) const;
    // The same for a fresh position on a member.
    const MarkupString& groupIndicatorOf(const CLumoDictionaryInfo* dictionary, const LumoMemberLinks& member) const;

    SpawnableTextBufferReader& reader() const;
    NXDItemIdentityFactory* factory() const;
    template <class... A>
    void debugTrace(const char* function, const A&... inserts) const;
    [[noreturn]] void internalError(const char* function, const char* text) const;

    NXDScanner* iScanner;
    NXDModelInterface& iModelInterface;
    // isRepeatPresent for every other case.
    bool isRepeatPresentOther(const NXDItemIdentity& member, const LumoMemberLinks* links);

    std::unique_ptr<NXDModelIteratorPath> iPath;
    NXDModelIterator& iLive;
    NXDTerminatingMarkupMatcher& iMatcher;
    std::unique_ptr<rgxMatch> iMatch;
    int32_t iLengthOfMatch;
    VornBufferedWstring<16> iTag;
    bool iStructureStarted;
    bool iOpenContentAllowed;
    int32_t iContentDepth;
    int32_t iPathEntry = 0;

public:
    // Puts the resolver in the state it was made in, over the same scanner,
    // model interface, live iterator and matcher: no cached path, no match
    // length, an empty tag, and a pattern match that decodes afresh (the
    // reader may read another message at the same address). A parser keeps
    // one resolver from message to message.
    void reset();
    // Lets go of the text the pattern match decoded from a message that has
    // ended (and of its room, where very large).
    void releaseDecodedText();
};

#endif
