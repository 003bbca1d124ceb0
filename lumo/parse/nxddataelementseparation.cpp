/*
 * Parses one level of a Lumo message, a complex type or group, under the control of its dictionary
 * rows. A level puts its markups into the parser's matcher, checks its group indicator, and then
 * parseChildren reads simple members in place, while a complex child becomes the parser's current
 * item and its parent waits. When a child ends, close finishes it and either hands the parent back
 * to the parser or closes that too. The reader's offset, the model iterator, the matcher and the
 * last markup found are shared by all levels, so the steps that add, consume and remove must keep
 * their order. What differs between separations is left to the derived kinds, which the factory at
 * the end hands out by code.
 */
#include "nxddataelementseparation.h"

#include "cpunicodeconverter.h"
#include "fihandler.h"
#include "lumodictionaryinfo.h"
#include "nxdbranchresolver.h"
#include "nxdhexmnemonicconverter.h"
#include "nxditemidentity.h"
#include "nxdmodelinterface.h"
#include "nxdmodeliterator.h"
#include "nxdparseitem.h"
#include "nxdparser.h"
#include "nxdscanner.h"
#include "nxdsimpletype.h"
#include "nxdalldelimited.h"
#include "nxddatapattern.h"
#include "nxdfixedlength.h"
#include "nxdtaggeddelimited.h"
#include "nxdtlogbitfield.h"
#include "nxdundefineddataelsep.h"
#include "textbufferreader.h"
#include "vornmessages.h"
#include "vornthrow.h"
#include "workerinfo.h"

#include <algorithm>
#include <limits>

namespace {

// Decides how childLength combines the members: a choice is as long as its longest member, while
// other compositions add their members up.
const int32_t kChoiceComposition = 2;
const int32_t kAllComposition = 3;           // members in any order
const int32_t kUnorderedSetComposition = 4;  // members in any order

// typeMarkup returns a reference, so the empty answer needs an object that outlives the call.
const MarkupString& emptyMarkup()
{
    static const MarkupString empty;
    return empty;
}

// Without a reader the offset is 0. The zero-length checks compare two of these values, so they
// must be taken from the same buffer to mean anything.
int32_t readerOffset(const NXDComplexParseItem& item)
{
    const SpawnableTextBufferReader* reader = item.getParser()->getReader();
    return reader ? reader->iOffset : 0;
}

// Dereferences the matcher without a test: the parser must have one before a level is started,
// read or closed.
NXDTerminatingMarkupMatcher& matcherOf(const NXDParseItem& item) { return *item.getParser()->getMatcher(); }

// -1 stands for an unbounded number of occurrences. A position without a member row, such as a
// message at the top, counts as occurring once.
int32_t occursOf(const NXDItemIdentity& id)
{
    if (!NXDModelInterface::isMemberPresent(id)) return 1;
    return id.getDictionary()->prf_getSMDTypeMemberDefinition(id.getMemberIndex()).maxOccurs;
}

// The separation codes run from 0 to 9, so the -1 given for a position without a type row equals
// none of them and the comparisons in childLength simply fail.
int32_t separationOfType(const NXDItemIdentity* id)
{
    const prf_LUMO_TYPE_DEFINITION* row = NXDDataElementSeparation::typeRowOf(id);
    return row ? row->dataElementSeparation : -1;
}

// A position without a tag row cannot be null.
bool isNullable(const NXDItemIdentity& id)
{
    return NXDModelInterface::isTagPresent(id) &&
           id.getDictionary()->prf_getSMDTagDefinition(id.getTagIndex()).GetNullPermitted();
}

// The boolean length of an element and whether its representations share it.
std::pair<int32_t, bool> booleanLength(const NXDItemIdentity& id)
{
    const CLumoDictionaryInfo* d = id.getDictionary();
    if (!d) return {-1, false};
    const prf_LUMO_MSET_DEFINITION& set = d->getLumoMsgSetDefinition();
    // A nullable element is measured by the figures for its whole set of boolean representations,
    // one that is not nullable by those for true and false alone.
    if (isNullable(id)) return {set.maxBooleanLength, set.allBooleanEqualLength};
    return {set.maxTrueFalseLength, set.trueFalseEqualLength};
}

// A length that left the 32-bit range is unknown.
int fitLength(int64_t length)
{
    // The callers add and multiply in 64 bits and narrow only here: 2147483647 passes, 2147483648
    // becomes -1. A sum already set to -1 stays -1.
    return length < 0 || length > std::numeric_limits<int32_t>::max() ? -1 : static_cast<int>(length);
}

}  // namespace

// --- helpers ---------------------------------------------------------------------------

const MarkupString& NXDDataElementSeparation::typeMarkup(const NXDComplexParseItem& item,
                                                         const MarkupString prf_LUMO_TYPE_DEFINITION::*field) const
{
    // The field is a pointer to member, so this one lookup serves the indicator, the terminator
    // and the delimiter. An item without a type row has none of them.
    const prf_LUMO_TYPE_DEFINITION* row = item.getTypeRow();
    if (!row) return emptyMarkup();
    const MarkupString& markup = row->*field;
    // Most markups name no service string: they stand as the row has them.
    if (!markup.containsSSValue()) return markup;
    // This lookup is made at each call, because the value of a service string can change.
    // addStartingLevelToTMM avoids it by comparing the service string generation.
    return item.getModelInterface().GetServiceStringMarkup(item.getIdentity()->getDictionary(), markup);
}

// Does not return. Callers rely on that: parseOpenElement has no return statement, and
// parseChildren uses the child right after its check.
void NXDDataElementSeparation::internalError(const char* function, const char* text) const
{
    VORN_THROW(VornParserException, this, function, CP_LUMO_INTERNAL_ERROR, text);
}

// Zero is a valid length and passes; only a negative one, the sign of an unknown length, throws.
// The element read supplies the name in the message and the level supplies the offset.
int NXDDataElementSeparation::checkedLength(NXDComplexParseItem& item, const NXDParseItem& reading, int length,
                                            const char* function) const
{
    if (length >= 0) return length;
    VORN_THROW(VornParserException, this, function, CP_LUMO_INVALID_LEN_ERROR, "Invalid Length associated with element",
               reading.getTraceName(), static_cast<long long>(length), readerOffset(item));
}

// Binary data goes straight to the simple item and the returned string is empty, whatever giveText
// says. Text is returned in either case, so a caller that wants to look at it first passes false
// and hands it on itself.
VornWstring NXDDataElementSeparation::readFixed(NXDComplexParseItem& item, NXDSimpleParseItem& simple, int n,
                                                bool binary, bool giveText) const
{
    if (binary) {
        PWFData data;
        item.getScanner()->extractFixedLengthData(n, data);
        simple.parseFirst(data);
        return VornWstring();
    }
    VornWstring text;
    item.getScanner()->extractFixedLengthData(n, text, false);
    if (giveText) simple.parseFirst(text);
    return text;
}

// Tells whether an absent child still holds a position that a separator has announced. With "," as
// delimiter, "a,b," followed by the end of the level has a third, empty position. Types that
// suppress the delimiters of absent elements (value 1) give no such sign, and the end of the
// bitstream does not count either.
bool NXDDataElementSeparation::isTrailingEmptyPosition(const NXDComplexParseItem& level, bool afterSeparator,
                                                       const MarkupIdentifier& markup) const
{
    if (!afterSeparator || markup.meaning == END_OF_BITSTREAM) return false;
    const int32_t separation = separationOf(level);
    if (separation != ALL_ELEMENTS_DELIMITED && separation != VARIABLE_LENGTH_ELEMENTS_DELIMITED) return false;
    const prf_LUMO_TYPE_DEFINITION* row = typeRow(level);
    if (!row || row->suppressAbsentElementDelimiter == 1) return false;
    return isEndOfLevel(level, markup);
}

