#include "ProgramRecords.h"

#include <algorithm>
#include <deque>
#include <vector>

#include "BlockMarking.h"
#include "LadderBuild.h"
#include "Walk.h"

namespace quorvane {

namespace {

// The walk's sink that tells a visitor about the records. An entry's marks
// are final once its block is closed (and, for PRG_END, once the walk has
// ended), so the records are held until then: those of the block being
// marked, and the marker marks a window of the step index that begins with
// that block's first entry.
class RecordSink {
public:
    RecordSink(const std::uint8_t* body, std::size_t end, RecordVisitor& visitor)
        : body_(body), end_(end), maxEntries_(MaxEntries(static_cast<std::uint32_t>(end))), visitor_(visitor),
          marker_(nullptr, 1), tooLong_(maxEntries_ < 1) {}

    const std::uint8_t* Entry(std::uint32_t n, const std::uint8_t*, std::size_t at, std::uint32_t step, bool) {
        ProgramRecord r = Head(at, RecordUse::kIndexed, step);
        r.entry = n;
        const std::size_t left = end_ - at;
        r.open = BlockMarker::OpenChange(body_ + at, left);  // the change; the count once the block is known
        if (n >= maxEntries_) tooLong_ = true;
        if (!failed_) {
            window_.resize(static_cast<std::size_t>(n - base_ + 1) * kIndexEntrySize);
            marker_.Moved(window_.data(), base_);
            held_.push_back(r);
            if (!marker_.Add(n, body_ + at, left)) {
                Fail(marker_.Unclosed());
                return body_;
            }
            Release(std::min(marker_.FirstOpen(), n));
        } else {
            r.open = 0;  // past where the marking failed: no scan counts it
            Tell(r);
        }
        return body_;
    }
    void Unindexed(std::size_t at, std::uint32_t stepCounter) { Hold(Head(at, RecordUse::kUnindexed, stepCounter)); }
    void Skipped(std::size_t at, bool along, std::uint32_t stepCounter) {
        Hold(Head(at, along ? RecordUse::kSkippedAlong : RecordUse::kSkipped, stepCounter));
    }
    bool Stopped() const noexcept { return stopped_; }

    // After the walk: the last block, the last records, and how the reader ends.
    void Finish(Status walked, const WalkEnd& walkEnd, RecordsEnd& end) {
        end.entries = walkEnd.entries - 1;
        end.reached = walkEnd.reached;
        if (walked != Status::kOk) {
            // The damaged record, after what was held as it stands.
            ProgramRecord r = Head(walkEnd.refusedAt, RecordUse::kRefused, 0);
            const ByteView records(body_, end_);
            r.length = records.U8OrZero(walkEnd.refusedAt + kRecordLengthAt);
            Flush();
            Tell(r);
            end.refusal = {walked, Place::kBodyOffset, walkEnd.refusedAt, r.length};
        } else if (!failed_ && !stopped_ && !marker_.Finish(walkEnd.entries - 1)) {
            Fail(marker_.Unclosed());
        } else {
            Release(walkEnd.entries);
        }
        Flush();
        if (walked == Status::kOk) {
            if (tooLong_) end.refusal = {Status::kOutOfMemory, Place::kNone, 0, 0};
            else if (failed_) end.refusal = {Status::kBlockNotClosed, Place::kEntry, unclosed_.entry, unclosed_.open};
        }
        end.blocks = blocks_;
        end.stopped = stopped_;
        end.records = told_;
    }

private:
    ProgramRecord Head(std::size_t at, RecordUse use, std::uint32_t step) const {
        const ByteView records(body_, end_);
        ProgramRecord r;
        r.offset = static_cast<std::uint32_t>(at);
        r.length = records.U8OrZero(at + kRecordLengthAt);
        r.code = records.U8OrZero(at + kRecordCodeAt);
        r.codeClass = kCodeClasses[r.code];
        r.use = use;
        r.pastEnd = !records.Has(at, r.length);
        r.step = step;
        return r;
    }

    void Hold(const ProgramRecord& r) {
        if (held_.empty() || failed_) {
            Tell(r);
        } else {
            held_.push_back(r);
        }
    }

    // Tells the held records whose entries are final: those before entry
    // bound, and the records without an entry that follow them.
    void Release(std::uint32_t bound) {
        while (!held_.empty() && (held_.front().use != RecordUse::kIndexed || held_.front().entry < bound)) {
            ProgramRecord& r = held_.front();
            if (r.use == RecordUse::kIndexed) Final(r);
            r.block = blocks_;
            Tell(r);
            held_.pop_front();
        }
        // The window keeps the entries from the first one still held.
        const auto windowEnd = static_cast<std::uint32_t>(base_ + window_.size() / kIndexEntrySize);
        const std::uint32_t keep = std::min(held_.empty() ? bound : held_.front().entry, windowEnd);
        if (keep > base_ && (keep - base_) * kIndexEntrySize * 2 > window_.size()) {
            window_.erase(window_.begin(), window_.begin() + static_cast<std::ptrdiff_t>((keep - base_) * kIndexEntrySize));
            base_ = keep;
            marker_.Moved(window_.data(), base_);
        }
    }

