// The parameter file reader: a parameter file to the 50-byte address table.
#pragma once

#include <cstdint>

#include "common/ByteView.h"
#include "common/Status.h"

namespace quorvane {

inline constexpr std::uint32_t kAddressSlotCount = 25;
inline constexpr std::uint32_t kAddressTableSize = 50;

// Builds the address table from the whole parameter file (the bytes that arrived).
ReadResult ParseAddress(ByteView file) noexcept;

// Opens, reads and closes the parameter file at path, then parses it.
ReadResult ReadAddressFile(const char* path) noexcept;

}  // namespace quorvane
