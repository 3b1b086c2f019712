// Circuit block marking: the code classes, the scanner's rules on small
// programs, and the linear marking against a literal transcription of the
// block scan on generated programs.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <vector>

#include "program/BlockMarking.h"
#include "support/Walking.h"
#include "program/ProgramReader.h"
#include "support/Builders.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

using test::Bytes;

using test::LadderBuffer;

std::vector<Bytes> FiveByteRecords(const std::vector<int>& codes) {
    std::vector<Bytes> records;
    for (int c : codes) records.push_back(test::Record5(static_cast<std::uint8_t>(c)));
    return records;
}

// The Flags of entries 1..N-1 after marking, or nothing when marking failed.
std::optional<std::vector<std::uint16_t>> Mark(Bytes buf, std::size_t records) {
    if (!test::MarkBlocks(buf.data(), buf.size(), static_cast<std::uint32_t>(records + 1))) return std::nullopt;
    std::vector<std::uint16_t> flags;
    for (std::size_t i = 1; i <= records; ++i) flags.push_back(test::Get16(&buf[8 * i + 6]));
    return flags;
}

std::optional<std::vector<std::uint16_t>> MarkCodes(const std::vector<int>& codes) {
    return Mark(LadderBuffer(FiveByteRecords(codes)), codes.size());
}

// ---- The literal block scan, kept here as the reference ----------------

// The classes written out as the rows of the code table, independently of the library's table.
enum RefClass { kOpen, kNeutral, kClose, kMerge, kEnding, kKind52, kKind60, kCond, kSelf };

RefClass RefClassOf(int c) {
    if (c <= 5) return kOpen;
    if (c <= 22) return kNeutral;
    if (c == 23) return kClose;
    if (c <= 25) return kMerge;
    if (c <= 28) return kNeutral;
    if (c <= 47) return kClose;
    if (c == 48) return kEnding;
    if (c == 49) return kClose;
    if (c <= 51) return kEnding;
    if (c == 52) return kKind52;
    if (c <= 55) return kClose;
    if (c == 56) return kEnding;
    if (c <= 59) return kClose;
    if (c == 60) return kKind60;
    if (c <= 63) return kClose;
    if (c <= 65) return kCond;
    if (c <= 76) return kClose;
    if (c == 77) return kSelf;
    if (c <= 103) return kClose;
    if (c <= 106) return kEnding;
    if (c == 107) return kClose;
    if (c == 108) return kEnding;
    return kClose;
}

// When nothing can be closed, stop receives the last entry examined and the open count there.
int RefScanBlock(const Bytes& buf, std::size_t n, int i, int available, int& kind, UnclosedBlock* stop = nullptr) {
    const std::size_t area = 8 * n;
    auto byteAt = [&](std::size_t off) -> int { return area + off < buf.size() ? buf[area + off] : 0; };
    int open = 0;
    int committed = 0;
    int run = 0;
    auto stopped = [&] {
        if (committed == 0 && stop != nullptr) *stop = {static_cast<std::uint32_t>(i + run), open};
        return committed;
    };
    for (int e = i + 1;; ++e) {
        if (committed + run == available) return stopped();
        ++run;
        const std::uint32_t off = test::Get32(&buf[8 * static_cast<std::size_t>(e)]);
        const int code = byteAt(off + 1);
        RefClass cls = RefClassOf(code);
        if (cls == kSelf) {
            if (byteAt(off + 2) == 1) return committed + run;
            cls = kClose;
        }
        switch (cls) {
            case kOpen: ++open; break;
            case kCond: if (byteAt(off + 4) == 16) ++open; break;
            case kMerge: --open; break;
            case kNeutral: break;
            case kClose:
                if (open != 1) return stopped();
                committed += run;
                run = 0;
                break;
            case kEnding: return committed > 0 ? committed : 1;
            case kKind52:
            case kKind60:
                if (committed > 0) return committed;
                kind = cls == kKind52 ? 4 : 16;
                return 1;
            case kSelf: break;
        }
    }
}

