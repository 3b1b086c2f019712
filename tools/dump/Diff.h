// quorvane-dump diff and textconv: two revisions of a file (or of a project
// folder) compared by the core's diff engine (src/diff/Diff.h), shown as
// text like a unified diff, as counts, or as JSON Lines from which the new
// file can be rebuilt; and a text form of one file made for line diffs.
#pragma once

#include <string>
#include <vector>

namespace quorvane::dump {

class Out;

struct DiffArguments {
    std::vector<std::string> files;  // diff: OLD NEW; textconv: FILE
    unsigned context = 3;            // -U: unchanged blocks shown around a change
    std::string color = "auto";
    bool stat = false;
    bool json = false;
    bool html = false;   // --html: one page (DiffHtml.h) written to output
    std::string output;  // -o: the page ('-' standard output)
};

// The arguments as checked by the command line (two files, a colour of
// auto, always or never; with html, an output). 0 the same, 1 different, 2 trouble (a file unreadable or refused, named on stderr).
int RunDiff(DiffArguments& a, bool json);

// 0 written (a file no reader accepts as hex, its refusal on stderr), 2 the file unreadable.
int RunTextconv(DiffArguments& a);

}  // namespace quorvane::dump
