// The prefilter's tests of one group of offsets, written once over the lanes
// of a vector (a lane for each offset of the group). Included by the files of
// the vector steps inside an unnamed namespace in quorvane, after
// AddressLayout.h and AddressPrefilter.h; each defines before it
// QUORVANE_LANES_TARGET (the processor features its functions are compiled
// for) and a struct Lanes: the vector type V, kCount lanes, and Load, Splat,
// Eq, And, AndNot, Or, Xor, AddSatU8 (adding bytes, 255 where the sum is
// larger), MinU8 (the lesser byte of each lane) and Bits (bit k for lane k)
// over it.
#pragma once

#include <type_traits>

// What the forms have in common, for a test that passes every form with an
// effect (and a few without, which the rule at the offset then refuses):
// every form byte has no bit of kFormMask (0 to 3), and every form character
// differs from kFormChar in none of them ('0' to '3').
inline constexpr std::uint8_t kFormMask = [] {
    std::uint8_t free = 0;
    for (const RecordForm& f : kRecordForms) free = static_cast<std::uint8_t>(free | f.formByte | (f.formChar ^ kRecordForms[0].formChar));
    return static_cast<std::uint8_t>(~free);
}();
inline constexpr std::uint8_t kFormChar = static_cast<std::uint8_t>(kRecordForms[0].formChar & kFormMask);
static_assert(kFormMask == 0xFC, "the forms' bytes and characters vary in their two lowest bits only");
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

// The first kTagLead lanes of a group: where a tag of the group before it
// may begin.
struct LeadLanes {
    std::uint8_t lane[Lanes::kCount];
};
inline constexpr LeadLanes kLeadLanes = [] {
    LeadLanes l{};
    for (std::size_t k = kTagLead; k < Lanes::kCount; ++k) l.lane[k] = 0xFF;
    return l;
}();

