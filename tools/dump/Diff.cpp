/*
 * Compares two controller files, or two folders of them, and prints one file as plain text for
 * git. RunDiff checks the options, picks text, JSON Lines or an HTML page, and passes each pair to
 * DiffPair, which finds both kinds by content and hands over to the routine for programs, comments
 * or parameters. Those get the differences from the diff library and write them through one shared
 * Out. The status travels back up as 0 same, 1 different, 2 trouble, and over folders the highest
 * one wins. RunTextconv goes its own way: it reads one file, finds its kind and lists its
 * contents.
 */
#include "dump/Diff.h"


#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>

#include "address/AddressSlots.h"
#include "diff/Diff.h"
#include "dump/DiffHtml.h"
#include "dump/Dump.h"
#include "dump/Output.h"
#include "dump/OutputFile.h"
#include "dump/Platform.h"
#include "dump/Readers.h"
#include "program/LadderView.h"
#include "program/ProgramRecords.h"

namespace quorvane::dump {

namespace {

using diff::Op;

// The version of the JSON Lines the diff writes (quorvane-diff.schema.json).
constexpr int kDiffSchemaVersion = 1;
// Bytes a line of a changed header shows.
constexpr std::size_t kHeaderRow = 16;

// ---- colour ----------------------------------------------------------------

struct Colors {
    // While this is false every code below is an empty string, so the printing code puts colours
    // into its formats without asking whether they are wanted.
    bool on = false;
    const char* Removed() const { return on ? "\x1b[31m" : ""; }
    const char* Added() const { return on ? "\x1b[32m" : ""; }
    const char* Hunk() const { return on ? "\x1b[36m" : ""; }
    const char* Bold() const { return on ? "\x1b[1m" : ""; }
    const char* Reset() const { return on ? "\x1b[m" : ""; }
};

// ---- a file of the pair ----------------------------------------------------

struct Input {
    std::string name;
    // Held by this Input; the views that View() gives point into it, so the Input has to outlive
    // every split, piece or view taken from it.
    Block bytes;
    std::size_t size = 0;
    ByteView View() const { return ByteView(bytes.get(), size); }
};

// The name is stored before the read, so later messages can use it. A failure is reported here,
// and callers only turn false into status 2.
bool ReadFile(const std::string& name, Input& in) {
    in.name = name;
    std::string reason;
    if (!ReadInput(name, in.bytes, in.size, reason)) {
        ReportError(name, reason);
        return false;
    }
    return true;
}

// The kind of a file by its content; none (reported) when no reader accepts it.
std::optional<FileKind> KindOf(const Input& in) {
    const Recognition r = Recognize(in.View(), in.name);
    if (r.kind) return r.kind;
    // Name the refusal of the kind its name hints at, else the program reader's.
    const std::optional<FileKind> hinted = KindHintedBy(in.name);
    // The verdicts are indexed by the value of FileKind, so k picks both the word in the message
    // and the refusal that goes with it. A file whose name hints at nothing is reported with the
    // program reader's reason.
    const FileKind k = hinted ? *hinted : FileKind::kProgram;
    ReportError(in.name, std::string("refused as a ") + KindName(k) + " file: " +
                             RefusalWords(r.verdicts[static_cast<std::size_t>(k)].refusal));
    return std::nullopt;
}

void Refused(const Input& in, FileKind kind, const quorvane::Refusal& why) {
    ReportError(in.name, std::string("refused as a ") + KindName(kind) + " file: " + RefusalWords(why));
}

// ---- text pieces -------------------------------------------------------------

void SpacedHex(Out& out, ByteView v) {
    // Bytes are separated by single blanks with none at the end, and an empty view writes nothing.
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (i > 0) out.Put(' ');
        out.Hex(v.data() + i, 1);
    }
}

// Text of a label or slot: trailing NUL and blank bytes left out, printable
// ASCII as it is, every other byte as \xNN, in quotes.
void Quoted(Out& out, std::string_view s) {
    while (!s.empty() && (s.back() == '\0' || s.back() == ' ')) s.remove_suffix(1);
    out.Put('"');
    for (const char c : s) {
        // Made unsigned first, because where char is signed a byte of 0x80 or more would be
        // negative and would not compare as meant with the printable range.
        const auto u = static_cast<unsigned char>(c);
        // The quote and the backslash are escaped too, although printable, so that the closing
        // quote and each \x stay unambiguous: a quote inside the text comes out as \x22.
        if (u >= 0x20 && u < 0x7F && c != '"' && c != '\\') {
            out.Put(c);
        } else {
            out.Write("\\x");
            out.Hex(&u, 1);
        }
    }
    out.Put('"');
}

// Lists the offsets that differ, then prints an old and a new line for each 16-byte row that holds
// at least one of them; rows without a change are skipped.
void HeaderHunk(Out& out, ByteView a, ByteView b, const Colors& c) {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        // The two size tests make every offset that only one side has count as changed. Comparing
        // values alone would miss a longer header whose extra bytes are zero.
        if (a.U8OrZero(i) != b.U8OrZero(i) || i >= a.size() || i >= b.size()) at.push_back(i);
    }
    out.Print("{}@@ header, {} of {} bytes changed @@{}\n", c.Hunk(), at.size(), b.size(), c.Reset());
    for (std::size_t row = 0; row < std::max(a.size(), b.size()); row += kHeaderRow) {
        // An offset belongs to the row with the same quotient by 16: offset 37 gives 2, as does
        // row 32, so the row printed as 0020 is shown.
        const bool differs = std::any_of(at.begin(), at.end(), [&](std::size_t i) { return i / kHeaderRow == row / kHeaderRow; });
        if (!differs) continue;
        // Each side is cut to what it has. A header of 20 bytes gives 16 bytes at row 0, 4 at row
        // 16 and a length of 0 from row 32 on.
        ByteView ra, rb;
        (void)a.Sub(row, std::min(kHeaderRow, a.size() > row ? a.size() - row : 0), ra);
        (void)b.Sub(row, std::min(kHeaderRow, b.size() > row ? b.size() - row : 0), rb);
        out.Print("{}-header {:04X}: ", c.Removed(), row);
        SpacedHex(out, ra);
        out.Print("{}\n{}+header {:04X}: ", c.Reset(), c.Added(), row);
        SpacedHex(out, rb);
        out.Print("{}\n", c.Reset());
    }
}

