#include "AddressReader.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <span>
#include <utility>

#include "common/Block.h"
#include "file/TFile.h"

namespace quorvane {

namespace {

// The address table: 25 slots of 2 bytes, slot s at table bytes 2s and 2s + 1.
constexpr std::size_t kSlotSize = 2;
static_assert(kAddressSlotCount * kSlotSize == kAddressTableSize);

// The slots that do not start at 0.
struct InitialSlot {
    std::uint8_t slot;
    std::uint16_t value;
};
constexpr InitialSlot kInitialSlots[] = {
    {2, 1024},   // bytes 00 04
    {5, 1024},   // bytes 00 04
    {16, 2048},  // bytes 00 08
    {17, 2048},  // bytes 00 08
};

// Bytes 0 to 255 of the file are never examined; the scan starts here.
constexpr std::size_t kScanStart = 256;

// A slot-20 record, from its first byte (16 bytes, six of them examined):
//   0   2  the mark 00 11
//   2   1  form byte
//   3   1  form character
//   4  10  not examined
//  14   2  value, read only by the forms that copy it
constexpr std::size_t kRecordSlot = 20;
constexpr std::size_t kRecordMarkOffset = 0;
constexpr std::array<std::uint8_t, 2> kRecordMark = {0x00, 0x11};
constexpr std::size_t kRecordFormByteOffset = 2;
constexpr std::size_t kRecordFormCharOffset = 3;
constexpr std::size_t kRecordValueOffset = 14;

// The forms that change slot 20, in the order they are tested; every other
// pair of form byte and form character leaves it as it is.
struct RecordForm {
    std::uint8_t formByte;
    std::uint8_t formChar;
    bool copiesValue;         // slot 20 takes the record's value (record bytes 14-15)
    std::uint16_t setsValue;  // otherwise slot 20 takes this
};
constexpr RecordForm kRecordForms[] = {
    {0x00, 0x30, false, 0},  // 00 '0'
    {0x01, 0x31, false, 1},  // 01 '1'
    {0x01, 0x32, false, 1},  // 01 '2'
    {0x01, 0x33, false, 1},  // 01 '3'
    {0x02, 0x31, true, 0},   // 02 '1'
    {0x02, 0x32, true, 0},   // 02 '2'
    {0x02, 0x33, true, 0},   // 02 '3'
};

// A settings block, from its first byte (8 bytes, then the entries):
//   0   2  not examined (00 11 there makes the offset a slot-20 record instead)
//   2   1  4 x count + 6: the bytes from block offset 2 to the end of the last entry
//   3   3  the tag 00 00 20
//   6   1  count, unsigned
//   7   1  not examined
//   8      count entries of 4 bytes, entry k at 8 + 4k
constexpr std::size_t kBlockLengthOffset = 2;
constexpr std::size_t kBlockTagOffset = 3;
constexpr std::array<std::uint8_t, 3> kBlockTag = {0x00, 0x00, 0x20};
constexpr std::size_t kBlockCountOffset = 6;
constexpr std::size_t kBlockEntriesOffset = 8;
constexpr std::uint32_t kBlockLengthPerEntry = 4;
constexpr std::uint32_t kBlockLengthBase = 6;

// A setting entry (4 bytes):
//   0   1  entry code
//   1   1  0 or 1; anything greater passes the entry over
//   2   2  value
constexpr std::size_t kEntrySize = 4;
constexpr std::size_t kEntryCodeOffset = 0;
constexpr std::size_t kEntryFlagOffset = 1;
constexpr std::size_t kEntryValueOffset = 2;
constexpr std::uint8_t kEntryFlagMax = 1;

// The slots an entry code writes, in order; kNoSlot ends the list. The
// codes not listed are passed over.
constexpr std::uint8_t kNoSlot = 0xFF;
using SlotList = std::array<std::uint8_t, 3>;
struct EntryCodeRow {
    std::uint8_t code;
    SlotList slots;
};
constexpr EntryCodeRow kEntryCodeRows[] = {
    {0x90, {6, kNoSlot, kNoSlot}},   // 144
    {0x92, {7, kNoSlot, kNoSlot}},   // 146
    {0x9C, {9, kNoSlot, kNoSlot}},   // 156
    {0x9D, {10, kNoSlot, kNoSlot}},  // 157
    {0xA0, {8, kNoSlot, kNoSlot}},   // 160
    {0xA1, {18, kNoSlot, kNoSlot}},  // 161
    {0xA8, {0, kNoSlot, kNoSlot}},   // 168
    {0xB4, {1, kNoSlot, kNoSlot}},   // 180
    {0xB5, {19, kNoSlot, kNoSlot}},  // 181
    {0xC2, {3, 11, 12}},             // 194: slots 11 and 12 repeat slot 3
    {0xC5, {4, 13, 14}},             // 197: slots 13 and 14 repeat slot 4
};

constexpr std::size_t kCodeCount = 256;
constexpr SlotList kNoSlots = {kNoSlot, kNoSlot, kNoSlot};

constexpr std::array<SlotList, kCodeCount> kSlotsByCode = [] {
    std::array<SlotList, kCodeCount> table{};
    for (SlotList& slots : table) slots = kNoSlots;
    for (const EntryCodeRow& row : kEntryCodeRows) table[row.code] = row.slots;
    return table;
}();

constexpr bool EntryCodeRowsAreSound() {
    for (std::size_t r = 0; r < std::size(kEntryCodeRows); ++r) {
        for (std::size_t q = 0; q < r; ++q) {
            if (kEntryCodeRows[q].code == kEntryCodeRows[r].code) return false;
        }
        for (std::uint8_t slot : kEntryCodeRows[r].slots) {
            if (slot != kNoSlot && slot >= kAddressSlotCount) return false;
        }
        if (kEntryCodeRows[r].slots[0] == kNoSlot) return false;
    }
    return true;
}
static_assert(EntryCodeRowsAreSound(), "each code once, each writing at least one slot, all slots inside the table");
static_assert(kRecordSlot < kAddressSlotCount);

void SetSlot(std::uint8_t* table, std::size_t slot, std::uint16_t value) noexcept {
    PutU16(table + slot * kSlotSize, value);
}

// True when the bytes at offset of at equal expected; false also when any
// of them lies outside at.
bool BytesAre(ByteView at, std::size_t offset, std::span<const std::uint8_t> expected) noexcept {
    for (std::size_t k = 0; k < expected.size(); ++k) {
        std::uint8_t b = 0;
        if (!at.U8At(offset + k, b) || b != expected[k]) return false;
    }
    return true;
}

// A slot-20 record at the start of at (which begins with the mark): sets
// slot 20 by its form. A form that copies the value leaves slot 20 as it is
// when the value's two bytes are not both inside.
void ApplyRecord(ByteView at, std::uint8_t* table) noexcept {
    std::uint8_t formByte = 0;
    std::uint8_t formChar = 0;
    if (!at.U8At(kRecordFormByteOffset, formByte) || !at.U8At(kRecordFormCharOffset, formChar)) return;
    for (const RecordForm& form : kRecordForms) {
        if (form.formByte != formByte || form.formChar != formChar) continue;
        std::uint16_t value = form.setsValue;
        if (form.copiesValue && !at.U16At(kRecordValueOffset, value)) return;
        SetSlot(table, kRecordSlot, value);
        return;
    }
}

// True when a settings block header starts at the start of at. The length
// byte is compared in 32 bits, so a count above 62 never matches.
bool IsSettingsBlock(ByteView at) noexcept {
    std::uint8_t length = 0;
    std::uint8_t count = 0;
    if (!BytesAre(at, kBlockTagOffset, kBlockTag)) return false;
    if (!at.U8At(kBlockLengthOffset, length) || !at.U8At(kBlockCountOffset, count)) return false;
    return std::uint32_t{length} == kBlockLengthPerEntry * std::uint32_t{count} + kBlockLengthBase;
}

// The scan: every offset from 256 on is tested first as a slot-20 record and,
// when it does not begin with the record mark, as a settings block. Records
// set slot 20 as they are met. Ends at the first settings block, with block
// viewing the file from there to its end; false when there is none.
bool ScanForSettingsBlock(ByteView file, std::uint8_t* table, ByteView& block) noexcept {
    for (std::size_t i = kScanStart; i < file.size(); ++i) {
        ByteView at;
        (void)file.Sub(i, file.size() - i, at);
        if (BytesAre(at, kRecordMarkOffset, kRecordMark)) {
            ApplyRecord(at, table);
        } else if (IsSettingsBlock(at)) {
            block = at;
            return true;
        }
    }
    return false;
}

// The walk over the block's entries in file order. Entries passed over still
// count; a later entry overwrites what an earlier one with its code wrote.
void ApplyEntries(ByteView block, std::uint8_t* table) noexcept {
    std::uint8_t count = 0;
    if (!block.U8At(kBlockCountOffset, count)) return;
    for (std::size_t k = 0; k < count; ++k) {
        ByteView entry;
        // An entry not wholly inside the file is passed over, and so is every one after it.
        if (!block.Sub(kBlockEntriesOffset + kEntrySize * k, kEntrySize, entry)) return;
        std::uint8_t code = 0;
        std::uint8_t flag = 0;
        std::uint16_t value = 0;
        if (!entry.U8At(kEntryCodeOffset, code) || !entry.U8At(kEntryFlagOffset, flag) ||
            !entry.U16At(kEntryValueOffset, value)) {
            continue;
        }
        if (flag > kEntryFlagMax) continue;
        for (std::uint8_t slot : kSlotsByCode[code]) {
            if (slot == kNoSlot) break;
            SetSlot(table, slot, value);
        }
    }
}

}  // namespace

ReadResult ParseAddress(ByteView file) noexcept {
    if (file.size() <= kScanStart) return ReadResult::Fail(Status::kTooShort);

    Block table = AllocateBlock(kAddressTableSize);
    if (!table) return ReadResult::Fail(Status::kOutOfMemory);
    std::memset(table.get(), 0, kAddressTableSize);
    for (const InitialSlot& initial : kInitialSlots) SetSlot(table.get(), initial.slot, initial.value);

    ByteView block;
    if (!ScanForSettingsBlock(file, table.get(), block)) return ReadResult::Fail(Status::kNoSettingsBlock);
    ApplyEntries(block, table.get());
    return ReadResult::Ok(std::move(table), static_cast<std::int32_t>(kAddressTableSize));
}

ReadResult ReadAddressFile(const char* path) noexcept {
    TFile file;
    file.Open(path, kGenericRead | kGenericWrite, kOpenAlways);
    // A failed open reports all bits set, which as a signed size is -1.
    const std::int32_t size = static_cast<std::int32_t>(file.GetSize());
    if (size <= static_cast<std::int32_t>(kScanStart)) return ReadResult::Fail(Status::kTooShort);

    Block copy = AllocateBlock(static_cast<std::size_t>(size));
    if (!copy) return ReadResult::Fail(Status::kOutOfMemory);
    // The open leaves the position at 0. Only the bytes that arrived are ever examined.
    const std::uint32_t arrived = file.Read(copy.get(), static_cast<std::uint32_t>(size));
    file.Close();
    return ParseAddress(ByteView(copy.get(), arrived));
}

}  // namespace quorvane
