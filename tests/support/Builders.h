// Minimal valid files of the three kinds, and their parts, built in memory at
// the offsets the layout headers name. A case starts from a minimal file and
// changes one thing (Overwrite, Cut, Put16 ...).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/Bytes.h"

namespace quorvane::test {

// ---- Program files -------------------------------------------------------

// A program file: a 68-byte header of 0 whose byte 42 is mark, then body.
Bytes ProgramFile(const Bytes& body, std::uint8_t mark = 1);

// The smallest program file that reads: a header and no records (result: the header entry alone).
Bytes MinimalProgramFile();

// A program record of five bytes (indexed by the walk, one step) with code
// code and the given bytes 2 to 4.
Bytes Record5(std::uint8_t code, std::uint8_t byte2 = 1, std::uint8_t byte3 = 0, std::uint8_t byte4 = 0);

// Five-byte records of the given codes, back to back.
Bytes Records5(std::initializer_list<std::uint8_t> codes);

// The ladder data buffer as the reader hands it to the marking: the header
// entry (TableSize), one entry per record (Offset; Step and Flags 0), then
// the records back to back.
Bytes LadderBuffer(const std::vector<Bytes>& records);

// ---- Comment files -------------------------------------------------------

struct CommentEntry {
    std::string label;  // padded with blanks to 6 bytes
    std::int32_t slotCount;
};

// An entry whose label and two low slot-count bytes are blanks (20 20); above them highBytes.
CommentEntry BlankCommentEntry(std::uint16_t highBytes = 0);

// Text byte i: printable and never a blank, repeating every 94 bytes, so that
// a slot read from the wrong place shows.
std::uint8_t CommentTextByte(std::size_t i);

// The body: the count, the entries, the trailer "TRAILER8", then textLength text bytes.
Bytes CommentBody(const std::vector<CommentEntry>& entries, std::size_t textLength);

// A body whose text area holds one slot of width bytes for every slot counted.
Bytes CommentBodyOfWidth(const std::vector<CommentEntry>& entries, std::size_t width);

// The whole file: a 72-byte header of EE bytes that the reader skips, then body.
Bytes CommentFile(const Bytes& body);

// One entry "X0" of one 8-byte slot.
Bytes MinimalCommentFile();

// ---- Parameter files -----------------------------------------------------

// A setting entry: code, byte 1 (0 or 1 to be applied), value.
Bytes SettingEntry(std::uint8_t code, std::uint16_t value, std::uint8_t byte1 = 0);

// A settings block head: 00 00, the length byte, the tag 00 00 20, the count, 00.
Bytes SettingsHead(std::uint8_t count, std::uint8_t lengthByte);
Bytes SettingsHead(std::uint8_t count);  // the length byte that matches: 4 x count + 6

// A settings block holding entries, its head giving their number.
Bytes SettingsBlock(const std::vector<Bytes>& entries);

// A slot-20 record (16 bytes): 00 11, form byte, form character, ten 00 bytes, value.
Bytes FormRecord(std::uint8_t formByte, std::uint8_t formChar, std::uint16_t value = 0);

// A parameter file: 256 bytes of 00, then parts back to back.
Bytes ParameterFile(std::initializer_list<Bytes> parts);

// 256 bytes of 00 and an empty settings block (263 bytes).
Bytes MinimalParameterFile();

}  // namespace quorvane::test
