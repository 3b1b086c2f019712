// The model of the files that the tools and bindings present: the record view
// against the program reader written again from its rules, the content
// tests against the readers, and kinds told by content.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Generators.h"
#include "Reference.h"
#include "comment/CommentReader.h"
#include "kinds/Kinds.h"
#include "program/ProgramReader.h"
#include "program/ProgramRecords.h"
#include "support/Builders.h"

namespace quorvane {
namespace {

using reference::Bytes;

// The kind of the rules written again that a row of the kind table reads.
reference::Kind ReferenceKind(const KindRow& row) {
    for (reference::Kind k : reference::kKinds) {
        if (std::string(reference::Name(k)) == row.name) return k;
    }
    ADD_FAILURE() << "no reference reader for " << row.name;
    return reference::Kind::kProgram;
}

// The record view's rows.
std::vector<ProgramRecord> ViewRows(const Bytes& file, RecordsEnd& end) {
    class Rows final : public RecordVisitor {
    public:
        bool Visit(const ProgramRecord& r) override {
            rows.push_back(r);
            return true;
        }
        std::vector<ProgramRecord> rows;
    } rows;
    end = ViewRecords(ByteView(file.data(), file.size()), rows);
    return rows.rows;
}

std::string Row(const ProgramRecord& r) {
    return "offset " + std::to_string(r.offset) + " " + RecordUseName(r.use) + " entry " + std::to_string(r.entry) +
           " step " + std::to_string(r.step) + " flags " + std::to_string(r.flags) + " block " +
           std::to_string(r.block) + " open " + std::to_string(r.open);
}

std::string Hex(const Bytes& b, std::size_t max = 300) {
    std::string s;
    static const char* digits = "0123456789ABCDEF";
    for (std::size_t i = 0; i < b.size() && i < max; ++i) {
        s += digits[b[i] >> 4];
        s += digits[b[i] & 15];
    }
    return s + (b.size() > max ? "..." : "");
}

// Every record's use, entry, step and (when the walk went through to the
// marking) marks, block and open count, against the rules written again, on
// generated programs of every shape; and the view ends as the reader does.
TEST(RecordView, MatchesTheRulesOnGeneratedPrograms) {
    int marked = 0, refusedByMarking = 0, refusedByWalk = 0;
    for (reference::Shape shape : reference::kShapes) {
        reference::Rng rng(0x2EC0'0000u + static_cast<unsigned>(shape));
        for (int i = 0; i < 4000; ++i) {
            const Bytes f = reference::Generate(reference::Kind::kProgram, shape, rng);
            RecordsEnd end;
            const std::vector<ProgramRecord> got = ViewRows(f, end);
            const std::vector<reference::ProgramRecordInfo> want = reference::ProgramRecords(f.data(), f.size());
            const ReadResult read = ParseProgram(ByteView(f.data(), f.size()));
            SCOPED_TRACE(std::string(reference::Name(shape)) + " file " + std::to_string(i) + ": " + Hex(f));
            ASSERT_EQ(end.refusal.status, read.status);
            ASSERT_EQ(end.refusal.place, read.place);
            ASSERT_EQ(end.refusal.where, read.where);
            ASSERT_EQ(end.refusal.value, read.value);
            ASSERT_EQ(got.size(), want.size());
            bool walkRefused = false;
            for (std::size_t k = 0; k < got.size(); ++k) {
                const ProgramRecord& g = got[k];
                const reference::ProgramRecordInfo& w = want[k];
                SCOPED_TRACE("record " + std::to_string(k) + ": " + Row(g));
                ASSERT_EQ(g.offset, w.offset);
                ASSERT_EQ(g.length, w.length);
                ASSERT_EQ(g.code, w.code);
                ASSERT_EQ(RecordUseName(g.use), w.use);
                ASSERT_EQ(g.entry, w.entry);
                ASSERT_EQ(g.step, w.step);
                walkRefused = walkRefused || w.walkRefused;
                if (!w.marked) continue;  // the walk refused the file: the marking never ran
                ASSERT_EQ(g.flags, w.flags);
                ASSERT_EQ(g.block, w.block);
                ASSERT_EQ(g.open, w.open);
            }
            if (read.status == Status::kOk) {
                ++marked;
                ASSERT_EQ(end.reached >= end.bodyLength, true);
            } else if (walkRefused) {
                ++refusedByWalk;
            } else if (read.status == Status::kBlockNotClosed) {
                ++refusedByMarking;
            }
        }
    }
    std::printf("read %d, refused by the marking %d, by the walk %d\n", marked, refusedByMarking, refusedByWalk);
    EXPECT_GT(marked, 2000);
    EXPECT_GT(refusedByMarking, 500);
    EXPECT_GT(refusedByWalk, 500);
}

// The worked example's records, one by one: the skip phase, the record taken
// along, the unindexed record of length 2, the run's steps.
TEST(RecordView, WorkedExampleRecordByRecord) {
    // 03 10 00 | 03 3C 00 | 04 80 02 00 | 03 20 00 | 03 F2 00 | 03 05 00 | 05 34 03 00 00 | 02 3C | 03 11 00
    const Bytes f = test::ProgramFile({0x03, 0x10, 0x00, 0x03, 0x3C, 0x00, 0x04, 0x80, 0x02, 0x00, 0x03, 0x20, 0x00, 0x03,
                                       0xF2, 0x00, 0x03, 0x05, 0x00, 0x05, 0x34, 0x03, 0x00, 0x00, 0x02, 0x3C, 0x03, 0x11, 0x00});
    RecordsEnd end;
    const std::vector<ProgramRecord> rows = ViewRows(f, end);
    struct Want {
        std::uint32_t offset;
        RecordUse use;
        std::uint32_t entry, step;
    };
    const Want want[] = {
        {0, RecordUse::kIndexed, 1, 0},       {3, RecordUse::kIndexed, 2, 1},   {6, RecordUse::kUnindexed, 0, 2},
        {10, RecordUse::kIndexed, 3, 1},      {13, RecordUse::kSkipped, 0, 5},  {16, RecordUse::kSkippedAlong, 0, 5},
        {19, RecordUse::kIndexed, 4, 5},      {24, RecordUse::kUnindexed, 0, 8}, {26, RecordUse::kIndexed, 5, 8},
    };
    ASSERT_EQ(rows.size(), std::size(want));
    for (std::size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE(Row(rows[k]));
        EXPECT_EQ(rows[k].offset, want[k].offset);
        EXPECT_EQ(rows[k].use, want[k].use);
        EXPECT_EQ(rows[k].entry, want[k].entry);
        EXPECT_EQ(rows[k].step, want[k].step);
    }
    // 0x10 is neutral and 0x3C a kind code: the marking cannot close the first block.
    EXPECT_EQ(end.refusal.status, Status::kBlockNotClosed);
}

// A resume after a commit: the entries between the commit and the stop
// belong to the next block, and their open counts are that block's scan's.
TEST(RecordView, OpenCountsAfterAResume) {
    // 0 (opens) | 70 (closes, commit) | 1 (opens) | 56 (ends): blocks {1,2}, {3}, {4}
    const Bytes f = test::ProgramFile(test::Records5({0, 70, 1, 56}));
    RecordsEnd end;
    const std::vector<ProgramRecord> rows = ViewRows(f, end);
    ASSERT_EQ(end.refusal.status, Status::kOk);
    ASSERT_EQ(rows.size(), 4u);
    const std::uint32_t blocks[] = {1, 1, 2, 3};
    const std::int32_t open[] = {1, 1, 1, 0};
    for (std::size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE(Row(rows[k]));
        EXPECT_EQ(rows[k].block, blocks[k]);
        EXPECT_EQ(rows[k].open, open[k]);
    }
}

// The view holds only the block being marked: a long program of one-entry
// blocks is told record by record, and a visitor that stops ends it.
TEST(RecordView, StopsWhenTheVisitorSaysSo) {
    Bytes body;
    for (int i = 0; i < 10000; ++i) body.insert(body.end(), {0x05, 0x38, 0x01, 0x00, 0x00});
    const Bytes f = test::ProgramFile(body);
    class FirstTen final : public RecordVisitor {
    public:
        bool Visit(const ProgramRecord&) override { return ++seen < 10; }
        int seen = 0;
    } first;
    const RecordsEnd end = ViewRecords(ByteView(f.data(), f.size()), first);
    EXPECT_EQ(first.seen, 10);
    EXPECT_TRUE(end.stopped);
}

// Each content test accepts exactly what its reader accepts, and refuses
// with the reader's refusal, on generated files of every kind and shape.
TEST(ContentTests, AcceptWhatTheirReaderAccepts) {
    for (const KindRow& row : kKindRows) {
        for (reference::Shape shape : reference::kShapes) {
            reference::Rng rng(0xF17'0000u + 16u * static_cast<unsigned>(row.kind) + static_cast<unsigned>(shape));
            for (reference::Kind fileKind : reference::kKinds) {
                for (int i = 0; i < 700; ++i) {
                    const Bytes f = reference::Generate(fileKind, shape, rng);
                    const ByteView view(f.data(), f.size());
                    const Verdict v = row.fit(view);
                    const ReadResult r = row.parse(view);
                    SCOPED_TRACE(std::string(row.name) + " test on a " + reference::Name(fileKind) + " " +
                                 reference::Name(shape) + " file: " + Hex(f));
                    ASSERT_EQ(v.fit != Fit::kRefused, r.status == Status::kOk);
                    if (v.fit != Fit::kRefused) continue;
                    ASSERT_EQ(v.refusal.status, r.status);
                    ASSERT_EQ(v.refusal.place, r.place);
                    ASSERT_EQ(v.refusal.where, r.where);
                    ASSERT_EQ(v.refusal.value, r.value);
                }
            }
        }
    }
}

// Every generated valid file of each kind, without a name that hints at it,
// is told as its kind; with a misleading name too.
TEST(KindByContent, EveryGeneratedValidFileIsToldRight) {
    struct Counts {
        int files = 0, alsoAccepted = 0;
    };
    for (const KindRow& row : kKindRows) {
        const reference::Kind kind = ReferenceKind(row);
        reference::Rng rng(0x1D'0000u + static_cast<unsigned>(row.kind));
        Counts counts;
        for (int i = 0; i < 20000; ++i) {
            const Bytes f = reference::Generate(kind, reference::Shape::kValid, rng);
            const ByteView view(f.data(), f.size());
            if (row.parse(view).status != Status::kOk) continue;  // a valid shape the reader still refuses (a block that cannot close)
            ++counts.files;
            for (const char* name : {"", "MAIN", "Line 2.dat", "x.program.bin", "x.comment.bin", "x.parameter.bin"}) {
                const Recognition r = Recognize(view, name);
                ASSERT_TRUE(r.kind.has_value()) << row.name << " file " << i << " as " << name << ": " << Hex(f);
                ASSERT_EQ(RowOf(*r.kind).name, std::string(row.name)) << "file " << i << " named '" << name << "': " << Hex(f);
            }
            int accepting = 0;
            for (const KindRow& other : kKindRows) accepting += other.fit(view).fit != Fit::kRefused ? 1 : 0;
            counts.alsoAccepted += accepting > 1 ? 1 : 0;
        }
        std::printf("%s: %d files told right, %d of them read by another reader too\n", row.name, counts.files,
                    counts.alsoAccepted);
        EXPECT_GT(counts.files, 15000);
    }
}

// A comment file fits typically while every slot count, the last entry's
// too, stays below 2^24 and each slot has a byte of the text area; a count
// of 2^24 or a width of 0 leaves it merely accepted.
TEST(KindByContent, ACommentIsTypicalWithSmallSlotCounts) {
    constexpr std::int32_t kLimit = 1 << 24;
    struct Case {
        const char* name;
        std::int32_t first, second;
        std::size_t text;  // bytes after the entry table
        Fit expected;
    };
    const Case cases[] = {
        {"counts 3 and 2^24 - 4, a byte for each slot", 3, kLimit - 4, kLimit - 1, Fit::kTypical},
        {"counts 0 and 2^24 - 1", 0, kLimit - 1, kLimit - 1, Fit::kTypical},
        {"the second count 2^24", 0, kLimit, kLimit, Fit::kAccepted},
        {"the first count 2^24", kLimit, 0, kLimit, Fit::kAccepted},
        {"a byte short of one for each slot: width 0", 3, kLimit - 4, kLimit - 10, Fit::kAccepted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file(72 + 2 + 2 * 10 + c.text, 'A');
        test::Put16(file, 72, 2);
        test::Put32(file, 72 + 2 + 6, static_cast<std::uint32_t>(c.first));
        test::Put32(file, 72 + 2 + 10 + 6, static_cast<std::uint32_t>(c.second));
        const Verdict v = RowOf(FileKind::kComment).fit(test::View(file));
        EXPECT_EQ(v.refusal.status, Status::kOk);
        EXPECT_EQ(v.fit, c.expected);
    }
}

// Files that two readers accept: what wins, and why.
TEST(KindByContent, FilesTwoReadersAccept) {
    // A program whose body also reads as a comment file of one entry with
    // four slots. The comment body begins at body offset 4: its count (body
    // bytes 4-5) is 01 00, its entry's slot count (body bytes 12 to 15) 04 00
    // 00 00, and the trailer and two-byte slots follow. Both fit typically;
    // the program goes first, its mark being the more particular test.
    const Bytes program = test::ProgramFile({0x08, 0x38, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00,  // ends a block
                                             0x08, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,  // opens a branch
                                             0x05, 0x46, 0x01, 0x00, 0x00,                    // closes it
                                             0x05, 0x38, 0x01, 0x00, 0x00});                  // ends a block
    ASSERT_EQ(RowOf(FileKind::kProgram).fit(test::View(program)).fit, Fit::kTypical);
    ASSERT_EQ(RowOf(FileKind::kComment).fit(test::View(program)).fit, Fit::kTypical);
    EXPECT_EQ(Recognize(test::View(program)).kind, FileKind::kProgram);
    // A name that hints at the other kind decides between equal fits.
    EXPECT_EQ(Recognize(test::View(program), "x.comment.bin").kind, FileKind::kComment);

    // A comment file whose header's byte 42 is 1 and whose header bytes 68
    // to 71 begin a program record (length L, code 0x38, which ends a block
    // alone) that takes in the rest of the file. With L running past the end
    // the program reader accepts it, not typically: the comment wins. With L
    // ending where the file does both fit typically, and the program goes first.
    Bytes comment = test::CommentFile(test::CommentBodyOfWidth({{"X0", 1}}, 8));
    comment[42] = 1;
    comment[69] = 0x38;
    comment[70] = 0x01;
    comment[68] = 0xFF;
    EXPECT_EQ(RowOf(FileKind::kProgram).fit(test::View(comment)).fit, Fit::kAccepted);
    EXPECT_EQ(RowOf(FileKind::kComment).fit(test::View(comment)).fit, Fit::kTypical);
    EXPECT_EQ(Recognize(test::View(comment)).kind, FileKind::kComment);
    comment[68] = static_cast<std::uint8_t>(comment.size() - 68);
    EXPECT_EQ(RowOf(FileKind::kProgram).fit(test::View(comment)).fit, Fit::kTypical);
    EXPECT_EQ(Recognize(test::View(comment)).kind, FileKind::kProgram);
    EXPECT_EQ(Recognize(test::View(comment), "MAIN.comment.bin").kind, FileKind::kComment);

    // A parameter file whose bytes 72 to 83 read as a comment of one entry
    // with a huge slot count: the comment reader accepts it (slot width 0),
    // not typically; the settings block is typical.
    Bytes parameter = test::ParameterFile({test::SettingsBlock({test::SettingEntry(0xA8, 7)})});
    test::Put16(parameter, 72, 1);
    test::Put32(parameter, 80, 0x00FFFFFF);
    EXPECT_EQ(ParseComment(test::View(parameter)).status, Status::kOk);
    EXPECT_EQ(RowOf(FileKind::kComment).fit(test::View(parameter)).fit, Fit::kAccepted);
    EXPECT_EQ(Recognize(test::View(parameter)).kind, FileKind::kParameter);

    // Nothing any reader accepts: no kind, and every reader's reason.
    const Bytes nothing(100, 0xAB);
    const Recognition none = Recognize(test::View(nothing));
    EXPECT_FALSE(none.kind.has_value());
    for (std::size_t k = 0; k < kKindCount; ++k) {
        EXPECT_TRUE(none.tried[k]);
        EXPECT_NE(none.verdicts[k].refusal.status, Status::kOk);
    }
}

// The bundled samples under the names real projects give their files.
TEST(KindByContent, SamplesUnderTheirUsersNames) {
    const std::filesystem::path samples = QUORVANE_SAMPLES;
    struct Case {
        const char* sample;
        FileKind kind;
    };
    const Case cases[] = {
        {"conveyor.program.bin", FileKind::kProgram},
        {"conveyor.comment.bin", FileKind::kComment},
        {"conveyor.parameter.bin", FileKind::kParameter},
    };
    for (const Case& c : cases) {
        std::ifstream in(samples / c.sample, std::ios::binary);
        const Bytes f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(f.empty()) << c.sample;
        for (const char* name : {"MAIN.PRG", "MAIN.CMT", "Line 2.dat", "conveyor", "PLC1_backup_2026-12-01"}) {
            const Recognition r = Recognize(test::View(f), name);
            ASSERT_TRUE(r.kind.has_value()) << c.sample << " as " << name;
            EXPECT_EQ(*r.kind, c.kind) << c.sample << " as " << name;
        }
    }
}

}  // namespace
}  // namespace quorvane
