// The diff engine over generated revisions of generated programs: whatever
// was done, the operations account for every block of both revisions once,
// in the new revision's order, and rebuild the new file from the old one and
// the new bytes they name; on revisions of unique blocks they are the edits made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Generators.h"
#include "diff/Diff.h"
#include "program/ProgramLayout.h"
#include "program/ProgramRecords.h"

namespace {

using quorvane::ByteView;
using quorvane::diff::BlockOp;
using quorvane::diff::Op;
using quorvane::diff::ProgramDiff;
using quorvane::diff::ProgramSplit;
using quorvane::reference::Rng;
using Bytes = std::vector<std::uint8_t>;

ByteView View(const Bytes& b) { return ByteView(b.data(), b.size()); }

Bytes Of(ByteView v) { return Bytes(v.data(), v.data() + v.size()); }

// What a face writes for a rebuild: pieces of the old file where the
// operations copy, the new revision's bytes where they add.
Bytes Rebuild(const ProgramSplit& a, const ProgramSplit& b, const ProgramDiff& d) {
    Bytes out = Of(d.headerSame ? a.Header() : b.Header());
    const auto put = [&](ByteView v) { out.insert(out.end(), v.data(), v.data() + v.size()); };
    for (const BlockOp& op : d.ops) {
        switch (op.op) {
            case Op::kSame: put(a.RecordBytes(a.firstRecord[op.oldBlock], a.firstRecord[op.oldBlock + op.count])); break;
            case Op::kMoved: put(a.BlockBytes(op.oldBlock)); break;
            case Op::kAdded: put(b.BlockBytes(op.newBlock)); break;
            case Op::kRemoved: break;
            case Op::kChanged: {
                const std::uint32_t fa = a.firstRecord[op.oldBlock], fb = b.firstRecord[op.newBlock];
                for (const auto& r : op.records) {
                    if (r.op == Op::kSame) put(a.RecordBytes(fa + r.oldFirst, fa + r.oldFirst + r.count));
                    if (r.op == Op::kAdded || r.op == Op::kChanged) put(b.RecordBytes(fb + r.newFirst, fb + r.newFirst + r.count));
                }
                break;
            }
        }
    }
    return out;
}

// Every new block once and in order; every old block once.
void ExpectAccounted(const ProgramSplit& a, const ProgramSplit& b, const ProgramDiff& d) {
    std::vector<int> oldSeen(a.Blocks(), 0);
    std::uint32_t next = 0;
    for (const BlockOp& op : d.ops) {
        if (op.op == Op::kRemoved) {
            ++oldSeen[op.oldBlock];
            continue;
        }
        ASSERT_EQ(op.newBlock, next);
        const std::uint32_t n = op.op == Op::kSame ? op.count : 1;
        next += n;
        if (op.op != Op::kAdded) {
            for (std::uint32_t k = 0; k < n; ++k) ++oldSeen[op.oldBlock + k];
        }
        if (op.op == Op::kSame || op.op == Op::kMoved) {
            for (std::uint32_t k = 0; k < n; ++k) {
                const ByteView x = a.BlockBytes(op.oldBlock + k), y = b.BlockBytes(op.newBlock + k);
                ASSERT_TRUE(x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size()) == 0);
            }
        }
        if (op.op == Op::kChanged) {
            EXPECT_GE(op.similarity, quorvane::diff::kSimilarityThreshold);
        }
    }
    EXPECT_EQ(next, b.Blocks());
    for (std::size_t k = 0; k < oldSeen.size(); ++k) ASSERT_EQ(oldSeen[k], 1) << "old block " << k;
}

enum class Edit { kInsert, kRemove, kMove, kDuplicate, kRecordAdded, kRecordRemoved, kHeader };
constexpr Edit kEdits[] = {Edit::kInsert, Edit::kRemove,        Edit::kMove,  Edit::kDuplicate,
                           Edit::kRecordAdded, Edit::kRecordRemoved, Edit::kHeader};

