#include "dump/Dump.h"

#include <Quorvane.h>

#include <cstdio>
#include <sstream>

#include "address/AddressReader.h"
#include "comment/CommentReader.h"
#include "common/ByteView.h"
#include "program/ProgramReader.h"

namespace quorvane::dump {

namespace {

using Json = nlohmann::ordered_json;

const char* KindName(Kind k) {
    switch (k) {
        case Kind::kProgram: return "program";
        case Kind::kComment: return "comment";
        case Kind::kParameter: return "parameter";
    }
    return "?";
}

std::string Hex16(unsigned v) {
    char s[8];
    std::snprintf(s, sizeof s, "0x%04X", v & 0xFFFFu);
    return s;
}

Json FlagNames(std::uint16_t flags) {
    static const struct {
        std::uint16_t bit;
        const char* name;
    } kNames[] = {{BLK_START, "BLK_START"}, {BLK_END, "BLK_END"},       {BLK_CODE52, "BLK_CODE52"},
                  {PRG_END, "PRG_END"},     {BLK_CODE60, "BLK_CODE60"}};
    Json names = Json::array();
    for (const auto& n : kNames) {
        if (flags & n.bit) names.push_back(n.name);
    }
    return names;
}

void DescribeProgram(Json& out, const std::uint8_t* buf, std::size_t length) {
    const std::uint32_t tableSize = GetU32(buf);
    out["table_size"] = tableSize;
    out["program_size"] = GetU16(buf + 4);
    out["entry_total"] = GetU16(buf + 6);
    const ByteView records(buf + tableSize, length - tableSize);
    Json entries = Json::array();
    for (std::uint32_t at = 8; at + 8 <= tableSize; at += 8) {
        const std::uint32_t offset = GetU32(buf + at);
        const std::uint16_t flags = GetU16(buf + at + 6);
        std::uint8_t recordLength = 0;
        (void)records.U8At(offset, recordLength);
        ByteView record;
        const std::size_t shown = records.Has(offset, recordLength) ? recordLength : records.size() - offset;
        (void)records.Sub(offset, shown, record);
        entries.push_back({{"index", at / 8},
                           {"offset", offset},
                           {"step", GetU16(buf + at + 4)},
                           {"flags", Hex16(flags)},
                           {"marks", FlagNames(flags)},
                           {"code", record.U8OrZero(1)},
                           {"record", HexBytes(record.data(), record.size())}});
    }
    out["entries"] = std::move(entries);
}

void DescribeComments(Json& out, const std::uint8_t* buf, std::size_t length) {
    out["mark"] = HexBytes(buf, 4);
    out["tag"] = EscapedText(buf + 4, 4);
    const auto slotTotal = static_cast<std::int32_t>(GetU32(buf + 8));
    const auto slotWidth = static_cast<std::int32_t>(GetU32(buf + 12));
    out["slot_total"] = slotTotal;
    out["slot_width"] = slotWidth;
    const auto count = static_cast<std::int16_t>(GetU16(buf + CMT_HEAD_SIZE));
    out["entry_count"] = count;
    Json entries = Json::array();
    std::size_t at = CMT_HEAD_SIZE + 2;
    for (int i = 0; i < count; ++i, at += CMT_ENTRY_SIZE) {
        entries.push_back({{"label", EscapedText(buf + at, 6)},
                           {"slot_count", static_cast<std::int32_t>(GetU32(buf + at + 6))}});
    }
    out["entries"] = std::move(entries);
    out["trailer"] = HexBytes(buf + at, 8);
    at += 8;
    Json slots = Json::array();
    if (slotWidth > 0) {
        for (std::size_t s = at; s + static_cast<std::size_t>(slotWidth) <= length; s += static_cast<std::size_t>(slotWidth)) {
            slots.push_back(EscapedText(buf + s, static_cast<std::size_t>(slotWidth)));
        }
    }
    out["slots"] = std::move(slots);
}

void DescribeAddresses(Json& out, const std::uint8_t* buf) {
    Json slots = Json::array();
    for (int s = 0; s < ADDR_SLOT_COUNT; ++s) slots.push_back(GetU16(buf + 2 * s));
    out["slots"] = std::move(slots);
}

}  // namespace

std::string HexBytes(const std::uint8_t* data, std::size_t size) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    s.reserve(size * 3);
    for (std::size_t i = 0; i < size; ++i) {
        if (i) s += ' ';
        s += digits[data[i] >> 4];
        s += digits[data[i] & 15];
    }
    return s;
}

