// Output written as it is produced: text goes through a small buffer that is
// flushed to the stream whenever it grows past a few tens of kilobytes, so a
// dump of any size needs the same little memory. JsonWriter streams one JSON
// document (one line) through it.
#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::dump {

class Decoder;
class OutputFile;

class Out {
public:
    explicit Out(std::FILE* stream) : stream_(stream) { buffer_.reserve(kFlushAt + kFlushAt / 4); }
    // Writes into a file of the subcommand's own (OutputFile.h); the caller commits it.
    explicit Out(OutputFile& file) : file_(&file) { buffer_.reserve(kFlushAt + kFlushAt / 4); }
    // Collects into a string instead (for lines made on another thread).
    explicit Out(std::string& into) noexcept : into_(&into) {}
    ~Out() { Flush(); }
    Out(const Out&) = delete;
    Out& operator=(const Out&) = delete;

    template <typename... Args>
    void Print(fmt::format_string<Args...> format, Args&&... args) {
        fmt::format_to(std::back_inserter(buffer_), format, std::forward<Args>(args)...);
        MaybeFlush();
    }
    void Write(std::string_view s) {
        buffer_.append(s);
        MaybeFlush();
    }
    void Put(char c) {
        buffer_.push_back(c);
        MaybeFlush();
    }
    // "name": in one step (the JSON writer's keys, millions of them).
    void JsonKey(std::string_view name) {
        const std::size_t at = buffer_.size();
        buffer_.resize(at + name.size() + 3);
        char* to = buffer_.data() + at;
        to[0] = '"';
        name.copy(to + 1, name.size());
        to[name.size() + 1] = '"';
        to[name.size() + 2] = ':';
        MaybeFlush();
    }
    void Number(std::int64_t v) {
        const fmt::format_int digits(v);
        Write(std::string_view(digits.data(), digits.size()));
    }
    // The columns of the long listings, without parsing a format per line:
    // a decimal right-aligned in width, text left-aligned in width, a number
    // as exactly digits upper-case hex digits.
    void Right(std::uint64_t v, std::size_t width);
    void Left(std::string_view s, std::size_t width);
    void HexDigits(std::uint32_t v, int digits);
    // Bytes as compact upper-case hex, two digits a byte.
    void Hex(const std::uint8_t* data, std::size_t size);
    void Flush() noexcept;
    // Forgets what is buffered and not yet flushed (output given up).
    void Drop() noexcept { buffer_.clear(); }
    // False once a write to the stream failed (a full disk, a closed pipe).
    bool Good() const noexcept { return good_; }

private:
    static constexpr std::size_t kFlushAt = 1 << 16;
    void MaybeFlush() {
        if (buffer_.size() >= kFlushAt) Flush();
    }
    std::FILE* stream_ = nullptr;
    OutputFile* file_ = nullptr;
    std::string* into_ = nullptr;
    std::string buffer_;
    bool good_ = true;
};

// Text in JSON: valid UTF-8 is kept; each byte that is not part of valid
// UTF-8 becomes the lone surrogate U+DC00 + byte (written \udcNN), which no
// valid UTF-8 yields, so the original bytes can always be recovered (Python:
// s.encode("utf-8", "surrogateescape")).
void WriteJsonString(Out& out, std::string_view bytes);

inline void WriteHex(Out& out, const std::uint8_t* data, std::size_t size) { out.Hex(data, size); }

// A streaming JSON writer: values, objects and arrays as they are produced.
// Commas are placed by the writer; the caller only opens, names and closes.
class JsonWriter {
public:
    explicit JsonWriter(Out& out) noexcept : out_(out) {}

    JsonWriter& Open() { return Begin('{'); }
    JsonWriter& Close() { return End('}'); }
    JsonWriter& OpenArray() { return Begin('['); }
    JsonWriter& CloseArray() { return End(']'); }
    JsonWriter& Key(std::string_view name);

    JsonWriter& Number(std::int64_t v);
    JsonWriter& Bool(bool v);
    JsonWriter& Null();
    JsonWriter& String(std::string_view bytes);
    JsonWriter& Hex(const std::uint8_t* data, std::size_t size);
    // Text of the file decoded for JSON (undecodable bytes as \udcNN).
    JsonWriter& Decoded(const Decoder& decoder, std::string_view bytes);
    // A string already known to be valid UTF-8 with nothing to escape.
    JsonWriter& Plain(std::string_view s);

    // Key and value in one.
    template <typename T>
    JsonWriter& Field(std::string_view name, T v) {
        Key(name);
        if constexpr (std::is_same_v<T, bool>) return Bool(v);
        else if constexpr (std::is_integral_v<T>) return Number(static_cast<std::int64_t>(v));
        else return String(v);
    }

    // Ends the document: a newline (JSON Lines). The next value begins a new
    // document (--stream writes many through one writer).
    void EndLine() {
        out_.Put('\n');
        if (first_.size() == 1) first_.back() = 1;
    }

private:
    JsonWriter& Begin(char c);
    JsonWriter& End(char c);
    void Separate();
    Out& out_;
    std::vector<std::uint8_t> first_{1};  // per open level: nothing written in it yet
    bool afterKey_ = false;
};

}  // namespace quorvane::dump
