// Many threads calling the three readers through the library at once, on the
// same files and on files of their own: every result is the one a single
// thread gets. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <Quorvane.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "FromExports.h"
#include "Generators.h"

namespace {

namespace fs = std::filesystem;
using quorvane::reference::Bytes;
using quorvane::reference::Kind;
constexpr int kThreads = 16;
constexpr int kRounds = 20;
constexpr std::int32_t kUntouched = 0x5A5A5A5A;

using quorvane::reference::Outcome;

Outcome Call(Kind kind, const std::string& path) {
    std::int32_t length = kUntouched;
    void* block = quorvane::reference::ExportOf(kind)(path.c_str(), &length);
    return quorvane::reference::FromCall(block, length, kUntouched, [](void* p) { FreeLadderData(p); });
}

struct File {
    Kind kind;
    Bytes bytes;
};

// Files of every kind, read and refused, one of them large.
std::vector<File> Files() {
    quorvane::reference::Rng rng(1616);
    std::vector<File> files;
    for (Kind kind : quorvane::reference::kKinds) {
        for (int i = 0; i < 3; ++i) files.push_back({kind, quorvane::reference::Generate(kind, quorvane::reference::Shape::kValid, rng)});
        for (int i = 0; i < 2; ++i) files.push_back({kind, quorvane::reference::WithOneFault(kind, rng)});
    }
    files.push_back({Kind::kProgram, quorvane::reference::ProgramOfBlocks(3000, rng)});
    return files;
}

std::string Write(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

TEST(Threads, SixteenThreadsGetWhatOneThreadGets) {
    const fs::path root = fs::temp_directory_path() / ("quorvane-threads-" + std::to_string(std::random_device{}()));
    fs::create_directories(root);
    const std::vector<File> files = Files();

    // Shared files, and for each thread its own copies; what one thread reads from each.
    std::vector<std::string> shared;
    std::vector<Outcome> expected;
    for (std::size_t i = 0; i < files.size(); ++i) {
        shared.push_back(Write(root / ("shared-" + std::to_string(i)), files[i].bytes));
        expected.push_back(Call(files[i].kind, shared.back()));
    }
    std::vector<std::vector<std::string>> own(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            own[t].push_back(Write(root / ("own-" + std::to_string(t) + "-" + std::to_string(i)), files[i].bytes));
        }
    }

    std::atomic<int> ready{0};
    std::atomic<long> mismatches{0};
    std::atomic<long> calls{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            for (int round = 0; round < kRounds; ++round) {
                for (std::size_t k = 0; k < files.size(); ++k) {
                    // Each thread walks the files from its own starting point.
                    const std::size_t i = (k + static_cast<std::size_t>(t)) % files.size();
                    if (!(Call(files[i].kind, shared[i]) == expected[i])) mismatches.fetch_add(1);
                    if (!(Call(files[i].kind, own[t][i]) == expected[i])) mismatches.fetch_add(1);
                    calls.fetch_add(2);
                }
            }
        });
    }
    for (std::thread& t : threads) t.join();
    std::error_code ec;
    fs::remove_all(root, ec);

    EXPECT_EQ(mismatches.load(), 0) << "of " << calls.load() << " calls";
    EXPECT_EQ(calls.load(), static_cast<long>(kThreads) * kRounds * static_cast<long>(files.size()) * 2);
    // Both outcomes are among them: read files and refused ones.
    int read = 0;
    for (const Outcome& r : expected) read += r.null ? 0 : 1;
    EXPECT_GT(read, 0);
    EXPECT_LT(read, static_cast<int>(expected.size()));
}

}  // namespace
