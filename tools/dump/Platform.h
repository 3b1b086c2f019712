// What the dumper asks of the operating system: its arguments, reading a
// file or standard input with the system's reason for a failure, code pages,
// whether stderr is a terminal, and the file calls under OutputFile.
// platform_posix.cpp and platform_win.cpp implement it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/Block.h"

namespace quorvane::dump {

class Decoder;

// The command line as UTF-8 on Windows (so names print as given), as the
// bytes it arrived in elsewhere. Also puts stdout and stdin in binary mode.
std::vector<std::string> CommandLine(int argc, char** argv);

// Doubles the capacity of a block being filled (to 64 KiB at least);
// false, with the block unchanged, when memory runs out.
inline bool GrowInput(Block& bytes, std::size_t& capacity) noexcept {
    const std::size_t grown = capacity < 65536 ? 65536 : 2 * capacity;
    if (grown < capacity || !GrowBlock(bytes, grown)) return false;
    capacity = grown;
    return true;
}

// Reads the whole file called name ("-" is standard input) into one heap
// block of size bytes. On failure false, with reason the system's words for
// it. Never creates or changes a file.
bool ReadInput(const std::string& name, Block& bytes, std::size_t& size, std::string& reason);

// A decoder for a code page other than ASCII and UTF-8; null with why set
// when the system does not know the name.
std::unique_ptr<Decoder> MakeCodePageDecoder(const std::string& name, std::string& why);

bool StderrIsTerminal();

// A path as the dumper prints it (UTF-8 on Windows) and back.
std::string PathName(const std::filesystem::path& path);
std::filesystem::path NamePath(const std::string& name);

// ---- for the walk of scan (Scan.cpp) --------------------------------------

// What a path is. A listing gives it for most entries (kUnknown where it does not).
enum class EntryType { kUnknown, kFile, kFolder, kLink, kOther };

// The system's separator of folders in a path ('/', or '\\' on Windows).
extern const char kFolderSeparator;

// Calls found(name, type) for each entry of folder, "." and ".." left out.
// False, with the system's reason, when the folder cannot be listed (gone:
// because it is not there) or its listing stops part way.
bool ListFolder(const std::string& folder, const std::function<void(std::string_view, EntryType)>& found,
                std::string& reason, bool& gone);

// What path is: with follow, what a link leads to. kUnknown, with the
// system's reason (gone: nothing is there), when it cannot be told.
EntryType PathType(const std::string& path, bool follow, std::string& reason, bool& gone);

// ---- for OutputFile (OutputFile.cpp) ---------------------------------------

// Which file a name leads to, links followed ("-": standard input): device
// and inode on POSIX; on Windows the volume serial and file id, or, when
// those cannot be had, the full path (then hasIndex is false). A volume of 0
// is not known (Wine gives none for the standard input it hands over).
struct FileIdentity {
    bool hasIndex = false;
    std::uint64_t volume = 0, file = 0, fileHigh = 0;
    std::string fullPath;
};
// False when the name leads to nothing that can be examined.
bool IdentifyFile(const std::string& name, FileIdentity& id);
inline bool SameFile(const FileIdentity& a, const FileIdentity& b) {
    if (a.hasIndex && b.hasIndex) {
        return (a.volume == b.volume || a.volume == 0 || b.volume == 0) && a.file == b.file && a.fileHigh == b.fileHigh;
    }
    return !a.fullPath.empty() && a.fullPath == b.fullPath;
}

// What an output's target is, links followed.
enum class TargetType { kNone, kRegular, kFolder, kOther };
// replaced: the name a finished regular file is renamed to (a symbolic link
// resolved, so the link stays a link).
TargetType ExamineTarget(const std::string& name, std::string& replaced);

// An open file of the system (a descriptor or a HANDLE).
using OsHandle = std::intptr_t;
// A new file beside target (in its folder, under a name of its own that no
// file has), with the permission bits of target when that is a regular file.
bool CreateTemporaryBeside(const std::string& target, std::string& temporary, OsHandle& handle, std::string& reason);
// An existing device or pipe, opened for writing in place.
bool OpenForWriting(const std::string& name, OsHandle& handle, std::string& reason);
OsHandle StandardOutputHandle();
bool WriteAll(OsHandle handle, std::string_view bytes, std::string& reason);
// Closes; with sync, once the bytes are on the disk.
bool CloseOutput(OsHandle handle, bool sync, std::string& reason);
// Gives from the name of to (replacing the file there), in one step.
bool RenameOver(const std::string& from, const std::string& to, std::string& reason);
void RemoveQuietly(const std::string& name) noexcept;

}  // namespace quorvane::dump
