// The fixed-length kinds of data element separation: the children of a level
// follow each other in model order, each of a length the model gives and
// each repeated exactly its maximum occurrences, with no markup between them.
// Fixed Length AL3 reads ACORD AL3 data, where an unused repeat holds a
// placeholder that starts with '?' and the data may end before the level does.
#ifndef NXDFIXEDLENGTH_H
#define NXDFIXEDLENGTH_H

#include "nxddataelementseparation.h"

class NXDFixedLength : public NXDInflexible {
public:
    using NXDInflexible::NXDInflexible;
    // The fixed start; a choice is read as one block of the longest member's
    // length (nothing when that length is unknown or 0).
    void parseFirst(NXDComplexParseItem& item) const override;
    // Every repeat of a simple child (an unbounded one until the markup of
    // an enclosing level or the end of the data); always true. An unbounded
    // child of length 0 throws 0xC00015E6.
    bool parseSimpleElement(NXDComplexParseItem& item, NXDItemIdentity& child, const NXDPositionFacts& facts,
                            MarkupIdentifier& markup, NXDParseItemFactory& factory, int length) const override;
    bool handleComplexChild(NXDComplexParseItem& item, NXDItemIdentity& child, const NXDPositionFacts& facts,
                            MarkupIdentifier& markup, NXDParseItemFactory& factory, int length) const override;
    // A bounded complex child repeats at once until its maximum; an
    // unbounded one until a markup ends the level.
    bool handleRepeats(NXDComplexParseItem& parent, NXDComplexParseItem& child,
                       MarkupIdentifier& markup) const override;

protected:
    // The repeats of a fixed-length simple child; al3 adds the placeholder
    // rule and the early end. False when the level ended early.
    bool readRepeats(NXDComplexParseItem& item, NXDItemIdentity& child, const NXDPositionFacts& facts,
                     MarkupIdentifier& markup, NXDParseItemFactory& factory, bool al3) const;
};

class NXDFixedLengthAL3 : public NXDFixedLength {
public:
    using NXDFixedLength::NXDFixedLength;
    // As Fixed Length, but a repeat whose text starts with '?' is an unused
    // placeholder (no value), a value after a placeholder of the same member
    // throws 0xC000154F, and data that ends before a repeat ends the level.
    bool parseSimpleElement(NXDComplexParseItem& item, NXDItemIdentity& child, const NXDPositionFacts& facts,
                            MarkupIdentifier& markup, NXDParseItemFactory& factory, int length) const override;
};

#endif
