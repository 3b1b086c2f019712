// quorvane-dump: shows what the Quorvane readers make of ladder project
// files. See Commands.cpp for the subcommands and README.md for their output.
#include "dump/Commands.h"
#include "dump/Platform.h"

int main(int argc, char** argv) {
    try {
        return quorvane::dump::Main(quorvane::dump::CommandLine(argc, argv));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorvane-dump: %s\n", e.what());
        return 1;
    }
}
