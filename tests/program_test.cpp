// The program reader end to end: header checks, the built buffer byte for
// byte, and the file step.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <random>
#include <vector>

#include "program/BlockMarking.h"
#include "program/ProgramReader.h"
#include "support/Walking.h"
#include "support/Builders.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

using test::Bytes;
using test::Hex;
using test::TempDir;

// 0 (opens a branch) | 70 (closes it) | a length-2 0x3C record | 56 (ends a block)
// The file in a heap block of its own, as ParseProgram takes it.
Block Copy(const Bytes& file) {
    Block b = AllocateBlock(file.size());
    if (!file.empty()) std::memcpy(b.get(), file.data(), file.size());
    return b;
}

const Bytes kSmallBody = {0x05, 0x00, 0x01, 0x00, 0x00, 0x05, 0x46, 0x01, 0x00, 0x00, 0x02, 0x3C, 0x03, 0x38, 0x00};

TEST(Program, SmallProgramByteForByte) {
    const ReadResult r = ParseProgram(test::View(test::ProgramFile(kSmallBody)));
    ASSERT_EQ(r.status, Status::kOk);
    // Header entry: TableSize 32 (4 entries), ProgramSize 15, EntryTotal 4.
    // Entry 1: offset 0, step 0, block start. Entry 2: offset 5, step 1, block end.
    // The 0x3C record at 10 gets no entry but starts a run at step 2, so the
    // 56 record at 12 gets step 2; it is a block of its own and the program's end.
    const Bytes table = {0x20, 0x00, 0x00, 0x00, 0x0F, 0x00, 0x04, 0x00,  //
                         0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00,  //
                         0x05, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00,  //
                         0x0C, 0x00, 0x00, 0x00, 0x02, 0x00, 0x0B, 0x00};
    EXPECT_EQ(Hex(test::ResultBytes(r)), Hex(test::Concat({table, kSmallBody})));
    EXPECT_EQ(r.length, 47);
}

TEST(Program, EmptyBodyGivesTheHeaderEntryAlone) {
    const ReadResult r = ParseProgram(test::View(test::ProgramFile({})));
    ASSERT_EQ(r.status, Status::kOk);
    EXPECT_EQ(test::ResultBytes(r), (Bytes{0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00}));
}

TEST(Program, WorkedExampleWalksButDoesNotMark) {
    // Its third indexed record (code 0x20) closes with no branch open.
    const Bytes body = {0x03, 0x10, 0x00, 0x03, 0x3C, 0x00, 0x04, 0x80, 0x02, 0x00, 0x03, 0x20, 0x00, 0x03, 0xF2,
                        0x00, 0x03, 0x05, 0x00, 0x05, 0x34, 0x03, 0x00, 0x00, 0x02, 0x3C, 0x03, 0x11, 0x00};
    const ReadResult r = ParseProgram(test::View(test::ProgramFile(body)));
    EXPECT_EQ(r.status, Status::kBlockNotClosed);
    EXPECT_FALSE(r.block);
}

TEST(Program, HeaderChecks) {
    EXPECT_EQ(ParseProgram(ByteView(test::ProgramFile({}).data(), 67)).status, Status::kTooShort);
    EXPECT_EQ(ParseProgram(test::View(test::ProgramFile(kSmallBody, 0))).status, Status::kNotAProgram);
    EXPECT_EQ(ParseProgram(test::View(test::ProgramFile(kSmallBody, 2))).status, Status::kNotAProgram);
    EXPECT_EQ(ParseProgram(test::View(test::ProgramFile({0x00, 0x38}))).status, Status::kRecordLengthZero);
    EXPECT_EQ(ParseProgram(test::View(test::ProgramFile({0x03, 0x38, 0x00, 0x03}))).status, Status::kRecordCut);
}

