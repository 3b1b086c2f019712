// The parameter reader's scan for the first settings block, with the slot-20
// records met on the way. The rule at one offset is written once
// (TestOffset); the scan applies it at every offset where it can find
// something, which a prefilter finds (AddressPrefilter.h): a portable one, or
// one that looks at 16 offsets at a time with SSE2, or 32 with AVX2, where the
// processor has it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/ByteView.h"

namespace quorvane {

// What the rule finds at one offset.
struct OffsetTest {
    enum class Kind : std::uint8_t {
        kNothing,  // neither a record mark nor a settings block
        kRecord,   // a slot-20 record (the offset is then never a settings block)
        kBlock,    // a settings block begins here
    };
    Kind kind = Kind::kNothing;
    bool effect = false;      // kRecord: its form changes slot 20 (and, for a copying form, its value is inside)
    std::uint16_t value = 0;  // kRecord with effect: the value slot 20 takes
};

// The rule at offset i of the whole file: first a slot-20 record (the mark
// 00 11, then the form byte and character against the forms, a copying form
// taking record bytes 14 and 15), otherwise a settings block (the tag 00 00 20
// three bytes on and the length byte 4 x count + 6, formed in a wider integer
// so that a count above 62 never matches). A test that needs a byte past the
// end of the file fails.
OffsetTest TestOffset(ByteView file, std::size_t i) noexcept;

// The portable path, the vector one (16 offsets at a time, SSE2) and the
// wide one (32 at a time, AVX2).
enum class ScanPath { kPortable, kVector, kWideVector };

// True where the path can run: built here, and the processor has what it needs.
bool ScanPathAvailable(ScanPath path) noexcept;
// The best path available here.
ScanPath BestScanPath() noexcept;

// How a scan ended.
struct ScanEnd {
    std::size_t block = 0;   // the first settings block's offset; 0 for none (none starts below 256)
    std::size_t record = 0;  // the last record with an effect before it; 0 for none
    std::uint16_t value = 0; // the value slot 20 takes from that record
};

// Scans file from offset 256 on until the first settings block. With a
// vector path where it is not available, the portable path runs.
ScanEnd ScanForSettingsBlock(ByteView file, ScanPath path) noexcept;

}  // namespace quorvane
