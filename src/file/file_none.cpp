// TFile where there is no file system: the WebAssembly module, which a page
// hands the files' bytes (the readers' pure steps). No name opens; every
// call answers as for a handle that is not open.
#include "TFile.h"

namespace quorvane {

std::int32_t TFile::Open(const char*, std::uint32_t, std::uint32_t) noexcept { return 0; }

bool TFile::Close() noexcept { return false; }

std::uint32_t TFile::GetSize() const noexcept { return kInvalidFileSize; }

std::uint32_t TFile::Seek(std::int32_t, std::int32_t) noexcept { return kInvalidPosition; }

std::uint32_t TFile::Read(void*, std::uint32_t) noexcept { return 0; }

}  // namespace quorvane
