// Every byte position and size of the comment file and the comment data
// buffer, named once. The entry and head sizes are those of Quorvane.h
// (CMT_ENTRY_SIZE, CMT_HEAD_SIZE).
#pragma once

#include <Quorvane.h>

#include <cstddef>
#include <cstdint>

#include "common/ByteView.h"

namespace quorvane {

// ---- The comment file ----------------------------------------------------
// A 72-byte header that is never read, then the body.
inline constexpr std::uint32_t kCommentHeaderSize = 72;

// The body, from its first byte: EntryCount (2 bytes, signed), the entry
// table (CMT_ENTRY_SIZE bytes an entry), the trailer (8 bytes), then the
// text area, one fixed-width slot after another.
inline constexpr std::size_t kCommentCountAt = 0;
inline constexpr std::size_t kCommentCountSize = 2;
inline constexpr std::size_t kCommentEntriesAt = 2;
inline constexpr std::size_t kCommentTrailerSize = 8;

// An entry: Label (6 bytes), then SlotCount (4 bytes, signed). An entry
// whose first 8 bytes (its label and the two low bytes of its slot count)
// are all blanks ends the slots that are copied.
inline constexpr std::size_t kCommentLabelAt = 0;
inline constexpr std::size_t kCommentLabelSize = 6;
inline constexpr std::size_t kCommentSlotCountAt = 6;
inline constexpr std::size_t kCommentBlankTestSize = 8;
inline constexpr std::uint8_t kCommentBlank = 0x20;

// ---- The comment data buffer ---------------------------------------------
// The head (CMT_HEAD_SIZE bytes: Mark, Tag, SlotTotal, SlotWidth, 4 bytes
// each), the body's count, entry table and trailer, then the slots.
inline constexpr std::size_t kCommentMarkAt = 0;
inline constexpr std::size_t kCommentTagAt = 4;
inline constexpr std::size_t kCommentSlotTotalAt = 8;
inline constexpr std::size_t kCommentSlotWidthAt = 12;
inline constexpr std::uint32_t kCommentMark = 0xFFFFFFFFu;
inline constexpr std::uint8_t kCommentTag[] = {'0', '1', '0', '0'};
// A slot keeps at most its first 32 bytes in the buffer.
inline constexpr std::uint32_t kCommentMaxSlotWidth = 32;

static_assert(kCommentEntriesAt == kCommentCountAt + kCommentCountSize);
static_assert(kCommentMarkAt == offsetof(CMT_HEAD, Mark) && kCommentTagAt == offsetof(CMT_HEAD, Tag) &&
              sizeof(kCommentTag) == sizeof(CMT_HEAD::Tag));
static_assert(kCommentSlotTotalAt == offsetof(CMT_HEAD, SlotTotal) &&
              kCommentSlotWidthAt == offsetof(CMT_HEAD, SlotWidth));
static_assert(kCommentLabelAt == offsetof(CMT_ENTRY, Label) && kCommentLabelSize == sizeof(CMT_ENTRY::Label) &&
              kCommentSlotCountAt == offsetof(CMT_ENTRY, SlotCount));
static_assert(kCommentBlankTestSize <= CMT_ENTRY_SIZE);

// True for an entry (its 10 bytes, or as many as there are) whose first 8
// bytes are all blanks: the copy of slots stops there.
inline bool IsBlankEntry(ByteView entry) noexcept {
    for (std::size_t i = 0; i < kCommentBlankTestSize; ++i) {
        std::uint8_t b = 0;
        if (!entry.U8At(i, b) || b != kCommentBlank) return false;
    }
    return true;
}

}  // namespace quorvane
