// The tagged kinds of data element separation: each child of a level is
// recognised by its tag and the level's tag-data separator, which the branch
// resolver matches and consumes. They differ in where a value ends: at the
// next markup (Tagged Delimited), after the element's length (Tagged Fixed
// Length), or after the length a length field in front of the value gives
// (Tagged Encoded Length).
#ifndef NXDTAGGEDDELIMITED_H
#define NXDTAGGEDDELIMITED_H

#include "nxddataelementseparation.h"

class NXDTaggedDelimited : public NXDFlexible {
public:
    using NXDFlexible::NXDFlexible;
    void parseFirst(NXDComplexParseItem& item) const override;
    // The union and list checks, then for a choice its delimiter leaves the
    // matcher from the last occurrence the member may have.
    void preProcessChild(NXDComplexParseItem& item, const NXDItemIdentity& child,
                         const NXDPositionFacts& facts) const override;
    bool parseSimpleElement(NXDComplexParseItem& item, NXDItemIdentity& child, const NXDPositionFacts& facts,
                            MarkupIdentifier& markup, NXDParseItemFactory& factory, int length) const override;
    bool parseOpenElement(NXDComplexParseItem& item, NXDItemIdentity& child, MarkupIdentifier& markup,
                          NXDParseItemFactory& factory) const override;
    void addToTMMForServiceString(NXDComplexParseItem& item, NXDParseItem& child) const override;
};

class NXDTaggedFixedLength : public NXDFlexible {
public:
    using NXDFlexible::NXDFlexible;
    void parseFirst(NXDComplexParseItem& item) const override;
    bool parseSimpleElement(NXDComplexParseItem& item, NXDItemIdentity& child, const NXDPositionFacts& facts,
                            MarkupIdentifier& markup, NXDParseItemFactory& factory, int length) const override;
};

class NXDTaggedEncodedLength : public NXDTaggedFixedLength {
public:
    using NXDTaggedFixedLength::NXDTaggedFixedLength;
    int getSimpleDataLength(NXDComplexParseItem& item, NXDSimpleParseItem& simpleItem) const override;
    bool handleComplexChild(NXDComplexParseItem& item, NXDItemIdentity& child, const NXDPositionFacts& facts,
                            MarkupIdentifier& markup, NXDParseItemFactory& factory, int length) const override;
    bool parseOpenElement(NXDComplexParseItem& item, NXDItemIdentity& child, MarkupIdentifier& markup,
                          NXDParseItemFactory& factory) const override;
    // Reads the length field in front of a value: its number less the
    // level's extra characters. Negative, or beyond what a 32-bit length can
    // hold, throws 0xC0001546.
    int getDataLength(NXDComplexParseItem& item, NXDParseItem& parseItem) const;
};

#endif
