#include "AddressReader.h"

#include <cstring>
#include <initializer_list>
#include <span>
#include <utility>

#include "AddressPrefilter.h"
#include "AddressScan.h"
#include "AddressSlots.h"
#include "file/FileBytes.h"

namespace quorvane {

namespace {

// The whole file is read from offset 0, with no positioning.
constexpr FilePlan kAddressFilePlan = {kAddressMinimumSize, 0};
static_assert(IsSoundPlan(kAddressFilePlan));

void SetSlot(std::uint8_t* table, std::size_t slot, std::uint16_t value) noexcept {
    PutU16(table + slot * kAddressSlotSize, value);
}

void InitialTable(std::uint8_t* table) noexcept {
    std::memset(table, 0, ADDR_TABLE_SIZE);
    for (const InitialSlot& initial : kInitialSlots) SetSlot(table, initial.slot, initial.value);
}

// What the entries of the settings block at block (its first byte) do, in
// file order. Entries passed over still count; a later entry overwrites what
// an earlier one with its code wrote; an entry not wholly inside the file is
// passed over, and so is every one after it.
struct EntriesApplied {
    std::size_t inside = 0;
    std::size_t applied = 0;
};
EntriesApplied ApplyEntries(ByteView file, std::size_t block, std::uint8_t* table, std::size_t* writtenAt) noexcept {
    EntriesApplied done;
    ByteView at;
    std::uint8_t count = 0;
    if (!file.Sub(block, file.size() - block, at) || !at.U8At(kSettingsCountAt, count)) return done;
    for (std::size_t k = 0; k < count; ++k) {
        ByteView entry;
        const std::size_t offset = kSettingsEntriesAt + kSettingSize * k;
        if (!at.Sub(offset, kSettingSize, entry)) break;
        ++done.inside;
        std::uint8_t code = 0;
        std::uint8_t flag = 0;
        std::uint16_t value = 0;
        if (!entry.U8At(kSettingCodeAt, code) || !entry.U8At(kSettingFlagAt, flag) ||
            !entry.U16At(kSettingValueAt, value) || flag > kSettingFlagMax || kSlotsBySettingCode[code][0] == kNoSlot) {
            continue;
        }
        ++done.applied;
        for (std::uint8_t slot : kSlotsBySettingCode[code]) {
            if (slot == kNoSlot) break;
            SetSlot(table, slot, value);
            if (writtenAt != nullptr) writtenAt[slot] = block + offset;
        }
    }
    return done;
}

Refusal TooShort(ByteView file) noexcept {
    return {Status::kTooShort, Place::kFileSize, file.size(), kAddressMinimumSize};
}
// The search runs to the end of the file when it finds no block.
Refusal NoBlock(ByteView file) noexcept {
    return {Status::kNoSettingsBlock, Place::kFileOffset, file.size(), kAddressScanStart};
}

}  // namespace

const char* SlotGroupName(SlotGroup group) noexcept {
    switch (group) {
        case SlotGroup::kEntry: return "entry";
        case SlotGroup::kCopy: return "copy";
        case SlotGroup::kRecord: return "record";
        case SlotGroup::kFixed: return "fixed";
    }
    return "fixed";
}

namespace {

// The bytes of one offset's test: every read checked against the end of the
// file, or (for an offset whose 16 bytes are all inside) none.
class CheckedBytes {
public:
    explicit CheckedBytes(ByteView at) noexcept : at_(at) {}
    bool Get(std::size_t k, std::uint8_t& b) const noexcept { return at_.U8At(k, b); }

private:
    ByteView at_;
};
class InsideBytes {
public:
    explicit InsideBytes(const std::uint8_t* at) noexcept : at_(at) {}
    bool Get(std::size_t k, std::uint8_t& b) const noexcept {
        b = at_[k];
        return true;
    }

private:
    const std::uint8_t* at_;
};
static_assert(kFormRecordSize == kFormRecordValueAt + 2 && kFormRecordSize > kSettingsCountAt,
              "an offset with 16 bytes inside has every byte the rule reads");

template <class Bytes>
[[gnu::always_inline]] inline bool Is(const Bytes& at, std::size_t offset, std::span<const std::uint8_t> expected) noexcept {
    for (std::size_t k = 0; k < expected.size(); ++k) {
        std::uint8_t b = 0;
        if (!at.Get(offset + k, b) || b != expected[k]) return false;
    }
    return true;
}

// The rule, once.
template <class Bytes>
[[gnu::always_inline]] inline OffsetTest Rule(const Bytes& at) noexcept {
    OffsetTest t;
    if (Is(at, kFormRecordMarkAt, kFormRecordMark)) {
        // A slot-20 record: the forms are tested in order, and at most one matches.
        t.kind = OffsetTest::Kind::kRecord;
        std::uint8_t formByte = 0;
        std::uint8_t formChar = 0;
        if (!at.Get(kFormRecordByteAt, formByte) || !at.Get(kFormRecordCharAt, formChar)) return t;
        for (const RecordForm& form : kRecordForms) {
            if (form.formByte != formByte || form.formChar != formChar) continue;
            t.value = form.setsValue;
            if (!form.copiesValue) {
                t.effect = true;
                return t;
            }
            // A copying form whose value's two bytes are not both inside leaves slot 20 as it is.
            std::uint8_t low = 0;
            std::uint8_t high = 0;
            t.effect = at.Get(kFormRecordValueAt, low) && at.Get(kFormRecordValueAt + 1, high);
            t.value = static_cast<std::uint16_t>(low | high << 8);
            return t;
        }
        return t;
    }
    std::uint8_t length = 0;
    std::uint8_t count = 0;
    if (Is(at, kSettingsTagAt, kSettingsTag) && at.Get(kSettingsLengthAt, length) && at.Get(kSettingsCountAt, count) &&
        std::uint32_t{length} == kSettingsLengthPerEntry * std::uint32_t{count} + kSettingsLengthBase) {
        t.kind = OffsetTest::Kind::kBlock;
    }
    return t;
}

}  // namespace

OffsetTest TestOffset(ByteView file, std::size_t i) noexcept {
    if (i >= file.size()) return {};
    if (file.size() - i >= kFormRecordSize) return Rule(InsideBytes(file.data() + i));
    return Rule(CheckedBytes(ByteView(file.data() + i, file.size() - i)));
}

bool ScanPathAvailable(ScanPath path) noexcept {
    switch (path) {
        case ScanPath::kPortable: return true;
        case ScanPath::kVector: return Sse2PrefilterBuilt() && Sse2PrefilterRuns();
        case ScanPath::kWideVector: return Avx2PrefilterBuilt() && Avx2PrefilterRuns();
    }
    return false;
}

ScanPath BestScanPath() noexcept {
    for (const ScanPath path : {ScanPath::kWideVector, ScanPath::kVector}) {
        if (ScanPathAvailable(path)) return path;
    }
    return ScanPath::kPortable;
}

namespace {

// The scan from offset from on, one candidate of the portable prefilter at a
// time: every offset where the rule can find something, in order; of the
// records, the last one with an effect decides slot 20. record 0: none met.
ScanEnd PortableScan(ByteView file, std::size_t from) noexcept {
    ScanEnd end;
    const std::size_t size = file.size();
    while (from < size) {
        const Candidates c = NextCandidates(file.data(), from, size);
        if (c.mask == 0) break;
        for (std::uint32_t mask = c.mask; mask != 0; mask &= mask - 1) {
            const std::size_t i = c.at + static_cast<std::size_t>(__builtin_ctz(mask));
            const OffsetTest t = TestOffset(file, i);
            if (t.kind == OffsetTest::Kind::kBlock) {
                end.block = i;
                return end;
            }
            // Without a branch on the filler: the last record with an effect, if any.
            const bool takes = t.kind == OffsetTest::Kind::kRecord && t.effect;
            end.record = takes ? i : end.record;
            end.value = takes ? t.value : end.value;
        }
        from = c.next;
    }
    return end;
}

// The last record with an effect in group, taking its offsets from the
// highest down; false when none of them has one.
bool LastRecordIn(ByteView file, RecordGroup group, ScanEnd& end) noexcept {
    for (std::uint32_t mask = group.mask; mask != 0; mask &= ~(std::uint32_t{1} << (31 - __builtin_clz(mask)))) {
        const std::size_t i = group.at + static_cast<std::size_t>(31 - __builtin_clz(mask));
        const OffsetTest t = TestOffset(file, i);
        if (t.kind == OffsetTest::Kind::kRecord && t.effect) {
            end.record = i;
            end.value = t.value;
            return true;
        }
    }
    return false;
}

// The vector steps of one width, called directly.
struct Sse2Steps {
    static BlockCandidates Next(const std::uint8_t* data, std::size_t from, std::size_t size, RecordGroup& last) noexcept {
        return NextBlockCandidatesSse2(data, from, size, last);
    }
    static RecordGroup Previous(const std::uint8_t* data, std::size_t before, std::size_t lowest) noexcept {
        return PreviousRecordGroupSse2(data, before, lowest);
    }
};
struct Avx2Steps {
    static BlockCandidates Next(const std::uint8_t* data, std::size_t from, std::size_t size, RecordGroup& last) noexcept {
        return NextBlockCandidatesAvx2(data, from, size, last);
    }
    static RecordGroup Previous(const std::uint8_t* data, std::size_t before, std::size_t lowest) noexcept {
        return PreviousRecordGroupAvx2(data, before, lowest);
    }
};

// The last record with an effect the vector steps passed: in group (the one
// where the block stands, its offsets below the block), else in last, else
// in the groups below last, searched down to offset 256.
template <class Steps>
void LastVectorRecord(ByteView file, RecordGroup group, RecordGroup last, ScanEnd& end) noexcept {
    if (LastRecordIn(file, group, end)) return;
    for (RecordGroup g = last; g.mask != 0; g = Steps::Previous(file.data(), g.at, kAddressScanStart)) {
        if (LastRecordIn(file, g, end)) return;
    }
}

// A vector path: its steps look for the first settings block, and the
// last record with an effect before it is looked for afterwards, down from
// the block, among the groups they marked. Offsets are tested alone by the
// rule, so this finds what the portable scan finds.
template <class Steps>
ScanEnd VectorScan(ByteView file) noexcept {
    RecordGroup last;
    for (std::size_t from = kAddressScanStart; from < file.size();) {
        const BlockCandidates c = Steps::Next(file.data(), from, file.size(), last);
        if (c.blocks == 0) {
            // The offsets the vector steps leave, one at a time; a record
            // with an effect among them comes after every one the steps passed.
            ScanEnd end = PortableScan(file, c.next);
            if (end.record == 0) LastVectorRecord<Steps>(file, {}, last, end);
            return end;
        }
        for (std::uint32_t mask = c.blocks; mask != 0; mask &= mask - 1) {
            const unsigned k = static_cast<unsigned>(__builtin_ctz(mask));
            if (TestOffset(file, c.at + k).kind != OffsetTest::Kind::kBlock) continue;
            ScanEnd end;
            end.block = c.at + k;
            LastVectorRecord<Steps>(file, {c.at, c.records & ((std::uint32_t{1} << k) - 1)}, last, end);
            return end;
        }
        // No block after all: the group's records are the last ones so far.
        if (c.records != 0) last = {c.at, c.records};
        from = c.next;
    }
    ScanEnd end;
    LastVectorRecord<Steps>(file, {}, last, end);
    return end;
}

}  // namespace

ScanEnd ScanForSettingsBlock(ByteView file, ScanPath path) noexcept {
    ScanEnd end;
    if (path == ScanPath::kWideVector && ScanPathAvailable(path)) {
        end = VectorScan<Avx2Steps>(file);
    } else if (path == ScanPath::kVector && ScanPathAvailable(path)) {
        end = VectorScan<Sse2Steps>(file);
    } else {
        end = PortableScan(file, kAddressScanStart);
    }
    // Without a block there is no slot 20 to set (the value stays the last one met).
    if (end.block == 0) end.record = 0;
    return end;
}

ReadResult ParseParameter(ByteView file) noexcept {
    if (file.size() <= kAddressScanStart) return ReadResult::Refuse(TooShort(file));
    Block table = AllocateBlock(ADDR_TABLE_SIZE);
    if (!table) return ReadResult::Fail(Status::kOutOfMemory);
    InitialTable(table.get());
    const ScanEnd scan = ScanForSettingsBlock(file, BestScanPath());
    if (scan.block == 0) return ReadResult::Refuse(NoBlock(file));
    if (scan.record != 0) SetSlot(table.get(), kFormRecordSlot, scan.value);
    (void)ApplyEntries(file, scan.block, table.get(), nullptr);
    return ReadResult::Ok(std::move(table), static_cast<std::int32_t>(ADDR_TABLE_SIZE));
}

ReadResult ParseParameter(Block file, std::size_t size) noexcept { return ParseParameter(ByteView(file.get(), size)); }

ReadResult ReadParameterFile(const char* path) noexcept {
    FileBytes file = ReadFileBytes(path, kAddressFilePlan);
    if (file.status != Status::kOk) return ReadResult::Fail(file.status);
    return ParseParameter(file.View());
}

AddressFindings FindAddresses(ByteView file) noexcept {
    AddressFindings f;
    InitialTable(f.table.data());
    if (file.size() <= kAddressScanStart) {
        f.refusal = TooShort(file);
        return f;
    }
    const ScanEnd scan = ScanForSettingsBlock(file, BestScanPath());
    if (scan.block == 0) {
        f.refusal = NoBlock(file);
        return f;
    }
    f.block = scan.block;
    f.count = file.data()[scan.block + kSettingsCountAt];
    if (scan.record != 0) {
        SetSlot(f.table.data(), kFormRecordSlot, scan.value);
        f.record = scan.record;
        f.writtenAt[kFormRecordSlot] = scan.record;
    }
    const EntriesApplied done = ApplyEntries(file, scan.block, f.table.data(), f.writtenAt.data());
    f.entriesInside = done.inside;
    f.entriesApplied = done.applied;
    return f;
}

Verdict ParameterFit(ByteView file) noexcept {
    const AddressFindings f = FindAddresses(file);
    Verdict v;
    v.refusal = f.refusal;
    if (f.refusal.status == Status::kOk) {
        v.fit = f.entriesInside == f.count && 2 * f.entriesApplied >= f.count ? Fit::kTypical : Fit::kAccepted;
    }
    return v;
}

}  // namespace quorvane
