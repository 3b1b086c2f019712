#include "ProgramReader.h"

#include <cstring>

#include "BlockMarking.h"
#include "StepIndex.h"
#include "Walk.h"
#include "common/Checked.h"
#include "file/TFile.h"

namespace quorvane {

namespace {

constexpr std::size_t kEntrySize = 8;

}  // namespace

ReadResult BuildLadderData(Block body, std::uint32_t bodyLength) noexcept {
    if (!body || bodyLength > kMaxResultLength) return ReadResult::Fail(Status::kOutOfMemory);

    StepIndex index;
    if (!index.Append({})) return ReadResult::Fail(Status::kOutOfMemory);  // the header entry, written below
    const Status walked = WalkProgram(ByteView(body.get(), bodyLength), index);
    if (walked != Status::kOk) return ReadResult::Fail(walked);

    const std::size_t entries = index.size();
    std::uint64_t tableSize = 0;
    std::uint64_t total = 0;
    if (!CheckedMul(entries, kEntrySize, tableSize) || !CheckedAdd(tableSize, bodyLength, total) ||
        total > kMaxResultLength) {
        return ReadResult::Fail(Status::kOutOfMemory);
    }

    // Grow the body block once and move the records up behind the table.
    void* grown = std::realloc(body.get(), static_cast<std::size_t>(total));
    if (grown == nullptr) return ReadResult::Fail(Status::kOutOfMemory);
    (void)body.release();
    Block buffer(static_cast<std::uint8_t*>(grown));
    std::uint8_t* out = buffer.get();
    std::memmove(out + tableSize, out, bodyLength);

    // The header entry: TableSize, ProgramSize (low 16 bits), EntryTotal (low 16 bits).
    PutU32(out, static_cast<std::uint32_t>(tableSize));
    PutU16(out + 4, static_cast<std::uint16_t>(bodyLength));
    PutU16(out + 6, static_cast<std::uint16_t>(entries));
    for (std::size_t i = 1; i < entries; ++i) {
        std::uint8_t* at = out + i * kEntrySize;
        PutU32(at, index[i].Offset);
        PutU16(at + 4, index[i].Step);
        PutU16(at + 6, index[i].Flags);
    }

    if (!MarkBlocks(out, static_cast<std::size_t>(total), static_cast<std::uint32_t>(entries))) {
        return ReadResult::Fail(Status::kBlockNotClosed);
    }
    return ReadResult::Ok(std::move(buffer), static_cast<std::int32_t>(total));
}

ReadResult ParseProgram(ByteView file) noexcept {
    if (file.size() < kProgramHeaderSize) return ReadResult::Fail(Status::kTooShort);
    if (file.data()[kProgramMarkOffset] != kProgramMark) return ReadResult::Fail(Status::kNotAProgram);
    const std::size_t bodyLength = file.size() - kProgramHeaderSize;
    if (bodyLength > kMaxResultLength) return ReadResult::Fail(Status::kOutOfMemory);
    Block body = AllocateBlock(bodyLength);
    if (!body) return ReadResult::Fail(Status::kOutOfMemory);
    if (bodyLength > 0) std::memcpy(body.get(), file.data() + kProgramHeaderSize, bodyLength);
    return BuildLadderData(std::move(body), static_cast<std::uint32_t>(bodyLength));
}

ReadResult ReadProgramFile(const char* path) noexcept {
    TFile file;
    file.Open(path, kGenericRead | kGenericWrite, kOpenAlways);
    // A failed open reports all bits set, which makes the body length negative.
    const std::int32_t bodyLength = static_cast<std::int32_t>(file.GetSize() - kProgramHeaderSize);
    if (bodyLength < 0) return ReadResult::Fail(Status::kTooShort);

    std::uint8_t mark = 0;
    file.Seek(0, static_cast<std::int32_t>(kProgramMarkOffset));
    file.Read(&mark, 1);
    if (mark != kProgramMark) return ReadResult::Fail(Status::kNotAProgram);

    Block body = AllocateBlock(static_cast<std::size_t>(bodyLength));
    if (!body) return ReadResult::Fail(Status::kOutOfMemory);
    file.Seek(0, static_cast<std::int32_t>(kProgramHeaderSize));
    // Only the bytes that arrived are ever examined.
    const std::uint32_t arrived = file.Read(body.get(), static_cast<std::uint32_t>(bodyLength));
    file.Close();
    return BuildLadderData(std::move(body), arrived);
}

}  // namespace quorvane
