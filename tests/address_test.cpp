#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "address/AddressReader.h"
#include "address/AddressScan.h"
#include "kinds/Refusals.h"
#include "support/Builders.h"
#include "support/TempDir.h"

namespace quorvane::test {
namespace {

constexpr std::size_t kFirstExamined = kAddressScanStart;  // the builders put their parts from here on
constexpr std::size_t kSlotCount = ADDR_SLOT_COUNT;
constexpr std::size_t kTableSize = ADDR_TABLE_SIZE;
constexpr std::size_t kRecordSize = kFormRecordSize;
constexpr std::size_t kBlockHeadSize = kSettingsHeadSize;
constexpr std::size_t kEntrySize = kSettingSize;

// Slot numbers named where a test is about them.
constexpr std::size_t kSlot20 = 20;

using Slots = std::array<std::uint16_t, kSlotCount>;

struct SlotValue {
    std::size_t slot;
    std::uint16_t value;
};

// The table before anything is read: slots 2 and 5 hold 1024, 16 and 17
// hold 2048, all others 0; then the given changes.
Slots Table(std::initializer_list<SlotValue> changes = {}) {
    Slots s{};
    s[2] = s[5] = 1024;
    s[16] = s[17] = 2048;
    for (const SlotValue& c : changes) s[c.slot] = c.value;
    return s;
}

Bytes TableBytes(const Slots& s) {
    Bytes b;
    for (std::size_t k = 0; k < kSlotCount; ++k) Put16(b, 2 * k, s[k]);
    return b;
}

// Parses a copy of file in a heap block of exactly its size, so that under
// AddressSanitizer any read past its end is caught.
ReadResult Parse(const Bytes& file) {
    const Bytes exact(file.begin(), file.end());
    return ParseParameter(ByteView(exact.data(), exact.size()));
}

struct Case {
    std::string name;
    Bytes file;
    Status status;
    Slots slots;  // on kOk
};

Case Ok(std::string name, Bytes file, Slots slots) { return {std::move(name), std::move(file), Status::kOk, slots}; }
Case Fails(std::string name, Bytes file, Status status) { return {std::move(name), std::move(file), status, Table()}; }

void Check(const Case& c) {
    SCOPED_TRACE(c.name);
    const ReadResult r = Parse(c.file);
    ASSERT_EQ(r.status, c.status) << Describe(r.status);
    if (c.status != Status::kOk) {
        EXPECT_EQ(r.block, nullptr);
        return;
    }
    ASSERT_EQ(r.length, static_cast<std::int32_t>(kTableSize));
    EXPECT_EQ(Hex(ResultBytes(r)), Hex(TableBytes(c.slots)));
}

// A refusal says where: the size against the minimum, or how far the search ran.
TEST(AddressScan, RefusalsSayWhere) {
    const ReadResult tooShort = Parse(Bytes(256, 0x00));
    EXPECT_EQ(tooShort.place, Place::kFileSize);
    EXPECT_EQ(tooShort.where, 256u);
    EXPECT_EQ(tooShort.value, 257);
    const ReadResult none = Parse(Bytes(300, 0x00));
    EXPECT_EQ(none.status, Status::kNoSettingsBlock);
    EXPECT_EQ(none.place, Place::kFileOffset);
    EXPECT_EQ(none.where, 300u);
    EXPECT_EQ(none.value, 256);
}

TEST(AddressScan, FindsTheFirstSettingsBlockFrom256) {
    const Bytes minimal = ParameterFile({SettingsBlock({})});  // 264 bytes: 00 00 06 00 00 20 00 00 at 256
    const Case cases[] = {
        Ok("the minimal file: a block without entries at 256", minimal, Table()),
        Fails("the minimal file cut to 262 bytes", Cut(minimal, 262), Status::kNoSettingsBlock),
        Fails("256 bytes", Bytes(256, 0x00), Status::kTooShort),
        Fails("no bytes", Bytes(), Status::kTooShort),
        Fails("257 bytes without a block", Bytes(257, 0x00), Status::kNoSettingsBlock),
        Fails("00 11 at 256: a record, not a block", Overwrite(minimal, 256, {0x00, 0x11}),
              Status::kNoSettingsBlock),
        Ok("block bytes 0, 1 and 7 are not examined",
           ParameterFile({{0xFF, 0xFF, 0x06, 0x00, 0x00, 0x20, 0x00, 0xFF}}), Table()),
        Ok("a block at an odd offset", ParameterFile({{0x00}, SettingsBlock({})}), Table()),
        Ok("a block at 255 is not seen",
           Concat({Bytes(255, 0x00), SettingsBlock({SettingEntry(0xA8, 0x0707)}), SettingsBlock({})}), Table()),
        Ok("a record before 256 is not seen", Overwrite(minimal, 100, FormRecord(0x01, 0x31)), Table()),
        Ok("only the first of two blocks is used",
           ParameterFile({SettingsBlock({SettingEntry(0xA8, 1)}), SettingsBlock({SettingEntry(0xA8, 2), SettingEntry(0xB4, 3)})}), Table({{0, 1}})),
        Ok("count 62 with byte 2 = 254 is walked in full", [] {
               std::vector<Bytes> entries;
               for (std::uint16_t k = 0; k < 61; ++k) entries.push_back(SettingEntry(0x90, k));
               entries.push_back(SettingEntry(0xA8, 0x3E3E));
               return ParameterFile({SettingsBlock(entries)});
           }(), Table({{6, 60}, {0, 0x3E3E}})),
        // 4 x count + 6 must not be taken in 8 bits (nor count as signed).
        Fails("count 63, byte 2 = 2", ParameterFile({SettingsHead(63, 2), Bytes(63 * kEntrySize, 0x00)}),
              Status::kNoSettingsBlock),
        Fails("count 64, byte 2 = 6", ParameterFile({SettingsHead(64, 6), Bytes(64 * kEntrySize, 0x00)}),
              Status::kNoSettingsBlock),
        Fails("count 255, byte 2 = 2", ParameterFile({SettingsHead(255, 2), Bytes(255 * kEntrySize, 0x00)}),
              Status::kNoSettingsBlock),
        Fails("count 0, byte 2 = 7", ParameterFile({SettingsHead(0, 7)}), Status::kNoSettingsBlock),
        Fails("block byte 3 = 01", Overwrite(minimal, 259, {0x01}), Status::kNoSettingsBlock),
        Fails("block byte 4 = 01", Overwrite(minimal, 260, {0x01}), Status::kNoSettingsBlock),
        Fails("block byte 5 = 21", Overwrite(minimal, 261, {0x21}), Status::kNoSettingsBlock),
    };
    for (const Case& c : cases) Check(c);
}

TEST(AddressRecords, SetSlot20AheadOfTheBlock) {
    // A record at 256 whose unexamined bytes 4-10 hold an empty settings block (at 260).
    const Bytes blockInRecord = ParameterFile({Overwrite(FormRecord(0x02, 0x31, 0x1234), 4, SettingsBlock({}))});
    const Case cases[] = {
        Ok("02 31 with value 300", ParameterFile({FormRecord(0x02, 0x31, 300), SettingsBlock({})}), Table({{kSlot20, 300}})),
        Ok("the later record decides: 01 33, then 00 30",
           ParameterFile({FormRecord(0x01, 0x33), FormRecord(0x00, 0x30), SettingsBlock({})}), Table({{kSlot20, 0}})),
        Ok("the later record decides: 00 30, then 01 33",
           ParameterFile({FormRecord(0x00, 0x30), FormRecord(0x01, 0x33), SettingsBlock({})}), Table({{kSlot20, 1}})),
        Ok("00 31 has no effect", ParameterFile({FormRecord(0x02, 0x31, 300), FormRecord(0x00, 0x31), SettingsBlock({})}),
           Table({{kSlot20, 300}})),
        Ok("a record after the block has no effect", ParameterFile({SettingsBlock({}), FormRecord(0x02, 0x31, 300)}), Table()),
        Fails("records without a block", ParameterFile({FormRecord(0x02, 0x31, 300), Bytes(8, 0x00)}),
              Status::kNoSettingsBlock),
        Ok("a record inside a record's unexamined bytes is tested too",
           ParameterFile({Overwrite(FormRecord(0x02, 0x31, 300), 4, FormRecord(0x01, 0x31)), SettingsBlock({})}),
           Table({{kSlot20, 1}})),
        // The block at 260 is found; the record's value at 270-271 lies inside or not.
        Ok("a block inside a record; the value's bytes inside", blockInRecord, Table({{kSlot20, 0x1234}})),
        Ok("a block inside a record; the value's second byte outside",
           Cut(blockInRecord, kFirstExamined + kRecordSize - 1), Table()),
        Ok("a block inside a record; earlier value kept when the value is cut",
           Cut(ParameterFile({FormRecord(0x01, 0x32), Overwrite(FormRecord(0x02, 0x31, 0x1234), 4, SettingsBlock({}))}),
               kFirstExamined + 2 * kRecordSize - 1),
           Table({{kSlot20, 1}})),
    };
    for (const Case& c : cases) Check(c);
}

// Every pair of form byte and form character against the seven forms that
// have an effect: slot 20 first gets 0xBEEF from one record, then the pair's
// record (value 0x1234) follows.
TEST(AddressRecords, EveryFormPair) {
    const std::map<std::pair<int, int>, std::uint16_t> effect = {
        {{0x00, '0'}, 0},      {{0x01, '1'}, 1},      {{0x01, '2'}, 1},      {{0x01, '3'}, 1},
        {{0x02, '1'}, 0x1234}, {{0x02, '2'}, 0x1234}, {{0x02, '3'}, 0x1234},
    };
    const Bytes before = FormRecord(0x02, 0x31, 0xBEEF);
    int failures = 0;
    for (int formByte = 0; formByte < 256 && failures < 5; ++formByte) {
        for (int formChar = 0; formChar < 256 && failures < 5; ++formChar) {
            const Bytes file = ParameterFile(
                {before,
                 FormRecord(static_cast<std::uint8_t>(formByte), static_cast<std::uint8_t>(formChar), 0x1234),
                 SettingsBlock({})});
            const auto it = effect.find({formByte, formChar});
            const std::uint16_t expected = it == effect.end() ? 0xBEEF : it->second;
            const ReadResult r = Parse(file);
            const Bytes got = ResultBytes(r);
            if (got.size() != kTableSize || Get16(got.data() + 2 * kSlot20) != expected) {
                ++failures;
                ADD_FAILURE() << "form " << Hex({static_cast<std::uint8_t>(formByte),
                                                static_cast<std::uint8_t>(formChar)})
                              << ": table " << Hex(got) << ", slot 20 should be " << expected;
            }
        }
    }
}

TEST(AddressEntries, WriteTheirSlots) {
    const Case cases[] = {
        Ok("C2 01 34 12 fills slots 3, 11 and 12", ParameterFile({SettingsBlock({SettingEntry(0xC2, 0x1234, 1)})}),
           Table({{3, 0x1234}, {11, 0x1234}, {12, 0x1234}})),
        Ok("C5 00 78 56 fills slots 4, 13 and 14", ParameterFile({SettingsBlock({SettingEntry(0xC5, 0x5678)})}),
           Table({{4, 0x5678}, {13, 0x5678}, {14, 0x5678}})),
        Ok("a second C2 sets the copy slots again",
           ParameterFile({SettingsBlock({SettingEntry(0xC2, 0x1111), SettingEntry(0xC5, 0x3333), SettingEntry(0xC2, 0x2222)})}),
           Table({{3, 0x2222}, {11, 0x2222}, {12, 0x2222}, {4, 0x3333}, {13, 0x3333}, {14, 0x3333}})),
        Ok("two entries with code 168: the second wins",
           ParameterFile({SettingsBlock({SettingEntry(0xA8, 0x0101), SettingEntry(0xA8, 0x0202)})}), Table({{0, 0x0202}})),
        Ok("byte 1 = 2 is passed over, the next applied",
           ParameterFile({SettingsBlock({SettingEntry(0xA8, 5, 2), SettingEntry(0xB4, 6)})}), Table({{1, 6}})),
        Ok("byte 1 = 80 is passed over (unsigned)",
           ParameterFile({SettingsBlock({SettingEntry(0xA8, 5, 0x80), SettingEntry(0xB4, 6)})}), Table({{1, 6}})),
        Ok("code 150 is passed over, the next applied",
           ParameterFile({SettingsBlock({SettingEntry(150, 5), SettingEntry(0xB4, 6)})}), Table({{1, 6}})),
        Ok("a passed-over entry still counts toward count",
           ParameterFile({SettingsBlock({SettingEntry(150, 5)}), SettingEntry(0xA8, 9)}), Table()),
    };
    for (const Case& c : cases) Check(c);
}

// Every entry code, with byte 1 = 0 and 1, against the list of codes and
// the slots each one writes.
TEST(AddressEntries, EveryCode) {
    const std::map<int, std::vector<std::size_t>> slotsOf = {
        {144, {6}},  {146, {7}},  {156, {9}},  {157, {10}},         {160, {8}},          {161, {18}},
        {168, {0}},  {180, {1}},  {181, {19}}, {194, {3, 11, 12}}, {197, {4, 13, 14}},
    };
    constexpr std::uint16_t kValue = 0xA55A;
    for (int code = 0; code < 256; ++code) {
        for (std::uint8_t byte1 : {0, 1}) {
            Slots expected = Table();
            const auto it = slotsOf.find(code);
            if (it != slotsOf.end()) {
                for (std::size_t slot : it->second) expected[slot] = kValue;
            }
            Check(Ok("code " + std::to_string(code) + ", byte 1 = " + std::to_string(byte1),
                     ParameterFile({SettingsBlock({SettingEntry(static_cast<std::uint8_t>(code), kValue, byte1)})}), expected));
        }
    }
}

// Each structure cut short at the end of an exactly-sized file: every test
// that would need a byte past the end fails, and nothing reads it.
TEST(AddressBounds, StructuresInTheLastBytes) {
    const Case cases[] = {
        Fails("a record mark in the last two bytes", ParameterFile({{0x00, 0x11}}), Status::kNoSettingsBlock),
        Fails("a record without its form character", ParameterFile({{0x00, 0x11, 0x02}}),
              Status::kNoSettingsBlock),
        Fails("a record without the last byte of its value", ParameterFile({Cut(FormRecord(0x02, 0x31, 300), 15)}),
              Status::kNoSettingsBlock),
        Fails("a block head without its count", ParameterFile({Cut(SettingsHead(0), 6)}), Status::kNoSettingsBlock),
        Ok("a block head without byte 7 and count 0", ParameterFile({Cut(SettingsHead(0), 7)}), Table()),
        Ok("an entry without its last byte", ParameterFile({Cut(SettingsBlock({SettingEntry(0xA8, 1)}), kBlockHeadSize + 3)}),
           Table()),
    };
    for (const Case& c : cases) Check(c);
}

// A file cut at every length: a record at 256 (value at 270-271), a block at
// 272 (head to 279) with three entries at 280, 284 and 288, 292 bytes in all.
// Entries are applied exactly when they lie wholly inside.
TEST(AddressBounds, EveryCutOfAFile) {
    const Bytes file = ParameterFile(
        {FormRecord(0x02, 0x31, 0x0102), SettingsBlock({SettingEntry(0xA8, 0x1111), SettingEntry(0xB4, 0x2222), SettingEntry(0xC2, 0x3333)})});
    const std::size_t blockAt = kFirstExamined + kRecordSize;
    const std::size_t entriesAt = blockAt + kBlockHeadSize;
    ASSERT_EQ(file.size(), entriesAt + 3 * kEntrySize);
    for (std::size_t n = 0; n <= file.size(); ++n) {
        Slots slots = Table({{kSlot20, 0x0102}});
        if (n >= entriesAt + 1 * kEntrySize) slots[0] = 0x1111;
        if (n >= entriesAt + 2 * kEntrySize) slots[1] = 0x2222;
        if (n >= entriesAt + 3 * kEntrySize) slots[3] = slots[11] = slots[12] = 0x3333;
        const std::string name = "cut to " + std::to_string(n);
        if (n <= kFirstExamined) {
            Check(Fails(name, Cut(file, n), Status::kTooShort));
        } else if (n < blockAt + 7) {
            Check(Fails(name, Cut(file, n), Status::kNoSettingsBlock));
        } else {
            Check(Ok(name, Cut(file, n), slots));
        }
    }
}

// A file that writes every slot that can be written.
Bytes FullFile() {
    // Each value's low byte is its entry code, its high byte 5A.
    std::vector<Bytes> entries;
    for (std::uint8_t code : {0xA8, 0xB4, 0xC2, 0xC5, 0x90, 0x92, 0xA0, 0x9C, 0x9D, 0xA1, 0xB5}) {
        entries.push_back(SettingEntry(code, static_cast<std::uint16_t>(0x5A00 | code)));
    }
    return ParameterFile({FormRecord(0x02, 0x33, 300), SettingsBlock(entries)});
}

TEST(AddressGolden, EverySlotWritten) {
    const ReadResult r = Parse(FullFile());
    ASSERT_EQ(r.status, Status::kOk);
    ASSERT_EQ(r.length, 50);
    EXPECT_EQ(Hex(ResultBytes(r)),
              "A8 5A B4 5A "        // slots 0, 1: codes 168, 180
              "00 04 "              // slot 2: 1024
              "C2 5A C5 5A "        // slots 3, 4: codes 194, 197
              "00 04 "              // slot 5: 1024
              "90 5A 92 5A A0 5A "  // slots 6, 7, 8: codes 144, 146, 160
              "9C 5A 9D 5A "        // slots 9, 10: codes 156, 157
              "C2 5A C2 5A "        // slots 11, 12: slot 3 again
              "C5 5A C5 5A "        // slots 13, 14: slot 4 again
              "00 00 "              // slot 15
              "00 08 00 08 "        // slots 16, 17: 2048
              "A1 5A B5 5A "        // slots 18, 19: codes 161, 181
              "2C 01 "              // slot 20: the record's value, 300
              "00 00 00 00 00 00 00 00");  // slots 21 to 24
}

TEST(AddressFile, ReadsTheWholeFile) {
    TempDir dir;
    const Bytes file = FullFile();
    const ReadResult r = ReadParameterFile(dir.Write("full.bin", file).c_str());
    ASSERT_EQ(r.status, Status::kOk);
    EXPECT_EQ(Hex(ResultBytes(r)), Hex(ResultBytes(Parse(file))));
}

TEST(AddressFile, RefusesWhatCannotBeRead) {
    TempDir dir;
    const std::string missing = dir.Path("missing.bin");
    EXPECT_EQ(ReadParameterFile(missing.c_str()).status, Status::kTooShort);
    ASSERT_TRUE(TempDir::Exists(missing));  // the open created it, empty
    EXPECT_EQ(TempDir::SizeOf(missing), 0u);

    EXPECT_EQ(ReadParameterFile(dir.Write("short.bin", Bytes(256, 0x00)).c_str()).status, Status::kTooShort);
    EXPECT_EQ(ReadParameterFile(dir.Write("none.bin", Bytes(300, 0x00)).c_str()).status, Status::kNoSettingsBlock);
    // A folder cannot be opened: its size reads as -1.
    EXPECT_EQ(ReadParameterFile(dir.Path("").c_str()).status, Status::kTooShort);
}

}  // namespace
}  // namespace quorvane::test

