#include "Measured.h"

#include <Quorvane.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "HeapCount.h"
#include "program/BlockMarking.h"
#include "program/ProgramLayout.h"
#include "program/Walk.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace quorvane::bench {

namespace {

// The file as every reader opens it, its size, one read, close: the part of
// the floors that asks the system.
class FloorFile {
public:
    explicit FloorFile(const char* path) noexcept {
#ifdef _WIN32
        h_ = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h_ != INVALID_HANDLE_VALUE) size_ = GetFileSize(h_, nullptr);
#else
        fd_ = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        struct stat st;
        if (fd_ >= 0 && ::fstat(fd_, &st) == 0) size_ = static_cast<std::size_t>(st.st_size);
#endif
    }
    ~FloorFile() {
#ifdef _WIN32
        if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
#else
        if (fd_ >= 0) ::close(fd_);
#endif
    }
    FloorFile(const FloorFile&) = delete;
    FloorFile& operator=(const FloorFile&) = delete;

    std::size_t size() const noexcept { return size_; }

    // Reads n bytes to at; true when all of them arrived.
    bool Read(void* at, std::size_t n) noexcept {
#ifdef _WIN32
        DWORD got = 0;
        return h_ != INVALID_HANDLE_VALUE && ReadFile(h_, at, static_cast<DWORD>(n), &got, nullptr) && got == n;
#else
        return fd_ >= 0 && ::read(fd_, at, n) == static_cast<ssize_t>(n);
#endif
    }

private:
#ifdef _WIN32
    HANDLE h_ = INVALID_HANDLE_VALUE;
#else
    int fd_ = -1;
#endif
    std::size_t size_ = 0;
};

void AdviseHuge(void* p, std::size_t n) noexcept {
#if defined(MADV_HUGEPAGE)
    if (n < kHugeFrom) return;
    constexpr std::uintptr_t kPage = 4096;
    const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(p) & ~(kPage - 1);
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(p) + n + kPage - 1) & ~(kPage - 1);
    (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    (void)p;
    (void)n;
#endif
}

// One byte of each 64-byte line of n bytes, in order, ORed.
[[gnu::noinline]] std::uint8_t TouchLines(const std::uint8_t* at, std::size_t n) noexcept {
    std::uint8_t seen = 0;
    for (std::size_t i = 0; i < n; i += 64) seen = static_cast<std::uint8_t>(seen | at[i]);
    return seen;
}

// The bytes from i to n ORed one by one, with seen.
std::uint8_t OrRest(const std::uint8_t* at, std::size_t i, std::size_t n, bool seen) noexcept {
    std::uint8_t rest = 0;
    for (; i < n; ++i) rest = static_cast<std::uint8_t>(rest | at[i]);
    return static_cast<std::uint8_t>(rest | (seen ? 1 : 0));
}

#if defined(__x86_64__) && !defined(_WIN32)
[[gnu::target("avx2"), gnu::noinline]] std::uint8_t LookBytesAvx2(const std::uint8_t* at, std::size_t n) noexcept {
    __m256i a = _mm256_setzero_si256(), b = a, c = a, d = a;
    std::size_t i = 0;
    for (; i + 128 <= n; i += 128) {
        a = _mm256_or_si256(a, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + i)));
        b = _mm256_or_si256(b, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + i + 32)));
        c = _mm256_or_si256(c, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + i + 64)));
        d = _mm256_or_si256(d, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + i + 96)));
    }
    const __m256i all = _mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d));
    return OrRest(at, i, n, _mm256_testz_si256(all, all) == 0);
}
#endif

// Every byte of n bytes loaded once, in order, ORed: 32-byte loads where the
// processor has AVX2 (64-byte ones, where it has AVX-512, were no faster),
// else 16 or 8 bytes, four at a time, then the bytes left one by one.
[[gnu::noinline]] std::uint8_t LookBytes(const std::uint8_t* at, std::size_t n) noexcept {
#if defined(__x86_64__) && !defined(_WIN32)
    if (__builtin_cpu_supports("avx2")) return LookBytesAvx2(at, n);
#endif
    std::size_t i = 0;
#if defined(__SSE2__)
    __m128i a = _mm_setzero_si128(), b = a, c = a, d = a;
    for (; i + 64 <= n; i += 64) {
        a = _mm_or_si128(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + i)));
        b = _mm_or_si128(b, _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + i + 16)));
        c = _mm_or_si128(c, _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + i + 32)));
        d = _mm_or_si128(d, _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + i + 48)));
    }
    const __m128i all = _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d));
    const bool seen = _mm_movemask_epi8(_mm_cmpeq_epi8(all, _mm_setzero_si128())) != 0xFFFF;
