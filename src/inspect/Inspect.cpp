// The inspection library's C face over the model of the files: the kind
// table, the refusals, the record view and the views of the results. Each
// function catches whatever the model throws (memory running out) and
// answers as for a failure (in a build without exceptions, common/Catch.h).
#include <QuorvaneInspect.h>

#include <Quorvane.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "address/AddressReader.h"
#include "address/AddressSlots.h"
#include "comment/CommentView.h"
#include "common/Catch.h"
#include "diff/Diff.h"
#include "kinds/Refusals.h"
#include "kinds/Kinds.h"
#include "program/LadderView.h"
#include "program/ProgramRecords.h"

using namespace quorvane;

// The handle behind the file functions. QvOpen fills the first five fields; the rest are caches
// that the query functions fill on first use, casting away the const of the pointer they are
// given. That cast is sound because QvOpen creates each handle as a non-const object, but it means
// a query can write to the handle.
struct QV_FILE {
    ByteView bytes;
    // Empty when recognition accepted no kind or when the caller gave a number outside the kind
    // table. Each query that depends on a kind then answers 0 or null.
    std::optional<FileKind> kind;
    bool told = false;  // the kind was told from the content
    Recognition recognition;
    // Holds either the parsed block or the refusal. Most queries read the block, while QvRecords
    // and the address findings go back to bytes.
    ReadResult result;
    // Made when first asked for.
    std::vector<std::uint32_t> blockFirsts;  // each block's first entry
    // A separate flag, since a program without block starts leaves the list empty even after
    // indexing.
    bool blocksIndexed = false;
    std::vector<std::uint64_t> firstSlots;   // each comment entry's first slot
    bool slotsIndexed = false;
    // Filled by whichever of QvAddresses and QvAddressSlots is called first, then shared by both.
    std::optional<AddressFindings> findings;
};

// The handle behind the diff functions. Both splits stay beside the result because the operations
// hold only block and record numbers, which are turned into file offsets through the splits when
// asked for. When read is false nothing was compared, and only QvDiffRefusal has something to
// tell.
struct QV_DIFF {
    diff::ProgramSplit older, newer;
    bool read = false;
    diff::ProgramDiff result;
};