// The markup must be this level's own terminator; one of an enclosing level says nothing about
// this level being present. closeLevel uses the answer to start a level that had no content but
// was explicitly terminated.
bool NXDDataElementSeparation::isOnlyItsGroupTerminator(const NXDComplexParseItem& level,
                                                        const MarkupIdentifier& markup) const
{
    if (markup.level != level.getLevel() || markup.meaning != GROUP_TERMINATOR) return false;
    const int32_t separation = separationOf(level);
    if (separation != ALL_ELEMENTS_DELIMITED && separation != VARIABLE_LENGTH_ELEMENTS_DELIMITED) return false;
    const prf_LUMO_TYPE_DEFINITION* row = typeRow(level);
    return row && row->suppressAbsentElementDelimiter != 1;
}

// --- the level: start, loop, resume, close -------------------------------------------------------

void NXDDataElementSeparation::parseFirst(NXDComplexParseItem&) const {}

// Resumes a level after one of its children has ended. It closes the level if the markup at hand,
// or the next one read, ends it; otherwise the loop in parseChildren goes on with the next member.
void NXDDataElementSeparation::parseNext(NXDComplexParseItem& item, MarkupIdentifier& markup) const
{
    if (item.hasFlag(NXDParseItem::MEMBER_PATH_ROOT)) {
        closeParentOfRoot(item);
        return;
    }
    NXDBranchResolver* resolver = item.getParser()->getBranchResolver();
    // A cached path means that the resolver has already found a next member, so the level goes on
    // whatever the markup says. The test comes first because baseReachedIdentifiablePoint consumes
    // input, which must not happen in front of a member already found.
    const bool cached = resolver && resolver->hasCachedPath();
    if (!cached && (isEndOfLevel(item, markup) ||
                    (isOfDeeperLevel(item, markup) && baseReachedIdentifiablePoint(item, markup)))) {
        // The iterator still stands on the child that ended. close expects it on the level itself
        // and does not move it.
        item.getModelIterator()->moveToParent();
        close(item, markup);
        return;
    }
    parseChildren(item, false, markup);
}

// False lets closeLevel release the child and go on to the parent. A kind that returns true has
// taken over the child for its next occurrence, and closeLevel then neither releases it nor
// resumes the parent.
bool NXDDataElementSeparation::handleRepeats(NXDComplexParseItem&, NXDComplexParseItem&, MarkupIdentifier&) const
{
    return false;
}

// Starts the loop at the first member with no markup known yet; resumed levels come in through
// parseNext instead.
bool NXDDataElementSeparation::parseChildren(NXDComplexParseItem& item) const
{
    MarkupIdentifier markup;
    return parseChildren(item, true, markup);
}

// Returns true when a complex child now has control and this level stays open. False means the
// level has gone through close and may have been released, so the caller must not go on using the
// item.
bool NXDDataElementSeparation::parseChildren(NXDComplexParseItem& item, bool first, MarkupIdentifier& markup) const
{
    // A markup of a deeper level ended something inside a child that is already closed. It is
    // dropped here so that it is not taken for one that concerns the next member of this level.
    if (isOfDeeperLevel(item, markup)) markup = MarkupIdentifier();
    // Stays -1 unless getNextChildToParse sets it; the handler of the member then receives it
    // unchanged.
    int length = -1;
    // The member index and end offset of the last unbounded simple member read, for the check
    // against endless repeats below.
    int32_t lastUnbounded = -1, lastUnboundedEnd = -1;
    NXDParser& parser = *item.getParser();
    NXDParseItemFactory& factory = parser.getParseItemFactory();
    NXDModelIterator& iterator = *item.getModelIterator();
    for (const bool inModelOrder = iChildrenInModelOrder;;) {
        // The model-order step hands over the position it moved to.
        NXDItemIdentity* child;
        // The position is fetched only after a member was found, and the comma expression yields
        // true even for a null position. A lost position therefore shows up as the internal error
        // below and not as a quiet end of the level.
        if (!(inModelOrder ? NXDInflexible::nextInModelOrder(iterator, first, child, &item)
                           : (getNextChildToParse(item, markup, first, length) &&
                              ((child = iterator.getCurrentPosition()), true)))) {
            // With no member left, a markup of this level or a deeper one is used up and becomes
            // END_OF_LEVEL. One of an enclosing level must survive, since it also tells the parent
            // to end: at level 3 a delimiter of level 3 is replaced, a terminator of level 2 is
            // kept.
            if (markup.meaning == NO_MEANING || markup.level >= item.getLevel())
                markup = MarkupIdentifier(item.getLevel(), END_OF_LEVEL);
            break;
        }
        if (!child) internalError("NXDDataElementSeparation::parseChildren", "No context in the model iterator");
        // One lookup of the child's facts serves the checks before it is
        // read and the choice of how to read it.
        const NXDPositionFacts& facts = factory.factsOf(parser, *child);
        // Runs before any byte of the child is read, so an unsupported type fails at the offset
        // where the child would begin.
        preProcessChild(item, *child, facts);
        if (facts.simple && !facts.unbounded) {
            if (!parseSimpleElement(item, *child, facts, markup, factory, length)) break;
        } else if (facts.simple) {
            // What names the member in the failure below, kept because the
            // iterator moves on while the member is read; the name itself
            // is looked up only for the failure.
            const int32_t member = child->getMemberIndex();
            const CLumoDictionaryInfo* dictionary = child->getDictionary();
            const int32_t tagIndex = child->getTagIndex();
            const int32_t typeIndex = child->getTypeIndex();
            if (!parseSimpleElement(item, *child, facts, markup, factory, length)) break;
            // An unbounded simple member that read nothing since its
            // previous occurrence would be found again at the same place
            // for ever; complex members have the same check in close.
            const int32_t end = readerOffset(item);
            // Compares end offsets, so one empty occurrence right after a filled one is enough: if
            // the first ends at 40 and the next ends at 40 again, the second is refused. A
            // different unbounded member read in between starts the comparison afresh.
            if (member == lastUnbounded && end == lastUnboundedEnd)
                refuseZeroLengthUnbounded(item, dictionary, tagIndex, typeIndex, end);
            lastUnbounded = member;
            lastUnboundedEnd = end;
        } else if (child->getMemberIndex() == NXD_OPEN_ELEMENT) {
            if (!parseOpenElement(item, *child, markup, factory)) break;
        } else {
            // True leaves the level open with the child as current item. After false the loop goes
            // on, unless the markup ends this level; then the iterator has to be moved up here,
            // because the search for a next member, which would do it, is skipped.
            if (handleComplexChild(item, *child, facts, markup, factory, length)) return true;
            if (isEndOfLevel(item, markup)) {
                iterator.moveToParent();
                break;
            }
        }
    }
    // The group terminator must be consumed before close runs, because close takes the level's
    // markups out of the matcher and may go straight on to the levels around it.
    postProcessLevel(item, markup);
    close(item, markup);
    return false;
}

// Says that there is a next member without moving the iterator. A kind that does not take its
// children in model order has to supply its own search.
bool NXDDataElementSeparation::getNextChildToParse(NXDComplexParseItem&, MarkupIdentifier&, bool&, int&) const
{
    return true;
}

// Reads nothing and lets the loop go on; a kind returns false to end the level after a simple
// member.
bool NXDDataElementSeparation::parseSimpleElement(NXDComplexParseItem&, NXDItemIdentity&, const NXDPositionFacts&,
                                                  MarkupIdentifier&, NXDParseItemFactory&, int) const
{
    return true;
}

// An open element is an error unless the kind brings its own version of this method.
bool NXDDataElementSeparation::parseOpenElement(NXDComplexParseItem&, NXDItemIdentity&, MarkupIdentifier&,
                                                NXDParseItemFactory&) const
{
    internalError("NXDDataElementSeparation::parseOpenElement",
                  "Invalid Data Element Separation for an open element");
}

