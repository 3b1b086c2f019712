#include "dump/Scan.h"

#include <algorithm>
#include <optional>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dump/Dump.h"
#include "dump/Platform.h"

namespace quorvane::dump {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kProgramName = "quorvane-dump";

// ---- what the scan reads -------------------------------------------------

// The one place the scan decides whether a file is read and as what kind. It
// is asked about every regular file below the roots (and every file given),
// on the worker threads, so the walk itself never depends on it. Today the
// kind comes from the name.
bool ScanKind(const std::string& name, FileKind& kind) {
    const std::optional<FileKind> hinted = KindHintedBy(name);
    if (hinted) kind = *hinted;
    return hinted.has_value();
}

// What became of a path. The first six give a row; kOther (a file of no
// known kind, a pipe, a device) only a count.
enum class Outcome : std::uint8_t {
    kRead,
    kRefused,
    kUnreadable,        // a file that cannot be opened or read, or examined
    kVanished,          // listed by its folder, gone when it was read
    kUnreadableFolder,  // a folder whose entries cannot be listed
    kBrokenLink,        // a symbolic link that leads to nothing
    kOther,
    kPending,  // a regular file not yet looked at
};
constexpr int kRowOutcomes = 6;

struct OutcomeWords {
    const char* json;  // "outcome" in JSON and CSV
    const char* text;  // in a text row
    const char* why;   // ahead of the system's words on stderr
};
constexpr OutcomeWords kOutcomeWords[kRowOutcomes] = {
    {"read", "read", ""},
    {"refused", "refused", ""},
    {"unreadable", "unreadable", ""},
    {"vanished", "vanished", "vanished during the scan: "},
    {"unreadable_folder", "unreadable folder", "cannot list the folder: "},
    {"broken_link", "broken link", "broken link: "},
};
constexpr bool IsProblem(Outcome o) { return o != Outcome::kRead && o != Outcome::kRefused; }

struct Item {
    std::string name;
    std::string line;   // its row, in the chosen format
    std::string error;  // the system's words, for a row that was neither read nor refused
    std::uint64_t bytes = 0;
    Outcome outcome = Outcome::kPending;
    FileKind kind = FileKind::kProgram;
    bool hasKind = false;
    bool listed = false;   // found in a folder's listing (not given)
    bool resumed = false;  // its row is in an earlier output
    bool done = false;
};

// ---- progress ------------------------------------------------------------

// One line on stderr, redrawn at most ten times a second, and wiped before
// anything else is written to the terminal.
class Progress {
public:
    explicit Progress(bool on) : on_(on) {}
    bool Due() {
        if (!on_) return false;
        const auto now = Clock::now();
        if (now - last_ < std::chrono::milliseconds(100)) return false;
        last_ = now;
        return true;
    }
    void Show(const std::string& text) {
        std::string line = "\r" + text;
        if (text.size() < shown_) line.append(shown_ - text.size(), ' ');
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
        shown_ = text.size();
    }
    void Clear() {
        if (shown_ == 0) return;
        const std::string line = "\r" + std::string(shown_, ' ') + "\r";
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
        shown_ = 0;
    }

private:
    bool on_;
    std::size_t shown_ = 0;
    Clock::time_point last_ = Clock::now();
};

std::string Megabytes(std::uint64_t bytes) { return fmt::format("{:.1f} MB", static_cast<double>(bytes) / 1e6); }

// ---- the walk ------------------------------------------------------------

std::string Join(const std::string& folder, std::string_view name) {
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path = folder;
    if (!path.empty() && path.back() != '/' && path.back() != kFolderSeparator) path += kFolderSeparator;
    path += name;
    return path;
}

// Makes the list: every regular file below each root (links to files
// followed; links to folders counted and not followed, so that no loop can
// form), and each place that cannot be followed. Folder by folder, in the
// order of the names; the types come from the listing where the system gives
// them, so most entries cost no call of their own.
class Walk {
public:
    Walk(std::vector<Item>& items, Progress& progress) : items_(items), progress_(progress) {}

