// The walk over a program body: one step-index entry per addressable record,
// written straight into the block that holds the body, with the circuit
// block marking made entry by entry as the walk goes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ProgramLayout.h"
#include "BlockMarking.h"
#include "StepIndex.h"
#include "common/Block.h"
#include "common/ByteView.h"
#include "common/Status.h"
#include "file/FileBytes.h"

namespace quorvane {

// The block a ladder data buffer is built in: the step index grows from
// offset 0 while the body waits further up, at bodyAt, to be moved down
// behind the finished index.
struct LadderBlock {
    Block block;                // bodyAt + bodyLength bytes
    std::size_t bodyAt = 0;     // the body's offset in block
    std::uint32_t bodyLength = 0;
};

// The room a block leaves before the body for the step index: an entry for
// one record in four body bytes (realistic programs need fewer) and nine
// more (the header's among them), never more than a result can hold.
inline constexpr BodyRoom kIndexRoom = {kIndexEntrySize, 9 * kIndexEntrySize, kIndexEntrySize};
static_assert(kIndexRoom.base >= kProgramHeaderSize, "the file's header fits in the room before the body");

inline std::size_t IndexReserve(std::uint32_t bodyLength) noexcept { return RoomFor(kIndexRoom, bodyLength); }

// How a walk ended: N, and where a refusal happened.
struct WalkEnd {
    std::uint32_t entries = 0;  // N, the header entry's included
    std::size_t refusedAt = 0;  // kRecordLengthZero, kRecordCut: the damaged record's body offset
    UnclosedBlock unclosed;     // kBlockNotClosed: where the block scan stopped
};

// Walks the body of lb and writes entries 1 to N - 1 into lb.block from
// offset 8 on (offset, step, and Flags 0, or the circuit block marks when
// mark is set), leaving entry 0 for the caller. When the entries would reach
// the body, the block grows and the body moves up.
//
// Fails with kRecordLengthZero or kRecordCut for a damaged record (whatever
// was found before it), else with kOutOfMemory when the result would be
// longer than 2^31 - 1 bytes or the block cannot grow (entries are then no
// longer written, but the walk goes on for the records), else with
// kBlockNotClosed when mark is set and a block cannot be closed.
Status WalkIntoBlock(LadderBlock& lb, bool mark, WalkEnd& end) noexcept;

// The same walk, without marking, appending the entries to index (which
// holds the header placeholder already). On kRecordLengthZero and
// kRecordCut the damaged record's body offset is stored through refusedAt
// when it is given.
Status WalkProgram(ByteView body, StepIndex& index, std::size_t* refusedAt = nullptr) noexcept;

}  // namespace quorvane
