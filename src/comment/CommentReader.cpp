#include "CommentReader.h"

#include <cstddef>
#include <cstring>
#include <limits>

#include "common/Block.h"
#include "common/Checked.h"
#include "file/FileBytes.h"

namespace quorvane {

namespace {

// The body from offset 72 to the end; the header is never read.
constexpr FilePlan kCommentFilePlan = {kCommentHeaderSize, kCommentHeaderSize};
static_assert(IsSoundPlan(kCommentFilePlan));

// The block of body + 72 bytes can be asked for even where size_t has 32 bits.
static_assert(kMaxResultLength + kCommentHeaderSize <= std::numeric_limits<std::size_t>::max());

bool IsBlankEntry(ByteView entry) noexcept {
    for (std::size_t i = 0; i < kCommentBlankTestSize; ++i) {
        std::uint8_t b = 0;
        if (!entry.U8At(i, b) || b != kCommentBlank) return false;
    }
    return true;
}

// Copies the width bytes of the slot at body offset from. Bytes at or past
// the end of the body are written as 0.
void CopySlot(ByteView body, std::size_t from, std::size_t width, std::uint8_t* to) noexcept {
    ByteView slot;
    if (body.Sub(from, width, slot)) {
        std::memcpy(to, slot.data(), width);
        return;
    }
    for (std::size_t i = 0; i < width; ++i) to[i] = body.U8OrZero(from + i);
}

}  // namespace

ReadResult ParseComments(ByteView file) noexcept {
    // The body: the file's bytes from offset 72 on; the header is never read.
    if (file.size() < kCommentHeaderSize) {
        return ReadResult::Refuse(Status::kTooShort, Place::kFileSize, file.size(), kCommentHeaderSize);
    }
    const ByteView body(file.data() + kCommentHeaderSize, file.size() - kCommentHeaderSize);
    // A body no longer than 2^31 - 1 bytes keeps every quantity below within
    // the signed 32-bit values the host reads.
    const std::uint64_t bodyLength = body.size();
    if (bodyLength > kMaxResultLength) return ReadResult::Fail(Status::kOutOfMemory);

    // EntryCount (n): 2 bytes at body offset 0.
    std::int16_t count = 0;
    // A refusal over the count says the body's length and the count.
    const auto countRefusal = [&](Status s) noexcept {
        return ReadResult::Refuse(s, Place::kCommentCount, bodyLength, count);
    };
    if (!body.I16At(kCommentCountAt, count)) return ReadResult::Refuse(Status::kOutsideModel, Place::kNone, 0, 0);
    if (count == 0) return countRefusal(Status::kNoEntries);
    if (count < 0) return countRefusal(Status::kOutsideModel);
    const std::size_t entries = static_cast<std::size_t>(count);

    // T = 10n + 10: the count, the entry table and the trailer, copied as they
    // stand; the text area begins there.
    std::uint64_t tableSize = 0;
    std::uint64_t textAt = 0;
    ByteView prefix;
    if (!CheckedMul(entries, CMT_ENTRY_SIZE, tableSize) ||
        !CheckedAdd(kCommentEntriesAt + kCommentTrailerSize, tableSize, textAt) ||
        !body.Sub(0, static_cast<std::size_t>(textAt), prefix)) {
        return countRefusal(Status::kOutsideModel);
    }

    // S sums the slot counts of all n entries; K, the number of slots copied,
    // only those ahead of the first blank entry.
    std::uint64_t slotTotal = 0;
    std::uint64_t copiedSlots = 0;
    bool stopped = false;
    for (std::size_t j = 0; j < entries; ++j) {
        ByteView entry;
        std::int32_t slotCount = 0;
        if (!prefix.Sub(kCommentEntriesAt + j * CMT_ENTRY_SIZE, CMT_ENTRY_SIZE, entry) ||
            !entry.I32At(kCommentSlotCountAt, slotCount) || slotCount < 0 ||
            !CheckedAdd(slotTotal, static_cast<std::uint64_t>(slotCount), slotTotal)) {
            return ReadResult::Refuse(Status::kOutsideModel, Place::kCommentEntry, j, slotCount);
        }
        stopped = stopped || IsBlankEntry(entry);
        if (!stopped) copiedSlots += static_cast<std::uint64_t>(slotCount);  // never more than slotTotal
    }
    if (slotTotal < 1 || slotTotal > kMaxResultLength) {
        return ReadResult::Refuse(Status::kOutsideModel, Place::kSlotTotal, 0, static_cast<std::int64_t>(slotTotal));
    }

    // W, the slot width in the file, divides every byte after the entry table
    // among the S slots: the trailer's 8 bytes count too, although the first
    // slot begins behind them. C, the width in the buffer, is W cut to 32.
    const std::uint64_t fileWidth = (bodyLength - textAt + kCommentTrailerSize) / slotTotal;
    const std::uint64_t slotWidth = fileWidth < kCommentMaxSlotWidth ? fileWidth : kCommentMaxSlotWidth;

    // Length 16 + T + K x C in a block of B + 72 bytes. Since K <= S and
    // C <= W, K x C <= S x W <= B - T + 8: the length is at most B + 24.
    std::uint64_t slotBytes = 0;
    std::uint64_t slotsAt = 0;
    std::uint64_t length = 0;
    std::uint64_t blockSize = 0;
    if (!CheckedMul(copiedSlots, slotWidth, slotBytes) || !CheckedAdd(CMT_HEAD_SIZE, textAt, slotsAt) ||
        !CheckedAdd(slotsAt, slotBytes, length) || length > kMaxResultLength ||
        !CheckedAdd(bodyLength, kCommentHeaderSize, blockSize)) {
        return ReadResult::Fail(Status::kOutOfMemory);
    }
    Block buffer = AllocateBlock(static_cast<std::size_t>(blockSize));
    if (!buffer) return ReadResult::Fail(Status::kOutOfMemory);
    std::uint8_t* out = buffer.get();

    // The head, then the count, entry table and trailer byte for byte.
    PutU32(out + kCommentMarkAt, kCommentMark);
    std::memcpy(out + kCommentTagAt, kCommentTag, sizeof(kCommentTag));
    PutU32(out + kCommentSlotTotalAt, static_cast<std::uint32_t>(slotTotal));
    PutU32(out + kCommentSlotWidthAt, static_cast<std::uint32_t>(slotWidth));
    std::memcpy(out + CMT_HEAD_SIZE, prefix.data(), prefix.size());

    // Slot m is read from body offset T + m x W and written at buffer offset
    // 16 + T + m x C. Its last byte lies below T + S x W <= B + 8: up to 8 of
    // the last slot's bytes may lie past the end of the body, and read as 0.
    // With C = 0 there is nothing to copy, however many slots there are.
    if (slotWidth > 0) {
        const std::size_t width = static_cast<std::size_t>(slotWidth);
        const std::size_t step = static_cast<std::size_t>(fileWidth);
        std::size_t from = static_cast<std::size_t>(textAt);
        std::uint8_t* to = out + static_cast<std::size_t>(slotsAt);
        for (std::uint64_t m = 0; m < copiedSlots; ++m, from += step, to += width) {
            CopySlot(body, from, width, to);
        }
    }
    return ReadResult::Ok(std::move(buffer), static_cast<std::int32_t>(length));
}

ReadResult ReadCommentFile(const char* path) noexcept {
    FileBytes file = ReadFileBytes(path, kCommentFilePlan);
    if (file.status != Status::kOk) return ReadResult::Fail(file.status);
    return ParseComments(file.View());
}

}  // namespace quorvane
