// Parse items: one object per element of the message while it is being
// parsed. A complex item (message, complex element, group) hands its level to
// the data element separation of its type and sends its start and end events
// through its type of parse item; a simple item hands its value to the simple
// type of its element. Items are pooled per parser.
#ifndef NXDPARSEITEM_H
#define NXDPARSEITEM_H

#include "nxditemidentity.h"
#include "nxdmodeliterator.h"
#include "nxdrowfacts.h"
#include "nxdterminatingmarkupmatcher.h"  // MarkupIdentifier
#include "pwfdata.h"
#include "vornlog.h"
#include "vornwstring.h"

#include <cstdint>
#include <memory>
#include <vector>

class CLumoDictionaryInfo;
struct LumoMemberLinks;
class NXDComplexParseItem;
class NXDDataElementSeparation;
class NXDItemIdentity;
class NXDModelInterface;
class NXDModelIterator;
class NXDParser;
class NXDParseItemFactory;
struct NXDPositionFacts;
class NXDScanner;
class NXDSimpleType;
class NXDTypeOfParseItem;
struct prf_LUMO_TYPE_DEFINITION;

// Which type of parse item a complex item is.
enum PARSEITEMTYPE : int32_t { PARSE_ITEM_ELEMENT = 1, PARSE_ITEM_MESSAGE = 2, PARSE_ITEM_GROUP = 3 };
// Which item class the factory hands out.
enum PARSEITEMFORMAT : int32_t { PARSE_ITEM_SIMPLE = 1, PARSE_ITEM_COMPLEX = 2 };

// The operations every parse item offers, in slot order; no data.
class NXDParseItemInterface {
public:
    virtual void parseFirst() = 0;
    virtual void parseNext(MarkupIdentifier& markup) = 0;
    virtual ~NXDParseItemInterface() {}
    virtual void initialize(NXDComplexParseItem* parent, NXDScanner* scanner, NXDModelIterator* iterator) = 0;
    virtual void release() = 0;
    virtual void initializeRepeat(int repeat) = 0;
};

class NXDParseItem : public NXDParseItemInterface, public VornOwnedLogSource {
public:
    // Flags of an item; all clear after every initialize.
    enum : uint32_t {
        HOST_NODE_STARTED = 1,     // the start events have been sent
        START_EVEN_IF_EMPTY = 2,   // closing sends the start events even without content
        SIBLINGS_ONLY = 4,         // the next sibling search tries no repeat of the last child
        MEMBER_PATH_ROOT = 8,      // the enclosing item of a member-path parse
        SUB_TREE_ROOT = 16,        // the root of a folder sub-tree
        EMBEDDED_BY_HOST = 32,     // its embedded message was named by the host
        AFTER_DELIMITER = 64       // reached through its parent's delimiter
    };

    // The common part: keeps parent, scanner and iterator, takes the level
    // and identity from the iterator's current position and clears the flags.
    // A null scanner or iterator, or an iterator without a position, throws
    // 0x4000153A.
    void initialize(NXDComplexParseItem* parent, NXDScanner* scanner, NXDModelIterator* iterator) override
    {
        setUpCommon(parent, scanner, iterator);
    }
    // The identity's repeat index becomes repeat.
    void initializeRepeat(int repeat) override;

    NXDParser* getParser() const { return iParser; }
    NXDComplexParseItem* getParent() const { return iParent; }
    NXDScanner* getScanner() const { return iScanner; }
    NXDModelIterator* getModelIterator() const { return iModelIterator; }
    // The model position the item stands for; borrowed from the iterator.
    NXDItemIdentity* getIdentity() const { return iIdentity; }
    int32_t getLevel() const { return iLevel; }
    uint32_t getFlags() const { return iFlags; }
    bool hasFlag(uint32_t flag) const { return (iFlags & flag) != 0; }
    void setFlag(uint32_t flag) { iFlags |= flag; }
    void clearFlag(uint32_t flag) { iFlags &= ~flag; }