std::optional<std::vector<std::uint16_t>> RefMark(Bytes buf, std::size_t records, UnclosedBlock* stop = nullptr) {
    const std::size_t n = records + 1;
    auto orFlags = [&](std::size_t e, int bits) {
        test::Put16(buf, 8 * e + 6, static_cast<std::uint16_t>(test::Get16(&buf[8 * e + 6]) | bits));
    };
    int i = 0;
    while (i < static_cast<int>(n) - 1) {
        orFlags(static_cast<std::size_t>(i) + 1, 1);
        int kind = 0;
        const int r = RefScanBlock(buf, n, i, static_cast<int>(n) - 1 - i, kind, stop);
        if (r == 0) return std::nullopt;
        i += r;
        orFlags(static_cast<std::size_t>(i), 2 | kind);
    }
    if (n > 1) orFlags(n - 1, 8);
    std::vector<std::uint16_t> flags;
    for (std::size_t e = 1; e < n; ++e) flags.push_back(test::Get16(&buf[8 * e + 6]));
    return flags;
}

// ---- The code table ----------------------------------------------------

TEST(MarkingCodeClasses, EveryCodeHasTheListedClass) {
    for (int c = 0; c < 256; ++c) {
        const CodeClass got = kCodeClasses[static_cast<std::size_t>(c)];
        CodeClass want = CodeClass::kClosing;
        switch (RefClassOf(c)) {
            case kOpen: want = CodeClass::kBranchOpening; break;
            case kNeutral: want = CodeClass::kNeutral; break;
            case kClose: want = CodeClass::kClosing; break;
            case kMerge: want = CodeClass::kBranchMerging; break;
            case kEnding: want = CodeClass::kBlockEnding; break;
            case kKind52:
            case kKind60: want = CodeClass::kKind; break;
            case kCond: want = CodeClass::kConditional; break;
            case kSelf: want = CodeClass::kSelfClosing; break;
        }
        EXPECT_EQ(got, want) << "code " << c;
    }
    // The block-ending codes, named one by one.
    std::vector<int> ending;
    for (int c = 0; c < 256; ++c) {
        if (kCodeClasses[static_cast<std::size_t>(c)] == CodeClass::kBlockEnding) ending.push_back(c);
    }
    EXPECT_EQ(ending, (std::vector<int>{48, 50, 51, 56, 104, 105, 106, 108}));
}

// ---- Small programs ----------------------------------------------------

TEST(Marking, WorkedExample) {
    // 0 6 1 7 25 70 | 0 71 | 60 | 64(16) 77(1) | 52 | 2 72 | 56
    std::vector<Bytes> records = FiveByteRecords({0, 6, 1, 7, 25, 70, 0, 71, 60, 64, 77, 52, 2, 72, 56});
    records[9][4] = 16;  // the conditional opening opens
    records[10][2] = 1;  // code 77 closes itself
    EXPECT_EQ(Mark(LadderBuffer(records), records.size()),
              (std::vector<std::uint16_t>{0x0001, 0, 0, 0, 0, 0x0002, 0x0001, 0x0002, 0x0013, 0x0001, 0x0002, 0x0007,
                                          0x0001, 0x0002, 0x000B}));
}

using F = std::vector<std::uint16_t>;
const std::nullopt_t kFails = std::nullopt;

// Each row is checked against the literal scan as well.
TEST(Marking, Cases) {
    const struct {
        const char* name;
        std::vector<int> codes;
        std::optional<F> flags;  // nothing: the marking fails
    } cases[] = {
        {"no entries", {}, F{}},
        {"a lone block-ending record", {56}, F{0x000B}},
        {"a lone code 52", {52}, F{0x000F}},
        {"a lone code 60", {60}, F{0x001B}},
        {"a run before a block-ending record", {0, 6, 56}, F{0x0003, 0x0003, 0x000B}},
        {"a run before a kind record takes its kind", {0, 52, 56}, F{0x0007, 0x0007, 0x000B}},
        {"a long run before code 60", {0, 1, 6, 24, 64, 60}, F{0x0013, 0x0013, 0x0013, 0x0013, 0x0013, 0x001B}},
        {"a kind record after a commit ends at the commit", {0, 70, 60, 56}, F{0x0001, 0x0002, 0x0013, 0x000B}},
        {"closing with one open branch keeps growing", {0, 70, 71, 6, 72, 56}, F{0x0001, 0, 0, 0, 0x0002, 0x000B}},
        {"a second branch stops the block", {0, 70, 1, 71, 56}, F{0x0001, 0x0002, 0x0001, 0x0002, 0x000B}},
        {"merging below zero", {24, 0, 0, 70, 56}, F{0x0001, 0, 0, 0x0002, 0x000B}},
        {"code 23 closes", {0, 23, 56}, F{0x0001, 0x0002, 0x000B}},
        {"a committed block at the end", {0, 70}, F{0x0001, 0x000A}},
        {"two open at the first closing record", {0, 0, 70}, kFails},
        {"never closes", {0, 6}, kFails},
        {"the second block never closes", {0, 70, 0}, kFails},
        {"a neutral record after the last commit never closes", {0, 70, 6}, kFails},
        {"a closing record first", {70, 56}, kFails},
        {"a conditional without byte 4 fails", {64, 70, 56}, kFails},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MarkCodes(c.codes), c.flags);
        EXPECT_EQ(RefMark(LadderBuffer(FiveByteRecords(c.codes)), c.codes.size()), c.flags) << "reference disagrees";
    }
}

