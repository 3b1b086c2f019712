// The platform helpers on POSIX systems.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "support/Platform.h"

namespace quorvane::test {

bool HeldOpen(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path wanted = fs::canonical(path, ec);
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
        std::error_code linkError;
        // A failed read gives an empty path, which would equal wanted if canonical had failed too;
        // the linkError test keeps that from counting as a match.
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
        // The group goes first: once the user is nobody, the process may no longer change its
        // group. Code 77 keeps a failed drop apart from the 0 and 1 that report check.
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(77);
        // _exit skips the exit handlers and stdio buffers inherited from the parent. Only the exit
        // code gets back; what check changes in memory is lost.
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
    // A child ended by a signal, as by a crash in check, counts as run and false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

ExclusiveHold::ExclusiveHold(const std::string&) {}
ExclusiveHold::~ExclusiveHold() = default;
bool ExclusiveHold::Supported() { return false; }

long OpenHandleCount() {
    std::error_code ec;
    long n = 0;
    // The count includes the descriptor this iteration itself holds on the folder.
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        ++n;
    }
    return ec ? -1 : n;
}

bool WithStandardInputClosed(const std::function<void()>& f) {
    // With descriptor 0 already closed, dup gives -1 and nothing is restored after f.
    const int saved = ::dup(0);
    ::close(0);
    f();
    if (saved >= 0) {
        ::dup2(saved, 0);
        ::close(saved);
    }
    return true;
}

}  // namespace quorvane::test
