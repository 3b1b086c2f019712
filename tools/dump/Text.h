// Text of the files (labels, comments) and of file names: UTF-8 checking,
// decoding from a code page, and escaping for a terminal.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quorvane::dump {

class Out;

// Calls f(piece, codePoint, true) for each code point of valid UTF-8 in s and
// f(byte, 0, false) for each byte that is not part of one (a stray
// continuation byte, an overlong form, a surrogate, a cut sequence).
void ForEachUtf8(std::string_view s, const std::function<void(std::string_view, char32_t, bool)>& f);

// Turns the bytes of a label or comment into UTF-8 text.
class Decoder {
public:
    // emit(utf8, true) for each character decoded, emit(byte, false) for each
    // byte that does not decode.
    using Emit = std::function<void(std::string_view, bool)>;
    virtual ~Decoder() = default;
    virtual void Decode(std::string_view bytes, const Emit& emit) const = 0;

    // "ascii" (the default: printable ASCII only), "utf-8", or a code page
    // such as cp932 or cp1252 (iconv on Linux, the Windows code-page API in
    // the Windows build). Null with why set when the name is not known here.
    static std::unique_ptr<Decoder> Make(std::string_view name, std::string& why);
};

// Decoded text for a person: undecodable bytes, controls and the backslash
// written as \xNN (the backslash as \\), so the output stays readable and
// never ambiguous.
void WriteEscapedText(Out& out, const Decoder& decoder, std::string_view bytes);
// The same as a JSON string: undecodable bytes become \udcNN, as in file names.
void WriteJsonText(Out& out, const Decoder& decoder, std::string_view bytes);

// The bytes with trailing blanks and NULs removed (fixed-width fields are
// padded with them).
std::string_view TrimPadding(std::string_view bytes);

}  // namespace quorvane::dump
