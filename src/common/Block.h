// Heap blocks from malloc, owned by a unique_ptr that frees them on every path.
// Every allocation of the readers goes through AllocateMemory or ResizeMemory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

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

}  // namespace quorvane
