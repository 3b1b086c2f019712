#include "LadderBuild.h"

#include <cstring>

#include "BlockMarking.h"
#include "Walk.h"
#include "file/Pages.h"

namespace quorvane {

namespace {

// The offset, the step and the flags, in one store.
void StoreEntry(std::uint8_t* at, std::uint32_t offset, std::uint32_t step, std::uint16_t flags) noexcept {
    static_assert(kIndexOffsetAt == 0 && kIndexStepAt == 4 && kIndexFlagsAt == 6 && kIndexEntrySize == 8);
    PutU64(at, std::uint64_t{offset} | std::uint64_t{static_cast<std::uint16_t>(step)} << 32 |
                   std::uint64_t{flags} << 48);
}

// A sink that only counts: the walk's N is all it leaves.
class CountingSink {
public:
    const std::uint8_t* Entry(std::uint32_t, const std::uint8_t* body, std::size_t, std::uint32_t, bool) noexcept {
        return body;
    }
    void Unindexed(std::size_t, std::uint32_t) noexcept {}
    void Skipped(std::size_t, bool, std::uint32_t) noexcept {}
    constexpr bool Stopped() const noexcept { return false; }
};

// The entries the walk makes in all, the header's included, counted from the
// record at body offset at, which is to be entry n; 0 when a damaged record
// is met (the walk refuses the file then).
std::uint64_t EntriesFrom(const LadderBlock& lb, std::size_t at, std::uint32_t n) noexcept {
    CountingSink counter;
    WalkEnd counted;
    const Status s = WalkBody(lb.block.get() + lb.bodyAt, lb.bodyLength, counter, counted, WalkStart{at, n});
    return s == Status::kOk ? counted.entries : 0;
}

// Gives the table room for entries up to bodyAt, the body moving up there,
// the first entries entries kept. False, with the block unchanged, when
// memory runs out.
bool GrowTo(LadderBlock& lb, std::uint32_t entries, std::size_t bodyAt) noexcept {
    if (!GrowMovingUp(lb.block, bodyAt + lb.bodyLength, static_cast<std::size_t>(entries) * kIndexEntrySize, lb.bodyAt,
                      bodyAt, lb.bodyLength)) {
        return false;
    }
    lb.bodyAt = bodyAt;
    return true;
}

// Gives the table room for more than entries entries, entry n being that of
// the record at body offset walked: as many as the walk so far promises for
// the whole body and an eighth more (one in four bytes for the rest while
// too little has been walked to tell), and at least an eighth more than the
// present room (so that the block ends near the result's size, and a body
// that keeps getting denser still grows it geometrically; half again where
// growing copies the block, so that it is grown less often), never more than
// maxEntries. Where that much cannot be had (a 32-bit process's address space
// is short), the room the rest of the body needs, counted. False, with the
// block unchanged, when memory runs out.
bool Grow(LadderBlock& lb, std::uint32_t entries, std::size_t walked, std::uint64_t maxEntries) noexcept {
    constexpr std::size_t kEnoughToTell = 4096;
    const std::uint64_t room = lb.bodyAt / kIndexEntrySize;
    const std::uint64_t rest = lb.bodyLength - walked;
    const std::uint64_t more = walked >= kEnoughToTell ? rest * entries / walked * 9 / 8 : rest / 4;
    const std::uint64_t promised = entries + more + 1024;
    const std::uint64_t least = room + (GrowingCopies() ? room / 2 : room / 8) + 16;
    const std::uint64_t wanted = std::min(std::max(promised, least), maxEntries);
    if (GrowTo(lb, entries, static_cast<std::size_t>(wanted * kIndexEntrySize))) return true;
    const std::uint64_t needed = EntriesFrom(lb, walked, entries);
    if (needed == 0 || needed >= wanted) return false;
    return GrowTo(lb, entries, static_cast<std::size_t>(needed * kIndexEntrySize));
}

// The entries that can be written before the room or the result runs out.
std::size_t Limit(const LadderBlock& lb, std::uint64_t maxEntries) noexcept {
    return static_cast<std::size_t>(std::min<std::uint64_t>(lb.bodyAt / kIndexEntrySize, maxEntries));
}

struct Room {
    Status late;
    std::size_t limit;
};

// Entry n has reached the limit: the result is too long, or the block must
// grow; or the entries are no longer kept at all. Out of line, and given
// only what it needs, so that the sink's state stays in registers.
[[gnu::noinline]] Room MakeRoomFor(LadderBlock& lb, std::uint32_t n, std::size_t walked, std::uint64_t maxEntries,
                                   Status late) noexcept {
    if (late == Status::kOutOfMemory) return {late, 0};
    if (n >= maxEntries) return {Status::kOutOfMemory, 0};  // 8N + B would pass 2^31 - 1
    if (late != Status::kOk) return {late, 0};
    if (!Grow(lb, n, walked, maxEntries)) return {Status::kOutOfMemory, 0};
    return {Status::kOk, Limit(lb, maxEntries)};
}

// The entries marked at a time behind the walk (about 4 KiB of the table).
constexpr std::uint32_t kMarkEvery = 512;

// Where the marking fails: the block marking made again entry by entry, to
// entry through, and after it the end when finishing (where BlockKinds
// failed), which tells where the block's scan stopped and its open count.
// The table's entries up to through are written; their flags are left as
// they fall (the result is refused).
[[gnu::noinline]] UnclosedBlock UnclosedBy(std::uint8_t* table, const std::uint8_t* body, std::size_t end,
                                           std::uint32_t through, bool finishing) noexcept {
    BlockMarker marker(table);
    for (std::uint32_t e = 1; e <= through; ++e) {
        const std::size_t at = GetU32(table + static_cast<std::size_t>(e) * kIndexEntrySize + kIndexOffsetAt);
        if (!marker.Add(e, body + at, end - at)) return marker.Unclosed();
    }
    if (finishing && !marker.Finish(through)) return marker.Unclosed();
    return {};  // not reached: the two fail at the same entry
}

// The walk's sink that builds the result: entry n goes to offset 8n of the
// block with its kind to the marking, and is marked behind the walk. While
// late is kOk the entries are written and marked. After the marking failed
// (kBlockNotClosed) they are only counted, to find a result that would be
// too long; after that (kOutOfMemory) nothing is kept. The walk goes on either way: a damaged record decides first.
// The marker is the caller's: an object apart, so that the sink's own state
// can stay in registers however the marker's is kept.
class LadderSink {
public:
    LadderSink(LadderBlock& lb, BlockKinds& marker) noexcept
        : lb_(lb), end_(lb.bodyLength), maxEntries_(MaxEntries(lb.bodyLength)), table_(lb.block.get()),
          marker_(marker) {
        late_ = maxEntries_ < 1 ? Status::kOutOfMemory : Status::kOk;
        limit_ = late_ == Status::kOk ? Limit(lb_, maxEntries_) : 0;
        pause_ = std::min<std::size_t>(limit_, markAt_);
    }

