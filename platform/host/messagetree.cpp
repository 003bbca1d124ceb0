#include "messagetree.h"

#include "hosttext.h"
#include "messagetreewrite.h"

#include <sys/mman.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unordered_map>

namespace {

const uint32_t NONE = FITreeNodes::NO_NODE;

// Items in blocks of 2^BITS: appending never moves the items already there,
// so references to them stay valid, and a large list never needs one large
// allocation (nor the copy of a doubling vector). The blocks are small: a
// host makes a tree for every message, most messages are small, and a block
// is allocated and its items constructed all at once. Clearing keeps the
// first few blocks, emptied, for the next message's tree: a host that
// clears its tree between messages then builds a small one without
// allocating, while a large tree's memory is still given back.
template <class T, unsigned BITS>
class BlockList {
public:
    T& operator[](uint32_t i) { return iBlocks[i >> BITS][i & MASK]; }
    const T& operator[](uint32_t i) const { return iBlocks[i >> BITS][i & MASK]; }
    uint32_t size() const { return iSize; }
    // The index of the new item.
    uint32_t push(const T& item)
    {
        // NONE and the flag bit of a node's record are never an index.
        if (iSize >= 0x7FFFFFFFu) throw std::length_error("message tree too large");
        // A new block unless a cleared list kept it.
        if ((iSize & MASK) == 0 && (iSize >> BITS) == iBlocks.size()) {
            // Owned before the list can fail to take it.
            std::unique_ptr<T[]> block(new T[size_t(1) << BITS]);
            iBlocks.push_back(std::move(block));
        }
        (*this)[iSize] = item;
        return iSize++;
    }
    void clear()
    {
        if (iBlocks.size() > KEPT_BLOCKS) iBlocks.resize(KEPT_BLOCKS);
        // What the kept items hold (texts, values, paths) goes now, not when
        // a later tree overwrites them.
        if (!std::is_trivially_destructible<T>::value) {
            const uint32_t used = std::min<uint32_t>(iSize, uint32_t(iBlocks.size()) << BITS);
            for (uint32_t i = 0; i < used; ++i) (*this)[i] = T();
        }
        iSize = 0;
    }

private:
    static constexpr uint32_t MASK = (1u << BITS) - 1;
    static constexpr size_t KEPT_BLOCKS = 4;
    std::vector<std::unique_ptr<T[]>> iBlocks;
    uint32_t iSize = 0;
};

// What a node without a value answers.
const PWFData& noValue()
{
    static const PWFData nothing;
    return nothing;
}

inline size_t mix(size_t h, uint64_t v) { return (h ^ v) * 0x9E3779B97F4A7C15ull; }

inline size_t finish(size_t h) { return h ^ (h >> 32) ^ (h >> 17); }

size_t hashBytes(size_t h, const void* bytes, size_t n)
{
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    for (; n >= 8; n -= 8, p += 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        h = mix(h, w);
    }
    uint64_t tail = 0;
    std::memcpy(&tail, p, n);
    return finish(mix(h, tail ^ (uint64_t(n) << 56)));
}

// Items kept once: intern gives the index of the item equal to a key, adding
// one made from the key when there is none. Open addressing over the items'
// indexes.
template <class T, class Traits, unsigned BITS>
class InternPool {
public:
    template <class Key>
    uint32_t intern(const Key& key)
    {
        if ((iSlotted + 1) * 2 > iSlots.size()) grow();
        const size_t mask = iSlots.size() - 1;
        for (size_t s = Traits::hash(key) & mask;; s = (s + 1) & mask) {
            const uint32_t entry = iSlots[s];
            if (entry == 0) {
                const uint32_t index = iItems.push(Traits::make(key));
                iSlots[s] = index + 1;
                ++iSlotted;
                return index;
            }
            if (Traits::equal(iItems[entry - 1], key)) return entry - 1;
        }
    }
    // Adds an item that is not looked for again, without finding its equal.
    uint32_t append(const T& item) { return iItems.push(item); }
    const T& operator[](uint32_t i) const { return iItems[i]; }
    void clear()
    {
        iItems.clear();
        // A small table is kept, emptied, with the items' first blocks.
        if (iSlots.size() <= KEPT_SLOTS)
            std::fill(iSlots.begin(), iSlots.end(), 0u);
        else
            std::vector<uint32_t>().swap(iSlots);
        iSlotted = 0;
    }

private:
    void grow()
    {
        std::vector<uint32_t> slots(iSlots.empty() ? 64 : iSlots.size() * 2, 0);
        const size_t mask = slots.size() - 1;
        for (const uint32_t entry : iSlots) {
            if (entry == 0) continue;
            size_t s = Traits::hash(iItems[entry - 1]) & mask;
            while (slots[s] != 0) s = (s + 1) & mask;
            slots[s] = entry;
        }
        iSlots.swap(slots);
    }

