// The parameter file reader, rule by rule: the initial table, the scan from
// offset 256 for slot-20 records and the first settings block, and the walk
// over the block's setting entries.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "Reference.h"

namespace quorvane::reference {

Outcome ReadParameter(const std::uint8_t* file, std::size_t size, Notes* notes) {
    const long long length = static_cast<long long>(size);
    // A byte of the file; a test that needs one past the end fails.
    auto inside = [&](long long at) { return at < length; };

    // 1. The table: all 0, slots 2 and 5 1024, slots 16 and 17 2048.
    std::vector<std::uint8_t> table(50, 0);
    auto setSlot = [&](int slot, std::uint8_t low, std::uint8_t high) {
        table[static_cast<std::size_t>(2 * slot)] = low;
        table[static_cast<std::size_t>(2 * slot + 1)] = high;
    };
    setSlot(2, 0x00, 0x04);
    setSlot(5, 0x00, 0x04);
    setSlot(16, 0x00, 0x08);
    setSlot(17, 0x00, 0x08);

    if (notes != nullptr && length >= 256 && length <= 264) notes->push_back(note::ParameterSize(static_cast<int>(length)));
    // 2. A file of 256 bytes or fewer is refused.
    if (length <= 256) return RefusedUntouched();

    // 4. The scan.
    long long B = -1;
    std::vector<long long> copying;  // the copying records met, for the notes
    for (long long i = 256; i < length; ++i) {
        // 4.1 A slot-20 record.
        if (inside(i + 1) && file[i] == 0x00 && file[i + 1] == 0x11) {
            if (inside(i + 3)) {
                const int formByte = file[i + 2];
                const int formChar = file[i + 3];
                bool effect = true;
                if (formByte == 0x00 && formChar == 0x30) {
                    setSlot(20, 0, 0);
                } else if (formByte == 0x01 && (formChar == 0x31 || formChar == 0x32 || formChar == 0x33)) {
                    setSlot(20, 1, 0);
                } else if (formByte == 0x02 && (formChar == 0x31 || formChar == 0x32 || formChar == 0x33)) {
                    if (inside(i + 15)) setSlot(20, file[i + 14], file[i + 15]);
                    copying.push_back(i);
                } else {
                    effect = false;
                }
                if (notes != nullptr) notes->push_back(effect ? note::RecordForm(formByte, formChar) : note::kRecordWithoutEffect);
                if (notes != nullptr && effect && formByte != 0x02 && i + 16 > length) {
                    notes->push_back(note::RecordNearTheEnd(formByte, formChar));
                }
            }
            continue;
        }
        // 4.2 A settings block.
        if (notes != nullptr && inside(i + 6) && file[i + 3] == 0x00 && file[i + 4] == 0x00 && file[i + 5] == 0x20) {
            const int c = file[i + 6];
            const int delta = static_cast<int>(file[i + 2]) - (4 * c + 6);
            if (c <= 62 && delta >= -1 && delta <= 1) notes->push_back(note::SettingsTag(c, delta));
            if (c > 62 && file[i + 2] == ((4 * c + 6) & 0xFF)) notes->push_back(note::WrappedTag(c));
        }
        if (inside(i + 6) && static_cast<int>(file[i + 2]) == 4 * static_cast<int>(file[i + 6]) + 6 &&
            file[i + 3] == 0x00 && file[i + 4] == 0x00 && file[i + 5] == 0x20) {
            B = i;
            break;
        }
    }
    // 5. No settings block: refused.
    if (B < 0) {
        if (notes != nullptr) notes->push_back(note::kNoSettingsBlock);
        return RefusedUntouched();
    }
    if (notes != nullptr) {
        notes->push_back(note::BlockLane(static_cast<int>((B - 256) % 32)));
        if (length - B <= note::kLongestNotedTail) notes->push_back(note::BlockTail(static_cast<int>(length - B)));
        for (const long long r : copying) {
            const long long distance = B - r;
            const int valueInside = (inside(r + 14) ? 1 : 0) + (inside(r + 15) ? 1 : 0);
            if (distance <= note::kLongestNotedDistance) notes->push_back(note::CopyingRecord(static_cast<int>(distance), valueInside));
        }
    }

    // 6. The entries.
    const int count = file[B + 6];
    bool cutNoted = false;
    for (int k = 0; k < count; ++k) {
        const long long at = B + 8 + 4 * k;
        if (!inside(at + 3)) {  // not wholly inside the file: passed over
            if (notes != nullptr && !cutNoted) notes->push_back(note::EntryCut(static_cast<int>(std::max(0LL, length - at))));
            cutNoted = true;
            continue;
        }
        const int code = file[at];
        const int flag = file[at + 1];
        const std::uint8_t low = file[at + 2];
        const std::uint8_t high = file[at + 3];
        if (notes != nullptr) {
            notes->push_back(note::EntryFlag(flag));
            if (flag <= 1) notes->push_back(note::EntryCode(code));
        }
        if (flag > 1) continue;
        switch (code) {
            case 144: setSlot(6, low, high); break;
            case 146: setSlot(7, low, high); break;
            case 156: setSlot(9, low, high); break;
            case 157: setSlot(10, low, high); break;
            case 160: setSlot(8, low, high); break;
            case 161: setSlot(18, low, high); break;
            case 168: setSlot(0, low, high); break;
            case 180: setSlot(1, low, high); break;
            case 181: setSlot(19, low, high); break;
            case 194:
                setSlot(3, low, high);
                setSlot(11, low, high);
                setSlot(12, low, high);
                break;
            case 197:
                setSlot(4, low, high);
                setSlot(13, low, high);
                setSlot(14, low, high);
                break;
            default: break;
        }
    }

    // 7. outLen = 50.
    return Success(std::move(table));
}

}  // namespace quorvane::reference
