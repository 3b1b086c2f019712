#include <cstring>

#include "Pages.h"

namespace quorvane {

// Large pages need a privilege a host seldom holds; there is nothing to ask for.
void PreferLargePages(void*, std::size_t) noexcept {}

// The Windows heap copies a large block it resizes: a new block, with each
// part copied once, copies less than a resize followed by a move.
bool GrowMovingUp(Block& block, std::size_t newSize, std::size_t keep, std::size_t from, std::size_t to,
                  std::size_t length) noexcept {
    Block grown = AllocateBlock(newSize);
    if (!grown) return false;
    std::memcpy(grown.get(), block.get(), keep);
    std::memcpy(grown.get() + to, block.get() + from, length);
    block = std::move(grown);
    return true;
}

// The heap gives large blocks their own mapping whatever was freed before.
std::size_t LargestReusedBlock() noexcept { return 0; }

bool GrowingCopies() noexcept { return true; }

}  // namespace quorvane
