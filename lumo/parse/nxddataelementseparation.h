// The data element separation of a Lumo type decides how the children of one
// level are found and read: by tag, by delimiter, by fixed or encoded length,
// by data pattern, as a TLOG bitfield or as an embedded message. This header
// holds the framework every kind shares: the level loop, the closing of a
// level and the hand-back to its parent, group indicators and terminators, the
// markups a level registers in the terminating markup matcher, base-type
// values, sub-buffers, and the two families of kinds (children found by the
// branch resolver, children taken in model order).
//
// The strategy objects hold no state: one shared instance of each kind serves
// every level of every message of a parser. Everything that changes lives in
// the parse items, the model iterator, the scanner, the matcher, the branch
// resolver and the parser.
#ifndef NXDDATAELEMENTSEPARATION_H
#define NXDDATAELEMENTSEPARATION_H

#include "lumodictdefs.h"
#include "nxdmodelinterface.h"
#include "nxdparseitem.h"
#include "nxdterminatingmarkupmatcher.h"
#include "pwfdata.h"
#include "vornlog.h"

#include <cstdint>
#include <memory>

class NXDComplexParseItem;
class NXDItemIdentity;
class NXDModelIterator;
class NXDParseItem;
class NXDParseItemFactory;
class NXDParser;
class NXDSimpleParseItem;
struct prf_LUMO_TYPE_DEFINITION;

class NXDDataElementSeparation : public VornOwnedLogSource {
public:
    explicit NXDDataElementSeparation(const VornNamedLogSource* owner) : VornOwnedLogSource(owner) {}
    NXDDataElementSeparation(const NXDDataElementSeparation&) = delete;
    NXDDataElementSeparation& operator=(const NXDDataElementSeparation&) = delete;

    // --- the operations a kind may override, in slot order ---

    // Starts the level. Base: nothing.
    virtual void parseFirst(NXDComplexParseItem& item) const;
    // Resumes the level after a complex child closed with markup.
    virtual void parseNext(NXDComplexParseItem& item, MarkupIdentifier& markup) const;
    // Asked on the parent's strategy when child closes: true when child was
    // re-initialised as its next repeat and stays current. Base: false.
    virtual bool handleRepeats(NXDComplexParseItem& parent, NXDComplexParseItem& child,
                               MarkupIdentifier& markup) const;
    // Drop and register again the level's markups after a service string.
    virtual void removeFromTMMForServiceString(NXDComplexParseItem& item) const;
    virtual void addToTMMForServiceString(NXDComplexParseItem& item, NXDParseItem& child) const;
    // Start a fixed or delimited level; the delimited one answers false when
    // a base-type value closed the level at once.
    virtual void parseFirstFixed(NXDComplexParseItem& item) const;
    virtual bool parseFirstDelimited(NXDComplexParseItem& item) const;
    // The level loop: true when it yielded to a complex child, false when
    // the level has ended (and been closed).
    virtual bool parseChildren(NXDComplexParseItem& item) const;
    virtual bool parseChildren(NXDComplexParseItem& item, bool first, MarkupIdentifier& markup) const;
    // Moves the model iterator to the next child to read; false (iterator at
    // the item's position) when there is none. Base: true, nothing done.
    virtual bool getNextChildToParse(NXDComplexParseItem& item, MarkupIdentifier& markup, bool& first,
                                     int& length) const;
    // Read one child; true to go on with the next child, false when the
    // level has ended (the iterator then stands on the item's position).
    // facts are the child's, as preProcessChild had them: its simple item
    // is set up from them (NXDParseItemFactory::getSimpleInstance).
    virtual bool parseSimpleElement(NXDComplexParseItem& item, NXDItemIdentity& child, const NXDPositionFacts& facts,
                                    MarkupIdentifier& markup, NXDParseItemFactory& factory, int length) const;
    // Base: 0x4000153A, open elements exist only under the tagged kinds.
    virtual bool parseOpenElement(NXDComplexParseItem& item, NXDItemIdentity& child, MarkupIdentifier& markup,
                                  NXDParseItemFactory& factory) const;
    // A complex child: its item is set up from facts, as for a simple one
    // (NXDParseItemFactory::getComplexInstance).
    virtual bool handleComplexChild(NXDComplexParseItem& item, NXDItemIdentity& child, const NXDPositionFacts& facts,
                                    MarkupIdentifier& markup, NXDParseItemFactory& factory, int length) const;
    // Ends the level: sub-buffer left, markups dropped, end events sent,
    // the parent resumed (or the child repeated), the item released. A
    // parent whose resumption would only close it is closed here, in a loop
    // (closeLevel), as its parseNext would.
    virtual void close(NXDComplexParseItem& item, MarkupIdentifier& markup) const;
    // The markup after a closed complex child. Base: nothing.
    virtual void getMarkupFollowingComplexItem(NXDComplexParseItem& item, MarkupIdentifier& markup) const;
    // Length of a fixed simple value: the simple type's element length.
    virtual int getSimpleDataLength(NXDComplexParseItem& item, NXDSimpleParseItem& simpleItem) const;
    // Refuses children of union (0xC0001553) and list (0xC0001550) types.
    // child is the iterator's current position and facts are its facts,
    // looked up once by the level loop for everything it asks of the child.
    virtual void preProcessChild(NXDComplexParseItem& item, const NXDItemIdentity& child,
                                 const NXDPositionFacts& facts) const;
    // Looks for the group terminator unless the markup already ended the level.
    virtual void postProcessLevel(NXDComplexParseItem& item, MarkupIdentifier& markup) const;
    // Identifies the markup at the current position (consuming it) and
    // says whether it ends the level.
    virtual bool reachedIdentifiablePoint(NXDComplexParseItem& item, MarkupIdentifier& markup) const;

