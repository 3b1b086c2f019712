#include "dump/Dump.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "dump/Platform.h"
#include "program/ProgramRecords.h"

namespace quorvane::dump {

namespace {

std::string_view AsText(ByteView v) { return {reinterpret_cast<const char*>(v.data()), v.size()}; }

// The names of the flag bits set, joined by '|' ("-" for none), for each of
// the 32 combinations of the five marks.
const std::string& MarkNames(std::uint16_t flags) {
    static const auto kNames = [] {
        std::array<std::string, 32> names;
        for (unsigned combination = 0; combination < names.size(); ++combination) {
            for (const FlagName& f : kFlagNames) {
                if (combination & f.bit) names[combination] += (names[combination].empty() ? "" : "|") + std::string(f.name);
            }
            if (names[combination].empty()) names[combination] = "-";
        }
        return names;
    }();
    static const std::string kOther = "?";
    return flags < kNames.size() ? kNames[flags] : kOther;
}

void WriteMarks(JsonWriter& j, std::uint16_t flags) {
    j.Key("flags").Number(flags);
    j.Key("marks").OpenArray();
    for (const FlagName& f : kFlagNames) {
        if (flags & f.bit) j.Plain(f.name);
    }
    j.CloseArray();
}

// A number counted from 0, or kNone as JSON null.
void NumberOrNull(JsonWriter& j, std::uint64_t v) {
    if (v == kNone) j.Null();
    else j.Number(static_cast<std::int64_t>(v));
}
// A position the layout counts from 1 (0 for none), counted from 0.
std::uint64_t FromOne(std::uint64_t v) noexcept { return v == 0 ? kNone : v - 1; }

// The header's printable ASCII, each other byte as '.'.
std::string PrintableText(const std::vector<std::uint8_t>& bytes) {
    std::string text(bytes.size(), '.');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] >= 0x20 && bytes[i] < 0x7F) text[i] = static_cast<char>(bytes[i]);
    }
    return text;
}