namespace quorvane {
namespace {

// The vector paths this build and this processor run.
std::vector<ScanPath> VectorPathsHere() {
    std::vector<ScanPath> paths;
    for (const ScanPath path : {ScanPath::kVector, ScanPath::kWideVector}) {
        if (ScanPathAvailable(path)) paths.push_back(path);
    }
    return paths;
}
const char* PathName(ScanPath path) { return path == ScanPath::kWideVector ? "32 offsets at a time" : "16 offsets at a time"; }

// The scan's paths, the portable one and those that test 16 or 32 offsets
// at a time, on generated files: random bytes, and files dense in what the
// scan looks for (record marks with every form, blanks, block tags whose
// length byte misses, zeros), with a block or none, at every alignment of
// the end. All must find the same block and leave slot 20 the same.
TEST(AddressScanPaths, VectorAndPortableAgree) {
    const std::vector<ScanPath> paths = VectorPathsHere();
    if (paths.empty()) GTEST_SKIP() << "no vector path on this processor";
    std::mt19937 rng(20261222);
    const auto below = [&rng](std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); };
    int found = 0;
    for (int file = 0; file < 3000; ++file) {
        test::Bytes f(256 + below(600), 0);
        for (std::size_t i = 0; i < f.size(); ++i) f[i] = static_cast<std::uint8_t>(rng());
        if (file % 2 == 1) {
            // Tokens at random places: a mark with a form, a tag with a length byte that may fit, blanks, zeros.
            static const std::uint8_t kFormBytes[] = {0x00, 0x01, 0x02, 0x03};
            static const std::uint8_t kFormChars[] = {0x30, 0x31, 0x32, 0x33, 0x34};
            for (int t = 0; t < 40; ++t) {
                const std::size_t at = 250 + below(static_cast<std::uint32_t>(f.size() - 250));
                const std::uint8_t count = static_cast<std::uint8_t>(below(70));
                test::Bytes token;
                switch (below(4)) {
                    case 0: token = {0x00, 0x11, kFormBytes[below(4)], kFormChars[below(5)]}; break;
                    case 1:
                        token = {static_cast<std::uint8_t>(below(2) ? 0x00 : 0x07), 0x11,
                                 static_cast<std::uint8_t>(4 * count + 6 + (below(4) == 0 ? 0 : 1)), 0x00, 0x00, 0x20, count};
                        break;
                    case 2: token = test::Bytes(1 + below(12), 0x20); break;
                    default: token = test::Bytes(1 + below(6), 0x00); break;
                }
                for (std::size_t k = 0; k < token.size() && at + k < f.size(); ++k) f[at + k] = token[k];
            }
        }
        const ByteView view(f.data(), f.size());
        const ScanEnd p = ScanForSettingsBlock(view, ScanPath::kPortable);
        for (const ScanPath path : paths) {
            const ScanEnd v = ScanForSettingsBlock(view, path);
            ASSERT_EQ(p.block, v.block) << PathName(path) << ", file " << file << ": " << test::Hex(f);
            ASSERT_EQ(p.record, v.record) << PathName(path) << ", file " << file;
            ASSERT_EQ(p.value, v.value) << PathName(path) << ", file " << file;
        }
        found += p.block != 0;
    }
    EXPECT_GT(found, 300);  // blocks found often enough for the comparison to mean something
}

// The vector path finds the block first and looks for the last record with
// an effect afterwards, down from the block. Here that record stands far
// below it, with marks whose forms may have an effect but have none in
// between (00 11 00 '1', 02 '0', 01 '0'), and a copying form whose value
// lies past the end: both paths must still take that record, at every
// distance around the 16-, 32- and 64-offset groups, with the block near the
// end of the file or none.
TEST(AddressScanPaths, TheLastRecordFarBelowTheBlock) {
    const std::vector<ScanPath> paths = VectorPathsHere();
    if (paths.empty()) GTEST_SKIP() << "no vector path on this processor";
    std::mt19937 rng(20261225);
    constexpr std::size_t kRecordAt = 300;
    for (std::size_t distance : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 47u, 63u, 64u, 65u, 1000u, 30000u}) {
        for (int shape = 0; shape < 4; ++shape) {
            const bool block = shape < 3;
            const std::size_t tail = shape == 1 ? 3 : shape == 2 ? 23 : 40;  // bytes after the block's 8-byte head
            const std::size_t blockAt = kRecordAt + 16 + distance;
            test::Bytes f(blockAt + 8 + tail);
            for (auto& b : f) b = static_cast<std::uint8_t>(1 + rng() % 255);  // no zero: no mark, no tag
            const test::Bytes record = {0x00, 0x11, 0x01, 0x32};  // 01 '2': slot 20 takes 1
            std::copy(record.begin(), record.end(), f.begin() + kRecordAt);
            static const test::Bytes kNoEffect[] = {{0x00, 0x11, 0x00, 0x31}, {0x00, 0x11, 0x02, 0x30}, {0x00, 0x11, 0x01, 0x30}};
            for (std::size_t at = kRecordAt + 5, k = 0; at + 4 <= blockAt; at += 7 + k % 13, ++k) {
                std::copy(kNoEffect[k % 3].begin(), kNoEffect[k % 3].end(), f.begin() + at);
            }
            if (block) {
                const test::Bytes head = {0x05, 0x05, 4 * 1 + 6, 0x00, 0x00, 0x20, 1, 0x00};
                std::copy(head.begin(), head.end(), f.begin() + blockAt);
            }
            // A copying form whose value is past the end: no effect.
            if (tail >= 23) {
                const test::Bytes late = {0x00, 0x11, 0x02, 0x31};
                std::copy(late.begin(), late.end(), f.end() - 5);
            }
            const ByteView view(f.data(), f.size());
            const ScanEnd p = ScanForSettingsBlock(view, ScanPath::kPortable);
            const std::string at = "distance " + std::to_string(distance) + ", shape " + std::to_string(shape);
            EXPECT_EQ(p.block, block ? blockAt : 0) << at;
            EXPECT_EQ(p.record, block ? kRecordAt : 0) << at;
            EXPECT_EQ(p.value, 1) << at;
            for (const ScanPath path : paths) {
                const ScanEnd v = ScanForSettingsBlock(view, path);
                EXPECT_EQ(v.block, p.block) << PathName(path) << ", " << at;
                EXPECT_EQ(v.record, p.record) << PathName(path) << ", " << at;
                EXPECT_EQ(v.value, p.value) << PathName(path) << ", " << at;
            }
        }
    }
}

