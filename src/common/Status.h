// How a read ended. The exports reduce this to a null result and what they
// store through outLen; the tools explain it in words (kinds/Refusals.h).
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

// What a refusal's where and value name, so that a tool can say where it
// happened. The exports use only the status.
enum class Place : std::uint8_t {
    kNone,
    kFileSize,      // where: the file's size; value: the reader's minimum
    kFileOffset,    // where: a file offset (byte 42 with value the byte found; the end a settings search reached)
    kBodyOffset,    // where: the body offset of a program record; value: its length byte
    kEntry,         // where: the step-index entry a block scan stopped at; value: the open branches there
    kCommentCount,  // where: the comment body's length; value: the entry count
    kCommentEntry,  // where: a comment entry; value: its slot count
    kSlotTotal,     // value: the comment slot total
};

// A refusal as data: the status, and where it happened and what was found there.
struct Refusal {
    Status status = Status::kOk;
    Place place = Place::kNone;
    std::uint64_t where = 0;
    std::int64_t value = 0;
};

// What a reader hands back: on kOk a block and its length, otherwise nothing.
struct ReadResult {
    Status status = Status::kOutOfMemory;
    Block block;
    std::int32_t length = 0;
    // On a refusal: where it happened and what was found there.
    Place place = Place::kNone;
    std::uint64_t where = 0;
    std::int64_t value = 0;

    static ReadResult Fail(Status s) noexcept {
        ReadResult r;
        r.status = s;
        return r;
    }
    static ReadResult Refuse(Status s, Place place, std::uint64_t where, std::int64_t value) noexcept {
        ReadResult r = Fail(s);
        r.place = place;
        r.where = where;
        r.value = value;
        return r;
    }
    static ReadResult Refuse(const Refusal& why) noexcept { return Refuse(why.status, why.place, why.where, why.value); }
    static ReadResult Ok(Block b, std::int32_t len) noexcept {
        ReadResult r;
        r.status = Status::kOk;
        r.block = std::move(b);
        r.length = len;
        return r;
    }

    Refusal Why() const noexcept { return {status, place, where, value}; }
};

}  // namespace quorvane
