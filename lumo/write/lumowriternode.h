// The writer's nodes: CLumoWriterNode, the base of the complex node
// (lumowritercomplexnode.h) and of the leaf node here, which writes one
// simple element: its tag, its encoded length, and its value or, for an
// absent element that must still take room, its default value or padding.
// A write keeps one leaf node per kind of simple child (CLumoWriterLeafPool
// below): a complex node points it at each simple child of that kind and
// lets it gather the child's properties from the dictionary the first time.
#ifndef LUMOWRITERNODE_H
#define LUMOWRITERNODE_H

#include "lumodictionarycontext.h"
#include "lumowriterformatter.h"
#include "markupstring.h"
#include "vornlog.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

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
    // The descriptor the node was prepared with.
    const CLumoDictionaryInfo* getDictionary() const { return iDict; }
    // Back to the first member row of the node's type.
    void refreshMemberIterator() { iMembers.reset(); }
    // Empties the markup the node holds; the populate step sets it again
    // before the node's next use.
    void releaseMarkup() noexcept { iRepeatingElementDelimiter = MarkupString(); }
    // The length of the partial member path of the tree node the next Write
    // writes, read already by the caller; that Write uses it once.
    void setKnownPathSize(size_t n) { iKnownPathSize = n; }
    // Whether the tree node the iterator stands on, when it is the node
    // written at this place (not a node inside a member the tree leaves
    // out), is a data stream: of kind 4 (a choice the parse read as one
    // block of bytes) or holding a value the host marks as raw bytes.
    // pathSize: the length of its partial member path when read already.
    bool writesDataStream(size_t pathSize = CLumoWriterFormatter::kUnknownPathSize) const;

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
        tagChanged();
    }
    // The tag's units at hand for each occurrence written.
    void tagChanged()
    {
        iTagUnits = iTag.c_str();
        iTagUnitCount = iTag.length();
    }
    void setRepeatingElementDelimiter(const MarkupString& delimiter)
    {
        iRepeatingElementDelimiter = delimiter;
        iDelimiterSet = true;
    }
    void finishData();

    MarkupString iRepeatingElementDelimiter;
    VornWstring iTag;
    const unsigned short* iTagUnits = nullptr;
    unsigned int iTagUnitCount = 0;
    bool iTagSet = false;
    bool iDelimiterSet = false;
    size_t iKnownPathSize = CLumoWriterFormatter::kUnknownPathSize;
    int32_t iMinOccurs;
    int32_t iMaxOccurs;
    bool iDataStream;
    const CLumoDictionaryInfo* iDict;
};

class CLumoWriterLeafNode : public CLumoWriterNode, private LumoMarkupInForce {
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
    // For a self-defined element under a tagged delimited parent, prepared
    // where it stands: makes its tag as it is written (the markup in force
    // there, the releases it needs), which the next Write writes, and tells
    // whether the parse reads it back as itself there (a tag the model gives
    // a member that may follow does not, where no release can go before
    // it). True for any other leaf.
    bool prepareSelfDefinedTag();

private:
    // A self-defined element under a tagged delimited parent: the markup in
    // force where it stands (into iStops), then its tag and its value, each
    // releasing only what would end it there.
    void collectStops();
    // The tag as it is written into iWrittenTag, releases in place (after
    // collectStops); false when the parse would not read it back as this tag.
    bool selfDefinedTag();
    void writeSelfDefinedText(const PWFData& value);
    // Whether a parse reads the value up to the markup after it (a
    // delimited value) rather than by its length.
    bool endedByMarkup() const;
    // Whether the n units hold markup in force where the value stands: its
    // own repeating element delimiter, and the delimiters, group
    // terminators and repeating element delimiters of the levels it lies
    // in, but for the parent's own delimiter without parentDelimiter.
    bool holdsMarkup(const unsigned short* units, size_t n) const override { return holdsMarkup(units, n, true); }
    bool holdsMarkup(const unsigned short* units, size_t n, bool parentDelimiter) const;
    // A choice the parse read as one block of bytes takes bytes, or a text
    // that reads back as the same block; anything else is refused.
    void checkBlockValue(const PWFData& value);
    // A text written as it stands (no release character) that holds the
    // terminator of the segments it lies among begins a segment there:
    // refused with 0x40001547 where the parse would read no tag after it,
    // and the rest left to the markup written next (expectTagAfterValue).
    void checkSegmentsInValue(const PWFData& value);
    // The value written for the tree node's value: the value itself, but
    // for the bytes of a data stream on an element that does not take bytes
    // (the text they spell) and for a text that gives another member its
    // length (the integer it reads as), both held in iGiven.
    const PWFData& valueToWrite(const PWFData& value, size_t pathSize);

