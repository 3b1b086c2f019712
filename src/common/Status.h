// How a read ended. The exports reduce this to a null result and what they
// store through outLen; the tools explain it in words.
#pragma once

#include <cstdint>
#include <utility>

#include "Block.h"

namespace quorvane {

enum class Status {
    kOk,
    kTooShort,           // the file cannot be opened, or is shorter than the reader's minimum
    kNotAProgram,        // the program header's byte 42 is not 1
    kRecordLengthZero,   // a program record whose length byte is 0: the walk cannot advance
    kRecordCut,          // a program record whose code or step-count byte lies past the body's end
    kBlockNotClosed,     // the circuit block marking found a block that cannot be closed
    kNoEntries,          // the comment file's entry count is 0
    kOutsideModel,       // a comment file whose counts do not describe its own bytes
    kNoSettingsBlock,    // no settings block at or after offset 256 of a parameter file
    kOutOfMemory,        // memory ran out, or the result would be longer than outLen can hold
};

// True for the failures that store 0 through outLen; every other failure
// leaves it untouched.
constexpr bool StoresZeroLength(Status s) noexcept {
    return s == Status::kNotAProgram || s == Status::kRecordLengthZero || s == Status::kRecordCut ||
           s == Status::kBlockNotClosed;
}

const char* Describe(Status s) noexcept;

// What a reader hands back: on kOk a block and its length, otherwise nothing.
struct ReadResult {
    Status status = Status::kOutOfMemory;
    Block block;
    std::int32_t length = 0;

    static ReadResult Fail(Status s) noexcept {
        ReadResult r;
        r.status = s;
        return r;
    }
    static ReadResult Ok(Block b, std::int32_t len) noexcept {
        ReadResult r;
        r.status = Status::kOk;
        r.block = std::move(b);
        r.length = len;
        return r;
    }
};

}  // namespace quorvane
