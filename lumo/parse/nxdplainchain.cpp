// The chain reader of the all-delimited kind. A chain level is an element
// whose type has no markup of its own and one member that repeats without
// bound: a string, or again a chain level (facts in NXDPositionFacts, read
// at load). The generic sets read every value through two or three of them
// (an element, its repetitions, their components).
//
// Such a level is read here the way the level loop reads it, with the same
// pushes, events, items, iterator moves and resolver calls in the same
// order, but without the parser's steps in between and without the general
// close of each nested level: a nested level that has sent its values and
// is followed by its parent's repeating element delimiter, or by markup
// that ends the parent, is closed here as closeLevel would close it. The
// values go through the level loop's own parseSimpleElement, or, for
// strings sent as they stand, through the same text read without the
// cases those rule out (readChainValues). Wherever
// anything else happens (an empty repeat, a markup with another meaning, a
// trace switched on), the level loop takes over from exactly that state:
// the nested level is closed by close(), or left current for the parser's
// next step.
#include "nxdalldelimited.h"

#include "nxdbranchresolver.h"
#include "nxdmodelinterface.h"
#include "nxdmodeliterator.h"
#include "nxdparseitem.h"
#include "nxdparser.h"
#include "nxdscanner.h"
#include "nxdsimpletype.h"
#include "textbufferreader.h"

namespace {

bool isAt(const MarkupIdentifier& markup, const NXDComplexParseItem& item, _MARKUP_MEANING meaning)
{
    return markup.level == item.getLevel() && markup.meaning == meaning;
}

// Records would be written between the steps the chain takes in one, or a
// caller takes one step at a time. Entry records come at the lowest filter
// of those that a step writes (entry, trace, debug entry and the
// iterator's moves): one test asks for them all.
static_assert(VornLog::filterFor(VornLog::Entry) <= VornLog::filterFor(VornLog::Trace) &&
                  VornLog::filterFor(VornLog::Entry) <= VornLog::filterFor(VornLog::DebugEntry) &&
                  VornLog::filterFor(VornLog::Entry) <= VornLog::filterFor(VornLog::DebugExit),
              "a step's records start at entry records");
bool stepped(const NXDParser& parser)
{
    return !parser.runsQuietSteps() || VornLog::isActive(VornLog::Entry);
}

// The facts of the level's one member, when they are known and of a kind
// the chain reads: values, or another chain level.
const NXDPositionFacts* chainMemberOf(const NXDPositionFacts& level)
{
    const NXDPositionFacts* member = level.chainMember;
    if (!level.chainLevel || !member->known || member->tagIndex != level.chainLinks->positionTag ||
        member->typeIndex != level.chainLinks->positionType || !(member->simple || member->chainLevel))
        return nullptr;
    return member;
}

}  // namespace

// checkNextRepeat for a repeat of a chain member, which is taken as present
// without a test: the resolver says so (and drops what it would drop), and
// the repeat is current. checked: the member's links hold no test and no
// line breaks to skip, and its position is of their type.
[[gnu::always_inline]] inline void NXDAllElementsDelimited::presentRepeat(NXDComplexParseItem& child,
                                                                          MarkupIdentifier& markup,
                                                                          bool checked) const
{
    NXDParser& parser = *child.getParser();
    NXDBranchResolver& resolver = *parser.getBranchResolver();
    if (!(checked ? resolver.isRepeatPresentChecked(*child.getIdentity(), child.getMemberLinks())
                  : resolver.isRepeatPresent(*child.getIdentity(), child.getMemberLinks())))
        internalError("NXDAllElementsDelimited::presentRepeat", "A repeat of a chain member is not present");
    parser.setCurrentItem(&child);
    markup.meaning = NO_MEANING;
}

[[gnu::always_inline]] inline bool NXDAllElementsDelimited::readChainValues(NXDComplexParseItem& level,
                                                                           NXDItemIdentity& child,
                                                                           const NXDPositionFacts& facts,
                                                                           MarkupIdentifier& markup, bool& more) const
{
    // Unbounded text with a member row (so no repeat limit and no item),
    // sent as it stands.
    NXDPlainString plain;
    if (!facts.chainText || !plain.take(level, facts))
        return false;
    // The first value follows the level's delimiter unless the member is
    // the level's first; every later one follows a repeating element
    // delimiter.
    const bool afterDelimiter = isAt(markup, level, DELIMITER);
    NXDScanner& scanner = *level.getScanner();
    for (int32_t i = 0;; ++i) {
        child.setRepeatIndex(i);
        markupSpan found;
        scanner.extractDelimitedData(found);
        MarkupIdentifier after = found;
        if (found.text.length > 0) {
            plain.send(level, child, found.text);
        } else if (isEndOfRepeats(level, after)) {
            markup = after;
            break;
        } else if (isTrailingEmptyPosition(level, i > 0 || afterDelimiter, after)) {
            plain.send(level, child, NXDSimpleType::spanOf(VornWstring()));
        }
        markup = after;
        if (!isAt(markup, level, REPEATING_ELEMENT_DELIMITER)) break;
    }
    const bool ended = !isAt(markup, level, DELIMITER) && !isAt(markup, level, REPEATING_ELEMENT_DELIMITER) &&
                       isEndOfLevel(level, markup);
    // The member repeats: its delimiter goes unless the level ends here
    // (and drops it as it closes) or the drop is traced.
    if (VornLog::isActive(VornLog::DebugEntry) || !ended) removeREDFromTMM(level);
    if (ended) level.getModelIterator()->moveToParent();
    more = !ended;
    return true;
}

