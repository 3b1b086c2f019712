// The four exported functions. Each only calls its reader, stores the length
// and returns; nothing escapes them.
#include <Quorvane.h>

#include <cstdlib>

#include "address/AddressReader.h"
#include "comment/CommentReader.h"
#include "common/Status.h"
#include "program/ProgramReader.h"

namespace {

using quorvane::ReadResult;

// Hands a result over to the host: the block on success with its length
// stored, otherwise null with outLen set to 0 or left as it was.
void* Deliver(ReadResult result, std::int32_t* outLen) noexcept {
    if (result.status == quorvane::Status::kOk) {
        *outLen = result.length;
        return result.block.release();
    }
    if (quorvane::StoresZeroLength(result.status)) *outLen = 0;
    return nullptr;
}

}  // namespace

extern "C" {

void* QUORVANE_CALL GetLadderData(const char* fileName, int32_t* outLen) {
    try {
        return Deliver(quorvane::ReadProgramFile(fileName), outLen);
    } catch (...) {
        return nullptr;
    }
}

void* QUORVANE_CALL GetLadderCommentData(const char* fileName, int32_t* outLen) {
    try {
        return Deliver(quorvane::ReadCommentFile(fileName), outLen);
    } catch (...) {
        return nullptr;
    }
}

void* QUORVANE_CALL GetLadderAddressData(const char* fileName, int32_t* outLen) {
    try {
        return Deliver(quorvane::ReadAddressFile(fileName), outLen);
    } catch (...) {
        return nullptr;
    }
}

void QUORVANE_CALL FreeLadderData(void* buffer) { std::free(buffer); }

}  // extern "C"
