// A fresh folder under the system's temporary folder, removed with everything in it.
#pragma once

#include <cstdint>
#include <string>

#include "support/Bytes.h"

namespace quorvane::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string Path(const std::string& name) const;
    std::string Write(const std::string& name, const Bytes& contents) const;
    static Bytes ReadAll(const std::string& path);
    static bool Exists(const std::string& path);
    static std::uintmax_t SizeOf(const std::string& path);

private:
    std::string root_;
};

// Writes contents to path; false when that fails.
bool WriteFile(const std::string& path, const Bytes& contents);

}  // namespace quorvane::test
