/*
 * Runs a BlockMarker over a finished buffer, the index table first and the records behind it,
 * feeding it each entry after the header and then closing the last block.
 */
#include "BlockMarking.h"

namespace quorvane {

bool MarkBlocks(std::uint8_t* buffer, std::size_t length, std::uint32_t entryCount, UnclosedBlock* unclosed) noexcept {
    // Dividing length avoids a product that could overflow; unclosed stays untouched on this
    // return.
    if (entryCount == 0 || entryCount > length / kIndexEntrySize) return false;
    const std::size_t tableSize = static_cast<std::size_t>(entryCount) * kIndexEntrySize;
    const ByteView table(buffer, tableSize);
    const ByteView records(buffer + tableSize, length - tableSize);
    BlockMarker marker(buffer);
    for (std::uint32_t e = 1; e < entryCount; ++e) {
        std::uint32_t offset = 0;
        // An entry that names no record (its code byte outside the record area): nothing can be closed.
        if (!table.U32At(static_cast<std::size_t>(e) * kIndexEntrySize + kIndexOffsetAt, offset) ||
            !records.Has(offset, kRecordCodeAt + 1)) {
            // In the first block, with entry 3 committed, entry 5 is reported as 2.
            if (unclosed != nullptr) *unclosed = {marker.ScanPosition(e), marker.Open()};
            return false;
        }
        if (!marker.Add(e, records.data() + offset, records.size() - offset)) {
            if (unclosed != nullptr) *unclosed = marker.Unclosed();
            return false;
        }
    }
    // With only the header entry this is Finish(0), which marks nothing and succeeds.
    if (!marker.Finish(entryCount - 1)) {
        if (unclosed != nullptr) *unclosed = marker.Unclosed();
        return false;
    }
    return true;
}

}  // namespace quorvane