    void Root(const std::string& root) {
        std::string reason;
        bool gone = false;
        switch (PathType(root, true, reason, gone)) {
            case EntryType::kFolder: Folders(root); return;
            case EntryType::kFile: Add(root, Outcome::kPending, std::string(), false); return;
            case EntryType::kUnknown: {
                std::string ignored;
                const bool link = gone && PathType(root, false, ignored, gone) == EntryType::kLink;
                Add(root, link ? Outcome::kBrokenLink : Outcome::kUnreadable, reason, false);
                return;
            }
            default: Add(root, Outcome::kUnreadable, "not a file or a folder", false); return;
        }
    }

    std::size_t others = 0;       // pipes, sockets, devices
    std::size_t folderLinks = 0;  // links to folders, not followed

private:
    struct Entry {
        std::string name;
        EntryType type;
    };
    struct Level {
        std::string folder;
        FileIdentity id;
        std::vector<Entry> entries;
        std::size_t next = 0;
    };

    void Add(std::string name, Outcome outcome, std::string error, bool listed) {
        Item item;
        item.name = std::move(name);
        item.outcome = outcome;
        item.error = std::move(error);
        item.listed = listed;
        items_.push_back(std::move(item));
        if (progress_.Due()) progress_.Show(fmt::format("scan: listing, {} files so far", items_.size()));
    }

    // Lists folder onto the stack of levels; a folder that cannot be listed
    // gets its row instead. A folder that is one of its own ancestors
    // (reached through a link the system shows as a plain folder, as Wine
    // does) is counted with the links to folders and not listed again.
    void Enter(std::vector<Level>& levels, const std::string& folder, bool listed) {
        Level level;
        level.folder = folder;
        if (IdentifyFile(folder, level.id) && level.id.hasIndex) {
            for (const Level& up : levels) {
                if (SameFile(up.id, level.id)) {
                    ++folderLinks;
                    return;
                }
            }
        }
        std::string reason;
        bool gone = false;
        const bool whole = ListFolder(
            folder, [&](std::string_view name, EntryType type) { level.entries.push_back({std::string(name), type}); },
            reason, gone);
        if (!whole && level.entries.empty()) {
            Add(folder, listed && gone ? Outcome::kVanished : Outcome::kUnreadableFolder, reason, listed);
            return;
        }
        if (!whole) Add(folder, Outcome::kUnreadableFolder, "the listing stopped: " + reason, listed);
        std::sort(level.entries.begin(), level.entries.end(),
                  [](const Entry& a, const Entry& b) { return a.name < b.name; });
        levels.push_back(std::move(level));
    }

    void Folders(const std::string& top) {
        std::vector<Level> levels;
        Enter(levels, top, false);
        while (!levels.empty()) {
            Level& level = levels.back();
            if (level.next == level.entries.size()) {
                levels.pop_back();
                continue;
            }
            const Entry& entry = level.entries[level.next++];
            std::string path = Join(level.folder, entry.name);
            std::string reason;
            bool gone = false;
            EntryType type = entry.type;
            if (type == EntryType::kUnknown) type = PathType(path, false, reason, gone);
            if (type == EntryType::kLink) {
                type = PathType(path, true, reason, gone);
                if (type == EntryType::kFolder) ++folderLinks;
                else if (type == EntryType::kFile) Add(std::move(path), Outcome::kPending, std::string(), true);
                else if (type == EntryType::kOther) ++others;
                else Add(std::move(path), Outcome::kBrokenLink, reason, true);
                continue;
            }
            switch (type) {
                case EntryType::kFolder: Enter(levels, path, true); break;  // level may move
                case EntryType::kFile: Add(std::move(path), Outcome::kPending, std::string(), true); break;
                case EntryType::kOther: ++others; break;
                default: Add(std::move(path), gone ? Outcome::kVanished : Outcome::kUnreadable, reason, true); break;
            }
        }
    }

