// What the dumper says about a file: one function per subcommand, each
// writing text or one JSON document per line as it goes.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "dump/Output.h"
#include "dump/Readers.h"
#include "dump/Text.h"

namespace quorvane::dump {

// The version of the JSON documents ("schema" in each); raised whenever a
// field changes meaning or goes away.
inline constexpr int kSchemaVersion = 2;

// Which part of a program to show. Ranges are inclusive.
struct Selection {
    static constexpr std::uint64_t kAll = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t firstEntry = 0, lastEntry = kAll;
    std::uint64_t firstStep = 0, lastStep = kAll;
    std::uint64_t block = kAll;  // one circuit block, by number from 1
    std::uint64_t limit = kAll;  // at most this many lines (entries, records, blocks, slots)

    bool Matches(std::uint64_t entry, std::uint64_t step, std::uint64_t inBlock) const noexcept {
        return entry >= firstEntry && entry <= lastEntry && step >= firstStep && step <= lastStep &&
               (block == kAll || inBlock == block);
    }
};

struct Options {
    bool json = false;
    bool allRecords = false;  // --records all: every record of the body, indexed or not
    Selection selection;
    std::string encoding = "ascii";
    std::unique_ptr<Decoder> decoder;
};

// A file read and handed to its reader. The file's bytes are released as
// soon as the reader is done; only the header is kept for the dump.
struct Loaded {
    std::string name;  // as given
    FileKind kind = FileKind::kProgram;
    std::uint64_t fileSize = 0;
    std::vector<std::uint8_t> header;
    ReadResult result;
};

// Reads name and runs the reader for kind. False (with the system's reason)
// when the file cannot be read; a refusal is true, with result.status set.
bool Load(const std::string& name, FileKind kind, Loaded& loaded, std::string& reason);

// The "refusal" object of a document: code, reason, whether outLen becomes
// 0, and where it happened.
void WriteRefusal(JsonWriter& j, const ReadResult& r);

// "quorvane-dump: NAME: reason" on stderr.
void ReportError(const std::string& name, const std::string& reason);

// The full dump of a file of any kind.
void WriteDump(Out& out, const Loaded& file, const Options& options);
// One line per circuit block of a program.
void WriteBlocks(Out& out, const Loaded& file, const Options& options);
// One report over the files of a project (a program, a comment and a
// parameter file, any of them may be missing).
void WriteProject(Out& out, const std::vector<Loaded>& files, const Options& options);

}  // namespace quorvane::dump
