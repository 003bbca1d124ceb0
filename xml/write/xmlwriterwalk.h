// Inside the XML writer: what keeps its tree walk and its scopes in order
// when a write ends early. Not for other callers.
#ifndef XMLWRITERWALK_H
#define XMLWRITERWALK_H

#include "xmlwriter.h"

#include "fitreeiterator.h"
#include "writeitem.h"
#include "xmlprefixmanager.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <vector>

// The debug entry and exit records of one writer operation (trace level 4
// and above); no exit record when the operation ends in an exception.
class WriterDebugScope {
public:
    WriterDebugScope(const VornLogSource* source, const char* function)
        : iSource(source), iFunction(function), iOn(VornLog::isActive(VornLog::DebugEntry)),
          iExceptions(iOn ? std::uncaught_exceptions() : 0)
    {
        if (iOn) VornLog::FastDebugEntryItem(iSource, iFunction, true) << VornLog::FastItem::end;
    }
    ~WriterDebugScope()
    {
        if (iOn && std::uncaught_exceptions() == iExceptions)
            VornLog::FastDebugExitItem(iSource, iFunction, true) << VornLog::FastItem::end;
    }

private:
    WriterDebugScope(const WriterDebugScope&) = delete;
    WriterDebugScope& operator=(const WriterDebugScope&) = delete;
    const VornLogSource* iSource;
    const char* iFunction;
    bool iOn;
    int iExceptions;
};

// A prefix scope opened on a manager (none for null), closed by close() or,
// when a write fails, by the destructor.
class XMLWriter::ScopeGuard {
public:
    explicit ScopeGuard(XMLPrefixManager* manager) : iManager(manager)
    {
        if (iManager) iManager->addLevel();
    }
    ~ScopeGuard() { close(); }
    void close()
    {
        if (iManager) iManager->removeLevel();
        iManager = nullptr;
    }

private:
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;
    XMLPrefixManager* iManager;
};

// The dictionary of an embedded message, loaded for the node an iterator
// stands on and released again by release() or, when a write fails, by the
// destructor, so that the host's descriptor stack ends as it began.
class XMLWriter::DescriptorGuard {
public:
    DescriptorGuard(const FITreeIterator& node, bool embedded) : iNode(node), iLoaded(false)
    {
        if (embedded) {
            iNode.loadDictionaryAndDescriptor();
            iLoaded = true;
        }
    }
    ~DescriptorGuard()
    {
        if (!iLoaded) return;
        try {
            iNode.releaseDictionaryAndDescriptor();
        } catch (...) {
            // A failure is already on its way out; the first one is reported.
        }
    }
    void release()
    {
        if (!iLoaded) return;
        iLoaded = false;
        iNode.releaseDictionaryAndDescriptor();
    }
    // Hands the release over to the caller: true when one is due.
    bool dismiss()
    {
        const bool loaded = iLoaded;
        iLoaded = false;
        return loaded;
    }

private:
    DescriptorGuard(const DescriptorGuard&) = delete;
    DescriptorGuard& operator=(const DescriptorGuard&) = delete;
    FITreeIterator iNode;
    bool iLoaded;
};

