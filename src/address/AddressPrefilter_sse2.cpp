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
constexpr std::size_t kGroupSpan = kLanes - 1 + kSettingsTagAt + kSettingsTag.size() + 1;  // the count too

// What the forms have in common, for a test that passes every form with an effect.
constexpr std::uint8_t kMaxFormByte = [] {
    std::uint8_t m = 0;
    for (const RecordForm& f : kRecordForms) m = f.formByte > m ? f.formByte : m;
    return m;
}();
constexpr std::uint8_t kFirstFormChar = [] {
    std::uint8_t m = 0xFF;
    for (const RecordForm& f : kRecordForms) m = f.formChar < m ? f.formChar : m;
    return m;
}();
constexpr std::uint8_t kFormCharSpan = [] {
    std::uint8_t m = 0;
    for (const RecordForm& f : kRecordForms) m = static_cast<std::uint8_t>(f.formChar - kFirstFormChar) > m ? static_cast<std::uint8_t>(f.formChar - kFirstFormChar) : m;
    return m;
}();
constexpr std::uint8_t kMaxCount = (255 - kSettingsLengthBase) / kSettingsLengthPerEntry;
static_assert(kSettingsLengthPerEntry == 4, "the length byte is formed with two doublings");
static_assert(kSettingsCountAt == kSettingsTagAt + kSettingsTag.size(), "the count follows the tag");

// The splatted bytes the tests compare with.
struct Patterns {
    __m128i mark0, mark1, tag0, tag1, tag2;
    // Every form byte is 2 or less and every form character a digit from 0
    // to 3: a record without such a pair changes nothing and needs no test.
    __m128i maxFormByte, firstFormChar, formChars;
    // The largest count whose length byte 4 x count + 6 fits in a byte.
    __m128i lengthBase, maxCount;
    [[gnu::target("sse2"), gnu::always_inline]] Patterns() noexcept
        : mark0(Splat(kFormRecordMark[0])), mark1(Splat(kFormRecordMark[1])), tag0(Splat(kSettingsTag[0])),
          tag1(Splat(kSettingsTag[1])), tag2(Splat(kSettingsTag[2])), maxFormByte(Splat(kMaxFormByte)),
          firstFormChar(Splat(kFirstFormChar)), formChars(Splat(kFormCharSpan)), lengthBase(Splat(kSettingsLengthBase)),
          maxCount(Splat(kMaxCount)) {}
};

// The 16 offsets from at: where a record mark stands, where a block tag,
// and where either.
struct Group {
    __m128i mark, tag, any;
};
[[gnu::target("sse2"), gnu::always_inline]] inline Group MayMatch(const std::uint8_t* at, const Patterns& p) noexcept {
    Group g;
    g.mark = _mm_and_si128(_mm_cmpeq_epi8(Load16(at + kFormRecordMarkAt), p.mark0),
                           _mm_cmpeq_epi8(Load16(at + kFormRecordMarkAt + 1), p.mark1));
    g.tag = _mm_and_si128(_mm_cmpeq_epi8(Load16(at + kSettingsTagAt), p.tag0),
                          _mm_and_si128(_mm_cmpeq_epi8(Load16(at + kSettingsTagAt + 1), p.tag1),
                                        _mm_cmpeq_epi8(Load16(at + kSettingsTagAt + 2), p.tag2)));
    g.any = _mm_or_si128(g.mark, g.tag);
    return g;
}

// Of those, bit k for offset at + k: a record whose form may have an effect.
[[gnu::target("sse2"), gnu::always_inline]] inline __m128i RecordHits(const std::uint8_t* at, const Group& g,
                                                                     const Patterns& p) noexcept {
    const __m128i formByte = Load16(at + kFormRecordByteAt);
    const __m128i formChar = _mm_sub_epi8(Load16(at + kFormRecordCharAt), p.firstFormChar);
    const __m128i form = _mm_and_si128(_mm_cmpeq_epi8(_mm_min_epu8(formByte, p.maxFormByte), formByte),
                                       _mm_cmpeq_epi8(_mm_min_epu8(formChar, p.formChars), formChar));
    return _mm_and_si128(g.mark, form);
}

// Or a block whose length byte matches its count (where no record mark stands).
[[gnu::target("sse2"), gnu::always_inline]] inline __m128i BlockHits(const std::uint8_t* at, const Group& g,
                                                                    const Patterns& p) noexcept {
    const __m128i count = Load16(at + kSettingsCountAt);
    const __m128i quadruple = _mm_add_epi8(_mm_add_epi8(count, count), _mm_add_epi8(count, count));
    const __m128i fits = _mm_cmpeq_epi8(_mm_min_epu8(count, p.maxCount), count);
    const __m128i length = _mm_cmpeq_epi8(Load16(at + kSettingsLengthAt), _mm_add_epi8(quadruple, p.lengthBase));
    return _mm_andnot_si128(g.mark, _mm_and_si128(g.tag, _mm_and_si128(fits, length)));
}

[[gnu::target("sse2"), gnu::always_inline]] inline std::uint32_t Bits(__m128i lanes) noexcept {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(lanes));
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
    const Patterns p;
    std::size_t i = from;
    // Two groups at a time. A pair with records and no block only becomes the
    // last such pair, without a branch on the records.
    for (; size >= kGroupSpan + kLanes && i <= size - kGroupSpan - kLanes; i += 2 * kLanes) {
        const Group low = MayMatch(data + i, p), high = MayMatch(data + i + kLanes, p);
        if (Bits(_mm_or_si128(low.any, high.any)) == 0) continue;
        const std::uint32_t records = Bits(RecordHits(data + i, low, p)) | Bits(RecordHits(data + i + kLanes, high, p)) << kLanes;
        const std::uint32_t blocks = Bits(BlockHits(data + i, low, p)) | Bits(BlockHits(data + i + kLanes, high, p)) << kLanes;
        if (blocks != 0) return {i, blocks, records, i + 2 * kLanes};
        last.at = records != 0 ? i : last.at;
        last.mask = records != 0 ? records : last.mask;
    }
    for (; size >= kGroupSpan && i <= size - kGroupSpan; i += kLanes) {
        const Group g = MayMatch(data + i, p);
        if (Bits(g.any) == 0) continue;
        const std::uint32_t records = Bits(RecordHits(data + i, g, p));
        const std::uint32_t blocks = Bits(BlockHits(data + i, g, p));
        if (blocks != 0) return {i, blocks, records, i + kLanes};
        last.at = records != 0 ? i : last.at;
        last.mask = records != 0 ? records : last.mask;
    }
    return {i, 0, 0, i};
}

[[QUORVANE_ALIGN_STACK gnu::target("sse2")]] RecordGroup PreviousRecordGroupSse2(const std::uint8_t* data, std::size_t before,
                                                                                  std::size_t lowest) noexcept {
    const Patterns p;
    for (std::size_t i = before; i >= lowest + kLanes;) {
        i -= kLanes;
        const Group g = MayMatch(data + i, p);
        const std::uint32_t records = Bits(RecordHits(data + i, g, p));
        if (records != 0) return {i, records};
    }
    return {};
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
