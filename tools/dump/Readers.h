// The one place where the dumper meets the library's model of its files: the
// kind table, the readers' refusals in words, and the views of the results.
// Everything here is the core's; the dumper only presents it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "address/AddressLayout.h"
#include "comment/CommentView.h"
#include "common/Block.h"
#include "common/ByteView.h"
#include "kinds/Refusals.h"
#include "common/Status.h"
#include "kinds/Kinds.h"
#include "program/LadderView.h"

namespace quorvane::dump {

using quorvane::FileKind;

inline const char* KindName(FileKind kind) noexcept { return RowOf(kind).name; }

// The reader of kind over a whole file held in memory (size bytes in file,
// which it takes): the result is built in the file's own block where the
// reader can, so no second copy of a large file is made.
inline ReadResult Read(FileKind kind, Block file, std::size_t size) noexcept {
    return RowOf(kind).parseOwned(std::move(file), size);
}

// A refusal for people and for JSON: a stable code, the reason in words with
// where it happened, and whether the export stores 0 through outLen.
struct Refusal {
    const char* code;
    std::string reason;
    bool storesZeroLength;
};
inline Refusal Explain(const ReadResult& r) {
    return {RowOf(r.status).code, RefusalWords(r.Why()), StoresZeroLength(r.status)};
}

// The address table: 25 slots of 16 bits.
class AddressView {
public:
    explicit AddressView(const std::uint8_t* table) noexcept : table_(table) {}
    static constexpr int kSlots = ADDR_SLOT_COUNT;
    std::uint16_t Slot(int slot) const noexcept {
        return GetU16(table_ + static_cast<std::size_t>(slot) * kAddressSlotSize);
    }
    ByteView Bytes() const noexcept { return ByteView(table_, ADDR_TABLE_SIZE); }

private:
    const std::uint8_t* table_;
};

}  // namespace quorvane::dump
