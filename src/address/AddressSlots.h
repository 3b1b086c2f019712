// What each slot of the address table holds, from the reader's own tables
// (AddressLayout.h): the group it belongs to, the entry code that writes it,
// its initial value, and a name made of those ("CODE_194", "COPY_194_A",
// "RECORD", "FIXED_2").
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "AddressLayout.h"

namespace quorvane {

enum class SlotGroup : std::uint8_t {
    kEntry,   // written by the settings block's entries of one code
    kCopy,    // repeats an entry slot each time that slot's code is applied
    kRecord,  // slot 20: written by the slot-20 records ahead of the settings block
    kFixed,   // always holds its initial value
};

struct SlotInfo {
    SlotGroup group = SlotGroup::kFixed;
    std::uint8_t code = 0;      // kEntry, kCopy: the entry code that writes it
    std::uint8_t copyOf = 0;    // kCopy: the entry slot it repeats
    std::uint16_t initial = 0;  // the value it starts with
};

constexpr SlotInfo SlotInfoOf(std::size_t slot) {
    SlotInfo info;
    for (const InitialSlot& s : kInitialSlots) {
        if (s.slot == slot) info.initial = s.value;
    }
    for (const SettingCodeRow& row : kSettingCodeRows) {
        for (std::size_t k = 0; k < row.slots.size(); ++k) {
            if (row.slots[k] != slot) continue;
            info.group = k == 0 ? SlotGroup::kEntry : SlotGroup::kCopy;
            info.code = row.code;
            info.copyOf = k == 0 ? 0 : row.slots[0];
        }
    }
    if (slot == kFormRecordSlot) info.group = SlotGroup::kRecord;
    return info;
}

inline constexpr std::array<SlotInfo, ADDR_SLOT_COUNT> kSlotInfo = [] {
    std::array<SlotInfo, ADDR_SLOT_COUNT> info{};
    for (std::size_t slot = 0; slot < info.size(); ++slot) info[slot] = SlotInfoOf(slot);
    return info;
}();

// The slots' names, one per slot; checked against the tables below.
inline constexpr std::array<std::string_view, ADDR_SLOT_COUNT> kSlotNames = {
    "CODE_168",   "CODE_180",   "FIXED_2",    "CODE_194",   "CODE_197",  "FIXED_5",  "CODE_144",
    "CODE_146",   "CODE_160",   "CODE_156",   "CODE_157",   "COPY_194_A", "COPY_194_B", "COPY_197_A",
    "COPY_197_B", "FIXED_15",   "FIXED_16",   "FIXED_17",   "CODE_161",  "CODE_181", "RECORD",
    "FIXED_21",   "FIXED_22",   "FIXED_23",   "FIXED_24",
};

const char* SlotGroupName(SlotGroup group) noexcept;  // "entry", "copy", "record", "fixed"

namespace detail {
// name is prefix, then the decimal n, then (when given) suffix, and nothing else.
constexpr bool NameIs(std::string_view name, std::string_view prefix, unsigned n, std::string_view suffix = {}) {
    char digits[4] = {};
    std::size_t count = 0;
    for (unsigned v = n; count == 0 || v != 0; v /= 10) digits[count++] = static_cast<char>('0' + v % 10);
    if (name.size() != prefix.size() + count + suffix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (name[i] != prefix[i]) return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (name[prefix.size() + i] != digits[count - 1 - i]) return false;
    }
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        if (name[prefix.size() + count + i] != suffix[i]) return false;
    }
    return true;
}
constexpr bool SlotNameFits(std::size_t slot) {
    const SlotInfo& info = kSlotInfo[slot];
    const std::string_view name = kSlotNames[slot];
    switch (info.group) {
        case SlotGroup::kEntry: return NameIs(name, "CODE_", info.code);
        // _A for the first copy of a code, _B for the second
        case SlotGroup::kCopy:
            return NameIs(name, "COPY_", info.code,
                          kSlotInfo[slot - 1].group == SlotGroup::kCopy && kSlotInfo[slot - 1].code == info.code ? "_B" : "_A");
        case SlotGroup::kRecord: return name == "RECORD";
        case SlotGroup::kFixed: return NameIs(name, "FIXED_", static_cast<unsigned>(slot));
    }
    return false;
}
constexpr bool SlotNamesFitTheTables() {
    for (std::size_t slot = 0; slot < ADDR_SLOT_COUNT; ++slot) {
        if (!SlotNameFits(slot)) return false;
    }
    return true;
}
}  // namespace detail
static_assert(detail::SlotNamesFitTheTables(), "each slot's name says its group and its code or number");

}  // namespace quorvane
