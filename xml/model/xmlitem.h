// An XML item: the plug-in's handle on one element or attribute of a message
// together with the dictionary definition it stands for (a type member, an
// element or message row, a type, or nothing for a self-defined element).
// The common base of the parse items (parseitem.h) and the write items; it
// answers from the descriptor's records what both sides ask: tag class, type
// and logical types, whether a null may stand there and how a null is
// encoded. Items belong to one worker and thread; the descriptor outlives
// them.
#ifndef XMLITEM_H
#define XMLITEM_H

#include "pwfdata.h"
#include "vornlog.h"

#include <cstdint>

class XMLDictionaryInfo;

// Where an item's definition lives.
enum EWhereDefined : int32_t {
    WHERE_NOT_FOUND = -1,
    WHERE_TYPE_MEMBER = 0,  // row index: a type-member row
    WHERE_TAG = 1,          // row index: an element or message row
    WHERE_TYPE = 2,         // only a type (named by a type attribute)
    WHERE_SELF_DEFINED = 3  // nothing: the dictionary does not know it
};

// How an element is rendered ("Render" of the XML records; any other value
// a dictionary holds is kept as it is).
enum ERender : int32_t {
    RENDER_NONE = -1,                  // self-defined
    RENDER_ELEMENT = 0,
    RENDER_ATTRIBUTE = 1,
    RENDER_ID_ATTRIBUTE = 2,           // element identified by an ID attribute
    RENDER_VALUE_ATTRIBUTE = 3,        // value in a value attribute
    RENDER_ID_AND_VALUE_ATTRIBUTE = 4  // both
};

// How a binary value is written ("Encoding" of the XML records).
enum EDataEncoding : int32_t {
    ENCODING_NONE = -1,  // not binary
    ENCODING_CDATA = 0,  // hexadecimal text in a CDATA section
    ENCODING_TEXT = 1,   // hexadecimal text
    ENCODING_BASE64 = 2
};

// Tag class of an item type.
enum TAG_CLASS : int32_t {
    TAG_CLASS_NONE = -1,
    TAG_CLASS_SIMPLE = 'F',
    TAG_CLASS_COMPLEX = 'S',
    TAG_CLASS_MESSAGE = 'M'
};

class XMLItem : public VornOwnedLogSource {
public:
    // Item types of elements defined by a row, as the host numbers them.
    static constexpr unsigned short SIMPLE_ELEMENT_ITEM = 1;
    static constexpr unsigned short TYPE_DEFINED_ITEM = 2;
    static constexpr unsigned short COMPLEX_ELEMENT_ITEM = 3;
    static constexpr unsigned short MESSAGE_ITEM = 6;
    static constexpr unsigned short UNION_ELEMENT_ITEM = 12;
    // The variety of a type whose elements get UNION_ELEMENT_ITEM.
    static constexpr int32_t UNION_ELEMENT_VARIETY = 5;

    // Releases nothing: the null text points into the descriptor.
    ~XMLItem() override;

    virtual ERender getRender() const = 0;

    // The tag class of an item type: 0, 1, 9 'F'; 2, 3, 10 'S'; 5, 6, 11 'M';
    // TAG_CLASS_NONE otherwise.
    static TAG_CLASS tagClassOf(unsigned short itemType);
    // The item type of an element defined by a row: elementRow -1 (none)
    // gives a simple element; tagClass is that row's tag class, and
    // typeVariety() the variety of the element's type (-1 without one),
    // asked only when the answer depends on it.
    template <class TypeVariety>
    static unsigned short elementItemType(int32_t elementRow, int32_t tagClass, TypeVariety typeVariety)
    {
        if (elementRow < 0) return SIMPLE_ELEMENT_ITEM;
        if (tagClass == TAG_CLASS_MESSAGE) return MESSAGE_ITEM;
        if (typeVariety() == UNION_ELEMENT_VARIETY) return UNION_ELEMENT_ITEM;
        return tagClass == TAG_CLASS_COMPLEX ? COMPLEX_ELEMENT_ITEM : SIMPLE_ELEMENT_ITEM;
    }
    TAG_CLASS getTagClass() const { return tagClassOf(itemType); }
    EWhereDefined getWhereDefined() const { return whereDefined; }
    // The item's type row: the type index when set, else the type of its
    // element (where defined 1) or type member (0); -1 when none.
    int32_t getTypeIndex() const;
    // The type of the item's element or type member row, whatever type
    // index is set; -1 for an item of another kind.
    int32_t getDefinitionTypeIndex() const;
    // The logical type of that type; String when there is none.
    ELogicalType getLogicalType() const;
    // The logical type of the base type of the item's type (where defined
    // 0, 1 and 2); LT_NONE otherwise.
    ELogicalType getBaseLogicalType() const;
    // The logical type of the item's values: the base type's when it has
    // one, else the type's own; computed once and kept.
    ELogicalType getValueLogicalType() const;
    // Whether the element may carry a null: a value type above None and an
    // element row that permits nulls.
    bool isNullable() const;

