#include "nxdalldelimited.h"

#include "lumodictionaryinfo.h"
#include "nxdbranchresolver.h"
#include "nxditemidentity.h"
#include "nxdmodelinterface.h"
#include "nxdmodeliterator.h"
#include "nxdparseitem.h"
#include "nxdparser.h"
#include "nxdscanner.h"
#include "textbufferreader.h"
#include "vornmessages.h"
#include "vornthrow.h"

namespace {

NXDTerminatingMarkupMatcher& matcherOf(const NXDParseItem& item) { return *item.getParser()->getMatcher(); }

bool isAt(const MarkupIdentifier& markup, const NXDComplexParseItem& item, _MARKUP_MEANING meaning)
{
    return markup.level == item.getLevel() && markup.meaning == meaning;
}

int32_t readerOffset(const NXDComplexParseItem& item) { return item.getParser()->getReader()->iOffset; }

// The next repeat of a complex child, starting where the reader stands.
void startNextRepeat(NXDComplexParseItem& child, int32_t repeat)
{
    const SpawnableTextBufferReader* reader = child.getParser()->getReader();
    child.startRepeat(repeat, reader ? reader->iOffset : 0);
}

}  // namespace

// Here, beside the read that asks it for every element, so that the
// read takes it without a call.
bool NXDPlainString::take(const NXDComplexParseItem& parent, const NXDPositionFacts& facts)
{
    if (!facts.plainString || VornLog::isActive(VornLog::DebugEntry)) return false;
    // Under these levels a field is fixed only when the level observes
    // element lengths (see fixedField).
    const int32_t separation = parent.getSeparation();
    if ((separation != TAGGED_DELIMITED && separation != ALL_ELEMENTS_DELIMITED) ||
        parent.getTypeRow()->observeElementLength)
        return false;
    // A fresh item is no sub-tree root. The position's ids are those of its
    // value facts.
    iData = facts.plainData;
    iElementId = facts.elementId;
    iMemberId = facts.memberId;
    return true;
}

// --- All Elements Delimited ----------------------------------------------------------------

bool NXDAllElementsDelimited::moreRepeatsAllowed(const NXDItemIdentity& member, int32_t repeatIndex)
{
    const int32_t m = maxOccursOf(member, 1);
    if (m == -1) return true;
    return m > 1 && static_cast<int64_t>(repeatIndex) < static_cast<int64_t>(m) - 1;
}

void NXDAllElementsDelimited::parseFirst(NXDComplexParseItem& item) const
{
    if (!startsPlain(item) && !parseFirstDelimited(item)) return;
    if (isChoice(item)) {
        removeDelimiterFromTMM(item);
        MarkupIdentifier markup;
        writeDelimitedUnresolvedChoice(item, markup);
        close(item, markup);
        return;
    }
    // The loop itself: every level read starts here, and the wrapper that
    // gives the loop its first markup would be one more call for each.
    MarkupIdentifier markup;
    if (item.chainOfLevels()) {
        switch (readsPlainChain(item, markup)) {
        case CHAIN_NOT_TAKEN:
            break;
        case CHAIN_ENDS_LEVEL:
            close(item, markup);
            return;
        case CHAIN_HANDED_OVER:
            return;
        }
    }
    parseChildren(item, true, markup);
}

void NXDAllElementsDelimited::preProcessChild(NXDComplexParseItem& item, const NXDItemIdentity& child,
                                              const NXDPositionFacts& facts) const
{
    // The child's facts answer the type check and whether it repeats.
    checkChildType(item, child, facts.typeFlags);
    // The last member (its row, in its links, has the flag) reads with the
    // level's delimiter gone, unless that drop finds nothing (no delimiter,
    // every repeating element delimiter gone) and is not traced.
    const LumoMemberLinks* links = facts.links;
    if (links ? (links->row->flags & 2) != 0 : item.getModelIterator()->isLastChild()) {
        if (!item.noDelimiter() || !dropsEveryRed(item) || VornLog::isActive(VornLog::DebugEntry))
            removeDelimiterFromTMM(item);
    }
    if (facts.maxOccurs != -1 && facts.maxOccurs <= 1) return;
    if (!links) { addREDToTMM(item, child); return; }
    // What the facts keep of the delimiter goes in here, with no call.
    if (facts.redGeneration != item.getParser()->getModelInterface().getSSGeneration() ||
        !NXDPositionFacts::pushKept(*item.getParser()->getMatcher(), facts.redForm, facts.redUnit,
                                    REPEATING_ELEMENT_DELIMITER))
        addREDToTMM(item, child.getDictionary(), facts);
}

