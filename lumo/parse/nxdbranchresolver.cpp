#include "nxdbranchresolver.h"

#include "lumodictionarycontext.h"
#include "lumodictionaryinfo.h"
#include "lumolevelwalk.h"
#include "lumosearchwalk.h"
#include "nxdmodelinterface.h"
#include "nxdmodeliterator.h"
#include "nxdmodeliteratorpath.h"
#include "nxdscanner.h"
#include "rgxregularexpression.h"
#include "textbufferreader.h"
#include "vornexception.h"
#include "vornmessages.h"
#include "vornthrow.h"

namespace {

bool isTagged(int32_t separation)
{
    return separation == TAGGED_DELIMITED || separation == TAGGED_FIXED_LENGTH || separation == TAGGED_ENCODED_LENGTH;
}
bool isOpenContent(int32_t member) { return member == NXD_OPEN_ELEMENT || member == NXD_OPEN_DEFINED_ELEMENT; }

// The standard member row of a present member.
const prf_SMD_TYPEMEMBER_DEFINITION& memberRow(const NXDItemIdentity& id)
{
    return *NXDModelInterface::memberLinks(id)->row;
}

BITSTREAM_TEST bitstreamTestOf(const NXDItemIdentity& id)
{
    const LumoMemberLinks* links = NXDModelInterface::memberLinks(id);
    return links ? links->lumo->bitstreamTest : NO_BITSTREAM_TEST;
}

const prf_LUMO_TYPE_DEFINITION* lumoTypeOf(const NXDItemIdentity& id)
{
    if (!NXDModelInterface::isTypePresent(id)) return nullptr;
    return &id.getDictionary()->getLumoTypeDefinitions()[static_cast<size_t>(id.getTypeIndex())];
}

EMessageStandard messagingStandardOf(const NXDItemIdentity& id)
{
    return id.getDictionary() ? id.getDictionary()->getLumoMsgSetDefinition().messagingStandard : MSG_STANDARD_NONE;
}

// The level a position stands at, for the walk across the levels: a
// member's parent type and the member, a first-child marker's type at its
// start (its members are looked for from the first, the structure started);
// open content and the message stand at no place of their own.
LumoWalkLevel placeOf(const NXDItemIdentity& id)
{
    LumoWalkLevel level;
    if (const LumoMemberLinks* links = NXDModelInterface::memberLinks(id)) {
        level.type = links->parentTypeIndex;
        level.at = id.getMemberIndex();
    } else if (id.getMemberIndex() == NXD_FIRST_CHILD_MARKER) {
        level.type = id.getTypeIndex();
        level.at = LumoWalkLevel::OPEN_START;
    } else {
        level.at = LumoWalkLevel::NO_PLACE;
    }
    return level;
}

const MarkupString& emptyMarkup()
{
    static const MarkupString empty;
    return empty;
}

}  // namespace

// Counts how deep the look-ahead has descended into complex content.
class NXDBranchResolver::ContentDepth {
public:
    ContentDepth(NXDBranchResolver& resolver, const NXDModelIteratorPath& path) : iResolver(resolver)
    {
        static const char* const function = "NXDBranchResolver::doesBitstreamMatchComplexTypeContent";
        if (iResolver.iContentDepth >= MAX_CONTENT_DEPTH)
            VORN_THROW(VornParserException, &iResolver, function, CP_LUMO_INTERNAL_ERROR,
                       "Complex content nests too deeply to be searched", path.getTraceFullPath());
        ++iResolver.iContentDepth;
    }
    ~ContentDepth() { --iResolver.iContentDepth; }
    ContentDepth(const ContentDepth&) = delete;
    ContentDepth& operator=(const ContentDepth&) = delete;

private:
    NXDBranchResolver& iResolver;
};

// Sets the structure-started flag for a nested test and puts it back.
class NXDBranchResolver::StructureStarted {
public:
    StructureStarted(NXDBranchResolver& resolver, bool started)
        : iResolver(resolver), iSaved(resolver.iStructureStarted)
    {
        iResolver.iStructureStarted = started;
    }
    ~StructureStarted() { iResolver.iStructureStarted = iSaved; }
    StructureStarted(const StructureStarted&) = delete;
    StructureStarted& operator=(const StructureStarted&) = delete;

private:
    NXDBranchResolver& iResolver;
    bool iSaved;
};

// A public operation in progress: when a failure leaves it, the cached path
// is dropped and the reader put back, so that the resolver neither replays a
// half-built path nor leaves input consumed by a look-ahead that never
// answered.
class NXDBranchResolver::Operation {
public:
    explicit Operation(NXDBranchResolver& resolver) : iResolver(resolver), iEntry(resolver.reader().iOffset)
    {
        // A path left by an earlier operation was read from where that one
        // began; this one reads (and may build a path) from here.
        if (resolver.iPath->isEmpty()) resolver.iPathEntry = iEntry;
    }
    ~Operation()
    {
        if (iDone) return;
        iResolver.iPath->clearCachedPath();
        iResolver.reader().iOffset = iEntry;
    }
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;
    int32_t entryOffset() const { return iEntry; }
    void done() { iDone = true; }

private:
    NXDBranchResolver& iResolver;
    int32_t iEntry;
    bool iDone = false;
};

namespace {

// Puts the matcher's latest recognition back when a tag read is over, so that
// the markup the caller holds keeps its alternative meanings.
class KeepRecognition {
public:
    explicit KeepRecognition(NXDTerminatingMarkupMatcher& matcher)
        : iMatcher(matcher), iState(matcher.getRecognitionState())
    {
    }
    ~KeepRecognition() { iMatcher.setRecognitionState(iState); }
    KeepRecognition(const KeepRecognition&) = delete;
    KeepRecognition& operator=(const KeepRecognition&) = delete;

private:
    NXDTerminatingMarkupMatcher& iMatcher;
    NXDTerminatingMarkupMatcher::RecognitionState iState;
};

}  // namespace

NXDBranchResolver::NXDBranchResolver(const VornNamedLogSource* owner, NXDScanner* scanner,
                                     NXDModelInterface& modelInterface, NXDModelIterator& modelIterator,
                                     NXDTerminatingMarkupMatcher& matcher)
    : VornOwnedLogSource(owner), iScanner(scanner), iModelInterface(modelInterface),
      iPath(new NXDModelIteratorPath(modelIterator)), iLive(modelIterator), iMatcher(matcher), iMatch(new rgxMatch),
      iLengthOfMatch(-2), iStructureStarted(false), iOpenContentAllowed(false), iContentDepth(0)
{
}

NXDBranchResolver::~NXDBranchResolver() = default;

SpawnableTextBufferReader& NXDBranchResolver::reader() const { return *iScanner->getReader(); }

NXDItemIdentityFactory* NXDBranchResolver::factory() const { return iLive.getFactory(); }

template <class... A>
void NXDBranchResolver::debugTrace(const char* function, const A&... inserts) const
{
    if (!VornLog::isActive(VornLog::DebugTrace)) return;
    VornLog::FastDebugTraceItem item(this, function, true);
    (void)(item << ... << inserts);
    item << VornLog::FastItem::end;
}

void NXDBranchResolver::internalError(const char* function, const char* text) const
{
    VORN_THROW(VornParserException, this, function, CP_LUMO_INTERNAL_ERROR, text);
}

void NXDBranchResolver::stepPastStartPosition()
{
    iPath->moveToNextPositionInCachedPath();
    // Nothing left to hand out: drop the reference to the live position too.
    if (iPath->getPathIndex() < 0 && !iPath->hasLevelEnded()) iPath->clearCachedPath();
}

// --- the operations ----------------------------------------------------------------------

bool NXDBranchResolver::moveToChild()
{
    static const char* const function = "NXDBranchResolver::moveToChild";
    if (VornLog::isActive(VornLog::Entry))
        VornLog::FastEntryItem(this, function, true) << iLive.getTraceFullPath() << VornLog::FastItem::end;
    Operation operation(*this);
    bool moved = false;
    if (iPath->isEmpty() && takeTaggedFirstChild()) {
        moved = true;
    } else if (iPath->isEmpty()) {
        iLengthOfMatch = -2;
        iOpenContentAllowed = false;
        bool found = searchForChild();
        if (!found) {
            debugTrace(function, "No child found - repeating the search, this time allowing open or open-defined "
                                 "content");
            iOpenContentAllowed = true;
            found = searchForChild();
        }
        if (found) {
            iPath->moveToNextPositionInCachedPath();
            moved = takeChildFromCachedPath();
        } else {
            debugTrace(function, "No child found - clearing the cached path");
            iPath->clearCachedPath();
        }
    } else {
        moved = takeChildFromCachedPath();
    }
    operation.done();
    if (VornLog::isActive(VornLog::Exit))
        VornLog::FastExitItem(this, function, true) << moved << iLive.getTraceFullPath() << VornLog::FastItem::end;
    return moved;
}

