#include <sys/mman.h>

#include <cstdint>
#include <cstring>

#include "Pages.h"

namespace quorvane {

void PreferLargePages(void* p, std::size_t n) noexcept {
#if defined(MADV_HUGEPAGE)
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

// glibc remaps a large block when it grows it: resizing and moving up copies
// only the moved bytes.
bool GrowMovingUp(Block& block, std::size_t newSize, std::size_t, std::size_t from, std::size_t to,
                  std::size_t length) noexcept {
    if (!GrowBlock(block, newSize)) return false;
    std::memmove(block.get() + to, block.get() + from, length);
    return true;
}

// Growing remaps a large block's pages (above).
bool GrowingCopies() noexcept { return false; }

// glibc maps blocks above a threshold afresh; freeing such a block raises
// the threshold to its size, up to 32 MiB in a 64-bit process (512 KiB in a
// 32-bit one).
std::size_t LargestReusedBlock() noexcept {
    return sizeof(long) >= 8 ? std::size_t{32} << 20 : std::size_t{512} << 10;
}

}  // namespace quorvane