// The vector paths pass over a pair of groups where no mark or tag may
// begin, and the tag of a pair's last offsets begins in the next pair. A
// block, and a record with an effect before it, at every offset across
// three pairs of the widest path, in filler with no zero byte: every path
// finds the block, and the record where there is one; the file's size moves
// the end across the pairs too.
TEST(AddressScanPaths, ABlockAtEveryOffsetOfAPair) {
    const std::vector<ScanPath> paths = VectorPathsHere();
    if (paths.empty()) GTEST_SKIP() << "no vector path on this processor";
    std::mt19937 rng(20270104);
    for (std::size_t blockAt = kAddressScanStart + 8; blockAt < kAddressScanStart + 3 * 64 + 8; ++blockAt) {
        for (const std::size_t after : {8u, 70u, 200u}) {
            const bool withRecord = after == 70;
            test::Bytes f(blockAt + 8 + after);
            for (auto& b : f) b = static_cast<std::uint8_t>(1 + rng() % 255);
            const std::size_t recordAt = withRecord ? blockAt - 8 - (blockAt % 5) : 0;
            const test::Bytes record = {0x00, 0x11, 0x01, 0x33};  // 01 '3': slot 20 takes 2
            const test::Bytes head = {0x05, 0x05, 4 * 1 + 6, 0x00, 0x00, 0x20, 1, 0x00};
            if (recordAt >= kAddressScanStart) std::copy(record.begin(), record.end(), f.begin() + recordAt);
            std::copy(head.begin(), head.end(), f.begin() + blockAt);
            const ByteView view(f.data(), f.size());
            const std::string at = "block at " + std::to_string(blockAt) + ", " + std::to_string(after) + " bytes after" +
                                   (withRecord ? ", a record before it" : "");
            const ScanEnd p = ScanForSettingsBlock(view, ScanPath::kPortable);
            ASSERT_EQ(p.block, blockAt) << at;
            ASSERT_EQ(p.record, recordAt >= kAddressScanStart ? recordAt : 0) << at;
            for (const ScanPath path : paths) {
                const ScanEnd v = ScanForSettingsBlock(view, path);
                EXPECT_EQ(v.block, p.block) << PathName(path) << ", " << at;
                EXPECT_EQ(v.record, p.record) << PathName(path) << ", " << at;
                EXPECT_EQ(v.value, p.value) << PathName(path) << ", " << at;
            }
        }
    }
}

