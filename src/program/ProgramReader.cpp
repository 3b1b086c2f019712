#include "ProgramReader.h"

#include <cstring>

#include "Walk.h"
#include "common/Checked.h"
#include "file/FileBytes.h"

namespace quorvane {

namespace {

// Byte 42 must be 1. The file step reads the header first and checks it
// before the body is allocated and read; the pure step checks it first
// thing. The body goes behind room for the step index.
constexpr FileMark kProgramFileMark = {kProgramMarkAt, kProgramMark, Status::kNotAProgram};
constexpr FilePlan kProgramFilePlan = {kProgramHeaderSize, kProgramHeaderSize, kProgramFileMark, kIndexRoom};
static_assert(IsSoundPlan(kProgramFilePlan));

}  // namespace

Status CheckProgramHeader(ByteView file) noexcept {
    if (file.size() < kProgramHeaderSize) return Status::kTooShort;
    return CheckFileMark(file, kProgramFileMark);
}

ReadResult BuildLadderData(LadderBlock lb) noexcept {
    if (!lb.block || lb.bodyLength > kMaxResultLength) return ReadResult::Fail(Status::kOutOfMemory);

    // The walk writes the step index from offset 8 on and marks the circuit blocks.
    WalkEnd walkEnd;
    const Status walked = WalkIntoBlock(lb, true, walkEnd);
    if (walked == Status::kRecordLengthZero || walked == Status::kRecordCut) {
        const ByteView records(lb.block.get() + lb.bodyAt, lb.bodyLength);
        return ReadResult::Refuse(walked, Place::kBodyOffset, walkEnd.refusedAt, records.U8OrZero(walkEnd.refusedAt));
    }
    if (walked == Status::kBlockNotClosed) {
        return ReadResult::Refuse(walked, Place::kEntry, walkEnd.unclosed.entry, walkEnd.unclosed.open);
    }
    if (walked != Status::kOk) return ReadResult::Fail(walked);
    const std::uint32_t entries = walkEnd.entries;

    // The walk kept 8N + B within 2^31 - 1.
    const std::size_t tableSize = static_cast<std::size_t>(entries) * kIndexEntrySize;
    const std::size_t total = tableSize + lb.bodyLength;

    // Move the body down behind the table (up, for a block that had no room
    // for even the header entry) and give the block its final size.
    if (lb.bodyAt < tableSize) {
        if (!GrowBlock(lb.block, total)) return ReadResult::Fail(Status::kOutOfMemory);
        std::memmove(lb.block.get() + tableSize, lb.block.get() + lb.bodyAt, lb.bodyLength);
    } else {
        std::memmove(lb.block.get() + tableSize, lb.block.get() + lb.bodyAt, lb.bodyLength);
        (void)GrowBlock(lb.block, total);  // shrinking; the block stays as it was if that fails
    }

    // The header entry: TableSize, ProgramSize (low 16 bits), EntryTotal (low 16 bits).
    std::uint8_t* out = lb.block.get();
    PutU32(out + kHeadTableSizeAt, static_cast<std::uint32_t>(tableSize));
    PutU16(out + kHeadProgramSizeAt, static_cast<std::uint16_t>(lb.bodyLength));
    PutU16(out + kHeadEntryTotalAt, static_cast<std::uint16_t>(entries));
    return ReadResult::Ok(std::move(lb.block), static_cast<std::int32_t>(total));
}

ReadResult BuildLadderData(Block body, std::uint32_t bodyLength) noexcept {
    LadderBlock lb;
    lb.block = std::move(body);
    lb.bodyLength = bodyLength;
    return BuildLadderData(std::move(lb));
}

// The header's refusal, with where it happened.
ReadResult HeaderRefusal(ByteView file, Status checked) noexcept {
    if (checked == Status::kTooShort) return ReadResult::Refuse(checked, Place::kFileSize, file.size(), kProgramHeaderSize);
    return ReadResult::Refuse(checked, Place::kFileOffset, kProgramMarkAt, file.U8OrZero(kProgramMarkAt));
}

ReadResult ParseProgram(Block file, std::size_t size) noexcept {
    const ByteView all(file.get(), size);
    const Status checked = CheckProgramHeader(all);
    if (checked != Status::kOk) return HeaderRefusal(all, checked);
    const std::size_t bodyLength = size - kProgramHeaderSize;
    if (bodyLength > kMaxResultLength) return ReadResult::Fail(Status::kOutOfMemory);
    // The body stays where it is; the header's 68 bytes are the first room
    // for the step index, and the block grows when that runs out.
    LadderBlock lb;
    lb.block = std::move(file);
    lb.bodyAt = kProgramHeaderSize;
    lb.bodyLength = static_cast<std::uint32_t>(bodyLength);
    return BuildLadderData(std::move(lb));
}

ReadResult ParseProgram(ByteView file) noexcept {
    const Status checked = CheckProgramHeader(file);
    if (checked != Status::kOk) return HeaderRefusal(file, checked);
    const std::size_t bodyLength = file.size() - kProgramHeaderSize;
    if (bodyLength > kMaxResultLength) return ReadResult::Fail(Status::kOutOfMemory);
    LadderBlock lb;
    lb.bodyLength = static_cast<std::uint32_t>(bodyLength);
    lb.bodyAt = IndexReserve(lb.bodyLength);
    lb.block = AllocateBlock(lb.bodyAt + bodyLength);
    if (!lb.block) return ReadResult::Fail(Status::kOutOfMemory);
    if (bodyLength > 0) std::memcpy(lb.block.get() + lb.bodyAt, file.data() + kProgramHeaderSize, bodyLength);
    return BuildLadderData(std::move(lb));
}

ReadResult ReadProgramFile(const char* path) noexcept {
    FileBytes file = ReadFileBytes(path, kProgramFilePlan);
    if (file.status != Status::kOk) return ReadResult::Fail(file.status);
    // The header was checked as it was read; the body lies behind the room
    // for the step index, in the block the result is built in.
    LadderBlock lb;
    lb.bodyAt = file.at + kProgramHeaderSize;
    lb.bodyLength = static_cast<std::uint32_t>(file.size - kProgramHeaderSize);
    lb.block = std::move(file.block);
    return BuildLadderData(std::move(lb));
}

}  // namespace quorvane
