/*
 * Splits byte strings into characters and writes them escaped, for a person or as JSON.
 * ForEachUtf8 does the UTF-8 checking, and a Decoder hands on pieces flagged as decoded or not.
 * Decoder::Make picks ASCII or UTF-8 here and leaves other names to the platform's
 * MakeCodePageDecoder. Both writers take the pieces through a callback, so text goes to Out as it
 * is decoded.
 */
#include "dump/Text.h"

#include "dump/Output.h"
#include "dump/Platform.h"

namespace quorvane::dump {

void ForEachUtf8(std::string_view s, const std::function<void(std::string_view, char32_t, bool)>& f) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b0 = static_cast<std::uint8_t>(s[i]);
        // The sequence's length, the bits of its first byte, and the smallest
        // code point that needs that length (anything less is overlong).
        std::size_t n = 0;
        char32_t cp = 0;
        char32_t min = 0;
        if (b0 < 0x80) {
            n = 1;
            cp = b0;
        } else if ((b0 & 0xE0) == 0xC0) {
            n = 2;
            cp = b0 & 0x1F;
            min = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            n = 3;
            cp = b0 & 0x0F;
            min = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            n = 4;
            cp = b0 & 0x07;
            min = 0x10000;
        }
        // n is still 0 for a first byte of 80 to BF or F8 to FF. Since i < s.size(), the
        // subtraction cannot wrap, and a sequence cut off by the end of s fails before its absent
        // bytes are read.
        bool valid = n > 0 && n <= s.size() - i;
        for (std::size_t k = 1; valid && k < n; ++k) {
            const auto b = static_cast<std::uint8_t>(s[i + k]);
            if ((b & 0xC0) != 0x80) valid = false;
            // E2 82 AC gives 0x02, then 0x82, then 0x20AC.
            cp = (cp << 6) | (b & 0x3F);
        }
        // C0 80 yields 0, below its min of 0x80, so it is overlong; ED A0 80 yields 0xD800, a
        // surrogate.
        if (valid && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) valid = false;
        if (valid) {
            f(s.substr(i, n), cp, true);
            i += n;
        } else {
            f(s.substr(i, 1), 0, false);
            // Moving on by one byte, not n, keeps a good character behind a bad first byte: C3 41
            // reports C3 alone, then A.
            ++i;
        }
    }
}

namespace {

class AsciiDecoder final : public Decoder {
public:
    void Decode(std::string_view bytes, const Emit& emit) const override {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const auto b = static_cast<std::uint8_t>(bytes[i]);
            emit(bytes.substr(i, 1), b < 0x80);
        }
    }
};

class Utf8Decoder final : public Decoder {
public:
    void Decode(std::string_view bytes, const Emit& emit) const override {
        ForEachUtf8(bytes, [&](std::string_view piece, char32_t, bool valid) { emit(piece, valid); });
    }
};

std::string Lower(std::string_view s) {
    std::string l(s);
    for (char& c : l) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return l;
}

}  // namespace

std::unique_ptr<Decoder> Decoder::Make(std::string_view name, std::string& why) {
    const std::string l = Lower(name);
    if (l == "ascii" || l == "us-ascii") return std::make_unique<AsciiDecoder>();
    if (l == "utf-8" || l == "utf8") return std::make_unique<Utf8Decoder>();
    // The name goes on in lower case, which the prefix tests of the Windows version rely on.
    return MakeCodePageDecoder(l, why);
}

void WriteEscapedText(Out& out, const Decoder& decoder, std::string_view bytes) {
    decoder.Decode(bytes, [&](std::string_view piece, bool ok) {
        const auto b = static_cast<std::uint8_t>(piece[0]);
        // The backslash is tested first because 0x5C also lies in the printable range below.
        if (ok && piece.size() == 1 && b == '\\') out.Write("\\\\");
        else if (ok && (piece.size() > 1 || (b >= 0x20 && b != 0x7F))) out.Write(piece);
        else out.Print("\\x{:02X}", static_cast<unsigned>(b));
    });
}

void WriteJsonText(Out& out, const Decoder& decoder, std::string_view bytes) {
    out.Put('"');
    decoder.Decode(bytes, [&](std::string_view piece, bool ok) {
        const auto b = static_cast<std::uint8_t>(piece[0]);
        if (!ok) out.Print("\\udc{:02x}", static_cast<unsigned>(b));
        else if (piece.size() > 1) out.Write(piece);
        else if (b == '"' || b == '\\') out.Print("\\{}", static_cast<char>(b));
        else if (b < 0x20 || b == 0x7F) out.Print("\\u{:04x}", static_cast<unsigned>(b));
        else out.Put(static_cast<char>(b));
    });
    out.Put('"');
}

std::string_view TrimPadding(std::string_view bytes) {
    while (!bytes.empty() && (bytes.back() == ' ' || bytes.back() == '\0')) bytes.remove_suffix(1);
    return bytes;
}

}  // namespace quorvane::dump
