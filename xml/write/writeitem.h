// Write items: the XML writer's view of one node of the host's message tree
// while it writes that node. An item copies what the writer needs from the
// tree iterator's position (ids, category, value, namespace, worker
// information), decides where the dictionary defines the node and how it is
// rendered, and answers the writer's questions about its XML properties,
// each looked up once in the descriptor and kept.
//
// A WriteItem lives while its node is written; the MsgWriteItem of the root
// for the whole write. Both borrow the descriptor (which outlives them) and
// the node's value, name, namespace and worker information (the tree does
// too, and does not change while it is written); texts they return point
// into the descriptor, the tree or constants.
#ifndef WRITEITEM_H
#define WRITEITEM_H

#include "xmlitem.h"

#include "fitreeiterator.h"
#include "xmldictionaryinfo.h"
#include "workerinfo.h"

#include <cstdint>

// Whether and how the namespaces of the message set are declared on a
// message element ("Output Namespace Declaration Policy").
enum EOutputNamespaceDeclPolicy : int32_t {
    NAMESPACE_DECL_POLICY_NONE = -1,
    NAMESPACE_DECL_POLICY_AS_NEEDED = 0,
    NAMESPACE_DECL_POLICY_AT_START = 1  // every namespace on the message element
};

class WriteItem : public XMLItem {
public:
    // The item of the node at node; the null mode and null text of its value
    // type are set when its value is null. dictionary may be null (every node is
    // self-defining then); listMember is the type-member row of the list
    // member whose anonymous values node holds, -1 for none. 0xC000151A for
    // a node of an unparsed bit stream or one that no member, element or
    // type defines; 0xC000157E for a row outside its table.
    WriteItem(const VornNamedLogSource* owner, const XMLDictionaryInfo* dictionary, const FITreeIterator& node,
              int32_t listMember)
        : WriteItem(owner, dictionary, node, listMember, node.getCategory())
    {
    }
    // The same for a caller that has read the node's category already.
    WriteItem(const VornNamedLogSource* owner, const XMLDictionaryInfo* dictionary, const FITreeIterator& node,
              int32_t listMember, int32_t category);
    ~WriteItem() override;

    // -1 none (an anonymous value), 0 element, 1 attribute, 2 element with an
    // ID attribute, 3 element with its value in a value attribute, 4 both.
    ERender getRender() const override { return itemRender; }
    // Rendered as an element of its own: render 0, 2, 3 or 4.
    bool isElement() const
    {
        return itemRender == RENDER_ELEMENT || itemRender == RENDER_ID_ATTRIBUTE ||
               itemRender == RENDER_VALUE_ATTRIBUTE || itemRender == RENDER_ID_AND_VALUE_ATTRIBUTE;
    }
    int32_t getTagId() const { return nodeAt.getTagId(); }
    // The node's list item type; 0 or more: its values are a list.
    int32_t getItemType() const { return nodeAt.getItemTypeIndex(); }
    int32_t getMemberId() const { return nodeMemberId; }
    // Asked of the tree when asked (most items are never asked).
    bool hasTreeChanged() const { return nodeAt.hasTreeChanged(); }
    // Tells the host that the node's value went into the output (a null by
    // its null encoding, whatever that writes).
    void markValueWritten() const { nodeAt.markValueWritten(); }
    // Whether the node holds raw bytes to write as they stand: bytes (a
    // binary value, not null) the tree marks as a bit stream. A value of
    // another type has no bytes of its own, whatever the mark says. The
    // tree is asked only for a binary value.
    bool holdsRawBytes() const
    {
        return nodeValue->getDataLogicalType() == LT_BINARY && !nodeValue->isNull() && nodeAt.isBitStream();
    }
    const PWFData& getValue() const { return *nodeValue; }
    const VornWstring& getNamespaceURI() const { return *nodeNamespaceURI; }
    const WorkerInfoPtr& getStartWorkerInfo() const { return nodeAt.getStartWorkerInfo(); }
    const WorkerInfoPtr& getDataWorkerInfo() const { return nodeAt.getDataWorkerInfo(); }
    const WorkerInfoPtr& getEndWorkerInfo() const { return nodeAt.getEndWorkerInfo(); }
    // The node's own type index as the tree gives it (-1: none).
    int32_t getNodeTypeIndex() const { return typeIndex; }

