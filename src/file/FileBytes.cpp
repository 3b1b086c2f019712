#include "FileBytes.h"

#include <array>
#include <cstring>
#include <limits>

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

    std::array<std::uint8_t, kMaxBodyAt> head{};  // the bytes before the body: the mark, 0 elsewhere
    if (marked) {
        file.Seek(0, static_cast<std::int32_t>(plan.mark.at));
        (void)file.Read(head.data() + plan.mark.at, 1);
        const Status checked = CheckFileMark(ByteView(head.data(), plan.bodyAt), plan.mark);
        if (checked != Status::kOk) return Fail(checked);
    }

    const std::uint32_t bodyLength = size - plan.bodyAt;
    FileBytes f;
    f.block = AllocateBlock(size);
    if (!f.block) return Fail(Status::kOutOfMemory);
    std::memcpy(f.block.get(), head.data(), plan.bodyAt);
    // The open leaves the position at 0, so a body from offset 0 needs no positioning.
    if (plan.bodyAt > 0 || marked) file.Seek(0, static_cast<std::int32_t>(plan.bodyAt));
    // Only the bytes that arrived are ever examined.
    const std::uint32_t arrived = file.Read(f.block.get() + plan.bodyAt, bodyLength);
    file.Close();
    f.status = Status::kOk;
    f.size = static_cast<std::size_t>(plan.bodyAt) + arrived;
    return f;
}

}  // namespace quorvane