// The splatted bytes the tests compare with.
struct Patterns {
    Lanes::V zero, pairMask, leadOnly;
    Lanes::V mark0, mark1, tag0, tag1, tag2;
    // A record whose form bytes are not those of kFormChar changes nothing
    // and needs no test.
    Lanes::V formChar, formMask;
    Lanes::V lengthBase;
    [[QUORVANE_LANES_TARGET, gnu::always_inline]] Patterns() noexcept
        : zero(Lanes::Splat(0)), pairMask(Lanes::Splat(kPairMask)), leadOnly(Lanes::Load(kLeadLanes.lane)),
          mark0(Lanes::Splat(kFormRecordMark[0])), mark1(Lanes::Splat(kFormRecordMark[1])),
          tag0(Lanes::Splat(kSettingsTag[0])), tag1(Lanes::Splat(kSettingsTag[1])),
          tag2(Lanes::Splat(kSettingsTag[2])), formChar(Lanes::Splat(kFormChar)), formMask(Lanes::Splat(kFormMask)),
          lengthBase(Lanes::Splat(kSettingsLengthBase)) {}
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
// Lane k of BeginLanes is 0 where one may begin at at + k.
[[QUORVANE_LANES_TARGET, gnu::always_inline]] inline Lanes::V BeginLanes(const std::uint8_t* at, const Patterns& p) noexcept {
    return Lanes::Or(Lanes::Load(at), Lanes::And(Lanes::Load(at + 1), p.pairMask));
}
[[QUORVANE_LANES_TARGET, gnu::always_inline]] inline PairBits MayBegin(const std::uint8_t* at, const Patterns& p) noexcept {
    return Lanes::Bits(Lanes::Eq(BeginLanes(at, p), p.zero));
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
    const L::V differ = L::Or(L::Load(at + kFormRecordByteAt), L::Xor(L::Load(at + kFormRecordCharAt), p.formChar));
    const L::V form = L::Eq(L::And(differ, p.formMask), p.zero);
    return L::Bits(L::And(g.mark, form));
}

// Or a block whose length byte matches its count (where no record mark
// stands). The length is formed with sums that stop at 255, so a count too
// large for it makes 255, which the rule at the offset then refuses.
[[QUORVANE_LANES_TARGET, gnu::always_inline]] inline std::uint32_t BlockHits(const std::uint8_t* at, const Group& g,
                                                                            const Patterns& p) noexcept {
    using L = Lanes;
    const L::V count = L::Load(at + kSettingsCountAt);
    const L::V twice = L::AddSatU8(count, count);
    const L::V length = L::AddSatU8(L::AddSatU8(twice, twice), p.lengthBase);
    return L::Bits(L::AndNot(g.mark, L::And(g.tag, L::Eq(L::Load(at + kSettingsLengthAt), length))));
}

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

// The same for the pair of groups low and high from at: where both fit in
// one mask (16 lanes), as one group of twice the offsets; else as the two
// groups one after the other, both tested before one branch.
[[QUORVANE_LANES_TARGET, gnu::always_inline]] inline bool TakePair(const std::uint8_t* data, std::size_t at, const Group& low,
                                                                  const Group& high, const Patterns& p, RecordGroup& last,
                                                                  BlockCandidates& found) noexcept {
    constexpr std::size_t kLanes = Lanes::kCount;
    if constexpr (2 * kLanes <= 32) {
        const std::uint32_t records = RecordHits(data + at, low, p) | RecordHits(data + at + kLanes, high, p) << kLanes;
        const std::uint32_t blocks = BlockHits(data + at, low, p) | BlockHits(data + at + kLanes, high, p) << kLanes;
        if (blocks != 0) {
            found = {at, blocks, records, at + 2 * kLanes};
            return true;
        }
        last.at = records != 0 ? at : last.at;
        last.mask = records != 0 ? records : last.mask;
        return false;
    } else {
        const std::uint32_t recordsLow = RecordHits(data + at, low, p), recordsHigh = RecordHits(data + at + kLanes, high, p);
        const std::uint32_t blocksLow = BlockHits(data + at, low, p), blocksHigh = BlockHits(data + at + kLanes, high, p);
        if ((blocksLow | blocksHigh) != 0) {
            if (blocksLow != 0) {
                found = {at, blocksLow, recordsLow, at + kLanes};
                return true;
            }
            if (recordsLow != 0) last = {at, recordsLow};
            found = {at + kLanes, blocksHigh, recordsHigh, at + 2 * kLanes};
            return true;
        }
        last.at = recordsLow != 0 ? at : last.at;
        last.mask = recordsLow != 0 ? recordsLow : last.mask;
        last.at = recordsHigh != 0 ? at + kLanes : last.at;
        last.mask = recordsHigh != 0 ? recordsHigh : last.mask;
        return false;
    }
}

// The leaner tests of the pairs looked at one after another where marks and
// tags stand every few bytes: lanes 0 where a record mark stands (MarkLanes)
// and where a block tag stands kTagLead bytes on (TagLanes), and the offsets
// where a block tag and its length byte stand, a mark there or not
// (TagAndLength). They load five bytes an offset, not seven, and look at no
// record: a stretch of such pairs has its last group with records searched
// for afterwards, down from its end (LastRecordGroupIn), which in such filler
// finds one within a group or two.
[[QUORVANE_LANES_TARGET, gnu::always_inline]] inline Lanes::V MarkLanes(const std::uint8_t* at, const Patterns& p) noexcept {
    return Lanes::Or(Lanes::Load(at + kFormRecordMarkAt), Lanes::Xor(Lanes::Load(at + kFormRecordMarkAt + 1), p.mark1));
}
[[QUORVANE_LANES_TARGET, gnu::always_inline]] inline Lanes::V TagLanes(const std::uint8_t* at, const Patterns& p) noexcept {
    static_assert(kSettingsTag[0] == 0 && kSettingsTag[1] == 0, "the tag's first two bytes are zero");
    return Lanes::Or(Lanes::Or(Lanes::Load(at + kSettingsTagAt), Lanes::Load(at + kSettingsTagAt + 1)),
                     Lanes::Xor(Lanes::Load(at + kSettingsTagAt + 2), p.tag2));
}
[[QUORVANE_LANES_TARGET, gnu::always_inline]] inline std::uint32_t TagAndLength(const std::uint8_t* at, Lanes::V tag,
                                                                               const Patterns& p) noexcept {
    using L = Lanes;
    const L::V count = L::Load(at + kSettingsCountAt);
    const L::V twice = L::AddSatU8(count, count);
    const L::V length = L::AddSatU8(L::AddSatU8(twice, twice), p.lengthBase);
    return L::Bits(L::Eq(L::Or(tag, L::Xor(L::Load(at + kSettingsLengthAt), length)), p.zero));
}
// Of the groups from lowest up to before (before - lowest a multiple of the
// lanes), the last with records that may have an effect, as RecordHits finds
// them; mask 0 for none.
[[QUORVANE_LANES_TARGET, gnu::always_inline]] inline RecordGroup LastRecordGroupIn(const std::uint8_t* data, std::size_t lowest,
                                                                                  std::size_t before, const Patterns& p) noexcept {
    using L = Lanes;
    for (std::size_t i = before; i >= lowest + L::kCount;) {
        i -= L::kCount;
        const L::V form = L::And(L::Or(L::Load(data + i + kFormRecordByteAt), L::Xor(L::Load(data + i + kFormRecordCharAt), p.formChar)),
                                 p.formMask);
        const std::uint32_t records = L::Bits(L::Eq(L::Or(MarkLanes(data + i, p), form), p.zero));
        if (records != 0) return {i, records};
    }
    return {};
}

// The stretch of groups from lowest up to before: its last group with
// records, if any, becomes the last such group.
[[QUORVANE_LANES_TARGET, gnu::always_inline]] inline void TakeStretch(const std::uint8_t* data, std::size_t lowest, std::size_t before,
                                                                     const Patterns& p, RecordGroup& last) noexcept {
    const RecordGroup g = LastRecordGroupIn(data, lowest, before, p);
    if (g.mask != 0) last = g;
}

// A block may stand in the pair from at, after a stretch from lowest: the
// stretch's records first, then the pair's, as TakePair takes them. Apart
// from the loop, which then keeps no value for it.
[[QUORVANE_LANES_TARGET, gnu::noinline]] inline bool TakeStretchAndPair(const std::uint8_t* data, std::size_t lowest, std::size_t at,
                                                                       RecordGroup& last, BlockCandidates& found) noexcept {
    const Patterns p;
    TakeStretch(data, lowest, at, p, last);
    return TakePair(data, at, MayMatch(data + at, p), MayMatch(data + at + Lanes::kCount, p), p, last, found);
}

// From from on, the first group where a block may stand (AddressPrefilter.h).
// Two groups at a time. Where marks and tags are few, a pair is passed over
// when no mark or tag may begin in it, or (for a tag of its last offsets) at
// the first offsets of the next pair, whose test is made ahead so that each
// byte pair is tested once; that test reads up to the second pair's end and
// a byte. A pair where one may begin is looked at in full, and so is every
// pair after it until one with no zero byte where a tag would begin: where
// they are many, the first test would only add to the full one. Those after
// the first are tested for a block alone, and their records are looked for
// when the stretch ends.
[[QUORVANE_LANES_TARGET, gnu::always_inline]] inline BlockCandidates NextBlockCandidatesOf(const std::uint8_t* data, std::size_t from,
                                                                                         std::size_t size, RecordGroup& last) noexcept {
    constexpr std::size_t kLanes = Lanes::kCount;
    constexpr std::size_t kPair = 2 * kLanes;
    constexpr std::size_t kQuadSpan = 2 * kPair + kLanes;
    const Patterns p;
    std::size_t i = from;
    BlockCandidates found;
    bool many = false;
    // The last group with records, kept here (in registers) and handed back
    // however the search ends.
    RecordGroup latest = last;
    const auto done = [&](const BlockCandidates& c) noexcept {
        last = latest;
        return c;
    };
    // Where the pairs looked at in full since the last one whose records were
    // taken begin: their records wait until the stretch ends.
    std::size_t stretch = i;
    while (size > 2 * kPair && i < size - 2 * kPair) {
        if (many) {
            const Lanes::V lowTag = TagLanes(data + i, p), highTag = TagLanes(data + i + kLanes, p);
            // A tag begins with a zero byte: without one no block stands in
            // the pair, and the stretch ends with it.
            const Lanes::V lead = Lanes::MinU8(Lanes::Load(data + i + kSettingsTagAt), Lanes::Load(data + i + kLanes + kSettingsTagAt));
            if (Lanes::Bits(Lanes::Eq(lead, p.zero)) == 0) {
                many = false;
                TakeStretch(data, stretch, i + kPair, p, latest);
            } else if ((TagAndLength(data + i, lowTag, p) | TagAndLength(data + i + kLanes, highTag, p)) != 0) {
                if (TakeStretchAndPair(data, stretch, i, latest, found)) return done(found);
                stretch = i + kPair;
            }
            i += kPair;
            continue;
        }
        // Four groups at a time: the least lane of their BeginLanes and of
        // the next group's first lanes (where a tag of the last offsets
        // begins) is 0 where one may begin; it reads up to the next group's
        // end and a byte. The next group's lanes are the next four's first.
        if (size > kQuadSpan && i < size - kQuadSpan) {
            Lanes::V first = BeginLanes(data + i, p);
            for (; i < size - kQuadSpan; i += 2 * kPair) {
                const Lanes::V next = BeginLanes(data + i + 2 * kPair, p);
                const Lanes::V least = Lanes::MinU8(Lanes::MinU8(first, BeginLanes(data + i + kLanes, p)),
                                                    Lanes::MinU8(BeginLanes(data + i + 2 * kLanes, p), BeginLanes(data + i + 3 * kLanes, p)));
                first = next;
                if (Lanes::Bits(Lanes::Eq(Lanes::MinU8(least, Lanes::Or(next, p.leadOnly)), p.zero)) != 0) break;
            }
        }
        // Where one may begin (or near the end), the four groups as two pairs.
        if (i >= size - 2 * kPair) break;
        PairBits begins = PairMayBegin(data + i, p);
        for (const std::size_t stop = i + 2 * kPair; i < size - 2 * kPair && i < stop; i += kPair) {
            const PairBits next = PairMayBegin(data + i + kPair, p);
            const bool may = (begins | (next & kLeadBits)) != 0;
            begins = next;
            if (!may) continue;
            if (TakePair(data, i, MayMatch(data + i, p), MayMatch(data + i + kLanes, p), p, latest, found)) return done(found);
            i += kPair;
            many = true;
            stretch = i;
            break;
        }
    }
    if (many) TakeStretch(data, stretch, i, p, latest);
    // Near the end: two groups at a time, then one, where either may match.
    for (; size >= kGroupSpan + kLanes && i <= size - kGroupSpan - kLanes; i += kPair) {
        const Group low = MayMatch(data + i, p), high = MayMatch(data + i + kLanes, p);
        if (Lanes::Bits(Lanes::Or(low.any, high.any)) != 0 && TakePair(data, i, low, high, p, latest, found)) return done(found);
    }
    for (; size >= kGroupSpan && i <= size - kGroupSpan; i += kLanes) {
        const Group g = MayMatch(data + i, p);
        if (Lanes::Bits(g.any) != 0 && TakeGroup(data, i, g, p, latest, found)) return done(found);
    }
    return done({i, 0, 0, i});
}

// Searching down from before to lowest (before - lowest a multiple of the
// lanes, every group in between one the vector steps passed): the last group
// with records that may have an effect, or mask 0.
[[QUORVANE_LANES_TARGET, gnu::always_inline]] inline RecordGroup PreviousRecordGroupOf(
    const std::uint8_t* data, std::size_t before, std::size_t lowest) noexcept {
    return LastRecordGroupIn(data, lowest, before, Patterns());
}
