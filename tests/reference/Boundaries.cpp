#include "Boundaries.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace quorvane::reference {

namespace {

void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

// 64 KiB of random bytes, made once: slices of it fill what no rule examines.
const Bytes& Noise() {
    static const Bytes noise = [] {
        Rng rng(0xB0DA0000);
        Bytes b(64 * 1024);
        for (std::uint8_t& x : b) x = rng.Byte();
        return b;
    }();
    return noise;
}

// n random bytes.
void AppendNoise(Bytes& f, std::size_t n, Rng& rng) {
    const Bytes& noise = Noise();
    while (n > 0) {
        const std::size_t from = rng.Between(0, static_cast<std::uint32_t>(noise.size() - 1));
        const std::size_t take = std::min(n, noise.size() - from);
        f.insert(f.end(), noise.begin() + static_cast<std::ptrdiff_t>(from), noise.begin() + static_cast<std::ptrdiff_t>(from + take));
        n -= take;
    }
}

// Bytes that hold neither a record mark (00 11) nor a settings tag (00 00 20): 0x40 and up.
void Filler(Bytes& f, std::size_t n, Rng& rng) {
    const std::size_t at = f.size();
    AppendNoise(f, n, rng);
    for (std::size_t i = at; i < f.size(); ++i) f[i] |= 0x40;
}

// ---- Parameter files --------------------------------------------------------

constexpr std::size_t kScanStart = 256;
constexpr std::uint8_t kListedCodes[] = {144, 146, 156, 157, 160, 161, 168, 180, 181, 194, 197};

// The forms of a slot-20 record: the seven with an effect, then three without.
constexpr std::uint8_t kForms[][2] = {{0x00, 0x30}, {0x01, 0x31}, {0x01, 0x32}, {0x01, 0x33}, {0x02, 0x31},
                                      {0x02, 0x32}, {0x02, 0x33}, {0x00, 0x31}, {0x01, 0x30}, {0x02, 0x30}};

// The 256 bytes no scan examines: anything, record marks and settings blocks among them
// (at offset 0 a record with an effect).
Bytes Unexamined(Rng& rng) {
    Bytes f;
    AppendNoise(f, kScanStart, rng);
    const Bytes block = {0x41, 0x42, 0x0A, 0x00, 0x00, 0x20, 0x01, 0x00, 0xA8, 0x00, 0x11, 0x11};
    std::copy(block.begin(), block.end(), f.begin() + 200);
    // A record with an effect at offset 0, its value inside.
    const auto& form = kForms[rng.Between(0, 6)];
    f[0] = 0x00;
    f[1] = 0x11;
    f[2] = form[0];
    f[3] = form[1];
    f[240] = 0x00;
    f[241] = 0x11;
    f[242] = 0x01;
    f[243] = 0x31;
    return f;
}

struct Setting {
    std::uint8_t code;
    std::uint8_t flag;
};

// A settings block: two bytes that are not a record mark, the length byte,
// the tag, the count, a byte not examined, then the entries, each with a
// value of its own.
void SettingsBlock(Bytes& f, int count, int lengthByte, const std::vector<Setting>& entries, Rng& rng) {
    Filler(f, 2, rng);
    f.push_back(static_cast<std::uint8_t>(lengthByte));
    f.insert(f.end(), {0x00, 0x00, 0x20, static_cast<std::uint8_t>(count)});
    Filler(f, 1, rng);
    for (const Setting& s : entries) {
        f.insert(f.end(), {s.code, s.flag, static_cast<std::uint8_t>(rng.Between(0x40, 0xFF)), rng.Byte()});
    }
}

std::vector<Setting> ListedEntries(int count, Rng& rng) {
    std::vector<Setting> entries;
    for (int k = 0; k < count; ++k) {
        entries.push_back({rng.Chance(85) ? rng.Pick(kListedCodes) : rng.Byte(), static_cast<std::uint8_t>(rng.Between(0, 1))});
    }
    return entries;
}

int LengthByte(int count) { return 4 * count + 6; }


void ParameterFiles(std::vector<BoundaryFile>& out) {
    Rng rng(0xB0DA0001);
    // Every count a byte holds, with the length byte 4 x count + 6 cut to a
    // byte and one either side of it: a block only for counts up to 62 and
    // the exact length byte. Alone, and with a block of one entry after it.
    for (int count = 0; count <= 255; ++count) {
        for (int delta = -1; delta <= 1; ++delta) {
            for (bool later : {false, true}) {
                Bytes f = Unexamined(rng);
                Filler(f, static_cast<std::size_t>(count % 32), rng);
                // A slot-20 record of each form in turn ahead of the block.
                const auto& form = kForms[static_cast<std::size_t>(count + delta + 1) % 10];
                f.insert(f.end(), {0x00, 0x11, form[0], form[1]});
                Filler(f, 12, rng);
                SettingsBlock(f, count, (LengthByte(count) + delta) & 0xFF, ListedEntries(count, rng), rng);
                if (later) {
                    Filler(f, 3, rng);
                    SettingsBlock(f, 1, LengthByte(1), {{168, 0}}, rng);
                }
                out.push_back({"settings count and length byte", std::move(f)});
            }
        }
    }
    // A block at every lane of the vector scan's pairs of 16 offsets, the file
    // ending from 7 to 64 bytes after the block starts (its entries cut at
    // every byte, or followed by more).
    for (int lane = 0; lane < 32; ++lane) {
        for (int tail = 7; tail <= 64; ++tail) {
            for (int count : {0, 2}) {
                Bytes f = Unexamined(rng);
                Filler(f, static_cast<std::size_t>(lane), rng);
                const std::size_t at = f.size();
                SettingsBlock(f, count, LengthByte(count), ListedEntries(count, rng), rng);
                if (f.size() > at + tail) f.resize(at + static_cast<std::size_t>(tail));
                Filler(f, at + static_cast<std::size_t>(tail) - f.size(), rng);
                out.push_back({"settings block at each lane and distance from the end", std::move(f)});
            }
        }
    }
    // A copying record (00 11 02 31..33, value at 14 and 15) 1 to 17 bytes
    // before the block, at every lane, the file ending at each byte from the
    // block's seventh on to past the record's value; after a record that sets
    // slot 20 to 1, and after none.
    for (int lane = 0; lane < 32; ++lane) {
        for (bool earlier : {false, true}) {
            for (int distance = 1; distance <= 17; ++distance) {
                // One byte after the record the block's length byte is the
                // record's form character: 0x32 = 4 x 11 + 6.
                const std::uint8_t formChar = distance == 1 ? 0x32 : static_cast<std::uint8_t>(0x31 + (lane + distance) % 3);
                const int count = distance == 1 ? 11 : distance % 2;
                Bytes base = Unexamined(rng);
                Filler(base, static_cast<std::size_t>(lane), rng);
                if (earlier) {
                    base.insert(base.end(), {0x00, 0x11, 0x01, 0x31});
                    Filler(base, 12, rng);
                }
                const std::size_t record = base.size();
                base.insert(base.end(), {0x00, 0x11, 0x02, formChar});
                Filler(base, 10, rng);
                base.insert(base.end(), {0x34, 0x12});
                const std::size_t block = record + static_cast<std::size_t>(distance);
                const std::size_t full = block + 8 + 4 * static_cast<std::size_t>(count);
                if (base.size() < full + 4) Filler(base, full + 4 - base.size(), rng);
                base[block + 2] = static_cast<std::uint8_t>(LengthByte(count));
                base[block + 3] = 0x00;
                base[block + 4] = 0x00;
                base[block + 5] = 0x20;
                base[block + 6] = static_cast<std::uint8_t>(count);
                for (int k = 0; k < count; ++k) {
                    const std::size_t e = block + 8 + 4 * static_cast<std::size_t>(k);
                    base[e] = 168;
                    base[e + 1] = 0;
                }
                std::vector<std::size_t> ends;
                for (std::size_t end = block + 7; end <= std::max(block + 7, record + 17); ++end) ends.push_back(end);
                ends.push_back(full);
                for (const std::size_t end : ends) {
                    Bytes f(base.begin(), base.begin() + static_cast<std::ptrdiff_t>(end));
                    out.push_back({"copying record cut before the block", std::move(f)});
                }
            }
        }
    }
    // A record of each form in the file's last 15 bytes, 1 to 8 bytes before a
    // block without entries, after a copying record that sets slot 20 to
    // 0x5678 (one byte after the record, the block's length byte is the
    // record's form character: only 0x32 = 4 x 11 + 6 fits there).
    for (const auto& form : kForms) {
        for (int lane = 0; lane < 16; ++lane) {
            for (int gap = 1; gap <= 8; ++gap) {
                if (gap == 1 && form[1] != 0x32) continue;
                const int count = gap == 1 ? 11 : 0;
                for (int tail = 0; gap + 7 + tail < 16; ++tail) {
                    Bytes f = Unexamined(rng);
                    Filler(f, static_cast<std::size_t>(lane), rng);
                    f.insert(f.end(), {0x00, 0x11, 0x02, 0x31});
                    Filler(f, 10, rng);
                    f.insert(f.end(), {0x78, 0x56});
                    Filler(f, 3, rng);
                    const std::size_t record = f.size();
                    f.insert(f.end(), {0x00, 0x11, form[0], form[1]});
                    const std::size_t block = record + static_cast<std::size_t>(gap);
                    Filler(f, block + 7 + static_cast<std::size_t>(tail) - f.size(), rng);
                    f[block + 2] = static_cast<std::uint8_t>(LengthByte(count));
                    f[block + 3] = 0x00;
                    f[block + 4] = 0x00;
                    f[block + 5] = 0x20;
                    f[block + 6] = static_cast<std::uint8_t>(count);
                    out.push_back({"record of each form at the end of the file", std::move(f)});
                }
            }
        }
    }
    // Every entry code with each flag byte around the limit (0, 1, 2, 255), in blocks of 62.
    std::vector<Setting> all;
    for (int code = 0; code < 256; ++code) {
        for (std::uint8_t flag : {0, 1, 2, 255}) all.push_back({static_cast<std::uint8_t>(code), flag});
    }
    for (std::size_t from = 0; from < all.size(); from += 62) {
        const std::vector<Setting> entries(all.begin() + static_cast<std::ptrdiff_t>(from),
                                           all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), from + 62)));
        Bytes f = Unexamined(rng);
        Filler(f, 5, rng);
        SettingsBlock(f, static_cast<int>(entries.size()), LengthByte(static_cast<int>(entries.size())), entries, rng);
        Filler(f, 3, rng);
        out.push_back({"every entry code and flag", std::move(f)});
    }
    // The last entry cut at each of its bytes.
    for (int count : {1, 2, 62}) {
        for (std::size_t inside = 0; inside <= 4; ++inside) {
            Bytes f = Unexamined(rng);
            Filler(f, 3, rng);
            const std::size_t at = f.size();
            SettingsBlock(f, count, LengthByte(count), ListedEntries(count, rng), rng);
            f.resize(at + 8 + 4 * static_cast<std::size_t>(count - 1) + inside);
            out.push_back({"last entry cut at each byte", std::move(f)});
        }
    }
    // Files of 256 to 265 bytes: the smallest block at 256 or at 257, cut or
    // with bytes after it; and at 256 a record mark in place of the block's first two bytes.
    for (std::size_t size = 256; size <= 265; ++size) {
        for (int variant = 0; variant < 3; ++variant) {
            Bytes f = Unexamined(rng);
            if (variant == 1) Filler(f, 1, rng);
            f.insert(f.end(), {0x00, 0x00, 0x06, 0x00, 0x00, 0x20, 0x00});
            if (variant == 2) f[kScanStart + 1] = 0x11;
            f.resize(size, 0x41);
            out.push_back({"file sizes from 256", std::move(f)});
        }
    }
}