// ---- programs ---------------------------------------------------------------

std::string BlockName(const diff::ProgramSplit& s, std::uint32_t block) {
    // A block's records run from firstRecord[block] up to, not including, firstRecord[block + 1].
    // The table therefore needs one entry past the last block, and a block must hold at least one
    // record for the last step to be its own.
    const std::uint32_t first = s.steps[s.firstRecord[block]];
    const std::uint32_t last = s.steps[s.firstRecord[block + 1] - 1];
    if (first == last) return fmt::format("block {} (step {})", block, first);
    return fmt::format("block {} (steps {}-{})", block, first, last);
}

// The record is an index into the whole split, not into its block, so callers add the block's
// first record. The split must be the one the record belongs to: the old one for '-', the new one
// for '+' and for context.
void RecordLine(Out& out, char sign, const diff::ProgramSplit& s, std::uint32_t record, const char* color,
                const Colors& c) {
    out.Print("{}{}{:>8}  {:<13} ", color, sign, s.steps[record],
              RecordUseName(static_cast<RecordUse>(s.uses[record])));
    SpacedHex(out, s.RecordBytes(record, record + 1));
    out.Print("{}\n", c.Reset());
}

// A changed run counts its records once, though the text shows each on both sides: 2 changed and 1
// added give 3, while five lines are printed.
std::uint32_t RecordsChanged(const diff::BlockOp& op) {
    std::uint32_t n = 0;
    for (const diff::RecordOp& r : op.records) n += r.op == Op::kSame ? 0 : r.count;
    return n;
}

const char* Plural(std::uint64_t n, const char* one, const char* many) { return n == 1 ? one : many; }

// Prints one hunk for a block present on both sides. The positions in op.records count from the
// start of the block, so firstA and firstB turn them into indexes of the whole split.
void ChangedBlock(Out& out, const diff::ProgramSplit& a, const diff::ProgramSplit& b, const diff::BlockOp& op,
                  unsigned context, const Colors& c) {
    const std::uint32_t changed = RecordsChanged(op);
    out.Print("{}@@ {} -> {}, {} {} changed @@{}\n", c.Hunk(), BlockName(a, op.oldBlock), BlockName(b, op.newBlock),
              changed, Plural(changed, "record", "records"), c.Reset());
    const std::uint32_t firstA = a.firstRecord[op.oldBlock], firstB = b.firstRecord[op.newBlock];
    for (std::size_t k = 0; k < op.records.size(); ++k) {
        const diff::RecordOp& r = op.records[k];
        switch (r.op) {
            case Op::kSame: {
                // Context records next to the changes; the rest counted.
                const std::uint32_t after = k > 0 ? std::min<std::uint32_t>(context, r.count) : 0;
                // Taken from what is left after the leading context, so no record is printed
                // twice. With context 3, a run of 10 between two changes shows 3, counts 4 as the
                // same and shows 3; a run of 4 shows 3 and then 1. A run that opens the block has
                // no leading context, and one that closes it no trailing context.
                const std::uint32_t before = k + 1 < op.records.size() ? std::min<std::uint32_t>(context, r.count - after) : 0;
                for (std::uint32_t i = 0; i < after; ++i) RecordLine(out, ' ', b, firstB + r.newFirst + i, "", c);
                if (r.count > after + before) {
                    out.Print("  ... {} {} the same\n", r.count - after - before, Plural(r.count - after - before, "record", "records"));
                }
                // Context is read from the new file, so its step numbers are the new ones even
                // where the old steps differ.
                for (std::uint32_t i = r.count - before; i < r.count; ++i) RecordLine(out, ' ', b, firstB + r.newFirst + i, "", c);
                break;
            }
            case Op::kRemoved:
                for (std::uint32_t i = 0; i < r.count; ++i) RecordLine(out, '-', a, firstA + r.oldFirst + i, c.Removed(), c);
                break;
            case Op::kAdded:
                for (std::uint32_t i = 0; i < r.count; ++i) RecordLine(out, '+', b, firstB + r.newFirst + i, c.Added(), c);
                break;
            // A changed run has the same count on both sides; all its old records come first, then
            // all the new ones, as in a unified diff.
            default:
                for (std::uint32_t i = 0; i < r.count; ++i) RecordLine(out, '-', a, firstA + r.oldFirst + i, c.Removed(), c);
                for (std::uint32_t i = 0; i < r.count; ++i) RecordLine(out, '+', b, firstB + r.newFirst + i, c.Added(), c);
                break;
        }
    }
}

void SameLine(Out& out, const diff::ProgramSplit& a, const diff::ProgramSplit& b, std::uint32_t oldBlock,
              std::uint32_t newBlock) {
    out.Print("  {} -> {}, same, {} records\n", BlockName(a, oldBlock), BlockName(b, newBlock), b.RecordCount(newBlock));
}