    std::vector<Item>& items_;
    Progress& progress_;
};

// A path reached from two roots keeps its first row only.
void DropRepeats(std::vector<Item>& items) {
    std::vector<std::size_t> order(items.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return items[a].name < items[b].name || (items[a].name == items[b].name && a < b);
    });
    std::vector<bool> repeat(items.size(), false);
    for (std::size_t i = 1; i < order.size(); ++i) repeat[order[i]] = items[order[i]].name == items[order[i - 1]].name;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (repeat[i]) continue;
        if (kept != i) items[kept] = std::move(items[i]);
        ++kept;
    }
    items.resize(kept);
}

// ---- the inputs of the scan: a list of roots, earlier outputs ------------

bool ReadWhole(const char* option, const std::string& name, std::string& text) {
    Block bytes;
    std::size_t size = 0;
    std::string reason;
    if (!ReadInput(name, bytes, size, reason)) {
        std::fprintf(stderr, "%s: %s: cannot open '%s': %s\n", kProgramName, option, name.c_str(), reason.c_str());
        return false;
    }
    text.assign(reinterpret_cast<const char*>(bytes.get()), size);
    return true;
}

// The names of --files-from: one a line (a CR before the line break is
// dropped) or, with -0, each ended by a NUL. Empty names are skipped.
bool ReadList(const ScanOptions& options, std::vector<std::string>& roots) {
    std::string text;
    if (!ReadWhole("--files-from", options.filesFrom, text)) return false;
    const char end = options.nulSeparated ? '\0' : '\n';
    for (std::size_t at = 0; at < text.size();) {
        std::size_t stop = text.find(end, at);
        if (stop == std::string::npos) stop = text.size();
        std::string_view name(text.data() + at, stop - at);
        if (!options.nulSeparated && !name.empty() && name.back() == '\r') name.remove_suffix(1);
        if (!name.empty()) roots.emplace_back(name);
        at = stop + 1;
    }
    return true;
}

// What an earlier output says of a path.
struct Earlier {
    Outcome outcome = Outcome::kRead;
    bool hasKind = false;
    FileKind kind = FileKind::kProgram;
};
// By the row's "file" exactly as the dumper wrote it (a JSON string, quotes
// included), so names that are not UTF-8 match byte for byte.
using EarlierRows = std::unordered_map<std::string, Earlier>;

// The top-level members of the one JSON object on a line: each key with its
// value as written. This reads the dumper's own rows (not JSON at large):
// false when the line is not one object.
bool Members(std::string_view line, std::vector<std::pair<std::string_view, std::string_view>>& members) {
    std::size_t at = 0;
    const auto space = [&] {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) ++at;
    };
    const auto string = [&] {  // from the opening quote to past the closing one
        if (at >= line.size() || line[at] != '"') return false;
        for (++at; at < line.size(); ++at) {
            if (line[at] == '\\') {
                ++at;
            } else if (line[at] == '"') {
                ++at;
                return true;
            }
        }
        return false;
    };
    const auto value = [&] {
        if (at >= line.size()) return false;
        if (line[at] == '"') return string();
        if (line[at] == '{' || line[at] == '[') {
            int depth = 0;
            while (at < line.size()) {
                const char c = line[at];
                if (c == '"') {
                    if (!string()) return false;
                    continue;
                }
                ++at;
                if (c == '{' || c == '[') ++depth;
                else if ((c == '}' || c == ']') && --depth == 0) return true;
            }
            return false;
        }
        const std::size_t from = at;
        while (at < line.size() && line[at] != ',' && line[at] != '}' && line[at] != ' ') ++at;
        return at > from;
    };
    space();
    if (at >= line.size() || line[at] != '{') return false;
    ++at;
    for (;;) {
        space();
        const std::size_t key = at;
        if (!string()) return false;
        const std::string_view name = line.substr(key + 1, at - key - 2);
        space();
        if (at >= line.size() || line[at] != ':') return false;
        ++at;
        space();
        const std::size_t from = at;
        if (!value()) return false;
        members.emplace_back(name, line.substr(from, at - from));
        space();
        if (at < line.size() && line[at] == ',') {
            ++at;
            continue;
        }
        if (at < line.size() && line[at] == '}') break;
        return false;
    }
    ++at;
    space();
    return at == line.size();
}