// ---- Comment files ----------------------------------------------------------

constexpr std::size_t kCommentHeader = 72;
constexpr std::size_t kEntriesAt = kCommentHeader + 2;

std::size_t LabelAt(std::size_t entry) { return kEntriesAt + 10 * entry; }
std::size_t SlotCountAt(std::size_t entry) { return LabelAt(entry) + 6; }

// A comment file: the header, the count, one entry per slot count (a label
// of printable bytes that are not blanks), the trailer and a text area of
// textLength bytes.
Bytes CommentFile(const std::vector<std::uint32_t>& slotCounts, std::size_t textLength, Rng& rng) {
    Bytes f;
    AppendNoise(f, kCommentHeader, rng);
    const std::size_t n = slotCounts.size();
    f.resize(kEntriesAt + 10 * n);
    Put16(f, kCommentHeader, static_cast<std::uint32_t>(n));
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t c = 0; c < 6; ++c) f[LabelAt(i) + c] = static_cast<std::uint8_t>(rng.Between(0x21, 0x7E));
        Put32(f, SlotCountAt(i), slotCounts[i]);
    }
    AppendNoise(f, 8 + textLength, rng);
    return f;
}

std::uint64_t Sum(const std::vector<std::uint32_t>& counts) {
    std::uint64_t s = 0;
    for (std::uint32_t c : counts) s += c;
    return s;
}

