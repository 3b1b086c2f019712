// What the file fuzz targets share: the input written to a file on a memory
// file system (/dev/shm where there is one), read through the reader's file
// step and through its export, and both compared with the rules; the export
// is also called without a place for the length, which must give null.
#pragma once

#include <Quorvane.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "FromExports.h"
#include "FromLibrary.h"
#include "FuzzCheck.h"

#ifdef _WIN32
#include <process.h>
#define QUORVANE_GETPID _getpid
#else
#include <unistd.h>
#define QUORVANE_GETPID getpid
#endif

namespace quorvane::fuzz {

// One file per process, rewritten for every input.
inline const std::string& ScratchFile(const char* target) {
    static const std::string path = [target] {
        namespace fs = std::filesystem;
        std::error_code ec;
        const fs::path folder = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        return (folder / ("quorvane-" + std::string(target) + "-" + std::to_string(QUORVANE_GETPID()) + ".bin")).string();
    }();
    return path;
}

inline void WriteScratch(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    if (!out) std::abort();
}

template <typename FileStep>
void CheckFile(const char* target, const std::uint8_t* data, std::size_t size, FileStep fileStep,
               void* (QUORVANE_CALL* exported)(const char*, std::int32_t*), const reference::Outcome& rules) {
    const std::string& path = ScratchFile(target);
    WriteScratch(path, data, size);
    ExpectSame(reference::FromResult(fileStep(path.c_str())), rules, target);
    constexpr std::int32_t kBefore = 0x5A5A5A5A;
    std::int32_t length = kBefore;
    void* block = exported(path.c_str(), &length);
    ExpectSame(reference::FromCall(block, length, kBefore, [](void* p) { FreeLadderData(p); }), rules, target);
    if (exported(path.c_str(), nullptr) != nullptr) std::abort();
}

}  // namespace quorvane::fuzz
