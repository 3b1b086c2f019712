// Circuit block marking: divides the instruction entries of a ladder data
// buffer into circuit blocks and ORs the marks into their Flags.
#pragma once

#include <Quorvane.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "ProgramLayout.h"
#include "common/ByteView.h"

namespace quorvane {

// Where a block could not be closed: the entry its scan stopped at, and the
// open-branch count there.
struct UnclosedBlock {
    std::uint32_t entry = 0;
    std::int32_t open = 0;
    std::uint32_t first = 0;  // the first entry of the scan that stopped there
};

// The marking entry by entry, in program order, as the walk makes the
// entries: the same blocks and marks as one scan per block from each block's
// first entry, in one pass.
//
// A scan that stops past its last commit (at a closing record while the open
// count is not 1, at a block-ending or kind record, or at the end) ends its
// block at that commit. The entries between the commit and the stop can only
// be opening, merging, neutral or conditional ones: they neither commit nor
// stop. So the next scan, which begins behind the commit, meets the stopping
// entry with the open count those entries add up to, which is the count at
// the stop less the 1 it had at the commit; it resumes there instead of
// reading them again. A block-ending or kind record met with nothing
// committed makes every entry of the scan a one-entry block of its kind.
class BlockMarker {
public:
    // table is the step-index table, entry base first (entry 0, the header,
    // for a whole table); marks are ORed into its Flags words. The marker
    // writes only entries of the block being scanned and later ones.
    explicit BlockMarker(std::uint8_t* table, std::uint32_t base = 0) noexcept : table_(table), base_(base) {}

    // The table moved (the block holding it grew), or now begins at entry base.
    void Moved(std::uint8_t* table, std::uint32_t base = 0) noexcept {
        table_ = table;
        base_ = base;
    }

    // How an entry changes the open-branch count of the scan that examines
    // it: +1 for a branch-opening record (and a conditional one whose byte 4
    // is 16), -1 for a merging one, 0 for every other.
    static std::int32_t OpenChange(const std::uint8_t* record, std::size_t left) noexcept {
        const std::uint8_t code = record[kRecordCodeAt];
        if (kCodeClasses[code] == CodeClass::kConditional) {
            return ByteOrZero(record, left, kRecordConditionAt) == kConditionOpens ? 1 : 0;
        }
        return (kMarkSteps[code] & kSpecial) != 0 ? 0 : static_cast<std::int32_t>(kMarkSteps[code] & kDeltaMask) - 1;
    }

    // The left of a record whose bytes 2 and 4 are inside the record area:
    // then neither is checked.
    static constexpr std::size_t kWhole = kRecordConditionAt + 1;

    // What the marking takes from an entry's record: its code, and its step
    // by the code and bytes 2 and 4.
    struct Look {
        std::uint8_t code;
        std::uint8_t step;
    };

    // The look at a record that starts at record and has left bytes before
    // the end of the record area (at least 2; kWhole, or more, when bytes 2
    // and 4 are inside). Most entries open, merge, change nothing, open a
    // branch or not by their condition byte, or close with one branch open (a
    // self-closing code whose byte 2 says it does not is a closing one): one
    // look-up by the code and those two bytes gives their step, and one
    // branch in Add, taken by the rest, tells them apart, none on their class.
    [[gnu::always_inline]] static Look LookAt(const std::uint8_t* record, std::size_t left) noexcept {
        const std::uint8_t code = record[kRecordCodeAt];
        const std::uint32_t ends = ByteOrZero(record, left, kRecordSelfCloseAt) == kSelfCloses;
        const std::uint32_t opens = ByteOrZero(record, left, kRecordConditionAt) == kConditionOpens;
        return {code,
                kEntrySteps[(std::uint32_t{code} << kCodeShift) + (ends << kByte2EndsBit) + (opens << kByte4OpensBit)]};
    }

    // Entry e, the next one in program order (1 first), whose record starts
    // at record and has left bytes before the end of the record area (as for
    // LookAt). False when a block is found that cannot be closed: the marking
    // has then failed, and nothing more may be added.
    [[gnu::always_inline]] bool Add(std::uint32_t e, const std::uint8_t* record, std::size_t left) noexcept {
        return Add(e, LookAt(record, left));
    }