    static constexpr size_t KEPT_SLOTS = 1024;
    BlockList<T, BITS> iItems;
    std::vector<uint32_t> iSlots;
    // Items in the slots (the others were appended).
    size_t iSlotted = 0;
};

// Names and namespaces. A text copied from a VornWstring shares its buffer.
struct Text {
    const unsigned short* units;
    unsigned int length;
};

struct TextTraits {
    static size_t hash(const Text& t) { return hashBytes(0, t.units, t.length * sizeof(unsigned short)); }
    static size_t hash(const VornWstring& s) { return hash(Text{s.c_str(), s.length()}); }
    static bool equal(const VornWstring& item, const Text& t)
    {
        return item.length() == t.length &&
               (t.length == 0 || std::memcmp(item.c_str(), t.units, t.length * sizeof(unsigned short)) == 0);
    }
    static bool equal(const VornWstring& item, const VornWstring& s)
    {
        return equal(item, Text{s.c_str(), s.length()});
    }
    static VornWstring make(const VornWstring& s) { return s; }
};

// An integer's 64 bits, an unsigned one's whole (its signed getter saturates
// past 2^63 - 1).
inline uint64_t integerBits(const PWFData& v)
{
    return v.isUnsigned() ? v.getUInt64Value() : uint64_t(v.getInt64Value());
}

// Values are equal when nothing a reader can ask of them differs: two equal
// values are one value, whichever way each was made.
struct ValueTraits {
    static size_t hash(const PWFData& v)
    {
        size_t h = mix(mix(0, uint64_t(v.getDataLogicalType())), uint64_t(v.isNull()) << 1 | v.isUnsigned());
        if (const unsigned short* text = v.getStringValue())
            return hashBytes(h, text, size_t(v.getStringLength()) * sizeof(unsigned short));
        if (const unsigned char* bytes = v.getBinaryValue())
            return hashBytes(h, bytes, size_t(v.getDataLength() > 0 ? v.getDataLength() : 0));
        // What equal compares: a float's bits (its whole part would put
        // every float of one integer range, 0.1 to 0.9, in one slot), an
        // interval's fields.
        switch (v.getDataLogicalType()) {
        case LT_FLOAT: {
            const double d = v.getDoubleValue();
            uint64_t bits;
            std::memcpy(&bits, &d, sizeof bits);
            return finish(mix(h, bits));
        }
        case LT_INTERVAL: return hashBytes(h, &v.getIntervalValue(), sizeof(PWFInterval));
        default: break;
        }
        h = mix(h, integerBits(v));
        return hashBytes(h, &v.getDateTimeValue(), sizeof(PWFDateTime));
    }
    // For each type, what its accessors answer from (the others answer a
    // constant, or what these give converted).
    static bool equal(const PWFData& a, const PWFData& b)
    {
        const ELogicalType type = a.getDataLogicalType();
        if (type != b.getDataLogicalType() || a.isNull() != b.isNull() || a.isUnsigned() != b.isUnsigned() ||
            a.getDataLength() != b.getDataLength())
            return false;
        switch (type) {
        case LT_STRING:
        case LT_DECIMAL: {
            const unsigned short* ta = a.getStringValue();
            const unsigned short* tb = b.getStringValue();
            const size_t n = size_t(a.getStringLength());
            return n == size_t(b.getStringLength()) && (n == 0 || std::memcmp(ta, tb, n * sizeof *ta) == 0);
        }
        case LT_BINARY: {
            const unsigned char* ba = a.getBinaryValue();
            const unsigned char* bb = b.getBinaryValue();
            if ((ba == nullptr) != (bb == nullptr)) return false;
            return !ba || a.getDataLength() <= 0 || std::memcmp(ba, bb, size_t(a.getDataLength())) == 0;
        }
        case LT_INTEGER: return integerBits(a) == integerBits(b);
        case LT_FLOAT: {
            const double da = a.getDoubleValue(), db = b.getDoubleValue();
            return std::memcmp(&da, &db, sizeof da) == 0;
        }
        case LT_BOOLEAN: return a.getBoolValue() == b.getBoolValue();
        case LT_DATETIME:
            return std::memcmp(&a.getDateTimeValue(), &b.getDateTimeValue(), sizeof(PWFDateTime)) == 0;
        case LT_INTERVAL:
            return std::memcmp(&a.getIntervalValue(), &b.getIntervalValue(), sizeof(PWFInterval)) == 0;
        default: return true;
        }
    }
    // A text is copied into a value of its own (a short one into the
    // value's own buffer) rather than shared: the tree keeps no buffer of
    // the parse's, which may be larger than the text, nor memory it borrowed.
    static PWFData make(const PWFData& v)
    {
        const ELogicalType type = v.getDataLogicalType();
        if ((type == LT_STRING || type == LT_DECIMAL) && !v.isNull())
            return PWFData(v.getStringValue(), v.getStringLength(), type, OWN_COPY);
        return v;
    }
};

typedef std::vector<FIPartialMember> PartialPath;

struct PathTraits {
    static size_t hash(const PartialPath& p)
    {
        return hashBytes(p.size(), p.data(), p.size() * sizeof(FIPartialMember));
    }
    static bool equal(const PartialPath& a, const PartialPath& b)
    {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].occurrence != b[i].occurrence || a[i].typeMemberIndex != b[i].typeMemberIndex) return false;
        return true;
    }
    static const PartialPath& make(const PartialPath& p) { return p; }
};

// The fields many nodes share; a reference to a text, value or path is its
// index plus one, 0 for none.
struct Shape {
    uint32_t name;
    uint32_t namespaceURI;
    int32_t tagId;
    int32_t memberId;
    int32_t typeIndex;
    int32_t itemTypeIndex;
    int32_t memberIndex;
    int32_t tagIndex;
    int32_t category;
    uint32_t flags;
};
static_assert(sizeof(Shape) == 40, "a shape is ten words");

const uint32_t BIT_STREAM = 1;
const uint32_t TREE_CHANGED = 2;

// What one node holds.
struct Attributes {
    uint32_t shape;
    uint32_t value;
    uint32_t path;
    int32_t repeatIndex;
};
static_assert(sizeof(Attributes) == 16, "a node's attributes are four words");

