/*
 * Does the reading, decoding, folder listing and output of the dump tool through the Win32 API.
 * Names are UTF-8 outside and UTF-16 at the system calls, with ToWide and ToUtf8 converting at the
 * border, and Reason turns error codes into text. Output goes through ExamineTarget,
 * CreateTemporaryBeside, WriteAll, CloseOutput and RenameOver in that order; the temporary is
 * opened unshared, so it has to be closed before it can be renamed. GetLastError is read before
 * any later call, such as closing a handle, can overwrite it.
 */
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>

#include "dump/Platform.h"
#include "dump/Text.h"

namespace quorvane::dump {

namespace {

// The first call measures, the second converts. With length -1 the input runs to its NUL and the
// NUL is counted too, so the result ends in an extra '\0'; callers that pass -1 cut it off through
// c_str().
std::string ToUtf8(const wchar_t* w, int length) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, w, length, nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w, length, s.data(), n, nullptr, nullptr);
    return s;
}

// The length is given explicitly, so no terminator is counted. For an empty string the system call
// returns 0 and the result is empty.
std::wstring ToWide(const std::string& s) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

// The system's words for an error code, without the trailing line break.
std::string Reason(DWORD code) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in text, hence the
    // cast of &text. LocalFree below releases it; when nothing was found text is still null, which
    // LocalFree accepts.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string s = n > 0 ? ToUtf8(text, static_cast<int>(n)) : "error " + std::to_string(code);
    LocalFree(text);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.')) s.pop_back();
    return s;
}

}  // namespace

// The arguments of main are in the active code page and can lose characters, so the UTF-16 command
// line is split again instead.
std::vector<std::string> CommandLine(int, char**) {
    // In text mode the C runtime would turn \n into \r\n on output, and on input drop \r and stop
    // at a Ctrl-Z byte.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) args.push_back(ToUtf8(wide[i], -1).c_str());
    LocalFree(wide);
    return args;
}