// Creates no child; true makes parseChildren return with the level still open.
bool NXDDataElementSeparation::handleComplexChild(NXDComplexParseItem&, NXDItemIdentity&, const NXDPositionFacts&,
                                                  MarkupIdentifier&, NXDParseItemFactory&, int) const
{
    return true;
}

// Closes one level and returns the next one to close, already current and with the iterator moved
// up. Null ends the chain: the root was closed, the child repeats, or the parent was given to the
// parser to resume.
NXDComplexParseItem* NXDDataElementSeparation::closeLevel(NXDComplexParseItem& item, MarkupIdentifier& markup) const
{
    NXDParser& parser = *item.getParser();
    // The rest of a sub-buffer has to be read before the buffer is given up, and the level's
    // markups have to leave the matcher before the following markup is looked for, so that what is
    // found next belongs to an enclosing level.
    if (parentSpawnsFor(item)) handleEndOfSpawnedBuffer(item, markup);
    parser.getMatcher()->removeTerminatingMarkupToLevel(-1);
    // Only some kinds look for a markup after a complex child.
    if (this != item.getDataElementSeparation() || looksPastComplexItem(item))
        getMarkupFollowingComplexItem(item, markup);
    // A level is started only when content turns up, so an absent one reaches this point without a
    // node and normally gets none. It is started after all if it was flagged as present, fills an
    // announced empty position, or was ended by its own terminator.
    if (!item.hasFlag(NXDParseItem::HOST_NODE_STARTED)) {
        const NXDComplexParseItem* parent = item.getParent();
        // A repeat index above 0 implies a separator in front of this occurrence, even when the
        // delimiter flag is not set.
        const bool afterSeparator =
            item.getIdentity()->getRepeatIndex() > 0 || item.hasFlag(NXDParseItem::AFTER_DELIMITER);
        if (item.hasFlag(NXDParseItem::START_EVEN_IF_EMPTY) ||
            (parent && !parent->hasFlag(NXDParseItem::MEMBER_PATH_ROOT) &&
             isTrailingEmptyPosition(*parent, afterSeparator, markup)) ||
            isOnlyItsGroupTerminator(item, markup))
            item.startItem();
    }
    // Only an item that was started is ended, which keeps starts and ends in pairs. The root of a
    // sub-tree is left without an end here.
    if (item.hasFlag(NXDParseItem::HOST_NODE_STARTED) && !item.hasFlag(NXDParseItem::SUB_TREE_ROOT))
        item.getTypeOfParseItem()->end(item);

    NXDComplexParseItem* parent = item.getParent();
    // The outermost level has no one to resume. Trailing layout is skipped while the item is still
    // current, and the parser lets go of the item before it is released.
    if (!parent) {
        parser.skipFinalLayout();
        parser.setCurrentItem(nullptr);
        item.release();
        return nullptr;
    }
    // The check fails only for a level that consumed nothing.
    if (item.getMaxOccurs() == -1 && readerOffset(item) == item.getStartOffset()) checkZeroLengthUnbounded(item, *parent);
    // A parent that is only the root of a member path is not asked about repeats; handOver resumes
    // it, and its parseNext then just drops it.
    if (!parent->hasFlag(NXDParseItem::MEMBER_PATH_ROOT)) {
        const NXDDataElementSeparation* kind = parent->getDataElementSeparation();
        const int32_t separation = separationOf(*parent);
        // The cast below holds only because the factory fills these two codes with
        // NXDAllElementsDelimited and NXDVariableElementsDelimited. Another class registered under
        // either code would have to derive from NXDAllElementsDelimited too.
        if (separation == ALL_ELEMENTS_DELIMITED || separation == VARIABLE_LENGTH_ELEMENTS_DELIMITED) {
            // The delimited kinds say at once whether the parent closes on
            // resumption: then resumptionCloses would say so too (the
            // markup ends the level, no cached path, a base parseNext).
            switch (static_cast<const NXDAllElementsDelimited*>(kind)->followChild(*parent, item, markup)) {
            case NXDAllElementsDelimited::CHILD_REPEATS:
                // The child goes on as its next occurrence, so it is not released.
                return nullptr;
            case NXDAllElementsDelimited::PARENT_CLOSES:
                item.release();
                return closesNext(*parent);
            case NXDAllElementsDelimited::PARENT_RESUMES:
                break;
            }
        } else if (kind->handleRepeats(*parent, item, markup)) {
            return nullptr;
        }
    }
    // The child is finished from here on; the parent was fetched earlier because the item may not
    // be asked for it any more.
    item.release();
    return handOver(*parent, markup);
}

// Gives up the item without an end call, without looking for a markup and without resuming a
// parent. The iterator moves up first, while the item is still current.
void NXDDataElementSeparation::closeParentOfRoot(NXDComplexParseItem& item) const
{
    item.getModelIterator()->moveToParent();
    item.getParser()->setCurrentItem(nullptr);
    item.release();
}

// An unbounded level that started at offset 120 and closes at 120 would be found there again
// without end. A level that produced no node counts as absent and passes, and one separated by
// data pattern is exempt.
void NXDDataElementSeparation::checkZeroLengthUnbounded(NXDComplexParseItem& item, NXDComplexParseItem& parent) const
{
    if (item.getMaxOccurs() != -1) return;
    if (readerOffset(item) != item.getStartOffset()) return;
    if (!item.hasFlag(NXDParseItem::HOST_NODE_STARTED)) return;
    if (separationOf(item) == USE_DATA_PATTERN) return;
    VORN_THROW(VornParserException, this, "NXDDataElementSeparation::checkZeroLengthUnbounded",
               CP_LUMO_ZERO_LENGTH_UNBOUNDED,
               "An element or group with length zero that repeats an unbounded number of times has been found.",
               item.getTraceName(), parent.getTraceName(), item.getStartOffset());
}

// Leaves the markup as the child left it; kinds that must find out what follows a complex child
// bring their own version.
void NXDDataElementSeparation::getMarkupFollowingComplexItem(NXDComplexParseItem&, MarkupIdentifier&) const {}

// The result may be negative for an unknown length, so callers here pass it through checkedLength
// before they read.
int NXDDataElementSeparation::getSimpleDataLength(NXDComplexParseItem&, NXDSimpleParseItem& simpleItem) const
{
    return simpleItem.getSimpleType()->getElementLength(simpleItem);
}

// The type flags come with the facts already looked up, so the check costs no further dictionary
// access.
void NXDDataElementSeparation::preProcessChild(NXDComplexParseItem& item, const NXDItemIdentity& child,
                                               const NXDPositionFacts& facts) const
{
    checkChildType(item, child, facts.typeFlags);
}

// Takes the indexes and not the child's identity, because the iterator has moved since the member
// was read. The failure is reported under parseChildren, whose loop detects it.
void NXDDataElementSeparation::refuseZeroLengthUnbounded(NXDComplexParseItem& item,
                                                         const CLumoDictionaryInfo* dictionary, int32_t tagIndex,
                                                         int32_t typeIndex, int32_t offset) const
{
    VORN_THROW(VornParserException, this, "NXDDataElementSeparation::parseChildren", CP_LUMO_ZERO_LENGTH_UNBOUNDED,
               "An element or group with length zero that repeats an unbounded number of times has been found.",
               NXDModelInterface::GetTraceName(dictionary, tagIndex, typeIndex),
               item.getTraceName(), offset);
}

