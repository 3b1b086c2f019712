// What the reference readers saw on their way through a file, by name: the
// edges of the rules that a file reached (a settings tag with each count and
// length byte, a copying record cut before the block, a comment slot running
// past the body, a program record cut at the end ...). The coverage report of
// the generators counts them; a reader given no list notes nothing.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace quorvane::reference {

using Notes = std::vector<std::string>;

namespace note {

inline std::string Format(const char* format, int a, int b = 0) {
    char s[128];
    std::snprintf(s, sizeof s, format, a, b);
    return s;
}

// ---- Parameter files --------------------------------------------------------

// A settings tag (00 00 20 three bytes in) tested at an offset, its count at
// most 62 and its length byte 4 x count + 6 plus delta (-1, 0: the block, +1).
inline std::string SettingsTag(int count, int delta) {
    return Format("parameter: tag, count %d, length byte 4 x count + 6 %+d", count, delta);
}
// A tag whose count is above 62 and whose length byte is 4 x count + 6 cut to 8 bits.
inline std::string WrappedTag(int count) {
    return Format("parameter: tag, count %d, length byte (4 x count + 6) mod 256", count);
}
// The block found at 256 + 32k + lane (the vector scan's pairs of 16 offsets).
inline std::string BlockLane(int lane) { return Format("parameter: block at 256 + 32k + %d", lane); }
// The file ends `tail` bytes after the block's first byte (noted up to 64).
inline std::string BlockTail(int tail) { return Format("parameter: file ends %d bytes after the block starts", tail); }
inline constexpr int kLongestNotedTail = 64;
// An entry wholly inside the file, by code and by flag byte (0, 1, 2, 3 for above 2).
inline std::string EntryCode(int code) { return Format("parameter: entry code %d", code); }
inline std::string EntryFlag(int flag) {
    return flag > 2 ? std::string("parameter: entry flag above 2") : Format("parameter: entry flag %d", flag);
}
// The first entry not wholly inside the file: `inside` of its 4 bytes are.
inline std::string EntryCut(int inside) { return Format("parameter: entry cut after %d of its 4 bytes", inside); }
// A slot-20 record of a form with an effect, and one without.
inline std::string RecordForm(int formByte, int formChar) {
    return Format("parameter: record form %02X %02X", formByte, formChar);
}
inline const char* kRecordWithoutEffect = "parameter: record form without effect";
// A record of a form that sets slot 20 to 0 or 1, less than 16 bytes before the end of the file.
inline std::string RecordNearTheEnd(int formByte, int formChar) {
    return Format("parameter: record form %02X %02X in the file's last 15 bytes", formByte, formChar);
}
// A copying record `distance` bytes before the block (1 to 16), `inside` of
// its two value bytes inside the file.
inline std::string CopyingRecord(int distance, int inside) {
    return Format("parameter: copying record %d bytes before the block, %d value bytes inside", distance, inside);
}
inline constexpr int kLongestNotedDistance = 16;
inline const char* kNoSettingsBlock = "parameter: no settings block";
// Files of 256 to 264 bytes.
inline std::string ParameterSize(int size) { return Format("parameter: file of %d bytes", size); }

// ---- Comment files ----------------------------------------------------------

inline const char* kCountCut = "comment: body too short for the count";
// The count: 0, negative, 1, 2, 3, 4 to 32766, 32767.
inline std::string CommentCount(int n) {
    if (n < 0) return "comment: negative count";
    if (n <= 3 || n == 32767) return Format("comment: count %d", n);
    return "comment: count 4 to 32766";
}
// The body ends `short_` bytes before the end of the trailer (0 to 8), or inside the entries.
inline std::string TrailerCut(int short_) { return Format("comment: body ends %d bytes before the trailer ends", short_); }
inline const char* kEntriesCut = "comment: body ends inside the entries";
inline const char* kNegativeSlotCount = "comment: negative slot count";
inline const char* kZeroSlotCount = "comment: entry with slot count 0";
inline const char* kSlotTotalZero = "comment: slot total 0";
inline const char* kSlotTotalLargest = "comment: slot total 2^31 - 1";
inline const char* kSlotTotalTooLarge = "comment: slot total above 2^31 - 1";
// W, the file width: each value up to 40, then one note for all above.
inline std::string FileWidth(int w) {
    return w > 40 ? std::string("comment: file width above 40") : Format("comment: file width %d", w);
}
// (B - T + 8) mod S, noted up to 9.
inline std::string WidthRemainder(int r) { return Format("comment: width remainder %d", r); }
// The last slot copied runs `over` bytes (1 to 8) past the body, which read as 0.
inline std::string SlotOverrun(int over) { return Format("comment: last slot runs %d bytes past the body", over); }
// A blank entry stops the walk: first, in the middle, last.
inline std::string BlankEntry(const char* where) { return std::string("comment: blank entry stops the walk, ") + where; }
// An entry whose first 8 bytes are blanks but for byte `at`.
inline std::string NearlyBlank(int at) { return Format("comment: entry blank but for byte %d", at); }

// ---- Program files ----------------------------------------------------------

inline const char* kLengthZero = "program: record of length 0";
inline const char* kCodeCut = "program: code byte past the end";
inline const char* kStepCountCut = "program: step count past the end";
inline const char* kSkipLengthZero = "program: skip phase, record of length 0";
inline const char* kSkipCodeCut = "program: skip phase, code byte past the end";
inline const char* kRunsPastTheEnd = "program: last record runs past the end";
inline const char* kSkippedToTheEnd = "program: skipped record ends the body";
inline const char* kTakerToTheEnd = "program: skipped F0-F9 record ends the body";
inline const char* kSelfCloseByteCut = "program: code 77, byte 2 past the record area";
inline const char* kConditionByteCut = "program: code 64 or 65, byte 4 past the record area";
inline const char* kMarkingFails = "program: a block cannot be closed";
inline const char* kDense = "program read, one entry or more per two body bytes";
inline const char* kLongBody = "program read, body of 65,536 bytes or more";
// N, the entries with the header's, at the 16-bit limit: 65535, 65536, 65537.
inline std::string EntryTotal(int n) { return Format("program read, N = %d", n); }

}  // namespace note
}  // namespace quorvane::reference