#else
    std::uint64_t words = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, at + i, 8);
        words |= w;
    }
    const bool seen = words != 0;
#endif
    return OrRest(at, i, n, seen);
}

// Where a record mark (00 11) or a settings header's tag (00 00) may begin:
// byte i is 0 and byte i + 1 has no bit but those of 0x11.
constexpr std::size_t kPairFrom = 256;
constexpr std::uint8_t kPairMask = static_cast<std::uint8_t>(~0x11);

std::uint8_t PairRest(const std::uint8_t* at, std::size_t i, std::size_t n, bool seen) noexcept {
    std::uint8_t found = seen ? 1 : 0;
    for (; i + 1 < n; ++i) found = static_cast<std::uint8_t>(found | ((at[i] | (at[i + 1] & kPairMask)) == 0));
    return found;
}

#if defined(__x86_64__) && !defined(_WIN32)
// Lane k of PAIR_LANES(at): 0 where a mark or a tag may begin at at + k.
#define QUORVANE_PAIR_LANES(at)                                                                          \
    _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)),                           \
                    _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>((at) + 1)), mask))
[[gnu::target("avx2"), gnu::noinline]] std::uint8_t TestPairsAvx2(const std::uint8_t* at, std::size_t n) noexcept {
    const __m256i mask = _mm256_set1_epi8(static_cast<char>(kPairMask));
    const __m256i zero = _mm256_setzero_si256();
    __m256i seen = zero;
    std::size_t i = kPairFrom;
    for (; i + 129 <= n; i += 128) {
        const __m256i least = _mm256_min_epu8(_mm256_min_epu8(QUORVANE_PAIR_LANES(at + i), QUORVANE_PAIR_LANES(at + i + 32)),
                                              _mm256_min_epu8(QUORVANE_PAIR_LANES(at + i + 64), QUORVANE_PAIR_LANES(at + i + 96)));
        seen = _mm256_or_si256(seen, _mm256_cmpeq_epi8(least, zero));
    }
    return PairRest(at, i, n, _mm256_testz_si256(seen, seen) == 0);
}
#undef QUORVANE_PAIR_LANES
#endif

// The two-byte test at every offset from 256, ORed: four groups of 32 offsets
// a step where the processor has AVX2, else one offset at a time.
[[gnu::noinline]] std::uint8_t TestPairs(const std::uint8_t* at, std::size_t n) noexcept {
#if defined(__x86_64__) && !defined(_WIN32)
    if (__builtin_cpu_supports("avx2")) return TestPairsAvx2(at, n);
#endif
    return PairRest(at, kPairFrom, n, false);
}

// A settings block's head at offset i: the tag 00 00 20 at i + 3 and the
// length byte at i + 2 four times the count at i + 6, and 6.
constexpr std::size_t kHeadSpan = 7;

std::uint8_t HeadRest(const std::uint8_t* at, std::size_t i, std::size_t n, bool seen) noexcept {
    std::uint8_t found = seen ? 1 : 0;
    for (; i + kHeadSpan <= n; ++i) {
        const unsigned differ = at[i + 3] | at[i + 4] | (at[i + 5] ^ 0x20u) | (at[i + 2] ^ (4u * at[i + 6] + 6u));
        found = static_cast<std::uint8_t>(found | (differ == 0));
    }
    return found;
}

