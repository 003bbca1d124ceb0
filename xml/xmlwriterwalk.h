// Inside the XML writer: what keeps its tree walk and its scopes in order
// when a write ends early. Not for other callers.
#ifndef XMLWRITERWALK_H
#define XMLWRITERWALK_H

#include "xmlwriter.h"

#include "fitreeiterator.h"
#include "writeitem.h"
#include "xmlprefixmanager.h"

#include <deque>
#include <memory>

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

// One element the walk is inside of.
struct XMLWriter::WalkFrame {
    WriteItem* item = nullptr;
    std::unique_ptr<WriteItem> owned;  // null for the root's item, which the caller owns
    VornWstring prefix;                // of the element's name
    XMLPrefixManager* scope = nullptr; // the manager whose scope the element opened
    FITreeIterator node;               // the element's node
    bool embedded = false;             // its parent loaded its dictionary: release it at the end
    bool isList = false;               // its anonymous values are list items
    int32_t listMember = -1;           // type-member row for its children's items
    int32_t separators = 0;            // anonymous list values written so far
    bool inChildren = false;           // the iterator is on one of its children
};

// The walk's stack of open elements. Ending a frame closes its prefix scope,
// then releases its embedded dictionary; the destructor ends what is left,
// innermost first, when a write fails.
class XMLWriter::WalkStack {
public:
    WalkStack() = default;
    ~WalkStack()
    {
        while (!iFrames.empty()) {
            finish(iFrames.back(), false);
            iFrames.pop_back();
        }
    }
    bool empty() const { return iFrames.empty(); }
    WalkFrame& top() { return iFrames.back(); }
    // References to frames stay valid while frames above them come and go.
    WalkFrame& push()
    {
        iFrames.emplace_back();
        return iFrames.back();
    }
    void pop()
    {
        finish(iFrames.back(), true);
        iFrames.pop_back();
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
    std::deque<WalkFrame> iFrames;
};

#endif
