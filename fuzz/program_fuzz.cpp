// The program reader's pure step against its rules, on whole files.
#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "FromLibrary.h"
#include "program/ProgramReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvane;
    fuzz::ExpectSame(reference::FromResult(ParseProgram(ByteView(data, size))), reference::ReadProgram(data, size),
                     "program");
    return 0;
}
