// Circuit block marking: divides the instruction entries of a ladder data
// buffer into circuit blocks and ORs the marks into their Flags. BlockMarker
// marks entry by entry and knows at once which entries are final (the record
// view and the diff hand each block on as it closes); BlockKinds marks in two
// steps, without a branch on what an entry is (the reader, which keeps the
// whole step index), and leaves it to BlockMarker to tell where a block that
// cannot be closed stops.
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

// The same marking in two steps, for a caller that writes the whole step
// index and keeps it. As the walk goes, each entry is given its kind (Kind):
// what its record is to the marking, told by the record and by whether the
// open count is 1 before it; the caller stores it in the entry's Flags word.
// Behind the walk, a pass back over the entries gives them their marks.
//
// An entry's marks hang only on its kind and on the kind of the next entry
// after it that is not a plain one (kMarks). A plain entry (one that opens,
// merges, changes nothing, or opens by its condition) lies inside a block
// unless the next such entry is a block-ending or kind record: then the
// entry comes after the scan's last commit, and is a one-entry block of that
// record's kind. A committing entry ends its block when the next such entry
// ends the scan at its commit (a block-ending or kind record, or a closing
// one while the open count is not 1), or is the last. Every other entry that
// ends a block is one that the scan stops at. An entry's start mark follows
// from the entry before it: blocks lie end to end. So the pass keeps one
// kind as its state, and neither step branches on what an entry is.
class BlockKinds {
public:
    enum Kind : std::uint8_t {
        kPlain,     // opens, merges, changes nothing, or opens by its condition
        kCommit,    // closes while one branch is open: the block may end after it
        kResume,    // closes while the open count is not 1: the block ends at its commit, and the next scan commits it
        kSelfEnd,   // a self-closing code whose byte 2 ends the block after it
        kEnds,      // a block-ending code
        kEnds52,    // the kind codes
        kEnds60,
        kPastEnd,   // after the last entry
    };

    // What the marking takes from a record: the index of its step, by its code
    // and bytes 2 and 4 (left as for BlockMarker::LookAt).
    struct Look {
        std::uint32_t index;
    };
    [[gnu::always_inline]] static Look LookAt(const std::uint8_t* record, std::size_t left) noexcept {
        const std::uint32_t ends = (kRecordSelfCloseAt < left ? record[kRecordSelfCloseAt] : 0) == kSelfCloses;
        const std::uint32_t opens = (kRecordConditionAt < left ? record[kRecordConditionAt] : 0) == kConditionOpens;
        return {(std::uint32_t{record[kRecordCodeAt]} << kCodeShift) + (ends << kByte2EndsBit) +
                (opens << kByte4OpensBit)};
    }

    // table as for BlockMarker, entry 0 first.
    explicit BlockKinds(std::uint8_t* table) noexcept : table_(table) {}
    void Moved(std::uint8_t* table) noexcept { table_ = table; }

    // The scan's open count from entry to entry, as BlockMarker keeps it:
    // the caller's, apart from the object that marks (whose address the pass
    // takes, so that each store into the table could be one into it).
    using Open = std::int32_t;

    // The next entry in program order (1 first), open being the scan's open
    // count: its kind, for its Flags word. False when a block is found that
    // cannot be closed: a closing entry while the open count is not 1 ends
    // the block at its commit, and the scan after it meets the entry with 1
    // less, which must be 1 for it to commit. (Where there is no commit to
    // end the block at, the pass that marks the entries finds it.) The
    // marking has then failed; BlockMarker tells where.
    [[gnu::always_inline]] static bool Add(Open& open, Look look, std::uint16_t& kind) noexcept {
        const std::uint32_t step = kKindSteps[look.index];
        const std::uint32_t closes = (step >> kClosesBit) & 1u;
        const std::uint32_t resumes = closes & static_cast<std::uint32_t>(open != 1);
        // (Not "resumes == 0 || open == 2": the compiler branches on the first.)
        const std::uint32_t unclosable = resumes & static_cast<std::uint32_t>(open != 2);
        const std::uint32_t goesOn = 0u - ((step >> kGoesOnBit) & 1u);  // all ones unless the scan ends here
        // The open count's chain from entry to entry holds no look-up.
        open = static_cast<Open>((static_cast<std::uint32_t>(open) + (step >> kDeltaShift) - 1u - resumes) & goesOn);
        kind = static_cast<std::uint16_t>((step & kKindMask) + resumes);  // kCommit + 1 is kResume
        return unclosable == 0;
    }