    // The model interface's trace name of the identity.
    VornWstring getTraceName() const;
    NXDModelInterface& getModelInterface() const;

protected:
    explicit NXDParseItem(NXDParser* parser);
    [[noreturn]] void internalError(const char* function, const char* text) const;
    // initialize's common part, inline for the factory's set-up.
    void setUpCommon(NXDComplexParseItem* parent, NXDScanner* scanner, NXDModelIterator* iterator)
    {
        static const char* const function = "NXDParseItem::initialize";
        iParent = parent;
        iScanner = scanner;
        if (!scanner) internalError(function, "Invalid scanner");
        iModelIterator = iterator;
        if (!iterator) internalError(function, "Invalid modelIterator");
        if (iterator->getDepth() < 1) internalError(function, "No context in the model iterator");
        iLevel = iterator->getDepth() - 1;
        iIdentity = iterator->getCurrentPosition();
        if (!iIdentity) internalError(function, "Invalid Item Identity");
        iFlags = 0;
    }
    // The same for a child of parent on the position its level loop stands
    // on, whose scanner and iterator the parent's own set-up checked.
    inline void placeUnder(NXDComplexParseItem& parent);

    friend class NXDParseItemFactory;
    // Whether the item waits on its factory's free list.
    bool iFree = false;

    NXDParser* iParser;
    // The parser's item factory, which takes the item back.
    NXDParseItemFactory* iFactory;
    NXDComplexParseItem* iParent;
    NXDScanner* iScanner;
    NXDModelIterator* iModelIterator;
    NXDItemIdentity* iIdentity;
    int32_t iLevel;
    uint32_t iFlags;
};

// What a complex item keeps of its position's facts (see NXDPositionFacts),
// taken in one copy when the item is set up.
struct NXDLevelFacts {
    const prf_LUMO_TYPE_DEFINITION* typeRow = nullptr;
    const NXDTypeOfParseItem* typeOfParseItem = nullptr;
    const NXDDataElementSeparation* separationKind = nullptr;
    int32_t separation = -1;
    int32_t composition = -1;
    int32_t maxOccurs = 1;  // of the member; 1 without one
    int32_t elementId = -1;  // the tag row's id; -1 without a tag row
    int32_t memberId = -1;   // the member row's id; -1 without a member row
    // The member's links (NXDModelInterface::memberLinks), null without.
    const LumoMemberLinks* links = nullptr;
    // The element has a tag.
    bool hasTag = false;
    // The type's group indicator, group terminator and delimiter are empty
    // and name no service string, so no service string can give them a
    // value: there is nothing to register or look for.
    bool noIndicator = true;
    bool noTerminator = true;
    bool noDelimiter = true;
    // All three of those, and the type names no base type: the delimited
    // start of such a level only takes its level in the matcher.
    bool plainStart = true;
    // A chain level (see nxdplainchain.cpp): an all-delimited element type
    // with no markup of its own, no choice, no union or list, whose element
    // lengths are not observed, and whose one member repeats without bound
    // and is taken as present without a test; and one whose member is
    // complex (so again a chain level, if any).
    bool chainLevel = false;
    bool chainOfLevels = false;
};

class NXDComplexParseItem final : public NXDParseItem {
public:
    // Runs the common part and the factory's initialisation; the failures
    // of initialize pass through (the object is then freed by its creator).
    NXDComplexParseItem(NXDParser* parser, NXDComplexParseItem* parent, NXDScanner* scanner,
                        NXDModelIterator* iterator);

    void parseFirst() override;
    void parseNext(MarkupIdentifier& markup) override;
    // The common part, then the type of parse item (message, element or
    // group), the separation of the type and the start offset.
    void initialize(NXDComplexParseItem* parent, NXDScanner* scanner, NXDModelIterator* iterator) override;
    // Inline: every level closed gives its item back.
    inline void release() override;
    // A new occurrence: repeat index, host node not started, new start offset.
    void initializeRepeat(int repeat) override;
    // The same with the reader's offset, which the caller has: inline for
    // the repeat loops of the levels.
    void startRepeat(int repeat, int32_t offset)
    {
        if (iIdentity) iIdentity->setRepeatIndex(repeat);
        clearFlag(HOST_NODE_STARTED);
        iStartOffset = offset;
        iZeroLengthOffset = -1;
        iZeroLengthMembers.clear();
    }

