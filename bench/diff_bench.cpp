// The diff of two generated programs: the time and peak heap of reading both
// with the program reader, and of splitting both into blocks and comparing
// them with the diff engine.
//
//   build/linux/bin/quorvane_diff_bench [--mb=N] [--mode=records|percent|repeated] [--write=DIR]
//
// records: NEW is OLD with five records inserted inside blocks spread over it;
// percent: one block in a hundred has a record inserted (which may split it); repeated: OLD is one
// block repeated, NEW the same with one block in a hundred replaced by another.
// --write also writes DIR/OLD.PRG and DIR/NEW.PRG for timing quorvane-dump diff.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "HeapCount.h"
#include "diff/Diff.h"
#include "program/ProgramLayout.h"
#include "program/ProgramReader.h"
#include "Generators.h"

namespace {

using quorvane::ByteView;
using Bytes = std::vector<std::uint8_t>;
namespace diff = quorvane::diff;

// A neutral record: the walk indexes it, the block scanner passes it by.
const Bytes kNeutral = {5, 0x06, 1, 0x5A, 0};

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

Bytes Program(std::size_t megabytes, const std::string& mode, quorvane::reference::Rng& rng) {
    if (mode != "repeated") return quorvane::reference::ProgramOfBlocks(static_cast<unsigned>(megabytes * 1000000 / 17), rng);
    const Bytes one = {5, 0x00, 1, 0, 0, 5, 0x06, 1, 0, 0, 5, 0x42, 1, 0, 0};
    Bytes f(quorvane::kProgramHeaderSize, 0);
    f[quorvane::kProgramMarkAt] = quorvane::kProgramMark;
    while (f.size() < megabytes * 1000000) f.insert(f.end(), one.begin(), one.end());
    return f;
}

// NEW from OLD's blocks: some with a record inserted after their first (or replaced by another block).
Bytes Revision(const diff::ProgramSplit& old, const std::string& mode) {
    const ByteView header = old.Header();
    Bytes f(header.data(), header.data() + header.size());
    const std::size_t every = mode == "records" ? old.Blocks() / 5 + 1 : 100;
    bool pending = false;  // an edit waits for a block of more than one record
    for (std::size_t b = 0; b < old.Blocks(); ++b) {
        const ByteView first = old.RecordBytes(old.firstRecord[b], old.firstRecord[b] + 1);
        const ByteView rest = old.RecordBytes(old.firstRecord[b] + 1, old.firstRecord[b + 1]);
        pending = pending || b % every == every / 2;
        const bool edit = pending && (mode == "repeated" || old.RecordCount(b) > 1);
        if (edit) pending = false;
        if (edit && mode == "repeated") {
            const Bytes other = {5, 0x00, 1, static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(b >> 8), 5, 0x42, 1, 0, 0};
            f.insert(f.end(), other.begin(), other.end());
            continue;
        }
        f.insert(f.end(), first.data(), first.data() + first.size());
        if (edit) f.insert(f.end(), kNeutral.begin(), kNeutral.end());
        f.insert(f.end(), rest.data(), rest.data() + rest.size());
    }
    return f;
}

void Write(const std::string& path, const Bytes& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t megabytes = 10;
    std::string mode = "percent", write;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--mb=", 0) == 0) megabytes = std::strtoul(a.c_str() + 5, nullptr, 10);
        else if (a.rfind("--mode=", 0) == 0) mode = a.substr(7);
        else if (a.rfind("--write=", 0) == 0) write = a.substr(8);
        else {
            std::fprintf(stderr, "usage: %s [--mb=N] [--mode=records|percent|repeated] [--write=DIR]\n", argv[0]);
            return 2;
        }
    }
    quorvane::reference::Rng rng(19);
    const Bytes older = Program(megabytes, mode, rng);
    Bytes newer;
    {
        diff::ProgramSplit split;
        if (!diff::SplitProgram(ByteView(older.data(), older.size()), split)) {
            std::fprintf(stderr, "the generated program is refused\n");
            return 1;
        }
        newer = Revision(split, mode);
    }
    if (!write.empty()) {
        Write(write + "/OLD.PRG", older);
        Write(write + "/NEW.PRG", newer);
    }

    quorvane::bench::ResetPeakHeap();
    const std::size_t base = quorvane::bench::LiveHeap();
    auto start = std::chrono::steady_clock::now();
    std::size_t results = 0;
    {
        const quorvane::ReadResult a = quorvane::ParseProgram(ByteView(older.data(), older.size()));
        const quorvane::ReadResult b = quorvane::ParseProgram(ByteView(newer.data(), newer.size()));
        if (a.status != quorvane::Status::kOk || b.status != quorvane::Status::kOk) {
            std::fprintf(stderr, "a generated program is refused\n");
            return 1;
        }
        results = static_cast<std::size_t>(a.length) + static_cast<std::size_t>(b.length);
    }
    const double readTime = Seconds(start);
    const std::size_t readPeak = quorvane::bench::PeakHeap() - base;

    quorvane::bench::ResetPeakHeap();
    start = std::chrono::steady_clock::now();
    diff::ProgramSplit a, b;
    diff::SplitProgram(ByteView(older.data(), older.size()), a);
    diff::SplitProgram(ByteView(newer.data(), newer.size()), b);
    const double splitTime = Seconds(start);
    const std::size_t splitPeak = quorvane::bench::PeakHeap() - base, splitsHeld = quorvane::bench::LiveHeap() - base;
    const diff::ProgramDiff d = diff::DiffPrograms(a, b);
    const double diffTime = Seconds(start);
    const std::size_t diffPeak = quorvane::bench::PeakHeap() - base;

    std::printf("mode %s: OLD %zu bytes, %zu blocks, %zu records; NEW %zu bytes, %zu blocks\n", mode.c_str(),
                older.size(), a.Blocks(), a.Records(), newer.size(), b.Blocks());
    std::printf("read both: %.3f s, peak heap %.1f MB (results %.1f MB together)\n", readTime, readPeak / 1e6, results / 1e6);
    std::printf("diff: %.3f s (split %.3f s), peak heap %.1f MB%s; %.2f x the read time, %.2f x the results\n", diffTime,
                splitTime, diffPeak / 1e6, quorvane::bench::HeapCountingWorks() ? "" : " (heap not counted here)",
                diffTime / readTime, static_cast<double>(diffPeak) / static_cast<double>(results));
    std::printf("split: peak heap %.1f MB, the two splits hold %.1f MB\n", splitPeak / 1e6, splitsHeld / 1e6);
    std::printf("blocks: %llu same, %llu changed, %llu added, %llu removed, %llu moved; records %llu added\n",
                static_cast<unsigned long long>(d.counts.blocksSame), static_cast<unsigned long long>(d.counts.blocksChanged),
                static_cast<unsigned long long>(d.counts.blocksAdded), static_cast<unsigned long long>(d.counts.blocksRemoved),
                static_cast<unsigned long long>(d.counts.blocksMoved), static_cast<unsigned long long>(d.counts.recordsAdded));
    return 0;
}
