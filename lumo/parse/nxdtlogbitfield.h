// TLOG bitfield: the level is one TLOG packed-decimal field whose integer
// value is a field of bits, and each child is a boolean that takes one bit:
// the k-th child read (from 0, in model order) is true when bit k is set.
// The level is read, reported and closed within its parseFirst.
#ifndef NXDTLOGBITFIELD_H
#define NXDTLOGBITFIELD_H

#include "nxddataelementseparation.h"

class NXDTlogBitfield : public NXDInflexible {
public:
    using NXDInflexible::NXDInflexible;
    using NXDInflexible::parseSimpleElement;
    void parseFirst(NXDComplexParseItem& item) const override;
    // A bitfield level never yields, so it is never resumed: 0x4000153A.
    void parseNext(NXDComplexParseItem& item, MarkupIdentifier& markup) const override;
    bool parseChildren(NXDComplexParseItem& item) const override;
    // Reads the field and reports every child; closes the level and answers
    // false. 0x4000153A when called again (first false) or for a child that
    // is neither a simple element nor a boolean.
    bool parseChildren(NXDComplexParseItem& item, bool first, MarkupIdentifier& markup) const override;

    // The bytes up to the next markup as the bitfield (markup takes the markup
    // found); false, bitfield 0, when there are none. Conversion failures of
    // the packed data pass through.
    bool getBitfield(NXDComplexParseItem& item, MarkupIdentifier& markup, uint64_t& bitfield) const;
    // One boolean simple-element event for the child.
    void parseSimpleElement(NXDComplexParseItem& item, const NXDItemIdentity& child, bool bit) const;
    // Bit k of the field; false from bit 64 on, which the field does not have.
    static bool bitAt(uint64_t bitfield, int32_t k) { return k >= 0 && k < 64 && ((bitfield >> k) & 1u) != 0; }
};

#endif
