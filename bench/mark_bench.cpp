// Block marking over about a million entries, ordinary and adversarial, and
// the whole program reader over the ordinary one.
//
//   build/linux/bin/quorvane_bench
//
// The adversarial program is one long run of records without a closing
// record, ending at a block-ending record: every record of it becomes a block
// of its own, which a scan that re-examines the rest of the run would make
// quadratic. It must cost about as much as the ordinary one.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "common/ByteView.h"
#include "program/BlockMarking.h"
#include "support/Walking.h"
#include "program/ProgramReader.h"
#include "support/Builders.h"

namespace {

constexpr std::size_t kEntries = 1 << 20;

using quorvane::test::Bytes;

// Five-byte records with one step each, so the walk indexes every one.
std::vector<Bytes> Records(const std::vector<std::uint8_t>& pattern, std::uint8_t last) {
    std::vector<Bytes> records;
    records.reserve(kEntries);
    for (std::size_t i = 0; i + 1 < kEntries; ++i) records.push_back(quorvane::test::Record5(pattern[i % pattern.size()]));
    records.push_back(quorvane::test::Record5(last));
    return records;
}

Bytes Body(const std::vector<Bytes>& records) {
    Bytes body;
    for (const Bytes& r : records) body.insert(body.end(), r.begin(), r.end());
    return body;
}

// Blocks as a program has them: a branch, contacts, closing records, a block end.
const std::vector<Bytes> kOrdinary = Records({0, 6, 10, 70, 71, 1, 24, 72, 56}, 56);
// Branch openings, merges and neutral records only, then one block-ending record.
const std::vector<Bytes> kAdversarial = Records({0, 6, 24, 1, 10, 25}, 56);

void Mark(benchmark::State& state, const std::vector<Bytes>& records) {
    Bytes buf = quorvane::test::LadderBuffer(records);
    const auto entries = static_cast<std::uint32_t>(records.size() + 1);
    for (auto _ : state) {
        // Marking only ORs bits in, so marking the same buffer again does the same work.
        const bool ok = quorvane::test::MarkBlocks(buf.data(), buf.size(), entries);
        benchmark::DoNotOptimize(ok);
        if (!ok) state.SkipWithError("marking failed");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * entries);
}

void BM_MarkOrdinary(benchmark::State& state) { Mark(state, kOrdinary); }
void BM_MarkAdversarial(benchmark::State& state) { Mark(state, kAdversarial); }

void BM_ReadProgramOrdinary(benchmark::State& state) {
    const Bytes file = quorvane::test::ProgramFile(Body(kOrdinary));
    for (auto _ : state) {
        quorvane::ReadResult r = quorvane::ParseProgram(quorvane::ByteView(file.data(), file.size()));
        benchmark::DoNotOptimize(r.block.get());
        if (r.status != quorvane::Status::kOk) state.SkipWithError("read failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}

BENCHMARK(BM_MarkOrdinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkAdversarial)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadProgramOrdinary)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