// Bit 2 marks a union and bit 4 a list. A type with both bits set, flags 6, is reported as a
// union, and a call with neither bit is an internal error.
void NXDDataElementSeparation::refuseChildType(NXDComplexParseItem& item, const NXDItemIdentity& child,
                                               int32_t flags) const
{
    if (flags & 2) {
        VORN_THROW(VornParserException, this, "NXDDataElementSeparation::preProcessChild", CP_LUMO_INVALID_UNION_TYPE,
                   "Element is based on a Union type. The Lumo format does not support Union types.",
                   item.getModelInterface().GetTraceName(child));
    }
    if (flags & 4) {
        VORN_THROW(VornParserException, this, "NXDDataElementSeparation::preProcessChild", CP_LUMO_INVALID_LIST_TYPE,
                   "Element is based on a list type. The Lumo format does not support list types.",
                   item.getModelInterface().GetTraceName(child));
    }
    internalError("NXDDataElementSeparation::preProcessChild", "No union or list type");
}

// Consumes the group terminator only if it can still lie ahead. It cannot when a markup of an
// enclosing level was found, when this level's terminator is the markup just consumed, or when the
// data has ended.
void NXDDataElementSeparation::postProcessLevel(NXDComplexParseItem& item, MarkupIdentifier& markup) const
{
    if (isOfEnclosingLevel(item, markup)) return;
    if (markup.level == item.getLevel() && markup.meaning == GROUP_TERMINATOR) return;
    if (markup.meaning == END_OF_BITSTREAM) return;
    checkGroupTerminator(item);
}

// Open to overriding, whereas parseNext above calls the base version directly and so does not see
// an override.
bool NXDDataElementSeparation::reachedIdentifiablePoint(NXDComplexParseItem& item, MarkupIdentifier& markup) const
{
    return baseReachedIdentifiablePoint(item, markup);
}

// The markup is read as a span: only its level and meaning are wanted, and
// each level a deeper one closed into asks this, so no string is made.
bool NXDDataElementSeparation::baseReachedIdentifiablePoint(NXDComplexParseItem& item, MarkupIdentifier& markup) const
{
    markupSpan found;
    matcherOf(item).identifyMarkup(found, true, -1);
    // If no markup was found, the caller keeps the one it had, but the answer below still rests on
    // what was found now.
    if (found.level >= 0) markup = found;
    return isEndOfLevel(item, found);
}

// --- group indicators and terminators ------------------------------------------------------------

void NXDDataElementSeparation::checkGroupIndicator(NXDComplexParseItem& item) const
{
    if (item.noIndicator()) return;
    const MarkupString& indicator = typeMarkup(item, &prf_LUMO_TYPE_DEFINITION::groupIndicator);
    if (indicator.getValue().length() == 0) return;
    // A matched indicator shows that the level is present, so it is started even if nothing
    // follows it. A missing one is an error, unlike a missing terminator.
    if (item.getScanner()->bitStreamMatchesData(indicator, -1, true)) {
        item.setFlag(NXDParseItem::START_EVEN_IF_EMPTY);
        return;
    }
    VORN_THROW(VornParserException, this, "NXDDataElementSeparation::checkGroupIndicator",
               CP_LUMO_MISSING_GROUP_IND_ERROR, "Missing a group indicator for complex type or group",
               item.getModelInterface().GetTraceTypeIdentifier(*item.getIdentity()), indicator.getValue(),
               readerOffset(item));
}

// The result of the match is ignored on purpose of the return type: a terminator that is there is
// consumed, and one that is not leaves the offset alone and raises no error.
void NXDDataElementSeparation::checkGroupTerminator(NXDComplexParseItem& item) const
{
    if (item.noTerminator()) return;
    const MarkupString& terminator = typeMarkup(item, &prf_LUMO_TYPE_DEFINITION::groupTerminator);
    if (terminator.getValue().length() == 0) return;
    item.getScanner()->bitStreamMatchesData(terminator, -1, true);
}

// --- markups in the matcher ------------------------------------------------------------------

void NXDDataElementSeparation::addFixedLevelToTMM(NXDComplexParseItem& item) const
{
    // The level has to be opened in the matcher first, so that the markups added next belong to
    // it.
    addLevelToTMM(item);
    if (item.noTerminator()) return;
    const MarkupString& terminator = typeMarkup(item, &prf_LUMO_TYPE_DEFINITION::groupTerminator);
    if (terminator.getValue().length() > 0) matcherOf(item).addTerminatingMarkup(terminator, GROUP_TERMINATOR);
}

void NXDDataElementSeparation::addDelimitedLevelToTMM(NXDComplexParseItem& item) const
{
    // The terminator goes in before the delimiter, so that removing markups down to the delimiter,
    // as removeDelimiterFromTMM does, does not reach the terminator.
    addFixedLevelToTMM(item);
    if (item.noDelimiter()) return;
    const MarkupString& delimiter = typeMarkup(item, &prf_LUMO_TYPE_DEFINITION::delimiter);
    if (delimiter.getValue().length() > 0) matcherOf(item).addTerminatingMarkup(delimiter, DELIMITER);
}

// Does the same as addDelimitedLevelToTMM, but from values kept with the position when it can.
// hasBase is set only when those values serve; otherwise the caller's own value stands, so it
// should pass true for "may have one".
void NXDDataElementSeparation::addStartingLevelToTMM(NXDComplexParseItem& item, bool& hasBase) const
{
    NXDParser& parser = *item.getParser();
    const NXDItemIdentity& id = *item.getIdentity();
    // The entry of the item's position (same descriptor, member row, tag
    // and type, so the same type row) serves while the service strings stay
    // as they were when it was kept.
    const NXDPositionFacts* facts = parser.getParseItemFactory().keptFacts(id);
    const uint64_t generation = parser.getModelInterface().getSSGeneration();
    // A changed generation means that a service string may have a new value. The markups are then
    // added the full way, and what they came to is kept for the next item at this position.
    if (!facts || facts->levelGeneration != generation) {
        addDelimitedLevelToTMM(item);
        if (!facts) return;
        // Looked up again only once they were found without failing.
        facts->terminatorUnit = facts->delimiterUnit = 0;
        facts->terminatorForm =
            item.noTerminator() ? NXDPositionFacts::KEPT_NONE
                                : NXDPositionFacts::keptForm(
                                      typeMarkup(item, &prf_LUMO_TYPE_DEFINITION::groupTerminator), facts->terminatorUnit);
        facts->delimiterForm =
            item.noDelimiter() ? NXDPositionFacts::KEPT_NONE
                               : NXDPositionFacts::keptForm(typeMarkup(item, &prf_LUMO_TYPE_DEFINITION::delimiter),
                                                            facts->delimiterUnit);
        facts->levelHasBase = NXDModelInterface::isTypePresent(id) &&
                              id.getDictionary()->prf_getSMDTypeDefinition(id.getTypeIndex()).baseTypeIndex >= 0;
        // Written last: if one of the lookups above throws, the entry still carries the old
        // generation and is worked out again next time.
        facts->levelGeneration = generation;
        return;
    }
    hasBase = facts->levelHasBase;
    addLevelToTMM(item);
    NXDTerminatingMarkupMatcher& matcher = *parser.getMatcher();
    // A terminator that is only a line break (while line breaks are layout)
    // is no unit the matcher takes at once, but kept all the same.
    if (!NXDPositionFacts::pushKept(matcher, facts->terminatorForm, facts->terminatorUnit, GROUP_TERMINATOR) &&
        (facts->terminatorForm != NXDPositionFacts::KEPT_UNIT ||
         !matcher.pushLineBreakUnit(facts->terminatorUnit, GROUP_TERMINATOR)))
        matcher.addTerminatingMarkup(typeMarkup(item, &prf_LUMO_TYPE_DEFINITION::groupTerminator), GROUP_TERMINATOR);
    // A delimiter that cannot be pushed in its kept form is looked up and added the full way.
    // Terminator and delimiter go in in the same order as in addDelimitedLevelToTMM.
    if (!NXDPositionFacts::pushKept(matcher, facts->delimiterForm, facts->delimiterUnit, DELIMITER))
        matcher.addTerminatingMarkup(typeMarkup(item, &prf_LUMO_TYPE_DEFINITION::delimiter), DELIMITER);
}

