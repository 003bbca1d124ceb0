// The thread manager: one context per thread, slot numbers per process.
#include "vornexception.h"
#include "vornthreadcontext.h"

#include <atomic>

VornBaseContext::~VornBaseContext() {}

VornWstring VornBaseContext::toString() const { return VornWstring(); }

VornThreadContext::VornThreadContext()
{
    // The destructor deletes whatever the slots hold, so they must start null.
    for (VornBaseContext*& slot : iSlots) slot = nullptr;
}

VornThreadContext::~VornThreadContext()
{
    for (VornBaseContext* slot : iSlots) delete slot;
}

static void throwBadSlot(const char* function, int slot)
{
    VornFatalException e(nullptr, "vornthreadmanager", __LINE__, function, VornLog::iDefaultLogSource, 0xC000157E);
    e << "Thread context slot out of range" << slot;
    e.throwThis();
}

void VornThreadContext::setDataForSlot(int slot, VornBaseContext* data)
{
    if (slot < 0 || slot >= SLOT_COUNT) throwBadSlot("VornThreadContext::setDataForSlot", slot);
    // The old pointer is overwritten without a delete; a caller that still needs it reads it with
    // dataForSlot first.
    iSlots[slot] = data;
}

VornThreadManager* VornThreadManager::instance()
{
    static VornThreadManager manager;
    return &manager;
}

VornThreadContext* VornThreadManager::acquireThreadContext()
{
    // Destroyed at thread exit, so the returned pointer must not outlive the calling thread.
    thread_local VornThreadContext context;
    return &context;
}

// Bit n set: slot n is held.
static std::atomic<uint32_t> heldSlots{0};
static_assert(VornThreadContext::SLOT_COUNT <= 32, "one bit per slot");

int VornThreadManager::acquireThreadContextSlotNumber()
{
    uint32_t held = heldSlots.load();
    for (;;) {
        int slot = 0;
        while (slot < VornThreadContext::SLOT_COUNT && (held & (1u << slot))) ++slot;
        // With slots 0 to 15 all held, the search ends at 16 and that number goes into the
        // exception.
        if (slot == VornThreadContext::SLOT_COUNT)
            throwBadSlot("VornThreadManager::acquireThreadContextSlotNumber", slot);
        // With held at binary 1011 the search gives slot 2 and stores 1111. If another thread
        // changed the mask first, the failed exchange reloads held and the search starts again
        // from 0.
        if (heldSlots.compare_exchange_weak(held, held | (1u << slot))) return slot;
    }
}

void VornThreadManager::releaseThreadContextSlotNumber(int slot)
{
    if (slot < 0 || slot >= VornThreadContext::SLOT_COUNT) return;
    // Clears one bit atomically, leaving concurrent changes to other slots intact.
    heldSlots.fetch_and(~(1u << slot));
}
