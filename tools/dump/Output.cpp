#include "dump/Output.h"

#include <algorithm>

#include "dump/OutputFile.h"
#include "dump/Text.h"

namespace quorvane::dump {

void Out::Flush() noexcept {
    if (buffer_.empty()) return;
    if (into_ != nullptr) {
        into_->append(buffer_.data(), buffer_.size());
        buffer_.clear();
        return;
    }
    if (file_ != nullptr) {
        if (good_ && !file_->Write(buffer_)) good_ = false;
        buffer_.clear();
        return;
    }
    if (good_ && std::fwrite(buffer_.data(), 1, buffer_.size(), stream_) != buffer_.size()) good_ = false;
    buffer_.clear();
    if (good_ && std::fflush(stream_) != 0) good_ = false;
}

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

// One code point to JSON: the two characters JSON must escape, the controls
// as \uXXXX, everything else as its UTF-8 bytes.
void WriteJsonCodePoint(Out& out, std::string_view utf8, char32_t cp) {
    if (cp == '"' || cp == '\\') {
        out.Put('\\');
        out.Put(static_cast<char>(cp));
    } else if (cp < 0x20 || cp == 0x7F) {
        out.Print("\\u{:04x}", static_cast<unsigned>(cp));
    } else {
        out.Write(utf8);
    }
}

}  // namespace

void WriteJsonString(Out& out, std::string_view bytes) {
    out.Put('"');
    // Printable ASCII with no quote or backslash (most names) is written as it is.
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; })) {
        out.Write(bytes);
        out.Put('"');
        return;
    }
    ForEachUtf8(bytes, [&](std::string_view utf8, char32_t cp, bool valid) {
        if (valid) WriteJsonCodePoint(out, utf8, cp);
        else out.Print("\\udc{:02x}", static_cast<unsigned>(static_cast<std::uint8_t>(utf8[0])));
    });
    out.Put('"');
}

void Out::Right(std::uint64_t v, std::size_t width) {
    const fmt::format_int digits(v);
    for (std::size_t i = digits.size(); i < width; ++i) buffer_.push_back(' ');
    buffer_.append(digits.data(), digits.size());
    MaybeFlush();
}

void Out::Left(std::string_view s, std::size_t width) {
    buffer_.append(s);
    for (std::size_t i = s.size(); i < width; ++i) buffer_.push_back(' ');
    MaybeFlush();
}

void Out::HexDigits(std::uint32_t v, int digits) {
    // The highest digit comes first: 0x1A2B with digits = 4 is shifted by 12, 8, 4 and 0, giving
    // 1A2B. Bits above that are cut off. digits may be at most 8, as v has 32 bits.
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) buffer_.push_back(kDigits[(v >> shift) & 15]);
    MaybeFlush();
}

void Out::Hex(const std::uint8_t* data, std::size_t size) {
    const std::size_t at = buffer_.size();
    buffer_.resize(at + 2 * size);
    char* to = buffer_.data() + at;
    for (std::size_t i = 0; i < size; ++i) {
        to[2 * i] = kDigits[data[i] >> 4];
        to[2 * i + 1] = kDigits[data[i] & 15];
    }
    MaybeFlush();
}

void JsonWriter::Separate() {
    // A value that follows its key takes no comma and only uses up the mark. In {"a":1,"b":2} the
    // comma is written by Key for b, since Key for a has cleared the level's flag.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!first_.back()) out_.Put(',');
    first_.back() = 0;
}

JsonWriter& JsonWriter::Begin(char c) {
    Separate();
    out_.Put(c);
    first_.push_back(1);
    return *this;
}

JsonWriter& JsonWriter::End(char c) {
    first_.pop_back();
    out_.Put(c);
    return *this;
}

JsonWriter& JsonWriter::Key(std::string_view name) {
    Separate();
    out_.JsonKey(name);
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::Number(std::int64_t v) {
    Separate();
    out_.Number(v);
    return *this;
}

JsonWriter& JsonWriter::Bool(bool v) {
    Separate();
    out_.Write(v ? "true" : "false");
    return *this;
}

JsonWriter& JsonWriter::Null() {
    Separate();
    out_.Write("null");
    return *this;
}

JsonWriter& JsonWriter::String(std::string_view bytes) {
    Separate();
    WriteJsonString(out_, bytes);
    return *this;
}

JsonWriter& JsonWriter::Hex(const std::uint8_t* data, std::size_t size) {
    Separate();
    out_.Put('"');
    WriteHex(out_, data, size);
    out_.Put('"');
    return *this;
}

JsonWriter& JsonWriter::Decoded(const Decoder& decoder, std::string_view bytes) {
    Separate();
    WriteJsonText(out_, decoder, bytes);
    return *this;
}

JsonWriter& JsonWriter::Plain(std::string_view s) {
    Separate();
    out_.Put('"');
    out_.Write(s);
    out_.Put('"');
    return *this;
}

}  // namespace quorvane::dump