std::string EscapedText(const std::uint8_t* data, std::size_t size) {
    std::string s;
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t c = data[i];
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            s += static_cast<char>(c);
        } else {
            char esc[5];
            std::snprintf(esc, sizeof esc, "\\x%02X", c);
            s += esc;
        }
    }
    return s;
}

Json DumpFile(Kind kind, const std::string& name, const std::vector<std::uint8_t>& bytes) {
    Json out;
    // Names arrive in whatever code page the system uses; JSON wants UTF-8.
    out["file"] = EscapedText(reinterpret_cast<const std::uint8_t*>(name.data()), name.size());
    out["kind"] = KindName(kind);
    out["file_size"] = bytes.size();
    const ByteView file(bytes.data(), bytes.size());
    ReadResult r;
    switch (kind) {
        case Kind::kProgram: r = ParseProgram(file); break;
        case Kind::kComment: r = ParseComments(file); break;
        case Kind::kParameter: r = ParseAddress(file); break;
    }
    out["ok"] = r.status == Status::kOk;
    if (r.status != Status::kOk) {
        out["refusal"] = Describe(r.status);
        out["length"] = StoresZeroLength(r.status) ? Json(0) : Json("untouched");
        return out;
    }
    out["length"] = r.length;
    const std::uint8_t* buf = r.block.get();
    const auto length = static_cast<std::size_t>(r.length);
    switch (kind) {
        case Kind::kProgram: DescribeProgram(out, buf, length); break;
        case Kind::kComment: DescribeComments(out, buf, length); break;
        case Kind::kParameter: DescribeAddresses(out, buf); break;
    }
    return out;
}

std::string RenderText(const Json& d) {
    std::ostringstream s;
    s << d["file"].get<std::string>() << " (" << d["kind"].get<std::string>() << " file, " << d["file_size"]
      << " bytes)\n";
    if (!d["ok"].get<bool>()) {
        s << "  refused: " << d["refusal"].get<std::string>() << "; length "
          << (d["length"].is_string() ? d["length"].get<std::string>() : d["length"].dump()) << "\n";
        return s.str();
    }
    s << "  length " << d["length"] << "\n";
    const std::string kind = d["kind"].get<std::string>();
    char line[200];
    if (kind == "program") {
        s << "  table size " << d["table_size"] << ", program size " << d["program_size"] << ", entry total "
          << d["entry_total"] << "\n";
        s << "  entry  offset   step  flags   code  record\n";
        for (const Json& e : d["entries"]) {
            std::string marks;
            for (const Json& m : e["marks"]) marks += (marks.empty() ? "" : " ") + m.get<std::string>();
            std::snprintf(line, sizeof line, "  %5u  %6u  %5u  %s  0x%02X  %-20s %s\n", e["index"].get<unsigned>(),
                          e["offset"].get<unsigned>(), e["step"].get<unsigned>(), e["flags"].get<std::string>().c_str(),
                          e["code"].get<unsigned>(), e["record"].get<std::string>().c_str(), marks.c_str());
            s << line;
        }
    } else if (kind == "comment") {
        s << "  mark " << d["mark"].get<std::string>() << ", tag \"" << d["tag"].get<std::string>() << "\", slot total "
          << d["slot_total"] << ", slot width " << d["slot_width"] << "\n";
        for (const Json& e : d["entries"]) {
            s << "  entry \"" << e["label"].get<std::string>() << "\": " << e["slot_count"] << " slots\n";
        }
        s << "  trailer " << d["trailer"].get<std::string>() << "\n";
        int i = 0;
        for (const Json& t : d["slots"]) {
            std::snprintf(line, sizeof line, "  slot %3d  \"%s\"\n", i++, t.get<std::string>().c_str());
            s << line;
        }
    } else {
        int i = 0;
        for (const Json& v : d["slots"]) {
            std::snprintf(line, sizeof line, "  slot %2d  0x%04X  %5u\n", i++, v.get<unsigned>(), v.get<unsigned>());
            s << line;
        }
    }
    return s.str();
}

}  // namespace quorvane::dump
