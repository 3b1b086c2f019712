// Files of each kind for the differential checks: valid ones (built from the
// readers' rules so that most of them are read), valid ones with one fault,
// and random bytes shaped just enough to get past the first tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Reference.h"

namespace quorvane::reference {

using Bytes = std::vector<std::uint8_t>;

// A small, fast, seedable generator (splitmix64), the same on every platform.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next();
    // A number from lo to hi, both included.
    std::uint32_t Between(std::uint32_t lo, std::uint32_t hi);
    std::uint8_t Byte() { return static_cast<std::uint8_t>(Next()); }
    // True with probability percent / 100.
    bool Chance(unsigned percent) { return Between(0, 99) < percent; }
    template <typename T, std::size_t N>
    const T& Pick(const T (&items)[N]) { return items[Between(0, N - 1)]; }

private:
    std::uint64_t state_;
};

enum class Shape { kValid, kOneFault, kRandom };

inline constexpr Shape kShapes[] = {Shape::kValid, Shape::kOneFault, Shape::kRandom};
const char* Name(Shape shape);

Bytes ValidProgram(Rng& rng);
// A valid program of the given number of circuit blocks (about three entries
// and 14 body bytes a block).
Bytes ProgramOfBlocks(unsigned blocks, Rng& rng);
Bytes ValidComment(Rng& rng);
Bytes ValidParameter(Rng& rng);

// A valid file of the kind with exactly one fault: a changed field, a cut, a
// flipped bit, an inserted or removed byte.
Bytes WithOneFault(Kind kind, Rng& rng);

// Random bytes of a random length, with the few header bytes that would
// refuse almost every such file set as the reader wants them most of the time.
Bytes RandomFile(Kind kind, Rng& rng);

Bytes Generate(Kind kind, Shape shape, Rng& rng);

}  // namespace quorvane::reference
