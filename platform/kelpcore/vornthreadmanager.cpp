// The thread manager: one context per thread, slot numbers per process.
#include "vornexception.h"
#include "vornthreadcontext.h"

#include <atomic>

VornBaseContext::~VornBaseContext() {}

VornWstring VornBaseContext::toString() const { return VornWstring(); }

VornThreadContext::VornThreadContext()
{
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
    iSlots[slot] = data;
}

VornThreadManager* VornThreadManager::instance()
{
    static VornThreadManager manager;
    return &manager;
}

VornThreadContext* VornThreadManager::acquireThreadContext()
{
    thread_local VornThreadContext context;
    return &context;
}

int VornThreadManager::acquireThreadContextSlotNumber()
{
    static std::atomic<int> next{0};
    int slot = next.fetch_add(1);
    if (slot >= VornThreadContext::SLOT_COUNT) throwBadSlot("VornThreadManager::acquireThreadContextSlotNumber", slot);
    return slot;
}
