#include "CommentReader.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>

#include "common/Block.h"
#include "common/Checked.h"
#include "file/FileBytes.h"

namespace quorvane {

namespace {

// The slot counts of a comment file as one is made stay below this.
constexpr std::int32_t kTypicalSlotCountLimit = 1 << 24;

// The body from offset 72 to the end; the header is never read.
constexpr FilePlan kCommentFilePlan = {kCommentHeaderSize, kCommentHeaderSize};
static_assert(IsSoundPlan(kCommentFilePlan));

// The block of body + 72 bytes can be asked for even where size_t has 32 bits.
static_assert(kMaxResultLength + kCommentHeaderSize <= std::numeric_limits<std::size_t>::max());

// What the head and the entry table give, checked: the layout of the buffer.
struct CommentShape {
    Status status = Status::kOk;
    std::uint64_t textAt = 0;       // T: the body offset of the text area, and the bytes copied before it
    std::uint64_t slotTotal = 0;    // S
    std::uint64_t copiedSlots = 0;  // K
    std::uint64_t fileWidth = 0;    // W
    std::uint64_t slotWidth = 0;    // C
    std::uint64_t length = 0;       // 16 + T + K x C
    // A refusal's place, where and value, as the result carries them.
    Place place = Place::kNone;
    std::uint64_t where = 0;
    std::int64_t value = 0;
};

CommentShape Fail(Status s, Place place = Place::kNone, std::uint64_t where = 0, std::int64_t value = 0) noexcept {
    CommentShape shape;
    shape.status = s;
    shape.place = place;
    shape.where = where;
    shape.value = value;
    return shape;
}

// Measures the buffer a whole comment file (the bytes that arrived) makes,
// or finds why it makes none.
CommentShape Measure(ByteView file) noexcept {
    // The body: the file's bytes from offset 72 on; the header is never read.
    if (file.size() < kCommentHeaderSize) return Fail(Status::kTooShort, Place::kFileSize, file.size(), kCommentHeaderSize);
    const ByteView body(file.data() + kCommentHeaderSize, file.size() - kCommentHeaderSize);
    // A body no longer than 2^31 - 1 bytes keeps every quantity below within
    // the signed 32-bit values the host reads.
    const std::uint64_t bodyLength = body.size();
    if (bodyLength > kMaxResultLength) return Fail(Status::kOutOfMemory);

    // EntryCount (n): 2 bytes at body offset 0.
    std::int16_t count = 0;
    // A refusal over the count says the body's length and the count.
    const auto countRefusal = [&](Status s) noexcept { return Fail(s, Place::kCommentCount, bodyLength, count); };
    if (!body.I16At(kCommentCountAt, count)) return Fail(Status::kOutsideModel);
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
            return Fail(Status::kOutsideModel, Place::kCommentEntry, j, slotCount);
        }
        stopped = stopped || IsBlankEntry(entry);
        if (!stopped) copiedSlots += static_cast<std::uint64_t>(slotCount);  // never more than slotTotal
    }
    if (slotTotal < 1 || slotTotal > kMaxResultLength) {
        return Fail(Status::kOutsideModel, Place::kSlotTotal, 0, static_cast<std::int64_t>(slotTotal));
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
        return Fail(Status::kOutOfMemory);
    }
    CommentShape shape;
    shape.textAt = textAt;
    shape.slotTotal = slotTotal;
    shape.copiedSlots = copiedSlots;
    shape.fileWidth = fileWidth;
    shape.slotWidth = slotWidth;
    shape.length = length;
    return shape;
}

ReadResult Refuse(const CommentShape& shape) noexcept {
    return ReadResult::Refuse(shape.status, shape.place, shape.where, shape.value);
}

