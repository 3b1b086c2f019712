// Parts of the readers' work that no reader of these files can leave out,
// timed alone on the benchmark's own inputs, to tell what a missed target
// stands on (see the README):
//
//   taskset -c 9 build/linux/bin/quorvane_floor_parts walk [SIZES]
//       the program's walk reduced to what any walk that finds a record from
//       the one before must do: the chain of record lengths (p += length),
//       and that chain writing an 8-byte entry per record into a block kept
//       from call to call; rotated over as many files as the table's
//   taskset -c 9 build/linux/bin/quorvane_floor_parts compact [SIZES]
//       the comment reader's pass over its block (32 of every 40 bytes moved
//       down in place), on blocks already faulted in and, as the reader's
//       block is just after the read wrote it, in the cache where they fit
//       (rotated over as many as make 8 MiB), and beside it the same number
//       of bytes moved by one memmove (each copy's destination then just below
//       its source)
//   taskset -c 9 build/linux/bin/quorvane_floor_parts touch [SIZES] [LIBRARY]
//       the parameter and comment readers, which read their files whole and
//       then examine every byte, against Rhuge and against Rhuge with one
//       look at each 64-byte line of the block after the read (what bringing
//       the bytes back costs, the examining left out), interleaved, on up to
//       16 files of each shape (parameters with random and dense filler,
//       comments)
//   taskset -c 9 build/linux/bin/quorvane_floor_parts calls MIB [LIBRARY [SHAPE]]
//       one program of MIB MiB (ordinary, or of SHAPE: program-worst,
//       program-adversarial) read 11 times through the exports: each call's
//       wall, user and system time and page faults
//   taskset -c 9 build/linux/bin/quorvane_floor_parts density [SIZES] [LIBRARY]
//       programs whose records are all entries of one length, from 3 bytes
//       (the densest) to 40, each length read in a child process of its
//       own as a host reading such files meets the allocator: the time a
//       call and an entry, page faults a call and the peak heap against the
//       result (by default at 1 and 8 MiB)
//
// SIZES as 16K,1M,64M (by default those three). Medians of 9 runs.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "HeapCount.h"
#include "Inputs.h"
#include "Measured.h"