bool ReadInput(const std::string& name, Block& bytes, std::size_t& size, std::string& reason) {
    const bool standardInput = name == "-";
    // Full sharing lets other programs go on writing, renaming or deleting the file while it is
    // read. Without FILE_FLAG_BACKUP_SEMANTICS a folder cannot be opened, so it fails here.
    HANDLE h = standardInput ? GetStdHandle(STD_INPUT_HANDLE)
                             : CreateFileW(ToWide(name).c_str(), GENERIC_READ,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    // CreateFileW signals failure with INVALID_HANDLE_VALUE, while GetStdHandle gives null when
    // the process has no standard input.
    if (h == INVALID_HANDLE_VALUE || h == nullptr) {
        reason = Reason(GetLastError());
        return false;
    }
    // One byte more than a file's size, so that its end shows without growing.
    LARGE_INTEGER length{};
    std::size_t capacity = !standardInput && GetFileSizeEx(h, &length) ? static_cast<std::size_t>(length.QuadPart) + 1 : 0;
    bytes = AllocateBlock(capacity);
    size = 0;
    DWORD error = bytes ? 0 : ERROR_NOT_ENOUGH_MEMORY;
    // Standard input starts with capacity 0, so GrowInput runs before its first read. A 10-byte
    // file has 11 bytes of room, and its second read gets 0 and ends the loop.
    while (error == 0) {
        if (size == capacity && !GrowInput(bytes, capacity)) error = ERROR_NOT_ENOUGH_MEMORY;
        if (error != 0) break;
        const std::size_t room = capacity - size;
        DWORD got = 0;
        // ReadFile counts in a DWORD, so one call asks for at most 1 GiB and the loop fetches the
        // rest.
        if (!ReadFile(h, bytes.get() + size, room > 0x40000000u ? 0x40000000u : static_cast<DWORD>(room), &got, nullptr)) {
            error = GetLastError();
            if (error == ERROR_BROKEN_PIPE) error = 0;  // the end of a pipe
            break;
        }
        if (got == 0) break;
        size += got;
    }
    if (!standardInput) CloseHandle(h);
    if (error != 0) reason = Reason(error);
    return error == 0;
}

namespace {

// Holds only the code page number, so Decode keeps no state from one call to the next.
class CodePageDecoder final : public Decoder {
public:
    explicit CodePageDecoder(UINT codePage) noexcept : codePage_(codePage) {}

    void Decode(std::string_view bytes, const Emit& emit) const override {
        std::size_t at = 0;
        while (at < bytes.size()) {
            // A lead byte takes the byte after it along: in cp932 the bytes 82 A0 are converted as
            // a pair. A lead byte at the very end has no partner and is tried alone.
            const std::size_t n =
                IsDBCSLeadByteEx(codePage_, static_cast<BYTE>(bytes[at])) && bytes.size() - at >= 2 ? 2 : 1;
            wchar_t w[4];
            // Without MB_ERR_INVALID_CHARS a bad byte would come back as a substitute character
            // and could not be told from real text.
            const int got = MultiByteToWideChar(codePage_, MB_ERR_INVALID_CHARS, bytes.data() + at,
                                                static_cast<int>(n), w, 4);
            if (got > 0) {
                emit(ToUtf8(w, got), true);
                at += n;
            } else {
                // When a pair fails, only its first byte is given up; the second is tried again as
                // the start of a character.
                emit(bytes.substr(at++, 1), false);
            }
        }
    }

private:
    UINT codePage_;
};

}  // namespace

std::unique_ptr<Decoder> MakeCodePageDecoder(const std::string& name, std::string& why) {
    unsigned number = 0;
    // The forms cp1252, windows-1252 and 1252 all lead to 1252, and shift_jis and sjis to 932. Any
    // other name is kept whole and fails the digit check below.
    const std::string digits = name.rfind("cp", 0) == 0 ? name.substr(2)
                               : name.rfind("windows-", 0) == 0 ? name.substr(8)
                               : name == "shift_jis" || name == "sjis" ? "932"
                                                                        : name;
    bool numeric = !digits.empty();
    for (char c : digits) {
        if (c < '0' || c > '9') numeric = false;
        else number = number * 10 + static_cast<unsigned>(c - '0');
    }
    CPINFO info{};
    // GetCPInfo fails for a code page that the system does not have, so a well-formed number alone
    // is not enough.
    if (!numeric || number > 65535 || !GetCPInfo(number, &info)) {
        why = "unknown encoding '" + name + "'";
        return nullptr;
    }
    return std::make_unique<CodePageDecoder>(number);
}

bool StderrIsTerminal() {
    DWORD mode = 0;
    // The call succeeds only for a console, so a redirected stderr gives false.
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

// Goes from the native UTF-16 straight to UTF-8; path.string() would pass through the active code
// page. NamePath is the way back, for the same reason.
std::string PathName(const std::filesystem::path& path) {
    const std::wstring& w = path.native();
    return ToUtf8(w.c_str(), static_cast<int>(w.size()));
}
std::filesystem::path NamePath(const std::string& name) { return std::filesystem::path(ToWide(name)); }

namespace {

// A handle for asking about the file a name leads to (not for reading it).
HANDLE OpenToExamine(const std::wstring& name) {
    // Asking for attributes only works even where another program has the file open without
    // sharing. FILE_FLAG_BACKUP_SEMANTICS is what allows folders to be opened, and links are
    // followed.
    return CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Gives an upper-case absolute path, or an empty string on failure. The first call returns the
// size with the NUL, the second the length without it: C:\w\a.txt gives 11, then 10. If the second
// result is not smaller, the path no longer fitted and is dropped.
std::string FullPath(const std::wstring& name) {
    const DWORD n = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (n == 0) return std::string();
    std::wstring full(n, L'\0');
    const DWORD got = GetFullPathNameW(name.c_str(), n, full.data(), nullptr);
    full.resize(got < n ? got : 0);
    CharUpperBuffW(full.data(), static_cast<DWORD>(full.size()));  // names differ in more than case
    return ToUtf8(full.c_str(), static_cast<int>(full.size()));
}

}  // namespace

const char kFolderSeparator = '\\';

namespace {

// Symbolic links and mount points (junctions) count as links. Files with other reparse tags are
// treated as ordinary files or folders.
bool IsLink(DWORD attributes, DWORD reparseTag) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           (reparseTag == IO_REPARSE_TAG_SYMLINK || reparseTag == IO_REPARSE_TAG_MOUNT_POINT);
}

// The first code means that the last part of the path is missing, the second that a folder on the
// way to it is.
bool IsGone(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

}  // namespace

// Entries are passed to found in the order the system gives them, and some may have been reported
// before a false return.
bool ListFolder(const std::string& folder, const std::function<void(std::string_view, EntryType)>& found,
                std::string& reason, bool& gone) {
    std::wstring pattern = ToWide(folder);
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                FIND_FIRST_EX_LARGE_FETCH);
    gone = false;
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return true;  // no entries at all
        gone = error == ERROR_PATH_NOT_FOUND;
        reason = Reason(error);
        return false;
    }
    do {
        const std::string name = ToUtf8(data.cFileName, -1).c_str();
        if (name == "." || name == "..") continue;
        const DWORD a = data.dwFileAttributes;
        // dwReserved0 holds the reparse tag when the entry has one. The link test comes first
        // because a link to a folder also carries the directory attribute.
        found(name, IsLink(a, data.dwReserved0)                ? EntryType::kLink
                    : (a & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryType::kFolder
                                                          : EntryType::kFile);
    } while (FindNextFileW(h, &data));
    // Leaving the loop is normal only with ERROR_NO_MORE_FILES. The code is fetched before
    // FindClose can change it.
    const DWORD error = GetLastError();
    FindClose(h);
    if (error != ERROR_NO_MORE_FILES) {
        reason = Reason(error);
        return false;
    }
    return true;
}

// Without follow, FILE_FLAG_OPEN_REPARSE_POINT opens the link itself; with it, the handle is
// already that of the target, so kLink cannot come back. kUnknown means that the path could not be
// opened or queried.
EntryType PathType(const std::string& path, bool follow, std::string& reason, bool& gone) {
    const std::wstring wide = ToWide(path);
    HANDLE h = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        gone = IsGone(error);
        reason = Reason(error);
        return EntryType::kUnknown;
    }
    gone = false;
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_ATTRIBUTE_TAG_INFO tag{};
    const DWORD type = GetFileType(h);
    const bool known = GetFileInformationByHandle(h, &info) != 0;
    const bool link = !follow && known && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                      GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) != 0 &&
                      IsLink(tag.FileAttributes, tag.ReparseTag);
    // When known is false the link test stops before making its own call, so this is still the
    // error of GetFileInformationByHandle.
    const DWORD error = known ? 0 : GetLastError();
    CloseHandle(h);
    if (!known) {
        reason = Reason(error);
        return EntryType::kUnknown;
    }
    if (link) return EntryType::kLink;
    if (type != FILE_TYPE_DISK) return EntryType::kOther;
    return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryType::kFolder : EntryType::kFile;
}

