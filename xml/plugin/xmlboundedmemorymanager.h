// The memory manager the XML worker gives the XML library's objects. It
// takes every block from the worker's own manager, which counts the bytes
// the library holds, and lets one document make the library hold no more
// than the worker allows it: the library expands the entity references of
// an attribute value on its own, before the handler hears of the value,
// and this is where such an expansion meets its bound.
// One worker and thread; no locks.
#ifndef XMLBOUNDEDMEMORYMANAGER_H
#define XMLBOUNDEDMEMORYMANAGER_H

#include <xercesc/framework/MemoryManager.hpp>

#include <cstddef>

class VornXmlMemoryManager;

class XMLBoundedMemoryManager : public xercesc::MemoryManager {
public:
    // Blocks come from inner, which must outlive this manager.
    explicit XMLBoundedMemoryManager(VornXmlMemoryManager* inner);
    XMLBoundedMemoryManager(const XMLBoundedMemoryManager&) = delete;
    XMLBoundedMemoryManager& operator=(const XMLBoundedMemoryManager&) = delete;

    // The inner manager's.
    xercesc::MemoryManager* getExceptionMemoryManager() override;
    // A block of size bytes from the inner manager. A block that would take
    // the bytes held past the bound fails as exhausted memory does
    // (xercesc::OutOfMemoryException) and is remembered as refused.
    void* allocate(XMLSize_t size) override;
    void deallocate(void* p) override;

    // From now on the library may hold at most allowance bytes more than it
    // holds now (0: no bound); forgets an earlier refusal.
    void bound(size_t allowance);
    // Whether the bound refused a block since the last bound().
    bool refusedForBound() const { return iRefused; }

private:
    VornXmlMemoryManager* iInner;
    size_t iLimit;  // 0: none
    bool iRefused;
};

#endif
