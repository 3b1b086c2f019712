// What a caller of the exports sees, for comparison with the readers written
// from their rules: needs only the public header.
#pragma once

#include <Quorvane.h>

#include <cstdint>

#include "Reference.h"

namespace quorvane::reference {

// What an export's caller saw: the block (copied, then released with
// release) or null, and outLen against the value it held before the call.
template <typename Release>
Outcome FromCall(void* block, std::int32_t outLen, std::int32_t before, Release release) {
    Outcome o;
    o.null = block == nullptr;
    o.lengthStored = outLen != before;
    o.length = o.lengthStored ? outLen : 0;
    if (block != nullptr) {
        const auto* p = static_cast<const std::uint8_t*>(block);
        o.bytes.assign(p, p + (outLen > 0 ? outLen : 0));
        release(block);
    }
    return o;
}

// The export that reads each kind of file.
using Export = void*(QUORVANE_CALL*)(const char*, std::int32_t*);
inline Export ExportOf(Kind kind) {
    switch (kind) {
        case Kind::kProgram: return GetLadderData;
        case Kind::kComment: return GetLadderCommentData;
        case Kind::kParameter: return GetLadderAddressData;
    }
    return nullptr;
}

}  // namespace quorvane::reference
