#include "CommentView.h"

namespace quorvane {

namespace {

// The comment data buffer: the head, then the body's count, entry table and
// trailer as the file holds them, then the slots.
constexpr std::size_t kEntryCountAt = CMT_HEAD_SIZE + kCommentCountAt;
constexpr std::size_t kEntryTableAt = CMT_HEAD_SIZE + kCommentEntriesAt;

ByteView SubOrEmpty(ByteView v, std::size_t at, std::size_t n) noexcept {
    ByteView s;
    (void)v.Sub(at, n, s);
    return s;
}

std::uint32_t U32(ByteView v, std::size_t at) noexcept {
    std::uint32_t x = 0;
    (void)v.U32At(at, x);
    return x;
}

}  // namespace

CommentView::CommentView(const std::uint8_t* buffer, std::size_t length) noexcept : buffer_(buffer, length) {
    const int n = EntryCount() > 0 ? EntryCount() : 0;
    slotsAt_ = kEntryTableAt + static_cast<std::size_t>(n) * CMT_ENTRY_SIZE + kCommentTrailerSize;
    const std::int32_t width = SlotWidth();
    if (width > 0 && length > slotsAt_) {
        copied_ = static_cast<std::uint32_t>((length - slotsAt_) / static_cast<std::size_t>(width));
    }
}

ByteView CommentView::Mark() const noexcept { return SubOrEmpty(buffer_, kCommentMarkAt, sizeof(kCommentMark)); }
ByteView CommentView::Tag() const noexcept { return SubOrEmpty(buffer_, kCommentTagAt, sizeof(kCommentTag)); }
std::int32_t CommentView::SlotTotal() const noexcept { return static_cast<std::int32_t>(U32(buffer_, kCommentSlotTotalAt)); }
std::int32_t CommentView::SlotWidth() const noexcept { return static_cast<std::int32_t>(U32(buffer_, kCommentSlotWidthAt)); }
std::int16_t CommentView::EntryCount() const noexcept {
    std::int16_t n = 0;
    (void)buffer_.I16At(kEntryCountAt, n);
    return n;
}
ByteView CommentView::Trailer() const noexcept { return SubOrEmpty(buffer_, slotsAt_ - kCommentTrailerSize, kCommentTrailerSize); }

ByteView CommentView::Entry(int entry) const noexcept {
    if (entry < 0 || entry >= EntryCount()) return {};
    return SubOrEmpty(buffer_, kEntryTableAt + static_cast<std::size_t>(entry) * CMT_ENTRY_SIZE, CMT_ENTRY_SIZE);
}
ByteView CommentView::Label(int entry) const noexcept { return SubOrEmpty(Entry(entry), kCommentLabelAt, kCommentLabelSize); }
std::int32_t CommentView::SlotCount(int entry) const noexcept {
    return static_cast<std::int32_t>(U32(Entry(entry), kCommentSlotCountAt));
}
bool CommentView::IsBlank(int entry) const noexcept {
    const ByteView e = Entry(entry);
    return e.size() == CMT_ENTRY_SIZE && IsBlankEntry(e);
}

std::uint64_t CommentView::FirstSlotAfter(int entry, std::uint64_t firstSlot) const noexcept {
    const std::int32_t count = SlotCount(entry);
    return firstSlot + static_cast<std::uint64_t>(count > 0 ? count : 0);
}

std::uint32_t CommentView::SlotsHeld(int entry, std::uint64_t firstSlot) const noexcept {
    const std::int32_t count = SlotCount(entry);
    if (count <= 0 || firstSlot >= copied_) return 0;
    const std::uint64_t held = std::uint64_t{copied_} - firstSlot;
    return static_cast<std::uint32_t>(held < static_cast<std::uint64_t>(count) ? held : static_cast<std::uint64_t>(count));
}

ByteView CommentView::Slot(std::uint32_t index) const noexcept {
    const auto width = static_cast<std::size_t>(SlotWidth() > 0 ? SlotWidth() : 0);
    if (index >= copied_) return {};
    return SubOrEmpty(buffer_, slotsAt_ + static_cast<std::size_t>(index) * width, width);
}

}  // namespace quorvane
