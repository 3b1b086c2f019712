/*
 * Stores entries in one contiguous array, enlarging it before the write when size has reached
 * capacity.
 */
#include "StepIndex.h"

#include <limits>

namespace quorvane {

bool StepIndex::Append(const StepEntry& entry) noexcept {
    if (size_ == capacity_) {
        // Geometric growth keeps the walk linear in the number of records.
        constexpr std::size_t kMaxEntries = std::numeric_limits<std::size_t>::max() / sizeof(StepEntry);
        // Capacities run 64, 128, 256 and on, clamped so the byte count cannot wrap.
        const std::size_t grown = capacity_ == 0 ? 64 : (capacity_ > kMaxEntries / 2 ? kMaxEntries : capacity_ * 2);
        if (grown <= capacity_) return false;
        void* moved = ResizeMemory(entries_.get(), grown * sizeof(StepEntry));
        if (moved == nullptr) return false;
        (void)entries_.release();
        // The old pointer was released first, since reset would otherwise free memory the resize
        // already took over.
        entries_.reset(static_cast<StepEntry*>(moved));
        capacity_ = grown;
    }
    entries_.get()[size_++] = entry;
    return true;
}

}  // namespace quorvane
