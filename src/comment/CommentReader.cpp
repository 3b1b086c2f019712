#include "CommentReader.h"

namespace quorvane {

ReadResult ParseComments(ByteView) noexcept { return ReadResult::Fail(Status::kOutOfMemory); }

ReadResult ReadCommentFile(const char*) noexcept { return ReadResult::Fail(Status::kOutOfMemory); }

}  // namespace quorvane
