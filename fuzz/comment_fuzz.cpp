// libFuzzer target for the comment file reader's pure step: the input is a body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "comment/CommentReader.h"

namespace {

// The buffer's head: Mark, Tag, SlotTotal, SlotWidth (4 bytes each); then the
// body's count, entry table (10 bytes an entry) and 8-byte trailer; then the slots.
constexpr std::size_t kHeadSize = 16;
constexpr std::size_t kSlotTotalAt = 8;
constexpr std::size_t kSlotWidthAt = 12;
// Mark FF FF FF FF and Tag "0100".
constexpr std::uint8_t kHead[] = {0xFF, 0xFF, 0xFF, 0xFF, '0', '1', '0', '0'};
constexpr std::size_t kEntryCountSize = 2;
constexpr std::size_t kEntrySize = 10;
constexpr std::size_t kTrailerSize = 8;
constexpr std::int32_t kMaxSlotWidth = 32;

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const quorvane::ReadResult result = quorvane::ParseComments(quorvane::ByteView(data, size));
    if (result.status != quorvane::Status::kOk) {
        Check(!result.block);
        return 0;
    }
    Check(result.block != nullptr && size >= kEntryCountSize);
    const std::uint8_t* out = result.block.get();
    const std::uint64_t length = static_cast<std::uint64_t>(result.length);
    Check(result.length >= 0 && length <= static_cast<std::uint64_t>(size) + quorvane::kCommentHeaderSize);

    // The head, then the count, the entries and the trailer as they stand in the body.
    const auto count = static_cast<std::int16_t>(quorvane::GetU16(data));
    Check(count > 0);
    const std::size_t textAt = kEntryCountSize + kEntrySize * static_cast<std::size_t>(count) + kTrailerSize;
    Check(textAt <= size && length >= kHeadSize + textAt);
    Check(std::memcmp(out, kHead, sizeof(kHead)) == 0 && std::memcmp(out + kHeadSize, data, textAt) == 0);

    // Whole slots of SlotWidth bytes follow; none when the width is 0.
    const auto slotTotal = static_cast<std::int32_t>(quorvane::GetU32(out + kSlotTotalAt));
    const auto slotWidth = static_cast<std::int32_t>(quorvane::GetU32(out + kSlotWidthAt));
    Check(slotTotal >= 1 && slotWidth >= 0 && slotWidth <= kMaxSlotWidth);
    const std::uint64_t slotBytes = length - kHeadSize - textAt;
    Check(slotWidth == 0 ? slotBytes == 0 : slotBytes % static_cast<std::uint64_t>(slotWidth) == 0);
    Check(slotWidth == 0 || slotBytes / static_cast<std::uint64_t>(slotWidth) <= static_cast<std::uint64_t>(slotTotal));
    return 0;
}
