/*
 * Turns each read outcome into a fixed English phrase through a single switch; the phrases are
 * string literals, so callers must not free them.
 */
#include "Status.h"

namespace quorvane {

const char* Describe(Status s) noexcept {
    switch (s) {
        case Status::kOk: return "ok";
        case Status::kTooShort: return "the file cannot be opened or is too short";
        case Status::kNotAProgram: return "header byte 42 is not 1: not a program file";
        case Status::kRecordLengthZero: return "a record has length 0";
        case Status::kRecordCut: return "a record is cut off by the end of the program";
        case Status::kBlockNotClosed: return "a circuit block cannot be closed";
        case Status::kNoEntries: return "the entry count is 0";
        case Status::kOutsideModel: return "the entry table does not fit the file";
        case Status::kNoSettingsBlock: return "no settings block at or after offset 256";
        case Status::kOutOfMemory: return "out of memory";
    }
    // Reached only when s holds no listed enumerator, such as a cast integer, so the result is
    // never null.
    return "unknown";
}

}  // namespace quorvane
