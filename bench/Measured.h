// What the reader benchmarks time: the floors a reader cannot go below and
// each reader as a host calls it, through the exports of a built library,
// over files written once into a temporary folder (so they are in the page
// cache). Shared by the Google Benchmark program, the Windows driver and the
// driver of the instruction counts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <Quorvane.h>

#include "Inputs.h"
#include "support/Library.h"

namespace quorvane::bench {

// ---- The floors ----------------------------------------------------------
// Each opens the file as every reader must (reading and writing, created when
// missing) and takes its size. False when the read came short.

// Rsys: that open and the size, then close; nothing read.
bool OpenFloor(const char* path) noexcept;

// R4k: that open, one read of the whole file into a fresh malloc block,
// close, free (4 KiB pages).
bool ReadFloor(const char* path, std::size_t size) noexcept;

// Rhuge: the same, the block advised for huge pages before the read when it
// is 2 MiB or more (where the system has the advice; elsewhere R4k).
bool ReadFloorHuge(const char* path, std::size_t size) noexcept;

// Rhuge and then one look at each 64-byte line of the block, in order: the
// least a reader that reads its file whole in one read and then examines
// every byte of it must add (each line brought back from wherever the read
// left it), without the examining.
bool ReadTouchFloor(const char* path, std::size_t size) noexcept;

// Rlook: Rhuge and then every byte of the block loaded once, in order, 32
// bytes a load where the processor has AVX2: the least a reader that reads its
// file whole and then looks at every byte must add, nothing examined.
bool ReadLookFloor(const char* path, std::size_t size) noexcept;

// Rpair (parameters): Rhuge and then the scan's first test made at every
// offset from 256: byte i is 0 and byte i + 1 has no bit but those of 0x11,
// where a record mark (00 11) or a settings header's tag (00 00) may begin.
// Four groups of 32 offsets a step where the processor has AVX2 (the least of
// their lanes, one comparison), the answers ORed, no branch, nothing more
// tested where one may begin: the least a scan that looks at every offset for
// where a mark or a tag begins must add to the read.
bool ReadPairFloor(const char* path, std::size_t size) noexcept;

// Rhead (parameters): Rhuge and then a settings block's head tested at every
// offset from 256, the five bytes its rule looks at (the length byte, the tag
// 00 00 20 and the count after it) loaded for 32 offsets a step where the
// processor has AVX2, the length formed from the count and compared, the
// answers ORed, no branch, no record looked at: the least a scan adds where
// a mark or a tag may begin in nearly every group of offsets, as in filler
// dense in them, so that the head must be tested nearly everywhere.
bool ReadHeadFloor(const char* path, std::size_t size) noexcept;

// Rmove (comments): Rhuge and then result - head bytes moved from offset from
// down to offset head of the same block by one memmove, the widest the C
// library has: as many bytes as the result holds behind its head. About the
// least a comment reader must add: the result keeps 32 of every 40 bytes of
// the slots, so every slot but the first stands lower in it than wherever one
// read of the body puts it. Nothing examined, nothing chosen.
bool ReadMoveFloor(const char* path, std::size_t size, std::size_t from, std::size_t head, std::size_t result) noexcept;

// Rpack (comments, as the benchmark writes them: slots of 40 bytes): Rhuge,
// then the count, entry table and trailer moved behind the result's 16-byte
// head and each slot's first 32 bytes copied to its place, slot after slot
// (two a turn), as many slots as the result holds: the move the result's
// layout asks for, in the plainest loop, no byte examined but the entry
// count. Made as the reader's pass makes it, without its checks and with the
// widths known to the compiler; no faster way to make that move was found
// (the README's performance section).
bool ReadPackFloor(const char* path, std::size_t size, std::size_t result) noexcept;

// W, the program's floor: the file read into a block of the result's size
// (8 x entries + body, entries counting the header entry), so that the body
// ends the block, the block advised for huge pages when it is 2 MiB or more;
// then the 8 x entries bytes of the step index written; close, free.
bool WriteFloor(const char* path, std::size_t size, std::uint32_t entries) noexcept;

// Wwalk (programs): W with its step index written by the walk of record
// lengths: every record of the body found from the one before (its first
// byte is its length) and an 8-byte entry (its offset and code) stored for
// each, in order, the entry slot going back to the first where the table
// ends (a program has a few more records than entries). The least a program
// reader that finds each record from the one before must do: the read and
// the result's block, and that chain with its stores, before any rule of the
// walk or any marking. False, too, when a record of length 0 stops the walk.
bool WriteWalkFloor(const char* path, std::size_t size, std::uint32_t entries) noexcept;

// Wmark (programs): Wwalk with, for each record, the marking's step looked
// up by its code and its bytes 2 and 4 (the open count and the last commit
// carried from record to record, without a branch): the least a reader that
// marks the blocks entry by entry as the walk goes must add to Wwalk, before
// any rule of the walk, any block ended or any mark written.
bool WriteMarkFloor(const char* path, std::size_t size, std::uint32_t entries) noexcept;

// Wrules (programs): W with its step index written by the program reader's
// own walk, every rule of it (the skip phase and what it takes along, the
// step counts, the runs, which records get an entry), each entry's offset and
// step value stored after one test against the result's entry count (as the
// reader tests its room), no marking. Not a proven least: the walk as the
// reader makes it, no faster one having been found (the README's performance
// section).
bool WriteRulesFloor(const char* path, std::size_t size, std::uint32_t entries) noexcept;

// Wrmark (programs): Wrules with Wmark's step for each entry (the marking's
// step looked up by its code and bytes 2 and 4, the open count and last
// commit carried without a branch): the reader less the marking's full rules
// (blocks ended, marks written) and the body's final move.
bool WriteRulesMarkFloor(const char* path, std::size_t size, std::uint32_t entries) noexcept;

// Whether Wrstate's step keeps the block marking's state after every entry
// of the program file at path (and fails where the marking does).
bool ScanFollowsMarking(const char* path);

// Wrstate (programs): Wrules with, for each entry, the marking's step looked
// up by the code and bytes 2 and 4 and the marking's one branch, taken by an
// entry that takes its full rules, those reduced to the state they leave:
// what a block marking that branches to its full rules does before it ends a
// block in the table or writes a mark (the reader's marking has no such
// branch: the README's performance section).
bool WriteRulesStateFloor(const char* path, std::size_t size, std::uint32_t entries) noexcept;

// Blocks of this size and up are advised for huge pages by Rhuge and W.
inline constexpr std::size_t kHugeFrom = std::size_t{2} << 20;

// ---- The readers, through a library's exports ------------------------------

// A loaded library's four exports, called as a host calls them.
class Exports {
public:
    explicit Exports(const std::string& path);
    bool Loaded() const { return loaded_; }
    const std::string& Path() const { return path_; }