#if defined(__x86_64__) && !defined(_WIN32)
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Load32(const std::uint8_t* at) noexcept {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}
// The five bytes of 32 heads a step, the length formed from the count with
// sums that stop at 255.
[[gnu::target("avx2"), gnu::noinline]] std::uint8_t TestHeadsAvx2(const std::uint8_t* at, std::size_t n) noexcept {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i tag2 = _mm256_set1_epi8(0x20);
    const __m256i base = _mm256_set1_epi8(6);
    __m256i seen = zero;
    std::size_t i = kPairFrom;
    for (; i + 32 + kHeadSpan <= n; i += 32) {
        const std::uint8_t* head = at + i;
        const __m256i count = Load32(head + 6);
        const __m256i twice = _mm256_adds_epu8(count, count);
        const __m256i length = _mm256_adds_epu8(_mm256_adds_epu8(twice, twice), base);
        const __m256i tag = _mm256_or_si256(_mm256_or_si256(Load32(head + 3), Load32(head + 4)), _mm256_xor_si256(Load32(head + 5), tag2));
        seen = _mm256_or_si256(seen, _mm256_cmpeq_epi8(_mm256_or_si256(tag, _mm256_xor_si256(Load32(head + 2), length)), zero));
    }
    return HeadRest(at, i, n, _mm256_testz_si256(seen, seen) == 0);
}
#endif

// The head's test at every offset from 256, ORed: 32 offsets a step where the
// processor has AVX2, else one offset at a time.
[[gnu::noinline]] std::uint8_t TestHeads(const std::uint8_t* at, std::size_t n) noexcept {
#if defined(__x86_64__) && !defined(_WIN32)
    if (__builtin_cpu_supports("avx2")) return TestHeadsAvx2(at, n);
#endif
    return HeadRest(at, kPairFrom, n, false);
}

// The open, one read of the whole file into a fresh malloc block (advised for
// huge pages if huge), then(block) when the whole file arrived, close, free.
template <class Then>
bool ReadThen(const char* path, std::size_t size, bool huge, Then then) noexcept {
    FloorFile file(path);
    if (file.size() != size) return false;
    auto* block = static_cast<std::uint8_t*>(std::malloc(size));
    if (block == nullptr) return false;
    if (huge) AdviseHuge(block, size);
    const bool whole = file.Read(block, size);
    if (whole) then(block);
    // Look at the block so that the read cannot be left out (only at what
    // arrived: MinGW's g++ sees the block may be unwritten otherwise).
    if (whole && size > 0) {
        volatile std::uint8_t first = static_cast<volatile std::uint8_t*>(block)[0];
        (void)first;
    }
    std::free(block);
    return whole;
}

enum class After { kNothing, kTouchLines, kLookBytes, kTestPairs, kTestHeads };

bool ReadInto(const char* path, std::size_t size, bool huge, After after = After::kNothing) noexcept {
    return ReadThen(path, size, huge, [size, after](const std::uint8_t* bytes) noexcept {
        if (after == After::kNothing) return;
        volatile std::uint8_t seen = after == After::kTouchLines  ? TouchLines(bytes, size)
                                     : after == After::kLookBytes ? LookBytes(bytes, size)
                                     : after == After::kTestPairs ? TestPairs(bytes, size)
                                                                  : TestHeads(bytes, size);
        (void)seen;
    });
}

}  // namespace

bool OpenFloor(const char* path) noexcept {
    const FloorFile file(path);
    return file.size() > 0;
}

bool ReadFloor(const char* path, std::size_t size) noexcept { return ReadInto(path, size, false); }

bool ReadFloorHuge(const char* path, std::size_t size) noexcept { return ReadInto(path, size, true); }

bool ReadTouchFloor(const char* path, std::size_t size) noexcept { return ReadInto(path, size, true, After::kTouchLines); }

bool ReadLookFloor(const char* path, std::size_t size) noexcept { return ReadInto(path, size, true, After::kLookBytes); }

bool ReadPairFloor(const char* path, std::size_t size) noexcept { return ReadInto(path, size, true, After::kTestPairs); }

bool ReadHeadFloor(const char* path, std::size_t size) noexcept { return ReadInto(path, size, true, After::kTestHeads); }

bool ReadMoveFloor(const char* path, std::size_t size, std::size_t from, std::size_t head, std::size_t result) noexcept {
    if (result < head || from < head || result - head > size - std::min(from, size)) return false;
    return ReadThen(path, size, true, [from, head, result](std::uint8_t* block) noexcept {
        std::memmove(block + head, block + from, result - head);
        volatile std::uint8_t last = block[result - 1];
        (void)last;
    });
}