// A revision of old made by a few random edits, as a list of blocks' bytes.
Bytes Revise(const ProgramSplit& old, const ProgramSplit& donor, Rng& rng) {
    Bytes header = Of(old.Header());
    std::vector<Bytes> blocks;
    for (std::size_t k = 0; k < old.Blocks(); ++k) blocks.push_back(Of(old.BlockBytes(k)));
    const unsigned edits = rng.Between(1, 6);
    for (unsigned e = 0; e < edits && !blocks.empty(); ++e) {
        const std::size_t at = rng.Between(0, static_cast<std::uint32_t>(blocks.size() - 1));
        switch (rng.Pick(kEdits)) {
            case Edit::kInsert:
                blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(at),
                              Of(donor.BlockBytes(rng.Between(0, static_cast<std::uint32_t>(donor.Blocks() - 1)))));
                break;
            case Edit::kRemove: blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(at)); break;
            case Edit::kMove: {
                Bytes b = blocks[at];
                blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(at));
                blocks.insert(blocks.begin() + rng.Between(0, static_cast<std::uint32_t>(blocks.size())), b);
                break;
            }
            case Edit::kDuplicate: blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(at), blocks[at]); break;
            case Edit::kRecordAdded: {
                // A neutral record after the block's first record.
                const std::size_t first = blocks[at][quorvane::kRecordLengthAt];
                if (first < blocks[at].size()) blocks[at].insert(blocks[at].begin() + static_cast<std::ptrdiff_t>(first), {5, 0x07, 1, 0x33, 0});
                break;
            }
            case Edit::kRecordRemoved: {
                const std::size_t first = blocks[at][quorvane::kRecordLengthAt];
                if (first < blocks[at].size()) {
                    const std::size_t second = std::min<std::size_t>(blocks[at][first], blocks[at].size() - first);
                    blocks[at].erase(blocks[at].begin() + static_cast<std::ptrdiff_t>(first),
                                     blocks[at].begin() + static_cast<std::ptrdiff_t>(first + second));
                }
                break;
            }
            case Edit::kHeader: header[rng.Between(0, quorvane::kProgramHeaderSize - 1)] ^= 0x20; break;
        }
    }
    header[quorvane::kProgramMarkAt] = quorvane::kProgramMark;
    for (const Bytes& b : blocks) header.insert(header.end(), b.begin(), b.end());
    return header;
}

TEST(Diff, OperationsAccountForEveryBlockAndRebuildTheNewRevision) {
    unsigned compared = 0;
    for (std::uint64_t seed = 1; seed <= 400; ++seed) {
        Rng rng(seed);
        const Bytes old = quorvane::reference::ProgramOfBlocks(rng.Between(1, 300), rng);
        const Bytes donorFile = quorvane::reference::ProgramOfBlocks(20, rng);
        ProgramSplit a, donor, b;
        ASSERT_TRUE(quorvane::diff::SplitProgram(View(old), a)) << seed;
        ASSERT_TRUE(quorvane::diff::SplitProgram(View(donorFile), donor)) << seed;
        const Bytes revised = Revise(a, donor, rng);
        if (!quorvane::diff::SplitProgram(View(revised), b)) continue;  // an edit left a block open
        ++compared;
        const ProgramDiff d = quorvane::diff::DiffPrograms(a, b);
        SCOPED_TRACE("seed " + std::to_string(seed));
        ExpectAccounted(a, b, d);
        EXPECT_EQ(Rebuild(a, b, d), revised);
        EXPECT_EQ(d.Same(), old == revised);
        // Against itself: all the same, in one run.
        const ProgramDiff self = quorvane::diff::DiffPrograms(a, a);
        EXPECT_TRUE(self.Same());
        EXPECT_LE(self.ops.size(), 1u);
    }
    EXPECT_GT(compared, 300u);  // the edits keep most revisions readable
}

// Blocks known by bytes 3 and 4 of their first record: every one unique.
Bytes UniqueBlock(unsigned id, unsigned inner = 2) {
    Bytes b = {5, 0x00, 1, static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8)};
    for (unsigned k = 0; k < inner; ++k) b.insert(b.end(), {5, static_cast<std::uint8_t>(0x06 + k), 1, 0, 0});
    b.insert(b.end(), {5, 0x42, 1, 0, 0});
    return b;
}

Bytes ProgramOf(const std::vector<Bytes>& blocks) {
    Bytes f(quorvane::kProgramHeaderSize, 0);
    f[quorvane::kProgramMarkAt] = quorvane::kProgramMark;
    for (const Bytes& b : blocks) f.insert(f.end(), b.begin(), b.end());
    return f;
}