// Only a member row carries a repeating element delimiter, so a position without one adds nothing.
void NXDDataElementSeparation::addREDToTMM(NXDComplexParseItem& item, const NXDItemIdentity& child) const
{
    if (!NXDModelInterface::isMemberPresent(child)) return;
    addREDToTMM(item, child.getDictionary(),
                child.getDictionary()->getLumoTypeMemberDefinitions()[static_cast<size_t>(child.getMemberIndex())]);
}

void NXDDataElementSeparation::addREDToTMM(NXDComplexParseItem& item, const CLumoDictionaryInfo* dictionary,
                                           const prf_LUMO_TYPEMEMBER_DEFINITION& member) const
{
    const MarkupString& red =
        item.getParser()->getModelInterface().GetServiceStringMarkup(dictionary, member.repeatingElementDelimiter);
    // An empty delimiter is left out; the matcher should hold only markups that can be found in
    // the data.
    if (red.getValue().length() > 0) matcherOf(item).addTerminatingMarkup(red, REPEATING_ELEMENT_DELIMITER);
}

// Removes markups down to this level's repeating element delimiter, leaving its delimiter and
// terminator for the members that follow.
void NXDDataElementSeparation::removeREDFromTMM(NXDComplexParseItem& item) const
{
    matcherOf(item).removeTerminatingMarkupToMarkup(MarkupIdentifier(item.getLevel(), REPEATING_ELEMENT_DELIMITER));
}

void NXDDataElementSeparation::removeDelimiterFromTMM(NXDComplexParseItem& item) const
{
    matcherOf(item).removeTerminatingMarkupToMarkup(MarkupIdentifier(item.getLevel(), DELIMITER));
}

// Reads past markups of deeper levels until one of this level or an enclosing one turns up. At
// level 2 with a markup of level 4 in hand, finding level 3 continues the loop and finding level 2
// ends it.
void NXDDataElementSeparation::getFirstMarkupForLevel(NXDComplexParseItem& item, MarkupIdentifier& markup) const
{
    if (!isOfDeeperLevel(item, markup)) return;
    // Each markup found is consumed, so the loop ends with the data.
    for (;;) {
        // The parameter hides the type of the same name, hence the word struct.
        struct markup found;
        matcherOf(item).identifyMarkup(found, true, -1);
        // With nothing more to find, the caller keeps the last markup found, which is still of a
        // deeper level.
        if (found.level < 0) return;
        markup = found;
        if (!isOfDeeperLevel(item, found)) return;
    }
}

// Undoes addToTMMForServiceString in reverse order: the level goes first, then the matcher that
// was spawned for it.
void NXDDataElementSeparation::removeFromTMMForServiceString(NXDComplexParseItem& item) const
{
    NXDTerminatingMarkupMatcher& matcher = matcherOf(item);
    matcher.removeTerminatingMarkupToLevel(item.getLevel());
    if (parentSpawnsFor(item)) matcher.unspawnTerminatingMarkupMatcher();
}

// The new matcher has to be spawned before the level is added, or the markups would land in the
// outer one. Only the terminator is added here, not the delimiter.
void NXDDataElementSeparation::addToTMMForServiceString(NXDComplexParseItem& item, NXDParseItem&) const
{
    if (parentSpawnsFor(item)) matcherOf(item).spawnTerminatingMarkupMatcher();
    addFixedLevelToTMM(item);
}

// --- starting a level, base-type values --------------------------------------------------------

void NXDDataElementSeparation::parseFirstFixed(NXDComplexParseItem& item) const
{
    // The level's markups must be known before data is read; then the indicator comes first in the
    // data, followed by the base value and finally the members.
    addFixedLevelToTMM(item);
    checkGroupIndicator(item);
    if (item.getModelIterator()->moveToBaseTypeChild()) parseFixedBaseType(item);
}

bool NXDDataElementSeparation::parseFirstDelimited(NXDComplexParseItem& item) const
{
    // Assumes a base type until the kept facts say otherwise, so a level without kept facts still
    // makes the move that finds out.
    bool hasBase = true;
    addStartingLevelToTMM(item, hasBase);
    checkGroupIndicator(item);
    // With no base type the move would find none: it is made only where it
    // is traced, or the iterator is not at the item's position.
    NXDModelIterator& iterator = *item.getModelIterator();
    if ((hasBase || NXDModelIterator::tracingMoves() || iterator.getCurrentPosition() != item.getIdentity()) &&
        iterator.moveToBaseTypeChild()) {
        MarkupIdentifier markup;
        parseDelimitedBaseType(item, markup);
        // Members can follow a base value only after this level's delimiter. With "x," the
        // children are parsed next; with "x" and then the terminator the level is closed here, and
        // false tells the caller not to touch the item again.
        if (markup.level != item.getLevel() || markup.meaning != DELIMITER) {
            close(item, markup);
            return false;
        }
    }
    return true;
}

// Expects the iterator on the base type and leaves it on the level again.
void NXDDataElementSeparation::parseFixedBaseType(NXDComplexParseItem& item) const
{
    NXDParser& parser = *item.getParser();
    NXDModelIterator& iterator = *item.getModelIterator();
    {
        // The inner block makes sure that the simple item is given up before the iterator leaves
        // the position the item was made from.
        NXDSimpleItemHolder simple(
            parser.getParseItemFactory().getInstance(&parser, &item, item.getScanner(), &iterator, PARSE_ITEM_SIMPLE));
        const NXDItemIdentity& base = *simple->getIdentity();
        const int n = checkedLength(item, *simple, getSimpleDataLength(item, *simple),
                                    "NXDDataElementSeparation::parseFixedBaseType");
        if (item.getModelInterface().GetPhysicalType(base) == 1 || logicalTypeOf(base) == LT_BINARY) {
            PWFData data;
            item.getScanner()->extractFixedLengthData(n, data);
            simple->parseFirst(data);
        } else {
            VornBufferedWstring<64> text;
            item.getScanner()->extractFixedLengthData(n, text, false);
            // Under AL3 a value starting with '?' is a placeholder.
            const bool placeholder = separationOf(item) == FIXED_LENGTH_AL3 && text.length() > 0 &&
                                     text.c_str()[0] == convertChar(L'?');
            // The characters of a placeholder are consumed all the same, so the offset is right
            // for the next member; only the value is not handed on.
            if (!placeholder) simple->parseFirst(text);
        }
    }
    iterator.moveToParent();
}

// Hands back the markup that ended the value, by which parseFirstDelimited decides whether members
// follow. The iterator ends up on the level again.
void NXDDataElementSeparation::parseDelimitedBaseType(NXDComplexParseItem& item, MarkupIdentifier& markup) const
{
    NXDParser& parser = *item.getParser();
    NXDModelIterator& iterator = *item.getModelIterator();
    {
        NXDSimpleItemHolder simple(
            parser.getParseItemFactory().getInstance(&parser, &item, item.getScanner(), &iterator, PARSE_ITEM_SIMPLE));
        const NXDItemIdentity& base = *simple->getIdentity();
        if (logicalTypeOf(base) == LT_BINARY) {
            // A binary value is read by its length, so bytes in it that happen to look like a
            // markup do not end it. The markup is taken from what comes after.
            const int n = checkedLength(item, *simple, getSimpleDataLength(item, *simple),
                                        "NXDDataElementSeparation::parseDelimitedBaseType");
            PWFData data;
            MarkupIdentifier after;
            item.getScanner()->extractDelimitedData(n, data, after);
            markup = after;
            simple->parseFirst(data);
        } else if (item.getModelInterface().GetPhysicalType(base) == 1) {
            binaryMarkup found;
            item.getScanner()->extractDelimitedData(found);
            markup = found;
            // An empty value is not handed to the item, here and in the text branch below; a
            // binary value is handed on even at length 0.
            if (found.data.getDataLength() > 0) simple->parseFirst(found.data);
        } else {
            markupSpan found;
            item.getScanner()->extractDelimitedData(found);
            markup = found;
            if (found.text.length > 0) simple->parseFirst(found.text);
        }
    }
    iterator.moveToParent();
}

