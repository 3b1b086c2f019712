// scan ROOT... : every file of a known kind below some folders (or given
// itself, or named in a list), read in parallel, one row each, then a
// summary. Nothing is passed over in silence: a folder that cannot be
// listed, a link that leads nowhere, a file that cannot be read or that
// vanished while the scan ran each get a row and a line on stderr, and make
// the exit status 1.
//
// Rows come in the order the roots are given, a folder's files in the order
// of their names, so that a scan cut off and then resumed with --resume gives
// the rows of one whole scan.
#pragma once

#include <string>
#include <vector>

#include "dump/Output.h"

namespace quorvane::dump {

enum class ScanFormat { kText, kJson, kCsv };

struct ScanOptions {
    std::vector<std::string> roots;   // folders or files
    std::string filesFrom;            // a list of more roots ("-": standard input); empty: none
    bool nulSeparated = false;        // the list's names end in NUL, not a line break
    std::vector<std::string> resume;  // earlier JSON Lines outputs whose files are not read again
    unsigned jobs = 0;                // 0: one per core
    ScanFormat format = ScanFormat::kText;
    bool progress = false;            // a progress line on stderr
};

// 0 when every file was read; 1 when some file was refused, unreadable or
// vanished, or a folder or link could not be followed; 2 when the list or an
// earlier output cannot be read (nothing is scanned then).
int RunScan(Out& out, const ScanOptions& options);

}  // namespace quorvane::dump
