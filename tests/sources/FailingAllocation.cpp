/*
 * Replaces the test program's global operator new and delete so that one allocation can be made to
 * throw std::bad_alloc. ArmOnce sets a shared flag, and the next allocation by any thread that
 * called MarkThisThread clears the flag and throws. All other allocations in the replaced forms
 * come from malloc and go back through free.
 */
#include "FailingAllocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> g_armed{false};
thread_local bool t_marked = false;

void* Allocate(std::size_t size) {
    // The relaxed load spares unmarked or unarmed calls a write; the exchange lets only one of
    // several marked threads take the flag, so each ArmOnce fails one allocation.
    if (t_marked && g_armed.load(std::memory_order_relaxed) && g_armed.exchange(false)) {
        throw std::bad_alloc();
    }
    // A zero-byte request asks malloc for one byte, since malloc(0) may return null, which would
    // read here as running out of memory.
    if (void* p = std::malloc(size ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}

void* AllocateNoThrow(std::size_t size) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}

} // namespace

namespace failalloc {

void MarkThisThread() {
    t_marked = true;
}

void ArmOnce() {
    g_armed.store(true);
}

bool IsArmed() {
    return g_armed.load();
}

} // namespace failalloc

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
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
