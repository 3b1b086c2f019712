// The diff engine on two programs made of the input (its first two bytes
// say where the old body ends, the rest of it is the new body; each gets a
// program header): when both are read, every block of both is accounted for
// once, in the new revision's order, and the operations rebuild the new file.
// The same two halves as comment and parameter files: their pieces rebuild
// the new one.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "diff/Diff.h"
#include "program/ProgramLayout.h"

namespace {

using quorvane::ByteView;
using quorvane::diff::Op;
using Bytes = std::vector<std::uint8_t>;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "diff: %s\n", what);
    std::abort();
}

void Put(Bytes& out, ByteView v) { out.insert(out.end(), v.data(), v.data() + v.size()); }

// Replays the diff as a patch: kept and moved blocks are copied from the old split, added ones
// from the new, and the result must equal the new file byte for byte. An input where either half
// does not split as a program is passed over without a failure.
void CheckPrograms(const Bytes& older, const Bytes& newer) {
    quorvane::diff::ProgramSplit a, b;
    if (!quorvane::diff::SplitProgram(ByteView(older.data(), older.size()), a) ||
        !quorvane::diff::SplitProgram(ByteView(newer.data(), newer.size()), b)) {
        return;
    }
    const quorvane::diff::ProgramDiff d = quorvane::diff::DiffPrograms(a, b);
    Bytes out;
    Put(out, d.headerSame ? a.Header() : b.Header());
    std::vector<int> oldSeen(a.Blocks(), 0);
    std::uint32_t next = 0;
    for (const quorvane::diff::BlockOp& op : d.ops) {
        // Only a kSame operation covers a run of blocks; the others stand for one block, whatever
        // their count holds.
        const std::uint32_t n = op.op == Op::kSame ? op.count : 1;
        if (op.op != Op::kAdded) {
            for (std::uint32_t k = 0; k < n; ++k) ++oldSeen.at(op.oldBlock + k);
        }
        // A removed block is counted as seen above but takes no place in the new revision, so it
        // must leave before the order check and must not advance next.
        if (op.op == Op::kRemoved) continue;
        if (op.newBlock != next) Fail("a new block out of order");
        next += n;
        switch (op.op) {
            // firstRecord is read one past the run: with oldBlock 2 and count 3, the records from
            // firstRecord[2] up to, not including, firstRecord[5] are copied.
            case Op::kSame: Put(out, a.RecordBytes(a.firstRecord[op.oldBlock], a.firstRecord[op.oldBlock + n])); break;
            case Op::kMoved: Put(out, a.BlockBytes(op.oldBlock)); break;
            case Op::kAdded: Put(out, b.BlockBytes(op.newBlock)); break;
            default: {
                // Record operations count from the start of their own block, so each side's first
                // record is added. Removed records put nothing out.
                const std::uint32_t fa = a.firstRecord[op.oldBlock], fb = b.firstRecord[op.newBlock];
                for (const quorvane::diff::RecordOp& r : op.records) {
                    if (r.op == Op::kSame) Put(out, a.RecordBytes(fa + r.oldFirst, fa + r.oldFirst + r.count));
                    if (r.op == Op::kAdded || r.op == Op::kChanged) Put(out, b.RecordBytes(fb + r.newFirst, fb + r.newFirst + r.count));
                }
            }
        }
    }
    if (next != b.Blocks()) Fail("new blocks left out");
    for (const int seen : oldSeen) {
        if (seen != 1) Fail("an old block left out or told twice");
    }
    if (out != newer) Fail("the operations do not rebuild the new file");
    if (d.Same() != (older == newer)) Fail("same, or not, wrongly");
}

void CheckPieces(const Bytes& older, const Bytes& newer) {
    quorvane::diff::CommentDiff c;
    quorvane::diff::ParameterDiff p;
    // The refusals and return values are not looked at: the two calls only have to come back on
    // arbitrary bytes.
    quorvane::Refusal ra, rb;
    (void)quorvane::diff::DiffComments(ByteView(older.data(), older.size()), ByteView(newer.data(), newer.size()), c, ra, rb);
    (void)quorvane::diff::DiffParameters(ByteView(older.data(), older.size()), ByteView(newer.data(), newer.size()), p, ra, rb);
    Bytes out;
    for (const quorvane::diff::Piece& piece :
         quorvane::diff::DiffPieces(ByteView(older.data(), older.size()), ByteView(newer.data(), newer.size()))) {
        // A literal piece carries bytes of the new file; any other is a copy from the old one, so
        // each offset belongs to its own source.
        const Bytes& from = piece.literal ? newer : older;
        const std::uint64_t at = piece.literal ? piece.newAt : piece.oldAt;
        out.insert(out.end(), from.begin() + static_cast<std::ptrdiff_t>(at),
                   from.begin() + static_cast<std::ptrdiff_t>(at + piece.length));
    }
    if (out != newer) Fail("the pieces do not rebuild the new file");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t rest = size - 2;
    // The modulus is rest + 1 so that the old body may be empty or take everything, and so that a
    // two-byte input does not divide by zero. With 12 bytes starting 0D 00, rest is 10 and cut is
    // 13 % 11 = 2: two bytes go to the old body, eight to the new.
    const std::size_t cut = (static_cast<std::size_t>(data[0]) | static_cast<std::size_t>(data[1]) << 8) % (rest + 1);
    Bytes older(quorvane::kProgramHeaderSize, 0), newer(quorvane::kProgramHeaderSize, 0);
    older[quorvane::kProgramMarkAt] = newer[quorvane::kProgramMarkAt] = quorvane::kProgramMark;
    older.insert(older.end(), data + 2, data + 2 + cut);
    newer.insert(newer.end(), data + 2 + cut, data + size);
    CheckPrograms(older, newer);
    CheckPieces(older, newer);
    return 0;
}