TEST(Diff, EditsOfUniqueBlocksAreReportedAsMade) {
    std::vector<Bytes> base;
    for (unsigned i = 0; i < 200; ++i) base.push_back(UniqueBlock(i));
    for (std::uint64_t seed = 1; seed <= 100; ++seed) {
        Rng rng(seed);
        std::vector<Bytes> revised = base;
        quorvane::diff::Counts made;
        // Far apart, so that no edit hides another: one of each kind, at its own tenth.
        const std::uint32_t tenth = 20;
        const auto at = [&](unsigned k) { return k * tenth + rng.Between(2, tenth - 3); };
        const std::uint32_t moveFrom = at(1), moveTo = at(7);
        revised[at(3)] = UniqueBlock(at(3) + 0, 3);  // a record added inside
        revised[at(5)] = UniqueBlock(at(5) + 0, 1);  // a record removed inside
        const Bytes movedBlock = revised[moveFrom];
        revised.insert(revised.begin() + moveTo, movedBlock);
        revised.erase(revised.begin() + moveFrom);
        revised.insert(revised.begin() + at(9), UniqueBlock(1000 + static_cast<unsigned>(seed)));  // added
        revised.erase(revised.begin() + at(0));                                                    // removed
        made.blocksChanged = 2;
        made.blocksMoved = 1;
        made.blocksAdded = 1;
        made.blocksRemoved = 1;
        ProgramSplit a, b;
        const Bytes oldFile = ProgramOf(base), newFile = ProgramOf(revised);
        ASSERT_TRUE(quorvane::diff::SplitProgram(View(oldFile), a));
        ASSERT_TRUE(quorvane::diff::SplitProgram(View(newFile), b));
        const ProgramDiff d = quorvane::diff::DiffPrograms(a, b);
        SCOPED_TRACE("seed " + std::to_string(seed));
        EXPECT_EQ(d.counts.blocksChanged, made.blocksChanged);
        EXPECT_EQ(d.counts.blocksMoved, made.blocksMoved);
        EXPECT_EQ(d.counts.blocksAdded, made.blocksAdded);
        EXPECT_EQ(d.counts.blocksRemoved, made.blocksRemoved);
        EXPECT_EQ(d.counts.recordsAdded, 1u + 4u);   // one inside, four of the added block
        EXPECT_EQ(d.counts.recordsRemoved, 1u + 4u); // one inside, four of the removed block
        EXPECT_EQ(Rebuild(a, b, d), newFile);
    }
}

// A rung repeated thousands of times, nothing unique: the match stays in
// order and finds the few blocks put in, in time linear in the length.
TEST(Diff, RepeatedRungsWithoutUniqueBlocks) {
    const Bytes rung = UniqueBlock(7);
    std::vector<Bytes> base(20000, rung), revised = base;
    for (unsigned k = 1; k <= 20; ++k) revised.insert(revised.begin() + k * 900, UniqueBlock(50000 + k));
    ProgramSplit a, b;
    const Bytes oldFile = ProgramOf(base), newFile = ProgramOf(revised);
    ASSERT_TRUE(quorvane::diff::SplitProgram(View(oldFile), a));
    ASSERT_TRUE(quorvane::diff::SplitProgram(View(newFile), b));
    const ProgramDiff d = quorvane::diff::DiffPrograms(a, b);
    EXPECT_EQ(d.counts.blocksAdded, 20u);
    EXPECT_EQ(d.counts.blocksSame, 20000u);
    EXPECT_EQ(d.counts.blocksRemoved + d.counts.blocksChanged + d.counts.blocksMoved, 0u);
    ExpectAccounted(a, b, d);
    EXPECT_EQ(Rebuild(a, b, d), newFile);
}

// The split as the record view tells it, record by record: a block begins
// where the view's block number changes, the records before the first entry
// in the first block, its kind the marks of its first entry.
struct ViewedSplit final : quorvane::RecordVisitor {
    std::vector<std::uint32_t> offsets, steps, firstRecord;
    std::vector<std::uint8_t> uses;
    std::vector<std::uint16_t> kinds;
    std::uint32_t block = 0;
    bool Visit(const quorvane::ProgramRecord& r) override {
        const bool starts = r.block != 0 && r.block != block;
        if (firstRecord.empty() || (starts && block != 0)) {
            firstRecord.push_back(static_cast<std::uint32_t>(uses.size()));
            kinds.push_back(0);
        }
        if (starts) {
            block = r.block;
            kinds.back() = r.flags;
        }
        offsets.push_back(r.offset);
        steps.push_back(r.step);
        uses.push_back(static_cast<std::uint8_t>(r.use));
        return true;
    }
};

