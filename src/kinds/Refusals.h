// Every way a reader can end, as data: a stable code for programs, the words
// for people, and what the exports store through outLen. The dumper, the
// page, the inspection library and the bindings all take their words from
// here; the exports use only StoresZeroLength (Status.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/Fit.h"
#include "common/Status.h"

namespace quorvane {

struct StatusRow {
    Status status;
    const char* code;   // stable, for programs: "block_not_closed"
    const char* words;  // for people, without where it happened: "a circuit block cannot be closed"
};

// One row per status, in the enum's order.
inline constexpr StatusRow kStatusRows[] = {
    {Status::kOk, "ok", "ok"},
    {Status::kTooShort, "too_short", "the file cannot be opened or is too short"},
    {Status::kNotAProgram, "not_a_program", "header byte 42 is not 1: not a program file"},
    {Status::kRecordLengthZero, "record_length_zero", "a record has length 0"},
    {Status::kRecordCut, "record_cut", "a record is cut off by the end of the program"},
    {Status::kBlockNotClosed, "block_not_closed", "a circuit block cannot be closed"},
    {Status::kNoEntries, "no_entries", "the entry count is 0"},
    {Status::kOutsideModel, "outside_model", "the entry table does not fit the file"},
    {Status::kNoSettingsBlock, "no_settings_block", "no settings block at or after offset 256"},
    {Status::kOutOfMemory, "out_of_memory", "out of memory"},
};
inline constexpr std::size_t kStatusCount = std::size(kStatusRows);

constexpr bool StatusRowsAreInOrder() {
    for (std::size_t i = 0; i < kStatusCount; ++i) {
        if (static_cast<std::size_t>(kStatusRows[i].status) != i) return false;
    }
    return true;
}
static_assert(StatusRowsAreInOrder(), "one row per status, in the enum's order");

const StatusRow& RowOf(Status s) noexcept;

// The status in a few words ("a circuit block cannot be closed").
const char* Describe(Status s) noexcept;

const char* FitName(Fit fit) noexcept;  // "refused", "accepted", "typical"

// The place's name, for programs: "file_size", "body_offset", "entry", ...
const char* PlaceCode(Place p) noexcept;

// The refusal in words, with where it happened and what was found there:
// "a circuit block cannot be closed: its scan stopped at entry 3 with 2 open
// branches". Positions are given as the reader counts them (entries from 1,
// comment entries from 0, offsets in bytes).
std::string RefusalWords(const Refusal& why);

}  // namespace quorvane