// Writes the two file lines, the header hunk if the headers differ, then the block operations in
// the order DiffPrograms gives them.
void ProgramText(Out& out, const Input& ia, const Input& ib, const diff::ProgramSplit& a, const diff::ProgramSplit& b,
                 const diff::ProgramDiff& d, unsigned context, const Colors& c) {
    out.Print("{}--- {}\tprogram, {} blocks, {} records{}\n", c.Bold(), ia.name, a.Blocks(), a.Records(), c.Reset());
    out.Print("{}+++ {}\tprogram, {} blocks, {} records{}\n", c.Bold(), ib.name, b.Blocks(), b.Records(), c.Reset());
    if (!d.headerSame) HeaderHunk(out, a.Header(), b.Header(), c);
    for (std::size_t k = 0; k < d.ops.size(); ++k) {
        const diff::BlockOp& op = d.ops[k];
        switch (op.op) {
            case Op::kSame: {
                // The context setting is used here a second time, now counted in whole blocks: up
                // to that many unchanged blocks are named after a change and before the next one.
                // The blocks between them are left out without a count.
                const std::uint32_t head = k > 0 ? std::min<std::uint32_t>(context, op.count) : 0;
                const std::uint32_t tail = k + 1 < d.ops.size() ? std::min<std::uint32_t>(context, op.count - head) : 0;
                for (std::uint32_t i = 0; i < head; ++i) SameLine(out, a, b, op.oldBlock + i, op.newBlock + i);
                for (std::uint32_t i = op.count - tail; i < op.count; ++i) SameLine(out, a, b, op.oldBlock + i, op.newBlock + i);
                break;
            }
            case Op::kMoved:
                // A moved block has the same records on both sides, so one line with both places
                // is enough and no records are printed.
                out.Print("{}@@ {} -> {}, moved, {} records @@{}\n", c.Hunk(), BlockName(a, op.oldBlock),
                          BlockName(b, op.newBlock), b.RecordCount(op.newBlock), c.Reset());
                break;
            case Op::kChanged: ChangedBlock(out, a, b, op, context, c); break;
            case Op::kAdded:
                out.Print("{}@@ block - -> {}, added, {} records @@{}\n", c.Hunk(), BlockName(b, op.newBlock),
                          b.RecordCount(op.newBlock), c.Reset());
                // An added block has no old side, so its bounds and records come from b; the
                // removed case below takes everything from a.
                for (std::uint32_t r = b.firstRecord[op.newBlock]; r < b.firstRecord[op.newBlock + 1]; ++r) {
                    RecordLine(out, '+', b, r, c.Added(), c);
                }
                break;
            case Op::kRemoved:
                out.Print("{}@@ {} -> block -, removed, {} records @@{}\n", c.Hunk(), BlockName(a, op.oldBlock),
                          a.RecordCount(op.oldBlock), c.Reset());
                for (std::uint32_t r = a.firstRecord[op.oldBlock]; r < a.firstRecord[op.oldBlock + 1]; ++r) {
                    RecordLine(out, '-', a, r, c.Removed(), c);
                }
                break;
        }
    }
}

// Writes a pair with both ends included: a block over steps 10 to 24 gives [10,24], and a block of
// a single step gives that number twice.
void Steps(JsonWriter& j, const char* key, const diff::ProgramSplit& s, std::uint32_t block) {
    j.Key(key).OpenArray().Number(s.steps[s.firstRecord[block]]).Number(s.steps[s.firstRecord[block + 1] - 1]).CloseArray();
}

// A piece copied from the old file: its file offset and length.
void Copied(JsonWriter& j, const diff::ProgramSplit& a, std::uint32_t first, std::uint32_t last) {
    // Here and in Literal, last is one past the final record, so a block's next firstRecord entry
    // can be passed as it stands.
    const ByteView bytes = a.RecordBytes(first, last);
    j.Field("old_at", static_cast<std::int64_t>(a.FileOffset(first))).Field("length", static_cast<std::int64_t>(bytes.size()));
}

void Literal(JsonWriter& j, const diff::ProgramSplit& b, std::uint32_t first, std::uint32_t last) {
    const ByteView bytes = b.RecordBytes(first, last);
    j.Key("bytes").Hex(bytes.data(), bytes.size());
}

// Leaves the object open so that the caller can add fields, as ProgramDocs does with blocks and
// records. Each call needs a matching Close.
void FileDoc(JsonWriter& j, const char* key, const Input& in) {
    j.Key(key).Open().Key("name").String(in.name).Field("size", static_cast<std::int64_t>(in.size));
}

void CountsDoc(JsonWriter& j, const diff::Counts& n) {
    j.Key("blocks").Open().Field("same", n.blocksSame).Field("moved", n.blocksMoved).Field("changed", n.blocksChanged);
    j.Field("added", n.blocksAdded).Field("removed", n.blocksRemoved).Close();
    j.Key("records").Open().Field("changed", n.recordsChanged).Field("added", n.recordsAdded);
    j.Field("removed", n.recordsRemoved).Close();
}

// The whole JSON Lines of a program pair.
void ProgramDocs(Out& out, const Input& ia, const Input& ib, const diff::ProgramSplit& a, const diff::ProgramSplit& b,
                 const diff::ProgramDiff& d) {
    {
        // Each line of output is a complete JSON document with a writer of its own; the inner
        // scopes end one writer before the next begins on the same Out.
        JsonWriter j(out);
        j.Open().Field("schema", "quorvane-diff").Field("version", kDiffSchemaVersion).Field("kind", "program");
        FileDoc(j, "old", ia);
        j.Field("blocks", a.Blocks()).Field("records", a.Records()).Close();
        FileDoc(j, "new", ib);
        j.Field("blocks", b.Blocks()).Field("records", b.Records()).Close();
        j.Close().EndLine();
    }
    {
        JsonWriter j(out);
        const ByteView h = b.Header();
        j.Open().Field("op", "header").Field("same", d.headerSame).Field("length", static_cast<std::int64_t>(h.size()));
        // The new header is written in full when it differs, not just the changed bytes, so a
        // reader can take it whole. When it is the same, the old file supplies it.
        if (!d.headerSame) j.Key("bytes").Hex(h.data(), h.size());
        j.Close().EndLine();
    }
    // Taken in order, these lines hold what is needed to build the new file's blocks: same and
    // moved ones name a stretch of the old file, added ones carry their bytes and changed ones mix
    // both. Removed blocks only say what is gone.
    for (const diff::BlockOp& op : d.ops) {
        JsonWriter j(out);
        j.Open().Field("op", diff::OpName(op.op));
        switch (op.op) {
            case Op::kSame:
                j.Field("old", op.oldBlock).Field("new", op.newBlock).Field("count", op.count);
                // A run of same blocks is consecutive in the old file, so one stretch covers it:
                // with oldBlock 4 and count 3 it goes from the first record of block 4 up to the
                // first record of block 7.
                Copied(j, a, a.firstRecord[op.oldBlock], a.firstRecord[op.oldBlock + op.count]);
                break;
            case Op::kMoved:
                j.Field("old", op.oldBlock).Field("new", op.newBlock);
                Steps(j, "old_steps", a, op.oldBlock);
                Steps(j, "new_steps", b, op.newBlock);
                Copied(j, a, a.firstRecord[op.oldBlock], a.firstRecord[op.oldBlock + 1]);
                break;
            case Op::kChanged: {
                j.Field("old", op.oldBlock).Field("new", op.newBlock);
                Steps(j, "old_steps", a, op.oldBlock);
                Steps(j, "new_steps", b, op.newBlock);
                // The fraction becomes a whole percentage, rounded to the nearest: 0.876 is
                // written as 88.
                j.Field("similarity_percent", static_cast<std::int64_t>(std::lround(op.similarity * 100)));
                j.Key("records").OpenArray();
                const std::uint32_t fa = a.firstRecord[op.oldBlock], fb = b.firstRecord[op.newBlock];
                for (const diff::RecordOp& r : op.records) {
                    j.Open().Field("op", diff::OpName(r.op));
                    // An added run has no place in the old block and a removed one none in the
                    // new, so that key is left out instead of holding a number without meaning.
                    // Both positions count from the start of the block.
                    if (r.op != Op::kAdded) j.Field("old", r.oldFirst);
                    if (r.op != Op::kRemoved) j.Field("new", r.newFirst);
                    j.Field("count", r.count);
                    // Same records refer to the old file, and added or changed ones carry the new
                    // bytes. A removed run matches neither line and gives only its position and
                    // count.
                    if (r.op == Op::kSame) Copied(j, a, fa + r.oldFirst, fa + r.oldFirst + r.count);
                    if (r.op == Op::kAdded || r.op == Op::kChanged) Literal(j, b, fb + r.newFirst, fb + r.newFirst + r.count);
                    j.Close();
                }
                j.CloseArray();
                break;
            }
            case Op::kAdded:
                j.Field("new", op.newBlock);
                Steps(j, "new_steps", b, op.newBlock);
                j.Field("records", b.RecordCount(op.newBlock));
                Literal(j, b, b.firstRecord[op.newBlock], b.firstRecord[op.newBlock + 1]);
                break;
            case Op::kRemoved:
                j.Field("old", op.oldBlock);
                Steps(j, "old_steps", a, op.oldBlock);
                j.Field("records", a.RecordCount(op.oldBlock));
                break;
        }
        j.Close().EndLine();
    }
    JsonWriter j(out);
    // The closing line lets a reader tell a complete output from one cut short, and new_size lets
    // it check the length of what it has built.
    j.Open().Field("op", "end").Field("same", d.Same()).Field("new_size", static_cast<std::int64_t>(ib.size));
    CountsDoc(j, d.counts);
    j.Close().EndLine();
}

