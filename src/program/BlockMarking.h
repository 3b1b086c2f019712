// Circuit block marking: divides the instruction entries of a ladder data
// buffer into circuit blocks and ORs the marks into their Flags.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvane {

// Where a block could not be closed: the entry its scan stopped at, and the
// open-branch count there.
struct UnclosedBlock {
    std::uint32_t entry = 0;
    std::int32_t open = 0;
};

// Marks the entries of the ladder data buffer (length bytes, entryCount
// entries including the header entry). False when a block cannot be closed,
// with where stored through unclosed when it is given. Runs in time linear in
// the number of entries.
bool MarkBlocks(std::uint8_t* buffer, std::size_t length, std::uint32_t entryCount,
                UnclosedBlock* unclosed = nullptr) noexcept;

}  // namespace quorvane
