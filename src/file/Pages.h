// What the system's memory does that the readers plan around. Like TFile,
// declared once and implemented for each platform (pages_posix.cpp,
// pages_win.cpp), so that no reader asks the system itself.
#pragma once

#include <cstddef>

namespace quorvane {

// Asks the system to back the pages of a large block that is about to be
// filled with large pages where it can: each first touch then maps 2 MiB
// instead of 4 KiB. Only advice: the block's bytes are the same either way.
void PreferLargePages(void* p, std::size_t n) noexcept;

// True where resizing a large block copies it (the Windows heap) rather than
// remapping its pages (glibc), so that a reader growing a block would rather
// allocate anew and copy each part once, straight to its new place.
bool ResizeCopiesLargeBlocks() noexcept;

}  // namespace quorvane
