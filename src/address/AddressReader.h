// The parameter file reader: a parameter file to the 50-byte address table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "AddressLayout.h"
#include "common/Block.h"
#include "common/ByteView.h"
#include "common/Fit.h"
#include "common/Status.h"

namespace quorvane {

// The pure step: builds the address table from the whole parameter file (the
// bytes that arrived): kTooShort for 256 bytes or fewer, kNoSettingsBlock
// when the scan from offset 256 finds no settings block, kOutOfMemory when
// the table cannot be allocated; otherwise the table and its length, 50.
ReadResult ParseParameter(ByteView file) noexcept;

// The same over a whole parameter file in a heap block of size bytes, which
// it takes (and releases).
ReadResult ParseParameter(Block file, std::size_t size) noexcept;

// The file step: opens (creating a missing file, empty), reads and closes the
// parameter file at path, then parses the bytes that arrived. kTooShort also
// when the file cannot be opened; kOutOfMemory when the working copy cannot
// be allocated.
ReadResult ReadParameterFile(const char* path) noexcept;

// What the reader finds in a parameter file, and where: the table as the
// reader builds it, the settings block and its entries, and for every slot
// the file offset of what wrote it last (0 for a slot that keeps its
// initial value).
struct AddressFindings {
    Refusal refusal;                         // status kOk when the reader reads the file
    std::array<std::uint8_t, ADDR_TABLE_SIZE> table{};
    std::size_t block = 0;                   // the settings block's offset
    std::uint8_t count = 0;                  // its entry count
    std::size_t entriesInside = 0;           // its entries that lie wholly inside the file
    std::size_t entriesApplied = 0;          // those whose code is listed and whose byte 1 is 0 or 1
    std::size_t record = 0;                  // the record that decided slot 20; 0 for none
    std::array<std::size_t, ADDR_SLOT_COUNT> writtenAt{};
};
AddressFindings FindAddresses(ByteView file) noexcept;

// Whether the reader accepts the file, without building the result, and
// whether it looks as a parameter file is made: the settings block's entries
// all inside the file, and at least half of them listed codes that are
// applied (typical); else why it is refused.
Verdict ParameterFit(ByteView file) noexcept;

}  // namespace quorvane