// 1000000005 as "1,000,000,005".
std::string Grouped(std::uint64_t v) {
    std::string digits = std::to_string(v), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// A 16-bit field of the header entry beside the count it stores the low 16
// bits of: "41733 (stored, low 16 bits of 1,000,000,005)" where they differ.
std::string Stored16(std::uint16_t stored, std::uint64_t truth) {
    if (stored == truth) return std::to_string(stored);
    return fmt::format("{} (stored, low 16 bits of {})", stored, Grouped(truth));
}

void WriteReaderRefusal(JsonWriter& j, const quorvane::Refusal& why, const char* kind);

// The fields every document opens with.
void OpenDocument(JsonWriter& j, const Loaded& file, const char* kind) {
    j.Open();
    j.Field("schema", kSchemaVersion);
    j.Field("file", std::string_view(file.name));
    if (!file.told) {
        j.Key("kind").Null();
        j.Field("file_size", file.fileSize);
        j.Field("read", false);
        j.Key("refusals").OpenArray();
        for (const KindRow& row : kKindRows) {
            const auto k = static_cast<std::size_t>(row.kind);
            if (file.recognition.tried[k]) WriteReaderRefusal(j, file.recognition.verdicts[k].refusal, row.name);
        }
        j.CloseArray();
        return;
    }
    j.Key("kind").Plain(kind);
    j.Field("file_size", file.fileSize);
    const bool read = file.result.status == Status::kOk;
    j.Field("read", read);
    if (read) {
        j.Field("length", file.result.length);
    } else {
        WriteRefusal(j, file.result);
    }
    j.Key("header").Hex(file.header.data(), file.header.size());
    j.Field("header_text", std::string_view(PrintableText(file.header)));
}

// The fields a streamed line opens with (--stream): whose it is and what.
void OpenLine(JsonWriter& j, const Loaded& file, const char* what) {
    j.Open();
    j.Field("schema", kSchemaVersion);
    j.Field("file", std::string_view(file.name));
    j.Key("kind").Plain(what);
}

void TextTitle(Out& out, const Loaded& file, const char* what) {
    out.Write(file.name);
    out.Print(": {} file, {} bytes, length {}{}\n", KindName(file.kind), file.fileSize, file.result.length, what);
    if (!file.header.empty()) {
        out.Print("  header ({} bytes) ", file.header.size());
        WriteHex(out, file.header.data(), file.header.size());
        out.Write("\n  header text |");
        out.Write(PrintableText(file.header));
        out.Write("|\n");
    }
}

// Counts the lines of a listing against --limit.
class Tally {
public:
    Tally(const Selection& s, const char* lines) : limit_(s.limit) { shown_.lines = lines; }
    // True when the next matching line is shown; false once --limit is reached.
    bool Take() noexcept {
        if (shown_.shown < limit_) {
            ++shown_.shown;
            return true;
        }
        ++shown_.leftOut;
        return false;
    }
    Shown& Result() noexcept { return shown_; }

private:
    std::uint64_t limit_;
    Shown shown_;
};

// ---- program -------------------------------------------------------------

using Entry = LadderView::Entry;

// Walks the entries in order and numbers the circuit blocks from 0 (kNone
// before the first block mark).
class BlockCounter {
public:
    std::uint64_t Next(std::uint16_t flags) noexcept {
        if ((flags & BLK_START) != 0) block_ = block_ == kNone ? 0 : block_ + 1;
        return block_;
    }

private:
    std::uint64_t block_ = kNone;
};

// The columns of the text listings; the headings use the same widths.
constexpr fmt::string_view kEntryColumns = "  {:>7} {:>6} {:>9} {:>6}  {:<6}  {:<4}  {:<28}  ";
constexpr fmt::string_view kRecordColumns = "  {:>9} {:>6}  {:<4}  {:>7} {:>6} {:>6}  {:<6}  {:<28}  ";
constexpr fmt::string_view kBlockColumns = "  {:>7} {:>8} {:>8} {:>10} {:>10} {:>8}  ";

// A number counted from 0 right-aligned in width, or "-" for kNone.
void RightOrDash(Out& out, std::uint64_t v, std::size_t width) {
    if (v == kNone) out.Left(std::string(width - 1, ' ') + "-", width);
    else out.Right(v, width);
}

// The entry columns of a row, as kEntryColumns lays them out (millions of
// rows: no format is parsed per row).
void EntryColumns(Out& out, const Entry& e, std::uint64_t block, std::uint8_t code) {
    out.Write("  ");
    out.Right(e.index - 1, 7);
    out.Put(' ');
    RightOrDash(out, block, 6);
    out.Put(' ');
    out.Right(e.offset, 9);
    out.Put(' ');
    out.Right(e.step, 6);
    out.Write("  0x");
    out.HexDigits(e.flags, 4);
    out.Write("  0x");
    out.HexDigits(code, 2);
    out.Write("  ");
    out.Left(MarkNames(e.flags), 28);
    out.Write("  ");
}

void EntryText(Out& out, const LadderView& p, const Entry& e, std::uint64_t block) {
    const ByteView record = p.RecordAt(e.offset);
    EntryColumns(out, e, block, p.CodeAt(e.offset));
    WriteHex(out, record.data(), record.size());
    out.Put('\n');
}

// An entry as an object of the entries array, or (line set) as a streamed line.
void EntryJson(JsonWriter& j, const LadderView& p, const Entry& e, std::uint64_t block, const Loaded* line) {
    const ByteView record = p.RecordAt(e.offset);
    if (line != nullptr) OpenLine(j, *line, "entry");
    else j.Open();
    j.Field("entry", e.index - 1);
    j.Key("block");
    NumberOrNull(j, block);
    j.Field("offset", e.offset);
    j.Field("step", e.step);
    WriteMarks(j, e.flags);
    j.Field("code", p.CodeAt(e.offset));
    j.Key("record").Hex(record.data(), record.size());
    j.Close();
    if (line != nullptr) j.EndLine();
}

// Every record of the body in order, as the record view tells them, with the
// entry (from 0, kNone before the first) that indexes it or the one before
// it, for the selection.
template <typename Show>
void ForEachRecord(const LadderView& p, Show show) {
    class Shower final : public RecordVisitor {
    public:
        Shower(const LadderView& p, Show& show) : p_(p), show_(show) {}
        bool Visit(const ProgramRecord& r) override {
            if (r.use == RecordUse::kIndexed) {
                owner_ = r.entry - 1;
                step_ = static_cast<std::uint16_t>(r.step);
            }
            show_(r, p_.RecordAt(r.offset), owner_, step_);
            return true;
        }

    private:
        const LadderView& p_;
        Show& show_;
        std::uint64_t owner_ = kNone;
        std::uint16_t step_ = 0;
    } shower(p, show);
    (void)ViewBodyRecords(p.Records(), shower);
}

void RecordJson(JsonWriter& j, const ProgramRecord& r, ByteView record, const Loaded* line) {
    if (line != nullptr) OpenLine(j, *line, "record");
    else j.Open();
    j.Field("offset", r.offset);
    j.Field("length", r.length);
    j.Field("code", r.code);
    j.Key("entry");
    if (r.use == RecordUse::kIndexed) {
        j.Number(r.entry - 1);
        j.Key("block");
        NumberOrNull(j, FromOne(r.block));
        j.Field("step", static_cast<std::uint16_t>(r.step));
        WriteMarks(j, r.flags);
    } else {
        j.Null();
    }
    j.Key("record").Hex(record.data(), record.size());
    j.Close();
    if (line != nullptr) j.EndLine();
}

void RecordText(Out& out, const ProgramRecord& r, ByteView record) {
    // The columns of kRecordColumns.
    out.Write("  ");
    out.Right(r.offset, 9);
    out.Put(' ');
    out.Right(r.length, 6);
    out.Write("  0x");
    out.HexDigits(r.code, 2);
    out.Write("  ");
    if (r.use == RecordUse::kIndexed) {
        out.Right(r.entry - 1, 7);
        out.Put(' ');
        RightOrDash(out, FromOne(r.block), 6);
        out.Put(' ');
        out.Right(static_cast<std::uint16_t>(r.step), 6);
        out.Write("  0x");
        out.HexDigits(r.flags, 4);
        out.Write("  ");
        out.Left(MarkNames(r.flags), 28);
        out.Write("  ");
    } else {
        out.Left("      -", 7 + 1 + 6 + 1 + 6 + 2 + 6 + 2 + 28 + 2);
    }
    WriteHex(out, record.data(), record.size());
    out.Put('\n');
}

// "N things (0 to N-1)", or "no things".
std::string CountedRange(std::uint64_t n, const char* one, const char* many) {
    if (n == 0) return std::string("no ") + many;
    if (n == 1) return std::string("1 ") + one + " (0)";
    return fmt::format("{} {} (0 to {})", n, many, n - 1);
}

// The words for a selection of a program that matched nothing: what was
// asked for, and what the program has.
std::string NothingInProgram(const LadderView& p, const Selection& s, const char* what) {
    const std::uint64_t entries = p.Entries() - 1, blocks = p.CountBlocks();
    if (s.block != Selection::kAll && s.block >= blocks) {
        return fmt::format("no block {}: the program has {}", s.block, CountedRange(blocks, "block", "blocks"));
    }
    std::string asked;
    if (!s.entriesWords.empty()) asked += " --entries " + s.entriesWords;
    if (!s.stepsWords.empty()) asked += " --steps " + s.stepsWords;
    if (s.block != Selection::kAll) asked += " --block " + std::to_string(s.block);
    std::string facts = "the program has " + CountedRange(entries, "entry", "entries");
    if (entries != 0) {
        std::uint16_t low = 0xFFFF, high = 0;
        for (std::uint32_t i = 1; i < p.Entries(); ++i) {
            const std::uint16_t step = p.EntryAt(i).step;
            low = std::min(low, step);
            high = std::max(high, step);
        }
        facts += fmt::format(", steps {} to {}, {}", low, high, CountedRange(blocks, "block", "blocks"));
    }
    return fmt::format("no {} matches{}: {}", what, asked, facts);
}

// Shows the entries (or with --records all the records) a selection picks,
// through the text or JSON writer given; the rest are counted.
template <typename ShowEntry, typename ShowRecord>
Shown ListProgram(const LadderView& p, const Options& o, ShowEntry showEntry, ShowRecord showRecord) {
    const Selection& s = o.selection;
    Tally tally(s, o.allRecords ? "records" : "entries");
    if (o.allRecords) {
        ForEachRecord(p, [&](const ProgramRecord& r, ByteView record, std::uint64_t entry, std::uint16_t step) {
            if (!s.Matches(entry, step, FromOne(r.block))) return;
            if (tally.Take()) showRecord(r, record);
        });
    } else {
        BlockCounter blocks;
        for (std::uint32_t i = 1; i < p.Entries(); ++i) {
            const Entry e = p.EntryAt(i);
            const std::uint64_t block = blocks.Next(e.flags);
            if (!s.Matches(i - 1, e.step, block)) continue;
            if (tally.Take()) showEntry(e, block);
        }
    }
    Shown& shown = tally.Result();
    if (shown.shown + shown.leftOut == 0 && s.Narrowed()) {
        shown.nothing = NothingInProgram(p, s, o.allRecords ? "record" : "entry");
    }
    return shown;
}

void ProgramCounts(Out& out, const LadderView& p) {
    out.Print("  table size {}, program size {}, entry total {}: {} entries, {} circuit blocks, {} record bytes\n",
              p.TableSize(), Stored16(p.ProgramSize(), p.Records().size()), Stored16(p.EntryTotal(), p.Entries()),
              p.Entries() - 1, p.CountBlocks(), p.Records().size());
}

Shown ProgramText(Out& out, const Loaded& file, const Options& o) {
    const LadderView p(file.result.block.get(), static_cast<std::size_t>(file.result.length));
    TextTitle(out, file, "");
    ProgramCounts(out, p);
    if (o.allRecords) {
        out.Print(kRecordColumns, "offset", "length", "code", "entry", "block", "step", "flags", "marks");
    } else {
        out.Print(kEntryColumns, "entry", "block", "offset", "step", "flags", "code", "marks");
    }
    out.Write("record\n");
    return ListProgram(
        p, o, [&](const Entry& e, std::uint64_t block) { EntryText(out, p, e, block); },
        [&](const ProgramRecord& r, ByteView record) { RecordText(out, r, record); });
}

void ProgramFields(JsonWriter& j, const LadderView& p) {
    j.Field("table_size", p.TableSize());
    j.Field("program_size", p.ProgramSize());
    j.Field("entry_total", p.EntryTotal());
    j.Field("body_length", p.Records().size());
    j.Field("entry_count", p.Entries() - 1);
    j.Field("block_count", p.CountBlocks());
}

Shown ProgramJson(JsonWriter& j, const Loaded& file, const Options& o) {
    const LadderView p(file.result.block.get(), static_cast<std::size_t>(file.result.length));
    ProgramFields(j, p);
    const Loaded* line = o.stream ? &file : nullptr;
    if (o.stream) j.Close().EndLine();
    else j.Key(o.allRecords ? "records" : "entries").OpenArray();
    Shown shown = ListProgram(
        p, o, [&](const Entry& e, std::uint64_t block) { EntryJson(j, p, e, block, line); },
        [&](const ProgramRecord& r, ByteView record) { RecordJson(j, r, record, line); });
    if (!o.stream) j.CloseArray();
    return shown;
}

// ---- blocks --------------------------------------------------------------

using BlockLine = LadderView::Block;

// Calls visit for each circuit block in order.
template <typename Visit>
void ForEachBlock(const LadderView& p, Visit visit) {
    std::uint32_t next = 1, number = 0;
    BlockLine b;
    while (p.NextBlock(next, number, b)) visit(b);
}

// Blocks and entries as the layout numbers them (from 1) against a selection from 0.
bool BlockSelected(const Selection& s, const BlockLine& b) {
    return (s.block == Selection::kAll || s.block == b.number - 1) && b.last.index - 1 >= s.firstEntry &&
           b.first.index - 1 <= s.lastEntry && b.last.step >= s.firstStep && b.first.step <= s.lastStep;
}

template <typename Show>
Shown ListBlocks(const LadderView& p, const Options& o, Show show) {
    Tally tally(o.selection, "blocks");
    ForEachBlock(p, [&](const BlockLine& b) {
        if (BlockSelected(o.selection, b) && tally.Take()) show(b);
    });
    Shown& shown = tally.Result();
    if (shown.shown + shown.leftOut == 0 && o.selection.Narrowed()) {
        shown.nothing = NothingInProgram(p, o.selection, "block");
    }
    return shown;
}

Shown BlocksText(Out& out, const LadderView& p, const Options& o) {
    out.Print(kBlockColumns, "block", "first", "last", "first step", "last step", "entries");
    out.Write("kind    end\n");
    return ListBlocks(p, o, [&](const BlockLine& b) {
        // The columns of kBlockColumns.
        out.Write("  ");
        out.Right(b.number - 1, 7);
        out.Put(' ');
        out.Right(b.first.index - 1, 8);
        out.Put(' ');
        out.Right(b.last.index - 1, 8);
        out.Put(' ');
        out.Right(b.first.step, 10);
        out.Put(' ');
        out.Right(b.last.step, 10);
        out.Put(' ');
        out.Right(b.EntryCount(), 8);
        out.Write("  ");
        if (b.programEnd) {
            out.Left(BlockKindName(b.kind), 6);
            out.Write("  end of program\n");
        } else {
            out.Write(BlockKindName(b.kind));
            out.Put('\n');
        }
    });
}

Shown BlocksJson(JsonWriter& j, const Loaded& file, const LadderView& p, const Options& o) {
    if (o.stream) j.Close().EndLine();
    else j.Key("blocks").OpenArray();
    Shown shown = ListBlocks(p, o, [&](const BlockLine& b) {
        if (o.stream) OpenLine(j, file, "block");
        else j.Open();
        j.Field("block", b.number - 1);
        j.Field("first_entry", b.first.index - 1);
        j.Field("last_entry", b.last.index - 1);
        j.Field("first_step", b.first.step);
        j.Field("last_step", b.last.step);
        j.Field("entries", b.EntryCount());
        j.Key("block_kind").Plain(BlockKindName(b.kind));
        j.Field("program_end", b.programEnd);
        j.Close();
        if (o.stream) j.EndLine();
    });
    if (!o.stream) j.CloseArray();
    return shown;
}

// ---- comments ------------------------------------------------------------

// Calls onEntry(entry, firstSlot) for each entry and onSlot(entry, slot,
// numberInEntry) for each slot the buffer holds that belongs to it, as the
// comment view assigns them.
template <typename OnEntry, typename OnSlot>
void ForEachCommentEntry(const CommentView& c, OnEntry onEntry, OnSlot onSlot) {
    std::uint64_t first = 0;  // the entry's first slot, counted over all entries
    for (int e = 0; e < c.EntryCount(); ++e) {
        onEntry(e, first);
        const std::uint32_t held = c.SlotsHeld(e, first);
        for (std::uint32_t k = 0; k < held; ++k) {
            onSlot(e, static_cast<std::uint32_t>(first + k), static_cast<std::int32_t>(k));
        }
        first = c.FirstSlotAfter(e, first);
    }
}

Shown CommentText(Out& out, const Loaded& file, const Options& o) {
    const CommentView c(file.result.block.get(), static_cast<std::size_t>(file.result.length));
    TextTitle(out, file, "");
    out.Write("  mark ");
    WriteHex(out, c.Mark().data(), c.Mark().size());
    out.Write(", tag \"");
    WriteEscapedText(out, *o.decoder, AsText(c.Tag()));
    out.Print("\", slot total {}, slot width {}, {} entries, {} slots copied\n  trailer ", c.SlotTotal(), c.SlotWidth(),
              c.EntryCount(), c.CopiedSlots());
    WriteHex(out, c.Trailer().data(), c.Trailer().size());
    out.Print("\n  comments ({})\n", o.encoding);
    Tally tally(o.selection, "comments");
    bool cut = false;  // --limit reached: the entries after it are not shown either
    ForEachCommentEntry(
        c,
        [&](int e, std::uint64_t first) {
            if (cut) return;
            out.Print("  entry {} \"", e);
            WriteEscapedText(out, *o.decoder, AsText(c.Label(e)));
            out.Print("\": {} slots from slot {}{}\n", c.SlotCount(e), first,
                      c.IsBlank(e) ? " (a blank entry: no slots are copied from here on)" : "");
        },
        [&](int e, std::uint32_t slot, std::int32_t k) {
            if (!tally.Take()) {
                cut = true;
                return;
            }
            out.Write("    ");
            WriteEscapedText(out, *o.decoder, TrimPadding(AsText(c.Label(e))));
            out.Print(" +{:<3} slot {:<5} \"", k, slot);
            WriteEscapedText(out, *o.decoder, TrimPadding(AsText(c.Slot(slot))));
            out.Write("\"\n");
        });
    return tally.Result();
}

void CommentEntryFields(JsonWriter& j, const CommentView& c, const Options& o, int e, std::uint64_t first) {
    j.Field("entry", e);
    j.Key("label").Decoded(*o.decoder, TrimPadding(AsText(c.Label(e))));
    j.Key("label_hex").Hex(c.Label(e).data(), c.Label(e).size());
    j.Field("slot_count", c.SlotCount(e));
    j.Field("first_slot", first);
    j.Field("blank", c.IsBlank(e));
}

void CommentFields(JsonWriter& j, const CommentView& c, const Options& o, std::uint32_t slot, std::int32_t k) {
    j.Field("slot", slot);
    j.Field("number", k);
    j.Key("text").Decoded(*o.decoder, TrimPadding(AsText(c.Slot(slot))));
    j.Key("hex").Hex(c.Slot(slot).data(), c.Slot(slot).size());
}

Shown CommentJson(JsonWriter& j, const Loaded& file, const Options& o) {
    const CommentView c(file.result.block.get(), static_cast<std::size_t>(file.result.length));
    j.Key("mark").Hex(c.Mark().data(), c.Mark().size());
    j.Key("tag").Hex(c.Tag().data(), c.Tag().size());
    j.Field("slot_total", c.SlotTotal());
    j.Field("slot_width", c.SlotWidth());
    j.Field("entry_count", c.EntryCount());
    j.Field("copied_slots", c.CopiedSlots());
    j.Key("trailer").Hex(c.Trailer().data(), c.Trailer().size());
    j.Field("encoding", std::string_view(o.encoding));
    Tally tally(o.selection, "comments");
    bool cut = false;
    if (o.stream) {
        j.Close().EndLine();
        ForEachCommentEntry(
            c,
            [&](int e, std::uint64_t first) {
                if (cut) return;
                OpenLine(j, file, "comment_entry");
                CommentEntryFields(j, c, o, e, first);
                j.Close().EndLine();
            },
            [&](int e, std::uint32_t slot, std::int32_t k) {
                if (!tally.Take()) {
                    cut = true;
                    return;
                }
                OpenLine(j, file, "comment");
                j.Field("entry", e);
                CommentFields(j, c, o, slot, k);
                j.Close().EndLine();
            });
        return tally.Result();
    }
    j.Key("entries").OpenArray();
    bool open = false;
    ForEachCommentEntry(
        c,
        [&](int e, std::uint64_t first) {
            if (cut) return;
            if (open) j.CloseArray().Close();
            j.Open();
            CommentEntryFields(j, c, o, e, first);
            j.Key("comments").OpenArray();
            open = true;
        },
        [&](int, std::uint32_t slot, std::int32_t k) {
            if (!tally.Take()) {
                cut = true;
                return;
            }
            j.Open();
            CommentFields(j, c, o, slot, k);
            j.Close();
        });
    if (open) j.CloseArray().Close();
    j.CloseArray();
    return tally.Result();
}

// ---- parameters ----------------------------------------------------------

Shown ParameterText(Out& out, const Loaded& file, const Options& o) {
    const AddressView a(file.result.block.get());
    TextTitle(out, file, "");
    Tally tally(o.selection, "slots");
    for (int s = 0; s < AddressView::kSlots; ++s) {
        if (tally.Take()) out.Print("  slot {:>2}  0x{:04X}  {:>5}\n", s, a.Slot(s), a.Slot(s));
    }
    return tally.Result();
}

Shown ParameterJson(JsonWriter& j, const Loaded& file, const Options& o) {
    const AddressView a(file.result.block.get());
    Tally tally(o.selection, "slots");
    j.Key("slots").OpenArray();
    for (int s = 0; s < AddressView::kSlots; ++s) {
        if (tally.Take()) j.Number(a.Slot(s));
    }
    j.CloseArray();
    j.Key("table").Hex(a.Bytes().data(), a.Bytes().size());
    if (o.stream) j.Close().EndLine();
    return tally.Result();
}

// The body of a document for one file: what each kind shows. With --stream
// the file's document is closed here and its lines follow.
Shown DocumentBody(JsonWriter& j, const Loaded& file, const Options& o, bool blocksOnly) {
    switch (file.kind) {
        case FileKind::kProgram: {
            if (!blocksOnly) return ProgramJson(j, file, o);
            const LadderView p(file.result.block.get(), static_cast<std::size_t>(file.result.length));
            ProgramFields(j, p);
            return BlocksJson(j, file, p, o);
        }
        case FileKind::kComment: return CommentJson(j, file, o);
        case FileKind::kParameter: return ParameterJson(j, file, o);
    }
    return {};
}

Shown TextBody(Out& out, const Loaded& file, const Options& o, bool blocksOnly) {
    if (!file.told) {
        out.Write(file.name);
        out.Print(": {} bytes, of no kind: {}\n", file.fileSize, UntoldWords(file));
        return {};
    }
    if (file.result.status != Status::kOk) {
        out.Write(file.name);
        out.Print(": {} file, {} bytes, refused: {}\n", KindName(file.kind), file.fileSize, Explain(file.result).reason);
        return {};
    }
    switch (file.kind) {
        case FileKind::kProgram: {
            if (!blocksOnly) return ProgramText(out, file, o);
            const LadderView p(file.result.block.get(), static_cast<std::size_t>(file.result.length));
            TextTitle(out, file, "");
            ProgramCounts(out, p);
            return BlocksText(out, p, o);
        }
        case FileKind::kComment: return CommentText(out, file, o);
        case FileKind::kParameter: return ParameterText(out, file, o);
    }
    return {};
}

void WriteRefusalFields(JsonWriter& j, const quorvane::Refusal& r) {
    const Refusal why = Explain(r);
    const quorvane::Refusal at = CountedFromZero(r);
    j.Key("code").Plain(why.code);
    j.Field("reason", std::string_view(why.reason));
    j.Field("stores_zero_length", why.storesZeroLength);
    switch (r.place) {
        case Place::kFileOffset:
        case Place::kBodyOffset: j.Field("offset", at.where); break;
        case Place::kEntry:
        case Place::kCommentEntry: j.Field("entry", at.where); break;
        default: break;
    }
    if (r.place != Place::kNone) j.Field("value", r.value);
}

void WriteReaderRefusal(JsonWriter& j, const quorvane::Refusal& why, const char* kind) {
    j.Open();
    j.Key("kind").Plain(kind);
    WriteRefusalFields(j, why);
    j.Close();
}

}  // namespace