bool NXDBranchResolver::moveToChild(int32_t& lengthOfMatch)
{
    const bool moved = moveToChild();
    lengthOfMatch = iLengthOfMatch;
    return moved;
}

bool NXDBranchResolver::takeChildFromCachedPath()
{
    static const char* const function = "NXDBranchResolver::takeChildFromCachedPath";
    NXDPooledIdentity next(factory(), iPath->getNextModelPositionFromCachedPath());
    if (!next.get()) {
        iPath->clearCachedPath();
        return false;
    }
    if (next->getMemberIndex() < 0) {
        debugTrace(function, "Branch resolver is inserting a first child marker to indicate that this structure has "
                             "been started");
        iLive.moveToFirstChildMarker();
    }
    NXDItemIdentity* position = next.take();
    iLive.moveToChild(position);
    position->incrementRepeatIndex();
    return true;
}

bool NXDBranchResolver::moveToSibling(MarkupIdentifier& markup, bool siblingsOnly)
{
    static const char* const function = "NXDBranchResolver::moveToSibling";
    if (VornLog::isActive(VornLog::Entry))
        VornLog::FastEntryItem(this, function, true) << iLive.getTraceFullPath() << markup.level
                                                     << NXDTerminatingMarkupMatcher::getTraceMeaningStr(markup.meaning)
                                                     << siblingsOnly << VornLog::FastItem::end;
    Operation operation(*this);
    bool moved = false;
    bool found = true;
    const InPlace inPlace = iPath->isEmpty() ? searchSiblingInPlace(markup, siblingsOnly) : UNDECIDED;
    if (inPlace == MOVED) {
        moved = true;
        found = false;
    } else if (inPlace == IN_PATH) {
        // found: the path holds the answer
    } else if (iPath->isEmpty()) {
        iLengthOfMatch = -2;
        iOpenContentAllowed = false;
        const MarkupIdentifier kept = markup;
        found = searchForSibling(markup, siblingsOnly);
        if (!found) {
            if (markup.meaning != GROUP_TERMINATOR) {
                debugTrace(function, "No sibling found - repeating the search, this time allowing open or "
                                     "open-defined content");
                iOpenContentAllowed = true;
                iMatcher.revertToFirstMarkupMeaning();
                markup = kept;
                found = searchForSibling(markup, siblingsOnly);
            } else {
                debugTrace(function, "Previous search terminated when a Group Terminator was encountered. "
                                     "Open/open-defined search will not be performed");
            }
        }
    }
    if (found) {
        if (iPath->hasLevelEnded()) {
            iPath->getUpwardMoveFromCachedPath();
            debugTrace(function, "No siblings at this level - returning FALSE");
        } else {
            moved = takeSiblingFromCachedPath();
        }
    }
    operation.done();
    if (VornLog::isActive(VornLog::Exit))
        VornLog::FastExitItem(this, function, true) << moved << iLive.getTraceFullPath() << VornLog::FastItem::end;
    return moved;
}

bool NXDBranchResolver::moveToSibling(MarkupIdentifier& markup, int32_t& lengthOfMatch, bool siblingsOnly)
{
    const bool moved = moveToSibling(markup, siblingsOnly);
    lengthOfMatch = iLengthOfMatch;
    return moved;
}

bool NXDBranchResolver::takeSiblingFromCachedPath()
{
    NXDPooledIdentity next(factory(), iPath->getNextModelPositionFromCachedPath());
    const NXDItemIdentity* current = iLive.getCurrentPosition();
    if (!next.get() || !current) {
        iPath->clearCachedPath();
        return false;
    }
    const bool currentIsCoded = current->getMemberIndex() < 0;
    if (next->getMemberIndex() < 0) {
        // Open content after a declared member becomes that member's child;
        // after open content it takes the place of the previous one.
        if (currentIsCoded) iLive.moveToDirectParent();
    } else {
        iLive.moveToDirectParent();
        // Open content sits above the member (or first-child marker) it
        // followed: both go.
        if (currentIsCoded) iLive.moveToDirectParent();
    }
    NXDItemIdentity* position = next.take();
    iLive.moveToChild(position);
    position->incrementRepeatIndex();
    return true;
}

bool NXDBranchResolver::isPresentInBitstream()
{
    if (VornLog::isActive(VornLog::Trace)) return testPresence();
    // A member nothing identifies (a delimited child, say) is taken as
    // present: what assumePresent does for it was read at load.
    const NXDItemIdentity* live = iLive.getCurrentPosition();
    const LumoMemberLinks* links = live ? NXDModelInterface::memberLinks(*live) : nullptr;
    if (!links || links->lumo->bitstreamTest != NO_BITSTREAM_TEST || live->getTypeIndex() != links->positionType)
        return testPresence();
    // Mostly there is no entry to drop and no line break to skip: then the
    // answer needs no call, and so no frame.
    if (!iPath->holdsNoEntry() || links->lineBreaksSkipped) return assumeMemberPresent(*links);
    iPath->clearCachedPath();
    iOpenContentAllowed = true;
    return true;
}

bool NXDBranchResolver::isRepeatPresentOther(const NXDItemIdentity& member, const LumoMemberLinks* links)
{
    if (!links || VornLog::isActive(VornLog::Trace) || iLive.getCurrentPosition() != &member)
        return isPresentInBitstream();
    if (links->lumo->bitstreamTest != NO_BITSTREAM_TEST || member.getTypeIndex() != links->positionType)
        return testPresence();
    if (!iPath->holdsNoEntry() || links->lineBreaksSkipped) return assumeMemberPresent(*links);
    iPath->clearCachedPath();
    iOpenContentAllowed = true;
    return true;
}

bool NXDBranchResolver::testPresence()
{
    static const char* const function = "NXDBranchResolver::isPresentInBitstream";
    if (VornLog::isActive(VornLog::Entry))
        VornLog::FastEntryItem(this, function, true) << iLive.getTraceFullPath() << VornLog::FastItem::end;
    Operation operation(*this);
    iPath->clearCachedPath();
    iOpenContentAllowed = true;
    const NXDItemIdentity* live = iLive.getCurrentPosition();
    bool present;
    if (live && bitstreamTestOf(*live) == NO_BITSTREAM_TEST) {
        // Nothing to test (a delimited child, say): a path of the live
        // position alone would be built and, once stepped past, cleared
        // again, which leaves it as cleared above.
        present = assumePresent(*live);
    } else {
        iPath->setStartPosition();
        present = iPath->getCurrentPosition() && isPresentInBitstreamInner(*iPath);
        if (present) {
            stepPastStartPosition();
        } else {
            iPath->clearCachedPath();
            reader().iOffset = operation.entryOffset();
        }
    }
    operation.done();
    if (VornLog::isActive(VornLog::Exit))
        VornLog::FastExitItem(this, function, true) << present << VornLog::FastItem::end;
    return present;
}

bool NXDBranchResolver::isMessagePresentInBitstream()
{
    static const char* const function = "NXDBranchResolver::isMessagePresentInBitstream";
    if (VornLog::isActive(VornLog::Entry))
        VornLog::FastEntryItem(this, function, true) << iLive.getTraceFullPath() << VornLog::FastItem::end;
    Operation operation(*this);
    iPath->clearCachedPath();
    iPath->setStartPosition();
    const NXDItemIdentity* position = iPath->getCurrentPosition();
    if (!position || !NXDModelInterface::isTagPresent(*position) ||
        position->getDictionary()->prf_getSMDTagDefinition(position->getTagIndex()).tagClass != kMessageTagClass) {
        internalError(function, "isMessagePresentInBitstream called when the current position is not a message");
    }
    // A message is looked for among declared content only: what an earlier
    // search allowed has no bearing on it.
    iOpenContentAllowed = false;
    bool present;
    const MarkupString& groupIndicator = groupIndicatorOf(*position);
    if (groupIndicator.getValue().length() != 0) {
        present = iScanner->bitStreamMatchesData(groupIndicator, -1, false);
    } else {
        iStructureStarted = true;
        present = doesBitstreamMatchComplexTypeContent(*iPath);
    }
    const prf_LUMO_TYPE_DEFINITION* type = lumoTypeOf(*position);
    const int32_t separation = type ? type->dataElementSeparation : -1;
    if (present && (isTagged(separation) || separation == USE_DATA_PATTERN)) {
        stepPastStartPosition();
    } else {
        iPath->clearCachedPath();
        reader().iOffset = operation.entryOffset();
    }
    operation.done();
    if (VornLog::isActive(VornLog::Exit))
        VornLog::FastExitItem(this, function, true) << present << VornLog::FastItem::end;
    return present;
}