    // --- the framework ---

    // A markup of an enclosing level; this level's group terminator or end
    // of level; or the end of the data. Inline: asked after most values.
    bool isEndOfLevel(const NXDComplexParseItem& item, const MarkupIdentifier& markup) const
    {
        if (isOfEnclosingLevel(item, markup)) return true;
        if (markup.level == item.getLevel() && (markup.meaning == GROUP_TERMINATOR || markup.meaning == END_OF_LEVEL))
            return true;
        return markup.meaning == END_OF_BITSTREAM;
    }
    // Whether an empty position of a delimited level that keeps the
    // delimiters of absent elements (Suppress Absent Element Delimiter not
    // 1) is the last one of that level and was reached through one of its
    // separators (afterSeparator: a repeating element delimiter, or the
    // level's delimiter): the markup after it ends the level, other than by
    // the end of the data. Such a position is reported as an empty
    // occurrence, so that a write gives its separator back ("A:B:'").
    bool isTrailingEmptyPosition(const NXDComplexParseItem& level, bool afterSeparator,
                                 const MarkupIdentifier& markup) const;
    // Whether a delimited level that keeps the delimiters of absent elements
    // and has sent nothing ends here by its own group terminator: it was
    // only that terminator (a generic set's segment "'" after "'"). Such a
    // level is reported as an empty occurrence, so that a write gives its
    // terminator back.
    bool isOnlyItsGroupTerminator(const NXDComplexParseItem& level, const MarkupIdentifier& markup) const;
    // Above a member-path parse: the iterator to the parent, no current item.
    void closeParentOfRoot(NXDComplexParseItem& item) const;
    // 0xC00015E6 when an unbounded repeat was started and consumed nothing.
    void checkZeroLengthUnbounded(NXDComplexParseItem& item, NXDComplexParseItem& parent) const;
    // Consumes the type's group indicator (0xC000153D when missing) or
    // terminator (when present).
    void checkGroupIndicator(NXDComplexParseItem& item) const;
    void checkGroupTerminator(NXDComplexParseItem& item) const;
    // Inline (defined with the parser): each chain level and segment
    // start asks it.
    inline void addLevelToTMM(NXDComplexParseItem& item) const;
    void addFixedLevelToTMM(NXDComplexParseItem& item) const;
    void addDelimitedLevelToTMM(NXDComplexParseItem& item) const;
    // addDelimitedLevelToTMM for a level start, with what the facts of the
    // item's position keep of its markup (kept here the first time under
    // each service-string state). hasBase: false when the type is known to
    // name no base type.
    void addStartingLevelToTMM(NXDComplexParseItem& item, bool& hasBase) const;
    void addREDToTMM(NXDComplexParseItem& item, const NXDItemIdentity& child) const;
    // The same for a member row already at hand (a member's links hold it).
    void addREDToTMM(NXDComplexParseItem& item, const CLumoDictionaryInfo* dictionary,
                     const prf_LUMO_TYPEMEMBER_DEFINITION& member) const;
    // The same for a member whose facts are at hand (facts.links set):
    // what the delimiter is, is kept in the facts while the service
    // strings stay as they are, so that most pushes look nothing up.
    void addREDToTMM(NXDComplexParseItem& item, const CLumoDictionaryInfo* dictionary,
                     const NXDPositionFacts& facts) const;
    void removeREDFromTMM(NXDComplexParseItem& item) const;
    void removeDelimiterFromTMM(NXDComplexParseItem& item) const;
    // Skips markups of deeper levels at the current position.
    void getFirstMarkupForLevel(NXDComplexParseItem& item, MarkupIdentifier& markup) const;
    void parseFixedBaseType(NXDComplexParseItem& item) const;
    void parseDelimitedBaseType(NXDComplexParseItem& item, MarkupIdentifier& markup) const;
    // Reports unread bytes of a child's sub-buffer and leaves the sub-buffer.
    void handleEndOfSpawnedBuffer(NXDComplexParseItem& item, MarkupIdentifier& markup) const;

