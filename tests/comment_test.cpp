#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "comment/CommentReader.h"
#include "kinds/Refusals.h"
#include "support/Builders.h"
#include "support/ZeroPages.h"
#include "support/TempDir.h"

namespace quorvane::test {
namespace {

constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();

using Entry = CommentEntry;

// Sums in 64 bits, so a total above 2^31 - 1 stays exact here instead of wrapping as a 32-bit sum
// would.
std::int64_t SlotTotal(const std::vector<Entry>& entries) {
    std::int64_t total = 0;
    for (const Entry& e : entries) total += e.slotCount;
    return total;
}

// Takes the body by value, so the caller's copy keeps its true count. The entries and text stay as
// they were, which is how a count that disagrees with the table behind it is made.
Bytes WithCount(Bytes body, std::uint16_t count) {
    Put16(body, kCommentCountAt, count);
    return body;
}

// Parses the comment file of body from a heap block of exactly its size, so
// that the sanitizers report any read past its end.
ReadResult ParseExact(const Bytes& body) {
    const Bytes file = CommentFile(body);
    const auto copy = std::make_unique<std::uint8_t[]>(file.size());
    std::copy(file.begin(), file.end(), copy.get());
    return ParseComment(ByteView(copy.get(), file.size()));
}

// Reads a head field back as signed. It dereferences the block, so call it after the status has
// been asserted as kOk.
std::int32_t HeadField(const ReadResult& r, std::size_t at) {
    return static_cast<std::int32_t>(Get32(r.block.get() + at));
}

// The comment data buffer by a plain reading of the rules, slot by slot and
// byte by byte, in signed 32-bit arithmetic, for a body inside the data model.
Bytes PlainComments(const Bytes& body) {
    // The caller must pass a body with a positive count, a complete table and a slot total from 1
    // to 2^31 - 1. Nothing here checks that, and a total of 0 would divide by zero below.
    const auto size = static_cast<std::int32_t>(body.size());
    const std::int32_t n = static_cast<std::int16_t>(Get16(body.data()));
    // The text starts after the 2-byte count, n entries of 10 bytes and the 8-byte trailer: two
    // entries give 30.
    const std::int32_t textAt = 10 * n + 10;
    std::int32_t total = 0;
    // The slot count is the last 4 bytes of an entry, after the 6-byte label: 2 + 10j + 6.
    for (std::int32_t j = 0; j < n; ++j) total += static_cast<std::int32_t>(Get32(&body[10 * j + 8]));
    // The slot width is not stored but worked out from the text length plus 8, rounded down. With
    // 16 slots, 8 text bytes give 16 / 16 = 1 and 7 give 15 / 16 = 0. The extra 8 is also why the
    // last slots can reach past the end of the body.
    const std::int32_t fileWidth = (size - textAt + 8) / total;
    const std::int32_t width = fileWidth < 32 ? fileWidth : 32;

    Bytes out = {0xFF, 0xFF, 0xFF, 0xFF, '0', '1', '0', '0'};
    Put32(out, 8, static_cast<std::uint32_t>(total));
    Put32(out, 12, static_cast<std::uint32_t>(width));
    // The count, entries and trailer are copied whole, before the walk, so an entry that ends the
    // walk still appears in the output table.
    out.insert(out.end(), body.begin(), body.begin() + textAt);
    std::int32_t q = textAt;
    std::int32_t e = 2;
    // A width of 0 skips the walk altogether. Otherwise a total of 2^31 - 1 slots would mean that
    // many turns that add nothing.
    for (std::int32_t j = 0; j < n && width > 0; ++j) {
        // Eight bytes are compared: the 6-byte label and the low half of the slot count. A blank
        // label alone does not end the walk, since the count's low bytes must also be 20 20.
        if (std::all_of(&body[e], &body[e] + 8, [](std::uint8_t b) { return b == 0x20; })) break;
        const auto k = static_cast<std::int32_t>(Get32(&body[e + 6]));
        e += 10;
        // The read position moves by the width in the file, not by the capped one. For 40-byte
        // slots the last 8 bytes of each are stepped over; moving by 32 would start the second
        // slot inside the first.
        for (std::int32_t i = 0; i < k; ++i, q += fileWidth) {
            for (std::int32_t b = 0; b < width; ++b) out.push_back(q + b < size ? body[q + b] : 0);
        }
    }
    return out;
}

// A small file whose slot width (derived from the file length) reaches past
// the end of its text area: those bytes read as 0.
TEST(CommentGolden, SlotsPastTheEndOfTheBodyReadAsZero) {
    const Bytes body = {
        0x01, 0x00,                                      // EntryCount 1
        'A', 'B', ' ', ' ', ' ', ' ', 0x02, 0, 0, 0,     // entry "AB    ", SlotCount 2
        'T', 'R', 'A', 'I', 'L', 'E', 'R', '8',          // trailer
        'a', 'b', 'c', 'd', 'e', 'f',                    // text area: 6 bytes
    };
    // B = 26, T = 20, S = 2, W = (26 - 20 + 8) / 2 = 7 = C.
    const ReadResult r = ParseExact(body);
    ASSERT_EQ(r.status, Status::kOk);
    // 16 for the head, 20 for count, entry and trailer, and 2 slots of 7 bytes.
    EXPECT_EQ(r.length, 50);
    EXPECT_EQ(Hex(ResultBytes(r)),
              "FF FF FF FF 30 31 30 30 02 00 00 00 07 00 00 00 "  // Mark, "0100", SlotTotal 2, SlotWidth 7
              "01 00 41 42 20 20 20 20 02 00 00 00 "              // count and entry, as in the file
              "54 52 41 49 4C 45 52 38 "                          // trailer
              "61 62 63 64 65 66 00 "                             // slot 0: body 20 to 26, 26 past the end
              "00 00 00 00 00 00 00");                            // slot 1: body 27 to 33, all past the end
}

// Two entries with 10 and 6 slots of 40 bytes: S = 16, B = 670, T = 30,
// W = 648 / 16 = 40, C = 32. Slot m is read at body 30 + 40m, written at 46 + 32m.
TEST(CommentGolden, FortyByteSlotsKeepTheirFirst32Bytes) {
    const Bytes body = CommentBodyOfWidth({{"X001", 10}, {"Y002", 6}}, 40);
    ASSERT_EQ(body.size(), 670u);
    const ReadResult r = ParseExact(body);
    ASSERT_EQ(r.status, Status::kOk);
    // 16 + 30 + 16 * 32 = 558; the 8 bytes dropped from each slot are not padded or marked.
    ASSERT_EQ(r.length, 558);

    // The last eight bytes are the slot total 16 and the capped width 32, both little-endian. The
    // head gives the width as written, so the 40 of the file does not appear in it.
    Bytes expected = {0xFF, 0xFF, 0xFF, 0xFF, 0x30, 0x31, 0x30, 0x30, 0x10, 0, 0, 0, 0x20, 0, 0, 0};
    expected.insert(expected.end(), body.begin(), body.begin() + 30);
    for (std::size_t m = 0; m < 16; ++m) {
        const auto slot = body.begin() + static_cast<std::ptrdiff_t>(30 + 40 * m);
        expected.insert(expected.end(), slot, slot + 32);
    }
    EXPECT_EQ(Hex(ResultBytes(r)), Hex(expected));
}

// Every row is also compared byte for byte with the plain reading.
TEST(CommentWidth, SlotWidthAndLength) {
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        std::size_t textLength;
        std::int32_t slotWidth;
        std::int32_t length;
    };
    const std::vector<Entry> two = {{"X001", 10}, {"Y002", 6}};
    // 32767 is the largest count that is still positive in a signed 16-bit field.
    const std::vector<Entry> most(32767, Entry{"Z", 1});
    // The third column is the text length in bytes, the fourth the width after the cap, the fifth
    // the whole block: 16 + 10n + 10 + total * width. With one slot and no text, the width is (0 +
    // 8) / 1 = 8 and the length 16 + 20 + 8 = 44.
    const Case cases[] = {
        {"40-byte slots keep 32", two, 16 * 40, 32, 558},
        {"20-byte slots, 328 / 16 truncated to 20", two, 16 * 20, 20, 366},
        {"31-byte slots", two, 16 * 31, 31, 46 + 16 * 31},
        {"32-byte slots", two, 16 * 32, 32, 558},
        {"33-byte slots: read 33 apart, written 32 apart", two, 16 * 33, 32, 558},
        {"one byte a slot", two, 8, 1, 46 + 16},
        {"more slots than bytes: width 0, no text", two, 7, 0, 46},
        {"2^31 - 1 slots of width 0", {{"X001", kInt32Max}}, 0, 0, 36},
        {"an entry without slots leaves no gap", {{"X001", 10}, {"Y002", 0}, {"Z003", 6}}, 16 * 20, 20, 56 + 320},
        {"no text area: one 8-byte slot, all past the end", {{"X001", 1}}, 0, 8, 44},
        {"32767 entries of one 4-byte slot", most, 32767 * 4, 4, 16 + 327680 + 32767 * 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes body = CommentBody(c.entries, c.textLength);
        const ReadResult r = ParseExact(body);
        ASSERT_EQ(r.status, Status::kOk);
        EXPECT_EQ(HeadField(r, kCommentSlotTotalAt), SlotTotal(c.entries));
        EXPECT_EQ(HeadField(r, kCommentSlotWidthAt), c.slotWidth);
        EXPECT_EQ(r.length, c.length);
        EXPECT_EQ(Hex(ResultBytes(r)), Hex(PlainComments(body)));
    }
}

// Bodies of 4-byte slots (S is large, so W = (4S + 8) / S = 4): which slots are copied.
TEST(CommentWalk, ABlankEntryEndsTheWalk) {
    // The field copied counts the slots expected in the output, which is less than the slot total
    // once a blank entry stops the walk.
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        std::int64_t copied;
    };
    // The low count bytes of a blank entry are 20 20, so it claims at least 0x2020 = 8224 slots.
    // These count towards the total, and so towards the width, though none is copied.
    const Case cases[] = {
        {"blank second entry: its slots and the third's are not copied",
         {{"X001", 2}, BlankCommentEntry(), {"Z003", 4}}, 2},
        {"blank first entry: nothing copied", {BlankCommentEntry(), {"Y002", 2}, {"Z003", 4}}, 0},
        {"blank last entry: the slots ahead are copied", {{"X001", 2}, {"Y002", 4}, BlankCommentEntry()}, 6},
        {"the first of two blank entries stops the walk",
         {{"X001", 2}, BlankCommentEntry(), {"Z003", 3}, BlankCommentEntry()}, 2},
        {"the two high bytes of the slot count are not looked at",
         {{"X001", 2}, BlankCommentEntry(1), {"Z003", 4}}, 2},
        {"blank label, slot count bytes 20 21: not blank",
         {{"X001", 2}, {"", 0x2120}, {"Z003", 4}}, 2 + 0x2120 + 4},
        {"one label byte not blank: not blank",
         {{"X001", 2}, {"     X", 0x2020}, {"Z003", 4}}, 2 + 0x2020 + 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes body = CommentBodyOfWidth(c.entries, 4);
        const ReadResult r = ParseExact(body);
        ASSERT_EQ(r.status, Status::kOk);
        // The head and the entry table still cover every entry, the blank ones included.
        EXPECT_EQ(HeadField(r, kCommentSlotTotalAt), SlotTotal(c.entries));
        EXPECT_EQ(HeadField(r, kCommentSlotWidthAt), 4);
        const std::int64_t table = kCommentEntriesAt + CMT_ENTRY_SIZE * c.entries.size() + kCommentTrailerSize;
        // Slots behind the blank entry leave no zeros or gap; the block simply ends sooner.
        EXPECT_EQ(r.length, static_cast<std::int64_t>(CMT_HEAD_SIZE) + table + 4 * c.copied);
        EXPECT_EQ(Hex(ResultBytes(r)), Hex(PlainComments(body)));
    }
}

// Bodies whose counts do not describe their own bytes, next to the values that just fit.
// A count with its top bit set is negative, however many entries the body
// could hold read as an unsigned count: refused, outLen untouched.
TEST(CommentModel, CountWithTheTopBitSetIsRefusedWhateverTheBodyHolds) {
    const Bytes body = CommentBodyOfWidth(std::vector<CommentEntry>(32768, {"E", 1}), 4);
    ASSERT_EQ(Get16(body.data()), 0x8000);
    const ReadResult r = ParseComment(View(CommentFile(body)));
    EXPECT_EQ(r.status, Status::kOutsideModel);
    EXPECT_FALSE(StoresZeroLength(r.status));
    EXPECT_FALSE(r.block);
}

TEST(CommentModel, RefusalsAndTheLimitsThatJustFit) {
    struct Case {
        const char* name;
        Bytes body;
        Status expected;
    };
    const Bytes two = CommentBodyOfWidth({{"X001", 10}, {"Y002", 6}}, 20);
    // The rows pin the order of the checks. A count of 0 gives kNoEntries even in a 2-byte body,
    // so it is tested before the table has to fit. Negative slot counts are refused one by one: 5
    // - 3 = 2 would pass as a total. They are also refused behind a blank entry, where the walk
    // would never arrive. The wrapping row sums to 2 * (2^31 - 1) + 3 = 2^32 + 1, which is 1 in 32
    // bits.
    const Case cases[] = {
        {"an empty body", {}, Status::kOutsideModel},
        {"one byte: no room for the count", {0x01}, Status::kOutsideModel},
        {"a count of 0 and nothing else", {0x00, 0x00}, Status::kNoEntries},
        {"a count of 0 ahead of a whole table", WithCount(two, 0), Status::kNoEntries},
        {"a count of -1", WithCount(two, 0xFFFF), Status::kOutsideModel},
        {"a count of -32768", WithCount(two, 0x8000), Status::kOutsideModel},
        {"a count of 32767 in a short body", WithCount(two, 0x7FFF), Status::kOutsideModel},
        {"entries and trailer one byte short", Cut(two, 29), Status::kOutsideModel},
        {"entries and trailer exactly", Cut(two, 30), Status::kOk},
        {"a slot count of -1", CommentBody({{"X001", 5}, {"Y002", -1}}, 64), Status::kOutsideModel},
        {"a slot count of -3 that a larger one outweighs", CommentBody({{"X001", 5}, {"Y002", -3}}, 64),
         Status::kOutsideModel},
        {"a slot count of -2^31", CommentBody({{"X001", 5}, {"Y002", kInt32Min}}, 64), Status::kOutsideModel},
        {"a slot count of -1 behind a blank entry", CommentBody({{"X001", 1}, BlankCommentEntry(), {"Z003", -1}}, 64),
         Status::kOutsideModel},
        {"a slot total of 0", CommentBody({{"X001", 0}, {"Y002", 0}}, 64), Status::kOutsideModel},
        {"a slot total of 1", CommentBody({{"X001", 0}, {"Y002", 1}}, 64), Status::kOk},
        {"a slot total of 2^31 - 1", CommentBody({{"X001", 0x40000000}, {"Y002", 0x3FFFFFFF}}, 64), Status::kOk},
        {"a slot total of 2^31", CommentBody({{"X001", 0x40000000}, {"Y002", 0x40000000}}, 64),
         Status::kOutsideModel},
        {"a slot total that wraps 32 bits to 1",
         CommentBody({{"X001", kInt32Max}, {"Y002", kInt32Max}, {"Z003", 3}}, 64), Status::kOutsideModel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadResult r = ParseExact(c.body);
        EXPECT_EQ(r.status, c.expected) << Describe(r.status);
        // A block exists exactly when the status is kOk, so a caller may test either one.
        EXPECT_EQ(r.block != nullptr, c.expected == Status::kOk);
    }
}

// A refusal says where it happened: the count and the body's length, the
// entry whose slot count is negative, or the slot total.
TEST(CommentModel, RefusalsSayWhere) {
    struct Case {
        const char* name;
        Bytes body;
        Place place;
        std::uint64_t where;
        std::int64_t value;
    };
    const Bytes two = CommentBodyOfWidth({{"X001", 10}, {"Y002", 6}}, 20);
    const Case cases[] = {
        {"a count of -1", WithCount(two, 0xFFFF), Place::kCommentCount, two.size(), -1},
        {"a count of 0", WithCount(two, 0), Place::kCommentCount, two.size(), 0},
        {"entries and trailer one byte short", Cut(two, 29), Place::kCommentCount, 29, 2},
        {"a slot count of -3 at entry 1", CommentBody({{"X001", 5}, {"Y002", -3}}, 64), Place::kCommentEntry, 1, -3},
        {"a slot count of -3 at entry 0", CommentBody({{"X001", -3}, {"Y002", 5}}, 64), Place::kCommentEntry, 0, -3},
        {"a slot total of 0", CommentBody({{"X001", 0}, {"Y002", 0}}, 64), Place::kSlotTotal, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadResult r = ParseExact(c.body);
        EXPECT_EQ(r.place, c.place);
        EXPECT_EQ(r.where, c.where);
        EXPECT_EQ(r.value, c.value);
    }
}

// The limits of a signed 32-bit length, on files of about 2 GiB whose pages
// are zero but for the count and one entry: a body of 2^31 - 1 bytes is
// measured, one byte more is out of memory; a result of 2^31 - 1 bytes (slots
// of width 1 or 32) fits, one more slot is out of memory. Only what the
// reader measures is asked (the kind test's verdict): nothing is copied.
TEST(CommentModel, LengthsAtTheLimitOfASignedLength) {
    if (sizeof(void*) < 8) GTEST_SKIP() << "a 2 GiB file does not fit a 32-bit address space";
    constexpr std::size_t kMax = static_cast<std::size_t>(kInt32Max);
    ZeroPages pages(kCommentHeaderSize + kMax + 1);
    if (pages.data() == nullptr) GTEST_SKIP() << "the system gives no 2 GiB of zero pages";
    std::uint8_t* const body = pages.data() + kCommentHeaderSize;
    struct Case {
        const char* name;
        std::size_t bodyLength;
        std::int16_t count;
        std::int32_t slots;  // the one entry's slot count
        Status expected;
    };
    // One entry: T = 20, W = (B - 12) / S; the length is 16 + 20 + S x min(W, 32).
    const Case cases[] = {
        {"a body of 2^31 - 1 bytes, no entries", kMax, 0, 0, Status::kNoEntries},
        {"a body of 2^31 bytes", kMax + 1, 0, 0, Status::kOutOfMemory},
        {"width 1, length 2^31 - 1", kMax, 1, kInt32Max - 36, Status::kOk},
        {"width 1, length 2^31", kMax, 1, kInt32Max - 35, Status::kOutOfMemory},
        {"width 32, length 2^31 - 28", kMax, 1, 67108862, Status::kOk},
        {"width 32, length 2^31 + 4", kMax, 1, 67108863, Status::kOutOfMemory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        body[kCommentCountAt] = static_cast<std::uint8_t>(c.count);
        body[kCommentCountAt + 1] = static_cast<std::uint8_t>(c.count >> 8);
        for (int b = 0; b < 4; ++b) {
            body[kCommentEntriesAt + kCommentSlotCountAt + b] = static_cast<std::uint8_t>(c.slots >> (8 * b));
        }
        const Verdict v = CommentFit(ByteView(pages.data(), kCommentHeaderSize + c.bodyLength));
        EXPECT_EQ(v.refusal.status, c.expected) << Describe(v.refusal.status);
        EXPECT_EQ(v.fit, c.expected == Status::kOk ? Fit::kAccepted : Fit::kRefused);
    }
}

// Generated bodies inside the data model, many with slots that reach past
// the end of the body, against the plain reading.
TEST(CommentModel, GeneratedBodiesMatchThePlainReading) {
    // A fixed seed makes the engine repeat its sequence, so a failure comes back on the next run
    // with the same standard library. The distribution's mapping may differ between libraries.
    std::mt19937 rng(20240611);
    const auto uniform = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int file = 0; file < 400; ++file) {
        std::vector<Entry> entries(static_cast<std::size_t>(uniform(1, 5)));
        for (Entry& e : entries) {
            // About one entry in twelve is blank, so the early end of the walk is met as well.
            if (uniform(0, 11) == 0) {
                e = BlankCommentEntry();
                continue;
            }
            // The label may come out as six blanks. That still does not make a blank entry,
            // because a count of 0 to 12 never has 20 20 in its low bytes.
            for (int c = 0; c < static_cast<int>(kCommentLabelSize); ++c) e.label += uniform(0, 1) ? ' ' : 'A';
            e.slotCount = uniform(0, 12);
        }
        // A total of 0 is refused by the parser and would divide by zero in PlainComments.
        if (SlotTotal(entries) == 0) entries[0].slotCount = 1;
        const int total = static_cast<int>(SlotTotal(entries));
        // Ordinary entries give at most 5 * 12 = 60 slots, so a total above 1000 means a blank
        // entry is present; its thousands of slots are kept narrow to hold the body small.
        // Otherwise the range runs 8 past the cap, to try both cut and uncut slots.
        const int width = uniform(0, total > 1000 ? 2 : static_cast<int>(kCommentMaxSlotWidth) + 8);
        // The odd bytes added at the end leave text lengths that are not a multiple of the total,
        // which exercises the rounding down.
        const auto textLength = static_cast<std::size_t>(total * width + uniform(0, std::min(total, 40)));
        const Bytes body = CommentBody(entries, textLength);

        // A failure shows the first 64 bytes of the body, enough for the count and up to five
        // entries.
        SCOPED_TRACE(Hex(Cut(body, std::min<std::size_t>(body.size(), 64))));
        const ReadResult r = ParseExact(body);
        ASSERT_EQ(r.status, Status::kOk);
        ASSERT_EQ(Hex(ResultBytes(r)), Hex(PlainComments(body)));
    }
}

// Reading has a side effect: a path that does not exist is left behind as an empty file, and its 0
// bytes are then refused for their size.
TEST(CommentFile, AMissingFileIsCreatedEmptyAndRefused) {
    const TempDir dir;
    const std::string path = dir.Path("missing.cmt");
    const ReadResult r = ReadCommentFile(path.c_str());
    EXPECT_EQ(r.status, Status::kTooShort);
    EXPECT_EQ(r.block, nullptr);
    ASSERT_TRUE(TempDir::Exists(path));
    EXPECT_EQ(TempDir::SizeOf(path), 0u);
}

// A failed open yields the same status as a short file, so a caller cannot tell the two apart by
// status.
TEST(CommentFile, AFolderCannotBeOpenedAndIsRefused) {
    const TempDir dir;
    const ReadResult r = ReadCommentFile(dir.Path("").c_str());
    EXPECT_EQ(r.status, Status::kTooShort);
    EXPECT_EQ(r.block, nullptr);
}

// Both steps refuse the same files the same way.
TEST(CommentFile, RefusedBySizeAndCount) {
    struct Case {
        const char* name;
        Bytes file;
        Status expected;
    };
    const Case cases[] = {
        {"71 bytes", Repeat(0xEE, 71), Status::kTooShort},
        {"72 bytes: passes the size test with an empty body", Repeat(0xEE, 72), Status::kOutsideModel},
        {"a count of 0", CommentFile({0x00, 0x00}), Status::kNoEntries},
    };
    const TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadResult r = ReadCommentFile(dir.Write("refused.cmt", c.file).c_str());
        EXPECT_EQ(r.status, c.expected) << Describe(r.status);
        EXPECT_EQ(r.block, nullptr);
        EXPECT_EQ(ParseComment(View(c.file)).status, c.expected);
    }
}

TEST(CommentFile, ReadsTheBodyFromOffset72) {
    const Bytes body = CommentBodyOfWidth({{"X001", 10}, {"Y002", 6}}, 40);
    const TempDir dir;
    const std::string path = dir.Write("project.cmt", CommentFile(body));
    const ReadResult r = ReadCommentFile(path.c_str());
    ASSERT_EQ(r.status, Status::kOk) << Describe(r.status);
    EXPECT_EQ(r.length, 558);
    EXPECT_EQ(Hex(ResultBytes(r)), Hex(ResultBytes(ParseExact(body))));
    // Since reading can create a file, this checks that one already there keeps its contents.
    EXPECT_EQ(TempDir::ReadAll(path), CommentFile(body));
}

}  // namespace
}  // namespace quorvane::test
