// The one way the readers take a file's bytes: open it as every reader must
// (reading and writing, created when missing), test its size, read the
// ranges the reader needs, close it, and hand over the bytes that arrived.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "common/Block.h"
#include "common/ByteView.h"
#include "common/Checked.h"
#include "common/Status.h"

namespace quorvane {

// A byte a file must hold before its body is worth reading; a file whose
// byte at is not value is refused with otherwise. No mark when otherwise is kOk.
struct FileMark {
    std::uint32_t at = 0;
    std::uint8_t value = 0;
    Status otherwise = Status::kOk;
};

// kOk when bytes holds the mark (or there is none); otherwise, also when the
// byte is not inside bytes, the mark's status.
Status CheckFileMark(ByteView bytes, const FileMark& mark) noexcept;

// Room before a file's body for a result to grow into: perFourBodyBytes
// bytes for every four body bytes and base more, but no more than keeps the
// room (in whole units) and the body within the longest result, 2^31 - 1
// bytes; never less than base. None by default.
struct BodyRoom {
    std::uint32_t perFourBodyBytes = 0;
    std::uint32_t base = 0;
    std::uint32_t unit = 1;
};

constexpr std::size_t RoomFor(const BodyRoom& room, std::uint32_t bodyLength) noexcept {
    const std::uint64_t wanted = std::uint64_t{room.perFourBodyBytes} * (bodyLength / 4) + room.base;
    const std::uint64_t left = kMaxResultLength - std::min<std::uint64_t>(bodyLength, kMaxResultLength);
    const std::uint64_t fits = left / room.unit * room.unit;
    return static_cast<std::size_t>(std::max<std::uint64_t>(std::min(wanted, fits), room.base));
}

// What a reader asks of its file.
struct FilePlan {
    // Files shorter than this, and files that cannot be opened (their size
    // reads as FF FF FF FF), are refused with kTooShort.
    std::uint32_t minimumSize = 0;
    // The body is read from here to the end of the file. Its length is a
    // signed 32-bit count: a larger one is refused with kTooShort too.
    std::uint32_t bodyAt = 0;
    // When set, the mark's byte (inside the first bodyAt bytes, which are read
    // first) is checked before the body is allocated and read.
    FileMark mark{};
    // The room the block leaves before the body, for the caller to build its result in.
    BodyRoom room{};
};

// The largest bodyAt a plan may give: the bytes before the body are held on the stack.
inline constexpr std::uint32_t kMaxBodyAt = 256;

// True for a plan ReadFileBytes can follow; each reader static_asserts its own.
constexpr bool IsSoundPlan(const FilePlan& plan) noexcept {
    return plan.bodyAt <= kMaxBodyAt && plan.bodyAt <= plan.minimumSize &&
           (plan.mark.otherwise == Status::kOk || plan.mark.at < plan.bodyAt) &&
           (plan.room.base == 0 || plan.room.base >= plan.bodyAt) && plan.room.unit > 0;
}

// The file's image from offset 0, at offset at of block (the plan's room
// before the body, less bodyAt): the file's first bodyAt bytes as far as they arrived (0 for
// the others), then the body bytes that arrived. The block ends with the body.
struct FileBytes {
    Status status = Status::kOutOfMemory;
    Block block;
    std::size_t at = 0;
    std::size_t size = 0;

    ByteView View() const noexcept { return ByteView(block.get() + at, size); }
};

// plan must be sound (IsSoundPlan).
FileBytes ReadFileBytes(const char* path, const FilePlan& plan) noexcept;

}  // namespace quorvane
