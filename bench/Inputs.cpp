#include "Inputs.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <stdexcept>

#include "support/Builders.h"
#include "support/Bytes.h"

namespace quorvane::bench {

namespace {

// A small fixed-seed generator (splitmix64): the same inputs on every run and platform.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A value from 0 to n - 1.
    std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>(Next() % n); }
    std::uint8_t Byte() { return static_cast<std::uint8_t>(Next()); }
    template <std::size_t N>
    std::uint8_t Pick(const std::array<std::uint8_t, N>& from) {
        return from[Below(static_cast<std::uint32_t>(N))];
    }

private:
    std::uint64_t state_;
};

// Variant 0 keeps the seed of the files the table had before it rotated over variants.
std::uint64_t Seed(std::uint64_t base, std::uint64_t variant) { return base ^ (variant * 0xD1B54A32D192ED03ull); }

// Codes by the class the block marking gives them.
constexpr std::array<std::uint8_t, 6> kOpening = {0, 1, 2, 3, 4, 5};
constexpr std::array<std::uint8_t, 8> kNeutral = {6, 7, 8, 10, 12, 16, 22, 27};
constexpr std::array<std::uint8_t, 10> kClosing = {29, 33, 40, 47, 66, 70, 71, 72, 90, 103};
constexpr std::array<std::uint8_t, 2> kMerging = {24, 25};
constexpr std::array<std::uint8_t, 8> kBlockEnding = {48, 50, 51, 56, 104, 105, 106, 108};
// The adversarial run: branches opened and merged and neutral records, never a close.
constexpr std::array<std::uint8_t, 6> kAdversarial = {0, 6, 24, 1, 10, 25};

// Writes a program body record by record and remembers where the code byte
// of every indexed record is.
class BodyWriter {
public:
    BodyWriter(Rng& rng, Bytes& body) : rng_(rng), body_(body) {}

    // An indexed record: length 3 to 9 (5 for codes whose byte 4 the marking
    // reads), then, after some, records the walk skips.
    void Indexed(std::uint8_t code, std::uint8_t byte2 = 0, std::uint8_t byte4 = 0) {
        static constexpr std::array<std::uint8_t, 20> kLengths = {3, 3, 3, 3, 4, 4, 4, 4, 5, 5,
                                                                  5, 5, 5, 5, 6, 6, 6, 7, 7, 9};
        const bool fixed = code == 64 || code == 65 || code == 77;
        const std::uint8_t length = fixed ? 5 : rng_.Pick(kLengths);
        codeAt_.push_back(body_.size() + 1);
        body_.push_back(length);
        body_.push_back(code);
        for (std::uint8_t i = 2; i < length; ++i) body_.push_back(static_cast<std::uint8_t>(rng_.Below(0x40)));
        if (length >= 4) body_[body_.size() - length + 2] = byte2 != 0 ? byte2 : static_cast<std::uint8_t>(1 + rng_.Below(2));
        if (byte4 != 0) body_[body_.size() - length + 4] = byte4;
        // The skip phase: codes 0x90 and up right after an indexed record are
        // passed over; one from 0xF0 to 0xF9 takes the record after it along.
        const std::uint32_t roll = rng_.Below(100);
        if (roll < 6) {
            Plain(static_cast<std::uint8_t>(0x90 + rng_.Below(0x60)), 3 + rng_.Below(4));
        } else if (roll < 8) {
            Plain(static_cast<std::uint8_t>(0xF0 + rng_.Below(10)), 3);
            Plain(static_cast<std::uint8_t>(rng_.Below(0x80)), 3 + rng_.Below(3));
        }
    }

    // A record without an entry: a 0x80 or 0x81 record extending a run, a
    // 0x82 record, or a record of length 2.
    void Unindexed() {
        const std::uint32_t roll = rng_.Below(4);
        if (roll == 0) {
            body_.insert(body_.end(), {2, static_cast<std::uint8_t>(rng_.Below(0x80))});
        } else {
            Plain(static_cast<std::uint8_t>(0x80 + roll - 1), 4);
        }
    }

