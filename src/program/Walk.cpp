#include "Walk.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "BlockMarking.h"
#include "ProgramLayout.h"
#include "common/Checked.h"
#include "file/Pages.h"

namespace quorvane {

namespace {

// Entries a result can hold beside a body of bodyLength bytes: 8N + B <= 2^31 - 1.
std::uint64_t MaxEntries(std::uint32_t bodyLength) noexcept {
    const std::uint64_t body = std::min<std::uint64_t>(bodyLength, kMaxResultLength);
    return (kMaxResultLength - body) / kIndexEntrySize;
}

void StoreEntry(std::uint8_t* at, std::uint32_t offset, std::uint32_t step) noexcept {
    PutU32(at + kIndexOffsetAt, offset);
    PutU16(at + kIndexStepAt, static_cast<std::uint16_t>(step));
    PutU16(at + kIndexFlagsAt, 0);
}

// Gives the table room for more than entries entries by moving the body up:
// as many as the walk so far (walked of the body's bytes) promises for the
// whole body and an eighth more (one in four bytes for the rest while too
// little has been walked to tell), and at least half again the present
// room, never more than maxEntries. False, with lb unchanged, when memory runs out.
[[gnu::noinline]] bool MakeRoom(LadderBlock& lb, std::uint32_t entries, std::size_t walked,
                                std::uint64_t maxEntries) noexcept {
    constexpr std::size_t kEnoughToTell = 4096;
    const std::uint64_t room = lb.bodyAt / kIndexEntrySize;
    const std::uint64_t rest = lb.bodyLength - walked;
    const std::uint64_t more = walked >= kEnoughToTell ? rest * entries / walked * 9 / 8 : rest / 4;
    const std::uint64_t promised = entries + more + 1024;
    const std::uint64_t wanted = std::min(std::max(promised, room + room / 2 + 16), maxEntries);
    const std::size_t bodyAt = static_cast<std::size_t>(wanted * kIndexEntrySize);
    const std::size_t size = bodyAt + lb.bodyLength;
    // Where resizing copies a large block (the Windows heap), the block is
    // allocated anew and the table and the body are copied once each, straight
    // to their new places; elsewhere (glibc remaps large blocks without
    // copying) the block is resized and the body moved up.
    if (ResizeCopiesLargeBlocks()) {
        Block grown = AllocateBlock(size);
        if (!grown) return false;
        std::memcpy(grown.get(), lb.block.get(), static_cast<std::size_t>(entries) * kIndexEntrySize);
        std::memcpy(grown.get() + bodyAt, lb.block.get() + lb.bodyAt, lb.bodyLength);
        lb.block = std::move(grown);
    } else {
        if (!GrowBlock(lb.block, size)) return false;
        std::memmove(lb.block.get() + bodyAt, lb.block.get() + lb.bodyAt, lb.bodyLength);
    }
    lb.bodyAt = bodyAt;
    return true;
}

// What the walk does with a record by its code.
constexpr std::uint8_t kOwnStep = 1;   // V is S (0x34); otherwise V is S - P
constexpr std::uint8_t kJoinsRun = 2;  // P grows by the record's steps (0x3C, 0x80, 0x81); otherwise P becomes 0
constexpr std::uint8_t kNoEntry = 4;   // never indexed (0x80, 0x81, 0x82)
constexpr std::array<std::uint8_t, 256> kWalkRules = [] {
    std::array<std::uint8_t, 256> rules{};
    rules[kCodeOwnStep] = kOwnStep;
    rules[kCodeRunIndexed] = kJoinsRun;
    rules[kCodeRunUnindexed] = kJoinsRun | kNoEntry;
    rules[kCodeRunUnindexed2] = kJoinsRun | kNoEntry;
    rules[kCodeUnindexed] = kNoEntry;
    return rules;
}();

// The entries that can be written before the room or the result runs out.
std::size_t Limit(const LadderBlock& lb, std::uint64_t maxEntries) noexcept {
    return static_cast<std::size_t>(std::min<std::uint64_t>(lb.bodyAt / kIndexEntrySize, maxEntries));
}

struct Room {
    Status late;
    std::size_t limit;
};

// Entry `entries` has reached the limit: the result is too long, or the
// block must grow; or the entries are no longer kept at all.
[[gnu::noinline]] Room MakeRoomFor(LadderBlock& lb, std::uint32_t entries, std::size_t walked,
                                   std::uint64_t maxEntries, Status late) noexcept {
    if (late == Status::kOutOfMemory) return {late, 0};
    if (entries >= maxEntries) return {Status::kOutOfMemory, 0};  // 8N + B would pass 2^31 - 1
    if (late != Status::kOk) return {late, 0};
    if (!MakeRoom(lb, entries, walked, maxEntries)) return {Status::kOutOfMemory, 0};
    return {Status::kOk, Limit(lb, maxEntries)};
}

}  // namespace

Status WalkIntoBlock(LadderBlock& lb, bool mark, WalkEnd& walkEnd) noexcept {
    const std::size_t end = lb.bodyLength;
    const std::uint64_t maxEntries = MaxEntries(lb.bodyLength);
    std::uint8_t* table = lb.block.get();
    const std::uint8_t* body = table + lb.bodyAt;
    BlockMarker marker(table);

    // While late is kOk the entries are written and marked. After the
    // marking failed (kBlockNotClosed) they are only counted, to find a
    // result that would be too long; after that (kOutOfMemory) nothing is
    // kept. The walk goes on either way: a damaged record decides first.
    // Entries below limit are written without further thought.
    Status late = maxEntries < 1 ? Status::kOutOfMemory : Status::kOk;
    std::size_t limit = late == Status::kOk ? Limit(lb, maxEntries) : 0;
    std::uint32_t n = 1;  // entries so far, the header's included
    auto finish = [&](Status s) {
        walkEnd.entries = n;
        return s;
    };
    std::size_t p = 0;
    // A damaged record: the walk stops at its first byte.
    auto refuse = [&](Status s) {
        walkEnd.refusedAt = p;
        return finish(s);
    };

    // Records that begin before safeEnd have their first five bytes inside
    // the body: the length, the code, the step count and the bytes 2 and 4
    // the marking may read.
    const std::size_t safeEnd = end > kRecordConditionAt ? end - kRecordConditionAt : 0;
    std::uint32_t steps = 0;    // S: the running step counter
    std::uint32_t pending = 0;  // P: steps of the current run of 0x3C, 0x80 and 0x81 records
    bool skipping = false;      // right after an indexed record, or in a run of records skipped after one
    while (p < end) {
        // The record at p: length, code and (for four bytes or more) step count.
        std::uint8_t length = body[p + kRecordLengthAt];
        std::uint8_t code = 0;
        const bool near = p >= safeEnd;
        if (!near) [[likely]] {
            if (length == 0) return refuse(Status::kRecordLengthZero);
            code = body[p + kRecordCodeAt];
        } else {
            // Near the end every byte is checked. The skip phase looks at the
            // code before the length.
            if (skipping && end - p <= kRecordCodeAt) return refuse(Status::kRecordCut);
            if (length == 0) return refuse(Status::kRecordLengthZero);
            if (end - p <= kRecordCodeAt) return refuse(Status::kRecordCut);
            code = body[p + kRecordCodeAt];
        }

        // The skip phase: records with codes 0x90 and up that follow an
        // indexed record are passed over without counting their steps; one
        // with a code from 0xF0 to 0xF9 takes the record after it along,
        // whatever that one's code.
        if (skipping && code >= kCodeSkipFrom) {
            p += length;
            while (code >= kCodeSkipNextFirst && code <= kCodeSkipNextLast) {
                if (p >= end) goto walked;
                length = body[p + kRecordLengthAt];
                if (length == 0) return refuse(Status::kRecordLengthZero);
                if (end - p <= kRecordCodeAt) return refuse(Status::kRecordCut);
                code = body[p + kRecordCodeAt];
                p += length;
            }
            continue;
        }
        skipping = false;
        std::uint8_t stepCount = 1;
        if (!near) [[likely]] {
            // Byte 2 for records of four bytes or more, else 1, without a branch.
            const std::uint8_t counted = static_cast<std::uint8_t>(0u - static_cast<unsigned>(length >= kStepCountFromLength));
            stepCount = static_cast<std::uint8_t>((body[p + kRecordStepCountAt] & counted) | (1u & ~counted));
        } else if (length >= kStepCountFromLength) {
            if (end - p <= kRecordStepCountAt) return refuse(Status::kRecordCut);
            stepCount = body[p + kRecordStepCountAt];
        }

        // The step value V of this record and the run it extends or ends.
        const std::uint8_t rule = kWalkRules[code];
        const std::uint32_t value = (rule & kOwnStep) != 0 ? steps : steps - pending;
        pending = (rule & kJoinsRun) != 0 ? pending + stepCount : 0;
        steps += stepCount;
        const std::size_t start = p;
        p += length;
        if ((rule & kNoEntry) != 0 || length == kUnindexedLength) continue;

        // Entry n.
        if (n >= limit) [[unlikely]] {
            const Room r = MakeRoomFor(lb, n, start, maxEntries, late);
            late = r.late;
            limit = r.limit;
            if (late == Status::kOk) {
                table = lb.block.get();
                body = table + lb.bodyAt;
                marker.Moved(table);
            }
        }
        if (n < limit) {
            StoreEntry(table + static_cast<std::size_t>(n) * kIndexEntrySize, static_cast<std::uint32_t>(start), value);
            if (mark && !marker.Add(n, body + start, end - start)) {
                late = Status::kBlockNotClosed;
                walkEnd.unclosed = marker.Unclosed();
                limit = 0;
            }
        }
        ++n;
        skipping = true;
    }
walked:
    if (late != Status::kOk) return finish(late);
    if (mark && !marker.Finish(n - 1)) {
        walkEnd.unclosed = marker.Unclosed();
        return finish(Status::kBlockNotClosed);
    }
    return finish(Status::kOk);
}

Status WalkProgram(ByteView body, StepIndex& index, std::size_t* refusedAt) noexcept {
    const std::uint32_t bodyLength = static_cast<std::uint32_t>(std::min<std::size_t>(body.size(), kMaxResultLength));
    LadderBlock lb;
    lb.bodyAt = IndexReserve(bodyLength);
    lb.bodyLength = bodyLength;
    lb.block = AllocateBlock(lb.bodyAt + bodyLength);
    if (!lb.block) return Status::kOutOfMemory;
    if (bodyLength > 0) std::memcpy(lb.block.get() + lb.bodyAt, body.data(), bodyLength);
    WalkEnd walkEnd;
    const Status walked = WalkIntoBlock(lb, false, walkEnd);
    if (walked == Status::kOutOfMemory) return walked;
    if (refusedAt != nullptr && (walked == Status::kRecordLengthZero || walked == Status::kRecordCut)) {
        *refusedAt = walkEnd.refusedAt;
    }
    for (std::uint32_t e = 1; e < walkEnd.entries; ++e) {
        const std::uint8_t* at = lb.block.get() + static_cast<std::size_t>(e) * kIndexEntrySize;
        if (!index.Append({GetU32(at + kIndexOffsetAt), GetU16(at + kIndexStepAt), GetU16(at + kIndexFlagsAt)})) {
            return Status::kOutOfMemory;
        }
    }
    return walked;
}

}  // namespace quorvane
