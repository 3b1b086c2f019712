// The offsets where the scan's rule can find something: a record mark (00 11)
// at the offset, or a settings block's tag (00 00 20) three bytes on. At any
// other offset the rule finds nothing, so the scan passes it over unread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvane {

// Offsets from at on where a mark or a tag stands: bit k of mask for offset
// at + k (mask 0: none below size). The search goes on from next.
struct Candidates {
    std::size_t at = 0;
    std::uint32_t mask = 0;
    std::size_t next = 0;
};

// The candidates from from on (below size), one offset at a time.
Candidates NextCandidates(const std::uint8_t* data, std::size_t from, std::size_t size) noexcept;

// The same, 16 offsets at a time with SSE2 (AddressPrefilter_sse2.cpp). Only
// where Sse2PrefilterRuns().
Candidates NextCandidatesSse2(const std::uint8_t* data, std::size_t from, std::size_t size) noexcept;

// Whether this build has the SSE2 prefilter, and whether the processor runs it.
bool Sse2PrefilterBuilt() noexcept;
bool Sse2PrefilterRuns() noexcept;

}  // namespace quorvane