TEST(Marking, ConditionalOpeningAndSelfClosingReadTheirBytes) {
    // 64 with byte 4 = 16 opens a branch: a block of two, then the last record.
    std::vector<Bytes> records = FiveByteRecords({64, 70, 56});
    records[0][4] = 16;
    EXPECT_EQ(Mark(LadderBuffer(records), 3), (F{0x0001, 0x0002, 0x000B}));

    // 77 with byte 2 = 1 first in the program ends a one-entry block; with 2 it is a closing record.
    records = FiveByteRecords({77, 56});
    records[0][2] = 1;
    EXPECT_EQ(Mark(LadderBuffer(records), 2), (F{0x0003, 0x000B}));
    records[0][2] = 2;
    EXPECT_EQ(Mark(LadderBuffer(records), 2), std::nullopt);
}

TEST(Marking, BytesOfShortRecordsComeFromTheNextRecord) {
    // A three-byte 64 record: its byte 4 is byte 1 of the record after it.
    // Code 16 there would open; here the next record is {3, 16, 0}.
    const std::vector<Bytes> records = {{3, 64, 0}, {3, 16, 0}, {3, 70, 0}, {3, 56, 0}};
    EXPECT_EQ(Mark(LadderBuffer(records), 4), (F{0x0001, 0, 0x0002, 0x000B}));
}

TEST(Marking, BytesPastTheRecordAreaReadAsZero) {
    // The last records are too short to hold byte 2 or byte 4; the buffer
    // ends there exactly, so a read past it would trip the sanitizers.
    // 77 without its byte 2 is a closing record: with one open branch it commits.
    std::vector<Bytes> records = {{5, 0, 1, 0, 0}, {2, 77}};
    Bytes buf = LadderBuffer(records);
    EXPECT_EQ(Mark(Bytes(buf), 2), (F{0x0001, 0x000A}));
    // 64 without its byte 4 opens nothing: the closing record then meets no open branch.
    records = {{5, 0, 1, 0, 0}, {5, 70, 1, 0, 0}, {5, 0, 1, 0, 0}, {3, 64, 0}};
    EXPECT_EQ(Mark(LadderBuffer(records), 4), std::nullopt);
    records = {{3, 64, 16}};  // only byte 2 exists; byte 4 reads as 0, not 16
    EXPECT_EQ(Mark(LadderBuffer(records), 1), std::nullopt);

    // Where the missing byte decides: read as 1, a lone 77 would close itself;
    // read as 16, the 64 would open the branch that 70 then closes.
    EXPECT_EQ(Mark(LadderBuffer({{2, 77}}), 1), std::nullopt);
    EXPECT_EQ(Mark(LadderBuffer({{2, 64}, {2, 70}}), 2), std::nullopt);
}

TEST(Marking, ProgramsWhoseLastRecordLacksItsByteAreRefused) {
    // Through the reader: a one-byte record whose code (64) is the next
    // record's length byte, and whose byte 4 lies past the body; then a
    // 77 record whose byte 2 lies past the body.
    EXPECT_EQ(ParseProgram(test::View(test::ProgramFile({0x01, 0x40, 0x46, 0x05}))).status, Status::kBlockNotClosed);
    EXPECT_EQ(ParseProgram(test::View(test::ProgramFile({0x03, 0x4D}))).status, Status::kBlockNotClosed);
}

TEST(Marking, RejectsATableLargerThanTheBuffer) {
    Bytes buf = LadderBuffer(FiveByteRecords({56}));
    EXPECT_FALSE(test::MarkBlocks(buf.data(), 15, 2));
    EXPECT_FALSE(test::MarkBlocks(buf.data(), buf.size(), 0));
}

// ---- The linear marking against the literal scan ---------------------

