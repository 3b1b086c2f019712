// The library's only way to a file: one handle, opened, sized, positioned,
// read and closed. Declared once; file_win.cpp and file_posix.cpp implement it.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef QUORVANE_TEST_SEAMS
#if defined(__SANITIZE_ADDRESS__)
#define QUORVANE_SEAM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVANE_SEAM_ASAN 1
#endif
#endif
#ifdef QUORVANE_SEAM_ASAN
#include <sanitizer/asan_interface.h>
#endif
#endif

namespace quorvane {

// Access bits and creation dispositions, with the values of the Win32 file API.
inline constexpr std::uint32_t kGenericRead = 0x80000000u;
inline constexpr std::uint32_t kGenericWrite = 0x40000000u;
inline constexpr std::uint32_t kCreateNew = 1;
inline constexpr std::uint32_t kCreateAlways = 2;
inline constexpr std::uint32_t kOpenExisting = 3;
inline constexpr std::uint32_t kOpenAlways = 4;
inline constexpr std::uint32_t kTruncateExisting = 5;

// What GetSize and Seek report on failure.
inline constexpr std::uint32_t kInvalidFileSize = 0xFFFFFFFFu;
inline constexpr std::uint32_t kInvalidPosition = 0xFFFFFFFFu;

// The I/O seam. In a test build of the core (QUORVANE_TEST_SEAMS) a test may
// number the calling thread's GetSize, Seek and Read calls and give one of
// them a fault: GetSize and Seek then fail, and a Read asks the platform for
// fewer bytes (0, 1, or all but one); GetSize may report a size of the
// test's choosing. Below TFile, at the system's own calls,
// it may interrupt some with an error the platform layer retries (EINTR on
// POSIX) and make each read transfer at most so many bytes, which the layer
// must ask for again. Every fault that takes effect is counted. Bytes of a
// file's image that did not arrive are counted too and, in a build with
// AddressSanitizer, poisoned: no reader may touch them. In every other build
// these are constants that compile to nothing.
namespace seam {
enum class FileCall : std::uint8_t { kGetSize, kSeek, kRead };
#ifdef QUORVANE_TEST_SEAMS
struct FileFaults {
    enum class ReadFault : std::uint8_t { kNone, kNothing, kOneByte, kAllButOne };
    long calls = 0;                        // GetSize, Seek and Read calls so far
    long faultAt = -1;                     // the call (counted from 0) that suffers the fault; -1 for none
    long alsoAt = -1;                      // a second one, for faults that need two
    ReadFault read = ReadFault::kNothing;  // what those calls suffer when they are Reads
    long fired = 0;                        // calls the fault changed: a failed GetSize or Seek, a shortened Read
    FileCall seen[16] = {};                // the kinds of the first 16 calls
    std::uint32_t asked[16] = {};          // for Reads among them, the count asked for

