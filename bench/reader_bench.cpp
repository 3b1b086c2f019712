// The readers against the floors they cannot go below, at every size.
//
//   taskset -c 9 build/linux/bin/quorvane_reader_bench      the whole table (about seven minutes)
//   quorvane_reader_bench --sizes=512,16K,1M --files=4      some sizes, at most 4 files of each
//   quorvane_reader_bench --shapes=program,program-worst    some shapes
//   quorvane_reader_bench --library=A.so --baseline=B.so    A's readers timed against B's, interleaved
//
// For each shape of input and each size it writes distinct files (FilesFor:
// up to 256 of a small size, one of 64 MiB and up), so that no branch
// predictor learns one, and times, each benchmark iteration on the next file
// in turn, the readers through the exports of the library (by default the
// build's own libquorvane.so.1, as a host calls it) and the floors:
//   Rsys   the open every reader makes (reading and writing, created when missing) and the size
//   R4k    that open, one read into a fresh malloc block, close, free
//   Rhuge  the same, the block advised for huge pages (files of 2 MiB and up)
//   W      (programs) the file read into a block of the result's size, advised
//          for huge pages from 2 MiB, and the 8 N bytes of the step index written
//   Wwalk  (programs) W with the step index written by the walk of record
//          lengths: each record found from the one before, an entry stored for each
//   Wmark  (programs) Wwalk with the marking's step for each record, looked up
//          by its code and bytes 2 and 4, the open count and last commit carried
//   Wrules (programs) W with the step index written by the reader's own walk,
//          every rule of it, no marking
//   Wrmark (programs) Wrules with Wmark's step for each entry
//   Wrstate (programs) Wrmark with the marking's state kept by one branch an entry
//          to its full rules, those reduced to the state they leave, no mark written:
//          a marking that branches on what an entry is
//   Rlook  (comments and parameters) Rhuge, then every byte of the block
//          loaded once, 32 bytes a load where the processor has AVX2
//   Rpair  (parameters) Rhuge, then the scan's two-byte test (where a record
//          mark or a block tag may begin) at every offset, four groups a step
//   Rhead  (parameters) Rhuge, then a settings block's head (its length byte,
//          tag and count) tested at every offset, 32 offsets a step
//   Rmove  (comments) Rhuge, then the bytes the result keeps behind its head
//          moved into their places by one memmove
//   Rpack  (comments) Rhuge, then each slot's kept bytes copied to its place,
//          slot after slot (the move the result's layout asks for)
// Google Benchmark runs the repetitions of all of them in random order, so
// that each reader and its floors share the machine's moments. After its
// lines come the tables, from the medians of the repetitions: CPU time of the
// thread (system time included) and wall time, page faults per call, the
// reader as a multiple of each floor, the cost per record of the programs, the
// peak heap of one call against the result's length (counted by malloc
// replacements in this program), and each target with whether it is met. Any
// Google Benchmark flag may be given (after the defaults: 9 repetitions, 11
// for sets of 256 MiB and up, 0.1 s each).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "HeapCount.h"
#include "Measured.h"

