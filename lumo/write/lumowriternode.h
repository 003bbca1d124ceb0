// The writer's nodes: CLumoWriterNode, the base of the complex node
// (lumowritercomplexnode.h) and of the leaf node here, which writes one
// simple element: its tag, its encoded length, and its value or, for an
// absent element that must still take room, its default value or padding.
// One leaf node serves a whole write; a complex node points it at each
// simple child, re-initialises it and lets it gather the child's
// properties from the dictionary before each occurrence.
#ifndef LUMOWRITERNODE_H
#define LUMOWRITERNODE_H

#include "lumodictionarycontext.h"
#include "lumowriterformatter.h"
#include "markupstring.h"
#include "vornlog.h"

#include <cstdint>

class CLumoDictionaryInfo;
class CLumoWriterComplexNode;
class FITreeIterator;

class CLumoWriterNode : public VornOwnedLogSource {
public:
    CLumoWriterNode(const VornNamedLogSource* owner, CLumoWriterFormatter* formatter);
    virtual ~CLumoWriterNode();
    CLumoWriterNode(const CLumoWriterNode&) = delete;
    CLumoWriterNode& operator=(const CLumoWriterNode&) = delete;

    // Writes occurrence repeatIndex of the element the tree iterator stands on.
    virtual void Write(int repeatIndex);
    // Writes an absent occurrence where the parent needs one.
    virtual void WritePhantom(int repeatIndex);
    // Makes the node the root of a write over the tree at root.
    virtual void SetupRoot(FITreeIterator* root);
    // The fixed length of the node's field; 0 when not fixed.
    virtual int getLength() const;
    // The data element separation of the node's type; -1 when none.
    virtual int getSeparationType() const;

    // Points the node at another element: its indexes, occurrences from
    // the member row (0 and 1 without one), no tag text, no repeating
    // element delimiter, and the member rows of its type.
    // The tag text and the delimiter are emptied by finishData, after the
    // populate step that may set them again: a node set to the same element
    // again then keeps its strings without a count change.
    void initializeData(int memberIndex, int tagIndex, int typeIndex);
    // Runs the populate step, then empties the tag text and the repeating
    // element delimiter if it did not set them (also when it throws).
    template <class Step>
    void populate(Step&& step)
    {
        try {
            step();
        } catch (...) {
            finishData();
            throw;
        }
        finishData();
    }

    void setParent(CLumoWriterComplexNode* parent) { iParent = parent; }
    CLumoWriterComplexNode* getParent() const { return iParent; }
    // Null for an absent node.
    void setTreeIterator(FITreeIterator* it) { iTree = it; }
    int32_t getMemberIndex() const { return iMemberIndex; }
    int32_t getTagIndex() const { return iTagIndex; }
    int32_t getTypeIndex() const { return iTypeIndex; }
    int32_t getMinOccurs() const { return iMinOccurs; }
    int32_t getMaxOccurs() const { return iMaxOccurs; }  // -1: unbounded
    const MarkupString& getRepeatingElementDelimiter() const { return iRepeatingElementDelimiter; }
    const VornWstring& getTagText() const { return iTag; }
    bool isDataStream() const { return iDataStream; }
    // Back to the first member row of the node's type.
    void refreshMemberIterator() { iMembers.reset(); }

protected:
    // Whether the formatter still reads the descriptor the node was prepared
    // with (an embedded message switches it).
    bool preparedWithCurrentDictionary() const;

    CLumoWriterFormatter* iFormatter;
    CLumoDictionaryIterator iMembers;
    FITreeIterator* iTree;
    CLumoWriterComplexNode* iParent;
    int32_t iTagIndex;
    int32_t iMemberIndex;
    int32_t iTypeIndex;
    void setTag(const VornWstring& tag)
    {
        iTag = tag;
        iTagSet = true;
    }
    void setRepeatingElementDelimiter(const MarkupString& delimiter)
    {
        iRepeatingElementDelimiter = delimiter;
        iDelimiterSet = true;
    }
    void finishData();

    MarkupString iRepeatingElementDelimiter;
    VornWstring iTag;
    bool iTagSet = false;
    bool iDelimiterSet = false;
    int32_t iMinOccurs;
    int32_t iMaxOccurs;
    bool iDataStream;
    const CLumoDictionaryInfo* iDict;
};

class CLumoWriterLeafNode : public CLumoWriterNode {
public:
    CLumoWriterLeafNode(const VornNamedLogSource* owner, CLumoWriterFormatter* formatter);

    void Write(int occurrence) override;
    void WritePhantom(int occurrence) override;
    void SetupRoot(FITreeIterator* it) override;
    int getLength() const override;

    // Every property back to its starting value.
    void initializeLeafData();
    // Gathers the properties of the element the node was pointed at:
    // isDataStream, the tree node holds raw bytes; isBaseType, the value is
    // the simple content of a complex element; isPhantom, it is absent.
    void PopulateLeafData(bool isDataStream, bool isBaseType, bool isPhantom);
    // The member's length: the value written for its length reference (-1
    // when none was), or the row's length.
    int64_t GetLengthValue();
    void PopulateDefaultValue();
    void PopulateEncodingNull();
    // Takes the repeating element delimiter again after a service string
    // changed the service characters, then lets the parents do the same.
    void UpdateMnemonicValues();

    const CLumoLeafNodeProperties& getProperties() const { return iProps; }

private:
    CLumoLeafNodeProperties iProps;
};

#endif