// One line for the pair. A header change is added at the end because it belongs to neither the
// block nor the record counts.
void ProgramStat(Out& out, const Input& ia, const Input& ib, const diff::ProgramDiff& d) {
    const diff::Counts& n = d.counts;
    out.Print("{} -> {} (program): blocks {} changed, {} added, {} removed, {} moved, {} same; "
              "records {} changed, {} added, {} removed{}\n",
              ia.name, ib.name, n.blocksChanged, n.blocksAdded, n.blocksRemoved, n.blocksMoved, n.blocksSame,
              n.recordsChanged, n.recordsAdded, n.recordsRemoved, d.headerSame ? "" : "; header changed");
}

// ---- comments and parameters ---------------------------------------------------

// The pieces the new file is made of, as a document.
void PiecesDoc(Out& out, const Input& ia, const Input& ib) {
    // A literal piece carries bytes of the new file, and any other piece is an offset and length
    // in the old one. Comment and parameter pairs use this because their change lines give decoded
    // values, not file bytes.
    JsonWriter j(out);
    j.Open().Field("op", "pieces").Key("pieces").OpenArray();
    for (const diff::Piece& p : diff::DiffPieces(ia.View(), ib.View())) {
        j.Open();
        if (p.literal) j.Key("bytes").Hex(ib.bytes.get() + p.newAt, p.length);
        else j.Field("old_at", static_cast<std::int64_t>(p.oldAt)).Field("length", static_cast<std::int64_t>(p.length));
        j.Close();
    }
    j.CloseArray().Close().EndLine();
}

// Writes the opening line and the header line for comment and parameter pairs. Unlike the program
// form, the header line has no bytes: they come with the pieces that PiecesDoc writes.
void StartDocs(Out& out, const Input& ia, const Input& ib, const char* kind, bool headerSame) {
    {
        JsonWriter j(out);
        j.Open().Field("schema", "quorvane-diff").Field("version", kDiffSchemaVersion).Field("kind", kind);
        FileDoc(j, "old", ia);
        j.Close();
        FileDoc(j, "new", ib);
        j.Close();
        j.Close().EndLine();
    }
    JsonWriter j(out);
    j.Open().Field("op", "header").Field("same", headerSame).Close().EndLine();
}

void EndDoc(Out& out, const Input& ib, bool same) {
    JsonWriter j(out);
    j.Open().Field("op", "end").Field("same", same).Field("new_size", static_cast<std::int64_t>(ib.size)).Close().EndLine();
}

bool SameFiles(const Input& ia, const Input& ib) {
    // The sizes are compared first so that memcmp stays within both buffers. Two empty files count
    // as equal without calling it, since memcmp must not be given null pointers even for a length
    // of 0.
    return ia.size == ib.size && (ia.size == 0 || std::memcmp(ia.bytes.get(), ib.bytes.get(), ia.size) == 0);
}

// The header size comes from the reader table's row for the kind, held down to the file's size so
// that the view never reaches past the end.
ByteView HeaderOf(const Input& in, FileKind kind) {
    ByteView h;
    (void)in.View().Sub(0, std::min<std::size_t>(RowOf(kind).headerSize, in.size), h);
    return h;
}

// Used when the bytes differ but the decoded contents do not, so that a status of 1 comes with an
// explanation. Only literal pieces are named, and the offsets are those of the new file.
void OtherBytes(Out& out, const Input& ia, const Input& ib, const Colors& c) {
    const std::vector<diff::Piece> pieces = diff::DiffPieces(ia.View(), ib.View());
    for (const diff::Piece& p : pieces) {
        if (p.literal) {
            out.Print("{}@@ other bytes changed: {} bytes from offset {} @@{}\n", c.Hunk(), p.length, p.newAt, c.Reset());
        }
    }
}