// The text area that gives S slots the file width `width`, with (B - T + 8) mod S = remainder.
std::size_t TextFor(std::uint64_t slots, std::uint64_t width, std::uint64_t remainder) {
    const std::uint64_t dividend = slots * width + remainder;
    return dividend >= 8 ? static_cast<std::size_t>(dividend - 8) : 0;
}

void CommentFiles(std::vector<BoundaryFile>& out) {
    Rng rng(0xB0DA0002);
    // Counts from 1 to the largest, one slot of width 2 an entry; then the count
    // of a three-entry file changed to 0 and to negative values.
    for (std::uint32_t n : {1u, 2u, 3u, 4u, 255u, 256u, 32766u, 32767u}) {
        const std::vector<std::uint32_t> counts(n, 1);
        out.push_back({"entry count", CommentFile(counts, TextFor(n, 2, n > 1 ? 1 : 0), rng)});
    }
    for (std::uint32_t count : {0x0000u, 0xFFFFu, 0x8000u, 0x8001u, 0xFFFEu}) {
        Bytes f = CommentFile({2, 1, 3}, TextFor(6, 10, 2), rng);
        Put16(f, kCommentHeader, count);
        out.push_back({"entry count", std::move(f)});
    }
    // Two small files cut at every byte from 70 on, and with bytes added:
    // the count, the entries, the trailer and the slots each cut.
    for (const auto& [counts, width] : {std::pair<std::vector<std::uint32_t>, std::uint64_t>{{3, 2}, 12},
                                        std::pair<std::vector<std::uint32_t>, std::uint64_t>{{2, 0, 1}, 33}}) {
        const Bytes whole = CommentFile(counts, TextFor(Sum(counts), width, 3), rng);
        for (std::size_t size = 70; size <= whole.size() + 9; ++size) {
            Bytes f(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(std::min(size, whole.size())));
            Filler(f, size - f.size(), rng);
            out.push_back({"comment cut at each byte", std::move(f)});
        }
    }
    // Slot totals, file widths and remainders at their limits, the slots in
    // one entry, in two, and after an entry without slots.
    for (std::uint32_t slots : {1u, 2u, 3u, 7u, 8u, 9u, 10u, 33u}) {
        for (std::uint64_t width : {0u, 1u, 2u, 7u, 8u, 9u, 23u, 24u, 25u, 31u, 32u, 33u, 34u, 40u, 41u, 64u, 255u}) {
            for (std::uint64_t remainder = 0; remainder < std::min<std::uint64_t>(slots, 10); ++remainder) {
                if (slots * width + remainder < 8) continue;  // no body holds that
                std::vector<std::vector<std::uint32_t>> splits = {{slots}};
                if (slots >= 2) {
                    splits.push_back({slots - 1, 1});
                    splits.push_back({0, slots});
                }
                for (const auto& counts : splits) {
                    out.push_back({"slot width and remainder", CommentFile(counts, TextFor(slots, width, remainder), rng)});
                }
            }
        }
    }
    // Slot counts at the limits of a signed 32-bit total.
    const std::vector<std::vector<std::uint32_t>> limits = {
        {0},          {1},          {0x7FFFFFFFu}, {0x80000000u},          {0xFFFFFFFFu},         {0x7FFFFFFFu, 1},
        {0x7FFFFFFEu, 1}, {0x40000000u, 0x40000000u}, {0x7FFFFFFFu, 0}, {0, 0}, {0, 1}, {0xFFFFFFFFu, 1, 1},
    };
    for (const auto& counts : limits) {
        for (std::size_t text : {0u, 40u}) out.push_back({"slot counts at their limits", CommentFile(counts, text, rng)});
    }
    // A blank entry (eight blanks: six label bytes and the slot count's low
    // two) first, in the middle and last; and an entry blank but for one of those eight bytes.
    for (std::size_t blank = 0; blank < 3; ++blank) {
        for (int nearly = -1; nearly < 8; ++nearly) {
            std::vector<std::uint32_t> counts = {2, 3, 4};
            counts[blank] = 0x2020;
            if (nearly >= 6) counts[blank] = nearly == 6 ? 0x2021 : 0x2120;
            Bytes f = CommentFile(counts, TextFor(Sum(counts), 2, 1), rng);
            for (std::size_t c = 0; c < 6; ++c) f[LabelAt(blank) + c] = 0x20;
            if (nearly >= 0 && nearly < 6) f[LabelAt(blank) + static_cast<std::size_t>(nearly)] = 0x21;
            out.push_back({"blank entries", std::move(f)});
        }
    }
}

