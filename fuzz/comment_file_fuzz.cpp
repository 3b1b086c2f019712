// The comment reader through its file step and its export, against its rules.
#include "FileFuzz.h"
#include "comment/CommentReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvane;
    fuzz::CheckFile("comment", data, size, ReadCommentFile, GetLadderCommentData, reference::ReadComment(data, size));
    return 0;
}
