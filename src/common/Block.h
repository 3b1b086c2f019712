// Heap blocks from malloc, owned by a unique_ptr that frees them on every path.
// Every allocation of the readers goes through AllocateMemory or ResizeMemory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace quorvane {

struct FreeDeleter {
    void operator()(void* p) const noexcept { std::free(p); }
};

using Block = std::unique_ptr<std::uint8_t, FreeDeleter>;

// malloc of n bytes; a request for 0 bytes still yields a distinct block.
inline void* AllocateMemory(std::size_t n) noexcept { return std::malloc(n == 0 ? 1 : n); }

// realloc of p to n bytes; on failure null, and p is still valid and unchanged.
inline void* ResizeMemory(void* p, std::size_t n) noexcept { return std::realloc(p, n == 0 ? 1 : n); }

inline Block AllocateBlock(std::size_t n) noexcept { return Block(static_cast<std::uint8_t*>(AllocateMemory(n))); }

// Grows (or shrinks) block to n bytes, keeping its contents; false leaves it as it was.
inline bool GrowBlock(Block& block, std::size_t n) noexcept {
    void* grown = ResizeMemory(block.get(), n);
    if (grown == nullptr) return false;
    (void)block.release();
    block.reset(static_cast<std::uint8_t*>(grown));
    return true;
}

// Asks the system to back the pages of a large block (one that is about to
// be filled) with large pages where it can: each first touch then maps 2 MiB
// instead of 4 KiB. Only advice: the block's bytes are the same either way.
inline void PreferLargePages(void* p, std::size_t n) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::size_t kLarge = std::size_t{8} << 20;
    constexpr std::uintptr_t kPage = 4096;
    if (p == nullptr || n < kLarge) return;
    // Every page the block touches, so that a block of its own mapping keeps
    // one mapping (which realloc can then move and grow without copying).
    const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(p) & ~(kPage - 1);
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(p) + n + kPage - 1) & ~(kPage - 1);
    (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    (void)p;
    (void)n;
#endif
}

}  // namespace quorvane