    // --- relations of a markup to an item's level ---
    static bool isOfEnclosingLevel(const NXDComplexParseItem& item, const MarkupIdentifier& markup)
    {
        return markup.level >= 0 && markup.level < item.getLevel();
    }
    static bool isOfDeeperLevel(const NXDComplexParseItem& item, const MarkupIdentifier& markup)
    {
        return markup.level > item.getLevel();
    }

    // The Lumo type row of the position's type; null without one.
    static const prf_LUMO_TYPE_DEFINITION* typeRowOf(const NXDItemIdentity* id)
    {
        if (!id || !NXDModelInterface::isTypePresent(*id)) return nullptr;
        return &id->getDictionary()->getLumoTypeDefinitions()[static_cast<size_t>(id->getTypeIndex())];
    }

protected:
    // The small model questions below are asked several times for every
    // element read, so they are compiled into their callers.

    // The Lumo type row of the item's type; null without a type.
    static const prf_LUMO_TYPE_DEFINITION* typeRow(const NXDParseItem& item) { return typeRowOf(item.getIdentity()); }
    static const prf_LUMO_TYPE_DEFINITION* typeRow(const NXDComplexParseItem& item) { return item.getTypeRow(); }
    static int32_t separationOf(const NXDComplexParseItem& item) { return item.getSeparation(); }
    // A markup of the level's type with its service-string form in force.
    const MarkupString& typeMarkup(const NXDComplexParseItem& item,
                                   const MarkupString prf_LUMO_TYPE_DEFINITION::*field) const;
    // The parent carries a sub-buffer for item: a parent without flag 8 whose
    // separation is Use Data Pattern, or Tagged Encoded Length while item
    // has a tag.
    // Inline: every level asks it when it closes.
    bool parentSpawnsFor(const NXDComplexParseItem& item) const
    {
        const NXDComplexParseItem* parent = item.getParent();
        if (!parent || parent->hasFlag(NXDParseItem::MEMBER_PATH_ROOT)) return false;
        const int32_t separation = separationOf(*parent);
        if (separation == USE_DATA_PATTERN) return true;
        return separation == TAGGED_ENCODED_LENGTH && item.hasTag();
    }
    // The delimited start of a level with no markup of its own and no base
    // value (the wrappers of the generic sets: an element around its
    // repetitions) is only taking its level in the matcher: that is done
    // here, and true returned, unless moves are traced (the look for a base
    // type writes records then). False: the full start is to be run.
    // Whether the level is such a wrapper was decided with its facts: the
    // markups from its type row, the base type from its type (the one the
    // iterator's position has, which is the item's).
    bool startsPlain(NXDComplexParseItem& item) const
    {
        if (!item.plainStart() || NXDModelIterator::tracingMoves()) return false;
        addLevelToTMM(item);
        return true;
    }
    // The base-type-free reachedIdentifiablePoint, also used by parseNext.
    bool baseReachedIdentifiablePoint(NXDComplexParseItem& item, MarkupIdentifier& markup) const;
    [[noreturn]] void internalError(const char* function, const char* text) const;
    // Set once by the kinds whose children come in model order
    // (NXDInflexible): their getNextChildToParse is final, so the level
    // loop takes its step directly.
    bool iChildrenInModelOrder = false;
    // The union and list refusals of preProcessChild, for a child whose
    // type row has these flags.
    void checkChildType(NXDComplexParseItem& item, const NXDItemIdentity& child, int32_t typeFlags) const
    {
        if (typeFlags & 6) refuseChildType(item, child, typeFlags);
    }
    // 0xC00015E6 for an unbounded simple member (named by its dictionary,
    // tag and type) found again at offset with nothing read since.
    [[noreturn, gnu::cold]] void refuseZeroLengthUnbounded(NXDComplexParseItem& item,
                                                           const CLumoDictionaryInfo* dictionary, int32_t tagIndex,
                                                           int32_t typeIndex, int32_t offset) const;
    [[noreturn, gnu::cold]] void refuseChildType(NXDComplexParseItem& item, const NXDItemIdentity& child,
                                                 int32_t typeFlags) const;

