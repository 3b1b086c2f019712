// Every byte position, size, form and code of the parameter file and the
// address table, named once. The table's sizes are those of Quorvane.h
// (ADDR_SLOT_COUNT, ADDR_TABLE_SIZE).
#pragma once

#include <Quorvane.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace quorvane {

// The address table: 25 slots of 2 bytes, slot s at table bytes 2s and 2s + 1.
inline constexpr std::size_t kAddressSlotSize = 2;
static_assert(ADDR_SLOT_COUNT * kAddressSlotSize == ADDR_TABLE_SIZE);

// The slots that do not start at 0.
struct InitialSlot {
    std::uint8_t slot;
    std::uint16_t value;
};
inline constexpr InitialSlot kInitialSlots[] = {
    {2, 1024},   // bytes 00 04
    {5, 1024},   // bytes 00 04
    {16, 2048},  // bytes 00 08
    {17, 2048},  // bytes 00 08
};

// Bytes 0 to 255 of the file are never examined; the scan starts here.
inline constexpr std::size_t kAddressScanStart = 256;

// A slot-20 record, from its first byte (16 bytes, six of them examined):
//   0   2  the mark 00 11
//   2   1  form byte
//   3   1  form character
//   4  10  not examined
//  14   2  value, read only by the forms that copy it
inline constexpr std::size_t kFormRecordSlot = 20;
inline constexpr std::size_t kFormRecordMarkAt = 0;
inline constexpr std::array<std::uint8_t, 2> kFormRecordMark = {0x00, 0x11};
inline constexpr std::size_t kFormRecordByteAt = 2;
inline constexpr std::size_t kFormRecordCharAt = 3;
inline constexpr std::size_t kFormRecordValueAt = 14;

// The forms that change slot 20, in the order they are tested; every other
// pair of form byte and form character leaves it as it is.
struct RecordForm {
    std::uint8_t formByte;
    std::uint8_t formChar;
    bool copiesValue;         // slot 20 takes the record's value (record bytes 14-15)
    std::uint16_t setsValue;  // otherwise slot 20 takes this
};
inline constexpr RecordForm kRecordForms[] = {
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
inline constexpr std::size_t kSettingsLengthAt = 2;
inline constexpr std::size_t kSettingsTagAt = 3;
inline constexpr std::array<std::uint8_t, 3> kSettingsTag = {0x00, 0x00, 0x20};
inline constexpr std::size_t kSettingsCountAt = 6;
inline constexpr std::size_t kSettingsEntriesAt = 8;
inline constexpr std::uint32_t kSettingsLengthPerEntry = 4;
inline constexpr std::uint32_t kSettingsLengthBase = 6;

// A setting entry (4 bytes):
//   0   1  entry code
//   1   1  0 or 1; anything greater passes the entry over
//   2   2  value
inline constexpr std::size_t kSettingSize = 4;
inline constexpr std::size_t kSettingCodeAt = 0;
inline constexpr std::size_t kSettingFlagAt = 1;
inline constexpr std::size_t kSettingValueAt = 2;
inline constexpr std::uint8_t kSettingFlagMax = 1;

// The slots an entry code writes, in order; kNoSlot ends the list. The
// codes not listed are passed over.
inline constexpr std::uint8_t kNoSlot = 0xFF;
using SlotList = std::array<std::uint8_t, 3>;
struct SettingCodeRow {
    std::uint8_t code;
    SlotList slots;
};
inline constexpr SettingCodeRow kSettingCodeRows[] = {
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

inline constexpr std::size_t kSettingCodeCount = 256;
inline constexpr SlotList kNoSlots = {kNoSlot, kNoSlot, kNoSlot};

inline constexpr std::array<SlotList, kSettingCodeCount> kSlotsBySettingCode = [] {
    std::array<SlotList, kSettingCodeCount> table{};
    for (SlotList& slots : table) slots = kNoSlots;
    for (const SettingCodeRow& row : kSettingCodeRows) table[row.code] = row.slots;
    return table;
}();

inline constexpr bool SettingCodeRowsAreSound() {
    for (std::size_t r = 0; r < std::size(kSettingCodeRows); ++r) {
        for (std::size_t q = 0; q < r; ++q) {
            if (kSettingCodeRows[q].code == kSettingCodeRows[r].code) return false;
        }
        for (std::uint8_t slot : kSettingCodeRows[r].slots) {
            if (slot != kNoSlot && slot >= ADDR_SLOT_COUNT) return false;
        }
        if (kSettingCodeRows[r].slots[0] == kNoSlot) return false;
    }
    return true;
}
static_assert(SettingCodeRowsAreSound(), "each code once, each writing at least one slot, all slots inside the table");
static_assert(kFormRecordSlot < ADDR_SLOT_COUNT);

// Files of 256 bytes or fewer are refused before any byte is examined.
inline constexpr std::uint32_t kAddressMinimumSize = kAddressScanStart + 1;
// A slot-20 record is 16 bytes long; the settings block's entries follow its 8-byte head.
inline constexpr std::size_t kFormRecordSize = 16;
inline constexpr std::size_t kSettingsHeadSize = kSettingsEntriesAt;

}  // namespace quorvane
