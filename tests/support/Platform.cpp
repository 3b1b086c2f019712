/*
 * Probes and changes file sharing, permissions and privileges, with one set of bodies for Windows
 * and one for POSIX, chosen by _WIN32. RunUnprivileged reports through ran whether the check took
 * place, so a false result means a failed check only when ran is true. On Windows the check runs
 * in this process, or not at all under Wine; on POSIX root runs it in a forked child.
 */
#include "support/Platform.h"

#include <cstdio>
#include <filesystem>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace quorvane::test {

#ifdef _WIN32

bool HeldOpen(const std::string& path) {
    // Every open of the library shares reading and writing, so an open that
    // shares nothing fails exactly while one of them is held.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return false;
    }
    // Another error, such as a missing file, does not count as held.
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

// Nothing to hand over: RunUnprivileged keeps the same user on Windows.
void GiveToUnprivilegedUser(const std::string&) {}

void MakeReadOnly(const std::string& path) { SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY); }

bool UnderWine() {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    // Wine's ntdll exports this function; the one in Windows does not.
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool ReadOnlyIsEnforcedHere() {
    // Wine run by root opens read-only files for writing all the same.
    return !UnderWine();
}

bool RunUnprivileged(const std::function<bool()>& check, bool& ran, std::string& why) {
    ran = ReadOnlyIsEnforcedHere();
    if (!ran) {
        why = "Wine run by root grants write access to read-only files";
        return false;
    }
    return check();
}

ExclusiveHold::ExclusiveHold(const std::string& path) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A failed CreateFileA gives INVALID_HANDLE_VALUE, which is not null, so held_ and not handle_
    // tells the destructor whether to close.
    held_ = h != INVALID_HANDLE_VALUE;
    handle_ = h;
}

bool ExclusiveHold::Supported() { return true; }

ExclusiveHold::~ExclusiveHold() {
    if (held_) CloseHandle(static_cast<HANDLE>(handle_));
}

#else

bool HeldOpen(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path wanted = fs::canonical(path, ec);
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
        std::error_code linkError;
        // An unreadable link yields an empty path, which would equal wanted when path itself does
        // not resolve; the linkError test rules that out.
        if (fs::read_symlink(entry.path(), linkError) == wanted && !linkError) return true;
    }
    return false;
}

constexpr uid_t kNobody = 65534;

void GiveToUnprivilegedUser(const std::string& path) {
    // Should this fail, the unprivileged check fails loudly rather than passing by accident.
    if (geteuid() == 0 && chown(path.c_str(), kNobody, kNobody) != 0) std::perror("chown");
}

void MakeReadOnly(const std::string& path) {
    namespace fs = std::filesystem;
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

bool UnderWine() { return false; }

bool ReadOnlyIsEnforcedHere() { return geteuid() != 0; }

bool RunUnprivileged(const std::function<bool()>& check, bool& ran, std::string& why) {
    if (geteuid() != 0) {
        ran = true;
        return check();
    }
    // Root may write anything: check in a child that has become nobody.
    const pid_t child = fork();
    if (child < 0) {
        ran = false;
        why = "cannot fork";
        return false;
    }
    if (child == 0) {
        // The group goes first, since after setuid the process may no longer change it. 77 keeps a
        // failed drop apart from the check's own 0 and 1.
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(77);
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
        ran = false;
        why = "cannot drop root's privileges here";
        return false;
    }
    ran = true;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

ExclusiveHold::ExclusiveHold(const std::string&) {}
ExclusiveHold::~ExclusiveHold() = default;
bool ExclusiveHold::Supported() { return false; }

#endif

}  // namespace quorvane::test