// The status of a pair: 0 the same, 1 different, 2 trouble.
int CommentPair(Out& out, const Input& ia, const Input& ib, const DiffArguments& args, bool json, const Colors& c) {
    diff::CommentDiff d;
    quorvane::Refusal ra, rb;
    if (!diff::DiffComments(ia.View(), ib.View(), d, ra, rb)) {
        // Each side has its own refusal, so when both files are bad both are reported before the
        // status of 2.
        if (ra.status != Status::kOk) Refused(ia, FileKind::kComment, ra);
        if (rb.status != Status::kOk) Refused(ib, FileKind::kComment, rb);
        return 2;
    }
    // Judged by the bytes and not by whether the diff is empty, so a change outside the labels and
    // slots still makes the pair different.
    const bool same = SameFiles(ia, ib);
    if (args.html) {
        if (same) diffhtml::Identical(out, ia.name, ib.name, FileKind::kComment);
        else diffhtml::Comment(out, ia.name, ib.name, ia.View(), ib.View(), d);
        return same ? 0 : 1;
    }
    if (json) {
        // JSON is written for identical files too, with same set to true at the end, whereas the
        // text and stat forms below print nothing for them.
        StartDocs(out, ia, ib, "comment", d.headerSame);
        for (const diff::EntryChange& e : d.entries) {
            JsonWriter j(out);
            // For comments a kMoved operation means that the entry's label changed, so the JSON
            // calls it renamed instead of using the shared name.
            j.Open().Field("op", e.op == Op::kMoved ? "renamed" : diff::OpName(e.op)).Field("unit", "entry");
            // A negative entry number means the entry does not exist on that side: an added entry
            // has no old number or label, a removed one no new ones.
            if (e.oldEntry >= 0) j.Field("old", e.oldEntry).Key("old_label").String(e.oldLabel);
            if (e.newEntry >= 0) j.Field("new", e.newEntry).Key("new_label").String(e.newLabel);
            j.Key("slots").OpenArray();
            for (const diff::SlotChange& s : e.slots) {
                j.Open().Field("slot", s.slot);
                if (s.inOld) j.Key("old_text").String(s.oldText);
                if (s.inNew) j.Key("new_text").String(s.newText);
                j.Close();
            }
            j.CloseArray().Close().EndLine();
        }
        PiecesDoc(out, ia, ib);
        EndDoc(out, ib, same);
        return same ? 0 : 1;
    }
    if (same) return 0;
    std::size_t slots = 0;
    for (const diff::EntryChange& e : d.entries) slots += e.slots.size();
    if (args.stat) {
        out.Print("{} -> {} (comment): entries {} changed, slots {} changed{}\n", ia.name, ib.name, d.entries.size(),
                  slots, d.headerSame ? "" : "; header changed");
        return 1;
    }
    out.Print("{}--- {}\tcomment{}\n{}+++ {}\tcomment{}\n", c.Bold(), ia.name, c.Reset(), c.Bold(), ib.name, c.Reset());
    if (!d.headerSame) HeaderHunk(out, HeaderOf(ia, FileKind::kComment), HeaderOf(ib, FileKind::kComment), c);
    // Takes the Out as a parameter and adds no line end, so both halves of the hunk line can be
    // built from it. An entry missing on one side is written as a dash.
    const auto entryName = [](Out& o, std::int32_t entry, const std::string& label) {
        if (entry < 0) {
            o.Write("entry -");
            return;
        }
        o.Print("entry {} ", entry);
        Quoted(o, label);
    };
    for (const diff::EntryChange& e : d.entries) {
        out.Print("{}@@ ", c.Hunk());
        entryName(out, e.oldEntry, e.oldLabel);
        out.Write(" -> ");
        entryName(out, e.newEntry, e.newLabel);
        if (e.op == Op::kMoved) out.Write(", renamed");
        else if (e.op == Op::kAdded) out.Print(", added, {} slots", e.slots.size());
        else if (e.op == Op::kRemoved) out.Write(", removed");
        else out.Print(", {} {} changed", e.slots.size(), Plural(e.slots.size(), "slot", "slots"));
        out.Print(" @@{}\n", c.Reset());
        for (const diff::SlotChange& s : e.slots) {
            // A slot present in both files gives a '-' line and a '+' line; one that only one file
            // holds gives just its own.
            if (s.inOld) {
                out.Print("{}-slot {}: ", c.Removed(), s.slot);
                Quoted(out, s.oldText);
                out.Print("{}\n", c.Reset());
            }
            if (s.inNew) {
                out.Print("{}+slot {}: ", c.Added(), s.slot);
                Quoted(out, s.newText);
                out.Print("{}\n", c.Reset());
            }
        }
    }
    // No entry and no header change was printed, yet the files are not identical, so the differing
    // bytes are named by offset.
    if (d.entries.empty() && d.headerSame) OtherBytes(out, ia, ib, c);
    return 1;
}

// Follows the same steps as CommentPair, but the changes are numbered slots of the address table
// with an old and a new value.
int ParameterPair(Out& out, const Input& ia, const Input& ib, const DiffArguments& args, bool json, const Colors& c) {
    diff::ParameterDiff d;
    quorvane::Refusal ra, rb;
    if (!diff::DiffParameters(ia.View(), ib.View(), d, ra, rb)) {
        if (ra.status != Status::kOk) Refused(ia, FileKind::kParameter, ra);
        if (rb.status != Status::kOk) Refused(ib, FileKind::kParameter, rb);
        return 2;
    }
    const bool same = SameFiles(ia, ib);
    if (args.html) {
        if (same) diffhtml::Identical(out, ia.name, ib.name, FileKind::kParameter);
        else diffhtml::Parameter(out, ia.name, ib.name, ia.View(), ib.View(), d);
        return same ? 0 : 1;
    }
    if (json) {
        StartDocs(out, ia, ib, "parameter", true);
        // The slot number also indexes kSlotNames, here and in the text below, so it must stay
        // within that table.
        for (const diff::SlotValueChange& s : d.slots) {
            JsonWriter j(out);
            j.Open().Field("op", "changed").Field("unit", "slot").Field("slot", s.slot);
            j.Key("name").Plain(kSlotNames[s.slot]).Field("old_value", s.oldValue).Field("new_value", s.newValue);
            j.Close().EndLine();
        }
        PiecesDoc(out, ia, ib);
        EndDoc(out, ib, same);
        return same ? 0 : 1;
    }
    if (same) return 0;
    if (args.stat) {
        out.Print("{} -> {} (parameter): slots {} changed\n", ia.name, ib.name, d.slots.size());
        return 1;
    }
    out.Print("{}--- {}\tparameter{}\n{}+++ {}\tparameter{}\n", c.Bold(), ia.name, c.Reset(), c.Bold(), ib.name, c.Reset());
    if (!d.slots.empty()) {
        out.Print("{}@@ address table, {} {} changed @@{}\n", c.Hunk(), d.slots.size(), Plural(d.slots.size(), "slot", "slots"),
                  c.Reset());
    }
    for (const diff::SlotValueChange& s : d.slots) {
        out.Print("{}-slot {:>2} {:<10} {}{}\n", c.Removed(), s.slot, kSlotNames[s.slot], s.oldValue, c.Reset());
        out.Print("{}+slot {:>2} {:<10} {}{}\n", c.Added(), s.slot, kSlotNames[s.slot], s.newValue, c.Reset());
    }
    // Without a changed slot the difference lies in bytes outside the address table, and their
    // offsets are shown instead.
    if (d.slots.empty()) OtherBytes(out, ia, ib, c);
    return 1;
}

