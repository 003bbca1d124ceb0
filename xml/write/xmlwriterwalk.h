// Inside the XML writer: what keeps its tree walk and its scopes in order
// when a write ends early. Not for other callers.
#ifndef XMLWRITERWALK_H
#define XMLWRITERWALK_H

#include "xmlwriter.h"

#include "fitreeiterator.h"
#include "writeitem.h"
#include "xmlprefixmanager.h"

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
        if (!isEmptyText(prefix)) prefix = VornWstring();
        namePrefix = &prefix;
        scope = nullptr;
        node = FITreeIterator();
        embedded = false;
        isList = false;
        listMember = -1;
        separators = 0;
        inChildren = false;
        endWritten = false;
        attributeChildren.clear();
        nextAttribute = 0;
        childIndex = 0;
    }

    WriteItem* item = nullptr;         // the root's item belongs to the caller
    bool ownsItem = false;
    alignas(WriteItem) unsigned char storage[sizeof(WriteItem)];
    VornWstring prefix;                // of the element's name, when the element resolved it itself
    const VornWstring* namePrefix = &prefix;  // of the element's name: prefix, or an enclosing frame's
    XMLPrefixManager* scope = nullptr; // the manager whose scope the element opened
    FITreeIterator node;               // the element's node
    bool embedded = false;             // its dictionary was loaded for it: release it at the end
    bool isList = false;               // its anonymous values are list items
    int32_t listMember = -1;           // type-member row for its children's items
    int32_t separators = 0;            // anonymous list values written so far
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
