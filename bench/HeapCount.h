// Live and peak heap bytes of this process, counted by malloc, calloc,
// realloc and free replacements linked into the benchmark program (glibc
// only; HeapCountingWorks() is false elsewhere). A block counts with its
// usable size (malloc_usable_size), so the figures are what the heap holds.
#pragma once

#include <cstddef>

namespace quorvane::bench {

bool HeapCountingWorks() noexcept;
std::size_t LiveHeap() noexcept;
// The highest live figure since the last ResetPeakHeap (which sets it to the live figure).
std::size_t PeakHeap() noexcept;
void ResetPeakHeap() noexcept;

}  // namespace quorvane::bench
