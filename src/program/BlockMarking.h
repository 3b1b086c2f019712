// Circuit block marking: divides the instruction entries of a ladder data
// buffer into circuit blocks and ORs the marks into their Flags.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/ByteView.h"

namespace quorvane {

inline constexpr std::uint16_t kBlockStart = 0x0001;
inline constexpr std::uint16_t kBlockEnd = 0x0002;
inline constexpr std::uint16_t kBlockCode52 = 0x0004;
inline constexpr std::uint16_t kProgramEnd = 0x0008;
inline constexpr std::uint16_t kBlockCode60 = 0x0010;

// How the block scanner treats an instruction code.
enum class CodeClass : std::uint8_t {
    kClosing,          // may end the block while exactly one branch is open
    kBranchOpening,    // opens a branch
    kConditional,      // opens a branch when record byte 4 is 16
    kBranchMerging,    // merges a branch
    kNeutral,          // changes nothing
    kSelfClosing,      // code 77: ends the block after itself when record byte 2 is 1
    kBlockEnding,      // ends the block at once
    kKind,             // codes 52 and 60: end the block and may give it a kind
};

namespace detail {

struct CodeRange {
    std::uint8_t first;
    std::uint8_t last;
    CodeClass cls;
};

// Every code not named here is a closing code.
inline constexpr CodeRange kCodeRanges[] = {
    {0, 5, CodeClass::kBranchOpening},   {6, 22, CodeClass::kNeutral},       {24, 25, CodeClass::kBranchMerging},
    {26, 28, CodeClass::kNeutral},       {48, 48, CodeClass::kBlockEnding},  {50, 51, CodeClass::kBlockEnding},
    {52, 52, CodeClass::kKind},          {56, 56, CodeClass::kBlockEnding},  {60, 60, CodeClass::kKind},
    {64, 65, CodeClass::kConditional},   {77, 77, CodeClass::kSelfClosing},  {104, 106, CodeClass::kBlockEnding},
    {108, 108, CodeClass::kBlockEnding},
};

constexpr std::array<CodeClass, 256> BuildCodeClasses() {
    std::array<CodeClass, 256> table{};
    for (auto& c : table) c = CodeClass::kClosing;
    for (const CodeRange& r : kCodeRanges) {
        for (int code = r.first; code <= r.last; ++code) table[static_cast<std::size_t>(code)] = r.cls;
    }
    return table;
}

}  // namespace detail

inline constexpr std::array<CodeClass, 256> kCodeClasses = detail::BuildCodeClasses();

// What one scan found.
struct BlockScan {
    // Entries in the block, from the first one on; 0 when no block can be closed.
    std::uint32_t length = 0;
    // The block kind: 0, or kBlockCode52 / kBlockCode60 for a lone kind record.
    std::uint16_t kind = 0;
    // When the scan stopped at a block-ending or kind record with nothing
    // committed: every entry it examined, that record included. Each of them
    // is a one-entry block of this kind, since the scans that would start at
    // each of them meet the same record in the same way. 0 otherwise.
    std::uint32_t loneRun = 0;
};

// Scans the block that begins with entry first + 1 of table (the step-index
// table of the buffer), with available entries after entry first. records is
// the record area.
BlockScan ScanBlock(ByteView records, ByteView table, std::uint32_t first, std::uint32_t available) noexcept;

// Marks the entries of the ladder data buffer (length bytes, entryCount
// entries including the header entry). False when a block cannot be closed.
// Runs in time linear in the number of entries.
bool MarkBlocks(std::uint8_t* buffer, std::size_t length, std::uint32_t entryCount) noexcept;

}  // namespace quorvane
