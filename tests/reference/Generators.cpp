#include "Generators.h"

#include <algorithm>

namespace quorvane::reference {

std::uint64_t Rng::Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::uint32_t Rng::Between(std::uint32_t lo, std::uint32_t hi) {
    return lo + static_cast<std::uint32_t>(Next() % (static_cast<std::uint64_t>(hi) - lo + 1));
}

const char* Name(Shape shape) {
    switch (shape) {
        case Shape::kValid: return "valid";
        case Shape::kOneFault: return "one fault";
        case Shape::kRandom: return "random";
    }
    return "?";
}

namespace {

void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}
void Append(Bytes& b, std::size_t n, Rng& rng) {
    for (std::size_t i = 0; i < n; ++i) b.push_back(rng.Byte());
}

// ---- Program files ----------------------------------------------------------

constexpr std::size_t kProgramHeader = 68;

// Codes by what the block scanner does with them (only codes below 0x80 for
// the closing ones, so that the walk indexes them wherever they stand).
constexpr std::uint8_t kOpening[] = {0, 1, 2, 3, 4, 5};
constexpr std::uint8_t kNeutral[] = {6, 7, 10, 15, 22, 26, 27, 28};
constexpr std::uint8_t kClosing[] = {23, 29, 40, 47, 49, 53, 55, 57, 59, 61, 63, 66, 70, 76, 78, 90, 103, 107, 109, 127};
constexpr std::uint8_t kEnding[] = {48, 50, 51, 56, 104, 105, 106, 108};
constexpr std::uint8_t kMerging[] = {24, 25};

// The step count of a record: mostly 1, now and then anything.
std::uint8_t Steps(Rng& rng) { return rng.Chance(80) ? 1 : rng.Byte(); }

// An indexed record with code: 3 to 8 bytes, byte 2 the step count when the
// length is 4 or more; byte2 and byte4, when given (>= 0), are forced.
void Record(Bytes& body, std::uint8_t code, Rng& rng, int byte2 = -1, int byte4 = -1) {
    std::size_t length = rng.Pick({3u, 4u, 5u, 5u, 5u, 6u, 8u});
    if (byte4 >= 0 && length < 5) length = 5;
    const std::size_t at = body.size();
    body.push_back(static_cast<std::uint8_t>(length));
    body.push_back(code);
    body.push_back(length >= 4 ? Steps(rng) : rng.Byte());
    Append(body, length - 3, rng);
    if (byte2 >= 0) body[at + 2] = static_cast<std::uint8_t>(byte2);
    if (byte4 >= 0) body[at + 4] = static_cast<std::uint8_t>(byte4);
}

// Records the walk passes by without an entry: length 2, codes 0x80 to 0x82.
void Unindexed(Bytes& body, Rng& rng) {
    if (rng.Chance(40)) {
        body.push_back(2);
        // Below 0x90: after a skipped run, a higher code would be skipped too.
        body.push_back(rng.Chance(50) ? rng.Pick({0x3C, 0x80, 0x81, 0x34}) : static_cast<std::uint8_t>(rng.Between(0, 0x8F)));
        return;
    }
    const std::uint8_t length = static_cast<std::uint8_t>(rng.Between(3, 6));
    body.push_back(length);
    body.push_back(rng.Pick({0x80, 0x81, 0x82}));
    body.push_back(Steps(rng));
    Append(body, length - 3, rng);
}

// A run of records with codes 0x90 and up, which the skip phase passes over
// after an indexed record; a code from 0xF0 to 0xF9 takes the next record with it.
void SkipRun(Bytes& body, Rng& rng) {
    const unsigned n = rng.Between(1, 3);
    for (unsigned i = 0; i < n; ++i) {
        const bool takesNext = rng.Chance(40);
        const std::uint8_t length = static_cast<std::uint8_t>(rng.Between(2, 6));
        body.push_back(length);
        body.push_back(takesNext ? static_cast<std::uint8_t>(rng.Between(0xF0, 0xF9))
                                 : rng.Pick({0x90, 0x95, 0xA0, 0xC8, 0xEF, 0xFA, 0xFF}));
        Append(body, length - 2u, rng);
        if (takesNext) {  // skipped whatever its code
            const std::uint8_t next = static_cast<std::uint8_t>(rng.Between(2, 6));
            body.push_back(next);
            body.push_back(static_cast<std::uint8_t>(rng.Between(0, 0xEF)));
            Append(body, next - 2u, rng);
        }
    }
}

// Between two indexed records: now and then records without entries; right
// after an indexed record, now and then a run the skip phase passes over.
void Filler(Bytes& body, Rng& rng) {
    if (rng.Chance(15)) SkipRun(body, rng);
    if (rng.Chance(20)) Unindexed(body, rng);
}

void IndexedRecord(Bytes& body, std::uint8_t code, Rng& rng, int byte2 = -1, int byte4 = -1) {
    Record(body, code, rng, byte2, byte4);
    Filler(body, rng);
}

// One circuit block, of one of the forms the marking knows.
void Block(Bytes& body, bool last, Rng& rng) {
    switch (rng.Between(0, 5)) {
        case 0:  // a block-ending record alone
            IndexedRecord(body, rng.Pick(kEnding), rng);
            break;
        case 1:  // a kind record alone
            IndexedRecord(body, rng.Chance(50) ? 52 : 60, rng);
            break;
        case 2:
        case 3: {  // a branch: opened, maybe nested and merged, closed one or more times
            if (rng.Chance(80)) {
                IndexedRecord(body, rng.Pick(kOpening), rng);
            } else {
                IndexedRecord(body, rng.Chance(50) ? 64 : 65, rng, -1, 16);
            }
            const unsigned inner = rng.Between(0, 3);
            for (unsigned i = 0; i < inner; ++i) {
                if (rng.Chance(50)) {
                    IndexedRecord(body, rng.Pick(kNeutral), rng);
                } else {
                    IndexedRecord(body, rng.Pick(kOpening), rng);
                    IndexedRecord(body, rng.Pick(kMerging), rng);
                }
            }
            const unsigned closes = rng.Between(1, 3);
            for (unsigned i = 0; i < closes; ++i) {
                if (rng.Chance(10)) {
                    IndexedRecord(body, 77, rng, 2);  // code 77 whose byte 2 is not 1 closes like any closing code
                } else {
                    IndexedRecord(body, rng.Pick(kClosing), rng);
                }
                // A neutral record after a close is taken in by the next block's scan; after the last, none closes it.
                if (!last && rng.Chance(20)) IndexedRecord(body, rng.Pick(kNeutral), rng);
            }
            break;
        }
        case 4: {  // closed by a code-77 record whose byte 2 is 1
            const unsigned before = rng.Between(0, 2);
            for (unsigned i = 0; i < before; ++i) IndexedRecord(body, rng.Pick(kOpening), rng);
            IndexedRecord(body, 77, rng, 1);
            break;
        }
        default: {  // records that never close, up to a block-ending or kind record: one-entry blocks
            const unsigned run = rng.Between(1, 4);
            for (unsigned i = 0; i < run; ++i) {
                IndexedRecord(body, rng.Chance(50) ? rng.Pick(kNeutral) : rng.Pick(kOpening), rng);
            }
            IndexedRecord(body, rng.Chance(50) ? rng.Pick(kEnding) : rng.Pick({52, 60}), rng);
            break;
        }
    }
}

Bytes ProgramHeader(Rng& rng) {
    Bytes f;
    Append(f, kProgramHeader, rng);
    f[42] = 1;
    return f;
}

// ---- Comment files ----------------------------------------------------------

constexpr std::size_t kCommentHeader = 72;
constexpr std::size_t kCountAt = kCommentHeader;
constexpr std::size_t kEntriesAt = kCommentHeader + 2;

std::size_t SlotCountAt(std::size_t entry) { return kEntriesAt + 10 * entry + 6; }

// ---- Parameter files --------------------------------------------------------

constexpr std::uint8_t kEntryCodes[] = {144, 146, 156, 157, 160, 161, 168, 180, 181, 194, 197};

struct Parameter {
    Bytes file;
    std::size_t blockAt = 0;
};

void SlotRecord(Bytes& f, Rng& rng) {
    static constexpr std::uint8_t kForms[][2] = {{0x00, 0x30}, {0x01, 0x31}, {0x01, 0x32}, {0x01, 0x33}, {0x02, 0x31},
                                                 {0x02, 0x32}, {0x02, 0x33}, {0x00, 0x31}, {0x01, 0x30}, {0x02, 0x30}};
    const auto& form = rng.Chance(85) ? kForms[rng.Between(0, 6)] : kForms[rng.Between(7, 9)];
    f.push_back(0x00);
    f.push_back(0x11);
    f.push_back(form[0]);
    f.push_back(form[1]);
    for (int i = 0; i < 10; ++i) f.push_back(rng.Chance(70) ? 0 : rng.Byte());
    Append(f, 2, rng);
}

// A settings block with count entries, most of them with listed codes.
void SettingsBlock(Bytes& f, unsigned count, Rng& rng) {
    std::uint8_t first = rng.Byte();
    std::uint8_t second = rng.Byte();
    if (first == 0x00 && second == 0x11) second = 0x12;
    f.push_back(first);
    f.push_back(second);
    f.push_back(static_cast<std::uint8_t>(4 * count + 6));
    f.push_back(0x00);
    f.push_back(0x00);
    f.push_back(0x20);
    f.push_back(static_cast<std::uint8_t>(count));
    f.push_back(rng.Byte());
    for (unsigned k = 0; k < count; ++k) {
        f.push_back(rng.Chance(80) ? rng.Pick(kEntryCodes) : rng.Byte());
        f.push_back(rng.Chance(85) ? static_cast<std::uint8_t>(rng.Between(0, 1)) : rng.Byte());
        Append(f, 2, rng);
    }
}

Parameter MakeParameter(Rng& rng) {
    Parameter p;
    Bytes& f = p.file;
    // Bytes 0 to 255 are never examined: anything, records and blocks included.
    Append(f, 256, rng);
    if (rng.Chance(30)) {
        const std::size_t at = rng.Between(0, 240);
        f[at] = 0x00;
        f[at + 1] = 0x11;
    }
    const unsigned pieces = rng.Between(0, 4);
    for (unsigned i = 0; i < pieces; ++i) {
        if (rng.Chance(60)) {
            SlotRecord(f, rng);
        } else {
            // Bytes that hold neither a record mark nor a settings block tag.
            const unsigned n = rng.Between(1, 12);
            for (unsigned k = 0; k < n; ++k) f.push_back(static_cast<std::uint8_t>(rng.Between(0x40, 0xFF)));
        }
    }
    p.blockAt = f.size();
    const unsigned count = rng.Chance(5) ? 62 : rng.Between(0, rng.Chance(20) ? 62 : 10);
    SettingsBlock(f, count, rng);
    // What follows the block is ignored: records, blocks, anything.
    if (rng.Chance(30)) SlotRecord(f, rng);
    if (rng.Chance(20)) SettingsBlock(f, rng.Between(0, 5), rng);
    if (rng.Chance(40)) Append(f, rng.Between(1, 20), rng);
    return p;
}

// A byte that random parameter files are made of: mostly those the scan tests for.
std::uint8_t ParameterByte(Rng& rng) {
    static constexpr std::uint8_t kTested[] = {0x00, 0x00, 0x00, 0x11, 0x20, 0x06, 0x0A, 0x0E, 0x01, 0x02,
                                               0x30, 0x31, 0x32, 0x33, 0x90, 0xA8, 0xC2, 0xC5, 0xFE};
    return rng.Chance(70) ? rng.Pick(kTested) : rng.Byte();
}

// The common faults of every kind, at a byte from `from` on.
void CommonFault(Bytes& f, std::size_t from, Rng& rng) {
    if (f.size() <= from) {
        Append(f, rng.Between(1, 3), rng);
        return;
    }
    const std::size_t at = rng.Between(static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(f.size() - 1));
    switch (rng.Between(0, 5)) {
        case 0: f.resize(rng.Between(0, static_cast<std::uint32_t>(f.size() - 1))); break;  // cut
        case 1: f[at] ^= static_cast<std::uint8_t>(1u << rng.Between(0, 7)); break;           // a flipped bit
        case 2: f[at] = rng.Byte(); break;                                                      // a changed byte
        case 3: f.insert(f.begin() + static_cast<std::ptrdiff_t>(at), rng.Byte()); break;       // an inserted byte
        case 4: f.erase(f.begin() + static_cast<std::ptrdiff_t>(at)); break;                    // a removed byte
        default: Append(f, rng.Between(1, 3), rng); break;                                      // bytes added at the end
    }
}

}  // namespace

