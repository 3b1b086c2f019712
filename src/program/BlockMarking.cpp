#include "BlockMarking.h"

#include <Quorvane.h>

#include "ProgramLayout.h"
#include "common/ByteView.h"

namespace quorvane {

namespace {

// What one scan found.
struct BlockScan {
    // Entries in the block, from the first one on; 0 when no block can be closed.
    std::uint32_t length = 0;
    // The block kind: 0, or BLK_CODE52 / BLK_CODE60 for a lone kind record.
    std::uint16_t kind = 0;
    // When the scan stopped at a block-ending or kind record with nothing
    // committed: every entry it examined, that record included. Each of them
    // is a one-entry block of this kind, since the scans that would start at
    // each of them meet the same record in the same way. 0 otherwise.
    std::uint32_t loneRun = 0;
};

void OrFlags(std::uint8_t* table, std::uint32_t entry, std::uint16_t bits) noexcept {
    std::uint8_t* at = table + entry * kIndexEntrySize + kIndexFlagsAt;
    PutU16(at, static_cast<std::uint16_t>(GetU16(at) | bits));
}

// Scans the block that begins with entry first + 1 of table (the step-index
// table of the buffer), with available entries after entry first. records is
// the record area. When no block can be closed, stop says where the scan stopped.
BlockScan ScanBlock(ByteView records, ByteView table, std::uint32_t first, std::uint32_t available,
                    UnclosedBlock& stop) noexcept {
    std::int32_t open = 0;        // open branches; may go below 0
    std::uint32_t committed = 0;  // entries up to the last place the block may end
    std::uint32_t run = 0;        // entries examined since then
    // The scan ends at the last entry examined; with nothing committed, the block cannot be closed.
    const auto end = [&]() noexcept -> BlockScan {
        if (committed == 0) stop = {first + run, open};
        return {committed, 0, 0};
    };

    for (;;) {
        if (committed + run == available) return end();
        ++run;
        const std::uint32_t entry = first + committed + run;
        std::uint32_t offset = 0;
        std::uint8_t code = 0;
        if (!table.U32At(static_cast<std::size_t>(entry) * kIndexEntrySize + kIndexOffsetAt, offset) ||
            !records.U8At(static_cast<std::size_t>(offset) + kRecordCodeAt, code)) {
            committed = 0;  // an entry that names no record: nothing can be closed
            return end();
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
            if (records.U8OrZero(static_cast<std::size_t>(offset) + kRecordConditionAt) == kConditionOpens) ++open;
            continue;
        }
        if (cls == CodeClass::kSelfClosing) {
            if (records.U8OrZero(static_cast<std::size_t>(offset) + kRecordSelfCloseAt) == kSelfCloses) {
                return {committed + run, 0, 0};
            }
            cls = CodeClass::kClosing;
        }
        if (cls == CodeClass::kClosing) {
            if (open != 1) return end();
            committed += run;
            run = 0;
            continue;
        }
        // A block-ending or kind record stops the scan; with nothing committed
        // it is a block of one entry, and so is every entry examined before it.
        if (committed > 0) return {committed, 0, 0};
        const std::uint16_t kind = cls == CodeClass::kBlockEnding ? 0 : BlockKindOf(code);
        return {1, kind, run};
    }
}

}  // namespace

bool MarkBlocks(std::uint8_t* buffer, std::size_t length, std::uint32_t entryCount, UnclosedBlock* unclosed) noexcept {
    if (entryCount == 0 || entryCount > length / kIndexEntrySize) return false;
    const std::size_t tableSize = static_cast<std::size_t>(entryCount) * kIndexEntrySize;
    const ByteView table(buffer, tableSize);
    const ByteView records(buffer + tableSize, length - tableSize);
    const std::uint32_t last = entryCount - 1;

    std::uint32_t i = 0;  // the last entry marked so far
    while (i < last) {
        UnclosedBlock stop;
        const BlockScan scan = ScanBlock(records, table, i, last - i, stop);
        if (scan.length == 0) {
            if (unclosed != nullptr) *unclosed = stop;
            return false;
        }
        if (scan.loneRun > 1) {
            for (std::uint32_t n = 0; n < scan.loneRun; ++n) {
                OrFlags(buffer, ++i, static_cast<std::uint16_t>(BLK_START | BLK_END | scan.kind));
            }
            continue;
        }
        OrFlags(buffer, i + 1, BLK_START);
        i += scan.length;
        OrFlags(buffer, i, static_cast<std::uint16_t>(BLK_END | scan.kind));
    }
    if (last > 0) OrFlags(buffer, last, PRG_END);
    return true;
}

}  // namespace quorvane
