#include "CommentReader.h"

#include <cstddef>
#include <cstring>
#include <limits>

#include "Quorvane.h"
#include "common/Block.h"
#include "common/Checked.h"
#include "file/TFile.h"

namespace quorvane {

namespace {

// The body: EntryCount (2 bytes, signed), the entry table (10 bytes an entry),
// the trailer (8 bytes), then the text area, one fixed-width slot after another.
constexpr std::size_t kEntryCountAt = 0;
constexpr std::size_t kEntryCountSize = 2;
constexpr std::size_t kEntrySize = 10;
constexpr std::size_t kTrailerSize = 8;

// An entry: Label (6 bytes), then SlotCount (4 bytes, signed).
constexpr std::size_t kSlotCountAt = 6;

// An entry whose first 8 bytes (its label and the two low bytes of its slot
// count) are all blanks ends the walk.
constexpr std::size_t kBlankTestSize = 8;
constexpr std::uint8_t kBlank = 0x20;

// The buffer: the 16-byte head (Mark, Tag, SlotTotal, SlotWidth, 4 bytes
// each), the body's count, entry table and trailer, then the slots.
constexpr std::size_t kHeadSize = 16;
constexpr std::size_t kMarkAt = 0;
constexpr std::size_t kTagAt = 4;
constexpr std::size_t kSlotTotalAt = 8;
constexpr std::size_t kSlotWidthAt = 12;
constexpr std::uint32_t kMark = 0xFFFFFFFFu;
constexpr std::uint8_t kTag[] = {'0', '1', '0', '0'};

// A slot keeps at most its first 32 bytes in the buffer.
constexpr std::uint64_t kMaxSlotWidth = 32;

static_assert(kHeadSize == CMT_HEAD_SIZE && kEntrySize == CMT_ENTRY_SIZE);
static_assert(kTagAt == offsetof(CMT_HEAD, Tag) && sizeof(kTag) == sizeof(CMT_HEAD::Tag));
static_assert(kSlotTotalAt == offsetof(CMT_HEAD, SlotTotal) && kSlotWidthAt == offsetof(CMT_HEAD, SlotWidth));
static_assert(kSlotCountAt == offsetof(CMT_ENTRY, SlotCount));
static_assert(kBlankTestSize <= kEntrySize);
// The block of body + 72 bytes can be asked for even where size_t has 32 bits.
static_assert(kMaxResultLength + kCommentHeaderSize <= std::numeric_limits<std::size_t>::max());

bool IsBlankEntry(ByteView entry) noexcept {
    for (std::size_t i = 0; i < kBlankTestSize; ++i) {
        std::uint8_t b = 0;
        if (!entry.U8At(i, b) || b != kBlank) return false;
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

ReadResult ParseComments(ByteView body) noexcept {
    // A body no longer than 2^31 - 1 bytes keeps every quantity below within
    // the signed 32-bit values the host reads.
    const std::uint64_t bodyLength = body.size();
    if (bodyLength > kMaxResultLength) return ReadResult::Fail(Status::kOutOfMemory);

    // EntryCount (n): 2 bytes at body offset 0.
    std::int16_t count = 0;
    if (!body.I16At(kEntryCountAt, count)) return ReadResult::Fail(Status::kOutsideModel);
    if (count == 0) return ReadResult::Fail(Status::kNoEntries);
    if (count < 0) return ReadResult::Fail(Status::kOutsideModel);
    const std::size_t entries = static_cast<std::size_t>(count);

    // T = 10n + 10: the count, the entry table and the trailer, copied as they
    // stand; the text area begins there.
    std::uint64_t tableSize = 0;
    std::uint64_t textAt = 0;
    ByteView prefix;
    if (!CheckedMul(entries, kEntrySize, tableSize) ||
        !CheckedAdd(kEntryCountSize + kTrailerSize, tableSize, textAt) ||
        !body.Sub(0, static_cast<std::size_t>(textAt), prefix)) {
        return ReadResult::Fail(Status::kOutsideModel);
    }

    // S sums the slot counts of all n entries; K, the number of slots copied,
    // only those ahead of the first blank entry.
    std::uint64_t slotTotal = 0;
    std::uint64_t copiedSlots = 0;
    bool stopped = false;
    for (std::size_t j = 0; j < entries; ++j) {
        ByteView entry;
        std::int32_t slotCount = 0;
        if (!prefix.Sub(kEntryCountSize + j * kEntrySize, kEntrySize, entry) ||
            !entry.I32At(kSlotCountAt, slotCount) || slotCount < 0 ||
            !CheckedAdd(slotTotal, static_cast<std::uint64_t>(slotCount), slotTotal)) {
            return ReadResult::Fail(Status::kOutsideModel);
        }
        stopped = stopped || IsBlankEntry(entry);
        if (!stopped) copiedSlots += static_cast<std::uint64_t>(slotCount);  // never more than slotTotal
    }
    if (slotTotal < 1 || slotTotal > kMaxResultLength) return ReadResult::Fail(Status::kOutsideModel);

    // W, the slot width in the file, divides every byte after the entry table
    // among the S slots: the trailer's 8 bytes count too, although the first
    // slot begins behind them. C, the width in the buffer, is W cut to 32.
    const std::uint64_t fileWidth = (bodyLength - textAt + kTrailerSize) / slotTotal;
    const std::uint64_t slotWidth = fileWidth < kMaxSlotWidth ? fileWidth : kMaxSlotWidth;

    // Length 16 + T + K x C in a block of B + 72 bytes. Since K <= S and
    // C <= W, K x C <= S x W <= B - T + 8: the length is at most B + 24.
    std::uint64_t slotBytes = 0;
    std::uint64_t slotsAt = 0;
    std::uint64_t length = 0;
    std::uint64_t blockSize = 0;
    if (!CheckedMul(copiedSlots, slotWidth, slotBytes) || !CheckedAdd(kHeadSize, textAt, slotsAt) ||
        !CheckedAdd(slotsAt, slotBytes, length) || length > kMaxResultLength ||
        !CheckedAdd(bodyLength, kCommentHeaderSize, blockSize)) {
        return ReadResult::Fail(Status::kOutOfMemory);
    }
    Block buffer = AllocateBlock(static_cast<std::size_t>(blockSize));
    if (!buffer) return ReadResult::Fail(Status::kOutOfMemory);
    std::uint8_t* out = buffer.get();

    // The head, then the count, entry table and trailer byte for byte.
    PutU32(out + kMarkAt, kMark);
    std::memcpy(out + kTagAt, kTag, sizeof(kTag));
    PutU32(out + kSlotTotalAt, static_cast<std::uint32_t>(slotTotal));
    PutU32(out + kSlotWidthAt, static_cast<std::uint32_t>(slotWidth));
    std::memcpy(out + kHeadSize, prefix.data(), prefix.size());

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
    TFile file;
    file.Open(path, kGenericRead | kGenericWrite, kOpenAlways);
    // A failed open reports all bits set, which makes the body length negative.
    const std::int32_t bodyLength = static_cast<std::int32_t>(file.GetSize() - kCommentHeaderSize);
    if (bodyLength < 0) return ReadResult::Fail(Status::kTooShort);

    Block copy = AllocateBlock(static_cast<std::size_t>(bodyLength));
    if (!copy) return ReadResult::Fail(Status::kOutOfMemory);
    file.Seek(0, static_cast<std::int32_t>(kCommentHeaderSize));
    // Only the bytes that arrived are ever examined.
    const std::uint32_t arrived = file.Read(copy.get(), static_cast<std::uint32_t>(bodyLength));
    file.Close();
    return ParseComments(ByteView(copy.get(), arrived));
}

}  // namespace quorvane
