// The parameter reader's scan for the first settings block, with the
// slot-20 records met on the way, in two ways that give the same result: a
// portable one and one that tests 16 offsets at a time with SSE2 (where the
// processor has it). Both test every offset exactly as the rules say; they
// differ only in how they pass over the offsets where neither a record mark
// (00 11) nor a block tag (00 00 20 three bytes in) stands.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/ByteView.h"

namespace quorvane {

enum class ScanPath { kPortable, kVector };

// True where the vector path can run (the processor has SSE2).
bool VectorScanAvailable() noexcept;

// The best path available here.
ScanPath BestScanPath() noexcept;

// Scans file from offset 256 on: every offset is tested first as a slot-20
// record (and applied to slot 20 of table) and, when it does not begin with
// the record mark, as a settings block. Returns the offset of the first
// settings block, or 0 when there is none. With kVector where it is not
// available, the portable path runs.
std::size_t ScanForSettingsBlock(ByteView file, std::uint8_t* table, ScanPath path) noexcept;

}  // namespace quorvane
