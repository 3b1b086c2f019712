#include "dump/Readers.h"

#include <Quorvane.h>

#include <cstddef>
#include <cstring>

#include <fmt/format.h>

#include "address/AddressLayout.h"
#include "address/AddressReader.h"
#include "comment/CommentLayout.h"
#include "comment/CommentReader.h"
#include "program/ProgramLayout.h"
#include "program/ProgramReader.h"

namespace quorvane::dump {

namespace {

bool EndsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// The comment data buffer: the head, then the body's count, entry table and
// trailer as the file holds them, then the slots.
constexpr std::size_t kEntryCountAt = CMT_HEAD_SIZE + kCommentCountAt;
// Offsets of the body count from its own start, so the size of the head ahead of it is added to
// find the same field in the buffer.
constexpr std::size_t kEntryTableAt = CMT_HEAD_SIZE + kCommentEntriesAt;

// The success flag of the read is dropped. x starts at 0 so that there is a defined value to
// return even if nothing was stored, and callers cannot tell that 0 from a stored one.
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

// kind is written only on a match, so the caller's value survives a false return. The comparison
// is case-sensitive and needs the whole tail: a.program.bin is a program, a.bin has no kind.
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
        case Kind::kProgram: return ParseProgram(std::move(file), size);
        case Kind::kComment: return ParseComment(all);
        case Kind::kParameter: return ParseParameter(all);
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

namespace {

// The reader's refusal in words, with where it happened.
std::string Where(const ReadResult& r) {
    const std::string what = Describe(r.status);
    // where and value change meaning with the place: for a file size they are the size found and
    // the size needed, for a comment count the size of the body and the number of entries.
    switch (r.place) {
        case Place::kNone: return what;
        case Place::kFileSize:
            return fmt::format("the file is too short: {} bytes, where at least {} are needed", r.where, r.value);
        case Place::kFileOffset:
            if (r.status == Status::kNotAProgram) {
                return fmt::format("header byte {} is {}, not {}: not a program file", r.where, r.value, kProgramMark);
            }
            return fmt::format("{}: the search from offset {} reached the end of the file at offset {}", what, r.value,
                               r.where);
        case Place::kBodyOffset:
            return fmt::format("{}: the record at body offset {} (file offset {}) has length byte {}", what, r.where,
                               r.where + kProgramHeaderSize, r.value);
        case Place::kEntry:
            return fmt::format("{}: its scan stopped at entry {} with {} open branch{}", what, r.where, r.value,
                               r.value == 1 ? "" : "es");
        case Place::kCommentCount:
            // Three cases share this place: a negative count is quoted, a zero count is left to
            // the status text alone, and a positive count is one the body is too small for.
            if (r.value < 0) return fmt::format("{}: the entry count is {}", what, r.value);
            if (r.value == 0) return what;
            return fmt::format("{}: a body of {} bytes cannot hold {} entries and the trailer", what, r.where, r.value);
        case Place::kCommentEntry:
            return fmt::format("{}: entry {} has a slot count of {}", what, r.where, r.value);
        case Place::kSlotTotal: return fmt::format("{}: the slot total is {}", what, r.value);
    }
    return what;
}

}  // namespace

Refusal Explain(const ReadResult& r) {
    // Stays in force for a status value that matches none of the cases.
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
    return {code, Where(r), StoresZeroLength(r.status)};
}

const FlagName kFlagNames[5] = {{BLK_START, "BLK_START"},
                                {BLK_END, "BLK_END"},
                                {BLK_CODE52, "BLK_CODE52"},
                                {PRG_END, "PRG_END"},
                                {BLK_CODE60, "BLK_CODE60"}};

ProgramView::ProgramView(const std::uint8_t* buffer, std::size_t length) noexcept : buffer_(buffer) {
    const ByteView all(buffer, length);
    tableSize_ = U32(all, kHeadTableSizeAt);
    if (tableSize_ > length) tableSize_ = 0;  // never so for a buffer the reader returned
    entries_ = static_cast<std::uint32_t>(tableSize_ / kIndexEntrySize);
    records_ = SubOrEmpty(all, tableSize_, length - tableSize_);
}

std::uint16_t ProgramView::ProgramSize() const noexcept {
    return U16(ByteView(buffer_, tableSize_), kHeadProgramSizeAt);
}
std::uint16_t ProgramView::EntryTotal() const noexcept {
    return U16(ByteView(buffer_, tableSize_), kHeadEntryTotalAt);
}

ProgramView::Entry ProgramView::EntryAt(std::uint32_t index) const noexcept {
    // The view ends where the table ends, so an index past the last entry is not answered with
    // bytes of the record area.
    const ByteView table(buffer_, tableSize_);
    const std::size_t at = static_cast<std::size_t>(index) * kIndexEntrySize;
    return {index, U32(table, at + kIndexOffsetAt), U16(table, at + kIndexStepAt), U16(table, at + kIndexFlagsAt)};
}

ByteView ProgramView::RecordAt(std::uint32_t offset) const noexcept {
    std::uint8_t length = 0;
    if (!records_.U8At(static_cast<std::size_t>(offset) + kRecordLengthAt, length)) return {};
    // A record that runs past the end is shown as far as it goes: at offset 95 of a 100-byte area,
    // a length byte of 10 gives 5 bytes. The subtraction cannot wrap, because a byte at or after
    // offset has just been read from inside the area.
    const std::size_t shown = records_.Has(offset, length) ? length : records_.size() - offset;
    return SubOrEmpty(records_, offset, shown);
}

std::uint8_t ProgramView::CodeAt(std::uint32_t offset) const noexcept {
    return records_.U8OrZero(static_cast<std::size_t>(offset) + kRecordCodeAt);
}

bool ProgramView::StartsBlock(std::uint16_t flags) noexcept { return (flags & BLK_START) != 0; }
bool ProgramView::EndsBlock(std::uint16_t flags) noexcept { return (flags & BLK_END) != 0; }
bool ProgramView::EndsProgram(std::uint16_t flags) noexcept { return (flags & PRG_END) != 0; }
const char* ProgramView::BlockKind(std::uint16_t flags) noexcept {
    // Tested first, so code52 wins if both bits are set.
    if (flags & BLK_CODE52) return "code52";
    if (flags & BLK_CODE60) return "code60";
    return "plain";
}

CommentView::CommentView(const std::uint8_t* buffer, std::size_t length) noexcept : buffer_(buffer, length) {
    // A negative count is taken as 0; cast to size_t below, it would become a huge offset.
    const int n = EntryCount() > 0 ? EntryCount() : 0;
    slotsAt_ = kEntryTableAt + static_cast<std::size_t>(n) * CMT_ENTRY_SIZE + kCommentTrailerSize;
    const std::int32_t width = SlotWidth();
    // Only whole slots count: 100 bytes left at a width of 30 make 3. The tests keep a zero width
    // out of the division and a short buffer from wrapping the subtraction.
    if (width > 0 && length > slotsAt_) copied_ = static_cast<std::uint32_t>((length - slotsAt_) / static_cast<std::size_t>(width));
}

ByteView CommentView::Mark() const noexcept { return SubOrEmpty(buffer_, kCommentMarkAt, sizeof(kCommentMark)); }
ByteView CommentView::Tag() const noexcept { return SubOrEmpty(buffer_, kCommentTagAt, sizeof(kCommentTag)); }
std::int32_t CommentView::SlotTotal() const noexcept {
    return static_cast<std::int32_t>(U32(buffer_, kCommentSlotTotalAt));
}
std::int32_t CommentView::SlotWidth() const noexcept {
    return static_cast<std::int32_t>(U32(buffer_, kCommentSlotWidthAt));
}
std::int16_t CommentView::EntryCount() const noexcept { return static_cast<std::int16_t>(U16(buffer_, kEntryCountAt)); }

// Entries count from 0 here, unlike those of a program, where entry 0 is the header.
ByteView CommentView::Label(int entry) const noexcept {
    return SubOrEmpty(buffer_, kEntryTableAt + static_cast<std::size_t>(entry) * CMT_ENTRY_SIZE + kCommentLabelAt,
                      kCommentLabelSize);
}
std::int32_t CommentView::SlotCount(int entry) const noexcept {
    return static_cast<std::int32_t>(
        U32(buffer_, kEntryTableAt + static_cast<std::size_t>(entry) * CMT_ENTRY_SIZE + kCommentSlotCountAt));
}
bool CommentView::IsBlank(int entry) const noexcept {
    const ByteView head =
        SubOrEmpty(buffer_, kEntryTableAt + static_cast<std::size_t>(entry) * CMT_ENTRY_SIZE, kCommentBlankTestSize);
    // An entry cut off within its first bytes does not count as blank, and the loop below never
    // reads past a shorter view.
    if (head.size() != kCommentBlankTestSize) return false;
    for (std::size_t i = 0; i < kCommentBlankTestSize; ++i) {
        if (head.data()[i] != kCommentBlank) return false;
    }
    return true;
}
// The trailer sits directly ahead of the slots, so its place follows from slotsAt_.
ByteView CommentView::Trailer() const noexcept {
    return SubOrEmpty(buffer_, slotsAt_ - kCommentTrailerSize, kCommentTrailerSize);
}
ByteView CommentView::Slot(std::uint32_t index) const noexcept {
    const auto width = static_cast<std::size_t>(SlotWidth() > 0 ? SlotWidth() : 0);
    return SubOrEmpty(buffer_, slotsAt_ + static_cast<std::size_t>(index) * width, width);
}

// The view keeps no length to check against, so slot must be from 0 to kSlots - 1.
std::uint16_t AddressView::Slot(int slot) const noexcept {
    return GetU16(table_ + static_cast<std::size_t>(slot) * kAddressSlotSize);
}
ByteView AddressView::Bytes() const noexcept { return ByteView(table_, ADDR_TABLE_SIZE); }

// The header spells the slot count out as a number; the build stops here if it and the library's
// constant ever differ.
static_assert(AddressView::kSlots == ADDR_SLOT_COUNT);

}  // namespace quorvane::dump
