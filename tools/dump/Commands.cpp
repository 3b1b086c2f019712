#include "dump/Commands.h"

#include <Quorvane.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>

#include "dump/Diff.h"
#include "dump/Dump.h"
#include "dump/OutputFile.h"
#include "dump/Platform.h"
#include "dump/Scan.h"
#include "report/Report.h"

namespace quorvane::dump {

namespace {

// Everything the command line sets. Numbers and words with a fixed set of
// values are taken as given and checked here (Prepare), so that every usage
// error is in the dumper's own words.
struct Arguments {
    std::vector<std::string> files;
    Options options;
    std::string entries, steps;  // ranges as given: "A-B", "A-", "-B" or "A"
    std::string block, limit, jobs, kind;
    std::string records = "indexed";
    std::string output;  // html: the page to write
    bool csv = false;    // scan --csv
    ScanOptions scan;
    std::string helpFor;  // help SUBCOMMAND
    const char* subcommand = "";
    // The options that take a value, as the line gives them ("--limit"):
    // one missing its value is named before the parser sees the line.
    std::vector<std::string> valued;
    DiffArguments diff;   // diff and textconv
    std::string context;  // diff -U, as given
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

// "quorvane-dump: words" on stderr and the usage status.
int Usage(const std::string& words) {
    std::fprintf(stderr, "%s: %s\n", kProgramName, words.c_str());
    return 2;
}

// ---- options -------------------------------------------------------------

// An option that takes a value (each of its names is remembered).
CLI::Option* Valued(CLI::App& sub, Arguments& a, const std::string& names, std::string& into, const std::string& help) {
    CLI::Option* o = sub.add_option(names, into, help);
    o->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);  // given again, the last one counts
    for (const std::string& n : o->get_lnames()) a.valued.push_back("--" + n);
    for (const std::string& n : o->get_snames()) a.valued.push_back("-" + n);
    return o;
}

void AddFiles(CLI::App& sub, Arguments& a, const char* help = "files to read, of any names ('-' is standard input)") {
    sub.add_option("files", a.files, help);
}
void AddKind(CLI::App& sub, Arguments& a) {
    Valued(sub, a, "--kind", a.kind,
           "read every file as this kind: program, comment or parameter (default: told by the content)")
        ->type_name("TEXT:{program,comment,parameter}");
}
void AddJson(CLI::App& sub, Arguments& a) {
    sub.add_flag("--json", a.options.json, "one JSON document per file, one per line (JSON Lines)");
    sub.add_flag("--stream", a.options.stream,
                 "with --json: the file's document, then one per entry, record, block or comment, then an end line");
}
void AddEncoding(CLI::App& sub, Arguments& a) {
    Valued(sub, a, "--encoding", a.options.encoding,
           "code page of labels and comments: ascii (default), utf-8, cp932, cp1252, ...");
}
void AddLimit(CLI::App& sub, Arguments& a) {
    Valued(sub, a, "--limit", a.limit, "show at most N lines (entries, records, blocks, comments, slots)")
        ->type_name("UINT");
}
void AddSelection(CLI::App& sub, Arguments& a) {
    Valued(sub, a, "--entries", a.entries, "only entries A to B (A-B, A-, -B or A; counted from 0)");
    Valued(sub, a, "--steps", a.steps, "only entries whose step lies from A to B");
    Valued(sub, a, "--block", a.block, "only circuit block N (counted from 0)")->type_name("UINT");
    AddLimit(sub, a);
}
void AddRecords(CLI::App& sub, Arguments& a) {
    Valued(sub, a, "--records", a.records, "indexed (default): the step index; all: every record of the body")
        ->type_name("TEXT:{all,indexed}");
}

bool WholeNumber(std::string_view t, std::uint64_t& v) {
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    return !t.empty() && r.ec == std::errc() && r.ptr == t.data() + t.size();
}

// "A-B", "A-", "-B" or "A" into first and last; false when it is none of them.
bool ParseRange(const std::string& s, std::uint64_t& first, std::uint64_t& last) {
    const std::size_t dash = s.find('-');
    if (dash == std::string::npos) {
        if (!WholeNumber(s, first)) return false;
        last = first;
        return true;
    }
    const std::string_view a(s.data(), dash), b(s.data() + dash + 1, s.size() - dash - 1);
    if (a.empty() && b.empty()) return false;
    if (!a.empty() && !WholeNumber(a, first)) return false;
    if (!b.empty() && !WholeNumber(b, last)) return false;
    return first <= last;
}

// A number option as given: empty leaves v as it is.
bool NumberOption(const char* option, const std::string& given, std::uint64_t least, std::uint64_t& v) {
    if (given.empty()) return true;
    std::uint64_t n = 0;
    if (!WholeNumber(given, n) || n < least) {
        Usage(fmt::format("{} must be a whole number from {}, not '{}'", option, least, given));
        return false;
    }
    v = n;
    return true;
}

// The kind --kind names; false (after the words) when it names none.
bool KindOption(const std::string& given, std::optional<FileKind>& kind) {
    if (given.empty()) return true;
    kind = KindNamed(given);
    if (kind) return true;
    std::string names;
    for (const KindRow& row : kKindRows) names += std::string(names.empty() ? "" : row.kind == kKindRows.back().kind ? " or " : ", ") + row.name;
    Usage(fmt::format("--kind must be {}, not '{}'", names, given));
    return false;
}

// What every file-reading subcommand checks once the line is parsed: the
// files, the numbers, the ranges, the kind and the encoding. Usage errors give 2.
int Prepare(Arguments& a, bool needFiles = true) {
    if (needFiles && a.files.empty()) {
        return Usage(fmt::format("{}: give one or more files ('-' is standard input)", a.subcommand));
    }
    Selection& s = a.options.selection;
    if (!a.entries.empty() && !ParseRange(a.entries, s.firstEntry, s.lastEntry)) {
        return Usage("--entries: '" + a.entries + "' is not a range A-B, A-, -B or A of whole numbers, A no more than B");
    }
    if (!a.steps.empty() && !ParseRange(a.steps, s.firstStep, s.lastStep)) {
        return Usage("--steps: '" + a.steps + "' is not a range A-B, A-, -B or A of whole numbers, A no more than B");
    }
    s.entriesWords = a.entries;
    s.stepsWords = a.steps;
    if (!NumberOption("--block", a.block, 0, s.block) || !NumberOption("--limit", a.limit, 0, s.limit)) return 2;
    if (a.records != "indexed" && a.records != "all") {
        return Usage("--records must be indexed or all, not '" + a.records + "'");
    }
    a.options.allRecords = a.records == "all";
    if (a.options.stream) a.options.json = true;
    std::optional<FileKind> kind;
    if (!KindOption(a.kind, kind)) return 2;
    // The subcommands named after a kind read that kind (blocks: programs).
    const std::string_view sub(a.subcommand);
    const std::optional<FileKind> own = sub == "blocks" ? FileKind::kProgram : KindNamed(sub);
    if (own && kind && *kind != *own) {
        return Usage(fmt::format("--kind {}: {} reads {} files (auto --kind {} reads any file as a {} file)", a.kind,
                                 sub, KindName(*own), a.kind, a.kind));
    }
    a.options.kind = own ? own : kind;
    std::string why;
    a.options.decoder = Decoder::Make(a.options.encoding, why);
    if (!a.options.decoder) return Usage("--encoding: " + why);
    return 0;
}

// After a file's listing: a selection that matched nothing is an error of
// the file (1); lines --limit left out are named.
int ReportShown(const std::string& name, const Shown& shown, const Selection& s) {
    if (!shown.nothing.empty()) {
        ReportError(name, shown.nothing);
        return 1;
    }
    if (shown.leftOut != 0) {
        ReportError(name, fmt::format("--limit {}: {} more {} left out", s.limit, shown.leftOut, shown.lines));
    }
    return 0;
}

// Reads each file in turn; a failure on one is reported and the rest go on.
int ForEachFile(Arguments& a, Shown (*write)(Out&, const Loaded&, const Options&)) {
    if (const int usage = Prepare(a)) return usage;
    Out out(stdout);
    int status = 0;
    for (const std::string& name : a.files) {
        Loaded file;
        std::string reason;
        if (!Load(name, a.options.kind, file, reason)) {
            out.Flush();
            ReportError(name, reason);
            status = 1;
            continue;
        }
        const Shown shown = write(out, file, a.options);
        out.Flush();
        const std::string trouble = TroubleWords(file);
        if (!trouble.empty()) {
            ReportError(name, trouble);
            status = 1;
        }
        status = std::max(status, ReportShown(name, shown, a.options.selection));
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
    AddKind(sub, a);
    AddJson(sub, a);
    AddSelection(sub, a);
    AddRecords(sub, a);
}
void SetupComment(CLI::App& sub, Arguments& a) {
    AddFiles(sub, a);
    AddKind(sub, a);
    AddJson(sub, a);
    AddEncoding(sub, a);
    AddLimit(sub, a);
}
void SetupParameter(CLI::App& sub, Arguments& a) {
    AddFiles(sub, a);
    AddKind(sub, a);
    AddJson(sub, a);
    AddLimit(sub, a);
}
void SetupAuto(CLI::App& sub, Arguments& a) {
    SetupProgram(sub, a);
    AddEncoding(sub, a);
}
void SetupBlocks(CLI::App& sub, Arguments& a) {
    AddFiles(sub, a);
    AddKind(sub, a);
    AddJson(sub, a);
    AddSelection(sub, a);
}
void SetupProject(CLI::App& sub, Arguments& a) {
    AddFiles(sub, a, "the project's files of any names, or a folder holding them (kinds told by the content)");
    AddKind(sub, a);
    AddJson(sub, a);
    AddEncoding(sub, a);
    AddSelection(sub, a);
}
void SetupHtml(CLI::App& sub, Arguments& a) {
    AddFiles(sub, a, "a program file with its comment and parameter files, of any names, or a folder holding them; "
                 "none: the viewer, which opens files in the browser");
    Valued(sub, a, "-o,--output", a.output, "the page to write ('-' is standard output); never one of the files");
    AddKind(sub, a);
    AddEncoding(sub, a);
}
void SetupScan(CLI::App& sub, Arguments& a) {
    sub.add_option("roots", a.scan.roots, "folders to walk, or files");
    Valued(sub, a, "--files-from", a.scan.filesFrom, "more roots, one a line, from FILE ('-' is standard input)");
    sub.add_flag("-0,--null", a.scan.nulSeparated, "the --files-from names end in NUL, not a line break");
    CLI::Option* resume = sub.add_option(
        "--resume", a.scan.resume,
        "an earlier --json output (may be given again): its files are not read again, and count in the summary");
    resume->allow_extra_args(false);
    a.valued.push_back("--resume");
    Valued(sub, a, "-j,--jobs", a.jobs, "files read at once (default: one per core)")->type_name("UINT");
    AddKind(sub, a);
    sub.add_flag("--json", a.options.json, "one JSON document per file, one per line (JSON Lines)");
    sub.add_flag("--csv", a.csv, "one CSV row per file after a header row; the summary goes to stderr");
}
void SetupHelp(CLI::App& sub, Arguments& a) { sub.add_option("subcommand", a.helpFor, "the subcommand to describe"); }

int RunProgram(Arguments& a) { return ForEachFile(a, WriteDump); }
int RunComment(Arguments& a) { return ForEachFile(a, WriteDump); }
int RunParameter(Arguments& a) { return ForEachFile(a, WriteDump); }
int RunAuto(Arguments& a) { return ForEachFile(a, WriteDump); }
int RunBlocks(Arguments& a) { return ForEachFile(a, WriteBlocks); }

// The files of a project: each name given, a folder's files in the order of
// their names (links to files followed; its folders not entered).
struct ProjectInput {
    std::string name;
    bool inFolder = false;
};
std::vector<ProjectInput> ProjectInputs(const std::vector<std::string>& given) {
    std::vector<ProjectInput> inputs;
    for (const std::string& name : given) {
        std::string reason;
        bool gone = false;
        if (name == "-" || PathType(name, true, reason, gone) != EntryType::kFolder) {
            inputs.push_back({name, false});
            continue;
        }
        std::vector<std::string> members;
        const bool whole = ListFolder(
            name, [&](std::string_view entry, EntryType) { members.emplace_back(entry); }, reason, gone);
        if (!whole) {
            inputs.push_back({name, false});  // its reading gives the system's reason
            continue;
        }
        std::sort(members.begin(), members.end());
        for (const std::string& m : members) {
            std::string path = name;
            if (path.back() != '/' && path.back() != kFolderSeparator) path += kFolderSeparator;
            path += m;
            if (PathType(path, true, reason, gone) == EntryType::kFile) inputs.push_back({path, true});
        }
    }
    return inputs;
}

// Loads the files of one project, kinds by content, in the kind table's
// order (program, comment, parameter). A file named on the
// line that cannot be read or told is reported and left out; one in a
// folder that no reader accepts is named on stderr as left out (a project
// folder may hold other files); a refused one is reported and kept. The
// status: 0, or 1 when any file named could not be read, told or was refused.
int LoadProject(const Arguments& a, const std::vector<ProjectInput>& inputs, std::vector<Loaded>& files,
                std::size_t& failed) {
    int status = 0;
    failed = 0;
    for (const ProjectInput& input : inputs) {
        Loaded file;
        std::string reason;
        if (!Load(input.name, a.options.kind, file, reason)) {
            ReportError(input.name, reason);
            status = 1;
            ++failed;
            continue;
        }
        if (!file.told) {
            if (input.inFolder) {
                ReportError(input.name, "left out of the project: no reader accepts it");
            } else {
                ReportError(input.name, UntoldWords(file));
                status = 1;
                ++failed;
            }
            continue;
        }
        const std::string trouble = TroubleWords(file);
        if (!trouble.empty()) {
            ReportError(input.name, trouble);
            status = 1;
        }
        files.push_back(std::move(file));
    }
    // In the order of the kind table, whatever the order given.
    std::stable_sort(files.begin(), files.end(), [](const Loaded& x, const Loaded& y) { return x.kind < y.kind; });
    return status;
}

int RunProject(Arguments& a) {
    if (const int usage = Prepare(a)) return usage;
    std::vector<Loaded> files;
    std::size_t failed = 0;
    int status = LoadProject(a, ProjectInputs(a.files), files, failed);
    Out out(stdout);
    const std::vector<Shown> shown = WriteProject(out, files, a.options);
    out.Flush();
    for (std::size_t i = 0; i < files.size(); ++i) {
        status = std::max(status, ReportShown(files[i].name, shown[i], a.options.selection));
    }
    return status;
}

// One page for the files of a project. The page is never written over one of
// its inputs (exit 2, before anything is read), and only when every file
// could be told and read: a refused file is shown refused in a page that is
// still complete (exit 1); a file that cannot be told or read leaves no page
// (exit 1); two files of one kind leave no page (exit 2), but for two
// programs, the old and the new revision, which it shows side by side. The
// page reaches its name whole or not at all (OutputFile.h).
int RunHtml(Arguments& a) {
    if (const int usage = Prepare(a, /*needFiles=*/false)) return usage;  // no files: the viewer
    if (a.output.empty()) return Usage("html: give the page to write with -o FILE ('-o -' is standard output)");
    const std::vector<ProjectInput> inputs = ProjectInputs(a.files);
    std::vector<std::string> names;
    for (const ProjectInput& i : inputs) names.push_back(i.name);
    OutputFile page(a.output);
    const std::string input = page.SameFileAsInput(names);
    if (!input.empty()) {
        ReportError(a.output, "is the same file as the input '" + input +
                                  "': the page would replace it (name another file with -o)");
        return 2;
    }
    std::vector<Loaded> files;
    std::size_t failed = 0;
    const int status = LoadProject(a, inputs, files, failed);
    if (failed != 0) {
        ReportError(a.output, fmt::format("no page written: {} of {} files could not be read or told", failed,
                                          failed + files.size()));
        return 1;
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::size_t most = files[i].kind == FileKind::kProgram ? 2 : 1;
        std::vector<std::size_t> same;
        for (std::size_t j = 0; j <= i; ++j) {
            if (files[j].kind == files[i].kind) same.push_back(j);
        }
        if (same.size() > most) {
            std::string names;
            for (std::size_t k = 0; k < same.size(); ++k) {
                names += (k == 0 ? "" : k + 1 == same.size() ? " and " : ", ") + files[same[k]].name;
            }
            const std::string kind = KindName(files[i].kind);
            const std::string takes = most == 2 ? "two program files (old and new) at most" : "one " + kind + " file";
            ReportError(a.output, "no page written: a page takes " + takes + ", and " + names +
                                      (same.size() == 2 ? " are both " : " are all ") + kind + " files");
            return 2;
        }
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
    if (const int usage = Prepare(a, false)) return usage;
    std::uint64_t jobs = 0;
    if (!NumberOption("--jobs", a.jobs, 1, jobs)) return 2;
    a.scan.jobs = static_cast<unsigned>(std::min<std::uint64_t>(jobs, 4096));
    a.scan.kind = a.options.kind;
    if (a.scan.roots.empty() && a.scan.filesFrom.empty()) return Usage("scan: give a folder, a file or --files-from");
    if (a.csv && a.options.json) return Usage("scan: --csv and --json: choose one");
    if (a.scan.nulSeparated && a.scan.filesFrom.empty()) return Usage("-0: the NUL-separated list is --files-from's");
    for (const std::string& r : a.scan.resume) {
        if (r == "-" && a.scan.filesFrom == "-") {
            return Usage("--resume - and --files-from -: only one can be standard input");
        }
    }
    a.scan.format = a.csv ? ScanFormat::kCsv : a.options.json ? ScanFormat::kJson : ScanFormat::kText;
    a.scan.progress = StderrIsTerminal();
    Out out(stdout);
    return RunScan(out, a.scan);
}

void SetupDiffCommand(CLI::App& sub, Arguments& a) {
    sub.add_option("files", a.diff.files, "OLD and NEW: two files of one kind (told by their content), or two project folders");
    Valued(sub, a, "-U,--unified", a.context, "unchanged blocks (and records) shown around a change (default 3)")
        ->type_name("UINT");
    Valued(sub, a, "--color", a.diff.color, "auto (default: on a terminal), always or never")
        ->type_name("TEXT:{auto,always,never}");
    sub.add_flag("--stat", a.diff.stat, "one line of counts per pair of files");
    sub.add_flag("--json", a.diff.json, "JSON Lines from which NEW can be rebuilt out of OLD, byte for byte");
    sub.add_flag("--html", a.diff.html, "one self-contained HTML page, OLD and NEW side by side (with -o)");
    Valued(sub, a, "-o,--output", a.diff.output, "--html: the page to write ('-' is standard output); never an input");
}
int RunDiffCommand(Arguments& a) {
    if (a.diff.files.size() != 2) {
        return Usage(fmt::format("diff: give OLD and NEW, two files or two folders (given {})", a.diff.files.size()));
    }
    std::uint64_t context = a.diff.context;
    if (!NumberOption("-U", a.context, 0, context)) return 2;
    if (context > 1000000) return Usage(fmt::format("-U must be a whole number from 0 to 1000000, not '{}'", a.context));
    a.diff.context = static_cast<unsigned>(context);
    if (a.diff.color != "auto" && a.diff.color != "always" && a.diff.color != "never") {
        return Usage(fmt::format("--color must be auto, always or never, not '{}'", a.diff.color));
    }
    if (a.diff.html && a.diff.output.empty()) {
        return Usage("diff --html: give the page to write with -o FILE ('-o -' is standard output)");
    }
    if (!a.diff.html && !a.diff.output.empty()) return Usage("diff: -o names the page of --html");
    return RunDiff(a.diff, a.options.json);
}
void SetupTextconvCommand(CLI::App& sub, Arguments& a) {
    sub.add_option("file", a.diff.files, "a file of any kind (told by its content); one no reader accepts is shown as hex");
}
int RunTextconvCommand(Arguments& a) {
    if (a.diff.files.size() != 1) {
        return Usage(fmt::format("textconv: give one file (given {})", a.diff.files.size()));
    }
    return RunTextconv(a.diff);
}

int RunHelp(Arguments&) { return 0; }  // Main prints the help it asks for

// The subcommands, in the order --help lists them. A new subcommand is a row
// here (and its Setup and Run functions).
const std::vector<Subcommand>& Subcommands() {
    static const std::vector<Subcommand> kSubcommands = {
        {"program", "the step index of program files: steps, block marks, records", SetupProgram, RunProgram},
        {"comment", "comment files: head, entries, and each comment joined to its entry", SetupComment, RunComment},
        {"parameter", "the address table of parameter files", SetupParameter, RunParameter},
        {"auto", "files of any kind and any names, each read as the kind its content shows", SetupAuto, RunAuto},
        {"blocks", "one line per circuit block of program files", SetupBlocks, RunBlocks},
        {"project", "a program, a comment and a parameter file of one project (or their folder) in one report",
         SetupProject, RunProject},
        {"html", "one self-contained HTML page of a project: circuit blocks, comments, address slots", SetupHtml, RunHtml},
        {"scan", "every file below folders, each read as the kind its content shows, in parallel, and a summary; "
                 "nothing skipped in silence",
         SetupScan, RunScanCommand},
        {"diff", "what changed between two revisions of a file or a project, block by block (exit 0 same, 1 different, 2 trouble)",
         SetupDiffCommand, RunDiffCommand},
        {"textconv", "a text form of a file made for line diffs (git's textconv)", SetupTextconvCommand, RunTextconvCommand},
        {"help", "the subcommands, or what one of them takes: help [SUBCOMMAND]", SetupHelp, RunHelp},
    };
    return kSubcommands;
}

const Subcommand* Named(std::string_view name) {
    for (const Subcommand& s : Subcommands()) {
        if (name == s.name) return &s;
    }
    return nullptr;
}

std::string SubcommandNames() {
    std::string names;
    for (const Subcommand& s : Subcommands()) names += std::string(names.empty() ? "" : ", ") + s.name;
    return names;
}

// The words for what the parser left over: the first unknown option or
// argument. Empty when nothing is left.
std::string LeftOver(std::vector<std::string> left, const char* subcommand) {
    left.erase(std::remove(left.begin(), left.end(), "--"), left.end());  // the end of the options
    if (left.empty()) return std::string();
    const std::string& word = left.front();
    if (word.size() > 1 && word[0] == '-') {
        const std::string name = word.substr(0, word.find('='));
        return *subcommand != '\0' ? fmt::format("{}: unknown option '{}' (see quorvane-dump help {})", subcommand, name, subcommand)
                                   : fmt::format("unknown option '{}' (see quorvane-dump help)", name);
    }
    return fmt::format("{}: unexpected argument '{}' (see quorvane-dump help {})", subcommand, word, subcommand);
}

}  // namespace

int Main(const std::vector<std::string>& args) {
    CLI::App app{"Shows what the Quorvane readers make of ladder project files, of any names: each file is read\n"
                 "as the kind its content shows. Everything is counted from 0: entries, circuit blocks, comment\n"
                 "entries, slots and address slots.\n"
                 "Exit status: 0 every file read, 1 some refused, unreadable or of no kind, or a selection that\n"
                 "matched nothing, 2 usage error.",
                 kProgramName};
    app.allow_windows_style_options(false);  // paths such as /work/x.bin are files
    app.require_subcommand(0, 1);
    app.fallthrough();  // --json before the subcommand too
    app.allow_extras();
    app.set_version_flag("-V,--version", std::string(kProgramName) + " " + QUORVANE_VERSION_STRING);
    Arguments a;
    app.add_flag("--json", a.options.json, "one JSON document per file, one per line (JSON Lines)");

    const Subcommand* chosen = nullptr;
    for (const Subcommand& s : Subcommands()) {
        CLI::App* sub = app.add_subcommand(s.name, s.summary);
        sub->allow_extras();
        s.setup(*sub, a);
        sub->callback([&chosen, &s] { chosen = &s; });
    }

    // The subcommand is the first word that is no option; one that names
    // none is named in the error. An option that takes a value and has none
    // is named too (before the parser, whose words are its own).
    const Subcommand* first = nullptr;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i].empty() || args[i][0] == '-') continue;
        first = Named(args[i]);
        if (first == nullptr) {
            return Usage(fmt::format("unknown subcommand '{}' (subcommands: {})", args[i], SubcommandNames()));
        }
        break;
    }
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (std::find(a.valued.begin(), a.valued.end(), args[i]) == a.valued.end()) continue;
        const bool negative = i + 1 < args.size() && args[i + 1].size() > 1 && args[i + 1][0] == '-' &&
                              args[i + 1][1] >= '0' && args[i + 1][1] <= '9';
        const bool missing =
            i + 1 == args.size() || (args[i + 1].size() > 1 && args[i + 1][0] == '-' && !negative);
        if (missing) return Usage(fmt::format("{} needs a value", args[i]));
        ++i;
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
        return Usage(e.what());  // none known to reach here: the checks above and Prepare come first
    }
    if (chosen == nullptr) {
        const std::string left = LeftOver(app.remaining(), "");
        if (!left.empty()) return Usage(left);
        return Usage("give a subcommand: " + SubcommandNames() + " (quorvane-dump help SUBCOMMAND tells more)");
    }
    const std::string left = LeftOver(app.remaining(true), chosen->name);
    if (!left.empty()) return Usage(left);
    if (std::string_view(chosen->name) == "help") {
        // The parser's own help would describe help itself, the subcommand chosen.
        if (a.helpFor.empty()) {
            std::fputs(app.get_formatter()->make_help(&app, kProgramName, CLI::AppFormatMode::Normal).c_str(), stdout);
            return 0;
        }
        if (Named(a.helpFor) == nullptr) {
            return Usage(fmt::format("help: no subcommand '{}' (subcommands: {})", a.helpFor, SubcommandNames()));
        }
        CLI::App* asked = app.get_subcommand(a.helpFor);
        std::fputs(asked->get_formatter()
                       ->make_help(asked, std::string(kProgramName) + " " + a.helpFor, CLI::AppFormatMode::Normal)
                       .c_str(),
                   stdout);
        return 0;
    }
    a.subcommand = chosen->name;
    return chosen->run(a);
}

}  // namespace quorvane::dump