bool NXDAllElementsDelimited::parseSimpleElement(NXDComplexParseItem& item, NXDItemIdentity& child,
                                                 const NXDPositionFacts& facts, MarkupIdentifier& markup,
                                                 NXDParseItemFactory& factory, int) const
{
    static const char* const function = "NXDAllElementsDelimited::parseSimpleElement";
    // The first value follows this level's delimiter unless the member is
    // the level's first; every later one follows a repeating element
    // delimiter.
    const bool afterDelimiter = isAt(markup, item, DELIMITER);
    bool ended;
    {
        // The child's facts, which the level loop looked up, serve the item
        // and this read: taken before anything else can ask for facts.
        const int32_t logicalType = facts.logicalType;
        const bool bytes = facts.physicalType == 1;
        // The number of repeats: unbounded without a member row.
        const bool member = facts.links || NXDModelInterface::isMemberPresent(child);
        const int32_t m = member ? facts.maxOccurs : -1;
        const bool repeating = member && (m == -1 || m > 1);
        // Most strings are sent with no item (see NXDPlainString).
        NXDPlainString plain;
        const bool quick = plain.take(item, facts);
        NXDSimpleItemHolder simple(quick ? nullptr : factory.getSimpleInstance(item, facts));
        const bool binary = logicalType == LT_BINARY;
        NXDScanner& scanner = *item.getScanner();
        // The item stands for the child's position, which is the repeat
        // (the iterator's position, which the facts are of).
        NXDItemIdentity& position = quick ? child : *simple->getIdentity();
        if (m == -1 || m >= 1) {
            for (int32_t i = 0;; ++i) {
                // From the last repeat allowed on, the repeating element
                // delimiter is no markup of this level any more.
                if (repeating && m != -1 && i == m - 1) removeREDFromTMM(item);
                position.setRepeatIndex(i);
                if (binary) {
                    const int n = checkedLength(item, *simple, getSimpleDataLength(item, *simple), function);
                    PWFData data;
                    MarkupIdentifier after;
                    scanner.extractDelimitedData(n, data, after);
                    markup = after;
                    simple->parseFirst(data);
                } else if (bytes) {
                    binaryMarkup found;
                    scanner.extractDelimitedData(found);
                    MarkupIdentifier after = found;
                    if (found.data.getDataLength() > 0) {
                        simple->parseFirst(found.data);
                    } else if (isEndOfRepeats(item, after)) {
                        markup = after;
                        break;
                    }
                    markup = after;
                } else {
                    // The value is converted straight from the matcher's
                    // buffer, before anything else is recognised.
                    markupSpan found;
                    scanner.extractDelimitedData(found);
                    MarkupIdentifier after = found;
                    if (found.text.length > 0) {
                        if (quick) {
                            plain.send(item, position, found.text);
                        } else {
                            simple->parseFirst(found.text);
                        }
                    } else if (isEndOfRepeats(item, after)) {
                        markup = after;
                        break;
                    } else if (logicalType == LT_STRING &&
                               isTrailingEmptyPosition(item, i > 0 || afterDelimiter, after)) {
                        // The last position, empty: kept as an empty text
                        // (the look-ahead may have reused the matcher's buffer).
                        if (quick) {
                            plain.send(item, position, NXDSimpleType::spanOf(VornWstring()));
                        } else {
                            simple->parseFirst(VornWstring());
                        }
                    }
                    markup = after;
                }
                if (!isAt(markup, item, REPEATING_ELEMENT_DELIMITER)) break;
                if (m != -1 && i + 1 >= m) break;
            }
        }
        // Most values are followed by this level's delimiter or repeating
        // element delimiter, which never end it.
        ended = !isAt(markup, item, DELIMITER) && !isAt(markup, item, REPEATING_ELEMENT_DELIMITER) &&
                isEndOfLevel(item, markup);
        // A level that ends here drops all its markup as it closes, before
        // anything more is recognised: the repeating element delimiter goes
        // with it then. Where every earlier child's went before the next
        // child was read, only a repeating member's is in force here. Either
        // drop is still made when traced.
        if (VornLog::isActive(VornLog::DebugEntry) || (!ended && (repeating || !dropsEveryRed(item))))
            removeREDFromTMM(item);
    }
    if (ended) {
        item.getModelIterator()->moveToParent();
        return false;
    }
    return true;
}