    // Sends the start events of every unstarted ancestor below the
    // member-path root, outermost first, then this item's. Inline for the
    // common case, a started parent.
    inline void startItem();
    // Drops the markups of this level and every enclosing one up to the
    // member-path root (or the root) from the matcher, then registers them
    // again top-down with the service characters now in force.
    void updateTMMForServiceString(NXDParseItem& origin);

    const NXDTypeOfParseItem* getTypeOfParseItem() const { return iLevelFacts.typeOfParseItem; }
    const NXDDataElementSeparation* getDataElementSeparation() const { return iLevelFacts.separationKind; }
    int32_t getStartOffset() const { return iStartOffset; }
    // A level found by a tag read before it was made starts where that read
    // began: its tag is part of what it consumed.
    void setStartOffset(int32_t offset) { iStartOffset = offset; }

    // Facts of the level's type and member, read once when the item is set
    // up: the level loop asks them for every child and on every close. A
    // level's own position never changes while it is open (only its repeat
    // index does).
    // The Lumo row of the type; null without a type.
    const prf_LUMO_TYPE_DEFINITION* getTypeRow() const { return iLevelFacts.typeRow; }
    // The type's data element separation and composition; -1 without a type.
    int32_t getSeparation() const { return iLevelFacts.separation; }
    int32_t getComposition() const { return iLevelFacts.composition; }
    // The member's maximum occurrences; 1 without a member.
    int32_t getMaxOccurs() const { return iLevelFacts.maxOccurs; }
    // The element has a tag.
    bool hasTag() const { return iLevelFacts.hasTag; }
    // The ids its events carry: its element's (-1 without a tag row) and its
    // member's (-1 without a member row).
    int32_t getElementId() const { return iLevelFacts.elementId; }
    int32_t getMemberId() const { return iLevelFacts.memberId; }
    // The member's links (NXDModelInterface::memberLinks), null without.
    const LumoMemberLinks* getMemberLinks() const { return iLevelFacts.links; }
    // See NXDPositionFacts.
    bool noIndicator() const { return iLevelFacts.noIndicator; }
    bool noTerminator() const { return iLevelFacts.noTerminator; }
    bool noDelimiter() const { return iLevelFacts.noDelimiter; }
    bool plainStart() const { return iLevelFacts.plainStart; }
    bool chainOfLevels() const { return iLevelFacts.chainOfLevels; }

    // Notes that the member at memberIndex matched nothing at offset; false
    // when it already did so at the same offset, with no byte read since:
    // reading it again would read nothing again, for ever.
    bool noteZeroLengthMatch(int32_t memberIndex, int32_t offset);

private:
    friend class NXDParseItemFactory;
    // initialize for the child a level is reading, whose facts the level
    // has: the parent's scanner and iterator (checked when the parent was
    // set up), the iterator on the child.
    void setUpForChild(NXDComplexParseItem& parent, const NXDPositionFacts& facts);
    // initialize's part after the level facts: their checks, the start
    // offset, no zero-length matches.
    void checkFactsAndStart();
    // The unstarted ancestors' start events, outermost first.
    void startAncestors();

    NXDLevelFacts iLevelFacts;
    int32_t iStartOffset;
    // The members that matched nothing at iZeroLengthOffset.
    int32_t iZeroLengthOffset;
    std::vector<int32_t> iZeroLengthMembers;
};

class NXDSimpleParseItem final : public NXDParseItem {
public:
    NXDSimpleParseItem(NXDParser* parser, NXDComplexParseItem* parent, NXDScanner* scanner,
                       NXDModelIterator* iterator);