template <class T>
struct WordTraits {
    static size_t hash(const T& item) { return hashBytes(0, &item, sizeof item); }
    static bool equal(const T& a, const T& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
    static const T& make(const T& item) { return item; }
};

// One node's attributes and place: how many nodes back its parent was made
// and how many nodes on its next sibling (0: none), FAR when that does not
// fit and the number is kept in a table. A parse makes a node's parent and
// next sibling close to it, but for the children of large nodes. EXTRAS in
// attributes marks a node with an entry in the table of rare fields; the
// other bits are the index of the node's attributes. What a write read is
// kept by the write (MessageTreeWrite), not here: readers leave the records
// as they are.
struct NodeRecord {
    uint32_t attributes;
    uint16_t parentStep;
    uint16_t nextStep;
};
static_assert(sizeof(NodeRecord) == 8, "a node is two words");

const uint32_t EXTRAS = 0x80000000u;
const uint32_t ATTRIBUTES = 0x7FFFFFFFu;
const uint16_t FAR = 0xFFFF;
// Attributes with a repeat index from this on are kept for their node alone.
const int32_t UNSHARED_REPEAT = 256;

// A node's word with another attributes index, its flag kept.
uint32_t withAttributes(uint32_t word, uint32_t index)
{
    // A tree of two billion distinct attribute sets is far beyond any
    // message the host holds in memory; the flag must never be taken for an
    // index.
    if (index > ATTRIBUTES) throw std::length_error("message tree too large");
    return index | (word & ~ATTRIBUTES);
}

// The nodes' records: the first few thousand in small blocks, the rest in
// blocks of 2 MB that the kernel is asked to back with huge pages, so that
// the memory of a file-sized tree is faulted in a few pages at a time (the
// first touch of each fresh 4 KB page costs more than filling it).
class NodeList {
public:
    NodeRecord& operator[](uint32_t i)
    {
        return i < SMALL ? iSmall[i] : iBlocks[(i - SMALL) >> BITS].get()[(i - SMALL) & MASK];
    }
    const NodeRecord& operator[](uint32_t i) const
    {
        return i < SMALL ? iSmall[i] : iBlocks[(i - SMALL) >> BITS].get()[(i - SMALL) & MASK];
    }
    uint32_t size() const { return iSize; }
    // The index of the new record.
    uint32_t push(const NodeRecord& record)
    {
        // NONE and the flag bit of a node's attributes are never an index.
        if (iSize >= 0x7FFFFFFFu) throw std::length_error("message tree too large");
        if (iSize < SMALL) {
            iSmall.push(record);
            return iSize++;
        }
        if (((iSize - SMALL) & MASK) == 0) {
            // Owned before the list can fail to take it.
            std::unique_ptr<NodeRecord, Free> block(
                static_cast<NodeRecord*>(std::aligned_alloc(BLOCK_BYTES, BLOCK_BYTES)));
            if (!block) throw std::bad_alloc();
            // Only a hint: without huge pages the block works the same.
            ::madvise(block.get(), BLOCK_BYTES, MADV_HUGEPAGE);
            iBlocks.push_back(std::move(block));
        }
        (*this)[iSize] = record;
        return iSize++;
    }
    void clear()
    {
        iSmall.clear();
        iBlocks.clear();
        iSize = 0;
    }

private:
    static constexpr uint32_t SMALL = 4096;
    static constexpr unsigned BITS = 18;
    static constexpr uint32_t MASK = (1u << BITS) - 1;
    static constexpr size_t BLOCK_BYTES = sizeof(NodeRecord) << BITS;
    struct Free {
        void operator()(NodeRecord* p) const { std::free(p); }
    };
    BlockList<NodeRecord, 9> iSmall;
    std::vector<std::unique_ptr<NodeRecord, Free>> iBlocks;
    uint32_t iSize = 0;
};
static_assert(std::is_trivially_destructible<NodeRecord>::value, "blocks of records are freed without destruction");

}  // namespace

struct MessageTree::Extras {
    WorkerInfoPtr start;
    WorkerInfoPtr data;
    WorkerInfoPtr end;
    bool hasMemberIdPath = false;
    std::vector<int32_t> memberIdPath;
    const DictionaryInfo* embedded = nullptr;
};

struct MessageTree::Store {
    NodeList nodes;
    // Parents FAR back, by node in the order the nodes were made; next
    // siblings FAR on.
    std::vector<std::pair<uint32_t, uint32_t>> farParents;
    std::unordered_map<uint32_t, uint32_t> farNexts;
    InternPool<VornWstring, TextTraits, 6> texts;
    InternPool<PWFData, ValueTraits, 5> values;
    InternPool<PartialPath, PathTraits, 6> paths;
    InternPool<Shape, WordTraits<Shape>, 6> shapes;
    InternPool<Attributes, WordTraits<Attributes>, 7> attributes;
    std::unordered_map<uint32_t, Extras> extras;
    // First children not made right after their parent (a tree built out of
    // document order).
    std::unordered_map<uint32_t, uint32_t> firstChildren;
    // The latest node made and its ancestors, root first: where the next node
    // of a tree built in document order is added.
    std::vector<uint32_t> path;
    // The handles of a tree built by hand.
    std::vector<std::unique_ptr<MessageTreeNode>> handles;
    std::unordered_map<uint32_t, MessageTreeNode*> handleOf;
    uint32_t blankAttributes = 0;

    Store() { clear(); }

    void clear()
    {
        nodes.clear();
        farParents.clear();
        farNexts.clear();
        texts.clear();
        values.clear();
        paths.clear();
        shapes.clear();
        attributes.clear();
        extras.clear();
        firstChildren.clear();
        path.clear();
        handleOf.clear();
        handles.clear();
        blankAttributes = attributes.intern(Attributes{shapes.intern(shapeOf(MessageTreeFields())), 0, 0, 0});
    }

