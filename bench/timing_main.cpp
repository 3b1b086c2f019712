// The reader table without Google Benchmark, for builds that have none (the
// 32-bit Windows build under Wine): the same inputs, R and each reader
// through the library's exports, wall time, medians of 5 runs with R and
// the reader taking turns.
//
//   quorvane_reader_timing LIBRARY [--scale=N] [--quick]  the table (--quick: one call a run, one run)
//   quorvane_reader_timing LIBRARY --program-mib=N        one ordinary program of N MiB body: read or refused
//
// LIBRARY is the shared library (Quorvane.dll, libquorvane.so) whose exports are timed.
#include <Quorvane.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Inputs.h"
#include "Measured.h"
#include "support/Library.h"

namespace {

using Clock = std::chrono::steady_clock;
using Export = void*(QUORVANE_CALL*)(const char*, std::int32_t*);
using Release = void(QUORVANE_CALL*)(void*);

// The three readers share one signature, so Call can pick among them by kind. All four pointers
// start null, and main stops before the first Call if any of them still is, so Call does not test
// them.
struct Exports {
    Export program = nullptr, comment = nullptr, address = nullptr;
    Release release = nullptr;
};

// Runs one reader and gives the length of its result, or -1 when it returns null. The block is
// released before returning, so a timed call includes the release, and callers get no memory to
// free.
std::int64_t Call(const Exports& e, quorvane::bench::Reader reader, const char* path) {
    const Export f = reader == quorvane::bench::Reader::kProgram   ? e.program
                     : reader == quorvane::bench::Reader::kComment ? e.comment
                                                                   : e.address;
    // Starting at -1 makes a block whose length was never set count as refused.
    std::int32_t length = -1;
    void* p = f(path, &length);
    if (p == nullptr) return -1;
    e.release(p);
    return length;
}

// Seconds per call of f over enough calls to last about 0.1 s.
template <class F>
double PerCall(F f, int calls) {
    // The clock is read only before and after the loop, which spreads its cost over the calls. The
    // division needs calls to be at least 1.
    const auto start = Clock::now();
    for (int i = 0; i < calls; ++i) f();
    return std::chrono::duration<double>(Clock::now() - start).count() / calls;
}

// Takes a copy, so sorting leaves the caller's runs in order. The list must not be empty: five
// values give index 2, a single quick run index 0.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s LIBRARY [--scale=N | --program-mib=N]\n", argv[0]);
        return 2;
    }
    const quorvane::test::Library lib(argv[1]);
    Exports e;
    e.program = reinterpret_cast<Export>(lib.Symbol("GetLadderData"));
    e.comment = reinterpret_cast<Export>(lib.Symbol("GetLadderCommentData"));
    e.address = reinterpret_cast<Export>(lib.Symbol("GetLadderAddressData"));
    e.release = reinterpret_cast<Release>(lib.Symbol("FreeLadderData"));
    // One test covers both a library that did not load and one lacking an export.
    if (!lib.Loaded() || !e.program || !e.comment || !e.address || !e.release) {
        std::fprintf(stderr, "cannot load %s\n", argv[1]);
        return 2;
    }
    std::size_t scale = 1;
    std::size_t programMib = 0;
    bool quick = false;
    for (int i = 2; i < argc; ++i) {
        // Text that is not a number parses as 0, which is raised to 1.
        if (std::strncmp(argv[i], "--scale=", 8) == 0) scale = std::max<std::size_t>(1, std::strtoul(argv[i] + 8, nullptr, 10));
        if (std::strncmp(argv[i], "--program-mib=", 14) == 0) programMib = std::strtoul(argv[i] + 14, nullptr, 10);
        if (std::strcmp(argv[i], "--quick") == 0) quick = true;
    }

    // This mode makes one timed call and ends here, ignoring --scale and --quick.
    if (programMib > 0) {
        std::vector<quorvane::bench::Input> one;
        one.push_back({"program", quorvane::bench::Reader::kProgram,
                       quorvane::bench::ProgramInput(programMib << 20, false)});
        const quorvane::bench::InputFiles files(std::move(one));
        const auto& f = files.files().front();
        const auto start = Clock::now();
        const std::int64_t length = Call(e, f.reader, f.path.c_str());
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("program of %zu MiB body (%zu bytes): %s %lld, %.3f s\n", programMib, f.size,
                    length < 0 ? "refused" : "read, result", static_cast<long long>(length), seconds);
        return length < 0 ? 1 : 0;
    }

    const quorvane::bench::InputFiles files(quorvane::bench::TableInputs(scale));
    std::printf("%-28s %10s %10s %11s %8s %7s  %s\n", "input", "bytes", "R us", "reader us", "MB/s", "x R", "target");
    for (const auto& f : files.files()) {
        const auto reader = [&] { return Call(e, f.reader, f.path.c_str()); };
        const auto baseline = [&] { return quorvane::bench::ReadBaseline(f.path, f.size); };
        // This untimed call proves the input is accepted and takes the first-use costs out of the
        // estimate below. One refusal ends the whole table.
        if (reader() < 0) {
            std::printf("%-28s refused its input\n", f.name.c_str());
            return 1;
        }
        const double once = PerCall(reader, 1);
        // A call of 0.03 s gives 3 calls a run, and one over 0.1 s still gives 1. The 1e-7 floor
        // avoids dividing by zero and caps the count near a million.
        const int calls = quick ? 1 : std::max(1, static_cast<int>(0.1 / std::max(once, 1e-7)));
        std::vector<double> r, q, ratio;
        for (int run = 0; run < (quick ? 1 : 5); ++run) {
            r.push_back(PerCall(baseline, calls));
            q.push_back(PerCall(reader, calls));
            // Each ratio pairs neighbouring runs, so a slow spell of the machine tends to weigh on
            // both sides.
            ratio.push_back(q.back() / r.back());
        }
        const quorvane::bench::Target t = quorvane::bench::TargetFor(f.name);
        // The median of the ratios can differ from the quotient of the printed medians: R of 1, 2,
        // 4 against 2, 2, 12 gives 2, not 1.
        const double x = Median(ratio);
        std::printf("%-28s %10zu %10.1f %11.1f %8.1f %7.2f  %s\n", f.name.c_str(), f.size, Median(r) * 1e6,
                    Median(q) * 1e6, static_cast<double>(f.size) / Median(q) / 1e6, x,
                    t.timeToBaseline > 0 ? (x <= t.timeToBaseline ? "met" : "missed") : "");
    }
    // A missed target changes only the printed text, not the exit code.
    return 0;
}