    // Reads the element from the bitstream through the simple type.
    void parseFirst() override;
    // A value already read by the caller: the parent is started first.
    void parseFirst(const VornWstring& text);
    // The same from a span; it must stay valid until this returns.
    void parseFirst(const UnitSpan& text);
    void parseFirst(const PWFData& value);
    // An element of open content known only by its tag.
    void parseFirst(const VornWstring& text, const VornWstring& name);
    void parseNext(MarkupIdentifier& markup) override;
    // The common part, then the simple type of the identity's logical type.
    void initialize(NXDComplexParseItem* parent, NXDScanner* scanner, NXDModelIterator* iterator) override;
    // Inline: every simple element read gives its item back.
    inline void release() override;

    // Starts the parent unless it is started or the member-path root.
    void startParent();
    // Rebuilds the enclosing levels' markups after a service string.
    void updateTMMForServiceString();

    const NXDSimpleType* getSimpleType() const { return iSimpleType; }
    // The logical type of its type (-1 without one) and its physical type.
    int32_t getLogicalType() const { return iLogicalType; }
    int32_t getPhysicalType() const { return iPhysicalType; }

private:
    friend class NXDParseItemFactory;
    // initialize with the facts from the factory that hands the item out.
    inline void setUp(NXDComplexParseItem* parent, NXDScanner* scanner, NXDModelIterator* iterator,
                      NXDParseItemFactory& factory);
    // The same for the child a level is reading, whose facts the level has:
    // the parent's scanner and iterator (checked when the parent was set up),
    // and the iterator on the child.
    inline void setUpForChild(NXDComplexParseItem& parent, const NXDPositionFacts& facts);
    // The simple type, logical and physical type of the facts.
    inline void takeFacts(const NXDPositionFacts& facts);

    const NXDSimpleType* iSimpleType;
    int32_t iLogicalType = -1;
    int32_t iPhysicalType = -1;
};

// What the level loop and the items need to know about a model position,
// read from the descriptor's rows once for each member row (see
// NXDParseItemFactory::factsOf) instead of for every element read.
struct NXDPositionFacts : NXDLevelFacts {
    // The position they were read for: a member row names its tag and type,
    // and a cached entry serves only an identity with the same ones.
    int32_t tagIndex = -1;
    int32_t typeIndex = -1;
    bool known = false;
    // A simple element, or a member whose type has a logical type.
    bool simple = false;
    // A member row whose maximum occurrences are unbounded (-1).
    bool unbounded = false;
    PARSEITEMTYPE kind = PARSE_ITEM_GROUP;
    int32_t typeFlags = 0;  // the type row's flags; 0 without a type
    int32_t logicalType = -1;
    int32_t physicalType = -1;
    const NXDSimpleType* simpleType = nullptr;
    // A string of text whose values are sent as their text stands (the
    // value facts' textAsItStands), and whether as a data event (a base
    // value, or no tag row): see NXDPlainString.
    bool plainString = false;
    bool plainData = false;
    // As the member of a chain level (kept entries only): its repeating
    // element delimiter may be pushed the quick way (it has links, and its
    // type is no choice and no union or list) as the form kept below
    // allows; its values may be read in line (unbounded text with links,
    // not of physical type 1) as NXDPlainString allows.
    bool chainQuickRed = false;
    bool chainText = false;
    // What a markup is kept as below: none, one unit of text (kept beside
    // it), or any other markup, which is looked up each time.
    enum KeptForm : uint8_t { KEPT_NONE, KEPT_UNIT, KEPT_OTHER };
    // The form of markup, and its unit when it is one unit of text (else 0).
    static KeptForm keptForm(const MarkupString& markup, unsigned short& unit)
    {
        const VornWstring& text = markup.getValue();
        unit = 0;
        if (text.length() == 0) return KEPT_NONE;
        if (text.length() != 1 || markup.containsHexValue()) return KEPT_OTHER;
        unit = text.c_str()[0];
        return KEPT_UNIT;
    }
    // Pushes markup kept as form (and unit) the quick way: true when that
    // is all it takes (none, or a unit the matcher took at once); false
    // when the caller must look the markup up and add it.
    static bool pushKept(NXDTerminatingMarkupMatcher& matcher, KeptForm form, unsigned short unit,
                         _MARKUP_MEANING meaning)
    {
        return form == KEPT_NONE || (form == KEPT_UNIT && matcher.pushReadyUnit(unit, meaning));
    }
    // The member's repeating element delimiter as the level loop pushes it
    // (NXDDataElementSeparation::addREDToTMM), kept by the first push under
    // the service-string state that redGeneration names (see
    // NXDModelInterface::getSSGeneration; 0: nothing kept).
    mutable uint64_t redGeneration = 0;
    mutable KeptForm redForm = KEPT_OTHER;
    mutable unsigned short redUnit = 0;
    // The same for the delimited start of a level at this position
    // (NXDDataElementSeparation::parseFirstDelimited): its group terminator
    // and delimiter in those forms, and whether its type names a base type,
    // kept by a start under the state that levelGeneration names (0:
    // nothing kept).
    mutable uint64_t levelGeneration = 0;
    mutable KeptForm terminatorForm = KEPT_OTHER;
    mutable KeptForm delimiterForm = KEPT_OTHER;
    mutable bool levelHasBase = true;
    mutable unsigned short terminatorUnit = 0;
    mutable unsigned short delimiterUnit = 0;
    // For a chain level (see NXDLevelFacts), its member row's entry, which
    // serves while it is known for the tag and type a position on the
    // member gets (those of chainLinks), and that row's links, whose row
    // occurs: a first step onto them lands on chainMember's row.
    const NXDPositionFacts* chainMember = nullptr;
    const LumoMemberLinks* chainLinks = nullptr;
};

