// The parameter file reader: a parameter file to the 50-byte address table.
#pragma once

#include <cstdint>

#include "AddressLayout.h"
#include "common/ByteView.h"
#include "common/Status.h"

namespace quorvane {

// The pure step: builds the address table from the whole parameter file (the bytes that
// arrived): kTooShort for 256 bytes or fewer, kNoSettingsBlock when the scan
// from offset 256 finds no settings block, kOutOfMemory when the table cannot
// be allocated; otherwise the table and its length, 50.
ReadResult ParseParameter(ByteView file) noexcept;

// The file step: opens (creating a missing file, empty), reads and closes the parameter file
// at path, then parses the bytes that arrived. kTooShort also when the file
// cannot be opened; kOutOfMemory when the working copy cannot be allocated.
ReadResult ReadParameterFile(const char* path) noexcept;

}  // namespace quorvane
