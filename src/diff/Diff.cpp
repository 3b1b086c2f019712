#include "Diff.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include "Align.h"
#include "address/AddressLayout.h"
#include "address/AddressReader.h"
#include "comment/CommentReader.h"
#include "comment/CommentView.h"
#include "program/BlockMarking.h"
#include "program/LadderBuild.h"
#include "program/ProgramLayout.h"
#include "program/ProgramRecords.h"
#include "program/Walk.h"

namespace quorvane::diff {

namespace {

using detail::Match;

// The fingerprint of a run of bytes, eight at a time: each word is mixed in
// by a multiply and a shift, the length and the last bytes with the last word.
std::uint64_t Fingerprint(ByteView bytes) noexcept {
    constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15ull;
    const std::uint8_t* p = bytes.data();
    std::size_t left = bytes.size();
    std::uint64_t h = 0x243F6A8885A308D3ull ^ (static_cast<std::uint64_t>(left) * kMix);
    const auto mix = [&](std::uint64_t word) {
        h = (h ^ word) * kMix;
        h ^= h >> 31;
    };
    for (; left >= 8; left -= 8, p += 8) {
        std::uint64_t word = 0;
        for (int k = 7; k >= 0; --k) word = word << 8 | p[k];  // little-endian on every host
        mix(word);
    }
    std::uint64_t word = 0;
    for (std::size_t k = left; k-- > 0;) word = word << 8 | p[k];
    mix(word);
    h *= kMix;
    return h ^ (h >> 29);
}

bool SameBytes(ByteView a, ByteView b) noexcept {
    return a.size() == b.size() && (a.size() == 0 || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

class Splitter final : public RecordVisitor {
public:
    explicit Splitter(ProgramSplit& split) : split_(split) {}
    bool Visit(const ProgramRecord& r) override {
        // A block begins where the view's block number changes; the records
        // before the first entry belong to the first block.
        const bool starts = r.block != 0 && r.block != block_;
        if (split_.firstRecord.empty() || (starts && seenBlock_)) {
            split_.firstRecord.push_back(static_cast<std::uint32_t>(split_.uses.size()));
            split_.kinds.push_back(0);
        }
        if (starts) {
            block_ = r.block;
            seenBlock_ = true;
            split_.kinds.back() = r.flags;
        }
        split_.offsets.push_back(r.offset);
        split_.steps.push_back(r.step);
        split_.uses.push_back(static_cast<std::uint8_t>(r.use));
        return true;
    }

private:
    ProgramSplit& split_;
    std::uint32_t block_ = 0;
    bool seenBlock_ = false;
};

// The split of a file the reader accepts, in one pass of the reader's walk
// and block marking: what the record view tells (ProgramRecords.h) of such a
// file, without holding the records of the block being marked. A block
// begins at an entry with the start mark, the records before the first one
// in the first block. Only the step-index entries of the block being marked
// are kept, each with its record's index where the table has its offset.
// Where the reader would refuse the file (a damaged record, a block that
// cannot be closed, too many entries) the split says so and the record view
// tells why.
class FastSplitter {
public:
    FastSplitter(ProgramSplit& split, ByteView body)
        : split_(split), body_(body.data()), end_(body.size()), maxEntries_(MaxEntries(static_cast<std::uint32_t>(end_))),
          window_(kFirstWindow * kIndexEntrySize), marker_(window_.data(), base_) {}

    const std::uint8_t* Entry(std::uint32_t n, const std::uint8_t*, std::size_t at, std::uint32_t step, bool) {
        if (refused_) return body_;
        if (n >= maxEntries_) {
            refused_ = true;
            return body_;
        }
        const auto record = static_cast<std::uint32_t>(split_.uses.size());
        Record(at, step, RecordUse::kIndexed);
        if (n - base_ == window_.size() / kIndexEntrySize) Compact();
        std::uint8_t* e = window_.data() + static_cast<std::size_t>(n - base_) * kIndexEntrySize;
        PutU32(e + kIndexOffsetAt, record);
        PutU16(e + kIndexFlagsAt, 0);
        if (!marker_.Add(n, body_ + at, end_ - at)) {
            refused_ = true;
            return body_;
        }
        // The marks of the entries before the block being marked are final,
        // but for the last entry's end mark: the entry before n is the last
        // one told yet.
        Harvest(std::min(marker_.FirstOpen(), n));
        return body_;
    }
    void Unindexed(std::size_t at, std::uint32_t stepCounter) { Record(at, stepCounter, RecordUse::kUnindexed); }
    void Skipped(std::size_t at, bool along, std::uint32_t stepCounter) {
        Record(at, stepCounter, along ? RecordUse::kSkippedAlong : RecordUse::kSkipped);
    }
    bool Stopped() const noexcept { return refused_; }

    // After a walk that ended well: false when the reader refuses the file.
    bool Finish(std::uint32_t entries) {
        if (refused_ || maxEntries_ < 1 || !marker_.Finish(entries - 1)) return false;
        Harvest(entries);
        return true;
    }

private:
    static constexpr std::size_t kFirstWindow = 256;

    void Record(std::size_t at, std::uint32_t step, RecordUse use) {
        if (split_.firstRecord.empty()) {
            split_.firstRecord.push_back(0);
            split_.kinds.push_back(0);
        }
        split_.offsets.push_back(static_cast<std::uint32_t>(at));
        split_.steps.push_back(step);
        split_.uses.push_back(static_cast<std::uint8_t>(use));
    }

    // The entries from harvested_ up to bound, whose marks are final.
    void Harvest(std::uint32_t bound) {
        for (; harvested_ < bound; ++harvested_) {
            const std::uint8_t* e = window_.data() + static_cast<std::size_t>(harvested_ - base_) * kIndexEntrySize;
            const std::uint16_t flags = GetU16(e + kIndexFlagsAt);
            if ((flags & BLK_START) == 0) continue;
            if (seenBlock_) {
                split_.firstRecord.push_back(GetU32(e + kIndexOffsetAt));
                split_.kinds.push_back(flags);
            } else {
                split_.kinds.back() = flags;
                seenBlock_ = true;
            }
        }
    }

    // The window is full: the harvested entries go (the marker writes none
    // of them), and it doubles when that frees less than half of it.
    void Compact() {
        const std::size_t capacity = window_.size() / kIndexEntrySize, drop = harvested_ - base_;
        window_.erase(window_.begin(), window_.begin() + static_cast<std::ptrdiff_t>(drop * kIndexEntrySize));
        window_.resize((2 * (capacity - drop) > capacity ? 2 * capacity : capacity) * kIndexEntrySize);
        base_ = harvested_;
        marker_.Moved(window_.data(), base_);
    }

    ProgramSplit& split_;
    const std::uint8_t* body_;
    std::size_t end_;
    std::uint64_t maxEntries_;
    std::vector<std::uint8_t> window_;  // step-index entries from base_ on
    std::uint32_t base_ = 1;
    std::uint32_t harvested_ = 1;  // the next entry whose marks are to be read
    BlockMarker marker_;
    bool seenBlock_ = false;
    bool refused_ = false;
};

// The multiset share of two blocks' records: 2 x shared / (both together).
double Similarity(const ProgramSplit& a, std::size_t blockA, const ProgramSplit& b, std::size_t blockB) {
    const auto hashes = [](const ProgramSplit& s, std::size_t block) {
        std::vector<std::uint64_t> h;
        for (std::uint32_t r = s.firstRecord[block]; r < s.firstRecord[block + 1]; ++r) {
            h.push_back(Fingerprint(s.RecordBytes(r, r + 1)));
        }
        std::sort(h.begin(), h.end());
        return h;
    };
    const std::vector<std::uint64_t> x = hashes(a, blockA), y = hashes(b, blockB);
    if (x.empty() && y.empty()) return 1.0;
    std::size_t shared = 0;
    for (std::size_t i = 0, j = 0; i < x.size() && j < y.size();) {
        if (x[i] == y[j]) {
            ++shared;
            ++i;
            ++j;
        } else if (x[i] < y[j]) {
            ++i;
        } else {
            ++j;
        }
    }
    return 2.0 * static_cast<double>(shared) / static_cast<double>(x.size() + y.size());
}

// The records' operations of a changed block.
std::vector<RecordOp> DiffRecords(const ProgramSplit& a, std::size_t blockA, const ProgramSplit& b, std::size_t blockB,
                                  Counts& counts) {
    const std::uint32_t firstA = a.firstRecord[blockA], firstB = b.firstRecord[blockB];
    const std::uint32_t na = a.RecordCount(blockA), nb = b.RecordCount(blockB);
    std::vector<std::uint64_t> ha(na), hb(nb);
    for (std::uint32_t i = 0; i < na; ++i) ha[i] = Fingerprint(a.RecordBytes(firstA + i, firstA + i + 1));
    for (std::uint32_t j = 0; j < nb; ++j) hb[j] = Fingerprint(b.RecordBytes(firstB + j, firstB + j + 1));
    const std::vector<Match> matches = detail::AlignInOrder(
        ha, hb,
        [&](std::uint32_t i, std::uint32_t j) {
            return SameBytes(a.RecordBytes(firstA + i, firstA + i + 1), b.RecordBytes(firstB + j, firstB + j + 1));
        },
        kResyncWindow);
    std::vector<RecordOp> ops;
    const auto add = [&](Op op, std::uint32_t i, std::uint32_t j, std::uint32_t n) {
        if (n == 0) return;
        if (!ops.empty() && ops.back().op == op && ops.back().oldFirst + (op == Op::kAdded ? 0 : ops.back().count) == i &&
            ops.back().newFirst + (op == Op::kRemoved ? 0 : ops.back().count) == j) {
            ops.back().count += n;
        } else {
            ops.push_back({op, i, j, n});
        }
        if (op == Op::kChanged) counts.recordsChanged += n;
        if (op == Op::kAdded) counts.recordsAdded += n;
        if (op == Op::kRemoved) counts.recordsRemoved += n;
    };
    const auto gap = [&](std::uint32_t i0, std::uint32_t i1, std::uint32_t j0, std::uint32_t j1) {
        const std::uint32_t changed = std::min(i1 - i0, j1 - j0);
        add(Op::kChanged, i0, j0, changed);
        add(Op::kRemoved, i0 + changed, j0 + changed, i1 - i0 - changed);
        add(Op::kAdded, i0 + changed, j0 + changed, j1 - j0 - changed);
    };
    std::uint32_t i = 0, j = 0;
    for (const Match& m : matches) {
        gap(i, m.a, j, m.b);
        add(Op::kSame, m.a, m.b, 1);
        i = m.a + 1;
        j = m.b + 1;
    }
    gap(i, na, j, nb);
    return ops;
}

// The blocks of one revision that are not moved, by their index among
// them; without a move, all of them and no copy.
class Kept {
public:
    Kept(const std::vector<std::uint64_t>& hashes, const std::vector<Op>& state, bool anyMoved) : all_(hashes) {
        if (!anyMoved) return;
        for (std::uint32_t i = 0; i < hashes.size(); ++i) {
            if (state[i] != Op::kMoved) index_.push_back(i), hashes_.push_back(hashes[i]);
        }
        copied_ = true;
    }
    std::uint32_t size() const noexcept { return static_cast<std::uint32_t>(Hashes().size()); }
    std::uint32_t operator[](std::uint32_t k) const noexcept { return copied_ ? index_[k] : k; }
    const std::vector<std::uint64_t>& Hashes() const noexcept { return copied_ ? hashes_ : all_; }

private:
    const std::vector<std::uint64_t>& all_;
    std::vector<std::uint32_t> index_;
    std::vector<std::uint64_t> hashes_;
    bool copied_ = false;
};

}  // namespace

static_assert(ProgramSplit::kBodyAt == kProgramHeaderSize);

std::uint64_t ProgramSplit::FileOffset(std::size_t record) const noexcept {
    return kProgramHeaderSize + static_cast<std::uint64_t>(offsets[record]);
}

ByteView ProgramSplit::Header() const noexcept {
    ByteView h;
    (void)file.Sub(0, kProgramHeaderSize, h);
    return h;
}

namespace {

void Fingerprints(ProgramSplit& split) {
    split.hashes.resize(split.kinds.size());
    for (std::size_t b = 0; b < split.hashes.size(); ++b) split.hashes[b] = Fingerprint(split.BlockBytes(b));
}

// The split through the record view: the refusal of a file the reader
// refuses, as the view tells it.
bool SplitByView(ByteView file, ProgramSplit& split) {
    split = ProgramSplit();
    split.file = file;
    Splitter splitter(split);
    const RecordsEnd end = ViewRecords(file, splitter);
    split.refusal = end.refusal;
    if (end.refusal.status != Status::kOk) return false;
    split.whole = end.reached == end.bodyLength;
    split.offsets.push_back(static_cast<std::uint32_t>(end.bodyLength));
    split.firstRecord.push_back(static_cast<std::uint32_t>(split.uses.size()));
    Fingerprints(split);
    return true;
}

}  // namespace

bool SplitProgram(ByteView file, ProgramSplit& split) {
    split = ProgramSplit();
    split.file = file;
    if (file.size() < kProgramHeaderSize || file.data()[kProgramMarkAt] != kProgramMark ||
        file.size() - kProgramHeaderSize > kMaxResultLength) {
        return SplitByView(file, split);
    }
    const ByteView body(file.data() + kProgramHeaderSize, file.size() - kProgramHeaderSize);
    // Every record the walk tells moves it on by its length byte: as many
    // records as those steps (a damaged record ends the count; the walk then
    // refuses the file), room for them once.
    std::size_t records = 0;
    for (std::size_t p = 0; p < body.size() && body.data()[p] != 0; p += body.data()[p]) ++records;
    split.offsets.reserve(records + 1);
    split.steps.reserve(records);
    split.uses.reserve(records);
    {
        FastSplitter splitter(split, body);
        WalkEnd walkEnd;
        if (WalkBody(body.data(), body.size(), splitter, walkEnd) != Status::kOk || !splitter.Finish(walkEnd.entries)) {
            return SplitByView(file, split);
        }
        split.whole = walkEnd.reached == body.size();
    }
    // The records tile the body: the last one ends where the body does.
    split.offsets.push_back(static_cast<std::uint32_t>(body.size()));
    split.firstRecord.push_back(static_cast<std::uint32_t>(split.uses.size()));
    split.firstRecord.shrink_to_fit();
    split.kinds.shrink_to_fit();
    Fingerprints(split);
    return true;
}

bool SplitTellsProgram(const ProgramSplit& split, std::string_view fileName) noexcept {
    const std::optional<FileKind> hint = KindHintedBy(fileName);
    return kKindRows[0].kind == FileKind::kProgram && split.refusal.status == Status::kOk && split.whole &&
           (!hint || *hint == FileKind::kProgram);
}

const char* OpName(Op op) noexcept {
    switch (op) {
        case Op::kSame: return "same";
        case Op::kMoved: return "moved";
        case Op::kChanged: return "changed";
        case Op::kAdded: return "added";
        case Op::kRemoved: return "removed";
    }
    return "same";
}

bool ProgramDiff::Same() const noexcept {
    if (!headerSame) return false;
    for (const BlockOp& op : ops) {
        if (op.op != Op::kSame || op.oldBlock != op.newBlock) return false;
    }
    return true;
}

ProgramDiff DiffPrograms(const ProgramSplit& a, const ProgramSplit& b) {
    ProgramDiff diff;
    diff.headerSame = SameBytes(a.Header(), b.Header());
    const auto na = static_cast<std::uint32_t>(a.Blocks()), nb = static_cast<std::uint32_t>(b.Blocks());
    const auto equal = [&](std::uint32_t i, std::uint32_t j) { return SameBytes(a.BlockBytes(i), b.BlockBytes(j)); };

    // What each block became: kSame or kChanged (in order), kMoved, or
    // nothing yet (kRemoved in a, kAdded in b).
    std::vector<Op> stateA(na, Op::kRemoved), stateB(nb, Op::kAdded);
    std::vector<std::uint32_t> partnerB(nb, 0);

    // Blocks unique in both revisions, out of the longest in-order run: moved.
    std::vector<Match> kept;
    bool anyMoved = false;
    {
        std::vector<Match> moved;
        detail::LongestInOrder(detail::UniquePairs(a.hashes, b.hashes, {0, na, 0, nb}, equal), kept, &moved);
        for (const Match& m : moved) {
            stateA[m.a] = Op::kMoved;
            stateB[m.b] = Op::kMoved;
            partnerB[m.b] = m.a;
        }
        anyMoved = !moved.empty();
    }
    // The others, matched in order: the blocks not moved (all of them, with
    // no copy, where none moved).
    Kept keepA(a.hashes, stateA, anyMoved), keepB(b.hashes, stateB, anyMoved);
    if (anyMoved) {
        // The in-order unique pairs anchor the match, in the indexes of what is kept.
        std::vector<std::uint32_t> atA(na), atB(nb);
        for (std::uint32_t k = 0; k < keepA.size(); ++k) atA[keepA[k]] = k;
        for (std::uint32_t k = 0; k < keepB.size(); ++k) atB[keepB[k]] = k;
        for (Match& m : kept) m = {atA[m.a], atB[m.b]};
    }
    const std::vector<Match> matches = detail::AlignInOrder(
        keepA.Hashes(), keepB.Hashes(), [&](std::uint32_t i, std::uint32_t j) { return equal(keepA[i], keepB[j]); },
        kResyncWindow, &kept);

    // Between two matches, the blocks left are paired in order by similarity.
    const auto pair = [&](std::uint32_t i0, std::uint32_t i1, std::uint32_t j0, std::uint32_t j1) {
        std::uint32_t i = i0;
        for (std::uint32_t j = j0; j < j1 && i < i1; ++j) {
            for (std::uint32_t k = i; k < i1 && k < i + kPairingWindow; ++k) {
                if (Similarity(a, keepA[k], b, keepB[j]) >= kSimilarityThreshold) {
                    stateA[keepA[k]] = Op::kChanged;
                    stateB[keepB[j]] = Op::kChanged;
                    partnerB[keepB[j]] = keepA[k];
                    i = k + 1;
                    break;
                }
            }
        }
    };
    std::uint32_t i = 0, j = 0;
    for (const Match& m : matches) {
        pair(i, m.a, j, m.b);
        stateA[keepA[m.a]] = Op::kSame;
        stateB[keepB[m.b]] = Op::kSame;
        partnerB[keepB[m.b]] = keepA[m.a];
        i = m.a + 1;
        j = m.b + 1;
    }
    pair(i, keepA.size(), j, keepB.size());

    // The operations in the new revision's order; the old blocks removed go
    // before what stands in their place.
    std::vector<std::uint32_t> nextOld(nb + 1, na);  // the old block of the next in-order match from j on
    for (std::uint32_t k = nb; k-- > 0;) {
        nextOld[k] = stateB[k] == Op::kSame || stateB[k] == Op::kChanged ? partnerB[k] : nextOld[k + 1];
    }
    std::uint32_t oldAt = 0;
    const auto removedUpTo = [&](std::uint32_t end) {
        for (; oldAt < end; ++oldAt) {
            if (stateA[oldAt] != Op::kRemoved) continue;
            diff.ops.push_back({Op::kRemoved, oldAt, 0, 1, 0.0, {}});
            ++diff.counts.blocksRemoved;
            diff.counts.recordsRemoved += a.RecordCount(oldAt);
        }
    };
    for (std::uint32_t k = 0; k < nb; ++k) {
        removedUpTo(nextOld[k]);
        const std::uint32_t old = partnerB[k];
        switch (stateB[k]) {
            case Op::kSame:
                ++diff.counts.blocksSame;
                if (!diff.ops.empty() && diff.ops.back().op == Op::kSame &&
                    diff.ops.back().oldBlock + diff.ops.back().count == old &&
                    diff.ops.back().newBlock + diff.ops.back().count == k) {
                    ++diff.ops.back().count;
                } else {
                    diff.ops.push_back({Op::kSame, old, k, 1, 1.0, {}});
                }
                oldAt = old + 1;
                break;
            case Op::kChanged:
                ++diff.counts.blocksChanged;
                diff.ops.push_back({Op::kChanged, old, k, 1, Similarity(a, old, b, k), DiffRecords(a, old, b, k, diff.counts)});
                oldAt = old + 1;
                break;
            case Op::kMoved:
                ++diff.counts.blocksMoved;
                diff.ops.push_back({Op::kMoved, old, k, 1, 1.0, {}});
                break;
            default:
                ++diff.counts.blocksAdded;
                diff.counts.recordsAdded += b.RecordCount(k);
                diff.ops.push_back({Op::kAdded, 0, k, 1, 0.0, {}});
                break;
        }
    }
    removedUpTo(na);
    return diff;
}

// ---- Comments -------------------------------------------------------------

namespace {

struct CommentEntryText {
    std::string label;
    std::int32_t entry;
    std::vector<std::string> slots;
};

std::string Text(ByteView v) { return std::string(reinterpret_cast<const char*>(v.data()), v.size()); }

// Each entry of a comment buffer with the slots it holds, and the head's
// fields in one string.
std::vector<CommentEntryText> CommentEntries(const CommentView& view, std::string& head) {
    head = std::to_string(view.SlotTotal()) + "/" + std::to_string(view.SlotWidth()) + "/" + Text(view.Trailer());
    std::vector<CommentEntryText> out;
    std::uint64_t first = 0;
    for (int e = 0; e < view.EntryCount(); ++e) {
        CommentEntryText t{Text(view.Label(e)), e, {}};
        const std::uint32_t held = view.SlotsHeld(e, first);
        for (std::uint32_t s = 0; s < held; ++s) t.slots.push_back(Text(view.Slot(static_cast<std::uint32_t>(first + s))));
        first = view.FirstSlotAfter(e, first);
        out.push_back(std::move(t));
    }
    return out;
}

}  // namespace

bool DiffComments(ByteView older, ByteView newer, CommentDiff& diff, Refusal& olderRefusal, Refusal& newerRefusal) {
    diff = CommentDiff();
    const ReadResult ra = ParseComment(older), rb = ParseComment(newer);
    olderRefusal = ra.Why();
    newerRefusal = rb.Why();
    if (ra.status != Status::kOk || rb.status != Status::kOk) return false;
    const CommentView va(ra.block.get(), static_cast<std::size_t>(ra.length));
    const CommentView vb(rb.block.get(), static_cast<std::size_t>(rb.length));
    std::string headA, headB;
    const std::vector<CommentEntryText> ea = CommentEntries(va, headA), eb = CommentEntries(vb, headB);
    ByteView hA, hB;
    (void)older.Sub(0, kCommentHeaderSize, hA);
    (void)newer.Sub(0, kCommentHeaderSize, hB);
    diff.headerSame = SameBytes(hA, hB);
    diff.headSame = headA == headB;

    // Entries paired by label, the n-th of a label with the n-th.
    std::map<std::string, std::vector<std::size_t>> byLabel;
    for (std::size_t k = 0; k < ea.size(); ++k) byLabel[ea[k].label].push_back(k);
    std::map<std::string, std::size_t> taken;
    std::vector<bool> pairedA(ea.size(), false);
    std::vector<std::int64_t> partner(eb.size(), -1);
    for (std::size_t k = 0; k < eb.size(); ++k) {
        auto it = byLabel.find(eb[k].label);
        if (it == byLabel.end()) continue;
        std::size_t& n = taken[eb[k].label];
        if (n < it->second.size()) {
            partner[k] = static_cast<std::int64_t>(it->second[n]);
            pairedA[it->second[n]] = true;
            ++n;
        }
    }
    // An unpaired new entry whose slots equal those of an unpaired old one
    // (the first such, in order): renamed.
    std::map<std::vector<std::string>, std::vector<std::size_t>> bySlots;
    for (std::size_t o = ea.size(); o-- > 0;) {
        if (!pairedA[o] && !ea[o].slots.empty()) bySlots[ea[o].slots].push_back(o);
    }
    for (std::size_t k = 0; k < eb.size(); ++k) {
        if (partner[k] >= 0) continue;
        auto it = bySlots.find(eb[k].slots);
        if (it == bySlots.end() || it->second.empty()) continue;
        const std::size_t o = it->second.back();
        it->second.pop_back();
        partner[k] = static_cast<std::int64_t>(o);
        pairedA[o] = true;
        diff.entries.push_back({Op::kMoved, ea[o].entry, eb[k].entry, ea[o].label, eb[k].label, {}});
    }
    for (std::size_t o = 0; o < ea.size(); ++o) {
        if (!pairedA[o]) diff.entries.push_back({Op::kRemoved, ea[o].entry, -1, ea[o].label, {}, {}});
    }
    for (std::size_t k = 0; k < eb.size(); ++k) {
        if (partner[k] < 0) {
            EntryChange c{Op::kAdded, -1, eb[k].entry, {}, eb[k].label, {}};
            for (std::size_t s = 0; s < eb[k].slots.size(); ++s) {
                c.slots.push_back({static_cast<std::uint32_t>(s), {}, eb[k].slots[s], false, true});
            }
            diff.entries.push_back(std::move(c));
            continue;
        }
        const CommentEntryText& old = ea[static_cast<std::size_t>(partner[k])];
        if (old.label != eb[k].label) continue;  // renamed, told above
        EntryChange c{Op::kChanged, old.entry, eb[k].entry, old.label, eb[k].label, {}};
        const std::size_t n = std::max(old.slots.size(), eb[k].slots.size());
        for (std::size_t s = 0; s < n; ++s) {
            const bool inOld = s < old.slots.size(), inNew = s < eb[k].slots.size();
            const std::string before = inOld ? old.slots[s] : std::string(), after = inNew ? eb[k].slots[s] : std::string();
            if (inOld != inNew || before != after) {
                c.slots.push_back({static_cast<std::uint32_t>(s), before, after, inOld, inNew});
            }
        }
        if (!c.slots.empty()) diff.entries.push_back(std::move(c));
    }
    std::stable_sort(diff.entries.begin(), diff.entries.end(), [](const EntryChange& x, const EntryChange& y) {
        const std::int32_t kx = x.newEntry >= 0 ? x.newEntry : x.oldEntry, ky = y.newEntry >= 0 ? y.newEntry : y.oldEntry;
        return kx < ky;
    });
    return true;
}

bool DiffParameters(ByteView older, ByteView newer, ParameterDiff& diff, Refusal& olderRefusal, Refusal& newerRefusal) {
    diff = ParameterDiff();
    const ReadResult ra = ParseParameter(older), rb = ParseParameter(newer);
    olderRefusal = ra.Why();
    newerRefusal = rb.Why();
    if (ra.status != Status::kOk || rb.status != Status::kOk) return false;
    const ByteView ta(ra.block.get(), static_cast<std::size_t>(ra.length));
    const ByteView tb(rb.block.get(), static_cast<std::size_t>(rb.length));
    for (std::uint32_t s = 0; s < ADDR_SLOT_COUNT; ++s) {
        std::uint16_t x = 0, y = 0;
        (void)ta.U16At(s * kAddressSlotSize, x);
        (void)tb.U16At(s * kAddressSlotSize, y);
        if (x != y) diff.slots.push_back({s, x, y});
    }
    return true;
}

std::vector<Piece> DiffPieces(ByteView older, ByteView newer) {
    std::size_t prefix = 0;
    const std::size_t shorter = std::min(older.size(), newer.size());
    while (prefix < shorter && older.data()[prefix] == newer.data()[prefix]) ++prefix;
    std::size_t suffix = 0;
    while (suffix < shorter - prefix &&
           older.data()[older.size() - 1 - suffix] == newer.data()[newer.size() - 1 - suffix]) {
        ++suffix;
    }
    std::vector<Piece> pieces;
    if (prefix > 0) pieces.push_back({false, 0, 0, prefix});
    const std::size_t middle = newer.size() - prefix - suffix;
    if (middle > 0) pieces.push_back({true, 0, prefix, middle});
    if (suffix > 0) pieces.push_back({false, older.size() - suffix, newer.size() - suffix, suffix});
    return pieces;
}

}  // namespace quorvane::diff