NXDAllElementsDelimited::ChainRead NXDAllElementsDelimited::readsPlainChain(NXDComplexParseItem& item,
                                                                            MarkupIdentifier& markup) const
{
    NXDParser& parser = *item.getParser();
    // A level of values alone gains nothing here.
    const NXDPositionFacts* level = parser.getParseItemFactory().keptFacts(*item.getIdentity());
    if (!level || !chainMemberOf(*level) || stepped(parser) ||
        item.hasFlag(NXDParseItem::MEMBER_PATH_ROOT) || !parser.getBranchResolver() || !parser.getReader() ||
        item.getModelIterator()->getCurrentPosition() != item.getIdentity())
        return CHAIN_NOT_TAKEN;
    int32_t kept = -1;
    return readChainLevel(item, *level, markup, false, kept) ? CHAIN_ENDS_LEVEL : CHAIN_HANDED_OVER;
}

bool NXDAllElementsDelimited::readChainRepeats(NXDComplexParseItem& level, NXDComplexParseItem& child,
                                               const NXDPositionFacts& facts, MarkupIdentifier& markup,
                                               bool checked) const
{
    return repeatChainLevel(level, child, facts, markup, checked);
}

[[gnu::always_inline]] inline bool NXDAllElementsDelimited::repeatChainLevel(NXDComplexParseItem& level,
                                                                             NXDComplexParseItem& child,
                                                                             const NXDPositionFacts& facts,
                                                                             MarkupIdentifier& markup,
                                                                             bool checked) const
{
    NXDParser& parser = *level.getParser();
    const NXDPositionFacts* member = chainMemberOf(facts);
    NXDTerminatingMarkupMatcher& matcher = *parser.getMatcher();
    const NXDBranchResolver& resolver = *parser.getBranchResolver();
    const SpawnableTextBufferReader& reader = *parser.getReader();
    // The child's repeating element delimiter record, pushed the quick way
    // by the last repeat, is still in force: its pop, and the push of the
    // same record by the next repeat, are left out while nothing in
    // between reads the matcher (the events sent and the repeat test do
    // not). It goes as the pop would have taken it wherever the loop
    // leaves that way.
    bool held = false;
    const auto dropHeld = [&] {
        matcher.removeLastMarkup();
        matcher.setCurrentLevel(child.getLevel() - 1);
        held = false;
    };
    for (;;) {
        // The child is current: the parser's next step would start it.
        if (!member || stepped(parser)) {
            if (held) dropHeld();
            return false;
        }
        // Its delimited start (see startsPlain) and content.
        addLevelToTMM(child);
        int32_t kept = -1;
        if (!readChainLevel(child, facts, markup, held, kept)) return false;
        held = false;
        // closeLevel for the child, where it closes the common way: its
        // values sent, or none and it is no empty position kept, then its
        // parent's repeating element delimiter, or a markup that closes the
        // parent too (closesOnResumption). Else close() closes it.
        const bool repeats = isAt(markup, level, REPEATING_ELEMENT_DELIMITER);
        const bool started = child.hasFlag(NXDParseItem::HOST_NODE_STARTED);
        if (started ? reader.iOffset == child.getStartOffset()
                    : child.hasFlag(NXDParseItem::START_EVEN_IF_EMPTY) ||
                          isTrailingEmptyPosition(level,
                                                  child.getIdentity()->getRepeatIndex() > 0 ||
                                                      child.hasFlag(NXDParseItem::AFTER_DELIMITER),
                                                  markup) ||
                          (repeats && suppressesAbsentDelimiters(level))) {
            close(child, markup);
            return false;
        }
        if (level.hasFlag(NXDParseItem::MEMBER_PATH_ROOT) || VornLog::isActive(VornLog::DebugEntry) ||
            (!repeats && (!isEndOfLevel(level, markup) || parentSpawnsFor(level) || resolver.hasCachedPath()))) {
            close(child, markup);
            return false;
        }
        // The pop finds only the child's record on top, of its level, with
        // the iterator on the child for the repeat test.
        held = repeats && kept >= 0 && matcher.getMarkupCount() == kept &&
               matcher.getCurrentLevel() == child.getLevel() &&
               level.getModelIterator()->getCurrentPosition() == child.getIdentity();
        if (!held) matcher.removeTerminatingMarkupToLevel(-1);
        if (started && !child.hasFlag(NXDParseItem::SUB_TREE_ROOT)) {
            try {
                child.getTypeOfParseItem()->end(child);
            } catch (...) {
                if (held) dropHeld();
                throw;
            }
        }
        if (!repeats) break;
        // A trace switched on by the host as the child ended: the repeat
        // test may read the matcher.
        if (held && stepped(parser)) dropHeld();
        // followChild's next repeat (the member is unbounded).
        child.startRepeat(child.getIdentity()->getRepeatIndex() + 1, reader.iOffset);
        presentRepeat(child, markup, checked);
    }
    child.release();
    // closesNext: the level is current, the iterator on it.
    parser.setCurrentItem(&level);
    level.getModelIterator()->moveToParent();
    return true;
}

