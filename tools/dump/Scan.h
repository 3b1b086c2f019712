// scan DIR: every file of a known kind below a folder, read in parallel, one
// line each in the order of their names, then a summary.
#pragma once

#include <string>

#include "dump/Output.h"

namespace quorvane::dump {

struct ScanOptions {
    std::string folder;
    unsigned jobs = 0;  // 0: one per core
    bool json = false;
    bool progress = false;  // a progress line on stderr
};

// 0 when every file was read, 1 when some were refused or unreadable (or the
// folder could not be walked).
int RunScan(Out& out, const ScanOptions& options);

}  // namespace quorvane::dump
