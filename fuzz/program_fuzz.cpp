// Fuzzes the program reader over whole files held in memory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/ByteView.h"
#include "program/ProgramReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvane;
    const ReadResult r = ParseProgram(ByteView(data, size));
    if (r.status != Status::kOk) return 0;
    // The buffer is its table followed by the whole body, and every entry
    // names a record inside the body, in order.
    const std::uint8_t* out = r.block.get();
    const std::uint32_t tableSize = GetU32(out + kHeadTableSizeAt);
    const std::size_t body = size - kProgramHeaderSize;
    if (tableSize % kIndexEntrySize != 0 || static_cast<std::size_t>(r.length) != tableSize + body) std::abort();
    std::uint32_t previous = 0;
    for (std::size_t at = kIndexEntrySize; at < tableSize; at += kIndexEntrySize) {
        const std::uint32_t offset = GetU32(out + at + kIndexOffsetAt);
        if (offset >= body || (at > kIndexEntrySize && offset <= previous)) std::abort();
        previous = offset;
    }
    return 0;
}