    // An entry whose marks are final: its flags, its block, and the open
    // count of its block's scan after it.
    void Final(ProgramRecord& r) {
        r.flags = FlagsOf(r.entry);
        if ((r.flags & BLK_START) != 0) {
            ++blocks_;
            open_ = 0;
        }
        open_ += r.open;
        r.open = open_;
    }

    // The marking failed at unclosed: the held records are those of the
    // block it could not close (the blocks before it released), numbered
    // next, with the counts of its scan; the records after the entry the
    // scan stopped at get no block.
    void Fail(const UnclosedBlock& unclosed) {
        Release(marker_.FirstOpen());
        failed_ = true;
        unclosed_ = unclosed;
        const std::uint32_t block = blocks_ + 1;
        std::int32_t open = 0;
        bool past = false;
        for (ProgramRecord& r : held_) {
            if (r.use == RecordUse::kIndexed) {
                r.flags = FlagsOf(r.entry);
                open += r.open;
                r.open = past ? 0 : open;
            }
            r.block = past ? 0 : block;
            if (r.use == RecordUse::kIndexed && r.entry == unclosed.entry) past = true;
        }
        for (const ProgramRecord& r : held_) Tell(r);
        held_.clear();
    }

    // Tells what is held as it stands (the walk stopped at a damaged record):
    // the entries of the block being marked, with the marks they have.
    void Flush() {
        if (!failed_) Release(marker_.FirstOpen());
        open_ = 0;
        for (ProgramRecord& r : held_) {
            if (r.use == RecordUse::kIndexed) {
                r.flags = FlagsOf(r.entry);
                open_ += r.open;
                r.open = open_;
            }
            r.block = blocks_ + 1;
            Tell(r);
        }
        held_.clear();
    }

    std::uint16_t FlagsOf(std::uint32_t entry) const {
        return GetU16(window_.data() + static_cast<std::size_t>(entry - base_) * kIndexEntrySize + kIndexFlagsAt);
    }

    void Tell(const ProgramRecord& r) {
        if (stopped_) return;
        ++told_;
        if (!visitor_.Visit(r)) stopped_ = true;
    }

    const std::uint8_t* body_;
    std::size_t end_;
    std::uint64_t maxEntries_;
    RecordVisitor& visitor_;
    std::deque<ProgramRecord> held_;
    std::vector<std::uint8_t> window_;  // step-index entries from base_ on
    std::uint32_t base_ = 1;
    BlockMarker marker_;
    std::uint32_t blocks_ = 0;
    std::int32_t open_ = 0;
    bool failed_ = false;
    bool tooLong_;
    bool stopped_ = false;
    UnclosedBlock unclosed_;
    std::uint64_t told_ = 0;
};

}  // namespace

RecordsEnd ViewRecords(ByteView file, RecordVisitor& visitor) {
    RecordsEnd end;
    if (file.size() < kProgramHeaderSize) {
        end.refusal = {Status::kTooShort, Place::kFileSize, file.size(), kProgramHeaderSize};
        return end;
    }
    if (file.data()[kProgramMarkAt] != kProgramMark) {
        end.refusal = {Status::kNotAProgram, Place::kFileOffset, kProgramMarkAt, file.data()[kProgramMarkAt]};
        return end;
    }
    return ViewBodyRecords(ByteView(file.data() + kProgramHeaderSize, file.size() - kProgramHeaderSize), visitor);
}

RecordsEnd ViewBodyRecords(ByteView body, RecordVisitor& visitor) {
    RecordsEnd end;
    if (body.size() > kMaxResultLength) {
        end.refusal = {Status::kOutOfMemory, Place::kNone, 0, 0};
        return end;
    }
    end.bodyLength = body.size();
    RecordSink sink(body.data(), body.size(), visitor);
    WalkEnd walkEnd;
    const Status walked = WalkBody(body.data(), body.size(), sink, walkEnd);
    sink.Finish(walked, walkEnd, end);
    return end;
}

const char* RecordUseName(RecordUse use) noexcept {
    switch (use) {
        case RecordUse::kIndexed: return "indexed";
        case RecordUse::kSkipped: return "skipped";
        case RecordUse::kSkippedAlong: return "skipped_along";
        case RecordUse::kUnindexed: return "unindexed";
        case RecordUse::kRefused: return "refused";
    }
    return "indexed";
}

const char* CodeClassName(CodeClass cls) noexcept {
    switch (cls) {
        case CodeClass::kClosing: return "closing";
        case CodeClass::kBranchOpening: return "branch_opening";
        case CodeClass::kConditional: return "conditional";
        case CodeClass::kBranchMerging: return "branch_merging";
        case CodeClass::kNeutral: return "neutral";
        case CodeClass::kSelfClosing: return "self_closing";
        case CodeClass::kBlockEnding: return "block_ending";
        case CodeClass::kKind: return "kind";
    }
    return "closing";
}

}  // namespace quorvane