// --- the answers decided in place ---------------------------------------------------------

void NXDBranchResolver::takePosition(NXDItemIdentity* position, bool asChild)
{
    NXDPooledIdentity owned(factory(), position);
    if (!asChild) iLive.moveToDirectParent();
    iLive.moveToChild(owned.take());
    position->incrementRepeatIndex();
}

bool NXDBranchResolver::takeTaggedFirstChild()
{
    if (VornLog::isActive(VornLog::Trace)) return false;
    const NXDItemIdentity* current = iLive.getCurrentPosition();
    if (!current || !NXDModelInterface::isTypePresent(*current)) return false;
    const CLumoDictionaryInfo* d = current->getDictionary();
    const int32_t first = d->prf_getSMDTypeDefinition(current->getTypeIndex()).firstMemberIndex;
    const LumoMemberLinks* links = d->getMemberLinks(first);
    if (!links || links->lumo->bitstreamTest != TAG_TEST || !tagMatches(d, *links)) return false;
    // What the search leaves behind when its first test finds the member.
    iLengthOfMatch = -2;
    iOpenContentAllowed = false;
    const NXDItemIdentity* parent = iLive.getParentPosition();
    const BITSTREAM_TEST test = parent ? bitstreamTestOf(*parent) : TAG_TEST;
    iStructureStarted = test == TAG_TEST || test == GROUP_INDICATOR_TEST || test == DATA_PATTERN_TEST;
    takePosition(NXDModelInterface::newMemberPosition(*factory(), d, first), true);
    return true;
}

inline void NXDBranchResolver::settlePlace(const CLumoDictionaryInfo* d, const LumoMemberLinks& member,
                                           IndicatorPlace& place) const
{
    const int32_t entry = reader().iOffset;
    if (place.parent == member.lumoParent && place.entry == entry) return;
    place.parent = member.lumoParent;
    place.entry = entry;
    place.at = entry;
    place.unitRead = false;
    place.readable = false;
    place.unit = 0;
    const EMessageStandard standard = d->getLumoMsgSetDefinition().messagingStandard;
    if (isTagged(member.lumoParent->dataElementSeparation) && (standard == 3 || standard == 4))
        place.at = iMatcher.skipSegmentLayout(entry);
}

inline void NXDBranchResolver::readPlaceUnit(IndicatorPlace& place) const
{
    if (place.unitRead) return;
    place.readable = iMatcher.unitAt(place.at, place.unit);
    place.unitRead = true;
}

inline const NXDBranchResolver::IndicatorPlace& NXDBranchResolver::placeFor(const CLumoDictionaryInfo* d,
                                                                     const LumoMemberLinks& member,
                                                                     IndicatorPlace& place) const
{
    settlePlace(d, member, place);
    readPlaceUnit(place);
    return place;
}

inline bool NXDBranchResolver::candidatePresent(const CLumoDictionaryInfo* d, int32_t candidate,
                                                const LumoMemberLinks& c, IndicatorPlace& indicators)
{
    if (c.lumo->bitstreamTest == GROUP_INDICATOR_TEST) {
        // An indicator of plain text that starts with another unit than the
        // one there fails without being looked up (the generic sets'
        // service segments, tried before each segment).
        if (const int32_t first = d->getIndicatorUnit(candidate); first >= 0) {
            const IndicatorPlace& place = placeFor(d, c, indicators);
            if (place.readable && place.unit != first) return false;
        }
        return groupIndicatorTest(d, c, indicators);
    }
    // The line breaks were skipped from here already for an indicator of
    // the same level.
    if (c.lineBreaksSkipped && indicators.parent == c.lumoParent && indicators.entry == reader().iOffset)
        reader().iOffset = indicators.at;
    else
        assumePresent(c);
    return true;
}

bool NXDBranchResolver::moveToUnorderedSibling(const MarkupIdentifier& markup, bool siblingsOnly)
{
    // searchSiblingInPlace's first level, where no markup is in hand and no
    // further occurrence of the live position is looked for.
    if (VornLog::isActive(VornLog::Trace) || markup.meaning != NO_MEANING || !iPath->isEmpty() ||
        iLive.getDepth() < 2)
        return false;
    const NXDItemIdentity& position = *iLive.getCurrentPosition();
    const LumoMemberLinks* links = NXDModelInterface::memberLinks(position);
    if (!links || !CLumoDictionaryInfo::isUnordered(links->parent->composition) ||
        (!siblingsOnly && CLumoDictionaryInfo::isRepeating(*links->row)))
        return false;
    const CLumoDictionaryInfo* d = position.getDictionary();
    Operation operation(*this);
    // As the search sets them before it tests the candidates.
    iOpenContentAllowed = false;
    iStructureStarted = true;
    IndicatorPlace indicators;
    int32_t candidate = links->parent->firstMemberIndex;
    // The first candidates are found by indicators (the generic sets'
    // service segments): the unit there, which their tests would read
    // first, passes over those it rules out at once.
    if (d->startsWithIndicators(links->parentTypeIndex)) {
        // The place settlePlace and readPlaceUnit give, with one read where
        // no line break is there to skip.
        const int32_t entry = reader().iOffset;
        indicators.parent = links->lumoParent;
        indicators.entry = indicators.at = entry;
        indicators.unitRead = true;
        indicators.unit = 0;
        indicators.readable = iMatcher.unitAtQuickly(entry, indicators.unit);
        if (indicators.readable && NXDTerminatingMarkupMatcher::isSegmentLayoutUnit(indicators.unit) &&
            isTagged(links->lumoParent->dataElementSeparation)) {
            const EMessageStandard standard = d->getLumoMsgSetDefinition().messagingStandard;
            if (standard == 3 || standard == 4) {
                indicators.at = iMatcher.skipSegmentLayout(entry);
                indicators.unit = 0;
                indicators.readable = iMatcher.unitAtQuickly(indicators.at, indicators.unit);
            }
        }
        if (indicators.readable) candidate = d->firstAnyOrderCandidate(links->parentTypeIndex, indicators.unit);
    }
    for (; candidate >= 0; ++candidate) {
        const LumoMemberLinks* c = d->getMemberLinks(candidate);
        if (!c) break;
        const BITSTREAM_TEST test = c->lumo->bitstreamTest;
        if (test != GROUP_INDICATOR_TEST && test != NO_BITSTREAM_TEST) break;
        if (candidatePresent(d, candidate, *c, indicators)) {
            iLengthOfMatch = -2;
            NXDItemIdentity* next = factory()->getInstance(d, c->positionTag, c->positionType, candidate, -1);
            iLive.replaceTop(next);
            next->incrementRepeatIndex();
            operation.done();
            return true;
        }
        if (c->lastSibling <= candidate) break;
    }
    // Another kind of test, or no member there: the search decides. The
    // tests that failed left the reader where it was.
    operation.done();
    return false;
}

// --- the level walk's tests ---------------------------------------------------------------

inline void NXDBranchResolver::settleTagPlace(const CLumoDictionaryInfo* d, const LumoMemberLinks& member,
                                              TagPlace& place) const
{
    const int32_t entry = reader().iOffset;
    if (place.atFound && place.entry == entry) return;
    // The tag test skips the same white space (and empty segments) before
    // every tagged candidate, and a test that fails gives it back: it is
    // skipped once here and consumed only with a match.
    place.entry = entry;
    place.atFound = true;
    place.unitRead = false;
    place.at = tagStart(d, member, entry);
}

inline bool NXDBranchResolver::tagAtPlace(const CLumoDictionaryInfo* d, const LumoMemberLinks& member,
                                          TagPlace& place)
{
    settleTagPlace(d, member, place);
    // Mostly the first candidate is the one there: it is compared without
    // the unit, which is read only when the walk needs it.
    if (place.unitRead && !(place.readable && member.lumo->tag.c_str()[0] == place.unit)) return false;
    const int32_t end = tagEnd(d, member, place.at);
    if (end < 0) return false;
    reader().iOffset = end;
    return true;
}

inline bool NXDBranchResolver::tagUnitAtPlace(const CLumoDictionaryInfo* d, const LumoMemberLinks& tagged,
                                              TagPlace& place, unsigned short& unit) const
{
    settleTagPlace(d, tagged, place);
    if (!place.unitRead) {
        place.readable = iMatcher.unitAt(place.at, place.unit);
        place.unitRead = true;
    }
    unit = place.unit;
    return place.readable;
}

