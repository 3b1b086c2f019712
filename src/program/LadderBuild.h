// The ladder data buffer, built in the block that holds the body: the walk
// writes the step index into the room before the body and marks the circuit
// blocks as it goes (the block grows when the room runs out); then the body
// moves down behind the index and the block takes its final size. Inside the
// program reader: ProgramReader.h is its face.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "ProgramLayout.h"
#include "common/Block.h"
#include "common/Checked.h"
#include "common/Status.h"

namespace quorvane {

// The block a ladder data buffer is built in: the step index grows from
// offset 0 while the body waits further up, at bodyAt, to be moved down
// behind the finished index.
struct LadderBlock {
    Block block;                // bodyAt + bodyLength bytes
    std::size_t bodyAt = 0;     // the body's offset in block
    std::uint32_t bodyLength = 0;
};

// Entries a result can hold beside a body of bodyLength bytes: 8N + B <= 2^31 - 1.
constexpr std::uint64_t MaxEntries(std::uint32_t bodyLength) noexcept {
    const std::uint64_t body = std::min<std::uint64_t>(bodyLength, kMaxResultLength);
    return (kMaxResultLength - body) / kIndexEntrySize;
}

// The room the block leaves before the body for the step index, in whole
// entries, and nine more, the header entry's among them, never more than a
// result can hold beside the body. Where growing the block is cheap (its
// pages remapped), two entries for every nine body bytes: realistic programs
// need one per five or six, so that the block stays within a fifth of their
// result, and a denser one grows it. Where growing copies the block, one
// entry for every four bytes, so that fewer programs grow it.
inline constexpr std::size_t kIndexRoomBase = 9 * kIndexEntrySize;
static_assert(kIndexRoomBase >= kProgramHeaderSize, "a file's header fits in the room before its body");

constexpr std::size_t IndexRoom(std::uint32_t bodyLength, bool growingCopies) noexcept {
    const std::uint64_t wanted = (growingCopies ? std::uint64_t{kIndexEntrySize} * (bodyLength / 4)
                                                : std::uint64_t{2 * kIndexEntrySize} * (bodyLength / 9)) +
                                 kIndexRoomBase;
    const std::uint64_t fits = MaxEntries(bodyLength) * kIndexEntrySize;
    return static_cast<std::size_t>(std::max<std::uint64_t>(std::min(wanted, fits), kIndexRoomBase));
}

// A block for a body of bodyLength bytes behind the room the index wants,
// the body at its bodyAt. Where so large a block cannot be had (a 32-bit
// process's address space is short), less room is asked for, halving down to
// least (at least the base room): the walk grows the block when it needs more.
// The block holds image bytes from imageAt = bodyAt - headerBytes on.
LadderBlock AllocateLadderBlock(std::uint32_t bodyLength, std::size_t headerBytes) noexcept;

// Builds the ladder data buffer in lb. A refusal says where it happened.
// The result's block keeps its size, rather than shrinking to the result's
// length, when the allocator would reuse it whole.
ReadResult BuildLadderData(LadderBlock lb) noexcept;

}  // namespace quorvane
