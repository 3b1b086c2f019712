// The parameter reader through its file step and its export, against its rules.
#include "FileFuzz.h"
#include "address/AddressReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvane;
    fuzz::CheckFile("address", data, size, ReadParameterFile, GetLadderAddressData, reference::ReadParameter(data, size));
    return 0;
}