Bytes ProgramOfBlocks(unsigned blocks, Rng& rng) {
    Bytes body;
    if (rng.Chance(10)) Unindexed(body, rng);
    for (unsigned i = 0; i < blocks; ++i) Block(body, i + 1 == blocks, rng);
    Bytes f = ProgramHeader(rng);
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

// Now and then a long one (the 16-bit limits are passed by ProgramOfBlocks with more blocks).
Bytes ValidProgram(Rng& rng) { return ProgramOfBlocks(rng.Chance(1) ? rng.Between(1000, 2000) : rng.Between(0, 12), rng); }

Bytes ValidComment(Rng& rng) {
    const std::size_t n = rng.Chance(5) ? rng.Between(13, 300) : rng.Between(1, 12);
    Bytes f;
    Append(f, kCommentHeader, rng);
    f.resize(kEntriesAt + 10 * n + 8);
    Put16(f, kCountAt, static_cast<std::uint32_t>(n));
    std::uint64_t slots = 0;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t c = 0; c < 6; ++c) f[kEntriesAt + 10 * i + c] = static_cast<std::uint8_t>(rng.Between(0x21, 0x7E));
        const std::uint32_t count = rng.Chance(3) ? rng.Between(7, 400) : rng.Between(0, 6);
        Put32(f, SlotCountAt(i), count);
        slots += count;
    }
    if (slots == 0) {
        Put32(f, SlotCountAt(0), 1);
        slots = 1;
    }
    if (rng.Chance(15)) {
        // A blank entry: six blank label bytes and a slot count whose low bytes are blanks.
        const std::size_t i = rng.Between(0, static_cast<std::uint32_t>(n - 1));
        for (std::size_t c = 0; c < 6; ++c) f[kEntriesAt + 10 * i + c] = 0x20;
        f[SlotCountAt(i)] = 0x20;
        f[SlotCountAt(i) + 1] = 0x20;
        f[SlotCountAt(i) + 2] = rng.Chance(80) ? 0 : rng.Byte();
        f[SlotCountAt(i) + 3] = 0;
        slots = 0;
        for (std::size_t j = 0; j < n; ++j) {
            slots += static_cast<std::uint32_t>(f[SlotCountAt(j)] | f[SlotCountAt(j) + 1] << 8 |
                                                f[SlotCountAt(j) + 2] << 16 | f[SlotCountAt(j) + 3] << 24);
        }
    }
    for (std::size_t c = 0; c < 8; ++c) f[kEntriesAt + 10 * n + c] = rng.Byte();  // the trailer
    // The text area: S slots of width W, the division's remainder, less the
    // 8 trailer bytes that the width counts.
    std::uint64_t width = rng.Chance(40) ? rng.Pick({31u, 32u, 33u, 24u, 40u}) : rng.Between(0, 45);
    if (slots * width > 20000) width = 20000 / slots;  // keeps files small enough for thousands a second
    const std::uint64_t remainder = rng.Between(0, static_cast<std::uint32_t>(std::min<std::uint64_t>(slots - 1, 60)));
    const std::uint64_t text = slots * width + remainder >= 8 ? slots * width + remainder - 8 : 0;
    Append(f, static_cast<std::size_t>(text), rng);
    return f;
}