// One row of an earlier output; false when the line is no row of a scan.
// Rows of schema 1 (no "outcome") are told by their fields.
bool EarlierRow(std::string_view line, std::string& file, Earlier& earlier, bool& summary) {
    std::vector<std::pair<std::string_view, std::string_view>> members;
    if (!Members(line, members)) return false;
    std::string_view name, outcome, kind, read;
    bool error = false, refusal = false;
    for (const auto& [key, value] : members) {
        if (key == "file") name = value;
        else if (key == "outcome") outcome = value;
        else if (key == "kind") kind = value;
        else if (key == "read") read = value;
        else if (key == "error") error = true;
        else if (key == "refusal") refusal = true;
    }
    summary = kind == "\"summary\"";
    if (summary) return true;
    if (name.size() < 2 || name.front() != '"') return false;
    file.assign(name);
    earlier.hasKind = false;
    for (const KindRow& row : kKindRows) {
        if (kind.size() == std::char_traits<char>::length(row.name) + 2 && kind.substr(1, kind.size() - 2) == row.name) {
            earlier.kind = row.kind;
            earlier.hasKind = true;
        }
    }
    if (!outcome.empty()) {
        for (int o = 0; o < kRowOutcomes; ++o) {
            if (outcome.size() == std::char_traits<char>::length(kOutcomeWords[o].json) + 2 &&
                outcome.substr(1, outcome.size() - 2) == kOutcomeWords[o].json) {
                earlier.outcome = static_cast<Outcome>(o);
                return true;
            }
        }
        return false;
    }
    if (error) earlier.outcome = Outcome::kUnreadable;
    else if (refusal) earlier.outcome = Outcome::kRefused;
    else if (read == "true") earlier.outcome = Outcome::kRead;
    else return false;
    return true;
}

// The rows of earlier JSON Lines outputs. Only lines ended by a line break
// count: the last line of a scan cut off mid-way may be cut too, and its
// file is read again. Summaries are passed over.
bool ReadEarlier(const std::vector<std::string>& names, EarlierRows& rows) {
    for (const std::string& name : names) {
        std::string text;
        if (!ReadWhole("--resume", name, text)) return false;
        std::size_t number = 0;
        for (std::size_t at = 0, stop; (stop = text.find('\n', at)) != std::string::npos; at = stop + 1) {
            ++number;
            const std::string_view line(text.data() + at, stop - at);
            std::string file;
            Earlier earlier;
            bool summary = false;
            if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
            if (!EarlierRow(line, file, earlier, summary)) {
                std::fprintf(stderr, "%s: --resume: '%s' line %zu is not a row of scan --json\n", kProgramName,
                             name.c_str(), number);
                return false;
            }
            if (!summary) rows.emplace(std::move(file), earlier);
        }
    }
    return true;
}

// ---- one row ---------------------------------------------------------------

struct Facts {
    const Loaded* file = nullptr;  // when it was read (or refused)
    std::uint64_t entries = 0, blocks = 0, slots = 0;
};

void CsvField(Out& out, std::string_view s) {
    if (s.find_first_of(",\"\r\n") == std::string_view::npos) {
        out.Write(s);
        return;
    }
    out.Put('"');
    for (const char c : s) {
        if (c == '"') out.Put('"');
        out.Put(c);
    }
    out.Put('"');
}

constexpr const char* kCsvHeader = "file,kind,outcome,file_size,length,entries,blocks,slots,refusal,reason\n";

