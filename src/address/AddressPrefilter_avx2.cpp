// The prefilter with AVX2: the vector steps of AddressPrefilter_sse2.cpp, 32
// offsets at a time. Built for 64-bit x86 outside Windows, compiled for AVX2
// on its own and run only where the processor has it. (MinGW's compiler does
// not align the stack for the 32-byte values such a function may keep there,
// so the Windows builds keep to the 16-offset steps.)
#include "AddressPrefilter.h"

#include "AddressLayout.h"

#if defined(__x86_64__) && !defined(_WIN32)
#include <immintrin.h>
#define QUORVANE_PREFILTER_AVX2 1
#endif

namespace quorvane {

#ifdef QUORVANE_PREFILTER_AVX2

namespace {

#define QUORVANE_LANES_TARGET gnu::target("avx2")
struct Lanes {
    using V = __m256i;
    static constexpr std::size_t kCount = 32;
    [[QUORVANE_LANES_TARGET, gnu::always_inline]] static V Load(const std::uint8_t* at) noexcept {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    }
    [[QUORVANE_LANES_TARGET, gnu::always_inline]] static V Splat(std::uint8_t b) noexcept { return _mm256_set1_epi8(static_cast<char>(b)); }
    [[QUORVANE_LANES_TARGET, gnu::always_inline]] static V Eq(V a, V b) noexcept { return _mm256_cmpeq_epi8(a, b); }
    [[QUORVANE_LANES_TARGET, gnu::always_inline]] static V And(V a, V b) noexcept { return _mm256_and_si256(a, b); }
    [[QUORVANE_LANES_TARGET, gnu::always_inline]] static V AndNot(V a, V b) noexcept { return _mm256_andnot_si256(a, b); }
    [[QUORVANE_LANES_TARGET, gnu::always_inline]] static V Or(V a, V b) noexcept { return _mm256_or_si256(a, b); }
    [[QUORVANE_LANES_TARGET, gnu::always_inline]] static V Xor(V a, V b) noexcept { return _mm256_xor_si256(a, b); }
    [[QUORVANE_LANES_TARGET, gnu::always_inline]] static V AddSatU8(V a, V b) noexcept { return _mm256_adds_epu8(a, b); }
    [[QUORVANE_LANES_TARGET, gnu::always_inline]] static V MinU8(V a, V b) noexcept { return _mm256_min_epu8(a, b); }
    [[QUORVANE_LANES_TARGET, gnu::always_inline]] static std::uint32_t Bits(V lanes) noexcept {
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(lanes));
    }
};

#include "AddressPrefilterLanes.h"

}  // namespace

[[gnu::target("avx2")]] BlockCandidates NextBlockCandidatesAvx2(const std::uint8_t* data, std::size_t from, std::size_t size,
                                                                 RecordGroup& last) noexcept {
    return NextBlockCandidatesOf(data, from, size, last);
}

[[gnu::target("avx2")]] RecordGroup PreviousRecordGroupAvx2(const std::uint8_t* data, std::size_t before,
                                                             std::size_t lowest) noexcept {
    return PreviousRecordGroupOf(data, before, lowest);
}

bool Avx2PrefilterBuilt() noexcept { return true; }

bool Avx2PrefilterRuns() noexcept { return __builtin_cpu_supports("avx2"); }

#else

BlockCandidates NextBlockCandidatesAvx2(const std::uint8_t*, std::size_t from, std::size_t, RecordGroup&) noexcept {
    return {from, 0, 0, from};
}
RecordGroup PreviousRecordGroupAvx2(const std::uint8_t*, std::size_t, std::size_t) noexcept { return {}; }
bool Avx2PrefilterBuilt() noexcept { return false; }
bool Avx2PrefilterRuns() noexcept { return false; }

#endif

}  // namespace quorvane