    // What the parse makes of the text in the element's content, by the
    // definition it reads the element by (this item). The parse asks these
    // of each element it reads; the writer asks them of the definition the
    // parse will read a node it writes by, so the two cannot drift apart.
    //
    // Whether the text up to the element's first child element (or its null
    // marker) is the element's own value: a value type above None, and a
    // render that puts the value into the content (not a self-defined
    // element's, an attribute's or a value attribute's). A list or a union
    // the parse reads as such first.
    bool readsValueFromContent() const
    {
        const ERender render = getRender();
        return getValueLogicalType() >= 1 && render != RENDER_NONE && render != RENDER_ATTRIBUTE &&
               render != RENDER_VALUE_ATTRIBUTE && render != RENDER_ID_AND_VALUE_ATTRIBUTE;
    }
    // Whether a text after the element's own value is dropped: an element
    // the dictionary defines, of a type with a logical type. (A member
    // without an element that the type holds, a union's member types, takes
    // such a text first.)
    bool dropsTextAfterValue() const { return whereDefined != WHERE_SELF_DEFINED && getLogicalType() >= 1; }
    // Both: the element has one value, the text before its first child
    // element, and the parse keeps no text after it.
    bool readsOneValue() const { return readsValueFromContent() && dropsTextAfterValue(); }
    // Chooses the null mode and null text of the value type from the message
    // set's settings; a value type of None changes nothing.
    void assignEncodingNull();
    // Whether the parse takes an attribute of the element, by its local name
    // and whether it is in the schema-instance namespace, for the element's
    // null marker: on a type member that permits nulls, the attribute the
    // null text names (null mode 0), or with namespaces the schema
    // instance's nil (mode 5). The marker reads as no node: its value, read
    // by textAsBoolean, true makes the element's value null, anything else
    // leaves it as it is. The null mode must be assigned.
    bool takesNullAttribute(const unsigned short* localName, bool schemaInstance, bool namespacesOn) const;
    // Whether a definition of dictionary may: the attribute is the null
    // marker of one of the message set's null encodings.
    static bool mayTakeNullAttribute(const XMLDictionaryInfo* dictionary, const unsigned short* localName,
                                     bool schemaInstance, bool namespacesOn);
    // The boolean the parse reads a text as: the message set's own true and
    // false texts first (dictionary may be null), then true and false in any
    // case, 1 and 0, and last any integer, true unless 0. A text that is none
    // of them fails the conversion (0xC0001700).
    static bool textAsBoolean(const XMLDictionaryInfo* dictionary, const unsigned short* text, int32_t length);

    const XMLDictionaryInfo* getDictionary() const { return dictionary; }
    int32_t getRowIndex() const { return rowIndex; }
    unsigned short getItemType() const { return itemType; }
    int32_t getNullMode() const { return nullMode; }
    // Points into the descriptor's message-set record; null when none.
    const unsigned short* getNullText() const { return nullText; }

protected:
    // Every field unset: no dictionary, rows and types -1.
    explicit XMLItem(const VornNamedLogSource* owner);

    const XMLDictionaryInfo* dictionary;  // may be null
    int32_t rowIndex;                     // tag row (where 1) or type-member row (where 0); -1 none
    int32_t typeIndex;                    // -1: the row's type applies
    EWhereDefined whereDefined;           // -1 until set
    mutable ELogicalType valueType;       // cache of getValueLogicalType; -1 until computed
    unsigned short itemType;              // the item's category as the host numbers it
    int32_t nullMode;                     // -1: none
    const unsigned short* nullText;       // null: none
};

#endif
