// Pages.h where memory is one linear block with no pages to advise (the
// WebAssembly module): no large pages, and a block grows by realloc, which
// extends it in place when it can.
#include <cstring>

#include "Pages.h"

namespace quorvane {

void PreferLargePages(void*, std::size_t) noexcept {}

bool GrowMovingUp(Block& block, std::size_t newSize, std::size_t, std::size_t from, std::size_t to,
                  std::size_t length) noexcept {
    if (!GrowBlock(block, newSize)) return false;
    std::memmove(block.get() + to, block.get() + from, length);
    return true;
}

// A result block is shrunk to its size, as it always was here: the module's
// allocator splits and reuses freed blocks of any size.
std::size_t LargestReusedBlock() noexcept { return 0; }

bool GrowingCopies() noexcept { return true; }

}  // namespace quorvane