bool NXDAllElementsDelimited::readChainLevel(NXDComplexParseItem& level, const NXDPositionFacts& levelFacts,
                                             MarkupIdentifier& markup, bool held, int32_t& kept) const
{
    static const char* const function = "NXDAllElementsDelimited::readChainLevel";
    NXDParser& parser = *level.getParser();
    NXDParseItemFactory& factory = parser.getParseItemFactory();
    NXDModelIterator& iterator = *level.getModelIterator();
    // parseChildren's first step.
    markup = MarkupIdentifier();
    // nextInModelOrder's first step, whose quick move lands on the member's
    // links as a rule: their row occurs (read at load), and the row's entry
    // is the member's.
    bool first = true;
    NXDItemIdentity* child = nullptr;
    const LumoMemberLinks* moved = nullptr;
    const NXDPositionFacts* member = levelFacts.chainMember;
    const NXDPositionFacts* found = nullptr;
    if (iterator.moveToFirstChildQuickly(level.getIdentity(), level.getMemberLinks(), moved, child)) {
        first = false;
        if (moved == levelFacts.chainLinks) {
            found = factory.keptFactsOnRow(*child, *member);
        } else if (moved->row->maxOccurs == 0) {
            moved = nullptr;
        }
    }
    if (!moved) {
        if (!iterator.moveToOccurringMember(first)) internalError(function, "No context in the model iterator");
        child = iterator.getCurrentPosition();
    }
    if (!child) internalError(function, "No context in the model iterator");
    const NXDPositionFacts& facts = found ? *found : factory.factsOf(parser, *child);
    if (&facts != member) internalError(function, "A chain member without its facts");
    // preProcessChild's work for the one member of a chain level: the last
    // member, of a level with no delimiter to drop (unless traced), whose
    // repeating element delimiter goes in; here mostly with no call.
    const uint64_t generation = parser.getModelInterface().getSSGeneration();
    NXDTerminatingMarkupMatcher& matcher = *parser.getMatcher();
    bool quick = facts.chainQuickRed && !VornLog::isActive(VornLog::DebugEntry) &&
                 facts.redGeneration == generation && facts.redForm == NXDPositionFacts::KEPT_UNIT;
    // A record that the caller kept from the last repeat is the one this
    // push makes (the unit was pushed the same way, and its pop left room):
    // it stays. Else it goes now, untraced as its pop was.
    if (!held || !quick) {
        if (held) matcher.removeLastMarkup();
        if (!quick || !matcher.pushReadyUnit(facts.redUnit, REPEATING_ELEMENT_DELIMITER)) {
            preProcessChild(level, *child, facts);
            quick = false;
        }
    }
    kept = quick ? matcher.getMarkupCount() : -1;
    if (facts.simple) {
        // The member ends the level, or the loop goes on past it.
        bool more = false;
        if (!readChainValues(level, *child, facts, markup, more))
            more = parseSimpleElement(level, *child, facts, markup, factory, -1);
        if (more) {
            parseChildren(level, false, markup);
            return false;
        }
        // postProcessLevel (the kind's own) does nothing after a markup of
        // an enclosing level.
        if (!isOfEnclosingLevel(level, markup)) postProcessLevel(level, markup);
        return true;
    }
    // handleComplexChild: the first repeat of the child.
    NXDComplexParseItem* created = factory.getComplexInstance(level, facts);
    created->getIdentity()->setRepeatIndex(0);
    // The member's facts are the level's chain member's, whose links were
    // checked at load.
    presentRepeat(*created, markup, true);
    return repeatChainLevel(level, *created, facts, markup, true);
}