bool ReadPackFloor(const char* path, std::size_t size, std::size_t result) noexcept {
    constexpr std::size_t kHeader = 72;
    constexpr std::size_t kHead = 16;
    constexpr std::size_t kWidth = 40;
    constexpr std::size_t kKept = 32;
    if (size < kHeader + 2 || result < kHead) return false;
    // False too when the file is not laid out as the benchmark writes comments
    // (nothing would have been moved, and the floor would flatter).
    bool packed = false;
    const bool whole = ReadThen(path, size, true, [&packed, size, result](std::uint8_t* block) noexcept {
        // The count, the entry table and the trailer: T bytes behind the header.
        const std::size_t textAt = 10 * (block[kHeader] | std::size_t{block[kHeader + 1]} << 8) + 10;
        if (kHeader + textAt > size || kHead + textAt > result) return;
        std::memmove(block + kHead, block + kHeader, textAt);
        const std::size_t slots = std::min((result - kHead - textAt) / kKept, (size - kHeader - textAt) / kWidth);
        std::uint8_t* to = block + kHead + textAt;
        const std::uint8_t* from = block + kHeader + textAt;
        std::size_t m = 0;
        for (; m + 2 <= slots; m += 2, to += 2 * kKept, from += 2 * kWidth) {
            std::memcpy(to, from, kKept);
            std::memcpy(to + kKept, from + kWidth, kKept);
        }
        if (m < slots) std::memcpy(to, from, kKept);
        volatile std::uint8_t last = block[result - 1];
        (void)last;
        packed = true;
    });
    return whole && packed;
}

// The program floors' common part: the file read into a block of the result's
// size (8 x entries + body), the header in the table's last bytes and the body
// at its place, the block advised for huge pages from 2 MiB; then index writes
// the step index (given the block, the table's size and the body's) and says
// whether it could; close, free.
template <class Index>
bool ReadIntoResultBlock(const char* path, std::size_t size, std::uint32_t entries, Index index) noexcept {
    constexpr std::size_t kHeader = 68;
    const std::size_t table = std::size_t{8} * entries;
    FloorFile file(path);
    if (file.size() != size || size < kHeader || table < kHeader) return false;
    const std::size_t body = size - kHeader;
    const std::size_t total = table + body;
    auto* block = static_cast<std::uint8_t*>(std::malloc(total));
    if (block == nullptr) return false;
    AdviseHuge(block, total);
    const bool whole = file.Read(block + table - kHeader, size);
    const bool indexed = index(block, table, body);
    volatile std::uint8_t last = block[total - 1];
    (void)last;
    std::free(block);
    return whole && indexed;
}

bool WriteFloor(const char* path, std::size_t size, std::uint32_t entries) noexcept {
    return ReadIntoResultBlock(path, size, entries, [entries](std::uint8_t* block, std::size_t, std::size_t) noexcept {
        // One 8-byte entry each (an offset, a step, flags).
        for (std::uint32_t e = 0; e < entries; ++e) {
            const std::uint64_t entry = std::uint64_t{e} * 5 | std::uint64_t{e} << 32;
            std::memcpy(block + std::size_t{8} * e, &entry, 8);
        }
        return true;
    });
}

