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
ReadResult ParseComments(ByteView body) noexcept;

// Opens, reads and closes the comment file at path, then parses its body.
ReadResult ReadCommentFile(const char* path) noexcept;

}  // namespace quorvane
