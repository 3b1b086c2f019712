// The inputs the reader benchmarks and the instruction counts run on: whole
// files of each kind, made deterministically (a fixed seed) at a target size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvane::bench {

using Bytes = std::vector<std::uint8_t>;

enum class Reader { kProgram, kComment, kAddress };

// A program file whose body is about bodySize bytes of rungs as a program has
// them: branches opened and merged, contacts, closing records, block ends,
// lone kind records, records without entries and records the walk skips;
// about 5.6 body bytes an entry. With adversarial set the indexed records get
// codes that never close a branch (one long run ending at a block-ending
// record), the rest of the body staying the same.
Bytes ProgramInput(std::size_t bodySize, bool adversarial);

// A comment file of about bodySize body bytes: entries with labels and slot
// counts, and 40-byte slots of text (so the reader keeps 32 bytes of each).
Bytes CommentInput(std::size_t bodySize);

// A parameter file of size bytes: filler from offset 256, then a settings
// block with twenty entries near the end. With dense set the filler is
// blanks (0x20), slot-20 records (00 11) and near misses of a block header;
// otherwise random bytes with no block header among them.
Bytes AddressInput(std::size_t size, bool dense);

// One named input of the benchmark table.
struct Input {
    std::string name;  // e.g. "program-64M"
    Reader reader;
    Bytes bytes;
};

// The table's inputs: the four 64 MiB files (program ordinary and
// adversarial, comment, parameter random and dense) and 512-byte and 16 KiB
// files of each kind. scale divides the large sizes (1 for the table).
std::vector<Input> TableInputs(std::size_t scale);

}  // namespace quorvane::bench