int ProgramPair(Out& out, const Input& ia, const Input& ib, diff::ProgramSplit& a, diff::ProgramSplit& b,
                const DiffArguments& args, bool json, const Colors& c) {
    // A status of kOk means that KindOf has already split this file and the result is reused.
    // Otherwise the split is made here, and a failure leaves its reason in the refusal.
    const bool okA = a.refusal.status == Status::kOk || diff::SplitProgram(ia.View(), a);
    const bool okB = b.refusal.status == Status::kOk || diff::SplitProgram(ib.View(), b);
    if (!okA) Refused(ia, FileKind::kProgram, a.refusal);
    if (!okB) Refused(ib, FileKind::kProgram, b.refusal);
    // Checked only after both sides were tried and reported, so one run names every refused file
    // of the pair.
    if (!okA || !okB) return 2;
    const diff::ProgramDiff d = diff::DiffPrograms(a, b);
    // For programs the result comes from the diff itself, not from a comparison of the bytes as
    // for the other two kinds.
    const bool same = d.Same();
    if (args.html && same) diffhtml::Identical(out, ia.name, ib.name, FileKind::kProgram);
    else if (args.html) diffhtml::Program(out, ia.name, ib.name, a, b, d, args.context);
    else if (json) ProgramDocs(out, ia, ib, a, b, d);
    else if (same) return 0;
    else if (args.stat) ProgramStat(out, ia, ib, d);
    else ProgramText(out, ia, ib, a, b, d, args.context, c);
    return same ? 0 : 1;
}

// The kind of a file by its content. The split a program needs serves as
// the test where it can (SplitTellsProgram), so a large program is walked
// once, not twice; split keeps it (refusal kTooShort where none was made).
std::optional<FileKind> KindOf(const Input& in, diff::ProgramSplit& split) {
    const std::optional<FileKind> hint = KindHintedBy(in.name);
    // A name that hints at another kind skips the trial split. Without a hint, or with a program
    // hint, the split has to succeed and SplitTellsProgram has to accept it; otherwise the content
    // decides through the one-argument KindOf.
    if ((!hint || *hint == FileKind::kProgram) && diff::SplitProgram(in.View(), split) &&
        diff::SplitTellsProgram(split, in.name)) {
        return FileKind::kProgram;
    }
    // Clears whatever the trial left behind. The status must then be set to something other than
    // kOk, or ProgramPair would take the empty split for a finished one.
    split = diff::ProgramSplit();
    split.refusal.status = Status::kTooShort;  // not split: ProgramPair splits it if it is a program
    return KindOf(in);
}

int DiffPair(Out& out, Input& ia, Input& ib, const DiffArguments& args, bool json, const Colors& c) {
    // Running out of memory costs only this pair: it is reported and counts as 2, and a folder
    // comparison goes on with the next files.
    try {
        diff::ProgramSplit a, b;
        // Both kinds are worked out before either is tested, so two unrecognised files are both
        // reported. The splits a and b live until ProgramPair has used them.
        const std::optional<FileKind> ka = KindOf(ia, a), kb = KindOf(ib, b);
        if (!ka || !kb) return 2;
        if (*ka != *kb) {
            ReportError(ib.name, std::string("is a ") + KindName(*kb) + " file, " + ia.name + " a " + KindName(*ka) +
                                     " file: only files of one kind compare");
            return 2;
        }
        switch (*ka) {
            case FileKind::kProgram: return ProgramPair(out, ia, ib, a, b, args, json, c);
            case FileKind::kComment: return CommentPair(out, ia, ib, args, json, c);
            case FileKind::kParameter: return ParameterPair(out, ia, ib, args, json, c);
        }
    } catch (const std::bad_alloc&) {
        ReportError(ib.name, "out of memory comparing it with " + ia.name);
    }
    return 2;
}

// ---- folders ------------------------------------------------------------------

bool IsFolder(const std::string& name) {
    std::string reason;
    bool gone = false;
    // The name "-" is ruled out before PathType is asked, so it is never looked up as a path.
    return name != "-" && PathType(name, true, reason, gone) == EntryType::kFolder;
}

// The regular files of a folder (not below it), by name.
bool FolderFiles(const std::string& folder, std::vector<std::string>& names) {
    std::string reason;
    bool gone = false;
    const bool listed = ListFolder(
        folder,
        [&](std::string_view name, EntryType type) {
            const std::string path = folder + kFolderSeparator + std::string(name);
            std::string why;
            bool g = false;
            // An entry that the listing does not call a file is looked up again by its path, and
            // is kept if that lookup says it is one.
            if (type == EntryType::kFile || PathType(path, true, why, g) == EntryType::kFile) names.emplace_back(name);
        },
        reason, gone);
    if (!listed) ReportError(folder, reason);
    // Sorted so that the pairing and the order of the output do not depend on the order in which
    // the system lists the folder.
    std::sort(names.begin(), names.end());
    return listed;
}

struct Told {
    std::string name;
    // Empty when no reader accepts the file. Such files are passed over in both loops of
    // DiffFolders and do not affect the status.
    std::optional<FileKind> kind;
};

