// The parameter reader's pure step against its rules, on whole files.
#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "FromLibrary.h"
#include "address/AddressReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvane;
    fuzz::ExpectSame(reference::FromResult(ParseParameter(ByteView(data, size))), reference::ReadParameter(data, size),
                     "parameter");
    return 0;
}
