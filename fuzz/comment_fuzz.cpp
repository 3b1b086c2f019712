// The comment reader's pure step against its rules, on whole files.
#include <cstddef>
#include <cstdint>

#include "FromLibrary.h"
#include "FuzzCheck.h"
#include "comment/CommentReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvane;
    fuzz::ExpectSame(reference::FromResult(ParseComment(ByteView(data, size))), reference::ReadComment(data, size),
                     "comment");
    return 0;
}
