#include "dump/Commands.h"

#include <Quorvane.h>

#include <CLI/CLI.hpp>

#include <charconv>
#include <optional>
#include <cstdio>

#include "dump/Dump.h"
#include "dump/OutputFile.h"
#include "dump/Platform.h"
#include "dump/Scan.h"
#include "report/Report.h"

namespace quorvane::dump {

namespace {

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

// A subcommand is one row: a name, a line of help, the options it adds, and
// what it runs (the exit status: 0 all read, 1 some refused or unreadable, 2 usage).
struct Subcommand {
    const char* name;
    const char* summary;
    void (*setup)(CLI::App& sub, Arguments& args);
    int (*run)(Arguments& args);
};

constexpr const char* kProgramName = "quorvane-dump";

// ---- options -------------------------------------------------------------

void AddFiles(CLI::App& sub, Arguments& a) {
    sub.add_option("files", a.files, "files to read ('-' is standard input)")->required();
}
void AddJson(CLI::App& sub, Arguments& a) {
    sub.add_flag("--json", a.options.json, "one JSON document per file, one per line (JSON Lines)");
}
void AddEncoding(CLI::App& sub, Arguments& a) {
    sub.add_option("--encoding", a.options.encoding,
                   "code page of labels and comments: ascii (default), utf-8, cp932, cp1252, ...");
}
void AddLimit(CLI::App& sub, Arguments& a) {
    sub.add_option("--limit", a.options.selection.limit, "show at most N lines (entries, records, blocks, comments)");
}
void AddSelection(CLI::App& sub, Arguments& a) {
    sub.add_option("--entries", a.entries, "only entries A to B (A-B, A-, -B or A; entries count from 1)");
    sub.add_option("--steps", a.steps, "only entries whose step lies from A to B");
    sub.add_option("--block", a.options.selection.block, "only circuit block N (blocks count from 1)");
    AddLimit(sub, a);
}
void AddRecords(CLI::App& sub, Arguments& a) {
    sub.add_option("--records", a.records, "indexed (default): the step index; all: every record of the body")
        ->check(CLI::IsMember({"indexed", "all"}));
}

// "A-B", "A-", "-B" or "A" into first and last; false when it is none of them.
bool ParseRange(const std::string& s, std::uint64_t& first, std::uint64_t& last) {
    auto number = [](std::string_view t, std::uint64_t& v) {
        const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
        return !t.empty() && r.ec == std::errc() && r.ptr == t.data() + t.size();
    };
    const std::size_t dash = s.find('-');
    if (dash == std::string::npos) {
        if (!number(s, first)) return false;
        last = first;
        return true;
    }
    const std::string_view a(s.data(), dash), b(s.data() + dash + 1, s.size() - dash - 1);
    if (a.empty() && b.empty()) return false;
    if (!a.empty() && !number(a, first)) return false;
    if (!b.empty() && !number(b, last)) return false;
    return first <= last;
}

// What every file-reading subcommand checks once the line is parsed: the
// ranges and the encoding. Usage errors give 2.
int Prepare(Arguments& a) {
    Selection& s = a.options.selection;
    if (!a.entries.empty() && !ParseRange(a.entries, s.firstEntry, s.lastEntry)) {
        std::fprintf(stderr, "%s: --entries: '%s' is not a range A-B\n", kProgramName, a.entries.c_str());
        return 2;
    }
    if (!a.steps.empty() && !ParseRange(a.steps, s.firstStep, s.lastStep)) {
        std::fprintf(stderr, "%s: --steps: '%s' is not a range A-B\n", kProgramName, a.steps.c_str());
        return 2;
    }
    a.options.allRecords = a.records == "all";
    std::string why;
    a.options.decoder = Decoder::Make(a.options.encoding, why);
    if (!a.options.decoder) {
        std::fprintf(stderr, "%s: --encoding: %s\n", kProgramName, why.c_str());
        return 2;
    }
    return 0;
}

// The kind a file is read as: the subcommand's (blocks: a program's), or
// for auto its name's.
bool KindFor(const std::string& name, const char* subcommand, FileKind& kind) {
    const std::string_view s(subcommand);
    std::optional<FileKind> k = s == "blocks" ? FileKind::kProgram : KindNamed(s);
    if (!k) k = KindHintedBy(name);
    if (!k) return false;
    kind = *k;
    return true;
}

// Reads each file in turn; a failure on one is reported and the rest go on.
int ForEachFile(Arguments& a, const char* subcommand,
                void (*write)(Out&, const Loaded&, const Options&)) {
    if (const int usage = Prepare(a)) return usage;
    Out out(stdout);
    int status = 0;
    for (const std::string& name : a.files) {
        FileKind kind;
        if (!KindFor(name, subcommand, kind)) {
            out.Flush();
            ReportError(name, "cannot tell the kind from the name (.program.bin, .comment.bin, .parameter.bin); "
                              "name the kind instead of auto");
            status = 1;
            continue;
        }
        Loaded file;
        std::string reason;
        if (!Load(name, kind, file, reason)) {
            out.Flush();
            ReportError(name, reason);
            status = 1;
            continue;
        }
        write(out, file, a.options);
        if (file.result.status != Status::kOk) {
            out.Flush();
            ReportError(name, std::string("refused as a ") + KindName(kind) + " file: " + Explain(file.result).reason);
            status = 1;
        }
        file = Loaded();  // release the result before the next file is read
    }
    out.Flush();
    if (!out.Good()) {
        std::fprintf(stderr, "%s: cannot write the output\n", kProgramName);
        return 1;
    }
    return status;
}

// ---- the subcommands -----------------------------------------------------

void SetupProgram(CLI::App& sub, Arguments& a) {
    AddFiles(sub, a);
    AddJson(sub, a);
    AddSelection(sub, a);
    AddRecords(sub, a);
}
void SetupComment(CLI::App& sub, Arguments& a) {
    AddFiles(sub, a);
    AddJson(sub, a);
    AddEncoding(sub, a);
    AddLimit(sub, a);
}
void SetupParameter(CLI::App& sub, Arguments& a) {
    AddFiles(sub, a);
    AddJson(sub, a);
}
void SetupAuto(CLI::App& sub, Arguments& a) {
    SetupProgram(sub, a);
    AddEncoding(sub, a);
}
void SetupBlocks(CLI::App& sub, Arguments& a) {
    AddFiles(sub, a);
    AddJson(sub, a);
    AddSelection(sub, a);
}
void SetupProject(CLI::App& sub, Arguments& a) {
    sub.add_option("files", a.files, "the project's program, comment and parameter files, kinds by name")->required();
    AddJson(sub, a);
    AddEncoding(sub, a);
    AddSelection(sub, a);
}
void SetupHtml(CLI::App& sub, Arguments& a) {
    sub.add_option("files", a.files,
                   "a program file, with its comment and parameter files (kinds by name); none: the viewer, which opens "
                   "files in the browser");
    sub.add_option("-o,--output", a.output, "the page to write ('-' is standard output); never one of the files")
        ->required();
    AddEncoding(sub, a);
}
void SetupScan(CLI::App& sub, Arguments& a) {
    sub.add_option("roots", a.scan.roots, "folders to walk, or files");
    sub.add_option("--files-from", a.scan.filesFrom, "more roots, one a line, from FILE ('-' is standard input)");
    sub.add_flag("-0,--null", a.scan.nulSeparated, "the --files-from names end in NUL, not a line break");
    sub.add_option("--resume", a.scan.resume,
                   "an earlier --json output (may be given again): its files are not read again, and count in the summary")
        ->allow_extra_args(false);
    sub.add_option("-j,--jobs", a.scan.jobs, "files read at once (default: one per core)");
    AddJson(sub, a);
    sub.add_flag("--csv", a.csv, "one CSV row per file after a header row; the summary goes to stderr");
}

int RunProgram(Arguments& a) { return ForEachFile(a, "program", WriteDump); }
int RunComment(Arguments& a) { return ForEachFile(a, "comment", WriteDump); }
int RunParameter(Arguments& a) { return ForEachFile(a, "parameter", WriteDump); }
int RunAuto(Arguments& a) { return ForEachFile(a, "auto", WriteDump); }
int RunBlocks(Arguments& a) { return ForEachFile(a, "blocks", WriteBlocks); }

// Loads the files of one project, kinds by name. A file whose kind cannot be
// told or that cannot be read is reported and left out; a refused one is
// reported and kept. The status: 0, or 1 when any of that happened.
int LoadProject(const Arguments& a, std::vector<Loaded>& files) {
    int status = 0;
    for (const std::string& name : a.files) {
        Loaded file;
        std::string reason;
        const std::optional<FileKind> kind = KindHintedBy(name);
        if (kind) file.kind = *kind;
        if (!kind) {
            ReportError(name, "cannot tell the kind from the name (.program.bin, .comment.bin, .parameter.bin)");
            status = 1;
        } else if (!Load(name, file.kind, file, reason)) {
            ReportError(name, reason);
            status = 1;
        } else {
            if (file.result.status != Status::kOk) {
                ReportError(name, std::string("refused as a ") + KindName(file.kind) + " file: " + Explain(file.result).reason);
                status = 1;
            }
            files.push_back(std::move(file));
        }
    }
    return status;
}

int RunProject(Arguments& a) {
    if (const int usage = Prepare(a)) return usage;
    std::vector<Loaded> files;
    const int status = LoadProject(a, files);
    Out out(stdout);
    WriteProject(out, files, a.options);
    return status;
}

// One page for the files of a project. The page is never written over one of
// its inputs (exit 2, before anything is read), and only when every file
// could be told and read: a refused file is shown refused in a page that is
// still complete (exit 1); a file that cannot be told or read leaves no page
// (exit 1). The page reaches its name whole or not at all (OutputFile.h).
int RunHtml(Arguments& a) {
    if (const int usage = Prepare(a)) return usage;
    OutputFile page(a.output);
    const std::string input = page.SameFileAsInput(a.files);
    if (!input.empty()) {
        ReportError(a.output, "is the same file as the input '" + input +
                                  "': the page would replace it (name another file with -o)");
        return 2;
    }
    for (std::size_t i = 0; i < a.files.size(); ++i) {
        const std::optional<FileKind> kind = KindHintedBy(a.files[i]);
        if (!kind) continue;
        for (std::size_t j = 0; j < i; ++j) {
            if (KindHintedBy(a.files[j]) == kind) {
                ReportError(a.files[i], std::string("a page takes one ") + KindName(*kind) + " file");
                return 2;
            }
        }
    }
    std::vector<Loaded> files;
    const int status = LoadProject(a, files);
    if (files.size() != a.files.size()) {
        ReportError(a.output, "no page written: " + std::to_string(a.files.size() - files.size()) + " of " +
                                  std::to_string(a.files.size()) + " files could not be told or read");
        return 1;
    }
    {
        std::string text, why;
        if (!report::BuildReport(files, a.options.encoding, text, why)) {
            ReportError(a.output, "no page written: " + why);
            return 1;
        }
        Out out(page);
        out.Write(text);
    }
    if (!page.Commit()) {
        ReportError(a.output, "cannot write the page: " + page.Reason());
        return 1;
    }
    return status;
}

int RunScanCommand(Arguments& a) {
    const auto usage = [](const char* words) {
        std::fprintf(stderr, "%s: %s\nRun with --help for usage.\n", kProgramName, words);
        return 2;
    };
    if (a.scan.roots.empty() && a.scan.filesFrom.empty()) return usage("scan: give a folder, a file or --files-from");
    if (a.csv && a.options.json) return usage("scan: --csv and --json: choose one");
    if (a.scan.nulSeparated && a.scan.filesFrom.empty()) return usage("-0: the NUL-separated list is --files-from's");
    for (const std::string& r : a.scan.resume) {
        if (r == "-" && a.scan.filesFrom == "-") {
            return usage("--resume - and --files-from -: only one can be standard input");
        }
    }
    a.scan.format = a.csv ? ScanFormat::kCsv : a.options.json ? ScanFormat::kJson : ScanFormat::kText;
    a.scan.progress = StderrIsTerminal();
    Out out(stdout);
    return RunScan(out, a.scan);
}

const std::vector<Subcommand>& Subcommands() {
    static const std::vector<Subcommand> kSubcommands = {
        {"program", "the step index of program files: steps, block marks, records", SetupProgram, RunProgram},
        {"comment", "comment files: head, entries, and each comment joined to its entry", SetupComment, RunComment},
        {"parameter", "the address table of parameter files", SetupParameter, RunParameter},
        {"auto", "files of any kind, told by the name (.program.bin, .comment.bin, .parameter.bin)", SetupAuto, RunAuto},
        {"blocks", "one line per circuit block of program files", SetupBlocks, RunBlocks},
        {"project", "a program, a comment and a parameter file of one project in one report", SetupProject, RunProject},
        {"html", "one self-contained HTML page of a project: circuit blocks, comments, address slots", SetupHtml, RunHtml},
        {"scan", "every file of a known kind below folders, read in parallel, and a summary; nothing skipped in silence",
         SetupScan, RunScanCommand},
    };
    return kSubcommands;
}

}  // namespace

int Main(const std::vector<std::string>& args) {
    CLI::App app{"Shows what the Quorvane readers make of ladder project files.\n"
                 "Exit status: 0 every file read, 1 some refused or unreadable, 2 usage error.",
                 kProgramName};
    app.allow_windows_style_options(false);  // paths such as /work/x.bin are files
    app.require_subcommand(1);
    app.fallthrough();  // --json before the subcommand too
    app.set_version_flag("--version", std::string(kProgramName) + " " + QUORVANE_VERSION_STRING);
    Arguments a;
    app.add_flag("--json", a.options.json, "one JSON document per file, one per line (JSON Lines)");

    const Subcommand* chosen = nullptr;
    for (const Subcommand& s : Subcommands()) {
        CLI::App* sub = app.add_subcommand(s.name, s.summary);
        s.setup(*sub, a);
        sub->callback([&chosen, &s] { chosen = &s; });
    }

    // A word where the subcommand belongs that names none is named in the error.
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i].empty() || args[i][0] == '-') continue;
        bool known = false;
        for (const Subcommand& s : Subcommands()) known = known || args[i] == s.name;
        if (!known) {
            std::fprintf(stderr, "%s: unknown subcommand '%s'\nRun with --help for the subcommands.\n", kProgramName,
                         args[i].c_str());
            return 2;
        }
        break;
    }

    std::vector<std::string> reversed(args.rbegin(), args.rend() - 1);  // CLI11 takes them last first
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "%s: %s\nRun with --help for usage.\n", kProgramName, e.what());
        return 2;
    }
    if (chosen == nullptr) return 2;
    return chosen->run(a);
}

}  // namespace quorvane::dump
