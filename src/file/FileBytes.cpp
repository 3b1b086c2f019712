#include "FileBytes.h"

#include <array>
#include <cstring>
#include <limits>

#include "TFile.h"

namespace quorvane {

namespace {

// The largest bodyAt a plan may give: the head bytes are held on the stack.
constexpr std::size_t kMaxBodyAt = 256;

FileBytes Fail(Status s) noexcept {
    FileBytes f;
    f.status = s;
    return f;
}

}  // namespace

Status CheckFileMark(ByteView bytes, const FileMark& mark) noexcept {
    if (mark.otherwise == Status::kOk) return Status::kOk;
    return bytes.U8OrZero(mark.at) == mark.value ? Status::kOk : mark.otherwise;
}

FileBytes ReadFileBytes(const char* path, const FilePlan& plan) noexcept {
    const bool marked = plan.mark.otherwise != Status::kOk;
    if (plan.bodyAt > kMaxBodyAt || plan.bodyAt > plan.minimumSize || (marked && plan.mark.at >= plan.bodyAt)) {
        return Fail(Status::kTooShort);  // a plan no reader gives
    }
    TFile file;
    file.Open(path, kGenericRead | kGenericWrite, kOpenAlways);
    // A failed open reports all bits set, which no reader takes as a size.
    const std::uint32_t size = file.GetSize();
    if (size < plan.minimumSize ||
        size - plan.bodyAt > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
        return Fail(Status::kTooShort);
    }

    std::array<std::uint8_t, kMaxBodyAt> head{};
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
