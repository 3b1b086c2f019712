// The few things the tests must ask the operating system directly.
#pragma once

#include <functional>
#include <string>

namespace quorvane::test {

// Whether some handle (Windows) or descriptor (POSIX) of this process holds path open.
bool HeldOpen(const std::string& path);

// Hands a file to the user RunUnprivileged runs as (on POSIX when root: nobody).
void GiveToUnprivilegedUser(const std::string& path);

// Makes a file read-only for its owner and everybody else.
void MakeReadOnly(const std::string& path);

// Whether the operating system enforces read-only files on this process: not
// for root on Linux, nor for root under Wine.
bool ReadOnlyIsEnforcedHere();

// Runs check in a process that cannot override file permissions (on POSIX a
// child that has dropped root's privileges) and returns whether it returned
// true. Returns false with why set when that cannot be arranged here.
bool RunUnprivileged(const std::function<bool()>& check, bool& ran, std::string& why);

// Holds path open without sharing reading or writing, where the platform can
// (Windows); elsewhere IsHeld() is false.
class ExclusiveHold {
public:
    explicit ExclusiveHold(const std::string& path);
    ~ExclusiveHold();
    ExclusiveHold(const ExclusiveHold&) = delete;
    ExclusiveHold& operator=(const ExclusiveHold&) = delete;
    bool IsHeld() const { return held_; }
    static bool Supported();

private:
    [[maybe_unused]] void* handle_ = nullptr;  // a Windows handle; unused elsewhere
    bool held_ = false;
};

// True when running under Wine.
bool UnderWine();

// How many handles (Windows) or descriptors (POSIX) this process holds open;
// -1 when the platform cannot say.
long OpenHandleCount();

// Runs f with descriptor 0 closed, so that the next file opened gets it (as
// in a service started without standard input), and restores it after.
// False, without running f, where there are no descriptors (Windows).
bool WithStandardInputClosed(const std::function<void()>& f);

}  // namespace quorvane::test
