// The program reader through its file step and its export, against its rules.
#include "FileFuzz.h"
#include "program/ProgramReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvane;
    fuzz::CheckFile("program", data, size, ReadProgramFile, GetLadderData, reference::ReadProgram(data, size));
    return 0;
}