    // The same, the record looked at already (a caller that writes into the
    // block holding the records looks first, so that it reads each byte once).
    [[gnu::always_inline]] bool Add(std::uint32_t e, Look look) noexcept {
        const std::uint32_t step = look.step;
        // The full rules are for an entry whose step says so, and for a
        // closing one while the open count is not 1: one test of the step.
        const std::uint32_t full = kSpecial | static_cast<std::uint32_t>(open_ != 1) << kClosesBit;
        if ((step & full) == 0) [[likely]] {
            const std::uint32_t closesMask = 0u - ((step >> kClosesBit) & 1u);
            commit_ ^= (commit_ ^ e) & closesMask;
            open_ += static_cast<std::int32_t>(step & kDeltaMask) - 1;
            return true;
        }
        // The full rules: a closing entry while the open count is not 1 ends
        // the block at its commit, and the next scan meets it again.
        if ((step & kSpecial) == 0) {
            if (commit_ != 0) {
                ResumeAfterCommit();
                if (open_ == 1) {
                    commit_ = e;
                    return true;
                }
            }
            Fail({e, open_, start_});
            return false;
        }
        if ((step & kSelfClose) != 0) {
            EndBlock(e, 0);  // every entry examined, this one included
            return true;
        }
        // A block-ending or kind record ends the block at its commit; with
        // nothing committed, every entry of the scan is a one-entry block of
        // its kind.
        if (commit_ != 0) ResumeAfterCommit();
        const std::uint16_t single = kSingleMarks[look.code];
        for (std::uint32_t x = start_; x <= e; ++x) OrFlags(x, single);
        start_ = e + 1;
        open_ = 0;
        return true;
    }

    // After the last entry, last (0 when there is none). False when the last
    // block cannot be closed.
    bool Finish(std::uint32_t last) noexcept {
        if (start_ <= last) {
            // The scan ran to the end: its block ends at its commit, and the
            // entries behind that commit can close nothing (the next scan
            // reaches the end with their count, 1 less than the count now).
            if (commit_ != last) {
                if (commit_ == 0) {
                    Fail({last, open_, start_});
                } else {
                    // Its block ends at the commit; the scan after it runs to the end.
                    const std::int32_t since = open_ - 1;
                    EndBlock(commit_, 0);
                    Fail({last, since, start_});
                }
                return false;
            }
            EndBlock(last, 0);
        }
        if (last > 0) OrFlags(last, PRG_END);
        return true;
    }

    // After Add or Finish failed: where.
    const UnclosedBlock& Unclosed() const noexcept { return unclosed_; }