bool NXDAllElementsDelimited::relabelEndOfRepeats(NXDComplexParseItem& item, MarkupIdentifier& markup) const
{
    if (!item.getModelIterator()->isLastChild()) {
        markup.meaning = DELIMITER;
        return true;
    }
    MarkupIdentifier alternative;
    matcherOf(item).getAlternativeMarkup(alternative);
    if (alternative.meaning != NO_MEANING) {
        markup = alternative;
    } else {
        markup.meaning = GROUP_TERMINATOR;
    }
    return true;
}

bool NXDAllElementsDelimited::handleComplexChild(NXDComplexParseItem& item, NXDItemIdentity&,
                                                 const NXDPositionFacts& facts, MarkupIdentifier& markup,
                                                 NXDParseItemFactory& factory, int) const
{
    NXDComplexParseItem* created = factory.getComplexInstance(item, facts);
    // Fresh from initialize, with nothing read since: the first repeat
    // needs only its index.
    created->getIdentity()->setRepeatIndex(0);
    if (isAt(markup, item, DELIMITER)) created->setFlag(NXDParseItem::AFTER_DELIMITER);
    bool current = false;
    try {
        current = checkNextRepeat(item, *created, markup);
    } catch (...) {
        created->release();
        throw;
    }
    if (!current) {
        created->release();
        return false;
    }
    // A repeating chain level is read with its repeats at once.
    if (facts.chainLevel && item.getSeparation() == ALL_ELEMENTS_DELIMITED && facts.unbounded &&
        readChainRepeats(item, *created, facts, markup,
                         facts.links->lumo->bitstreamTest == NO_BITSTREAM_TEST && !facts.links->lineBreaksSkipped &&
                             created->getIdentity()->getTypeIndex() == facts.links->positionType))
        close(item, markup);
    return true;
}

bool NXDAllElementsDelimited::checkNextRepeat(NXDComplexParseItem& parent, NXDComplexParseItem& child,
                                              MarkupIdentifier& markup) const
{
    NXDParser& parser = *parent.getParser();
    NXDBranchResolver* resolver = parser.getBranchResolver();
    if (!resolver) internalError("NXDAllElementsDelimited::checkNextRepeat", "Invalid branch resolver");
    const NXDItemIdentity& member = *child.getIdentity();
    // Every empty repeat consumes its repeating element delimiter, so the
    // loop ends with the data.
    for (;;) {
        if (resolver->isRepeatPresent(member, child.getMemberLinks())) {
            parser.setCurrentItem(&child);
            markup.meaning = NO_MEANING;
            return true;
        }
        // Asked only for an empty repeat: most are present.
        const int32_t m = child.getMaxOccurs();
        struct markup found;
        matcherOf(parent).identifyMarkup(found, true, -1);
        markup = found;
        if (!isAt(markup, parent, REPEATING_ELEMENT_DELIMITER) || isEndOfRepeats(parent, markup)) {
            removeREDFromTMM(parent);
            return false;
        }
        const int32_t next = member.getRepeatIndex() + 1;
        if (m != -1 && static_cast<int64_t>(m) == static_cast<int64_t>(next) + 1) removeREDFromTMM(parent);
        startNextRepeat(child, next);
    }
}

bool NXDAllElementsDelimited::handleRepeats(NXDComplexParseItem& parent, NXDComplexParseItem& child,
                                            MarkupIdentifier& markup) const
{
    return followChild(parent, child, markup) == CHILD_REPEATS;
}

