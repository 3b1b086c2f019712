/*
 * Builds the outcomes the reference readers return and turns them into text for failure messages.
 * A default Outcome is null with its length untouched, and the makers change only the fields in
 * which their case differs, so those defaults carry meaning. Describe prints one outcome alone, or
 * against another to show where their bytes part.
 */
#include <cstdio>
#include <string>
#include <utility>

#include "Reference.h"

namespace quorvane::reference {

Outcome Success(std::vector<std::uint8_t> bytes) {
    Outcome o;
    o.null = false;
    o.lengthStored = true;
    o.length = static_cast<std::int32_t>(bytes.size());
    o.bytes = std::move(bytes);
    return o;
}

Outcome RefusedUntouched() { return Outcome{}; }

const char* Name(Kind kind) {
    switch (kind) {
        case Kind::kProgram: return "program";
        case Kind::kComment: return "comment";
        case Kind::kParameter: return "parameter";
    }
    return "?";
}


Outcome RefusedWithZero() {
    Outcome o;
    o.lengthStored = true;
    return o;
}

std::string Describe(const Outcome& o, const Outcome* other) {
    std::string s = o.null ? "null" : std::to_string(o.bytes.size()) + " bytes";
    s += o.lengthStored ? ", outLen " + std::to_string(o.length) : ", outLen untouched";
    if (o.null) return s;
    std::size_t first = 0;
    // When one result is a prefix of the other, first stops at the shorter length. A difference at
    // byte 20 starts the dump at byte 12.
    if (other != nullptr) {
        while (first < o.bytes.size() && first < other->bytes.size() && o.bytes[first] == other->bytes[first]) ++first;
        if (first == o.bytes.size() && first == other->bytes.size()) return s;
        s += ", first difference at byte " + std::to_string(first);
    }
    // Up to 48 bytes from a few bytes before the first difference.
    const std::size_t from = first >= 8 ? first - 8 : 0;
    s += ":";
    char hex[4];
    for (std::size_t i = from; i < o.bytes.size() && i < from + 48; ++i) {
        std::snprintf(hex, sizeof hex, " %02X", o.bytes[i]);
        s += hex;
    }
    return s;
}

}  // namespace quorvane::reference