namespace {

// The walk floors' common part: in the result's block, every record of the
// body that begins before body - stopBefore found from the one before (its
// first byte is its length) and an 8-byte entry, its offset and code, stored
// for each, the entry slot going back to the first where the table ends;
// each(records, p, code, e) for the record at body offset p as entry e. Then
// end(block, records, body, p, e), the walk stopped at body offset p with e
// the next slot, says whether the floor holds. False, too, when a record of
// length 0 stops the walk.
template <class Each, class End>
bool WalkFloor(const char* path, std::size_t size, std::uint32_t entries, std::size_t stopBefore, Each each, End end) noexcept {
    if (entries < 2) return false;
    return ReadIntoResultBlock(path, size, entries, [&](std::uint8_t* block, std::size_t table, std::size_t body) noexcept {
        const std::uint8_t* records = block + table;
        std::size_t p = 0;
        std::uint32_t e = 1;
        const std::size_t stop = body > stopBefore ? body - stopBefore : 0;
        while (p < stop) {
            const std::uint8_t length = records[p];
            if (length == 0) return false;
            const std::uint8_t code = records[p + kRecordCodeAt];
            const std::uint64_t entry = std::uint64_t{code} << 32 | p;
            std::memcpy(block + std::size_t{8} * e, &entry, 8);
            each(records, p, code, e);
            if (++e == entries) e = 1;
            p += length;
        }
        return end(block, records, body, p, e);
    });
}

// The marking's step for a record, by its code and whether its byte 2 ends a
// self-closing block and its byte 4 opens a branch: the change of the open
// count plus 1 (bits 0-1), and whether the record may commit (bit 2).
constexpr std::array<std::uint8_t, 1024> kFloorMarkSteps = [] {
    std::array<std::uint8_t, 1024> steps{};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        std::uint8_t step = 1;
        switch (kCodeClasses[i >> 2]) {
            case CodeClass::kBranchOpening: step = 2; break;
            case CodeClass::kBranchMerging: step = 0; break;
            case CodeClass::kConditional: step = (i & 2) != 0 ? 2 : 1; break;
            case CodeClass::kClosing: step = 1 | 4; break;
            case CodeClass::kSelfClosing: step = (i & 1) != 0 ? 1 : 1 | 4; break;
            default: break;
        }
        steps[i] = step;
    }
    return steps;
}();

// Wmark's step for entry e, a record of the code given with the bytes 2 and 4
// given: the commit moves to e where the step may commit, and the open count
// by the step's change, neither by a branch.
[[gnu::always_inline]] inline void MarkStep(std::uint8_t code, std::uint8_t byte2, std::uint8_t byte4, std::uint32_t e,
                                            std::uint32_t& commit, std::int32_t& open) noexcept {
    const std::uint32_t ends = byte2 == kSelfCloses;
    const std::uint32_t opens = byte4 == kConditionOpens;
    const std::uint32_t step = kFloorMarkSteps[(std::uint32_t{code} << 2) + ends + (opens << 1)];
    const std::uint32_t closesMask = 0u - ((step >> 2) & 1u);
    commit ^= (commit ^ e) & closesMask;
    open += static_cast<std::int32_t>(step & 3) - 1;
}

}  // namespace

bool WriteWalkFloor(const char* path, std::size_t size, std::uint32_t entries) noexcept {
    // Every record but one that begins at the body's last byte has its code inside.
    return WalkFloor(
        path, size, entries, 1, [](const std::uint8_t*, std::size_t, std::uint8_t, std::uint32_t) noexcept {},
        [](std::uint8_t*, const std::uint8_t* records, std::size_t body, std::size_t p, std::uint32_t) noexcept {
            return p >= body || records[p] != 0;  // a last record of one byte
        });
}

bool WriteMarkFloor(const char* path, std::size_t size, std::uint32_t entries) noexcept {
    std::uint32_t commit = 0;
    std::int32_t open = 0;
    // Records that begin before body - 4 have their bytes 2 and 4 inside.
    return WalkFloor(
        path, size, entries, kRecordConditionAt,
        [&commit, &open](const std::uint8_t* records, std::size_t p, std::uint8_t code, std::uint32_t e) noexcept {
            MarkStep(code, records[p + kRecordSelfCloseAt], records[p + kRecordConditionAt], e, commit, open);
        },
        [&commit, &open](std::uint8_t* block, const std::uint8_t*, std::size_t, std::size_t, std::uint32_t e) noexcept {
            // The marking's state where the walk ends, kept so that it cannot be left out.
            const std::uint64_t state = std::uint64_t{commit} << 32 | static_cast<std::uint32_t>(open);
            std::memcpy(block + std::size_t{8} * e, &state, 8);
            return true;
        });
}

namespace {

// The sink of the floors that walk by the walk's rules: entry n, with its
// offset and step value (no flags), stored at 8n of the block, and each(body,
// at, left, n) told of it first (left: the record's bytes before the body's
// end, or 5 or more where its first five are inside). The block is the
// result's size: n is tested against the entry count, as the reader tests
// its room.
template <class Each>
class RulesSink {
public:
    RulesSink(std::uint8_t* table, std::uint32_t entries, std::size_t body, Each& each) noexcept
        : table_(table), entries_(entries), body_(body), each_(each) {}

