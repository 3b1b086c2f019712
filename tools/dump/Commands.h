// The command line of quorvane-dump: its subcommands, their options, and
// what each runs (Commands.cpp, where the command-line parser lives).
#pragma once

#include <string>
#include <vector>

namespace quorvane::dump {

// Runs the whole command line (args[0] is the program's name) and gives the
// exit status: 0 all read, 1 some refused or unreadable, 2 usage.
int Main(const std::vector<std::string>& args);

}  // namespace quorvane::dump
