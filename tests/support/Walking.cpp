/*
 * Runs the program walk and the block marking separately on bytes in memory. WalkProgram hands
 * WalkBody a sink that gathers the offset and step of each indexed record. MarkBlocks takes a
 * buffer of index entries followed by records and feeds the records to a BlockMarker in entry
 * order, stopping at the first failure.
 */
#include "support/Walking.h"

#include "program/ProgramLayout.h"
#include "program/Walk.h"

namespace quorvane::test {

namespace {

// Keeps the entries; nothing else.
class Entries {
public:
    explicit Entries(const std::uint8_t* body, std::vector<WalkedEntry>& out) : body_(body), out_(out) {}
    const std::uint8_t* Entry(std::uint32_t, const std::uint8_t*, std::size_t at, std::uint32_t step, bool) {
        // The step keeps its low 16 bits: 65537 is stored as 1.
        out_.push_back({static_cast<std::uint32_t>(at), static_cast<std::uint16_t>(step)});
        return body_;
    }
    void Unindexed(std::size_t, std::uint32_t) {}
    void Skipped(std::size_t, bool, std::uint32_t) {}
    bool Stopped() const { return false; }

private:
    const std::uint8_t* body_;
    std::vector<WalkedEntry>& out_;
};

}  // namespace

Walked WalkProgram(ByteView body) {
    Walked w;
    // The sink writes straight into w.entries, so entries gathered before a refusal stay in the
    // result.
    Entries sink(body.data(), w.entries);
    WalkEnd end;
    w.status = WalkBody(body.data(), body.size(), sink, end);
    w.refusedAt = end.refusedAt;
    return w;
}

bool MarkBlocks(std::uint8_t* buffer, std::size_t length, std::uint32_t entryCount, UnclosedBlock* unclosed) {
    // Dividing length rather than multiplying entryCount avoids overflow, and proves that the
    // table fits before tableSize is subtracted below.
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
            if (unclosed != nullptr) *unclosed = {marker.ScanPosition(e), marker.Open(), 0};
            return false;
        }
        if (!marker.Add(e, records.data() + offset, records.size() - offset)) {
            if (unclosed != nullptr) *unclosed = marker.Unclosed();
            return false;
        }
    }
    // Entry 0 is the header, so a count of 3 adds entries 1 and 2 and finishes at 2; a count of 1
    // finishes at 0.
    if (!marker.Finish(entryCount - 1)) {
        if (unclosed != nullptr) *unclosed = marker.Unclosed();
        return false;
    }
    return true;
}

}  // namespace quorvane::test
