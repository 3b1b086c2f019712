#include "AddressReader.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <span>
#include <utility>

#if defined(__SSE2__) || defined(__i386__)
#include <emmintrin.h>
#endif

#include "AddressScan.h"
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

// Tests the offset i exactly: a slot-20 record is applied; true for a settings block.
bool TestOffset(ByteView file, std::size_t i, std::uint8_t* table) noexcept {
    ByteView at;
    (void)file.Sub(i, file.size() - i, at);
    if (BytesAre(at, kFormRecordMarkAt, kFormRecordMark)) {
        ApplyRecord(at, table);
        return false;
    }
    return IsSettingsBlock(at);
}

// TestOffset for an offset whose whole slot-20 record (16 bytes) lies inside
// the file, where no read can fail: the same tests without the checks.
bool TestInside(const std::uint8_t* data, std::size_t i, std::uint8_t* table) noexcept {
    const std::uint8_t* at = data + i;
    if (at[kFormRecordMarkAt] == kFormRecordMark[0] && at[kFormRecordMarkAt + 1] == kFormRecordMark[1]) {
        for (const RecordForm& form : kRecordForms) {
            if (form.formByte != at[kFormRecordByteAt] || form.formChar != at[kFormRecordCharAt]) continue;
            SetSlot(table, kFormRecordSlot, form.copiesValue ? GetU16(at + kFormRecordValueAt) : form.setsValue);
            break;
        }
        return false;
    }
    return at[kSettingsTagAt] == kSettingsTag[0] && at[kSettingsTagAt + 1] == kSettingsTag[1] &&
           at[kSettingsTagAt + 2] == kSettingsTag[2] &&
           std::uint32_t{at[kSettingsLengthAt]} == kSettingsLengthPerEntry * std::uint32_t{at[kSettingsCountAt]} + kSettingsLengthBase;
}
static_assert(kFormRecordSize >= kSettingsCountAt + 1 && kFormRecordSize == kFormRecordValueAt + 2);

// A record mark or a block tag may stand at offset i of data, whose bytes i
// to i + 5 are all inside. Offsets where neither does need no test.
bool MayMatch(const std::uint8_t* data, std::size_t i) noexcept {
    return (data[i + kFormRecordMarkAt] == kFormRecordMark[0] && data[i + kFormRecordMarkAt + 1] == kFormRecordMark[1]) ||
           (data[i + kSettingsTagAt] == kSettingsTag[0] && data[i + kSettingsTagAt + 1] == kSettingsTag[1] &&
            data[i + kSettingsTagAt + 2] == kSettingsTag[2]);
}

// The bytes at and after an offset that MayMatch looks at.
constexpr std::size_t kMatchSpan = kSettingsTagAt + kSettingsTag.size();
static_assert(kMatchSpan >= kFormRecordMarkAt + kFormRecordMark.size());

// The offsets from i on, one at a time; 0 when no settings block starts there.
std::size_t ScanFrom(ByteView file, std::size_t i, std::uint8_t* table) noexcept {
    const std::size_t size = file.size();
    for (; i + kFormRecordSize <= size; ++i) {
        if (MayMatch(file.data(), i) && TestInside(file.data(), i, table)) return i;
    }
    for (; i + kMatchSpan <= size; ++i) {
        if (MayMatch(file.data(), i) && TestOffset(file, i, table)) return i;
    }
    for (; i < size; ++i) {
        if (TestOffset(file, i, table)) return i;
    }
    return 0;
}

#if defined(__SSE2__) || defined(__i386__)
#define QUORVANE_SCAN_SSE2 1

// 16 offsets at a time, every test made for all 16 at once: where a record
// mark stands and its form has an effect, and where a settings block
// starts (the tag, the length byte against the count, and no record mark).
// Only the last record before the block decides slot 20, so only that one
// is applied. Runs while the 16 offsets' whole records (16 bytes each) are
// inside; the rest goes one offset at a time. (No block starts at an
// offset below 256, so 0 can mean none.)
[[gnu::target("sse2"), gnu::always_inline]] inline __m128i Load16(const std::uint8_t* at) noexcept {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}
[[gnu::target("sse2"), gnu::always_inline]] inline __m128i Splat(std::uint8_t b) noexcept {
    return _mm_set1_epi8(static_cast<char>(b));
}

