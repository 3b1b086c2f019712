// The inputs the reader benchmarks and the instruction counts run on: whole
// files of each kind, made deterministically (a fixed seed, and a variant
// number that makes another file of the same shape) at a target size.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kinds/Kinds.h"

namespace quorvane::bench {

using Bytes = std::vector<std::uint8_t>;

// The readers are the core's kinds of file (src/kinds/Kinds.h): their names
// and exports come from its table.
using Reader = FileKind;

// The kinds of indexed record the block marking tells apart, as a shape of
// program chains them.
enum class MarkKind : std::uint8_t {
    kOpening,          // opens a branch (codes 0 to 5)
    kNeutral,          // changes nothing (contacts)
    kMerging,          // merges a branch (0x18, 0x19)
    kClosing,          // may end the block while one branch is open
    kConditionOpens,   // 0x40, 0x41 with byte 4 at 16: opens a branch
    kConditionNot,     // 0x40, 0x41 with another byte 4: changes nothing
    kSelfCloses,       // 0x4D with byte 2 at 1: ends the block after itself
    kSelfCloseNot,     // 0x4D with another byte 2: a closing record
    kBlockEnding,      // ends the block at once
    kKind52,           // 0x34: ends the block, indexed at its own step
    kKind60,           // 0x3C: ends the block, joins the run of steps
};
inline constexpr std::size_t kMarkKinds = 11;

// A shape of program as a chain over the kinds: weights[a][b] is how likely
// (against the rest of row a) a record of kind b follows one of kind a. A
// record that would leave a block that cannot be closed is replaced by a
// block-ending one, so every program of a shape is read.
struct MarkShape {
    std::array<std::array<std::uint8_t, kMarkKinds>, kMarkKinds> weights{};
};

// The shape with the most time per record that the hunt of
// quorvane_worst_shape found for the block marking of this build (see the
// README): the program-worst rows are made with it.
extern const MarkShape kWorstMarkShape;

// A program file whose body is about bodySize bytes of rungs as a program has
// them: branches opened and merged, contacts, closing records, block ends,
// lone kind records, records without entries and records the walk skips;
// about 5.6 body bytes an entry. With adversarial set the indexed records get
// codes that never close a branch (one long run ending at a block-ending
// record), the rest of the body staying the same.
Bytes ProgramInput(std::size_t bodySize, bool adversarial, std::uint64_t variant = 0);

// A program of about bodySize body bytes whose indexed records follow shape;
// record lengths, records without entries and records the walk skips as in
// the rungs above.
Bytes ProgramInput(std::size_t bodySize, const MarkShape& shape, std::uint64_t variant);

// A program of about bodySize body bytes of records of length bytes only,
// every one an entry (a branch opened, closed, and a block end): with the
// default 3, one entry per 3 body bytes, the densest program there is (24
// result bytes per 9); longer ones, programs of any density from there.
Bytes DenseProgramInput(std::size_t bodySize, std::uint8_t length = 3);

// A comment file of about bodySize body bytes: entries with labels and slot
// counts, and 40-byte slots of text (so the reader keeps 32 bytes of each).
Bytes CommentInput(std::size_t bodySize, std::uint64_t variant = 0);

// A parameter file of size bytes: filler from offset 256, then a settings
// block with twenty entries near the end. With dense set the filler is
// blanks (0x20), slot-20 records (00 11) and near misses of a block header;
// otherwise random bytes with no block header among them.
Bytes AddressInput(std::size_t size, bool dense, std::uint64_t variant = 0);

// The shapes of input the table runs on.
enum class Shape { kProgram, kProgramWorst, kProgramAdversarial, kComment, kParameterRandom, kParameterDense };
inline constexpr std::array<Shape, 6> kShapes = {Shape::kProgram,         Shape::kProgramWorst,    Shape::kProgramAdversarial,
                                                 Shape::kComment,         Shape::kParameterRandom, Shape::kParameterDense};

Reader ReaderOf(Shape shape);
// "program", "program-worst", "program-adversarial", "comment", "parameter-random", "parameter-dense".
const char* ShapeName(Shape shape);
// The name of a kind's reader, from the kind table: "program", "comment", "parameter".
inline const char* ReaderName(Reader reader) { return RowOf(reader).name; }

// A file of the shape of about fileSize bytes (exactly, for parameters);
// each variant is another file of the same shape.
Bytes MakeInput(Shape shape, std::size_t fileSize, std::uint64_t variant);

// The table's sizes: 512 B, 16 KiB, 1 MiB, 8 MiB, 64 MiB, 256 MiB.
inline constexpr std::array<std::size_t, 6> kTableSizes = {512, 16 << 10, 1 << 20, 8 << 20, 64 << 20, 256 << 20};

// A size as the table names it: 512, 16K, 1M, 256M.
std::string SizeName(std::size_t size);
// A list such as "512,16K,1M,4M" (K and M for KiB and MiB); empty when one is not a size.
std::vector<std::size_t> ParseSizes(const std::string& list);

// How many distinct files of one shape and size the table rotates over, so
// that no branch predictor learns a file: as many as fill 64 MiB, from 1
// (64 MiB and up) to 256 (256 KiB and down).
std::size_t FilesFor(std::size_t size);

}  // namespace quorvane::bench