// --- sub-buffers -------------------------------------------------------------------------

void NXDDataElementSeparation::handleEndOfSpawnedBuffer(NXDComplexParseItem& item, MarkupIdentifier& markup) const
{
    // closeLevel has tested this already; other callers may call it for a level without a
    // sub-buffer, and then nothing changes.
    if (!parentSpawnsFor(item)) return;
    NXDParser& parser = *item.getParser();
    SpawnableTextBufferReader& reader = *parser.getReader();
    const int32_t left = reader.getEndOffset() - reader.iOffset;
    // Data left over after the last member would vanish with the sub-buffer, so it is sent to the
    // sink as plain data. With an end offset of 50 and a position of 44, that is the last 6 units.
    if (left > 0) {
        VornWstring rest;
        item.getScanner()->extractFixedLengthData(left, rest, true);
        parser.sink().data(PWFData(rest), WorkerInfoPtr::defaultWIP, -1, -1);
    }
    item.getScanner()->unspawnBuffer(nullptr, nullptr);
    // A markup found inside the sub-buffer says nothing about the outer one, so the search for
    // what follows starts from none.
    markup = MarkupIdentifier();
}

// --- NXDFlexible ------------------------------------------------------------------------

bool NXDFlexible::getNextChildToParse(NXDComplexParseItem& item, MarkupIdentifier& markup, bool& first, int&) const
{
    // Lets the branch resolver find the next member from the data and not from the order in the
    // model. On true the iterator stands on that member; on false it stands on the level, where
    // close needs it.
    NXDBranchResolver* resolver = item.getParser()->getBranchResolver();
    if (!resolver) internalError("NXDFlexible::getNextChildToParse", "Invalid branch resolver");
    const int32_t composition = item.getComposition();
    const bool unordered = composition == kAllComposition || composition == kUnorderedSetComposition;
    // The first search goes down from the level, so there is nothing to move up from if it fails.
    // The flag stays set in that case.
    if (first) {
        const bool found = resolver->moveToChild();
        if (found) first = false;
        return found && (!unordered || isNewInUnorderedLevel(item));
    }
    // An unordered level's short answer first; ordered levels never ask.
    if (unordered && resolver->moveToUnorderedSibling(markup, item.hasFlag(NXDParseItem::SIBLINGS_ONLY))) {
        // The restriction to siblings holds for one successful search. If this short search fails,
        // the flag remains for moveToSibling below.
        item.clearFlag(NXDParseItem::SIBLINGS_ONLY);
        return isNewInUnorderedLevel(item);
    }
    const bool found = resolver->moveToSibling(markup, item.hasFlag(NXDParseItem::SIBLINGS_ONLY));
    if (found) {
        item.clearFlag(NXDParseItem::SIBLINGS_ONLY);
    } else {
        item.getModelIterator()->moveToParent();
    }
    return found && (!unordered || isNewInUnorderedLevel(item));
}

// In an unordered level every search for the next member starts again at
// the first one, so a member found again where it was found before, with
// nothing read since, would be found there for ever. That ends the level
// (the iterator moves up, as for no member found); an unbounded member is
// 0xC00015E6, as its repeats in a sequence are.
bool NXDFlexible::isNewInUnorderedLevel(NXDComplexParseItem& item) const
{
    NXDModelIterator& iterator = *item.getModelIterator();
    const NXDItemIdentity* child = iterator.getCurrentPosition();
    // Without a member row there is no index to remember the match by, so the position is
    // accepted.
    if (!child || !NXDModelInterface::isMemberPresent(*child)) return true;
    const int32_t offset = readerOffset(item);
    // A member found at offset 57 and then again at 57 has read nothing in between and fails this
    // test; found again at 60 it passes.
    if (item.noteZeroLengthMatch(child->getMemberIndex(), offset)) return true;
    if (occursOf(*child) == -1) {
        VORN_THROW(VornParserException, this, "NXDFlexible::getNextChildToParse", CP_LUMO_ZERO_LENGTH_UNBOUNDED,
                   "An element or group with length zero that repeats an unbounded number of times has been found.",
                   item.getModelInterface().GetTraceName(*child), item.getTraceName(), offset);
    }
    iterator.moveToParent();
    return false;
}

// Only creates the child and makes it current; the parser runs it after this call has returned,
// and this level goes on through parseNext. Nested groups therefore do not deepen the call stack
// here.
bool NXDFlexible::handleComplexChild(NXDComplexParseItem& item, NXDItemIdentity&, const NXDPositionFacts& facts,
                                     MarkupIdentifier& markup, NXDParseItemFactory& factory, int) const
{
    NXDParser& parser = *item.getParser();
    NXDComplexParseItem* created = factory.getComplexInstance(item, facts);
    // A tag in the data shows that the child is present, so it is started even without content.
    if (created->hasTag()) created->setFlag(NXDParseItem::START_EVEN_IF_EMPTY);
    // The resolver has read the tag that found this child (or the first tag
    // inside it, for a group) before the child was made. A segment that is
    // only its tag has still consumed bytes: it is not a zero-length repeat.
    const NXDBranchResolver* resolver = parser.getBranchResolver();
    // With the child made at offset 24, its tag read from 20 and the parent begun at 10, the start
    // becomes 20, and an end at 24 is no longer zero length. The parent's start is the lower
    // bound: a path entry at 5 would give 10.
    if (resolver)
        created->setStartOffset(std::min(created->getStartOffset(),
                                         std::max(resolver->pathEntryOffset(), item.getStartOffset())));
    parser.setCurrentItem(created);
    // The markup has served to find this child. Only its meaning is cleared; its level stays as it
    // was.
    markup.meaning = NO_MEANING;
    return true;
}

// Looks ahead only for a child that has not started and whose parent separates its members by
// delimiters; in the other cases the markup stays as it stands.
void NXDFlexible::getMarkupFollowingComplexItem(NXDComplexParseItem& item, MarkupIdentifier& markup) const
{
    const NXDComplexParseItem* parent = item.getParent();
    if (!parent || parent->hasFlag(NXDParseItem::MEMBER_PATH_ROOT)) return;
    const int32_t separation = separationOf(*parent);
    if (separation != ALL_ELEMENTS_DELIMITED && separation != VARIABLE_LENGTH_ELEMENTS_DELIMITED) return;
    if (item.hasFlag(NXDParseItem::HOST_NODE_STARTED)) return;
    struct markup found;
    matcherOf(item).identifyMarkup(found, true, -1);
    // The end of the data is accepted as well, since the last child has no markup after it.
    // Anything else means that the separator the parent relies on is not there.
    if (found.level >= 0 || found.meaning == END_OF_BITSTREAM) {
        markup = found;
        return;
    }
    VORN_THROW(VornParserException, this, "NXDFlexible::getMarkupFollowingComplexItem", CP_LUMO_MARKUP_MISSING,
               "Missing markup following a complex child or group", item.getTraceName());
}

// --- NXDInflexible ----------------------------------------------------------------------

bool NXDInflexible::getNextChildToParse(NXDComplexParseItem& item, MarkupIdentifier&, bool& first, int&) const
{
    // Neither the markup nor the data has a say here: members come in the order of the model until
    // there are none left.
    return nextInModelOrder(*item.getModelIterator(), first);
}

