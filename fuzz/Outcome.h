// The library's pure steps seen as a caller of the exports sees them.
#pragma once

#include "Reference.h"
#include "common/Status.h"

namespace quorvane::fuzz {

inline reference::Outcome FromResult(const ReadResult& r) {
    reference::Outcome o;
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

}  // namespace quorvane::fuzz
