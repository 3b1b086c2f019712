/*
 * Gives its user a folder of its own, builds paths inside it, and writes and reads whole files.
 * The constructor creates the folder and the destructor removes it; Write joins the name with
 * Path, stores through WriteFile and throws when that reports failure.
 */
#include "support/TempDir.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

namespace quorvane::test {

TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    // The counter separates objects made within one clock tick: their names share the stamp and
    // end in, say, -0 and -1.
    fs::path p = fs::temp_directory_path() /
                 ("quorvane-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
    fs::create_directories(p);
    root_ = p.string();
}

TempDir::~TempDir() {
    std::error_code ec;
    // Owner rights come back first, because a folder without them can be neither listed nor
    // emptied.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
    for (const auto& entry : fs::recursive_directory_iterator(root_, ec)) {
        // The iterator enters a folder only on its next step, so the rights added here are in
        // place before it is opened.
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(root_, ec);
}

std::string TempDir::Path(const std::string& name) const { return (fs::path(root_) / name).string(); }

bool WriteFile(const std::string& path, const Bytes& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(contents.data()), static_cast<std::streamsize>(contents.size()));
    return static_cast<bool>(out);
}

std::string TempDir::Write(const std::string& name, const Bytes& contents) const {
    const std::string path = Path(name);
    if (!WriteFile(path, contents)) throw std::runtime_error("cannot write " + path);
    return path;
}

// A file that cannot be opened gives the same empty result as an empty file.
Bytes TempDir::ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TempDir::Exists(const std::string& path) { return fs::exists(path); }

std::uintmax_t TempDir::SizeOf(const std::string& path) { return fs::file_size(path); }

}  // namespace quorvane::test