    // The entry a scan of the present block has reached at entry e, counted
    // as the block scan counts it: from the block's first entry when nothing
    // is committed, else from behind the commit.
    std::uint32_t ScanPosition(std::uint32_t e) const noexcept {
        return commit_ != 0 ? e - (commit_ - (start_ - 1)) : e;
    }
    std::int32_t Open() const noexcept { return open_; }
    // The first entry of the block being scanned: every entry before it lies
    // in a block that is closed, and its marks are final (but for PRG_END,
    // which only Finish gives the last entry).
    std::uint32_t FirstOpen() const noexcept { return start_; }

private:
    // Per code: the change of the open count plus 1 (bits 0-1), whether the
    // code closes (may commit), whether it takes the full rules, whether its
    // condition byte may open a branch, and whether its byte 2 may make it
    // end its block (it takes the full rules then, else it is a closing code).
    static constexpr std::uint8_t kDeltaMask = 3;
    static constexpr unsigned kClosesBit = 2;
    static constexpr unsigned kSpecialBit = 3;
    static constexpr unsigned kConditionBit = 4;
    static constexpr unsigned kSelfCloseBit = 5;
    static constexpr std::uint8_t kCloses = 1u << kClosesBit;
    static constexpr std::uint8_t kSpecial = 1u << kSpecialBit;
    static constexpr std::uint8_t kCondition = 1u << kConditionBit;
    static constexpr std::uint8_t kSelfClose = 1u << kSelfCloseBit;
    static constexpr std::array<std::uint8_t, 256> kMarkSteps = [] {
        std::array<std::uint8_t, 256> steps{};
        for (std::size_t code = 0; code < steps.size(); ++code) {
            switch (kCodeClasses[code]) {
                case CodeClass::kBranchOpening: steps[code] = 2; break;
                case CodeClass::kBranchMerging: steps[code] = 0; break;
                case CodeClass::kNeutral: steps[code] = 1; break;
                case CodeClass::kClosing: steps[code] = 1 | kCloses; break;
                case CodeClass::kConditional: steps[code] = 1 | kCondition; break;
                case CodeClass::kSelfClosing: steps[code] = 1 | kCloses | kSelfClose; break;
                default: steps[code] = kSpecial; break;
            }
        }
        return steps;
    }();
    // Per code: the marks a block-ending or kind record gives each entry of
    // a scan it ends with nothing committed; 0 for every other code.
    static constexpr std::array<std::uint16_t, 256> kSingleMarks = [] {
        std::array<std::uint16_t, 256> marks{};
        for (std::size_t code = 0; code < marks.size(); ++code) {
            const CodeClass c = kCodeClasses[code];
            if (c == CodeClass::kBlockEnding || c == CodeClass::kKind) {
                const std::uint16_t kind = c == CodeClass::kKind ? BlockKindOf(static_cast<std::uint8_t>(code)) : 0;
                marks[code] = static_cast<std::uint16_t>(BLK_START | BLK_END | kind);
            }
        }
        return marks;
    }();
    // Per code (from bit 2 on, so that the index is one address computation),
    // byte 2 ending the block (bit 0) and byte 4 opening a branch (bit 1): the
    // change of the open count plus 1 (bits 0-1), whether the entry closes (a
    // self-closing code whose byte 2 does not end its block is a closing one),
    // and whether it takes the full rules (a block-ending or kind code; a
    // self-closing one that ends its block has kSelfClose too).
    static constexpr unsigned kByte2EndsBit = 0;
    static constexpr unsigned kByte4OpensBit = 1;
    static constexpr unsigned kCodeShift = 2;
    static constexpr std::array<std::uint8_t, 1024> kEntrySteps = [] {
        std::array<std::uint8_t, 1024> steps{};
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const std::uint8_t base = kMarkSteps[i >> kCodeShift];
            const bool ends = ((i >> kByte2EndsBit) & 1) != 0 && (base & kSelfClose) != 0;
            const bool opens = ((i >> kByte4OpensBit) & 1) != 0 && (base & kCondition) != 0;
            std::uint8_t step = static_cast<std::uint8_t>(base & (kDeltaMask | kCloses | kSpecial));
            if (opens) ++step;
            if (ends) step |= kSpecial | kSelfClose;
            steps[i] = step;
        }
        return steps;
    }();

    static std::uint8_t ByteOrZero(const std::uint8_t* record, std::size_t left, std::size_t at) noexcept {
        return at < left ? record[at] : 0;
    }

    void OrFlags(std::uint32_t entry, std::uint16_t bits) noexcept {
        std::uint8_t* at = table_ + static_cast<std::size_t>(entry - base_) * kIndexEntrySize + kIndexFlagsAt;
        PutU16(at, static_cast<std::uint16_t>(GetU16(at) | bits));
    }

    void EndBlock(std::uint32_t last, std::uint16_t kind) noexcept {
        OrFlags(start_, BLK_START);
        OrFlags(last, static_cast<std::uint16_t>(BLK_END | kind));
        start_ = last + 1;
        open_ = 0;
        commit_ = 0;
    }

    // A block that cannot be closed: where its scan stopped. Its first entry
    // has its start mark, as a block does before it is scanned; no other
    // mark is made (the buffer is released).
    void Fail(const UnclosedBlock& where) noexcept {
        unclosed_ = where;
        OrFlags(start_, BLK_START);
    }

    // The block ends at the last commit; the next scan begins behind it with
    // the open count of the entries since then (1 at the commit).
    void ResumeAfterCommit() noexcept {
        const std::int32_t since = open_ - 1;
        EndBlock(commit_, 0);
        open_ = since;
    }

    std::uint8_t* table_;
    std::uint32_t base_;        // the entry table_ begins with
    std::uint32_t start_ = 1;   // the first entry of the block being scanned
    std::uint32_t commit_ = 0;  // its last entry after which it may end; 0 for none yet
    std::int32_t open_ = 0;     // open branches of the scan; may go below 0
    UnclosedBlock unclosed_;
};

}  // namespace quorvane
