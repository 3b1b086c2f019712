// The program reader's two stages, each on its own, for the tests that check
// one without the other: the walk (the step index before any marking) and
// the block marking over a finished ladder data buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/ByteView.h"
#include "common/Status.h"
#include "program/BlockMarking.h"

namespace quorvane::test {

struct WalkedEntry {
    std::uint32_t offset = 0;
    std::uint16_t step = 0;  // the low 16 bits, as the entry holds them
    bool operator==(const WalkedEntry&) const = default;
};

// The walk over a program body alone: its entries in order (the header's
// not among them), and kOk or the damaged record's refusal at refusedAt.
struct Walked {
    Status status = Status::kOk;
    std::vector<WalkedEntry> entries;
    std::size_t refusedAt = 0;
};
Walked WalkProgram(ByteView body);

// Marks the entries of a finished ladder data buffer (length bytes,
// entryCount entries including the header entry) with the marker alone, one
// entry after another. False when a block cannot be closed, with where stored
// through unclosed when it is given, or when an entry names no record.
bool MarkBlocks(std::uint8_t* buffer, std::size_t length, std::uint32_t entryCount, UnclosedBlock* unclosed = nullptr);

}  // namespace quorvane::test
