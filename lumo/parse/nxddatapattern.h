// Use Data Pattern: each child of the level is recognised by the regular
// expression of its Data Pattern property, which the branch resolver matches
// at the current offset; the match is the child's data. A complex child is
// confined to its match, and what it leaves of it reaches the host as one
// string value.
#ifndef NXDDATAPATTERN_H
#define NXDDATAPATTERN_H

#include "nxddataelementseparation.h"

class NXDDataPattern : public NXDDataElementSeparation {
public:
    using NXDDataElementSeparation::NXDDataElementSeparation;
    // Group terminator registered, group indicator checked, then the loop;
    // a simple base type is not read.
    void parseFirst(NXDComplexParseItem& item) const override;
    void parseNext(NXDComplexParseItem& item, MarkupIdentifier& markup) const override;
    // The next child whose pattern matches, with the match length in bytes.
    // A level can be left by a zero-length match only once per child and
    // offset: when a child matches again without a byte read since it last
    // matched nothing, the level ends.
    bool getNextChildToParse(NXDComplexParseItem& item, MarkupIdentifier& markup, bool& first,
                             int& length) const override;
    // The matched bytes as the value, even when empty; always true.
    bool parseSimpleElement(NXDComplexParseItem& item, NXDItemIdentity& child, const NXDPositionFacts& facts,
                            MarkupIdentifier& markup, NXDParseItemFactory& factory, int length) const override;
    // The child, reported even when empty, reads within its match; always
    // true.
    bool handleComplexChild(NXDComplexParseItem& item, NXDItemIdentity& child, const NXDPositionFacts& facts,
                            MarkupIdentifier& markup, NXDParseItemFactory& factory, int length) const override;
    // The group terminator is looked for only while data remain.
    void postProcessLevel(NXDComplexParseItem& item, MarkupIdentifier& markup) const override;
    // Under a delimited parent, the markup after the level (0xC00015E4 when
    // there is none).
    void getMarkupFollowingComplexItem(NXDComplexParseItem& item, MarkupIdentifier& markup) const override;
};

#endif
