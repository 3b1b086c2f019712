// The reader table without Google Benchmark, for builds that have none (the
// Windows builds under Wine): the same inputs rotated over distinct files,
// the same floors (Rsys, R4k, W, Wwalk, Wmark, Wrules, Wrmark; Rhuge where the system has huge pages) and
// each reader through the library's exports, wall time, medians of 9 runs
// with the floors and the reader taking turns.
//
//   quorvane_reader_timing LIBRARY [--sizes=LIST] [--files=N] [--quick]
//        the table (--quick: one call a run, one run; sizes as 512,16K,1M, by default the whole table's)
//   quorvane_reader_timing LIBRARY --program-mib=N [--dense]
//        one program of N MiB body, ordinary (or of 3-byte records only): read or refused
//
// LIBRARY is the shared library (Quorvane.dll, libquorvane.so.1) whose exports are timed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Inputs.h"
#include "Measured.h"

namespace {

namespace qb = quorvane::bench;
using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Timed {
    const char* name;
    std::function<bool(const qb::InputFile&)> call;
    std::vector<double> seconds;  // per call, one per run
};

// Seconds per call over calls calls, rotating over the set's files; negative when a call failed.
double PerCall(const qb::InputSet& set, const Timed& t, int calls) {
    std::size_t next = 0;
    const auto start = Clock::now();
    for (int i = 0; i < calls; ++i) {
        if (!t.call(set.files[next])) return -1;
        next = next + 1 == set.files.size() ? 0 : next + 1;
    }
    return std::chrono::duration<double>(Clock::now() - start).count() / calls;
}

std::string Times(double reader, double floor) {
    if (floor <= 0) return "-";
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.2f", reader / floor);
    return buf;
}

#if defined(_WIN32)
constexpr bool kHugePages = false;  // the library asks for none there: Rhuge would be R4k
#else
constexpr bool kHugePages = true;
#endif

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s LIBRARY [--sizes=LIST] [--files=N] [--quick] | --program-mib=N [--dense]\n", argv[0]);
        return 2;
    }
    const qb::Exports exports(argv[1]);
    if (!exports.Loaded()) {
        std::fprintf(stderr, "cannot load %s\n", argv[1]);
        return 2;
    }
    std::vector<std::size_t> sizes(qb::kTableSizes.begin(), qb::kTableSizes.end());
    std::size_t programMib = 0;
    std::size_t maxFiles = 256;
    bool quick = false;
    bool dense = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strncmp(argv[i], "--sizes=", 8) == 0) {
            sizes = qb::ParseSizes(argv[i] + 8);
            if (sizes.empty()) {
                std::fprintf(stderr, "--sizes: a list such as 512,16K,1M\n");
                return 2;
            }
        }
        if (std::strncmp(argv[i], "--files=", 8) == 0) maxFiles = std::max<std::size_t>(1, std::strtoul(argv[i] + 8, nullptr, 10));
        if (std::strncmp(argv[i], "--program-mib=", 14) == 0) programMib = std::strtoul(argv[i] + 14, nullptr, 10);
        if (std::strcmp(argv[i], "--quick") == 0) quick = true;
        if (std::strcmp(argv[i], "--dense") == 0) dense = true;
    }

    if (programMib > 0) {
        const std::string stamp = std::to_string(Clock::now().time_since_epoch().count());
        const std::string path = (std::filesystem::temp_directory_path() / ("quorvane-capacity-" + stamp + ".bin")).string();
        std::size_t fileSize = 0;
        {
            // The file's bytes are let go before the read: a host does not
            // hold the file in memory, and in a 32-bit process they would
            // take the room the reader needs.
            const qb::Bytes bytes = dense ? qb::DenseProgramInput(programMib << 20) : qb::ProgramInput(programMib << 20, false);
            if (!qb::WriteFile(path, bytes)) return 2;
            fileSize = bytes.size();
        }
        const auto start = Clock::now();
        const std::int64_t length = exports.Read(qb::Reader::kProgram, path.c_str());
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("%s program of %zu MiB body (%zu bytes): %s %lld, %.3f s\n", dense ? "dense" : "ordinary", programMib,
                    fileSize, length < 0 ? "refused" : "read, result", static_cast<long long>(length), seconds);
        std::error_code ec;
        std::filesystem::remove(path, ec);
        return length < 0 ? 1 : 0;
    }

    qb::InputFiles files(std::vector<qb::Shape>(qb::kShapes.begin(), qb::kShapes.end()), sizes, maxFiles);
    files.Write();
    std::printf("%-26s %10s %10s %9s %9s %9s %9s %9s %9s %9s %9s %7s %7s %7s %7s %7s %7s %7s %7s\n", "input", "bytes", "reader us",
                "Rsys us", "R4k us", "Rhuge us", "W us", "Wwalk us", "Wmark us", "Wrules us", "Wrmark us", "x Rsys", "x R4k", "x Rhuge",
                "x W", "x Wwalk", "x Wmark", "x Wrules", "x Wrmark");
    for (qb::InputSet& set : files.sets()) {
        if (!qb::ReadLengths(exports, set)) {
            std::printf("%-26s refused its input\n", set.name.c_str());
            return 1;
        }
        const qb::Reader reader = set.reader;
        std::vector<Timed> timed;
        timed.push_back({"reader", [&](const qb::InputFile& f) { return exports.Read(reader, f.path.c_str()) == f.length; }, {}});
        timed.push_back({"Rsys", [](const qb::InputFile& f) { return qb::OpenFloor(f.path.c_str()); }, {}});
        timed.push_back({"R4k", [](const qb::InputFile& f) { return qb::ReadFloor(f.path.c_str(), f.size); }, {}});
        const bool huge = kHugePages && set.size >= qb::kHugeFrom;
        if (huge) timed.push_back({"Rhuge", [](const qb::InputFile& f) { return qb::ReadFloorHuge(f.path.c_str(), f.size); }, {}});
        const bool program = reader == qb::Reader::kProgram;
        if (program) {
            timed.push_back({"W", [](const qb::InputFile& f) { return qb::WriteFloor(f.path.c_str(), f.size, f.entries); }, {}});
            timed.push_back({"Wwalk", [](const qb::InputFile& f) { return qb::WriteWalkFloor(f.path.c_str(), f.size, f.entries); }, {}});
            timed.push_back({"Wmark", [](const qb::InputFile& f) { return qb::WriteMarkFloor(f.path.c_str(), f.size, f.entries); }, {}});
            timed.push_back({"Wrules", [](const qb::InputFile& f) { return qb::WriteRulesFloor(f.path.c_str(), f.size, f.entries); }, {}});
            timed.push_back({"Wrmark", [](const qb::InputFile& f) { return qb::WriteRulesMarkFloor(f.path.c_str(), f.size, f.entries); }, {}});
        }

        // Enough calls to last about 0.05 s a run (whole rotations where that is cheap).
        const double once = std::max(PerCall(set, timed[0], 1), 1e-7);
        int calls = quick ? 1 : std::max(1, static_cast<int>(0.05 / once));
        if (!quick && calls >= static_cast<int>(set.files.size())) calls = calls / static_cast<int>(set.files.size()) * static_cast<int>(set.files.size());
        for (int run = 0; run < (quick ? 1 : 9); ++run) {
            for (std::size_t k = 0; k < timed.size(); ++k) {
                // Each run starts with another of them, so that none always follows the same one.
                Timed& t = timed[(k + static_cast<std::size_t>(run)) % timed.size()];
                const double s = PerCall(set, t, calls);
                if (s < 0) {
                    std::printf("%-26s %s failed\n", set.name.c_str(), t.name);
                    return 1;
                }
                t.seconds.push_back(s);
            }
        }
        auto us = [&](const char* name) {
            for (const Timed& t : timed) {
                if (std::strcmp(t.name, name) == 0) return Median(t.seconds) * 1e6;
            }
            return 0.0;
        };
        auto col = [](double v) {
            if (v <= 0) return std::string("-");
            char buf[24];
            std::snprintf(buf, sizeof buf, "%.1f", v);
            return std::string(buf);
        };
        const double r = us("reader");
        std::printf("%-26s %10.0f %10s %9s %9s %9s %9s %9s %9s %9s %9s %7s %7s %7s %7s %7s %7s %7s %7s\n", set.name.c_str(), set.MeanSize(),
                    col(r).c_str(), col(us("Rsys")).c_str(), col(us("R4k")).c_str(), col(us("Rhuge")).c_str(), col(us("W")).c_str(),
                    col(us("Wwalk")).c_str(), col(us("Wmark")).c_str(), col(us("Wrules")).c_str(), col(us("Wrmark")).c_str(),
                    Times(r, us("Rsys")).c_str(), Times(r, us("R4k")).c_str(), Times(r, us("Rhuge")).c_str(), Times(r, us("W")).c_str(),
                    Times(r, us("Wwalk")).c_str(), Times(r, us("Wmark")).c_str(), Times(r, us("Wrules")).c_str(),
                    Times(r, us("Wrmark")).c_str());
        std::fflush(stdout);
    }
    return 0;
}
