#include "dump/Dump.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "dump/Platform.h"
#include "program/ProgramRecords.h"

namespace quorvane::dump {

namespace {

// Borrows the bytes without copying them, so the result lives no longer than the block the view
// points into.
std::string_view AsText(ByteView v) { return {reinterpret_cast<const char*>(v.data()), v.size()}; }

// The names of the flag bits set, joined by '|' ("-" for none), for each of
// the 32 combinations of the five marks.
const std::string& MarkNames(std::uint16_t flags) {
    // Built once, on the first call, and kept until the program ends, so the returned references
    // stay valid and a listing of many rows builds no strings.
    static const auto kNames = [] {
        std::array<std::string, 32> names;
        for (unsigned combination = 0; combination < names.size(); ++combination) {
            for (const FlagName& f : kFlagNames) {
                // The separator goes in only when a name is already there: with two bits set, the
                // first pass stores the first name and the later one appends "|" and the second.
                // The order is that of kFlagNames.
                if (combination & f.bit) names[combination] += (names[combination].empty() ? "" : "|") + std::string(f.name);
            }
            if (names[combination].empty()) names[combination] = "-";
        }
        return names;
    }();
    static const std::string kOther = "?";
    // The table covers flags 0 to 31. From 32 up a bit outside the five marks is set, and the text
    // shows "?" for the whole value, even if some of the five are set too.
    return flags < kNames.size() ? kNames[flags] : kOther;
}

// Writes the raw number beside the names, so bits without a name in kFlagNames still show in the
// JSON. Unlike MarkNames, it goes on listing the known marks when other bits are set; no marks
// gives an empty array.
void WriteMarks(JsonWriter& j, std::uint16_t flags) {
    j.Key("flags").Number(flags);
    j.Key("marks").OpenArray();
    for (const FlagName& f : kFlagNames) {
        if (flags & f.bit) j.Plain(f.name);
    }
    j.CloseArray();
}

// The fields every document opens with.
void OpenDocument(JsonWriter& j, const Loaded& file, const char* kind) {
    // The object is left open on return: DocumentBody adds the fields of the file's kind, and the
    // caller must then close it.
    j.Open();
    j.Field("schema", kSchemaVersion);
    j.Field("file", std::string_view(file.name));
    j.Key("kind").Plain(kind);
    j.Field("file_size", file.fileSize);
    const bool read = file.result.status == Status::kOk;
    j.Field("read", read);
    // A document has either "length" or "refusal", never both, and "read" tells which one to
    // expect. The header follows in both cases, so a refused file still shows the bytes it began
    // with.
    if (read) {
        j.Field("length", file.result.length);
    } else {
        WriteRefusal(j, file.result);
    }
    j.Key("header").Hex(file.header.data(), file.header.size());
}

void TextTitle(Out& out, const Loaded& file, const char* what) {
    out.Write(file.name);
    out.Print(": {} file, {} bytes, length {}{}\n", KindName(file.kind), file.fileSize, file.result.length, what);
    if (!file.header.empty()) {
        out.Print("  header ({} bytes) ", file.header.size());
        WriteHex(out, file.header.data(), file.header.size());
        out.Put('\n');
    }
}

// ---- program -------------------------------------------------------------

using Entry = LadderView::Entry;

// Walks the entries in order and numbers the circuit blocks from 1.
class BlockCounter {
public:
    std::uint64_t Next(std::uint16_t flags) noexcept {
        if ((flags & BLK_START) != 0) ++block_;
        return block_;
    }

private:
    std::uint64_t block_ = 0;
};

// The columns of the text listings; the headings use the same widths.
constexpr fmt::string_view kEntryColumns = "  {:>7} {:>6} {:>9} {:>6}  {:<6}  {:<4}  {:<28}  ";

// The entry columns of a row, as kEntryColumns lays them out (millions of
// rows: no format is parsed per row).
void EntryColumns(Out& out, const Entry& e, std::uint64_t block, std::uint8_t code) {
    out.Write("  ");
    out.Right(e.index, 7);
    out.Put(' ');
    out.Right(block, 6);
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
constexpr fmt::string_view kRecordColumns = "  {:>9} {:>6}  {:<4}  {:>7} {:>6} {:>6}  {:<6}  {:<28}  ";
constexpr fmt::string_view kBlockColumns = "  {:>7} {:>8} {:>8} {:>10} {:>10} {:>8}  ";


void EntryText(Out& out, const LadderView& p, const Entry& e, std::uint64_t block) {
    const ByteView record = p.RecordAt(e.offset);
    EntryColumns(out, e, block, p.CodeAt(e.offset));
    WriteHex(out, record.data(), record.size());
    out.Put('\n');
}

void EntryJson(JsonWriter& j, const LadderView& p, const Entry& e, std::uint64_t block) {
    const ByteView record = p.RecordAt(e.offset);
    j.Open();
    j.Field("entry", e.index);
    j.Field("block", block);
    j.Field("offset", e.offset);
    j.Field("step", e.step);
    WriteMarks(j, e.flags);
    j.Field("code", p.CodeAt(e.offset));
    j.Key("record").Hex(record.data(), record.size());
    j.Close();
}

// Every record of the body in order, as the record view tells them, with the
// entry that indexes it or the one before it (for the selection); stops
// when show says so.
template <typename Show>
void ForEachRecord(const LadderView& p, Show show) {
    class Shower final : public RecordVisitor {
    public:
        Shower(const LadderView& p, Show& show) : p_(p), show_(show) {}
        bool Visit(const ProgramRecord& r) override {
            if (r.use == RecordUse::kIndexed) owner_ = {r.entry, r.offset, static_cast<std::uint16_t>(r.step), r.flags};
            return show_(r, p_.RecordAt(r.offset), owner_);
        }

    private:
        const LadderView& p_;
        Show& show_;
        Entry owner_{};
    } shower(p, show);
    (void)ViewBodyRecords(p.Records(), shower);
}

void ProgramText(Out& out, const Loaded& file, const Options& o) {
    const LadderView p(file.result.block.get(), static_cast<std::size_t>(file.result.length));
    TextTitle(out, file, "");
    out.Print("  table size {}, program size {}, entry total {}: {} entries, {} circuit blocks, {} record bytes\n",
              p.TableSize(), p.ProgramSize(), p.EntryTotal(), p.Entries() - 1, p.CountBlocks(), p.Records().size());
    std::uint64_t shown = 0;
    if (o.allRecords) {
        out.Print(kRecordColumns, "offset", "length", "code", "entry", "block", "step", "flags", "marks");
        out.Write("record\n");
        ForEachRecord(p, [&](const ProgramRecord& r, ByteView record, const Entry& e) {
            if (!o.selection.Matches(e.index, e.step, r.block)) return true;
            if (shown++ == o.selection.limit) return false;
            // The columns of kRecordColumns.
            out.Write("  ");
            out.Right(r.offset, 9);
            out.Put(' ');
            out.Right(r.length, 6);
            out.Write("  0x");
            out.HexDigits(r.code, 2);
            out.Write("  ");
            if (r.use == RecordUse::kIndexed) {
                out.Right(r.entry, 7);
                out.Put(' ');
                out.Right(r.block, 6);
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
            return true;
        });
        return;
    }
    out.Print(kEntryColumns, "entry", "block", "offset", "step", "flags", "code", "marks");
    out.Write("record\n");
    BlockCounter blocks;
    for (std::uint32_t i = 1; i < p.Entries(); ++i) {
        const Entry e = p.EntryAt(i);
        const std::uint64_t block = blocks.Next(e.flags);
        if (!o.selection.Matches(i, e.step, block)) continue;
        if (shown++ == o.selection.limit) break;
        EntryText(out, p, e, block);
    }
}

void ProgramFields(JsonWriter& j, const LadderView& p) {
    j.Field("table_size", p.TableSize());
    j.Field("program_size", p.ProgramSize());
    j.Field("entry_total", p.EntryTotal());
    j.Field("entry_count", p.Entries() - 1);
    j.Field("block_count", p.CountBlocks());
}

void ProgramJson(JsonWriter& j, const Loaded& file, const Options& o) {
    const LadderView p(file.result.block.get(), static_cast<std::size_t>(file.result.length));
    ProgramFields(j, p);
    std::uint64_t shown = 0;
    if (o.allRecords) {
        j.Key("records").OpenArray();
        ForEachRecord(p, [&](const ProgramRecord& r, ByteView record, const Entry& e) {
            if (!o.selection.Matches(e.index, e.step, r.block)) return true;
            if (shown++ == o.selection.limit) return false;
            j.Open();
            j.Field("offset", r.offset);
            j.Field("length", r.length);
            j.Field("code", r.code);
            j.Key("entry");
            if (r.use == RecordUse::kIndexed) {
                j.Number(r.entry);
                j.Field("block", r.block);
                j.Field("step", static_cast<std::uint16_t>(r.step));
                WriteMarks(j, r.flags);
            } else {
                j.Null();
            }
            j.Key("record").Hex(record.data(), record.size());
            j.Close();
            return true;
        });
        j.CloseArray();
        return;
    }
    j.Key("entries").OpenArray();
    BlockCounter blocks;
    for (std::uint32_t i = 1; i < p.Entries(); ++i) {
        const Entry e = p.EntryAt(i);
        const std::uint64_t block = blocks.Next(e.flags);
        if (!o.selection.Matches(i, e.step, block)) continue;
        if (shown++ == o.selection.limit) break;
        EntryJson(j, p, e, block);
    }
    j.CloseArray();
}

// ---- blocks --------------------------------------------------------------

using BlockLine = LadderView::Block;

// Calls visit for each circuit block in order; stops when visit says so.
template <typename Visit>
void ForEachBlock(const LadderView& p, Visit visit) {
    std::uint32_t next = 1, number = 0;
    BlockLine b;
    while (p.NextBlock(next, number, b)) {
        if (!visit(b)) return;
    }
}

bool BlockSelected(const Selection& s, const BlockLine& b) {
    // Ranges need only overlap the block, and the block is then shown whole. For entries 5 to 8, a
    // block of entries 3 to 6 is selected because 6 >= 5 and 3 <= 8; one of entries 9 to 12 is
    // not, since 9 > 8. The block number, entry range and step range must all agree.
    return (s.block == Selection::kAll || s.block == b.number) && b.last.index >= s.firstEntry &&
           b.first.index <= s.lastEntry && b.last.step >= s.firstStep && b.first.step <= s.lastStep;
}

void BlocksText(Out& out, const LadderView& p, const Options& o) {
    out.Print(kBlockColumns, "block", "first", "last", "first step", "last step", "entries");
    out.Write("kind    end\n");
    std::uint64_t shown = 0;
    ForEachBlock(p, [&](const BlockLine& b) {
        if (!BlockSelected(o.selection, b)) return true;
        if (shown++ == o.selection.limit) return false;
        // The columns of kBlockColumns.
        out.Write("  ");
        out.Right(b.number, 7);
        out.Put(' ');
        out.Right(b.first.index, 8);
        out.Put(' ');
        out.Right(b.last.index, 8);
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
        return true;
    });
}

void BlocksJson(JsonWriter& j, const LadderView& p, const Options& o) {
    j.Key("blocks").OpenArray();
    std::uint64_t shown = 0;
    ForEachBlock(p, [&](const BlockLine& b) {
        if (!BlockSelected(o.selection, b)) return true;
        if (shown++ == o.selection.limit) return false;
        j.Open();
        j.Field("block", b.number);
        j.Field("first_entry", b.first.index);
        j.Field("last_entry", b.last.index);
        j.Field("first_step", b.first.step);
        j.Field("last_step", b.last.step);
        j.Field("entries", b.EntryCount());
        j.Key("kind").Plain(BlockKindName(b.kind));
        j.Field("program_end", b.programEnd);
        j.Close();
        return true;
    });
    j.CloseArray();
}

// ---- comments ------------------------------------------------------------

// Calls onEntry(entry, firstSlot) for each entry and onSlot(entry, slot,
// numberInEntry) for each slot the buffer holds that belongs to it, as the
// comment view assigns them.
template <typename OnEntry, typename OnSlot>
void ForEachCommentEntry(const CommentView& c, OnEntry onEntry, OnSlot onSlot) {
    std::uint64_t first = 0;  // the entry's first slot, counted over all entries
    for (int e = 0; e < c.EntryCount(); ++e) {
        if (!onEntry(e, first)) return;
        const std::uint32_t held = c.SlotsHeld(e, first);
        for (std::uint32_t k = 0; k < held; ++k) {
            if (!onSlot(e, static_cast<std::uint32_t>(first + k), static_cast<std::int32_t>(k))) return;
        }
        first = c.FirstSlotAfter(e, first);
    }
}

void CommentText(Out& out, const Loaded& file, const Options& o) {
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
    std::uint64_t shown = 0;
    ForEachCommentEntry(
        c,
        [&](int e, std::uint64_t first) {
            out.Print("  entry {} \"", e);
            WriteEscapedText(out, *o.decoder, AsText(c.Label(e)));
            out.Print("\": {} slots from slot {}{}\n", c.SlotCount(e), first,
                      c.IsBlank(e) ? " (a blank entry: no slots are copied from here on)" : "");
            return true;
        },
        [&](int e, std::uint32_t slot, std::int32_t k) {
            // Only slot rows count towards the limit, not entry headings. Reaching it ends the
            // walk, so the headings of later entries are not printed either.
            if (shown++ == o.selection.limit) return false;
            out.Write("    ");
            WriteEscapedText(out, *o.decoder, TrimPadding(AsText(c.Label(e))));
            out.Print(" +{:<3} slot {:<5} \"", k, slot);
            WriteEscapedText(out, *o.decoder, TrimPadding(AsText(c.Slot(slot))));
            out.Write("\"\n");
            return true;
        });
}

void CommentJson(JsonWriter& j, const Loaded& file, const Options& o) {
    const CommentView c(file.result.block.get(), static_cast<std::size_t>(file.result.length));
    j.Key("mark").Hex(c.Mark().data(), c.Mark().size());
    j.Key("tag").Hex(c.Tag().data(), c.Tag().size());
    j.Field("slot_total", c.SlotTotal());
    j.Field("slot_width", c.SlotWidth());
    j.Field("entry_count", c.EntryCount());
    j.Field("copied_slots", c.CopiedSlots());
    j.Key("trailer").Hex(c.Trailer().data(), c.Trailer().size());
    j.Field("encoding", std::string_view(o.encoding));
    j.Key("entries").OpenArray();
    std::uint64_t shown = 0;
    // True while an entry object and its "comments" array are open. The walker announces only the
    // start of an entry, so each entry is closed when the next one begins, and the last one after
    // the walk.
    bool open = false;
    ForEachCommentEntry(
        c,
        [&](int e, std::uint64_t first) {
            if (open) j.CloseArray().Close();
            j.Open();
            j.Field("entry", e);
            // The decoded label has its padding trimmed; label_hex keeps the stored bytes in full,
            // so nothing lost in trimming or decoding is lost to the reader. The slots below are
            // written the same way.
            j.Key("label").Decoded(*o.decoder, TrimPadding(AsText(c.Label(e))));
            j.Key("label_hex").Hex(c.Label(e).data(), c.Label(e).size());
            j.Field("slot_count", c.SlotCount(e));
            j.Field("first_slot", first);
            j.Field("blank", c.IsBlank(e));
            j.Key("comments").OpenArray();
            open = true;
            return true;
        },
        [&](int, std::uint32_t slot, std::int32_t k) {
            if (shown++ == o.selection.limit) return false;
            j.Open();
            j.Field("slot", slot);
            j.Field("number", k);
            j.Key("text").Decoded(*o.decoder, TrimPadding(AsText(c.Slot(slot))));
            j.Key("hex").Hex(c.Slot(slot).data(), c.Slot(slot).size());
            j.Close();
            return true;
        });
    // Closes the last entry, also when the limit cut the walk short. With no entries nothing was
    // opened, and closing here would unbalance the JSON.
    if (open) j.CloseArray().Close();
    j.CloseArray();
}

// ---- parameters ----------------------------------------------------------

void ParameterText(Out& out, const Loaded& file, const Options& o) {
    const AddressView a(file.result.block.get());
    TextTitle(out, file, "");
    std::uint64_t shown = 0;
    for (int s = 0; s < AddressView::kSlots && shown++ != o.selection.limit; ++s) {
        // Each slot appears twice, in hexadecimal and in decimal: 255 prints as 0x00FF and 255.
        out.Print("  slot {:>2}  0x{:04X}  {:>5}\n", s, a.Slot(s), a.Slot(s));
    }
}

void ParameterJson(JsonWriter& j, const Loaded& file) {
    const AddressView a(file.result.block.get());
    j.Key("slots").OpenArray();
    for (int s = 0; s < AddressView::kSlots; ++s) j.Number(a.Slot(s));
    j.CloseArray();
    j.Key("table").Hex(a.Bytes().data(), a.Bytes().size());
}

// A result the dumper has no listing of its own for: its bytes.
void ResultText(Out& out, const Loaded& file) {
    TextTitle(out, file, "");
    out.Write("  result ");
    WriteHex(out, file.result.block.get(), static_cast<std::size_t>(file.result.length));
    out.Put('\n');
}
void ResultJson(JsonWriter& j, const Loaded& file) {
    j.Key("result").Hex(file.result.block.get(), static_cast<std::size_t>(file.result.length));
}

// The body of a document for one file: what each kind shows.
void DocumentBody(JsonWriter& j, const Loaded& file, const Options& o, bool blocksOnly) {
    if (file.result.status != Status::kOk) return;
    switch (file.kind) {
        case FileKind::kProgram: {
            if (!blocksOnly) return ProgramJson(j, file, o);
            const LadderView p(file.result.block.get(), static_cast<std::size_t>(file.result.length));
            ProgramFields(j, p);
            return BlocksJson(j, p, o);
        }
        case FileKind::kComment: return CommentJson(j, file, o);
        case FileKind::kParameter: return ParameterJson(j, file);
        default: return ResultJson(j, file);
    }
}

void TextBody(Out& out, const Loaded& file, const Options& o, bool blocksOnly) {
    if (file.result.status != Status::kOk) {
        out.Write(file.name);
        out.Print(": {} file, {} bytes, refused: {}\n", KindName(file.kind), file.fileSize, Explain(file.result).reason);
        return;
    }
    switch (file.kind) {
        case FileKind::kProgram: {
            if (!blocksOnly) return ProgramText(out, file, o);
            const LadderView p(file.result.block.get(), static_cast<std::size_t>(file.result.length));
            TextTitle(out, file, "");
            out.Print("  {} entries, {} circuit blocks\n", p.Entries() - 1, p.CountBlocks());
            return BlocksText(out, p, o);
        }
        case FileKind::kComment: return CommentText(out, file, o);
        case FileKind::kParameter: return ParameterText(out, file, o);
        default: return ResultText(out, file);
    }
}

}  // namespace

void WriteRefusal(JsonWriter& j, const ReadResult& r) {
    const Refusal why = Explain(r);
    j.Key("refusal").Open();
    j.Key("code").Plain(why.code);
    j.Field("reason", std::string_view(why.reason));
    j.Field("stores_zero_length", why.storesZeroLength);
    switch (r.place) {
        case Place::kFileOffset:
        case Place::kBodyOffset: j.Field("offset", r.where); break;
        case Place::kEntry:
        case Place::kCommentEntry: j.Field("entry", r.where); break;
        default: break;
    }
    if (r.place != Place::kNone) j.Field("value", r.value);
    j.Close();
}

bool Load(const std::string& name, FileKind kind, Loaded& loaded, std::string& reason) {
    Block bytes;
    std::size_t size = 0;
    if (!ReadInput(name, bytes, size, reason)) return false;
    loaded.name = name;
    loaded.kind = kind;
    loaded.fileSize = size;
    const std::size_t header = std::min<std::size_t>(RowOf(kind).headerSize, size);
    loaded.header.assign(bytes.get(), bytes.get() + header);
    loaded.result = Read(kind, std::move(bytes), size);
    return true;
}

void ReportError(const std::string& name, const std::string& reason) {
    // Pushes out what stdio still holds for stdout, so that it comes before the message when both
    // streams go to the same place.
    std::fflush(stdout);
    std::string line = "quorvane-dump: " + name + ": " + reason + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

namespace {

// One file's text, or its JSON document on a line of its own. A refused
// file has no text: its reason goes to stderr.
void WriteFile(Out& out, const Loaded& file, const Options& options, bool blocksOnly) {
    if (!options.json) {
        if (file.result.status == Status::kOk) TextBody(out, file, options, blocksOnly);
        return;
    }
    JsonWriter j(out);
    // A refused file gets a document too, with "read" false and the refusal, so JSON output has
    // one line for each file passed in.
    OpenDocument(j, file, KindName(file.kind));
    DocumentBody(j, file, options, blocksOnly);
    j.Close().EndLine();
}

}  // namespace

void WriteDump(Out& out, const Loaded& file, const Options& options) { WriteFile(out, file, options, false); }
void WriteBlocks(Out& out, const Loaded& file, const Options& options) { WriteFile(out, file, options, true); }

void WriteProject(Out& out, const std::vector<Loaded>& files, const Options& options) {
    if (!options.json) {
        out.Print("project of {} files\n", files.size());
        for (const Loaded& f : files) {
            out.Put('\n');
            TextBody(out, f, options, f.kind == FileKind::kProgram);
        }
        return;
    }
    JsonWriter j(out);
    j.Open();
    j.Field("schema", kSchemaVersion);
    j.Key("kind").Plain("project");
    j.Key("files").OpenArray();
    for (const Loaded& f : files) {
        OpenDocument(j, f, KindName(f.kind));
        DocumentBody(j, f, options, f.kind == FileKind::kProgram);
        j.Close();
    }
    j.CloseArray().Close().EndLine();
}

}  // namespace quorvane::dump
