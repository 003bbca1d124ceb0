// The delimited kinds of data element separation, which take the children of
// a level in model order, without tags: every child is followed by the
// level's delimiter, and repeats of a child are separated by its repeating
// element delimiter (All Elements Delimited). Variable Length Elements
// Delimited reads a child whose length the model knows as fixed-length data
// instead. Neither can tell which member of a choice is present: a choice is
// read as one unresolved block.
#ifndef NXDALLDELIMITED_H
#define NXDALLDELIMITED_H

#include "nxddataelementseparation.h"

class NXDAllElementsDelimited : public NXDInflexible {
public:
    using NXDInflexible::NXDInflexible;
    // The delimited start; a choice becomes one unresolved-choice element
    // holding the raw bytes up to the next markup.
    void parseFirst(NXDComplexParseItem& item) const override;
    // The union and list checks; the level's delimiter leaves the matcher
    // before its last member, and a repeating member's repeating element
    // delimiter joins it.
    void preProcessChild(NXDComplexParseItem& item, const NXDItemIdentity& child,
                         const NXDPositionFacts& facts) const override;
    // A simple child with all its repeats; an empty value is reported as
    // nothing. False when the markup after it ended the level.
    bool parseSimpleElement(NXDComplexParseItem& item, NXDItemIdentity& child, const NXDPositionFacts& facts,
                            MarkupIdentifier& markup, NXDParseItemFactory& factory, int length) const override;
    // True when the child, or a later repeat of it, is present and current.
    bool handleComplexChild(NXDComplexParseItem& item, NXDItemIdentity& child, const NXDPositionFacts& facts,
                            MarkupIdentifier& markup, NXDParseItemFactory& factory, int length) const override;
    // A closed complex child repeats when its repeating element delimiter
    // follows it.
    bool handleRepeats(NXDComplexParseItem& parent, NXDComplexParseItem& child,
                       MarkupIdentifier& markup) const override;
    // What follows a closed complex child: a repeat of it, now current
    // (CHILD_REPEATS); or the parent resumes with markup (PARENT_RESUMES),
    // or closes at once on resumption with its markup dropped by its close
    // (PARENT_CLOSES, see closesOnResumption). handleRepeats with the
    // answer closeLevel would otherwise ask again; closeLevel calls it
    // directly for a parent of these kinds.
    enum AfterChild { PARENT_RESUMES, CHILD_REPEATS, PARENT_CLOSES };
    AfterChild followChild(NXDComplexParseItem& parent, NXDComplexParseItem& child, MarkupIdentifier& markup) const;
    // Registers the level's markups again with the service characters now in
    // force, the repeating element delimiter only while the child may still
    // repeat.
    void addToTMMForServiceString(NXDComplexParseItem& item, NXDParseItem& child) const override;

