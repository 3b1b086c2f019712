// The walk over a program body, checked on its own output (the step index
// before any block marking).
#include <gtest/gtest.h>

#include <vector>

#include "support/Walking.h"
#include "support/Builders.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

using test::Bytes;

struct Indexed {
    std::uint32_t offset;
    std::uint16_t step;
    bool operator==(const Indexed&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Indexed& e) {
    return os << "{" << e.offset << ", " << e.step << "}";
}

// The walk's entries after the header placeholder, or its failure.
struct Walked {
    Status status;
    std::vector<Indexed> entries;
};

Walked Walk(const Bytes& body) {
    // An exactly-sized heap copy, so that a read past the end trips the sanitizers.
    std::vector<std::uint8_t> exact(body.begin(), body.end());
    const test::Walked walked = test::WalkProgram(ByteView(exact.data(), exact.size()));
    Walked w{walked.status, {}};
    for (const test::WalkedEntry& e : walked.entries) w.entries.push_back({e.offset, e.step});
    return w;
}

TEST(Walk, WorkedExample) {
    // 03 10 00 | 03 3C 00 | 04 80 02 00 | 03 20 00 | 03 F2 00 | 03 05 00 | 05 34 03 00 00 | 02 3C | 03 11 00
    // The 0x3C record starts a run at step 1; the 0x80 record adds its two
    // steps to the run; the 0x20 record after it gets the run's first step (1).
    // The 0xF2 record is skipped and, being 0xF0..0xF9, drags the 0x05 record
    // with it. 0x34 gets its own step 5 and occupies three steps; the
    // length-2 0x3C record is not indexed but starts a run at 8, so 0x11 gets 8.
    const Bytes body = {0x03, 0x10, 0x00, 0x03, 0x3C, 0x00, 0x04, 0x80, 0x02, 0x00, 0x03, 0x20, 0x00, 0x03, 0xF2,
                        0x00, 0x03, 0x05, 0x00, 0x05, 0x34, 0x03, 0x00, 0x00, 0x02, 0x3C, 0x03, 0x11, 0x00};
    const Walked w = Walk(body);
    ASSERT_EQ(w.status, Status::kOk);
    EXPECT_EQ(w.entries, (std::vector<Indexed>{{0, 0}, {3, 1}, {10, 1}, {19, 5}, {26, 8}}));
}

TEST(Walk, IndexesAndSteps) {
    const struct {
        const char* name;
        Bytes body;
        std::vector<Indexed> entries;
    } cases[] = {
        {"EmptyBody", {}, {}},
        // Length-2 records are never indexed but count one step each; 0x3C, 0x80
        // and 0x81 of length 2 extend the run, any other code ends it.
        {"LengthTwoRunCodesExtendTheRun",
                 {0x02, 0x3C, 0x02, 0x80, 0x02, 0x81, 0x03, 0x10, 0x00},
                 {{6, 0}}},
        {"LengthTwoOtherCodeEndsTheRun", {0x02, 0x3C, 0x02, 0x10, 0x03, 0x10, 0x00}, {{4, 2}}},
        // 0x80 and 0x81 add their k steps to the run; 0x82 ends it; none is indexed.
        {"RunCodesCountTheirSteps",
                 {0x04, 0x80, 0x03, 0x00, 0x04, 0x81, 0x02, 0x00, 0x03, 0x10, 0x00},
                 {{8, 0}}},
        {"CodeEightyTwoEndsTheRun",
                 {0x04, 0x80, 0x03, 0x00, 0x04, 0x82, 0x02, 0x00, 0x03, 0x10, 0x00},
                 {{8, 5}}},
        // Every 0x3C record of a run gets the run's first step; 0x34 its own.
        {"SixtyRecordsShareTheRunStep",
                 {0x03, 0x3C, 0x00, 0x04, 0x3C, 0x02, 0x00, 0x03, 0x3C, 0x00, 0x03, 0x34, 0x00, 0x03, 0x10, 0x00},
                 {{0, 0}, {3, 0}, {7, 0}, {10, 4}, {13, 5}}},
        // Records of length 3 or less occupy one step whatever their byte 2.
        // A one-byte record's code is the byte after it.
        {"ShortRecordsTakeOneStep", {0x03, 0x10, 0x09, 0x01, 0x03, 0x10, 0x00}, {{0, 0}, {3, 1}, {4, 2}}},
        // After an indexed record, codes 0x90 and up are skipped without their steps.
        {"SkipPhaseSkipsHighCodes",
                 {0x03, 0x10, 0x00, 0x03, 0xF0, 0x00, 0x03, 0xF9, 0x00, 0x03, 0x20, 0x00, 0x03, 0x95, 0x00, 0x03, 0x30,
                  0x00},
                 {{0, 0}, {15, 1}}},
        // A high code after a record without an entry is read like any other.
        {"HighCodeAfterUnindexedRecordIsIndexed",
                 {0x02, 0x10, 0x03, 0xA0, 0x00, 0x03, 0xA1, 0x00, 0x03, 0x10, 0x00},
                 {{2, 1}, {8, 2}}},
        {"SkippedRecordEndsTheBody", {0x03, 0x10, 0x00, 0x03, 0x95, 0x00}, {{0, 0}}},
        {"SkippedF0RecordEndsTheBody", {0x03, 0x10, 0x00, 0x03, 0xF5, 0x00}, {{0, 0}}},
        // The edges of the skipped codes, and of the codes that drag the next record along.
        {"Code8FIsNotSkipped", {0x03, 0x10, 0x00, 0x03, 0x8F, 0x00}, {{0, 0}, {3, 1}}},
        {"Code90IsSkipped", {0x03, 0x10, 0x00, 0x03, 0x90, 0x00}, {{0, 0}}},
        {"CodeEFSkipsOnlyItself", {0x03, 0x10, 0x00, 0x03, 0xEF, 0x00, 0x03, 0x20, 0x00}, {{0, 0}, {6, 1}}},
        {"CodeF0SkipsTheNext", {0x03, 0x10, 0x00, 0x03, 0xF0, 0x00, 0x03, 0x20, 0x00}, {{0, 0}}},
        {"CodeF9SkipsTheNext", {0x03, 0x10, 0x00, 0x03, 0xF9, 0x00, 0x03, 0x20, 0x00}, {{0, 0}}},
        {"CodeFASkipsOnlyItself", {0x03, 0x10, 0x00, 0x03, 0xFA, 0x00, 0x03, 0x20, 0x00}, {{0, 0}, {6, 1}}},
        // A last record that runs past the end but whose first bytes are inside.
        {"LastRecordRunsPastTheEnd", {0x03, 0x10, 0x00, 0x09, 0x20, 0x01}, {{0, 0}, {3, 1}}},
        {"LastShortRecordRunsPastTheEnd", {0x03, 0x10, 0x00, 0x03, 0x20}, {{0, 0}, {3, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Walked w = Walk(c.body);
        ASSERT_EQ(w.status, Status::kOk);
        EXPECT_EQ(w.entries, c.entries);
    }
}

// Each fails without reading past the body.
TEST(Walk, Failures) {
    const struct {
        const char* name;
        Bytes body;
        Status status;
    } cases[] = {
        {"ZeroLengthFirst", {0x00, 0x10, 0x00}, Status::kRecordLengthZero},
        {"ZeroLengthAfterUnindexed", {0x02, 0x10, 0x00, 0x10}, Status::kRecordLengthZero},
        {"ZeroLengthInSkipPhase", {0x03, 0x10, 0x00, 0x00, 0x95, 0x00}, Status::kRecordLengthZero},
        {"ZeroLengthAfterF0Record", {0x03, 0x10, 0x00, 0x03, 0xF0, 0x00, 0x00, 0x10}, Status::kRecordLengthZero},
        // The code byte of the last record lies past the end of the body.
        {"CodeByteMissing", {0x03, 0x10, 0x00, 0x03}, Status::kRecordCut},
        {"CodeByteMissingAfterUnindexed", {0x02, 0x10, 0x05}, Status::kRecordCut},
        // Length 4 or more: the step-count byte must be inside too.
        {"StepCountMissing", {0x03, 0x10, 0x00, 0x04, 0x20}, Status::kRecordCut},
        {"StepCountMissingFirst", {0x05, 0x10}, Status::kRecordCut},
        // The record the skip phase would read after a 0xF0..0xF9 record.
        {"CodeByteMissingAfterF0Record", {0x03, 0x10, 0x00, 0x03, 0xF0, 0x00, 0x03}, Status::kRecordCut},
        // A zero as the body's last byte: a record of length 0 where a record
        // is read, but a cut one where the skip phase looks at a code first.
        {"ZeroLengthAsTheLastByte", {0x02, 0x10, 0x00}, Status::kRecordLengthZero},
        {"ZeroAsTheLastByteInSkipPhase", {0x03, 0x10, 0x00, 0x00}, Status::kRecordCut},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Walk(c.body).status, c.status);
    }
}

TEST(Walk, StepValuesAndCountersWrapWithoutOverflow) {
    // 300 records of 255 steps each take the step counter past 65,536: the
    // stored Step is the low 16 bits of the full value.
    Bytes body;
    for (int i = 0; i < 300; ++i) body.insert(body.end(), {0x04, 0x10, 0xFF, 0x00});
    const Walked w = Walk(body);
    ASSERT_EQ(w.status, Status::kOk);
    ASSERT_EQ(w.entries.size(), 300u);
    EXPECT_EQ(w.entries[257].step, static_cast<std::uint16_t>(257 * 255));
    EXPECT_EQ(w.entries[299].step, static_cast<std::uint16_t>(299 * 255));
}

}  // namespace
}  // namespace quorvane