// ---- Program files ----------------------------------------------------------

constexpr std::size_t kProgramHeader = 68;

Bytes ProgramFile(const Bytes& body, Rng& rng, std::uint8_t mark = 1) {
    Bytes f;
    AppendNoise(f, kProgramHeader, rng);
    f[42] = mark;
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

// A record of length 3 with a block-ending code: a block of its own wherever it stands.
const Bytes kEnding = {0x03, 0x38, 0x00};

void ProgramFiles(std::vector<BoundaryFile>& out) {
    Rng rng(0xB0DA0003);
    // What comes before the last record: nothing; an opening record (the skip
    // phase follows it); a block-ending one; an opening and a closing one; a
    // block-ending one and an F0 record, which takes the last one along; and
    // a record of length 2 (no skip phase after it).
    const std::vector<Bytes> before = {
        {},
        {0x05, 0x00, 0x01, 0x00, 0x00},
        {0x03, 0x38, 0x00},
        {0x05, 0x00, 0x01, 0x00, 0x00, 0x05, 0x46, 0x01, 0x00, 0x00},
        {0x03, 0x38, 0x00, 0x03, 0xF0, 0x00},
        {0x03, 0x38, 0x00, 0x02, 0x10},
    };
    // The last record, of each length (0 among them) and code the walk and
    // the marking tell apart, cut after each of its bytes: its length, code,
    // step count (byte 2, which code 77 also reads) and byte 4 (which codes
    // 64 and 65 read).
    constexpr std::uint8_t kCodes[] = {0x00, 0x34, 0x38, 0x3C, 0x40, 0x41, 0x46, 0x4D, 0x80, 0x82, 0x95, 0xF0};
    for (const Bytes& prefix : before) {
        for (std::uint8_t length : {0, 1, 2, 3, 4, 5, 6, 9}) {
            for (std::uint8_t code : kCodes) {
                for (std::uint8_t byte2 : {1, 2}) {
                    if (byte2 == 2 && code != 0x4D) continue;
                    for (std::uint8_t byte4 : {16, 0}) {
                        if (byte4 == 0 && code != 0x40 && code != 0x41) continue;
                        const Bytes record = {length, code, byte2, 0x00, byte4, 0x00, 0x00, 0x00, 0x00};
                        for (std::size_t kept = 1; kept <= std::max<std::size_t>(length, 2); ++kept) {
                            Bytes body = prefix;
                            body.insert(body.end(), record.begin(), record.begin() + static_cast<std::ptrdiff_t>(kept));
                            out.push_back({"last record cut at each byte", ProgramFile(body, rng)});
                        }
                    }
                }
            }
        }
    }
    // Bodies of 0 to 8 bytes of every kind of record start.
    for (std::size_t size = 0; size <= 8; ++size) {
        for (int variant = 0; variant < 4; ++variant) {
            Bytes body;
            for (std::size_t i = 0; i < size; ++i) {
                static constexpr std::uint8_t kBytes[4][4] = {
                    {0x01, 0x01, 0x03, 0x38}, {0x02, 0x3C, 0x02, 0x80}, {0x03, 0x38, 0x00, 0x03}, {0x04, 0x00, 0x02, 0x00}};
                body.push_back(kBytes[variant][i % 4]);
            }
            out.push_back({"short bodies", ProgramFile(body, rng)});
        }
    }
}

// One-byte records up to a block-ending record: each a block of its own
// (opening records, since each one's code is the next one's length, up to
// one that ends the block at once): ones + 1 entries in ones + 3 bytes.
void DenseRun(Bytes& body, int ones) {
    const std::size_t at = body.size();
    body.resize(at + static_cast<std::size_t>(ones) + kEnding.size(), 0x01);
    std::copy(kEnding.begin(), kEnding.end(), body.end() - static_cast<std::ptrdiff_t>(kEnding.size()));
}

// A record of 255 bytes that ends its block: one entry for 255 bytes.
void SparseRecord(Bytes& body) {
    body.insert(body.end(), {0xFF, 0x38, 0x01});
    body.insert(body.end(), 252, 0x00);
}

}  // namespace

