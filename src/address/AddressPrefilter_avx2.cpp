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
    [[QUORVANE_LANES_TARGET, gnu::always_inline]] static V MinU8(V a, V b) noexcept { return _mm256_min_epu8(a, b); }
    [[QUORVANE_LANES_TARGET, gnu::always_inline]] static V Add(V a, V b) noexcept { return _mm256_add_epi8(a, b); }
    [[QUORVANE_LANES_TARGET, gnu::always_inline]] static V Sub(V a, V b) noexcept { return _mm256_sub_epi8(a, b); }
    [[QUORVANE_LANES_TARGET, gnu::always_inline]] static std::uint32_t Bits(V lanes) noexcept {
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(lanes));
    }
};

#include "AddressPrefilterLanes.h"

// The group g of the offsets from at: true, with found, where a block may
// stand; else a group with records becomes the last such group, without a
// branch on the records.
[[QUORVANE_LANES_TARGET, gnu::always_inline]] inline bool TakeGroup(const std::uint8_t* data, std::size_t at, const Group& g,
                                                                   const Patterns& p, RecordGroup& last,
                                                                   BlockCandidates& found) noexcept {
    const std::uint32_t records = RecordHits(data + at, g, p);
    const std::uint32_t blocks = BlockHits(data + at, g, p);
    if (blocks != 0) {
        found = {at, blocks, records, at + Lanes::kCount};
        return true;
    }
    last.at = records != 0 ? at : last.at;
    last.mask = records != 0 ? records : last.mask;
    return false;
}

}  // namespace

[[gnu::target("avx2")]] BlockCandidates NextBlockCandidatesAvx2(const std::uint8_t* data, std::size_t from, std::size_t size,
                                                                 RecordGroup& last) noexcept {
    constexpr std::size_t kLanes = Lanes::kCount;
    const Patterns p;
    constexpr std::size_t kPair = 2 * kLanes;
    std::size_t i = from;
    BlockCandidates found;
    // Two groups at a time, looked at in full only where a mark or a tag may
    // begin: in the pair, or (for a tag of its last offsets) at the first
    // offsets of the next pair, whose test is made ahead, so each byte pair
    // is tested once. That test reads up to the second pair's end and a byte.
    if (size > 2 * kPair && i < size - 2 * kPair) {
        PairBits begins = PairMayBegin(data + i, p);
        for (; i < size - 2 * kPair; i += kPair) {
            const PairBits next = PairMayBegin(data + i + kPair, p);
            const bool may = (begins | (next & kLeadBits)) != 0;
            begins = next;
            if (!may) continue;
            const Group low = MayMatch(data + i, p), high = MayMatch(data + i + kLanes, p);
            if (TakeGroup(data, i, low, p, last, found) || TakeGroup(data, i + kLanes, high, p, last, found)) return found;
        }
    }
    // Near the end: two groups at a time, each taken as a group of its own where either may match.
    for (; size >= kGroupSpan + kLanes && i <= size - kGroupSpan - kLanes; i += 2 * kLanes) {
        const Group low = MayMatch(data + i, p), high = MayMatch(data + i + kLanes, p);
        if (Lanes::Bits(Lanes::Or(low.any, high.any)) == 0) continue;
        if (TakeGroup(data, i, low, p, last, found) || TakeGroup(data, i + kLanes, high, p, last, found)) return found;
    }
    for (; size >= kGroupSpan && i <= size - kGroupSpan; i += kLanes) {
        const Group g = MayMatch(data + i, p);
        if (Lanes::Bits(g.any) != 0 && TakeGroup(data, i, g, p, last, found)) return found;
    }
    return {i, 0, 0, i};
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
