// The offsets where the scan's rule can find something: a record mark (00 11)
// at the offset, or a settings block's tag (00 00 20) three bytes on. At any
// other offset the rule finds nothing, so the scan passes it over unread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvane {

// The first offset from from on (below size) where a record mark or a block
// tag stands, or size when there is none; one offset at a time.
std::size_t NextCandidate(const std::uint8_t* data, std::size_t from, std::size_t size) noexcept;

// The same, looking at 16 offsets at a time with SSE2 (AddressPrefilter_sse2.cpp).
// Only where VectorScanAvailable().
std::size_t NextCandidateSse2(const std::uint8_t* data, std::size_t from, std::size_t size) noexcept;

// Whether this build has the SSE2 prefilter at all, and whether the processor can run it.
bool Sse2PrefilterBuilt() noexcept;
bool Sse2PrefilterRuns() noexcept;

}  // namespace quorvane
