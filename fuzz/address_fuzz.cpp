// libFuzzer target for the parameter file reader's pure step.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "address/AddressReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const quorvane::ReadResult result = quorvane::ParseAddress(quorvane::ByteView(data, size));
    const bool ok = result.status == quorvane::Status::kOk;
    if (ok && (!result.block || result.length != ADDR_TABLE_SIZE)) {
        std::abort();
    }
    if (!ok && result.block) std::abort();
    return 0;
}