// A refusal says where it happened: the tools print it, the exports ignore it.
TEST(Program, RefusalsSayWhere) {
    struct Case {
        const char* name;
        Bytes file;
        Status status;
        Place place;
        std::uint64_t where;
        std::int64_t value;
    };
    const Bytes branch = test::Record5(0x00);
    const Bytes closing = test::Record5(0x46);
    const Case cases[] = {
        {"67 bytes", Bytes(67, 0x00), Status::kTooShort, Place::kFileSize, 67, 68},
        {"byte 42 is 2", test::ProgramFile(kSmallBody, 2), Status::kNotAProgram, Place::kFileOffset, 42, 2},
        {"a length of 0 at body offset 10", test::ProgramFile(test::Concat({branch, closing, {0x00, 0x38}})),
         Status::kRecordLengthZero, Place::kBodyOffset, 10, 0},
        {"a length of 0 where a skipped record would be",
         test::ProgramFile(test::Concat({branch, {0x00, 0x95}})), Status::kRecordLengthZero, Place::kBodyOffset, 5, 0},
        {"a step count past the end at body offset 10", test::ProgramFile(test::Concat({branch, closing, {0x05, 0x38}})),
         Status::kRecordCut, Place::kBodyOffset, 10, 5},
        // Blocks 1-2 close; the branch at entry 3 and the contact at 4 never do.
        {"a block left open at the end", test::ProgramFile(test::Concat({branch, closing, branch, test::Record5(6)})),
         Status::kBlockNotClosed, Place::kEntry, 4, 1},
        {"two branches open at a closing record",
         test::ProgramFile(test::Concat({branch, branch, closing, test::Record5(0x38)})), Status::kBlockNotClosed,
         Place::kEntry, 3, 2},
        {"a closing record first", test::ProgramFile(test::Concat({closing, test::Record5(0x38)})),
         Status::kBlockNotClosed, Place::kEntry, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const ReadResult& r : {ParseProgram(test::View(c.file)), ParseProgram(Copy(c.file), c.file.size())}) {
            EXPECT_EQ(r.status, c.status);
            EXPECT_EQ(r.place, c.place);
            EXPECT_EQ(r.where, c.where);
            EXPECT_EQ(r.value, c.value);
        }
    }
}

// The block step builds the same buffer as the view step, in the block it is given.
TEST(Program, BlockStepMatchesTheViewStep) {
    for (const Bytes& file : {test::ProgramFile(kSmallBody), test::ProgramFile({}), Bytes(68, 0x00)}) {
        const ReadResult a = ParseProgram(test::View(file));
        const ReadResult b = ParseProgram(Copy(file), file.size());
        EXPECT_EQ(a.status, b.status);
        EXPECT_EQ(a.length, b.length);
        EXPECT_EQ(Hex(test::ResultBytes(a)), Hex(test::ResultBytes(b)));
    }
}

TEST(Program, SixteenBitFieldsWrapWhileLengthsStayFull) {
    // 70,000 block-ending records: a 210,000-byte body and 70,001 entries.
    Bytes body;
    for (int i = 0; i < 70000; ++i) body.insert(body.end(), {0x03, 0x38, 0x00});
    const ReadResult r = ParseProgram(test::View(test::ProgramFile(body)));
    ASSERT_EQ(r.status, Status::kOk);
    const std::uint8_t* out = r.block.get();
    EXPECT_EQ(r.length, 8 * 70001 + 210000);
    EXPECT_EQ(test::Get32(out), 8u * 70001);                 // TableSize in full
    EXPECT_EQ(test::Get16(out + 4), 210000 % 65536);         // ProgramSize cut
    EXPECT_EQ(test::Get16(out + 6), 70001 % 65536);          // EntryTotal cut
    EXPECT_EQ(test::Get32(out + 8 * 70000), 3u * 69999);     // last entry's offset
    EXPECT_EQ(test::Get16(out + 8 * 70000 + 4), 69999 % 65536);  // its step, cut to 16 bits
    EXPECT_EQ(test::Get16(out + 8 * 69999 + 6), 0x0003);     // every record a block of its own
    EXPECT_EQ(test::Get16(out + 8 * 70000 + 6), 0x000B);     // the last one ends the program
    EXPECT_EQ(std::memcmp(out + 8 * 70001, body.data(), body.size()), 0);
}

TEST(Program, OnlyTheBytesThatArrivedAreExamined) {
    // A block of 78 bytes of which 74 arrived: the zero-length record in the
    // missing part is never seen, and the body counts as 6 bytes long.
    const Bytes file = test::ProgramFile({0x03, 0x38, 0x00, 0x03, 0x38, 0x00, 0x00, 0x00, 0x00, 0x00});
    const ReadResult r = ParseProgram(Copy(file), 68 + 6);
    ASSERT_EQ(r.status, Status::kOk);
    EXPECT_EQ(r.length, 24 + 6);
    EXPECT_EQ(test::Get16(r.block.get() + 4), 6);
}