Bytes ValidParameter(Rng& rng) { return MakeParameter(rng).file; }

Bytes WithOneFault(Kind kind, Rng& rng) {
    switch (kind) {
        case Kind::kProgram: {
            Bytes f = ValidProgram(rng);
            switch (rng.Between(0, 3)) {
                case 0: f[42] = rng.Chance(50) ? rng.Pick({0, 2, 0xFF}) : static_cast<std::uint8_t>(rng.Between(2, 255)); break;
                case 1:  // a byte of the body that may be a record's length: 0
                    if (f.size() > kProgramHeader) f[rng.Between(kProgramHeader, static_cast<std::uint32_t>(f.size() - 1))] = 0;
                    break;
                default: CommonFault(f, kProgramHeader, rng); break;
            }
            return f;
        }
        case Kind::kComment: {
            Bytes f = ValidComment(rng);
            const std::size_t n = static_cast<std::size_t>(f[kCountAt] | f[kCountAt + 1] << 8);
            const std::size_t entry = rng.Between(0, static_cast<std::uint32_t>(n - 1));
            switch (rng.Between(0, 6)) {
                case 0: Put16(f, kCountAt, rng.Pick({0u, 0xFFFFu, 0x8000u, static_cast<unsigned>(n + 1), static_cast<unsigned>(n - 1)})); break;
                case 1: Put16(f, kCountAt, static_cast<std::uint32_t>(n | 0x8000u)); break;
                case 2: Put32(f, SlotCountAt(entry), rng.Pick({0u, 0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 0x20202020u})); break;
                case 3: Put32(f, SlotCountAt(entry), rng.Between(0, 1000)); break;
                case 4:  // a blank entry
                    for (std::size_t c = 0; c < 8; ++c) f[kEntriesAt + 10 * entry + c] = 0x20;
                    break;
                default: CommonFault(f, kCommentHeader, rng); break;
            }
            return f;
        }
        case Kind::kParameter: {
            Parameter p = MakeParameter(rng);
            Bytes& f = p.file;
            const std::size_t b = p.blockAt;
            switch (rng.Between(0, 7)) {
                case 0: f[b + 2] = static_cast<std::uint8_t>(f[b + 2] + (rng.Chance(50) ? 1 : 255)); break;  // length byte
                case 1: f[b + 6] = rng.Chance(50) ? static_cast<std::uint8_t>(f[b + 6] + 1) : rng.Byte(); break;  // count
                case 2: f[b + rng.Between(3, 5)] ^= static_cast<std::uint8_t>(1u << rng.Between(0, 7)); break;  // tag
                case 3: f[b] = 0x00; f[b + 1] = 0x11; break;  // the block taken for a record
                case 4:  // an entry passed over by its flag byte
                    if (f[b + 6] > 0 && b + 8 + 4u * f[b + 6] <= f.size()) f[b + 9 + 4 * rng.Between(0, f[b + 6] - 1u)] = rng.Pick({2, 0x80, 0xFF});
                    break;
                case 5: f.resize(rng.Chance(50) ? 256 : rng.Between(257, static_cast<std::uint32_t>(f.size() - 1))); break;
                default: CommonFault(f, 256, rng); break;
            }
            return f;
        }
    }
    return {};
}