std::vector<BoundaryFile> BoundaryFiles(Kind kind) {
    std::vector<BoundaryFile> out;
    switch (kind) {
        case Kind::kProgram: ProgramFiles(out); break;
        case Kind::kComment: CommentFiles(out); break;
        case Kind::kParameter: ParameterFiles(out); break;
    }
    return out;
}

std::vector<BoundaryFile> GrowthPrograms() {
    Rng rng(0xB0DA0004);
    std::vector<Bytes> bodies;
    // Sparse records, then runs of one-byte records.
    for (int sparse : {0, 16}) {
        for (int runs : {1, 16, 256, 1024}) {
            for (int ones : {1, 8, 29}) {
                Bytes body;
                for (int i = 0; i < sparse; ++i) SparseRecord(body);
                for (int i = 0; i < runs; ++i) DenseRun(body, ones);
                bodies.push_back(std::move(body));
            }
        }
    }
    // Denser and denser stretches, each of about `stretch` bytes (the later ones longer by `growth`).
    struct Stair {
        std::vector<int> ones;
        std::size_t stretch;
        double growth;
    };
    for (const Stair& stair : {Stair{{0, 1, 3, 8, 29}, 1024, 1.0}, Stair{{0, 1, 3, 8, 29}, 4096, 1.0},
                               Stair{{3, 29}, 1024, 1.6}, Stair{{0, 29}, 1024, 1.0}, Stair{{0, 29}, 16384, 1.0},
                               Stair{{0, 1, 2, 4, 8, 16, 29}, 2048, 1.3}}) {
        Bytes body;
        double stretch = static_cast<double>(stair.stretch);
        for (int ones : stair.ones) {
            const std::size_t end = body.size() + static_cast<std::size_t>(stretch);
            while (body.size() < end) DenseRun(body, ones);
            stretch *= stair.growth;
        }
        bodies.push_back(std::move(body));
    }
    std::vector<BoundaryFile> out;
    for (const Bytes& body : bodies) {
        out.push_back({"step index outgrows its room, read", ProgramFile(body, rng)});
        Bytes unclosed = body;
        unclosed.insert(unclosed.end(), {0x03, 0x00, 0x00});  // an opening record no record after it closes
        out.push_back({"step index outgrows its room, refused by the marking", ProgramFile(unclosed, rng)});
    }
    return out;
}

