// The page files of the report (tools/report/page), built into the binary.
#pragma once

#include <string_view>

namespace quorvane::report {

extern const std::string_view kPageHtml;    // report.html: the frame, with markers for the rest
extern const std::string_view kPageStyle;   // report.css
extern const std::string_view kPageScript;  // the script parts, joined
extern const std::string_view kPageWasm;    // the readers as WebAssembly (quorvane.wasm)

}  // namespace quorvane::report