// The search's tests of a level's candidates: a tagged one from the level's
// tag place without trace, every other (and every one under trace, whose
// record names each test) on the search copy, moved to it first.
class NXDBranchResolver::SiblingTest {
public:
    SiblingTest(NXDBranchResolver& resolver, NXDModelIteratorPath& path, const CLumoDictionaryInfo* d)
        : iResolver(resolver), iPath(path), iDict(d), iEvery(VornLog::isActive(VornLog::Trace))
    {
    }
    LumoCandidate test(int32_t member, const LumoMemberLinks& links)
    {
        if (!iEvery && links.lumo->bitstreamTest == TAG_TEST) {
            // Only the candidate found is made a position.
            if (!iResolver.tagAtPlace(iDict, links, iTags)) return LumoCandidate::ABSENT;
            standOn(member);
            return LumoCandidate::PRESENT;
        }
        standOn(member);
        return iResolver.isPresentInBitstreamInner(iPath) ? LumoCandidate::PRESENT : LumoCandidate::ABSENT;
    }
    bool everyCandidate() const { return iEvery; }
    bool tagUnit(const LumoMemberLinks& tagged, unsigned short& unit)
    {
        return iResolver.tagUnitAtPlace(iDict, tagged, iTags, unit);
    }
    // Moves the search copy's top to member: the top itself, or a later row
    // of its level.
    void standOn(int32_t member)
    {
        const int32_t at = iPath.getCurrentPosition()->getMemberIndex();
        if (at == member) return;
        // Under trace the walk steps row by row, and the step is recorded
        // as the iterator's own.
        if (iEvery && member == at + 1 && iPath.moveToNextSibling()) return;
        iPath.moveToSiblingMember(member);
    }

private:
    NXDBranchResolver& iResolver;
    NXDModelIteratorPath& iPath;
    const CLumoDictionaryInfo* iDict;
    const bool iEvery;
    TagPlace iTags;
};

// The tests searchLevelInPlace decides with, on the live iterator: a tag, a
// group indicator, a member nothing identifies (taken as there); any other
// needs the search copy, and the search decides.
class NXDBranchResolver::InPlaceTest {
public:
    InPlaceTest(NXDBranchResolver& resolver, const CLumoDictionaryInfo* d) : iResolver(resolver), iDict(d) {}
    LumoCandidate test(int32_t, const LumoMemberLinks& links)
    {
        switch (links.lumo->bitstreamTest) {
        case TAG_TEST:
            return iResolver.tagAtPlace(iDict, links, iTags) ? LumoCandidate::PRESENT : LumoCandidate::ABSENT;
        case GROUP_INDICATOR_TEST:
            return iResolver.groupIndicatorTest(iDict, links, iIndicators) ? LumoCandidate::PRESENT
                                                                           : LumoCandidate::ABSENT;
        case NO_BITSTREAM_TEST:
            iResolver.assumePresent(links);
            return LumoCandidate::PRESENT;
        default:
            return LumoCandidate::UNDECIDED;
        }
    }
    bool everyCandidate() const { return false; }
    bool tagUnit(const LumoMemberLinks& tagged, unsigned short& unit)
    {
        return iResolver.tagUnitAtPlace(iDict, tagged, iTags, unit);
    }

private:
    NXDBranchResolver& iResolver;
    const CLumoDictionaryInfo* iDict;
    TagPlace iTags;
    IndicatorPlace iIndicators;
};

// The levels the answers decided in place search, on the live iterator:
// the walk across them is the search's (lumoSearchUpward), with the tests
// that need no search copy. Where one would (another kind of test, a
// first-child marker, open content the parse stands in) or no level is
// left, the walk ends undecided, and the search decides.
class NXDBranchResolver::InPlaceLevels {
public:
    InPlaceLevels(NXDBranchResolver& resolver, MarkupIdentifier& markup)
        : iResolver(resolver), iMarkup(markup), iDepth(resolver.iLive.getDepth()), iLevel(iDepth - 2)
    {
    }
    LumoLevelEntry enter()
    {
        iPosition = iResolver.iLive.getParentPosition(iUp);
        // Open content is a level of the search but none of the parse.
        if (isOpenContent(iPosition->getMemberIndex())) return LumoLevelEntry::UNDECIDED;
        return iMarkup.meaning == NO_MEANING || iMarkup.level == iLevel ? LumoLevelEntry::SEARCH
                                                                         : LumoLevelEntry::PASS;
    }
    const CLumoDictionaryInfo* dictionary() const { return iPosition->getDictionary(); }
    LumoWalkLevel place() const { return placeOf(*iPosition); }
    // A member that cannot occur again needs none of the repeat rules
    // (whose trace is off here).
    bool repeatsAllowed() const
    {
        const LumoMemberLinks* links = NXDModelInterface::memberLinks(*iPosition);
        return links && CLumoDictionaryInfo::isRepeating(*links->row) &&
               iResolver.repeatsAllowed(*iPosition, iMarkup.meaning);
    }
    LumoCandidate repeat()
    {
        const NXDItemIdentity& position = *iPosition;
        const CLumoDictionaryInfo* d = position.getDictionary();
        const LumoMemberLinks* links = NXDModelInterface::memberLinks(position);
        NXDItemIdentityFactory* factory = iResolver.factory();
        switch (links->lumo->bitstreamTest) {
        case TAG_TEST:
            if (!iResolver.tagMatches(d, *links)) return LumoCandidate::ABSENT;
            iAnswer = iResolver.found(iUp, factory->getCopy(position), nullptr);
            return LumoCandidate::PRESENT;
        case COMPLEX_CONTENT_TEST: {
            // Another occurrence of a structure: its first member's tag.
            if (!NXDModelInterface::isTypePresent(position)) return LumoCandidate::ABSENT;
            const int32_t first = d->prf_getSMDTypeDefinition(position.getTypeIndex()).firstMemberIndex;
            const LumoMemberLinks* child = d->getMemberLinks(first);
            if (!child) return LumoCandidate::ABSENT;
            if (child->lumo->bitstreamTest != TAG_TEST) return LumoCandidate::UNDECIDED;
            if (iResolver.tagMatches(d, *child)) {
                NXDPooledIdentity copy(factory, factory->getCopy(position));
                NXDPooledIdentity member(factory, NXDModelInterface::newMemberPosition(*factory, d, first));
                iAnswer = iResolver.found(iUp, copy.take(), member.take());
                return LumoCandidate::PRESENT;
            }
            // A missing mandatory first member of an unstarted ordered
            // structure ends the test; else its later members may be there.
            if (!CLumoDictionaryInfo::isOrdered(child->parent->composition) || child->row->minOccurs < 1)
                return LumoCandidate::UNDECIDED;
            return LumoCandidate::ABSENT;
        }
        default:
            return LumoCandidate::UNDECIDED;
        }
    }
    LumoLevelEntry siblings()
    {
        if (!iResolver.siblingsAllowed(*iPosition, iMarkup.meaning)) return LumoLevelEntry::PASS;
        iResolver.iStructureStarted = true;
        // A first-child marker stands for a member not yet known.
        if (!NXDModelInterface::memberLinks(*iPosition)) return LumoLevelEntry::UNDECIDED;
        return LumoLevelEntry::SEARCH;
    }
    bool started() const { return iResolver.iStructureStarted; }
    // The search's walk over the level, with the tests that need no search
    // copy: any other kind of test leaves the answer to the search.
    LumoWalkEnd walk(int32_t first, bool mandatoryStops)
    {
        const CLumoDictionaryInfo* d = iPosition->getDictionary();
        InPlaceTest test(iResolver, d);
        const LumoWalkEnd end = lumoSearchLevel(*d, first, mandatoryStops, test);
        switch (end.outcome) {
        case LumoWalkEnd::FOUND:
            iAnswer = iResolver.found(iUp, NXDModelInterface::newMemberPosition(*iResolver.factory(), d, end.member),
                                      nullptr);
            return end;
        case LumoWalkEnd::MISSING_MANDATORY:
        case LumoWalkEnd::LEVEL_ENDED:
            return end;
        default:
            return {end.member, LumoWalkEnd::UNDECIDED};
        }
    }
    LumoLevelFound noMember() const { return LumoLevelFound::UNDECIDED; }
    // Open content is the search's second look.
    bool looksForOpenContent() const { return false; }
    bool openTag(int32_t, bool) const { return false; }
    LumoLevelNext next()
    {
        if (iMarkup.meaning == NO_MEANING) return LumoLevelNext::ON;
        const int32_t offset = iResolver.iMatcher.getAlternativeMarkup(iMarkup);
        // No meaning left: the search with open content decides.
        if (iMarkup.meaning == NO_MEANING || iMarkup.meaning == GROUP_TERMINATOR) return LumoLevelNext::STOP;
        iResolver.reader().iOffset = offset;
        return LumoLevelNext::AGAIN;  // the same level for the new meaning
    }
    bool up()
    {
        if (iUp + 1 >= iDepth) return false;
        --iLevel;
        ++iUp;
        return true;
    }
    bool endsByItsOwnLength() const { return iResolver.endsByItsOwnLength(*iResolver.iLive.getParentPosition(iUp)); }