    // Small model questions the kinds share.
    // The logical type of the position's type; -1 without a type.
    static int32_t logicalTypeOf(const NXDItemIdentity& id)
    {
        if (!NXDModelInterface::isTypePresent(id)) return -1;
        return id.getDictionary()->prf_getSMDTypeDefinition(id.getTypeIndex()).GetLogicalType();
    }
    // The member's maximum occurrences, or `none` without a member.
    static int32_t maxOccursOf(const NXDItemIdentity& id, int32_t none)
    {
        if (!NXDModelInterface::isMemberPresent(id)) return none;
        return id.getDictionary()->prf_getSMDTypeMemberDefinition(id.getMemberIndex()).maxOccurs;
    }
    // The member may occur more than once.
    static bool isRepeatingMember(const NXDItemIdentity& id)
    {
        const int32_t m = maxOccursOf(id, 1);
        return m == -1 || m > 1;
    }
    // The type's composition is a choice.
    static bool isChoice(const NXDItemIdentity& id)
    {
        return NXDModelInterface::isTypePresent(id) &&
               id.getDictionary()->prf_getSMDTypeDefinition(id.getTypeIndex()).composition == 2;
    }
    static bool isChoice(const NXDComplexParseItem& level) { return level.getComposition() == 2; }
    // A length about to be read: a negative one (from the dictionary or a
    // length reference) throws 0xC0001546 instead of reaching the scanner.
    int checkedLength(NXDComplexParseItem& item, const NXDParseItem& reading, int length, const char* function) const;
    // Reads n bytes (binary) or n characters and hands them to the simple
    // item: the value of a fixed-length simple field. Returns the text read
    // (empty for binary data).
    VornWstring readFixed(NXDComplexParseItem& item, NXDSimpleParseItem& simple, int n, bool binary,
                          bool giveText) const;

private:
    // close for one level; the parent when it is to close next, the
    // iterator moved up to it (handOver); null when done.
    NXDComplexParseItem* closeLevel(NXDComplexParseItem& item, MarkupIdentifier& markup) const;
    // After a child that does not repeat: the parent resumed, or returned
    // as current when resumptionCloses.
    NXDComplexParseItem* handOver(NXDComplexParseItem& parent, MarkupIdentifier& markup) const;
    // The parent made current and the iterator moved up from it, as its
    // parseNext does before closing; returns &parent.
    NXDComplexParseItem* closesNext(NXDComplexParseItem& parent) const;
    // Whether parseNext of parent with markup would close it at once: the
    // base parseNext, markup ends the level.
    bool resumptionCloses(const NXDComplexParseItem& parent, const MarkupIdentifier& markup) const;
    // Whether the kind of item, called for it, looks for a markup after it
    // (getMarkupFollowingComplexItem): the tagged kinds, Use Data Pattern
    // and the undefined one; the others leave it to the base, which has none.
    static bool looksPastComplexItem(const NXDComplexParseItem& item)
    {
        switch (item.getSeparation()) {
        case ALL_ELEMENTS_DELIMITED:
        case VARIABLE_LENGTH_ELEMENTS_DELIMITED:
        case FIXED_LENGTH:
        case FIXED_LENGTH_AL3:
        case TLOG_BITFIELD:
            return false;
        default:
            return true;
        }
    }
};

// Children found by the branch resolver: the tagged kinds.
class NXDFlexible : public NXDDataElementSeparation {
public:
    using NXDDataElementSeparation::NXDDataElementSeparation;
    bool getNextChildToParse(NXDComplexParseItem& item, MarkupIdentifier& markup, bool& first,
                             int& length) const override;
    bool handleComplexChild(NXDComplexParseItem& item, NXDItemIdentity& child, const NXDPositionFacts& facts,
                            MarkupIdentifier& markup, NXDParseItemFactory& factory, int length) const override;
    void getMarkupFollowingComplexItem(NXDComplexParseItem& item, MarkupIdentifier& markup) const override;

private:
    // False (the iterator moved up) when the member just found is found
    // again at the offset it was found at in an unordered level; throws
    // 0xC00015E6 for an unbounded one. Asked of unordered levels only.
    bool isNewInUnorderedLevel(NXDComplexParseItem& item) const;
};

