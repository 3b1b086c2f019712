// The subcommands of quorvane-dump. Each is one row: a name, a line of help,
// the options it adds, and what it runs. A new subcommand is one more row in
// Subcommands() (Commands.cpp).
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "dump/Dump.h"
#include "dump/Scan.h"

namespace quorvane::dump {

// Everything the command line sets.
struct Arguments {
    std::vector<std::string> files;
    Options options;
    std::string entries, steps;  // ranges as given: "A-B", "A-", "-B" or "A"
    std::string records = "indexed";
    std::string output;  // html: the page to write
    bool csv = false;    // scan --csv
    ScanOptions scan;
};

struct Subcommand {
    const char* name;
    const char* summary;
    void (*setup)(CLI::App& sub, Arguments& args);
    // The exit status: 0 all read, 1 some refused or unreadable, 2 usage.
    int (*run)(Arguments& args);
};

const std::vector<Subcommand>& Subcommands();

// Runs the whole command line (args[0] is the program's name).
int Main(const std::vector<std::string>& args);

}  // namespace quorvane::dump
