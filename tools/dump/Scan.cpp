#include "dump/Scan.h"

#include <algorithm>
#include <array>
#include <optional>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "dump/Dump.h"
#include "dump/Platform.h"

namespace quorvane::dump {

namespace {

namespace fs = std::filesystem;

enum class Outcome { kRead, kRefused, kUnreadable };

struct Item {
    std::string name;
    FileKind kind = FileKind::kProgram;
    std::string line;
    std::string error;  // why an unreadable file could not be read
    Outcome outcome = Outcome::kRead;
    bool done = false;
};

// What one file comes to: its line of output.
void ScanOne(Item& item, bool json) {
    Loaded file;
    std::string reason;
    Out out(item.line);
    JsonWriter j(out);
    const bool readable = Load(item.name, item.kind, file, reason);
    const bool read = readable && file.result.status == Status::kOk;
    item.outcome = !readable ? Outcome::kUnreadable : read ? Outcome::kRead : Outcome::kRefused;
    if (!readable) item.error = reason;
    const Refusal why = readable && !read ? Explain(file.result) : Refusal{"", reason, false};

    std::uint64_t entries = 0, blocks = 0, slots = 0;
    if (read && item.kind == FileKind::kProgram) {
        const LadderView p(file.result.block.get(), static_cast<std::size_t>(file.result.length));
        entries = p.Entries() - 1;
        blocks = p.CountBlocks();
    } else if (read && item.kind == FileKind::kComment) {
        const CommentView c(file.result.block.get(), static_cast<std::size_t>(file.result.length));
        entries = static_cast<std::uint64_t>(c.EntryCount());
        slots = static_cast<std::uint64_t>(c.SlotTotal());
    } else if (read && item.kind == FileKind::kParameter) {
        slots = AddressView::kSlots;
    }

    if (json) {
        j.Open();
        j.Field("schema", kSchemaVersion);
        j.Field("file", std::string_view(item.name));
        j.Key("kind").Plain(KindName(item.kind));
        j.Field("read", read);
        if (!readable) {
            j.Field("error", std::string_view(reason));
        } else {
            j.Field("file_size", file.fileSize);
            if (read) {
                j.Field("length", file.result.length);
                if (item.kind != FileKind::kParameter) j.Field("entries", entries);
                if (item.kind == FileKind::kProgram) j.Field("blocks", blocks);
                if (item.kind != FileKind::kProgram) j.Field("slots", slots);
            } else {
                WriteRefusal(j, file.result);
            }
        }
        j.Close().EndLine();
    } else {
        out.Write(item.name);
        out.Print(": {}, ", KindName(item.kind));
        if (!readable) out.Print("unreadable: {}\n", reason);
        else if (!read) out.Print("refused: {}\n", why.reason);
        else if (item.kind == FileKind::kProgram) out.Print("read, {} entries, {} blocks\n", entries, blocks);
        else if (item.kind == FileKind::kComment) out.Print("read, {} entries, {} slots\n", entries, slots);
        else out.Print("read, {} slots\n", slots);
    }
    out.Flush();
}

}  // namespace

int RunScan(Out& out, const ScanOptions& options) {
    // The files of a known kind, in the order of their names.
    std::vector<Item> items;
    std::error_code ec;
    int status = 0;
    fs::recursive_directory_iterator it(NamePath(options.folder), fs::directory_options::skip_permission_denied, ec);
    if (ec) {
        ReportError(options.folder, ec.message());
        return 1;
    }
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) {
            ReportError(PathName(it->path()), ec.message());
            status = 1;
            break;
        }
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        Item item;
        item.name = PathName(it->path());
        if (const std::optional<FileKind> kind = KindHintedBy(item.name)) {
            item.kind = *kind;
            items.push_back(std::move(item));
        }
    }
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.name < b.name; });

    // Workers take the next file in turn; the lines are printed in order as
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
                ScanOne(items[i], options.json);
                const std::lock_guard<std::mutex> lock(mutex);
                items[i].done = true;
                ready.notify_one();
            }
        });
    }

    std::size_t counts[3] = {0, 0, 0};
    std::array<std::size_t, kKindCount> byKind{};
    auto lastProgress = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < items.size(); ++i) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            while (!items[i].done) {
                if (options.progress) ready.wait_for(lock, std::chrono::milliseconds(100));
                else ready.wait(lock);
                const auto now = std::chrono::steady_clock::now();
                if (options.progress && now - lastProgress >= std::chrono::milliseconds(100)) {
                    lastProgress = now;
                    out.Flush();
                    std::fprintf(stderr, "\rscan: %zu of %zu files", i, items.size());
                    std::fflush(stderr);
                }
            }
        }
        out.Write(items[i].line);
        std::string().swap(items[i].line);
        if (items[i].outcome == Outcome::kUnreadable) {
            out.Flush();
            ReportError(items[i].name, items[i].error);
        }
        ++counts[static_cast<int>(items[i].outcome)];
        ++byKind[static_cast<std::size_t>(items[i].kind)];
    }
    for (std::thread& t : workers) t.join();
    if (options.progress) std::fprintf(stderr, "\r\033[K");

    const std::size_t read = counts[0], refused = counts[1], unreadable = counts[2];
    if (options.json) {
        JsonWriter j(out);
        j.Open();
        j.Field("schema", kSchemaVersion);
        j.Key("kind").Plain("summary");
        j.Field("folder", std::string_view(options.folder));
        j.Field("files", items.size());
        j.Field("read", read);
        j.Field("refused", refused);
        j.Field("unreadable", unreadable);
        for (const KindRow& row : kKindRows) j.Field(std::string(row.name) + "s", byKind[static_cast<std::size_t>(row.kind)]);
        j.Close().EndLine();
    } else {
        out.Write(options.folder);
        out.Print(": {} files (", items.size());
        for (const KindRow& row : kKindRows) {
            out.Print("{}{} {}", row.kind == kKindRows.front().kind ? "" : ", ", byKind[static_cast<std::size_t>(row.kind)], row.name);
        }
        out.Print("): {} read, {} refused, {} unreadable\n", read, refused, unreadable);
    }
    return status != 0 || refused != 0 || unreadable != 0 ? 1 : 0;
}

}  // namespace quorvane::dump