    [[gnu::always_inline]] const std::uint8_t* Entry(std::uint32_t n, const std::uint8_t* body, std::size_t at,
                                                   std::uint32_t step, bool whole) noexcept {
        if (n >= entries_) [[unlikely]] {
            over_ = true;  // more entries than the result holds: not stored, the floor fails
            return body;
        }
        each_(body, at, whole ? kRecordConditionAt + 1 : body_ - at, n);
        const std::uint64_t entry = std::uint64_t{static_cast<std::uint16_t>(step)} << 32 | static_cast<std::uint32_t>(at);
        std::memcpy(table_ + std::size_t{8} * n, &entry, 8);
        return body;
    }
    void Unindexed(std::size_t, std::uint32_t) noexcept {}
    void Skipped(std::size_t, bool, std::uint32_t) noexcept {}
    constexpr bool Stopped() const noexcept { return false; }
    bool Over() const noexcept { return over_; }

private:
    std::uint8_t* table_;
    std::uint32_t entries_;
    std::size_t body_;
    Each& each_;
    bool over_ = false;
};

// W with its step index written by the program reader's own walk, every rule
// of it: each(body, at, left, n) for entry n. False when the walk refuses
// the body or makes another number of entries than the result holds.
template <class Each>
bool RulesFloor(const char* path, std::size_t size, std::uint32_t entries, Each each) noexcept {
    if (entries < 2) return false;
    return ReadIntoResultBlock(path, size, entries, [&](std::uint8_t* block, std::size_t table, std::size_t body) noexcept {
        RulesSink<Each> sink(block, entries, body, each);
        WalkEnd end;
        const Status s = WalkBody(block + table, body, sink, end);
        return s == Status::kOk && !sink.Over() && end.entries == entries;
    });
}

}  // namespace

bool WriteRulesFloor(const char* path, std::size_t size, std::uint32_t entries) noexcept {
    return RulesFloor(path, size, entries, [](const std::uint8_t*, std::size_t, std::size_t, std::uint32_t) noexcept {});
}

bool WriteRulesMarkFloor(const char* path, std::size_t size, std::uint32_t entries) noexcept {
    std::uint32_t commit = 0;
    std::int32_t open = 0;
    const bool ok = RulesFloor(path, size, entries,
        [&commit, &open](const std::uint8_t* records, std::size_t at, std::size_t left, std::uint32_t e) noexcept {
            const std::uint8_t* r = records + at;
            MarkStep(r[kRecordCodeAt], kRecordSelfCloseAt < left ? r[kRecordSelfCloseAt] : std::uint8_t{0},
                     kRecordConditionAt < left ? r[kRecordConditionAt] : std::uint8_t{0}, e, commit, open);
        });
    // The marking's state where the walk ends, kept so that it cannot be left out.
    volatile std::uint64_t state = std::uint64_t{commit} << 32 | static_cast<std::uint32_t>(open);
    (void)state;
    return ok;
}

namespace {

// The state the block marking keeps from entry to entry: the first entry of
// the block being scanned, its last commit (0 for none) and its open count;
// failed once a block cannot be closed.
struct ScanState {
    std::uint32_t start = 1;
    std::uint32_t commit = 0;
    std::int32_t open = 0;
    bool failed = false;
};

// The marking's step as Wrstate takes it: kFloorMarkSteps, and bit 3 for a
// record that takes the marking's full rules whatever the open count (a
// block-ending or kind code, a self-closing code whose byte 2 ends its block).
constexpr std::array<std::uint8_t, 1024> kFloorScanSteps = [] {
    std::array<std::uint8_t, 1024> steps = kFloorMarkSteps;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const CodeClass c = kCodeClasses[i >> 2];
        if (c == CodeClass::kBlockEnding || c == CodeClass::kKind || (c == CodeClass::kSelfClosing && (i & 1) != 0)) {
            steps[i] = 8;
        }
    }
    return steps;
}();

