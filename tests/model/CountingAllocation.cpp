/*
 * Counts the bytes held through the replaced global operator new and delete, using
 * malloc_usable_size, in two atomic counters that every thread shares: the bytes live now and the
 * most that were live at once. Each allocation adds its block's usable size and raises the peak
 * when the new total is higher. Each free subtracts the same size, so the two counters stay
 * balanced. ResetPeak starts the peak from the bytes live at that moment, and PeakBytes then gives
 * the highest total reached since.
 */
#include "CountingAllocation.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};

void Count(void* p) {
    // fetch_add returns the old total, so the block's size is added once more to get the new
    // total. The usable size can exceed the requested size, so the counts are by whole block.
    const std::size_t live = g_live.fetch_add(::malloc_usable_size(p)) + ::malloc_usable_size(p);
    std::size_t peak = g_peak.load();
    // On failure compare_exchange_weak reloads peak. The loop ends once the peak is at least this
    // total, whether this thread stored it or another thread stored a higher one.
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
    }
}

void* Allocate(std::size_t size) {
    // A request for zero bytes still takes one byte, because operator new must return a distinct
    // pointer that is not null.
    void* p = std::malloc(size ? size : 1);
    if (!p) {
        throw std::bad_alloc();
    }
    Count(p);
    return p;
}

void* AllocateNoThrow(std::size_t size) noexcept {
    void* p = std::malloc(size ? size : 1);
    if (p) {
        Count(p);
    }
    return p;
}

void Free(void* p) noexcept {
    if (p) {
        // The usable size is subtracted here just as Count added it, so the live total returns to
        // what it was before this block.
        g_live.fetch_sub(::malloc_usable_size(p));
        std::free(p);
    }
}

} // namespace

namespace alloccount {

std::size_t LiveBytes() {
    return g_live.load();
}

void ResetPeak() {
    g_peak.store(g_live.load());
}

std::size_t PeakBytes() {
    return g_peak.load();
}

} // namespace alloccount

// Every form but the aligned ones, which keep the run time's own pair, so that each block is
// freed by the allocator that made it.
void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return AllocateNoThrow(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return AllocateNoThrow(size);
}
void operator delete(void* p) noexcept {
    Free(p);
}
void operator delete[](void* p) noexcept {
    Free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    Free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    Free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    Free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    Free(p);
}
