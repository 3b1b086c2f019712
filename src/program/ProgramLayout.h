// Every byte position, size and code of the program file and the ladder data
// buffer, named once. The flag bits are those of Quorvane.h (BLK_START ...).
#pragma once

#include <Quorvane.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace quorvane {

// ---- The program file ----------------------------------------------------
// A 68-byte header, of which only byte 42 is read (it must be 1), then the
// body: instruction records back to back.
inline constexpr std::uint32_t kProgramHeaderSize = 68;
inline constexpr std::uint32_t kProgramMarkAt = 42;
inline constexpr std::uint8_t kProgramMark = 1;

// ---- An instruction record, from its first byte --------------------------
//   0  1  length: the record's bytes, this one included
//   1  1  code
//   2  1  step count, when the length is 4 or more (otherwise 1 step);
//         code 0x4D: 1 here closes the block after it
//   4  1  codes 0x40, 0x41: 16 here opens a branch
inline constexpr std::size_t kRecordLengthAt = 0;
inline constexpr std::size_t kRecordCodeAt = 1;
inline constexpr std::size_t kRecordStepCountAt = 2;
inline constexpr std::uint8_t kStepCountFromLength = 4;
inline constexpr std::uint8_t kUnindexedLength = 2;  // records of this length are never indexed
inline constexpr std::size_t kRecordSelfCloseAt = 2;
inline constexpr std::uint8_t kSelfCloses = 1;
inline constexpr std::size_t kRecordConditionAt = 4;
inline constexpr std::uint8_t kConditionOpens = 16;

// ---- Codes the walk tests ------------------------------------------------
inline constexpr std::uint8_t kCodeOwnStep = 0x34;        // always indexed at its own step; ends a run
inline constexpr std::uint8_t kCodeRunIndexed = 0x3C;     // joins the run, indexed at the run's first step
inline constexpr std::uint8_t kCodeRunUnindexed = 0x80;   // joins the run, never indexed
inline constexpr std::uint8_t kCodeRunUnindexed2 = 0x81;  // the same
inline constexpr std::uint8_t kCodeUnindexed = 0x82;      // ends the run, never indexed
// After an indexed record, records with codes from kCodeSkipFrom up are
// passed over; one with a code in kCodeSkipNextFirst..Last passes the next one over too.
inline constexpr std::uint8_t kCodeSkipFrom = 0x90;
inline constexpr std::uint8_t kCodeSkipNextFirst = 0xF0;
inline constexpr std::uint8_t kCodeSkipNextLast = 0xF9;

// ---- Codes the block scanner tests ---------------------------------------
inline constexpr std::uint8_t kCodeSelfClosing = 0x4D;  // ends the block after itself when byte 2 is 1

// How the block scanner treats an instruction code.
enum class CodeClass : std::uint8_t {
    kClosing,        // may end the block while exactly one branch is open
    kBranchOpening,  // opens a branch
    kConditional,    // opens a branch when record byte 4 is 16
    kBranchMerging,  // merges a branch
    kNeutral,        // changes nothing
    kSelfClosing,    // ends the block after itself when record byte 2 is 1
    kBlockEnding,    // ends the block at once
    kKind,           // kCodeOwnStep and kCodeRunIndexed: end the block and may give it a kind
};

struct CodeRange {
    std::uint8_t first;
    std::uint8_t last;
    CodeClass cls;
};

// Every code not named here is a closing code.
inline constexpr CodeRange kCodeRanges[] = {
    {0x00, 0x05, CodeClass::kBranchOpening},
    {0x06, 0x16, CodeClass::kNeutral},
    {0x18, 0x19, CodeClass::kBranchMerging},
    {0x1A, 0x1C, CodeClass::kNeutral},
    {0x30, 0x30, CodeClass::kBlockEnding},
    {0x32, 0x33, CodeClass::kBlockEnding},
    {kCodeOwnStep, kCodeOwnStep, CodeClass::kKind},
    {0x38, 0x38, CodeClass::kBlockEnding},
    {kCodeRunIndexed, kCodeRunIndexed, CodeClass::kKind},
    {0x40, 0x41, CodeClass::kConditional},
    {kCodeSelfClosing, kCodeSelfClosing, CodeClass::kSelfClosing},
    {0x68, 0x6A, CodeClass::kBlockEnding},
    {0x6C, 0x6C, CodeClass::kBlockEnding},
};

inline constexpr std::array<CodeClass, 256> kCodeClasses = [] {
    std::array<CodeClass, 256> table{};
    for (auto& c : table) c = CodeClass::kClosing;
    for (const CodeRange& r : kCodeRanges) {
        for (int code = r.first; code <= r.last; ++code) table[static_cast<std::size_t>(code)] = r.cls;
    }
    return table;
}();

// The kind a lone kind record gives its one-entry block.
constexpr std::uint16_t BlockKindOf(std::uint8_t code) noexcept {
    return code == kCodeOwnStep ? BLK_CODE52 : BLK_CODE60;
}

// ---- The ladder data buffer ----------------------------------------------
// The step index (8-byte entries: the header entry, then one TBL_IDX per
// indexed record), then the body byte for byte at offset TableSize.
inline constexpr std::size_t kIndexEntrySize = 8;
inline constexpr std::size_t kIndexOffsetAt = 0;
inline constexpr std::size_t kIndexStepAt = 4;
inline constexpr std::size_t kIndexFlagsAt = 6;
inline constexpr std::size_t kHeadTableSizeAt = 0;
inline constexpr std::size_t kHeadProgramSizeAt = 4;
inline constexpr std::size_t kHeadEntryTotalAt = 6;

static_assert(kIndexEntrySize == sizeof(TBL_IDX) && kIndexEntrySize == sizeof(TBL_HEAD));
static_assert(kIndexOffsetAt == offsetof(TBL_IDX, Offset) && kIndexStepAt == offsetof(TBL_IDX, Step) &&
              kIndexFlagsAt == offsetof(TBL_IDX, Flags));
static_assert(kHeadTableSizeAt == offsetof(TBL_HEAD, TableSize) &&
              kHeadProgramSizeAt == offsetof(TBL_HEAD, ProgramSize) &&
              kHeadEntryTotalAt == offsetof(TBL_HEAD, EntryTotal));
static_assert(kCodeOwnStep == 52 && kCodeRunIndexed == 60, "the codes BLK_CODE52 and BLK_CODE60 are named after");

}  // namespace quorvane
