// The comment file reader: a comment file to a comment data buffer.
#pragma once

#include <cstdint>

#include "common/ByteView.h"
#include "common/Status.h"

namespace quorvane {

// The comment file: a 72-byte header that is never read, then the body.
inline constexpr std::uint32_t kCommentHeaderSize = 72;

// Builds the comment data buffer from the body (the file's bytes from offset
// 72 that arrived). The block is sized for the whole file: body + 72 bytes.
//
// Refusals: kOutsideModel when the body cannot hold its entry count, the
// count is negative, the body cannot hold the entries and the trailer, a slot
// count is negative, or the slot total is below 1 or above 2^31 - 1;
// kNoEntries when the count is 0; kOutOfMemory when the block cannot be had
// or the result would be longer than a signed 32-bit length.
ReadResult ParseComments(ByteView body) noexcept;

// Opens, reads and closes the comment file at path, then parses its body.
// kTooShort when the file cannot be opened or is shorter than 72 bytes.
ReadResult ReadCommentFile(const char* path) noexcept;

}  // namespace quorvane
