// The prefilter's tests of one group of offsets, written once over the lanes
// of a vector (a lane for each offset of the group). Included by the files of
// the vector steps inside an unnamed namespace in quorvane, after
// AddressLayout.h and AddressPrefilter.h; each defines before it
// QUORVANE_LANES_TARGET (the processor features its functions are compiled
// for) and a struct Lanes: the vector type V, kCount lanes, and Load, Splat,
// Eq, And, AndNot, Or, MinU8, Add, Sub and Bits (bit k for lane k) over it.
#pragma once

#include <type_traits>

// What the forms have in common, for a test that passes every form with an effect.
inline constexpr std::uint8_t kMaxFormByte = [] {
    std::uint8_t m = 0;
    for (const RecordForm& f : kRecordForms) m = f.formByte > m ? f.formByte : m;
    return m;
}();
inline constexpr std::uint8_t kFirstFormChar = [] {
    std::uint8_t m = 0xFF;
    for (const RecordForm& f : kRecordForms) m = f.formChar < m ? f.formChar : m;
    return m;
}();
inline constexpr std::uint8_t kFormCharSpan = [] {
    std::uint8_t m = 0;
    for (const RecordForm& f : kRecordForms) {
        const auto span = static_cast<std::uint8_t>(f.formChar - kFirstFormChar);
        m = span > m ? span : m;
    }
    return m;
}();
inline constexpr std::uint8_t kMaxCount = (255 - kSettingsLengthBase) / kSettingsLengthPerEntry;
static_assert(kSettingsLengthPerEntry == 4, "the length byte is formed with two doublings");
static_assert(kSettingsCountAt == kSettingsTagAt + kSettingsTag.size(),
              "the count follows the tag");

// The bytes a group from i looks at: up to the tag's last byte of the last
// offset, and the count after it.
inline constexpr std::size_t kGroupSpan = Lanes::kCount - 1 + kSettingsTagAt + kSettingsTag.size() + 1;

// A record mark and a block tag both begin with a zero byte, and the byte
// after it (0x11 or 0) has none of the bits of pairMask: one test of two
// bytes finds where either may begin. A tag stands kTagLead bytes after the
// offset it belongs to.
inline constexpr std::uint8_t kPairMask = static_cast<std::uint8_t>(~(kFormRecordMark[1] | kSettingsTag[1]));
inline constexpr std::size_t kTagLead = kSettingsTagAt - kFormRecordMarkAt;
static_assert(kFormRecordMark[0] == 0 && kSettingsTag[0] == 0, "a mark and a tag both begin with a zero byte");
static_assert(kFormRecordMarkAt == 0 && kTagLead > 0 && kTagLead < Lanes::kCount, "a tag begins a few bytes on");

// The splatted bytes the tests compare with.
struct Patterns {
    Lanes::V zero, pairMask;
    Lanes::V mark0, mark1, tag0, tag1, tag2;
    // Every form byte is 2 or less and every form character a digit from 0
    // to 3: a record without such a pair changes nothing and needs no test.
    Lanes::V maxFormByte, firstFormChar, formChars;
    // The largest count whose length byte 4 x count + 6 fits in a byte.
    Lanes::V lengthBase, maxCount;
    [[QUORVANE_LANES_TARGET, gnu::always_inline]] Patterns() noexcept
        : zero(Lanes::Splat(0)), pairMask(Lanes::Splat(kPairMask)), mark0(Lanes::Splat(kFormRecordMark[0])), mark1(Lanes::Splat(kFormRecordMark[1])),
          tag0(Lanes::Splat(kSettingsTag[0])), tag1(Lanes::Splat(kSettingsTag[1])),
          tag2(Lanes::Splat(kSettingsTag[2])), maxFormByte(Lanes::Splat(kMaxFormByte)),
          firstFormChar(Lanes::Splat(kFirstFormChar)), formChars(Lanes::Splat(kFormCharSpan)),
          lengthBase(Lanes::Splat(kSettingsLengthBase)), maxCount(Lanes::Splat(kMaxCount)) {}
};

