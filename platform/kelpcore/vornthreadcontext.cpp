// The two thread-context accessors every plug-in carries.
#include "vornthreadcontext.h"

VornThreadContext* VornThreadManager::threadContext()
{
    return instance()->acquireThreadContext();
}

VornBaseContext* VornThreadContext::dataForSlot(int slot)
{
    // Slot numbers come from acquireThreadContextSlotNumber, but a bad one
    // must not read outside the array.
    if (slot < 0 || slot >= SLOT_COUNT) return nullptr;
    return iSlots[slot];
}
