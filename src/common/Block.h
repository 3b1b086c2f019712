// Heap blocks from malloc, owned by a unique_ptr that frees them on every path.
// Every allocation of the readers goes through AllocateMemory or ResizeMemory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace quorvane {

// The allocation seam. In a test build of the core (QUORVANE_TEST_SEAMS) a
// test may watch the calling thread's allocations: count them and the sizes
// they ask for, fail one of them, a run of them or every one from a given
// call on (and see how many it failed), and count the blocks still held. In
// every other build these are constants that compile to nothing.
namespace seam {
#ifdef QUORVANE_TEST_SEAMS
struct Allocations {
    long calls = 0;            // AllocateMemory and ResizeMemory calls so far
    long failAt = -1;          // the call (counted from 0) that fails; -1 for none
    bool andAfter = false;     // whether every later call fails too
    long failThrough = -1;     // with failAt: the calls after it up to this one fail too
    long failed = 0;           // calls made to fail: the injections that fired
    long live = 0;             // blocks allocated and not yet released
    std::size_t largest = 0;   // the most bytes one call asked for, failed calls included
};
inline thread_local Allocations* tAllocations = nullptr;

// Counts a call that asks for n bytes; true when it is to fail.
inline bool AllocationFails(std::size_t n) noexcept {
    Allocations* a = tAllocations;
    if (a == nullptr) return false;
    const long call = a->calls++;
    if (n > a->largest) a->largest = n;
    const bool fails =
        a->failAt >= 0 && (call == a->failAt || (call > a->failAt && (a->andAfter || call <= a->failThrough)));
    if (fails) ++a->failed;
    return fails;
}
inline void Allocated(bool fresh) noexcept {
    if (tAllocations != nullptr && fresh) ++tAllocations->live;
}
inline void Released(void* p) noexcept {
    if (tAllocations != nullptr && p != nullptr) --tAllocations->live;
}
#else
constexpr bool AllocationFails(std::size_t) noexcept { return false; }
constexpr void Allocated(bool) noexcept {}
constexpr void Released(void*) noexcept {}
#endif
}  // namespace seam

// free, for every block the readers allocate or hand over.
inline void ReleaseMemory(void* p) noexcept {
    seam::Released(p);
    std::free(p);
}

struct FreeDeleter {
    void operator()(void* p) const noexcept { ReleaseMemory(p); }
};

using Block = std::unique_ptr<std::uint8_t, FreeDeleter>;

// malloc of n bytes; a request for 0 bytes still yields a distinct block.
inline void* AllocateMemory(std::size_t n) noexcept {
    if (seam::AllocationFails(n)) return nullptr;
    void* p = std::malloc(n == 0 ? 1 : n);
    seam::Allocated(p != nullptr);
    return p;
}

// realloc of p to n bytes; on failure null, and p is still valid and unchanged.
inline void* ResizeMemory(void* p, std::size_t n) noexcept {
    if (seam::AllocationFails(n)) return nullptr;
    void* q = std::realloc(p, n == 0 ? 1 : n);
    seam::Allocated(q != nullptr && p == nullptr);
    return q;
}

inline Block AllocateBlock(std::size_t n) noexcept { return Block(static_cast<std::uint8_t*>(AllocateMemory(n))); }

// Grows (or shrinks) block to n bytes, keeping its contents; false leaves it as it was.
inline bool GrowBlock(Block& block, std::size_t n) noexcept {
    void* grown = ResizeMemory(block.get(), n);
    if (grown == nullptr) return false;
    (void)block.release();
    block.reset(static_cast<std::uint8_t*>(grown));
    return true;
}

}  // namespace quorvane
