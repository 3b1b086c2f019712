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
// an open-addressed table of a's items (one and a half slots an item, each
// with 32 bits of its hash; the whole hash is a's), counted against b's.
template <class Equal>
std::vector<Match> UniquePairs(const std::vector<std::uint64_t>& ha, const std::vector<std::uint64_t>& hb,
                               const Range& r, Equal&& equal) {
    constexpr std::uint32_t kNone = 0xFFFFFFFFu, kMany = 0xFFFFFFFEu;
    struct Slot {
        std::uint32_t tag;  // the hash's high 32 bits
        std::uint32_t a;    // the first item of a with this hash (kNone for an empty slot)
        std::uint32_t b;    // the item of b with this hash, kMany, or kNone; kMany too when a has it more than once
    };
    const std::size_t n = r.a1 - r.a0;
    const std::size_t size = n + n / 2 + 1;
    std::vector<Slot> table(size, Slot{0, kNone, kNone});
    // The home slot: the hash mixed (its low bits alone tell little), its
    // high 32 bits scaled to the table's size.
    const auto home = [&](std::uint64_t h) {
        return static_cast<std::size_t>(((h * 0x9E3779B97F4A7C15ull) >> 32) * size >> 32);
    };
    const auto find = [&](std::uint64_t h) -> Slot& {
        const auto tag = static_cast<std::uint32_t>(h >> 32);
        std::size_t at = home(h);
        while (table[at].a != kNone && (table[at].tag != tag || ha[table[at].a] != h)) at = at + 1 == size ? 0 : at + 1;
        return table[at];
    };
    // The slots are met in no order: each pass asks for the slot it needs
    // kAhead items later, so that the memory is not waited for item by item.
    constexpr std::uint32_t kAhead = 16;
    const auto ahead = [&](const std::vector<std::uint64_t>& h, std::uint32_t k, std::uint32_t end) {
        if (k + kAhead < end) __builtin_prefetch(&table[home(h[k + kAhead])]);
    };
    for (std::uint32_t i = r.a0; i < r.a1; ++i) {
        ahead(ha, i, r.a1);
        Slot& s = find(ha[i]);
        if (s.a == kNone) s = {static_cast<std::uint32_t>(ha[i] >> 32), i, kNone};
        else s.b = kMany;
    }
    // The items of b met first with a hash a has once, with their slot;
    // kept where the slot still names them at the end.
    std::vector<Match> pairs;
    pairs.reserve(std::min<std::size_t>(n, r.b1 - r.b0));
    for (std::uint32_t j = r.b0; j < r.b1; ++j) {
        ahead(hb, j, r.b1);
        Slot& s = find(hb[j]);
        if (s.a == kNone || s.b == kMany) continue;
        if (s.b == kNone) {
            s.b = j;
            pairs.push_back({static_cast<std::uint32_t>(&s - table.data()), j});
        } else {
            s.b = kMany;
        }
    }
    std::size_t kept = 0;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        if (k + kAhead < pairs.size()) __builtin_prefetch(&table[pairs[k + kAhead].a]);
        const Slot& s = table[pairs[k].a];
        if (s.b == pairs[k].b && equal(s.a, s.b)) pairs[kept++] = {s.a, s.b};
    }
    pairs.resize(kept);
    return pairs;
}

// Splits pairs (in the order of b) into the longest run increasing in a
// (kept) and the rest (out of order).
inline void LongestInOrder(const std::vector<Match>& pairs, std::vector<Match>& kept, std::vector<Match>* rest) {
    constexpr std::uint32_t kFirst = 0xFFFFFFFFu;  // no pair before it
    std::vector<std::uint32_t> before(pairs.size(), kFirst);
    std::uint32_t last = kFirst;
    std::size_t length = 0;
    {
        std::vector<std::uint32_t> tails;  // per run length, the pair ending the best run
        for (std::uint32_t k = 0; k < pairs.size(); ++k) {
            // Mostly the pairs come in order: the longest run grows.
            if (tails.empty() || pairs[tails.back()].a < pairs[k].a) {
                if (!tails.empty()) before[k] = tails.back();
                tails.push_back(k);
                continue;
            }
            auto at = std::lower_bound(tails.begin(), tails.end(), pairs[k].a,
                                       [&](std::uint32_t t, std::uint32_t a) { return pairs[t].a < a; });
            if (at != tails.begin()) before[k] = *(at - 1);
            *at = k;
        }
        if (!tails.empty()) last = tails.back();
        length = tails.size();
    }
    std::vector<bool> inRun(pairs.size(), false);
    for (std::uint32_t k = last; k != kFirst; k = before[k]) inRun[k] = true;
    before = std::vector<std::uint32_t>();
    kept.reserve(kept.size() + length);
    if (rest != nullptr) rest->reserve(rest->size() + pairs.size() - length);
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        if (inRun[k]) kept.push_back(pairs[k]);
        else if (rest != nullptr) rest->push_back(pairs[k]);
    }
}

// The equal items of a and b, in order in both. anchors, when given, are
// the unique pairs in order over the whole of both (already found; they are
// moved from).
template <class Equal>
std::vector<Match> AlignInOrder(const std::vector<std::uint64_t>& ha, const std::vector<std::uint64_t>& hb,
                                Equal&& eq, std::uint32_t window, std::vector<Match>* given = nullptr) {
    const auto same = [&](std::uint32_t i, std::uint32_t j) { return ha[i] == hb[j] && eq(i, j); };
    std::vector<Match> out;
    out.reserve(std::min(ha.size(), hb.size()));
    std::vector<Range> work{{0, static_cast<std::uint32_t>(ha.size()), 0, static_cast<std::uint32_t>(hb.size())}};
    while (!work.empty()) {
        Range r = work.back();
        work.pop_back();
        std::vector<Match> anchors;
        if (given != nullptr) {
            anchors = std::move(*given);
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
