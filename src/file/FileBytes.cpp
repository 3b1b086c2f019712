#include "FileBytes.h"

#include <cstring>
#include <limits>

#include "Pages.h"

namespace quorvane {

namespace {

FileBytes Fail(Status s) noexcept {
    FileBytes f;
    f.status = s;
    return f;
}

// A small file is read whole in one read and its mark checked after: there is
// nothing to save by refusing it before the body is read.
constexpr std::uint32_t kReadWhole = 64 * 1024;

}  // namespace

Status CheckFileMark(ByteView bytes, const FileMark& mark) noexcept {
    if (mark.otherwise == Status::kOk) return Status::kOk;
    std::uint8_t b = 0;
    return bytes.U8At(mark.at, b) && b == mark.value ? Status::kOk : mark.otherwise;
}

FileRead::FileRead(const char* path, const FilePlan& plan) noexcept : plan_(plan) {
    file_.Open(path, kGenericRead | kGenericWrite, kOpenAlways);
    // A failed open reports all bits set, which no reader takes as a size.
    size_ = file_.GetSize();
    if (size_ < plan_.minimumSize ||
        size_ - plan_.bodyAt > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
        status_ = Status::kTooShort;
        return;
    }
    // The reads follow one another from offset 0, which is where the open
    // leaves the file: no Seek is needed. A large marked file's first bodyAt
    // bytes come first, to be checked before the body is allocated; any
    // other file is read whole in one read.
    headFirst_ = plan_.mark.otherwise != Status::kOk && size_ > kReadWhole;
    if (headFirst_) {
        headArrived_ = file_.Read(head_.data(), plan_.bodyAt);
        status_ = CheckFileMark(ByteView(head_.data(), plan_.bodyAt), plan_.mark);
    }
}

FileBytes FileRead::ReadInto(Block block, std::size_t at) noexcept {
    if (status_ != Status::kOk) return Fail(status_);
    if (!block) return Fail(Status::kOutOfMemory);
    FileBytes f;
    f.block = std::move(block);
    f.at = at;
    PreferLargePages(f.block.get(), at + size_);
    std::uint8_t* image = f.block.get() + at;
    const std::uint32_t bodyLength = BodyLength();
    std::uint32_t arrived = 0;  // body bytes; only those that arrived are ever examined
    if (headFirst_) {
        std::memcpy(image, head_.data(), plan_.bodyAt);
        // A short first read leaves the position elsewhere: the body is then
        // read from where it starts. A positioning that fails delivers no
        // body: bytes read from wherever the file stood are not the body's.
        const bool positioned = headArrived_ == plan_.bodyAt ||
                                file_.Seek(0, static_cast<std::int32_t>(plan_.bodyAt)) == plan_.bodyAt;
        arrived = positioned ? file_.Read(image + plan_.bodyAt, bodyLength) : 0;
    } else {
        const std::uint32_t got = file_.Read(image, size_);
        if (got < plan_.bodyAt) std::memset(image + got, 0, plan_.bodyAt - got);
        arrived = got > plan_.bodyAt ? got - plan_.bodyAt : 0;
    }
    file_.Close();
    // The body bytes that did not arrive are never examined (a test build watches them).
    seam::Undelivered(image + plan_.bodyAt + arrived, bodyLength - arrived);
    if (!headFirst_) {
        const Status checked = CheckFileMark(ByteView(image, plan_.bodyAt), plan_.mark);
        if (checked != Status::kOk) return Fail(checked);
    }
    f.status = Status::kOk;
    f.size = static_cast<std::size_t>(plan_.bodyAt) + arrived;
    return f;
}

FileBytes ReadFileBytes(const char* path, const FilePlan& plan) noexcept {
    FileRead file(path, plan);
    if (file.status() != Status::kOk) return Fail(file.status());
    return file.ReadInto(AllocateBlock(file.Size()), 0);
}

}  // namespace quorvane