void ExpectSplitAsViewed(const Bytes& file) {
    ViewedSplit v;
    const quorvane::RecordsEnd end = quorvane::ViewRecords(View(file), v);
    ProgramSplit s;
    const bool accepted = quorvane::diff::SplitProgram(View(file), s);
    ASSERT_EQ(accepted, end.refusal.status == quorvane::Status::kOk);
    EXPECT_EQ(s.refusal.status, end.refusal.status);
    EXPECT_EQ(s.refusal.place, end.refusal.place);
    EXPECT_EQ(s.refusal.where, end.refusal.where);
    EXPECT_EQ(s.refusal.value, end.refusal.value);
    if (!accepted) return;
    EXPECT_EQ(s.whole, end.reached == end.bodyLength);
    v.offsets.push_back(static_cast<std::uint32_t>(end.bodyLength));
    v.firstRecord.push_back(static_cast<std::uint32_t>(v.uses.size()));
    EXPECT_EQ(s.offsets, v.offsets);
    EXPECT_EQ(s.steps, v.steps);
    EXPECT_EQ(s.uses, v.uses);
    EXPECT_EQ(s.firstRecord, v.firstRecord);
    EXPECT_EQ(s.kinds, v.kinds);
    ASSERT_EQ(s.hashes.size(), s.kinds.size());
}

// The split walks and marks the file itself, keeping only the entries of the
// block being marked: it must tell what the record view tells on every file,
// whole or cut, refused or not, with blocks far longer than what it keeps at first.
TEST(Diff, SplitTellsWhatTheRecordViewTells) {
    using quorvane::reference::Kind;
    for (std::uint64_t seed = 1; seed <= 600; ++seed) {
        Rng rng(seed);
        SCOPED_TRACE("seed " + std::to_string(seed));
        ExpectSplitAsViewed(quorvane::reference::ValidProgram(rng));
        ExpectSplitAsViewed(quorvane::reference::WithOneFault(Kind::kProgram, rng));
        ExpectSplitAsViewed(quorvane::reference::RandomFile(Kind::kProgram, rng));
        if (seed % 50 == 0) ExpectSplitAsViewed(quorvane::reference::ProgramOfBlocks(rng.Between(1000, 5000), rng));
    }
    ExpectSplitAsViewed(ProgramOf({UniqueBlock(1), UniqueBlock(2, 3000), UniqueBlock(3), UniqueBlock(4, 700)}));
    ExpectSplitAsViewed(ProgramOf({}));
    // Cut anywhere: a record cut, a last block left open.
    const Bytes two = ProgramOf({UniqueBlock(1), UniqueBlock(2, 300)});
    for (std::size_t size = quorvane::kProgramHeaderSize; size < two.size(); ++size) {
        ExpectSplitAsViewed(Bytes(two.begin(), two.begin() + static_cast<std::ptrdiff_t>(size)));
    }
    ExpectSplitAsViewed(Bytes(quorvane::kProgramHeaderSize - 1, 0));
}

TEST(Diff, PiecesRebuildAnyPairOfFiles) {
    const Bytes cases[][2] = {
        {{}, {}}, {{1, 2, 3}, {1, 2, 3}}, {{1, 2, 3}, {}}, {{}, {4, 5}}, {{1, 2, 3, 4}, {1, 9, 4}},
        {{1, 1, 1}, {1, 1, 1, 1}}, {{1, 2}, {3, 4}}, {{5, 1, 2}, {1, 2}},
    };
    for (const auto& c : cases) {
        Bytes out;
        for (const quorvane::diff::Piece& p : quorvane::diff::DiffPieces(View(c[0]), View(c[1]))) {
            const Bytes& from = p.literal ? c[1] : c[0];
            const std::uint64_t at = p.literal ? p.newAt : p.oldAt;
            out.insert(out.end(), from.begin() + static_cast<std::ptrdiff_t>(at),
                       from.begin() + static_cast<std::ptrdiff_t>(at + p.length));
        }
        EXPECT_EQ(out, c[1]);
    }
}

}  // namespace
