#include "BlockMarking.h"

namespace quorvane {

namespace {

constexpr std::size_t kEntrySize = 8;
constexpr std::size_t kOffsetAt = 0;  // entry offset of the record's offset
constexpr std::size_t kFlagsAt = 6;   // entry offset of the Flags word

// What the scanner reads of a record, from its first byte.
constexpr std::size_t kCodeAt = 1;
constexpr std::size_t kSelfCloseAt = 2;   // code 77: closes itself when this byte is 1
constexpr std::size_t kConditionAt = 4;   // codes 64, 65: open a branch when this byte is 16
constexpr std::uint8_t kSelfCloses = 1;
constexpr std::uint8_t kConditionOpens = 16;
constexpr std::uint8_t kCode52 = 52;

void OrFlags(std::uint8_t* table, std::uint32_t entry, std::uint16_t bits) noexcept {
    std::uint8_t* at = table + entry * kEntrySize + kFlagsAt;
    PutU16(at, static_cast<std::uint16_t>(GetU16(at) | bits));
}

}  // namespace

BlockScan ScanBlock(ByteView records, ByteView table, std::uint32_t first, std::uint32_t available) noexcept {
    std::int32_t open = 0;        // open branches; may go below 0
    std::uint32_t committed = 0;  // entries up to the last place the block may end
    std::uint32_t run = 0;        // entries examined since then

    for (;;) {
        if (committed + run == available) return {committed, 0, 0};
        ++run;
        const std::uint32_t entry = first + committed + run;
        std::uint32_t offset = 0;
        std::uint8_t code = 0;
        if (!table.U32At(static_cast<std::size_t>(entry) * kEntrySize + kOffsetAt, offset) ||
            !records.U8At(static_cast<std::size_t>(offset) + kCodeAt, code)) {
            return {0, 0, 0};  // an entry that names no record: nothing can be closed
        }

        // The classes that never stop a scan come first: they are most of a long run.
        CodeClass cls = kCodeClasses[code];
        if (cls == CodeClass::kBranchOpening) {
            ++open;
            continue;
        }
        if (cls == CodeClass::kBranchMerging) {
            --open;
            continue;
        }
        if (cls == CodeClass::kNeutral) continue;
        if (cls == CodeClass::kConditional) {
            if (records.U8OrZero(static_cast<std::size_t>(offset) + kConditionAt) == kConditionOpens) ++open;
            continue;
        }
        if (cls == CodeClass::kSelfClosing) {
            if (records.U8OrZero(static_cast<std::size_t>(offset) + kSelfCloseAt) == kSelfCloses) {
                return {committed + run, 0, 0};
            }
            cls = CodeClass::kClosing;
        }
        if (cls == CodeClass::kClosing) {
            if (open != 1) return {committed, 0, 0};
            committed += run;
            run = 0;
            continue;
        }
        // A block-ending or kind record stops the scan; with nothing committed
        // it is a block of one entry, and so is every entry examined before it.
        if (committed > 0) return {committed, 0, 0};
        const std::uint16_t kind = cls == CodeClass::kBlockEnding ? 0 : (code == kCode52 ? kBlockCode52 : kBlockCode60);
        return {1, kind, run};
    }
}

bool MarkBlocks(std::uint8_t* buffer, std::size_t length, std::uint32_t entryCount) noexcept {
    if (entryCount == 0 || entryCount > length / kEntrySize) return false;
    const std::size_t tableSize = static_cast<std::size_t>(entryCount) * kEntrySize;
    const ByteView table(buffer, tableSize);
    const ByteView records(buffer + tableSize, length - tableSize);
    const std::uint32_t last = entryCount - 1;

    std::uint32_t i = 0;  // the last entry marked so far
    while (i < last) {
        const BlockScan scan = ScanBlock(records, table, i, last - i);
        if (scan.length == 0) return false;
        if (scan.loneRun > 1) {
            for (std::uint32_t n = 0; n < scan.loneRun; ++n) {
                OrFlags(buffer, ++i, static_cast<std::uint16_t>(kBlockStart | kBlockEnd | scan.kind));
            }
            continue;
        }
        OrFlags(buffer, i + 1, kBlockStart);
        i += scan.length;
        OrFlags(buffer, i, static_cast<std::uint16_t>(kBlockEnd | scan.kind));
    }
    if (last > 0) OrFlags(buffer, last, kProgramEnd);
    return true;
}

}  // namespace quorvane