    // The element or attribute name: the node's own name (without the
    // attribute marker) for type-defined and self-defining nodes, else the
    // XML record's "XML Name". 0xC0001519 for a node without one.
    const unsigned short* getXMLName();
    // "ID Attribute Name" / "ID Attribute Value" of the XML record; null
    // without a record.
    const unsigned short* getIDAttributeName();
    const unsigned short* getIDAttributeVal();
    // The namespace of the record's "ID Attribute Namespace"; empty for none.
    const VornWstring& getIDAttributeNamespace();
    // A type member's "Value Attribute Name"; null for other items.
    const unsigned short* getValAttributeName();
    // A type member's "Value Attribute Namespace"; empty otherwise.
    const VornWstring& getValAttributeNamespace();
    // "Schema Location" / "No Namespace Schema Location" of an XML tag
    // record; null for items without one.
    const unsigned short* getSchemaLocation();
    const unsigned short* getNoNamespaceSchemaLocation();
    // The "Output Namespace Declaration Policy" of a message element; -1
    // for other items.
    EOutputNamespaceDeclPolicy getOutputNamespaceDeclPolicy();
    // The date-time format of a date-time value: null for a self-defining
    // node and for other values, "I" for a type-defined one.
    const unsigned short* getFormat();
    // How a binary value is written; -1 for other values. Never 0 (CDATA)
    // for an item rendered into an attribute.
    EDataEncoding getDataEncoding();
    // The "Output xsi:type policy" of the item: its XML tag record's for an
    // element, the message set's otherwise, 0 without a dictionary.
    int32_t getOutputXsiTypePolicy() const;
    // The tag class of the item's definition: its type-member or element
    // row's ('M' for a message); 'F' for other items.
    int32_t definitionTagClass() const;

protected:
    // The item's XML records (null when it has none).
    const prf_XML_TAG_DEFINITION* tagRecord() const;
    const prf_XML_TYPEMEMBER_DEFINITION* memberRecord() const;

    ERender itemRender;
    int32_t nodeMemberId;
    FITreeIterator nodeAt;  // the node's position, for what is read from the tree only when asked
    const unsigned short* cachedXmlName;
    const VornWstring* nodeNamespaceURI;  // the tree's
    const PWFData* nodeValue;             // the tree's
    const unsigned short* cachedIdAttrName;
    VornWstring cachedIdAttrNamespace;
    const unsigned short* cachedIdAttrVal;
    const unsigned short* cachedValAttrName;
    VornWstring cachedValAttrNamespace;
    const unsigned short* cachedFormat;
    const unsigned short* cachedSchemaLocation;
    const unsigned short* cachedNoNamespaceSchemaLocation;
    EDataEncoding cachedDataEncoding;
    EOutputNamespaceDeclPolicy cachedNamespaceDeclPolicy;
    bool idAttrNamespaceKnown;
    bool valAttrNamespaceKnown;
    mutable int32_t cachedTagClass;  // -1: not yet read

private:
    WriteItem(const WriteItem&) = delete;
    WriteItem& operator=(const WriteItem&) = delete;
};

// A definition the parse reads a node by, where that is not the one the
// writer writes it from: what the parse, with the writer's dictionary, takes
// an element or attribute for where the writer puts it (a member of the
// type it stands in, a global element or attribute), read by the type its
// type attribute names, if any. It says whether and how a null reads back
// there; its null mode and null text are set.
class DefinitionItem : public XMLItem {
public:
    // where is WHERE_TYPE_MEMBER (row: a type-member row), WHERE_TAG (row:
    // an element row) or WHERE_TYPE (no row: an element the dictionary
    // knows by its type alone); type, when 0 or more, is the type the
    // element is read by; 0xC000157E for a row outside its table.
    DefinitionItem(const VornNamedLogSource* owner, const XMLDictionaryInfo* dictionary, EWhereDefined where,
                   int32_t row, int32_t type = -1);
    // The render of the definition's XML record, as a write item of it has.
    ERender getRender() const override { return render; }

private:
    ERender render;
};

// The item of the message root: a WriteItem with the root tag name and the
// DOCTYPE settings.
class MsgWriteItem : public WriteItem {
public:
    MsgWriteItem(const VornNamedLogSource* owner, const XMLDictionaryInfo* dictionary, const FITreeIterator& node);
    ~MsgWriteItem() override;

    // The "Root Tag Name" up to its first blank; null when it is empty or
    // there is no dictionary.
    const unsigned short* getRootElementName() const { return rootElementName; }
    // What follows that blank; null when nothing does.
    const unsigned short* getRootElementRest() const { return rootElementRest; }
    // The DOCTYPE identifiers: the dictionary's (the element's XML tag
    // record for an element, else the message set's), or without a
    // dictionary what the parser kept from the input's DOCTYPE in
    // documentStart; null when empty or absent.
    const unsigned short* getSystemId(const WorkerInfoPtr& documentStart) const;
    const unsigned short* getPublicId(const WorkerInfoPtr& documentStart) const;
    // The dictionary's "DOCTYPE Text" (may be empty); null without one.
    const unsigned short* getDocTypeText() const;

private:
    const unsigned short* docTypeId(const WorkerInfoPtr& documentStart, bool system) const;

    VornBufferedWstring<16> rootTagText;
    // The identifiers as taken from the worker information, terminated.
    mutable VornWstring systemIdText;
    mutable VornWstring publicIdText;
    const unsigned short* rootElementName;
    const unsigned short* rootElementRest;
};

#endif