    int32_t levelsUp() const { return iUp; }
    InPlace answer() const { return iAnswer; }

private:
    NXDBranchResolver& iResolver;
    MarkupIdentifier& iMarkup;
    const int32_t iDepth;
    int32_t iLevel;
    // The level searched is that of the live entry iUp below the top.
    int32_t iUp = 0;
    const NXDItemIdentity* iPosition = nullptr;
    InPlace iAnswer = UNDECIDED;
};

NXDBranchResolver::InPlace NXDBranchResolver::searchSiblingInPlace(MarkupIdentifier& markup, bool siblingsOnly)
{
    if (VornLog::isActive(VornLog::Trace)) return UNDECIDED;
    // Below depth 2 the search's level is no level of the message.
    if (iLive.getDepth() < 2) return UNDECIDED;
    const int32_t entry = reader().iOffset;
    const MarkupIdentifier kept = markup;
    const NXDTerminatingMarkupMatcher::RecognitionState recognition = iMatcher.getRecognitionState();
    // As in the search's first round.
    iOpenContentAllowed = false;
    {
        InPlaceLevels levels(*this, markup);
        const LumoLevelsEnd end = lumoSearchUpward(levels, siblingsOnly);
        if (end.outcome == LumoLevelsEnd::FOUND) {
            iLengthOfMatch = -2;
            return levels.answer();
        }
        if (end.outcome == LumoLevelsEnd::OWN_LENGTH) {
            // Only the ended levels: the structure decides for itself.
            iPath->clearCachedPath();
            for (int32_t i = 0; i < levels.levelsUp(); ++i) iPath->addUpwardMoveToCachedPath();
            iLengthOfMatch = -2;
            return IN_PATH;
        }
    }
    iMatcher.setRecognitionState(recognition);
    markup = kept;
    reader().iOffset = entry;
    return UNDECIDED;
}

NXDBranchResolver::InPlace NXDBranchResolver::found(int32_t up, NXDItemIdentity* position, NXDItemIdentity* child)
{
    if (up == 0 && !child) {
        iLive.replaceTop(position);  // takePosition's moves: no trace here, two or more deep
        position->incrementRepeatIndex();
        return MOVED;
    }
    NXDPooledIdentity owned(factory(), position);
    NXDPooledIdentity below(factory(), child);
    // The positions wait in the path, after the levels that end first, as the search leaves them.
    iPath->clearCachedPath();
    for (int32_t i = 0; i < up; ++i) iPath->addUpwardMoveToCachedPath();
    iPath->setStartPosition(owned.take());
    if (below.get()) iPath->moveToChild(below.take());
    return IN_PATH;
}

// --- the searches --------------------------------------------------------------------------

bool NXDBranchResolver::searchForChild()
{
    const int32_t entry = reader().iOffset;
    iPath->clearCachedPath();
    iPath->setStartPosition();
    if (!iPath->getCurrentPosition()) return false;
    const NXDItemIdentity* parent = iLive.getParentPosition();
    if (!parent) {
        iStructureStarted = true;
    } else {
        const BITSTREAM_TEST test = bitstreamTestOf(*parent);
        iStructureStarted = test == TAG_TEST || test == GROUP_INDICATOR_TEST || test == DATA_PATTERN_TEST;
    }
    if (doesBitstreamMatchComplexTypeContent(*iPath)) return true;
    iPath->clearCachedPath();
    // Whatever a test read on the way (an open tag that was then refused) is
    // given back: a child search that answers no consumes nothing.
    reader().iOffset = entry;
    return false;
}

// One level of the search on the search copy (lumoSearchSiblings): its
// candidates from the copy's position, moved along them; the tests that
// read the message; open content in the search's second round.
class NXDBranchResolver::SiblingLevel {
public:
    SiblingLevel(NXDBranchResolver& resolver, NXDModelIteratorPath& path) : iResolver(resolver), iPath(path) {}
    bool started() const { return iResolver.iStructureStarted; }
    // The copy moves to the walk's first candidate as the iterator does
    // (its next row skips a member that never occurs); without one the
    // level has ended where it stands.
    LumoWalkEnd walk(int32_t, bool mandatoryStops)
    {
        NXDItemIdentity* current = iPath.getCurrentPosition();
        bool candidate;
        if (current->getMemberIndex() == NXD_FIRST_CHILD_MARKER) {
            candidate = iPath.replaceFirstChildMarkerWithActualFirstChild(current);
        } else if (CLumoDictionaryInfo::isUnordered(iResolver.iModelInterface.GetParentTypeComposition(*current))) {
            iResolver.debugTrace(kFunction, "The structure is unordered - moving to the first sibling before "
                                            "searching this structure");
            candidate = iPath.moveToFirstSibling();
        } else {
            candidate = iPath.moveToNextSibling();
        }
        if (!candidate) return {-1, LumoWalkEnd::LEVEL_ENDED};
        // The walk over the level's candidates the writer asks too
        // (LumoTagWalk), with the tests that read the message.
        const NXDItemIdentity& first = *iPath.getCurrentPosition();
        const CLumoDictionaryInfo* d = first.getDictionary();
        if (!d) return {first.getMemberIndex(), LumoWalkEnd::NO_MEMBER};
        SiblingTest test(iResolver, iPath, d);
        const LumoWalkEnd end = lumoSearchLevel(*d, first.getMemberIndex(), mandatoryStops, test);
        switch (end.outcome) {
        case LumoWalkEnd::MISSING_MANDATORY:
            test.standOn(end.member);
            iResolver.debugTrace(kFunction, "Found a missing mandatory member of an unstarted ordered structure. "
                                            "Remaining members of the structure will not be searched");
            break;
        case LumoWalkEnd::LEVEL_ENDED:
            // The search copy stands on the last candidate, where open
            // content is looked for.
            test.standOn(end.member);
            break;
        default:
            break;
        }
        return end;
    }
    // A position on no member row: nothing identifies it, and it is taken
    // as there.
    LumoLevelFound noMember()
    {
        return iResolver.isPresentInBitstreamInner(iPath) ? LumoLevelFound::MEMBER : LumoLevelFound::NOTHING;
    }
    bool looksForOpenContent() const { return iResolver.iOpenContentAllowed; }
    bool openTag(int32_t, bool)
    {
        iResolver.debugTrace(kFunction, "No match among the declared members of this structure - looking for open "
                                        "or open-defined content");
        return iResolver.isOpenSiblingPresentInBitstream(iPath);
    }

protected:
    static constexpr const char* kFunction = "NXDBranchResolver::isSiblingPresentInBitstream";
    NXDBranchResolver& iResolver;
    NXDModelIteratorPath& iPath;
};