    [[gnu::always_inline]] const std::uint8_t* Entry(std::uint32_t n, const std::uint8_t* body, std::size_t at,
                                                   std::uint32_t step, bool whole) noexcept {
        // Entries below pause are written without further thought.
        if (n >= pause_) [[unlikely]] {
            if (late_ == Status::kOk && (n >= markAt_ || n >= limit_)) {
                // The entries behind the walk are marked while they are in the
                // cache, and before the block grows: a block found then that
                // cannot be closed stops the entries being kept, as it does
                // where it is found at once.
                if (!marker_.CatchUp(n - 1)) Unclosable(body, n - 1);
                markAt_ = n + kMarkEvery;
            }
            if (n >= limit_) {
                const Room r = MakeRoomFor(lb_, n, at, maxEntries_, late_);
                late_ = r.late;
                limit_ = r.limit;
                if (late_ == Status::kOk) {
                    table_ = lb_.block.get();
                    body = table_ + lb_.bodyAt;
                    marker_.Moved(table_);
                }
            }
            pause_ = std::min<std::size_t>(limit_, markAt_);
        }
        if (n < limit_) {
            // The record is looked at before the entry is written: the table
            // shares the block with the body, and a read after the store
            // would have to read the record's bytes again.
            const BlockKinds::Look look = BlockKinds::LookAt(body + at, whole ? BlockMarker::kWhole : end_ - at);
            std::uint16_t kind = 0;
            const bool going = BlockKinds::Add(open_, look, kind);
            StoreEntry(table_ + static_cast<std::size_t>(n) * kIndexEntrySize, static_cast<std::uint32_t>(at), step,
                       kind);
            if (!going) [[unlikely]] Unclosable(body, n);
        }
        return body;
    }
    // The marking found a block that cannot be closed, entry through being
    // the last in the table: the entries are counted from here on, no longer kept.
    void Unclosable(const std::uint8_t* body, std::uint32_t through) noexcept {
        late_ = Status::kBlockNotClosed;
        unclosed_ = UnclosedBy(table_, body, end_, through, false);
        limit_ = 0;
        pause_ = 0;
    }
    void Unindexed(std::size_t, std::uint32_t) noexcept {}
    void Skipped(std::size_t, bool, std::uint32_t) noexcept {}
    constexpr bool Stopped() const noexcept { return false; }