    CLumoLeafNodeProperties iProps;
    // The member's row marks it as the length of another member.
    bool iSetsLength = false;
    // A self-defined element (open content) under a tagged delimited parent.
    bool iSelfDefinedText = false;
    // The units of the markup in force where it stands, kept for their room.
    std::vector<unsigned short> iStops;
    // Its tag as written, made once by prepareSelfDefinedTag for the Write
    // that follows it.
    VornWstring iWrittenTag;
    bool iTagPrepared = false;
    PWFData iGiven;
};

// What a leaf's properties are gathered from, besides the dictionary's rows
// and the formatter's markup in force: two simple children with equal keys
// get equal leaves.
struct CLumoWriterLeafKey {
    const CLumoDictionaryInfo* dict;
    int32_t memberIndex;
    int32_t tagIndex;
    int32_t typeIndex;
    int32_t parentSeparation;
    bool parentObservesLength;
    bool dataStream;
    bool absent;

    bool operator==(const CLumoWriterLeafKey& o) const
    {
        return dict == o.dict && memberIndex == o.memberIndex && tagIndex == o.tagIndex && typeIndex == o.typeIndex &&
               parentSeparation == o.parentSeparation && parentObservesLength == o.parentObservesLength &&
               dataStream == o.dataStream && absent == o.absent;
    }
};

// The leaf nodes of a writer: one per key met, prepared once and reused for
// every later simple child with that key while the formatter's settings
// generation stays the same (a service string, an embedded message's
// settings or their end start a new one). Gathering a leaf's properties from
// the dictionary costs more than writing most values, and a message repeats
// the same few members many times. The shared leaf takes what no key
// describes: self-defined elements (their tag is the tree node's name),
// simple content of complex elements, a lone root.
class CLumoWriterLeafPool {
public:
    CLumoWriterLeafPool(const VornNamedLogSource* owner, CLumoWriterFormatter* formatter);
    CLumoWriterLeafPool(const CLumoWriterLeafPool&) = delete;
    CLumoWriterLeafPool& operator=(const CLumoWriterLeafPool&) = delete;

    // Before each write: the leaves of earlier writes are kept for their
    // room (none counts as prepared under a new write's settings), up to
    // kKeptLeaves of them; beyond that the pool starts empty again, so
    // that writes with ever new descriptors do not make it grow.
    void startWrite();
    static constexpr size_t kKeptLeaves = 1024;

    CLumoWriterLeafNode& shared() { return iShared; }
    // The leaf of key when it is prepared for the settings in force; else null.
    CLumoWriterLeafNode* find(const CLumoWriterLeafKey& key) const;
    // The leaf of key, made when the key is new; the caller prepares it and
    // then marks it prepared (a leaf whose length comes from the data is
    // never marked).
    CLumoWriterLeafNode& take(const CLumoWriterLeafKey& key);
    void markPrepared(const CLumoWriterLeafKey& key);
    // Empties the markup every leaf holds (releaseMarkup).
    void releaseMarkup() noexcept;

private:
    struct KeyHash {
        size_t operator()(const CLumoWriterLeafKey& k) const;
    };
    struct Entry {
        std::unique_ptr<CLumoWriterLeafNode> leaf;
        uint64_t generation = 0;  // 0: not prepared
    };
    // The entries found last, by a hash of the indexes: most children are
    // found here without the map.
    struct Recent {
        CLumoWriterLeafKey key{};
        const Entry* entry = nullptr;
    };
    static constexpr size_t kRecent = 64;
    static size_t recentSlot(const CLumoWriterLeafKey& k)
    {
        return static_cast<size_t>(k.memberIndex * 7 + k.tagIndex * 3 + k.typeIndex) & (kRecent - 1);
    }
    const VornNamedLogSource* iOwner;
    CLumoWriterFormatter* iFormatter;
    CLumoWriterLeafNode iShared;
    std::unordered_map<CLumoWriterLeafKey, Entry, KeyHash> iLeaves;  // its entries never move
    mutable Recent iRecent[kRecent];
};

#endif
