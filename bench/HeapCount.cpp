/*
 * Replaces the C allocation functions with versions that forward to glibc's own and keep two
 * shared atomic totals: the usable bytes now live and the highest that figure has reached. An
 * allocation adds its block and may raise the peak; a free subtracts its block before handing it
 * back. Where the counting is not compiled in, the query functions are stubs that report false or
 * zero.
 */
#include "HeapCount.h"

#include <atomic>
#include <cstddef>

#if defined(__GLIBC__) && defined(QUORVANE_COUNT_HEAP)
#include <malloc.h>

#include <cerrno>

// glibc's own allocator under its second names; the replacements below call
// them and count. The library's code is linked into this program, so its
// malloc, realloc and free calls come here too.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace {

std::atomic<std::size_t> live{0};
std::atomic<std::size_t> peak{0};

void Added(void* p) noexcept {
    if (p == nullptr) return;
    // fetch_add returns the total from before the addition, so the size is added once more: 100
    // live and a block of 24 give 124.
    const std::size_t now = live.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) + malloc_usable_size(p);
    std::size_t seen = peak.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop ends once now is stored or another thread has
    // recorded a peak at least as high.
    while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
}

void Removed(void* p) noexcept {
    if (p != nullptr) live.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
}

}  // namespace

extern "C" {

void* malloc(std::size_t n) {
    void* p = __libc_malloc(n);
    Added(p);
    return p;
}

void* calloc(std::size_t count, std::size_t n) {
    void* p = __libc_calloc(count, n);
    Added(p);
    return p;
}

void* realloc(void* old, std::size_t n) {
    if (old == nullptr) return malloc(n);
    // Read before the call, because a successful realloc may already have released old.
    const std::size_t before = malloc_usable_size(old);
    void* p = __libc_realloc(old, n);
    if (p == nullptr) return nullptr;  // the old block stays, and stays counted
    live.fetch_sub(before, std::memory_order_relaxed);
    Added(p);
    return p;
}

void free(void* p) {
    // Has to come first: the usable size can be asked for only while the block is still allocated.
    Removed(p);
    __libc_free(p);
}

void* memalign(std::size_t alignment, std::size_t n) {
    void* p = __libc_memalign(alignment, n);
    Added(p);
    return p;
}

void* aligned_alloc(std::size_t alignment, std::size_t n) { return memalign(alignment, n); }

int posix_memalign(void** out, std::size_t alignment, std::size_t n) {
    void* p = memalign(alignment, n);
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}

}  // extern "C"

namespace quorvane::bench {
bool HeapCountingWorks() noexcept { return true; }
std::size_t LiveHeap() noexcept { return live.load(std::memory_order_relaxed); }
std::size_t PeakHeap() noexcept { return peak.load(std::memory_order_relaxed); }
void ResetPeakHeap() noexcept { peak.store(live.load(std::memory_order_relaxed), std::memory_order_relaxed); }
}  // namespace quorvane::bench

#else

namespace quorvane::bench {
bool HeapCountingWorks() noexcept { return false; }
std::size_t LiveHeap() noexcept { return 0; }
std::size_t PeakHeap() noexcept { return 0; }
void ResetPeakHeap() noexcept {}
}  // namespace quorvane::bench

#endif
