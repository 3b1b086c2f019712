// The WebAssembly module's own entry points, beside the inspection API
// (QuorvaneInspect.h, exported as it is): memory for the page's script to
// put a file's bytes in, the readers' pure steps over those bytes handed
// over as the exports hand over theirs, and the record view told to the page
// through the one function it imports.
#include <QuorvaneInspect.h>

#include <cstddef>
#include <cstdint>

#include "address/AddressReader.h"
#include "common/Block.h"
#include "comment/CommentReader.h"
#include "common/ByteView.h"
#include "frame/Deliver.h"
#include "program/ProgramReader.h"

#define QUORVANE_WASM_EXPORT(name) __attribute__((export_name(#name))) name

// The one import: the page's script takes a batch of records (count
// QV_RECORD structs at records) and returns 0 to stop the walk.
extern "C" __attribute__((import_module("quorvane"), import_name("records"))) int32_t
QuorvanePageRecords(const QV_RECORD* records, uint32_t count);

namespace {

using quorvane::ByteView;
using quorvane::ReadResult;

int32_t ToPage(void*, const QV_RECORD* records, uint32_t count) { return QuorvanePageRecords(records, count); }

// A pure step's result handed over as an export hands it over, with whether
// a length was stored through outLen (the script cannot tell an untouched
// length from a stored one by its value).
void* HandOver(ReadResult result, int32_t* outLen, int32_t* stored) noexcept {
    *stored = quorvane::DeliverStores(result) ? 1 : 0;
    return quorvane::Deliver(static_cast<ReadResult&&>(result), outLen);
}

bool Callable(const void* bytes, std::uint32_t size, const int32_t* outLen, const int32_t* stored) noexcept {
    return (bytes != nullptr || size == 0) && outLen != nullptr && stored != nullptr;
}

}  // namespace

extern "C" {

// size bytes for the script to fill (a distinct block for 0); null when memory runs out.
void* QUORVANE_WASM_EXPORT(QuorvaneAllocate)(uint32_t size) { return quorvane::AllocateMemory(size); }

// Releases a block of QuorvaneAllocate's or a result of the steps below; null is ignored.
void QUORVANE_WASM_EXPORT(QuorvaneRelease)(void* block) { quorvane::ReleaseMemory(block); }

// The pure steps: size bytes of a whole file at bytes to the result block the
// export of its kind returns for a file of those bytes, its length stored
// through outLen as that export stores it, and *stored 1 when it stored one
// (0 when it leaves outLen untouched). Null with nothing stored when outLen
// or stored is null.
void* QUORVANE_WASM_EXPORT(QuorvaneParseProgram)(const uint8_t* bytes, uint32_t size, int32_t* outLen, int32_t* stored) {
    if (!Callable(bytes, size, outLen, stored)) return nullptr;
    return HandOver(quorvane::ParseProgram(ByteView(bytes, size)), outLen, stored);
}

void* QUORVANE_WASM_EXPORT(QuorvaneParseComment)(const uint8_t* bytes, uint32_t size, int32_t* outLen, int32_t* stored) {
    if (!Callable(bytes, size, outLen, stored)) return nullptr;
    return HandOver(quorvane::ParseComment(ByteView(bytes, size)), outLen, stored);
}

void* QUORVANE_WASM_EXPORT(QuorvaneParseParameter)(const uint8_t* bytes, uint32_t size, int32_t* outLen,
                                                   int32_t* stored) {
    if (!Callable(bytes, size, outLen, stored)) return nullptr;
    return HandOver(quorvane::ParseParameter(ByteView(bytes, size)), outLen, stored);
}

// QvRecords with the page's records function as the sink, in batches of
// batchSize records; 0 as QvRecords gives it.
int32_t QUORVANE_WASM_EXPORT(QuorvaneRecords)(const QV_FILE* file, uint32_t batchSize, QV_RECORDS_END* end) {
    if (batchSize == 0) return 0;
    quorvane::Block batch = quorvane::AllocateBlock(static_cast<std::size_t>(batchSize) * sizeof(QV_RECORD));
    if (!batch) return 0;
    return QvRecords(file, ToPage, nullptr, reinterpret_cast<QV_RECORD*>(batch.get()), batchSize, end);
}

}  // extern "C"
