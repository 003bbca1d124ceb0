// Parse items: one object per element of the message while it is being
// parsed. A complex item (message, complex element, group) hands its level to
// the data element separation of its type and sends its start and end events
// through its type of parse item; a simple item hands its value to the simple
// type of its element. Items are pooled per parser.
#ifndef NXDPARSEITEM_H
#define NXDPARSEITEM_H

#include "nxdterminatingmarkupmatcher.h"  // MarkupIdentifier
#include "pwfdata.h"
#include "vornlog.h"
#include "vornwstring.h"

#include <cstdint>
#include <memory>
#include <vector>

class NXDComplexParseItem;
class NXDDataElementSeparation;
class NXDItemIdentity;
class NXDModelInterface;
class NXDModelIterator;
class NXDParser;
class NXDScanner;
class NXDSimpleType;
class NXDTypeOfParseItem;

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
    void initialize(NXDComplexParseItem* parent, NXDScanner* scanner, NXDModelIterator* iterator) override;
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

    friend class NXDParseItemFactory;
    // Whether the item waits on its factory's free list.
    bool iFree = false;

    NXDParser* iParser;
    NXDComplexParseItem* iParent;
    NXDScanner* iScanner;
    NXDModelIterator* iModelIterator;
    NXDItemIdentity* iIdentity;
    int32_t iLevel;
    uint32_t iFlags;
};

class NXDComplexParseItem : public NXDParseItem {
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
    void release() override;
    // A new occurrence: repeat index, host node not started, new start offset.
    void initializeRepeat(int repeat) override;

    // Sends the start events of every unstarted ancestor below the
    // member-path root, outermost first, then this item's.
    void startItem();
    // Drops the markups of this level and every enclosing one up to the
    // member-path root (or the root) from the matcher, then registers them
    // again top-down with the service characters now in force.
    void updateTMMForServiceString(NXDParseItem& origin);

    const NXDTypeOfParseItem* getTypeOfParseItem() const { return iTypeOfParseItem; }
    const NXDDataElementSeparation* getDataElementSeparation() const { return iDataElementSeparation; }
    int32_t getStartOffset() const { return iStartOffset; }

    // Notes that the member at memberIndex matched nothing at offset; false
    // when it already did so at the same offset, with no byte read since:
    // reading it again would read nothing again, for ever.
    bool noteZeroLengthMatch(int32_t memberIndex, int32_t offset);

private:
    const NXDTypeOfParseItem* iTypeOfParseItem;
    const NXDDataElementSeparation* iDataElementSeparation;
    int32_t iStartOffset;
    // The members that matched nothing at iZeroLengthOffset.
    int32_t iZeroLengthOffset;
    std::vector<int32_t> iZeroLengthMembers;
};

class NXDSimpleParseItem : public NXDParseItem {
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
    void release() override;

    // Starts the parent unless it is started or the member-path root.
    void startParent();
    // Rebuilds the enclosing levels' markups after a service string.
    void updateTMMForServiceString();

    const NXDSimpleType* getSimpleType() const { return iSimpleType; }

private:
    const NXDSimpleType* iSimpleType;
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
    NXDParseItem* getInstance(NXDParser* parser, NXDComplexParseItem* parent, NXDScanner* scanner,
                              NXDModelIterator* iterator, PARSEITEMFORMAT format);
    void releaseSimpleItem(NXDSimpleParseItem* item);
    void releaseComplexItem(NXDComplexParseItem* item);
    // Makes every item free again: for a new message, when no item of the
    // previous one can be in use any more (also after a failed parse, whose
    // items were never given back).
    void reclaimAll();

    size_t getCreatedCount() const { return iAll.size(); }
    size_t getFreeCount() const { return iFreeSimple.size() + iFreeComplex.size(); }

private:
    std::vector<std::unique_ptr<NXDParseItem>> iAll;
    std::vector<NXDSimpleParseItem*> iFreeSimple;
    std::vector<NXDComplexParseItem*> iFreeComplex;
};

// How a complex item reports its start and end to the event sink.
class NXDTypeOfParseItem : public VornOwnedLogSource {
public:
    explicit NXDTypeOfParseItem(const VornNamedLogSource* owner) : VornOwnedLogSource(owner) {}
    virtual void start(NXDComplexParseItem& item) const;
    virtual void end(NXDComplexParseItem& item) const;
};

class NXDMessageType : public NXDTypeOfParseItem {
public:
    using NXDTypeOfParseItem::NXDTypeOfParseItem;
    void start(NXDComplexParseItem& item) const override;
    void end(NXDComplexParseItem& item) const override;
};

class NXDElementType : public NXDTypeOfParseItem {
public:
    using NXDTypeOfParseItem::NXDTypeOfParseItem;
    void start(NXDComplexParseItem& item) const override;
    void end(NXDComplexParseItem& item) const override;
};

// A group sends nothing: its content belongs to the nearest element.
class NXDGroupType : public NXDTypeOfParseItem {
public:
    using NXDTypeOfParseItem::NXDTypeOfParseItem;
};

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
