// Builders for small files in memory, temporary folders, and hex for messages.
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

// Little-endian stores at a byte offset; the vector grows to hold them.
void Put8(Bytes& b, std::size_t at, std::uint8_t v);
void Put16(Bytes& b, std::size_t at, std::uint16_t v);
void Put32(Bytes& b, std::size_t at, std::uint32_t v);
std::uint16_t Get16(const std::uint8_t* at);
std::uint32_t Get32(const std::uint8_t* at);

inline ByteView View(const Bytes& b) { return ByteView(b.data(), b.size()); }

Bytes Concat(std::initializer_list<Bytes> parts);
Bytes Repeat(std::uint8_t value, std::size_t count);

// A program file: a 68-byte header whose byte 42 is mark, then body.
Bytes ProgramFile(const Bytes& body, std::uint8_t mark = 1);

// A program record of five bytes (indexed by the walk, one step) with code
// code and the given bytes 2 to 4.
Bytes Record5(std::uint8_t code, std::uint8_t byte2 = 1, std::uint8_t byte3 = 0, std::uint8_t byte4 = 0);

// The bytes of a successful result, or empty.
Bytes ResultBytes(const ReadResult& r);

std::string Hex(const std::uint8_t* data, std::size_t size);
std::string Hex(const Bytes& b);

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string Path(const std::string& name) const;
    std::string Write(const std::string& name, const Bytes& contents) const;
    static Bytes ReadAll(const std::string& path);
    static bool Exists(const std::string& path);
    static std::uintmax_t SizeOf(const std::string& path);

private:
    std::string root_;
};

}  // namespace quorvane::test