// Identifies a file by volume and file id, with hasIndex set, or else by fullPath. Links are
// followed. Standard input has no path to fall back on, so without an id it gives false.
bool IdentifyFile(const std::string& name, FileIdentity& id) {
    const bool standardInput = name == "-";
    const std::wstring wide = standardInput ? std::wstring() : ToWide(name);
    HANDLE h = standardInput ? GetStdHandle(STD_INPUT_HANDLE) : OpenToExamine(wide);
    if (h == INVALID_HANDLE_VALUE || h == nullptr) {
        // Attributes can often be read where an open is refused; if they cannot be read either,
        // the name is taken as leading nowhere.
        if (standardInput || GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
        id.fullPath = FullPath(wide);  // there, but not to be opened: known by its path
        return !id.fullPath.empty();
    }
    // The 128-bit id where the system has it (since Windows 8), else the older 64-bit index.
    FILE_ID_INFO ids{};
    BY_HANDLE_FILE_INFORMATION info{};
    bool known = false;
    if (GetFileInformationByHandleEx(h, FileIdInfo, &ids, sizeof ids) != 0) {
        std::memcpy(&id.file, ids.FileId.Identifier, 8);
        std::memcpy(&id.fileHigh, ids.FileId.Identifier + 8, 8);
        id.volume = ids.VolumeSerialNumber;
        // An id of all zeros is treated as no id, which leads to the path fallback below.
        known = id.file != 0 || id.fileHigh != 0;
    } else if (GetFileInformationByHandle(h, &info) != 0) {
        // Joins two 32-bit halves: high 2 and low 5 give 0x200000005.
        id.file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        id.volume = info.dwVolumeSerialNumber;
        known = id.file != 0;
    }
    if (!standardInput) CloseHandle(h);
    if (known) {
        id.hasIndex = true;
        return true;
    }
    if (standardInput) return false;
    id.fullPath = FullPath(wide);
    return !id.fullPath.empty();
}

TargetType ExamineTarget(const std::string& name, std::string& replaced) {
    replaced = name;
    const std::wstring wide = ToWide(name);
    HANDLE h = OpenToExamine(wide);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // Any other error, such as denied access, means that something is there, so it counts as a
        // regular file and replaced keeps the given name.
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? TargetType::kNone : TargetType::kRegular;
    }
    const DWORD type = GetFileType(h);
    BY_HANDLE_FILE_INFORMATION info{};
    const bool folder = type == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) != 0 &&
                        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (type == FILE_TYPE_DISK && !folder) {
        // The file itself, links resolved, so that a link stays a link.
        wchar_t final[MAX_PATH + 8];
        // Returns the length without the NUL when the path fits in the 268 characters, else the
        // size needed. A path that is too long leaves replaced as the given name.
        const DWORD n = GetFinalPathNameByHandleW(h, final, MAX_PATH + 8, FILE_NAME_NORMALIZED);
        if (n > 0 && n < MAX_PATH + 8) replaced = ToUtf8(final, static_cast<int>(n));
    }
    CloseHandle(h);
    return folder ? TargetType::kFolder : type == FILE_TYPE_DISK ? TargetType::kRegular : TargetType::kOther;
}

