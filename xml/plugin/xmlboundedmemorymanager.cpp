/*
 * Forwards blocks to and from the inner manager, but refuses a request that would lift the bytes
 * outstanding there above a limit, which bound() sets relative to what is held at that moment.
 */
#include "xmlboundedmemorymanager.h"

#include "vornxmlmemorymanager.h"

#include <xercesc/util/OutOfMemoryException.hpp>

#include <cstdint>

XMLBoundedMemoryManager::XMLBoundedMemoryManager(VornXmlMemoryManager* inner)
    : iInner(inner), iLimit(0), iRefused(false)
{
}

xercesc::MemoryManager* XMLBoundedMemoryManager::getExceptionMemoryManager()
{
    return iInner->getExceptionMemoryManager();
}

void* XMLBoundedMemoryManager::allocate(XMLSize_t size)
{
    const size_t held = iInner->outstandingBytes();
    // Subtracting avoids an overflowing sum: with limit 100 and 70 held, size 40 gives 70 > 60 and
    // is refused, size 30 passes.
    if (iLimit && (size > iLimit || held > iLimit - size)) {
        iRefused = true;
        throw xercesc::OutOfMemoryException();
    }
    return iInner->allocate(size);
}

void XMLBoundedMemoryManager::deallocate(void* p) { iInner->deallocate(p); }

void XMLBoundedMemoryManager::bound(size_t allowance)
{
    iRefused = false;
    const size_t held = iInner->outstandingBytes();
    // A sum that would overflow becomes SIZE_MAX.
    iLimit = allowance == 0 ? 0 : (held > SIZE_MAX - allowance ? SIZE_MAX : held + allowance);
}
