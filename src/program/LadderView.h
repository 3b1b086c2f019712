// A view of a ladder data buffer, the program reader's result: its header
// entry, its step-index entries, its circuit blocks and its record area.
// Never owns the buffer; every read is checked against its length.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ProgramLayout.h"
#include "common/ByteView.h"

namespace quorvane {

class LadderView {
public:
    struct Entry {
        std::uint32_t index = 0;   // 1 .. Entries() - 1
        std::uint32_t offset = 0;  // of the record in the record area
        std::uint16_t step = 0;
        std::uint16_t flags = 0;
    };
    // A circuit block: the entries from a BLK_START mark to a BLK_END mark.
    struct Block {
        std::uint32_t number = 0;  // from 1
        Entry first, last;
        std::uint16_t kind = 0;    // BLK_CODE52, BLK_CODE60 or 0, from its last entry
        bool programEnd = false;   // its last entry carries PRG_END
        std::uint32_t EntryCount() const noexcept { return last.index - first.index + 1; }
    };

    LadderView(const std::uint8_t* buffer, std::size_t length) noexcept;

    std::uint32_t TableSize() const noexcept { return tableSize_; }
    std::uint16_t ProgramSize() const noexcept;
    std::uint16_t EntryTotal() const noexcept;
    // Entries in the table, the header entry included (not cut to 16 bits).
    std::uint32_t Entries() const noexcept { return entries_; }
    Entry EntryAt(std::uint32_t index) const noexcept;
    // The record area: the program body byte for byte.
    ByteView Records() const noexcept { return records_; }
    // The record at offset: its length byte's worth of bytes, or what is left
    // of the area when the record runs past its end.
    ByteView RecordAt(std::uint32_t offset) const noexcept;
    // The record's code byte (0 past the end of the area).
    std::uint8_t CodeAt(std::uint32_t offset) const noexcept;

    // The circuit blocks in order: from entry 1, each call gives the block
    // that begins at or after entry next and moves next past it; false when
    // there is none.
    bool NextBlock(std::uint32_t& next, std::uint32_t& number, Block& block) const noexcept;
    std::uint32_t CountBlocks() const noexcept;

private:
    const std::uint8_t* buffer_;
    std::uint32_t tableSize_ = 0;
    std::uint32_t entries_ = 0;
    ByteView records_;
};

// "plain", "code52" or "code60": the kind a block's last entry gives it.
const char* BlockKindName(std::uint16_t flags) noexcept;

// The marks' names in bit order, as the header names them.
struct FlagName {
    std::uint16_t bit;
    const char* name;
};
inline constexpr FlagName kFlagNames[] = {
    {BLK_START, "BLK_START"}, {BLK_END, "BLK_END"}, {BLK_CODE52, "BLK_CODE52"}, {PRG_END, "PRG_END"}, {BLK_CODE60, "BLK_CODE60"},
};

}  // namespace quorvane
