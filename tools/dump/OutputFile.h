// A file a subcommand writes (the page of html), written so that no input is
// ever harmed and no half-written file is ever left:
// - "-" is standard output;
// - a target that is one of the inputs (the same file by any name: a hard
//   link, a symbolic link, another spelling of the path) is found before
//   anything is read, so the subcommand can refuse it;
// - a regular file is written under a temporary name beside the target and
//   renamed over it once complete; a failed write removes the temporary file
//   and leaves the target as it was;
// - a device or a pipe (/dev/null, a FIFO) is written in place.
// The system calls are in platform_posix.cpp and platform_win.cpp.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dump/Platform.h"

namespace quorvane::dump {

class OutputFile {
public:
    explicit OutputFile(std::string target) : target_(std::move(target)) {}
    // What was opened and not committed is dropped.
    ~OutputFile() { Abandon(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::string& Target() const noexcept { return target_; }

    // The first of inputs (names as given, "-" for standard input) that is
    // the file the target names; empty when none is. Reads nothing.
    std::string SameFileAsInput(const std::vector<std::string>& inputs) const;

    // Opens standard output, the device or pipe, or a new temporary file
    // (Write and Commit open it when it is not yet open).
    bool Open();
    bool Write(std::string_view bytes);
    // Finishes: the bytes reach the disk and the temporary file takes the
    // target's name. On failure nothing is left behind.
    bool Commit();
    // Drops the output: the temporary file is removed.
    void Abandon() noexcept;

    // The system's words for the last failure.
    const std::string& Reason() const noexcept { return reason_; }

private:
    // kEnded: committed, abandoned or failed; nothing more is written.
    enum class Mode { kClosed, kStandardOutput, kInPlace, kTemporary, kEnded };

    std::string target_;
    std::string replaced_;   // the file the temporary one is renamed to
    std::string temporary_;  // its own name while it is written
    std::string reason_;
    OsHandle handle_ = -1;
    Mode mode_ = Mode::kClosed;
};

}  // namespace quorvane::dump
