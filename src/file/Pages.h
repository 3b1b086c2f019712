// What the system's memory does that the readers plan around. Like TFile,
// declared once and implemented for each platform (pages_posix.cpp,
// pages_win.cpp), so that no reader asks the system itself.
#pragma once

#include <cstddef>

#include "common/Block.h"

namespace quorvane {

// Asks the system to back the pages of a large block that is about to be
// filled with large pages where it can: each first touch then maps 2 MiB
// instead of 4 KiB. Only advice: the block's bytes are the same either way.
void PreferLargePages(void* p, std::size_t n) noexcept;

// Gives block newSize bytes, keeping its first keep bytes where they are and
// moving length bytes from offset from up to offset to (from <= to, to +
// length <= newSize), the way that copies least here: where resizing a large
// block remaps its pages (glibc) the block is resized and the bytes moved up;
// where it copies them (the Windows heap) a new block is allocated and each
// part copied once, straight to its place. False, with block unchanged, when
// memory runs out.
bool GrowMovingUp(Block& block, std::size_t newSize, std::size_t keep, std::size_t from, std::size_t to,
                  std::size_t length) noexcept;

// The largest block the allocator keeps for reuse once it is freed, rather
// than mapping a block of that size afresh on every call (0 for none). A
// reader that shrinks its block to a result's size makes the allocator judge
// the next call's larger request by the smaller size freed; it keeps a block
// up to this size whole when the room left over is small, so that the next
// call is served from memory already touched.
std::size_t LargestReusedBlock() noexcept;

// True where growing a large block may copy all of its bytes into a new one
// (the Windows heap; the WebAssembly module's, when it cannot extend the
// block in place), false where the block's pages are remapped (glibc): a
// reader that may grow its block leaves more room for it where growing copies.
bool GrowingCopies() noexcept;

}  // namespace quorvane
