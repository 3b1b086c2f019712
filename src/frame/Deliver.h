// The hand-over of a reader's result to a host, shared by the exports
// (Exports.cpp) and the WebAssembly module's entry points (WasmExports.cpp).
#pragma once

#include <cstdint>

#include "common/Status.h"

namespace quorvane {

// The block on success with its length stored, otherwise null with outLen
// set to 0 or left as it was.
inline void* Deliver(ReadResult result, std::int32_t* outLen) noexcept {
    if (result.status == Status::kOk) {
        *outLen = result.length;
        return result.block.release();
    }
    if (StoresZeroLength(result.status)) *outLen = 0;
    return nullptr;
}

// Whether Deliver stores a length for this result.
inline bool DeliverStores(const ReadResult& result) noexcept {
    return result.status == Status::kOk || StoresZeroLength(result.status);
}

}  // namespace quorvane
