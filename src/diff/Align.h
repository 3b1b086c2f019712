// The in-order match of two sequences of items known by a hash (blocks,
// records): common ends, then the items unique in both that keep their order
// (patience: the longest increasing run), again in each gap between them,
// and where nothing is unique an in-order match that looks a bounded window
// ahead. Items are equal when eq(i, j) says so (called only for equal hashes).
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace quorvane::diff::detail {

struct Match {
    std::uint32_t a;
    std::uint32_t b;
};

struct Range {
    std::uint32_t a0, a1, b0, b1;
};

// The pairs of items unique in both ranges, by hash, in the order of b:
// an open-addressed table of a's hashes (one and a half slots an item),
// counted against b's.
template <class Equal>
std::vector<Match> UniquePairs(const std::vector<std::uint64_t>& ha, const std::vector<std::uint64_t>& hb,
                               const Range& r, Equal&& equal) {
    constexpr std::uint32_t kNone = 0xFFFFFFFFu, kMany = 0xFFFFFFFEu;
    struct Slot {
        std::uint64_t hash;
        std::uint32_t a;  // the item of a with this hash, kMany, or kNone for an empty slot
        std::uint32_t b;  // the item of b with this hash, kMany, or kNone
    };
    const std::size_t n = r.a1 - r.a0;
    const std::size_t size = n + n / 2 + 1;
    std::vector<Slot> table(size, Slot{0, kNone, kNone});
    const auto find = [&](std::uint64_t h) -> Slot& {
        std::size_t at = static_cast<std::size_t>((h ^ (h >> 29)) % size);
        while (table[at].a != kNone && table[at].hash != h) at = at + 1 == size ? 0 : at + 1;
        return table[at];
    };
    for (std::uint32_t i = r.a0; i < r.a1; ++i) {
        Slot& s = find(ha[i]);
        if (s.a == kNone) s = {ha[i], i, kNone};
        else s.a = kMany;
    }
    for (std::uint32_t j = r.b0; j < r.b1; ++j) {
        Slot& s = find(hb[j]);
        if (s.a != kNone) s.b = s.b == kNone ? j : kMany;
    }
    std::vector<Match> pairs;
    for (std::uint32_t j = r.b0; j < r.b1; ++j) {
        const Slot& s = find(hb[j]);
        if (s.a != kNone && s.a != kMany && s.b == j && equal(s.a, j)) pairs.push_back({s.a, j});
    }
    return pairs;
}

// Splits pairs (in the order of b) into the longest run increasing in a
// (kept) and the rest (out of order).
inline void LongestInOrder(const std::vector<Match>& pairs, std::vector<Match>& kept, std::vector<Match>* rest) {
    std::vector<std::uint32_t> tails;  // per run length, the pair ending the best run
    constexpr std::uint32_t kFirst = 0xFFFFFFFFu;  // no pair before it
    std::vector<std::uint32_t> before(pairs.size(), kFirst);
    for (std::uint32_t k = 0; k < pairs.size(); ++k) {
        auto at = std::lower_bound(tails.begin(), tails.end(), pairs[k].a,
                                   [&](std::uint32_t t, std::uint32_t a) { return pairs[t].a < a; });
        if (at != tails.begin()) before[k] = *(at - 1);
        if (at == tails.end()) tails.push_back(k);
        else *at = k;
    }
    std::vector<bool> inRun(pairs.size(), false);
    for (std::uint32_t k = tails.empty() ? kFirst : tails.back(); k != kFirst; k = before[k]) inRun[k] = true;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        if (inRun[k]) kept.push_back(pairs[k]);
        else if (rest != nullptr) rest->push_back(pairs[k]);
    }
}

// The equal items of a and b, in order in both. anchors, when given, are
// the unique pairs in order over the whole of both (already found).
template <class Equal>
std::vector<Match> AlignInOrder(const std::vector<std::uint64_t>& ha, const std::vector<std::uint64_t>& hb,
                                Equal&& eq, std::uint32_t window, const std::vector<Match>* given = nullptr) {
    const auto same = [&](std::uint32_t i, std::uint32_t j) { return ha[i] == hb[j] && eq(i, j); };
    std::vector<Match> out;
    std::vector<Range> work{{0, static_cast<std::uint32_t>(ha.size()), 0, static_cast<std::uint32_t>(hb.size())}};
    while (!work.empty()) {
        Range r = work.back();
        work.pop_back();
        std::vector<Match> anchors;
        if (given != nullptr) {
            anchors = *given;
            given = nullptr;
        }
        while (anchors.empty() && r.a0 < r.a1 && r.b0 < r.b1 && same(r.a0, r.b0)) out.push_back({r.a0++, r.b0++});
        while (anchors.empty() && r.a0 < r.a1 && r.b0 < r.b1 && same(r.a1 - 1, r.b1 - 1)) out.push_back({--r.a1, --r.b1});
        if (r.a0 == r.a1 || r.b0 == r.b1) continue;
        if (anchors.empty()) LongestInOrder(UniquePairs(ha, hb, r, eq), anchors, nullptr);
        if (!anchors.empty()) {
            std::uint32_t a = r.a0, b = r.b0;
            for (const Match& m : anchors) {
                if (m.a > a && m.b > b) work.push_back({a, m.a, b, m.b});
                out.push_back(m);
                a = m.a + 1;
                b = m.b + 1;
            }
            if (r.a1 > a && r.b1 > b) work.push_back({a, r.a1, b, r.b1});
            continue;
        }
        // Nothing unique: equal items in order; at a difference, the nearest
        // equal item within the window on either side, else both passed over.
        std::uint32_t i = r.a0, j = r.b0;
        while (i < r.a1 && j < r.b1) {
            if (same(i, j)) {
                out.push_back({i++, j++});
                continue;
            }
            bool found = false;
            for (std::uint32_t k = 1; k <= window && !found; ++k) {
                if (j + k < r.b1 && same(i, j + k)) {
                    j += k;
                    found = true;
                } else if (i + k < r.a1 && same(i + k, j)) {
                    i += k;
                    found = true;
                }
            }
            if (!found) {
                ++i;
                ++j;
            }
        }
    }
    // In the order of b: each item of b is matched once at most.
    std::vector<std::uint32_t> partner(hb.size(), 0xFFFFFFFFu);
    for (const Match& m : out) partner[m.b] = m.a;
    out.clear();
    for (std::uint32_t j = 0; j < partner.size(); ++j) {
        if (partner[j] != 0xFFFFFFFFu) out.push_back({partner[j], j});
    }
    return out;
}

}  // namespace quorvane::diff::detail