std::vector<BoundaryFile> LargeBoundaryPrograms() {
    Rng rng(0xB0DA0005);
    std::vector<BoundaryFile> out;
    // Files of 64 KiB - 1 to 64 KiB + 1 bytes: records that end their
    // blocks, the last one 3 to 5 bytes long to fill the body exactly.
    for (std::size_t size : {65535u, 65536u, 65537u}) {
        for (std::uint8_t mark : {1, 0, 2}) {
            const std::size_t bodyLength = size - kProgramHeader;
            const std::size_t last = 3 + bodyLength % 3;
            Bytes body(bodyLength);
            for (std::size_t at = 0; at + last < bodyLength; at += kEnding.size()) {
                std::copy(kEnding.begin(), kEnding.end(), body.begin() + static_cast<std::ptrdiff_t>(at));
            }
            const std::uint8_t lastRecord[] = {static_cast<std::uint8_t>(last), 0x38, 0x01, 0x00, 0x00};
            std::copy(lastRecord, lastRecord + last, body.end() - static_cast<std::ptrdiff_t>(last));
            out.push_back({"files around 64 KiB", ProgramFile(body, rng, mark)});
        }
    }
    // 65,534 to 65,536 entries after the header's: N at the 16-bit limit.
    for (std::size_t entries : {65534u, 65535u, 65536u}) {
        Bytes body;
        std::size_t made = 0;
        while (made + 30 <= entries) {
            DenseRun(body, 29);
            made += 30;
        }
        for (; made < entries; ++made) body.insert(body.end(), kEnding.begin(), kEnding.end());
        out.push_back({"entries around 65,536", ProgramFile(body, rng)});
    }
    return out;
}

}  // namespace quorvane::reference