// The names of the attributes one start tag holds, so that two of one name,
// and a name a reader refuses, are found before the tag is closed. A
// name is its namespace and its local name (with namespaces off, the
// namespace is always empty and the name is the qualified one), copied,
// since the items that lend them are gone by the time the tag closes. The
// search costs n log n for n attributes, and nothing is allocated once the
// largest tag has been seen.
class XMLWriter::AttributeNames {
public:
    void clear()
    {
        iNames.clear();
        iUsed = 0;
        iRefused = kNone;
    }
    // A name of length units; refused: a reader refuses it (or takes it for
    // something else than an attribute).
    void add(const VornWstring& uri, const unsigned short* name, uint32_t length, bool refused)
    {
        Name entry;
        entry.uriLength = uri.length();
        entry.nameLength = length;
        unsigned short* to = room(entry.uriLength + length);
        entry.uriAt = static_cast<uint32_t>(to - iUnits.data());
        entry.nameAt = entry.uriAt + entry.uriLength;
        const unsigned short* from = uri.c_str();
        for (uint32_t i = 0; i < entry.uriLength; ++i) *to++ = from[i];
        for (uint32_t i = 0; i < length; ++i) *to++ = name[i];
        if (refused && iRefused == kNone) iRefused = iNames.size();
        iNames.push_back(entry);
    }
    // Whether the names need a look: two or more, or one a reader refuses.
    bool anyToCheck() const { return iNames.size() > 1 || iRefused != kNone; }
    // Finds a name held twice: its place among the names added (the first
    // in the order added when there are only a few); false for none.
    bool findRepeat(size_t& at)
    {
        const size_t n = iNames.size();
        if (n < 2) return false;
        if (n <= kFew) {
            for (size_t j = 1; j < n; ++j)
                for (size_t i = 0; i < j; ++i)
                    if (same(iNames[i], iNames[j])) {
                        at = i;
                        return true;
                    }
            return false;
        }
        // FNV-1a over both texts and the namespace's length: equal names
        // sort side by side, and most comparisons end at the hash.
        for (Name& entry : iNames) {
            uint32_t hash = 2166136261u;
            const unsigned short* units = iUnits.data() + entry.uriAt;
            for (uint32_t i = 0; i < entry.uriLength + entry.nameLength; ++i) hash = (hash ^ units[i]) * 16777619u;
            entry.hash = (hash ^ entry.uriLength) * 16777619u;
        }
        iOrder.resize(n);
        for (size_t i = 0; i < n; ++i) iOrder[i] = static_cast<uint32_t>(i);
        std::sort(iOrder.begin(), iOrder.end(), [this](uint32_t a, uint32_t b) { return before(iNames[a], iNames[b]); });
        for (size_t i = 1; i < n; ++i)
            if (same(iNames[iOrder[i - 1]], iNames[iOrder[i]])) {
                at = iOrder[i - 1];
                return true;
            }
        return false;
    }
    // Finds the first name a reader refuses: its place; false for none.
    bool findRefused(size_t& at) const
    {
        at = iRefused;
        return iRefused != kNone;
    }
    // The namespace and the name at a place, as copied.
    VornWstring uriAt(size_t at) const { return text(iNames[at].uriAt, iNames[at].uriLength); }
    VornWstring nameAt(size_t at) const { return text(iNames[at].nameAt, iNames[at].nameLength); }

private:
    static constexpr size_t kFew = 8;
    static constexpr size_t kNone = static_cast<size_t>(-1);
    struct Name {
        uint32_t uriAt = 0, uriLength = 0, nameAt = 0, nameLength = 0;
        uint32_t hash = 0;
    };
    // n units of room after the units in use, which then count as used.
    unsigned short* room(size_t n)
    {
        if (iUsed + n > iUnits.size()) iUnits.resize(std::max<size_t>(iUnits.size() * 2, iUsed + n + 64));
        unsigned short* at = iUnits.data() + iUsed;
        iUsed += n;
        return at;
    }
    VornWstring text(uint32_t at, uint32_t length) const
    {
        VornWstring t;
        t.assignInternal(iUnits.data() + at, length, 0);
        return t;
    }
    // An order in which equal names stand side by side.
    int compare(const Name& a, const Name& b) const
    {
        if (a.hash != b.hash) return a.hash < b.hash ? -1 : 1;
        if (a.uriLength != b.uriLength) return a.uriLength < b.uriLength ? -1 : 1;
        if (a.nameLength != b.nameLength) return a.nameLength < b.nameLength ? -1 : 1;
        const unsigned short* x = iUnits.data() + a.uriAt;
        const unsigned short* y = iUnits.data() + b.uriAt;
        for (uint32_t i = 0; i < a.uriLength; ++i)
            if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
        x = iUnits.data() + a.nameAt;
        y = iUnits.data() + b.nameAt;
        for (uint32_t i = 0; i < a.nameLength; ++i)
            if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
        return 0;
    }
    bool before(const Name& a, const Name& b) const { return compare(a, b) < 0; }
    bool same(const Name& a, const Name& b) const { return compare(a, b) == 0; }

    std::vector<Name> iNames;
    std::vector<unsigned short> iUnits;  // the first iUsed hold the names
    size_t iUsed = 0;
    std::vector<uint32_t> iOrder;
    size_t iRefused = kNone;  // the first name a reader refuses
};

// One element the walk is inside of (or one child it is writing). The
// child's item lives in the frame itself, and frames are kept for reuse:
// no heap block per node.
struct XMLWriter::WalkFrame {
    WalkFrame() = default;
    ~WalkFrame() { clear(); }
    // Builds the frame's own item.
    WriteItem& emplaceItem(const VornNamedLogSource* owner, const XMLDictionaryInfo* dictionary,
                           const FITreeIterator& at, int32_t listMember, int32_t category)
    {
        item = new (storage) WriteItem(owner, dictionary, at, listMember, category);
        ownsItem = true;
        return *item;
    }
    // Back to a new frame's state.
    void clear()
    {
        if (ownsItem) item->~WriteItem();
        ownsItem = false;
        item = nullptr;
        parent = nullptr;
        if (!isEmptyText(prefix)) prefix = VornWstring();
        namePrefix = &prefix;
        scope = nullptr;
        node = FITreeIterator();
        embedded = false;
        isList = false;
        listMember = -1;
        separators = 0;
        elementAmongItems = nullptr;
        textLast = false;
        textLastEmpty = false;
        contentStarted = false;
        oneValue = -1;
        childrenType = kTypeUnknown;
        typeAttribute = kTypeUnknown;
        inChildren = false;
        endWritten = false;
        attributeChildren.clear();
        nextAttribute = 0;
        childIndex = 0;
    }

