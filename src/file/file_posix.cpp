#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "TFile.h"

namespace quorvane {

namespace {

// The access mask to open(2)'s access mode; -1 when neither bit is set.
int AccessFlags(std::uint32_t access) {
    const bool read = (access & kGenericRead) != 0;
    const bool write = (access & kGenericWrite) != 0;
    if (read && write) return O_RDWR;
    if (read) return O_RDONLY;
    if (write) return O_WRONLY;
    return -1;
}

// The creation disposition to open(2)'s creation flags; -1 when unknown.
int DispositionFlags(std::uint32_t disposition) {
    switch (disposition) {
        case kCreateNew: return O_CREAT | O_EXCL;
        case kCreateAlways: return O_CREAT | O_TRUNC;
        case kOpenExisting: return 0;
        case kOpenAlways: return O_CREAT;
        case kTruncateExisting: return O_TRUNC;
        default: return -1;
    }
}

// open(2) and read(2). A call the test build's seam interrupts fails with
// EINTR without being made, as a signal arriving in it would make it fail.
int SystemOpen(const char* name, int flags) noexcept {
    if (seam::SystemCallInterrupted()) {
        errno = EINTR;
        return -1;
    }
    return ::open(name, flags, 0666);
}

ssize_t SystemRead(int fd, unsigned char* to, std::uint32_t n) noexcept {
    if (seam::SystemCallInterrupted()) {
        errno = EINTR;
        return -1;
    }
    return ::read(fd, to, seam::SystemReadCount(n));
}

}  // namespace

std::int32_t TFile::Open(const char* name, std::uint32_t access, std::uint32_t disposition) noexcept {
    if (IsOpen()) Close();
    const int mode = AccessFlags(access);
    const int create = DispositionFlags(disposition);
    if (name == nullptr || mode < 0 || create < 0) return 0;
    int fd;
    do {
        fd = SystemOpen(name, mode | create | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return 0;
    // A folder is refused. open(2) refuses one itself when writing is asked
    // for (EISDIR), which every reader asks for; only a read-only open needs the test.
    struct stat st;
    if (mode == O_RDONLY && (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))) {
        ::close(fd);
        return 0;
    }
    Handle = fd;
    return -1;
}

bool TFile::Close() noexcept {
    if (!IsOpen()) return false;
    const int fd = static_cast<int>(Handle);
    Handle = kClosed;
    // The descriptor is released even when close reports an error; retrying could close another.
    return ::close(fd) == 0;
}

std::uint32_t TFile::GetSize() const noexcept {
    if (!IsOpen() || seam::FileCallFails(seam::FileCall::kGetSize)) return kInvalidFileSize;
    struct stat st;
    if (::fstat(static_cast<int>(Handle), &st) != 0) return kInvalidFileSize;
    return seam::ReportedSize(static_cast<std::uint32_t>(static_cast<std::uint64_t>(st.st_size)));
}

std::uint32_t TFile::Seek(std::int32_t base, std::int32_t distance) noexcept {
    if (!IsOpen() || seam::FileCallFails(seam::FileCall::kSeek)) return kInvalidPosition;
    const std::int64_t target = static_cast<std::int64_t>(base) + distance;
    if (target < 0 || target > INT32_MAX) return kInvalidPosition;
    const off_t at = ::lseek(static_cast<int>(Handle), static_cast<off_t>(target), SEEK_SET);
    if (at < 0) return kInvalidPosition;
    return static_cast<std::uint32_t>(at);
}

std::uint32_t TFile::Read(void* destination, std::uint32_t count) noexcept {
    if (!IsOpen() || destination == nullptr) return 0;
    count = seam::ReadCount(count);
    auto* out = static_cast<unsigned char*>(destination);
    std::uint32_t total = 0;
    while (total < count) {
        // Ask for at most 1 GiB at a time: read(2) caps single transfers below 2 GiB.
        const std::uint32_t want = count - total < (1u << 30) ? count - total : (1u << 30);
        const ssize_t got = SystemRead(static_cast<int>(Handle), out + total, want);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        total += static_cast<std::uint32_t>(got);
    }
    return total;
}

}  // namespace quorvane
