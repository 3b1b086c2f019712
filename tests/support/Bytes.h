// Byte strings for building files and comparing results: stores at an
// offset, cuts and overwrites, and hex for messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/ByteView.h"
#include "common/Status.h"

namespace quorvane::test {

using Bytes = std::vector<std::uint8_t>;

// Little-endian stores at a byte offset; the string grows to hold them.
void Put8(Bytes& b, std::size_t at, std::uint8_t v);
void Put16(Bytes& b, std::size_t at, std::uint16_t v);
void Put32(Bytes& b, std::size_t at, std::uint32_t v);
std::uint16_t Get16(const std::uint8_t* at);
std::uint32_t Get32(const std::uint8_t* at);

inline ByteView View(const Bytes& b) { return ByteView(b.data(), b.size()); }

Bytes Concat(std::initializer_list<Bytes> parts);
Bytes Repeat(std::uint8_t value, std::size_t count);

// b cut (or padded with 0) to size bytes.
Bytes Cut(Bytes b, std::size_t size);

// b with bytes copied over it from offset at on; it grows to hold them.
Bytes Overwrite(Bytes b, std::size_t at, const Bytes& bytes);

// The bytes of a successful result, or empty.
Bytes ResultBytes(const ReadResult& r);

// Upper-case hex pairs separated by blanks: "0A FF 00".
std::string Hex(const std::uint8_t* data, std::size_t size);
std::string Hex(const Bytes& b);

}  // namespace quorvane::test