// Two project folders: their files paired by kind (by name where a folder
// holds more than one file of a kind); files of no kind are left out.
int DiffFolders(Out& out, const std::string& oldFolder, const std::string& newFolder, const DiffArguments& args,
                bool json, const Colors& c) {
    // Works in three passes: find the kind of every file, pair each old file with a new one and
    // compare them, then name the new files left over. A file without a partner makes the status
    // at least 1.
    std::vector<std::string> oldNames, newNames;
    if (!FolderFiles(oldFolder, oldNames) || !FolderFiles(newFolder, newNames)) return 2;
    const auto tell = [](const std::string& folder, const std::vector<std::string>& names) {
        std::vector<Told> told;
        for (const std::string& n : names) {
            Input in;
            std::string reason;
            const std::string path = folder + kFolderSeparator + n;
            if (!ReadInput(path, in.bytes, in.size, reason)) continue;
            // Recognize is called directly because KindOf would report each foreign file as an
            // error. Only the name and the kind are kept; the contents are read again when a pair
            // is compared, so the folders are never held in memory whole.
            told.push_back({n, Recognize(in.View(), n).kind});
        }
        return told;
    };
    std::vector<Told> olds = tell(oldFolder, oldNames);
    const std::vector<Told> news = tell(newFolder, newNames);
    if (args.html) {  // the page's sections in the order program, comment, parameter
        // Relies on the order of the FileKind values. Files without a kind sort along with the
        // parameters and are skipped later, and the stable sort keeps names in order within a
        // kind.
        std::stable_sort(olds.begin(), olds.end(), [](const Told& x, const Told& y) {
            return x.kind.value_or(FileKind::kParameter) < y.kind.value_or(FileKind::kParameter);
        });
    }
    int status = 0;
    // Marks the new files that already have a partner, so none is compared twice; those still
    // unmarked at the end are listed as found only in the new folder.
    std::vector<bool> usedNew(news.size(), false);
    for (const Told& o : olds) {
        if (!o.kind) continue;
        std::size_t ofKind = 0, newOfKind = 0;
        for (const Told& x : olds) ofKind += x.kind == o.kind;
        std::optional<std::size_t> partner;
        for (std::size_t k = 0; k < news.size(); ++k) {
            if (news[k].kind != o.kind || usedNew[k]) continue;
            ++newOfKind;
            // When the old folder has a single file of the kind, the first free new one is taken,
            // and a later one with the same name replaces it: old x against new a and x picks a,
            // then x. When the old folder has several, only an equal name matches.
            if (news[k].name == o.name || (!partner && ofKind == 1)) partner = k;
        }
        if (partner && ofKind > 1 && news[*partner].name != o.name) partner.reset();
        if (!partner) {
            if (args.html) diffhtml::OnlyIn(out, oldFolder, o.name, *o.kind, true);
            else if (!json) out.Print("Only in {}: {} ({})\n", oldFolder, o.name, KindName(*o.kind));
            // The higher status is kept, so a difference found here never hides trouble from an
            // earlier pair.
            status = std::max(status, 1);
            continue;
        }
        usedNew[*partner] = true;
        Input ia, ib;
        if (!ReadFile(oldFolder + kFolderSeparator + o.name, ia) ||
            !ReadFile(newFolder + kFolderSeparator + news[*partner].name, ib)) {
            // An unreadable file makes the result 2, but the remaining pairs are still compared.
            status = 2;
            continue;
        }
        status = std::max(status, DiffPair(out, ia, ib, args, json, c));
    }
    // What is still unmarked has no counterpart in the old folder. In JSON mode nothing is written
    // for such a file, and only the status tells of it.
    for (std::size_t k = 0; k < news.size(); ++k) {
        if (!news[k].kind || usedNew[k]) continue;
        if (args.html) diffhtml::OnlyIn(out, newFolder, news[k].name, *news[k].kind, false);
        else if (!json) out.Print("Only in {}: {} ({})\n", newFolder, news[k].name, KindName(*news[k].kind));
        status = std::max(status, 1);
    }
    return status;
}

// ---- textconv --------------------------------------------------------------------

void ProgramTextconv(Out& out, const diff::ProgramSplit& s) {
    for (std::size_t b = 0; b < s.Blocks(); ++b) {
        // Neither block indexes nor step numbers are written. After one inserted record they would
        // differ on all the lines that follow, and git would show those as changed too.
        out.Print("block {}, {} records\n", BlockKindName(s.kinds[b]), s.RecordCount(b));
        for (std::uint32_t r = s.firstRecord[b]; r < s.firstRecord[b + 1]; ++r) {
            out.Print("  {:<13} ", RecordUseName(static_cast<RecordUse>(s.uses[r])));
            SpacedHex(out, s.RecordBytes(r, r + 1));
            out.Put('\n');
        }
    }
}

// --html: the page is never written over an input (a file given, or one of
// the folders' files), and only when no pair was trouble; it reaches its
// name whole or not at all (OutputFile.h).
int RunDiffPage(DiffArguments& a, bool folders) {
    // Gathers every path the page must not replace: the two names given and, for folders, each
    // file directly inside them.
    std::vector<std::string> inputs = a.files;
    if (folders) {
        for (const std::string& folder : a.files) {
            std::vector<std::string> names;
            if (!FolderFiles(folder, names)) return 2;
            for (const std::string& n : names) inputs.push_back(folder + kFolderSeparator + n);
        }
    }
    OutputFile page(a.output);
    // Has to come before anything is written. The result is the input that matches the output's
    // name, or an empty string when none does.
    const std::string input = page.SameFileAsInput(inputs);
    if (!input.empty()) {
        ReportError(a.output, "is the same file as the input '" + input +
                                  "': the page would replace it (name another file with -o)");
        return 2;
    }
    int status = 2;
    bool written = false;
    {
        // The inner scope ends this Out before the page is committed or abandoned below, so
        // nothing writes to the page after that decision.
        Out out(page);
        const Colors none;
        // The page is begun before the outcome is known. That does no harm, because trouble drops
        // the buffered text and abandons the page.
        diffhtml::Begin(out, a.files[0], a.files[1]);
        if (folders) {
            status = DiffFolders(out, a.files[0], a.files[1], a, false, none);
        } else {
            Input ia, ib;
            if (ReadFile(a.files[0], ia) && ReadFile(a.files[1], ib)) status = DiffPair(out, ia, ib, a, false, none);
        }
        if (status == 2) {
            out.Drop();  // on standard output too, what is still buffered is not written
        } else {
            diffhtml::End(out);
            out.Flush();
            // Asked after the flush, since a failed write may show only once the buffered text has
            // gone out.
            written = out.Good();
        }
    }
    if (status == 2) {
        page.Abandon();
        ReportError(a.output, "no page written");
        return 2;
    }
    // Commit is tried only when all the text was written. If either step fails the page is
    // abandoned and the status is 2, whatever the comparison found.
    if (!written || !page.Commit()) {
        page.Abandon();
        ReportError(a.output, "cannot write the page: " + page.Reason());
        return 2;
    }
    return status;
}

}  // namespace

