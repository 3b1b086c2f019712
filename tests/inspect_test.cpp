// The inspection library through its C face, linked as a tool links it: kinds,
// refusals and their words, the result bytes against the readers written
// again from their rules, the record view in batches, blocks, entries,
// comment entries and address slots.
#include <gtest/gtest.h>

#include <Quorvane.h>
#include <QuorvaneInspect.h>

#include <cstring>
#include <string>
#include <vector>

#include "Generators.h"
#include "Reference.h"
#include "support/Builders.h"

namespace {

using quorvane::reference::Bytes;
namespace reference = quorvane::reference;
namespace test = quorvane::test;

struct File {
    explicit File(const Bytes& bytes, std::int32_t kind = QV_KIND_AUTO, const char* name = nullptr)
        : f(QvOpen(bytes.data(), bytes.size(), kind, name)) {}
    ~File() { QvClose(f); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    QV_FILE* f;
};

std::string Words(const QV_REFUSAL& r) {
    char small[8];
    const std::size_t n = QvRefusalWords(&r, small, sizeof small);
    std::string words(n, '\0');
    QvRefusalWords(&r, words.data(), n + 1);
    EXPECT_EQ(std::string(small), words.substr(0, sizeof small - 1));  // cut and terminated
    return words;
}

std::vector<QV_RECORD> Records(const File& file, std::uint32_t batchSize, QV_RECORDS_END* end,
                               std::uint64_t stopAfter = ~0ull) {
    struct Context {
        std::vector<QV_RECORD> rows;
        std::uint64_t stopAfter;
        std::uint32_t batchSize;
    } context{{}, stopAfter, batchSize};
    std::vector<QV_RECORD> batch(batchSize);
    const auto sink = [](void* c, const QV_RECORD* records, std::uint32_t count) -> std::int32_t {
        auto* ctx = static_cast<Context*>(c);
        EXPECT_LE(count, ctx->batchSize);
        ctx->rows.insert(ctx->rows.end(), records, records + count);
        return ctx->rows.size() < ctx->stopAfter ? 1 : 0;
    };
    EXPECT_EQ(QvRecords(file.f, sink, &context, batch.data(), batchSize, end), 1);
    return context.rows;
}

TEST(Inspect, KindsAsTheTableHasThem) {
    ASSERT_EQ(QvKindCount(), 3);
    const struct {
        const char* name;
        const char* exportName;
        std::int32_t minimum;
        std::int32_t header;
    } want[] = {{"program", "GetLadderData", 68, 68}, {"comment", "GetLadderCommentData", 72, 72},
                {"parameter", "GetLadderAddressData", 257, 0}};
    for (std::int32_t k = 0; k < QvKindCount(); ++k) {
        EXPECT_STREQ(QvKindName(k), want[k].name);
        EXPECT_STREQ(QvKindExport(k), want[k].exportName);
        EXPECT_EQ(QvKindMinimumSize(k), want[k].minimum);
        EXPECT_EQ(QvKindHeaderSize(k), want[k].header);
        EXPECT_EQ(QvKindNamed(want[k].name), k);
    }
    EXPECT_EQ(QvKindName(3), nullptr);
    EXPECT_EQ(QvKindName(-1), nullptr);
    EXPECT_EQ(QvKindNamed("programs"), QV_KIND_NONE);
    EXPECT_EQ(QvKindNamed(nullptr), QV_KIND_NONE);
    EXPECT_EQ(QvVersion(), 10000);
}

// The result bytes and what the export stores, against the readers written
// again, on generated files of every kind and shape, each read as its kind
// and told by content.
TEST(Inspect, ResultsAreTheReadersToTheByte) {
    int read = 0;
    for (reference::Kind kind : reference::kKinds) {
        for (reference::Shape shape : reference::kShapes) {
            reference::Rng rng(0x1A5'0000u + 16u * static_cast<unsigned>(kind) + static_cast<unsigned>(shape));
            for (int i = 0; i < 1000; ++i) {
                const Bytes f = reference::Generate(kind, shape, rng);
                const reference::Outcome want = reference::Read(kind, f);
                const File file(f, QvKindNamed(reference::Name(kind)));
                std::int32_t length = -1;
                const std::uint8_t* data = QvResult(file.f, &length);
                QV_REFUSAL why;
                QvRefusal(file.f, &why);
                reference::Outcome got;
                got.null = data == nullptr;
                got.lengthStored = data != nullptr || why.StoresZeroLength != 0;
                got.length = data != nullptr ? length : 0;
                if (data != nullptr) got.bytes.assign(data, data + length);
                ASSERT_EQ(got, want) << reference::Name(kind) << " " << reference::Name(shape) << " file " << i
                                     << "\n  inspect:   " << reference::Describe(got, &want)
                                     << "\n  reference: " << reference::Describe(want, &got);
                EXPECT_EQ(why.Status == QV_OK, data != nullptr);
                read += data != nullptr ? 1 : 0;
                // Told by content, a file that its kind's reader reads is read as that kind.
                if (shape == reference::Shape::kValid && data != nullptr) {
                    const File told(f);
                    EXPECT_EQ(QvFileKind(told.f), QvKindNamed(reference::Name(kind)));
                }
            }
        }
    }
    EXPECT_GT(read, 3000);
}

// A file no reader accepts: no kind, and each reader's reason in its words.
TEST(Inspect, EachReadersReasonForAFileNoneAccepts) {
    const Bytes f = test::Cut(test::MinimalProgramFile(), 60);
    const File file(f);
    EXPECT_EQ(QvFileKind(file.f), QV_KIND_NONE);
    std::int32_t length = 12345;
    EXPECT_EQ(QvResult(file.f, &length), nullptr);
    EXPECT_EQ(length, 12345);
    const char* want[] = {"the file is too short: 60 bytes, where at least 68 are needed",
                          "the file is too short: 60 bytes, where at least 72 are needed",
                          "the file is too short: 60 bytes, where at least 257 are needed"};
    for (std::int32_t k = 0; k < QvKindCount(); ++k) {
        QV_REFUSAL why;
        EXPECT_EQ(QvVerdict(file.f, k, &why), QV_FIT_REFUSED);
        EXPECT_STREQ(QvStatusCode(why.Status), "too_short");
        EXPECT_STREQ(QvPlaceCode(why.Place), "file_size");
        EXPECT_EQ(Words(why), want[k]);
    }
    // A kind asked for is not told: there are no verdicts.
    const File asked(f, QV_KIND_PROGRAM);
    EXPECT_EQ(QvVerdict(asked.f, QV_KIND_PROGRAM, nullptr), QV_FIT_NOT_TRIED);
}

// Refusals with where they happened, in words, with what the export stores.
TEST(Inspect, RefusalsSayWhere) {
    const struct {
        Bytes file;
        const char* code;
        const char* place;
        int storesZero;
        const char* words;
    } cases[] = {
        {test::ProgramFile({}, 2), "not_a_program", "file_offset", 1, "header byte 42 is 2, not 1: not a program file"},
        {test::ProgramFile({0x03, 0x38, 0x00, 0x00, 0x00}), "record_length_zero", "body_offset", 1,
         "a record has length 0: the record at body offset 3 (file offset 71) has length byte 0"},
        {test::ProgramFile(test::Records5({0, 0, 70})), "block_not_closed", "entry", 1,
         "a circuit block cannot be closed: its scan stopped at entry 3 with 2 open branches"},
        {test::ParameterFile({test::Bytes(20, 0x41)}), "no_settings_block", "file_offset", 0,
         "no settings block at or after offset 256: the search from offset 256 reached the end of the file at offset 276"},
    };
    for (const auto& c : cases) {
        // Read as their kind: the other readers refuse these files in their own ways.
        const File asItsKind(c.file, c.code == std::string("no_settings_block") ? QV_KIND_PARAMETER : QV_KIND_PROGRAM);
        QV_REFUSAL why;
        QvRefusal(asItsKind.f, &why);
        EXPECT_STREQ(QvStatusCode(why.Status), c.code);
        EXPECT_STREQ(QvPlaceCode(why.Place), c.place);
        EXPECT_EQ(why.StoresZeroLength, c.storesZero);
        EXPECT_EQ(Words(why), c.words);
    }
}

// The record view in batches of any size tells the same records, and stops
// when the sink says so.
TEST(Inspect, RecordsInBatches) {
    reference::Rng rng(77);
    const Bytes f = reference::ProgramOfBlocks(400, rng);
    const File file(f, QV_KIND_PROGRAM);
    QV_RECORDS_END end;
    const std::vector<QV_RECORD> whole = Records(file, 4096, &end);
    EXPECT_EQ(end.Refusal.Status, QV_OK);
    EXPECT_EQ(std::uint64_t{end.Records}, whole.size());
    EXPECT_EQ(end.Stopped, 0);
    QV_PROGRAM program;
    ASSERT_EQ(QvProgram(file.f, &program), 1);
    EXPECT_EQ(end.Entries, program.Entries);
    EXPECT_EQ(end.Blocks, program.Blocks);
    EXPECT_EQ(std::uint64_t{end.Reached}, program.BodyLength);
    for (std::uint32_t size : {1u, 3u, 64u}) {
        QV_RECORDS_END e;
        const std::vector<QV_RECORD> rows = Records(file, size, &e);
        ASSERT_EQ(rows.size(), whole.size());
        EXPECT_EQ(std::memcmp(rows.data(), whole.data(), rows.size() * sizeof(QV_RECORD)), 0) << "batches of " << size;
    }
    QV_RECORDS_END stopped;
    const std::vector<QV_RECORD> some = Records(file, 10, &stopped, 25);
    EXPECT_EQ(stopped.Stopped, 1);
    EXPECT_EQ(some.size(), 30u);  // the batch in which the sink said stop
    // The entries among the records are the result's entries.
    std::vector<QV_ENTRY> entries(program.Entries);
    ASSERT_EQ(QvEntries(file.f, 1, entries.data(), program.Entries), program.Entries);
    std::uint32_t e = 0;
    for (const QV_RECORD& r : whole) {
        if (r.Use != QV_USE_INDEXED) continue;
        ASSERT_LT(e, entries.size());
        EXPECT_EQ(r.Entry, entries[e].Index);
        EXPECT_EQ(r.Offset, entries[e].Offset);
        EXPECT_EQ(static_cast<std::uint16_t>(r.Step), entries[e].Step);
        EXPECT_EQ(r.Flags, entries[e].Flags);
        EXPECT_EQ(r.Block, entries[e].Block);
        ++e;
    }
    EXPECT_EQ(e, program.Entries);
}

// A refused program's records up to where the marking stopped, and why.
TEST(Inspect, RecordsOfARefusedProgram) {
    const Bytes f = test::ProgramFile(test::Records5({56, 0, 0, 70, 6}));
    const File file(f, QV_KIND_PROGRAM);
    EXPECT_EQ(QvResult(file.f, nullptr), nullptr);
    QV_RECORDS_END end;
    const std::vector<QV_RECORD> rows = Records(file, 16, &end);
    EXPECT_STREQ(QvStatusCode(end.Refusal.Status), "block_not_closed");
    EXPECT_EQ(std::uint64_t{end.Refusal.Where}, 4u);  // the entry of code 70, with two branches open
    EXPECT_EQ(std::int64_t{end.Refusal.Value}, 2);
    ASSERT_EQ(rows.size(), 5u);
    const std::uint32_t blocks[] = {1, 2, 2, 2, 0};
    const std::int32_t open[] = {0, 1, 2, 2, 0};
    for (std::size_t k = 0; k < rows.size(); ++k) {
        EXPECT_EQ(rows[k].Block, blocks[k]) << "record " << k;
        EXPECT_EQ(rows[k].Open, open[k]) << "record " << k;
    }
}

TEST(Inspect, BlocksFromAnyNumber) {
    reference::Rng rng(5);
    const Bytes f = reference::ProgramOfBlocks(300, rng);
    const File file(f);
    ASSERT_EQ(QvFileKind(file.f), QV_KIND_PROGRAM);
    QV_PROGRAM program;
    ASSERT_EQ(QvProgram(file.f, &program), 1);
    std::vector<QV_BLOCK> all(program.Blocks + 5);
    ASSERT_EQ(QvBlocks(file.f, 1, all.data(), static_cast<std::uint32_t>(all.size())), program.Blocks);
    std::uint32_t next = 1;
    for (std::uint32_t b = 0; b < program.Blocks; ++b) {
        EXPECT_EQ(all[b].Number, b + 1);
        EXPECT_EQ(all[b].FirstEntry, next);
        next = all[b].LastEntry + 1;
        QV_BLOCK one;
        ASSERT_EQ(QvBlocks(file.f, b + 1, &one, 1), 1u);
        EXPECT_EQ(std::memcmp(&one, &all[b], sizeof one), 0);
    }
    EXPECT_EQ(next, program.Entries + 1);
    EXPECT_EQ(all[program.Blocks - 1].ProgramEnd, 1);
    QV_BLOCK none;
    EXPECT_EQ(QvBlocks(file.f, program.Blocks + 1, &none, 1), 0u);
    EXPECT_EQ(QvBlocks(file.f, 0, &none, 1), 0u);
}

TEST(Inspect, CommentEntriesAndTheirSlots) {
    // Two entries, the second blank: only the first's slots are copied.
    const Bytes f = test::CommentFile(test::CommentBodyOfWidth({{"X0", 2}, test::BlankCommentEntry(), {"X2", 1}}, 40));
    const File file(f);
    ASSERT_EQ(QvFileKind(file.f), QV_KIND_COMMENT);
    QV_COMMENTS c;
    ASSERT_EQ(QvComments(file.f, &c), 1);
    EXPECT_EQ(c.EntryCount, 3);
    EXPECT_EQ(c.SlotWidth, 32);
    EXPECT_EQ(c.CopiedSlots, 2u);
    QV_COMMENT_ENTRY entries[4];
    ASSERT_EQ(QvCommentEntries(file.f, 0, entries, 4), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(entries[0].Label), 6), "X0    ");
    EXPECT_EQ(entries[0].SlotsHeld, 2u);
    EXPECT_EQ(entries[0].Blank, 0);
    EXPECT_EQ(entries[1].Blank, 1);
    EXPECT_EQ(entries[1].SlotsHeld, 0u);
    EXPECT_EQ(std::uint64_t{entries[2].FirstSlot}, 2u + 0x2020u);
    EXPECT_EQ(entries[2].SlotsHeld, 0u);
    std::int32_t width = 0;
    const std::uint8_t* slot = QvCommentSlot(file.f, 1, &width);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(width, 32);
    EXPECT_EQ(QvCommentSlot(file.f, 2, &width), nullptr);
}

TEST(Inspect, AddressSlotsAndWhatWroteThem) {
    // A record that sets slot 20 to 300, then a block whose entries write slots 3, 11, 12 and 0.
    const Bytes f = test::ParameterFile({test::FormRecord(0x02, 0x31, 300),
                                         test::SettingsBlock({test::SettingEntry(0xC2, 0x1234, 1), test::SettingEntry(0xA8, 7)})});
    const File file(f);
    ASSERT_EQ(QvFileKind(file.f), QV_KIND_PARAMETER);
    QV_ADDRESSES a;
    ASSERT_EQ(QvAddresses(file.f, &a), 1);
    EXPECT_EQ(std::uint64_t{a.Record}, 256u);
    EXPECT_EQ(std::uint64_t{a.Block}, 272u);
    EXPECT_EQ(a.Count, 2u);
    EXPECT_EQ(a.EntriesApplied, 2u);
    QV_ADDRESS_SLOT slots[ADDR_SLOT_COUNT];
    ASSERT_EQ(QvAddressSlots(file.f, slots), 1);
    EXPECT_EQ(slots[20].Value, 300);
    EXPECT_EQ(std::uint64_t{slots[20].WrittenAt}, 256u);
    EXPECT_EQ(slots[20].Group, QV_SLOT_RECORD);
    EXPECT_EQ(slots[3].Value, 0x1234);
    EXPECT_EQ(std::uint64_t{slots[3].WrittenAt}, 272u + 8);
    EXPECT_EQ(slots[12].Group, QV_SLOT_COPY);
    EXPECT_EQ(slots[12].CopyOf, 3);
    EXPECT_EQ(std::uint64_t{slots[12].WrittenAt}, 272u + 8);
    EXPECT_EQ(std::uint64_t{slots[0].WrittenAt}, 272u + 12);
    EXPECT_EQ(slots[2].Group, QV_SLOT_FIXED);
    EXPECT_EQ(slots[2].Value, 1024);
    EXPECT_EQ(std::uint64_t{slots[2].WrittenAt}, 0u);
    EXPECT_STREQ(QvSlotName(3), "CODE_194");
    EXPECT_STREQ(QvSlotName(12), "COPY_194_B");
    EXPECT_STREQ(QvSlotName(20), "RECORD");
    EXPECT_STREQ(QvSlotName(24), "FIXED_24");
    EXPECT_EQ(QvSlotName(25), nullptr);
}

// Whatever a caller passes that is not a file of the kind asked: nothing
// read, nothing written, no crash.
TEST(Inspect, CallsOnTheWrongKindOrNothing) {
    const Bytes f = test::MinimalCommentFile();
    const File file(f);
    QV_PROGRAM program;
    QV_ENTRY entry;
    QV_BLOCK block;
    QV_ADDRESSES a;
    QV_ADDRESS_SLOT slots[ADDR_SLOT_COUNT];
    EXPECT_EQ(QvProgram(file.f, &program), 0);
    EXPECT_EQ(QvEntries(file.f, 1, &entry, 1), 0u);
    EXPECT_EQ(QvBlocks(file.f, 1, &block, 1), 0u);
    EXPECT_EQ(QvAddresses(file.f, &a), 0);
    EXPECT_EQ(QvAddressSlots(file.f, slots), 0);
    EXPECT_EQ(QvRecords(file.f, [](void*, const QV_RECORD*, std::uint32_t) { return 1; }, nullptr, nullptr, 0, nullptr), 0);
    EXPECT_EQ(QvProgram(nullptr, &program), 0);
    EXPECT_EQ(QvFileKind(nullptr), QV_KIND_NONE);
    EXPECT_EQ(QvResult(nullptr, nullptr), nullptr);
    EXPECT_EQ(QvRefusalWords(nullptr, nullptr, 0), 0u);
    QvClose(nullptr);
    const File empty(Bytes{});
    EXPECT_EQ(QvFileKind(empty.f), QV_KIND_NONE);
}

}  // namespace