namespace {

namespace qb = quorvane::bench;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kProgramHeader = 68;

// The records of body, each found from the one before.
[[gnu::noinline]] std::size_t Chain(const std::uint8_t* body, std::size_t n) {
    std::size_t p = 0, records = 0;
    while (p < n) {
        p += body[p];
        ++records;
    }
    return records;
}

// The same, each record's offset and code written as an 8-byte entry.
[[gnu::noinline]] std::size_t ChainWriting(const std::uint8_t* body, std::size_t n, std::uint64_t* out) {
    std::size_t p = 0, records = 0;
    while (p < n) {
        out[records] = std::uint64_t{body[p + 1]} << 32 | p;
        p += body[p];
        ++records;
    }
    return records;
}

// 32 of every 40 bytes from offset 56 on moved down to offset 0, in place
// (no copy overlaps its source: each goes down by 56 bytes or more).
[[gnu::noinline]] void Compact(std::uint8_t* block, std::size_t n) {
    std::size_t to = 0;
    for (std::size_t from = 56; from + 40 <= n; from += 40, to += 32) std::memcpy(block + to, block + from, 32);
}

template <class F>
double MedianOfRuns(F run) {
    std::vector<double> v;
    for (int k = 0; k < 9; ++k) v.push_back(run());
    std::sort(v.begin(), v.end());
    return v[4];
}

// Calls enough to pass 256 MiB, and at least one rotation.
std::size_t CallsFor(std::size_t size, std::size_t files) { return std::max(files, (std::size_t{256} << 20) / size); }

int Walk(const std::vector<std::size_t>& sizes, double ghz) {
    for (std::size_t size : sizes) {
        const std::size_t files = qb::FilesFor(size);
        std::vector<qb::Bytes> programs;
        for (std::size_t v = 0; v < files; ++v) programs.push_back(qb::MakeInput(qb::Shape::kProgram, size, v));
        std::vector<std::uint64_t> out(size, 1);  // faulted in once: more entries than any body has records
        const std::size_t records = Chain(programs[0].data() + kProgramHeader, programs[0].size() - kProgramHeader);
        for (int writing = 0; writing < 2; ++writing) {
            const double ns = MedianOfRuns([&] {
                const std::size_t calls = CallsFor(size, files);
                std::size_t walked = 0;
                const auto start = Clock::now();
                for (std::size_t c = 0; c < calls; ++c) {
                    const qb::Bytes& f = programs[c % files];
                    walked += writing ? ChainWriting(f.data() + kProgramHeader, f.size() - kProgramHeader, out.data())
                                      : Chain(f.data() + kProgramHeader, f.size() - kProgramHeader);
                }
                return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / static_cast<double>(walked);
            });
            std::printf("program %-5s x %3zu files, %9zu records: %-14s %6.2f ns  %5.1f cycles a record\n", qb::SizeName(size).c_str(),
                        files, records, writing ? "chain+entries" : "chain", ns, ns * ghz);
        }
    }
    return 0;
}

// The bytes Compact keeps, moved down by 56 in one memmove.
[[gnu::noinline]] void MoveKept(std::uint8_t* block, std::size_t n) {
    const std::size_t kept = n > 56 ? (n - 56) / 40 * 32 : 0;
    std::memmove(block, block + 56, kept);
}

int CompactPass(const std::vector<std::size_t>& sizes) {
    for (std::size_t size : sizes) {
        const std::size_t files = std::max<std::size_t>(1, (std::size_t{8} << 20) / size);
        std::vector<std::vector<std::uint8_t>> blocks(files, std::vector<std::uint8_t>(size, 7));
        double us[2] = {};
        for (int moving = 0; moving < 2; ++moving) {
            us[moving] = MedianOfRuns([&] {
                const std::size_t calls = CallsFor(size, files);
                const auto start = Clock::now();
                for (std::size_t c = 0; c < calls; ++c) (moving ? MoveKept : Compact)(blocks[c % files].data(), size);
                return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / static_cast<double>(calls);
            });
        }
        std::printf("comment %-5s x %3zu blocks: the in-place pass %.1f us a call; the bytes it keeps in one memmove %.1f us (%.2f x)\n",
                    qb::SizeName(size).c_str(), files, us[0], us[1], us[1] > 0 ? us[0] / us[1] : 0.0);
    }
    return 0;
}

double Ms(timeval a, timeval b) { return static_cast<double>(b.tv_sec - a.tv_sec) * 1e3 + static_cast<double>(b.tv_usec - a.tv_usec) / 1e3; }

int Calls(std::size_t mib, const std::string& library, const std::string& shapeName) {
    qb::Shape shape = qb::Shape::kProgram;
    for (const qb::Shape s : qb::kShapes) {
        if (shapeName == qb::ShapeName(s) && qb::ReaderOf(s) == qb::Reader::kProgram) shape = s;
    }
    if (shapeName != qb::ShapeName(shape)) {
        std::fprintf(stderr, "calls: a program shape (program, program-worst, program-adversarial)\n");
        return 2;
    }
    const qb::Exports exports(library);
    if (!exports.Loaded()) {
        std::fprintf(stderr, "cannot load %s\n", library.c_str());
        return 2;
    }
    const std::string path =
        (std::filesystem::temp_directory_path() / ("quorvane-calls-" + std::to_string(Clock::now().time_since_epoch().count()) + ".bin")).string();
    if (!qb::WriteFile(path, qb::MakeInput(shape, mib << 20, 0))) return 2;
    for (int k = 0; k < 11; ++k) {
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        const auto start = Clock::now();
        const std::int64_t length = exports.Read(qb::Reader::kProgram, path.c_str());
        const double wall = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        getrusage(RUSAGE_SELF, &after);
        std::printf("call %2d: result %lld, wall %7.1f ms, user %7.1f ms, system %7.1f ms, faults %ld\n", k,
                    static_cast<long long>(length), wall, Ms(before.ru_utime, after.ru_utime), Ms(before.ru_stime, after.ru_stime),
                    after.ru_minflt - before.ru_minflt);
    }
    std::filesystem::remove(path);
    return 0;
}

// The parameter and comment readers against Rhuge and Rhuge with the lines
// touched, each call on the next file, the three interleaved call by call.
int Touch(const std::vector<std::size_t>& sizes, const std::string& library) {
    const qb::Exports exports(library);
    if (!exports.Loaded()) {
        std::fprintf(stderr, "cannot load %s\n", library.c_str());
        return 2;
    }
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("quorvane-touch-" + std::to_string(Clock::now().time_since_epoch().count()));
    std::filesystem::create_directory(folder);
    int status = 0;
    for (const qb::Shape shape : {qb::Shape::kParameterRandom, qb::Shape::kParameterDense, qb::Shape::kComment}) {
        for (std::size_t size : sizes) {
            const std::size_t files = std::min<std::size_t>(qb::FilesFor(size), 16);
            std::vector<std::string> paths;
            std::vector<std::size_t> fileSizes;
            for (std::size_t v = 0; v < files; ++v) {
                paths.push_back((folder / (std::to_string(v) + ".dat")).string());
                const qb::Bytes bytes = qb::MakeInput(shape, size, v);
                fileSizes.push_back(bytes.size());
                if (!qb::WriteFile(paths.back(), bytes)) status = 2;
            }
            // Three medians of runs, each run the three measures taken in turn on each file.
            std::vector<double> us[3];
            for (int run = 0; run < 9; ++run) {
                double total[3] = {0, 0, 0};
                const std::size_t calls = std::max<std::size_t>(files, (std::size_t{64} << 20) / size);
                for (std::size_t c = 0; c < calls; ++c) {
                    const char* path = paths[c % files].c_str();
                    const std::size_t fileSize = fileSizes[c % files];
                    for (int m = 0; m < 3; ++m) {
                        const auto start = Clock::now();
                        const bool ok = m == 0   ? exports.Read(qb::ReaderOf(shape), path) >= 0
                                        : m == 1 ? qb::ReadFloorHuge(path, fileSize)
                                                 : qb::ReadTouchFloor(path, fileSize);
                        total[m] += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
                        if (!ok) status = 2;
                    }
                }
                for (int m = 0; m < 3; ++m) us[m].push_back(total[m] / static_cast<double>(calls));
            }
            double median[3];
            for (int m = 0; m < 3; ++m) {
                std::sort(us[m].begin(), us[m].end());
                median[m] = us[m][4];
            }
            std::printf("%-17s %-5s x %2zu files: reader %9.1f us, Rhuge %9.1f us, Rhuge+touch %9.1f us; "
                        "reader %.2f x Rhuge, %.2f x Rhuge+touch\n",
                        qb::ShapeName(shape), qb::SizeName(size).c_str(), files, median[0], median[1], median[2],
                        median[0] / median[1], median[0] / median[2]);
            for (const std::string& path : paths) std::filesystem::remove(path);
        }
    }
    std::filesystem::remove_all(folder);
    return status;
}

// One program of records of one length read again and again in a child
// process (whose allocator starts as this one's did): per call, the median
// of 9 runs of the time, the faults and the peak heap above what was live.
bool DensityRow(const qb::Exports& exports, const std::string& path, std::size_t size, std::uint8_t length) {
    const qb::Bytes bytes = qb::DenseProgramInput(size - std::min<std::size_t>(size, kProgramHeader), length);
    if (!qb::WriteFile(path, bytes)) return false;
    const std::size_t entries = (bytes.size() - kProgramHeader) / length;
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        const std::size_t calls = std::max<std::size_t>(20, (std::size_t{16} << 20) / size);
        std::vector<double> us, faults, heap;
        std::int64_t length64 = -1;
        for (int run = 0; run < 9; ++run) {
            rusage before{}, after{};
            getrusage(RUSAGE_SELF, &before);
            const auto start = Clock::now();
            for (std::size_t c = 0; c < calls; ++c) length64 = exports.Read(qb::Reader::kProgram, path.c_str());
            us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() / static_cast<double>(calls));
            getrusage(RUSAGE_SELF, &after);
            faults.push_back(static_cast<double>(after.ru_minflt - before.ru_minflt) / static_cast<double>(calls));
            heap.push_back(static_cast<double>(qb::MeasureHeap(exports, qb::Reader::kProgram, path.c_str()).peak));
        }
        for (auto* v : {&us, &faults, &heap}) std::sort(v->begin(), v->end());
        if (length64 < 0) _exit(1);
        std::printf("%-5s records of %2u bytes: %9.1f us a call, %5.2f ns an entry, %8.1f faults a call, "
                    "peak heap %.3f x the result\n",
                    qb::SizeName(size).c_str(), length, us[4], us[4] * 1e3 / static_cast<double>(entries), faults[4],
                    qb::HeapCountingWorks() ? heap[4] / static_cast<double>(length64) : 0.0);
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int Density(const std::vector<std::size_t>& sizes, const std::string& library) {
    const qb::Exports exports(library);
    if (!exports.Loaded()) {
        std::fprintf(stderr, "cannot load %s\n", library.c_str());
        return 2;
    }
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("quorvane-density-" + std::to_string(Clock::now().time_since_epoch().count()) + ".bin"))
                                 .string();
    int status = 0;
    for (std::size_t size : sizes) {
        for (const std::uint8_t length : {3, 4, 5, 6, 7, 8, 10, 14, 20, 40}) {
            if (!DensityRow(exports, path, size, length)) status = 2;
        }
    }
    std::filesystem::remove(path);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    std::vector<std::size_t> sizes = {16 << 10, 1 << 20, 64 << 20};
    if ((mode == "walk" || mode == "compact") && argc > 2) sizes = qb::ParseSizes(argv[2]);
    if (mode == "walk" && !sizes.empty()) return Walk(sizes, qb::CyclesPerNanosecond());
    if (mode == "compact" && !sizes.empty()) return CompactPass(sizes);
    if (mode == "touch") {
        const std::vector<std::size_t> touchSizes = argc > 2 ? qb::ParseSizes(argv[2]) : std::vector<std::size_t>{1 << 20, 8 << 20, 64 << 20};
        return touchSizes.empty() ? 2 : Touch(touchSizes, argc > 3 ? argv[3] : qb::DefaultLibrary(argv[0]));
    }
    if (mode == "density") {
        const std::vector<std::size_t> densitySizes = argc > 2 ? qb::ParseSizes(argv[2]) : std::vector<std::size_t>{1 << 20, 8 << 20};
        return densitySizes.empty() ? 2 : Density(densitySizes, argc > 3 ? argv[3] : qb::DefaultLibrary(argv[0]));
    }
    if (mode == "calls" && argc > 2) {
        return Calls(std::strtoul(argv[2], nullptr, 10), argc > 3 ? argv[3] : qb::DefaultLibrary(argv[0]), argc > 4 ? argv[4] : "program");
    }
    std::fprintf(stderr, "usage: %s walk [SIZES] | compact [SIZES] | touch [SIZES] [LIBRARY] | density [SIZES] [LIBRARY] | calls MIB [LIBRARY [SHAPE]]\n", argv[0]);
    return 2;
}
