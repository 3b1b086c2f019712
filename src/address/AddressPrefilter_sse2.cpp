// The prefilter with SSE2: for 16 offsets at once, whether a record mark
// stands there or a block tag three bytes on. Built for x86 processors; on
// 32-bit x86 the function is compiled for SSE2 on its own and the processor
// asked first.
#include "AddressPrefilter.h"

#include "AddressLayout.h"

#if defined(__SSE2__) || defined(__i386__)
#include <emmintrin.h>
#define QUORVANE_PREFILTER_SSE2 1
#endif

namespace quorvane {

#ifdef QUORVANE_PREFILTER_SSE2

namespace {

#define QUORVANE_LANES_TARGET gnu::target("sse2")
struct Lanes {
    using V = __m128i;
    static constexpr std::size_t kCount = 16;
    [[QUORVANE_LANES_TARGET, gnu::always_inline]] static V Load(const std::uint8_t* at) noexcept {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    }
    [[QUORVANE_LANES_TARGET, gnu::always_inline]] static V Splat(std::uint8_t b) noexcept { return _mm_set1_epi8(static_cast<char>(b)); }
    [[QUORVANE_LANES_TARGET, gnu::always_inline]] static V Eq(V a, V b) noexcept { return _mm_cmpeq_epi8(a, b); }
    [[QUORVANE_LANES_TARGET, gnu::always_inline]] static V And(V a, V b) noexcept { return _mm_and_si128(a, b); }
    [[QUORVANE_LANES_TARGET, gnu::always_inline]] static V AndNot(V a, V b) noexcept { return _mm_andnot_si128(a, b); }
    [[QUORVANE_LANES_TARGET, gnu::always_inline]] static V Or(V a, V b) noexcept { return _mm_or_si128(a, b); }
    [[QUORVANE_LANES_TARGET, gnu::always_inline]] static V MinU8(V a, V b) noexcept { return _mm_min_epu8(a, b); }
    [[QUORVANE_LANES_TARGET, gnu::always_inline]] static V Add(V a, V b) noexcept { return _mm_add_epi8(a, b); }
    [[QUORVANE_LANES_TARGET, gnu::always_inline]] static V Sub(V a, V b) noexcept { return _mm_sub_epi8(a, b); }
    [[QUORVANE_LANES_TARGET, gnu::always_inline]] static std::uint32_t Bits(V lanes) noexcept {
        return static_cast<std::uint32_t>(_mm_movemask_epi8(lanes));
    }
};
constexpr std::size_t kLanes = Lanes::kCount;

#include "AddressPrefilterLanes.h"

// The pair of groups low and high from at: true, with found, where a block
// may stand; else a pair with records only becomes the last such pair,
// without a branch on the records.
[[QUORVANE_LANES_TARGET, gnu::always_inline]] inline bool TakePair(const std::uint8_t* data, std::size_t at, const Group& low,
                                                                  const Group& high, const Patterns& p, RecordGroup& last,
                                                                  BlockCandidates& found) noexcept {
    const std::uint32_t records = RecordHits(data + at, low, p) | RecordHits(data + at + kLanes, high, p) << kLanes;
    const std::uint32_t blocks = BlockHits(data + at, low, p) | BlockHits(data + at + kLanes, high, p) << kLanes;
    if (blocks != 0) {
        found = {at, blocks, records, at + 2 * kLanes};
        return true;
    }
    last.at = records != 0 ? at : last.at;
    last.mask = records != 0 ? records : last.mask;
    return false;
}

}  // namespace

// A 32-bit Windows caller (one built for Microsoft's compiler) keeps the
// stack aligned to 4 bytes only; the vector values this function may keep on
// the stack need 16, so on 32-bit x86 it aligns the stack itself.
#if defined(__i386__)
#define QUORVANE_ALIGN_STACK gnu::force_align_arg_pointer,
#else
#define QUORVANE_ALIGN_STACK
#endif
[[QUORVANE_ALIGN_STACK gnu::target("sse2")]] BlockCandidates NextBlockCandidatesSse2(const std::uint8_t* data, std::size_t from,
                                                                                      std::size_t size, RecordGroup& last) noexcept {
    constexpr std::size_t kPair = 2 * kLanes;
    const Patterns p;
    std::size_t i = from;
    BlockCandidates found;
    // A pair is looked at in full only where a mark or a tag may begin: in
    // the pair, or (for a tag of its last offsets) at the first offsets of
    // the next pair, whose test is made ahead, so each byte pair is tested
    // once. That test reads up to the second pair's end and a byte.
    if (size > 2 * kPair && i < size - 2 * kPair) {
        PairBits begins = PairMayBegin(data + i, p);
        for (; i < size - 2 * kPair; i += kPair) {
            const PairBits next = PairMayBegin(data + i + kPair, p);
            const bool may = (begins | (next & kLeadBits)) != 0;
            begins = next;
            if (may && TakePair(data, i, MayMatch(data + i, p), MayMatch(data + i + kLanes, p), p, last, found)) return found;
        }
    }
    // Near the end, two groups at a time where either may match.
    for (; size >= kGroupSpan + kLanes && i <= size - kGroupSpan - kLanes; i += 2 * kLanes) {
        const Group low = MayMatch(data + i, p), high = MayMatch(data + i + kLanes, p);
        if (Lanes::Bits(Lanes::Or(low.any, high.any)) != 0 && TakePair(data, i, low, high, p, last, found)) return found;
    }
    for (; size >= kGroupSpan && i <= size - kGroupSpan; i += kLanes) {
        const Group g = MayMatch(data + i, p);
        if (Lanes::Bits(g.any) == 0) continue;
        const std::uint32_t records = RecordHits(data + i, g, p);
        const std::uint32_t blocks = BlockHits(data + i, g, p);
        if (blocks != 0) return {i, blocks, records, i + kLanes};
        last.at = records != 0 ? i : last.at;
        last.mask = records != 0 ? records : last.mask;
    }
    return {i, 0, 0, i};
}

[[QUORVANE_ALIGN_STACK gnu::target("sse2")]] RecordGroup PreviousRecordGroupSse2(const std::uint8_t* data, std::size_t before,
                                                                                  std::size_t lowest) noexcept {
    return PreviousRecordGroupOf(data, before, lowest);
}

bool Sse2PrefilterBuilt() noexcept { return true; }

bool Sse2PrefilterRuns() noexcept {
#if defined(__SSE2__)
    return true;
#else
    return __builtin_cpu_supports("sse2");
#endif
}

#else

BlockCandidates NextBlockCandidatesSse2(const std::uint8_t*, std::size_t from, std::size_t, RecordGroup&) noexcept {
    return {from, 0, 0, from};
}
RecordGroup PreviousRecordGroupSse2(const std::uint8_t*, std::size_t, std::size_t) noexcept { return {}; }
bool Sse2PrefilterBuilt() noexcept { return false; }
bool Sse2PrefilterRuns() noexcept { return false; }

#endif

}  // namespace quorvane
