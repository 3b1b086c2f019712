// Circuit block marking: divides the instruction entries of a ladder data
// buffer into circuit blocks and ORs the marks into their Flags.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvane {

// Marks the entries of the ladder data buffer (length bytes, entryCount
// entries including the header entry). False when a block cannot be closed.
// Runs in time linear in the number of entries.
bool MarkBlocks(std::uint8_t* buffer, std::size_t length, std::uint32_t entryCount) noexcept;

}  // namespace quorvane