    // With Suppress Absent Element Delimiter 1, an empty repeat followed by
    // a repeating element delimiter ends the repeats: the markup is relabelled
    // as this level's delimiter, or for the last member as the other meaning
    // the same text has (a group terminator when it has none).
    // Inline: asked after every empty value.
    bool isEndOfRepeats(NXDComplexParseItem& item, MarkupIdentifier& markup) const
    {
        if (!suppressesAbsentDelimiters(item) || markup.level != item.getLevel() ||
            markup.meaning != REPEATING_ELEMENT_DELIMITER)
            return false;
        return relabelEndOfRepeats(item, markup);
    }
    // Makes the next present repeat of a complex child current, passing over
    // empty ones; false when no repeat is left.
    bool checkNextRepeat(NXDComplexParseItem& parent, NXDComplexParseItem& child, MarkupIdentifier& markup) const;

private:
    // isEndOfRepeats once the markup is such a delimiter of such a level.
    bool relabelEndOfRepeats(NXDComplexParseItem& item, MarkupIdentifier& markup) const;
    // The chain reader (nxdplainchain.cpp).
    enum ChainRead { CHAIN_NOT_TAKEN, CHAIN_ENDS_LEVEL, CHAIN_HANDED_OVER };
    // For item, a level whose delimited start has just taken its level:
    // CHAIN_NOT_TAKEN, with nothing done, unless it is a chain level of
    // nested levels and the common case holds; else its content is read,
    // and either the level is about to close (CHAIN_ENDS_LEVEL: item
    // current, the iterator on it, markup the markup after the content) or
    // the level loop has taken over where the content left the common case
    // (CHAIN_HANDED_OVER: nothing more to do for this start).
    ChainRead readsPlainChain(NXDComplexParseItem& item, MarkupIdentifier& markup) const;
    // Reads the content of a chain level; true: the level is about to
    // close, false: handed over. held: the record of its member's repeating
    // element delimiter from the level's last repeat is still in force (see
    // readChainRepeats); kept: the number of markup records once that
    // record was pushed the quick way, else -1.
    bool readChainLevel(NXDComplexParseItem& level, const NXDPositionFacts& facts, MarkupIdentifier& markup,
                        bool held, int32_t& kept) const;
    // parseSimpleElement for the one member of a chain level, child (facts:
    // its), when every value is a string sent as it stands: the same reads,
    // events and drops, with what the member's facts decide not asked per
    // value. False, with nothing done, for any other member.
    bool readChainValues(NXDComplexParseItem& level, NXDItemIdentity& child, const NXDPositionFacts& facts,
                         MarkupIdentifier& markup, bool& more) const;
    // For child, a repeat of a chain level just made current by
    // checkNextRepeat under level (facts: the child's): reads it and its
    // later repeats; true: level is about to close (current, the iterator
    // on it, the child given back), false: handed over.
    // checked: the child's links are known to be there, with no bitstream
    // test and no line breaks to skip, and the child of their type.
    bool readChainRepeats(NXDComplexParseItem& level, NXDComplexParseItem& child, const NXDPositionFacts& facts,
                          MarkupIdentifier& markup, bool checked) const;
    // readChainRepeats in line, for readChainLevel.
    bool repeatChainLevel(NXDComplexParseItem& level, NXDComplexParseItem& child, const NXDPositionFacts& facts,
                          MarkupIdentifier& markup, bool checked) const;
    // checkNextRepeat for a repeat of a chain member (checked: as above).
    void presentRepeat(NXDComplexParseItem& child, MarkupIdentifier& markup, bool checked) const;

protected:
    // Whether parent, resumed with markup once its child has closed, closes
    // at once (see parseNext), before anything more is recognised: its
    // close drops all its markup, the repeating element delimiter with it.
    // Inline: asked by handleRepeats for every child that closes.
    inline bool closesOnResumption(NXDComplexParseItem& parent, const MarkupIdentifier& markup) const;
    // Whether no child's repeating element delimiter outlives the child in
    // this level: each goes before the next child is read. So in an All
    // Elements Delimited level; a Variable Length level may keep one that an
    // absent fixed-length child left.
    static bool dropsEveryRed(const NXDComplexParseItem& item)
    {
        return separationOf(item) == ALL_ELEMENTS_DELIMITED;
    }
    // Whether the level's type suppresses absent element delimiters (a type
    // without a row does).
    static bool suppressesAbsentDelimiters(const NXDComplexParseItem& item)
    {
        const prf_LUMO_TYPE_DEFINITION* row = item.getTypeRow();
        return !row || row->suppressAbsentElementDelimiter == 1;
    }
    // The repeating element delimiter is in force for a repeat of a member
    // that may still be followed by another: unbounded, or below its last
    // allowed occurrence.
    static bool moreRepeatsAllowed(const NXDItemIdentity& member, int32_t repeatIndex);
};

class NXDVariableElementsDelimited : public NXDAllElementsDelimited {
public:
    using NXDAllElementsDelimited::NXDAllElementsDelimited;
    // The delimited start; a base value and a choice of known length are
    // read as fixed-length data.
    void parseFirst(NXDComplexParseItem& item) const override;
    // Fixed-length when the model gives the child's length, else delimited.
    bool parseSimpleElement(NXDComplexParseItem& item, NXDItemIdentity& child, const NXDPositionFacts& facts,
                            MarkupIdentifier& markup, NXDParseItemFactory& factory, int length) const override;
    bool handleComplexChild(NXDComplexParseItem& item, NXDItemIdentity& child, const NXDPositionFacts& facts,
                            MarkupIdentifier& markup, NXDParseItemFactory& factory, int length) const override;
    // The markup at the position (consumed) ends the level, or is this
    // level's delimiter.
    bool reachedIdentifiablePoint(NXDComplexParseItem& item, MarkupIdentifier& markup) const override;
    // A fixed-length simple child with its repeats; 0xC00015E6 for an
    // unbounded child of length 0.
    bool parseFixedVLEDSimpleElement(NXDComplexParseItem& item, NXDItemIdentity& child,
                                     const NXDPositionFacts& facts, MarkupIdentifier& markup,
                                     NXDParseItemFactory& factory) const;
};

#endif