    Shape shapeOf(const MessageTreeFields& f)
    {
        Shape s;
        s.name = f.name ? texts.intern(*f.name) + 1 : 0;
        s.namespaceURI = f.namespaceURI && f.namespaceURI->length() > 0 ? texts.intern(*f.namespaceURI) + 1 : 0;
        s.tagId = f.tagId;
        s.memberId = f.memberId;
        s.typeIndex = f.typeIndex;
        s.itemTypeIndex = f.itemTypeIndex;
        s.memberIndex = f.memberIndex;
        s.tagIndex = f.tagIndex;
        s.category = f.category;
        s.flags = (f.bitStream ? BIT_STREAM : 0) | (f.treeChanged ? TREE_CHANGED : 0);
        return s;
    }

    const Attributes& attributesOf(uint32_t node) const { return attributes[nodes[node].attributes & ATTRIBUTES]; }
    const Shape& shapeOf(uint32_t node) const { return shapes[attributesOf(node).shape]; }

    uint32_t parent(uint32_t node) const
    {
        const uint16_t step = nodes[node].parentStep;
        if (step == 0) return NONE;
        if (step != FAR) return node - step;
        auto found = std::lower_bound(farParents.begin(), farParents.end(), std::make_pair(node, uint32_t(0)));
        return found->second;
    }

    uint32_t next(uint32_t node) const
    {
        const uint16_t step = nodes[node].nextStep;
        if (step == 0) return NONE;
        if (step != FAR) return node + step;
        return farNexts.find(node)->second;
    }

    void setNext(uint32_t node, uint32_t next)
    {
        const uint32_t step = next - node;
        if (step < FAR) {
            nodes[node].nextStep = static_cast<uint16_t>(step);
        } else {
            nodes[node].nextStep = FAR;
            farNexts[node] = next;
        }
    }

    uint32_t firstChild(uint32_t node) const
    {
        const uint32_t next = node + 1;
        if (next < nodes.size() && nodes[next].parentStep == 1) return next;
        if (firstChildren.empty()) return NONE;
        auto found = firstChildren.find(node);
        return found == firstChildren.end() ? NONE : found->second;
    }

    uint32_t previousSibling(uint32_t node) const
    {
        const uint32_t up = parent(node);
        if (up == NONE || firstChild(up) == node) return NONE;
        // Built in document order, the previous sibling is the node made just
        // before this one or one of its ancestors.
        uint32_t x = node - 1;
        while (x != NONE && parent(x) != up) x = parent(x);
        if (x != NONE && next(x) == node) return x;
        x = firstChild(up);
        while (next(x) != node) x = next(x);
        return x;
    }

    uint32_t add(uint32_t up)
    {
        NodeRecord r{blankAttributes, 0, 0};
        if (up == NONE) {
            clear();
            path.push_back(nodes.push(r));
            return 0;
        }
        // The latest child of up: on the path when up is.
        size_t k = path.size();
        while (k > 0 && path[k - 1] != up) --k;
        uint32_t last = NONE;
        if (k > 0) {
            if (k < path.size()) last = path[k];
            path.resize(k);
        } else {
            last = firstChild(up);
            path.clear();
            for (uint32_t x = up; x != NONE; x = parent(x)) path.insert(path.begin(), x);
        }
        if (last != NONE)
            while (next(last) != NONE) last = next(last);
        const uint32_t node = nodes.size();
        const uint32_t step = node - up;
        r.parentStep = step < FAR ? static_cast<uint16_t>(step) : FAR;
        nodes.push(r);
        if (step >= FAR) farParents.emplace_back(node, up);
        if (last != NONE)
            setNext(last, node);
        else if (node != up + 1)
            firstChildren[up] = node;
        path.push_back(node);
        return node;
    }
};

MessageTree::MessageTree() : iStore(new Store), iGeneration(0), iWorker(nullptr) {}

MessageTree::~MessageTree() {}

MessageTree::NodeId MessageTree::addNode(NodeId parent)
{
    if (parent != NO_NODE && parent >= iStore->nodes.size()) throw std::out_of_range("no such node in the tree");
    if (parent == NO_NODE) ++iGeneration;
    return iStore->add(parent);
}

size_t MessageTree::nodeCount() const { return iStore->nodes.size(); }

bool MessageTree::empty() const { return iStore->nodes.size() == 0; }

MessageTreeFields MessageTree::fields(NodeId node) const
{
    const Store& s = *iStore;
    const Attributes& a = s.attributesOf(node);
    const Shape& shape = s.shapes[a.shape];
    MessageTreeFields f;
    f.tagId = shape.tagId;
    f.memberId = shape.memberId;
    f.typeIndex = shape.typeIndex;
    f.itemTypeIndex = shape.itemTypeIndex;
    f.memberIndex = shape.memberIndex;
    f.tagIndex = shape.tagIndex;
    f.category = shape.category;
    f.repeatIndex = a.repeatIndex;
    f.name = shape.name ? &s.texts[shape.name - 1] : nullptr;
    f.namespaceURI = shape.namespaceURI ? &s.texts[shape.namespaceURI - 1] : nullptr;
    f.value = a.value ? &s.values[a.value - 1] : nullptr;
    f.partialMemberPath = a.path ? &s.paths[a.path - 1] : nullptr;
    f.bitStream = (shape.flags & BIT_STREAM) != 0;
    f.treeChanged = (shape.flags & TREE_CHANGED) != 0;
    return f;
}

void MessageTree::setFields(NodeId node, const MessageTreeFields& f)
{
    setFields(node, shape(f), f.repeatIndex, f.value, f.partialMemberPath);
}