    const std::vector<std::size_t>& CodeOffsets() const { return codeAt_; }

private:
    void Plain(std::uint8_t code, std::uint32_t length) {
        body_.push_back(static_cast<std::uint8_t>(length));
        body_.push_back(code);
        for (std::uint32_t i = 2; i < length; ++i) body_.push_back(static_cast<std::uint8_t>(1 + rng_.Below(2)));
    }

    Rng& rng_;
    Bytes& body_;
    std::vector<std::size_t> codeAt_;
};

// One rung: a branch opened, contacts, closing records, zero to two inner
// branches merged and closed, then what ends the block.
void Rung(BodyWriter& w, Rng& rng) {
    auto some = [&](std::uint32_t n) { return rng.Below(n + 1); };
    auto maybeUnindexed = [&] {
        if (rng.Below(100) < 7) w.Unindexed();
    };
    w.Indexed(rng.Pick(kOpening));
    for (std::uint32_t i = some(3); i > 0; --i) {
        w.Indexed(rng.Pick(kNeutral));
        maybeUnindexed();
    }
    w.Indexed(rng.Pick(kClosing));
    for (std::uint32_t b = some(2); b > 0; --b) {
        if (rng.Below(8) == 0) {
            w.Indexed(64, 0, 16);  // a conditional branch that opens
        } else {
            w.Indexed(rng.Pick(kOpening));
        }
        for (std::uint32_t i = some(2); i > 0; --i) w.Indexed(rng.Pick(kNeutral));
        maybeUnindexed();
        w.Indexed(rng.Pick(kMerging));
        w.Indexed(rng.Pick(kClosing));
    }
    for (std::uint32_t i = some(2); i > 0; --i) w.Indexed(rng.Pick(kClosing));
    const std::uint32_t end = rng.Below(10);
    if (end < 6) {
        w.Indexed(rng.Pick(kBlockEnding));
    } else if (end < 8) {
        w.Indexed(77, 1);  // closes the block after itself
    } else {
        w.Indexed(end == 8 ? 52 : 60);  // a lone kind record after the block
    }
}

// The marking's state as far as a generator must follow it to keep every
// block closable: the open-branch count of the scan and whether it has
// committed (a closing record met with one branch open).
struct MarkState {
    int open = 0;
    bool committed = false;

    // Applies a record of kind k; false (the state unchanged) when it would
    // meet a block that cannot be closed.
    bool Take(MarkKind k) {
        switch (k) {
            case MarkKind::kOpening:
            case MarkKind::kConditionOpens: ++open; return true;
            case MarkKind::kMerging: --open; return true;
            case MarkKind::kNeutral:
            case MarkKind::kConditionNot: return true;
            case MarkKind::kSelfCloses:
            case MarkKind::kBlockEnding:
            case MarkKind::kKind52:
            case MarkKind::kKind60:
                open = 0;
                committed = false;
                return true;
            case MarkKind::kClosing:
            case MarkKind::kSelfCloseNot:
                // With one branch open it commits; with two after a commit the
                // block ends at the commit and the next one commits here.
                if (open == 1 || (committed && open == 2)) {
                    open = 1;
                    committed = true;
                    return true;
                }
                return false;
        }
        return false;
    }
};

void Emit(BodyWriter& w, Rng& rng, MarkKind k) {
    switch (k) {
        case MarkKind::kOpening: w.Indexed(rng.Pick(kOpening)); break;
        case MarkKind::kNeutral: w.Indexed(rng.Pick(kNeutral)); break;
        case MarkKind::kMerging: w.Indexed(rng.Pick(kMerging)); break;
        case MarkKind::kClosing: w.Indexed(rng.Pick(kClosing)); break;
        case MarkKind::kConditionOpens: w.Indexed(static_cast<std::uint8_t>(64 + rng.Below(2)), 0, 16); break;
        case MarkKind::kConditionNot: w.Indexed(static_cast<std::uint8_t>(64 + rng.Below(2)), 0, 32); break;
        case MarkKind::kSelfCloses: w.Indexed(77, 1); break;
        case MarkKind::kSelfCloseNot: w.Indexed(77, 2); break;
        case MarkKind::kBlockEnding: w.Indexed(rng.Pick(kBlockEnding)); break;
        case MarkKind::kKind52: w.Indexed(52); break;
        case MarkKind::kKind60: w.Indexed(60); break;
    }
}