// The new file lies in the target's folder, so that RenameOver stays on one volume. Work is done
// in UTF-16, so the cut to 200 counts the units that the name limit counts.
bool CreateTemporaryBeside(const std::string& target, std::string& temporary, OsHandle& handle, std::string& reason) {
    const std::wstring wide = ToWide(target);
    const std::size_t slash = wide.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : wide.substr(0, slash + 1);
    // The target's name, cut so that the temporary name stays within a name's 255 characters.
    const std::wstring base = wide.substr(slash == std::wstring::npos ? 0 : slash + 1).substr(0, 200);
    static unsigned counter = 0;
    DWORD error = ERROR_FILE_EXISTS;
    // Only a name already taken, which the system may report with either code, leads to another
    // try.
    for (int attempt = 0; attempt < 100 && (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS); ++attempt) {
        wchar_t tag[40];
        // At most 27 characters, so the whole name has at most 1 + 200 + 27 = 228.
        swprintf(tag, 40, L".%lx%lx%x.tmp", GetCurrentProcessId(), GetTickCount() & 0xFFFFFFu, ++counter);
        const std::wstring name = folder + L"." + base + tag;
        // CREATE_NEW fails rather than open an existing file, and share mode 0 keeps others from
        // opening this one until it is closed.
        HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            temporary = ToUtf8(name.c_str(), static_cast<int>(name.size()));
            handle = reinterpret_cast<OsHandle>(h);
            return true;
        }
        error = GetLastError();
    }
    reason = Reason(error);
    return false;
}

// OPEN_EXISTING neither creates nor empties the file, so the name must exist already.
bool OpenForWriting(const std::string& name, OsHandle& handle, std::string& reason) {
    HANDLE h = CreateFileW(ToWide(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        reason = Reason(GetLastError());
        return false;
    }
    handle = reinterpret_cast<OsHandle>(h);
    return true;
}

OsHandle StandardOutputHandle() { return reinterpret_cast<OsHandle>(GetStdHandle(STD_OUTPUT_HANDLE)); }

bool WriteAll(OsHandle handle, std::string_view bytes, std::string& reason) {
    HANDLE h = reinterpret_cast<HANDLE>(handle);
    while (!bytes.empty()) {
        // WriteFile counts in a DWORD, so 2.5 GiB goes out in at least three writes, of 1, 1 and
        // 0.5 GiB.
        const DWORD chunk = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
        DWORD wrote = 0;
        if (!WriteFile(h, bytes.data(), chunk, &wrote, nullptr) || wrote == 0) {
            const DWORD error = GetLastError();
            // A write that succeeds with 0 bytes may leave no error code, so a general write fault
            // stands in for it.
            reason = Reason(error != 0 ? error : ERROR_WRITE_FAULT);
            return false;
        }
        bytes.remove_prefix(wrote);
    }
    return true;
}

bool CloseOutput(OsHandle handle, bool sync, std::string& reason) {
    HANDLE h = reinterpret_cast<HANDLE>(handle);
    DWORD error = sync && !FlushFileBuffers(h) ? GetLastError() : 0;
    // The handle is closed even after a failed flush, but the first error is the one reported.
    // Standard output stays open.
    if (h != GetStdHandle(STD_OUTPUT_HANDLE) && !CloseHandle(h) && error == 0) error = GetLastError();
    if (error != 0) reason = Reason(error);
    return error == 0;
}

bool RenameOver(const std::string& from, const std::string& to, std::string& reason) {
    // An existing target is replaced only because of MOVEFILE_REPLACE_EXISTING, and
    // MOVEFILE_WRITE_THROUGH holds the return until the move is on disk. Copying is not allowed
    // for, so a move to another volume fails.
    if (MoveFileExW(ToWide(from).c_str(), ToWide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    reason = Reason(GetLastError());
    return false;
}

void RemoveQuietly(const std::string& name) noexcept { DeleteFileW(ToWide(name).c_str()); }

}  // namespace quorvane::dump
