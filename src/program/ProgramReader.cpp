#include "ProgramReader.h"

#include <cstring>

#include "LadderBuild.h"
#include "ProgramLayout.h"
#include "file/FileBytes.h"

namespace quorvane {

namespace {

// Byte 42 must be 1. The file step reads the header first and checks it
// before the body is allocated and read; the pure steps check it first thing.
constexpr FileMark kProgramFileMark = {kProgramMarkAt, kProgramMark, Status::kNotAProgram};
constexpr FilePlan kProgramFilePlan = {kProgramHeaderSize, kProgramHeaderSize, kProgramFileMark};
static_assert(IsSoundPlan(kProgramFilePlan));

// The header's checks, with where a refusal happened; kOk when the file may
// be walked.
ReadResult CheckHeader(ByteView file) noexcept {
    if (file.size() < kProgramHeaderSize) {
        return ReadResult::Refuse(Status::kTooShort, Place::kFileSize, file.size(), kProgramHeaderSize);
    }
    if (CheckFileMark(file, kProgramFileMark) != Status::kOk) {
        return ReadResult::Refuse(Status::kNotAProgram, Place::kFileOffset, kProgramMarkAt,
                                  file.U8OrZero(kProgramMarkAt));
    }
    if (file.size() - kProgramHeaderSize > kMaxResultLength) return ReadResult::Fail(Status::kOutOfMemory);
    ReadResult r;
    r.status = Status::kOk;
    return r;
}

}  // namespace

ReadResult ParseProgram(Block file, std::size_t size) noexcept {
    ReadResult checked = CheckHeader(ByteView(file.get(), size));
    if (checked.status != Status::kOk) return checked;
    // The body stays where it is; the header's 68 bytes are the first room
    // for the step index, and the block grows when that runs out.
    LadderBlock lb;
    lb.block = std::move(file);
    lb.bodyAt = kProgramHeaderSize;
    lb.bodyLength = static_cast<std::uint32_t>(size - kProgramHeaderSize);
    return BuildLadderData(std::move(lb));
}

ReadResult ParseProgram(ByteView file) noexcept {
    ReadResult checked = CheckHeader(file);
    if (checked.status != Status::kOk) return checked;
    const auto bodyLength = static_cast<std::uint32_t>(file.size() - kProgramHeaderSize);
    LadderBlock lb = AllocateLadderBlock(bodyLength, 0);
    if (!lb.block) return ReadResult::Fail(Status::kOutOfMemory);
    if (bodyLength > 0) std::memcpy(lb.block.get() + lb.bodyAt, file.data() + kProgramHeaderSize, bodyLength);
    return BuildLadderData(std::move(lb));
}

ReadResult ReadProgramFile(const char* path) noexcept {
    FileRead file(path, kProgramFilePlan);
    if (file.status() != Status::kOk) return ReadResult::Fail(file.status());
    // The body lies behind the room for the step index, in the block the
    // result is built in; the header before it.
    LadderBlock lb = AllocateLadderBlock(file.BodyLength(), kProgramHeaderSize);
    const std::size_t imageAt = lb.bodyAt - kProgramHeaderSize;
    FileBytes bytes = file.ReadInto(std::move(lb.block), imageAt);
    if (bytes.status != Status::kOk) return ReadResult::Fail(bytes.status);
    lb.block = std::move(bytes.block);
    lb.bodyLength = static_cast<std::uint32_t>(bytes.size - kProgramHeaderSize);
    return BuildLadderData(std::move(lb));
}

}  // namespace quorvane