    // Marks every entry before the last one that is not plain, from the
    // first not marked yet, entries up to newest being in the table. False
    // when a block is found that cannot be closed.
    bool CatchUp(std::uint32_t newest) noexcept {
        // Those after marked_ up to the newest of the call before are plain.
        std::uint32_t last = newest;
        while (last > seen_ && KindOf(last) == kPlain) --last;
        const bool found = last > seen_;
        seen_ = newest;
        if (!found) return true;
        const bool closable = Pass(marked_, last, KindOf(last));
        marked_ = last;
        return closable;
    }

    // After the last entry, last (0 when there is none), every entry in the
    // table. False when a block cannot be closed.
    bool Finish(std::uint32_t last) noexcept {
        if (last == 0) return true;
        if (KindOf(last) == kPlain) return false;  // its block has no end
        if (!Pass(marked_, last + 1, kPastEnd)) return false;
        marked_ = last + 1;
        std::uint8_t* at = FlagsOf(last);
        PutU16(at, static_cast<std::uint16_t>(GetU16(at) | PRG_END));
        return true;
    }

private:
    static constexpr unsigned kCodeShift = 2;
    static constexpr unsigned kByte2EndsBit = 1;
    static constexpr unsigned kByte4OpensBit = 0;
    static constexpr std::uint32_t kKindMask = 7;
    static constexpr unsigned kClosesBit = 3;
    static constexpr unsigned kGoesOnBit = 4;
    static constexpr unsigned kDeltaShift = 5;  // the change of the open count plus 1
    static_assert(kResume == kCommit + 1);
    // By the code, byte 2 ending the block and byte 4 opening a branch: the
    // entry's kind (a closing one's as if the open count were 1), whether it
    // closes, whether the scan goes on after it, and the change of its open
    // count (a closing one's as if the open count were 1).
    static constexpr std::array<std::uint8_t, 1024> kKindSteps = [] {
        std::array<std::uint8_t, 1024> steps{};
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const std::uint8_t code = static_cast<std::uint8_t>(i >> kCodeShift);
            const bool ends = ((i >> kByte2EndsBit) & 1) != 0;
            const bool opens = ((i >> kByte4OpensBit) & 1) != 0;
            std::uint32_t kind = kPlain;
            std::uint32_t delta = 1;  // plus 1
            bool closes = false;
            bool goesOn = true;
            CodeClass c = kCodeClasses[code];
            if (c == CodeClass::kSelfClosing && !ends) c = CodeClass::kClosing;
            switch (c) {
                case CodeClass::kBranchOpening: delta = 2; break;
                case CodeClass::kBranchMerging: delta = 0; break;
                case CodeClass::kNeutral: break;
                case CodeClass::kConditional: delta = opens ? 2 : 1; break;
                case CodeClass::kClosing: kind = kCommit; closes = true; break;
                case CodeClass::kSelfClosing: kind = kSelfEnd; goesOn = false; break;
                case CodeClass::kKind:
                    kind = BlockKindOf(code) == BLK_CODE52 ? kEnds52 : kEnds60;
                    goesOn = false;
                    break;
                default: kind = kEnds; goesOn = false; break;  // block-ending
            }
            steps[i] = static_cast<std::uint8_t>(kind | (closes ? 1u << kClosesBit : 0u) |
                                                 (goesOn ? 1u << kGoesOnBit : 0u) | delta << kDeltaShift);
        }
        return steps;
    }();
    // By an entry's kind and the kind of the next entry after it that is not
    // plain: its marks, but for the start mark; kUnclosable where that next
    // entry closes while the open count is not 1 and no commit stands
    // between them (the scan ended at this entry).
    static constexpr std::uint16_t kUnclosable = 0x8000;
    static_assert((kUnclosable & (BLK_START | BLK_END | BLK_CODE52 | BLK_CODE60 | PRG_END)) == 0);
    static constexpr std::array<std::uint16_t, 64> kMarks = [] {
        std::array<std::uint16_t, 64> marks{};
        constexpr std::uint16_t kKindOf[8] = {0, 0, 0, 0, 0, BLK_CODE52, BLK_CODE60, 0};
        for (std::uint32_t kind = 0; kind < 8; ++kind) {
            for (std::uint32_t next = 0; next < 8; ++next) {
                const bool nextEndsScan = next >= kEnds && next <= kEnds60;
                std::uint16_t m = 0;
                if (kind == kPlain) {
                    if (nextEndsScan) m = static_cast<std::uint16_t>(BLK_END | kKindOf[next]);
                } else if (kind == kCommit || kind == kResume) {
                    if (nextEndsScan || next == kResume || next == kPastEnd) m = BLK_END;
                } else if (kind != kPastEnd) {
                    m = static_cast<std::uint16_t>(BLK_END | kKindOf[kind] | (next == kResume ? kUnclosable : 0));
                }
                marks[kind * 8 + next] = m;
            }
        }
        return marks;
    }();

    std::uint8_t* FlagsOf(std::uint32_t entry) const noexcept {
        return table_ + static_cast<std::size_t>(entry) * kIndexEntrySize + kIndexFlagsAt;
    }
    // The kind of an entry not marked yet.
    std::uint32_t KindOf(std::uint32_t entry) const noexcept { return GetU16(FlagsOf(entry)) & kKindMask; }

    // Marks the entries from a up to b, whose Flags words hold their kinds;
    // next is the kind of the next entry from b on that is not plain. False
    // when a block is found that cannot be closed.
    bool Pass(std::uint32_t a, std::uint32_t b, std::uint32_t next) noexcept {
        if (a >= b) return true;
        // Held apart from table_: a store into the table could be one into the marker.
        std::uint8_t* const flags = table_ + kIndexFlagsAt;
        auto at = [flags](std::uint32_t entry) { return flags + static_cast<std::size_t>(entry) * kIndexEntrySize; };
        constexpr std::uint16_t kKept = static_cast<std::uint16_t>(~kUnclosable);
        std::uint32_t x = b - 1;
        std::uint32_t kind = GetU16(at(x)) & kKindMask;
        std::uint16_t marks = kMarks[kind * 8 + next];
        std::uint16_t seen = marks;
        next = kind != kPlain ? kind : next;
        const bool endsLast = (marks & BLK_END) != 0;
        // Entry x's marks are written once those of the entry before it tell its start mark.
        for (; x > a; --x) {
            kind = GetU16(at(x - 1)) & kKindMask;
            const std::uint16_t before = kMarks[kind * 8 + next];
            next = kind != kPlain ? kind : next;
            seen |= before;
            PutU16(at(x), static_cast<std::uint16_t>((marks & kKept) | ((before & BLK_END) != 0 ? BLK_START : 0)));
            marks = before;
        }
        PutU16(at(a), static_cast<std::uint16_t>((marks & kKept) | (endBefore_ ? BLK_START : 0)));
        endBefore_ = endsLast;
        // The first entry's scan has nothing before it to commit.
        return (seen & kUnclosable) == 0 && !(a == 1 && next == kResume);
    }

    std::uint8_t* table_;
    std::uint32_t marked_ = 1;      // the first entry not marked yet
    std::uint32_t seen_ = 0;        // the newest entry CatchUp has looked at
    bool endBefore_ = true;         // whether the entry before it ends a block (entry 1 starts one)
};

}  // namespace quorvane
