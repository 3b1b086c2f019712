#include "AddressReader.h"

namespace quorvane {

ReadResult ParseAddress(ByteView) noexcept { return ReadResult::Fail(Status::kOutOfMemory); }

ReadResult ReadAddressFile(const char*) noexcept { return ReadResult::Fail(Status::kOutOfMemory); }

}  // namespace quorvane