// The levels the search walks across (lumoSearchUpward), on the search
// copy: each level's start is a fresh copy of the live entry, and a level
// left is recorded as one that ends, unless it is open content, which is
// parsed inside the level of the member it follows and so leaves no parse
// level (it is counted instead). The markup that ended the previous member
// names the level it may end, and its other meanings are taken in turn.
class NXDBranchResolver::SearchLevels : public NXDBranchResolver::SiblingLevel {
public:
    SearchLevels(NXDBranchResolver& resolver, MarkupIdentifier& markup)
        : SiblingLevel(resolver, *resolver.iPath), iMarkup(markup), iHasMarkup(markup.meaning != NO_MEANING),
          iLevel(resolver.iLive.getDepth() - 2)
    {
    }
    LumoLevelEntry enter()
    {
        iResolver.debugTrace(kFunction, "Searching level ", iLevel);
        iStartMember = iPath.getCurrentPosition()->getMemberIndex();
        if (!iHasMarkup || iMarkup.level == iLevel) return LumoLevelEntry::SEARCH;
        iResolver.debugTrace(kFunction, "Level ", iLevel,
                             "will not be searched, because it is not allowed by the preceding markup");
        return LumoLevelEntry::PASS;
    }
    const CLumoDictionaryInfo* dictionary() const { return iPath.getCurrentPosition()->getDictionary(); }
    LumoWalkLevel place() const { return placeOf(*iPath.getCurrentPosition()); }
    bool repeatsAllowed() const { return iResolver.repeatsAllowed(*iPath.getCurrentPosition(), iMarkup.meaning); }
    LumoCandidate repeat()
    {
        return iResolver.isPresentInBitstreamInner(iPath) ? LumoCandidate::PRESENT : LumoCandidate::ABSENT;
    }
    LumoLevelEntry siblings()
    {
        if (!iResolver.siblingsAllowed(*iPath.getCurrentPosition(), iMarkup.meaning)) return LumoLevelEntry::PASS;
        iResolver.iStructureStarted = true;
        return LumoLevelEntry::SEARCH;
    }
    LumoLevelNext next()
    {
        if (!iHasMarkup) return LumoLevelNext::ON;
        iResolver.debugTrace(kFunction, "Seeking an alternative meaning for the previous terminating markup");
        const int32_t offset = iResolver.iMatcher.getAlternativeMarkup(iMarkup);
        if (iMarkup.meaning == NO_MEANING) {
            iResolver.debugTrace(kFunction, "No further meanings for the previous terminating markup. Terminating "
                                            "search");
            return LumoLevelNext::STOP;
        }
        if (iMarkup.meaning == GROUP_TERMINATOR) {
            iResolver.debugTrace(kFunction, "The alternative markup meaning is Group Terminator. Terminating search");
            return LumoLevelNext::STOP;
        }
        iResolver.reader().iOffset = offset;
        iResolver.debugTrace(kFunction, "Alternative meaning found for the previous terminating markup at level ",
                             iMarkup.level);
        if (isOpenContent(iStartMember)) return LumoLevelNext::ON;
        // The tests moved the search copy along the candidates: start the
        // level afresh for the new meaning.
        iPath.setStartPosition(iPath.getCopiedStartPosition(iOpenLevels));
        return iPath.getCurrentPosition() ? LumoLevelNext::AGAIN : LumoLevelNext::STOP;
    }
    bool up()
    {
        if (!iPath.moreLevelsToSearch(iOpenLevels)) {
            iResolver.debugTrace(kFunction, "All levels have been searched and no match was found. Terminating "
                                            "search");
            return false;
        }
        --iLevel;
        iResolver.debugTrace(kFunction, "No match found at current level. Moving up to level ", iLevel);
        const bool leftOpenContent = isOpenContent(iPath.getCurrentPosition()->getMemberIndex());
        if (leftOpenContent) {
            ++iOpenLevels;
            iResolver.debugTrace(kFunction, "Current level is open-defined. Incrementing number of open levels. New "
                                            "value is ",
                                 iOpenLevels);
        } else {
            iPath.addUpwardMoveToCachedPath();  // gives the level's start copy back
        }
        NXDPooledIdentity next(iResolver.factory(), iPath.getCopiedStartPosition(iOpenLevels));
        if (!next.get()) return false;
        // Where the structure decides by its own length or pattern whether
        // anything follows inside it, the path holds only the ended levels.
        iEnded = !leftOpenContent && iResolver.endsByItsOwnLength(*next);
        if (!iEnded) iPath.setStartPosition(next.take());
        return true;
    }
    bool endsByItsOwnLength() const { return iEnded; }

private:
    static constexpr const char* kFunction = "NXDBranchResolver::searchForSibling";
    MarkupIdentifier& iMarkup;
    const bool iHasMarkup;
    int32_t iLevel;
    int32_t iOpenLevels = 0;
    int32_t iStartMember = 0;
    bool iEnded = false;
};

bool NXDBranchResolver::searchForSibling(MarkupIdentifier& markup, bool siblingsOnly)
{
    iPath->clearCachedPath();
    iPath->setStartPosition(iPath->getCopiedStartPosition(0));
    const int32_t entry = reader().iOffset;
    bool found = false;
    if (iPath->getCurrentPosition()) {
        SearchLevels levels(*this, markup);
        const LumoLevelsEnd end = lumoSearchUpward(levels, siblingsOnly);
        found = end.outcome == LumoLevelsEnd::FOUND || end.outcome == LumoLevelsEnd::OPEN_CONTENT ||
                end.outcome == LumoLevelsEnd::OWN_LENGTH;
    }
    if (!found) {
        iPath->clearCachedPath();
        reader().iOffset = entry;
    }
    return found;
}

bool NXDBranchResolver::endsByItsOwnLength(const NXDItemIdentity& position) const
{
    const prf_LUMO_TYPE_DEFINITION* type = lumoTypeOf(position);
    if (!type) return false;
    // The member row's tag where there is a member, else the element's.
    const int32_t separation = type->dataElementSeparation;
    return CLumoDictionaryInfo::endsByItsOwnLength(
        separation, separation == TAGGED_ENCODED_LENGTH && iModelInterface.GetTag(position).length() != 0);
}

// --- rules ----------------------------------------------------------------------------------

bool NXDBranchResolver::repeatsAllowed(const NXDItemIdentity& position, int32_t meaning) const
{
    static const char* const function = "NXDBranchResolver::repeatsAllowed";
    if (!NXDModelInterface::isMemberPresent(position)) return false;
    const prf_SMD_TYPEMEMBER_DEFINITION& row = memberRow(position);
    if (!CLumoDictionaryInfo::isRepeating(row)) {
        debugTrace(function, "Current position does not repeat");
        return false;
    }
    const int64_t occurrences = int64_t{position.getRepeatIndex()} + 1;
    bool allowed = row.maxOccurs == -1 || occurrences < row.maxOccurs;
    const int32_t parentSeparation = iModelInterface.GetParentDataElementSeparation(position);
    if (meaning == DELIMITER && parentSeparation == TAGGED_DELIMITED) {
        debugTrace(function, "Allowing delimiter to be interpreted as Repeating Element Delimiter because parent Data "
                             "Element Separation is Tagged Delimited");
        meaning = REPEATING_ELEMENT_DELIMITER;
    }
    if (!allowed) {
        if (parentSeparation == USE_DATA_PATTERN) {
            debugTrace(function, "Ignoring maxOccurs because parent Data Element Separation is Use Data Pattern. "
                                 "Repeats will cease when bitstream no longer matches the data pattern.");
            allowed = true;
        } else if (iOpenContentAllowed) {
            debugTrace(function, "Ignoring maxOccurs because Open/Open defined content is allowed");
            allowed = true;
        }
    }
    return (meaning == NO_MEANING || meaning == REPEATING_ELEMENT_DELIMITER) && allowed;
}

bool NXDBranchResolver::siblingsAllowed(const NXDItemIdentity& position, int32_t meaning) const
{
    static const char* const function = "NXDBranchResolver::siblingsAllowed";
    if (meaning != NO_MEANING && meaning != DELIMITER) {
        debugTrace(function, "Siblings not allowed because previous markup was not a delimiter");
        return false;
    }
    if (!compositionCanHaveSiblings(position)) return false;
    const int32_t member = position.getMemberIndex();
    if (member < 0 && member != NXD_FIRST_CHILD_MARKER) {
        debugTrace(function, "Sibling not allowed because current position is open or open-defined (or is the "
                             "message root)");
        return false;
    }
    return true;
}

bool NXDBranchResolver::compositionCanHaveSiblings(const NXDItemIdentity& position) const
{
    return CLumoDictionaryInfo::holdsSiblings(iModelInterface.GetParentTypeComposition(position));
}

// --- tests ----------------------------------------------------------------------------------

bool NXDBranchResolver::isSiblingPresentInBitstream(NXDModelIteratorPath& path)
{
    const NXDItemIdentity* current = path.getCurrentPosition();
    if (!current || !current->getDictionary()) return false;
    SiblingLevel level(*this, path);
    const LumoLevelFound found = lumoSearchSiblings(*current->getDictionary(), level, placeOf(*current));
    return found == LumoLevelFound::MEMBER || found == LumoLevelFound::OPEN_CONTENT;
}

bool NXDBranchResolver::isPresentInBitstreamInner(NXDModelIteratorPath& path)
{
    const NXDItemIdentity& position = *path.getCurrentPosition();
    switch (bitstreamTestOf(position)) {
    case TAG_TEST:
        return tagTest(position);
    case GROUP_INDICATOR_TEST:
        return groupIndicatorTest(position);
    case DATA_PATTERN_TEST:
        return doesBitstreamMatchDataPattern(position);
    case COMPLEX_CONTENT_TEST: {
        StructureStarted notStarted(*this, false);
        return doesBitstreamMatchComplexTypeContent(path);
    }
    case NO_BITSTREAM_TEST:
    default:
        return assumePresent(position);
    }
}

void NXDBranchResolver::assumePresent(const LumoMemberLinks& member)
{
    if (member.lineBreaksSkipped) reader().iOffset = iMatcher.skipSegmentLayout(reader().iOffset);
}