TEST(ProgramFile, ReadsThroughTheFile) {
    TempDir dir;
    const Bytes file = test::ProgramFile(kSmallBody);
    const std::string path = dir.Write("prog.bin", file);
    const ReadResult r = ReadProgramFile(path.c_str());
    ASSERT_EQ(r.status, Status::kOk);
    EXPECT_EQ(test::ResultBytes(r), test::ResultBytes(ParseProgram(test::View(file))));
}

TEST(ProgramFile, Refusals) {
    TempDir dir;
    EXPECT_EQ(ReadProgramFile(dir.Write("short.bin", Bytes(67, 1)).c_str()).status, Status::kTooShort);
    for (std::uint8_t mark : {0, 2, 0xFF}) {
        EXPECT_EQ(ReadProgramFile(dir.Write("mark.bin", test::ProgramFile(kSmallBody, mark)).c_str()).status,
                  Status::kNotAProgram)
            << "byte 42 = " << int{mark};
    }
    Bytes onlyHeader = test::ProgramFile({});
    EXPECT_EQ(ReadProgramFile(dir.Write("empty-body.bin", onlyHeader).c_str()).status, Status::kOk);

    const std::string missing = dir.Path("missing.bin");
    EXPECT_EQ(ReadProgramFile(missing.c_str()).status, Status::kTooShort);
    ASSERT_TRUE(TempDir::Exists(missing));  // the open left an empty file behind
    EXPECT_EQ(TempDir::SizeOf(missing), 0u);
    EXPECT_EQ(ReadProgramFile(dir.Path("no-folder/x.bin").c_str()).status, Status::kTooShort);
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

// The ladder data buffer of a body that walks (walk), laid out from its
// step index and then marked entry by entry; none when a block cannot be
// closed, where stored through unclosed when it is given.
std::optional<test::Bytes> WalkThenMark(const test::Bytes& body, const test::Walked& walk,
                                        UnclosedBlock* unclosed = nullptr) {
    const std::size_t entries = walk.entries.size() + 1;
    test::Bytes buf(8 * entries, 0);
    test::Put32(buf, 0, static_cast<std::uint32_t>(8 * entries));
    test::Put16(buf, 4, static_cast<std::uint16_t>(body.size()));
    test::Put16(buf, 6, static_cast<std::uint16_t>(entries));
    for (std::size_t e = 1; e < entries; ++e) {
        test::Put32(buf, 8 * e, walk.entries[e - 1].offset);
        test::Put16(buf, 8 * e + 4, walk.entries[e - 1].step);
    }
    buf.insert(buf.end(), body.begin(), body.end());
    if (!test::MarkBlocks(buf.data(), buf.size(), static_cast<std::uint32_t>(entries), unclosed)) return std::nullopt;
    return buf;
}

// The walk and the marking in one pass, written into the block that holds
// the body (growing it when the room runs out), against the two steps done
// apart: the walk into a step index, the buffer laid out, then the marking.
// The bodies are random records, many of length 1 (an entry a byte, more
// than the room made for them) and codes the walk and the marking test.
TEST(ProgramOnePass, MatchesTheWalkThenTheMarking) {
    std::mt19937 rng(20261223);
    static const std::uint8_t kCodes[] = {0x00, 0x01, 0x06, 0x18, 0x19, 0x17, 0x30, 0x34, 0x38, 0x3C, 0x40,
                                          0x46, 0x47, 0x4D, 0x80, 0x81, 0x82, 0x90, 0xA0, 0xF0, 0xF9};
    int built = 0;
    for (int program = 0; program < 6000; ++program) {
        // Blocks that close, of 3-byte records (more entries than the room
        // made for them) now and then; otherwise any codes and lengths.
        static const std::vector<std::vector<std::uint8_t>> kBlocks = {
            {0x00, 0x46}, {0x00, 0x06, 0x46, 0x47}, {0x01, 0x00, 0x18, 0x46}, {0x38}, {0x34}, {0x3C}, {0x00, 0x46, 0x38}};
        test::Bytes body;
        // Now and then thousands of records, so that blocks and refusals fall
        // anywhere among the entries of a long program.
        const int records = 1 + static_cast<int>(program % 16 == 0 ? 1000 + rng() % 5000 : rng() % 300);
        const bool closing = program % 2 == 0;
        const bool dense = program % 3 == 0;
        for (int r = 0; r < records;) {
            if (closing) {
                for (std::uint8_t code : kBlocks[rng() % kBlocks.size()]) {
                    if (rng() % 40 == 0) code = kCodes[rng() % std::size(kCodes)];
                    body.insert(body.end(), {3, code, 1});
                    ++r;
                }
                continue;
            }
            const std::uint8_t length = static_cast<std::uint8_t>(dense && rng() % 2 ? 1 : 2 + rng() % 6);
            body.push_back(length);
            for (int b = 1; b < length; ++b) body.push_back(b == 1 ? kCodes[rng() % std::size(kCodes)] : static_cast<std::uint8_t>(rng() % 3 == 0 ? 16 : rng() % 3));
            ++r;
        }
        if (rng() % 4 == 0) body.resize(rng() % (body.size() + 1));  // cut anywhere

        const test::Walked walk = test::WalkProgram(test::View(body));
        const Status walked = walk.status;
        const std::optional<test::Bytes> expected = walked == Status::kOk ? WalkThenMark(body, walk) : std::nullopt;
        const ReadResult r = ParseProgram(test::View(test::ProgramFile(body)));
        SCOPED_TRACE(test::Hex(body));
        if (walked != Status::kOk) {
            ASSERT_EQ(r.status, walked);
        } else if (!expected) {
            ASSERT_EQ(r.status, Status::kBlockNotClosed);
        } else {
            ASSERT_EQ(r.status, Status::kOk);
            ASSERT_EQ(test::Hex(test::ResultBytes(r)), test::Hex(*expected));
            ++built;
        }
    }
    EXPECT_GT(built, 300);
}

// Long programs whose blocks close, then a record that leaves a block
// unclosed, its entry placed at and around every thousandth or so entry: the
// one-pass reader refuses at the entry, with the open count, that the marking
// entry by entry finds; without that record the buffer is the same byte for
// byte. The blocks before it: one long block of contacts, or pairs.
TEST(ProgramOnePass, RefusesWhereTheMarkingDoesInLongPrograms) {
    const Bytes branch = test::Record5(0x00);
    const Bytes closing = test::Record5(0x46);
    const Bytes contact = test::Record5(0x06);
    const Bytes ending = test::Record5(0x38);
    struct Tail {
        const char* name;
        Bytes records;
    };
    const Tail tails[] = {
        {"nothing more", {}},
        {"a closing record first", test::Concat({closing, ending})},
        {"two branches open at a closing record", test::Concat({branch, branch, closing, ending})},
        {"a block left open at the end", test::Concat({branch, contact})},
    };
    for (const std::uint32_t at : {3u, 1000u, 1022u, 1023u, 1024u, 1025u, 2047u, 2048u, 2049u, 4095u, 4096u, 9000u}) {
        for (const bool pairs : {false, true}) {
            // at - 1 entries in blocks that close, then the tail's from entry at.
            Bytes body;
            const auto add = [&body](const Bytes& record) { body.insert(body.end(), record.begin(), record.end()); };
            const std::uint32_t before = at - 1;
            for (std::uint32_t e = 0; e + 2 <= before; e += 2) {
                if (pairs) {
                    add(branch);
                    add(closing);
                } else {
                    add(e == 0 ? branch : contact);
                    add(e + 2 + 2 > before ? closing : contact);
                }
            }
            if (before % 2 == 1) add(ending);
            for (const Tail& tail : tails) {
                SCOPED_TRACE(testing::Message() << "entry " << at << (pairs ? ", pairs, " : ", one block, ") << tail.name);
                const Bytes whole = test::Concat({body, tail.records});
                const test::Walked walk = test::WalkProgram(test::View(whole));
                ASSERT_EQ(walk.status, Status::kOk);
                ASSERT_EQ(walk.entries.size(), before + tail.records.size() / 5);
                UnclosedBlock unclosed;
                const std::optional<Bytes> expected = WalkThenMark(whole, walk, &unclosed);
                for (const ReadResult& r : {ParseProgram(test::View(test::ProgramFile(whole))),
                                            ParseProgram(Copy(test::ProgramFile(whole)), 68 + whole.size())}) {
                    if (expected) {
                        ASSERT_EQ(r.status, Status::kOk);
                        ASSERT_EQ(test::ResultBytes(r), *expected);
                    } else {
                        ASSERT_EQ(r.status, Status::kBlockNotClosed);
                        EXPECT_EQ(r.place, Place::kEntry);
                        EXPECT_EQ(r.where, unclosed.entry);
                        EXPECT_EQ(r.value, unclosed.open);
                        EXPECT_GE(unclosed.entry, at);
                    }
                }
                if (tail.records.empty()) {
                    EXPECT_TRUE(expected);
                }
            }
        }
    }
}

}  // namespace
}  // namespace quorvane
