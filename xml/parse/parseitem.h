// A parse item: the XML item of one open element (or of an attribute or an
// anonymous member) while the handler reads a document. It records where the
// element's definition lives, the name and namespace as read (not copied:
// whoever makes an item keeps both for as long as the item is in use), its
// parent,
// whether its value has been sent and the worker information of its events,
// and answers from the descriptor what the handler asks of the definition.
#ifndef PARSEITEM_H
#define PARSEITEM_H

#include "xmlitem.h"
#include "xmlrowfacts.h"
#include "workerinfo.h"

#include <cstddef>
#include <vector>

// What an item stands for in the document.
enum ParseItemType : int32_t {
    PARSE_ITEM_DERIVED = -1,  // constructor argument: derive it from the definition
    PARSE_ITEM_DOCUMENT_ROOT = 0,
    PARSE_ITEM_ROOT_TAG = 1,
    PARSE_ITEM_MESSAGE = 2,
    PARSE_ITEM_ELEMENT = 3,
    PARSE_ITEM_NULL_ELEMENT = 4,
    PARSE_ITEM_UNNAMED_MEMBER = 5,
    PARSE_ITEM_ATTRIBUTE = 6
};

class ParseItem : public XMLItem {
public:
    // A structural, self-defined or attribute item: self-defined (where
    // defined 3) when typeIndex is -1, else defined by that type (where
    // defined 2; item types 0, 2 and 5 become 9, 10 and 11). name may be
    // null (empty).
    ParseItem(const VornNamedLogSource* owner, ParseItem* parent, const XMLDictionaryInfo* dictionary,
              const unsigned short* name, const VornWstring& nameSpace, unsigned short itemType, ParseItemType type,
              int32_t typeIndex);
    // An item of a dictionary definition: row is a type-member row (where 0)
    // or an element row (where 1); the item type and, with
    // PARSE_ITEM_DERIVED, the parse-item type follow from the definition.
    // 0xC0001519 "Dictionary not defined" for a definition without a
    // dictionary; a row outside its table fails with 0xC000157E. facts,
    // when not null, are the descriptor's facts of that row (typeIndex -1
    // and PARSE_ITEM_DERIVED only): the item takes its answers from them
    // instead of reading the records.
    ParseItem(const VornNamedLogSource* owner, ParseItem* parent, const XMLDictionaryInfo* dictionary,
              const unsigned short* name, const VornWstring& nameSpace, EWhereDefined where, int32_t row,
              int32_t typeIndex, ParseItemType type, const XMLRowFacts* facts = nullptr);
    // Releases the worker information (a count that reaches 0 deletes it).
    ~ParseItem() override;

    // Make a pooled item over again as the constructor with the same
    // arguments would; the worker information it held is released.
    void ReInitialiseParseItem(const VornNamedLogSource* owner, ParseItem* parent,
                               const XMLDictionaryInfo* dictionary, const unsigned short* name,
                               const VornWstring& nameSpace, unsigned short itemType, ParseItemType type,
                               int32_t typeIndex);
    void ReInitialiseParseItem(const VornNamedLogSource* owner, ParseItem* parent,
                               const XMLDictionaryInfo* dictionary, const unsigned short* name,
                               const VornWstring& nameSpace, EWhereDefined where, int32_t row, int32_t typeIndex,
                               ParseItemType type, const XMLRowFacts* facts = nullptr);

    // The item's type: for the document root of a sub-tree (parse-item type
    // 0 on a type-member row) the type that member belongs to; otherwise as
    // XMLItem::getTypeIndex. Read from the descriptor once per item.
    int32_t getTypeIndex() const
    {
        if (cachedTypeIndex == kNotRead) cachedTypeIndex = readTypeIndex();
        return cachedTypeIndex;
    }
    // Element or member tag id (-1 when not defined by a row).
    int32_t getTagId() const;
    // As XMLItem::isNullable.
    bool isNullable() const { return rowFacts ? rowFacts->nullable : XMLItem::isNullable(); }
    // The facts of the row the item was defined by; null when it read the
    // records itself.
    const XMLRowFacts* getRowFacts() const { return rowFacts; }
    // Member id; 0 for an element row; -1 otherwise.
    int32_t getMemberId() const;
    // The name the item was made with (never null).
    const unsigned short* getXMLName() const { return elementName; }
    // The namespace text the item was made with; empty for none.
    const VornWstring& getNamespace() const { return *elementNamespace; }
    // The date-time format of the definition; "I" (ISO 8601) for an item
    // defined by a type, empty for a self-defined one. Points into the
    // descriptor or a constant.
    const unsigned short* getFormat() const;
    // The "Encoding" of the definition, -1 without one; encoding 0 reads as
    // 1 where the value goes into an attribute (render 1, 3 or 4).
    EDataEncoding getDataEncoding() const;
    // The definition's render: the XML record's "Render" for members and
    // messages, 0 for other elements and for types, RENDER_NONE otherwise.
    // Read from the descriptor once per item.
    ERender getRender() const override
    {
        if (cachedRender == kNotRead) cachedRender = readRender();
        return static_cast<ERender>(cachedRender);
    }

