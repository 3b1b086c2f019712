#include "AddressReader.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <span>
#include <utility>

#include "common/Block.h"
#include "file/FileBytes.h"

namespace quorvane {

namespace {

// The whole file is read from offset 0, with no positioning.
constexpr FilePlan kAddressFilePlan = {kAddressMinimumSize, 0};
static_assert(IsSoundPlan(kAddressFilePlan));

void SetSlot(std::uint8_t* table, std::size_t slot, std::uint16_t value) noexcept {
    PutU16(table + slot * kAddressSlotSize, value);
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
    if (!at.U8At(kFormRecordByteAt, formByte) || !at.U8At(kFormRecordCharAt, formChar)) return;
    for (const RecordForm& form : kRecordForms) {
        if (form.formByte != formByte || form.formChar != formChar) continue;
        std::uint16_t value = form.setsValue;
        if (form.copiesValue && !at.U16At(kFormRecordValueAt, value)) return;
        SetSlot(table, kFormRecordSlot, value);
        return;
    }
}

// True when a settings block header starts at the start of at. The length
// byte is compared in 32 bits, so a count above 62 never matches.
bool IsSettingsBlock(ByteView at) noexcept {
    std::uint8_t length = 0;
    std::uint8_t count = 0;
    if (!BytesAre(at, kSettingsTagAt, kSettingsTag)) return false;
    if (!at.U8At(kSettingsLengthAt, length) || !at.U8At(kSettingsCountAt, count)) return false;
    return std::uint32_t{length} == kSettingsLengthPerEntry * std::uint32_t{count} + kSettingsLengthBase;
}

// The scan: every offset from 256 on is tested first as a slot-20 record and,
// when it does not begin with the record mark, as a settings block. Records
// set slot 20 as they are met. Ends at the first settings block, with block
// viewing the file from there to its end; false when there is none.
bool ScanForSettingsBlock(ByteView file, std::uint8_t* table, ByteView& block) noexcept {
    for (std::size_t i = kAddressScanStart; i < file.size(); ++i) {
        ByteView at;
        (void)file.Sub(i, file.size() - i, at);
        if (BytesAre(at, kFormRecordMarkAt, kFormRecordMark)) {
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
    if (!block.U8At(kSettingsCountAt, count)) return;
    for (std::size_t k = 0; k < count; ++k) {
        ByteView entry;
        // An entry not wholly inside the file is passed over, and so is every one after it.
        if (!block.Sub(kSettingsEntriesAt + kSettingSize * k, kSettingSize, entry)) return;
        std::uint8_t code = 0;
        std::uint8_t flag = 0;
        std::uint16_t value = 0;
        if (!entry.U8At(kSettingCodeAt, code) || !entry.U8At(kSettingFlagAt, flag) ||
            !entry.U16At(kSettingValueAt, value)) {
            continue;
        }
        if (flag > kSettingFlagMax) continue;
        for (std::uint8_t slot : kSlotsBySettingCode[code]) {
            if (slot == kNoSlot) break;
            SetSlot(table, slot, value);
        }
    }
}

}  // namespace

ReadResult ParseAddress(ByteView file) noexcept {
    if (file.size() <= kAddressScanStart) {
        return ReadResult::Refuse(Status::kTooShort, Place::kFileSize, file.size(), kAddressMinimumSize);
    }

    Block table = AllocateBlock(ADDR_TABLE_SIZE);
    if (!table) return ReadResult::Fail(Status::kOutOfMemory);
    std::memset(table.get(), 0, ADDR_TABLE_SIZE);
    for (const InitialSlot& initial : kInitialSlots) SetSlot(table.get(), initial.slot, initial.value);

    ByteView block;
    // The search runs to the end of the file when it finds no block.
    if (!ScanForSettingsBlock(file, table.get(), block)) {
        return ReadResult::Refuse(Status::kNoSettingsBlock, Place::kFileOffset, file.size(), kAddressScanStart);
    }
    ApplyEntries(block, table.get());
    return ReadResult::Ok(std::move(table), static_cast<std::int32_t>(ADDR_TABLE_SIZE));
}

ReadResult ReadAddressFile(const char* path) noexcept {
    FileBytes file = ReadFileBytes(path, kAddressFilePlan);
    if (file.status != Status::kOk) return ReadResult::Fail(file.status);
    return ParseAddress(file.View());
}

}  // namespace quorvane