namespace {

// The functions below cast between these enumerations and the C constants without a translation
// table, so the numbers must agree. These checks stop the build when one of the pinned values
// drifts.
static_assert(QV_OP_SAME == static_cast<int>(diff::Op::kSame) && QV_OP_MOVED == static_cast<int>(diff::Op::kMoved) &&
              QV_OP_CHANGED == static_cast<int>(diff::Op::kChanged) && QV_OP_ADDED == static_cast<int>(diff::Op::kAdded) &&
              QV_OP_REMOVED == static_cast<int>(diff::Op::kRemoved));
static_assert(QV_OK == static_cast<int>(Status::kOk) && QV_OUT_OF_MEMORY == static_cast<int>(Status::kOutOfMemory) &&
              QV_BLOCK_NOT_CLOSED == static_cast<int>(Status::kBlockNotClosed) && kStatusCount == 10);
static_assert(QV_PLACE_SLOT_TOTAL == static_cast<int>(Place::kSlotTotal) && QV_PLACE_ENTRY == static_cast<int>(Place::kEntry));
static_assert(QV_FIT_TYPICAL == static_cast<int>(Fit::kTypical) && QV_FIT_REFUSED == static_cast<int>(Fit::kRefused));
static_assert(QV_USE_REFUSED == static_cast<int>(RecordUse::kRefused) && QV_USE_UNINDEXED == static_cast<int>(RecordUse::kUnindexed));
static_assert(QV_CLASS_KIND == static_cast<int>(CodeClass::kKind) && QV_CLASS_CLOSING == static_cast<int>(CodeClass::kClosing));
static_assert(QV_SLOT_FIXED == static_cast<int>(SlotGroup::kFixed) && QV_SLOT_ENTRY == static_cast<int>(SlotGroup::kEntry));
static_assert(QV_KIND_PROGRAM == static_cast<int>(FileKind::kProgram) && QV_KIND_PARAMETER == static_cast<int>(FileKind::kParameter));

// Turns a caller's number into a kind that can index the table. The negative test comes before the
// cast to size_t, and the last cast relies on the kinds being numbered from 0 to kKindCount - 1.
std::optional<FileKind> KindOf(std::int32_t kind) noexcept {
    if (kind < 0 || static_cast<std::size_t>(kind) >= kKindCount) return std::nullopt;
    return static_cast<FileKind>(kind);
}

// Sets each field, Reserved included, so no indeterminate value reaches the caller.
// StoresZeroLength is worked out from the status here, which is why FromC does not read it back.
QV_REFUSAL ToC(const Refusal& r) noexcept {
    QV_REFUSAL c;
    c.Status = static_cast<std::int32_t>(r.status);
    c.Place = static_cast<std::int32_t>(r.place);
    c.Where = r.where;
    c.Value = r.value;
    c.StoresZeroLength = StoresZeroLength(r.status) ? 1 : 0;
    c.Reserved = 0;
    return c;
}

// The caller may have filled the struct with any numbers, so both codes are checked before they
// become enumerators. With kStatusCount at 10, status 9 is kept while 10 and -1 become
// kOutOfMemory; a place out of range becomes kNone.
Refusal FromC(const QV_REFUSAL& c) noexcept {
    Refusal r;
    r.status = c.Status >= 0 && static_cast<std::size_t>(c.Status) < kStatusCount ? static_cast<Status>(c.Status)
                                                                                 : Status::kOutOfMemory;
    r.place = c.Place >= 0 && c.Place <= static_cast<int>(Place::kSlotTotal) ? static_cast<Place>(c.Place) : Place::kNone;
    r.where = c.Where;
    r.value = c.Value;
    return r;
}

// The guard to pass before Ladder or Comments is called, as those two view the result block
// without checking it. An empty kind compares unequal to any kind, so an unrecognised file fails
// here too.
bool Read(const QV_FILE* f, FileKind kind) noexcept {
    return f != nullptr && f->kind == kind && f->result.status == Status::kOk;
}

LadderView Ladder(const QV_FILE* f) noexcept {
    return LadderView(f->result.block.get(), static_cast<std::size_t>(f->result.length));
}
CommentView Comments(const QV_FILE* f) noexcept {
    return CommentView(f->result.block.get(), static_cast<std::size_t>(f->result.length));
}

// Collects the entries that carry BLK_START, from entry 1 on because entry 0 is not reported to
// callers. The list comes out ascending, which the binary search in QvEntries needs, and block
// number k sits at index k - 1: starts at entries 1, 4 and 9 give {1, 4, 9}, so block 2 begins at
// entry 4.
void IndexBlocks(QV_FILE* f) {
    if (f->blocksIndexed) return;
    const LadderView p = Ladder(f);
    for (std::uint32_t i = 1; i < p.Entries(); ++i) {
        if ((p.EntryAt(i).flags & BLK_START) != 0) f->blockFirsts.push_back(i);
    }
    f->blocksIndexed = true;
}

// An entry's first slot follows from the one before it, so finding it means walking from entry 0;
// the walk is done once and kept. Each entry adds one element, so QvCommentEntries can use the
// list's size as the entry count.
void IndexSlots(QV_FILE* f) {
    if (f->slotsIndexed) return;
    const CommentView c = Comments(f);
    std::uint64_t first = 0;
    for (int e = 0; e < c.EntryCount(); ++e) {
        f->firstSlots.push_back(first);
        first = c.FirstSlotAfter(e, first);
    }
    f->slotsIndexed = true;
}

}  // namespace