// Hands out pooled items: released ones last-in first-out, new ones when
// none is free. Every item it made lives until the factory goes.
class NXDParseItemFactory : public VornOwnedLogSource {
public:
    explicit NXDParseItemFactory(const VornNamedLogSource* owner);
    ~NXDParseItemFactory() override;
    NXDParseItemFactory(const NXDParseItemFactory&) = delete;
    NXDParseItemFactory& operator=(const NXDParseItemFactory&) = delete;

    // An item of the format, initialised at the iterator's current position
    // (its failures pass through); null for any other format.
    // Inline: every element read takes an item, nearly always a free one.
    NXDParseItem* getInstance(NXDParser* parser, NXDComplexParseItem* parent, NXDScanner* scanner,
                              NXDModelIterator* iterator, PARSEITEMFORMAT format)
    {
        if (format == PARSE_ITEM_SIMPLE && !iFreeSimple.empty()) {
            NXDSimpleParseItem* item = iFreeSimple.back();
            iFreeSimple.pop_back();
            item->iFree = false;
            item->setUp(parent, scanner, iterator, *this);
            return item;
        }
        if (format == PARSE_ITEM_COMPLEX && !iFreeComplex.empty()) {
            NXDComplexParseItem* item = iFreeComplex.back();
            iFreeComplex.pop_back();
            item->iFree = false;
            item->initialize(parent, scanner, iterator);
            return item;
        }
        return makeInstance(parser, parent, scanner, iterator, format);
    }
    // A simple item for the child the level loop of parent stands on, whose
    // facts (factsOf) it passes on: getInstance without another lookup.
    NXDSimpleParseItem* getSimpleInstance(NXDComplexParseItem& parent, const NXDPositionFacts& facts)
    {
        if (iFreeSimple.empty()) return makeSimpleInstance(parent);
        NXDSimpleParseItem* item = iFreeSimple.back();
        iFreeSimple.pop_back();
        item->iFree = false;
        item->setUpForChild(parent, facts);
        return item;
    }
    // The same for a complex child: getInstance without another lookup.
    // The facts are copied into the item before anything can ask for
    // facts again.
    NXDComplexParseItem* getComplexInstance(NXDComplexParseItem& parent, const NXDPositionFacts& facts)
    {
        if (iFreeComplex.empty()) return makeComplexInstance(parent);
        NXDComplexParseItem* item = iFreeComplex.back();
        iFreeComplex.pop_back();
        item->iFree = false;
        item->setUpForChild(parent, facts);
        return item;
    }
    // The free lists are reserved to the number of items ever made, so giving
    // an item back never allocates and never fails. An item already free is
    // not taken twice: it would be handed out to two users.
    void releaseSimpleItem(NXDSimpleParseItem* item)
    {
        if (!item || item->iFree) return;
        item->iFree = true;
        iFreeSimple.push_back(item);
    }
    void releaseComplexItem(NXDComplexParseItem* item)
    {
        if (!item || item->iFree) return;
        item->iFree = true;
        iFreeComplex.push_back(item);
    }
    // Makes every item free again: for a new message, when no item of the
    // previous one can be in use any more (also after a failed parse, whose
    // items were never given back).
    void reclaimAll();