void WriteRow(Out& out, const Item& item, const Facts& facts, ScanFormat format) {
    const int o = static_cast<int>(item.outcome);
    const bool read = item.outcome == Outcome::kRead;
    const Loaded* file = facts.file;
    const Refusal why = item.outcome == Outcome::kRefused ? Explain(file->result) : Refusal{"", item.error, false};
    const bool program = item.hasKind && item.kind == FileKind::kProgram;
    const bool parameter = item.hasKind && item.kind == FileKind::kParameter;
    if (format == ScanFormat::kJson) {
        JsonWriter j(out);
        j.Open();
        j.Field("schema", kSchemaVersion);
        j.Field("file", std::string_view(item.name));
        if (item.hasKind) j.Key("kind").Plain(KindName(item.kind));
        j.Key("outcome").Plain(kOutcomeWords[o].json);
        j.Field("read", read);
        if (file == nullptr) {
            j.Field("error", std::string_view(item.error));
        } else {
            j.Field("file_size", file->fileSize);
            if (read) {
                j.Field("length", file->result.length);
                if (!parameter) j.Field("entries", facts.entries);
                if (program) j.Field("blocks", facts.blocks);
                if (!program) j.Field("slots", facts.slots);
            } else {
                WriteRefusal(j, file->result);
            }
        }
        j.Close().EndLine();
    } else if (format == ScanFormat::kCsv) {
        CsvField(out, item.name);
        out.Put(',');
        if (item.hasKind) out.Write(KindName(item.kind));
        out.Print(",{},", kOutcomeWords[o].json);
        if (file != nullptr) out.Number(static_cast<std::int64_t>(file->fileSize));
        out.Put(',');
        if (read) {
            out.Number(file->result.length);
            out.Put(',');
            if (!parameter) out.Number(static_cast<std::int64_t>(facts.entries));
            out.Put(',');
            if (program) out.Number(static_cast<std::int64_t>(facts.blocks));
            out.Put(',');
            if (!program) out.Number(static_cast<std::int64_t>(facts.slots));
            out.Write(",,\n");
        } else {
            out.Write(",,,,");
            out.Write(why.code);
            out.Put(',');
            CsvField(out, why.reason);
            out.Put('\n');
        }
    } else {
        out.Write(item.name);
        out.Write(": ");
        if (item.hasKind) out.Print("{}, ", KindName(item.kind));
        out.Write(kOutcomeWords[o].text);
        if (!read) out.Print(": {}\n", why.reason);
        else if (program) out.Print(", {} entries, {} blocks\n", facts.entries, facts.blocks);
        else if (!parameter) out.Print(", {} entries, {} slots\n", facts.entries, facts.slots);
        else out.Print(", {} slots\n", facts.slots);
    }
}

// What one path comes to: its outcome and its row. Runs on a worker thread.
void ScanItem(Item& item, const EarlierRows& earlier, ScanFormat format) {
    if (!earlier.empty()) {
        std::string key;
        {
            Out o(key);
            WriteJsonString(o, item.name);
        }
        const auto found = earlier.find(key);
        if (found != earlier.end()) {
            item.resumed = true;
            item.outcome = found->second.outcome;
            item.hasKind = found->second.hasKind;
            item.kind = found->second.kind;
            return;
        }
    }
    Loaded file;
    Facts facts;
    if (item.outcome == Outcome::kPending) {
        if (!ScanKind(item.name, item.kind)) {
            item.outcome = Outcome::kOther;
            return;
        }
        item.hasKind = true;
        if (!Load(item.name, item.kind, file, item.error)) {
            std::string ignored;
            bool gone = false;
            (void)PathType(item.name, false, ignored, gone);
            item.outcome = item.listed && gone ? Outcome::kVanished : Outcome::kUnreadable;
        } else {
            facts.file = &file;
            item.bytes = file.fileSize;
            const bool read = file.result.status == Status::kOk;
            item.outcome = read ? Outcome::kRead : Outcome::kRefused;
            const std::size_t length = static_cast<std::size_t>(read ? file.result.length : 0);
            if (read && item.kind == FileKind::kProgram) {
                const LadderView p(file.result.block.get(), length);
                facts.entries = p.Entries() - 1;
                facts.blocks = p.CountBlocks();
            } else if (read && item.kind == FileKind::kComment) {
                const CommentView c(file.result.block.get(), length);
                facts.entries = static_cast<std::uint64_t>(c.EntryCount());
                facts.slots = static_cast<std::uint64_t>(c.SlotTotal());
            } else if (read && item.kind == FileKind::kParameter) {
                facts.slots = AddressView::kSlots;
            }
        }
    }
    Out out(item.line);
    WriteRow(out, item, facts, format);
}

