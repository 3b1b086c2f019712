/*
 * Writes one HTML page that shows two revisions side by side, sent piece by piece to an Out. Begin
 * opens the document and leaves its main element open, the section writers then add one complete
 * section per call, and End closes the page, so the calls must come in that order. The splits and
 * diff results arrive ready made; the code here turns them into rows and compares bytes only to
 * pick and mark header rows, record bytes and address slots. In block tables, a diff's indices
 * count within a block while a split's records count over the whole program, so the row writers
 * add the block's first record to get from one to the other.
 */
#include "dump/DiffHtml.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "address/AddressSlots.h"
#include "dump/Output.h"
#include "dump/Readers.h"
#include "program/ProgramRecords.h"

namespace quorvane::dump::diffhtml {

namespace {

using diff::Op;

// Bytes a row of a changed header shows.
constexpr std::size_t kHeaderRow = 16;

// The class names here are the ones the functions below write, so a renamed class must change in
// both places. Being inline, the page needs no second file. The raw string ends at the first
// closing parenthesis followed by a double quote, so the CSS must not contain that pair. The print
// rules turn the sticky heads off and let table heads repeat on each sheet.
constexpr const char* kStyle = R"(<style>
:root{--add:#dafbe1;--add-ink:#116329;--rem:#ffe2e0;--rem-ink:#a40e26;--chg:#fff3b0;--chg-ink:#7a4d00;
--mov:#dcecff;--mov-ink:#0a4a9e;--rule:#c8ccd1;--muted:#5c636b}
*{box-sizing:border-box}
body{font:14px/1.4 system-ui,"Segoe UI",sans-serif;color:#1b1f24;margin:0 auto;padding:12px 16px;max-width:1600px}
h1{font-size:18px;margin:0 0 4px}h2{font-size:16px;margin:18px 0 4px}h3{font-size:14px;margin:10px 0 4px}
p{margin:2px 0 6px}.muted{color:var(--muted)}
.legend span{display:inline-block;margin-right:12px;padding:0 6px;border:1px solid var(--rule)}
code,.mono,.blocks td,.hex td{font:12.5px/1.35 ui-monospace,"DejaVu Sans Mono",Consolas,monospace}
table{border-collapse:collapse;width:100%;table-layout:fixed;margin:4px 0 10px}
td,th{padding:1px 6px;vertical-align:top;text-align:left;overflow-wrap:anywhere}
thead th{position:sticky;top:0;background:#f1f3f5;border-bottom:2px solid var(--rule);z-index:1}
.blocks col.sg{width:1.8em}.blocks col.st{width:4.6em}.blocks col.us{width:7.6em}
.blocks td.sg,.blocks th.sg{text-align:center;font-weight:bold}
.blocks td.st{text-align:right;color:var(--muted)}
.blocks .n1{border-left:2px solid var(--rule)}
tbody.op{border-top:1px solid var(--rule)}
tr.bh td{font:bold 13px/1.4 system-ui,sans-serif;padding-top:3px;padding-bottom:3px;background:#f6f8fa}
tr.bh.same td{font-weight:normal;color:var(--muted)}
tr.gap td{color:var(--muted);font-style:italic;text-align:center;background:repeating-linear-gradient(135deg,#fafbfc 0 6px,#f1f3f5 6px 12px)}
td.none{background:repeating-linear-gradient(135deg,#fff 0 5px,#eef0f2 5px 10px)}
.legend .added,td.added{background:var(--add);color:var(--add-ink)}
.legend .removed,td.removed{background:var(--rem);color:var(--rem-ink)}
.legend .changed,td.changed{background:var(--chg);color:var(--chg-ink)}
.legend .moved,td.moved{background:var(--mov);color:var(--mov-ink)}
mark{background:#f5c400;color:#000;font-weight:bold;text-decoration:underline;padding:0 1px}
.cells td.changed{font-weight:bold}
nav ul{margin:4px 0;padding-left:20px}
@media print{
*{-webkit-print-color-adjust:exact;print-color-adjust:exact}
body{max-width:none;padding:0;font-size:10pt}
thead th{position:static}thead{display:table-header-group}
.blocks td,.hex td,code{font-size:8pt}
tr{break-inside:avoid}tbody.op{break-inside:auto}h2,h3{break-after:avoid}
nav{display:none}}
</style>
)";

// Text in the page: HTML's special characters escaped; bytes kept.
void Text(Out& out, std::string_view s) {
    // Going byte by byte is sound for UTF-8, since the four escaped characters are ASCII and never
    // occur inside a multi-byte sequence. Escaping the double quote as well keeps the result valid
    // inside an attribute.
    for (const char c : s) {
        switch (c) {
            case '&': out.Write("&amp;"); break;
            case '<': out.Write("&lt;"); break;
            case '>': out.Write("&gt;"); break;
            case '"': out.Write("&quot;"); break;
            default: out.Put(c);
        }
    }
}

// A label or a slot's text as the text diff quotes it: trailing NUL and
// blank bytes left out, printable ASCII as it is, other bytes as \xNN.
void Quoted(Out& out, std::string_view s) {
    while (!s.empty() && (s.back() == '\0' || s.back() == ' ')) s.remove_suffix(1);
    // The trim above stops at the last byte that is neither NUL nor blank, so a NUL between two
    // letters stays and is shown as \x00, while an all-blank label becomes an empty pair of
    // quotes.
    out.Write("&quot;");
    for (const char c : s) {
        const auto u = static_cast<unsigned char>(c);
        // A quote or backslash in the data also goes out as hex, a quote as \x22, so it can't be
        // taken for the closing quote or for the start of an escape.
        if (u >= 0x20 && u < 0x7F && c != '"' && c != '\\') {
            // Printable bytes still pass through Text, because a label may hold < or &.
            Text(out, std::string_view(&c, 1));
        } else {
            out.Write("\\x");
            out.Hex(&u, 1);
        }
    }
    out.Write("&quot;");
}

// Bytes as spaced hex; the bytes that differ from other's (where other is
// given) marked.
void Hex(Out& out, ByteView v, const ByteView* other = nullptr) {
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (i > 0) out.Put(' ');
        // The size test comes first, so a byte with no counterpart is marked whatever its value.
        // With v = 01 02 03 and other = 01 05, the bytes 02 and 03 are marked. Surplus bytes of
        // other show up only when the caller writes that side with the roles swapped.
        const bool differs = other != nullptr && (i >= other->size() || other->U8OrZero(i) != v.U8OrZero(i));
        if (differs) out.Write("<mark>");
        out.Hex(v.data() + i, 1);
        if (differs) out.Write("</mark>");
    }
}

// Only exactly 1 takes the singular, so zero reads "0 records".
const char* Plural(std::uint64_t n, const char* one, const char* many) { return n == 1 ? one : many; }

// "block 3 · steps 8-11 · 4 records"
void BlockTitle(Out& out, const diff::ProgramSplit& s, std::uint32_t block) {
    // firstRecord needs an entry after the last block, because a block ends where the next begins:
    // with {0, 4, 9}, block 1 covers records 4 to 8. The block must hold at least one record, or
    // the index of its last record would fall before its first.
    const std::uint32_t first = s.steps[s.firstRecord[block]];
    const std::uint32_t last = s.steps[s.firstRecord[block + 1] - 1];
    const std::uint32_t records = s.RecordCount(block);
    // A block whose first and last records share a step gets "step 8" and not "steps 8-8".
    if (first == last) out.Print("block {} · step {}", block, first);
    else out.Print("block {} · steps {}-{}", block, first, last);
    out.Print(" · {} {}", records, Plural(records, "record", "records"));
}

// The four cells of a record on one side.
// side: the cells' class; right: the new revision's cells (a rule on their left).
void RecordCells(Out& out, const char* side, bool right, char sign, const diff::ProgramSplit& s,
                 std::uint32_t record, const ByteView* other = nullptr) {
    // The side's name is the class of all four cells, which gives them their colour. The n1 class
    // draws the line between old and new, and a blank sign leaves the sign cell empty. The record
    // number counts over the whole split, not within its block.
    out.Print("<td class=\"sg {0}{1}\">{2}</td><td class=\"st {0}\">{3}</td><td class=\"us {0}\">{4}</td>"
              "<td class=\"by {0}\">",
              side, right ? " n1" : "", sign == ' ' ? "" : std::string(1, sign), s.steps[record],
              RecordUseName(static_cast<RecordUse>(s.uses[record])));
    Hex(out, s.RecordBytes(record, record + 1), other);
    out.Write("</td>");
}

// The span of 4 stands for the sign, step, use and bytes cells, so a row with one side missing
// still fills the table's eight columns. The second form carries the dividing line and belongs on
// the right.
void NoCells(Out& out) { out.Write("<td class=\"none\" colspan=\"4\"></td>"); }
void NoCellsNew(Out& out) { out.Write("<td class=\"none n1\" colspan=\"4\"></td>"); }

// A record row: data-op and the record's index within its block on each side
// (-1 where it has none).
void RecordRow(Out& out, const char* op, std::int64_t oldIndex, std::int64_t newIndex) {
    // Zero is a real index, so the tests are for 0 and up; a negative index leaves its attribute
    // out. The row stays open, and the caller writes eight columns of cells and then closes it.
    out.Print("<tr class=\"rec {}\" data-op=\"{}\"", op, op);
    if (oldIndex >= 0) out.Print(" data-old=\"{}\"", oldIndex);
    if (newIndex >= 0) out.Print(" data-new=\"{}\"", newIndex);
    out.Write(">");
}

// The words in what are written unescaped and must already agree with the count in number.
void Gap(Out& out, std::uint64_t count, const char* what) {
    out.Print("<tr class=\"gap\"><td colspan=\"8\">… {} {} the same</td></tr>\n", count, what);
}

// Writes the i-th pair of an unchanged run. The row gets indices within the block and the cells
// get indices within the split: with firstA = 40, r.oldFirst = 2 and i = 1, the row says 3 and the
// cells come from record 43.
void SameRecords(Out& out, const diff::ProgramSplit& a, const diff::ProgramSplit& b, std::uint32_t firstA,
                 std::uint32_t firstB, const diff::RecordOp& r, std::uint32_t i) {
    RecordRow(out, "same", r.oldFirst + i, r.newFirst + i);
    RecordCells(out, "same", false, ' ', a, firstA + r.oldFirst + i);
    RecordCells(out, "same", true, ' ', b, firstB + r.newFirst + i);
    out.Write("</tr>\n");
}

// Writes one table body for a pair of matched blocks: a title row, then the record runs in the
// order the diff gives them. Long unchanged runs are shortened to the context, while changed,
// added and removed records are all shown.
void ChangedBlock(Out& out, const diff::ProgramSplit& a, const diff::ProgramSplit& b, const diff::BlockOp& op,
                  unsigned context) {
    std::uint32_t changed = 0;
    // A changed pair counts once, not once per side: runs of 5 same, 2 changed and 1 added give 3.
    for (const diff::RecordOp& r : op.records) changed += r.op == Op::kSame ? 0 : r.count;
    out.Print("<tbody class=\"op changed\" data-op=\"changed\" data-old=\"{}\" data-new=\"{}\">\n", op.oldBlock,
              op.newBlock);
    out.Write("<tr class=\"bh\"><td class=\"changed\" colspan=\"4\">~ ");
    BlockTitle(out, a, op.oldBlock);
    out.Write("</td><td class=\"changed n1\" colspan=\"4\">~ ");
    BlockTitle(out, b, op.newBlock);
    // The similarity is a fraction, rounded to a whole percentage: 0.874 prints as 87% alike.
    out.Print(" — changed: {} {}, {}% alike</td></tr>\n", changed, Plural(changed, "record", "records"),
              std::lround(op.similarity * 100));
    // Record runs give offsets from the start of their block, so these two bases are added
    // wherever a split is read.
    const std::uint32_t firstA = a.firstRecord[op.oldBlock], firstB = b.firstRecord[op.newBlock];
    for (std::size_t k = 0; k < op.records.size(); ++k) {
        const diff::RecordOp& r = op.records[k];
        switch (r.op) {
            case Op::kSame: {
                // Context is shown only next to a change: after the previous run if there is one,
                // and before the next run if there is one. Taking the first part off the count
                // keeps the two from overlapping. With context 3, a middle run of 10 shows 3, a
                // gap of 4, then 3; a middle run of 5 shows 3 and 2 with no gap; an opening run of
                // 10 shows only its last 3.
                const std::uint32_t after = k > 0 ? std::min<std::uint32_t>(context, r.count) : 0;
                const std::uint32_t before =
                    k + 1 < op.records.size() ? std::min<std::uint32_t>(context, r.count - after) : 0;
                for (std::uint32_t i = 0; i < after; ++i) SameRecords(out, a, b, firstA, firstB, r, i);
                if (r.count > after + before) {
                    const std::uint32_t n = r.count - after - before;
                    Gap(out, n, Plural(n, "record", "records"));
                }
                // Starts where the gap ended; with before at 0 the loop does nothing.
                for (std::uint32_t i = r.count - before; i < r.count; ++i) SameRecords(out, a, b, firstA, firstB, r, i);
                break;
            }
            case Op::kRemoved:
                for (std::uint32_t i = 0; i < r.count; ++i) {
                    // Only the old side has an index and cells here; the new side is filled with
                    // the striped blank.
                    RecordRow(out, "removed", r.oldFirst + i, -1);
                    RecordCells(out, "removed", false, '-', a, firstA + r.oldFirst + i);
                    NoCellsNew(out);
                    out.Write("</tr>\n");
                }
                break;
            case Op::kAdded:
                for (std::uint32_t i = 0; i < r.count; ++i) {
                    RecordRow(out, "added", -1, r.newFirst + i);
                    // The blank comes first, since the old revision's four columns are on the
                    // left.
                    NoCells(out);
                    RecordCells(out, "added", true, '+', b, firstB + r.newFirst + i);
                    out.Write("</tr>\n");
                }
                break;
            // What is left is a run of changed records, paired by position: the i-th old record of
            // the run stands beside the i-th new one, so one count serves both sides.
            default:
                for (std::uint32_t i = 0; i < r.count; ++i) {
                    // RecordBytes takes a start and an end that is not included, hence the + 1 for
                    // a single record.
                    const ByteView older = a.RecordBytes(firstA + r.oldFirst + i, firstA + r.oldFirst + i + 1);
                    const ByteView newer = b.RecordBytes(firstB + r.newFirst + i, firstB + r.newFirst + i + 1);
                    RecordRow(out, "changed", r.oldFirst + i, r.newFirst + i);
                    // Each side is given the other's bytes, so the differing bytes are marked in
                    // both cells. The views are named variables because RecordCells takes a
                    // pointer to them.
                    RecordCells(out, "changed", false, '~', a, firstA + r.oldFirst + i, &newer);
                    RecordCells(out, "changed", true, '~', b, firstB + r.newFirst + i, &older);
                    out.Write("</tr>\n");
                }
                break;
        }
    }
    out.Write("</tbody>\n");
}

// A block alone on its side (added or removed), every record shown.
void LoneBlock(Out& out, const diff::ProgramSplit& s, std::uint32_t block, bool added) {
    // This word is the CSS class, the data-op value and the text shown in the title row, so
    // changing it changes all three.
    const char* op = added ? "added" : "removed";
    out.Print("<tbody class=\"op {0}\" data-op=\"{0}\" data-{1}=\"{2}\">\n", op, added ? "new" : "old", block);
    out.Write("<tr class=\"bh\">");
    // The blank half goes before the title for an added block and after it for a removed one,
    // which keeps old on the left and new on the right.
    if (added) NoCells(out);
    out.Print("<td class=\"{}{}\" colspan=\"4\">{} ", op, added ? " n1" : "", added ? '+' : '-');
    BlockTitle(out, s, block);
    out.Print(" — {}</td>", op);
    if (!added) NoCellsNew(out);
    out.Write("</tr>\n");
    // Here r counts over the whole split, as RecordCells needs, while i counts from 0 within the
    // block.
    for (std::uint32_t r = s.firstRecord[block], i = 0; r < s.firstRecord[block + 1]; ++r, ++i) {
        RecordRow(out, op, added ? -1 : i, added ? i : -1);
        if (added) {
            NoCells(out);
            RecordCells(out, "added", true, '+', s, r);
        } else {
            RecordCells(out, "removed", false, '-', s, r);
            NoCellsNew(out);
        }
        out.Write("</tr>\n");
    }
    out.Write("</tbody>\n");
}

// Each title is built from its own split, since a block that did not change may still have another
// number in the new revision. Its records are not listed.
void SameBlockRow(Out& out, const diff::ProgramSplit& a, const diff::ProgramSplit& b, std::uint32_t oldBlock,
                  std::uint32_t newBlock) {
    out.Write("<tr class=\"bh same\"><td colspan=\"4\">");
    BlockTitle(out, a, oldBlock);
    out.Write("</td><td class=\"n1\" colspan=\"4\">");
    BlockTitle(out, b, newBlock);
    out.Write(" — same</td></tr>\n");
}

// Rows of 16 bytes of two headers, those that differ, the bytes marked.
void HeaderTable(Out& out, ByteView a, ByteView b) {
    // Counts over the longer header, so a position that only one side has is a change: headers of
    // 32 and 30 bytes that otherwise agree give 2.
    std::size_t changed = 0;
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        changed += i >= a.size() || i >= b.size() || a.U8OrZero(i) != b.U8OrZero(i);
    }
    out.Print("<h3>Header: {} of {} bytes changed</h3>\n<table class=\"hex\"><colgroup><col style=\"width:5em\">"
              "<col><col></colgroup>\n<thead><tr><th>offset</th><th>old</th><th>new</th></tr></thead><tbody>\n",
              changed, b.size());
    for (std::size_t row = 0; row < std::max(a.size(), b.size()); row += kHeaderRow) {
        // Lengths are cut to what each header still has: 20 bytes give 4 at row 16 and none at row
        // 32. Testing the size before subtracting keeps the unsigned difference from wrapping, and
        // a view left empty stands for a side that has ended.
        ByteView ra, rb;
        (void)a.Sub(row, std::min(kHeaderRow, a.size() > row ? a.size() - row : 0), ra);
        (void)b.Sub(row, std::min(kHeaderRow, b.size() > row ? b.size() - row : 0), rb);
        // Rows of unequal length differ without a look at their bytes, so the loop below runs only
        // on equal lengths and its index is valid in both.
        bool differs = ra.size() != rb.size();
        for (std::size_t i = 0; i < ra.size() && !differs; ++i) differs = ra.U8OrZero(i) != rb.U8OrZero(i);
        // Rows that agree are dropped with no gap line; the hex offset in the first column shows
        // where rows are missing.
        if (!differs) continue;
        out.Print("<tr class=\"changed\"><td>~ {:04X}</td><td class=\"changed\">", row);
        Hex(out, ra, &rb);
        out.Write("</td><td class=\"changed\">");
        Hex(out, rb, &ra);
        out.Write("</td></tr>\n");
    }
    out.Write("</tbody></table>\n");
}

// Opens the section and leaves it open, so each path through a caller must write the closing tag.
// The kind's name is used unescaped as class, data-kind and heading, while the file names go
// through Text.
void SectionHead(Out& out, std::string_view oldName, std::string_view newName, FileKind kind) {
    out.Print("<section class=\"pair {}\" data-kind=\"{}\">\n<h2>{}: <code>", KindName(kind), KindName(kind),
              KindName(kind));
    Text(out, oldName);
    out.Write("</code> → <code>");
    Text(out, newName);
    out.Write("</code></h2>\n");
}

// Capped at the file's size, so a file shorter than its kind's header yields the bytes it has.
ByteView HeaderOf(ByteView file, FileKind kind) {
    ByteView h;
    (void)file.Sub(0, std::min<std::size_t>(RowOf(kind).headerSize, file.size()), h);
    return h;
}

}  // namespace

void Begin(Out& out, std::string_view oldName, std::string_view newName) {
    // The charset is declared ahead of the title because the title already holds an arrow and file
    // names whose bytes are passed on unchanged.
    out.Write("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
              "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
              "<meta name=\"generator\" content=\"quorvane-dump diff --html\">\n<title>");
    Text(out, oldName);
    out.Write(" → ");
    Text(out, newName);
    out.Write("</title>\n");
    out.Write(kStyle);
    out.Write("</head>\n<body>\n<header>\n<h1>What changed: <code>");
    Text(out, oldName);
    out.Write("</code> (old, left) → <code>");
    Text(out, newName);
    // The signs and classes in this legend are the ones the rows below use, so both must be kept
    // alike.
    out.Write("</code> (new, right)</h1>\n"
              "<p class=\"legend\"><span class=\"added\">+ added</span><span class=\"removed\">- removed</span>"
              "<span class=\"changed\">~ changed (<mark>bytes</mark> that differ)</span>"
              "<span class=\"moved\">» moved</span><span>… the same, counted</span></p>\n"
              "<p class=\"muted\">Blocks, records, entries and slots count from 0. Records: step, use, bytes in "
              "hex.</p>\n</header>\n<main>\n");
}

// Closes the main, body and html elements that Begin left open; a section written after this would
// fall outside the document.
void End(Out& out) { out.Write("</main>\n</body>\n</html>\n"); }

// Writes the blocks in the order of d.ops, one table body for each operation. The context limits
// both the unchanged blocks around a changed one and the unchanged records inside it.
void Program(Out& out, std::string_view oldName, std::string_view newName, const diff::ProgramSplit& a,
             const diff::ProgramSplit& b, const diff::ProgramDiff& d, unsigned context) {
    SectionHead(out, oldName, newName, FileKind::kProgram);
    const diff::Counts& n = d.counts;
    out.Print("<p class=\"counts\">old {} blocks, {} records; new {} blocks, {} records. Blocks: {} changed, {} added, "
              "{} removed, {} moved, {} same. Records: {} changed, {} added, {} removed{}.</p>\n",
              a.Blocks(), a.Records(), b.Blocks(), b.Records(), n.blocksChanged, n.blocksAdded, n.blocksRemoved,
              n.blocksMoved, n.blocksSame, n.recordsChanged, n.recordsAdded, n.recordsRemoved,
              d.headerSame ? "" : "; header changed");
    if (!d.headerSame) HeaderTable(out, a.Header(), b.Header());
    out.Write("<table class=\"blocks\"><colgroup><col class=\"sg\"><col class=\"st\"><col class=\"us\"><col>"
              "<col class=\"sg\"><col class=\"st\"><col class=\"us\"><col></colgroup>\n<thead><tr>"
              "<th colspan=\"4\">old: ");
    Text(out, oldName);
    out.Write("</th><th class=\"n1\" colspan=\"4\">new: ");
    Text(out, newName);
    out.Write("</th></tr></thead>\n");
    // Where a moved block stood in the old revision, a line says where it went.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> movedFrom;  // old block, new block; by old block
    for (const diff::BlockOp& op : d.ops) {
        if (op.op == Op::kMoved) movedFrom.emplace_back(op.oldBlock, op.newBlock);
    }
    // The operations need not list moved blocks by their old number, and the single forward pass
    // of awayUpTo relies on that order.
    std::sort(movedFrom.begin(), movedFrom.end());
    std::size_t nextMoved = 0;
    // Writes the lines for moved blocks that stood before oldBlock and were not yet written;
    // nextMoved only goes forward, so none appears twice. With moves (2 to 7) and (5 to 1), a call
    // with 4 writes the line for block 2, and the line for block 5 waits for a later call.
    const auto awayUpTo = [&](std::uint32_t oldBlock) {
        for (; nextMoved < movedFrom.size() && movedFrom[nextMoved].first < oldBlock; ++nextMoved) {
            // This body has neither the op class nor data attributes, because the move itself is
            // written as an operation at its new place.
            out.Write("<tbody class=\"away\"><tr class=\"bh\"><td class=\"moved\" colspan=\"4\">» ");
            BlockTitle(out, a, movedFrom[nextMoved].first);
            out.Print(" — moved away: new block {}</td><td class=\"none n1\" colspan=\"4\"></td></tr></tbody>\n",
                      movedFrom[nextMoved].second);
        }
    };
    for (std::size_t k = 0; k < d.ops.size(); ++k) {
        const diff::BlockOp& op = d.ops[k];
        // Only these three follow the old revision's order. An added block has no old number, and
        // a moved block's number is out of sequence and would bring out the lines of other blocks
        // too early.
        if (op.op == Op::kSame || op.op == Op::kChanged || op.op == Op::kRemoved) awayUpTo(op.oldBlock);
        switch (op.op) {
            case Op::kSame: {
                out.Print("<tbody class=\"op same\" data-op=\"same\" data-old=\"{}\" data-new=\"{}\" data-count=\"{}\">\n",
                          op.oldBlock, op.newBlock, op.count);
                // The same split as for records in ChangedBlock, here over blocks. If this run is
                // the only operation, both parts are 0 and all its blocks go into the gap line.
                const std::uint32_t head = k > 0 ? std::min<std::uint32_t>(context, op.count) : 0;
                const std::uint32_t tail =
                    k + 1 < d.ops.size() ? std::min<std::uint32_t>(context, op.count - head) : 0;
                for (std::uint32_t i = 0; i < head; ++i) SameBlockRow(out, a, b, op.oldBlock + i, op.newBlock + i);
                if (op.count > head + tail) {
                    const std::uint32_t gap = op.count - head - tail;
                    // Here n is a block number and hides the counts of the same name outside. With
                    // op.oldBlock = 10, a head of 3 and a gap of 4, the old range printed is
                    // 13-16.
                    const std::uint32_t o = op.oldBlock + head, n = op.newBlock + head;
                    if (gap == 1) {
                        out.Print("<tr class=\"gap\"><td colspan=\"8\">… 1 block the same (old {}, new {})</td></tr>\n",
                                  o, n);
                    } else {
                        out.Print("<tr class=\"gap\"><td colspan=\"8\">… {} blocks the same (old {}-{}, new {}-{})</td>"
                                  "</tr>\n", gap, o, o + gap - 1, n, n + gap - 1);
                    }
                }
                for (std::uint32_t i = op.count - tail; i < op.count; ++i) {
                    SameBlockRow(out, a, b, op.oldBlock + i, op.newBlock + i);
                }
                out.Write("</tbody>\n");
                break;
            }
            case Op::kMoved:
                // A moved block gets its two titles and no records; each half names the block's
                // place in the other revision.
                out.Print("<tbody class=\"op moved\" data-op=\"moved\" data-old=\"{}\" data-new=\"{}\">\n"
                          "<tr class=\"bh\"><td class=\"moved\" colspan=\"4\">» ",
                          op.oldBlock, op.newBlock);
                BlockTitle(out, a, op.oldBlock);
                out.Print(" — moved to new block {}</td><td class=\"moved n1\" colspan=\"4\">» ", op.newBlock);
                BlockTitle(out, b, op.newBlock);
                out.Print(" — moved from old block {}</td></tr>\n</tbody>\n", op.oldBlock);
                break;
            case Op::kChanged: ChangedBlock(out, a, b, op, context); break;
            case Op::kAdded: LoneBlock(out, b, op.newBlock, true); break;
            case Op::kRemoved: LoneBlock(out, a, op.oldBlock, false); break;
        }
    }
    // The number of old blocks is above every old block number, so this brings out the lines still
    // waiting, such as one for a block that was last in the old file. It must come before the
    // table is closed.
    awayUpTo(static_cast<std::uint32_t>(a.Blocks()));
    out.Write("</table>\n</section>\n");
}

// Writes a table body per changed entry, with its changed slots below it. The file header gets a
// byte table of its own, but a change in the buffer's head fields is only mentioned in the counts
// line.
void Comment(Out& out, std::string_view oldName, std::string_view newName, ByteView older, ByteView newer,
             const diff::CommentDiff& d) {
    SectionHead(out, oldName, newName, FileKind::kComment);
    std::size_t slots = 0;
    for (const diff::EntryChange& e : d.entries) slots += e.slots.size();
    out.Print("<p class=\"counts\">Entries: {} changed; slots: {} changed{}{}.</p>\n", d.entries.size(), slots,
              d.headerSame ? "" : "; header changed", d.headSame ? "" : "; the buffer's head fields changed");
    if (!d.headerSame) HeaderTable(out, HeaderOf(older, FileKind::kComment), HeaderOf(newer, FileKind::kComment));
    // This path returns early and so closes the section itself. The sentence about other bytes is
    // true only of files that differ, so a pair with equal bytes belongs in Identical.
    if (d.entries.empty()) {
        if (d.headerSame && d.headSame) out.Write("<p>No entry or slot changed; other bytes of the file did.</p>\n");
        out.Write("</section>\n");
        return;
    }
    out.Write("<table class=\"cells\"><colgroup><col style=\"width:2em\"><col style=\"width:18em\">"
              "<col style=\"width:5em\"><col><col></colgroup>\n<thead><tr><th></th><th>entry</th><th>slot</th>"
              "<th>old</th><th>new</th></tr></thead>\n");
    for (const diff::EntryChange& e : d.entries) {
        // For an entry, kMoved is shown as "renamed". It shares the ~ sign and the changed colour,
        // so the word and data-op are what tell it from a changed entry.
        const char* op = e.op == Op::kMoved ? "renamed" : diff::OpName(e.op);
        const char sign = e.op == Op::kAdded ? '+' : e.op == Op::kRemoved ? '-' : '~';
        out.Print("<tbody class=\"op {0}\" data-op=\"{0}\"", op);
        if (e.oldEntry >= 0) out.Print(" data-old=\"{}\"", e.oldEntry);
        if (e.newEntry >= 0) out.Print(" data-new=\"{}\"", e.newEntry);
        const char* cls = e.op == Op::kAdded ? "added" : e.op == Op::kRemoved ? "removed" : "changed";
        out.Print(">\n<tr class=\"bh\"><td class=\"{}\">{}</td><td colspan=\"2\" class=\"{}\">", cls, sign, cls);
        // A negative entry means that side has none, so an added entry reads: entry - → entry 5
        // "NAME".
        const auto name = [&](std::int32_t entry, const std::string& label) {
            if (entry < 0) {
                out.Write("entry -");
                return;
            }
            out.Print("entry {} ", entry);
            Quoted(out, label);
        };
        name(e.oldEntry, e.oldLabel);
        out.Write(" → ");
        name(e.newEntry, e.newLabel);
        out.Print("</td><td colspan=\"2\" class=\"{}\">{}", cls, op);
        if (e.op == Op::kChanged) out.Print(": {} {}", e.slots.size(), Plural(e.slots.size(), "slot", "slots"));
        out.Write("</td></tr>\n");
        // The slots are listed whatever the entry's operation is, and each has a state of its own:
        // an entry marked changed can hold slots that were added or removed.
        for (const diff::SlotChange& s : e.slots) {
            const char* row = !s.inOld ? "added" : !s.inNew ? "removed" : "changed";
            const char rowSign = !s.inOld ? '+' : !s.inNew ? '-' : '~';
            out.Print("<tr class=\"slot {0}\" data-op=\"{0}\" data-slot=\"{1}\"><td class=\"{0}\">{2}</td><td></td>"
                      "<td class=\"{0}\">{1}</td>",
                      row, s.slot, rowSign);
            // A side without the slot gets the striped blank and no text, which sets it apart from
            // a slot that is there but blank, shown as an empty pair of quotes.
            out.Print("<td class=\"{}\">", s.inOld ? row : "none");
            if (s.inOld) Quoted(out, s.oldText);
            out.Print("</td><td class=\"{}\">", s.inNew ? row : "none");
            if (s.inNew) Quoted(out, s.newText);
            out.Write("</td></tr>\n");
        }
        out.Write("</tbody>\n");
    }
    out.Write("</table>\n</section>\n");
}

// Shows all address slots when both files can be parsed, so that a changed value is seen among its
// neighbours; otherwise it shows just the slots the diff lists.
void Parameter(Out& out, std::string_view oldName, std::string_view newName, ByteView older, ByteView newer,
               const diff::ParameterDiff& d) {
    SectionHead(out, oldName, newName, FileKind::kParameter);
    out.Print("<p class=\"counts\">Address slots: {} changed.</p>\n", d.slots.size());
    const ReadResult ra = RowOf(FileKind::kParameter).parse(older);
    const ReadResult rb = RowOf(FileKind::kParameter).parse(newer);
    // Both reads must succeed, because a row needs a value from each side.
    const bool whole = ra.status == Status::kOk && rb.status == Status::kOk;
    out.Write("<table class=\"cells\"><colgroup><col style=\"width:2em\"><col style=\"width:4em\">"
              "<col style=\"width:12em\"><col><col></colgroup>\n<thead><tr><th></th><th>slot</th><th>name</th>"
              "<th>old</th><th>new</th></tr></thead>\n<tbody>\n");
    // Whether a row is changed is decided from the two values, so the same code serves the full
    // table and the short one. The slot indexes kSlotNames directly and must lie within it.
    const auto row = [&](std::uint32_t slot, std::uint16_t oldValue, std::uint16_t newValue) {
        const bool changed = oldValue != newValue;
        const char* cls = changed ? "changed" : "same";
        out.Print("<tr class=\"slot {0}\" data-op=\"{0}\" data-slot=\"{1}\"><td class=\"{0}\">{2}</td><td>{1}</td>"
                  "<td><code>{3}</code></td><td class=\"{0}\">{4}</td><td class=\"{0}\">{5}</td></tr>\n",
                  cls, slot, changed ? "~" : "", kSlotNames[slot], oldValue, newValue);
    };
    if (whole) {
        const AddressView va(ra.block.get()), vb(rb.block.get());
        for (int s = 0; s < AddressView::kSlots; ++s) row(static_cast<std::uint32_t>(s), va.Slot(s), vb.Slot(s));
    } else {
        for (const diff::SlotValueChange& s : d.slots) row(s.slot, s.oldValue, s.newValue);
    }
    out.Write("</tbody></table>\n");
    // As in Comment, this is true only if the caller has already found that the files differ.
    if (d.slots.empty()) out.Write("<p>No address slot changed; other bytes of the file did.</p>\n");
    out.Write("</section>\n");
}

// Takes the caller's word that the bytes are equal; nothing is compared here.
void Identical(Out& out, std::string_view oldName, std::string_view newName, FileKind kind) {
    SectionHead(out, oldName, newName, kind);
    out.Write("<p class=\"counts\">The same: the two files have the same bytes.</p>\n</section>\n");
}

// Writes its own heading because SectionHead needs two names. A file found only in the old folder
// is classed as removed with a minus sign, and one found only in the new folder as added with a
// plus sign.
void OnlyIn(Out& out, std::string_view folder, std::string_view name, FileKind kind, bool inOld) {
    out.Print("<section class=\"only {}\" data-kind=\"{}\">\n<h2>{}: only in the {} folder <code>", inOld ? "removed" : "added",
              KindName(kind), KindName(kind), inOld ? "old" : "new");
    Text(out, folder);
    out.Write("</code>: <code>");
    Text(out, name);
    out.Print("</code></h2>\n<p class=\"counts {}\">{} {} file with no partner in the other folder.</p>\n</section>\n",
              inOld ? "removed" : "added", inOld ? "- a" : "+ a", KindName(kind));
}

}  // namespace quorvane::dump::diffhtml
