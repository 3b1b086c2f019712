#include "report/Report.h"

#include <Quorvane.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "dump/Readers.h"
#include "dump/Text.h"
#include "program/ProgramLayout.h"
#include "program/ProgramRecords.h"
#include "report/PageFiles.h"

namespace quorvane::report {

namespace {

using Json = nlohmann::json;

// The records between entries, as the page tells them apart.
constexpr int kSkipped = 0;    // passed over after an indexed record; its steps not counted
constexpr int kUnindexed = 1;  // counted in the steps but given no entry

// One letter per code class, in the page's legend order.
char ClassLetter(CodeClass c) {
    switch (c) {
        case CodeClass::kBranchOpening: return 'o';
        case CodeClass::kBranchMerging: return 'm';
        case CodeClass::kNeutral: return 'n';
        case CodeClass::kClosing: return 'c';
        case CodeClass::kConditional: return 'q';
        case CodeClass::kSelfClosing: return 's';
        case CodeClass::kBlockEnding: return 'e';
        case CodeClass::kKind: return 'k';
    }
    return 'c';
}

std::string ClassTable() {
    std::string t;
    for (CodeClass c : kCodeClasses) t += ClassLetter(c);
    return t;
}

// A column of mostly small integers, one character each: -16 to 47 as one of
// 64 letters that JSON writes as they are; any other value as ~N; (decimal).
constexpr char kSmallDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-_";
constexpr std::int64_t kSmallFirst = -16;

void AppendSmall(std::string& column, std::int64_t v) {
    if (v >= kSmallFirst && v < kSmallFirst + 64) {
        column += kSmallDigits[v - kSmallFirst];
    } else {
        column += '~';
        column += std::to_string(v);
        column += ';';
    }
}

std::string Base64(const std::uint8_t* data, std::size_t size) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string s;
    s.reserve((size + 2) / 3 * 4);
    for (std::size_t i = 0; i < size; i += 3) {
        const std::size_t n = std::min<std::size_t>(3, size - i);
        std::uint32_t v = static_cast<std::uint32_t>(data[i]) << 16;
        if (n > 1) v |= static_cast<std::uint32_t>(data[i + 1]) << 8;
        if (n > 2) v |= data[i + 2];
        s += kDigits[(v >> 18) & 63];
        s += kDigits[(v >> 12) & 63];
        s += n > 1 ? kDigits[(v >> 6) & 63] : '=';
        s += n > 2 ? kDigits[v & 63] : '=';
    }
    return s;
}

void AppendEscapedByte(std::string& out, std::uint8_t byte) {
    char esc[5];
    std::snprintf(esc, sizeof esc, "\\x%02X", byte);
    out += esc;
}

// Bytes of a label or comment as text for the page: the padding trimmed,
// what does not decode as \xNN, a backslash doubled so that it cannot be
// taken for an escape.
std::string DisplayText(const dump::Decoder& decoder, ByteView bytes) {
    const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::string out;
    decoder.Decode(dump::TrimPadding(raw), [&out](std::string_view piece, bool decoded) {
        if (!decoded) {
            for (char c : piece) AppendEscapedByte(out, static_cast<std::uint8_t>(c));
            return;
        }
        for (char c : piece) {
            if (c == '\\') out += '\\';
            out += c;
        }
    });
    return out;
}

// A file name as given: valid UTF-8 kept, any other byte as \xNN.
std::string DisplayName(const std::string& name) {
    std::string out;
    dump::ForEachUtf8(name, [&out](std::string_view piece, char32_t, bool valid) {
        if (valid) out.append(piece);
        else for (char c : piece) AppendEscapedByte(out, static_cast<std::uint8_t>(c));
    });
    return out;
}

// The step index, the marks, the open-branch count the block scanner holds
// after each entry, and the records that stand between entries: all as the
// program reader's record view tells them.
Json DescribeProgram(const LadderView& p) {
    class Columns final : public RecordVisitor {
    public:
        bool Visit(const ProgramRecord& r) override {
            if (r.use != RecordUse::kIndexed) {
                between.push_back(r.offset);
                between.push_back(r.use == RecordUse::kUnindexed ? kUnindexed : kSkipped);
                return true;
            }
            AppendSmall(offsets, static_cast<std::int64_t>(r.offset) - lastOffset);
            const auto step = static_cast<std::uint16_t>(r.step);
            AppendSmall(steps, static_cast<std::int64_t>(step) - lastStep);
            lastOffset = r.offset;
            lastStep = step;
            flags += "0123456789ABCDEFGHIJKLMNOPQRSTUV"[r.flags & 0x1F];
            if (r.flags & BLK_CODE52) ++kind52;
            if (r.flags & BLK_CODE60) ++kind60;
            AppendSmall(open, r.open);
            return true;
        }
        std::string offsets, steps, open, flags;
        Json between = Json::array();
        std::uint32_t kind52 = 0, kind60 = 0;

    private:
        std::uint32_t lastOffset = 0;
        std::int32_t lastStep = 0;
    } columns;
    const ByteView records = p.Records();
    const RecordsEnd end = ViewBodyRecords(records, columns);

    return Json{{"tableSize", p.TableSize()},
                {"programSize", p.ProgramSize()},
                {"entryTotal", p.EntryTotal()},
                {"length", p.TableSize() + records.size()},
                {"entries", p.Entries() > 0 ? p.Entries() - 1 : 0},
                {"blocks", end.blocks},
                {"kind52", columns.kind52},
                {"kind60", columns.kind60},
                {"records", Base64(records.data(), records.size())},
                {"offset", std::move(columns.offsets)},
                {"step", std::move(columns.steps)},
                {"flags", std::move(columns.flags)},
                {"open", std::move(columns.open)},
                {"between", std::move(columns.between)}};
}

// The comments joined to their entries: one row per slot with text.
Json DescribeComments(const CommentView& c, const dump::Decoder& decoder, const std::string& encoding) {
    Json rows = Json::array();
    std::uint64_t first = 0;
    for (int i = 0; i < c.EntryCount(); ++i) {
        const std::uint32_t held = c.SlotsHeld(i, first);
        const std::string label = held > 0 ? DisplayText(decoder, c.Label(i)) : std::string();
        for (std::uint32_t j = 0; j < held; ++j) {
            std::string text = DisplayText(decoder, c.Slot(static_cast<std::uint32_t>(first + j)));
            if (!text.empty()) rows.push_back(Json::array({label, j, std::move(text)}));
        }
        first = c.FirstSlotAfter(i, first);
    }
    return Json{{"encoding", encoding},         {"entryCount", c.EntryCount()}, {"slotTotal", c.SlotTotal()},
                {"slotWidth", c.SlotWidth()},   {"copied", c.CopiedSlots()},    {"rows", std::move(rows)}};
}

Json DescribeAddresses(const dump::AddressView& a) {
    Json slots = Json::array();
    for (int s = 0; s < dump::AddressView::kSlots; ++s) slots.push_back(a.Slot(s));
    return slots;
}

// Where the frame takes the style, the data and the script, in that order.
constexpr std::string_view kStyleMarker = "/*@style*/";
constexpr std::string_view kDataMarker = "@data";
constexpr std::string_view kScriptMarker = "/*@script*/";

}  // namespace

