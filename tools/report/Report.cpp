/*
 * Builds one HTML page with the project's files inside it. BuildReport checks the summed file
 * sizes, reads each input again, and gathers the files as base64 script elements in a side string.
 * It then finds the four markers in the frame and copies the frame into the page piece by piece,
 * putting the style, module, files and script where the markers stood. The page is touched only
 * after the last check that can return false, so a refused build leaves the caller's string as it
 * was.
 */
#include "report/Report.h"

#include <algorithm>
#include <string_view>

#include "dump/Platform.h"
#include "dump/Text.h"
#include "report/PageFiles.h"

namespace quorvane::report {

namespace {

// Packs up to three bytes into the top of a 24-bit value and emits it as four 6-bit digits, with
// '=' for digits that have no input byte. The single byte 0x4D gives v = 0x4D0000, digits 19 and
// 16, so "TQ==". Size 0 appends nothing.
void AppendBase64(std::string& s, const std::uint8_t* data, std::size_t size) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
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
}

// Text for an attribute value in double quotes; bytes that are not UTF-8 as \xNN.
std::string Attribute(const std::string& text) {
    std::string out;
    dump::ForEachUtf8(text, [&out](std::string_view piece, char32_t, bool valid) {
        if (!valid) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            for (char c : piece) {
                // A plain char may be signed; without the cast, 0xE9 could shift to a negative
                // index into kHex.
                const auto b = static_cast<std::uint8_t>(c);
                out += "\\x";
                out += kHex[b >> 4];
                out += kHex[b & 15];
            }
            return;
        }
        // Going byte by byte is sound here: the bytes of a multi-byte UTF-8 character are all 0x80
        // or above, so none matches a case below.
        for (char c : piece) {
            switch (c) {
                case '&': out += "&amp;"; break;
                case '"': out += "&quot;"; break;
                case '<': out += "&lt;"; break;
                default: out += c;
            }
        }
    });
    return out;
}

// A file's bytes go into the page in parts of this many (a multiple of 3, so
// that each part is base64 of its own): short strings for the browser.
constexpr std::size_t kPartBytes = std::size_t{6} << 20;

// Where the frame takes the style, the module, the files and the script, in that order.
constexpr std::string_view kStyleMarker = "/*@style*/";
constexpr std::string_view kWasmMarker = "@wasm";
constexpr std::string_view kFilesMarker = "<!--@files-->";
constexpr std::string_view kScriptMarker = "/*@script*/";

}  // namespace

bool BuildReport(const std::vector<dump::Loaded>& files, const std::string& encoding, std::string& page,
                 std::string& why) {
    // Summed from the sizes noted at load, so an oversized project is refused before any file is
    // read again. A total of exactly kMostEmbedded still passes.
    std::uint64_t total = 0;
    for (const dump::Loaded& f : files) total += f.fileSize;
    if (total > kMostEmbedded) {
        why = std::to_string(total) + " bytes of files are more than a page can carry (" +
              std::to_string(kMostEmbedded) + "): open them in the viewer (quorvane-dump html -o viewer.html) instead";
        return false;
    }
    std::string embedded = "<script type=\"application/json\" id=\"qv-project\">{\"encoding\":\"" +
                           Attribute(encoding) + "\"}</script>\n";
    for (std::size_t k = 0; k < files.size(); ++k) {
        Block bytes;
        std::size_t size = 0;
        std::string reason;
        if (!dump::ReadInput(files[k].name, bytes, size, reason)) {
            why = files[k].name + ": " + reason;
            return false;
        }
        // A 13 MiB file gives parts 0 and 1 of 6 MiB and part 2 of 1 MiB, each carrying the whole
        // file's size. The second half of the condition lets an empty file through once, so it
        // still gets an element with its name.
        for (std::size_t at = 0, part = 0; at < size || (size == 0 && part == 0); at += kPartBytes, ++part) {
            embedded += "<script type=\"application/octet-stream\" class=\"qv-file\" data-file=\"" + std::to_string(k) +
                        "\" data-part=\"" + std::to_string(part) + "\" data-size=\"" + std::to_string(size) +
                        "\" data-name=\"" + Attribute(files[k].name) + "\">";
            // Base64 has no '<', so file content cannot end the script element early.
            AppendBase64(embedded, bytes.get() + at, std::min(kPartBytes, size - at));
            embedded += "</script>\n";
            if (size == 0) break;
        }
    }
    // Each marker is filled once, so nothing in what fills one can be taken for another.
    const std::string_view frame = kPageHtml;
    const std::size_t style = frame.find(kStyleMarker);
    // A search starting at npos returns npos, so a marker that is missing or out of order carries
    // through to script, and the test below catches it.
    const std::size_t wasm = frame.find(kWasmMarker, style);
    const std::size_t filesAt = frame.find(kFilesMarker, wasm);
    const std::size_t script = frame.find(kScriptMarker, filesAt);
    if (style == std::string_view::npos || script == std::string_view::npos) {
        why = "the page's frame lacks its markers";  // cannot be: the frame is ours
        return false;
    }
    page.clear();
    // The 16 spare bytes cover base64 padding, which the rounded-down 4/3 leaves out.
    page.reserve(frame.size() + kPageStyle.size() + kPageScript.size() + kPageWasm.size() * 4 / 3 + embedded.size() + 16);
    page.append(frame.substr(0, style)).append(kPageStyle);
    // With style at 100 and wasm at 400, this copies the 290 characters from 110: the marker
    // itself is dropped.
    page.append(frame.substr(style + kStyleMarker.size(), wasm - style - kStyleMarker.size()));
    AppendBase64(page, reinterpret_cast<const std::uint8_t*>(kPageWasm.data()), kPageWasm.size());
    page.append(frame.substr(wasm + kWasmMarker.size(), filesAt - wasm - kWasmMarker.size())).append(embedded);
    page.append(frame.substr(filesAt + kFilesMarker.size(), script - filesAt - kFilesMarker.size())).append(kPageScript);
    page.append(frame.substr(script + kScriptMarker.size()));
    return true;
}

}  // namespace quorvane::report