namespace {

namespace qb = quorvane::bench;

// What a benchmark times.
enum class What { kReader, kBaseline, kRsys, kR4k, kRhuge, kW, kWwalk, kWmark, kWrules, kWrmark, kWrstate, kRlook, kRpair, kRhead, kRmove, kRpack };
constexpr const char* kWhatNames[] = {"reader", "baseline", "Rsys", "R4k", "Rhuge", "W", "Wwalk", "Wmark", "Wrules", "Wrmark", "Wrstate", "Rlook", "Rpair", "Rhead", "Rmove", "Rpack"};

struct Sample {
    double cpu = 0, real = 0, faults = 0;  // per call: microseconds, faults
};

struct Measure {
    std::vector<Sample> runs;
    bool Has() const { return !runs.empty(); }
    double Median(double Sample::*field) const {
        std::vector<double> v;
        for (const Sample& s : runs) v.push_back(s.*field);
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v.size() % 2 == 1 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }
    double Max(double Sample::*field) const {
        double m = 0;
        for (const Sample& s : runs) m = std::max(m, s.*field);
        return m;
    }
    double Cpu() const { return Median(&Sample::cpu); }
    double Real() const { return Median(&Sample::real); }
    double Faults() const { return Median(&Sample::faults); }
};

struct Row {
    qb::InputSet* set = nullptr;
    std::map<What, Measure> measures;
    double peakHeap = 0;
    bool heapSeen = false;
    const Measure& Of(What w) const {
        static const Measure kNone;
        auto it = measures.find(w);
        return it == measures.end() ? kNone : it->second;
    }
};

std::map<std::string, Row> rows;  // by set name
std::vector<std::string> order;
bool failed = false;

long MinorFaults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt + u.ru_majflt;
}

// Each iteration calls call on the next file of set; the faults per call are a counter.
void Rotate(benchmark::State& state, const qb::InputSet& set, const std::function<bool(const qb::InputFile&)>& call) {
    std::size_t next = 0;
    const long before = MinorFaults();
    for (auto _ : state) {
        const qb::InputFile& f = set.files[next];
        next = next + 1 == set.files.size() ? 0 : next + 1;
        if (!call(f)) {
            state.SkipWithError("a call failed");
            break;
        }
    }
    state.counters["faults"] = benchmark::Counter(static_cast<double>(MinorFaults() - before), benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(static_cast<std::int64_t>(static_cast<double>(state.iterations()) * set.MeanSize()));
}

// Google Benchmark's console lines for the medians (or the only run), and every repetition kept for the tables.
class TableReporter : public benchmark::ConsoleReporter {
public:
    explicit TableReporter(bool context) : context_(context) {}
    // The machine's description (to the error stream) for the first set only.
    bool ReportContext(const Context& context) override {
        std::ostringstream none;
        std::ostream* err = &GetErrorStream();
        if (!context_) SetErrorStream(&none);
        const bool ok = ConsoleReporter::ReportContext(context);
        SetErrorStream(err);
        return ok;
    }
    void ReportRuns(const std::vector<Run>& runs) override {
        std::vector<Run> shown;
        for (const Run& run : runs) {
            if (run.error_occurred) failed = true;
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median") shown.push_back(run);
                continue;
            }
            if (run.repetitions <= 1) shown.push_back(run);
            const std::string& name = run.run_name.function_name;
            const auto slash = name.find('/');
            const std::string what = name.substr(0, slash);
            auto row = rows.find(name.substr(slash + 1));
            if (row == rows.end()) continue;
            for (int w = 0; w < static_cast<int>(std::size(kWhatNames)); ++w) {
                if (what != kWhatNames[w]) continue;
                auto it = run.counters.find("faults");
                row->second.measures[static_cast<What>(w)].runs.push_back(
                    {run.GetAdjustedCPUTime(), run.GetAdjustedRealTime(), it == run.counters.end() ? 0.0 : static_cast<double>(it->second)});
            }
        }
        ConsoleReporter::ReportRuns(shown);
    }

private:
    bool context_;
};

double Ratio(const Measure& a, const Measure& b, bool wall = false) {
    if (!a.Has() || !b.Has()) return 0;
    const double den = wall ? b.Real() : b.Cpu();
    return den > 0 ? (wall ? a.Real() : a.Cpu()) / den : 0;
}

