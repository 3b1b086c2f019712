// The hunt for the program shape that costs the program reader most time per
// record, over the chains of MarkShape (which kind of indexed record follows
// which): random chains of every sparsity first, then a climb from the best
// by a few weights at a time. Each candidate is timed against the best so
// far, interleaved, on programs of its shape made afresh, and taken only when
// it is slower by 2% twice, on two sets of programs.
//
//   taskset -c 2 build/linux/bin/quorvane_worst_shape [--samples=N] [--rounds=N] [--body=BYTES] [--seed=S]
//
// It times the pure step (ParseProgram over bytes in memory) so that the file
// system's noise stays out, with the allocator told to keep large blocks in
// its heap (no page faults from call to call). At the end it compares the
// best shape with the rungs of an ordinary program, the hand-made
// adversarial one, the chain of equal weights and the shape in Inputs.cpp,
// and prints the best as the initializer of kWorstMarkShape. The hunt is
// timed, so two hunts need not find the same shape; what it finds depends on
// the marking of this build, so it is run again when that changes.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Inputs.h"
#include "common/ByteView.h"
#include "program/ProgramReader.h"

namespace {

namespace qb = quorvane::bench;

class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>(Next() % n); }

private:
    std::uint64_t state_;
};

struct Program {
    qb::Bytes bytes;
    double records = 0;
};

// Nanoseconds per record of one read of p.
double TimeOnce(const Program& p) {
    const auto start = std::chrono::steady_clock::now();
    const quorvane::ReadResult r = quorvane::ParseProgram(quorvane::ByteView(p.bytes.data(), p.bytes.size()));
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    if (r.status != quorvane::Status::kOk) {
        std::fprintf(stderr, "a generated program was refused\n");
        std::exit(1);
    }
    return ns / p.records;
}

Program Make(qb::Bytes bytes) {
    Program p;
    const quorvane::ReadResult r = quorvane::ParseProgram(quorvane::ByteView(bytes.data(), bytes.size()));
    if (r.status != quorvane::Status::kOk) {
        std::fprintf(stderr, "a generated program was refused\n");
        std::exit(1);
    }
    p.records = static_cast<double>((static_cast<std::size_t>(r.length) - (bytes.size() - 68)) / 8 - 1);
    p.bytes = std::move(bytes);
    return p;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The medians, per record, of each program set's reads, the sets taking
// turns, each run in another order, after one run untimed (so that a set
// just made is not favoured by the caches).
std::vector<double> Compare(const std::vector<std::vector<Program>>& sets, int runs) {
    std::vector<std::vector<double>> times(sets.size());
    for (int run = -1; run < runs; ++run) {
        for (std::size_t k = 0; k < sets.size(); ++k) {
            const std::size_t s = run < 0 ? k : (k + static_cast<std::size_t>(run)) % sets.size();
            for (const Program& p : sets[s]) {
                const double ns = TimeOnce(p);
                if (run >= 0) times[s].push_back(ns);
            }
        }
    }
    std::vector<double> medians;
    for (const auto& t : times) medians.push_back(Median(t));
    return medians;
}

std::vector<Program> Programs(const qb::MarkShape& shape, std::size_t body, std::uint64_t variant) {
    std::vector<Program> ps;
    for (std::uint64_t v = 0; v < 2; ++v) ps.push_back(Make(qb::ProgramInput(body, shape, variant + v)));
    return ps;
}

void Print(const qb::MarkShape& shape) {
    std::printf("const MarkShape kWorstMarkShape = {{{\n");
    for (const auto& row : shape.weights) {
        std::printf("    {{");
        for (std::size_t k = 0; k < row.size(); ++k) std::printf("%s%u", k ? ", " : "", row[k]);
        std::printf("}},\n");
    }
    std::printf("}}};\n");
}

// A chain of random weights, each 0 with probability zeros/4: sparse chains make structured programs.
qb::MarkShape RandomShape(Rng& rng) {
    qb::MarkShape shape;
    const std::uint32_t zeros = rng.Below(4);
    for (auto& row : shape.weights) {
        for (auto& w : row) w = rng.Below(4) < zeros ? 0 : static_cast<std::uint8_t>(1 + rng.Below(15));
    }
    return shape;
}

struct Candidate {
    qb::MarkShape shape;
    std::vector<Program> programs;
    double ns = 0;  // per record, as last measured against the others
};

}  // namespace

