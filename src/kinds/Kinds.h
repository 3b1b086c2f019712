// The kinds of file the library reads, one row each: the one place that
// knows what kinds there are, how each is read, and how a file's kind is told
// from its content. Every tool, test and binding asks here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/Block.h"
#include "common/ByteView.h"
#include "common/Fit.h"
#include "common/Status.h"

namespace quorvane {

enum class FileKind : std::uint8_t { kProgram, kComment, kParameter };

struct KindRow {
    FileKind kind;
    const char* name;          // the word tools and bindings use: "program"
    const char* exportName;    // the export that reads it: "GetLadderData"
    std::uint32_t minimumSize; // the smallest file the reader can read
    std::uint32_t headerSize;  // the bytes ahead of what the reader walks (a dump shows them as the header)
    const char* nameEnding;    // how a file named after its kind ends: ".program.bin"
    ReadResult (*parse)(ByteView file) noexcept;                   // the pure step
    ReadResult (*parseOwned)(Block file, std::size_t size) noexcept;  // the same, built in the file's own block
    ReadResult (*readFile)(const char* path) noexcept;             // the file step
    Verdict (*fit)(ByteView file) noexcept;                        // the content test: accepted, typical or refused
};

// One row per kind, in the order in which a file's kind is tried:
// - program first: its mark (header byte 42 is 1) and a walk that must close
//   every circuit block make it the most particular;
// - comment next: the entry count, the entry table, the trailer and the slots
//   must describe the file's own length;
// - parameter last: a settings block may stand anywhere after byte 256 of any file.
extern const std::array<KindRow, 3> kKindRows;
inline constexpr std::size_t kKindCount = 3;

const KindRow& RowOf(FileKind kind) noexcept;
// The kind a word names ("program", "comment", "parameter"); none for any other.
std::optional<FileKind> KindNamed(std::string_view name) noexcept;
// The kind a file's name ends with (".program.bin" ...), if any: a hint only.
std::optional<FileKind> KindHintedBy(std::string_view fileName) noexcept;

// How a file's kind was told.
struct Recognition {
    std::optional<FileKind> kind;  // none when no reader accepts the file
    // Each kind's verdict, in the order of FileKind; tried[k] false for the
    // kinds not tried once the kind was plain.
    std::array<Verdict, kKindCount> verdicts{};
    std::array<bool, kKindCount> tried{};
};

// Tells the kind of a whole file by its content: the kind whose reader
// accepts it. Where several do, a typical fit goes before a mere acceptance;
// between equals, the kind the file's name hints at, else the first in the
// table's order.
Recognition Recognize(ByteView file, std::string_view fileName = {}) noexcept;

}  // namespace quorvane