// Builds the buffer in place in block, which holds the file's image (size
// bytes that arrived) and has room for the whole file. Every byte is written
// below where it is read from: the head over the file's header, the count,
// entries and trailer 56 bytes lower, and slot m from file offset 72 + T +
// m x W to 16 + T + m x C, lower still as m grows, since C <= W.
ReadResult Pack(Block block, std::size_t size, const CommentShape& shape) noexcept {
    std::uint8_t* out = block.get();
    const std::size_t textAt = static_cast<std::size_t>(shape.textAt);
    std::memmove(out + CMT_HEAD_SIZE, out + kCommentHeaderSize, textAt);
    PutU32(out + kCommentMarkAt, kCommentMark);
    std::memcpy(out + kCommentTagAt, kCommentTag, sizeof(kCommentTag));
    PutU32(out + kCommentSlotTotalAt, static_cast<std::uint32_t>(shape.slotTotal));
    PutU32(out + kCommentSlotWidthAt, static_cast<std::uint32_t>(shape.slotWidth));

    // With C = 0 there is nothing to copy, however many slots there are.
    if (shape.slotWidth > 0) {
        const std::size_t width = static_cast<std::size_t>(shape.slotWidth);
        const std::size_t step = static_cast<std::size_t>(shape.fileWidth);
        const std::size_t slots = static_cast<std::size_t>(shape.copiedSlots);  // K <= S, which fits the block
        std::size_t from = kCommentHeaderSize + textAt;  // file offset of slot m
        std::size_t to = CMT_HEAD_SIZE + textAt;         // buffer offset of slot m
        // The slots whose 32 bytes from their start all arrived come first,
        // and all 32 of each are copied: what lies past its C bytes is
        // written over by the next slot (or is past the length), and stays
        // below every slot still to be read (to + 32 <= from - 24 and the
        // next slot is read from from + W). They are counted before the
        // copies, so that the loop keeps one count and two offsets in
        // registers, and copied two a turn (one a turn was slower on blocks
        // larger than the cache).
        std::size_t whole = 0;
        if (from <= size && size - from >= kCommentMaxSlotWidth) {
            whole = std::min(slots, (size - from - kCommentMaxSlotWidth) / step + 1);
        }
        std::size_t m = 0;
        for (; m + 2 <= whole; m += 2, from += 2 * step, to += 2 * width) {
            std::memcpy(out + to, out + from, kCommentMaxSlotWidth);
            std::memcpy(out + to + width, out + from + step, kCommentMaxSlotWidth);
        }
        for (; m < whole; ++m, from += step, to += width) {
            std::memcpy(out + to, out + from, kCommentMaxSlotWidth);
        }
        // The last slots may run past the end of what arrived (by up to 8
        // bytes of a complete file): bytes past it are written as 0.
        for (; m < slots; ++m, from += step, to += width) {
            const std::size_t present = from < size ? std::min(size - from, width) : 0;
            std::memmove(out + to, out + from, present);
            std::memset(out + to + present, 0, width - present);
        }
    }
    return ReadResult::Ok(std::move(block), static_cast<std::int32_t>(shape.length));
}

}  // namespace

ReadResult ParseComment(ByteView file) noexcept {
    const CommentShape shape = Measure(file);
    if (shape.status != Status::kOk) return Refuse(shape);
    // The buffer is built in a copy of the file, as the file step builds it in the block it read into.
    Block block = AllocateBlock(file.size());
    if (!block) return ReadResult::Fail(Status::kOutOfMemory);
    std::memcpy(block.get(), file.data(), file.size());
    return Pack(std::move(block), file.size(), shape);
}

ReadResult ParseComment(Block file, std::size_t size) noexcept {
    const CommentShape shape = Measure(ByteView(file.get(), size));
    if (shape.status != Status::kOk) return Refuse(shape);
    // The block holds the whole file: the result is built in it.
    return Pack(std::move(file), size, shape);
}

Verdict CommentFit(ByteView file) noexcept {
    const CommentShape shape = Measure(file);
    Verdict v;
    if (shape.status != Status::kOk) {
        v.refusal = {shape.status, shape.place, shape.where, shape.value};
        return v;
    }
    // A comment file as one is made: every slot count small (a blank
    // entry's too: its two low bytes are blanks), and a text area that gives
    // each slot at least one byte.
    const ByteView body(file.data() + kCommentHeaderSize, file.size() - kCommentHeaderSize);
    std::int16_t count = 0;
    (void)body.I16At(kCommentCountAt, count);
    bool small = true;
    for (std::size_t j = 0; j < static_cast<std::size_t>(count) && small; ++j) {
        std::int32_t slots = 0;
        (void)body.I32At(kCommentEntriesAt + j * CMT_ENTRY_SIZE + kCommentSlotCountAt, slots);
        small = slots < kTypicalSlotCountLimit;
    }
    v.fit = small && shape.fileWidth >= 1 ? Fit::kTypical : Fit::kAccepted;
    return v;
}

ReadResult ReadCommentFile(const char* path) noexcept {
    FileBytes file = ReadFileBytes(path, kCommentFilePlan);
    if (file.status != Status::kOk) return ReadResult::Fail(file.status);
    // The result is built in the block the file was read into (the whole file's size).
    const CommentShape shape = Measure(file.View());
    if (shape.status != Status::kOk) return Refuse(shape);
    return Pack(std::move(file.block), file.size, shape);
}

}  // namespace quorvane