bool NXDBranchResolver::assumePresent(const NXDItemIdentity& position)
{
    if (NXDModelInterface::isTypePresent(position) &&
        position.getDictionary()->prf_getSMDTypeDefinition(position.getTypeIndex()).GetLogicalType() == 0)
        skipLineBreaksBetweenSegments(position);
    // Traced under the name of the test it belongs to.
    debugTrace("NXDBranchResolver::isPresentInBitstreamInner",
               "It is not possible to detect whether this item is present in the bitstream, so the "
               "parser is assuming that it is present");
    return true;
}

int32_t NXDBranchResolver::tagStartPastLayout(const CLumoDictionaryInfo* d, const LumoMemberLinks& member,
                                              int32_t at) const
{
    at = iMatcher.skipUnits(at, isWhitespace);
    if (!member.segmentOfText) return at;
    return skipEmptySegments(iModelInterface.GetServiceStringMarkup(d, member.lumoParent->delimiter), at);
}

int32_t NXDBranchResolver::skipEmptySegments(const MarkupString& delimiter, int32_t at) const
{
    // An empty segment is its terminator alone: the parent's delimiter
    // where a segment's tag is due. Nothing of it reaches the tree, as
    // nothing of the layout between segments does.
    const VornWstring& text = delimiter.getValue();
    if (text.length() == 0 || delimiter.containsHexValue()) return at;
    for (int32_t after; (after = iMatcher.matchUnits(text.c_str(), text.length(), at)) > at;)
        at = iMatcher.skipUnits(after, isWhitespace);
    return at;
}

inline int32_t NXDBranchResolver::tagEnd(const CLumoDictionaryInfo* d, const LumoMemberLinks& member,
                                         int32_t at) const
{
    const VornWstring* tag = nullptr;
    const VornWstring* separator = nullptr;
    iModelInterface.GetTagAndParentTagDataSeparator(d, member, tag, separator);
    int32_t end = iMatcher.matchUnits(tag->c_str(), tag->length(), at);
    if (end >= 0 && separator) end = iMatcher.matchUnits(separator->c_str(), separator->length(), end);
    if (end >= 0) return end;
    // Mostly another tag is there: its first unit tells.
    unsigned short unit = 0;
    if (!member.segmentOfText || !iMatcher.unitAtQuickly(at, unit) || unit != member.lumo->tag.c_str()[0]) return -1;
    return tagAloneEnd(member, at);
}

int32_t NXDBranchResolver::tagAloneEnd(const LumoMemberLinks& member, int32_t at) const
{
    // What follows the tag would end the segment's first field at once: the
    // segment has no fields, as when its tag-data separator were there.
    if (!member.segmentOfText) return -1;
    const VornWstring& tag = member.lumo->tag;
    const int32_t end = iMatcher.matchUnits(tag.c_str(), tag.length(), at);
    return end >= 0 && iMatcher.endsTextAt(end) ? end : -1;
}

bool NXDBranchResolver::tagTest(const NXDItemIdentity& position)
{
    if (!VornLog::isActive(VornLog::Trace)) {
        // Every candidate member is tested: tag and separator are compared
        // where they are kept, with no string joined for the test.
        if (const LumoMemberLinks* links = NXDModelInterface::memberLinks(position))
            return tagMatches(position.getDictionary(), *links);
        // No member row: no tag to compare, only the white space skipped.
        skipPreTagWhitespace(position);
        return true;
    }
    const int32_t entry = reader().iOffset;
    const LumoMemberLinks* links = NXDModelInterface::memberLinks(position);
    if (links)
        reader().iOffset = tagStart(position.getDictionary(), *links, entry);
    else
        skipPreTagWhitespace(position);
    VornWstring text;
    iModelInterface.GetTagAndParentTagDataSeparator(position, text);
    if (iScanner->bitStreamMatchesData(text, -1, true)) return true;
    if (links) {
        const int32_t end = tagAloneEnd(*links, reader().iOffset);
        if (end >= 0) {
            debugTrace("NXDBranchResolver::tagTest", "The tag is followed by markup that ends it: a segment without "
                                                     "fields");
            reader().iOffset = end;
            return true;
        }
    }
    // The white space before a tag that is not there is not consumed either.
    reader().iOffset = entry;
    return false;
}

bool NXDBranchResolver::tagMatches(const CLumoDictionaryInfo* d, const LumoMemberLinks& member)
{
    const int32_t at = tagEnd(d, member, tagStart(d, member, reader().iOffset));
    if (at < 0) return false;
    reader().iOffset = at;
    return true;
}

bool NXDBranchResolver::groupIndicatorTest(const NXDItemIdentity& position)
{
    const int32_t entry = reader().iOffset;
    skipLineBreaksBetweenSegments(position);
    if (iScanner->bitStreamMatchesData(groupIndicatorOf(position), -1, false)) return true;
    reader().iOffset = entry;
    return false;
}

const MarkupString& NXDBranchResolver::groupIndicatorOf(const CLumoDictionaryInfo* d,
                                                       const LumoMemberLinks& member) const
{
    if (!NXDModelInterface::isTypeIndexPresent(d, member.positionType)) return emptyMarkup();
    return iModelInterface.GetServiceStringMarkup(
        d, d->getLumoTypeDefinitions()[static_cast<size_t>(member.positionType)].groupIndicator);
}

bool NXDBranchResolver::groupIndicatorTest(const CLumoDictionaryInfo* d, const LumoMemberLinks& member)
{
    const int32_t entry = reader().iOffset;
    skipLineBreaksBetweenSegments(d, member);
    if (iScanner->bitStreamMatchesData(groupIndicatorOf(d, member), -1, false)) return true;
    reader().iOffset = entry;
    return false;
}

bool NXDBranchResolver::groupIndicatorTest(const CLumoDictionaryInfo* d, const LumoMemberLinks& member,
                                           IndicatorPlace& place)
{
    const MarkupString& indicator = groupIndicatorOf(d, member);
    // An indicator given in hexadecimal is compared as bytes.
    if (indicator.containsHexValue()) return groupIndicatorTest(d, member);
    settlePlace(d, member, place);
    // What the scanner compares with trace off, straight from the matcher;
    // the unit there is read only where a comparison would read it.
    const VornWstring& text = indicator.getValue();
    if (text.length() > 0) {
        readPlaceUnit(place);
        if (place.readable && text.c_str()[0] != place.unit) return false;
    }
    if (place.at < 0 || iMatcher.matchUnits(text.c_str(), text.length(), place.at) < 0) return false;
    // The line breaks before a found indicator stay skipped.
    reader().iOffset = place.at;
    return true;
}

void NXDBranchResolver::skipLineBreaksBetweenSegments(const NXDItemIdentity& position)
{
    if (!isTagged(iModelInterface.GetParentDataElementSeparation(position))) return;
    const EMessageStandard standard = messagingStandardOf(position);
    if (standard != 3 && standard != 4) return;
    SpawnableTextBufferReader& r = reader();
    r.iOffset = iMatcher.skipSegmentLayout(r.iOffset);
}

void NXDBranchResolver::skipLineBreaksBetweenSegments(const CLumoDictionaryInfo* d, const LumoMemberLinks& member)
{
    if (!isTagged(member.lumoParent->dataElementSeparation)) return;
    const EMessageStandard standard = d->getLumoMsgSetDefinition().messagingStandard;
    if (standard != 3 && standard != 4) return;
    SpawnableTextBufferReader& r = reader();
    r.iOffset = iMatcher.skipSegmentLayout(r.iOffset);
}

const MarkupString& NXDBranchResolver::groupIndicatorOf(const NXDItemIdentity& position) const
{
    const prf_LUMO_TYPE_DEFINITION* type = lumoTypeOf(position);
    if (!type) return emptyMarkup();
    return iModelInterface.GetServiceStringMarkup(position.getDictionary(), type->groupIndicator);
}

void NXDBranchResolver::skipPreTagWhitespace(const NXDItemIdentity& position)
{
    const EMessageStandard standard = messagingStandardOf(position);
    if (standard != 3 && standard != 4) return;
    SpawnableTextBufferReader& r = reader();
    r.iOffset = iMatcher.skipUnits(r.iOffset, isWhitespace);
}

bool NXDBranchResolver::doesBitstreamMatchComplexTypeContent(NXDModelIteratorPath& path)
{
    static const char* const function = "NXDBranchResolver::doesBitstreamMatchComplexTypeContent";
    ContentDepth depth(*this, path);
    if (!path.moveToFirstChild()) return iOpenContentAllowed && isOpenChildPresentInBitstream(path);
    bool present = isPresentInBitstreamInner(path);
    if (!present) {
        const NXDItemIdentity& first = *path.getCurrentPosition();
        const LumoMemberLinks* links = NXDModelInterface::memberLinks(first);
        if (links && CLumoDictionaryInfo::candidateWalkEnds(
                         *links, CLumoDictionaryInfo::mandatoryStops(links->parent->composition, iStructureStarted))) {
            debugTrace(function, "Found a missing mandatory member of an unstarted ordered structure. Remaining "
                                 "members of the structure will not be searched");
        } else {
            present = isSiblingPresentInBitstream(path);
        }
    }
    if (!present) path.moveToParent();
    return present;
}

