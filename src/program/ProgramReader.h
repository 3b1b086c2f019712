// The program file reader: a program file to a marked ladder data buffer.
#pragma once

#include <cstdint>

#include "ProgramLayout.h"
#include "Walk.h"
#include "common/Block.h"
#include "common/ByteView.h"
#include "common/Status.h"

namespace quorvane {

// The checks of the program file's header: kTooShort for fewer than 68
// bytes, kNotAProgram when byte 42 is not 1. The pure step makes them; the
// file step makes the same two through its file plan (the minimum size and
// the mark), before the body is read.
Status CheckProgramHeader(ByteView file) noexcept;

// Builds the ladder data buffer in the block that holds the body: the walk
// writes the step index into the room before the body and marks the circuit
// blocks as it goes (the block grows when the room runs out); then the body
// moves down behind the index and the block takes its final size.
ReadResult BuildLadderData(LadderBlock block) noexcept;

// The same for a block holding just the body (bodyLength bytes that the file
// delivered) at its start.
ReadResult BuildLadderData(Block body, std::uint32_t bodyLength) noexcept;

// The pure step: the ladder data buffer of a whole program file held in
// memory (header and body).
ReadResult ParseProgram(ByteView file) noexcept;

// The same over a whole program file in a heap block of size bytes, which it
// takes: the result is built in that block (its header is the first room for
// the step index), so a large file is not copied (the dumper's way).
ReadResult ParseProgram(Block file, std::size_t size) noexcept;

// The file step: reads the program file at path (byte 42, checked before the
// body is read, then the body) and builds from the body that arrived.
ReadResult ReadProgramFile(const char* path) noexcept;

}  // namespace quorvane
