// Heap blocks from malloc, owned by a unique_ptr that frees them on every path.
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
inline Block AllocateBlock(std::size_t n) noexcept {
    return Block(static_cast<std::uint8_t*>(std::malloc(n == 0 ? 1 : n)));
}

}  // namespace quorvane
