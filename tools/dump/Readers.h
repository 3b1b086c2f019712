// The one place where the dumper calls the readers and reads their result
// layouts. Everything else in the tool sees the views below.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/Block.h"
#include "common/ByteView.h"
#include "common/Status.h"

namespace quorvane::dump {

enum class Kind { kProgram, kComment, kParameter };

const char* KindName(Kind kind) noexcept;
// The kind from a name ending in .program.bin, .comment.bin or .parameter.bin.
bool KindFromName(std::string_view name, Kind& kind) noexcept;

// The reader over a whole file held in memory (size bytes in file, which it
// takes). A program's body is handed to the reader in the same block, as the
// library's own file step does, so no second copy of a large file is made.
ReadResult Read(Kind kind, Block file, std::size_t size) noexcept;

// How much of the file a dump shows as its header: the bytes ahead of what
// the reader walks (none for a parameter file).
std::size_t HeaderSize(Kind kind) noexcept;

// A refusal for people and for JSON: a stable code, the reason in words with
// where it happened, and whether the export stores 0 through outLen.
struct Refusal {
    const char* code;
    std::string reason;
    bool storesZeroLength;
};
Refusal Explain(const ReadResult& r);

// Flag bits of an entry, with their names, in bit order.
struct FlagName {
    std::uint16_t bit;
    const char* name;
};
extern const FlagName kFlagNames[5];

// A ladder data buffer.
class ProgramView {
public:
    struct Entry {
        std::uint32_t index;   // 1 .. Entries() - 1
        std::uint32_t offset;  // of the record in the record area
        std::uint16_t step;
        std::uint16_t flags;
    };
    ProgramView(const std::uint8_t* buffer, std::size_t length) noexcept;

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

    static bool StartsBlock(std::uint16_t flags) noexcept;
    static bool EndsBlock(std::uint16_t flags) noexcept;
    static bool EndsProgram(std::uint16_t flags) noexcept;
    // "plain", "code52" or "code60", from the flags of a block's last entry.
    static const char* BlockKind(std::uint16_t flags) noexcept;

private:
    const std::uint8_t* buffer_;
    std::uint32_t tableSize_ = 0;
    std::uint32_t entries_ = 0;
    ByteView records_;
};

// A comment data buffer.
class CommentView {
public:
    CommentView(const std::uint8_t* buffer, std::size_t length) noexcept;

    ByteView Mark() const noexcept;
    ByteView Tag() const noexcept;
    std::int32_t SlotTotal() const noexcept;
    std::int32_t SlotWidth() const noexcept;
    std::int16_t EntryCount() const noexcept;
    ByteView Label(int entry) const noexcept;
    std::int32_t SlotCount(int entry) const noexcept;
    // True for an entry whose first 8 bytes are blanks: the copy of slots stops there.
    bool IsBlank(int entry) const noexcept;
    ByteView Trailer() const noexcept;
    // The slots the buffer holds (the reader stops copying at a blank entry).
    std::uint32_t CopiedSlots() const noexcept { return copied_; }
    ByteView Slot(std::uint32_t index) const noexcept;

private:
    ByteView buffer_;
    std::size_t slotsAt_ = 0;
    std::uint32_t copied_ = 0;
};

// The address table.
class AddressView {
public:
    explicit AddressView(const std::uint8_t* table) noexcept : table_(table) {}
    static constexpr int kSlots = 25;
    std::uint16_t Slot(int slot) const noexcept;
    ByteView Bytes() const noexcept;

private:
    const std::uint8_t* table_;
};

}  // namespace quorvane::dump
