// The library's results seen as a caller of the exports sees them, for
// comparison with the readers written from their rules. The one header here
// that knows the library; the reference readers themselves do not include it.
#pragma once

#include <cstdint>

#include "Reference.h"
#include "common/Status.h"

namespace quorvane::reference {

inline Outcome FromResult(const ReadResult& r) {
    Outcome o;
    if (r.status == Status::kOk) {
        o.null = false;
        o.lengthStored = true;
        o.length = r.length;
        o.bytes.assign(r.block.get(), r.block.get() + r.length);
    } else if (StoresZeroLength(r.status)) {
        o.lengthStored = true;
    }
    return o;
}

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

}  // namespace quorvane::reference