std::string ReportData(const std::vector<dump::Loaded>& files, const dump::Decoder& decoder,
                       const std::string& encoding) {
    Json data{{"classes", ClassTable()}, {"files", Json::array()}};
    for (const dump::Loaded& f : files) {
        const ReadResult& r = f.result;
        Json about{{"role", dump::KindName(f.kind)}, {"name", DisplayName(f.name)}, {"size", f.fileSize}};
        if (r.status != Status::kOk) {
            const dump::Refusal refusal = dump::Explain(r);
            about["refusal"] = refusal.reason;
            about["zeroLength"] = refusal.storesZeroLength;
            data["files"].push_back(std::move(about));
            continue;
        }
        about["length"] = r.length;
        data["files"].push_back(std::move(about));
        const auto length = static_cast<std::size_t>(r.length);
        switch (f.kind) {
            case FileKind::kProgram: data["program"] = DescribeProgram(LadderView(r.block.get(), length)); break;
            case FileKind::kComment:
                data["comments"] = DescribeComments(CommentView(r.block.get(), length), decoder, encoding);
                break;
            case FileKind::kParameter: data["addresses"] = DescribeAddresses(dump::AddressView(r.block.get())); break;
            default: break;
        }
    }
    std::string json = data.dump(-1, ' ', false, Json::error_handler_t::replace);
    // '<' only stands inside strings: written as \u003c it cannot end the script element.
    std::string safe;
    safe.reserve(json.size());
    for (char c : json) {
        if (c == '<') safe += "\\u003c";
        else safe += c;
    }
    return safe;
}

std::string BuildReport(const std::vector<dump::Loaded>& files, const dump::Decoder& decoder,
                        const std::string& encoding) {
    const std::string data = ReportData(files, decoder, encoding);
    std::string page;
    // Each marker is filled once, so nothing in the style, the data or the
    // script can be taken for a marker.
    const std::string_view frame = kPageHtml;
    const std::size_t style = frame.find(kStyleMarker);
    const std::size_t json = frame.find(kDataMarker, style);
    const std::size_t script = frame.find(kScriptMarker, json);
    if (script == std::string_view::npos) return page;  // cannot be: the frame is ours
    page.reserve(frame.size() + kPageStyle.size() + kPageScript.size() + data.size());
    page.append(frame.substr(0, style)).append(kPageStyle);
    page.append(frame.substr(style + kStyleMarker.size(), json - style - kStyleMarker.size())).append(data);
    page.append(frame.substr(json + kDataMarker.size(), script - json - kDataMarker.size())).append(kPageScript);
    page.append(frame.substr(script + kScriptMarker.size()));
    return page;
}

}  // namespace quorvane::report