    long systemCalls = 0;     // system calls that may be interrupted (open and read on POSIX) so far
    long interruptAt = -1;    // the first of them (counted from 0) to fail with a retried error; -1 for none
    long interruptions = 1;   // how many in a row, from interruptAt, fail so
    long interrupted = 0;     // how many did
    std::uint32_t chunk = 0;  // when above 0, the most bytes one system read transfers
    long chunked = 0;         // system reads the chunk cut short
    std::size_t undelivered = 0;  // bytes of images that did not arrive
    long long sizeReported = -1;  // when 0 or more, what GetSize reports in place of the file's size
};
inline thread_local FileFaults* tFileFaults = nullptr;

// Counts the call; true when it is the one to fail.
inline bool FileCallFails(FileCall call) noexcept {
    FileFaults* f = tFileFaults;
    if (f == nullptr) return false;
    const long n = f->calls++;
    if (n < 16) f->seen[n] = call;
    const bool fails = n == f->faultAt || n == f->alsoAt;
    if (fails && call != FileCall::kRead) ++f->fired;
    return fails;
}
// How many bytes a Read of count asks the platform for.
inline std::uint32_t ReadCount(std::uint32_t count) noexcept {
    if (tFileFaults != nullptr && tFileFaults->calls < 16) tFileFaults->asked[tFileFaults->calls] = count;
    if (!FileCallFails(FileCall::kRead)) return count;
    std::uint32_t asked = count;
    switch (tFileFaults->read) {
        case FileFaults::ReadFault::kNone: break;
        case FileFaults::ReadFault::kNothing: asked = 0; break;
        case FileFaults::ReadFault::kOneByte: asked = count < 1 ? count : 1; break;
        case FileFaults::ReadFault::kAllButOne: asked = count < 1 ? 0 : count - 1; break;
    }
    if (asked < count) ++tFileFaults->fired;
    return asked;
}
// What GetSize reports for a file of size bytes.
inline std::uint32_t ReportedSize(std::uint32_t size) noexcept {
    FileFaults* f = tFileFaults;
    if (f == nullptr || f->sizeReported < 0) return size;
    ++f->fired;
    return static_cast<std::uint32_t>(f->sizeReported);
}
// Counts a system call that may be interrupted; true when it is to fail with
// the error the platform layer retries, without being made.
inline bool SystemCallInterrupted() noexcept {
    FileFaults* f = tFileFaults;
    if (f == nullptr) return false;
    const long n = f->systemCalls++;
    if (f->interruptAt < 0 || n < f->interruptAt || n - f->interruptAt >= f->interruptions) return false;
    ++f->interrupted;
    return true;
}
// How many of want bytes one system read transfers.
inline std::uint32_t SystemReadCount(std::uint32_t want) noexcept {
    FileFaults* f = tFileFaults;
    if (f == nullptr || f->chunk == 0 || want <= f->chunk) return want;
    ++f->chunked;
    return f->chunk;
}
// The n bytes from `from` of a file's image did not arrive.
inline void Undelivered(std::uint8_t* from, std::size_t n) noexcept {
    if (n == 0) return;
    if (tFileFaults != nullptr) tFileFaults->undelivered += n;
#ifdef QUORVANE_SEAM_ASAN
    ASAN_POISON_MEMORY_REGION(from, n);
#else
    (void)from;
#endif
}
#else
constexpr bool FileCallFails(FileCall) noexcept { return false; }
constexpr std::uint32_t ReadCount(std::uint32_t count) noexcept { return count; }
constexpr std::uint32_t ReportedSize(std::uint32_t size) noexcept { return size; }
constexpr bool SystemCallInterrupted() noexcept { return false; }
constexpr std::uint32_t SystemReadCount(std::uint32_t want) noexcept { return want; }
constexpr void Undelivered(std::uint8_t*, std::size_t) noexcept {}
#endif
}  // namespace seam

class TFile {
public:
    TFile() noexcept = default;
    ~TFile() { Close(); }
    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;

    bool IsOpen() const noexcept { return Handle != kClosed; }

    // Closes any open handle, then opens name sharing reading and writing.
    // Returns -1 (all bits set) when a handle was obtained, 0 when not.
    std::int32_t Open(const char* name, std::uint32_t access, std::uint32_t disposition) noexcept;

    // True when an open handle was closed successfully; false when none was open.
    bool Close() noexcept;

    // The low 32 bits of the file's size; kInvalidFileSize when nothing is open.
    std::uint32_t GetSize() const noexcept;

    // Positions at base + distance from the start of the file. Returns the new
    // position, or kInvalidPosition when closed, negative or out of range.
    std::uint32_t Seek(std::int32_t base, std::int32_t distance) noexcept;

    // Reads until count bytes, the end of the file or an error; returns how
    // many arrived (0 when closed, destination untouched).
    std::uint32_t Read(void* destination, std::uint32_t count) noexcept;

private:
    // A Win32 handle or a POSIX descriptor; all bits set when closed.
    static constexpr std::intptr_t kClosed = -1;
    std::intptr_t Handle = kClosed;
};

}  // namespace quorvane