// Reads a.files[0] and a.files[1] without checking, so the caller must pass two names. Conflicting
// options and a file set against a folder are refused with 2 before anything is compared.
int RunDiff(DiffArguments& a, bool json) {
    // JSON can be asked for by the caller's flag or by the command's own option; from here on both
    // count the same.
    json = json || a.json;
    if (a.html) {
        if (json || a.stat) {
            std::fprintf(stderr, "quorvane-dump: diff: --html and --%s: choose one\n", json ? "json" : "stat");
            return 2;
        }
        const bool folders = IsFolder(a.files[0]), folder2 = IsFolder(a.files[1]);
        if (folders != folder2) {
            // The index picks the name that is not a folder: if the first is the folder, the
            // message names the second.
            ReportError(a.files[folders ? 1 : 0], "is not a folder, but the other is: compare two files or two folders");
            return 2;
        }
        return RunDiffPage(a, folders);
    }
    if (json && a.stat) {
        std::fprintf(stderr, "quorvane-dump: diff: --stat and --json: choose one\n");
        return 2;
    }
    Colors c;
    // JSON is never coloured, even with "always", because escape codes would break it. "auto"
    // colours only a terminal, so piped output stays plain.
    c.on = !json && (a.color == "always" || (a.color == "auto" && StdoutIsTerminal()));
    Out out(stdout);
    // Stays 2 unless a comparison runs, which covers mixed arguments and files that cannot be
    // read.
    int status = 2;
    const bool folders = IsFolder(a.files[0]), folder2 = IsFolder(a.files[1]);
    if (folders != folder2) {
        ReportError(a.files[folders ? 1 : 0], "is not a folder, but the other is: compare two files or two folders");
    } else if (folders) {
        status = DiffFolders(out, a.files[0], a.files[1], a, json, c);
    } else {
        Input ia, ib;
        if (ReadFile(a.files[0], ia) && ReadFile(a.files[1], ib)) status = DiffPair(out, ia, ib, a, json, c);
    }
    out.Flush();
    // A failed write overrides the comparison's result, so output cut short is not taken for a
    // finished answer of 0 or 1.
    if (!out.Good()) {
        std::fprintf(stderr, "quorvane-dump: cannot write the output\n");
        return 2;
    }
    return status;
}

// Lists one file as text with one line to each record or slot, so that git can compare two
// revisions line by line. Nothing but a.files[0] is read.
int RunTextconv(DiffArguments& a) {
    Input in;
    if (!ReadFile(a.files[0], in)) return 2;
    const std::optional<FileKind> kind = KindOf(in);
    Out out(stdout);
    if (!kind) {
        // Named on stderr; the text is still written (and the status 0), so
        // that git shows a revision no reader takes instead of stopping.
        out.Write("unread: no reader accepts the file\n");
        // The bytes go out in rows of 16, the last one shorter: 40 bytes give rows of 16, 16 and
        // 8.
        for (std::size_t at = 0; at < in.size; at += kHeaderRow) {
            out.Write("  ");
            SpacedHex(out, ByteView(in.bytes.get() + at, std::min(kHeaderRow, in.size - at)));
            out.Put('\n');
        }
        out.Flush();
        return out.Good() ? 0 : 2;
    }
    try {
        switch (*kind) {
            case FileKind::kProgram: {
                diff::ProgramSplit s;
                if (!diff::SplitProgram(in.View(), s)) {
                    Refused(in, *kind, s.refusal);
                    return 2;
                }
                out.Write("program\nheader ");
                // The header gets a line of its own, so a change in it does not touch the record
                // lines.
                SpacedHex(out, s.Header());
                out.Put('\n');
                ProgramTextconv(out, s);
                break;
            }
            case FileKind::kComment: {
                const ReadResult r = RowOf(*kind).parse(in.View());
                if (r.status != Status::kOk) {
                    Refused(in, *kind, r.Why());
                    return 2;
                }
                // The view reads the block that r holds, so r has to stay in scope for as long as
                // v is used.
                const CommentView v(r.block.get(), static_cast<std::size_t>(r.length));
                out.Print("comment, slot width {}\n", v.SlotWidth());
                // Number of the entry's first slot, counted over the whole file. Slots are reached
                // by such running numbers, so the entries must be walked in order, each one moving
                // this on for the next.
                std::uint64_t first = 0;
                for (int e = 0; e < v.EntryCount(); ++e) {
                    const ByteView label = v.Label(e);
                    const std::string_view text(reinterpret_cast<const char*>(label.data()), label.size());
                    out.Write("entry ");
                    Quoted(out, text);
                    out.Print(", {} slots\n", v.SlotCount(e));
                    const std::uint32_t held = v.SlotsHeld(e, first);
                    // The loop runs to what SlotsHeld gives and not to the count printed above, so
                    // only slots the entry really holds are read.
                    for (std::uint32_t s = 0; s < held; ++s) {
                        const ByteView slot = v.Slot(static_cast<std::uint32_t>(first + s));
                        out.Write("  ");
                        // The label is repeated on every slot line, so a changed line in a git
                        // diff shows its entry even when the entry's own line is outside the
                        // context.
                        Quoted(out, text);
                        out.Print(" slot {}: ", s);
                        Quoted(out, std::string_view(reinterpret_cast<const char*>(slot.data()), slot.size()));
                        out.Put('\n');
                    }
                    first = v.FirstSlotAfter(e, first);
                }
                break;
            }
            case FileKind::kParameter: {
                const ReadResult r = RowOf(*kind).parse(in.View());
                if (r.status != Status::kOk) {
                    Refused(in, *kind, r.Why());
                    return 2;
                }
                const AddressView v(r.block.get());
                out.Write("parameter\n");
                // Every slot is listed, whatever its value, so two revisions always have the same
                // number of lines and a changed value shows on exactly one of them.
                for (int s = 0; s < AddressView::kSlots; ++s) {
                    out.Print("slot {:>2} {:<10} {}\n", s, kSlotNames[static_cast<std::size_t>(s)], v.Slot(s));
                }
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        ReportError(in.name, "out of memory");
        return 2;
    }
    out.Flush();
    return out.Good() ? 0 : 2;
}

}  // namespace quorvane::dump
