// The comparison of two revisions of a file: plain C++ over the files'
// bytes, through the record view (ProgramRecords.h), the comment view and the
// address slots; no I/O. A face (the dumper's diff, the inspection library)
// only presents what it finds.
//
// Programs are compared by circuit block:
// - each block's fingerprint is a hash of its records' bytes (every record
//   from the block's first entry up to the next block's, the skipped and
//   unindexed ones included), which hold no offset and no step, so an
//   insertion earlier in the program leaves later blocks equal; blocks are
//   equal when their bytes are;
// - blocks whose fingerprint is unique in both revisions are paired; the
//   longest run of them in the same order anchors the match (patience), and
//   the others are reported moved;
// - between anchors the match is made again the same way over what is left
//   (unique within the gap, common ends first); where nothing is unique (a
//   rung repeated) equal blocks are matched in order, looking up to
//   kResyncWindow blocks ahead on either side;
// - the blocks left unmatched between two matches are paired in order when
//   their similarity reaches kSimilarityThreshold: changed, with their records
//   compared the same way (patience, then in order); the rest are removed
//   from the old revision or added in the new one.
// Comments are compared by entry label and slot, parameters slot by slot.
// Every comparison also compares the header's bytes, and tells the pieces
// the new file is made of (DiffPieces), so that the new file can be rebuilt
// from the old one and the comparison alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/ByteView.h"
#include "common/Status.h"
#include "kinds/Kinds.h"

namespace quorvane::diff {

// Two blocks are paired as changed when 2 x the records they share (as
// multisets of record bytes) is at least this share of their records together.
inline constexpr double kSimilarityThreshold = 0.5;
// How far ahead the in-order match looks for the next equal block or record.
inline constexpr std::uint32_t kResyncWindow = 64;
// How far ahead the similarity pairing looks for an old block like a new one.
inline constexpr std::uint32_t kPairingWindow = 8;

// A program file split into circuit blocks. Record r occupies body bytes
// offsets[r] to offsets[r + 1] (the last one ends at the body's end, its
// length byte may say more); the records tile the body.
struct ProgramSplit {
    static constexpr std::size_t kBodyAt = 68;  // the program header's size (ProgramLayout.h, checked in Diff.cpp)
    ByteView file;
    std::vector<std::uint32_t> offsets;  // records + 1 body offsets
    std::vector<std::uint32_t> steps;    // per record: its step (an entry's) or the step counter where it stands
    std::vector<std::uint8_t> uses;      // per record: its RecordUse
    std::vector<std::uint32_t> firstRecord;  // per block, plus the record count at the end
    std::vector<std::uint64_t> hashes;       // per block: its fingerprint
    std::vector<std::uint16_t> kinds;        // per block: the marks of its first entry (BlockKindName)
    Refusal refusal;                         // kOk when the reader accepts the file
    bool whole = false;                      // accepted, and its last record ends where the body does

    std::size_t Blocks() const noexcept { return hashes.size(); }
    std::size_t Records() const noexcept { return uses.size(); }
    std::uint32_t RecordCount(std::size_t block) const noexcept { return firstRecord[block + 1] - firstRecord[block]; }
    // Body bytes of records [first, last).
    ByteView RecordBytes(std::size_t first, std::size_t last) const noexcept {
        // offsets[Records()] is the body's length: every range lies inside the file.
        return ByteView(file.data() + kBodyAt + offsets[first], offsets[last] - offsets[first]);
    }
    ByteView BlockBytes(std::size_t block) const noexcept {
        return RecordBytes(firstRecord[block], firstRecord[block + 1]);
    }
    // File offset of record r (offsets are body offsets).
    std::uint64_t FileOffset(std::size_t record) const noexcept;
    ByteView Header() const noexcept;
};

// Splits a whole program file; false (with refusal set) when the reader
// refuses it. Throws std::bad_alloc when memory runs out.
bool SplitProgram(ByteView file, ProgramSplit& split);

// True when Recognize(split.file, fileName) tells a program, known from the
// split alone: the program row is tried first, and a program the reader
// accepts whole (a typical fit) is one unless the name hints at another
// kind. False: ask Recognize.
bool SplitTellsProgram(const ProgramSplit& split, std::string_view fileName) noexcept;

enum class Op : std::uint8_t { kSame, kMoved, kChanged, kAdded, kRemoved };
const char* OpName(Op op) noexcept;  // "same", "moved", "changed", "added", "removed"

// An operation on records inside a changed block, indexes from 0 within the
// block: same and changed cover count records of both, removed count old
// ones, added count new ones.
struct RecordOp {
    Op op;
    std::uint32_t oldFirst;
    std::uint32_t newFirst;
    std::uint32_t count;
};

// An operation on blocks, in the new revision's order (a removed block where
// it stood): same covers count blocks from oldBlock and newBlock; moved,
// changed one block of each; added one new block; removed one old block.
struct BlockOp {
    Op op;
    std::uint32_t oldBlock;
    std::uint32_t newBlock;
    std::uint32_t count;
    double similarity;              // changed: the share of records shared
    std::vector<RecordOp> records;  // changed: the records' operations
};

struct Counts {
    std::uint64_t blocksSame = 0, blocksMoved = 0, blocksChanged = 0, blocksAdded = 0, blocksRemoved = 0;
    std::uint64_t recordsAdded = 0, recordsRemoved = 0, recordsChanged = 0;  // added and removed blocks' records counted
};

struct ProgramDiff {
    bool headerSame = true;
    std::vector<BlockOp> ops;
    Counts counts;
    bool Same() const noexcept;  // header and every block the same, in order
};

ProgramDiff DiffPrograms(const ProgramSplit& older, const ProgramSplit& newer);

// ---- Comments -------------------------------------------------------------

// A change to a comment entry's slots; slot indexes from 0 within the entry.
struct SlotChange {
    std::uint32_t slot;
    std::string oldText, newText;  // the slot's bytes as the buffer keeps them; empty where absent
    bool inOld, inNew;
};
struct EntryChange {
    Op op;  // changed (some slot), added, removed; kMoved: renamed (slots unchanged)
    std::int32_t oldEntry = -1, newEntry = -1;  // from 0; -1 where absent
    std::string oldLabel, newLabel;
    std::vector<SlotChange> slots;
};
struct CommentDiff {
    bool headerSame = true;
    bool headSame = true;  // the buffer's head fields: slot total and width, trailer
    std::vector<EntryChange> entries;
    bool Same() const noexcept { return headerSame && headSame && entries.empty(); }
};
// False when a file is refused (refusals set).
bool DiffComments(ByteView older, ByteView newer, CommentDiff& diff, Refusal& olderRefusal, Refusal& newerRefusal);

// ---- Parameters -----------------------------------------------------------

struct SlotValueChange {
    std::uint32_t slot;
    std::uint16_t oldValue, newValue;
};
struct ParameterDiff {
    std::vector<SlotValueChange> slots;
};
bool DiffParameters(ByteView older, ByteView newer, ParameterDiff& diff, Refusal& olderRefusal, Refusal& newerRefusal);

// ---- The pieces of the new file ------------------------------------------

// A piece of the new file: length bytes of the old file from oldAt, or
// length bytes of the new file from newAt (literal).
struct Piece {
    bool literal;
    std::uint64_t oldAt;
    std::uint64_t newAt;
    std::uint64_t length;
};
// The new file as the old file's common first and last bytes around what
// differs: at most three pieces.
std::vector<Piece> DiffPieces(ByteView older, ByteView newer);

}  // namespace quorvane::diff