MessageTree::ShapeId MessageTree::shape(const MessageTreeFields& f)
{
    return iStore->shapes.intern(iStore->shapeOf(f));
}

void MessageTree::setFields(NodeId node, ShapeId shape, int32_t repeatIndex, const PWFData* value,
                            const std::vector<FIPartialMember>* path)
{
    Store& s = *iStore;
    Attributes a;
    a.shape = shape;
    // A value of no type is no value: the write check counts the node as one
    // without, as the iterators and the print show it.
    a.value = value && !value->isNothing() ? s.values.intern(*value) + 1 : 0;
    a.path = path && !path->empty() ? s.paths.intern(*path) + 1 : 0;
    a.repeatIndex = repeatIndex;
    // A node repeated that often is about the only one of its attributes:
    // looking for its equal would only fill the table (a file of records
    // under one root has a repeat index per record).
    const uint32_t index = repeatIndex >= UNSHARED_REPEAT ? s.attributes.append(a) : s.attributes.intern(a);
    uint32_t& word = s.nodes[node].attributes;
    word = withAttributes(word, index);
}

const PWFData& MessageTree::setValue(NodeId node, const PWFData& value, bool bitStream)
{
    Store& s = *iStore;
    uint32_t& word = s.nodes[node].attributes;
    Attributes a = s.attributes[word & ATTRIBUTES];
    Shape shape = s.shapes[a.shape];
    if (((shape.flags & BIT_STREAM) != 0) != bitStream) {
        shape.flags ^= BIT_STREAM;
        a.shape = s.shapes.intern(shape);
    }
    a.value = value.isNothing() ? 0 : s.values.intern(value) + 1;
    const uint32_t index = a.repeatIndex >= UNSHARED_REPEAT ? s.attributes.append(a) : s.attributes.intern(a);
    word = withAttributes(word, index);
    return a.value ? s.values[a.value - 1] : noValue();
}

MessageTree::Extras& MessageTree::extras(NodeId node)
{
    iStore->nodes[node].attributes |= EXTRAS;
    return iStore->extras[node];
}

const MessageTree::Extras* MessageTree::findExtras(NodeId node) const
{
    if (!(iStore->nodes[node].attributes & EXTRAS)) return nullptr;
    auto found = iStore->extras.find(node);
    return found == iStore->extras.end() ? nullptr : &found->second;
}

// Three setters, not one with a member pointer: a parse gives every node its
// three worker informations, mostly none, and each setter stays a test.
void MessageTree::setStartInfo(NodeId node, const WorkerInfoPtr& info)
{
    if (!info.isNull() || findExtras(node)) extras(node).start = info;
}

void MessageTree::setDataInfo(NodeId node, const WorkerInfoPtr& info)
{
    if (!info.isNull() || findExtras(node)) extras(node).data = info;
}

void MessageTree::setEndInfo(NodeId node, const WorkerInfoPtr& info)
{
    if (!info.isNull() || findExtras(node)) extras(node).end = info;
}

void MessageTree::setMemberIdPath(NodeId node, std::vector<int32_t> path)
{
    Extras& e = extras(node);
    e.hasMemberIdPath = true;
    e.memberIdPath = std::move(path);
}

void MessageTree::setEmbedded(NodeId node, const DictionaryInfo* descriptor)
{
    if (descriptor || findExtras(node)) extras(node).embedded = descriptor;
}

const DictionaryInfo* MessageTree::embedded(NodeId node) const
{
    const Extras* e = findExtras(node);
    return e ? e->embedded : nullptr;
}

MessageTreeNode& MessageTree::handle(NodeId node) const
{
    Store& s = *iStore;
    auto found = s.handleOf.find(node);
    if (found != s.handleOf.end()) return *found->second;
    s.handles.emplace_back(new MessageTreeNode(const_cast<MessageTree*>(this), node));
    return *(s.handleOf[node] = s.handles.back().get());
}

MessageTreeNode& MessageTree::root(const wchar_t* name)
{
    MessageTreeNode& node = handle(addNode(NO_NODE));
    if (name) node.name(VornWstringConvertor::toVornWstring(name));
    return node;
}

MessageTreeNode& MessageTree::root() { return root(nullptr); }

MessageTreeNode* MessageTree::rootNode() const { return empty() ? nullptr : &handle(0); }

void MessageTree::clear()
{
    iStore->clear();
    iSwitches = EmbeddedSwitches();
    ++iGeneration;
    iDocumentStart = WorkerInfoPtr();
    iDocumentEnd = WorkerInfoPtr();
}

FITreeIterator MessageTree::rootIterator(const FITreeWalk* walk) const
{
    return empty() ? FITreeIterator() : FITreeIterator(this, walk, 0);
}

FITreeIterator MessageTree::getRootIterator() const { return rootIterator(this); }

uint32_t MessageTree::firstChild(uint32_t node) const { return iStore->firstChild(node); }
uint32_t MessageTree::nextSibling(uint32_t node) const { return iStore->next(node); }
uint32_t MessageTree::previousSibling(uint32_t node) const { return iStore->previousSibling(node); }
uint32_t MessageTree::parent(uint32_t node) const { return iStore->parent(node); }
int32_t MessageTree::tagId(uint32_t node) const { return iStore->shapeOf(node).tagId; }
int32_t MessageTree::memberId(uint32_t node) const { return iStore->shapeOf(node).memberId; }
int32_t MessageTree::typeIndex(uint32_t node) const { return iStore->shapeOf(node).typeIndex; }
int32_t MessageTree::itemTypeIndex(uint32_t node) const { return iStore->shapeOf(node).itemTypeIndex; }
int32_t MessageTree::memberIndex(uint32_t node) const { return iStore->shapeOf(node).memberIndex; }
int32_t MessageTree::tagIndex(uint32_t node) const { return iStore->shapeOf(node).tagIndex; }
int32_t MessageTree::category(uint32_t node) const { return iStore->shapeOf(node).category; }
int32_t MessageTree::repeatIndex(uint32_t node) const { return iStore->attributesOf(node).repeatIndex; }
bool MessageTree::isBitStream(uint32_t node) const { return (iStore->shapeOf(node).flags & BIT_STREAM) != 0; }
bool MessageTree::hasTreeChanged(uint32_t node) const { return (iStore->shapeOf(node).flags & TREE_CHANGED) != 0; }

