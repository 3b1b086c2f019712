/*
 * Stores, reads, joins and prints byte strings for the tests. The wider stores are made of Put8
 * calls, low byte first, so growth is handled in one place, and Get16 and Get32 read the same
 * order back.
 */
#include "support/Bytes.h"

namespace quorvane::test {

void Put8(Bytes& b, std::size_t at, std::uint8_t v) {
    // Only ever grows; a gap before at is filled with 0.
    if (b.size() < at + 1) b.resize(at + 1);
    b[at] = v;
}
void Put16(Bytes& b, std::size_t at, std::uint16_t v) {
    Put8(b, at, static_cast<std::uint8_t>(v));
    Put8(b, at + 1, static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    Put16(b, at, static_cast<std::uint16_t>(v));
    Put16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}
std::uint16_t Get16(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] | at[1] << 8); }
// The upper half is widened before the shift, since a value such as 0x8000 would not fit a signed
// int once shifted by 16.
std::uint32_t Get32(const std::uint8_t* at) { return Get16(at) | static_cast<std::uint32_t>(Get16(at + 2)) << 16; }

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes Repeat(std::uint8_t value, std::size_t count) { return Bytes(count, value); }

Bytes Cut(Bytes b, std::size_t size) {
    b.resize(size);
    return b;
}

Bytes Overwrite(Bytes b, std::size_t at, const Bytes& bytes) {
    for (std::size_t k = 0; k < bytes.size(); ++k) Put8(b, at + k, bytes[k]);
    return b;
}

Bytes ResultBytes(const ReadResult& r) {
    // A refusal and a successful result of length 0 both come back empty, so check the status to
    // tell them apart.
    if (r.status != Status::kOk || !r.block) return {};
    return Bytes(r.block.get(), r.block.get() + r.length);
}

std::string Hex(const std::uint8_t* data, std::size_t size) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    s.reserve(size * 3);
    for (std::size_t i = 0; i < size; ++i) {
        if (i) s += ' ';
        s += digits[data[i] >> 4];
        s += digits[data[i] & 15];
    }
    return s;
}
std::string Hex(const Bytes& b) { return Hex(b.data(), b.size()); }

}  // namespace quorvane::test
