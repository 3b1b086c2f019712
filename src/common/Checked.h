// Size arithmetic that fails instead of wrapping.
#pragma once

#include <cstdint>
#include <limits>

namespace quorvane {

inline bool CheckedAdd(std::uint64_t a, std::uint64_t b, std::uint64_t& out) noexcept {
    if (b > std::numeric_limits<std::uint64_t>::max() - a) return false;
    out = a + b;
    return true;
}

inline bool CheckedMul(std::uint64_t a, std::uint64_t b, std::uint64_t& out) noexcept {
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) return false;
    out = a * b;
    return true;
}

// The largest length a result may have: it reaches the host as a signed 32-bit value.
inline constexpr std::uint64_t kMaxResultLength = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());

}  // namespace quorvane
