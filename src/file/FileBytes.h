// The one way the readers take a file's bytes: open it as every reader must
// (reading and writing, created when missing), test its size, read the
// ranges the reader needs, close it, and hand over the bytes that arrived.
//
// In two parts, so that a reader can size the block the file goes into from
// the file's size (the program reader leaves room before the body for its
// step index): FileRead opens and sizes the file and checks its mark, then
// ReadInto reads it into the caller's block. ReadFileBytes does both for a
// reader that needs no room.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "TFile.h"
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
    // When set, the mark's byte (inside the first bodyAt bytes, which are read
    // first) is checked before the body is allocated and read.
    FileMark mark{};
};

// The largest bodyAt a plan may give: the bytes before the body are held on the stack.
inline constexpr std::uint32_t kMaxBodyAt = 256;

// True for a plan FileRead can follow; each reader static_asserts its own.
constexpr bool IsSoundPlan(const FilePlan& plan) noexcept {
    return plan.bodyAt <= kMaxBodyAt && plan.bodyAt <= plan.minimumSize &&
           (plan.mark.otherwise == Status::kOk || plan.mark.at < plan.bodyAt);
}

// The file's image from offset 0, at offset at of block: the file's first
// bodyAt bytes as far as they arrived (0 for the others), then the body bytes
// that arrived. The block ends with the body.
struct FileBytes {
    Status status = Status::kOutOfMemory;
    Block block;
    std::size_t at = 0;
    std::size_t size = 0;

    ByteView View() const noexcept { return ByteView(block.get() + at, size); }
};

// One file step's read. The constructor opens the file, tests its size and,
// for a large marked file, reads the bytes before the body and checks the
// mark; status() then says whether the file is worth a block. ReadInto reads
// the file and closes it.
class FileRead {
public:
    // plan must be sound (IsSoundPlan) and outlive the read.
    FileRead(const char* path, const FilePlan& plan) noexcept;

    // kOk, or why the file is refused already (kTooShort, the mark's status).
    Status status() const noexcept { return status_; }
    // The file's size as reported, and the length of its body.
    std::uint32_t Size() const noexcept { return size_; }
    std::uint32_t BodyLength() const noexcept { return size_ - plan_.bodyAt; }

    // Reads the file's image into block at offset at (block holds at least
    // at + Size() bytes; null when it could not be had, which refuses the
    // file with kOutOfMemory), closes the file and checks a small file's mark.
    FileBytes ReadInto(Block block, std::size_t at) noexcept;

private:
    const FilePlan& plan_;
    TFile file_;
    Status status_ = Status::kOk;
    std::uint32_t size_ = 0;
    bool headFirst_ = false;
    std::uint32_t headArrived_ = 0;
    std::array<std::uint8_t, kMaxBodyAt> head_{};  // the bytes before the body, when read first
};

// The whole read for a reader that needs no room before the image: the file
// in a block of its own size.
FileBytes ReadFileBytes(const char* path, const FilePlan& plan) noexcept;

}  // namespace quorvane
