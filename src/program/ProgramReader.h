// The program file reader: a program file to a marked ladder data buffer.
#pragma once

#include <cstdint>

#include "common/Block.h"
#include "common/ByteView.h"
#include "common/Status.h"

namespace quorvane {

// The program file: a 68-byte header, of which only byte 42 is read, then the body.
inline constexpr std::uint32_t kProgramHeaderSize = 68;
inline constexpr std::uint32_t kProgramMarkOffset = 42;
inline constexpr std::uint8_t kProgramMark = 1;

// Builds the ladder data buffer in the body block itself (bodyLength bytes
// that the file delivered): walks the records, grows the block once, moves
// the records up behind the step index and marks the circuit blocks.
ReadResult BuildLadderData(Block body, std::uint32_t bodyLength) noexcept;

// The same from a whole program file held in memory (header and body).
ReadResult ParseProgram(ByteView file) noexcept;

// Opens, reads and closes the program file at path, then builds from its body.
ReadResult ReadProgramFile(const char* path) noexcept;

}  // namespace quorvane