// One record of the given code, sized 2 to 5 bytes now and then, with its
// bytes 2 to 4 drawn from the values the scanner tests.
Bytes RandomRecord(std::mt19937& rng, int code) {
    const int size = rng() % 8 == 0 ? 2 + static_cast<int>(rng() % 4) : 5;
    Bytes rec(static_cast<std::size_t>(size), 0);
    rec[0] = static_cast<std::uint8_t>(size);
    rec[1] = static_cast<std::uint8_t>(code);
    static const std::uint8_t kBytes[] = {0, 1, 2, 16};
    for (int b = 2; b < size; ++b) rec[static_cast<std::size_t>(b)] = kBytes[rng() % 4];
    return rec;
}

// Programs of two shapes: codes drawn at random (most fail early), and runs
// of blocks that mostly close, with some codes changed at random.
std::vector<Bytes> RandomProgram(std::mt19937& rng) {
    static const std::vector<int> common = {0,  1,  2,  3,  4,  5,  6,  10,  22,  23,  24,  25,  26, 28,
                                            30, 48, 50, 52, 56, 60, 64, 65, 70, 77, 100, 104, 108, 200};
    static const std::vector<std::vector<int>> blocks = {
        {0, 70}, {0, 6, 70, 71}, {1, 0, 24, 70}, {64, 70}, {77}, {56}, {52}, {60}, {0, 6, 6, 48},
        {0, 1, 25, 23, 30}, {2, 26, 77}, {24, 0, 0, 100}, {0, 70, 6, 6, 104}};
    std::vector<Bytes> records;
    if (rng() % 2 == 0) {
        const int length = 1 + static_cast<int>(rng() % 40);
        for (int r = 0; r < length; ++r) {
            const int code = rng() % 4 == 0 ? static_cast<int>(rng() % 256) : common[rng() % common.size()];
            records.push_back(RandomRecord(rng, code));
        }
        return records;
    }
    const int count = 1 + static_cast<int>(rng() % 12);
    for (int b = 0; b < count; ++b) {
        for (int code : blocks[rng() % blocks.size()]) {
            if (rng() % 30 == 0) code = common[rng() % common.size()];
            Bytes rec = RandomRecord(rng, code);
            // Let most conditional openings open and most code-77 records close themselves.
            if (code == 64 && rec.size() == 5 && rng() % 4 != 0) rec[4] = 16;
            if (code == 77 && rec.size() >= 3 && rng() % 4 != 0) rec[2] = 1;
            records.push_back(rec);
        }
    }
    return records;
}

TEST(MarkingEquivalence, MatchesTheLiteralScanOnGeneratedPrograms) {
    std::mt19937 rng(20261222);
    int failures = 0;
    int successes = 0;
    for (int program = 0; program < 20000; ++program) {
        const std::vector<Bytes> records = RandomProgram(rng);
        const Bytes buf = LadderBuffer(records);
        const auto fast = Mark(buf, records.size());
        UnclosedBlock literalStop;
        const auto literal = RefMark(buf, records.size(), &literalStop);
        ASSERT_EQ(fast, literal) << "program " << program << ": " << test::Hex(buf);
        (fast ? successes : failures)++;
        if (!fast) {
            // Where the block could not be closed: the entry the literal scan stopped at, and its open count.
            Bytes copy = buf;
            UnclosedBlock stop;
            ASSERT_FALSE(test::MarkBlocks(copy.data(), copy.size(), static_cast<std::uint32_t>(records.size() + 1), &stop));
            ASSERT_EQ(stop.entry, literalStop.entry) << "program " << program << ": " << test::Hex(buf);
            ASSERT_EQ(stop.open, literalStop.open) << "program " << program << ": " << test::Hex(buf);
        }
    }
    // Both outcomes must be well represented for the comparison to mean anything.
    EXPECT_GT(successes, 3000);
    EXPECT_GT(failures, 3000);
}

TEST(MarkingEquivalence, LongRunsBeforeABlockEndingRecord) {
    // The shape that makes the literal scan quadratic: many records with no
    // closing record, then a block-ending or kind record; several times over.
    for (int end : {56, 52, 60}) {
        std::vector<int> codes;
        for (int block = 0; block < 5; ++block) {
            codes.push_back(0);
            codes.push_back(70);
            for (int i = 0; i < 200; ++i) codes.push_back(i % 3 == 0 ? 24 : (i % 3 == 1 ? 0 : 6));
            codes.push_back(end);
        }
        codes.push_back(56);
        const Bytes buf = LadderBuffer(FiveByteRecords(codes));
        const auto fast = Mark(buf, codes.size());
        ASSERT_TRUE(fast.has_value());
        EXPECT_EQ(fast, RefMark(buf, codes.size())) << "ending code " << end;
    }
}

