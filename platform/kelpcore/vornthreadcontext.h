// Per-thread contexts: each thread that asks gets one context, created on
// first use and destroyed when the thread ends; a context holds one object
// pointer per slot, and slot numbers are handed out once per process to
// whoever needs per-thread state (the Lumo data-pattern cache).
#ifndef VORNTHREADCONTEXT_H
#define VORNTHREADCONTEXT_H

#include "vornwstring.h"

// What a slot holds. The context deletes the object it holds when its thread
// ends, so a derived class frees what it owns in its own destructor.
class VornBaseContext {
public:
    virtual ~VornBaseContext();
    virtual VornWstring toString() const;
};

class VornThreadContext {
public:
    static constexpr int SLOT_COUNT = 16;

    VornThreadContext();
    ~VornThreadContext();
    VornThreadContext(const VornThreadContext&) = delete;
    VornThreadContext& operator=(const VornThreadContext&) = delete;

    // The object in the slot; null when the slot was never set (or is not a
    // slot number at all).
    VornBaseContext* dataForSlot(int slot);
    // Stores an object in the slot; the object it replaces stays its
    // caller's. A number that is not a slot throws 0xC000157E.
    void setDataForSlot(int slot, VornBaseContext* data);

private:
    VornBaseContext* iSlots[SLOT_COUNT];
};

class VornThreadManager {
public:
    static VornThreadManager* instance();
    // The calling thread's context, created on first use.
    VornThreadContext* acquireThreadContext();
    // A slot number no one else holds (the lowest free one); 0xC000157E
    // when none is left.
    int acquireThreadContextSlotNumber();
    // Gives a slot number back for a later acquire. Whoever gives it back
    // has emptied the slot in every thread that set it. A number that is not
    // a slot, or not held, changes nothing.
    void releaseThreadContextSlotNumber(int slot);
    // instance()->acquireThreadContext().
    static VornThreadContext* threadContext();

private:
    VornThreadManager() = default;
};

#endif