    size_t getCreatedCount() const { return iAll.size(); }
    size_t getFreeCount() const { return iFreeSimple.size() + iFreeComplex.size(); }

    // The facts of a position. A member row of the parser's descriptor has
    // its entry, read the first time it is asked for and kept while that
    // descriptor is in force; any other position is read again each time.
    // The reference holds until the next call.
    const NXDPositionFacts& factsOf(NXDParser& parser, const NXDItemIdentity& id)
    {
        if (const NXDPositionFacts* f = iFacts.find(id)) return *f;
        return readFacts(parser, id);
    }

    // The kept entry of a member row of the descriptor in use, or null
    // (see NXDRowFactsTable::find): what a level start keeps in it.
    const NXDPositionFacts* keptFacts(const NXDItemIdentity& id) const { return iFacts.find(id); }
    // The same when the caller knows the entry of the identity's member
    // row (see NXDRowFactsTable::findOnRow).
    const NXDPositionFacts* keptFactsOnRow(const NXDItemIdentity& id, const NXDPositionFacts& entry) const
    {
        return iFacts.findOnRow(id, entry);
    }

    // Forgets the entries unless they were read from this very descriptor
    // (a new descriptor may be made where a dead one was); called when a
    // message starts.
    void useDescriptor(const CLumoDictionaryInfo* descriptor) { iFacts.use(descriptor); }

private:
    // A new item, none of the format being free.
    NXDParseItem* makeInstance(NXDParser* parser, NXDComplexParseItem* parent, NXDScanner* scanner,
                               NXDModelIterator* iterator, PARSEITEMFORMAT format);
    NXDSimpleParseItem* makeSimpleInstance(NXDComplexParseItem& parent);
    NXDComplexParseItem* makeComplexInstance(NXDComplexParseItem& parent);
    const NXDPositionFacts& readFacts(NXDParser& parser, const NXDItemIdentity& id);
    // The chain facts of f, an entry of the descriptor in use read for id.
    void readChainFacts(NXDPositionFacts& f, const NXDItemIdentity& id) const;

    NXDRowFactsTable<NXDPositionFacts> iFacts;

    std::vector<std::unique_ptr<NXDParseItem>> iAll;
    std::vector<NXDSimpleParseItem*> iFreeSimple;
    std::vector<NXDComplexParseItem*> iFreeComplex;
};

// How a complex item reports its start and end to the event sink.
class NXDTypeOfParseItem : public VornOwnedLogSource {
public:
    explicit NXDTypeOfParseItem(const VornNamedLogSource* owner) : VornOwnedLogSource(owner) {}
    // The start and end events of the item. An element's, which are most of
    // a message's, go to the sink with no call of their own (defined in
    // nxdparser.h, which a caller includes); the other kinds' through
    // startOther and endOther.
    inline void start(NXDComplexParseItem& item) const;
    inline void end(NXDComplexParseItem& item) const;

protected:
    // For NXDElementType.
    struct ElementTag {};
    NXDTypeOfParseItem(const VornNamedLogSource* owner, ElementTag) : VornOwnedLogSource(owner), iElement(true) {}
    // Nothing here (a group's).
    virtual void startOther(NXDComplexParseItem& item) const;
    virtual void endOther(NXDComplexParseItem& item) const;

private:
    bool iElement = false;
};

