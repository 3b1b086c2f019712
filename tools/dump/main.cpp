// quorvane-dump: shows what the library reads from program, comment and
// parameter files.
//
//   quorvane-dump program FILE...      the ladder data buffer: step index, marks, records
//   quorvane-dump comment FILE...      the comment data buffer: head, entries, slots
//   quorvane-dump parameter FILE...    the address table
//   quorvane-dump auto FILE...         the kind taken from a name ending in .program.bin,
//                                      .comment.bin or .parameter.bin
// With --json, one JSON document per file, one per line. Exit status: 0 when
// every file was read, 1 when a file was refused or could not be opened,
// 2 for a usage error.
#include <CLI/CLI.hpp>

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "dump/Dump.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

using quorvane::dump::Kind;

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool KindFromName(const std::string& path, Kind& kind) {
    if (EndsWith(path, ".program.bin")) kind = Kind::kProgram;
    else if (EndsWith(path, ".comment.bin")) kind = Kind::kComment;
    else if (EndsWith(path, ".parameter.bin")) kind = Kind::kParameter;
    else return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    CLI::App app{"Shows what the Quorvane readers make of ladder project files."};
    // Paths such as /work/x.bin are files, not Windows-style options.
    app.allow_windows_style_options(false);
    app.require_subcommand(1);
    app.fallthrough();  // --json may stand after the kind too
    bool json = false;
    app.add_flag("--json", json, "one JSON document per file instead of text");
    std::vector<std::string> files;
    std::string chosen;
    for (const char* name : {"program", "comment", "parameter", "auto"}) {
        CLI::App* sub = app.add_subcommand(name, std::string("read files as ") +
                                                     (std::string(name) == "auto" ? "their names say" : name + std::string(" files")));
        sub->add_option("files", files, "files to read")->required()->check(CLI::ExistingFile);
        sub->callback([&chosen, name] { chosen = name; });
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return 2;
    }

    int status = 0;
    for (const std::string& path : files) {
        Kind kind = Kind::kProgram;
        if (chosen == "program") kind = Kind::kProgram;
        else if (chosen == "comment") kind = Kind::kComment;
        else if (chosen == "parameter") kind = Kind::kParameter;
        else if (!KindFromName(path, kind)) {
            std::cerr << path << ": cannot tell the kind from the name; name the kind instead of auto\n";
            status = 1;
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::cerr << path << ": cannot open\n";
            status = 1;
            continue;
        }
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto dump = quorvane::dump::DumpFile(kind, path, bytes);
        if (json) std::cout << dump.dump() << "\n";
        else std::cout << quorvane::dump::RenderText(dump) << "\n";
        if (!dump["ok"].get<bool>()) status = 1;
    }
    return status;
}