extern "C" {

// Packs the three parts into one number that compares in version order as long as minor and patch
// stay below 100; parts 3, 4 and 5, for example, give 30405.
int32_t QvVersion(void) {
    return QUORVANE_INSPECT_VERSION_MAJOR * 10000 + QUORVANE_INSPECT_VERSION_MINOR * 100 + QUORVANE_INSPECT_VERSION_PATCH;
}

int32_t QvKindCount(void) { return static_cast<std::int32_t>(kKindCount); }

const char* QvKindName(int32_t kind) {
    const std::optional<FileKind> k = KindOf(kind);
    return k ? RowOf(*k).name : nullptr;
}

const char* QvKindExport(int32_t kind) {
    const std::optional<FileKind> k = KindOf(kind);
    return k ? RowOf(*k).exportName : nullptr;
}

// Answers -1 for an unknown kind, as the header size does below, so that a failure cannot be taken
// for a size.
int32_t QvKindMinimumSize(int32_t kind) {
    const std::optional<FileKind> k = KindOf(kind);
    return k ? static_cast<std::int32_t>(RowOf(*k).minimumSize) : -1;
}

int32_t QvKindHeaderSize(int32_t kind) {
    const std::optional<FileKind> k = KindOf(kind);
    return k ? static_cast<std::int32_t>(RowOf(*k).headerSize) : -1;
}

int32_t QvKindNamed(const char* name) {
    if (name == nullptr) return QV_KIND_NONE;
    const std::optional<FileKind> k = KindNamed(name);
    return k ? static_cast<std::int32_t>(*k) : QV_KIND_NONE;
}

// The status indexes the table directly, so the rows of kStatusRows must stand in the order of the
// Status values.
const char* QvStatusCode(int32_t status) {
    return status >= 0 && static_cast<std::size_t>(status) < kStatusCount ? kStatusRows[status].code : nullptr;
}

// Takes kSlotTotal as the highest place, as FromC does. A place added after it would get null here
// and become kNone there unless both tests move with it.
const char* QvPlaceCode(int32_t place) {
    return place >= 0 && place <= static_cast<int>(Place::kSlotTotal) ? PlaceCode(static_cast<Place>(place)) : nullptr;
}

// Returns the full length of the words without the terminator, even when the buffer held less. A
// caller can therefore ask with a null buffer first, allocate that length plus one and ask again.
// A return of 0 means a null refusal or a failure, if not empty words.
size_t QvRefusalWords(const QV_REFUSAL* refusal, char* buffer, size_t capacity) {
    if (refusal == nullptr) return 0;
    QUORVANE_TRY {
        const std::string words = RefusalWords(FromC(*refusal));
        if (buffer != nullptr && capacity > 0) {
            // One byte is kept for the terminator: 40 characters into a capacity of 16 copy 15,
            // end with a zero and still return 40.
            const std::size_t n = std::min(words.size(), capacity - 1);
            std::memcpy(buffer, words.data(), n);
            buffer[n] = '\0';
        }
        return words.size();
    } QUORVANE_CATCH_ALL {
        if (buffer != nullptr && capacity > 0) buffer[0] = '\0';
        return 0;
    }
}

// Parses at once and keeps the outcome, good or bad, in the handle. A refused file still yields a
// handle, so that the caller can ask why; null comes back only when something threw. With
// QV_KIND_AUTO the content chooses the reader and nameHint is passed along to help; otherwise the
// caller's kind is used without recognition. Null bytes count as an empty file whatever size says.
// The caller ends the handle with QvClose.
QV_FILE* QvOpen(const void* bytes, size_t size, int32_t kind, const char* nameHint) {
    QUORVANE_TRY {
        auto* f = new QV_FILE;
        f->bytes = ByteView(static_cast<const std::uint8_t*>(bytes), bytes != nullptr ? size : 0);
        if (kind == QV_KIND_AUTO) {
            // Marks that the verdicts were filled in. Without it QvVerdict answers
            // QV_FIT_NOT_TRIED for each kind.
            f->told = true;
            f->recognition = Recognize(f->bytes, nameHint != nullptr ? nameHint : "");
            f->kind = f->recognition.kind;
        } else {
            f->kind = KindOf(kind);
        }
        if (f->kind) {
            // The table row supplies the reader, so a new kind needs a row there and no new branch
            // here.
            f->result = RowOf(*f->kind).parse(f->bytes);
        } else if (f->told) {
            // No reader accepts it: the first kind's refusal stands for the file's.
            f->result = ReadResult::Refuse(f->recognition.verdicts[0].refusal);
        }
        return f;
    } QUORVANE_CATCH_ALL {
        return nullptr;
    }
}

// Also frees the result block, so a pointer from QvResult must not be used afterwards. Null is
// ignored, as delete ignores it.
void QvClose(QV_FILE* file) { delete file; }

int32_t QvFileKind(const QV_FILE* file) {
    return file != nullptr && file->kind ? static_cast<std::int32_t>(*file->kind) : QV_KIND_NONE;
}

// Verdicts exist only for a handle opened with QV_KIND_AUTO, and only for the kinds recognition
// got round to. In the other cases why is left untouched, so test the return value before reading
// it.
int32_t QvVerdict(const QV_FILE* file, int32_t kind, QV_REFUSAL* why) {
    const std::optional<FileKind> k = KindOf(kind);
    if (file == nullptr || !k || !file->told || !file->recognition.tried[static_cast<std::size_t>(*k)]) {
        return QV_FIT_NOT_TRIED;
    }
    const Verdict& v = file->recognition.verdicts[static_cast<std::size_t>(*k)];
    if (why != nullptr) *why = ToC(v.refusal);
    return static_cast<std::int32_t>(v.fit);
}

// The block stays the handle's property: the caller must not release it, or QvClose would free it
// a second time. On null, length is left as it was.
const uint8_t* QvResult(const QV_FILE* file, int32_t* length) {
    if (file == nullptr || file->result.status != Status::kOk) return nullptr;
    if (length != nullptr) *length = file->result.length;
    return file->result.block.get();
}

// A null file is reported as out of memory because QvOpen returns null only after catching an
// exception. The result of QvOpen can thus be passed here without a test.
void QvRefusal(const QV_FILE* file, QV_REFUSAL* refusal) {
    if (refusal == nullptr) return;
    *refusal = file != nullptr ? ToC(file->result.Why()) : ToC({Status::kOutOfMemory, Place::kNone, 0, 0});
}

int32_t QvProgram(const QV_FILE* file, QV_PROGRAM* program) {
    if (!Read(file, FileKind::kProgram) || program == nullptr) return 0;
    const LadderView p = Ladder(file);
    program->TableSize = p.TableSize();
    program->ProgramSize = p.ProgramSize();
    program->EntryTotal = p.EntryTotal();
    // Entries() counts entry 0, which QvEntries refuses to give: a count of 6 is reported as 5,
    // for entries 1 to 5.
    program->Entries = p.Entries() - 1;
    program->Blocks = p.CountBlocks();
    program->BodyLength = static_cast<std::uint32_t>(p.Records().size());
    return 1;
}

// Copies up to max entries beginning at number first, counted from 1, and returns how many it
// wrote. To page through them, add the returned count to first until 0 comes back; 0 also answers
// a refused argument, a file of another kind or a failure.
uint32_t QvEntries(const QV_FILE* file, uint32_t first, QV_ENTRY* entries, uint32_t max) {
    if (!Read(file, FileKind::kProgram) || entries == nullptr || first == 0) return 0;
    QUORVANE_TRY {
        auto* f = const_cast<QV_FILE*>(file);
        IndexBlocks(f);
        const LadderView p = Ladder(f);
        // The block of entry first: the last block that begins at or before it.
        const auto after = std::upper_bound(f->blockFirsts.begin(), f->blockFirsts.end(), first);
        auto block = static_cast<std::uint32_t>(after - f->blockFirsts.begin());
        std::uint32_t n = 0;
        for (std::uint32_t i = first; i < p.Entries() && n < max; ++i, ++n) {
            const LadderView::Entry e = p.EntryAt(i);
            // The search above already counted a block that begins at entry first, hence the
            // second test. With starts at 1, 4 and 9 and first = 4, the search stops at 9, so
            // block is 2; entry 4 must not raise it again, and entry 9 makes it 3. An entry ahead
            // of the first start gets block 0.
            if ((e.flags & BLK_START) != 0 && i != first) ++block;
            entries[n] = {e.index, e.offset, e.step, e.flags, block};
        }
        return n;
    } QUORVANE_CATCH_ALL {
        return 0;
    }
}

// Block numbers count from 1. The index lets a page begin at any block without walking the earlier
// ones: with starts at 1, 4 and 9, first = 2 sets next to entry 4 and number to 1, the blocks
// already passed. NextBlock then has to advance both, since the loop itself never does.
uint32_t QvBlocks(const QV_FILE* file, uint32_t first, QV_BLOCK* blocks, uint32_t max) {
    if (!Read(file, FileKind::kProgram) || blocks == nullptr || first == 0) return 0;
    QUORVANE_TRY {
        auto* f = const_cast<QV_FILE*>(file);
        IndexBlocks(f);
        if (first > f->blockFirsts.size()) return 0;
        const LadderView p = Ladder(f);
        std::uint32_t next = f->blockFirsts[first - 1];
        std::uint32_t number = first - 1;
        std::uint32_t n = 0;
        LadderView::Block b;
        while (n < max && p.NextBlock(next, number, b)) {
            // Filled by position, so a change in the order of QV_BLOCK's fields must be made here
            // as well.
            blocks[n++] = {b.number, b.first.index, b.last.index, b.first.step, b.last.step, b.kind,
                           static_cast<std::uint8_t>(b.programEnd ? 1 : 0), 0};
        }
        return n;
    } QUORVANE_CATCH_ALL {
        return 0;
    }
}

// Asks only for the kind, not for a successful parse, and walks the file's own bytes. A program
// that was refused can therefore still be viewed when it was opened with its kind named. The
// return is 1 even when the walk was stopped or met a refusal, which end tells; on 0, end is
// untouched, though batches may already have reached the sink.
int32_t QvRecords(const QV_FILE* file, QV_RECORD_SINK sink, void* context, QV_RECORD* batch, uint32_t batchSize,
                  QV_RECORDS_END* end) {
    if (file == nullptr || file->kind != FileKind::kProgram || sink == nullptr || batch == nullptr || batchSize == 0) {
        return 0;
    }
    // Adapts the walk, which visits one record at a time, to a sink that takes arrays. The array
    // is the caller's and is filled again after each hand-over, so the sink must copy what it
    // wants to keep.
    class Batches final : public RecordVisitor {
    public:
        Batches(QV_RECORD_SINK sink, void* context, QV_RECORD* batch, std::uint32_t size)
            : sink_(sink), context_(context), batch_(batch), size_(size) {}
        bool Visit(const ProgramRecord& r) override {
            QV_RECORD& c = batch_[held_++];
            c.Offset = r.offset;
            c.Entry = r.entry;
            c.Step = r.step;
            c.Block = r.block;
            c.Open = r.open;
            c.Flags = r.flags;
            c.Length = r.length;
            c.Code = r.code;
            c.Use = static_cast<std::uint8_t>(r.use);
            c.Class = static_cast<std::uint8_t>(r.codeClass);
            c.PastEnd = r.pastEnd ? 1 : 0;
            c.Reserved = 0;
            // Goes on while there is room, and otherwise hands the batch over and lets the sink
            // decide. As size_ is at least 1 and a flush resets held_, the index above stays in
            // range: with size 3, the third record triggers the flush and the fourth lands at
            // index 0.
            return held_ < size_ || Flush();
        }
        bool Flush() {
            // The count is reset before the sink is called, so no record is handed over twice. An
            // empty batch counts as success without calling the sink.
            const std::uint32_t n = held_;
            held_ = 0;
            return n == 0 || sink_(context_, batch_, n) != 0;
        }

    private:
        QV_RECORD_SINK sink_;
        void* context_;
        QV_RECORD* batch_;
        std::uint32_t size_;
        std::uint32_t held_ = 0;
    };
    // The flush after the walk delivers the last, partly filled batch: seven records in batches of
    // three reach the sink as 3, 3 and 1. It is skipped when the walk was stopped, so a sink that
    // said stop is not called again, and a sink that returns 0 for this last batch also counts as
    // having stopped.
    QUORVANE_TRY {
        Batches batches(sink, context, batch, batchSize);
        const RecordsEnd e = ViewRecords(file->bytes, batches);
        const bool stopped = e.stopped || !batches.Flush();
        if (end != nullptr) {
            end->Refusal = ToC(e.refusal);
            end->Records = e.records;
            end->Entries = e.entries;
            end->Blocks = e.blocks;
            end->Reached = e.reached;
            end->Stopped = stopped ? 1 : 0;
            end->Reserved = 0;
        }
        return 1;
    } QUORVANE_CATCH_ALL {
        return 0;
    }
}

int32_t QvComments(const QV_FILE* file, QV_COMMENTS* comments) {
    if (!Read(file, FileKind::kComment) || comments == nullptr) return 0;
    const CommentView c = Comments(file);
    comments->EntryCount = c.EntryCount();
    comments->Reserved = 0;
    comments->SlotTotal = c.SlotTotal();
    comments->SlotWidth = c.SlotWidth();
    // This count, not SlotTotal, bounds the index that QvCommentSlot accepts.
    comments->CopiedSlots = c.CopiedSlots();
    // Cleared first because the trailer may be shorter than the field; a longer one is cut to fit.
    std::memset(comments->Trailer, 0, sizeof comments->Trailer);
    std::memcpy(comments->Trailer, c.Trailer().data(), std::min(c.Trailer().size(), sizeof comments->Trailer));
    return 1;
}

// Entries count from 0 here, unlike the program's, so first = 0 is valid. Paging works as in
// QvEntries.
uint32_t QvCommentEntries(const QV_FILE* file, uint32_t first, QV_COMMENT_ENTRY* entries, uint32_t max) {
    if (!Read(file, FileKind::kComment) || entries == nullptr) return 0;
    QUORVANE_TRY {
        auto* f = const_cast<QV_FILE*>(file);
        IndexSlots(f);
        const CommentView c = Comments(f);
        std::uint32_t n = 0;
        for (std::uint32_t e = first; e < f->firstSlots.size() && n < max; ++e, ++n) {
            QV_COMMENT_ENTRY& out = entries[n];
            const ByteView label = c.Label(static_cast<int>(e));
            // A label shorter than the field is padded with zeros. One that fills it has no
            // terminator, so callers must read it by the field's size.
            std::memset(out.Label, 0, sizeof out.Label);
            std::memcpy(out.Label, label.data(), std::min(label.size(), sizeof out.Label));
            out.Blank = c.IsBlank(static_cast<int>(e)) ? 1 : 0;
            out.Reserved = 0;
            out.SlotCount = c.SlotCount(static_cast<int>(e));
            out.FirstSlot = f->firstSlots[e];
            out.SlotsHeld = c.SlotsHeld(static_cast<int>(e), f->firstSlots[e]);
        }
        return n;
    } QUORVANE_CATCH_ALL {
        return 0;
    }
}

// Slots are numbered from 0 across the whole result; an entry's own begin at the FirstSlot that
// QvCommentEntries reports. length is stored only when a slot is returned.
const uint8_t* QvCommentSlot(const QV_FILE* file, uint32_t index, int32_t* length) {
    if (!Read(file, FileKind::kComment)) return nullptr;
    const CommentView c = Comments(file);
    if (index >= c.CopiedSlots()) return nullptr;
    const ByteView slot = c.Slot(index);
    if (length != nullptr) *length = static_cast<std::int32_t>(slot.size());
    return slot.data();
}

int32_t QvAddresses(const QV_FILE* file, QV_ADDRESSES* addresses) {
    if (!Read(file, FileKind::kParameter) || addresses == nullptr) return 0;
    auto* f = const_cast<QV_FILE*>(file);
    // The result block holds the slot values but not where they came from, so the file's bytes are
    // searched once for that.
    if (!f->findings) f->findings = FindAddresses(f->bytes);
    addresses->Block = f->findings->block;
    addresses->Record = f->findings->record;
    addresses->Count = f->findings->count;
    addresses->EntriesInside = static_cast<std::uint32_t>(f->findings->entriesInside);
    addresses->EntriesApplied = static_cast<std::uint32_t>(f->findings->entriesApplied);
    addresses->Reserved = 0;
    return 1;
}

// Writes ADDR_SLOT_COUNT elements and takes no capacity, so the caller's array must have room for
// them all. Each one joins three sources: the value from the result, the fixed facts from
// kSlotInfo and the place of writing from the findings.
int32_t QvAddressSlots(const QV_FILE* file, QV_ADDRESS_SLOT* slots) {
    if (!Read(file, FileKind::kParameter) || slots == nullptr) return 0;
    auto* f = const_cast<QV_FILE*>(file);
    if (!f->findings) f->findings = FindAddresses(f->bytes);
    for (std::size_t s = 0; s < ADDR_SLOT_COUNT; ++s) {
        const SlotInfo& info = kSlotInfo[s];
        slots[s].Value = GetU16(f->result.block.get() + s * kAddressSlotSize);
        slots[s].Initial = info.initial;
        slots[s].Group = static_cast<std::uint8_t>(info.group);
        slots[s].Code = info.code;
        slots[s].CopyOf = info.copyOf;
        slots[s].Reserved = 0;
        slots[s].WrittenAt = f->findings->writtenAt[s];
    }
    return 1;
}

const char* QvSlotName(int32_t slot) {
    // Only the pointer goes out, without a length, so the names in kSlotNames must be
    // zero-terminated.
    return slot >= 0 && slot < ADDR_SLOT_COUNT ? kSlotNames[static_cast<std::size_t>(slot)].data() : nullptr;
}

// Splits both sides before testing either, so that a refusal on each side is kept for
// QvDiffRefusal even when the old one already failed. The comparison runs only when both were
// read. A handle comes back in either case, and null only when something threw.
QV_DIFF* QvDiffPrograms(const void* oldBytes, size_t oldSize, const void* newBytes, size_t newSize) {
    QUORVANE_TRY {
        auto* d = new QV_DIFF;
        const ByteView a(static_cast<const std::uint8_t*>(oldBytes), oldBytes != nullptr ? oldSize : 0);
        const ByteView b(static_cast<const std::uint8_t*>(newBytes), newBytes != nullptr ? newSize : 0);
        const bool readA = diff::SplitProgram(a, d->older);
        const bool readB = diff::SplitProgram(b, d->newer);
        d->read = readA && readB;
        if (d->read) d->result = diff::DiffPrograms(d->older, d->newer);
        return d;
    } QUORVANE_CATCH_ALL {
        return nullptr;
    }
}

void QvDiffClose(QV_DIFF* diff) { delete diff; }

// Side 0 is the old program and 1 the new one. A null diff, or any other side, is answered as out
// of memory.
void QvDiffRefusal(const QV_DIFF* diff, int32_t side, QV_REFUSAL* refusal) {
    if (refusal == nullptr) return;
    if (diff == nullptr || (side != 0 && side != 1)) {
        *refusal = ToC({Status::kOutOfMemory, Place::kNone, 0, 0});
        return;
    }
    *refusal = ToC(side == 0 ? diff->older.refusal : diff->newer.refusal);
}

int32_t QvDiffCounts(const QV_DIFF* diff, QV_DIFF_COUNTS* counts) {
    if (diff == nullptr || !diff->read || counts == nullptr) return 0;
    const diff::Counts& n = diff->result.counts;
    counts->BlocksSame = n.blocksSame;
    counts->BlocksMoved = n.blocksMoved;
    counts->BlocksChanged = n.blocksChanged;
    counts->BlocksAdded = n.blocksAdded;
    counts->BlocksRemoved = n.blocksRemoved;
    counts->RecordsChanged = n.recordsChanged;
    counts->RecordsAdded = n.recordsAdded;
    counts->RecordsRemoved = n.recordsRemoved;
    // The totals come from the splits, whereas the counts above come from the comparison.
    counts->OldBlocks = static_cast<std::uint32_t>(diff->older.Blocks());
    counts->NewBlocks = static_cast<std::uint32_t>(diff->newer.Blocks());
    counts->HeaderSame = diff->result.headerSame ? 1 : 0;
    counts->Same = diff->result.Same() ? 1 : 0;
    return 1;
}

namespace {

// File offset and length of records [first, last) of a split.
void Span(const diff::ProgramSplit& s, std::uint32_t first, std::uint32_t last, std::uint64_t& at, std::uint64_t& length) {
    at = s.FileOffset(first);
    // Measured from the bytes of the range, since records differ in length and a count alone would
    // not give it.
    length = s.RecordBytes(first, last).size();
}

}  // namespace

// Operations are numbered from 0, and one may cover a run of Count neighbouring blocks. The number
// of an operation here is what QvDiffRecordOps takes as op.
uint32_t QvDiffOps(const QV_DIFF* diff, uint32_t first, QV_DIFF_OP* ops, uint32_t max) {
    if (diff == nullptr || !diff->read || ops == nullptr) return 0;
    const std::vector<diff::BlockOp>& all = diff->result.ops;
    const diff::ProgramSplit &a = diff->older, &b = diff->newer;
    std::uint32_t n = 0;
    for (std::size_t k = first; k < all.size() && n < max; ++k, ++n) {
        const diff::BlockOp& op = all[k];
        QV_DIFF_OP& c = ops[n];
        // Cleared first, so the side an operation does not have, and the fields used only for
        // changed blocks, read as 0.
        std::memset(&c, 0, sizeof c);
        c.Op = static_cast<std::uint32_t>(op.op);
        c.Count = op.count;
        if (op.op != diff::Op::kAdded) {
            c.OldBlock = op.oldBlock;
            // The end of the run is the first record of the block after it. With firstRecord {0,
            // 3, 7, 12}, block 1 and count 2 give records 3 up to but not including 12. A run that
            // ends at the last block reads one element past it, so firstRecord needs that closing
            // element.
            Span(a, a.firstRecord[op.oldBlock], a.firstRecord[op.oldBlock + op.count], c.OldAt, c.OldLength);
        }
        if (op.op != diff::Op::kRemoved) {
            c.NewBlock = op.newBlock;
            Span(b, b.firstRecord[op.newBlock], b.firstRecord[op.newBlock + op.count], c.NewAt, c.NewLength);
        }
        if (op.op == diff::Op::kChanged) {
            c.Records = static_cast<std::uint32_t>(op.records.size());
            // Rounds to the nearest whole percent, as the cast alone would cut: 0.876 becomes 88.1
            // and then 88, 0.874 becomes 87.9 and then 87.
            c.SimilarityPercent = static_cast<std::uint32_t>(op.similarity * 100 + 0.5);
        }
    }
    return n;
}

// Gives the record operations inside one block operation. QvDiffOps reports their number in
// Records for a changed block.
uint32_t QvDiffRecordOps(const QV_DIFF* diff, uint32_t op, uint32_t first, QV_DIFF_RECORD_OP* ops, uint32_t max) {
    if (diff == nullptr || !diff->read || ops == nullptr || op >= diff->result.ops.size()) return 0;
    const diff::BlockOp& block = diff->result.ops[op];
    const diff::ProgramSplit &a = diff->older, &b = diff->newer;
    std::uint32_t n = 0;
    for (std::size_t k = first; k < block.records.size() && n < max; ++k, ++n) {
        const diff::RecordOp& r = block.records[k];
        QV_DIFF_RECORD_OP& c = ops[n];
        std::memset(&c, 0, sizeof c);
        c.Op = static_cast<std::uint32_t>(r.op);
        c.Count = r.count;
        // Record numbers in an operation count from the start of its block, while Span wants them
        // counted over the whole program. If the old block begins at record 40, oldFirst 2 with
        // count 3 spans records 42 to 44. OldFirst and NewFirst are still reported relative to the
        // block.
        const std::uint32_t fa = a.firstRecord[block.oldBlock] + r.oldFirst, fb = b.firstRecord[block.newBlock] + r.newFirst;
        if (r.op != diff::Op::kAdded) {
            c.OldFirst = r.oldFirst;
            Span(a, fa, fa + r.count, c.OldAt, c.OldLength);
        }
        if (r.op != diff::Op::kRemoved) {
            c.NewFirst = r.newFirst;
            Span(b, fb, fb + r.count, c.NewAt, c.NewLength);
        }
    }
    return n;
}

}  // extern "C"