class NXDMessageType : public NXDTypeOfParseItem {
public:
    using NXDTypeOfParseItem::NXDTypeOfParseItem;

protected:
    void startOther(NXDComplexParseItem& item) const override;
    void endOther(NXDComplexParseItem& item) const override;
};

// Its events are sent by NXDTypeOfParseItem::start and end themselves.
class NXDElementType : public NXDTypeOfParseItem {
public:
    explicit NXDElementType(const VornNamedLogSource* owner) : NXDTypeOfParseItem(owner, ElementTag()) {}
};

// A group sends nothing: its content belongs to the nearest element.
class NXDGroupType : public NXDTypeOfParseItem {
public:
    using NXDTypeOfParseItem::NXDTypeOfParseItem;
};

void NXDComplexParseItem::startItem()
{
    if (iParent && !iParent->hasFlag(HOST_NODE_STARTED) && !iParent->hasFlag(MEMBER_PATH_ROOT)) startAncestors();
    iLevelFacts.typeOfParseItem->start(*this);
    setFlag(HOST_NODE_STARTED);
}

void NXDSimpleParseItem::setUp(NXDComplexParseItem* parent, NXDScanner* scanner, NXDModelIterator* iterator,
                               NXDParseItemFactory& factory)
{
    iSimpleType = nullptr;
    setUpCommon(parent, scanner, iterator);
    takeFacts(factory.factsOf(*iParser, *iIdentity));
}

void NXDParseItem::placeUnder(NXDComplexParseItem& parent)
{
    iParent = &parent;
    iScanner = parent.getScanner();
    iModelIterator = parent.getModelIterator();
    iLevel = iModelIterator->getDepth() - 1;
    iIdentity = iModelIterator->getCurrentPosition();
    iFlags = 0;
}

void NXDSimpleParseItem::setUpForChild(NXDComplexParseItem& parent, const NXDPositionFacts& facts)
{
    placeUnder(parent);
    takeFacts(facts);
}

void NXDSimpleParseItem::takeFacts(const NXDPositionFacts& facts)
{
    iSimpleType = facts.simpleType;
    iLogicalType = facts.logicalType;
    iPhysicalType = facts.physicalType;
    if (!iSimpleType) internalError("NXDSimpleParseItem::initialize", "Invalid _simpleType");
}

void NXDSimpleParseItem::release() { iFactory->releaseSimpleItem(this); }

void NXDComplexParseItem::release() { iFactory->releaseComplexItem(this); }

class NXDTypeOfParseItemFactory : public VornOwnedLogSource {
public:
    explicit NXDTypeOfParseItemFactory(const VornNamedLogSource* owner);
    ~NXDTypeOfParseItemFactory() override;
    NXDTypeOfParseItemFactory(const NXDTypeOfParseItemFactory&) = delete;
    NXDTypeOfParseItemFactory& operator=(const NXDTypeOfParseItemFactory&) = delete;

    // The shared instance for 1, 2 and 3; null for any other value.
    const NXDTypeOfParseItem* getInstance(PARSEITEMTYPE type) const;

private:
    NXDElementType* iElement;
    NXDMessageType* iMessage;
    NXDGroupType* iGroup;
};

// Gives a simple item back to its pool when it goes, also when the simple
// type fails: one field's item never outlives its read.
class NXDSimpleItemHolder {
public:
    explicit NXDSimpleItemHolder(NXDParseItem* item) : iItem(static_cast<NXDSimpleParseItem*>(item)) {}
    ~NXDSimpleItemHolder()
    {
        if (iItem) iItem->release();
    }
    NXDSimpleItemHolder(const NXDSimpleItemHolder&) = delete;
    NXDSimpleItemHolder& operator=(const NXDSimpleItemHolder&) = delete;
    NXDSimpleParseItem* operator->() const { return iItem; }
    NXDSimpleParseItem& operator*() const { return *iItem; }

private:
    NXDSimpleParseItem* iItem;
};

#endif
