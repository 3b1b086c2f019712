#include "LadderView.h"

namespace quorvane {

namespace {

std::uint16_t U16(ByteView v, std::size_t at) noexcept {
    std::uint16_t x = 0;
    (void)v.U16At(at, x);
    return x;
}
std::uint32_t U32(ByteView v, std::size_t at) noexcept {
    std::uint32_t x = 0;
    (void)v.U32At(at, x);
    return x;
}

}  // namespace

LadderView::LadderView(const std::uint8_t* buffer, std::size_t length) noexcept : buffer_(buffer) {
    const ByteView all(buffer, length);
    tableSize_ = U32(all, kHeadTableSizeAt);
    if (tableSize_ > length) tableSize_ = 0;  // never so for a buffer the reader returned
    entries_ = static_cast<std::uint32_t>(tableSize_ / kIndexEntrySize);
    (void)all.Sub(tableSize_, length - tableSize_, records_);
}

std::uint16_t LadderView::ProgramSize() const noexcept { return U16(ByteView(buffer_, tableSize_), kHeadProgramSizeAt); }
std::uint16_t LadderView::EntryTotal() const noexcept { return U16(ByteView(buffer_, tableSize_), kHeadEntryTotalAt); }

LadderView::Entry LadderView::EntryAt(std::uint32_t index) const noexcept {
    const ByteView table(buffer_, tableSize_);
    const std::size_t at = static_cast<std::size_t>(index) * kIndexEntrySize;
    return {index, U32(table, at + kIndexOffsetAt), U16(table, at + kIndexStepAt), U16(table, at + kIndexFlagsAt)};
}

ByteView LadderView::RecordAt(std::uint32_t offset) const noexcept {
    std::uint8_t length = 0;
    ByteView record;
    if (!records_.U8At(static_cast<std::size_t>(offset) + kRecordLengthAt, length)) return record;
    const std::size_t shown = records_.Has(offset, length) ? length : records_.size() - offset;
    (void)records_.Sub(offset, shown, record);
    return record;
}

std::uint8_t LadderView::CodeAt(std::uint32_t offset) const noexcept {
    return records_.U8OrZero(static_cast<std::size_t>(offset) + kRecordCodeAt);
}

bool LadderView::NextBlock(std::uint32_t& next, std::uint32_t& number, Block& block) const noexcept {
    if (next == 0) next = 1;
    bool open = false;
    for (; next < entries_; ++next) {
        const Entry e = EntryAt(next);
        if ((e.flags & BLK_START) != 0) {
            open = true;
            block.first = e;
        }
        if (open && (e.flags & BLK_END) != 0) {
            block.number = ++number;
            block.last = e;
            block.kind = e.flags & (BLK_CODE52 | BLK_CODE60);
            block.programEnd = (e.flags & PRG_END) != 0;
            ++next;
            return true;
        }
    }
    return false;
}

std::uint32_t LadderView::CountBlocks() const noexcept {
    std::uint32_t n = 0;
    for (std::uint32_t i = 1; i < entries_; ++i) n += (EntryAt(i).flags & BLK_START) != 0 ? 1 : 0;
    return n;
}

const char* BlockKindName(std::uint16_t flags) noexcept {
    if ((flags & BLK_CODE52) != 0) return "code52";
    if ((flags & BLK_CODE60) != 0) return "code60";
    return "plain";
}

}  // namespace quorvane
