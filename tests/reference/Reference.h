// The three readers written again, straight from their rules, as plainly as
// possible: whole file in, what the caller sees out. Nothing here is shared
// with the library, so a fault in one cannot hide the same fault in the other.
//
// Where the rules leave a choice to the implementer, these readers make the
// library's documented choice:
// - program: a record whose length byte is 0, or whose code byte (or, with a
//   length of 4 or more, its step-count byte) lies past the end of the body,
//   refuses the file with null and outLen 0; so does such a record in the
//   skip phase. The marking reads a byte 2 or byte 4 past the end of the
//   record area as 0.
// - comment: a body too short for its count, a negative count, a body too
//   short for the entries and the trailer, a negative slot count, a slot
//   total below 1 or above 2^31 - 1: null with outLen untouched. Slot bytes
//   past the end of the body are copied as 0.
// - every reader: a result longer than 2^31 - 1 bytes is refused, outLen
//   untouched (memory is taken to be plentiful otherwise).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Notes.h"

namespace quorvane::reference {

// What a caller of an export sees.
struct Outcome {
    bool null = true;
    bool lengthStored = false;        // whether outLen was written
    std::int32_t length = 0;          // the value written, when lengthStored
    std::vector<std::uint8_t> bytes;  // the first length bytes of the block, when not null

    bool operator==(const Outcome&) const = default;
};

// The outcomes the readers give; the last two say what the caller sees on a refusal.
Outcome Success(std::vector<std::uint8_t> bytes);
Outcome RefusedUntouched();
Outcome RefusedWithZero();

// A short description for failure messages: "null, outLen untouched",
// "null, outLen 0" or "77 bytes: 30 00 00 ..." (the first differing byte marked
// when other is given).
std::string Describe(const Outcome& o, const Outcome* other = nullptr);

// Each reader appends to notes, when given, the edges of its rules that the
// file reached (Notes.h).

// The program file reader (68-byte header, byte 42 = 1, records, step index, block marks).
Outcome ReadProgram(const std::uint8_t* file, std::size_t size, Notes* notes = nullptr);

// Every record of a program file's body as the program reader's walk reads
// it: what the walk did with it ("indexed", "skipped", "skipped_along",
// "unindexed", "refused"), its entry and step value (indexed) or the step
// counter (others); and, when the walk went through to the marking, each
// entry's marks, its block (from 1) and the open count its block's scan held
// after it, as the block scans run one after another. Where a scan cannot
// close its block, the entries it examined have that block's number and its
// counts; the entries after where it stopped have block 0 and count 0.
struct ProgramRecordInfo {
    std::uint32_t offset = 0;
    std::uint8_t length = 0;
    std::uint8_t code = 0;
    std::string use;
    std::uint32_t entry = 0;
    std::uint32_t step = 0;
    bool walkRefused = false;  // this record stopped the walk
    bool marked = false;       // the marking ran: flags, block and open below are its
    std::uint16_t flags = 0;
    std::uint32_t block = 0;
    std::int32_t open = 0;
};
std::vector<ProgramRecordInfo> ProgramRecords(const std::uint8_t* file, std::size_t size);

// The comment file reader (72-byte header, entry table, slots of at most 32 bytes).
Outcome ReadComment(const std::uint8_t* file, std::size_t size, Notes* notes = nullptr);

// The parameter file reader (scan from 256 for one settings block; 50-byte table).
Outcome ReadParameter(const std::uint8_t* file, std::size_t size, Notes* notes = nullptr);

inline Outcome ReadProgram(const std::vector<std::uint8_t>& f, Notes* notes = nullptr) {
    return ReadProgram(f.data(), f.size(), notes);
}
inline Outcome ReadComment(const std::vector<std::uint8_t>& f, Notes* notes = nullptr) {
    return ReadComment(f.data(), f.size(), notes);
}
inline Outcome ReadParameter(const std::vector<std::uint8_t>& f, Notes* notes = nullptr) {
    return ReadParameter(f.data(), f.size(), notes);
}

// The three kinds of file, and the reader of each.
enum class Kind { kProgram, kComment, kParameter };
inline constexpr Kind kKinds[] = {Kind::kProgram, Kind::kComment, Kind::kParameter};
const char* Name(Kind kind);

inline Outcome Read(Kind kind, const std::vector<std::uint8_t>& f, Notes* notes = nullptr) {
    switch (kind) {
        case Kind::kProgram: return ReadProgram(f, notes);
        case Kind::kComment: return ReadComment(f, notes);
        case Kind::kParameter: return ReadParameter(f, notes);
    }
    return {};
}

}  // namespace quorvane::reference
