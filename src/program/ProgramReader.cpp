#include "ProgramReader.h"

#include <cstring>

#include "BlockMarking.h"
#include "StepIndex.h"
#include "Walk.h"
#include "common/Checked.h"
#include "file/FileBytes.h"

namespace quorvane {

namespace {

// Byte 42 must be 1. The file step reads and checks it before the body is
// allocated and read; the pure step checks it first thing.
constexpr FileMark kProgramFileMark = {kProgramMarkAt, kProgramMark, Status::kNotAProgram};
constexpr FilePlan kProgramFilePlan = {kProgramHeaderSize, kProgramHeaderSize, kProgramFileMark};
static_assert(IsSoundPlan(kProgramFilePlan));

}  // namespace

Status CheckProgramHeader(ByteView file) noexcept {
    if (file.size() < kProgramHeaderSize) return Status::kTooShort;
    return CheckFileMark(file, kProgramFileMark);
}

ReadResult BuildLadderData(Block body, std::uint32_t bodyLength) noexcept {
    if (!body || bodyLength > kMaxResultLength) return ReadResult::Fail(Status::kOutOfMemory);

    StepIndex index;
    if (!index.Append({})) return ReadResult::Fail(Status::kOutOfMemory);  // the header entry, written below
    std::size_t refusedAt = 0;
    const ByteView records(body.get(), bodyLength);
    const Status walked = WalkProgram(records, index, &refusedAt);
    if (walked == Status::kRecordLengthZero || walked == Status::kRecordCut) {
        return ReadResult::Refuse(walked, Place::kBodyOffset, refusedAt, records.U8OrZero(refusedAt));
    }
    if (walked != Status::kOk) return ReadResult::Fail(walked);

    const std::size_t entries = index.size();
    std::uint64_t tableSize = 0;
    std::uint64_t total = 0;
    if (!CheckedMul(entries, kIndexEntrySize, tableSize) || !CheckedAdd(tableSize, bodyLength, total) ||
        total > kMaxResultLength) {
        return ReadResult::Fail(Status::kOutOfMemory);
    }

    // Grow the body block once and move the records up behind the table.
    if (!GrowBlock(body, static_cast<std::size_t>(total))) return ReadResult::Fail(Status::kOutOfMemory);
    std::uint8_t* out = body.get();
    std::memmove(out + tableSize, out, bodyLength);

    // The header entry: TableSize, ProgramSize (low 16 bits), EntryTotal (low 16 bits).
    PutU32(out + kHeadTableSizeAt, static_cast<std::uint32_t>(tableSize));
    PutU16(out + kHeadProgramSizeAt, static_cast<std::uint16_t>(bodyLength));
    PutU16(out + kHeadEntryTotalAt, static_cast<std::uint16_t>(entries));
    for (std::size_t i = 1; i < entries; ++i) {
        std::uint8_t* at = out + i * kIndexEntrySize;
        PutU32(at + kIndexOffsetAt, index[i].Offset);
        PutU16(at + kIndexStepAt, index[i].Step);
        PutU16(at + kIndexFlagsAt, index[i].Flags);
    }

    UnclosedBlock unclosed;
    if (!MarkBlocks(out, static_cast<std::size_t>(total), static_cast<std::uint32_t>(entries), &unclosed)) {
        return ReadResult::Refuse(Status::kBlockNotClosed, Place::kEntry, unclosed.entry, unclosed.open);
    }
    return ReadResult::Ok(std::move(body), static_cast<std::int32_t>(total));
}

// The header's refusal, with where it happened.
ReadResult HeaderRefusal(ByteView file, Status checked) noexcept {
    if (checked == Status::kTooShort) return ReadResult::Refuse(checked, Place::kFileSize, file.size(), kProgramHeaderSize);
    return ReadResult::Refuse(checked, Place::kFileOffset, kProgramMarkAt, file.U8OrZero(kProgramMarkAt));
}

ReadResult ParseProgramBlock(Block file, std::size_t size) noexcept {
    const ByteView all(file.get(), size);
    const Status checked = CheckProgramHeader(all);
    if (checked != Status::kOk) return HeaderRefusal(all, checked);
    const std::size_t bodyLength = size - kProgramHeaderSize;
    if (bodyLength > kMaxResultLength) return ReadResult::Fail(Status::kOutOfMemory);
    std::memmove(file.get(), file.get() + kProgramHeaderSize, bodyLength);
    return BuildLadderData(std::move(file), static_cast<std::uint32_t>(bodyLength));
}

ReadResult ParseProgram(ByteView file) noexcept {
    const Status checked = CheckProgramHeader(file);
    if (checked != Status::kOk) return HeaderRefusal(file, checked);
    const std::size_t bodyLength = file.size() - kProgramHeaderSize;
    if (bodyLength > kMaxResultLength) return ReadResult::Fail(Status::kOutOfMemory);
    Block body = AllocateBlock(bodyLength);
    if (!body) return ReadResult::Fail(Status::kOutOfMemory);
    if (bodyLength > 0) std::memcpy(body.get(), file.data() + kProgramHeaderSize, bodyLength);
    return BuildLadderData(std::move(body), static_cast<std::uint32_t>(bodyLength));
}

ReadResult ReadProgramFile(const char* path) noexcept {
    FileBytes file = ReadFileBytes(path, kProgramFilePlan);
    if (file.status != Status::kOk) return ReadResult::Fail(file.status);
    // The header's checks were made as it was read (the size and the mark of
    // CheckProgramHeader, once); the body moves down over it in
    // the same block, which the builder then grows.
    const std::size_t bodyLength = file.size - kProgramHeaderSize;
    std::memmove(file.block.get(), file.block.get() + kProgramHeaderSize, bodyLength);
    return BuildLadderData(std::move(file.block), static_cast<std::uint32_t>(bodyLength));
}

}  // namespace quorvane