// ---- the summary ---------------------------------------------------------

struct Counts {
    std::size_t outcomes[kRowOutcomes] = {};
    std::array<std::size_t, kKindCount> kinds{};
    std::size_t others = 0, folderLinks = 0, resumed = 0;
    std::size_t scanned = 0;  // read by a reader in this run (read or refused)
    std::uint64_t bytes = 0;  // their bytes
    std::uint64_t Files() const {
        return outcomes[0] + outcomes[1] + outcomes[2] + outcomes[3];
    }
    // Every file read, nothing in the way.
    bool Clean() const { return outcomes[0] == Files() + outcomes[4] + outcomes[5]; }
};

void WriteSummary(Out& out, const ScanOptions& options, const Counts& c, double seconds, std::size_t roots) {
    const auto perSecond = [seconds](double n) { return static_cast<std::int64_t>(seconds > 0 ? n / seconds : 0); };
    const std::size_t* o = c.outcomes;
    if (options.format == ScanFormat::kJson) {
        JsonWriter j(out);
        j.Open();
        j.Field("schema", kSchemaVersion);
        j.Key("kind").Plain("summary");
        j.Key("roots").OpenArray();
        for (const std::string& root : options.roots) j.String(root);
        j.CloseArray();
        if (!options.filesFrom.empty()) j.Field("files_from", std::string_view(options.filesFrom));
        j.Field("files", c.Files());
        j.Field("read", o[0]);
        j.Field("refused", o[1]);
        j.Field("unreadable", o[2]);
        j.Field("vanished", o[3]);
        j.Field("unreadable_folders", o[4]);
        j.Field("broken_links", o[5]);
        for (const KindRow& row : kKindRows) j.Field(std::string(row.name) + "s", c.kinds[static_cast<std::size_t>(row.kind)]);
        j.Field("others", c.others);
        j.Field("folder_links", c.folderLinks);
        j.Field("resumed", c.resumed);
        j.Field("scanned", c.scanned);
        j.Field("bytes", c.bytes);
        j.Field("milliseconds", static_cast<std::int64_t>(seconds * 1000));
        j.Field("files_per_second", perSecond(static_cast<double>(c.scanned)));
        j.Field("bytes_per_second", perSecond(static_cast<double>(c.bytes)));
        j.Close().EndLine();
        return;
    }
    if (roots == 1 && options.filesFrom.empty()) out.Write(options.roots.front());
    else out.Print("{} roots", roots);
    out.Print(": {} files (", c.Files());
    for (const KindRow& row : kKindRows) {
        out.Print("{}{} {}", row.kind == kKindRows.front().kind ? "" : ", ", c.kinds[static_cast<std::size_t>(row.kind)], row.name);
    }
    out.Print("): {} read, {} refused, {} unreadable, {} vanished; {} unreadable folders, {} broken links", o[0], o[1],
              o[2], o[3], o[4], o[5]);
    if (c.others != 0) out.Print("; {} other files", c.others);
    if (c.folderLinks != 0) out.Print("; {} links to folders not followed", c.folderLinks);
    if (c.resumed != 0) out.Print("; {} resumed from an earlier output", c.resumed);
    out.Print("\nscanned {} files, {} in {:.2f} s: {} files/s, {}/s\n", c.scanned, Megabytes(c.bytes), seconds,
              perSecond(static_cast<double>(c.scanned)), Megabytes(static_cast<std::uint64_t>(perSecond(
                                                                           static_cast<double>(c.bytes)))));
}

