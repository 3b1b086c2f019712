/*
 * Tells program, comment and parameter files apart by running content tests from one table and
 * keeping the best verdict. The lookups by kind, by word and by name ending walk that same table.
 * Recognize takes the hint from the file's name first, then tries the rows in order; the hint
 * settles ties and can keep the loop going, but cannot make a refused kind win.
 */
#include "Kinds.h"

#include "address/AddressLayout.h"
#include "address/AddressReader.h"
#include "common/Catch.h"
#include "comment/CommentLayout.h"
#include "comment/CommentReader.h"
#include "program/ProgramLayout.h"
#include "program/ProgramReader.h"
#include "program/ProgramRecords.h"

namespace quorvane {

namespace {

// A program file fits when the reader reads it, and typically its last
// record ends where the body does.
Verdict ProgramFit(ByteView file) noexcept {
    class Nothing final : public RecordVisitor {
    public:
        bool Visit(const ProgramRecord&) override { return true; }
    } nothing;
    Verdict v;
    RecordsEnd end;
    // An exception leaving this noexcept function would end the process, so it becomes a refusal
    // here.
    QUORVANE_TRY {
        end = ViewRecords(file, nothing);
    } QUORVANE_CATCH_ALL {  // memory for the held records ran out
        v.refusal = {Status::kOutOfMemory, Place::kNone, 0, 0};
        return v;
    }
    v.refusal = end.refusal;
    if (end.refusal.status == Status::kOk) v.fit = end.reached == end.bodyLength ? Fit::kTypical : Fit::kAccepted;
    return v;
}

// Recognize compares these numbers, so the enumerators must rise from refused through accepted to
// typical.
int Rank(Fit fit) noexcept { return static_cast<int>(fit); }

bool EndsWith(std::string_view s, std::string_view tail) noexcept {
    // The size test comes first: for a 5-character name and a 12-character ending the subtraction
    // would wrap.
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

}  // namespace

const std::array<KindRow, 3> kKindRows = {{
    {FileKind::kProgram, "program", "GetLadderData", kProgramHeaderSize, kProgramHeaderSize, ".program.bin",
     ParseProgram, ParseProgram, ReadProgramFile, ProgramFit},
    {FileKind::kComment, "comment", "GetLadderCommentData", kCommentHeaderSize, kCommentHeaderSize, ".comment.bin",
     ParseComment, ParseComment, ReadCommentFile, CommentFit},
    {FileKind::kParameter, "parameter", "GetLadderAddressData", kAddressMinimumSize, 0, ".parameter.bin",
     ParseParameter, ParseParameter, ReadParameterFile, ParameterFit},
}};

const KindRow& RowOf(FileKind kind) noexcept {
    for (const KindRow& row : kKindRows) {
        if (row.kind == kind) return row;
    }
    // A value outside the enum gets the program row, so the reference is valid for any input.
    return kKindRows[0];
}

std::optional<FileKind> KindNamed(std::string_view name) noexcept {
    for (const KindRow& row : kKindRows) {
        if (name == row.name) return row.kind;
    }
    return std::nullopt;
}

std::optional<FileKind> KindHintedBy(std::string_view fileName) noexcept {
    for (const KindRow& row : kKindRows) {
        if (EndsWith(fileName, row.nameEnding)) return row.kind;
    }
    return std::nullopt;
}

Recognition Recognize(ByteView file, std::string_view fileName) noexcept {
    Recognition r;
    const std::optional<FileKind> hint = KindHintedBy(fileName);
    int best = Rank(Fit::kRefused);
    bool hinted = false;  // the best so far is the hinted kind
    // With a typical program and no hint, the loop stops before the comment row; with a parameter
    // hint, both later rows are still tried.
    for (const KindRow& row : kKindRows) {
        // Nothing later can win over a typical fit unless the name hints at it.
        if (best == Rank(Fit::kTypical) && (hinted || !hint || r.tried[static_cast<std::size_t>(*hint)])) break;
        const auto k = static_cast<std::size_t>(row.kind);
        r.tried[k] = true;
        r.verdicts[k] = row.fit(file);
        const int rank = Rank(r.verdicts[k].fit);
        if (rank == Rank(Fit::kRefused)) continue;
        const bool isHinted = hint && *hint == row.kind;
        // If program and comment are both accepted, program stays by being first, unless the name
        // ends in ".comment.bin".
        if (rank > best || (rank == best && isHinted && !hinted)) {
            best = rank;
            hinted = isHinted;
            r.kind = row.kind;
        }
    }
    return r;
}

}  // namespace quorvane
