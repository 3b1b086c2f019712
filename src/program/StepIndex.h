// The step index while the walk builds it: a growable array of entries.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/Block.h"

namespace quorvane {

struct StepEntry {
    std::uint32_t Offset = 0;
    std::uint16_t Step = 0;
    std::uint16_t Flags = 0;
};

class StepIndex {
public:
    // Appends one entry; false when memory runs out (the index is unchanged).
    bool Append(const StepEntry& entry) noexcept;

    std::size_t size() const noexcept { return size_; }
    const StepEntry& operator[](std::size_t i) const noexcept { return entries_.get()[i]; }

private:
    struct Free {
        void operator()(StepEntry* p) const noexcept { ReleaseMemory(p); }
    };
    std::unique_ptr<StepEntry, Free> entries_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace quorvane
