// The comment reader's pure step against its rules, on whole files.
#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "Outcome.h"
#include "comment/CommentReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvane;
    const reference::Outcome library =
        size < kCommentHeaderSize
            ? reference::RefusedUntouched()
            : fuzz::FromResult(ParseComments(ByteView(data + kCommentHeaderSize, size - kCommentHeaderSize)));
    fuzz::ExpectSame(library, reference::ReadComment(data, size), "comment");
    return 0;
}
