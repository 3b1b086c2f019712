#include "Walk.h"

#include <cstdint>

namespace quorvane {

namespace {

// Record layout: length byte, code byte, step-count byte (read when the length is 4 or more).
constexpr std::size_t kCodeAt = 1;
constexpr std::size_t kStepCountAt = 2;
constexpr std::uint8_t kStepCountFromLength = 4;

constexpr std::uint8_t kCodeContact52 = 0x34;  // always gets its own step and ends a run
constexpr std::uint8_t kCodeRun60 = 0x3C;      // joins the run and is indexed at its first step
constexpr std::uint8_t kCodeRun80 = 0x80;      // joins the run, never indexed
constexpr std::uint8_t kCodeRun81 = 0x81;
constexpr std::uint8_t kCodeUnindexed82 = 0x82;  // ends the run, never indexed
constexpr std::uint8_t kUnindexedLength = 2;

// After an indexed record, records with codes from here up are skipped.
constexpr std::uint8_t kSkipFrom = 0x90;
// A skipped record with a code in this range makes the next record skipped too.
constexpr std::uint8_t kSkipNextFirst = 0xF0;
constexpr std::uint8_t kSkipNextLast = 0xF9;

}  // namespace

Status WalkProgram(ByteView body, StepIndex& index) noexcept {
    const std::size_t end = body.size();
    std::size_t p = 0;
    std::uint32_t steps = 0;    // S: the running step counter
    std::uint32_t pending = 0;  // P: steps of the current run of 0x3C, 0x80 and 0x81 records

    while (p < end) {
        // Read the record at p: length, code and (for four bytes or more) step count.
        std::uint8_t length = 0;
        std::uint8_t code = 0;
        std::uint8_t stepCount = 1;
        (void)body.U8At(p, length);
        if (length == 0) return Status::kRecordLengthZero;
        if (!body.U8At(p + kCodeAt, code)) return Status::kRecordCut;
        if (length >= kStepCountFromLength && !body.U8At(p + kStepCountAt, stepCount)) return Status::kRecordCut;
        const std::size_t start = p;

        std::uint32_t value = 0;  // V: the step value of this record
        switch (code) {
            case kCodeRun60:
                value = steps - pending;
                pending += stepCount;
                break;
            case kCodeRun80:
            case kCodeRun81:
                pending += stepCount;
                break;
            case kCodeContact52:
                value = steps;
                pending = 0;
                break;
            default:
                value = steps - pending;
                pending = 0;
                break;
        }
        steps += stepCount;
        p += length;

        if (length == kUnindexedLength || code == kCodeRun80 || code == kCodeRun81 || code == kCodeUnindexed82) {
            continue;
        }
        if (!index.Append({static_cast<std::uint32_t>(start), static_cast<std::uint16_t>(value), 0})) {
            return Status::kOutOfMemory;
        }

        // The skip phase: records with codes 0x90 and up that follow an indexed
        // record are passed over without counting their steps.
        for (;;) {
            if (p >= end) return Status::kOk;
            std::uint8_t next = 0;
            if (!body.U8At(p + kCodeAt, next)) return Status::kRecordCut;
            if (next < kSkipFrom) break;
            for (;;) {
                std::uint8_t skipLength = 0;
                std::uint8_t skipCode = 0;
                (void)body.U8At(p, skipLength);
                if (skipLength == 0) return Status::kRecordLengthZero;
                if (!body.U8At(p + kCodeAt, skipCode)) return Status::kRecordCut;
                p += skipLength;
                if (skipCode < kSkipNextFirst || skipCode > kSkipNextLast) break;
                if (p >= end) return Status::kOk;
            }
        }
    }
    return Status::kOk;
}

}  // namespace quorvane