// A test's handshake, not for users: with QUORVANE_DUMP_SCAN_HOLD=PATH the
// scan, once its list is made and before it reads any file, says so on
// stderr and waits while PATH exists (a minute at most), so that a test can
// change the tree at that moment.
void HoldForTest() {
    const char* path = std::getenv("QUORVANE_DUMP_SCAN_HOLD");
    if (path == nullptr || *path == '\0') return;
    std::fprintf(stderr, "%s: scan: listed; holding while %s exists\n", kProgramName, path);
    std::fflush(stderr);
    std::string reason;
    bool gone = false;
    for (int i = 0; i < 6000 && (PathType(path, false, reason, gone), !gone); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

int RunScan(Out& out, const ScanOptions& options) {
    const auto start = Clock::now();
    std::vector<std::string> roots = options.roots;
    if (!options.filesFrom.empty() && !ReadList(options, roots)) return 2;
    EarlierRows earlier;
    if (!ReadEarlier(options.resume, earlier)) return 2;

    Progress progress(options.progress);
    std::vector<Item> items;
    Walk walk(items, progress);
    for (const std::string& root : roots) walk.Root(root);
    if (roots.size() > 1) DropRepeats(items);
    progress.Clear();
    HoldForTest();

    // Workers take the next path in turn; the rows are written in order as
    // soon as each is ready.
    unsigned jobs = options.jobs != 0 ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
    jobs = static_cast<unsigned>(std::min<std::size_t>(jobs, std::max<std::size_t>(items.size(), 1)));
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable ready;
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < jobs; ++w) {
        workers.emplace_back([&] {
            for (std::size_t i; (i = next.fetch_add(1)) < items.size();) {
                ScanItem(items[i], earlier, options.format);
                const std::lock_guard<std::mutex> lock(mutex);
                items[i].done = true;
                ready.notify_one();
            }
        });
    }

    if (options.format == ScanFormat::kCsv) out.Write(kCsvHeader);
    Counts c;
    c.others = walk.others;
    c.folderLinks = walk.folderLinks;
    const auto reading = Clock::now();
    const auto show = [&](std::size_t i) {
        out.Flush();
        std::string text = fmt::format("scan: {} of {} files, {}", i, items.size(), Megabytes(c.bytes));
        const double elapsed = std::chrono::duration<double>(Clock::now() - reading).count();
        if (i > 0 && elapsed >= 1) {
            const double left = elapsed * static_cast<double>(items.size() - i) / static_cast<double>(i);
            text += left < 60 ? fmt::format(", about {:.0f} s left", left)
                              : fmt::format(", about {:.0f} min left", left / 60);
        }
        progress.Show(text);
    };
    for (std::size_t i = 0; i < items.size(); ++i) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            while (!items[i].done) {
                if (options.progress) ready.wait_for(lock, std::chrono::milliseconds(100));
                else ready.wait(lock);
                if (!items[i].done && progress.Due()) {
                    lock.unlock();
                    show(i);
                    lock.lock();
                }
            }
        }
        Item& item = items[i];
        if (item.outcome == Outcome::kOther) {
            ++c.others;
        } else {
            ++c.outcomes[static_cast<int>(item.outcome)];
            if (item.hasKind) ++c.kinds[static_cast<std::size_t>(item.kind)];
            if (item.resumed) {
                ++c.resumed;
                if (IsProblem(item.outcome)) {
                    out.Flush();
                    progress.Clear();
                    ReportError(item.name, std::string(kOutcomeWords[static_cast<int>(item.outcome)].text) +
                                               " (its row is in an earlier output)");
                }
            } else {
                if (!IsProblem(item.outcome)) ++c.scanned;
                c.bytes += item.bytes;
                progress.Clear();
                out.Write(item.line);
                if (IsProblem(item.outcome)) {
                    out.Flush();
                    ReportError(item.name, kOutcomeWords[static_cast<int>(item.outcome)].why + item.error);
                }
            }
        }
        std::string().swap(item.name);
        std::string().swap(item.line);
        std::string().swap(item.error);
        if (progress.Due()) show(i + 1);
    }
    for (std::thread& t : workers) t.join();
    progress.Clear();

    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (options.format == ScanFormat::kCsv) {
        Out summary(stderr);
        out.Flush();
        WriteSummary(summary, options, c, seconds, roots.size());
    } else {
        WriteSummary(out, options, c, seconds, roots.size());
    }
    out.Flush();
    if (!out.Good()) {
        std::fprintf(stderr, "%s: cannot write the output\n", kProgramName);
        return 1;
    }
    return c.Clean() ? 0 : 1;
}

}  // namespace quorvane::dump
