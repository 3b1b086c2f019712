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

// length bytes from file offset offset.
struct FileRange {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

// What a reader asks of its file.
struct FilePlan {
    // Files shorter than this, and files that cannot be opened (their size
    // reads as FF FF FF FF), are refused with kTooShort.
    std::uint32_t minimumSize = 0;
    // The body is read from here to the end of the file. Its length is a
    // signed 32-bit count: a larger one is refused with kTooShort too.
    std::uint32_t bodyAt = 0;
    // A small read before the body, inside the first bodyAt bytes; length 0 for none.
    FileRange head{};
    // When set, runs on the first bodyAt bytes (those of head, all others 0)
    // before the body is allocated; a status other than kOk ends the read.
    Status (*checkHead)(ByteView head) noexcept = nullptr;
};

// The file's image from offset 0: the bytes of head, 0 for every other byte
// before bodyAt, then the body bytes that arrived.
struct FileBytes {
    Status status = Status::kOutOfMemory;
    Block block;
    std::size_t size = 0;

    ByteView View() const noexcept { return ByteView(block.get(), size); }
};

FileBytes ReadFileBytes(const char* path, const FilePlan& plan) noexcept;

}  // namespace quorvane
