// The platform helpers on Windows (and under Wine).
#include <windows.h>

#include "support/Platform.h"

namespace quorvane::test {

bool HeldOpen(const std::string& path) {
    // Every open of the library shares reading and writing, so an open that
    // shares nothing fails exactly while one of them is held.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

void GiveToUnprivilegedUser(const std::string&) {}

void MakeReadOnly(const std::string& path) { SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY); }

bool UnderWine() {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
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
    held_ = h != INVALID_HANDLE_VALUE;
    handle_ = h;
}

bool ExclusiveHold::Supported() { return true; }

ExclusiveHold::~ExclusiveHold() {
    if (held_) CloseHandle(static_cast<HANDLE>(handle_));
}

long OpenHandleCount() {
    DWORD n = 0;
    return GetProcessHandleCount(GetCurrentProcess(), &n) ? static_cast<long>(n) : -1;
}

bool WithStandardInputClosed(const std::function<void()>&) { return false; }

}  // namespace quorvane::test
