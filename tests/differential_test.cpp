// The library against the readers written again from their rules, on
// generated files of every kind: valid, valid with one fault, and random.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "FromLibrary.h"
#include "Generators.h"
#include "Reference.h"

#include "address/AddressReader.h"
#include "common/Block.h"
#include "kinds/Kinds.h"

namespace quorvane {
namespace {

using reference::Bytes;
using reference::FromResult;
using reference::Kind;
using reference::Outcome;
using reference::Shape;

// The library's pure step for the kind the rules written again read, from the kind table.
Outcome Library(Kind kind, const Bytes& f) {
    const std::optional<FileKind> k = KindNamed(reference::Name(kind));
    if (!k) {
        ADD_FAILURE() << "the kind table has no " << reference::Name(kind);
        return {};
    }
    return FromResult(RowOf(*k).parse(ByteView(f.data(), f.size())));
}

// The same step over a copy of the file in a heap block of its own size, which it takes.
Outcome LibraryOwned(Kind kind, const Bytes& f) {
    const std::optional<FileKind> k = KindNamed(reference::Name(kind));
    if (!k) return {};
    Block block = AllocateBlock(f.size());
    if (!block) {
        ADD_FAILURE() << "no block of " << f.size() << " bytes";
        return {};
    }
    std::copy(f.begin(), f.end(), block.get());
    return FromResult(RowOf(*k).parseOwned(std::move(block), f.size()));
}

std::string Hex(const Bytes& b, std::size_t max = 400) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = 0; i < b.size() && i < max; ++i) {
        s += digits[b[i] >> 4];
        s += digits[b[i] & 15];
    }
    if (b.size() > max) s += "...";
    return s;
}

constexpr int kFilesPerShape = 4000;

// Every kind the library reads has its reader written again from the rules,
// and its files generated: a kind cannot be added without them.
TEST(Differential, EveryKindHasItsRulesWrittenAgain) {
    ASSERT_EQ(std::size(reference::kKinds), kKindCount);
    for (const KindRow& row : kKindRows) {
        bool found = false;
        for (Kind kind : reference::kKinds) found = found || row.name == std::string(reference::Name(kind));
        EXPECT_TRUE(found) << "no reader written again for " << row.name;
    }
}

TEST(Differential, LibraryMatchesTheRulesOnGeneratedFiles) {
    for (Kind kind : reference::kKinds) {
        for (Shape shape : reference::kShapes) {
            reference::Rng rng(0x5EED0000u + static_cast<unsigned>(kind) * 16 + static_cast<unsigned>(shape));
            int read = 0;
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kFilesPerShape; ++i) {
                const Bytes f = reference::Generate(kind, shape, rng);
                const Outcome want = reference::Read(kind, f);
                const Outcome got = Library(kind, f);
                ASSERT_EQ(got, want) << Name(kind) << ", " << Name(shape) << " file " << i << " (" << f.size()
                                     << " bytes)\n  library:   " << reference::Describe(got, &want)
                                     << "\n  reference: " << reference::Describe(want, &got) << "\n  file: " << Hex(f);
                const Outcome owned = LibraryOwned(kind, f);
                ASSERT_EQ(owned, want) << Name(kind) << ", " << Name(shape) << " file " << i
                                       << ", in its own block: " << reference::Describe(owned, &want);
                read += want.null ? 0 : 1;
            }
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            std::printf("%s, %s: %d of %d read (%lld ms)\n", Name(kind), Name(shape), read, kFilesPerShape,
                        static_cast<long long>(ms.count()));
        }
    }
}

// What the parameter reader finds (the table it builds, the block and the
// record that decided slot 20, as the inspection library and the kind test
// show them) on the generated parameter files: its table is the result's,
// and it refuses the files the reader refuses.
TEST(Differential, FindingsHoldTheReadersTable) {
    long read = 0;
    for (Shape shape : reference::kShapes) {
        reference::Rng rng(0xF1DD0000u + static_cast<unsigned>(shape));
        for (int i = 0; i < kFilesPerShape; ++i) {
            const Bytes f = reference::Generate(Kind::kParameter, shape, rng);
            const Outcome want = reference::ReadParameter(f);
            const AddressFindings found = FindAddresses(ByteView(f.data(), f.size()));
            ASSERT_EQ(found.refusal.status == Status::kOk, !want.null) << Name(shape) << " file " << i;
            if (want.null) continue;
            ++read;
            ASSERT_EQ(Bytes(found.table.begin(), found.table.end()), want.bytes) << Name(shape) << " file " << i;
            ASSERT_GE(found.block, 256u);
            ASSERT_EQ(found.count, f[found.block + 6]);
            ASSERT_LE(found.entriesApplied, found.entriesInside);
            ASSERT_LE(found.entriesInside, found.count);
        }
    }
    EXPECT_GT(read, 0);
}

// A program past every 16-bit field: a body over 65,536 bytes, over 65,535
// entries, step values over 65,535.
TEST(Differential, LargeProgramMatches) {
    reference::Rng rng(65536);
    const Bytes f = reference::ProgramOfBlocks(30000, rng);
    const Outcome want = reference::ReadProgram(f);
    ASSERT_FALSE(want.null);
    ASSERT_GT(f.size(), 68u + 65536u);
    ASSERT_GT(want.bytes[0] | want.bytes[1] << 8 | want.bytes[2] << 16, 8 * 65536);
    const Outcome got = Library(Kind::kProgram, f);
    EXPECT_EQ(got, want) << "library: " << reference::Describe(got, &want);
}

// Records of one byte each (an entry for every body byte: the step index
// outgrows any room an estimate leaves for it), read and refused.
TEST(Differential, OneByteRecordsMatch) {
    for (const std::uint8_t last : {0x01, 0x38}) {
        Bytes f(68, 0);
        f[42] = 1;
        f.insert(f.end(), 30000, 0x01);  // length 1, and each one's code is the next one's length: 1, branch-opening
        f.insert(f.end(), {0x03, last, 0x00});
        const Outcome want = reference::ReadProgram(f);
        const Outcome got = Library(Kind::kProgram, f);
        EXPECT_EQ(got, want) << "library: " << reference::Describe(got, &want);
    }
}

// A comment count with its top bit set, in a body that would hold 32,768
// entries if the count were read unsigned.
TEST(Differential, CommentCountWithTheTopBitSetMatches) {
    Bytes f(72 + 2 + 10 * 32768 + 8 + 4 * 32768, 0x41);
    f[72] = 0x00;
    f[73] = 0x80;
    for (std::size_t i = 0; i < 32768; ++i) {
        const std::size_t at = 72 + 2 + 10 * i + 6;  // each entry's slot count: 1
        f[at] = 1;
        f[at + 1] = f[at + 2] = f[at + 3] = 0;
    }
    const Outcome want = reference::ReadComment(f);
    EXPECT_EQ(want, reference::RefusedUntouched());
    const Outcome got = Library(Kind::kComment, f);
    EXPECT_EQ(got, want) << "library: " << reference::Describe(got, &want);
}

}  // namespace
}  // namespace quorvane
