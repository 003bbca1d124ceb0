/*
 * Parses levels whose children have no length known in advance: the branch resolver moves the
 * model iterator to a child and reports how much matched. That length goes to the simple or the
 * complex handler, so getNextChildToParse has to come before them. A simple child is read in full
 * at once, while a complex child becomes the parser's current item with a buffer of its own. The
 * SIBLINGS_ONLY flag on the item carries the outcome of one match into the next sibling search.
 */
#include "nxddatapattern.h"

#include "nxdbranchresolver.h"
#include "nxditemidentity.h"
#include "nxdmodeliterator.h"
#include "nxdparseitem.h"
#include "nxdparser.h"
#include "nxdscanner.h"
#include "textbufferreader.h"
#include "vornmessages.h"
#include "vornthrow.h"

void NXDDataPattern::parseFirst(NXDComplexParseItem& item) const
{
    addFixedLevelToTMM(item);
    checkGroupIndicator(item);
    parseChildren(item);
}

void NXDDataPattern::parseNext(NXDComplexParseItem& item, MarkupIdentifier& markup) const
{
    // For a member path root the child loop is not resumed, and the markup passed in goes unused.
    if (item.hasFlag(NXDParseItem::MEMBER_PATH_ROOT)) {
        closeParentOfRoot(item);
        return;
    }
    parseChildren(item, false, markup);
}

bool NXDDataPattern::getNextChildToParse(NXDComplexParseItem& item, MarkupIdentifier& markup, bool& first,
                                         int& length) const
{
    NXDParser& parser = *item.getParser();
    NXDBranchResolver* resolver = parser.getBranchResolver();
    if (!resolver) internalError("NXDDataPattern::getNextChildToParse", "Invalid branch resolver");
    NXDModelIterator& iterator = *item.getModelIterator();
    int32_t match = -1;
    bool found;
    if (first) {
        found = resolver->moveToChild(match);
        if (found) first = false;
    } else {
        found = resolver->moveToSibling(markup, match, item.hasFlag(NXDParseItem::SIBLINGS_ONLY));
        // Only the sibling search moves up, because there the iterator already stands on a child;
        // a failed moveToChild leaves first true.
        if (!found) iterator.moveToParent();
    }
    if (!found) return false;
    length = match;
    // A match of 3 clears the flag, so the next sibling search is called with false; a match of 0
    // sets it, so that search gets true.
    if (match != 0) {
        item.clearFlag(NXDParseItem::SIBLINGS_ONLY);
        return true;
    }
    item.setFlag(NXDParseItem::SIBLINGS_ONLY);
    // In an unordered level a member that matched nothing may be found
    // again at once, after others that matched nothing too: the level would
    // never end. A second empty match of one member at one offset ends it.
    if (!item.noteZeroLengthMatch(iterator.getCurrentPosition()->getMemberIndex(), parser.getReader()->iOffset)) {
        iterator.moveToParent();
        return false;
    }
    return true;
}

bool NXDDataPattern::parseSimpleElement(NXDComplexParseItem& item, NXDItemIdentity& child,
                                        const NXDPositionFacts& facts, MarkupIdentifier&, NXDParseItemFactory& factory,
                                        int length) const
{
    NXDSimpleItemHolder simple(factory.getSimpleInstance(item, facts));
    const int n = checkedLength(item, *simple, length, "NXDDataPattern::parseSimpleElement");
    if (item.getModelInterface().GetPhysicalType(child) == 1 || logicalTypeOf(child) == LT_BINARY) {
        PWFData data;
        item.getScanner()->extractFixedLengthData(n, data);
        simple->parseFirst(data);
    } else {
        VornWstring text;
        item.getScanner()->extractFixedLengthData(n, text, true);
        simple->parseFirst(text);
    }
    return true;
}

bool NXDDataPattern::handleComplexChild(NXDComplexParseItem& item, NXDItemIdentity&, const NXDPositionFacts& facts,
                                        MarkupIdentifier& markup, NXDParseItemFactory& factory, int length) const
{
    NXDParser& parser = *item.getParser();
    NXDComplexParseItem* created = factory.getComplexInstance(item, facts);
    // The item becomes current only after its length is checked and its buffer spawned. A throw
    // therefore leaves the parser's current item as it was, and the new one has to be released
    // here.
    try {
        const int n = checkedLength(item, *created, length, "NXDDataPattern::handleComplexChild");
        created->setFlag(NXDParseItem::START_EVEN_IF_EMPTY);
        item.getScanner()->spawnBuffer(nullptr, nullptr, n);
    } catch (...) {
        created->release();
        throw;
    }
    parser.setCurrentItem(created);
    markup.meaning = NO_MEANING;
    return true;
}

void NXDDataPattern::postProcessLevel(NXDComplexParseItem& item, MarkupIdentifier&) const
{
    const SpawnableTextBufferReader& reader = *item.getParser()->getReader();
    if (reader.iOffset < reader.getEndOffset()) checkGroupTerminator(item);
}

void NXDDataPattern::getMarkupFollowingComplexItem(NXDComplexParseItem& item, MarkupIdentifier& markup) const
{
    const NXDComplexParseItem* parent = item.getParent();
    if (!parent || parent->hasFlag(NXDParseItem::MEMBER_PATH_ROOT)) return;
    const int32_t separation = separationOf(*parent);
    if (separation != ALL_ELEMENTS_DELIMITED && separation != VARIABLE_LENGTH_ELEMENTS_DELIMITED) return;
    // The struct keyword is needed because the parameter markup hides the type of that name. Using
    // a local keeps the caller's markup unchanged unless the result is accepted.
    struct markup found;
    item.getParser()->getMatcher()->identifyMarkup(found, true, -1);
    // A level of 0 or more is accepted whatever its meaning; a negative level passes only at the
    // end of the bitstream.
    if (found.level >= 0 || found.meaning == END_OF_BITSTREAM) {
        markup = found;
        return;
    }
    VORN_THROW(VornParserException, this, "NXDDataPattern::getMarkupFollowingComplexItem", CP_LUMO_MARKUP_MISSING,
               "Missing markup following a complex child or group", item.getTraceName());
}