    WriteItem* item = nullptr;         // the root's item belongs to the caller
    bool ownsItem = false;
    const WalkFrame* parent = nullptr; // the enclosing element's; null for the walk's root
    alignas(WriteItem) unsigned char storage[sizeof(WriteItem)];
    VornWstring prefix;                // of the element's name, when the element resolved it itself
    const VornWstring* namePrefix = &prefix;  // of the element's name: prefix, or an enclosing frame's
    XMLPrefixManager* scope = nullptr; // the manager whose scope the element opened
    FITreeIterator node;               // the element's node
    bool embedded = false;             // its dictionary was loaded for it: release it at the end
    bool isList = false;               // its anonymous values are list items
    int32_t listMember = -1;           // type-member row for its children's items
    int32_t separators = 0;            // anonymous list values written so far
    // The name of an element written among a list's items: the parse reads
    // no item after it.
    const unsigned short* elementAmongItems = nullptr;
    // The content written since the start tag or the last child element
    // ends in a value: a text after it would read back as one with it.
    bool textLast = false;
    // That value wrote no character: the parse drops an empty text before a
    // comment or processing instruction, so markup the next text carries
    // does not keep the two apart.
    bool textLastEmpty = false;
    // Something went into the content: a value of the element's own or of
    // a text child, or a child element.
    bool contentStarted = false;
    // Whether the parse reads the element's texts as one value of its own
    // (XMLWriter::readsOneValue); -1 until asked.
    signed char oneValue = -1;
    // The type the parse looks the element's children up in
    // (XMLWriter::childrenType); kTypeUnknown until asked.
    static constexpr int32_t kTypeUnknown = -2;
    mutable int32_t childrenType = kTypeUnknown;
    // The type the parse takes from the element's type attribute
    // (XMLWriter::typeAttributeType), -1 for none; kTypeUnknown until asked.
    mutable int32_t typeAttribute = kTypeUnknown;
    bool inChildren = false;           // the iterator is on one of its children
    bool endWritten = false;           // its end tag went out with its start tag
    // The children the start tag wrote as attributes (their places among the
    // children, ascending), which the content walk passes over without
    // building their items a second time; the next of them to pass, and the
    // place of the child the content walk is on.
    std::vector<uint32_t> attributeChildren;
    size_t nextAttribute = 0;
    uint32_t childIndex = 0;

private:
    WalkFrame(const WalkFrame&) = delete;
    WalkFrame& operator=(const WalkFrame&) = delete;
};

// The walk's stack of open elements. Ending a frame closes its prefix scope,
// then releases its embedded dictionary, then destroys its item; the
// destructor ends what is left, innermost first, when a write fails. Frames
// stay allocated for the next element at their depth.
class XMLWriter::WalkStack {
public:
    WalkStack() = default;
    ~WalkStack()
    {
        while (iDepth > 0) {
            WalkFrame& frame = *iFrames[iDepth - 1];
            finish(frame, false);
            frame.clear();
            --iDepth;
        }
    }
    bool empty() const { return iDepth == 0; }
    WalkFrame& top() { return *iFrames[iDepth - 1]; }
    // References to frames stay valid while frames above them come and go.
    WalkFrame& push()
    {
        if (iDepth == iFrames.size()) {
            // Owned before the stack can fail to take it.
            std::unique_ptr<WalkFrame> frame(new WalkFrame);
            iFrames.push_back(std::move(frame));
        }
        return *iFrames[iDepth++];
    }
    void pop()
    {
        WalkFrame& frame = top();
        --iDepth;
        // Cleared whatever the release does: the frame is out of the stack.
        struct Clear {
            WalkFrame& f;
            ~Clear() { f.clear(); }
        } clear{frame};
        finish(frame, true);
    }

private:
    WalkStack(const WalkStack&) = delete;
    WalkStack& operator=(const WalkStack&) = delete;
    static void finish(WalkFrame& frame, bool propagate)
    {
        if (frame.scope) frame.scope->removeLevel();
        frame.scope = nullptr;
        if (!frame.embedded) return;
        frame.embedded = false;
        try {
            frame.node.releaseDictionaryAndDescriptor();
        } catch (...) {
            if (propagate) throw;
        }
    }
    std::vector<std::unique_ptr<WalkFrame>> iFrames;
    size_t iDepth = 0;
};

#endif
