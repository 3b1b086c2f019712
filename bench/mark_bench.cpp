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
#include "program/ProgramReader.h"

namespace {

constexpr std::size_t kEntries = 1 << 20;

using Bytes = std::vector<std::uint8_t>;

// Five-byte records with one step each, so the walk indexes every one.
Bytes Body(const std::vector<std::uint8_t>& pattern, std::uint8_t last) {
    Bytes body;
    body.reserve(5 * kEntries);
    for (std::size_t i = 0; i + 1 < kEntries; ++i) body.insert(body.end(), {5, pattern[i % pattern.size()], 1, 0, 0});
    body.insert(body.end(), {5, last, 1, 0, 0});
    return body;
}

// The ladder data buffer as the reader hands it to the marking: table, then records.
Bytes LadderBuffer(const Bytes& body) {
    const std::size_t n = body.size() / 5 + 1;
    Bytes buf(8 * n, 0);
    for (std::size_t i = 1; i < n; ++i) {
        const std::uint32_t offset = static_cast<std::uint32_t>(5 * (i - 1));
        quorvane::PutU32(&buf[8 * i], offset);
    }
    quorvane::PutU32(buf.data(), static_cast<std::uint32_t>(8 * n));
    buf.insert(buf.end(), body.begin(), body.end());
    return buf;
}

// Blocks as a program has them: a branch, contacts, closing records, a block end.
const Bytes kOrdinaryBody = Body({0, 6, 10, 70, 71, 1, 24, 72, 56}, 56);
// Branch openings, merges and neutral records only, then one block-ending record.
const Bytes kAdversarialBody = Body({0, 6, 24, 1, 10, 25}, 56);

void Mark(benchmark::State& state, const Bytes& body) {
    Bytes buf = LadderBuffer(body);
    const auto entries = static_cast<std::uint32_t>(body.size() / 5 + 1);
    for (auto _ : state) {
        // Marking only ORs bits in, so marking the same buffer again does the same work.
        const bool ok = quorvane::MarkBlocks(buf.data(), buf.size(), entries);
        benchmark::DoNotOptimize(ok);
        if (!ok) state.SkipWithError("marking failed");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * entries);
}

void BM_MarkOrdinary(benchmark::State& state) { Mark(state, kOrdinaryBody); }
void BM_MarkAdversarial(benchmark::State& state) { Mark(state, kAdversarialBody); }

void BM_ReadProgramOrdinary(benchmark::State& state) {
    Bytes file(68, 0);
    file[42] = 1;
    file.insert(file.end(), kOrdinaryBody.begin(), kOrdinaryBody.end());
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