// A 32-bit Windows caller (one built for Microsoft's compiler) keeps the
// stack aligned to 4 bytes only; the vector values this function keeps on
// the stack need 16, so on 32-bit x86 it aligns the stack itself.
#if defined(__i386__)
#define QUORVANE_ALIGN_STACK gnu::force_align_arg_pointer,
#else
#define QUORVANE_ALIGN_STACK
#endif
[[QUORVANE_ALIGN_STACK gnu::target("sse2")]] std::size_t ScanSse2(ByteView file, std::uint8_t* table) noexcept {
    constexpr std::size_t kLanes = 16;
    const std::uint8_t* data = file.data();
    const std::size_t size = file.size();
    const __m128i markFirst = Splat(kFormRecordMark[0]), markSecondByte = Splat(kFormRecordMark[1]);
    const __m128i tag0 = Splat(kSettingsTag[0]), tag1 = Splat(kSettingsTag[1]), tag2 = Splat(kSettingsTag[2]);
    constexpr std::size_t kForms = std::size(kRecordForms);
    __m128i formBytes[kForms], formChars[kForms];
    for (std::size_t f = 0; f < kForms; ++f) {
        formBytes[f] = Splat(kRecordForms[f].formByte);
        formChars[f] = Splat(kRecordForms[f].formChar);
    }
    // The largest count whose length byte 4 x count + 6 fits in a byte.
    constexpr std::uint8_t kMaxCount = (255 - kSettingsLengthBase) / kSettingsLengthPerEntry;
    static_assert(kSettingsLengthPerEntry == 4, "the length byte is formed with two doublings");

    const __m128i lengthBase = Splat(kSettingsLengthBase), maxCount = Splat(kMaxCount);

    std::size_t last = 0;  // the last record with an effect so far; 0 for none
    auto applyLast = [&] {
        if (last != 0) (void)TestInside(data, last, table);
    };
    // The whole record mark (00 11) and the last two bytes of the tag (00 20)
    // at each of the 16 offsets from at: most offsets have neither.
    const auto mayMatch = [&](std::size_t at, __m128i& record, __m128i& tagEnd) __attribute__((target("sse2"), always_inline)) {
        record = _mm_and_si128(_mm_cmpeq_epi8(Load16(data + at + kFormRecordMarkAt), markFirst),
                               _mm_cmpeq_epi8(Load16(data + at + kFormRecordMarkAt + 1), markSecondByte));
        tagEnd = _mm_and_si128(_mm_cmpeq_epi8(Load16(data + at + kSettingsTagAt + 1), tag1),
                               _mm_cmpeq_epi8(Load16(data + at + kSettingsTagAt + 2), tag2));
    };
    // Every test for the 16 offsets from j, whose mark and tag ends are
    // given: the settings block found there, or 0. Records with an effect
    // update last.
    const auto group = [&](std::size_t j, __m128i record, __m128i tagEnd) __attribute__((target("sse2"), always_inline)) -> std::size_t {
        const __m128i formByte = Load16(data + j + kFormRecordByteAt);
        const __m128i formChar = Load16(data + j + kFormRecordCharAt);
        __m128i form = _mm_setzero_si128();
#pragma GCC unroll 8
        for (std::size_t f = 0; f < kForms; ++f) {
            form = _mm_or_si128(form, _mm_and_si128(_mm_cmpeq_epi8(formByte, formBytes[f]), _mm_cmpeq_epi8(formChar, formChars[f])));
        }
        const __m128i tag = _mm_and_si128(_mm_cmpeq_epi8(Load16(data + j + kSettingsTagAt), tag0), tagEnd);
        const __m128i count = Load16(data + j + kSettingsCountAt);
        const __m128i quadruple = _mm_add_epi8(_mm_add_epi8(count, count), _mm_add_epi8(count, count));
        const __m128i length = _mm_add_epi8(quadruple, lengthBase);
        const __m128i lengthFits = _mm_cmpeq_epi8(_mm_min_epu8(count, maxCount), count);
        const __m128i block = _mm_andnot_si128(
            record, _mm_and_si128(tag, _mm_and_si128(lengthFits, _mm_cmpeq_epi8(Load16(data + j + kSettingsLengthAt), length))));
        const unsigned effective = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(record, form)));
        const unsigned blocks = static_cast<unsigned>(_mm_movemask_epi8(block));
        if (blocks != 0) {
            const unsigned first = static_cast<unsigned>(__builtin_ctz(blocks));
            const unsigned before = effective & ((1u << first) - 1);
            if (before != 0) last = j + 31 - static_cast<std::size_t>(__builtin_clz(before));
            return j + first;
        }
        if (effective != 0) last = j + 31 - static_cast<std::size_t>(__builtin_clz(effective));
        return 0;
    };
    std::size_t i = kAddressScanStart;
    // Two groups at a time, then one.
    for (; i + 2 * kLanes - 1 + kFormRecordSize <= size; i += 2 * kLanes) {
        __m128i record, tagEnd, record2, tagEnd2;
        mayMatch(i, record, tagEnd);
        mayMatch(i + kLanes, record2, tagEnd2);
        const __m128i any = _mm_or_si128(record, tagEnd);
        const __m128i any2 = _mm_or_si128(record2, tagEnd2);
        if (_mm_movemask_epi8(_mm_or_si128(any, any2)) == 0) continue;
        std::size_t found = _mm_movemask_epi8(any) != 0 ? group(i, record, tagEnd) : 0;
        if (found == 0 && _mm_movemask_epi8(any2) != 0) found = group(i + kLanes, record2, tagEnd2);
        if (found != 0) {
            applyLast();
            return found;
        }
    }
    for (; i + kLanes - 1 + kFormRecordSize <= size; i += kLanes) {
        __m128i record, tagEnd;
        mayMatch(i, record, tagEnd);
        if (_mm_movemask_epi8(_mm_or_si128(record, tagEnd)) == 0) continue;
        if (const std::size_t found = group(i, record, tagEnd); found != 0) {
            applyLast();
            return found;
        }
    }
    applyLast();
    return ScanFrom(file, i, table);
}
#endif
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

