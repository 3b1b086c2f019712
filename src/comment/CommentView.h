// A view of a comment data buffer, the comment reader's result: its head, its
// entries and the slots each entry owns. Never owns the buffer; every read is
// checked against its length.
#pragma once

#include <cstddef>
#include <cstdint>

#include "CommentLayout.h"
#include "common/ByteView.h"

namespace quorvane {

class CommentView {
public:
    CommentView(const std::uint8_t* buffer, std::size_t length) noexcept;

    ByteView Mark() const noexcept;
    ByteView Tag() const noexcept;
    std::int32_t SlotTotal() const noexcept;
    std::int32_t SlotWidth() const noexcept;
    std::int16_t EntryCount() const noexcept;
    ByteView Trailer() const noexcept;

    // Entry e, from 0: its label, its slot count, and whether it is blank
    // (the copy of slots stopped there).
    ByteView Label(int entry) const noexcept;
    std::int32_t SlotCount(int entry) const noexcept;
    bool IsBlank(int entry) const noexcept;

    // The slots belong to the entries in order, each entry's slot count of
    // them (none for a negative count). An entry's slots begin at its first
    // slot: 0 for entry 0, then FirstSlotAfter the entry before. It owns
    // SlotsHeld of the slots the buffer holds: its slot count, or fewer (none
    // from a blank entry on, where the copy stopped).
    std::uint64_t FirstSlotAfter(int entry, std::uint64_t firstSlot) const noexcept;
    std::uint32_t SlotsHeld(int entry, std::uint64_t firstSlot) const noexcept;

    // The slots the buffer holds, and slot i's bytes (SlotWidth() of them).
    std::uint32_t CopiedSlots() const noexcept { return copied_; }
    ByteView Slot(std::uint32_t index) const noexcept;

private:
    ByteView Entry(int entry) const noexcept;

    ByteView buffer_;
    std::size_t slotsAt_ = 0;
    std::uint32_t copied_ = 0;
};

}  // namespace quorvane