NXDAllElementsDelimited::AfterChild NXDAllElementsDelimited::followChild(NXDComplexParseItem& parent,
                                                                         NXDComplexParseItem& child,
                                                                         MarkupIdentifier& markup) const
{
    if (isOfDeeperLevel(parent, markup)) getFirstMarkupForLevel(parent, markup);
    bool repeats = isAt(markup, parent, REPEATING_ELEMENT_DELIMITER);
    if (repeats && suppressesAbsentDelimiters(parent) && !child.hasFlag(NXDParseItem::HOST_NODE_STARTED)) {
        MarkupIdentifier alternative;
        matcherOf(parent).getAlternativeMarkup(alternative);
        if (alternative.meaning != NO_MEANING) markup = alternative;
        repeats = false;
    }
    if (repeats) {
        const int32_t m = child.getMaxOccurs();
        const int32_t next = child.getIdentity()->getRepeatIndex() + 1;
        if (m != -1 && static_cast<int64_t>(m) == static_cast<int64_t>(next) + 1) removeREDFromTMM(parent);
        startNextRepeat(child, next);
        return checkNextRepeat(parent, child, markup) ? CHILD_REPEATS : PARENT_RESUMES;
    }
    if (closesOnResumption(parent, markup)) return PARENT_CLOSES;
    removeREDFromTMM(parent);
    return PARENT_RESUMES;
}

bool NXDAllElementsDelimited::closesOnResumption(NXDComplexParseItem& parent, const MarkupIdentifier& markup) const
{
    // Its own drop would be traced; a sub-buffer is left before the drop.
    if (VornLog::isActive(VornLog::DebugEntry) || parentSpawnsFor(parent) || !isEndOfLevel(parent, markup))
        return false;
    const NXDBranchResolver* resolver = parent.getParser()->getBranchResolver();
    return !resolver || !resolver->hasCachedPath();
}

void NXDAllElementsDelimited::addToTMMForServiceString(NXDComplexParseItem& item, NXDParseItem& child) const
{
    if (parentSpawnsFor(item)) matcherOf(item).spawnTerminatingMarkupMatcher();
    const NXDItemIdentity& member = *child.getIdentity();
    const bool lastMember = NXDModelInterface::isMemberPresent(member) &&
                            (member.getDictionary()->prf_getSMDTypeMemberDefinition(member.getMemberIndex()).flags & 2);
    if (isChoice(item) || lastMember) {
        addFixedLevelToTMM(item);
    } else {
        addDelimitedLevelToTMM(item);
    }
    // The same rule as while reading: the repeating element delimiter is in
    // force after a repeat that another may follow, and only then.
    if (moreRepeatsAllowed(member, member.getRepeatIndex())) addREDToTMM(item, member);
}

// --- Variable Length Elements Delimited ---------------------------------------------------------

void NXDVariableElementsDelimited::parseFirst(NXDComplexParseItem& item) const
{
    addDelimitedLevelToTMM(item);
    checkGroupIndicator(item);
    NXDModelIterator& iterator = *item.getModelIterator();
    if (iterator.moveToBaseTypeChild()) {
        if (item.getModelInterface().GetElementLength(*iterator.getCurrentPosition()) != 0) {
            parseFixedBaseType(item);
        } else {
            MarkupIdentifier markup;
            parseDelimitedBaseType(item, markup);
            if (!isAt(markup, item, DELIMITER)) {
                close(item, markup);
                return;
            }
        }
    }
    if (isChoice(item)) {
        removeDelimiterFromTMM(item);
        const int n = calculateMaxChoiceLength(item);
        MarkupIdentifier markup;
        if (n > 0) {
            writeFixedLengthUnresolvedChoice(item, n);
            markup = MarkupIdentifier(item.getLevel(), END_OF_LEVEL);
        } else if (n < 0) {
            writeDelimitedUnresolvedChoice(item, markup);
        }
        postProcessLevel(item, markup);
        close(item, markup);
        return;
    }
    parseChildren(item);
}