bool NXDBranchResolver::doesBitstreamMatchDataPattern(const NXDItemIdentity& position)
{
    static const char* const function = "NXDBranchResolver::doesBitstreamMatchDataPattern";
    SpawnableTextBufferReader& r = reader();
    const int32_t index = iModelInterface.GetDataPatternIndex(position);
    rgxRegularExpression* pattern = nullptr;
    _HEX_ERROR_TYPE hexError = HEX_NO_ERROR;
    if (index >= 0) {
        try {
            pattern = position.getDictionary()->GetDataPatternObject(index, r.getConverter(), r.getCodepage(),
                                                                     hexError, iModelInterface.getThreadContext());
        } catch (const VornException& e) {
            // The regular-expression library's own failure is reported as the
            // parser's, with the library's record nested in it.
            if (e.messageNumber() != RGX_INVALID_PATTERN) throw;
            VORN_THROW(VornParserException, this, function, CP_LUMO_INTERNAL_ERROR,
                       "Failed to create the data pattern object", e);
        }
    }
    if (!pattern) {
        const char* text = nullptr;
        switch (hexError) {
        case HEX_INVALID_CHARACTER:
            text = "Hexadecimal value in pattern contains invalid characters.";
            break;
        case HEX_VALUE_TOO_BIG:
            text = "Hexadecimal value in pattern is too big.";
            break;
        case HEX_NOT_IN_CODE_PAGE:
            text = "Hexadecimal value in pattern is not supported for the message character set.";
            break;
        case HEX_CONVERSION_FAILED:
            internalError(function, "Conversion to Unicode of raw byte in data pattern failed.");
        default:
            internalError(function, "Failed to create the data pattern object");
        }
        VORN_THROW(VornParserException, this, function, CP_LUMO_INVALID_DATA_PATTERN_ERROR, text,
                   iModelInterface.GetTraceName(position), iModelInterface.GetDataPattern(position));
    }

    const int32_t offset = r.iOffset;
    int32_t groups = 0, start = 0, end = 0;
    try {
        if (!pattern->matches(r, offset, iMatch.get())) return false;
        groups = iMatch->getNoGroups();
        if (groups == 1) {
            start = iMatch->getStartPos(0);
            end = iMatch->getEndPos(0);
        }
    } catch (const VornException& e) {
        if (e.messageNumber() != RGX_MATCH_FAILED && e.messageNumber() != RGX_NO_SUCH_GROUP) throw;
        VORN_THROW(VornParserException, this, function, CP_LUMO_INTERNAL_ERROR, "Failed to match the data pattern", e);
    }
    if (groups != 1) {
        debugTrace(function, "A data pattern has been matched but the number of pattern groups matched should be 1 - "
                             "the value returned is not 1");
        internalError(function, "The number of groups matched does not equal 1");
    }
    iLengthOfMatch = end - start;
    debugTrace(function, "Data pattern matched. Length of match is ", iLengthOfMatch);
    return iLengthOfMatch >= 0 && r.getEndOffset() - offset >= iLengthOfMatch;
}

bool NXDBranchResolver::isOpenSiblingPresentInBitstream(NXDModelIteratorPath& path)
{
    const NXDItemIdentity& position = *path.getCurrentPosition();
    if (position.getMemberIndex() == NXD_FIRST_CHILD_MARKER) {
        const prf_LUMO_TYPE_DEFINITION* type = lumoTypeOf(position);
        if (!type) return false;
        const MarkupString& separator =
            iModelInterface.GetServiceStringMarkup(position.getDictionary(), type->tagDataSeparator);
        return acceptOpenContent(path, separator, type->tagLength, type->dataElementSeparation,
                                 iModelInterface.GetServiceStringMarkup(position.getDictionary(), type->delimiter),
                                 false);
    }
    return acceptOpenContent(path, iModelInterface.GetParentTagDataSeparator(position),
                             iModelInterface.GetParentTagLength(position),
                             iModelInterface.GetParentDataElementSeparation(position),
                             iModelInterface.GetParentDelimiter(position), false);
}

bool NXDBranchResolver::isOpenChildPresentInBitstream(NXDModelIteratorPath& path)
{
    const NXDItemIdentity& position = *path.getCurrentPosition();
    const prf_LUMO_TYPE_DEFINITION* type = lumoTypeOf(position);
    if (!type) return false;
    const int32_t composition = position.getDictionary()->prf_getSMDTypeDefinition(position.getTypeIndex()).composition;
    if (!CLumoDictionaryInfo::readsOpenChild(composition)) return false;
    return acceptOpenContent(path,
                             iModelInterface.GetServiceStringMarkup(position.getDictionary(), type->tagDataSeparator),
                             type->tagLength, type->dataElementSeparation,
                             iModelInterface.GetServiceStringMarkup(position.getDictionary(), type->delimiter), true);
}

bool NXDBranchResolver::acceptOpenContent(NXDModelIteratorPath& path, const MarkupString& separator,
                                          int32_t tagLength, int32_t separation, const MarkupString& delimiter,
                                          bool asChild)
{
    static const char* const function = "NXDBranchResolver::acceptOpenContent";
    if (!isTagged(separation)) {
        debugTrace(function, "Parent structure is not tagged, so it cannot contain an open sibling");
        return false;
    }
    const int32_t entry = reader().iOffset;
    NXDPooledIdentity id(factory(), constructOpenOrOpenDefinedId(*path.getCurrentPosition(), separator, tagLength,
                                                                 separation, delimiter));
    if (!id.get()) {
        reader().iOffset = entry;
        return false;
    }
    if (!CLumoDictionaryInfo::readsOpenElement(separation, id->getMemberIndex() != NXD_OPEN_ELEMENT)) {
        debugTrace(function, "Did not find a global element with this tag, so it is not open-defined. Tagged fixed "
                             "length cannot have open content, so returning FALSE");
        reader().iOffset = entry;
        return false;
    }
    debugTrace(function, "Found open or open-defined content");
    if (asChild)
        path.moveToChild(id.take());
    else
        path.moveToSibling(id.take());
    return true;
}

NXDItemIdentity* NXDBranchResolver::constructOpenOrOpenDefinedId(const NXDItemIdentity& like,
                                                                 const MarkupString& separator, int32_t tagLength,
                                                                 int32_t separation, const MarkupString& delimiter)
{
    static const char* const function = "NXDBranchResolver::constructOpenOrOpenDefinedId";
    // An open tag, like a declared one, may follow white space, and in
    // segmented text empty segments.
    skipPreTagWhitespace(like);
    const EMessageStandard standard = messagingStandardOf(like);
    if (CLumoDictionaryInfo::skipsEmptySegments(separation, standard))
        reader().iOffset = skipEmptySegments(delimiter, reader().iOffset);
    {
        KeepRecognition keep(iMatcher);
        if (separator.getValue().length() != 0) {
            iScanner->extractVariableLengthTag(separator, iTag);
        } else if (tagLength > 0 &&
                   int64_t{reader().iOffset} + tagLength < int64_t{reader().getEndOffset()}) {
            // At least one byte must follow a fixed-length tag.
            iScanner->extractFixedLengthTag(tagLength, iTag);
        } else {
            iTag.clear();
        }
    }
    if (!CLumoDictionaryInfo::readsTag(true, iTag.length())) {
        debugTrace(function, "No tag found in bitstream");
        return nullptr;
    }
    debugTrace(function, "Found open or open-defined tag ", static_cast<const VornWstring&>(iTag), "in bitstream");
    NXDPooledIdentity id(factory(), factory()->getInstance(like.getDictionary(), -1, -1, -1, -1));
    iModelInterface.ConstructIdFromTagname(iTag, *id);
    return id.take();
}

void NXDBranchResolver::reset()
{
    iPath->clearCachedPath();
    iMatch->clearDecodedText();
    iLengthOfMatch = -2;
    iTag.clear();
    iStructureStarted = false;
    iOpenContentAllowed = false;
    iContentDepth = 0;
}

void NXDBranchResolver::releaseDecodedText() { iMatch->clearDecodedText(); }

bool NXDBranchResolver::assumeMemberPresent(const LumoMemberLinks& member)
{
    iPath->clearCachedPath();
    iOpenContentAllowed = true;
    assumePresent(member);
    return true;
}