// The bytes of a settings block header would match at i (the test the reader makes).
bool BlockHeaderAt(const Bytes& f, std::size_t i) {
    if (i + 6 >= f.size()) return false;
    if (f[i] == 0x00 && f[i + 1] == 0x11) return false;
    return f[i + 3] == 0x00 && f[i + 4] == 0x00 && f[i + 5] == 0x20 && f[i + 2] == 4u * f[i + 6] + 6u;
}

}  // namespace

Bytes ProgramInput(std::size_t bodySize, bool adversarial, std::uint64_t variant) {
    Rng rng(Seed(0x5157'0001, variant));
    Bytes body;
    body.reserve(bodySize + 256);
    BodyWriter w(rng, body);
    while (body.size() + 96 < bodySize) Rung(w, rng);
    w.Indexed(56);  // the program ends with a block-ending record
    if (adversarial) {
        const auto& at = w.CodeOffsets();
        for (std::size_t i = 0; i + 1 < at.size(); ++i) body[at[i]] = kAdversarial[i % kAdversarial.size()];
        // Codes 64 and 77 had length 5 and the bytes the marking reads; the
        // new codes read none, so the walk and the record lengths stay the same.
    }
    return test::ProgramFile(body);
}

Bytes CommentInput(std::size_t bodySize, std::uint64_t variant) {
    constexpr std::size_t kWidth = 40;
    Rng rng(Seed(0x5157'0002, variant));
    const std::size_t entries = std::clamp<std::size_t>(bodySize / 65536, 2, 1024);
    const std::size_t textAt = 10 * entries + 10;
    // Nine slots or more: the trailer's 8 bytes then leave the width at 40.
    if (bodySize < textAt + 9 * kWidth) throw std::invalid_argument("comment body too small");
    const std::size_t slots = (bodySize - textAt) / kWidth;

    Bytes file(72, 0);
    test::Put16(file, 72, static_cast<std::uint16_t>(entries));
    // Slot counts: an even share each, the last entry taking the rest, some entries none.
    std::size_t given = 0;
    for (std::size_t j = 0; j < entries; ++j) {
        const std::size_t at = 74 + 10 * j;
        const std::string label = "M" + std::to_string(10000 + j % 90000);
        for (std::size_t k = 0; k < 6; ++k) test::Put8(file, at + k, static_cast<std::uint8_t>(label[k]));
        std::size_t count = j + 1 == entries ? slots - given : (j % 7 == 3 ? 0 : slots / entries);
        if (given + count > slots) count = slots - given;
        given += count;
        test::Put32(file, at + 6, static_cast<std::uint32_t>(count));
    }
    for (std::size_t k = 0; k < 8; ++k) test::Put8(file, 74 + 10 * entries + k, static_cast<std::uint8_t>('T'));
    // The text: "Comment nnnnnnn" and blanks, 40 bytes a slot.
    file.reserve(file.size() + slots * kWidth);
    for (std::size_t m = 0; m < slots; ++m) {
        const std::string text = "Comment " + std::to_string(m) + " of motor " + std::to_string(rng.Below(1000));
        for (std::size_t k = 0; k < kWidth; ++k) file.push_back(k < text.size() ? static_cast<std::uint8_t>(text[k]) : ' ');
    }
    return file;
}

Bytes AddressInput(std::size_t size, bool dense, std::uint64_t variant) {
    constexpr std::size_t kScanStart = 256;
    constexpr std::size_t kEntries = 20;
    constexpr std::size_t kBlockSize = 8 + 4 * kEntries;
    constexpr std::size_t kAfter = 16;
    if (size < kScanStart + kBlockSize + kAfter + 16) throw std::invalid_argument("parameter file too small");
    Rng rng(Seed(dense ? 0x5157'0004 : 0x5157'0003, variant));
    Bytes f(size);
    for (std::size_t i = 0; i < kScanStart; ++i) f[i] = rng.Byte();
    const std::size_t blockAt = size - kBlockSize - kAfter;

    std::size_t i = kScanStart;
    if (!dense) {
        for (; i < blockAt; ++i) f[i] = rng.Byte();
    } else {
        static constexpr std::array<std::array<std::uint8_t, 2>, 9> kForms = {{
            {0x00, 0x30}, {0x01, 0x31}, {0x01, 0x32}, {0x01, 0x33}, {0x02, 0x31},
            {0x02, 0x32}, {0x02, 0x33}, {0x00, 0x31}, {0x02, 0x30},
        }};
        while (i < blockAt) {
            const std::uint32_t token = rng.Below(4);
            Bytes t;
            if (token == 0) {
                t.assign(1 + rng.Below(16), 0x20);  // blanks
            } else if (token == 1) {
                const auto& form = kForms[rng.Below(kForms.size())];  // a slot-20 record
                t = {0x00, 0x11, form[0], form[1]};
                for (int k = 0; k < 10; ++k) t.push_back(0x20);
                t.push_back(rng.Byte());
                t.push_back(rng.Byte());
            } else if (token == 2) {
                const std::uint8_t count = static_cast<std::uint8_t>(rng.Below(70));  // a header that misses
                t = {rng.Byte(), rng.Byte(), static_cast<std::uint8_t>(4 * count + 7), 0x00, 0x00, 0x20, count};
            } else {
                t.assign(1 + rng.Below(6), 0x00);
            }
            for (std::uint8_t b : t) {
                if (i < blockAt) f[i++] = b;
            }
        }
    }
    // The settings block: 01 02, 4 x 20 + 6, the tag 00 00 20, the count, one
    // byte not examined, then twenty entries with the codes that set slots.
    static constexpr std::array<std::uint8_t, 11> kCodes = {0x90, 0x92, 0x9C, 0x9D, 0xA0, 0xA1,
                                                            0xA8, 0xB4, 0xB5, 0xC2, 0xC5};
    const Bytes header = {0x01, 0x02, 4 * kEntries + 6, 0x00, 0x00, 0x20, kEntries, 0x00};
    std::copy(header.begin(), header.end(), f.begin() + static_cast<std::ptrdiff_t>(blockAt));
    for (std::size_t k = 0; k < kEntries; ++k) {
        std::uint8_t* e = &f[blockAt + 8 + 4 * k];
        e[0] = kCodes[k % kCodes.size()];
        e[1] = static_cast<std::uint8_t>(k % 3 == 2 ? 2 : k % 2);
        e[2] = rng.Byte();
        e[3] = rng.Byte();
    }
    for (std::size_t k = blockAt + kBlockSize; k < size; ++k) f[k] = rng.Byte();
    // No header may match before the block: a tag byte 0x20 becomes 0x21
    // (0x21 can be neither a length byte nor, next to 00 00, a count that matches).
    for (std::size_t k = kScanStart; k < blockAt; ++k) {
        if (BlockHeaderAt(f, k)) f[k + 5] = 0x21;
    }
    if (!BlockHeaderAt(f, blockAt)) throw std::logic_error("settings block not recognised");
    return f;
}


Bytes ProgramInput(std::size_t bodySize, const MarkShape& shape, std::uint64_t variant) {
    Rng rng(Seed(0x5157'0005, variant));
    Bytes body;
    body.reserve(bodySize + 256);
    BodyWriter w(rng, body);
    MarkState state;
    std::size_t last = static_cast<std::size_t>(MarkKind::kBlockEnding);
    while (body.size() + 32 < bodySize) {
        const auto& row = shape.weights[last];
        unsigned total = 0;
        for (std::uint8_t weight : row) total += weight;
        auto next = MarkKind::kBlockEnding;
        if (total > 0) {
            std::uint32_t roll = rng.Below(total);
            std::size_t k = 0;
            while (roll >= row[k]) roll -= row[k++];
            next = static_cast<MarkKind>(k);
        }
        if (!state.Take(next)) {
            next = MarkKind::kBlockEnding;
            (void)state.Take(next);
        }
        Emit(w, rng, next);
        if (rng.Below(100) < 3) w.Unindexed();
        last = static_cast<std::size_t>(next);
    }
    w.Indexed(56);
    return test::ProgramFile(body);
}

Bytes DenseProgramInput(std::size_t bodySize, std::uint8_t length) {
    // A branch opened, closed, and a block end: every record an entry, of one
    // step (byte 2, from a length of 4 on), its other bytes 0.
    static constexpr std::array<std::uint8_t, 3> kCodes = {0, 70, 56};
    length = std::max<std::uint8_t>(length, 3);
    Bytes body;
    body.reserve(bodySize + 3 * std::size_t{length});
    for (std::size_t i = 0; body.size() + length <= bodySize || i % 3 != 0; ++i) {
        const std::size_t at = body.size();
        body.resize(at + length, 0);
        body[at] = length;
        body[at + 1] = kCodes[i % 3];
        if (length >= 4) body[at + 2] = 1;
    }
    return test::ProgramFile(body);
}

Reader ReaderOf(Shape shape) {
    switch (shape) {
        case Shape::kProgram:
        case Shape::kProgramWorst:
        case Shape::kProgramAdversarial: return Reader::kProgram;
        case Shape::kComment: return Reader::kComment;
        case Shape::kParameterRandom:
        case Shape::kParameterDense: return Reader::kParameter;
    }
    return Reader::kProgram;
}

const char* ShapeName(Shape shape) {
    switch (shape) {
        case Shape::kProgram: return "program";
        case Shape::kProgramWorst: return "program-worst";
        case Shape::kProgramAdversarial: return "program-adversarial";
        case Shape::kComment: return "comment";
        case Shape::kParameterRandom: return "parameter-random";
        case Shape::kParameterDense: return "parameter-dense";
    }
    return "";
}

Bytes MakeInput(Shape shape, std::size_t fileSize, std::uint64_t variant) {
    switch (shape) {
        case Shape::kProgram: return ProgramInput(fileSize - 68, false, variant);
        case Shape::kProgramWorst: return ProgramInput(fileSize - 68, kWorstMarkShape, variant);
        case Shape::kProgramAdversarial: return ProgramInput(fileSize - 68, true, variant);
        case Shape::kComment: return CommentInput(fileSize - 72, variant);
        case Shape::kParameterRandom: return AddressInput(fileSize, false, variant);
        case Shape::kParameterDense: return AddressInput(fileSize, true, variant);
    }
    return {};
}

std::string SizeName(std::size_t size) {
    if (size >= (1u << 20) && size % (1u << 20) == 0) return std::to_string(size >> 20) + "M";
    if (size >= (1u << 10) && size % (1u << 10) == 0) return std::to_string(size >> 10) + "K";
    return std::to_string(size);
}

std::vector<std::size_t> ParseSizes(const std::string& list) {
    std::vector<std::size_t> sizes;
    std::size_t from = 0;
    while (from <= list.size()) {
        const std::size_t comma = std::min(list.find(',', from), list.size());
        const std::string item = list.substr(from, comma - from);
        char* end = nullptr;
        const unsigned long long n = std::strtoull(item.c_str(), &end, 10);
        std::size_t size = static_cast<std::size_t>(n);
        const std::string unit = end != nullptr ? std::string(end) : "";
        if (unit == "K") size <<= 10;
        else if (unit == "M") size <<= 20;
        else if (!unit.empty()) return {};
        // The smallest file every kind of input can be made at.
        if (item.empty() || n == 0 || size < 512) return {};
        sizes.push_back(size);
        from = comma + 1;
    }
    return sizes;
}

std::size_t FilesFor(std::size_t size) { return std::clamp<std::size_t>((std::size_t{64} << 20) / size, 1, 256); }

// What quorvane_worst_shape found (see the README): no chain it tried, of
// any sparsity, read slower than the chain of equal weights by more than the
// noise (2%), on the marking of 4177d58. Rows and columns in the order of MarkKind.
const MarkShape kWorstMarkShape = [] {
    MarkShape shape;
    for (auto& row : shape.weights) row.fill(8);
    return shape;
}();

}  // namespace quorvane::bench
