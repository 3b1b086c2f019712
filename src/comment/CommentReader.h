// The comment file reader: a comment file to a comment data buffer.
#pragma once

#include <cstdint>

#include <cstddef>

#include "CommentLayout.h"
#include "common/Block.h"
#include "common/ByteView.h"
#include "common/Fit.h"
#include "common/Status.h"

namespace quorvane {

// The pure step: the comment data buffer of a whole comment file held in
// memory. The 72-byte header is skipped unread; the buffer is built from the
// body after it, in a block sized for the whole file.
//
// Refusals: kTooShort when the file is shorter than 72 bytes; kOutsideModel
// when the body cannot hold its entry count, the count is negative, the body
// cannot hold the entries and the trailer, a slot count is negative, or the
// slot total is below 1 or above 2^31 - 1; kNoEntries when the count is 0;
// kOutOfMemory when the block cannot be had or the result would be longer
// than a signed 32-bit length.
ReadResult ParseComment(ByteView file) noexcept;

// The same over a whole comment file in a heap block of size bytes, which it
// takes: the result is built in that block, so the file is not copied.
ReadResult ParseComment(Block file, std::size_t size) noexcept;

// Whether the reader accepts the file, without building the result, and
// whether it looks as a comment file is made: every slot count below 2^24
// and a slot width of at least one byte (typical); else why it is refused.
Verdict CommentFit(ByteView file) noexcept;

// The file step: reads the comment file at path (the body from offset 72 on)
// and parses the bytes that arrived. kTooShort also when the file cannot be
// opened.
ReadResult ReadCommentFile(const char* path) noexcept;

}  // namespace quorvane
