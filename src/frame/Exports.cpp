// The four exported functions. Each checks the two pointers it is given, calls
// its reader, stores the length and returns; nothing escapes them.
#include <Quorvane.h>

#include <cstdlib>

#include "address/AddressReader.h"
#include "common/Block.h"
#include "comment/CommentReader.h"
#include "common/Status.h"
#include "frame/Deliver.h"
#include "program/ProgramReader.h"

namespace {

using quorvane::Deliver;

// The readers and the hand-over cannot throw, so no exception can reach a
// host through an export and the exports need no catch-all (one would guard
// nothing: a throw inside a noexcept function ends the process before any
// handler outside it runs, and a bad pointer is no exception). Should a reader
// ever be allowed to throw, this stops the build.
static_assert(noexcept(quorvane::ReadProgramFile(nullptr)) && noexcept(quorvane::ReadCommentFile(nullptr)) &&
              noexcept(quorvane::ReadParameterFile(nullptr)));

// A call without a name, or without a place for the length, is refused before
// anything is opened (a missing file would otherwise be created) or stored.
bool Callable(const char* fileName, const std::int32_t* outLen) noexcept {
    return fileName != nullptr && outLen != nullptr;
}

}  // namespace

extern "C" {

void* QUORVANE_CALL GetLadderData(const char* fileName, int32_t* outLen) {
    if (!Callable(fileName, outLen)) return nullptr;
    return Deliver(quorvane::ReadProgramFile(fileName), outLen);
}

void* QUORVANE_CALL GetLadderCommentData(const char* fileName, int32_t* outLen) {
    if (!Callable(fileName, outLen)) return nullptr;
    return Deliver(quorvane::ReadCommentFile(fileName), outLen);
}

void* QUORVANE_CALL GetLadderAddressData(const char* fileName, int32_t* outLen) {
    if (!Callable(fileName, outLen)) return nullptr;
    return Deliver(quorvane::ReadParameterFile(fileName), outLen);
}

void QUORVANE_CALL FreeLadderData(void* buffer) { quorvane::ReleaseMemory(buffer); }

}  // extern "C"