// The reader gives each entry its kind as it walks and marks the entries in
// a pass behind the walk, every few hundred entries and before its block
// grows; a block that cannot be closed may be found at once or in that pass.
// Long programs, every record an entry, against the literal scan: marks,
// and where the marking fails and its open count, wherever a pass falls.
TEST(MarkingEquivalence, TheReaderMatchesTheLiteralScanOnLongPrograms) {
    std::mt19937 rng(20270104);
    static const std::vector<int> codes = {0,  1,  2,  3,  4,  5,  6,  10, 22, 23, 24,  25,  26,
                                           28, 30, 48, 50, 52, 56, 60, 64, 65, 70, 77, 100, 104, 108};
    static const std::vector<std::vector<int>> blocks = {
        {0, 70}, {0, 6, 70, 71}, {1, 0, 24, 70}, {64, 70}, {77}, {56}, {52}, {60}, {0, 6, 6, 48},
        {0, 1, 25, 23, 30}, {2, 26, 77}, {24, 0, 0, 100}, {0, 70, 6, 6, 104}, {0, 70, 0, 70}, {6, 6, 6, 6}};
    // A record of the rungs: conditional openings open, code-77 records close
    // themselves. In some programs four bytes where byte 4 is not read, so
    // that the entries outgrow the room first given them.
    bool dense = false;
    auto record = [&](int code) {
        Bytes rec = test::Record5(static_cast<std::uint8_t>(code), code == 77 ? 1 : 2, 0, code == 64 ? 16 : 0);
        if (dense && code != 64) rec.resize(4), rec[0] = 4;
        return rec;
    };
    // One changed at random: bytes 2 and 4 too.
    auto spoilt = [&](int code) {
        static const std::uint8_t kBytes[] = {0, 1, 2, 16};
        return test::Record5(static_cast<std::uint8_t>(code), kBytes[rng() % 4], 0, kBytes[rng() % 4]);
    };
    int failures = 0;
    int successes = 0;
    for (int program = 0; program < 600; ++program) {
        // Lengths across the passes, some just past one.
        const std::size_t want = program % 3 == 0 ? 512 * (1 + rng() % 6) + rng() % 5 : 1 + rng() % 3000;
        dense = program % 2 == 0;
        const int spoil = 1 + static_cast<int>(rng() % 20000);  // about one record in this many changed at random
        // In some, once: a closing record while two branches are open and nothing is committed.
        const std::size_t uncommitted = program % 5 == 0 ? (program % 4 == 0 ? 0 : rng() % want) : want;
        std::vector<Bytes> records;
        while (records.size() < want) {
            if (records.size() == 0 && uncommitted == 0) {
                for (int code : {0, 0, 70}) records.push_back(record(code));  // no scan before it
            } else if (records.size() >= uncommitted && records.size() < uncommitted + 5) {
                for (int code : {56, 0, 0, 70}) records.push_back(record(code));
            }
            for (int code : blocks[rng() % blocks.size()]) {
                const bool changed = static_cast<int>(rng() % static_cast<unsigned>(spoil)) == 0;
                records.push_back(changed ? spoilt(codes[rng() % codes.size()]) : record(code));
            }
            if (rng() % 4 != 0) records.push_back(record(56));  // most rungs end, so that the open count stays low
        }
        records.push_back(record(56));
        Bytes body;
        for (const Bytes& r : records) body.insert(body.end(), r.begin(), r.end());
        const ReadResult got = ParseProgram(test::View(test::ProgramFile(body)));
        UnclosedBlock stop;
        const auto literal = RefMark(LadderBuffer(records), records.size(), &stop);
        if (literal) {
            ++successes;
            ASSERT_EQ(got.status, Status::kOk) << "program " << program;
            std::vector<std::uint16_t> flags;
            for (std::size_t e = 1; e <= records.size(); ++e) flags.push_back(test::Get16(got.block.get() + 8 * e + 6));
            ASSERT_EQ(flags, *literal) << "program " << program << ", " << records.size() << " records";
        } else {
            ++failures;
            ASSERT_EQ(got.status, Status::kBlockNotClosed) << "program " << program;
            EXPECT_EQ(got.place, Place::kEntry);
            ASSERT_EQ(got.where, stop.entry) << "program " << program << ", " << records.size() << " records";
            ASSERT_EQ(got.value, stop.open) << "program " << program;
        }
    }
    EXPECT_GT(successes, 150);
    EXPECT_GT(failures, 150);
}

}  // namespace
}  // namespace quorvane
