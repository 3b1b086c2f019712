// What the dumper asks of the operating system: its arguments, reading a
// file or standard input with the system's reason for a failure, code pages,
// and whether stderr is a terminal. platform_posix.cpp and platform_win.cpp
// implement it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/Block.h"

namespace quorvane::dump {

class Decoder;

// The command line as UTF-8 on Windows (so names print as given), as the
// bytes it arrived in elsewhere. Also puts stdout and stdin in binary mode.
std::vector<std::string> CommandLine(int argc, char** argv);

// Doubles the capacity of a block being filled (to 64 KiB at least);
// false, with the block unchanged, when memory runs out.
inline bool GrowInput(Block& bytes, std::size_t& capacity) noexcept {
    const std::size_t grown = capacity < 65536 ? 65536 : 2 * capacity;
    if (grown < capacity || !GrowBlock(bytes, grown)) return false;
    capacity = grown;
    return true;
}

// Reads the whole file called name ("-" is standard input) into one heap
// block of size bytes. On failure false, with reason the system's words for
// it. Never creates or changes a file.
bool ReadInput(const std::string& name, Block& bytes, std::size_t& size, std::string& reason);

// A decoder for a code page other than ASCII and UTF-8; null with why set
// when the system does not know the name.
std::unique_ptr<Decoder> MakeCodePageDecoder(const std::string& name, std::string& why);

bool StderrIsTerminal();

// A path as the dumper prints it (UTF-8 on Windows) and back.
std::string PathName(const std::filesystem::path& path);
std::filesystem::path NamePath(const std::string& name);

}  // namespace quorvane::dump
