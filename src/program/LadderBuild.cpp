#include "LadderBuild.h"

#include <cstring>

#include "BlockMarking.h"
#include "Walk.h"
#include "file/Pages.h"

namespace quorvane {

namespace {

void StoreEntry(std::uint8_t* at, std::uint32_t offset, std::uint32_t step) noexcept {
    PutU32(at + kIndexOffsetAt, offset);
    PutU16(at + kIndexStepAt, static_cast<std::uint16_t>(step));
    PutU16(at + kIndexFlagsAt, 0);
}

// The walk's sink that builds the result: entry n goes to offset 8n of the
// block and is marked at once. While late is kOk the entries are written and
// marked. After the marking failed (kBlockNotClosed) they are only counted,
// to find a result that would be too long; after that (kOutOfMemory) nothing
// is kept. The walk goes on either way: a damaged record decides first.
class LadderSink {
public:
    explicit LadderSink(LadderBlock& lb) noexcept
        : lb_(lb), maxEntries_(MaxEntries(lb.bodyLength)), table_(lb.block.get()), body_(table_ + lb.bodyAt),
          marker_(table_) {
        late_ = maxEntries_ < 1 ? Status::kOutOfMemory : Status::kOk;
        limit_ = late_ == Status::kOk ? Limit() : 0;
    }

    [[gnu::always_inline]] const std::uint8_t* Entry(std::uint32_t n, std::size_t at, std::uint32_t step) noexcept {
        // Entries below limit are written without further thought.
        if (n >= limit_) [[unlikely]] MakeRoomFor(n, at);
        if (n < limit_) {
            StoreEntry(table_ + static_cast<std::size_t>(n) * kIndexEntrySize, static_cast<std::uint32_t>(at), step);
            if (!marker_.Add(n, body_ + at, lb_.bodyLength - at)) {
                late_ = Status::kBlockNotClosed;
                unclosed_ = marker_.Unclosed();
                limit_ = 0;
            }
        }
        return body_;
    }
    void Unindexed(std::size_t, std::uint32_t) noexcept {}
    void Skipped(std::size_t, bool, std::uint32_t) noexcept {}
    constexpr bool Stopped() const noexcept { return false; }

    // After a walk that found no damaged record: how the building ends.
    Status Finish(std::uint32_t entries) noexcept {
        if (late_ != Status::kOk) return late_;
        if (!marker_.Finish(entries - 1)) {
            unclosed_ = marker_.Unclosed();
            return Status::kBlockNotClosed;
        }
        return Status::kOk;
    }
    const UnclosedBlock& Unclosed() const noexcept { return unclosed_; }

private:
    // The entries that can be written before the room or the result runs out.
    std::size_t Limit() const noexcept {
        return static_cast<std::size_t>(std::min<std::uint64_t>(lb_.bodyAt / kIndexEntrySize, maxEntries_));
    }

    // Entry n has reached the limit: the result is too long, or the block
    // must grow; or the entries are no longer kept at all.
    [[gnu::noinline]] void MakeRoomFor(std::uint32_t n, std::size_t walked) noexcept {
        if (late_ == Status::kOutOfMemory) return;
        if (n >= maxEntries_) {  // 8N + B would pass 2^31 - 1
            late_ = Status::kOutOfMemory;
            limit_ = 0;
            return;
        }
        if (late_ != Status::kOk) return;
        if (!Grow(n, walked)) {
            late_ = Status::kOutOfMemory;
            limit_ = 0;
            return;
        }
        table_ = lb_.block.get();
        body_ = table_ + lb_.bodyAt;
        marker_.Moved(table_);
        limit_ = Limit();
    }

    // Gives the table room for more than entries entries by moving the body
    // up: as many as the walk so far (walked of the body's bytes) promises for
    // the whole body and an eighth more (one in four bytes for the rest while
    // too little has been walked to tell), and at least half again the present
    // room, never more than the result can hold. False, with the block
    // unchanged, when memory runs out.
    bool Grow(std::uint32_t entries, std::size_t walked) noexcept {
        constexpr std::size_t kEnoughToTell = 4096;
        const std::uint64_t room = lb_.bodyAt / kIndexEntrySize;
        const std::uint64_t rest = lb_.bodyLength - walked;
        const std::uint64_t more = walked >= kEnoughToTell ? rest * entries / walked * 9 / 8 : rest / 4;
        const std::uint64_t promised = entries + more + 1024;
        const std::uint64_t wanted = std::min(std::max(promised, room + room / 2 + 16), maxEntries_);
        const auto bodyAt = static_cast<std::size_t>(wanted * kIndexEntrySize);
        if (!GrowMovingUp(lb_.block, bodyAt + lb_.bodyLength, static_cast<std::size_t>(entries) * kIndexEntrySize,
                          lb_.bodyAt, bodyAt, lb_.bodyLength)) {
            return false;
        }
        lb_.bodyAt = bodyAt;
        return true;
    }

    LadderBlock& lb_;
    const std::uint64_t maxEntries_;
    std::uint8_t* table_;
    const std::uint8_t* body_;
    BlockMarker marker_;
    Status late_ = Status::kOk;
    std::size_t limit_ = 0;
    UnclosedBlock unclosed_;
};

}  // namespace

LadderBlock AllocateLadderBlock(std::uint32_t bodyLength, std::size_t headerBytes) noexcept {
    const std::size_t least = std::max(kIndexRoomBase, headerBytes);
    std::size_t room = std::max(IndexRoom(bodyLength), least);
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

ReadResult BuildLadderData(LadderBlock lb) noexcept {
    if (!lb.block || lb.bodyLength > kMaxResultLength) return ReadResult::Fail(Status::kOutOfMemory);

    // The walk writes the step index from offset 8 on and marks the circuit blocks.
    LadderSink sink(lb);
    WalkEnd walkEnd;
    Status walked = WalkBody(lb.block.get() + lb.bodyAt, lb.bodyLength, sink, walkEnd);
    if (walked == Status::kRecordLengthZero || walked == Status::kRecordCut) {
        const ByteView records(lb.block.get() + lb.bodyAt, lb.bodyLength);
        return ReadResult::Refuse(walked, Place::kBodyOffset, walkEnd.refusedAt, records.U8OrZero(walkEnd.refusedAt));
    }
    walked = sink.Finish(walkEnd.entries);
    if (walked == Status::kBlockNotClosed) {
        return ReadResult::Refuse(walked, Place::kEntry, sink.Unclosed().entry, sink.Unclosed().open);
    }
    if (walked != Status::kOk) return ReadResult::Fail(walked);
    const std::uint32_t entries = walkEnd.entries;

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
        (void)GrowBlock(lb.block, total);  // shrinking; the block stays as it was if that fails
    }

    // The header entry: TableSize, ProgramSize (low 16 bits), EntryTotal (low 16 bits).
    std::uint8_t* out = lb.block.get();
    PutU32(out + kHeadTableSizeAt, static_cast<std::uint32_t>(tableSize));
    PutU16(out + kHeadProgramSizeAt, static_cast<std::uint16_t>(lb.bodyLength));
    PutU16(out + kHeadEntryTotalAt, static_cast<std::uint16_t>(entries));
    return ReadResult::Ok(std::move(lb.block), static_cast<std::int32_t>(total));
}

}  // namespace quorvane
