#include "Walk.h"

#include <cstdint>

#include "ProgramLayout.h"

namespace quorvane {

Status WalkProgram(ByteView body, StepIndex& index, std::size_t* refusedAt) noexcept {
    const std::size_t end = body.size();
    std::size_t p = 0;
    // A damaged record: the walk stops at its first byte.
    const auto refuse = [&](Status s) noexcept {
        if (refusedAt != nullptr) *refusedAt = p;
        return s;
    };
    std::uint32_t steps = 0;    // S: the running step counter
    std::uint32_t pending = 0;  // P: steps of the current run of 0x3C, 0x80 and 0x81 records

    while (p < end) {
        // Read the record at p: length, code and (for four bytes or more) step count.
        std::uint8_t length = 0;
        std::uint8_t code = 0;
        std::uint8_t stepCount = 1;
        (void)body.U8At(p + kRecordLengthAt, length);
        if (length == 0) return refuse(Status::kRecordLengthZero);
        if (!body.U8At(p + kRecordCodeAt, code)) return refuse(Status::kRecordCut);
        if (length >= kStepCountFromLength && !body.U8At(p + kRecordStepCountAt, stepCount)) {
            return refuse(Status::kRecordCut);
        }
        const std::size_t start = p;

        std::uint32_t value = 0;  // V: the step value of this record
        switch (code) {
            case kCodeRunIndexed:
                value = steps - pending;
                pending += stepCount;
                break;
            case kCodeRunUnindexed:
            case kCodeRunUnindexed2:
                pending += stepCount;
                break;
            case kCodeOwnStep:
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

        if (length == kUnindexedLength || code == kCodeRunUnindexed || code == kCodeRunUnindexed2 || code == kCodeUnindexed) {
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
            if (!body.U8At(p + kRecordCodeAt, next)) return refuse(Status::kRecordCut);
            if (next < kCodeSkipFrom) break;
            for (;;) {
                std::uint8_t skipLength = 0;
                std::uint8_t skipCode = 0;
                (void)body.U8At(p + kRecordLengthAt, skipLength);
                if (skipLength == 0) return refuse(Status::kRecordLengthZero);
                if (!body.U8At(p + kRecordCodeAt, skipCode)) return refuse(Status::kRecordCut);
                p += skipLength;
                if (skipCode < kCodeSkipNextFirst || skipCode > kCodeSkipNextLast) break;
                if (p >= end) return Status::kOk;
            }
        }
    }
    return Status::kOk;
}

}  // namespace quorvane