// The offsets from at: where a record mark stands, where a block tag, and
// where either.
struct Group {
    Lanes::V mark, tag, any;
};
[[QUORVANE_LANES_TARGET, gnu::always_inline]] inline Group MayMatch(const std::uint8_t* at, const Patterns& p) noexcept {
    using L = Lanes;
    Group g;
    g.mark = L::And(L::Eq(L::Load(at + kFormRecordMarkAt), p.mark0), L::Eq(L::Load(at + kFormRecordMarkAt + 1), p.mark1));
    g.tag = L::And(L::Eq(L::Load(at + kSettingsTagAt), p.tag0),
                   L::And(L::Eq(L::Load(at + kSettingsTagAt + 1), p.tag1), L::Eq(L::Load(at + kSettingsTagAt + 2), p.tag2)));
    g.any = L::Or(g.mark, g.tag);
    return g;
}

// Bit k for offset at + k, of the two groups from at: a mark or a tag may
// begin there. Every offset where a mark stands has its bit, and so has
// every offset kTagLead bytes before a tag.
// (In an integer no wider than the pair needs: a 32-bit processor keeps a
// 64-bit one in two registers, and in memory between them.)
using PairBits = std::conditional_t<(2 * Lanes::kCount <= 32), std::uint32_t, std::uint64_t>;
[[QUORVANE_LANES_TARGET, gnu::always_inline]] inline PairBits MayBegin(const std::uint8_t* at, const Patterns& p) noexcept {
    using L = Lanes;
    return L::Bits(L::Eq(L::Or(L::Load(at), L::And(L::Load(at + 1), p.pairMask)), p.zero));
}
[[QUORVANE_LANES_TARGET, gnu::always_inline]] inline PairBits PairMayBegin(const std::uint8_t* at, const Patterns& p) noexcept {
    return MayBegin(at, p) | MayBegin(at + Lanes::kCount, p) << Lanes::kCount;
}
static_assert(Lanes::kCount + kGroupSpan <= 4 * Lanes::kCount + 1, "a pair's tests read no further than the next pair's");
// The bits of the next pair's PairMayBegin that stand for tags of offsets
// in this pair.
inline constexpr PairBits kLeadBits = (PairBits{1} << kTagLead) - 1;

// Of those, bit k for offset at + k: a record whose form may have an effect.
[[QUORVANE_LANES_TARGET, gnu::always_inline]] inline std::uint32_t RecordHits(const std::uint8_t* at, const Group& g,
                                                                             const Patterns& p) noexcept {
    using L = Lanes;
    const L::V formByte = L::Load(at + kFormRecordByteAt);
    const L::V formChar = L::Sub(L::Load(at + kFormRecordCharAt), p.firstFormChar);
    const L::V form = L::And(L::Eq(L::MinU8(formByte, p.maxFormByte), formByte), L::Eq(L::MinU8(formChar, p.formChars), formChar));
    return L::Bits(L::And(g.mark, form));
}

// Or a block whose length byte matches its count (where no record mark stands).
[[QUORVANE_LANES_TARGET, gnu::always_inline]] inline std::uint32_t BlockHits(const std::uint8_t* at, const Group& g,
                                                                            const Patterns& p) noexcept {
    using L = Lanes;
    const L::V count = L::Load(at + kSettingsCountAt);
    const L::V quadruple = L::Add(L::Add(count, count), L::Add(count, count));
    const L::V fits = L::Eq(L::MinU8(count, p.maxCount), count);
    const L::V length = L::Eq(L::Load(at + kSettingsLengthAt), L::Add(quadruple, p.lengthBase));
    return L::Bits(L::AndNot(g.mark, L::And(g.tag, L::And(fits, length))));
}

// Searching down from before to lowest (before - lowest a multiple of the
// lanes, every group in between one the vector steps passed): the last group
// with records that may have an effect, or mask 0.
[[QUORVANE_LANES_TARGET, gnu::always_inline]] inline RecordGroup PreviousRecordGroupOf(
    const std::uint8_t* data, std::size_t before, std::size_t lowest) noexcept {
    const Patterns p;
    for (std::size_t i = before; i >= lowest + Lanes::kCount;) {
        i -= Lanes::kCount;
        const Group g = MayMatch(data + i, p);
        const std::uint32_t records = RecordHits(data + i, g, p);
        if (records != 0) return {i, records};
    }
    return {};
}
