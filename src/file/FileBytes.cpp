#include "FileBytes.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "Pages.h"
#include "TFile.h"

namespace quorvane {

namespace {

FileBytes Fail(Status s) noexcept {
    FileBytes f;
    f.status = s;
    return f;
}

}  // namespace

Status CheckFileMark(ByteView bytes, const FileMark& mark) noexcept {
    if (mark.otherwise == Status::kOk) return Status::kOk;
    std::uint8_t b = 0;
    return bytes.U8At(mark.at, b) && b == mark.value ? Status::kOk : mark.otherwise;
}

FileBytes ReadFileBytes(const char* path, const FilePlan& plan) noexcept {
    const bool marked = plan.mark.otherwise != Status::kOk;
    TFile file;
    file.Open(path, kGenericRead | kGenericWrite, kOpenAlways);
    // A failed open reports all bits set, which no reader takes as a size.
    const std::uint32_t size = file.GetSize();
    if (size < plan.minimumSize ||
        size - plan.bodyAt > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
        return Fail(Status::kTooShort);
    }

    // The reads follow one another from offset 0, which is where the open
    // leaves the file: no Seek is needed. A large marked file's first bodyAt
    // bytes come first, to be checked before the body is allocated; any
    // other file is read whole in one read.
    // A small file is read whole in one read and its mark checked after:
    // there is nothing to save by refusing it before the body is read.
    constexpr std::uint32_t kReadWhole = 64 * 1024;
    const bool headFirst = marked && size > kReadWhole;
    std::array<std::uint8_t, kMaxBodyAt> head{};  // the bytes before the body; 0 where none arrived
    std::uint32_t headArrived = 0;
    if (headFirst) {
        headArrived = file.Read(head.data(), plan.bodyAt);
        const Status checked = CheckFileMark(ByteView(head.data(), plan.bodyAt), plan.mark);
        if (checked != Status::kOk) return Fail(checked);
    }

    const std::uint32_t bodyLength = size - plan.bodyAt;
    FileBytes f;
    // Where a block of the whole room cannot be had (a 32-bit process's
    // address space is short), less room is asked for, down to its base:
    // the caller grows the block when it needs more.
    // The room never drops below the bytes before the body: the image must
    // start inside the block.
    const std::size_t least = std::max<std::size_t>(plan.room.base, plan.bodyAt);
    std::size_t room = plan.room.base > 0 ? RoomFor(plan.room, bodyLength) : plan.bodyAt;
    for (;;) {
        f.at = room - plan.bodyAt;
        f.block = AllocateBlock(f.at + size);
        if (f.block || room <= least) break;
        room = std::max<std::size_t>(room / 2 / plan.room.unit * plan.room.unit, least);
    }
    if (!f.block) return Fail(Status::kOutOfMemory);
    PreferLargePages(f.block.get(), f.at + size);
    std::uint8_t* image = f.block.get() + f.at;
    std::uint32_t arrived = 0;  // body bytes; only those that arrived are ever examined
    if (headFirst) {
        std::memcpy(image, head.data(), plan.bodyAt);
        // A short first read leaves the position elsewhere: the body is then
        // read from where it starts. A positioning that fails delivers no
        // body: bytes read from wherever the file stood are not the body's.
        const bool positioned = headArrived == plan.bodyAt ||
                                file.Seek(0, static_cast<std::int32_t>(plan.bodyAt)) == plan.bodyAt;
        arrived = positioned ? file.Read(image + plan.bodyAt, bodyLength) : 0;
    } else {
        const std::uint32_t got = file.Read(image, size);
        if (got < plan.bodyAt) std::memset(image + got, 0, plan.bodyAt - got);
        arrived = got > plan.bodyAt ? got - plan.bodyAt : 0;
    }
    file.Close();
    // The body bytes that did not arrive are never examined (a test build watches them).
    seam::Undelivered(image + plan.bodyAt + arrived, bodyLength - arrived);
    if (marked && !headFirst) {
        const Status checked = CheckFileMark(ByteView(image, plan.bodyAt), plan.mark);
        if (checked != Status::kOk) return Fail(checked);
    }
    f.status = Status::kOk;
    f.size = static_cast<std::size_t>(plan.bodyAt) + arrived;
    return f;
}

}  // namespace quorvane
