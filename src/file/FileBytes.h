// The one way the readers take a file's bytes: open it as every reader must
// (reading and writing, created when missing), test its size, read the
// ranges the reader needs, close it, and hand over the bytes that arrived.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/Block.h"
#include "common/ByteView.h"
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

// What a reader asks of its file.
struct FilePlan {
    // Files shorter than this, and files that cannot be opened (their size
    // reads as FF FF FF FF), are refused with kTooShort.
    std::uint32_t minimumSize = 0;
    // The body is read from here to the end of the file. Its length is a
    // signed 32-bit count: a larger one is refused with kTooShort too.
    std::uint32_t bodyAt = 0;
    // When set, the mark's one byte (inside the first bodyAt bytes) is read
    // and checked before the body is allocated and read.
    FileMark mark{};
};

// The largest bodyAt a plan may give: the bytes before the body are held on the stack.
inline constexpr std::uint32_t kMaxBodyAt = 256;

// True for a plan ReadFileBytes can follow; each reader static_asserts its own.
constexpr bool IsSoundPlan(const FilePlan& plan) noexcept {
    return plan.bodyAt <= kMaxBodyAt && plan.bodyAt <= plan.minimumSize &&
           (plan.mark.otherwise == Status::kOk || plan.mark.at < plan.bodyAt);
}

// The file's image from offset 0: the mark's byte, 0 for every other byte
// before bodyAt, then the body bytes that arrived.
struct FileBytes {
    Status status = Status::kOutOfMemory;
    Block block;
    std::size_t size = 0;

    ByteView View() const noexcept { return ByteView(block.get(), size); }
};

// plan must be sound (IsSoundPlan).
FileBytes ReadFileBytes(const char* path, const FilePlan& plan) noexcept;

}  // namespace quorvane
