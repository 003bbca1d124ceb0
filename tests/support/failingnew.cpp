/*
 * Replaces the global operator new and delete with malloc-backed ones that can make one chosen
 * allocation fail and that keep a count of live blocks. The throwing and nothrow forms of new all
 * end in one of the two allocate overloads, and each form of delete ends in release. The state is
 * three process-wide atomics, so the countdown runs across all threads together.
 */
#include "failingnew.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<uint64_t> gCountdown{0};
std::atomic<bool> gFailed{false};
std::atomic<int64_t> gLive{0};

void* allocate(std::size_t size)
{
    // Takes one off the countdown unless it is already 0, so it never wraps. A failed exchange
    // reloads left and the loop tries again. After failNewAt(3), three calls see 3, 2 and 1; the
    // one that saw 1 throws, and later calls see 0 and pass.
    uint64_t left = gCountdown.load(std::memory_order_relaxed);
    while (left != 0 && !gCountdown.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
    }
    if (left == 1) {
        gFailed.store(true, std::memory_order_relaxed);
        throw std::bad_alloc();
    }
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    gLive.fetch_add(1, std::memory_order_relaxed);
    return p;
}

void release(void* p) noexcept
{
    if (!p) return;
    gLive.fetch_sub(1, std::memory_order_relaxed);
    std::free(p);
}

void* allocate(std::size_t size, std::align_val_t alignment)
{
    const std::size_t a = static_cast<std::size_t>(alignment);
    // Runs the countdown through a throwaway block, which may throw here; its live count cancels
    // out.
    release(allocate(0));  // counted like any other
    // aligned_alloc wants a multiple of the alignment, so size 100 with alignment 64 becomes 128.
    void* p = std::aligned_alloc(a, (size + a - 1) / a * a);
    if (!p) throw std::bad_alloc();
    gLive.fetch_add(1, std::memory_order_relaxed);
    return p;
}

}  // namespace

void failNewAt(uint64_t n)
{
    gFailed.store(false, std::memory_order_relaxed);
    gCountdown.store(n, std::memory_order_relaxed);
}

bool newFailed() { return gFailed.load(std::memory_order_relaxed); }

int64_t liveAllocations() { return gLive.load(std::memory_order_relaxed); }

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // An exception leaving a noexcept function would end the process, so the armed failure becomes
    // a null pointer; newFailed still reports it.
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t a) { return allocate(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocate(size, a); }

void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }
