// The program file reader: a program file to a marked ladder data buffer.
#pragma once

#include <cstddef>

#include "common/Block.h"
#include "common/ByteView.h"
#include "common/Status.h"

namespace quorvane {

// The pure step: the ladder data buffer of a whole program file held in
// memory (the 68-byte header, whose byte 42 must be 1, and the body).
// Refusals: kTooShort under 68 bytes; kNotAProgram when byte 42 is not 1;
// kRecordLengthZero or kRecordCut for a damaged record (with its body
// offset); kBlockNotClosed when a circuit block cannot be closed (with the
// entry its scan stopped at and the open branches there); kOutOfMemory when
// memory runs out or the result would be longer than 2^31 - 1 bytes.
ReadResult ParseProgram(ByteView file) noexcept;

// The same over a whole program file in a heap block of size bytes, which it
// takes: the result is built in that block (its header is the first room for
// the step index), so a large file is not copied.
ReadResult ParseProgram(Block file, std::size_t size) noexcept;

// The file step: reads the program file at path (byte 42, checked before the
// body is read, then the body) and builds from the body that arrived.
ReadResult ReadProgramFile(const char* path) noexcept;

}  // namespace quorvane