// Gives the number of bytes that an unresolved choice takes up at most, or -1 if one of its
// members has no known length. The iterator must stand on the choice and is back there afterwards.
int NXDInflexible::calculateMaxChoiceLength(NXDComplexParseItem& item) const
{
    NXDParser& parser = *item.getParser();
    DataCnv* converter = parser.getDataConverter();
    if (!converter) return -1;
    if (!converter->getUnicodeConverter()) {
        // Made at the first need and then kept by the converter, so later calls find it.
        converter->setUnicodeConverter(new CPUnicodeConverter(converter->getCodePage(), converter->getEndian()));
    }
    // Lengths in the dictionary count characters, so this width turns them into bytes: 10
    // characters at width 2 are 20 bytes.
    const int width = converter->getUnicodeConverter()->getMinBytesPerChar();
    if (width < 1) return -1;
    return calculateMaxChoiceLengthInner(*item.getModelIterator(), width, parser);
}

// This and the next two methods start the recursion at depth 0. A nested level costs two steps,
// one for the member and one for its content, so MAX_LENGTH_DEPTH allows about half as many
// levels.
int NXDInflexible::calculateMaxChoiceLengthInner(NXDModelIterator& iterator, int bytesPerChar, NXDParser& parser) const
{
    return maxChoiceLengthInner(iterator, bytesPerChar, parser, 0);
}

int NXDInflexible::calculateComplexLength(NXDModelIterator& iterator, int bytesPerChar, NXDParser& parser) const
{
    return complexLength(iterator, bytesPerChar, parser, 0);
}

int NXDInflexible::calculateChildLength(NXDModelIterator& iterator, int bytesPerChar, NXDParser& parser) const
{
    return childLength(iterator, bytesPerChar, parser, 0);
}

int NXDInflexible::maxChoiceLengthInner(NXDModelIterator& iterator, int bytesPerChar, NXDParser& parser,
                                        int depth) const
{
    if (depth > MAX_LENGTH_DEPTH) return -1;
    // A level without members has length 0, and since the iterator did not go down there is
    // nothing to move back.
    if (!iterator.moveToFirstChild()) return 0;
    int best = 0;
    for (;;) {
        const int length = childLength(iterator, bytesPerChar, parser, depth + 1);
        // One unknown member makes the whole choice unknown: 4, 10 and 7 give 10, but 4 and -1
        // give -1. Both ways out of the loop pass the move up below, which puts the iterator back.
        if (length < 0) {
            best = -1;
            break;
        }
        best = std::max(best, length);
        if (!iterator.moveToNextSibling()) break;
    }
    iterator.moveToParentInner();
    return best;
}

// Adds the members up where maxChoiceLengthInner takes the longest: 4, 10 and 7 give 21. The sum
// is kept in 64 bits so that an overflow is noticed at the end and not wrapped.
int NXDInflexible::complexLength(NXDModelIterator& iterator, int bytesPerChar, NXDParser& parser, int depth) const
{
    if (depth > MAX_LENGTH_DEPTH) return -1;
    if (!iterator.moveToFirstChild()) return 0;
    int64_t sum = 0;
    for (;;) {
        const int length = childLength(iterator, bytesPerChar, parser, depth + 1);
        if (length < 0) {
            sum = -1;
            break;
        }
        sum += length;
        if (!iterator.moveToNextSibling()) break;
    }
    iterator.moveToParentInner();
    return fitLength(sum);
}

// Works out the length in bytes of the member the iterator stands on, or -1 if it cannot be known.
// The iterator is back on that member when the method returns.
int NXDInflexible::childLength(NXDModelIterator& iterator, int bytesPerChar, NXDParser& parser, int depth) const
{
    const NXDItemIdentity* current = iterator.getCurrentPosition();
    if (!current) return -1;
    const NXDModelInterface& model = parser.getModelInterface();
    const CLumoDictionaryInfo* d = current->getDictionary();
    const int32_t logicalType = logicalTypeOf(*current);
    const int32_t parentSeparation = separationOfType(iterator.getParentPosition());

    // A member with a logical type is simple and is dealt with entirely in this block; the rest of
    // the method is for complex members.
    if (NXDModelInterface::isTypePresent(*current) && logicalType != 0) {
        int64_t length;
        const int32_t reference = NXDModelInterface::isMemberPresent(*current)
                                      ? d->getLumoTypeMemberDefinitions()[static_cast<size_t>(current->getMemberIndex())]
                                            .lengthReference
                                      : 0;
        // The length comes from a field read earlier in the message. If that field has not
        // supplied a value, the length is unknown.
        if (reference >= 1) {
            const std::map<int32_t, int64_t>& references = parser.getLengthReferences();
            auto it = references.find(reference);
            length = it == references.end() ? -1 : fitLength(it->second);
        } else if (logicalType == LT_BOOLEAN) {
            const std::pair<int32_t, bool> boolean = booleanLength(*current);
            // A fixed field is as wide as the longest representation, but an element of variable
            // length has a known length only if they are all equal. With representations of 4 and
            // 5 characters the first gives 5, the second -1.
            const bool known = parentSeparation == FIXED_LENGTH || parentSeparation == FIXED_LENGTH_AL3 ||
                               (parentSeparation == VARIABLE_LENGTH_ELEMENTS_DELIMITED && boolean.second);
            length = known ? boolean.first : -1;
        } else {
            length = model.GetElementLength(*current);
        }
        // Among variable length elements a length of 0 does not fix the size either, as such an
        // element ends at a delimiter.
        if (length < 1 && parentSeparation == VARIABLE_LENGTH_ELEMENTS_DELIMITED) return -1;
        // Characters become bytes here, 8 of them at width 2 being 16; a binary length counts
        // bytes already.
        if (length > 0 && logicalType != LT_BINARY) length *= bytesPerChar;
        return length < 0 ? -1 : fitLength(length);
    }

    // A complex member: its base value, its content, its group markups.
    const int32_t ownSeparation = separationOfType(current);
    const bool shareable = ownSeparation == FIXED_LENGTH || ownSeparation == FIXED_LENGTH_AL3;
    int64_t length = 0;
    if (NXDModelInterface::isTypePresent(*current) &&
        d->prf_getSMDTypeDefinition(current->getTypeIndex()).baseTypeIndex >= 0 && iterator.moveToBaseTypeChild()) {
        const NXDItemIdentity& base = *iterator.getCurrentPosition();
        if (logicalTypeOf(base) == LT_BOOLEAN) {
            const std::pair<int32_t, bool> boolean = booleanLength(base);
            const bool known =
                shareable || (ownSeparation == VARIABLE_LENGTH_ELEMENTS_DELIMITED && boolean.second);
            length = known ? boolean.first : -1;
        } else {
            length = model.GetElementLength(base);
        }
        // The walk through the content below starts from the member itself, so the iterator has to
        // leave the base type first.
        iterator.moveToParentInner();
    }
    // For the other separations the size cannot be told from the model alone.
    if (ownSeparation != VARIABLE_LENGTH_ELEMENTS_DELIMITED && !shareable) return -1;
    if (length < 0) return -1;
    const bool choice = d && d->prf_getSMDTypeDefinition(current->getTypeIndex()).composition == kChoiceComposition;
    const int content = choice ? maxChoiceLengthInner(iterator, bytesPerChar, parser, depth + 1)
                               : complexLength(iterator, bytesPerChar, parser, depth + 1);
    if (content < 0) return -1;
    length += content;
    const NXDHexMnemonicConverter* hex = parser.getHexConverter();
    if (!hex) return -1;
    // The separation tested above came from a type row, so the type index is usable here.
    const prf_LUMO_TYPE_DEFINITION& type = d->getLumoTypeDefinitions()[static_cast<size_t>(current->getTypeIndex())];
    // The group's own markups take up data too: a content of 20 bytes with a one-character
    // indicator and terminator at width 2 comes to 24.
    length += hex->calculateMarkupLength(model.GetServiceStringMarkup(d, type.groupIndicator), bytesPerChar);
    length += hex->calculateMarkupLength(model.GetServiceStringMarkup(d, type.groupTerminator), bytesPerChar);
    return fitLength(length);
}