int main(int argc, char** argv) {
    int samples = 200;
    int rounds = 300;
    std::size_t body = 256 << 10;
    std::uint64_t seed = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--samples=", 10) == 0) samples = std::atoi(argv[i] + 10);
        else if (std::strncmp(argv[i], "--rounds=", 9) == 0) rounds = std::atoi(argv[i] + 9);
        else if (std::strncmp(argv[i], "--body=", 7) == 0) body = std::strtoul(argv[i] + 7, nullptr, 10);
        else if (std::strncmp(argv[i], "--seed=", 7) == 0) seed = std::strtoull(argv[i] + 7, nullptr, 10);
        else {
            std::fprintf(stderr, "usage: %s [--samples=N] [--rounds=N] [--body=BYTES] [--seed=S]\n", argv[0]);
            return 2;
        }
    }
    if (body < 4096) body = 4096;
    // Large blocks from the heap, kept from call to call: no faults in the timings.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);

    Rng rng(seed);
    std::uint64_t variant = 1000;
    auto programs = [&](const qb::MarkShape& shape) {
        variant += 2;
        return Programs(shape, body, variant);
    };

    // First random chains, of every sparsity, each timed against the chain of equal weights.
    Candidate equal;
    for (auto& row : equal.shape.weights) row.fill(8);
    equal.programs = programs(equal.shape);
    Candidate best = equal;
    best.ns = Compare({equal.programs}, 5)[0];
    for (int s = 0; s < samples; ++s) {
        Candidate c;
        c.shape = RandomShape(rng);
        c.programs = programs(c.shape);
        const std::vector<double> t = Compare({best.programs, c.programs}, 5);
        if (t[1] > t[0] * 1.02) {
            // Confirmed on fresh programs of the same shape before it is taken.
            std::vector<Program> again = programs(c.shape);
            const std::vector<double> u = Compare({best.programs, again}, 5);
            if (u[1] > u[0] * 1.02) {
                std::printf("sample %d: %.2f ns per record (best so far %.2f)\n", s, u[1], u[0]);
                std::fflush(stdout);
                best = {c.shape, std::move(again), u[1]};
            }
        }
    }
    // Then a climb from the best: a few weights changed at a time, kept when
    // it is slower on two sets of fresh programs.
    int accepted = 0;
    for (int round = 0; round < rounds; ++round) {
        Candidate c{best.shape, {}, 0};
        for (std::uint32_t k = 1 + rng.Below(6); k > 0; --k) {
            c.shape.weights[rng.Below(qb::kMarkKinds)][rng.Below(qb::kMarkKinds)] = static_cast<std::uint8_t>(rng.Below(16));
        }
        c.programs = programs(c.shape);
        const std::vector<double> t = Compare({best.programs, c.programs}, 5);
        if (t[1] <= t[0] * 1.02) continue;
        std::vector<Program> again = programs(c.shape);
        const std::vector<double> u = Compare({best.programs, again}, 5);
        if (u[1] <= u[0] * 1.02) continue;
        best = {c.shape, std::move(again), u[1]};
        ++accepted;
        std::printf("round %d: %.2f ns per record (was %.2f)\n", round, u[1], u[0]);
        std::fflush(stdout);
    }

    // The best against the other shapes, on programs four times the hunt's size.
    const std::size_t large = body * 4;
    std::vector<Program> ordinary, adversarial;
    for (std::uint64_t v = 0; v < 2; ++v) {
        ordinary.push_back(Make(qb::ProgramInput(large, false, v)));
        adversarial.push_back(Make(qb::ProgramInput(large, true, v)));
    }
    const std::vector<std::vector<Program>> sets = {ordinary, adversarial, Programs(equal.shape, large, 1),
                                                    Programs(qb::kWorstMarkShape, large, 1), Programs(best.shape, large, 1)};
    const std::vector<double> t = Compare(sets, 9);
    const char* names[] = {"ordinary rungs", "hand-made adversarial", "equal weights", "kWorstMarkShape (Inputs.cpp)", "best of this hunt"};
    std::printf("\n%d samples, %d rounds (%d accepted); ns per record, medians of 9 interleaved runs on two programs of %zu body bytes each:\n",
                samples, rounds, accepted, large);
    for (std::size_t s = 0; s < sets.size(); ++s) {
        std::printf("  %-30s %6.2f ns  %5.2f x ordinary  %5.2f body bytes a record\n", names[s], t[s], t[s] / t[0],
                    static_cast<double>(sets[s][0].bytes.size() - 68) / sets[s][0].records);
    }
    std::printf("\n");
    Print(best.shape);
    return 0;
}