bool NXDVariableElementsDelimited::parseSimpleElement(NXDComplexParseItem& item, NXDItemIdentity& child,
                                                      const NXDPositionFacts& facts, MarkupIdentifier& markup,
                                                      NXDParseItemFactory& factory, int length) const
{
    bool fixed;
    if (logicalTypeOf(child) == LT_BOOLEAN) {
        const CLumoDictionaryInfo* d = child.getDictionary();
        const prf_LUMO_MSET_DEFINITION& set = d->getLumoMsgSetDefinition();
        const bool nullable =
            NXDModelInterface::isTagPresent(child) && d->prf_getSMDTagDefinition(child.getTagIndex()).GetNullPermitted();
        fixed = nullable ? set.allBooleanEqualLength : set.trueFalseEqualLength;
    } else {
        const int32_t reference =
            NXDModelInterface::isMemberPresent(child)
                ? child.getDictionary()->getLumoTypeMemberDefinitions()[static_cast<size_t>(child.getMemberIndex())]
                      .lengthReference
                : 0;
        fixed = reference > 0 || item.getModelInterface().GetElementLength(child) > 0;
    }
    if (fixed) return parseFixedVLEDSimpleElement(item, child, facts, markup, factory);
    return NXDAllElementsDelimited::parseSimpleElement(item, child, facts, markup, factory, length);
}

bool NXDVariableElementsDelimited::parseFixedVLEDSimpleElement(NXDComplexParseItem& item, NXDItemIdentity& child,
                                                               const NXDPositionFacts& facts,
                                                               MarkupIdentifier& markup,
                                                               NXDParseItemFactory& factory) const
{
    static const char* const function = "NXDVariableElementsDelimited::parseFixedVLEDSimpleElement";
    {
        NXDSimpleItemHolder simple(factory.getSimpleInstance(item, facts));
        const int n = checkedLength(item, *simple, getSimpleDataLength(item, *simple), function);
        const bool binary = item.getModelInterface().GetPhysicalType(child) == 1 || logicalTypeOf(child) == LT_BINARY;
        const int32_t m = maxOccursOf(child, -1);
        const bool optional = NXDModelInterface::isMemberPresent(child) &&
                              child.getDictionary()->prf_getSMDTypeMemberDefinition(child.getMemberIndex()).minOccurs < m;
        if (m == -1 && n == 0) {
            VORN_THROW(VornParserException, this, function, CP_LUMO_ZERO_LENGTH_UNBOUNDED,
                       "An element or group with length zero that repeats an unbounded number of times has been "
                       "found.",
                       simple->getTraceName(), item.getTraceName(), readerOffset(item));
        }
        bool allRead = false;
        if (m == -1 || m >= 1) {
            for (int32_t i = 0;; ++i) {
                if ((optional || m == -1) && reachedIdentifiablePoint(item, markup)) break;
                simple->initializeRepeat(i);
                readFixed(item, *simple, n, binary, true);
                if (m != -1 && i + 1 >= m) {
                    allRead = true;
                    break;
                }
            }
        }
        removeREDFromTMM(item);
        if (optional && allRead) {
            struct markup found;
            matcherOf(item).identifyMarkup(found, true, -1);
            markup = found;
        }
    }
    if (isEndOfLevel(item, markup)) {
        item.getModelIterator()->moveToParent();
        return false;
    }
    return true;
}

bool NXDVariableElementsDelimited::reachedIdentifiablePoint(NXDComplexParseItem& item, MarkupIdentifier& markup) const
{
    struct markup found;
    matcherOf(item).identifyMarkup(found, true, -1);
    if (found.level >= 0) markup = found;
    return isAt(found, item, DELIMITER) || isEndOfLevel(item, found);
}

bool NXDVariableElementsDelimited::handleComplexChild(NXDComplexParseItem& item, NXDItemIdentity& child,
                                                      const NXDPositionFacts& facts, MarkupIdentifier& markup,
                                                      NXDParseItemFactory& factory, int length) const
{
    // The child's maximum occurrences and separation, from its facts.
    const int32_t m = facts.maxOccurs;
    if (m == 0) return false;
    const int32_t childSeparation = facts.separation;
    if ((childSeparation == FIXED_LENGTH || childSeparation == FIXED_LENGTH_AL3) && m == -1 &&
        reachedIdentifiablePoint(item, markup))
        return false;
    return NXDAllElementsDelimited::handleComplexChild(item, child, facts, markup, factory, length);
}
