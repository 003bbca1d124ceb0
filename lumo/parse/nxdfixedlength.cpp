/*
 * Reads children whose lengths are calculated rather than recognised in the data. The occurrences
 * of a simple child are read in one call by the loop in readRepeats, which the AL3 variant shares
 * through a flag. A complex child goes one occurrence at a time: handleComplexChild starts repeat
 * 0 and handleRepeats moves the same item on to the next. In both cases a maximum of -1 means
 * unbounded, and reachedIdentifiablePoint then decides when to stop.
 */
#include "nxdfixedlength.h"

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

int32_t readerOffset(const NXDComplexParseItem& item) { return item.getParser()->getReader()->iOffset; }

}  // namespace

void NXDFixedLength::parseFirst(NXDComplexParseItem& item) const
{
    parseFirstFixed(item);
    // A choice is not resolved here: no child is parsed, and its maximum length is written as one
    // unresolved piece. With a length of 0 nothing is written, but the level is still
    // post-processed and closed, in that order, with an END_OF_LEVEL markup made up for its own
    // level.
    if (isChoice(item)) {
        const int n = calculateMaxChoiceLength(item);
        if (n > 0) writeFixedLengthUnresolvedChoice(item, n);
        MarkupIdentifier markup(item.getLevel(), END_OF_LEVEL);
        postProcessLevel(item, markup);
        close(item, markup);
        return;
    }
    parseChildren(item);
}

bool NXDFixedLength::parseSimpleElement(NXDComplexParseItem& item, NXDItemIdentity& child,
                                        const NXDPositionFacts& facts, MarkupIdentifier& markup,
                                        NXDParseItemFactory& factory, int) const
{
    // The result can be dropped because readRepeats returns false only after the early exit of the
    // AL3 case.
    readRepeats(item, child, facts, markup, factory, false);
    return true;
}

// Returns true when the repeats ended normally, and false when AL3 data ran out first; in that
// case the iterator has been moved to the parent.
bool NXDFixedLength::readRepeats(NXDComplexParseItem& item, NXDItemIdentity& child, const NXDPositionFacts& facts,
                                 MarkupIdentifier& markup, NXDParseItemFactory& factory, bool al3) const
{
    const char* const function = al3 ? "NXDFixedLengthAL3::parseSimpleElement" : "NXDFixedLength::parseSimpleElement";
    NXDParser& parser = *item.getParser();
    {
        NXDSimpleItemHolder simple(factory.getSimpleInstance(item, facts));
        const bool binary = item.getModelInterface().GetPhysicalType(child) == 1 || logicalTypeOf(child) == LT_BINARY;
        const int n = checkedLength(item, *simple, getSimpleDataLength(item, *simple), function);
        const int32_t m = maxOccursOf(child, -1);
        // A zero-length read does not advance the offset, so an unbounded loop might never end. A
        // bounded count is allowed: a maximum of 3 with length 0 gives three empty repeats.
        if (m == -1 && n == 0) {
            VORN_THROW(VornParserException, this, function, CP_LUMO_ZERO_LENGTH_UNBOUNDED,
                       "An element or group with length zero that repeats an unbounded number of times has been "
                       "found.",
                       simple->getTraceName(), item.getTraceName(), readerOffset(item));
        }
        const SpawnableTextBufferReader& reader = *parser.getReader();
        bool placeholderSeen = false;
        bool endedEarly = false;
        if (m == -1 || m >= 1) {
            for (int32_t i = 0;; ++i) {
                // With a maximum of 5 and data for two repeats, the loop stops here at i = 2 and
                // the level ends. With a maximum of 2 and the same data it leaves by the count
                // check below, so the result is true.
                if (al3 && reader.iOffset >= reader.getEndOffset()) {
                    endedEarly = true;
                    break;
                }
                // Tested before the first read as well, so an unbounded child may occur zero
                // times.
                if (m == -1 && reachedIdentifiablePoint(item, markup)) break;
                simple->initializeRepeat(i);
                const VornWstring text = readFixed(item, *simple, n, binary, !al3);
                if (al3 && !binary) {
                    const bool placeholder = text.length() > 0 && text.c_str()[0] == convertChar(L'?');
                    if (placeholder) {
                        placeholderSeen = true;
                    } else if (placeholderSeen) {
                        VORN_THROW(VornParserException, this, function, CP_LUMO_AL3_INVALID_REPEAT_ELEMENT,
                                   "Invalid repeat of ACORD AL3 element", i, simple->getTraceName(),
                                   readerOffset(item), parser.getTraceFullPath());
                    } else {
                        simple->parseFirst(text);
                    }
                }
                if (m != -1 && i + 1 >= m) break;
            }
        }
        if (!endedEarly) return true;
    }
    // The holder's block has ended by now, so the simple item is out of scope before the iterator
    // moves.
    item.getModelIterator()->moveToParent();
    return false;
}

bool NXDFixedLength::handleComplexChild(NXDComplexParseItem& item, NXDItemIdentity& child,
                                        const NXDPositionFacts& facts, MarkupIdentifier& markup,
                                        NXDParseItemFactory& factory, int) const
{
    NXDParser& parser = *item.getParser();
    const int32_t m = maxOccursOf(child, 1);
    // Both tests come before the item is created, so a child with no occurrence leaves the
    // parser's current item alone.
    if (m == 0 || (m == -1 && reachedIdentifiablePoint(item, markup))) return false;
    NXDComplexParseItem* created = factory.getComplexInstance(item, facts);
    created->initializeRepeat(0);
    parser.setCurrentItem(created);
    markup.meaning = NO_MEANING;
    return true;
}

bool NXDFixedLength::handleRepeats(NXDComplexParseItem& parent, NXDComplexParseItem& child,
                                   MarkupIdentifier& markup) const
{
    const int32_t r = child.getIdentity()->getRepeatIndex();
    const int32_t m = maxOccursOf(*child.getIdentity(), 1);
    // With a maximum of 3, repeats 0 and 1 move on to 1 and 2, and repeat 2 ends the child. The
    // 64-bit arithmetic keeps the subtraction from overflowing.
    if (m != -1 && static_cast<int64_t>(r) >= static_cast<int64_t>(m) - 1) return false;
    if (m == -1 && reachedIdentifiablePoint(parent, markup)) return false;
    child.initializeRepeat(r + 1);
    return true;
}

bool NXDFixedLengthAL3::parseSimpleElement(NXDComplexParseItem& item, NXDItemIdentity& child,
                                           const NXDPositionFacts& facts, MarkupIdentifier& markup,
                                           NXDParseItemFactory& factory, int) const
{
    // Here the result must be passed on, since false tells the caller that the data ended before
    // the repeats did.
    return readRepeats(item, child, facts, markup, factory, true);
}
