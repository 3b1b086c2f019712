/*
 * Keeps one Win32 handle as a pointer-sized integer and works the file through it. Open fills it,
 * Close resets it, and GetSize, Seek and Read test it first, answering with their failure values
 * when it is closed. Win32's own failure values for opening, sizing and seeking have all bits set,
 * as the class's constants do, so they pass through untranslated.
 */
#include <windows.h>

#include <cstdint>

#include "TFile.h"

namespace quorvane {

namespace {

HANDLE AsHandle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

}  // namespace

std::int32_t TFile::Open(const char* name, std::uint32_t access, std::uint32_t disposition) noexcept {
    if (IsOpen()) Close();
    if (name == nullptr) return 0;
    const HANDLE h = ::CreateFileA(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    // A failed CreateFileA gives INVALID_HANDLE_VALUE, which equals kClosed, so IsOpen alone tells
    // success from failure.
    Handle = reinterpret_cast<std::intptr_t>(h);
    return IsOpen() ? -1 : 0;
}

bool TFile::Close() noexcept {
    if (!IsOpen()) return false;
    const HANDLE h = AsHandle(Handle);
    Handle = kClosed;
    return ::CloseHandle(h) != 0;
}

std::uint32_t TFile::GetSize() const noexcept {
    if (!IsOpen() || seam::FileCallFails(seam::FileCall::kGetSize)) return kInvalidFileSize;
    return seam::ReportedSize(::GetFileSize(AsHandle(Handle), nullptr));
}

std::uint32_t TFile::Seek(std::int32_t base, std::int32_t distance) noexcept {
    if (!IsOpen() || seam::FileCallFails(seam::FileCall::kSeek)) return kInvalidPosition;
    // Summed in 64 bits because two 32-bit values can overflow: 2147483647 + 1 is refused by the
    // range test instead of wrapping to a negative position.
    const std::int64_t target = static_cast<std::int64_t>(base) + distance;
    if (target < 0 || target > INT32_MAX) return kInvalidPosition;
    return ::SetFilePointer(AsHandle(Handle), static_cast<LONG>(target), nullptr, FILE_BEGIN);
}

std::uint32_t TFile::Read(void* destination, std::uint32_t count) noexcept {
    if (!IsOpen() || destination == nullptr) return 0;
    count = seam::ReadCount(count);
    auto* out = static_cast<unsigned char*>(destination);
    std::uint32_t total = 0;
    while (total < count) {
        DWORD got = 0;
        // A read may transfer fewer bytes than asked (the test build's seam makes it so): ask again.
        if (!::ReadFile(AsHandle(Handle), out + total, seam::SystemReadCount(count - total), &got, nullptr) || got == 0) {
            break;
        }
        total += got;
    }
    return total;
}

}  // namespace quorvane
