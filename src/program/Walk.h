// The walk over a program body: every record in order, and what the walk
// does with it. It reads each record's length and code (and step count),
// passes over the records of the skip phase, keeps the step counter and the
// pending run, and tells a sink about each record: an entry with its step
// value, a record taken along without an entry, a record skipped.
//
// The walk is written once. The reader's sink (LadderBuild.h) writes the
// step index into the block that holds the body and marks the circuit
// blocks as it goes; the record view's sink (ProgramRecords.h) tells a tool
// about every record. A sink offers:
//
//   const std::uint8_t* Entry(std::uint32_t n, const std::uint8_t* body, std::size_t at, std::uint32_t step,
//                             bool whole)
//       entry n (1 for the first) for the record at offset at of body; whole
//       when the record's first five bytes are inside the body (else the
//       sink checks each byte it reads beyond the first two); returns the
//       body, which the sink may have moved
//   void Unindexed(std::size_t at, std::uint32_t stepCounter)
//       a record that counts its steps but gets no entry
//   void Skipped(std::size_t at, bool along, std::uint32_t stepCounter)
//       a record of the skip phase (along: taken with the one before it)
//   bool Stopped()
//       true when the sink wants no more records
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "ProgramLayout.h"
#include "common/Status.h"

namespace quorvane {

// How a walk ended.
struct WalkEnd {
    std::uint32_t entries = 1;  // N, the header entry's included
    std::size_t reached = 0;    // the body offset after the last record walked (past the end when it runs over)
    std::size_t refusedAt = 0;  // kRecordLengthZero, kRecordCut: the damaged record's body offset
};

namespace walk {

// What the walk does with a record by its code.
inline constexpr std::uint8_t kOwnStep = 1;   // V is S (0x34); otherwise V is S - P
inline constexpr std::uint8_t kJoinsRun = 2;  // P grows by the record's steps (0x3C, 0x80, 0x81); otherwise P becomes 0
inline constexpr std::uint8_t kNoEntry = 4;   // never indexed (0x80, 0x81, 0x82)
inline constexpr std::array<std::uint8_t, 256> kRules = [] {
    std::array<std::uint8_t, 256> rules{};
    rules[kCodeOwnStep] = kOwnStep;
    rules[kCodeRunIndexed] = kJoinsRun;
    rules[kCodeRunUnindexed] = kJoinsRun | kNoEntry;
    rules[kCodeRunUnindexed2] = kJoinsRun | kNoEntry;
    rules[kCodeUnindexed] = kNoEntry;
    return rules;
}();

constexpr bool TakesNextAlong(std::uint8_t code) noexcept {
    return code >= kCodeSkipNextFirst && code <= kCodeSkipNextLast;
}

// A record's first two bytes, and far from the end of the body its byte 2.
struct Head {
    std::uint8_t length = 0;
    std::uint8_t code = 0;
    std::uint8_t byte2 = 0;
};

// The length and code of the record at p. Far from the end of the body
// (near false) its first five bytes are inside, and byte 2 is read with them;
// near the end every byte is checked, and in the skip phase the code is
// looked at before the length.
[[gnu::always_inline]] inline Status ReadHead(const std::uint8_t* body, std::size_t p, std::size_t end, bool near,
                                              bool skipping, Head& head) noexcept {
    head.length = body[p + kRecordLengthAt];
    if (!near) [[likely]] {
        if (head.length == 0) return Status::kRecordLengthZero;
        head.code = body[p + kRecordCodeAt];
        head.byte2 = body[p + kRecordStepCountAt];
        return Status::kOk;
    }
    if (skipping && end - p <= kRecordCodeAt) return Status::kRecordCut;
    if (head.length == 0) return Status::kRecordLengthZero;
    if (end - p <= kRecordCodeAt) return Status::kRecordCut;
    head.code = body[p + kRecordCodeAt];
    return Status::kOk;
}

// The skip phase, from the record at p (whose head is given, its code 0x90
// or more): it is passed over without counting its steps, and one with a code
// from 0xF0 to 0xF9 takes the record after it along, whatever that one's
// code. p moves past them; at the end of the body the walk ends.
template <class Sink>
[[gnu::always_inline]] inline Status PassOver(const std::uint8_t* body, std::size_t& p, std::size_t end, Head head,
                                              std::uint32_t stepCounter, Sink& sink) noexcept {
    sink.Skipped(p, false, stepCounter);
    p += head.length;
    while (TakesNextAlong(head.code)) {
        if (p >= end) return Status::kOk;
        head.length = body[p + kRecordLengthAt];
        if (head.length == 0) return Status::kRecordLengthZero;
        if (end - p <= kRecordCodeAt) return Status::kRecordCut;
        head.code = body[p + kRecordCodeAt];
        sink.Skipped(p, true, stepCounter);
        p += head.length;
    }
    return Status::kOk;
}

// The steps the record at p occupies: byte 2 for a record of four bytes or
// more, else 1.
[[gnu::always_inline]] inline Status StepCount(const std::uint8_t* body, std::size_t p, std::size_t end, bool near,
                                               const Head& head, std::uint8_t& steps) noexcept {
    if (!near) [[likely]] {
        // The record's byte 2 was read with its head: chosen, not branched on.
        steps = head.length >= kStepCountFromLength ? head.byte2 : std::uint8_t{1};
        return Status::kOk;
    }
    steps = 1;
    if (head.length < kStepCountFromLength) return Status::kOk;
    if (end - p <= kRecordStepCountAt) return Status::kRecordCut;
    steps = body[p + kRecordStepCountAt];
    return Status::kOk;
}

// The step value V of a record with the given rule and step count, from S,
// the running step counter, and P, the steps of the current run of 0x3C, 0x80
// and 0x81 records (both wrap as 32-bit counters); S and P move on past it.
// P is kept as S - P, the step the run began at: V is then one of the two
// counters as they stand, and a record that joins the run leaves it as it is.
// Two scalars rather than a pair, so that each stays in a register of its own.
[[gnu::always_inline]] inline std::uint32_t Advance(std::uint32_t& steps, std::uint32_t& runStart, std::uint8_t rule,
                                                    std::uint8_t stepCount) noexcept {
    const std::uint32_t value = (rule & kOwnStep) != 0 ? steps : runStart;
    steps += stepCount;
    if ((rule & kJoinsRun) == 0) runStart = steps;
    return value;
}

}  // namespace walk

// Where a walk begins: at the first record, or at a later record that a
// walk from the first reaches outside the skip phase, which is to be entry
// n if it gets one (the step values told from there on are not the file's:
// such a walk only counts).
struct WalkStart {
    std::size_t p = 0;
    std::uint32_t n = 1;
};

// Walks the body (end bytes) and tells sink about each record. kOk, or
// kRecordLengthZero or kRecordCut for a damaged record at end.refusedAt
// (whatever was told before it).
template <class Sink>
Status WalkBody(const std::uint8_t* body, std::size_t end, Sink& sink, WalkEnd& walkEnd,
                WalkStart start = {}) noexcept {
    // Records that begin before safeEnd have their first five bytes inside
    // the body: the length, the code, the step count and the bytes 2 and 4
    // the marking may read. The walk takes them in a loop of its own, which
    // checks none of those bytes, and the last few records in one that checks
    // every byte.
    const std::size_t safeEnd = end > kRecordConditionAt ? end - kRecordConditionAt : 0;
    std::uint32_t stepCounter = 0;  // S
    std::uint32_t runStart = 0;     // S - P
    std::uint32_t n = start.n;  // the next entry; the header's is 0
    std::size_t p = start.p;    // the record to read next
    bool skipping = false;  // right after an indexed record, or in a run skipped after one
    Status status = Status::kOk;
    // One record at p. False when the walk ends at a damaged record.
    const auto step = [&]<bool near>(std::bool_constant<near>) noexcept {
        walk::Head head;
        if (const Status s = walk::ReadHead(body, p, end, near, skipping, head); s != Status::kOk) [[unlikely]] {
            status = s;
            return false;
        }
        if (skipping && head.code >= kCodeSkipFrom) {
            if (const Status s = walk::PassOver(body, p, end, head, stepCounter, sink); s != Status::kOk) [[unlikely]] {
                status = s;
                return false;
            }
            return true;
        }
        skipping = false;
        std::uint8_t stepCount = 1;
        if (const Status s = walk::StepCount(body, p, end, near, head, stepCount); s != Status::kOk) [[unlikely]] {
            status = s;
            return false;
        }
        const std::uint8_t rule = walk::kRules[head.code];
        const std::uint32_t counterBefore = stepCounter;
        const std::uint32_t value = walk::Advance(stepCounter, runStart, rule, stepCount);
        const std::size_t at = p;
        p += head.length;
        if ((rule & walk::kNoEntry) != 0 || head.length == kUnindexedLength) {
            sink.Unindexed(at, counterBefore);
            return true;
        }
        body = sink.Entry(n, body, at, value, !near);
        ++n;
        skipping = true;
        return true;
    };
    bool going = true;
    while (going && p < safeEnd && !sink.Stopped()) going = step(std::false_type{});
    while (going && p < end && !sink.Stopped()) going = step(std::true_type{});
    walkEnd.entries = n;
    walkEnd.reached = p;
    if (status != Status::kOk) walkEnd.refusedAt = p;
    return status;
}

}  // namespace quorvane
