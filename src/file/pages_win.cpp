#include "Pages.h"

namespace quorvane {

// Large pages need a privilege a host seldom holds; there is nothing to ask for.
void PreferLargePages(void*, std::size_t) noexcept {}

bool ResizeCopiesLargeBlocks() noexcept { return true; }

}  // namespace quorvane
