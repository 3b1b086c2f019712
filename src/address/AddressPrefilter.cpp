/*
 * Tests offsets one by one and returns at the first hit, so a call yields one candidate at most.
 */
#include "AddressPrefilter.h"

#include "AddressLayout.h"

namespace quorvane {

Candidates NextCandidates(const std::uint8_t* data, std::size_t from, std::size_t size) noexcept {
    for (std::size_t i = from; i + 1 < size; ++i) {
        const bool mark = data[i + kFormRecordMarkAt] == kFormRecordMark[0] && data[i + kFormRecordMarkAt + 1] == kFormRecordMark[1];
        // The loop bound covers only the mark's two bytes; a tag reaches to i + 5, so its own
        // bound must come before the reads.
        const bool tag = i + kSettingsTagAt + kSettingsTag.size() <= size && data[i + kSettingsTagAt] == kSettingsTag[0] &&
                         data[i + kSettingsTagAt + 1] == kSettingsTag[1] && data[i + kSettingsTagAt + 2] == kSettingsTag[2];
        if (mark || tag) return {i, 1, i + 1};
    }
    return {size, 0, size};
}

}  // namespace quorvane
