/*
 * Turns statuses, fits and places into text, from short fixed words up to a full sentence about
 * one refusal. RefusalWords starts from the status's words and lets the place decide what the
 * refusal's two numbers, where and value, mean. The other lookups return pointers or references to
 * static data, which callers need not free; RefusalWords builds a new string, so it can throw when
 * memory runs out.
 */
#include "Refusals.h"

#include "common/Fit.h"
#include "program/ProgramLayout.h"

namespace quorvane {

namespace {

std::string Number(std::uint64_t v) { return std::to_string(v); }
// Values go through here because they can be negative: as unsigned, -1 would print as a huge
// number.
std::string Signed(std::int64_t v) { return std::to_string(v); }

}  // namespace

const StatusRow& RowOf(Status s) noexcept {
    const auto i = static_cast<std::size_t>(s);
    // The status is itself the index, which holds because the rows stand in enum order; a value
    // past the table gets the out-of-memory row.
    return kStatusRows[i < kStatusCount ? i : static_cast<std::size_t>(Status::kOutOfMemory)];
}

const char* Describe(Status s) noexcept { return RowOf(s).words; }

const char* FitName(Fit fit) noexcept {
    switch (fit) {
        case Fit::kRefused: return "refused";
        case Fit::kAccepted: return "accepted";
        case Fit::kTypical: return "typical";
    }
    return "refused";
}

const char* PlaceCode(Place p) noexcept {
    switch (p) {
        case Place::kNone: return "none";
        case Place::kFileSize: return "file_size";
        case Place::kFileOffset: return "file_offset";
        case Place::kBodyOffset: return "body_offset";
        case Place::kEntry: return "entry";
        case Place::kCommentCount: return "comment_count";
        case Place::kCommentEntry: return "comment_entry";
        case Place::kSlotTotal: return "slot_total";
    }
    return "none";
}

std::string RefusalWords(const Refusal& r) {
    const std::string what = Describe(r.status);
    switch (r.place) {
        case Place::kNone: return what;
        case Place::kFileSize:
            return "the file is too short: " + Number(r.where) + " bytes, where at least " + Signed(r.value) +
                   " are needed";
        case Place::kFileOffset:
            // Two refusals share this place: here value is the byte found, below it is the offset
            // the search began at.
            if (r.status == Status::kNotAProgram) {
                return "header byte " + Number(r.where) + " is " + Signed(r.value) + ", not " +
                       Number(kProgramMark) + ": not a program file";
            }
            return what + ": the search from offset " + Signed(r.value) + " reached the end of the file at offset " +
                   Number(r.where);
        // Body offsets count from behind the header, so body offset 0 is file offset
        // kProgramHeaderSize.
        case Place::kBodyOffset:
            return what + ": the record at body offset " + Number(r.where) + " (file offset " +
                   Number(r.where + kProgramHeaderSize) + ") has length byte " + Signed(r.value);
        case Place::kEntry:
            return what + ": its scan stopped at entry " + Number(r.where) + " with " + Signed(r.value) +
                   (r.value == 1 ? " open branch" : " open branches");
        // For a positive count, where holds the body's size, not a position; for 0 the status's
        // words already say it all.
        case Place::kCommentCount:
            if (r.value < 0) return what + ": the entry count is " + Signed(r.value);
            if (r.value == 0) return what;
            return what + ": a body of " + Number(r.where) + " bytes cannot hold " + Signed(r.value) +
                   " entries and the trailer";
        case Place::kCommentEntry:
            return what + ": entry " + Number(r.where) + " has a slot count of " + Signed(r.value);
        case Place::kSlotTotal: return what + ": the slot total is " + Signed(r.value);
    }
    return what;
}

}  // namespace quorvane