Bytes RandomFile(Kind kind, Rng& rng) {
    Bytes f;
    switch (kind) {
        case Kind::kProgram: {
            Append(f, kProgramHeader + rng.Between(0, 400), rng);
            if (rng.Chance(90)) f[42] = 1;
            // Record lengths and the codes the walk and the scanner test, often.
            static constexpr std::uint8_t kTested[] = {0x00, 0x05, 0x34, 0x38, 0x3C, 0x40, 0x4D, 0x80, 0x81, 0x82,
                                                       0x90, 0xF0, 0xF9, 0x18, 0x19, 0x46, 0x10, 0x30, 0x6C, 0x01};
            for (std::size_t i = kProgramHeader; i < f.size(); ++i) {
                if (rng.Chance(40)) f[i] = static_cast<std::uint8_t>(rng.Between(1, 8));
                else if (rng.Chance(50)) f[i] = rng.Pick(kTested);
            }
            break;
        }
        case Kind::kComment: {
            Append(f, kCommentHeader + rng.Between(0, 400), rng);
            for (std::size_t i = kCommentHeader; i < f.size(); ++i) {
                if (rng.Chance(50)) f[i] = rng.Chance(20) ? 0x20 : 0;
            }
            if (f.size() >= kCountAt + 2 && rng.Chance(85)) Put16(f, kCountAt, rng.Between(1, 20));
            break;
        }
        case Kind::kParameter: {
            Append(f, 256, rng);
            const std::size_t n = rng.Between(0, 500);
            for (std::size_t i = 0; i < n; ++i) f.push_back(ParameterByte(rng));
            // Half of them with a settings block's length and tag somewhere, the count random.
            if (n >= 8 && rng.Chance(50)) {
                const std::size_t at = 256 + rng.Between(0, static_cast<std::uint32_t>(n - 7));
                const std::uint8_t count = static_cast<std::uint8_t>(rng.Between(0, 62));
                f[at + 2] = static_cast<std::uint8_t>(4 * count + 6);
                f[at + 3] = 0x00;
                f[at + 4] = 0x00;
                f[at + 5] = 0x20;
                f[at + 6] = count;
            }
            break;
        }
    }
    return f;
}

Bytes Generate(Kind kind, Shape shape, Rng& rng) {
    switch (shape) {
        case Shape::kValid:
            switch (kind) {
                case Kind::kProgram: return ValidProgram(rng);
                case Kind::kComment: return ValidComment(rng);
                case Kind::kParameter: return ValidParameter(rng);
            }
            break;
        case Shape::kOneFault: return WithOneFault(kind, rng);
        case Shape::kRandom: return RandomFile(kind, rng);
    }
    return {};
}

}  // namespace quorvane::reference
