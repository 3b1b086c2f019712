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

// The vector scan's steps, 16 offsets at a time with SSE2 (in
// AddressPrefilter_sse2.cpp; only where Sse2PrefilterRuns()). They look for
// the settings block and let the records wait: in filler dense in records, a
// record that may have an effect stands every few dozen bytes, and only the
// last one before the block counts. A group of offsets and its records that
// may have an effect (bit k for offset at + k; mask 0: none).
struct RecordGroup {
    std::size_t at = 0;
    std::uint32_t mask = 0;
};

// From from on, the first group of offsets where a settings block may stand:
// blocks (bit k for offset at + k; 0 when none stands up to next, where the
// vector steps end and the offsets that remain are to be taken one at a
// time), that group's records in records, and in last the last group before
// it with records (left as it was when none). The search goes on from next.
struct BlockCandidates {
    std::size_t at = 0;
    std::uint32_t blocks = 0;
    std::uint32_t records = 0;
    std::size_t next = 0;
};
BlockCandidates NextBlockCandidatesSse2(const std::uint8_t* data, std::size_t from, std::size_t size,
                                        RecordGroup& last) noexcept;

// Searching down from before to lowest (before - lowest a multiple of 16,
// every group of 16 offsets in between one the vector steps passed): the
// last group of 16 offsets with records that may have an effect, or mask 0.
RecordGroup PreviousRecordGroupSse2(const std::uint8_t* data, std::size_t before, std::size_t lowest) noexcept;

// Whether this build has the SSE2 prefilter, and whether the processor runs it.
bool Sse2PrefilterBuilt() noexcept;
bool Sse2PrefilterRuns() noexcept;

// The same steps 32 offsets at a time with AVX2 (in AddressPrefilter_avx2.cpp;
// only where Avx2PrefilterRuns()); for PreviousRecordGroupAvx2, before -
// lowest is a multiple of 32.
BlockCandidates NextBlockCandidatesAvx2(const std::uint8_t* data, std::size_t from, std::size_t size,
                                        RecordGroup& last) noexcept;
RecordGroup PreviousRecordGroupAvx2(const std::uint8_t* data, std::size_t before, std::size_t lowest) noexcept;
bool Avx2PrefilterBuilt() noexcept;
bool Avx2PrefilterRuns() noexcept;

}  // namespace quorvane
