// What the dumper says about one file: the reader's result as JSON, and the
// same rendered as text for a person.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace quorvane::dump {

enum class Kind { kProgram, kComment, kParameter };

// Reads bytes (the whole file) as a file of the given kind. Never throws on
// any content; the result always names the file, the kind and the outcome.
nlohmann::ordered_json DumpFile(Kind kind, const std::string& name, const std::vector<std::uint8_t>& bytes);

// A readable rendering of what DumpFile returned.
std::string RenderText(const nlohmann::ordered_json& dump);

// Bytes as two-digit hex separated by spaces; text with anything but
// printable ASCII written as \xNN.
std::string HexBytes(const std::uint8_t* data, std::size_t size);
std::string EscapedText(const std::uint8_t* data, std::size_t size);

}  // namespace quorvane::dump