const unsigned short* MessageTree::tagName(uint32_t node) const
{
    const uint32_t name = iStore->shapeOf(node).name;
    return name ? iStore->texts[name - 1].c_str() : nullptr;
}

const VornWstring& MessageTree::namespaceURI(uint32_t node) const
{
    static const VornWstring none;
    const uint32_t uri = iStore->shapeOf(node).namespaceURI;
    return uri ? iStore->texts[uri - 1] : none;
}

std::vector<int32_t> MessageTree::memberIdPath(uint32_t node) const
{
    const Extras* e = findExtras(node);
    if (e && e->hasMemberIdPath) return e->memberIdPath;
    // The member ids (1 or more) of the nodes from the root down to this one.
    std::vector<int32_t> path;
    for (uint32_t n = node; n != NONE; n = iStore->parent(n)) {
        const int32_t member = iStore->shapeOf(n).memberId;
        if (member >= 1) path.push_back(member);
    }
    return std::vector<int32_t>(path.rbegin(), path.rend());
}

const std::vector<FIPartialMember>& MessageTree::partialMemberPath(uint32_t node) const
{
    static const PartialPath none;
    const uint32_t path = iStore->attributesOf(node).path;
    return path ? iStore->paths[path - 1] : none;
}

const PWFData& MessageTree::data(uint32_t node) const
{
    const uint32_t value = iStore->attributesOf(node).value;
    return value ? iStore->values[value - 1] : noValue();
}

MessageTree::Unwritten MessageTree::unwritten(const MessageTreeWrite& write) const
{
    const Store& s = *iStore;
    Unwritten left;
    if (s.nodes.size() == 0) return left;
    // Document order without a stack: down to the first child, else on to
    // the next sibling of the node or of its nearest ancestor that has one.
    uint32_t node = 0;
    for (;;) {
        const uint32_t child = s.firstChild(node);
        const bool hasValue = s.attributesOf(node).value != 0;
        if ((hasValue || child == NONE) && !write.took(node, hasValue)) {
            if (left.count == 0) left.first = node;
            ++left.count;
        }
        if (child != NONE) {
            node = child;
            continue;
        }
        uint32_t next = s.next(node);
        while (next == NONE) {
            node = s.parent(node);
            if (node == NONE) return left;
            next = s.next(node);
        }
        node = next;
    }
}

VornWstring MessageTree::nodePath(NodeId node) const
{
    const Store& s = *iStore;
    std::vector<uint32_t> line;
    for (uint32_t n = node; n != NONE; n = s.parent(n)) line.push_back(n);
    std::vector<unsigned short> units;
    for (auto n = line.rbegin(); n != line.rend(); ++n) {
        if (n != line.rbegin()) units.push_back('/');
        const uint32_t name = s.shapeOf(*n).name;
        if (name) {
            const VornWstring& text = s.texts[name - 1];
            units.insert(units.end(), text.c_str(), text.c_str() + text.length());
        } else {
            units.push_back('-');
        }
        // Among siblings of the same name, the place from 1, after the
        // first: a segment repeated through a file is found by its number.
        const uint32_t up = s.parent(*n);
        if (up == NONE) continue;
        uint32_t place = 1;
        for (uint32_t sibling = s.firstChild(up); sibling != *n; sibling = s.next(sibling))
            if (s.shapeOf(sibling).name == name) ++place;
        if (place > 1) {
            for (char c : "[" + std::to_string(place) + "]") units.push_back(static_cast<unsigned char>(c));
        }
    }
    VornWstring path;
    if (!units.empty()) path.assignInternal(units.data(), static_cast<unsigned int>(units.size()), 0);
    return path;
}

const WorkerInfoPtr& MessageTree::startWorkerInfo(uint32_t node) const
{
    const Extras* e = findExtras(node);
    return e ? e->start : WorkerInfoPtr::defaultWIP;
}

const WorkerInfoPtr& MessageTree::dataWorkerInfo(uint32_t node) const
{
    const Extras* e = findExtras(node);
    return e ? e->data : WorkerInfoPtr::defaultWIP;
}

const WorkerInfoPtr& MessageTree::endWorkerInfo(uint32_t node) const
{
    const Extras* e = findExtras(node);
    return e ? e->end : WorkerInfoPtr::defaultWIP;
}

bool MessageTree::loadDictionaryAndDescriptor(uint32_t node) const
{
    return iSwitches.load(iWorker, embedded(node), node);
}

bool MessageTree::releaseDictionaryAndDescriptor(uint32_t node) const
{
    return iSwitches.release(iWorker, node);
}

bool EmbeddedSwitches::load(BitstreamWorker* worker, const DictionaryInfo* descriptor, uint32_t node)
{
    if (!worker || !descriptor) return false;
    // The count's entry is made before the push: memory that runs out
    // leaves nothing pushed.
    int32_t& count = iPushed[node];
    worker->setWireFormatDescriptor(descriptor);
    ++count;
    return true;
}

