// The HTML page of a project: one self-contained page (no external scripts,
// fonts or styles) that reads the project's files in the browser with the
// readers built as WebAssembly, and draws a program's circuit blocks as
// rungs, its comments and its address slots. The same page with no files in
// it is the viewer, which opens files a user chooses or drops on it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dump/Dump.h"

namespace quorvane::report {

// The most file bytes a page carries: past this a browser cannot hold the
// page's text (its strings end below 512 MiB of characters, and the files go
// in as base64, 4 characters for 3 bytes). A larger file is opened in the
// viewer by hand, which reads it as it is.
inline constexpr std::uint64_t kMostEmbedded = std::uint64_t{256} << 20;

// The page for the files the dumper loaded (none: the viewer), their bytes
// read again and embedded; labels and comments are decoded in the page as
// encoding (a code page's name). False, with why, when a file cannot be read
// again or the files are too large for a page.
bool BuildReport(const std::vector<dump::Loaded>& files, const std::string& encoding, std::string& page,
                 std::string& why);

}  // namespace quorvane::report
