// The readers against the cost of reading their files.
//
//   build/linux/bin/quorvane_reader_bench            the table: medians of 5 runs, interleaved
//   build/linux/bin/quorvane_reader_bench --scale=64 inputs 64 times smaller (the test command's smoke run)
//
// For each input file (written once, so it is in the page cache) it times R,
// the baseline (open, one read into a fresh malloc block, close, free), and
// the reader of the file's kind through its file step, as the exports call
// it. After Google Benchmark's own lines it prints one table from the medians
// of the same run: MB/s of file bytes, the reader's time as a multiple of R
// (CPU time of the thread, system time included, and wall time), the peak
// heap of one call against the result's length, and the targets. Any other
// Google Benchmark flag may be given (they come after the defaults).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "HeapCount.h"
#include "Measured.h"

namespace {

using quorvane::bench::InputFiles;

struct Row {
    std::string name;
    std::size_t fileSize = 0;
    double baselineCpu = 0, baselineReal = 0;
    double readerCpu = 0, readerReal = 0;
    double peakHeap = 0, resultBytes = 0, faults = 0;
};

std::map<std::string, Row> rows;
std::vector<std::string> order;
bool failed = false;

long MinorFaults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

void Baseline(benchmark::State& state, const InputFiles::File& f) {
    for (auto _ : state) {
        if (!quorvane::bench::ReadBaseline(f.path, f.size)) state.SkipWithError("the read came short");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.size));
}

void Reader(benchmark::State& state, const InputFiles::File& f) {
    // One call outside the timing: its heap, its result and its page faults.
    (void)quorvane::bench::ReadWithReader(f.reader, f.path);
    const long faultsBefore = MinorFaults();
    const quorvane::bench::HeapUse use = quorvane::bench::MeasureHeap(f.reader, f.path);
    state.counters["faults"] = static_cast<double>(MinorFaults() - faultsBefore);
    state.counters["peak_heap"] = static_cast<double>(use.peak);
    state.counters["result"] = static_cast<double>(use.length);
    if (use.length < 0) state.SkipWithError("the reader refused its input");
    for (auto _ : state) benchmark::DoNotOptimize(quorvane::bench::ReadWithReader(f.reader, f.path));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.size));
}

// Google Benchmark's console lines, and the medians (or the only run) kept for the table.
class TableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) failed = true;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (!median && run.run_type == Run::RT_Aggregate) continue;
            if (!median && run.repetitions > 1) continue;
            const std::string& name = run.run_name.function_name;
            const auto slash = name.find('/');
            const std::string what = name.substr(0, slash);
            Row& row = rows[name.substr(slash + 1)];
            const double cpu = run.GetAdjustedCPUTime();
            const double real = run.GetAdjustedRealTime();
            if (what == "R") {
                row.baselineCpu = cpu;
                row.baselineReal = real;
            } else {
                row.readerCpu = cpu;
                row.readerReal = real;
                auto counter = [&](const char* c) {
                    auto it = run.counters.find(c);
                    return it == run.counters.end() ? 0.0 : static_cast<double>(it->second);
                };
                row.peakHeap = counter("peak_heap");
                row.resultBytes = counter("result");
                row.faults = counter("faults");
            }
        }
    }
};

void PrintTable() {
    std::printf("\n%-28s %10s %9s %9s %8s %7s %7s %8s %8s  %s\n", "input", "bytes", "R us", "reader us", "MB/s",
                "x R", "x R wall", "heap/res", "faults", "target");
    const Row* ordinary = nullptr;
    const Row* adversarial = nullptr;
    for (const std::string& name : order) {
        const Row& r = rows[name];
        if (name.rfind("program-adversarial", 0) == 0) adversarial = &r;
        else if (name.rfind("program-", 0) == 0 && name != "program-512" && name != "program-16K") ordinary = &r;
        if (r.baselineCpu <= 0 || r.readerCpu <= 0) continue;
        const double ratio = r.readerCpu / r.baselineCpu;
        const double heap = r.resultBytes > 0 && quorvane::bench::HeapCountingWorks() ? r.peakHeap / r.resultBytes : 0;
        const quorvane::bench::Target t = quorvane::bench::TargetFor(name);
        std::string target;
        if (t.timeToBaseline > 0) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "<= %.1f x R %s", t.timeToBaseline, ratio <= t.timeToBaseline ? "met" : "MISSED");
            target = buf;
        }
        if (t.heapToResult > 0 && heap > 0) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "; heap <= %.1f x %s", t.heapToResult, heap <= t.heapToResult ? "met" : "MISSED");
            target += buf;
        }
        // Google Benchmark's adjusted times are in the unit of the run: microseconds here.
        std::printf("%-28s %10zu %9.1f %9.1f %8.1f %7.2f %8.2f %8.2f %8.0f  %s\n", name.c_str(), r.fileSize,
                    r.baselineCpu, r.readerCpu, static_cast<double>(r.fileSize) / r.readerCpu, ratio,
                    r.readerReal / r.baselineReal, heap, r.faults, target.c_str());
    }
    if (ordinary != nullptr && adversarial != nullptr && ordinary->readerCpu > 0 && adversarial->readerCpu > 0) {
        const double ratio = adversarial->readerCpu / ordinary->readerCpu;
        std::printf("%-28s %10s %9s %9s %8s %7.2f %8.2f %8s %8s  <= 1.2 %s\n", "program adversarial/ordinary", "", "",
                    "", "", ratio, adversarial->readerReal / ordinary->readerReal, "", "", ratio <= 1.2 ? "met" : "MISSED");
    }
    if (!quorvane::bench::HeapCountingWorks()) std::printf("(heap counting does not work in this build)\n");
}

}  // namespace

int main(int argc, char** argv) {
    // --scale=N divides the sizes of the large inputs; the rest goes to Google Benchmark.
    std::size_t scale = 1;
    std::vector<char*> args = {argv[0]};
    static char reps[] = "--benchmark_repetitions=5";
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    static char aggregates[] = "--benchmark_report_aggregates_only=true";
    args.insert(args.end(), {reps, interleave, aggregates});
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--scale=", 8) == 0) {
            scale = static_cast<std::size_t>(std::strtoul(argv[i] + 8, nullptr, 10));
            if (scale == 0) scale = 1;
        } else {
            args.push_back(argv[i]);
        }
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;

    const InputFiles files(quorvane::bench::TableInputs(scale));
    for (const InputFiles::File& f : files.files()) {
        order.push_back(f.name);
        rows[f.name].name = f.name;
        rows[f.name].fileSize = f.size;
        benchmark::RegisterBenchmark(("R/" + f.name).c_str(), Baseline, f)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("reader/" + f.name).c_str(), Reader, f)->Unit(benchmark::kMicrosecond);
    }
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintTable();
    benchmark::Shutdown();
    return failed ? 1 : 0;
}
