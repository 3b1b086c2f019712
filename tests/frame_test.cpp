// The frame around the readers as a host meets it, linked against the
// library: calls without a name or without a place for the length.
#include <gtest/gtest.h>

#include <Quorvane.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Reader = void*(QUORVANE_CALL*)(const char*, std::int32_t*);

struct NamedReader {
    const char* name;
    Reader read;
};
const NamedReader kReaders[] = {
    {"GetLadderData", GetLadderData},
    {"GetLadderCommentData", GetLadderCommentData},
    {"GetLadderAddressData", GetLadderAddressData},
};

constexpr std::int32_t kUntouched = 0x5A5A5A5A;

// A folder of its own under the system's temporary folder.
class Folder {
public:
    Folder() {
        // Each test runs in a process of its own, at the same time as others: a random name.
        path_ = fs::temp_directory_path() / ("quorvane-frame-" + std::to_string(std::random_device{}()) + "-" +
                                             std::to_string(std::random_device{}()));
        fs::create_directories(path_);
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string Path(const std::string& name) const { return (path_ / name).string(); }
    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        std::ofstream out(Path(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return Path(name);
    }

private:
    fs::path path_;
};

// A file each reader reads: a program whose one record ends its block, a
// comment file with one entry of one slot, a parameter file with an empty settings block.
std::vector<std::uint8_t> GoodFile(const std::string& reader) {
    if (reader == "GetLadderData") {
        std::vector<std::uint8_t> f(68, 0);
        f[42] = 1;
        f.insert(f.end(), {0x03, 0x38, 0x00});
        return f;
    }
    if (reader == "GetLadderCommentData") {
        std::vector<std::uint8_t> f(72, 0);
        f.insert(f.end(), {0x01, 0x00, 'L', 'A', 'B', 'E', 'L', ' ', 0x01, 0x00, 0x00, 0x00});
        f.insert(f.end(), 8 + 24, 'x');
        return f;
    }
    std::vector<std::uint8_t> f(256, 0);
    f.insert(f.end(), {0x00, 0x00, 0x06, 0x00, 0x00, 0x20, 0x00});
    return f;
}

TEST(Frame, ReadableFilesAreReadWithALengthToStore) {
    Folder folder;
    for (const NamedReader& r : kReaders) {
        std::int32_t length = kUntouched;
        void* block = r.read(folder.Write(r.name, GoodFile(r.name)).c_str(), &length);
        EXPECT_NE(block, nullptr) << r.name;
        EXPECT_NE(length, kUntouched) << r.name;
        FreeLadderData(block);
    }
}

TEST(Frame, NullLengthGivesNullWithoutOpeningOrCreating) {
    Folder folder;
    for (const NamedReader& r : kReaders) {
        // A missing file is not created.
        const std::string missing = folder.Path(std::string(r.name) + ".missing");
        EXPECT_EQ(r.read(missing.c_str(), nullptr), nullptr) << r.name;
        EXPECT_FALSE(fs::exists(missing)) << r.name;
        // A file the reader would read is not read (and nothing stays allocated).
        const std::string good = folder.Write(r.name, GoodFile(r.name));
        EXPECT_EQ(r.read(good.c_str(), nullptr), nullptr) << r.name;
        // Nor is one it refuses with a zero length or with none.
        const std::string refused = folder.Write(std::string(r.name) + ".short", std::vector<std::uint8_t>(100, 0));
        EXPECT_EQ(r.read(refused.c_str(), nullptr), nullptr) << r.name;
    }
}

TEST(Frame, NullNameGivesNullAndLeavesTheLength) {
    for (const NamedReader& r : kReaders) {
        std::int32_t length = kUntouched;
        EXPECT_EQ(r.read(nullptr, &length), nullptr) << r.name;
        EXPECT_EQ(length, kUntouched) << r.name;
        EXPECT_EQ(r.read(nullptr, nullptr), nullptr) << r.name;
    }
}

}  // namespace
