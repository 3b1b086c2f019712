#include "dump/Readers.h"

#include <Quorvane.h>

#include <cstddef>
#include <cstring>

#include "address/AddressReader.h"
#include "comment/CommentReader.h"
#include "common/Checked.h"
#include "program/ProgramReader.h"

namespace quorvane::dump {

namespace {

bool EndsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// The comment data buffer after its head: the entry count (int16), the entry
// table, the 8-byte trailer, then the slots.
constexpr std::size_t kEntryCountAt = CMT_HEAD_SIZE;
constexpr std::size_t kEntryTableAt = kEntryCountAt + sizeof(std::int16_t);
constexpr std::size_t kTrailerSize = 8;
// The blank test covers an entry's label and the low half of its slot count.
constexpr std::size_t kBlankTestSize = 8;

std::uint16_t U16(ByteView v, std::size_t at) {
    std::uint16_t x = 0;
    (void)v.U16At(at, x);
    return x;
}
std::uint32_t U32(ByteView v, std::size_t at) {
    std::uint32_t x = 0;
    (void)v.U32At(at, x);
    return x;
}
ByteView SubOrEmpty(ByteView v, std::size_t at, std::size_t n) {
    ByteView s;
    (void)v.Sub(at, n, s);
    return s;
}

}  // namespace

const char* KindName(Kind kind) noexcept {
    switch (kind) {
        case Kind::kProgram: return "program";
        case Kind::kComment: return "comment";
        case Kind::kParameter: return "parameter";
    }
    return "?";
}

bool KindFromName(std::string_view name, Kind& kind) noexcept {
    if (EndsWith(name, ".program.bin")) kind = Kind::kProgram;
    else if (EndsWith(name, ".comment.bin")) kind = Kind::kComment;
    else if (EndsWith(name, ".parameter.bin")) kind = Kind::kParameter;
    else return false;
    return true;
}

ReadResult Read(Kind kind, Block file, std::size_t size) noexcept {
    const ByteView all(file.get(), size);
    switch (kind) {
        case Kind::kProgram: {
            // The header's checks, as the program reader makes them, then the
            // body moved to the block's start and built in place.
            if (size < kProgramHeaderSize) return ReadResult::Fail(Status::kTooShort);
            if (all.U8OrZero(kProgramMarkOffset) != kProgramMark) return ReadResult::Fail(Status::kNotAProgram);
            const std::size_t body = size - kProgramHeaderSize;
            if (body > kMaxResultLength) return ReadResult::Fail(Status::kOutOfMemory);
            std::memmove(file.get(), file.get() + kProgramHeaderSize, body);
            return BuildLadderData(std::move(file), static_cast<std::uint32_t>(body));
        }
        case Kind::kComment: {
            ByteView body;
            if (!all.Sub(kCommentHeaderSize, size - std::min<std::size_t>(size, kCommentHeaderSize), body)) {
                return ReadResult::Fail(Status::kTooShort);
            }
            return ParseComments(body);
        }
        case Kind::kParameter: return ParseAddress(all);
    }
    return ReadResult::Fail(Status::kOutOfMemory);
}

std::size_t HeaderSize(Kind kind) noexcept {
    switch (kind) {
        case Kind::kProgram: return kProgramHeaderSize;
        case Kind::kComment: return kCommentHeaderSize;
        case Kind::kParameter: return 0;
    }
    return 0;
}

Refusal Explain(const ReadResult& r) {
    const char* code = "out_of_memory";
    switch (r.status) {
        case Status::kOk: code = "ok"; break;
        case Status::kTooShort: code = "too_short"; break;
        case Status::kNotAProgram: code = "not_a_program"; break;
        case Status::kRecordLengthZero: code = "record_length_zero"; break;
        case Status::kRecordCut: code = "record_cut"; break;
        case Status::kBlockNotClosed: code = "block_not_closed"; break;
        case Status::kNoEntries: code = "no_entries"; break;
        case Status::kOutsideModel: code = "outside_model"; break;
        case Status::kNoSettingsBlock: code = "no_settings_block"; break;
        case Status::kOutOfMemory: code = "out_of_memory"; break;
    }
    return {code, Describe(r.status), StoresZeroLength(r.status)};
}

const FlagName kFlagNames[5] = {{BLK_START, "BLK_START"},
                                {BLK_END, "BLK_END"},
                                {BLK_CODE52, "BLK_CODE52"},
                                {PRG_END, "PRG_END"},
                                {BLK_CODE60, "BLK_CODE60"}};

ProgramView::ProgramView(const std::uint8_t* buffer, std::size_t length) noexcept : buffer_(buffer) {
    const ByteView all(buffer, length);
    tableSize_ = U32(all, offsetof(TBL_HEAD, TableSize));
    if (tableSize_ > length) tableSize_ = 0;  // never so for a buffer the reader returned
    entries_ = tableSize_ / sizeof(TBL_IDX);
    records_ = SubOrEmpty(all, tableSize_, length - tableSize_);
}

std::uint16_t ProgramView::ProgramSize() const noexcept {
    return U16(ByteView(buffer_, tableSize_), offsetof(TBL_HEAD, ProgramSize));
}
std::uint16_t ProgramView::EntryTotal() const noexcept {
    return U16(ByteView(buffer_, tableSize_), offsetof(TBL_HEAD, EntryTotal));
}

ProgramView::Entry ProgramView::EntryAt(std::uint32_t index) const noexcept {
    const ByteView table(buffer_, tableSize_);
    const std::size_t at = static_cast<std::size_t>(index) * sizeof(TBL_IDX);
    return {index, U32(table, at + offsetof(TBL_IDX, Offset)), U16(table, at + offsetof(TBL_IDX, Step)),
            U16(table, at + offsetof(TBL_IDX, Flags))};
}

ByteView ProgramView::RecordAt(std::uint32_t offset) const noexcept {
    std::uint8_t length = 0;
    if (!records_.U8At(offset, length)) return {};
    const std::size_t shown = records_.Has(offset, length) ? length : records_.size() - offset;
    return SubOrEmpty(records_, offset, shown);
}

std::uint8_t ProgramView::CodeAt(std::uint32_t offset) const noexcept {
    return records_.U8OrZero(static_cast<std::size_t>(offset) + 1);
}

bool ProgramView::StartsBlock(std::uint16_t flags) noexcept { return (flags & BLK_START) != 0; }
bool ProgramView::EndsBlock(std::uint16_t flags) noexcept { return (flags & BLK_END) != 0; }
bool ProgramView::EndsProgram(std::uint16_t flags) noexcept { return (flags & PRG_END) != 0; }
const char* ProgramView::BlockKind(std::uint16_t flags) noexcept {
    if (flags & BLK_CODE52) return "code52";
    if (flags & BLK_CODE60) return "code60";
    return "plain";
}

CommentView::CommentView(const std::uint8_t* buffer, std::size_t length) noexcept : buffer_(buffer, length) {
    const int n = EntryCount() > 0 ? EntryCount() : 0;
    slotsAt_ = kEntryTableAt + static_cast<std::size_t>(n) * CMT_ENTRY_SIZE + kTrailerSize;
    const std::int32_t width = SlotWidth();
    if (width > 0 && length > slotsAt_) copied_ = static_cast<std::uint32_t>((length - slotsAt_) / static_cast<std::size_t>(width));
}

ByteView CommentView::Mark() const noexcept { return SubOrEmpty(buffer_, offsetof(CMT_HEAD, Mark), 4); }
ByteView CommentView::Tag() const noexcept { return SubOrEmpty(buffer_, offsetof(CMT_HEAD, Tag), sizeof(CMT_HEAD::Tag)); }
std::int32_t CommentView::SlotTotal() const noexcept {
    return static_cast<std::int32_t>(U32(buffer_, offsetof(CMT_HEAD, SlotTotal)));
}
std::int32_t CommentView::SlotWidth() const noexcept {
    return static_cast<std::int32_t>(U32(buffer_, offsetof(CMT_HEAD, SlotWidth)));
}
std::int16_t CommentView::EntryCount() const noexcept { return static_cast<std::int16_t>(U16(buffer_, kEntryCountAt)); }

ByteView CommentView::Label(int entry) const noexcept {
    return SubOrEmpty(buffer_, kEntryTableAt + static_cast<std::size_t>(entry) * CMT_ENTRY_SIZE + offsetof(CMT_ENTRY, Label),
                      sizeof(CMT_ENTRY::Label));
}
std::int32_t CommentView::SlotCount(int entry) const noexcept {
    return static_cast<std::int32_t>(
        U32(buffer_, kEntryTableAt + static_cast<std::size_t>(entry) * CMT_ENTRY_SIZE + offsetof(CMT_ENTRY, SlotCount)));
}
bool CommentView::IsBlank(int entry) const noexcept {
    const ByteView head = SubOrEmpty(buffer_, kEntryTableAt + static_cast<std::size_t>(entry) * CMT_ENTRY_SIZE, kBlankTestSize);
    if (head.size() != kBlankTestSize) return false;
    for (std::size_t i = 0; i < kBlankTestSize; ++i) {
        if (head.data()[i] != ' ') return false;
    }
    return true;
}
ByteView CommentView::Trailer() const noexcept { return SubOrEmpty(buffer_, slotsAt_ - kTrailerSize, kTrailerSize); }
ByteView CommentView::Slot(std::uint32_t index) const noexcept {
    const auto width = static_cast<std::size_t>(SlotWidth() > 0 ? SlotWidth() : 0);
    return SubOrEmpty(buffer_, slotsAt_ + static_cast<std::size_t>(index) * width, width);
}

std::uint16_t AddressView::Slot(int slot) const noexcept {
    return GetU16(table_ + static_cast<std::size_t>(slot) * sizeof(std::uint16_t));
}
ByteView AddressView::Bytes() const noexcept { return ByteView(table_, ADDR_TABLE_SIZE); }

static_assert(AddressView::kSlots == ADDR_SLOT_COUNT);

}  // namespace quorvane::dump