[[gnu::always_inline]] inline void TakeScanStep(ScanState& scan, const std::uint8_t* record, std::size_t left,
                                                std::uint32_t e) noexcept {
    const std::uint32_t ends = (kRecordSelfCloseAt < left ? record[kRecordSelfCloseAt] : 0) == kSelfCloses;
    const std::uint32_t opens = (kRecordConditionAt < left ? record[kRecordConditionAt] : 0) == kConditionOpens;
    const std::uint32_t step = kFloorScanSteps[(std::uint32_t{record[kRecordCodeAt]} << 2) + ends + (opens << 1)];
    // The one branch: to the full rules, for an entry whose step says so, and
    // for a closing one while the open count is not 1.
    const std::uint32_t full = 8u | static_cast<std::uint32_t>(scan.open != 1) << 2;
    if ((step & full) == 0) [[likely]] {
        const std::uint32_t closesMask = 0u - ((step >> 2) & 1u);
        scan.commit ^= (scan.commit ^ e) & closesMask;
        scan.open += static_cast<std::int32_t>(step & 3) - 1;
        return;
    }
    // The full rules, reduced to the state they leave. The empty asm keeps
    // the compiler from making the branch a choice of values: Wrstate is the
    // marking that branches.
    asm volatile("");
    if ((step & 8) != 0) {
        // The scan ends with this entry (after the blocks it ends).
        scan.start = e + 1;
        scan.open = 0;
        scan.commit = 0;
    } else if (scan.commit != 0 && scan.open == 2) {
        // The block ends at its commit, and the next scan commits this entry.
        scan.start = scan.commit + 1;
        scan.open = 1;
        scan.commit = e;
    } else {
        scan.failed = true;  // the block cannot be closed
    }
}

// The walk's sink of ScanFollowsMarking: each entry added to a marker and
// given to TakeScanStep, and the two states compared after it: the scan's first
// entry, the open count, and the place in the scan (which tells the commit).
class ScanAndMarker {
public:
    explicit ScanAndMarker(std::size_t body) : table_((body + 2) * kIndexEntrySize), marker_(table_.data()), end_(body) {}

    const std::uint8_t* Entry(std::uint32_t n, const std::uint8_t* body, std::size_t at, std::uint32_t, bool whole) {
        const std::size_t left = whole ? kRecordConditionAt + 1 : end_ - at;
        const bool marked = marker_.Add(n, body + at, left);
        TakeScanStep(scan_, body + at, left, n);
        const std::uint32_t position = scan_.commit != 0 ? n - (scan_.commit - (scan_.start - 1)) : n;
        if (!marked || scan_.failed) {
            same_ = marked == !scan_.failed;
            stopped_ = true;
        } else {
            same_ = scan_.start == marker_.FirstOpen() && scan_.open == marker_.Open() &&
                    position == marker_.ScanPosition(n);
            stopped_ = !same_;
        }
        return body;
    }
    void Unindexed(std::size_t, std::uint32_t) noexcept {}
    void Skipped(std::size_t, bool, std::uint32_t) noexcept {}
    bool Stopped() const noexcept { return stopped_; }
    bool Same() const noexcept { return same_; }

private:
    std::vector<std::uint8_t> table_;
    BlockMarker marker_;
    std::size_t end_;
    ScanState scan_;
    bool same_ = true;
    bool stopped_ = false;
};

}  // namespace

bool ScanFollowsMarking(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < kProgramHeaderSize) return false;
    const std::size_t length = bytes.size() - kProgramHeaderSize;
    ScanAndMarker both(length);
    WalkEnd end;
    WalkBody(bytes.data() + kProgramHeaderSize, length, both, end);
    return both.Same();
}

bool WriteRulesStateFloor(const char* path, std::size_t size, std::uint32_t entries) noexcept {
    ScanState scan;
    const bool ok = RulesFloor(path, size, entries,
        [&scan](const std::uint8_t* records, std::size_t at, std::size_t left, std::uint32_t e) noexcept {
            TakeScanStep(scan, records + at, left, e);
        });
    // The scan's state where the walk ends, kept so that it cannot be left out.
    volatile std::uint64_t state = std::uint64_t{scan.start} << 32 ^ std::uint64_t{scan.commit} << 16 ^
                                   static_cast<std::uint32_t>(scan.open);
    (void)state;
    return ok && !scan.failed;
}

Exports::Exports(const std::string& path) : lib_(path.c_str()), path_(path) {
    loaded_ = lib_.Loaded();
    for (const KindRow& row : kKindRows) {
        Export& f = read_[static_cast<std::size_t>(row.kind)];
        f = reinterpret_cast<Export>(lib_.Symbol(row.exportName));
        loaded_ = loaded_ && f != nullptr;
    }
    release_ = reinterpret_cast<Release>(lib_.Symbol("FreeLadderData"));
    loaded_ = loaded_ && release_ != nullptr;
}

