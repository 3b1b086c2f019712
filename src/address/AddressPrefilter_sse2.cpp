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
    [[QUORVANE_LANES_TARGET, gnu::always_inline]] static V Xor(V a, V b) noexcept { return _mm_xor_si128(a, b); }
    [[QUORVANE_LANES_TARGET, gnu::always_inline]] static V AddSatU8(V a, V b) noexcept { return _mm_adds_epu8(a, b); }
    [[QUORVANE_LANES_TARGET, gnu::always_inline]] static V MinU8(V a, V b) noexcept { return _mm_min_epu8(a, b); }
    [[QUORVANE_LANES_TARGET, gnu::always_inline]] static std::uint32_t Bits(V lanes) noexcept {
        return static_cast<std::uint32_t>(_mm_movemask_epi8(lanes));
    }
};

#include "AddressPrefilterLanes.h"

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
    return NextBlockCandidatesOf(data, from, size, last);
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
