// The library's pure and file steps seen as a caller of the exports sees
// them, for comparison with the readers written from their rules. With
// FromExports.h the only headers here that know the library; the reference
// readers themselves include neither.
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

}  // namespace quorvane::reference