    // After a walk that found no damaged record: how the building ends.
    Status Finish(std::uint32_t entries) noexcept {
        if (late_ != Status::kOk) return late_;
        if (!marker_.Finish(entries - 1)) {
            unclosed_ = UnclosedBy(table_, table_ + lb_.bodyAt, end_, entries - 1, true);
            return Status::kBlockNotClosed;
        }
        return Status::kOk;
    }
    const UnclosedBlock& Unclosed() const noexcept { return unclosed_; }

private:
    LadderBlock& lb_;
    const std::size_t end_;
    const std::uint64_t maxEntries_;
    std::uint8_t* table_;
    BlockKinds& marker_;
    BlockKinds::Open open_ = 0;
    Status late_ = Status::kOk;
    std::size_t limit_ = 0;             // the entries the room holds (0 once they are no longer kept)
    std::uint32_t markAt_ = kMarkEvery;  // the entry the marking catches up at
    std::size_t pause_ = 0;             // the lower of the two
    UnclosedBlock unclosed_;
};

}  // namespace

LadderBlock AllocateLadderBlock(std::uint32_t bodyLength, std::size_t headerBytes) noexcept {
    const std::size_t least = std::max(kIndexRoomBase, headerBytes);
    std::size_t room = std::max(IndexRoom(bodyLength, GrowingCopies()), least);
    LadderBlock lb;
    lb.bodyLength = bodyLength;
    for (;;) {
        lb.block = AllocateBlock(room + bodyLength);
        if (lb.block || room <= least) break;
        room = std::max<std::size_t>(room / 2 / kIndexEntrySize * kIndexEntrySize, least);
    }
    lb.bodyAt = room;
    return lb;
}

namespace {

// The block of the result's size for a block whose room could not grow
// while it was held: the block shrinks to the body alone, and a block of
// tableSize bytes and the body takes the body behind the room for the index.
// False, lb unchanged but for its shrinking, when memory runs out.
bool MoveToResultSize(LadderBlock& lb, std::size_t tableSize) noexcept {
    std::memmove(lb.block.get(), lb.block.get() + lb.bodyAt, lb.bodyLength);
    lb.bodyAt = 0;
    (void)GrowBlock(lb.block, lb.bodyLength);  // shrinking; the block stays as it was if that fails
    Block exact = AllocateBlock(tableSize + lb.bodyLength);
    if (!exact) return false;
    if (lb.bodyLength > 0) std::memcpy(exact.get() + tableSize, lb.block.get(), lb.bodyLength);
    lb.block = std::move(exact);
    lb.bodyAt = tableSize;
    return true;
}

// One walk into lb: the entries written and marked; then whether the walk
// refused the file, met memory's end, or wrote the whole index.
struct Built {
    Status status;
    WalkEnd walkEnd;
    UnclosedBlock unclosed;
};
Built WalkInto(LadderBlock& lb) noexcept {
    BlockKinds marker(lb.block.get());
    LadderSink sink(lb, marker);
    Built built{Status::kOk, {}, {}};
    built.status = WalkBody(lb.block.get() + lb.bodyAt, lb.bodyLength, sink, built.walkEnd);
    if (built.status == Status::kOk) built.status = sink.Finish(built.walkEnd.entries);
    built.unclosed = sink.Unclosed();
    return built;
}

}  // namespace

ReadResult BuildLadderData(LadderBlock lb) noexcept {
    if (!lb.block || lb.bodyLength > kMaxResultLength) return ReadResult::Fail(Status::kOutOfMemory);

    // The walk writes the step index from offset 8 on and marks the circuit blocks.
    Built built = WalkInto(lb);
    if (built.status == Status::kOutOfMemory &&
        std::uint64_t{built.walkEnd.entries} * kIndexEntrySize + lb.bodyLength <= kMaxResultLength) {
        // The room could not grow while the block was held, though the
        // result fits: the walk went on and counted the entries. It is made
        // again in a block of the result's size.
        if (!MoveToResultSize(lb, static_cast<std::size_t>(built.walkEnd.entries) * kIndexEntrySize)) {
            return ReadResult::Fail(Status::kOutOfMemory);
        }
        built = WalkInto(lb);
    }
    if (built.status == Status::kRecordLengthZero || built.status == Status::kRecordCut) {
        const ByteView records(lb.block.get() + lb.bodyAt, lb.bodyLength);
        return ReadResult::Refuse(built.status, Place::kBodyOffset, built.walkEnd.refusedAt,
                                  records.U8OrZero(built.walkEnd.refusedAt));
    }
    if (built.status == Status::kBlockNotClosed) {
        return ReadResult::Refuse(built.status, Place::kEntry, built.unclosed.entry, built.unclosed.open);
    }
    if (built.status != Status::kOk) return ReadResult::Fail(built.status);
    const std::uint32_t entries = built.walkEnd.entries;

    // The walk kept 8N + B within 2^31 - 1.
    const std::size_t tableSize = static_cast<std::size_t>(entries) * kIndexEntrySize;
    const std::size_t total = tableSize + lb.bodyLength;

    // Move the body down behind the table (up, for a block that had no room
    // for even the header entry) and give the block its final size.
    if (lb.bodyAt < tableSize) {
        if (!GrowBlock(lb.block, total)) return ReadResult::Fail(Status::kOutOfMemory);
        std::memmove(lb.block.get() + tableSize, lb.block.get() + lb.bodyAt, lb.bodyLength);
    } else {
        std::memmove(lb.block.get() + tableSize, lb.block.get() + lb.bodyAt, lb.bodyLength);
        // Shrinking (the block stays as it was if that fails), unless the
        // block is one the allocator reuses: freed whole, it lets the next
        // call of its size reuse it. Shrunk, the allocator would judge the
        // next call's request by the smaller size freed and map a block of
        // that size afresh on every call, at any room left over.
        const std::size_t held = lb.bodyAt + lb.bodyLength;
        if (held > LargestReusedBlock()) (void)GrowBlock(lb.block, total);
    }

    // The header entry: TableSize, ProgramSize (low 16 bits), EntryTotal (low 16 bits).
    std::uint8_t* out = lb.block.get();
    PutU32(out + kHeadTableSizeAt, static_cast<std::uint32_t>(tableSize));
    PutU16(out + kHeadProgramSizeAt, static_cast<std::uint16_t>(lb.bodyLength));
    PutU16(out + kHeadEntryTotalAt, static_cast<std::uint16_t>(entries));
    return ReadResult::Ok(std::move(lb.block), static_cast<std::int32_t>(total));
}

}  // namespace quorvane