// Children taken in model order: the delimited, fixed-length and TLOG kinds.
class NXDInflexible : public NXDDataElementSeparation {
public:
    explicit NXDInflexible(const VornNamedLogSource* owner) : NXDDataElementSeparation(owner)
    {
        iChildrenInModelOrder = true;
    }
    // Final: the level loop takes this step itself (see nextInModelOrder).
    bool getNextChildToParse(NXDComplexParseItem& item, MarkupIdentifier& markup, bool& first,
                             int& length) const final;
    // The step getNextChildToParse takes: the first member (first, which
    // then turns false) or the next sibling that may occur, the iterator
    // moved to the parent when none is left. Inline: the level loop takes
    // it for every level read, without a virtual call.
    static bool nextInModelOrder(NXDModelIterator& iterator, bool& first)
    {
        NXDItemIdentity* child;
        return nextInModelOrder(iterator, first, child);
    }
    // The same, and the iterator's new position in `child` after a step
    // (null only when the iterator has none).
    static bool nextInModelOrder(NXDModelIterator& iterator, bool& first, NXDItemIdentity*& child)
    {
        return nextInModelOrder(iterator, first, child, nullptr);
    }
    // The same for the level loop of level (null: none), whose own links
    // serve the first step while the iterator stands on its position.
    static bool nextInModelOrder(NXDModelIterator& iterator, bool& first, NXDItemIdentity*& child,
                                 const NXDComplexParseItem* level)
    {
        // Members that never occur are passed over. Nearly every step is
        // taken the iterator's quick way; any other goes the general way.
        const LumoMemberLinks* links;
        if (first ? (level ? iterator.moveToFirstChildQuickly(level->getIdentity(), level->getMemberLinks(), links,
                                                               child)
                           : iterator.moveToFirstChildQuickly(links, child))
                  : iterator.moveToNextSiblingQuickly(links, child)) {
            first = false;
            if (links->row->maxOccurs != 0) return true;
        }
        if (!iterator.moveToOccurringMember(first)) return false;
        child = iterator.getCurrentPosition();
        return true;
    }

    // Byte lengths from the model alone, -1 when one cannot be known. Each
    // walk leaves the iterator where it started.
    int calculateMaxChoiceLength(NXDComplexParseItem& item) const;
    int calculateMaxChoiceLengthInner(NXDModelIterator& iterator, int bytesPerChar, NXDParser& parser) const;
    int calculateComplexLength(NXDModelIterator& iterator, int bytesPerChar, NXDParser& parser) const;
    int calculateChildLength(NXDModelIterator& iterator, int bytesPerChar, NXDParser& parser) const;
    // A choice that cannot be resolved, reported as one value of kind 4.
    void writeFixedLengthUnresolvedChoice(NXDComplexParseItem& item, int length) const;
    void writeDelimitedUnresolvedChoice(NXDComplexParseItem& item, MarkupIdentifier& markup) const;
    void writeUnresolvedChoice(NXDComplexParseItem& item, PWFData& data) const;

private:
    // Types nested deeper than this below the choice count as unknown:
    // a type that contains itself would otherwise be measured forever.
    static const int MAX_LENGTH_DEPTH = 200;
    int maxChoiceLengthInner(NXDModelIterator& iterator, int bytesPerChar, NXDParser& parser, int depth) const;
    int complexLength(NXDModelIterator& iterator, int bytesPerChar, NXDParser& parser, int depth) const;
    int childLength(NXDModelIterator& iterator, int bytesPerChar, NXDParser& parser, int depth) const;
};

// One shared instance of each kind, for the parser's life.
class NXDDataElementSeparationFactory : public VornOwnedLogSource {
public:
    explicit NXDDataElementSeparationFactory(const VornNamedLogSource* owner);
    ~NXDDataElementSeparationFactory() override;
    NXDDataElementSeparationFactory(const NXDDataElementSeparationFactory&) = delete;
    NXDDataElementSeparationFactory& operator=(const NXDDataElementSeparationFactory&) = delete;

    // The instance of a code 0 to 9; null for any other code.
    const NXDDataElementSeparation* getInstance(int32_t code) const;

private:
    std::unique_ptr<NXDDataElementSeparation> iKinds[10];
};

#endif