    // One call of the reader on path, its result released: the result's
    // length, or -1 when it refused the file.
    std::int64_t Read(Reader reader, const char* path) const noexcept;

private:
    using Export = void*(QUORVANE_CALL*)(const char*, std::int32_t*);
    using Release = void(QUORVANE_CALL*)(void*);
    test::Library lib_;
    std::string path_;
    std::array<Export, kKindCount> read_{};  // by kind, named by the kind table
    Release release_ = nullptr;
    bool loaded_ = false;
};

// The library of this build beside the running program (libquorvane.so.1 in
// bin/, Quorvane.dll found by the loader).
std::string DefaultLibrary(const char* argv0);

// ---- The input files -------------------------------------------------------

struct InputFile {
    std::string path;
    std::size_t size = 0;
    std::int64_t length = -1;  // the reader's result length (ReadLengths)
    std::uint32_t entries = 0; // programs: N, the header entry's included
};

// The files of one shape at one size, that a row of the table rotates over.
struct InputSet {
    std::string name;  // e.g. "program-worst-1M"
    Shape shape;
    Reader reader;
    std::size_t size;
    std::vector<InputFile> files;

    // The mean entries of a file, less the header entry (programs).
    double MeanRecords() const;
    // The mean file size and result length.
    double MeanSize() const;
    double MeanLength() const;
};

// The files of every shape at every size, FilesFor(size) of each (at most
// maxFiles), named in a fresh temporary folder, removed with it. Write makes
// and writes them; a process that leaves the writing to another (so that
// making them leaves no trace in its allocator) calls Stat after it instead.
class InputFiles {
public:
    InputFiles(const std::vector<Shape>& shapes, const std::vector<std::size_t>& sizes, std::size_t maxFiles);
    ~InputFiles();
    InputFiles(const InputFiles&) = delete;
    InputFiles& operator=(const InputFiles&) = delete;

    void Write();  // throws when a file cannot be written
    void Stat();   // the sizes of the files written

    std::vector<InputSet>& sets() { return sets_; }

private:
    std::string folder_;
    std::vector<InputSet> sets_;
};

// Calls the reader once on every file of set, storing its result length and
// (programs) entries. False when the reader refused a file.
bool ReadLengths(const Exports& exports, InputSet& set);

// Writes a file; false when it could not be written whole.
bool WriteFile(const std::string& path, const Bytes& bytes);

// The heap one call of the reader holds at its highest, above what was live
// before it, and the length of its result (-1 when refused). Zero heap where
// heap counting does not work.
struct HeapUse {
    std::size_t peak = 0;
    std::int64_t length = -1;
};
HeapUse MeasureHeap(const Exports& exports, Reader reader, const char* path);

// The core clock, in cycles per nanosecond, from a chain of dependent adds
// (one cycle each); 0 where it cannot be measured. An estimate: the clock
// moves with the load and the turbo.
double CyclesPerNanosecond() noexcept;

}  // namespace quorvane::bench
