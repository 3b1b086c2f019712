// The comment file reader, rule by rule: B, the count, T, S, W and C, the
// head, the copied table and the walk over the entries that copies the slots.
#include <cstdint>
#include <string>
#include <vector>

#include "Reference.h"

namespace quorvane::reference {

Outcome ReadComment(const std::uint8_t* file, std::size_t size, Notes* notes) {
    // 1-2. B = size - 72; a file shorter than 72 bytes is refused.
    const long long B = static_cast<long long>(size) - 72;
    if (B < 0) return RefusedUntouched();
    const std::uint8_t* body = file + 72;
    auto i16 = [&](long long at) -> long long {
        const int v = body[at] | body[at + 1] << 8;
        return v >= 32768 ? v - 65536 : v;
    };
    auto i32 = [&](long long at) -> long long {
        const long long v = static_cast<long long>(body[at]) | static_cast<long long>(body[at + 1]) << 8 |
                            static_cast<long long>(body[at + 2]) << 16 | static_cast<long long>(body[at + 3]) << 24;
        return v >= 2147483648LL ? v - 4294967296LL : v;
    };

    auto noted = [&](const std::string& what) {
        if (notes != nullptr) notes->push_back(what);
    };
    // Limit 1: the body holds the count.
    if (B < 2) {
        noted(note::kCountCut);
        return RefusedUntouched();
    }
    // 5-6. n, the signed 16-bit count; 0 is refused, and so (limit 2) is a negative one.
    const long long n = i16(0);
    if (notes != nullptr) noted(note::CommentCount(static_cast<int>(n)));
    if (n == 0) return RefusedUntouched();
    if (n < 0) return RefusedUntouched();
    // 7. T = 10n + 10; limit 3: the body holds the count, the entries and the trailer.
    const long long T = 10 * n + 10;
    if (notes != nullptr && B <= T && T - B <= 8) noted(note::TrailerCut(static_cast<int>(T - B)));
    if (notes != nullptr && T - B > 8) noted(note::kEntriesCut);
    if (B < T) return RefusedUntouched();
    // S, the sum of all n slot counts; limit 4: none negative, the sum at least 1
    // (and, for the signed 32-bit SlotTotal, at most 2^31 - 1).
    long long S = 0;
    for (long long i = 0; i < n; ++i) {
        const long long slotCount = i32(10 * i + 8);
        if (slotCount < 0) {
            noted(note::kNegativeSlotCount);
            return RefusedUntouched();
        }
        if (slotCount == 0) noted(note::kZeroSlotCount);
        S = S + slotCount;
    }
    if (S < 1) {
        noted(note::kSlotTotalZero);
        return RefusedUntouched();
    }
    if (S > 2147483647LL) {
        noted(note::kSlotTotalTooLarge);
        return RefusedUntouched();
    }
    if (S == 2147483647LL) noted(note::kSlotTotalLargest);
    const long long W = (B - T + 8) / S;
    const long long C = W < 32 ? W : 32;
    if (notes != nullptr) {
        noted(note::FileWidth(static_cast<int>(W < 1000 ? W : 1000)));
        if ((B - T + 8) % S <= 9) noted(note::WidthRemainder(static_cast<int>((B - T + 8) % S)));
    }

    // 8. The head, then body bytes 0 to T - 1.
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(B + 72), 0);
    auto put32 = [&](long long at, long long v) {
        const unsigned long long u = static_cast<unsigned long long>(v);
        for (int b = 0; b < 4; ++b) buffer[static_cast<std::size_t>(at + b)] = static_cast<std::uint8_t>(u >> (8 * b));
    };
    put32(0, -1);
    buffer[4] = '0';
    buffer[5] = '1';
    buffer[6] = '0';
    buffer[7] = '0';
    put32(8, S);
    put32(12, C);
    for (long long i = 0; i < T; ++i) buffer[static_cast<std::size_t>(16 + i)] = body[i];
    long long p = T + 16;
    long long q = T;
    long long e = 2;

    // 9. The walk.
    for (long long j = 0; j < n; ++j) {
        // 9.1 An entry whose first 8 bytes are blanks stops the walk.
        bool blank = true;
        int others = 0;
        int other = 0;
        for (long long b = 0; b < 8; ++b) {
            if (body[e + b] != 0x20) {
                blank = false;
                ++others;
                other = static_cast<int>(b);
            }
        }
        if (notes != nullptr && others == 1) noted(note::NearlyBlank(other));
        if (blank) {
            noted(note::BlankEntry(j == 0 ? "first" : j == n - 1 ? "last" : "in the middle"));
            break;
        }
        // 9.2
        const long long k = i32(e + 6);
        e = e + 10;
        // 9.3 Copy k slots; a slot byte past the end of the body is copied as 0.
        // With C = 0 (so W = 0) the k rounds change nothing: they are not run,
        // since k may be near 2^31. Otherwise k x W <= B - T + 8 bounds them.
        if (C == 0) continue;
        for (long long m = 0; m < k; ++m) {
            for (long long b = 0; b < C; ++b) {
                buffer[static_cast<std::size_t>(p + b)] = q + b < B ? body[q + b] : 0;
            }
            if (notes != nullptr && q + C > B) noted(note::SlotOverrun(static_cast<int>(q + C - B)));
            p = p + C;
            q = q + W;
        }
    }

    // 10. outLen = p.
    if (p > 2147483647LL) return RefusedUntouched();
    buffer.resize(static_cast<std::size_t>(p));
    return Success(std::move(buffer));
}

}  // namespace quorvane::reference