bool EmbeddedSwitches::release(BitstreamWorker* worker, uint32_t node)
{
    if (!worker) return false;
    auto pushed = iPushed.find(node);
    if (pushed == iPushed.end() || pushed->second == 0) return false;
    --pushed->second;
    worker->release(false);
    return true;
}

MessageTreeFields MessageTreeNode::fields() const { return iTree->fields(iNode); }

template <class Change>
MessageTreeNode& MessageTreeNode::change(Change c)
{
    MessageTreeFields f = iTree->fields(iNode);
    c(f);
    iTree->setFields(iNode, f);
    return *this;
}

MessageTreeNode& MessageTreeNode::add(const wchar_t* name)
{
    MessageTreeNode& child = iTree->handle(iTree->addNode(iNode));
    if (name) child.name(VornWstringConvertor::toVornWstring(name));
    return child;
}

MessageTreeNode& MessageTreeNode::add() { return add(nullptr); }

MessageTreeNode* MessageTreeNode::parent() const
{
    const uint32_t p = iTree->parent(iNode);
    return p == NONE ? nullptr : &iTree->handle(p);
}

bool MessageTreeNode::hasChildren() const { return iTree->iStore->firstChild(iNode) != NONE; }

const VornWstring& MessageTreeNode::getNamespaceURI() const { return iTree->namespaceURI(iNode); }

const PWFData& MessageTreeNode::getValue() const { return iTree->data(iNode); }

const DictionaryInfo* MessageTreeNode::getEmbeddedDescriptor() const { return iTree->embedded(iNode); }

MessageTreeNode& MessageTreeNode::name(const VornWstring& n)
{
    return change([&n](MessageTreeFields& f) { f.name = &n; });
}

MessageTreeNode& MessageTreeNode::namespaceURI(const VornWstring& uri)
{
    return change([&uri](MessageTreeFields& f) { f.namespaceURI = &uri; });
}

MessageTreeNode& MessageTreeNode::namespaceURI(const wchar_t* uri)
{
    return namespaceURI(VornWstringConvertor::toVornWstring(uri));
}

MessageTreeNode& MessageTreeNode::tagId(int32_t v)
{
    return change([v](MessageTreeFields& f) { f.tagId = v; });
}

MessageTreeNode& MessageTreeNode::memberId(int32_t v)
{
    return change([v](MessageTreeFields& f) { f.memberId = v; });
}

MessageTreeNode& MessageTreeNode::typeIndex(int32_t v)
{
    return change([v](MessageTreeFields& f) { f.typeIndex = v; });
}

MessageTreeNode& MessageTreeNode::itemTypeIndex(int32_t v)
{
    return change([v](MessageTreeFields& f) { f.itemTypeIndex = v; });
}

MessageTreeNode& MessageTreeNode::memberIndex(int32_t v)
{
    return change([v](MessageTreeFields& f) { f.memberIndex = v; });
}

MessageTreeNode& MessageTreeNode::tagIndex(int32_t v)
{
    return change([v](MessageTreeFields& f) { f.tagIndex = v; });
}

MessageTreeNode& MessageTreeNode::category(int32_t v)
{
    return change([v](MessageTreeFields& f) { f.category = v; });
}

MessageTreeNode& MessageTreeNode::repeatIndex(int32_t v)
{
    return change([v](MessageTreeFields& f) { f.repeatIndex = v; });
}

MessageTreeNode& MessageTreeNode::treeChanged(bool v)
{
    return change([v](MessageTreeFields& f) { f.treeChanged = v; });
}

MessageTreeNode& MessageTreeNode::partialMemberPath(std::vector<FIPartialMember> path)
{
    return change([&path](MessageTreeFields& f) { f.partialMemberPath = &path; });
}

MessageTreeNode& MessageTreeNode::memberIdPath(std::vector<int32_t> path)
{
    iTree->setMemberIdPath(iNode, std::move(path));
    return *this;
}

MessageTreeNode& MessageTreeNode::value(const PWFData& v)
{
    return change([&v](MessageTreeFields& f) {
        f.value = &v;
        f.bitStream = false;
    });
}

MessageTreeNode& MessageTreeNode::bitStream(const std::string& bytes)
{
    return bitStreamValue(PWFData(reinterpret_cast<const unsigned char*>(bytes.data()),
                                  static_cast<int32_t>(bytes.size()), LT_BINARY, OWN_COPY));
}

MessageTreeNode& MessageTreeNode::bitStreamValue(const PWFData& v)
{
    return change([&v](MessageTreeFields& f) {
        f.value = &v;
        f.bitStream = true;
    });
}

MessageTreeNode& MessageTreeNode::startInfo(const WorkerInfoPtr& info)
{
    iTree->setStartInfo(iNode, info);
    return *this;
}

MessageTreeNode& MessageTreeNode::dataInfo(const WorkerInfoPtr& info)
{
    iTree->setDataInfo(iNode, info);
    return *this;
}

MessageTreeNode& MessageTreeNode::endInfo(const WorkerInfoPtr& info)
{
    iTree->setEndInfo(iNode, info);
    return *this;
}

MessageTreeNode& MessageTreeNode::embedded(const DictionaryInfo* descriptor)
{
    iTree->setEmbedded(iNode, descriptor);
    return *this;
}

