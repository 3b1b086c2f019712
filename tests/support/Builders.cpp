/*
 * Assembles program, comment and parameter files in memory from small parts, placing fields at the
 * offsets the layout headers name. Part builders return byte strings, body and block builders join
 * them, and the file builders put a fixed header or lead-in in front. The parts are not checked
 * against each other, so a case can pass a wrong mark, count or length byte and get exactly that
 * file.
 */
#include "support/Builders.h"

#include "address/AddressLayout.h"
#include "comment/CommentLayout.h"
#include "program/ProgramLayout.h"

namespace quorvane::test {

Bytes ProgramFile(const Bytes& body, std::uint8_t mark) {
    Bytes file(kProgramHeaderSize, 0);
    file[kProgramMarkAt] = mark;
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

Bytes MinimalProgramFile() { return ProgramFile({}); }

// Byte 0 is the record's own length, which the reader's walk adds to its position. As it is at
// least 4, byte 2 is read as the step count.
Bytes Record5(std::uint8_t code, std::uint8_t byte2, std::uint8_t byte3, std::uint8_t byte4) {
    return {5, code, byte2, byte3, byte4};
}

Bytes Records5(std::initializer_list<std::uint8_t> codes) {
    Bytes out;
    for (std::uint8_t c : codes) {
        const Bytes r = Record5(c);
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

// Offsets count from the start of the record area, not of the buffer, and entry 0 is the header,
// so record i is described by entry i + 1. Two five-byte records give n = 3 and offsets 0 and 5,
// with the first record at kIndexEntrySize * 3.
Bytes LadderBuffer(const std::vector<Bytes>& records) {
    const std::size_t n = records.size() + 1;
    Bytes buf(kIndexEntrySize * n, 0);
    std::size_t offset = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        Put32(buf, kIndexEntrySize * (i + 1) + kIndexOffsetAt, static_cast<std::uint32_t>(offset));
        offset += records[i].size();
    }
    Put32(buf, kHeadTableSizeAt, static_cast<std::uint32_t>(kIndexEntrySize * n));
    for (const Bytes& r : records) buf.insert(buf.end(), r.begin(), r.end());
    return buf;
}

// The count is stored little-endian, so its low half 0x2020 comes first and continues the blanks
// of the label. highBytes 1 gives 0x00012020, or 73760 slots; from 0x8000 up the count is
// negative.
CommentEntry BlankCommentEntry(std::uint16_t highBytes) {
    return {"", static_cast<std::int32_t>(static_cast<std::uint32_t>(highBytes) << 16 | 0x2020u)};
}

std::uint8_t CommentTextByte(std::size_t i) { return static_cast<std::uint8_t>('!' + i % 94); }

Bytes CommentBody(const std::vector<CommentEntry>& entries, std::size_t textLength) {
    Bytes body;
    Put16(body, kCommentCountAt, static_cast<std::uint16_t>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t at = kCommentEntriesAt + i * CMT_ENTRY_SIZE;
        std::string label = entries[i].label;
        // Pads a short label with blanks and cuts a long one, so the label never runs into the
        // slot count.
        label.resize(kCommentLabelSize, ' ');
        for (std::size_t c = 0; c < kCommentLabelSize; ++c) {
            Put8(body, at + kCommentLabelAt + c, static_cast<std::uint8_t>(label[c]));
        }
        Put32(body, at + kCommentSlotCountAt, static_cast<std::uint32_t>(entries[i].slotCount));
    }
    // Appended at the current end of the body, so the count and the entries must all be stored
    // before this.
    for (std::uint8_t c : {'T', 'R', 'A', 'I', 'L', 'E', 'R', '8'}) body.push_back(c);
    for (std::size_t i = 0; i < textLength; ++i) body.push_back(CommentTextByte(i));
    return body;
}

// Counts of 1 and 2 with a width of 8 give 24 text bytes. Slot counts must not be negative here,
// as the sum is unsigned.
Bytes CommentBodyOfWidth(const std::vector<CommentEntry>& entries, std::size_t width) {
    std::size_t slots = 0;
    for (const CommentEntry& e : entries) slots += static_cast<std::size_t>(e.slotCount);
    return CommentBody(entries, slots * width);
}

Bytes CommentFile(const Bytes& body) { return Concat({Repeat(0xEE, kCommentHeaderSize), body}); }

Bytes MinimalCommentFile() { return CommentFile(CommentBodyOfWidth({{"X0", 1}}, 8)); }

Bytes SettingEntry(std::uint8_t code, std::uint16_t value, std::uint8_t byte1) {
    Bytes e(kSettingSize, 0);
    Put8(e, kSettingCodeAt, code);
    Put8(e, kSettingFlagAt, byte1);
    Put16(e, kSettingValueAt, value);
    return e;
}

Bytes SettingsHead(std::uint8_t count, std::uint8_t lengthByte) {
    Bytes h(kSettingsHeadSize, 0);
    Put8(h, kSettingsLengthAt, lengthByte);
    for (std::size_t k = 0; k < kSettingsTag.size(); ++k) Put8(h, kSettingsTagAt + k, kSettingsTag[k]);
    Put8(h, kSettingsCountAt, count);
    return h;
}

Bytes SettingsHead(std::uint8_t count) {
    // At 4 x count + 6, a count of 62 gives 254, the largest that fits the byte.
    return SettingsHead(count, static_cast<std::uint8_t>(kSettingsLengthPerEntry * count + kSettingsLengthBase));
}

Bytes SettingsBlock(const std::vector<Bytes>& entries) {
    Bytes b = SettingsHead(static_cast<std::uint8_t>(entries.size()));
    for (const Bytes& e : entries) b.insert(b.end(), e.begin(), e.end());
    return b;
}

Bytes FormRecord(std::uint8_t formByte, std::uint8_t formChar, std::uint16_t value) {
    Bytes r(kFormRecordSize, 0);
    for (std::size_t k = 0; k < kFormRecordMark.size(); ++k) Put8(r, kFormRecordMarkAt + k, kFormRecordMark[k]);
    Put8(r, kFormRecordByteAt, formByte);
    Put8(r, kFormRecordCharAt, formChar);
    Put16(r, kFormRecordValueAt, value);
    return r;
}

Bytes ParameterFile(std::initializer_list<Bytes> parts) {
    Bytes file(kAddressScanStart, 0x00);
    for (const Bytes& p : parts) file.insert(file.end(), p.begin(), p.end());
    return file;
}

Bytes MinimalParameterFile() { return ParameterFile({SettingsBlock({})}); }

}  // namespace quorvane::test