std::int64_t Exports::Read(Reader reader, const char* path) const noexcept {
    const Export f = read_[static_cast<std::size_t>(reader)];
    std::int32_t length = -1;
    void* p = f(path, &length);
    if (p == nullptr) return -1;
    release_(p);
    return length;
}

std::string DefaultLibrary(const char* argv0) {
#ifdef _WIN32
    (void)argv0;
    return "Quorvane.dll";
#else
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) self = argv0;
    return (self.parent_path() / "libquorvane.so.1").string();
#endif
}

double InputSet::MeanRecords() const {
    double sum = 0;
    for (const InputFile& f : files) sum += f.entries > 0 ? f.entries - 1.0 : 0.0;
    return files.empty() ? 0 : sum / static_cast<double>(files.size());
}

double InputSet::MeanSize() const {
    double sum = 0;
    for (const InputFile& f : files) sum += static_cast<double>(f.size);
    return files.empty() ? 0 : sum / static_cast<double>(files.size());
}

double InputSet::MeanLength() const {
    double sum = 0;
    for (const InputFile& f : files) sum += static_cast<double>(f.length);
    return files.empty() ? 0 : sum / static_cast<double>(files.size());
}

bool WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

InputFiles::InputFiles(const std::vector<Shape>& shapes, const std::vector<std::size_t>& sizes, std::size_t maxFiles) {
    const auto stamp = std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    folder_ = (fs::temp_directory_path() / ("quorvane-bench-" + stamp)).string();
    fs::create_directories(folder_);
    for (std::size_t size : sizes) {
        for (Shape shape : shapes) {
            InputSet set{std::string(ShapeName(shape)) + "-" + SizeName(size), shape, ReaderOf(shape), size, {}};
            const std::size_t count = std::max<std::size_t>(1, std::min(FilesFor(size), maxFiles));
            for (std::size_t v = 0; v < count; ++v) {
                set.files.push_back({(fs::path(folder_) / (set.name + "." + std::to_string(v) + ".bin")).string(), 0, -1, 0});
            }
            sets_.push_back(std::move(set));
        }
    }
}

void InputFiles::Write() {
    for (InputSet& set : sets_) {
        for (std::size_t v = 0; v < set.files.size(); ++v) {
            const Bytes bytes = MakeInput(set.shape, set.size, v);
            if (!WriteFile(set.files[v].path, bytes)) throw std::runtime_error("cannot write " + set.files[v].path);
            set.files[v].size = bytes.size();
        }
    }
}

void InputFiles::Stat() {
    for (InputSet& set : sets_) {
        for (InputFile& f : set.files) f.size = static_cast<std::size_t>(fs::file_size(f.path));
    }
}

InputFiles::~InputFiles() {
    // The error_code overload reports a failed removal here instead of throwing out of the
    // destructor.
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

bool ReadLengths(const Exports& exports, InputSet& set) {
    for (InputFile& f : set.files) {
        f.length = exports.Read(set.reader, f.path.c_str());
        if (f.length < 0) return false;
        if (set.reader == Reader::kProgram) {
            f.entries = static_cast<std::uint32_t>((static_cast<std::size_t>(f.length) - (f.size - 68)) / 8);
        }
    }
    return true;
}

HeapUse MeasureHeap(const Exports& exports, Reader reader, const char* path) {
    ResetPeakHeap();
    const std::size_t before = LiveHeap();
    HeapUse use;
    use.length = exports.Read(reader, path);
    use.peak = PeakHeap() - before;
    return use;
}

double CyclesPerNanosecond() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    constexpr int kRounds = 200000;  // 100 dependent adds each
    double best = 0;
    for (int trial = 0; trial < 5; ++trial) {
        unsigned x = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kRounds; ++i) {
            asm volatile(".rept 100\n\taddl $1, %0\n\t.endr" : "+r"(x));
        }
        const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        best = std::max(best, 100.0 * kRounds / ns);
    }
    return best;
#else
    return 0;
#endif
}

}  // namespace quorvane::bench
