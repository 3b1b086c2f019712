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

[[gnu::target("sse2"), gnu::always_inline]] inline __m128i Load16(const std::uint8_t* at) noexcept {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}
[[gnu::target("sse2"), gnu::always_inline]] inline __m128i Splat(std::uint8_t b) noexcept {
    return _mm_set1_epi8(static_cast<char>(b));
}

// The bytes a group of 16 offsets from i looks at: up to the tag's last byte
// of the last offset.
constexpr std::size_t kLanes = 16;
constexpr std::size_t kGroupSpan = kLanes - 1 + kSettingsTagAt + kSettingsTag.size();

}  // namespace

// A 32-bit Windows caller (one built for Microsoft's compiler) keeps the
// stack aligned to 4 bytes only; the vector values this function may keep on
// the stack need 16, so on 32-bit x86 it aligns the stack itself.
#if defined(__i386__)
#define QUORVANE_ALIGN_STACK gnu::force_align_arg_pointer,
#else
#define QUORVANE_ALIGN_STACK
#endif
[[QUORVANE_ALIGN_STACK gnu::target("sse2")]] std::size_t NextCandidateSse2(const std::uint8_t* data, std::size_t from,
                                                                            std::size_t size) noexcept {
    const __m128i mark0 = Splat(kFormRecordMark[0]), mark1 = Splat(kFormRecordMark[1]);
    const __m128i tag0 = Splat(kSettingsTag[0]), tag1 = Splat(kSettingsTag[1]), tag2 = Splat(kSettingsTag[2]);
    std::size_t i = from;
    for (; size >= kGroupSpan && i <= size - kGroupSpan; i += kLanes) {
        const __m128i mark = _mm_and_si128(_mm_cmpeq_epi8(Load16(data + i + kFormRecordMarkAt), mark0),
                                           _mm_cmpeq_epi8(Load16(data + i + kFormRecordMarkAt + 1), mark1));
        const __m128i tag = _mm_and_si128(
            _mm_cmpeq_epi8(Load16(data + i + kSettingsTagAt), tag0),
            _mm_and_si128(_mm_cmpeq_epi8(Load16(data + i + kSettingsTagAt + 1), tag1),
                          _mm_cmpeq_epi8(Load16(data + i + kSettingsTagAt + 2), tag2)));
        const unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(mark, tag)));
        if (hits != 0) return i + static_cast<std::size_t>(__builtin_ctz(hits));
    }
    return NextCandidate(data, i, size);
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

std::size_t NextCandidateSse2(const std::uint8_t* data, std::size_t from, std::size_t size) noexcept {
    return NextCandidate(data, from, size);
}
bool Sse2PrefilterBuilt() noexcept { return false; }
bool Sse2PrefilterRuns() noexcept { return false; }

#endif

}  // namespace quorvane