std::string Fixed(double v, int decimals = 2) {
    if (v <= 0) return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// The floor the parameter and comment targets take for a size: Rhuge from 2 MiB, else R4k.
What LargeFloor(const Row& r) { return r.Of(What::kRhuge).Has() ? What::kRhuge : What::kR4k; }

void PrintTables(double ghz, bool baseline) {
    std::printf("\nMedians of the repetitions, microseconds of CPU time per call (the thread's, system time included)\n");
    std::printf("%-26s %10s %8s %11s %11s %9s %9s %9s %9s %9s %9s %9s %9s %9s %9s %9s %9s %9s %9s  %7s %6s %6s %6s\n", "input", "bytes", "records",
                "reader", "reader wall", "Rsys", "R4k", "Rhuge", "W", "Wwalk", "Wmark", "Wrules", "Wrmark", "Wrstate", "Rlook", "Rpair", "Rhead", "Rmove",
                "Rpack", "faults", "R4k", "Rhuge", "W");
    for (const std::string& name : order) {
        const Row& r = rows[name];
        auto us = [&](What w) { return Fixed(r.Of(w).Cpu(), 1); };
        auto faults = [&](What w) { return r.Of(w).Has() ? Fixed(r.Of(w).Faults() + 1e-9, 0) : std::string("-"); };
        std::printf("%-26s %10.0f %8s %11s %11s %9s %9s %9s %9s %9s %9s %9s %9s %9s %9s %9s %9s %9s %9s  %7s %6s %6s %6s\n", name.c_str(),
                    r.set->MeanSize(), Fixed(r.set->MeanRecords(), 0).c_str(), us(What::kReader).c_str(),
                    Fixed(r.Of(What::kReader).Real(), 1).c_str(), us(What::kRsys).c_str(), us(What::kR4k).c_str(),
                    us(What::kRhuge).c_str(), us(What::kW).c_str(), us(What::kWwalk).c_str(), us(What::kWmark).c_str(),
                    us(What::kWrules).c_str(), us(What::kWrmark).c_str(), us(What::kWrstate).c_str(), us(What::kRlook).c_str(),
                    us(What::kRpair).c_str(),
                    us(What::kRhead).c_str(), us(What::kRmove).c_str(), us(What::kRpack).c_str(),
                    faults(What::kReader).c_str(), faults(What::kR4k).c_str(), faults(What::kRhuge).c_str(), faults(What::kW).c_str());
    }

    std::printf("\nThe reader as a multiple of each floor (CPU time; wall time in brackets), per record, heap\n");
    std::printf("%-26s %15s %15s %15s %15s %15s %15s %15s %15s %15s %15s %15s %15s %15s %15s %8s %8s %9s %9s\n", "input", "x Rsys", "x R4k",
                "x Rhuge", "x W", "x Wwalk", "x Wmark", "x Wrules", "x Wrmark", "x Wrstate", "x Rlook", "x Rpair", "x Rhead", "x Rmove", "x Rpack",
                "ns/rec", "cyc/rec", "heap/res", "max/med");
    for (const std::string& name : order) {
        const Row& r = rows[name];
        const Measure& reader = r.Of(What::kReader);
        auto x = [&](What w) {
            if (!r.Of(w).Has()) return std::string("-");
            return Fixed(Ratio(reader, r.Of(w))) + " (" + Fixed(Ratio(reader, r.Of(w), true)) + ")";
        };
        const double records = r.set->MeanRecords();
        const double ns = records > 0 ? reader.Cpu() * 1000 / records : 0;
        const double heap = r.heapSeen ? r.peakHeap / r.set->files.front().length : 0;
        std::printf("%-26s %15s %15s %15s %15s %15s %15s %15s %15s %15s %15s %15s %15s %15s %15s %8s %8s %9s %9s\n", name.c_str(),
                    x(What::kRsys).c_str(), x(What::kR4k).c_str(), x(What::kRhuge).c_str(), x(What::kW).c_str(), x(What::kWwalk).c_str(),
                    x(What::kWmark).c_str(), x(What::kWrules).c_str(), x(What::kWrmark).c_str(), x(What::kWrstate).c_str(), x(What::kRlook).c_str(), x(What::kRpair).c_str(),
                    x(What::kRhead).c_str(), x(What::kRmove).c_str(), x(What::kRpack).c_str(),
                    Fixed(ns).c_str(), Fixed(ns * ghz, 1).c_str(),
                    Fixed(heap, 3).c_str(), Fixed(reader.Max(&Sample::cpu) / reader.Cpu()).c_str());
    }
    if (!qb::HeapCountingWorks()) std::printf("(heap counting does not work in this build)\n");

    if (baseline) {
        std::printf("\nThis library against the baseline library, interleaved (CPU time; wall time in brackets)\n");
        std::printf("%-26s %11s %11s %15s\n", "input", "reader", "baseline", "reader/base");
        for (const std::string& name : order) {
            const Row& r = rows[name];
            std::printf("%-26s %11s %11s %15s\n", name.c_str(), Fixed(r.Of(What::kReader).Cpu(), 1).c_str(),
                        Fixed(r.Of(What::kBaseline).Cpu(), 1).c_str(),
                        (Fixed(Ratio(r.Of(What::kReader), r.Of(What::kBaseline)), 3) + " (" +
                         Fixed(Ratio(r.Of(What::kReader), r.Of(What::kBaseline), true), 3) + ")").c_str());
        }
    }

    // ---- The targets ------------------------------------------------------
    std::printf("\nTargets (medians of interleaved runs on rotated files; CPU time)\n");
    std::printf("%-58s %12s %8s  %s\n", "target", "measured", "limit", "");
    auto line = [](const std::string& what, double measured, double limit) {
        if (measured <= 0) {
            std::printf("%-58s %12s %8.2f  %s\n", what.c_str(), "-", limit, "not measured");
            return;
        }
        std::printf("%-58s %12.3f %8.2f  %s\n", what.c_str(), measured, limit, measured <= limit ? "met" : "MISSED");
    };
    auto find = [](const std::string& shape, std::size_t size) -> const Row* {
        for (const std::string& name : order) {
            const Row& r = rows[name];
            if (r.set->size == size && qb::ShapeName(r.set->shape) == shape) return &r;
        }
        return nullptr;
    };
    // Under a comment or parameter target: Rlook (and for a comment Rmove and Rpack)
    // against the floor the target takes, and the reader against it.
    auto look = [](const Row* r, What against) {
        for (const What floor : {What::kRlook, What::kRpair, What::kRhead, What::kRmove, What::kRpack}) {
            if (!r->Of(floor).Has() || !r->Of(against).Has()) continue;
            const std::string name = kWhatNames[static_cast<int>(floor)];
            const std::string what = "  " + name + " x " + kWhatNames[static_cast<int>(against)] + "; the reader x " + name;
            std::printf("%-58s %12s\n", what.c_str(),
                        (Fixed(Ratio(r->Of(floor), r->Of(against)), 3) + "; " +
                         Fixed(Ratio(r->Of(What::kReader), r->Of(floor)), 3)).c_str());
        }
    };
    std::vector<std::size_t> sizes;
    for (const std::string& name : order) {
        if (std::find(sizes.begin(), sizes.end(), rows[name].set->size) == sizes.end()) sizes.push_back(rows[name].set->size);
    }
    std::sort(sizes.begin(), sizes.end());
    constexpr std::size_t kLarge = std::size_t{1} << 20;
    // The per-record cost the others are held to: the 64 MiB program's, or the largest one's run.
    const Row* reference = find("program", std::size_t{64} << 20);
    for (std::size_t size : sizes) {
        if (reference == nullptr && size >= kLarge && find("program", size) != nullptr) reference = find("program", size);
    }
    auto perRecord = [](const Row* r) {
        return r != nullptr && r->set->MeanRecords() > 0 ? r->Of(What::kReader).Cpu() / r->set->MeanRecords() : 0;
    };
    for (std::size_t size : sizes) {
        const std::string s = qb::SizeName(size);
        if (const Row* p = find("program", size)) {
            line("program " + s + " <= 2.5 x W", Ratio(p->Of(What::kReader), p->Of(What::kW)), 2.5);
            for (const What floor : {What::kWwalk, What::kWmark, What::kWrules, What::kWrmark, What::kWrstate}) {
                if (!p->Of(floor).Has()) continue;
                const std::string name = kWhatNames[static_cast<int>(floor)];
                std::printf("%-58s %12s\n", ("  " + name + " x W; the reader x " + name).c_str(),
                            (Fixed(Ratio(p->Of(floor), p->Of(What::kW)), 3) + "; " +
                             Fixed(Ratio(p->Of(What::kReader), p->Of(floor)), 3)).c_str());
            }
            if (size < kLarge) {
                line("program " + s + " <= 1.3 x Rsys", Ratio(p->Of(What::kReader), p->Of(What::kRsys)), 1.3);
            } else if (reference != nullptr && reference != p) {
                line("program " + s + " per record <= 1.3 x the " + qb::SizeName(reference->set->size) + " one's",
                     perRecord(p) / perRecord(reference), 1.3);
            }
            if (const Row* w = find("program-worst", size); w != nullptr && size >= kLarge) {
                line("program-worst " + s + " <= 1.3 x program " + s, Ratio(w->Of(What::kReader), p->Of(What::kReader)), 1.3);
                if (w->Of(What::kWrstate).Has()) {
                    // The marking's branch alone, on program-worst, against the reader on the ordinary program.
                    std::printf("%-58s %12s\n", ("  Wrstate on program-worst x program " + s + "; the reader x Wrstate").c_str(),
                                (Fixed(Ratio(w->Of(What::kWrstate), p->Of(What::kReader)), 3) + "; " +
                                 Fixed(Ratio(w->Of(What::kReader), w->Of(What::kWrstate)), 3)).c_str());
                }
            }
            if (const Row* a = find("program-adversarial", size); a != nullptr && size >= kLarge) {
                line("program-adversarial " + s + " <= 1.3 x program " + s, Ratio(a->Of(What::kReader), p->Of(What::kReader)), 1.3);
            }
            if (size >= kLarge && p->heapSeen) line("program " + s + " peak heap / result <= 1.2", p->peakHeap / p->set->files.front().length, 1.2);
        }
        if (const Row* c = find("comment", size)) {
            if (size >= (std::size_t{64} << 20)) {
                line("comment " + s + " <= 1.2 x Rhuge", Ratio(c->Of(What::kReader), c->Of(LargeFloor(*c))), 1.2);
                look(c, LargeFloor(*c));
            } else if (size >= kLarge) {
                line("comment " + s + " <= 1.3 x R4k", Ratio(c->Of(What::kReader), c->Of(What::kR4k)), 1.3);
                look(c, What::kR4k);
            } else if (size >= (std::size_t{16} << 10)) {
                line("comment " + s + " <= 1.3 x Rsys", Ratio(c->Of(What::kReader), c->Of(What::kRsys)), 1.3);
                look(c, What::kRsys);
            }
            if (size >= kLarge && c->heapSeen) line("comment " + s + " peak heap / result <= 1.25", c->peakHeap / c->set->files.front().length, 1.25);
        }
        for (const char* shape : {"parameter-random", "parameter-dense"}) {
            const Row* a = find(shape, size);
            if (a == nullptr) continue;
            if (size >= kLarge) {
                const What floor = LargeFloor(*a);
                line(std::string(shape) + " " + s + " <= 1.3 x " + kWhatNames[static_cast<int>(floor)],
                     Ratio(a->Of(What::kReader), a->Of(floor)), 1.3);
                look(a, floor);
            } else {
                line(std::string(shape) + " " + s + " <= 1.3 x Rsys", Ratio(a->Of(What::kReader), a->Of(What::kRsys)), 1.3);
                look(a, What::kRsys);
            }
        }
    }
    if (!sizes.empty() && sizes.back() >= (std::size_t{128} << 20)) {
        if (const Row* p = find("program", sizes.back())) {
            const Measure& m = p->Of(What::kReader);
            line("program " + qb::SizeName(sizes.back()) + " slowest of " + std::to_string(m.runs.size()) +
                     " runs <= 1.3 x median", m.Max(&Sample::cpu) / m.Cpu(), 1.3);
            // The same for the floors: W takes a block of the result's size advised alike, Rhuge one of the file's.
            auto spread = [&](What w) {
                const Measure& f = p->Of(w);
                return f.Has() && f.Cpu() > 0 ? Fixed(f.Max(&Sample::cpu) / f.Cpu(), 3) : std::string("-");
            };
            std::printf("%-58s %12s\n", "  the floors' slowest / median: W, Rhuge",
                        (spread(What::kW) + ", " + spread(What::kRhuge)).c_str());
        }
    }
    std::printf("(the 32-bit DLL's capacity: quorvane_reader_timing under Wine, see the README)\n");
}

std::vector<qb::Shape> ParseShapes(const std::string& list) {
    std::vector<qb::Shape> shapes;
    std::size_t from = 0;
    while (from <= list.size()) {
        const std::size_t comma = std::min(list.find(',', from), list.size());
        const std::string item = list.substr(from, comma - from);
        bool known = false;
        for (qb::Shape s : qb::kShapes) {
            if (item == qb::ShapeName(s)) {
                shapes.push_back(s);
                known = true;
            }
        }
        if (!known) return {};
        from = comma + 1;
    }
    return shapes;
}

// Runs body in a child process, whose allocator starts as this process's
// did, and waits for it; what the child writes to the stream it is given
// comes back. ok is false when the child failed.
std::string InChild(const std::function<int(std::FILE*)>& body, bool& ok) {
    std::fflush(stdout);
    int fds[2];
    if (pipe(fds) != 0) {
        ok = false;
        return {};
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::FILE* out = fdopen(fds[1], "w");
        int code = 1;
        try {
            code = body(out);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
        }
        std::fflush(stdout);
        std::fclose(out);
        _exit(code);
    }
    close(fds[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    ok = pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return text;
}

struct Options {
    std::string library, baseline;
    int repetitions = 9;
    bool minTimeGiven = false;
};

// In the child of one set: the library loaded, each file read once, the
// heap of one call, then the set's benchmarks; the results written to out
// as lines (F file length entries; H peak; M what cpu real faults).
int MeasureSet(qb::InputSet& set, const Options& o, bool first, std::FILE* out) {
    const qb::Exports exports(o.library);
    std::unique_ptr<qb::Exports> baseline;
    if (!o.baseline.empty()) baseline = std::make_unique<qb::Exports>(o.baseline);
    if (!exports.Loaded() || (baseline && !baseline->Loaded())) {
        std::fprintf(stderr, "cannot load the library %s\n", (!exports.Loaded() ? o.library : o.baseline).c_str());
        return 2;
    }
    if (!qb::ReadLengths(exports, set) || (baseline && !qb::ReadLengths(*baseline, set))) {
        std::fprintf(stderr, "%s: the reader refused its input\n", set.name.c_str());
        return 1;
    }
    for (std::size_t k = 0; k < set.files.size(); ++k) {
        std::fprintf(out, "F %zu %lld %u\n", k, static_cast<long long>(set.files[k].length), set.files[k].entries);
    }
    // Wrstate stands for the marking only while it takes its branch where the marking does.
    if (set.reader == qb::Reader::kProgram && !qb::ScanFollowsMarking(set.files.front().path.c_str())) {
        std::fprintf(stderr, "%s: Wrstate's scan does not follow the block marking\n", set.name.c_str());
        return 1;
    }
    // The second call of the first file: its heap.
    const qb::HeapUse use = qb::MeasureHeap(exports, set.reader, set.files.front().path.c_str());
    if (qb::HeapCountingWorks() && use.peak > 0) std::fprintf(out, "H %zu\n", use.peak);

    Row& row = rows[set.name];
    row.set = &set;
    const qb::InputSet* s = &set;
    const qb::Reader reader = set.reader;
    auto add = [&](What what, std::function<bool(const qb::InputFile&)> call) {
        auto* b = benchmark::RegisterBenchmark((std::string(kWhatNames[static_cast<int>(what)]) + "/" + set.name).c_str(),
                                               [s, call](benchmark::State& state) { Rotate(state, *s, call); });
        b->Unit(benchmark::kMicrosecond);
        if (!o.minTimeGiven) b->MinTime(0.1);
        if (set.size >= (std::size_t{128} << 20)) b->Repetitions(std::max(o.repetitions, 11));
    };
    add(What::kReader, [&exports, reader](const qb::InputFile& f) { return exports.Read(reader, f.path.c_str()) == f.length; });
    if (baseline) {
        const qb::Exports* base = baseline.get();
        add(What::kBaseline, [base, reader](const qb::InputFile& f) { return base->Read(reader, f.path.c_str()) == f.length; });
    }
    add(What::kRsys, [](const qb::InputFile& f) { return qb::OpenFloor(f.path.c_str()); });
    add(What::kR4k, [](const qb::InputFile& f) { return qb::ReadFloor(f.path.c_str(), f.size); });
    if (set.size >= qb::kHugeFrom) {
        add(What::kRhuge, [](const qb::InputFile& f) { return qb::ReadFloorHuge(f.path.c_str(), f.size); });
    }
    if (reader == qb::Reader::kProgram) {
        add(What::kW, [](const qb::InputFile& f) { return qb::WriteFloor(f.path.c_str(), f.size, f.entries); });
        add(What::kWwalk, [](const qb::InputFile& f) { return qb::WriteWalkFloor(f.path.c_str(), f.size, f.entries); });
        add(What::kWmark, [](const qb::InputFile& f) { return qb::WriteMarkFloor(f.path.c_str(), f.size, f.entries); });
        add(What::kWrules, [](const qb::InputFile& f) { return qb::WriteRulesFloor(f.path.c_str(), f.size, f.entries); });
        add(What::kWrmark, [](const qb::InputFile& f) { return qb::WriteRulesMarkFloor(f.path.c_str(), f.size, f.entries); });
        add(What::kWrstate, [](const qb::InputFile& f) { return qb::WriteRulesStateFloor(f.path.c_str(), f.size, f.entries); });
    } else {
        add(What::kRlook, [](const qb::InputFile& f) { return qb::ReadLookFloor(f.path.c_str(), f.size); });
        if (reader == qb::Reader::kParameter) {
            add(What::kRpair, [](const qb::InputFile& f) { return qb::ReadPairFloor(f.path.c_str(), f.size); });
            add(What::kRhead, [](const qb::InputFile& f) { return qb::ReadHeadFloor(f.path.c_str(), f.size); });
        }
    }
    if (reader == qb::Reader::kComment) {
        // The result's head takes the place of the file's 72-byte header.
        add(What::kRmove, [](const qb::InputFile& f) {
            return qb::ReadMoveFloor(f.path.c_str(), f.size, 72, 16, static_cast<std::size_t>(f.length));
        });
        add(What::kRpack, [](const qb::InputFile& f) {
            return qb::ReadPackFloor(f.path.c_str(), f.size, static_cast<std::size_t>(f.length));
        });
    }
    TableReporter reporter(first);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto& [what, m] : row.measures) {
        for (const Sample& x : m.runs) std::fprintf(out, "M %d %.6f %.6f %.4f\n", static_cast<int>(what), x.cpu, x.real, x.faults);
    }
    return failed ? 1 : 0;
}

// Reads a child's lines into the set's row.
void TakeResults(const std::string& text, qb::InputSet& set) {
    Row& row = rows[set.name];
    row.set = &set;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = std::min(text.find('\n', from), text.size());
        const std::string line = text.substr(from, end - from);
        from = end + 1;
        if (line.empty()) continue;
        if (line[0] == 'F') {
            std::size_t k = 0;
            long long length = -1;
            unsigned entries = 0;
            if (std::sscanf(line.c_str(), "F %zu %lld %u", &k, &length, &entries) == 3 && k < set.files.size()) {
                set.files[k].length = length;
                set.files[k].entries = entries;
            }
        } else if (line[0] == 'H') {
            std::size_t peak = 0;
            if (std::sscanf(line.c_str(), "H %zu", &peak) == 1) {
                row.peakHeap = static_cast<double>(peak);
                row.heapSeen = true;
            }
        } else if (line[0] == 'M') {
            int what = 0;
            Sample x;
            if (std::sscanf(line.c_str(), "M %d %lf %lf %lf", &what, &x.cpu, &x.real, &x.faults) == 4) {
                row.measures[static_cast<What>(what)].runs.push_back(x);
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::size_t> sizes(qb::kTableSizes.begin(), qb::kTableSizes.end());
    std::vector<qb::Shape> shapes(qb::kShapes.begin(), qb::kShapes.end());
    std::size_t maxFiles = 256;
    Options o;
    o.library = qb::DefaultLibrary(argv[0]);

    static char reps[] = "--benchmark_repetitions=9";
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> args = {argv[0], reps, interleave};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](const char* flag) { return a.rfind(flag, 0) == 0 ? a.substr(std::strlen(flag)) : std::string(); };
        if (a.rfind("--sizes=", 0) == 0) {
            sizes = qb::ParseSizes(value("--sizes="));
            if (sizes.empty()) {
                std::fprintf(stderr, "--sizes: a list such as 512,16K,1M\n");
                return 2;
            }
        } else if (a.rfind("--shapes=", 0) == 0) {
            shapes = ParseShapes(value("--shapes="));
            if (shapes.empty()) {
                std::fprintf(stderr, "--shapes: a list of program, program-worst, program-adversarial, comment, parameter-random, parameter-dense\n");
                return 2;
            }
        } else if (a.rfind("--files=", 0) == 0) {
            maxFiles = std::max<std::size_t>(1, std::strtoul(value("--files=").c_str(), nullptr, 10));
        } else if (a.rfind("--library=", 0) == 0) {
            o.library = value("--library=");
        } else if (a.rfind("--baseline=", 0) == 0) {
            o.baseline = value("--baseline=");
        } else {
            if (a.rfind("--benchmark_repetitions=", 0) == 0) o.repetitions = std::max(1, std::atoi(value("--benchmark_repetitions=").c_str()));
            if (a.rfind("--benchmark_min_time=", 0) == 0) o.minTimeGiven = true;
            args.push_back(argv[i]);
        }
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;

    std::printf("library: %s%s%s\n", o.library.c_str(), o.baseline.empty() ? "" : ", baseline: ", o.baseline.c_str());
    const double ghz = qb::CyclesPerNanosecond();
    std::printf("core clock, estimated: %.2f GHz\n", ghz);

    // The files are made in a child, and each set is measured in a child of
    // its own: every reader meets the allocator as a host reading files of
    // that shape and size would, not as the making of the inputs or the
    // other sets left it (glibc moves its threshold for mapping blocks afresh
    // with the blocks freed).
    qb::InputFiles files(shapes, sizes, maxFiles);
    bool ok = true;
    (void)InChild([&](std::FILE*) { files.Write(); return 0; }, ok);
    if (!ok) {
        std::fprintf(stderr, "cannot write the inputs\n");
        return 1;
    }
    files.Stat();
    bool first = true;
    for (qb::InputSet& set : files.sets()) {
        const std::string text = InChild([&](std::FILE* out) { return MeasureSet(set, o, first, out); }, ok);
        first = false;
        if (!ok) failed = true;
        TakeResults(text, set);
        order.push_back(set.name);
    }
    PrintTables(ghz, !o.baseline.empty());
    benchmark::Shutdown();
    return failed ? 1 : 0;
}