// Where marks and tags stand every few bytes, the vector paths test pair
// after pair for a block alone and look for the stretch's last record with
// an effect when it ends: at a pair with no zero byte (here bytes 21 before
// the block in shape 0), at a pair where a block may stand (also a mark on
// the same offset as a block head, which makes it a record without an effect
// and no block), or at the end of the vector steps. A stretch of dense
// filler, then the last record with an effect at every offset of a pair,
// then filler with tags but no mark (of lengths around the pairs), then the
// block, near the end of the file or not, or none.
TEST(AddressScanPaths, TheLastRecordOfADenseStretch) {
    const std::vector<ScanPath> paths = VectorPathsHere();
    if (paths.empty()) GTEST_SKIP() << "no vector path on this processor";
    std::mt19937 rng(20270105);
    const auto below = [&rng](std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); };
    const test::Bytes record = {0x00, 0x11, 0x01, 0x33};  // 01 '3': slot 20 takes 2
    const test::Bytes markOnAHead = {0x00, 0x11, 4 * 1 + 6, 0x00, 0x00, 0x20, 1};
    const test::Bytes head = {0x05, 0x05, 4 * 1 + 6, 0x00, 0x00, 0x20, 1, 0x00};
    for (const std::size_t dense : {0u, 200u, 3000u}) {
        for (std::size_t shift = 0; shift < 64; shift += 3) {
            for (const std::size_t tags : {0u, 1u, 31u, 32u, 33u, 64u, 65u, 130u, 2000u}) {
                for (int shape = 0; shape < 4; ++shape) {
                    test::Bytes f;
                    for (std::size_t i = 0; i < kAddressScanStart; ++i) f.push_back(static_cast<std::uint8_t>(1 + below(255)));
                    // Dense filler: records with and without an effect, heads that miss, blanks, zeros.
                    while (f.size() < kAddressScanStart + dense) {
                        switch (below(5)) {
                            case 0: f.insert(f.end(), {0x00, 0x11, static_cast<std::uint8_t>(below(3)), static_cast<std::uint8_t>(0x30 + below(4))}); break;
                            case 1: f.insert(f.end(), {0x07, 0x07, 4 * 2 + 7, 0x00, 0x00, 0x20, 2}); break;
                            case 2: f.insert(f.end(), 1 + below(12), 0x20); break;
                            case 3: f.insert(f.end(), markOnAHead.begin(), markOnAHead.end()); break;
                            default: f.insert(f.end(), 1 + below(6), 0x00); break;
                        }
                    }
                    f.insert(f.end(), shift, 0x20);
                    const std::size_t recordAt = f.size();
                    f.insert(f.end(), record.begin(), record.end());
                    // Tags without a mark, a mark on a block head among them in shape 1.
                    for (std::size_t k = 0; k < tags; ++k) {
                        if (shape == 1 && k % 40 == 20) f.insert(f.end(), markOnAHead.begin(), markOnAHead.end());
                        static const std::uint8_t kTags[] = {0x00, 0x00, 0x20, 0x21};
                        f.push_back(kTags[k % 4]);
                    }
                    if (shape == 0) f.insert(f.end(), 70, 0x21);
                    const bool block = shape != 3;
                    const std::size_t blockAt = f.size();
                    if (block) f.insert(f.end(), head.begin(), head.end());
                    f.insert(f.end(), shape == 2 ? 3 : 150, 0x21);
                    const ByteView view(f.data(), f.size());
                    const std::string at = "dense " + std::to_string(dense) + ", shift " + std::to_string(shift) + ", tags " +
                                           std::to_string(tags) + ", shape " + std::to_string(shape);
                    const ScanEnd p = ScanForSettingsBlock(view, ScanPath::kPortable);
                    ASSERT_EQ(p.block, block ? blockAt : 0) << at;
                    ASSERT_EQ(p.record, block ? recordAt : 0) << at;
                    for (const ScanPath path : paths) {
                        const ScanEnd v = ScanForSettingsBlock(view, path);
                        ASSERT_EQ(v.block, p.block) << PathName(path) << ", " << at;
                        ASSERT_EQ(v.record, p.record) << PathName(path) << ", " << at;
                        ASSERT_EQ(v.value, p.value) << PathName(path) << ", " << at;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace quorvane
