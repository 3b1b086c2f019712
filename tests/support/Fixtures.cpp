/*
 * Gives tests byte-string helpers, simple program files and a temporary directory that lives as
 * long as its TempDir object. Files are written under that directory by name, and Write returns
 * the full path, which ReadAll, Exists and SizeOf take. The destructor removes the whole tree, so
 * no path may be used after the object is gone.
 */
#include "support/Fixtures.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

namespace quorvane::test {

// Grows the string when needed and never shortens it, so fields can be stored in any order; the
// wider stores below rely on this.
void Put8(Bytes& b, std::size_t at, std::uint8_t v) {
    if (b.size() < at + 1) b.resize(at + 1);
    b[at] = v;
}
void Put16(Bytes& b, std::size_t at, std::uint16_t v) {
    Put8(b, at, static_cast<std::uint8_t>(v));
    Put8(b, at + 1, static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    Put16(b, at, static_cast<std::uint16_t>(v));
    Put16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}
std::uint16_t Get16(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] | at[1] << 8); }
std::uint32_t Get32(const std::uint8_t* at) { return Get16(at) | static_cast<std::uint32_t>(Get16(at + 2)) << 16; }

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes Repeat(std::uint8_t value, std::size_t count) { return Bytes(count, value); }

Bytes ProgramFile(const Bytes& body, std::uint8_t mark) {
    // The size and the mark's position are the 68-byte header and byte 42 that the program reader
    // tests before it looks at the body.
    Bytes file(68, 0);
    file[42] = mark;
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

Bytes Record5(std::uint8_t code, std::uint8_t byte2, std::uint8_t byte3, std::uint8_t byte4) {
    return {5, code, byte2, byte3, byte4};
}

Bytes ResultBytes(const ReadResult& r) {
    if (r.status != Status::kOk || !r.block) return {};
    return Bytes(r.block.get(), r.block.get() + r.length);
}

std::string Hex(const std::uint8_t* data, std::size_t size) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = 0; i < size; ++i) {
        if (i) s += ' ';
        s += digits[data[i] >> 4];
        s += digits[data[i] & 15];
    }
    return s;
}
std::string Hex(const Bytes& b) { return Hex(b.data(), b.size()); }

TempDir::TempDir() {
    // Shared by all TempDir objects of the process, so two made at the same clock reading still
    // get different names.
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    fs::path p = fs::temp_directory_path() /
                 ("quorvane-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
    fs::create_directories(p);
    root_ = p.string();
}

TempDir::~TempDir() {
    std::error_code ec;
    // Access is restored first, because a directory a test has locked can be neither listed nor
    // emptied. The root comes before the walk, and each directory below is opened up before the
    // iterator descends into it on its next step.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
    for (const auto& entry : fs::recursive_directory_iterator(root_, ec)) {
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(root_, ec);
}

// An absolute name replaces the root instead of being joined to it, so pass relative names.
std::string TempDir::Path(const std::string& name) const { return (fs::path(root_) / name).string(); }

std::string TempDir::Write(const std::string& name, const Bytes& contents) const {
    const std::string path = Path(name);
    // Replaces an existing file but creates no directories, so a name with a subdirectory needs
    // that to exist already.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(contents.data()), static_cast<std::streamsize>(contents.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
    return path;
}

Bytes TempDir::ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators keep every byte, blanks and line ends included. A file that cannot
    // be opened gives an empty result, the same as an empty file.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TempDir::Exists(const std::string& path) { return fs::exists(path); }

// Throws when the file does not exist, unlike Exists, which returns false.
std::uintmax_t TempDir::SizeOf(const std::string& path) { return fs::file_size(path); }

}  // namespace quorvane::test