namespace {

// Indentation grows to this depth and no further, so that a deep tree's print
// stays linear in its size; deeper lines lead with their depth instead.
const size_t MAX_INDENT_DEPTH = 32;
// The print is handed to its stream in pieces of about this size.
const size_t PRINT_CHUNK = 1 << 16;

void appendNumber(std::string& s, int32_t v)
{
    char buf[16];
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
    s.append(buf, r.ptr);
}

void appendName(std::string& s, const FITreeIterator& it)
{
    const unsigned short* name = it.getTagName();
    if (name)
        appendQuotedText(s, name, VornWstring::stringLength(name));
    else
        s += '-';
}

// The node's fields that differ from a new node's, in brackets.
void appendFields(std::string& s, const FITreeIterator& it)
{
    s += "  (kind=";
    appendNumber(s, it.getCategory());
    auto field = [&s](const char* label, int32_t value, int32_t none) {
        if (value == none) return;
        s += ' ';
        s += label;
        s += '=';
        appendNumber(s, value);
    };
    field("tag", it.getTagId(), 0);
    field("member", it.getMemberId(), 0);
    field("type", it.getTypeIndex(), -1);
    field("itemType", it.getItemTypeIndex(), -1);
    field("memberIndex", it.getMemberIndex(), -1);
    field("tagIndex", it.getTagIndex(), -1);
    field("repeat", it.getRepeatIndex(), 0);
    const VornWstring& ns = it.getNamespaceURI();
    if (ns.length() > 0) {
        s += " ns=";
        appendQuotedText(s, ns.c_str(), ns.length());
    }
    const std::vector<FIPartialMember>& partial = it.getPartialMemberPath();
    if (!partial.empty()) {
        s += " partial=[";
        for (size_t i = 0; i < partial.size(); ++i) {
            if (i) s += ", ";
            appendNumber(s, partial[i].occurrence);
            s += ':';
            appendNumber(s, partial[i].typeMemberIndex);
        }
        s += ']';
    }
    if (!it.getStartWorkerInfo().isNull()) s += " start=wi";
    if (!it.getDataWorkerInfo().isNull()) s += " data=wi";
    if (!it.getEndWorkerInfo().isNull()) s += " end=wi";
    if (it.hasTreeChanged()) s += " changed";
    s += ')';
}

// One node's line without its indentation.
void appendNode(std::string& s, const FITreeIterator& it, TreeLines lines)
{
    appendName(s, it);
    const PWFData& value = it.getData();
    if (!value.isNothing()) {
        s += " = ";
        if (it.isBitStream()) s += "bitstream ";
        appendValueText(s, value);
    }
    if (lines == TreeLines::DETAILED) appendFields(s, it);
}

std::string nodeText(const FITreeIterator& it)
{
    std::string s;
    appendNode(s, it, TreeLines::DETAILED);
    return s;
}

std::string nameText(const FITreeIterator& it)
{
    std::string s;
    appendName(s, it);
    return s;
}

std::string documentText(const FIMessageTree& tree)
{
    std::string s;
    if (!tree.getDocumentStartInfo().isNull()) s += " start=wi";
    if (!tree.getDocumentEndInfo().isNull()) s += " end=wi";
    return s.empty() ? s : "document" + s;
}

// Moves to the next node in document order that is not below the current
// one, climbing as needed; false at the end of the tree. depth follows.
bool moveOnward(FITreeIterator& it, size_t& depth)
{
    for (;;) {
        if (it.moveToNextSibling()) return true;
        if (depth == 0 || !it.moveToParent()) return false;
        --depth;
    }
}

}  // namespace

void printTree(const FIMessageTree& tree, std::ostream& out, TreeLines lines)
{
    std::string buffer;
    buffer.reserve(PRINT_CHUNK + 4096);
    if (lines == TreeLines::DETAILED) {
        buffer = documentText(tree);
        if (!buffer.empty()) buffer += '\n';
    }
    FITreeIterator it = tree.getRootIterator();
    size_t depth = 0;
    for (bool more = !it.isNull(); more;) {
        buffer.append(std::min(depth, MAX_INDENT_DEPTH) * 2, ' ');
        if (depth > MAX_INDENT_DEPTH) {
            buffer += '[';
            buffer += std::to_string(depth);
            buffer += "] ";
        }
        appendNode(buffer, it, lines);
        buffer += '\n';
        if (buffer.size() >= PRINT_CHUNK) {
            out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            buffer.clear();
        }
        if (it.moveToFirstChild())
            ++depth;
        else
            more = moveOnward(it, depth);
    }
    out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
}

std::string printTree(const FIMessageTree& tree, TreeLines lines)
{
    std::ostringstream out;
    printTree(tree, out, lines);
    return out.str();
}
std::string treeDifference(const FIMessageTree& ta, const FIMessageTree& tb)
{
    if (documentText(ta) != documentText(tb)) return "document: " + documentText(ta) + " != " + documentText(tb);
    FITreeIterator a = ta.getRootIterator(), b = tb.getRootIterator();
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? std::string() : std::string("one tree is empty, the other is not");
    // The names of the current node's ancestors, and its own; the path is
    // only put together for a difference.
    std::vector<std::string> path;
    std::string name;
    auto where = [&path, &name]() {
        std::string s;
        for (const std::string& p : path) s += p + "/";
        return s + name;
    };
    for (;;) {
        name = nameText(a);
        std::string la = nodeText(a), lb = nodeText(b);
        if (la != lb) return where() + ": " + la + " != " + lb;
        bool ca = a.moveToFirstChild(), cb = b.moveToFirstChild();
        if (ca != cb) return where() + ": children on one side only";
        if (ca) {
            path.push_back(name);
            continue;
        }
        for (;;) {
            bool sa = a.moveToNextSibling(), sb = b.moveToNextSibling();
            if (sa != sb) return where() + ": a further sibling on one side only";
            if (sa) break;
            if (path.empty()) return std::string();
            a.moveToParent();
            b.moveToParent();
            name = path.back();
            path.pop_back();
        }
    }
}