void WriteRefusal(JsonWriter& j, const ReadResult& r) {
    j.Key("refusal").Open();
    WriteRefusalFields(j, r.Why());
    j.Close();
}

bool Load(const std::string& name, std::optional<FileKind> kind, Loaded& loaded, std::string& reason) {
    Block bytes;
    std::size_t size = 0;
    if (!ReadInput(name, bytes, size, reason)) return false;
    loaded.name = name;
    loaded.fileSize = size;
    if (!kind) {
        loaded.recognition = Recognize(ByteView(bytes.get(), size), name);
        kind = loaded.recognition.kind ? loaded.recognition.kind : KindHintedBy(name);
        if (!kind) {
            loaded.told = false;
            loaded.result = ReadResult();
            return true;
        }
    }
    loaded.told = true;
    loaded.kind = *kind;
    const std::size_t header = std::min<std::size_t>(RowOf(*kind).headerSize, size);
    loaded.header.assign(bytes.get(), bytes.get() + header);
    loaded.result = Read(*kind, std::move(bytes), size);
    return true;
}

std::string UntoldWords(const Loaded& file) {
    std::string words = "no reader accepts it";
    const char* sep = ": ";
    for (const KindRow& row : kKindRows) {
        const auto k = static_cast<std::size_t>(row.kind);
        if (!file.recognition.tried[k]) continue;
        words += sep;
        words += std::string("as a ") + row.name + " file, " + Explain(file.recognition.verdicts[k].refusal).reason;
        sep = "; ";
    }
    return words;
}