    ParseItem* parent;                        // not owned; null for the document root
    const unsigned short* elementName;        // as read; the caller's, never null
    const VornWstring* elementNamespace;      // URI as read, the caller's; never null
    bool valueSent;
    int32_t lastSimpleChildMemberIndex;       // -1 for a new item
    ParseItemType parseItemType;
    WorkerInfoPtr startWorkerInfo;
    WorkerInfoPtr dataWorkerInfo;
    WorkerInfoPtr endWorkerInfo;

private:
    ParseItem(const ParseItem&) = delete;
    ParseItem& operator=(const ParseItem&) = delete;
    // What the getters above keep; kNotRead until first asked (a failed read
    // is asked again, and fails again).
    static constexpr int32_t kNotRead = -100;
    int32_t readTypeIndex() const;
    int32_t readRender() const;
    mutable int32_t cachedTypeIndex = kNotRead;
    mutable int32_t cachedRender = kNotRead;
    const XMLRowFacts* rowFacts = nullptr;
    // The fields every constructor sets first.
    void initialise(ParseItem* parent, const XMLDictionaryInfo* dictionary, const unsigned short* name,
                    const VornWstring& nameSpace);
    // The rest of each constructor (the re-initialisations of the item pool
    // run the same steps); function names the caller in an error.
    void defineByItemType(unsigned short itemType, ParseItemType type, int32_t typeIndex);
    void defineByRow(EWhereDefined where, int32_t row, int32_t typeIndex, ParseItemType type, const char* function,
                     int32_t line, const XMLRowFacts* facts);
    // The element row of a definition by row; -1 when it has none.
    int32_t elementRow() const;
};

// The pool of parse items a worker keeps so that a parse does not allocate an
// item per element: last in, first out, at most MAX_POOLED items; the items
// in it are owned by the pool.
class ParseItemFactory {
public:
    static const size_t MAX_POOLED = 64;

    ParseItemFactory() { pool.reserve(MAX_POOLED); }
    // Deletes every pooled item, the last one first.
    ~ParseItemFactory();

    // The item most recently given back, set up with these arguments, or a
    // new one when the pool is empty. A failed set-up leaves the pool as it
    // was (the item stays in it). The caller owns the item until it gives it
    // back.
    ParseItem* getParseItem(const VornNamedLogSource* owner, ParseItem* parent, const XMLDictionaryInfo* dictionary,
                            const unsigned short* name, const VornWstring& nameSpace, unsigned short itemType,
                            ParseItemType type, int32_t typeIndex);
    // With row facts on (useRowFacts), an item of a row the descriptor's
    // facts know (type index -1, PARSE_ITEM_DERIVED) takes them.
    ParseItem* getParseItem(const VornNamedLogSource* owner, ParseItem* parent, const XMLDictionaryInfo* dictionary,
                            const unsigned short* name, const VornWstring& nameSpace, EWhereDefined where,
                            int32_t row, int32_t typeIndex, ParseItemType type);
    // Off at first. The handler turns them off while debug records are
    // written, which the records' own reads write.
    void useRowFacts(bool on) { rowFacts = on; }
    // The facts an item of these arguments takes: null when row facts are
    // off or the descriptor has none for it.
    const XMLRowFacts* factsFor(const XMLDictionaryInfo* dictionary, EWhereDefined where, int32_t row,
                                int32_t typeIndex, ParseItemType type) const;
    // Takes an item back: kept while the pool holds fewer than MAX_POOLED,
    // deleted otherwise. Null does nothing.
    void returnParseItem(ParseItem* item);
    size_t size() const { return pool.size(); }

private:
    ParseItemFactory(const ParseItemFactory&) = delete;
    ParseItemFactory& operator=(const ParseItemFactory&) = delete;
    std::vector<ParseItem*> pool;
    bool rowFacts = false;
};

#endif