// The length must be known, so a caller has to deal with the -1 of calculateMaxChoiceLength first.
void NXDInflexible::writeFixedLengthUnresolvedChoice(NXDComplexParseItem& item, int length) const
{
    PWFData data;
    item.getScanner()->extractFixedLengthData(length, data);
    writeUnresolvedChoice(item, data);
}

// Reads up to the next markup when the length is not known, and hands that markup back so the
// level can go on or end by it.
void NXDInflexible::writeDelimitedUnresolvedChoice(NXDComplexParseItem& item, MarkupIdentifier& markup) const
{
    PWFData data;
    item.getScanner()->extractUnresolvedDelimitedData(data, markup);
    writeUnresolvedChoice(item, data);
}

// Passes the data on unparsed, as one element inside the choice's level. The level is started
// first if it has no node yet, or the element would end up outside it.
void NXDInflexible::writeUnresolvedChoice(NXDComplexParseItem& item, PWFData& data) const
{
    if (!item.hasFlag(NXDParseItem::HOST_NODE_STARTED)) item.startItem();
    const NXDItemIdentity& id = *item.getIdentity();
    int32_t memberId = -1;
    // Without a member row the element is written with member id -1.
    if (NXDModelInterface::isMemberPresent(id))
        memberId = id.getDictionary()->prf_getSMDTypeMemberDefinition(id.getMemberIndex()).memberId;
    FIHandler& sink = item.getParser()->sink();
    const WorkerInfoPtr nothing;
    sink.startElement(-1, 4, nothing, -1, memberId, -1, -1, id.getMemberIndex());
    sink.data(data, WorkerInfoPtr::defaultWIP, -1, -1);
    sink.endElement(-1, WorkerInfoPtr::defaultWIP);
}

// --- the factory --------------------------------------------------------------------------

NXDDataElementSeparationFactory::NXDDataElementSeparationFactory(const VornNamedLogSource* owner)
    : VornOwnedLogSource(owner)
{
    // The separation code is the index. One object of a kind serves all levels of that kind: the
    // methods are const, and what belongs to a level is kept in its parse item.
    iKinds[TAGGED_DELIMITED].reset(new NXDTaggedDelimited(owner));
    iKinds[TAGGED_FIXED_LENGTH].reset(new NXDTaggedFixedLength(owner));
    iKinds[ALL_ELEMENTS_DELIMITED].reset(new NXDAllElementsDelimited(owner));
    iKinds[VARIABLE_LENGTH_ELEMENTS_DELIMITED].reset(new NXDVariableElementsDelimited(owner));
    iKinds[FIXED_LENGTH].reset(new NXDFixedLength(owner));
    iKinds[TAGGED_ENCODED_LENGTH].reset(new NXDTaggedEncodedLength(owner));
    iKinds[USE_DATA_PATTERN].reset(new NXDDataPattern(owner));
    iKinds[UNDEFINED_SEPARATION].reset(new NXDUndefinedDataElSep(owner));
    iKinds[FIXED_LENGTH_AL3].reset(new NXDFixedLengthAL3(owner));
    iKinds[TLOG_BITFIELD].reset(new NXDTlogBitfield(owner));
}

NXDDataElementSeparationFactory::~NXDDataElementSeparationFactory() = default;

// The factory keeps ownership of the object returned. A code outside 0 to 9 gives null, which the
// caller has to test.
const NXDDataElementSeparation* NXDDataElementSeparationFactory::getInstance(int32_t code) const
{
    if (code < 0 || code > 9) return nullptr;
    return iKinds[code].get();
}

// --- closing, continued -----------------------------------------------------------------------

// The parent resumes once the closing call has unwound (the parser runs
// it), unless resuming would only close it: it is then current and closes
// next in close's loop. A chain of closing levels is a loop either way.
NXDComplexParseItem* NXDDataElementSeparation::handOver(NXDComplexParseItem& parent, MarkupIdentifier& markup) const
{
    NXDParser& parser = *parent.getParser();
    if (!resumptionCloses(parent, markup)) {
        parser.resumeParent(&parent, markup);
        return nullptr;
    }
    return closesNext(parent);
}

// What the parent's parseNext would do before it closes: it becomes current
// and the iterator moves up from its position.
NXDComplexParseItem* NXDDataElementSeparation::closesNext(NXDComplexParseItem& parent) const
{
    parent.getParser()->setCurrentItem(&parent);
    parent.getModelIterator()->moveToParent();
    return &parent;
}

// The kind is fetched again for each round, since an outer level may have a different separation.
// One markup that ends three nested groups takes three rounds here, not three nested calls.
void NXDDataElementSeparation::close(NXDComplexParseItem& item, MarkupIdentifier& markup) const
{
    NXDComplexParseItem* level = &item;
    const NXDDataElementSeparation* kind = this;
    while ((level = kind->closeLevel(*level, markup))) kind = level->getDataElementSeparation();
}

// Foresees what the base parseNext would decide, without reading anything, and must be kept in
// step with it. A markup of a deeper level gives false, because parseNext would have to read on to
// know.
bool NXDDataElementSeparation::resumptionCloses(const NXDComplexParseItem& parent, const MarkupIdentifier& markup) const
{
    // The markup first: a parent that goes on is the most common answer.
    if (!isEndOfLevel(parent, markup) || parent.hasFlag(NXDParseItem::MEMBER_PATH_ROOT)) return false;
    const NXDBranchResolver* resolver = parent.getParser()->getBranchResolver();
    if (resolver && resolver->hasCachedPath()) return false;
    // The kinds whose parseNext is the base one; the others resume.
    switch (separationOf(parent)) {
    // A kind that gets its own parseNext must leave this list, or that method would be skipped
    // whenever the markup ends the level.
    case TAGGED_DELIMITED:
    case TAGGED_FIXED_LENGTH:
    case ALL_ELEMENTS_DELIMITED:
    case VARIABLE_LENGTH_ELEMENTS_DELIMITED:
    case FIXED_LENGTH:
    case TAGGED_ENCODED_LENGTH:
    case FIXED_LENGTH_AL3:
        return true;
    default:
        return false;
    }
}

// --- the repeating element delimiter of a member whose facts are at hand ---------------------

void NXDDataElementSeparation::addREDToTMM(NXDComplexParseItem& item, const CLumoDictionaryInfo* dictionary,
                                           const NXDPositionFacts& facts) const
{
    // The kept form serves only while the service strings are of the same generation and the
    // matcher can take it at once; otherwise the delimiter is looked up again. The facts must be
    // those of a member, as its row is read without a test.
    NXDParser& parser = *item.getParser();
    NXDModelInterface& model = parser.getModelInterface();
    const uint64_t generation = model.getSSGeneration();
    if (facts.redGeneration == generation &&
        NXDPositionFacts::pushKept(*parser.getMatcher(), facts.redForm, facts.redUnit, REPEATING_ELEMENT_DELIMITER))
        return;
    // The delimiter in force, and what it is kept as: only once it was
    // looked up without failing.
    const MarkupString& red = model.GetServiceStringMarkup(dictionary, facts.links->lumo->repeatingElementDelimiter);
    facts.redForm = NXDPositionFacts::keptForm(red, facts.redUnit);
    facts.redGeneration = generation;
    // An empty delimiter is remembered as KEPT_NONE, and nothing is added for it.
    if (facts.redForm != NXDPositionFacts::KEPT_NONE)
        parser.getMatcher()->addTerminatingMarkup(red, REPEATING_ELEMENT_DELIMITER);
}
