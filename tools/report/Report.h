// The HTML report of a project: one self-contained page (no external scripts,
// fonts or styles) that shows a program file's circuit blocks as rungs, its
// comments and its address slots, from what the readers returned.
#pragma once

#include <string>
#include <vector>

#include "dump/Dump.h"

namespace quorvane::report {

// The page for the files the dumper loaded (at most one of each kind; the
// caller checks that), labels and comments decoded by decoder, which the
// page names as encoding. Never throws on any file content.
std::string BuildReport(const std::vector<dump::Loaded>& files, const dump::Decoder& decoder,
                        const std::string& encoding);

// The data the page draws, as compact JSON (what BuildReport embeds).
std::string ReportData(const std::vector<dump::Loaded>& files, const dump::Decoder& decoder,
                       const std::string& encoding);

}  // namespace quorvane::report