bool VectorScanAvailable() noexcept {
#if defined(__SSE2__)
    return true;
#elif defined(QUORVANE_SCAN_SSE2)
    return __builtin_cpu_supports("sse2");
#else
    return false;
#endif
}

ScanPath BestScanPath() noexcept { return VectorScanAvailable() ? ScanPath::kVector : ScanPath::kPortable; }

std::size_t ScanForSettingsBlock(ByteView file, std::uint8_t* table, ScanPath path) noexcept {
    if (file.size() <= kAddressScanStart) return 0;
#ifdef QUORVANE_SCAN_SSE2
    if (path == ScanPath::kVector && VectorScanAvailable()) return ScanSse2(file, table);
#else
    (void)path;
#endif
    return ScanFrom(file, kAddressScanStart, table);
}

ReadResult ParseParameter(ByteView file) noexcept {
    if (file.size() <= kAddressScanStart) {
        return ReadResult::Refuse(Status::kTooShort, Place::kFileSize, file.size(), kAddressMinimumSize);
    }

    Block table = AllocateBlock(ADDR_TABLE_SIZE);
    if (!table) return ReadResult::Fail(Status::kOutOfMemory);
    std::memset(table.get(), 0, ADDR_TABLE_SIZE);
    for (const InitialSlot& initial : kInitialSlots) SetSlot(table.get(), initial.slot, initial.value);

    const std::size_t found = ScanForSettingsBlock(file, table.get(), BestScanPath());
    // The search runs to the end of the file when it finds no block.
    if (found == 0) return ReadResult::Refuse(Status::kNoSettingsBlock, Place::kFileOffset, file.size(), kAddressScanStart);
    ApplyEntries(ByteView(file.data() + found, file.size() - found), table.get());
    return ReadResult::Ok(std::move(table), static_cast<std::int32_t>(ADDR_TABLE_SIZE));
}

ReadResult ReadParameterFile(const char* path) noexcept {
    FileBytes file = ReadFileBytes(path, kAddressFilePlan);
    if (file.status != Status::kOk) return ReadResult::Fail(file.status);
    return ParseParameter(file.View());
}

}  // namespace quorvane