std::string TroubleWords(const Loaded& file) {
    if (!file.told) return UntoldWords(file);
    if (file.result.status == Status::kOk) return std::string();
    return std::string("refused as a ") + KindName(file.kind) + " file: " + Explain(file.result).reason;
}

void ReportError(const std::string& name, const std::string& reason) {
    std::fflush(stdout);
    std::string line = "quorvane-dump: " + name + ": " + reason + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

namespace {

// One file's text, or its JSON document on a line of its own (with
// --stream, its document and then a line per entry, record, block or
// comment, and an end line). A refused file has no text: its reason goes to
// stderr.
Shown WriteFile(Out& out, const Loaded& file, const Options& options, bool blocksOnly) {
    const bool read = file.told && file.result.status == Status::kOk;
    if (!options.json) return read ? TextBody(out, file, options, blocksOnly) : Shown{};
    JsonWriter j(out);
    OpenDocument(j, file, file.told ? KindName(file.kind) : "");
    if (!read) {
        j.Close().EndLine();
        return {};
    }
    Shown shown = DocumentBody(j, file, options, blocksOnly);
    if (options.stream) OpenLine(j, file, "end");
    if (options.stream || options.selection.limit != Selection::kAll) {
        j.Key("lines").Plain(shown.lines);
        j.Field("shown", shown.shown);
        j.Field("left_out", shown.leftOut);
    }
    j.Close().EndLine();
    return shown;
}

}  // namespace

Shown WriteDump(Out& out, const Loaded& file, const Options& options) { return WriteFile(out, file, options, false); }
Shown WriteBlocks(Out& out, const Loaded& file, const Options& options) { return WriteFile(out, file, options, true); }

std::vector<Shown> WriteProject(Out& out, const std::vector<Loaded>& files, const Options& options) {
    std::vector<Shown> shown;
    if (!options.json) {
        out.Print("project of {} files\n", files.size());
        for (const Loaded& f : files) {
            out.Put('\n');
            shown.push_back(TextBody(out, f, options, f.kind == FileKind::kProgram));
        }
        return shown;
    }
    JsonWriter j(out);
    j.Open();
    j.Field("schema", kSchemaVersion);
    j.Key("kind").Plain("project");
    j.Key("files").OpenArray();
    if (options.stream) {
        // The names only; each file's document and lines follow.
        for (const Loaded& f : files) j.String(f.name);
        j.CloseArray().Close().EndLine();
        for (const Loaded& f : files) shown.push_back(WriteFile(out, f, options, f.kind == FileKind::kProgram));
        return shown;
    }
    for (const Loaded& f : files) {
        OpenDocument(j, f, f.told ? KindName(f.kind) : "");
        const bool read = f.told && f.result.status == Status::kOk;
        shown.push_back(read ? DocumentBody(j, f, options, f.kind == FileKind::kProgram) : Shown{});
        j.Close();
    }
    j.CloseArray().Close().EndLine();
    return shown;
}

}  // namespace quorvane::dump
