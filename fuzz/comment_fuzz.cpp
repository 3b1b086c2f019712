// libFuzzer target for the comment file reader's pure step: the input is a whole file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "comment/CommentReader.h"

namespace {

using namespace quorvane;

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ReadResult result = ParseComments(ByteView(data, size));
    if (result.status != Status::kOk) {
        Check(!result.block);
        return 0;
    }
    Check(result.block != nullptr && size >= kCommentHeaderSize + kCommentCountSize);
    const std::uint8_t* body = data + kCommentHeaderSize;
    const std::size_t bodySize = size - kCommentHeaderSize;
    const std::uint8_t* out = result.block.get();
    const std::uint64_t length = static_cast<std::uint64_t>(result.length);
    Check(result.length >= 0 && length <= static_cast<std::uint64_t>(size));

    // The head, then the count, the entries and the trailer as they stand in the body.
    const auto count = static_cast<std::int16_t>(GetU16(body + kCommentCountAt));
    Check(count > 0);
    const std::size_t textAt = kCommentEntriesAt + CMT_ENTRY_SIZE * static_cast<std::size_t>(count) + kCommentTrailerSize;
    Check(textAt <= bodySize && length >= CMT_HEAD_SIZE + textAt);
    Check(GetU32(out + kCommentMarkAt) == kCommentMark);
    Check(std::memcmp(out + kCommentTagAt, kCommentTag, sizeof(kCommentTag)) == 0);
    Check(std::memcmp(out + CMT_HEAD_SIZE, body, textAt) == 0);

    // Whole slots of SlotWidth bytes follow; none when the width is 0.
    const auto slotTotal = static_cast<std::int32_t>(GetU32(out + kCommentSlotTotalAt));
    const auto slotWidth = static_cast<std::int32_t>(GetU32(out + kCommentSlotWidthAt));
    Check(slotTotal >= 1 && slotWidth >= 0 && slotWidth <= static_cast<std::int32_t>(kCommentMaxSlotWidth));
    const std::uint64_t slotBytes = length - CMT_HEAD_SIZE - textAt;
    Check(slotWidth == 0 ? slotBytes == 0 : slotBytes % static_cast<std::uint64_t>(slotWidth) == 0);
    Check(slotWidth == 0 || slotBytes / static_cast<std::uint64_t>(slotWidth) <= static_cast<std::uint64_t>(slotTotal));
    return 0;
}
