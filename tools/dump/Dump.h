// What the dumper says about a file: one function per subcommand, each
// writing text or one JSON document per line as it goes.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dump/Output.h"
#include "dump/Readers.h"
#include "dump/Text.h"

namespace quorvane::dump {

// The version of the JSON documents ("schema" in each); raised whenever a
// field changes meaning or goes away.
inline constexpr int kSchemaVersion = 3;

// Everything the dumper shows is counted from 0: entries, circuit blocks,
// records' entries, comment entries, slots and address slots. kNone stands
// for "no such": a record before the first entry has no entry, an entry
// before the first block mark no block.
inline constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();

// Which part of a program to show. Ranges are inclusive, numbers from 0.
struct Selection {
    static constexpr std::uint64_t kAll = kNone;
    std::uint64_t firstEntry = 0, lastEntry = kAll;
    std::uint64_t firstStep = 0, lastStep = kAll;
    std::uint64_t block = kAll;  // one circuit block
    std::uint64_t limit = kAll;  // at most this many lines (entries, records, blocks, comments, slots)
    // The options as given, for the words of a selection that matched nothing.
    std::string entriesWords, stepsWords;

    bool Narrowed() const noexcept { return !entriesWords.empty() || !stepsWords.empty() || block != kAll; }

    bool Matches(std::uint64_t entry, std::uint64_t step, std::uint64_t inBlock) const noexcept {
        return entry >= firstEntry && entry <= lastEntry && step >= firstStep && step <= lastStep &&
               (block == kAll || inBlock == block);
    }
};

struct Options {
    bool json = false;
    bool stream = false;      // --stream: a document per entry, record, block or comment
    bool allRecords = false;  // --records all: every record of the body, indexed or not
    Selection selection;
    std::string encoding = "ascii";
    std::unique_ptr<Decoder> decoder;
    std::optional<FileKind> kind;  // --kind, or the subcommand's own kind
};

// A file read and handed to its reader. The file's bytes are released as
// soon as the reader is done; only the header is kept for the dump.
struct Loaded {
    std::string name;  // as given
    // False when no kind was given and no reader accepts the file: then
    // recognition holds each reader's refusal and result is empty.
    bool told = true;
    Recognition recognition;
    FileKind kind = FileKind::kProgram;
    std::uint64_t fileSize = 0;
    std::vector<std::uint8_t> header;
    ReadResult result;
};

// Reads name and runs the reader for kind, or when no kind is given the
// reader of the kind its content shows (Recognize: the name breaks ties
// only; a file that no reader accepts and whose name ends as a kind's is
// refused as that kind). False (with the system's reason) when the file
// cannot be read; a refusal is true, with result.status set.
bool Load(const std::string& name, std::optional<FileKind> kind, Loaded& loaded, std::string& reason);

// Why a file could not be told: each reader's refusal in words.
std::string UntoldWords(const Loaded& file);
// What went wrong with a file that was read, for stderr: its refusal, or
// each reader's when its kind could not be told. Empty when it was read.
std::string TroubleWords(const Loaded& file);

// What a listing did with a selection: the lines shown, those --limit left
// out, and whether the selection matched nothing (with the words that say
// what exists).
struct Shown {
    const char* lines = "entries";  // what the lines are: entries, records, blocks, comments, slots
    std::uint64_t shown = 0;
    std::uint64_t leftOut = 0;  // matched, but past --limit
    std::string nothing;        // set when a selection matched no line: "no block 99: ..."
};

// The "refusal" object of a document: code, reason, whether outLen becomes
// 0, and where it happened.
void WriteRefusal(JsonWriter& j, const ReadResult& r);

// "quorvane-dump: NAME: reason" on stderr.
void ReportError(const std::string& name, const std::string& reason);

// The full dump of a file of any kind.
Shown WriteDump(Out& out, const Loaded& file, const Options& options);
// One line per circuit block of a program.
Shown WriteBlocks(Out& out, const Loaded& file, const Options& options);
// One report over the files of a project (a program, a comment and a
// parameter file, any of them may be missing); what each file's listing did.
std::vector<Shown> WriteProject(Out& out, const std::vector<Loaded>& files, const Options& options);

}  // namespace quorvane::dump
